// Micro-benchmarks of the image component on corpus photos (TW_CORPUS, default /work/corpus).
// Single-threaded; run with --benchmark_repetitions=N --benchmark_report_aggregates_only=true
// for medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Pipeline.h"
#include "imaging/core/Jpeg.h"
#include "imaging/core/Resample.h"
#include "imaging/formats/ImageFile.h"

using namespace imaging;

namespace {

// Reuses one output stream for every iteration; bench::buildStep clears it before encoding, so
// each iteration times a whole load, resample and encode of the photo. The returned encoded size
// goes through DoNotOptimize so the call cannot be dropped.
void buildStep(benchmark::State& state, std::string photo, int percent) {
    common::MemoryStream out;
    for (auto _ : state) benchmark::DoNotOptimize(bench::buildStep(photo, percent, out));
}

void thumbnailLoad(benchmark::State& state, std::string photo) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::thumbnail(photo).width);
}

// A fresh Bitmap is made each iteration, so pixel allocation is counted in the time. A minScale of
// 0.55 is what buildStep sets for 55 percent (55 / 100.0), so decode/5_8 times the same load as
// build_step/55%.
void fullDecode(benchmark::State& state, std::string photo, double minScale) {
    FileLoadOptions o;
    o.minScale = minScale;
    for (auto _ : state) {
        Bitmap b;
        loadFromFile(photo, b, o);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}

// The Mpx/s counter counts source pixels, not output pixels, so targets of different sizes are
// rated over the same input. kIsRate divides the total by the elapsed time.
void resampleOnly(benchmark::State& state, Bitmap source, int width, int height, Filter filter) {
    for (auto _ : state) {
        Bitmap r = resample(source, width, height, filter);
        benchmark::DoNotOptimize(r.pixels.data());
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(source.width) * source.height * state.iterations() / 1e6,
                           benchmark::Counter::kIsRate);
}

void encodeOnly(benchmark::State& state, Bitmap source) {
    common::MemoryStream out;
    for (auto _ : state) {
        // Clearing first keeps the stream from growing across iterations, so each encode writes
        // into an empty buffer.
        out.clear();
        encodeJpeg(source, out);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // benchmark::Initialize has already taken its own flags out of argv, so argv[1] here is a
    // corpus folder if one was given. The list comes back sorted, so front() is the alphabetically
    // first photo.
    const auto photos = bench::corpusPhotos(argc > 1 ? argv[1] : nullptr);
    if (photos.empty()) {
        std::fprintf(stderr, "no photos found (set TW_CORPUS)\n");
        return 0;
    }
    const std::string photo = photos.front();
    std::printf("photo: %s\n", photo.c_str());
    benchmark::RegisterBenchmark("build_step/55%", buildStep, photo, 55)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("build_step/100%", buildStep, photo, 100)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("thumbnail/155x134", thumbnailLoad, photo)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode/full", fullDecode, photo, 1.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode/5_8", fullDecode, photo, 0.55)
        ->Unit(benchmark::kMillisecond);

    // Decoded once, outside any timing, with orientation left as stored. The resample benchmarks
    // copy this bitmap when they are registered.
    Bitmap full;
    FileLoadOptions o;
    o.adjustOrientation = false;
    loadFromFile(photo, full, o);
    // The target width is 55 percent of the decoded width, e.g. 6000 becomes 3300. The height is
    // passed as -1 and is taken from the Size that comes back.
    const int w55 = int(std::nearbyint(full.width * 0.55));
    const Size s55 = resampleSize(full.width, full.height, w55, -1);
    benchmark::RegisterBenchmark("resample/bicubic_55%", resampleOnly, full, s55.width, s55.height,
                                 Filter::Bicubic)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("resample/lanczos3_55%", resampleOnly, full, s55.width, s55.height,
                                 Filter::Lanczos3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("resample/lanczos3_fit_1920x1080", resampleOnly, full, -1, 1080,
                                 Filter::Lanczos3)
        ->Unit(benchmark::kMillisecond);
    // The same options as above with minScale 0.55 added, so orientation is still off. This times
    // resampling from the reduced decode, as buildStep does at 55 percent.
    Bitmap at58;
    o.minScale = 0.55;
    loadFromFile(photo, at58, o);
    benchmark::RegisterBenchmark("resample/bicubic_5_8_to_55%", resampleOnly, at58, s55.width,
                                 s55.height, Filter::Bicubic)
        ->Unit(benchmark::kMillisecond);
    // The resample runs once here, at registration, so encode/ times only the JPEG encoder.
    benchmark::RegisterBenchmark("encode/q90_optimised_55%", encodeOnly,
                                 resample(full, s55.width, s55.height, Filter::Bicubic))
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
