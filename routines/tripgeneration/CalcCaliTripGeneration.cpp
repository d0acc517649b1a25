/*
 * Fits a trip-generation model by maximum likelihood and turns the fit into report lines and
 * tables. CaliTripGeneration passes hooks filled from the page's settings to RunMleRoutine, and
 * the CMleRun it returns is the only thing the report and table functions take from the fit. The
 * definition at the end binds these steps together with the residual graph. In this code the
 * choice of origins or destinations changes only the type line and the two output field names.
 */
#include "routines/tripgeneration/CalcCaliTripGeneration.h"

#include <cmath>

#include "data/StringUtil.h"
#include "routines/regression/RegressionReport.h"

namespace {

// A statistic, or "n.a." where it is undefined.
std::string Number(double value)
{
    // NaN and both infinities fail the test, so callers pass NAN on purpose to get "n.a." in the
    // report.
    return std::isfinite(value) ? Format("%.6f", value) : std::string("n.a.");
}

}  // namespace

std::string TripGenModelTypeLine(TripModelType type)
{
    return RegressionRow("Type of model", type == TripModelType::Destination ? "Destination" : "Origin");
}

const char* TripGenPredictedField(TripModelType type)
{
    // Any type other than Destination counts as Origin. The residual field and the type line use
    // the same test, so the three must change together to stay consistent.
    return type == TripModelType::Destination ? "PREDDEST" : "PREDORIG";
}

const char* TripGenResidualField(TripModelType type)
{
    return type == TripModelType::Destination ? "RESIDDEST" : "RESIDORIG";
}

// Collects the lines in print order, an empty string standing for a blank line. Only the middle
// section depends on the model: least squares has R and F statistics, the other models have
// likelihood and dispersion statistics. The names and the missing count are just passed on to the
// coefficient table.
std::vector<std::string> TripGenReportLines(const CMleRegressionResult& r, const std::vector<std::string>& names,
                                            int missing)
{
    std::vector<std::string> out;
    const auto add = [&](const std::string& line) { out.push_back(line); };
    // A row of the regressions' layout: the label and its colon, the value
    // in column 36.
    const auto row = [&](const std::string& label, const std::string& value) { add(RegressionRow(label, value)); };
    // Does no check for undefined values, unlike Number, so a value that may be undefined needs
    // Number or a validity flag.
    const auto fixed = [](double value) { return Format("%.6f", value); };
    // A mean error and the means of its quartiles.
    const auto errors = [&](const char* label, double mean, const double quartiles[4]) {
        row(label, fixed(mean));
        const char* const parts[4]
            = {"1st (highest) quartile", "2nd quartile", "3rd quartile", "4th (lowest) quartile"};
        // The labels and the quartile array share the index, so quartiles[0] must hold the highest
        // quarter. The array parameter is really a pointer, and four entries are read without a
        // size check.
        for (int q = 0; q < 4; ++q)
            row(std::string(5, ' ') + parts[q], fixed(quartiles[q]));
    };
    const auto absolute = [&]() { errors("Mean absolute deviation", r.meanAbsolute, r.quartileAbsolute); };
    const auto squared = [&]() { errors("Mean squared predicted error", r.meanSquared, r.quartileSquared); };
    row("Type of regression model", MleModelName(r.model));
    row("Method of estimation", "MLE");
    if (r.model == MleModel::LeastSquares) {
        row("Squared multiple R", Number(r.rSquared));
        row("Adjusted squared multiple R", Number(r.adjRSquared));
        // One flag governs both F and its P-value; when it is false neither number is printed.
        row("F test of model", r.fValid ? fixed(r.f) : "n.a.");
        // One column further right.
        row("P-value of model", " " + (r.fValid ? fixed(r.fP) : std::string("n.a.")));
        absolute();
        add("");
        squared();
        add("");
    } else {
        add("");
        add("      Likelihood statistics");
        row("Log Likelihood", fixed(r.logLikelihood));
        row("AIC", fixed(r.aic));
        row("BIC/SC", fixed(r.bic));
        row("Deviance", fixed(r.deviance));
        // Both forms are six characters wide: a band of 0.05 prints as "0.0500", and a band of 1.0
        // or more as "n.s." with two leading blanks.
        row("P-value of Deviance", r.devianceBand >= 1.0 ? Format("%6s", "n.s.") : Format("%6.4f", r.devianceBand));
        row("Pearson Chi-Square", fixed(r.pearson));
        add("");
        add("      Model error estimates");
        absolute();
        squared();
        add("");
        add("      Over-dispersion tests");
        // Divided by the " Df:" value; undefined below one degree of freedom.
        const bool df = r.df >= 1;
        // A deviance of 150 with 100 degrees of freedom gives 1.500000; with 0 degrees NAN is
        // passed and "n.a." is printed, without dividing by zero.
        row("Adjusted deviance", Number(df ? r.deviance / r.df : NAN));
        row("Adjusted Pearson Chi-Square", Number(df ? r.pearson / r.df : NAN));
        // The negative binomial model shows alpha; both Poisson models the
        // Pearson multiplier less one (undefined without residual df).
        const double shown = r.model == MleModel::NegBin2 ? r.alpha : r.pearsonRatio - 1.0;
        row("Dispersion multiplier", Number(shown));
        // A Pearson ratio of 1.25 shows a multiplier of 0.250000 and an inverse of 4.000000. A
        // ratio of exactly 1 gives a multiplier of 0, whose inverse is "n.a.".
        row("Inverse dispersion multiplier", Number(shown != 0.0 && std::isfinite(shown) ? 1.0 / shown : NAN));
        // Written as a negated comparison so that a NaN alpha also brings the message, which
        // "alpha <= 0" would miss.
        if (r.model == MleModel::NegBin2 && !(r.alpha > 0.0)) {
            add("The Poisson-Gamma model requires a positive dispersion multiplier. Since the dispersion multiplier "
                "is not positive,");
            add(" use a different type of model");
        }
    }
    add("");
    for (const std::string& line : MleCoefficientTable(r, names, missing, 77, 79))
        add(line);
    return out;
}

CMleRun CaliTripGeneration(
    const CRoutineInputs&, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress)
{
    const bool cached = MleCachesPredictions(settings);
    CMleRunHooks hooks;
    hooks.offersDependentType = [](int type) { return type == 0 || type == 1; };
    // Holds the settings by reference, so the hooks must not outlive them. The trimming turns a
    // text of blanks into an empty one.
    hooks.completeRequest = [&settings](CRegressionDataRequest& request) {
        request.xColumn = settings.xColumn;
        request.yColumn = settings.yColumn;
        request.xMissingRule = settings.xMissingRule;
        request.yMissingRule = settings.yMissingRule;
        // The page's missing values judge the dependent and independent
        // values; an empty text accepts every number.
        request.valueMissingRule = TrimWhitespace(settings.missingValues);
    };
    // Maps a percentage onto a part of the progress bar in whole numbers: 0 to 100 becomes 45 to
    // 50 when predictions are cached, and 20 to 80 otherwise.
    return RunMleRoutine(settings, hooks, executor, progress,
        [cached](int percent) { return cached ? 45 + percent / 20 : 20 + percent * 6 / 10; });
}

namespace {

void ReportCaliTripGeneration(
    CReportWriter& report, const CRoutineInputs& inputs, const CTripGenSettings& settings, const CMleRun& run)
{
    ReportMleRun(
        report, settings, run, inputs.startTime,
        [&] { report.Line("%s", TripGenModelTypeLine(settings.modelType).c_str()); },
        [&] { return TripGenReportLines(run.fit, settings.independentVariables, run.missing); });
}

void WriteCaliTripGenerationTables(
    CReportWriter& report, const CRoutineInputs&, const CTripGenSettings& settings, const CMleRun& run)
{
    // The values are positional: zone table, coefficient table, predicted field, residual field.
    WriteMleTablesAndClose(report, settings, run,
        {"TripGenOut", "TripGenCoeff", TripGenPredictedField(settings.modelType),
            TripGenResidualField(settings.modelType)});
}

} // namespace

// The header's extern declaration gives this constant external linkage, which other source files
// need to refer to it.
const CRoutineDefinition<CTripGenSettings, CMleRun> kCaliTripGenerationRoutine
    = ResidualGraphRoutine<CTripGenSettings, CMleRun, &ReportCaliTripGeneration, &WriteCaliTripGenerationTables,
        &FillMleResidualGraph, &RefusedRun<CMleRun>>("Calibrate model", &CaliTripGeneration);
