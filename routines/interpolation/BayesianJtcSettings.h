#pragma once
// What the Bayesian journey-to-crime page hands its two routines at Compute:
// the diagnostics over solved serial offenders and the likely origin of one
// serial offender, with the decay function, the observed origin-destination
// trip table and its columns, the filter tables, the estimation method and
// the outputs.
//
// No Qt here.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "data/formats/InputFileSet.h"
#include "routines/common/DecayFunction.h"
#include "routines/interpolation/BayesMethod.h"

// The page's template and controls.
enum : int {
    IDD_BAYESIAN_JTC = 212,
    IDC_BJ_DIAGNOSTICS = 2001,
    IDC_BJ_ESTIMATE = 2002,
    IDC_BJ_SELECT_OFFENDERS = 2003,
    IDC_BJ_FORMULA = 2004,
    IDC_BJ_CALIBRATED = 2005,
    IDC_BJ_FUNCTION = 2006,
    IDC_BJ_FUNCTION_LABEL = 2007,
    IDC_BJ_UNIT = 2008,
    IDC_BJ_UNIT_LABEL = 2009,
    IDC_BJ_PARAM1 = 2010, // 2010..2013
    IDC_BJ_LABEL1 = 2014, // 2014..2017
    IDC_BJ_CALIBRATION_FILE = 2018,
    IDC_BJ_BROWSE = 2019,
    IDC_BJ_GRAPH = 2020,
    IDC_BJ_TRIP_FILE = 2021,
    IDC_BJ_TRIP_BROWSE = 2022,
    IDC_BJ_TRIP_LABEL = 2023,
    IDC_BJ_COLUMN_FIRST = 2024, // the seven trip columns 2024..2030
    IDC_BJ_METHOD_FIRST = 2040, // the sixteen methods 2040..2055
    IDC_BJ_JTC_WEIGHT = 2056,
    IDC_BJ_OD_WEIGHT = 2057,
    IDC_BJ_JTC_WEIGHT_LABEL = 2058,
    IDC_BJ_OD_WEIGHT_LABEL = 2059,
    IDC_BJ_F1 = 2060, // check, file, browse, X, Y, intensity: 2060..2065
    IDC_BJ_F2 = 2070, // the same: 2070..2075
    IDC_BJ_SAVE_OUTPUT = 2080,
    IDC_BJ_SAVE_ACCUMULATOR = 2081,
};

// One filter table: its file and the columns of X, Y and intensity.
struct CBayJtcFilter {
    bool on = false;
    std::string fileName;
    int x = -1, y = -1, intensity = -1;
    std::string xName, yName, intensityName;
};

// The decay function of the journey-to-crime estimate: a mathematical
// formula with its parameters, a calibrated curve's file, or none chosen yet.
enum class JtcDecayForm : int { NoneChosen = -1, Formula = 0, Calibrated = 1 };
// Its values, first to last.
constexpr std::pair<JtcDecayForm, JtcDecayForm> ChoicesOf(JtcDecayForm)
{
    return {JtcDecayForm::NoneChosen, JtcDecayForm::Calibrated};
}

struct CBayesianJtcSettings : CRoutineSettings {
    bool calcWeight = false;     // diagnostics for journey-to-crime methods
    bool estimateOrigin = false; // likely origin of a serial offender
    JtcDecayForm useFormula = JtcDecayForm::NoneChosen;
    // The page's first function (with its parameters and labels from the
    // page's start).
    DecayFunctionType function = DecayFunctionType::NegativeExponential;
    double param[4] = {0.0, 0.0, 0.0, 0.0};
    // The labels of the four parameters (saved with the page).
    std::string labels[4] = {"Intercept:", "Scaling factor:", "", ""};
    // The unit of the decay parameters.
    MeasureUnit unit = MeasureUnit::Miles;
    std::string calibrationFile;
    // The observed trips: the table and its columns (index and name).
    std::string tripFile;
    int originId = -1, originX = -1, originY = -1, destId = -1, destX = -1, destY = -1, trips = -1;
    std::string originIdName, originXName, originYName, destIdName, destXName, destYName, tripsName;
    // The estimation method of the likely-origin routine (none, -1, until
    // one is chosen).
    BayesMethod method = static_cast<BayesMethod>(-1);
    double jtcWeight = 0.5;
    double odWeight = 0.5;
    CBayJtcFilter filter[2];
    COutputSelection output;
    COutputSelection accumulatorOutput;
    // The serial offenders of the diagnostics: incidents in slots 0, 1 and
    // their offenders' origins in slots 2, 3; coordinate and unit radio
    // indexes; the origin ID by file and column name; the report's unit.
    CInputFileSet offenders;
    int offenderCoordinateIndex = 0;
    int offenderUnitIndex = 0;
    std::string offenderIdFile, offenderIdColumn;
    int offenderOutputUnit = 0;
    // Not on the page: the workers of the estimates (0: the processors).
    int threads = 0;

    bool UsesReferenceGrid() const override { return calcWeight || estimateOrigin; }
    // The key prefixes of the blocks the page saves beside the record's keys:
    // the two output selectors and the serial offenders' data dialog.
    static constexpr const char* kOutputPrefix = "BayJtcOutput_";
    static constexpr const char* kAccumulatorOutputPrefix = "BayJtcAccumuOutput_";
    static constexpr const char* kOffenderDataPrefix = "BayJtcCustom_";

    // Every option, in the order of the parameter files (after the page's
    // selector and offender blocks).
    static const CFieldTable<CBayesianJtcSettings>& Fields();
};
