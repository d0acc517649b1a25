// Zonal nearest-neighbour hierarchical clustering: seeds by score, the
// acceptance rule (3 zones and the first-order minimum of points), the
// weighting messages, the report and the ZNNH table and layers.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/formats/DbfFile.h"
#include "routines/hotspots/CalcZoneNnh.h"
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

bool WaitChainEnded(CCalcZoneNNH& routine)
{
    return WaitFor([&] { return routine.IsChainEnded(); }, 20000);
}
} // namespace

TEST(ZoneNnh, TheHigherScoreSeedsFirst)
{
    // Two centres with 3 neighbours each, values 10 (lower index) and 40:
    // the zone with 40 seeds first and gives cluster 1.
    auto set = MakeCrosses({{0.0, 10, {1, 1, 1}}, {100.0, 40, {1, 1, 1}}});
    FakeRun run(2);
    CCalcZoneNNH routine(FixedSettings(3), CRunContext());
    ZoneWorkersEnd end{run};
    StartZones(run, routine, *set);
    ASSERT_TRUE(WaitChainEnded(routine));
    ASSERT_EQ(routine.GetClusters().size(), 2u);
    EXPECT_NEAR(routine.GetClusters()[0].meanX, 100.0, 1.0);
    EXPECT_NEAR(routine.GetClusters()[1].meanX, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(routine.GetZoneClusters()[0].points, 43.0);
    EXPECT_DOUBLE_EQ(routine.GetTotalPoints(), 56.0);
    CloseZones(run, routine);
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
    FakeRun run(2);
    CCalcZoneNNH routine(s, CRunContext());
    ZoneWorkersEnd end{run};
    StartZones(run, routine, *set);
    ASSERT_TRUE(WaitChainEnded(routine));
    ASSERT_EQ(routine.GetZoneClusters().size(), 1u);
    EXPECT_DOUBLE_EQ(routine.GetZoneClusters()[0].points, 40.0);
    EXPECT_EQ(routine.GetZoneClusters()[0].zones, 4);
    std::string row;
    routine.FormatRow(row, 0);
    EXPECT_NE(row.find("           40      4 "), std::string::npos) << row;
    std::vector<std::string> header;
    EXPECT_EQ(routine.HeaderLines(header), 16);
    EXPECT_EQ(header[0], "Zonal Nearest Neighbor Hierarchical Clustering:");
    EXPECT_EQ(header[3], "    Number of zones..............: 8");
    EXPECT_EQ(header[4], "    Number of points.............: 44");
    EXPECT_EQ(header[5], "    Minimum zones per clusters...: 3");
    EXPECT_EQ(header[6], "    Minimum points per clusters..: 10");
    EXPECT_EQ(header[8], "      pair of zones by chance....: 0.50000 (50.000%)");
    EXPECT_EQ(header[14], "    Clusters found...............: 1");
    CloseZones(run, routine);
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
        FakeRun run(2);
        CCalcZoneNNH routine(FixedSettings(minimum), CRunContext());
        ZoneWorkersEnd end{run};
        StartZones(run, routine, *set);
        ASSERT_TRUE(WaitChainEnded(routine));
        // A minimum of 2 is raised to 3: the cross of 4 points counts too.
        EXPECT_EQ(routine.GetZoneClusters().size(), minimum == 2u ? 2u : clusters) << minimum;
        CloseZones(run, routine);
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
        FakeRun run(2);
        CCalcZoneNNH routine(s, CRunContext());
        ZoneWorkersEnd end{run};
        StartZones(run, routine, *set);
        ASSERT_TRUE(WaitFor([&] {
            const auto lines = routine.GetMessageLines();
            return std::find(lines.begin(), lines.end(), c.message) != lines.end();
        })) << c.message;
        EXPECT_TRUE(routine.GetClusters().empty());
        CloseZones(run, routine);
    }
}

TEST(ZoneNnh, TheWeightCanBeTheValue)
{
    auto set = MakeCrosses({{0.0, 10, {1, 1, 1}}, {100.0, 40, {1, 1, 1}}});
    CHotSpotZonesSettings s = FixedSettings(3);
    s.useWeightOrIntensity = ZoneValue::Weight;
    FakeRun run(2);
    CCalcZoneNNH routine(s, CRunContext());
    ZoneWorkersEnd end{run};
    StartZones(run, routine, *set);
    ASSERT_TRUE(WaitChainEnded(routine));
    EXPECT_TRUE(routine.UsesWeight());
    ASSERT_EQ(routine.GetZoneClusters().size(), 2u);
    EXPECT_DOUBLE_EQ(routine.GetZoneClusters()[0].points, 43.0);
    CloseZones(run, routine);
}

TEST(ZoneNnh, SimulationRunsGiveTheTableCountedInZones)
{
    // Random zones carry the real zones' values in turn: with a minimum of 3
    // points the random groups of 3 zones are clusters as the real ones are.
    auto set = MakeCrosses({{0.0, 20, {5, 5, 10}}, {3.0, 20, {5, 5, 10}}, {6.0, 20, {5, 5, 10}}});
    CHotSpotZonesSettings s = FixedSettings(3);
    s.nnh.simulations = 9;
    FakeRun run(2);
    CCalcZoneNNH routine(s, CRunContext());
    ZoneWorkersEnd end{run};
    StartZones(run, routine, *set);
    ASSERT_TRUE(WaitFor(
        [&] {
            return ZonePage(routine)->HasLine("    Percentile Clusters            Area        Zones          Density") ||
                   ZonePage(routine)->HasLine("    No clusters found in simulation.");
        },
        30000));
    EXPECT_FALSE(ZonePage(routine)->HasLine("    Percentile Clusters            Area       Points          Density"));
    EXPECT_EQ(routine.GetClusters().front().order, 1);
    CloseZones(run, routine);
}
