#pragma once
// A routine is a statistic that returns a result.
//
// A routine is written as four plain functions over two records of its own:
//   - its Settings: the sub-record of its page's record that it reads (the
//     options named once), copied when the run is planned;
//   - its Result: a named struct holding every number the statistic makes;
//   - the statistic:
//         Result Name(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&)
//     which reads the data sets and the run's settings from the inputs, uses
//     cores only through the executor, steps and polls the progress, and
//     throws (CSpatialException or any std::exception) when it cannot go on;
//   - the report: a function of (inputs, settings, result) writing only
//     through CReportWriter;
//   - optionally the outputs (tables and layers): a function of (inputs,
//     settings, result) writing through the output helpers (LayerOutput.h,
//     GridOutput.h, routines/common/TableOutput.h);
//   - optionally the Monte Carlo envelope: the statistic is called once more
//     on each simulated data set (the simulation driver's sets, see
//     SimulationRuns.h), and the envelope function reports the results of
//     those runs after the report of the real data.
// A CRoutineDefinition gathers them with the routine's names (the results
// tab's caption and file stem, and its page title: both are stored names).
//
// CRoutineAdapter<Settings, Result> is the one routine thread that runs such
// a definition (it derives from CCalcThread, which owns the thread, the
// page, the lines and the simulation data sets). Its Calculate:
//   1. calls the statistic on the run's data on the routine thread;
//   2. when the run was stopped meanwhile, writes nothing (no report, no
//      output: a stopped run leaves nothing behind);
//      the outputs the report tells of (notedOutputs) come next, and a
//      result that failed (failed) fails the run;
//   3. writes the report and hands it to the page;
//   4. with simulation runs and an envelope, calls the statistic on each
//      simulated data set and reports the envelope (a stop ends the runs and
//      writes no envelope);
//   5. writes the outputs (a table or layer that cannot be written is a
//      line of the report, CWriteFailuresInReport; the other outputs stand);
//   6. for a definition that asks for it (recordsEndTime), records the end
//      time once every run has ended and its outputs are written (they are
//      held until then) and closes the report with the "End time" line.
// An exception out of the statistic, the report or the outputs leaves
// Calculate; CCalcThread::Run turns it into the report's error banner
// ("Irrecoverable error: %s", made by ErrorBanner alone), and the program
// goes on. A CRoutineRefusal is shown as it is instead (the message lines of
// a routine that cannot run with its data).
//
// The statistic draws from the run's random stream, executor.Random()
// (platform/Random.h), so a fixed seed gives the same numbers on any number
// of workers.
//
// Pages of other kinds, by optional members of the definition: graph buttons
// and their graphs (graphButtons, graph); rows shown in a window of a matrix
// page that the user moves and saves (rows, window, savedRows; the end time
// is recorded before the window is first shown, or the report is the first
// window: reportIsFirstWindow); outputs that say in the report what they
// could not write (reportedOutputs).
// A window may move over the columns as well (columns, columnWindow: both
// sliders of the matrix page).
//
// Tests call the statistic directly and check the result's fields; a report's
// text is checked through the adapter (one golden report per routine).
// README.md, "Adding a routine", shows one routine from end to end.
#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RunSettings.h"
#include "platform/Executor.h"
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

// What a statistic tells about its progress and asks about a stop.
class CProgress {
public:
    virtual ~CProgress() = default;
    // One step of a hundred.
    virtual void Step() { }
    // A new phase of the computation: the page's title line says what it is
    // (empty: the title alone) and the bar starts again from 0.
    virtual void Phase(const std::string&) { }
    // True once the run was asked to stop: the statistic may return early
    // (its result is then not written).
    virtual bool IsStopped() const { return false; }
    // A statistic that makes its own simulation runs says when each begins:
    // run `run` (from 1) of `runs`. The page's title line names the run and
    // its bar, and the results window's, show the share of the runs done.
    virtual void SimulationRun(int /*run*/, int /*runs*/) { }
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
};

template <class Settings, class Result> struct CRoutineDefinition {
    using SettingsType = Settings;
    using ResultType = Result;

    // The results tab's caption and file stem, and the page title.
    const char* shortName = "";
    const char* longName = "";
    Result (*statistic)(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&) = nullptr;
    void (*report)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // None: the routine writes no table or layer.
    void (*outputs)(const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // None: the routine has no Monte Carlo envelope. The results of the
    // simulated runs, in run order (runs that threw are not among them: the
    // exception ends the routine).
    void (*envelope)(CReportWriter&, const Settings&, const std::vector<Result>&) = nullptr;
    // The simulation runs the settings ask for (none: no run).
    int (*simulationRuns)(const Settings&) = nullptr;
    // Given: once the outputs are written (every run has ended), a result of
    // the real data for which this is true gets the routine's end time
    // recorded (CCalcThread::WriteEndTime: the run's held files go in place,
    // the run owner is told) and the report's closing "End time" line; for
    // another (the report said why there is none) nothing is recorded. None:
    // the report writes its own end time (CReportWriter::EndTime).
    bool (*recordsEndTime)(const Result&) = nullptr;
    // Given, in place of outputs: outputs that say in the report what they
    // could not write (their lines follow the report, before the end time).
    void (*reportedOutputs)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // Given: the result's rows are shown in a window of a matrix page. The
    // number of rows of a result (less than 0: none, the report is all); the
    // window's text from the first row shown (from 1), written anew each time
    // the page's window moves, with the routine's end time and the lines the
    // reported outputs wrote (what could not be written stays in view). That
    // end time is recorded once the outputs are written, and the window then
    // shown (without a matrix page, the window from row 1 follows the
    // report). No window: the matrix page shows the report alone (a result
    // with rows still gets its end time recorded).
    int (*rows)(const Result&) = nullptr;
    void (*window)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&, int firstRow,
        std::time_t endTime, const std::vector<std::string>& outputLines)
        = nullptr;
    // True: the report is the result's first window. The run ends as any
    // other (recordsEndTime; nothing is redrawn then), the page's slider runs
    // over the rows, and the window is written only when the slider moves.
    bool reportIsFirstWindow = false;
    // Given: the rows firstRow..lastRow (from 1; 0 and -1: from the first,
    // to the last) the user saves from the window, written to the open file
    // (the routine's thread closes it). A run without rows saves the page's
    // text. The file goes in place once complete. None: a window's rows are
    // not saved (the file is removed).
    void (*savedRows)(CTextFile&, const CRoutineInputs&, const Settings&, const Result&, int firstRow, int lastRow,
        const std::vector<std::string>& outputLines)
        = nullptr;
    // None: every result of the real data gets its report. Given: a result
    // for which it gives a text is refused: the page shows the text as its
    // message instead of a report, and nothing else is written.
    std::string (*refusal)(const Result&) = nullptr;
    // None: the envelope follows any result of the real data. Given: only a
    // result for which it is true is followed by the simulation runs and the
    // envelope (for another the report said why there is none).
    bool (*hasEnvelope)(const Result&) = nullptr;
    // None: the statistic reads the primary set. Given: the set it reads
    // instead, made from the primary set when the routine is initialised (a
    // projected copy, say; none made: the primary set); the simulated sets
    // are drawn over it.
    std::shared_ptr<CPointSet> (*workingSet)(const CPointSet& data, const Settings&) = nullptr;
    // Given: the outputs of a routine whose report tells what they came to
    // (the features written, the file that failed and why): written after
    // the statistic and before the report, they note that in the result.
    // None: only outputs (after the report) write files. They work on the
    // statistic's executor.
    void (*notedOutputs)(const CRoutineInputs&, const Settings&, Result&, CExecutor&) = nullptr;
    // Given: a result for which this is true belongs to a run that failed
    // (its report says why), so that none of the run's files goes in place.
    // None: only the report's error lines and the error banner fail a run.
    bool (*failed)(const Result&) = nullptr;
    // The captions of a page with graph buttons (all empty: no buttons; an
    // empty caption: no button there) and the graph of a pressed button
    // (0..3), made from the result of the real data (none made: the button
    // does nothing).
    std::array<const char*, 4> graphButtons {};
    std::unique_ptr<CGraphData> (*graph)(const Settings&, const Result&, int button) = nullptr;
    // Given (with rows): the window moves over columns as well, both sliders
    // of the matrix page: the number of columns of a result (the column
    // slider runs over them), and the window's text from the first row and
    // the first column shown (from 1), written in place of window's, with the
    // same end time and output lines. None: the column slider does not move.
    int (*columns)(const Result&) = nullptr;
    void (*columnWindow)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&, int firstRow,
        int firstColumn, std::time_t endTime, const std::vector<std::string>& outputLines)
        = nullptr;
};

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

    void OnInit() override
    {
        if (m_definition.simulationRuns)
            SetSimulationRuns(m_definition.simulationRuns(m_settings));
    }

    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override
    {
        if (m_definition.rows)
            return parent.CreateMatrixPage();
        std::array<std::string, 4> captions;
        bool buttons = false;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            captions[i] = m_definition.graphButtons[i] ? m_definition.graphButtons[i] : "";
            buttons = buttons || !captions[i].empty();
        }
        if (m_definition.graph && buttons)
            return parent.CreateButtonsPage(captions);
        return CCalcThread::CreateResultPage(parent);
    }

    void ShowGraph(int button) override
    {
        if (!m_definition.graph || !m_result)
            return;
        if (const std::unique_ptr<CGraphData> graph = m_definition.graph(m_settings, *m_result, button))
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
            || m_definition.rows(*m_result) < 0)
            return true;
        int firstRow = 1, firstColumn = 1;
        page->GetRowWindow(firstRow, firstColumn);
        ClearOutput();
        CReportWriter report(*this);
        WriteWindow(report, *set, firstRow, firstColumn);
        Flush();
        return true;
    }

    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override
    {
        if (!m_definition.savedRows || !request || !request->file) {
            CCalcThread::OnSaveRows(std::move(request));
            return;
        }
        CTextFile& file = *request->file;
        if (m_result && GetData() && m_definition.rows(*m_result) >= 0) {
            m_definition.savedRows(
                file, Inputs(*GetData()), m_settings, *m_result, request->firstRow, request->lastRow, m_outputLines);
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
        Result result = m_definition.statistic(Inputs(*set), m_settings, executor, progress);
        if (IsStopRequested())
            return;
        if (m_definition.refusal) {
            const std::string refusal = m_definition.refusal(result);
            if (!refusal.empty()) {
                MessagePrintf("%s", refusal.c_str());
                Flush();
                return;
            }
        }
        if (m_definition.notedOutputs) {
            m_definition.notedOutputs(Inputs(*set), m_settings, result, executor);
            if (IsStopRequested())
                return;
        }
        if (m_definition.failed && m_definition.failed(result))
            NoteFailure();
        CReportWriter report(*this);
        m_definition.report(report, Inputs(*set), m_settings, result);
        Flush();
        SetProgress(0);
        if (m_definition.envelope && GetSimulationRuns() > 0
            && (!m_definition.hasEnvelope || m_definition.hasEnvelope(result)) && !Envelope(report, executor, progress))
            return;
        // A table or layer that cannot be written is a line of the report.
        const CWriteFailuresInReport failures(*this);
        if (m_definition.outputs)
            m_definition.outputs(Inputs(*set), m_settings, result);
        if (m_definition.reportedOutputs) {
            const std::size_t reported = GetOutputLines().size();
            m_definition.reportedOutputs(report, Inputs(*set), m_settings, result);
            const std::vector<std::string> lines = GetOutputLines();
            m_outputLines.assign(
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(reported, lines.size())), lines.end());
            Flush();
        }
        if (m_definition.rows && !m_definition.reportIsFirstWindow && m_definition.rows(result) >= 0) {
            m_result = std::move(result);
            ShowRows(m_definition.rows(*m_result));
            return;
        }
        if (m_definition.recordsEndTime && m_definition.recordsEndTime(result)) {
            WriteEndTime();
            Flush();
        }
        m_result = std::move(result);
        if (m_definition.reportIsFirstWindow)
            if (CResultPageLink* page = GetResultPage()) {
                page->EnableSliders(true, m_definition.columns != nullptr);
                page->PostSliderRanges(1, std::max(m_definition.rows(*m_result), 1), 1, ColumnSliderTop());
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
            page->EnableSliders(true, m_definition.columns != nullptr);
            page->PostSliderRanges(1, std::max(1, rows), 1, ColumnSliderTop());
            PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
            return;
        }
        CReportWriter report(*this);
        WriteWindow(report, *GetData(), 1, 1);
        Flush();
    }

    bool HasWindow() const { return m_definition.window || m_definition.columnWindow; }

    // The column slider's top: the result's columns (at least one), or 2 for
    // a slider that does not move (one column).
    int ColumnSliderTop() const
    {
        return m_definition.columns && m_result ? std::max(1, m_definition.columns(*m_result)) : 2;
    }

    // The result's window from the row and the column given (from 1).
    void WriteWindow(CReportWriter& report, const CPointSet& set, int firstRow, int firstColumn)
    {
        const std::time_t endTime = GetEndTime().value_or(0);
        if (m_definition.columnWindow)
            m_definition.columnWindow(
                report, Inputs(set), m_settings, *m_result, firstRow, firstColumn, endTime, m_outputLines);
        else
            m_definition.window(report, Inputs(set), m_settings, *m_result, firstRow, endTime, m_outputLines);
    }

    CRoutineInputs Inputs(const CPointSet& set)
    {
        if (!m_startTime)
            m_startTime = GetStartTime().value_or(std::time(nullptr));
        return CRoutineInputs {set, GetSecondData(), GetRunContext(), GetStudyArea(&set), *m_startTime, GetSeed(),
            GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr, m_workingSet ? m_readData : nullptr};
    }

    // The statistic on each simulated data set, then the envelope's report;
    // false when the run was stopped (nothing more is written).
    bool Envelope(CReportWriter& report, CExecutor& executor, CProgress& progress)
    {
        std::vector<Result> runs;
        const int count = GetSimulationRuns();
        for (int i = 0; i < count && !IsStopRequested(); ++i) {
            PrepareSimulation(i);
            try {
                runs.push_back(m_definition.statistic(Inputs(*GetData()), m_settings, executor, progress));
            } catch (...) {
                // The real data set is back before the error is reported.
                RestoreData();
                EndSimulationProgress();
                throw;
            }
            RestoreData();
        }
        EndSimulationProgress();
        if (IsStopRequested())
            return false;
        m_definition.envelope(report, m_settings, runs);
        Flush();
        return true;
    }

    const Definition& m_definition;
    Settings m_settings;
    std::optional<std::time_t> m_startTime;
    std::optional<Result> m_result;
    // The lines the reported outputs wrote.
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
