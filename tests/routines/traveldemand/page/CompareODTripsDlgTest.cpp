// "Compare observed & predicted  ": the field lists filled from the tables
// with the trip tables' names preselected, the enabling of the bins and of
// the whole page, the parameter-file keys and their order, and the record
// it fills at Compute with the setup page's units.
#include "routines/traveldemand/CompareTripsSettings.h"
#include "routines/traveldemand/page/CompareODTripsDlg.h"
#include "routines/traveldemand/page/ODModelDlgs.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// Positions matter as well as names: the expected list selections below are indexes into this
// order, for example DEST at 1, ORIGINX at 2 and FREQ at 6.
const std::vector<std::string> kObservedFields = {"ORIGIN", "DEST", "ORIGINX", "ORIGINY", "DESTX", "DESTY", "FREQ"};
// The same column order in mixed case, with another name for the trips, so a match here depends on
// ignoring case.
const std::vector<std::string> kPredictedFields = {"Origin", "dest", "originx", "OriginY", "DESTX", "DESTY", "PredTrips"};

class CompareODTripsPageTest : public TravelDemandPageTest {
protected:
    // Makes the zone, observed and predicted tables, opens the page and gives it the zone table as
    // primary input. Returns null when the page cannot be opened, so each test asserts the pointer
    // before using it.
    CCompareODTripsDlg* Open(CMainDlg& dlg)
    {
        MakeTable(folder / "zones.dbf", {"X", "Y", "ID"});
        MakeTable(folder / "observed.dbf", kObservedFields);
        MakeTable(folder / "predicted.dbf", kPredictedFields);
        auto* page = OpenTabPage<CCompareODTripsDlg>(dlg, IDD_COMPARE_OD_TRIPS);
        // A fatal assertion cannot be used in a function that returns a value, hence the
        // expectation followed by an explicit return.
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, folder / "zones.dbf");
        // The first flag decides whether the page can be used at all; the enabling test passes
        // false for it later and sees everything go off.
        page->EnableControls(true, true, false, false, false, false, false);
        return page;
    }
    // The answer has to be queued before the press, because the press itself opens the file dialog
    // and takes the answer.
    void Browse(CCompareODTripsDlg* page, bool observed, const std::string& file)
    {
        dialogs.QueueFileAnswer(true, file);
        Press(page, observed ? IDC_COD_OBSERVED_BROWSE : IDC_COD_PREDICTED_BROWSE);
    }
};
} // namespace

TEST_F(CompareODTripsPageTest, BrowseFillsTheListsWithTheTripTablesNamesChosen)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // The two trailing spaces belong to the caption. The same text is the section name in the
    // parameter file, so trimming it would lose the section.
    EXPECT_EQ(std::string(CCompareODTripsDlg::kCaption), "Compare observed & predicted  ");
    // The box comes first: the browse buttons stay disabled until it is ticked.
    Tick(page, IDC_COD_COMPARE);
    Browse(page, true, folder / "observed.dbf");
    ASSERT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_TRUE(dialogs.Requests().back().file.hideReadOnly);
    EXPECT_EQ(page->GetDlgItemText(IDC_COD_OBSERVED_FILE), folder / "observed.dbf");
    // The field lists have consecutive control ids in trip-field order, so the first id plus k
    // reaches the list for field k.
    for (int k = 0; k < TRIPFIELD_COUNT; ++k)
        EXPECT_EQ(ComboItems(*page, IDC_COD_OBSERVED_TRIPS + k), kObservedFields) << k;
    // A reference to the page's own record, not a snapshot: the checks after later browses read
    // the new values through it.
    const CCompareTripsSettings& f = page->Fields();
    // Expected column for each trip field. Slot 0, the trips, finds FREQ at column 6; the origin
    // finds ORIGIN at 0; the destination, in slot 4, finds DEST at 1.
    const int observed[TRIPFIELD_COUNT] = {6, 0, 2, 3, 1, 4, 5};
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        EXPECT_EQ(f.observedFields[k], observed[k]) << k;
        EXPECT_EQ(page->ComboGetCurSel(IDC_COD_OBSERVED_TRIPS + k), observed[k]) << k;
        EXPECT_EQ(f.observedNames[k], kObservedFields[static_cast<std::size_t>(observed[k])]) << k;
    }
    // Names compared ignoring case.
    Browse(page, false, folder / "predicted.dbf");
    EXPECT_EQ(f.predictedFields[TRIPFIELD_TRIPS], 6);
    // The table was made with "PredTrips", but the stored name is expected in upper case.
    EXPECT_EQ(f.predictedNames[TRIPFIELD_TRIPS], "PREDTRIPS");
    EXPECT_EQ(f.predictedNames[TRIPFIELD_ORIGIN_Y], "ORIGINY");
    // A table without them: the first field everywhere; a choice stores its text.
    MakeTable(folder / "other.dbf", {"A", "B", "C"});
    Browse(page, false, folder / "other.dbf");
    for (int k = 0; k < TRIPFIELD_COUNT; ++k)
        EXPECT_EQ(f.predictedFields[k], 0) << k;
    // Only one list is changed, to column 2, and its stored name must follow to "C" without
    // another browse.
    Choose(page, IDC_COD_PREDICTED_TRIPS + TRIPFIELD_DEST_X, 2);
    EXPECT_EQ(f.predictedFields[TRIPFIELD_DEST_X], 2);
    EXPECT_EQ(f.predictedNames[TRIPFIELD_DEST_X], "C");
    // A cancelled dialog changes nothing.
    Press(page, IDC_COD_OBSERVED_BROWSE);
    // No answer was queued for the last press, which therefore counts as cancelled, and the
    // earlier file name must survive it.
    EXPECT_EQ(f.observedFile, folder / "observed.dbf");
    dlg.Cleanup();
}

TEST_F(CompareODTripsPageTest, ControlsFollowTheBoxAndTheBins)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // The box is available as soon as the page is enabled, while the remaining controls also wait
    // for its tick.
    EXPECT_TRUE(page->IsItemEnabled(IDC_COD_COMPARE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_OBSERVED_BROWSE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_BIN_COUNT));
    EXPECT_EQ(ComboItems(*page, IDC_COD_BIN_UNIT),
              (std::vector<std::string> {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"}));
    Tick(page, IDC_COD_COMPARE);
    // The predicted id plus 6 is the last of the seven predicted field lists, so the check reaches
    // the end of that range.
    for (int id : std::initializer_list<int> {IDC_COD_OBSERVED_FILE, IDC_COD_OBSERVED_BROWSE, IDC_COD_PREDICTED_TRIPS + 6, IDC_COD_TOP_LINKS,
                   IDC_COD_LINK_COUNT, IDC_COD_SAVE, IDC_COD_BIN_COUNT})
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;
    // Fixed bins are the initial choice: the count can be edited while the interval's width and
    // unit cannot.
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_BIN_WIDTH));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_BIN_UNIT));
    // Both buttons of the pair are set before the press, so that the page finds the final state
    // when it handles the click and takes over the interval choice.
    page->CheckDlgButton(IDC_COD_BINS_FIXED, BST_UNCHECKED);
    page->CheckDlgButton(IDC_COD_BINS_INTERVAL, BST_CHECKED);
    Press(page, IDC_COD_BINS_INTERVAL);
    EXPECT_EQ(page->Fields().binChoice, BinChoice::ConstantInterval);
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_BIN_COUNT));
    EXPECT_TRUE(page->IsItemEnabled(IDC_COD_BIN_WIDTH));
    EXPECT_TRUE(page->IsItemEnabled(IDC_COD_BIN_UNIT));
    // Without a primary X and Y the box is off and disabled, and so is the rest.
    page->EnableControls(false, true, false, false, false, false, false);
    EXPECT_FALSE(page->Fields().compare);
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_COMPARE));
    // The interval choice made above would enable the width, but only while the comparison itself
    // is on; the width needs both conditions.
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_BIN_WIDTH));
    EXPECT_FALSE(page->IsItemEnabled(IDC_COD_OBSERVED_TRIPS));
    dlg.Cleanup();
}

// One dialog fills the page, saves it and makes the run record; a second, fresh dialog loads the
// file. The key list in between is compared as a sequence, so a changed order fails just like a
// missing key.
TEST_F(CompareODTripsPageTest, ParameterFilesKeepEveryKeyAndTheRecordCarriesTheSetupUnits)
{
    const std::string saved = folder / "compare.param";
    {
        // The first dialog lives in its own block and is gone before the load, so the values
        // checked at the end can only come from the file.
        CMainDlg dlg;
        auto* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        Tick(page, IDC_COD_COMPARE);
        Browse(page, true, folder / "observed.dbf");
        Browse(page, false, folder / "predicted.dbf");
        // Column 3 is ORIGINY, not the DESTY column that matching by name would preselect. Finding
        // 3 again after the load shows that the user's choice was kept and not replaced by the
        // preselection.
        Choose(page, IDC_COD_OBSERVED_TRIPS + TRIPFIELD_DEST_Y, 3);
        Tick(page, IDC_COD_TOP_LINKS);
        page->SetDlgItemText(IDC_COD_LINK_COUNT, "12");
        // Count and width are both filled in although only one of them applies to the chosen kind
        // of bins; the record and the file must carry both.
        page->SetDlgItemText(IDC_COD_BIN_COUNT, "40");
        page->SetDlgItemText(IDC_COD_BIN_WIDTH, "0.75");
        // Index 3 counts from zero in the unit list: Miles, Nautical miles, Feet, Kilometers. The
        // record must therefore hold kilometres.
        Choose(page, IDC_COD_BIN_UNIT, 3);
        page->GetOutputSelector().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        page->GetOutputSelector().SetFileName(folder / "bins.dbf");
        // The distance unit and the external impedance belong to the setup page, so that page has
        // to be found in the same dialog and filled before the record is made.
        auto* setup = dynamic_cast<CSetupODModelDlg*>(dlg.FindTabPage(IDD_SETUP_OD_MODEL));
        ASSERT_NE(setup, nullptr);
        setup->EnableControls(true, true, false, false, false, false, false);
        Choose(setup, IDC_SOD_DISTANCE_UNIT, 3);
        Choose(setup, IDC_SOD_EXTERNAL_UNIT, 2);
        setup->SetDlgItemText(IDC_SOD_EXTERNAL, "7.5");
        ASSERT_TRUE(dlg.SaveParameters(saved));
        // The run settings are returned through a general type; the cast gives null if the page
        // made another kind of record. The context is a default one, so the units checked below
        // are those of the setup page.
        const auto record = std::dynamic_pointer_cast<const CCompareTripsSettings>(page->MakeRunSettings(CRunContext {}));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->compare);
        EXPECT_TRUE(record->compareTopLinks);
        EXPECT_EQ(record->linkNumber, 12);
        EXPECT_DOUBLE_EQ(record->fixedBinNumber, 40.0);
        EXPECT_DOUBLE_EQ(record->binWidth, 0.75);
        EXPECT_EQ(record->binWidthUnit, MeasureUnit::Kilometres);
        EXPECT_EQ(record->observedNames[TRIPFIELD_DEST_Y], "ORIGINY");
        EXPECT_EQ(record->predictedNames[TRIPFIELD_TRIPS], "PREDTRIPS");
        EXPECT_EQ(record->output.code, OUTPUT_DBF);
        EXPECT_EQ(record->output.fileName, folder / "bins.dbf");
        EXPECT_EQ(record->distanceUnit, MeasureUnit::Kilometres);
        EXPECT_DOUBLE_EQ(record->externalImpedance, 7.5);
        EXPECT_EQ(record->externalImpedanceUnit, MeasureUnit::Feet);
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    std::vector<std::string> keys;
    // Keys containing an underscore are left out, which limits the comparison to the plain keys
    // listed here.
    for (const auto& [key, value] : IniSectionKeys(text, "Compare observed & predicted  "))
        if (key.find('_') == std::string::npos)
            keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string> {
                  "CODTcompareod", "CODTcomparetoplink", "CODTlinknum", "CODTbinnumchoice", "CODTintervalunit",
                  "CODTobserveddestinvar", "CODTobserveddestinx", "CODTobserveddestiny", "CODTobservedoriginvar",
                  "CODTobservedoriginx", "CODTobservedoriginy", "CODTobservedtrip", "CODTpredictdestinvar",
                  "CODTpredictdestinx", "CODTpredictdestiny", "CODTpredictoriginvar", "CODTpredictoriginx",
                  "CODTpredictoriginy", "CODTpredicttrip", "CODTobservednum", "CODTpredictnum", "CODTfixedbinnum",
                  "CODTconstintervalnum"}));

    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // Open has made the same tables again at the same paths, so the file names in the parameter
    // file lead to existing tables when they are loaded.
    ASSERT_TRUE(dlg.LoadParameters(saved));
    const CCompareTripsSettings& f = page->Fields();
    EXPECT_TRUE(f.compare);
    EXPECT_EQ(f.observedFile, folder / "observed.dbf");
    EXPECT_EQ(f.observedFields[TRIPFIELD_DEST_Y], 3);
    EXPECT_EQ(f.observedNames[TRIPFIELD_DEST_Y], "ORIGINY");
    // The visible list is checked as well as the record, since a load could restore one without
    // the other.
    EXPECT_EQ(page->ComboGetCurSel(IDC_COD_OBSERVED_TRIPS + TRIPFIELD_DEST_Y), 3);
    EXPECT_EQ(f.predictedNames[TRIPFIELD_TRIPS], "PREDTRIPS");
    EXPECT_EQ(f.linkNumber, 12);
    EXPECT_DOUBLE_EQ(f.binWidth, 0.75);
    EXPECT_EQ(f.binWidthUnit, MeasureUnit::Kilometres);
    EXPECT_EQ(page->GetOutputSelector().GetFileName(), folder / "bins.dbf");
    dlg.Cleanup();
}
