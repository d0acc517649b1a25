#pragma once
// Nearest-neighbour analysis: for every primary point the distances to its K
// nearest other points (with a border, the distance to the border counts as
// a neighbour), the mean distance of each order compared with the mean
// expected under complete spatial randomness, over an area (direct, network
// or spherical distance) or along a street network of known length
// (Manhattan distance). Writes a report, an optional dBase table and offers a
// graph of the order indexes.
//
// A routine of the framework (app/calc/Routine.h): Nna is the statistic;
// kNnaRoutine runs it with its report, its table and its graph as the
// routine class "CCalcNna".
#include <memory>
#include <optional>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/description/DistanceAnalysisRoutines.h"

// One order of neighbours: the mean distance to the k-th nearest neighbour,
// the mean expected under complete spatial randomness and their ratio.
struct CNnaOrder {
    double mean = 0.0;
    double expected = 0.0;
    double index = 0.0;
};

// The Clark-Evans comparison over one area (in the square of the data unit).
struct CNnaAreaTest {
    double area = 0.0;
    double expected = 0.0; // mean random distance
    double dispersed = 0.0; // mean distance of a perfectly dispersed pattern
    double index = 0.0;
    double standardError = 0.0;
    double z = 0.0;
    // The p-value classes of Z (0: not significant).
    double pOneTail = 0.0;
    double pTwoTail = 0.0;
};

// The comparison along a street network of the run's length.
struct CNnaLinearTest {
    double length = 0.0;
    double expected = 0.0; // mean random linear distance
    double index = 0.0;
    double standardError = 0.0;
    double t = 0.0;
    int degreesOfFreedom = 0;
    // The two-tailed p-value of t, and as the report gives it: 0 when it is
    // above 0.05 or not a number (not significant, printed "n.s."),
    // otherwise p but at least 0.000001.
    double p = 0.0;
    double pReported = 0.0;
};

struct CNnaResult {
    enum class Outcome {
        Computed,
        // Manhattan distance without the street network's length.
        NoNetworkLength,
        // Fewer than two points.
        InsufficientData,
    };
    Outcome outcome = Outcome::Computed;
    int sampleSize = 0;
    int ordersAsked = 1;
    // The nearest distances (order 1): mean, standard deviation (areal and
    // linear analyses each take theirs), least and largest.
    double mean = 0.0;
    double standardDeviation = 0.0;
    double minDistance = 0.0;
    double maxDistance = 0.0;
    // Areal analysis: over the bounding rectangle, and over the user's
    // study area when one is given.
    std::optional<CNnaAreaTest> rectangle;
    std::optional<CNnaAreaTest> userArea;
    // Linear analysis (Manhattan distance).
    std::optional<CNnaLinearTest> linear;
    // The orders reported, from 1: those every point reached (linear: below
    // the sample size).
    std::vector<CNnaOrder> orders;
};

CNnaResult Nna(const CRoutineInputs& inputs, const CNnaSettings& settings, CExecutor& executor, CProgress& progress);

// The graph of the order indexes with the line of index 1.
std::unique_ptr<CGraphData> NnaGraph(const CNnaSettings& settings, const CNnaResult& result, int button);

extern const CRoutineDefinition<CNnaSettings, CNnaResult> kNnaRoutine;
using CNnaRoutine = CRoutineAdapter<CNnaSettings, CNnaResult>;
