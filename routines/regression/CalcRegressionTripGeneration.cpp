/*
 * Connects the maximum likelihood fit to the routine framework: one function runs the fit, two
 * others turn its CMleRun into the report and the tables, and the definition at the end ties them
 * together with the residual graph.
 */
#include "routines/regression/CalcRegressionTripGeneration.h"

#include "routines/regression/RegressionReport.h"

CMleRun MleRegression(
    const CRoutineInputs&, const CRegressionSettings& settings, CExecutor& executor, CProgress& progress)
{
    const bool cached = MleCachesPredictions(settings);
    // The fit's own 0 to 100 percent is squeezed into a part of the whole run's bar: 45 to 55 when
    // predictions are cached, otherwise 20 to 80, so 25 percent shows as 47 or 35.
    return RunMleRoutine(settings, CMleRunHooks(), executor, progress,
        [cached](int percent) { return cached ? 45 + percent / 10 : 20 + percent * 6 / 10; });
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
    WriteMleTablesAndClose(report, settings, run, {"RegOut", "RegCoeff", "PREDICTED", "RESIDUAL"});
}
} // namespace

const CRoutineDefinition<CRegressionSettings, CMleRun> kMleRegressionRoutine
    = ResidualGraphRoutine<CRegressionSettings, CMleRun, &ReportMleRegression, &WriteMleRegressionTables,
        &FillMleResidualGraph, &RefusedRun<CMleRun>>("Regression", &MleRegression);
