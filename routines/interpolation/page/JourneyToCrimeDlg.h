#pragma once
// The Journey-to-Crime settings page: the journey-to-crime estimate over the
// reference grid with a decay formula or an already-calibrated curve, and the
// output selectors of the estimate, of the calibration and of the crime
// trips. At Compute it fills the record its routine runs with (CalcJtc.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/RecordPage.h"
#include "routines/interpolation/CalcJtc.h"

class CJtcSelectDataDlg;
class CODSelectDataDlg;

class CJourneyToCrimeDlg : public CRecordPage<CJourneyToCrimeSettings> {
public:
    static const char* const kCaption;
    // The page with its rows; the crime trips' drawing (row 29) is the
    // travel-demand model's class, given by the tab.
    static CPageRegistration Registration(CRoutineClass drawCrimeTrips);

    explicit CJourneyToCrimeDlg(CPageOwner* owner);
    ~CJourneyToCrimeDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    const std::string& Label(int parameter) const { return m_fields.labels[parameter - 1]; }
    bool DrawsCrimeTrips() const { return m_fields.drawCrimeTrip; }
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    CSaveOutputDlg& GetCalibrationOutput() { return *m_calibrationOutput; }
    CSaveOutputDlg& GetTripOutput() { return *m_tripOutput; }
    CJtcSelectDataDlg& GetCalibrationData() { return *m_calibrationData; }
    CODSelectDataDlg& GetTripData() { return *m_tripData; }
    CDecayKernelDlg& GetKernelParams() { return *m_kernelParams; }
    // The calibration buttons follow what the calibration dialogs hold.
    void UpdateCalibrationControls();
    // Shows the calibration progress dialog (the "Calibrate!" button).
    void OnCalibrate();
    // The function index (clamped to 0..4) with its labels and defaults.
    void ChooseFunction(int index);

protected:
    bool OnInitDialog() override;
    // The selectors and the calibration's dialogs, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    void OnRulesApplied() override { UpdateCalibrationControls(); }

private:
    static Rules EnablingRules();
    // Calls visit(object, key prefix) on each selector and dialog in the
    // order of the parameter files, while it returns true.
    void OnFunction();
    void OnSave();
    void OnBrowse();
    void OnGraph();
    void OnSelectCalibrationData();
    void OnCalibrationOutput();
    void OnTripOutput();
    bool AskGridDefined() const;

    std::unique_ptr<CSaveOutputDlg> m_output;
    std::unique_ptr<CSaveOutputDlg> m_calibrationOutput;
    std::unique_ptr<CSaveOutputDlg> m_tripOutput;
    std::unique_ptr<CJtcSelectDataDlg> m_calibrationData;
    std::unique_ptr<CODSelectDataDlg> m_tripData;
    std::unique_ptr<CDecayKernelDlg> m_kernelParams;
};
