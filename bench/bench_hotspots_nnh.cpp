// The hot-spot routines of page I end to end, run as the run controller runs
// them (threads, row workers, a page-less owner), on the points of
// tools/bench/nnh_reference.py (the same generator), whose scipy cKDTree and
// numpy calls are the peer:
// - nearest-neighbour hierarchical clustering of 20,000 clustered points
//   (first order, default level 0.5: T = 0.5 sqrt(A / n));
// - the same with 99 simulation runs on 5,000 points;
// - Mode and Fuzzy Mode (0.1 mile) of 20,000 points of which 30% coincide
//   with others, alone and together with clustering on one pass of the
//   distance matrix.
// The rows are cut before their index when every routine of the pass reads
// no more (NNH always; Mode and Fuzzy Mode over a straight or Manhattan
// matrix, counting later points per point); simulation runs of NNH find
// their pairs on a grid instead of a matrix per run.
// Arg: row workers. Each benchmark prints its outcome once and reports the
// process's peak resident memory.
//
// For timing whole processes beside the peer (tools/bench/nnh_reference.py
// --pairs FILE on the same file): --export DIR writes the 20,000 clustered
// points as x, y doubles (DIR/nnh_20000.f64); --nnh-pairs FILE finds the pairs
// within T = 0.5 sqrt(A / n) (A the bounding box) on the grid once; --nnh FILE
// [WORKERS [rows]] runs the clustering's statistic to its last order (rows:
// every order's pairs from the rows of the distance matrices, not a grid). Both print the time
// in the process and what they found.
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

#include "bench/BenchRoutines.h"
#include "data/PointSet.h"
#include "platform/Exceptions.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/CalcMode.h"
#include "tests/support/RoutineRun.h"

using namespace bench;

namespace {
// A uniform in [0, 1) from the top 53 bits.
double Unit53(std::uint64_t bits)
{
    return static_cast<double>(bits >> 11) / 9007199254740992.0;
}

struct Xy {
    double x, y;
};

// 20 centres in a 100,000 ft square, normal offsets of 1,500 ft (Box-Muller),
// rounded to 0.1 ft; with `coincident`, the first 30% of the points are
// copies of points drawn from the rest.
std::vector<Xy> Points(int n, bool coincident, std::uint64_t seed = 29)
{
    std::uint64_t state = seed;
    double cx[20], cy[20];
    for (int c = 0; c < 20; ++c) {
        cx[c] = Unit53(SplitMix(state)) * 100000.0;
        cy[c] = Unit53(SplitMix(state)) * 100000.0;
    }
    std::vector<Xy> xy(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>(SplitMix(state) % 20);
        const double u1 = 1.0 - Unit53(SplitMix(state));
        const double u2 = Unit53(SplitMix(state));
        const double r = std::sqrt(-2.0 * std::log(u1)) * 1500.0;
        xy[static_cast<std::size_t>(i)] = {std::round((cx[c] + r * std::cos(2.0 * M_PI * u2)) * 10.0) / 10.0,
                                           std::round((cy[c] + r * std::sin(2.0 * M_PI * u2)) * 10.0) / 10.0};
    }
    if (coincident) {
        const int k = static_cast<int>(0.3 * n);
        for (int i = 0; i < k; ++i)
            xy[static_cast<std::size_t>(i)] = xy[static_cast<std::size_t>(k + static_cast<int>(SplitMix(state) % static_cast<std::uint64_t>(n - k)))];
    }
    return xy;
}

class ListSource : public CPointSource {
public:
    explicit ListSource(std::vector<Xy> points)
        : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS), m_points(std::move(points))
    {
        m_hasXY = 1;
    }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= m_points.size())
            throw CArchiveException(CArchiveException::endOfFile);
        x = m_points[m_next].x;
        y = m_points[m_next].y;
        ++m_next;
        intensity = weight = 1.0;
        time = 0.0;
    }
    long GetRecordCount() override { return static_cast<long>(m_points.size()); }

private:
    std::vector<Xy> m_points;
    std::size_t m_next = 0;
};

std::unique_ptr<CPointSet> MakeSet(int n, bool coincident)
{
    ListSource source(Points(n, coincident));
    return std::make_unique<CPointSet>(source);
}


// The routine's page shows its end time (Mode and Fuzzy Mode end there).
bool PageHasLine(CCalcThread& routine, const char* start)
{
    auto* page = HeadlessRun::Page(routine);
    return page && page->HasLine(start);
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

CHotSpot1Settings Settings(unsigned simulations)
{
    CHotSpot1Settings s;
    s.nnh.on = true;
    s.calcMode = true;
    s.calcFuzzyMode = true;
    s.primaryXY = true;
    s.nnh.simulations = static_cast<int>(simulations);
    s.fuzzyRadius = 0.1; // miles: 528 ft
    s.fuzzyRadiusUnit = MeasureUnit::Miles;
    return s;
}

const char* const kEnd = "    End time";

using NnhRoutine = CRowRoutineAdapter<CNnhRoutineSettings, CNnhState, CNnhClusters>;

// The clustering's run has ended (its end time is recorded).
bool Ended(const CCalcThread& routine)
{
    return routine.GetEndTime().has_value();
}

void BM_Nnh20000(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    auto set = MakeSet(20000, false);
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        run.withPages = false;
        Threaded<NnhRoutine> nnh(kNnhRoutine, NnhSettingsOf(Settings(0).nnh), CRunContext());
        run.StartRows(nnh, set.get());
        WaitFor([&] { return Ended(nnh); }, 600000);
        state.PauseTiming();
        if (!printed && nnh.GetResult()) {
            int first = 0;
            for (const CNnhCluster& c : nnh.GetResult()->clusters)
                first += c.order == 1;
            std::fprintf(stderr, "nnh n=20000 workers=%d: T=%.3f first-order clusters=%d all=%zu\n", workers,
                nnh.GetResult()->firstThreshold, first, nnh.GetResult()->clusters.size());
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_NnhSimulation5000x99(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    auto set = MakeSet(5000, false);
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        // The simulation table goes to the result page.
        run.withPages = true;
        Threaded<NnhRoutine> nnh(kNnhRoutine, NnhSettingsOf(Settings(99).nnh), CRunContext());
        run.StartRows(nnh, set.get());
        // The run ends with the simulation table (or its absence) on the page.
        auto ended = [&](const char* prefix) {
            auto* page = HeadlessRun::Page(nnh);
            return page && page->HasLine(prefix);
        };
        WaitFor([&] { return ended("    Distribution of the number of clusters") || ended("    No clusters found in simulation."); },
                900000);
        state.PauseTiming();
        if (!printed && nnh.GetResult()) {
            std::fprintf(stderr, "nnh n=5000 runs=99 workers=%d: T=%.3f clusters=%zu table=%d\n", workers,
                nnh.GetResult()->firstThreshold, nnh.GetResult()->clusters.size(),
                ended("    Distribution of the number of clusters") ? 1 : 0);
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

using ModeRoutine = CRowRoutineAdapter<CHotSpot1Settings, CModeState, CModeRanking>;

void ModeKind(benchmark::State& state, const char* name,
    const CRowRoutineDefinition<CHotSpot1Settings, CModeState, CModeRanking>& definition)
{
    const int workers = static_cast<int>(state.range(0));
    auto set = MakeSet(20000, true);
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        Threaded<ModeRoutine> routine(definition, Settings(0), CRunContext());
        run.StartRows(routine, set.get());
        WaitFor([&] { return PageHasLine(routine, kEnd); }, 600000);
        state.PauseTiming();
        if (!printed) {
            const std::vector<CModeLocation> results
                = routine.GetResult() ? routine.GetResult()->locations : std::vector<CModeLocation>();
            std::fprintf(stderr, "%s n=20000 workers=%d: results=%zu top=%d at %d\n", name, workers, results.size(),
                results.empty() ? 0 : results[0].frequency, results.empty() ? -1 : results[0].pointIndex);
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Mode20000(benchmark::State& state)
{
    ModeKind(state, "mode", kModeRoutine);
}

void BM_FuzzyMode20000(benchmark::State& state)
{
    ModeKind(state, "fuzzy mode", kFuzzyModeRoutine);
}

// The three routines of page I on one pass of the cached distance matrix.
void BM_NnhModeFuzzyTogether20000(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    auto set = MakeSet(20000, true);
    for (auto _ : state) {
        HeadlessRun run(workers);
        Threaded<NnhRoutine> nnh(kNnhRoutine, NnhSettingsOf(Settings(0).nnh), CRunContext());
        Threaded<ModeRoutine> mode(kModeRoutine, Settings(0), CRunContext());
        Threaded<ModeRoutine> fuzzy(kFuzzyModeRoutine, Settings(0), CRunContext());
        run.Start(nnh, set.get());
        run.Start(mode, set.get());
        run.StartRows(fuzzy, set.get());
        WaitFor([&] { return Ended(nnh) && PageHasLine(mode, kEnd) && PageHasLine(fuzzy, kEnd); }, 600000);
        state.PauseTiming();
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
} // namespace

BENCHMARK(BM_Nnh20000)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NnhSimulation5000x99)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Mode20000)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FuzzyMode20000)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NnhModeFuzzyTogether20000)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

namespace {
std::unique_ptr<CPointSet> ReadXy(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::vector<Xy> xy;
    Xy buffer[2048];
    for (std::size_t got; (got = std::fread(buffer, sizeof(Xy), 2048, f)) > 0;)
        xy.insert(xy.end(), buffer, buffer + got);
    std::fclose(f);
    ListSource source(std::move(xy));
    return std::make_unique<CPointSet>(source);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) {
        const std::string path = std::string(argv[2]) + "/nnh_20000.f64";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::vector<Xy> xy = Points(20000, false);
        if (!f || std::fwrite(xy.data(), sizeof(Xy), xy.size(), f) != xy.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--nnh-pairs") == 0) {
        auto set = ReadXy(argv[2]);
        if (!set) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const double cpu = ProcessorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        const double threshold = 0.5 * std::sqrt(set->GetBoundsArea() / set->GetCount());
        CNnhPairs pairs;
        CExecutor executor; // the program's workers (ZENTRAFEL_WORKERS)
        const bool grid = NnhPairsOnGrid(*set, threshold, pairs, executor);
        const double ms = MillisecondsSince(start);
        const double cpuMs = ProcessorMilliseconds() - cpu;
        std::printf("nnh pairs n=%d: T=%.3f pairs=%zu grid=%d %.2f ms (cpu %.2f ms)\n", set->GetCount(), threshold, pairs.size(),
                    grid ? 1 : 0, ms, cpuMs);
        return 0;
    }
    if ((argc >= 3 && argc <= 5) && std::strcmp(argv[1], "--nnh") == 0) {
        auto set = ReadXy(argv[2]);
        if (!set) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const int workers = argc >= 4 ? std::atoi(argv[3]) : 1;
        const double cpu = ProcessorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        double ms = 0.0, cpuMs = 0.0, checksum = 0.0;
        int first = 0;
        std::size_t all = 0;
        double threshold = 0.0;
        {
            // "rows": every order's pairs from the rows of the distance matrices.
            CNnhRoutineSettings settings = NnhSettingsOf(Settings(0).nnh);
            settings.gridPairs = !(argc == 5 && std::strcmp(argv[4], "rows") == 0);
            const CRowRoutineInputs inputs = RowInputsOf(set.get(), {.studyArea = kBoundsArea});
            CExecutor executor(workers);
            CProgress progress;
            const CNnhClusters result = ClusterNnh(inputs, settings, executor, progress);
            ms = MillisecondsSince(start);
            cpuMs = ProcessorMilliseconds() - cpu;
            for (const CNnhCluster& c : result.clusters) {
                first += c.order == 1;
                checksum += c.meanX + 3.0 * c.meanY + 7.0 * c.area + 11.0 * c.rotation + 13.0 * c.xAxis +
                            17.0 * c.yAxis + c.points + 1000.0 * c.order + c.number;
            }
            all = result.clusters.size();
            threshold = result.firstThreshold;
        }
        std::printf("nnh n=%d workers=%d: T=%.3f first-order clusters=%d all=%zu %.2f ms (cpu %.2f ms) checksum %.17g\n",
                    set->GetCount(), workers, threshold, first, all, ms, cpuMs, checksum);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
