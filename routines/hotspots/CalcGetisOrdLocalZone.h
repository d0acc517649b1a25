#pragma once
// The local Getis-Ord statistic of zones: for every zone the share G_i of the
// total intensity of all other zones that lies within the search distance of
// it, with its expected value, variance and z score under randomness, and
// with simulation runs a pseudo-significance envelope from the intensities
// permuted among the fixed locations.
//
// A row routine (RowRoutine.h) on the cached distance matrix of the primary
// set with itself: each row gives zone i's distances, from which its
// neighbours (d / f <= D, a neighbour exactly at D counts) are taken once.
// The neighbours do not depend on the intensities, so every run is computed
// from the same rows in one pass: the generic local simulation
// (app/calc/Envelope.h) draws R runs of the null model, the intensities
// permuted among the zones (each run a uniformly random permutation of the
// one before it, from the routine's seed: SeedClock() + seed), by the main
// step as the rows start or by the row worker that needs them first; each
// row sums its neighbours' intensities of every run, and the simulation
// makes the zone's envelope of them. Nothing of size n x n is
// kept; the runs take n x (R + 1) values. Per-zone values are written at the
// zone's own index.
//
// Results: rows on the row page and the dBase table "LGetis-Ord"; with the
// Options page's dump, the permuted zones of each run.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Envelope.h"
#include "app/calc/RowRoutine.h"
#include "platform/MadeOnce.h"
#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

// The statistic of every zone.
struct CGetisOrdLocalResult {
    CLocalZones zones;
    // The data set has no intensities: nothing is computed.
    bool noIntensity = false;
    // Every row came and the runs were drawn: the values below are made.
    bool complete = false;
    // Why the runs could not be drawn (empty when they were).
    std::string drawError;
    // Data distance units per unit of the search distance.
    double unitFactor = 1.0;
    // By zone: G_i with its moments, the neighbours within the distance and
    // the envelope of its runs (zeros without runs).
    std::vector<CLocalGResult> g;
    std::vector<int> neighbours;
    std::vector<CEnvelope> envelope;
    // G_i of run k (0 the real data); 0 for a zone not summed.
    double RunG(int run, int i) const;
    // The intensities of run k (0 the real ones), zone by zone.
    std::vector<double> RunIntensities(int run) const { return zoneRuns.Run(run); }

    // By zone: G of runs 0..R, and whether the zone's values were made.
    CLargeDoubles runG;
    std::unique_ptr<std::atomic<bool>[]> summed;
    CLocalRuns zoneRuns;
};

// What a pass works on: the zones, their rows' slots and the runs.
struct CGetisOrdLocalState {
    CLocalZones zones;
    std::shared_ptr<CRowIterator> source;
    double unitFactor = 1.0;
    double distance = 0.0;
    double t1 = 0.0, t2 = 0.0;
    std::vector<CLocalGResult> g;
    std::vector<int> neighbours;
    std::vector<unsigned char> rowSeen;
    std::vector<CEnvelope> envelope;
    // By zone: G of runs 0..R, written when the zone is summed (made by the
    // first zone summed, unset until then: not on the drawing thread).
    CLargeDoubles runG;
    std::unique_ptr<CMadeOnce> runGMade;
    std::unique_ptr<std::atomic<bool>[]> summed;
    // The runs and the zones' envelopes.
    std::unique_ptr<CLocalSimulation> simulation;
};

extern const CRowRoutineDefinition<CHotSpotZonesSettings, CGetisOrdLocalState, CGetisOrdLocalResult>
    kGetisOrdLocalZoneRoutine;
