#pragma once
// What the travel-demand page "Calibrate model" hands the trip-generation
// calibration routines at Compute: the zone table, the variables, the model,
// the Markov chain Monte Carlo run settings, the three output tables and the
// spatial parameters copied from the spatial regression parameter dialog.
// The routines copy it when they start; the page is not read during a run.
// The page holds the record, and its load, save and data exchange walk the
// field table.
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/tripgeneration/TripGenerationClasses.h"
#include "routines/tripgeneration/TripModelType.h"

// The page's controls.
enum : int {
    IDC_TG_CALIBRATE = 1611,
    IDC_TG_DATAFILE = 1387,
    IDC_TG_MODELTYPE = 1388,
    IDC_TG_MISSING = 1606,
    IDC_TG_DEP_LEFT = 1390,
    IDC_TG_DEP_ADD = 1391,
    IDC_TG_DEP_RIGHT = 1392,
    IDC_TG_DEP_REMOVE = 1395,
    IDC_TG_DIAGNOSTICS = 1383,
    IDC_TG_IND_LEFT = 1377,
    IDC_TG_IND_ADD = 1385,
    IDC_TG_IND_RIGHT = 1386,
    IDC_TG_IND_REMOVE = 1394,
    IDC_TG_DEPTYPE = 1168,
    IDC_TG_DISPERSION = 11168,
    IDC_TG_METHOD = 11170,
    IDC_TG_SPATIAL = 11169,
    IDC_TG_TEST = 11171,
    IDC_TG_PTOREMOVE = 1607,
    IDC_TG_INTERCEPT = 11160,
    IDC_TG_EXPANDED = 11159,
    IDC_TG_EXPOSURE = 11164,
    IDC_TG_EXPOSURE_VAR = 11152,
    IDC_TG_ITERATIONS = 11153,
    IDC_TG_BURNIN = 11155,
    IDC_TG_BLOCKSIZE = 11154,
    IDC_TG_THRESHOLD = 11156,
    IDC_TG_SAMPLES = 11157,
    IDC_TG_OUTPUTPHI = 11137,
    IDC_TG_IDVAR = 11158,
    IDC_TG_SAVECOEFF = 1396,
    IDC_TG_SAVEOUTPUT = 1397,
    IDC_TG_SAVEPHI = 1399,
    IDC_TG_ADVANCED = 11135,
};

struct CTripGenSettings : CRoutineSettings, CRegressionModelSettings {
    // 0 the primary, 1 the secondary input's table (the file holding X), and
    // how many of them the Data file list offers (0 before the page is shown
    // with inputs).
    int dataFileIndex = 0;
    int fileCount = 0;
    TripModelType modelType = TripModelType::Origin;
    // Kept trimmed.
    std::string missingValues = "<Blank>";

    // The key prefixes of the calibration page's output selectors: the
    // coefficients and the output.
    static constexpr const char* kCoefficientOutputPrefix = "CTDsaveestimateparamout_";
    static constexpr const char* kResultOutputPrefix = "CTDsaveoutputout_";

    // Every option, in the order of the parameter files (the independent
    // variables' count and names between "CTDdispersiondiag" and
    // "CTDlinkfunc"). The missing values' combo is exchanged by hand (its
    // text is trimmed).
    static const CFieldTable<CTripGenSettings>& Fields();
    static constexpr const char* kIndependentCountKey = "CTDindependvarnum";
    static constexpr const char* kIndependentNameKey = "CTDindependvarname";
};

// The start-order rows of the page: one calibration (chosen by the model;
// none for a combination without a routine) and the diagnostics. Neither
// while "Calibrate model" is off.
// (The rows with their classes are made where the classes are,
// TripGenerationClasses.cpp.)
enum : int { TG_ROW_CALIBRATION = 37, TG_ROW_DIAGNOSTICS = 38 };
std::optional<TripGenerationModel> TripGenerationRowModel(const CTripGenSettings& settings);
bool TripGenerationDiagnosticsRowStarts(const CTripGenSettings& settings);
std::vector<CRoutineRow> TripGenerationRows();
