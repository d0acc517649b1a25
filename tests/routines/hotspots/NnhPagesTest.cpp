// The golden pages of the hierarchical clusterings (plain, risk-adjusted and
// zonal): the whole text of each routine's page once its run has ended
// (without the clock of its time lines) against fixtures/nnh_*.txt. The
// cases take every way the pairs are found (a grid of the points, the rows of
// their matrix), a second order, simulation runs under the fixed seed, and
// the refusals. The table and layers the plain clustering writes are pinned
// byte for byte by their digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/CalcZoneNnh.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/ZoneSettings.h"
#include "tests/routines/hotspots/HotSpotFixture.h"
#include "tests/routines/hotspots/RiskFixture.h"
#include "tests/routines/hotspots/ZoneTestSupport.h"
#include "tests/support/PointSources.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
std::unique_ptr<CPointSet> FixtureSet(int code = COORD_PROJECTED, int distanceType = DISTANCE_DIRECT, int count = -1)
{
    std::vector<TestRecord> records;
    for (const auto& p : kHotSpotFixture) {
        if (count >= 0 && static_cast<int>(records.size()) == count)
            break;
        if (code == COORD_SPHERICAL)
            records.push_back(TestRecord {-92.4375 + p[0] / 288200.0, 41.625 + p[1] / 364567.0, 1, 1, 0});
        else
            records.push_back(TestRecord {p[0], p[1], 1, 1, 0});
    }
    TestSource source(records, code, distanceType, code == COORD_SPHERICAL ? DATA_DEGREES : DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

std::unique_ptr<CPointSet> RiskSet()
{
    std::vector<TestRecord> records;
    for (const auto& p : kRiskFixture)
        records.push_back(TestRecord {p[0], p[1], 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Each file of the folder (by name) with its size and a 64-bit FNV-1a digest
// of its bytes; a dBase file's date of last update (bytes 1 to 3) counts as
// zero.
std::vector<std::string> FileDigests(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.extension() == ".dbf" && bytes.size() > 4)
            bytes[1] = bytes[2] = bytes[3] = '\0';
        std::uint64_t digest = 14695981039346656037ull;
        for (const char c : bytes)
            digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char text[40];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
        lines.push_back(file.filename().string() + " " + std::to_string(bytes.size()) + " " + text);
    }
    return lines;
}

// The page of the routine once its run has ended: its messages when it
// refused, else the page whose header counts every cluster, with its end time
// and, after simulation runs, their table. The clocks are left out.
template <class Routine>
std::vector<std::string> FinalPage(Routine& routine, CPointSet& data, CPointSet* second, int runs)
{
    HeadlessRun run(4);
    WorkersEnd workersEnd {run};
    run.StartRows(routine, &data, second);
    auto page = [&] { return HeadlessRun::Page(routine); };
    std::vector<std::string> lines;
    const bool ended = WaitFor(
        [&] {
            if (routine.HasMessages()) {
                lines = routine.GetMessageLines();
                return true;
            }
            if (!page())
                return false;
            lines = page()->Lines();
            if (!HasPrefix(lines, "    End time"))
                return false;
            if (runs > 0)
                return HasPrefix(lines, "    Distribution of the number of clusters")
                    || HasPrefix(lines, "    No clusters found in simulation.");
            return true;
        },
        60000);
    EXPECT_TRUE(ended);
    if (FakePage* p = page())
        p->CloseWindow();
    run.WaitEnded(&routine, 10000);
    // The page counts every cluster of the result.
    if (routine.GetResult()) {
        const std::string clusters
            = "    Clusters found...............: " + std::to_string(routine.GetResult()->clusters.size());
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), clusters) != lines.end()) << clusters;
    }
    for (std::string& line : lines)
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find(':') + 1) + " <clock>";
    return lines;
}

CNnhSettings Nnh(int likelihood, unsigned minPoints, int clusterMult, int runs = 0)
{
    CNnhSettings s;
    s.on = true;
    s.minPoints = minPoints;
    s.significance = SearchRadiusLevel(likelihood);
    s.clusterMult = clusterMult;
    s.simulations = runs;
    return s;
}
} // namespace

TEST(NnhPages, ThePlainClusteringsPagesAsBefore)
{
    const struct {
        const char* golden;
        int code;
        int distanceType;
        int count;
        CNnhSettings settings;
    } cases[] = {
        // The pairs on a grid, a second order over the first order's centres.
        {"nnh_grid_orders.txt", COORD_PROJECTED, DISTANCE_DIRECT, -1, Nnh(6, 3, 2)},
        // The rows of the matrices (a measure without a grid), every order.
        {"nnh_rows_orders.txt", COORD_PROJECTED, DISTANCE_INDIRECT, -1, Nnh(6, 3, 2)},
        // Six first-order clusters and none in the second order.
        {"nnh_second_order_empty.txt", COORD_PROJECTED, DISTANCE_DIRECT, -1, Nnh(5, 5, 2)},
        // Great circles, a fixed distance in feet output.
        {"nnh_spherical.txt", COORD_SPHERICAL, DISTANCE_DIRECT, -1,
            [] {
                CNnhSettings s = Nnh(6, 10, 1);
                s.searchRadius = SearchRadius::FixedDistance;
                s.fixedDistValue = 0.1;
                s.outputUnit = MeasureUnit::Feet;
                return s;
            }()},
        // Simulation runs under the fixed seed.
        {"nnh_simulated.txt", COORD_PROJECTED, DISTANCE_DIRECT, -1, Nnh(6, 3, 3, 9)},
        {"nnh_simulated_none.txt", COORD_PROJECTED, DISTANCE_DIRECT, -1, Nnh(6, 40, 1, 3)},
        // Too few points.
        {"nnh_too_few.txt", COORD_PROJECTED, DISTANCE_DIRECT, 4, Nnh(6, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        SeedScope seed("2029");
        auto set = FixtureSet(c.code, c.distanceType, c.count);
        TestFolder folder;
        CNnhSettings s = c.settings;
        // The refused run is given no outputs.
        if (c.count < 0) {
            s.out = COutputSelection(128, folder / "t.dbf");
            s.ellipses = COutputSelection(2, folder / "e.shp");
            s.hulls = COutputSelection(2, folder / "h.shp");
        }
        std::vector<std::string> lines;
        {
            auto routine = MakeRoutine(kNnhRoutine, NnhSettingsOf(s));
            lines = FinalPage(*routine, *set, nullptr, s.simulations);
        }
        // The files the run wrote are named at the page's end, under the
        // test's folder.
        for (std::string& line : lines)
            line = ReplaceAll(line, folder.Path(), "<folder>");
        lines.push_back("");
        for (std::string& line : FileDigests(folder.Path()))
            lines.push_back(std::move(line));
        ExpectGolden(lines, c.golden);
    }
}

TEST(NnhPages, TheRiskAdjustedClusteringsPagesAsBefore)
{
    const struct {
        const char* golden;
        InputFile riskSource;
        int runs;
    } cases[]
        = {{"rnnh_risk_file.txt", InputFile::Secondary, 0}, {"rnnh_risk_file_simulated.txt", InputFile::Secondary, 3},
            {"rnnh_incidents_simulated.txt", InputFile::Primary, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        SeedScope seed("2029");
        auto incidents = FixtureSet();
        auto risk = RiskSet();
        CHotSpot1Settings s;
        s.nnh = Nnh(6, 5, 1, c.runs);
        s.nnh.riskAdjusted = true;
        s.risk.source = c.riskSource;
        s.risk.kernel.kernel = KernelType::Normal;
        s.risk.kernel.bandwidth = Bandwidth::Fixed;
        s.risk.kernel.interval = 0.5;
        s.risk.kernel.intervalUnit = MeasureUnit::Miles;
        s.risk.kernel.minSample = 30;
        s.risk.kernel.outUnit = MeasureUnit::Miles;
        s.risk.sensitivity = 40;
        auto routine = MakeRoutine(kRnnhRoutine, RnnhSettingsOf(s));
        ExpectGolden(FinalPage(*routine, *incidents, risk.get(), c.runs), c.golden);
    }
}

TEST(NnhPages, TheZonalClusteringsPagesAsBefore)
{
    const struct {
        const char* golden;
        bool intensity;
        int runs;
    } cases[] = {{"znnh_zones.txt", true, 0}, {"znnh_simulated.txt", true, 3}, {"znnh_no_intensity.txt", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        SeedScope seed("2029");
        auto zones = MakeZoneSet(c.intensity, false);
        CHotSpotZonesSettings s;
        s.nnh = Nnh(6, 10, 2, c.runs);
        s.nnh.searchRadius = SearchRadius::FixedDistance;
        s.nnh.fixedDistValue = 1500;
        s.nnh.fixedDistUnit = MeasureUnit::Feet;
        s.nnh.outputUnit = MeasureUnit::Feet;
        s.useWeightOrIntensity = ZoneValue::Intensity;
        auto routine = MakeRoutine(kZoneNnhRoutine, ZoneNnhSettingsOf(s));
        ExpectGolden(FinalPage(*routine, *zones, nullptr, c.runs), c.golden);
    }
}

TEST(NnhPages, ARefusedRunLeavesAnEarlierTableAsItWas)
{
    // Too few points: the refusal is the page, and the table an earlier run
    // wrote is not replaced by an empty one.
    SeedScope seed("2029");
    auto set = FixtureSet(COORD_PROJECTED, DISTANCE_DIRECT, 4);
    TestFolder folder;
    const std::filesystem::path table = folder / "NNHt.dbf";
    {
        std::ofstream earlier(table, std::ios::binary);
        earlier << "an earlier run's table";
    }
    CNnhSettings s = Nnh(6, 3, 1);
    s.out = COutputSelection(128, folder / "t.dbf");
    {
        auto routine = MakeRoutine(kNnhRoutine, NnhSettingsOf(s));
        const std::vector<std::string> lines = FinalPage(*routine, *set, nullptr, 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Too few points (4, need at least 5)!");
    }
    std::ifstream in(table, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "an earlier run's table");
    // Nothing else was left in the folder (no temporary file).
    EXPECT_EQ(FileDigests(folder.Path()).size(), 1u);
}
