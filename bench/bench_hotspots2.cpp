// K-means, the STAC scan and the risk pass of risk-adjusted clustering on the
// clustered benchmark points (bench/BenchRoutines.h), on 1, 2 and 8 workers.
// Peers on the same points: tools/bench/kmeans_reference.py
// (sklearn.cluster.KMeans; --kmeans-export and --kmeans below), tools/bench/stac_reference.py
// (cKDTree.query_ball_point) and tools/bench/rnnh_reference.py (numpy direct
// kernel sum).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/PointListSource.h"
#include "data/geometry/ReferenceGrid.h"
#include "platform/Executor.h"
#include "platform/ParallelFor.h"
#include "platform/Random.h"
#include "routines/common/KernelFunctions.h"
#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcStac.h"

namespace {
const CPointSet& Points(int n)
{
    static std::unique_ptr<CPointSet> k100 = bench::Clustered(100000);
    static std::unique_ptr<CPointSet> k50 = bench::Clustered(50000);
    static std::unique_ptr<CPointSet> k20 = bench::Clustered(20000);
    return n == 100000 ? *k100 : n == 50000 ? *k50 : *k20;
}

// K-means with k = 10 (the statistic's whole run) on the workers.
CKMeanResult KMeanOf(const CPointSet& set, int workers)
{
    CHotSpot2Settings s;
    s.calcKMean = true;
    s.kMeanClusters = 10;
    s.kMeanClusterSep = 4.0;
    CExecutor executor(workers);
    CProgress progress;
    const CRunContext context;
    return KMean(RoutineInputsOf(set, {.context = &context, .studyArea = kBoundsArea}), s, executor, progress);
}

// K-means with k = 10 on 100,000 points.
void BM_KMeans(benchmark::State& state)
{
    const CPointSet& set = Points(100000);
    int iterations = 0;
    for (auto _ : state) {
        const CKMeanResult result = KMeanOf(set, static_cast<int>(state.range(0)));
        iterations = result.iterations;
        benchmark::DoNotOptimize(result.clusters.data());
    }
    state.counters["iterations"] = iterations;
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_KMeans)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// STAC's settings: the radius in feet, the boundary of the data, the
// simulation runs.
CHotSpot2Settings StacSettings(double radiusFeet, int runs)
{
    CHotSpot2Settings s;
    s.calcStac = true;
    s.stac.scanRadius = radiusFeet / 5280.0;
    s.stac.searchRadiusUnit = MeasureUnit::Miles;
    s.stac.boundarySource = StacBoundary::DataSet;
    s.stac.simulationRuns = runs;
    return s;
}

// STAC on 50,000 points with a radius of 129 ft: about 200,000 centres.
void BM_StacScan(benchmark::State& state)
{
    const CPointSet& set = Points(50000);
    std::size_t centres = 0, recorded = 0;
    for (auto _ : state) {
        const CHotSpot2Settings s = StacSettings(129.0, 0);
        CExecutor executor(static_cast<int>(state.range(0)));
        CProgress progress;
        const CRunContext context;
        CStacScanDetails details;
        const CStacResult result = StacWithDetails(
            RoutineInputsOf(set, {.context = &context, .studyArea = kBoundsArea}), s, executor, progress, &details);
        centres = result.centres;
        recorded = details.circles.size();
        benchmark::DoNotOptimize(details.circles.data());
    }
    state.counters["centres"] = static_cast<double>(centres);
    state.counters["recorded"] = static_cast<double>(recorded);
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_StacScan)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// STAC through its routine on 20,000 points (radius 400 ft) with 19
// simulation runs under its null model: the scan of the data, the runs'
// draws and scans (each on the routine's workers: ZENTRAFEL_WORKERS) and the
// percentile table, on this thread with a fixed seed.
void BM_StacRuns(benchmark::State& state)
{
    CPointSet& set = const_cast<CPointSet&>(Points(20000));
    std::size_t lines = 0;
    for (auto _ : state) {
        ThreadSeedRandom(3631);
        auto routine = MakeRoutine(kStacRoutine, StacSettings(400.0, 19));
        routine->Init(&set, nullptr, nullptr);
        routine->Calculate();
        lines = routine->GetOutputLines().size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_StacRuns)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The risk pass: a normal-kernel density (fixed bandwidth 0.5 mile) at each
// of 200 x 200 cells over 20,000 risk points, from the distance rows of the
// grid-to-risk matrix, as the row workers hand them to the routine.
void BM_RnnhRiskPass(benchmark::State& state)
{
    const CPointSet& risk = Points(20000);
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    risk.GetBounds(minX, minY, maxX, maxY);
    auto grid = CGridPointSet::CGridPointSetByColumns(minX, minY, maxX - minX, maxY - minY, 200, COORD_PROJECTED,
                                                      DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    const int cells = grid->GetCount();
    std::vector<double> density(static_cast<std::size_t>(cells));
    for (auto _ : state) {
        auto matrix = NewDistanceMatrix(*grid, risk);
        ParallelFor(cells, static_cast<int>(state.range(0)), [&](int i) {
            auto row = matrix->MakeRow(i);
            density[static_cast<std::size_t>(i)] = KernelEstimate(KERNEL_NORMAL, risk, row->GetValues(), 2640.0, 5280.0, false, false);
        });
        benchmark::DoNotOptimize(density.data());
    }
    double sum = 0.0;
    for (double d : density)
        sum += d;
    state.counters["cells"] = cells;
    state.counters["sum"] = sum;
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_RnnhRiskPass)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // --kmeans-export FILE writes the 100,000 points' x, y as raw doubles;
    // --kmeans FILE runs the routine once (one worker, k = 10) on such a
    // file, for timing whole processes beside tools/bench/kmeans_reference.py
    // --once FILE.
    if (argc == 3 && std::strcmp(argv[1], "--kmeans-export") == 0) {
        const CPointSet& set = Points(100000);
        std::FILE* f = std::fopen(argv[2], "wb");
        for (const CDataPoint& p : set.Points()) {
            const double xy[2] = {p.x, p.y};
            if (!f || std::fwrite(xy, sizeof(double), 2, f) != 2) {
                std::fprintf(stderr, "cannot write %s\n", argv[2]);
                return 1;
            }
        }
        std::fclose(f);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--kmeans") == 0) {
        std::FILE* f = std::fopen(argv[2], "rb");
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        std::vector<double> xy;
        double buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, sizeof(double), 4096, f)) > 0;)
            xy.insert(xy.end(), buffer, buffer + got);
        std::fclose(f);
        const int n = static_cast<int>(xy.size() / 2);
        CPointListSource source(n, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
        for (int k = 0; k < n; ++k)
            source.Add(xy[2 * static_cast<std::size_t>(k)], xy[2 * static_cast<std::size_t>(k) + 1], 1.0, 1.0);
        source.Clear();
        CPointSet set(source);
        // The processor time of the routine's thread too: on a busy machine
        // it moves far less than the time on the clock.
        auto threadMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
        };
        const double cpuStart = threadMs();
        const auto start = std::chrono::steady_clock::now();
        const CKMeanResult result = KMeanOf(set, 1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d points, k = 10, %d iterations, routine %.1f ms (processor %.1f ms)\n", n, result.iterations, ms,
            threadMs() - cpuStart);
        // The run's result in one number (the bits of the final seeds and of
        // each cluster's values): equal runs give equal numbers.
        std::uint64_t print = 14695981039346656037ull;
        auto take = [&print](double value) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            print = (print ^ bits) * 1099511628211ull;
        };
        for (const CKMeanSeed& seed : result.finalSeeds) {
            take(seed.x);
            take(seed.y);
        }
        for (const CKMeanCluster& c : result.clusters) {
            for (double v : {c.meanX, c.meanY, c.rotation, c.xAxis, c.yAxis, c.area, c.sumSquares, c.meanSquareError})
                take(v);
            take(static_cast<double>(c.points));
        }
        std::printf("result print %016llx\n", static_cast<unsigned long long>(print));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
