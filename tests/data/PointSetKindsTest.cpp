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
// Builds a set from records given as x, y, weight, intensity and time. The source is a local that
// ends on return, so the constructor has to read it to its end.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = 0,
                                   int distanceType = 0, int dataUnit = 0, int timeUnit = 0)
{
    TestSource source(records, coordinateCode, distanceType, dataUnit, timeUnit);
    return std::make_unique<CPointSet>(source);
}

// Runs the action and returns the text of the CSpatialException it throws. Other exception types
// pass through and fail the test; the text returned when nothing is thrown matches none of the
// expected messages.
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
    // The collector takes codes and units from the model, not its record. Projected coordinates
    // with indirect distance select ManhattanDistance.
    auto model = MakeSet({{1, 2, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_INDIRECT, DATA_FEET, TIME_DAYS);
    CPointCollector collector(*model);
    EXPECT_EQ(collector.GetDataUnit(), DATA_FEET);
    EXPECT_EQ(collector.GetTimeUnit(), TIME_DAYS);
    EXPECT_EQ(collector.GetDistanceFunc(), ManhattanDistance);
    // Four plain values are x, y, weight and intensity; the time becomes 0 and the distance
    // function is that of the collector.
    collector.Add(5.0, 6.0, 2.0, 3.0);
    collector.Add(CDataPoint(EuclideanDistance, -1.0, 8.0, 4.0, 5.0, 9.5));
    EXPECT_EQ(collector.GetCount(), 0); // nothing in the set before Finish
    EXPECT_EQ(collector.GetPendingCount(), 2);
    // Moves the pending records into the set and closes the collector; the later calls to Add are
    // refused because of it.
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
    // The signature equals the sum of x times y over the records: 5 * 6 + (-1) * 8 = 22.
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
    // The pointer is taken after Finish. Computing the mean and making the cell grid must neither
    // move nor reorder the records, or pointers held by callers would dangle or change their
    // meaning.
    const CDataPoint* p = collector.GetPoint(77777);
    collector.GetMeanIntensity();
    collector.MakeCellGrid();
    EXPECT_EQ(collector.GetPoint(77777), p);
    EXPECT_EQ(p->x, 77777.0);
}

// ---------------------------------------------------------------------------
// CProjectedPointSet

namespace {
// Three city-sized sets (tools/verify/lonlat_reference.py): each location
// with its east and north in PROJ's azimuthal equidistant projection of the
// sphere about the set's centre (the mean of the unit vectors), and the
// great-circle distances of the pairs (0,1), (0,2), ..., (6,7).
struct ProjectedRegion {
    const char* name;
    double centreLon, centreLat;
    double points[8][4]; // lon, lat, east, north
    // 8 * 7 / 2 = 28 pairs, in the order in which the test's double loop visits them.
    double distances[28];
};

// The third region has longitudes on both sides of 180 degrees. Their plain average would be about
// -45, far from all the points; the mean of the unit vectors gives -179.98.
const ProjectedRegion kProjectedRegions[] = {
    {"near 87.6 W 41.9 N", -87.63996132267602, 41.89138062881869,
        {{-87.60702, 41.944334, 2722.933186819783, 5885.387916524912},
            {-87.579356, 41.835481, 5018.1859684397, -6210.51991465697},
            {-87.66671, 41.940498, -2211.1814702341085, 5458.903779576937},
            {-87.720883, 41.931993, -6690.287682697188, 4516.528657210614},
            {-87.575428, 41.874794, 5340.144327398405, -1841.3133623983604},
            {-87.666183, 41.844106, -2170.890546364147, -5253.438012711424},
            {-87.675031, 41.871095, -2902.1904133593375, -2253.8090670362826},
            {-87.629164, 41.888665, 893.2865726526308, -301.7396782078646}},
        {12311.74861087333, 4952.51146172443, 9512.227964989837, 8157.922277730995, 12166.468419147082,
            9893.863859478823, 6451.988399123737, 13727.315884198044, 15879.481205956274, 4381.052199552067,
            7252.5039710525225, 8853.695030131019, 7206.141739811279, 4577.166978068608, 10503.127460460906,
            10712.417351177744, 7743.605700697069, 6543.908215383656, 13607.11021308599, 10764.62644936844,
            7758.0375927536525, 8984.782034367032, 8249.741272205973, 8252.65001086221, 4705.829472046033,
            3087.4864252126467, 5823.100340669505, 4268.046436196859}},
    {"near 151 E 34 S", 151.0829316838239, -33.901931424375896,
        {{151.066235, -33.829841, -1541.397436257822, 8011.497320846382},
            {151.064623, -33.858452, -1689.6472206318342, 4831.846769623678},
            {151.172181, -33.91566, 8230.99762286362, -1529.2734319366698},
            {151.087878, -33.91832, 456.158688842663, -1821.3219636069748},
            {151.023301, -33.903005, -5500.242978368162, -120.90611049228028},
            {151.049528, -33.934954, -3079.949836713653, -3670.397615788967},
            {151.038479, -33.94406, -4098.272429879841, -4682.7605431372685},
            {151.16124, -33.911073, 7222.355315081749, -1018.6835178412022}},
        {3183.1046670915307, 13657.451391404638, 10033.671588592833, 9044.801130877599, 11782.775786515767,
            12949.19994680235, 12583.620393761781, 11784.86457114586, 6990.646406999826, 6249.031542883477,
            8615.166701753878, 9814.745101115559, 10660.791940194533, 7780.322044432858, 13803.277372911843,
            11511.81719703944, 12726.168491929537, 1130.513735982536, 6194.363087557433, 3990.3814148298375,
            5378.7240867966175, 6813.636616058634, 4296.126814872063, 4772.424125880752, 12754.23503252042,
            1435.917684712071, 10638.095312227306, 11898.826039505739}},
    {"across the antimeridian", -179.9845404543671, -16.98629140091444,
        {{-179.916388, -17.023002, 7242.147909855661, -4081.016875981601},
            {-179.976707, -16.970031, 832.6489151307941, 1807.0499206169136},
            {-179.951205, -16.955142, 3543.6385573634516, 3461.4242581243075},
            {-179.918614, -16.954823, 7008.1516390368, 3495.9994683574373},
            {179.893092, -17.006748, -13004.384479382426, -2277.4610067164663},
            {179.9966, -17.046954, -2003.8331044992685, -6741.710878290178},
            {179.888358, -16.964269, -13510.540842364206, 2443.0386109816473},
            {-179.890858, -16.969239, 9957.921056932606, 1892.7063068412415}},
        {8703.505370273071, 8400.439086444974, 7580.627087210974, 20326.7028259977, 9621.19695143874,
            21754.019833505023, 6562.070417919574, 3175.9123393040472, 6402.295188894571, 14427.29076575108,
            9007.049539777234, 14357.282761116028, 9125.67402783055, 3464.685437374132, 17514.90391886667,
            11613.716291005669, 17084.557912641965, 6603.324137030286, 20828.692724039833, 13639.155723358605,
            20545.691364972557, 3357.332983633469, 11871.882777473527, 4747.555028479187, 23337.904167589,
            14722.902920570255, 14752.514692780645, 23474.91318605601}},
};
} // namespace

TEST(ProjectedPointSet, AzimuthalEquidistantAboutTheCentreOfTheSet)
{
    for (const ProjectedRegion& region : kProjectedRegions) {
        SCOPED_TRACE(region.name);
        std::vector<TestRecord> records;
        // Weight, intensity and time differ from one another, so that fields exchanged during the
        // copy would show.
        for (const auto& p : region.points)
            records.push_back({p[0], p[1], 2.0, 7.0, 13.0});
        auto spherical = MakeSet(records, COORD_SPHERICAL, DISTANCE_DIRECT, DATA_DEGREES, TIME_HOURS);
        CProjectedPointSet projected(*spherical);
        EXPECT_EQ(projected.GetCoordinateCode(), COORD_PROJECTED);
        EXPECT_EQ(projected.GetDataUnit(), DATA_METRES);
        EXPECT_EQ(projected.GetDistanceType(), DISTANCE_DIRECT);
        EXPECT_EQ(projected.GetDistanceFunc(), EuclideanDistance);
        EXPECT_TRUE(projected.IsFinished());
        // Stops the test here if there is no projection, because the next lines dereference it.
        ASSERT_TRUE(projected.GetProjection());
        EXPECT_NEAR(projected.GetProjection()->CentreLon(), region.centreLon, 1e-9);
        EXPECT_NEAR(projected.GetProjection()->CentreLat(), region.centreLat, 1e-9);
        ASSERT_EQ(projected.GetCount(), 8);
        for (int i = 0; i < 8; ++i) {
            const auto& c = region.points[i];
            const CDataPoint* p = projected.GetPoint(i);
            SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
            // The program's degree factor is 5.7e-7 below pi / 180.
            const double tolerance = 1e-6 * std::hypot(c[2], c[3]) + 1e-3;
            // The tolerance grows with the distance from the centre: the first point lies about
            // 6485 m out and may be off by some 7.5 mm. The fixed millimetre covers points close
            // to the centre.
            EXPECT_NEAR(p->x, c[2], tolerance);
            EXPECT_NEAR(p->y, c[3], tolerance);
            EXPECT_EQ(p->weight, 2.0);
            EXPECT_EQ(p->intensity, 7.0);
            EXPECT_EQ(p->time, 13.0);
            EXPECT_EQ(p->distanceFunc, EuclideanDistance);
        }
        // Every distance within 0.5 % of the great-circle distance.
        int pair = 0;
        // Each pair is visited once with i below j, and pair advances in step; changing the loop
        // order would compare against the wrong distances.
        for (int i = 0; i < 8; ++i)
            for (int j = i + 1; j < 8; ++j) {
                const double onPlane = projected.GetPoint(i)->Distance(*projected.GetPoint(j));
                // Comparing the ratio makes the limit relative: the first pair, 12311.7 m apart,
                // may differ by about 62 m.
                EXPECT_NEAR(onPlane / region.distances[pair++], 1.0, 0.005) << i << ", " << j;
            }
    }
}

TEST(ProjectedPointSet, KeepsDistancesAboutAPoleAndOfOneRecord)
{
    // Round the North Pole: the centre is the pole.
    std::vector<TestRecord> records;
    // Eight longitudes spaced by 45 degrees cancel out in the mean of the unit vectors, which
    // leaves the pole as centre. The circle lies 0.05 degrees from the pole, so records far apart
    // in longitude are close on the ground.
    for (double lon : {-180.0, -135.0, -90.0, -45.0, 0.0, 45.0, 90.0, 135.0})
        records.push_back({lon, 89.95, 1, 1, 0});
    auto spherical = MakeSet(records, COORD_SPHERICAL);
    CProjectedPointSet projected(*spherical);
    ASSERT_TRUE(projected.GetProjection());
    EXPECT_NEAR(projected.GetProjection()->CentreLat(), 90.0, 1e-9);
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) {
            const double onSphere = GreatCircleDistance(records[i].x, records[i].y, records[j].x, records[j].y);
            const double onPlane = projected.GetPoint(i)->Distance(*projected.GetPoint(j));
            EXPECT_NEAR(onPlane / onSphere, 1.0, 0.005) << i << ", " << j;
        }
    // One record: at the centre.
    auto one = MakeSet({{-87.6, 41.9, 1, 1, 0}}, COORD_SPHERICAL);
    CProjectedPointSet single(*one);
    EXPECT_NEAR(single.GetPoint(0)->x, 0.0, 1e-6);
    EXPECT_NEAR(single.GetPoint(0)->y, 0.0, 1e-6);
}

TEST(ProjectedPointSet, KeepsDistancesAcrossTheMeridianAndTheEquator)
{
    // The pairs lie across the Greenwich meridian, across the equator and across both, where the
    // signs of the coordinates change.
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
    // One latitude above 90 is enough: the constructor throws for the whole set, although the
    // other record is valid.
    auto bad = MakeSet({{10, 20, 1, 1, 0}, {10, 95, 1, 1, 0}}, COORD_SPHERICAL);
    EXPECT_EQ(Message([&] { CProjectedPointSet p(*bad); }), "latitude/longtitude mismatch");
    auto plane = MakeSet({{1000, 2000, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET);
    // A set that is already projected keeps its coordinates and its unit; x stays 1000 feet and is
    // not turned into metres.
    CProjectedPointSet copy(*plane);
    EXPECT_EQ(copy.GetDataUnit(), DATA_FEET);
    EXPECT_EQ(copy.GetPoint(0)->x, 1000.0);
}

// ---------------------------------------------------------------------------
// CRandomPointSet

TEST(RandomPointSet, DeviateCoversTheBoxIncludingBothEnds)
{
    // Deviate maps a draw linearly onto the interval: 0 gives the first end and 32767 the second,
    // so 16384 in 0 to 32767 gives 16384. The ends may be reversed: from 12 to 2, draw 0 gives 12.
    // Equal ends give that value.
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
        // All draws are tried, without a tolerance, because rounding in the scaling could carry a
        // value just past an end that has no exact binary form, such as 0.7. The assertions stop
        // at the first such draw.
        for (int r = 0; r <= THREAD_RAND_MAX; ++r) {
            const double v = CRandomPointSet::Deviate(r, box[0], box[1]);
            ASSERT_GE(v, box[0]);
            ASSERT_LE(v, box[1]);
        }
    }
}

TEST(RandomPointSet, MakesExactlyTheCountInsideTheBox)
{
    // The cases include a count of 0 and a negative one, which both give an empty set, boxes with
    // exchanged corners, and a box of no size, where all records share one place and time.
    struct Case {
        int count;
        double x0, y0, x1, y1, t0, t1;
    } cases[] = {
        {0, 0, 0, 1, 1, 0, 1},          {-3, 0, 0, 1, 1, 0, 1},          {1, 5, 5, 6, 6, 0, 0},
        {5000, 0, 0, 10, 5, 0, 24},     {5000, 10, 5, 0, 0, 24, 0},      {2000, -87.74, 41.77, -87.58, 41.95, 1, 2},
        {100, 3, 3, 3, 3, 7, 7},
    };
    for (const Case& c : cases) {
        // A fresh stream of the same seed for each case keeps the cases independent of their order
        // in the table.
        CRandomStream random(12345);
        CRandomPointSet set(random, c.count, c.x0, c.y0, c.x1, c.y1, c.t0, c.t1, COORD_SPHERICAL, DISTANCE_INDIRECT,
                            DATA_DEGREES, TIME_WEEKS);
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        ASSERT_EQ(set.GetCount(), std::max(c.count, 0));
        EXPECT_EQ(set.GetCoordinateCode(), COORD_SPHERICAL);
        EXPECT_EQ(set.GetTimeUnit(), TIME_WEEKS);
        EXPECT_TRUE(set.HasXY());
        // The records do carry a weight and an intensity of 1, but the flags stay off because
        // these were filled in and not supplied as data.
        EXPECT_FALSE(set.HasWeight());
        EXPECT_FALSE(set.HasIntensity());
        for (const CDataPoint& p : set.Points()) {
            // The corners may come in either order, so the limits are sorted before comparing.
            ASSERT_GE(p.x, std::min(c.x0, c.x1));
            ASSERT_LE(p.x, std::max(c.x0, c.x1));
            ASSERT_GE(p.y, std::min(c.y0, c.y1));
            ASSERT_LE(p.y, std::max(c.y0, c.y1));
            ASSERT_GE(p.time, std::min(c.t0, c.t1));
            ASSERT_LE(p.time, std::max(c.t0, c.t1));
            ASSERT_EQ(p.weight, 1.0);
            ASSERT_EQ(p.intensity, 1.0);
            // Spherical coordinates with indirect distance select this function.
            ASSERT_EQ(p.distanceFunc, SphericalManhattanDistance);
        }
    }
}

TEST(RandomPointSet, DrawsXThenYThenTimeFromTheStreamGiven)
{
    CRandomStream expected(99);
    // Two points take three draws each; the seventh shows where the stream stands afterwards.
    int draws[7];
    for (int& d : draws)
        d = expected.Next();
    CRandomStream random(99);
    // The calling thread's own stream is not drawn from.
    ThreadSeedRandom(5);
    CRandomPointSet set(random, 2, 0, 100, 10, 200, 1000, 2000, 0, 0, 0, 0);
    // The next draw is the seventh, so making the set used exactly six: none was skipped and none
    // drawn in excess.
    EXPECT_EQ(random.Next(), draws[6]);
    // Seeded with 5 before the set was made, the thread's stream must still give the first number
    // of a new stream with seed 5.
    CRandomStream five(5);
    EXPECT_EQ(ThreadRandom(), five.Next());
    for (int k = 0; k < 2; ++k) {
        const CDataPoint* p = set.GetPoint(k);
        // Point k uses the draws 3k, 3k + 1 and 3k + 2, so the second point takes draws 3 to 5. An
        // interval of width 10 starting at 0 turns a draw d into d * 10 / 32767. Changing the
        // order of the draws would change the sets made from a given seed.
        EXPECT_DOUBLE_EQ(p->x, draws[3 * k] * 10.0 * (1.0 / 32767) + 0.0);
        EXPECT_DOUBLE_EQ(p->y, draws[3 * k + 1] * 100.0 * (1.0 / 32767) + 100.0);
        EXPECT_DOUBLE_EQ(p->time, draws[3 * k + 2] * 1000.0 * (1.0 / 32767) + 1000.0);
    }
    // The whole uniform range is used: over many points both ends come near.
    CRandomStream one(1);
    CRandomPointSet many(one, 200000, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0);
    double minX, minY, maxX, maxY;
    many.GetBounds(minX, minY, maxX, maxY);
    // Draws 0 to 3 of the 32768 possible ones fall below 1e-4, so about 24 of the 200000 points
    // are expected there, and as many at the upper end. The fixed seed makes the outcome
    // repeatable.
    EXPECT_LT(minX, 1e-4);
    EXPECT_GT(maxX, 1 - 1e-4);
}

TEST(RandomPointSet, StreamsOfOneSeedGiveOneSetOnAnyThread)
{
    std::vector<double> xs[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. A thread writes to
        // its own vector alone, so no lock is needed.
        threads.emplace_back([&xs, t] {
            CRandomStream random(2024);
            CRandomPointSet set(random, 3000, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0);
            for (const CDataPoint& p : set.Points())
                xs[t].push_back(p.x);
        });
    }
    // The vectors may be read only after all threads have ended.
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(xs[t], xs[0]);
}

// Record i takes the intensity of source record i modulo the source's count: with seven records
// and three intensities, index 6 wraps to 0 and gets 3.0. An empty source leaves the intensity at
// 1. The shared stream goes on from set to set, which affects the positions but not the
// intensities.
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
    // With true the builder makes a set of its own: codes and units come from the model, its
    // records do not.
    CPointSetBuilder builder(*model, true);
    EXPECT_TRUE(builder.IsOwned());
    EXPECT_TRUE(builder.IsWritable());
    builder.AddPoint(1, 2, 3, 4);
    // Unlike CPointCollector, which stores a given record as it is, the builder takes just
    // position, weight and intensity from it; the distance function is the set's own.
    builder.AddRecord(CDataPoint(EuclideanDistance, 5, 6, 7, 8, 99.0));
    // GetSet finishes the set, so the builder is no longer writable afterwards, though it still
    // owns the set. Points have to be added before the first call.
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
    // Ownership passes to the caller. The builder keeps no set: GetSet returns null, and adding or
    // releasing again is refused as unowned, a different message from that of a finished set.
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
    // With false the builder merely refers to the model, so GetSet returns the model itself and
    // the model has to outlive the builder. Adding and releasing are refused, and the model keeps
    // its one record.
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
    // All threads must be done before GetSet finishes the set, because adding to a finished set
    // throws.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(builder.GetSet()->GetCount(), 8000);
}

// ---------------------------------------------------------------------------
// CBearingIterator

TEST(BearingIterator, DirectionsClockwiseFromNorth)
{
    // A direction is 90 minus the mathematical angle and is not brought into 0 to 360. The angle
    // runs from -180 to 180, so results run from -90 to 270: due west is 90 - 180 = -90, and
    // south-west is 90 + 135 = 225.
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
    // The iterator is a point source whose x is the direction and whose y is the distance. The
    // codes and flags say so, and a set built from it therefore does not treat them as
    // coordinates.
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
        // Intensity and weight come out as 1 and the time as 0, although the records hold 3, 3 and
        // 9; just the time unit is passed on.
        EXPECT_EQ(std::vector<double>({i, w, t}), std::vector<double>({1, 1, 0}));
    }
    double x, y, i, w, t;
    try {
        // Past the last record, Next throws with the cause endOfFile, so a reader has to expect an
        // exception as the normal end.
        bearings.Next(x, y, i, w, t);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(BearingIterator, CentreModesAndSkippedCentre)
{
    // The bounds run from (1, 1) to (4, 5), and both corners are records themselves.
    auto set = MakeSet({{1, 1, 1, 1, 0}, {4, 5, 1, 1, 0}, {2, 3, 1, 1, 0}});
    // The corner modes ignore the given (9, 9) and use the bounds. A record on the centre has no
    // direction, so two of three remain. A mode outside the named ones uses the given centre; no
    // record lies on (10, 10), so all three stay.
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
        // Declared after host and therefore destroyed before it, so the host outlives the scope
        // that refers to it.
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
        // The set takes endOfFile as the regular end of its input; reading a shortened source must
        // not raise a warning.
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
    // The unit changes the distance but not the direction, which depends on the ratio of north to
    // east alone.
    EXPECT_NEAR(x, 90 - std::atan2(4.0, 3.0) * 57.29581234117545, 1e-12);

    // Spherical: east and north along the parallel and the meridian, distance
    // the great-circle metres.
    auto spherical = MakeSet({{-87.60, 41.90, 1, 1, 0}, {-87.70, 41.80, 1, 1, 0}}, COORD_SPHERICAL);
    CBearingIterator fromCentre(*spherical, BearingOrigin::Given, -87.65, 41.85);
    fromCentre.Next(x, y, i, w, t);
    // East is measured along the record's own parallel and north along its own meridian. Both
    // lengths are positive, which fits this record because it lies north-east of the centre.
    const double east = GreatCircleDistance(-87.60, 41.90, -87.65, 41.90);
    const double north = GreatCircleDistance(-87.60, 41.90, -87.60, 41.85);
    EXPECT_NEAR(x, 90 - std::atan2(north, east) * 57.29581234117545, 1e-9);
    EXPECT_NEAR(y, GreatCircleDistance(-87.60, 41.90, -87.65, 41.85), 1e-6);
    fromCentre.Next(x, y, i, w, t);
    // This record lies west and south of the centre, so the iterator has to give both lengths a
    // negative sign; without the signs the direction would fall between 0 and 90.
    EXPECT_GT(x, 180.0); // south-west
    EXPECT_LT(x, 270.0);

    // A centre given beyond the date line is normalised.
    CBearingIterator wrapped(*spherical, BearingOrigin::Given, 200.0, 95.0);
    double cx, cy;
    wrapped.GetCentre(cx, cy);
    // Latitude 95 passes over the pole and comes down at 180 - 95 = 85 on the opposite meridian,
    // which turns longitude 200 by 180 degrees to 20.
    EXPECT_DOUBLE_EQ(cx, 20.0);
    EXPECT_DOUBLE_EQ(cy, 85.0);
}
