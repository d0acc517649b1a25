// The local statistics of zones end to end on clustered zones (the zones of
// tools/bench/local_stats_reference.py, whose numpy baseline holds the dense
// weights times all permuted intensity vectors at once): the local Moran and
// the local Getis-Ord G (search distance 2,000 ft) of 2,000 zones with 99
// permutation runs, and with 9,999 runs for the memory of a large run count.
// Args: zones, runs, workers (the run's row workers and
// the program's worker count, ZENTRAFEL_WORKERS, which the routines' main
// step works with: it reads their rows itself). The routines run as the
// run controller runs them (threads, row workers, a page-less owner); the
// end is seen within 20 microseconds (a wait of a whole millisecond between
// looks would weigh on runs of a few milliseconds). Each
// benchmark prints its real-data values once, to compare with the peer's,
// and reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchRoutines.h"
#include "platform/System.h"
#include "routines/hotspots/CalcGetisOrdLocalZone.h"
#include "routines/hotspots/CalcLocalMoran.h"
#include "tests/support/RoutineRun.h"

namespace {
using bench::Clustered;
using bench::PeakMegabytes;

// Whether the routine is complete: its end time is known.
bool Complete(const CCalcThread& routine)
{
    return routine.GetEndTime().has_value();
}

// Waits until the routine is complete, looking every 20 microseconds.
template <class R>
bool WaitComplete(const R& routine, int timeoutMs = 600000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Complete(routine)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// The program's worker count for one benchmark, as the run's row workers.
struct Workers {
    explicit Workers(int count) { setenv(kWorkersVariable, std::to_string(count).c_str(), 1); }
    ~Workers() { unsetenv(kWorkersVariable); }
};

void BM_LocalMoran(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CHotSpotZonesSettings settings;
    settings.calcLMoran = true;
    settings.localMoranRuns = static_cast<int>(state.range(1));
    settings.localMoranVariance = true;
    const int workers = static_cast<int>(state.range(2));
    const Workers count(workers);
    auto zones = Clustered(n);
    CPointSet& set = *zones;
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        run.withPages = false;
        Threaded<CRowRoutineAdapter<CHotSpotZonesSettings, CLocalMoranState, CLocalMoranResult>> routine(
            kLocalMoranRoutine, settings, CRunContext());
        run.StartRows(routine, &set);
        WaitComplete(routine);
        state.PauseTiming();
        if (!printed) {
            double sum = 0.0;
            const CLocalMoranResult& result = *routine.GetResult();
            for (int i = 0; i < n; ++i)
                sum += result.I(i);
            std::fprintf(stderr, "local Moran n=%d runs=%d workers=%d: I_1=%.12g sumI=%.12g\n", n,
                         settings.localMoranRuns, workers, result.I(0), sum);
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
    settings.getisOrdUnit = MeasureUnit::Feet;
    const int workers = static_cast<int>(state.range(2));
    const Workers count(workers);
    auto zones = Clustered(n);
    CPointSet& set = *zones;
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        run.withPages = false;
        Threaded<CRowRoutineAdapter<CHotSpotZonesSettings, CGetisOrdLocalState, CGetisOrdLocalResult>> routine(
            kGetisOrdLocalZoneRoutine, settings, CRunContext());
        run.StartRows(routine, &set);
        WaitComplete(routine);
        state.PauseTiming();
        if (!printed) {
            double sum = 0.0;
            const CGetisOrdLocalResult& result = *routine.GetResult();
            for (int i = 0; i < n; ++i)
                sum += result.g[static_cast<std::size_t>(i)].g;
            std::fprintf(stderr, "local G n=%d runs=%d workers=%d: G_1=%.12g sumG=%.12g\n", n, settings.getisOrdRuns,
                         workers, result.g[0].g, sum);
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

// A large run count: the memory the runs take (run apart with
// --benchmark_filter, the peak being the process's).
BENCHMARK(BM_LocalMoran)->Args({2000, 9999, 8})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LocalG)->Args({2000, 9999, 8})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
