#pragma once
// Risk-adjusted nearest-neighbour hierarchical clustering: hierarchical
// clustering whose first-order threshold varies with an underlying risk.
// Before the incidents are paired, a kernel density surface of the risk set
// (the secondary file, e.g. the population at risk, or the incidents
// themselves) is estimated over a grid of at most 200 columns (from the rows
// of distances from every cell centre to every risk point), scaled to the
// number of incidents, and each cell gets its own threshold: short where the
// risk is high, long where it is low. A pair of incidents is recorded,
// counted and joined when its distance is within the smaller of the two
// cells' thresholds. Orders above the first, the report, the outputs ("RNNH"
// table, "RNNH<order>" / "CRNNH<order>" layers) and the simulation runs are
// those of the plain clustering; with the incidents as risk set every
// simulation run first estimates the surface of its own random points.
//
// The row routine kRnnhRoutine (CalcClusterNnh.h), whose statistic is
// ClusterRnnh.
#include "routines/hotspots/CalcClusterNnh.h"

extern const CNnhDefinition kRnnhRoutine;

// Page I's record as the risk-adjusted clustering reads it.
CNnhRoutineSettings RnnhSettingsOf(const CHotSpot1Settings& settings);

CNnhClusters ClusterRnnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress);
