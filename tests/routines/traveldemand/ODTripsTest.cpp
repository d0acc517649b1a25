// Observed origin-destination trips: the nearest zones, the counts and the
// ranking against tools/verify/od_trips_reference.py (numpy argmin, add.at),
// the zone-ID checks, and the routine's table, layers, report and
// re-display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "app/calc/RunOwner.h"
#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "routines/traveldemand/CalcOriginDestinTripNum.h"
#include "routines/traveldemand/ODTrips.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TableTestUtil.h"

namespace {

using Cell = std::tuple<int, int, int>;

// The generator of the reference script.
struct Lcg {
    // The state between draws. It must start below 2^31, as the seeds used here do, and the
    // modulus keeps it there.
    unsigned long long s;
    int operator()(int m)
    {
        // Both the multiplier and the state are below 2^31, so the product stays below 2^62 and
        // does not wrap in 64 bits. The sequence is therefore the same on every platform, which
        // the expected numbers below depend on.
        s = (1103515245ULL * s + 12345ULL) % 2147483648ULL;
        // The result lies in 0 to m - 1, so draw(41) gives the whole numbers 0 to 40. A zero m
        // would divide by zero.
        return static_cast<int>(s % static_cast<unsigned long long>(m));
    }
};

// One complete input of the assignment: the two zone lists, and the trips with the distance
// function and the flag that go with them. CheckFixture runs it and LcgRun writes it out as files.
struct Fixture {
    CODZones origins, dests;
    CODTripData trips;
};

// Grows the three parallel arrays together. A zone is known by its index in them, and that index
// is what the expected tables below list, so the order of the calls matters.
void AddZone(CODZones& zones, double x, double y, const std::string& id)
{
    zones.x.push_back(x);
    zones.y.push_back(y);
    zones.ids.push_back(id);
}

// Keeps the four coordinate arrays of the trips at the same length; entry t of each belongs to
// trip t.
void AddTrip(CODTripData& trips, double ox, double oy, double dx, double dy)
{
    trips.originX.push_back(ox);
    trips.originY.push_back(oy);
    trips.destX.push_back(dx);
    trips.destY.push_back(dy);
}

// Four zones at the corners of a 10 by 10 square, the same on both sides, with trip ends placed at
// equal distances from two or four corners. The coordinates are small whole numbers, so the ties
// are exact in floating point.
Fixture Ties()
{
    Fixture f;
    const char* ids[] = {"A", "B", "C", "D"};
    const double xy[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    for (int i = 0; i < 4; ++i) {
        AddZone(f.origins, xy[i][0], xy[i][1], ids[i]);
        AddZone(f.dests, xy[i][0], xy[i][1], ids[i]);
    }
    // The first trip starts at (5, 0), halfway between A and B, and ends at (10, 5), halfway
    // between B and D. The lower index wins both times, so it counts as A to B, cell (0, 1). The
    // fourth trip repeats it, which gives that cell its count of 2.
    for (auto t : {std::array<double, 4> {5, 0, 10, 5}, {5, 5, 5, 5}, {9, 9, 1, 1}, {5, 0, 10, 5}, {10, 5, 0, 5}})
        AddTrip(f.trips, t[0], t[1], t[2], t[3]);
    f.trips.distance = DistanceFunc(&EuclideanDistance);
    f.trips.euclidean = true;
    return f;
}

// Fifteen origins, ten destinations and 300 trips on whole coordinates from 0 to 40. The order of
// the draws is part of the fixture: one draw more, less or elsewhere shifts each value after it
// and invalidates the expected tables.
Fixture LcgFixture()
{
    Fixture f;
    Lcg draw {20261213};
    for (int i = 0; i < 15; ++i) {
        // The two draws stand in separate declarators, so x is drawn before y. As arguments of one
        // call their order would be unspecified and the fixture could differ between compilers.
        const double x = draw(41), y = draw(41);
        char id[16];
        std::snprintf(id, sizeof id, "Z%02d", i + 1);
        AddZone(f.origins, x, y, id);
    }
    // Seven destinations that carry the ID of an origin, Z02, Z05, Z07, Z09, Z11, Z13 and Z15, but
    // draw a location of their own. Their IDs pass the check that each destination ID is found
    // among the origins.
    for (int k : {1, 4, 6, 8, 10, 12, 14}) {
        const double x = draw(41), y = draw(41);
        char id[16];
        std::snprintf(id, sizeof id, "Z%02d", k + 1);
        AddZone(f.dests, x, y, id);
    }
    // Three destinations that copy an origin with its location as well as its ID: Z03, Z06 and
    // Z10. They take destination indices 7, 8 and 9 and are the intra-zonal pairs expected further
    // down.
    for (int i : {2, 5, 9})
        AddZone(f.dests, f.origins.x[static_cast<std::size_t>(i)], f.origins.y[static_cast<std::size_t>(i)],
                f.origins.ids[static_cast<std::size_t>(i)]);
    for (int t = 0; t < 300; ++t) {
        const double ox = draw(41), oy = draw(41), dx = draw(41), dy = draw(41);
        AddTrip(f.trips, ox, oy, dx, dy);
    }
    f.trips.distance = DistanceFunc(&EuclideanDistance);
    f.trips.euclidean = true;
    return f;
}

// Six zones used on both sides and 40 trips, in a box of about a tenth of a degree from longitude
// -77.05 and latitude 38.88, in steps of 0.0001 degree.
Fixture LonLat()
{
    Fixture f;
    Lcg draw {777};
    for (int i = 0; i < 6; ++i) {
        const double x = -77.05 + draw(1000) * 1e-4;
        const double y = 38.88 + draw(1000) * 1e-4;
        AddZone(f.origins, x, y, "L" + std::to_string(i + 1));
    }
    f.dests = f.origins;
    for (int t = 0; t < 40; ++t) {
        const double ox = -77.05 + draw(1000) * 1e-4, oy = 38.88 + draw(1000) * 1e-4;
        const double dx = -77.05 + draw(1000) * 1e-4, dy = 38.88 + draw(1000) * 1e-4;
        AddTrip(f.trips, ox, oy, dx, dy);
    }
    // The flag and the function belong together. With the flag false the search is the plain scan
    // over the zones, which measures with the function given here.
    f.trips.distance = DistanceFunc(&GreatCircleDistance);
    f.trips.euclidean = false;
    return f;
}

// Walks the table row by row, so the cells come out by origin and then by destination. The
// expected lists must be written in that order, because the vectors are compared element by
// element.
std::vector<Cell> NonZero(const CODTripTable& table)
{
    std::vector<Cell> cells;
    for (int i = 0; i < table.nO; ++i)
        for (int j = 0; j < table.nD; ++j)
            if (table.At(i, j))
                cells.emplace_back(i, j, table.At(i, j));
    return cells;
}

// Takes the head of the ranked list. The count is capped at the list's length, so a list that is
// too short gives a shorter vector and a failed comparison, not a read past its end.
std::vector<Cell> Cells(const std::vector<ODRankedPair>& ranked, std::size_t count)
{
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < std::min(count, ranked.size()); ++k)
        cells.emplace_back(ranked[k].origin, ranked[k].destination, ranked[k].trips);
    return cells;
}

// What a fixture must give at each thread count. Empty zone lists mean that the zones of the
// single trips are not compared; the table and the ranking are checked in any case.
struct Expected {
    std::vector<int> originZones, destZones;
    std::vector<Cell> nonZero, rankedHead;
    // The smaller of the number of trips and the number of pairs: 5 of 16 for the ties, 150 for
    // 300 lattice trips on 15 by 10 pairs, and 36 for 40 trips on 6 by 6.
    std::size_t rankedCount;
    // Ranked pairs with at least one trip; the remaining ranked entries have a count of zero.
    int withTrips;
};

// Runs the whole chain, from nearest zones through counts to ranking, with one, two and eight
// threads against the same expectations. Neither the zones nor the order of ties may depend on how
// the trips are shared out among the threads.
void CheckFixture(const Fixture& f, const Expected& e)
{
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        CExecutor executor(threads);
        const auto o = NearestZones(f.trips.originX, f.trips.originY, f.origins, f.trips.distance, f.trips.euclidean, executor);
        const auto d = NearestZones(f.trips.destX, f.trips.destY, f.dests, f.trips.distance, f.trips.euclidean, executor);
        // The origin list decides for both, so a fixture gives either both zone lists or neither.
        if (!e.originZones.empty()) {
            EXPECT_EQ(o, e.originZones);
            EXPECT_EQ(d, e.destZones);
        }
        const CODTripTable table = CountTrips(o, d, f.origins.Count(), f.dests.Count());
        EXPECT_EQ(NonZero(table), e.nonZero);
        // The number of trips is the limit on the length of the ranking. No more pairs than that
        // can have trips, so the limit cuts off zero counts and never a counted pair.
        const auto ranked = RankPairs(table, f.trips.Count());
        EXPECT_EQ(ranked.size(), e.rankedCount);
        EXPECT_EQ(Cells(ranked, e.rankedHead.size()), e.rankedHead);
        EXPECT_EQ(std::count_if(ranked.begin(), ranked.end(), [](const ODRankedPair& p) { return p.trips > 0; }),
                  e.withTrips);
    }
}

} // namespace

TEST(ODTripsAssignment, ExactTiesGoToTheFirstZoneInFileOrder)
{
    // Five trips allow five ranked entries, but four pairs have trips. The fifth place goes to the
    // first empty cell in row order, (0, 2), with a count of 0.
    CheckFixture(Ties(), {{0, 0, 3, 0, 1},
                          {1, 0, 0, 1, 0},
                          {{0, 0, 1}, {0, 1, 2}, {1, 0, 1}, {3, 0, 1}},
                          {{0, 1, 2}, {0, 0, 1}, {1, 0, 1}, {3, 0, 1}, {0, 2, 0}},
                          5,
                          4});
}

TEST(ODTripsAssignment, LatticeTripsMatchNumpyArgminAndAddAt)
{
    const Fixture f = LcgFixture();
    // The zone lists are left empty, and the first twelve origin zones are compared separately
    // below. All 150 pairs fit under the limit of 300 trips, so the ranking holds 99 pairs with
    // trips and 51 without. Equal counts keep table order, as with (3, 5) before (8, 7) at 10
    // trips.
    CheckFixture(f, {{}, {},
                     {{0, 0, 1},  {0, 3, 2},  {0, 6, 3},   {0, 7, 3},   {0, 9, 2},  {1, 0, 1},  {1, 1, 1},  {1, 3, 1},
                      {1, 4, 1},  {1, 5, 1},  {1, 9, 1},   {2, 0, 6},   {2, 1, 2},  {2, 3, 3},  {2, 5, 2},  {2, 6, 2},
                      {2, 7, 4},  {2, 9, 3},  {3, 0, 6},   {3, 1, 1},   {3, 4, 1},  {3, 5, 10}, {3, 6, 2},  {3, 7, 9},
                      {3, 8, 2},  {3, 9, 4},  {4, 0, 2},   {4, 1, 1},   {4, 2, 3},  {4, 5, 1},  {4, 6, 1},  {4, 7, 1},
                      {4, 9, 1},  {5, 0, 9},  {5, 1, 3},   {5, 2, 1},   {5, 3, 5},  {5, 5, 8},  {5, 6, 6},  {5, 7, 6},
                      {5, 8, 1},  {5, 9, 5},  {6, 0, 3},   {6, 3, 1},   {6, 5, 1},  {7, 0, 7},  {7, 3, 1},  {7, 5, 4},
                      {7, 6, 4},  {7, 7, 1},  {7, 9, 3},   {8, 0, 7},   {8, 1, 4},  {8, 2, 2},  {8, 3, 4},  {8, 4, 2},
                      {8, 5, 16}, {8, 6, 6},  {8, 7, 10},  {8, 8, 3},   {8, 9, 2},  {9, 0, 2},  {9, 1, 2},  {9, 2, 1},
                      {9, 3, 2},  {9, 4, 1},  {9, 5, 3},   {9, 6, 1},   {9, 7, 4},  {10, 0, 5}, {10, 1, 3}, {10, 2, 2},
                      {10, 3, 3}, {10, 5, 13}, {10, 6, 2}, {10, 7, 3},  {10, 8, 3}, {10, 9, 3}, {11, 5, 2}, {11, 6, 2},
                      {11, 7, 1}, {11, 9, 2}, {12, 0, 3},  {12, 5, 1},  {12, 6, 1}, {12, 7, 1}, {12, 9, 1}, {13, 1, 1},
                      {13, 3, 1}, {13, 6, 1}, {13, 9, 1},  {14, 0, 3},  {14, 1, 1}, {14, 2, 1}, {14, 3, 2}, {14, 5, 5},
                      {14, 6, 4}, {14, 7, 2}, {14, 8, 2}},
                     {{8, 5, 16}, {10, 5, 13}, {3, 5, 10}, {8, 7, 10}, {3, 7, 9}, {5, 0, 9}, {5, 5, 8},
                      {7, 0, 7},  {8, 0, 7},   {2, 0, 6},  {3, 0, 6},  {5, 6, 6}, {5, 7, 6}, {8, 6, 6},
                      {5, 3, 5},  {5, 9, 5},   {10, 0, 5}, {14, 5, 5}, {2, 7, 4}, {3, 9, 4}},
                     150,
                     99});
    // The first trips' zones as the reference gives them.
    CExecutor four(4), one(1);
    const auto o = NearestZones(f.trips.originX, f.trips.originY, f.origins, f.trips.distance, true, four);
    EXPECT_EQ(std::vector<int>(o.begin(), o.begin() + 12), (std::vector<int> {0, 10, 7, 10, 10, 8, 9, 0, 10, 1, 10, 5}));
    // The grid index and the plain scan agree on every trip.
    const auto scan = NearestZones(f.trips.originX, f.trips.originY, f.origins, f.trips.distance, false, one);
    EXPECT_EQ(o, scan);
    // The three destinations copied from origins 2, 5 and 9. An ID shared at another place does
    // not make a pair: destination 0 is Z02 like origin 1, but (1, 0) is not in the list.
    EXPECT_EQ(IntraZonalPairs(f.origins, f.dests, false),
              (std::vector<std::pair<int, int>> {{2, 7}, {5, 8}, {9, 9}}));
}

TEST(ODTripsAssignment, LongitudeLatitudeTripsMeasureTheGreatCircle)
{
    // The first two lists give the zones of each trip in file order. Trips 0 and 32, counted from
    // zero, both go from zone 5 to zone 3, hence the cell {5, 3, 2}. The 36 pairs are fewer than
    // the 40 trips, so the ranking covers them all.
    CheckFixture(LonLat(), {{5, 3, 1, 3, 1, 3, 4, 1, 1, 2, 3, 4, 1, 1, 0, 1, 3, 4, 2, 2,
                             3, 1, 4, 4, 1, 4, 1, 5, 5, 4, 2, 5, 5, 4, 4, 1, 4, 3, 1, 5},
                            {3, 4, 2, 5, 4, 5, 3, 1, 3, 3, 2, 5, 3, 1, 5, 2, 2, 5, 2, 0,
                             4, 4, 4, 4, 1, 2, 4, 4, 1, 4, 3, 4, 3, 3, 2, 5, 4, 1, 1, 1},
                            {{0, 5, 1}, {1, 1, 4}, {1, 2, 2}, {1, 3, 2}, {1, 4, 3}, {1, 5, 1}, {2, 0, 1},
                             {2, 2, 1}, {2, 3, 2}, {3, 1, 1}, {3, 2, 2}, {3, 4, 2}, {3, 5, 2}, {4, 2, 2},
                             {4, 3, 2}, {4, 4, 4}, {4, 5, 2}, {5, 1, 2}, {5, 3, 2}, {5, 4, 2}},
                            {{1, 1, 4}, {4, 4, 4}, {1, 4, 3}, {1, 2, 2}, {1, 3, 2}},
                            36,
                            20});
}

TEST(ODTripsAssignment, GridIndexAgreesWithTheScanOnManyTiedTrips)
{
    // Zones and trips on a coarse lattice, inside and outside the zones' box.
    Lcg draw {42};
    CODZones zones;
    // The lattice has 60 by 60 points from 0 to 295 in steps of 5, so zones may share a location
    // and the lower index must win then too. The order of the two draws within the call is
    // unspecified, which does no harm here because both searches get the same zones.
    for (int i = 0; i < 400; ++i)
        AddZone(zones, draw(60) * 5.0, draw(60) * 5.0, std::to_string(i));
    std::vector<double> x, y;
    for (int t = 0; t < 20000; ++t) {
        // The trips run from -50 to 345 in x and from -20 to 177.5 in y, so some lie outside the
        // zones on three sides. The steps of 2.5 in y put many of them exactly halfway between two
        // lattice rows, and such halves are exact in binary.
        x.push_back(draw(80) * 5.0 - 50.0);
        y.push_back(draw(80) * 2.5 - 20.0);
    }
    const DistanceFunc euclid(&EuclideanDistance);
    CExecutor three(3), one(1);
    // The scan on one thread is the yardstick. The comparison covers the grid index and the
    // sharing among three threads at once.
    EXPECT_EQ(NearestZones(x, y, zones, euclid, true, three), NearestZones(x, y, zones, euclid, false, one));
}

// A worker that fails, or a worker thread that cannot start, comes back to
// the caller as an exception (the routine's error banner), with or without
// progress reports; the progress is reported from the calling thread only.
TEST(ODTripsAssignment, AWorkerFailureComesBackToTheCaller)
{
    Lcg draw {7};
    CODZones zones;
    for (int i = 0; i < 50; ++i)
        AddZone(zones, draw(100) * 1.0, draw(100) * 1.0, std::to_string(i));
    std::vector<double> x, y;
    for (int t = 0; t < 5000; ++t) {
        x.push_back(draw(100) * 1.0);
        y.push_back(draw(100) * 1.0);
    }
    const DistanceFunc euclid(&EuclideanDistance);
    const std::thread::id caller = std::this_thread::get_id();
    // Becomes true if a report ever comes from another thread, and stays true from then on. It
    // gathers over the failing runs and the complete one, and is checked once after them.
    bool elsewhere = false;
    // Returning true lets the search go on; the stopping case below uses a function of its own.
    const std::function<bool(int)> report = [&](int) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        return true;
    };
    // Four rounds: a failing task and a failing thread start, each without and with progress
    // reports, since the caller has to get the exception in both ways of waiting.
    for (bool progress : {false, true}) {
        for (int kind = 0; kind < 2; ++kind) {
            CExecutor executor(3);
            // The failure is set for one cause at a time, so that the exception can be put down to
            // it.
            if (kind == 0)
                CExecutor::FailTasksAfter(1);
            else
                CExecutor::FailThreadStartsAfter(0);
            // Without progress the argument becomes an empty std::function, the same as giving no
            // report at all.
            EXPECT_THROW(NearestZones(x, y, zones, euclid, true, executor, progress ? report : nullptr), CExecutorError)
                << progress << kind;
            // The switches belong to the class and not to this executor, so they outlast it. Both
            // are put back after each round; otherwise the next round and the searches after the
            // loop would still have them set.
            CExecutor::FailTasksAfter(-1);
            CExecutor::FailThreadStartsAfter(-1);
        }
    }
    CExecutor executor(3);
    // With the failures switched off, reporting progress must not change the zones found.
    EXPECT_EQ(NearestZones(x, y, zones, euclid, true, executor, report), NearestZones(x, y, zones, euclid, true, executor));
    EXPECT_FALSE(elsewhere);
    // A false answer stops the search: no report after it (one worker: the
    // calling thread reports after each chunk).
    for (int workers : {1, 3}) {
        // The answer is true on the first call and false on the second. One worker therefore
        // reports exactly twice, which needs the 5000 trips to make at least two chunks. With
        // three workers the number of reports depends on timing, so the test sets only an upper
        // bound.
        CExecutor stopping(workers);
        int calls = 0;
        NearestZones(x, y, zones, euclid, false, stopping, [&](int) { return ++calls < 2; });
        if (workers == 1)
            EXPECT_EQ(calls, 2);
        else
            EXPECT_LE(calls, 2);
    }
}

TEST(ODTripsAssignment, RankingMergesRowsLowestOriginFirstOnTies)
{
    // The counts are stored by rows: cell (i, j) is element i * nD + j, so the rows are {0, 2, 1},
    // {2, 0, 2} and {1, 0, 3}. Each of the counts 2, 1 and 0 occurs in more than one row, which is
    // what puts the merge to the test.
    CODTripTable table;
    table.nO = 3;
    table.nD = 3;
    table.trips = {0, 2, 1, 2, 0, 2, 1, 0, 3};
    // A limit of 100 is above the nine pairs, so all of them come back, with the zero counts last.
    // The three pairs with 2 trips come as (0, 1), (1, 0) and (1, 2).
    EXPECT_EQ(Cells(RankPairs(table, 100), 100),
              (std::vector<Cell> {{2, 2, 3}, {0, 1, 2}, {1, 0, 2}, {1, 2, 2}, {0, 2, 1}, {2, 0, 1}, {0, 0, 0},
                                  {1, 1, 0}, {2, 1, 0}}));
    // A limit inside the run of equal counts simply cuts the list, and a limit of zero gives an
    // empty one.
    EXPECT_EQ(RankPairs(table, 4).size(), 4u);
    EXPECT_TRUE(RankPairs(table, 0).empty());
}

TEST(ODTripsIds, ChecksInOrderWithTheirTexts)
{
    // An empty expected text means that the IDs are accepted.
    struct Case {
        std::vector<std::string> origins, dests;
        const char* expected;
    };
    // Some rows hold two faults to fix the order of the checks. The second has a repeated origin
    // and an External destination and reports the origin; the third has an External destination
    // that no origin matches and reports External. The word External is recognised in any case,
    // while other IDs must match exactly, so "a" and "A" differ. In the last row one blank origin
    // is no duplicate, and the blank destination matches it.
    const Case cases[] = {
        {{"1", "2", "3"}, {"1", "3"}, ""},
        {{"1", "2", "1"}, {"External"}, "Duplicate Origin ID numbers.."},
        {{"1", "2"}, {"1", "external"}, "External zone in destination file."},
        {{"1", "2", "EXTERNAL"}, {"2", "2"}, "Duplicate Destination ID numbers.."},
        {{"1", "2", "External"}, {"2", "1"}, ""},
        {{"1", "2"}, {"1", "3"}, "Destination ID's are not matched in origin file."},
        {{"a", "b"}, {"A"}, "Destination ID's are not matched in origin file."},
        // Blank IDs throughout are said as such (they were duplicates).
        {{"", "", ""}, {"1"}, "Every origin zone ID is blank."},
        {{"1", "2"}, {"", ""}, "Every destination zone ID is blank."},
        {{"", "1"}, {""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckZoneIds(c.origins, c.dests), c.expected);
}

TEST(ODTripsIds, MismatchTextsByCase)
{
    // The case number selects the wording of the mismatch texts. An empty origin text is not
    // treated like "Secondary": with a primary destination it gives 4, not 3.
    EXPECT_EQ(ZoneCase("Primary", "Primary"), 1);
    EXPECT_EQ(ZoneCase("Primary", "Secondary"), 2);
    EXPECT_EQ(ZoneCase("Secondary", "Primary"), 3);
    EXPECT_EQ(ZoneCase("Secondary", "Secondary"), 4);
    EXPECT_EQ(ZoneCase("", "Primary"), 4);
    // The texts differ in small ways that the comparison keeps: case 2 has no full stop for the
    // origins, case 3 ends in a blank on both sides and writes "Ids" for the destinations. Case c
    // is element c - 1.
    const std::string origin[4] = {"Mismatch between the number of origin points and IDs.",
                                   "Mismatch between the number of origin points and IDs",
                                   "Mismatch between the number of origin points and IDs. ",
                                   "Mismatch between the number of origin points and IDs."};
    const std::string dest[4] = {"Mismatch between the number of destination points and IDs.",
                                 "Mismatch between the number of destination points and IDs.",
                                 "Mismatch between the number of destination points and Ids. ",
                                 "Mismatch between the number of destination points and IDs."};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(OriginMismatchText(c), origin[c - 1]);
        EXPECT_EQ(DestinationMismatchText(c), dest[c - 1]);
    }
}

// ---------------------------------------------------------------------------
// The routine

namespace {

// Writes the zones as a dBase table with X, Y and ZONE_ID as fields 0, 1 and 2. Extra records make
// the table longer than the point set. The ASSERT macros need a void function and leave only this
// helper, so the calling test carries on after a failure here.
void WriteZoneTable(const std::string& path, const CODZones& zones, int extraRecords = 0)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    ASSERT_TRUE(table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6));
    ASSERT_TRUE(table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6));
    ASSERT_TRUE(table.AddField("ZONE_ID", CDbfFile::FIELD_TEXT, 12, 0));
    for (int i = 0; i < zones.Count() + extraRecords; ++i) {
        // Extra records repeat the location of the last zone, so at least one zone is needed when
        // extras are asked for.
        const std::size_t k = static_cast<std::size_t>(std::min(i, zones.Count() - 1));
        table.WriteDouble(i, 0, zones.x[k]);
        table.WriteDouble(i, 1, zones.y[k]);
        // The IDs are written with blanks on both sides, so a routine that did not trim them would
        // fail the comparisons of IDs. Extra records get an ID of their own, such as "extra15",
        // and so cannot be taken for duplicates.
        table.WriteText(i, 2, i < zones.Count() ? "  " + zones.ids[k] + " " : "extra" + std::to_string(i));
    }
    table.Close();
}

// Makes the point set of a zone list. The points keep the order of the zones, and the routine
// pairs point i with record i of the zone table, so set and table must come from lists in the same
// order.
std::unique_ptr<CPointSet> ZoneSet(const CODZones& zones, int coordinate = COORD_PROJECTED, int unit = DATA_FEET)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < zones.Count(); ++i)
        records.push_back({zones.x[static_cast<std::size_t>(i)], zones.y[static_cast<std::size_t>(i)], 1, 1, 0});
    TestSource source(records, coordinate, DISTANCE_DIRECT, unit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Writes the trips as comma-separated text and makes that file the trip input of the settings. It
// can be called again with other trips, as some tests do.
void DescribeTrips(CODTripsSettings& s, const std::string& path, const CODTripData& trips)
{
    {
        // The inner block closes the stream, so the whole file is on disk before it is described.
        // Binary mode keeps the line ends as written on every platform.
        std::ofstream out(path, std::ios::binary);
        // A number in %.10g takes at most 17 characters, so four of them with commas and the line
        // end need no more than 73.
        char line[160];
        for (int t = 0; t < trips.Count(); ++t) {
            const std::size_t k = static_cast<std::size_t>(t);
            std::snprintf(line, sizeof line, "%.10g,%.10g,%.10g,%.10g\r\n", trips.originX[k], trips.originY[k],
                          trips.destX[k], trips.destY[k]);
            out << line;
        }
    }
    CDataFileInfo info;
    info.DescribeText(path, ",", 4, 0);
    // Starts from an empty set, so that a second call replaces the earlier trip file and does not
    // add to it.
    s.tripFiles = CInputFileSet();
    s.tripFiles.AddFile(&info);
    // Slots 0 to 3 take columns 0 to 3, in the order written above: origin x and y, then
    // destination x and y.
    for (int slot = 0; slot < 4; ++slot)
        s.tripFiles.SetVariable(slot, 0, slot, "<None>");
}

// A routine of the lcg fixture (origins primary, destinations secondary)
// with every output in the folder.
struct LcgRun {
    // Declared first, so the folder is made before the other members and goes away after them.
    TempDir dir;
    // Must stand before the two point sets: members are initialised in the order of declaration,
    // and the sets are built from these zones.
    Fixture f = LcgFixture();
    std::unique_ptr<CPointSet> primary = ZoneSet(f.origins);
    std::unique_ptr<CPointSet> secondary = ZoneSet(f.dests);
    CODTripsSettings s;
    HeadlessRun run;

    LcgRun()
    {
        // The origin table gets 17 records for 15 zones. More records than points are accepted;
        // the failure cases below show that fewer are not.
        WriteZoneTable(dir.Path("origins.dbf"), f.origins, 2);
        WriteZoneTable(dir.Path("dests.dbf"), f.dests);
        DescribeTrips(s, dir.Path("lcg.txt"), f.trips);
        s.calcTripNum = true;
        s.tripCoordinateIndex = 1;
        s.tripUnitIndex = DATA_FEET;
        s.originFileText = "Primary";
        s.destFileText = "Secondary";
        s.originZoneFile = dir.Path("origins.dbf");
        s.destZoneFile = dir.Path("dests.dbf");
        // Written in small letters although the field is named ZONE_ID, so each run also checks
        // that the column is found whatever its case.
        s.originIdColumn = "zone_id";
        s.destIdColumn = "ZONE_ID";
        s.tableOutput = COutputSelection(OUTPUT_DBF, dir.Path("lcg.dbf"));
        // Lines and points are given the same file name. The routine puts its own prefix before
        // each, ODT and ODTPoints, so the layers do not overwrite each other; the table becomes
        // OBSERVEDlcg.dbf in the same way.
        s.linksOutput = COutputSelection(2, dir.Path("lcg.shp"));
        s.pointsOutput = COutputSelection(2, dir.Path("lcg.shp"));
    }
    // Changes to the settings and to the point sets must be made before this call. The routine is
    // given plain pointers to the sets and to run, so this object has to outlive it; the tests
    // declare it first for that reason.
    std::unique_ptr<CODTripsRoutine> Routine()
    {
        auto routine = MakeRoutine(kODTripsRoutine, s);
        routine->Init(primary.get(), secondary.get(), &run);
        return routine;
    }
};

// The cast is not checked, so it holds only for a routine whose page was made by the headless run.
FakePage* PageOf(CCalcThread& routine)
{
    return static_cast<FakePage*>(routine.GetResultPage());
}

// The result of the routine's run (an empty one when it has none).
const CODTripsResult& ResultOf(const CODTripsRoutine& routine)
{
    // Static, so that the reference returned for a missing result stays valid. The test is marked
    // as failed and can still go on to its other checks.
    static const CODTripsResult kNone;
    EXPECT_TRUE(routine.GetResult());
    return routine.GetResult() ? *routine.GetResult() : kNone;
}


} // namespace

TEST(ODTripsRoutine, WritesTheObservedTableLayersAndReport)
{
    LcgRun r;
    auto routine = r.Routine();
    // Calculate is called directly on the test's thread, so the result and the report can be read
    // as soon as it returns, without waiting.
    routine->Calculate();
    const CODTripsResult& result = ResultOf(*routine);
    ASSERT_TRUE(result.computed) << result.error;
    EXPECT_EQ(result.zoneCase, 2);
    EXPECT_EQ(result.linesWritten, 99); // every pair with trips (L = 100)
    // One point for each intra-zonal pair: origins 2, 5 and 9.
    EXPECT_EQ(result.pointsWritten, 3);
    EXPECT_EQ(PageOf(*routine)->Ranges(), (std::array<int, 4> {1, 1000, 1, 2}));

    // The table: 150 records origin-major, IDs trimmed, FREQ summing to n.
    CDbfFile table;
    ASSERT_TRUE(table.Open(r.dir.Path("OBSERVEDlcg.dbf"), true));
    ASSERT_EQ(table.GetRecordCount(), 150);
    const char* names[] = {"ORIGIN", "DEST", "ORIGINX", "ORIGINY", "DESTX", "DESTY", "FREQ"};
    const int widths[] = {30, 30, 15, 15, 15, 15, 12};
    const int decimals[] = {0, 0, 6, 6, 6, 6, 0};
    for (int k = 0; k < 7; ++k) {
        std::string name;
        int width = 0, dec = 0;
        table.GetFieldInfo(k, name, width, dec);
        EXPECT_EQ(name, names[k]);
        EXPECT_EQ(width, widths[k]);
        EXPECT_EQ(dec, decimals[k]);
    }
    long long sum = 0;
    for (int w = 0; w < 150; ++w) {
        // The ten destinations change fastest: record 85 is origin 8 and destination 5.
        const int i = w / 10, j = w % 10;
        // The fixture's IDs have three characters, so the rest of the 30-wide field is left out.
        // The leading blanks from WriteZoneTable would show up here if they had not been trimmed.
        EXPECT_EQ(table.ReadText(w, 0).substr(0, 3), r.f.origins.ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(table.ReadText(w, 1).substr(0, 3), r.f.dests.ids[static_cast<std::size_t>(j)]);
        EXPECT_DOUBLE_EQ(table.ReadDouble(w, 2), r.f.origins.x[static_cast<std::size_t>(i)]);
        EXPECT_DOUBLE_EQ(table.ReadDouble(w, 5), r.f.dests.y[static_cast<std::size_t>(j)]);
        EXPECT_EQ(table.ReadValue(w, 6), ResultOf(*routine).table.At(i, j));
        sum += table.ReadValue(w, 6);
    }
    // Each trip is counted in exactly one pair, so the frequencies add up to the 300 trips.
    EXPECT_EQ(sum, 300);
    // The largest pair, origin 8 and destination 5, which is Z09 to Z13 and also the first line of
    // the report.
    EXPECT_EQ(table.ReadValue(8 * 10 + 5, 6), 16);

    // The layers read back.
    CShapeFile lines;
    ASSERT_TRUE(lines.Open(r.dir.Path("ODTlcg.shp"), true));
    int count = 0, type = 0;
    lines.GetInfo(count, type);
    EXPECT_EQ(count, 99);
    // In a shapefile type 3 is a polyline, and type 1, expected for the points below, is a point.
    EXPECT_EQ(type, 3);
    CShapeFile points;
    ASSERT_TRUE(points.Open(r.dir.Path("ODTPointslcg.shp"), true));
    points.GetInfo(count, type);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(type, 1);

    // The report: header, then at most 45 pairs, largest first.
    const auto out = routine->GetOutputLines();
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[0], "The number of origin-destination trips:");
    EXPECT_EQ(out[1], std::string(74, '-'));
    EXPECT_EQ(out[3], "    Origin file........: " + r.dir.Path("origins.dbf"));
    EXPECT_EQ(out[4], "    Destination file...: " + r.dir.Path("dests.dbf"));
    EXPECT_EQ(out[5].rfind("    Start time.........: ", 0), 0u);
    EXPECT_EQ(out[8], std::string(14, ' ') + " Origin           " + " Destination      " + " Frequency");
    EXPECT_EQ(out[9], std::string(14, ' ') + " ID             " + "   ID    ");
    EXPECT_EQ(out[10], std::string(12, ' '));
    // 7 blanks, " %12s", 5 blanks, " %12s", a blank, " %12d".
    EXPECT_EQ(out[11], std::string(17, ' ') + "Z09" + std::string(15, ' ') + "Z13" + std::string(12, ' ') + "16");
    EXPECT_EQ(out[12], std::string(17, ' ') + "Z11" + std::string(15, ' ') + "Z13" + std::string(12, ' ') + "13");
    EXPECT_EQ(out[11 + 45], "");
    EXPECT_EQ(out[11 + 46].rfind("    End time...........: ", 0), 0u);
    EXPECT_EQ(out.size(), 11u + 47u);
}

TEST(ODTripsRoutine, GoRedisplaysTheRankedListFromTheSliderRow)
{
    LcgRun r;
    auto routine = MakeRoutine(kODTripsRoutine, r.s);
    HeadlessRun run(2);
    // Here the routine runs apart from the test, so what it shows is awaited with a time limit and
    // not read at once.
    run.Start(*routine, r.primary.get(), r.secondary.get());
    FakePage* page = PageOf(*routine);
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }, 10000));
    // The slider's range follows the report.
    ASSERT_TRUE(WaitFor([&] { return page->Ranges()[1] > 0; }, 10000));
    EXPECT_EQ(page->Ranges(), (std::array<int, 4> {1, 1000, 1, 2}));
    EXPECT_TRUE(page->RowSliderEnabled());
    // The table is removed after the run, so that a re-display that wrote the outputs again would
    // bring it back. The check after the windows looks for that.
    std::remove(r.dir.Path("OBSERVEDlcg.dbf").c_str());
    // A window shows at most 45 pairs and stops at the last pair with trips. From row 80 there are
    // 99 - 79 = 20 left, and rows 151 and 1000 lie past the end of the list. An empty first text
    // means that there is no row to compare.
    struct Case {
        int row;
        std::size_t pairs;
        std::string first;
    };
    // 12 blanks, " %12s", 5 blanks, " %12s", 5 blanks, " %12d", 5 blanks.
    auto row = [](const char* origin, const char* dest, const char* trips) {
        // Builds the expected line for IDs of three characters: 12 blanks, one more and 9 of
        // padding make the 22 in front of the origin. The count is right-aligned, so "16" has 16
        // blanks before it and "4" has 17.
        return std::string(22, ' ') + origin + std::string(15, ' ') + dest + std::string(16 + 2 - std::strlen(trips), ' ') +
               trips + std::string(5, ' ');
    };
    // The list holds 150 entries, 99 with trips; zero entries are not shown.
    // Each window is marked by a line of its own to wait for it.
    const Case cases[] = {{1, 45, row("Z09", "Z13", "16")},
                          {20, 45, row("Z04", "Z10", "4")},
                          {80, 20, ""},
                          {151, 0, ""},
                          {1000, 0, ""}};
    // The files the run wrote end every window: an empty line, then the
    // table and the two layers (points, then lines).
    const std::vector<std::string> closing = [&] {
        std::vector<std::string> lines {""};
        for (const char* file : {"OBSERVEDlcg.dbf", "ODTPointslcg.shp", "ODTPointslcg.shx", "ODTPointslcg.dbf",
                 "ODTlcg.shp", "ODTlcg.shx", "ODTlcg.dbf"})
            lines.push_back("    File written...........: '" + r.dir.Path(file) + "'");
        return lines;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        page->Go(c.row);
        // Filled inside the wait, so the checks below look at the very lines that met the
        // condition and not at a later state of the page.
        std::vector<std::string> out;
        // A window has 9 heading lines, then the pairs, then 8 closing lines: 62 in all for a full
        // window of 45.
        ASSERT_TRUE(WaitFor([&] {
            out = page->Lines();
            return out.size() == 9 + c.pairs + closing.size() && out[3] == "    Measurement type...: Direct"
                && (c.first.empty() || out[9] == c.first);
        }, 10000)) << JoinedLines(out);
        EXPECT_EQ(
            std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(closing.size()), out.end()), closing);
        EXPECT_EQ(out[0], "The number of origin-destination trips:");
        EXPECT_EQ(out[7], std::string(11, ' ') + " Origin           " + " Destination      " + " Frequency");
        EXPECT_EQ(out[8], std::string(11, ' ') + " ID             " + "   ID    ");
    }
    // Nothing was written again.
    EXPECT_FALSE(std::ifstream(r.dir.Path("OBSERVEDlcg.dbf")).good());

    // Rows saved from the page are the primary set's within-file distance
    // matrix in miles, in place once written.
    const std::string target = r.dir.Path("rows.txt");
    // Asks for row 2 to row 2, a single row of the matrix.
    ASSERT_TRUE(PostSaveRowsRequest(routine.get(), SaveRowsRequest(target, 2, 2)));
    ASSERT_TRUE(WaitFor([&] { return std::ifstream(target).good(); }, 10000));
    std::ifstream in(target, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("Within File Point-to-Point Distance Matrix:\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("    Sample size .......: 15\r\n"), std::string::npos) << text;
    // The matrix is in miles although the points were given in feet.
    EXPECT_NE(text.find("    Unit...............: mi\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Displaying row 2 to row 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("          2         15   "), std::string::npos) << text;
    EXPECT_TRUE(run.Close(*routine, 10000));
}

TEST(ODTripsRoutine, TopLinksLimitTheLineLayer)
{
    // No links, fewer than there are pairs with trips, and more than there are. With 1000 the
    // layer still holds 99 lines, because a pair without trips is not drawn.
    for (int L : {0, 7, 1000}) {
        SCOPED_TRACE(L);
        LcgRun r;
        r.s.linkNum = L;
        // A default selection switches an output off: the run still succeeds, with no table path
        // and no point layer.
        r.s.pointsOutput = COutputSelection();
        r.s.tableOutput = COutputSelection();
        auto routine = r.Routine();
        routine->Calculate();
        ASSERT_TRUE(ResultOf(*routine).computed);
        EXPECT_EQ(ResultOf(*routine).linesWritten, std::min(L, 99));
        EXPECT_TRUE(ResultOf(*routine).tablePath.empty());
        EXPECT_FALSE(std::ifstream(r.dir.Path("ODTPointslcg.shp")).good());
    }
}

TEST(ODTripsRoutine, NoTripsOrNoZonesGiveTheHeaderAndAnEmptyTable)
{
    // The first round has a trip file without lines, the second no secondary set and so no
    // destination zones.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        LcgRun r;
        std::unique_ptr<CPointSet> none;
        if (which == 0) {
            std::ofstream(r.dir.Path("lcg.txt"), std::ios::trunc).close();
            CODTripData empty;
            DescribeTrips(r.s, r.dir.Path("lcg.txt"), empty);
        } else {
            r.secondary.reset();
        }
        auto routine = r.Routine();
        routine->Calculate();
        // Having nothing to count is not an error: the text stays empty, but the result does not
        // pass as computed either.
        EXPECT_TRUE(ResultOf(*routine).error.empty());
        EXPECT_FALSE(ResultOf(*routine).computed);
        EXPECT_TRUE(ResultOf(*routine).ranked.empty());
        const auto out = routine->GetOutputLines();
        // The ten heading lines, an empty line and the end time, with no pairs between them.
        ASSERT_EQ(out.size(), 12u);
        EXPECT_EQ(out[10], "");
        EXPECT_EQ(out[11].rfind("    End time", 0), 0u);
        CDbfFile table;
        ASSERT_TRUE(table.Open(r.dir.Path("OBSERVEDlcg.dbf"), true));
        EXPECT_EQ(table.GetRecordCount(), 0);
        // The table is still made with its seven fields, so a reader finds the usual layout
        // without records.
        EXPECT_EQ(table.GetFieldCount(), 7);
    }
}

TEST(ODTripsRoutine, TwoTripsInOnePairGiveOneRowOfTwo)
{
    LcgRun r;
    CODTripData two;
    // Both trips run from one corner of the lattice to the opposite one, so they fall into the
    // same pair.
    AddTrip(two, 0, 0, 40, 40);
    AddTrip(two, 0, 0, 40, 40);
    DescribeTrips(r.s, r.dir.Path("lcg.txt"), two);
    auto routine = r.Routine();
    routine->Calculate();
    ASSERT_TRUE(ResultOf(*routine).computed);
    ASSERT_EQ(ResultOf(*routine).ranked.size(), 2u); // min(n, nO x nD)
    EXPECT_EQ(ResultOf(*routine).ranked[0].trips, 2);
    EXPECT_EQ(ResultOf(*routine).ranked[1].trips, 0);
    // The second ranked entry has no trips and is neither drawn nor listed: the report has 11
    // heading lines, one pair, the empty line and the end time.
    EXPECT_EQ(ResultOf(*routine).linesWritten, 1);
    const auto out = routine->GetOutputLines();
    EXPECT_EQ(out.size(), 11u + 1u + 2u);
}

TEST(ODTripsRoutine, ZoneIdFailuresEndTheRequestWithTheirTexts)
{
    struct Case {
        const char* name;
        // Changes the settings, or writes a table anew under the same path, before the routine is
        // made.
        std::function<void(LcgRun&)> change;
        std::string expected;
        // The field failures stand on their own line, without the banner.
        bool fieldFailure;
    };
    const Case cases[] = {
        {"no ID column", [](LcgRun& r) { r.s.destIdColumn.clear(); }, "An ID variable must be selected.", false},
        {"too few origin records",
         [](LcgRun& r) {
             // Fourteen records for fifteen origin points, one fewer than needed.
             CODZones few = r.f.origins;
             few.x.resize(14);
             few.y.resize(14);
             few.ids.resize(14);
             WriteZoneTable(r.s.originZoneFile, few);
         },
         "Mismatch between the number of origin points and IDs", false},
        {"too few destination records, case 3",
         [](LcgRun& r) {
             // Origins the secondary set (10 zones, 10 records), destinations
             // the primary (15 zones, 14 records).
             std::swap(r.s.originZoneFile, r.s.destZoneFile);
             // The swapped files go with the swapped texts, which makes this case 3. The ten
             // origins have their ten records and pass, so the failure comes from the
             // destinations.
             r.s.originFileText = "Secondary";
             r.s.destFileText = "Primary";
             CODZones few = r.f.origins;
             few.x.resize(14);
             few.y.resize(14);
             few.ids.resize(14);
             // After the swap this path is the former origin table, which is overwritten with one
             // record too few.
             WriteZoneTable(r.s.destZoneFile, few);
         },
         "Mismatch between the number of destination points and Ids. ", false},
        {"missing field", [](LcgRun& r) { r.s.originIdColumn = "NOPE"; }, "Error: Field does not exist", true},
        {"unreadable zone file",
         [](LcgRun& r) { std::ofstream(r.s.destZoneFile, std::ios::trunc) << "no table"; },
         "Error: The zone file cannot be opened as a dBase table: ", true},
        {"External destination",
         [](LcgRun& r) {
             // Entry 3 had the ID Z09. The other nine destinations still match, so this one alone
             // causes the failure.
             CODZones zones = r.f.dests;
             zones.ids[3] = "External";
             WriteZoneTable(r.s.destZoneFile, zones);
         },
         "External zone in destination file.", false},
        {"unmatched destination",
         [](LcgRun& r) {
             CODZones zones = r.f.dests;
             zones.ids[3] = "Z99";
             WriteZoneTable(r.s.destZoneFile, zones);
         },
         "Destination ID's are not matched in origin file.", false},
        {"duplicate origins",
         [](LcgRun& r) {
             CODZones zones = r.f.origins;
             // Z15 gives way to a second Z01. The destination Z15 is now unmatched as well, but
             // the duplicate origins are found first.
             zones.ids[14] = zones.ids[0];
             WriteZoneTable(r.s.originZoneFile, zones);
         },
         "Duplicate Origin ID numbers..", false},
        {"blank origin IDs",
         [](LcgRun& r) {
             CODZones zones = r.f.origins;
             // With the blanks that WriteZoneTable adds, the field holds nothing but blanks, which
             // count as a blank ID after trimming.
             std::fill(zones.ids.begin(), zones.ids.end(), "");
             WriteZoneTable(r.s.originZoneFile, zones);
         },
         "Every origin zone ID is blank.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHostServices host;
        // Records message windows while the routine runs, so that their number can be checked
        // below.
        HostServices* previous = SetHostServices(&host);
        LcgRun r;
        c.change(r);
        auto routine = r.Routine();
        routine->Calculate();
        // Put back before the first check: an ASSERT that fails leaves the test, and the global
        // pointer would then go on pointing to the local recorder.
        SetHostServices(previous);
        EXPECT_FALSE(ResultOf(*routine).computed);
        // Only the beginning is compared, because some texts go on with details such as the path
        // of the zone file.
        EXPECT_EQ(ResultOf(*routine).error.substr(0, c.expected.size()), c.expected);
        const auto out = routine->GetOutputLines();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().substr(0, c.expected.size()), c.expected);
        // Each failure is in the report only: no window is opened.
        EXPECT_EQ(host.Count("message"), 0);
        // Field failures and the missing ID column come without the banner, so the banner and the
        // emptied table are checked for the other cases only.
        if (!c.fieldFailure && c.expected != "An ID variable must be selected.") {
            EXPECT_EQ(out[out.size() - 2], "------------------- ERROR MESSAGE -------------------");
            EXPECT_EQ(out[out.size() - 3], "");
            // The table keeps its fields and no records.
            CDbfFile table;
            ASSERT_TRUE(table.Open(r.dir.Path("OBSERVEDlcg.dbf"), true));
            EXPECT_EQ(table.GetRecordCount(), 0);
        }
        EXPECT_TRUE(ResultOf(*routine).ranked.empty());
    }
}

namespace {
// A zone source that skipped its fourth record on reading.
class SkippingSource : public TestSource {
public:
    using TestSource::TestSource;
    // The records themselves are all delivered; the source merely says that one was left out, and
    // at which record.
    long GetSkippedRecordCount() const override { return 1; }
    std::vector<long> GetSkippedRecordLines() const override { return {4}; }
};
} // namespace

// A zone skipped on reading would give every zone after it the ID of the
// next record: the run is refused, naming the table and the record.
TEST(ODTripsRoutine, ZonesSkippedOnReadingRefuseTheRun)
{
    LcgRun r;
    std::vector<TestRecord> records;
    // All fifteen zones are present, so the number of points agrees with the table. The refusal
    // can only come from the skipped record that the source reports.
    for (int i = 0; i < r.f.origins.Count(); ++i)
        records.push_back(
            {r.f.origins.x[static_cast<std::size_t>(i)], r.f.origins.y[static_cast<std::size_t>(i)], 1, 1, 0});
    SkippingSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    r.primary = std::make_unique<CPointSet>(source);
    // Makes sure that the set has taken over the count from its source; without it the run would
    // have nothing to refuse.
    ASSERT_EQ(r.primary->GetSkippedRecordCount(), 1);
    auto routine = r.Routine();
    routine->Calculate();
    EXPECT_FALSE(ResultOf(*routine).computed);
    EXPECT_EQ(ResultOf(*routine).error,
        "'" + r.s.originZoneFile
            + "': 1 origin zone(s) could not be read (records 4); every zone of the model "
              "needs its location.");
    EXPECT_TRUE(ResultOf(*routine).ranked.empty());
}

TEST(ODTripsRoutine, AnExternalOriginIsAcceptedAndCounted)
{
    LcgRun r;
    CODZones zones = r.f.origins;
    // Origin 14 was Z15. External is refused among the destinations but allowed here.
    zones.ids[14] = "External";
    WriteZoneTable(r.s.originZoneFile, zones);
    // The destination that had the last origin's ID takes another.
    CODZones dests = r.f.dests;
    dests.ids[6] = "Z01";
    WriteZoneTable(r.s.destZoneFile, dests);
    auto routine = r.Routine();
    routine->Calculate();
    ASSERT_TRUE(ResultOf(*routine).computed) << ResultOf(*routine).error;
    EXPECT_EQ(ResultOf(*routine).OriginId(14), "External");
    // The same count as for cell (14, 5) of the lattice table: trips are assigned by location, so
    // renaming a zone does not move them.
    EXPECT_EQ(ResultOf(*routine).table.At(14, 5), 5);
}

TEST(ODTripsRoutine, ATableThatCannotBeMadeIsReportedWithItsFile)
{
    LcgRun r;
    // The folder does not exist, so the table cannot be created.
    r.s.tableOutput = COutputSelection(OUTPUT_DBF, r.dir.Path("missing/folder/lcg.dbf"));
    RecordingHostServices host;
    HostServices* previous = SetHostServices(&host);
    auto routine = r.Routine();
    routine->Calculate();
    SetHostServices(previous);
    EXPECT_EQ(ResultOf(*routine).error, "File open in another application. Close it or rename output.");
    const auto out = routine->GetOutputLines();
    ASSERT_EQ(out.size(), 3u);
    // The prefix goes before the file name and not before the folder, so the line names the path
    // that was really tried.
    EXPECT_EQ(out[2].rfind(r.dir.Path("missing/folder/OBSERVEDlcg.dbf"), 0), 0u);
}

TEST(ODTripsRoutine, ExampleTripsMatchTheReference)
{
    // examples/od_zones.dbf as both sides, the trips of examples/od_trips.dbf.
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/";
    CDbfFile zoneTable;
    ASSERT_TRUE(zoneTable.Open(examples + "od_zones.dbf", true));
    std::vector<TestRecord> records;
    for (int i = 0; i < zoneTable.GetRecordCount(); ++i)
        records.push_back({zoneTable.ReadDouble(i, 0), zoneTable.ReadDouble(i, 1), 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet zones(source);
    TempDir dir;
    CODTripsSettings s;
    CDataFileInfo info;
    info.DescribeDbf(examples + "od_trips.dbf");
    s.tripFiles.AddFile(&info);
    // Slots 0 to 3 take columns 1 to 4 of this table, not 0 to 3 as in the text file of
    // DescribeTrips.
    for (int slot = 0; slot < 4; ++slot)
        s.tripFiles.SetVariable(slot, 0, slot + 1, "<None>");
    s.tripCoordinateIndex = 1;
    s.tripUnitIndex = DATA_FEET;
    s.originZoneFile = s.destZoneFile = examples + "od_zones.dbf";
    s.originIdColumn = s.destIdColumn = "ZONE_ID";
    s.linksOutput = COutputSelection(2, dir.Path("trips.shp"));
    s.pointsOutput = COutputSelection(2, dir.Path("trips.shp"));
    const CRoutineInputs inputs = RoutineInputsOf(zones);
    // No second set is given: the same zones serve as origins and destinations, and both sides
    // name the same ID table.
    CODTripsResult result = CallStatistic(ObservedODTrips, zones, s);
    ASSERT_TRUE(result.computed) << result.error;
    EXPECT_EQ(result.trips, 150);
    // The statistic leaves the files alone even though both layers are selected.
    // WriteObservedODTrips makes them from the finished result and then fills in the numbers
    // written.
    EXPECT_EQ(result.linesWritten, 0);
    WriteObservedODTrips(inputs, s, result);
    // The limit on links is left at its default and cuts the 128 pairs with trips down to the 100
    // largest.
    EXPECT_EQ(result.linesWritten, 100);
    // With the same zones on both sides each zone forms a pair with itself, and each such pair
    // gives a point whether or not it has trips.
    EXPECT_EQ(result.pointsWritten, 64);
    EXPECT_EQ(Cells(result.ranked, 12),
              (std::vector<Cell> {{49, 57, 3}, {9, 1, 2}, {9, 9, 2}, {12, 12, 2}, {14, 14, 2}, {17, 16, 2}, {18, 18, 2},
                                  {18, 25, 2}, {20, 12, 2}, {27, 26, 2}, {29, 13, 2}, {29, 22, 2}}));
    EXPECT_EQ(std::count_if(result.ranked.begin(), result.ranked.end(),
                            [](const ODRankedPair& p) { return p.trips > 0; }),
              128);
    // The IDs are numbered from one and the indices from zero, so index 49 is Z50.
    EXPECT_EQ(result.OriginId(49), "Z50");
    EXPECT_EQ(result.DestinationId(57), "Z58");
    const auto& t = result.table;
    EXPECT_EQ(t.At(0, 1), 1);
    EXPECT_EQ(t.At(53, 45), 2);
    EXPECT_EQ(t.At(63, 54), 1);
    EXPECT_EQ(t.At(63, 63), 0);
}

namespace {
// Looks for the text anywhere within a line, so a caller can wait for a label without knowing the
// value after it.
bool PageShows(const FakePage& page, const std::string& part)
{
    for (const std::string& line : page.Lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The page's lines as text, the clock times and the folder masked.
std::string Masked(const std::vector<std::string>& lines, LcgRun& r)
{
    std::string text = MaskedClock(JoinedLines(lines));
    const std::string folder = r.dir.Path("");
    // The search starts from the beginning after each replacement until the folder no longer
    // occurs. The temporary folder would otherwise put a path of this one run into the golden
    // text.
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder))
        text.replace(at, folder.size(), "<folder>/");
    return text;
}

// What the routine's page shows in a run of the fixture once `shown` is in
// view: the report, then, given a row, the window from that row.
std::string ODTripsPages(CCalcThread& routine, LcgRun& r, const std::string& shown, int row = 0)
{
    HeadlessRun run(2);
    run.Start(routine, r.primary.get(), r.secondary.get());
    auto* page = HeadlessRun::Page(routine);
    EXPECT_TRUE(page && page->IsMatrixPage());
    // Without a page there is nothing to wait for. The check above has already failed the test,
    // and the empty text spares a null pointer.
    if (!page)
        return {};
    EXPECT_TRUE(WaitFor([&] { return PageShows(*page, shown); }, 10000));
    std::string text = Masked(page->Lines(), r);
    if (row > 0) {
        // The slider moves once the routine has given it its range (the
        // report may be in view before).
        EXPECT_TRUE(WaitFor([&] { return page->Ranges()[1] >= row; }, 10000));
        page->Go(row);
        // This label is part of the heading of a re-displayed window, so its appearance shows that
        // the report has been replaced.
        EXPECT_TRUE(WaitFor([&] { return PageShows(*page, "    Measurement type"); }, 10000));
        text += "---- from row " + std::to_string(row) + "\n" + Masked(page->Lines(), r);
    }
    // The routine is closed before the text is returned, so it no longer uses the point sets when
    // the fixture goes away.
    EXPECT_TRUE(run.Close(routine, 10000));
    return text;
}

std::string Golden(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + name;
}
} // namespace

// The golden page of the routine: its report and a moved window, byte for
// byte; and the page of a run refused for a zone ID.
TEST(ODTripsRoutine, GoldenPages)
{
    {
        LcgRun r;
        CODTripsRoutine routine(kODTripsRoutine, r.s);
        // Waiting for the end time means that the report is complete when it is taken. Row 20 is
        // then the start of the moved window.
        ExpectGoldenText(ODTripsPages(routine, r, "    End time", 20), Golden("od_trips.txt"));
    }
    {
        LcgRun r;
        CODZones zones = r.f.dests;
        // No origin has the ID Z99, so the page ends in the error text, and that text is what the
        // wait looks for.
        zones.ids[3] = "Z99";
        WriteZoneTable(r.s.destZoneFile, zones);
        CODTripsRoutine routine(kODTripsRoutine, r.s);
        ExpectGoldenText(ODTripsPages(routine, r, "Destination ID's"), Golden("od_trips_unmatched.txt"));
    }
}

// The statistic counts and ranks without writing a file; a request it cannot
// serve is its result's error, with the lines the report shows.
TEST(ODTripsStatistic, CountsWithoutWritingAndFailsAsAResult)
{
    LcgRun r;
    // The primary set gives the origins and the second one the destinations, as in the routine's
    // runs with these settings.
    const CODTripsResult result = CallStatistic(ObservedODTrips, *r.primary, r.s, {.second = r.secondary.get()});
    ASSERT_TRUE(result.computed) << result.error;
    EXPECT_EQ(result.trips, 300);
    EXPECT_EQ(result.origins, 15);
    EXPECT_EQ(result.destinations, 10);
    EXPECT_EQ(result.measurementType, "Direct");
    ASSERT_FALSE(result.ranked.empty());
    EXPECT_EQ(result.OriginId(result.ranked[0].origin), "Z09");
    EXPECT_EQ(result.DestinationId(result.ranked[0].destination), "Z13");
    EXPECT_EQ(result.ranked[0].trips, 16);
    // The settings still ask for this table, so its absence shows that the statistic does not
    // write.
    EXPECT_FALSE(std::ifstream(r.dir.Path("OBSERVEDlcg.dbf")).good());

    // A copy whose only change is the empty set of trip files, so the refusal can have no other
    // cause.
    CODTripsSettings none = r.s;
    none.tripFiles = CInputFileSet();
    const CODTripsResult refused = CallStatistic(ObservedODTrips, *r.primary, none, {.second = r.secondary.get()});
    EXPECT_FALSE(refused.computed);
    // Tells a refused request from an empty one: here not even the empty table is to be made.
    EXPECT_FALSE(refused.makesOutputs);
    EXPECT_EQ(refused.error, "No data file selected for calibration. Please select one.");
    EXPECT_EQ(refused.errorLines, (std::vector<std::string> {"------------------- ERROR MESSAGE -------------------",
                                      "No data file selected for calibration. Please select one."}));
    EXPECT_FALSE(refused.errorAfterHeader);
}
