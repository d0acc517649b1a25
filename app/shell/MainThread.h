#pragma once
// The run controller of one computation. The main dialog makes it with the
// primary and secondary point sets and starts it as a thread. On its thread
// it opens the results window, starts one routine thread for every routine
// the settings choose (in the fixed order of the routine table), starts the
// row workers of every row source the routines queued, and serves its
// message loop until the last routine thread has ended. It owns the results
// window, the routine threads and row workers it started, and the queued
// row sources; when it ends it waits for all of them, frees them, gives the
// main dialog its Compute button back and has the results window destroyed.
//
// Locks: "CMainThreadMutex" (made process-unique) guards the two lists and
// the done flag. It is never held while anything waits for the
// user-interface thread: the results window is made and destroyed, and the
// main dialog told, with the lock released.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/calc/RowJobs.h"
#include "app/calc/RunOwner.h"
#include "platform/Random.h"
#include "platform/SyncObjects.h"
#include "platform/Thread.h"

class CCalcThread;
class CMainDlg;
class CMainResultDlg;
class CPointSet;
class CRowIterator;

class CMainThread : public CThread, public CRunOwner {
public:
    CMainThread();
    // The thread must have ended (or never started).
    ~CMainThread() override;

    // On the user-interface thread, before the thread starts: keeps the
    // dialog (told when the run ends; never read) and the sets, takes the
    // plan of the run (the routines with their settings records and the run
    // context, made at Compute) and notes the number of processors.
    void Init(CMainDlg* dialog, CPointSet* primary, CPointSet* secondary, CRunPlan plan = CRunPlan());

    // Makes a suspended thread of the routine from its record and the run
    // context; under the lock appends it, initialises it (on this thread, so
    // that its page and row jobs are made here) and gives it a seed; then
    // resumes it. False when the thread cannot be made.
    bool StartRoutine(const CRoutineLaunch& launch);
    // A pass of the source's rows for all its consumers: one row worker
    // (CCalcCoreMatrix) per processor, each with its block of rows (the last
    // ones empty when there are fewer rows than processors), started as
    // routines are. False when a worker cannot be started.
    bool StartRowJobs(const std::shared_ptr<CRowIterator>& source);
    // Queued by routines while they are initialised (through the row job
    // host, GetRowJobHost).
    void QueueRowJob(std::shared_ptr<CRowIterator> source);

    // --- CRunOwner ---
    CResultPageFactory* GetResultPageFactory() override;
    void AddResultPage(CResultPageLink* page) override;
    void PostEnded(CCalcThread* routine) override;
    // Asks every thread of the run to stop (none of them waits for this
    // thread or the user-interface thread while the lock is held).
    void StopAll() override;
    // The run is ending: the main dialog offers Compute again at once (a
    // Compute then waits for this run's threads before it starts another).
    void OnResultsWindowClosed() override;
    void GetStudyAreaSetting(double& area, int& areaUnit) const override;
    // The Options page's dump of simulated data sets, copied by Init.
    void GetSimulationDumpSetting(bool& dump, std::string& folder) const override;
    // The queue of row sources and the passes of their rows.
    CRowJobHost* GetRowJobHost() override { return m_pRowJobs.get(); }
    // The grid the plan carries (built at Compute); none without one.
    const CPointSet* GetReferenceGrid() const override { return m_plan.referenceGrid.get(); }

    // The rows [from, to) of each of the workers that share n rows.
    static std::vector<std::pair<int, int>> SplitRows(int rows, int workers);
    // The reported processor count as the controller uses it: 0 is 1, more
    // than 64 is 64.
    static int ClampProcessors(int reported);

    bool IsInitialised() const { return m_bInitialised; }
    bool IsRunning() const { return m_bRunning.load(); }
    bool IsDone() const;
    double GetStudyArea() const { return m_plan.context.studyArea; }
    double GetNetworkLength() const { return m_plan.context.networkLength; }
    const CRunPlan& GetPlan() const { return m_plan; }
    int GetProcessors() const { return m_nProcessors; }
    // For tests: another processor count (clamped as reported counts are).
    void SetProcessors(int processors) { m_nProcessors = ClampProcessors(processors); }
    // The results window (none before it is made and once the run ended);
    // any thread.
    CMainResultDlg* GetResultWindow() const
    {
        std::lock_guard<std::mutex> guard(m_windowMutex);
        return m_pResultDlg.get();
    }
    // The threads started so far (routines and workers), in start order.
    std::vector<CCalcThread*> GetThreads() const;
    int GetQueuedRowJobCount() const;

protected:
    bool InitInstance() override;
    int Run() override;
    int ExitInstance() override;
    void OnThreadMessage(const ThreadMessage& message) override;

private:
    // A routine thread ended, or the results window closed.
    void OnThreadEnded();
    bool BeginThread(const CRoutineLaunch& launch, std::unique_ptr<CCalcThread>& thread);
    // A row worker made (suspended) by the row jobs joins the threads, is
    // initialised and seeded, and is resumed; false once the run is done.
    bool StartRowWorker(std::unique_ptr<CCalcCoreMatrix>& worker);
    // Lets go the row workers that have ended; the caller holds m_pLock.
    void LetGoEndedRowWorkers();
    // Every routine waits for messages (or has ended) and every row worker
    // has ended: the computation is over.
    bool HasComputationEnded() const;
    // Once the computation is over, the results window says "Finished" (its
    // status line kept after a start error) with the bar full.
    void NoteComputationEnd();
    static constexpr unsigned kComputationCheckMs = 5;

    // Members, in order.
    CMainDlg* m_pMainDlg = nullptr;
    std::unique_ptr<CMainResultDlg> m_pResultDlg;
    mutable std::mutex m_windowMutex; // guards m_pResultDlg's making and its end
    CRunPlan m_plan;
    bool m_bInitialised = false;
    std::atomic<bool> m_bRunning{false};
    CPointSet* m_pPrimary = nullptr;
    CPointSet* m_pSecondary = nullptr;
    int m_nProcessors = 1;
    // The seeds of the routines and of the row workers, drawn under m_pLock in
    // start order from two streams of the run's own (seeded as the run
    // starts): never from the stream of the thread that starts a thread,
    // which is a routine's run stream when the routine starts a further pass
    // of rows. The row workers have a stream apart, so that the routines'
    // seeds do not depend on when a routine's further pass starts.
    CRandomStream m_seeds;
    CRandomStream m_rowSeeds;
    std::vector<std::unique_ptr<CCalcThread>> m_threads;
    // The queued row sources and the passes of their rows.
    std::unique_ptr<CRowJobs> m_pRowJobs;
    std::unique_ptr<CMutex> m_pLock;
    bool m_bDone = false;
    bool m_bComputationEnded = false; // this thread

    std::vector<std::string> m_startErrors; // why routines could not start (this thread)
    // Each routine's page with its place in the start order: the results
    // window's tabs follow it, whichever routine's thread adds its page first.
    std::mutex m_pageOrderMutex;
    std::vector<std::pair<const CResultPageLink*, int>> m_pageOrders;
};
