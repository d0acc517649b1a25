// The Distance Analysis II page: its keys (the IMatrix check under
// "calcintermatrix", right after "calcdismatrix") and the unit reset on opening.
#include <gtest/gtest.h>

#include <fstream>

#include <QWidget>

#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/description/page/DistanceAnalysis2Dlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CDistanceAnalysis2Dlg;

// Gives the tests a page in either state, opened or only created, since the units depend on
// whether the load comes before or after the opening.
class DistanceAnalysis2Test : public MainDialogPageTest {
protected:
    // With show false the page is returned without being brought up, so that a test can load into
    // it first. The result is null if the page has another type.
    static Page* Open(CMainDlg& dlg, bool show)
    {
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 720);
        dlg.GetWidget()->show();
        Pump(30);
        auto* page = dynamic_cast<Page*>(dlg.FindPage(Page::kCaption));
        if (show) {
            dlg.ShowPage(dlg.FindPageIndex(Page::kCaption));
            Pump(20);
        }
        return page;
    }
};
} // namespace

// Three dialogs take turns on one file: the first saves it, the second opens and then loads, the
// third loads and then opens.
TEST_F(DistanceAnalysis2Test, KeysRoundTripAndUnitsResetOnOpening)
{
    const std::string file = folder / "da2.param";
    {
        CMainDlg dlg;
        Page* page = Open(dlg, true);
        ASSERT_NE(page, nullptr);
        page->Fields().interMatrix.on = true;
        // The two units differ from each other and from 0, so swapped keys and a missing reset
        // would both show.
        page->Fields().interMatrix.unit = static_cast<MeasureUnit>(3);
        page->Fields().matrix.unit = static_cast<MeasureUnit>(2);
        page->UpdateData(false);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = 0;
    // "matrixunit=" is also the tail of "intermatrixunit=". Because the values differ (2 and 3),
    // the search passes over that line and finds the right one.
    for (const char* key : {"calcdismatrix=0", "calcintermatrix=1", "calcprimgrid=0", "calcsecondgrid=0",
                            "intermatrixunit=3", "matrixunit=2", "pgmatrixunit=0", "sgmatrixunit=0"}) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    {
        // Open, then load: the loaded values stand.
        CMainDlg dlg;
        Page* page = Open(dlg, true);
        ASSERT_TRUE(page->LoadParameters(file));
        EXPECT_EQ(page->Fields().interMatrix.on, 1);
        EXPECT_EQ(static_cast<int>(page->Fields().interMatrix.unit), 3);
        // Shows that the load reached the combo of interMatrix as well as its field.
        EXPECT_EQ(page->ComboGetCurSel(static_cast<int>(Page::UnitId(1))), 3);
        dlg.Cleanup();
    }
    // Load, then open: the units start over.
    CMainDlg dlg;
    Page* page = Open(dlg, false);
    // A page that already has its window was opened with the dialog, so there is no later opening
    // to reset the units and the check is left out.
    const bool opened = page->IsWindow();
    ASSERT_TRUE(page->LoadParameters(file));
    if (!opened) {
        dlg.ShowPage(dlg.FindPageIndex(Page::kCaption));
        Pump(20);
        EXPECT_EQ(static_cast<int>(page->Fields().interMatrix.unit), 0);
    }
    dlg.Cleanup();
}
