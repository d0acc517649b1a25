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
#include <algorithm>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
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
    // The routine's seed (CCalcThread::SetSeed): a statistic that draws from
    // a generator of its own seeds it from SeedClock() + seed, as the routine
    // thread seeds its own.
    unsigned seed = 0;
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
    // None: the page is one of text. Given: the page has a "Graph" button,
    // which shows this graph of the result of the real data (once computed).
    std::unique_ptr<CGraphData> (*graph)(const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // None: the outputs say nothing in the report. Given: called after
    // `outputs` with the report's writer, for outputs whose failure is a line
    // of the report ("Error: the table ... was not written: ...") and for the
    // report's lines that come after them (its closing "End time" line).
    void (*reportedOutputs)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&) = nullptr;
    // None: the page shows the report. Given: the page shows a window of the
    // result's rows chosen with a slider (rows 1 to windowRows): the report
    // is the first window; a move of the slider has `window` write the
    // page's lines again from the row chosen (from 0); a range of rows saved
    // to a file is the text of savedRows (first and last as the page asks,
    // from 1; 0 or less: from the first, to the last).
    int (*windowRows)(const Result&) = nullptr;
    void (*window)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&, int firstRow) = nullptr;
    std::string (*savedRows)(const CRoutineInputs&, const Settings&, const Result&, int firstRow, int lastRow)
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
        if (m_definition.window)
            return parent.CreateMatrixPage();
        if (m_definition.graph)
            return parent.CreateButtonsPage({"Graph", "", "", ""});
        return CCalcThread::CreateResultPage(parent);
    }

    void ShowGraph(int button) override
    {
        if (m_definition.graph && m_result && GetData())
            ShowGraphWindow(*m_definition.graph(Inputs(*GetData()), m_settings, *m_result));
        else
            CCalcThread::ShowGraph(button);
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
        if (m_definition.window)
            if (CResultPageLink* page = GetResultPage()) {
                page->EnableSliders(true, false);
                page->PostSliderRanges(1, std::max(m_definition.windowRows(*m_result), 1), 1, 2);
            }
    }

protected:
    // The window of rows the page's slider chose.
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (!m_definition.window || message.message != WM_CALC_SHOW_ROWS)
            return CCalcThread::OnCalcMessage(message);
        if (m_result && GetData()) {
            int row = 1, column = 1;
            if (CResultPageLink* page = GetResultPage())
                page->GetRowWindow(row, column);
            ClearOutput();
            CReportWriter report(*this);
            m_definition.window(report, Inputs(*GetData()), m_settings, *m_result, row - 1);
            Flush();
        }
        return true;
    }

    // Rows saved to a file: the text goes in place once complete; without a
    // result (or rows) nothing is written.
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override
    {
        if (!m_definition.savedRows || !m_result || !GetData() || !request || !request->file) {
            CCalcThread::OnSaveRows(std::move(request));
            return;
        }
        request->file->WriteString(
            m_definition.savedRows(Inputs(*GetData()), m_settings, *m_result, request->firstRow, request->lastRow));
        request->file->Finish();
        request->replacement.Commit();
    }

private:
    CRoutineInputs Inputs(const CPointSet& set)
    {
        if (!m_startTime)
            m_startTime = GetStartTime().value_or(std::time(nullptr));
        return CRoutineInputs {set, GetSecondData(), GetRunContext(), GetStudyArea(&set), *m_startTime, GetSeed()};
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
};

// A routine of the definition made from its settings (tests, tools).
template <class Settings, class Result>
std::unique_ptr<CRoutineAdapter<Settings, Result>> MakeRoutine(const CRoutineDefinition<Settings, Result>& definition,
    const Settings& settings, const CRunContext& context = CRunContext())
{
    return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings, context);
}
