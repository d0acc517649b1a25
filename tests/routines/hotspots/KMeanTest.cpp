// K-means clustering run on its own (no thread, no page), against values
// from tools/verify/hotspots2_reference.py (a port of the seed grid, numpy
// seed updates and sklearn.metrics.pairwise_distances_argmin at the final
// seeds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StdDevEllipse.h"
#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/routines/hotspots/HotSpotFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// A record source that declares itself weighted, so the sets built from it are set up as weighted
// ones. Distances are direct and times are in days; only the coordinate code and the unit vary
// between tests.
class WeightedSource : public TestSource {
public:
    WeightedSource(const std::vector<TestRecord>& records, int code, int unit)
        : TestSource(records, code, DISTANCE_DIRECT, unit, TIME_DAYS)
    {
        // Set in the body, after the base constructor has run, so this value stands over whatever
        // that constructor left in the flag.
        m_hasWeight = 1;
    }
};

// Builds a weighted point set that the caller owns. The defaults are projected coordinates in
// feet, which suit the fixture; the spherical test passes its own pair.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int code = COORD_PROJECTED, int unit = DATA_FEET)
{
    // The source lives only until the return, so the set must have taken what it needs by the end
    // of its constructor.
    WeightedSource source(records, code, unit);
    return std::make_unique<CPointSet>(source);
}

// The 170 fixture points as records with equal weights, so that differences between results come
// from positions alone.
std::vector<TestRecord> Fixture()
{
    std::vector<TestRecord> records;
    for (const auto& p : kHotSpotFixture)
        records.push_back(TestRecord{p[0], p[1], 1, 1, 0});
    return records;
}

// The statistic on the set (the study area the set's box), on workers.
CKMeanResult RunKMean(const CHotSpot2Settings& settings, const CPointSet& set, const CPointSet* second = nullptr,
    int workers = 1, const CRunContext& context = CRunContext())
{
    // The context and the second set are passed as borrowed pointers. A defaulted context is a
    // temporary that lives until the end of the caller's full expression, which covers this call
    // but not any later use of the pointer.
    return CallStatistic(
        KMean, set, settings, {.second = second, .context = &context, .studyArea = kBoundsArea, .workers = workers});
}

// The same with the steps given.
CKMeanResult RunKMeanWith(
    CKMeanSteps& steps, const CHotSpot2Settings& settings, const CPointSet& set, const CPointSet* second = nullptr)
{
    CProgress progress;
    // No number of workers is given here: the steps object already carries its executor. Taking
    // the steps by reference is what lets a test put PlainKMean in the place of CKMeanSteps.
    return KMeanWith(RoutineInputsOf(set, {.second = second, .studyArea = kBoundsArea}), settings, steps, progress);
}

// The report of a run through the routine (its messages when it refused).
std::vector<std::string> KMeanReport(const CHotSpot2Settings& settings, CPointSet& set, CPointSet* second = nullptr)
{
    auto routine = MakeRoutine(kKMeanRoutine, settings);
    // Init must come before Calculate, as it hands over the sets. Both stay owned by the caller
    // and must outlive the routine's work.
    routine->Init(&set, second, nullptr);
    routine->Calculate();
    // Messages win over the report, so a refused run returns only its refusal. A test that reads
    // report lines therefore also shows that the run was accepted.
    return routine->HasMessages() ? routine->GetMessageLines() : routine->GetOutputLines();
}

// Turns K-means on with a cluster count and a seed separation, leaving the other settings at their
// defaults. Tests that read seeds from a second set switch kMeanUseSec on themselves, and the
// count given here is then not the one used.
CHotSpot2Settings KMeanSettings(unsigned k, double separation)
{
    CHotSpot2Settings s;
    s.calcKMean = true;
    s.kMeanClusters = k;
    s.kMeanClusterSep = separation;
    return s;
}

// Compares exactly, without a tolerance, because the runs compared must add the same numbers in
// the same order. A failed ASSERT leaves only this helper; the calling test carries on.
void ExpectSameSeeds(const std::vector<CKMeanSeed>& got, const std::vector<CKMeanSeed>& want, const std::string& label)
{
    ASSERT_EQ(got.size(), want.size()) << label;
    for (std::size_t c = 0; c < want.size(); ++c) {
        ASSERT_EQ(got[c].x, want[c].x) << label << " seed " << c;
        ASSERT_EQ(got[c].y, want[c].y) << label << " seed " << c;
    }
}

// The clusters of two runs, value for value.
void ExpectSameClusters(
    const std::vector<CKMeanCluster>& got, const std::vector<CKMeanCluster>& want, const std::string& label)
{
    // The sizes must agree before the loop indexes both vectors by want's size. The values below
    // use EXPECT, so one failure still shows which other values of the clusters differ.
    ASSERT_EQ(got.size(), want.size()) << label;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].points, want[i].points) << label << " cluster " << i;
        EXPECT_EQ(got[i].meanX, want[i].meanX) << label << " cluster " << i;
        EXPECT_EQ(got[i].meanY, want[i].meanY) << label << " cluster " << i;
        EXPECT_EQ(got[i].sumSquares, want[i].sumSquares) << label << " cluster " << i;
        EXPECT_EQ(got[i].xAxis, want[i].xAxis) << label << " cluster " << i;
        EXPECT_EQ(got[i].yAxis, want[i].yAxis) << label << " cluster " << i;
        EXPECT_EQ(got[i].rotation, want[i].rotation) << label << " cluster " << i;
    }
}

// A plain pair for the reference seeds, so the table of cases can be written with nested braces.
struct Seed {
    double x, y;
};
// Reference values of one cluster. The mean square error is the sum of squares over the points:
// 3.56075 / 60 = 0.059346 for the first cluster of the first case.
struct ClusterValues {
    int points;
    double sumSquares, meanSquareError;
};
} // namespace

TEST(KMean, FixtureMatchesTheReference)
{
    // tools/verify/hotspots2_reference.py kmeans
    const struct {
        unsigned k;
        double separation;
        // The seed grids in the order they were tried. With 12 clusters the list ends by going
        // back to 100, and the first three initial seeds are then the same as those of the first
        // case, which used grid 100 alone.
        std::vector<int> grids;
        // Compared exactly: the first case ends after 26 iterations, the other three after 50.
        int iterations;
        // These can be fewer than k: the case of 8 has four seeds and the case of 12 has five, so
        // the sizes here give the expected number found.
        std::vector<Seed> initial, final;
        std::vector<ClusterValues> clusters;
        // The sum over the clusters, such as 3.56075 + 1.87983 + 4.83841 = 10.27899 in the first
        // case.
        double total;
    } cases[] = {
        {3, 4.0, {100}, 26,
         {{1454.3429999999998, 1676.237}, {8237.679, 3012.6910000000003}, {5034.437, 7308.436}},
         {{2059.4660053331786, 1996.6614870927122}, {8052.809296892988, 2972.4264299171205}, {5006.800128017296, 7908.329064384418}},
         {{60, 3.5607510178848147, 0.05934585029808025}, {51, 1.8798281757526243, 0.0368593759951495}, {59, 4.838407831991428, 0.08200691240663437}},
         10.278987025628867},
        {5, 1.0, {100}, 50,
         {{1454.3429999999998, 1676.237}, {8237.679, 3012.6910000000003}, {1925.408, 1867.159}, {5034.437, 7308.436}, {4751.798, 8072.124}},
         {{1464.7410941280546, 1684.0963211441383}, {8060.367520584394, 2968.6978517250463}, {2132.0497971264713, 2072.7485925858373},
          {5109.029174804115, 7604.08675145477}, {4923.209973532581, 8138.263595635176}},
         {{11, 0.054369382552278994, 0.004942671141116272}, {50, 1.587763950965622, 0.03175527901931244}, {49, 3.088321997280318, 0.06302697953633302},
          {30, 2.7344968834892494, 0.09114989611630832}, {30, 1.6769327136181893, 0.05589775712060631}},
         9.141884927905657},
        {8, 4.0, {100, 200, 400}, 50,
         {{1454.3429999999998, 1676.237}, {8308.338749999999, 3012.6910000000003}, {5034.437, 7380.031749999999}, {2278.70675, 5828.790499999999}},
         {{2036.3607174573358, 1936.646376663855}, {8052.808491782938, 2972.426784572448}, {5050.967957508006, 7940.02889598759},
          {2302.343862015841, 5836.704574570496}},
         {{54, 1.4294983263625844, 0.02647219122893675}, {51, 1.8798281757526243, 0.0368593759951495}, {51, 1.7505221691485944, 0.03432396410095283},
          {14, 1.8475130112252807, 0.13196521508752004}},
         6.907361682489083},
        {12, 2.0, {100, 200, 400, 100}, 50,
         {{1454.3429999999998, 1676.237}, {8237.679, 3012.6910000000003}, {5034.437, 7308.436}, {2208.0469999999996, 5781.0599999999995}, {4940.224, 8167.584999999999}},
         {{2036.3607174573358, 1936.646376663855}, {8060.367520584394, 2968.6978517250463}, {5169.459454807025, 7657.805353371634},
          {2302.678380556635, 5836.417266228164}, {4945.991685136526, 8141.055054972131}},
         {{54, 1.4294983263625844, 0.02647219122893675}, {50, 1.587763950965622, 0.03175527901931244}, {24, 1.007429792419938, 0.04197624135083075},
          {14, 1.8475130112252807, 0.13196521508752004}, {28, 0.6035424721802027, 0.0215550882921501}},
         6.475747553153627},
    };
    // One set serves all four cases, so this also needs a run to leave the set as it found it.
    auto set = MakeSet(Fixture());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        const CKMeanResult result = RunKMean(KMeanSettings(c.k, c.separation), *set);
        // Stops here on a refusal, since a refused run has no clusters and the checks below would
        // only add noise.
        ASSERT_EQ(result.refusal, "");
        EXPECT_EQ(result.seedGrids, c.grids);
        EXPECT_EQ(result.iterations, c.iterations);
        // Requested keeps the count asked for even when fewer seeds are found: 8 requested against
        // 4 found in the third case.
        EXPECT_EQ(result.requested, static_cast<int>(c.k));
        EXPECT_EQ(result.found, static_cast<int>(c.final.size()));
        ASSERT_EQ(result.initialSeeds.size(), c.initial.size());
        for (std::size_t s = 0; s < c.initial.size(); ++s) {
            // The initial seeds come straight from the grid, so they are held to a tighter
            // tolerance than the final ones, where rounding differences from the reference can
            // build up over as many as 50 updates.
            EXPECT_NEAR(result.initialSeeds[s].x, c.initial[s].x, 1e-9);
            EXPECT_NEAR(result.initialSeeds[s].y, c.initial[s].y, 1e-9);
        }
        ASSERT_EQ(result.finalSeeds.size(), c.final.size());
        for (std::size_t s = 0; s < c.final.size(); ++s) {
            EXPECT_NEAR(result.finalSeeds[s].x, c.final[s].x, 1e-6) << s;
            EXPECT_NEAR(result.finalSeeds[s].y, c.final[s].y, 1e-6) << s;
        }
        ASSERT_EQ(result.clusters.size(), c.clusters.size());
        for (std::size_t s = 0; s < c.clusters.size(); ++s) {
            const CKMeanCluster& got = result.clusters[s];
            // Cluster numbers start at 1 and follow the order of the seeds.
            EXPECT_EQ(got.number, static_cast<int>(s) + 1);
            EXPECT_EQ(got.points, c.clusters[s].points) << s;
            // The tolerance is relative to the expected value, as the sums range from about 0.05
            // to 4.8.
            EXPECT_NEAR(got.sumSquares, c.clusters[s].sumSquares, 1e-9 * c.clusters[s].sumSquares) << s;
            EXPECT_NEAR(got.meanSquareError, c.clusters[s].meanSquareError, 1e-9 * c.clusters[s].meanSquareError) << s;
        }
        EXPECT_NEAR(result.totalSumSquares, c.total, 1e-9 * c.total);
        // The divisor is the whole sample of 170 points, not the number of clusters: 10.27899 /
        // 170 = 0.060465 in the first case.
        EXPECT_NEAR(result.totalMeanSquaredError, c.total / 170, 1e-9 * c.total);
    }
}

// Floating-point addition depends on its order, so equal results on 1, 2 and 8 workers need sums
// that are split and combined the same way whichever worker does them. The comparisons are
// therefore exact.
TEST(KMean, ResultsDoNotDependOnTheNumberOfWorkers)
{
    // 20,000 points: several blocks of points, partial sums combined in block order.
    std::vector<TestRecord> records;
    // Repeats the fixture about 118 times, shifting each round by 0.37 ft in x and -0.21 ft in y
    // so the copies do not coincide. As 170 is not a multiple of 3, a fixture point changes weight
    // from round to round: point 0 gets 1 in the first and 3 in the second.
    for (int i = 0; i < 20000; ++i) {
        const auto& p = kHotSpotFixture[i % 170];
        records.push_back(TestRecord{p[0] + (i / 170) * 0.37, p[1] - (i / 170) * 0.21, 1.0 + i % 3, 1, 0});
    }
    auto set = MakeSet(records);
    std::vector<CKMeanResult> results;
    for (int workers : {1, 2, 8}) {
        results.push_back(RunKMean(KMeanSettings(4, 2.0), *set, nullptr, workers));
        ASSERT_EQ(results.back().refusal, "");
    }
    // The run on one worker, at index 0, is the one the others are measured against.
    for (std::size_t r = 1; r < results.size(); ++r) {
        EXPECT_EQ(results[r].iterations, results[0].iterations);
        ExpectSameSeeds(results[r].finalSeeds, results[0].finalSeeds, "workers");
        ExpectSameClusters(results[r].clusters, results[0].clusters, "workers");
        EXPECT_EQ(results[r].totalSumSquares, results[0].totalSumSquares);
    }
}

TEST(KMean, RefusedRunsShowTheirMessage)
{
    // The corners and the centre of a square of 1,000 ft: too spread out for a grid to find a cell
    // with two points.
    const std::vector<TestRecord> five = {{0, 0, 1, 1, 0}, {1000, 0, 1, 1, 0}, {0, 1000, 1, 1, 0}, {1000, 1000, 1, 1, 0}, {500, 500, 1, 1, 0}};
    auto fixture = MakeSet(Fixture());
    auto fiveSet = MakeSet(five);
    CRunContext network;
    // The distance type and the weight kind are set together to make a context that K-means
    // refuses.
    network.distanceType = 2;
    network.networkWeightKind = NetworkWeight::TravelTime;
    // Each case is built to meet one refusal. Asking for 5 clusters on 5 points is already
    // refused, so the count has to stay below the number of points.
    const struct {
        unsigned k;
        bool useSecondary;
        bool fivePoints;
        CRunContext context;
        const char* message;
    } cases[] = {
        {1, false, false, CRunContext(), "Too few clusters (1)!"},
        {5, false, true, CRunContext(), "There are less points (5) than clusters (5)!"},
        {2, false, true, CRunContext(), "    Unable to find clusters!"},
        {3, true, false, CRunContext(), "    Unable to read initial seeds from secondary file !"},
        {3, false, false, network, "This routine can only work with network distance."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CHotSpot2Settings s = KMeanSettings(c.k, 4.0);
        s.kMeanUseSec = c.useSecondary;
        // The second set is null in all the cases, so the one with useSecondary on has no seeds to
        // read and is refused for that.
        const CKMeanResult result = RunKMean(s, c.fivePoints ? *fiveSet : *fixture, nullptr, 1, c.context);
        EXPECT_EQ(result.refusal, c.message);
        EXPECT_TRUE(result.clusters.empty());
    }
    // No two of the five points share a cell at any grid: 100, 50, 25, 12, 6.
    EXPECT_EQ(RunKMean(KMeanSettings(2, 4.0), *fiveSet).seedGrids, (std::vector<int> {100, 50, 25, 12, 6}));
    // The routine shows the refusal as its page's message, and no report.
    const std::vector<std::string> lines = KMeanReport(KMeanSettings(5, 4.0), *fiveSet);
    // The whole list is compared, which shows that no report line accompanies the message.
    EXPECT_EQ(lines, (std::vector<std::string> {"There are less points (5) than clusters (5)!"}));
}

// Seeds move to the mean of their points weighted by weight over distance. A point lying on its
// seed would divide by zero, so it counts as 1 whatever its own weight.
TEST(KMean, APointOnItsSeedWeighsOne)
{
    // tools/verify/hotspots2_reference.py kmeans: "update on seeds".
    auto set = MakeSet({{0, 0, 50, 1, 0}, {10, 0, 2, 1, 0}, {0, 20, 3, 1, 0}, {100, 100, 4, 1, 0}, {130, 140, 1, 1, 0}});
    CExecutor executor(1);
    // Declared after the set and the executor, so it is destroyed before them.
    CKMeanSteps steps(*set, executor);
    const auto moved = steps.UpdateSeeds(2, {{0.0, 0.0}, {100.0, 100.0}});
    ASSERT_EQ(moved.size(), 2u);
    // The point on the seed counts 1, not 50; (10, 0) counts 2 / 10 = 0.2 and (0, 20) counts 3 /
    // 20 = 0.15. The total is 1.35, so x = 0.2 x 10 / 1.35 = 1.4815 and y = 0.15 x 20 / 1.35 =
    // 2.2222.
    EXPECT_NEAR(moved[0].x, 1.4814814814814816, 1e-12);
    EXPECT_NEAR(moved[0].y, 2.2222222222222223, 1e-12);
    // The point on the seed counts 1 and (130, 140), 50 ft away, counts 1 / 50 = 0.02: x = (100 +
    // 2.6) / 1.02 = 100.588.
    EXPECT_NEAR(moved[1].x, 100.58823529411764, 1e-12);
    EXPECT_NEAR(moved[1].y, 100.7843137254902, 1e-12);
    // A seed without points stays where it is.
    const auto kept = steps.UpdateSeeds(3, {{0.0, 0.0}, {100.0, 100.0}, {5000.0, 5000.0}});
    // Compared exactly, as the seed has to be carried over untouched: with no points its total
    // weight is 0 and there is nothing to divide by.
    EXPECT_EQ(kept[2].x, 5000.0);
    EXPECT_EQ(kept[2].y, 5000.0);
}

TEST(KMean, SeedsThatDoNotMoveEndAfterOneIteration)
{
    // Two tight pairs whose seeds come from the secondary file at their
    // weighted means: the first update moves nothing.
    auto set = MakeSet({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {1000, 0, 1, 1, 0}, {1010, 0, 1, 1, 0}, {5, 1, 1, 1, 0}, {5, -1, 1, 1, 0}});
    // Around (5, 0) the points lie 5, 5, 1 and 1 ft away and count 0.2, 0.2, 1 and 1, so the new x
    // is (0 + 2 + 5 + 5) / 2.4 = 5 and the y values cancel out. The pair around (1005, 0) is
    // symmetric too.
    auto seeds = MakeSet({{5, 0, 1, 1, 0}, {1005, 0, 1, 1, 0}});
    // The 9 is deliberately out of step with the two seeds: the number of seeds in the second set
    // replaces it, as the requested count below shows.
    CHotSpot2Settings s = KMeanSettings(9, 4.0);
    s.kMeanUseSec = true;
    const CKMeanResult result = RunKMean(s, *set, seeds.get());
    ASSERT_EQ(result.refusal, "");
    EXPECT_EQ(result.iterations, 1);
    EXPECT_EQ(result.requested, 2);
    // Seeds read from the second set need no grid search, so no grid is recorded.
    EXPECT_TRUE(result.seedGrids.empty());
    const auto lines = KMeanReport(s, *set, seeds.get());
    EXPECT_TRUE(Has(lines, "    Clusters ..........: 2"));
    EXPECT_TRUE(Has(lines, "    Iterations ........: 1"));
    // The iteration is counted, yet no line about updating seeds is printed when the first update
    // moves nothing.
    EXPECT_FALSE(Has(lines, "    Updating seeds, iteration #1"));
    ASSERT_EQ(result.clusters.size(), 2u);
    EXPECT_EQ(result.clusters[0].points, 4);
    EXPECT_EQ(result.clusters[1].points, 2);
}

TEST(KMean, ReportTableAndLayers)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CHotSpot2Settings s = KMeanSettings(3, 4.0);
    // A setting of 3 stands for 2.0 standard deviations, as the report's heading below shows.
    s.kMeanClusterMult = 3;
    s.kmeanOut = COutputSelection(128, folder / "k.dbf");
    // The table and the ellipse layer share the prefix: the layer gets its own name.
    s.kmeanEllipse = COutputSelection(2, folder / "e.shp");
    s.kmeanHull = COutputSelection(2, folder / "e.shp");
    // The statistic is run apart from the routine so that the expected row can be built from its
    // values. The two runs must agree to the printed five decimals.
    const CKMeanResult result = RunKMean(s, *set);
    const auto lines = KMeanReport(s, *set);
    const std::vector<std::string> head = {"K-Means Clustering:", "-------------------", "", "    Sample size .......: 170",
                                           "    Clusters ..........: 3", "    Measurement type ..: Direct",
                                           "    Standard Deviations: 2.0"};
    // Makes sure there are enough lines before the loop indexes them.
    ASSERT_GT(lines.size(), head.size());
    for (std::size_t k = 0; k < head.size(); ++k)
        EXPECT_EQ(lines[k], head[k]);
    EXPECT_TRUE(Has(lines, "    Cluster       Mean X       Mean Y     Rotation  X-Axis(mi.)  Y-Axis(mi.) Area(sq mi.)  SumOfSquare "
                           "MeanSqrError Points"));
    ASSERT_EQ(result.clusters.size(), 3u);
    const CKMeanCluster& first = result.clusters[0];
    char row[256];
    // The columns headed Mean X and Mean Y are filled with the cluster's final seed, while the
    // table file below holds the mean of the points.
    std::snprintf(row, sizeof row, "    %7d %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %6d", 1, first.seedX, first.seedY,
                  first.rotation, first.xAxis, first.yAxis, first.area, first.sumSquares, first.meanSquareError, first.points);
    EXPECT_TRUE(Has(lines, row)) << row;
    // The area is that of the doubled axes: pi x sx x sy x 4.
    EXPECT_NEAR(first.area, 3.1415927 * first.xAxis * first.yAxis, 1e-9 * first.area);
    // The same final seed as in the reference case of 3 clusters, so the output settings do not
    // change the clustering.
    EXPECT_NEAR(first.seedX, 2059.4660053331786, 1e-6);
    // The mean of the table is the mean of the cluster's points.
    EXPECT_NE(first.meanX, first.seedX);

    CDbfFile table;
    // The prefix KM is put before the chosen file name: k.dbf becomes KMk.dbf.
    ASSERT_TRUE(table.Open(folder / "KMk.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    ASSERT_EQ(table.GetFieldCount(), 10);
    // Field and record positions count from 0, so this is the eighth of ten columns.
    EXPECT_EQ(table.FindField("SUMOFSQR"), 7);
    EXPECT_EQ(table.FindField("MEANSQRERR"), 8);
    EXPECT_EQ(table.ReadValue(0, 0), 1);
    EXPECT_NEAR(table.ReadDouble(0, 1), first.meanX, 1e-6);
    EXPECT_NEAR(table.ReadDouble(0, 7), 3.560751, 1e-6);
    // Field 9 is the number of points; the first and third records match the reference clusters of
    // 60 and 59.
    EXPECT_EQ(table.ReadValue(0, 9), 60);
    EXPECT_EQ(table.ReadValue(2, 9), 59);
    EXPECT_TRUE(std::filesystem::exists(folder / "KMe.shp"));
    // The ellipses and the hulls were given the same path, and the prefixes KM and CKM keep the
    // two layers apart.
    EXPECT_TRUE(std::filesystem::exists(folder / "CKMe.shp"));
    CDbfFile layer;
    ASSERT_TRUE(layer.Open(folder / "CKMe.dbf", true));
    EXPECT_EQ(layer.GetRecordCount(), 3);
}

// A shapefile keeps its attributes in a .dbf of the same base name. An ellipse layer written as
// KMk.shp would bring its own KMk.dbf and overwrite the table of clusters.
TEST(KMean, AnEllipseLayerOfTheTablesNameDoesNotReplaceTheTable)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CHotSpot2Settings s = KMeanSettings(3, 4.0);
    s.kmeanOut = COutputSelection(128, folder / "k.dbf");
    s.kmeanEllipse = COutputSelection(2, folder / "k.shp");
    s.kmeanHull = COutputSelection(2, folder / "k.shp");
    const auto lines = KMeanReport(s, *set);
    // Shows that the name clash does not stop the run: the report is there and not a message.
    EXPECT_EQ(lines[0], "K-Means Clustering:");
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "KMk.dbf", true));
    // The ten columns identify the file as the table of clusters and not the attributes of a
    // layer.
    EXPECT_EQ(table.GetFieldCount(), 10);
    EXPECT_EQ(table.GetRecordCount(), 3);
    // The clashing ellipse layer is not written under this name, while the hull layer, with its
    // own prefix, still is.
    EXPECT_FALSE(std::filesystem::exists(folder / "KMk.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "CKMk.shp"));
}

TEST(KMean, SphericalDataAreReportedInMiles)
{
    // The fixture's feet laid out as hundred-thousandths of a degree near 30N.
    std::vector<TestRecord> degrees;
    // Scales feet down to small offsets from 95W 30N, so the layout keeps its three blobs.
    // East-west distances shrink by a further cos 30, about 0.87, as a degree of longitude is
    // shorter there.
    for (const auto& p : kHotSpotFixture)
        degrees.push_back(TestRecord{-95.0 + p[0] * 1e-5, 30.0 + p[1] * 1e-5, 1, 1, 0});
    auto set = MakeSet(degrees, COORD_SPHERICAL, DATA_DEGREES);
    const CKMeanResult result = RunKMean(KMeanSettings(3, 4.0), *set);
    ASSERT_EQ(result.refusal, "");
    ASSERT_EQ(result.clusters.size(), 3u);
    int points = 0;
    for (const CKMeanCluster& c : result.clusters) {
        // Blobs of 250 x 1e-5 degrees (about 0.17 mile) standard deviation
        // with the noise around them: axes of a fraction of a mile to a mile.
        EXPECT_GT(c.xAxis, 0.1);
        EXPECT_LT(c.xAxis, 2.0);
        EXPECT_GT(c.yAxis, 0.1);
        EXPECT_LT(c.yAxis, 2.0);
        // Ties the two error figures together without reference values: the mean is the sum over
        // the cluster's points.
        EXPECT_NEAR(c.meanSquareError * c.points, c.sumSquares, 1e-9 * c.sumSquares);
        points += c.points;
        EXPECT_NEAR(c.area, 3.1415927 * c.xAxis * c.yAxis, 1e-9 * c.area);
        EXPECT_GT(c.sumSquares, 0.0);
    }
    // The cluster sizes add up to the sample, so no point is dropped or counted twice.
    EXPECT_EQ(points, 170);
}

TEST(HotSpot2Classes, TheThreeClassesMakeTheirRoutines)
{
    // The rows of K-means (48) and STAC (46), and risk-adjusted clustering,
    // the second class of row 44.
    const std::vector<CRoutineRow> rows2 = HotSpot2Rows();
    ASSERT_EQ(rows2.size(), 2u);
    // Picks the classes by position, so reordering the rows or their classes breaks this test. The
    // at() calls throw on a missing entry instead of reading past the end.
    const std::vector<CRoutineClass> classes
        = {rows2[1].classes.at(0), rows2[0].classes.at(0), HotSpot1Rows().at(2).classes.at(1)};
    std::vector<std::string> names;
    for (const CRoutineClass& c : classes)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CCalcClusterKMean", "CCalcStac", "CCalcClusterRNNH"}));
    CHotSpot1Settings page1;
    // The risk-adjusted class is made with both flags of its page on.
    page1.nnh.on = page1.nnh.riskAdjusted = true;
    CHotSpot2Settings page2;
    page2.calcKMean = page2.calcStac = true;
    using KMeanAdapter = CRoutineAdapter<CHotSpot2Settings, CKMeanResult>;
    // The created routine is a temporary that lives to the end of this statement, long enough for
    // the cast. A null result or another type gives a null pointer and fails the check.
    EXPECT_TRUE(dynamic_cast<KMeanAdapter*>(classes[0].create(&page2, CRunContext()).get()));
    using StacAdapter = CRoutineAdapter<CHotSpot2Settings, CStacResult>;
    EXPECT_TRUE(dynamic_cast<StacAdapter*>(classes[1].create(&page2, CRunContext()).get()));
    using RnnhAdapter = CRowRoutineAdapter<CNnhRoutineSettings, CNnhState, CNnhClusters>;
    const std::unique_ptr<CCalcThread> rnnh = classes[2].create(&page1, CRunContext());
    // An ASSERT, because the routine is dereferenced next.
    ASSERT_TRUE(dynamic_cast<RnnhAdapter*>(rnnh.get()));
    std::string shortName, longName;
    rnnh->GetName(shortName, longName);
    EXPECT_EQ(shortName, "RNNH");
    // A record of the other page makes nothing.
    EXPECT_FALSE(classes[0].create(&page1, CRunContext()));
}

// ---------------------------------------------------------------------------
// The steps as first written (every point measures every seed, the sums in
// the same blocks), against which the bounded steps must agree bit for bit.
namespace {
// Overrides both steps, so KMeanWith runs the same iteration around either version and a
// difference in the results can only come from the steps.
class PlainKMean : public CKMeanSteps {
public:
    using CKMeanSteps::CKMeanSteps;

    // Gives each point to its nearest seed and moves the seeds to the weighted means. The search
    // runs over the whole seeds vector while the sums have room for k, so seeds must hold exactly
    // k entries.
    std::vector<CKMeanSeed> UpdateSeeds(int k, const std::vector<CKMeanSeed>& seeds) override
    {
        const CPointSet& set = Set();
        const int n = set.GetCount();
        // Blocks hold at least 2,048 points, and more once that would make over 256 blocks: 20,000
        // points give 10 blocks, 1,000,000 give blocks of 3,907. The division into blocks has to
        // match that of CKMeanSteps, or the rounding of the sums would differ.
        const int block = std::max(2048, (n + 255) / 256);
        const int blocks = (n + block - 1) / block;
        // Three sums for each seed in each block: weight, weighted x and weighted y. Seed c of
        // block b starts at (b x k + c) x 3.
        std::vector<double> partial(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(k) * 3, 0.0);
        for (int b = 0; b < blocks; ++b) {
            double* sums = partial.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(k) * 3;
            // The last block is usually short, so its end is cut at n.
            for (int i = b * block; i < std::min(n, (b + 1) * block); ++i) {
                const CDataPoint& p = *set.GetPoint(i);
                double d = 0.0;
                const int c = NearestSeed(set, p, seeds, &d);
                // The exact test for zero avoids the division for a point on its seed, which then
                // counts 1.
                const double w = d == 0.0 ? 1.0 : p.weight / d;
                double* s = sums + static_cast<std::size_t>(c) * 3;
                s[0] += w;
                s[1] += w * p.x;
                s[2] += w * p.y;
            }
        }
        // Starts from the old seeds, so one that receives no weight keeps its place.
        std::vector<CKMeanSeed> moved(seeds.begin(), seeds.begin() + k);
        for (int c = 0; c < k; ++c) {
            double w = 0.0, x = 0.0, y = 0.0;
            // Partial sums are added in block order; another order could change the last bits and
            // break the exact comparison.
            for (int b = 0; b < blocks; ++b) {
                const double* s = partial.data() + (static_cast<std::size_t>(b) * static_cast<std::size_t>(k) + static_cast<std::size_t>(c)) * 3;
                w += s[0];
                x += s[1];
                y += s[2];
            }
            if (w != 0.0) {
                moved[static_cast<std::size_t>(c)].x = x / w;
                moved[static_cast<std::size_t>(c)].y = y / w;
            }
        }
        return moved;
    }

    // Builds one ellipse per seed, in seed order, and fills them point by point in the order of
    // the set. The order matters for the same reason as in the update: the sums must round alike.
    std::shared_ptr<CKMeanMembers> AssignClusters(int k, const std::vector<CKMeanSeed>& seeds) override
    {
        const CPointSet& set = Set();
        auto members = std::make_shared<CKMeanMembers>();
        std::vector<std::unique_ptr<CStdDevEllipse>>& clusters = members->ellipses;
        // All k ellipses are made before a point is added, so seeds without points keep their
        // position and the indices go on matching the seeds.
        for (int c = 0; c < k; ++c)
            clusters.push_back(std::make_unique<CStdDevEllipse>(set, true));
        for (int i = 0; i < set.GetCount(); ++i)
            clusters[static_cast<std::size_t>(NearestSeed(set, *set.GetPoint(i), seeds))]->AddRecord(*set.GetPoint(i));
        for (auto& cluster : clusters) {
            // Progress is switched off on the cluster's own set before Compute runs on it.
            const_cast<CPointSet*>(cluster->GetSet())->SetShowProgress(false);
            cluster->Compute(nullptr);
        }
        return members;
    }
};

// Clustered points as the benchmark draws them: twelve squares of 8,000 ft
// over a 100,000 ft field, intensities 1 to 10.
std::unique_ptr<CPointSet> ClusteredSet(int n, std::uint64_t seed)
{
    // A fixed seed makes the set the same on each run with the same library.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double cx[12], cy[12];
    for (int c = 0; c < 12; ++c) {
        cx[c] = unit(random) * 100000.0;
        cy[c] = unit(random) * 100000.0;
    }
    std::vector<TestRecord> records;
    for (int i = 0; i < n; ++i) {
        // Spreads the points up to 4,000 ft either side of the centre, taking the twelve centres
        // in turn.
        const double x = cx[i % 12] + (unit(random) - 0.5) * 8000.0;
        const double y = cy[i % 12] + (unit(random) - 0.5) * 8000.0;
        // The weight runs from 1 to below 9 and depends on the square: a point of square 7 gets 1
        // + 3 plus up to 5.
        records.push_back(TestRecord{x, y, 1.0 + (i % 12) % 4 + unit(random) * 5.0, 1.0, 0});
    }
    return MakeSet(records);
}

} // namespace

// The vector width of the steps for one test, the widest again after it.
class VectorLanes {
public:
    // The limit is static and so shared by all the steps objects. Creating this before them keeps
    // their whole life under it.
    explicit VectorLanes(int lanes) { CKMeanSteps::LimitVectorLanes(lanes); }
    // Restores 8, not the earlier value, so these objects must not be nested. As a destructor it
    // also runs when a failed ASSERT leaves the test early.
    ~VectorLanes() { CKMeanSteps::LimitVectorLanes(8); }
};

// Runs the whole clustering with both versions and compares final seeds, clusters and iteration
// counts exactly, over inputs chosen for ties, empty clusters and many seeds.
TEST(KMean, BoundedStepsGiveTheSameRunsAsMeasuringEverySeed)
{
    struct Case {
        const char* name;
        std::unique_ptr<CPointSet> set;
        // Left at 0 where seeds are given, as their number then decides.
        unsigned k;
        double separation;
        std::unique_ptr<CPointSet> seeds; // from the secondary file when given
    };
    std::vector<Case> cases;
    cases.push_back({"fixture k 3", MakeSet(Fixture()), 3, 4.0, nullptr});
    cases.push_back({"fixture k 6", MakeSet(Fixture()), 6, 1.0, nullptr});
    cases.push_back({"clustered 100000 k 10", ClusteredSet(100000, 2026), 10, 4.0, nullptr});
    cases.push_back({"clustered 30000 k 25", ClusteredSet(30000, 7), 25, 1.0, nullptr});
    {
        // Whole-foot points repeated many times, weights 0 to 3, seeds on
        // points and halfway between them: distances of 0 and equal
        // distances to two seeds everywhere.
        std::vector<TestRecord> records;
        // The points fall on 7 x 5 = 35 places. As 7, 5 and 4 share no factor, each place meets
        // all four values from 0 to 3.
        for (int i = 0; i < 9000; ++i)
            records.push_back(TestRecord{static_cast<double>(i % 7) * 2.0, static_cast<double>(i % 5) * 2.0, 1.0, static_cast<double>(i % 4), 0});
        // An example of a tie at the start: the point (4, 2) is as far from the seed (2, 0) as
        // from (6, 4).
        cases.push_back({"repeated points, ties", MakeSet(records), 0, 1.0,
                         MakeSet({{0, 0, 1, 1, 0}, {2, 0, 1, 1, 0}, {1, 0, 1, 1, 0}, {12, 8, 1, 1, 0}, {6, 4, 1, 1, 0}, {7, 4, 1, 1, 0}})});
        // More seeds than distinct places (3 places, 5 seeds, two repeated).
        std::vector<TestRecord> three;
        for (int i = 0; i < 3000; ++i)
            three.push_back(TestRecord{static_cast<double>(i % 3) * 100.0, 50.0, 1.0, 1.0, 0});
        // The places are x = 0, 100 and 200. The second of two equal seeds gets no points, since a
        // tie goes to the lower index, so this covers clusters that stay empty.
        cases.push_back({"seeds beyond the places", MakeSet(three), 0, 1.0,
                         MakeSet({{0, 50, 1, 1, 0}, {0, 50, 1, 1, 0}, {100, 50, 1, 1, 0}, {250, 50, 1, 1, 0}, {250, 50, 1, 1, 0}})});
        // Many seeds: looked up without the two-register table, and past
        // the number whose gaps are measured.
        std::vector<TestRecord> seeds;
        // A grid of 15 columns and 10 rows, from (3000, 5000) to (87000, 86000), laid without
        // regard to where the clusters are.
        for (int c = 0; c < 150; ++c)
            seeds.push_back(TestRecord{(c % 15) * 6000.0 + 3000.0, (c / 15) * 9000.0 + 5000.0, 1, 1, 0});
        cases.push_back({"clustered 20000, 150 seeds", ClusteredSet(20000, 11), 0, 1.0, MakeSet(seeds)});
        // Keeps the first 40: two full rows and ten seeds of the third.
        seeds.resize(40);
        cases.push_back({"clustered 20000, 40 seeds", ClusteredSet(20000, 12), 0, 1.0, MakeSet(seeds)});
    }
    for (Case& c : cases) {
        CHotSpot2Settings s = KMeanSettings(c.k, c.separation);
        s.kMeanUseSec = c.seeds != nullptr;
        // The plain run is made once per case, on one worker, and serves as the standard for the
        // six combinations of lanes and workers.
        CExecutor one(1);
        PlainKMean plainSteps(*c.set, one);
        const CKMeanResult plain = RunKMeanWith(plainSteps, s, *c.set, c.seeds.get());
        ASSERT_EQ(plain.refusal, "") << c.name;
        // Eight, four and one point at a time; one worker and three.
        for (const int lanes : {8, 4, 1}) {
            for (const int workers : {1, 3}) {
                const std::string label = std::string(c.name) + ", " + std::to_string(lanes) + " lanes, " +
                                          std::to_string(workers) + " workers";
                VectorLanes width(lanes);
                const CKMeanResult bounded = RunKMean(s, *c.set, c.seeds.get(), workers);
                ASSERT_EQ(bounded.refusal, "") << label;
                // Makes sure the update was repeated and not only made once from the initial
                // seeds.
                EXPECT_GT(bounded.iterations, 1) << label;
                EXPECT_EQ(bounded.iterations, plain.iterations) << label;
                ExpectSameSeeds(bounded.finalSeeds, plain.finalSeeds, label);
                ExpectSameClusters(bounded.clusters, plain.clusters, label);
            }
        }
    }
}

// Calls UpdateSeeds directly with seeds that a normal run would not produce, comparing after each
// step. This reaches sudden jumps that the gradual movement of a clustering leaves out.
TEST(KMean, BoundedStepsAgreeOnAnySeedsOneStepAfterAnother)
{
    // Whole-foot grid points and seeds: many points exactly as far from two
    // seeds (the lower index wins), seeds on points, repeated seeds, seeds
    // jumping far and back, one seed.
    std::vector<TestRecord> records;
    // Fills a grid of 60 x 40 places two and a half times, so rows 0 to 19 hold three points at
    // each place and the others two.
    for (int i = 0; i < 6000; ++i)
        records.push_back(TestRecord{static_cast<double>(i % 60), static_cast<double>((i / 60) % 40), 1.0 + i % 5, 1.0, 0});
    auto set = MakeSet(records);
    for (const int lanes : {8, 4, 1}) {
        VectorLanes width(lanes);
        // Restarted for each width, so the draws begin from the same state.
        std::mt19937 random(41);
        CExecutor one(1);
        PlainKMean plain(*set, one);
        // One object goes through all the values of k, so it also has to cope with the number of
        // seeds changing between calls.
        CKMeanSteps bounded(*set, one);
        for (const int k : {4, 1, 7, 20}) {
            std::vector<CKMeanSeed> seeds;
            for (int c = 0; c < k; ++c)
                seeds.push_back({static_cast<double>(random() % 60), static_cast<double>(random() % 40)});
            for (int step = 0; step < 40; ++step) {
                const std::string label = std::to_string(lanes) + " lanes, k " + std::to_string(k) + " step " + std::to_string(step);
                const auto want = plain.UpdateSeeds(k, seeds);
                const auto got = bounded.UpdateSeeds(k, seeds);
                ExpectSameSeeds(got, want, label);
                // The next seeds: the update, or seeds moved by hand.
                seeds = want;
                const int c = static_cast<int>(random() % static_cast<unsigned>(k));
                switch (step % 5) {
                case 1: seeds[static_cast<std::size_t>(c)] = {static_cast<double>(random() % 60), static_cast<double>(random() % 40)}; break;
                // Has no effect when c is 0, which is always so with a single seed.
                case 2: seeds[static_cast<std::size_t>(c)] = seeds[0]; break;                          // a repeated seed
                // With several seeds this one normally loses its points and stays out there; with
                // one seed it still owns them all and the next update brings it back.
                case 3: seeds[static_cast<std::size_t>(c)].x += 1e6; break;                           // far away
                // A whole x on row 20 tends to put the seed exactly on a point, where the distance
                // is 0.
                case 4: seeds[static_cast<std::size_t>(c)] = {std::floor(seeds[static_cast<std::size_t>(c)].x), 20.0}; break;
                default: break;
                }
            }
        }
    }
}
