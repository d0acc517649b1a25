/*
 * Drives the options page inside a real main dialog, with file and colour dialogs answered from a
 * queue instead of by a user. A test queues its answers, presses a button through NotifyCommand or
 * a real click, then reads back what was asked and what changed in the page, the tabs, the table
 * on disk or the stored colours. Answers are used in the order they were queued, and the request
 * counts add up until the recorder is cleared, so the order of the steps matters in the longer
 * tests.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <QPushButton>
#include <QTest>

#include "app/setup/OptionsPage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/TabRegistry.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/DataSetupHelpers.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// The body is empty: the tests take the scripted dialogs and the scratch folder they use from the
// base, and the class only gives them a suite name of their own.
class OptionsPageTest : public ScriptedDialogsTest { };
} // namespace

TEST_F(OptionsPageTest, TheDumpFolderDefaultsToTheHomeFolder)
{
    std::string home = GetHomeFolder();
    // The size check keeps a home of "/" whole. A home of "/home/x/" becomes "/home/x", so the
    // expected path below ends in exactly one slash whichever way the system reports the folder.
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    const std::string path = COptionsPage::DefaultDumpPath();
    // For a home of "/" the comparison would ask for "//", so that case is left to the checks that
    // follow.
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
    // The rows must stay in this order, because one page loads them all and each starts from the
    // values the row before it left. The second row names no path and expects "/srv/dumps" from
    // the first; the fourth has neither key and expects the tick that the 7 in the third row set.
    const Case cases[] = {
        {"[Options]\r\nDumpSimData=1\r\nDumpPath=/srv/dumps\r\n", true, "/srv/dumps"},
        {"[Options]\r\nDumpSimData=0\r\n", false, "/srv/dumps"}, // a missing path keeps the text
        {"[Options]\r\nDumpSimData=7\r\n", true, "/srv/dumps"},
        {"[Other]\r\nx=1\r\n", true, "/srv/dumps"}, // missing keys keep the values
        {"[Options]\r\nDumpSimData=0\r\nDumpPath=/tmp/x\r\n", false, "/tmp/x"},
    };
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the text is on disk before the load reads it.
            // Truncating drops the previous row's content, and binary mode keeps the "\r\n" line
            // ends as written.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        ASSERT_TRUE(options->LoadParameters(file));
        EXPECT_EQ(options->m_bDumpSimData, c.dump) << c.content;
        EXPECT_EQ(options->m_strDumpPath, c.path) << c.content;
        // The member, the check box and the path box are checked apart, because a load that set
        // the members alone would leave the window showing the old state.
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
    // The first dialog is accepted and the second cancelled, so the page has a workbook but no
    // table name when it must stop.
    dialogs.QueueFileAnswer(false);
    dlg.GetOptionsPage()->NotifyCommand(IDC_CONVERT_EXCEL, BN_CLICKED);
    // One open and one save make two requests, which the indexes below rely on.
    ASSERT_EQ(dialogs.Count("open"), 1);
    ASSERT_EQ(dialogs.Count("save"), 1);
    const auto requests = dialogs.Requests();
    EXPECT_EQ(requests[0].file.defaultExtension, ".xlsx");
    EXPECT_EQ(requests[0].file.filter, "Workbooks (*.xlsx;*.xls)|*.xlsx;*.xls|All Files (*.*)|*.*||");
    EXPECT_EQ(requests[1].file.defaultExtension, ".dbf");
    EXPECT_EQ(requests[1].file.filter, "Zentrafel DBF files (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_EQ(host.Count("wait"), 0) << "no conversion started";
    EXPECT_EQ(dialogs.Count("message"), 0);

    // Cancelling the first dialog asks nothing more.
    dialogs.Clear();
    // No answer is queued after the clear, and the test expects that to act as Cancel: one open
    // request and no save request.
    dlg.GetOptionsPage()->NotifyCommand(IDC_CONVERT_EXCEL, BN_CLICKED);
    EXPECT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Count("save"), 0);

    // The parameter and KML buttons ask with their own filters.
    dialogs.Clear();
    dlg.GetOptionsPage()->NotifyCommand(IDC_LOAD_PARAMETERS, BN_CLICKED);
    dlg.GetOptionsPage()->NotifyCommand(IDC_SAVE_PARAMETERS, BN_CLICKED);
    dlg.GetOptionsPage()->NotifyCommand(IDC_SAVE_PRIMARY_KML, BN_CLICKED);
    const auto asked = dialogs.Requests();
    // The buttons were pressed in the order load, save, KML, so the index tells which button a
    // request came from.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, "open");
    EXPECT_EQ(asked[0].file.filter, "Zentrafel parameter files (*.param)|*.param|All Files (*.*)|*.*||");
    EXPECT_EQ(asked[1].kind, "save");
    EXPECT_TRUE(asked[1].file.overwritePrompt);
    EXPECT_EQ(asked[2].file.filter, "Zentrafel kml files (*.kml)|*.kml|All Files (*.*)|*.*||");
    dlg.Cleanup();
}

// The page's button, clicked with the mouse, converts the workbook the first
// dialog names into the table the second names, every cell kept; pressed
// from the keyboard where the table cannot be written, it says why, names
// the file, and notes the failure (a scripted session ends with status 3).
TEST_F(OptionsPageTest, TheConvertButtonKeepsEveryCellOrSaysWhyNothingWasWritten)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->resize(1100, 720);
    // The window is shown and the page's tab selected first, since a Qt widget is visible only
    // when all its parents are, and the mouse click needs a visible button.
    dlg.GetWidget()->show();
    Pump(30);
    ASSERT_TRUE(SelectPageTabs(FindPageWidget(dlg.GetWidget(), "Options")));
    Pump(10);
    auto* button = dlg.GetOptionsPage()->GetItem<QPushButton>(IDC_CONVERT_EXCEL);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const std::string workbook = DataFixture("conversion.xlsx");
    const std::string table = folder / "book.dbf";
    // The failure note is kept outside the dialog and the recorder, so it is cleared before the
    // first conversion and again at the end. Otherwise a failure noted earlier would be counted
    // here, or this one in a later test.
    ClearWriteFailures();
    // The first answer goes to the dialog that asks for the workbook, the second to the one that
    // asks for the table.
    dialogs.QueueFileAnswer(true, workbook);
    dialogs.QueueFileAnswer(true, table);
    ClickButton(button);
    EXPECT_EQ(dialogs.Count("message"), 0);
    EXPECT_FALSE(AnyWriteFailed());
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(table, true));
    EXPECT_EQ(dbf.GetFieldCount(), 11);
    // Record and field both count from 0 here. The long address shows that the text field is wide
    // enough to keep the whole cell.
    std::string address = dbf.ReadText(0, 0);
    EXPECT_EQ(address, "Flat 3, 127 Long Road Name Avenue, Harrowgate North District");
    EXPECT_EQ(dbf.ReadText(0, 2), "T");
    dbf.Close();

    const std::string blocked = folder / "blocked.dbf";
    // A folder with the table's name makes the write fail for certain: a file cannot replace a
    // folder, which is the EISDIR text the message must end with.
    std::filesystem::create_directory(blocked);
    dialogs.QueueFileAnswer(true, workbook);
    dialogs.QueueFileAnswer(true, blocked);
    button->setFocus(Qt::TabFocusReason);
    // The focus change may need a turn of the event loop, and a space sent to a button without the
    // focus would not be this button's key press.
    ASSERT_TRUE(PumpUntil([button] { return button->hasFocus(); }, 2000));
    QTest::keyClick(button, Qt::Key_Space);
    Pump(2);
    // The recorder was not cleared after the first conversion, so two open requests mean one for
    // each press. The single message belongs to the second, as none had been counted before it.
    ASSERT_EQ(dialogs.Count("open"), 2);
    ASSERT_EQ(dialogs.Count("message"), 1);
    for (const auto& request : dialogs.Requests())
        if (request.kind == "message") {
            EXPECT_EQ(request.text,
                "The table " + blocked + " was not written: Unable to replace the file: " + blocked + " ("
                    + std::strerror(EISDIR) + ")");
        }
    EXPECT_TRUE(AnyWriteFailed());
    // The failed write must leave nothing behind in the folder that blocked it.
    EXPECT_TRUE(std::filesystem::is_empty(blocked));
    ClearWriteFailures();
    dlg.Cleanup();
}

// The page draws a colour button for the data setup and for every
// registered tab that has a colour, in the tabs' order, with the texts and
// control ids the registrations give; a tab without a colour gets none. A
// button colours its own group.
TEST_F(OptionsPageTest, ItDrawsAColourButtonPerRegisteredTab)
{
    CTabRegistration coloured;
    coloured.name = "Test Tab";
    coloured.order = 45;
    coloured.colour = CTabColour {RGB(1, 2, 3), 1390, "Change \"Test tab\" tab's color"};
    coloured.pages.push_back(PlaceholderPageRegistration(9921, "Test page"));
    // The registrations have to be in force before the main dialog is built and stay so while it
    // lives. Since the dialog is declared after both scopes, it is destroyed before them.
    CTabRegistrationScope colouredScope(std::move(coloured));
    CTabRegistration plain;
    plain.name = "Plain Tab";
    plain.order = 46;
    plain.pages.push_back(PlaceholderPageRegistration(9922, "Plain page"));
    CTabRegistrationScope plainScope(std::move(plain));

    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    COptionsPage* options = dlg.GetOptionsPage();
    ASSERT_TRUE(options->IsWindow());
    struct Expected {
        int group;
        const char* valueName;
        // A COLORREF holds red in its lowest byte, then green, then blue: 102 is RGB(102, 0, 0),
        // and 26112, which is 102 * 256, is RGB(0, 102, 0).
        COLORREF colour;
        unsigned button;
        const char* text;
    };
    // The group is the tab's place among all tabs, not the row's place in this list. Plain Tab
    // takes group 6 and has no row, so the last row has index 6 but group 7.
    const Expected expected[] = {
        {0, "Data Input", 102, 1308, "Change \"Data setup\" tab's color"},
        {1, "Spatial Description", 26112, 1309, "Change \"Spatial description\" tab's color"},
        {2, "Hot Spot Analysis", 102, 1310, "Change \"Hot spot analysis\" tab's color"},
        {3, "Spatial Modeling I", 102, 1315, "Change \"Spatial modeling I\" tab's color"},
        {4, "Spatial Modeling II", 102, 1318, "Change \"Spatial modeling II\" tab's color"},
        {5, "Test Tab", RGB(1, 2, 3), 1390, "Change \"Test tab\" tab's color"},
        {7, "Crime Travel Demand", 0, 1313, "Change \"Crime travel demand\" tab's color"},
    };
    const auto& groups = options->GetGroupColours();
    ASSERT_EQ(groups.size(), std::size(expected));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(groups[i].group, e.group) << e.valueName;
        EXPECT_EQ(groups[i].valueName, e.valueName);
        EXPECT_EQ(groups[i].buttonId, e.button) << e.valueName;
        EXPECT_EQ(options->GetDlgItemText(static_cast<int>(e.button)), e.text) << e.valueName;
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(e.group), e.colour) << e.valueName;
        EXPECT_EQ(dlg.GetGroup(e.group)->GetTabCtrl().GetDefaultColor(), e.colour) << e.valueName;
    }
    EXPECT_EQ(dlg.GetGroup(6)->GetTitle(), "Plain Tab");
    // The id after the test tab's button belongs to no control, so the plain tab did not get a
    // button there.
    EXPECT_EQ(options->GetDlgItem(1391), nullptr);

    // The test tab's button colours its group alone; the plain tab takes no colour.
    dialogs.QueueColourAnswer(true, RGB(10, 20, 30));
    // The chosen colour has to reach three places: the top tab, the group's own tab control and
    // the stored value, which is read back with 0 as the fallback, so a missing entry could not
    // pass.
    options->NotifyCommand(1390, BN_CLICKED);
    EXPECT_EQ(dlg.GetTopTab().GetTabColor(5), RGB(10, 20, 30));
    EXPECT_EQ(dlg.GetGroup(5)->GetTabCtrl().GetDefaultColor(), RGB(10, 20, 30));
    EXPECT_EQ(COptionsPage::GetTabColor("Test Tab", 0), RGB(10, 20, 30)) << "kept under the tab's caption";
    // The colour is read before the call and compared afterwards, so the check needs no fixed
    // value for a tab without a colour.
    const COLORREF plainColour = dlg.GetTopTab().GetTabColor(6);
    dlg.SetGroupColor(6, RGB(40, 50, 60));
    EXPECT_EQ(dlg.GetTopTab().GetTabColor(6), plainColour);
    dlg.Cleanup();
}

TEST_F(OptionsPageTest, UnreadableColoursGiveTheDefaultsAndCancelChangesNothing)
{
    // A colour stored as text is no colour.
    ASSERT_TRUE(RegistrySetString(
        RegistryHive::CurrentUser, "SOFTWARE\\Vellacore\\Zentrafel\\Options\\Colors", "Spatial Description", "green"));
    CMainDlg dlg;
    // No test tabs are registered here, so the black of the last tab stands at index 5 instead of
    // 7. Index 1 is the tab whose stored text is unreadable, and it must show its default, 26112.
    const COLORREF expected[6] = {102, 26112, 102, 102, 102, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(i), expected[i]) << i;
    COLORREF colour = 102;
    dialogs.QueueColourAnswer(false);
    EXPECT_FALSE(COptionsPage::ChooseTabColor("Hot Spot Analysis", colour));
    EXPECT_EQ(colour, 102u);
    // The fallback 5 differs from the tab's default of 102, so getting 5 back shows that the
    // cancelled dialog stored nothing.
    EXPECT_EQ(COptionsPage::GetTabColor("Hot Spot Analysis", 5), 5u);

    std::string help;
    dlg.GetOptionsPage()->GetDdeItemHelp(help);
    EXPECT_EQ(help, "    Not available\n");
    // The page takes no pokes: the help offers no item, and a poke naming one of its parameter
    // file keys is answered with 0, the value for a refusal.
    EXPECT_EQ(dlg.GetOptionsPage()->ApplyDdeItem(CDdePokeItem("DumpSimData", "1")), 0);
}
