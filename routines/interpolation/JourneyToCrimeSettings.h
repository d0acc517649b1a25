#pragma once
// What the Journey-to-Crime page holds and hands its routine at Compute: the
// estimate's decay function (a formula with its parameters, or a calibrated
// curve's file) and outputs, and the drawing of crime trips, with the page's
// controls beside them.
//
// No Qt here.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/CrimeTripSettings.h"
#include "routines/common/DecayFunction.h"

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
// Its values, first to last.
constexpr std::pair<DecayMethod, DecayMethod> ChoicesOf(DecayMethod)
{
    return {DecayMethod::Formula, DecayMethod::Calibrated};
}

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
