// The main dialog's Compute, the end of a run and the conversions offered by
// the Options page.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/results/MainResultDlg.h"
#include "app/shell/MainDlg.h"
#include "app/shell/MainThread.h"
#include "app/shell/PageLinks.h"
#include "app/shell/RoutineTable.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/Network.h"
#include "data/distance/RowSource.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/KmlFile.h"
#include "data/formats/Workbook.h"
#include "data/formats/WorkbookDbf.h"
#include "platform/HostServices.h"
#include "platform/Thread.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"

#include <QWidget>

void CMainDlg::EnableCompute(bool enable)
{
    EnableItem(IDC_COMPUTE, enable);
}

void CMainDlg::SetRunStatus(const char* text)
{
    const bool shown = text != nullptr;
    SetDlgItemText(IDC_RUN_STATUS, shown ? text : "");
    ShowItem(IDC_RUN_STATUS, shown);
    ShowItem(IDC_SHOW_RESULTS, shown);
}

std::string CMainDlg::GetRunStatusText() const
{
    const QWidget* status = GetDlgItem(IDC_RUN_STATUS);
    return status && !status->isHidden() ? GetDlgItemText(IDC_RUN_STATUS) : std::string();
}

void CMainDlg::ShowResultsWindow()
{
    CMainResultDlg* window = m_pMainThread ? m_pMainThread->GetResultWindow() : nullptr;
    QWidget* widget = window ? window->GetWidget() : nullptr;
    if (!widget)
        return;
    if (widget->isMinimized())
        widget->showNormal();
    else
        widget->show();
    widget->raise();
    widget->activateWindow();
}

CMainThread* CMainDlg::GetRunController() const
{
    return m_pMainThread.get();
}

void CMainDlg::OnCompute()
{
    // Events flow while a closed run is waited for: a second press then does
    // nothing.
    if (m_bFinishingRun)
        return;
    if (m_pMainThread) {
        // Compute is offered again as soon as a run's window closes; the
        // threads of that run may still be ending: they are waited for here.
        if (!m_bRunClosing)
            return;
        EnableCompute(false);
        m_bFinishingRun = true;
        WaitForRunEnd();
        m_bFinishingRun = false;
        // The program may have been closed meanwhile.
        if (m_bCleanedUp)
            return;
    }
    EnableCompute(false);
    if (!UpdateData(true) || m_nDataUnit < 0 || m_nDataUnit > 5 || !IsMeasureUnit(m_nAreaUnit)
        || !IsMeasureUnit(m_nLengthUnit)) {
        EnableCompute(true);
        return;
    }
    // What the routines run with is taken now, from every page, before
    // anything else: edits made while the run goes on change nothing of it.
    std::optional<CRunPlan> plan = PlanRun(*this);
    if (!plan) {
        EnableCompute(true);
        return;
    }
    FreeDataSets();
    const double studyArea = plan->context.studyArea;
    try {
        if (GetDistanceType() == 2) {
            // The street network of this computation is built by the
            // Measurement Parameters page.
            CWaitWindow wait("Computing shortest paths...");
            BuildStreetNetwork();
        }
        // The run measures through the network just built (none otherwise).
        {
            CNetworkPointSet* network = GetStreetNetwork();
            plan->context.network = network ? network->GetNetwork() : nullptr;
        }
        CPointSet* primary = GetDataSet(DATASET_PRIMARY);
        if (!primary) {
            std::string reason;
            {
                std::lock_guard<std::mutex> guard(m_cacheMutex);
                reason = m_dataSetErrors[DATASET_PRIMARY];
            }
            ShowMessageBox(GetSafeHwnd(),
                reason.empty() ? std::string(kNoPrimaryDataSet) : std::string(kNoPrimaryDataSet) + " (" + reason + ")",
                GetApplicationTitle(), MB_OK);
            EnableCompute(true);
            return;
        }
        if (primary->GetCount() == 0) {
            // An empty file (or one whose every row was skipped) gives no
            // point to compute with: the user hears which file it was.
            std::string names, columns;
            if (const CInputFileSet* files = GetInputFileSet(DATASET_PRIMARY)) {
                for (int i = 0; i < files->GetFileCount(); ++i) {
                    if (const CDataFileInfo* file = files->GetFile(i))
                        names += (names.empty() ? "" : ", ") + file->m_fileName;
                }
                // When rows were skipped: which columns held no valid value at all.
                if (primary->GetSkippedRecordCount() > 0)
                    for (const std::string& column : files->ColumnsWithoutValidValue())
                        columns += (columns.empty() ? "" : ", ") + column;
            }
            ShowMessageBox(GetSafeHwnd(), "The primary file " + (names.empty() ? std::string("") : names + " ") + "holds no records to compute with." +
                               (columns.empty() ? std::string() : " No valid value in: " + columns + "."),
                           GetApplicationTitle(), MB_OK);
            FreeDataSets();
            EnableCompute(true);
            return;
        }
        if (plan->routines.empty()) {
            // Nothing is ticked: no run, no results window, Compute stays usable.
            ShowMessageBox(GetSafeHwnd(), "No routine was selected.", GetApplicationTitle(), MB_OK);
            FreeDataSets();
            EnableCompute(true);
            return;
        }
        primary->SetStudyArea(studyArea);
        // Routines that estimate on the reference grid get a grid of their
        // own run, built here, on this thread, from the Reference File page.
        if (plan->UsesReferenceGrid()) {
            // A grid the user set up the wrong way round is refused, not
            // silently turned over.
            if (auto* link = dynamic_cast<CReferencePageLink*>(GetPage(PAGE_REFERENCE_FILE)))
                if (const std::string refusal = link->GridRefusal(); !refusal.empty())
                    throw CInputRefusal(refusal);
            plan->referenceGrid = BuildPointSet(DATASET_REFERENCE);
        }
        CPointSet* secondary = GetDataSet(DATASET_SECONDARY);
        if (secondary)
            secondary->SetStudyArea(studyArea);
        else {
            // A secondary file that cannot be read: the user hears its
            // reader's reason; the routines run without the set.
            std::string reason;
            {
                std::lock_guard<std::mutex> guard(m_cacheMutex);
                reason = m_dataSetErrors[DATASET_SECONDARY];
            }
            if (!reason.empty())
                ShowMessageBox(GetSafeHwnd(), "The secondary data set cannot be read: " + reason, GetApplicationTitle(),
                    MB_OK | MB_ICONWARNING);
        }
        StartRun(primary, secondary, std::move(*plan));
    } catch (const std::exception& e) {
        // A fault of the program is called so; a refusal of the user's own
        // settings or data gives its reason alone.
        m_pMainThread.reset();
        NoteRoutineFailure();
        ShowMessageBox(GetSafeHwnd(), RowErrorText(&e), GetApplicationTitle(), MB_OK);
        EnableCompute(true);
    } catch (...) {
        m_pMainThread.reset();
        NoteRoutineFailure();
        ShowMessageBox(GetSafeHwnd(), "Irrecoverable error!", GetApplicationTitle(), MB_OK);
        EnableCompute(true);
    }
}

void CMainDlg::StartRun(CPointSet* primary, CPointSet* secondary, CRunPlan plan)
{
    m_bRunEnded = false;
    m_bRunClosing = false;
    m_pMainThread = std::make_unique<CMainThread>();
    m_pMainThread->Init(this, primary, secondary, std::move(plan));
    if (!m_pMainThread->CreateThread(false))
        throw std::runtime_error("The computation cannot be started.");
    SetRunStatus(kRunComputingText);
}

void CMainDlg::OnRunClosing()
{
    if (!m_pMainThread || m_bCleanedUp || m_bFinishingRun)
        return;
    m_bRunClosing = true;
    SetRunStatus(nullptr);
    EnableCompute(true);
}

void CMainDlg::OnRunEnded()
{
    // On the run controller's thread, which holds no lock now: the dialog
    // collects the controller on its own thread.
    m_bRunEnded = true;
    PostMessageIfWindow(WM_RUN_ENDED);
}

void CMainDlg::OnRunComputed()
{
    PostMessageIfWindow(WM_RUN_COMPUTED);
}

void CMainDlg::CollectRun()
{
    if (!m_pMainThread || !m_bRunEnded)
        return;
    // The controller's thread ends right after telling the dialog, without
    // waiting for this thread.
    m_pMainThread->Join();
    m_pMainThread.reset();
    m_bRunClosing = false;
    SetRunStatus(nullptr);
    EnableCompute(true);
}

void CMainDlg::WaitForRunEnd()
{
    if (!m_pMainThread)
        return;
    // The routines are asked to stop before anything is shown (a window
    // takes its time to appear): they end at their next stop check, as when
    // the results window is closed, while the program says so.
    m_pMainThread->StopAll();
    if (CMainResultDlg* window = m_pMainThread->GetResultWindow())
        window->GetProgress().SetStatusLine("Stopping\u2026");
    CWaitWindow wait("Stopping\u2026");
    // The run's windows live on this thread: its messages keep flowing
    // until the controller has ended. A run ends when its results window
    // closes, so the window is closed as well: a run whose window holds no
    // routine (or only stopped ones) would otherwise never end. The window
    // is made on this thread, once the controller has started.
    bool windowClosed = false;
    while (!m_bRunEnded) {
        if (!windowClosed) {
            if (CMainResultDlg* window = m_pMainThread->GetResultWindow()) {
                window->CloseAll();
                windowClosed = true;
            }
        }
        CUiApplication::ProcessEvents();
        // The stopping threads get the processors meanwhile.
        if (!m_bRunEnded)
            SleepMs(1);
    }
    // The end message may have been handled while events flowed: the run is
    // then collected already.
    if (m_pMainThread) {
        m_pMainThread->Join();
        m_pMainThread.reset();
    }
    m_bRunClosing = false;
    SetRunStatus(nullptr);
}

bool CMainDlg::ExportPrimaryToKml(const std::string& file)
{
    CPointSet* primary = GetDataSet(DATASET_PRIMARY);
    if (!primary)
        return false;
    // The same check as the routines' KML layers: projected coordinates are
    // not longitude and latitude, and KML holds nothing else.
    const std::string refusal = KmlRefusal(file, GetCoordinateType());
    if (!refusal.empty()) {
        ShowMessageBox(GetSafeHwnd(),
            refusal
                + " Save the primary file as a shapefile instead, or, when its coordinates are longitude "
                  "and latitude, say so on the Primary File page.",
            GetApplicationTitle(), MB_OK | MB_ICONWARNING);
        return false;
    }
    CKmlFile kml;
    CFileException error;
    if (!kml.Open(file, CKmlFile::MODE_POINTS, &error)) {
        // Nothing was written: the user hears why.
        ShowMessageBox(GetSafeHwnd(), "Unable to create " + file + ": " + error.what(), GetApplicationTitle(), MB_OK | MB_ICONWARNING);
        return false;
    }
    const int count = primary->GetCount();
    std::vector<double> x(static_cast<std::size_t>(count)), y(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        x[static_cast<std::size_t>(i)] = primary->GetPoint(i)->x;
        y[static_cast<std::size_t>(i)] = primary->GetPoint(i)->y;
    }
    kml.WritePoints(count, x.data(), y.data(), "");
    kml.Close();
    return true;
}

bool CMainDlg::ConvertExcelToDbf(const std::string& workbook, const std::string& table)
{
    CWaitWindow wait("Converting file... Please wait...");
    // Nothing written is said with the reason, and a scripted session ends
    // with status 3.
    auto refuse = [this](const std::string& text) {
        NoteWriteFailure();
        ShowMessageBox(GetSafeHwnd(), text, GetApplicationTitle(), MB_OK | MB_ICONWARNING);
        return false;
    };
    std::unique_ptr<CWorkbook> book;
    try {
        book = CWorkbook::LoadTable(workbook);
    } catch (const std::exception& e) {
        // A workbook that cannot be read is named, not passed over in silence.
        return refuse(e.what());
    }
    struct ProgressEnd {
        ~ProgressEnd() { GetHostServices().EndProgress(); }
    } progressEnd;
    try {
        WriteWorkbookAsDbf(*book, table,
            [](int percent) { GetHostServices().Progress("Converting file... Please wait...", percent); });
    } catch (const CWorkbookConversionError& e) {
        return refuse("The workbook " + workbook + " was not converted: " + e.what());
    } catch (const std::exception& e) {
        return refuse("The table " + table + " was not written: " + e.what());
    }
    return true;
}
