#pragma once
// Journey-to-crime estimation: for every cell of the reference grid the sum
// of a distance-decay likelihood over the distances from the cell to each
// incident of a series; the cell with the largest sum is the likely home
// base of the offender. Each cell is one row of the grid-to-incidents
// distance matrix.
//
// The decay function is built and initialised (a calibrated curve reads its
// file) when the pass is prepared, before the run controller starts any row;
// a function that cannot be used leaves the pass without rows, so no row
// ever waits for it. It is a row routine of the framework
// (app/calc/RowRoutine.h).
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RowRoutine.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/CrimeTripSettings.h"
#include "routines/common/DecayFunction.h"

class CDecayFunction;
class CDistanceMatrix;
class CPointSet;
class CReportLines;

// The Journey-to-Crime page's template and controls.
enum : int {
    IDD_JOURNEY_TO_CRIME = 164,
    IDC_JTC_FILE = 1032,
    IDC_JTC_PARAM1 = 1033,
    IDC_JTC_PARAM2 = 1034,
    IDC_JTC_PARAM3 = 1035,
    IDC_JTC_PARAM4 = 1036,
    IDC_CALC_JTC = 1062,
    IDC_JTC_FUNCTION = 1150,
    IDC_JTC_LABEL1 = 1159,
    IDC_JTC_LABEL2 = 1160,
    IDC_JTC_LABEL3 = 1161,
    IDC_JTC_LABEL4 = 1162,
    IDC_JTC_SAVE = 1163,
    IDC_JTC_UNIT = 1164,
    IDC_JTC_FORMULA = 1241,
    IDC_JTC_CALIBRATED = 1242,
    IDC_JTC_CALIBRATION_FILE = 1249,
    IDC_JTC_BROWSE = 1250,
    IDC_DRAW_CRIME_TRIP = 1765,
    IDC_JTC_SELECT_CALIBRATION_DATA = 1170,
    IDC_JTC_KERNEL_PARAMS = 1171,
    IDC_JTC_CALIBRATION_OUTPUT = 1172,
    IDC_JTC_CALIBRATE = 1251,
    IDC_JTC_GRAPH = 1252,
    IDC_JTC_TRIP_DATA = 1766,
    IDC_JTC_TRIP_OUTPUT = 1767,
};

// Where the likelihood of a distance comes from.
enum class DecayMethod : int { Formula = 0, Calibrated = 1 };

// What the Journey-to-Crime page holds and hands its routine.
struct CJourneyToCrimeSettings : CRoutineSettings, CCrimeTripSource {
    bool calcJtc = false;
    // "Draw crime trips": starts the drawing of the pairs below.
    bool drawCrimeTrip = false;
    bool locPrimary = true; // incidents from the primary file
    double param1 = 0.0, param2 = 0.0, param3 = -1.0, param4 = 1.0;
    DecayMethod method = DecayMethod::Calibrated;
    DecayFunctionType function = DecayFunctionType::NegativeExponential;
    MeasureUnit unit = MeasureUnit::Miles; // of the parameters
    std::string calibrationFile;
    // The labels of the four parameters and the names of the file list's
    // entries (saved with the page).
    std::string labels[4] = {"Intercept:", "Scaling factor:", "", ""};
    std::string primaryName = "Primary";
    std::string secondaryName = "Secondary";
    COutputSelection output;
    bool referenceDefined = false;

    bool UsesReferenceGrid() const override { return calcJtc; }
    // The key prefixes of the blocks the page saves beside the record's keys:
    // the output selectors, the calibration and trip data dialogs and the
    // kernel dialog.
    static constexpr const char* kOutputPrefix = "JtcOutput_";
    static constexpr const char* kCalibrationOutputPrefix = "JtcCalibrationOutput_";
    static constexpr const char* kTripOutputPrefix = "DrawTripOutput_";
    static constexpr const char* kCalibrationDataPrefix = "JtcCustom_";
    static constexpr const char* kTripDataPrefix = "JtcCustom2_";
    static constexpr const char* kKernelParamsPrefix = "JtcKernelParams_";

    // Every option, in the order of the parameter files (after the page's
    // selector and dialog blocks).
    static const CFieldTable<CJourneyToCrimeSettings>& Fields();
};

// The report of a likelihood surface on the reference grid, as the
// journey-to-crime estimate and the Bayesian likely origin write it.
// "    Reference points..........: 12"
inline constexpr int kSurfaceLabelWidth = 26;
// The counts, the measurement type and, once found, the peak cell (from 1)
// with its value and coordinates; the location count line is followed by the
// records skipped when reading the set (none without a set).
void AddSurfaceRows(CReportLines& report, std::vector<std::string>& lines, const CPointSet* grid, int locationCount,
                    const CPointSet* locations, const CPointSet* data, int peakCell, double peakValue);
// "    Displaying 45 points(s) starting from 1", the column heads and rules.
int SurfaceWindowHeader(std::vector<std::string>& lines, int first, int last);
// One cell of the surface as the page shows it.
std::string SurfaceRow(int row, const std::vector<double>& values);
// The line on the surface's grid output.
std::string SurfaceSaveLine(bool saved, const std::string& fileName);

// What a journey-to-crime pass works on: the decay function (made and
// initialised before any row), the grid, the incidents and one likelihood
// per cell.
struct CJtcState {
    std::shared_ptr<CDecayFunction> function;
    std::string functionName;
    // Why the function cannot be used (the report says so; no row is read).
    std::string functionError;
    const CPointSet* grid = nullptr;
    const CPointSet* set = nullptr;
    std::vector<double> likelihoods;
    std::shared_ptr<CDistanceMatrix> matrix;
};

// The likelihood surface.
struct CJtcResult {
    std::string functionName;
    std::string functionError;
    const CPointSet* grid = nullptr;
    const CPointSet* set = nullptr;
    std::vector<double> likelihoods;
    // The first cell with the largest likelihood, from 1; -1 for none.
    int peakCell = -1;
    double peakLikelihood = 0.0;
};

// The first cell with the largest value (a later one only when strictly
// larger), from 0; -1 for none.
int FindJtcPeak(const std::vector<double>& values);

extern const CRowRoutineDefinition<CJourneyToCrimeSettings, CJtcState, CJtcResult> kJtcRoutine;

CJtcResult JourneyToCrime(
    const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& settings, CExecutor& executor, CProgress& progress);
