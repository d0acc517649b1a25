#pragma once
// The "Kernel Parameters" dialog of a decay-curve calibration: the kernel,
// its bandwidth (adaptive by a minimum sample size, or a fixed interval),
// the output units of the densities and the distance bins. The owner page
// stores its keys with a prefix of its own.
#include <string>

#include "app/shell/AppDialog.h"
#include "routines/interpolation/DecayCalibration.h"

class CChildDlg;

enum : unsigned {
    IDD_KERNEL_PARAMS = 165,
    IDC_KP_NUM_BINS = 1216,
    IDC_KP_METHOD = 1255,
    IDC_KP_BANDWIDTH = 1256,
    IDC_KP_MIN_SAMPLE = 1257,
    IDC_KP_INTERVAL = 1258,
    IDC_KP_INTERVAL_UNIT = 1259,
    IDC_KP_OUT_UNIT = 1260,
    IDC_KP_CALCULATE = 1261,
    IDC_KP_BIN_DISTANCE = 1262,
    IDC_KP_BIN_DISTANCE_UNIT = 1263,
    IDC_KP_BINS_BY = 1264,
};

class CKernelParamsDlg : public CAppDialog {
public:
    explicit CKernelParamsDlg(CWnd* parent = nullptr);
    ~CKernelParamsDlg() override;

    // Keys, each with the prefix, in the order "IntervalDistance",
    // "KernelInterval", "KernelMinSample", "IntervalChoice",
    // "IntervalDistUnit", "KernelBandwidth", "KernelCalculate",
    // "KernelMethod", "KernelNumInterval", "KernelOutUnit", "KernelUnit".
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file);
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const;

    // A mode the owner keeps with the dialog (the trip-distribution page
    // sets 2); the dialog's choices do not depend on it.
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }

    CKernelParams& Params() { return m_params; }
    const CKernelParams& Params() const { return m_params; }
    // The name of the chosen output units ("Absolute Densities", ...).
    std::string GetCalculateName() const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void UpdateControls();

    CKernelParams m_params;
    int m_nMode = 1;
};
