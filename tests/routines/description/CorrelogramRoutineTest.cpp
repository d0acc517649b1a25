// The three correlogram routines run as the run controller runs them: their
// bands against spdep (tools/verify/correlogram_reference.R), reports,
// tables, envelopes, graphs and the refusal of fewer than one interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include <filesystem>
#include "data/formats/DbfFile.h"
#include "routines/description/CalcCorrelogram.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"
#include "tests/support/RoutineView.h"

namespace {
// tools/verify/correlogram_reference.R.
constexpr double kWidth = 4709.3651625670309;

// Each test builds its own set, since RunToEnd takes it by non-const reference.
std::unique_ptr<CPointSet> Fixture()
{
    return FixtureSet();
}


// The search with rfind is pinned to position 0, so only a line that begins with the text counts,
// not one that holds it further on. No lines gives false.
bool HasStart(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

using Definition = CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult>;

// The statistic on no thread, with the workers given.
CCorrelogramResult Statistic(const Definition& definition, const CPointSet& set, const CCorrelogramSettings& settings,
    int workers = 2, const CRunContext& context = CRunContext())
{
    // The context is passed by address. A default one is a temporary that lives until the caller's
    // full expression ends, which covers this call.
    return CallStatistic(
        definition, set, settings, {.context = &context, .studyArea = kBoundsArea, .workers = workers});
}

// The routine run as the run controller runs it, until its thread has ended:
// its report's lines and its result.
struct RoutineRun {
    std::vector<std::string> lines;
    // Optional, so a test that reads through it asserts first that there is a result.
    std::optional<CCorrelogramResult> result;
};
RoutineRun RunToEnd(const Definition& definition, CPointSet& set, const CCorrelogramSettings& settings,
    const CRunContext& context = CRunContext())
{
    // The routine is held here until its result has been read, after the run has ended.
    auto routine = MakeRoutine(definition, settings, context);
    // The wait ends when HasRunEnded says so, or after 120000 ms, two minutes, so a run that hangs
    // fails the test instead of blocking the suite.
    const RoutineOutput run = RunRoutineToEnd(
        *routine, &set, {.done = [](CCalcThread& r, FakePage*) { return r.HasRunEnded(); }, .timeoutMs = 120000});
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning RoutineRun cannot do.
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    return RoutineRun {run.report, routine->GetResult()};
}

// The settings shared by the tests: five bins in feet and, unless asked otherwise, cumulative
// bands with no simulation runs. Feet let the expected distances be written as plain multiples of
// kWidth; tests of another unit change the field afterwards.
CCorrelogramSettings Five(bool adjusted = false, bool individual = false, int runs = 0)
{
    CCorrelogramSettings s;
    s.intervals = 5;
    s.unit = MeasureUnit::Feet; // feet
    s.adjusted = adjusted;
    s.individual = individual;
    s.runs = runs;
    return s;
}
} // namespace

TEST(CorrelogramRoutines, MoranAndGearyBandsMatchSpdep)
{
    auto set = Fixture();
    const double moranPlainCumulative[] = {-0.040487015833566502, -0.00041928986902932251, -0.015389290280090279,
                                           -0.023093207524040992, -0.025795171386542155};
    const double gearyAdjustedIndividual[] = {0.92996041262602458, 0.87286197435632684, 1.0103228929063992,
                                              1.2597781425019536, 1.5381735000643912};
    const CCorrelogramResult moran = Statistic(kMoranCorrelogramRoutine, *set, Five());
    const CCorrelogramResult geary = Statistic(kGearyCorrelogramRoutine, *set, Five(true, true));
    // The width is held to 1e-9 and the maximum to 1e-8, because five widths carry five times the
    // error of one.
    EXPECT_NEAR(moran.width, kWidth, 1e-9);
    EXPECT_NEAR(moran.maximum, 5 * kWidth, 1e-8);
    // Bins are numbered from 1 and slot 0 of the result's arrays is no band. The reference arrays
    // start at 0, hence k in the result against k - 1 in the reference.
    EXPECT_EQ(moran.firstBin, 1);
    EXPECT_FALSE(moran.refusal);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(moran.values[static_cast<std::size_t>(k)], moranPlainCumulative[k - 1], 1e-12) << k;
        // The field values holds C(B) itself even with the adjusted setting on; one minus C(B) is
        // a figure of its own, printed in the report's last column.
        EXPECT_NEAR(geary.values[static_cast<std::size_t>(k)], gearyAdjustedIndividual[k - 1], 1e-12) << k;
    }
    // The same settings again, now through the whole run, to check that the report prints the
    // figures the statistic gave.
    const auto glines = RunToEnd(kGearyCorrelogramRoutine, *set, Five(true, true)).lines;
    EXPECT_TRUE(Has(glines, "    Bin        Distance        Individual C(B)  Adjusted C(B)"));
    // Bin 2 is at 2 x 4709.365163 = 9418.730325, with C(B) 0.872862 and beside it 1 - 0.872862 =
    // 0.127138.
    EXPECT_TRUE(Has(glines, Format("      2    %12.6f    %12.6f   %12.6f", 2 * kWidth, gearyAdjustedIndividual[1],
                                   1.0 - gearyAdjustedIndividual[1])));
    // The number of simulations and a start time twice, as the report has them.
    EXPECT_EQ(std::count_if(glines.begin(), glines.end(),
                            [](const std::string& l) { return l.rfind("    Number of simulations", 0) == 0; }),
              2);
}

// The golden report of the Moran correlogram.
TEST(CorrelogramRoutines, GoldenReport)
{
    auto set = Fixture();
    std::vector<std::string> lines = RunToEnd(kMoranCorrelogramRoutine, *set, Five()).lines;
    // The clock times differ from run to run, so the text from the first digit after the colon is
    // replaced by a fixed mark. Label, dots and spacing stay and are still compared. A line with
    // no digit there would be kept whole with the mark added, and the comparison would fail.
    for (std::string& line : lines)
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find_first_of("0123456789", line.find(':'))) + "<clock>";
    // The whole list is compared at once, so the order of the lines, the blank ones and their
    // number are fixed too. A change to the layout of the report has to be made here as well.
    EXPECT_EQ(lines,
        (std::vector<std::string> {"Moran Correlogram:", "--------------------", "",
            "    Sample size ................:  30", "    Measurement type ...........:  Direct",
            "    Maximum distance............:  23546.825813 Feet", "    Number of simulations.......:  0",
            "    Start time..................:  <clock>", "", "    Bin        Distance            I(B)",
            "      1    4709.365163       -0.040487", "      2    9418.730325       -0.000419",
            "      3   14128.095488       -0.015389", "      4   18837.460650       -0.023093",
            "      5   23546.825813       -0.025795", "", "    End time....................:  <clock>"}));
}

TEST(CorrelogramRoutines, TheMaximumDistanceAndTheBinsInTheChosenUnit)
{
    // Feet data with the unit miles: the maximum distance and the bins in
    // miles, as the unit chosen on the page.
    auto set = Fixture();
    // Only the unit differs from the golden report's settings, so I(B) of bin 5 must stay
    // -0.025795 while its distance changes.
    CCorrelogramSettings miles = Five();
    miles.unit = MeasureUnit::Miles;
    const std::vector<std::string> lines = RunToEnd(kMoranCorrelogramRoutine, *set, miles).lines;
    // 23546.825813 feet / 5280 = 4.459626 miles. The whole line must match; on failure the full
    // report is printed.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                    Format("    Maximum distance............:  %f Miles", 23546.825813 / 5280.0))
        != lines.end())
        << JoinedLines(lines);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), Format("      5%15.6f       -0.025795", 23546.825813 / 5280.0))
        != lines.end())
        << JoinedLines(lines);
}

TEST(CorrelogramRoutines, GetisOrdBandsTestedAtTheirLabelsWithoutTheRunsLine)
{
    auto set = Fixture();
    // The bands are cumulative, so the fifth takes in every pair and both G and E(G) reach 1.
    const double g[] = {0.17076507879812367, 0.5163757051022333, 0.82490608015749456, 0.96706787365718005, 1.0};
    // E(G) is the share of pairs within the distance. The 30 points make 30 x 29 / 2 = 435 pairs,
    // and bin 1 has 74 of them: 74 / 435 = 0.170115.
    const double e[] = {0.17011494252873563, 0.51494252873563218, 0.8298850574712644, 0.97241379310344822, 1.0};
    const CCorrelogramResult result = Statistic(kGetisOrdCorrelogramRoutine, *set, Five());
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(result.values[static_cast<std::size_t>(k)], g[k - 1], 1e-12) << k;
        EXPECT_NEAR(result.expected[static_cast<std::size_t>(k)], e[k - 1], 1e-12) << k;
    }
    const auto lines = RunToEnd(kGetisOrdCorrelogramRoutine, *set, Five()).lines;
    EXPECT_EQ(lines[1], "------------------------");
    // Moran's report prints this line even for 0 runs; this one must leave it out altogether.
    EXPECT_FALSE(HasStart(lines, "    Number of simulations"));
    EXPECT_TRUE(Has(lines, "    Bin        Distance            G(B)           E(G)       G(B)-E(G)"));
    EXPECT_TRUE(Has(lines, Format("      5    %12.6f        1.000000       1.000000       0.000000", 5 * kWidth)));
    // The graph is drawn from the result computed above, with one point for each bin. The space at
    // the end of the title is part of the expected text.
    auto graph = ViewGraph(kGetisOrdCorrelogramRoutine, Five(), result, 0);
    EXPECT_EQ(graph->GetTitle(), "Getis-Ord Correlogram ");
    EXPECT_EQ(graph->GetLegend(), "G value: blue\nE(G): red\n");
    EXPECT_EQ(graph->GetCount(), 5);
}

TEST(CorrelogramRoutines, RunsGiveEnvelopesTablesAndGraphs)
{
    TestFolder folder;
    auto set = Fixture();
    // Set before both runs, so that they draw from a fixed seed. The variable belongs to the
    // process and would reach later tests if it were left set.
    setenv("ZENTRAFEL_SEED", "5", 1);
    CRunContext context;
    context.dumpSimulatedData = true;
    context.dumpFolder = folder.Path();
    CCorrelogramSettings s = Five(false, false, 39);
    // The file name given is a stem: each routine puts its own prefix before it, as in
    // MoranCorrbands.dbf. That lets the two runs below share one folder and one setting without
    // overwriting each other.
    s.output = COutputSelection{128, folder / "bands.dbf"};
    const RoutineRun moran = RunToEnd(kMoranCorrelogramRoutine, *set, s, context);
    const RoutineRun geary = RunToEnd(kGearyCorrelogramRoutine, *set, s, context);
    // Unset before the first ASSERT, which leaves the test at once when it fails.
    unsetenv("ZENTRAFEL_SEED");
    ASSERT_TRUE(moran.result && geary.result);
    // 39 runs: q = 0, so 2.5 = min and 97.5 = max.
    for (int k = 1; k <= 5; ++k) {
        const CEnvelope& env = moran.result->simulation.envelopes[static_cast<std::size_t>(k)];
        // 39 x 0.025 = 0.975, less than one whole run, so no run is cut off at either end.
        EXPECT_EQ(env.p025, env.min);
        EXPECT_EQ(env.p975, env.max);
        EXPECT_LE(env.min, env.max);
        EXPECT_EQ(moran.result->simulation.values[static_cast<std::size_t>(k)].size(), 39u);
    }
    EXPECT_TRUE(Has(moran.lines,
        "    Bin        Distance            I(B)         I(B)min         I(B)max         I(B)0.5         I(B)2.5       "
        " I(B)97.5        I(B)99.5"));
    // Progress messages of the simulations must not end up among the report's lines.
    for (const std::string& line : moran.lines)
        EXPECT_EQ(line.find("Running simulation"), std::string::npos) << line;
    // The tables, read back.
    struct Table {
        const char* file;
        const char* value;
        // Points into the optionals above, which outlive the loop.
        const CCorrelogramResult* result;
    };
    for (const Table& t :
        {Table {"MoranCorrbands.dbf", "I", &*moran.result}, Table {"GearyCorrbands.dbf", "C", &*geary.result}}) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / t.file, true)) << t.file;
        ASSERT_EQ(table.GetRecordCount(), 5);
        const int value = table.FindField(t.value);
        // The table store keeps A-Z and 0-9 of a name: "I2.5" is stored as "I2_5".
        const int low = table.FindField(std::string(t.value) + "2_5");
        // A field that is not found has a negative index, so both are asserted before they are
        // used to read.
        ASSERT_GE(value, 0);
        ASSERT_GE(low, 0);
        EXPECT_GE(table.FindField("BIN"), 0);
        for (int r = 0; r < 5; ++r) {
            // Rows count from 0 and bins from 1: row 0 holds bin 1. The tolerance is wider than
            // for the bands in memory because a dbf table stores numbers as decimal text.
            EXPECT_NEAR(table.ReadDouble(r, value), t.result->values[static_cast<std::size_t>(r + 1)], 1e-6);
            EXPECT_NEAR(
                table.ReadDouble(r, low), t.result->simulation.envelopes[static_cast<std::size_t>(r + 1)].p025, 1e-6);
        }
    }
    // Geary's graph draws C(B) and its envelopes as the report's table of
    // runs shows them.
    auto graph = ViewGraph(kGearyCorrelogramRoutine, s, *geary.result, 0);
    EXPECT_EQ(graph->GetLegend(), "C value: blue\nC(B)2.5: red\nC(B)97.5: green\n");
    ASSERT_EQ(graph->GetCount(), 5);
    // The series are in the order low envelope, statistic, high envelope, so C(B) is series 1
    // although the legend names it first. Point 0 is bin 1.
    EXPECT_NEAR(graph->GetY(1)[0], geary.result->values[1], 1e-12);
    EXPECT_NEAR(graph->GetY(0)[0], geary.result->simulation.envelopes[1].p025, 1e-12);
    EXPECT_NEAR(graph->GetY(2)[0], geary.result->simulation.envelopes[1].p975, 1e-12);
    // The dumps of the runs.
    EXPECT_TRUE(std::filesystem::exists(folder / "sim_data_MoranCorr_39.dbf"));
    // The dumps are numbered from 1 to the number of runs; one routine is checked at the last
    // number and the other at the first.
    EXPECT_TRUE(std::filesystem::exists(folder / "sim_data_GearyCorr_1.dbf"));
}

// The runs draw from the routine's own generator: the same seed, the same runs.
TEST(CorrelogramRoutines, TheRunsFollowTheRoutinesSeed)
{
    auto set = Fixture();
    // A decoy: the seeds handed over below must win. If the variable decided, seeds 3 and 4 would
    // give the same runs and the check for a difference would fail.
    setenv("ZENTRAFEL_SEED", "8", 1);
    auto runsOf = [&](unsigned seed, int workers) {
        return CallStatistic(
            MoranCorrelogram, *set, Five(false, false, 7), {.studyArea = kBoundsArea, .seed = seed, .workers = workers})
            .simulation.values;
    };
    // Compared exactly, with 1 worker against 8: which thread takes a run must not change the
    // numbers it draws.
    EXPECT_EQ(runsOf(3, 1), runsOf(3, 8));
    EXPECT_NE(runsOf(3, 2), runsOf(4, 2));
    unsetenv("ZENTRAFEL_SEED");
}

TEST(CorrelogramRoutines, FewerThanOneIntervalIsRefusedBeforeAnyPass)
{
    auto set = Fixture();
    CCorrelogramSettings s = Five();
    s.intervals = 0;
    const CCorrelogramResult result = Statistic(kGearyCorrelogramRoutine, *set, s);
    // Asked directly, the statistic returns a refusal and no bands. Through the whole run below,
    // the same settings still end normally, with the refusal as an error line in the report.
    ASSERT_TRUE(result.refusal);
    EXPECT_TRUE(result.values.empty());
    EXPECT_TRUE(HasStart(RunToEnd(kGearyCorrelogramRoutine, *set, s).lines,
        "    Error! the number of distance intervals must be 1 or more"));
}

TEST(CorrelogramRoutines, ATableThatCannotBeMadeEndsTheReportWithTheErrorLine)
{
    TestFolder folder;
    auto set = Fixture();
    CCorrelogramSettings s = Five();
    s.output = COutputSelection {128, folder / "no/such/folder/bands.dbf"};
    // A folder that does not exist is said as such, naming the file (not
    // "File open in another application"); the bands stay.
    const auto lines = RunToEnd(kMoranCorrelogramRoutine, *set, s).lines;
    ASSERT_GE(lines.size(), 2u);
    // The message names the file with the routine's prefix, not the path as it was set.
    const std::string said
        = "    " + (folder / "no/such/folder/MoranCorrbands.dbf") + " was not written: the folder does not exist.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("File open in another application"), std::string::npos) << line;
}

TEST(CorrelogramRoutines, TheSameBandsForAnyNumberOfWorkers)
{
    auto set = Fixture();
    // One worker gives the yardstick. Floating-point sums depend on the order of adding, so exact
    // equality holds only while the order does not follow the number of workers.
    const std::vector<double> first = Statistic(kGearyCorrelogramRoutine, *set, Five(true, false), 1).values;
    for (int workers : {2, 8}) {
        // Blocks of rows added in order: identical, not merely close.
        EXPECT_EQ(Statistic(kGearyCorrelogramRoutine, *set, Five(true, false), workers).values, first) << workers;
    }
}

// The figures the reports print beside the bands are the result's: each
// bin's distance (k times spdep's width, in the page's unit), the largest
// distance in that unit, Geary's adjusted C(B) and Getis-Ord's G(B) - E(G)
// (tools/verify/correlogram_reference.R).
TEST(CorrelogramRoutines, DistancesAdjustedCAndGMinusEAreFieldsOfTheResult)
{
    auto set = Fixture();
    const double gearyAdjustedIndividual[]
        = {0.92996041262602458, 0.87286197435632684, 1.0103228929063992, 1.2597781425019536, 1.5381735000643912};
    const double g[] = {0.17076507879812367, 0.5163757051022333, 0.82490608015749456, 0.96706787365718005, 1.0};
    const double e[] = {0.17011494252873563, 0.51494252873563218, 0.8298850574712644, 0.97241379310344822, 1.0};
    const CCorrelogramResult geary = Statistic(kGearyCorrelogramRoutine, *set, Five(true, true));
    const CCorrelogramResult getisOrd = Statistic(kGetisOrdCorrelogramRoutine, *set, Five());
    CCorrelogramSettings miles = Five();
    miles.unit = MeasureUnit::Miles;
    // The statistic itself converts the distances to the chosen unit, so no run or report is
    // needed to see them in miles.
    const CCorrelogramResult inMiles = Statistic(kMoranCorrelogramRoutine, *set, miles);
    // Six entries for five bins, slot 0 being unused. Asserted, because the loop below indexes up
    // to 5.
    ASSERT_EQ(geary.adjusted.size(), 6u);
    ASSERT_EQ(getisOrd.differences.size(), 6u);
    ASSERT_EQ(inMiles.distances.size(), 6u);
    // Each routine fills only its own extra column: Geary has no differences and Getis-Ord no
    // adjusted values.
    EXPECT_TRUE(geary.differences.empty());
    EXPECT_TRUE(getisOrd.adjusted.empty());
    EXPECT_NEAR(getisOrd.maximumInUnit, 5 * kWidth, 1e-8);
    EXPECT_NEAR(inMiles.maximumInUnit, 5 * kWidth / 5280.0, 1e-11);
    for (int k = 1; k <= 5; ++k) {
        const auto b = static_cast<std::size_t>(k);
        EXPECT_NEAR(geary.adjusted[b], 1.0 - gearyAdjustedIndividual[k - 1], 1e-12) << k;
        // For bin 1: 0.170765 - 0.170115 = 0.000650.
        EXPECT_NEAR(getisOrd.differences[b], g[k - 1] - e[k - 1], 1e-12) << k;
        EXPECT_NEAR(getisOrd.distances[b], k * kWidth, 1e-8) << k;
        // For bin 1: 4709.365163 / 5280 = 0.891925 miles.
        EXPECT_NEAR(inMiles.distances[b], k * kWidth / 5280.0, 1e-11) << k;
        // Compared exactly, since the label must be the stored distance and not a second
        // calculation of it.
        EXPECT_EQ(inMiles.Label(k), inMiles.distances[b]) << k;
    }
}
