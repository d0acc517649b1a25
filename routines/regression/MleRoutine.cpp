#include "routines/regression/MleRoutine.h"

#include <cmath>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/regression/RegressionReport.h"

namespace {

bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

}  // namespace

CCalcMleRoutine::CCalcMleRoutine() = default;

CCalcMleRoutine::~CCalcMleRoutine() = default;

bool CCalcMleRoutine::OffersDependentType(int) const
{
    return true;
}

void CCalcMleRoutine::CompleteRequest(CRegressionDataRequest&) const {}

void CCalcMleRoutine::PrintModelLines() {}

int CCalcMleRoutine::ReportedProgress(bool) const
{
    return -1;
}

int CCalcMleRoutine::WrittenProgress() const
{
    return -1;
}

CResultPagePtr CCalcMleRoutine::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph residual errors", "", "", ""});
}

void CCalcMleRoutine::OnInit()
{
    const CRegressionModelSettings& model = Model();
    m_message.clear();
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_computed = false;
    m_missing = 0;
    m_pToRemove = 0.0;
    const int type = static_cast<int>(model.dependentType);
    if (!OffersDependentType(type) || !ChooseMleModel(type, static_cast<int>(model.dispersion), m_model))
        m_message = " No such regression model.";
    else if (!model.HasDependentVariable())
        m_message = " No dependent variable chosen.";
    else if (model.GetIndependentCount() == 0)
        m_message = " No independent variables chosen.";
    else if (model.testProcedure == TestProcedure::Backward)
        m_message = ParsePToRemove(model.pToRemove, m_pToRemove);
}

void CCalcMleRoutine::Cleanup()
{
    m_data = CRegressionData();
    m_result = CMleRegressionResult();
    m_computed = false;
    CCalcThread::Cleanup();
}

void CCalcMleRoutine::Fail(const std::vector<std::string>& lines)
{
    SetProgress(0);
    ReportErrorBanner(*this, lines);
}

bool CCalcMleRoutine::ReadData()
{
    const CRegressionModelSettings& model = Model();
    CRegressionDataRequest request;
    request.path = model.dataFileName;
    request.dependent = model.dependentVariable;
    request.independents = model.independentVariables;
    CompleteRequest(request);
    // The dependent as read (no rule on its being whole).
    request.wholeDependent = false;
    request.refuseNegative = IsCountModel(m_model);
    request.refuseNegativeAsRead = true;
    request.cache = Requested(model.resultOutput);
    const std::string message = ReadRegressionData(request, m_data, &GetEstimationLock());
    if (message.empty() || message == "No valid records.") {
        if (const std::optional<std::time_t> start = GetStartTime())
            AddTimeLineAt(CReportWriter(*this, TimeLineStyle(28, "   ")).Label("Start time"), *start);
        AddLine("");
        AddLine(" Model result:");
        Printf(" Data file:                         %s", model.dataFileName.c_str());
        PrintModelLines();
        for (const std::string& line : DependentVariableLines(model.dependentVariable, m_data.ValidCount()))
            AddLine(line);
    }
    if (message == kNonNumericValues) {
        Fail({"Non-numerical values have been found in the selected fields.", "Clean before running the routine."});
        return false;
    }
    if (message == "No valid records.")
        for (const std::string& line : SkippedRecordLines(m_data))
            AddLine(line);
    if (!message.empty()) {
        Fail({message});
        return false;
    }
    // A blank value and one beyond the range of a number (such as 1e999)
    // are missing: the reading has left their records out.
    m_missing = m_data.excluded + m_data.missing;
    return true;
}

void CCalcMleRoutine::Calculate()
{
    const CRegressionModelSettings& model = Model();
    ClearOutput();
    if (!m_message.empty()) {
        ReportRefusal(*this, m_message);
        return;
    }
    SetProgress(0);
    if (TrimWhitespace(model.dataFileName).empty()) {
        Fail({"Data file is empty."});
        return;
    }
    if (!ReadData())
        return;
    const bool cached = Requested(model.resultOutput);
    SetProgress(cached ? 45 : 20);
    if (IsStopRequested())
        return;

    m_result = FitMleForRoutine(m_model, model, m_data, m_pToRemove, GetEstimationLock(),
                                [this, cached](int percent) { SetProgress(FitProgress(percent, cached)); });
    if (m_result.noneSignificant) {
        AddLine(" No variables are signficant.");
        SetProgress(0);
        Flush();
        return;
    }
    Printf(" Df:                                %d", m_result.df);
    for (const std::string& line : ReportLines())
        AddLine(line);
    m_computed = true;
    if (const int percent = ReportedProgress(cached); percent >= 0)
        SetProgress(percent);
    Flush();
    if (!WriteTables())
        return;
    RecordEndTime();
    if (const int percent = WrittenProgress(); percent >= 0)
        SetProgress(percent);
    AddLine("");
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26)).Label("End time"), *finish);
    Flush();
    SetProgress(0);
}

bool CCalcMleRoutine::WriteTables()
{
    const CRegressionModelSettings& model = Model();
    const CTableNames names = TableNames();
    std::vector<std::string> failure;
    if (Requested(model.resultOutput)) {
        SetProgress(55);
        const std::string path = PrefixFileName(TrimWhitespace(model.resultOutput.fileName), names.resultPrefix);
        if (!WriteRegOutTable(path, m_data, m_result.predicted, m_result.residuals, failure, names.predictedField,
                              names.residualField)) {
            Fail(failure);
            return false;
        }
    }
    if (Requested(model.coefficientOutput)) {
        std::vector<std::string> kept;
        for (const int j : m_result.kept)
            kept.push_back(model.independentVariables[static_cast<size_t>(j)]);
        const std::string path =
            PrefixFileName(TrimWhitespace(model.coefficientOutput.fileName), names.coefficientPrefix);
        if (!WriteRegCoeffTable(path, true, kept, m_result.coefficients, nullptr, 0, failure)) {
            Fail(failure);
            return false;
        }
    }
    return true;
}

void CCalcMleRoutine::FillResidualGraph(CGraphData& graph) const
{
    const int n = m_computed ? static_cast<int>(m_result.predicted.size()) : 0;
    ::FillResidualGraph(graph, n, m_result.residuals.data(), m_result.predicted.data());
}

void CCalcMleRoutine::ShowGraph(int button)
{
    if (button != 0)
        return;
    CGraphData graph;
    FillResidualGraph(graph);
    if (CResultPageLink* page = GetResultPage())
        page->ShowGraph(graph);
}
