// The space-time statistics on synthetic incidents (feet, days): Knox with
// custom closeness (1,000 ft, 14 days) on 2,000 events with 99 simulation
// runs on random points, as the routine's null model draws them (uniform in
// the bounding box and over the time range), each table counted on a grid of
// D-wide cells and the sorted times, the runs shared out among the threads;
// the exact medians of Knox's median method and Mantel's index on 10,000
// events, without pair arrays.
// Threads 1, 2 and 8. tools/bench/knox_reference.py times numpy on the same
// data: with --export DIR this program writes the two data sets there as raw
// doubles (x, y, t in three blocks) and ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data/PointSet.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/spacetime/CalcKnoxMantel.h"
#include "routines/spacetime/SpaceTimeStats.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

namespace {
// Clusters in space and bursts in time over a city of 30,000 ft and a year.
CSpaceTimeSample Incidents(int n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    CSpaceTimeSample s;
    for (int i = 0; i < n; ++i) {
        if (unit(rng) < 0.6) {
            const int c = static_cast<int>(unit(rng) * 8);
            s.x.push_back(3000.0 + 3000.0 * c + 900.0 * normal(rng));
            s.y.push_back(5000.0 + 2500.0 * (c % 4) + 900.0 * normal(rng));
            s.t.push_back(std::floor(40.0 * c + 10.0 * std::fabs(normal(rng))));
        } else {
            s.x.push_back(30000.0 * unit(rng));
            s.y.push_back(30000.0 * unit(rng));
            s.t.push_back(std::floor(365.0 * unit(rng)));
        }
    }
    return s;
}

const CSpaceTimeSample& Knox2000()
{
    static const CSpaceTimeSample s = Incidents(2000, 2000);
    return s;
}

const CSpaceTimeSample& Events10k()
{
    static const CSpaceTimeSample s = Incidents(10000, 10000);
    return s;
}

void BM_KnoxCustom99Runs(benchmark::State& state)
{
    CExecutor executor(static_cast<int>(state.range(0)));
    const CSpaceTimeSample& real = Knox2000();
    double chi = 0.0;
    for (auto _ : state) {
        if (const auto test = KnoxChiSquare(KnoxCountGrid(real, 1000.0, 14.0)))
            chi += test->chiSquare;
        for (double c : KnoxSimulatedChiSquares(real, 1000.0, 14.0, 99, 99, executor))
            chi += std::isnan(c) ? 0.0 : c;
    }
    benchmark::DoNotOptimize(chi);
}
BENCHMARK(BM_KnoxCustom99Runs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Knox routine itself on the same events (custom closeness, 99 runs),
// as the program runs it: the real run's pairs come as rows of the distance
// matrix (values before each row's index) from the row workers, one block
// per thread; the simulation runs go through the engine: as many runs at a
// time as the executor has workers (threads: ZENTRAFEL_WORKERS), their random
// sets drawn on the routine's thread in run order, each counted on a grid on
// its share of the workers, its row pass having no rows.
void BM_KnoxRoutine99Runs(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const CSpaceTimeSample& real = Knox2000();
    std::vector<TestRecord> records;
    for (int i = 0; i < real.Count(); ++i)
        records.push_back({real.x[static_cast<std::size_t>(i)], real.y[static_cast<std::size_t>(i)], 1, 1,
                           real.t[static_cast<std::size_t>(i)]});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    CSpaceTimeSettings settings;
    settings.knoxIndex = true;
    settings.knoxCloseMethod = Closeness::Custom;
    settings.knoxCloseDist = 1000.0;
    settings.knoxCloseDistUnit = MeasureUnit::Feet;
    settings.knoxCloseTime = 14.0;
    settings.knoxCloseTimeUnit = CloseTimeUnit::Days;
    settings.knoxSimulations = 99;
    setenv(kWorkersVariable, std::to_string(threads).c_str(), 1);
    for (auto _ : state) {
        HeadlessRun run(threads);
        auto knox = MakeRoutine(kKnoxRoutine, settings);
        CCalcThread& routine = *knox;
        run.StartRows(routine, &set);
        const bool done = WaitFor(
            [&] {
                auto* page = HeadlessRun::Page(routine);
                return page && page->HasLine("    Simulation ended");
            },
            600000);
        if (!done)
            state.SkipWithError("the routine did not end");
        run.Close(routine, 10000);
        run.WaitWorkersEnded();
    }
    unsetenv(kWorkersVariable);
}
BENCHMARK(BM_KnoxRoutine99Runs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KnoxMedian10k(benchmark::State& state)
{
    CExecutor executor(static_cast<int>(state.range(0)));
    double D = 0.0, T = 0.0;
    for (auto _ : state) {
        KnoxMedianThresholds(Events10k(), executor, D, T);
        benchmark::DoNotOptimize(D);
        benchmark::DoNotOptimize(T);
    }
    state.counters["D"] = D;
    state.counters["T"] = T;
}
BENCHMARK(BM_KnoxMedian10k)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mantel10k(benchmark::State& state)
{
    CExecutor executor(static_cast<int>(state.range(0)));
    double r = 0.0;
    for (auto _ : state) {
        r = MantelIndex(Events10k(), false, executor).value_or(0.0);
        benchmark::DoNotOptimize(r);
    }
    state.counters["r"] = r;
}
BENCHMARK(BM_Mantel10k)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void Export(const std::string& folder)
{
    for (auto [name, sample] : {std::pair{"knox2000.bin", &Knox2000()}, {"events10k.bin", &Events10k()}}) {
        std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!f)
            return;
        for (const std::vector<double>* v : {&sample->x, &sample->y, &sample->t})
            std::fwrite(v->data(), sizeof(double), v->size(), f);
        std::fclose(f);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) {
        Export(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
