// The Distance Analysis I page inside the main dialog: its keys and their
// order, the unit reset on opening, its enabling rules and the routines a
// Compute starts from it.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QWidget>

#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/description/CalcNna.h"
#include "routines/description/CalcRipleyK.h"
#include "routines/description/page/DistanceAnalysis1Dlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CDistanceAnalysis1Dlg;

// Create has to come before Show, and Show before any field is set, because opening the page
// resets Ripley's unit.
class DistanceAnalysis1Test : public MainDialogPageTest {
protected:
    static void Create(CMainDlg& dlg)
    {
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 720);
        dlg.GetWidget()->show();
        Pump(30);
    }
    // The page is looked up before it is shown. A page of another type gives null, which the
    // caller has to check.
    static Page* Show(CMainDlg& dlg)
    {
        auto* page = dynamic_cast<Page*>(dlg.FindPage(Page::kCaption));
        dlg.ShowPage(dlg.FindPageIndex(Page::kCaption));
        Pump(20);
        return page;
    }

};

// Sets the fields only; the caller passes them on to the controls with UpdateData(false). The two
// border corrections differ (1 and 2), so keys that were mixed up would show in the saved file.
void Tick(Page* page)
{
    page->Fields().nnaOn = true;
    page->Fields().nna.maxPoints = 5;
    page->Fields().nna.border = static_cast<BorderCorrection>(1);
    page->Fields().ripleyOn = true;
    page->Fields().ripley.unit = static_cast<MeasureUnit>(3);
    page->Fields().ripley.runs = 99;
    page->Fields().ripley.border = static_cast<BorderCorrection>(2);
    page->Fields().assignOn = true;
    page->Fields().assign.method = static_cast<AssignmentMethod>(1);
    page->Fields().assign.assignedName = "COUNT";
    page->Fields().assign.weightedName = "POPW";
    page->Fields().assign.weighting = static_cast<AssignmentWeighting>(1);
    page->Fields().assign.secondaryColumnIndex = 2;
    page->Fields().assign.zoneFileName = "/data/zones.shp";
}
} // namespace

// One dialog saves and a second one loads, so the values checked at the end can only have come
// through the file.
TEST_F(DistanceAnalysis1Test, KeysRoundTripInTheirOrder)
{
    const std::string file = folder / "da1.param";
    {
        CMainDlg dlg;
        Create(dlg);
        Page* page = Show(dlg);
        ASSERT_NE(page, nullptr);
        Tick(page);
        // Brings the controls into line with the fields before saving, so that both hold the same
        // values whichever is read.
        page->UpdateData(false);
        page->GetSelector(0).SetFormats(128, 128);
        page->GetSelector(0).SetFileName("/data/out/nna.dbf");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // An entry that ends in "=" or "_" accepts any value or ending after it; the others pin the
    // value too.
    const char* ordered[] = {"nnaout_", "ripleyout_", "assignprimout_", "calcnna=1", "calcripleyk=1", "calcassignprim=1",
                             "ripleykinterresult=0", "weightfilename=", "ripleykuseintensity=0", "ripleykuseweight=0",
                             "maxpoints=5", "assignedvarname=COUNT", "weightedvarname=POPW", "nnabordercorrection=1",
                             "ripleybordercorrection=2", "ripleyksimulations=99", "ripleykunit=3", "nearestneighbor=1",
                             "weightingmethod=1", "secondfileweighting=2", "weightcolumn=0",
                             "zonefilename=/data/zones.shp"};
    std::size_t at = 0;
    for (const char* key : ordered) {
        // Each search starts at the previous hit, so a key that was written too early is not found
        // and fails the test, though it is in the file.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(text.find("[Distance Analysis I]"), std::string::npos);

    // Open, then load: the loaded unit stands.
    CMainDlg dlg;
    Create(dlg);
    Page* page = Show(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(static_cast<int>(page->Fields().ripley.unit), 3);
    // The combo is checked besides the field, which shows that loading also refreshed the control;
    // its index equals the unit's number.
    EXPECT_EQ(page->ComboGetCurSel(IDC_DA1_RIPLEY_UNIT), 3);
    EXPECT_EQ(page->Fields().nna.maxPoints, 5);
    EXPECT_EQ(page->Fields().ripley.runs, 99);
    EXPECT_EQ(page->Fields().assign.zoneFileName, "/data/zones.shp");
    EXPECT_EQ(page->GetSelector(0).GetSelection().code, 128);
    dlg.Cleanup();
}

// The reverse order of the test above: the file is loaded into a page not yet opened, and opening
// it then puts Ripley's unit back to 0 while the other loaded values stay.
TEST_F(DistanceAnalysis1Test, LoadThenOpenResetsRipleysUnit)
{
    const std::string file = folder / "unit.param";
    {
        std::ofstream out(file);
        // Unit 4 differs from the 0 that opening sets, so the reset is visible; maxpoints is there
        // to show what survives.
        out << "[Distance Analysis I]\nripleykunit=4\nmaxpoints=7\n";
    }
    CMainDlg dlg;
    Create(dlg);
    auto* page = dynamic_cast<Page*>(dlg.FindPage(Page::kCaption));
    ASSERT_NE(page, nullptr);
    // Taken before loading: if creating the dialog has already given the page its window, the
    // opening is past and the reset cannot be seen, so that part is skipped.
    const bool opened = page->IsWindow();
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(static_cast<int>(page->Fields().ripley.unit), 4);
    if (!opened) {
        Show(dlg);
        EXPECT_EQ(static_cast<int>(page->Fields().ripley.unit), 0);
    }
    // Stands outside the condition because it holds whether or not the page was opened after the
    // load.
    EXPECT_EQ(page->Fields().nna.maxPoints, 7);
    dlg.Cleanup();
}

// Starts from a page with all three routines checked, so each rule is seen to clear a value as
// well as to disable a control.
TEST_F(DistanceAnalysis1Test, EnablingFollowsTheDataAndTheChecks)
{
    CMainDlg dlg;
    Create(dlg);
    Page* page = Show(dlg);
    Tick(page);
    page->UpdateData(false);
    // This mix of flags leaves the assignment without its data and offers a weight but no
    // intensity, as the checks below show.
    page->EnableControls(true, true, false, true, false, false, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_DA1_CALC_NNA));
    EXPECT_FALSE(page->IsItemEnabled(IDC_DA1_CALC_ASSIGN));
    // Disabling also clears the check that Tick made, so an unavailable routine does not stay
    // selected.
    EXPECT_EQ(page->Fields().assignOn, 0);
    EXPECT_TRUE(page->IsItemEnabled(IDC_DA1_RIPLEY_WEIGHT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_DA1_RIPLEY_INTENSITY));
    // The runs are open as long as neither weighting is checked; Tick leaves both alone.
    EXPECT_TRUE(page->IsItemEnabled(IDC_DA1_RIPLEY_RUNS));
    // A weighting check empties and disables the runs.
    page->GetItem<QAbstractButton>(IDC_DA1_RIPLEY_WEIGHT)->click();
    Pump(5);
    // Tick had set 99, so the 0 comes from the click.
    EXPECT_EQ(page->Fields().ripley.runs, 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_DA1_RIPLEY_RUNS));
    // Without X and Y nothing runs.
    page->EnableControls(false, false, false, false, false, true, true);
    // The two flags still true at the end of the call do not help: the routines' own checks are
    // cleared too.
    EXPECT_EQ(page->Fields().nnaOn, 0);
    EXPECT_EQ(page->Fields().ripleyOn, 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_DA1_CALC_RIPLEY));
    // The settings of a routine follow its check, so the point limit closes together with it.
    EXPECT_FALSE(page->IsItemEnabled(IDC_DA1_MAX_POINTS));
    dlg.Cleanup();
}

// Looks at the plan a Compute would carry out, without running any routine.
TEST_F(DistanceAnalysis1Test, ComputeStartsNnaAndRipleyWithTheirSettings)
{
    CMainDlg dlg;
    Create(dlg);
    Page* page = Show(dlg);
    page->Fields().nnaOn = true;
    page->Fields().nna.maxPoints = 4;
    page->Fields().ripleyOn = true;
    page->Fields().ripley.runs = 9;
    // The fields were set directly, so the controls have to be brought up to date before the plan
    // is made from the dialog.
    page->UpdateData(false);
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    std::vector<std::string> names;
    for (const CRoutineLaunch& launch : plan->routines)
        names.push_back(launch.routineClass.name);
    // The order counts as well as the names: nearest neighbours come first, which is why Ripley's
    // K is taken from index 1 below.
    EXPECT_EQ(names, (std::vector<std::string>{"CCalcNna", "CCalcRipleyK"}));
    // Builds the routine from the settings stored in the plan, so the 9 runs are followed all the
    // way from the page into the routine.
    auto routine = plan->routines[1].routineClass.create(plan->routines[1].settings.get(), plan->context);
    auto* ripley = dynamic_cast<CRipleyKRoutine*>(routine.get());
    ASSERT_NE(ripley, nullptr);
    EXPECT_EQ(ripley->GetSettings().runs, 9);
    dlg.Cleanup();
}
