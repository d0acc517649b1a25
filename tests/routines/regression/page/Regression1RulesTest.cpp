// The Regression I page's enabling rules: each control follows the record,
// so a sequence of clicks ends with the controls a fresh load of the same
// record opens.
#include "tests/routines/common/page/EnablingRuleCases.h"
#include "tests/routines/regression/page/RegressionPageFixture.h"

namespace {
using namespace enabling_clicks;
using RuleCase = EnablingRuleCase<Page>;

// "Calibrate model" unticked and ticked again.
void Retick(Page* page)
{
    // The qualifier is needed: the one-argument Retick of this file hides the two-argument one
    // brought in by the using-directive, so a plain call would not compile.
    enabling_clicks::Retick(page, IDC_SR_CALIBRATE);
}

// Each case gives its clicks and the controls it cares about, with true for open; a control it
// leaves out is not claimed either way. Entry numbers count from 0 in the combo boxes, so
// dependent type 1 is "Normal (OLS)" and dispersion 3 is "Lognormal". A closing Retick makes the
// page set its controls anew, so a rule applied only by the last click would show up.
const RuleCase kCases[] = {
    {"a normal dependent variable keeps the dispersion closed",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_DEPTYPE, 1);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, true}, {IDC_SR_DEPTYPE, true}}},
    {"a Poisson dispersion keeps the method and the spatial term closed",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_DISPERSION, 1);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, true}, {IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, false}, {IDC_SR_TEST, true}}},
    {"a lognormal dispersion keeps the method closed until a spatial term",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_DISPERSION, 3);
            Retick(p);
        },
        {{IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, true}, {IDC_SR_ITERATIONS, true}, {IDC_SR_TEST, false}}},
    {"a lognormal dispersion with CAR opens the method",
        [](Page* p) {
            // The dispersion comes first: the case above shows that it closes the method but
            // leaves the spatial term open, and choosing that term then opens the method.
            ChooseEntry(p, IDC_SR_DISPERSION, 3);
            ChooseEntry(p, IDC_SR_SPATIAL, 1);
            Retick(p);
        },
        {{IDC_SR_METHOD, true}, {IDC_SR_OUTPUTPHI, true}}},
    {"a probit model keeps the dispersion and the method closed",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_DEPTYPE, 2);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, false}}},
    {"a logit model keeps the empty dispersion closed",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_DEPTYPE, 3);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, true}}},
    {"the chosen variables keep their Remove buttons open",
        [](Page* p) {
            AddName(p, IDC_SR_DEP_LEFT, IDC_SR_DEP_ADD, "CRIMES");
            AddName(p, IDC_SR_IND_LEFT, IDC_SR_IND_ADD, "POP");
            Retick(p);
        },
        {{IDC_SR_DEP_REMOVE, true}, {IDC_SR_IND_REMOVE, true}}},
    {"the exposure box keeps its variable open",
        [](Page* p) {
            ChooseEntry(p, IDC_SR_METHOD, 1);
            SetBox(p, IDC_SR_EXPOSURE, true);
            Retick(p);
        },
        {{IDC_SR_EXPOSURE, true}, {IDC_SR_EXPOSURE_VAR, true}, {IDC_SR_SPATIAL, true}}},
    {"maximum likelihood closes the Output Phi box and its ID",
        [](Page* p) {
            // Method 1 is chosen first because the spatial term is closed under method 0. There is
            // no Retick at the end, so the return to method 0 must itself close the controls.
            ChooseEntry(p, IDC_SR_METHOD, 1);
            ChooseEntry(p, IDC_SR_SPATIAL, 1);
            SetBox(p, IDC_SR_OUTPUTPHI, true);
            ChooseEntry(p, IDC_SR_METHOD, 0);
        },
        {{IDC_SR_OUTPUTPHI, false}, {IDC_SR_IDVAR, false}, {IDC_SR_SAVEPHI, false}, {IDC_SR_SPATIAL, false}}},
    {"the chains reset the test procedure and close the P-to-remove",
        [](Page* p) {
            // Going to the chains and back leaves the P-to-remove closed, which shows that test
            // entry 1 did not survive the trip.
            ChooseEntry(p, IDC_SR_TEST, 1);
            ChooseEntry(p, IDC_SR_METHOD, 1);
            ChooseEntry(p, IDC_SR_METHOD, 0);
        },
        {{IDC_SR_TEST, true}, {IDC_SR_PTOREMOVE, false}}},
    {"a box freed by the other page is open again",
        [](Page* p) {
            // Releasing the lock opens the box itself but not the settings under it, although the
            // box was ticked before the lock.
            p->SetCalibrateMode(true);
            p->SetCalibrateMode(false);
        },
        {{IDC_SR_CALIBRATE, true}, {IDC_SR_DEPTYPE, false}, {IDC_SR_DISPERSION, false}}},
};

class Regression1RulesTest : public Regression1Test, public testing::WithParamInterface<RuleCase> {
protected:
    // CRIMES and POP must stay in this table, since a case picks them by name.
    std::string MakeInput()
    {
        const std::string table = folder / "crimes.dbf";
        MakeTable(table, {"X", "Y", "CRIMES", "POP"});
        return table;
    }
};
} // namespace

// The first dialog performs the clicks and saves the record; the second loads that file, and both
// are held against the same map of control states.
TEST_P(Regression1RulesTest, ClicksEndWhereAFreshLoadOfTheRecordStarts)
{
    const RuleCase& c = GetParam();
    const std::string table = MakeInput();
    const std::string file = folder / "rules.param";
    // Returns null when the page did not open and leaves the assertion to the caller, because
    // ASSERT macros work only in functions that return void.
    const auto openShown = [&table](CMainDlg& dlg) {
        Page* page = Open(dlg);
        if (page) {
            SetInputTable(dlg, 0, table);
            Show(page);
        }
        return page;
    };
    const auto show = [](Page* page) { Show(page); };
    std::map<int, bool> clicked;
    {
        // The inner scope destroys this dialog before the second is built, so only the file and
        // the map pass from one to the other.
        CMainDlg dlg;
        Page* page = openShown(dlg);
        ASSERT_NE(page, nullptr);
        Tick(page);
        clicked = RunClicks(page, c);
        ExpectOpenAsClicked(page, clicked, show);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    if (!c.roundTrips)
        return;
    CMainDlg dlg;
    Page* page = openShown(dlg);
    ASSERT_NE(page, nullptr);
    // The second page already has the same table shown, so what differs from the first is how its
    // record was filled, by loading instead of clicking.
    ASSERT_TRUE(page->LoadParameters(file));
    ExpectOpenAsClicked(page, clicked, show);
    dlg.Cleanup();
}

// Cases are named by their index because their descriptions hold spaces, which a test name may
// not; inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Regression1RulesTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });
