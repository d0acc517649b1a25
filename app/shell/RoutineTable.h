#pragma once
// The routines a Compute starts, in their fixed order: each row names a
// routine class and the settings page whose option starts it. The run
// controller tests the rows from top to bottom; the order decides the order
// in which routines start and draw their seeds.
//
// A routine class is known by its record (name and maker). A row starts its
// routine only when the class is registered and the row's condition holds on
// its page; a page that is not built yet has no options, so its routines are
// simply not started.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCalcThread;
class CMainDlg;

// The run-time class record of a routine: its name and how to make one.
struct CRoutineClass {
    std::string name;
    std::function<std::unique_ptr<CCalcThread>()> create;
};

// Registers a routine class (replacing one of the same name) / forgets it.
void RegisterRoutineClass(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create);
void UnregisterRoutineClass(const std::string& name);
// The registered class of the name, or none.
const CRoutineClass* FindRoutineClass(const std::string& name);

// One row of the table: number (1..59), the class it starts (for rows that
// choose between classes, the first), the page, and the condition, which
// returns the name of the class to start or an empty name for none.
struct CRoutineRow {
    int number;
    const char* className;
    const char* pageTitle;
    std::function<std::string(CMainDlg& dialog)> choose;
};

// The 59 rows in their order.
const std::vector<CRoutineRow>& GetRoutineTable();

// Routines started after the table's (tests and additions): the function
// returns the class name to start, or an empty name. Returns an id for
// RemoveExtraRoutine.
int AddExtraRoutine(std::function<std::string(CMainDlg& dialog)> choose);
void RemoveExtraRoutine(int id);

// Pages built outside the main dialog give the condition of their rows (by
// row number) here; none: the row's own condition again.
void SetRoutineCondition(int number, std::function<std::string(CMainDlg& dialog)> choose);

// The classes a Compute starts with these settings, in start order; only
// registered classes are listed.
std::vector<const CRoutineClass*> ChooseRoutines(CMainDlg& dialog);

// The class of Regression I (row 23): with estimation method 1 (Markov chain
// Monte Carlo) by distribution, dispersion and spatial term; with any other
// method the maximum-likelihood class. Empty: none.
std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm);
// The class of the trip-generation "Calibrate model" page (row 37).
std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm);
// Row 44: the risk-adjusted clustering class or the plain one.
std::string SelectClusterClass(bool riskAdjusted);
// Rows 52 and 53: which head-bang routine (if any) the two options start.
std::string SelectHeadBangClass(bool headBang, bool interpolated);
