#include "routines/tripgeneration/CalcCaliTripGeneration.h"

#include <cmath>

#include "data/StringUtil.h"
#include "routines/regression/RegressionReport.h"

namespace {

// A statistic, or "n.a." where it is undefined.
std::string Number(double value)
{
    return std::isfinite(value) ? Format("%.6f", value) : std::string("n.a.");
}

}  // namespace

std::string TripGenModelTypeLine(TripModelType type)
{
    return Format(
        " Type of model:                     %s", type == TripModelType::Destination ? "Destination" : "Origin");
}

const char* TripGenPredictedField(TripModelType type)
{
    return type == TripModelType::Destination ? "PREDDEST" : "PREDORIG";
}

const char* TripGenResidualField(TripModelType type)
{
    return type == TripModelType::Destination ? "RESIDDEST" : "RESIDORIG";
}

std::vector<std::string> TripGenReportLines(const CMleRegressionResult& r, const std::vector<std::string>& names,
                                            int missing)
{
    std::vector<std::string> out;
    const auto add = [&](const std::string& line) { out.push_back(line); };
    const auto absolute = [&]() {
        add(Format(" Mean absolute deviation:           %.6f", r.meanAbsolute));
        add(Format("      1st (highest) quartile:       %.6f", r.quartileAbsolute[0]));
        add(Format("      2nd quartile:                 %.6f", r.quartileAbsolute[1]));
        add(Format("      3rd quartile:                 %.6f", r.quartileAbsolute[2]));
        add(Format("      4th (lowest) quartile:        %.6f", r.quartileAbsolute[3]));
    };
    const auto squared = [&]() {
        add(Format(" Mean squared predicted error:      %.6f", r.meanSquared));
        add(Format("      1st (highest) quartile:       %.6f", r.quartileSquared[0]));
        add(Format("      2nd quartile:                 %.6f", r.quartileSquared[1]));
        add(Format("      3rd quartile:                 %.6f", r.quartileSquared[2]));
        add(Format("      4th (lowest) quartile:        %.6f", r.quartileSquared[3]));
    };
    add(Format(" Type of regression model:          %s", MleModelName(r.model)));
    add(Format(" Method of estimation:              %s", "MLE"));
    if (r.model == MleModel::LeastSquares) {
        add(Format(" Squared multiple R:                %s", Number(r.rSquared).c_str()));
        add(Format(" Adjusted squared multiple R:       %s", Number(r.adjRSquared).c_str()));
        add(Format(" F test of model:                   %s", r.fValid ? Format("%.6f", r.f).c_str() : "n.a."));
        add(Format(" P-value of model:                   %s", r.fValid ? Format("%.6f", r.fP).c_str() : "n.a."));
        absolute();
        add("");
        squared();
        add("");
    } else {
        add("");
        add("      Likelihood statistics");
        add(Format(" Log Likelihood:                    %.6f", r.logLikelihood));
        add(Format(" AIC:                               %.6f", r.aic));
        add(Format(" BIC/SC:                            %.6f", r.bic));
        add(Format(" Deviance:                          %.6f", r.deviance));
        add(r.devianceBand >= 1.0 ? Format(" P-value of Deviance:               %6s", "n.s.")
                                  : Format(" P-value of Deviance:               %6.4f", r.devianceBand));
        add(Format(" Pearson Chi-Square:                %.6f", r.pearson));
        add("");
        add("      Model error estimates");
        absolute();
        squared();
        add("");
        add("      Over-dispersion tests");
        // Divided by the " Df:" value; undefined below one degree of freedom.
        const bool df = r.df >= 1;
        add(Format(" Adjusted deviance:                 %s", Number(df ? r.deviance / r.df : NAN).c_str()));
        add(Format(" Adjusted Pearson Chi-Square:       %s", Number(df ? r.pearson / r.df : NAN).c_str()));
        // The negative binomial model shows alpha; both Poisson models the
        // Pearson multiplier less one (undefined without residual df).
        const double shown = r.model == MleModel::NegBin2 ? r.alpha : r.pearsonRatio - 1.0;
        add(Format(" Dispersion multiplier:             %s", Number(shown).c_str()));
        add(Format(" Inverse dispersion multiplier:     %s",
                   Number(shown != 0.0 && std::isfinite(shown) ? 1.0 / shown : NAN).c_str()));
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

CCalcCaliTripGeneration::CCalcCaliTripGeneration(const CTripGenSettings& settings, const CRunContext&)
    : m_settings(settings)
{
}

CCalcCaliTripGeneration::~CCalcCaliTripGeneration() = default;

void CCalcCaliTripGeneration::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Calibrate model";
    longName = "Calibrate model";
}

void CCalcCaliTripGeneration::CompleteRequest(CRegressionDataRequest& request) const
{
    request.xColumn = m_settings.xColumn;
    request.yColumn = m_settings.yColumn;
    request.xMissingRule = m_settings.xMissingRule;
    request.yMissingRule = m_settings.yMissingRule;
    // The page's missing values judge the dependent and independent values;
    // an empty text accepts every number.
    request.valueMissingRule = TrimWhitespace(m_settings.missingValues);
}

void CCalcCaliTripGeneration::PrintModelLines()
{
    AddLine(TripGenModelTypeLine(m_settings.modelType));
}

std::vector<std::string> CCalcCaliTripGeneration::ReportLines() const
{
    return TripGenReportLines(GetResult(), m_settings.independentVariables, GetMissing());
}

int CCalcCaliTripGeneration::FitProgress(int percent, bool cached) const
{
    return cached ? 45 + percent / 20 : 20 + percent * 6 / 10;
}

CCalcMleRoutine::CTableNames CCalcCaliTripGeneration::TableNames() const
{
    return {"TripGenOut", "TripGenCoeff", TripGenPredictedField(m_settings.modelType),
            TripGenResidualField(m_settings.modelType)};
}
