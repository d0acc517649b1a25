// The mode-split pages: the setup page's data sets, columns and trip file,
// its enabling rules and parameter file; the calibration pages' modes with
// their default parameters by distribution, their enabling rules, their keys
// and the one record all four pages fill.
#include <fstream>

#include "app/setup/MeasurementPage.h"
#include "routines/traveldemand/page/ModeSplitDlgs.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// Shared ground for the mode-split tests. A test owns its CMainDlg, gets a page through OpenWith,
// drives it by control ids as a user would, and calls Cleanup last, when the page pointers are no
// longer needed.
class ModeSplitPagesTest : public TravelDemandPageTest {
protected:
    // Writes the input tables, opens the page and refreshes the pages that are present. P has to
    // be the class that belongs to templateId, or the test gets no usable page. With secondary
    // set, the destinations table becomes the second data set and the last two EnableControls
    // flags are true.
    template <class P>
    P* OpenWith(CMainDlg& dlg, unsigned templateId, bool secondary = false)
    {
        // ZONE_ID and DEST_ID both stand third in their tables, so index 2 picks the id column in
        // either list.
        MakeTable(folder / "zones.dbf", {"X", "Y", "ZONE_ID"});
        MakeTable(folder / "dests.dbf", {"X", "Y", "DEST_ID", "POP"});
        auto* page = OpenTabPage<P>(dlg, templateId);
        // ASSERT_NE can't be used in a function that returns a value, so the failure is recorded
        // here and the null result lets the caller's own ASSERT_NE end the test.
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, PAGE_PRIMARY_FILE, folder / "zones.dbf");
        if (secondary)
            SetInputTable(dlg, PAGE_SECONDARY_FILE, folder / "dests.dbf");
        // The tables are set before this loop, so the refresh sees them. The four pages share one
        // record, so the neighbours are refreshed too; a page that isn't found is skipped.
        for (unsigned id : {IDD_SETUP_MODE_SPLIT, IDD_MODE_SPLIT_1, IDD_MODE_SPLIT_2, IDD_MODE_SPLIT_3})
            if (CChildDlg* p = dlg.FindTabPage(id))
                p->EnableControls(true, true, false, false, false, secondary, secondary);
        return page;
    }

    // Replaces the whole file. Binary mode keeps "\n" as one byte on every platform, and the
    // stream closes on return, so the text is on disk before a page loads it.
    void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
};

// Returns a section's key names in file order, dropping names with an underscore. Comparing the
// result with a list therefore checks order as well as presence.
std::vector<std::string> Keys(const std::string& text, const std::string& section)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : IniSectionKeys(text, section))
        if (key.find('_') == std::string::npos)
            keys.push_back(key);
    return keys;
}
} // namespace

// Walks the setup page from its lists to the finished record. The steps build on each other: the
// columns, trip file and boxes chosen on the way are what the record is compared with at the end.
TEST_F(ModeSplitPagesTest, SetupPageFindsTheZoneColumnsAndTheTripsAndFollowsItsRules)
{
    CMainDlg dlg;
    auto* page = OpenWith<CSetupModeSplitDlg>(dlg, IDD_SETUP_MODE_SPLIT, true);
    ASSERT_NE(page, nullptr);
    // Two input tables are set, which is also why the destination file list offers "Secondary".
    EXPECT_EQ(page->Fields().fileNum, 2);
    EXPECT_EQ(ComboItems(*page, IDC_CMS_DEST_FILE), (std::vector<std::string> {"Primary", "Secondary"}));
    EXPECT_EQ(ComboItems(*page, IDC_CMS_EXTERNAL_UNIT),
              (std::vector<std::string> {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"}));
    EXPECT_EQ(ComboItems(*page, IDC_CMS_ORIGIN_ID), (std::vector<std::string> {"X", "Y", "ZONE_ID"}));
    // The data set has to be chosen before its column. This choice refills the destination id list
    // from dests.dbf, so index 2 below means DEST_ID; before it, the list would not yet hold that
    // table's columns.
    Choose(page, IDC_CMS_DEST_FILE, 1);
    EXPECT_EQ(page->Fields().predictDestFile, InputFile::Secondary);
    EXPECT_EQ(ComboItems(*page, IDC_CMS_DEST_ID), (std::vector<std::string> {"X", "Y", "DEST_ID", "POP"}));
    Choose(page, IDC_CMS_DEST_ID, 2);
    Choose(page, IDC_CMS_ORIGIN_ID, 2);
    // The trip table: PREDTRIPS chosen when it has one, else the first field.
    MakeTable(folder / "trips.dbf", {"ORIGIN", "DEST", "PREDTRIPS"});
    page->SetTripFile(folder / "trips.dbf");
    EXPECT_EQ(page->ComboGetCurSel(IDC_CMS_TRIPS), 2);
    EXPECT_EQ(page->TripsName(), "PREDTRIPS");
    MakeTable(folder / "other.dbf", {"A", "B"});
    // A table without PREDTRIPS must not keep the old index: position 2 would lie past the end of
    // this two-column table, so the choice falls back to "A".
    page->SetTripFile(folder / "other.dbf");
    EXPECT_EQ(page->TripsName(), "A");
    // Puts the first trip table back, because the record below is expected to carry trips.dbf and
    // PREDTRIPS.
    page->SetTripFile(folder / "trips.dbf");
    // "Mode split" enables the outputs and the location; "Use coordinates" X and Y.
    EXPECT_FALSE(page->IsItemEnabled(IDC_CMS_SAVE_RESULT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CMS_MEAN_CENTER));
    Tick(page, IDC_CMS_SPLIT);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CMS_SAVE_LINKS));
    EXPECT_TRUE(page->IsItemEnabled(IDC_CMS_LINK_NUM));
    EXPECT_FALSE(page->IsItemEnabled(IDC_CMS_EXTERNAL_X));
    // CheckDlgButton changes a button's state without a click and doesn't clear its partner. Both
    // radio buttons are set by hand, then the notification makes the page read them.
    page->CheckDlgButton(IDC_CMS_MEAN_CENTER, BST_UNCHECKED);
    page->CheckDlgButton(IDC_CMS_USE_COORDINATES, BST_CHECKED);
    page->NotifyCommand(IDC_CMS_USE_COORDINATES, BN_CLICKED);
    EXPECT_EQ(page->Fields().externalPosition, ExternalZonePlace::Given);
    EXPECT_TRUE(page->IsItemEnabled(IDC_CMS_EXTERNAL_Y));
    // The record: the setup page's names and every page's modes.
    auto* second = dynamic_cast<CModeSplitPage*>(dlg.FindTabPage(IDD_MODE_SPLIT_2));
    ASSERT_NE(second, nullptr);
    // Mode() takes an index from 0 that runs on across the pages: modes 0 and 1 are on the first
    // page, 2 is on this one and 4 on the third. The record's modes array uses the same index.
    second->Mode(2).used = true;
    second->Mode(2).networkUsed = ImpedanceSource::Network;
    second->NetworkDialog(2).m_strShapefile = folder / "streets.shp";
    second->NetworkDialog(2).m_nWeightKind = NetworkWeight::TravelTime;
    // The values above were written straight into the members; false copies them to the controls,
    // so that a later read of the controls doesn't bring back the old ones.
    second->UpdateData(false);
    // The setup page is asked, yet the record also has to hold what was set on the second page.
    // The cast gives null if the record is of another type.
    const auto record = std::dynamic_pointer_cast<const CModeSplitSettings>(page->MakeRunSettings(CRunContext {}));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->split);
    EXPECT_EQ(record->originTable, folder / "zones.dbf");
    EXPECT_EQ(record->destTable, folder / "dests.dbf");
    EXPECT_EQ(record->originIdName, "ZONE_ID");
    EXPECT_EQ(record->destIdName, "DEST_ID");
    EXPECT_EQ(record->tripsName, "PREDTRIPS");
    EXPECT_EQ(record->tripFile, folder / "trips.dbf");
    EXPECT_TRUE(record->modes[2].used);
    EXPECT_EQ(record->modes[2].networkUsed, ImpedanceSource::Network);
    EXPECT_EQ(record->modes[2].network.shapefile, folder / "streets.shp");
    EXPECT_EQ(record->modes[2].network.measurement, NetworkWeight::TravelTime);
    // Mode 4 was never ticked here; its name is in the record all the same.
    EXPECT_EQ(record->modes[4].name, "Train");
    dlg.Cleanup();
}

// Follows one mode through its states on the first calibration page. Ids are plain numbers: 1586
// is the second mode's box, 1544 its distribution list, 1555 its unit, 1708 and 1709 its impedance
// radio buttons, 1540 and 1539 its function radio buttons.
TEST_F(ModeSplitPagesTest, CalibrationPagesResetParametersByDistributionAndFollowTheModeAndNetworkRules)
{
    CMainDlg dlg;
    auto* page = OpenWith<CModeSplit1Dlg>(dlg, IDD_MODE_SPLIT_1);
    ASSERT_NE(page, nullptr);
    // Every mode starts with its negative exponential defaults and name.
    EXPECT_EQ(page->GetDlgItemText(1515), "Walk");
    EXPECT_EQ(page->GetDlgItemText(1516), "Bicycle");
    // Mode() counts from 0, so "mode 2" in the comments below is Mode(1).
    EXPECT_DOUBLE_EQ(page->Mode(0).params[1], -4.95);
    EXPECT_DOUBLE_EQ(page->Mode(1).params[0], 0.0033);
    EXPECT_EQ(page->GetDlgItemText(1547), "Coefficient:");
    // Unused modes: only their check box.
    EXPECT_TRUE(page->IsItemEnabled(1586));
    EXPECT_FALSE(page->IsItemEnabled(1544));
    Tick(page, 1586);
    EXPECT_TRUE(page->IsItemEnabled(1544));
    EXPECT_TRUE(page->IsItemEnabled(1555));   // the unit, for the default impedance
    EXPECT_FALSE(page->IsItemEnabled(1710));  // Parameters
    EXPECT_FALSE(page->IsItemEnabled(1541));  // the calibration file
    // "Linear distribution" for mode 2.
    Choose(page, 1544, 3);
    EXPECT_EQ(page->Mode(1).distribution, DecayFunctionType::Linear);
    // Choosing a distribution overwrites the parameters: this one goes from 0.0033 to 0.00211, and
    // the first label from "Coefficient:" to "Intercept:".
    EXPECT_DOUBLE_EQ(page->Mode(1).params[0], 0.00211);
    EXPECT_DOUBLE_EQ(page->Mode(1).params[1], -0.0005);
    EXPECT_EQ(page->GetDlgItemText(1547), "Intercept:");
    EXPECT_EQ(page->GetDlgItemText(1559), "");
    EXPECT_FALSE(page->IsItemEnabled(1557));
    EXPECT_TRUE(page->IsItemEnabled(1546));
    // Mode 1 keeps its own.
    EXPECT_EQ(page->Mode(0).distribution, DecayFunctionType::NegativeExponential);
    // The network: Parameters and the minimum impedance instead of the unit.
    page->CheckDlgButton(1708, BST_UNCHECKED);
    page->CheckDlgButton(1709, BST_CHECKED);
    // One notification is enough for the pair, since the handler is expected to settle the mode's
    // impedance source and its controls together.
    page->NotifyCommand(1709, BN_CLICKED);
    EXPECT_EQ(page->Mode(1).networkUsed, ImpedanceSource::Network);
    EXPECT_TRUE(page->IsItemEnabled(1710));
    EXPECT_TRUE(page->IsItemEnabled(1732));
    EXPECT_FALSE(page->IsItemEnabled(1555));
    // The calibrated function.
    page->CheckDlgButton(1540, BST_UNCHECKED);
    page->CheckDlgButton(1539, BST_CHECKED);
    page->NotifyCommand(1539, BN_CLICKED);
    EXPECT_EQ(page->Mode(1).useFormula, DecayForm::Calibrated);
    EXPECT_TRUE(page->IsItemEnabled(1541));
    // The distribution list belongs to the formula, so it gives way to the calibration file.
    EXPECT_FALSE(page->IsItemEnabled(1544));
    // Unticked: nothing but the box.
    Tick(page, 1586, false);
    EXPECT_FALSE(page->IsItemEnabled(1541));
    EXPECT_FALSE(page->IsItemEnabled(1710));
    dlg.Cleanup();
}

// Three pages save to one path in turn, so a save must leave the other pages' sections standing.
// The file is then replaced by a short one and loaded into a new dialog.
TEST_F(ModeSplitPagesTest, ParameterFilesKeepEveryPagesKeysInOrder)
{
    const std::string saved = folder / "split.param";
    {
        CMainDlg dlg;
        auto* page = OpenWith<CModeSplit3Dlg>(dlg, IDD_MODE_SPLIT_3);
        ASSERT_NE(page, nullptr);
        Tick(page, 1589);
        // The list index is the unit's code in the file: 3 for kilometres here, 4 for metres in
        // the file loaded later.
        Choose(page, 1573, 3);
        EXPECT_EQ(page->Mode(4).distanceUnit, MeasureUnit::Kilometres);
        Choose(page, 1565, 4);
        EXPECT_DOUBLE_EQ(page->Mode(4).params[2], -1.03);
        ASSERT_TRUE(page->SaveParameters(saved));
        auto* setup = dynamic_cast<CSetupModeSplitDlg*>(dlg.FindTabPage(IDD_SETUP_MODE_SPLIT));
        ASSERT_NE(setup, nullptr);
        setup->Fields().linkNum = 12.5;
        ASSERT_TRUE(setup->SaveParameters(saved));
        auto* first = dynamic_cast<CModeSplitPage*>(dlg.FindTabPage(IDD_MODE_SPLIT_1));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->SaveParameters(saved));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    // The last digit of a key is normally the mode, as in CM5JtcParam15 for parameter 1 of mode 5.
    // The unit's key is the exception and counts within the page: CM5distanceunit1.
    EXPECT_EQ(Keys(text, "Calibrate mode split:III"),
              (std::vector<std::string> {"CM5mode5", "CM5modename5", "CM5usejtcfunc5", "CM5JtcProbFunction5",
                                         "CM5JtcParam15", "CM5JtcParam25", "CM5JtcParam35", "CM5JtcParam1Label5",
                                         "CM5JtcParam2Label5", "CM5JtcParam3Label5", "CM5CalibrationInputFile5",
                                         "CM5distanceunit1", "CM5networkused5", "CM5minimped5"}));
    // Position 11 is counted in the unfiltered list, so it also relies on no underscore key
    // standing before the unit.
    EXPECT_EQ(IniSectionKeys(text, "Calibrate mode split:III").at(11).second, "3");
    EXPECT_EQ(Keys(text, "Setup for mode split model"),
              (std::vector<std::string> {"CMSpredictoriginfile", "CMSpredictdestinfile", "CMSfilenum",
                                         "CMSpredictoriginid", "CMSpredictdestinid", "CMpredodfilename",
                                         "CMSpredicttripnum", "CMSexterzoneimped", "CMSexterzoneimpedunit",
                                         "CMSsplitmodel", "CMSmeancenter", "CMSexterx", "CMSextery", "CMlinknum"}));
    const auto modes12 = Keys(text, "Calibrate mode split:I");
    // Fourteen keys for each of two modes make 28. The second mode's unit is thus at 14 + 11 = 25.
    // ASSERT stops the test before the indexing below if the list is short.
    ASSERT_EQ(modes12.size(), 28u);
    EXPECT_EQ(modes12[0], "CM12mode1");
    EXPECT_EQ(modes12[4], "CM12JtcParam11");
    EXPECT_EQ(modes12[11], "CM12distanceunit1");
    EXPECT_EQ(modes12[25], "CM12distanceunit2");

    // Two data sets in the file: "Secondary" chosen for the destinations.
    WriteFile(saved, "[Setup for mode split model]\nCMSsplitmodel=1\nCMSpredictoriginfile=0\nCMSpredictdestinfile=1\n"
                     "CMSfilenum=2\nCMpredodfilename=\nCMlinknum=33.000000\nCMSexterzoneimped=4.5\n"
                     "\n[Calibrate mode split:III]\nCM5mode5=1\nCM5JtcProbFunction5=3\nCM5JtcParam15=0.25\n"
                     "CM5JtcParam3Label5=\nCM5distanceunit1=4\n");
    CMainDlg dlg;
    // No secondary table is set here, so "Secondary" and the two-entry list below must come from
    // CMSfilenum=2 and CMSpredictdestinfile=1 in the file.
    auto* setup = OpenWith<CSetupModeSplitDlg>(dlg, IDD_SETUP_MODE_SPLIT);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->LoadParameters(saved));
    EXPECT_EQ(setup->Fields().predictDestFile, InputFile::Secondary);
    EXPECT_EQ(ComboItems(*setup, IDC_CMS_DEST_FILE), (std::vector<std::string> {"Primary", "Secondary"}));
    EXPECT_EQ(setup->ComboGetCurSel(IDC_CMS_DEST_FILE), 1);
    EXPECT_DOUBLE_EQ(setup->Fields().linkNum, 33.0);
    EXPECT_DOUBLE_EQ(setup->Fields().externalImpedance, 4.5);
    // Nothing was clicked in this dialog: loading CMSsplitmodel=1 has to apply the enabling rules
    // as well.
    EXPECT_TRUE(setup->IsItemEnabled(IDC_CMS_SAVE_RESULT));
    auto* third = dynamic_cast<CModeSplitPage*>(dlg.FindTabPage(IDD_MODE_SPLIT_3));
    ASSERT_NE(third, nullptr);
    // The setup page's load doesn't stand in for this one; the third page is told to read its own
    // section.
    ASSERT_TRUE(third->LoadParameters(saved));
    EXPECT_TRUE(third->Mode(4).used);
    EXPECT_EQ(third->Mode(4).distribution, DecayFunctionType::Linear);
    EXPECT_EQ(third->ComboGetCurSel(1565), 3);
    EXPECT_EQ(third->Mode(4).distanceUnit, MeasureUnit::Metres);
    EXPECT_EQ(third->ComboGetCurSel(1573), 4);
    // The file's 0.25 must survive the load, although choosing a distribution by hand resets the
    // parameters.
    EXPECT_DOUBLE_EQ(third->Mode(4).params[0], 0.25);
    EXPECT_FALSE(third->IsItemEnabled(1571));
    dlg.Cleanup();
}
