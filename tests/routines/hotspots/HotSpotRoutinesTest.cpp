// Mode, Fuzzy Mode and nearest-neighbour hierarchical clustering run with
// row workers (no page window), against values from
// tools/verify/hotspots_reference.py (scipy cKDTree and numpy).
#include <algorithm>
#include <sstream>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <tuple>
#include <type_traits>

#include "data/PointSet.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StdDevEllipse.h"
#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/CalcMode.h"
#include "routines/hotspots/CalcZoneNnh.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/routines/hotspots/HotSpotFixture.h"
#include "tests/routines/hotspots/NnhStatistic.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// The set is built from a source local to this call, with records in the order given, so index k
// of the set is records[k]; the tests that check point indexes count on that. Time units are fixed
// at days, and the defaults make a projected set in feet with direct distances.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int code = COORD_PROJECTED,
                                   int unit = DATA_FEET, int distanceType = DISTANCE_DIRECT)
{
    TestSource source(records, code, distanceType, unit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// The fixture's points with weight 1 and intensity 1, in the fixture's own order. A point index
// reported by a statistic can therefore be looked up in kHotSpotFixture directly, as the table
// test of Mode does with points 3 and 48.
std::vector<TestRecord> Fixture()
{
    std::vector<TestRecord> records;
    for (const auto& p : kHotSpotFixture)
        records.push_back(TestRecord{p[0], p[1], 1, 1, 0});
    return records;
}

// The whole line has to match, leading spaces and padding included; a line that merely contains
// the text does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of the simulation table on a page.
std::vector<std::string> SimulationTable(const std::vector<std::string>& page)
{
    std::vector<std::string> table;
    // Stays true once the heading has been met, so the table runs from the line starting with "
    // Distribution" to the end of the page. A page without that heading gives an empty table,
    // which is why callers check the size before they index or compare.
    bool in = false;
    for (const std::string& line : page) {
        in = in || line.rfind("    Distribution", 0) == 0;
        if (in)
            table.push_back(line);
    }
    return table;
}

struct Expected {
    double meanX, meanY, rotation, xAxis, yAxis, area;
    int points;
};
} // namespace

// --- result kinds --------------------------------------------------------------

TEST(NnhResult, TwoClustersGiveTheirExtremesByCode)
{
    CNnhResult result;
    result.AddCluster(10, 2.0);
    result.AddCluster(4, 0.5);
    // Indexed by code: number of clusters, most and fewest points, largest and smallest area,
    // highest and lowest density. The extremes are taken separately and may come from different
    // clusters: the highest density is 4 / 0.5 = 8, the lowest 10 / 2.0 = 5.
    const double expected[] = {2, 10, 4, 2.0, 0.5, 8.0, 5.0};
    for (int code = 0; code <= 6; ++code)
        EXPECT_DOUBLE_EQ(result.GetValue(code), expected[code]) << code;
    // A code past the last extreme gives the number of clusters again.
    EXPECT_DOUBLE_EQ(result.GetValue(7), 2);
}

// A density of 6 points over an area of 0 would be infinite; it counts as 0, for the highest
// density and the lowest alike.
TEST(NnhResult, AClusterWithoutAreaHasDensityZero)
{
    CNnhResult result;
    result.AddCluster(6, 0.0);
    EXPECT_DOUBLE_EQ(result.GetValue(CLUSTER_HIGHEST_DENSITY), 0.0);
    EXPECT_DOUBLE_EQ(result.GetValue(CLUSTER_LOWEST_DENSITY), 0.0);
    CNnhResult empty;
    // With no cluster added the smallest size is still the start value of a minimum search, the
    // largest 32-bit integer, and not 0. A caller has to look at the number of clusters before it
    // uses this value.
    EXPECT_DOUBLE_EQ(empty.GetValue(CLUSTER_SMALLEST), 2147483647.0);
}

// Built from an empty list: code 0, the number of clusters, is 0, and so is the count of the
// result itself.
TEST(StacResult, NoClusterCountsZero)
{
    CStacClusters stac({});
    EXPECT_DOUBLE_EQ(stac.GetValue(0), 0.0);
    EXPECT_EQ(stac.GetCount(), 0);
}

TEST(StacResult, ClustersGiveTheirEllipseAreas)
{
    // The ellipse needs a set to be constructed from, but its members are the points added below:
    // the size found is 5, without the set's own record.
    auto set = MakeSet({{0, 0, 1, 1, 0}});
    std::vector<std::unique_ptr<CStdDevEllipse>> clusters;
    clusters.push_back(std::make_unique<CStdDevEllipse>(*set, true));
    // The four corners of a 100 by 50 ft rectangle and its centre, so that the points spread both
    // ways and the ellipse has an area above 0.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {0.0, 50.0}, {100.0, 50.0}, {50.0, 25.0}})
        clusters.back()->AddPoint(x, y, 1, 1);
    CStacClusters result(std::move(clusters));
    EXPECT_DOUBLE_EQ(result.GetValue(0), 1.0);
    EXPECT_DOUBLE_EQ(result.GetValue(CLUSTER_LARGEST), 5.0);
    EXPECT_GT(result.GetValue(CLUSTER_LARGEST_AREA), 0.0);
    // With a single cluster the largest and the smallest are the same one, so both codes must give
    // exactly the same area.
    EXPECT_DOUBLE_EQ(result.GetValue(CLUSTER_LARGEST_AREA), result.GetValue(CLUSTER_SMALLEST_AREA));
}

// --- settings ----------------------------------------------------------------------

TEST(HotSpotSettings, SliderPositionsGiveTheirLevelsAndMultipliers)
{
    // Positions outside the slider's range are held at its ends: -1 gives the level of position 0,
    // while 12 and 40 give the 0.999 of position 11.
    const struct {
        int position;
        double level;
    } levels[] = {{-1, 0.00001}, {0, 0.00001}, {1, 0.0001}, {2, 0.001}, {3, 0.01}, {4, 0.05}, {5, 0.1},
                  {6, 0.5},      {7, 0.75},    {8, 0.9},    {9, 0.95},   {10, 0.99}, {11, 0.999}, {12, 0.999}, {40, 0.999}};
    for (const auto& c : levels)
        EXPECT_DOUBLE_EQ(SearchRadiusLevel(c.position), c.level) << c.position;
    // Each step of the position adds a half: position 1 is one standard deviation, 2 is 1.5 and 3
    // is 2. Other tests set clusterMult to such a position and not to the multiplier itself.
    EXPECT_DOUBLE_EQ(EllipseMultiplier(1), 1.0);
    EXPECT_DOUBLE_EQ(EllipseMultiplier(2), 1.5);
    EXPECT_DOUBLE_EQ(EllipseMultiplier(3), 2.0);
}

// A row answers with the name of the class it would start, or with an empty name when the settings
// leave it out. The rows are asked in their order, so the list of names shows both which rows
// start and in what sequence.
TEST(HotSpotSettings, RowsStartTheirClasses)
{
    // The second case has hierarchical clustering on and risk-adjusted, which starts
    // CCalcClusterRNNH in place of CCalcClusterNNH. In the fourth the risk flag is set while the
    // clustering is off, and the flag alone starts nothing.
    const struct {
        bool mode, fuzzy, nnh, risk, xy;
        std::vector<std::string> classes;
    } cases[] = {
        {true, true, true, false, true, {"CCalcMode", "CCalcFuzzyMode", "CCalcClusterNNH"}},
        {false, false, true, true, true, {"CCalcClusterRNNH"}},
        {true, true, false, false, false, {}}, // no X and Y: no Mode, no Fuzzy Mode
        {false, true, false, true, true, {"CCalcFuzzyMode"}},
    };
    const std::vector<CRoutineRow> rows = HotSpot1Rows();
    // Stops the test here if a row is missing, since the checks below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 42);
    EXPECT_EQ(rows[1].number, 43);
    EXPECT_EQ(rows[2].number, 44);
    for (const auto& c : cases) {
        CHotSpot1Settings s;
        s.calcMode = c.mode;
        s.calcFuzzyMode = c.fuzzy;
        s.nnh.on = c.nnh;
        s.nnh.riskAdjusted = c.risk;
        s.primaryXY = c.xy;
        std::vector<std::string> started;
        // The name is declared inside the condition, so an empty one is skipped and just the rows
        // that would start are collected.
        for (const CRoutineRow& row : rows)
            if (std::string name = row.ChosenName(s, CRunContext()); !name.empty())
                started.push_back(name);
        EXPECT_EQ(started, c.classes);
    }
    const std::vector<CRoutineRow> rows2 = HotSpot2Rows();
    ASSERT_EQ(rows2.size(), 2u);
    CHotSpot2Settings s2;
    s2.calcStac = true;
    EXPECT_EQ(rows2[0].number, 46);
    EXPECT_EQ(rows2[0].ChosenName(s2, CRunContext()), "CCalcStac");
    EXPECT_EQ(rows2[1].number, 48);
    // K-means is still off at this point, so its row gives the empty name; turning it on below
    // makes the same row answer with its class.
    EXPECT_EQ(rows2[1].ChosenName(s2, CRunContext()), "");
    s2.calcKMean = true;
    EXPECT_EQ(rows2[1].ChosenName(s2, CRunContext()), "CCalcClusterKMean");
}

// The random distance is half the mean spacing, 0.5 x sqrt(area / n), less z x 0.26136 / sqrt(n x
// n / area). At level 0.5 z is 0, which leaves 0.5 x sqrt(10000 / 100) = 5. At 0.1 the second term
// is 1.2816 x 0.26136 / 1 = 0.335, giving 4.665: a stricter level shortens the distance.
TEST(NnhThreshold, RandomAndFixedDistances)
{
    auto set = MakeSet(Fixture());
    const struct {
        int randomNn;
        double level;
        double fixedValue;
        int fixedUnit;
        bool risk;
        double area;
        int n;
        // In feet, the unit of the set. The sixth case starts from a fixed distance of 2 x 3280.84
        // ft and takes off 2.3263 x 0.26136 / 0.025 = 24.3 ft, so a fixed distance is reduced by
        // the level too. With no points the result is 0, and nothing is divided by zero.
        double expected;
    } cases[] = {
        {0, 0.5, 1.0, 0, false, 10000.0, 100, 5.0},
        {1, 0.5, 1.0, 0, false, 10000.0, 100, 5280.0}, // 1 mile of feet data
        {1, 0.5, 0.1, 0, false, 1.0, 7, 528.0},
        {1, 0.5, 1.0, 0, true, 10000.0, 100, 5.0}, // risk-adjusted: no fixed distance
        {0, 0.1, 1.0, 0, false, 10000.0, 100, 5.0 - 1.2816 * 0.26136 / std::sqrt(100.0 * 100.0 / 10000.0)},
        {1, 0.01, 2.0, 3, false, 4.0e6, 50, 2.0 * 3280.839895013123 - 2.3263 * 0.26136 / std::sqrt(2500.0 / 4.0e6)},
        {0, 0.5, 1.0, 0, false, 10000.0, 0, 0.0},
    };
    // One set serves all the cases, because the area and the number of points are passed in; the
    // set is there for its units.
    for (const auto& c : cases) {
        CNnhSettings s;
        s.searchRadius = static_cast<SearchRadius>(c.randomNn);
        s.significance = c.level;
        s.fixedDistValue = c.fixedValue;
        s.fixedDistUnit = static_cast<MeasureUnit>(c.fixedUnit);
        s.riskAdjusted = c.risk;
        // The tolerance is relative for large distances but does not fall below 1e-9, so the case
        // that expects 0 still has room for comparison.
        EXPECT_NEAR(NnhThresholdDistance(s, set.get(), c.area, c.n), c.expected, 1e-9 * std::max(1.0, c.expected));
    }
}

// The two bounds work differently. A minimum below 3 is raised to 3, but one above 10000 is not
// cut to 10000: it falls back to 10. So 10000 is kept as given and 10001 becomes 10.
TEST(NnhThreshold, MinimumPointsAreBounded)
{
    auto set = MakeSet(Fixture());
    const struct {
        unsigned given, used;
    } cases[] = {{0, 3}, {2, 3}, {3, 3}, {10, 10}, {10000, 10000}, {10001, 10}, {20000, 10}};
    for (const auto& c : cases) {
        CNnhSettings s;
        s.minPoints = c.given;
        EXPECT_EQ(NnhFirstMinimum(s), c.used) << c.given;
    }
}

// --- clustering against the reference ------------------------------------------------

TEST(ClusterNnh, FixtureMatchesTheReference)
{
    // tools/verify/hotspots_reference.py: p=0.5 min=10 mult=1, p=0.1 min=5
    // mult=1.5, fixed 0.1 mile; T and the first-order clusters in miles.
    const struct {
        // A slider position and not a level: SearchRadiusLevel turns 6 into 0.5 and 5 into 0.1.
        int likelihood;
        unsigned minPoints;
        // Also a position: 1 draws the ellipses at one standard deviation, 2 at 1.5.
        int clusterMult;
        // Cast to SearchRadius below: 0 searches by the random distance, 1 by the fixed one.
        int randomNn;
        // In the data's unit, feet, while the axes and areas of the clusters are in miles. The
        // last case shows it: 0.1 mile is 528.
        double threshold;
        std::vector<Expected> clusters;
    } cases[] = {
        {6, 10, 1, 0, 363.67542075560272,
         {{8056.3500000000004, 2984.5562500000001, 82.890763503398802, 0.036529050450005221, 0.050235606631271197, 0.0057650079868074786, 32},
          {5010.1400000000003, 7948.7633333333342, 72.315373416743867, 0.059003953600605535, 0.030550004708870336, 0.0056629440843968676, 30},
          {2062.0625, 1900.7749999999999, 85.286957554722704, 0.050256393339120971, 0.03968792486211848, 0.0062661327175930551, 24}}},
        {5, 5, 2, 0, 344.98964618363203,
         {{8066.9000000000024, 2977.6387096774201, 73.753731312090295, 0.051648422306534846, 0.07371202913675115, 0.011960389015282097, 31},
          {5013.0607142857134, 7901.0750000000016, 65.765938229751157, 0.084262971877932275, 0.043423912223732569, 0.011495175322577508, 28},
          {2014.7916666666667, 2050.6875, 62.527101883604786, 0.069437050665609859, 0.062218982960558701, 0.013572631336758402, 24},
          {5048.6714285714288, 8296.2285714285717, 17.480915306777398, 0.085009592367241094, 0.031173732653885341, 0.0083254289597872611, 7},
          {2222.3857142857141, 1612.9428571428573, 65.285104800844437, 0.043514782734460522, 0.091137720601147873, 0.012459048058500148, 7},
          {1493.9000000000003, 1640.0166666666667, 56.449792808146675, 0.05833200415479526, 0.14999999999999999, 0.027488309764361171, 6}}},
        {6, 10, 1, 1, 528.0,
         {{8072.3341463414636, 2972.0219512195126, 12.269118808385945, 0.067723074543294834, 0.046880572407630869, 0.0099742316670093749, 41},
          {5026.4717948717944, 7894.3282051282049, 73.00559937974451, 0.072514485823488808, 0.041932809027255012, 0.0095527542896060406, 39},
          {1935.132432432433, 1930.2459459459458, 57.728100791764483, 0.057320059995546353, 0.074695448258884536, 0.013450878608187205, 37}}},
    };
    auto set = MakeSet(Fixture());
    for (const auto& c : cases) {
        CNnhSettings s;
        s.on = true;
        s.minPoints = c.minPoints;
        s.significance = SearchRadiusLevel(c.likelihood);
        s.clusterMult = c.clusterMult;
        s.searchRadius = static_cast<SearchRadius>(c.randomNn);
        // Set in every case but used in the last one alone; the random searches keep their own
        // thresholds of 363.7 and 345.0 ft.
        s.fixedDistValue = 0.1;
        const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 4);
        EXPECT_NEAR(result.firstThreshold, c.threshold, 1e-9 * c.threshold);
        std::vector<CNnhCluster> clusters;
        // The result lists the clusters of all orders together. The reference holds the first
        // order, so clusters of cluster centres are left out before the sizes are compared.
        for (const CNnhCluster& cluster : result.clusters)
            if (cluster.order == 1)
                clusters.push_back(cluster);
        // An assertion and not an expectation, because the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(clusters.size(), c.clusters.size());
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            const Expected& e = c.clusters[k];
            const CNnhCluster& got = clusters[k];
            EXPECT_EQ(got.order, 1);
            // Clusters are numbered from 1 within their order, in the sequence in which the result
            // lists them.
            EXPECT_EQ(got.number, static_cast<int>(k) + 1);
            EXPECT_EQ(got.points, e.points) << k;
            // The tolerances are relative, so coordinates in the thousands and axes of a few
            // hundredths of a mile are held to the same nine digits or so.
            EXPECT_NEAR(got.meanX, e.meanX, 1e-9 * std::fabs(e.meanX)) << k;
            EXPECT_NEAR(got.meanY, e.meanY, 1e-9 * std::fabs(e.meanY)) << k;
            EXPECT_NEAR(got.rotation, e.rotation, 1e-9 * std::fabs(e.rotation)) << k;
            EXPECT_NEAR(got.xAxis, e.xAxis, 1e-9 * e.xAxis) << k;
            EXPECT_NEAR(got.yAxis, e.yAxis, 1e-9 * e.yAxis) << k;
            EXPECT_NEAR(got.area, e.area, 1e-9 * e.area) << k;
        }
    }
}

TEST(ClusterNnh, LonLatFixtureMatchesTheReference)
{
    // tools/verify/hotspots_reference.py ("lon/lat" lines): the fixture at
    // lon -92.4375 + x / 288200, lat 41.625 + y / 364567; great-circle pairs,
    // the box area on the sphere, ellipses on the local plane, in miles.
    const struct {
        int likelihood;
        unsigned minPoints;
        int clusterMult;
        double threshold;
        // In the sequence the statistic returns them, which is not strictly by size: the second
        // case ends with a cluster of 6 points ahead of one of 7.
        std::vector<Expected> clusters;
    } cases[] = {
        {6, 10, 1, 107.7800854818298,
         {{-92.409545975017352, 41.633186578187278, 81.352652410013519, 0.036495138996340874, 0.047551023349941691, 0.0054518609302912401, 32},
          {-92.419999919037693, 41.646795207282437, 67.983754304580174, 0.057249999873465782, 0.03351393461790602, 0.0060276883133653257, 30},
          {-92.430550811936158, 41.630642145339536, 56.528833043424569, 0.047210482633991982, 0.039992580488526122, 0.0059315438711948932, 25}}},
        {5, 5, 2, 102.24230573175254,
         {{-92.409509368494085, 41.633167603512312, 70.855010505604824, 0.051388840999754055, 0.070060255664746787, 0.011310724385939502, 31},
          {-92.420037782404179, 41.646814747459423, 65.432576917422011, 0.079481710491358229, 0.04782472199380991, 0.011941792979063292, 27},
          {-92.430520275774683, 41.630292949670725, 81.887546657317372, 0.07063883833813081, 0.051653683767778749, 0.011462905896164112, 23},
          {-92.419935015366306, 41.645631951250195, 6.4988764874509144, 0.066566167350604583, 0.055978245161750324, 0.011706382529149833, 7},
          {-92.420460675456866, 41.647825251142677, 77.977562957508269, 0.024154331093997752, 0.091384928525310508, 0.0069345689500069146, 6},
          {-92.432293199167248, 41.629519255523867, 58.7865354997545, 0.051455490464313525, 0.010897072074182093, 0.0017615356004418731, 7}}},
    };
    std::vector<TestRecord> records;
    // The fixture moved to degrees with its order kept. The first cluster's mean x of 8056.35 ft
    // becomes -92.4375 + 8056.35 / 288200 = -92.409546, which is the longitude expected above.
    for (const auto& p : kHotSpotFixture)
        records.push_back(TestRecord{-92.4375 + p[0] / 288200.0, 41.625 + p[1] / 364567.0, 1, 1, 0});
    auto set = MakeSet(records, COORD_SPHERICAL, DATA_DEGREES);
    for (const auto& c : cases) {
        // The search radius is left at its default, the random distance; the threshold then
        // depends on the area of the box on the sphere.
        CNnhSettings s;
        s.on = true;
        s.minPoints = c.minPoints;
        s.significance = SearchRadiusLevel(c.likelihood);
        s.clusterMult = c.clusterMult;
        const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 4);
        EXPECT_NEAR(result.firstThreshold, c.threshold, 1e-9 * c.threshold);
        std::vector<CNnhCluster> clusters;
        for (const CNnhCluster& cluster : result.clusters)
            if (cluster.order == 1)
                clusters.push_back(cluster);
        ASSERT_EQ(clusters.size(), c.clusters.size());
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            const Expected& e = c.clusters[k];
            const CNnhCluster& got = clusters[k];
            EXPECT_EQ(got.points, e.points) << k;
            // Tighter than the 1e-9 used for feet. A relative 1e-9 of a longitude near 92 would
            // let a centre be off by 9e-8 degrees, about 0.03 ft at this scale; 1e-12 brings that
            // down to a few hundred-thousandths of a foot.
            EXPECT_NEAR(got.meanX, e.meanX, 1e-12 * std::fabs(e.meanX)) << k;
            EXPECT_NEAR(got.meanY, e.meanY, 1e-12 * std::fabs(e.meanY)) << k;
            EXPECT_NEAR(got.rotation, e.rotation, 1e-9 * std::fabs(e.rotation)) << k;
            EXPECT_NEAR(got.xAxis, e.xAxis, 1e-9 * e.xAxis) << k;
            EXPECT_NEAR(got.yAxis, e.yAxis, 1e-9 * e.yAxis) << k;
            EXPECT_NEAR(got.area, e.area, 1e-9 * e.area) << k;
        }
    }
}

// Clusters of the first order are replaced by their centres, and the same clustering is tried on
// those. Eleven centres are enough for another attempt, and the test bounds what that attempt may
// give without fixing its exact number.
TEST(ClusterNnh, ElevenClustersStartASecondOrderOfTheirCentres)
{
    // tools/verify/hotspots_reference.py: p=0.5 min=3 mult=2 finds 11 first-order clusters.
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.on = true;
    s.minPoints = 3;
    // Position 3 is a multiplier of 2.
    s.clusterMult = 3;
    const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 4);
    int first = 0, second = 0;
    for (const CNnhCluster& c : result.clusters) {
        first += c.order == 1 ? 1 : 0;
        second += c.order == 2 ? 1 : 0;
        // No third order may appear: a second order of fewer than five clusters leaves too few
        // centres, since the routine needs at least 5 points.
        EXPECT_LE(c.order, 2);
    }
    EXPECT_EQ(first, 11);
    // The second order clusters centres (3 at least), fewer than five of them: it ends the chain.
    EXPECT_LT(second, 5);
    EXPECT_EQ(result.clusters[0].points, 32);
    // The same 32 points as the first reference cluster drawn at one standard deviation. Twice the
    // axes give four times the area: 4 x 0.005765008 = 0.023060032.
    EXPECT_NEAR(result.clusters[0].area, 0.023060031947229914, 1e-9 * 0.023);
}

TEST(ClusterNnh, EqualCountsSeedTheLowerIndexFirst)
{
    // Two crosses of four points about centres 0 and 10 (threshold 1.2 ft,
    // fixed): each centre has 3 neighbours, the arms 1. The centre of lower
    // index seeds first and gives cluster 1.
    const std::vector<TestRecord> left = {{-1, 0, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, -1, 1, 1, 0}, {0, 0, 1, 1, 0}};
    // In this cross the centre is the first record, in the left one the last. With the left cross
    // first the centres have indexes 3 and 4, with the right one first 0 and 7, so the centre of
    // the leading cross is the lower in both cases.
    const std::vector<TestRecord> right = {{10, 0, 1, 1, 0}, {11, 0, 1, 1, 0}, {10, 1, 1, 1, 0}, {10, -1, 1, 1, 0}};
    // The mean of each cross is off its centre because one arm is missing: (-1 + 0 + 0 + 0) / 4 =
    // -0.25 on the left and (10 + 11 + 10 + 10) / 4 = 10.25 on the right.
    const struct {
        bool leftFirst;
        double firstMeanX;
    } cases[] = {{true, -0.25}, {false, 10.25}};
    for (const auto& c : cases) {
        std::vector<TestRecord> records = c.leftFirst ? left : right;
        const auto& second = c.leftFirst ? right : left;
        records.insert(records.end(), second.begin(), second.end());
        auto set = MakeSet(records);
        CNnhSettings s;
        s.minPoints = 3;
        // A threshold of 1.2 ft joins an arm to its centre, 1 ft away, but not to another arm at
        // 1.41 ft. That is what gives the centres 3 neighbours and the arms 1.
        s.searchRadius = SearchRadius::FixedDistance;
        s.fixedDistValue = 1.2;
        s.fixedDistUnit = MeasureUnit::Feet;
        const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 2);
        ASSERT_EQ(result.clusters.size(), 2u);
        EXPECT_DOUBLE_EQ(result.clusters[0].meanX, c.firstMeanX);
        EXPECT_EQ(result.clusters[0].points, 4);
        // The other cross comes second. Swapping the records swaps the clusters, so the tie is
        // settled by index and not by position on the map.
        EXPECT_DOUBLE_EQ(result.clusters[1].meanX, c.leftFirst ? 10.25 : -0.25);
    }
}

// A cluster is its seed with the neighbours of that seed, and it does not grow through its
// members. Points 5 and 6 would hang on as a chain if it did.
TEST(ClusterNnh, OnlyPointsWithEnoughNeighboursSeed)
{
    // Centre 0 (count 4) with arms 1..4; point 5 at (1.9, 0) is near point 1
    // (1, 0) and point 6 at (2.8, 0), each with fewer than 3 neighbours.
    const std::vector<TestRecord> records = {{0, 0, 1, 1, 0},   {1, 0, 1, 1, 0},  {-1, 0, 1, 1, 0}, {0, 1, 1, 1, 0},
                                             {0, -1, 1, 1, 0},  {1.9, 0, 1, 1, 0}, {2.8, 0, 1, 1, 0}};
    auto set = MakeSet(records);
    CNnhSettings s;
    s.minPoints = 3;
    s.searchRadius = SearchRadius::FixedDistance;
    s.fixedDistValue = 1.2;
    s.fixedDistUnit = MeasureUnit::Feet;
    const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 2);
    // Counts: 0:4, 1:2, 5:2, others 1: only point 0 seeds; one cluster of 5.
    ASSERT_EQ(result.clusters.size(), 1u);
    // The seed and its four arms. Point 5 is 0.9 ft from arm 1 but 1.9 ft from the seed, beyond
    // the threshold of 1.2, so it stays out.
    EXPECT_EQ(result.clusters[0].points, 5);
}

// The refusal is asked for directly, without running the statistic; the text returned is the
// message to be shown. The minimum of 5 points holds for an empty set as well, and network
// distances weighted by time or by cost are both refused.
TEST(ClusterNnh, RefusedDataShowMessagesInstead)
{
    const struct {
        int points;
        int distanceType;
        NetworkWeight weightKind;
        std::string message;
    } cases[] = {
        {4, DISTANCE_DIRECT, NetworkWeight::Distance, "Too few points (4, need at least 5)!"},
        {0, DISTANCE_DIRECT, NetworkWeight::Distance, "Too few points (0, need at least 5)!"},
        {20, DISTANCE_NETWORK, NetworkWeight::TravelTime, "This routine can only work with network distance."},
        {20, DISTANCE_NETWORK, NetworkWeight::TravelCost, "This routine can only work with network distance."},
    };
    for (const auto& c : cases) {
        std::vector<TestRecord> records;
        // Distinct places on a lattice of five columns, 1 ft apart: 20 points fill four rows, so
        // the number of points is no reason to refuse the network cases.
        for (int i = 0; i < c.points; ++i)
            records.push_back({static_cast<double>(i % 5), static_cast<double>(i / 5), 1, 1, 0});
        auto set = MakeSet(records);
        // The distance type the refusal goes by comes from the run's context. The set itself is
        // built with direct distances in each case.
        CRunContext context;
        context.distanceType = c.distanceType;
        context.networkWeightKind = c.weightKind;
        EXPECT_EQ(NnhRefusal(ClusterNnh, *set, NnhSettingsOf(CNnhSettings()), nullptr, context), c.message);
    }
}

TEST(ClusterNnh, AStoppedRunFindsNoCluster)
{
    // A stop asked for before the orders: the statistic returns at once.
    class CStopped : public CProgress {
    public:
        // Stopped from the start, so the first time the statistic asks, it has to give up.
        bool IsStopped() const override { return true; }
    };
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.minPoints = 3;
    const CRunContext context;
    // The inputs are given the address of the context, which therefore has to outlive both calls
    // below. The study area is the box around the points.
    const CRowRoutineInputs inputs = RowInputsOf(set.get(), {.context = &context, .studyArea = kBoundsArea});
    CExecutor executor(4);
    CStopped stopped;
    EXPECT_TRUE(ClusterNnh(inputs, NnhSettingsOf(s), executor, stopped).clusters.empty());
    CProgress going;
    // The same inputs, settings and executor with a progress that is not stopped do find clusters,
    // so the empty result above comes from the stop and not from the data.
    EXPECT_FALSE(ClusterNnh(inputs, NnhSettingsOf(s), executor, going).clusters.empty());
}

TEST(ClusterNnh, TablesAndLayersAreWritten)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.on = true;
    s.out = COutputSelection(128, folder / "clusters.dbf");
    // The ellipses and the hulls are given the same path. They do not overwrite each other because
    // each output puts its own prefix before the name: NNH1 for the first-order ellipses, CNNH1
    // for the hulls, and plain NNH for the table.
    s.ellipses = COutputSelection(2, folder / "clusters.shp");
    s.hulls = COutputSelection(2, folder / "clusters.shp");
    NnhPage(kNnhRoutine, NnhSettingsOf(s), *set);
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "NNHclusters.dbf", true));
    // One record for each cluster, the three of the reference at level 0.5 with the default
    // minimum.
    ASSERT_EQ(table.GetRecordCount(), 3);
    ASSERT_EQ(table.GetFieldCount(), 9);
    EXPECT_EQ(table.FindField("POINTS"), 8);
    EXPECT_EQ(table.ReadValue(0, 0), 1);
    // Fields count from 0: order, number in the order, mean x and y, rotation, the two axes, area,
    // points. The third record is cluster number 3, and the first is the reference cluster of 32
    // points with an area of 0.005765.
    EXPECT_EQ(table.ReadValue(2, 1), 3);
    EXPECT_NEAR(table.ReadDouble(0, 2), 8056.35, 1e-6);
    EXPECT_NEAR(table.ReadDouble(0, 7), 0.005765, 1e-6);
    EXPECT_EQ(table.ReadValue(0, 8), 32);
    EXPECT_TRUE(std::filesystem::exists(folder / "NNH1clusters.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "CNNH1clusters.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "NNH1clusters.dbf"));
    // A table that cannot be written is said on the page; the run has
    // failed, so its layers do not go in place either (and nothing is left
    // behind).
    TestFolder other;
    s.out = COutputSelection(128, other / "no/such/clusters.dbf");
    // The layers are sent to a folder that exists. They could have been written, so the empty
    // folder checked below is the effect of the table's failure alone.
    s.ellipses = s.hulls = COutputSelection(2, other / "clusters.shp");
    EXPECT_TRUE(HasLine(NnhPage(kNnhRoutine, NnhSettingsOf(s), *set),
        "    Error: the table " + (other / "no/such/NNHclusters.dbf") + " was not written: the folder does not exist"));
    EXPECT_TRUE(std::filesystem::is_empty(other.Path()));
}

// What the outputs could not write is said under the page's header: a table
// refused, and a layer whose folder does not exist (said by the run's
// handlers, not by the outputs themselves).
TEST(ClusterNnh, OutputsNotWrittenAreSaidUnderTheHeader)
{
    // Both folders are missing, each in its own way, so that the table's message and the layer's
    // can be told apart by their paths.
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.on = true;
    s.out = COutputSelection(128, folder / "no/such/clusters.dbf");
    s.ellipses = COutputSelection(2, folder / "gone/clusters.shp");
    const std::vector<std::string> lines = NnhPage(kNnhRoutine, NnhSettingsOf(s), *set);
    // After the header's last row, before the times: the table's folder
    // (said by the run), the table's error, the layer's folder.
    const auto runs = std::find_if(
        lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("    Simulation runs", 0) == 0; });
    // Five lines are needed from here: the header's last row, the three messages and the start
    // time. Without this check the iterators below could run past the end of the page.
    ASSERT_GE(std::distance(runs, lines.end()), 5);
    const std::string table = folder / "no/such/NNHclusters.dbf";
    // The range ends before runs + 4, so it holds exactly the three messages. The table appears
    // twice, once from the run and once as the error of the table itself, while the layer appears
    // once.
    EXPECT_EQ(std::vector<std::string>(runs + 1, runs + 4),
        (std::vector<std::string> {"    " + table + " was not written: the folder does not exist.",
            "    Error: the table " + table + " was not written: the folder does not exist",
            "    " + (folder / "gone/NNH1clusters.shp") + " was not written: the folder does not exist."}));
    // The start time follows at once, so there is no fourth message and nothing is said twice.
    EXPECT_EQ(runs[4].rfind("    Start time", 0), 0u);
}

TEST(ClusterNnh, ReportAndRows)
{
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.on = true;
    // Everything except the switch is left at its default, so the header also pins those defaults:
    // level 0.5, one standard deviation and no simulation runs.
    const auto lines = NnhPage(kNnhRoutine, NnhSettingsOf(s), *set);
    const std::vector<std::string> header = {
        "Nearest Neighbor Hierarchical Clustering:",
        "-----------------------------------------",
        "",
        "    Sample size..................: 170",
        "    Likelihood of grouping",
        "      pair of points by chance...: 0.50000 (50.000%)",
        "    Z-value for confidence",
        "      interval...................: 0.000",
        "    Measurement type.............: Direct",
        "    Output units.................: Miles, Square Miles, Points per Square Miles",
        "    Standard Deviations .........: 1.0",
        "    Clusters found...............: 3",
        "    Simulation runs..............: 0"};
    ASSERT_GE(lines.size(), header.size());
    for (std::size_t k = 0; k < header.size(); ++k)
        EXPECT_EQ(lines[k], header[k]);
    EXPECT_TRUE(HasLine(lines, "    Displaying 3 ellipse(s) starting from 1"));
    // The last column is the density, worked out from the area before rounding: 32 / 0.005765008 =
    // 5550.73. Dividing by the 0.00577 printed here would give about 5546.
    EXPECT_TRUE(HasLine(lines, "       1        1      8056.35000      2984.55625     82.89076      0.03653      0.05024      0.00577     32  5550.729517"));
    // The multiplier of position 3.
    s.minPoints = 3;
    // A position again: 3 has to be printed as the multiplier 2.0.
    s.clusterMult = 3;
    EXPECT_TRUE(HasLine(NnhPage(kNnhRoutine, NnhSettingsOf(s), *set), "    Standard Deviations .........: 2.0"));
}

TEST(ClusterNnh, NineteenSimulationRunsAreTheSameTwiceWithTheFixedSeed)
{
    // Held for the whole test, so both repeats start from the same seed. If the runs drew from an
    // unfixed seed the two tables could differ.
    SeedScope seed("2029");
    auto set = MakeSet(Fixture());
    std::vector<std::vector<std::string>> tables;
    for (int repeat = 0; repeat < 2; ++repeat) {
        CNnhSettings s;
        s.on = true;
        s.minPoints = 3;
        s.simulations = 19;
        const std::vector<std::string> page = NnhPage(kNnhRoutine, NnhSettingsOf(s), *set);
        const std::vector<std::string> table = SimulationTable(page);
        // The lines checked next are read by index, so the full table of 15 lines has to be there
        // first.
        ASSERT_EQ(table.size(), 15u);
        EXPECT_EQ(table[1], "    Percentile Clusters            Area       Points          Density");
        EXPECT_EQ(table[3].substr(0, 15), "           min ");
        tables.push_back(table);
    }
    // Compared as printed text, every line from the heading to the end of the page.
    EXPECT_EQ(tables[0], tables[1]);
}

TEST(ClusterNnh, ClustersAndSimulationTablesAreTheSameOnOneAndEightWorkers)
{
    // Workers record their pairs in whatever order they finish rows; the
    // clusters (with a second order of centres) and the table of 19 runs
    // under the fixed seed do not depend on it.
    SeedScope seed("2029");
    auto set = MakeSet(Fixture());
    std::vector<std::string> tables[2];
    std::vector<CNnhCluster> clusters[2];
    const int workers[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        CNnhSettings s;
        s.on = true;
        s.minPoints = 3;
        s.simulations = 19;
        // The page runs the simulations too, so this compares the 19 runs as well as their summary
        // in the table.
        tables[k] = SimulationTable(NnhPage(kNnhRoutine, NnhSettingsOf(s), *set, workers[k]));
        // The rows of the matrices as the grid's: every order on the workers.
        CNnhRoutineSettings rows = NnhSettingsOf(s);
        // With the grid switched off the pairs are read from the rows of the distance matrix,
        // which the workers share out among themselves. The clusters compared below therefore come
        // from that path, while the tables above come from the default one.
        rows.gridPairs = false;
        clusters[k] = RunNnh(ClusterNnh, *set, rows, nullptr, workers[k]).clusters;
    }
    EXPECT_EQ(tables[0].size(), 15u);
    EXPECT_EQ(tables[0], tables[1]);
    ASSERT_EQ(clusters[0].size(), clusters[1].size());
    ASSERT_FALSE(clusters[0].empty());
    // Makes sure that the comparison reaches a second order; with first-order clusters alone, the
    // centres and their distances would go untested.
    EXPECT_EQ(clusters[0].back().order, 2);
    for (std::size_t c = 0; c < clusters[0].size(); ++c) {
        const CNnhCluster& a = clusters[0][c];
        const CNnhCluster& b = clusters[1][c];
        EXPECT_EQ(std::tie(a.order, a.number, a.points), std::tie(b.order, b.number, b.points)) << c;
        // Exact equality of doubles and no tolerance: sums taken in another order on eight workers
        // would show up here in the last digits.
        EXPECT_EQ(std::tie(a.meanX, a.meanY, a.rotation, a.xAxis, a.yAxis, a.area),
                  std::tie(b.meanX, b.meanY, b.rotation, b.xAxis, b.yAxis, b.area))
            << c;
    }
}

TEST(ClusterNnh, PairsOnAGridAreThePairsOfTheMatrixRows)
{
    // Random points, clustered ones with repeats, points on a lattice exactly
    // the threshold apart, and far from the origin: the grid's pairs and
    // distances are those of the rows, bit for bit.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        const char* name;
        std::vector<TestRecord> records;
        double threshold;
    };
    std::vector<Case> cases;
    {
        std::vector<TestRecord> r;
        for (int i = 0; i < 600; ++i)
            r.push_back({10000.0 * unit(random), 8000.0 * unit(random), 1, 1, 0});
        cases.push_back({"uniform", r, 250.0});
    }
    {
        // The fixture with 40 of its points, indexes 0, 3, 6 up to 117, added again. Repeats lie
        // at distance 0 and must come out as pairs like the others.
        std::vector<TestRecord> r = Fixture();
        for (int i = 0; i < 40; ++i)
            r.push_back(r[static_cast<std::size_t>(i * 3)]);
        cases.push_back({"fixture", r, 528.0});
    }
    {
        std::vector<TestRecord> r;
        // Neighbours are nominally 0.1 apart, exactly the threshold, but 0.1 x 3 less 0.1 x 2 is
        // 0.10000000000000003 in doubles. Whether such a pair counts hangs on the last bit, so the
        // grid has to measure and compare just as the rows do.
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                r.push_back({0.1 * i, 0.1 * j, 1, 1, 0});
        cases.push_back({"lattice", r, 0.1});
        // The same lattice with the diagonal of its squares as the threshold, sqrt(0.1 x 0.1 + 0.1
        // x 0.1) = sqrt(0.02), so that the diagonal neighbours are now the doubtful ones.
        cases.push_back({"lattice diagonal", r, std::sqrt(0.02)});
    }
    {
        std::vector<TestRecord> r;
        // Coordinates in the millions within a box 50 ft wide: few digits are left for the
        // differences, and a grid that measured from shifted coordinates could round otherwise
        // than the rows.
        for (int i = 0; i < 300; ++i)
            r.push_back({2.0e6 + 50.0 * unit(random), 7.0e6 + 50.0 * unit(random), 1, 1, 0});
        cases.push_back({"far away", r, 3.0});
    }
    for (const Case& c : cases) {
        auto set = MakeSet(c.records);
        CNnhPairs grid;
        ASSERT_TRUE(NnhPairsOnGrid(*set, c.threshold, grid, CallExecutor())) << c.name;
        std::vector<std::tuple<unsigned, unsigned, double>> fromGrid, fromRows;
        for (const CNnhPair& p : grid)
            fromGrid.emplace_back(p.i, p.j, p.distance);
        auto matrix = NewDistanceMatrix(*set, *set);
        for (int i = 0; i < set->GetCount(); ++i) {
            auto row = matrix->MakeRow(i);
            // Only the columns below i, so a pair appears once and with its larger index first.
            // The grid's pairs are laid out in the same way, i above j.
            for (int j = 0; j < i; ++j)
                if (row->GetValue(j) <= c.threshold)
                    fromRows.emplace_back(static_cast<unsigned>(i), static_cast<unsigned>(j), row->GetValue(j));
        }
        // The order in which the grid finds its pairs is not part of what is compared, so both
        // lists are sorted first.
        std::sort(fromGrid.begin(), fromGrid.end());
        std::sort(fromRows.begin(), fromRows.end());
        // Two empty lists would be equal as well; this keeps a threshold that is too small from
        // passing unnoticed.
        EXPECT_FALSE(fromRows.empty()) << c.name;
        EXPECT_EQ(fromGrid, fromRows) << c.name;
    }
    // No grid for spherical points, a threshold that is not positive, or
    // more cells than the points are worth.
    CNnhPairs pairs;
    auto lonLat = MakeSet({{-84.1, 33.7, 1, 1, 0}, {-84.2, 33.8, 1, 1, 0}}, COORD_SPHERICAL, DATA_DEGREES);
    EXPECT_FALSE(NnhPairsOnGrid(*lonLat, 100.0, pairs, CallExecutor()));
    auto plain = MakeSet(cases[0].records);
    EXPECT_FALSE(NnhPairsOnGrid(*plain, 0.0, pairs, CallExecutor()));
    // The points fill a box of about 10,000 by 8,000 ft. Squares as small as this threshold would
    // number some 8 x 10^13 for 600 points, so the grid declines and the caller has to find the
    // pairs another way.
    EXPECT_FALSE(NnhPairsOnGrid(*plain, 0.001, pairs, CallExecutor()));
    // A refusal leaves the list as it was: three refused calls have added no pair.
    EXPECT_TRUE(pairs.empty());
}

TEST(ClusterNnh, SimulationTablesFromGridsAndFromMatrixRowsAreTheSame)
{
    auto set = MakeSet(Fixture());
    std::vector<std::string> tables[2];
    for (int k = 0; k < 2; ++k) {
        // Set inside the loop, so each pass begins with the seed fixed afresh and the two tables
        // rest on the same random sets.
        SeedScope seed("404");
        CNnhSettings s;
        s.on = true;
        s.minPoints = 3;
        s.simulations = 19;
        CNnhRoutineSettings settings = NnhSettingsOf(s);
        settings.gridPairs = k == 0;
        tables[k] = SimulationTable(NnhPage(kNnhRoutine, settings, *set));
    }
    ASSERT_EQ(tables[0].size(), 15u);
    EXPECT_EQ(tables[0], tables[1]);
}

TEST(ClusterNnh, FirstOrdersFromTheGridAndFromMatrixRowsAreTheSame)
{
    // The real run's orders find their neighbours on a grid unless the
    // routine reads rows (gridPairs false): every order's clusters are the same,
    // bit for bit, on the fixture, on clustered points with repeats, with a
    // fixed distance, and with a study area of its own.
    std::mt19937_64 random(11);
    std::normal_distribution<double> offset(0.0, 400.0);
    std::vector<TestRecord> clustered;
    // Seven centres, 3000 ft apart in x and stepping through three values of y, with a spread of
    // 400 ft. Rounding to a tenth of a foot makes equal coordinates and equal distances likely,
    // where ties must be settled alike on both paths.
    for (int i = 0; i < 3000; ++i) {
        const int c = i % 7;
        clustered.push_back({std::round((2000.0 + 3000.0 * c + offset(random)) * 10.0) / 10.0,
                             std::round((1000.0 + 1700.0 * (c % 3) + offset(random)) * 10.0) / 10.0, 1, 1, 0});
    }
    for (int i = 0; i < 300; ++i)
        clustered.push_back(clustered[static_cast<std::size_t>(i * 7)]);
    // Groups of groups of groups: three orders of clusters.
    std::vector<TestRecord> nested;
    // 6 x 6 x 25 = 900 points: groups of 25 with a spread of 150 ft, six groups 4000 ft apart, and
    // six of those 40,000 ft apart. The shared generator has a spread of 400, hence the factor 150
    // / 400.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int k = 0; k < 25; ++k)
                nested.push_back({std::round((40000.0 * (a % 3) + 4000.0 * (b % 3) + 150.0 * offset(random) / 400.0) * 10.0) / 10.0,
                                  std::round((40000.0 * (a / 3) + 4000.0 * (b / 3) + 150.0 * offset(random) / 400.0) * 10.0) / 10.0,
                                  1, 1, 0});
    struct Case {
        const char* name;
        std::vector<TestRecord> records;
        bool fixed;
        double studyArea; // square miles; 0: the bounding box
    };
    const std::vector<Case> cases = {{"fixture", Fixture(), false, 0.0},
                                     {"clustered", clustered, false, 0.0},
                                     {"fixed distance", clustered, true, 0.0},
                                     {"study area", clustered, false, 3.0},
                                     {"nested", nested, false, 0.0}};
    for (const Case& c : cases) {
        auto set = MakeSet(c.records);
        std::vector<CNnhCluster> clusters[2];
        double thresholds[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            CNnhSettings s;
            s.on = true;
            s.minPoints = 5;
            if (c.fixed) {
                s.searchRadius = SearchRadius::FixedDistance;
                // 0.05 mile is 264 ft.
                s.fixedDistValue = 0.05;
                s.fixedDistUnit = MeasureUnit::Miles;
            }
            CNnhRoutineSettings settings = NnhSettingsOf(s);
            settings.gridPairs = k == 0;
            // Unit 0 is miles, so the factor is 5280 for data in feet and its square turns square
            // miles into square feet: 3 square miles are 83,635,200. A study area of 0 stays 0
            // after the product and still means the bounding box.
            const double factor = set->GetUnitFactor(0);
            const CNnhClusters result = RunNnh(ClusterNnh, *set, settings, nullptr, 3, c.studyArea * factor * factor);
            clusters[k] = result.clusters;
            thresholds[k] = result.firstThreshold;
        }
        EXPECT_EQ(thresholds[0], thresholds[1]) << c.name;
        ASSERT_FALSE(clusters[0].empty()) << c.name;
        // The name is turned into a string so that the text is compared and not the pointers. The
        // nested case has to reach at least a second order, or the higher orders would not be
        // compared at all.
        if (std::string(c.name) == "nested") {
            EXPECT_GE(clusters[0].back().order, 2) << c.name;
        }
        ASSERT_EQ(clusters[0].size(), clusters[1].size()) << c.name;
        for (std::size_t k = 0; k < clusters[0].size(); ++k) {
            const CNnhCluster& a = clusters[0][k];
            const CNnhCluster& b = clusters[1][k];
            EXPECT_EQ(std::tie(a.order, a.number, a.points), std::tie(b.order, b.number, b.points)) << c.name << k;
            EXPECT_EQ(std::tie(a.meanX, a.meanY, a.rotation, a.xAxis, a.yAxis, a.area),
                      std::tie(b.meanX, b.meanY, b.rotation, b.xAxis, b.yAxis, b.area))
                << c.name << k;
        }
    }
}

TEST(ClusterNnh, GridPairsAndCountsAreThoseOfASweepOnFewAndOnManyPoints)
{
    // Pairs and neighbour counts on the grid against a sweep along x that
    // measures with the points' own function: 3,000 points (counted on the
    // calling thread) and 70,000 (counted by blocks of cells on the
    // workers), clustered, with repeats and points on cell edges.
    const struct {
        // The larger number of points is there to take the other way of counting. Its wider spread
        // and spacing go with a smaller threshold, which keeps the number of pairs to be swept
        // within reason.
        int n;
        double spread, spacing, threshold;
    } cases[] = {{3000, 900.0, 7000.0, 400.0}, {70000, 3000.0, 20000.0, 200.0}};
    for (const auto& c : cases) {
        const int n = c.n;
        std::mt19937_64 random(static_cast<unsigned>(n));
        std::normal_distribution<double> offset(0.0, c.spread);
        std::vector<TestRecord> r;
        for (int i = 0; i < n; ++i) {
            const int k = i % 13;
            r.push_back({std::round((c.spacing * (k % 5) + offset(random)) * 10.0) / 10.0,
                         std::round((1.3 * c.spacing * (k / 5) + offset(random)) * 10.0) / 10.0, 1, 1, 0});
        }
        // The last twentieth of the records is overwritten by copies of records 0, 3, 6 and so on.
        // With 3000 points these are 150 copies, taken from the records up to 447, so the total
        // stays n.
        for (int i = 0; i < n / 20; ++i)
            r[static_cast<std::size_t>(n - 1 - i)] = r[static_cast<std::size_t>(i * 3)];
        // Done after the copying, so these 40 places replace their records without being copied
        // themselves. Their x are whole multiples of the threshold and their y multiples of half
        // of it.
        for (int i = 0; i < 40; ++i)
            r[static_cast<std::size_t>(100 + i)] = {i * c.threshold, i * c.threshold / 2.0, 1, 1, 0};
        auto set = MakeSet(r);
        const double threshold = c.threshold;
        std::vector<std::size_t> byX(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < byX.size(); ++k)
            byX[k] = k;
        // Equal x are ordered by index, so the sweep takes the points in one definite order in
        // spite of the repeats.
        std::sort(byX.begin(), byX.end(), [&](std::size_t a, std::size_t b) {
            return std::tie(r[a].x, a) < std::tie(r[b].x, b);
        });
        std::vector<std::tuple<unsigned, unsigned, double>> swept;
        std::vector<int> counts(static_cast<std::size_t>(n), 0);
        // The inner loop may end at the first gap in x above the threshold: the points are sorted
        // by x, so those further on are at least as far away. This finds every pair without
        // measuring all of them; 70,000 points would have about 2.4 billion.
        for (std::size_t a = 0; a < byX.size(); ++a)
            for (std::size_t b = a + 1; b < byX.size() && r[byX[b]].x - r[byX[a]].x <= threshold; ++b) {
                const CDataPoint& p = *set->GetPoint(static_cast<int>(byX[a]));
                const CDataPoint& q = *set->GetPoint(static_cast<int>(byX[b]));
                const double d = p.Distance(q);
                if (d <= threshold) {
                    // Larger index first, the layout of the grid's pairs. The order by x says
                    // nothing about the indexes, hence the maximum and the minimum.
                    swept.emplace_back(static_cast<unsigned>(std::max(byX[a], byX[b])),
                                       static_cast<unsigned>(std::min(byX[a], byX[b])), d);
                    // A pair is met once in the sweep but is a neighbour for both of its points.
                    ++counts[byX[a]];
                    ++counts[byX[b]];
                }
            }
        std::sort(swept.begin(), swept.end());
        CNnhPairs grid;
        ASSERT_TRUE(NnhPairsOnGrid(*set, threshold, grid, CallExecutor())) << n;
        std::vector<std::tuple<unsigned, unsigned, double>> fromGrid;
        for (const CNnhPair& p : grid)
            fromGrid.emplace_back(p.i, p.j, p.distance);
        std::sort(fromGrid.begin(), fromGrid.end());
        // More pairs than points, so the comparison is not passed by a handful of repeats.
        EXPECT_GT(swept.size(), static_cast<std::size_t>(n)) << n;
        // Compared inside EXPECT_TRUE with a message of its own: on failure it gives the two sizes
        // and does not print the long lists of pairs.
        EXPECT_TRUE(fromGrid == swept) << n << ": " << fromGrid.size() << " pairs on the grid, " << swept.size() << " swept";
        EXPECT_TRUE(NnhNeighbourCountsOnGrid(*set, threshold, CallExecutor()) == counts) << n;
    }
}

TEST(ClusterNnh, SeedsByAScoreOfTheirOwnAreTheSameOnTheGridAndFromRows)
{
    // Zones seed by value x count, a score that is not the count: their
    // clusters are the same with neighbours from a grid or from the rows.
    std::mt19937_64 random(17);
    std::normal_distribution<double> offset(0.0, 300.0);
    std::vector<TestRecord> r;
    // Nine centres in a square of three by three, 2500 ft apart, and intensities of 1, 1.25, 1.5
    // and 1.75 in turn. The values differ between neighbours, so ranking by value x count is not
    // the ranking by count.
    for (int i = 0; i < 2500; ++i) {
        const int c = i % 9;
        r.push_back({std::round((2500.0 * (c % 3) + offset(random)) * 10.0) / 10.0,
            std::round((2500.0 * (c / 3) + offset(random)) * 10.0) / 10.0, 1, 1.0 + 0.25 * (i % 4), 0});
    }
    TestSource source(r, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    // The source has to say that its records carry intensities before the set is built from it.
    // MakeSet does not offer this, which is why the source and the set are made by hand here.
    source.m_hasIntensity = 1;
    CPointSet set(source);
    ASSERT_TRUE(set.HasIntensity());
    std::vector<CNnhCluster> clusters[2];
    for (int k = 0; k < 2; ++k) {
        CHotSpotZonesSettings s;
        s.nnh.on = true;
        s.nnh.minPoints = 5;
        s.nnh.searchRadius = SearchRadius::RandomNn;
        s.useWeightOrIntensity = ZoneValue::Intensity;
        CNnhRoutineSettings settings = ZoneNnhSettingsOf(s);
        settings.gridPairs = k == 0;
        clusters[k] = RunNnh(ZoneNnh, set, settings, nullptr, 3).clusters;
    }
    // More than five clusters, so that a good number of seeds have been chosen one after another
    // on both paths.
    ASSERT_GT(clusters[0].size(), 5u);
    ASSERT_EQ(clusters[0].size(), clusters[1].size());
    for (std::size_t k = 0; k < clusters[0].size(); ++k) {
        const CNnhCluster& a = clusters[0][k];
        const CNnhCluster& b = clusters[1][k];
        // The value of the cluster is compared too, besides the shape and the points, since the
        // score of the seeds comes from it.
        EXPECT_EQ(
            std::tie(a.order, a.number, a.points, a.meanX, a.meanY, a.rotation, a.xAxis, a.yAxis, a.area, a.value),
            std::tie(b.order, b.number, b.points, b.meanX, b.meanY, b.rotation, b.xAxis, b.yAxis, b.area, b.value))
            << k;
    }
}

TEST(ClusterNnh, PairsByMeasureAreThePairsOnTheGrid)
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TestRecord> r;
    for (int i = 0; i < 800; ++i)
        r.push_back({5000.0 * unit(random), 4000.0 * unit(random), 1, 1, 0});
    // Fifty points added a second time, so pairs at distance 0 are among those compared.
    for (int i = 0; i < 50; ++i)
        r.push_back(r[static_cast<std::size_t>(i)]);
    auto set = MakeSet(r);
    CNnhPairs grid;
    ASSERT_TRUE(NnhPairsOnGrid(*set, 120.0, grid, CallExecutor()));
    // The pairs found by measuring the points, without the grid, as a second way to the same list.
    const CNnhPairs measured = NnhPairsByMeasure(*set, 120.0);
    // Pairs as sorted triples: the two ways may list them in different orders, but indexes and
    // distances have to be equal exactly.
    auto key = [](const CNnhPairs& pairs) {
        std::vector<std::tuple<unsigned, unsigned, double>> k;
        for (const CNnhPair& p : pairs)
            k.emplace_back(p.i, p.j, p.distance);
        std::sort(k.begin(), k.end());
        return k;
    };
    // The 50 repeats alone give 50 pairs; more than that shows that pairs of separate points were
    // found as well.
    EXPECT_GT(grid.size(), 50u);
    EXPECT_EQ(key(grid), key(measured));
}

TEST(ClusterNnh, SimulationsWithoutClustersSaySo)
{
    SeedScope seed("7");
    // Ten points far apart in a box: with a minimum of 10000 (used as 10),
    // no run finds a cluster.
    std::vector<TestRecord> records;
    // Two rows of five points, 1000 ft apart.
    for (int i = 0; i < 10; ++i)
        records.push_back({1000.0 * (i % 5), 1000.0 * (i / 5), 1, 1, 0});
    auto set = MakeSet(records);
    CNnhSettings s;
    s.on = true;
    // NnhFirstMinimum keeps 10000 as it is, and a set of ten points cannot hold a cluster of that
    // size, whatever the random draws are.
    s.minPoints = 10000;
    s.simulations = 5;
    EXPECT_TRUE(HasLine(NnhPage(kNnhRoutine, NnhSettingsOf(s), *set, 2), "    No clusters found in simulation."));
    // The real points give no cluster either, so the message about the simulation stands beside an
    // empty result.
    EXPECT_TRUE(RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 2).clusters.empty());
}

TEST(ClusterNnh, TheRunsGoThroughTheEngineUnderTheNullModelTheDefinitionNames)
{
    // Each run's extremes are those of the clustering of the set the null
    // model draws for it from the run stream (in the study area of the run's
    // own bounds), kept by the summary in run order; the definition names
    // its null model.
    auto set = MakeSet(Fixture());
    CNnhSettings s;
    s.on = true;
    s.minPoints = 3;
    s.simulations = 6;
    const CNnhRoutineSettings settings = NnhSettingsOf(s);
    // The address of the function is compared: the definition must name this very null model,
    // since the loop below calls it through the definition.
    ASSERT_EQ(kNnhRoutine.simulation.nullModel, &UniformRowRunSet<CNnhRoutineSettings>);
    const CRowRoutineInputs inputs = RowInputsOf(set.get());
    // One list for each code, from the number of clusters to the lowest density, each to be filled
    // in run order.
    std::vector<std::vector<double>> direct(CLUSTER_LOWEST_DENSITY + 1);
    // Started with 4, like the stream given to the executors below. The sets agree only if the
    // runs take their draws from it in the same sequence, so the loop has to go from run 1 to 6
    // through this one stream.
    CRandomStream draws(4);
    CSimulationRecord record;
    for (int run = 1; run <= 6; ++run) {
        const std::unique_ptr<CPointSet> drawn = kNnhRoutine.simulation.nullModel(inputs, settings, run, draws, record);
        // A copy, so that the next run again starts from the real inputs. The drawn set belongs to
        // this pass of the loop and has to live until its clustering is done, because the copy
        // just points to it.
        CRowRoutineInputs runInputs = inputs;
        runInputs.data = drawn.get();
        // The null model counts the runs from 1, the inputs count them from 0.
        runInputs.simulationRun = run - 1;
        runInputs.studyArea = drawn->GetBoundsArea();
        CExecutor executor(1);
        CProgress progress;
        const std::vector<double> values = NnhSimulationValues(ClusterNnh(runInputs, settings, executor, progress));
        for (std::size_t v = 0; v < values.size(); ++v)
            direct[v].push_back(values[v]);
    }
    // An empty list would mean that the direct runs gave no values, and the comparison below would
    // then say little.
    ASSERT_FALSE(direct[0].empty());
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        // A new stream for each number of workers. Reusing the first would continue where its
        // draws ended and give other sets.
        CRandomStream stream(4);
        CExecutor executor(workers, &stream);
        CProgress progress;
        CNnhClusters result;
        SimulateRows(kNnhRoutine, inputs, settings, 6, result, executor, progress);
        ASSERT_TRUE(result.simulation);
        // Equal to the last bit and in the same order, with one worker and with three: the order
        // in which workers finish must not reach the summary.
        EXPECT_EQ(result.simulation->values, direct);
    }
}

TEST(ClusterNnh, ClusterShapesAreThoseOfTheEllipseOfTheMembersSet)
{
    // NnhClusterShape against a standard deviational ellipse of a set of the
    // members' records, bit for bit: projected and spherical sets, weights and
    // intensities, one member, two, repeats, members in any order.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A NaN is not equal to itself, so two results that are both undefined need a test of their
    // own to count as the same.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    struct Case {
        const char* name;
        int code;
        int dataUnit;
        double spread;
        double x0, y0;
        bool weighted;
    };
    const Case cases[] = {{"feet", COORD_PROJECTED, DATA_FEET, 2000.0, 3.1e6, 1.2e6, false},
                          {"metres weighted", COORD_PROJECTED, DATA_METRES, 300.0, 5e5, 4.6e6, true},
                          {"degrees", COORD_SPHERICAL, DATA_DEGREES, 0.02, -87.7, 41.8, false},
                          {"degrees weighted", COORD_SPHERICAL, DATA_DEGREES, 0.05, 151.2, -33.9, true}};
    for (const Case& c : cases) {
        std::vector<TestRecord> records;
        for (int i = 0; i < 400; ++i) {
            const double w = c.weighted ? 1.0 + std::floor(unit(random) * 5.0) : 1.0;
            const double intensity = c.weighted ? 0.5 + unit(random) : 1.0;
            records.push_back({c.x0 + c.spread * unit(random), c.y0 + c.spread * unit(random), w, intensity, 0});
        }
        // Records 400 to 419 are copies of records 0 to 19, so index 400 lies on the spot of 0 and
        // index 405 on that of 5.
        for (int i = 0; i < 20; ++i)
            records.push_back(records[static_cast<std::size_t>(i)]);
        auto set = MakeSet(records, c.code, c.dataUnit);
        ASSERT_EQ(set->GetCount(), 420) << c.name;
        // The small groups by hand: one member, two apart, two on the same spot, and two pairs of
        // twins. They are the cases in which an ellipse has no spread in at least one direction,
        // or hardly any members to work with.
        std::vector<std::vector<int>> groups = {{7}, {3, 9}, {0, 400}, {5, 405, 6, 406}};
        for (int g = 0; g < 60; ++g) {
            std::vector<int> members;
            // Sizes from 3 to 42. Members are drawn independently, so the same index may come up
            // twice in one group.
            const int size = 3 + static_cast<int>(unit(random) * 40.0);
            for (int k = 0; k < size; ++k)
                members.push_back(static_cast<int>(unit(random) * 420.0));
            // Half of the groups are sorted and half stay as drawn, since a shape that silently
            // relied on ascending members would pass the sorted ones.
            if (g % 2 == 0)
                std::sort(members.begin(), members.end());
            groups.push_back(members);
        }
        for (const std::vector<int>& members : groups) {
            CStdDevEllipse ellipse(*set, true);
            // Added in the order of the group. Sums of doubles depend on their order, and the
            // results are compared bit for bit.
            for (int j : members)
                ellipse.AddRecord(*set->GetPoint(j));
            const CPointSet* own = ellipse.GetSet();
            // The minimum has to be set before the axes are read. It is what gives members on one
            // spot an axis of 0.1 mile in place of 0.
            ellipse.SetMinimum(0.00001, 0.1);
            double angle = 0.0, a1 = 0.0, a2 = 0.0, area = 0.0;
            ellipse.GetAxes(angle, a1, a2, area);
            double meanX = 0.0, meanY = 0.0, weights = 0.0;
            own->GetMean(meanX, meanY, weights, true, false);
            const CNnhClusterShape shape = NnhClusterShape(*set, members);
            EXPECT_TRUE(same(shape.angle, angle) && same(shape.axis1, a1) && same(shape.axis2, a2) &&
                        same(shape.area, area) && same(shape.meanX, meanX) && same(shape.meanY, meanY))
                << c.name << " " << members.size() << ": " << shape.axis1 << " " << a1 << " " << shape.meanX << " "
                << meanX;
        }
    }
}

TEST(ClusterNnh, IdenticalLocationsGetTheMinimumAxis)
{
    // Six points on one spot: both axes are 0.1 mile.
    std::vector<TestRecord> records(6, TestRecord{500, 500, 1, 1, 0});
    // A far point gives the box around the points an area; six points on one spot alone would have
    // none. The random distance is then 0.5 x 8500 / sqrt(7), about 1606 ft, well short of the
    // 12,000 ft to this point, which stays outside the cluster.
    records.push_back({9000, 9000, 1, 1, 0});
    auto set = MakeSet(records);
    CNnhSettings s;
    s.minPoints = 3;
    const CNnhClusters result = RunNnh(ClusterNnh, *set, NnhSettingsOf(s), nullptr, 2);
    ASSERT_EQ(result.clusters.size(), 1u);
    EXPECT_NEAR(result.clusters[0].xAxis, 0.1, 1e-12);
    EXPECT_NEAR(result.clusters[0].yAxis, 0.1, 1e-12);
    EXPECT_EQ(result.clusters[0].points, 6);
}

// --- Mode and Fuzzy Mode -----------------------------------------------------------------

namespace {
using ModeDefinition = CRowRoutineDefinition<CHotSpot1Settings, CModeState, CModeRanking>;

// The statistic on the set, on the workers.
CModeRanking RankingOf(
    const ModeDefinition& definition, const CPointSet& set, const CHotSpot1Settings& s, int workers = 4)
{
    // The statistic is called without a page, so its ranking can be checked apart from the report
    // and the table.
    return CallRowStatistic(definition, &set, s, {.workers = workers});
}

// The ranking as (frequency, first point) pairs.
std::vector<std::pair<int, int>> RunRanking(
    const ModeDefinition& definition, const CPointSet& set, const CHotSpot1Settings& s)
{
    // Drops the coordinates and the radius and keeps the sequence, so a whole ranking can be
    // compared with a list of pairs.
    std::vector<std::pair<int, int>> ranking;
    for (const CModeLocation& location : RankingOf(definition, set, s).locations)
        ranking.emplace_back(location.frequency, location.pointIndex);
    return ranking;
}

// The page of the routine run with the run's row workers, once it shows its
// end time (its table written).
std::vector<std::string> RankingPage(const ModeDefinition& definition, CPointSet& set, const CHotSpot1Settings& s)
{
    HeadlessRun run(4);
    auto routine = MakeRoutine(definition, s);
    // Declared after the run and the routine, so it is destroyed before them, also when the
    // function is left early.
    WorkersEnd workersEnd {run};
    run.StartRows(*routine, &set);
    // The page may not exist yet when the waiting begins, so it is tested before it is asked for a
    // line. The end time appears last, and waiting for it means that the table may be read
    // afterwards.
    EXPECT_TRUE(WaitFor(
        [&] { return HeadlessRun::Page(*routine) && HeadlessRun::Page(*routine)->HasLine("    End time"); }, 10000));
    // The lines are copied before the routine is closed. If no page ever came, the list is empty
    // and the caller's own checks fail without a null pointer being followed.
    std::vector<std::string> lines
        = HeadlessRun::Page(*routine) ? HeadlessRun::Page(*routine)->Lines() : std::vector<std::string>();
    run.Close(*routine);
    return lines;
}
} // namespace

TEST(Mode, FixtureMatchesNumpyUnique)
{
    // tools/verify/hotspots_reference.py: 160 results, top (5, 3), (4, 50), (3, 90), (2, 130), (1, 0), (1, 1).
    auto set = MakeSet(Fixture());
    const auto ranking = RunRanking(kModeRoutine, *set, CHotSpot1Settings());
    // 170 records at 160 places: the groups of 5, 4, 3 and 2 coincident points each keep one,
    // which takes off 4 + 3 + 2 + 1 = 10.
    ASSERT_EQ(ranking.size(), 160u);
    // Pairs of frequency and first point. Places of equal frequency follow by index, so points 0
    // and 1 open the long run of single ones.
    const std::vector<std::pair<int, int>> top = {{5, 3}, {4, 50}, {3, 90}, {2, 130}, {1, 0}, {1, 1}};
    EXPECT_EQ((std::vector<std::pair<int, int>>(ranking.begin(), ranking.begin() + 6)), top);
    EXPECT_EQ(RankingOf(kModeRoutine, *set, CHotSpot1Settings()).radius, 0.0);
}

TEST(Mode, FiveAtOneAddressAndOneElsewhere)
{
    std::vector<TestRecord> records = {{9, 9, 1, 1, 0}, {1, 2, 1, 1, 0}, {1, 2, 1, 1, 0}, {1, 2, 1, 1, 0},
                                       {1, 2, 1, 1, 0}, {1, 2, 1, 1, 0}};
    auto set = MakeSet(records);
    const CModeRanking ranking = RankingOf(kModeRoutine, *set, CHotSpot1Settings());
    ASSERT_EQ(ranking.locations.size(), 2u);
    EXPECT_EQ(ranking.locations[0].frequency, 5);
    // A place is known by its earliest point: records 1 to 5 coincide, so the index is 1. It ranks
    // ahead of point 0 because the frequency is compared before the index.
    EXPECT_EQ(ranking.locations[0].pointIndex, 1);
    EXPECT_EQ(ranking.locations[0].x, 1.0);
    EXPECT_EQ(ranking.locations[0].y, 2.0);
    EXPECT_EQ(ranking.locations[1].frequency, 1);
    EXPECT_EQ(ranking.locations[1].pointIndex, 0);
    EXPECT_EQ(ranking.locations[1].x, 9.0);
    // All points distinct: n results of frequency 1, by index.
    auto distinct = MakeSet({{1, 1, 1, 1, 0}, {2, 2, 1, 1, 0}, {3, 3, 1, 1, 0}});
    const std::vector<std::pair<int, int>> each = {{1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(RunRanking(kModeRoutine, *distinct, CHotSpot1Settings()), each);
}

// The pages of Mode and Fuzzy Mode (the first window of rows) against
// their golden texts, without the clock of their time lines.
TEST(Mode, PagesAsBefore)
{
    auto set = MakeSet(Fixture());
    // Takes a copy of the lines and replaces what follows the first colon of the two time lines,
    // which changes from run to run. The label stays, so a page that lost either line would still
    // differ from its golden text.
    auto withoutClock = [](std::vector<std::string> lines) {
        for (std::string& line : lines)
            if (line.starts_with("    Start time") || line.starts_with("    End time"))
                line = line.substr(0, line.find(':') + 1) + " <clock>";
        return lines;
    };
    ExpectGolden(withoutClock(RankingPage(kModeRoutine, *set, CHotSpot1Settings())), "mode_page.txt");
    CHotSpot1Settings s;
    s.fuzzyRadius = 0.1;
    s.fuzzyRadiusUnit = MeasureUnit::Miles;
    ExpectGolden(withoutClock(RankingPage(kFuzzyModeRoutine, *set, s)), "fuzzy_mode_page.txt");
}

TEST(FuzzyMode, RadiiAgainstTheReference)
{
    // tools/verify/hotspots_reference.py: r = 0 gives Mode's ranking; r = 0.1
    // mile (528 ft) gives 160 results, top (41, 48), (40, 46), (39, 41), (39, 42), (39, 59), (39, 68).
    auto set = MakeSet(Fixture());
    CHotSpot1Settings s;
    s.fuzzyRadius = 0.0;
    // With a radius of 0 just the coincident points are within reach, which is the rule of Mode,
    // so the two rankings have to be identical.
    const auto zero = RunRanking(kFuzzyModeRoutine, *set, s);
    EXPECT_EQ(zero, RunRanking(kModeRoutine, *set, s));
    s.fuzzyRadius = -3.0; // counts as 0
    EXPECT_EQ(RunRanking(kFuzzyModeRoutine, *set, s), zero);
    EXPECT_EQ(RankingOf(kFuzzyModeRoutine, *set, s).radius, 0.0);
    s.fuzzyRadius = 0.1;
    s.fuzzyRadiusUnit = MeasureUnit::Miles;
    const auto ranking = RunRanking(kFuzzyModeRoutine, *set, s);
    // As many results as Mode has: the radius changes the frequencies and not the places. One
    // point may be counted at many places, so the frequencies add up to far more than 170.
    ASSERT_EQ(ranking.size(), 160u);
    const std::vector<std::pair<int, int>> top = {{41, 48}, {40, 46}, {39, 41}, {39, 42}, {39, 59}, {39, 68}};
    EXPECT_EQ((std::vector<std::pair<int, int>>(ranking.begin(), ranking.begin() + 6)), top);
    // Reported in the data's unit, 0.1 x 5280 feet, and not in the unit it was entered in.
    EXPECT_EQ(RankingOf(kFuzzyModeRoutine, *set, s).radius, 528.0);
}

namespace {
// A ranking, the radius the statistic used, on the given number of workers.
std::vector<std::pair<int, int>> RankingOnWorkers(
    const ModeDefinition& definition, const CPointSet& set, const CHotSpot1Settings& s, int workers, double& radius)
{
    // The radius is handed back along with the ranking because the pair-by-pair check needs the
    // very number the statistic compared with.
    const CModeRanking result = RankingOf(definition, set, s, workers);
    std::vector<std::pair<int, int>> ranking;
    for (const CModeLocation& location : result.locations)
        ranking.emplace_back(location.frequency, location.pointIndex);
    radius = result.radius;
    return ranking;
}

// The ranking pair by pair with the set's own measure: a point adds a
// location unless an earlier point lies at distance 0; its frequency is 1 +
// the other points within the radius (Mode: at distance 0).
std::vector<std::pair<int, int>> RankingByPairs(const CPointSet& set, double radius, bool fuzzy)
{
    const int n = set.GetCount();
    std::vector<std::pair<int, int>> ranking;
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        // A repeated point gives no place of its own but is still counted at the place of its
        // first point. Of two points at one spot and a third elsewhere, the ranking is (2, 0), (1,
        // 2): index 1 is missing.
        bool repeat = false;
        int frequency = 1;
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const double d = p.Distance(*set.GetPoint(j));
            if (j < i && d == 0.0)
                repeat = true;
            // The point itself is the 1 that the frequency starts from. Fuzzy Mode includes a
            // point exactly at the radius.
            frequency += fuzzy ? (d <= radius ? 1 : 0) : (d == 0.0 ? 1 : 0);
        }
        if (!repeat)
            ranking.emplace_back(frequency, i);
    }
    // Highest frequency first, then the lower index. No two entries share an index, so the order
    // is fully determined and can be compared directly.
    std::sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    return ranking;
}
} // namespace

TEST(Mode, RankingsMatchEveryPairOnOneAndEightWorkersForEveryMeasure)
{
    // Straight and Manhattan matrices are symmetric: Mode and Fuzzy Mode read
    // half of each row and count later points per point. Spherical ones are
    // read whole. Every way gives the pair-by-pair ranking, on any number of
    // workers; a third of the points repeat others (some several times).
    struct Case {
        int code;
        int unit;
        int distanceType;
        double scale;
        const char* name;
    };
    const Case cases[] = {{COORD_PROJECTED, DATA_FEET, DISTANCE_DIRECT, 1.0, "direct"},
                          {COORD_PROJECTED, DATA_FEET, DISTANCE_INDIRECT, 1.0, "indirect"},
                          {COORD_SPHERICAL, DATA_DEGREES, DISTANCE_DIRECT, 1e-5, "spherical"}};
    std::vector<TestRecord> records = Fixture();
    // Taken before the repeats are appended, so the remainder below stays within the fixture's own
    // records.
    const std::size_t distinct = records.size();
    // 37 and 170 have no common factor, so these are 90 different records in a scattered order.
    // Those that fall on places already shared make the groups there larger.
    for (std::size_t k = 0; k < 90; ++k)
        records.push_back(records[(k * 37) % distinct]);
    for (const Case& c : cases) {
        std::vector<TestRecord> scaled = records;
        // For the spherical case feet become hundred-thousandths of a degree from a corner at -84,
        // 33; the other cases keep their coordinates.
        for (TestRecord& r : scaled) {
            r.x = c.code == COORD_SPHERICAL ? -84.0 + r.x * c.scale : r.x;
            r.y = c.code == COORD_SPHERICAL ? 33.0 + r.y * c.scale : r.y;
        }
        auto set = MakeSet(scaled, c.code, c.unit, c.distanceType);
        CHotSpot1Settings s;
        s.fuzzyRadius = c.code == COORD_SPHERICAL ? 0.05 : 0.1;
        s.fuzzyRadiusUnit = MeasureUnit::Miles;
        // Built with the distances of the set itself, so it is the right answer for straight,
        // Manhattan and great-circle measures alike. It does not depend on workers and is made
        // once for both counts.
        const std::vector<std::pair<int, int>> mode = RankingByPairs(*set, 0.0, false);
        // Fewer places than records shows that coincident points are still found after the
        // scaling.
        ASSERT_LT(mode.size(), scaled.size()) << c.name;
        for (int workers : {1, 8}) {
            double radius = 0.0;
            EXPECT_EQ(RankingOnWorkers(kModeRoutine, *set, s, workers, radius), mode) << c.name << " " << workers;
            const std::vector<std::pair<int, int>> fuzzy
                = RankingOnWorkers(kFuzzyModeRoutine, *set, s, workers, radius);
            ASSERT_GT(radius, 0.0) << c.name;
            // Uses the radius that the statistic reported, so the check is about the counting and
            // not about the conversion of units.
            const std::vector<std::pair<int, int>> expected = RankingByPairs(*set, radius, true);
            EXPECT_EQ(fuzzy, expected) << c.name << " " << workers;
            // The radius reaches beyond coincident points.
            EXPECT_GT(expected.front().first, mode.front().first) << c.name;
        }
    }
}

TEST(Mode, TablesAreWritten)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CHotSpot1Settings s;
    s.modeOut = COutputSelection(128, folder / "rank.dbf");
    // The same path as for Mode. The two tables stay apart through their prefixes, Mode and FMode.
    s.fuzzyModeOut = COutputSelection(128, folder / "rank.dbf");
    s.fuzzyRadius = 528;
    s.fuzzyRadiusUnit = MeasureUnit::Feet;
    RankingPage(kModeRoutine, *set, s);
    RankingPage(kFuzzyModeRoutine, *set, s);
    CDbfFile mode;
    ASSERT_TRUE(mode.Open(folder / "Moderank.dbf", true));
    EXPECT_EQ(mode.GetRecordCount(), 160);
    EXPECT_EQ(mode.GetFieldCount(), 4);
    // The fields are rank, frequency, x and y. The first record is rank 1 with frequency 5, and
    // its place is that of point 3, the head of the reference ranking.
    EXPECT_EQ(mode.ReadValue(0, 0), 1);
    EXPECT_EQ(mode.ReadValue(0, 1), 5);
    EXPECT_NEAR(mode.ReadDouble(0, 2), kHotSpotFixture[3][0], 1e-6);
    EXPECT_NEAR(mode.ReadDouble(0, 3), kHotSpotFixture[3][1], 1e-6);
    CDbfFile fuzzy;
    ASSERT_TRUE(fuzzy.Open(folder / "FModerank.dbf", true));
    EXPECT_EQ(fuzzy.GetRecordCount(), 160);
    // At 528 ft, the same radius as 0.1 mile, the ranking starts with 41 points around point 48.
    EXPECT_EQ(fuzzy.ReadValue(0, 1), 41);
    EXPECT_NEAR(fuzzy.ReadDouble(0, 2), kHotSpotFixture[48][0], 1e-6);
}

// Records the reading skipped are reported under the sample size.
TEST(Mode, ReportSaysHowManyRecordsTheReadingSkipped)
{
    // A source that reads the fixture as usual but says that three records were passed over, with
    // their lines.
    class SkippingSource : public TestSource {
    public:
        using TestSource::TestSource;
        long GetSkippedRecordCount() const override { return 3; }
        std::vector<long> GetSkippedRecordLines() const override { return {2, 5, 7}; }
    };
    SkippingSource source(Fixture(), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    const std::vector<std::string> lines = RankingPage(kModeRoutine, set, CHotSpot1Settings());
    // The sample size stays at 170: skipped records are reported beside it and not counted in it
    // or taken off.
    const auto size = std::find(lines.begin(), lines.end(), "    Sample size............: 170");
    ASSERT_NE(size, lines.end());
    // The sample size could be the last line of the page, and the next check reads the line after
    // it.
    ASSERT_NE(size + 1, lines.end());
    EXPECT_EQ(*(size + 1), "    Records skipped........: 3 (lines 2, 5, 7)");
}

// The simulated clusters' areas carry the ellipse multiplier squared, as the
// real clusters' do: with the same seed, multiplier 2 gives four times the
// areas of multiplier 1 and the same counts.
TEST(ClusterNnh, SimulatedAreasCarryTheSquaredMultiplier)
{
    auto set = MakeSet(Fixture());
    std::vector<std::vector<std::vector<double>>> tables;
    for (int position : {1, 3}) {
        // Fixed anew for each position, so both simulations draw the same sets and differ in the
        // multiplier alone.
        SeedScope seed("2029");
        CNnhSettings s;
        s.on = true;
        s.minPoints = 3;
        s.simulations = 19;
        s.clusterMult = position;
        std::vector<std::vector<double>> rows;
        for (const std::string& line : SimulationTable(NnhPage(kNnhRoutine, NnhSettingsOf(s), *set))) {
            std::istringstream fields(line);
            std::string percentile;
            std::vector<double> values(4);
            // Just the lines with a label and four numbers are kept. The heading and the column
            // titles fail to read as numbers and drop out, so the rows are found without counting
            // lines.
            if (fields >> percentile >> values[0] >> values[1] >> values[2] >> values[3])
                rows.push_back(values);
        }
        tables.push_back(rows);
    }
    // The factor of 4 used below is the square of 2.0 over 1.0, so these two multipliers are
    // settled first.
    ASSERT_EQ(EllipseMultiplier(1), 1.0);
    ASSERT_EQ(EllipseMultiplier(3), 2.0);
    ASSERT_EQ(tables[0].size(), tables[1].size());
    ASSERT_FALSE(tables[0].empty());
    for (std::size_t r = 0; r < tables[0].size(); ++r) {
        EXPECT_EQ(tables[1][r][0], tables[0][r][0]) << r;
        // The printed areas are rounded, and four times a rounded number is not the rounded
        // fourfold. The margin allows for that with a thousandth of the area and a small fixed
        // part for areas near 0.
        EXPECT_NEAR(tables[1][r][1], 4.0 * tables[0][r][1], 1e-3 * tables[0][r][1] + 1e-4) << r;
        // Columns 0 and 2, the clusters and the points, must be equal, as a larger ellipse takes
        // in no further members. The density in column 3 is left out.
        EXPECT_EQ(tables[1][r][2], tables[0][r][2]) << r;
    }
}

TEST(KMeanRun, AWorkersFailureEndsTheRunWithAnErrorPage)
{
    auto set = MakeSet(Fixture());
    CHotSpot2Settings s;
    s.calcKMean = true;
    s.kMeanClusters = 3;
    s.kMeanClusterSep = 4.0;
    // The failing run comes first and an ordinary one follows with the same set and settings,
    // which shows that the failure is tied to its own run and leaves nothing behind for the next.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing);
        HeadlessRun run(4);
        auto routine = MakeRoutine(kKMeanRoutine, s);
        WorkersEnd workersEnd {run};
        // Empty in the ordinary pass. In the failing one it is filled before the rows are started,
        // so the workers meet the failure from the beginning, and it goes away at the end of the
        // pass, before the workers are ended.
        std::optional<FailingWorkers> failure;
        if (failing)
            failure.emplace();
        run.StartRows(*routine, set.get());
        // Each pass waits for the line that ends its page. Waiting for the end time in the failing
        // pass would last until the time limit, because an error page has none.
        const std::string awaited = failing ? kWorkerFailureLine : "    End time";
        ASSERT_TRUE(WaitFor(
            [&] { return HeadlessRun::Page(*routine) && HeadlessRun::Page(*routine)->HasLine(awaited); }, 20000));
        EXPECT_EQ(HeadlessRun::Page(*routine)->HasLine("    End time"), !failing);
        run.Close(*routine);
        // Read after the routine is closed. A routine without a result counts as 0 seeds, so the
        // failing pass accepts either no result or an empty one; the ordinary pass must have the 3
        // seeds asked for.
        EXPECT_EQ(routine->GetResult() ? routine->GetResult()->finalSeeds.size() : 0u, failing ? 0u : 3u);
    }
}
