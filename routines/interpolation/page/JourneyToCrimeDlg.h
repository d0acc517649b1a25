#pragma once
// The Journey-to-Crime settings page: the journey-to-crime estimate over the
// reference grid with a decay formula or an already-calibrated curve, and the
// output selectors of the estimate, of the calibration and of the crime
// trips. At Compute it fills the record its routine runs with (CalcJtc.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/CalcJtc.h"

class CMainDlg;

enum : unsigned {
    IDD_JOURNEY_TO_CRIME = 164,
    IDC_JTC_FILE = 1032,
    IDC_JTC_PARAM1 = 1033,
    IDC_JTC_PARAM2 = 1034,
    IDC_JTC_PARAM3 = 1035,
    IDC_JTC_PARAM4 = 1036,
    IDC_CALC_JTC = 1062,
    IDC_JTC_FUNCTION = 1150,
    IDC_JTC_LABEL1 = 1159,
    IDC_JTC_LABEL2 = 1160,
    IDC_JTC_LABEL3 = 1161,
    IDC_JTC_LABEL4 = 1162,
    IDC_JTC_SAVE = 1163,
    IDC_JTC_UNIT = 1164,
    IDC_JTC_FORMULA = 1241,
    IDC_JTC_CALIBRATED = 1242,
    IDC_JTC_CALIBRATION_FILE = 1249,
    IDC_JTC_BROWSE = 1250,
    IDC_DRAW_CRIME_TRIP = 1765,
    IDC_JTC_SELECT_CALIBRATION_DATA = 1170,
    IDC_JTC_KERNEL_PARAMS = 1171,
    IDC_JTC_CALIBRATION_OUTPUT = 1172,
    IDC_JTC_CALIBRATE = 1251,
    IDC_JTC_GRAPH = 1252,
    IDC_JTC_TRIP_DATA = 1766,
    IDC_JTC_TRIP_OUTPUT = 1767,
};

class CJtcSelectDataDlg;
class CODSelectDataDlg;
class CKernelParamsDlg;

class CJourneyToCrimeDlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CJourneyToCrimeDlg(CPageOwner* owner);
    ~CJourneyToCrimeDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CJourneyToCrimeSettings& Fields() { return m_fields; }
    const std::string& Label(int parameter) const { return m_labels[parameter - 1]; }
    bool DrawsCrimeTrips() const { return m_bDrawTrips; }
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    CSaveOutputDlg& GetCalibrationOutput() { return *m_calibrationOutput; }
    CSaveOutputDlg& GetTripOutput() { return *m_tripOutput; }
    CJtcSelectDataDlg& GetCalibrationData() { return *m_calibrationData; }
    CODSelectDataDlg& GetTripData() { return *m_tripData; }
    CKernelParamsDlg& GetKernelParams() { return *m_kernelParams; }
    // The calibration buttons follow what the calibration dialogs hold.
    void UpdateCalibrationControls();
    // Shows the calibration progress dialog (the "Calibrate!" button).
    void OnCalibrate();
    // The function index (clamped to 0..4) with its labels and defaults.
    void ChooseFunction(int index);
    void UpdateControls();

protected:
    bool OnInitDialog() override;

private:
    void OnFunction();
    void OnSave();
    void OnBrowse();
    void OnGraph();
    void OnSelectCalibrationData();
    void OnCalibrationOutput();
    void OnTripOutput();
    bool AskGridDefined() const;

    CJourneyToCrimeSettings m_fields;
    int m_method = 1;
    int m_fileIndex = 0;
    bool m_bDrawTrips = false;
    std::string m_labels[4] = {"Intercept:", "Scaling factor:", "", ""};
    std::string m_entryNames[2] = {"Primary", "Secondary"};
    std::unique_ptr<CSaveOutputDlg> m_output;
    std::unique_ptr<CSaveOutputDlg> m_calibrationOutput;
    std::unique_ptr<CSaveOutputDlg> m_tripOutput;
    std::unique_ptr<CJtcSelectDataDlg> m_calibrationData;
    std::unique_ptr<CODSelectDataDlg> m_tripData;
    std::unique_ptr<CKernelParamsDlg> m_kernelParams;
    bool m_bGridDefined = false;
    bool m_bUsable = false;
    bool m_bPrimaryUsable = false;
};
