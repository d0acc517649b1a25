#include "routines/regression/CalcRegressionTripGeneration.h"
#include "data/StringUtil.h"

#include <cmath>
#include <exception>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "mle/Errors.h"
#include "data/SpatialException.h"
#include "routines/regression/RegressionReport.h"

namespace {


bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

}  // namespace

int DropNonFiniteRecords(CRegressionData& data)
{
    size_t kept = 0;
    const size_t n = data.y.size();
    for (size_t i = 0; i < n; ++i) {
        bool finite = std::isfinite(data.y[i]);
        for (const std::vector<double>& column : data.x)
            finite = finite && std::isfinite(column[i]);
        if (!finite)
            continue;
        data.y[kept] = data.y[i];
        data.exposure[kept] = data.exposure[i];
        data.rawExposure[kept] = data.rawExposure[i];
        data.row[kept] = data.row[i];
        for (std::vector<double>& column : data.x)
            column[kept] = column[i];
        ++kept;
    }
    data.y.resize(kept);
    data.exposure.resize(kept);
    data.rawExposure.resize(kept);
    data.row.resize(kept);
    for (std::vector<double>& column : data.x)
        column.resize(kept);
    return static_cast<int>(n - kept);
}

CCalcRegressionTripGeneration::CCalcRegressionTripGeneration(const CRegressionSettings& settings)
    : m_settings(settings)
{
}

CCalcRegressionTripGeneration::~CCalcRegressionTripGeneration() = default;

void CCalcRegressionTripGeneration::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Regression";
    longName = "Regression";
}

CResultPagePtr CCalcRegressionTripGeneration::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph residual errors", "", "", ""});
}

void CCalcRegressionTripGeneration::ForwardMessage(const std::string& text)
{
    ReportError(text);
}

void CCalcRegressionTripGeneration::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    m_strMessage.clear();
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_bComputed = false;
    m_missing = 0;
    if (!ChooseMleModel(static_cast<int>(m_settings.dependentType), static_cast<int>(m_settings.dispersion), m_model))
        m_strMessage = " No such regression model.";
    else if (!m_settings.HasDependentVariable())
        m_strMessage = " No dependent variable chosen.";
    else if (m_settings.GetIndependentCount() == 0)
        m_strMessage = " No independent variables chosen.";
    else if (m_settings.testProcedure == TestProcedure::Backward)
        m_strMessage = ParsePToRemove(m_settings.pToRemove, m_pToRemove);
}

void CCalcRegressionTripGeneration::Cleanup()
{
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_bComputed = false;
    CCalcThread::Cleanup();
}

void CCalcRegressionTripGeneration::Fail(const std::vector<std::string>& lines)
{
    SetProgress(0);
    ReportErrorBanner(*this, lines);
}

bool CCalcRegressionTripGeneration::ReadData()
{
    CRegressionDataRequest request;
    request.path = m_settings.dataFileName;
    request.dependent = m_settings.dependentVariable;
    request.independents = m_settings.independentVariables;
    // The dependent as read; no rule on X and Y (every number is accepted).
    request.wholeDependent = false;
    request.refuseNegative = IsCountModel(m_model);
    request.refuseNegativeAsRead = true;
    request.cache = Requested(m_settings.resultOutput);
    const std::string message = ReadRegressionData(request, m_data, &GetEstimationLock());
    const bool read = message.empty() || message == "No valid records.";
    if (read) {
        if (const std::optional<std::time_t> start = GetStartTime())
            AddTimeLineAt(CReportWriter(*this, TimeLineStyle(28, "   ")).Label("Start time"), *start);
        AddLine("");
        AddLine(" Model result:");
        Printf(" Data file:                         %s", m_settings.dataFileName.c_str());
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
    // A value beyond the range of a number (such as 1e999) counts as missing.
    m_missing = m_data.excluded + DropNonFiniteRecords(m_data);
    if (m_data.y.empty()) {
        Fail({"No valid records."});
        return false;
    }
    return true;
}

void CCalcRegressionTripGeneration::Calculate()
{
    ClearOutput();
    if (!m_strMessage.empty()) {
        ReportRefusal(*this, m_strMessage);
        return;
    }
    SetProgress(0);
    if (m_settings.dataFileName.empty()) {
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
        SetProgress(cached ? 45 + percent / 10 : 20 + percent * 6 / 10);
    });
    if (m_result.noneSignificant) {
        AddLine(" No variables are signficant.");
        SetProgress(0);
        Flush();
        return;
    }
    Printf(" Df:                                %d", m_result.df);
    for (const std::string& line : MleReportLines(m_result, m_settings.independentVariables, m_missing))
        AddLine(line);
    m_bComputed = true;
    Flush();
    if (!WriteTables())
        return;
    RecordEndTime();
    AddLine("");
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26)).Label("End time"), *finish);
    SetProgress(0);
    Flush();
}

bool CCalcRegressionTripGeneration::WriteTables()
{
    std::vector<std::string> failure;
    if (Requested(m_settings.resultOutput)) {
        SetProgress(55);
        if (!WriteRegOutTable(PrefixFileName(TrimWhitespace(m_settings.resultOutput.fileName), "RegOut"), m_data,
                              m_result.predicted, m_result.residuals, failure)) {
            Fail(failure);
            return false;
        }
    }
    if (Requested(m_settings.coefficientOutput)) {
        std::vector<std::string> names;
        for (const int j : m_result.kept)
            names.push_back(m_settings.independentVariables[static_cast<size_t>(j)]);
        if (!WriteRegCoeffTable(PrefixFileName(TrimWhitespace(m_settings.coefficientOutput.fileName), "RegCoeff"), true,
                                names, m_result.coefficients, nullptr, 0, failure)) {
            Fail(failure);
            return false;
        }
    }
    return true;
}

void CCalcRegressionTripGeneration::FillResidualGraph(CGraphData& graph) const
{
    graph.SetTitle("Residuals against Predicted Values");
    graph.SetXLabel("Predicted Value");
    graph.SetYLabel("Residual Error");
    graph.SetLegend("Residual error: red\n");
    graph.SetScatter(1);
    const int n = m_bComputed ? static_cast<int>(m_result.predicted.size()) : 0;
    graph.SetData(n, m_result.residuals.data(), m_result.residuals.data(), m_result.predicted.data(), nullptr);
}

void CCalcRegressionTripGeneration::ShowGraph(int button)
{
    if (button != 0)
        return;
    CGraphData graph;
    FillResidualGraph(graph);
    if (CResultPageLink* page = GetResultPage())
        page->ShowGraph(graph);
}
