#include "routines/regression/MleRoutine.h"

#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/ReportLines.h"
#include "routines/regression/RegressionReport.h"

namespace {

bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

// Reads the table of the record into the run: false with the run's failure
// (and its head and skipped lines as the report shows them).
bool ReadMleData(const CRegressionModelSettings& model, const CMleRunHooks& hooks, CMutex& lock, CMleRun& run)
{
    CRegressionDataRequest request;
    request.path = model.dataFileName;
    request.dependent = model.dependentVariable;
    request.independents = model.independentVariables;
    if (hooks.completeRequest)
        hooks.completeRequest(request);
    // The dependent as read (no rule on its being whole).
    request.wholeDependent = false;
    request.refuseNegative = IsCountModel(run.model);
    request.refuseNegativeAsRead = true;
    request.cache = MleCachesPredictions(model);
    const std::string message = ReadRegressionData(request, run.data, &lock);
    run.head = message.empty() || message == "No valid records.";
    if (message == kNonNumericValues) {
        run.failure
            = {"Non-numerical values have been found in the selected fields.", "Clean before running the routine."};
        return false;
    }
    if (message == "No valid records.")
        run.skipped = SkippedRecordLines(run.data);
    if (!message.empty()) {
        run.failure = {message};
        return false;
    }
    // A blank value and one beyond the range of a number (such as 1e999)
    // are missing: the reading has left their records out.
    run.missing = run.data.excluded + run.data.missing;
    return true;
}

} // namespace

std::string CheckMleSetUp(const CRegressionModelSettings& model, const std::function<bool(int type)>& offers,
    MleModel& chosen, double& pToRemove)
{
    pToRemove = 0.0;
    const int type = static_cast<int>(model.dependentType);
    if ((offers && !offers(type)) || !ChooseMleModel(type, static_cast<int>(model.dispersion), chosen))
        return " No such regression model.";
    if (!model.HasDependentVariable())
        return " No dependent variable chosen.";
    if (model.GetIndependentCount() == 0)
        return " No independent variables chosen.";
    if (model.testProcedure == TestProcedure::Backward)
        return ParsePToRemove(model.pToRemove, pToRemove);
    return std::string();
}

bool MleCachesPredictions(const CRegressionModelSettings& model)
{
    return Requested(model.resultOutput);
}

CMleRun RunMleRoutine(const CRegressionModelSettings& model, const CMleRunHooks& hooks, CMutex& lock)
{
    CMleRun run;
    run.refusal = CheckMleSetUp(model, hooks.offersDependentType, run.model, run.pToRemove);
    if (!run.refusal.empty())
        return run;
    if (TrimWhitespace(model.dataFileName).empty()) {
        run.failure = {"Data file is empty."};
        return run;
    }
    if (!ReadMleData(model, hooks, lock, run))
        return run;
    if (hooks.readProgress)
        hooks.readProgress(MleCachesPredictions(model) ? 45 : 20);
    if (hooks.stopped && hooks.stopped()) {
        run.stopped = true;
        return run;
    }
    run.fit = FitMleForRoutine(run.model, model, run.data, run.pToRemove, lock, [&hooks](int percent) {
        if (hooks.fitProgress)
            hooks.fitProgress(percent);
    });
    run.computed = !run.fit.noneSignificant;
    return run;
}

void ReportMleRun(CReportWriter& report, const CRegressionModelSettings& model, const CMleRun& run,
    std::time_t startTime, const std::function<void()>& modelLines,
    const std::function<std::vector<std::string>()>& reportLines)
{
    if (!run.refusal.empty())
        return ReportRefusal(report, run.refusal);
    if (run.head) {
        report.WithStyle(TimeLineStyle(28, "   ")).StartTimeAt(startTime);
        report.Blank();
        report.Line(" Model result:");
        report.Line(" Data file:                         %s", model.dataFileName.c_str());
        if (modelLines)
            modelLines();
        for (const std::string& line : DependentVariableLines(model.dependentVariable, run.data.ValidCount()))
            report.Line("%s", line.c_str());
        for (const std::string& line : run.skipped)
            report.Line("%s", line.c_str());
    }
    if (!run.failure.empty())
        return ReportErrorBanner(report, run.failure);
    if (run.stopped)
        return;
    if (!run.computed) {
        report.Line(" No variables are signficant.");
        return;
    }
    report.Line(" Df:                                %d", run.fit.df);
    for (const std::string& line : reportLines())
        report.Line("%s", line.c_str());
}

bool WriteMleTables(const CRegressionModelSettings& model, const CMleRun& run, const CMleTableNames& names,
    std::vector<std::string>& failure, const std::function<void()>& beforeResult)
{
    if (Requested(model.resultOutput)) {
        if (beforeResult)
            beforeResult();
        const std::string path = PrefixFileName(TrimWhitespace(model.resultOutput.fileName), names.resultPrefix);
        if (!WriteRegOutTable(path, run.data, run.fit.predicted, run.fit.residuals, failure, names.predictedField,
                names.residualField))
            return false;
    }
    if (Requested(model.coefficientOutput)) {
        std::vector<std::string> kept;
        for (const int j : run.fit.kept)
            kept.push_back(model.independentVariables[static_cast<size_t>(j)]);
        const std::string path
            = PrefixFileName(TrimWhitespace(model.coefficientOutput.fileName), names.coefficientPrefix);
        if (!WriteRegCoeffTable(path, true, kept, run.fit.coefficients, nullptr, 0, failure))
            return false;
    }
    return true;
}

void FillMleResidualGraph(CGraphData& graph, const CMleRun& run)
{
    const int n = run.computed ? static_cast<int>(run.fit.predicted.size()) : 0;
    ::FillResidualGraph(graph, n, run.fit.residuals.data(), run.fit.predicted.data());
}

// ---- the frame of the trip-generation calibration ------------------------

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
    return parent.CreateButtonsPage({kResidualGraphButton, "", "", ""});
}

void CCalcMleRoutine::OnInit()
{
    m_run = CMleRun();
    m_run.refusal = CheckMleSetUp(
        Model(), [this](int type) { return OffersDependentType(type); }, m_run.model, m_run.pToRemove);
}

void CCalcMleRoutine::Cleanup()
{
    m_run = CMleRun();
    CCalcThread::Cleanup();
}

void CCalcMleRoutine::Calculate()
{
    const CRegressionModelSettings& model = Model();
    ClearOutput();
    if (!m_run.refusal.empty()) {
        ReportRefusal(*this, m_run.refusal);
        return;
    }
    SetProgress(0);
    const bool cached = MleCachesPredictions(model);
    CMleRunHooks hooks;
    hooks.offersDependentType = [this](int type) { return OffersDependentType(type); };
    hooks.completeRequest = [this](CRegressionDataRequest& request) { CompleteRequest(request); };
    hooks.readProgress = [this](int percent) { SetProgress(percent); };
    hooks.fitProgress = [this, cached](int percent) { SetProgress(FitProgress(percent, cached)); };
    hooks.stopped = [this] { return IsStopRequested(); };
    m_run = RunMleRoutine(model, hooks, GetEstimationLock());
    CReportWriter report(*this);
    ReportMleRun(
        report, model, m_run, GetStartTime().value_or(0), [this] { PrintModelLines(); },
        [this] { return ReportLines(); });
    if (!m_run.failure.empty() || !m_run.computed) {
        SetProgress(0);
        if (!m_run.stopped)
            Flush();
        return;
    }
    if (const int percent = ReportedProgress(cached); percent >= 0)
        SetProgress(percent);
    Flush();
    std::vector<std::string> failure;
    if (!WriteMleTables(model, m_run, TableNames(), failure, [this] { SetProgress(55); })) {
        SetProgress(0);
        ReportErrorBanner(*this, failure);
        return;
    }
    RecordEndTime();
    if (const int percent = WrittenProgress(); percent >= 0)
        SetProgress(percent);
    AddLine("");
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26)).Label("End time"), *finish);
    Flush();
    SetProgress(0);
}

void CCalcMleRoutine::FillResidualGraph(CGraphData& graph) const
{
    FillMleResidualGraph(graph, m_run);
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
