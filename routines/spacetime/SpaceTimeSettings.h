#pragma once
// The settings record of the "Space-time analysis" page, which the page holds
// and hands its routines at Compute: the six start switches (each only when
// the primary file assigns X, Y and Time and no Direction), the options of
// the Knox and Mantel indices, the correlated walk and the moving average,
// each once in a field table with its key and control, and the four output
// selections the routines write through; and the routine rows 54 to 59 they
// start.
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

// The page's template and controls.
enum : unsigned {
    IDD_SPACETIME = 176,
    IDC_CWA_DIAGNOSTICS = 17601,
    IDC_CWA_INCLUDE_COVAR = 17602,
    IDC_CWA_DLAG = 17603,
    IDC_CWA_SAVE_DIAGNOSTICS = 17604,
    IDC_CWA_CORRELOGRAM = 17605,
    IDC_CWA_SAVE_CORRELOGRAM = 17606,
    IDC_CWA_PREDICTION = 17607,
    IDC_CWA_DIST_METHOD = 17608,
    IDC_CWA_TIME_METHOD = 17609,
    IDC_CWA_BEARING_METHOD = 17610,
    IDC_CWA_PDIST_LAG = 17611,
    IDC_CWA_PTIME_LAG = 17612,
    IDC_CWA_PBEARING_LAG = 17613,
    IDC_CWA_SAVE_PREDICTION = 17614,
    IDC_KNOX_INDEX = 17615,
    IDC_KNOX_METHOD = 17616,
    IDC_KNOX_DIST = 17617,
    IDC_KNOX_DIST_UNIT = 17618,
    IDC_KNOX_TIME = 17619,
    IDC_KNOX_TIME_UNIT = 17620,
    IDC_KNOX_SIMULATIONS = 17621,
    IDC_MANTEL_INDEX = 17622,
    IDC_MANTEL_ADJ = 17623,
    IDC_MANTEL_SIMULATIONS = 17624,
    IDC_STMA = 17625,
    IDC_STMA_SPAN = 17626,
    IDC_STMA_SAVE = 17627,
    IDC_STMA_SAVE_PATH = 17628,
};

// How the correlated walk predicts each of distance, time and bearing.
enum class WalkMethod : int { Mean = 0, Median = 1, Regression = 2 };
// Its values, first to last.
constexpr std::pair<WalkMethod, WalkMethod> ChoicesOf(WalkMethod)
{
    return {WalkMethod::Mean, WalkMethod::Regression};
}
// What is "close" for the Knox index: the mean or median distance and
// interval of the pairs, or the distance and time given.
enum class Closeness : int { Mean = 0, Median = 1, Custom = 2 };
// Its values, first to last.
constexpr std::pair<Closeness, Closeness> ChoicesOf(Closeness)
{
    return {Closeness::Mean, Closeness::Custom};
}
// The unit of the "close" time.
enum class CloseTimeUnit : int { Hours = 0, Days = 1, Weeks = 2, Months = 3, Years = 4 };
// Its values, first to last.
constexpr std::pair<CloseTimeUnit, CloseTimeUnit> ChoicesOf(CloseTimeUnit)
{
    return {CloseTimeUnit::Hours, CloseTimeUnit::Years};
}

// The lag lists' entries: lags 1 to 7.
constexpr int kLagLevels = 7;

struct CSpaceTimeSettings : CRoutineSettings {
    bool correlatedWalk = false;
    // Saved with the page, not shown and not used.
    bool cwaIncludeCoVar = false;
    bool correlatedWalkCorrelogram = false;
    bool correlatedWalkPrediction = false;
    bool knoxIndex = false;
    bool mantelIndex = false;
    bool spatialTemporalAverage = false;
    // The routines are available (X, Y and Time assigned, no Direction);
    // taken at Compute.
    bool available = false;
    int cwaDLagLevel = 0; // lag = index + 1 (of kLagLevels)
    WalkMethod cwaDistMethod = WalkMethod::Mean;
    WalkMethod cwaTimeMethod = WalkMethod::Mean;
    WalkMethod cwaBearingMethod = WalkMethod::Mean;
    int cwaPDistLevel = 0;
    int cwaPTimeLevel = 0;
    int cwaPBearingLevel = 0;
    Closeness knoxCloseMethod = Closeness::Mean;
    double knoxCloseDist = 1.0;
    MeasureUnit knoxCloseDistUnit = MeasureUnit::Miles;
    double knoxCloseTime = 1.0;
    CloseTimeUnit knoxCloseTimeUnit = CloseTimeUnit::Days;
    int knoxSimulations = 0;
    bool mantelAdj = false;
    int mantelSimulations = 0;
    int spatialTemporalSpanNum = 5;
    COutputSelection walkPredictionOut; // CWalkPOutput_
    COutputSelection correlogramOut; // CWalkCgramOutput_
    COutputSelection averageOut; // SpatialTemporalOutput_
    COutputSelection averagePathOut; // SpatialTemporalGraphOutput_

    // The key prefixes of the page's output selectors: the correlated walk's
    // correlogram, diagnostics and prediction, and the moving average and its
    // path.
    static constexpr const char* kCorrelogramOutputPrefix = "CWalkCgramOutput_";
    static constexpr const char* kDiagnosticsOutputPrefix = "CWalkOutput_";
    static constexpr const char* kPredictionOutputPrefix = "CWalkPOutput_";
    static constexpr const char* kMovingAverageOutputPrefix = "SpatialTemporalOutput_";
    static constexpr const char* kMovingAveragePathPrefix = "SpatialTemporalGraphOutput_";

    // Every option, in the order of the parameter files.
    static const CFieldTable<CSpaceTimeSettings>& Fields();
};

// Rows 54 Knox, 55 Mantel, 56 moving average, 57 correlogram, 58 diagnostics,
// 59 prediction, with their classes.
std::vector<CRoutineRow> SpaceTimeRows();
