#pragma once
// The routines a Compute starts. The rows come from the tabs' registrations
// (TabRegistry.h): each page lists the rows it starts, numbered in the fixed
// order in which routines start and draw their seeds. At Compute, on the
// user-interface thread, PlanRun takes every page's dialog data, has each
// page with rows fill its settings record, evaluates the rows' conditions on
// those records and returns the run plan: the routines to start in row order
// with their records and the run context. Nothing after that reads a page.
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/shell/TabRegistry.h"

class CMainDlg;

// Routines started after the rows (tests): the class joins every run until
// it is removed. Returns an id for RemoveExtraRoutine.
int AddExtraRoutine(CRoutineClass routineClass);
void RemoveExtraRoutine(int id);

// The rows of every page of the dialog that has a registration, in start
// order (by row number).
std::vector<CRoutineRow> GetRoutineRows(const CMainDlg& dialog);

// Every row of every page the tabs place, with its tab and page: the
// registrations a run can plan, in start order (by row number).
struct CRoutineListing {
    std::string tab;
    std::string page;
    int number = 0;
    // The names of the classes the row can start, in the row's order.
    std::vector<std::string> classNames;
};
std::vector<CRoutineListing> ListRoutineRows();

// The plan of a Compute with the dialog's current settings (user-interface
// thread): the run context, then every page's dialog data and record, then
// the rows' conditions, each of which chooses one of its row's classes or
// none. None when a page's data do not pass its checks (the page has told the
// user).
std::optional<CRunPlan> PlanRun(CMainDlg& dialog);
