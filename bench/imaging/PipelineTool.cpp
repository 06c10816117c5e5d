// One step of the pipeline on one file, for side-by-side timing against other tools:
//   tw_imaging_pipeline build PHOTO OUT.jpg PERCENT REPEAT   load, resample, encode (PERCENT 100:
//   no
//                                                            resample); writes OUT once
//   tw_imaging_pipeline thumb PHOTO REPEAT                   thumbnail load into 155 x 134
//   tw_imaging_pipeline resample PHOTO PERCENT REPEAT        decode once, then resample alone
// Each prints the median CPU seconds of one run of the step, measured in the process (start-up
// and library loading excluded, as for a step of the running builder).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "imaging/core/Resample.h"
#include "imaging/formats/ImageFile.h"

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "build" && argc >= 6) {
            common::MemoryStream out;
            std::vector<double> times;
            for (int i = 0; i < std::max(1, std::atoi(argv[5])); ++i) {
                const double t0 = cpuSeconds();
                imaging::bench::buildStep(argv[2], std::atoi(argv[4]), out);
                times.push_back(cpuSeconds() - t0);
            }
            std::sort(times.begin(), times.end());
            std::printf("%.6f\n", times[times.size() / 2]);
            FILE* f = std::fopen(argv[3], "wb");
            if (!f || std::fwrite(out.bytes.data(), 1, out.bytes.size(), f) != out.bytes.size())
                return 1;
            std::fclose(f);
            return 0;
        }
        if (mode == "thumb" && argc >= 4) {
            std::vector<double> times;
            for (int i = 0; i < std::max(1, std::atoi(argv[3])); ++i) {
                const double t0 = cpuSeconds();
                const imaging::Bitmap b = imaging::bench::thumbnail(argv[2]);
                times.push_back(cpuSeconds() - t0);
                if (b.empty()) return 1;
            }
            std::sort(times.begin(), times.end());
            std::printf("%.6f\n", times[times.size() / 2]);
            return 0;
        }
        if (mode == "resample" && argc >= 5) {
            imaging::Bitmap b;
            imaging::FileLoadOptions o;
            o.adjustOrientation = false;
            if (!imaging::loadFromFile(argv[2], b, o)) return 1;
            const int percent = std::atoi(argv[3]);
            const int w = int(std::nearbyint(b.width * percent / 100.0));
            std::vector<double> times;
            for (int i = 0; i < std::max(1, std::atoi(argv[4])); ++i) {
                const double t0 = cpuSeconds();
                const imaging::Bitmap r = imaging::resample(b, w, -1, imaging::Filter::Bicubic);
                times.push_back(cpuSeconds() - t0);
                if (r.empty()) return 1;
            }
            std::sort(times.begin(), times.end());
            std::printf("%.6f\n", times[times.size() / 2]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: tw_imaging_pipeline build PHOTO OUT PERCENT REPEAT | thumb PHOTO REPEAT | "
                 "resample PHOTO PERCENT REPEAT\n");
    return 2;
}
