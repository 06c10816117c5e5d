// Renders middle frames of every transition effect at 1920 x 1080 on one core and lists the
// slowest effects. Usage: effects_bench [benchmark flags] (corpus folder from TW_CORPUS).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Pictures.h"
#include "platform/effects/TransitionEffect.h"

namespace {

// Set once in `main` before any benchmark runs; `renderFrames` only reads it.
std::array<QImage, 2> pictures;

void renderFrames(benchmark::State& state, platform::TransitionEffect effect) {
    constexpr double kProgress[] = {0.2, 0.35, 0.5, 0.65, 0.8};
    QImage out;
    // Rendered once before the timed loop so that this first call's one-time cost is not timed.
    platform::renderTransition(effect, pictures[0], pictures[1], 0.5, out);  // patterns made
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through five moments of the transition; for example, iteration 7 uses
        // `kProgress[2]`, which is 0.5.
        platform::renderTransition(effect, pictures[0], pictures[1], kProgress[i++ % 5], out);
        // These two calls keep the compiler from discarding the rendered frame as unused.
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
    }
    // One item per iteration, so items per second reads as frames per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// Keeps every result for the summary at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    struct Result {
        std::string name;
        double milliseconds;
    };
    // Keeps only plain, error-free runs, which leaves out mean and median aggregates when
    // repetitions are asked for. The adjusted time is in the benchmark's unit, milliseconds here.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                results.push_back({run.benchmark_name(), run.GetAdjustedCPUTime()});
            }
        }
        // The normal console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<Result> results;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    pictures = transitionPictures(corpusFolder(), QSize(1920, 1080));
    for (int e = 1; e <= platform::kTransitionEffectCount; ++e) {
        const auto effect = platform::TransitionEffect(e);
        // The millisecond unit is what makes the collected times milliseconds, which the 10 ms
        // budget below assumes.
        benchmark::RegisterBenchmark(platform::transitionEffectName(effect), renderFrames, effect)
            ->Unit(benchmark::kMillisecond);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto& results = collector.results;
    // When no benchmark ran, for example because a filter matched none, no summary is printed.
    if (results.empty()) return 0;
    std::sort(results.begin(), results.end(),
              [](const auto& a, const auto& b) { return a.milliseconds > b.milliseconds; });
    std::printf("\nSlowest effects, CPU ms per 1920 x 1080 frame (budget 10 ms):\n");
    // Lists at most 15, fewer when fewer effects ran.
    for (std::size_t i = 0; i < std::min<std::size_t>(15, results.size()); ++i) {
        std::printf("  %-48s %7.3f\n", results[i].name.c_str(), results[i].milliseconds);
    }
    // Counts effects above the 10 ms budget per frame.
    const auto over = std::count_if(results.begin(), results.end(),
                                    [](const auto& r) { return r.milliseconds > 10.0; });
    double total = 0;
    for (const auto& r : results) total += r.milliseconds;
    std::printf("Effects over budget: %ld of %zu; mean %.3f ms\n", long(over), results.size(),
                total / double(results.size()));
    return 0;
}
