// A row routine on a real matrix page: the rows of a pass, the window of 45
// rows chosen with the slider and Go, and rows saved to text from the page.
#include <gtest/gtest.h>

#include <filesystem>

#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/QtDialogs.h"
#include "tests/support/ResultRun.h"
#include "tests/app/calc/TestRowRoutine.h"
#include "tests/support/TestFolder.h"

TEST(RowPage, RowsOfAPassAreShownAndSavedThroughThePage)
{
    TestFolder dir;
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ResultRun run;
    ASSERT_TRUE(run.window.Create());
    run.window.ShowWindow(SW_SHOW);
    TestRowRoutine routine;
    routine.resultRows = 1000;
    auto source = std::make_shared<CountingSource>(50);
    routine.source = source;
    run.Start(routine);
    ASSERT_TRUE(PumpUntil([&] { return run.window.GetPageCount() == 1 && routine.IsStepDone(); }));
    auto* page = dynamic_cast<CMatrixResultDlg*>(PageOf(routine));
    ASSERT_NE(page, nullptr);
    // Before the rows: the routine is still computing.
    EXPECT_FALSE(ShowsLine(page, "    Row 1"));

    // One pass of the source's rows, as a row worker computes it.
    std::shared_ptr<CRowPass> pass = source->OpenPass({&routine}, 1, nullptr);
    source->Begin(*pass);
    source->ComputeRows(*pass, 0, 50, nullptr);
    source->End(*pass);
    ASSERT_TRUE(PumpUntil([&] { return ShowsLine(page, "    Row 45"); }));
    EXPECT_EQ(routine.finishes.load(), 1);
    EXPECT_FALSE(ShowsLine(page, "    Row 46"));
    EXPECT_EQ(page->SliderGetRangeMin(IDC_ROW_SLIDER), 1);
    EXPECT_EQ(page->SliderGetRangeMax(IDC_ROW_SLIDER), 1000);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ROW_SLIDER));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COLUMN_SLIDER));

    // The slider at 101 and Go: rows 101 to 145.
    page->SliderSetPos(IDC_ROW_SLIDER, 101);
    page->GetItem<QPushButton>(IDC_GO)->click();
    ASSERT_TRUE(PumpUntil([&] { return ShowsLine(page, "    Row 101"); }));
    const std::vector<std::string> lines = page->GetShownLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Rows 101 to 145"), 1);
    EXPECT_EQ(lines.back(), "    Row 145");
    EXPECT_FALSE(ShowsLine(page, "    Row 100"));

    // Save range 5..10 from the page's dialog.
    OnNextModal([&](QWidget* dialog) {
        Control<QRadioButton>(dialog, IDC_SAVE_RANGE)->click();
        Control<QLineEdit>(dialog, IDC_SAVE_FILE)->setText(QString::fromStdString(dir / "rows.txt"));
        Control<QLineEdit>(dialog, IDC_START_ROW)->setText("5");
        Control<QLineEdit>(dialog, IDC_END_ROW)->setText("10");
        Control<QPushButton>(dialog, IDOK)->click();
    });
    page->PostMessage(WM_RESULT_SAVE_TEXT);
    const std::string expected = "Row test\r\n--------\r\n    Rows 5 to 10\r\n5,50\r\n6,60\r\n7,70\r\n8,80\r\n9,90\r\n"
                                 "10,100\r\n\r\n";
    ASSERT_TRUE(PumpUntil([&] { return ReadFileBytes(dir / "rows.txt") == expected; }));

    run.window.CloseAll();
    ASSERT_TRUE(PumpUntil([&] { return run.HasEnded(&routine); }));
    ASSERT_TRUE(routine.Join(5000));
}
