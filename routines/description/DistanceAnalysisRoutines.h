#pragma once
// The distance-analysis routines as the run starts them: the settings records
// the "Distance Analysis I" and "Distance Analysis II" pages fill at Compute,
// the routine rows whose conditions read them and the classes made from them.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CDistanceAnalysis1Settings : CRoutineSettings {
    // Nearest-neighbour analysis.
    bool nna = false;
    int maxPoints = 1;
    int nnaBorder = 0; // 0 none, 1 rectangular, 2 circular
    COutputSelection nnaOutput;
    // Ripley's K.
    bool ripley = false;
    int ripleyUnit = 0; // output unit 0 miles .. 4 metres
    int ripleyRuns = 0;
    bool ripleyUseWeight = false;
    bool ripleyUseIntensity = false;
    int ripleyBorder = 0;
    bool ripleyIntermediate = false;
    COutputSelection ripleyOutput;
    // Assignment of primary points to secondary points or zones.
    bool assign = false;
    int assignMethod = 0; // 0 nearest secondary point, 1 point in polygon
    std::string assignedName;
    std::string weightedName;
    int weightingMethod = 0; // 0 none, 1 a secondary-file column, 2 another file's column
    std::string secondaryColumn;
    std::string weightFileName;
    std::string weightColumn;
    std::string zoneFileName;
    COutputSelection assignOutput;
    // The dBase table of the secondary file (the file of its X variable).
    std::string secondaryFileName;
};

struct CDistanceAnalysis2Settings : CRoutineSettings {
    enum { MATRIX = 0, INTER_MATRIX = 1, PRIM_GRID = 2, SECOND_GRID = 3, ROUTINE_COUNT = 4 };
    bool on[ROUTINE_COUNT] = {};
    int unit[ROUTINE_COUNT] = {};
    // The grid matrices measure to the run's own reference grid, which
    // Compute builds for the run (CRunOwner::GetReferenceGrid).
    bool UsesReferenceGrid() const override { return on[PRIM_GRID] || on[SECOND_GRID]; }
};

extern const char* const kDistanceMatrixClasses[CDistanceAnalysis2Settings::ROUTINE_COUNT];

// Rows 13, 18, 19 and 20 of the start order.
std::vector<CRoutineRow> DistanceAnalysis1Rows();
// CCalcNna, CCalcRipleyK, CCalcAssignPrim and CCalcPointinPolygon.
std::vector<CRoutineClass> DistanceAnalysis1Classes();
// Rows 14 to 17.
std::vector<CRoutineRow> DistanceAnalysis2Rows();
// CCalcDisMatrix, CCalcInterMatrix, CCalcPrimGridMatrix, CCalcSecondGridMatrix.
std::vector<CRoutineClass> DistanceAnalysis2Classes();
