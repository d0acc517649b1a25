/*
 * Builds the options page from the list of coloured groups, so a registered tab with a colour gets
 * its button, its command and its registry value with no code of its own here. A colour click runs
 * the colour dialog, stores the choice in the registry and then tells the host to repaint the
 * group. The file buttons collect paths and hand them to the host, and a cancelled dialog ends the
 * action with nothing changed. The dump settings live in the inherited record, and one field table
 * serves both the window and the parameter files.
 */
#include "app/setup/OptionsPage.h"

#include "app/shell/AppRegistry.h"
#include "app/shell/FieldExchange.h"
#include "app/shell/TabRegistry.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

const char* const kColorsSubkey = "Options\\Colors";

std::vector<COptionsPage::GroupColour> COptionsPage::GroupColours()
{
    // The main dialog's own first group, then one group per registered tab.
    std::vector<GroupColour> colours
        = {{0, "Data Input", RGB(102, 0, 0), IDC_COLOR_DATA_SETUP, "Change \"Data setup\" tab's color"}};
    const std::vector<CTabLayout> tabs = GetTabLayouts();
    // The group number counts tabs without a colour too: if tabs 0 and 2 have one, the list holds
    // groups 0, 1 and 3, so a position in the list is not a group number.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (const std::optional<CTabColour>& colour = tabs[i].colour)
            colours.push_back(
                {static_cast<int>(i) + 1, tabs[i].name, colour->defaultColour, colour->buttonId, colour->buttonText});
    return colours;
}

void RegisterOptionsTemplate()
{
    // The builder asks for the groups when it runs, while the constructor maps commands from its
    // own copy; both must see the same registered tabs, or a button would have no handler.
    RegisterPageTemplate(IDD_OPTIONS, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Tab colors");
        b.BeginGrid(2);
        for (const COptionsPage::GroupColour& group : COptionsPage::GroupColours())
            b.Button(static_cast<int>(group.buttonId), group.buttonText);
        b.End();
        b.End();
        b.BeginGroup(-1, "Simulation data");
        b.Check(IDC_DUMP_SIM_DATA, "Dump simulation data");
        b.BeginRow();
        b.Label("Dump path:");
        b.Edit(IDC_DUMP_PATH);
        b.End();
        b.End();
        b.BeginGroup(-1, "Parameters and files", true);
        b.Button(IDC_LOAD_PARAMETERS, "Load parameters");
        b.Button(IDC_SAVE_PARAMETERS, "Save parameters");
        b.Button(IDC_SAVE_PRIMARY_KML, "Save Primary file to KML");
        b.Button(IDC_CONVERT_EXCEL, "Convert Excel file to DBF");
        b.End();
    });
}

COptionsPage::COptionsPage(CDataSetupHost* owner)
    : CChildDlg(IDD_OPTIONS, "Options", owner), m_pHost(owner), m_colours(GroupColours())
{
    RegisterOptionsTemplate();
    // Each handler keeps its own copy of the group, so it does not depend on the loop variable or
    // on m_colours later.
    for (const GroupColour& group : m_colours)
        MapCommand(group.buttonId, BN_CLICKED, [this, group] { OnColorButton(group); });
    MapCommand(IDC_DUMP_SIM_DATA, BN_CLICKED, [this] { OnDumpSimData(); });
    MapCommand(IDC_LOAD_PARAMETERS, BN_CLICKED, [this] { OnLoadParameters(); });
    MapCommand(IDC_SAVE_PARAMETERS, BN_CLICKED, [this] { OnSaveParameters(); });
    MapCommand(IDC_SAVE_PRIMARY_KML, BN_CLICKED, [this] { OnSavePrimaryKml(); });
    MapCommand(IDC_CONVERT_EXCEL, BN_CLICKED, [this] { OnConvertExcel(); });
}

COLORREF COptionsPage::GetTabColor(const std::string& valueName, COLORREF defaultColor)
{
    // Only a number is a colour: a text stored under the name is none.
    RegistryValue stored;
    // The query must come first, as it fills stored.type; a missing value and one of another type
    // both end in the default.
    if (!RegistryQueryValue(RegistryHive::CurrentUser, std::string(kRegistryKey) + "\\" + kColorsSubkey, valueName, stored)
        || stored.type != RegistryValue::Dword)
        return defaultColor;
    return static_cast<COLORREF>(stored.number);
}

bool COptionsPage::ChooseTabColor(const std::string& valueName, COLORREF& colour)
{
    // The caller's colour comes in as the default and goes out as the choice. A cancel leaves it
    // and the registry untouched, so the result has to be tested.
    COLORREF chosen = GetTabColor(valueName, colour);
    if (!GetCommonDialogs().ChooseColor(GetMainWindow(), chosen, true))
        return false;
    colour = chosen;
    // The number stored is the COLORREF itself, red in the low byte: RGB(102, 0, 0) is written as
    // 102.
    WriteRegDword(valueName, static_cast<std::uint32_t>(chosen), kColorsSubkey);
    return true;
}

COLORREF COptionsPage::GetGroupColor(const GroupColour& group)
{
    return GetTabColor(group.valueName, group.defaultColour);
}

bool COptionsPage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // The rule reads the check box, so it waits until the base class has set up the dialog.
    ApplyDumpRule();
    return true;
}

void COptionsPage::DoDataExchange(CDataExchange* dx)
{
    ExchangeFields(dx, COptionsSettings::Fields(), Options());
}

void COptionsPage::ApplyDumpRule()
{
    // Looks at the check box and not at m_bDumpSimData, so the controls must be current before
    // this is called.
    EnableItem(IDC_DUMP_PATH, IsDlgButtonChecked(IDC_DUMP_SIM_DATA) == BST_CHECKED);
}

void COptionsPage::OnDumpSimData()
{
    UpdateData(true);
    ApplyDumpRule();
}

void COptionsPage::OnColorButton(const GroupColour& group)
{
    // The default counts only while the registry holds no colour for the group, because the dialog
    // starts at the stored one.
    COLORREF colour = group.defaultColour;
    if (ChooseTabColor(group.valueName, colour) && m_pHost)
        m_pHost->SetGroupColor(group.group, colour);
}

namespace {
// Pairs of label and pattern, parted by bars and closed by a double bar.
const char* const kParamFilter = "Zentrafel parameter files (*.param)|*.param|All Files (*.*)|*.*||";
}

void COptionsPage::OnLoadParameters()
{
    FileDialogRequest request;
    request.defaultExtension = ".param";
    request.filter = kParamFilter;
    request.mustExist = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path) && m_pHost)
        m_pHost->LoadParameters(path);
}

void COptionsPage::OnSaveParameters()
{
    FileDialogRequest request;
    request.defaultExtension = ".param";
    request.filter = kParamFilter;
    request.overwritePrompt = true;
    std::string path;
    if (GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path) && m_pHost)
        m_pHost->SaveParameters(path);
}

void COptionsPage::OnSavePrimaryKml()
{
    FileDialogRequest request;
    request.defaultExtension = ".kml";
    request.filter = "Zentrafel kml files (*.kml)|*.kml|All Files (*.*)|*.*||";
    request.overwritePrompt = true;
    std::string path;
    if (GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path) && m_pHost)
        m_pHost->ExportPrimaryToKml(path);
}

void COptionsPage::OnConvertExcel()
{
    FileDialogRequest open;
    open.defaultExtension = ".xlsx";
    open.filter = "Workbooks (*.xlsx;*.xls)|*.xlsx;*.xls|All Files (*.*)|*.*||";
    open.mustExist = true;
    std::string workbook;
    // The target is asked for only once a workbook is chosen; a cancel in either dialog converts
    // nothing.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), open, workbook))
        return;
    FileDialogRequest save;
    save.defaultExtension = ".dbf";
    save.filter = "Zentrafel DBF files (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    save.overwritePrompt = true;
    std::string table;
    if (!GetCommonDialogs().SaveFile(GetSafeHwnd(), save, table))
        return;
    if (m_pHost)
        m_pHost->ConvertExcelToDbf(workbook, table);
}

bool COptionsPage::LoadParameters(const std::string& file)
{
    // A key the file lacks keeps its value.
    LoadFields(*this, file, COptionsSettings::Fields(), Options());
    if (IsWindow()) {
        // The controls take the loaded values first, since the dump rule then reads the check box.
        // Without a window the values just wait in the record.
        UpdateData(false);
        ApplyDumpRule();
    }
    return true;
}

bool COptionsPage::SaveParameters(const std::string& file)
{
    return SaveFields(*this, file, COptionsSettings::Fields(), Options());
}

void COptionsPage::GetDdeItemHelp(std::string& text)
{
    text = "    Not available\n";
}

int COptionsPage::ApplyDdeItem(const CDdePokeItem&)
{
    // Zero tells the caller that the item was not applied, so RefreshAfterDde has nothing to show.
    return 0;
}

void COptionsPage::RefreshAfterDde(int)
{
}
