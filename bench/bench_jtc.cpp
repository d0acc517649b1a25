// Journey to crime on 200 x 200 cells with 1,000 incidents (negative
// exponential, page defaults) with 1, 2 and 8 workers, and the calibration
// of 10,000 pairs into 100 adaptive bins; tools/bench/jtc_bench.py times
// numpy on the same numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "platform/Executor.h"
#include "routines/common/DecayCalibration.h"
#include "routines/common/DecayFunction.h"

namespace {
// Times two steps of a journey-to-crime analysis on data built from formulas, so every run sees
// the same numbers. The surface benchmark lays cell centres over a 100,000-unit square, then lets
// threads turn each cell's row of distances into one summed likelihood. The calibration benchmark
// loads synthetic pairs from a point source into a point set before its timed loop, then repeats
// the calibration with a progress object that never asks to stop.
std::vector<double> Centres(int cells)
{
    std::vector<double> v(static_cast<std::size_t>(cells));
    // Centres sit half a cell in: 200 cells are 500 wide, giving 250, 750 and so on up to 99,750.
    for (int k = 0; k < cells; ++k)
        v[static_cast<std::size_t>(k)] = (k + 0.5) * 100000.0 / cells;
    return v;
}

void BM_JtcSurface200(benchmark::State& state)
{
    const int n = 1000, cells = 200, workers = static_cast<int>(state.range(0));
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        // The square root spreads the radii so that points cover the disc of radius 20,000 evenly
        // instead of crowding its middle.
        xs[static_cast<std::size_t>(i)] = 50000.0 + 20000.0 * std::cos(i * 2.39996) * std::sqrt(std::fmod(i * 0.618034, 1.0));
        ys[static_cast<std::size_t>(i)] = 50000.0 + 20000.0 * std::sin(i * 2.39996) * std::sqrt(std::fmod(i * 0.618034, 1.0));
    }
    const std::vector<double> c = Centres(cells);
    CDecayNegExponential f(1.89, -0.06);
    f.SetDistanceScale(1609.344);
    std::vector<double> out(static_cast<std::size_t>(cells * cells));
    for (auto _ : state) {
        // Cells are numbered row by row: cell 201 is column 1, row 1, at (750, 750). Each thread
        // has its own d and writes a separate range of out, so no lock is needed; f is shared.
        auto work = [&](int from, int to) {
            std::vector<double> d(n);
            for (int cell = from; cell < to; ++cell) {
                DistanceRow(EuclideanDistance, c[static_cast<std::size_t>(cell % cells)], c[static_cast<std::size_t>(cell / cells)],
                            xs.data(), ys.data(), n, d.data());
                out[static_cast<std::size_t>(cell)] = f.SumLikelihood(n, d.data());
            }
        };
        std::vector<std::thread> threads;
        // Rounded up so that no cell is left over: 8 workers take 5,000 of the 40,000 each.
        const int total = cells * cells, per = (total + workers - 1) / workers;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(work, w * per, std::min(total, (w + 1) * per));
        for (std::thread& t : threads)
            t.join();
        benchmark::DoNotOptimize(out.data());
    }
}
// Real time is needed because the work runs in spawned threads, which the main thread's CPU time
// would miss.
BENCHMARK(BM_JtcSurface200)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

class Pairs : public CPointSource {
public:
    Pairs() : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS) { m_hasXY = m_hasWeight = m_hasIntensity = 1; }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        // m_i is never rewound, so one object gives its 10,000 records once.
        if (m_i >= 10000)
            throw std::runtime_error("end");
        // Squaring favours short trips: distances run from 200 to just under 8,200, and a fraction
        // of 0.5 gives 2,200.
        const double d = 200.0 + 8000.0 * std::pow(std::fmod(m_i * 0.618034, 1.0), 2.0);
        x = 1000.0 + m_i % 300;
        y = 2000.0 + m_i % 170;
        // Weight and intensity carry the x and y of the pair's second point, at distance d from
        // the first.
        weight = x + d * std::cos(m_i * 0.7);
        intensity = y + d * std::sin(m_i * 0.7);
        time = 0;
        ++m_i;
    }
    long GetRecordCount() override { return 10000; }

private:
    long m_i = 0;
};

struct NoProgress : CCalibrationProgress {
    void Progress(int) override {}
    void Step() override {}
    void Status(const std::string&) override {}
    bool Stopping() const override { return false; }
};

void BM_Calibration10kPairs100AdaptiveBins(benchmark::State& state)
{
    Pairs source;
    CPointSet pairs(source);
    CKernelParams k;
    k.kernel.kernel = KernelType::Normal;
    k.kernel.bandwidth = Bandwidth::Adaptive;
    k.kernel.minSample = 100;
    k.binCount = 100;
    k.kernel.outUnit = MeasureUnit::Miles;
    NoProgress progress;
    CExecutor executor;
    for (auto _ : state)
        benchmark::DoNotOptimize(CalibrateDecay(pairs, k, "/tmp/zentrafel-bench-curve.txt", 1, executor, progress));
}
BENCHMARK(BM_Calibration10kPairs100AdaptiveBins)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
