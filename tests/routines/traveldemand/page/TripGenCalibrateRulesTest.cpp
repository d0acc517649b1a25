// The trip-generation "Calibrate model" page's enabling rules: each control
// follows the record, so a sequence of clicks ends with the controls a fresh
// load of the same record opens.
#include "tests/routines/common/page/EnablingRuleCases.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
using Page = CTripGenCalibrateDlg;

using namespace enabling_clicks;
using RuleCase = EnablingRuleCase<Page>;

// "Calibrate model" unticked and ticked again.
void Retick(Page* page)
{
    // The qualification is needed: inside this namespace a bare Retick finds this one-argument
    // wrapper first and hides the shared two-argument one.
    enabling_clicks::Retick(page, IDC_TG_CALIBRATE);
}

// A row holds its name, the clicks, the controls expected open (true) or closed (false), and
// optionally a last flag; false there ends the test after the save, with no reload.
const RuleCase kCases[] = {
    {"a normal dependent variable keeps the dispersion closed",
        [](Page* p) {
            ChooseEntry(p, IDC_TG_DEPTYPE, Index(DependentType::Normal));
            Retick(p);
        },
        {{IDC_TG_DISPERSION, false}, {IDC_TG_METHOD, true}, {IDC_TG_MODELTYPE, true}}},
    {"a Poisson dispersion keeps the method and the spatial term closed",
        [](Page* p) {
            ChooseEntry(p, IDC_TG_DISPERSION, Index(Dispersion::Poisson));
            Retick(p);
        },
        {{IDC_TG_DISPERSION, true}, {IDC_TG_METHOD, false}, {IDC_TG_SPATIAL, false}, {IDC_TG_TEST, true}}},
    {"a lognormal dispersion keeps the method closed until a spatial term",
        [](Page* p) {
            ChooseEntry(p, IDC_TG_DISPERSION, Index(Dispersion::NormalError));
            Retick(p);
        },
        {{IDC_TG_METHOD, false}, {IDC_TG_SPATIAL, true}, {IDC_TG_ITERATIONS, true}, {IDC_TG_OUTPUTPHI, true}}},
    {"a lognormal dispersion with SAR opens the method",
        [](Page* p) {
            ChooseEntry(p, IDC_TG_DISPERSION, Index(Dispersion::NormalError));
            // The dispersion has to come first: the rows above expect the spatial term closed
            // under Poisson and open under NormalError.
            ChooseEntry(p, IDC_TG_SPATIAL, Index(SpatialTerm::Sar));
            Retick(p);
        },
        {{IDC_TG_METHOD, true}}},
    {"a removed dependent variable keeps Diagnostics closed",
        [](Page* p) {
            AddName(p, IDC_TG_DEP_LEFT, IDC_TG_DEP_ADD, "CRIMES");
            // This takes out the only name added, so the list is empty again and the Remove button
            // is expected closed with Diagnostics.
            p->NotifyCommand(IDC_TG_DEP_REMOVE, BN_CLICKED);
            Retick(p);
        },
        {{IDC_TG_DIAGNOSTICS, false}, {IDC_TG_DEP_REMOVE, false}}, false},
    {"the chosen variables keep Diagnostics and the Remove buttons open",
        [](Page* p) {
            AddName(p, IDC_TG_DEP_LEFT, IDC_TG_DEP_ADD, "CRIMES");
            AddName(p, IDC_TG_IND_LEFT, IDC_TG_IND_ADD, "POP");
            Retick(p);
        },
        {{IDC_TG_DIAGNOSTICS, true}, {IDC_TG_DEP_REMOVE, true}, {IDC_TG_IND_REMOVE, true}}},
    {"the exposure box keeps its variable open",
        [](Page* p) {
            ChooseEntry(p, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
            SetBox(p, IDC_TG_EXPOSURE, true);
            Retick(p);
        },
        {{IDC_TG_EXPOSURE, true}, {IDC_TG_EXPOSURE_VAR, true}}},
    {"the chains reset the test procedure and close the P-to-remove",
        [](Page* p) {
            // Backward is picked first so that the switch to Mcmc has a choice to reset. Going
            // back to Mle reopens the test list but does not bring Backward back, so P-to-remove
            // stays closed. There is no Retick, so the state checked is the one the method changes
            // leave.
            ChooseEntry(p, IDC_TG_TEST, Index(TestProcedure::Backward));
            ChooseEntry(p, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
            ChooseEntry(p, IDC_TG_METHOD, Index(EstimationMethod::Mle));
        },
        {{IDC_TG_TEST, true}, {IDC_TG_PTOREMOVE, false}}},
    {"a box freed by the Regression I page is open again",
        [](Page* p) {
            // The page starts ticked, yet after the lock and unlock only the box itself is
            // expected open; the controls that depend on it stay closed.
            p->SetCalibrateLocked(true);
            p->SetCalibrateLocked(false);
        },
        {{IDC_TG_CALIBRATE, true}, {IDC_TG_DEPTYPE, false}, {IDC_TG_MISSING, false}}},
};

class TripGenRulesTest : public TravelDemandPageTest, public testing::WithParamInterface<RuleCase> { };
} // namespace

TEST_P(TripGenRulesTest, ClicksEndWhereAFreshLoadOfTheRecordStarts)
{
    const RuleCase& c = GetParam();
    const std::string file = folder / "rules.param";
    const auto show = [](Page* page) { Show(page); };
    // Declared outside the block because the states reached by clicking must outlive the first
    // dialog, to be compared with the second page.
    std::map<int, bool> clicked;
    {
        CMainDlg dlg;
        Page* page = OpenTicked(dlg);
        ASSERT_NE(page, nullptr);
        clicked = RunClicks(page, c);
        ExpectOpenAsClicked(page, clicked, show);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    if (!c.roundTrips)
        return;
    // A fresh page over the same zone table.
    CMainDlg dlg;
    // Opened without ticking, unlike the first page, so a ticked state can only come from the
    // loaded file.
    Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, folder / "zones.dbf");
    Show(page);
    // The load comes last, after the table and the first Show, so the record decides the final
    // state of the controls.
    ASSERT_TRUE(page->LoadParameters(file));
    ExpectOpenAsClicked(page, clicked, show);
    dlg.Cleanup();
}

// Test names allow no spaces, so the index stands in for the row's text: Case4 is the removed
// dependent variable. A row inserted higher up renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TripGenRulesTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });
