#pragma once
// The routines a Compute starts. The rows come from the tabs' registrations
// (TabRegistry.h): each page lists the rows it starts, numbered in the fixed
// order in which routines start and draw their seeds. At Compute, on the
// user-interface thread, PlanRun takes every page's dialog data, has each
// page with rows fill its settings record, evaluates the rows' conditions on
// those records and returns the run plan: the routines to start in row order
// with their records and the run context. Nothing after that reads a page.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/shell/TabRegistry.h"

class CMainDlg;

// Registers one routine class on its own (replacing one of the same name until
// it is unregistered) / forgets it. Tests and routines without a page.
void RegisterRoutineClass(const std::string& name, RoutineFactory create);
void RegisterRoutineClass(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create);
void UnregisterRoutineClass(const std::string& name);

// Routines started after the rows (tests): the function, called at Compute on
// the user-interface thread, returns the class name to start, or an empty
// name. Returns an id for RemoveExtraRoutine.
int AddExtraRoutine(std::function<std::string(CMainDlg& dialog)> choose);
void RemoveExtraRoutine(int id);

// The rows of every page of the dialog that has a registration, in start
// order (by row number).
std::vector<CRoutineRow> GetRoutineRows(const CMainDlg& dialog);

// Every row of every page the tabs place, with its page: the registrations
// a run can plan, in start order.
struct CRoutineListing {
    std::string page;
    int number = 0;
    std::string className;
    // The class is registered (a row whose class is not cannot be planned).
    bool registered = false;
};
std::vector<CRoutineListing> ListRoutineRows();

// The plan of a Compute with the dialog's current settings (user-interface
// thread): the run context, then every page's dialog data and record, then
// the rows' conditions. None when a page's data do not pass its checks (the
// page has told the user). A row that chooses a class that is not registered
// is a fault of the program, not of the settings: it throws
// std::logic_error naming the class (Compute shows "Irrecoverable error:"),
// never drops the routine without a word.
std::optional<CRunPlan> PlanRun(CMainDlg& dialog);
