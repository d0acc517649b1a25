// The Regression I page's model choices: what a dependent type or a
// dispersion forces, which lists stay open, the block sampling threshold of
// the spatial term; its parameter keys, the lock with the travel-demand page
// and the rows a Compute starts.
#include "tests/routines/regression/page/RegressionPageFixture.h"

#include "app/calc/CalcThread.h"

namespace {
// The state the page should reach after one change: the three list indexes first, then whether the
// dispersion, method, spatial and test procedure controls are enabled. Rules fills it without
// asking the page, so the test compares two separate workings of the same rules.
struct Expected {
    int dispersion, method, spatial;
    bool dispersionOn, methodOn, spatialOn, testOn;
};

// After a change of the dispersion list (fromType false) or of the dependent
// type (fromType true) with the page active.
Expected Rules(int type, int dispersion, int method, int spatial, bool fromType)
{
    // Starts from the values as the user left them with every control open; the steps below only
    // override. The order matters: values are forced first, and the enabled flags are then read
    // from the forced values, not from the arguments.
    Expected e{dispersion, method, spatial, true, true, true, true};
    // For type 0 the dispersion decides the method: 1 and 2 force method 0 without a spatial term,
    // 3 forces method 1 and keeps the spatial choice, and 0 forces nothing.
    if (type == 0 && (dispersion == 1 || dispersion == 2)) {
        e.method = 0;
        e.spatial = 0;
    } else if (type == 0 && dispersion == 3) {
        e.method = 1;
    } else if (type == 1) {
        e.dispersion = 3;
    } else if (type == 2) {
        e.dispersion = 4;
        e.method = 0;
        e.spatial = 0;
    } else if (type == 3) {
        // Type 3 is the one type where the way in matters. Arriving by the type list forces
        // dispersion 4, while picking dispersion 0 with type 3 already set forces method 1
        // instead.
        if (fromType)
            e.dispersion = 4;
        else if (dispersion == 0)
            e.method = 1;
    }
    // A spatial term cannot stand beside method 0, even where no branch above forced it. Type 3
    // with dispersion 2, method 0 and spatial 2 passes the chain unchanged and loses its spatial
    // term here.
    if (e.method == 0)
        e.spatial = 0;
    // Must follow the line that clears the spatial term: from there on a nonzero spatial value
    // implies method 1, so this amounts to asking whether method 1 is in force.
    const bool chosen = e.method != 0 || e.spatial != 0;
    // Type 1 has already been forced to dispersion 3, so its dispersion list ends up closed in
    // every case.
    if (type == 1)
        e.dispersionOn = e.dispersion != 3;
    // Reads the forced value: after a type change dispersion is 4 and the list closes, while a
    // pick of 0 to 3 from the list itself leaves it open.
    if (type == 3)
        e.dispersionOn = e.dispersion != 4;
    // Type 2 was forced to method 0 and spatial 0 above, so chosen is false and both lists close.
    if (type == 2) {
        e.dispersionOn = chosen;
        e.methodOn = chosen;
    }
    if (type == 0 && (e.dispersion == 1 || e.dispersion == 2))
        e.methodOn = chosen;
    // Method 1 is forced here, so the spatial term alone decides. With spatial 0 the method list
    // is closed; with spatial 2 it stays open, and the user can go back to method 0.
    if (type == 0 && e.dispersion == 3)
        e.methodOn = !(e.method == 1 && e.spatial == 0);
    e.spatialOn = e.method == 1;
    e.testOn = e.method == 0;
    return e;
}

// Number of entries the dispersion list holds for dependent types 0 to 3. It bounds the loop over
// dispersions and is also checked against the list's real count, so a changed list must be changed
// here too.
const int kListSize[4] = {4, 6, 5, 5};
} // namespace

// Walks through every start combination twice, once ending in a dispersion change and once in a
// type change, and compares values, list contents and enabled controls with Rules. One dialog
// serves all cases, so each case has to set its whole start again.
TEST_F(Regression1Test, DispersionAndTypeForceTheirChoices)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    Tick(page);
    int cases = 0;
    // A type change always starts from type 0, whose dispersion list has four entries, hence the
    // bound 4. A dispersion change starts with the tested type already chosen, so it runs over
    // that type's own list.
    for (bool fromType : {false, true})
        for (int type = 0; type < 4; ++type)
            for (int dispersion = 0; dispersion < (fromType ? 4 : kListSize[type]); ++dispersion)
                for (int method = 0; method < 2; ++method)
                    for (int spatial = 0; spatial < 3; ++spatial) {
                        // The start: set as the controls stand, then one change.
                        Choose(page, IDC_SR_DEPTYPE, fromType ? 0 : type);
                        // These three are set without a notification, after the type was chosen.
                        // Notifying here would run the forcing rules early and alter the start
                        // before the one change under test.
                        page->ComboSetCurSel(IDC_SR_DISPERSION, dispersion);
                        page->ComboSetCurSel(IDC_SR_METHOD, method);
                        page->ComboSetCurSel(IDC_SR_SPATIAL, spatial);
                        // The single change under test. Choose sets the type and notifies; for the
                        // dispersion the index is already in place, so only the notification is
                        // sent.
                        if (fromType)
                            Choose(page, IDC_SR_DEPTYPE, type);
                        else
                            page->NotifyCommand(IDC_SR_DISPERSION, CBN_SELCHANGE);
                        const Expected e = Rules(type, dispersion, method, spatial, fromType);
                        // Names the failing case as the kind of change followed by type,
                        // dispersion, method and spatial, all as they stood before any forcing.
                        const std::string where = (fromType ? "type " : "dispersion ") + std::to_string(type) + " " +
                                                  std::to_string(dispersion) + " " + std::to_string(method) + " " +
                                                  std::to_string(spatial);
                        EXPECT_EQ(page->GetDependentType(), type) << where;
                        EXPECT_EQ(page->GetDispersion(), e.dispersion) << where;
                        EXPECT_EQ(page->GetEstimationMethod(), e.method) << where;
                        EXPECT_EQ(page->GetSpatialModel(), e.spatial) << where;
                        EXPECT_EQ(page->ComboGetCurSel(IDC_SR_DISPERSION), e.dispersion) << where;
                        EXPECT_EQ(page->ComboGetCount(IDC_SR_DISPERSION), kListSize[type]) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_DISPERSION), e.dispersionOn) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_METHOD), e.methodOn) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_SPATIAL), e.spatialOn) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_TEST), e.testOn) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_ITERATIONS), e.method == 1) << where;
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_ADVANCED), e.method == 1) << where;
                        // Exposure needs method 1 as the other two controls do, but stays closed
                        // for type 1 even then.
                        EXPECT_EQ(page->IsItemEnabled(IDC_SR_EXPOSURE), e.method == 1 && type != 1) << where;
                        if (e.method == 1) {
                            EXPECT_EQ(page->GetTestProcedure(), 0) << where;
                        }
                        ++cases;
                    }
    // Guards against loops that silently run too few cases. Two methods times three spatial values
    // give 6 for each pair of type and dispersion: 6 * 20 = 120 dispersion changes plus 6 * 16 =
    // 96 type changes, 216 in all.
    EXPECT_EQ(cases, 6 * (4 + 6 + 5 + 5) + 6 * 4 * 4);
    dlg.Cleanup();
}

// Runs one dialog through a chain of choices, so each block depends on the state the previous one
// left: method 1 first, then the spatial terms, and finally back to method 0.
TEST_F(Regression1Test, SpatialTermSetsTheThresholdAndTestProcedureThePValue)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    Tick(page);
    Choose(page, IDC_SR_METHOD, 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_SPATIAL));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_TEST));
    // Spatial 1 sits in the middle so that the threshold is seen rising from 2100 to 6000 and also
    // falling back when the term is left.
    for (auto [spatial, threshold] : {std::pair{2, 2100}, std::pair{1, 6000}, std::pair{0, 2100}}) {
        Choose(page, IDC_SR_SPATIAL, spatial);
        EXPECT_EQ(page->GetBlockThreshold(), threshold) << spatial;
        // The page's stored value and the number shown in the box are checked separately, since
        // one could change without the other.
        EXPECT_EQ(page->GetDlgItemInt(IDC_SR_THRESHOLD), threshold) << spatial;
        EXPECT_EQ(page->IsItemEnabled(IDC_SR_OUTPUTPHI), spatial == 1) << spatial;
    }
    // Output Phi opens the ID list and its selector.
    Choose(page, IDC_SR_SPATIAL, 1);
    page->CheckDlgButton(IDC_SR_OUTPUTPHI, BST_CHECKED);
    page->NotifyCommand(IDC_SR_OUTPUTPHI, BN_CLICKED);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_IDVAR));
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_SAVEPHI));
    // Exposure opens its variable list.
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_EXPOSURE_VAR));
    page->CheckDlgButton(IDC_SR_EXPOSURE, BST_CHECKED);
    page->NotifyCommand(IDC_SR_EXPOSURE, BN_CLICKED);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_EXPOSURE_VAR));
    // Maximum likelihood: no spatial term, the test procedure open; the
    // P-value only with backward elimination.
    Choose(page, IDC_SR_METHOD, 0);
    // The spatial list still stood at 1 from the Output Phi step, so this shows that changing the
    // method alone resets it to 0.
    EXPECT_EQ(page->GetSpatialModel(), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_SPATIAL));
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_TEST));
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_PTOREMOVE));
    Choose(page, IDC_SR_TEST, 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_PTOREMOVE));
    // An integer box that does not hold an integer stops the handler.
    dialogs.QueueMessageAnswer(IDOK);
    // The answer is queued beforehand because the message comes up inside the Choose call below,
    // when the handler reads the boxes.
    page->SetDlgItemText(IDC_SR_ITERATIONS, "many");
    Choose(page, IDC_SR_TEST, 0);
    // The count covers the whole test, so it also shows that none of the earlier choices raised a
    // message.
    EXPECT_EQ(dialogs.Count("message"), 1);
    dlg.Cleanup();
}

// Loads a fixture, checks the page, saves it, checks the order of the keys and loads the saved
// file into a second dialog. The fixture is written by hand so that a key misread and miswritten
// in the same way cannot pass unnoticed.
TEST_F(Regression1Test, ParametersLoadFromAHandWrittenFileAndSaveInOrder)
{
    const std::string table = folder / "crimes.dbf";
    const std::string other = folder / "other.dbf";
    // The two tables share no field names, so COUNT, POP and AREA can only be found in the other
    // file, not in the primary one.
    MakeTable(table, {"X", "Y"});
    MakeTable(other, {"COUNT", "POP", "AREA", "ID"});
    const std::string fixture = folder / "fixture.param";
    {
        std::ofstream out(fixture);
        out << "[Regression I]\n"
               "SRcalimodel=1\nSRskewness=1\nSRfilenum=1\nSRlinkfunc=0\nSRautoestimate=1\n"
               "SRdispersionestimate=0\nSRtestprocedure=0\nSRestimationmethod=1\nSRfileindex=1\n"
               "SRdependvarlist=COUNT\nSRpvaluebackward=0.05\nSRotherfilename="
            << other
            << "\nSRindependvarnum=2\nCTDindependvarname0=POP\nCTDindependvarname1=AREA\n"
               "SRiternum=30000\nSRblocksize=500\nSRburnin=6000\nSRblockthreshod=7000\nSRsamplenum=30\n"
               "SRexpandedoutput=1\nSRcalcintercept=0\nSRcalcExposure=1\nSRvvar=2\n"
               "SRsaveoutputout_filetype=128\nSRsaveoutputout_filename=/out/res.dbf\n"
               "SRsaveestimateparamout_filetype=128\nSRsaveestimateparamout_filename=/out/coef.dbf\n";
    }
    const std::string saved = folder / "saved.param";
    {
        // This dialog lives only inside the block. The later reload therefore gets its settings
        // from the saved file, not from a page still in memory.
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        SetInputTable(dlg, 0, table);
        Show(page);
        ASSERT_TRUE(page->LoadParameters(fixture));
        EXPECT_TRUE(page->GetCalibrateModel());
        EXPECT_TRUE(page->GetDiagnostics());
        EXPECT_EQ(page->GetDataFileIndex(), 1);
        EXPECT_EQ(page->GetOtherIndex(), 1);
        EXPECT_EQ(page->GetDataFileName(), other);
        EXPECT_EQ(page->GetDependentVariable(), "COUNT");
        EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POP", "AREA"}));
        EXPECT_EQ(page->GetEstimationMethod(), 1);
        EXPECT_EQ(page->GetSpatialModel(), 1);
        EXPECT_EQ(page->GetPToRemove(), "0.05");
        EXPECT_EQ(page->GetIterations(), 30000);
        EXPECT_EQ(page->GetBlockSize(), 500);
        EXPECT_EQ(page->GetBurnIn(), 6000);
        // Choosing spatial term 1 by hand sets 6000. The fixture stores 7000 so that a load which
        // ran that rule after reading the key would be noticed.
        EXPECT_EQ(page->GetBlockThreshold(), 7000) << "a load keeps the stored threshold";
        EXPECT_EQ(page->GetSamplesDrawn(), 30);
        EXPECT_TRUE(page->GetExpandedOutput());
        EXPECT_FALSE(page->GetIntercept());
        EXPECT_TRUE(page->GetExposure());
        // The file stores the number 2 and the page answers with a name: AREA, the third field of
        // the other table.
        EXPECT_EQ(page->GetExposureVariable(), "AREA");
        EXPECT_EQ(page->GetResultOutput().GetFileName(), "/out/res.dbf");
        EXPECT_EQ(page->GetCoefficientOutput().GetFileName(), "/out/coef.dbf");
        EXPECT_EQ(ListItems(*page, IDC_SR_IND_RIGHT), (std::vector<std::string>{"POP", "AREA"}));
        ASSERT_TRUE(page->SaveParameters(saved));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    // The expected order of the saved file, with the two output file types first although the
    // fixture has them last; a load must therefore not depend on the order of the keys. The other
    // file's key is listed without its value because the path changes with the test folder.
    const char* ordered[] = {"SRsaveestimateparamout_filetype=128", "SRsaveoutputout_filetype=128", "SRcalimodel=1",
                             "SRskewness=1", "SRfilenum=1", "SRlinkfunc=0", "SRautoestimate=1",
                             "SRdispersionestimate=0", "SRtestprocedure=0", "SRestimationmethod=1", "SRfileindex=1",
                             "SRdependvarlist=COUNT", "SRpvaluebackward=0.05", "SRotherfilename=",
                             "SRindependvarnum=2", "CTDindependvarname0=POP", "CTDindependvarname1=AREA",
                             "SRiternum=30000", "SRblocksize=500", "SRburnin=6000", "SRblockthreshod=7000",
                             "SRsamplenum=30", "SRexpandedoutput=1", "SRcalcintercept=0", "SRcalcExposure=1",
                             "SRvvar=2"};
    std::size_t at = 0;
    for (const char* key : ordered) {
        // Each search starts at the previous match, so a key written too early is not found and
        // fails just like an absent one.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    // Loaded again into a new page: the same settings.
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    Show(page);
    ASSERT_TRUE(page->LoadParameters(saved));
    EXPECT_EQ(page->GetDataFileName(), other);
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POP", "AREA"}));
    EXPECT_EQ(page->GetBlockThreshold(), 7000);
    EXPECT_EQ(page->GetExposureVariable(), "AREA");
    dlg.Cleanup();
}

// Compares two saves made around a load of a file that has only another page's section, which
// covers every saved key without naming them one by one.
TEST_F(Regression1Test, FileWithoutThePageKeysChangesNothing)
{
    const std::string empty = folder / "empty.param";
    {
        std::ofstream out(empty);
        out << "[Spatial Distribution]\nCalcMcsd=1\n";
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    Tick(page);
    // The page is moved away from its starting state first; otherwise a load that wrongly reset it
    // could go unnoticed.
    Choose(page, IDC_SR_DEPTYPE, 1);
    Choose(page, IDC_SR_METHOD, 1);
    Choose(page, IDC_SR_SPATIAL, 2);
    page->SetDlgItemText(IDC_SR_ITERATIONS, "1234");
    // Carries the typed 1234 from the box into the page's own value, as SetDlgItemText changes
    // only the control.
    page->UpdateData(true);
    const std::string before = folder / "before.param";
    const std::string after = folder / "after.param";
    ASSERT_TRUE(page->SaveParameters(before));
    ASSERT_TRUE(page->LoadParameters(empty));
    ASSERT_TRUE(page->SaveParameters(after));
    EXPECT_EQ(ReadAll(before), ReadAll(after));
    EXPECT_EQ(page->GetIterations(), 1234);
    EXPECT_EQ(page->GetSpatialModel(), 2);
    dlg.Cleanup();
}

TEST_F(Regression1Test, OnlyADbasePrimaryFileRestoresThePage)
{
    const std::string text = folder / "points.txt";
    {
        std::ofstream out(text, std::ios::binary);
        out << "x,y\n1,2\n";
    }
    const std::string table = folder / "points.dbf";
    MakeTable(table, {"X", "Y"});
    struct Case {
        std::string file;
        int type;
        int iterations;
    };
    // Both parameter files hold SRiternum=99. With the text file the page keeps its initial 25000;
    // with the dBase file it takes the 99.
    const Case cases[] = {{text, 0, 25000}, {table, 1, 99}};
    for (const Case& c : cases) {
        const std::string param = folder / "primary.param";
        {
            // Binary mode keeps the written line ends as they are on every platform. Opening the
            // file also empties it, so nothing of the previous case remains.
            std::ofstream out(param, std::ios::binary);
            out << "[Primary File]\r\nfilecount=1\r\nfilename0=" << c.file << "\r\nfiletype0=" << c.type
                << "\r\nfilecols0=2\r\nfilehdrs0=1\r\nfilesep0=,\r\nvar0file=0\r\nvar0col=0\r\n"
                   "var1file=0\r\nvar1col=1\r\n[Regression I]\r\nSRiternum=99\r\n";
        }
        // A new dialog for each case, so that the second cannot inherit iterations from the first.
        // The load goes through the dialog, not the page, because the primary file's section has
        // to be read as well.
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(dlg.LoadParameters(param));
        EXPECT_EQ(page->GetIterations(), c.iterations) << c.type;
        dlg.Cleanup();
    }
}

// Follows the lock in both directions between the page and a fake partner that records each call
// it receives.
TEST_F(Regression1Test, CalibrateModelBoxesLockEachOther)
{
    CTabRegistration tab;
    CPageRegistration fake;
    fake.caption = "Calibrate model";
    fake.templateId = kTripCalibrateTemplate;
    fake.create = [](CPageOwner* owner) { return std::make_unique<FakeTripCalibratePage>(owner); };
    tab.pages.push_back(fake);
    // Must stand before the dialog: the registration has to be in place when the dialog builds its
    // pages, and being declared first it also outlives the dialog.
    CTabRegistrationScope scope(std::move(tab));
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    auto* other = dynamic_cast<FakeTripCalibratePage*>(dlg.FindTabPage(kTripCalibrateTemplate));
    ASSERT_NE(other, nullptr);
    Show(page);
    // Ticking here clears and disables the other box, once.
    other->ticked = true;
    // Opening and showing the page may already have called the partner, so the count starts again
    // just before the tick.
    other->lockCalls = 0;
    Tick(page);
    EXPECT_TRUE(page->GetCalibrateModel());
    EXPECT_EQ(other->lockCalls, 1);
    EXPECT_TRUE(other->locked);
    EXPECT_FALSE(other->ticked);
    EXPECT_FALSE(other->enabled);
    // Unticking frees it.
    page->CheckDlgButton(IDC_SR_CALIBRATE, BST_UNCHECKED);
    page->NotifyCommand(IDC_SR_CALIBRATE, BN_CLICKED);
    EXPECT_FALSE(other->locked);
    // The fake enables itself on unlocking only if it is ticked, and the lock had cleared its
    // tick. The test therefore opens the box by hand.
    other->enabled = true;
    // Ticking there clears and disables this box, without calling back.
    Tick(page);
    // The tick above locked the fake again, and its Click does nothing while disabled. Without
    // this line the click below would never reach the page.
    other->enabled = true;
    other->lockCalls = 0;
    other->Click();
    EXPECT_TRUE(other->ticked);
    // The page must give way silently. A call back from it would lock the fake and clear the tick
    // the user has just made.
    EXPECT_EQ(other->lockCalls, 0);
    EXPECT_FALSE(page->GetCalibrateModel());
    EXPECT_TRUE(page->IsCalibrateLocked());
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_CALIBRATE));
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_SR_CALIBRATE), BST_UNCHECKED);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_DEPTYPE));
    // Shown again while locked: still disabled; unlocked: free again.
    Show(page);
    EXPECT_FALSE(page->IsItemEnabled(IDC_SR_CALIBRATE));
    // The second click takes the tick away again, and the fake passes false to the page, which
    // releases the lock.
    other->Click();
    EXPECT_FALSE(page->IsCalibrateLocked());
    Show(page);
    EXPECT_TRUE(page->IsItemEnabled(IDC_SR_CALIBRATE));
    dlg.Cleanup();
}


TEST_F(Regression1Test, ComputeStartsTheChosenRegressionAndTheDiagnostics)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    // Returns the class names of the planned routines in plan order. A missing plan fails the
    // check inside, so an empty result in a passing test means a plan without rows.
    auto planned = [&dlg] {
        std::vector<std::string> out;
        std::optional<CRunPlan> plan = PlanRun(dlg);
        EXPECT_TRUE(plan);
        if (plan)
            for (const CRoutineLaunch& launch : plan->routines) {
                out.push_back(launch.routineClass.name);
                // The row's class makes its routine from the page's record.
                EXPECT_TRUE(launch.routineClass.create(launch.settings.get(), plan->context)) << out.back();
            }
        return out;
    };
    page->CheckDlgButton(IDC_SR_DIAGNOSTICS, BST_CHECKED);
    EXPECT_TRUE(planned().empty()) << "nothing without Calibrate model";
    Tick(page);
    page->CheckDlgButton(IDC_SR_DIAGNOSTICS, BST_CHECKED);
    page->NotifyCommand(IDC_SR_DIAGNOSTICS, BN_CLICKED);
    // The chosen regression comes first and the diagnostics second; the vectors are compared in
    // order, here and below.
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcRegressionTripGeneration", "CCalcRegressionSkewness"}));
    Choose(page, IDC_SR_METHOD, 1);
    Choose(page, IDC_SR_SPATIAL, 1);
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcSpatialRegression", "CCalcRegressionSkewness"}));
    // Skewed (Poisson), Gamma, no spatial term: the Poisson-Gamma regression.
    Choose(page, IDC_SR_SPATIAL, 0);
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcRegression", "CCalcRegressionSkewness"}));
    // Skewed (Poisson), Lognormal, no spatial term: the Poisson-lognormal regression.
    Choose(page, IDC_SR_DISPERSION, 3);
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcRegressionLognormal", "CCalcRegressionSkewness"}));
    // Dispersion 0 forces no method for type 0, so method 1 from the earlier step is still in
    // force when the record is made.
    Choose(page, IDC_SR_DISPERSION, 0);
    std::shared_ptr<const CRoutineSettings> settings = page->MakeRunSettings(CRunContext{});
    // The record only points into the object settings owns, so settings has to stay alive through
    // the checks.
    const auto* record = dynamic_cast<const CRegressionSettings*>(settings.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->calibrateModel);
    EXPECT_EQ(static_cast<int>(record->estimationMethod), 1);
    EXPECT_EQ(record->iterations, 25000);
    EXPECT_EQ(record->spatialParams.alpha, -1.0);
    dlg.Cleanup();
}

// Makes the record without ticking Calibrate model, as only the columns and rules taken from the
// primary file matter here.
TEST_F(Regression1Test, TheRunRecordCarriesThePrimaryFilesXAndYRules)
{
    const std::string table = folder / "zones.dbf";
    // PX and PY are used instead of plain X and Y so that fixed column names in the record would
    // be noticed.
    MakeTable(table, {"PX", "PY", "CRIMES"});
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    auto* primary = dynamic_cast<CPrimaryFilePage*>(dlg.GetPage(0));
    ASSERT_NE(primary, nullptr);
    std::shared_ptr<const CRoutineSettings> settings = page->MakeRunSettings(CRunContext{});
    const auto* record = dynamic_cast<const CRegressionSettings*>(settings.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->xColumn, "PX");
    EXPECT_EQ(record->yColumn, "PY");
    // Compared with what the primary page itself reports, so the test keeps working if the initial
    // rule text changes.
    EXPECT_EQ(record->xMissingRule, primary->GetMissingValueText(VAR_X));
    EXPECT_EQ(record->yMissingRule, primary->GetMissingValueText(VAR_Y));
    dlg.Cleanup();
}
