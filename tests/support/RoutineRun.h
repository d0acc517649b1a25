#pragma once
// Calling a routine's statistic and running a routine as the run controller
// runs it, without a display.
//
// CallStatistic and CallRowStatistic call a plain or a row routine's
// statistic (its definition's, or a statistic function of the same form)
// on the calling thread: the inputs made from a point set and the options
// (a second set, the run's context, the study area, a reference grid, a
// seed), on an executor of their own (or the one given) and a progress that
// never stops (or the one given). RoutineInputsOf and RowInputsOf make the
// inputs alone, for a statistic that takes more than the four arguments.
//
// HeadlessRun is the run without a display (FakeRun: pages that keep what
// their routine hands them, row workers, the run's settings), with the steps
// the tests take on it: start a routine (and its row jobs), find its page,
// close it and wait for its thread. RunRoutineToEnd runs a routine from start to
// end and returns what it showed: its report lines, its page's lines and its
// message lines. Neither needs GoogleTest (the benchmarks use them too).
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/Routine.h"
#include "app/calc/RowRoutine.h"
#include "app/calc/RunSettings.h"
#include "data/PointSet.h"
#include "platform/Executor.h"
#include "tests/support/FakeRun.h"

// What a statistic reads besides its settings, for CallStatistic and
// CallRowStatistic (designated initialisers name the ones a call sets).
struct StatisticOptions {
    const CPointSet* second = nullptr;
    // None: a run context made without a run (CRunContext()).
    const CRunContext* context = nullptr;
    // In the square of the primary set's data unit; kBoundsArea: the
    // primary set's bounding box.
    double studyArea = 0.0;
    // The time the computation began (plain routines).
    std::time_t startTime = 0;
    const CPointSet* referenceGrid = nullptr;
    // The routine's seed (CCalcThread::SetSeed; 0: none given).
    unsigned seed = 0;
    // The primary set as it was read (plain routines with a working set).
    const CPointSet* readData = nullptr;
    // The simulation run (row routines; -1: the real data's run).
    int simulationRun = -1;
    // The executor's workers, when no executor is given.
    int workers = 2;
    CExecutor* executor = nullptr;
    CProgress* progress = nullptr;
};

// The study area of StatisticOptions that stands for the set's bounding box.
inline constexpr double kBoundsArea = -1.0;

inline const CRunContext& ContextOf(const StatisticOptions& options)
{
    static const CRunContext none;
    return options.context ? *options.context : none;
}

inline double StudyAreaOf(const CPointSet& set, const StatisticOptions& options)
{
    return options.studyArea == kBoundsArea ? set.GetBoundsArea() : options.studyArea;
}

// A plain routine's inputs on the set (the context is the options' own: it
// must outlive the inputs).
inline CRoutineInputs RoutineInputsOf(const CPointSet& set, const StatisticOptions& options = {})
{
    CRoutineInputs inputs {
        set, options.second, ContextOf(options), StudyAreaOf(set, options), options.startTime, options.seed};
    inputs.referenceGrid = options.referenceGrid;
    inputs.readData = options.readData;
    return inputs;
}

// A row routine's inputs on the set (none: inputs without data).
inline CRowRoutineInputs RowInputsOf(const CPointSet* set, const StatisticOptions& options = {})
{
    CRowRoutineInputs inputs {ContextOf(options), set, options.second, options.referenceGrid, options.simulationRun};
    inputs.studyArea = set ? StudyAreaOf(*set, options) : (options.studyArea == kBoundsArea ? 0.0 : options.studyArea);
    if (options.seed != 0) {
        const unsigned seed = options.seed;
        inputs.seed = [seed] { return seed; };
    }
    return inputs;
}

namespace routine_run_detail {
// Calls `call(executor, progress)` on the options' executor and progress, or
// on ones of its own.
template <class Call> auto WithExecutor(const StatisticOptions& options, Call&& call)
{
    CProgress none;
    CProgress& progress = options.progress ? *options.progress : none;
    if (options.executor)
        return call(*options.executor, progress);
    CExecutor executor(options.workers);
    return call(executor, progress);
}
} // namespace routine_run_detail

// A plain routine's statistic (a definition's, or a function taking
// CRoutineInputs) on the set.
template <class Statistic, class Settings>
auto CallStatistic(
    const Statistic& statistic, const CPointSet& set, const Settings& settings, const StatisticOptions& options = {})
{
    const CRoutineInputs inputs = RoutineInputsOf(set, options);
    return routine_run_detail::WithExecutor(options, [&](CExecutor& executor, CProgress& progress) {
        if constexpr (std::is_invocable_v<const Statistic&, const CRoutineInputs&, const Settings&, CExecutor&,
                          CProgress&>)
            return statistic(inputs, settings, executor, progress);
        else
            return statistic.statistic(inputs, settings, executor, progress);
    });
}

// A row routine's statistic (a definition's through RowStatistic, or a
// function taking CRowRoutineInputs) on the set (none: inputs without data).
template <class Statistic, class Settings>
auto CallRowStatistic(
    const Statistic& statistic, const CPointSet* set, const Settings& settings, const StatisticOptions& options = {})
{
    const CRowRoutineInputs inputs = RowInputsOf(set, options);
    return routine_run_detail::WithExecutor(options, [&](CExecutor& executor, CProgress& progress) {
        if constexpr (std::is_invocable_v<const Statistic&, const CRowRoutineInputs&, const Settings&, CExecutor&,
                          CProgress&>)
            return statistic(inputs, settings, executor, progress);
        else
            return RowStatistic(statistic, inputs, settings, executor, progress);
    });
}

// The run without a display and the steps the tests take on it.
class HeadlessRun : public FakeRun {
public:
    using FakeRun::FakeRun;

    // The routine's page (none before it made one, or without pages).
    static FakePage* Page(const CCalcThread& routine) { return dynamic_cast<FakePage*>(routine.GetResultPage()); }

    // Starts the routine on the sets as the run controller does, and the row
    // jobs it queued (a plain routine queues none).
    void StartRows(CCalcThread& routine, CPointSet* primary = nullptr, CPointSet* second = nullptr)
    {
        Start(routine, primary, second);
        rowJobs.StartQueuedJobs();
    }

    // The user closes the routine's page (it is asked to stop and quit);
    // true once its thread has ended.
    bool Close(CCalcThread& routine, int timeoutMs = 10000)
    {
        if (FakePage* page = Page(routine))
            page->CloseWindow();
        return WaitEnded(&routine, timeoutMs);
    }
};

// What a routine showed in a run (RunRoutineToEnd).
struct RoutineOutput {
    // The routine's report lines once its thread ended.
    std::vector<std::string> report;
    // Its page's lines when the run was done, and once its thread ended
    // (none without a page).
    std::vector<std::string> page;
    std::vector<std::string> pageAtEnd;
    std::vector<std::string> messages;
    // The run was done within the time (`done` held), and the thread ended.
    bool done = false;
    bool ended = false;
};

struct RunOptions {
    CPointSet* second = nullptr;
    int workers = 2;
    // The run is done once this holds (none: once the routine's run has
    // ended, HasRunEnded, or it has message lines).
    std::function<bool(CCalcThread& routine, FakePage* page)> done;
    int timeoutMs = 60000;
    const CPointSet* referenceGrid = nullptr;
    double studyArea = 0.0;
};

// RunOptions::done: the routine's page shows a line that begins with one of
// the prefixes, or the routine has message lines.
inline std::function<bool(CCalcThread&, FakePage*)> UntilPageShows(std::vector<std::string> prefixes)
{
    return [prefixes = std::move(prefixes)](CCalcThread& routine, FakePage* page) {
        if (!page)
            return false;
        for (const std::string& prefix : prefixes)
            if (page->HasLine(prefix))
                return true;
        return routine.HasMessages();
    };
}

// Runs the routine on the set as the run controller does (its row jobs on
// the options' workers) until it is done, then closes its page and waits for
// its thread and its workers to end.
inline RoutineOutput RunRoutineToEnd(CCalcThread& routine, CPointSet* primary, const RunOptions& options = {})
{
    RoutineOutput output;
    HeadlessRun run(options.workers);
    run.referenceGrid = options.referenceGrid;
    run.studyArea = options.studyArea;
    WorkersEnd workersEnd {run};
    run.StartRows(routine, primary, options.second);
    output.done = WaitFor(
        [&] {
            return options.done ? options.done(routine, HeadlessRun::Page(routine))
                                : routine.HasRunEnded() || routine.HasMessages();
        },
        options.timeoutMs);
    if (FakePage* page = HeadlessRun::Page(routine))
        output.page = page->Lines();
    output.ended = run.Close(routine);
    routine.Join();
    if (FakePage* page = HeadlessRun::Page(routine))
        output.pageAtEnd = page->Lines();
    output.report = routine.GetOutputLines();
    output.messages = routine.GetMessageLines();
    return output;
}
