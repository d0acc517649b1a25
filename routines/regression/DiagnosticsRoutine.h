#pragma once
// The frame of the "Diagnostics" routines of the Regression I page and of
// trip generation's "Calibrate model": the diagnostics of a planned
// regression (RegressionDiagnostics.h) over the table the page names, as row
// routines of the framework (app/calc/RowRoutine.h). With the primary or
// secondary file's table the table is read before the first row (by the row
// worker that starts the pass: the estimation lock another regression may
// hold keeps no other thread waiting) and the routine folds the distance rows
// of that data set as the run controller's row workers deliver them (point i
// of the data set is the i-th valid record of the table); the figures and
// the report follow once every row is in. Another table ("Other", which only
// the Regression I page offers) has no locations: it is read by the
// routine's main step, no rows are read and the report has everything but
// Moran's I and the alpha table. The routines' text pages are the report (or why there
// is none); the pages' reports differ (their report functions).
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/regression/RegressionDiagnostics.h"

struct CRegressionModelSettings;

// What the diagnostics read of their page's record.
struct CVariableDiagnosticsRequest {
    CVariableDiagnosticsInput input;
    // 0 the primary file, 1 the secondary; otherIndex: the entry of "Other"
    // (0: none offered).
    int dataFileIndex = 0;
    int otherIndex = 0;
};
CVariableDiagnosticsRequest DiagnosticsRequest(
    const CRegressionModelSettings& settings, int dataFileIndex, int otherIndex);

struct CVariableDiagnosticsResult {
    // Why nothing was read (" No dependent variable chosen.", "The chosen
    // data set has no points."): an empty line and "    Error! " with it.
    std::string refusal;
    // The lines of the table read (" DepVar:", " N:", the missing values),
    // shown above a failure.
    std::vector<std::string> readLines;
    // Why the table cannot be used: the lines under the error banner (empty:
    // it can).
    std::vector<std::string> failure;
    // The variables (the X and Y columns cleared for a table without
    // locations) and the valid records' values.
    CVariableDiagnosticsInput input;
    CDiagnosticsData data;
    // The table is a data set's: its records have locations, and the totals
    // of the distance rows are there.
    bool locations = true;
    CDiagnosticsRowSums::Totals totals;
    CDiagnosticsFigures figures;
    // The primary data set's data unit (degrees: distances in metres).
    int dataUnit = 0;
};

// What one pass works on: the result as far as the table goes, the rows'
// sums and the data set's distance rows (none: no rows are read).
struct CVariableDiagnosticsState {
    CVariableDiagnosticsResult result;
    CDiagnosticsRowSums sums;
    std::shared_ptr<CRowIterator> source;
    // Set before the first row: the table could not be read or does not
    // match the data set (the rows are ignored).
    bool rowsRefused = false;
    // Before the first row: the table is read and matched with the data set.
    void StartRows(const CRowIterator& rows, int index);
};

// The steps shared by both routines (the request made from their record).
CVariableDiagnosticsState PrepareDiagnostics(
    const CRowRoutineInputs& inputs, const CVariableDiagnosticsRequest& request);
std::vector<std::shared_ptr<CRowIterator>> DiagnosticsRows(const CVariableDiagnosticsState& state);
// The main step: a table without locations is read here.
void ReadTableWithoutLocations(CVariableDiagnosticsState& state);
void AddDiagnosticsRow(CVariableDiagnosticsState& state, CDistanceRow& row, int source);
// Once the rows are in, on the routine's thread: the rows' totals and the
// figures (the pseudo-tolerances' work files converted on the executor's
// workers).
void DiagnosticsFiguresStep(CVariableDiagnosticsState& state, CExecutor& executor);

// The text page: the refusal, the failure under the error banner, or the
// report's lines (made from the result by `report`: DiagnosticsReport or
// RegressionDiagnosticsReport).
using CVariableDiagnosticsReport = std::vector<std::string> (*)(
    const CVariableDiagnosticsInput&, const CDiagnosticsData&, const CDiagnosticsFigures&, int);
void DiagnosticsPage(CReportSink& sink, const CVariableDiagnosticsResult& result, CVariableDiagnosticsReport report);

// The definition of a diagnostics routine over its page's record; the
// record's request and the report as the template's arguments.
template <class Settings, CVariableDiagnosticsRequest (*Request)(const Settings&), CVariableDiagnosticsReport Report>
struct CVariableDiagnosticsSteps {
    static CVariableDiagnosticsState Prepare(const CRowRoutineInputs& inputs, const Settings& settings)
    {
        return PrepareDiagnostics(inputs, Request(settings));
    }
    static void MainStep(
        CVariableDiagnosticsState& state, const CRowRoutineInputs&, const Settings&, CExecutor&, CProgress&)
    {
        ReadTableWithoutLocations(state);
    }
    // The figures, after the rows: no further pass.
    static bool Figures(
        CVariableDiagnosticsState& state, const CRowRoutineInputs&, const Settings&, CExecutor& executor, CProgress&)
    {
        DiagnosticsFiguresStep(state, executor);
        return false;
    }
    static CVariableDiagnosticsResult Finish(
        CVariableDiagnosticsState& state, const CRowRoutineInputs&, const Settings&, CProgress&)
    {
        return std::move(state.result);
    }
    static CRowView View(const CRowRoutineInputs&, const Settings&, const CVariableDiagnosticsResult* result)
    {
        CRowView view;
        if (result)
            DiagnosticsPage(view.report, *result, Report);
        return view;
    }
    static constexpr CRowRoutineDefinition<Settings, CVariableDiagnosticsState, CVariableDiagnosticsResult> Definition()
    {
        return {.shortName = "Diagnostics",
            .longName = "Diagnostics for dependent and independent variables",
            .prepare = &Prepare,
            .rowSources = &DiagnosticsRows,
            .mainStep = &MainStep,
            .addRow = &AddDiagnosticsRow,
            .nextPass = &Figures,
            .finish = &Finish,
            .view = &View,
            .textPage = true};
    }
};
