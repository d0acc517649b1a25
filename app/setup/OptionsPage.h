#pragma once
// The "Options" page: the colours of the six group tabs (kept in the
// registry), the dump of simulated data sets, and the buttons that load and
// save parameter files, save the primary data set as KML and convert a
// workbook into a dBase table. The page only chooses files and colours; the
// main dialog does the work.
#include <cstdint>
#include <string>

#include "app/shell/ChildDlg.h"
#include "app/shell/DataSetupHost.h"


enum : unsigned {
    IDD_OPTIONS = 174,
    IDC_COLOR_DATA_SETUP = 1308,
    IDC_COLOR_DESCRIPTION = 1309,
    IDC_COLOR_HOT_SPOT = 1310,
    IDC_LOAD_PARAMETERS = 1311,
    IDC_SAVE_PARAMETERS = 1312,
    IDC_COLOR_TRAVEL_DEMAND = 1313,
    IDC_SAVE_PRIMARY_KML = 1314,
    IDC_COLOR_MODELING1 = 1315,
    IDC_DUMP_SIM_DATA = 1316,
    IDC_DUMP_PATH = 1317,
    IDC_COLOR_MODELING2 = 1318,
    IDC_CONVERT_EXCEL = 1319,
};

// The registry subkey of the tab colours.
extern const char* const kColorsSubkey;

class COptionsPage : public CChildDlg {
public:
    explicit COptionsPage(CDataSetupHost* owner);

    // One group tab's colour setting.
    struct TabColorInfo {
        const char* valueName;
        std::uint32_t defaultColor;
        int button;
    };
    // The six group tabs in their order (Data Setup .. Crime Travel Demand).
    static const TabColorInfo kTabColors[6];

    // The colour stored under the value name, or the default.
    static COLORREF GetTabColor(const std::string& valueName, COLORREF defaultColor);
    // The colour dialog starting at the stored colour; on OK the colour is
    // stored and returned.
    static bool ChooseTabColor(const std::string& valueName, COLORREF& colour);
    // The six colours as the main dialog's tabs take them.
    static COLORREF GetGroupColor(int group);

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void GetDdeItemHelp(std::string& text) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    void DoDataExchange(CDataExchange* dx) override;

    // Settings that the simulation driver reads.
    bool m_bDumpSimData = false;
    // The folder of the dumps: the user's home folder by default (it exists;
    // the dumps do not make folders).
    std::string m_strDumpPath = DefaultDumpPath();
    static std::string DefaultDumpPath();

protected:
    bool OnInitDialog() override;

private:
    void OnColorButton(int group);
    void OnDumpSimData();
    void ApplyDumpRule();
    void OnLoadParameters();
    void OnSaveParameters();
    void OnSavePrimaryKml();
    void OnConvertExcel();

    CDataSetupHost* m_pHost;
};

void RegisterOptionsTemplate();
