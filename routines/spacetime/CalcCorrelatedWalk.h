#pragma once
// Correlated walk analysis: the incidents of one offender in time order seen
// as a walk of intervals (time, distance and bearing of each step).
// - Diagnostics: each interval variable regressed on its value L intervals
//   earlier.
// - Correlogram: the correlations of each variable with itself at lags 0 to
//   7 (at most n - 4), plain and adjusted by (N - k) / N, a summary of the
//   walk in input order, the "CWAC" table and a graph.
// - Prediction: the next interval's time, distance and bearing by mean,
//   median or lag regression, the predicted time and location, and the
//   layers "PredDestL", "PW", "POrigL", "Path" and "Events".
// Equal times keep their input order.
//
// Routines of the framework (app/calc/Routine.h) over the page's whole
// record: WalkDiagnostics, WalkCorrelogram and WalkPrediction are the
// statistics; kWalkDiagnosticsRoutine, kWalkCorrelogramRoutine and
// kWalkPredictionRoutine run them as the routine classes
// "CCalcCorrelatedWalk", "CCalcCorrelatedWalkCgram" and
// "CCalcCorrelatedWalkPred". Too few points for the walk or its lags refuse
// the data (CRoutineRefusal: "Not enough points, require: 5, found: 4",
// "Not enough points for the required lag level").
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "routines/spacetime/SpaceTimeStats.h"

struct CWalkDiagnosticsResult {
    int sampleSize = 0;
    // The lag (1 to 7) and the intervals of the walk (sampleSize - 1).
    int lag = 1;
    int intervals = 0;
    // The degrees of freedom: of the lag regressions (sampleSize - lag - 1),
    // and of their residual and total sums of squares over the pairs
    // regressed (intervals - lag pairs: less 2 and less 1).
    int degreesOfFreedom = 0;
    int residualDf = 0;
    int totalDf = 0;
    // By WALK_DISTANCE, WALK_TIME, WALK_BEARING.
    std::array<SimpleRegression, 3> regressions {};
};

struct CWalkCorrelogramResult {
    int sampleSize = 0;
    int maxLag = 0;
    // By variable, lags 0..maxLag (lag 0 is 1), and adjusted: times
    // (N - k) / N at lag k (N the number of intervals).
    std::array<std::vector<double>, 3> correlations;
    std::array<std::vector<double>, 3> adjustedCorrelations;
    // The walk in the order the points were read: the distance from the
    // first to the last point, the square root of the sum of squared steps,
    // their ratio (0 without steps) and the compass bearing of the first to
    // the last point.
    double finalDistance = 0.0;
    double walkDistance = 0.0;
    double drift = 0.0;
    double finalBearing = 0.0;
    // The bearing a random walk is expected to end on.
    double expectedBearing = 0.0;

    // Correlation of the variable at lag k, adjusted or not.
    double Correlation(int selector, int lag, bool adjusted = false) const;
};

struct CWalkPredictionResult {
    int sampleSize = 0;
    // By WALK_DISTANCE, WALK_TIME, WALK_BEARING: the method (WalkMethod),
    // the lag (1 to 7), the predicted interval (the bearing in compass
    // degrees; a negative time made 0) and the event (from 0, in time
    // order) it is counted from.
    std::array<int, 3> methods {};
    std::array<int, 3> lags {1, 1, 1};
    std::array<double, 3> predicted {};
    std::array<int, 3> reference {};
    // The time interval as predicted, when it was negative.
    std::optional<double> negativeTime;
    // The predicted location and time; none when distance and bearing are
    // counted from different events.
    struct Location {
        double x = 0.0;
        double y = 0.0;
        double time = 0.0;
    };
    std::optional<Location> location;
};

CWalkDiagnosticsResult WalkDiagnostics(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor& executor, CProgress& progress);
CWalkCorrelogramResult WalkCorrelogram(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor& executor, CProgress& progress);
CWalkPredictionResult WalkPrediction(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor& executor, CProgress& progress);

// The correlogram's graph: plain or adjusted correlations over lags 0 to 7.
std::unique_ptr<CGraphData> CorrelogramGraph(const CWalkCorrelogramResult& result, bool adjusted);

extern const CRoutineDefinition<CSpaceTimeSettings, CWalkDiagnosticsResult> kWalkDiagnosticsRoutine;
extern const CRoutineDefinition<CSpaceTimeSettings, CWalkCorrelogramResult> kWalkCorrelogramRoutine;
extern const CRoutineDefinition<CSpaceTimeSettings, CWalkPredictionResult> kWalkPredictionRoutine;
