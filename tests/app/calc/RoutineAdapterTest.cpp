// The routine framework: a statistic that returns a result, run by the one
// adapter on a routine thread (report, outputs, Monte Carlo envelope, stop
// and error banner).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "app/calc/LayerOutput.h"
#include "app/calc/Routine.h"
#include "app/calc/RoutineReport.h"
#include "app/calc/SharedProgress.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "tests/support/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
struct CountSettings {
    int runs = 0;
    // Throws from the statistic on the call given (from 1; 0: never).
    int throwOnCall = 0;
    // Asks the routine to stop from inside the statistic.
    bool stop = false;
};

struct CountResult {
    int count = 0;
    double meanX = 0.0;
    // The runs' counts in run order (from their summary; none without runs).
    std::optional<std::vector<double>> runCounts;
};

std::atomic<int> g_calls {0};
std::atomic<int> g_outputs {0};
CCalcThread* g_routine = nullptr;

CountResult Count(const CRoutineInputs& inputs, const CountSettings& settings, CExecutor& executor, CProgress& progress)
{
    const int call = ++g_calls;
    if (settings.throwOnCall == call)
        throw CSpatialException("bad data");
    if (settings.stop && g_routine)
        g_routine->RequestStop();
    CountResult result;
    result.count = inputs.data.GetCount();
    std::vector<double> x(static_cast<std::size_t>(result.count));
    executor.For(result.count, [&](int i) { x[static_cast<std::size_t>(i)] = inputs.data.GetPoint(i)->x; });
    for (double v : x)
        result.meanX += v / result.count;
    progress.Step();
    return result;
}

// The report, with the runs' counts taken into the result after the data's.
void ReportCount(CReportWriter& report, const CRoutineInputs&, const CountSettings&, const CountResult& result)
{
    report.Title("Count:");
    report.Row("Points", "%d", result.count);
    report.Row("Mean X", "%.2f", result.meanX);
    if (!result.runCounts)
        return;
    report.Row("Simulated runs", "%d", static_cast<int>(result.runCounts->size()));
    for (double count : *result.runCounts)
        report.Line("    run of %d points", static_cast<int>(count));
}

void WriteCount(const CRoutineInputs&, const CountSettings&, const CountResult&)
{
    ++g_outputs;
}

int CountRuns(const CountSettings& settings)
{
    return settings.runs;
}

// When the statistic of the data ended, as the last view made saw it.
std::atomic<std::time_t> g_viewedStatisticEnd {-1};

CRoutineView CountView(const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result)
{
    g_viewedStatisticEnd = inputs.statisticEnd;
    return ReportView<&ReportCount>(inputs, settings, result);
}

// The null model of the tests: as many points as the data holds, on a
// diagonal from the run stream's draw.
template <class Settings>
std::unique_ptr<CPointSet> DiagonalSet(
    const CRoutineInputs& inputs, const Settings&, int, CRandomStream& stream, CSimulationRecord&)
{
    const double from = stream.Next() % 100;
    std::vector<TestRecord> records;
    for (int i = 0; i < inputs.data.GetCount(); ++i)
        records.push_back({from + i, from + i, 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

std::vector<double> CountValue(const CountResult& result)
{
    return {static_cast<double>(result.count)};
}

void TakeCountRuns(const CRoutineInputs&, const CountSettings&, CountResult& result, CSimulationSummary summary)
{
    result.runCounts = summary.values.at(0);
}

constexpr CRoutineSimulation<CountSettings, CountResult> kCountRuns {
    .nullModel = &DiagonalSet<CountSettings>, .values = &CountValue, .keepValues = true, .summary = &TakeCountRuns};

const CRoutineDefinition<CountSettings, CountResult> kCount {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &Count,
    .view = &CountView,
    .outputs = OutputsOf<&WriteCount>,
    .simulationRuns = &CountRuns,
    .simulation = kCountRuns};

// What the outputs saw of the run: had it ended (its files settled), had
// the end time been recorded.
std::atomic<bool> g_endedAtOutputs {false};
std::atomic<bool> g_endTimeAtOutputs {false};

void WriteCountSeeingTheRun(const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result)
{
    WriteCount(inputs, settings, result);
    if (g_routine) {
        g_endedAtOutputs = g_routine->HasRunEnded();
        g_endTimeAtOutputs = g_routine->GetEndTime().has_value();
    }
}

// A count of no points has no end time.
bool CountedPoints(const CountResult& result)
{
    return result.count > 0;
}

CRoutineView TimedCountView(const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result)
{
    CRoutineView view = ReportView<&ReportCount>(inputs, settings, result);
    view.recordsEndTime = CountedPoints(result);
    return view;
}

const CRoutineDefinition<CountSettings, CountResult> kTimedCount {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &Count,
    .view = &TimedCountView,
    .outputs = OutputsOf<&WriteCountSeeingTheRun>,
    .simulationRuns = &CountRuns,
    .simulation = kCountRuns};

std::unique_ptr<CPointSet> Points(
    const std::vector<TestRecord>& records = {{1, 0, 1, 1, 0}, {2, 5, 1, 1, 0}, {6, 9, 1, 1, 0}})
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

void Reset()
{
    g_calls = 0;
    g_outputs = 0;
    g_routine = nullptr;
    g_endedAtOutputs = false;
    g_endTimeAtOutputs = false;
}
} // namespace

TEST(RoutineAdapter, RunsTheStatisticThenTheReportThenTheOutputs)
{
    Reset();
    auto set = Points();
    auto routine = MakeRoutine(kCount, CountSettings());
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(routine->GetOutputLines(),
        (std::vector<std::string> {
            "Count:", "------", "", "    Points ................:  3", "    Mean X ................:  3.00"}));
    ASSERT_TRUE(routine->GetResult());
    EXPECT_EQ(routine->GetResult()->count, 3);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_outputs.load(), 1);
    std::string shortName, longName;
    routine->GetName(shortName, longName);
    EXPECT_EQ(shortName, "Count");
    EXPECT_EQ(longName, "Count of points");
}

// The runs call the statistic on each set the null model draws, and their
// summary is in the result the view shows; the view reads when the
// statistic of the data ended from the adapter's record of the run (none on
// no thread).
TEST(RoutineAdapter, TheRunsCallTheStatisticOnEachSetOfTheNullModel)
{
    Reset();
    auto set = Points();
    CountSettings settings;
    settings.runs = 4;
    auto routine = MakeRoutine(kCount, settings);
    routine->Init(set.get(), nullptr, nullptr);
    EXPECT_EQ(routine->GetSimulationRuns(), 4);
    const std::time_t before = std::time(nullptr);
    routine->Calculate();
    EXPECT_GE(g_viewedStatisticEnd.load(), before);
    EXPECT_LE(g_viewedStatisticEnd.load(), std::time(nullptr));
    const CRunContext context;
    EXPECT_EQ((CRoutineInputs {*set, nullptr, context}.statisticEnd), 0);
    EXPECT_EQ(g_calls.load(), 5);
    const auto lines = routine->GetOutputLines();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[5], "    Simulated runs ........:  4");
    for (std::size_t i = 6; i < 10; ++i)
        EXPECT_EQ(lines[i], "    run of 3 points");
    // The real data set is back, and its result is kept.
    EXPECT_EQ(routine->GetData(), set.get());
    EXPECT_DOUBLE_EQ(routine->GetResult()->meanX, 3.0);
    EXPECT_EQ(routine->GetResult()->runCounts, std::vector<double>(4, 3.0));
    EXPECT_EQ(g_outputs.load(), 1);
}

TEST(RoutineAdapter, AStoppedRunWritesNothing)
{
    Reset();
    auto set = Points();
    CountSettings settings;
    settings.stop = true;
    auto routine = MakeRoutine(kCount, settings);
    g_routine = routine.get();
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_EQ(g_outputs.load(), 0);
    EXPECT_FALSE(routine->GetResult());
}

// An exception of the statistic, on the real data or on a simulated set,
// ends the routine with the error banner on its page; the thread goes on
// serving the page.
TEST(RoutineAdapter, AnExceptionBecomesTheErrorBanner)
{
    for (int call : {1, 3}) {
        Reset();
        auto set = Points();
        CountSettings settings;
        settings.runs = 3;
        settings.throwOnCall = call;
        auto routine = MakeRoutine(kCount, settings);
        FakeRun run;
        run.Start(*routine, set.get());
        FakePage* page = run.LastPage();
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("Irrecoverable error"); })) << call;
        EXPECT_EQ(page->Lines(), std::vector<std::string> {"Irrecoverable error: bad data"});
        EXPECT_EQ(routine->GetData(), set.get());
        EXPECT_EQ(g_outputs.load(), 0);
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(routine.get()));
    }
}

// A routine whose report closes with the driver's "End time" line: the end
// time is recorded once every run has ended and the outputs are written
// (held until then), the run owner is told, and the line shows that time.
TEST(RoutineAdapter, TheEndTimeIsRecordedAfterTheRunsAndTheOutputs)
{
    for (int runs : {0, 2}) {
        Reset();
        auto set = Points();
        CountSettings settings;
        settings.runs = runs;
        auto routine = MakeRoutine(kTimedCount, settings);
        g_routine = routine.get();
        FakeRun run;
        run.Start(*routine, set.get());
        ASSERT_TRUE(run.WaitFinished(routine.get())) << runs;
        EXPECT_EQ(g_outputs.load(), 1) << runs;
        EXPECT_FALSE(g_endedAtOutputs.load()) << "the outputs are held until the run ends";
        EXPECT_FALSE(g_endTimeAtOutputs.load()) << runs;
        EXPECT_TRUE(routine->HasRunEnded()) << runs;
        EXPECT_EQ(run.FinishedCount(routine.get()), 1) << runs;
        ASSERT_TRUE(routine->GetEndTime()) << runs;
        EXPECT_EQ(run.FinishedAt(routine.get()), routine->GetEndTime()) << runs;
        FakePage* page = run.LastPage();
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); })) << runs;
        const std::vector<std::string> lines = page->Lines();
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[lines.size() - 2], "") << runs;
        EXPECT_EQ(lines.back(), "    End time...............:  " + FormatReportClock(*routine->GetEndTime())) << runs;
        EXPECT_EQ(lines[4], "    Mean X ................:  3.00") << runs;
        if (runs > 0) {
            EXPECT_EQ(lines[lines.size() - 3], "    run of 3 points") << runs;
        }
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(routine.get())) << runs;
    }

    // A result the definition gives no end time: no line, nothing recorded.
    Reset();
    auto empty = Points({});
    auto routine = MakeRoutine(kTimedCount, CountSettings());
    routine->Init(empty.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(g_outputs.load(), 1);
    EXPECT_FALSE(routine->GetEndTime());
    for (const std::string& line : routine->GetOutputLines())
        EXPECT_EQ(line.find("End time"), std::string::npos) << line;
}

// What each simulation run of the watched count saw of its routine's page
// and of the results window while it computed.
struct RunSight {
    int run = 0;
    std::string title;  // the page's title line
    std::string status; // the results window's status line
    int pageBar = -1, sharedBar = -1;
};
std::mutex g_sightsMutex;
std::vector<RunSight> g_sights;
// The run (from 1) whose statistic asks the routine to stop (0: none).
std::atomic<int> g_stopInRun {0};

CountResult WatchedCount(
    const CRoutineInputs& inputs, const CountSettings& settings, CExecutor& executor, CProgress& progress)
{
    CountResult result = Count(inputs, settings, executor, progress);
    if (inputs.simulationRun <= 0 || !g_routine)
        return result;
    // A step of the routine's own inside a run moves neither bar.
    g_routine->SetProgress(77);
    RunSight sight;
    sight.run = inputs.simulationRun;
    if (CResultPageLink* page = g_routine->GetResultPage())
        sight.title = page->GetTitleLine();
    if (auto* page = dynamic_cast<FakePage*>(g_routine->GetResultPage()))
        sight.pageBar = page->Progress();
    if (std::shared_ptr<CSharedProgress> bar = GetResultsProgress()) {
        sight.status = bar->GetStatusText();
        sight.sharedBar = bar->GetPosition();
    }
    {
        std::lock_guard<std::mutex> guard(g_sightsMutex);
        g_sights.push_back(sight);
    }
    if (g_stopInRun.load() == inputs.simulationRun)
        g_routine->RequestStop();
    return result;
}

const CRoutineDefinition<CountSettings, CountResult> kWatchedCount {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &WatchedCount,
    .view = &TimedCountView,
    .outputs = OutputsOf<&WriteCount>,
    .simulationRuns = &CountRuns,
    .simulation = {.nullModel = &DiagonalSet<CountSettings>,
        .values = &CountValue,
        .keepValues = true,
        .oneRunAtATime = true,
        .summary = &TakeCountRuns}};

void ResetSights(int stopInRun)
{
    Reset();
    std::lock_guard<std::mutex> guard(g_sightsMutex);
    g_sights.clear();
    g_stopInRun = stopInRun;
}

// The page's title line names the run going on, the results window's
// status line says the same, and both bars show the share of the runs done,
// whatever the routine's own steps say; afterwards the bars are the
// routine's again and its title line its own.
TEST(RoutineAdapter, TheRunsAreNamedOnThePageAndCountedOnBothBars)
{
    ResetSights(0);
    auto bar = std::make_shared<CSharedProgress>();
    SetResultsProgress(bar);
    struct Unpublish {
        const CSharedProgress* bar;
        ~Unpublish() { ClearResultsProgress(bar); }
    } unpublish {bar.get()};
    auto set = Points();
    CountSettings settings;
    settings.runs = 10;
    auto routine = MakeRoutine(kWatchedCount, settings);
    g_routine = routine.get();
    FakeRun run;
    run.Start(*routine, set.get());
    ASSERT_TRUE(run.WaitFinished(routine.get()));
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    EXPECT_EQ(g_calls.load(), 11);
    {
        std::lock_guard<std::mutex> guard(g_sightsMutex);
        ASSERT_EQ(g_sights.size(), 10u);
        for (std::size_t k = 0; k < g_sights.size(); ++k) {
            const RunSight& sight = g_sights[k];
            const int i = static_cast<int>(k) + 1;
            EXPECT_EQ(sight.run, i);
            EXPECT_EQ(sight.title, "Count of points -- Running simulation #" + std::to_string(i) + " of 10...");
            EXPECT_EQ(sight.status, sight.title);
            EXPECT_EQ(sight.pageBar, 10 * (i - 1)) << i;
            EXPECT_EQ(sight.sharedBar, 10 * (i - 1)) << i;
        }
    }
    EXPECT_TRUE(page->HasLine("    Simulated runs ........:  10"));
    EXPECT_EQ(page->GetTitleLine(), "Count of points");
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
}

// A stop during the runs: no further run starts, and the run writes nothing.
TEST(RoutineAdapter, AStopDuringTheRunsStartsNoFurtherRun)
{
    ResetSights(3);
    auto set = Points();
    CountSettings settings;
    settings.runs = 1000;
    auto routine = MakeRoutine(kWatchedCount, settings);
    g_routine = routine.get();
    FakeRun run;
    run.Start(*routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }));
    EXPECT_EQ(g_calls.load(), 4) << "the data's statistic and three runs";
    EXPECT_EQ(g_outputs.load(), 0);
    EXPECT_FALSE(routine->GetResult());
    EXPECT_EQ(routine->GetData(), set.get());
    routine->PostThreadMsg(WM_QUIT);
    EXPECT_TRUE(run.WaitEnded(routine.get()));
}

// A definition with a graph: its page has the "Graph" button, and pressing
// it shows the graph of the real data's result; without one, a text page.
std::unique_ptr<CGraphData> MeanGraph(const CountSettings&, const CountResult& result, int)
{
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Count of " + std::to_string(result.count));
    std::vector<double> x {1.0, 2.0}, y {result.meanX, result.meanX};
    graph->SetData(2, y.data(), y.data(), x.data(), nullptr);
    return graph;
}

TEST(RoutineAdapter, AGraphGivesThePageItsButton)
{
    CRoutineDefinition<CountSettings, CountResult> graphed = kCount;
    graphed.graphButtons = {"Graph", "", "", ""};
    graphed.view = [](const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result) {
        CRoutineView view = ReportView<&ReportCount>(inputs, settings, result);
        ShowGraphsIn(view, settings, result, &MeanGraph);
        return view;
    };
    for (bool withGraph : {true, false}) {
        Reset();
        auto set = Points();
        auto routine = MakeRoutine(withGraph ? graphed : kCount, CountSettings());
        FakeRun run;
        run.Start(*routine, set.get());
        FakePage* page = run.LastPage();
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Mean X"); })) << withGraph;
        EXPECT_EQ(page->kind, withGraph ? FakePage::BUTTONS : FakePage::TEXT);
        if (withGraph) {
            EXPECT_EQ(page->captions[0], "Graph");
            ASSERT_TRUE(page->Press(0));
            ASSERT_TRUE(WaitFor([&] { return !page->Graphs().empty(); }));
            const CGraphData graph = page->Graphs()[0];
            EXPECT_EQ(graph.GetTitle(), "Count of 3");
            EXPECT_EQ(graph.GetCount(), 2);
        }
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(routine.get()));
    }
}

// Outputs that write into the report: their lines follow the report's and
// the outputs, and a stopped run does not reach them.
void ReportCountOutputs(CReportWriter& report, const CRoutineInputs& inputs, const CountSettings& settings,
    const CountResult& result)
{
    WriteCount(inputs, settings, result);
    report.Line("    outputs %d after %d", result.count, g_outputs.load());
}

TEST(RoutineAdapter, ReportedOutputsWriteAfterTheReportAndTheOutputs)
{
    CRoutineDefinition<CountSettings, CountResult> reported = kCount;
    reported.outputs = OutputsOf<&ReportCountOutputs>;
    for (bool stop : {false, true}) {
        Reset();
        auto set = Points();
        CountSettings settings;
        settings.stop = stop;
        auto routine = MakeRoutine(reported, settings);
        g_routine = routine.get();
        routine->Init(set.get(), nullptr, nullptr);
        routine->Calculate();
        const auto lines = routine->GetOutputLines();
        if (stop) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[4], "    Mean X ................:  3.00");
        EXPECT_EQ(lines[5], "    outputs 3 after 1");
    }
}

namespace {
// A count shown as a window of rows: one row per point; no point, no rows
// (the run has failed).
int CountRows(const CountResult& result)
{
    return result.count > 0 ? result.count : -1;
}

bool CountFailed(const CountResult& result)
{
    return result.count == 0;
}

void ReportCountRows(CReportWriter& report, const CRoutineInputs&, const CountSettings&, const CountResult& result)
{
    if (result.count == 0)
        report.Line("    No point to list.");
}

CReportStyle TimeStyle(const char* indent)
{
    CReportStyle style;
    style.labelWidth = 26;
    style.blankBeforeDots = false;
    style.afterColon = " ";
    style.indent = indent;
    return style;
}

// The window: its head, a rule, the start time, the rows from firstRow and
// the end time.
void CountWindow(CReportWriter& report, const CRoutineInputs& inputs, const CountSettings&, const CountResult& result,
    int firstRow, std::time_t endTime, const std::vector<std::string>&)
{
    report.Line("    Count:");
    report.Rule(57, '-', "    ");
    report.Line(
        "%s%s", ReportLabel(TimeStyle("    "), "Start time").c_str(), FormatReportClock(inputs.startTime).c_str());
    for (int row = firstRow; row <= result.count; ++row)
        report.Line("    row %d", row);
    report.Line("%s%s", ReportLabel(TimeStyle(" "), "End time").c_str(), FormatReportClock(endTime).c_str());
}

CRoutineView CountRowsView(const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result)
{
    CRoutineView view = ReportView<&ReportCountRows>(inputs, settings, result);
    view.failed = CountFailed(result);
    ShowRowsIn(view, inputs, settings, result, CountRows(result), &CountWindow);
    return view;
}

CRoutineView CountReportOnlyView(const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result)
{
    CRoutineView view = ReportView<&ReportCount>(inputs, settings, result);
    view.failed = CountFailed(result);
    view.rows = CountRows(result);
    return view;
}

const CRoutineDefinition<CountSettings, CountResult> kCountRows {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &Count,
    .view = &CountRowsView,
    .matrixPage = true};
const CRoutineDefinition<CountSettings, CountResult> kCountReportOnly {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &Count,
    .view = &CountReportOnlyView,
    .matrixPage = true};
} // namespace

// A routine whose result is a list of rows: a row page whose slider runs
// over the rows, a window per position with its head, start and end time;
// a result without rows fails the run and opens no window.
TEST(RoutineAdapter, ARowWindowShowsTheResultsRows)
{
    Reset();
    auto set = Points();
    auto routine = MakeRoutine(kCountRows, CountSettings());
    FakeRun run;
    run.Start(*routine, set.get());
    FakePage* page = run.LastPage();
    EXPECT_TRUE(page->IsMatrixPage());
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    row 1"); }));
    EXPECT_EQ(page->Ranges(), (std::array<int, 4> {1, 3, 1, 2}));
    ASSERT_TRUE(routine->GetEndTime());
    EXPECT_FALSE(routine->HasFailed());
    std::vector<std::string> lines = page->Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "    Count:");
    EXPECT_EQ(lines[1], "    " + std::string(57, '-'));
    EXPECT_EQ(lines[2].rfind("    Start time", 0), 0u) << lines[2];
    EXPECT_EQ(lines[5], "    row 3");
    EXPECT_EQ(lines[6].rfind(" End time", 0), 0u) << lines[6];
    page->Go(3);
    ASSERT_TRUE(WaitFor([&] { return page->Lines().size() == 5; }));
    EXPECT_EQ(page->Lines()[3], "    row 3");
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));

    // A row page that shows the report alone: no window, the end time
    // recorded.
    Reset();
    auto reportOnly = MakeRoutine(kCountReportOnly, CountSettings());
    FakeRun alone;
    alone.Start(*reportOnly, set.get());
    ASSERT_TRUE(alone.WaitFinished(reportOnly.get()));
    EXPECT_TRUE(alone.LastPage()->IsMatrixPage());
    EXPECT_EQ(alone.LastPage()->Ranges(), (std::array<int, 4> {}));
    EXPECT_FALSE(alone.LastPage()->RowSliderEnabled());
    EXPECT_FALSE(reportOnly->HasFailed());
    alone.LastPage()->Go(1);
    alone.LastPage()->CloseWindow();
    EXPECT_TRUE(alone.WaitEnded(reportOnly.get()));
    EXPECT_FALSE(alone.LastPage()->HasLine("    row"));

    // A result without rows keeps its report when the page asks for a
    // window.
    Reset();
    auto empty = Points({});
    auto failed = MakeRoutine(kCountRows, CountSettings());
    FakeRun failedRun;
    failedRun.Start(*failed, empty.get());
    ASSERT_TRUE(WaitFor([&] { return failedRun.LastPage()->HasLine("    No point to list."); }));
    failedRun.LastPage()->Go(1);
    failedRun.LastPage()->CloseWindow();
    EXPECT_TRUE(failedRun.WaitEnded(failed.get()));
    EXPECT_EQ(failed->GetOutputLines(), std::vector<std::string> {"    No point to list."});
    EXPECT_TRUE(failed->HasFailed());

    Reset();
    auto none = MakeRoutine(kCountRows, CountSettings());
    none->Init(empty.get(), nullptr, nullptr);
    none->Calculate();
    EXPECT_EQ(none->GetOutputLines(), std::vector<std::string> {"    No point to list."});
    EXPECT_TRUE(none->HasFailed());
    EXPECT_FALSE(none->GetEndTime());
}

// A definition whose report is the first window of rows: its page is one of
// rows with a slider over the result's rows; a move of the slider writes the
// window again, and saved rows are the definition's text, put in place once
// written.
int SlidingCountRows(const CountResult& result)
{
    return result.count;
}

void SlidingCountWindow(CReportWriter& report, const CRoutineInputs&, const CountSettings&, const CountResult& result,
    int firstRow, std::time_t, const std::vector<std::string>&)
{
    report.Line("    window of %d from %d", result.count, firstRow);
}

void SlidingCountSavedRows(CTextFile& file, const CRoutineInputs&, const CountSettings&, const CountResult&, int first,
    int last, const std::vector<std::string>&)
{
    file.WriteString("rows " + std::to_string(first) + " to " + std::to_string(last) + "\n");
}

TEST(RoutineAdapter, AWindowOfRowsFollowsTheSliderAndSavesItsRows)
{
    Reset();
    TestFolder folder;
    CRoutineDefinition<CountSettings, CountResult> windowed = kCount;
    windowed.view = [](const CRoutineInputs& inputs, const CountSettings& settings, const CountResult& result) {
        CRoutineView view = ReportView<&ReportCount>(inputs, settings, result);
        ShowRowsIn(
            view, inputs, settings, result, SlidingCountRows(result), &SlidingCountWindow, &SlidingCountSavedRows);
        return view;
    };
    windowed.matrixPage = true;
    windowed.reportIsFirstWindow = true;
    auto set = Points();
    auto routine = MakeRoutine(windowed, CountSettings());
    FakeRun run;
    run.Start(*routine, set.get());
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->Ranges() == std::array<int, 4> {1, 3, 1, 2}; }));
    EXPECT_EQ(page->kind, FakePage::MATRIX);
    EXPECT_TRUE(page->HasLine("    Mean X"));
    page->Go(2);
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    window of 3 from 2"); }));
    EXPECT_EQ(page->Lines(), std::vector<std::string> {"    window of 3 from 2"});

    const std::string target = folder / "rows.txt";
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    ASSERT_TRUE(request->file->Open(
        request->replacement.Add(target), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    request->firstRow = 2;
    request->lastRow = 3;
    ASSERT_TRUE(PostSaveRowsRequest(routine.get(), std::move(request)));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(target); }));
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(target, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("rows 2 to 3") != std::string::npos;
    }));
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
}

TEST(RoutineAdapter, OneHelperMakesTheBanner)
{
    const CSpatialException spatial("Distance matrix is too large");
    const std::runtime_error plain("disk full");
    const CSpatialException longText(std::string(2000, 'x'));
    EXPECT_EQ(ErrorBanner(&spatial, false), "Irrecoverable error: Distance matrix is too large");
    EXPECT_EQ(ErrorBanner(&plain, false), "Irrecoverable error: disk full");
    EXPECT_EQ(ErrorBanner(&longText, false), "Irrecoverable error: " + std::string(1023, 'x'));
    EXPECT_EQ(ErrorBanner(nullptr, true), "Irrecoverable error!");
    EXPECT_EQ(ErrorBanner(nullptr, false), "");
}

TEST(RoutineAdapter, TheExecutorRunsEveryTaskAndHandsBackAnException)
{
    for (int workers : {1, 3}) {
        CExecutor executor(workers);
        EXPECT_EQ(executor.Workers(), workers);
        std::vector<int> done(50, 0);
        executor.For(50, [&](int i) { done[static_cast<std::size_t>(i)] = i + 1; });
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(done[static_cast<std::size_t>(i)], i + 1);
        EXPECT_THROW(executor.For(10,
                         [](int i) {
                             if (i == 4)
                                 throw std::runtime_error("worker failed");
                         }),
            std::runtime_error);
    }
    EXPECT_GE(CExecutor().Workers(), 1);
}

namespace {
// A count that refuses fewer than three points, reports an envelope only for
// four points or more, and tells which sets it read.
struct GuardSettings {
    int runs = 0;
    // Read a copy of the primary set made when the routine is initialised.
    bool copy = false;
};

struct GuardResult {
    int count = 0;
    // The runs that counted (none: no runs followed).
    int runs = -1;
    const CPointSet* data = nullptr;
    const CPointSet* readData = nullptr;
    int gridCount = -1; // none: -1
};

GuardResult Guarded(const CRoutineInputs& inputs, const GuardSettings&, CExecutor&, CProgress&)
{
    ++g_calls;
    GuardResult result;
    result.count = inputs.data.GetCount();
    result.data = &inputs.data;
    result.readData = inputs.readData;
    result.gridCount = inputs.referenceGrid ? inputs.referenceGrid->GetCount() : -1;
    return result;
}

void ReportGuarded(CReportWriter& report, const CRoutineInputs&, const GuardSettings&, const GuardResult& result)
{
    report.Row("Points", "%d", result.count);
    if (result.runs >= 0)
        report.Row("Simulated runs", "%d", result.runs);
}

// Runs follow only four points or more.
std::vector<double> GuardedValue(const GuardResult& result)
{
    return result.count >= 4 ? std::vector<double> {static_cast<double>(result.count)} : std::vector<double>();
}

void TakeGuardedRuns(const CRoutineInputs&, const GuardSettings&, GuardResult& result, CSimulationSummary summary)
{
    result.runs = summary.runs;
}

void WriteGuarded(const CRoutineInputs&, const GuardSettings&, const GuardResult&)
{
    ++g_outputs;
}

int GuardedRuns(const GuardSettings& settings)
{
    return settings.runs;
}

std::string TooFewPoints(const GuardResult& result)
{
    return result.count < 3 ? "Too few points" : "";
}

std::shared_ptr<CPointSet> CopyWhenAsked(const CPointSet& data, const GuardSettings& settings)
{
    if (!settings.copy)
        return nullptr;
    return std::make_shared<CProjectedPointSet>(data);
}

CRoutineView GuardedView(const CRoutineInputs& inputs, const GuardSettings& settings, const GuardResult& result)
{
    CRoutineView view = ReportView<&ReportGuarded>(inputs, settings, result);
    view.refusal = TooFewPoints(result);
    return view;
}

const CRoutineDefinition<GuardSettings, GuardResult> kGuarded {
    .shortName = "Guarded",
    .longName = "Guarded count",
    .statistic = &Guarded,
    .view = &GuardedView,
    .outputs = OutputsOf<&WriteGuarded>,
    .simulationRuns = &GuardedRuns,
    .workingSet = &CopyWhenAsked,
    .simulation = {.nullModel = &DiagonalSet<GuardSettings>, .values = &GuardedValue, .summary = &TakeGuardedRuns},
};
} // namespace

// A refused result: the page shows the refusal as its message, and nothing
// else is written (no report, no output, no result kept).
TEST(RoutineAdapter, ARefusalIsThePagesMessage)
{
    Reset();
    auto set = Points({{1, 0, 1, 1, 0}, {2, 5, 1, 1, 0}});
    auto routine = MakeRoutine(kGuarded, GuardSettings {2, false});
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(routine->GetMessageLines(), std::vector<std::string> {"Too few points"});
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_TRUE(routine->HasFailed());
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(g_outputs.load(), 0);
    EXPECT_FALSE(routine->GetResult());
}

// The simulation runs follow only a result that has values to rank.
TEST(RoutineAdapter, RunsOnlyForAResultWithValuesToRank)
{
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four);
        Reset();
        std::vector<TestRecord> records = {{1, 0, 1, 1, 0}, {2, 5, 1, 1, 0}, {6, 9, 1, 1, 0}};
        if (four)
            records.push_back({4, 4, 1, 1, 0});
        auto set = Points(records);
        auto routine = MakeRoutine(kGuarded, GuardSettings {2, false});
        routine->Init(set.get(), nullptr, nullptr);
        routine->Calculate();
        const auto lines = routine->GetOutputLines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "    Simulated runs ........:  2") != lines.end(), four);
        EXPECT_EQ(g_calls.load(), four ? 3 : 1);
        EXPECT_EQ(g_outputs.load(), 1);
        ASSERT_TRUE(routine->GetResult());
    }
}

// The run's reference grid reaches the statistic, and a routine with a
// working set reads the set made from the primary set, told which set was
// read; without one it reads the primary set.
TEST(RoutineAdapter, TheInputsCarryTheReferenceGridAndTheSetRead)
{
    auto set = Points();
    auto grid = Points({{0, 0, 1, 1, 0}, {10, 10, 1, 1, 0}});
    FakeRun run;
    run.withPages = false;
    run.referenceGrid = grid.get();
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        Reset();
        auto routine = MakeRoutine(kGuarded, GuardSettings {0, copy});
        routine->Init(set.get(), nullptr, &run);
        routine->Calculate();
        ASSERT_TRUE(routine->GetResult());
        const GuardResult& result = *routine->GetResult();
        EXPECT_EQ(result.gridCount, 2);
        EXPECT_EQ(result.count, 3);
        EXPECT_EQ(result.data != set.get(), copy);
        EXPECT_EQ(result.readData, copy ? set.get() : nullptr);
        EXPECT_EQ(routine->GetData() == set.get(), !copy);
    }
    run.referenceGrid = nullptr;
    // Outside a run there is no grid.
    Reset();
    auto alone = MakeRoutine(kGuarded, GuardSettings());
    alone->Init(set.get(), nullptr, nullptr);
    alone->Calculate();
    EXPECT_EQ(alone->GetResult()->gridCount, -1);
}

namespace {
// A count whose "table" is written before the report, which tells how many
// points it holds; a count of no points has failed.
struct NotedCount {
    int count = 0;
    int written = -1;
};

NotedCount CountNoted(const CRoutineInputs& inputs, const CountSettings&, CExecutor&, CProgress&)
{
    return NotedCount {inputs.data.GetCount()};
}

void WriteNotedCount(const CRoutineInputs&, const CountSettings&, NotedCount& result, CExecutor&)
{
    ++g_outputs;
    result.written = result.count;
}

void ReportNotedCount(CReportWriter& report, const CRoutineInputs&, const CountSettings&, const NotedCount& result)
{
    report.Line("written %d", result.written);
}

bool NoPoints(const NotedCount& result)
{
    return result.count == 0;
}

std::unique_ptr<CGraphData> CountGraph(const CountSettings&, const NotedCount& result, int button)
{
    if (button != 1)
        return nullptr;
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Count " + std::to_string(result.count));
    return graph;
}

CRoutineView NotedCountView(const CRoutineInputs& inputs, const CountSettings& settings, const NotedCount& result)
{
    CRoutineView view = ReportView<&ReportNotedCount>(inputs, settings, result);
    view.failed = NoPoints(result);
    ShowGraphsIn(view, settings, result, &CountGraph);
    return view;
}

const CRoutineDefinition<CountSettings, NotedCount> kNotedCount {.shortName = "Count",
    .longName = "Count of points",
    .statistic = &CountNoted,
    .view = &NotedCountView,
    .outputs = OutputsOf<&WriteNotedCount>,
    .outputsNoted = true,
    .graphButtons = {"", "Graph", "", ""}};
} // namespace

// Outputs the report tells of are written before it; a result that failed
// fails the run; a page with buttons shows the graphs of the result.
TEST(RoutineAdapter, NotedOutputsFailedResultsAndGraphButtons)
{
    for (int points : {3, 0}) {
        Reset();
        auto set = points ? Points() : Points({});
        auto routine = MakeRoutine(kNotedCount, CountSettings());
        FakeRun run;
        run.Start(*routine, set.get());
        FakePage* page = run.LastPage();
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("written"); })) << points;
        EXPECT_EQ(page->Lines(), std::vector<std::string> {"written " + std::to_string(points)});
        EXPECT_EQ(g_outputs.load(), 1);
        EXPECT_EQ(routine->HasFailed(), points == 0);
        EXPECT_EQ(page->captions, (std::array<std::string, 4> {"", "Graph", "", ""}));
        ASSERT_TRUE(page->Press(0));
        ASSERT_TRUE(page->Press(1));
        ASSERT_TRUE(WaitFor([&] { return !page->Graphs().empty(); })) << points;
        ASSERT_EQ(page->Graphs().size(), 1u);
        EXPECT_EQ(page->Graphs()[0].GetTitle(), "Count " + std::to_string(points));
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(routine.get()));
    }

    // Stopped before: nothing is written.
    Reset();
    auto set = Points();
    CountSettings settings;
    auto routine = MakeRoutine(kNotedCount, settings);
    routine->Init(set.get(), nullptr, nullptr);
    routine->RequestStop();
    routine->Calculate();
    EXPECT_EQ(g_outputs.load(), 0);
    EXPECT_TRUE(routine->GetOutputLines().empty());
}

namespace {
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LayerSettings {
    std::string folder;
};
struct LayerResult {
    int count = 0;
};

LayerResult CountForLayers(const CRoutineInputs& inputs, const LayerSettings&, CExecutor&, CProgress&)
{
    return {inputs.data.GetCount()};
}

// A report that closes with its end time before the outputs are written,
// as the ellipses' report does.
void ReportLayers(CReportWriter& report, const CRoutineInputs&, const LayerSettings&, const LayerResult& result)
{
    report.Row("Points", "%d", result.count);
    report.EndTime();
}

// Whether the routine's page showed the report's end time when the layers
// were being written.
std::atomic<bool> g_pageEndedAtLayers {false};

// Two layers of one point each, as the ellipses' 1X and 2X layers.
void WriteTwoLayers(const CRoutineInputs& inputs, const LayerSettings& settings, const LayerResult& result)
{
    if (g_routine)
        if (const auto* page = dynamic_cast<const FakePage*>(g_routine->GetResultPage()))
            g_pageEndedAtLayers = page->HasLine("    End time");
    for (const char* prefix : {"SDE", "2SDE"}) {
        std::string error;
        if (!WritePointLayer(
                inputs.context, {OUTPUT_SHAPEFILE, settings.folder + "/e.shp"}, prefix, result.count, 1.0, error))
            ReportLayerFailure(error);
    }
}

const CRoutineDefinition<LayerSettings, LayerResult> kTwoLayers {.shortName = "Layers",
    .longName = "Two layers",
    .statistic = &CountForLayers,
    .view = ReportView<&ReportLayers>,
    .outputs = OutputsOf<&WriteTwoLayers>};

// A layer, then a table its writer begins and gives up without a word (as
// the cluster tables' writers did when the table could not be made).
void WriteLayerAndGiveUpATable(const CRoutineInputs& inputs, const LayerSettings& settings, const LayerResult& result)
{
    std::string error;
    if (!WritePointLayer(
            inputs.context, {OUTPUT_SHAPEFILE, settings.folder + "/e.shp"}, "SDE", result.count, 1.0, error))
        ReportLayerFailure(error);
    CDbfFile table;
    if (table.Create(settings.folder + "/quiet.dbf"))
        table.Abandon();
}

const CRoutineDefinition<LayerSettings, LayerResult> kQuietTable {.shortName = "Quiet",
    .longName = "A table given up",
    .statistic = &CountForLayers,
    .view = ReportView<&ReportLayers>,
    .outputs = OutputsOf<&WriteLayerAndGiveUpATable>};
} // namespace

// A file a writer began and gave up without saying why is one the run could
// not write: the run's other files stay back, the report names it with
// that, and the session learns of a write failure (status 3).
TEST(RoutineAdapter, AFileAWriterGaveUpSilentlyKeepsTheRunsFilesBackAndCounts)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    Reset();
    TestFolder dir;
    std::string error;
    ASSERT_TRUE(WritePointLayer(CRunContext(), {OUTPUT_SHAPEFILE, dir / "e.shp"}, "SDE", 999.0, 1.0, error));
    const std::string earlier = ReadBytes(dir / "SDEe.shp");
    ClearWriteFailures();
    auto set = Points();
    auto routine = MakeRoutine(kQuietTable, LayerSettings {dir.Path()});
    FakeRun run;
    run.Start(*routine, set.get());
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); })) << JoinedLines(page->Lines());
    ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }));
    EXPECT_TRUE(page->HasLine(kNoFileReplaced)) << JoinedLines(page->Lines());
    EXPECT_TRUE(page->HasLine("    File not written.......: '" + (dir / "quiet.dbf") + "' (" + kWriterGaveUp + ")"))
        << JoinedLines(page->Lines());
    EXPECT_TRUE(AnyWriteFailed());
    page->CloseWindow();
    ASSERT_TRUE(run.WaitEnded(routine.get()));
    EXPECT_EQ(ReadBytes(dir / "SDEe.shp"), earlier) << "the layer replaced its earlier file";
    EXPECT_FALSE(std::filesystem::exists(dir / "quiet.dbf"));
    ClearWriteFailures();
}

// The layers a routine writes after its report (whose end time is written
// first) are the run's all the same: where the second cannot be written,
// the first does not replace its earlier file either.
TEST(RoutineAdapter, LayersWrittenAfterTheReportGoInPlaceAllOrNone)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the second layer blocked" : "both layers written");
        Reset();
        TestFolder dir;
        for (const char* prefix : {"SDE", "2SDE"}) {
            std::string error;
            ASSERT_TRUE(WritePointLayer(CRunContext(), {OUTPUT_SHAPEFILE, dir / "e.shp"}, prefix, 999.0, 1.0, error));
        }
        const std::string earlier = ReadBytes(dir / "SDEe.shp");
        if (blocked) {
            std::filesystem::remove(dir / "2SDEe.shx");
            std::filesystem::create_directory(dir / "2SDEe.shx");
        }
        auto set = Points();
        LayerSettings settings {dir.Path()};
        auto routine = MakeRoutine(kTwoLayers, settings);
        g_routine = routine.get();
        g_pageEndedAtLayers = false;
        FakeRun run;
        run.Start(*routine, set.get());
        FakePage* page = run.LastPage();
        // The page shows the end its report tells once the run's files are
        // in place (or kept back), and names them with it.
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); })) << JoinedLines(page->Lines());
        EXPECT_TRUE(page->HasLine(blocked ? kNoFileReplaced : "    File written")) << JoinedLines(page->Lines());
        if (!blocked) {
            EXPECT_NE(ReadBytes(dir / "SDEe.shp"), earlier) << "the end shown before the layer was in place";
        }
        EXPECT_FALSE(g_pageEndedAtLayers.load()) << "the end shown while the layers were being written";
        ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }));
        page->CloseWindow();
        ASSERT_TRUE(run.WaitEnded(routine.get()));
        if (blocked) {
            EXPECT_EQ(ReadBytes(dir / "SDEe.shp"), earlier) << "the 1X layer replaced, the 2X not";
        } else {
            EXPECT_NE(ReadBytes(dir / "SDEe.shp"), earlier);
        }
    }
}
