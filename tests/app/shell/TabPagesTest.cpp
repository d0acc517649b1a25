/*
 * Two dialog templates, a page and a main window, are registered once and used to build small tab
 * dialogs out of locals on the stack. Pages go into a CTabGroupPage and groups into the tab of
 * ShowMain; creating the window runs OnInitDialog, which fills the controls, attaches the tab and
 * selects the first page. The tests then compare what the tab managers report with the real widget
 * geometry, visibility, text colours and the pixels of a saved image. Pages and groups are passed
 * by address, so they have to exist and be added before the window that shows them is created.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTabBar>

#include "app/shell/AppDialog.h"
#include "app/shell/TabPages.h"
#include "platform/ui/DataExchange.h"
#include "tests/support/UiTestHelpers.h"

namespace {
enum : int {
    IDD_SHOW_PAGE = 31101,
    IDD_SHOW_MAIN = 31102,
    IDC_MAIN_TAB = 1033,
    IDC_S_FILE = 3101,
    IDC_S_COLUMN = 3102,
    IDC_S_UNIT_1 = 3110,
    IDC_S_UNIT_2 = 3111,
    IDC_S_UNIT_3 = 3112,
    IDC_S_CHECK = 3120,
    IDC_S_RUNS = 3121,
    IDC_S_SLIDER = 3122,
    IDC_S_PROGRESS = 3123,
};

// Static locals hold the results, so each template is registered on the first call in the process
// and later calls do nothing. Tests call it before they build a page or dialog, since the
// constructors of ShowPage and ShowMain reach it only after their base class is built.
void RegisterShowTemplates()
{
    // Begin and End calls nest, so each group, grid or row needs its own End: the two in a row
    // after the combos close first the grid, then the "Input" group.
    static const bool page = RegisterDialogTemplate(IDD_SHOW_PAGE, {"", true, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Input");
        b.BeginGrid(2);
        b.Label("File:");
        b.Combo(IDC_S_FILE);
        b.Label("Column:");
        b.Combo(IDC_S_COLUMN, true);
        b.End();
        b.End();
        b.BeginGroup(-1, "Data units", true);
        b.Radio(IDC_S_UNIT_1, "Decimal Degrees", true);
        b.Radio(IDC_S_UNIT_2, "Feet");
        b.Radio(IDC_S_UNIT_3, "Meters");
        b.End();
        b.BeginRow();
        b.Check(IDC_S_CHECK, "Dump simulation data");
        b.Label("Simulation runs:");
        b.Edit(IDC_S_RUNS);
        b.End();
        b.Slider(IDC_S_SLIDER);
        b.Progress(IDC_S_PROGRESS);
        b.Stretch();
    }});
    // This template gives the tab and buttons no rows or grids; ShowMain::Layout sets their places
    // by hand from the window's size. The literal ids 3, 2 and 57670 must match the lists in
    // Layout.
    static const bool main = RegisterDialogTemplate(IDD_SHOW_MAIN, {"Zentrafel", false, [](CTemplateBuilder& b) {
        b.Free();
        b.Tab(IDC_MAIN_TAB);
        b.Button(3, "&Compute");
        b.Button(2, "&Quit");
        b.Button(57670, "&Help");
    }});
    (void)page;
    (void)main;
}

class ShowPage : public CChildDlg {
public:
    ShowPage(const std::string& title, CPageOwner* owner = nullptr) : CChildDlg(IDD_SHOW_PAGE, title, owner) { RegisterShowTemplates(); }
    // An empty override, so the sample controls stay as OnInitDialog left them whatever flags are
    // passed.
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    bool OnInitDialog() override
    {
        CChildDlg::OnInitDialog();
        // No count is passed with this array, so the closing nullptr marks its end; the vector
        // used for the second combo needs none.
        static const char* const files[] = {"<None>", "incidents.dbf", "roads.shp", nullptr};
        FillCombo(IDC_S_FILE, files, 1);
        FillCombo(IDC_S_COLUMN, std::vector<std::string>{"<None>", "X", "Y", "WEIGHT"}, 1);
        // The arguments are first, last and checked id: the radio buttons 3110 to 3112 must have
        // consecutive ids, as the call clears the others in that range and leaves "Feet" checked.
        CheckRadioButton(IDC_S_UNIT_1, IDC_S_UNIT_3, IDC_S_UNIT_2);
        SetDlgItemText(IDC_S_RUNS, "99");
        SliderSetRange(IDC_S_SLIDER, 0, 100);
        SliderSetPos(IDC_S_SLIDER, 30);
        ProgressSetPos(IDC_S_PROGRESS, 60);
        return true;
    }
    int selectedCount = 0;
};

// A main window as the main dialog makes it: a coloured top tab control with
// group pages, each holding pages.
class ShowMain : public CAppDialog {
public:
    // m_manager is given the address of m_tab, which holds because m_tab is declared, and so
    // constructed, before it. The 0 is the manager's page margin. A change of tab reaches the
    // manager only through the command mapped here.
    ShowMain() : CAppDialog(IDD_SHOW_MAIN, nullptr), m_manager(&m_tab, 0)
    {
        RegisterShowTemplates();
        MapCommand(IDC_MAIN_TAB, TCN_SELCHANGE, [this] { m_manager.OnSelChange(); });
    }
    bool OnInitDialog() override
    {
        // The order matters: the tab must be attached before Layout, which returns at once without
        // a tab window, and the pages must be in the manager before the first one is selected. The
        // groups vector is read here, so it has to be filled before Create.
        CAppDialog::OnInitDialog();
        m_tab.Attach(GetDlgItem(IDC_MAIN_TAB));
        QFont font("DejaVu Sans");
        // A size in pixels rather than points keeps the font height independent of the screen's
        // dots per inch.
        font.setPixelSize(15);
        font.setBold(true);
        m_tab.SetFont(font);
        for (CTabGroupPage* group : groups)
            m_manager.AddPage(group);
        Layout(900, 620);
        m_manager.Select(0);
        return true;
    }
    void OnSize(int, int cx, int cy) override { Layout(cx, cy); }
    void Layout(int cx, int cy)
    {
        // A size change can arrive before OnInitDialog has attached the tab; there is nothing to
        // place then.
        if (!m_tab.IsWindow())
            return;
        const int buttonHeight = GetDlgItem(3)->sizeHint().height();
        // With cy 620 and buttons 24 high, y is 557: the buttons end 39 above the bottom edge. The
        // tab, placed below from 13 with height y - 26 = 531, ends at 544, 13 above the buttons.
        const int y = cy - buttonHeight - 39;
        int widths = 0;
        for (int id : {3, 2, 57670})
            widths += GetDlgItem(id)->sizeHint().width();
        // Three buttons have four equal gaps around them. For cx 900 and buttons 80 wide, the gap
        // is (900 - 240) / 4 = 165 and they start at 165, 410 and 655. In a window narrower than
        // the buttons the gap is held at 0, so they stand side by side from the left edge.
        int gap = (cx - widths) / 4;
        if (gap < 0)
            gap = 0;
        int x = gap;
        for (int id : {3, 2, 57670}) {
            QWidget* button = GetDlgItem(id);
            button->setGeometry(x, y, button->sizeHint().width(), buttonHeight);
            x += button->sizeHint().width() + gap;
        }
        m_tab.MoveWindow(13, 13, cx - 39, y - 26);
        // Pages are placed from the tab's size, so this has to follow MoveWindow.
        m_manager.Layout();
    }
    CColorTabCtrl m_tab;
    CTabPageManager m_manager;
    // Borrowed pointers: the test keeps the groups as its own locals.
    std::vector<CTabGroupPage*> groups;
};
} // namespace

// Two titles that share their first 47 characters get the same 40-character caption, "Describe
// origin-destination trips of the". Selection therefore can't go by the caption: SelectByCaption
// has to compare the stored title, in full and with case, and a failed search returns false.
TEST(TabPages, CaptionsAreCutButSelectionComparesTheWholeTitle)
{
    RegisterShowTemplates();
    const std::string longTitle = "Describe origin-destination trips of the whole region"; // 53 characters
    const std::string similar = "Describe origin-destination trips of the whole city";
    CTabGroupPage group("Crime Travel Demand", nullptr);
    ShowPage first("Project directory");
    ShowPage second(similar);
    ShowPage third(longTitle);
    group.AddPage(&first);
    group.AddPage(&second);
    group.AddPage(&third);
    QWidget host;
    host.resize(700, 500);
    ASSERT_TRUE(group.Create(&host));
    group.MoveWindow(0, 0, 700, 500);
    host.show();
    Pump();

    CColorTabCtrl& tab = group.GetTabCtrl();
    ASSERT_EQ(tab.GetItemCount(), 3);
    EXPECT_EQ(tab.GetItemText(2, 100), longTitle.substr(0, 40));
    EXPECT_EQ(tab.GetItemText(1, 100), similar.substr(0, 40));
    EXPECT_EQ(tab.GetItemText(2, 100), tab.GetItemText(1, 100)) << "both captions are the same 40 characters";
    EXPECT_EQ(group.GetManager().GetCurrentIndex(), 0) << "the first page is selected";
    EXPECT_TRUE(first.IsWindowVisible());

    EXPECT_TRUE(group.SelectByCaption(longTitle));
    EXPECT_EQ(group.GetManager().GetCurrentIndex(), 2);
    // The manager's index and the tab control's own selection are separate values and have to move
    // together.
    EXPECT_EQ(tab.GetCurSel(), 2);
    EXPECT_TRUE(third.IsWindowVisible());
    EXPECT_FALSE(first.IsWindowVisible());
    EXPECT_FALSE(group.SelectByCaption(longTitle.substr(0, 40))) << "the cut caption is no title";
    EXPECT_FALSE(group.SelectByCaption("project directory")) << "exact comparison";
    EXPECT_TRUE(group.SelectByCaption(similar));
    EXPECT_EQ(group.GetManager().GetCurrentIndex(), 1);

    // The user's click on a tab selects its page.
    tab.GetControl()->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(group.GetManager().GetCurrentIndex(), 0);
    EXPECT_TRUE(first.IsWindowVisible());
    EXPECT_FALSE(second.IsWindowVisible());

    // Out of range: no page.
    group.GetManager().Select(7);
    // An index past the last page leaves no page selected: index -1, a null page, and the page
    // shown before is hidden.
    EXPECT_EQ(group.GetManager().GetCurrentIndex(), -1);
    EXPECT_EQ(group.GetManager().GetCurrentPage(), nullptr);
    EXPECT_FALSE(first.IsWindowVisible());
}

TEST(TabPages, PageRectangleAndGroupLayout)
{
    RegisterShowTemplates();
    CTabGroupPage group("Spatial Description", nullptr);
    ShowPage a("Spatial Distribution");
    ShowPage b("Spatial Autocorrelation");
    group.AddPage(&a);
    group.AddPage(&b);
    QWidget host;
    ASSERT_TRUE(group.Create(&host));
    host.show();
    group.MoveWindow(0, 0, 640, 480);
    Pump();

    QWidget* tab = group.GetDlgItem(IDC_GROUP_TAB);
    EXPECT_EQ(tab->geometry(), QRect(2, 2, 634, 474)) << "at (2, 2), the page's size less 6";
    const int rowHeight = group.GetTabCtrl().GetRowHeight();
    // CRect takes left, top, right and bottom, while QRect above takes a width and height. The
    // margin is 5 on all sides, with the tab row and 4 more on top: a row 25 high would give (5,
    // 34, 629, 469), measured from the tab's corner.
    const CRect expected(5, rowHeight + 5 + 4, 634 - 5, 474 - 5);
    EXPECT_EQ(group.GetManager().GetPageRect(), expected);
    EXPECT_EQ(a.GetWindowRect(), expected);
    EXPECT_EQ(b.GetWindowRect(), expected);

    // Vertical tabs swap the two offsets.
    group.GetTabCtrl().GetControl()->SetVertical(true);
    // With vertical tabs GetRowHeight gives the width of the tab column, so it is read again
    // instead of reusing rowHeight.
    const int columnWidth = group.GetTabCtrl().GetRowHeight();
    EXPECT_EQ(group.GetManager().GetPageRect(), CRect(columnWidth + 5 + 4, 5, 634 - 5, 474 - 5));
    group.GetTabCtrl().GetControl()->SetVertical(false);

    // The top manager has no margin.
    CTabPageManager top(&group.GetTabCtrl(), 0);
    // Without the margin the 4 below the tab row remains, so it is no part of the margin.
    // Horizontal tabs have to be restored first, since rowHeight was measured with them.
    EXPECT_EQ(top.GetPageRect(), CRect(0, rowHeight + 4, 634, 474));

    EXPECT_TRUE(group.LoadParameters("/nonexistent/file.param"));
    EXPECT_TRUE(group.SaveParameters("/nonexistent/file.param"));
}

// Colours are checked twice, in the wrapper's GetTabColor and in the widget's TextColor, so a
// colour that is stored but not passed on to the widget fails the test. An index with no tab, such
// as 9, reads as the default colour.
TEST(TabPages, ColouredCaptions)
{
    QWidget host;
    CTabControlWidget widget(&host);
    CColorTabCtrl tab;
    ASSERT_TRUE(tab.Attach(&widget));
    tab.InsertItem(0, "Data Setup");
    tab.InsertItem(1, "Spatial Description");
    tab.InsertItem(2, "Options");
    tab.SetDefaultColor(RGB(0, 0, 0));
    tab.SetTabColor(0, RGB(102, 0, 0));
    tab.SetTabColor(1, RGB(0, 102, 0));
    EXPECT_EQ(tab.GetTabColor(0), RGB(102, 0, 0));
    EXPECT_EQ(tab.GetTabColor(2), RGB(0, 0, 0)) << "unset tabs use the default";
    EXPECT_EQ(tab.GetTabColor(9), RGB(0, 0, 0));
    EXPECT_EQ(widget.TextColor(0), QColor(102, 0, 0));
    EXPECT_EQ(widget.TextColor(1), QColor(0, 102, 0));
    EXPECT_EQ(widget.TextColor(2), QColor(0, 0, 0));
    tab.SetDefaultColor(RGB(0, 0, 200));
    EXPECT_EQ(widget.TextColor(2), QColor(0, 0, 200));
    EXPECT_EQ(widget.TextColor(0), QColor(102, 0, 0)) << "a tab's own colour stays";
    tab.InsertItem(3, "Later");
    EXPECT_EQ(widget.TextColor(3), QColor(0, 0, 200)) << "new tabs take the colours too";
}

TEST(TabPages, ScreenshotOfATestPageIsReadable)
{
    RegisterShowTemplates();
    ShowMain main;
    CTabGroupPage setup("Data Setup", nullptr);
    CTabGroupPage description("Spatial Description", nullptr);
    CTabGroupPage options("Options", nullptr);
    ShowPage primary("Primary File"), secondary("Secondary File"), reference("Reference File"), measurement("Measurement Parameters");
    ShowPage distribution("Spatial Distribution"), autocorrelation("Spatial Autocorrelation");
    ShowPage optionsPage("Options");
    for (ShowPage* p : {&primary, &secondary, &reference, &measurement})
        setup.AddPage(p);
    for (ShowPage* p : {&distribution, &autocorrelation})
        description.AddPage(p);
    options.AddPage(&optionsPage);
    // OnInitDialog adds these groups to the manager during Create; groups put here later would get
    // no tab.
    main.groups = {&setup, &description, &options};
    ASSERT_TRUE(main.Create(IDD_SHOW_MAIN, static_cast<QWidget*>(nullptr)));
    main.m_tab.SetTabColor(0, RGB(102, 0, 0));
    main.m_tab.SetTabColor(1, RGB(0, 102, 0));
    main.m_tab.SetTabColor(2, RGB(0, 0, 0));
    setup.GetTabCtrl().SetDefaultColor(RGB(102, 0, 0));
    setup.GetTabCtrl().SetTabColor(1, RGB(0, 0, 160));
    main.GetWidget()->resize(900, 620);
    main.GetWidget()->show();
    Pump(100);
    EXPECT_TRUE(primary.IsWindowVisible());
    EXPECT_FALSE(primary.IsHorizontalBarShown()) << "the page fits at this size";

    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/ui-tab-pages.png";
    ASSERT_TRUE(main.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), main.GetWidget()->width() * image.devicePixelRatio());
    // The captions are drawn in their colours: dark red pixels exist in the
    // top tab row, and dark green ones too.
    int red = 0, green = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bounds accept the full caption colour (102, 0, 0) and shades near it, but not
            // black, nor edge pixels blended with a light background, whose green and blue rise
            // above 40.
            if (c.red() > 60 && c.green() < 40 && c.blue() < 40)
                ++red;
            if (c.green() > 60 && c.red() < 40 && c.blue() < 40)
                ++green;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(green, 10);
    // Every control of the shown page lies inside the window and is not squeezed.
    for (int id : primary.GetControlIds()) {
        QWidget* w = primary.GetDlgItem(id);
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << id;
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << id;
    }
    // The window is taken down while the pages and groups still exist: they are declared after
    // main and so are destroyed before it.
    main.DestroyWindow();
}

TEST(AppDialog, WindowMenuIconAndWorkArea)
{
    RegisterShowTemplates();
    class BigDialog : public CAppDialog {
    public:
        BigDialog() : CAppDialog(IDD_SHOW_MAIN, nullptr) {}
        bool OnInitDialog() override
        {
            // The size is set before the base's OnInitDialog, so that the dialog is already larger
            // than an ordinary screen when the base sets it up. After Create it has to fit the
            // work area and start at its top left corner.
            GetWidget()->resize(5000, 4000);
            return CAppDialog::OnInitDialog();
        }
    };
    int aboutShown = 0;
    CAppDialog::SetAboutBoxHandler([&] { ++aboutShown; });
    BigDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_SHOW_MAIN, static_cast<QWidget*>(nullptr)));
    const QRect area = dialog.GetWidget()->screen()->availableGeometry();
    EXPECT_LE(dialog.GetWidget()->width(), area.width());
    EXPECT_LE(dialog.GetWidget()->height(), area.height());
    EXPECT_EQ(dialog.GetWidget()->x(), area.left());
    EXPECT_EQ(dialog.GetWidget()->y(), area.top());
    EXPECT_FALSE(dialog.GetIcon().isNull());
    EXPECT_FALSE(dialog.GetWidget()->windowIcon().isNull());
    ASSERT_EQ(dialog.GetSystemMenuItems().size(), 2u);
    EXPECT_EQ(dialog.GetSystemMenuItems()[1], (std::pair<unsigned, std::string>{16u, "&About Zentrafel..."}));
    // The low four bits of a system command are not part of its id in Win32: 31 & 0xFFF0 is 16,
    // the about command, while 32 stays 32. Two of the three calls therefore show the box.
    dialog.OnSysCommand(16, 0);
    dialog.OnSysCommand(31, 0);
    dialog.OnSysCommand(32, 0);
    EXPECT_EQ(aboutShown, 2);
    // The handler is static and refers to the local aboutShown, so it must not outlive this test.
    CAppDialog::SetAboutBoxHandler(nullptr);

    EXPECT_TRUE(dialog.PostMessageIfWindow(WM_USER + 1));
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.PostMessageIfWindow(WM_USER + 1));
    static const char* const list[] = {"Miles", "Nautical miles", "Feet", nullptr};
    dialog.FillComboFromList(1, list, 0); // no window: nothing happens
}
