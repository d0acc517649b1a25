#pragma once
// The "Measurement Parameters" page: the study area, the length of the street
// network and the distance type (direct, Manhattan or over a street network),
// all kept in the main dialog. For network distance the page owns the
// "Network Parameters" dialog that describes the street network (a polyline
// shapefile or segment files) and builds the network point set from it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/SettingsFields.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/DataSetupHost.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/FileVariableSelector.h"

class CNetworkPointSet;

enum : unsigned {
    IDD_MEASUREMENT = 135,
    IDD_NETWORK_PARAMS = 180,
    IDC_AREA = 1022,
    IDC_NETWORK_LENGTH = 1028,
    IDC_AREA_UNIT = 1099,
    IDC_LENGTH_UNIT = 1100,
    IDC_DIRECT = 1101,
    IDC_INDIRECT = 1102,
    IDC_NETWORK_DISTANCE = 1347,
    IDC_NETWORK_PARAMS = 1348,
    // Network Parameters dialog.
    IDC_NET_BIDIRECTIONAL = 1720,
    IDC_NET_SINGLE_DIRECTION = 1721,
    IDC_NET_INPUT_SHAPE = 1355,
    IDC_NET_INPUT_OTHER = 1356,
    IDC_NET_SHAPEFILE = 1357,
    IDC_NET_BROWSE = 1358,
    IDC_NET_WEIGHT_FIELD = 1255,
    IDC_NET_FROM_FLAG_FIELD = 1256,
    IDC_NET_TO_FLAG_FIELD = 1257,
    IDC_NET_FROM_NODE_FIELD = 1258,
    IDC_NET_TO_NODE_FIELD = 1266,
    IDC_NET_FILE_LIST = 1115,
    IDC_NET_SELECT_FILES = 1116,
    IDC_NET_EDIT_FILE = 1117,
    IDC_NET_REMOVE_FILE = 1118,
    IDC_NET_WEIGHT_DISTANCE = 1436,
    IDC_NET_WEIGHT_TIME = 1438,
    IDC_NET_WEIGHT_SPEED = 1440,
    IDC_NET_WEIGHT_COST = 1442,
    IDC_NET_DISTANCE_UNIT = 1437,
    IDC_NET_TIME_UNIT = 1473,
    IDC_NET_SPEED_UNIT = 1439,
    IDC_NET_COST = 1757,
    IDC_NET_COST_UNIT = 1758,
    IDC_NET_COST_LABEL = 1759,
};

// The nine variables of segment files.
enum : int {
    SEG_FROM_X = 0,
    SEG_FROM_Y = 1,
    SEG_TO_X = 2,
    SEG_TO_Y = 3,
    SEG_WEIGHT = 4,
    SEG_FROM_FLAG = 5,
    SEG_TO_FLAG = 6,
    SEG_FROM_NODE = 7,
    SEG_TO_NODE = 8,
    SEG_VARIABLE_COUNT = 9,
};

// The page's text for a shapefile that cannot be opened (the other build
// errors are the network build's, NetworkBuild.h).
inline constexpr const char* kNotAShapefileError =
    "Not a valid shape file. On the measurement parameters page, either define a network or uncheck network distance option if using alternative network";
// Network distance chosen with no network file named at all.
inline constexpr const char* kNoNetworkError
    = "No street network was given: network distance is chosen, but no network file is named. Name the street "
      "network with \"Network Parameters\" on the Measurement Parameters page, or choose another distance type there.";

class CNetworkParamDlg : public CDialog, public CFileVariableHost {
public:
    CNetworkParamDlg();
    ~CNetworkParamDlg() override;

    // The Primary File page's coordinate-system index (0 spherical,
    // 1 projected, 2 directions) and data-unit index (0 degrees .. 5
    // nautical miles).
    void SetCoordinateSystem(int coordinateIndex, int dataUnitIndex);

    // Not kept in parameter files: both write nothing and succeed.
    bool LoadParameters(const std::string&) { return true; }
    bool SaveParameters(const std::string&) { return true; }

    // The segment files and their nine variables.
    CFileVariableSelector& GetSelector() { return *m_selector; }
    const CFileVariableSelector& GetSelector() const { return *m_selector; }

    // Fills the five attribute combos from the shapefile's fields; false
    // (after telling the user, and clearing the name) when it is no polyline
    // layer. The choices become 0 when reset is set or on failure.
    bool LoadShapefileFields(bool reset);
    // The attribute names of the shapefile last read.
    const std::vector<std::string>& GetShapefileFields() const { return m_shapeFields; }

    // The settings as a plain record, for the network build.
    CNetworkDescription GetDescription() const;
    // The new network (owned by the caller) of the description; throws
    // CSpatialException with the page's text for an unreadable shapefile, the
    // build's other texts, or whatever reading raises. dataUnit: the data
    // unit the weight factors refer to; requireNodeIds: node ids are
    // mandatory (single-directional networks checked for one-way streets).
    std::unique_ptr<CNetworkPointSet> Build(int dataUnit, bool requireNodeIds) const;

    std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) override;

    void DoDataExchange(CDataExchange* dx) override;

    // Settings.
    NetworkDirection m_nNetworkType = NetworkDirection::BothWays;
    NetworkInput m_nInputType = NetworkInput::Shapefile;
    std::string m_strShapefile;
    // Attribute positions (0 "<None>", else field + 1).
    int m_nWeightField = 0;
    int m_nFromFlagField = 0;
    int m_nToFlagField = 0;
    int m_nFromNodeField = 0;
    int m_nToNodeField = 0;
    int m_nCoordinateIndex = 0;
    int m_nDataUnitIndex = 0;
    NetworkWeight m_nWeightKind = NetworkWeight::Distance;
    MeasureUnit m_nDistanceUnit = MeasureUnit::Miles;
    TravelTimeUnit m_nTimeUnit = TravelTimeUnit::Hours;
    SpeedUnit m_nSpeedUnit = SpeedUnit::MilesPerHour;
    double m_dCostPerUnit = 1.0;
    MeasureUnit m_nCostUnit = MeasureUnit::Miles;
    // File and column chosen for the node ids of segment files (kept on OK).
    std::string m_strFromNodeFile, m_strFromNodeColumn;
    std::string m_strToNodeFile, m_strToNodeColumn;

    // The weight factors (unit divisor s, access factor w) for the data unit.
    void ComputeFactors(int dataUnit, double& unitDivisor, double& accessFactor) const;
    // Takes the node-id choices of segment files from the selector.
    void KeepNodeIdNames();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ApplyInputRule();
    void ApplyNetworkTypeRule();
    void ApplyWeightRule();
    void OnBrowse();
    void FillFileList();

    CListModel m_fileList;
    std::vector<std::unique_ptr<CListModel>> m_fileCombos;
    std::vector<std::unique_ptr<CListModel>> m_columnCombos;
    std::unique_ptr<CFileVariableSelector> m_selector;
    std::vector<std::string> m_shapeFields;
};

class CMeasurementPage : public CChildDlg {
public:
    explicit CMeasurementPage(CDataSetupHost* owner);
    ~CMeasurementPage() override;

    CNetworkParamDlg& GetNetworkDialog() { return *m_networkDlg; }

    // The street network of the network description (owned by the caller).
    // Throws CSpatialException, or what reading raises.
    std::unique_ptr<CNetworkPointSet> BuildStreetNetwork();
    // Whether node ids are mandatory: a single-directional network while a
    // settings page needs them (CChildDlg::NeedsNetworkNodeIds).
    bool NodeIdsRequired() const;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void GetDdeItemHelp(std::string& text) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    bool OnInitDialog() override;

private:
    void ApplyNetworkRule();
    void OnNetworkParameters();

    CDataSetupHost* m_pHost;
    std::unique_ptr<CNetworkParamDlg> m_networkDlg;
};

void RegisterMeasurementTemplates();
