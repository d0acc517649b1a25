// Kernel density on a reference grid: the Normal kernel with a fixed
// bandwidth by the separable product (20,000 points onto 200 x 200 cells),
// the adaptive Normal kernel (20,000 points onto 100 x 100 cells) and the
// Quartic kernel (20,000 points onto 200 x 200 cells) by rows of distances,
// each with 1, 2 and 8 workers. The points are the clustered points of
// tools/bench/kernel_density_bench.py, which times the peers on the same data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "data/DataPoint.h"
#include "data/distance/DistanceRow.h"
#include "routines/common/KernelFunctions.h"
#include "routines/interpolation/KernelGrid.h"

namespace {
constexpr int kPoints = 20000;

struct Points {
    std::vector<double> xs, ys;
    Points()
    {
        // Twelve clusters and a tenth of the points spread evenly; the same
        // formula as the peer script (no random generator, so both have the
        // very same points).
        xs.resize(kPoints);
        ys.resize(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const int c = i % 12;
            const double cx = 10000.0 + 80000.0 * std::fmod(c * 0.618034, 1.0);
            const double cy = 10000.0 + 80000.0 * std::fmod(c * 0.414214, 1.0);
            const double r = 6000.0 * std::sqrt(std::fmod(i * 0.7548777, 1.0));
            const double t = 6.283185307179586 * std::fmod(i * 0.5698403, 1.0);
            if (i % 10 == 9) {
                xs[static_cast<std::size_t>(i)] = 100000.0 * std::fmod(i * 0.7548777, 1.0);
                ys[static_cast<std::size_t>(i)] = 100000.0 * std::fmod(i * 0.5698403, 1.0);
            } else {
                xs[static_cast<std::size_t>(i)] = cx + r * std::cos(t);
                ys[static_cast<std::size_t>(i)] = cy + r * std::sin(t);
            }
        }
    }
};

const Points& Data()
{
    static Points p;
    return p;
}

std::vector<double> Centres(int cells)
{
    std::vector<double> v(static_cast<std::size_t>(cells));
    for (int k = 0; k < cells; ++k)
        v[static_cast<std::size_t>(k)] = (k + 0.5) * 100000.0 / cells;
    return v;
}

// One estimate per cell from its row of distances, rows shared out in bands.
void ByRows(int kernel, bool adaptive, int cells, int workers, std::vector<double>& out)
{
    const Points& p = Data();
    const std::vector<double> centres = Centres(cells);
    out.assign(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells), 0.0);
    auto work = [&](int from, int to) {
        std::vector<double> d(kPoints);
        for (int cell = from; cell < to; ++cell) {
            const double x = centres[static_cast<std::size_t>(cell % cells)];
            const double y = centres[static_cast<std::size_t>(cell / cells)];
            DistanceRow(EuclideanDistance, x, y, p.xs.data(), p.ys.data(), kPoints, d.data());
            const double h = adaptive ? AdaptiveBandwidth(d.data(), kPoints, 100.0) : 2500.0;
            out[static_cast<std::size_t>(cell)] = KernelEstimate(kernel, kPoints, d.data(), nullptr, h, 1609.344);
        }
    };
    const int total = cells * cells;
    std::vector<std::thread> threads;
    const int per = (total + workers - 1) / workers;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work, w * per, std::min(total, (w + 1) * per));
    for (std::thread& t : threads)
        t.join();
}

void BM_NormalFixedSeparable200(benchmark::State& state)
{
    const Points& p = Data();
    const std::vector<double> centres = Centres(200);
    std::vector<double> out;
    for (auto _ : state) {
        SeparableNormalGrid(centres, centres, kPoints, p.xs.data(), p.ys.data(), nullptr, 2500.0, 1609.344,
                            static_cast<int>(state.range(0)), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NormalFixedSeparable200)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NormalAdaptiveRows100(benchmark::State& state)
{
    std::vector<double> out;
    for (auto _ : state) {
        ByRows(KERNEL_NORMAL, true, 100, static_cast<int>(state.range(0)), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NormalAdaptiveRows100)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarticFixedRows200(benchmark::State& state)
{
    std::vector<double> out;
    for (auto _ : state) {
        ByRows(KERNEL_QUARTIC, false, 200, static_cast<int>(state.range(0)), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_QuarticFixedRows200)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
