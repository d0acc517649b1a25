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
#include "tests/app/calc/FakeRun.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
// tools/verify/correlogram_reference.R.
constexpr double kWidth = 4709.3651625670309;

std::unique_ptr<CPointSet> Fixture()
{
    return FixtureSet();
}


bool HasStart(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Starts the routines as the run controller does (every routine, then the
// first passes of the queued sources) and waits for their last report line.
void RunToEnd(FakeRun& run, CPointSet& set, std::vector<CCalcCorrelogram*> routines)
{
    for (CCalcCorrelogram* routine : routines)
        run.Start(*routine, &set);
    run.rowJobs.StartQueuedJobs();
    for (CCalcCorrelogram* routine : routines) {
        ASSERT_TRUE(WaitFor([&] { return HasStart(routine->GetOutputLines(), "    End time....................:  "); },
                            120000))
            << routine->GetShortName();
    }
    // The table is written after the end line, by the same step: the quit
    // message is handled after it, and the routine's results are read once
    // its thread has ended.
    for (CCalcCorrelogram* routine : routines) {
        routine->PostThreadMsg(WM_QUIT);
        routine->Join();
    }
    ASSERT_TRUE(run.WaitWorkersEnded());
}

CCalcCorrelogram::Settings Five(bool adjusted = false, bool individual = false, int runs = 0)
{
    CCalcCorrelogram::Settings s;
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
    FakeRun run(4);
    Threaded<CCalcMoranCorrelogram> moran(Five());
    Threaded<CCalcGearyCCorr> geary(Five(true, true));
    WorkersEnd end{run};
    RunToEnd(run, *set, {&moran, &geary});
    EXPECT_NEAR(moran.GetWidth(), kWidth, 1e-9);
    EXPECT_EQ(moran.GetFirstBin(), 1);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(moran.GetValues()[static_cast<std::size_t>(k)], moranPlainCumulative[k - 1], 1e-12) << k;
        EXPECT_NEAR(geary.GetValues()[static_cast<std::size_t>(k)], gearyAdjustedIndividual[k - 1], 1e-12) << k;
    }
    const auto lines = moran.GetOutputLines();
    EXPECT_EQ(lines[0], "Moran Correlogram:");
    EXPECT_TRUE(Has(lines, "    Bin        Distance            I(B)"));
    EXPECT_TRUE(Has(lines, Format("      1   %12.6f    %12.6f", kWidth, moranPlainCumulative[0])));
    EXPECT_FALSE(HasStart(lines, "      0 "));
    EXPECT_FALSE(HasStart(lines, "    Allocating"));
    const auto glines = geary.GetOutputLines();
    EXPECT_TRUE(Has(glines, "    Bin        Distance        Individual C(B)  Adjusted C(B)"));
    EXPECT_TRUE(Has(glines, Format("      2    %12.6f    %12.6f   %12.6f", 2 * kWidth, gearyAdjustedIndividual[1],
                                   1.0 - gearyAdjustedIndividual[1])));
    // The number of simulations and a start time twice, as the report has them.
    EXPECT_EQ(std::count_if(glines.begin(), glines.end(),
                            [](const std::string& l) { return l.rfind("    Number of simulations", 0) == 0; }),
              2);
}

TEST(CorrelogramRoutines, GetisOrdBandsTestedAtTheirLabelsWithoutTheRunsLine)
{
    auto set = Fixture();
    const double g[] = {0.17076507879812367, 0.5163757051022333, 0.82490608015749456, 0.96706787365718005, 1.0};
    const double e[] = {0.17011494252873563, 0.51494252873563218, 0.8298850574712644, 0.97241379310344822, 1.0};
    FakeRun run(4);
    Threaded<CCalcGetisOrdGGCorr> routine(Five());
    WorkersEnd end{run};
    RunToEnd(run, *set, {&routine});
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(routine.GetValues()[static_cast<std::size_t>(k)], g[k - 1], 1e-12) << k;
        EXPECT_NEAR(routine.GetExpected()[static_cast<std::size_t>(k)], e[k - 1], 1e-12) << k;
    }
    const auto lines = routine.GetOutputLines();
    EXPECT_EQ(lines[1], "------------------------");
    EXPECT_FALSE(HasStart(lines, "    Number of simulations"));
    EXPECT_TRUE(Has(lines, "    Bin        Distance            G(B)           E(G)       G(B)-E(G)"));
    EXPECT_TRUE(Has(lines, Format("      5    %12.6f        1.000000       1.000000       0.000000", 5 * kWidth)));
    const CGraphData graph = routine.MakeGraph();
    EXPECT_EQ(graph.GetTitle(), "Getis-Ord Correlogram ");
    EXPECT_EQ(graph.GetLegend(), "G value: blue\nE(G): red\n");
    EXPECT_EQ(graph.GetCount(), 5);
}

TEST(CorrelogramRoutines, RunsGiveEnvelopesTablesAndGraphs)
{
    TestFolder folder;
    auto set = Fixture();
    setenv("ZENTRAFEL_SEED", "5", 1);
    FakeRun run(4);
    run.dumpSimulations = true;
    run.dumpFolder = folder.Path();
    CCalcCorrelogram::Settings s = Five(false, false, 39);
    s.output = COutputSelection{128, folder / "bands.dbf"};
    Threaded<CCalcMoranCorrelogram> moran(s);
    Threaded<CCalcGearyCCorr> geary(s);
    WorkersEnd end{run};
    RunToEnd(run, *set, {&moran, &geary});
    unsetenv("ZENTRAFEL_SEED");
    // 39 runs: q = 0, so 2.5 = min and 97.5 = max.
    for (int k = 1; k <= 5; ++k) {
        const CEnvelope& env = moran.GetEnvelopes()[static_cast<std::size_t>(k)];
        EXPECT_EQ(env.p025, env.min);
        EXPECT_EQ(env.p975, env.max);
        EXPECT_LE(env.min, env.max);
    }
    EXPECT_TRUE(Has(moran.GetOutputLines(),
                    "    Bin        Distance            I(B)         I(B)min         I(B)max         I(B)0.5         I(B)2.5        I(B)97.5        I(B)99.5"));
    for (const std::string& line : moran.GetOutputLines())
        EXPECT_EQ(line.find("Running simulation"), std::string::npos) << line;
    // The tables, read back.
    struct Table {
        const char* file;
        const char* value;
        CCalcCorrelogram* routine;
    };
    for (const Table& t : {Table{"MoranCorrbands.dbf", "I", &moran}, Table{"GearyCorrbands.dbf", "C", &geary}}) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / t.file, true)) << t.file;
        ASSERT_EQ(table.GetRecordCount(), 5);
        const int value = table.FindField(t.value);
        // The table store keeps A-Z and 0-9 of a name: "I2.5" is stored as "I2_5".
        const int low = table.FindField(std::string(t.value) + "2_5");
        ASSERT_GE(value, 0);
        ASSERT_GE(low, 0);
        EXPECT_GE(table.FindField("BIN"), 0);
        for (int r = 0; r < 5; ++r) {
            EXPECT_NEAR(table.ReadDouble(r, value), t.routine->GetValues()[static_cast<std::size_t>(r + 1)], 1e-6);
            EXPECT_NEAR(table.ReadDouble(r, low), t.routine->GetEnvelopes()[static_cast<std::size_t>(r + 1)].p025, 1e-6);
        }
    }
    // Geary's graph draws 1 - C with its envelopes on the same scale.
    const CGraphData graph = geary.MakeGraph();
    EXPECT_EQ(graph.GetLegend(), "C value: blue\nC(B)2.5: red\nC(B)97.5: green\n");
    ASSERT_EQ(graph.GetCount(), 5);
    EXPECT_NEAR(graph.GetY(1)[0], 1.0 - geary.GetValues()[1], 1e-12);
    EXPECT_NEAR(graph.GetY(0)[0], 1.0 - geary.GetEnvelopes()[1].p975, 1e-12);
    EXPECT_NEAR(graph.GetY(2)[0], 1.0 - geary.GetEnvelopes()[1].p025, 1e-12);
    // The dumps of the runs.
    EXPECT_TRUE(std::filesystem::exists(folder / "sim_data_MoranCorr_39.dbf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "sim_data_GearyCorr_1.dbf"));
}

TEST(CorrelogramRoutines, FewerThanOneIntervalIsRefusedBeforeAnyPass)
{
    auto set = Fixture();
    FakeRun run(2);
    CCalcCorrelogram::Settings s = Five();
    s.intervals = 0;
    Threaded<CCalcGearyCCorr> geary(s);
    WorkersEnd end{run};
    run.Start(geary, set.get());
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(WaitFor([&] { return geary.GetOutputLines().size() >= 4; }));
    EXPECT_TRUE(HasStart(geary.GetOutputLines(), "    Error! the number of distance intervals must be 1 or more"));
    EXPECT_TRUE(run.rowJobs.GetQueued().empty());
}

TEST(CorrelogramRoutines, ATableThatCannotBeMadeEndsTheReportWithTheErrorLine)
{
    TestFolder folder;
    auto set = Fixture();
    FakeRun run(2);
    CCalcCorrelogram::Settings s = Five();
    s.output = COutputSelection{128, folder / "no/such/folder/bands.dbf"};
    Threaded<CCalcMoranCorrelogram> moran(s);
    WorkersEnd end{run};
    RunToEnd(run, *set, {&moran});
    // A folder that does not exist is said as such, naming the file (not
    // "File open in another application"); the bands stay.
    const auto lines = moran.GetOutputLines();
    ASSERT_GE(lines.size(), 2u);
    const std::string said
        = "    " + (folder / "no/such/folder/MoranCorrbands.dbf") + " was not written: the folder does not exist.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("File open in another application"), std::string::npos) << line;
}

TEST(CorrelogramRoutines, TheSameBandsForAnyNumberOfWorkers)
{
    auto set = Fixture();
    std::vector<double> first;
    for (int workers : {1, 2, 8}) {
        FakeRun run(workers);
        Threaded<CCalcGearyCCorr> geary(Five(true, false));
        WorkersEnd end{run};
        RunToEnd(run, *set, {&geary});
        if (first.empty()) {
            first = geary.GetValues();
            continue;
        }
        for (std::size_t k = 1; k < first.size(); ++k)
            EXPECT_NEAR(geary.GetValues()[k], first[k], 1e-12 * std::fabs(first[k])) << workers << " " << k;
    }
}
