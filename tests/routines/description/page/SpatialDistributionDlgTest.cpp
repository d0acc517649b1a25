// The Spatial Distribution page inside the main dialog: its enabling rules,
// its parameter keys and their order, its output choices and the routines a
// Compute starts from it.
#include <gtest/gtest.h>

#include <fstream>

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/shell/MainDlg.h"
#include "app/setup/ReferenceFilePage.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/page/SpatialDistributionDlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CSpatialDistributionDlg;

// Exercises the page's six routines as a set: which data enables them, how their ticks and output
// choices are stored, and what a Compute plans from them. Routine(i), CheckId(i), ButtonId(i) and
// GetSelector(i) share one index, so a routine's field, tick box, save button and output selector
// can be checked side by side. Tests set fields and push them with UpdateData(false), or tick a
// box and send its click to go the other way. Cleanup ends each dialog's use.
class SpatialDistributionTest : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }

};
} // namespace

TEST_F(SpatialDistributionTest, CoordinatesEnableEverythingDirectionsOnlyTheDirectionalMean)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < Page::ROUTINE_COUNT; ++i)
        page->Fields().Routine(i).on = true;
    page->UpdateData(false);
    // The first two arguments stand for X and Y, the fifth for a directions variable; the three
    // calls below vary just these.
    page->EnableControls(true, true, false, false, false, false, false);
    for (int i = 0; i < Page::ROUTINE_COUNT; ++i) {
        EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(Page::CheckId(i)))) << i;
        EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(Page::ButtonId(i)))) << i;
        EXPECT_TRUE(page->Fields().Routine(i).on) << i;
    }
    // Directions data: X and Y arrive unbound.
    page->EnableControls(false, false, false, false, true, false, false);
    for (int i : {Page::MCSD, Page::SDE, Page::MCMD, Page::MEDIAN_CENTER, Page::CONVEX_HULL}) {
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(Page::CheckId(i)))) << i;
        // Disabling also clears the tick, so these routines do not stay selected behind a greyed
        // box.
        EXPECT_FALSE(page->Fields().Routine(i).on) << "cleared, the convex hull too: " << i;
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(Page::ButtonId(i)))) << i;
    }
    EXPECT_TRUE(page->IsItemEnabled(IDC_CALC_DMEAN));
    EXPECT_TRUE(page->Fields().Routine(Page::DMEAN).on);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAVE_DMEAN)) << "no layers for directions data";
    // Nothing bound: the directional mean goes too.
    page->EnableControls(false, false, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_CALC_DMEAN));
    EXPECT_FALSE(page->Fields().Routine(Page::DMEAN).on);
    // A click on a box takes its state and enables its button.
    page->EnableControls(true, true, false, false, false, false, false);
    // The coordinates are back, but the tick cleared earlier is not restored, so the save button
    // stays off until the box is ticked again.
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAVE_SDE));
    page->CheckDlgButton(IDC_CALC_SDE, BST_CHECKED);
    // Setting the check state alone does not tell the page; the notification makes it read the box
    // and enable the button.
    page->NotifyCommand(IDC_CALC_SDE, BN_CLICKED);
    EXPECT_TRUE(page->Fields().Routine(Page::SDE).on);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SAVE_SDE));
    dlg.Cleanup();
}

TEST_F(SpatialDistributionTest, ParametersRoundTripInTheirOrder)
{
    const std::string file = folder / "sd.param";
    {
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        page->Fields().Routine(Page::MCSD).on = true;
        page->Fields().Routine(Page::CONVEX_HULL).on = true;
        page->UpdateData(false);
        // 30 is the mask of offered formats and 2 the chosen one, a bit within that mask (30 = 2 +
        // 4 + 8 + 16).
        page->GetSelector(Page::MCSD).SetFormats(30, 2);
        page->GetSelector(Page::MCSD).SetFileName("/data/out/mc.shp");
        page->GetSelector(Page::CONVEX_HULL).SetFormats(30, 8);
        page->GetSelector(Page::CONVEX_HULL).SetFileName("/data/out/hull.mif");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // The file's order is its own: all output keys first, then the switches starting with
    // CalcDMean, whereas a Compute starts with CCalcMcsd. Unticked routines are written as 0.
    const char* ordered[] = {"DMeanOutput_filetype", "McmdOutput_filetype", "McsdOutput_filetype", "SdeOutput_filetype",
                             "CHullOutput_filetype", "MdnCntrOutput_filetype", "CalcDMean=0", "CalcMcmd=0", "CalcMcsd=1",
                             "CalcSde=0", "CalcMedianCenter=0", "CalcConvexHull=1"};
    // The position only moves forward, so a key that is present but out of order fails just like a
    // missing one.
    std::size_t at = 0;
    for (const char* key : ordered) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(text.find("[Spatial Distribution]"), std::string::npos);
    EXPECT_NE(text.find("McsdOutput_filename=/data/out/mc.shp"), std::string::npos);

    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(page->Fields().Routine(Page::MCSD).on);
    EXPECT_TRUE(page->Fields().Routine(Page::CONVEX_HULL).on);
    EXPECT_FALSE(page->Fields().Routine(Page::SDE).on);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_CALC_MCSD), BST_CHECKED);
    EXPECT_EQ(page->GetSelector(Page::CONVEX_HULL).GetSelection().code, 8);
    EXPECT_EQ(page->GetSelector(Page::CONVEX_HULL).GetSelection().fileName, "/data/out/hull.mif");
    dlg.Cleanup();
}

TEST_F(SpatialDistributionTest, LoadedFlagsAreOneForAnyNonZeroValueAndMissingKeysKeepTheirValue)
{
    const std::string file = folder / "flags.param";
    {
        std::ofstream out(file, std::ios::binary);
        // A plain-text output is not offered by these selectors: no layers.
        out << "[Spatial Distribution]\r\nMcsdOutput_filetype=1\r\nMcsdOutput_filename=/x/report.txt\r\n"
               "CalcMcsd=1\r\nCalcSde=7\r\nCalcMcmd=0\r\n";
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    // Both start ticked and then part ways: the hull has no key and stays on, while CalcMcmd=0 in
    // the file turns the other off.
    page->Fields().Routine(Page::CONVEX_HULL).on = true;
    page->Fields().Routine(Page::MCMD).on = true;
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(page->Fields().Routine(Page::MCSD).on);
    EXPECT_TRUE(page->Fields().Routine(Page::SDE).on);
    EXPECT_FALSE(page->Fields().Routine(Page::MCMD).on);
    EXPECT_TRUE(page->Fields().Routine(Page::CONVEX_HULL).on) << "no key: the value stays";
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_CALC_SDE), BST_CHECKED);
    // Type 1 is not among the bits of the offered mask 30, so the selection falls back to 0 even
    // though the file also gives a name.
    EXPECT_EQ(page->GetSelector(Page::MCSD).GetSelection().code, 0);
    dlg.Cleanup();
}

TEST_F(SpatialDistributionTest, SaveButtonOffersKmlOnlyForSphericalData)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    page->Fields().Routine(Page::MCSD).on = true;
    page->UpdateData(false);
    page->EnableControls(true, true, false, false, false, false, false);
    CSaveOutputDlg& selector = page->GetSelector(Page::MCSD);
    EXPECT_EQ(selector.GetCaption(), "Mean Center and Standard Distance Deviation");
    EXPECT_EQ(selector.GetOfferedMask(), 30);
    for (int index : {1, 0}) { // projected, then spherical
        // Set straight on the main dialog, with no page event in between, so the page has to look
        // at the coordinate type each time the button is pressed.
        dlg.m_nCoordinateIndex = index;
        bool shown = false;
        // Queued before the click because the selector runs modally: NotifyCommand returns only
        // once it is closed, and the timer fires inside its event loop. Without this cancel the
        // test would wait forever. The captured locals are still alive then, since the click has
        // not returned.
        QTimer::singleShot(0, [&] {
            shown = selector.IsWindow();
            if (auto* cancel = selector.GetItem<QPushButton>(IDCANCEL))
                cancel->click();
        });
        page->NotifyCommand(IDC_SAVE_MCSD, BN_CLICKED);
        EXPECT_TRUE(shown);
        // Index 1 must give false and then index 0 true, on the same selector, so the permission
        // is not fixed at the first opening.
        EXPECT_EQ(selector.IsKmlAllowed(), index == 0);
    }
    dlg.Cleanup();
}

TEST_F(SpatialDistributionTest, ComputeStartsTheTickedRoutinesInTableOrderWithTheirOutputs)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    std::optional<CRunPlan> plan = PlanRun(dlg);
    // Having nothing ticked is not a failure: a plan is still returned, with an empty list.
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->routines.empty());
    // Ticked as the user ticks them: the plan takes the page's controls.
    for (int i = 0; i < Page::ROUTINE_COUNT; ++i)
        page->Fields().Routine(i).on = true;
    page->UpdateData(false);
    page->GetSelector(Page::MCSD).SetFormats(30, 2);
    page->GetSelector(Page::MCSD).SetFileName("/tmp/mc.shp");
    // The directional mean takes its bearings' origin from the Reference File page.
    auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.FindPage("Reference File"));
    ASSERT_NE(reference, nullptr);
    reference->m_nOriginOption = BearingOrigin::Given;
    // Halves and quarters are exact in binary, so the origin can be compared without rounding
    // error.
    reference->m_dOriginX = 2150000.5;
    reference->m_dOriginY = 620000.25;
    plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    std::vector<std::string> names;
    for (const CRoutineLaunch& launch : plan->routines)
        names.push_back(launch.routineClass.name);
    // Positions in this list are what make(i) uses below: 0 is the mean center routine, 3 the
    // directional mean.
    EXPECT_EQ(names, (std::vector<std::string>{"CCalcMcsd", "CCalcSde", "CCalcMcmd", "CCalcDMean", "CCalcMedianCenter",
                                                "CCalcConvexHull"}));
    // What the page holds afterwards changes nothing of the plan.
    page->GetSelector(Page::MCSD).SetFileName("/tmp/other.shp");
    // Changed after planning but before the routines are created, so a plan that merely pointed at
    // the pages would show 0 and other.shp below.
    reference->m_dOriginX = 0.0;
    auto make = [&](int i) { return plan->routines[static_cast<std::size_t>(i)].routineClass.create(plan->routines[static_cast<std::size_t>(i)].settings.get(), plan->context); };
    // This owner must stay in scope, as the cast pointer below only borrows the routine.
    auto routine = make(0);
    auto* mcsd = dynamic_cast<CMcsdRoutine*>(routine.get());
    ASSERT_NE(mcsd, nullptr);
    EXPECT_EQ(mcsd->GetSettings().output.code, 2);
    EXPECT_EQ(mcsd->GetSettings().output.fileName, "/tmp/mc.shp");
    auto dmean = make(3);
    auto* directional = dynamic_cast<CDMeanRoutine*>(dmean.get());
    ASSERT_NE(directional, nullptr);
    // The origin reaches the routine through the plan's run context, not through the settings of
    // the Spatial Distribution page.
    EXPECT_EQ(directional->GetRunContext().originOption, BearingOrigin::Given);
    EXPECT_DOUBLE_EQ(directional->GetRunContext().originX, 2150000.5);
    EXPECT_DOUBLE_EQ(directional->GetRunContext().originY, 620000.25);
    dlg.Cleanup();
}
