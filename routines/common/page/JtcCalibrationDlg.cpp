/*
 * Runs a calibration on a worker thread and shows how it goes. Opening the dialog gathers the
 * input dialogs' values into one shared object and starts the worker with it. The worker's reports
 * leave their value in an atomic or under the text lock and post a message; the handlers, on the
 * window's thread, then copy the value to the controls. Cancelling raises the closing flag before
 * the worker is stopped, and progress and status reports that come after that are dropped.
 */
#include "routines/common/page/JtcCalibrationDlg.h"

#include <algorithm>

#include <QLabel>

#include "app/setup/SaveOutputDlg.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/page/JtcGraphDlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"

namespace {
// The messages carry no data: a handler reads the members when it runs, so several posts in a row
// simply show the latest value.
enum : unsigned {
    WM_CALIBRATION_PROGRESS = WM_USER + 0x160,
    WM_CALIBRATION_STATUS = WM_USER + 0x161,
    WM_CALIBRATION_FINISHED = WM_USER + 0x162,
};

// Both templates use this layout and its control ids, so the handlers of the base dialog also
// serve the impedance dialog.
void BuildCalibrationTemplate(CTemplateBuilder& b)
{
    b.BeginColumn();
    b.Label("Please wait...", IDC_JC_STATUS)->setMinimumWidth(380);
    b.Progress(IDC_JC_PROGRESS);
    b.BeginRow();
    b.Button(IDC_JC_VIEW_GRAPH, "View graph");
    b.Stretch();
    b.Button(IDCANCEL, "Cancel", true);
    b.End();
    b.End();
}

void RegisterCalibrationTemplates()
{
    // The static local makes repeated calls harmless: the start-up constant below and each
    // constructor call this function.
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_JTC_CALIBRATION, {"Jtc calibration result", false, BuildCalibrationTemplate});
        RegisterDialogTemplate(IDD_IMPEDANCE_CALIBRATION, {"Impedance calibration function", false, BuildCalibrationTemplate});
        return true;
    }();
    (void)registered;
}

const bool kTemplatesRegistered = (RegisterCalibrationTemplates(), true);
} // namespace

CJtcCalibrationDlg::CJtcCalibrationDlg(CJtcSelectDataDlg* data, CDecayKernelDlg* kernel, CSaveOutputDlg* output, CWnd* parent)
    : CJtcCalibrationDlg(IDD_JTC_CALIBRATION, data, kernel, output, parent)
{
}

CJtcCalibrationDlg::CJtcCalibrationDlg(unsigned templateId, CJtcSelectDataDlg* data, CDecayKernelDlg* kernel,
                                       CSaveOutputDlg* output, CWnd* parent)
    : CDialog(templateId, parent), m_pData(data), m_pKernel(kernel), m_pOutput(output)
{
    RegisterCalibrationTemplates();
    MapCommand(IDC_JC_VIEW_GRAPH, BN_CLICKED, [this] { OnViewGraph(); });
    MapMessage(WM_CALIBRATION_PROGRESS, [this](WPARAM, LPARAM) -> LRESULT {
        if (!m_bClosing.load())
            ProgressSetPos(IDC_JC_PROGRESS, m_nProgress.load());
        return 0;
    });
    MapMessage(WM_CALIBRATION_STATUS, [this](WPARAM, LPARAM) -> LRESULT {
        std::string text;
        {
            // The text is copied under the lock and shown after its release, so the worker does
            // not wait while the control is updated.
            std::lock_guard<std::mutex> lock(m_textLock);
            text = m_strPendingStatus;
        }
        if (!m_bClosing.load())
            SetDlgItemText(IDC_JC_STATUS, text);
        return 0;
    });
    MapMessage(WM_CALIBRATION_FINISHED, [this](WPARAM, LPARAM) -> LRESULT {
        OnFinishedMessage();
        return 0;
    });
}

CJtcCalibrationDlg::~CJtcCalibrationDlg()
{
    // A worker still running never calls a dialog that is gone.
    if (m_worker)
        m_worker->Stop();
    m_worker.reset();
    // The window goes while the members its message handlers use still exist.
    DestroyWindow();
}

CImpedanceCalibrationDlg::CImpedanceCalibrationDlg(CJtcSelectDataDlg* data, CDecayKernelDlg* kernel, CSaveOutputDlg* output,
                                                   CWnd* parent)
    : CJtcCalibrationDlg(IDD_IMPEDANCE_CALIBRATION, data, kernel, output, parent)
{
}

std::shared_ptr<const CCalibrationInputs> CJtcCalibrationDlg::MakeInputs() const
{
    // Without one of the three dialogs there are no inputs; OnInitDialog still starts the worker,
    // with a null pointer.
    if (!m_pData || !m_pKernel || !m_pOutput)
        return nullptr;
    auto inputs = std::make_shared<CCalibrationInputs>();
    inputs->files = m_pData->BuildFileSet();
    inputs->coordinateIndex = m_pData->Fields().coordinateIndex;
    inputs->distanceType = m_pData->Fields().distanceType;
    inputs->dataUnit = m_pData->Fields().unitIndex;
    inputs->kernel = m_pKernel->Params();
    inputs->outputFile = m_pOutput->GetFileName();
    inputs->outputType = m_pOutput->GetFormatCode();
    return inputs;
}

bool CJtcCalibrationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Kept before the worker starts, because the worker's reports post to this handle from their
    // own thread.
    m_handle = GetSafeHwnd();
    ProgressSetRange(IDC_JC_PROGRESS, 0, 100);
    EnableItem(IDC_JC_VIEW_GRAPH, false);
    const std::shared_ptr<const CCalibrationInputs> inputs = MakeInputs();
    if (inputs) {
        m_strOutputFile = inputs->outputFile;
        m_nOutputUnit = static_cast<int>(inputs->kernel.kernel.outUnit);
    }
    m_worker = std::make_shared<CJtcCalibrationThread>();
    // Owner and inputs are set before Start, since the thread may need them at once.
    m_worker->SetOwner(this);
    m_worker->SetInputs(inputs);
    // No thread means no closing message, so the error is stored and the end handler called
    // directly. It finds m_worker empty and just shows the error and "Close".
    if (!m_worker->Start()) {
        m_worker->SetOwner(nullptr);
        m_worker.reset();
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            m_strPendingError = "Unable to create thread!";
        }
        OnFinishedMessage();
    }
    return true;
}

void CJtcCalibrationDlg::SetProgress(int percent)
{
    // Capped at the top of the bar's range: a step from 100 asks for 101 and stores 100.
    m_nProgress.store(std::min(percent, 100));
    if (!m_bClosing.load())
        ::PostMessage(m_handle, WM_CALIBRATION_PROGRESS);
}

void CJtcCalibrationDlg::StepProgress()
{
    // Reading and storing are two separate steps, so the count holds as long as one thread at a
    // time moves the progress.
    SetProgress(m_nProgress.load() + 1);
}

void CJtcCalibrationDlg::SetStatusText(const std::string& text)
{
    if (m_bClosing.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_strPendingStatus = text;
    }
    ::PostMessage(m_handle, WM_CALIBRATION_STATUS);
}

// The error is stored before the post, so the handler is sure to find it; an empty one means
// success. The closing flag is not looked at here.
void CJtcCalibrationDlg::Finished(const std::string& error)
{
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_strPendingError = error;
    }
    ::PostMessage(m_handle, WM_CALIBRATION_FINISHED);
}

void CJtcCalibrationDlg::OnFinishedMessage()
{
    std::string error;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        error = m_strPendingError;
    }
    m_bFinished = true;
    m_strError = error;
    SetDlgItemText(IDCANCEL, "Close");
    if (!error.empty())
        SetDlgItemText(IDC_JC_STATUS, error);
    else
        EnableItem(IDC_JC_VIEW_GRAPH, true);
    // The worker has reported its end, so it is detached from the dialog and then released. After
    // a failed start there is none left to release.
    if (m_worker) {
        m_worker->SetOwner(nullptr);
        m_worker.reset();
    }
}

void CJtcCalibrationDlg::OnCancel()
{
    // Set before Stop, so that a report made while the worker is being stopped no longer reaches
    // the controls.
    m_bClosing.store(true);
    if (m_worker) {
        m_worker->Stop();
        m_worker.reset();
    }
    CDialog::OnCancel();
}

void CJtcCalibrationDlg::OnViewGraph()
{
    CJtcGraphDlg graph(this);
    const std::string title = GraphTitle();
    if (!title.empty())
        graph.SetTitle(title);
    // The graph is titled by the output units (none for a code the list lacks).
    std::string units;
    if (m_pKernel && static_cast<int>(m_pKernel->Params().calculation) >= 0 &&
        static_cast<int>(m_pKernel->Params().calculation) <= 2)
        units = KernelCalculationName(m_pKernel->Params().calculation);
    // Load tells the user itself why a file cannot be drawn, so a failure needs no message here.
    if (graph.Load(m_strOutputFile, m_nOutputUnit, units))
        graph.DoModal();
}
