#include "routines/regression/CalcRegressionTripGeneration.h"

#include "app/calc/GraphData.h"
#include "data/SyncFactories.h"
#include "routines/regression/RegressionReport.h"

CMleRun MleRegression(const CRoutineInputs&, const CRegressionSettings& settings, CExecutor&, CProgress& progress)
{
    // The "Regression" lock, shared with every routine that estimates.
    const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    int steps = 0;
    const auto stepTo = [&](int percent) {
        for (; steps < percent && !progress.IsStopped(); ++steps)
            progress.Step();
    };
    const bool cached = MleCachesPredictions(settings);
    CMleRunHooks hooks;
    hooks.readProgress = stepTo;
    hooks.fitProgress = [&](int percent) { stepTo(cached ? 45 + percent / 10 : 20 + percent * 6 / 10); };
    hooks.stopped = [&progress] { return progress.IsStopped(); };
    return RunMleRoutine(settings, hooks, *lock);
}

namespace {
void ReportMleRegression(
    CReportWriter& report, const CRoutineInputs& inputs, const CRegressionSettings& settings, const CMleRun& run)
{
    ReportMleRun(report, settings, run, inputs.startTime, {},
        [&] { return MleReportLines(run.fit, settings.independentVariables, run.missing); });
}

// The tables, then the report's closing lines: the failure of a table, or
// the end time.
void WriteMleRegressionTables(
    CReportWriter& report, const CRoutineInputs&, const CRegressionSettings& settings, const CMleRun& run)
{
    if (!run.computed)
        return;
    std::vector<std::string> failure;
    if (!WriteMleTables(settings, run, {"RegOut", "RegCoeff", "PREDICTED", "RESIDUAL"}, failure))
        return ReportErrorBanner(report, failure);
    ReportClosingTime(report);
}

std::unique_ptr<CGraphData> ResidualGraph(const CRegressionSettings&, const CMleRun& run, int)
{
    auto graph = std::make_unique<CGraphData>();
    FillMleResidualGraph(*graph, run);
    return graph;
}
} // namespace

const CRoutineDefinition<CRegressionSettings, CMleRun> kMleRegressionRoutine {.shortName = "Regression",
    .longName = "Regression",
    .statistic = &MleRegression,
    .report = &ReportMleRegression,
    .reportedOutputs = &WriteMleRegressionTables,
    .failed = &RefusedRun<CMleRun>,
    .graphButtons = {kResidualGraphButton, "", "", ""},
    .graph = &ResidualGraph};
