#pragma once
// The mode-split pages of the "Mode split" group:
// - "Setup for mode split model" (CSetupModeSplitDlg): the data sets of the
//   origins and destinations with their identifier columns, the predicted
//   trip table and its trips column, the external zone's impedance and
//   drawing position, the top links and the three outputs; its "Mode split"
//   box starts the routine;
// - "Calibrate mode split:I", ":II", ":III" (CModeSplit1Dlg, CModeSplit2Dlg,
//   CModeSplit3Dlg): modes 1 and 2, 3 and 4, and 5, each with its name, its
//   impedance function (a formula with its parameters, or a calibration
//   file), the unit of its default impedance, or its own street network
//   (a Network Parameters dialog per mode) with its minimum impedance.
// One record carries all four pages' values (ModeSplitSettings.h): at
// Compute the setup page fills it with its own values, the calibration
// pages' modes and each mode's network description.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/ModeSplitSettings.h"
#include "routines/traveldemand/page/TravelDemandLinks.h"

class CNetworkParamDlg;
class CNetworkPointSet;

class CSetupModeSplitDlg : public CRecordPage<CModeSplitSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CSetupModeSplitDlg(CPageOwner* owner);
    ~CSetupModeSplitDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The selectors, the switch and files, both zone tables read, the trip
    // table (whose columns are listed), then the columns chosen and the rest.
    bool LoadParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    const std::vector<std::string>& FileEntries() const { return m_fileEntries; }
    const std::vector<std::string>& OriginFields() const { return m_originFields; }
    const std::vector<std::string>& DestinationFields() const { return m_destFields; }
    const std::vector<std::string>& TripFields() const { return m_tripFields; }
    const std::string& TripsName() const { return m_tripsName; }
    CSaveOutputDlg& GetResultOutput() { return *m_selectors[0]; }
    CSaveOutputDlg& GetLinksOutput() { return *m_selectors[1]; }
    CSaveOutputDlg& GetPointsOutput() { return *m_selectors[2]; }

    // Handlers (public for the tests that drive the page).
    void OnFileChoice(int side);
    void OnColumnChanged(int control);
    void OnBrowse();
    void OnSplit();
    void OnLocation();
    void OnSelector(int index);
    // The trip file chosen (Browse or a parameter file): the trips combo
    // refilled, "PREDTRIPS" chosen when the table has it.
    void SetTripFile(const std::string& path, bool keepChoice = false);

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The file lists offer the secondary input when it has X and Y; both
    // zone tables are read again.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    void RefreshSide(int side);
    void ShowMembers();

    std::vector<std::string> m_fileEntries {"Primary"};
    std::vector<std::string> m_originFields, m_destFields, m_tripFields;
    std::string m_originTable, m_destTable, m_tripsName;
    std::string m_originIdName, m_destIdName;
    std::unique_ptr<CSaveOutputDlg> m_selectors[3];
};

// A calibration page: the modes first .. first + count - 1.
class CModeSplitPage : public CRecordPage<CModeSplitSettings>, public CModeSplitModesLink {
public:
    CModeSplitPage(int templateId, const char* caption, int firstMode, int modeCount, CPageOwner* owner);
    ~CModeSplitPage() override;

    // The setup page's record carries the modes (FillModes): a calibration
    // page starts no routine.
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override
    {
        return CChildDlg::MakeRunSettings(context);
    }

    int FirstMode() const { return m_first; }
    int ModeCount() const { return m_count; }
    bool HoldsMode(int mode) const { return mode >= m_first && mode < m_first + m_count; }
    CModeSettings& Mode(int mode) { return m_fields.modes[mode]; }
    CNetworkParamDlg& NetworkDialog(int mode);
    // The page's modes, each with its network's description, into a record.
    void FillModes(CModeSplitSettings& record) override;
    // The loader of a mode's network: the street network its dialog
    // describes, without node ids (owned by the caller).
    std::unique_ptr<CNetworkPointSet> BuildModeNetwork(int mode);

    // Handlers (mode k, 0..4).
    void OnModeCheck(int mode);
    void OnDistribution(int mode);
    void OnImpedanceKind(int mode);
    void OnNetworkKind(int mode);
    void OnBrowse(int mode);
    void OnParameters(int mode);

protected:
    bool OnInitDialog() override;
    // The distribution lists show the loaded choices.
    void AfterLoad() override { ShowDistributions(); }

private:
    // Each mode's controls wait for the primary file's X and Y and its box;
    // its formula's and calibrated curve's for their choice, its network's
    // and default unit's for theirs.
    static Rules EnablingRules(int firstMode, int modeCount);
    // The controls' values taken and the rules run.
    void Refresh();
    void ShowDistributions();
    void HandToNetworkDialog(int mode);

    int m_first, m_count;
    std::unique_ptr<CNetworkParamDlg> m_networks[2];
};

class CModeSplit1Dlg : public CModeSplitPage {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();
    explicit CModeSplit1Dlg(CPageOwner* owner);
};

class CModeSplit2Dlg : public CModeSplitPage {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();
    explicit CModeSplit2Dlg(CPageOwner* owner);
};

class CModeSplit3Dlg : public CModeSplitPage {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();
    explicit CModeSplit3Dlg(CPageOwner* owner);
};
