/*
 * Carries one diagnostics pass from the page's record to its text page. PrepareDiagnostics picks
 * the point set and its distance rows; the table is then read in one of two places, StartRows when
 * there are rows and ReadTableWithoutLocations when there are none. DiagnosticsFiguresStep turns
 * the data and the row sums into figures, and DiagnosticsPage prints them. The steps share one
 * CVariableDiagnosticsState, and a text in refusal or failure makes the figures step return early,
 * so both are tested before the figures are used.
 */
#include "routines/regression/DiagnosticsRoutine.h"

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/SyncFactories.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/SyncObjects.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/regression/RegressionReport.h"

CVariableDiagnosticsRequest DiagnosticsRequest(
    const CRegressionModelSettings& settings, int dataFileIndex, int otherIndex)
{
    CVariableDiagnosticsRequest request;
    CVariableDiagnosticsInput& input = request.input;
    input.dataFile = settings.dataFileName;
    input.dependent = settings.dependentVariable;
    input.independents = settings.independentVariables;
    input.xColumn = settings.xColumn;
    input.yColumn = settings.yColumn;
    input.xRule = settings.xMissingRule;
    input.yRule = settings.yMissingRule;
    request.dataFileIndex = dataFileIndex;
    request.otherIndex = otherIndex;
    return request;
}

CVariableDiagnosticsState PrepareDiagnostics(
    const CRowRoutineInputs& inputs, const CVariableDiagnosticsRequest& request)
{
    CVariableDiagnosticsState state;
    CVariableDiagnosticsResult& result = state.result;
    result.input = request.input;
    result.dataUnit = inputs.context.dataUnit;
    if (result.input.dependent.empty()) {
        result.refusal = " No dependent variable chosen.";
        return state;
    }
    // "Other" (entry 1 of "Primary", "Other" or 2 of the three-entry list)
    // is a table without a data set: no rows, and the Primary File page's X
    // and Y columns say nothing of its records.
    result.locations = !(request.dataFileIndex > 0 && request.dataFileIndex == request.otherIndex);
    const CPointSet* set = nullptr;
    if (result.locations) {
        // In the three-entry list index 1 is the secondary file and 2 is "Other". In the two-entry
        // list index 1 equals otherIndex, so it never gets here.
        set = request.dataFileIndex == 1 ? inputs.secondData : inputs.data;
        if (!set) {
            result.refusal = "The chosen data set has no points.";
            return state;
        }
    } else {
        result.input.xColumn.clear();
        result.input.yColumn.clear();
        result.input.xRule = result.input.yRule = "<None>";
    }
    // Both sides of the matrix are the same point set. After a refusal and for "Other" the source
    // stays null, and DiagnosticsRows then offers no rows.
    if (set)
        state.source = GetDistanceMatrix(*set, *set);
    return state;
}

namespace {
// Reads the table under the estimation lock; false (the failure noted) when
// it cannot be read.
bool ReadTable(CVariableDiagnosticsResult& result)
{
    // The mutex is found by its name: DiagnosticsFiguresStep has to use the same name to share the
    // lock.
    const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    return ReadDiagnosticsData(result.input, result.data, result.readLines, result.failure, lock.get());
}
} // namespace

void ReadTableWithoutLocations(CVariableDiagnosticsState& state)
{
    CVariableDiagnosticsResult& result = state.result;
    // A table with locations is left to StartRows, so no table is read twice. The return value can
    // be dropped because ReadTable leaves the reason in result.failure.
    if (result.refusal.empty() && !result.locations)
        ReadTable(result);
}

void CVariableDiagnosticsState::StartRows(const CRowIterator& source, int)
{
    CVariableDiagnosticsState& state = *this;
    CVariableDiagnosticsResult& result = state.result;
    state.rowsRefused = !ReadTable(result);
    if (state.rowsRefused)
        return;
    // Point i of the data set is the i-th valid record of the table.
    const int points = source.RowCount();
    // Rows and records are matched by position alone, so with unequal counts a row's distances
    // would be paired with another record's value.
    if (points != result.data.Count()) {
        result.failure = {"The data set has " + std::to_string(points) + " points but the data file has "
            + std::to_string(result.data.Count()) + " valid records."};
        state.rowsRefused = true;
        return;
    }
    // Has to come before the first AddRow, which adds to sums set up for these dependent values.
    state.sums.Reset(result.data.y);
}

std::vector<std::shared_ptr<CRowIterator>> DiagnosticsRows(const CVariableDiagnosticsState& state)
{
    if (!state.source)
        return {};
    return {state.source};
}

void AddDiagnosticsRow(CVariableDiagnosticsState& state, CDistanceRow& row, int)
{
    // After a refusal in StartRows the sums were never reset for this table, so the rows still
    // arriving are dropped.
    if (state.rowsRefused)
        return;
    state.sums.AddRow(row.GetIndex(), row.GetValues(), row.GetCount());
}

void DiagnosticsFiguresStep(CVariableDiagnosticsState& state, CExecutor& executor)
{
    CVariableDiagnosticsResult& result = state.result;
    if (!result.refusal.empty() || !result.failure.empty())
        return;
    if (result.locations)
        result.totals = state.sums.Combine();
    const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    // The null pointer tells DiagnosticsFigures that there are no distance totals; result.totals
    // then holds only its initial values.
    result.figures = DiagnosticsFigures(
        result.input, result.data, result.locations ? &result.totals : nullptr, executor, lock.get());
}

void DiagnosticsPage(CReportSink& sink, const CVariableDiagnosticsResult& result, CVariableDiagnosticsReport report)
{
    CReportWriter writer(sink);
    if (!result.refusal.empty()) {
        sink.NoteFailure();
        ReportRefusal(writer, result.refusal);
        return;
    }
    if (!result.failure.empty()) {
        for (const std::string& line : result.readLines)
            writer.Line("%s", line.c_str());
        ReportErrorBanner(writer, result.failure);
        return;
    }
    for (const std::string& line : report(result.input, result.data, result.figures, result.dataUnit))
        writer.Line("%s", line.c_str());
}
