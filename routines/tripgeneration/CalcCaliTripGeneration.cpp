#include "routines/tripgeneration/CalcCaliTripGeneration.h"

#include <cmath>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "mle/Errors.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/RegressionReport.h"

namespace {

bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

// A statistic, or "n.a." where it is undefined.
std::string Number(double value)
{
    return std::isfinite(value) ? Format("%.6f", value) : std::string("n.a.");
}

}  // namespace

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

CResultPagePtr CCalcCaliTripGeneration::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph residual errors", "", "", ""});
}

void CCalcCaliTripGeneration::OnInit()
{
    m_message.clear();
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_computed = false;
    m_missing = 0;
    m_pToRemove = 0.0;
    // The page offers two types of dependent variable: skewed counts take
    // the three count models, a normal variable least squares.
    const int type = static_cast<int>(m_settings.dependentType);
    if ((type != 0 && type != 1) || !ChooseMleModel(type, static_cast<int>(m_settings.dispersion), m_model))
        m_message = " No such regression model.";
    else if (!m_settings.HasDependentVariable())
        m_message = " No dependent variable chosen.";
    else if (m_settings.GetIndependentCount() == 0)
        m_message = " No independent variables chosen.";
    else if (m_settings.testProcedure == TestProcedure::Backward)
        m_message = ParsePToRemove(m_settings.pToRemove, m_pToRemove);
}

void CCalcCaliTripGeneration::Cleanup()
{
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_computed = false;
    CCalcThread::Cleanup();
}

void CCalcCaliTripGeneration::Fail(const std::vector<std::string>& lines)
{
    SetProgress(0);
    ReportErrorBanner(*this, lines);
}

bool CCalcCaliTripGeneration::ReadData()
{
    CRegressionDataRequest request;
    request.path = m_settings.dataFileName;
    request.dependent = m_settings.dependentVariable;
    request.independents = m_settings.independentVariables;
    request.xColumn = m_settings.xColumn;
    request.yColumn = m_settings.yColumn;
    request.xMissingRule = m_settings.xMissingRule;
    request.yMissingRule = m_settings.yMissingRule;
    // The page's missing values judge the dependent and independent values;
    // an empty text accepts every number.
    request.valueMissingRule = TrimWhitespace(m_settings.missingValues);
    request.wholeDependent = false;
    request.refuseNegative = IsCountModel(m_model);
    request.refuseNegativeAsRead = true;
    request.cache = Requested(m_settings.resultOutput);
    const std::string message = ReadRegressionData(request, m_data, &GetEstimationLock());
    if (message.empty() || message == "No valid records.") {
        if (const std::optional<std::time_t> start = GetStartTime())
            AddTimeLineAt(CReportWriter(*this, TimeLineStyle(28, "   ")).Label("Start time"), *start);
        AddLine("");
        AddLine(" Model result:");
        Printf(" Data file:                         %s", m_settings.dataFileName.c_str());
        Printf(" Type of model:                     %s",
               m_settings.modelType == TripModelType::Destination ? "Destination" : "Origin");
        Printf(" DepVar:                            %s", m_settings.dependentVariable.c_str());
        Printf(" N:                                 %d", m_data.fileRecords);
    }
    if (message == kNonNumericValues) {
        Fail({"Non-numerical values have been found in the selected fields.", "Clean before running the routine."});
        return false;
    }
    if (!message.empty()) {
        Fail({message});
        return false;
    }
    m_missing = m_data.excluded + DropNonFiniteRecords(m_data);
    if (m_data.y.empty()) {
        Fail({"No valid records."});
        return false;
    }
    return true;
}

void CCalcCaliTripGeneration::Calculate()
{
    ClearOutput();
    if (!m_message.empty()) {
        ReportRefusal(*this, m_message);
        return;
    }
    SetProgress(0);
    if (TrimWhitespace(m_settings.dataFileName).empty()) {
        Fail({"Data file is empty."});
        return;
    }
    if (!ReadData())
        return;
    const bool cached = Requested(m_settings.resultOutput);
    SetProgress(cached ? 45 : 20);
    if (IsStopRequested())
        return;

    m_result = FitMleForRoutine(m_model, m_settings, m_data, m_pToRemove, GetEstimationLock(), [this, cached](int percent) {
        SetProgress(cached ? 45 + percent / 20 : 20 + percent * 6 / 10);
    });
    if (m_result.noneSignificant) {
        AddLine(" No variables are signficant.");
        SetProgress(0);
        Flush();
        return;
    }
    Printf(" Df:                                %d", m_result.df);
    for (const std::string& line : TripGenReportLines(m_result, m_settings.independentVariables, m_missing))
        AddLine(line);
    m_computed = true;
    SetProgress(cached ? 50 : 90);
    Flush();
    if (!WriteTables())
        return;
    RecordEndTime();
    SetProgress(100);
    AddLine("");
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26)).Label("End time"), *finish);
    Flush();
    SetProgress(0);
}

bool CCalcCaliTripGeneration::WriteTables()
{
    std::vector<std::string> failure;
    if (Requested(m_settings.resultOutput)) {
        SetProgress(55);
        const std::string path = PrefixFileName(TrimWhitespace(m_settings.resultOutput.fileName), "TripGenOut");
        if (!WriteRegOutTable(path, m_data, m_result.predicted, m_result.residuals, failure,
                              TripGenPredictedField(m_settings.modelType), TripGenResidualField(m_settings.modelType))) {
            Fail(failure);
            return false;
        }
    }
    if (Requested(m_settings.coefficientOutput)) {
        std::vector<std::string> names;
        for (const int j : m_result.kept)
            names.push_back(m_settings.independentVariables[static_cast<size_t>(j)]);
        const std::string path = PrefixFileName(TrimWhitespace(m_settings.coefficientOutput.fileName), "TripGenCoeff");
        if (!WriteRegCoeffTable(path, true, names, m_result.coefficients, nullptr, 0, failure)) {
            Fail(failure);
            return false;
        }
    }
    return true;
}

void CCalcCaliTripGeneration::FillResidualGraph(CGraphData& graph) const
{
    graph.SetTitle("Residuals against Predicted Values");
    graph.SetXLabel("Predicted Value");
    graph.SetYLabel("Residual Error");
    graph.SetLegend("Residual error: red\n");
    graph.SetScatter(1);
    // The zones of the fit; those left out for a missing value have no
    // prediction to show.
    const int n = m_computed ? static_cast<int>(m_result.predicted.size()) : 0;
    graph.SetData(n, m_result.residuals.data(), m_result.residuals.data(), m_result.predicted.data(), nullptr);
}

void CCalcCaliTripGeneration::ShowGraph(int button)
{
    if (button != 0)
        return;
    CGraphData graph;
    FillResidualGraph(graph);
    if (CResultPageLink* page = GetResultPage())
        page->ShowGraph(graph);
}
