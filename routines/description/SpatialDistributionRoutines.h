#pragma once
// The six centrographic routines as the run starts them: the settings record
// the Spatial Distribution page fills at Compute, the routine rows whose
// conditions read it and the classes made from it.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CSpatialDistributionSettings : CRoutineSettings {
    // The routines, by selector index.
    enum { MCSD = 0, SDE = 1, MCMD = 2, DMEAN = 3, MEDIAN_CENTER = 4, CONVEX_HULL = 5, ROUTINE_COUNT = 6 };
    bool on[ROUTINE_COUNT] = {};
    // Each routine's layer output.
    COutputSelection outputs[ROUTINE_COUNT];
};

// The class names, by selector index.
extern const char* const kSpatialDistributionClasses[CSpatialDistributionSettings::ROUTINE_COUNT];

// Rows 1 to 4, 11 and 12 of the start order.
std::vector<CRoutineRow> SpatialDistributionRows();
// CCalcMcsd, CCalcSde, CCalcMcmd, CCalcDMean, CCalcMedianCenter and
// CCalcConvexHull, each made with its output; the directional mean also takes
// the bearings' origin of the run context.
std::vector<CRoutineClass> SpatialDistributionClasses();
