// The travel-demand page "Describe origin-destination trips": file lists and
// ID lists, enabling, parameter files, the record of a run and "Calibrate!".
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <map>

#include "app/setup/SelectDataDlg.h"
#include "data/formats/DataFileInfo.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/page/JtcCalibrationDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "routines/traveldemand/page/DescribeODTripsDlg.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using ODPage = CDescribeODTripsDlg;

// The controls that follow the trip-calculation box. The two boxes themselves are not among them,
// because they depend on the input files instead.
const int kTripControls[] = {IDC_ODT_ORIGIN_FILE, IDC_ODT_DEST_FILE,  IDC_ODT_TRIP_DATA,
                             IDC_ODT_SAVE_TABLE,  IDC_ODT_SAVE_LINKS, IDC_ODT_SAVE_POINTS,
                             IDC_ODT_LINK_NUM,    IDC_ODT_ORIGIN_ID,  IDC_ODT_DEST_ID};

// The path is built from the test data folder set at build time, so it does not depend on the
// directory the tests are started from.
std::string ExamplePairs()
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/od_pairs.txt";
}

class DescribeODTripsTest : public TravelDemandPageTest {
protected:
    // Sets up the page with one or two inputs. The tables differ from their third column on (ZONE,
    // NAME against TAZ, AREA, CODE), so a list or column name shows which file it was read from.
    // Returns null if the page cannot be opened.
    ODPage* Open(CMainDlg& dlg, bool secondary)
    {
        const std::string zones = folder / "zones.dbf";
        const std::string other = folder / "other.dbf";
        MakeTable(zones, {"X", "Y", "ZONE", "NAME"});
        MakeTable(other, {"X", "Y", "TAZ", "AREA", "CODE"});
        auto* page = OpenTabPage<ODPage>(dlg, IDD_DESCRIBE_OD_TRIPS);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, zones);
        if (secondary)
            SetInputTable(dlg, 1, other);
        // The last two flags announce the secondary input's coordinates and must agree with
        // whether its table was set above.
        page->EnableControls(true, true, false, false, false, secondary, secondary);
        return page;
    }
};
} // namespace

TEST_F(DescribeODTripsTest, ThePrimaryAloneFillsBothSidesAndTheBoxEnablesTheTripControls)
{
    CMainDlg dlg;
    // Opened without the helper, so no input exists yet: the record starts with 100 links and no
    // files, and "Primary" is offered all the same.
    auto* page = OpenTabPage<ODPage>(dlg, IDD_DESCRIBE_OD_TRIPS);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Fields().linkNum, 100);
    EXPECT_EQ(page->Fields().fileNum, 0);
    EXPECT_EQ(ComboItems(*page, IDC_ODT_ORIGIN_FILE), (std::vector<std::string> {"Primary"}));
    for (int id : kTripControls)
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    EXPECT_FALSE(page->IsItemEnabled(IDC_ODT_CALC_TRIPS));
    dlg.Cleanup();

    CMainDlg dlg2;
    page = Open(dlg2, false);
    ASSERT_NE(page, nullptr);
    // The number of usable inputs: 0 before any table is set, 1 with the primary alone and 2 with
    // a secondary.
    EXPECT_EQ(page->Fields().fileNum, 1);
    EXPECT_EQ(page->Fields().originFile, 0);
    EXPECT_EQ(page->Fields().destFile, 0);
    EXPECT_EQ(ComboItems(*page, IDC_ODT_DEST_FILE), (std::vector<std::string> {"Primary"}));
    EXPECT_EQ(page->OriginZoneFile(), folder / "zones.dbf");
    EXPECT_EQ(page->DestinationZoneFile(), folder / "zones.dbf");
    EXPECT_EQ(ComboItems(*page, IDC_ODT_ORIGIN_ID), (std::vector<std::string> {"X", "Y", "ZONE", "NAME"}));
    // Until the user chooses, the ID column is the first one in the list, here X.
    EXPECT_EQ(page->OriginIdColumn(), "X");
    EXPECT_TRUE(page->IsItemEnabled(IDC_ODT_CALC_TRIPS));
    EXPECT_TRUE(page->IsItemEnabled(IDC_ODT_CALIBRATE_IMPEDANCE));
    // An available box is not a ticked one, so the trip controls must still be off at this point.
    for (int id : kTripControls)
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    Tick(page, IDC_ODT_CALC_TRIPS);
    for (int id : kTripControls)
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;
    // Index 2 counts from zero in X, Y, ZONE, NAME and so gives ZONE; the record keeps the
    // position, while the column name is looked up from it.
    Choose(page, IDC_ODT_ORIGIN_ID, 2);
    EXPECT_EQ(page->OriginIdColumn(), "ZONE");
    EXPECT_EQ(page->Fields().originId, 2);
    Tick(page, IDC_ODT_CALC_TRIPS, false);
    for (int id : kTripControls)
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    dlg2.Cleanup();
}

TEST_F(DescribeODTripsTest, ASecondaryInputOffersBothDataSetsPerSide)
{
    CMainDlg dlg;
    ODPage* page = Open(dlg, true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Fields().fileNum, 2);
    EXPECT_EQ(ComboItems(*page, IDC_ODT_ORIGIN_FILE), (std::vector<std::string> {"Primary", "Secondary"}));
    EXPECT_EQ(page->ComboGetCurSel(IDC_ODT_ORIGIN_FILE), 0);
    Tick(page, IDC_ODT_CALC_TRIPS);
    // The destination column is moved off the first entry before the origin file changes. Had it
    // stayed at X, an unwanted reset of the destination side could not be noticed.
    Choose(page, IDC_ODT_DEST_ID, 3);
    Choose(page, IDC_ODT_ORIGIN_FILE, 1);
    EXPECT_EQ(page->Fields().originFile, 1);
    EXPECT_EQ(page->OriginZoneFile(), folder / "other.dbf");
    // Another file refills the list from its own columns, five instead of four, and the choice
    // returns to the first.
    EXPECT_EQ(ComboItems(*page, IDC_ODT_ORIGIN_ID), (std::vector<std::string> {"X", "Y", "TAZ", "AREA", "CODE"}));
    EXPECT_EQ(page->OriginIdColumn(), "X");
    // The destination side kept its list and column.
    EXPECT_EQ(page->DestinationIdColumn(), "NAME");
    EXPECT_EQ(page->ComboGetCurSel(IDC_ODT_DEST_ID), 3);

    // Both inputs on one file: a change of side keeps the list and column.
    SetInputTable(dlg, 1, folder / "zones.dbf");
    // The destination moves from the primary to the secondary input, but both now name zones.dbf,
    // so position 3 still means NAME and must not be reset.
    Choose(page, IDC_ODT_DEST_FILE, 1);
    EXPECT_EQ(page->DestinationZoneFile(), folder / "zones.dbf");
    EXPECT_EQ(page->DestinationIdColumn(), "NAME");
    EXPECT_EQ(page->ComboGetCurSel(IDC_ODT_DEST_ID), 3);

    // The record a run takes.
    page->SetDlgItemText(IDC_ODT_LINK_NUM, "12");
    page->GetTableOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
    page->GetTableOutput().SetFileName(folder / "trips.dbf");
    page->GetLinksOutput().SetFormats(30, 16); // kept, for the run to refuse with its reason
    page->GetLinksOutput().SetFileName(folder / "trips.kml");
    page->GetPointsOutput().SetFormats(30, 2);
    page->GetPointsOutput().SetFileName(folder / "trips.shp");
    CRunContext context;
    context.coordinateType = 0;
    // The base pointer is cast to this page's own record, and a null result stops the test before
    // the fields are read.
    const auto settings = std::dynamic_pointer_cast<const CODTripsSettings>(page->MakeRunSettings(context));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->calcTripNum);
    EXPECT_EQ(settings->linkNum, 12);
    EXPECT_EQ(settings->originFileText, "Secondary");
    EXPECT_EQ(settings->destFileText, "Secondary");
    // The origin side was chosen while the secondary input was other.dbf and has not been chosen
    // again since, so its record still holds that path and column X.
    EXPECT_EQ(settings->originZoneFile, folder / "other.dbf");
    EXPECT_EQ(settings->originIdColumn, "X");
    EXPECT_EQ(settings->destIdColumn, "NAME");
    EXPECT_EQ(settings->tableOutput.code, OUTPUT_DBF);
    EXPECT_EQ(settings->linksOutput.code, 16);
    EXPECT_EQ(settings->pointsOutput.code, 2);
    dlg.Cleanup();
}

// Walks through the conditions one at a time: the box, then the fourth variable, then an output
// with both a format and a name. After each step all four control states are compared, so a
// control that comes on too early is caught too.
TEST_F(DescribeODTripsTest, CalibrateNeedsTheFourVariablesAndATextOrDbaseFile)
{
    CMainDlg dlg;
    ODPage* page = Open(dlg, false);
    ASSERT_NE(page, nullptr);
    // The order of these ids is the order of the four values in each expected list: data, output,
    // kernel parameters, "Calibrate!".
    const int calibration[] = {IDC_ODT_CALIBRATION_DATA, IDC_ODT_CALIBRATION_OUTPUT, IDC_ODT_KERNEL_PARAMS,
                               IDC_ODT_CALIBRATE};
    // Reads the controls afresh on each call, so the same expression serves after every change.
    auto enabled = [&] {
        std::vector<bool> state;
        for (int id : calibration)
            state.push_back(page->IsItemEnabled(id));
        return state;
    };
    EXPECT_EQ(enabled(), (std::vector<bool> {false, false, false, false}));
    Tick(page, IDC_ODT_CALIBRATE_IMPEDANCE);
    EXPECT_EQ(enabled(), (std::vector<bool> {true, false, false, false}));
    CJtcSelectDataDlg& data = page->GetCalibrationData();
    CDataFileInfo info;
    info.DescribeText(ExamplePairs(), ",", 4, 0);
    data.GetSelector().InsertFile(info);
    // Three of the four variables are assigned, each to the column of its own number in file 0.
    // That is not enough, and the output control must stay off.
    for (int v = 0; v < 3; ++v)
        data.GetSelector().SetVariable(v, 0, v);
    // The selector is changed directly here and not through its dialog, so the page has to be told
    // to look at it again.
    page->UpdateCalibrationControls();
    EXPECT_EQ(enabled(), (std::vector<bool> {true, false, false, false}));
    // The fourth variable completes the set and turns on the output, but not yet the two controls
    // that need an output file.
    data.GetSelector().SetVariable(3, 0, 3);
    page->UpdateCalibrationControls();
    EXPECT_EQ(enabled(), (std::vector<bool> {true, true, false, false}));
    CSaveOutputDlg& output = page->GetCalibrationOutput();
    // Either of these format codes must be accepted; 129, passed along with them, is their sum.
    for (int code : {1, 128}) {
        output.SetFormats(129, code);
        output.SetFileName(folder / "curve.txt");
        page->UpdateCalibrationControls();
        EXPECT_EQ(enabled(), (std::vector<bool> {true, true, true, true})) << code;
    }
    // An output with a format but no name is incomplete: the kernel parameters and the button go
    // off, while the output control stays on to correct it.
    output.SetFileName("");
    page->UpdateCalibrationControls();
    EXPECT_EQ(enabled(), (std::vector<bool> {true, true, false, false}));
    // The opposite case: a name is present but the format code is 0, and the result must be the
    // same.
    output.SetFormats(129, 0);
    output.SetFileName(folder / "curve.txt");
    page->UpdateCalibrationControls();
    EXPECT_EQ(enabled(), (std::vector<bool> {true, true, false, false}));
    // Makes the output complete again, so that the box alone decides in the next steps.
    output.SetFormats(129, 1);
    page->UpdateCalibrationControls();
    Tick(page, IDC_ODT_CALIBRATE_IMPEDANCE, false);
    EXPECT_EQ(enabled(), (std::vector<bool> {false, false, false, false}));
    Tick(page, IDC_ODT_CALIBRATE_IMPEDANCE);
    // Unticking only disables. The variables and the output are still there, so one tick brings
    // all four controls back.
    EXPECT_EQ(enabled(), (std::vector<bool> {true, true, true, true}));

    // "Calibrate!" runs the calibration at once; the file reads back as a
    // calibrated impedance function.
    data.Fields().coordinateIndex = 1;
    data.Fields().unitIndex = DATA_FEET;
    // The same 30 must come back as the bin count of the written curve, which shows that the
    // page's parameters reach the calibration.
    page->GetKernelParams().Params().binCount = 30;
    // The error starts with a text, not empty, so that the check below fails if the callback never
    // gets as far as reading the dialog.
    std::string title, error = "not finished";
    // Queued before the press because the press opens a modal dialog and does not return until it
    // closes. The zero timer fires inside the dialog's own event loop, where the callback waits up
    // to 60000 milliseconds for the calibration and then closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CImpedanceCalibrationDlg*>(WndFromWidget(QApplication::activeModalWidget()));
        // A fatal assertion inside the lambda leaves only the lambda; the title and error then
        // keep their starting values and the checks after the press fail.
        ASSERT_NE(dialog, nullptr);
        title = dialog->GetWidget()->windowTitle().toStdString();
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsFinished(); }, 60000));
        error = dialog->GetError();
        // The click ends the modal loop and lets the press return. Title and error are copied
        // before it, while the dialog is still there.
        dialog->GetItem<QPushButton>(IDCANCEL)->click();
    });
    Press(page, IDC_ODT_CALIBRATE);
    EXPECT_EQ(title, "Impedance calibration function");
    EXPECT_EQ(error, "");
    // The output is read by the class that uses such curves, not compared as text, so the test
    // covers the format both sides have to agree on.
    CDecayCalibrated curve(folder / "curve.txt", 1.0);
    ASSERT_EQ(curve.Initialize(), 1) << curve.GetError();
    EXPECT_EQ(curve.GetBinCount(), 30);
    EXPECT_EQ(curve.GetSampleSize(), 150);
    EXPECT_EQ(page->GetKernelParams().GetMode(), 1);
    dlg.Cleanup();
}

TEST_F(DescribeODTripsTest, ParameterFilesKeepTheKeysInOrderAndRestoreTheIdPositions)
{
    const std::string saved = folder / "od.param";
    // Each round saves to the same path. The round with one input comes second, so it also shows
    // that nothing of the two-input file remains.
    for (int count : {2, 1}) {
        SCOPED_TRACE(count);
        {
            CMainDlg dlg;
            ODPage* page = Open(dlg, count == 2);
            ASSERT_NE(page, nullptr);
            Tick(page, IDC_ODT_CALC_TRIPS);
            Tick(page, IDC_ODT_CALIBRATE_IMPEDANCE);
            if (count == 2)
                Choose(page, IDC_ODT_ORIGIN_FILE, 1);
            // The ID has to be chosen after the origin file: a different file refills the list and
            // puts the choice back to the first column.
            Choose(page, IDC_ODT_ORIGIN_ID, 2);
            Choose(page, IDC_ODT_DEST_ID, 3);
            page->SetDlgItemText(IDC_ODT_LINK_NUM, "25");
            page->GetTableOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
            page->GetTableOutput().SetFileName(folder / "trips.dbf");
            page->GetTripData().SetCoordinateSystem(1, 2);
            ASSERT_TRUE(dlg.SaveParameters(saved));
            dlg.Cleanup();
        }
        const std::string text = ReadAll(saved);
        // The pairs arrive in file order, which the two sequences built from them rely on.
        const auto keys = IniSectionKeys(text, "Describe origin-destination trips");
        std::vector<std::string> own;
        std::vector<std::string> prefixes;
        for (const auto& [key, value] : keys) {
            // A find from position 0 backwards can match only at the start, so the first condition
            // means the key does not begin with CODT. For example, CODTlinknum has no underscore
            // and goes to the page's own keys, while CODTJtcCustom_UnitType counts as
            // CODTJtcCustom_.
            if (key.rfind("CODT", 0) != 0 || key.find('_') == std::string::npos)
                own.push_back(key);
            else {
                const std::string prefix = key.substr(0, key.find('_') + 1);
                // Only neighbouring repeats are merged. A prefix that returned after another one
                // would be listed twice and fail the comparison, so the keys of each embedded
                // control must also stay together.
                if (prefixes.empty() || prefixes.back() != prefix)
                    prefixes.push_back(prefix);
            }
        }
        EXPECT_EQ(prefixes, (std::vector<std::string> {"CODTJtcCalibrationOutput_", "CODTJtcCustom2_", "CODTJtcCustom_",
                                                       "CODTJtcKernelParams_", "CODTsaveresultout_", "CODTsavelinkout_",
                                                       "CODTsavepointsout_"}));
        EXPECT_EQ(own, (std::vector<std::string> {"CODTcalctripnum", "CODTcaliimpedance", "CODToriginfile",
                                                  "CODTdestinfile", "CODToriginid", "CODTdestinid", "CODTlinknum",
                                                  "CODTfilenum"}));
        // The order is settled above, so a map is enough for looking up values. A missing key
        // reads as an empty string and fails its comparison.
        std::map<std::string, std::string> value(keys.begin(), keys.end());
        EXPECT_EQ(value["CODTfilenum"], std::to_string(count));
        EXPECT_EQ(value["CODToriginfile"], count == 2 ? "1" : "0");
        EXPECT_EQ(value["CODTlinknum"], "25");
        EXPECT_EQ(value["CODTJtcCustom_CoordType"], "1");
        EXPECT_EQ(value["CODTJtcCustom_UnitType"], "2");

        CMainDlg dlg;
        const std::string zones = folder / "zones.dbf";
        // Opened without the helper and without input tables: the zone files, too, must come from
        // the parameter file.
        auto* page = OpenTabPage<ODPage>(dlg, IDD_DESCRIBE_OD_TRIPS);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(dlg.LoadParameters(saved));
        EXPECT_EQ(page->Fields().fileNum, count);
        EXPECT_TRUE(page->Fields().calcTripNum);
        EXPECT_TRUE(page->Fields().caliImpedance);
        EXPECT_EQ(page->Fields().linkNum, 25);
        EXPECT_EQ(page->Fields().originFile, count == 2 ? 1 : 0);
        EXPECT_EQ(page->Fields().originId, 2);
        EXPECT_EQ(page->Fields().destId, 3);
        EXPECT_EQ(page->DestinationIdColumn(), "NAME");
        // Position 2 is stored in both rounds, but it means TAZ in other.dbf and ZONE in
        // zones.dbf. The right name appears only if the list was filled from the restored origin
        // file.
        EXPECT_EQ(page->OriginIdColumn(), count == 2 ? "TAZ" : "ZONE");
        EXPECT_EQ(ComboItems(*page, IDC_ODT_ORIGIN_FILE).size(), static_cast<std::size_t>(count));
        EXPECT_EQ(page->GetTableOutput().GetFileName(), folder / "trips.dbf");
        EXPECT_EQ(page->GetTripData().GetCoordinateIndex(), 1);
        // The trip data's files are not kept.
        EXPECT_EQ(page->GetTripData().GetSelector().GetFileCount(), 0);
        dlg.Cleanup();
    }
}
