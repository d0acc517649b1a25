#pragma once
// Observed origin-destination trips: each trip goes to its nearest origin
// zone and its nearest destination zone (of equally near zones the first in
// file order), the trips of every zone pair are counted, and the pairs are
// ranked by their counts. The zone IDs come from the zone files' ID columns
// and are checked before anything is counted.
//
// No Qt here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DataPoint.h"

class CExecutor;
class CPointSet;

// The zones of one side: locations and IDs, once per zone.
struct CODZones {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::string> ids;
    int Count() const { return static_cast<int>(x.size()); }
};

// The X and Y of every point of a set (IDs left empty).
CODZones ZonesOfSet(const CPointSet* set);

// The trips: origin X, Y and destination X, Y of each, and how to measure.
struct CODTripData {
    std::vector<double> originX, originY, destX, destY;
    DistanceFunc distance;
    // The distance is the plain Euclidean one (a grid index may serve it).
    bool euclidean = false;
    int Count() const { return static_cast<int>(originX.size()); }
};

// The trip data set's points: the location is the origin, the destination
// X is carried as the weight and the destination Y as the intensity.
CODTripData TripsOfSet(const CPointSet& set);

// The zone IDs of one side: the zone file's ID column, record i for zone i,
// trimmed at both ends; records beyond the zone count are ignored.
struct CZoneIdRead {
    enum Outcome { Read, CannotOpen, TooFewRecords, NoField };
    Outcome outcome = Read;
    std::string reason; // CannotOpen: why
    std::vector<std::string> ids;
};
CZoneIdRead ReadZoneIds(const std::string& file, const std::string& column, int zoneCount);

// The checks of the IDs that follow their reading, in order: origin IDs,
// then destination IDs, that are all blank (two zones or more), duplicate
// origin IDs, an "External" destination (any case), duplicate destination
// IDs, a destination ID that is no origin ID. The first failure's text, or
// empty.
std::string CheckZoneIds(const std::vector<std::string>& originIds, const std::vector<std::string>& destIds);

// The mismatch texts of a case (1..4) for the origin and the destination side.
const char* OriginMismatchText(int zoneCase);
const char* DestinationMismatchText(int zoneCase);
// The case of the two file lists' texts.
int ZoneCase(const std::string& originText, const std::string& destText);

// The nearest zone of each location: the zone whose distance is smallest,
// the first in file order of equal minima (as a scan that replaces the best
// only when strictly nearer). Chunks of locations run on the executor's
// workers (a network measure on the calling thread alone); the result does
// not depend on their number. progress(done) is called from the calling
// thread with the locations done so far and returns false to stop (the
// result is then incomplete). A worker's failure is thrown again here.
std::vector<int> NearestZones(const std::vector<double>& x, const std::vector<double>& y, const CODZones& zones,
    const DistanceFunc& distance, bool euclidean, CExecutor& executor,
    const std::function<bool(int done)>& progress = nullptr);

// One cell of a row of the count table: the destination zone and its trips.
struct ODPairCell {
    std::int32_t destination = 0;
    std::int32_t trips = 0;
};

// The count table: nO rows of nD cells, origin-major.
struct CODTripTable {
    int nO = 0;
    int nD = 0;
    std::vector<std::int32_t> trips;
    std::int32_t At(int i, int j) const { return trips[static_cast<std::size_t>(i) * nD + j]; }
};
CODTripTable CountTrips(const std::vector<int>& originZone, const std::vector<int>& destZone, int nO, int nD);

// One entry of the ranked list.
struct ODRankedPair {
    int origin = 0;
    int destination = 0;
    std::int32_t trips = 0;
};
// The first `limit` pairs in ranked order: every row sorted by trips,
// largest first (equal counts in destination order), then the rows merged,
// the most trips first and the lowest origin row on ties.
std::vector<ODRankedPair> RankPairs(const CODTripTable& table, long long limit);

// The pairs that are one zone (the zones both an origin and a destination):
// with one data set on both sides every (i, i); otherwise (i, j) with equal
// X, equal Y and equal IDs; in table order.
std::vector<std::pair<int, int>> IntraZonalPairs(const CODZones& origins, const CODZones& dests, bool sameSet);
