// The trip-generation "Calibrate model" page's enabling rules: each control
// follows the record, so a sequence of clicks ends with the controls a fresh
// load of the same record opens.
#include "tests/routines/common/page/EnablingSnapshot.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
using Page = CTripGenCalibrateDlg;

struct RuleCase {
    const char* name;
    // From a shown page with "Calibrate model" ticked.
    std::function<void(Page*)> clicks;
    // Controls and whether each is open at the end.
    std::vector<std::pair<int, bool>> open;
    // The record survives a parameter file (a removed dependent variable
    // does not: the file keeps its name and a load chooses it again).
    bool roundTrips = true;
};

// The case by its name in failure messages.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

void SetBox(Page* page, int box, bool on)
{
    page->CheckDlgButton(box, on ? BST_CHECKED : BST_UNCHECKED);
    page->NotifyCommand(static_cast<unsigned>(box), BN_CLICKED);
}

void Choose(Page* page, int combo, int entry)
{
    page->ComboSetCurSel(combo, entry);
    page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
}

// "Calibrate model" unticked and ticked again.
void Retick(Page* page)
{
    SetBox(page, IDC_TG_CALIBRATE, false);
    SetBox(page, IDC_TG_CALIBRATE, true);
}

void Add(Page* page, int left, int add, const std::string& name)
{
    for (int i = 0; i < page->ListGetCount(left); ++i)
        if (page->ListGetText(left, i) == name) {
            page->ListSetCurSel(left, i);
            page->NotifyCommand(static_cast<unsigned>(left), LBN_SELCHANGE);
        }
    page->NotifyCommand(static_cast<unsigned>(add), BN_CLICKED);
}

const RuleCase kCases[] = {
    {"a normal dependent variable keeps the dispersion closed",
        [](Page* p) {
            Choose(p, IDC_TG_DEPTYPE, Index(DependentType::Normal));
            Retick(p);
        },
        {{IDC_TG_DISPERSION, false}, {IDC_TG_METHOD, true}, {IDC_TG_MODELTYPE, true}}},
    {"a Poisson dispersion keeps the method and the spatial term closed",
        [](Page* p) {
            Choose(p, IDC_TG_DISPERSION, Index(Dispersion::Poisson));
            Retick(p);
        },
        {{IDC_TG_DISPERSION, true}, {IDC_TG_METHOD, false}, {IDC_TG_SPATIAL, false}, {IDC_TG_TEST, true}}},
    {"a lognormal dispersion keeps the method closed until a spatial term",
        [](Page* p) {
            Choose(p, IDC_TG_DISPERSION, Index(Dispersion::Lognormal));
            Retick(p);
        },
        {{IDC_TG_METHOD, false}, {IDC_TG_SPATIAL, true}, {IDC_TG_ITERATIONS, true}, {IDC_TG_OUTPUTPHI, true}}},
    {"a lognormal dispersion with SAR opens the method",
        [](Page* p) {
            Choose(p, IDC_TG_DISPERSION, Index(Dispersion::Lognormal));
            Choose(p, IDC_TG_SPATIAL, Index(SpatialTerm::Sar));
            Retick(p);
        },
        {{IDC_TG_METHOD, true}}},
    {"a removed dependent variable keeps Diagnostics closed",
        [](Page* p) {
            Add(p, IDC_TG_DEP_LEFT, IDC_TG_DEP_ADD, "CRIMES");
            p->NotifyCommand(IDC_TG_DEP_REMOVE, BN_CLICKED);
            Retick(p);
        },
        {{IDC_TG_DIAGNOSTICS, false}, {IDC_TG_DEP_REMOVE, false}}, false},
    {"the chosen variables keep Diagnostics and the Remove buttons open",
        [](Page* p) {
            Add(p, IDC_TG_DEP_LEFT, IDC_TG_DEP_ADD, "CRIMES");
            Add(p, IDC_TG_IND_LEFT, IDC_TG_IND_ADD, "POP");
            Retick(p);
        },
        {{IDC_TG_DIAGNOSTICS, true}, {IDC_TG_DEP_REMOVE, true}, {IDC_TG_IND_REMOVE, true}}},
    {"the exposure box keeps its variable open",
        [](Page* p) {
            Choose(p, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
            SetBox(p, IDC_TG_EXPOSURE, true);
            Retick(p);
        },
        {{IDC_TG_EXPOSURE, true}, {IDC_TG_EXPOSURE_VAR, true}}},
    {"the chains reset the test procedure and close the P-to-remove",
        [](Page* p) {
            Choose(p, IDC_TG_TEST, Index(TestProcedure::Backward));
            Choose(p, IDC_TG_METHOD, Index(EstimationMethod::Mcmc));
            Choose(p, IDC_TG_METHOD, Index(EstimationMethod::Mle));
        },
        {{IDC_TG_TEST, true}, {IDC_TG_PTOREMOVE, false}}},
    {"a box freed by the Regression I page is open again",
        [](Page* p) {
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
    std::map<int, bool> clicked;
    {
        CMainDlg dlg;
        Page* page = OpenTicked(dlg);
        ASSERT_NE(page, nullptr);
        c.clicks(page);
        for (const auto& [control, open] : c.open)
            EXPECT_EQ(page->IsItemEnabled(control), open) << control;
        clicked = EnablingOf(*page);
        // Shown again: the same.
        Show(page);
        EXPECT_EQ(EnablingOf(*page), clicked);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    if (!c.roundTrips)
        return;
    CMainDlg dlg;
    Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, folder / "zones.dbf");
    Show(page);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(EnablingOf(*page), clicked);
    // Shown again: the same.
    Show(page);
    EXPECT_EQ(EnablingOf(*page), clicked);
    dlg.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(Cases, TripGenRulesTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });
