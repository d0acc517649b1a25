// The row routine adapter: a definition of plain functions run as a row
// routine (the main step beside the row workers, one finish per pass, the
// page and the simulation table), its refusals, failures and stops, and the
// same statistic on no thread (RowStatistic).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <numeric>

#include "app/calc/RowRoutine.h"
#include "data/StringUtil.h"
#include "platform/TextFile.h"
#include "tests/app/calc/TestRowRoutine.h"
#include "tests/support/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {

// What the test sets and counts (the settings carry it to the steps).
struct Hooks {
    // Shared with the state, so the test and the routine count rows on the same object. A null
    // second is skipped by Prepare; the two-pass routine reads it in its second pass instead.
    std::shared_ptr<CountingSource> source;
    std::shared_ptr<CountingSource> second;
    // A text here makes Prepare throw a CRoutineRefusal with it. It is looked at before failIn, so
    // a refusal wins when both are set.
    std::string refuse;
    // "prepare", "main" or "finish": that step throws.
    std::string failIn;
    // The result's message.
    std::string message;
    // Run inside MainStep after mainSteps was counted and before failIn is looked at. A test can
    // therefore wait for the count and know that the step is held in this function.
    std::function<void(CProgress&)> mainStep;
    // Called when a pass of rows starts and between passes (further passes).
    std::function<void(int pass)> startRows;
    // Called by TwoPassNext before it decides on a further pass or throws for "next".
    std::function<void()> betweenPasses;
    // Atomic because the steps run on the routine's threads while the test's thread reads the
    // counts. nextPasses also counts the call that answers that no pass is left, so a run of two
    // passes counts two.
    std::atomic<int> rowPasses {0}, nextPasses {0};
    // Counted over the real data and the simulation runs together: a routine with 4 runs gives 5
    // prepares and 5 finishes.
    std::atomic<int> prepares {0}, mainSteps {0}, finishes {0}, outputs {0};
    // The workers of the executor the main step was given.
    std::atomic<int> executorWorkers {0};
    // Guards the two vectors below, since simulation runs side by side may prepare at once. The
    // tests read them without the lock, after the routine was joined.
    std::mutex mutex;
    // The real data's prepare adds -1, the simulation runs add their number from 0.
    std::vector<int> runs; // the simulation run of each prepare
    std::vector<double> areas; // the study area of each prepare
};

// Filled by position in the tests: {&hooks, 4} asks for 4 simulation runs, {&hooks, 0, 3} for none
// and a main step on 3 workers. The hooks are not owned and must outlive the routine, so the tests
// declare them first.
struct SumSettings {
    Hooks* hooks = nullptr;
    int runs = 0;
    // The workers of the main step's executor (0: the program's).
    int workers = 0;
};

// Each row's sum of values, per source.
struct SumState {
    // The first index of sums is the source, the second its row. Prepare gives the vectors their
    // full size, after which they must not grow: the row workers write into them without a lock.
    Hooks* hooks = nullptr;
    int run = -1;
    std::vector<std::shared_ptr<CRowIterator>> sources;
    std::vector<std::vector<double>> sums;
    // A plain flag set at the end of MainStep and read in Finish. It needs no lock as long as the
    // finish starts after the main step has returned.
    bool mainStepDone = false;
    int workers = 0;
    // Hands on the count that Prepare copied from the settings. The test of the workers expects
    // the main step's executor to have this many, or as many as a default CExecutor for 0.
    int Workers() const { return workers; }
};

// What Finish makes of one run's state. The views keep pointers to it rather than copies, so it
// has to stay in place while their functions can be called.
struct SumResult {
    std::string message;
    int run = -1;
    std::vector<std::vector<double>> sums;
    double total = 0.0;
    // The simulation runs' totals and runs (from 0), kept in run order.
    std::optional<CSimulationSummary> simulation;
};

// Counts and records the call before it can throw, so the tests also see the prepares that were
// refused or failed. The state it returns holds all that the later steps share for this run; two
// runs have nothing in common but the hooks and the sources.
SumState Prepare(const CRowRoutineInputs& inputs, const SumSettings& settings)
{
    Hooks& hooks = *settings.hooks;
    hooks.prepares.fetch_add(1);
    {
        // Held for the two additions alone, so the values of one prepare stand at the same index
        // in both vectors.
        std::lock_guard<std::mutex> guard(hooks.mutex);
        hooks.runs.push_back(inputs.simulationRun);
        hooks.areas.push_back(inputs.studyArea);
    }
    // A refusal's text is shown as it is, while the CSpatialException below ends in the
    // "Irrecoverable error: " banner. Either way no state exists, so no later step runs.
    if (!hooks.refuse.empty())
        throw CRoutineRefusal(hooks.refuse);
    if (hooks.failIn == "prepare")
        throw CSpatialException("prepare failed");
    SumState state;
    state.hooks = &hooks;
    state.run = inputs.simulationRun;
    state.workers = settings.workers;
    // Sources and sums grow together, so position k in one belongs to position k in the other.
    // With 60 and 35 rows, sums becomes one vector of 60 zeros and one of 35.
    for (const auto& source : {hooks.source, hooks.second})
        if (source) {
            state.sources.push_back(source);
            state.sums.emplace_back(static_cast<std::size_t>(source->RowCount()), 0.0);
        }
    return state;
}

// The order of this list gives the source number that AddSumRow receives, so it must match the
// order of state.sums.
std::vector<std::shared_ptr<CRowIterator>> Sources(const SumState& state)
{
    return state.sources;
}

// Runs beside the row workers, so it must keep away from state.sums; the one thing it writes in
// the state is mainStepDone.
void MainStep(SumState& state, const CRowRoutineInputs&, const SumSettings&, CExecutor& executor, CProgress& progress)
{
    // Counted before the hook runs: the test of a stopped run waits for this count while the hook
    // still holds the step.
    state.hooks->mainSteps.fetch_add(1);
    state.hooks->executorWorkers = executor.Workers();
    if (state.hooks->mainStep)
        state.hooks->mainStep(progress);
    if (state.hooks->failIn == "main")
        throw CSpatialException("main step failed");
    state.mainStepDone = true;
}

// May run on several workers at once. No lock is needed, because a source and row index pair names
// one element and no other row writes there. Row 2 of a source of 5 rows has the values 2, 1, 0,
// 1, 2 and stores 6.
void AddSumRow(SumState& state, CDistanceRow& row, int source)
{
    const double* v = row.GetValues();
    // The start value 0.0 makes the sum a double; an integer 0 would cut every partial sum to a
    // whole number.
    state.sums[static_cast<std::size_t>(source)][static_cast<std::size_t>(row.GetIndex())]
        = std::accumulate(v, v + row.GetCount(), 0.0);
}

// Takes the sums out of the state, so it can be called once per state. It needs the rows and the
// main step to be over.
SumResult Finish(SumState& state, const CRowRoutineInputs&, const SumSettings&, CProgress&)
{
    state.hooks->finishes.fetch_add(1);
    if (state.hooks->failIn == "finish")
        throw CSpatialException("finish failed");
    // An EXPECT, since the fatal ASSERT macros return without a value and so cannot stand in a
    // function that returns a result.
    EXPECT_TRUE(state.mainStepDone) << "the finish comes after the main step";
    SumResult result;
    result.message = state.hooks->message;
    result.run = state.run;
    // Moved first and added up from the result afterwards; the loop would find nothing left in
    // state.sums.
    result.sums = std::move(state.sums);
    for (const auto& sums : result.sums)
        result.total += std::accumulate(sums.begin(), sums.end(), 0.0);
    return result;
}

// Counts its call and returns no lines for the page. The count shows that outputs belong to the
// real data and to runs that were neither stopped nor failed.
std::vector<std::string> Outputs(CRunOutputs&, const CRowRoutineInputs&, const SumSettings& settings, const SumResult&)
{
    settings.hooks->outputs.fetch_add(1);
    return {};
}

// Counts the rows of the first source alone, the one that Row shows. A result without sources has
// 0 rows, which keeps Row from being asked for one.
int RowCount(const SumResult& result)
{
    return result.sums.empty() ? 0 : static_cast<int>(result.sums.front().size());
}

// Takes a row from 0 and shows it from 1: row 0 of a source of 30 rows gives "    Row 1: 435".
std::string Row(const SumResult& result, int row)
{
    return Format("    Row %d: %.0f", row + 1, result.sums.front()[static_cast<std::size_t>(row)]);
}

// A run's total and its run (from 0).
std::vector<double> Values(const SumResult& result)
{
    // The order matters to SumView, which finds the totals in values[0] and the run numbers in
    // values[1] of the summary.
    return {result.total, static_cast<double>(result.run)};
}

// Puts the runs' summary into the real data's result, where SumView looks for it; without this
// step the page has no simulation table.
void TakeRuns(const CRowRoutineInputs&, const SumSettings&, SumResult& result, CSimulationSummary runs)
{
    result.simulation = std::move(runs);
}

// The standard page: the header, the window of rows and the runs' table.
CRowView SumView(const CRowRoutineInputs&, const SumSettings&, const SumResult* result)
{
    // Also called before there is a result, with a null pointer. The page then has its header
    // alone, with "not yet" in place of the total.
    CRowView view;
    view.header = {"Row sums", result ? Format("    Total: %.0f", result->total) : "    Total: not yet"};
    if (!result)
        return view;
    // A message does not cut the view short: the rows are still filled in below, and it is the
    // routine that shows the message instead.
    if (!result->message.empty())
        view.messages = {result->message};
    // The functions set from here on hold the result by pointer, so they are valid as long as the
    // result is.
    view.rows = RowCount(*result);
    // Gets a window from 0 whose end is not included, so only the first number is raised: 0 and 45
    // give "Rows 1 to 45".
    view.windowHeader = [](int first, int last) {
        return std::vector<std::string> {Format("    Rows %d to %d", first + 1, last)};
    };
    view.row = [result](int row) { return Row(*result, row); };
    if (!result->simulation)
        return view;
    const CSimulationSummary& runs = *result->simulation;
    // runs.runs counts the runs that gave a statistic, not those asked for: with one of four left
    // out it says 3.
    view.simulationTable.push_back(Format("    Runs: %d of the real total %.0f", runs.runs, result->total));
    // Without kept values there is no column of runs or totals to index below.
    if (runs.values.empty())
        return view;
    for (double run : runs.values[1])
        view.simulationTable.push_back(Format("    Run %.0f", run + 1));
    // Twelve values paired with the labels by position, so both must keep the same order and
    // length.
    const std::array<double, 12> at = *SimulationTableValues(runs.values[0]);
    for (std::size_t k = 0; k < kSimulationLabels.size(); ++k)
        view.simulationTable.push_back(Format("    %s  %.0f", kSimulationLabels[k], at[k]));
    return view;
}

// The default 0 means the real data alone.
int Runs(const SumSettings& settings)
{
    return settings.runs;
}

// The definition that the variants below copy and change. It names no nextPass, so its rows are
// read once, and it does not ask for the study area. Its functions keep nothing of their own: all
// that changes lies in the state, the result or the hooks, which lets the simulation runs share
// it.
const CRowRoutineDefinition<SumSettings, SumState, SumResult> kSumRoutine {
    .shortName = "RowSums",
    .longName = "Row sums",
    .prepare = Prepare,
    .rowSources = Sources,
    .mainStep = MainStep,
    .addRow = AddSumRow,
    .finish = Finish,
    .simulationRuns = Runs,
    .simulation
    = {.nullModel = UniformRowRunSet<SumSettings>, .values = Values, .keepValues = true, .summary = TakeRuns},
    .outputs = Outputs,
    .view = SumView,
};

using SumRoutine = CRowRoutineAdapter<SumSettings, SumState, SumResult>;

// A page of its own: a line on the times, then ten rows from the slider; a
// file of its own.
CRowView OwnPageView(const CRowRoutineInputs& inputs, const SumSettings& settings, const SumResult* result)
{
    // Starts from the standard view, so the header, the messages and the simulation table stay as
    // they are; the page and the file are replaced.
    CRowView view = SumView(inputs, settings, result);
    view.page = [result](const CRowPageState& state) {
        std::vector<std::string> lines {"Own page",
            Format("    Started: %s, ended: %s", state.start ? "yes" : "no", state.end ? "yes" : "no")};
        // Comes before the check for a result, so what the outputs wrote is listed either way.
        for (const std::string& line : state.outputLines)
            lines.push_back("    Output: " + line);
        if (!result)
            return lines;
        // A window of 10 rows, from 0 and without its end. With 30 rows and the slider at 25 it is
        // 24 to 30, six rows, since the data ends first.
        const auto [first, last] = RowWindow(state.firstRow, RowCount(*result), 10);
        for (int row = first; row < last; ++row)
            lines.push_back(Row(*result, row));
        return lines;
    };
    // Returning false leaves the text unset when there is nothing to write. Rows 3 to 7 of a
    // request arrive as 2 and 7, so only the first is raised for the text.
    view.file = [result](std::string& text, int first, int last) {
        if (!result || result->total < 0.0)
            return false;
        text = Format("Rows %d..%d of %d\n", first + 1, last, RowCount(*result));
        return true;
    };
    return view;
}

std::vector<std::string> ShownOutputs(
    CRunOutputs&, const CRowRoutineInputs&, const SumSettings& settings, const SumResult& result)
{
    settings.hooks->outputs.fetch_add(1);
    // The empty first line separates the header from the line on what was written.
    return {"", Format("    Sums written: %d", RowCount(result))};
}

// The same routine reading the study area (its tests ask for a main step on
// three workers).
const CRowRoutineDefinition<SumSettings, SumState, SumResult> kAreaRoutine = [] {
    // A copy, so kSumRoutine stays unchanged. It has to be defined above this one, as objects at
    // this level in one file are initialised in the order of their definitions.
    CRowRoutineDefinition<SumSettings, SumState, SumResult> definition = kSumRoutine;
    definition.readsStudyArea = true;
    return definition;
}();

// The same routine with a page and a file of its own.
const CRowRoutineDefinition<SumSettings, SumState, SumResult> kOwnPageRoutine = [] {
    // Both parts are needed: the own page lists the lines that ShownOutputs returns.
    CRowRoutineDefinition<SumSettings, SumState, SumResult> definition = kSumRoutine;
    definition.outputs = ShownOutputs;
    definition.view = OwnPageView;
    return definition;
}();

// The same routine telling on its page what it wrote.
const CRowRoutineDefinition<SumSettings, SumState, SumResult> kShownRoutine = [] {
    // Keeps the standard SumView, so the output lines have to reach the page without the view's
    // help.
    CRowRoutineDefinition<SumSettings, SumState, SumResult> definition = kSumRoutine;
    definition.outputs = ShownOutputs;
    return definition;
}();

// Row i of a CountingSource of n rows sums |i - j| over j.
double ExpectedSum(int n, int i)
{
    // Whole numbers, which doubles hold exactly, so the tests may compare with EXPECT_EQ. Row 0 of
    // 30 gives 0 + 1 + ... + 29 = 435; row 9 gives 45 to its left and 210 to its right, 255.
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += std::abs(i - j);
    return sum;
}

// Puts the points on a grid seven wide: point 9 lies at (2, 1), and 20 points fill x from 0 to 6
// and y from 0 to 2. The sums do not depend on them, since the rows come from the CountingSource.
std::unique_ptr<CPointSet> Points(int n)
{
    TestSource source(
        n,
        [](long i) {
            return TestRecord {static_cast<double>(i % 7), static_cast<double>(i / 7), 1, 1, 0};
        },
        COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Starts the routine, waits for its end time or its messages, and closes
// its page; the routine has ended when this returns. A page's last line
// other than the first row's, or the end time when the page shows none.
template <class Routine>
void RunToEnd(FakeRun& run, Routine& routine, CPointSet* data, std::vector<std::string>* lines = nullptr,
    const std::string& last = "    Row 1:")
{
    run.Start(routine, data);
    run.rowJobs.StartQueuedJobs();
    // Three ways to be done: the awaited line, a message for refusals and failures, which may show
    // no row, or the end time for stopped runs, whose page has no line to wait for.
    EXPECT_TRUE(WaitFor([&] {
        FakePage* page = run.LastPage();
        if (last.empty())
            return routine.GetEndTime().has_value();
        // The page may not exist yet when the first check is made.
        return page && (page->HasLine(last) || routine.HasMessages());
    }));
    // Copied while the page is still open and before anything below can change it.
    if (lines)
        *lines = run.LastPage()->Lines();
    // The routine goes on answering its page after its end time (the slider, the file of rows), so
    // the window is closed before its end is awaited.
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
    // After the join no thread of the routine writes any more, so the tests can read the result
    // and the hooks' vectors without a lock.
    routine.Join();
}

} // namespace

TEST(CRowRoutineAdapter, TheMainStepAndTheRowsMakeOneResultShownByRows)
{
    // Declared before the run and the routine and so destroyed after them; the steps reach the
    // hooks through a plain pointer up to the end.
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(200);
    // The main step ends after the rows.
    hooks.mainStep = [&](CProgress&) { WaitFor([&] { return hooks.source->made.load() == 200; }); };
    FakeRun run(4);
    auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks});
    // Declared after the routine, so it goes out of scope before the routine and the run do.
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    std::vector<std::string> lines;
    RunToEnd(run, *routine, data.get(), &lines);
    EXPECT_EQ(hooks.prepares.load(), 1);
    EXPECT_EQ(hooks.mainSteps.load(), 1);
    EXPECT_EQ(hooks.finishes.load(), 1);
    EXPECT_EQ(hooks.outputs.load(), 1);
    // One prepare with -1: without simulation runs the real data is the only run.
    EXPECT_EQ(hooks.runs, std::vector<int> {-1});
    ASSERT_TRUE(routine->GetResult());
    const SumResult& result = *routine->GetResult();
    ASSERT_EQ(result.sums.size(), 1u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(result.sums[0][static_cast<std::size_t>(i)], ExpectedSum(200, i)) << i;
    // The header with the result, the window of 45 rows from the slider.
    EXPECT_EQ(lines[0], "Row sums");
    EXPECT_EQ(lines[1], Format("    Total: %.0f", result.total));
    EXPECT_TRUE(Has(lines, "    Rows 1 to 45"));
    EXPECT_TRUE(Has(lines, Format("    Row 45: %.0f", ExpectedSum(200, 44))));
    EXPECT_FALSE(HasPrefix(lines, "    Row 46:"));
    EXPECT_EQ(run.LastPage()->Ranges(), (std::array<int, 4> {1, 200, 1, 2}));

    // The same statistic on no thread.
    Hooks direct;
    // Hooks of its own, so the counts of the routine above do not mix with those of the direct
    // call.
    direct.source = std::make_shared<CountingSource>(200);
    const CRunContext context;
    CExecutor executor(3);
    CProgress progress;
    const SumResult same
        = RowStatistic(kSumRoutine, CRowRoutineInputs {context, data.get()}, SumSettings {&direct}, executor, progress);
    // Exact equality holds whatever the number of workers: a row is added up by one worker in
    // column order, and no sum depends on which row came first.
    EXPECT_EQ(same.sums, result.sums);
    EXPECT_EQ(direct.outputs.load(), 0) << "the statistic writes nothing";
}

TEST(CRowRoutineAdapter, WhatTheOutputsWroteIsShownUnderTheHeader)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(12);
    FakeRun run(2);
    auto routine = MakeRoutine(kShownRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    std::vector<std::string> lines;
    RunToEnd(run, *routine, data.get(), &lines);
    EXPECT_EQ(hooks.outputs.load(), 1);
    // Two header lines, then the two lines of ShownOutputs, the first of them empty.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Row sums");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "    Sums written: 12");
}

TEST(CRowRoutineAdapter, TwoSourcesEndTheirPassTogether)
{
    Hooks hooks;
    // Of different lengths, so one source runs out of rows before the other. A finish at the end
    // of the shorter one would show as a second finish or as zeros in the longer one's last row.
    hooks.source = std::make_shared<CountingSource>(60);
    hooks.second = std::make_shared<CountingSource>(35);
    FakeRun run(3);
    auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    RunToEnd(run, *routine, data.get());
    EXPECT_EQ(hooks.finishes.load(), 1);
    ASSERT_TRUE(routine->GetResult());
    const SumResult& result = *routine->GetResult();
    ASSERT_EQ(result.sums.size(), 2u);
    // The last row of 60 sums 59 + 58 + ... + 0 = 1770. Rows 0 and 34 of the second source both
    // give 595, as the two ends mirror each other.
    EXPECT_EQ(result.sums[0][59], ExpectedSum(60, 59));
    EXPECT_EQ(result.sums[1][0], ExpectedSum(35, 0)) << "the second source's rows are its own";
    EXPECT_EQ(result.sums[1][34], ExpectedSum(35, 34));
}

// A refusal (before any row) and a result's message (after them) are shown
// as they are; neither run writes anything.
TEST(CRowRoutineAdapter, ARefusalOrAResultsMessageIsShownAsItIsAndNothingIsWritten)
{
    const struct {
        bool refuse;
        const char* text;
    } cases[] = {{true, "Choose a file to count."}, {false, "Unknown count."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // New hooks for each case, so the counts start from 0 and the text of the case before is
        // gone.
        Hooks hooks;
        hooks.source = std::make_shared<CountingSource>(20);
        (c.refuse ? hooks.refuse : hooks.message) = c.text;
        FakeRun run(2);
        auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks});
        WorkersEnd end {run};
        std::unique_ptr<CPointSet> data = Points(10);
        RunToEnd(run, *routine, data.get());
        EXPECT_EQ(routine->GetMessageLines(), std::vector<std::string> {c.text});
        EXPECT_EQ(hooks.outputs.load(), 0);
        // A message counts as a failure of the routine even though the result was finished and
        // kept.
        EXPECT_TRUE(routine->HasFailed());
        if (c.refuse) {
            EXPECT_EQ(hooks.mainSteps.load(), 0);
            EXPECT_EQ(hooks.finishes.load(), 0);
            EXPECT_EQ(hooks.source->made.load(), 0) << "a refused routine reads no row";
            EXPECT_FALSE(routine->GetResult());
        } else {
            EXPECT_EQ(hooks.finishes.load(), 1);
            ASSERT_TRUE(routine->GetResult()) << "the result is kept";
            EXPECT_EQ(routine->GetResult()->sums[0][0], ExpectedSum(20, 0));
        }
    }
}

TEST(CRowRoutineAdapter, AFailureInAnyStepEndsTheRoutineWithTheErrorBanner)
{
    const struct {
        const char* step;
        const char* banner;
    } cases[] = {
        {"prepare", "Irrecoverable error: prepare failed"},
        {"main", "Irrecoverable error: main step failed"},
        {"finish", "Irrecoverable error: finish failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Hooks hooks;
        hooks.source = std::make_shared<CountingSource>(20);
        // Names the one step that throws; the steps before it run as usual.
        hooks.failIn = c.step;
        FakeRun run(2);
        auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks});
        WorkersEnd end {run};
        std::unique_ptr<CPointSet> data = Points(10);
        RunToEnd(run, *routine, data.get());
        ASSERT_FALSE(routine->GetMessageLines().empty());
        EXPECT_EQ(routine->GetMessageLines().front(), c.banner);
        EXPECT_EQ(hooks.outputs.load(), 0);
        // Even where the finish failed after all rows were added up, no partial result is left.
        EXPECT_FALSE(routine->GetResult());
        EXPECT_TRUE(routine->HasFailed());
    }
}

TEST(CRowRoutineAdapter, AStoppedRunWritesNothing)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(50);
    // Holds the main step until the stop was asked for. Without it the step could end first, and
    // the check for IsStopped would depend on timing.
    std::atomic<bool> release {false};
    // The main step sees the stop and returns early.
    hooks.mainStep = [&](CProgress& progress) {
        WaitFor([&] { return release.load(); });
        EXPECT_TRUE(progress.IsStopped());
    };
    FakeRun run(2);
    auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    run.Start(*routine, data.get());
    run.rowJobs.StartQueuedJobs();
    // Returns while the step is still held, so the stop surely falls into a running main step.
    ASSERT_TRUE(WaitFor([&] { return hooks.mainSteps.load() == 1; }));
    // Must come before the release, or the main step could look at the progress too early.
    routine->RequestStop();
    release = true;
    // A stop inside the only pass still leads to a finish; what it makes is then neither kept nor
    // written. A stop in a routine of several passes ends without one, as tested further down.
    ASSERT_TRUE(WaitFor([&] { return hooks.finishes.load() == 1; }));
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
    routine->Join();
    EXPECT_EQ(hooks.outputs.load(), 0);
    EXPECT_FALSE(routine->GetResult());
}

TEST(CRowRoutineAdapter, SimulationRunsGoThroughTheEngineIntoTheResultBeforeItsView)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(30);
    FakeRun run(3);
    auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks, 4});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(12);
    run.Start(*routine, data.get());
    run.rowJobs.StartQueuedJobs();
    // Waits for the runs' table, not for a row, because the rows can be on the page before the
    // runs are over.
    ASSERT_TRUE(WaitFor([&] { return run.LastPage() && run.LastPage()->HasLine("    Runs: 4"); }));
    const std::vector<std::string> lines = run.LastPage()->Lines();
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
    routine->Join();
    // The real data first, then the runs (side by side, in any order).
    ASSERT_EQ(hooks.runs.size(), 5u);
    // The real data is prepared before any run starts, so it has a fixed place; the rest is sorted
    // before it is compared.
    EXPECT_EQ(hooks.runs.front(), -1);
    std::vector<int> runs(hooks.runs.begin() + 1, hooks.runs.end());
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(hooks.finishes.load(), 5);
    EXPECT_EQ(hooks.outputs.load(), 1) << "the outputs are the real data's";
    ASSERT_TRUE(routine->GetResult());
    // The runs' own results do not replace the real data's.
    EXPECT_EQ(routine->GetResult()->run, -1);
    // The summary of the runs is the result's; it keeps their values in run
    // order.
    ASSERT_TRUE(routine->GetResult()->simulation);
    const CSimulationSummary& summary = *routine->GetResult()->simulation;
    EXPECT_EQ(summary.runs, 4);
    ASSERT_EQ(summary.values.size(), 2u);
    // In run order although the runs may finish in another, which is what lets the page list them
    // by number.
    EXPECT_EQ(summary.values[1], (std::vector<double> {0, 1, 2, 3}));
    const double total = routine->GetResult()->total;
    EXPECT_TRUE(Has(lines, Format("    Runs: 4 of the real total %.0f", total)));
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(Has(lines, Format("    Run %d", k)));
    // Every run reads the same rows: each order statistic is the total.
    EXPECT_TRUE(Has(lines, Format("    %s  %.0f", kSimulationLabels[0], total)));
    // The simulation table is added to the rows and does not replace them.
    EXPECT_TRUE(Has(lines, "    Row 1: 435"));
}

TEST(CRowRoutineAdapter, AStopDuringTheSimulationRunsWritesNothing)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(30);
    FakeRun run(3);
    auto routine = MakeRoutine(kSumRoutine, SumSettings {&hooks, 200});
    WorkersEnd end {run};
    // The hook needs the thread to stop it, not the routine's own type. It is called on the
    // routine's threads, while the routine is alive.
    CCalcThread* thread = routine.get();
    // Several runs may be in their main step at once and reach the title together.
    std::mutex titleMutex;
    std::string title;
    // The main step of the third run's statistic (the real data's is the
    // first) asks for the stop; the page names the run meanwhile.
    hooks.mainStep = [&](CProgress&) {
        // Later main steps come past this check too and ask for the stop again, which changes
        // nothing here; the title is kept from the first that got one.
        if (hooks.mainSteps.load() < 3)
            return;
        std::lock_guard<std::mutex> guard(titleMutex);
        if (title.empty())
            title = run.LastPage()->GetTitleLine();
        thread->RequestStop();
    };
    std::unique_ptr<CPointSet> data = Points(12);
    // The empty text waits for the end time, as the stopped runs leave no table line to wait for.
    RunToEnd(run, *routine, data.get(), nullptr, "");
    // 201 would be the real data and all 200 runs.
    EXPECT_LT(hooks.prepares.load(), 201) << "no run starts after the stop";
    EXPECT_EQ(hooks.outputs.load(), 0);
    // The real data's statistic was already finished, yet a stop during the runs drops it as well.
    EXPECT_FALSE(routine->GetResult());
    // The number between the two parts is left open, since it depends on how far the runs have
    // come.
    EXPECT_NE(title.find("Running simulation #"), std::string::npos) << title;
    EXPECT_NE(title.find(" of 200..."), std::string::npos) << title;
}

TEST(CRowRoutineAdapter, APageAndAFileOfTheRoutinesOwnLayout)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(30);
    FakeRun run(2);
    auto routine = MakeRoutine(kOwnPageRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    run.Start(*routine, data.get());
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(WaitFor([&] { return run.LastPage() && run.LastPage()->HasLine("    Row 1:"); }));
    std::vector<std::string> lines = run.LastPage()->Lines();
    // The title, the line on the times, two output lines and ten rows.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "Own page");
    EXPECT_EQ(lines[1], "    Started: yes, ended: yes");
    EXPECT_EQ(lines[2], "    Output: ") << "the outputs' lines come to the page";
    EXPECT_EQ(lines[3], "    Output:     Sums written: 30");
    EXPECT_EQ(lines[13], Format("    Row 10: %.0f", ExpectedSum(30, 9)));
    // The slider moved to row 25: rows 25 to 30.
    run.LastPage()->Go(25);
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    Row 25:"); }));
    lines = run.LastPage()->Lines();
    EXPECT_EQ(lines.size(), 10u);
    EXPECT_FALSE(HasPrefix(lines, "    Row 24:"));
    // The file of rows 3 to 7.
    TestFolder folder;
    const std::string path = folder / "rows.txt";
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    // The text goes to the name that replacement.Add gives for the path. The wait below takes the
    // file's appearance under the path itself as the sign that the save is done.
    ASSERT_TRUE(request->file->Open(
        request->replacement.Add(path), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    // Counted from 1 and including the last row, unlike the window that the view's file function
    // gets.
    request->firstRow = 3;
    request->lastRow = 7;
    // The request and its open file now belong to the routine and must not be touched here any
    // more.
    ASSERT_TRUE(PostSaveRowsRequest(routine.get(), std::move(request)));
    ASSERT_TRUE(WaitFor([&] { return FileExists(path); }));
    // The view wrote a plain line feed; the file in text mode holds it as carriage return and line
    // feed.
    EXPECT_EQ(ReadFileBytes(path), "Rows 3..7 of 30\r\n");
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
    routine->Join();
}

TEST(CRowRoutineAdapter, TheStudyAreaAndTheWorkersAreTheDefinitionsChoice)
{
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads);
        Hooks hooks;
        hooks.source = std::make_shared<CountingSource>(10);
        FakeRun run(2);
        auto routine = MakeRoutine(reads ? kAreaRoutine : kSumRoutine, SumSettings {&hooks, 0, reads ? 3 : 0});
        WorkersEnd end {run};
        // Points 0..6 by 0..2 feet: a bounding box of 6 x 2.
        std::unique_ptr<CPointSet> data = Points(20);
        RunToEnd(run, *routine, data.get());
        ASSERT_EQ(hooks.areas.size(), 1u);
        // A definition that does not ask for the area gets 0, not the area of its data.
        EXPECT_EQ(hooks.areas[0], reads ? data->GetBoundsArea() : 0.0);
        EXPECT_EQ(hooks.areas[0] > 0.0, reads);
        // With 0 workers in the settings the main step gets as many as a default executor has.
        EXPECT_EQ(hooks.executorWorkers.load(), reads ? 3 : CExecutor().Workers());
    }
}

namespace {
// The same routine on a text page written as the run goes; run 2 (from 1)
// has no statistic.
CRowView TextPageView(const CRowRoutineInputs& inputs, const SumSettings& settings, const SumResult* result)
{
    // Uses the report in place of the rows, and the simulation table's lines as SumView makes
    // them. The message is handled as on the standard page.
    CRowView view;
    view.header = {Format("Row sums of %d points", inputs.data ? inputs.data->GetCount() : 0)};
    if (!result)
        return view;
    if (!result->message.empty())
        view.messages = {result->message};
    view.report.AddLine(Format("    Total: %.0f", result->total));
    // Builds the whole standard view and keeps its table alone.
    view.simulationTable = SumView(inputs, settings, result).simulationTable;
    view.simulationEnd = [](CReportSink& sink) { sink.AddLine("    Runs ended"); };
    return view;
}

// result.run counts from 0, so 1 is the second run. An empty list says that the run has no
// statistic: it is then missing from the count and from the kept values. The real data has -1 and
// is not affected.
std::vector<double> ValuesUnlessRunTwo(const SumResult& result)
{
    return result.run != 1 ? Values(result) : std::vector<double>();
}

const CRowRoutineDefinition<SumSettings, SumState, SumResult> kTextPageRoutine = [] {
    CRowRoutineDefinition<SumSettings, SumState, SumResult> definition = kSumRoutine;
    definition.simulation.values = ValuesUnlessRunTwo;
    definition.view = TextPageView;
    // With this the page is no longer a matrix page with a slider but text that is added to.
    definition.textPage = true;
    return definition;
}();
} // namespace

TEST(CRowRoutineAdapter, ATextPageIsWrittenAsTheRunGoesAndRunsWithoutAStatisticAddNothing)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(30);
    FakeRun run(3);
    auto routine = MakeRoutine(kTextPageRoutine, SumSettings {&hooks, 4});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(12);
    run.Start(*routine, data.get());
    run.rowJobs.StartQueuedJobs();
    // The line of simulationEnd comes last, so the page is complete once it is there.
    ASSERT_TRUE(WaitFor([&] { return run.LastPage() && run.LastPage()->HasLine("    Runs ended"); }));
    EXPECT_FALSE(run.LastPage()->IsMatrixPage());
    const std::vector<std::string> lines = run.LastPage()->Lines();
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(routine.get()));
    routine->Join();
    // Run 2 is still worked out in full; it merely adds nothing to the table.
    EXPECT_EQ(hooks.finishes.load(), 5);
    ASSERT_TRUE(routine->GetResult());
    const double total = routine->GetResult()->total;
    // The header, the real data's report, an empty line, the table of the
    // three runs with a statistic, the end line; nothing rebuilt.
    std::vector<std::string> expected = {"Row sums of 12 points", Format("    Total: %.0f", total), "",
        Format("    Runs: 3 of the real total %.0f", total), "    Run 1", "    Run 3", "    Run 4"};
    // The three runs that count read the same 30 rows as the real data, so each label stands
    // beside the total, 8990.
    for (const char* label : kSimulationLabels)
        expected.push_back(Format("    %s  %.0f", label, total));
    expected.push_back("    Runs ended");
    // Compares the whole page, so a line written twice or out of order fails too.
    EXPECT_EQ(lines, expected);
}

namespace {
// The seed function the prepare step was given, and what it said when the
// rows came (the seed is given after prepare).
std::function<unsigned()> g_preparedSeed;
// Atomic because the row workers write it at the same time; they all store the same value. The
// function beside it is set in prepare, before any row.
std::atomic<unsigned> g_seedInRows {0};

// Keeps the function and does not call it, since the seed is not known yet at this point.
SumState SeedPrepare(const CRowRoutineInputs& inputs, const SumSettings& settings)
{
    g_preparedSeed = inputs.seed;
    return Prepare(inputs, settings);
}

void SeedAddRow(SumState& state, CDistanceRow& row, int source)
{
    // 0 when the inputs came without a function, as calling an empty std::function would throw.
    g_seedInRows.store(g_preparedSeed ? g_preparedSeed() : 0u);
    AddSumRow(state, row, source);
}

const CRowRoutineDefinition<SumSettings, SumState, SumResult> kSeedRoutine = [] {
    CRowRoutineDefinition<SumSettings, SumState, SumResult> definition = kSumRoutine;
    definition.prepare = SeedPrepare;
    definition.addRow = SeedAddRow;
    return definition;
}();
} // namespace

TEST(CRowRoutineAdapter, TheRoutinesSeedReachesTheRowsThroughThePreparedInputs)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(5);
    FakeRun run(2);
    auto routine = MakeRoutine(kSeedRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    RunToEnd(run, *routine, data.get());
    // FakeRun gives the seed 7 once the routine is initialised.
    EXPECT_EQ(g_seedInRows.load(), 7u);
    // Lets go of the function, so that the global does not keep it beyond the routine it came
    // from.
    g_preparedSeed = nullptr;

    // Inputs made without one give 0.
    const CRunContext context;
    EXPECT_EQ(RowSeed(CRowRoutineInputs {context, data.get()}), 0u);
    CRowRoutineInputs seeded {context, data.get()};
    seeded.seed = [] { return 42u; };
    EXPECT_EQ(RowSeed(seeded), 42u);
}

namespace {
// A statistic that needs its rows twice: the first pass sums every row, the
// second counts the rows whose sum is above the first pass's mean row sum.
// The second pass reads the second source when there is one.
struct TwoPassState {
    // The state lives through both passes: the first leaves its sums here, TwoPassNext makes the
    // mean of them, and the second compares its rows with that mean.
    Hooks* hooks = nullptr;
    int run = -1;
    std::vector<std::shared_ptr<CRowIterator>> sources;
    // 0 in the first pass and 1 in the second. Changed between the passes alone, when no row
    // worker reads it.
    int pass = 0;
    std::vector<double> sums;
    double mean = 0.0;
    std::vector<int> above;
    // A member of the state and not an entry of the definition; it is called once for the source
    // of each pass, before that source's rows.
    void StartRows(const CRowIterator& source, int index);
};

struct TwoPassResult {
    int run = -1;
    int passes = 0;
    double mean = 0.0;
    int above = 0;
    // The runs' runs, rows above and passes, in run order.
    std::optional<CSimulationSummary> simulation;
};

TwoPassState TwoPassPrepare(const CRowRoutineInputs& inputs, const SumSettings& settings)
{
    // Starts with the first source alone. A second one takes its place after the first pass.
    settings.hooks->prepares.fetch_add(1);
    TwoPassState state;
    state.hooks = settings.hooks;
    state.run = inputs.simulationRun;
    state.sources = {settings.hooks->source};
    state.sums.assign(static_cast<std::size_t>(settings.hooks->source->RowCount()), 0.0);
    return state;
}

// Asked again for the further pass, which is how the source that TwoPassNext put into the state
// comes to be read.
std::vector<std::shared_ptr<CRowIterator>> TwoPassSources(const TwoPassState& state)
{
    return state.sources;
}

// Runs once per run and not once per pass.
void TwoPassMainStep(TwoPassState& state, const CRowRoutineInputs&, const SumSettings&, CExecutor&, CProgress&)
{
    state.hooks->mainSteps.fetch_add(1);
}

void TwoPassState::StartRows(const CRowIterator& source, int)
{
    TwoPassState& state = *this;
    state.hooks->rowPasses.fetch_add(1);
    // Sized here and not in prepare, because the second pass may read a source with another number
    // of rows, such as 30 after 20. If no second pass starts, it stays empty and Finish counts 0.
    if (state.pass == 1)
        state.above.assign(static_cast<std::size_t>(source.RowCount()), 0);
    // After the sizing, so a stop asked for by the hook meets a state that is ready for its rows.
    if (state.hooks->startRows)
        state.hooks->startRows(state.pass);
}

// Writes one element per row, so the workers need no lock. That holds for a vector of int;
// neighbours in a vector of bool would share their storage.
void TwoPassAddRow(TwoPassState& state, CDistanceRow& row, int)
{
    const double* v = row.GetValues();
    const double sum = std::accumulate(v, v + row.GetCount(), 0.0);
    const auto i = static_cast<std::size_t>(row.GetIndex());
    if (state.pass == 0)
        state.sums[i] = sum;
    else
        state.above[i] = sum > state.mean ? 1 : 0;
}

// Called after a pass has ended, with no row worker at work, so it may change the state freely.
// True asks for the rows again, false leads to the finish.
bool TwoPassNext(TwoPassState& state, const CRowRoutineInputs&, const SumSettings&, CExecutor&, CProgress&)
{
    state.hooks->nextPasses.fetch_add(1);
    if (state.hooks->betweenPasses)
        state.hooks->betweenPasses();
    if (state.hooks->failIn == "next")
        throw CSpatialException("next pass failed");
    // The second pass was the last. Without this check the passes would never end.
    if (state.pass > 0)
        return false;
    // For 20 rows the sums add up to 2660, which gives a mean of 133.
    state.mean = std::accumulate(state.sums.begin(), state.sums.end(), 0.0) / static_cast<double>(state.sums.size());
    // Set before returning, as the workers of the next pass choose by it what they store.
    state.pass = 1;
    if (state.hooks->second)
        state.sources = {state.hooks->second};
    return true;
}

TwoPassResult TwoPassFinish(TwoPassState& state, const CRowRoutineInputs&, const SumSettings&, CProgress&)
{
    state.hooks->finishes.fetch_add(1);
    // Filled by position, with the simulation left empty for TwoPassRuns. A statistic ended after
    // its first pass has pass 0 and so reports 1 pass and 0 rows above.
    return {state.run, state.pass + 1, state.mean, std::accumulate(state.above.begin(), state.above.end(), 0), {}};
}

std::vector<std::string> TwoPassOutputs(
    CRunOutputs&, const CRowRoutineInputs&, const SumSettings& settings, const TwoPassResult&)
{
    settings.hooks->outputs.fetch_add(1);
    return {};
}

std::vector<double> TwoPassValues(const TwoPassResult& result)
{
    // TwoPassView reads these by position: the run, the rows above and the passes.
    return {static_cast<double>(result.run), static_cast<double>(result.above), static_cast<double>(result.passes)};
}

void TwoPassRuns(const CRowRoutineInputs&, const SumSettings&, TwoPassResult& result, CSimulationSummary runs)
{
    result.simulation = std::move(runs);
}

CRowView TwoPassView(const CRowRoutineInputs&, const SumSettings&, const TwoPassResult* result)
{
    CRowView view;
    view.header = {"Rows above the mean"};
    if (!result)
        return view;
    view.rows = 1;
    view.row = [result](int) {
        return Format("    Row 1: %d above %.1f in %d passes", result->above, result->mean, result->passes);
    };
    if (!result->simulation)
        return view;
    // One vector per value and one element per run. The loop checks for an empty list first, since
    // runs[0] would not exist.
    const std::vector<std::vector<double>>& runs = result->simulation->values;
    for (std::size_t k = 0; !runs.empty() && k < runs[0].size(); ++k)
        view.simulationTable.push_back(
            Format("    Run %.0f: %.0f above in %.0f passes", runs[0][k] + 1, runs[1][k], runs[2][k]));
    return view;
}

// Differs from the sum routine in its nextPass, which asks for the rows again before the finish.
const CRowRoutineDefinition<SumSettings, TwoPassState, TwoPassResult> kTwoPassRoutine {
    .shortName = "TwoPass",
    .longName = "Rows above the mean",
    .prepare = TwoPassPrepare,
    .rowSources = TwoPassSources,
    .mainStep = TwoPassMainStep,
    .addRow = TwoPassAddRow,
    .nextPass = TwoPassNext,
    .finish = TwoPassFinish,
    .simulationRuns = Runs,
    .simulation
    = {.nullModel = UniformRowRunSet<SumSettings>, .values = TwoPassValues, .keepValues = true, .summary = TwoPassRuns},
    .outputs = TwoPassOutputs,
    .view = TwoPassView,
};

// The rows of a CountingSource of `rows` rows whose sum is above the mean
// row sum of one of `meanRows` rows.
int RowsAboveMean(int rows, int meanRows)
{
    // Works the count out by itself, without the routine. With 20 rows for both, the mean is 133
    // and the row sums fall as 190, 172, 156, 142, 130, so four rows at each end make 8. With 30
    // rows against the mean of 20, even the smallest sum, 225, is above it, so all 30 count.
    double total = 0.0;
    for (int i = 0; i < meanRows; ++i)
        total += ExpectedSum(meanRows, i);
    int above = 0;
    for (int i = 0; i < rows; ++i)
        above += ExpectedSum(rows, i) > total / meanRows ? 1 : 0;
    return above;
}

// A progress that was stopped before the statistic began.
class StoppedProgress : public CProgress {
public:
    bool IsStopped() const override { return true; }
};
} // namespace

TEST(CRowRoutineAdapter, AStatisticThatAsksForAFurtherPassReadsTheRowsAgainBeforeItsFinish)
{
    // The first source twice, a second source for the second pass, and two simulation runs that
    // each read twice.
    const struct {
        int secondRows; // 0: the second pass reads the first source again
        int runs;
    } cases[] = {{0, 0}, {30, 0}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondRows << " " << c.runs);
        Hooks hooks;
        hooks.source = std::make_shared<CountingSource>(20);
        if (c.secondRows > 0)
            hooks.second = std::make_shared<CountingSource>(c.secondRows);
        FakeRun run(3);
        auto routine = MakeRoutine(kTwoPassRoutine, SumSettings {&hooks, c.runs});
        WorkersEnd end {run};
        std::unique_ptr<CPointSet> data = Points(10);
        // The page's last line: the real data's row, or the last run's.
        std::vector<std::string> lines;
        // Waiting for the last run's line makes sure that the whole table is in the copied lines.
        RunToEnd(run, *routine, data.get(), &lines, c.runs > 0 ? Format("    Run %d:", c.runs) : "    Row 1:");

        const int above = c.secondRows > 0 ? RowsAboveMean(c.secondRows, 20) : RowsAboveMean(20, 20);
        ASSERT_TRUE(routine->GetResult());
        const TwoPassResult& result = *routine->GetResult();
        EXPECT_EQ(result.passes, 2);
        // Guards the comparison below: two counts of 0 would agree even if no row had been read
        // again.
        EXPECT_GT(above, 0);
        EXPECT_EQ(result.above, above);
        EXPECT_TRUE(Has(lines, Format("    Row 1: %d above %.1f in 2 passes", above, result.mean)));
        // Every run (the real data's and each simulation run's) makes its
        // own two passes; the main step runs once a run.
        const int runs = 1 + c.runs;
        EXPECT_EQ(hooks.mainSteps.load(), runs);
        EXPECT_EQ(hooks.rowPasses.load(), 2 * runs);
        EXPECT_EQ(hooks.nextPasses.load(), 2 * runs);
        EXPECT_EQ(hooks.finishes.load(), runs);
        EXPECT_EQ(hooks.outputs.load(), 1);
        for (int k = 1; k <= c.runs; ++k)
            EXPECT_TRUE(Has(lines, Format("    Run %d: %d above in 2 passes", k, above)));
        // Without a second source, 2 passes of 20 rows make 40, and with two simulation runs 120.
        // With one, the first source is read once, 20.
        EXPECT_EQ(hooks.source->made.load(), (c.secondRows > 0 ? 1 : 2) * 20 * runs);
        EXPECT_EQ(hooks.second ? hooks.second->made.load() : 0, c.secondRows);

        // The same passes on no thread.
        Hooks direct;
        direct.source = std::make_shared<CountingSource>(20);
        direct.second = c.secondRows > 0 ? std::make_shared<CountingSource>(c.secondRows) : nullptr;
        const CRunContext context;
        CExecutor executor(3);
        CProgress progress;
        const TwoPassResult same = RowStatistic(
            kTwoPassRoutine, CRowRoutineInputs {context, data.get()}, SumSettings {&direct}, executor, progress);
        EXPECT_EQ(same.passes, 2);
        EXPECT_EQ(same.above, above);
        // Equal to the last bit: the mean is added up from the stored sums in row order, not in
        // the order in which the workers finished.
        EXPECT_EQ(same.mean, result.mean);
        EXPECT_EQ(direct.rowPasses.load(), 2);
        EXPECT_EQ(direct.outputs.load(), 0);
    }
}

TEST(CRowRoutineAdapter, AStopBetweenPassesOrInAFurtherPassWritesNothing)
{
    for (const bool inSecondPass : {false, true}) {
        SCOPED_TRACE(inSecondPass);
        Hooks hooks;
        hooks.source = std::make_shared<CountingSource>(20);
        FakeRun run(2);
        auto routine = MakeRoutine(kTwoPassRoutine, SumSettings {&hooks});
        WorkersEnd end {run};
        CCalcThread* thread = routine.get();
        if (inSecondPass) {
            // Asks for the stop before the first row of the second pass; the first pass goes
            // through undisturbed.
            hooks.startRows = [thread](int pass) {
                if (pass == 1)
                    thread->RequestStop();
            };
        } else {
            hooks.betweenPasses = [thread] { thread->RequestStop(); };
        }
        std::unique_ptr<CPointSet> data = Points(10);
        RunToEnd(run, *routine, data.get(), nullptr, "");
        // The second pass counts although it was stopped, because StartRows counts before it calls
        // the hook.
        EXPECT_EQ(hooks.rowPasses.load(), inSecondPass ? 2 : 1);
        // A stopped second pass is not followed by another question for more, so both cases end at
        // one.
        EXPECT_EQ(hooks.nextPasses.load(), 1);
        EXPECT_EQ(hooks.finishes.load(), 0) << "no finish after a stop between passes";
        EXPECT_EQ(hooks.outputs.load(), 0);
        EXPECT_FALSE(routine->GetResult());
    }

    // On no thread, a stopped progress asks for no further pass.
    Hooks direct;
    direct.source = std::make_shared<CountingSource>(20);
    const CRunContext context;
    std::unique_ptr<CPointSet> data = Points(10);
    CExecutor executor(2);
    StoppedProgress stopped;
    // The direct call still returns a result, made from the one pass it had; a caller has to look
    // at the progress itself to know that it is incomplete.
    const TwoPassResult result = RowStatistic(
        kTwoPassRoutine, CRowRoutineInputs {context, data.get()}, SumSettings {&direct}, executor, stopped);
    EXPECT_EQ(result.passes, 1);
    EXPECT_EQ(direct.rowPasses.load(), 1);
    EXPECT_EQ(direct.nextPasses.load(), 0);
}

TEST(CRowRoutineAdapter, AFailureBetweenPassesEndsTheRoutineWithTheErrorBanner)
{
    Hooks hooks;
    hooks.source = std::make_shared<CountingSource>(20);
    // Understood by TwoPassNext alone; the sum routine's steps do not look for it.
    hooks.failIn = "next";
    FakeRun run(2);
    auto routine = MakeRoutine(kTwoPassRoutine, SumSettings {&hooks});
    WorkersEnd end {run};
    std::unique_ptr<CPointSet> data = Points(10);
    // Ends its wait through the messages, since the row line never comes without a result.
    RunToEnd(run, *routine, data.get());
    ASSERT_FALSE(routine->GetMessageLines().empty());
    EXPECT_EQ(routine->GetMessageLines().front(), "Irrecoverable error: next pass failed");
    EXPECT_TRUE(routine->HasFailed());
    // The first pass was complete, but the failure keeps both the second pass and the finish from
    // starting.
    EXPECT_EQ(hooks.rowPasses.load(), 1);
    EXPECT_EQ(hooks.finishes.load(), 0);
    EXPECT_EQ(hooks.outputs.load(), 0);
    EXPECT_FALSE(routine->GetResult());
}
