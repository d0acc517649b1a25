// The Spatial Autocorrelation page inside the main dialog: its keys in their
// load and save orders, the three keys older files lack, the Getis-Ord runs
// reset when the page opens, the enabling rules and the routines a Compute
// starts from it.
#include <gtest/gtest.h>

#include <fstream>

#include <QWidget>

#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"
#include "routines/description/page/SpatialAutocorrelationDlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CSpatialAutocorrelationDlg;

// Drives the page inside a live main dialog, from stored settings through to the routines a
// Compute would start. A test usually gets the page from Open, changes its state through Fields(),
// and calls UpdateData(false) to carry that into the controls before it saves, enables or plans.
// Expectations look at the fields and the controls, because a load or an enabling change has to
// leave the two in agreement. A dialog whose page came from Open gets Cleanup before it goes out
// of scope.
class SpatialAutocorrelationTest : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }
    // Binary mode keeps the "\r\n" line ends exactly as the test spells them on every platform.
    // The stream closes on return, so the text is complete on disk before a loader opens it.
    static void Write(const std::string& file, const std::string& text)
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }

};

// Gives the settings values that tell them apart: intervals 12, 7 and 15, runs 19, 99, 39 and 100,
// units 3, 2, 4 and 1. Two keys swapped on saving or loading would then show up as a wrong number.
// Only the fields change here; the caller still has to call UpdateData(false) to bring the
// controls along.
void SetEverything(Page& p)
{
    p.Fields().moranOn = true;
    p.Fields().gearyAdjusted = true;
    // The one switch set to false, so the file must show AdjMoranI=0: an off flag is written out
    // too, not left out.
    p.Fields().moranAdjusted = false;
    p.Fields().gearyOn = true;
    p.Fields().moranCorrOn = true;
    p.Fields().getisOrdOn = true;
    p.Fields().moranCorr.adjusted = true;
    p.Fields().moranCorr.intervals = 12;
    // The unit travels as its plain number: 3 here becomes MoranCorrelogramUnit=3 in the file and
    // entry 3 of the unit combo after loading.
    p.Fields().moranCorr.unit = static_cast<MeasureUnit>(3);
    p.Fields().moranCorr.runs = 19;
    // 2.125 is exact in binary (17/8), so it prints as 2.125000 and comes back without rounding.
    p.Fields().getisOrdDistance = 2.125;
    p.Fields().getisOrdUnit = static_cast<MeasureUnit>(2);
    p.Fields().getisOrdRuns = 99;
    p.Fields().gearyCorr.intervals = 7;
    p.Fields().gearyCorr.unit = static_cast<MeasureUnit>(4);
    p.Fields().gearyCorr.runs = 39;
    p.Fields().gearyCorr.individual = true;
    p.Fields().gearyCorrOn = true;
    p.Fields().getisOrdCorrOn = true;
    p.Fields().getisOrdCorr.runs = 100;
    p.Fields().getisOrdCorr.unit = static_cast<MeasureUnit>(1);
    p.Fields().moranCorr.individual = true;
    p.Fields().gearyCorr.adjusted = true;
    p.Fields().getisOrdCorr.intervals = 15;
}
} // namespace

TEST_F(SpatialAutocorrelationTest, KeysRoundTripInTheirSaveOrderWithTheThreeNewKeysLast)
{
    const std::string file = folder / "sa.param";
    {
        // The saving dialog lives in its own block and is gone before the loading one is built, so
        // what is read later can only come from the file.
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        SetEverything(*page);
        page->UpdateData(false);
        page->GetSelector(Page::GEARY_CORR).SetFormats(128, 128);
        page->GetSelector(Page::GEARY_CORR).SetFileName("/data/out/geary.dbf");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    const char* ordered[] = {"[Spatial Autocorrelation]", "MoranCorreOutput_filetype", "GearyCorreOutput_filetype",
                             "GetisOrdCorreOutput_filetype", "CalcSapd=1", "AdjGearyC=1", "AdjMoranI=0",
                             "CalcGearyC=1", "CalcMoranCorrelogram=1", "CalcGetisOrdG=1", "MoranCorreAdjSmall=1",
                             "MoranIntervalNum=12", "MoranCorrelogramUnit=3", "MoranCorrelogramSimuNum=19",
                             "GetisOrdDistanceNum=2.125000", "GetisOrdUnit=2", "GetisOrdSimNum=99",
                             "GearyCorrDistanceNum=7", "GearyCorrUnit=4", "GearyCorrSimNum=39", "GearyCorrIndInt=1",
                             "GearyCorr=1", "GetisOrdCorr=1", "GetisOrdCorrSimNum=100", "GetisOrdCorrUnit=1",
                             "MoranCorrIndInt=1", "GearyCorrAdjSmall=1", "GetisOrdCorrDistanceNum=15"};
    // Each search starts where the last key was found, so a key written before its predecessor is
    // not found again and fails by name. The "=" matters: "GearyCorr=1" cannot stop at the earlier
    // GearyCorrDistanceNum or GearyCorrIndInt lines.
    std::size_t at = 0;
    for (const char* key : ordered) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }

    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(page->Fields().moranOn, 1);
    EXPECT_EQ(page->Fields().gearyAdjusted, 1);
    EXPECT_EQ(page->Fields().moranCorr.intervals, 12);
    EXPECT_EQ(static_cast<int>(page->Fields().moranCorr.unit), 3);
    EXPECT_DOUBLE_EQ(page->Fields().getisOrdDistance, 2.125);
    EXPECT_EQ(page->Fields().getisOrdRuns, 99);
    EXPECT_EQ(static_cast<int>(page->Fields().gearyCorr.unit), 4);
    EXPECT_EQ(page->Fields().getisOrdCorr.runs, 100);
    EXPECT_EQ(page->Fields().moranCorr.individual, 1);
    EXPECT_EQ(page->Fields().gearyCorr.adjusted, 1);
    EXPECT_EQ(page->Fields().getisOrdCorr.intervals, 15);
    // No UpdateData call comes between the load and this check: LoadParameters itself must refresh
    // the controls.
    EXPECT_EQ(page->ComboGetCurSel(IDC_SAPD_MORAN_CORR_UNIT), 3);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_SAPD_MORAN_CORR_INDIVIDUAL), BST_CHECKED);
    EXPECT_EQ(page->GetSelector(Page::GEARY_CORR).GetSelection().fileName, "/data/out/geary.dbf");
    dlg.Cleanup();
}

TEST_F(SpatialAutocorrelationTest, OlderFilesWithoutTheNewKeysLeaveThoseSettingsAsTheyWere)
{
    const std::string file = folder / "old.param";
    // CalcSapd=5 also checks that a switch is read as non-zero or zero: the field ends up as 1,
    // not 5.
    Write(file, "[Spatial Autocorrelation]\r\nCalcSapd=5\r\nMoranIntervalNum=8\r\nGearyCorrIndInt=1\r\n");
    CMainDlg dlg;
    Page* page = Open(dlg);
    // Set before the load to values that a reset would be likely to lose, such as 33 intervals, so
    // a key that is absent can be seen to leave its field alone.
    page->Fields().moranCorr.individual = true;
    page->Fields().gearyCorr.adjusted = true;
    page->Fields().getisOrdCorr.intervals = 33;
    // AdjMoranI is absent from the file as well, so keeping the old value is not special to the
    // three newer keys.
    page->Fields().moranAdjusted = true;
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(page->Fields().moranOn, 1);
    EXPECT_EQ(page->Fields().moranCorr.intervals, 8);
    EXPECT_EQ(page->Fields().moranCorr.individual, 1);
    EXPECT_EQ(page->Fields().gearyCorr.adjusted, 1);
    EXPECT_EQ(page->Fields().getisOrdCorr.intervals, 33);
    EXPECT_EQ(page->Fields().moranAdjusted, 1);
    dlg.Cleanup();
}

TEST_F(SpatialAutocorrelationTest, GetisOrdRunsAreResetWhenThePageOpensNotWhenAFileLoadsLater)
{
    const std::string file = folder / "runs.param";
    Write(file, "[Spatial Autocorrelation]\r\nGetisOrdSimNum=99\r\nGearyCorrSimNum=19\r\n");
    // Load, then open: the opening clears the runs (and only them).
    {
        CMainDlg owner;
        // Built directly on its owner instead of through Open, so the page has no window yet and
        // the file can be loaded ahead of Create.
        Page page(&owner);
        ASSERT_TRUE(page.LoadParameters(file));
        EXPECT_EQ(page.Fields().getisOrdRuns, 99);
        QWidget parent;
        ASSERT_TRUE(page.Create(&parent));
        // Create took the runs from 99 to 0, while the Geary correlogram's 19, loaded from the
        // same file, stays.
        EXPECT_EQ(page.Fields().getisOrdRuns, 0);
        EXPECT_EQ(page.Fields().gearyCorr.runs, 19);
        EXPECT_EQ(page.GetDlgItemText(IDC_SAPD_GETIS_ORD_RUNS), "0");
        // The parent widget is declared after the page and so is destroyed first; the page's
        // window has to go before that happens.
        page.DestroyWindow();
    }
    // Open, then load: the file's runs stay.
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(page->Fields().getisOrdRuns, 99);
    EXPECT_EQ(page->GetDlgItemText(IDC_SAPD_GETIS_ORD_RUNS), "99");
    dlg.Cleanup();
}

TEST_F(SpatialAutocorrelationTest, IntensitiesEnableTheSixSwitchesAndEachSwitchItsOwnControls)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    page->Fields().moranOn = true;
    page->Fields().getisOrdOn = true;
    page->UpdateData(false);
    // The third argument carries the intensity: it is the only one that differs in the later call
    // that switches everything off.
    page->EnableControls(true, true, true, false, false, false, false);
    for (unsigned id : {IDC_SAPD_CALC_MORAN, IDC_SAPD_CALC_GEARY, IDC_SAPD_CALC_MORAN_CORR, IDC_SAPD_CALC_GETIS_ORD,
                        IDC_SAPD_CALC_GEARY_CORR, IDC_SAPD_CALC_GETIS_ORD_CORR})
        EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(id))) << id;
    EXPECT_TRUE(page->IsItemEnabled(IDC_SAPD_ADJ_MORAN));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAPD_ADJ_GEARY));
    for (unsigned id : {IDC_SAPD_GETIS_ORD_DISTANCE, IDC_SAPD_GETIS_ORD_UNIT, IDC_SAPD_GETIS_ORD_RUNS})
        EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(id))) << id;
    for (unsigned id : {IDC_SAPD_MORAN_CORR_RUNS, IDC_SAPD_MORAN_CORR_SAVE, IDC_SAPD_GEARY_CORR_SAVE,
                        IDC_SAPD_GETIS_ORD_CORR_INTERVALS})
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
    // Ticking the Geary correlogram enables its controls.
    page->CheckDlgButton(IDC_SAPD_CALC_GEARY_CORR, BST_CHECKED);
    // CheckDlgButton only changes the box. The click notification is what makes the page take the
    // new state into its field and enable the dependent controls.
    page->NotifyCommand(IDC_SAPD_CALC_GEARY_CORR, BN_CLICKED);
    EXPECT_EQ(page->Fields().gearyCorrOn, 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SAPD_GEARY_CORR_SAVE));
    // No intensity: everything off.
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAPD_CALC_MORAN));
    // Losing the intensity clears the ticks in the fields, not just the look of the boxes,
    // including the Geary correlogram ticked a moment ago.
    EXPECT_EQ(page->Fields().moranOn, 0);
    EXPECT_EQ(page->Fields().getisOrdOn, 0);
    EXPECT_EQ(page->Fields().gearyCorrOn, 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAPD_ADJ_MORAN));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SAPD_GETIS_ORD_RUNS));
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_SAPD_CALC_MORAN), BST_UNCHECKED);
    // The unit combos hold the five measurement units.
    EXPECT_EQ(page->ComboGetCount(IDC_SAPD_GETIS_ORD_UNIT), 5);
    dlg.Cleanup();
}

TEST_F(SpatialAutocorrelationTest, ComputeStartsTheTickedRoutinesWithTheirSettings)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    page->Fields().moranOn = true;
    page->Fields().moranAdjusted = true;
    page->Fields().gearyOn = true;
    page->Fields().getisOrdOn = true;
    page->Fields().getisOrdDistance = 0.5;
    page->Fields().getisOrdUnit = static_cast<MeasureUnit>(0);
    page->Fields().getisOrdRuns = 19;
    // The plan is taken from the page's controls, so the fields set above must reach them before
    // PlanRun.
    page->UpdateData(false);
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    std::vector<std::string> names;
    for (const CRoutineLaunch& launch : plan->routines)
        names.push_back(launch.routineClass.name);
    // The names are the routine table's, not those of the C++ classes: CCalcSapd creates a
    // CMoranIRoutine.
    EXPECT_EQ(names, (std::vector<std::string>{"CCalcSapd", "CCalcGearyC", "CCalcGetisOrdGG"}));
    // Creates a routine from the settings and context stored in the plan, as a launch would. The
    // plan is captured by reference and must outlive the calls.
    auto make = [&](std::size_t i) { return plan->routines[i].routineClass.create(plan->routines[i].settings.get(), plan->context); };
    auto moran = make(0);
    ASSERT_NE(dynamic_cast<CMoranIRoutine*>(moran.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<CMoranIRoutine*>(moran.get())->GetSettings().moranAdjusted);
    auto geary = make(1);
    ASSERT_NE(dynamic_cast<CGearyCRoutine*>(geary.get()), nullptr);
    // Only the Moran adjustment was ticked; the Geary routine must not pick it up.
    EXPECT_FALSE(dynamic_cast<CGearyCRoutine*>(geary.get())->GetSettings().gearyAdjusted);
    EXPECT_NE(dynamic_cast<CGetisOrdGRoutine*>(make(2).get()), nullptr);
    dlg.Cleanup();
}

TEST_F(SpatialAutocorrelationTest, TicksWithoutAnIntensityAreDroppedOnLoadInOneMessage)
{
    Write(folder / "points.csv", "X,Y,N\r\n1,2,3\r\n3,4,1\r\n5,9,2\r\n");
    // The parameter file names the data file but binds no column as intensity, which is what makes
    // the three ticks invalid.
    const std::string primary = "[Primary File]\r\nfile=" + (folder / "points.csv") + "\r\n";
    const std::string ticks = "[Spatial Autocorrelation]\r\nCalcSapd=1\r\nCalcGearyC=1\r\nCalcGetisOrdG=1\r\n";
    Write(folder / "ticks.param", primary + ticks);
    CMainDlg dlg;
    Page* page = Open(dlg);
    // Loads through the main dialog, not the page alone, so the primary file and the ticks arrive
    // together and can be checked against each other.
    ASSERT_TRUE(dlg.LoadParameters(folder / "ticks.param"));
    std::vector<std::string> messages;
    for (const auto& request : dialogs.Requests())
        if (request.kind == "message")
            messages.push_back(request.text);
    // Three dropped ticks must give one message, not three. The assertion also guards the
    // messages[0] below.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Moran's I, Geary's C, Getis-Ord G: no intensity variable; they were not ticked.");
    EXPECT_FALSE(page->Fields().moranOn);
    EXPECT_FALSE(page->Fields().gearyOn);
    EXPECT_FALSE(page->Fields().getisOrdOn);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_SAPD_CALC_MORAN), BST_UNCHECKED);
    dlg.Cleanup();
}
