#pragma once
// "Mode split" (ModeSplit): the predicted trips of every origin-destination
// pair divided over up to five travel modes. Each mode's impedance function
// is evaluated on the straight-line distance between the zones (its default
// impedance) or on the distance along the mode's own street network; a
// mode's share of a pair is its value over the sum of every mode's value.
// Writes one table per mode (TMode1..5, every pair in pair order), the
// pairs with the most trips of each mode as lines (TripMode1..5), the
// intra-zonal trips as points (TripMode1Points..5) and lists every pair in a
// row window.
//
// A row routine of the framework (app/calc/RowRoutine.h): kModeSplitRoutine
// prepares the zones, the trips and the modes' functions; its main step
// builds the modes' networks while the rows of straight-line distances
// arrive from the run's row workers (a row waits until the networks are
// built); each row writes only its own pairs of the per-mode arrays; the
// result orders each mode's pairs, and the tables and layers are written
// from it. Its page is the zone-pair routines' layout, as the routine class
// "CCalcModeSplit".
//
// No Qt here.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/traveldemand/ModeSplitSettings.h"

class CDecayFunction;
class CDistanceMatrix;
class CNetworkPointSet;
class CNetworkSkims;
class CPathSearch;
class CPointSet;

// The external-zone impedance and the threshold of a mode bound to a network
// measured as the description says, for the setup page's impedance in its
// unit and the mode's minimum impedance: F in the network's measure and U
// (compared with straight-line distances) in data units. fac(u) is the data
// units in one unit u for the data unit.
void NetworkModeLimits(const CNetworkDescription& network, int dataUnit, double externalImpedance,
    MeasureUnit externalUnit, double minimumImpedance, double& F, double& U);

// A mode's figures.
struct CModeSplitMode {
    bool used = false;
    // Its distances along its own street network.
    bool network = false;
    std::string name;
    std::string functionName;
    // The external zone's impedance, the intra-zonal length of a default
    // mode and the threshold below which a network mode has no share.
    double F = 0.0, G = 0.0, U = 0.0;
    // Its trips in pair order (i x destinations + j), and its pairs most
    // trips first (equal trips in pair order).
    std::vector<double> trips;
    std::vector<int> sorted;
};

struct CModeSplitResult {
    // Why the routine could not run (empty: it split the trips).
    std::string error;
    // The networks could not be built (the error banner says why) or the run
    // was stopped: the rows were given up and nothing is written.
    bool givenUp = false;
    std::array<CModeSplitMode, kModeCount> modes;
    std::vector<std::string> originIds, destIds;
    // The zones' places, and where the external zone is drawn.
    std::vector<double> ox, oy, dx, dy;
    double externalX = 0.0, externalY = 0.0;
    // Trip records without a number (taken as 0).
    int skippedTrips = 0;
    // Zone pairs the street network joins by no path (measured along a
    // straight line).
    long long unjoinedPairs = 0;
    int OriginCount() const { return static_cast<int>(originIds.size()); }
    int DestinationCount() const { return static_cast<int>(destIds.size()); }
};

// A mode while the rows are split: its function, its network and the path
// searches of the row workers (lent one per row).
struct CModeSplitWork {
    std::unique_ptr<CDecayFunction> function;
    std::unique_ptr<CNetworkPointSet> nodes;
    std::unique_ptr<CNetworkSkims> skims;
    std::unique_ptr<std::mutex> searchGuard = std::make_unique<std::mutex>();
    std::vector<std::unique_ptr<CPathSearch>> searches;
    CModeSplitWork();
    CModeSplitWork(CModeSplitWork&&) noexcept;
    CModeSplitWork& operator=(CModeSplitWork&&) noexcept;
    ~CModeSplitWork();
};

// What one pass works on: the result as the rows fill it, the modes' work,
// the predicted trips and the distances' rows.
struct CModeSplitState {
    CModeSplitResult result;
    std::array<CModeSplitWork, kModeCount> work;
    std::vector<double> predicted; // origins x destinations, pair order
    std::shared_ptr<CDistanceMatrix> matrix;
    // Set by the main step: the networks are built (the rows go on), or
    // they could not be or the run was stopped (the rows give up).
    std::unique_ptr<std::atomic<bool>> networksReady = std::make_unique<std::atomic<bool>>(false);
    std::unique_ptr<std::atomic<bool>> givenUp = std::make_unique<std::atomic<bool>>(false);
    std::unique_ptr<std::atomic<long long>> unjoined = std::make_unique<std::atomic<long long>>(0);
};

extern const CRowRoutineDefinition<CModeSplitSettings, CModeSplitState, CModeSplitResult> kModeSplitRoutine;
using CModeSplitRoutine = CRowRoutineAdapter<CModeSplitSettings, CModeSplitState, CModeSplitResult>;

// The routine's row (35, on "Mode split") with its class.
std::vector<CRoutineRow> ModeSplitRows();
