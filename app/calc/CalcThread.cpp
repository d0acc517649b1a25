// The routine thread: its life, its thread messages, its page and its
// progress.
#include "app/calc/CalcThread.h"

#include <cstdint>
#include <cstdio>
#include <exception>

#include "app/calc/GraphData.h"
#include "app/calc/LayerOutput.h"
#include "app/calc/MissingFolders.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/Routine.h"
#include "app/calc/SharedProgress.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "platform/Random.h"

bool PostSaveRowsRequest(CCalcThread* thread, std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return false;
    if (thread) {
        CSaveRowsRequest* raw = request.release();
        if (thread->PostThreadMsg(WM_CALC_SAVE_ROWS, 0, reinterpret_cast<LPARAM>(raw)))
            return true;
        request.reset(raw);
    }
    DiscardSaveRowsRequest(std::move(request));
    return false;
}

void DiscardSaveRowsRequest(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return;
    if (request->file)
        request->file->Close();
    request->file.reset();
    request->replacement.Abandon();
}

// ---------------------------------------------------------------------------

CCalcThread::CCalcThread()
    : m_pPageLock(std::make_unique<CMutex>(
          Format("CMainResultDlg-%08llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)))))
{
}

CMutex& CCalcThread::GetEstimationLock() const
{
    std::call_once(m_estimationLockOnce, [this] { m_pEstimationLock = CreateGlobalMutex("Regression"); });
    return *m_pEstimationLock;
}

CCalcThread::~CCalcThread()
{
    // The page may outlive the routine (the user interface frees it): it
    // must not reach this object any more.
    if (m_pResultPage)
        m_pResultPage->SetServingThread(nullptr);
}

// --- operations routines override ------------------------------------------

void CCalcThread::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    m_pOwner = owner;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        m_pData = data;
    }
    m_pSecondData = secondData;
    m_bFailed = false;
    m_bRunEnded = false;
    {
        std::lock_guard<std::mutex> guard(m_timeMutex);
        m_startTime = std::time(nullptr);
        m_endTime.reset();
    }
    GetName(m_strShortName, m_strLongName);
    bool dump = false;
    std::string dumpFolder;
    if (owner) {
        owner->GetStudyAreaSetting(m_dStudyAreaSetting, m_nStudyAreaUnit);
        owner->GetSimulationDumpSetting(dump, dumpFolder);
        if (CResultPageFactory* factory = owner->GetResultPageFactory())
            m_pResultPage = CreateResultPage(*factory);
    }
    if (m_pResultPage) {
        m_pResultPage->SetNames(m_strShortName, m_strLongName);
        m_pResultPage->SetRoutineClass(m_routineClass);
        // The page knows its thread from the start, so that closing it
        // before the thread runs still ends the thread.
        m_pResultPage->SetServingThread(this);
    }
    m_bDumpSimulations = dump;
    m_dumpFolder = std::move(dumpFolder);
    OnInit();
}

void CCalcThread::Cleanup()
{
    std::lock_guard<std::mutex> guard(m_timeMutex);
    m_startTime.reset();
    m_endTime.reset();
}

bool CCalcThread::RequestStop()
{
    CSingleLock lock(m_pPageLock.get(), true);
    if (m_bStopRequested.load())
        return false;
    m_bStopRequested = true;
    return true;
}

void CCalcThread::Stop()
{
    if (!RequestStop())
        return;
    // A closing page posts the quit message itself.
    if (!m_pResultPage || !m_pResultPage->Close())
        PostThreadMsg(WM_QUIT);
}

void CCalcThread::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Stat";
    longName = "Statistical Analysis";
}

void CCalcThread::ReportError(const std::string& text)
{
    // The text is data, never a format.
    MessagePrintf("%s", text.c_str());
    Flush();
}

CResultPagePtr CCalcThread::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateTextPage();
}

int CCalcThread::WriteDbf(CDbfFile&)
{
    return 0;
}

bool CCalcThread::GetGridOutput(const CPointSet*&, std::span<const double>&)
{
    return false;
}

void CCalcThread::OnInit()
{
}

bool CCalcThread::Validate()
{
    return true;
}

void CCalcThread::PrintHeader()
{
}

std::unique_ptr<CCalcResult> CCalcThread::Compute(bool& error)
{
    error = true;
    return nullptr;
}

void CCalcThread::PrintResult(const CCalcResult*)
{
}

void CCalcThread::ShowGraph(int)
{
}

// --- page --------------------------------------------------------------------

void CCalcThread::HandToPage()
{
    std::vector<std::string> lines;
    // Nothing when the page has these lines already.
    if (m_lines.TakeChanged(lines))
        m_pResultPage->SetLines(std::move(lines));
}

void CCalcThread::Flush()
{
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_bStopRequested.load() || !m_pResultPage)
            return;
    }
    // The report has told its end while its files wait for the outputs that
    // follow it: the page shows it once they are in place (the settle hands
    // it), so that nobody sees a run end whose files are not there yet.
    if (m_settleAsked.load())
        return;
    HandToPage();
    PostThreadMsg(WM_CALC_FLUSH);
}

void CCalcThread::SetProgress(int percent)
{
    unsigned value = static_cast<unsigned>(percent);
    if (value > 100u)
        value = 100u;
    const int p = static_cast<int>(value);
    m_nProgress = p;
    // While simulation runs are shown the bars count the runs.
    if (m_simulationProgress)
        return;
    const bool release = p == 0 || HasMessages();
    // During simulation runs the shared bar counts the runs instead.
    std::shared_ptr<CSharedProgress> shared = m_simulationProgress ? nullptr : GetResultsProgress();
    if (release && shared)
        shared->ReleaseProgress(this);
    if (!m_pResultPage)
        return;
    // Once the computation has ended, the page's bar at rest is full: work
    // done afterwards (rows, a graph) moves it and leaves it full again.
    m_pResultPage->SetProgress(p == 0 && m_bComputationEnded.load() ? 100 : p);
    if (!release && shared)
        shared->UpdateProgress(this, m_pResultPage->GetTitleLine(), p);
}

void CCalcThread::SetStatusText(const std::string& text, bool fromLongName)
{
    if (m_pResultPage)
        m_pResultPage->SetStatusText(text, fromLongName);
}

void CCalcThread::ShowGraphWindow(const CGraphData& graph)
{
    if (m_pResultPage)
        m_pResultPage->ShowGraph(graph);
}

// --- data --------------------------------------------------------------------

CPointSet* CCalcThread::GetData() const
{
    CSingleLock lock(m_pPageLock.get(), true);
    return m_pData;
}

double CCalcThread::GetStudyArea(const CPointSet* set) const
{
    const CPointSet* s = set ? set : GetData();
    if (m_dStudyAreaSetting > 0.0) {
        const double factor = s ? s->GetUnitFactor(m_nStudyAreaUnit) : 1.0;
        return m_dStudyAreaSetting * factor * factor;
    }
    return s ? s->GetBoundsArea() : 0.0;
}


// --- failures ----------------------------------------------------------------

bool CCalcThread::HandleException(const std::exception* exception, bool unknown)
{
    try {
        const std::string banner = ErrorBanner(exception, unknown);
        if (!banner.empty())
            ReportError(banner);
        return true;
    } catch (...) {
        return false;
    }
}

// --- the thread ----------------------------------------------------------------

bool CCalcThread::PostThreadMsg(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!IsStarted())
        return false;
    return PostThreadMessage(message, wParam, lParam);
}

CWriteFailuresInReport::CWriteFailuresInReport(CCalcThread& routine)
{
    // A line of the report; the run has not failed for it.
    m_previous = SetWriteFailureHandler([&routine](const std::string& text) {
        routine.AddLine(text);
        routine.Flush();
    });
}

CWriteFailuresInReport::~CWriteFailuresInReport()
{
    SetWriteFailureHandler(std::move(m_previous));
}

bool CCalcThread::InitInstance()
{
    m_bRunning = true;
    return true;
}

int CCalcThread::Run()
{
    m_random = &ThreadStream();
    m_random->Seed(SeedClock() + m_nSeed);
    if (m_pResultPage) {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_pOwner)
            m_pOwner->AddResultPage(m_pResultPage.get());
    }
    // Every file the run writes is held until it ends (SettleOutputs).
    m_outputs.Hold();
    m_writeFailuresAtStart = WriteFailuresOfThread();
    bool reported = true;
    // A file whose folder does not exist: a line of the report, and the run
    // tells the user once which folders are missing and who wanted them.
    std::string shortName, longName;
    GetName(shortName, longName);
    SetMissingFolderHandler(
        [this, folders = m_context.missingFolders, longName](const std::string& folder, const std::string& file) {
            AddLine(MissingFolderLine(file));
            if (folders)
                folders->Add(folder, longName);
        });
    const CWriteFailuresInReport writeFailures(*this);
    try {
        // Coordinates so large that the routines' arithmetic would overflow
        // are refused here, for every routine, before any number is made.
        if ((m_pData && m_pData->HasCoordinatesTooLarge()) ||
            (m_pSecondData && m_pSecondData->HasCoordinatesTooLarge())) {
            CReportWriter report(*this);
            // What was skipped on reading comes first: it is part of the why.
            for (const CPointSet* set : {static_cast<const CPointSet*>(m_pData), static_cast<const CPointSet*>(m_pSecondData)})
                if (set && set->GetSkippedRecordCount() > 0)
                    AddLine(report.SkippedRecordsLine(*set));
            report.Error(kCoordinateOverflowMessage);
            Flush();
        } else {
            Calculate();
        }
    } catch (const std::exception& e) {
        reported = HandleException(&e, false);
    } catch (...) {
        reported = HandleException(nullptr, true);
    }
    if (!ComputesInMessages())
        ComputationEnded();
    if (!reported)
        return 0;
    if (SettlesWithCalculate() || HasFailed())
        SettleOutputs();
    PostThreadMsg(WM_CALC_FLUSH);
    return CThread::Run();
}

CSettleAfterOutputs::CSettleAfterOutputs(CCalcThread& routine)
    : m_routine(routine), m_exceptions(std::uncaught_exceptions())
{
    ++m_routine.m_settleDeferrals;
}

CSettleAfterOutputs::~CSettleAfterOutputs()
{
    if (--m_routine.m_settleDeferrals > 0 || !m_routine.m_settleAsked)
        return;
    m_routine.m_settleAsked = false;
    // Left by an exception: the run settles when it has been reported
    // (and so has failed).
    if (std::uncaught_exceptions() > m_exceptions)
        return;
    m_routine.SettleOutputs();
}

void CCalcThread::SettleOutputs()
{
    if (!m_outputs.IsHolding())
        return;
    if (m_settleDeferrals > 0) {
        m_settleAsked = true;
        return;
    }
    if (HasFailed()) {
        // The session learns that a routine's run ended in an error.
        NoteRoutineFailure();
        m_outputs.Discard();
        m_bRunEnded = true;
        return;
    }
    m_outputs.StopHolding();
    const std::vector<std::string> held = m_outputs.HeldTargets();
    std::vector<CHeldReplacements::Missing> notWritten = m_outputs.NotWritten();
    // A file that could not be written keeps the run's others back too: a
    // run's files go in place all or none.
    bool noneReplaced = WriteFailuresOfThread() != m_writeFailuresAtStart;
    // A file a writer began and did not finish is one that could not be
    // written, even where its writer failed without a word: the run's
    // others are kept back and the session learns it all the same.
    if (!noneReplaced)
        for (CHeldReplacements::Missing& file : notWritten)
            if (file.reason.empty()) {
                file.reason = kWriterGaveUp;
                noneReplaced = true;
            }
    if (noneReplaced && WriteFailuresOfThread() == m_writeFailuresAtStart)
        NoteWriteFailure();
    if (noneReplaced) {
        m_outputs.Discard();
    } else {
        try {
            m_outputs.Commit();
        } catch (const std::exception& e) {
            NoteWriteFailure();
            NoteRoutineFailure();
            NoteFailure();
            ReportError(std::string(kUnableToSave) + " " + e.what());
            m_bRunEnded = true;
            return;
        }
    }
    // The report ends with each file the run put in place and each it could
    // not, whatever the routine's page becomes.
    m_lines.SetClosingLines(OutputFileLines(held, notWritten, noneReplaced && !held.empty(), m_namedInReport));
    m_bRunEnded = true;
}

void CCalcThread::ComputationEnded()
{
    if (m_bComputationEnded.exchange(true))
        return;
    // A finished run shows full bars whatever its steps showed last (a
    // simulation run shown in part, a step short of the end): the page's is
    // filled here, and the shared bar, free again, fills when the run closes.
    if (!IsStopRequested()) {
        if (std::shared_ptr<CSharedProgress> shared = GetResultsProgress())
            shared->ReleaseProgress(this);
        if (m_pResultPage)
            m_pResultPage->SetProgress(100);
    }
    if (m_context.missingFolders)
        m_context.missingFolders->RoutineDone();
}

int CCalcThread::ExitInstance()
{
    // A run that never ended (a page closed during its simulation runs)
    // ends here; what a failed run left held is removed.
    SettleOutputs();
    m_outputs.StopHolding();
    m_outputs.Discard();
    SetMissingFolderHandler(nullptr);
    ComputationEnded();
    m_bRunning = false;
    if (m_pOwner)
        m_pOwner->PostEnded(this);
    return CThread::ExitInstance();
}

void CCalcThread::OnThreadMessage(const ThreadMessage& message)
{
    try {
        switch (message.message) {
        case WM_CALC_FLUSH: OnFlushMessage(); break;
        case WM_CALC_SHOW_GRAPH: ShowGraph(static_cast<int>(message.wParam)); break;
        case WM_CALC_SAVE_ROWS: {
            // The user's file goes in place at once, whatever the run holds.
            const CHeldReplacements::Unheld unheld;
            OnSaveRows(std::unique_ptr<CSaveRowsRequest>(reinterpret_cast<CSaveRowsRequest*>(message.lParam)));
            break;
        }
        default: OnCalcMessage(message); break;
        }
    } catch (const std::exception& e) {
        HandleException(&e, false);
    } catch (...) {
        HandleException(nullptr, true);
    }
}

void CCalcThread::OnDiscardMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SAVE_ROWS)
        DiscardSaveRowsRequest(std::unique_ptr<CSaveRowsRequest>(reinterpret_cast<CSaveRowsRequest*>(message.lParam)));
}

void CCalcThread::OnFlushMessage()
{
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_bStopRequested.load() || !m_pResultPage)
            return;
    }
    HandToPage();
    m_pResultPage->Refresh();
}

void CCalcThread::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    DiscardSaveRowsRequest(std::move(request));
}

bool CCalcThread::OnCalcMessage(const ThreadMessage&)
{
    return false;
}
