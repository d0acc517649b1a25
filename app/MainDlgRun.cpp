// The main dialog's Compute, the end of a run and the conversions offered by
// the Options page.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/MainDlg.h"
#include "app/MainThread.h"
#include "data/KmlFile.h"
#include "data/PointSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"

namespace {
// Exception texts are shown up to this many characters.
constexpr std::size_t kErrorTextLength = 1024;
} // namespace

void CMainDlg::EnableCompute(bool enable)
{
    EnableItem(IDC_COMPUTE, enable);
}

CMainThread* CMainDlg::GetRunController() const
{
    return m_pMainThread.get();
}

void CMainDlg::OnCompute()
{
    if (m_pMainThread)
        return;
    EnableCompute(false);
    if (!UpdateData(true) || m_nDataUnit < 0 || m_nDataUnit > 5 || m_nAreaUnit < 0 || m_nAreaUnit > 4 || m_nLengthUnit < 0 || m_nLengthUnit > 4) {
        EnableCompute(true);
        return;
    }
    FreeDataSets();
    const double areaFactor = GetUnitFactor(m_nDataUnit, m_nAreaUnit);
    const double studyArea = m_dStudyArea * areaFactor * areaFactor;
    try {
        if (GetDistanceType() == 2) {
            // The street network of this computation is built by the
            // Measurement Parameters page.
            CWaitWindow wait("Computing shortest paths...");
        }
        CPointSet* primary = GetDataSet(DATASET_PRIMARY);
        if (!primary) {
            ShowMessageBox(GetSafeHwnd(), "All calculations require at least a primary data set.", GetApplicationTitle(), MB_OK);
            EnableCompute(true);
            return;
        }
        primary->SetStudyArea(studyArea);
        CPointSet* secondary = GetDataSet(DATASET_SECONDARY);
        if (secondary)
            secondary->SetStudyArea(studyArea);
        StartRun(primary, secondary);
    } catch (const std::exception& e) {
        std::string text = e.what();
        if (text.size() >= kErrorTextLength)
            text.resize(kErrorTextLength - 1);
        m_pMainThread.reset();
        ShowMessageBox(GetSafeHwnd(), "Irrecoverable error: " + text, GetApplicationTitle(), MB_OK);
        EnableCompute(true);
    } catch (...) {
        m_pMainThread.reset();
        ShowMessageBox(GetSafeHwnd(), "Irrecoverable error!", GetApplicationTitle(), MB_OK);
        EnableCompute(true);
    }
}

void CMainDlg::StartRun(CPointSet* primary, CPointSet* secondary)
{
    m_bRunEnded = false;
    m_pMainThread = std::make_unique<CMainThread>();
    m_pMainThread->Init(this, primary, secondary);
    if (!m_pMainThread->CreateThread(false))
        throw std::runtime_error("The computation cannot be started.");
}

void CMainDlg::OnRunEnded()
{
    // On the run controller's thread, which holds no lock now: the dialog
    // collects the controller on its own thread.
    m_bRunEnded = true;
    PostMessageIfWindow(WM_RUN_ENDED);
}

void CMainDlg::CollectRun()
{
    if (!m_pMainThread || !m_bRunEnded)
        return;
    // The controller's thread ends right after telling the dialog, without
    // waiting for this thread.
    m_pMainThread->Join();
    m_pMainThread.reset();
    EnableCompute(true);
}

void CMainDlg::WaitForRunEnd()
{
    if (!m_pMainThread)
        return;
    m_pMainThread->StopAll();
    // The run's windows live on this thread: its messages keep flowing
    // until the controller has ended.
    while (!m_bRunEnded)
        CUiApplication::ProcessEvents();
    m_pMainThread->Join();
    m_pMainThread.reset();
}

bool CMainDlg::ExportPrimaryToKml(const std::string& file)
{
    CPointSet* primary = GetDataSet(DATASET_PRIMARY);
    if (!primary)
        return false;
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

bool CMainDlg::ConvertExcelToDbf(const std::string&, const std::string&)
{
    ShowMessageBox(GetSafeHwnd(), "Converting workbooks is not available in this version.", GetApplicationTitle(), MB_OK | MB_ICONWARNING);
    return false;
}
