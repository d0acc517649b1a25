#pragma once
// The spatial autocorrelation routines as the run starts them: the settings
// record the Spatial Autocorrelation page fills at Compute, the routine rows
// whose conditions read it and the classes made from it.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CSpatialAutocorrelationSettings : CRoutineSettings {
    // Moran's I and Geary's C.
    bool moranOn = false;
    bool moranAdjusted = false;
    bool gearyOn = false;
    bool gearyAdjusted = false;
    // The Getis-Ord general G: search distance in its unit (0 miles,
    // 1 nautical miles, 2 feet, 3 kilometres, 4 metres), permutation runs.
    bool getisOrdOn = false;
    double getisOrdDistance = 1.0;
    int getisOrdUnit = 0;
    int getisOrdRuns = 0;
    // The three correlograms.
    bool moranCorrOn = false;
    bool moranCorrAdjusted = false;
    bool moranCorrIndividual = false;
    int moranCorrIntervals = 10;
    int moranCorrRuns = 0;
    int moranCorrUnit = 0;
    COutputSelection moranCorrOutput;
    bool gearyCorrOn = false;
    bool gearyCorrAdjusted = false;
    bool gearyCorrIndividual = false;
    int gearyCorrIntervals = 10;
    int gearyCorrRuns = 0;
    int gearyCorrUnit = 0;
    COutputSelection gearyCorrOutput;
    bool getisOrdCorrOn = false;
    int getisOrdCorrIntervals = 10;
    int getisOrdCorrRuns = 0;
    int getisOrdCorrUnit = 0;
    COutputSelection getisOrdCorrOutput;
};

// Rows 5 (CCalcSapd), 6 (CCalcGearyC), 7 (CCalcMoranCorrelogram),
// 8 (CCalcGetisOrdGG), 9 (CCalcGearyCCorr) and 10 (CCalcGetisOrdGGCorr) of the
// start order.
std::vector<CRoutineRow> SpatialAutocorrelationRows();
// The classes of those rows, each made with its settings.
std::vector<CRoutineClass> SpatialAutocorrelationClasses();
