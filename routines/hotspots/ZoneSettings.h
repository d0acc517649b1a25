#pragma once
// What the "'Hot Spot' Analysis of Zones" page hands its routines at Compute:
// the switches and settings of the local Moran statistics, the local
// Getis-Ord statistics and the zonal nearest-neighbour clustering, the zone
// identifiers read from the first primary file, and the routine rows the
// page starts.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

// The zone identifiers of one local statistic as the page read them: one
// text per record of the first primary file, the column's name, and the file
// they were read from.
struct CZoneIdTable {
    std::vector<std::string> ids;
    std::string field;
    std::string file;
    // Whether the page read a table at all (a primary file of another kind
    // gives none).
    bool built = false;
};

struct CHotSpotZonesSettings : CRoutineSettings {
    // Local Moran.
    bool calcLMoran = false;
    bool adjLocalMoran = false;
    bool localMoranVariance = false;
    int localMoranRuns = 0;
    CZoneIdTable localMoranIds;
    COutputSelection lmoranOut;
    // Local Getis-Ord.
    bool calcGetisOrd = false;
    double getisOrdDistance = 2.0;
    int getisOrdUnit = 0; // 0 miles, 1 nautical miles, 2 feet, 3 kilometres, 4 metres
    int getisOrdRuns = 0;
    CZoneIdTable getisOrdIds;
    COutputSelection getisOrdOut;
    // The number of files of the primary input file set and the first of
    // them: identifiers are shown only when the zones come from that one
    // file.
    int primaryFileCount = 1;
    std::string primaryFile;
    // Zonal nearest-neighbour clustering.
    bool calcNnh = false;
    int randomNn = 1; // 0 random nearest-neighbour distance, 1 fixed distance
    double fixedDistValue = 2.0;
    int fixedDistUnit = 0;
    double significance = 0.5;
    int clusterMult = 1;
    unsigned minPoints = 10;
    int outputUnit = 0;
    unsigned simulations = 0;
    // The value variable: -1 none, 0 the weight, 1 the intensity.
    int useWeightOrIntensity = 1;
    COutputSelection nnhOut, nnhEllipse, nnhHull;
};

// The identifiers a routine shows for n zones: the table's when the zones
// come from the one file the table was read from and the set has as many
// zones as the table has records; otherwise empty texts, and `why` says why
// (empty when there simply is no table).
// primaryFile (when given): the file the zones come from.
std::vector<std::string> ResolveZoneIds(const CZoneIdTable& table, int zoneCount, int primaryFileCount, std::string& why,
                                        const std::string& primaryFile = std::string());

// Rows 45 (CCalcLocalMoran), 47 (CCalcGetisOrdLocalZone) and 49
// (CCalcZoneNNH) of the start order.
std::vector<CRoutineRow> HotSpotZonesRows();
// The classes of those rows.
std::vector<CRoutineClass> HotSpotZonesClasses();
