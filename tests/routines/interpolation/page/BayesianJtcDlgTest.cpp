// The Bayesian Journey-to-Crime page inside the main dialog: defaults,
// function defaults and labels, the linear slope's sign, the two routines
// excluding each other, the enabling rules, the trip-column preselection,
// the keys in their order and the rows a Compute plans.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "data/formats/DbfFile.h"
#include "routines/interpolation/page/BayesianJtcDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CBayesianJtcDlg;

// Shared ground of the page's tests: each opens the page inside a main dialog, works its controls
// by command, and reads the result from the page's settings or from the state of its controls.
class BayesianJtcTest : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }
    // Acts as a user's click: the check state is set first, then the clicked command is sent by
    // hand so that the page's handler runs with the new state.
    void Click(Page* page, int id, bool check)
    {
        page->CheckDlgButton(id, check ? BST_CHECKED : BST_UNCHECKED);
        page->NotifyCommand(static_cast<unsigned>(id), BN_CLICKED);
    }
};

// A dBase table with the named fields (stored as given, letter case kept).
void WriteTable(const std::string& path, const std::vector<std::string>& names)
{
    {
        CDbfFile table;
        // A fatal check here leaves only this helper. The calling test goes on and fails later,
        // when it uses the table.
        ASSERT_TRUE(table.Create(path));
        for (const std::string& name : names)
            ASSERT_TRUE(table.AddField(name, 2, 12, 3));
        // The table is closed before the file is opened again below, so the header is complete on
        // disk when the names are patched.
        table.Close();
    }
    // The writer stores names upper case; put the given case back.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // A dBase header is 32 bytes followed by one 32-byte descriptor per field, each starting with
    // the field's name. The name of field 2 therefore starts at byte 96. Only as many bytes as the
    // name has are overwritten, so the padding behind it stays.
    for (std::size_t i = 0; i < names.size(); ++i) {
        file.seekp(static_cast<std::streamoff>(32 + 32 * i));
        file.write(names[i].c_str(), static_cast<std::streamsize>(names[i].size()));
    }
}
} // namespace

TEST_F(BayesianJtcTest, DefaultsFunctionsAndTheLinearSlope)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // A reference to the page's live settings, so the checks further down see each change without
    // fetching them again.
    const CBayesianJtcSettings& f = page->Fields();
    // The function and the unit start at their first entries.
    EXPECT_EQ(f.function, DecayFunctionType::NegativeExponential);
    EXPECT_EQ(f.unit, MeasureUnit::Miles);
    EXPECT_EQ(f.param[0], 1.89);
    EXPECT_EQ(f.param[1], -0.06);
    EXPECT_EQ(f.useFormula, JtcDecayForm::NoneChosen);
    // No method is chosen at first. The value -1 lies outside the method numbers 0 to 15, hence
    // the comparison as an integer.
    EXPECT_EQ(static_cast<int>(f.method), -1);
    EXPECT_EQ(f.jtcWeight, 0.5);
    EXPECT_EQ(f.odWeight, 0.5);
    EXPECT_EQ(f.originId, -1);
    EXPECT_FALSE(f.calcWeight);
    EXPECT_FALSE(f.estimateOrigin);
    EXPECT_EQ(page->ComboGetCount(IDC_BJ_UNIT), 5);
    // Method 2 is the one that uses the two weights, so its button and the weight box are hidden
    // together. A parameter file can still ask for it, as the example session does.
    EXPECT_FALSE(page->GetDlgItem(IDC_BJ_METHOD_FIRST + 2)->isVisible()) << "the weighted average is hidden";
    EXPECT_FALSE(page->GetDlgItem(IDC_BJ_JTC_WEIGHT)->isVisible());
    // One row for each entry of the function list: its index, the four default parameters and the
    // first three labels. An empty label marks a parameter the function does not use.
    struct Case {
        int index;
        double p1, p2, p3, p4;
        const char* label1;
        const char* label2;
        const char* label3;
    } cases[] = {{0, 1.89, -0.06, 0.0, 0.0, "Coefficient:", "Exponent:", ""},
                 {1, 4.2, 4.6, 29.5, 0.0, "Mean distance:", "Standard deviation:", "Coefficient:"},
                 {2, 4.2, 4.6, 8.6, 0.0, "Mean distance:", "Standard deviation:", "Coefficient:"},
                 {3, 1.9, -0.06, 0.0, 0.0, "Intercept:", "Slope:", ""},
                 {4, 13.8, 0.4, -0.2, 1.0, "Peak likelihood", "Peak distance:", "Exponent:"}};
    // Setting the selection and sending the change command are separate steps. The command makes
    // the page load the function's defaults and labels.
    for (const Case& c : cases) {
        page->ComboSetCurSel(IDC_BJ_FUNCTION, c.index);
        page->NotifyCommand(IDC_BJ_FUNCTION, CBN_SELCHANGE);
        EXPECT_EQ(f.param[0], c.p1);
        EXPECT_EQ(f.param[1], c.p2);
        EXPECT_EQ(f.param[2], c.p3);
        // The last function has a fourth parameter of 1.0, yet the fourth label stays empty for it
        // too.
        EXPECT_EQ(f.param[3], c.p4);
        EXPECT_EQ(page->Label(1), c.label1);
        EXPECT_EQ(page->Label(2), c.label2);
        EXPECT_EQ(page->Label(3), c.label3);
        EXPECT_EQ(page->Label(4), "");
    }
    // Entry 3 is the linear function. Its slope is kept negative: 0.05 typed without a sign is
    // read back from the control as -0.05.
    page->ComboSetCurSel(IDC_BJ_FUNCTION, 3);
    page->NotifyCommand(IDC_BJ_FUNCTION, CBN_SELCHANGE);
    page->SetDlgItemText(IDC_BJ_PARAM1 + 1, "0.05");
    page->UpdateData(true);
    EXPECT_EQ(f.param[1], -0.05);

    // The formula enables the function controls and the labelled parameters.
    Click(page, IDC_BJ_FORMULA, true);
    EXPECT_TRUE(page->IsItemEnabled(IDC_BJ_FUNCTION));
    EXPECT_TRUE(page->IsItemEnabled(IDC_BJ_PARAM1 + 1));
    // The linear function is still selected and labels just two parameters, so the third box stays
    // disabled although the formula is in use.
    EXPECT_FALSE(page->IsItemEnabled(IDC_BJ_PARAM1 + 2));
    EXPECT_FALSE(page->IsItemEnabled(IDC_BJ_BROWSE));
    // Choosing the calibrated file turns the function controls off and the file controls on. The
    // formula button is not cleared by the test first.
    Click(page, IDC_BJ_CALIBRATED, true);
    EXPECT_FALSE(page->IsItemEnabled(IDC_BJ_FUNCTION));
    EXPECT_TRUE(page->IsItemEnabled(IDC_BJ_BROWSE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_BJ_GRAPH)) << "no file named";
    page->SetDlgItemText(IDC_BJ_CALIBRATION_FILE, "/data/curve.dbf");
    // Naming the file is enough to enable the graph button: the test sends no command after
    // setting the text.
    EXPECT_TRUE(page->IsItemEnabled(IDC_BJ_GRAPH));
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, TheBoxesNeedAGridAndAFileWithXAndY)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
    ASSERT_NE(reference, nullptr);
    // The boxes need a generated grid together with either the primary or the secondary file. The
    // last row has both files but an external reference file, and everything stays off.
    struct Case {
        bool grid, primary, secondary, enabled;
    } cases[] = {{true, true, false, true}, {true, false, true, true}, {true, false, false, false}, {false, true, true, false}};
    for (const Case& c : cases) {
        reference->m_nInputSource = c.grid ? ReferenceSource::GeneratedGrid : ReferenceSource::ExternalFile;
        // The first two flags stand for the primary file's X and Y, the last two for the
        // secondary's. Each pair is switched together here.
        page->EnableControls(c.primary, c.primary, false, false, false, c.secondary, c.secondary);
        // The casts give all entries the type int, which a braced list in a range-for needs to
        // have its type deduced.
        for (int id : {int(IDC_BJ_DIAGNOSTICS), int(IDC_BJ_ESTIMATE), int(IDC_BJ_F1), int(IDC_BJ_TRIP_FILE),
                       int(IDC_BJ_TRIP_BROWSE), int(IDC_BJ_COLUMN_FIRST), int(IDC_BJ_COLUMN_FIRST) + BJ_TRIPS})
            EXPECT_EQ(page->IsItemEnabled(id), c.enabled) << id;
    }
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, EnablingRulesAsATable)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    CBayesianJtcSettings& f = page->Fields();
    // The first six members are what is set on the page, the other seven what must then be
    // enabled. The accumulator needs the origin estimate and a method other than 0, as rows 1 and
    // 2, counted from 0, show. The filter 2 box needs filter 1 ticked and its file named,
    // whichever routine is chosen.
    struct Case {
        bool diagnostics, estimate, f1, f1Named, f2;
        int method;
        bool select, save, accumulator, basic, withF1, withF2, f2Check;
    } cases[] = {
        {true, false, false, false, false, 0, true, false, false, false, false, false, false},
        {false, true, false, false, false, 0, false, true, false, true, false, false, false},
        {false, true, false, false, false, 1, false, true, true, true, false, false, false},
        {false, true, true, false, false, 3, false, true, true, true, true, false, false},
        {false, true, true, true, false, 4, false, true, true, true, true, false, true},
        {false, true, true, true, true, 6, false, true, true, true, true, true, true},
        {false, true, false, true, true, 6, false, true, true, true, false, false, false},
        {true, false, true, true, true, 6, true, false, false, false, false, false, true},
        {false, false, true, true, true, 0, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        f.calcWeight = c.diagnostics;
        f.estimateOrigin = c.estimate;
        f.filter[0].on = c.f1;
        f.filter[0].fileName = c.f1Named ? "/data/f1.dbf" : "";
        f.filter[1].on = c.f2;
        // The second filter's file is named in every row, so the results differ only through its
        // tick and the state of filter 1.
        f.filter[1].fileName = "/data/f2.dbf";
        f.method = static_cast<BayesMethod>(c.method);
        // The fields are written directly, so they are first put on the controls, and then the
        // enabling is worked out anew.
        page->UpdateData(false);
        page->UpdateControls();
        // The row's index, counted from 0, to name it in a failure. This works because the loop
        // takes each row by reference; a copy would have an address outside the array.
        const std::string at = std::to_string(&c - cases);
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_SELECT_OFFENDERS), c.select) << at;
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_SAVE_OUTPUT), c.save) << at;
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_SAVE_ACCUMULATOR), c.accumulator) << at;
        // The methods fall into three groups: these five need no filter, the next five need filter
        // 1 and the last five need both. With method 2, checked on its own, that makes all
        // sixteen.
        for (int m : {0, 1, 3, 4, 5})
            EXPECT_EQ(page->IsItemEnabled(IDC_BJ_METHOD_FIRST + m), c.basic) << at << " method " << m;
        // A tick on filter 1 is enough here: row 3 has no file named and the methods are still
        // enabled.
        for (int m : {6, 7, 8, 9, 14})
            EXPECT_EQ(page->IsItemEnabled(IDC_BJ_METHOD_FIRST + m), c.withF1) << at << " method " << m;
        for (int m : {10, 11, 12, 13, 15})
            EXPECT_EQ(page->IsItemEnabled(IDC_BJ_METHOD_FIRST + m), c.withF2) << at << " method " << m;
        EXPECT_FALSE(page->IsItemEnabled(IDC_BJ_METHOD_FIRST + 2)) << at;
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_F2), c.f2Check) << at;
        // In row 6 the second filter is ticked but the first is not, and its file box must stay
        // disabled.
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_F2 + BJF_FILE), c.f1 && c.f2) << at << ": filter 2 needs filter 1";
        EXPECT_EQ(page->IsItemEnabled(IDC_BJ_F1 + BJF_X), c.f1) << at;
    }

    // Ticking one routine clears the other, both ways.
    f.calcWeight = false;
    // Both routines start cleared in the fields and on the controls, so what follows comes from
    // the clicks alone.
    f.estimateOrigin = false;
    page->UpdateData(false);
    page->CheckDlgButton(IDC_BJ_ESTIMATE, BST_CHECKED);
    page->NotifyCommand(IDC_BJ_ESTIMATE, BN_CLICKED);
    page->CheckDlgButton(IDC_BJ_DIAGNOSTICS, BST_CHECKED);
    page->NotifyCommand(IDC_BJ_DIAGNOSTICS, BN_CLICKED);
    // The second tick must clear the first routine in both places, the setting and the check box.
    // The steps below then test the opposite direction.
    EXPECT_TRUE(f.calcWeight);
    EXPECT_FALSE(f.estimateOrigin);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_BJ_ESTIMATE), BST_UNCHECKED);
    page->CheckDlgButton(IDC_BJ_ESTIMATE, BST_CHECKED);
    page->NotifyCommand(IDC_BJ_ESTIMATE, BN_CLICKED);
    EXPECT_FALSE(f.calcWeight);
    EXPECT_TRUE(f.estimateOrigin);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_BJ_DIAGNOSTICS), BST_UNCHECKED);
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, TripColumnsArePreselectedByNameIgnoringCase)
{
    const std::string trips = folder / "trips.dbf";
    // The names mix upper and lower case, and COUNT comes first, so the origin and destination
    // columns start at index 1. A match by position would give wrong indices.
    WriteTable(trips, {"COUNT", "origin", "OriginX", "originy", "Dest", "DESTX", "desty"});
    const std::string filter = folder / "filter.dbf";
    WriteTable(filter, {"X", "Y", "RISK"});
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // File dialogs are answered from a queue, so the answer has to be queued before the browse
    // call. False stands for Cancel.
    dialogs.QueueFileAnswer(false);
    page->OnTripBrowse();
    EXPECT_EQ(page->Fields().tripFile, "") << "a cancelled dialog changes nothing";
    dialogs.QueueFileAnswer(true, trips);
    page->OnTripBrowse();
    const CBayesianJtcSettings& f = page->Fields();
    EXPECT_EQ(f.tripFile, trips);
    // Column indices count from 0. The name is recorded as the table spells it, not in the form
    // used for matching.
    EXPECT_EQ(f.originId, 1);
    EXPECT_EQ(f.originIdName, "origin");
    EXPECT_EQ(f.originX, 2);
    EXPECT_EQ(f.originXName, "OriginX");
    EXPECT_EQ(f.originY, 3);
    EXPECT_EQ(f.destId, 4);
    EXPECT_EQ(f.destX, 5);
    EXPECT_EQ(f.destY, 6);
    EXPECT_EQ(f.destYName, "desty");
    EXPECT_EQ(f.trips, 0) << "no FREQ column: the first column";
    EXPECT_EQ(f.tripsName, "COUNT");
    // The list offers all seven columns of the table, whatever their names.
    EXPECT_EQ(page->ComboGetCount(IDC_BJ_COLUMN_FIRST + BJ_TRIPS), 7);
    // Choosing a column records its index and name.
    page->ComboSetCurSel(IDC_BJ_COLUMN_FIRST + BJ_TRIPS, 4);
    // Index 4 is Dest. The choice replaces the preselected first column, and the name changes with
    // the index.
    page->NotifyCommand(IDC_BJ_COLUMN_FIRST + BJ_TRIPS, CBN_SELCHANGE);
    EXPECT_EQ(f.trips, 4);
    EXPECT_EQ(f.tripsName, "Dest");

    // A filter table fills its lists without preselection; filter 1 named
    // enables the "Filter 2" box.
    page->Fields().filter[0].on = true;
    // The tick was set only in the settings; this puts it on the check box too before the filter's
    // table is chosen.
    page->UpdateData(false);
    dialogs.QueueFileAnswer(true, filter);
    page->OnFilterBrowse(0);
    EXPECT_EQ(page->ComboGetCount(IDC_BJ_F1 + BJF_INTENSITY), 3);
    // No column is selected until the user picks one, unlike the trip table, where names such as
    // ORIGINX are recognised.
    EXPECT_EQ(page->ComboGetCurSel(IDC_BJ_F1 + BJF_INTENSITY), -1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_BJ_F2));
    page->ComboSetCurSel(IDC_BJ_F1 + BJF_INTENSITY, 2);
    page->NotifyCommand(IDC_BJ_F1 + BJF_INTENSITY, CBN_SELCHANGE);
    EXPECT_EQ(f.filter[0].intensity, 2);
    EXPECT_EQ(f.filter[0].intensityName, "RISK");
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, KeysRoundTripInTheirOrderAndLoadingKeepsParameters)
{
    const std::string trips = folder / "trips.dbf";
    // The table has to exist on disk: the second dialog rebuilds its column lists and names from
    // it when the parameters are loaded.
    WriteTable(trips, {"ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY", "FREQ"});
    const std::string file = folder / "bay.param";
    {
        // The first dialog lives only in this block. The second one starts from defaults, so the
        // values it shows can come only from the file.
        CMainDlg dlg;
        Page* page = Open(dlg);
        CBayesianJtcSettings& f = page->Fields();
        // The function is chosen before the parameters are set. The values 5, 2 and 10 differ from
        // this function's defaults of 4.2, 4.6 and 29.5, so a load that fell back to the defaults
        // would be noticed.
        page->ChooseFunction(1);
        f.param[0] = 5.0;
        f.param[1] = 2.0;
        f.param[2] = 10.0;
        f.useFormula = JtcDecayForm::Formula;
        f.estimateOrigin = true;
        f.method = BayesMethod::OriginGivenJtcF1;
        f.jtcWeight = 0.3;
        f.odWeight = 0.7;
        f.tripFile = trips;
        // Only the indices are set here, not the names. After loading, index 4 must give DESTX and
        // index 6 FREQ.
        f.destX = 4;
        f.trips = 6;
        f.filter[0].on = true;
        f.filter[0].fileName = "/data/f1.dbf";
        f.filter[1].y = 2;
        page->GetOffenderData().Fields().coordinateIndex = 1;
        page->GetOffenderData().Fields().unitIndex = 3;
        page->GetOutputSelector().SetFormats(30, 2);
        page->GetOutputSelector().SetFileName("/data/bay.shp");
        page->UpdateData(false);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // The keys in the order they must appear in the file. Entries that stop at the key or at the
    // equals sign do not check the value; the others check the start of it as well.
    const char* ordered[] = {"[Bayesian Journey-to-Crime Estimation]", "BayJtcOutput_filetype=2", "BayJtcAccumuOutput_filetype",
                             "BayJtcCustom_CoordType=1", "BayJtcCustom_UnitType=3", "BayJtcCalcWeight=0",
                             "BayJtcEstimateOrigin=1", "BayJtcUseFormula=0", "BayJtcProbFunction=1", "BayJtcParam1=5.000000",
                             "BayJtcParam2=2.000000", "BayJtcParam3=10.000000", "BayJtcParam4=0.000000",
                             "BayJtcParam1Label=Mean distance:", "BayJtcParam4Label=", "BayJtcUnit=0",
                             "BayJtcCalibrationInputFile=", "BayJtcNumFile=",
                             "BayJtcOriginVar=-1", "BayJtcOriginX=-1", "BayJtcOriginY=-1", "BayJtcDestinVar=-1",
                             "BayJtcDestinX=4", "BayJtcDestinY=-1", "BayJtcTrip=6", "BayJtcUseOnlyJtc=7",
                             "BayJtcWeight=0.300000", "BayJtcODWeight=0.700000", "BayJtcF1=1", "BayJtcF2=0",
                             "BayJtcF1FileName=/data/f1.dbf", "BayJtcF2FileName=", "BayJtcF1X=-1", "BayJtcF1Y=-1",
                             "BayJtcF1Intensity=-1", "BayJtcF2X=-1", "BayJtcF2Y=2", "BayJtcF2Intensity=-1"};
    // Each search starts from the place of the previous hit, so a key that is present but stands
    // too early in the file counts as missing.
    std::size_t at = 0;
    for (const char* key : ordered) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    const CBayesianJtcSettings& f = page->Fields();
    // The labels follow the loaded function; the parameters stay as loaded.
    EXPECT_EQ(f.function, DecayFunctionType::Normal);
    EXPECT_EQ(f.param[0], 5.0);
    EXPECT_EQ(f.param[1], 2.0);
    EXPECT_EQ(f.param[2], 10.0);
    EXPECT_EQ(page->Label(1), "Mean distance:");
    EXPECT_EQ(page->Label(2), "Standard deviation:");
    EXPECT_EQ(page->Label(3), "Coefficient:");
    // The box's text is compared as a number, so the count of decimals it shows does not matter.
    EXPECT_EQ(std::stod(page->GetDlgItemText(IDC_BJ_PARAM1)), 5.0);
    // The column lists come back from the table with their names.
    EXPECT_EQ(f.destX, 4);
    EXPECT_EQ(f.destXName, "DESTX");
    EXPECT_EQ(f.tripsName, "FREQ");
    EXPECT_EQ(page->ComboGetCurSel(IDC_BJ_COLUMN_FIRST + BJ_DEST_X), 4);
    EXPECT_EQ(f.method, BayesMethod::OriginGivenJtcF1);
    EXPECT_EQ(f.jtcWeight, 0.3);
    EXPECT_TRUE(f.estimateOrigin);
    EXPECT_EQ(page->GetOffenderData().Fields().unitIndex, 3);
    EXPECT_EQ(page->GetOutputSelector().GetSelection().fileName, "/data/bay.shp");
    // Choosing the function again resets the parameters.
    page->ComboSetCurSel(IDC_BJ_FUNCTION, 1);
    // The entry was already selected. The change command alone puts 4.2, 4.6 and 29.5 in place of
    // the loaded 5, 2 and 10, which is why loading must not act like a user's choice.
    page->NotifyCommand(IDC_BJ_FUNCTION, CBN_SELCHANGE);
    EXPECT_EQ(f.param[0], 4.2);
    EXPECT_EQ(f.param[1], 4.6);
    EXPECT_EQ(f.param[2], 29.5);

    // Saved again, the keys are the same.
    const std::string again = folder / "again.param";
    // Loaded again first, because the step above replaced the parameters with the defaults. The
    // two files are then compared whole.
    ASSERT_TRUE(page->LoadParameters(file));
    ASSERT_TRUE(page->SaveParameters(again));
    EXPECT_EQ(ReadAll(again), text);
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, RowsTwentySevenAndTwentyEightFollowTheBoxes)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    std::vector<CRoutineRow> rows;
    // The rows are picked by number and keep the table's order, so rows[0] is expected to be 27
    // and rows[1] to be 28.
    for (const CRoutineRow& row : GetRoutineRows(dlg))
        if (row.number == 27 || row.number == 28)
            rows.push_back(row);
    // Fatal, because both elements are indexed below.
    ASSERT_EQ(rows.size(), 2u);
    // Settings made on their own, not the page's: a row decides from the settings handed to it. It
    // gives the name of the routine to run, or an empty text when its box is off.
    CBayesianJtcSettings settings;
    CRunContext context;
    settings.calcWeight = true;
    EXPECT_EQ(rows[0].ChosenName(settings, context), "CCalcBayJtc");
    EXPECT_EQ(rows[1].ChosenName(settings, context), "");
    settings.calcWeight = false;
    settings.estimateOrigin = true;
    EXPECT_EQ(rows[0].ChosenName(settings, context), "");
    EXPECT_EQ(rows[1].ChosenName(settings, context), "CCalcBayJtcLikelyOrigin");
    dlg.Cleanup();
}

TEST_F(BayesianJtcTest, LoadedSettingsSurviveTheFirstShowingAndAPicture)
{
    const std::string file = folder / "bay.param";
    {
        std::ofstream out(file, std::ios::binary);
        // Only a few keys are given. The first parameter, 7.5, differs from the lognormal default
        // of 4.2, so a reset when the page is first shown would be seen.
        out << "[Bayesian Journey-to-Crime Estimation]\r\nBayJtcProbFunction=2\r\nBayJtcParam1=7.500000\r\n"
               "BayJtcUnit=3\r\nBayJtcUseFormula=0\r\nBayJtcEstimateOrigin=1\r\nBayJtcUseOnlyJtc=5\r\n";
    }
    CMainDlg dlg;
    // Loaded through the main dialog before the page is opened. The order matters: the first
    // showing of the page comes after the settings are in place.
    ASSERT_TRUE(dlg.LoadParameters(file));
    const std::string before = folder / "before.param";
    // Saved before the page is opened, to compare with the file saved after it.
    ASSERT_TRUE(dlg.SaveParameters(before));
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Fields().function, DecayFunctionType::Lognormal);
    EXPECT_EQ(page->Fields().param[0], 7.5);
    EXPECT_EQ(page->Fields().unit, MeasureUnit::Kilometres);
    // The list must show the loaded unit as well: entry 3 is kilometres.
    EXPECT_EQ(page->ComboGetCurSel(IDC_BJ_UNIT), 3);
    const std::string after = folder / "after.param";
    ASSERT_TRUE(dlg.SaveParameters(after));
    // The files are compared whole, so a change that opening this page causes in any other saved
    // setting fails the test too.
    EXPECT_EQ(ReadAll(after), ReadAll(before));
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/bayesian-jtc-page.png";
    // The picture goes to the build folder instead of the test's own folder, and is taken after
    // the settings have been compared.
    ASSERT_TRUE(dlg.SaveWindowImage(path));
    dlg.Cleanup();
}
