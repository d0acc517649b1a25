// "Network assignment": the seven column lists filled from the trip table
// with the trip tables' names preselected, the enabling rules, the transit
// line list and its reset when the primary file changes, the parameter-file
// keys and their order, the record filled at Compute, and the Measurement
// page's question about node ids answered by this page.
#include "app/setup/MeasurementPage.h"
#include "routines/traveldemand/NetworkAssignSettings.h"
#include "routines/traveldemand/page/NetworkAssignDlg.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// The order matters: tests name columns by position, such as 6 for PREDTRIPS or 3 for ORIGINY.
// Moving an entry changes the expected indices below.
const std::vector<std::string> kTripFields = {"ORIGIN", "DEST", "ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"};

// Adds the two steps these tests share: opening the page on a zones table, and answering the file
// dialog for the trip table.
class NetworkAssignPageTest : public TravelDemandPageTest {
protected:
    // Opens the page with zones.dbf as the primary file. The trip table is written to disk but not
    // given to the page; a test does that with Browse or by loading parameters. Returns null after
    // recording a failure, so callers assert on the result.
    CNetworkAssignDlg* Open(CMainDlg& dlg)
    {
        MakeTable(folder / "zones.dbf", {"X", "Y", "ID", "LINE"});
        // Written anew on every call, so a test that needs the file to be absent has to remove it
        // after Open.
        MakeTable(folder / "trips.dbf", kTripFields);
        auto* page = OpenTabPage<CNetworkAssignDlg>(dlg, IDD_NETWORK_ASSIGN);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, folder / "zones.dbf");
        page->EnableControls(true, true, false, false, false, false, false);
        return page;
    }
    // The answer must be queued before the press, because the page asks for the file while it
    // handles the button.
    void Browse(CNetworkAssignDlg* page, const std::string& file)
    {
        dialogs.QueueFileAnswer(true, file);
        Press(page, IDC_CTN_BROWSE);
    }
};
} // namespace

// Checks the preselection twice, with a table that has every expected name and with one that lacks
// most of them.
TEST_F(NetworkAssignPageTest, BrowseFillsTheColumnListsWithTheTripTablesNamesChosen)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(CNetworkAssignDlg::kCaption), "Network assignment");
    // The browse button stays disabled until this box is ticked.
    Tick(page, IDC_CTN_ASSIGN);
    Browse(page, folder / "trips.dbf");
    EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_EQ(page->GetDlgItemText(IDC_CTN_FILENAME), folder / "trips.dbf");
    // A reference to the page's own fields, so the checks after the second Browse and after Choose
    // see the new values.
    const CNetworkAssignSettings& f = page->Fields();
    // origin X, origin Y, destination X, destination Y, origin ID, destination ID, trips
    const int chosen[CTN_COLUMN_COUNT] = {2, 3, 4, 5, 0, 1, 6};
    // Has to keep the order of the CTN_ column constants, since c selects the control, the stored
    // field and the expected position together.
    const int ids[CTN_COLUMN_COUNT] = {IDC_CTN_ORIGIN_X, IDC_CTN_ORIGIN_Y, IDC_CTN_DEST_X, IDC_CTN_DEST_Y,
                                       IDC_CTN_ORIGIN_ID, IDC_CTN_DEST_ID, IDC_CTN_PRED_TRIPS};
    // For c = 0, origin X, the expected index is 2: the stored index, the list's selection and the
    // name kTripFields[2], "ORIGINX", must agree.
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c) {
        EXPECT_EQ(ComboItems(*page, ids[c]), kTripFields) << c;
        EXPECT_EQ(f.columnIndex[c], chosen[c]) << c;
        EXPECT_EQ(page->ComboGetCurSel(ids[c]), chosen[c]) << c;
        EXPECT_EQ(f.columnName[c], kTripFields[static_cast<std::size_t>(chosen[c])]) << c;
    }
    // Without "PREDTRIPS" the first column; a choice keeps its text.
    MakeTable(folder / "other.dbf", {"A", "DESTX", "C"});
    Browse(page, folder / "other.dbf");
    EXPECT_EQ(f.columnIndex[CTN_PRED_TRIPS], 0);
    EXPECT_EQ(f.columnName[CTN_PRED_TRIPS], "A");
    // Matching goes by name for each column, not by table: DESTX is found at position 1 although
    // PREDTRIPS is missing.
    EXPECT_EQ(f.columnIndex[CTN_DEST_X], 1);
    Choose(page, IDC_CTN_PRED_TRIPS, 2);
    EXPECT_EQ(f.columnIndex[CTN_PRED_TRIPS], 2);
    EXPECT_EQ(f.columnName[CTN_PRED_TRIPS], "C");
    dlg.Cleanup();
}

// Steps through the conditions one at a time: coordinates, the assignment box, the kind of
// network, then the one-way and transit boxes. Each step starts from the state the one before it
// left.
TEST_F(NetworkAssignPageTest, ControlsFollowTheBoxesAndTheNetwork)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // Without X and Y nothing can be ticked.
    page->EnableControls(false, true, false, false, false, false, false);
    for (int id : {IDC_CTN_ASSIGN, IDC_CTN_CHECK_ONEWAY, IDC_CTN_CREATE_TRANSIT, IDC_CTN_FILENAME, IDC_CTN_SAVE_LOAD})
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_ASSIGN));
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_CREATE_TRANSIT));
    // The Measurement page's network is bi-directional: no one-way check.
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_CHECK_ONEWAY));
    // Parameters belongs to the alternative network, and the Measurement page's network is the one
    // chosen at the start.
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_PARAMETERS));
    // These wait for the assignment box, even though the coordinates are there.
    for (int id : {IDC_CTN_FILENAME, IDC_CTN_BROWSE, IDC_CTN_ORIGIN_X, IDC_CTN_SAVE_ROUTES, IDC_CTN_LINK_NUM, IDC_CTN_SAVE_LOAD})
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    Tick(page, IDC_CTN_ASSIGN);
    for (int id : {IDC_CTN_FILENAME, IDC_CTN_BROWSE, IDC_CTN_ORIGIN_X, IDC_CTN_ORIGIN_Y, IDC_CTN_DEST_X, IDC_CTN_DEST_Y,
                   IDC_CTN_PRED_TRIPS, IDC_CTN_SAVE_ROUTES, IDC_CTN_SAVE_POINTS, IDC_CTN_LINK_NUM, IDC_CTN_ORIGIN_ID,
                   IDC_CTN_DEST_ID})
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;
    // A shapefile network: its load; segment files: the constructed network.
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_SAVE_LOAD));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_SAVE_CONSTRUCTED));
    // Set directly on the network's dialog object, which tells the page nothing. The press below
    // is what makes the page look at the input type and the direction.
    page->GetAlternativeNetwork().m_nInputType = NetworkInput::SegmentFiles;
    page->GetAlternativeNetwork().m_nNetworkType = NetworkDirection::SingleDirection;
    // CheckRadioButton clears the other buttons in the range but sends no click, so Press has to
    // follow for the choice to reach the fields.
    page->CheckRadioButton(IDC_CTN_MEASURE_PAGE, IDC_CTN_ALTERNATIVE, IDC_CTN_ALTERNATIVE);
    Press(page, IDC_CTN_ALTERNATIVE);
    EXPECT_EQ(page->Fields().networkChoice, NetworkSource::Alternative);
    EXPECT_EQ(page->GetNetworkType(), NetworkDirection::SingleDirection);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_PARAMETERS));
    // The two outputs change places: with segment files the load can't be saved, but the
    // constructed network can.
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_SAVE_LOAD));
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_SAVE_CONSTRUCTED));
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_CHECK_ONEWAY));
    // A single-direction network allows the check; its output waits until the check is ticked.
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_SAVE_ONEWAY));
    Tick(page, IDC_CTN_CHECK_ONEWAY);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_SAVE_ONEWAY));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_TRANSIT_ID));
    Tick(page, IDC_CTN_CREATE_TRANSIT);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_TRANSIT_ID));
    EXPECT_TRUE(page->IsItemEnabled(IDC_CTN_SAVE_TRANSIT));
    // The alternative network is still chosen, but without the assignment its constructed network
    // is no longer offered.
    Tick(page, IDC_CTN_ASSIGN, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_SAVE_CONSTRUCTED));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_FILENAME));
    // Back to the Measurement page's network.
    page->CheckRadioButton(IDC_CTN_MEASURE_PAGE, IDC_CTN_ALTERNATIVE, IDC_CTN_MEASURE_PAGE);
    Press(page, IDC_CTN_MEASURE_PAGE);
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_PARAMETERS));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CTN_CHECK_ONEWAY));
    dlg.Cleanup();
}

// The page notices a new primary file when EnableControls runs, not when the table is set, so that
// call follows each change here.
TEST_F(NetworkAssignPageTest, TransitListResetsWhenThePrimaryFileChanges)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    // "<None>" comes first, so a list index is the column's position plus one: LINE is column 3 in
    // the table and entry 4 here.
    EXPECT_EQ(page->TransitEntries(), (std::vector<std::string>{"<None>", "X", "Y", "ID", "LINE"}));
    EXPECT_EQ(page->Fields().transitIndex, 0);
    // The transit list is disabled until this box is ticked.
    Tick(page, IDC_CTN_CREATE_TRANSIT);
    Choose(page, IDC_CTN_TRANSIT_ID, 4);
    EXPECT_EQ(page->Fields().transitIndex, 4);
    EXPECT_EQ(page->Fields().transitColumn, "LINE");
    // The same file: the choice stays.
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_EQ(page->Fields().transitIndex, 4);
    EXPECT_EQ(page->ComboGetCurSel(IDC_CTN_TRANSIT_ID), 4);
    // Another primary file: "<None>" again.
    MakeTable(folder / "stops.dbf", {"X", "Y", "ROUTE"});
    SetInputTable(dlg, 0, folder / "stops.dbf");
    // The new list has four entries, 0 to 3, so keeping the old index 4 would point past its end.
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_EQ(page->TransitEntries(), (std::vector<std::string>{"<None>", "X", "Y", "ROUTE"}));
    EXPECT_EQ(page->Fields().transitIndex, 0);
    EXPECT_EQ(page->Fields().transitColumn, "<None>");
    EXPECT_EQ(page->ComboGetCurSel(IDC_CTN_TRANSIT_ID), 0);
    dlg.Cleanup();
}

// Saves a filled page, checks the run record and the file, then loads the file into fresh dialogs,
// once with the trip table in place and once without it.
TEST_F(NetworkAssignPageTest, KeysRoundTripAndTheRecordOfARun)
{
    const std::string saved = folder / "saved.param";
    {
        CMainDlg dlg;
        auto* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        Tick(page, IDC_CTN_ASSIGN);
        Browse(page, folder / "trips.dbf");
        // Preselection would give 1 here. With 3, a load that merely matched the names again would
        // be caught.
        Choose(page, IDC_CTN_DEST_ID, 3);
        page->SetDlgItemText(IDC_CTN_LINK_NUM, "25");
        Tick(page, IDC_CTN_CREATE_TRANSIT);
        // Entry 3 is "ID", because "<None>" takes entry 0.
        Choose(page, IDC_CTN_TRANSIT_ID, 3);
        // The second argument is what the record later carries as the output's code: 8 here and
        // 128 for the one-way output.
        page->GetSelector(CTN_OUT_ROUTES).SetFormats(30, 8);
        page->GetSelector(CTN_OUT_ROUTES).SetFileName(folder / "routes.mif");
        page->GetSelector(CTN_OUT_ONEWAY).SetFormats(130, 128);
        page->GetSelector(CTN_OUT_ONEWAY).SetFileName(folder / "oneway.dbf");
        // The direction is set before the press, since the one-way box can be ticked just for a
        // single-direction network.
        page->GetAlternativeNetwork().m_nNetworkType = NetworkDirection::SingleDirection;
        page->GetAlternativeNetwork().m_strShapefile = folder / "streets.shp";
        page->CheckRadioButton(IDC_CTN_MEASURE_PAGE, IDC_CTN_ALTERNATIVE, IDC_CTN_ALTERNATIVE);
        Press(page, IDC_CTN_ALTERNATIVE);
        Tick(page, IDC_CTN_CHECK_ONEWAY);
        ASSERT_TRUE(dlg.SaveParameters(saved));
        // Made from the same state as the saved file. The cast gives null if the page returns
        // another kind of record.
        const auto record = std::dynamic_pointer_cast<const CNetworkAssignSettings>(page->MakeRunSettings(CRunContext {}));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->assign);
        EXPECT_EQ(record->linkNum, 25);
        EXPECT_EQ(record->columnName[CTN_DEST_ID], "ORIGINY");
        EXPECT_EQ(record->columnName[CTN_PRED_TRIPS], "PREDTRIPS");
        EXPECT_EQ(record->odFile, folder / "trips.dbf");
        EXPECT_EQ(record->outputs[CTN_OUT_ROUTES].code, 8);
        EXPECT_EQ(record->outputs[CTN_OUT_ONEWAY].code, 128);
        EXPECT_EQ(record->transitColumn, "ID");
        EXPECT_EQ(record->primaryFile, folder / "zones.dbf");
        EXPECT_EQ(record->networkChoice, NetworkSource::Alternative);
        EXPECT_EQ(record->network.shapefile, folder / "streets.shp");
        EXPECT_EQ(record->network.networkType, NetworkDirection::SingleDirection);
        // Follows from the ticked one-way check together with an output format for it.
        EXPECT_TRUE(record->wantNodeIds);
        // Any of the three boxes starts the routine.
        const std::vector<CRoutineRow> rows = NetworkAssignRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].number, 41);
        // The name of the routine to run, or an empty string when none of the boxes is ticked, as
        // with the default record below.
        EXPECT_EQ(rows[0].ChosenName(*record, CRunContext {}), "CCalcNetworkAssign");
        // A default record has no box ticked. Setting createTransit alone must then be enough to
        // start the routine.
        CNetworkAssignSettings none;
        EXPECT_EQ(rows[0].ChosenName(none, CRunContext {}), "");
        none.createTransit = true;
        EXPECT_EQ(rows[0].ChosenName(none, CRunContext {}), "CCalcNetworkAssign");
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    std::vector<std::string> keys;
    // The outputs' keys contain an underscore and are left out of the ordered list; two of them
    // are looked for by name below.
    for (const auto& [key, value] : IniSectionKeys(text, "Network assignment"))
        if (key.find('_') == std::string::npos)
            keys.push_back(key);
    // The file's order isn't that of the column constants: here each id follows its own X and Y,
    // while the constants put both ids after the four coordinates.
    EXPECT_EQ(keys, (std::vector<std::string>{"CTNnetworkassign", "CTNcheckoneway", "CTNcreatetransitnetwork", "CTNoriginx",
                                              "CTNoriginy", "CTNoriginid", "CTNdestx", "CTNdesty", "CTNdestid",
                                              "CTNpredtrip", "CTNmeasurepage", "CTNlinknum", "CTNprimid", "CTNfilename"}));
    EXPECT_NE(text.find("CTNsavegraphout_"), std::string::npos);
    EXPECT_NE(text.find("CTNsaveconstructnetworkout_"), std::string::npos);

    // A new dialog, so what the checks find has come from the file. Open writes trips.dbf again,
    // which the column lists need.
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(saved));
    const CNetworkAssignSettings& f = page->Fields();
    EXPECT_TRUE(f.assign);
    EXPECT_TRUE(f.checkOneWay);
    EXPECT_TRUE(f.createTransit);
    EXPECT_EQ(f.linkNum, 25);
    EXPECT_EQ(f.networkChoice, NetworkSource::Alternative);
    EXPECT_EQ(f.columnIndex[CTN_DEST_ID], 3);
    // The name follows the loaded index 3 in the trip table, not the usual name for a destination
    // id.
    EXPECT_EQ(f.columnName[CTN_DEST_ID], "ORIGINY");
    EXPECT_EQ(page->ComboGetCurSel(IDC_CTN_DEST_ID), 3);
    EXPECT_EQ(f.transitIndex, 3);
    EXPECT_EQ(f.transitColumn, "ID");
    EXPECT_EQ(page->GetSelector(CTN_OUT_ROUTES).GetFileName(), folder / "routes.mif");
    // The alternative network's parameters are not kept.
    EXPECT_EQ(page->GetAlternativeNetwork().m_strShapefile, "");

    // A missing trip table: empty lists without a selection.
    std::filesystem::remove(folder / "trips.dbf");
    CMainDlg other;
    auto* second = Open(other);
    ASSERT_NE(second, nullptr);
    // Open has just written the trip table again, so the removal above isn't enough by itself.
    std::filesystem::remove(folder / "trips.dbf");
    // The load still succeeds without the trip table; what is missing shows in the empty lists.
    ASSERT_TRUE(other.LoadParameters(saved));
    EXPECT_TRUE(second->TableFields().empty());
    EXPECT_EQ(second->ComboGetCount(IDC_CTN_ORIGIN_X), 0);
    // -1 is the combo box's value for no selection, so code that uses it as an index has to check
    // it first.
    EXPECT_EQ(second->ComboGetCurSel(IDC_CTN_ORIGIN_X), -1);
    other.Cleanup();
    dlg.Cleanup();
}

// Covers the link between two pages: the Measurement page must require node ids as soon as this
// page's one-way check can really run.
TEST_F(NetworkAssignPageTest, TheMeasurementPageAsksThisPageAboutNodeIds)
{
    CMainDlg dlg;
    auto* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    auto* measurement = dynamic_cast<CMeasurementPage*>(dlg.GetPage(PAGE_MEASUREMENT));
    ASSERT_NE(measurement, nullptr);
    // The direction is changed on the Measurement page before EnableControls, which lets this page
    // take it over and enable the one-way box.
    measurement->GetNetworkDialog().m_nNetworkType = NetworkDirection::SingleDirection;
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_FALSE(page->ChecksOneWayStreets());
    EXPECT_FALSE(page->NeedsNetworkNodeIds());
    EXPECT_FALSE(measurement->NodeIdsRequired());
    Tick(page, IDC_CTN_CHECK_ONEWAY);
    EXPECT_FALSE(page->ChecksOneWayStreets()); // no output format yet
    // No control is pressed after this, so the answers below have to reflect the selector's
    // present state. The tick and the format are both needed.
    page->GetSelector(CTN_OUT_ONEWAY).SetFormats(130, 2);
    EXPECT_TRUE(page->ChecksOneWayStreets());
    EXPECT_TRUE(page->NeedsNetworkNodeIds());
    EXPECT_TRUE(measurement->NodeIdsRequired());
    // The network radios copy the chosen network's type.
    EXPECT_EQ(page->GetNetworkType(), NetworkDirection::SingleDirection);
    dlg.Cleanup();
}
