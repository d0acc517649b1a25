// The trip-generation and the Regression I page's diagnostics end to end on
// the clustered points of
// tools/bench/autocorrelation_bench.py (tools/bench/moran_reference.py is the
// numpy peer of its Moran and nearest-neighbour part): the zone table is a
// dBase file of the points' X, Y and intensity with two covariates; the
// routine reads it, folds the rows of the points' distance matrix on the row
// workers and writes the report. Args: points, row workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchRoutines.h"
#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "routines/regression/CalcRegressionSkewness.h"
#include "routines/regression/RegressionSettings.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/support/RoutineRun.h"

using namespace bench;

namespace {
// The zone table of the set's points: X, Y, Z (the intensity) and two
// covariates made from them.
std::string WriteZoneTable(const CPointSet& set)
{
    const std::string path = GetTemporaryFolder() + "/zentrafel-bench-zones-" + std::to_string(GetCurrentProcessId()) + ".dbf";
    CDbfFile table;
    if (!table.Create(path))
        return std::string();
    for (const char* name : {"X", "Y", "Z", "A", "B"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 19, 6);
    for (int i = 0; i < set.GetCount(); ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        const double values[5] = {p.x, p.y, std::floor(p.intensity * 3.0), std::sin(i * 0.37) + p.x * 1e-5,
                                  std::cos(i * 0.11) * 2.0};
        for (int f = 0; f < 5; ++f)
            table.WriteDouble(i, f, values[f]);
    }
    table.Close();
    return path;
}

// Runs the routine on the zones of n clustered points with the given row
// workers, as the run controller runs it, until its report has ended.
template <class Settings>
void RunDiagnostics(benchmark::State& state,
    const CRowRoutineDefinition<Settings, CVariableDiagnosticsState, CVariableDiagnosticsResult>& definition,
    Settings settings, const char* label)
{
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(n);
    const std::string table = WriteZoneTable(*set);
    settings.calibrateModel = true;
    settings.diagnostics = true;
    settings.dataFileName = table;
    settings.dependentVariable = "Z";
    settings.independentVariables = {"A", "B"};
    settings.xColumn = "X";
    settings.yColumn = "Y";
    CRunContext context;
    context.dataUnit = 1;
    bool printed = false;
    for (auto _ : state) {
        HeadlessRun run(workers);
        run.withPages = false;
        Threaded<CRowRoutineAdapter<Settings, CVariableDiagnosticsState, CVariableDiagnosticsResult>> routine(
            definition, settings, context);
        run.StartRows(routine, set.get());
        WaitFor([&] { return HasLineStarting(routine, " Pseudo-tolerance test") || routine.HasMessages(); }, 600000);
        WaitFor([&] { return routine.GetEndTime().has_value() || routine.HasMessages(); }, 600000);
        state.PauseTiming();
        if (!printed) {
            for (const std::string& line : routine.GetOutputLines())
                if (line.rfind(" Moran's I", 0) == 0 || line.rfind(" Mean Nearest", 0) == 0 || line.rfind(" g =", 0) == 0)
                    std::fprintf(stderr, "%sn=%d workers=%d:%s\n", label, n, workers, line.c_str());
            printed = true;
        }
        run.WaitWorkersEnded();
        state.ResumeTiming();
    }
    std::filesystem::remove(table);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Diagnostics(benchmark::State& state)
{
    RunDiagnostics(state, kTripGenerationDiagnosticsRoutine, CTripGenSettings(), "");
}

// The same through the Regression I page's routine.
void BM_RegressionDiagnostics(benchmark::State& state)
{
    CRegressionSettings settings;
    settings.dataFileIndex = 0;
    settings.otherIndex = 1;
    RunDiagnostics(state, kRegressionDiagnosticsRoutine, settings, "regression ");
}
} // namespace

BENCHMARK(BM_RegressionDiagnostics)
    ->ArgsProduct({{5000, 20000}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(BM_Diagnostics)
    ->ArgsProduct({{5000, 20000}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
