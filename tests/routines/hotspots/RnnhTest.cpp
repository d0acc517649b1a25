// Risk-adjusted hierarchical clustering's statistic against values from tools/verify/hotspots2_reference.py rnnh (numpy
// kernel sums over the risk grid, thresholds, brute-force pairs by the min-threshold rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/routines/hotspots/HotSpotFixture.h"
#include "tests/routines/hotspots/NnhStatistic.h"
#include "tests/routines/hotspots/RiskFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Sets projected coordinates in feet with direct distances, so 5280 units are one mile wherever
// the tests below turn miles into data units.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records)
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Reversing puts the same points in the opposite order: the incident at index i of n moves to n -
// 1 - i. The order test relies on this to line up the two runs' counts.
std::vector<TestRecord> Incidents(bool reversed = false)
{
    std::vector<TestRecord> records;
    for (const auto& p : kHotSpotFixture)
        records.push_back(TestRecord{p[0], p[1], 1, 1, 0});
    if (reversed)
        std::reverse(records.begin(), records.end());
    return records;
}

// Each record gets the same weight in its third field. A weight other than 1 lets a test see
// whether the weights enter the densities.
std::vector<TestRecord> Risk(double weight = 1.0)
{
    std::vector<TestRecord> records;
    for (const auto& p : kRiskFixture)
        records.push_back(TestRecord{p[0], p[1], weight, 1, 0});
    return records;
}

// The risk set is the secondary file, so a caller must pass a second point set or change the
// source. Method and bandwidth are cast to their enums unchecked, so the case tables must hold
// numbers that are valid enumerators.
CHotSpot1Settings RnnhSettings(unsigned columns, int method, int bandwidth, int likelihood)
{
    CHotSpot1Settings s;
    s.nnh.on = true;
    s.nnh.riskAdjusted = true;
    s.nnh.minPoints = 5;
    s.nnh.significance = SearchRadiusLevel(likelihood);
    s.risk.source = InputFile::Secondary;
    s.risk.kernel.kernel = static_cast<KernelType>(method);
    s.risk.kernel.bandwidth = static_cast<Bandwidth>(bandwidth);
    s.risk.kernel.interval = 0.5; // miles
    s.risk.kernel.intervalUnit = MeasureUnit::Miles;
    s.risk.kernel.minSample = 30;
    s.risk.kernel.outUnit = MeasureUnit::Miles;
    s.risk.sensitivity = columns;
    return s;
}

// Expected values at one index of the surface's density and threshold arrays. The first case below
// has 40 x 41 = 1640 cells, so its index 1639 is the last cell; the second has 25 x 26 = 650 and
// ends at 649.
struct Cell {
    int index;
    double density, threshold;
};
} // namespace

// Works from the surface to the pairs: grid size, density sum and cell area first, then sampled
// cells, then each incident's neighbour count. A failure in an early step therefore explains those
// after it.
TEST(ClusterRnnh, RiskSurfaceThresholdsAndPairsMatchTheReference)
{
    // tools/verify/hotspots2_reference.py rnnh
    const struct {
        unsigned columns;
        int method, bandwidth, likelihood;
        int rows;
        double sum, area;
        std::vector<Cell> cells;
        // Each pair counted once, while the counts below hold it at both of its incidents.
        int pairs;
        std::vector<int> counts;
    } cases[] = {
        {40, 0, 1, 6, 41, 117619.32901635718, 56852.606173706125,
         {{0, 16.979431395459283, 761.0242751242655}, {7, 29.61638699100373, 576.2275828539683},
          {820, 100.61639700343845, 312.62643673498815}, {1639, 21.57772774970383, 675.083085633182}},
         1122,
         {24, 16, 6, 9, 27, 26, 22, 5, 6, 30, 27, 26, 8, 29, 23, 18, 16, 26, 4, 18, 27, 11, 27, 11, 27, 30, 6, 28, 27, 22, 12, 26, 14,
          21, 25, 28, 27, 16, 16, 26, 0, 20, 15, 19, 10, 3, 16, 7, 20, 19, 13, 17, 3, 11, 13, 1, 12, 11, 3, 13, 3, 9, 3, 22, 14, 14,
          5, 10, 24, 16, 7, 3, 18, 17, 9, 4, 15, 15, 0, 18, 14, 24, 22, 32, 28, 29, 26, 12, 26, 28, 11, 20, 26, 19, 31, 27, 24, 11,
          26, 22, 21, 31, 9, 22, 21, 11, 28, 22, 25, 29, 15, 25, 2, 20, 18, 28, 18, 27, 22, 21, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0,
          15, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 9, 9, 9, 9, 13, 13, 13, 11, 11, 1}},
        {25, 2, 0, 8, 26, 71989.77726636616, 139199.60816094675,
         {{0, 13.699746052441055, 4900.113382223218}, {7, 48.667083902567256, 1637.6979287818642},
          {325, 41.864913403484806, 1857.4033463441192}, {649, 21.498057311255685, 3289.63260196004}},
         2080,
         {46, 46, 45, 46, 46, 47, 47, 44, 43, 47, 47, 47, 46, 46, 45, 47, 46, 46, 44, 47, 47, 45, 47, 45, 46, 47, 45, 47, 46, 46, 47,
          47, 46, 46, 46, 47, 46, 45, 45, 46, 0, 3, 3, 2, 2, 0, 2, 1, 3, 1, 6, 7, 2, 2, 1, 0, 1, 0, 2, 2, 2, 0, 0, 2, 2, 1, 0, 1, 3,
          7, 1, 0, 2, 0, 0, 0, 6, 0, 0, 1, 42, 43, 43, 42, 42, 42, 42, 44, 42, 42, 42, 43, 42, 42, 42, 43, 43, 43, 43, 42, 42, 42,
          43, 43, 42, 43, 43, 42, 43, 42, 43, 43, 43, 43, 43, 42, 42, 42, 43, 42, 24, 2, 16, 2, 2, 0, 2, 0, 4, 0, 6, 0, 43, 0, 4, 2,
          0, 3, 4, 35, 2, 2, 5, 1, 2, 43, 1, 36, 4, 0, 0, 1, 0, 1, 0, 2, 1, 0, 6, 4, 46, 46, 46, 46, 6, 6, 6, 42, 42, 6}},
    };
    auto incidents = MakeSet(Incidents());
    auto risk = MakeSet(Risk());
    for (const auto& c : cases) {
        // The column count tells the cases apart in a failure message, so a new case needs a count
        // of its own.
        SCOPED_TRACE(c.columns);
        const CNnhClusters result = RunNnh(ClusterRnnh, *incidents,
            RnnhSettingsOf(RnnhSettings(c.columns, c.method, c.bandwidth, c.likelihood)), risk.get());
        // Fatal checks, because the surface and its grid are dereferenced right after.
        ASSERT_NE(result.surface, nullptr);
        const CNnhRiskSurface& surface = *result.surface;
        ASSERT_NE(surface.grid, nullptr);
        EXPECT_EQ(surface.grid->GetColumnCount(), static_cast<int>(c.columns));
        EXPECT_EQ(surface.columns, static_cast<int>(c.columns));
        EXPECT_EQ(surface.rows, c.rows);
        // Tolerances are relative, since the values differ by orders of magnitude: for the sum of
        // about 117619 this allows about 0.00012.
        EXPECT_NEAR(surface.densitySum, c.sum, 1e-9 * c.sum);
        EXPECT_NEAR(surface.cellArea, c.area, 1e-9 * c.area);
        for (const Cell& cell : c.cells) {
            EXPECT_NEAR(surface.densities[static_cast<std::size_t>(cell.index)], cell.density, 1e-9 * cell.density)
                << cell.index;
            EXPECT_NEAR(surface.thresholds[static_cast<std::size_t>(cell.index)], cell.threshold, 1e-8 * cell.threshold)
                << cell.index;
        }
        const std::vector<int> counts = result.neighbourCounts;
        // The comparison is by position, so the fixture's order is part of the expected values.
        EXPECT_EQ(counts, c.counts);
        int pairs = 0;
        for (int k : counts)
            pairs += k;
        // A pair raises the count of both its incidents, so the counts add up to twice the pairs:
        // 2 x 1122 = 2244 in the first case.
        EXPECT_EQ(pairs, 2 * c.pairs);
    }
}

TEST(ClusterRnnh, PairCountsDoNotDependOnPointOrder)
{
    auto forward = MakeSet(Incidents());
    auto backward = MakeSet(Incidents(true));
    auto risk = MakeSet(Risk());
    std::vector<std::vector<int>> counts;
    for (CPointSet* set : {forward.get(), backward.get()}) {
        counts.push_back(
            RunNnh(ClusterRnnh, *set, RnnhSettingsOf(RnnhSettings(40, 0, 1, 6)), risk.get()).neighbourCounts);
    }
    // Counts follow the order of the set they came from. Turning the second list round puts each
    // incident at the index it has in the first.
    std::reverse(counts[1].begin(), counts[1].end());
    EXPECT_EQ(counts[0], counts[1]);
}

// Takes a real surface, overwrites two of its thresholds and asks NnhPairThreshold directly, so
// the result does not hang on the fixture's densities. In feet the distance is 1584, between the
// thresholds 1056 and 2640.
TEST(ClusterRnnh, PairThresholdIsTheSmallerOfTheTwoCells)
{
    // Two incidents 0.3 mile apart, one in a cell of 0.2 mile and one in a
    // cell of 0.5 mile: not a pair by the smaller threshold, though within
    // the larger one.
    auto incidents = MakeSet({{0, 0, 1, 1, 0}, {1584, 0, 1, 1, 0}, {5000, 5000, 1, 1, 0}, {6000, 5000, 1, 1, 0}, {7000, 7000, 1, 1, 0}});
    auto risk = MakeSet(Risk());
    const CNnhClusters result
        = RunNnh(ClusterRnnh, *incidents, RnnhSettingsOf(RnnhSettings(40, 0, 1, 6)), risk.get(), 2);
    ASSERT_NE(result.surface, nullptr);
    // A copy, so that thresholds can be set by hand while the run's result stays as it was.
    CNnhRiskSurface surface = *result.surface;
    const int a = surface.CellOf(0, 0), b = surface.CellOf(1584, 0);
    // In a shared cell the second assignment below would overwrite the first, and there would be
    // no smaller threshold to find.
    ASSERT_NE(a, b);
    surface.thresholds[static_cast<std::size_t>(a)] = 0.2 * 5280;
    surface.thresholds[static_cast<std::size_t>(b)] = 0.5 * 5280;
    const CDataPoint& p0 = *incidents->GetPoint(0);
    const CDataPoint& p1 = *incidents->GetPoint(1);
    EXPECT_DOUBLE_EQ(NnhPairThreshold(surface, p0, p1), 0.2 * 5280);
    EXPECT_DOUBLE_EQ(NnhPairThreshold(surface, p1, p0), 0.2 * 5280);
    // An incident paired with itself gives its own cell's threshold, which shows that the 0.2 mile
    // above came from the other cell.
    EXPECT_DOUBLE_EQ(NnhPairThreshold(surface, p1, p1), 0.5 * 5280);
    // A location outside the grid is in its nearest edge cell.
    EXPECT_EQ(surface.CellOf(-1.0e6, -1.0e6), 0);
    EXPECT_EQ(surface.CellOf(1.0e7, 1.0e7), surface.columns * surface.rows - 1);
}

TEST(ClusterRnnh, GridColumnsAndWeightsFollowTheRiskSet)
{
    auto incidents = MakeSet(Incidents());
    // Weights of 3 that the risk set does not declare: not used.
    auto undeclared = MakeSet(Risk(3.0));
    auto plain = MakeSet(Risk(1.0));
    std::vector<double> sums;
    for (CPointSet* risk : {plain.get(), undeclared.get()}) {
        CHotSpot1Settings s = RnnhSettings(500, 0, 1, 6);
        // Only the second pass asks for weights, on the set whose records carry 3. Equal sums at
        // the end mean that asking changed nothing.
        s.useWeight = risk == undeclared.get();
        const CNnhClusters result = RunNnh(ClusterRnnh, *incidents, RnnhSettingsOf(s), risk);
        ASSERT_NE(result.surface, nullptr);
        // Sensitivity 500 builds 200 columns.
        EXPECT_EQ(result.surface->columns, 200);
        sums.push_back(result.surface->densitySum);
    }
    EXPECT_DOUBLE_EQ(sums[0], sums[1]);
}

TEST(ClusterRnnh, ReportLayersAndSimulationsWithThePrimaryFileAsRisk)
{
    // Set before the routine starts: the simulation runs draw random points, and whether one of
    // them finds a cluster depends on the draw.
    SeedScope seed("102");
    TestFolder folder;
    auto incidents = MakeSet(Incidents());
    CHotSpot1Settings s = RnnhSettings(30, 0, 1, 6);
    // The incidents serve as their own risk set, so StartRows gets no second set.
    s.risk.source = InputFile::Primary;
    s.nnh.simulations = 3;
    s.nnh.out = COutputSelection(128, folder / "r.dbf");
    s.nnh.ellipses = COutputSelection(2, folder / "e.shp");
    // Ellipses and hulls can share a file name because the prefixes differ: e.shp becomes
    // RNNH1e.shp for the ellipses and CRNNH1e.shp for the hulls.
    s.nnh.hulls = COutputSelection(2, folder / "e.shp");
    HeadlessRun run(4);
    auto routine = MakeRoutine(kRnnhRoutine, RnnhSettingsOf(s));
    // Declared after the run and the routine, so it is destroyed before both, also when a failed
    // ASSERT leaves the test early.
    WorkersEnd workersEnd{run};
    run.StartRows(*routine, incidents.get());
    // Three runs of random points (each with its own risk surface) end in
    // the simulation table, here of runs without clusters.
    ASSERT_TRUE(WaitFor(
        [&] {
            // The page is tested first because it can still be null while the wait polls.
            return HeadlessRun::Page(*routine)
                && HeadlessRun::Page(*routine)->HasLine("    No clusters found in simulation.");
        },
        60000));
    // The summary of the runs is the result's: no run found a cluster.
    ASSERT_TRUE(routine->GetResult());
    ASSERT_TRUE(routine->GetResult()->simulation);
    // Zero although three runs were made: the field counts the runs that found clusters.
    EXPECT_EQ(routine->GetResult()->simulation->runs, 0);
    const auto lines = HeadlessRun::Page(*routine)->Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Risk-Adjusted Nearest Neighbor Hierarchical Clustering:");
    EXPECT_EQ(lines[1], "-------------------------------------------------------");
    run.Close(*routine);
    EXPECT_TRUE(std::filesystem::exists(folder / "RNNHr.dbf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "RNNH1e.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "CRNNH1e.shp"));
}

TEST(ClusterRnnh, ASimulationRunEstimatesTheSurfaceOfItsOwnPointsOnTheRealGrid)
{
    // With the incidents as risk set, a simulation run's surface is that of
    // its own points over the real run's grid; with a risk file it is the
    // real run's.
    auto incidents = MakeSet(Incidents());
    std::vector<TestRecord> shifted = Incidents();
    // Moves the points 250 feet east, so a surface estimated from them differs from that of the
    // incidents.
    for (TestRecord& r : shifted)
        r.x += 250.0;
    auto simulated = MakeSet(shifted);
    auto risk = MakeSet(Risk());
    for (const InputFile source : {InputFile::Primary, InputFile::Secondary}) {
        SCOPED_TRACE(static_cast<int>(source));
        CHotSpot1Settings s = RnnhSettings(30, 0, 1, 6);
        s.risk.source = source;
        // One settings object serves both calls below, and the real run must come first: the
        // simulation run takes up what the settings kept from it.
        const CNnhRoutineSettings settings = RnnhSettingsOf(s);
        const CNnhClusters real = RunNnh(ClusterRnnh, *incidents, settings, risk.get());
        const CNnhClusters run = RunNnhSimulation(ClusterRnnh, *simulated, settings, risk.get());
        ASSERT_NE(real.surface, nullptr);
        ASSERT_NE(run.surface, nullptr);
        // Compares pointers: the simulation run must use the very same grid, not an equal one
        // built anew.
        EXPECT_EQ(run.surface->grid, real.surface->grid);
        // The densities must differ when the incidents are the risk set and must be equal when the
        // risk file is.
        EXPECT_EQ(run.surface->densities != real.surface->densities, source == InputFile::Primary);
        // A simulation run keeps no clusters, only their extremes.
        EXPECT_TRUE(run.clusters.empty());
    }
}

// Checks the refusal twice: thrown by the statistic when called directly, then shown as the
// routine's message when run through the harness.
TEST(ClusterRnnh, WithoutARiskFileTheRunSaysSoAndEnds)
{
    // The secondary file as risk set while there is none: no grid, no rows.
    auto incidents = MakeSet(Incidents());
    EXPECT_EQ(NnhRefusal(ClusterRnnh, *incidents, RnnhSettingsOf(RnnhSettings(40, 0, 1, 6))),
        "The risk file holds no points.");
    HeadlessRun run(2);
    auto routine = MakeRoutine(kRnnhRoutine, RnnhSettingsOf(RnnhSettings(40, 0, 1, 6)));
    WorkersEnd workersEnd{run};
    run.StartRows(*routine, incidents.get());
    // Waits for messages and not for a page line, as a refused run shows its refusal there.
    ASSERT_TRUE(WaitFor([&] { return routine->HasMessages(); }, 10000));
    EXPECT_EQ(routine->GetMessageLines().front(), "The risk file holds no points.");
    run.Close(*routine);
    EXPECT_TRUE(routine->IsDeleted());
}
