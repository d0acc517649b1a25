#pragma once
// What the "Space-time analysis" page hands its routines at Compute: the six
// start switches (each only when the primary file assigns X, Y and Time and
// no Direction), the options of the Knox and Mantel indices, the correlated
// walk and the moving average, and the four output selections the routines
// write through; and the routine rows 54 to 59 they start.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CSpaceTimeSettings : CRoutineSettings {
    bool correlatedWalk = false;
    bool correlatedWalkCorrelogram = false;
    bool correlatedWalkPrediction = false;
    bool knoxIndex = false;
    bool mantelIndex = false;
    bool spatialTemporalAverage = false;
    // The routines are available (X, Y and Time assigned, no Direction).
    bool available = false;
    int cwaDLagLevel = 0; // lag = index + 1
    int cwaDistMethod = 0; // 0 mean, 1 median, 2 regression
    int cwaTimeMethod = 0;
    int cwaBearingMethod = 0;
    int cwaPDistLevel = 0;
    int cwaPTimeLevel = 0;
    int cwaPBearingLevel = 0;
    int knoxCloseMethod = 0; // 0 mean, 1 median, 2 custom
    double knoxCloseDist = 1.0;
    int knoxCloseDistUnit = 0; // 0 miles .. 4 metres
    double knoxCloseTime = 1.0;
    int knoxCloseTimeUnit = 1; // 0 hours .. 4 years
    int knoxSimulations = 0;
    bool mantelAdj = false;
    int mantelSimulations = 0;
    int spatialTemporalSpanNum = 5;
    COutputSelection walkPredictionOut; // CWalkPOutput_
    COutputSelection correlogramOut; // CWalkCgramOutput_
    COutputSelection averageOut; // SpatialTemporalOutput_
    COutputSelection averagePathOut; // SpatialTemporalGraphOutput_
};

// Rows 54 Knox, 55 Mantel, 56 moving average, 57 correlogram, 58 diagnostics,
// 59 prediction.
std::vector<CRoutineRow> SpaceTimeRows();
std::vector<CRoutineClass> SpaceTimeClasses();
