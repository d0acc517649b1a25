// Head-bang smoothing of 20,000 zones (the clustered points of
// bench/BenchRoutines.h, their intensities as the values) with 8 neighbours
// and ten passes, beside tools/bench/headbang_reference.py (scipy cKDTree
// query with k = 9 for the lists, numpy for the passes):
// - the neighbour lists alone;
// - the lists and ten passes of the count's screens;
// - the lists and ten passes of the weighted rate's screens.
// Arg: workers. Each benchmark reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <numeric>

#include "bench/BenchRoutines.h"
#include "platform/Executor.h"
#include "routines/interpolation/HeadBang.h"

using namespace bench;

namespace {

constexpr int kZones = 20000;
constexpr int kNeighbours = 8;
constexpr int kPasses = 10;

const CPointSet& Zones()
{
    static std::unique_ptr<CPointSet> set = Clustered(kZones);
    return *set;
}

CHeadBangData Data(HeadBangType type)
{
    const CPointSet& set = Zones();
    CHeadBangData d;
    d.type = type;
    d.weighted = type == HeadBangType::Rate;
    d.neighbours = kNeighbours;
    for (int i = 0; i < set.GetCount(); ++i) {
        d.values.push_back(set.GetPoint(i)->intensity);
        // Populations of 100 .. 999, as the peer draws them.
        d.weights.push_back(100.0 + (i * 37) % 900);
    }
    return d;
}

void ReportMemory(benchmark::State& state)
{
    state.counters["peak_rss_mb"] = PeakMegabytes();
}

void BM_HeadBangNeighbours(benchmark::State& state)
{
    CExecutor executor(static_cast<int>(state.range(0)));
    std::size_t held = 0;
    for (auto _ : state) {
        CHeadBangNeighbours lists = FindHeadBangNeighbours(Zones(), kNeighbours, executor);
        held = std::accumulate(lists.count.begin(), lists.count.end(), std::size_t{0});
        benchmark::DoNotOptimize(lists.index.data());
    }
    state.counters["entries"] = static_cast<double>(held);
    ReportMemory(state);
}

void Smooth(benchmark::State& state, HeadBangType type)
{
    CExecutor executor(static_cast<int>(state.range(0)));
    double sum = 0.0;
    for (auto _ : state) {
        CHeadBangNeighbours lists = FindHeadBangNeighbours(Zones(), kNeighbours, executor);
        CHeadBangSmoother smoother(Data(type), lists);
        for (int pass = 0; pass < kPasses; ++pass) {
            smoother.Pass(executor);
            smoother.Replace();
        }
        sum = std::accumulate(smoother.Smoothed().begin(), smoother.Smoothed().end(), 0.0);
    }
    state.counters["sum"] = sum;
    ReportMemory(state);
}

void BM_HeadBangVolumeTenPasses(benchmark::State& state)
{
    Smooth(state, HeadBangType::Volume);
}

void BM_HeadBangWeightedRateTenPasses(benchmark::State& state)
{
    Smooth(state, HeadBangType::Rate);
}

} // namespace

BENCHMARK(BM_HeadBangNeighbours)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadBangVolumeTenPasses)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadBangWeightedRateTenPasses)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
