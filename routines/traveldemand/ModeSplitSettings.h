#pragma once
// What the four mode-split pages keep ("Setup for mode split model" and
// "Calibrate mode split:I" .. ":III") and what the mode split runs with: one
// record for all four pages. The setup page's keys stand in one field table;
// each mode's keys and controls in a table of their own, made from the
// mode's number (the pages hold modes 1 and 2, 3 and 4, and 5). At Compute
// the setup page fills the record with the three calibration pages' modes,
// each with its street network's description, and the output selections.
#include <string>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "data/distance/NetworkBuild.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/InputFile.h"
#include "routines/traveldemand/GravityChoices.h"

// The pages' templates and the setup page's controls.
enum : int {
    IDD_SETUP_MODE_SPLIT = 185,
    IDD_MODE_SPLIT_1 = 195,
    IDD_MODE_SPLIT_2 = 196,
    IDD_MODE_SPLIT_3 = 197,
    IDC_CMS_ORIGIN_FILE = 1460,
    IDC_CMS_DEST_FILE = 1462,
    IDC_CMS_ORIGIN_ID = 1256,
    IDC_CMS_DEST_ID = 1264,
    IDC_CMS_TRIP_FILE = 1511,
    IDC_CMS_TRIP_BROWSE = 1512,
    IDC_CMS_TRIPS = 1465,
    IDC_CMS_EXTERNAL = 1464,
    IDC_CMS_EXTERNAL_UNIT = 1265,
    IDC_CMS_SPLIT = 1590,
    IDC_CMS_MEAN_CENTER = 1595,
    IDC_CMS_LOWER_LEFT = 1603,
    IDC_CMS_UPPER_RIGHT = 1604,
    IDC_CMS_USE_COORDINATES = 1596,
    IDC_CMS_EXTERNAL_X = 1597,
    IDC_CMS_EXTERNAL_Y = 1598,
    IDC_CMS_LINK_NUM = 1508,
    IDC_CMS_SAVE_RESULT = 1445,
    IDC_CMS_SAVE_LINKS = 1497,
    IDC_CMS_SAVE_POINTS = 1498,
};

inline constexpr int kModeCount = 5;

// The controls of one mode on its calibration page.
struct CModeControls {
    int check, name;
    int calibrated, formula; // the two impedance radios
    int file, browse;
    int distributionLabel, distribution;
    int paramLabel[3], param[3];
    int unitLabel, unit;
    int defaultImpedance, network; // the two network radios
    int parameters; // "Parameters" (the mode's Network Parameters dialog)
    int minimumLabel, minimum;
};
// Mode k (0..4).
const CModeControls& ModeControls(int mode);
// The calibration page of mode k: 0 (modes 1, 2), 1 (modes 3, 4), 2 (mode 5).
int ModePage(int mode);
// The page's key prefix: "CM12", "CM34" or "CM5".
const char* ModeKeyPrefix(int mode);

// One travel mode.
struct CModeSettings {
    bool used = false;
    std::string name;
    DecayForm useFormula = DecayForm::Formula;
    DecayFunctionType distribution = DecayFunctionType::NegativeExponential;
    double params[3] = {0.0, 0.0, 0.0};
    std::string labels[3] = {"Coefficient:", "Exponent:", ""};
    std::string calibrationFile;
    MeasureUnit distanceUnit = MeasureUnit::Miles; // the default impedance's unit
    ImpedanceSource networkUsed = ImpedanceSource::DefaultDistance;
    double minimumImpedance = 2.0;
    // The mode's street network (its Network Parameters dialog, at Compute).
    CNetworkDescription network;
};

struct CModeSplitSettings : CRoutineSettings {
    CModeSplitSettings();

    // --- "Setup for mode split model" ---
    InputFile predictOriginFile = InputFile::Primary;
    InputFile predictDestFile = InputFile::Primary;
    int fileNum = 1; // entries of the two file combos
    int originId = 0;
    int destId = 0;
    std::string tripFile;
    int tripsColumn = 0;
    double externalImpedance = 25.0;
    MeasureUnit externalImpedanceUnit = MeasureUnit::Miles;
    bool split = false;
    ExternalZonePlace externalPosition = ExternalZonePlace::MeanCentre;
    double externalX = 0.0;
    double externalY = 0.0;
    double linkNum = 100.0;

    // --- the five modes of the calibration pages ---
    CModeSettings modes[kModeCount];

    // --- found by the pages, copied at Compute ---
    std::string originTable, originIdName, destTable, destIdName, tripsName;
    COutputSelection resultOutput; // "Save result": TMode1..5
    COutputSelection linksOutput;  // "Save links": TripMode1..5
    COutputSelection pointsOutput; // "Save points": TripMode1Points..5

    // The key prefixes of the setup page's output selectors: result, links and
    // points.
    static constexpr const char* kSelectorPrefixes[3] = {"CMSsaveresultout_", "CMSsavegraphout_", "CMSsavepointsout_"};

    // The setup page's keys, in writing order.
    static const CFieldTable<CModeSplitSettings>& SetupFields();
    // Mode k's keys (0..4) with its page's prefix and controls.
    static const CFieldTable<CModeSplitSettings>& ModeFields(int mode);
    // The keys of the modes of a calibration page (0..2), mode by mode.
    static const CFieldTable<CModeSplitSettings>& PageFields(int page);
};

// The default name of mode k.
const char* DefaultModeName(int mode);
// The labels of a distribution's three parameters (0..4; none outside).
const char* const* ModeParameterLabels(int distribution);
// The default parameters of a distribution for mode k (none outside 0..4).
const double* ModeDefaultParameters(int mode, int distribution);
// Sets mode k's distribution with its labels and default parameters (an
// index outside 0..4 is clamped).
void ApplyModeDistribution(CModeSettings& mode, int k, int distribution);
