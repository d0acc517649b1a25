// The Regression I page inside the main dialog: the data table and its
// variable lists, the model choices and the enabling rules, the parameter
// keys and their order, the lock with the travel-demand page and the rows a
// Compute starts.
#include "tests/routines/regression/page/RegressionPageFixture.h"


TEST_F(Regression1Test, NewPageHoldsTheDefaultsAndStartsDisabled)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dlg.GetPage(kRegression1Index), page);
    EXPECT_FALSE(page->GetCalibrateModel());
    EXPECT_EQ(page->GetIterations(), 25000);
    EXPECT_EQ(page->GetBlockSize(), 400);
    EXPECT_EQ(page->GetBurnIn(), 5000);
    EXPECT_EQ(page->GetBlockThreshold(), 6000);
    EXPECT_EQ(page->GetSamplesDrawn(), 25);
    EXPECT_TRUE(page->GetIntercept());
    EXPECT_EQ(page->GetPToRemove(), "0.01");
    // The three outputs each offer one format bit, 128, the file type the Regression II test loads
    // as OUTPUT_DBF.
    EXPECT_EQ(page->GetResultOutput().GetOfferedMask(), 128);
    EXPECT_EQ(page->GetCoefficientOutput().GetOfferedMask(), 128);
    EXPECT_EQ(page->GetPhiOutput().GetOfferedMask(), 128);
    EXPECT_EQ(page->GetSpatialParams().alpha, -1.0);
    EXPECT_EQ(ComboItems(*page, IDC_SR_DEPTYPE),
              (std::vector<std::string>{"Skewed (Poisson)", "Normal (OLS)", "Binomial Probit", "Binomial Logit (logistic)"}));
    EXPECT_EQ(ComboItems(*page, IDC_SR_DISPERSION),
              (std::vector<std::string>{"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"}));
    EXPECT_EQ(ComboItems(*page, IDC_SR_PTOREMOVE), (std::vector<std::string>{"0.1", "0.05", "0.01", "0.001"}));
    // No X and Y: nothing can be ticked.
    page->EnableControls(false, false, false, false, false, false, false);
    // The page supplies the IDs, so a control added to GetControlIds later comes under this check
    // with no change here; the printed ID tells which control stayed open.
    for (int id : page->GetControlIds())
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    dlg.Cleanup();
}

TEST_F(Regression1Test, DataFileListFollowsTheInputFiles)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_CALIBRATE));
    EXPECT_EQ(ComboItems(*page, IDC_SR_DATAFILE), (std::vector<std::string>{"Primary", "Other"}));
    // "Other" is the last entry and its index moves, 1 in the two-entry list and 2 once
    // "Secondary" stands before it, so code must ask for the index instead of keeping a number.
    EXPECT_EQ(page->GetOtherIndex(), 1);
    Show(page, true);
    EXPECT_EQ(ComboItems(*page, IDC_SR_DATAFILE), (std::vector<std::string>{"Primary", "Secondary", "Other"}));
    EXPECT_EQ(page->GetOtherIndex(), 2);
    // Without X and Y the list stays as it was and the box is disabled.
    page->EnableControls(false, false, false, false, false, false, false);
    EXPECT_EQ(ComboItems(*page, IDC_SR_DATAFILE), (std::vector<std::string>{"Primary", "Secondary", "Other"}));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_CALIBRATE));
    dlg.Cleanup();
}

TEST_F(Regression1Test, VariableListsFromTheTable)
{
    const std::string table = folder / "crimes.dbf";
    const std::string other = folder / "other.dbf";
    // The fields are out of alphabetical order and one is lower case, so the checks below can tell
    // a sorted list from one in table order and see the names come back in capitals.
    MakeTable(table, {"B", "a", "C"});
    MakeTable(other, {"Z", "Y"});
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    Show(page);
    Tick(page);
    EXPECT_EQ(page->GetDataFileName(), table);
    EXPECT_EQ(ListItems(*page, IDC_SR_DEP_LEFT), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ListItems(*page, IDC_SR_IND_LEFT), (std::vector<std::string>{"A", "B", "C"}));
    // The two combo boxes keep the order of the table, B, A, C, while the list boxes above are
    // sorted to A, B, C; an entry number of one is therefore not valid in the other.
    EXPECT_EQ(ComboItems(*page, IDC_SR_EXPOSURE_VAR), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(ComboItems(*page, IDC_SR_IDVAR), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_IND_ADD));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_IND_REMOVE));
    // C then A, then C again: added once, in the order of adding.
    for (const char* name : {"C", "A", "C"}) {
        Pick(page, IDC_SR_IND_LEFT, name);
        page->NotifyCommand(IDC_SR_IND_ADD, BN_CLICKED);
    }
    EXPECT_EQ(ListItems(*page, IDC_SR_IND_RIGHT), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(page->GetIndependentCount(), 2);
    EXPECT_EQ(page->GetIndependentVariable(0), "C");
    EXPECT_EQ(page->GetIndependentVariable(1), "A");
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_IND_REMOVE));
    Pick(page, IDC_SR_DEP_LEFT, "B");
    page->NotifyCommand(IDC_SR_DEP_ADD, BN_CLICKED);
    EXPECT_EQ(page->GetDependentVariable(), "B");
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_DEP_REMOVE));
    // Saved in list order.
    const std::string file = folder / "vars.param";
    ASSERT_TRUE(page->SaveParameters(file));
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("CTDindependvarname0=C"), std::string::npos);
    EXPECT_NE(text.find("CTDindependvarname1=A"), std::string::npos);
    // Remove the selected entry.
    page->ListSetCurSel(IDC_SR_IND_RIGHT, 0);
    page->NotifyCommand(IDC_SR_IND_REMOVE, BN_CLICKED);
    EXPECT_EQ(ListItems(*page, IDC_SR_IND_RIGHT), (std::vector<std::string>{"A"}));
    EXPECT_EQ(page->GetIndependentCount(), 1);
    // A has moved up to entry 0 after C was removed, so the same index now empties the list, and
    // with it the Remove button closes.
    page->ListSetCurSel(IDC_SR_IND_RIGHT, 0);
    page->NotifyCommand(IDC_SR_IND_REMOVE, BN_CLICKED);
    EXPECT_EQ(page->GetIndependentCount(), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_IND_REMOVE));
    page->NotifyCommand(IDC_SR_DEP_REMOVE, BN_CLICKED);
    EXPECT_EQ(page->GetDependentListCount(), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_DEP_REMOVE));
    // The same table again keeps everything.
    Pick(page, IDC_SR_IND_LEFT, "B");
    page->NotifyCommand(IDC_SR_IND_ADD, BN_CLICKED);
    Pick(page, IDC_SR_DEP_LEFT, "C");
    page->NotifyCommand(IDC_SR_DEP_ADD, BN_CLICKED);
    // Both ways of coming back to the table are tried, showing the page again and choosing the
    // entry already chosen; neither may clear the variables while the path is the same.
    Show(page);
    Choose(page, IDC_SR_DATAFILE, 0);
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(page->GetDependentVariable(), "C");
    // Another table empties the lists.
    SetInputTable(dlg, 0, other);
    Show(page);
    EXPECT_EQ(page->GetDataFileName(), other);
    EXPECT_EQ(ListItems(*page, IDC_SR_DEP_LEFT), (std::vector<std::string>{"Y", "Z"}));
    EXPECT_EQ(page->GetIndependentCount(), 0);
    EXPECT_EQ(page->GetDependentListCount(), 0);
    EXPECT_TRUE(ListItems(*page, IDC_SR_IND_RIGHT).empty());
    dlg.Cleanup();
}

TEST_F(Regression1Test, OtherTableIsKeptWhenThePageIsShownAgain)
{
    const std::string table = folder / "crimes.dbf";
    const std::string other = folder / "other.dbf";
    MakeTable(table, {"X", "Y"});
    // The two tables share no field name, so the lists show which of them was read.
    MakeTable(other, {"COUNT", "POP"});
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    Show(page);
    Tick(page);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_BROWSE));
    // With no secondary file in the list, entry 1 is "Other"; choosing it opens the path box and
    // the Browse button.
    Choose(page, IDC_SR_DATAFILE, 1);
    EXPECT_EQ(page->GetDataFileIndex(), 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_BROWSE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_OTHERFILE));
    // The answer has to be queued before the click, because the click asks for the file at once
    // and the request is already counted on return.
    dialogs.QueueFileAnswer(true, other);
    page->NotifyCommand(IDC_SR_BROWSE, BN_CLICKED);
    // Stops the test when no request was made, since the next check reads the first request.
    ASSERT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Requests()[0].file.filter,
              "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_EQ(page->GetDataFileName(), other);
    Pick(page, IDC_SR_IND_LEFT, "POP");
    page->NotifyCommand(IDC_SR_IND_ADD, BN_CLICKED);
    // Hiding and showing stands for a user who leaves the page and returns; the list is filled
    // again then, and the browsed path and the chosen variable must survive it.
    page->HidePage();
    Show(page);
    EXPECT_EQ(page->GetDataFileName(), other);
    EXPECT_EQ(ListItems(*page, IDC_SR_IND_LEFT), (std::vector<std::string>{"COUNT", "POP"}));
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POP"}));
    // Back to the primary table: the "Other" path is cleared.
    Choose(page, IDC_SR_DATAFILE, 0);
    EXPECT_EQ(page->GetOtherFileName(), "");
    EXPECT_EQ(page->GetDataFileName(), table);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_BROWSE));
    dlg.Cleanup();
}

TEST_F(Regression1Test, ReadOnlyTableStillGivesItsFields)
{
    const std::string table = folder / "locked.dbf";
    MakeTable(table, {"X", "Y", "N"});
    // Takes away write permission, so a page that opened the table for writing just to read its
    // field names would get none.
    std::filesystem::permissions(table, std::filesystem::perms::owner_read);
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    Show(page);
    // The names are there after showing alone, in table order, without "Calibrate model" being
    // ticked.
    EXPECT_EQ(page->GetFieldNames(), (std::vector<std::string>{"X", "Y", "N"}));
    // Makes the file writable again at the end, as some platforms refuse to delete a read-only
    // file.
    std::filesystem::permissions(table, std::filesystem::perms::owner_all);
    dlg.Cleanup();
}
