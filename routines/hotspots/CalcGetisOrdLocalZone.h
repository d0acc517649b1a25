#pragma once
// The local Getis-Ord statistic of zones: for every zone the share G_i of the
// total intensity of all other zones that lies within the search distance of
// it, with its expected value, variance and z score under randomness, and
// with simulation runs a pseudo-significance envelope from the intensities
// permuted among the fixed locations.
//
// A row routine (RowRoutine.h) whose main step reads the rows of the cached
// distance matrix of the primary set with itself through its executor: each
// row gives zone i's distances, from which its neighbours (d / f <= D, a
// neighbour exactly at D counts) are taken once. The neighbours do not
// depend on the intensities, so every run is summed from the same rows,
// each row made once. The runs go through the simulation engine
// (app/calc/Envelope.h, Simulation.h): the null model kGetisOrdLocalRuns
// names (the intensities permuted among the zones, each run a uniformly
// random permutation of the one before it, from the routine's seed:
// SeedClock() + seed) draws the R runs in order; the statistic of the batch
// of runs sums each zone's neighbours' intensities of every run; the summary
// gives each zone's envelope. Nothing of size n x n is kept; the runs are
// laid out a batch at a time (LocalRunsAtOnce: every run when they take at
// most kLocalLayoutBytes), each batch's rows made for it, and of their
// statistics the engine keeps each zone's ends for its envelope: a count of
// runs whose memory the machine cannot give is refused before the rows
// start (LocalRunsRefusal). The dumps of the runs draw them again
// (CLocalReplay).
//
// Results: rows on the row page and the dBase table "LGetis-Ord"; with the
// Options page's dump, the permuted zones of each run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Envelope.h"
#include "app/calc/RowRoutine.h"
#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

// The runs of the local Getis-Ord: the intensities permuted among the
// zones, the envelopes at the floor of their ranks.
inline constexpr CLocalRunsDefinition kGetisOrdLocalRuns {&PermuteValues, kGetisOrdLocalRanks};

// The statistic of every zone.
struct CGetisOrdLocalResult {
    CLocalZones zones;
    // The data set has no intensities: nothing is computed.
    bool noIntensity = false;
    // Every row was summed and every run drawn: the values below are made.
    bool complete = false;
    // Why the runs could not be drawn (empty when they were).
    std::string drawError;
    // Data distance units per unit of the search distance.
    double unitFactor = 1.0;
    // By zone: G_i with its moments and the neighbours within the distance.
    std::vector<CLocalGResult> g;
    std::vector<int> neighbours;
    // The runs: each zone's envelope (none without runs).
    CSimulationSummary summary;
    // The envelope of zone i (zeros without runs).
    const CEnvelope& Envelope(int i) const;
    // The intensities of run k (0 the real ones), zone by zone, drawn again
    // from the start.
    std::vector<double> RunIntensities(int run) const;

    // The runs' intensities, drawn again.
    CLocalReplay replay;
};

// What a computation works on: the zones, their rows and the runs.
struct CGetisOrdLocalState {
    CLocalZones zones;
    std::shared_ptr<CRowIterator> source;
    std::function<unsigned()> seed;
    double unitFactor = 1.0;
    double distance = 0.0;
    double t1 = 0.0, t2 = 0.0;
    std::vector<CLocalGResult> g;
    std::vector<int> neighbours;
    std::vector<unsigned char> rowSeen;
    // The runs laid out at once.
    int runsAtOnce = 1;
    CLocalRuns zoneRuns;
    CLocalReplay replay;
    CSimulationSummary summary;
    std::string drawError;
};

extern const CRowRoutineDefinition<CHotSpotZonesSettings, CGetisOrdLocalState, CGetisOrdLocalResult>
    kGetisOrdLocalZoneRoutine;
