// Time-series forecasting: Holt smoothing with a pair of constants per area,
// each found by the grid of 10,000 candidates, on 500 monthly series of 60
// months (district-specific seasonal indexes), with 1, 2 and 8 workers; the
// whole run of the engine (store, indexes, search, cells) and the search
// alone. tools/bench/holt_reference.R fits R's HoltWinters and forecast::holt
// to the same series. Also deseasonalising 500 daily series of ten years.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Executor.h"
#include "routines/hotspots/AreaForecaster.h"
#include "routines/hotspots/Deseasonalizer.h"
#include "routines/hotspots/ForecastData.h"
#include "routines/hotspots/ForecastParams.h"

namespace {
const int kSeason[12] = {3, 1, 0, 2, 5, 8, 9, 7, 4, 2, 1, 2};

// The count of series a at slot t (holt_reference.R makes the same numbers).
int Count(int a, int t)
{
    return 20 + (a % 17) * 3 + (a % 5) * t / 10 + kSeason[t % 12] * (1 + a % 3) + (a * 7919 + t * 104729) % 23;
}

std::vector<ForecastRecord> Series(int areas, int years, int periods)
{
    std::vector<ForecastRecord> records;
    records.reserve(static_cast<std::size_t>(areas) * years * periods);
    for (int a = 0; a < areas; ++a)
        for (int t = 0; t < years * periods; ++t) {
            ForecastRecord r;
            r.area = "A" + std::to_string(a);
            r.year = 2001 + t / periods;
            r.period = t % periods + 1;
            r.count = Count(a, t);
            records.push_back(r);
        }
    return records;
}

struct Engine {
    CForecastParams params;
    CForecastData data;
    CExecutor executor;
    Engine(const std::vector<ForecastRecord>& records, int periods, int workers) : executor(workers)
    {
        ForecastSettings s;
        s.periodKind = periods == 12 ? 2 : 0;
        s.indexLevel = 0;
        s.parameterLevel = 0;
        s.holt = 1;
        params.SetSettings(s);
        data.SetPeriods(periods);
        data.SetRecords(records);
        if (!data.Prepare() || !data.AllocateCells() || !data.AggregateCounts())
            throw std::runtime_error("the series cannot be prepared");
        CDeseasonalizer d(data, executor);
        d.ComputeDistrictIndexes();
    }
};

void BM_HoltPerAreaRun(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    const std::vector<ForecastRecord> records = Series(500, 5, 12);
    for (auto _ : state) {
        Engine engine(records, 12, workers);
        CAreaForecaster forecaster(engine.params, engine.data, engine.executor);
        if (!forecaster.SmoothHolt())
            state.SkipWithError("no work series");
        benchmark::DoNotOptimize(engine.params.GetResults().sse);
    }
}
BENCHMARK(BM_HoltPerAreaRun)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoltPerAreaSearch(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    Engine engine(Series(500, 5, 12), 12, workers);
    CAreaForecaster forecaster(engine.params, engine.data, engine.executor);
    for (auto _ : state) {
        if (!forecaster.SmoothHolt())
            state.SkipWithError("no work series");
        benchmark::DoNotOptimize(engine.params.GetResults().sse);
    }
}
BENCHMARK(BM_HoltPerAreaSearch)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeseasonaliseDaily(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    CForecastParams params;
    CForecastData data;
    data.SetPeriods(365);
    data.SetRecords(Series(500, 10, 365));
    if (!data.Prepare() || !data.AllocateCells() || !data.AggregateCounts()) {
        state.SkipWithError("the series cannot be prepared");
        return;
    }
    CExecutor executor(workers);
    for (auto _ : state) {
        CDeseasonalizer d(data, executor);
        benchmark::DoNotOptimize(d.ComputeDistrictIndexes());
    }
}
BENCHMARK(BM_DeseasonaliseDaily)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
