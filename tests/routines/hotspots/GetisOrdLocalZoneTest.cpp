// The local Getis-Ord statistics of zones against spdep's localG
// (tools/verify/zones_reference.R), their envelopes and the LGetis-Ord table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "data/formats/DbfFile.h"
#include "routines/hotspots/CalcGetisOrdLocalZone.h"
#include "routines/hotspots/LocalStatistics.h"
#include "tests/routines/hotspots/ZoneTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {
struct SeedSetting {
    SeedSetting() { setenv("ZENTRAFEL_SEED", "777", 1); }
    ~SeedSetting() { unsetenv("ZENTRAFEL_SEED"); }
};

// The statistic on the calling thread and an executor of `workers`.
CGetisOrdLocalResult LocalGOf(const CHotSpotZonesSettings& settings, const CPointSet& set, int workers = 4)
{
    return CallRowStatistic(kGetisOrdLocalZoneRoutine, &set, settings, {.workers = workers});
}

// G_i of the fixture's zones with the intensities given, computed directly:
// the neighbours' intensities within `feet` over those of all other zones.
std::vector<double> DirectG(const std::vector<double>& v, double feet)
{
    double t1 = 0.0;
    for (double x : v)
        t1 += x;
    std::vector<double> g(v.size(), 0.0);
    for (int i = 0; i < kZoneCount; ++i) {
        double sum = 0.0;
        int w = 0;
        for (int j = 0; j < kZoneCount; ++j) {
            const double d
                = std::hypot(kZoneFixture[i][0] - kZoneFixture[j][0], kZoneFixture[i][1] - kZoneFixture[j][1]);
            if (j != i && d <= feet) {
                sum += v[static_cast<std::size_t>(j)];
                ++w;
            }
        }
        g[static_cast<std::size_t>(i)] = w == 0 ? 0.0 : sum / (t1 - v[static_cast<std::size_t>(i)]);
    }
    return g;
}
} // namespace

TEST(LocalG, AZoneWithoutNeighboursHasZeros)
{
    const CLocalGResult r = LocalG(12, 0, 0.0, 26.0, 275.0, 9000.0);
    EXPECT_EQ(r.g, 0.0);
    EXPECT_EQ(r.expected, 0.0);
    EXPECT_EQ(r.variance, 0.0);
    EXPECT_EQ(r.sd, 0.0);
    EXPECT_EQ(r.z, 0.0);
    // All other zones without intensity: G undefined, z written as 0.
    const CLocalGResult y = LocalG(4, 2, 0.0, 5.0, 5.0, 25.0);
    EXPECT_EQ(y.z, 0.0);
}

TEST(GetisOrdLocalZone, MatchesSpdepLocalG)
{
    // D = 1500 ft (zone 2 lies exactly at 1500 ft from zone 1 and counts) and
    // D = 0.3 mile of feet data. Zone 9 has no neighbour: spdep gives no z,
    // the routine 0.
    const struct {
        double distance;
        int unit;
        const double* z;
        const double* g;
        const double* eg;
        const double* vg;
    } cases[] = {
        {1500.0, 2, kLocalgFeet1500Z, kLocalgFeet1500G, kLocalgFeet1500Eg, kLocalgFeet1500Vg},
        {0.3, 0, kLocalgMile03Z, kLocalgMile03G, kLocalgMile03Eg, kLocalgMile03Vg},
    };
    auto set = MakeZoneSet();
    for (const auto& c : cases) {
        CHotSpotZonesSettings s;
        s.calcGetisOrd = true;
        s.getisOrdDistance = c.distance;
        s.getisOrdUnit = static_cast<MeasureUnit>(c.unit);
        const CGetisOrdLocalResult result = LocalGOf(s, *set);
        ASSERT_TRUE(result.complete);
        for (int i = 0; i < kZoneCount; ++i) {
            const CLocalGResult& r = result.g[static_cast<std::size_t>(i)];
            EXPECT_NEAR(r.g, c.g[i], 1e-12) << i;
            EXPECT_NEAR(r.expected, c.eg[i], 1e-12) << i;
            EXPECT_NEAR(r.variance, c.vg[i], 1e-12) << i;
            if (std::isnan(c.z[i]))
                EXPECT_EQ(r.z, 0.0) << i;
            else
                EXPECT_NEAR(r.z, c.z[i], 1e-9) << i;
        }
        if (c.unit == 2) {
            EXPECT_EQ(result.neighbours[8], 0);
            // Zone 2 lies exactly at 1500 ft from zone 1: a neighbour.
            EXPECT_EQ(result.neighbours[0], 3);
        }
    }
}

TEST(GetisOrdLocalZone, AnEnvelopeOf19RunsIsTheSameTwiceWithTheFixedSeed)
{
    SeedSetting seed;
    TestFolder folder;
    auto set = MakeZoneSet();
    std::vector<std::array<double, 4>> first;
    for (int repeat = 0; repeat < 2; ++repeat) {
        CHotSpotZonesSettings s;
        s.calcGetisOrd = true;
        s.getisOrdDistance = 1500.0;
        s.getisOrdUnit = MeasureUnit::Feet;
        s.getisOrdRuns = 19;
        s.getisOrdIds.built = true;
        s.getisOrdIds.field = "ZONE";
        for (int i = 0; i < kZoneCount; ++i)
            s.getisOrdIds.ids.push_back("G" + std::to_string(i + 1));
        s.getisOrdOut = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
        HeadlessRun run(3);
        run.dumpSimulations = true;
        run.dumpFolder = folder.Path();
        auto routine = MakeRoutine(kGetisOrdLocalZoneRoutine, s);
        WorkersEnd end {run};
        ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
        ASSERT_TRUE(routine->GetResult());
        const CGetisOrdLocalResult& result = *routine->GetResult();
        ASSERT_TRUE(result.complete);
        // Each run's G_i computed directly from the run's intensities.
        const std::vector<std::vector<double>> sorted = SortedRunValues(
            19, kZoneCount, [&](int r) { return result.RunIntensities(r); },
            [](const std::vector<double>& v) { return DirectG(v, 1500.0); });
        for (int i = 0; i < kZoneCount; ++i) {
            const std::vector<double>& values = sorted[static_cast<std::size_t>(i)];
            const CEnvelope& e = result.Envelope(i);
            EXPECT_NEAR(e.p005, values[0], 1e-12) << i;
            EXPECT_NEAR(e.p995, values[18], 1e-12) << i;
            EXPECT_NEAR(e.min, values[0], 1e-12) << i;
            EXPECT_NEAR(e.max, values[18], 1e-12) << i;
            const std::array<double, 4> got{e.p005, e.p025, e.p975, e.p995};
            if (repeat == 0) {
                first.push_back(got);
            } else {
                EXPECT_EQ(first[static_cast<std::size_t>(i)], got) << i;
            }
        }
        // The table after the last run: identifiers, run 0's values and the envelope.
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / "LGetis-Ordzones.dbf", true));
        ASSERT_EQ(table.GetRecordCount(), kZoneCount);
        const char* fields[] = {"Observation", "ZONE", "X", "Y", "Intensity", "G", "Expected G", "Dif_G_ExpG",
                                "StdG", "ZTest_G", "G_0_5", "G_2_5", "G_97_5", "G_99_5"};
        ASSERT_EQ(table.GetFieldCount(), 14);
        for (int f = 0; f < 14; ++f)
            EXPECT_EQ(table.FindField(CDbfFile::MakeFieldName(fields[f])), f) << fields[f];
        EXPECT_EQ(table.ReadText(4, 1).substr(0, 3), "G5 ");
        EXPECT_NEAR(table.ReadDouble(0, 5), kLocalgFeet1500G[0], 1e-6);
        EXPECT_NEAR(table.ReadDouble(0, 9), kLocalgFeet1500Z[0], 1e-6);
        EXPECT_NEAR(table.ReadDouble(3, 13), result.Envelope(3).p995, 1e-6);
        // The dump's identifier field is as wide as the table's.
        CDbfFile dump;
        ASSERT_TRUE(dump.Open(folder / "sim_data_Local Getis-Ord_19.dbf", true));
        std::string name;
        int width = 0, decimals = 0;
        dump.GetFieldInfo(1, name, width, decimals);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(dump.ReadText(0, 1).substr(0, 3), "G1 ");
    }
}

TEST(GetisOrdLocalZone, SimulatedValuesAreThoseOfTheDumpedZones)
{
    // The envelope of each zone is made of G_i computed directly on the
    // permuted intensities of each run (taken from the dumped zones): with
    // one run it is that run's G_i, with two their lesser and larger.
    SeedSetting seed;
    auto set = MakeZoneSet();
    for (const int runs : {1, 2}) {
        SCOPED_TRACE(runs);
        TestFolder folder;
        CHotSpotZonesSettings s;
        s.calcGetisOrd = true;
        s.getisOrdDistance = 0.3;
        s.getisOrdRuns = runs;
        HeadlessRun run(2);
        run.dumpSimulations = true;
        run.dumpFolder = folder.Path();
        auto routine = MakeRoutine(kGetisOrdLocalZoneRoutine, s);
        WorkersEnd end {run};
        ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
        ASSERT_TRUE(routine->GetResult());
        const CGetisOrdLocalResult& result = *routine->GetResult();
        const std::vector<std::vector<double>> sorted = SortedRunValues(
            runs, kZoneCount,
            [&](int r) {
                CDbfFile dump;
                EXPECT_TRUE(dump.Open(folder / ("sim_data_Local Getis-Ord_" + std::to_string(r) + ".dbf"), true));
                const int fi = dump.FindField("INTENSITY");
                EXPECT_GE(fi, 0);
                std::vector<double> v(kZoneCount);
                for (int i = 0; i < kZoneCount && fi >= 0; ++i)
                    v[static_cast<std::size_t>(i)] = dump.ReadDouble(i, fi);
                // The dump holds the run's intensities as the result draws them again.
                EXPECT_EQ(v, result.RunIntensities(r)) << r;
                return v;
            },
            [](const std::vector<double>& v) { return DirectG(v, 0.3 * 5280.0); });
        for (int i = 0; i < kZoneCount; ++i) {
            const CEnvelope& e = result.Envelope(i);
            EXPECT_NEAR(e.p005, sorted[static_cast<std::size_t>(i)].front(), 1e-12) << i;
            EXPECT_NEAR(e.p995, sorted[static_cast<std::size_t>(i)].back(), 1e-12) << i;
        }
    }
}

TEST(GetisOrdLocalZone, TheRunsGoThroughTheEngineWithTheSameValuesOnAnyWorkers)
{
    // The definition names its null model; the routine reads its rows in
    // its main step, none through the row workers.
    EXPECT_EQ(kGetisOrdLocalRuns.nullModel, &PermuteValues);
    EXPECT_EQ(kGetisOrdLocalRuns.rule, kGetisOrdLocalRanks);
    EXPECT_EQ(kGetisOrdLocalZoneRoutine.rowSources, nullptr);
    EXPECT_EQ(kGetisOrdLocalZoneRoutine.addRow, nullptr);
    SeedSetting seed;
    auto set = MakeZoneSet();
    CHotSpotZonesSettings s;
    s.calcGetisOrd = true;
    s.getisOrdDistance = 0.3;
    s.getisOrdRuns = 199;
    const auto values = RunValuesOnAnyWorkers(kGetisOrdLocalZoneRoutine, s, *set,
        [](const CGetisOrdLocalResult& result, int i) { return result.g[static_cast<std::size_t>(i)].g; });
    ASSERT_EQ(values[0].size(), 1u + static_cast<std::size_t>(kZoneCount) * 7u);
    EXPECT_EQ(values[0][0], 199.0); // the summary in the result holds every run
    for (std::size_t w = 1; w < values.size(); ++w) {
        ASSERT_EQ(values[0].size(), values[w].size());
        for (std::size_t q = 0; q < values[0].size(); ++q)
            ASSERT_EQ(values[0][q], values[w][q]) << w << " zone " << (q - 1) / 7 + 1 << " value " << (q - 1) % 7;
    }
}

TEST(GetisOrdLocalZone, RunsWhoseMemoryCannotBeHadAreRefusedBeforeAnyIsTaken)
{
    // 2,147,483,647 runs of 3000 zones: the ends of every zone's runs alone
    // would take terabytes. The page says why, and nothing is computed.
    CHotSpotZonesSettings s;
    s.calcGetisOrd = true;
    s.getisOrdDistance = 0.3;
    s.getisOrdRuns = 2147483647;
    const auto [messages, complete] = ZoneRoutineMessages(kGetisOrdLocalZoneRoutine, s);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Local Getis-Ord: 2147483647 simulation runs would take ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("; at most "), std::string::npos) << messages[0];
    EXPECT_FALSE(complete);
}

TEST(GetisOrdLocalZone, AStopGivesNoStatistic)
{
    // Stopped in the main step: no row is summed, no run counts.
    auto set = MakeZoneSet();
    for (const int runs : {0, 19}) {
        CHotSpotZonesSettings s;
        s.calcGetisOrd = true;
        s.getisOrdDistance = 0.3;
        s.getisOrdRuns = runs;
        const CGetisOrdLocalResult result = StoppedStatistic(kGetisOrdLocalZoneRoutine, *set, s);
        EXPECT_FALSE(result.complete) << runs;
        EXPECT_EQ(result.summary.runs, 0) << runs;
    }
}

TEST(GetisOrdLocalZone, ReportFollowsTheFormats)
{
    auto set = MakeZoneSet();
    CHotSpotZonesSettings s;
    s.calcGetisOrd = true;
    s.getisOrdDistance = 1500.0;
    s.getisOrdUnit = MeasureUnit::Feet;
    HeadlessRun run(2);
    auto routine = MakeRoutine(kGetisOrdLocalZoneRoutine, s);
    WorkersEnd end {run};
    ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
    ASSERT_TRUE(routine->GetResult());
    std::vector<std::string> header;
    EXPECT_EQ(routine->HeaderLines(header), 9);
    EXPECT_EQ(header[0], "Local Getis-Ord G:");
    EXPECT_EQ(header[3], "    Sample size ...........: 12");
    std::string row;
    routine->FormatRow(row, 0);
    const CLocalGResult& g = routine->GetResult()->g[0];
    char expected[256];
    std::snprintf(expected, sizeof expected, "          %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", 1, "", g.g,
                  g.expected, g.g - g.expected, g.variance, g.sd, g.z);
    EXPECT_EQ(row, expected);
}

TEST(GetisOrdLocalZone, WithoutIntensityItSaysSoAndWritesNothing)
{
    TestFolder folder;
    auto set = MakeZoneSet(false, true);
    CHotSpotZonesSettings s;
    s.calcGetisOrd = true;
    s.getisOrdOut = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
    HeadlessRun run(2);
    auto routine = MakeRoutine(kGetisOrdLocalZoneRoutine, s);
    WorkersEnd end {run};
    ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
    EXPECT_EQ(routine->GetMessageLines(),
              (std::vector<std::string>{"Skipping Local Getis-Ord.", "    This statistic requires an intensities file.",
                                        "This statistic requires an intensities file."}));
    ASSERT_TRUE(routine->GetResult());
    EXPECT_FALSE(routine->GetResult()->complete);
    EXPECT_FALSE(std::filesystem::exists(folder / "LGetis-Ordzones.dbf"));
}
