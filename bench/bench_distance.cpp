// Nearest-neighbour sums and Ripley's K on clustered points (the points of
// tools/bench/distance_bench.py, whose scipy cKDTree query and spatstat
// nndist / Kest / envelope are the peers): the K = 10 nearest neighbours of
// every point at 20,000 and 200,000 points, Ripley's pair counts of 10,000
// points with and without the rectangular edge correction, and the whole
// Ripley routine of 2,000 points with 99 simulation runs. The last argument
// is the number of workers. Each benchmark prints a checksum once, to
// compare with the peer's, and reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/PointSet.h"
#include "data/geometry/StudyBorder.h"
#include "platform/Exceptions.h"
#include "bench/BenchRoutines.h"
#include "routines/description/CalcRipleyK.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/description/RipleyK.h"

// The clustered points of the peers' scripts (bench/BenchRoutines.h).
using namespace bench;

namespace {

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Args: points, workers. K = 10.
void BM_NearestNeighbours(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(n);
    CNearestNeighbourSums sums;
    for (auto _ : state) {
        sums = ComputeNearestNeighbourSums(*set, 10, nullptr, workers);
        benchmark::DoNotOptimize(sums.sum1);
    }
    std::fprintf(stderr, "nna n=%d workers=%d: mean1=%.10g mean10=%.10g max=%.10g\n", n, workers, sums.orderSums[0] / n,
                 sums.orderSums[9] / n, sums.maxDistance);
    state.counters["peak_MB"] = PeakMegabytes();
}

// Args: points, border (0 none, 1 rectangular), workers. 100 bins up to a
// third of the side of the bounding square (as the routine bins).
void BM_RipleyCounts(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool rectangular = state.range(1) != 0;
    const int workers = static_cast<int>(state.range(2));
    auto set = Clustered(n);
    const double w = std::sqrt(set->GetBoundsArea()) / 300.0; // as the routine bins
    std::unique_ptr<CRipleyWeights> weights;
    if (rectangular)
        weights = std::make_unique<CRipleyRectangleWeights>(*set);
    CRipleyCounts counts;
    for (auto _ : state) {
        counts = CountRipleyPairs(*set, w, 100, weights.get(), false, false, workers);
        benchmark::DoNotOptimize(counts.totals.data());
    }
    std::fprintf(stderr, "ripley n=%d rect=%d workers=%d: w=%.10g C[0]=%.10g C[99]=%.10g\n", n, rectangular ? 1 : 0,
                 workers, w, counts.totals[0], counts.totals[99]);
    state.counters["peak_MB"] = PeakMegabytes();
}

// The whole routine, without a page: Args: points, runs, workers.
void BM_RipleyRoutine(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int runs = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    ::setenv("ZENTRAFEL_SEED", "2026", 1);
    auto set = Clustered(n);
    for (auto _ : state) {
        CRipleyKSettings options;
        options.runs = runs;
        options.unit = MeasureUnit::Feet;
        CCalcRipleyK routine(options);
        routine.SetWorkers(workers);
        routine.Init(set.get(), nullptr, nullptr);
        routine.Calculate();
        benchmark::DoNotOptimize(routine.GetOutputLines().size());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
} // namespace

BENCHMARK(BM_NearestNeighbours)
    ->ArgsProduct({{20000, 200000}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RipleyCounts)->ArgsProduct({{10000}, {0, 1}, {1, 2, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipleyRoutine)->ArgsProduct({{2000}, {99}, {1, 2, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
