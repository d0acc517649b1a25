// The help window as a reader uses it: every page of the manual beside the
// program opens, links are clicked, Back and Forward go through the pages
// seen, the search finds pages, the contents open them, and F1 on a settings
// page or a results page opens the manual there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include "app/help/HelpWindow.h"
#include "app/results/MainResultDlg.h"
#include "app/results/ResultPages.h"
#include "app/shell/MainDlg.h"
#include "app/shell/TabPages.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/PageTest.h"
#include "tests/support/ResultRun.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {

namespace fs = std::filesystem;

// The manual as it stands in the source tree, two folders up from the test data. The copy beside
// the program is compared with it, and the last test reads it directly without a window.
const fs::path kSourceManual = fs::path(ZENTRAFEL_TEST_DATA) / "../../docs/manual";
// The manual as the build lays it beside the program.
const fs::path kBuiltManual = fs::path(ZENTRAFEL_BUILD_DIR) / "app/manual";

// Walks the fragments of each text block, since the names sit in the character format of the text
// they mark. Gathers what the shown document holds, so a page must be open first.
std::set<std::string> AnchorNames(QTextBrowser* browser)
{
    std::set<std::string> names;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                names.insert(name.toStdString());
    return names;
}

// Whether the heading of the anchor is in view: its top within the
// browser's viewport as it is scrolled.
bool HeadingInView(QTextBrowser* browser, const std::string& anchor)
{
    // An anchor the document lacks gives the same false as one scrolled out of view.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(QString::fromStdString(anchor))) {
                // The block's rectangle is in document coordinates, and the scroll bar's value is
                // the document position of the viewport's top edge, so the two compare directly.
                // With a top of 900, a scroll of 700 and a viewport 500 high, 900 lies between 700
                // and 1200 and the heading counts as in view.
                const double top = browser->document()->documentLayout()->blockBoundingRect(block).top();
                const int scrolled = browser->verticalScrollBar()->value();
                return top >= scrolled && top < scrolled + browser->viewport()->height();
            }
    return false;
}

// The first link of the document shown whose target holds the text, scrolled
// into view: the point to click in the browser's viewport.
bool LinkPoint(QTextBrowser* browser, const QString& target, QPoint& point)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || !fragment.charFormat().anchorHref().contains(target))
                continue;
            QTextCursor cursor(browser->document());
            // One past the start puts the cursor after the link's first character, inside the
            // link. The start itself is the border with the text before it, where a click could
            // miss.
            cursor.setPosition(fragment.position() + 1);
            // ensureCursorVisible scrolls to the browser's own cursor, so the local one has to be
            // set on the browser first.
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            Pump(20);
            // cursorRect answers in viewport coordinates, which change with scrolling; it is read
            // only now, after the scroll, or the click would land elsewhere.
            point = browser->cursorRect(cursor).center();
            return true;
        }
    // Without a matching link the point is left as it was, so callers must assert the result
    // before clicking.
    return false;
}

// Points ZENTRAFEL_MANUAL at the built manual while a test runs. The tests that make their own
// CHelpWindow pass the folder to it; the F1 test reaches the window through the program and names
// no folder.
class HelpWindowTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        ::setenv("ZENTRAFEL_MANUAL", kBuiltManual.c_str(), 1);
    }
    void TearDown() override
    {
        // The window F1 opens is no local of the test, so it would otherwise stay open into the
        // next one.
        if (CHelpWindow* window = ExistingHelpWindow())
            window->close();
        // Deferred deletions wait for an event loop, and none runs here. Sending them now finishes
        // those pending before the variable is unset and the base class takes its part down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::unsetenv("ZENTRAFEL_MANUAL");
        MainDialogTest::TearDown();
    }
};

} // namespace

// Walks the source side and compares byte for byte, so a page added or edited there without a new
// copy fails under its own path. It needs no window, hence no fixture.
TEST(HelpWindowManual, TheBuildLaysTheManualBesideTheProgram)
{
    // Asserted first, so that an absent copy stops the test with one message and not one for each
    // file.
    ASSERT_TRUE(fs::exists(kBuiltManual / "index.md")) << kBuiltManual;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceManual)) {
        if (!entry.is_regular_file())
            continue;
        // Keeps the subfolder: docs/manual/routines/nna.md is looked for as
        // app/manual/routines/nna.md.
        const fs::path built = kBuiltManual / fs::relative(entry.path(), kSourceManual);
        EXPECT_EQ(ReadFileBytes(built.string()), ReadFileBytes(entry.path().string())) << built;
    }
}

// One window opens all pages in turn, so each check also shows that nothing of the page before is
// left in the title, the text or CurrentPage.
TEST_F(HelpWindowTest, EveryPageOpensWithItsTitleAndHeadingsAndNoMarker)
{
    CHelpWindow window(QString::fromStdString(kBuiltManual.string()));
    window.show();
    ASSERT_FALSE(window.Pages().empty());
    for (const CManualPage& page : window.Pages()) {
        // Asserted, because the checks below read whatever page is shown and would blame the wrong
        // one.
        ASSERT_TRUE(window.Open(page.path)) << page.path;
        EXPECT_EQ(window.CurrentPage(), page.path);
        const QString text = window.Browser()->toPlainText();
        EXPECT_TRUE(text.trimmed().startsWith(QString::fromStdString(page.title)))
            << page.path << ": " << text.left(80).toStdString();
        // The pages carry their markers as HTML comments; either end of one in the plain text
        // means that a marker reached the reader.
        EXPECT_FALSE(text.contains(QStringLiteral("<!--"))) << page.path;
        EXPECT_FALSE(text.contains(QStringLiteral("-->"))) << page.path;
        const std::set<std::string> anchors = AnchorNames(window.Browser());
        // The headings come from the parsed page and the anchors from the document shown. Both
        // must give the same names, or a link to a heading would not land.
        for (const CManualHeading& heading : page.headings)
            EXPECT_TRUE(anchors.count(heading.anchor)) << page.path << "#" << heading.anchor;
        EXPECT_EQ(window.windowTitle().toStdString(), "Zentrafel help - " + page.title);
    }
    // A path that is no page is refused with false.
    EXPECT_FALSE(window.Open("no-such-page.md"));
}

// The clicks build the history index, spatial-description, ripleyk, simulation-runs; the later
// steps walk it back and forth. Each arrival is asserted, since the next link is looked up on the
// page just opened.
TEST_F(HelpWindowTest, LinksAreClickedAndBackAndForwardRetraceThem)
{
    CHelpWindow window(QString::fromStdString(kBuiltManual.string()));
    window.show();
    ASSERT_TRUE(window.Open("index.md"));
    EXPECT_FALSE(window.BackButton()->isEnabled());
    QPoint point;
    ASSERT_TRUE(LinkPoint(window.Browser(), QStringLiteral("tabs/spatial-description.md"), point));
    QTest::mouseClick(window.Browser()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_TRUE(PumpUntil([&] { return window.CurrentPage() == "tabs/spatial-description.md"; }));
    ASSERT_TRUE(LinkPoint(window.Browser(), QStringLiteral("routines/ripleyk.md"), point));
    QTest::mouseClick(window.Browser()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_TRUE(PumpUntil([&] { return window.CurrentPage() == "routines/ripleyk.md"; }));
    // A link to a heading of another page lands on the heading.
    ASSERT_TRUE(LinkPoint(window.Browser(), QStringLiteral("simulation-runs.md#"), point));
    QTest::mouseClick(window.Browser()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_TRUE(PumpUntil([&] { return window.CurrentPage() == "simulation-runs.md"; }));
    // A position above 0 shows that the page did not merely open at its top.
    EXPECT_GT(window.Browser()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(HeadingInView(window.Browser(), "a-run"));

    ASSERT_TRUE(window.BackButton()->isEnabled());
    // Two steps back lead from simulation-runs over ripleyk to spatial-description; one forward
    // returns to ripleyk, which leaves a page on either side for the keys below.
    ClickButton(window.BackButton());
    EXPECT_EQ(window.CurrentPage(), "routines/ripleyk.md");
    ClickButton(window.BackButton());
    EXPECT_EQ(window.CurrentPage(), "tabs/spatial-description.md");
    ASSERT_TRUE(window.ForwardButton()->isEnabled());
    ClickButton(window.ForwardButton());
    EXPECT_EQ(window.CurrentPage(), "routines/ripleyk.md");
    // The keys a browser takes for them.
    window.Browser()->setFocus();
    QTest::keyClick(window.Browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window.CurrentPage(), "tabs/spatial-description.md");
    QTest::keyClick(window.Browser(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(window.CurrentPage(), "routines/ripleyk.md");
    ClickButton(window.HomeButton());
    EXPECT_EQ(window.CurrentPage(), "index.md");
}

TEST_F(HelpWindowTest, TheSearchFindsPagesAndTheContentsOpenThem)
{
    CHelpWindow window(QString::fromStdString(kBuiltManual.string()));
    window.show();
    ASSERT_TRUE(window.Open("index.md"));
    EXPECT_FALSE(window.SearchResults()->isVisible());
    QTest::mouseClick(window.SearchBox(), Qt::LeftButton);
    QTest::keyClicks(window.SearchBox(), "standard deviational ellipse");
    QTest::keyClick(window.SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(window.SearchResults()->isVisible());
    ASSERT_GT(window.SearchResults()->count(), 0);
    // Stays -1 when no row carries the page's path, which the assertion below catches before the
    // row is clicked.
    int sde = -1;
    for (int row = 0; row < window.SearchResults()->count(); ++row)
        if (window.SearchResults()->item(row)->data(Qt::UserRole).toString() == QStringLiteral("routines/sde.md"))
            sde = row;
    ASSERT_GE(sde, 0);
    // Rows count from 0, so the page must be in row 0, 1 or 2.
    EXPECT_LT(sde, 3) << "the routine's own page is among the first found";
    ASSERT_TRUE(ClickListItem(window.SearchResults(), sde));
    EXPECT_EQ(window.CurrentPage(), "routines/sde.md");
    EXPECT_TRUE(window.Browser()->textCursor().hasSelection()) << "the word found is marked";
    // Words no page holds.
    window.SearchBox()->clear();
    // The box was cleared first; otherwise these letters would join the earlier words.
    QTest::keyClicks(window.SearchBox(), "qwertyuiop");
    QTest::keyClick(window.SearchBox(), Qt::Key_Return);
    // A search without a hit still fills one row, the message, so the count is 1 and not 0.
    ASSERT_EQ(window.SearchResults()->count(), 1);
    EXPECT_EQ(window.SearchResults()->item(0)->text().toStdString(), "No page holds \"qwertyuiop\".");

    // The contents: a tab's entry, then a routine under it.
    QTreeWidget* contents = window.Contents();
    QTreeWidgetItem* routine = nullptr;
    // The iterator visits entries at every depth, also those under closed parents.
    for (QTreeWidgetItemIterator it(contents); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("routines/nna.md"))
            routine = *it;
    ASSERT_NE(routine, nullptr);
    ASSERT_NE(routine->parent(), nullptr) << "a routine stands under its tab";
    // An entry under a closed parent has no rectangle to click, and one scrolled away lies outside
    // the viewport; so the parent is opened and the entry scrolled to before its rectangle is
    // read.
    contents->expandItem(routine->parent());
    contents->scrollToItem(routine);
    Pump(20);
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, Qt::NoModifier, contents->visualItemRect(routine).center());
    EXPECT_EQ(window.CurrentPage(), "routines/nna.md");
}

TEST_F(HelpWindowTest, F1OnASettingsPageOpensItsSectionAndOnAResultsPageItsRoutine)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->resize(1100, 720);
    dlg.GetWidget()->show();
    Pump(50);
    // The Spatial Description tab, then its Distance Analysis I page, as a
    // person clicks them.
    QTabBar* top = dlg.GetTopTab().GetWidget()->findChild<QTabBar*>();
    // The tab control wraps a Qt tab bar. Clicks go to the bar itself, because tabRect answers in
    // the bar's coordinates.
    ASSERT_NE(top, nullptr);
    int description = -1;
    for (int i = 0; i < top->count(); ++i)
        if (top->tabText(i) == QStringLiteral("Spatial Description"))
            description = i;
    ASSERT_GE(description, 0);
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->tabRect(description).center());
    Pump(20);
    // The inner tabs belong to the page now in front, so this must follow the click on the outer
    // tab.
    auto* group = dynamic_cast<CTabGroupPage*>(dlg.GetTopManager().GetCurrentPage());
    ASSERT_NE(group, nullptr);
    QTabBar* inner = group->GetTabCtrl().GetWidget()->findChild<QTabBar*>();
    ASSERT_NE(inner, nullptr);
    int distance = -1;
    for (int i = 0; i < inner->count(); ++i)
        if (inner->tabText(i) == QStringLiteral("Distance Analysis I"))
            distance = i;
    ASSERT_GE(distance, 0);
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, inner->tabRect(distance).center());
    Pump(20);
    // The inner caption comes first, then the tab around it; ManualPageFor is given its captions
    // in the same order in the last test.
    EXPECT_EQ(dlg.GetCaptionsInFront(), (std::vector<std::string> {"Distance Analysis I", "Spatial Description"}));
    QTest::keyClick(dlg.GetWidget(), Qt::Key_F1);
    CHelpWindow* help = ExistingHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->CurrentPage(), "tabs/spatial-description.md");
    // The outer tab chose the page and the inner one the section within it.
    EXPECT_EQ(help->Browser()->source().fragment().toStdString(), "distance-analysis-i");
    EXPECT_TRUE(HeadingInView(help->Browser(), "distance-analysis-i")) << "the page's section is in view";
    SaveScreenshot(help, "help-tab-page");

    // A results page in front: F1 opens its routine's page.
    {
        // The help window stays open from the first part. The checks below use the same pointer,
        // so F1 here has to turn that window to another page.
        ResultRun run;
        ASSERT_TRUE(run.window.Create());
        run.window.ShowWindow(SW_SHOW);
        CResultPagePtr first = run.window.CreateTextPage();
        CResultPagePtr second = run.window.CreateTextPage();
        // The routine's short name leads to its page: Mcsd to routines/mcsd.md, RipleyK to
        // routines/ripleyk.md.
        first->SetNames("Mcsd", "Mean Center and Standard Distance Deviation");
        second->SetNames("RipleyK", "Ripley's K statistic");
        run.window.AddPage(first.get(), 0);
        run.window.AddPage(second.get(), 1);
        ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 2; }));
        run.window.SelectPage(1);
        Pump(20);
        QTest::keyClick(run.window.GetWidget(), Qt::Key_F1);
        EXPECT_EQ(help->CurrentPage(), "routines/ripleyk.md");
        SaveScreenshot(help, "help-routine-page");
        // Going back to the first page shows that F1 follows the page selected, not the one added
        // last.
        run.window.SelectPage(0);
        Pump(20);
        QTest::keyClick(run.window.GetWidget(), Qt::Key_F1);
        EXPECT_EQ(help->CurrentPage(), "routines/mcsd.md");
        first.reset();
        second.reset();
    }
    EXPECT_TRUE(dialogs.Requests().empty());
    dlg.Cleanup();
}

// Goes through the choice case by case: a known routine gives its page, captions give the tab's
// page with the section as anchor, an unknown inner caption still gives the tab's page, and
// index.md is left when nothing fits.
TEST(HelpWindowPages, WhatIsInFrontChoosesThePage)
{
    const std::vector<CManualPage> pages = ReadManual(kSourceManual.string());
    std::string anchor;
    EXPECT_EQ(ManualPageFor(pages, {}, "Nna", anchor), "routines/nna.md");
    EXPECT_EQ(ManualPageFor(pages, {"Spatial Autocorrelation", "Spatial Description"}, "", anchor),
        "tabs/spatial-description.md");
    EXPECT_EQ(anchor, "spatial-autocorrelation");
    EXPECT_EQ(ManualPageFor(pages, {"A page no manual names", "Spatial Description"}, "", anchor),
        "tabs/spatial-description.md");
    // The same variable still held "spatial-autocorrelation" from the call before, so this also
    // shows that the anchor is emptied when no section is found.
    EXPECT_EQ(anchor, "");
    EXPECT_EQ(ManualPageFor(pages, {}, "No such routine", anchor), "index.md");
}
