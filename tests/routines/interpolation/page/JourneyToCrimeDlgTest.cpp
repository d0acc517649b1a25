// The Journey-to-Crime page inside the main dialog: its keys in their order,
// the function defaults and labels, the linear slope's sign, its enabling
// and the routine a Compute starts from it.
#include <gtest/gtest.h>

#include <fstream>

#include <QWidget>

#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CJourneyToCrimeDlg;

// Drives the page inside a real main dialog: a test sets fields or controls, sends the
// notification its handler waits for, and reads the outcome from Fields(), labels, enabled states,
// the saved parameter file or the run plan. A page answers to more than its own controls, since
// the reference file page decides whether there is a grid and EnableControls says which columns
// are chosen. Those two must therefore be set before an enabled state is checked.
class JourneyToCrimeTest : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }

};
} // namespace

// One page runs through functions 0 to 4 in turn, so each row also has to overwrite what the row
// before left behind. After row 2 has put 8.6 in the third parameter, row 3 expects 0.0 there.
TEST_F(JourneyToCrimeTest, FunctionsSetTheirDefaultsAndLabelsAndTheSlopeFalls)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // A new page shows the first function with its labels and parameters.
    EXPECT_EQ(page->GetDlgItemText(IDC_JTC_LABEL1), "Coefficient:");
    EXPECT_EQ(page->GetDlgItemText(IDC_JTC_LABEL2), "Exponent:");
    // The box is compared as a number, so trailing zeros do not matter. Text without a number
    // makes stod throw, which fails the test.
    EXPECT_EQ(std::stod(page->GetDlgItemText(IDC_JTC_PARAM1)), 1.89);
    EXPECT_EQ(std::stod(page->GetDlgItemText(IDC_JTC_PARAM2)), -0.06);
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_PARAM3));
    // A function without a third parameter expects 0.0 and an empty third label.
    struct Case {
        int index;
        double p1, p2, p3, p4;
        const char* label1;
        const char* label3;
    } cases[] = {{0, 1.89, -0.06, 0.0, 0.0, "Coefficient:", ""},
                 {1, 4.2, 4.6, 29.5, 0.0, "Mean distance:", "Coefficient:"},
                 {2, 4.2, 4.6, 8.6, 0.0, "Mean distance:", "Coefficient:"},
                 {3, 1.9, -0.06, 0.0, 0.0, "Intercept:", ""},
                 {4, 13.8, 0.4, -0.2, 1.0, "Peak likelihood", "Exponent:"}};
    for (const Case& c : cases) {
        page->ComboSetCurSel(IDC_JTC_FUNCTION, c.index);
        // The selection is set first and the notification sent second, because the handler must
        // see the new index when it refills parameters and labels.
        page->NotifyCommand(IDC_JTC_FUNCTION, CBN_SELCHANGE);
        // Compared exactly, so a default must not pick up rounding on its way into Fields().
        EXPECT_EQ(page->Fields().param1, c.p1);
        EXPECT_EQ(page->Fields().param2, c.p2);
        EXPECT_EQ(page->Fields().param3, c.p3);
        EXPECT_EQ(page->Fields().param4, c.p4);
        EXPECT_EQ(page->Label(1), c.label1);
        EXPECT_EQ(page->Label(3), c.label3);
        // This label stays empty even for function 4, although that function sets its fourth
        // parameter to 1.0.
        EXPECT_EQ(page->Label(4), "");
    }
    // Linear: a slope typed as 0.06 is kept as -0.06.
    page->ComboSetCurSel(IDC_JTC_FUNCTION, 3);
    page->NotifyCommand(IDC_JTC_FUNCTION, CBN_SELCHANGE);
    page->SetDlgItemText(IDC_JTC_PARAM2, "0.06");
    // UpdateData(true) copies the controls into the fields, and the sign is turned on this path,
    // so the likelihood falls with distance whichever sign was typed.
    page->UpdateData(true);
    EXPECT_EQ(page->Fields().param2, -0.06);
    dlg.Cleanup();
}

// The rows cover the rule that the estimate needs a grid and at least one of the two files. A grid
// alone is not enough (row 3), nor are both files without a grid (row 4).
TEST_F(JourneyToCrimeTest, TheEstimateNeedsAGridAndAFile)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
    ASSERT_NE(reference, nullptr);
    struct Case {
        bool grid, primary, secondary, enabled;
    } cases[] = {{true, true, false, true}, {true, false, true, true}, {true, false, false, false}, {false, true, true, false}};
    for (const Case& c : cases) {
        // The page takes the grid condition from the reference page, so it is set before
        // EnableControls evaluates the rule.
        reference->m_nInputSource = c.grid ? ReferenceSource::GeneratedGrid : ReferenceSource::ExternalFile;
        // Ticked anew for each row, because a row that disables the estimate also clears the tick.
        // Without this, row 4 would start unticked and could not show the clearing.
        page->Fields().calcJtc = true;
        page->UpdateData(false);
        // The first two arguments stand for the primary X and Y, the last two for the secondary
        // file.
        page->EnableControls(c.primary, c.primary, false, false, false, c.secondary, c.secondary);
        EXPECT_EQ(page->IsItemEnabled(IDC_CALC_JTC), c.enabled);
        EXPECT_EQ(page->Fields().calcJtc, c.enabled);
        // Drawing trips depends on the primary file alone: row 4 offers it without a grid, and row
        // 2 does not despite its grid and secondary file.
        EXPECT_EQ(page->IsItemEnabled(IDC_DRAW_CRIME_TRIP), c.primary);
    }
    dlg.Cleanup();
}

// The settings travel from a page to a file, from the file to a second page, and from there to a
// second file that must equal the first. The run plan is checked on the way, while the first page
// still holds its values.
TEST_F(JourneyToCrimeTest, KeysRoundTripInTheirOrderAndComputePlansRowTwentyTwo)
{
    const std::string file = folder / "jtc.param";
    {
        // This block ends the first dialog before the second is built, so the values checked after
        // loading have to come from the file.
        CMainDlg dlg;
        Page* page = Open(dlg);
        // Called before calcJtc is set, since it clears that field when the estimate is not
        // available.
        page->EnableControls(true, true, false, false, false, false, false);
        // Loads the defaults of function 4, which the file must then show as JtcParam1=13.800000
        // to JtcParam4=1.000000.
        page->ChooseFunction(4);
        page->Fields().calcJtc = true;
        page->Fields().calibrationFile = "/data/curve.dbf";
        // Writes the fields to the controls, so changes made directly to a control, like the radio
        // button below, come after it.
        page->UpdateData(false);
        page->CheckRadioButton(IDC_JTC_FORMULA, IDC_JTC_CALIBRATED, IDC_JTC_FORMULA);
        // The second argument is the chosen format. It returns as JtcOutput_filetype=64 in the
        // file and as output.code in the plan.
        page->GetOutputSelector().SetFormats(382, 64);
        page->GetOutputSelector().SetFileName("/data/jtc.asc");
        page->GetCalibrationData().Fields().coordinateIndex = 1;
        // The calibration data gets unit 2 and the trip data unit 4, so swapping the JtcCustom_
        // and JtcCustom2_ keys would show.
        page->GetCalibrationData().Fields().unitIndex = 2;
        page->GetTripData().Fields().unitIndex = 4;
        page->GetKernelParams().Params().binCount = 40;
        page->GetKernelParams().Params().binDistance = 0.5;
        page->GetKernelParams().Params().kernel.outUnit = MeasureUnit::Kilometres;
        ASSERT_TRUE(page->SaveParameters(file));
        std::optional<CRunPlan> plan = PlanRun(dlg);
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->routines.size(), 1u);
        EXPECT_EQ(plan->routines[0].routineClass.name, "CCalcJtc");
        // The plan holds the settings through a base pointer, and the cast proves their real type.
        // The record stays owned by the plan and is valid only while the plan lives.
        const auto* record = dynamic_cast<const CJourneyToCrimeSettings*>(plan->routines[0].settings.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(static_cast<int>(record->method), 0);
        EXPECT_EQ(record->function, DecayFunctionType::TruncatedNegativeExponential);
        EXPECT_EQ(record->output.code, 64);
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // An entry with a value checks key and value together; a bare key checks only that it is
    // present and in its place.
    const char* ordered[] = {"[Journey-to-Crime]", "JtcOutput_filetype=64", "JtcCalibrationOutput_filetype",
                             "DrawTripOutput_filetype", "JtcCustom_CoordType=1", "JtcCustom_UnitType=2",
                             "JtcCustom2_CoordType=0", "JtcCustom2_UnitType=4", "JtcKernelParams_IntervalDistance=0.500000",
                             "JtcKernelParams_KernelInterval=0.250000", "JtcKernelParams_KernelMinSample=100.000000",
                             "JtcKernelParams_IntervalChoice=0", "JtcKernelParams_IntervalDistUnit=0",
                             "JtcKernelParams_KernelBandwidth=1", "JtcKernelParams_KernelCalculate=1",
                             "JtcKernelParams_KernelMethod=0", "JtcKernelParams_KernelNumInterval=40",
                             "JtcKernelParams_KernelOutUnit=3", "JtcKernelParams_KernelUnit=0", "CalcJtc=1", "DrawCrimeTrip=0", "JtcLocPrimary=1",
                             "JtcParam1=13.800000", "JtcParam2=0.400000", "JtcParam3=-0.200000", "JtcParam4=1.000000",
                             "JtcMethod=0", "JtcProbFunction=4", "JtcUnit=0", "CalibrationInputFile=/data/curve.dbf",
                             "JtcParam1Label=Peak likelihood", "JtcParam2Label=Peak distance:",
                             "JtcParam3Label=Exponent:", "JtcParam4Label=", "JtcPrimary=Primary",
                             "JtcSecondary=Secondary"};
    std::size_t at = 0;
    for (const char* key : ordered) {
        // Searching from the last match enforces the order: a key that stands only before that
        // point is not found, and the failure prints it with the whole text.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(page->Fields().function, DecayFunctionType::TruncatedNegativeExponential);
    // Exact equality survives the six decimals of the file, because "13.800000" and 13.8 parse to
    // the same double.
    EXPECT_EQ(page->Fields().param1, 13.8);
    EXPECT_EQ(page->Fields().calibrationFile, "/data/curve.dbf");
    EXPECT_EQ(page->Label(1), "Peak likelihood");
    EXPECT_EQ(page->GetOutputSelector().GetSelection().fileName, "/data/jtc.asc");
    EXPECT_EQ(page->GetCalibrationData().Fields().coordinateIndex, 1);
    EXPECT_EQ(page->GetCalibrationData().Fields().unitIndex, 2);
    EXPECT_EQ(page->GetTripData().Fields().unitIndex, 4);
    EXPECT_EQ(page->GetKernelParams().Params().binCount, 40);
    EXPECT_EQ(page->GetKernelParams().Params().binDistance, 0.5);
    EXPECT_EQ(static_cast<int>(page->GetKernelParams().Params().kernel.outUnit), 3);
    // Saved again, the section is the same.
    const std::string again = folder / "again.param";
    ASSERT_TRUE(page->SaveParameters(again));
    // Comparing whole files also covers keys that the ordered list does not name.
    EXPECT_EQ(ReadAll(again), text);
    dlg.Cleanup();
}

TEST_F(JourneyToCrimeTest, TripButtonsFollowTheirBoxAndTheGraphNeedsACurveFile)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
    ASSERT_NE(reference, nullptr);
    reference->m_nInputSource = ReferenceSource::GeneratedGrid;
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_TRIP_DATA));
    // Ticks first and unticks second, so the buttons have to follow the box in both directions.
    for (bool on : {true, false}) {
        page->CheckDlgButton(IDC_DRAW_CRIME_TRIP, on ? BST_CHECKED : BST_UNCHECKED);
        page->NotifyCommand(IDC_DRAW_CRIME_TRIP, BN_CLICKED);
        EXPECT_EQ(page->IsItemEnabled(IDC_JTC_TRIP_DATA), on);
        EXPECT_EQ(page->IsItemEnabled(IDC_JTC_TRIP_OUTPUT), on);
        EXPECT_EQ(page->DrawsCrimeTrips(), on);
    }
    // The graph: the estimate ticked, the calibrated curve chosen and a file named.
    page->Fields().calcJtc = true;
    page->UpdateData(false);
    page->CheckRadioButton(IDC_JTC_FORMULA, IDC_JTC_CALIBRATED, IDC_JTC_CALIBRATED);
    page->NotifyCommand(IDC_JTC_CALIBRATED, BN_CLICKED);
    page->SetDlgItemText(IDC_JTC_CALIBRATION_FILE, "");
    // The estimate is ticked and the calibrated curve chosen, so only the empty file name keeps
    // the graph disabled.
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_GRAPH));
    const std::string missing = folder / "none.txt";
    // No notification is sent here: the button has to follow the changed text by itself. The file
    // does not exist, so enabling looks at the name and not at the disk.
    page->SetDlgItemText(IDC_JTC_CALIBRATION_FILE, missing);
    EXPECT_TRUE(page->IsItemEnabled(IDC_JTC_GRAPH));
    // A file that cannot be read: the reader's reason in a message box, no graph.
    page->NotifyCommand(IDC_JTC_GRAPH, BN_CLICKED);
    // Fatal on purpose, because back() on an empty list of requests would be undefined.
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_NE(dialogs.Requests().back().text.find("none.txt"), std::string::npos) << dialogs.Requests().back().text;
    page->CheckRadioButton(IDC_JTC_FORMULA, IDC_JTC_CALIBRATED, IDC_JTC_FORMULA);
    page->NotifyCommand(IDC_JTC_FORMULA, BN_CLICKED);
    // The file name is still in its box; choosing the formula is enough to disable the graph.
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_GRAPH));
    ASSERT_TRUE(dlg.SaveWindowImage(std::string(ZENTRAFEL_BUILD_DIR) + "/jtc-page.png"));
    dlg.Cleanup();
}

// Only the trip box is ticked, so the plan must hold the trip routine and nothing else, with the
// values of both trip dialogs copied into its record.
TEST_F(JourneyToCrimeTest, DrawCrimeTripPlansRowTwentyNineWithTheTripsOfItsDialogs)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    page->EnableControls(true, true, false, false, false, false, false);
    page->CheckDlgButton(IDC_DRAW_CRIME_TRIP, BST_CHECKED);
    page->NotifyCommand(IDC_DRAW_CRIME_TRIP, BN_CLICKED);
    page->GetTripOutput().SetFormats(30, 2);
    page->GetTripOutput().SetFileName(folder / "trips.shp");
    page->GetTripData().Fields().coordinateIndex = 1;
    page->GetTripData().Fields().unitIndex = 3;
    page->GetTripData().m_strOriginIdFile = "/data/homes.dbf";
    page->GetTripData().m_strOriginIdColumn = "HOME";
    page->GetTripData().m_strDestIdFile = "/data/crimes.dbf";
    // The placeholder text must reach the record as it stands, not turned into an empty name.
    page->GetTripData().m_strDestIdColumn = "<None>";
    std::optional<CRunPlan> plan = PlanRun(dlg);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->routines.size(), 1u);
    EXPECT_EQ(plan->routines[0].routineClass.name, "CCalcDrawCrimeTrip");
    // Both routines of this page use the same settings type; the flags checked below tell which of
    // them was asked for.
    const auto* record = dynamic_cast<const CJourneyToCrimeSettings*>(plan->routines[0].settings.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->drawCrimeTrip);
    EXPECT_FALSE(record->calcJtc);
    const CCrimeTripSettings& trips = record->crimeTrips;
    EXPECT_EQ(trips.output.code, 2);
    EXPECT_EQ(trips.output.fileName, folder / "trips.shp");
    EXPECT_EQ(trips.coordinateIndex, 1);
    EXPECT_EQ(trips.unitIndex, 3);
    EXPECT_EQ(trips.originIdFile, "/data/homes.dbf");
    EXPECT_EQ(trips.originIdColumn, "HOME");
    EXPECT_EQ(trips.destIdFile, "/data/crimes.dbf");
    EXPECT_EQ(trips.destIdColumn, "<None>");
    // Without a primary X and Y the box is cleared.
    page->EnableControls(false, false, false, false, false, true, true);
    EXPECT_FALSE(page->Fields().drawCrimeTrip);
    dlg.Cleanup();
}
