#pragma once
// A row routine is a statistic over the rows of row sources that returns a
// result (the row-reading counterpart of Routine.h).
//
// Its rows (one row of a distance matrix per point or cell) are made by the
// run controller's row workers, shared with every other routine that reads
// the same source; its result is shown one line per row, 45 rows at a time
// from the row the page's slider points at, and written to text files by
// range. A row routine is written as plain functions over three records of
// its own:
//   - its Settings: the sub-record of its page's record that it reads (or
//     the whole record), copied when the run is planned;
//   - its State: what one pass works on (the row sources, a slot for every
//     row, what the main step finds); made for the real data and again for
//     each simulated data set;
//   - its Result: a named struct holding every number the statistic makes;
// and the steps of a CRowRoutineDefinition:
//   1. prepare (inputs, settings) -> State, at the run's start (on the run
//      controller's thread, before any row): reads the data sets and the
//      settings, makes the row slots and names the row sources
//      (rowSources). It throws CRoutineRefusal when the routine cannot run
//      with them (the page shows the text as it is), anything else for an
//      error (the error banner);
//   2. the main step (optional), on the routine's thread while the row
//      workers make the rows: work that needs no row. It uses cores only
//      through the executor it is given (of the state's Workers) and
//      polls the progress; a routine without rows does its work here;
//   3. addRow (state, row, source), on the row workers, concurrently for
//      different rows: writes only the row's own slot of the state;
//   4. finish (state, ...) -> Result, on the routine's thread once the main
//      step and every row have ended (after further passes over the rows
//      when the statistic asks for them: nextPass);
//   5. outputs (optional): the tables and grids of a result whose view has
//      no messages, written through CRunOutputs (SaveGridOutput,
//      routines/common/TableOutput.h); the lines they return (what was
//      written where) are shown under the header;
//   6. the view (inputs, settings, result) -> CRowView: what the result says
//      went wrong (messages, shown as they are instead of the report; the
//      run has failed), the header (also shown while the rows are made: the
//      result is none then), the row count, the window's head lines and one
//      line per row (fileRow for text files), the dBase table of SaveOutput;
//      or the whole page (page) and text file (file) of a routine whose page
//      is laid out otherwise; or, on a text page (textPage), the report
//      written as the run goes;
//   7. simulation runs (optional, CRowRoutineSimulation): once the real
//      data's result is finished, the simulation engine (Simulate, through
//      SimulateRows) draws each run's data set with the definition's null
//      model and runs the same prepare, main step, rows, passes and finish
//      on it (RowStatistic, on the run's share of the workers); the summary
//      of the runs' values goes into the result before the view is made, and
//      the view's table of it is shown after the rows (or the report).
// What a pass's state knows of its rows (the start of a pass, reading only
// the earlier columns, the main step's workers) are member functions of the
// state (StartRowsOf, ReadsEarlierColumnsOnlyOf, WorkersOf).
// RowStatistic runs steps 1 to 4 on the calling thread and an executor: it is
// the statistic as one function, which tests call directly.
//
// CRowRoutineAdapter<Settings, State, Result> is the one routine thread that
// runs such a definition (it derives from CCalcThreadRow, which owns the
// rendezvous of main step and rows, the matrix page and the text files). A
// stopped run (a stop during its simulation runs too) writes nothing (no
// output, no result); an exception out of a step ends the
// routine with the report's error banner ("Irrecoverable error: %s", made by
// ErrorBanner alone), and the program goes on.
//
// docs/developing.md, "Adding a routine", shows a row routine too.
#include <algorithm>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/ReportSink.h"
#include "app/calc/Routine.h"
#include "app/calc/RunSettings.h"
#include "data/SpatialException.h"
#include "platform/Executor.h"
#include "platform/TextFile.h"

class CDbfFile;
class CPointSet;

// CRoutineRefusal (Routine.h): the routine cannot run with its inputs and
// settings; the page shows the text as it is, instead of the report.

// What a row routine's steps read besides the settings: the run's shared
// settings, the data sets (the primary one is the simulated set during a
// simulation run), the run's reference grid and the simulation run (from 0;
// -1 for the real data).
struct CRowRoutineInputs {
    const CRunContext& context;
    const CPointSet* data = nullptr;
    const CPointSet* secondData = nullptr;
    const CPointSet* referenceGrid = nullptr;
    int simulationRun = -1;
    // The study area in the square of the primary set's data unit (the
    // user's, or the set's bounding box), for a definition that reads it
    // (readsStudyArea); 0 otherwise.
    double studyArea = 0.0;
    // The routine's seed (CCalcThread::SetSeed), read when it is needed: the
    // run controller gives it after prepare and before the main step and the
    // rows start, so a state keeps this function, not its value. A statistic
    // that draws from a generator of its own seeds it from SeedClock() +
    // seed(), as the routine thread seeds its run stream (RowSeed).
    std::function<unsigned()> seed = nullptr;
    // What the null model of the simulation runs reads beside the data: the
    // study area the user gave (in the square of the primary set's data
    // unit; 0: none, the runs are drawn in the set's own bounds) and where
    // the runs' sets are dumped (the Options page's folder; none: no dump).
    double userStudyArea = 0.0;
    CSimulationDump dump {};
};

// The routine's seed of the inputs (0 when they carry none, as RowStatistic's
// inputs made without one).
inline unsigned RowSeed(const CRowRoutineInputs& inputs)
{
    return inputs.seed ? inputs.seed() : 0u;
}

// What a page of a routine's own layout is drawn from besides the result:
// the run's start and end time (none until known), the row the page's
// slider points at (from 1) and the lines the outputs returned
// (outputs).
struct CRowPageState {
    std::optional<std::time_t> start;
    std::optional<std::time_t> end;
    int firstRow = 1;
    const std::vector<std::string>& outputLines;
};

// The first and the end row (from 0) of the window of `size` rows from the
// slider's row (from 1) among `count` rows.
inline std::pair<int, int> RowWindow(int firstRow, int count, int size = CCalcThreadRow::kWindowRows)
{
    const int first = std::clamp(firstRow - 1, 0, std::max(count, 0));
    return {first, std::min(first + size, count)};
}

// What a row routine shows, made by its view from the result (none while the
// statistic runs: the header alone). The adapter renders it: the standard
// page (the header and the outputs' lines, the start and end time or
// "Calculating, please wait...", the window of rows from the slider, the
// simulation table), the text files of a range of rows, the dBase table, a
// page of the routine's own layout, or a text page written as the run goes.
// The functions read the result and the settings the view was made from:
// the adapter keeps both while it keeps the view.
struct CRowView {
    // What the result says went wrong: each text is a message line, shown as
    // it is instead of the report; the run has failed and writes no output.
    std::vector<std::string> messages;
    // The header lines (of the page, of each text file, of a text page).
    std::vector<std::string> header;
    // The rows: how many, the head lines of the window of rows first..last-1
    // (from 0), a row's line on the page and in a text file (none: the
    // page's), the dBase table of SaveOutput (false: it could not be written).
    int rows = 0;
    std::function<std::vector<std::string>(int first, int last)> windowHeader;
    std::function<std::string(int row)> row;
    std::function<std::string(int row)> fileRow;
    std::function<bool(CDbfFile&)> dbf;
    // The table of the simulation runs, made from the summary the result
    // holds (SimulationTableValues gives the values of kSimulationLabels'
    // rows); empty: no table (the result has no runs). After it the adapter
    // writes what the runs had to tell the reader (SimulationNotes).
    std::vector<std::string> simulationTable;
    // A page of the routine's own layout: every line of it (the outputs'
    // lines come in the state, not under the header); and its text file of
    // rows first..last-1 (from 0; false writes no file).
    std::function<std::vector<std::string>(const CRowPageState&)> page;
    std::function<bool(std::string& text, int first, int last)> file;
    // A text page (CRowRoutineDefinition::textPage): the report once the
    // result is in, and what follows the simulation table, written when the
    // runs have ended.
    CReportLineList report;
    std::function<void(CReportSink&)> simulationEnd;
};

// The simulation runs of a row routine under its null model (Simulation.h):
// run k's data set is drawn with the inputs of the real data; a run without
// values counts for nothing.
template <class Settings, class Result>
using CRowRoutineSimulation = CRoutineSimulation<Settings, Result, CRowRoutineInputs>;

// The null model of the routines on random points (UniformRunSet): run k's
// set drawn uniformly in the real set's box scaled to the study area the
// user gave, dumped where the inputs say.
template <class Settings>
std::unique_ptr<CPointSet> UniformRowRunSet(
    const CRowRoutineInputs& inputs, const Settings&, int run, CRandomStream& stream, CSimulationRecord& record)
{
    if (!inputs.data)
        throw CSpatialException("No data set to simulate");
    return UniformRunSet(*inputs.data, run, inputs.userStudyArea, inputs.dump, stream, record);
}

template <class Settings, class State, class Result> struct CRowRoutineDefinition {
    using SettingsType = Settings;
    using StateType = State;
    using ResultType = Result;

    // The results tab's caption and file stem, and the page title.
    const char* shortName = "";
    const char* longName = "";

    // --- the statistic ---
    State (*prepare)(const CRowRoutineInputs&, const Settings&) = nullptr;
    // The distinct sources whose rows a pass reads, in the order addRow
    // numbers them. None: the routine reads no rows (its main step does the
    // work).
    std::vector<std::shared_ptr<CRowIterator>> (*rowSources)(const State&) = nullptr;
    // None: no main step.
    void (*mainStep)(State&, const CRowRoutineInputs&, const Settings&, CExecutor&, CProgress&) = nullptr;
    // Row `row` of source `source` (an index of rowSources).
    void (*addRow)(State&, CDistanceRow& row, int source) = nullptr;
    // After the rows of a pass are in (before finish), on the routine's
    // thread: true when the statistic needs the rows again, with its state as
    // the pass left it (a threshold found, a median narrowed, the points of
    // the next order made). Another pass then reads rowSources(state), asked
    // again (a further pass may read other sources), with addRow as before
    // and no main step; false goes on to finish. The executor and the
    // progress are the main step's kind. A stop between passes ends the run
    // without finish: nothing is written. Every run, the real data's and each
    // simulation run's, makes its own passes. It is also the step after the
    // rows that needs the run's executor (the balancing of a calibration, the
    // figures of the diagnostics): it then returns false. None: one pass.
    bool (*nextPass)(State&, const CRowRoutineInputs&, const Settings&, CExecutor&, CProgress&) = nullptr;
    Result (*finish)(State&, const CRowRoutineInputs&, const Settings&, CProgress&) = nullptr;

    // --- simulation runs ---
    // The runs the settings ask for (none: no run).
    int (*simulationRuns)(const Settings&) = nullptr;
    // Their null model, values and summary (SimulateRows).
    CRowRoutineSimulation<Settings, Result> simulation {};

    // --- what the run writes and shows ---
    // The tables and grids of a result whose view has no messages, written
    // through the run (what cannot be written is a line of the report); the
    // lines it returns (what was written where) are shown under the header
    // from then on, in the pages and in the text files. None: no output.
    std::vector<std::string> (*outputs)(CRunOutputs&, const CRowRoutineInputs&, const Settings&, const Result&)
        = nullptr;
    // What the routine shows, as a function of the result (none: the
    // statistic has not finished).
    CRowView (*view)(const CRowRoutineInputs&, const Settings&, const Result*) = nullptr;

    // --- how it runs ---
    // True: the inputs carry the study area (measuring a set's bounds may
    // take a while, so only the routines that read it have it measured).
    bool readsStudyArea = false;
    // True: the page is a text page written through the report as the run
    // goes, never rebuilt: the header when the main step of the real data
    // starts (not after a refusal), the report once its result is finished
    // with its runs (unless its messages are shown instead) and, with a
    // simulation table, the runs' notes, an empty line, the table's lines,
    // each note again after an empty line, and the view's simulationEnd. The
    // page has no rows. False: the matrix page.
    bool textPage = false;
};

// What a pass's state may tell the rows besides its slots, found on the
// state when it has them:
//   void StartRows(const CRowIterator& source, int index): a pass of the
//       source starts, before its first row (what addRow keeps is reset);
//   bool ReadsEarlierColumnsOnly(const CRowIterator& source) const: addRow
//       reads only the values before a row's own index of the source's rows
//       (CRowReceiver::ReadsEarlierColumnsOnly);
//   int Workers() const: the workers of the executor the main step and
//       nextPass are given (0 or less: the program's worker count).
template <class State> void StartRowsOf(State& state, const CRowIterator& source, int index)
{
    if constexpr (requires { state.StartRows(source, index); })
        state.StartRows(source, index);
}
template <class State> bool ReadsEarlierColumnsOnlyOf(const State& state, const CRowIterator& source)
{
    if constexpr (requires { state.ReadsEarlierColumnsOnly(source); })
        return state.ReadsEarlierColumnsOnly(source);
    else
        return false;
}
template <class State> int WorkersOf(const State& state)
{
    if constexpr (requires { state.Workers(); })
        return state.Workers();
    else
        return 0;
}

// Steps 1 to 4 on the calling thread: prepare, the main step, every row of
// every source (on the executor's workers), as many passes of them as
// nextPass asks for (none once the progress is stopped), finish.
template <class Settings, class State, class Result>
Result RowStatistic(const CRowRoutineDefinition<Settings, State, Result>& definition, const CRowRoutineInputs& inputs,
    const Settings& settings, CExecutor& executor, CProgress& progress)
{
    State state = definition.prepare(inputs, settings);
    if (definition.mainStep)
        definition.mainStep(state, inputs, settings, executor, progress);
    do {
        const auto sources
            = definition.rowSources ? definition.rowSources(state) : std::vector<std::shared_ptr<CRowIterator>>();
        for (std::size_t k = 0; k < sources.size(); ++k) {
            CRowIterator& source = *sources[k];
            const int index = static_cast<int>(k);
            StartRowsOf(state, source, index);
            const bool before = ReadsEarlierColumnsOnlyOf(state, source);
            executor.For(source.RowCount(), [&](int i) {
                std::unique_ptr<CDistanceRow> row = before ? source.MakeRowBefore(i) : source.MakeRow(i);
                if (row)
                    definition.addRow(state, *row, index);
            });
        }
    } while (definition.nextPass && !progress.IsStopped()
        && definition.nextPass(state, inputs, settings, executor, progress));
    return definition.finish(state, inputs, settings, progress);
}

// The simulation runs of a definition with a null model, wherever the
// statistic runs (the adapter, tests, benchmarks): the engine (Simulate)
// draws run k's set with the null model (k from 1, in run order from the
// executor's stream) and computes each run's statistic (RowStatistic with
// inputs.simulationRun k - 1 and the run's set as the data) side by side on
// the run's share of the workers; the summary of the runs' values goes into
// the result (after a stop, of the runs that ended). Returns the runs'
// record (none without runs).
template <class Settings, class State, class Result>
CSimulationRecord SimulateRows(const CRowRoutineDefinition<Settings, State, Result>& definition,
    const CRowRoutineInputs& inputs, const Settings& settings, int runs, Result& result, CExecutor& executor,
    CProgress& progress)
{
    const CRowRoutineSimulation<Settings, Result>& routine = definition.simulation;
    if (!routine.nullModel || runs < 1)
        return {};
    // The sets of the runs that have ended, freed one after each draw (on
    // the calling thread): a set is drawn into the memory of one freed
    // before it, not into memory given back and touched anew.
    std::mutex endedGuard;
    std::deque<std::unique_ptr<CPointSet>> ended;
    CSimulation<std::unique_ptr<CPointSet>> simulation = EngineRunsOf(routine, runs);
    simulation.draw = [&](int run, CRandomStream& stream, CSimulationRecord& record) {
        std::unique_ptr<CPointSet> set = routine.nullModel(inputs, settings, run, stream, record);
        std::unique_ptr<CPointSet> oldest;
        std::lock_guard<std::mutex> guard(endedGuard);
        if (!ended.empty()) {
            oldest = std::move(ended.front());
            ended.pop_front();
        }
        return set;
    };
    simulation.statistic = [&](std::unique_ptr<CPointSet>& set, int run, CExecutor& runExecutor, CProgress& stop) {
        CRowRoutineInputs runInputs = inputs;
        runInputs.data = set.get();
        runInputs.simulationRun = run - 1;
        // The study area of a run's set: the user's, or the set's own bounds.
        if (definition.readsStudyArea)
            runInputs.studyArea = inputs.userStudyArea > 0.0 ? inputs.userStudyArea : set->GetBoundsArea();
        const Result runResult = RowStatistic(definition, runInputs, settings, runExecutor, stop);
        std::vector<double> values = stop.IsStopped() ? std::vector<double>() : routine.values(runResult);
        std::lock_guard<std::mutex> guard(endedGuard);
        ended.push_back(std::move(set));
        return values;
    };
    CSimulationSummary summary = Simulate(simulation, executor, progress);
    CSimulationRecord record = summary.record;
    routine.summary(inputs, settings, result, std::move(summary));
    return record;
}

template <class Settings, class State, class Result> class CRowRoutineAdapter : public CCalcThreadRow {
public:
    using Definition = CRowRoutineDefinition<Settings, State, Result>;

    CRowRoutineAdapter(
        const Definition& definition, const Settings& settings, const CRunContext& context = CRunContext())
        : m_definition(definition), m_settings(settings)
    {
        SetRunContext(context);
    }
    ~CRowRoutineAdapter() override
    {
        // The base leaves the first source; the others are left here.
        for (std::size_t k = 1; k < m_sources.size(); ++k)
            m_sources[k]->RemoveConsumer(this);
    }

    const Settings& GetSettings() const { return m_settings; }
    // The result of the real data, once finished (the routine's thread, or
    // any thread once the routine has ended).
    const std::optional<Result>& GetResult() const { return m_result; }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = m_definition.shortName;
        longName = m_definition.longName;
    }

    void OnInit() override
    {
        // The runs are the adapter's (SimulateRows), not the thread's chain.
        m_runs = m_definition.simulationRuns ? m_definition.simulationRuns(m_settings) : 0;
        m_result.reset();
        m_view = CRowView();
        m_headView = CRowView();
        m_outputLines.clear();
        m_tableLines.clear();
        m_error = nullptr;
        m_sources.clear();
        Prepare();
        CCalcThreadRow::OnInit();
        for (std::size_t k = 1; k < m_sources.size(); ++k)
            m_sources[k]->AddConsumer(GetRowJobHost(), this);
    }

    // --- the rows (row workers) ---
    void ResetRowsDone(CRowIterator* source) override
    {
        const int index = SourceIndex(source);
        if (m_sources.size() > 1) {
            CSingleLock lock(&GetPageLock(), true);
            if (index >= 0)
                m_sourcesDone[static_cast<std::size_t>(index)] = false;
        }
        if (m_state && index >= 0)
            StartRowsOf(*m_state, *source, index);
        CCalcThreadRow::ResetRowsDone(source);
    }
    void AddRow(CDistanceRow& row) override
    {
        if (m_state && m_definition.addRow)
            m_definition.addRow(*m_state, row, SourceIndex(row.GetSource()));
    }
    // With several sources the pass ends when the last of them has ended.
    void NotifyRowsDone(CRowIterator* source) override
    {
        if (m_sources.size() > 1) {
            CSingleLock lock(&GetPageLock(), true);
            const int index = SourceIndex(source);
            if (index >= 0)
                m_sourcesDone[static_cast<std::size_t>(index)] = true;
            for (bool done : m_sourcesDone)
                if (!done)
                    return;
            m_sourcesDone.assign(m_sources.size(), false);
        }
        CCalcThreadRow::NotifyRowsDone(source);
    }
    bool ReadsEarlierColumnsOnly(const CRowIterator& source) const override
    {
        return m_state && ReadsEarlierColumnsOnlyOf(*m_state, source);
    }

    // --- the steps (the routine's thread) ---
    std::shared_ptr<CRowIterator> GetRowSource() override { return m_sources.empty() ? nullptr : m_sources.front(); }
    void StartPass() override
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        if (!m_state) {
            // Refused before any row: the message, and the pass ends here.
            Flush();
            CCalcThreadRow::NotifyRowsDone(nullptr);
            return;
        }
        if (m_definition.textPage) {
            for (const std::string& line : HeadView().header)
                AddLine(line);
            Flush();
        }
        if (m_definition.mainStep) {
            CThreadProgress progress(*this);
            m_definition.mainStep(*m_state, Inputs(), m_settings, StepExecutor(), progress);
        }
        // Without rows the main step ends the pass.
        if (m_sources.empty())
            CCalcThreadRow::NotifyRowsDone(nullptr);
    }
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        error = false;
        m_furtherPass = false;
        if (!m_state)
            return nullptr;
        CThreadProgress progress(*this);
        if (m_definition.nextPass) {
            // A stop between passes: no further pass, no finish.
            if (IsStopRequested())
                return nullptr;
            if (m_definition.nextPass(*m_state, Inputs(), m_settings, StepExecutor(), progress)) {
                // The pass starts from the routine's thread (WM_CALC_NEXT_ORDER),
                // which serves its page meanwhile.
                m_furtherPass = !IsStopRequested();
                if (m_furtherPass)
                    PostThreadMsg(WM_CALC_NEXT_ORDER);
                return nullptr;
            }
        }
        Result result = m_definition.finish(*m_state, Inputs(), m_settings, progress);
        // A stopped run writes nothing.
        if (IsStopRequested())
            return nullptr;
        // The simulation runs complete the result before anything shows it;
        // a stop during them writes nothing.
        CSimulationRecord record;
        if (m_runs > 0) {
            CExecutor executor(0, &RunStream());
            record = SimulateRows(m_definition, Inputs(), m_settings, m_runs, result, executor, progress);
            EndSimulationProgress();
            if (IsStopRequested())
                return nullptr;
        }
        // The result is kept (with its messages too) and shown through its view.
        m_result = std::move(result);
        m_viewInputs.emplace(Inputs());
        m_view = m_definition.view ? m_definition.view(*m_viewInputs, m_settings, &*m_result) : CRowView();
        for (const std::string& message : m_view.messages)
            MessagePrintf("%s", message.c_str());
        if (!m_view.messages.empty())
            return nullptr;
        if (m_definition.outputs)
            m_outputLines = m_definition.outputs(*this, *m_viewInputs, m_settings, *m_result);
        // The table of the runs, each of their notes after an empty line.
        const std::vector<std::string> notes = SimulationNotes(record);
        if (!m_view.simulationTable.empty()) {
            m_tableLines = m_view.simulationTable;
            for (const std::string& note : notes) {
                m_tableLines.push_back("");
                m_tableLines.push_back(note);
            }
        }
        if (m_definition.textPage) {
            m_view.report.WriteTo(*this);
            // The notes as the runs said them, then the table.
            if (!m_tableLines.empty()) {
                for (const std::string& note : notes)
                    AddLine(note);
                AppendSimulationTable();
                if (m_view.simulationEnd)
                    m_view.simulationEnd(*this);
            }
            Flush();
            // The report is in: the bars are free again.
            SetProgress(0);
        }
        return nullptr;
    }

    // --- the page and the text files ---
    int RowCount() override { return m_result ? m_view.rows : 0; }
    int HeaderLines(std::vector<std::string>& lines) override
    {
        const std::size_t start = lines.size();
        const std::vector<std::string> header = HeadView().header;
        lines.insert(lines.end(), header.begin(), header.end());
        if (!HeadView().page)
            lines.insert(lines.end(), m_outputLines.begin(), m_outputLines.end());
        return static_cast<int>(lines.size() - start);
    }
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override
    {
        const std::size_t start = lines.size();
        if (m_result && m_view.windowHeader) {
            const std::vector<std::string> head = m_view.windowHeader(first, last);
            lines.insert(lines.end(), head.begin(), head.end());
        }
        return static_cast<int>(lines.size() - start);
    }
    void FormatRow(std::string& text, int row) override
    {
        text = m_result && m_view.row ? m_view.row(row) : std::string();
    }
    void FormatFileRow(std::string& text, int row) override
    {
        if (m_result && m_view.fileRow)
            text = m_view.fileRow(row);
        else
            FormatRow(text, row);
    }
    int WriteDbf(CDbfFile& table) override { return m_result && m_view.dbf && m_view.dbf(table) ? 1 : 0; }
    // An empty line, then the table of the runs and their notes.
    void AppendSimulationTable() override
    {
        if (!m_result || m_tableLines.empty())
            return;
        AddLine("");
        for (const std::string& line : m_tableLines)
            AddLine(line);
    }

    // --- a text page (textPage) ---
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override
    {
        return m_definition.textPage ? parent.CreateTextPage() : CCalcThreadRow::CreateResultPage(parent);
    }

protected:
    // --- further passes (nextPass) ---
    bool HasFurtherPass() const override { return m_furtherPass; }
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (message.message != WM_CALC_NEXT_ORDER)
            return CCalcThreadRow::OnCalcMessage(message);
        if (!std::exchange(m_furtherPass, false))
            return true;
        // Stopped since it was asked for: the run ends (Compute finishes
        // nothing then).
        if (IsStopRequested()) {
            RequestFinish();
            return true;
        }
        std::vector<std::shared_ptr<CRowIterator>> sources;
        if (m_definition.rowSources)
            sources = m_definition.rowSources(*m_state);
        // The sources the pass no longer reads are left.
        for (const std::shared_ptr<CRowIterator>& source : m_sources)
            if (std::find(sources.begin(), sources.end(), source) == sources.end())
                source->RemoveConsumer(this);
        {
            CSingleLock lock(&GetPageLock(), true);
            m_sources = std::move(sources);
            m_sourcesDone.assign(m_sources.size(), false);
        }
        // Without rows the pass ends at once.
        if (m_sources.empty())
            CCalcThreadRow::NotifyRowsDone(nullptr);
        for (const std::shared_ptr<CRowIterator>& source : m_sources)
            RestartSource(source);
        return true;
    }

    void OnShowRows(CResultPageLink* page) override
    {
        const CRowView& view = HeadView();
        if (!view.page) {
            CCalcThreadRow::OnShowRows(page);
            return;
        }
        if (!page || page != GetResultPage())
            return;
        int firstRow = 1, firstColumn = 1;
        page->GetRowWindow(firstRow, firstColumn);
        const CRowPageState state {GetStartTime(), GetEndTime(), firstRow, m_outputLines};
        const std::vector<std::string> lines = view.page(state);
        ClearOutput();
        for (const std::string& line : lines)
            AddLine(line);
        Flush();
        // A page of a result drawn: the bars are free again.
        if (m_result)
            SetProgress(0);
    }
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override
    {
        if (!HeadView().file) {
            CCalcThreadRow::OnSaveRows(std::move(request));
            return;
        }
        if (!request)
            return;
        std::string text;
        const int count = std::max(RowCount(), 0);
        const int last = std::min(request->lastRow >= 1 ? request->lastRow : count, count);
        const int first = std::min(request->firstRow >= 1 ? request->firstRow - 1 : 0, last);
        if (!GetEndTime() || !m_result || !request->file
            || !m_view.file(text, first, last)) {
            DiscardSaveRowsRequest(std::move(request));
            return;
        }
        request->file->WriteString(text);
        request->file->Finish();
        request->replacement.Commit();
    }

private:
    CRowRoutineInputs Inputs() const
    {
        CRowRoutineInputs inputs {GetRunContext()};
        inputs.data = GetData();
        inputs.secondData = GetSecondData();
        inputs.referenceGrid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
        if (m_definition.readsStudyArea)
            inputs.studyArea = GetStudyArea(inputs.data);
        inputs.seed = [this] { return GetSeed(); };
        inputs.userStudyArea = HasStudyAreaSetting() ? GetStudyArea(inputs.data) : 0.0;
        inputs.dump = CSimulationDump {SimulationDumpFolder(), m_definition.shortName};
        return inputs;
    }

    // The view of the result, or while the statistic runs the view without
    // one (the header, a page of the routine's own layout).
    const CRowView& HeadView()
    {
        if (m_result)
            return m_view;
        m_headView = CRowView();
        m_headInputs.emplace(Inputs());
        if (m_definition.view)
            m_headView = m_definition.view(*m_headInputs, m_settings, nullptr);
        return m_headView;
    }

    // The state of a pass; a refusal is the page's message, any other
    // failure is kept for the routine's thread to report.
    void Prepare()
    {
        m_state.reset();
        try {
            m_state = std::make_unique<State>(m_definition.prepare(Inputs(), m_settings));
        } catch (const CRoutineRefusal& refusal) {
            MessagePrintf("%s", refusal.what());
        } catch (...) {
            m_error = std::current_exception();
        }
        std::vector<std::shared_ptr<CRowIterator>> sources;
        if (m_state && m_definition.rowSources)
            sources = m_definition.rowSources(*m_state);
        CSingleLock lock(&GetPageLock(), true);
        m_sources = std::move(sources);
        m_sourcesDone.assign(m_sources.size(), false);
    }

    // The executor of the main step and nextPass (the routine's thread): one
    // for all of the routine's runs and passes, so that its workers start
    // once, not once a simulation run.
    CExecutor& StepExecutor()
    {
        if (!m_executor)
            m_executor = std::make_unique<CExecutor>(m_state ? WorkersOf(*m_state) : 0);
        return *m_executor;
    }

    int SourceIndex(const CRowIterator* source) const
    {
        for (std::size_t k = 0; k < m_sources.size(); ++k)
            if (m_sources[k].get() == source)
                return static_cast<int>(k);
        return m_sources.size() == 1 ? 0 : -1;
    }

    const Definition& m_definition;
    Settings m_settings;
    // The pass's state and sources: made before its rows start, read by the
    // row workers during the pass.
    std::unique_ptr<State> m_state;
    std::vector<std::shared_ptr<CRowIterator>> m_sources;
    std::vector<bool> m_sourcesDone; // under the page lock
    std::exception_ptr m_error;
    // The simulation runs the settings ask for.
    int m_runs = 0;
    std::optional<Result> m_result;
    // The view of the result and the inputs it was made from (kept while
    // the view is: its functions may read them); the view without a result
    // while the statistic runs, made anew each time it is asked for.
    std::optional<CRowRoutineInputs> m_viewInputs;
    CRowView m_view;
    std::optional<CRowRoutineInputs> m_headInputs;
    CRowView m_headView;
    // What the outputs said they wrote (outputs).
    std::vector<std::string> m_outputLines;
    // The view's table of the runs and their notes (none without runs).
    std::vector<std::string> m_tableLines;
    // nextPass asked for a further pass, not started yet (the routine's thread).
    bool m_furtherPass = false;
    std::unique_ptr<CExecutor> m_executor; // StepExecutor
};

// A row routine of the definition made from its settings (tests, tools).
template <class Settings, class State, class Result>
std::unique_ptr<CRowRoutineAdapter<Settings, State, Result>> MakeRoutine(
    const CRowRoutineDefinition<Settings, State, Result>& definition, const Settings& settings,
    const CRunContext& context = CRunContext())
{
    return std::make_unique<CRowRoutineAdapter<Settings, State, Result>>(definition, settings, context);
}

// The routine class of a row routine, made from its page's whole record or
// from the sub-record it reads, with the run context.
template <class Settings, class State, class Result>
CRoutineClass RoutineOf(const char* name, const CRowRoutineDefinition<Settings, State, Result>& definition)
{
    return RoutineClass<Settings>(name, [&definition](const Settings& settings, const CRunContext& context) {
        return MakeRoutine(definition, settings, context);
    });
}

template <class Settings, class State, class Result, class PageSettings>
CRoutineClass RoutineOf(
    const char* name, const CRowRoutineDefinition<Settings, State, Result>& definition, Settings PageSettings::*sub)
{
    return RoutineClass<PageSettings>(
        name, [&definition, sub](const PageSettings& settings, const CRunContext& context) {
            return MakeRoutine(definition, settings.*sub, context);
        });
}
