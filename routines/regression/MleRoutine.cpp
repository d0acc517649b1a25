/*
 * Takes a regression routine from its settings to its report, tables and residual graph.
 * RunMleRoutine checks the settings, reads the records and fits the model, and leaves the outcome
 * in a CMleRun. The later steps go by that outcome: refusal, failure, stopped and computed decide
 * what the report says and whether there are tables or graph points. The run therefore comes
 * first, and the report precedes WriteMleTablesAndClose, which ends it with the closing time or an
 * error banner.
 */
#include "routines/regression/MleRoutine.h"

#include <cmath>
#include <memory>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/ReportLines.h"
#include "routines/regression/RegressionReport.h"

namespace {

// A file name of blanks counts as none, so the output is skipped even when its code asks for one.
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
    // The hook may change the path and the variables set above, but the fields assigned below
    // overwrite whatever it put there.
    if (hooks.completeRequest)
        hooks.completeRequest(request);
    // The dependent as read (no rule on its being whole).
    request.wholeDependent = false;
    // Depends on run.model, so CheckMleSetUp must have chosen the model before the reading.
    request.refuseNegative = IsCountModel(run.model);
    request.refuseNegativeAsRead = true;
    request.cache = MleCachesPredictions(model);
    const std::string message = ReadRegressionData(request, run.data, &lock);
    // A table without valid records still gets the report's head; after any other message the
    // report goes straight to the error banner.
    run.head = message.empty() || message == "No valid records.";
    if (message == kNonNumericValues) {
        run.failure
            = {"Non-numerical values have been found in the selected fields.", "Clean before running the routine."};
        return false;
    }
    // There is no return here: the message also becomes the failure below, so the report shows the
    // head, these lines and then the banner.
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

// The first refusal wins, so a missing variable is reported only once the model itself is
// accepted. pToRemove stays 0 unless backward elimination is chosen.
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
    // The parser's empty text means success and so serves as the result: "0.05" passes and fills
    // pToRemove, while "0" comes back as a refusal.
    if (model.testProcedure == TestProcedure::Backward)
        return ParsePToRemove(model.pToRemove, pToRemove);
    return std::string();
}

bool MleCachesPredictions(const CRegressionModelSettings& model)
{
    return Requested(model.resultOutput);
}

CMleRun RunMleRoutine(
    const CRegressionModelSettings& model, const CMleRunHooks& hooks, CMutex& lock, CExecutor& executor)
{
    CMleRun run;
    run.refusal = CheckMleSetUp(model, hooks.offersDependentType, run.model, run.pToRemove);
    if (!run.refusal.empty())
        return run;
    // A blank path is a failure and not a refusal; as head is still false, the report is the error
    // banner alone.
    if (TrimWhitespace(model.dataFileName).empty()) {
        run.failure = {"Data file is empty."};
        return run;
    }
    if (!ReadMleData(model, hooks, lock, run))
        return run;
    if (hooks.readProgress)
        hooks.readProgress(MleCachesPredictions(model) ? 45 : 20);
    // The stop is asked for once, between reading and fitting; fitProgress returns nothing, so it
    // cannot end a fit under way.
    if (hooks.stopped && hooks.stopped()) {
        run.stopped = true;
        return run;
    }
    run.fit = FitMleForRoutine(run.model, model, run.data, run.pToRemove, lock, executor, [&hooks](int percent) {
        if (hooks.fitProgress)
            hooks.fitProgress(percent);
    });
    // False when backward elimination removed the last variable: the fit then has no predictions
    // or coefficients, and this flag keeps the tables and the graph from using them.
    run.computed = !run.fit.noneSignificant;
    return run;
}

// Each test relies on those before it: with refusal, failure and stop ruled out, a run not
// computed can only mean that no variable stayed in the model. modelLines may be empty, but
// reportLines is called unchecked and must hold a function for a computed run.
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
        // Passing the text through "%s" keeps a percent sign in a variable's name from being taken
        // as a format.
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

// Stops at the first table that fails: when the predictions cannot be written, the coefficients
// are not attempted.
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
        // fit.kept holds positions in the record's list: with variables A, B, C and kept {0, 2},
        // the names are A and C.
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

// The hooks are taken by value, so replacing the progress and stop hooks here leaves the caller's
// own untouched.
CMleRun RunMleRoutine(const CRegressionModelSettings& model, CMleRunHooks hooks, CExecutor& executor,
    CProgress& progress, const std::function<int(int percent)>& fitPercent)
{
    int steps = 0;
    // Turns a percentage into single steps: from 20, stepTo(45) makes 25 steps, and a lower or
    // equal percentage makes none. The count is captured by reference, so reading and fitting
    // advance the same one.
    const auto stepTo = [&steps, &progress](int percent) {
        for (; steps < percent && !progress.IsStopped(); ++steps)
            progress.Step();
    };
    hooks.readProgress = stepTo;
    hooks.fitProgress = [&](int percent) { stepTo(fitPercent(percent)); };
    hooks.stopped = [&progress] { return progress.IsStopped(); };
    // Only created here and handed down to the reading and the fit; it must outlive both, which
    // the local pointer ensures.
    const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    return RunMleRoutine(model, hooks, *lock, executor);
}

void WriteMleTablesAndClose(
    CReportWriter& report, const CRegressionModelSettings& model, const CMleRun& run, const CMleTableNames& names)
{
    if (!run.computed)
        return;
    std::vector<std::string> failure;
    if (!WriteMleTables(model, run, names, failure))
        return ReportErrorBanner(report, failure);
    ReportClosingTime(report);
}
