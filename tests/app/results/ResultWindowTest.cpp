// The results window and its pages with routines running on their threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <QFontInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include "app/results/GraphDlg.h"
#include "app/results/ResultPages.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/TabCtrl.h"
#include "tests/support/ResultRun.h"
#include "tests/app/calc/TestRoutine.h"
#include "tests/support/TestFolder.h"

namespace {
// A routine with a name and a page of a chosen kind, and a report worth
// looking at.
class PageRoutine : public TestRoutine {
public:
    // Selects which call CreateResultPage makes on the factory, and so which class of page the
    // routine gets.
    enum Kind { TEXT, BUTTONS, MATRIX };
    PageRoutine(std::string shortName, std::string longName, Kind kind = TEXT)
        : m_short(std::move(shortName)), m_long(std::move(longName)), m_kind(kind)
    {
    }
    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = m_short;
        longName = m_long;
    }
    // The buttons page takes four captions. Only the first is filled here, and the buttons with
    // empty captions stay hidden.
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override
    {
        switch (m_kind) {
        case BUTTONS: return parent.CreateButtonsPage({"Graph", "", "", ""});
        case MATRIX: return parent.CreateMatrixPage();
        default: return parent.CreateTextPage();
        }
    }
    void PrintHeader() override
    {
        // The name goes in as an argument and not as the format, so a percent sign in it would be
        // printed as it stands. This is the page's first line, which the first test looks for.
        Printf("    %s:", m_long.c_str());
        Printf("    Sample size ...........:  %d", 126);
        Printf("    Measurement type ......:  Direct");
        SetProgress(25);
    }
    void PrintResult(const CCalcResult* result) override
    {
        AddLine("");
        Printf("    Mean center X .........:  %.6f", -76.612346);
        Printf("    Mean center Y .........:  %.6f", 39.300123);
        Printf("    Standard distance .....:  %.4f mi", 3.2178);
        // TestRoutine's result answers 42 for any index, so this line ends in 42.00.
        Printf("    Statistic .............:  %.2f", result->GetValue(0));
    }
    // Takes the request for rows before the base class sees it and notes which page asked, sent as
    // a pointer in lParam. Other messages go on to TestRoutine, which counts its custom one.
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (message.message == WM_CALC_SHOW_ROWS) {
            rowRequests.fetch_add(1);
            lastRowPage = reinterpret_cast<CResultPageLink*>(message.lParam);
            return true;
        }
        return TestRoutine::OnCalcMessage(message);
    }
    std::atomic<int> rowRequests{0};
    std::atomic<CResultPageLink*> lastRowPage{nullptr};

private:
    std::string m_short;
    std::string m_long;
    Kind m_kind;
};

// Pictures and PDFs go to the build folder and not to a test folder, so they can be looked at
// after the run.
std::string BuildPath(const std::string& name)
{
    return std::string(ZENTRAFEL_BUILD_DIR) + "/" + name;
}

} // namespace

// Follows one page through its whole life: the window opens empty, the routine fills the page, the
// thread stays on to serve it, and the Close button ends both.
TEST(ResultsWindow, ARoutineFillsItsPageStaysAliveAndEndsWhenThePageCloses)
{
    ScriptedDialogs dialogs;
    // Declared before the run, so it is destroyed after it: a message shown while the run is torn
    // down still goes to the script and not to the screen.
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    EXPECT_EQ(run.window.GetWidget()->windowTitle().toStdString(), "Zentrafel Results");
    EXPECT_EQ(run.window.GetStatusLine(), "Processing data");
    // Print needs at least one page and Print All at least two, so both are off while the window
    // is empty. With one page, further down, only Print comes on.
    EXPECT_FALSE(run.window.IsItemEnabled(IDC_RESULT_PRINT));
    EXPECT_FALSE(run.window.IsItemEnabled(IDC_RESULT_PRINT_ALL));

    // Declared after the run and therefore destroyed first, so its destructor joins the thread
    // while the window and the run still exist.
    PageRoutine routine("Mcsd", "Mean center and standard distance");
    run.Start(routine);
    CResultDialog* page = PageOf(routine);
    ASSERT_NE(page, nullptr);
    // The lines come from the routine's thread and are shown as messages are pumped, so the page
    // is compared only once the End time line is there.
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1 && ShowsLine(page, "    End time"); }));
    EXPECT_EQ(page->GetShownLines(), routine.GetOutputLines());
    EXPECT_EQ(page->GetShownTitle(), "Mean center and standard distance");
    EXPECT_EQ(page->ProgressGetPos(IDC_PROGRESS), 100);
    // The page's own bar shows while it has a value; at 0 (nothing under
    // way, as a routine leaves it) it is hidden, not an empty box above the
    // report.
    EXPECT_TRUE(page->GetDlgItem(IDC_PROGRESS)->isVisible());
    // The change is waited for and not read at once, since it need not have reached the bar when
    // the call returns.
    page->SetProgress(0);
    EXPECT_TRUE(PumpUntil([&] { return !page->GetDlgItem(IDC_PROGRESS)->isVisible(); }));
    page->SetProgress(40);
    EXPECT_TRUE(PumpUntil([&] { return page->GetDlgItem(IDC_PROGRESS)->isVisible(); }));
    // The edit box shows the lines in a fixed-pitch font, from the first line.
    auto* edit = page->GetItem<QPlainTextEdit>(IDC_RESULT_TEXT);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    // QFontInfo describes the font really in use, while QFont would only repeat what was asked
    // for.
    EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
    EXPECT_EQ(edit->toPlainText().split('\n').front().toStdString(), "    Mean center and standard distance:");

    EXPECT_EQ(run.window.GetPageCount(), 1);
    EXPECT_EQ(run.window.GetCurrentPage(), page);
    EXPECT_EQ(run.window.GetTabCtrl().GetItemText(0), "Mcsd");
    EXPECT_TRUE(page->CWnd::IsWindowVisible());
    EXPECT_TRUE(run.window.IsItemEnabled(IDC_RESULT_PRINT));
    EXPECT_FALSE(run.window.IsItemEnabled(IDC_RESULT_PRINT_ALL));

    // The routine keeps serving its page.
    Pump(50);
    // The report is complete, yet the thread must not have ended: buttons, graphs and row requests
    // on the page are answered by it.
    EXPECT_FALSE(routine.HasEnded());
    EXPECT_EQ(page->GetServingThread(), &routine);

    // Close: every page closes (and stops its routine), the run controller
    // is asked to stop everything and told that the window closed.
    run.window.GetItem<QPushButton>(IDC_RESULT_CLOSE)->click();
    // The wait pumps messages, because a plain Join here would keep this thread from handling
    // those the closing still needs.
    ASSERT_TRUE(PumpUntil([&] { return run.HasEnded(&routine); }));
    // The null pointer stands for the window itself, as no routine belongs to that notice.
    EXPECT_TRUE(run.HasEnded(nullptr));
    EXPECT_EQ(run.stopAllCalls, 1);
    EXPECT_TRUE(routine.Join(5000));
    EXPECT_TRUE(routine.IsStopRequested());
    EXPECT_FALSE(page->IsWindow());
    EXPECT_EQ(page->GetServingThread(), nullptr);
    // Both the closing page and the window's stop of everything reach this routine, but its end
    // must be reported just once.
    EXPECT_EQ(run.EndedCount(&routine), 1);
}

// Takes two pages through tab captions, selection, keys and printing. The parts depend on each
// other: the key steps start and end at tab 0, and the printing checks then expect page 0.
TEST(ResultsWindow, TwoPagesPrintingEscapeAndAPicture)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);

    const std::string fifty = "Spatial distribution: a routine with a long name!";
    // Guards the literal: 49 characters and the X added below make 50, well over the 40 that a
    // caption keeps.
    ASSERT_EQ(fifty.size(), 49u);
    PageRoutine first("Mcsd", "Mean center and standard distance");
    PageRoutine second(fifty + "X", "Nearest neighbor analysis", PageRoutine::BUTTONS);
    run.Start(first);
    run.Start(second);
    // Each routine runs on its own thread, so both reports must be complete before pages and
    // printed lines are compared.
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 2 && ShowsLine(PageOf(first), "    End time") &&
                                       ShowsLine(PageOf(second), "    End time"); }));
    // A short name of 50 characters gives a tab caption of its first 40.
    int secondIndex = run.window.GetPage(0) == PageOf(second) ? 0 : 1;
    EXPECT_EQ(run.window.GetTabCtrl().GetItemText(secondIndex, 100), fifty.substr(0, 40));
    EXPECT_TRUE(run.window.IsItemEnabled(IDC_RESULT_PRINT));
    EXPECT_TRUE(run.window.IsItemEnabled(IDC_RESULT_PRINT_ALL));

    // Selecting a tab shows its page.
    run.window.SelectPage(1);
    EXPECT_EQ(run.window.GetCurrentIndex(), 1);
    EXPECT_TRUE(run.window.GetPage(1)->CWnd::IsWindowVisible());
    EXPECT_FALSE(run.window.GetPage(0)->CWnd::IsWindowVisible());
    // An index below the range selects the first page, so -5 gives 0. This also sets the start for
    // the key steps.
    run.window.SelectPage(-5);
    EXPECT_EQ(run.window.GetCurrentIndex(), 0);
    Pump(30);

    const std::string picture = BuildPath("results-window.png");
    // An old picture is removed first, or the size check could pass on a file from an earlier run.
    std::filesystem::remove(picture);
    ASSERT_TRUE(run.window.SaveWindowImage(picture));
    EXPECT_GT(std::filesystem::file_size(picture), 5000u);

    // Escape, pressed on the page and on the window, prints nothing and
    // closes nothing (the Print button has the cancel id).
    QWidget* window = run.window.GetWidget();
    window->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key steps below would
    // not go through the control that has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(run.window.GetPage(0)->GetWidget(), Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    Pump(30);
    // Both kinds of printing are counted, as text and as image, so that neither could start
    // unseen.
    EXPECT_EQ(dialogs.Count("printtext"), 0);
    EXPECT_EQ(dialogs.Count("printimage"), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(run.stopAllCalls, 0);

    // Ctrl+Tab and Ctrl+PgDn go to the next tab, Ctrl+PgUp and Ctrl+Shift+Tab
    // to the one before, wrapping round; the tab row follows.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int index;
    };
    // With two tabs, going on from 1 and going back from 0 both wrap. From tab 0 the steps lead to
    // 1, 0, 1, 0, 1, 0. Qt reports Shift+Tab as Key_Backtab, hence that key in the last step.
    const Step steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 1}, {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_PageDown, Qt::ControlModifier, 1}, {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 1}, {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0}};
    for (const Step& step : steps) {
        // Looked up anew for each step, because changing the page can move the focus. The window
        // itself takes the key when the focus is nowhere or outside it.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && window->isAncestorOf(focus) ? focus : window, step.key, step.modifiers);
        EXPECT_EQ(run.window.GetCurrentIndex(), step.index) << step.key;
        EXPECT_EQ(run.window.GetTabCtrl().GetCurSel(), step.index) << step.key;
        EXPECT_TRUE(run.window.GetPage(step.index)->CWnd::IsWindowVisible()) << step.key;
    }

    // The Print button prints the current page; the window stays.
    dialogs.QueuePrintAnswer(true);
    // The answer must be queued before the click, since the print request takes it while it is
    // being handled.
    QTest::mouseClick(run.window.GetItem<QPushButton>(IDC_RESULT_PRINT), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Count("printtext") == 1; }));
    EXPECT_TRUE(run.window.GetWidget()->isVisible());
    // The last key step ended on tab 0, so page 0 is the one printed.
    EXPECT_EQ(dialogs.Requests().back().lines, run.window.GetPage(0)->GetShownLines());
    // The routines started side by side: either may have the first tab.
    EXPECT_EQ(dialogs.Requests().back().text, run.window.GetPage(0) == PageOf(first) ? "Mean center and standard distance"
                                                                                     : "Nearest neighbor analysis");
    // Printing leaves one text file behind, which the page remembers. It must still exist now and
    // be gone once the page has closed, which the end of the test checks.
    ASSERT_EQ(run.window.GetPage(0)->GetTempFiles().size(), 1u);
    const std::string printFile = run.window.GetPage(0)->GetTempFiles()[0];
    EXPECT_TRUE(std::filesystem::exists(printFile));
    EXPECT_EQ(printFile.substr(printFile.size() - 4), ".TXT");

    // Print All prints every page.
    dialogs.QueuePrintAnswer(true);
    // One answer for each of the two pages, which takes the count of prints from 1 to 3.
    dialogs.QueuePrintAnswer(true);
    run.window.GetItem<QPushButton>(IDC_RESULT_PRINT_ALL)->click();
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Count("printtext") == 3; }));
    EXPECT_EQ(dialogs.Count("message"), 0);

    // Without a printer the user is told, with the file's name.
    run.window.GetItem<QPushButton>(IDC_RESULT_PRINT)->click();
    // The queued answers are used up, so this print fails and the page has to say so.
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Count("message") == 1; }));
    const std::string message = dialogs.Requests().back().text;
    // rfind from position 0 can only match at the very start, so this tests how the message
    // begins.
    EXPECT_EQ(message.rfind("Unable to print ", 0), 0u) << message;
    EXPECT_NE(message.find(".TXT (error code: 31)"), std::string::npos) << message;

    // The window's close box closes the pages, which deletes their print files.
    run.window.GetWidget()->close();
    EXPECT_EQ(run.stopAllCalls, 1);
    EXPECT_TRUE(run.window.CWnd::IsWindow()) << "the run controller destroys the window later";
    // The print files go as the pages close, so both routines must have ended before the file is
    // looked for.
    ASSERT_TRUE(PumpUntil([&] { return run.HasEnded(&first) && run.HasEnded(&second); }));
    EXPECT_FALSE(std::filesystem::exists(printFile));
}

// Adds pages by hand, without routines, so that their order of arrival is fixed and does not
// depend on threads.
TEST(ResultsWindow, TabsFollowTheStartOrderWhicheverPageComesFirst)
{
    // The routines' threads add their pages as they start running: the tabs
    // still come in the routines' start order. A page of no order goes last.
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    const char* const names[] = {"Mcsd", "Sde", "Nna", "RipleyK"};
    std::vector<CResultPagePtr> pages;
    for (const char* name : names) {
        // The test owns the pages and the window is given plain pointers, so the vector has to
        // keep them alive while they are shown.
        pages.push_back(run.window.CreateTextPage());
        pages.back()->SetNames(name, name);
    }
    CResultPagePtr loose = run.window.CreateTextPage();
    loose->SetNames("Loose", "Loose");
    // The pages arrive as Nna, Loose, Mcsd, RipleyK, Sde, so each ordered page but the last to
    // come has to be put before or between others. The tabs must read Mcsd, Sde, Nna, RipleyK,
    // Loose.
    run.window.AddPage(pages[2].get(), 2);
    run.window.AddPage(loose.get());
    run.window.AddPage(pages[0].get(), 0);
    run.window.AddPage(pages[3].get(), 3);
    run.window.AddPage(pages[1].get(), 1);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 5; }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.window.GetTabCtrl().GetItemText(i), names[i]) << i;
        // Both sides are brought to the link type, so the comparison is of the same base pointer
        // whatever class of page the window returns.
        EXPECT_EQ(static_cast<CResultPageLink*>(run.window.GetPage(i)), pages[static_cast<std::size_t>(i)].get()) << i;
    }
    EXPECT_EQ(run.window.GetTabCtrl().GetItemText(4), "Loose");
    // The window shows its first tab, whichever page came first.
    EXPECT_EQ(run.window.GetCurrentIndex(), 0);
    EXPECT_EQ(run.window.GetTabCtrl().GetCurSel(), 0);
    EXPECT_TRUE(run.window.GetPage(0)->CWnd::IsWindowVisible());
    EXPECT_FALSE(run.window.GetPage(2)->CWnd::IsWindowVisible());
    // A tab the user clicks stays in front as more pages come.
    auto* tabs = run.window.GetWidget()->findChild<CTabControlWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->TabBar();
    // A real click on RipleyK's tab and not a call to SelectPage, because the rule under test is
    // about a tab chosen by the user.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(3).center());
    Pump(10);
    ASSERT_EQ(run.window.GetCurrentPage(), run.window.GetPage(3));
    CResultPagePtr late = run.window.CreateTextPage();
    late->SetNames("Late", "Late");
    // Late has the same order as Mcsd and goes behind it, to index 1. That moves RipleyK from 3 to
    // 4, so the selected index has to change for the same page to stay in front.
    run.window.AddPage(late.get(), 0);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 6; }));
    EXPECT_EQ(run.window.GetTabCtrl().GetItemText(1), "Late");
    EXPECT_EQ(static_cast<CResultPageLink*>(run.window.GetCurrentPage()), pages[3].get()) << "RipleyK stays in front";
    EXPECT_EQ(run.window.GetTabCtrl().GetCurSel(), 4);
    // The pages are let go while the window still exists, so it sees them leave.
    pages.clear();
    loose.reset();
    late.reset();
}

// Uses the real Qt dialogs in place of the scripted ones, so the page really passes through Qt's
// printing code.
TEST(ResultsWindow, PrintingThroughQtsPrinterMakesAPdf)
{
    QtCommonDialogs qtDialogs;
    const std::string pdf = BuildPath("results-page.pdf");
    std::filesystem::remove(pdf);
    // Sends the print to a file, so the test needs no printer. It has to be set before the page is
    // asked to print.
    qtDialogs.SetPrintToFile(pdf);
    ScopedCommonDialogs scope(&qtDialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    PageRoutine routine("Mcsd", "Mean center and standard distance");
    run.Start(routine);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1 && ShowsLine(PageOf(routine), "    End time"); }));
    PageOf(routine)->PostMessage(WM_RESULT_PRINT);
    // The file exists before it is completely written, so the wait is for some size too.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 500; }));
    std::ifstream in(pdf, std::ios::binary);
    // Filled with four zero bytes, so a read that falls short leaves a string that cannot equal
    // the PDF signature.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
}

// Saves a page through the dialog and compares the file byte for byte with the lines on screen,
// then checks that Cancel writes nothing.
TEST(ResultsWindow, SaveToTextWritesExactlyTheLinesShown)
{
    TestFolder dir;
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    PageRoutine routine("Mcsd", "Mean center and standard distance");
    run.Start(routine);
    CResultDialog* page = PageOf(routine);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1 && ShowsLine(page, "    End time"); }));

    // The dialog offers only the page itself; Browse fills in the name.
    const std::string chosen = dir / "report";
    // The chosen name has no extension, and the dialog is expected to add .txt to it.
    dialogs.QueueFileAnswer(true, chosen);
    // These start as true although false is expected, so the checks below also fail if the dialog
    // never opened and the handler never ran.
    bool allOffered = true, rangeOffered = true, startEnabled = true;
    // Set up before the click, because a modal dialog does not return control to the test until it
    // is closed.
    OnNextModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Save To Text File");
        allOffered = Control<QRadioButton>(dialog, IDC_SAVE_ALL)->isEnabled();
        rangeOffered = Control<QRadioButton>(dialog, IDC_SAVE_RANGE)->isEnabled();
        startEnabled = Control<QLineEdit>(dialog, IDC_START_ROW)->isEnabled();
        EXPECT_TRUE(Control<QRadioButton>(dialog, IDC_SAVE_CURRENT)->isChecked());
        Control<QPushButton>(dialog, IDC_SAVE_BROWSE)->click();
        EXPECT_EQ(Control<QLineEdit>(dialog, IDC_SAVE_FILE)->text().toStdString(), chosen + ".txt");
        Control<QPushButton>(dialog, IDOK)->click();
    });
    run.window.GetItem<QPushButton>(IDC_RESULT_SAVE)->click();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(chosen + ".txt"); }));
    EXPECT_FALSE(allOffered);
    EXPECT_FALSE(rangeOffered);
    EXPECT_FALSE(startEnabled);
    ASSERT_EQ(dialogs.Count("save"), 1);
    const FileDialogRequest request = dialogs.Requests().back().file;
    // Pairs of description and pattern divided by bars, with a double bar at the end, as the
    // Windows file dialog classes take them.
    EXPECT_EQ(request.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(request.overwritePrompt);

    // Every line ends in CR LF, the last one too. The file is read as bytes, so no conversion of
    // line ends can hide a difference.
    std::string expected;
    for (const std::string& line : page->GetShownLines())
        expected += line + "\r\n";
    EXPECT_EQ(ReadFileBytes(chosen + ".txt"), expected);
    // The header gives 3 lines, the result 5 with its empty one, and the End time line makes at
    // least 9. Without this, two empty reports would also compare equal.
    EXPECT_GE(page->GetShownLines().size(), 9u);

    // Cancelled: nothing is written.
    OnNextModal([&](QWidget* dialog) {
        Control<QLineEdit>(dialog, IDC_SAVE_FILE)->setText(QString::fromStdString(dir / "cancelled.txt"));
        Control<QPushButton>(dialog, IDCANCEL)->click();
    });
    page->PostMessage(WM_RESULT_SAVE_TEXT);
    // A fixed time, because there is no event to wait for when nothing is supposed to happen.
    Pump(100);
    EXPECT_FALSE(std::filesystem::exists(dir / "cancelled.txt"));
}

// Two routines report progress to the window's one bar. The first to use it owns it until it sets
// 0, and only then can the other take it.
TEST(ResultsWindow, SharedProgressBarFollowsItsOwner)
{
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    ASSERT_EQ(GetResultsProgress().get(), &run.window.GetProgress());
    TestRoutine first, second;
    // The routines are given the run but never started, so their calls come from this thread in a
    // known order.
    first.Init(nullptr, nullptr, &run);
    second.Init(nullptr, nullptr, &run);
    first.SetStatusText("Running simulation #2...", true);
    first.SetProgress(40);
    // Sent while the first routine owns the bar, so the position stays at 40 and the status line
    // keeps the first one's text.
    second.SetProgress(70);
    Pump(50);
    EXPECT_EQ(run.window.GetStatusLine(), "Test routine -- Running simulation #2...");
    EXPECT_EQ(run.window.ProgressGetPos(IDC_PROGRESS), 40);
    // The window's own progress message moves the bar for its owner only.
    run.window.PostMessage(WM_RESULT_PROGRESS, 55, reinterpret_cast<LPARAM>(static_cast<const void*>(&second)));
    // lParam names the sender. The 55 from the second routine is dropped and the 45 from the owner
    // is taken, although the 55 was posted first.
    run.window.PostMessage(WM_RESULT_PROGRESS, 45, reinterpret_cast<LPARAM>(static_cast<const void*>(&first)));
    Pump(50);
    EXPECT_EQ(run.window.ProgressGetPos(IDC_PROGRESS), 45);
    // Setting 0 gives the bar up, and the status line goes to Finished.
    first.SetProgress(0);
    Pump(50);
    EXPECT_EQ(run.window.GetStatusLine(), "Finished");
    EXPECT_EQ(run.window.ProgressGetPos(IDC_PROGRESS), 0);
    second.SetProgress(80);
    Pump(50);
    // The bar was free, so the second routine's 80 takes it. It has set no status text, so its
    // long name stands alone.
    EXPECT_EQ(run.window.GetStatusLine(), "Test routine");
    EXPECT_EQ(run.window.ProgressGetPos(IDC_PROGRESS), 80);
}

// A click on the page becomes a request to the routine's thread, which builds the graph and has it
// shown. The thread must be free again while the graph window is still open.
TEST(ResultsWindow, ButtonsPageAsksItsRoutineForAGraphWithoutHoldingItUp)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    PageRoutine routine("Nna", "Nearest neighbor analysis", PageRoutine::BUTTONS);
    // Button 0 gives ten points and any other button just one, which is too few for a graph. One
    // hook thus serves both halves of the test.
    routine.graph = [](TestRoutine& r, int button) {
        std::vector<double> x, first, second;
        const int n = button == 0 ? 10 : 1;
        for (int k = 1; k <= n; ++k) {
            x.push_back(k);
            first.push_back(1.0);
            // Runs from 0.61 at k = 1 to 1.15 at k = 10. The other curve stays at 1.0 between
            // them, so these two values are the legend's Min Y and Max Y.
            second.push_back(0.55 + 0.06 * k);
        }
        CGraphData graph;
        graph.SetTitle("K-order Nearest Neighbor");
        graph.SetXLabel("Order");
        graph.SetYLabel("Nearest Neighbor Index");
        graph.SetLegend("Nearest neighbor index: blue\nNearest neighbor index = 1: red\n");
        graph.SetScatter(0);
        graph.SetData(n, first.data(), second.data(), x.data(), nullptr);
        r.ShowGraphWindow(graph);
    };
    run.Start(routine);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1; }));
    auto* page = dynamic_cast<CResultButtons*>(PageOf(routine));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->HasButtons());
    EXPECT_EQ(page->GetDlgItemText(IDC_RESULT_BUTTON1), "Graph");
    EXPECT_TRUE(page->GetDlgItem(IDC_RESULT_BUTTON1)->isVisibleTo(page->GetWidget()));
    // The ids of the four buttons follow each other, so the loop covers the three that were given
    // empty captions.
    for (int id = int(IDC_RESULT_BUTTON1) + 1; id <= int(IDC_RESULT_BUTTON4); ++id)
        EXPECT_FALSE(page->GetDlgItem(id)->isVisibleTo(page->GetWidget())) << id;

    page->GetItem<QPushButton>(IDC_RESULT_BUTTON1)->click();
    ASSERT_TRUE(PumpUntil([] { return GetOpenGraphWindows().size() == 1; }));
    // The routine goes on serving while the graph is open.
    routine.PostThreadMsg(TestRoutine::kCustomMessage);
    // If showing the graph held the thread until the window closed, this message would never be
    // counted and the wait would fail.
    ASSERT_TRUE(PumpUntil([&] { return routine.customMessages.load() == 1; }));
    CGraphDlg* graph = GetOpenGraphWindows()[0];
    EXPECT_EQ(graph->GetGraph().GetCount(), 10);
    EXPECT_EQ(graph->GetDlgItemText(IDC_GRAPH_LEGEND),
              "Nearest neighbor index: blue\nNearest neighbor index = 1: red\nMin Y:  0.610\nMax Y:  1.150");

    // Too few points: the user is told and no window opens.
    routine.PostThreadMsg(WM_CALC_SHOW_GRAPH, 1);
    // The 1 in the message is the button's number, so the hook makes a single point and the graph
    // is refused.
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Count("message") == 1; }));
    EXPECT_EQ(dialogs.Requests().back().text, "Not enough data to make a graph.");
    // Still the one window from the first click, so the refused graph neither opened another nor
    // closed this one.
    EXPECT_EQ(GetOpenGraphWindows().size(), 1u);

    graph->GetItem<QPushButton>(IDOK)->click();
    ASSERT_TRUE(PumpUntil([] { return GetOpenGraphWindows().empty(); }));
    CloseGraphWindows();
}

// Covers the matrix page's sliders, its requests for rows and its saving of rows, first with the
// routine running and then after it has ended.
TEST(ResultsWindow, MatrixPageSlidersGoAndSavingRows)
{
    TestFolder dir;
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    PageRoutine routine("DisMatrix", "Distance matrix", PageRoutine::MATRIX);
    run.Start(routine);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1; }));
    // The cast is null if the factory made another kind of page, so the check below proves the
    // kind before the sliders are used.
    auto* page = dynamic_cast<CMatrixResultDlg*>(PageOf(routine));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsMatrixPage());

    // Rows 0..1000 put a tick every 51 positions.
    page->PostSliderRanges(0, 1000, 1, 2);
    Pump(30);
    EXPECT_EQ(page->SliderGetRangeMin(IDC_ROW_SLIDER), 0);
    EXPECT_EQ(page->SliderGetRangeMax(IDC_ROW_SLIDER), 1000);
    EXPECT_EQ(page->SliderGetTicFreq(IDC_ROW_SLIDER), 51);
    EXPECT_EQ(page->SliderGetTicFreq(IDC_COLUMN_SLIDER), 1);
    EXPECT_EQ(page->SliderGetPos(IDC_ROW_SLIDER), 0);
    page->EnableSliders(true, false);
    Pump(30);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ROW_SLIDER));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COLUMN_SLIDER));

    // Go: the slider positions become the row window and the routine is asked for its rows.
    page->SliderSetPos(IDC_ROW_SLIDER, 101);
    // Moving the slider alone asks for nothing. The click reads both positions, stores them as the
    // row window and sends a single request.
    page->GetItem<QPushButton>(IDC_GO)->click();
    ASSERT_TRUE(PumpUntil([&] { return routine.rowRequests.load() == 1; }));
    EXPECT_EQ(routine.lastRowPage.load(), static_cast<CResultPageLink*>(page));
    int firstRow = 0, firstColumn = 0;
    page->GetRowWindow(firstRow, firstColumn);
    EXPECT_EQ(firstRow, 101);
    // The column slider was never moved and stands at the low end of its range of 1 to 2.
    EXPECT_EQ(firstColumn, 1);

    // Save range: the rows go to the routine with the file opened here; a
    // routine without rows writes nothing, and no file is left behind.
    bool rangeEnabled = false;
    // The range has to be chosen first, since that is what enables the row fields. Then the name
    // and the rows 5 to 10 are filled in.
    OnNextModal([&](QWidget* dialog) {
        EXPECT_TRUE(Control<QRadioButton>(dialog, IDC_SAVE_ALL)->isEnabled());
        Control<QRadioButton>(dialog, IDC_SAVE_RANGE)->click();
        rangeEnabled = Control<QLineEdit>(dialog, IDC_START_ROW)->isEnabled();
        Control<QLineEdit>(dialog, IDC_SAVE_FILE)->setText(QString::fromStdString(dir / "rows.txt"));
        Control<QLineEdit>(dialog, IDC_START_ROW)->setText("5");
        Control<QLineEdit>(dialog, IDC_END_ROW)->setText("10");
        Control<QPushButton>(dialog, IDOK)->click();
    });
    page->PostMessage(WM_RESULT_SAVE_TEXT);
    // The file is also missing before the dialog has opened it, so time is given for the save to
    // run before the wait for its removal.
    Pump(150);
    EXPECT_TRUE(rangeEnabled);
    ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(dir / "rows.txt"); }));

    // "Save all" sets the rows 0 and -1; after the routine ended the request
    // is refused and the file deleted at once.
    run.window.CloseAll();
    ASSERT_TRUE(PumpUntil([&] { return run.HasEnded(&routine); }));
    // After the join there is no thread left to take a request, which is the state the next two
    // saves need. The page object is still there, although its window has closed.
    ASSERT_TRUE(routine.Join(5000));
    // false asks for the routine's rows, here 0 to -1 for all of them. With true, further down,
    // the page writes the lines it already holds and needs no routine.
    page->SaveToFile(dir / "late.txt", false, 0, -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "late.txt"));
    // The current page as text still works without the routine.
    page->SaveToFile(dir / "page.txt", true, -1, -1);
    EXPECT_TRUE(std::filesystem::exists(dir / "page.txt"));
}

// Uses the dialog alone, without a window or a routine, to check what it hands back after the
// choice of all rows.
TEST(ResultsWindow, SaveAllChoiceSetsEveryRow)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CSaveToTextDlg dialog;
    dialog.m_bAllowAll = true;
    dialog.m_bAllowRange = true;
    // 7 and 9 differ from the expected 0 and -1, so the test shows that choosing all rows replaces
    // what was there.
    dialog.m_nStartRow = 7;
    dialog.m_nEndRow = 9;
    OnNextModal([&](QWidget* window) {
        // The dialog opens on the current page, where a range of rows has no meaning, so the field
        // is off.
        EXPECT_FALSE(Control<QLineEdit>(window, IDC_START_ROW)->isEnabled());
        Control<QRadioButton>(window, IDC_SAVE_ALL)->click();
        EXPECT_EQ(Control<QLineEdit>(window, IDC_START_ROW)->text().toStdString(), "0");
        EXPECT_EQ(Control<QLineEdit>(window, IDC_END_ROW)->text().toStdString(), "-1");
        Control<QLineEdit>(window, IDC_SAVE_FILE)->setText("all.txt");
        Control<QPushButton>(window, IDOK)->click();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // 1 is the choice of all rows, and the two row numbers below must agree with it.
    EXPECT_EQ(dialog.m_nChoice, 1);
    EXPECT_EQ(dialog.m_nStartRow, 0);
    EXPECT_EQ(dialog.m_nEndRow, -1);
    EXPECT_EQ(dialog.m_strFileName, "all.txt");
}

TEST(ResultsWindow, EnterInSaveToTextPressesOk)
{
    // The file name typed, Enter presses OK wherever the focus is but on
    // Browse: in the name's box, as the dialog opens, or on a choice.
    // The dialog as a results page opens it: the page its parent.
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    CResultPagePtr page = run.window.CreateTextPage();
    run.window.AddPage(page.get());
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1; }));
    // 0 stands for leaving the focus where the dialog puts it. The casts give the list's elements
    // one type, without which the loop's braced list would not compile.
    for (const int focus : {static_cast<int>(IDC_SAVE_FILE), 0, static_cast<int>(IDC_SAVE_CURRENT)}) {
        // New for each round, so the check for no requests covers this round alone. A request
        // would mean that Enter had pressed Browse.
        ScriptedDialogs dialogs;
        ScopedCommonDialogs scope(&dialogs);
        CSaveToTextDlg dialog(run.window.GetPage(0));
        OnNextModal([&](QWidget* window) {
            Control<QLineEdit>(window, IDC_SAVE_FILE)->setText("report.txt");
            if (focus != 0)
                Control<QWidget>(window, focus)->setFocus();
            // Sent to the control with the focus, as a real key would be, or to the dialog when
            // the program has no active window.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // sendEvent delivers at once and leaves the event to its owner, so one on the stack
            // will do. postEvent would take it over and delete it.
            QApplication::sendEvent(target, &enter);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK) << focus;
        EXPECT_EQ(dialog.m_strFileName, "report.txt") << focus;
        EXPECT_TRUE(dialogs.Requests().empty()) << focus;
    }
    // Released while the window still exists, as the window was only lent the page.
    page.reset();
}

// Closes the page while its thread has been created but has not run yet. The stop request must be
// kept until the thread comes to look at it.
TEST(ResultsWindow, APageClosedBeforeItsRoutineRunsStillEndsIt)
{
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    PageRoutine routine("Mcsd", "Mean center");
    // Created suspended, so the page can be made and closed before any of the routine's code runs.
    routine.CreateThread(true);
    routine.Init(nullptr, nullptr, &run);
    Pump(30); // the page window is made
    CResultDialog* page = PageOf(routine);
    ASSERT_TRUE(page->IsWindow());
    page->PostMessage(WM_CLOSE);
    Pump(30);
    EXPECT_FALSE(page->IsWindow());
    // Closing the page marks the routine at once, although its thread is still held.
    EXPECT_TRUE(routine.IsStopRequested());
    // A suspended thread can neither see the request nor end, so it must be resumed before the
    // wait and the join.
    routine.ResumeThread();
    ASSERT_TRUE(PumpUntil([&] { return run.HasEnded(&routine); }));
    EXPECT_TRUE(routine.Join(5000));
}

// Destroys the window directly, without the Close button, and then the whole run while the routine
// still holds its page.
TEST(ResultsWindow, DestroyingTheWindowStopsTheRoutinesOfItsPages)
{
    // Held by pointer so that it can go before the routine. As a plain local declared first it
    // would always be destroyed last.
    auto run = std::make_unique<ResultRun>();
    ASSERT_TRUE(run->window.Create());
    PageRoutine routine("Mcsd", "Mean center");
    run->Start(routine);
    ASSERT_TRUE(PumpUntil([&] { return run->window.GetPageCount() == 1 && ShowsLine(PageOf(routine), "    End time"); }));
    run->window.DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] { return run->HasEnded(&routine); }));
    // The thread reports its end to the run, so it must be finished before the run is deleted
    // below.
    EXPECT_TRUE(routine.Join(5000));
    // The window may go before the pages: they forget it.
    run.reset();
    // The page object belongs to the routine's side and can still be asked after the window has
    // gone, but it has no window of its own any more.
    EXPECT_FALSE(PageOf(routine)->IsWindow());
}

// Checks that the wait dialog shows the text it is given and that positions set by control id
// reach the Qt bar, which runs from 0 to 100.
TEST(ResultsWindow, WaitDialog)
{
    std::unique_ptr<CWaitDlg> wait = ShowWaitDialog("Reading the primary file...");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->GetWindowText(), "Reading the primary file...");
    EXPECT_TRUE(wait->IsWindowVisible());
    auto* bar = wait->GetItem<QProgressBar>(IDC_PROGRESS);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    wait->ProgressSetPos(IDC_PROGRESS, 60);
    EXPECT_EQ(bar->value(), 60);
    wait->ShowWindow(SW_HIDE);
    // Hidden first and deleted afterwards, the order in which a caller would put the dialog away.
    wait.reset();
}

// Reports line up their columns with spaces and dots, so a proportional face would break them. The
// font must be fixed-pitch even where the family asked for is not.
TEST(ResultsWindow, TheReportFontIsFixedPitchWhateverFaceTheFamilyMatches)
{
    // Families that match proportional faces (those of ghostscript's fonts
    // among them), one that matches nothing, and the one pages ask for.
    for (const char* family : {"Courier New", "Nimbus Sans", "Nimbus Roman", "DejaVu Sans", "Arial", "No Such Family"}) {
        const QFont font = ResultPageFont(family, 15);
        // Asks about the face that was really matched, since the name requested says nothing about
        // its pitch, and names that face if the check fails.
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << family << " gave " << QFontInfo(font).family().toStdString();
        // The size must survive the change of face, so 15 pixels asked for are 15 pixels used.
        EXPECT_EQ(QFontInfo(font).pixelSize(), 15) << family;
    }
}
