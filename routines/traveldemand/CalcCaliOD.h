#pragma once
// "Calibrate origin-destination model" (CaliOD): the balancing coefficients
// of the gravity model from the zones' predicted trip totals and an
// impedance function of the distances between the zones: A per origin zone
// (constraint 0), B per destination zone (constraint 1), or both by repeated
// balancing (constraint 2). Rows of the origin-to-destination distance
// matrix (destination-to-origin for constraint 1) arrive from the run's row
// workers; the impedance function is made and initialised while the routine
// is prepared, so no row waits for it. The balancing runs once every row has
// arrived, and the coefficients table is written from the result.
//
// A row routine of the framework (app/calc/RowRoutine.h): kCaliODRoutine
// prepares the zones and the function, takes each row, balances, writes the
// table and shows its page (the zone-pair routines' layout: the head, the
// times, the zone pairs the street network does not join, the window of
// coefficients and the table's failure) as the routine class "CCalcCaliOD".
//
// No Qt here.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/traveldemand/Gravity.h"
#include "routines/traveldemand/GravityRoutine.h"

class CDistanceMatrix;

// What one pass works on: the model, the coefficients each row sets, the
// impedances the doubly constrained balancing holds and the distances' rows.
struct CCaliODState {
    // Why the routine cannot run (empty: it can).
    std::string error;
    ODConstraint constraint = ODConstraint::Origins;
    double originExponent = 1.0, destExponent = 1.0;
    CGravityModel model;
    std::vector<double> A, B;
    std::unique_ptr<CGravityBalance> balance; // constraint 2: F held once
    int iterations = 1; // the balancing's calls (BalanceCaliOD)
    std::shared_ptr<CDistanceMatrix> matrix;
    // The zone pairs the street network joins by no path (the row workers
    // count them).
    std::unique_ptr<std::atomic<long long>> unjoined = std::make_unique<std::atomic<long long>>(0);
};

struct CCaliODResult {
    // Why the routine could not run (empty: it ran).
    std::string error;
    std::string functionName;
    ODConstraint constraint = ODConstraint::Origins;
    int origins = 0, destinations = 0;
    std::vector<double> A, B;
    int iterations = 1;
    bool converged = true;
    double lastChange = 0.0;
    long long unjoinedPairs = 0;
};

// The doubly constrained model's balancing: at most this many calls, until
// the change of a call is at most the tolerance.
inline constexpr int kMaxBalanceCalls = 15;
inline constexpr double kBalanceTolerance = 1e-6;

extern const CRowRoutineDefinition<CODModelSettings, CCaliODState, CCaliODResult> kCaliODRoutine;
using CCaliODRoutine = CRowRoutineAdapter<CODModelSettings, CCaliODState, CCaliODResult>;
