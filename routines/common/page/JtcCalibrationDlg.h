#pragma once
// The progress dialog of a decay-curve calibration: it starts the
// calibration worker with what the three input dialogs hold, shows its
// progress and status, and ends with "Close" and, after a success, "View
// graph" for the file written. Cancel stops the worker, which then finishes
// its bin and ends without writing or calling back.
// CImpedanceCalibrationDlg is the same dialog for the trip-distribution
// impedance function.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/Dialog.h"
#include "routines/common/DecayCalibration.h"
#include "routines/common/page/DecayKernelDlg.h"

class CJtcSelectDataDlg;
class CSaveOutputDlg;

enum : unsigned {
    IDD_JTC_CALIBRATION = 166,
    IDD_IMPEDANCE_CALIBRATION = 193,
    IDC_JC_PROGRESS = 1267,
    IDC_JC_STATUS = 1268,
    IDC_JC_VIEW_GRAPH = 1269,
};

class CJtcCalibrationDlg : public CDialog, public CCalibrationOwner {
public:
    CJtcCalibrationDlg(CJtcSelectDataDlg* data, CDecayKernelDlg* kernel, CSaveOutputDlg* output, CWnd* parent = nullptr);
    ~CJtcCalibrationDlg() override;

    // The worker's calls (its thread, under its lock): shown through messages.
    void SetProgress(int percent) override;
    void StepProgress() override;
    void SetStatusText(const std::string& text) override;
    void Finished(const std::string& error) override;

    int GetProgress() const { return m_nProgress.load(); }
    bool HasWorker() const { return static_cast<bool>(m_worker); }
    // The end was reported (user-interface thread).
    bool IsFinished() const { return m_bFinished; }
    const std::string& GetError() const { return m_strError; }

    void OnCancel() override;
    void OnViewGraph();
    // The title "View graph" gives the graph (the default one when empty).
    virtual std::string GraphTitle() const { return std::string(); }

protected:
    CJtcCalibrationDlg(unsigned templateId, CJtcSelectDataDlg* data, CDecayKernelDlg* kernel, CSaveOutputDlg* output,
                       CWnd* parent);
    bool OnInitDialog() override;
    // What the worker reads, taken from the input dialogs (none without them).
    std::shared_ptr<const CCalibrationInputs> MakeInputs() const;

private:
    void OnFinishedMessage();

    CJtcSelectDataDlg* m_pData;
    CDecayKernelDlg* m_pKernel;
    CSaveOutputDlg* m_pOutput;
    std::shared_ptr<CJtcCalibrationThread> m_worker;
    std::atomic<int> m_nProgress{0};
    std::atomic<bool> m_bClosing{false};
    WindowHandle m_handle;
    std::mutex m_textLock;
    std::string m_strPendingStatus, m_strPendingError;
    std::string m_strError;
    bool m_bFinished = false;
    // The output as written (the selector may change while the graph opens).
    std::string m_strOutputFile;
    int m_nOutputUnit = 0;
};

class CImpedanceCalibrationDlg : public CJtcCalibrationDlg {
public:
    CImpedanceCalibrationDlg(CJtcSelectDataDlg* data, CDecayKernelDlg* kernel, CSaveOutputDlg* output, CWnd* parent = nullptr);
    std::string GraphTitle() const override { return "Trip distribution impedance function"; }
};
