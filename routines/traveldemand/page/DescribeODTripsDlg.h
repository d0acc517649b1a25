#pragma once
// The travel-demand page "Describe origin-destination trips" (first page of
// the "Trip distribution" group). Two jobs:
// - the observed-trips routine's settings: the trip data (a "Select data"
//   dialog), the data sets whose points are the origin and the destination
//   zones with the ID columns of their zone files, the number of top links
//   and the table, links and points outputs; at Compute the page fills the
//   record the routine runs with (ODTripsSettings.h);
// - the calibration of the trip-distribution impedance function from
//   observed trips, run at once with "Calibrate!" in a progress dialog: the
//   calibration data, the kernel parameters and the calibration file.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/ODTripsSettings.h"

class CSelectDataDlg;
class CJtcSelectDataDlg;

class CDescribeODTripsDlg : public CRecordPage<CODTripsSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDescribeODTripsDlg(CPageOwner* owner);
    ~CDescribeODTripsDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The embedded objects, the switches and file lists, both sides from the
    // data-setup pages, then the ID positions and the top links.
    bool LoadParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;
    // "Select output file", "Select kernel parameters" and "Calibrate!" follow
    // what the calibration data and output selector hold.
    virtual void UpdateCalibrationControls();
    // The file lists' entries and the two ID lists.
    const std::vector<std::string>& FileEntries() const { return m_fileEntries; }
    const std::vector<std::string>& OriginFields() const { return m_originFields; }
    const std::vector<std::string>& DestinationFields() const { return m_destFields; }
    const std::string& OriginZoneFile() const { return m_originZoneFile; }
    const std::string& DestinationZoneFile() const { return m_destZoneFile; }
    const std::string& OriginIdColumn() const { return m_originIdColumn; }
    const std::string& DestinationIdColumn() const { return m_destIdColumn; }

    CSaveOutputDlg& GetTableOutput() { return *m_tableOutput; }
    CSaveOutputDlg& GetLinksOutput() { return *m_linksOutput; }
    CSaveOutputDlg& GetPointsOutput() { return *m_pointsOutput; }
    CSaveOutputDlg& GetCalibrationOutput() { return *m_calibrationOutput; }
    CSelectDataDlg& GetTripData() { return *m_tripData; }
    CJtcSelectDataDlg& GetCalibrationData() { return *m_calibrationData; }
    CDecayKernelDlg& GetKernelParams() { return *m_kernelParams; }

    // The commands (public for the tests that drive the page).
    void OnCalcTrips();
    void OnCalibrateImpedance();
    void OnOriginFileChanged();
    void OnDestinationFileChanged();
    void OnOriginIdChanged();
    void OnDestinationIdChanged();
    void OnSelectTripData();
    void OnSaveTable();
    void OnSaveLinks();
    void OnSavePoints();
    void OnSelectCalibrationData();
    void OnCalibrationOutput();
    void OnKernelParams();
    void OnCalibrate();

protected:
    bool OnInitDialog() override;
    // The embedded objects, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    // The file lists offer the secondary file when it has X and Y; both
    // sides are read again.
    void OnDataDeclared() override;
    void OnRulesApplied() override { UpdateCalibrationControls(); }

private:
    static Rules EnablingRules();
    // Calls visit(object, key prefix) on each embedded selector and dialog
    // in the order of the parameter files, while it returns true.
    // Refreshes one side (0 origin, 1 destination) from its data set's X file.
    void RefreshSide(int side);
    // The members into the controls (lists filled, selections set).
    void ShowMembers();
    // Takes the controls' values; false when they do not validate.
    bool TakeValues();
    void SetFileEntries(int count);

    std::vector<std::string> m_fileEntries {"Primary"};
    std::vector<std::string> m_originFields, m_destFields;
    std::string m_originZoneFile, m_destZoneFile;
    std::string m_originIdColumn, m_destIdColumn;
    std::string m_lastOriginFile, m_lastDestFile;

    std::unique_ptr<CSaveOutputDlg> m_tableOutput;
    std::unique_ptr<CSaveOutputDlg> m_linksOutput;
    std::unique_ptr<CSaveOutputDlg> m_pointsOutput;
    std::unique_ptr<CSaveOutputDlg> m_calibrationOutput;
    std::unique_ptr<CSelectDataDlg> m_tripData;
    std::unique_ptr<CJtcSelectDataDlg> m_calibrationData;
    std::unique_ptr<CDecayKernelDlg> m_kernelParams;
};
