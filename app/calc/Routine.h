#pragma once
// A routine is a statistic that returns a result.
//
// A routine is written as plain functions over two records of its own:
//   - its Settings: the sub-record of its page's record that it reads (the
//     options named once), copied when the run is planned;
//   - its Result: a named struct holding every number the statistic makes
//     and every figure the report prints;
//   - the statistic:
//         Result Name(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&)
//     which reads the data sets and the run's settings from the inputs, uses
//     cores only through the executor, steps and polls the progress, and
//     throws (CSpatialException or any std::exception) when it cannot go on;
//   - the view: a function of (inputs, settings, result) returning what the
//     routine shows of it, a CRoutineView: the report's lines (written
//     through a CReportWriter over the view's list; ReportView<&Report> makes
//     the view of a routine whose result is its report alone), the refusal,
//     whether the run failed or closes with its end time, the window of rows
//     of a matrix page and the rows saved from it (ShowRowsIn), the graphs of
//     a page with graph buttons (ShowGraphsIn);
//   - optionally the outputs (tables and layers): a function of (report,
//     inputs, settings, result, executor) writing through the output helpers
//     (LayerOutput.h, GridOutput.h, routines/common/TableOutput.h);
//     OutputsOf<&Write> takes a writer of the shorter shapes;
//   - optionally the simulation runs under the routine's null model (a
//     CRoutineSimulation): the statistic is called once more on each set
//     the null model draws, through the simulation engine (Simulation.h),
//     and the runs' summary is taken into the result of the real data
//     before the view reads it.
// A CRoutineDefinition gathers them with the routine's names (the results
// tab's caption and file stem, and its page title: both are stored names)
// and how its page looks (matrixPage, reportIsFirstWindow, graphButtons).
//
// CRoutineAdapter<Settings, Result> is the one routine thread that runs such
// a definition (it derives from CCalcThread, which owns the thread, the
// page, the lines and the simulation data sets); no routine file names it
// or the thread. Its Calculate:
//   1. calls the statistic on the run's data on the routine thread, and
//      keeps the time it ended (CRoutineInputs::statisticEnd);
//   2. with simulation runs, calls the statistic on each set the null model
//      draws (SimulateRoutine) and takes their summary into the result;
//   3. when the run was stopped meanwhile, writes nothing (no report, no
//      output: a stopped run leaves nothing behind); outputs the report
//      tells of (outputsNoted) come next;
//   4. makes the view of the result: a refusal is the page's message and
//      ends the run; a result that failed fails the run; the report goes to
//      the page;
//   5. writes the outputs (a table or layer that cannot be written is a
//      line of the report, CWriteFailuresInReport; the run's other
//      files are then kept back as well, all or none);
//   6. shows the view's rows, or, for a view that asks for it
//      (recordsEndTime), records the end time once every run has ended and
//      its outputs are written (they are held until then) and closes the
//      report with the "End time" line.
// An exception out of the statistic (of the data or of a run), the view or
// the outputs leaves Calculate; CCalcThread::Run turns it into the report's
// error banner ("Irrecoverable error: %s", made by ErrorBanner alone), and
// the program goes on. A CRoutineRefusal is shown as it is instead (the
// message lines of a routine that cannot run with its data).
//
// The statistic draws from the run's random stream, executor.Random()
// (platform/Random.h), so a fixed seed gives the same numbers on any number
// of workers.
//
// Tests call the statistic directly and check the result's fields
// (tests/support/RoutineRun.h: CallStatistic), read a view's parts
// (tests/support/RoutineView.h), and check a report's text through the
// adapter (one golden report per routine). docs/developing.md, "Adding a routine",
// shows one routine from end to end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/GraphData.h"
#include "app/calc/Progress.h"
#include "app/calc/ReportSink.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RunSettings.h"
#include "app/calc/Simulation.h"
#include "data/PointSet.h"
#include "platform/Executor.h"
#include "platform/Random.h"
#include "platform/TextFile.h"

class CPointSet;

// The banner a routine's report shows for an exception that ended it:
// "Irrecoverable error: %s" with the exception's text (a CSpatialException's
// message; cut to 1023 characters), the text alone for a refusal of the
// user's settings or data (IsInputRefusal), "Irrecoverable error!" for
// anything that is no std::exception (exception none, unknown set), empty
// with neither.
std::string ErrorBanner(const std::exception* exception, bool unknown);

// A statistic (or the outputs) that refuses its data throws a
// CRoutineRefusal: each line of its text becomes a message line of the
// routine as written (the page shows them instead of the report), without
// the error banner; nothing more is written and the run has failed.
class CRoutineRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a statistic reads besides its settings: the data sets and the run's
// shared settings, the study area (in the square of the primary set's data
// unit) and the time the computation began.
struct CRoutineInputs {
    const CPointSet& data;
    const CPointSet* secondData = nullptr;
    const CRunContext& context;
    double studyArea = 0.0;
    std::time_t startTime = 0;
    // The routine's seed (CCalcThread::SetSeed): a statistic that draws from
    // a generator of its own seeds it from SeedClock() + seed, as the routine
    // thread seeds its run stream.
    unsigned seed = 0;
    // The run's reference grid (CRunOwner::GetReferenceGrid; none outside a
    // run or when the run has none).
    const CPointSet* referenceGrid = nullptr;
    // The primary set as it was read, when the statistic reads a set made
    // from it (CRoutineDefinition::workingSet); none otherwise.
    const CPointSet* readData = nullptr;
    // The simulation run (from 1) whose simulated set `data` is; 0: the data.
    int simulationRun = 0;
    // When the statistic of the data ended: the adapter's record of the run,
    // for the view (0: none recorded, as on no thread).
    std::time_t statisticEnd = 0;
};

// What a routine shows, made by its view from the result of the real data.
// The adapter renders it: the report (or the refusal instead), the window of
// rows of a matrix page and the rows the user saves from it, and the graphs of
// a page with graph buttons. The functions read the result, the settings and
// the inputs the view was made from: the adapter keeps them while it keeps
// the view.
struct CRoutineView {
    // Not empty: the result is refused. The page shows the text as its
    // message instead of a report, and nothing else is written.
    std::string refusal;
    // The report's lines (written through a CReportWriter over it: the
    // report writer's rows, the sample size, the times, the errors).
    CReportLineList report;
    // The result belongs to a run that failed (the report says why): none of
    // the run's files goes in place.
    bool failed = false;
    // Once the outputs are written (every run has ended) the routine's end
    // time is recorded (the run's held files go in place, the run owner is
    // told) and the report closed with the "End time" line. False: the
    // report wrote its own end time, or said why there is none.
    bool recordsEndTime = false;
    // The rows shown in a window of a matrix page (CRoutineDefinition::
    // matrixPage): how many (less than 0: none, the report is all) and how
    // many columns the window moves over (0: the column slider does not
    // move); the window's text from the first row and column shown (from 1),
    // written anew each time the window moves, with the routine's end time
    // and the lines the outputs wrote (what could not be written stays in
    // view); the rows firstRow..lastRow (from 1; 0 and -1: from the first, to
    // the last) the user saves, written to the open file (none: a window's
    // rows are not saved).
    int rows = -1;
    int columns = 0;
    std::function<void(CReportWriter&, int firstRow, int firstColumn, std::time_t endTime,
        const std::vector<std::string>& outputLines)>
        window;
    std::function<void(CTextFile&, int firstRow, int lastRow, const std::vector<std::string>& outputLines)> savedRows;
    // The graph of a pressed button (0..3; none made: the button does nothing).
    std::function<std::unique_ptr<CGraphData>(int button)> graph;
};

// The simulation runs of a routine under its null model (Simulation.h); a
// row routine's (RowRoutine.h: CRowRoutineSimulation) take its own inputs.
template <class Settings, class Result, class Inputs = CRoutineInputs> struct CRoutineSimulation {
    // The null model: run k's simulated data set (k from 1), drawn from the
    // run stream in run order on the routine's thread with the inputs of the
    // data; a model that dumps its sets notes a failure in the record. None:
    // the routine has no such runs.
    std::unique_ptr<CPointSet> (*nullModel)(
        const Inputs& inputs, const Settings&, int run, CRandomStream& stream, CSimulationRecord& record)
        = nullptr;
    // The values of a result that the runs rank: the data's (none: no runs
    // follow it) and each run's (none: the run was cut short).
    std::vector<double> (*values)(const Result&) = nullptr;
    // The ranks of the envelopes, whether the summary keeps the runs'
    // values, and whether the runs go one at a time with all the workers
    // (CSimulation).
    CRankRule rule = CRankRule::FromEachEnd;
    bool keepValues = false;
    bool oneRunAtATime = false;
    // Takes the runs' summary into the result of the data.
    void (*summary)(const Inputs&, const Settings&, Result& result, CSimulationSummary summary) = nullptr;
};

// The engine's runs of a routine's record: its run count, rank rule, kept
// values and one run at a time; the caller gives the draw and the statistic.
template <class Settings, class Result, class Inputs>
CSimulation<std::unique_ptr<CPointSet>> EngineRunsOf(const CRoutineSimulation<Settings, Result, Inputs>& routine, int runs)
{
    CSimulation<std::unique_ptr<CPointSet>> simulation;
    simulation.runs = runs;
    simulation.rule = routine.rule;
    simulation.keepValues = routine.keepValues;
    simulation.oneRunAtATime = routine.oneRunAtATime;
    return simulation;
}

template <class Settings, class Result> struct CRoutineDefinition {
    using SettingsType = Settings;
    using ResultType = Result;

    // The results tab's caption and file stem, and the page title.
    const char* shortName = "";
    const char* longName = "";
    Result (*statistic)(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&) = nullptr;
    // What the routine shows of the result of the real data.
    CRoutineView (*view)(const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // The tables and layers of the result: written after the report (what
    // they write to the report follows it; a table or layer
    // that cannot be written is a line of the report, and those lines stay in
    // the window of rows), or before the report when outputsNoted (the
    // result then notes what they came to, for the report to tell). None:
    // the routine writes no table or layer.
    // They work on the statistic's executor.
    void (*outputs)(CReportWriter&, const CRoutineInputs&, const Settings&, Result&, CExecutor&) = nullptr;
    // The simulation runs the settings ask for (none: no run).
    int (*simulationRuns)(const Settings&) = nullptr;
    // None: the statistic reads the primary set. Given: the set it reads
    // instead, made from the primary set when the routine is initialised (a
    // projected copy, say; none made: the primary set); the simulated sets
    // are drawn over it.
    std::shared_ptr<CPointSet> (*workingSet)(const CPointSet& data, const Settings&) = nullptr;
    // Given (its null model named): the routine's simulation runs go through
    // the simulation engine (SimulateRoutine) and their summary is taken into
    // the result of the data before any view reads it.
    CRoutineSimulation<Settings, Result> simulation {};

    // --- how it is shown ---
    // True: the outputs are written before the report (see outputs).
    bool outputsNoted = false;
    // True: the page is a matrix page whose window moves over the view's rows.
    bool matrixPage = false;
    // True: the report is the result's first window. The run ends as any
    // other (recordsEndTime; nothing is redrawn then), the page's slider runs
    // over the rows, and the window is written only when the slider moves.
    bool reportIsFirstWindow = false;
    // The captions of a page with graph buttons (all empty: no buttons; an
    // empty caption: no button there).
    std::array<const char*, 4> graphButtons {};
};

// The view of a routine whose result shows as its report alone:
//     .view = ReportView<MoranReport>
template <auto Report> struct CReportViewOf;
template <class Settings, class Result,
    void (*Report)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&)>
struct CReportViewOf<Report> {
    static CRoutineView View(const CRoutineInputs& inputs, const Settings& settings, const Result& result)
    {
        CRoutineView view;
        CReportWriter writer(view.report);
        Report(writer, inputs, settings, result);
        return view;
    }
};
template <auto Report> inline constexpr auto ReportView = &CReportViewOf<Report>::View;

// A view's window of rows written by a routine's functions of its inputs,
// settings and result: the window from the first row shown (from 1), and the
// rows the user saves (none: not saved). The view reads them by reference.
template <class Settings, class Result>
void ShowRowsIn(CRoutineView& view, const CRoutineInputs& inputs, const Settings& settings, const Result& result,
    int rows,
    std::type_identity_t<void (*)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&, int firstRow,
        std::time_t endTime, const std::vector<std::string>& outputLines)>
        window,
    std::type_identity_t<void (*)(CTextFile&, const CRoutineInputs&, const Settings&, const Result&, int firstRow,
        int lastRow, const std::vector<std::string>& outputLines)>
        saved
    = nullptr)
{
    view.rows = rows;
    if (window)
        view.window = [&inputs, &settings, &result, window](CReportWriter& report, int firstRow, int,
                          std::time_t endTime, const std::vector<std::string>& outputLines) {
            window(report, inputs, settings, result, firstRow, endTime, outputLines);
        };
    if (saved)
        view.savedRows = [&inputs, &settings, &result, saved](CTextFile& file, int firstRow, int lastRow,
                             const std::vector<std::string>& outputLines) {
            saved(file, inputs, settings, result, firstRow, lastRow, outputLines);
        };
}

// A view's graphs made by a routine's function of its settings and result.
template <class Settings, class Result>
void ShowGraphsIn(CRoutineView& view, const Settings& settings, const Result& result,
    std::type_identity_t<std::unique_ptr<CGraphData> (*)(const Settings&, const Result&, int button)> graph)
{
    view.graph = [&settings, &result, graph](int button) { return graph(settings, result, button); };
}

// The outputs of a writer of the result's tables and layers of any of its
// shapes: (inputs, settings, result); (report, inputs, settings, result),
// which writes what it came to into the report; (inputs, settings, result to
// note what it came to in), and the same on the statistic's executor:
//     .outputs = OutputsOf<&WriteSdeLayers>
template <auto Write> struct COutputsOf;
template <class Settings, class Result, void (*Write)(const CRoutineInputs&, const Settings&, const Result&)>
struct COutputsOf<Write> {
    static void Outputs(
        CReportWriter&, const CRoutineInputs& inputs, const Settings& settings, Result& result, CExecutor&)
    {
        Write(inputs, settings, result);
    }
};
template <class Settings, class Result,
    void (*Write)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&)>
struct COutputsOf<Write> {
    static void Outputs(
        CReportWriter& report, const CRoutineInputs& inputs, const Settings& settings, Result& result, CExecutor&)
    {
        Write(report, inputs, settings, result);
    }
};
template <class Settings, class Result, void (*Write)(const CRoutineInputs&, const Settings&, Result&)>
    requires(!std::is_const_v<Result>)
struct COutputsOf<Write> {
    static void Outputs(
        CReportWriter&, const CRoutineInputs& inputs, const Settings& settings, Result& result, CExecutor&)
    {
        Write(inputs, settings, result);
    }
};
template <class Settings, class Result,
    void (*Write)(const CRoutineInputs&, const Settings&, Result&, CExecutor&)>
    requires(!std::is_const_v<Result>)
struct COutputsOf<Write> {
    static void Outputs(
        CReportWriter&, const CRoutineInputs& inputs, const Settings& settings, Result& result, CExecutor& executor)
    {
        Write(inputs, settings, result, executor);
    }
};
template <auto Write> inline constexpr auto OutputsOf = &COutputsOf<Write>::Outputs;

// The simulation runs of a definition with a null model, wherever the
// statistic runs (the adapter, RipleyK, tests): when the result of the data
// has values to rank, the engine (Simulate) draws the runs' sets with the
// null model and computes the statistic of each (inputs.simulationRun k)
// side by side; the summary goes into the result (after a stop, of the runs
// that ended). False when the progress said stop.
template <class Settings, class Result>
bool SimulateRoutine(const CRoutineDefinition<Settings, Result>& definition, const CRoutineInputs& inputs,
    const Settings& settings, int runs, Result& result, CExecutor& executor, CProgress& progress)
{
    const CRoutineSimulation<Settings, Result>& routine = definition.simulation;
    if (!routine.nullModel || runs < 1 || routine.values(result).empty())
        return true;
    CSimulation<std::unique_ptr<CPointSet>> simulation = EngineRunsOf(routine, runs);
    simulation.draw = [&](int run, CRandomStream& stream, CSimulationRecord& record) {
        return routine.nullModel(inputs, settings, run, stream, record);
    };
    simulation.statistic = [&](std::unique_ptr<CPointSet>& set, int run, CExecutor& runExecutor, CProgress& stop) {
        const CRoutineInputs runInputs {*set, inputs.secondData, inputs.context, inputs.studyArea, inputs.startTime,
            inputs.seed, inputs.referenceGrid, inputs.readData, run};
        return routine.values(definition.statistic(runInputs, settings, runExecutor, stop));
    };
    routine.summary(inputs, settings, result, Simulate(simulation, executor, progress));
    return !progress.IsStopped();
}

// The progress of a routine thread: its page's bar and its stop flag.
class CThreadProgress : public CProgress {
public:
    explicit CThreadProgress(CCalcThread& routine) : m_routine(routine) { }
    void Step() override { m_routine.StepProgress(); }
    void Phase(const std::string& text) override
    {
        m_routine.SetStatusText(text, true);
        m_routine.SetProgress(0);
    }
    bool IsStopped() const override { return m_routine.IsStopRequested(); }
    void SimulationRun(int run, int runs) override
    {
        m_runsShown = true;
        m_routine.ShowSimulationRun(run, runs);
    }
    // The statistic's runs have ended with it: the bars are the routine's again.
    ~CThreadProgress() override
    {
        if (m_runsShown)
            m_routine.EndSimulationProgress();
    }
    CThreadProgress(const CThreadProgress&) = delete;
    CThreadProgress& operator=(const CThreadProgress&) = delete;

private:
    CCalcThread& m_routine;
    bool m_runsShown = false;
};

template <class Settings, class Result> class CRoutineAdapter : public CCalcThread {
public:
    using Definition = CRoutineDefinition<Settings, Result>;

    CRoutineAdapter(const Definition& definition, const Settings& settings, const CRunContext& context = CRunContext())
        : m_definition(definition), m_settings(settings)
    {
        SetRunContext(context);
    }

    const Settings& GetSettings() const { return m_settings; }
    // The result of the real data, once computed.
    const std::optional<Result>& GetResult() const { return m_result; }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = m_definition.shortName;
        longName = m_definition.longName;
    }

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override
    {
        m_readData = data;
        m_workingSet.reset();
        if (m_definition.workingSet && data)
            m_workingSet = m_definition.workingSet(*data, m_settings);
        CCalcThread::Init(m_workingSet ? m_workingSet.get() : data, secondData, owner);
    }

    void OnInit() override { m_runs = m_definition.simulationRuns ? m_definition.simulationRuns(m_settings) : 0; }
    // The simulation runs the settings ask for (known once initialised).
    int GetSimulationRuns() const { return m_runs; }

    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override
    {
        if (m_definition.matrixPage)
            return parent.CreateMatrixPage();
        std::array<std::string, 4> captions;
        bool buttons = false;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            captions[i] = m_definition.graphButtons[i] ? m_definition.graphButtons[i] : "";
            buttons = buttons || !captions[i].empty();
        }
        if (buttons)
            return parent.CreateButtonsPage(captions);
        return CCalcThread::CreateResultPage(parent);
    }

    void ShowGraph(int button) override
    {
        if (!m_result || !m_view.graph)
            return;
        if (const std::unique_ptr<CGraphData> graph = m_view.graph(button))
            ShowGraphWindow(*graph);
    }

    void Calculate() override
    {
        try {
            CalculateResult();
        } catch (const CRoutineRefusal& refusal) {
            std::istringstream lines(refusal.what());
            for (std::string line; std::getline(lines, line);)
                MessagePrintf("%s", line.c_str());
            Flush();
        }
    }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (message.message != WM_CALC_SHOW_ROWS || !HasWindow())
            return CCalcThread::OnCalcMessage(message);
        CResultPageLink* page = GetResultPage();
        CPointSet* set = GetData();
        // A result without rows keeps its report (the reason there are none).
        if (!page || page != reinterpret_cast<CResultPageLink*>(message.lParam) || !m_result || !set
            || m_view.rows < 0)
            return true;
        int firstRow = 1, firstColumn = 1;
        page->GetRowWindow(firstRow, firstColumn);
        ClearOutput();
        CReportWriter report(*this);
        WriteWindow(report, firstRow, firstColumn);
        Flush();
        return true;
    }

    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override
    {
        if (!m_definition.matrixPage || !request || !request->file || (m_result && !m_view.savedRows)) {
            CCalcThread::OnSaveRows(std::move(request));
            return;
        }
        CTextFile& file = *request->file;
        if (m_result && m_view.rows >= 0) {
            m_view.savedRows(file, request->firstRow, request->lastRow, m_outputLines);
        } else {
            // A run that ended early saves what its page shows: the reason.
            for (const std::string& line : GetOutputLines())
                file.WriteString(line + "\n");
            file.WriteString("\n");
        }
        file.Finish();
        request->replacement.Commit();
    }

private:
    void CalculateResult()
    {
        CPointSet* set = GetData();
        if (!set)
            throw std::runtime_error("No data set");
        CExecutor executor(0, &RunStream());
        CThreadProgress progress(*this);
        m_result.reset();
        m_inputs.emplace(Inputs(*set));
        Result result = m_definition.statistic(*m_inputs, m_settings, executor, progress);
        m_inputs->statisticEnd = std::time(nullptr);
        if (IsStopRequested())
            return;
        // The runs under the routine's null model complete the result before
        // anything shows it; a stop during them writes nothing.
        const bool simulated
            = SimulateRoutine(m_definition, *m_inputs, m_settings, m_runs, result, executor, progress);
        EndSimulationProgress();
        if (!simulated || IsStopRequested())
            return;
        CReportWriter report(*this);
        if (m_definition.outputs && m_definition.outputsNoted) {
            m_definition.outputs(report, *m_inputs, m_settings, result, executor);
            if (IsStopRequested())
                return;
        }
        // The result is kept from here, and shown through its view.
        m_result = std::move(result);
        m_view = m_definition.view ? m_definition.view(*m_inputs, m_settings, *m_result) : CRoutineView();
        if (!m_view.refusal.empty()) {
            MessagePrintf("%s", m_view.refusal.c_str());
            Flush();
            m_result.reset();
            return;
        }
        if (m_view.failed)
            NoteFailure();
        // The files go in place once the outputs that follow the report are
        // written too (all of the run's or none), not where the report's end
        // time stands.
        std::optional<CSettleAfterOutputs> settleLater;
        if (m_definition.outputs && !m_definition.outputsNoted)
            settleLater.emplace(*this);
        m_view.report.WriteTo(*this);
        Flush();
        SetProgress(0);
        if (m_definition.outputs && !m_definition.outputsNoted) {
            // A table or layer that cannot be written is a line of the
            // report; what the outputs write stays in the window of rows.
            const CWriteFailuresInReport failures(*this);
            const std::size_t reported = GetOutputLines().size();
            m_definition.outputs(report, *m_inputs, m_settings, *m_result, executor);
            const std::vector<std::string> lines = GetOutputLines();
            m_outputLines.assign(
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(reported, lines.size())), lines.end());
            settleLater.reset();
            Flush();
        }
        if (m_definition.matrixPage && !m_definition.reportIsFirstWindow && m_view.rows >= 0) {
            ShowRows(m_view.rows);
            return;
        }
        if (m_view.recordsEndTime) {
            WriteEndTime();
            Flush();
        }
        if (m_definition.reportIsFirstWindow)
            if (CResultPageLink* page = GetResultPage()) {
                page->EnableSliders(true, m_view.columns > 0);
                page->PostSliderRanges(1, std::max(m_view.rows, 1), 1, ColumnSliderTop());
            }
    }

    // The rows of the result: the page's sliders run over them and the
    // routine's thread writes their window (the window of row 1 at once
    // without a matrix page).
    void ShowRows(int rows)
    {
        SetProgress(0);
        RecordEndTime();
        if (!HasWindow())
            return;
        if (CResultPageLink* page = GetResultPage(); page && page->IsMatrixPage()) {
            page->EnableSliders(true, m_view.columns > 0);
            page->PostSliderRanges(1, std::max(1, rows), 1, ColumnSliderTop());
            PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
            return;
        }
        CReportWriter report(*this);
        WriteWindow(report, 1, 1);
        Flush();
    }

    bool HasWindow() const { return m_result && m_view.window; }

    // The column slider's top: the result's columns (at least one), or 2 for
    // a slider that does not move (one column).
    int ColumnSliderTop() const { return m_view.columns > 0 && m_result ? m_view.columns : 2; }

    // The result's window from the row and the column given (from 1).
    void WriteWindow(CReportWriter& report, int firstRow, int firstColumn)
    {
        m_view.window(report, firstRow, firstColumn, GetEndTime().value_or(0), m_outputLines);
    }

    CRoutineInputs Inputs(const CPointSet& set)
    {
        if (!m_startTime)
            m_startTime = GetStartTime().value_or(std::time(nullptr));
        return CRoutineInputs {set, GetSecondData(), GetRunContext(), GetStudyArea(&set), *m_startTime, GetSeed(),
            GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr, m_workingSet ? m_readData : nullptr};
    }

    const Definition& m_definition;
    Settings m_settings;
    int m_runs = 0;
    std::optional<std::time_t> m_startTime;
    std::optional<Result> m_result;
    // The inputs of the real data's statistic, and the view of its result
    // (kept while the result is: the view's functions read them).
    std::optional<CRoutineInputs> m_inputs;
    CRoutineView m_view;
    // The lines the outputs wrote after the report.
    std::vector<std::string> m_outputLines;
    // The primary set as read, and the set made from it (workingSet).
    const CPointSet* m_readData = nullptr;
    std::shared_ptr<CPointSet> m_workingSet;
};

// A routine of the definition made from its settings (tests, tools).
template <class Settings, class Result>
std::unique_ptr<CRoutineAdapter<Settings, Result>> MakeRoutine(const CRoutineDefinition<Settings, Result>& definition,
    const Settings& settings, const CRunContext& context = CRunContext())
{
    return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings, context);
}

// The routine class of a routine, made from its page's whole record or from
// the sub-record it reads, with the run context, so that a row holds each
// class it starts in one expression:
//     SwitchRow(26, RoutineOf("CCalcIncidentDetection", kForecastRoutine), &CTimeSeriesSettings::on)
// The name labels the routine; nothing finds the routine by it.
template <class Settings, class Result>
CRoutineClass RoutineOf(const char* name, const CRoutineDefinition<Settings, Result>& definition)
{
    return RoutineClass<Settings>(name, [&definition](const Settings& settings, const CRunContext& context) {
        return MakeRoutine(definition, settings, context);
    });
}

template <class Settings, class Result, class PageSettings>
CRoutineClass RoutineOf(
    const char* name, const CRoutineDefinition<Settings, Result>& definition, Settings PageSettings::*sub)
{
    return RoutineClass<PageSettings>(
        name, [&definition, sub](const PageSettings& settings, const CRunContext& context) {
            return MakeRoutine(definition, settings.*sub, context);
        });
}
