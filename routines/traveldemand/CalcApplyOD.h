#pragma once
// "Apply predicted origin-destination model" (ApplyOD): the predicted trips
// between every origin and destination zone by the gravity model with the
// balancing coefficients the calibration saved, T_ij = A_i O_i^a B_j D_j^b
// f_ij; cells below the minimum become 0 and the rest are scaled to the
// origin total. Writes the predicted trip table (every pair, origin-major),
// the intra-zonal flows as the point layer "PODTPoints" and the largest
// flows as the line layer "PODT", and lists the flows, largest first, in a
// row window.
//
// A row routine of the framework (app/calc/RowRoutine.h): kApplyODRoutine
// prepares the zones, the coefficients and the function, takes each row of
// impedances, predicts and sorts the flows, writes the table and the layers
// and shows its page (the zone-pair routines' layout) as the routine class
// "CCalcApplyOD".
//
// No Qt here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/traveldemand/GravityRoutine.h"

class CDistanceMatrix;

struct ODFlow {
    std::int32_t origin = 0;
    std::int32_t destination = 0;
    double trips = 0.0;
};

// What one pass works on: the model, the coefficients read, the impedance
// matrix each row fills and the distances' rows.
struct CApplyODState {
    // Why the routine cannot run (empty: it can).
    std::string error;
    std::string coefficientsFile;
    CGravityModel model;
    std::vector<double> A, B;
    std::vector<double> F; // nO rows of nD
    std::shared_ptr<CDistanceMatrix> matrix;
    std::unique_ptr<std::atomic<long long>> unjoined = std::make_unique<std::atomic<long long>>(0);
};

struct CApplyODResult {
    // Why the routine could not run or predict (empty: it predicted).
    std::string error;
    // The zones, coefficients and function were read (the window runs over
    // every pair).
    bool ready = false;
    std::string functionName;
    std::string coefficientsFile;
    int origins = 0, destinations = 0;
    std::vector<std::string> originIds, destIds;
    // The zones' places, and where the external zone is drawn.
    std::vector<double> ox, oy, dx, dy;
    double externalX = 0.0, externalY = 0.0;
    // The flows in table order (origin-major), and their order largest
    // first (equal flows in table order).
    std::vector<ODFlow> flows;
    std::vector<std::int32_t> order;
    long long unjoinedPairs = 0;
};

extern const CRowRoutineDefinition<CODModelSettings, CApplyODState, CApplyODResult> kApplyODRoutine;
using CApplyODRoutine = CRowRoutineAdapter<CODModelSettings, CApplyODState, CApplyODResult>;
