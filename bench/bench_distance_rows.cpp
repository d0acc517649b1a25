// Pair distances over rows of 100,000 points: the row kernels against a call
// of the distance function per pair.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/distance/DistanceRow.h"

namespace {
constexpr std::size_t kPoints = 100000;
constexpr std::size_t kRows = 16;

struct Points {
    std::vector<double> xs, ys;
    Points(bool spherical)
    {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> ux(spherical ? -120.0 : 0.0, spherical ? -70.0 : 100000.0);
        std::uniform_real_distribution<double> uy(spherical ? 25.0 : 0.0, spherical ? 50.0 : 100000.0);
        xs.resize(kPoints);
        ys.resize(kPoints);
        for (std::size_t k = 0; k < kPoints; ++k) {
            xs[k] = ux(rng);
            ys[k] = uy(rng);
        }
    }
};

const Points& Projected()
{
    static Points p(false);
    return p;
}
const Points& Spherical()
{
    static Points p(true);
    return p;
}

void RunRows(benchmark::State& state, DistanceFunc func, const Points& p)
{
    std::vector<double> out(kPoints);
    for (auto _ : state) {
        for (std::size_t r = 0; r < kRows; ++r)
            DistanceRow(func, p.xs[r], p.ys[r], p.xs.data(), p.ys.data(), kPoints, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * kPoints));
}

void RunPairwise(benchmark::State& state, DistanceFunc func, const Points& p)
{
    std::vector<double> out(kPoints);
    DistanceFunc volatile f = func; // a call through a pointer per pair, as a naive loop would make
    for (auto _ : state) {
        for (std::size_t r = 0; r < kRows; ++r)
            for (std::size_t k = 0; k < kPoints; ++k)
                out[k] = f(p.xs[r], p.ys[r], p.xs[k], p.ys[k]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * kPoints));
}
} // namespace

static void BM_RowEuclidean(benchmark::State& s) { RunRows(s, EuclideanDistance, Projected()); }
static void BM_RowManhattan(benchmark::State& s) { RunRows(s, ManhattanDistance, Projected()); }
static void BM_RowHaversine(benchmark::State& s) { RunRows(s, GreatCircleDistance, Spherical()); }
static void BM_PairwiseEuclidean(benchmark::State& s) { RunPairwise(s, EuclideanDistance, Projected()); }
static void BM_PairwiseHaversine(benchmark::State& s) { RunPairwise(s, GreatCircleDistance, Spherical()); }
BENCHMARK(BM_RowEuclidean);
BENCHMARK(BM_RowManhattan);
BENCHMARK(BM_RowHaversine);
BENCHMARK(BM_PairwiseEuclidean);
BENCHMARK(BM_PairwiseHaversine);
BENCHMARK_MAIN();
