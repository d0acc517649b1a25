#pragma once
// What the two trip-distribution pages keep ("Setup origin-destination
// model" and "Origin-destination model") and what the calibration and the
// application of the gravity model run with: one record for both pages, the
// keys of each page in its own field table, and, filled at Compute, the zone
// tables and field names the setup page found and the output selections.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/InputFile.h"
#include "routines/traveldemand/GravityChoices.h"

// The pages' templates and controls.
enum : int {
    IDD_SETUP_OD_MODEL = 184,
    IDD_OD_MODEL = 191,
    IDC_SOD_ORIGIN_FILE = 1840,
    IDC_SOD_ORIGIN_VAR = 1841,
    IDC_SOD_ORIGIN_ID = 1842,
    IDC_SOD_DEST_FILE = 1843,
    IDC_SOD_DEST_VAR = 1844,
    IDC_SOD_DEST_ID = 1845,
    IDC_SOD_ORIGIN_EXP = 1846,
    IDC_SOD_DEST_EXP = 1847,
    IDC_SOD_CALIBRATED = 1848, // radio 0; IDC_SOD_FORMULA radio 1
    IDC_SOD_FORMULA = 1849,
    IDC_SOD_CALIBRATION_FILE = 1850,
    IDC_SOD_BROWSE = 1851,
    IDC_SOD_DISTRIBUTION = 1852,
    IDC_SOD_PARAM1 = 1853, // .. 1856
    IDC_SOD_LABEL1 = 1857, // .. 1860
    IDC_SOD_DISTANCE_UNIT = 1861,
    IDC_SOD_DISTANCE_UNIT_LABEL = 1862,
    IDC_SOD_EXTERNAL = 1863,
    IDC_SOD_EXTERNAL_UNIT = 1864,
    IDC_SOD_INTRA = 1865,
    IDC_SOD_INTRA_UNIT = 1866,
    IDC_SOD_MINIMUM = 1867,
    IDC_SOD_CONSTRAINT = 1868, // radios 1868..1870
    IDC_AOD_CALIBRATE = 1880,
    IDC_AOD_APPLY = 1881,
    IDC_AOD_COEFF_FILE = 1882,
    IDC_AOD_BROWSE = 1883,
    IDC_AOD_LINK_NUM = 1884,
    IDC_AOD_MEAN_CENTER = 1885, // radios 1885..1888
    IDC_AOD_EXTERNAL_X = 1889,
    IDC_AOD_EXTERNAL_Y = 1890,
    IDC_AOD_SAVE_COEFF = 1891,
    IDC_AOD_SAVE_TABLE = 1892,
    IDC_AOD_SAVE_LINKS = 1893,
    IDC_AOD_SAVE_POINTS = 1894,
};

enum class ODConstraint : int { Origins = 0, Destinations = 1, Both = 2 };
// Its values, first to last.
constexpr std::pair<ODConstraint, ODConstraint> ChoicesOf(ODConstraint)
{
    return {ODConstraint::Origins, ODConstraint::Both};
}

struct CODModelSettings : CRoutineSettings {
    // --- "Setup origin-destination model" ---
    InputFile predictOriginFile = InputFile::Primary;
    int originVar = 0;
    int originId = 0;
    InputFile predictDestFile = InputFile::Primary;
    int destVar = 0;
    int destId = 0;
    int fileNum = 0;
    double originExponent = 1.0;
    double destExponent = 1.0;
    DecayForm useFormula = DecayForm::Formula;
    std::string calibrationFile;
    DecayFunctionType distribution = DecayFunctionType::Lognormal;
    double params[4] = {6.0, 4.7, 0.33, 0.0};
    std::string labels[4] = {"Mean distance:", "Standard deviation:", "Coefficient:", ""};
    MeasureUnit distanceUnit = MeasureUnit::Miles;
    double externalImpedance = 25.0;
    MeasureUnit externalImpedanceUnit = MeasureUnit::Miles;
    double intraZonalImpedance = 0.25;
    MeasureUnit intraZonalImpedanceUnit = MeasureUnit::Miles;
    double minimumTrips = 0.05;
    ODConstraint constraint = ODConstraint::Destinations;

    // --- "Origin-destination model" ---
    bool calibrate = false;
    bool apply = false;
    std::string coefficientsFile;
    double linkNum = 100.0;
    ExternalZonePlace externalPosition = ExternalZonePlace::MeanCentre;
    double externalX = 0.0;
    double externalY = 0.0;

    // --- found by the pages, copied at Compute ---
    std::string originTable, destTable;
    std::string originVarName, originIdName, destVarName, destIdName;
    COutputSelection coefficientsOutput; // "Save modeled coefficients"
    COutputSelection tableOutput;        // "Save predicted origin-destination trips"
    COutputSelection linksOutput;        // "Save links"
    COutputSelection pointsOutput;       // "Save points"

    // The setup page's keys in reading and writing order; those read before
    // the column lists are refreshed, and those after.
    static const CFieldTable<CODModelSettings>& SetupFields();
    static const CFieldTable<CODModelSettings>& SetupFieldsBeforeRefresh();
    static const CFieldTable<CODModelSettings>& SetupFieldsAfterRefresh();
    // The key prefixes of the model page's output selectors: the impedance
    // parameters, the origin-destination file, links and points.
    static constexpr const char* kSelectorPrefixes[4]
        = {"AODsaveimpedparamout_", "AODsaveodfileout_", "AODsavegraphout_", "AODsavepointsout_"};

    // The model page's keys (after its four selectors).
    static const CFieldTable<CODModelSettings>& ModelFields();
};

// The labels and default parameters of a distribution (0..4; none for others).
struct CDistributionDefaults {
    const char* labels[4];
    double params[4];
};
const CDistributionDefaults* DistributionDefaults(int index);
