#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/shell/MainDlg.h"
#include "app/setup/OptionsPage.h"
#include "platform/HostServices.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
class OptionsPageTest : public ScriptedDialogsTest {};
} // namespace

TEST_F(OptionsPageTest, TheDumpFolderDefaultsToTheHomeFolder)
{
    std::string home = GetHomeFolder();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    const std::string path = COptionsPage::DefaultDumpPath();
    if (home != "/") {
        EXPECT_EQ(path, home + "/");
    }
    EXPECT_EQ(path.find('\\'), std::string::npos);
    CMainDlg dlg;
    EXPECT_EQ(dlg.GetOptionsPage()->m_strDumpPath, path);
    EXPECT_FALSE(dlg.GetOptionsPage()->m_bDumpSimData);
}

TEST_F(OptionsPageTest, TheDumpFolderBoxFollowsItsCheckBoxAfterALoad)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    COptionsPage* options = dlg.GetOptionsPage();
    ASSERT_TRUE(options->IsWindow());
    struct Case {
        const char* content;
        bool dump;
        const char* path;
    };
    const std::string file = folder / "o.param";
    const Case cases[] = {
        {"[Options]\r\nDumpSimData=1\r\nDumpPath=/srv/dumps\r\n", true, "/srv/dumps"},
        {"[Options]\r\nDumpSimData=0\r\n", false, "/srv/dumps"}, // a missing path keeps the text
        {"[Options]\r\nDumpSimData=7\r\n", true, "/srv/dumps"},
        {"[Other]\r\nx=1\r\n", true, "/srv/dumps"}, // missing keys keep the values
        {"[Options]\r\nDumpSimData=0\r\nDumpPath=/tmp/x\r\n", false, "/tmp/x"},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        ASSERT_TRUE(options->LoadParameters(file));
        EXPECT_EQ(options->m_bDumpSimData, c.dump) << c.content;
        EXPECT_EQ(options->m_strDumpPath, c.path) << c.content;
        EXPECT_EQ(options->IsDlgButtonChecked(IDC_DUMP_SIM_DATA) == BST_CHECKED, c.dump) << c.content;
        EXPECT_EQ(options->IsItemEnabled(IDC_DUMP_PATH), c.dump) << c.content;
        EXPECT_EQ(options->GetDlgItemText(IDC_DUMP_PATH), c.path);
    }
    dlg.Cleanup();
}

TEST_F(OptionsPageTest, CancellingTheSecondDialogOfTheConversionConvertsNothing)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dialogs.QueueFileAnswer(true, folder / "book.xlsx");
    dialogs.QueueFileAnswer(false);
    dlg.GetOptionsPage()->NotifyCommand(IDC_CONVERT_EXCEL, BN_CLICKED);
    ASSERT_EQ(dialogs.Count("open"), 1);
    ASSERT_EQ(dialogs.Count("save"), 1);
    const auto requests = dialogs.Requests();
    EXPECT_EQ(requests[0].file.defaultExtension, ".xlsx");
    EXPECT_EQ(requests[0].file.filter, "Zentrafel Excel files (*.xlsx)|*.xlsx|All Files (*.*)|*.*||");
    EXPECT_EQ(requests[1].file.defaultExtension, ".dbf");
    EXPECT_EQ(requests[1].file.filter, "Zentrafel DBF files (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_EQ(host.Count("wait"), 0) << "no conversion started";
    EXPECT_EQ(dialogs.Count("message"), 0);

    // Cancelling the first dialog asks nothing more.
    dialogs.Clear();
    dlg.GetOptionsPage()->NotifyCommand(IDC_CONVERT_EXCEL, BN_CLICKED);
    EXPECT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Count("save"), 0);

    // The parameter and KML buttons ask with their own filters.
    dialogs.Clear();
    dlg.GetOptionsPage()->NotifyCommand(IDC_LOAD_PARAMETERS, BN_CLICKED);
    dlg.GetOptionsPage()->NotifyCommand(IDC_SAVE_PARAMETERS, BN_CLICKED);
    dlg.GetOptionsPage()->NotifyCommand(IDC_SAVE_PRIMARY_KML, BN_CLICKED);
    const auto asked = dialogs.Requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, "open");
    EXPECT_EQ(asked[0].file.filter, "Zentrafel parameter files (*.param)|*.param|All Files (*.*)|*.*||");
    EXPECT_EQ(asked[1].kind, "save");
    EXPECT_TRUE(asked[1].file.overwritePrompt);
    EXPECT_EQ(asked[2].file.filter, "Zentrafel kml files (*.kml)|*.kml|All Files (*.*)|*.*||");
    dlg.Cleanup();
}

TEST_F(OptionsPageTest, UnreadableColoursGiveTheDefaultsAndCancelChangesNothing)
{
    // A colour stored as text is no colour.
    ASSERT_TRUE(RegistrySetString(RegistryHive::CurrentUser, "SOFTWARE\\Vellacore\\Zentrafel\\Options\\Colors", "Spatial Description", "green"));
    CMainDlg dlg;
    const COLORREF expected[6] = {102, 26112, 102, 102, 102, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(i), expected[i]) << i;
    COLORREF colour = 102;
    dialogs.QueueColourAnswer(false);
    EXPECT_FALSE(COptionsPage::ChooseTabColor("Hot Spot Analysis", colour));
    EXPECT_EQ(colour, 102u);
    EXPECT_EQ(COptionsPage::GetTabColor("Hot Spot Analysis", 5), 5u);

    std::string help;
    dlg.GetOptionsPage()->GetDdeItemHelp(help);
    EXPECT_EQ(help, "    Not available\n");
    EXPECT_EQ(dlg.GetOptionsPage()->ApplyDdeItem(CDdePokeItem("DumpSimData", "1")), 0);
}
