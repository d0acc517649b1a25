#pragma once
// The trip-distribution model pages of the "Trip distribution" group:
// - "Setup origin-destination model" (CSetupODModelDlg): the zone tables of
//   the origins and destinations with their trip-number and identifier
//   fields, the exponents, the impedance function (a formula with its
//   parameters, or a calibration file), the distance unit, the external and
//   intra-zonal lengths, the minimum trips per cell and the constraint;
// - "Origin-destination model" (CODModelDlg): calibration or application,
//   the coefficients file the application reads, the links drawn, the
//   external zone's drawing position and the four outputs.
// One record carries both pages' values (ODModelSettings.h): at Compute the
// model page fills it with the setup page's values and its own.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/ODModelSettings.h"
#include "routines/traveldemand/page/TravelDemandLinks.h"

class CSetupODModelDlg : public CRecordPage<CODModelSettings>, public CODModelSetupLink {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CSetupODModelDlg(CPageOwner* owner);
    ~CSetupODModelDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The impedance function and the files chosen, both zone tables read,
    // then the columns chosen in them and the rest.
    bool LoadParameters(const std::string& file) override;
    // The setup page starts no routine: the model page's record carries its
    // values (FillRecord).
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override
    {
        return CChildDlg::MakeRunSettings(context);
    }

    // The setup values with the zone tables and field names found.
    void FillRecord(CODModelSettings& record) const override;
    const std::vector<std::string>& OriginFields() const { return m_originFields; }
    const std::vector<std::string>& DestinationFields() const { return m_destFields; }

    // Handlers (public for the tests that drive the page).
    void OnDistribution();
    void OnImpedanceKind();
    void OnBrowse();
    void OnColumnChanged(int control);

protected:
    bool OnInitDialog() override;
    // The file lists offer the secondary input when it has X and Y; both
    // zone tables are read again.
    void OnDataDeclared() override;
    // The distance unit waits for a measure other than the network's.
    void OnRulesApplied() override;

private:
    static Rules EnablingRules();
    void RefreshSide(int side);
    void ShowMembers();
    void ApplyDistribution(DecayFunctionType type);

    std::vector<std::string> m_fileEntries {"Primary"};
    std::vector<std::string> m_originFields, m_destFields;
    std::string m_originTable, m_destTable;
    std::string m_originVarName, m_originIdName, m_destVarName, m_destIdName;
};

class CODModelDlg : public CRecordPage<CODModelSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CODModelDlg(CPageOwner* owner);
    ~CODModelDlg() override;

    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetCoefficientsOutput() { return *m_selectors[0]; }
    CSaveOutputDlg& GetTableOutput() { return *m_selectors[1]; }
    CSaveOutputDlg& GetLinksOutput() { return *m_selectors[2]; }
    CSaveOutputDlg& GetPointsOutput() { return *m_selectors[3]; }

    void OnCalibrate();
    void OnApply();
    void OnExternalPosition();
    void OnBrowse();
    void OnSelector(int index);

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool LoadFirst(const std::string& file) override;
    bool SaveFirst(const std::string& file) override;

private:
    static Rules EnablingRules();
    void Refresh();

    std::unique_ptr<CSaveOutputDlg> m_selectors[4];
};
