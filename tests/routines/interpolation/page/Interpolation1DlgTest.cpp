// The Interpolation I page inside the main dialog: its keys in their order
// and their round trip, the enabling rules, the dual's interval copying, its
// output selectors and the routines a Compute starts from it.
#include <gtest/gtest.h>

#include <fstream>

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/interpolation/page/Interpolation1Dlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CInterpolation1Dlg;

class Interpolation1Test : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }
    // The cast gives null when the page at that index is of another class.
    static CReferenceFilePage* Reference(CMainDlg& dlg)
    {
        return dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
    }

};
} // namespace

// One dialog saves the page, the file's text is checked for key order, and a second dialog loads
// it. Two separate dialogs make sure that the values compared at the end came through the file.
TEST_F(Interpolation1Test, KeysRoundTripInTheirOrder)
{
    const std::string file = folder / "kernel.param";
    {
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        // The flags stand for X and Y in the primary and the secondary file, without weight or
        // intensity columns. They turn up in the saved text as HasPriFile=1, HasSecFile=1 and the
        // zero weight and intensity keys.
        page->EnableControls(true, true, false, false, false, true, true);
        CInterpolation1Settings& f = page->Fields();
        f.calcSingle = true;
        f.calcRatio = true;
        // The choices are set as plain indexes, the form in which they are saved. Neighbouring
        // fields get different numbers, such as 2, 1 and 3 for the dual's three units, so a key
        // written from the wrong field is noticed.
        f.single.file = static_cast<InputFile>(1);
        f.single.kernel.kernel = static_cast<KernelType>(2);
        f.single.kernel.bandwidth = static_cast<Bandwidth>(1);
        f.single.kernel.minSample = 25;
        f.single.kernel.interval = 0.75;
        f.single.kernel.intervalUnit = static_cast<MeasureUnit>(3);
        f.single.kernel.outUnit = static_cast<MeasureUnit>(4);
        f.single.calculation = static_cast<DensityCalculation>(2);
        f.ratio.fileOne = static_cast<InputFile>(1);
        f.ratio.kernel.kernel = static_cast<KernelType>(4);
        f.ratio.kernel.bandwidth = static_cast<Bandwidth>(2);
        f.ratio.kernel.minSample = 30;
        f.ratio.kernel.interval = 1.5;
        f.ratio.intervalTwo = 2.5;
        f.ratio.kernel.intervalUnit = static_cast<MeasureUnit>(2);
        f.ratio.unitTwo = static_cast<MeasureUnit>(1);
        f.ratio.kernel.outUnit = static_cast<MeasureUnit>(3);
        f.ratio.comparison = static_cast<DensityComparison>(5);
        // Set by hand, since writing fileOne directly does not go through the combo box that would
        // name the other file. First file 1 is the secondary one, so the second is "Primary".
        page->SecondFileText() = "Primary";
        // Brings the controls in line with the fields set above before the page is saved.
        page->UpdateData(false);
        // The first number is the mask of formats on offer, the second the chosen one. 382 = 256 +
        // 64 + 32 + 16 + 8 + 4 + 2, so both 64 here and 2 for the ratio are among them.
        page->GetSingleSelector().SetFormats(382, 64);
        page->GetSingleSelector().SetFileName("/data/out/dens.asc");
        page->GetRatioSelector().SetFormats(382, 2);
        page->GetRatioSelector().SetFileName("/data/out/ratio.shp");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // The keys in the order the file must hold them. The "=0" endings matter: without them
    // "KernelRatioIntensity" would also match "KernelRatioIntensityTwo". Intervals and sample
    // sizes are written with six decimals, even the whole number 25.
    const char* ordered[] = {"[Interpolation I]", "ratioout_filetype", "singleout_filetype", "CalcKernelRatio=1",
                             "CalcKernelSingle=1", "HasPriFile=1", "HasSecFile=1", "KernelRatioIntensity=0",
                             "KernelRatioIntensityTwo=0", "KernelRatioWeight=0", "KernelRatioWeightTwo=0",
                             "KernelSingleEnableFile=1", "KernelSingleIntensity=0", "KernelSingleWeight=0",
                             "KernelRatioIntervalOne=1.500000", "KernelRatioIntervalTwo=2.500000", "KernelRatioMinSample=30.000000",
                             "KernelSingleInterval=0.750000", "KernelSingleMinSample=25.000000", "KernelRatioBandwidth=2",
                             "KernelRatioCalculate=5", "KernelRatioFileOne=1", "KernelRatioMethod=4",
                             "KernelRatioOutUnit=3", "KernelRatioUnitOne=2", "KernelRatioUnitTwo=1",
                             "KernelSingleBandwidth=1", "KernelSingleCalculate=2", "KernelSingleFile=1",
                             "KernelSingleMethod=2", "KernelSingleOutUnit=4", "KernelSingleUnit=3",
                             "KernelRatioFileTwo=Primary"};
    std::size_t at = 0;
    // Each search starts at the previous match, so a key that stands earlier in the file than its
    // predecessor here is not found and the test stops with the whole text.
    for (const char* key : ordered) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    // A new page has none of the values set above, so whatever matches below was loaded.
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    const CInterpolation1Settings& f = page->Fields();
    EXPECT_EQ(static_cast<int>(f.single.file), 1);
    EXPECT_EQ(static_cast<int>(f.single.kernel.kernel), 2);
    EXPECT_EQ(static_cast<int>(f.single.kernel.bandwidth), 1);
    EXPECT_EQ(f.single.kernel.minSample, 25);
    EXPECT_EQ(f.single.kernel.interval, 0.75);
    EXPECT_EQ(static_cast<int>(f.single.kernel.intervalUnit), 3);
    EXPECT_EQ(static_cast<int>(f.single.kernel.outUnit), 4);
    EXPECT_EQ(static_cast<int>(f.single.calculation), 2);
    EXPECT_EQ(static_cast<int>(f.ratio.fileOne), 1);
    EXPECT_EQ(static_cast<int>(f.ratio.kernel.kernel), 4);
    EXPECT_EQ(static_cast<int>(f.ratio.kernel.bandwidth), 2);
    EXPECT_EQ(f.ratio.kernel.minSample, 30);
    EXPECT_EQ(f.ratio.kernel.interval, 1.5);
    EXPECT_EQ(f.ratio.intervalTwo, 2.5);
    EXPECT_EQ(static_cast<int>(f.ratio.kernel.intervalUnit), 2);
    EXPECT_EQ(static_cast<int>(f.ratio.unitTwo), 1);
    EXPECT_EQ(static_cast<int>(f.ratio.kernel.outUnit), 3);
    EXPECT_EQ(static_cast<int>(f.ratio.comparison), 5);
    EXPECT_EQ(page->SecondFileText(), "Primary");
    EXPECT_TRUE(page->HasPrimaryFile());
    // The selectors' format and file name travel in the same file as the fields.
    EXPECT_EQ(page->GetSingleSelector().GetSelection().code, 64);
    EXPECT_EQ(page->GetSingleSelector().GetSelection().fileName, "/data/out/dens.asc");
    EXPECT_EQ(page->GetRatioSelector().GetSelection().code, 2);
    // The dual has a third bandwidth choice, index 2, with an interval for each file; the saved
    // value 2 relies on that position.
    EXPECT_EQ(page->ComboGetCount(IDC_RATIO_BANDWIDTH), 3);
    EXPECT_EQ(page->ComboGetLBText(IDC_RATIO_BANDWIDTH, 2), "Variable Interval");
    EXPECT_EQ(page->ComboGetLBText(IDC_SINGLE_METHOD, 4), "Negative exponential");
    dlg.Cleanup();
}

// Single needs a grid and at least one file, the dual a grid and both files. The combo box for the
// single's file is enabled only when there are two files to choose from.
TEST_F(Interpolation1Test, SingleAndDualNeedAGridAndTheirFiles)
{
    // The first three values are the situation, the last three what the page must make of it. For
    // example, {true, false, true, true, false, false} is a grid with only a secondary file:
    // single is allowed, the dual is not, and there is no file to choose.
    struct Case {
        bool grid, primary, secondary;
        bool single, dual, fileCombo;
    } cases[] = {
        {true, true, true, true, true, true},     {true, true, false, true, false, false},
        {true, false, true, true, false, false},  {true, false, false, false, false, false},
        {false, true, true, false, false, false},
    };
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    CReferenceFilePage* reference = Reference(dlg);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(page->ComboGetCount(IDC_SINGLE_FILE), 2);
    ASSERT_EQ(page->ComboGetCurSel(IDC_SINGLE_FILE), 0);
    for (const Case& c : cases) {
        // Prints the situation as three digits, such as 101 for a grid and a secondary file only.
        SCOPED_TRACE(testing::Message() << c.grid << c.primary << c.secondary);
        // A generated grid is always defined; an external file without X and Y is none.
        reference->m_nInputSource = c.grid ? ReferenceSource::GeneratedGrid : ReferenceSource::ExternalFile;
        // Both ticks are set anew in each round because the page clears the tick of a routine it
        // disables. Without this, a tick lost in one case would stay lost in the next.
        page->Fields().calcSingle = true;
        page->Fields().calcRatio = true;
        page->UpdateData(false);
        // Comes after the grid source and the ticks are set, since this call applies the rules to
        // the state it finds.
        page->EnableControls(c.primary, c.primary, false, false, false, c.secondary, c.secondary);
        EXPECT_EQ(page->IsItemEnabled(IDC_KERNEL_SINGLE), c.single);
        EXPECT_EQ(page->IsItemEnabled(IDC_KERNEL_RATIO), c.dual);
        // Disabling alone is not enough: a tick left on a disabled routine would still count for a
        // Compute, so the field has to be cleared too.
        EXPECT_EQ(page->Fields().calcSingle, c.single);
        EXPECT_EQ(page->Fields().calcRatio, c.dual);
        EXPECT_EQ(page->IsItemEnabled(IDC_SINGLE_FILE), c.fileCombo);
        // With only a secondary file the choice must move to index 1 by itself, because the
        // disabled combo box gives the user no way to do it.
        if (c.single && !c.primary) {
            EXPECT_EQ(static_cast<int>(page->Fields().single.file), 1) << "the file with X and Y";
        }
        if (c.single && !c.secondary) {
            EXPECT_EQ(static_cast<int>(page->Fields().single.file), 0);
        }
        // No weight or intensity column in either file: those checks are cleared and disabled.
        EXPECT_FALSE(page->IsItemEnabled(IDC_SINGLE_WEIGHT));
        EXPECT_FALSE(page->IsItemEnabled(IDC_RATIO_INTENSITY_TWO));
    }
    dlg.Cleanup();
}

// Covers the three dual and two single bandwidth choices, then the copying of the first interval
// and unit into the second, which happens for Fixed only.
TEST_F(Interpolation1Test, BandwidthChoicesEnableTheirFieldsAndFixedCopiesTheFirstInterval)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    // Without a grid the page would refuse both routines and every field below would stay
    // disabled.
    Reference(dlg)->m_nInputSource = ReferenceSource::GeneratedGrid;
    page->EnableControls(true, true, false, false, false, true, true);
    page->Fields().calcSingle = true;
    page->Fields().calcRatio = true;
    page->UpdateData(false);
    // The ticks were set after EnableControls, so the rules must be applied once more for the
    // fields to follow them.
    page->ApplyEnabling();
    // Choice 0 works with a minimum sample, 1 with one interval for both files, 2 with an interval
    // for each. The units are enabled along with their intervals.
    struct Case {
        int choice;
        bool minimum, first, second;
    } dual[] = {{0, true, false, false}, {1, false, true, false}, {2, false, true, true}};
    for (const Case& c : dual) {
        // The selection is set first and the notification sent after it, as when a user picks an
        // item; the page's handler then acts on the new choice.
        page->ComboSetCurSel(IDC_RATIO_BANDWIDTH, c.choice);
        page->NotifyCommand(IDC_RATIO_BANDWIDTH, CBN_SELCHANGE);
        EXPECT_EQ(page->IsItemEnabled(IDC_RATIO_MIN_SAMPLE), c.minimum) << c.choice;
        EXPECT_EQ(page->IsItemEnabled(IDC_RATIO_INTERVAL_ONE), c.first) << c.choice;
        EXPECT_EQ(page->IsItemEnabled(IDC_RATIO_UNIT_ONE), c.first) << c.choice;
        EXPECT_EQ(page->IsItemEnabled(IDC_RATIO_INTERVAL_TWO), c.second) << c.choice;
        EXPECT_EQ(page->IsItemEnabled(IDC_RATIO_UNIT_TWO), c.second) << c.choice;
    }
    // The single estimate has one file, hence one interval and no third choice.
    for (int choice : {0, 1}) {
        page->ComboSetCurSel(IDC_SINGLE_BANDWIDTH, choice);
        page->NotifyCommand(IDC_SINGLE_BANDWIDTH, CBN_SELCHANGE);
        EXPECT_EQ(page->IsItemEnabled(IDC_SINGLE_MIN_SAMPLE), choice == 0);
        EXPECT_EQ(page->IsItemEnabled(IDC_SINGLE_INTERVAL), choice == 1);
        EXPECT_EQ(page->IsItemEnabled(IDC_SINGLE_UNIT), choice == 1);
    }
    // Fixed: editing the first interval or its unit copies it into the second.
    page->ComboSetCurSel(IDC_RATIO_BANDWIDTH, 1);
    // Switching to Fixed comes before the edits, since it is the choice in force at the moment of
    // the edit that decides about copying.
    page->NotifyCommand(IDC_RATIO_BANDWIDTH, CBN_SELCHANGE);
    page->SetDlgItemText(IDC_RATIO_INTERVAL_ONE, "3.25");
    page->NotifyCommand(IDC_RATIO_INTERVAL_ONE, EN_CHANGE);
    page->ComboSetCurSel(IDC_RATIO_UNIT_ONE, 3);
    page->NotifyCommand(IDC_RATIO_UNIT_ONE, CBN_SELCHANGE);
    // Reads the controls back into the fields, so the copy is checked as it will be used by a
    // Compute.
    page->UpdateData(true);
    EXPECT_EQ(page->Fields().ratio.intervalTwo, 3.25);
    EXPECT_EQ(static_cast<int>(page->Fields().ratio.unitTwo), 3);
    // Variable: the second keeps its own.
    page->ComboSetCurSel(IDC_RATIO_BANDWIDTH, 2);
    // With Variable chosen, the 9 typed into the first interval must leave the 3.25 copied earlier
    // in the second.
    page->NotifyCommand(IDC_RATIO_BANDWIDTH, CBN_SELCHANGE);
    page->SetDlgItemText(IDC_RATIO_INTERVAL_ONE, "9");
    page->NotifyCommand(IDC_RATIO_INTERVAL_ONE, EN_CHANGE);
    page->UpdateData(true);
    EXPECT_EQ(page->Fields().ratio.intervalTwo, 3.25);
    // Choosing the first file names the other one as the second.
    page->ComboSetCurSel(IDC_RATIO_FILE_ONE, 1);
    // Index 1 is the secondary file, so the primary one is left for the second; index 0 gives the
    // reverse. The user never picks the second file directly.
    page->NotifyCommand(IDC_RATIO_FILE_ONE, CBN_SELCHANGE);
    EXPECT_EQ(page->GetDlgItemText(IDC_RATIO_FILE_TWO), "Primary");
    page->ComboSetCurSel(IDC_RATIO_FILE_ONE, 0);
    page->NotifyCommand(IDC_RATIO_FILE_ONE, CBN_SELCHANGE);
    EXPECT_EQ(page->GetDlgItemText(IDC_RATIO_FILE_TWO), "Secondary");
    dlg.Cleanup();
}

// Opens the same selector twice, under projected and then spherical coordinates, to show that the
// KML rule is worked out at each opening and not just once.
TEST_F(Interpolation1Test, SelectorsOfferTheGridAndLayerFormatsAndKmlOnlyForSphericalData)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    Reference(dlg)->m_nInputSource = ReferenceSource::GeneratedGrid;
    page->EnableControls(true, true, false, false, false, false, false);
    page->Fields().calcSingle = true;
    page->UpdateData(false);
    // Makes the ticked single estimate's Save button usable before it is pressed.
    page->ApplyEnabling();
    CSaveOutputDlg& selector = page->GetSingleSelector();
    EXPECT_EQ(selector.GetCaption(), "Kernel Density Estimate (Single)");
    EXPECT_EQ(page->GetRatioSelector().GetCaption(), "Kernel Density Estimate (Ratio)");
    // The same seven-format mask the round trip uses, here set by the page itself.
    EXPECT_EQ(selector.GetOfferedMask(), 382);
    for (int index : {1, 0}) { // projected, then spherical
        dlg.m_nCoordinateIndex = index;
        bool shown = false;
        // Queued before the button is pressed, because the command does not return while the
        // selector is open. The dialog's own event loop runs this, notes that the window exists
        // and presses Cancel; without the Cancel the test would wait there.
        QTimer::singleShot(0, [&] {
            shown = selector.IsWindow();
            if (auto* cancel = selector.GetItem<QPushButton>(IDCANCEL))
                cancel->click();
        });
        page->NotifyCommand(IDC_SINGLE_SAVE, BN_CLICKED);
        // Stays false when the command returns without having opened the selector.
        EXPECT_TRUE(shown);
        EXPECT_EQ(selector.IsKmlAllowed(), index == 0);
    }
    dlg.Cleanup();
}

// Compares the plan of a page without ticks with that of a page with both, then looks into the
// settings handed to the first routine.
TEST_F(Interpolation1Test, ComputePlansRowsFiftyAndFiftyOneWithTheGrid)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    Reference(dlg)->m_nInputSource = ReferenceSource::GeneratedGrid;
    page->EnableControls(true, true, false, false, false, true, true);
    // With nothing ticked there is still a plan, only an empty one, and it asks for no grid even
    // though one is defined.
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->routines.empty());
    EXPECT_FALSE(plan->UsesReferenceGrid());
    page->Fields().calcSingle = true;
    page->Fields().calcRatio = true;
    page->UpdateData(false);
    // Only the single's output is chosen; the dual is planned all the same.
    page->GetSingleSelector().SetFormats(382, 64);
    page->GetSingleSelector().SetFileName("/tmp/k.asc");
    plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    // The single comes before the dual, following the order of the rows.
    ASSERT_EQ(plan->routines.size(), 2u);
    EXPECT_EQ(plan->routines[0].routineClass.name, "CCalcKernelDensity");
    EXPECT_EQ(plan->routines[1].routineClass.name, "CCalcKernelRatio");
    EXPECT_TRUE(plan->UsesReferenceGrid());
    // The plan holds its settings through a base class, so the cast also proves that the page
    // supplied its own kind of record.
    const auto* record = dynamic_cast<const CInterpolation1Settings*>(plan->routines[0].settings.get());
    ASSERT_NE(record, nullptr);
    // Not set by this test: the page fills it in from the Reference File page when the plan is
    // made.
    EXPECT_TRUE(record->single.referenceDefined);
    // The selector's choice must reach the record, since the routine gets its output from there.
    EXPECT_EQ(record->single.output.code, 64);
    EXPECT_EQ(record->single.output.fileName, "/tmp/k.asc");
    dlg.Cleanup();
}
