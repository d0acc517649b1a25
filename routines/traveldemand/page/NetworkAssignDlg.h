#pragma once
// "Network assignment" of the travel-demand tab: the predicted trip table
// and its seven columns (filled from the table, the trip tables' names
// preselected), the street network (the Measurement Parameters page's or an
// alternative network with a Network Parameters dialog of its own, kept only
// as long as the page), the assignment's outputs (routes, route points, the
// network load, the constructed network) and the two network utilities: the
// check for one-way streets and the transit network from the primary file
// with its line ID column. It needs the node ids of the measurement network
// for the one-way check (NeedsNetworkNodeIds, which the Measurement page
// asks every page).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "data/distance/NetworkBuild.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/NetworkAssignSettings.h"

class CNetworkParamDlg;

class CNetworkAssignDlg : public CRecordPage<CNetworkAssignSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CNetworkAssignDlg(CPageOwner* owner);
    ~CNetworkAssignDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The selectors, the trip table (whose columns are listed), the switches
    // and columns, the primary file's line IDs (listed), then the chosen
    // line ID column.
    bool LoadParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // True when the page checks for one-way streets and an output format is
    // chosen for that check.
    bool ChecksOneWayStreets() const;
    bool NeedsNetworkNodeIds() const override { return ChecksOneWayStreets(); }

    CSaveOutputDlg& GetSelector(int output) { return *m_selectors[output]; }
    CNetworkParamDlg& GetAlternativeNetwork() { return *m_network; }
    const std::vector<std::string>& TableFields() const { return m_tableFields; }
    const std::vector<std::string>& TransitEntries() const { return m_transitEntries; }
    // 0 "Segment is bi-directional", 1 "Segment is single directional": the
    // chosen network's type, copied when the choice or its dialog changes.
    NetworkDirection GetNetworkType() const { return m_networkType; }

    // Lists a table's columns in the seven column lists, preselecting the
    // trip tables' names.
    void FillColumnLists(const std::string& file);
    // Lists the primary file's columns after "<None>" when the file changed.
    void FillTransitLineList();

    // Handlers (public for the tests that drive the page).
    void OnBrowse();
    void OnNetworkChoice();
    void OnAssign();
    void OnCheckOneWay();
    void OnCreateTransit();
    void OnParameters();
    void OnSelector(int output);
    void OnColumnList(int column);
    void OnTransitList();

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The network's type copied, the primary file's line IDs listed.
    void OnDataDeclared() override;
    // The controls that follow the chosen network (its type and source).
    void OnRulesApplied() override;

private:
    static Rules EnablingRules();
    // The street network assigned over: the page's own (network choice 1)
    // or the Measurement Parameters page's; none without either.
    std::optional<CNetworkDescription> ChosenNetwork() const;
    // The page's own network dialog takes the data-setup pages' coordinate
    // system and data unit.
    void HandCoordinatesToNetwork();
    std::string PrimaryFile() const;
    void CopyNetworkType();
    // The controls' values taken and the rules run (false: they do not
    // validate).
    void Refresh();
    void ShowLists();

    std::unique_ptr<CSaveOutputDlg> m_selectors[CTN_OUT_COUNT];
    std::unique_ptr<CNetworkParamDlg> m_network;
    std::vector<std::string> m_tableFields;
    std::vector<std::string> m_transitEntries;
    std::string m_lastPrimary;
    bool m_transitFilled = false;
    NetworkDirection m_networkType = NetworkDirection::BothWays;
};
