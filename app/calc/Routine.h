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
//   3. writes the report and hands it to the page;
//   4. with simulation runs and an envelope, calls the statistic on each
//      simulated data set and reports the envelope (a stop ends the runs and
//      writes no envelope);
//   5. writes the outputs;
//   6. for a definition that asks for it (recordsEndTime), records the end
//      time once every run has ended and its outputs are written (they are
//      held until then) and closes the report with the "End time" line.
// An exception out of the statistic, the report or the outputs leaves
// Calculate; CCalcThread::Run turns it into the report's error banner
// ("Irrecoverable error: %s", made by ErrorBanner alone), and the program
// goes on.
//
// Tests call the statistic directly and check the result's fields; a report's
// text is checked through the adapter (one golden report per routine).
// README.md, "Adding a routine", shows one routine from end to end.
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RunSettings.h"
#include "platform/Executor.h"

class CPointSet;

// The banner a routine's report shows for an exception that ended it:
// "Irrecoverable error: %s" with the exception's text (a CSpatialException's
// message; cut to 1023 characters), "Irrecoverable error!" for anything that
// is no std::exception (exception none, unknown set), empty with neither.
std::string ErrorBanner(const std::exception* exception, bool unknown);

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
};

// The window of rows of a routine whose result is a list of rows (a
// prediction per record, a balanced value per zone): after the main step the
// routine's page is a row page whose slider runs over the rows, and each
// window shows the title line, a rule of 57, "Start time", the definition's
// lines for the window's first row and "End time". A definition that has one
// names it in CRoutineDefinition::rowWindow.
template <class Settings, class Result> struct CRowWindowDefinition {
    // The window's title line and the styles of its time lines.
    const char* title = "";
    CReportStyle start, end;
    // The rows the window runs over; none: the result has no rows to show
    // (the main step failed, and its report says why: the run has failed).
    std::optional<int> (*rows)(const Result&) = nullptr;
    // The window's lines between the start and the end time, from row
    // firstRow (from 1). None: the row page shows the report alone (no
    // window; a result with rows gets its end time recorded).
    std::vector<std::string> (*lines)(const Settings&, const Result&, int firstRow) = nullptr;
};

// Shows a routine's window of rows on its row page (the row page the message
// names, when it is still the routine's): the head's title, a rule, the
// start time, the lines and the end time (CRowWindowDefinition).
void ShowRowWindow(CCalcThread& routine, CResultPageLink* page, const char* title, const CReportStyle& start,
    const CReportStyle& end, const std::function<std::vector<std::string>(int firstRow)>& lines);
// After the main step: the page's row slider over `rows` rows (at least 1)
// and the first window asked for (WM_CALC_SHOW_ROWS to the routine).
void OpenRowWindow(CCalcThread& routine, int rows);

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
    // Given: outputs whose failures the report tells, written after the
    // report (and the envelope) through its writer, which also closes the
    // report (a table that could not be written is a line of it, and what
    // follows is the routine's to say). None: the routine has no such
    // outputs.
    void (*reportedOutputs)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // Given: a result for which this is true belongs to a failed run (its
    // report says why: a refusal of the settings, data it cannot use), and
    // none of its files goes in place.
    bool (*failed)(const Result&) = nullptr;
    // Given: the page has one graph button with this caption (the first of
    // its four), which shows the graph the function fills from the result of
    // the real data (from a result of no values before there is one).
    const char* graphButton = nullptr;
    void (*graph)(CGraphData&, const Settings&, const Result&) = nullptr;
    // Given: the result is shown as a window of rows on a row page
    // (CRowWindowDefinition). After the report and the outputs, a result
    // with rows gets the routine's end time recorded (the windows show it)
    // and the first window; a result without rows fails the run. None: a
    // page of text.
    const CRowWindowDefinition<Settings, Result>* rowWindow = nullptr;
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

private:
    CCalcThread& m_routine;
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

    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override
    {
        if (m_definition.rowWindow)
            return parent.CreateMatrixPage();
        if (!m_definition.graphButton)
            return CCalcThread::CreateResultPage(parent);
        return parent.CreateButtonsPage({m_definition.graphButton, "", "", ""});
    }

    void ShowGraph(int button) override
    {
        if (!m_definition.graph || button != 0)
            return;
        CGraphData graph;
        if (m_result)
            m_definition.graph(graph, m_settings, *m_result);
        else
            m_definition.graph(graph, m_settings, Result());
        ShowGraphWindow(graph);
    }

    void OnInit() override
    {
        if (m_definition.simulationRuns)
            SetSimulationRuns(m_definition.simulationRuns(m_settings));
    }

    void Calculate() override
    {
        CPointSet* set = GetData();
        if (!set)
            throw std::runtime_error("No data set");
        CExecutor executor;
        CThreadProgress progress(*this);
        Result result = m_definition.statistic(Inputs(*set), m_settings, executor, progress);
        if (IsStopRequested())
            return;
        CReportWriter report(*this);
        m_definition.report(report, Inputs(*set), m_settings, result);
        if (m_definition.failed && m_definition.failed(result))
            NoteFailure();
        Flush();
        SetProgress(0);
        if (m_definition.envelope && GetSimulationRuns() > 0 && !Envelope(report, executor, progress))
            return;
        if (m_definition.outputs)
            m_definition.outputs(Inputs(*set), m_settings, result);
        if (m_definition.reportedOutputs) {
            m_definition.reportedOutputs(report, Inputs(*set), m_settings, result);
            Flush();
        }
        if (m_definition.recordsEndTime && m_definition.recordsEndTime(result)) {
            WriteEndTime();
            Flush();
        }
        m_result = std::move(result);
        if (m_definition.rowWindow)
            OpenWindow();
    }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (m_definition.rowWindow && message.message == WM_CALC_SHOW_ROWS) {
            if (m_result && m_windowOpen) {
                const auto* window = m_definition.rowWindow;
                ShowRowWindow(*this, reinterpret_cast<CResultPageLink*>(message.lParam), window->title, window->start,
                    window->end, [&](int firstRow) { return window->lines(m_settings, *m_result, firstRow); });
            }
            return true;
        }
        return CCalcThread::OnCalcMessage(message);
    }

private:
    // The window over the result's rows, or the run failed (no rows).
    void OpenWindow()
    {
        const std::optional<int> rows = m_definition.rowWindow->rows(*m_result);
        if (!rows) {
            NoteFailure();
            return;
        }
        RecordEndTime();
        if (!m_definition.rowWindow->lines)
            return;
        m_windowOpen = true;
        OpenRowWindow(*this, *rows);
    }

    CRoutineInputs Inputs(const CPointSet& set)
    {
        if (!m_startTime)
            m_startTime = GetStartTime().value_or(std::time(nullptr));
        return CRoutineInputs {set, GetSecondData(), GetRunContext(), GetStudyArea(&set), *m_startTime};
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
    // The row window is open (rowWindow; this thread only).
    bool m_windowOpen = false;
};

// A routine of the definition made from its settings (tests, tools).
template <class Settings, class Result>
std::unique_ptr<CRoutineAdapter<Settings, Result>> MakeRoutine(const CRoutineDefinition<Settings, Result>& definition,
    const Settings& settings, const CRunContext& context = CRunContext())
{
    return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings, context);
}
