// The trip-distribution model pages: column lists with "Predicted" and "ID"
// preselected, the distribution table, the calibrate-or-apply rule,
// parameter files and the one record both pages fill.
#include <map>

#include "routines/traveldemand/page/ODModelDlgs.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// Opens either model page on a single zones table whose columns the test picks, since the
// preselection depends on the column names.
class ODModelPagesTest : public TravelDemandPageTest {
protected:
    // P must be the class that belongs to templateId. The other model page in the same dialog is
    // not refreshed here, so a test that uses it calls EnableControls itself. Returns null after
    // recording a failure.
    template <class P>
    P* OpenWith(CMainDlg& dlg, unsigned templateId, const std::vector<std::string>& fields)
    {
        const std::string zones = folder / "zones.dbf";
        MakeTable(zones, fields);
        auto* page = OpenTabPage<P>(dlg, templateId);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, zones);
        page->EnableControls(true, true, false, false, false, false, false);
        return page;
    }
};
} // namespace

// Starts from the page's defaults, changes the distribution and then the kind of function, and
// ends with a second dialog whose table has none of the preferred names.
TEST_F(ODModelPagesTest, SetupPagePreselectsPredictedAndIdAndResetsParametersByDistribution)
{
    CMainDlg dlg;
    auto* page = OpenWith<CSetupODModelDlg>(dlg, IDD_SETUP_OD_MODEL, {"X", "Y", "Id", "TRIPS", "predicted"});
    ASSERT_NE(page, nullptr);
    // One input table is set, against two when a secondary file is present.
    EXPECT_EQ(page->Fields().fileNum, 1);
    EXPECT_EQ(page->Fields().distribution, DecayFunctionType::Lognormal);
    EXPECT_EQ(page->GetDlgItemText(IDC_SOD_LABEL1), "Mean distance:");
    EXPECT_EQ(page->Fields().params[2], 0.33);
    EXPECT_EQ(ComboItems(*page, IDC_SOD_ORIGIN_VAR), (std::vector<std::string> {"X", "Y", "ID", "TRIPS", "PREDICTED"}));
    // The lists show names in upper case, so "predicted" in the table is PREDICTED at position 4,
    // and "Id" is ID at position 2.
    EXPECT_EQ(page->ComboGetCurSel(IDC_SOD_ORIGIN_VAR), 4);
    EXPECT_EQ(page->ComboGetCurSel(IDC_SOD_DEST_ID), 2);
    // The formula's controls by the distribution's labels.
    EXPECT_TRUE(page->IsItemEnabled(IDC_SOD_PARAM1 + 2));
    // Ids run on from IDC_SOD_PARAM1, so + 3 is the fourth parameter, which the lognormal
    // distribution doesn't use.
    EXPECT_FALSE(page->IsItemEnabled(IDC_SOD_PARAM1 + 3));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SOD_CALIBRATION_FILE));
    Choose(page, IDC_SOD_DISTRIBUTION, 3);
    EXPECT_EQ(page->Fields().distribution, DecayFunctionType::Linear);
    EXPECT_EQ(page->GetDlgItemText(IDC_SOD_LABEL1 + 1), "Slope:");
    EXPECT_DOUBLE_EQ(page->Fields().params[1], -0.002);
    // The third parameter was enabled for the lognormal distribution; for the linear one it must
    // be switched off again.
    EXPECT_FALSE(page->IsItemEnabled(IDC_SOD_PARAM1 + 2));
    // The calibrated function's controls instead.
    page->CheckDlgButton(IDC_SOD_FORMULA, BST_UNCHECKED);
    // Both radio buttons are set by hand, as CheckDlgButton neither clears the partner nor sends a
    // click; the notification does the rest.
    page->CheckDlgButton(IDC_SOD_CALIBRATED, BST_CHECKED);
    page->NotifyCommand(IDC_SOD_CALIBRATED, BN_CLICKED);
    EXPECT_EQ(page->Fields().useFormula, DecayForm::Calibrated);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SOD_CALIBRATION_FILE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SOD_DISTRIBUTION));
    dlg.Cleanup();

    // Without those names the first field is chosen.
    CMainDlg dlg2;
    // The old pointer is reused for a page of the second dialog, after the first one has been
    // cleaned up.
    page = OpenWith<CSetupODModelDlg>(dlg2, IDD_SETUP_OD_MODEL, {"X", "Y", "ZONE"});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ComboGetCurSel(IDC_SOD_ORIGIN_VAR), 0);
    EXPECT_EQ(page->ComboGetCurSel(IDC_SOD_ORIGIN_ID), 0);
    dlg2.Cleanup();
}

// The two boxes exclude each other by disabling: ticking one turns the other off, and the outputs
// offered change with it.
TEST_F(ODModelPagesTest, ModelPageLetsOneOfCalibrationAndApplicationBeTicked)
{
    CMainDlg dlg;
    auto* page = OpenWith<CODModelDlg>(dlg, IDD_OD_MODEL, {"X", "Y", "ID", "PREDICTED"});
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsItemEnabled(IDC_AOD_CALIBRATE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_AOD_APPLY));
    Tick(page, IDC_AOD_CALIBRATE);
    EXPECT_FALSE(page->IsItemEnabled(IDC_AOD_APPLY));
    EXPECT_TRUE(page->IsItemEnabled(IDC_AOD_SAVE_COEFF));
    EXPECT_FALSE(page->IsItemEnabled(IDC_AOD_SAVE_TABLE));
    // Calibration has to be unticked first, because application is disabled for as long as it is
    // ticked.
    Tick(page, IDC_AOD_CALIBRATE, false);
    Tick(page, IDC_AOD_APPLY);
    EXPECT_FALSE(page->IsItemEnabled(IDC_AOD_CALIBRATE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_AOD_SAVE_TABLE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_AOD_EXTERNAL_X));
    page->CheckDlgButton(IDC_AOD_MEAN_CENTER, BST_UNCHECKED);
    // The id three above IDC_AOD_MEAN_CENTER is the button for given coordinates, so renumbering
    // the controls would break this step.
    page->CheckDlgButton(IDC_AOD_MEAN_CENTER + 3, BST_CHECKED);
    page->NotifyCommand(IDC_AOD_MEAN_CENTER + 3, BN_CLICKED);
    EXPECT_EQ(page->Fields().externalPosition, ExternalZonePlace::Given);
    EXPECT_TRUE(page->IsItemEnabled(IDC_AOD_EXTERNAL_X));
    dlg.Cleanup();
}

// Fills both pages, checks the record and the saved keys, then edits the file to hold a bad
// distribution index and loads it into a new dialog.
TEST_F(ODModelPagesTest, ParameterFilesKeepBothPagesKeysAndTheRecordCarriesBoth)
{
    const std::string saved = folder / "model.param";
    {
        CMainDlg dlg;
        auto* setup = OpenWith<CSetupODModelDlg>(dlg, IDD_SETUP_OD_MODEL, {"X", "Y", "ID", "PREDICTED"});
        ASSERT_NE(setup, nullptr);
        // Index 0 is the negative exponential distribution, and choosing it brings its own
        // parameters, with -0.2 as the second.
        Choose(setup, IDC_SOD_DISTRIBUTION, 0);
        // Just the text is changed here. Saving and MakeRunSettings have to take the value from
        // the control.
        setup->SetDlgItemText(IDC_SOD_MINIMUM, "0.5");
        auto* model = dynamic_cast<CODModelDlg*>(dlg.FindTabPage(IDD_OD_MODEL));
        ASSERT_NE(model, nullptr);
        // OpenWith refreshed the setup page alone; without this call the model page's boxes
        // wouldn't have been updated for the table.
        model->EnableControls(true, true, false, false, false, false, false);
        Tick(model, IDC_AOD_APPLY);
        model->SetDlgItemText(IDC_AOD_LINK_NUM, "12.9");
        model->GetTableOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        model->GetTableOutput().SetFileName(folder / "predicted.dbf");
        ASSERT_TRUE(dlg.SaveParameters(saved));
        // Asked of the model page, yet the distribution, the minimum and the column names below
        // come from the setup page.
        const auto record = std::dynamic_pointer_cast<const CODModelSettings>(model->MakeRunSettings(CRunContext {}));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->apply);
        EXPECT_EQ(record->distribution, DecayFunctionType::NegativeExponential);
        EXPECT_DOUBLE_EQ(record->params[1], -0.2);
        EXPECT_DOUBLE_EQ(record->minimumTrips, 0.5);
        EXPECT_DOUBLE_EQ(record->linkNum, 12.9);
        EXPECT_EQ(record->originTable, folder / "zones.dbf");
        // Nobody chose this column or the destination id; both are the preselected names.
        EXPECT_EQ(record->originVarName, "PREDICTED");
        EXPECT_EQ(record->destIdName, "ID");
        EXPECT_EQ(record->tableOutput.code, OUTPUT_DBF);
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    std::vector<std::string> setupKeys, modelKeys;
    // This section is compared unfiltered, so any extra key fails the test. The next one drops
    // names with an underscore.
    for (const auto& [key, value] : IniSectionKeys(text, "Setup origin-destination model"))
        setupKeys.push_back(key);
    for (const auto& [key, value] : IniSectionKeys(text, "Origin-destination model"))
        if (key.find('_') == std::string::npos)
            modelKeys.push_back(key);
    EXPECT_EQ(setupKeys,
              (std::vector<std::string> {"SETODJtcParam1", "SETODJtcParam2", "SETODJtcParam3", "SETODJtcParam4",
                                         "SETODusejtcfunc", "SETODJtcProbFunction", "SETODCalibrationInputFile",
                                         "SETODJtcParam1Label", "SETODJtcParam2Label", "SETODJtcParam3Label",
                                         "SETODJtcParam4Label", "SETODpredictoriginfile", "SETODpredictdestinfile",
                                         "SETODfilenum", "SETODoriginid", "SETODdestinid", "SETODoriginvar",
                                         "SETODdestinvar", "SETODoriginexp", "SETODdestexp", "SETODminitripnum",
                                         "SETODexterzoneimped", "SETODintrazoneimped", "SETODexterzoneimpedunit",
                                         "SETODintrazoneimpedunit", "SETODconstraintype", "SETODdistanceunit"}));
    EXPECT_EQ(modelKeys, (std::vector<std::string> {"AODcaliod", "AODapplyod", "AODmeancenter", "AODlinknum",
                                                    "AODexterx", "AODextery", "AODimpedfilename"}));

    // A distribution index outside 0..4 is none of the list's: it is loaded as
    // the field's default, with the file's parameters.
    std::string edited = text;
    const auto at = edited.find("SETODJtcProbFunction=0");
    // replace throws when given npos, so the test stops here if the key isn't found.
    ASSERT_NE(at, std::string::npos);
    // The text found is 22 characters long, 20 of name plus "=0", and its replacement is as long,
    // so the rest of the file stays as it was.
    edited.replace(at, 22, "SETODJtcProbFunction=9");
    {
        // The inner block closes the stream, which puts the edited text on disk before the load.
        std::ofstream out(saved, std::ios::binary | std::ios::trunc);
        out << edited;
    }
    CMainDlg dlg;
    // No input table is set this time; the values checked below come from the parameter file or
    // the defaults.
    auto* setup = OpenTabPage<CSetupODModelDlg>(dlg, IDD_SETUP_OD_MODEL);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(saved));
    EXPECT_EQ(setup->Fields().distribution, DecayFunctionType::Lognormal);
    // The parameters aren't reset along with the index: -0.2 was saved for the negative
    // exponential distribution and now stands beside the lognormal one.
    EXPECT_DOUBLE_EQ(setup->Fields().params[1], -0.2);
    EXPECT_DOUBLE_EQ(setup->Fields().minimumTrips, 0.5);
    auto* model = dynamic_cast<CODModelDlg*>(dlg.FindTabPage(IDD_OD_MODEL));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->Fields().apply);
    EXPECT_DOUBLE_EQ(model->Fields().linkNum, 12.9);
    // With nothing selected the handler falls back to the first distribution, not to the lognormal
    // default used on loading. Setting the selection in code sends no notification, so the handler
    // is called directly.
    setup->ComboSetCurSel(IDC_SOD_DISTRIBUTION, -1);
    setup->OnDistribution();
    EXPECT_EQ(setup->Fields().distribution, DecayFunctionType::NegativeExponential);
    dlg.Cleanup();
}
