#include "app/shell/MainThread.h"

#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcCoreMatrix.h"
#include "app/calc/CalcThread.h"
#include "app/calc/MissingFolders.h"
#include "app/results/MainResultDlg.h"
#include "app/shell/MainDlg.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"
#include "data/distance/MappedDistanceFile.h"
#include "data/distance/RowSource.h"
#include "platform/Messages.h"
#include "platform/Random.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"

CMainThread::CMainThread()
    : m_pRowJobs(std::make_unique<CRowJobs>(
          1, [this](std::unique_ptr<CCalcCoreMatrix>& worker) { return StartRowWorker(worker); })),
      m_pLock(CreateNamedMutex("CMainThreadMutex", this))
{
}

CMainThread::~CMainThread()
{
    // Threads still listed (the controller never ran) go with it; each must
    // have ended first.
    for (auto& thread : m_threads) {
        if (thread->IsStarted() && !thread->HasEnded()) {
            thread->Stop();
            thread->Join();
        }
    }
    m_threads.clear();
    m_pRowJobs->ClearQueue();
}

int CMainThread::ClampProcessors(int reported)
{
    return ClampProcessorCount(reported);
}

std::vector<std::pair<int, int>> CMainThread::SplitRows(int rows, int workers)
{
    std::vector<std::pair<int, int>> ranges;
    if (workers <= 0)
        return ranges;
    for (const CRowBlock& block : ::SplitRows(rows, workers))
        ranges.emplace_back(block.from, block.to);
    return ranges;
}

void CMainThread::Init(CMainDlg* dialog, CPointSet* primary, CPointSet* secondary, CRunPlan plan)
{
    m_pMainDlg = dialog;
    m_pPrimary = primary;
    m_pSecondary = secondary;
    m_plan = std::move(plan);
    // Shared by every routine's copy of the context: said once per run.
    m_plan.context.projectedKmlNoticeGiven = std::make_shared<std::atomic<bool>>(false);
    m_plan.context.missingFolders = std::make_shared<CMissingOutputFolders>();
    m_nProcessors = ClampProcessors(GetProcessorCount());
    m_bInitialised = true;
}

bool CMainThread::InitInstance()
{
    if (!m_bInitialised)
        return false;
    m_bRunning = true;
    return true;
}

int CMainThread::Run()
{
    ThreadSeedRandom(SeedClock());
    m_seeds.Seed(SeedClock());
    m_rowSeeds.Seed(SeedClock() ^ 0x5A5A5A5Au);
    // The results window is a window of the user-interface thread: it is made
    // there while this thread waits (holding no lock).
    LRESULT made = 0;
    CallOnUiThread(
        [this]() -> LRESULT {
            auto window = std::make_unique<CMainResultDlg>(this);
            // A window of the main window's: it stays in front of it.
            if (!window->Create(m_pMainDlg))
                return 0;
            {
                std::lock_guard<std::mutex> guard(m_windowMutex);
                m_pResultDlg = std::move(window);
            }
            m_pResultDlg->ShowWindow(SW_SHOW);
            return 1;
        },
        &made);
    if (!made || !m_pResultDlg)
        return 0; // the user interface is gone: nothing to show a run in
    m_pRowJobs->SetProcessorCount(m_nProcessors);
    // "Finished" only once every routine and simulation run has ended.
    m_pResultDlg->GetProgress().OpenRun();
    int started = 0;
    for (const CRoutineLaunch& launch : m_plan.routines)
        started += StartRoutine(launch) ? 1 : 0;
    m_plan.context.missingFolders->SetRoutineCount(started);
    // The first pass of every queued row source, one worker per processor.
    m_pRowJobs->StartQueuedJobs();
    if (!m_startErrors.empty()) {
        // A routine that could not start says why on the window's status
        // line (not "Processing data" for ever); when none started, the user
        // is told and the run ends (its window closes with it).
        NoteRoutineFailure();
        std::string text;
        for (std::size_t i = 0; i < m_startErrors.size(); ++i)
            text += (i ? "; " : "") + m_startErrors[i];
        const bool none = started == 0;
        CallOnUiThread([this, text, none]() -> LRESULT {
            if (m_pResultDlg)
                m_pResultDlg->GetProgress().SetStatusLine(text);
            if (none)
                ShowMessageBox(m_pMainDlg ? m_pMainDlg->GetSafeHwnd() : WindowHandle{}, text, GetApplicationTitle(), MB_OK | MB_ICONWARNING);
            return 0;
        });
        if (none)
            PostEnded(nullptr);
    }
    // The message loop. Until the computation has ended it looks every few
    // milliseconds whether it has: routines keep their threads (and the run
    // its window) until their pages close, so the end of the computation is
    // no thread's end. Meanwhile this thread never waits for a message, so
    // that it counts as busy (CThread::CountBusyThreads) until the results
    // window has been told.
    ThreadMessage message;
    for (;;) {
        if (m_bComputationEnded) {
            if (!GetMessage(message))
                break;
        } else if (!PeekMessage(message)) {
            NoteComputationEnd();
            if (!m_bComputationEnded)
                SleepMs(kComputationCheckMs);
            continue;
        } else if (message.message == THREAD_MSG_QUIT) {
            break;
        }
        OnThreadMessage(message);
    }
    return static_cast<int>(message.wParam);
}

bool CMainThread::HasComputationEnded() const
{
    CSingleLock lock(m_pLock.get(), true);
    for (const auto& thread : m_threads) {
        // A row worker computes until it ends; a routine has ended its
        // computation when its thread waits for messages with none queued
        // (it serves its page from then on) or has ended.
        if (dynamic_cast<const CCalcCoreMatrix*>(thread.get()) ? !thread->HasEnded() : thread->IsBusy())
            return false;
    }
    return true;
}

void CMainThread::NoteComputationEnd()
{
    if (m_bComputationEnded || !HasComputationEnded())
        return;
    m_bComputationEnded = true;
    {
        std::lock_guard<std::mutex> guard(m_windowMutex);
        if (m_pResultDlg)
            m_pResultDlg->GetProgress().CloseRun(!m_startErrors.empty());
    }
    if (m_pMainDlg)
        m_pMainDlg->OnRunComputed();
}

void CMainThread::OnThreadMessage(const ThreadMessage& message)
{
    if (message.message == WM_MAIN_THREAD_ENDED)
        OnThreadEnded();
}

bool CMainThread::BeginThread(const CRoutineLaunch& launch, std::unique_ptr<CCalcThread>& thread)
{
    if (!launch.routineClass.create)
        return false;
    // Why a routine could not start is kept for the user.
    try {
        thread = launch.routineClass.create(launch.settings.get(), m_plan.context);
    } catch (const std::exception& e) {
        // A fault of the program is called so; a refusal of the user's
        // settings or data keeps its own words.
        m_startErrors.push_back(RowErrorText(&e));
        thread.reset();
        return false;
    } catch (...) {
        m_startErrors.push_back("Irrecoverable error: the routine could not be made");
        thread.reset();
        return false;
    }
    if (!thread)
        return false;
    thread->SetRoutineClass(launch.routineClass.name);
    if (!thread->CreateThread(true)) {
        m_startErrors.push_back("Irrecoverable error: a routine's thread could not be started");
        thread.reset();
        return false;
    }
    return true;
}

bool CMainThread::StartRoutine(const CRoutineLaunch& launch)
{
    std::unique_ptr<CCalcThread> thread;
    if (!BeginThread(launch, thread))
        return false;
    CCalcThread* routine = thread.get();
    {
        CSingleLock lock(m_pLock.get(), true);
        m_threads.push_back(std::move(thread));
        routine->SetRunContext(m_plan.context);
        routine->Init(m_pPrimary, m_pSecondary, this);
        routine->SetSeed(static_cast<unsigned>(m_seeds.Next()));
    }
    if (m_plan.context.missingFolders) {
        std::string shortName, longName;
        routine->GetName(shortName, longName);
        m_plan.context.missingFolders->NoteStarted(longName);
    }
    if (const CResultPageLink* page = routine->GetResultPage()) {
        std::lock_guard<std::mutex> guard(m_pageOrderMutex);
        m_pageOrders.emplace_back(page, static_cast<int>(m_pageOrders.size()));
    }
    routine->ResumeThread();
    return true;
}

bool CMainThread::StartRowJobs(const std::shared_ptr<CRowIterator>& source)
{
    if (!source)
        return false;
    m_pRowJobs->SetProcessorCount(m_nProcessors);
    return source->StartWorkers(m_pRowJobs.get());
}

bool CMainThread::StartRowWorker(std::unique_ptr<CCalcCoreMatrix>& worker)
{
    CCalcCoreMatrix* started = worker.get();
    {
        CSingleLock lock(m_pLock.get(), true);
        // Once the run is done nothing would wait for a new thread.
        if (m_bDone)
            return false;
        // The workers of passes that have ended go before a new pass's join:
        // their end messages may wait behind others while passes follow each
        // other, and the list would grow meanwhile.
        LetGoEndedRowWorkers();
        m_threads.push_back(std::move(worker));
        started->Init(m_pPrimary, m_pSecondary, this);
        started->SetSeed(static_cast<unsigned>(m_rowSeeds.Next()));
    }
    started->ResumeThread();
    return true;
}

void CMainThread::QueueRowJob(std::shared_ptr<CRowIterator> source)
{
    m_pRowJobs->QueueRowJob(std::move(source));
}

CResultPageFactory* CMainThread::GetResultPageFactory()
{
    return m_pResultDlg.get();
}

void CMainThread::AddResultPage(CResultPageLink* page)
{
    if (!m_pResultDlg)
        return;
    int order = CMainResultDlg::kLastPage;
    {
        std::lock_guard<std::mutex> guard(m_pageOrderMutex);
        for (const auto& [known, place] : m_pageOrders)
            if (known == page)
                order = place;
    }
    m_pResultDlg->AddPage(page, order);
}

void CMainThread::PostEnded(CCalcThread*)
{
    PostThreadMessage(WM_MAIN_THREAD_ENDED);
}

void CMainThread::StopAll()
{
    // Stopping posts to the pages and threads; nothing here waits.
    CSingleLock lock(m_pLock.get(), true);
    for (auto& thread : m_threads)
        thread->Stop();
}

void CMainThread::OnResultsWindowClosed()
{
    StopAll();
    PostEnded(nullptr);
    if (m_pMainDlg)
        m_pMainDlg->OnRunClosing();
}

void CMainThread::GetStudyAreaSetting(double& area, int& areaUnit) const
{
    area = m_plan.context.studyAreaSetting;
    areaUnit = m_plan.context.studyAreaUnit;
}

void CMainThread::GetSimulationDumpSetting(bool& dump, std::string& folder) const
{
    dump = m_plan.context.dumpSimulatedData;
    folder = m_plan.context.dumpFolder;
}

bool CMainThread::IsDone() const
{
    CSingleLock lock(m_pLock.get(), true);
    return m_bDone;
}

std::vector<CCalcThread*> CMainThread::GetThreads() const
{
    CSingleLock lock(m_pLock.get(), true);
    std::vector<CCalcThread*> threads;
    for (const auto& thread : m_threads)
        threads.push_back(thread.get());
    return threads;
}

int CMainThread::GetQueuedRowJobCount() const
{
    return static_cast<int>(m_pRowJobs->GetQueued().size());
}

void CMainThread::LetGoEndedRowWorkers()
{
    // Row workers that have ended are let go at once: a simulation of many
    // runs starts a worker per processor for every run, and keeping them all
    // until the run ends would grow the list (and the time every end
    // message takes to look at it) without bound.
    std::vector<std::unique_ptr<CCalcThread>> finished;
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (dynamic_cast<CCalcCoreMatrix*>(it->get()) && (*it)->HasEnded()) {
            finished.push_back(std::move(*it));
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& thread : finished) {
        thread->Join();
        thread->Cleanup();
        thread.reset();
    }
}

void CMainThread::OnThreadEnded()
{
    CSingleLock lock(m_pLock.get(), true);
    if (m_bDone)
        return;
    LetGoEndedRowWorkers();
    for (const auto& thread : m_threads) {
        // A thread that is neither running nor ended is starting (resumed,
        // not yet in its loop) or leaving (its end already posted): both
        // last a moment, and a starting one counts as running.
        for (int spin = 0; spin < 1000 && !thread->IsRunning() && !thread->HasEnded(); ++spin)
            SleepMs(1);
        if (thread->IsRunning())
            return;
    }
    m_bDone = true;
    lock.Unlock();
    // A run whose window closed before its computation ended is over too.
    m_bComputationEnded = true;
    {
        std::lock_guard<std::mutex> guard(m_windowMutex);
        if (m_pResultDlg)
            m_pResultDlg->GetProgress().CloseRun(!m_startErrors.empty());
    }
    PostQuitMessage(0);
}

int CMainThread::ExitInstance()
{
    std::vector<std::unique_ptr<CCalcThread>> taken;
    // No further pass of rows starts.
    m_pRowJobs->SetRunning(false);
    {
        CSingleLock lock(m_pLock.get(), true);
        // Every thread's own loop has ended or is ending.
        while (!m_threads.empty()) {
            std::unique_ptr<CCalcThread> thread = std::move(m_threads.front());
            m_threads.erase(m_threads.begin());
            while (thread->IsRunning())
                thread->Join(100);
            taken.push_back(std::move(thread));
        }
        for (auto& thread : taken) {
            // Join returns as soon as the thread has ended.
            thread->Join();
            thread->Cleanup();
            thread.reset();
        }
    }
    // The queued row sources go after every thread that used them.
    m_pRowJobs->ClearQueue();
    // The lock is released: Compute comes back, then the window goes (on the
    // user-interface thread, posted: nothing here waits for it).
    if (m_pMainDlg)
        m_pMainDlg->OnRunEnded();
    std::unique_lock<std::mutex> windowGuard(m_windowMutex);
    if (m_pResultDlg) {
        std::shared_ptr<CMainResultDlg> window(m_pResultDlg.release());
        windowGuard.unlock();
        // Under a message box the window's widget (the box's owner) stays
        // until the box has ended (CModalLoopScope).
        RunOnUiThread([window]() mutable { window.reset(); });
    }
    CloseMappedDistances();
    m_bRunning = false;
    return CThread::ExitInstance();
}
