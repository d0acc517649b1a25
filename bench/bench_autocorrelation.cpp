// The global autocorrelation routines end to end on clustered points (the
// points of tools/bench/autocorrelation_bench.py, whose numpy row-block
// computation is the peer): Moran's I and Geary's C on one shared pass of
// the inverse-distance source, and the Getis-Ord general G with and without
// permutation runs. Args: points, runs (G only), row workers. The routines
// run as the run controller runs them (threads, row workers, a page-less
// owner). Each benchmark prints its statistics once, to compare with the
// peer's, and reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/PointSet.h"
#include "platform/Exceptions.h"
#include "routines/description/CalcCorrelogram.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"

using namespace bench;

namespace {

void BM_MoranGearyOnePass(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(n);
    bool printed = false;
    for (auto _ : state) {
        const CSpatialAutocorrelationSettings settings;
        const CRunContext context;
        const CRoutineInputs inputs = RoutineInputsOf(*set, {.context = &context, .studyArea = kBoundsArea});
        CExecutor executor(workers);
        CProgress progress;
        const CMoranIResult moran = MoranI(inputs, settings, executor, progress);
        const CGearyCResult geary = GearyC(inputs, settings, executor, progress);
        if (!printed) {
            const CMoranResult& m = moran.moran;
            const CGearyResult& g = geary.geary;
            std::fprintf(stderr, "moran+geary n=%d workers=%d: I=%.12g ZN=%.12g ZR=%.12g C=%.12g ZC=%.12g\n", n, workers,
                         m.i, m.zNormal, m.zRandom, g.c, g.z);
            printed = true;
        }
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_GetisOrdG(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int runs = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    auto set = Clustered(n);
    bool printed = false;
    for (auto _ : state) {
        CSpatialAutocorrelationSettings settings;
        settings.getisOrdDistance = 2000.0;
        settings.getisOrdUnit = MeasureUnit::Feet;
        settings.getisOrdRuns = runs;
        const CRunContext context;
        CExecutor executor(workers);
        CProgress progress;
        const CGetisOrdGResult g = GetisOrdG(
            RoutineInputsOf(*set, {.context = &context, .studyArea = kBoundsArea}), settings, executor, progress);
        if (!printed) {
            std::fprintf(stderr, "general G n=%d runs=%d workers=%d: G=%.12g W=%.0f passes=%d\n", n, runs, workers,
                g.g.g, g.g.w, g.passes);
            printed = true;
        }
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
// A correlogram of 5,000 points, ten intervals, 99 runs: 101 passes.
// Args: kind (0 Moran, 1 Geary, 2 Getis-Ord), workers.
void BM_Correlogram(benchmark::State& state)
{
    const auto kind = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(5000);
    CCorrelogramSettings settings;
    settings.intervals = 10;
    settings.runs = 99;
    settings.unit = MeasureUnit::Feet;
    const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult>* definitions[]
        = {&kMoranCorrelogramRoutine, &kGearyCorrelogramRoutine, &kGetisOrdCorrelogramRoutine};
    bool printed = false;
    for (auto _ : state) {
        const CRunContext context;
        CExecutor executor(workers);
        CProgress progress;
        const CCorrelogramResult result = definitions[kind]->statistic(
            RoutineInputsOf(*set, {.context = &context, .studyArea = kBoundsArea}), settings, executor, progress);
        if (!printed) {
            std::fprintf(stderr, "correlogram kind=%d workers=%d: band1=%.12g band10=%.12g env2.5(1)=%.12g\n", kind,
                workers, result.values[1], result.values[10], result.simulation.envelopes[1].p025);
            printed = true;
        }
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
} // namespace

BENCHMARK(BM_Correlogram)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_MoranGearyOnePass)
    ->ArgsProduct({{5000, 20000}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_GetisOrdG)
    ->Args({10000, 19, 1})
    ->Args({10000, 19, 2})
    ->Args({10000, 19, 8})
    ->Args({20000, 0, 1})
    ->Args({20000, 0, 2})
    ->Args({20000, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK_MAIN();
