// Nearest-neighbour sums and Ripley's K on clustered points (the points of
// tools/bench/distance_bench.py, whose scipy cKDTree query and spatstat
// nndist / Kest / envelope are the peers): the K = 10 nearest neighbours of
// every point at 20,000 and 200,000 points, Ripley's pair counts of 10,000
// points with and without the rectangular edge correction, and the whole
// Ripley routine of 2,000 points with 99 simulation runs. The last argument
// is the number of workers. Each benchmark prints a checksum once, to
// compare with the peer's, and reports the process's peak resident memory.
//
// For timing whole processes beside spatstat (tools/bench/ripley_peer.R on the
// same files): --export DIR writes the clustered points of 2,000 and 10,000
// points as x, y doubles (DIR/ripley_<n>.f64); --ripley-counts FILE [WORKERS [rows]]
// counts (rows: from full rows, the reference) the pairs of a file once in 100 bins up to a third of the side of
// the bounding square; --ripley-routine FILE RUNS [WORKERS] runs the whole
// routine with its simulation runs (seed 2026). Both print the time in the
// process and the bins' totals or L values to compare.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/PointListSource.h"
#include "data/geometry/StudyBorder.h"
#include "platform/Exceptions.h"
#include "bench/BenchRoutines.h"
#include "platform/Executor.h"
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
        CExecutor executor(workers);
        sums = ComputeNearestNeighbourSums(*set, 10, nullptr, executor);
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
        CExecutor executor(workers);
        counts = CountRipleyPairs(*set, w, 100, weights.get(), false, false, executor);
        benchmark::DoNotOptimize(counts.totals.data());
    }
    std::fprintf(stderr, "ripley n=%d rect=%d workers=%d: w=%.10g C[0]=%.10g C[99]=%.10g\n", n, rectangular ? 1 : 0,
                 workers, w, counts.totals[0], counts.totals[99]);
    state.counters["peak_MB"] = PeakMegabytes();
}

// The whole statistic, without a page: Args: points, runs, workers.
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
        const CRunContext context;
        CExecutor executor(workers);
        CProgress progress;
        const CRipleyKResult result = RipleyK(
            RoutineInputsOf(*set, {.context = &context, .studyArea = kBoundsArea}), options, executor, progress);
        benchmark::DoNotOptimize(result.rows.size());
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

namespace {
bool WriteXy(const std::string& path, const CPointSet& set)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    for (int i = 0; i < set.GetCount(); ++i) {
        const double xy[2] = {set.GetPoint(i)->x, set.GetPoint(i)->y};
        std::fwrite(xy, sizeof(double), 2, f);
    }
    return std::fclose(f) == 0;
}

std::unique_ptr<CPointSet> ReadXy(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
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
    return std::make_unique<CPointSet>(source);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) {
        for (const int n : {2000, 10000})
            if (!WriteXy(std::string(argv[2]) + "/ripley_" + std::to_string(n) + ".f64", *Clustered(n))) {
                std::fprintf(stderr, "cannot write to %s\n", argv[2]);
                return 1;
            }
        return 0;
    }
    if ((argc >= 3 && argc <= 5) && std::strcmp(argv[1], "--ripley-counts") == 0) {
        auto set = ReadXy(argv[2]);
        if (!set) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const int workers = argc >= 4 ? std::atoi(argv[3]) : 1;
        const double cpu = ProcessorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        const double w = std::sqrt(set->GetBoundsArea()) / 300.0;
        // "rows": full rows, the counts' reference.
        const NearestNeighbourPath path = argc == 5 && std::strcmp(argv[4], "rows") == 0
                                              ? NearestNeighbourPath::Rows
                                              : NearestNeighbourPath::Automatic;
        CExecutor executor(workers);
        const CRipleyCounts counts = CountRipleyPairs(*set, w, 100, nullptr, false, false, executor, path);
        const double ms = MillisecondsSince(start);
        const double cpuMs = ProcessorMilliseconds() - cpu;
        double checksum = 0.0;
        for (std::size_t b = 0; b < counts.totals.size(); ++b)
            checksum += counts.totals[b] * static_cast<double>(b + 1);
        std::printf("ripley counts n=%d workers=%d: %.2f ms (cpu %.2f ms)  C[0]=%.10g C[49]=%.10g C[99]=%.10g "
                    "checksum %.17g\n",
                    set->GetCount(), workers, ms, cpuMs, counts.totals[0], counts.totals[49], counts.totals[99],
                    checksum);
        return 0;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--ripley-routine") == 0) {
        auto set = ReadXy(argv[2]);
        if (!set) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const int workers = argc == 5 ? std::atoi(argv[4]) : 1;
        ::setenv("ZENTRAFEL_SEED", "2026", 1);
        CRipleyKSettings options;
        options.runs = std::atoi(argv[3]);
        options.unit = MeasureUnit::Feet;
        const double cpu = ProcessorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        const CRunContext context;
        CExecutor executor(workers);
        CProgress progress;
        const CRipleyKResult result = RipleyK(
            RoutineInputsOf(*set, {.context = &context, .studyArea = kBoundsArea}), options, executor, progress);
        const double ms = MillisecondsSince(start);
        const double cpuMs = ProcessorMilliseconds() - cpu;
        const auto& rows = result.rows;
        if (rows.empty()) {
            std::fprintf(stderr, "no table\n");
            return 1;
        }
        std::printf(
            "ripley routine n=%d runs=%d workers=%d: %.2f ms (cpu %.2f ms)  L-t[0]=%.10g L-t[99]=%.10g min[99]=%.10g "
            "max[99]=%.10g\n",
            set->GetCount(), result.runs, workers, ms, cpuMs, rows[0].l, rows[99].l, rows[99].min, rows[99].max);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
