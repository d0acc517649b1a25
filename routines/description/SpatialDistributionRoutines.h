#pragma once
// The six centrographic routines as the run starts them: the settings record
// of the Spatial Distribution page (each routine's switch, with its key and
// control in the field table, and its layer output), the routine rows whose
// conditions read it and the classes made from it.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"

// The page's template and controls.
enum : int {
    IDD_SPATIAL_DISTRIBUTION = 137,
    IDC_CALC_MCSD = 1052,
    IDC_CALC_SDE = 1053,
    IDC_CALC_MCMD = 1054,
    IDC_CALC_DMEAN = 1055,
    IDC_CALC_MEDIAN_CENTER = 1058,
    IDC_CALC_CONVEX_HULL = 1059,
    IDC_SAVE_MCSD = 1158,
    IDC_SAVE_SDE = 1159,
    IDC_SAVE_MCMD = 1160,
    IDC_SAVE_DMEAN = 1139,
    IDC_SAVE_MEDIAN_CENTER = 1161,
    IDC_SAVE_CONVEX_HULL = 1140,
};

// One centrographic routine: whether it runs and the layers it writes (the
// page's selector fills the output at Compute; a format chosen writes them).
struct CCentrographySettings {
    bool on = false;
    COutputSelection output;
};

struct CSpatialDistributionSettings : CRoutineSettings {
    // The routines by index: the page's selectors and the rows go by it.
    enum { MCSD = 0, SDE = 1, MCMD = 2, DMEAN = 3, MEDIAN_CENTER = 4, CONVEX_HULL = 5, ROUTINE_COUNT = 6 };
    // Mean centre and standard distance, standard deviational ellipse,
    // centre of minimum distance, directional mean, median centre, hull.
    CCentrographySettings mcsd;
    CCentrographySettings sde;
    CCentrographySettings mcmd;
    CCentrographySettings dmean;
    CCentrographySettings medianCenter;
    CCentrographySettings convexHull;

    CCentrographySettings& Routine(int index);
    const CCentrographySettings& Routine(int index) const;

    // The key prefixes of the routines' output selectors.
    static constexpr const char* kMcsdOutputPrefix = "McsdOutput_";
    static constexpr const char* kSdeOutputPrefix = "SdeOutput_";
    static constexpr const char* kMcmdOutputPrefix = "McmdOutput_";
    static constexpr const char* kDMeanOutputPrefix = "DMeanOutput_";
    static constexpr const char* kMedianCenterOutputPrefix = "MdnCntrOutput_";
    static constexpr const char* kConvexHullOutputPrefix = "CHullOutput_";

    // The switches, in the order of the parameter files (each output is kept
    // by its selector under a prefix of its own).
    static const CFieldTable<CSpatialDistributionSettings>& Fields();
};

// Rows 1 to 4, 11 and 12 of the start order, with their classes CCalcMcsd,
// CCalcSde, CCalcMcmd, CCalcDMean, CCalcMedianCenter and CCalcConvexHull,
// each made with its sub-record and the run context (the directional mean
// takes the bearings' origin from it).
std::vector<CRoutineRow> SpatialDistributionRows();
