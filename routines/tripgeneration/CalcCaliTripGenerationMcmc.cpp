/*
 * Runs the regression engine's Markov chain models on the trip-generation page's settings. Each of
 * the three routines goes through the same templates: Calibrate runs the chain by way of
 * CaliTripGenerationMcmc, Report prints the result, and a table writer saves it. The Variant type
 * picks the model and the writer picks the coefficient table's stem. Every step maps the page's
 * record to the engine's afresh, so nothing but the result passes between them.
 */
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"

#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"

CRegressionSettings RegressionSettingsOf(const CTripGenSettings& settings)
{
    CRegressionSettings engine;
    // Assigns only the shared base part. Whatever CRegressionSettings adds keeps its default, so a
    // caller that needs more must set it afterwards, as SpatialRegressionSettingsOf does.
    static_cast<CRegressionModelSettings&>(engine) = settings;
    return engine;
}

CMcmcRegressionResult CaliTripGenerationMcmc(const CMcmcVariant& variant, bool bannerFailures,
    const CRoutineInputs& inputs, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress,
    bool keepDraws)
{
    // The values are positional; the fixed true asks for the banner on an exposure option without
    // a variable.
    const CMcmcRun run {variant, TripGenModelTypeLine(settings.modelType), true, bannerFailures, keepDraws};
    return RunMcmcRegression(run, inputs, RegressionSettingsOf(settings), executor, progress);
}

namespace {

// The statistic, the report and the tables of the calibration by Variant;
// the linear one shows the reading failures under the banner, as the
// lognormal engine does.
template <class Variant>
CMcmcRegressionResult Calibrate(
    const CRoutineInputs& inputs, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress)
{
    const Variant variant;
    // The test is for the exact type, so it is true for the linear variant alone. The draws are
    // not kept, as keepDraws stays at its default of false.
    return CaliTripGenerationMcmc(
        variant, std::is_same_v<Variant, CMcmcLinearVariant>, inputs, settings, executor, progress);
}

template <class Variant>
void Report(CReportWriter& report, const CRoutineInputs& inputs, const CTripGenSettings& settings,
    const CMcmcRegressionResult& result)
{
    // A new Variant is made here, so the report cannot rely on state left in the one that ran the
    // chain.
    ReportMcmcRegression(report, Variant(), RegressionSettingsOf(settings), result, inputs.startTime);
}

// TripGenOut holds the zone records used, each with its prediction and
// residual; the coefficient table bears the stem.
void WriteTables(CReportWriter& report, const CTripGenSettings& settings, const CMcmcRegressionResult& result,
    const char* coefficientStem)
{
    const TripModelType type = settings.modelType;
    WriteMcmcTables(report, RegressionSettingsOf(settings), result,
        {"TripGenOut", coefficientStem, TripGenPredictedField(type), TripGenResidualField(type), true});
}

// The stem is fixed in a function of its own because the routine takes its table writer as a
// template argument, and a string literal cannot be one.
void WriteTripGenCoeff(
    CReportWriter& report, const CRoutineInputs&, const CTripGenSettings& settings, const CMcmcRegressionResult& result)
{
    WriteTables(report, settings, result, "TripGenCoeff");
}

void WriteRegCoeff(
    CReportWriter& report, const CRoutineInputs&, const CTripGenSettings& settings, const CMcmcRegressionResult& result)
{
    WriteTables(report, settings, result, "RegCoeff");
}

// The calibration by Variant with its tables.
template <class Variant,
    void (*Tables)(CReportWriter&, const CRoutineInputs&, const CTripGenSettings&, const CMcmcRegressionResult&)>
constexpr CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> CalibrationRoutine()
{
    // The functions are bound at compile time, so a writer with another signature fails to build.
    return ResidualGraphRoutine<CTripGenSettings, CMcmcRegressionResult, &Report<Variant>, Tables, &McmcResidualGraph,
        &McmcRegressionRefused>("Calibrate model", &Calibrate<Variant>);
}

} // namespace

const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationMcmcRoutine
    = CalibrationRoutine<CMcmcVariant, &WriteTripGenCoeff>();
const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationLognormalRoutine
    = CalibrationRoutine<CMcmcLognormalVariant, &WriteRegCoeff>();
const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationLinearRoutine
    = CalibrationRoutine<CMcmcLinearVariant, &WriteRegCoeff>();
