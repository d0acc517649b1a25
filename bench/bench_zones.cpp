// The local statistics of zones end to end on clustered zones (the zones of
// tools/bench/local_stats_reference.py, whose numpy baseline holds the dense
// weights times all permuted intensity vectors at once): the local Moran and
// the local Getis-Ord G (search distance 2,000 ft) of 2,000 zones with 99
// permutation runs. Args: zones, runs, row workers. The routines run as the
// run controller runs them (threads, row workers, a page-less owner). Each
// benchmark prints its real-data values once, to compare with the peer's,
// and reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "data/PointSet.h"
#include "platform/Exceptions.h"
#include "routines/hotspots/CalcGetisOrdLocalZone.h"
#include "routines/hotspots/CalcLocalMoran.h"
#include "tests/app/calc/FakeRun.h"

namespace {
std::uint64_t SplitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Unit(std::uint64_t bits)
{
    return static_cast<double>(bits) / 18446744073709551616.0;
}

// 12 clusters in a 100,000 ft square, offsets within 4,000 ft of their centre.
class ClusteredZones : public CPointSource {
public:
    explicit ClusteredZones(int n) : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS), m_n(n)
    {
        m_hasXY = 1;
        m_hasIntensity = 1;
        for (int c = 0; c < 12; ++c) {
            m_cx[c] = Unit(SplitMix(m_state)) * 100000.0;
            m_cy[c] = Unit(SplitMix(m_state)) * 100000.0;
        }
    }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= m_n)
            throw CArchiveException(CArchiveException::endOfFile);
        const int i = m_next++;
        const double a = Unit(SplitMix(m_state));
        const double b = Unit(SplitMix(m_state));
        const double c = Unit(SplitMix(m_state));
        x = m_cx[i % 12] + (a - 0.5) * 8000.0;
        y = m_cy[i % 12] + (b - 0.5) * 8000.0;
        intensity = 1.0 + (i % 12) % 4 + c * 5.0;
        weight = 1.0;
        time = 0.0;
    }
    long GetRecordCount() override { return m_n; }

private:
    int m_n;
    int m_next = 0;
    std::uint64_t m_state = 2026;
    double m_cx[12] = {}, m_cy[12] = {};
};

template <class Routine>
class Threaded : public Routine {
public:
    using Routine::Routine;
    ~Threaded() override
    {
        if (this->IsStarted() && !this->HasEnded()) {
            this->RequestStop();
            this->PostThreadMsg(WM_QUIT);
            this->ResumeThread();
        }
        this->Join();
    }
};

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LocalMoran(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CHotSpotZonesSettings settings;
    settings.calcLMoran = true;
    settings.localMoranRuns = static_cast<int>(state.range(1));
    settings.localMoranVariance = true;
    const int workers = static_cast<int>(state.range(2));
    ClusteredZones source(n);
    CPointSet set(source);
    bool printed = false;
    for (auto _ : state) {
        FakeRun run(workers);
        run.withPages = false;
        Threaded<CCalcLocalMoran> routine(settings, CRunContext());
        run.Start(routine, &set);
        run.rowJobs.StartQueuedJobs();
        WaitFor([&] { return routine.IsComplete(); }, 600000);
        state.PauseTiming();
        if (!printed) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += routine.GetI(i);
            std::fprintf(stderr, "local Moran n=%d runs=%d workers=%d: I_1=%.12g sumI=%.12g\n", n,
                         settings.localMoranRuns, workers, routine.GetI(0), sum);
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_LocalG(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CHotSpotZonesSettings settings;
    settings.calcGetisOrd = true;
    settings.getisOrdRuns = static_cast<int>(state.range(1));
    settings.getisOrdDistance = 2000.0;
    settings.getisOrdUnit = 2;
    const int workers = static_cast<int>(state.range(2));
    ClusteredZones source(n);
    CPointSet set(source);
    bool printed = false;
    for (auto _ : state) {
        FakeRun run(workers);
        run.withPages = false;
        Threaded<CCalcGetisOrdLocalZone> routine(settings, CRunContext());
        run.Start(routine, &set);
        run.rowJobs.StartQueuedJobs();
        WaitFor([&] { return routine.IsComplete(); }, 600000);
        state.PauseTiming();
        if (!printed) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += routine.GetResult(i).g;
            std::fprintf(stderr, "local G n=%d runs=%d workers=%d: G_1=%.12g sumG=%.12g\n", n, settings.getisOrdRuns,
                         workers, routine.GetResult(0).g, sum);
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
} // namespace

BENCHMARK(BM_LocalMoran)
    ->ArgsProduct({{2000}, {99}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_LocalG)
    ->ArgsProduct({{2000}, {99}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_MAIN();
