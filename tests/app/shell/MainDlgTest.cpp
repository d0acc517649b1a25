/*
 * Runs the main dialog as a user or script would and checks what it does: its pages and tabs,
 * layout, colours, settings files, data sets, closing, workbook conversion and help. A test builds
 * a CMainDlg, opens its window with Open() where it needs one, acts through the dialog's methods
 * or simulated input, then checks members, written files or the recorded message boxes. The
 * scratch folder and the dialog script come from the fixture's base class. Page factories have to
 * be set before the dialog is constructed, because the constructor makes the pages. A test that
 * calls Open() calls Cleanup() before its dialog goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "app/help/HelpWindow.h"
#include "app/setup/MeasurementPage.h"
#include "app/setup/OptionsPage.h"
#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/PageLinks.h"
#include "app/shell/PlaceholderPage.h"
#include "data/PointSet.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "platform/HostServices.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "tests/support/DataSetupHelpers.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Every main dialog of these tests reads its colours from an empty
// registry in a folder of its own and answers dialogs from a script.
class MainDlgTest : public MainDialogTest {
protected:
    // Makes the dialog's window (without running it modally).
    static void Open(CMainDlg& dlg, int width = 1100, int height = 720)
    {
        // A fatal assertion leaves just this helper, so after a failed Create the test is marked
        // as failed but its remaining lines still run.
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(width, height);
        dlg.GetWidget()->show();
        // Showing and resizing reach the widgets as events, so the event loop gets a turn before a
        // test reads geometry or visibility.
        Pump(50);
    }
    // Collects the texts of the message boxes asked for so far, in order. The list is built anew
    // from the script's record on each call, so the count grows during a test and other requests,
    // such as the colour choice, are left out.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& request : dialogs.Requests())
            if (request.kind == "message")
                texts.push_back(request.text);
        return texts;
    }

};

// Reads in binary mode so that line ends count when two settings files are compared. A file that
// can't be opened gives an empty string, so callers first assert that the save succeeded.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The position is the page index used throughout these tests, and also the order in which settings
// load. Index 16, Regression I, is the page the load order leaves out for a text primary file.
const char* const kListTitles[28] = {
    "Primary File", "Secondary File", "Reference File", "Measurement Parameters", "Spatial Distribution",
    "Spatial Autocorrelation", "Distance Analysis I", "Distance Analysis II", "'Hot Spot' Analysis I",
    "'Hot Spot' Analysis II", "'Hot Spot' Analysis of Zones", "Interpolation I", "Interpolation II",
    "Space-time analysis", "Journey-to-Crime", "Bayesian Journey-to-Crime Estimation", "Regression I",
    "Regression II", "Discrete Choice I", "Discrete Choice II", "Time Series Forecasting", "Project directory",
    "Trip generation", "Trip distribution", "Mode split", "Network assignment", "File worksheet", "Options",
};
// Runs parallel to the titles. A template id doesn't identify a page: Primary and Secondary File
// share 142, and the four pages that are themselves tab groups (22, 23, 24 and 26) share 171.
const unsigned kListTemplates[28] = {142, 142, 155, 135, 137, 214, 148, 209, 151, 170, 225, 152, 216, 176, 164, 212, 11133, 220, 223, 224, 11135, 211, 171, 171, 171, 186, 171, 174};
// The flat order in which the travel-demand pages load and save, which is not the order of their
// tabs: "Describe origin-destination trips" is ninth here but the first tab of its group. Titles
// are compared exactly, so the two trailing spaces of "Compare observed & predicted  " matter.
const char* const kTravelOrder[16] = {
    "File Worksheet1", "File Worksheet 2", "File Worksheet3", "File Worksheet4", "File Worksheet5",
    "Calibrate model", "Make prediction", "Balance origins/destinations", "Describe origin-destination trips",
    "Origin-destination model", "Compare observed & predicted  ", "Setup origin-destination model",
    "Setup for mode split model", "Calibrate mode split:I", "Calibrate mode split:II", "Calibrate mode split:III",
};

// Lists the captions from the first tab to the last, so one vector comparison checks the number,
// the order and the texts together.
std::vector<std::string> TabCaptions(CTabCtrl& tab)
{
    std::vector<std::string> captions;
    for (int i = 0; i < tab.GetItemCount(); ++i)
        captions.push_back(tab.GetItemText(i));
    return captions;
}

// A page that records on which thread its settings were loaded.
class RecordingPage : public CPlaceholderPage {
public:
    RecordingPage(unsigned id, const std::string& title, CMainDlg* owner) : CPlaceholderPage(id, title, owner) {}
    bool LoadParameters(const std::string& file) override
    {
        // Counted before the result is decided, so a load that reports failure counts as well.
        ++loads;
        onUiThread = IsUiThread();
        // The value is taken over even when failLoad makes the load fail. That leaves the page
        // changed, and a test can then see whether the dialog puts the old value back. A missing
        // key gives -1.
        value = ReadIntParam(file, "value", -1);
        return !failLoad;
    }
    // Writes the same key that LoadParameters reads, so the settings the page had before a load
    // can be saved and given back to it.
    bool SaveParameters(const std::string& file) override { return WriteIntParam(file, "value", value); }
    // Atomic because a load asked for by a second thread could run there, while the test reads the
    // counter and the flag on its own thread.
    std::atomic<int> loads{0};
    std::atomic<bool> onUiThread{false};
    int value = 0;
    bool failLoad = false;
};

// A Reference File page that builds a small grid, slowly, and counts.
class GridPage : public CPlaceholderPage, public CReferencePageLink {
public:
    GridPage(unsigned id, const std::string& title, CMainDlg* owner) : CPlaceholderPage(id, title, owner) {}
    std::unique_ptr<CPointSet> BuildReferenceGrid(CNetworkDistanceSource*) override
    {
        // Counts calls, not finished grids, so two overlapping builds would show as 2.
        ++builds;
        // The delay keeps the first build running while the other threads ask for the grid.
        // Without it they might come one after another and the test would prove little about
        // sharing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return CGridPointSet::CGridPointSetByColumns(0, 0, 10, 10, 2, 0, 0, 1, 0);
    }
    std::atomic<int> builds{0};
};
} // namespace

TEST_F(MainDlgTest, PageListHasTheTitlesAndTemplatesInOrder)
{
    CMainDlg dlg;
    // Fatal, because the loop below uses GetPage(i) without a null check.
    ASSERT_EQ(dlg.GetPageCount(), 28);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(dlg.GetPageTitle(i), kListTitles[i]) << i;
        EXPECT_EQ(dlg.GetPage(i)->GetTemplateId(), kListTemplates[i]) << i;
    }
    // An index outside 0 to 27 gives a null page or an empty title, not a failure, and callers may
    // rely on that.
    EXPECT_EQ(dlg.GetPage(28), nullptr);
    EXPECT_EQ(dlg.GetPage(-1), nullptr);
    EXPECT_EQ(dlg.GetPageTitle(40), "");
    // The size is asserted first since the loop indexes the vector directly up to 15.
    ASSERT_EQ(dlg.GetInnerGroupPages().size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dlg.GetInnerGroupPages()[static_cast<std::size_t>(i)]->GetTitle(), kTravelOrder[i]);
    EXPECT_EQ(dynamic_cast<COptionsPage*>(dlg.GetPage(dlg.GetOptionsPageIndex())), dlg.GetOptionsPage());
}

TEST_F(MainDlgTest, FindPageIgnoresCase)
{
    CMainDlg dlg;
    EXPECT_EQ(dlg.FindPageIndex("primary file"), 0);
    EXPECT_EQ(dlg.FindPageIndex("PRIMARY FILE"), 0);
    EXPECT_EQ(dlg.FindPageIndex("Primary File"), 0);
    // Punctuation has to match; letter case alone is ignored.
    EXPECT_EQ(dlg.FindPageIndex("'hot spot' analysis of zones"), 10);
    EXPECT_EQ(dlg.FindPageIndex("options"), 27);
    // The whole title is compared, so the beginning of a title finds nothing.
    EXPECT_EQ(dlg.FindPageIndex("Primary"), -1);
    EXPECT_EQ(dlg.FindPageIndex(""), -1);
    EXPECT_EQ(dlg.FindPageIndex("Calibrate model"), -1) << "pages inside the travel-demand groups are not listed";
    // FindPage follows the same rule as FindPageIndex but answers with the page, and with null
    // where the index would be -1.
    EXPECT_EQ(dlg.FindPage("mode SPLIT"), dlg.GetPage(24));
    EXPECT_EQ(dlg.FindPage("nothing"), nullptr);
}

TEST_F(MainDlgTest, TabTreeHasSevenGroupsAndTheTravelDemandBranch)
{
    CMainDlg dlg;
    Open(dlg);
    EXPECT_EQ(dlg.GetWindowText(), "Zentrafel");
    EXPECT_EQ(TabCaptions(dlg.GetTopTab()), (std::vector<std::string>{"Data Setup", "Spatial Description", "Hot Spot Analysis", "Spatial Modeling I", "Spatial Modeling II", "Crime Travel Demand", "Options"}));
    EXPECT_EQ(TabCaptions(dlg.GetGroup(0)->GetTabCtrl()), (std::vector<std::string>{"Primary File", "Secondary File", "Reference File", "Measurement Parameters"}));
    EXPECT_EQ(TabCaptions(dlg.GetGroup(3)->GetTabCtrl()), (std::vector<std::string>{"Interpolation I", "Interpolation II", "Space-time analysis", "Journey-to-Crime", "Bayesian Journey-to-Crime Estimation"}));
    EXPECT_EQ(TabCaptions(dlg.GetGroup(4)->GetTabCtrl()), (std::vector<std::string>{"Regression I", "Regression II", "Discrete Choice I", "Discrete Choice II", "Time Series Forecasting"}));
    EXPECT_EQ(TabCaptions(dlg.GetGroup(5)->GetTabCtrl()), (std::vector<std::string>{"Project directory", "Trip generation", "Trip distribution", "Mode split", "Network assignment", "File worksheet"}));
    // Inner groups are numbered in list order over the pages that are tab groups: 0 Trip
    // generation, 1 Trip distribution, 2 Mode split, 3 File worksheet. Project directory and
    // Network assignment are ordinary pages and get no number, which is why the worksheets are
    // found at 3.
    EXPECT_EQ(TabCaptions(dlg.GetInnerGroup(1)->GetTabCtrl()), (std::vector<std::string>{"Describe origin-destination trips", "Setup origin-destination model", "Origin-destination model", "Compare observed & predicted  "}));
    EXPECT_EQ(TabCaptions(dlg.GetInnerGroup(3)->GetTabCtrl()), (std::vector<std::string>{"File Worksheet1", "File Worksheet 2", "File Worksheet3", "File Worksheet4", "File Worksheet5"}));
    EXPECT_EQ(TabCaptions(dlg.GetGroup(6)->GetTabCtrl()), (std::vector<std::string>{"Options"}));
    // Group pages are tab groups on their template; the first group shows.
    EXPECT_EQ(dlg.GetGroup(0)->GetTemplateId(), 171u);
    EXPECT_EQ(dlg.GetTopManager().GetCurrentIndex(), 0);
    EXPECT_TRUE(dlg.GetPage(0)->IsWindowVisible());
    // A page that is not built says its title and that its routines are not
    // available yet (whichever page is the first still to be built, in the
    // list or inside a tab group; none once every page is built).
    CPlaceholderPage* placeholder = nullptr;
    // The cast gives null for a page that has a class of its own, so the loop runs on until it
    // meets the first placeholder or the end of the list.
    for (int i = 0; i < dlg.GetPageCount() && !placeholder; ++i)
        placeholder = dynamic_cast<CPlaceholderPage*>(dlg.GetPage(i));
    // These template ids belong to pages inside the inner groups, which the page list doesn't
    // contain. Once a placeholder is found the remaining ids are passed over.
    for (unsigned id : {187u, 188u, 185u, 195u, 196u, 197u})
        if (!placeholder)
            placeholder = dynamic_cast<CPlaceholderPage*>(dlg.FindTabPage(id));
    if (placeholder) {
        ASSERT_TRUE(placeholder->IsWindow());
        EXPECT_EQ(placeholder->GetDlgItemText(IDC_PLACEHOLDER_TEXT), placeholder->GetTitle());
        EXPECT_EQ(placeholder->GetDlgItemText(IDC_PLACEHOLDER_NOTE), "This page's routines are not available yet.");
        EXPECT_EQ(placeholder->GetControlIds(), (std::vector<int>{IDC_PLACEHOLDER_TEXT, IDC_PLACEHOLDER_NOTE}));
    }
    // The buttons.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_COMPUTE), "&Compute");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_QUIT), "&Quit");
    EXPECT_EQ(dlg.GetDlgItemText(ID_HELP), "&Help");
    dlg.Cleanup();
}

TEST_F(MainDlgTest, LayoutPlacesButtonsAndTabControl)
{
    CMainDlg dlg;
    Open(dlg, 1000, 700);
    // The real size is read back and used below, since a window need not get exactly the size that
    // was asked for.
    const QSize size = dlg.GetWidget()->size();
    QWidget* compute = dlg.GetDlgItem(IDC_COMPUTE);
    QWidget* quit = dlg.GetDlgItem(IDC_QUIT);
    QWidget* help = dlg.GetDlgItem(ID_HELP);
    // The buttons' top edge depends on the window height. With a height of 700 and buttons 25 high
    // it is 700 - 25 - 39 = 636.
    const int y = size.height() - compute->height() - 39;
    EXPECT_EQ(compute->y(), y);
    EXPECT_EQ(quit->y(), y);
    // The free width is split into four equal gaps: before, between and after the three buttons.
    // For a width of 1000 and buttons 100 wide the gap is 700 / 4 = 175, which puts them at 175,
    // 450 and 725. The division drops a remainder, so the last gap can be up to three pixels
    // wider.
    const int gap = (size.width() - compute->width() - quit->width() - help->width()) / 4;
    EXPECT_EQ(compute->x(), gap);
    EXPECT_EQ(quit->x(), compute->x() + compute->width() + gap);
    EXPECT_EQ(help->x(), quit->x() + quit->width() + gap);
    const QWidget* tab = dlg.GetTopTab().GetWidget();
    // The tab control starts 13 from the left and top and stops 13 above the buttons: with y = 636
    // its height is 610, so it ends at 623. A width of 1000 gives 961, which leaves 26 free on the
    // right.
    EXPECT_EQ(tab->geometry(), QRect(13, 13, size.width() - 39, y - 26));
    dlg.Cleanup();
}

TEST_F(MainDlgTest, ShowPageSelectsTheGroupAndThePage)
{
    CMainDlg dlg;
    Open(dlg);
    dlg.ShowPageByTitle("interpolation ii");
    Pump(20);
    // Page 12 is in the fourth group, which holds pages 11 to 15, so both the top tab and the tab
    // inside the group have to change.
    EXPECT_EQ(dlg.GetTopManager().GetCurrentIndex(), 3);
    EXPECT_EQ(dlg.GetGroup(3)->GetManager().GetCurrentPage(), dlg.GetPage(12));
    EXPECT_TRUE(dlg.GetPage(12)->IsWindowVisible());
    dlg.ShowPage(22); // the Trip generation group inside Crime Travel Demand
    Pump(20);
    EXPECT_EQ(dlg.GetTopManager().GetCurrentIndex(), 5);
    // Page 22 is the second tab of its group, after Project directory (21), hence index 1.
    EXPECT_EQ(dlg.GetGroup(5)->GetManager().GetCurrentIndex(), 1);
    // An index outside the list leaves the current selection as it is.
    dlg.ShowPage(99); // nothing
    EXPECT_EQ(dlg.GetTopManager().GetCurrentIndex(), 5);
    dlg.Cleanup();
}

TEST_F(MainDlgTest, DefaultTabColoursAndColourChanges)
{
    {
        CMainDlg dlg;
        Open(dlg);
        // A COLORREF keeps red in the lowest byte and green in the next one. So 102 is a dark red,
        // 26112 = 102 * 256 is a dark green of the same strength, and 0 is black.
        const COLORREF expected[6] = {102, 26112, 102, 102, 102, 0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(dlg.GetTopTab().GetTabColor(i), expected[i]) << i;
            EXPECT_EQ(dlg.GetGroup(i)->GetTabCtrl().GetDefaultColor(), expected[i]) << i;
        }
        // A group's colour reaches its top tab, the tabs inside the group and, for the
        // travel-demand group, the tabs of its four inner groups as well. The check on group 4
        // further down shows that a neighbour keeps its own colour.
        dlg.SetGroupColor(5, RGB(0, 0, 200));
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(5), RGB(0, 0, 200));
        EXPECT_EQ(dlg.GetGroup(5)->GetTabCtrl().GetDefaultColor(), RGB(0, 0, 200));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dlg.GetInnerGroup(i)->GetTabCtrl().GetDefaultColor(), RGB(0, 0, 200));
        EXPECT_EQ(dlg.GetGroup(4)->GetTabCtrl().GetDefaultColor(), 102u);
        dlg.Cleanup();
    }
    // A colour chosen on the Options page is there at the next start.
    dialogs.QueueColourAnswer(true, RGB(10, 120, 30));
    {
        CMainDlg dlg;
        Open(dlg);
        dlg.ShowPage(dlg.GetOptionsPageIndex());
        // The Hot Spot Analysis tab's button (its registration's; scripts
        // click it by its control id).
        const COptionsPage::GroupColour& hotSpots = dlg.GetOptionsPage()->GetGroupColours()[2];
        // Fatal, so that the button clicked below is certainly the one for this group and the
        // queued colour isn't spent on another tab.
        ASSERT_EQ(hotSpots.valueName, "Hot Spot Analysis");
        EXPECT_EQ(hotSpots.group, 2);
        EXPECT_EQ(hotSpots.buttonId, 1310u);
        // The notification stands in for a mouse click. The page then asks for a colour, gets the
        // answer queued above and passes it on to the top tab.
        dlg.GetOptionsPage()->NotifyCommand(hotSpots.buttonId, BN_CLICKED);
        EXPECT_EQ(dlg.GetTopTab().GetTabColor(2), RGB(10, 120, 30));
        dlg.Cleanup();
    }
    // This dialog never opens a window, so the colours have to be read from the registry while it
    // is constructed.
    CMainDlg again;
    EXPECT_EQ(again.GetTopTab().GetTabColor(2), RGB(10, 120, 30));
    EXPECT_EQ(again.GetGroup(2)->GetTabCtrl().GetDefaultColor(), RGB(10, 120, 30));
}

TEST_F(MainDlgTest, AccessorsMapAndClampTheCodes)
{
    CMainDlg dlg;
    // Each pair is the index on the page and the code the accessor returns. The first two are
    // swapped: index 0 gives code 1 and index 1, projected, gives code 0. Anything outside the
    // range gives 3.
    const int coordinates[][2] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {-1, 3}};
    for (const auto& c : coordinates) {
        dlg.m_nCoordinateIndex = c[0];
        EXPECT_EQ(dlg.GetCoordinateType(), c[1]) << c[0];
    }
    // Valid indexes pass through unchanged. One that is too large or negative becomes the last
    // code, so 7 and -2 both give 3.
    const int distances[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-2, 3}};
    for (const auto& c : distances) {
        dlg.m_nDistanceType = c[0];
        EXPECT_EQ(dlg.GetDistanceType(), c[1]);
    }
    // Same rule with 6 as the last code: a negative unit also ends up at 6, not at 0.
    const int units[][2] = {{0, 0}, {5, 5}, {6, 6}, {9, 6}, {-1, 6}};
    for (const auto& c : units) {
        dlg.m_nDataUnit = c[0];
        EXPECT_EQ(dlg.GetDataUnit(), c[1]);
    }
    EXPECT_STREQ(dlg.GetDistanceTypeName(1), "Manhattan");
    // A code outside the table gives a fixed text, so callers can print the name without checking
    // the code first.
    EXPECT_STREQ(dlg.GetDistanceTypeName(9), "Unknown");
    EXPECT_STREQ(dlg.GetDataUnitName(1), "ft");
    EXPECT_STREQ(dlg.GetDataUnitName(0), "m");
    EXPECT_STREQ(dlg.GetDataUnitName(9), "??");
    EXPECT_STREQ(dlg.GetMeasureUnitName(1), "nmi");
    EXPECT_STREQ(dlg.GetTimeUnitName(3), "months");
    // The two arguments count in different unit lists: miles are 3 in the first and 0 in the
    // second.
    EXPECT_DOUBLE_EQ(dlg.GetUnitFactor(3, 0), 1.0) << "miles to miles";
    EXPECT_EQ(dlg.GetInputFileSet(0), nullptr) << "the Primary File page declares no files";
    EXPECT_EQ(dlg.GetInputFileSet(2), nullptr);
    EXPECT_EQ(dlg.GetDataSet(3), nullptr);
    EXPECT_EQ(dlg.GetDataSet(-1), nullptr);
    EXPECT_FALSE(dlg.IsInputVariableAssigned(0, 0));
}

// What a page asks its owner (CPageOwner) the main dialog answers from its
// data-setup pages; a page learns nothing of those pages' classes.
TEST_F(MainDlgTest, PagesAskTheDataSetupThroughTheOwnersQueries)
{
    CMainDlg dlg;
    // The queries go through the base class reference, as a page would make them, so the dialog's
    // overrides are what gets tested.
    CPageOwner& owner = dlg;
    // Nothing declared yet.
    EXPECT_EQ(owner.GetInputFileCount(INPUT_PRIMARY), 0);
    EXPECT_EQ(owner.GetInputFile(INPUT_PRIMARY, 0), nullptr);
    EXPECT_EQ(owner.GetInputVariableSource(INPUT_PRIMARY, VAR_X).file, "");

    const std::string primary = folder / "primary.dbf";
    const std::string secondary = folder / "secondary.dbf";
    // The cases below expect the first column of each table as X and the second as Y. The two
    // files use different column names so that an answer taken from the wrong file would show.
    MakeIntegerTable(primary, {"EAST", "NORTH"});
    MakeIntegerTable(secondary, {"LON", "LAT"});
    SetInputTable(dlg, INPUT_PRIMARY, primary);
    SetInputTable(dlg, INPUT_SECONDARY, secondary);
    struct Case {
        int fileSet;
        int slot;
        std::string file;
        std::string column;
    };
    // Three kinds of answer are covered: a file with a column, a file without a column for a slot
    // that is not assigned, and nothing at all for a slot or file set out of range.
    const Case cases[] = {
        {INPUT_PRIMARY, VAR_X, primary, "EAST"},
        {INPUT_PRIMARY, VAR_Y, primary, "NORTH"},
        {INPUT_SECONDARY, VAR_X, secondary, "LON"},
        {INPUT_SECONDARY, VAR_Y, secondary, "LAT"},
        {INPUT_PRIMARY, VAR_WEIGHT, primary, ""}, // the file shown, no column chosen
        {INPUT_PRIMARY, VAR_COUNT, "", ""},
        {2, VAR_X, "", ""}, // the Reference File page declares no input set
        {-1, VAR_X, "", ""},
    };
    for (const Case& c : cases) {
        const CVariableSource source = owner.GetInputVariableSource(c.fileSet, c.slot);
        EXPECT_EQ(source.file, c.file) << c.fileSet << " " << c.slot;
        EXPECT_EQ(source.column, c.column) << c.fileSet << " " << c.slot;
    }
    EXPECT_EQ(owner.GetInputFileCount(INPUT_PRIMARY), 1);
    // Fatal, because the next line reads a member through the same pointer.
    ASSERT_NE(owner.GetInputFile(INPUT_SECONDARY, 0), nullptr);
    EXPECT_EQ(owner.GetInputFile(INPUT_SECONDARY, 0)->m_fileName, secondary);
    EXPECT_EQ(owner.GetInputFile(INPUT_SECONDARY, 1), nullptr);
    EXPECT_EQ(owner.GetInputFileCount(2), 0);
    // An assigned slot starts with "<Blank>" as its missing value, while a slot out of range gives
    // an empty text.
    EXPECT_EQ(owner.GetInputMissingValues(INPUT_PRIMARY, VAR_X), "<Blank>");
    EXPECT_EQ(owner.GetInputMissingValues(INPUT_PRIMARY, VAR_COUNT), "");
    ASSERT_NE(owner.GetInputFileSet(INPUT_PRIMARY), nullptr);
    EXPECT_TRUE(owner.IsInputVariableAssigned(INPUT_PRIMARY, VAR_Y));

    // The reference grid: the generated grid is defined; a file without
    // X and Y is not.
    auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
    ASSERT_NE(reference, nullptr);
    // The member is set directly, without going through the page's controls, so the owner has to
    // answer from the page's current state.
    reference->m_nInputSource = ReferenceSource::GeneratedGrid;
    EXPECT_TRUE(owner.IsReferenceGridDefined());
    // The owner hands out the same object that GetDataSet keeps, not a second grid.
    EXPECT_EQ(owner.GetReferenceGrid(), dlg.GetDataSet(DATASET_REFERENCE));
    reference->m_nInputSource = ReferenceSource::ExternalFile;
    EXPECT_FALSE(owner.IsReferenceGridDefined());

    // The measurement settings.
    const int spherical[][2] = {{0, 1}, {1, 0}, {2, 0}, {7, 0}};
    for (const auto& c : spherical) {
        dlg.m_nCoordinateIndex = c[0];
        EXPECT_EQ(owner.HasSphericalCoordinates(), c[1] == 1) << c[0];
    }
    // Index 2 alone means network distance. The value 5, which is out of range, must not count as
    // network.
    const int network[][2] = {{0, 0}, {1, 0}, {2, 1}, {5, 0}};
    for (const auto& c : network) {
        dlg.m_nDistanceType = c[0];
        EXPECT_EQ(owner.MeasuresNetworkDistance(), c[1] == 1) << c[0];
    }
    // Two different numbers are used so that mixing up the two indexes would be noticed.
    dlg.m_nCoordinateIndex = 1;
    dlg.m_nDataUnit = 4;
    EXPECT_EQ(owner.GetCoordinateValues().GetCoordinateIndex(), 1);
    EXPECT_EQ(owner.GetCoordinateValues().GetDataUnitIndex(), 4);
    auto* measurement = dynamic_cast<CMeasurementPage*>(dlg.GetPage(PAGE_MEASUREMENT));
    ASSERT_NE(measurement, nullptr);
    measurement->GetNetworkDialog().m_nNetworkType = NetworkDirection::SingleDirection;
    // The shapefile is never created here: the description passes on the path as entered and
    // doesn't need the file to exist.
    measurement->GetNetworkDialog().m_strShapefile = folder / "streets.shp";
    const std::optional<CNetworkDescription> description = owner.GetMeasurementNetwork();
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->networkType, NetworkDirection::SingleDirection);
    EXPECT_EQ(description->shapefile, folder / "streets.shp");
    dlg.Cleanup();
}

// An owner without data-setup pages (a page shown by a test) answers
// nothing, and a link is found on every page that implements it.
TEST_F(MainDlgTest, AnOwnerWithoutDataSetupAnswersNothing)
{
    // Has no base in common with the page class, so from a page pointer it can be reached only by
    // a cast at run time across the two bases of LinkedPage.
    class Links {
    public:
        virtual ~Links() = default;
    };
    class LinkedPage : public CPlaceholderPage, public Links {
    public:
        LinkedPage(unsigned id, const std::string& title, CPageOwner* owner) : CPlaceholderPage(id, title, owner) { }
        bool NeedsNetworkNodeIds() const override { return needsNodeIds; }
        bool needsNodeIds = false;
    };
    // Overrides just these three methods. The other queries below are therefore answered by
    // CPageOwner itself, which is what the test is about.
    class Owner : public CPageOwner {
    public:
        bool IsInputVariableAssigned(int, int) override { return false; }
        void ShowPageByTitle(const std::string&) override { }
        std::vector<CChildDlg*> GetSettingsPages() const override { return pages; }
        std::vector<CChildDlg*> pages;
    };
    Owner owner;
    EXPECT_EQ(owner.GetInputVariableSource(INPUT_PRIMARY, VAR_X).file, "");
    EXPECT_EQ(owner.GetInputMissingValues(INPUT_PRIMARY, VAR_X), "");
    EXPECT_EQ(owner.GetInputFileCount(INPUT_PRIMARY), 0);
    EXPECT_EQ(owner.GetInputFile(INPUT_PRIMARY, 0), nullptr);
    EXPECT_EQ(owner.GetInputFileSet(INPUT_PRIMARY), nullptr);
    EXPECT_FALSE(owner.IsReferenceGridDefined());
    EXPECT_EQ(owner.GetReferenceGrid(), nullptr);
    EXPECT_FALSE(owner.HasSphericalCoordinates());
    EXPECT_FALSE(owner.MeasuresNetworkDistance());
    EXPECT_FALSE(owner.GetMeasurementNetwork().has_value());
    // With no settings pages there is nothing to search, and the answer is null.
    EXPECT_EQ(owner.FindPageLink<Links>(), nullptr);

    // The pages are given a pointer to the owner. It is declared before them, so it is destroyed
    // after them.
    LinkedPage first(9001, "First", &owner), second(9002, "Second", &owner);
    CPlaceholderPage plain(9003, "Plain", &owner);
    // The page without the link comes first, so the search has to step over it. The result follows
    // the order of this list, not the ids.
    owner.pages = {&plain, &first, &second};
    EXPECT_EQ(owner.FindPageLink<Links>(), static_cast<Links*>(&first));
    EXPECT_EQ(owner.FindPageLinks<Links>(), (std::vector<Links*> {&first, &second}));
    // Any page may say that it needs the network's node ids.
    EXPECT_FALSE(owner.AnyPageNeedsNetworkNodeIds());
    // The second page is the one that asks, so an answer taken from the first linked page alone
    // would be wrong.
    second.needsNodeIds = true;
    EXPECT_TRUE(owner.AnyPageNeedsNetworkNodeIds());
}

TEST_F(MainDlgTest, LoadOrderDependsOnThePrimaryFileType)
{
    CMainDlg dlg;
    // A text file (or none): pages 0 .. 27 without Regression I.
    std::vector<std::string> text = dlg.GetLoadOrder(0);
    ASSERT_EQ(text.size(), 27u);
    // From position 16 on the page number runs one ahead: text[15] is page 15, text[16] is page 17
    // and text[26] is page 27, Options.
    for (std::size_t i = 0, page = 0; i < text.size(); ++i, ++page) {
        if (page == 16)
            ++page;
        EXPECT_EQ(text[i], kListTitles[page]) << i;
    }
    // An unknown type code gets the same order as a text file.
    EXPECT_EQ(dlg.GetLoadOrder(-1), text);
    EXPECT_EQ(dlg.GetLoadOrder(3), text);
    // dBase: every page, the sixteen travel-demand pages, then three pages again.
    std::vector<std::string> dbase = dlg.GetLoadOrder(1);
    // 47 entries: the listed pages at 0 to 27, the travel-demand pages at 28 to 43 and the three
    // repeated ones at 44 to 46.
    ASSERT_EQ(dbase.size(), 28u + 16u + 3u);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(dbase[static_cast<std::size_t>(i)], kListTitles[i]);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dbase[static_cast<std::size_t>(28 + i)], kTravelOrder[i]);
    EXPECT_EQ(dbase[44], "'Hot Spot' Analysis II");
    EXPECT_EQ(dbase[45], "Interpolation II");
    EXPECT_EQ(dbase[46], "Spatial Autocorrelation");
    // Saving uses the full order even in this dialog, which has no primary file at all.
    EXPECT_EQ(dlg.GetSaveOrder(), dbase);
}

TEST_F(MainDlgTest, ParameterFileRoundTripKeepsForeignSections)
{
    const std::string file = folder / "settings.param";
    {
        std::ofstream out(file, std::ios::binary);
        // The foreign section is there before the first save, so SaveParameters has to merge its
        // own sections into the file and must not replace it.
        out << "[Someone Else]\r\nkey=kept\r\n";
    }
    {
        CMainDlg dlg;
        Open(dlg);
        dlg.ShowPage(dlg.GetOptionsPageIndex());
        Pump(20);
        COptionsPage* options = dlg.GetOptionsPage();
        EXPECT_FALSE(options->IsItemEnabled(IDC_DUMP_PATH)) << "the dump path follows the check box";
        options->CheckDlgButton(IDC_DUMP_SIM_DATA, BST_CHECKED);
        // The check mark is set first and the click is announced separately, because the page's
        // handler for the click is what enables the path field.
        options->NotifyCommand(IDC_DUMP_SIM_DATA, BN_CLICKED);
        EXPECT_TRUE(options->IsItemEnabled(IDC_DUMP_PATH));
        options->SetDlgItemText(IDC_DUMP_PATH, "/var/tmp/dumps");
        // Moves the texts and check marks from the controls into the page's members before they
        // are saved.
        ASSERT_TRUE(options->UpdateData(true));
        ASSERT_TRUE(dlg.SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Someone Else]"), std::string::npos);
    EXPECT_NE(text.find("key=kept"), std::string::npos);
    EXPECT_NE(text.find("[Options]"), std::string::npos);
    EXPECT_NE(text.find("DumpSimData=1"), std::string::npos);
    EXPECT_NE(text.find("DumpPath=/var/tmp/dumps"), std::string::npos);

    CMainDlg dlg;
    Open(dlg);
    // Shows that a new dialog starts without the setting, so the true value found below can come
    // only from the file.
    EXPECT_FALSE(dlg.GetOptionsPage()->m_bDumpSimData);
    ASSERT_TRUE(dlg.LoadParameters(file));
    EXPECT_TRUE(dlg.GetOptionsPage()->m_bDumpSimData);
    EXPECT_EQ(dlg.GetOptionsPage()->m_strDumpPath, "/var/tmp/dumps");
    // Loading has to update the controls as well as the members, otherwise the window would go on
    // showing the old path.
    EXPECT_EQ(dlg.GetOptionsPage()->GetDlgItemText(IDC_DUMP_PATH), "/var/tmp/dumps");
    EXPECT_TRUE(dlg.GetOptionsPage()->IsItemEnabled(IDC_DUMP_PATH));
    EXPECT_TRUE(Messages().empty());
    dlg.Cleanup();
}

TEST_F(MainDlgTest, FailuresToLoadOrSaveSaySo)
{
    RecordingPage* reference = nullptr;
    // Set before the dialog exists, since the factory runs during its construction. The dialog
    // owns the page; the test keeps a plain pointer that is valid as long as the dialog has its
    // pages.
    CMainDlg::SetPageFactory("Reference File", [&](CMainDlg* owner, unsigned id, const std::string& title) {
        auto page = std::make_unique<RecordingPage>(id, title, owner);
        reference = page.get();
        return page;
    });
    CMainDlg dlg;
    ASSERT_NE(reference, nullptr);
    // A folder is no file to save into.
    EXPECT_FALSE(dlg.SaveParameters(folder.Path()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Failed to save parameters to: " + folder.Path());
    // The first page that fails to load ends the loading; the pages get
    // their settings back, and the message names the file and the page.
    const std::string file = folder / "p.param";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[Reference File]\r\nvalue=7\r\n";
    }
    // Differs from the 7 in the file, so the last check can tell the restored value from the
    // loaded one.
    reference->value = 3;
    reference->failLoad = true;
    EXPECT_FALSE(dlg.LoadParameters(file));
    ASSERT_EQ(Messages().size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the text.
    EXPECT_EQ(Messages()[1].rfind("Failed to load parameters from: " + file + "\n", 0), 0u) << Messages()[1];
    EXPECT_NE(Messages()[1].find("'Reference File'"), std::string::npos) << Messages()[1];
    EXPECT_NE(Messages()[1].find("left as they were"), std::string::npos) << Messages()[1];
    EXPECT_EQ(reference->loads.load(), 2); // the file, then the settings it had
    EXPECT_EQ(reference->value, 3);
}

TEST_F(MainDlgTest, ParameterFilesThatAreNotOursOrCannotBeLoadedChangeNothing)
{
    const std::string data = folder / "crimes.txt";
    {
        std::ofstream out(data, std::ios::binary);
        out << "x,y\n1,2\n";
    }
    CMainDlg dlg;
    Open(dlg);
    // Settings of our own: the options and a primary file in projected feet.
    const std::string own = folder / "own.param";
    {
        std::ofstream out(own, std::ios::binary);
        out << "[Primary File]\r\nfilecount=1\r\nfilename0=" << data
            << "\r\nfiletype0=0\r\nfilecols0=2\r\nfilehdrs0=1\r\nfilesep0=,\r\nvar0file=0\r\nvar0col=0\r\n"
               "var1file=0\r\nvar1col=1\r\ncoordtype=1\r\ndataunit=1\r\n"
               "[Options]\r\nDumpSimData=1\r\nDumpPath=/var/tmp/dumps\r\n";
    }
    ASSERT_TRUE(dlg.LoadParameters(own));
    // The yardstick is what the dialog itself writes, not the handmade file, because a save writes
    // the settings of more pages than that file names.
    const std::string before = folder / "before.param";
    ASSERT_TRUE(dlg.SaveParameters(before));
    const std::string expected = ReadFile(before);
    // Makes sure the yardstick holds real settings before later files are compared with it.
    ASSERT_NE(expected.find("DumpSimData=1"), std::string::npos);

    std::string randomBytes;
    // A fixed formula gives the same bytes on each run: 13, 252, 235 and so on. As 7919 is odd,
    // every 256 bytes in a row contain each byte value once, so zeros and line ends occur too.
    for (int i = 0; i < 4096; ++i)
        randomBytes += static_cast<char>((i * 7919 + 13) % 256);
    struct Case {
        const char* name;
        std::string text; // none: no file at all
        bool exists;
        const char* reason;
    };
    const Case cases[] = {
        {"random bytes", randomBytes, true, "none of the program's sections"},
        {"another program's settings", "[Someone Else]\r\nfilecount=3\r\n", true, "none of the program's sections"},
        {"empty file", "", true, "none of the program's sections"},
        {"no file", "", false, "does not exist"},
        // The file the scripted session of the reproducer loads.
        {"a huge file count", "[Primary File]\r\nfilecount=2147483647\r\n", true, "filecount=2147483647"},
        {"a data file that is gone",
            "[Primary File]\r\nfilecount=1\r\nfilename0=" + folder / "gone.txt" + "\r\nfiletype0=0\r\nfilecols0=2\r\n",
            true, "gone.txt"},
        // Made 1.8 GB long (sparse) below: refused by its size before a byte is read.
        {"a file of 1.8 GB", "[Options]\r\nDumpSimData=0\r\n", true,
            "The file is 1.9 GB (1887436800 bytes); a parameter file is at most 16 MiB. Nothing was changed."},
    };
    // A running count. Each case must add exactly one message box, so neither a silent failure nor
    // a second message passes.
    int messages = static_cast<int>(Messages().size());
    for (const Case& c : cases) {
        const std::string file = folder / "case.param";
        // Removes what the previous case left behind; the case without a file would otherwise find
        // the old one.
        std::remove(file.c_str());
        if (c.exists) {
            std::ofstream out(file, std::ios::binary);
            out << c.text;
        }
        if (std::string(c.name) == "a file of 1.8 GB") {
            // Extends the short text to 1800 * 1048576 = 1887436800 bytes, which the message gives
            // as 1.9 GB in decimal units. The text itself would switch DumpSimData off, so the
            // comparison below would reveal it if it were applied.
            ASSERT_EQ(::truncate(file.c_str(), off_t(1800) << 20), 0);
        }
        EXPECT_FALSE(dlg.LoadParameters(file)) << c.name;
        ASSERT_EQ(static_cast<int>(Messages().size()), ++messages) << c.name;
        const std::string message = Messages().back();
        EXPECT_EQ(message.rfind("Failed to load parameters from: " + file, 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
        const std::string after = folder / "after.param";
        // A save keeps foreign sections that are already in the file, so each comparison starts
        // without the file of the case before.
        std::remove(after.c_str());
        ASSERT_TRUE(dlg.SaveParameters(after)) << c.name;
        // Compares the complete saved settings, so a part that was loaded before the refusal and
        // not taken back would show.
        EXPECT_EQ(ReadFile(after), expected) << c.name;
        EXPECT_EQ(dlg.GetCoordinateType(), 0) << c.name; // projected
    }
    dlg.Cleanup();
}

TEST_F(MainDlgTest, APageShownForTheFirstTimeShowsTheLoadedSettingsAndChangesNone)
{
    const std::string data = folder / "crimes.txt";
    {
        std::ofstream out(data, std::ios::binary);
        out << "x,y,w\n1,2,3\n";
    }
    // Settings made by a first window: projected feet, a data file on both
    // file pages.
    const std::string settings = folder / "settings.param";
    {
        std::ofstream out(settings, std::ios::binary);
        // Both file pages get the same keys, including time unit and filters, so there is
        // something on each page that a first showing could disturb.
        for (const char* section : {"Primary File", "Secondary File"})
            out << "[" << section << "]\r\nfilecount=1\r\nfilename0=" << data
                << "\r\nfiletype0=0\r\nfilecols0=3\r\nfilehdrs0=1\r\nfilesep0=,\r\nvar0file=0\r\nvar0col=0\r\n"
                   "var1file=0\r\nvar1col=1\r\ncoordtype=1\r\ndataunit=2\r\ntimeunit=1\r\n"
                   "filterx=0,-1\r\nfiltery=-1\r\nfilterw=<None>\r\n";
    }
    const std::string canonical = folder / "canonical.param";
    {
        // This dialog never opens its window, so loading and saving have to work from the pages'
        // members alone.
        CMainDlg first;
        ASSERT_TRUE(first.LoadParameters(settings));
        EXPECT_EQ(first.GetCoordinateType(), 0) << "first"; // projected: a section without the key keeps it
        ASSERT_TRUE(first.SaveParameters(canonical));
        first.Cleanup();
    }
    // A second window loads them before any data-setup page was shown, then
    // shows each page and saves: the file is the same.
    CMainDlg dlg;
    // Loading comes before Open on purpose: the pages have to keep the values until their controls
    // exist and then show them.
    ASSERT_TRUE(dlg.LoadParameters(canonical));
    EXPECT_EQ(dlg.GetCoordinateType(), 0) << "loaded"; // projected
    Open(dlg);
    EXPECT_EQ(dlg.GetCoordinateType(), 0) << "opened"; // projected
    // The casts give the braced list one element type; with enumerators and a plain 1 mixed it
    // could not be deduced. The 1 is the Secondary File page.
    for (int page : {int(PAGE_PRIMARY_FILE), 1, int(PAGE_REFERENCE_FILE), int(PAGE_MEASUREMENT)}) {
        dlg.ShowPage(page);
        Pump(20);
    }
    EXPECT_EQ(dlg.GetCoordinateType(), 0); // projected
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(dlg.SaveParameters(saved));
    // Any default that a page wrote back on being shown would make the two files differ.
    EXPECT_EQ(ReadFile(saved), ReadFile(canonical));
    EXPECT_TRUE(Messages().empty());
    dlg.Cleanup();
}

TEST_F(MainDlgTest, LoadRequestedByAnotherThreadRunsOnTheUserInterfaceThread)
{
    RecordingPage* reference = nullptr;
    CMainDlg::SetPageFactory("Reference File", [&](CMainDlg* owner, unsigned id, const std::string& title) {
        auto page = std::make_unique<RecordingPage>(id, title, owner);
        reference = page.get();
        return page;
    });
    const std::string file = folder / "p.param";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[Reference File]\r\nvalue=17\r\n";
    }
    CMainDlg dlg;
    Open(dlg);
    // -1 means that the other thread isn't finished; afterwards it is 1 for success and 0 for
    // failure.
    std::atomic<int> result{-1};
    std::thread requester([&] { result = dlg.LoadParameters(file) ? 1 : 0; });
    // The load runs on this thread while the requester waits for it, so events have to be handled
    // here. Joining the thread first would leave both waiting for each other.
    EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
    requester.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(reference->loads.load(), 1);
    EXPECT_TRUE(reference->onUiThread.load());
    EXPECT_EQ(reference->value, 17);
    dlg.Cleanup();
}

TEST_F(MainDlgTest, ReferenceGridIsBuiltOnceWhenManyThreadsAsk)
{
    GridPage* grid = nullptr;
    CMainDlg::SetPageFactory("Reference File", [&](CMainDlg* owner, unsigned id, const std::string& title) {
        auto page = std::make_unique<GridPage>(id, title, owner);
        grid = page.get();
        return page;
    });
    CMainDlg dlg;
    ASSERT_NE(grid, nullptr);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes its own
    // element, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<CPointSet*> sets(8, nullptr);
    for (std::size_t i = 0; i < sets.size(); ++i)
        threads.emplace_back([&, i] { sets[i] = dlg.GetDataSet(DATASET_REFERENCE); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(sets[0], nullptr);
    // Each thread has to get the same object, not just a grid with equal contents.
    for (CPointSet* set : sets)
        EXPECT_EQ(set, sets[0]);
    EXPECT_EQ(grid->builds.load(), 1);
    EXPECT_EQ(sets[0]->GetCount(), 4);
    // After this the pointers collected above must not be used any more, and the test asks for the
    // set again.
    dlg.FreeDataSet(DATASET_REFERENCE);
    EXPECT_NE(dlg.GetDataSet(DATASET_REFERENCE), nullptr);
    EXPECT_EQ(grid->builds.load(), 2) << "a freed set is built again on request";
}

TEST_F(MainDlgTest, ComputeWithoutPrimaryDataSaysSoAndStaysAvailable)
{
    CMainDlg dlg;
    Open(dlg);
    dlg.NotifyCommand(IDC_COMPUTE, BN_CLICKED);
    EXPECT_EQ(Messages(), std::vector<std::string>{"All calculations require at least a primary data set."});
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    // The missing data is noticed before a run is set up: no controller exists and the button can
    // be used again.
    EXPECT_EQ(dlg.GetRunController(), nullptr);
    dlg.Cleanup();
}

TEST_F(MainDlgTest, ComputeWithBadUnitsDoesNothingVisible)
{
    // The dialog's own check: no Primary File page shows (and writes back)
    // a data unit of its own here.
    CMainDlg::SetPageFactory("Primary File", [](CMainDlg* owner, unsigned id, const std::string& title) -> std::unique_ptr<CChildDlg> {
        return std::make_unique<CPlaceholderPage>(id, title, owner);
    });
    CMainDlg dlg;
    Open(dlg);
    struct Units {
        int data, area, length;
    };
    // Each case spoils a single unit and leaves the other two at 0, so each of the three checks
    // has to work by itself.
    for (const Units u : {Units{6, 0, 0}, Units{-1, 0, 0}, Units{0, 5, 0}, Units{0, 0, -1}}) {
        dlg.m_nDataUnit = u.data;
        dlg.m_nAreaUnit = static_cast<MeasureUnit>(u.area);
        dlg.m_nLengthUnit = static_cast<MeasureUnit>(u.length);
        // The Measurement Parameters page shows the units the dialog holds.
        dlg.GetPage(PAGE_MEASUREMENT)->UpdateData(false);
        dlg.OnCompute();
        // There is no primary data here either, and that has a message of its own. The silence
        // shows that the units are checked first.
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    }
    dlg.Cleanup();
}

TEST_F(MainDlgTest, ClosingTheWindowAndEscapeAskQuitDoesNot)
{
    struct Case {
        const char* how;
        std::vector<int> answers;
        bool asks;
    };
    // A stray Escape does not end the session: it asks as closing does.
    const Case cases[] = {{"close", {IDNO, IDYES}, true}, {"escape", {IDNO, IDYES}, true}, {"quit", {}, false}};
    for (const Case& c : cases) {
        // Drops the answers and messages of the case before, so the counts below belong to this
        // case alone.
        dialogs.Clear();
        for (int answer : c.answers)
            dialogs.QueueMessageAnswer(answer);
        CMainDlg dlg;
        int stillOpenAfterNo = -1;
        // DoModal returns only after the dialog has ended, so the actions are scheduled beforehand
        // and run inside its event loop.
        QTimer::singleShot(100, [&] {
            QWidget* window = dlg.GetWidget();
            ASSERT_NE(window, nullptr);
            // Its modal loop leaves other top-level windows (results) usable.
            EXPECT_EQ(window->windowModality(), Qt::WindowModal);
            EXPECT_EQ(window->parentWidget(), nullptr);
            if (std::string(c.how) == "close") {
                window->close(); // answered No: stays
                Pump(20);
                stillOpenAfterNo = dlg.IsWindowVisible() ? 1 : 0;
                window->close(); // answered Yes
            } else if (std::string(c.how) == "escape") {
                // sendEvent delivers at once and doesn't take ownership, so one event on the stack
                // can be sent twice.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &key); // answered No: stays
                Pump(20);
                stillOpenAfterNo = dlg.IsWindowVisible() ? 1 : 0;
                QCoreApplication::sendEvent(window, &key); // answered Yes
            } else {
                static_cast<QPushButton*>(dlg.GetDlgItem(IDC_QUIT))->click();
            }
        });
        dlg.DoModal();
        // Quitting by the button must bring up no question at all, while the other two ways must
        // ask.
        EXPECT_EQ(Messages().empty(), !c.asks) << c.how;
        if (c.asks) {
            EXPECT_EQ(stillOpenAfterNo, 1);
            EXPECT_EQ(Messages(), (std::vector<std::string>{"Exit program?", "Exit program?"}));
        }
        EXPECT_EQ(dlg.GetPageCount(), 0) << c.how << ": the pages are gone after the dialog ended";
    }
}

TEST_F(MainDlgTest, EnterDoesNotEndTheProgram)
{
    CMainDlg dlg;
    Open(dlg);
    // Return commonly means OK in a dialog, which would end this one. Both the window and the
    // pages have to be there afterwards.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.GetWidget(), &key);
    Pump(20);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetPageCount(), 28);
    dlg.Cleanup();
}

TEST_F(MainDlgTest, CleanupTwiceIsHarmless)
{
    CMainDlg dlg;
    Open(dlg);
    dlg.Cleanup();
    EXPECT_EQ(dlg.GetPageCount(), 0);
    // Once the pages are gone a search has to answer null and not touch freed pages.
    EXPECT_EQ(dlg.FindPage("Options"), nullptr);
    dlg.Cleanup();
    EXPECT_EQ(dlg.GetPageCount(), 0);
}

TEST_F(MainDlgTest, ScreenshotOfTheMainWindow)
{
    CMainDlg dlg;
    Open(dlg, 1200, 720);
    // Going to another group and back makes the picture show the tabs after a change of page, not
    // in their starting state.
    dlg.ShowPageByTitle("Network assignment");
    dlg.ShowPageByTitle("Primary File");
    Pump(100);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/main-dialog.png";
    ASSERT_TRUE(dlg.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The captions of the top tabs are drawn dark red and dark green.
    int red = 0, green = 0;
    // Covers the top 60 logical pixels. On a screen with a ratio of 2 that is 120 rows of the
    // image.
    for (int y = 0; y < 60 * image.devicePixelRatio(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A tab colour of 102 in one channel and 0 in the others passes, while black, grey and
            // white text or background do not.
            if (c.red() > 60 && c.green() < 40 && c.blue() < 40)
                ++red;
            if (c.green() > 60 && c.red() < 40 && c.blue() < 40)
                ++green;
        }
    EXPECT_GT(red, 20);
    // Lower than the bound for red because one top tab is green by default and four are red.
    EXPECT_GT(green, 10);
    // Every top tab fits at this width (no scroll buttons needed).
    const QRect last = dlg.GetTopTab().GetControl()->TabBar()->tabRect(6);
    EXPECT_LE(last.right(), dlg.GetTopTab().GetWidget()->width());
    dlg.Cleanup();
}

TEST_F(MainDlgTest, KmlExportWithoutPrimaryDataWritesNothing)
{
    CMainDlg dlg;
    const std::string file = folder / "points.kml";
    EXPECT_FALSE(dlg.ExportPrimaryToKml(file));
    std::ifstream in(file);
    // No empty or half-written file may be left behind, and the caller learns of the failure by
    // the return value, not by a message box.
    EXPECT_FALSE(in.good());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainDlgTest, WorkbookConvertedIntoADbaseTable)
{
    // tools/fixtures/make_incidents_xlsx.py wrote the workbook.
    const std::string workbook = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/incidents.xlsx";
    const std::string table = folder / "incidents.dbf";
    // Declared before the dialog, so the recorder outlives it and calls made while the dialog is
    // destroyed still find their target.
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    CMainDlg dlg;
    ASSERT_TRUE(dlg.ConvertExcelToDbf(workbook, table));
    EXPECT_TRUE(Messages().empty());
    // Fatal, as the next line reads the first event.
    ASSERT_GE(host.Count("wait"), 1);
    EXPECT_EQ(host.Events()[0].text, "Converting file... Please wait...");
    // Each wait notice must be taken down again, or the user would be left with it after the
    // conversion.
    EXPECT_EQ(host.Count("wait"), host.Count("endwait"));

    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(table, true));
    // Numbers and texts give fields; the column of booleans gives none.
    ASSERT_EQ(dbf.GetFieldCount(), 3);
    std::string name;
    int width = 0, decimals = 0;
    EXPECT_EQ(dbf.GetFieldInfo(0, name, width, decimals), CDbfFile::FIELD_DECIMAL);
    EXPECT_EQ(name, "X");
    EXPECT_EQ(width, 15);
    EXPECT_EQ(decimals, 6);
    EXPECT_EQ(dbf.GetFieldInfo(1, name, width, decimals), CDbfFile::FIELD_DECIMAL);
    EXPECT_EQ(name, "Y");
    EXPECT_EQ(dbf.GetFieldInfo(2, name, width, decimals), CDbfFile::FIELD_TEXT);
    EXPECT_EQ(name, "BEAT");
    EXPECT_EQ(width, 32);
    ASSERT_EQ(dbf.GetRecordCount(), 3);
    // The arguments are record and field, both counted from 0, so the last check reads X of the
    // third record.
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 0), 1.5);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 1), 5.0);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(2, 0), -7.25);
    auto text = [&](int record) {
        std::string value = dbf.ReadText(record, 2);
        // Strips the blanks that fill up the field: for "A1" the last other character is at 1 and
        // everything from 2 on goes. In an entirely blank field the search gives npos, npos + 1
        // wraps to 0, and the text becomes empty.
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    };
    EXPECT_EQ(text(0), "A1");
    EXPECT_EQ(text(1), "") << "an empty cell is empty text";
    // An empty cell is also reported as null, so it can be told from a cell with a value.
    EXPECT_TRUE(dbf.IsNull(1, 2));
    EXPECT_EQ(text(2), "C3");
}

TEST_F(MainDlgTest, DamagedOldWorkbooksAreRefusedClearly)
{
    const std::string workbook = folder / "old.xls";
    {
        std::ofstream out(workbook, std::ios::binary);
        // Eight leading bytes and 504 zeros make a file of 512 bytes. The length is given
        // explicitly because the zeros would otherwise end the text.
        out << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(504, '\0');
    }
    CMainDlg dlg;
    EXPECT_FALSE(dlg.ConvertExcelToDbf(workbook, folder / "old.dbf"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(workbook), std::string::npos) << Messages()[0];
    EXPECT_NE(Messages()[0].find("not a readable .xls workbook"), std::string::npos) << Messages()[0];
    std::ifstream table(folder / "old.dbf");
    // The refusal has to come before the table is created, since an empty table could be taken for
    // a result.
    EXPECT_FALSE(table.good()) << "no table is made";
}

// Help opens the manual in the program's help window at the page of the tab
// in front; without the manual it says where it looked. (The help window's
// own tests, with F1 and every page, are in tests/manual.)
TEST_F(MainDlgTest, HelpOpensTheManualAtTheTabInFrontAndSaysWhenItIsMissing)
{
    const std::string manual = std::string(ZENTRAFEL_TEST_DATA) + "/../../docs/manual";
    ::setenv("ZENTRAFEL_MANUAL", manual.c_str(), 1);
    CMainDlg dlg;
    Open(dlg);
    QTabBar* bar = dlg.GetTopTab().GetWidget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    for (int tab = 0; tab < bar->count(); ++tab) {
        // A real click at the middle of the tab takes the same path as a user's, including the
        // change of page that help depends on.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
        Pump(20);
        const std::string caption = bar->tabText(tab).toStdString();
        QTest::mouseClick(dlg.GetDlgItem(ID_HELP), Qt::LeftButton);
        CHelpWindow* help = ExistingHelpWindow();
        ASSERT_NE(help, nullptr) << caption;
        EXPECT_TRUE(help->isVisible());
        // The expected page is looked up in the manual by the tab's caption, so the test holds no
        // list of paths that would have to be kept up to date.
        const CManualPage* tabPage = FindTabPage(help->Pages(), caption);
        ASSERT_NE(tabPage, nullptr) << caption;
        EXPECT_EQ(help->CurrentPage(), tabPage->path) << caption;
    }
    EXPECT_TRUE(Messages().empty());
    ExistingHelpWindow()->close();
    // Closing leaves the window's deletion to a deferred event. It is delivered here explicitly,
    // so that the check for a missing window doesn't depend on when the loop would get to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ExistingHelpWindow(), nullptr);

    ::setenv("ZENTRAFEL_MANUAL", (folder / "none").c_str(), 1);
    // The dialog was made while the variable still named the real manual, so the folder has to be
    // looked up at the time of the click.
    QTest::mouseClick(dlg.GetDlgItem(ID_HELP), Qt::LeftButton);
    ::unsetenv("ZENTRAFEL_MANUAL");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
        "Unable to open the manual: the folder ZENTRAFEL_MANUAL names holds no manual (" + (folder / "none")
            + "/index.md).");
    EXPECT_EQ(ExistingHelpWindow(), nullptr);
    dlg.Cleanup();
}

TEST_F(MainDlgTest, OldAndNewWorkbooksConvertIntoTheSameTable)
{
    // tools/fixtures/make_xls.py wrote the same cells as .xls and .xlsx
    // (tests/data/fixtures).
    auto convert = [&](const char* file) {
        // The table's name keeps the workbook's extension, as in types.xls.dbf and types.xlsx.dbf,
        // so the second conversion can't overwrite the first.
        const std::string table = folder / (std::string(file) + ".dbf");
        CMainDlg dlg;
        // Not a fatal assertion, because those return without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(dlg.ConvertExcelToDbf(DataFixture(file), table)) << file;
        std::vector<std::string> cells;
        CDbfFile dbf;
        if (!dbf.Open(table, true))
            return cells;
        for (int f = 0; f < dbf.GetFieldCount(); ++f) {
            std::string name;
            int width = 0, decimals = 0;
            const int type = dbf.GetFieldInfo(f, name, width, decimals);
            // Describes a field as name, type and width, for example X with width 15, ahead of the
            // cell texts. The number of decimals is read but not compared.
            cells.push_back(name + ":" + std::to_string(type) + ":" + std::to_string(width));
        }
        for (int r = 0; r < dbf.GetRecordCount(); ++r)
            for (int f = 0; f < dbf.GetFieldCount(); ++f)
                cells.push_back(dbf.ReadText(r, f));
        return cells;
    };
    const std::vector<std::string> xls = convert("types.xls");
    EXPECT_EQ(xls, convert("types.xlsx"));
    EXPECT_TRUE(Messages().empty());
    // Five fields (the column of booleans gives none), four records.
    ASSERT_EQ(xls.size(), 5u + 4u * 5u);
    EXPECT_EQ(xls[0], "X:" + std::to_string(CDbfFile::FIELD_DECIMAL) + ":15");
}
