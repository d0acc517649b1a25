// STAC's statistic on its own (no thread), its report through the routine and
// its simulation runs under a fake run,
// against values from tools/verify/hotspots2_reference.py stac (lattice port,
// scipy.spatial.cKDTree.query_ball_point counts and members, merges by a
// port).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/geometry/StdDevEllipse.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/routines/hotspots/StacFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/RunRecordingProgress.h"
#include "tests/support/TestFolder.h"

namespace {
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int code = COORD_PROJECTED, int unit = DATA_FEET)
{
    TestSource source(records, code, DISTANCE_DIRECT, unit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

std::vector<TestRecord> Fixture()
{
    std::vector<TestRecord> records;
    for (const auto& p : kStacFixture)
        records.push_back(TestRecord{p[0], p[1], 1, 1, 0});
    return records;
}

CHotSpot2Settings StacSettings(int scanType, double radiusMiles, int minimum)
{
    CHotSpot2Settings s;
    s.calcStac = true;
    s.stac.scanType = static_cast<StacScan>(scanType);
    s.stac.scanRadius = radiusMiles;
    s.stac.searchRadiusUnit = MeasureUnit::Miles;
    s.stac.boundarySource = StacBoundary::DataSet;
    s.stac.minPointPerCluster = minimum;
    return s;
}

// The statistic on the set, on workers, with the scan's sets in details.
CStacResult RunStac(const CHotSpot2Settings& settings, const CPointSet& set, CStacScanDetails* details = nullptr,
    int workers = 1, const CPointSet* referenceGrid = nullptr, const CPointSet* readData = nullptr)
{
    CExecutor executor(workers);
    CProgress progress;
    const CRoutineInputs inputs
        = RoutineInputsOf(set, {.studyArea = kBoundsArea, .referenceGrid = referenceGrid, .readData = readData});
    return StacWithDetails(inputs, settings, executor, progress, details);
}

// The report of a run through the routine (its messages when it refused).
std::vector<std::string> StacReport(const CHotSpot2Settings& settings, CPointSet& set, CRunOwner* owner = nullptr)
{
    auto routine = MakeRoutine(kStacRoutine, settings);
    routine->Init(&set, nullptr, owner);
    routine->Calculate();
    return routine->HasMessages() ? routine->GetMessageLines() : routine->GetOutputLines();
}

FakePage* PageOf(CCalcThread& routine)
{
    return HeadlessRun::Page(routine);
}

constexpr double kFeetPerMile = 5280.0;
} // namespace

TEST(Stac, FixtureMatchesTheReference)
{
    // tools/verify/hotspots2_reference.py stac
    const struct {
        int scanType;
        double radiusFeet;
        int minimum;
        std::size_t centres, recorded;
        int sum;
        std::vector<int> top;
        double topX, topY;
        std::vector<int> sizes;
        std::vector<std::pair<double, double>> means;
    } cases[] = {
        {0, 400.0, 5, 729, 81, 571, {62, 53, 36, 25, 25, 25, 24, 20, 19, 17, 16, 14, 12, 10, 10, 10, 10, 9, 9, 8},
         2995.566600406096, 2998.216600406096, {122, 112, 61},
         {{2965.973770491804, 3024.7877049180324}, {11900.326785714287, 3913.1071428571427}, {6946.270491803277, 10987.75573770492}}},
        {1, 400.0, 5, 224, 23, 199, {57, 54, 24, 10, 10, 5, 4, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         3111.9684629902804, 2998.216600406096, {57, 54, 24, 10, 10, 5},
         {{3076.614035087719, 2950.615789473684}, {6973.45185185185, 10965.207407407406}, {11960.516666666668, 3641.4500000000003},
          {11042.3, 4199.97}, {11933.8, 4522.63}, {12768.6, 4236.640000000001}}},
        {0, 1000.0, 10, 121, 95, 783, {118, 75, 74, 42, 38, 38, 34, 25, 22, 20, 16, 11, 8, 7, 6, 6, 6, 6, 5, 5},
         3278.4093128807144, 3281.0593128807145, {135, 131, 72, 11},
         {{2907.5059259259265, 3027.4066666666668}, {11892.616793893132, 3988.8763358778624}, {6971.875, 10987.054166666665},
          {6807.927272727273, 1985.636363636364}}},
        {1, 250.0, 3, 550, 24, 149, {31, 17, 13, 12, 11, 10, 7, 5, 5, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2},
         6908.6775643042065, 11059.233905932739, {31, 17, 13, 12, 11, 10, 7, 5, 5, 5, 4, 3, 3, 3},
         {{6869.500000000002, 11077.064516129032}, {2625.3529411764707, 2931.211764705882}, {3192.4923076923083, 2638.4076923076927},
          {11833.158333333333, 3984.408333333333}, {12362.872727272728, 4314.227272727273}, {3201.4900000000002, 3278.3300000000004},
          {12346.2, 3606.171428571429}, {11272.419999999998, 3740.3600000000006}, {11233.9, 4311.78}, {11888.66, 3285.8200000000006},
          {2690.875, 3587.6}, {2645.833333333333, 2306.1333333333337}, {11905.699999999999, 4655.366666666666},
          {12438.866666666667, 4953.666666666667}}},
    };
    auto set = MakeSet(Fixture());
    for (const auto& c : cases) {
        for (int workers : {1, 8}) {
            SCOPED_TRACE(testing::Message() << c.scanType << " " << c.radiusFeet << " workers " << workers);
            CStacScanDetails details;
            const CStacResult result
                = RunStac(StacSettings(c.scanType, c.radiusFeet / kFeetPerMile, c.minimum), *set, &details, workers);
            ASSERT_EQ(result.outcome, StacOutcome::Clusters) << result.refusal;
            EXPECT_NEAR(result.radius, c.radiusFeet, 1e-9);
            EXPECT_EQ(result.centres, c.centres);
            ASSERT_EQ(details.circles.size(), c.recorded);
            int sum = 0;
            for (const CStacCircle& circle : details.circles)
                sum += circle.count;
            EXPECT_EQ(sum, c.sum);
            ASSERT_EQ(details.refined.size(), c.top.size());
            for (std::size_t k = 0; k < c.top.size(); ++k)
                EXPECT_EQ(static_cast<int>(details.refined[k].size()), c.top[k]) << k;
            const auto& first = *std::find_if(details.circles.begin(), details.circles.end(),
                [&](const CStacCircle& circle) { return circle.count == c.top[0]; });
            EXPECT_NEAR(first.x, c.topX, 1e-6);
            EXPECT_NEAR(first.y, c.topY, 1e-6);
            EXPECT_EQ(result.pointsInside, 500);
            // The clusters as listed: fullest first, with their means.
            ASSERT_EQ(result.listed.size(), c.sizes.size());
            ASSERT_EQ(result.clusters->GetCount(), static_cast<int>(c.sizes.size()));
            for (std::size_t k = 0; k < c.sizes.size(); ++k) {
                EXPECT_NEAR(result.listed[k].meanX, c.means[k].first, 1e-5) << k;
                EXPECT_NEAR(result.listed[k].meanY, c.means[k].second, 1e-5) << k;
                EXPECT_EQ(result.listed[k].points, c.sizes[k]) << k;
            }
        }
    }
}

TEST(Stac, LatticeSizeDecidesTooSmallARadius)
{
    // tools/verify/hotspots2_reference.py stac: the lattices of the fixture's extent.
    const struct {
        int scanType;
        double radiusFeet;
        std::size_t centres; // 0: too small
    } cases[] = {{0, 20.0, 0}, {0, 25.0, 178084}, {1, 10.0, 0}, {1, 11.0, 0}, {1, 12.0, 223080}, {1, 14.0, 163995}};
    auto set = MakeSet(Fixture());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scanType << " " << c.radiusFeet);
        const CStacResult result = RunStac(StacSettings(c.scanType, c.radiusFeet / kFeetPerMile, 5), *set);
        if (c.centres == 0) {
            EXPECT_EQ(result.outcome, StacOutcome::Refused);
            EXPECT_EQ(result.refusal, "Search radius is too small");
        } else {
            EXPECT_NE(result.outcome, StacOutcome::Refused) << result.refusal;
            EXPECT_EQ(result.centres, c.centres);
        }
    }
}

TEST(Stac, SphericalRadiusInMetresUsesTheLatticeInDegrees)
{
    // Spherical data at 70 degrees north: the radius is in metres and the
    // lattice step in degrees; a radius of 0.2 mile over a box of 0.15
    // degrees gives a lattice of a few hundred centres, which the
    // metre/degree comparison would have refused. A circle spans about
    // three times as many degrees of longitude as of latitude there; the
    // counts agree with measuring every point.
    std::vector<TestRecord> degrees;
    for (const auto& p : kStacFixture)
        degrees.push_back(TestRecord{-95.0 + p[0] * 1e-5, 70.0 + p[1] * 1e-5, 1, 1, 0});
    auto set = MakeSet(degrees, COORD_SPHERICAL, DATA_DEGREES);
    CStacScanDetails details;
    const CStacResult result = RunStac(StacSettings(0, 0.2, 5), *set, &details);
    ASSERT_NE(result.outcome, StacOutcome::Refused) << result.refusal;
    EXPECT_FALSE(kStacRoutine.workingSet(*set, StacSettings(0, 0.2, 5)));
    EXPECT_GT(result.centres, 100u);
    const double r = result.radius;
    EXPECT_NEAR(r, 0.2 * 1609.344, 1.0);
    const CStacBoundary& b = result.boundary;
    const auto lattice = BuildStacLattice(0, b, std::sqrt(2.0) * r * 8.998235446029034e-6);
    ASSERT_TRUE(lattice);
    std::size_t recorded = 0;
    for (std::size_t c = 0; c < lattice->x.size(); ++c) {
        int count = 0;
        for (int i = 0; i < set->GetCount(); ++i)
            count += set->GetPoint(i)->Distance(lattice->x[c], lattice->y[c]) <= r ? 1 : 0;
        if (count < 2)
            continue;
        ASSERT_LT(recorded, details.circles.size());
        const CStacCircle& got = details.circles[recorded++];
        EXPECT_EQ(got.x, lattice->x[c]);
        EXPECT_EQ(got.y, lattice->y[c]);
        EXPECT_EQ(got.count, count) << c;
    }
    EXPECT_EQ(recorded, details.circles.size());
    const auto lines = StacReport(StacSettings(0, 0.2, 5), *set);
    EXPECT_TRUE(Has(lines, "    Output units ... ......:  Miles, Square Miles, Points per Square Miles"));
    EXPECT_TRUE(Has(lines, "    Input units .... ......:  Degrees") || Has(lines, "    Input units .... ......:  Decimal degrees"));

    // The projected copy: the same data in metres, reported in the unit
    // they were read in.
    CHotSpot2Settings s = StacSettings(0, 0.2, 5);
    s.stac.convertData = true;
    const std::shared_ptr<CPointSet> copy = kStacRoutine.workingSet(*set, s);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCoordinateCode(), COORD_PROJECTED);
    CStacScanDetails projected;
    const CStacResult metres = RunStac(s, *copy, &projected, 1, nullptr, set.get());
    EXPECT_EQ(metres.inputUnit, set->GetDataUnit());
    EXPECT_NEAR(metres.radius, 0.2 * 1609.344, 1.0);
    EXPECT_GT(projected.circles.size(), 0u);
    const auto copyLines = StacReport(s, *set);
    EXPECT_EQ(copyLines[3], lines[3]);
    EXPECT_EQ(copyLines[6], lines[6]);
}

namespace {
// fixtures/stac_lonlat.txt (tools/verify/lonlat_reference.py): seven compact
// clusters of 12 incidents (CLUSTER 1 to 7, each within 150 m of its
// centre, 2 km or more apart) and 30 scattered ones (CLUSTER 0, 900 m or
// more from any other), in degrees near 87.6 W 41.9 N.
std::vector<TestRecord> LonLatClusters(std::vector<int>& clusterOf)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/stac_lonlat.txt");
    std::vector<TestRecord> records;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, lon, lat, weight, intensity, cluster;
        std::getline(fields, id, ',');
        std::getline(fields, lon, ',');
        std::getline(fields, lat, ',');
        std::getline(fields, weight, ',');
        std::getline(fields, intensity, ',');
        std::getline(fields, cluster, ',');
        records.push_back({std::stod(lon), std::stod(lat), 1, 1, 0});
        clusterOf.push_back(std::stoi(cluster));
    }
    return records;
}
} // namespace

// "Convert to projected" on degree data near 87.6 W: the copy keeps the
// incidents' distances, so a scan of 100 m finds the seven clusters the
// data hold (ten, stretched, in a copy that does not); the copy's box is the
// incidents' box in PROJ's azimuthal equidistant projection about their
// centre (tools/verify/lonlat_reference.py), and so is a reference grid's.
TEST(Stac, ProjectedCopyOfDegreesFindsTheClustersTheDataHold)
{
    std::vector<int> clusterOf;
    auto set = MakeSet(LonLatClusters(clusterOf), COORD_SPHERICAL, DATA_DEGREES);
    ASSERT_EQ(set->GetCount(), 114);
    CHotSpot2Settings s = StacSettings(0, 100.0 / 1609.344, 5);
    s.stac.convertData = true;
    const std::shared_ptr<CPointSet> copy = kStacRoutine.workingSet(*set, s);
    ASSERT_TRUE(copy);
    CStacScanDetails details;
    const CStacResult result = RunStac(s, *copy, &details, 1, nullptr, set.get());
    ASSERT_EQ(result.outcome, StacOutcome::Clusters) << result.refusal;
    ASSERT_TRUE(result.projection);
    EXPECT_NEAR(result.projection->CentreLon(), -87.64658593827734, 1e-9);
    EXPECT_NEAR(result.projection->CentreLat(), 41.887809778338834, 1e-9);
    const CStacBoundary& b = result.boundary;
    EXPECT_NEAR(b.minX, -5926.351266426634, 0.01);
    EXPECT_NEAR(b.minY, -7359.954731830846, 0.01);
    EXPECT_NEAR(b.maxX, 7153.046903868087, 0.01);
    EXPECT_NEAR(b.maxY, 8056.874448823473, 0.01);
    // One cluster for each of the seven, each of incidents of that one alone
    // (the 20 fullest circles need not reach every incident of a cluster
    // wider than the radius).
    ASSERT_EQ(details.merged.size(), 7u);
    std::vector<int> found;
    for (const std::vector<int>& members : details.merged) {
        ASSERT_GE(members.size(), 5u);
        const int cluster = clusterOf[static_cast<std::size_t>(members.front())];
        EXPECT_NE(cluster, 0);
        for (int i : members)
            EXPECT_EQ(clusterOf[static_cast<std::size_t>(i)], cluster) << i;
        found.push_back(cluster);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int> {1, 2, 3, 4, 5, 6, 7}));

    // A reference grid in degrees from -87.75, 41.80 to -87.55, 42.00: its
    // box in the copy's projection.
    CGridPointSet grid(-87.75, 41.80, 0.2, 0.2, 0.01, COORD_SPHERICAL, DISTANCE_DIRECT, DATA_DEGREES, TIME_DAYS);
    s.stac.boundarySource = StacBoundary::ReferenceGrid;
    const CStacResult inGrid = RunStac(s, *copy, nullptr, 1, &grid, set.get());
    ASSERT_EQ(inGrid.outcome, StacOutcome::Clusters) << inGrid.refusal;
    EXPECT_NEAR(inGrid.boundary.minX, -8567.541628388577, 0.01);
    EXPECT_NEAR(inGrid.boundary.minY, -9758.56090629799, 0.01);
    EXPECT_NEAR(inGrid.boundary.maxX, 8001.8525397349895, 0.01);
    EXPECT_NEAR(inGrid.boundary.maxY, 12473.181787077805, 0.01);
    EXPECT_EQ(inGrid.pointsInside, 114);

    // The report names the projection its coordinates are in.
    s.stac.boundarySource = StacBoundary::DataSet;
    const auto lines = StacReport(s, *set);
    EXPECT_TRUE(Has(lines, "    Projection ............:  Azimuthal equidistant about -87.646586,41.887810 (metres)"))
        << lines[6];
}

TEST(Stac, MergesJoinSetsThatShareAnIncident)
{
    const struct {
        std::vector<std::vector<int>> sets;
        std::vector<std::vector<int>> merged;
    } cases[] = {
        // Two sets sharing one incident form one; a later set that shares
        // with the union joins in the same pass.
        {{{1, 2}, {3, 4}, {2, 3}, {5}, {6, 7}, {7}}, {{1, 2, 3, 4}, {5}, {6, 7}}},
        // A chain reached only through a later set needs the next pass.
        {{{1, 2}, {8, 9}, {2, 5}, {5, 8}}, {{1, 2, 5, 8, 9}}},
        {{{1}, {2}, {3}}, {{1}, {2}, {3}}},
    };
    for (const auto& c : cases) {
        auto sets = c.sets;
        MergeStacSets(sets);
        EXPECT_EQ(sets, c.merged);
    }
}

TEST(Stac, ReferenceBoundaryMustBeDefined)
{
    auto set = MakeSet(Fixture());
    CHotSpot2Settings s = StacSettings(0, 400.0 / kFeetPerMile, 5);
    s.stac.boundarySource = StacBoundary::ReferenceGrid;
    EXPECT_TRUE(s.UsesReferenceGrid());
    HeadlessRun run;
    run.withPages = false;
    // No grid, and a grid without area (the all-zero corners).
    CGridPointSet flat(0.0, 0.0, 100.0, 0.0, 10.0, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    for (const CPointSet* grid : {static_cast<const CPointSet*>(nullptr), static_cast<const CPointSet*>(&flat)}) {
        const CStacResult result = RunStac(s, *set, nullptr, 1, grid);
        EXPECT_EQ(result.outcome, StacOutcome::Refused);
        EXPECT_EQ(result.refusal, "This routine requires a reference file to be defined.");
        // The routine shows it as its page's message, and no report.
        run.referenceGrid = grid;
        EXPECT_EQ(StacReport(s, *set, &run),
            (std::vector<std::string> {"This routine requires a reference file to be defined."}));
    }
    // A grid over the western half: only its points are inside.
    CGridPointSet half(0.0, 0.0, 7500.0, 15000.0, 100.0, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    const CStacResult result = RunStac(s, *set, nullptr, 1, &half);
    ASSERT_EQ(result.outcome, StacOutcome::Clusters) << result.refusal;
    int inside = 0;
    for (const auto& p : kStacFixture)
        inside += p[0] <= 7500.0 ? 1 : 0;
    EXPECT_EQ(result.pointsInside, inside);
    EXPECT_EQ(result.boundary.maxX, 7500.0);
    EXPECT_EQ(result.boundary.maxY, 15000.0);
    // The routine takes the grid from its run.
    run.referenceGrid = &half;
    const auto lines = StacReport(s, *set, &run);
    EXPECT_TRUE(Has(lines, "    Boundary...............:  0.00000,0.00000 to 7500.00000,15000.00000"));
    EXPECT_TRUE(Has(lines, "    Points inside boundary.:  " + std::to_string(inside)));
    run.referenceGrid = nullptr;
}

TEST(Stac, ReportTableAndHulls)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CHotSpot2Settings s = StacSettings(0, 400.0 / kFeetPerMile, 5);
    s.stac.ellipseStdDev = 2;
    s.stacOut = COutputSelection(128, folder / "s.dbf");
    s.stacHull = COutputSelection(2, folder / "h.shp");
    const auto lines = StacReport(s, *set);
    const std::vector<std::string> head = {"Spatial and Temporal Analysis of Crime:",
                                           "---------------------------------------",
                                           "",
                                           "    Sample size ...........:  500",
                                           "    Measurement type ......:  Direct",
                                           "    Scan type....... ......:  Rectangular",
                                           "    Input units .... ......:  Feet",
                                           "    Output units ... ......:  Miles, Square Miles, Points per Square Miles",
                                           "    Standard Deviations ...:  1.5"};
    ASSERT_GT(lines.size(), head.size());
    for (std::size_t k = 0; k < head.size(); ++k)
        EXPECT_EQ(lines[k], head[k]);
    EXPECT_TRUE(Has(lines, "    Search radius..........:  400.000000"));
    EXPECT_TRUE(Has(lines, "    Boundary...............:  70.80000,65.90000 to 14971.30000,14981.50000"));
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "STs.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    ASSERT_EQ(table.GetFieldCount(), 9);
    EXPECT_EQ(table.FindField("DENSITY"), 8);
    EXPECT_NEAR(table.ReadDouble(0, 1), 2965.973770, 1e-6);
    EXPECT_EQ(table.ReadValue(0, 7), 122);
    EXPECT_NEAR(table.ReadDouble(0, 8), 122 / table.ReadDouble(0, 6), 1e-3 * table.ReadDouble(0, 8));
    CDbfFile hulls;
    ASSERT_TRUE(hulls.Open(folder / "CSTh.dbf", true));
    EXPECT_EQ(hulls.GetRecordCount(), 3);
    EXPECT_FALSE(std::filesystem::exists(folder / "STs.shp"));
}

TEST(Stac, NoCircleSaysNoClusterFound)
{
    // Points farther apart than any circle holds.
    auto set = MakeSet({{0, 0, 1, 1, 0}, {10000, 0, 1, 1, 0}, {0, 10000, 1, 1, 0}, {10000, 10000, 1, 1, 0}});
    CHotSpot2Settings s = StacSettings(0, 100.0 / kFeetPerMile, 2);
    s.stac.simulationRuns = 5;
    EXPECT_EQ(RunStac(s, *set).outcome, StacOutcome::NoCircle);
    const auto lines = StacReport(s, *set);
    EXPECT_EQ(lines.back(), "    No cluster found!");
    EXPECT_FALSE(Has(lines, "    Distribution of the number of clusters found in simulation (percentile):"));
}

TEST(Stac, NineteenSimulationRunsAreTheSameTwiceWithTheFixedSeed)
{
    setenv("ZENTRAFEL_SEED", "3631", 1);
    auto set = MakeSet(Fixture());
    std::vector<std::vector<std::string>> tables;
    for (int repeat = 0; repeat < 2; ++repeat) {
        CHotSpot2Settings s = StacSettings(0, 600.0 / kFeetPerMile, 3);
        s.stac.simulationRuns = 19;
        HeadlessRun run(4);
        auto routine = MakeRoutine(kStacRoutine, s);
        run.Start(*routine, set.get());
        ASSERT_TRUE(WaitFor(
            [&] {
                return PageOf(*routine)->HasLine(
                    "    Distribution of the number of clusters found in simulation (percentile):");
            },
            30000));
        ASSERT_TRUE(WaitFor([&] {
            const auto lines = PageOf(*routine)->Lines();
            return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("    End time", 0) == 0; });
        }));
        std::vector<std::string> table;
        bool in = false;
        for (const std::string& line : PageOf(*routine)->Lines()) {
            in = in || line.rfind("    Distribution", 0) == 0;
            if (in && line.rfind("    End time", 0) != 0)
                table.push_back(line);
        }
        ASSERT_GE(table.size(), 15u);
        EXPECT_EQ(table[1], "    Percentile Clusters            Area       Points          Density");
        EXPECT_EQ(table[3].substr(0, 15), "           min ");
        tables.push_back(table);
        run.Close(*routine, 10000);
    }
    unsetenv("ZENTRAFEL_SEED");
    EXPECT_EQ(tables[0], tables[1]);
}

namespace {
// The page's lines of a run on this thread, the clock lines left out.
std::vector<std::string> LinesWithoutClock(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!line.starts_with("    Start time") && !line.starts_with("    End time"))
            kept.push_back(line);
    return kept;
}

CHotSpot2Settings SimulatedStac(int runs)
{
    CHotSpot2Settings s = StacSettings(0, 600.0 / kFeetPerMile, 3);
    s.stac.simulationRuns = runs;
    return s;
}

void ExpectSamePoints(const CPointSet& a, const CPointSet& b)
{
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int i = 0; i < a.GetCount(); ++i) {
        EXPECT_EQ(a.GetPoint(i)->x, b.GetPoint(i)->x) << i;
        EXPECT_EQ(a.GetPoint(i)->y, b.GetPoint(i)->y) << i;
        EXPECT_EQ(a.GetPoint(i)->time, b.GetPoint(i)->time) << i;
    }
}

CCalcThread* g_stopAtRunTwo = nullptr;
} // namespace

// The definition names its null model: run k's set drawn from the stream in
// run order, uniformly in the data's box scaled to the user's study area
// (none given: the box of the data's bounds) and over its time range.
TEST(Stac, TheNullModelDrawsEachRunInTheBoxOfTheStudyArea)
{
    EXPECT_EQ(kStacRoutine.simulation.nullModel, &StacNullModel);
    auto set = MakeSet(Fixture());
    const CHotSpot2Settings settings = SimulatedStac(3);
    for (const double setting : {0.0, 2.0}) {
        SCOPED_TRACE(setting);
        CRunContext context;
        context.studyAreaSetting = setting;
        // The study area in square feet: the bounds' (about 2.2e8) grown.
        const double area = 5.0e8;
        const CRoutineInputs inputs = RoutineInputsOf(*set, {.context = &context, .studyArea = area});
        const CSimulationBox box = MakeSimulationBox(*set, setting > 0.0 ? area : 0.0);
        double minX, minY, maxX, maxY;
        set->GetBounds(minX, minY, maxX, maxY);
        EXPECT_EQ(box.maxX > maxX, setting > 0.0);
        CRandomStream drawn(77u), expected(77u);
        CSimulationRecord record;
        for (int run = 1; run <= 3; ++run) {
            const std::unique_ptr<CPointSet> points = StacNullModel(inputs, settings, run, drawn, record);
            const CRandomPointSet reference(expected, set->GetCount(), box.minX, box.minY, box.maxX, box.maxY,
                box.minTime, box.maxTime, set->GetCoordinateCode(), set->GetDistanceType(), set->GetDataUnit(),
                set->GetTimeUnit(), set->GetNetwork());
            ExpectSamePoints(*points, reference);
        }
        EXPECT_TRUE(record.dumpError.empty());
    }
}

// With the dump asked for, each run's set is written to
// "sim_data_STAC_<run>.dbf" and the run computes on what the table holds; a
// folder that is not there is the record's dump error, and the run computes
// on the set drawn.
TEST(Stac, TheNullModelDumpsEachRunAndTheRunReadsTheTable)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    const CHotSpot2Settings settings = SimulatedStac(2);
    CRunContext context;
    context.dumpSimulatedData = true;
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there);
        context.dumpFolder = there ? folder.Path() : folder / "missing";
        const CRoutineInputs inputs = RoutineInputsOf(*set, {.context = &context});
        CRandomStream drawn(5u), plain(5u);
        CSimulationRecord record;
        CRunContext noDump;
        const CRoutineInputs withoutDump = RoutineInputsOf(*set, {.context = &noDump});
        for (int run = 1; run <= 2; ++run) {
            const std::unique_ptr<CPointSet> points = StacNullModel(inputs, settings, run, drawn, record);
            CSimulationRecord none;
            const std::unique_ptr<CPointSet> drawnOnly = StacNullModel(withoutDump, settings, run, plain, none);
            if (!there) {
                ExpectSamePoints(*points, *drawnOnly);
                continue;
            }
            CDbfFile table;
            ASSERT_TRUE(table.Open(folder / ("sim_data_STAC_" + std::to_string(run) + ".dbf"), true));
            ASSERT_EQ(table.GetRecordCount(), set->GetCount());
            for (int i = 0; i < set->GetCount(); i += 97) {
                EXPECT_EQ(points->GetPoint(i)->x, table.ReadDouble(i, 0)) << i;
                EXPECT_EQ(points->GetPoint(i)->y, table.ReadDouble(i, 1)) << i;
                EXPECT_NEAR(points->GetPoint(i)->x, drawnOnly->GetPoint(i)->x, 1e-6) << i;
            }
        }
        EXPECT_EQ(record.dumpError,
            there ? std::string() : folder / "missing/sim_data_STAC_1.dbf" + ": the folder does not exist");
    }
}

// The runs go through the engine before the view: their percentile table is
// in the result (the runs that found clusters, at the table's ranks) and the
// view, which only reads it, writes the page's report again; on no thread
// the statistic with SimulateRoutine from the same stream gives the same
// table on any number of workers.
TEST(Stac, TheRunsSummaryIsInTheResultBeforeTheView)
{
    auto set = MakeSet(Fixture());
    const CHotSpot2Settings settings = SimulatedStac(9);
    ThreadSeedRandom(3631);
    auto routine = MakeRoutine(kStacRoutine, settings);
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    ASSERT_TRUE(routine->GetResult());
    const CStacResult& result = *routine->GetResult();
    ASSERT_TRUE(result.runs);
    EXPECT_EQ(result.runs->found, 9);
    ASSERT_EQ(result.runs->atRanks.size(), 7u);
    for (const std::vector<double>& values : result.runs->atRanks)
        EXPECT_EQ(values.size(), kSimulationPercentiles.size());
    // The golden table's least and largest number of clusters.
    EXPECT_EQ(result.runs->atRanks[CLUSTER_COUNT].front(), 12.0);
    EXPECT_EQ(result.runs->atRanks[CLUSTER_COUNT].back(), 17.0);
    const std::vector<std::string> page = LinesWithoutClock(routine->GetOutputLines());
    const CRunContext context;
    const CRoutineInputs inputs = RoutineInputsOf(*set, {.context = &context});
    const CRoutineView view = kStacRoutine.view(inputs, settings, result);
    // The page closes with an empty line and the end time.
    std::vector<std::string> viewed = LinesWithoutClock(view.report.lines);
    viewed.push_back("");
    EXPECT_EQ(viewed, page);

    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        CRandomStream stream(3631u);
        CExecutor executor(workers, &stream);
        CRunRecordingProgress progress;
        CStacResult again = Stac(inputs, settings, executor, progress);
        ASSERT_TRUE(SimulateRoutine(kStacRoutine, inputs, settings, 9, again, executor, progress));
        EXPECT_EQ(progress.seen.size(), 9u);
        ASSERT_TRUE(again.runs);
        EXPECT_EQ(again.runs->atRanks, result.runs->atRanks);
    }
}

// Runs whose clusters are all too small count for nothing; a box without
// area is said before the table, as is a dump that failed.
TEST(Stac, TheRunsNotesComeBeforeTheirTable)
{
    std::vector<TestRecord> onALine;
    for (const auto& p : kStacFixture)
        onALine.push_back(TestRecord {p[0], 1000.0, 1, 1, 0});
    auto set = MakeSet(onALine);
    TestFolder folder;
    CRunContext context;
    context.dumpSimulatedData = true;
    context.dumpFolder = folder / "missing";
    ThreadSeedRandom(3631);
    auto routine = MakeRoutine(kStacRoutine, SimulatedStac(3), context);
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    const std::vector<std::string> lines = routine->GetOutputLines();
    const auto at
        = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const auto note = at(FlatSimulationBoxNote(0.0));
    const auto dump = at("    Simulated data could not be written to " + (folder / "missing/sim_data_STAC_1.dbf")
        + ": the folder does not exist");
    const auto table = at("    Distribution of the number of clusters found in simulation (percentile):");
    ASSERT_LT(table, static_cast<std::ptrdiff_t>(lines.size()));
    EXPECT_EQ(note + 1, dump);
    EXPECT_EQ(dump + 1, table);
    EXPECT_EQ(lines[static_cast<std::size_t>(note) - 1], "");
}

// A stop during the runs: no more sets are drawn, and nothing is written (no
// report, no percentile table, no table or layer), no result is kept.
TEST(Stac, AStopDuringTheRunsWritesNothing)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    CHotSpot2Settings settings = SimulatedStac(6);
    settings.stacOut = COutputSelection(128, folder / "s.dbf");
    settings.stacHull = COutputSelection(2, folder / "h.shp");
    static int drawn = 0;
    drawn = 0;
    CRoutineDefinition<CHotSpot2Settings, CStacResult> stopping = kStacRoutine;
    stopping.simulation.nullModel = [](const CRoutineInputs& inputs, const CHotSpot2Settings& s, int run,
                                        CRandomStream& stream, CSimulationRecord& record) {
        ++drawn;
        if (run == 2 && g_stopAtRunTwo)
            g_stopAtRunTwo->RequestStop();
        return StacNullModel(inputs, s, run, stream, record);
    };
    auto routine = MakeRoutine(stopping, settings);
    g_stopAtRunTwo = routine.get();
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    g_stopAtRunTwo = nullptr;
    EXPECT_EQ(drawn, 2);
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_FALSE(routine->HasMessages());
    EXPECT_FALSE(routine->GetResult());
    EXPECT_FALSE(std::filesystem::exists(folder / "STs.dbf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "CSTh.shp"));
}
