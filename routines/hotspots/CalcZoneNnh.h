#pragma once
// Zonal nearest-neighbour hierarchical clustering: the hierarchical
// clustering of zone centres that carry a count of incidents in their weight
// or intensity. Zones close to each other are grouped; seeds are chosen by
// their score (value x neighbour count), and a group is a cluster when it has
// at least 3 zones and, in the first order, at least the first-order minimum
// of points (the sum of its zones' values); higher orders cluster the centres
// of the order before (3 at least). Each cluster reports its zones and its
// points; the "ZNNH" table, the ellipse ("ZNNH<order>") and hull
// ("CZNNH<order>") layers and the simulation runs are those of the plain
// clustering (the table's "Points" holds the zone count). The random zones
// of a simulation run carry the real zones' values in turn.
//
// The row routine kZoneNnhRoutine (CalcClusterNnh.h), whose statistic is
// ZoneNnh.
#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/ZoneSettings.h"

extern const CNnhDefinition kZoneNnhRoutine;

// The zones page's record as the zonal clustering reads it.
CNnhRoutineSettings ZoneNnhSettingsOf(const CHotSpotZonesSettings& settings);

CNnhClusters ZoneNnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress);
