#pragma once
// The base of every statistical routine. One object is one worker thread that
// runs one routine on the data sets of one computation: the run controller
// creates it suspended, initialises it on its own thread (Init), gives it a
// seed and resumes it. The routine writes its report (output lines) and its
// validation and error messages (message lines, shown instead of the report
// when there are any) and hands copies of them to its result page (Flush). It
// reports progress on its page and on the results window's shared bar, and
// stops when asked. After its computation the thread does not end: it keeps
// serving its page through thread messages (refresh, graphs, rows) until the
// page closes, and then tells the run controller that it has ended.
//
// Its computation runs in Calculate, which routines override (the adapters
// of Routine.h and RowRoutine.h); their Monte Carlo runs go through the one
// simulation engine (Simulate, Simulation.h), whose runs the thread shows on
// its bars (ShowSimulationRun).
//
// The class's members are defined by concern: the thread, its messages and
// its page in CalcThread.cpp; the report lines in CalcThreadReport.cpp (over
// CRoutineReport); tables and grids in CalcThreadOutput.cpp (over
// GridOutput.h); the plain driver, the end time and the simulation runs'
// progress in CalcThreadSimulation.cpp.
//
// Locks: the page lock ("CMainResultDlg-%08p" with this object's address)
// guards the stop flag, the data set, the page
// registration and the row flags of row routines; it is never held while anything waits for the user-interface
// thread (nothing here does: pages are reached through CResultPageLink, which
// never waits). Routines that estimate take the estimation lock
// "Regression", shared by every running copy of the program, around their
// estimation; its handle is made when a routine first asks for it.
//
// A run's files are held back until it ends (CHeldReplacements): every file a
// writer of the routine's thread commits (a table, a layer, a text) stays
// under its temporary name while the routine computes, and all of them go in
// place together when the run ends without failure, or are removed when it
// fails, so that a run that fails replaces no earlier output. A run has
// failed when it has message lines (ReportError, an exception), reported an
// error through the report writer, shown the error banner
// (kErrorBanner) or noted its failure (NoteFailure). The run ends when it
// records its end time (SettleOutputs); files the user saves afterwards from
// the page go in place at once. An output that could not be written (a
// write failure noted on the routine's thread: a layer, grid or table the
// report says it could not write) keeps all of the run's files back as
// well, so that the folder never holds some files of the new run beside
// others of an earlier one. The report ends with lines that name each file
// the run put in place and each it could not write (OutputFileLines), kept
// when the routine rebuilds its page.
//
// No Qt here: routines build and test without the user interface.
#include <array>
#include <atomic>
#include <cstdarg>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/calc/CalcResult.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/ReportSink.h"
#include "app/calc/ResultPageLink.h"
#include "app/calc/RoutineReport.h"
#include "app/calc/RunOwner.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SimulationRuns.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "platform/Messages.h"
#include "platform/Random.h"
#include "platform/SyncObjects.h"
#include "platform/Thread.h"

class CDbfFile;
class CGraphData;
class CPointSet;

// While it lives, outputs that cannot be written on the calling thread
// (ReportLayerFailure, SayWriteFailure) are lines of the routine's report;
// the run goes on, but its files are all kept back at its end. Routine threads have it while they run.
class CWriteFailuresInReport {
public:
    explicit CWriteFailuresInReport(CCalcThread& routine);
    // The handler before it is back.
    ~CWriteFailuresInReport();
    CWriteFailuresInReport(const CWriteFailuresInReport&) = delete;
    CWriteFailuresInReport& operator=(const CWriteFailuresInReport&) = delete;

private:
    WriteFailureHandler m_previous;
};

class CCalcThread;

// While one lives, a routine's files are not settled where its report asks
// for it (the report's end time, CReportWriter::EndTime), but when it ends,
// if anything asked meanwhile: a routine whose outputs are written after
// its report (and its simulation runs) puts them in place with the others.
class CSettleAfterOutputs {
public:
    explicit CSettleAfterOutputs(CCalcThread& routine);
    ~CSettleAfterOutputs();
    CSettleAfterOutputs(const CSettleAfterOutputs&) = delete;
    CSettleAfterOutputs& operator=(const CSettleAfterOutputs&) = delete;

private:
    CCalcThread& m_routine;
    int m_exceptions;
};

class CCalcThread : public CThread, public CRunOutputs {
public:
    CCalcThread();
    // The thread must have ended (or never started). Frees the lines and
    // gives up the page.
    ~CCalcThread() override;

    // --- operations routines override, in this order ---
    // On the run controller's thread while the thread is suspended: keeps the
    // data sets and the owner, notes the start time, makes the result page
    // through the owner's factory, names it and tells it which thread serves
    // it, copies the settings the routine needs (the study area), then
    // OnInit. Overrides copy their pages' settings here.
    virtual void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner);
    // Frees the start and end time; overrides free their own buffers first,
    // then call this.
    virtual void Cleanup();
    // Under the page lock: sets the stop flag; true only if it was not set.
    virtual bool RequestStop();
    // Stops once: asks the page window to close (which stops the routine and
    // ends its thread), or, without a window, ends the thread directly. A
    // second call does nothing.
    virtual void Stop();
    // "Stat" and "Statistical Analysis": the tab caption and file stem, and
    // the page title.
    virtual void GetName(std::string& shortName, std::string& longName);
    // The plain driver: Validate, PrintHeader, Compute, PrintResult, the end
    // time.
    virtual void Calculate();
    // MessagePrintf (text) then Flush.
    virtual void ReportError(const std::string& text);
    // A page of text; routines with graph buttons or rows make other pages.
    virtual CResultPagePtr CreateResultPage(CResultPageFactory& parent);
    // Writes the routine's table (SaveOutput, codes 128 and 512); returns 0.
    virtual int WriteDbf(CDbfFile& table);
    // The grid and one value per cell for grid outputs; false: none.
    virtual bool GetGridOutput(const CPointSet*& grid, std::span<const double>& values);
    virtual void OnInit();
    // False ends the computation; routines write their reasons with
    // MessagePrintf first.
    virtual bool Validate();
    virtual void PrintHeader();
    // The routine's statistic; sets error and returns none in the base.
    virtual std::unique_ptr<CCalcResult> Compute(bool& error);
    virtual void PrintResult(const CCalcResult* result);
    // A graph button of the page was pressed (0..3).
    virtual void ShowGraph(int button);
    // Run `run` (from 1) of `runs` begins: the page's title line names it
    // ("Running simulation #k of N..."), and the page's bar and the results
    // window's show the share of the runs done; the statistic's own steps
    // move neither until EndSimulationProgress. Thousands of short runs are
    // shown in part (CSimulationRunMeter).
    void ShowSimulationRun(int run, int runs);
    // The runs have ended: the bars are the routine's again.
    void EndSimulationProgress();

    // --- report and message lines ---
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddLine(const std::string& text) override;
    // MessagePrintf of the text as it is.
    void AddMessage(const std::string& text) override;
    // Appends to the message list, then SetProgress (0).
    void MessagePrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ClearOutput();
    void ClearMessages();
    bool RemoveLastOutputLine();
    // label + local time "%I:%M:%S %p, %m/%d/%Y".
    void AddTimeLine(const std::string& label);
    void AddTimeLineAt(const std::string& label, std::time_t time);
    // Notes the end time of the routine's computation: called once it has
    // ended, its simulation runs too. The run owner is told (RoutineFinished).
    void RecordEndTime();
    // Every run has ended: RecordEndTime, then an empty line and the
    // report's "End time" line at that time.
    void WriteEndTime();
    // "%s:  %.2f %s" with the short name of the data unit; for degrees
    // (distances in metres) ", %.2f ft, %.5f mi" follows on the same line.
    void AddDistanceLine(const std::string& label, double value, int dataUnit);
    // "%s:  %.2f sq %s"; for degrees (square metres) two lines follow,
    // indented by the label's length plus 3: "%.2f sq ft" and "%.5f sq mi".
    void AddAreaLine(const std::string& label, double value, int dataUnit);
    // Metres to feet and miles (squared: square metres to square feet and miles).
    static void ConvertToFeetMiles(double value, double& feet, double& miles, bool squared);
    std::vector<std::string> GetOutputLines() const override;
    std::vector<std::string> GetMessageLines() const;
    bool HasMessages() const;

    // Unless the routine is stopping or has no page: hands the page a copy
    // of the message lines (when there are any) or else of the output lines,
    // and posts WM_CALC_FLUSH to this thread.
    void Flush();
    // Stored 0..100 (anything above 100, negative values too, becomes 100).
    // 0, or any message line, releases the shared bar; otherwise the page's
    // bar moves, and so does the shared bar while this routine holds or can
    // take it, with the page's title line. After ComputationEnded the page's
    // bar shows 0 as full (the routine is done).
    void SetProgress(int percent);
    void StepProgress() { SetProgress(GetProgress() + 1); }
    int GetProgress() const { return m_nProgress.load(); }
    // The page's title line (see CResultPageLink::SetStatusText).
    void SetStatusText(const std::string& text, bool fromLongName);

    // The study area in the square of the set's data unit: the area the user
    // gave (copied at Init), converted from its unit; without one the
    // bounding-box area of the set (of the current data set when none).
    double GetStudyArea(const CPointSet* set = nullptr) const;
    bool HasStudyAreaSetting() const { return m_dStudyAreaSetting > 0.0; }
    // The Options page's dump of simulated data sets, copied at Init.
    bool IsDumpingSimulations() const { return m_bDumpSimulations; }
    const std::string& GetDumpFolder() const { return m_dumpFolder; }
    std::string SimulationDumpFolder() const override { return IsDumpingSimulations() ? GetDumpFolder() : std::string(); }

    // Tables and grids by the selector's format code (see the .cpp).
    int SaveOutput(const COutputSelection& selector, bool close, const std::string& stem = std::string());
    int SaveGridOutput(int code, const std::string& fileName, const CPointSet& grid, std::span<const double> values,
                       const std::string& projection);
    // The same by a page's output selection: a MapInfo layer of the cells
    // carries the selection's projection and CoordSys clause.
    int SaveGridOutput(
        const COutputSelection& selection, const CPointSet& grid, std::span<const double> values) override;

    // The run has ended: its held files go in place (not failed; a commit
    // that fails is reported and fails the run) or are removed (failed: the
    // thread's files stay held until the thread ends, so that nothing a
    // failed run writes later goes in place either). It ends when it records
    // its end time or writes its "End time" line, at the latest after
    // Calculate (row routines: after their last pass) or when the thread
    // ends. Once per run, on the routine's thread (elsewhere nothing); its
    // thread's commits are not held afterwards.
    void SettleOutputs() override;
    void NoteNamedInReport(const std::string& fileName) override { m_namedInReport.push_back(fileName); }
    // The run has ended and its files are settled (in place or removed).
    bool HasRunEnded() const { return m_bRunEnded.load(); }
    // The run has failed: none of its files goes in place. Message lines,
    // the report writer's errors and the error banner note it themselves.
    void NoteFailure() override { m_bFailed = true; }
    bool HasFailed() const { return m_bFailed.load() || HasMessages() || RoutineFailed(); }
    // A routine that keeps its own refusal or failure (a set-up error, a
    // table it could not write) says so here; asked when the run ends.
    virtual bool RoutineFailed() const { return false; }

    // Reports an exception caught around the computation or a handler:
    // "Irrecoverable error: %s" with the text of a std::exception (cut to
    // 1023 characters), "Irrecoverable error!" for anything else (unknown),
    // nothing with neither. False only when reporting itself failed.
    bool HandleException(const std::exception* exception, bool unknown);

    // Posts to this thread once it has been created; false otherwise or once
    // it has ended.
    bool PostThreadMsg(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

    // --- state ---
    void SetSeed(unsigned seed) { m_nSeed = seed; }
    unsigned GetSeed() const { return m_nSeed; }
    // The run's random stream of this routine: its thread's stream, seeded
    // from the clock part of the seeds plus the routine's seed when the
    // thread starts (platform/Random.h). Before the thread runs (a routine
    // computed on the caller's thread, in tests), the calling thread's.
    CRandomStream& RunStream() const { return m_random ? *m_random : ThreadStream(); }
    bool IsStopRequested() const override { return m_bStopRequested.load(); }
    // From InitInstance until ExitInstance.
    bool IsRunning() const { return m_bRunning.load(); }
    // The thread has ended; the run controller may then free the object.
    bool IsDeleted() const { return HasEnded(); }

    CRunOwner* GetOwner() const { return m_pOwner; }
    // The settings every routine of the run shares, copied before Init.
    void SetRunContext(const CRunContext& context) { m_context = context; }
    // The routine has computed (its report is complete): the run's notes of
    // missing output folders count it (once; the thread's end counts it at
    // the latest), and, unless it was stopped, its page's bar is full and
    // the shared bar free.
    void ComputationEnded();
    // True while Calculate has returned with the computation still going on
    // in the thread's messages (row routines).
    virtual bool ComputesInMessages() const { return false; }
    const CRunContext& GetRunContext() const { return m_context; }
    // The primary set.
    CPointSet* GetData() const;
    CPointSet* GetSecondData() const { return m_pSecondData; }
    CResultPageLink* GetResultPage() const { return m_pResultPage.get(); }
    const std::string& GetShortName() const { return m_strShortName; }
    // The routine class that started it (its routine row's name), given
    // before the thread runs; its results page keeps it.
    void SetRoutineClass(const std::string& routineClass) { m_routineClass = routineClass; }
    std::string RoutineShortName() const override { return m_strShortName; }
    const std::string& GetLongName() const { return m_strLongName; }
    // Any thread: the times are kept under a lock of their own (tests and
    // pages read them while the routine's thread writes them).
    std::optional<std::time_t> GetStartTime() const
    {
        std::lock_guard<std::mutex> guard(m_timeMutex);
        return m_startTime;
    }
    std::optional<std::time_t> GetEndTime() const
    {
        std::lock_guard<std::mutex> guard(m_timeMutex);
        return m_endTime;
    }
    CMutex& GetPageLock() const { return *m_pPageLock; }
    // The estimation lock, made on the first request (only routines that
    // estimate ask for it).
    CMutex& GetEstimationLock() const;
    // The table SaveOutput kept open (close not set); the routine owns it.
    CDbfFile* GetKeptTable() const { return m_pKeptTable.get(); }
    std::unique_ptr<CDbfFile> TakeKeptTable();

protected:
    bool InitInstance() override;
    // Seeds the thread's stream (RunStream), has the run owner add the page to the
    // results window, runs Calculate and then serves the thread messages
    // until the quit message. Thread messages still queued when the thread
    // ends are freed (OnDiscardMessage).
    int Run() override;
    int ExitInstance() override;
    void OnThreadMessage(const ThreadMessage& message) override;
    void OnDiscardMessage(const ThreadMessage& message) override;

    // The handlers of the thread messages, run inside the catch-all.
    // WM_CALC_FLUSH: the page gets the current lines and redisplays.
    virtual void OnFlushMessage();
    // WM_CALC_SAVE_ROWS: a routine without rows writes nothing (the file is
    // closed and deleted).
    virtual void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request);
    // Messages the base does not know (row routines add theirs); false: not
    // handled.
    virtual bool OnCalcMessage(const ThreadMessage& message);

    // Shows a graph over the page (the page copies it; nothing waits).
    void ShowGraphWindow(const CGraphData& graph);

    // Whether the run ends with Calculate (row routines: false, they settle
    // after their last pass).
    virtual bool SettlesWithCalculate() const { return true; }

    // Members, in order.
    CRunOwner* m_pOwner = nullptr;
    CPointSet* m_pData = nullptr; // guarded by the page lock
    CPointSet* m_pSecondData = nullptr;
    CResultPagePtr m_pResultPage;
    std::atomic<bool> m_bStopRequested{false}; // changed under the page lock
    unsigned m_nSeed = 0;
    CRandomStream* m_random = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nProgress{0};

private:
    void HandToPage();

    // The output and message lines: worker threads report errors too.
    CRoutineReport m_lines;
    std::unique_ptr<CMutex> m_pPageLock;
    mutable std::once_flag m_estimationLockOnce;
    mutable std::unique_ptr<CMutex> m_pEstimationLock;
    mutable std::mutex m_timeMutex; // the start and end time
    std::optional<std::time_t> m_startTime;
    std::optional<std::time_t> m_endTime;
    // True while the simulation runs own the bars (set on the routine's
    // thread; read by whoever steps the progress).
    std::atomic<bool> m_simulationProgress {false};
    CSimulationRunMeter m_simulationMeter;
    // The Options page's dump of simulated data sets, copied at Init.
    bool m_bDumpSimulations = false;
    std::string m_dumpFolder;

    std::string m_strShortName;
    std::string m_routineClass;
    std::string m_strLongName;
    // The study area setting, copied at Init.
    double m_dStudyAreaSetting = 0.0;
    int m_nStudyAreaUnit = 0;
    std::unique_ptr<CDbfFile> m_pKeptTable;
    CRunContext m_context;
    // The run's files until it ends, and whether it failed.
    CHeldReplacements m_outputs;
    // The write failures noted on the thread when the run began.
    unsigned long m_writeFailuresAtStart = 0;
    // A CSettleAfterOutputs lives (on the routine's thread), and whether a
    // settle was asked for meanwhile.
    friend class CSettleAfterOutputs;
    int m_settleDeferrals = 0;
    std::atomic<bool> m_settleAsked {false};
    // The outputs the routine's report names itself (on the routine's thread).
    std::vector<std::string> m_namedInReport;
    std::atomic<bool> m_bFailed {false};
    std::atomic<bool> m_bRunEnded {false};
    std::atomic<bool> m_bComputationEnded {false};
};
