// Zonal nearest-neighbour hierarchical clustering: seeds by score, the
// acceptance rule (3 zones and the first-order minimum of points), the
// weighting messages, the report and the ZNNH table and layers.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/formats/DbfFile.h"
#include "routines/hotspots/CalcZoneNnh.h"
#include "tests/routines/hotspots/NnhStatistic.h"
#include "tests/routines/hotspots/ZoneTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {
// Crosses of zones: a centre and three arms 1 ft away (the arms 1.41 ft
// from each other), each cross 100 ft from the next. Values: centre, arms.
struct Cross {
    double x;
    double centre;
    double arms[3];
};

std::unique_ptr<CPointSet> MakeCrosses(const std::vector<Cross>& crosses, bool intensity = true, bool weight = true)
{
    std::vector<TestRecord> records;
    for (const Cross& c : crosses) {
        records.push_back(TestRecord{c.x, 0.0, c.centre, c.centre, 0});
        const double dx[] = {1.0, -1.0, 0.0}, dy[] = {0.0, 0.0, 1.0};
        for (int k = 0; k < 3; ++k)
            records.push_back(TestRecord{c.x + dx[k], dy[k], c.arms[k], c.arms[k], 0});
    }
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = intensity ? 1 : 0;
    source.m_hasWeight = weight ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

// A fixed threshold of 1.2 ft, level 0.5 (z = 0).
CHotSpotZonesSettings FixedSettings(unsigned minPoints)
{
    CHotSpotZonesSettings s;
    s.nnh.on = true;
    s.nnh.searchRadius = SearchRadius::FixedDistance;
    s.nnh.fixedDistValue = 1.2;
    s.nnh.fixedDistUnit = MeasureUnit::Feet;
    s.nnh.significance = 0.5;
    s.nnh.minPoints = minPoints;
    s.nnh.outputUnit = MeasureUnit::Feet;
    s.useWeightOrIntensity = ZoneValue::Intensity;
    return s;
}

CNnhClusters Zones(const CPointSet& set, const CHotSpotZonesSettings& s)
{
    return RunNnh(ZoneNnh, set, ZoneNnhSettingsOf(s), nullptr, 2);
}
} // namespace

TEST(ZoneNnh, TheHigherScoreSeedsFirst)
{
    // Two centres with 3 neighbours each, values 10 (lower index) and 40:
    // the zone with 40 seeds first and gives cluster 1.
    auto set = MakeCrosses({{0.0, 10, {1, 1, 1}}, {100.0, 40, {1, 1, 1}}});
    const CNnhClusters result = Zones(*set, FixedSettings(3));
    ASSERT_EQ(result.clusters.size(), 2u);
    EXPECT_NEAR(result.clusters[0].meanX, 100.0, 1.0);
    EXPECT_NEAR(result.clusters[1].meanX, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(result.clusters[0].value, 43.0);
    EXPECT_DOUBLE_EQ(result.totalValue, 56.0);
}

TEST(ZoneNnh, AClusterReportsItsPointsAndZonesAndTheTableItsZones)
{
    // Values 20 (centre), 5, 5, 10: 40 points in 4 zones. The second cross
    // has 4 zones but only 4 points, fewer than the minimum of 10: dropped.
    TestFolder folder;
    auto set = MakeCrosses({{0.0, 20, {5, 5, 10}}, {100.0, 1, {1, 1, 1}}});
    CHotSpotZonesSettings s = FixedSettings(10);
    s.nnh.out = COutputSelection(128, folder / "zones.dbf");
    s.nnh.ellipses = COutputSelection(2, folder / "zones.shp");
    s.nnh.hulls = COutputSelection(2, folder / "zones.shp");
    const CNnhClusters result = Zones(*set, s);
    ASSERT_EQ(result.clusters.size(), 1u);
    EXPECT_DOUBLE_EQ(result.clusters[0].value, 40.0);
    EXPECT_EQ(result.clusters[0].points, 4);
    const std::vector<std::string> page = NnhPage(kZoneNnhRoutine, ZoneNnhSettingsOf(s), *set, 2);
    ASSERT_GE(page.size(), 16u);
    EXPECT_EQ(page[0], "Zonal Nearest Neighbor Hierarchical Clustering:");
    EXPECT_EQ(page[3], "    Number of zones..............: 8");
    EXPECT_EQ(page[4], "    Number of points.............: 44");
    EXPECT_EQ(page[5], "    Minimum zones per clusters...: 3");
    EXPECT_EQ(page[6], "    Minimum points per clusters..: 10");
    EXPECT_EQ(page[8], "      pair of zones by chance....: 0.50000 (50.000%)");
    EXPECT_EQ(page[14], "    Clusters found...............: 1");
    EXPECT_EQ(page[15], "    Simulation runs..............: 0");
    const auto row = std::find_if(
        page.begin(), page.end(), [](const std::string& line) { return line.starts_with("       1        1 "); });
    ASSERT_NE(row, page.end());
    EXPECT_NE(row->find("           40      4 "), std::string::npos) << *row;
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "ZNNHzones.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 1);
    ASSERT_EQ(table.GetFieldCount(), 9);
    EXPECT_EQ(table.ReadValue(0, table.FindField("POINTS")), 4);
    EXPECT_TRUE(std::filesystem::exists(folder / "ZNNH1zones.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "CZNNH1zones.shp"));
}

TEST(ZoneNnh, TheFirstOrderMinimumCountsPoints)
{
    // The same cross of 40 points: a minimum of 41 drops it, 40 keeps it.
    for (auto [minimum, clusters] : {std::pair{41u, 0u}, {40u, 1u}, {2u, 1u}}) {
        auto set = MakeCrosses({{0.0, 20, {5, 5, 10}}, {100.0, 1, {1, 1, 1}}});
        // A minimum of 2 is raised to 3: the cross of 4 points counts too.
        EXPECT_EQ(Zones(*set, FixedSettings(minimum)).clusters.size(), minimum == 2u ? 2u : clusters) << minimum;
    }
}

TEST(ZoneNnh, WeightingMessagesReplaceTheReport)
{
    const struct {
        bool intensity, weight;
        int choice;
        const char* message;
    } cases[] = {
        {true, false, 0, "Please define weight variable"},
        {false, true, 1, "Please define intensity variable"},
        {false, false, 1, "This routine requires a weighting variable, either Intensity or Weight (but not both)"},
    };
    for (const auto& c : cases) {
        auto set = MakeCrosses({{0.0, 20, {5, 5, 10}}, {100.0, 1, {1, 1, 1}}}, c.intensity, c.weight);
        CHotSpotZonesSettings s = FixedSettings(3);
        s.useWeightOrIntensity = static_cast<ZoneValue>(c.choice);
        EXPECT_EQ(NnhRefusal(ZoneNnh, *set, ZoneNnhSettingsOf(s)), c.message);
    }
}

TEST(ZoneNnh, TheWeightCanBeTheValue)
{
    auto set = MakeCrosses({{0.0, 10, {1, 1, 1}}, {100.0, 40, {1, 1, 1}}});
    CHotSpotZonesSettings s = FixedSettings(3);
    s.useWeightOrIntensity = ZoneValue::Weight;
    EXPECT_TRUE(ZoneNnhSettingsOf(s).zoneWeight);
    const CNnhClusters result = Zones(*set, s);
    ASSERT_EQ(result.clusters.size(), 2u);
    EXPECT_DOUBLE_EQ(result.clusters[0].value, 43.0);
}

TEST(ZoneNnh, SimulationRunsGiveTheTableCountedInZones)
{
    // Random zones carry the real zones' values in turn: with a minimum of 3
    // points the random groups of 3 zones are clusters as the real ones are.
    auto set = MakeCrosses({{0.0, 20, {5, 5, 10}}, {3.0, 20, {5, 5, 10}}, {6.0, 20, {5, 5, 10}}});
    CHotSpotZonesSettings s = FixedSettings(3);
    s.nnh.simulations = 9;
    const std::vector<std::string> page = NnhPage(kZoneNnhRoutine, ZoneNnhSettingsOf(s), *set, 2);
    const auto has = [&](const char* line) { return std::find(page.begin(), page.end(), line) != page.end(); };
    EXPECT_TRUE(has("    Percentile Clusters            Area        Zones          Density")
        || has("    No clusters found in simulation."));
    EXPECT_FALSE(has("    Percentile Clusters            Area       Points          Density"));
    EXPECT_EQ(Zones(*set, s).clusters.front().order, 1);
}

TEST(ZoneNnh, ASimulationRunsZonesCarryTheRealValuesInTurn)
{
    // A simulation run's zones (here the real ones moved) weigh with the
    // real zones' values: its clusters are those of the real zones moved.
    auto real = MakeCrosses({{0.0, 20, {5, 5, 10}}, {100.0, 1, {1, 1, 1}}});
    auto moved = MakeCrosses({{50.0, 1, {1, 1, 1}}, {150.0, 1, {1, 1, 1}}}, true, true);
    const CNnhRoutineSettings settings = ZoneNnhSettingsOf(FixedSettings(10));
    ASSERT_EQ(RunNnh(ZoneNnh, *real, settings, nullptr, 2).clusters.size(), 1u);
    const CNnhClusters run = RunNnhSimulation(ZoneNnh, *moved, settings);
    ASSERT_NE(run.extremes, nullptr);
    EXPECT_EQ(run.extremes->GetClusterCount(), 1);
    EXPECT_EQ(run.extremes->GetValue(CLUSTER_LARGEST), 4.0);
    // Its own values (1 each) would make no cluster of 10 points.
    EXPECT_EQ(RunNnh(ZoneNnh, *moved, settings, nullptr, 2).clusters.size(), 0u);
}
