// The Regression I page's enabling rules: each control follows the record,
// so a sequence of clicks ends with the controls a fresh load of the same
// record opens.
#include "tests/routines/common/page/EnablingSnapshot.h"
#include "tests/routines/regression/page/RegressionPageFixture.h"

namespace {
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
    SetBox(page, IDC_SR_CALIBRATE, false);
    SetBox(page, IDC_SR_CALIBRATE, true);
}

void Add(Page* page, int left, int add, const std::string& name)
{
    for (int i = 0; i < page->ListGetCount(left); ++i)
        if (page->ListGetText(left, i) == name)
            page->ListSetCurSel(left, i);
    page->NotifyCommand(static_cast<unsigned>(add), BN_CLICKED);
}

const RuleCase kCases[] = {
    {"a normal dependent variable keeps the dispersion closed",
        [](Page* p) {
            Choose(p, IDC_SR_DEPTYPE, 1);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, true}, {IDC_SR_DEPTYPE, true}}},
    {"a Poisson dispersion keeps the method and the spatial term closed",
        [](Page* p) {
            Choose(p, IDC_SR_DISPERSION, 1);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, true}, {IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, false}, {IDC_SR_TEST, true}}},
    {"a lognormal dispersion keeps the method closed until a spatial term",
        [](Page* p) {
            Choose(p, IDC_SR_DISPERSION, 3);
            Retick(p);
        },
        {{IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, true}, {IDC_SR_ITERATIONS, true}, {IDC_SR_TEST, false}}},
    {"a lognormal dispersion with CAR opens the method",
        [](Page* p) {
            Choose(p, IDC_SR_DISPERSION, 3);
            Choose(p, IDC_SR_SPATIAL, 1);
            Retick(p);
        },
        {{IDC_SR_METHOD, true}, {IDC_SR_OUTPUTPHI, true}}},
    {"a probit model keeps the dispersion and the method closed",
        [](Page* p) {
            Choose(p, IDC_SR_DEPTYPE, 2);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, false}, {IDC_SR_SPATIAL, false}}},
    {"a logit model keeps the empty dispersion closed",
        [](Page* p) {
            Choose(p, IDC_SR_DEPTYPE, 3);
            Retick(p);
        },
        {{IDC_SR_DISPERSION, false}, {IDC_SR_METHOD, true}}},
    {"the chosen variables keep their Remove buttons open",
        [](Page* p) {
            Add(p, IDC_SR_DEP_LEFT, IDC_SR_DEP_ADD, "CRIMES");
            Add(p, IDC_SR_IND_LEFT, IDC_SR_IND_ADD, "POP");
            Retick(p);
        },
        {{IDC_SR_DEP_REMOVE, true}, {IDC_SR_IND_REMOVE, true}}},
    {"the exposure box keeps its variable open",
        [](Page* p) {
            Choose(p, IDC_SR_METHOD, 1);
            SetBox(p, IDC_SR_EXPOSURE, true);
            Retick(p);
        },
        {{IDC_SR_EXPOSURE, true}, {IDC_SR_EXPOSURE_VAR, true}, {IDC_SR_SPATIAL, true}}},
    {"maximum likelihood closes the Output Phi box and its ID",
        [](Page* p) {
            Choose(p, IDC_SR_METHOD, 1);
            Choose(p, IDC_SR_SPATIAL, 1);
            SetBox(p, IDC_SR_OUTPUTPHI, true);
            Choose(p, IDC_SR_METHOD, 0);
        },
        {{IDC_SR_OUTPUTPHI, false}, {IDC_SR_IDVAR, false}, {IDC_SR_SAVEPHI, false}, {IDC_SR_SPATIAL, false}}},
    {"the chains reset the test procedure and close the P-to-remove",
        [](Page* p) {
            Choose(p, IDC_SR_TEST, 1);
            Choose(p, IDC_SR_METHOD, 1);
            Choose(p, IDC_SR_METHOD, 0);
        },
        {{IDC_SR_TEST, true}, {IDC_SR_PTOREMOVE, false}}},
    {"a box freed by the other page is open again",
        [](Page* p) {
            p->SetCalibrateMode(true);
            p->SetCalibrateMode(false);
        },
        {{IDC_SR_CALIBRATE, true}, {IDC_SR_DEPTYPE, false}, {IDC_SR_DISPERSION, false}}},
};

class Regression1RulesTest : public Regression1Test, public testing::WithParamInterface<RuleCase> {
protected:
    std::string MakeInput()
    {
        const std::string table = folder / "crimes.dbf";
        MakeTable(table, {"X", "Y", "CRIMES", "POP"});
        return table;
    }
};
} // namespace

TEST_P(Regression1RulesTest, ClicksEndWhereAFreshLoadOfTheRecordStarts)
{
    const RuleCase& c = GetParam();
    const std::string table = MakeInput();
    const std::string file = folder / "rules.param";
    std::map<int, bool> clicked;
    {
        CMainDlg dlg;
        Page* page = Open(dlg);
        ASSERT_NE(page, nullptr);
        SetInputTable(dlg, 0, table);
        Show(page);
        Tick(page);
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
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, table);
    Show(page);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(EnablingOf(*page), clicked);
    // Shown again: the same.
    Show(page);
    EXPECT_EQ(EnablingOf(*page), clicked);
    dlg.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(Cases, Regression1RulesTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });
