// The travel-demand page "Calibrate model": lists, rules, the lock with the
// Regression I page, parameter files and the routine chosen at Compute.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "app/calc/CalcThread.h"
#include "app/shell/RoutineTable.h"
#include "routines/regression/page/Regression1Dlg.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

// The two regression pages' model blocks: the option controls are those
// each record's field table binds, the others those the page names; all
// are set and none stands twice.
TEST(RegressionPageControls, OptionControlsComeFromTheRecordsTable)
{
    // This flattens a control block into 32 ids so that the count, zero and duplicate checks can
    // run over them as plain numbers. A field added to the block is not covered until it is listed
    // here and the 32 below is raised.
    const auto ids = [](const CRegressionPageControls& c) {
        return std::vector<int> {c.dataFile, c.depLeft, c.depAdd, c.depRemove, c.depRight, c.indLeft, c.indAdd,
            c.indRemove, c.indRight, c.advanced, c.savePhi, c.saveOutput, c.saveCoeff, c.calibrate, c.diagnostics,
            c.depType, c.dispersion, c.method, c.spatial, c.test, c.pToRemove, c.intercept, c.expanded, c.exposure,
            c.exposureVar, c.iterations, c.blockSize, c.burnIn, c.threshold, c.samples, c.outputPhi, c.idVar};
    };
    // These are small made-up ids for the controls the page names itself. They must differ from
    // one another and from the ids in both records' tables, or the duplicate check below fails
    // without a real clash.
    const CRegressionPageButtons buttons {.dataFile = 1,
        .depLeft = 2,
        .depAdd = 3,
        .depRemove = 4,
        .depRight = 5,
        .indLeft = 6,
        .indAdd = 7,
        .indRemove = 8,
        .indRight = 9,
        .advanced = 10,
        .savePhi = 12,
        .saveOutput = 13,
        .saveCoeff = 14};
    const CRegressionPageControls sr = CRegressionPageControls::Of<CRegressionSettings>(buttons);
    const CRegressionPageControls tg = CRegressionPageControls::Of<CTripGenSettings>(buttons);
    for (const CRegressionPageControls* c : {&sr, &tg}) {
        std::vector<int> all = ids(*c);
        EXPECT_EQ(all.size(), 32u);
        // adjacent_find compares neighbours, so equal ids must first be brought together by
        // sorting. Sorting also moves a field left at 0 to the front, where the last check sees
        // it.
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a control stands twice";
        EXPECT_NE(all.front(), 0) << "a control is missing";
    }
    // The checks above would still pass if two fields had swapped ids, so this list pins fields to
    // their own controls. The last two pairs show that ids from the buttons block pass through
    // unchanged: dataFile stays 1 and saveCoeff stays 14.
    const std::vector<std::pair<int, int>> expected {{sr.calibrate, IDC_SR_CALIBRATE},
        {sr.diagnostics, IDC_SR_DIAGNOSTICS}, {sr.depType, IDC_SR_DEPTYPE}, {sr.dispersion, IDC_SR_DISPERSION},
        {sr.method, IDC_SR_METHOD}, {sr.spatial, IDC_SR_SPATIAL}, {sr.test, IDC_SR_TEST},
        {sr.pToRemove, IDC_SR_PTOREMOVE}, {sr.exposureVar, IDC_SR_EXPOSURE_VAR}, {sr.threshold, IDC_SR_THRESHOLD},
        {sr.idVar, IDC_SR_IDVAR}, {tg.calibrate, IDC_TG_CALIBRATE}, {tg.diagnostics, IDC_TG_DIAGNOSTICS},
        {tg.dispersion, IDC_TG_DISPERSION}, {tg.method, IDC_TG_METHOD}, {tg.spatial, IDC_TG_SPATIAL},
        {tg.iterations, IDC_TG_ITERATIONS}, {tg.burnIn, IDC_TG_BURNIN}, {tg.blockSize, IDC_TG_BLOCKSIZE},
        {tg.outputPhi, IDC_TG_OUTPUTPHI}, {tg.dataFile, 1}, {tg.saveCoeff, 14}};
    for (const auto& [got, want] : expected)
        EXPECT_EQ(got, want);
}

TEST_F(TravelDemandPageTest, NewPageHoldsTheDefaultsAndOffersThePrimaryFileAlone)
{
    const std::string table = folder / "zones.dbf";
    // The order of these names matters, because the candidate lists and the exposure combo are
    // expected to repeat it further down.
    MakeTable(table, {"X", "Y", "CRIMES"});
    CMainDlg dlg;
    Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
    ASSERT_NE(page, nullptr);
    // Before the page is shown with inputs the data-file count is 0.
    EXPECT_EQ(page->GetDataFileCount(), 0);
    EXPECT_EQ(ComboItems(*page, IDC_TG_MODELTYPE), (std::vector<std::string>{"Origin", "Destination"}));
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_MISSING), "<Blank>");
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_PTOREMOVE), "0.01");
    EXPECT_EQ(ComboItems(*page, IDC_TG_DEPTYPE), (std::vector<std::string>{"Skewed (Poisson)", "Normal (OLS)"}));
    // Four entries belong to the skewed type. Under "Normal (OLS)" the list has five, with
    // "Normal" at index 3, as ModelRules checks.
    EXPECT_EQ(ComboItems(*page, IDC_TG_DISPERSION),
              (std::vector<std::string>{"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"}));
    EXPECT_EQ(ComboItems(*page, IDC_TG_SPATIAL), (std::vector<std::string>{"None", "CAR", "SAR"}));
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_ITERATIONS), "25000");
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_BURNIN), "5000");
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_BLOCKSIZE), "400");
    // This is the opening value. Later choices of the spatial term overwrite it: CAR writes 6000,
    // while None and SAR write 2100.
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_THRESHOLD), "6000");
    EXPECT_EQ(page->GetDlgItemText(IDC_TG_SAMPLES), "25");
    EXPECT_TRUE(page->IsDlgButtonChecked(IDC_TG_INTERCEPT));
    // The page's copy of the spatial parameters starts at Alpha -1.
    EXPECT_DOUBLE_EQ(page->GetSpatialParams().alpha, -1.0);
    EXPECT_DOUBLE_EQ(page->GetSpatialParams().rho, 0.5);

    // Without X and Y everything is disabled; with them only the box.
    page->EnableControls(false, false, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    // Slot 0 is the primary input and slot 1 the secondary. The table is set before the page is
    // shown, because showing it is what refreshes the data-file count and the lists.
    SetInputTable(dlg, 0, table);
    Show(page);
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DATAFILE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DEPTYPE));
    EXPECT_EQ(page->GetDataFileCount(), 1);
    EXPECT_EQ(ComboItems(*page, IDC_TG_DATAFILE), (std::vector<std::string>{"Primary"}));
    // Candidates in field order; the combos as well.
    EXPECT_EQ(ListItems(*page, IDC_TG_DEP_LEFT), (std::vector<std::string>{"X", "Y", "CRIMES"}));
    EXPECT_EQ(ComboItems(*page, IDC_TG_EXPOSURE_VAR), (std::vector<std::string>{"X", "Y", "CRIMES"}));
    Tick(page, IDC_TG_CALIBRATE);
    // These controls depend on the box alone. No variable has been chosen yet, so both "Remove"
    // buttons belong to the waiting group below.
    for (int id : {IDC_TG_DATAFILE, IDC_TG_MODELTYPE, IDC_TG_DEP_LEFT, IDC_TG_IND_LEFT, IDC_TG_DEP_ADD, IDC_TG_IND_ADD,
                   IDC_TG_DEPTYPE, IDC_TG_SAVECOEFF, IDC_TG_SAVEOUTPUT, IDC_TG_MISSING, IDC_TG_DISPERSION,
                   IDC_TG_METHOD, IDC_TG_TEST})
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;
    // MLE: the MCMC group and the spatial term wait.
    for (int id : {IDC_TG_SPATIAL, IDC_TG_ITERATIONS, IDC_TG_ADVANCED, IDC_TG_EXPOSURE, IDC_TG_OUTPUTPHI,
                   IDC_TG_PTOREMOVE, IDC_TG_DEP_REMOVE, IDC_TG_IND_REMOVE})
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, BothInputsOfferSecondaryAndKeepTheSavedIndex)
{
    const std::string zones = folder / "zones.dbf";
    const std::string other = folder / "other.dbf";
    MakeTable(zones, {"X", "Y", "CRIMES"});
    // The two tables share X and Y but differ after that, so the contents of a list tell which
    // file it was filled from.
    MakeTable(other, {"X", "Y", "TRIPS", "JOBS"});
    CMainDlg dlg;
    Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, zones);
    SetInputTable(dlg, 1, other);
    // The second argument says whether the secondary file declares X and Y too. With true both
    // files are offered, and with false the primary stands alone.
    Show(page, true);
    Tick(page, IDC_TG_CALIBRATE);
    EXPECT_EQ(ComboItems(*page, IDC_TG_DATAFILE), (std::vector<std::string>{"Primary", "Secondary"}));
    EXPECT_EQ(page->GetDataFileCount(), 2);
    // Choosing another file must change the file name and refill the candidate lists in the same
    // step, with no new Show between.
    Choose(page, IDC_TG_DATAFILE, 1);
    EXPECT_EQ(page->GetDataFileName(), other);
    EXPECT_EQ(ListItems(*page, IDC_TG_IND_LEFT), (std::vector<std::string>{"X", "Y", "TRIPS", "JOBS"}));
    // Showing the page again rebuilds the combo, and the chosen index 1 has to survive that
    // instead of dropping back to 0.
    Show(page, true);
    EXPECT_EQ(page->ComboGetCurSel(IDC_TG_DATAFILE), 1);
    // Only the primary declares X and Y now: "Primary" alone, index 0.
    Show(page, false);
    EXPECT_EQ(ComboItems(*page, IDC_TG_DATAFILE), (std::vector<std::string>{"Primary"}));
    // The saved index 1 would now point past a list of one entry, so it falls back to 0 and the
    // file name follows it to the primary table.
    EXPECT_EQ(page->GetDataFileIndex(), 0);
    EXPECT_EQ(page->GetDataFileName(), zones);
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, VariableChoicesAndTheDataFileRule)
{
    CMainDlg dlg;
    // POP is the beginning of POPDENS on purpose: a duplicate test that compared prefixes or
    // searched for substrings would refuse POP once POPDENS is chosen.
    Page* page = OpenTicked(dlg, {"X", "Y", "POP", "POPDENS", "CRIMES"});
    ASSERT_NE(page, nullptr);
    // This fails only when both controls are enabled at once; one of them being enabled is
    // accepted here. The exact states are checked after a dependent variable has been added.
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DIAGNOSTICS) && page->IsItemEnabled(IDC_TG_DEP_REMOVE));
    Pick(page, IDC_TG_DEP_LEFT, "CRIMES");
    Press(page, IDC_TG_DEP_ADD);
    EXPECT_EQ(page->GetDependentVariable(), "CRIMES");
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_DEP_REMOVE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_DIAGNOSTICS));
    // "Add to" twice keeps one entry; case does not make another name; a
    // name that begins a chosen one is a name of its own.
    Pick(page, IDC_TG_IND_LEFT, "POPDENS");
    Press(page, IDC_TG_IND_ADD);
    Press(page, IDC_TG_IND_ADD);
    Pick(page, IDC_TG_IND_LEFT, "POP");
    Press(page, IDC_TG_IND_ADD);
    // The list keeps the order of adding and not the field order: POPDENS comes first although POP
    // stands before it in the table. The second press for POPDENS left no extra entry.
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POPDENS", "POP"}));
    EXPECT_EQ(page->GetIndependentCount(), 2);
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_IND_REMOVE));
    // "Remove" works on the selected row, so a row is selected before each press. Row 0 is POPDENS
    // the first time and POP the second, after the list has moved up.
    page->ListSetCurSel(IDC_TG_IND_RIGHT, 0);
    Press(page, IDC_TG_IND_REMOVE);
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POP"}));
    page->ListSetCurSel(IDC_TG_IND_RIGHT, 0);
    Press(page, IDC_TG_IND_REMOVE);
    EXPECT_EQ(page->GetIndependentCount(), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_IND_REMOVE));
    // The dependent "Remove" empties the box, keeps the stored name.
    Press(page, IDC_TG_DEP_REMOVE);
    EXPECT_EQ(page->GetDependentVariable(), "");
    // The box and the stored name are separate values: GetDependentVariable follows the box,
    // GetDependentName the stored one. Code that needs to know whether a variable is chosen now
    // must not rely on the stored name.
    EXPECT_EQ(page->GetDependentName(), "CRIMES");
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DIAGNOSTICS));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DEP_REMOVE));
    // The exposure variable and the ID by index, their names from the list.
    Tick(page, IDC_TG_EXPOSURE);
    // The index counts from 0 through the fields X, Y, POP, POPDENS, CRIMES, so 2 gives POP.
    Choose(page, IDC_TG_EXPOSURE_VAR, 2);
    EXPECT_EQ(page->GetExposureVariable(), "POP");

    // Showing the page again with the same file keeps the choices...
    Pick(page, IDC_TG_IND_LEFT, "POP");
    // The independent list was emptied above, so POP is added again to give the next Show
    // something to keep.
    Press(page, IDC_TG_IND_ADD);
    Show(page);
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"POP"}));
    EXPECT_EQ(page->GetExposureVariable(), "POP");
    // ... another file holding X empties them.
    const std::string other = folder / "tracts.dbf";
    // The new table also has X and Y, so shared field names alone do not save the old choices. The
    // change of file clears them, including the stored dependent name that "Remove" had left in
    // place.
    MakeTable(other, {"X", "Y", "ARRESTS"});
    SetInputTable(dlg, 0, other);
    Show(page);
    EXPECT_TRUE(page->GetIndependentList().empty());
    EXPECT_EQ(page->GetDependentName(), "");
    EXPECT_EQ(page->GetExposureVariable(), "");
    // An index of -1 means no exposure variable, which goes with the empty name above.
    EXPECT_EQ(page->GetExposureIndex(), -1);
    EXPECT_EQ(ListItems(*page, IDC_TG_DEP_LEFT), (std::vector<std::string>{"X", "Y", "ARRESTS"}));
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, ModelRules)
{
    CMainDlg dlg;
    Page* page = OpenTicked(dlg);
    ASSERT_NE(page, nullptr);
    // "Normal (OLS)" selects "Normal" and disables the dispersion combo.
    Choose(page, IDC_TG_DEPTYPE, Index(DependentType::Normal));
    // The record holds a position in the combo, and its meaning depends on the dependent type: 3
    // is "Normal" here and "Lognormal" under the skewed type. Read the two settings together.
    EXPECT_EQ(page->GetDispersion(), 3);
    EXPECT_EQ(page->ComboGetLBText(IDC_TG_DISPERSION, page->ComboGetCurSel(IDC_TG_DISPERSION)), "Normal");
    EXPECT_EQ(page->ComboGetCount(IDC_TG_DISPERSION), 5);
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DISPERSION));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_EXPOSURE));
    // Back to "Skewed (Poisson)": index 3 now reads "Lognormal" and forces MCMC.
    Choose(page, IDC_TG_DEPTYPE, Index(DependentType::Poisson));
    // The number stays 3 while the list under it changes, so the same stored value turns into
    // "Lognormal". The rules for that dispersion must therefore run on a change of type too, not
    // just on a choice in the dispersion combo.
    EXPECT_EQ(page->GetDispersion(), 3);
    EXPECT_EQ(page->ComboGetLBText(IDC_TG_DISPERSION, page->ComboGetCurSel(IDC_TG_DISPERSION)), "Lognormal");
    EXPECT_EQ(page->GetEstimationMethod(), Index(EstimationMethod::Mcmc));
    EXPECT_EQ(page->ComboGetCurSel(IDC_TG_METHOD), Index(EstimationMethod::Mcmc));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_METHOD)) << "Lognormal, MCMC, no spatial term";
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_SPATIAL));
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_EXPOSURE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_ITERATIONS));

    // "Poisson" and "Poisson with linear correction" force MLE and "None".
    for (int dispersion : {Index(Dispersion::Poisson), Index(Dispersion::PoissonLinear)}) {
        // Each pass first builds a state that the forced rule has to undo. The order counts: Gamma
        // frees the method, MCMC then frees the spatial term, and CAR can be chosen after that.
        // Without these steps the checks for MLE and "None" could pass on values left from before.
        Choose(page, IDC_TG_DISPERSION, Index(Dispersion::Gamma));
        Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
        Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::Car));
        Choose(page, IDC_TG_DISPERSION, dispersion);
        EXPECT_EQ(page->GetEstimationMethod(), Index(EstimationMethod::Mle)) << dispersion;
        EXPECT_EQ(page->GetSpatialModel(), Index(SpatialTerm::None)) << dispersion;
        EXPECT_EQ(page->ComboGetCurSel(IDC_TG_SPATIAL), Index(SpatialTerm::None)) << dispersion;
        EXPECT_FALSE(page->IsItemEnabled(IDC_TG_METHOD)) << dispersion;
        EXPECT_FALSE(page->IsItemEnabled(IDC_TG_SPATIAL)) << dispersion;
        // The forced MLE opens the test procedure and closes the MCMC group, just as choosing MLE
        // by hand does.
        EXPECT_TRUE(page->IsItemEnabled(IDC_TG_TEST)) << dispersion;
        EXPECT_FALSE(page->IsItemEnabled(IDC_TG_ITERATIONS)) << dispersion;
    }
    // "Gamma" frees both.
    Choose(page, IDC_TG_DISPERSION, Index(Dispersion::Gamma));
    // The method is free again but still MLE from the loop, which is what lets the next step
    // choose a test procedure.
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_METHOD));
    // MCMC resets the test procedure; MLE resets the spatial term.
    Choose(page, IDC_TG_TEST, Index(TestProcedure::Backward));
    // The p-value box opens for the backward test. When MCMC puts the test back to fixed, the box
    // closes again.
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_PTOREMOVE));
    Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
    EXPECT_EQ(page->GetTestProcedure(), Index(TestProcedure::Fixed));
    EXPECT_EQ(page->ComboGetCurSel(IDC_TG_TEST), Index(TestProcedure::Fixed));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_TEST));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_PTOREMOVE));
    Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::Sar));
    Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mle));
    // The reset goes to the stored value as well as the control. If it did not, a SAR term could
    // stay hidden behind a disabled combo and still reach the run.
    EXPECT_EQ(page->GetSpatialModel(), Index(SpatialTerm::None));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_SPATIAL));

    // The spatial term sets the block sampling threshold over a typed value.
    Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
    // SAR gets 2100 like "None", so the threshold does not simply ask whether a spatial term is
    // set. Neighbouring entries differ, so each step is a real change of choice, and CAR comes
    // twice to show that the result does not depend on what was chosen before.
    const std::pair<int, int> thresholds[] = {{Index(SpatialTerm::Car), 6000}, {Index(SpatialTerm::None), 2100}, {Index(SpatialTerm::Sar), 2100},
                                              {Index(SpatialTerm::Car), 6000}};
    for (const auto& [spatial, threshold] : thresholds) {
        // 1234 is a value that neither rule produces, so a rule that failed to run would leave it
        // visible in the box.
        page->SetDlgItemText(IDC_TG_THRESHOLD, "1234");
        Choose(page, IDC_TG_SPATIAL, spatial);
        EXPECT_EQ(page->GetBlockThreshold(), threshold) << spatial;
        EXPECT_EQ(page->GetDlgItemText(IDC_TG_THRESHOLD), std::to_string(threshold)) << spatial;
    }
    // Exposure and Output Phi rules.
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_EXPOSURE_VAR));
    // The two boxes work apart from each other: ticking exposure frees its variable combo but
    // leaves the ID combo closed until "Output Phi" is ticked.
    Tick(page, IDC_TG_EXPOSURE);
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_EXPOSURE_VAR));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_IDVAR));
    Tick(page, IDC_TG_OUTPUTPHI);
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_IDVAR));
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_SAVEPHI));
    // Unticking "Calibrate model" disables every control but the box.
    Tick(page, IDC_TG_CALIBRATE, false);
    // The list includes controls that were enabled just above, such as the exposure variable, the
    // ID and the phi selector. Their own boxes are still ticked, so "Calibrate model" must
    // override them.
    for (int id : {IDC_TG_DATAFILE, IDC_TG_DEPTYPE, IDC_TG_DISPERSION, IDC_TG_METHOD, IDC_TG_SPATIAL, IDC_TG_ITERATIONS,
                   IDC_TG_EXPOSURE_VAR, IDC_TG_IDVAR, IDC_TG_SAVEPHI, IDC_TG_DIAGNOSTICS})
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, TheLockWithTheRegressionPageWorksBothWays)
{
    CMainDlg dlg;
    Page* page = OpenTicked(dlg);
    ASSERT_NE(page, nullptr);
    auto* regression = dynamic_cast<CRegression1Dlg*>(dlg.FindPage(CRegression1Dlg::kCaption));
    ASSERT_NE(regression, nullptr);
    dlg.ShowPage(dlg.FindPageIndex(CRegression1Dlg::kCaption));
    Pump(20);
    // With these same arguments the box becomes enabled once the lock is gone, as the later call
    // shows. Its disabled state just below is therefore due to the lock and not to the arguments.
    regression->EnableControls(true, true, false, false, false, false, false);
    // This page was ticked when opened: the Regression I box is locked.
    EXPECT_TRUE(regression->IsCalibrateLocked());
    EXPECT_FALSE(regression->IsItemEnabled(IDC_SR_CALIBRATE));
    // Unticking here frees it; ticking there locks this page, whose box
    // stays cleared when freed again.
    Tick(page, IDC_TG_CALIBRATE, false);
    EXPECT_FALSE(regression->IsCalibrateLocked());
    // The lock flag drops as soon as the other box is cleared. The enabled states are then
    // computed again by this call before they are read.
    regression->EnableControls(true, true, false, false, false, false, false);
    EXPECT_TRUE(regression->IsItemEnabled(IDC_SR_CALIBRATE));
    Tick(page, IDC_TG_CALIBRATE, true);
    EXPECT_TRUE(regression->IsCalibrateLocked());
    // The Regression I page locks this one while its box is ticked.
    Tick(page, IDC_TG_CALIBRATE, false);
    Tick(regression, IDC_SR_CALIBRATE, true);
    EXPECT_TRUE(page->IsCalibrateLocked());
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_DEPTYPE));
    // Showing the page computes its enabled states afresh, so this checks that the lock is taken
    // into account there and not just at the moment it was set.
    Show(page);
    EXPECT_FALSE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    Tick(regression, IDC_SR_CALIBRATE, false);
    EXPECT_FALSE(page->IsCalibrateLocked());
    // Releasing the lock gives back the right to tick the box but does not tick it, so the two
    // pages cannot both end up calibrating.
    EXPECT_FALSE(page->GetCalibrateModel());
    Show(page);
    EXPECT_TRUE(page->IsItemEnabled(IDC_TG_CALIBRATE));
    // Locking while this box is ticked clears it; unlocking leaves it cleared.
    Tick(page, IDC_TG_CALIBRATE, true);
    // The lock is set directly here, without the other page. Both the stored setting and the
    // visible box must be cleared, since a mismatch would let a run follow a box that looks empty.
    page->SetCalibrateLocked(true);
    EXPECT_FALSE(page->GetCalibrateModel());
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_TG_CALIBRATE), BST_UNCHECKED);
    page->SetCalibrateLocked(false);
    EXPECT_FALSE(page->GetCalibrateModel());
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, ParameterFilesRestoreEverySavedSettingAndNothingElse)
{
    // The path is declared outside the inner block because the second dialog loads the same file
    // after the first one is gone.
    const std::string saved = folder / "saved.param";
    {
        CMainDlg dlg;
        Page* page = OpenTicked(dlg, {"X", "Y", "CRIMES", "POP", "INCOME", "ID"});
        ASSERT_NE(page, nullptr);
        Choose(page, IDC_TG_MODELTYPE, Index(TripModelType::Destination));
        // The blanks around the value are there to be trimmed: both the file and the reloaded page
        // must give "0,-1".
        page->SetDlgItemText(IDC_TG_MISSING, "  0,-1  ");
        Pick(page, IDC_TG_DEP_LEFT, "CRIMES");
        Press(page, IDC_TG_DEP_ADD);
        Tick(page, IDC_TG_DIAGNOSTICS);
        // INCOME is added before POP although POP comes first in the table, so the file and the
        // reload must keep the chosen order.
        for (const char* name : {"INCOME", "POP"}) {
            Pick(page, IDC_TG_IND_LEFT, name);
            Press(page, IDC_TG_IND_ADD);
        }
        // The method comes before the spatial term, because MLE would reset the term to "None".
        // Choosing CAR also writes the 6000 that is expected as the saved block threshold.
        Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
        Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::Car));
        Tick(page, IDC_TG_EXPOSURE);
        Choose(page, IDC_TG_EXPOSURE_VAR, 3);
        // These numbers differ from the defaults 25000, 5000 and 25, so a setting that was lost
        // and fell back to its default would be noticed after loading.
        page->SetDlgItemText(IDC_TG_ITERATIONS, "30000");
        page->SetDlgItemText(IDC_TG_BURNIN, "3000");
        page->SetDlgItemText(IDC_TG_SAMPLES, "10");
        Tick(page, IDC_TG_EXPANDED);
        // Not stored: the Output Phi box, "ID:", the phi selector and the
        // Advanced options values.
        Tick(page, IDC_TG_OUTPUTPHI);
        Choose(page, IDC_TG_IDVAR, 5);
        // The phi file and the rho of 0.9 are set to unusual values on purpose. If either were
        // saved, the search for "phi.dbf" or the check for rho 0.5 would fail.
        page->GetPhiOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        page->GetPhiOutput().SetFileName(folder / "phi.dbf");
        page->GetCoefficientOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        page->GetCoefficientOutput().SetFileName(folder / "coeff.dbf");
        page->GetSpatialDialog().Params().rho = 0.9;
        ASSERT_TRUE(dlg.SaveParameters(saved));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    const auto keys = IniSectionKeys(text, "Calibrate model");
    std::vector<std::string> order;
    // Keys that begin with CTDsave belong to the coefficient output selector and are left out, so
    // the expected list holds the page's own keys in file order. The numbered name keys follow the
    // count of independents, here 0 and 1.
    for (const auto& [key, value] : keys)
        if (key.rfind("CTDsave", 0) != 0)
            order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "CTDcalimodel", "CTDfileindex", "CTDfilenum", "CTDmodeltype", "CTDfilter",
                         "CTDdependvarlist", "CTDdispersiondiag", "CTDindependvarnum", "CTDindependvarname0",
                         "CTDindependvarname1", "CTDlinkfunc", "CTDdispersionestimate", "CTDestimationmethod",
                         "CTDautoestimate", "CTDtestprocedure", "CTDpvalue", "CTDcalcintercept", "CTDexpandedoutput",
                         "CTDcalcExposure", "CTDvvar", "CTDiternum", "CTDburnin", "CTDblocksize",
                         "CTDblockthreshold", "CTDsamplenum"}));
    // front() on an empty vector is undefined, so the test stops here if the section was not
    // found.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front().first, "CTDsaveestimateparamout_filetype");
    // The map loses the file order, which is why the order was checked on the vector first. A
    // missing key reads as an empty string here and so shows up as a failed comparison.
    std::map<std::string, std::string> value(keys.begin(), keys.end());
    EXPECT_EQ(value["CTDfilter"], "0,-1");
    EXPECT_EQ(value["CTDindependvarname0"], "INCOME");
    EXPECT_EQ(value["CTDindependvarname1"], "POP");
    // The exposure variable is saved by its position while the independents are saved by name.
    // Position 3 in X, Y, CRIMES, POP is POP, so reloading gives the same variable only while the
    // table keeps its field order.
    EXPECT_EQ(value["CTDvvar"], "3");
    EXPECT_EQ(value["CTDblockthreshold"], "6000");
    EXPECT_EQ(text.find("phi.dbf"), std::string::npos);

    // A fresh main dialog loads it: every stored setting back, the rest at
    // its defaults.
    CMainDlg dlg;
    Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(saved));
    // The page is shown after loading so that its lists are filled from the table; the saved index
    // 3 can then be turned back into the name POP.
    Show(page);
    EXPECT_TRUE(page->GetCalibrateModel());
    EXPECT_EQ(page->GetModelType(), Index(TripModelType::Destination));
    EXPECT_EQ(page->GetMissingValues(), "0,-1");
    EXPECT_EQ(page->GetDependentVariable(), "CRIMES");
    EXPECT_TRUE(page->GetDiagnostics());
    EXPECT_EQ(page->GetIndependentList(), (std::vector<std::string>{"INCOME", "POP"}));
    EXPECT_EQ(ListItems(*page, IDC_TG_IND_RIGHT), (std::vector<std::string>{"INCOME", "POP"}));
    EXPECT_EQ(page->GetEstimationMethod(), Index(EstimationMethod::Mcmc));
    EXPECT_EQ(page->GetSpatialModel(), Index(SpatialTerm::Car));
    EXPECT_TRUE(page->GetExposure());
    EXPECT_EQ(page->GetExposureIndex(), 3);
    EXPECT_EQ(page->GetExposureVariable(), "POP");
    EXPECT_EQ(page->GetIterations(), 30000);
    EXPECT_EQ(page->GetBurnIn(), 3000);
    EXPECT_EQ(page->GetSamplesDrawn(), 10);
    EXPECT_TRUE(page->GetExpandedOutput());
    EXPECT_EQ(page->GetCoefficientOutput().GetFileName(), folder / "coeff.dbf");
    // From here on the checks cover what the file does not carry: these settings must be at their
    // defaults, although the first dialog had changed them.
    EXPECT_FALSE(page->GetOutputPhi());
    EXPECT_EQ(page->GetIdIndex(), -1);
    EXPECT_EQ(page->GetIdVariable(), "");
    EXPECT_EQ(page->GetPhiOutput().GetFormatCode(), 0);
    EXPECT_DOUBLE_EQ(page->GetSpatialParams().rho, 0.5);
    // Saved again, the section is the same.
    const std::string again = folder / "again.param";
    ASSERT_TRUE(dlg.SaveParameters(again));
    // The vectors of pairs are compared, so the keys, their values and their order must all match.
    // A setting that was loaded but altered on the way would show here even without a check of its
    // own.
    EXPECT_EQ(IniSectionKeys(ReadAll(again), "Calibrate model"), keys);
    dlg.Cleanup();
}


TEST_F(TravelDemandPageTest, ComputeStartsTheRoutineOfTheModelAndTheDiagnostics)
{
    CMainDlg dlg;
    Page* page = OpenTicked(dlg);
    ASSERT_NE(page, nullptr);
    // The helper returns a value, so it uses EXPECT and an if, since ASSERT macros need a void
    // function. A missing plan counts as a failure, while a plan without routines gives an empty
    // list.
    auto planned = [&dlg] {
        std::vector<std::string> out;
        std::optional<CRunPlan> plan = PlanRun(dlg);
        EXPECT_TRUE(plan);
        if (plan)
            for (const CRoutineLaunch& launch : plan->routines) {
                // The name is stored before the routine is created, so that out.back() in the
                // failure message names the routine concerned.
                out.push_back(launch.routineClass.name);
                // The row's class makes its routine from the page's record.
                EXPECT_TRUE(launch.routineClass.create(launch.settings.get(), plan->context)) << out.back();
            }
        return out;
    };
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcCaliTripGeneration"}));
    // "Diagnostics" stays ticked for the rest of the test, which is why CCalcSkewness follows the
    // calibration routine in the later lists.
    Tick(page, IDC_TG_DIAGNOSTICS);
    Choose(page, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
    Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::Sar));
    // SAR takes the spatial routine, as CAR does.
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcCaliTripGenerationCAR", "CCalcSkewness"}));
    // Without a spatial term the Poisson-Gamma calibration of the tab.
    Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::None));
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcCaliTripGenerationMCMC", "CCalcSkewness"}));
    // The lognormal dispersion with SAR takes the spatial lognormal routine.
    Choose(page, IDC_TG_DISPERSION, Index(Dispersion::NormalError));
    // The term is chosen again because it was set to "None" just above. Dispersion and spatial
    // term together decide the routine: SAR with Gamma gave the CAR routine, and here it gives the
    // spatial lognormal one.
    Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::Sar));
    EXPECT_EQ(planned(), (std::vector<std::string>{"CCalcCaliTripGenerationSpatialLognormal", "CCalcSkewness"}));
    Choose(page, IDC_TG_DISPERSION, Index(Dispersion::Gamma));
    Choose(page, IDC_TG_SPATIAL, Index(SpatialTerm::None));
    // The pointer must stay alive while the record is read, because the cast below only looks into
    // the same object and does not own it.
    std::shared_ptr<const CRoutineSettings> settings = page->MakeRunSettings(CRunContext{});
    const auto* record = dynamic_cast<const CTripGenSettings*>(settings.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Index(record->estimationMethod), Index(EstimationMethod::Mcmc));
    // Choosing "None" just before wrote 2100 over the opening 6000, so this shows that the record
    // takes the current threshold and not the default.
    EXPECT_EQ(record->blockThreshold, 2100);
    EXPECT_DOUBLE_EQ(record->spatialParams.alpha, -1.0);
    // "Diagnostics" without "Calibrate model" starts nothing.
    Tick(page, IDC_TG_CALIBRATE, false);
    // An empty list is the right result only together with a valid plan, since the helper reports
    // a missing plan as a failure of its own.
    EXPECT_TRUE(planned().empty());
    dlg.Cleanup();
}
