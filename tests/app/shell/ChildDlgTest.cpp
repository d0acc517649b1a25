/*
 * Tests the child pages of the shell and the record pages built on field tables, using a temporary
 * parameter file, a fake owner and real Qt widgets. A value travels from a page member or record
 * to a key under the page's title and back, and also to and from the controls when a page is
 * shown, hidden, saved or has its rules applied. Profile reads go through a cache, so tests flush
 * it when they need the file itself. DDE calls come from a second thread while the test pumps
 * messages on its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <stdlib.h>

#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/page/RecordPage.h"
#include "tests/support/UiTestHelpers.h"

namespace {
enum : int { IDD_TEST_PAGE = 31001, IDC_P_COUNT = 3001, IDC_P_RATIO = 3002, IDC_P_NAME = 3003, IDC_P_NOTE = 3004 };

// Registers the template once per process, through the static local. TestPage calls it after its
// base constructor has taken the id, so the template has to exist only by the time of Create.
void RegisterPageTemplate()
{
    static const bool done = RegisterDialogTemplate(IDD_TEST_PAGE, {"", true, [](CTemplateBuilder& b) {
        b.BeginGrid(2);
        for (int row = 0; row < 12; ++row) {
            b.Label("A setting with a long caption, row " + std::to_string(row) + ":");
            // The first three rows get ids of their own; the other nine share -1 and make the page
            // tall, which the scroll bar test relies on.
            b.Edit(row == 0 ? IDC_P_COUNT : row == 1 ? IDC_P_RATIO : row == 2 ? IDC_P_NAME : -1);
        }
        b.End();
        b.Label("Note", IDC_P_NOTE);
    }});
    (void)done;
}

// An owner whose input declares the slots in `assigned` ({set, slot}).
class FakeOwner : public CPageOwner {
public:
    // The pair is {file set, slot}, with set 0 for the primary and 1 for the secondary input. A
    // slot not listed counts as not assigned.
    bool IsInputVariableAssigned(int fileSet, int slot) override { return assigned.count({fileSet, slot}) != 0; }
    // Keeps the titles in the order they were asked for and checks the thread, since the request
    // may have begun on the DDE thread.
    void ShowPageByTitle(const std::string& title) override
    {
        shown.push_back(title);
        EXPECT_TRUE(IsUiThread());
    }
    std::set<std::pair<int, int>> assigned;
    std::vector<std::string> shown;
};

// Records what the base page does through its overridable methods, so that tests can check which
// were called, how often and with what. Only count and ratio are exchanged with controls.
class TestPage : public CChildDlg {
public:
    TestPage(const std::string& title, CPageOwner* owner) : CChildDlg(IDD_TEST_PAGE, title, owner) { RegisterPageTemplate(); }

    // The flags are kept in argument order, so index 4 is pd. The counter shows whether a page was
    // recomputed or left alone.
    void EnableControls(bool px, bool py, bool pi, bool pw, bool pd, bool sx, bool sy) override
    {
        flags = {px, py, pi, pw, pd, sx, sy};
        ++enableCalls;
    }
    // Accepts "Count" with 7 and rejects any other item with 0. The result goes back to the caller
    // of DdePoke, and the 7 also reaches RefreshAfterDde.
    int ApplyDdeItem(const CDdePokeItem& item) override
    {
        applyOnUiThread = IsUiThread();
        return item.GetItem() == "Count" ? 7 : 0;
    }
    void RefreshAfterDde(int result) override { refreshed.push_back(result); }
    void OnHidePage() override { ++hidden; }
    void OnHidePageAlt() override { ++hiddenAlt; }
    // Runs in both directions, to the controls and back, and the counter does not tell them apart.
    // A test that counts one direction must take its starting value right before it.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_P_COUNT, count);
        DDX_Text(dx, IDC_P_RATIO, ratio);
        ++exchanges;
    }
    // The data flags kept as members.
    std::vector<bool> Members() const
    {
        return {m_bPrimaryX, m_bPrimaryY, m_bPrimaryIntensity, m_bPrimaryWeight, m_bPrimaryDirection, m_bPrimaryTime,
            m_bSecondaryX, m_bSecondaryY, m_bSecondaryIntensity, m_bSecondaryWeight, m_bSecondaryDirection, m_bSecondaryTime};
    }

    std::vector<bool> flags;
    int enableCalls = 0;
    // Atomic because the DDE test checks which thread sets it, so it must be sound to read even if
    // that were the other thread.
    std::atomic<bool> applyOnUiThread{false};
    std::vector<int> refreshed;
    int hidden = 0;
    int hiddenAlt = 0;
    int exchanges = 0;
    int count = 5;
    double ratio = 0.25;
};

// Gives each test a new folder and a file path in it. The file itself does not exist until the
// test writes it.
class ParamFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = GetTemporaryFolder() + "/zentrafel-param-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        // mkdtemp replaces the X's in place and needs a terminated, writable buffer; the copy from
        // the string's range has no terminator.
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        folder = buffer.data();
        file = folder + "/run.param";
    }
    void TearDown() override
    {
        // Done while the folder still exists, so that nothing cached for its files outlives them.
        FlushProfileCache();
        ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
    std::string folder;
    std::string file;
};
} // namespace

TEST_F(ParamFile, KeysAreReadAndWrittenUnderThePageTitle)
{
    // Reading and writing keys needs neither an owner nor a window, so the page is never created
    // here.
    TestPage page("Interpolation I", nullptr);
    EXPECT_TRUE(page.WriteIntParam(file, "bins", -12));
    EXPECT_TRUE(page.WriteDoubleParam(file, "bandwidth", 0.5));
    // Six decimals would write this as 0.000000, while 0.5 is written as 0.500000. A value that
    // six decimals cannot hold must be written with more digits.
    EXPECT_TRUE(page.WriteDoubleParam(file, "tiny", 1e-9));
    EXPECT_TRUE(page.WriteDoubleParam(file, "third", 1.0 / 3.0));
    EXPECT_TRUE(page.WriteBoolParam(file, "useweights", true));
    EXPECT_TRUE(page.WriteParam(file, "separator", " "));
    EXPECT_TRUE(page.WriteParam(file, "garbage", "12abc"));
    EXPECT_TRUE(page.WriteParam(file, "word", "abc"));

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // One search for the whole run of text checks the section name, the order of writing and the
    // CRLF line ends together.
    EXPECT_NE(text.str().find("[Interpolation I]\r\nbins=-12\r\nbandwidth=0.500000\r\n"), std::string::npos) << text.str();

    // Each default differs from the stored value, so that a read falling back to its default
    // cannot pass for a good one.
    EXPECT_EQ(page.ReadIntParam(file, "bins", 3), -12);
    EXPECT_DOUBLE_EQ(page.ReadDoubleParam(file, "bandwidth", 9.0), 0.5);
    EXPECT_EQ(page.ReadDoubleParam(file, "tiny", 9.0), 1e-9) << "six decimals would have lost it";
    // Compared exactly: one third must come back as the same double, not only near it.
    EXPECT_EQ(page.ReadDoubleParam(file, "third", 9.0), 1.0 / 3.0);
    EXPECT_TRUE(page.ReadBoolParam(file, "useweights", false));
    // A value that is a single blank must survive the trip and not be trimmed to nothing.
    EXPECT_EQ(page.ReadParam(file, "separator", "x"), " ");
    EXPECT_EQ(page.ReadIntParam(file, "garbage", 3), 12) << "as %d reads";
    // "12abc" above begins with digits and gives 12, but "abc" has none at its start and so gives
    // the default.
    EXPECT_EQ(page.ReadIntParam(file, "word", 3), 3);
    EXPECT_DOUBLE_EQ(page.ReadDoubleParam(file, "word", 2.5), 2.5);
    // Missing keys leave the page's defaults.
    EXPECT_EQ(page.ReadIntParam(file, "missing", 42), 42);
    EXPECT_DOUBLE_EQ(page.ReadDoubleParam(file, "missing", 0.75), 0.75);
    EXPECT_FALSE(page.ReadBoolParam(file, "missing", false));
    EXPECT_TRUE(page.ReadBoolParam(file, "missing", true));
    EXPECT_EQ(page.ReadParam(file, "missing", "dflt"), "dflt");
    // Another page's section is its own.
    TestPage other("Interpolation II", nullptr);
    // "bins" is in the same file under another title, so this page gets its default, 8.
    EXPECT_EQ(other.ReadIntParam(file, "bins", 8), 8);
    // The base page loads nothing and saves nothing.
    EXPECT_FALSE(page.LoadParameters(file));
    EXPECT_TRUE(page.SaveParameters(file));
}

TEST_F(ParamFile, ValuesAreReadIntoA1024CharacterBuffer)
{
    TestPage page("Primary File", nullptr);
    // Exactly at the limit: 1024 characters come back whole, while 1024 plus "tail", 1028 in all,
    // comes back without its last four.
    const std::string full(1024, 'p');
    ASSERT_TRUE(page.WriteParam(file, "filename0", full));
    EXPECT_EQ(page.ReadParam(file, "filename0", ""), full);
    ASSERT_TRUE(page.WriteParam(file, "filename1", full + "tail"));
    EXPECT_EQ(page.ReadParam(file, "filename1", ""), full);
}

TEST(ChildDlg, DataFlagsForADirectionColumn)
{
    FakeOwner owner;
    TestPage page("Spatial Distribution", &owner);
    QWidget host;
    host.resize(600, 400);
    ASSERT_TRUE(page.Create(&host));
    // Hidden before the host is shown, so that only the loop's own calls show the page and the
    // count of EnableControls at the end equals the number of cases.
    page.ShowWindow(SW_HIDE);
    host.show();

    struct Case {
        std::set<std::pair<int, int>> assigned;
        std::vector<bool> flags; // the seven given to EnableControls
        std::vector<bool> members; // all twelve
    };
    // A primary direction, {0, 4}, clears the other flags even though X and Y are declared with
    // it. A secondary direction, {1, 4}, clears nothing: the second case declares it and keeps the
    // rest.
    const std::vector<Case> cases = {
        // A direction column: all seven clear except the fifth.
        {{{0, 4}, {0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}}, {false, false, false, false, true, false, false},
            {false, false, false, false, true, false, false, false, false, false, false, false}},
        // X, Y, weight, intensity and time of both inputs.
        {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 6}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 6}, {1, 4}}, {true, true, true, true, false, true, true},
            {true, true, true, true, false, true, true, true, true, true, true, true}},
        // Only the primary X and Y.
        {{{0, 0}, {0, 1}}, {true, true, false, false, false, false, false},
            {true, true, false, false, false, false, false, false, false, false, false, false}},
        // Nothing declared.
        {{}, std::vector<bool>(7, false), std::vector<bool>(12, false)},
    };
    for (const Case& c : cases) {
        owner.assigned = c.assigned;
        page.ShowWindow(SW_SHOW);
        EXPECT_EQ(page.flags, c.flags);
        EXPECT_EQ(page.Members(), c.members);
        // Each case must end hidden, because the flags are worked out when the page goes from
        // hidden to shown.
        page.HidePage();
    }
    EXPECT_EQ(page.enableCalls, static_cast<int>(cases.size())) << "recomputed each time the page is shown";
}

TEST(ChildDlg, ShowingShowsTheDataAndHidingTakesItBack)
{
    FakeOwner owner;
    TestPage page("Distance Analysis I", &owner);
    QWidget host;
    ASSERT_TRUE(page.Create(&host));
    host.show();
    EXPECT_EQ(page.GetWindowText(), "Distance Analysis I");
    page.ShowWindow(SW_HIDE);
    // Changed while the page is hidden, so the 17 in the control can only have been put there by
    // showing it.
    page.count = 17;
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(page.GetDlgItemText(IDC_P_COUNT), "17");
    page.SetDlgItemText(IDC_P_COUNT, "23");
    // The argument picks the method called on hiding: false leads to OnHidePage, true to
    // OnHidePageAlt. Both ways take the control's text into count first.
    page.HidePage(false);
    EXPECT_EQ(page.count, 23);
    EXPECT_EQ(page.hidden, 1);
    page.ShowWindow(SW_SHOW);
    page.SetDlgItemText(IDC_P_COUNT, "24");
    // Read after the page was shown, as showing makes an exchange of its own.
    const int exchanges = page.exchanges;
    page.HidePage(true);
    EXPECT_EQ(page.count, 24);
    EXPECT_EQ(page.hiddenAlt, 1);
    EXPECT_EQ(page.exchanges, exchanges + 1) << "taken once, not again by the hide notification";
    // Hidden by other means: the data are taken back too.
    page.ShowWindow(SW_SHOW);
    page.SetDlgItemText(IDC_P_COUNT, "25");
    page.ShowWindow(SW_HIDE);
    EXPECT_EQ(page.count, 25);
    // A closing page ignores show and hide.
    page.SetClosing(true);
    const int calls = page.enableCalls;
    // The control holds 26 when the closing page is hidden. The 25 still in count below shows that
    // no data were taken, and the unchanged call count that no flags were recomputed.
    page.SetDlgItemText(IDC_P_COUNT, "26");
    page.ShowWindow(SW_SHOW);
    page.ShowWindow(SW_HIDE);
    EXPECT_EQ(page.enableCalls, calls);
    EXPECT_EQ(page.count, 25);
}

TEST(ChildDlg, DdeBaseOperations)
{
    FakeOwner owner;
    TestPage page("Journey-to-Crime", &owner);
    QWidget host;
    ASSERT_TRUE(page.Create(&host));
    // Both strings start as "x", so finding them empty shows that the base page clears its output
    // even when it has nothing to give.
    std::string help = "x";
    page.GetDdeItemHelp(help);
    EXPECT_TRUE(help.empty());
    std::string data = "x";
    EXPECT_FALSE(page.DdeRequest("Anything", data));
    EXPECT_TRUE(data.empty());

    // Commands and pokes arrive on the DDE thread.
    std::atomic<int> results[4] = {{-1}, {-1}, {-1}, {-1}};
    std::thread dde([&] {
        results[0] = page.DdeExecute("SELECT") ? 1 : 0;
        results[1] = page.DdeExecute("SELECT now") ? 1 : 0;
        results[2] = page.DdePoke(CDdePokeItem("Count", "3"));
        results[3] = page.DdePoke(CDdePokeItem("Other", "3"));
    });
    // Pump before joining. A poke is applied on this thread and returns the result to its caller,
    // so a join here would wait for a thread that waits for this one. The fourth result is stored
    // last, so it stands for all of them.
    ASSERT_TRUE(PumpUntil([&] { return results[3].load() != -1; }));
    dde.join();
    // Delivers what was posted and may still be queued after the calls returned, before the lists
    // below are compared.
    Pump();
    EXPECT_EQ(results[0].load(), 1);
    EXPECT_EQ(results[1].load(), 0);
    EXPECT_EQ(results[2].load(), 7);
    EXPECT_EQ(results[3].load(), 0);
    EXPECT_TRUE(page.applyOnUiThread.load()) << "the page's settings change on the user-interface thread";
    EXPECT_EQ(owner.shown, (std::vector<std::string>{"Journey-to-Crime", "Journey-to-Crime"}));
    EXPECT_EQ(page.refreshed, (std::vector<int>{7})) << "a rejected poke posts nothing";

    // A page without a window takes no message.
    page.DestroyWindow();
    // The command is still accepted without a window, but the owner hears nothing of it: the list
    // stays at two titles.
    EXPECT_TRUE(page.DdeExecute("SELECT"));
    Pump();
    EXPECT_EQ(owner.shown.size(), 2u);
}

TEST(ChildDlg, ScrollBarsAppearAndDisappear)
{
    TestPage page("Regression I", nullptr);
    QWidget host;
    // Larger than the sizes the page is given below, so that the page's own size decides about the
    // bars.
    host.resize(1200, 900);
    ASSERT_TRUE(page.Create(&host));
    host.show();
    const CRect content = page.GetContentRect();
    // These minimums leave room for the positions used below. At half size a width over 100 leaves
    // a range over 50, enough for 30, and a height over 200 leaves over 100, enough for 40.
    ASSERT_GT(content.Width(), 100);
    ASSERT_GT(content.Height(), 200);

    page.MoveWindow(0, 0, content.Width() + 50, content.Height() + 50);
    Pump();
    EXPECT_FALSE(page.IsHorizontalBarShown());
    EXPECT_FALSE(page.IsVerticalBarShown());

    // Smaller than the controls: both bars.
    page.MoveWindow(0, 0, content.Width() / 2, content.Height() / 2);
    Pump();
    EXPECT_TRUE(page.IsHorizontalBarShown());
    EXPECT_TRUE(page.IsVerticalBarShown());
    QScrollArea* area = page.GetScrollArea();
    EXPECT_EQ(area->verticalScrollBar()->singleStep(), 5);
    EXPECT_EQ(area->verticalScrollBar()->pageStep(), page.GetClientRect().Height());
    // The range is what does not fit: content 400 high in a client area of 180 would scroll from 0
    // to 220.
    EXPECT_EQ(area->verticalScrollBar()->maximum(), content.Height() - page.GetClientRect().Height());
    // One line step from 0 gives 5, the single step checked above; the horizontal bar is set
    // directly to 30.
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    area->horizontalScrollBar()->setValue(30);
    EXPECT_EQ(page.GetScrollPosV(), 5);
    EXPECT_EQ(page.GetScrollPosH(), 30);

    // Only too short: the vertical bar alone, the content back at the origin.
    page.MoveWindow(0, 0, content.Width() + 60, content.Height() / 2);
    Pump();
    EXPECT_FALSE(page.IsHorizontalBarShown());
    EXPECT_TRUE(page.IsVerticalBarShown());
    EXPECT_EQ(page.GetScrollPosV(), 0);

    // Enlarged: no bars, content at the origin.
    area->verticalScrollBar()->setValue(40);
    page.MoveWindow(0, 0, content.Width() + 80, content.Height() + 80);
    Pump();
    EXPECT_FALSE(page.IsHorizontalBarShown());
    EXPECT_FALSE(page.IsVerticalBarShown());
    EXPECT_EQ(page.GetScrollPosH(), 0);
    EXPECT_EQ(page.GetScrollPosV(), 0);
    EXPECT_EQ(page.GetContentWidget()->pos(), QPoint(0, 0));
}

TEST(ChildDlg, BackgroundBrush)
{
    TestPage page("Options", nullptr);
    // Set before the window exists: the page has to keep the color and apply it once its content
    // widget is created. Clearing it below acts on the live widget.
    page.SetBackgroundBrush(RGB(10, 20, 30));
    QWidget host;
    ASSERT_TRUE(page.Create(&host));
    QWidget* content = page.GetContentWidget();
    EXPECT_TRUE(content->autoFillBackground());
    EXPECT_EQ(content->palette().color(QPalette::Window), QColor(10, 20, 30));
    page.SetBackgroundBrush(std::nullopt);
    EXPECT_FALSE(content->autoFillBackground());
}

namespace {
// The two numbers stand on either side of the list, so that tests can see the list's keys written
// between them and the field after it still read.
struct NamesRecord {
    int before = 0;
    std::vector<std::string> names;
    int after = 0;
};
} // namespace

namespace {
// The starting values equal the defaults in the test's Case below, so a row there states only what
// the load changes.
struct NumbersRecord {
    int count = 5;
    int plain = 3;
    bool on = true;
    double size = 1.5;
    std::vector<std::string> names {"A", "B"};
};
} // namespace

// A number a field reads: a count below 0, a double outside its range are
// cut to the range; a number beyond what an int holds, or text that is no
// number, keeps the value held; blanks are no value. The load's summary says
// each, in the page's words.
TEST_F(ParamFile, ANumberOutsideItsRangeOrNoNumberAtAllIsTakenAsTheSummarySays)
{
    using R = NumbersRecord;
    // Count() limits a number to 0 and up, plain takes the whole range of int, and size has its
    // own range of 0 to 10. The list's count is limited as well, to 65536.
    const CFieldTable<R> table {Field("count", 0, &R::count).Count(), Field("plain", 0, &R::plain),
        Field("on", 0, &R::on), Field("size", 0, &R::size).Range(0, 10),
        NameList<R>("namenum", "name", &R::names)};
    struct Case {
        const char* key;
        const char* text;
        const char* line; // "" for none
        int count = 5, plain = 3;
        bool on = true;
        double size = 1.5;
        std::size_t names = 2;
    };
    // The lowest int is written -2147483647 - 1 because 2147483648 is no int literal. The last row
    // takes a count of 0 yet keeps both names: a zero count leaves the list alone unless its field
    // says otherwise.
    const Case cases[] = {
        {"count", "3000000000", "T: count=3000000000 lies outside 0 to 2147483647; 5 was kept."},
        {"count", "2147483647", "", 2147483647},
        {"count", "-1", "T: count=-1 lies outside 0 to 2147483647; 0 was taken.", 0},
        {"count", "abc", "T: count=abc is no number; 5 was kept."},
        {"count", " 12 ", "", 12},
        {"count", "   ", ""},
        {"count", "", ""},
        {"plain", "-3000000000", "T: plain=-3000000000 lies outside -2147483648 to 2147483647; 3 was kept."},
        {"plain", "-2147483648", "", 5, -2147483647 - 1},
        {"plain", "99999999999999999999",
            "T: plain=99999999999999999999 lies outside -2147483648 to 2147483647; 3 was kept."},
        {"on", "abc", "T: on=abc is no number; 1 was kept."},
        {"on", "0", "", 5, 3, false},
        {"size", "abc", "T: size=abc is no number; 1.5 was kept."},
        {"size", "11", "T: size=11 lies outside 0 to 10; 10 was taken.", 5, 3, true, 10.0},
        {"namenum", "abc", "T: namenum=abc is no number; 2 was kept."},
        {"namenum", "-5", "T: namenum=-5 lies outside 0 to 65536; 0 was taken."},
    };
    TestPage page("T", nullptr);
    for (const Case& c : cases) {
        // Rewrites the file outside the profile functions, so the cached copy has to be dropped
        // before the load or it could answer with the previous case's text.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "[T]\r\n" << c.key << "=" << c.text << "\r\n";
        FlushProfileCache(file);
        // A new record for each case, so that "was kept" refers to the starting values and not to
        // what an earlier row loaded.
        R record;
        LoadFields(page, file, table, record);
        // One page serves all the cases, so the rows with an empty line also check that no note is
        // left over from the row before.
        EXPECT_EQ(page.DropTicksAfterLoad(), c.line) << c.key << "=" << c.text;
        EXPECT_EQ(record.count, c.count) << c.key << "=" << c.text;
        EXPECT_EQ(record.plain, c.plain) << c.key << "=" << c.text;
        EXPECT_EQ(record.on, c.on) << c.key << "=" << c.text;
        EXPECT_EQ(record.size, c.size) << c.key << "=" << c.text;
        EXPECT_EQ(record.names.size(), c.names) << c.key << "=" << c.text;
    }
}

TEST_F(ParamFile, AListOfNamesIsItsCountThenOneIndexedKeyPerNameInTheTablesOrder)
{
    using R = NamesRecord;
    const CFieldTable<R> table{Field("before", 0, &R::before), NameList<R>("namenum", "name", &R::names),
        Field("after", 0, &R::after)};
    TestPage page("Regression I", nullptr);
    ASSERT_TRUE(SaveFields(page, file, table, R{1, {"POP", "JOBS"}, 2}));
    // Makes both reads that follow, the stream's and the page's, depend on what reached the file.
    FlushProfileCache();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text is matched as one piece, so a key out of order or an extra line between two of them
    // fails.
    EXPECT_NE(text.find("before=1\r\nnamenum=2\r\nname0=POP\r\nname1=JOBS\r\nafter=2\r\n"), std::string::npos) << text;

    R loaded;
    // A name already held has to be replaced by the file's list, not kept in front of it.
    loaded.names = {"OLD"};
    LoadFields(page, file, table, loaded);
    EXPECT_EQ(loaded.names, (std::vector<std::string>{"POP", "JOBS"}));
    EXPECT_EQ(loaded.after, 2);
}

TEST_F(ParamFile, AListReadsItsCountAndMissingNamesAsItsFieldSays)
{
    using R = NamesRecord;
    TestPage page("Regression I", nullptr);
    // Three names counted, the second missing; then a count of 0.
    ASSERT_TRUE(page.WriteIntParam(file, "threenum", 3));
    ASSERT_TRUE(page.WriteParam(file, "three0", "A"));
    ASSERT_TRUE(page.WriteParam(file, "three2", "C"));
    ASSERT_TRUE(page.WriteIntParam(file, "nonenum", 0));
    // Four names held, one more than the file counts, so the list also has to shrink. "Y" at index
    // 1 is the one that can fill the gap.
    const std::vector<std::string> held{"X", "Y", "Z", "W"};
    struct Case {
        const char* countKey;
        const char* nameKey;
        bool zeroEmpties, keepsHeld;
        std::vector<std::string> expected;
        int count;
    };
    // In the last row the count key itself is missing, which is not a count of 0: the held names
    // stay even with zeroEmpties set, and the count returned is theirs, 4.
    const Case cases[] = {
        {"threenum", "three", false, false, {"A", "", "C"}, 3},
        {"threenum", "three", false, true, {"A", "Y", "C"}, 3},
        {"nonenum", "none", false, false, held, 0},
        {"nonenum", "none", true, false, {}, 0},
        {"missingnum", "missing", true, true, held, 4},
    };
    for (const Case& c : cases) {
        // Starts from the plain list and adds only the options the case asks for. They are called
        // on an rvalue and hand the field back, hence the moves.
        CSettingsField<R> list = NameList<R>(c.countKey, c.nameKey, &R::names);
        if (c.zeroEmpties)
            list = std::move(list).ZeroEmpties();
        if (c.keepsHeld)
            list = std::move(list).KeepsHeldNames();
        R record;
        record.names = held;
        EXPECT_EQ(LoadField(page, file, list, record), c.count) << c.countKey;
        EXPECT_EQ(record.names, c.expected) << c.countKey << " " << c.zeroEmpties << c.keepsHeld;
    }
}

// A count beyond the most fields a table can have is cut to that (a count
// of 2000000000 was read name by name without end); the names the file holds
// are read, the others are empty or held as the list says, and the load's
// summary names the key and the limit.
TEST_F(ParamFile, AListCountBeyondATablesFieldsIsCutAndNoted)
{
    using R = NamesRecord;
    TestPage page("Regression II", nullptr);
    ASSERT_TRUE(page.WriteIntParam(file, "hugenum", 2000000000));
    ASSERT_TRUE(page.WriteParam(file, "huge0", "POP"));
    // Index 65535 is the last one within 65536 names and 65536 the first one beyond. The list must
    // therefore end with "LAST", and "BEYOND" must not be read.
    ASSERT_TRUE(page.WriteParam(file, "huge65535", "LAST"));
    ASSERT_TRUE(page.WriteParam(file, "huge65536", "BEYOND"));
    for (const bool keepsHeld : {false, true}) {
        CSettingsField<R> list = NameList<R>("hugenum", "huge", &R::names);
        if (keepsHeld)
            list = std::move(list).KeepsHeldNames();
        R record;
        // Two names held: index 1 is missing in the file and shows whether a held name stays,
        // while index 2 has neither a key nor a held name and is empty both ways.
        record.names = {"X", "Y"};
        EXPECT_EQ(LoadField(page, file, list, record), kMaxListedNames);
        ASSERT_EQ(record.names.size(), static_cast<std::size_t>(kMaxListedNames));
        EXPECT_EQ(record.names[0], "POP");
        EXPECT_EQ(record.names[1], keepsHeld ? "Y" : "");
        EXPECT_EQ(record.names[2], "");
        EXPECT_EQ(record.names.back(), "LAST");
        EXPECT_EQ(page.DropTicksAfterLoad(),
            "Regression II: hugenum=2000000000: a list of a table's fields holds at most 65536 names; 65536 were "
            "read.");
    }
    // At the limit, nothing is cut or said.
    ASSERT_TRUE(page.WriteIntParam(file, "hugenum", kMaxListedNames));
    R record;
    EXPECT_EQ(LoadField(page, file, NameList<R>("hugenum", "huge", &R::names), record), kMaxListedNames);
    EXPECT_EQ(record.names.back(), "LAST");
    EXPECT_EQ(page.DropTicksAfterLoad(), "");
}

// Saving and loading a list as long as a table's fields can be: each name
// written and read once, whatever the list's length (a search of the file
// line by line for each made it n * n / 2 looks, minutes for 100,000 names).
TEST_F(ParamFile, AListAsLongAsATablesFieldsRoundTripsAtACostInProportionToItsLength)
{
    using R = NamesRecord;
    const CFieldTable<R> table {
        Field("before", 0, &R::before), NameList<R>("namenum", "name", &R::names), Field("after", 0, &R::after)};
    TestPage page("Regression I", nullptr);
    R saved {1, {}, 2};
    for (int i = 0; i < kMaxListedNames; ++i)
        saved.names.push_back("FIELD" + std::to_string(i));
    // The counter belongs to the class and runs on across tests, so only its growth from here is
    // compared.
    const std::uint64_t before = CIniFile::LookupSteps();
    {
        // Groups the writes of all the names. The batch is committed and its scope closed before
        // the cache is flushed and the file is read back.
        CProfileWriteBatch batch(file);
        ASSERT_TRUE(SaveFields(page, file, table, saved));
        ASSERT_TRUE(batch.Commit());
    }
    FlushProfileCache();
    R loaded;
    LoadFields(page, file, table, loaded);
    const std::uint64_t steps = CIniFile::LookupSteps() - before;
    EXPECT_EQ(loaded.names, saved.names);
    EXPECT_EQ(loaded.after, 2);
    EXPECT_EQ(page.DropTicksAfterLoad(), "");
    // The bound covers saving and loading together: 8 * 65536 is 524288 steps, while searching
    // line by line would take about 65536 * 65536 / 2, over two thousand million.
    EXPECT_LE(steps, 8ULL * kMaxListedNames) << "lookups that search the file line by line";
}

namespace {
enum class Shape { Round, Square, Long };
// Gives the first and last choice of the enum. The parameter has no name because only its type
// matters, to select this overload.
constexpr std::pair<Shape, Shape> ChoicesOf(Shape)
{
    return {Shape::Round, Shape::Long};
}
struct BaseBlock {
    bool on = false;
    std::vector<std::string> names;
};
struct Sub {
    double weight = 1.0;
};
// Mixes the kinds of member a table can point to: plain ones of several types, one inside a nested
// struct, two inherited from a base, and one bound to a control only.
struct MembersRecord : BaseBlock {
    int count = 1;
    Shape shape = Shape::Round;
    std::string file;
    double ratio = 0.5;
    Sub sub;
    int shown = 0;
};
} // namespace

// A page that reads some options before others names them by the record's
// members (of the record, of its base part, of any type), never by their
// keys: the rows are those whose values change with the members, in the
// table's order; the others are the rest.
TEST(FieldExchange, RowsAreChosenByTheRecordsMembers)
{
    using R = MembersRecord;
    // The cast is needed because &R::on has the type bool BaseBlock::*, the class that declares
    // it, and not bool R::*. NameList takes the base as a template argument instead, and weight is
    // reached through two member pointers.
    const CFieldTable<R> table {Field("ratio", 0, &R::ratio), Field("file", 0, &R::file),
        Field("on", 0, static_cast<bool R::*>(&R::on)), Field("shape", 0, &R::shape),
        Field("weight", 0, &R::sub, &Sub::weight), Control(7, &R::shown), Field("count", 0, &R::count),
        NameList<R, BaseBlock>("namenum", "name", &BaseBlock::names)};
    // Lists the keys in row order, so that each comparison below checks the order as well as the
    // choice.
    auto keys = [](const CFieldTable<R>& rows) {
        std::vector<std::string> out;
        for (const CSettingsField<R>& f : rows)
            out.push_back(f.key);
        return out;
    };
    // Asked for as count, file, on but answered as file, on, count, the order of the table.
    EXPECT_EQ(keys(FieldsOfMembers(table, &R::count, &R::file, &BaseBlock::on)),
        (std::vector<std::string> {"file", "on", "count"}));
    EXPECT_EQ(
        keys(FieldsOfMembers(table, &R::shape, &BaseBlock::names)), (std::vector<std::string> {"shape", "namenum"}));
    // Five of the eight rows remain. The empty key at the end is that of the control row, which is
    // kept among the rest although no file holds it.
    EXPECT_EQ(keys(FieldsExceptMembers(table, &R::ratio, &R::count, &BaseBlock::names)),
        (std::vector<std::string> {"file", "on", "shape", "weight", ""}));
    // Naming no member selects no row, rather than all of them.
    EXPECT_TRUE(FieldsOfMembers(table).empty());
    EXPECT_EQ(KeyOfMember(table, &R::ratio), "ratio");
    EXPECT_EQ(KeyOfMember(table, &R::shown), "") << "a control kept in no file has no key";
    EXPECT_EQ(ControlOfMember(table, &R::shown), 7);
    EXPECT_EQ(ControlOfMember(table, &R::ratio), 0) << "an option kept in files only has no control";
}

namespace {
enum : int { IDD_RECORD_PAGE = 31002, IDC_R_CALC = 3101, IDC_R_UNIT = 3102, IDC_R_GRID = 3103, IDC_R_WEIGHTED = 3104 };

// Derives from CRoutineSettings, which lets a page hand out a copy of it as the settings of a run;
// PlainRecord further down does not.
struct TickRecord : CRoutineSettings {
    bool calc = false;
    int unit = 2;
    bool grid = false;
    bool weighted = false;
    // The table is built at the first call and shared by all pages of this record. Its order is
    // the order of the keys in the file.
    static const CFieldTable<TickRecord>& Fields()
    {
        static const CFieldTable<TickRecord> table {Field("calc", IDC_R_CALC, &TickRecord::calc),
            Field("unit", IDC_R_UNIT, &TickRecord::unit).Range(0, 9), Field("grid", IDC_R_GRID, &TickRecord::grid),
            Field("weighted", IDC_R_WEIGHTED, &TickRecord::weighted)};
        return table;
    }
};

// The calculation needs X and Y, its unit waits for its tick, the grid's
// tick needs a reference grid; "first" is kept ahead of the record's keys.
class TickPage : public CRecordPage<TickRecord> {
public:
    using R = TickRecord;
    // TickNeeds disables a tick and clears it when its data are missing; EnableWhen only disables.
    // The second function given for the weighted tick is a further condition that disables it
    // without clearing it.
    explicit TickPage(CPageOwner* owner)
        : CRecordPage(IDD_RECORD_PAGE, "Tick Page", owner,
            {TickNeeds<R>(IDC_R_CALC, [](const CPageData& d) { return d.primaryXY; }),
                EnableWhen<R>(IDC_R_UNIT, [](const R& r, const CPageData&) { return r.calc; }),
                TickNeeds<R>(IDC_R_GRID, [](const CPageData& d) { return d.referenceGrid; }),
                TickNeeds<R>(
                    IDC_R_WEIGHTED, [](const CPageData& d) { return d.primaryWeight; },
                    [](const R& r, const CPageData&) { return r.calc; })})
    {
        static const bool done = RegisterDialogTemplate(IDD_RECORD_PAGE, {"", true, [](CTemplateBuilder& b) {
                                                                              b.BeginColumn();
                                                                              b.Check(IDC_R_CALC, "Calculate");
                                                                              b.Edit(IDC_R_UNIT);
                                                                              b.Check(IDC_R_GRID, "On the grid");
                                                                              b.Check(IDC_R_WEIGHTED, "Weighted");
                                                                              b.End();
                                                                          }});
        (void)done;
        // The unit and the weighted tick depend on this tick, so a click on it has to run the
        // rules again at once.
        ReapplyOn(IDC_R_CALC);
    }
    // Kept outside the record and its table, so it is stored only through LoadFirst and SaveFirst.
    int first = 4;
    // From then on EnableControls reads the controls into the record before it applies the rules,
    // so typed text is not lost.
    void TakeControlsFirst() { m_takeControlsFirst = true; }

protected:
    // Passes the present value as the default, so a file without the key leaves it unchanged.
    bool LoadFirst(const std::string& file) override
    {
        first = ReadIntParam(file, "first", first);
        return true;
    }
    bool SaveFirst(const std::string& file) override { return WriteIntParam(file, "first", first); }
};
} // namespace

// A page that owns its record: its controls are bound by the record's table,
// its enabling rules run from a table (a tick that loses its data is
// dropped), and its keys follow what it keeps first.
TEST_F(ParamFile, ARecordPageBindsItsControlsAndRunsItsRules)
{
    FakeOwner owner;
    TickPage page(&owner);
    QWidget host;
    ASSERT_TRUE(page.Create(&host));
    host.show();
    // Both ticks are set in the record only; EnableControls then applies the rules and brings the
    // controls in line with it.
    page.Fields().calc = true;
    page.Fields().grid = true;
    page.EnableControls(true, true, false, false, false, false, false);
    EXPECT_TRUE(page.IsItemEnabled(IDC_R_CALC));
    EXPECT_TRUE(page.IsItemEnabled(IDC_R_UNIT));
    EXPECT_FALSE(page.IsItemEnabled(IDC_R_GRID)) << "the owner defines no grid";
    EXPECT_FALSE(page.Fields().grid) << "a tick without its data is dropped";
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_R_CALC), 1);
    EXPECT_EQ(page.GetDlgItemText(IDC_R_UNIT), "2");
    // Unticked by the user: the rules run again.
    page.CheckDlgButton(IDC_R_CALC, 0);
    page.OnCommand(IDC_R_CALC, BN_CLICKED);
    EXPECT_FALSE(page.Fields().calc);
    EXPECT_FALSE(page.IsItemEnabled(IDC_R_UNIT));
    // Saved in order: what the page keeps first, then the table's keys.
    page.SetDlgItemText(IDC_R_UNIT, "7");
    page.first = 9;
    ASSERT_TRUE(page.SaveParameters(file));
    FlushProfileCache();
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 0;
    for (const char* key : {"first=9", "calc=0", "unit=7", "grid=0"}) {
        // Each search starts where the last one ended, so a key that stands too early in the file
        // is not found.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order in " << text;
        at = found;
    }
    // Loaded: the record and the controls as the file says, the rules run.
    TickPage other(&owner);
    QWidget otherHost;
    ASSERT_TRUE(other.Create(&otherHost));
    other.EnableControls(true, true, false, false, false, false, false);
    // The opposite of the calc=0 in the file, so that the load has something to overturn.
    other.Fields().calc = true;
    ASSERT_TRUE(other.LoadParameters(file));
    EXPECT_EQ(other.first, 9);
    EXPECT_FALSE(other.Fields().calc);
    EXPECT_EQ(other.Fields().unit, 7);
    EXPECT_EQ(other.GetDlgItemText(IDC_R_UNIT), "7");
    EXPECT_FALSE(other.IsItemEnabled(IDC_R_UNIT));
    // The data gone: the calculation's tick is dropped.
    other.Fields().calc = true;
    // X alone is missing here; the calculation needs both coordinates, so that is enough to drop
    // its tick.
    other.EnableControls(false, true, false, false, false, false, false);
    EXPECT_FALSE(other.Fields().calc);
    EXPECT_FALSE(other.IsItemEnabled(IDC_R_CALC));
    // A page that takes its controls first: what the user typed stands.
    other.SetDlgItemText(IDC_R_UNIT, "5");
    other.EnableControls(true, true, false, false, false, false, false);
    EXPECT_EQ(other.Fields().unit, 7) << "the record stands as it is";
    // Typed again, so that this part does not depend on what the call above left in the box.
    other.SetDlgItemText(IDC_R_UNIT, "5");
    other.TakeControlsFirst();
    other.EnableControls(true, true, false, false, false, false, false);
    EXPECT_EQ(other.Fields().unit, 5);
    EXPECT_EQ(other.GetDlgItemText(IDC_R_UNIT), "5");
    // At Compute: a copy of the record.
    const auto settings = std::dynamic_pointer_cast<const TickRecord>(other.MakeRunSettings(CRunContext()));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->unit, 5);
}

namespace {
// Has a table like TickRecord but no settings base, so it can be shown and stored but not passed
// to a routine.
struct PlainRecord {
    std::string folder;
    static const CFieldTable<PlainRecord>& Fields()
    {
        static const CFieldTable<PlainRecord> table {Field("folder", IDC_R_UNIT, &PlainRecord::folder)};
        return table;
    }
};
} // namespace

// A tick that needs data and waits for another option: disabled while the
// option is off, dropped only when its data go.
TEST(RecordPage, ATickIsDroppedForItsDataNotForItsCondition)
{
    FakeOwner owner;
    TickPage page(&owner);
    QWidget host;
    ASSERT_TRUE(page.Create(&host));
    page.Fields().calc = false;
    page.Fields().weighted = true;
    // The fourth flag, the primary weight, is on, so the tick has its data. With calc off it is
    // disabled, but it stays set.
    page.EnableControls(true, true, false, true, false, false, false);
    EXPECT_TRUE(page.Fields().weighted);
    EXPECT_FALSE(page.IsItemEnabled(IDC_R_WEIGHTED));
    page.Fields().calc = true;
    // The record was changed directly, without a click, so the rules have to be run by hand.
    page.ApplyEnabling();
    EXPECT_TRUE(page.IsItemEnabled(IDC_R_WEIGHTED));
    // Now the weight is gone while X and Y remain. The calculation stays on, so only the missing
    // data can have cleared the tick.
    page.EnableControls(true, true, false, false, false, false, false);
    EXPECT_FALSE(page.Fields().weighted);
    EXPECT_FALSE(page.IsItemEnabled(IDC_R_WEIGHTED));
}

// A page whose record no routine reads starts none.
TEST(RecordPage, ARecordNoRoutineReadsMakesNoRunSettings)
{
    // No owner, no rules and no window are needed: the answer depends on the type of the record
    // alone, and it is null even with the folder filled in.
    CRecordPage<PlainRecord> page(IDD_RECORD_PAGE, "Plain Page", nullptr, {});
    page.Fields().folder = "/tmp/project";
    EXPECT_EQ(page.MakeRunSettings(CRunContext()), nullptr);
}
