// The kinds of point set: collector, projected copy, random set, builder
// handle and the bearing source.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "tests/support/PointSources.h"

namespace {
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = 0,
                                   int distanceType = 0, int dataUnit = 0, int timeUnit = 0)
{
    TestSource source(records, coordinateCode, distanceType, dataUnit, timeUnit);
    return std::make_unique<CPointSet>(source);
}

std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}
} // namespace

// ---------------------------------------------------------------------------
// CPointCollector

TEST(PointCollector, CollectsUntilFinishedThenRefuses)
{
    auto model = MakeSet({{1, 2, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_INDIRECT, DATA_FEET, TIME_DAYS);
    CPointCollector collector(*model);
    EXPECT_EQ(collector.GetDataUnit(), DATA_FEET);
    EXPECT_EQ(collector.GetTimeUnit(), TIME_DAYS);
    EXPECT_EQ(collector.GetDistanceFunc(), ManhattanDistance);
    collector.Add(5.0, 6.0, 2.0, 3.0);
    collector.Add(CDataPoint(EuclideanDistance, -1.0, 8.0, 4.0, 5.0, 9.5));
    EXPECT_EQ(collector.GetCount(), 0); // nothing in the set before Finish
    EXPECT_EQ(collector.GetPendingCount(), 2);
    collector.Finish();
    ASSERT_EQ(collector.GetCount(), 2);
    EXPECT_EQ(collector.GetPendingCount(), 0);
    const CDataPoint* a = collector.GetPoint(0);
    EXPECT_EQ(a->weight, 2.0);
    EXPECT_EQ(a->intensity, 3.0);
    EXPECT_EQ(a->time, 0.0);
    EXPECT_EQ(a->distanceFunc, ManhattanDistance);
    const CDataPoint* b = collector.GetPoint(1);
    EXPECT_EQ(b->distanceFunc, EuclideanDistance); // the caller's record as made
    EXPECT_EQ(b->time, 9.5);
    double minX, minY, maxX, maxY;
    collector.GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({-1, 6, 5, 8}));
    EXPECT_EQ(collector.GetSignature(), 5.0 * 6.0 - 8.0);

    const std::string refused = "Unable to add because all points have been collected.";
    EXPECT_EQ(Message([&] { collector.Add(1, 1, 1, 1); }), refused);
    EXPECT_EQ(Message([&] { collector.Add(*a); }), refused);
    collector.Finish(); // a second Finish changes nothing
    EXPECT_EQ(collector.GetCount(), 2);
}

TEST(PointCollector, HasNoCapacityLimitAndKeepsRecordPointersStable)
{
    auto model = MakeSet({});
    CPointCollector collector(*model);
    for (int i = 0; i < 100000; ++i)
        collector.Add(i, -i, 1, 1);
    collector.Finish();
    ASSERT_EQ(collector.GetCount(), 100000);
    const CDataPoint* p = collector.GetPoint(77777);
    collector.GetMeanIntensity();
    collector.MakeCellGrid();
    EXPECT_EQ(collector.GetPoint(77777), p);
    EXPECT_EQ(p->x, 77777.0);
}

// ---------------------------------------------------------------------------
// CProjectedPointSet

TEST(ProjectedPointSet, MetresFromTheMeridianAndTheEquatorWithSigns)
{
    struct Case {
        double lon, lat;
        double eastSign, northSign;
    } cases[] = {
        {-87.65, 41.88, -1, 1}, {2.35, 48.85, 1, 1}, {151.2, -33.87, 1, -1},
        {-58.38, -34.6, -1, -1}, {190.0, 10.0, -1, 1}, {0.0, 0.0, 1, 1},
    };
    std::vector<TestRecord> records;
    for (const Case& c : cases)
        records.push_back({c.lon, c.lat, 2.0, 7.0, 13.0});
    auto spherical = MakeSet(records, COORD_SPHERICAL, DISTANCE_DIRECT, DATA_DEGREES, TIME_HOURS);
    CProjectedPointSet projected(*spherical);
    EXPECT_EQ(projected.GetCoordinateCode(), COORD_PROJECTED);
    EXPECT_EQ(projected.GetDataUnit(), DATA_METRES);
    EXPECT_EQ(projected.GetDistanceType(), DISTANCE_DIRECT);
    EXPECT_EQ(projected.GetDistanceFunc(), EuclideanDistance);
    EXPECT_TRUE(projected.IsFinished());
    ASSERT_EQ(projected.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        const CDataPoint* p = projected.GetPoint(i);
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        EXPECT_DOUBLE_EQ(p->x, c.eastSign * GreatCircleDistance(c.lon, c.lat, 0.0, c.lat));
        EXPECT_DOUBLE_EQ(p->y, c.northSign * GreatCircleDistance(c.lon, c.lat, c.lon, 0.0));
        EXPECT_EQ(p->weight, 2.0);
        EXPECT_EQ(p->intensity, 7.0);
        EXPECT_EQ(p->time, 13.0);
        EXPECT_EQ(p->distanceFunc, EuclideanDistance);
    }
}

TEST(ProjectedPointSet, KeepsDistancesAcrossTheMeridianAndTheEquator)
{
    struct Case {
        double lon1, lat1, lon2, lat2;
    } cases[] = {{-0.1, 51.5, 0.1, 51.5}, {30.0, -0.05, 30.0, 0.05}, {-0.02, -0.03, 0.04, 0.01}};
    for (const Case& c : cases) {
        auto spherical = MakeSet({{c.lon1, c.lat1, 1, 1, 0}, {c.lon2, c.lat2, 1, 1, 0}}, COORD_SPHERICAL);
        CProjectedPointSet projected(*spherical);
        const double onSphere = GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2);
        const double onPlane = projected.GetPoint(0)->Distance(*projected.GetPoint(1));
        EXPECT_NEAR(onPlane / onSphere, 1.0, 0.01) << c.lon1 << "," << c.lat1;
    }
}

TEST(ProjectedPointSet, ImpossibleLocationsAreReportedAndProjectedSetsCopied)
{
    auto bad = MakeSet({{10, 20, 1, 1, 0}, {10, 95, 1, 1, 0}}, COORD_SPHERICAL);
    EXPECT_EQ(Message([&] { CProjectedPointSet p(*bad); }), "latitude/longtitude mismatch");
    auto plane = MakeSet({{1000, 2000, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET);
    CProjectedPointSet copy(*plane);
    EXPECT_EQ(copy.GetDataUnit(), DATA_FEET);
    EXPECT_EQ(copy.GetPoint(0)->x, 1000.0);
}

// ---------------------------------------------------------------------------
// CRandomPointSet

TEST(RandomPointSet, DeviateCoversTheBoxIncludingBothEnds)
{
    struct Case {
        int draw;
        double from, to, expected;
    } cases[] = {
        {0, 2.0, 12.0, 2.0},          {32767, 2.0, 12.0, 12.0},    {32767, 0.1, 0.7, 0.7},
        {32767, -3.3, 1e-7, 1e-7},    {16384, 0.0, 32767.0, 16384.0}, {0, 12.0, 2.0, 12.0},
        {32767, 12.0, 2.0, 2.0},      {5, 4.0, 4.0, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CRandomPointSet::Deviate(c.draw, c.from, c.to), c.expected, 1e-9) << c.draw << " " << c.from;
    // Every draw lies inside the box for awkward box sizes.
    const double boxes[][2] = {{0.1, 0.7}, {-87.7423, -87.5899}, {1e6, 1e6 + 1e-3}, {41.775, 41.9502}};
    for (const auto& box : boxes) {
        for (int r = 0; r <= THREAD_RAND_MAX; ++r) {
            const double v = CRandomPointSet::Deviate(r, box[0], box[1]);
            ASSERT_GE(v, box[0]);
            ASSERT_LE(v, box[1]);
        }
    }
}

TEST(RandomPointSet, MakesExactlyTheCountInsideTheBox)
{
    struct Case {
        int count;
        double x0, y0, x1, y1, t0, t1;
    } cases[] = {
        {0, 0, 0, 1, 1, 0, 1},          {-3, 0, 0, 1, 1, 0, 1},          {1, 5, 5, 6, 6, 0, 0},
        {5000, 0, 0, 10, 5, 0, 24},     {5000, 10, 5, 0, 0, 24, 0},      {2000, -87.74, 41.77, -87.58, 41.95, 1, 2},
        {100, 3, 3, 3, 3, 7, 7},
    };
    for (const Case& c : cases) {
        CRandomStream random(12345);
        CRandomPointSet set(random, c.count, c.x0, c.y0, c.x1, c.y1, c.t0, c.t1, COORD_SPHERICAL, DISTANCE_INDIRECT,
                            DATA_DEGREES, TIME_WEEKS);
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        ASSERT_EQ(set.GetCount(), std::max(c.count, 0));
        EXPECT_EQ(set.GetCoordinateCode(), COORD_SPHERICAL);
        EXPECT_EQ(set.GetTimeUnit(), TIME_WEEKS);
        EXPECT_TRUE(set.HasXY());
        EXPECT_FALSE(set.HasWeight());
        EXPECT_FALSE(set.HasIntensity());
        for (const CDataPoint& p : set.Points()) {
            ASSERT_GE(p.x, std::min(c.x0, c.x1));
            ASSERT_LE(p.x, std::max(c.x0, c.x1));
            ASSERT_GE(p.y, std::min(c.y0, c.y1));
            ASSERT_LE(p.y, std::max(c.y0, c.y1));
            ASSERT_GE(p.time, std::min(c.t0, c.t1));
            ASSERT_LE(p.time, std::max(c.t0, c.t1));
            ASSERT_EQ(p.weight, 1.0);
            ASSERT_EQ(p.intensity, 1.0);
            ASSERT_EQ(p.distanceFunc, SphericalManhattanDistance);
        }
    }
}

TEST(RandomPointSet, DrawsXThenYThenTimeFromTheStreamGiven)
{
    CRandomStream expected(99);
    int draws[7];
    for (int& d : draws)
        d = expected.Next();
    CRandomStream random(99);
    // The calling thread's own stream is not drawn from.
    ThreadSeedRandom(5);
    CRandomPointSet set(random, 2, 0, 100, 10, 200, 1000, 2000, 0, 0, 0, 0);
    EXPECT_EQ(random.Next(), draws[6]);
    CRandomStream five(5);
    EXPECT_EQ(ThreadRandom(), five.Next());
    for (int k = 0; k < 2; ++k) {
        const CDataPoint* p = set.GetPoint(k);
        EXPECT_DOUBLE_EQ(p->x, draws[3 * k] * 10.0 * (1.0 / 32767) + 0.0);
        EXPECT_DOUBLE_EQ(p->y, draws[3 * k + 1] * 100.0 * (1.0 / 32767) + 100.0);
        EXPECT_DOUBLE_EQ(p->time, draws[3 * k + 2] * 1000.0 * (1.0 / 32767) + 1000.0);
    }
    // The whole uniform range is used: over many points both ends come near.
    CRandomStream one(1);
    CRandomPointSet many(one, 200000, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0);
    double minX, minY, maxX, maxY;
    many.GetBounds(minX, minY, maxX, maxY);
    EXPECT_LT(minX, 1e-4);
    EXPECT_GT(maxX, 1 - 1e-4);
}

TEST(RandomPointSet, StreamsOfOneSeedGiveOneSetOnAnyThread)
{
    std::vector<double> xs[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&xs, t] {
            CRandomStream random(2024);
            CRandomPointSet set(random, 3000, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0);
            for (const CDataPoint& p : set.Points())
                xs[t].push_back(p.x);
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(xs[t], xs[0]);
}

TEST(RandomPointSet, CopiesIntensitiesInIndexOrder)
{
    auto source = MakeSet({{0, 0, 1, 3.0, 0}, {0, 0, 1, 1.5, 0}, {0, 0, 1, 4.0, 0}});
    CRandomStream random(1);
    CRandomPointSet same(random, 3, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, *source);
    CRandomPointSet longer(random, 7, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, *source);
    auto empty = MakeSet({});
    CRandomPointSet none(random, 2, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, *empty);
    auto intensities = [](const CPointSet& set) {
        std::vector<double> out;
        for (const CDataPoint& p : set.Points())
            out.push_back(p.intensity);
        return out;
    };
    EXPECT_EQ(intensities(same), (std::vector<double>{3.0, 1.5, 4.0}));
    EXPECT_EQ(intensities(longer), (std::vector<double>{3.0, 1.5, 4.0, 3.0, 1.5, 4.0, 3.0}));
    EXPECT_EQ(intensities(none), (std::vector<double>{1.0, 1.0}));
}

// ---------------------------------------------------------------------------
// CPointSetBuilder

TEST(PointSetBuilder, OwnedHandleBuildsANewSetOfTheModel)
{
    auto model = MakeSet({{1, 1, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_INDIRECT, DATA_MILES, TIME_YEARS);
    CPointSetBuilder builder(*model, true);
    EXPECT_TRUE(builder.IsOwned());
    EXPECT_TRUE(builder.IsWritable());
    builder.AddPoint(1, 2, 3, 4);
    builder.AddRecord(CDataPoint(EuclideanDistance, 5, 6, 7, 8, 99.0));
    const CPointSet* set = builder.GetSet();
    ASSERT_NE(set, model.get());
    ASSERT_EQ(set->GetCount(), 2);
    EXPECT_EQ(set->GetDataUnit(), DATA_MILES);
    EXPECT_EQ(set->GetTimeUnit(), TIME_YEARS);
    const CDataPoint* r = set->GetPoint(1);
    EXPECT_EQ(std::vector<double>({r->x, r->y, r->weight, r->intensity, r->time}),
              std::vector<double>({5, 6, 7, 8, 0})); // the time is not copied
    EXPECT_EQ(r->distanceFunc, ManhattanDistance);
    EXPECT_FALSE(builder.IsWritable());
    EXPECT_EQ(Message([&] { builder.AddPoint(0, 0, 1, 1); }), "Attempted to modify a read-only point set.");
    EXPECT_EQ(builder.GetSet(), set); // finishing twice is harmless
    EXPECT_EQ(set->GetCount(), 2);
}

TEST(PointSetBuilder, ReleaseHandsTheSetOver)
{
    auto model = MakeSet({});
    CPointSetBuilder builder(*model, true);
    builder.AddPoint(3, 4, 1, 1);
    std::unique_ptr<CPointSet> set = builder.Release();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(builder.GetSet(), nullptr);
    EXPECT_FALSE(builder.IsOwned());
    EXPECT_EQ(Message([&] { builder.AddPoint(0, 0, 1, 1); }), "Attempted to modify an unowned point set.");
    EXPECT_EQ(Message([&] { builder.Release(); }), "Attempted to release an unowned point set.");
    // Releasing an empty owned handle gives an empty, finished set.
    CPointSetBuilder empty(*model, true);
    auto nothing = empty.Release();
    EXPECT_EQ(nothing->GetCount(), 0);
}

TEST(PointSetBuilder, UnownedHandleIsReadOnly)
{
    auto model = MakeSet({{1, 1, 1, 1, 0}});
    CPointSetBuilder builder(*model, false);
    EXPECT_FALSE(builder.IsOwned());
    EXPECT_EQ(builder.GetSet(), model.get());
    EXPECT_EQ(Message([&] { builder.AddPoint(0, 0, 1, 1); }), "Attempted to modify an unowned point set.");
    EXPECT_EQ(Message([&] { builder.AddRecord(*model->GetPoint(0)); }), "Attempted to modify an unowned point set.");
    EXPECT_EQ(Message([&] { builder.Release(); }), "Attempted to release an unowned point set.");
    EXPECT_EQ(model->GetCount(), 1);
}

TEST(PointSetBuilder, ThreadsAddUnderTheSetsLock)
{
    auto model = MakeSet({});
    CPointSetBuilder builder(*model, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&builder, t] {
            for (int i = 0; i < 2000; ++i)
                builder.AddPoint(t, i, 1, 1);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(builder.GetSet()->GetCount(), 8000);
}

// ---------------------------------------------------------------------------
// CBearingIterator

TEST(BearingIterator, DirectionsClockwiseFromNorth)
{
    struct Case {
        double x, y, direction, distance;
    } cases[] = {
        {0, 5, 0, 5},     {5, 0, 90, 5},         {0, -5, 180, 5},    {-5, 0, -90, 5},
        {3, 3, 45, std::sqrt(18.0)}, {-3, -3, 225, std::sqrt(18.0)}, {-3, 3, -45, std::sqrt(18.0)},
        {4, -3, 90 + std::atan2(3.0, 4.0) * 57.29581234117545, 5},
    };
    std::vector<TestRecord> records;
    for (const Case& c : cases)
        records.push_back({c.x, c.y, 3, 3, 9});
    auto set = MakeSet(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    CBearingIterator bearings(*set, BearingOrigin::Given, 0.0, 0.0);
    EXPECT_EQ(bearings.m_coordinateCode, COORD_DIRECTIONS);
    EXPECT_EQ(bearings.m_distanceType, DISTANCE_DIRECT);
    EXPECT_EQ(bearings.m_dataUnit, DATA_DEGREES);
    EXPECT_EQ(bearings.m_timeUnit, TIME_DAYS);
    EXPECT_EQ(bearings.m_hasDirection, 1);
    EXPECT_EQ(bearings.m_hasDistance, 1);
    EXPECT_EQ(bearings.m_hasXY, 0);
    EXPECT_EQ(bearings.GetRecordCount(), 8);
    for (const Case& c : cases) {
        double x, y, i, w, t;
        bearings.Next(x, y, i, w, t);
        // Radians become degrees with the program's factor 57.29581234117545
        // (the inverse of its degrees-to-radians factor), a little above
        // 180 / pi: due north comes out as -0.00005.
        const double east = c.x, north = c.y;
        EXPECT_DOUBLE_EQ(x, 90.0 - std::atan2(north, east) * 57.29581234117545) << c.x << "," << c.y;
        EXPECT_NEAR(x, c.direction, 2e-4) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.distance, 1e-12);
        EXPECT_EQ(std::vector<double>({i, w, t}), std::vector<double>({1, 1, 0}));
    }
    double x, y, i, w, t;
    try {
        bearings.Next(x, y, i, w, t);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(BearingIterator, CentreModesAndSkippedCentre)
{
    auto set = MakeSet({{1, 1, 1, 1, 0}, {4, 5, 1, 1, 0}, {2, 3, 1, 1, 0}});
    struct Case {
        BearingOrigin mode;
        double cx, cy;
        double expectedX, expectedY;
        int records;
    } cases[] = {
        {BearingOrigin::LowerLeft, 9, 9, 1, 1, 2},
        {BearingOrigin::UpperRight, 9, 9, 4, 5, 2},
        {BearingOrigin::Given, 2, 3, 2, 3, 2},
        {static_cast<BearingOrigin>(7), 10, 10, 10, 10, 3},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CBearingIterator bearings(*set, c.mode, c.cx, c.cy);
        double cx, cy;
        bearings.GetCentre(cx, cy);
        EXPECT_EQ(cx, c.expectedX);
        EXPECT_EQ(cy, c.expectedY);
        // The record on the centre is skipped; the end is a plain end of data.
        CPointSet directions(bearings);
        EXPECT_EQ(directions.GetCount(), c.records) << static_cast<int>(c.mode);
        EXPECT_EQ(directions.GetCoordinateCode(), COORD_DIRECTIONS);
        EXPECT_TRUE(directions.HasDirection());
        EXPECT_TRUE(directions.HasDistance());
        EXPECT_EQ(host.Count("warning"), 0);
    }
}

TEST(BearingIterator, DistancesInMetresForEveryDataUnit)
{
    // 3-4-5 in feet: 5 feet is 1.524 metres.
    auto feet = MakeSet({{3, 4, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET);
    CBearingIterator inFeet(*feet, BearingOrigin::Given, 0, 0);
    double x, y, i, w, t;
    inFeet.Next(x, y, i, w, t);
    EXPECT_NEAR(y, 1.524, 1e-12);
    EXPECT_NEAR(x, 90 - std::atan2(4.0, 3.0) * 57.29581234117545, 1e-12);

    // Spherical: east and north along the parallel and the meridian, distance
    // the great-circle metres.
    auto spherical = MakeSet({{-87.60, 41.90, 1, 1, 0}, {-87.70, 41.80, 1, 1, 0}}, COORD_SPHERICAL);
    CBearingIterator fromCentre(*spherical, BearingOrigin::Given, -87.65, 41.85);
    fromCentre.Next(x, y, i, w, t);
    const double east = GreatCircleDistance(-87.60, 41.90, -87.65, 41.90);
    const double north = GreatCircleDistance(-87.60, 41.90, -87.60, 41.85);
    EXPECT_NEAR(x, 90 - std::atan2(north, east) * 57.29581234117545, 1e-9);
    EXPECT_NEAR(y, GreatCircleDistance(-87.60, 41.90, -87.65, 41.85), 1e-6);
    fromCentre.Next(x, y, i, w, t);
    EXPECT_GT(x, 180.0); // south-west
    EXPECT_LT(x, 270.0);

    // A centre given beyond the date line is normalised.
    CBearingIterator wrapped(*spherical, BearingOrigin::Given, 200.0, 95.0);
    double cx, cy;
    wrapped.GetCentre(cx, cy);
    EXPECT_DOUBLE_EQ(cx, 20.0);
    EXPECT_DOUBLE_EQ(cy, 85.0);
}
