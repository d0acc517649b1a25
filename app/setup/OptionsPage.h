#pragma once
// The "Options" page: the colours of the group tabs (kept in the registry:
// the data setup's, and those of the registered tabs that have a colour), the
// dump of simulated data sets, and the buttons that load and
// save parameter files, save the primary data set as KML and convert a
// workbook into a dBase table. The page only chooses files and colours; the
// main dialog does the work.
#include <string>
#include <vector>

#include "app/setup/OptionsSettings.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/DataSetupHost.h"

// (The registered tabs' colour buttons take the control ids their
// registrations give.)
enum : unsigned {
    IDD_OPTIONS = 174,
    IDC_COLOR_DATA_SETUP = 1308,
    IDC_LOAD_PARAMETERS = 1311,
    IDC_SAVE_PARAMETERS = 1312,
    IDC_SAVE_PRIMARY_KML = 1314,
    IDC_DUMP_SIM_DATA = 1316,
    IDC_DUMP_PATH = 1317,
    IDC_CONVERT_EXCEL = 1319,
};

// The registry subkey of the tab colours.
extern const char* const kColorsSubkey;

class COptionsPage : public CChildDlg, public COptionsSettings {
public:
    explicit COptionsPage(CDataSetupHost* owner);

    // A group tab whose caption colour the page offers to change.
    struct GroupColour {
        // Its place among the main dialog's top tabs: the data setup first,
        // then the registered tabs in their order.
        int group = 0;
        // Its name in the registry, and its colour while the registry holds
        // none.
        std::string valueName;
        COLORREF defaultColour = 0;
        unsigned buttonId = 0;
        std::string buttonText;
    };
    // The data setup's colour, then the colour of each registered tab that
    // has one, in the tabs' order (GetTabLayouts).
    static std::vector<GroupColour> GroupColours();

    // The colour stored under the value name, or the default.
    static COLORREF GetTabColor(const std::string& valueName, COLORREF defaultColor);
    // The colour dialog starting at the stored colour; on OK the colour is
    // stored and returned.
    static bool ChooseTabColor(const std::string& valueName, COLORREF& colour);
    // The colour a group's tabs take now: the stored one or the default.
    static COLORREF GetGroupColor(const GroupColour& group);
    // The groups whose colour the page offers (GroupColours when it was made).
    const std::vector<GroupColour>& GetGroupColours() const { return m_colours; }

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void GetDdeItemHelp(std::string& text) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    void DoDataExchange(CDataExchange* dx) override;

    // The settings the simulation driver reads are the record's
    // (m_bDumpSimData, m_strDumpPath).
    COptionsSettings& Options() { return *this; }

protected:
    bool OnInitDialog() override;

private:
    void OnColorButton(const GroupColour& group);
    void OnDumpSimData();
    void ApplyDumpRule();
    void OnLoadParameters();
    void OnSaveParameters();
    void OnSavePrimaryKml();
    void OnConvertExcel();

    CDataSetupHost* m_pHost;
    std::vector<GroupColour> m_colours;
};

void RegisterOptionsTemplate();
