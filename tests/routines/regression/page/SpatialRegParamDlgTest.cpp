// The spatial regression parameter dialog: its defaults, the unit defaults,
// the decay's enabling and what the Regression I page keeps of it.
#include "tests/routines/regression/page/RegressionPageFixture.h"

#include <cstdlib>

#include <QApplication>
#include <QLabel>

#include "routines/common/page/SpatialRegParamDlg.h"

namespace {
// Reads a control's text as a double. strtod gives 0.0 for empty or non-numeric text, which would
// not match the nonzero numbers expected below. The comparisons can be exact, since the text
// "0.005" parses to the same double as the literal 0.005.
double Number(const CDialog& dlg, int id)
{
    return std::strtod(dlg.GetDlgItemText(id).c_str(), nullptr);
}
} // namespace

TEST_F(Regression1Test, SpatialDialogDefaultsAndUnits)
{
    CSpatialRegParamDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetParams().alpha, -2.0);
    // The constructor leaves alpha at -2.0 and this call replaces it with -1.0. It runs before
    // Create, so the alpha control is expected to show -1.
    dlg.SetDefaultAlpha();
    EXPECT_EQ(dlg.GetParams().alpha, -1.0);
    ASSERT_TRUE(dlg.Create(IDD_SPATIAL_REG_PARAM, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(Number(dlg, IDC_SRP_TAUPSI), 1.0);
    EXPECT_EQ(Number(dlg, IDC_SRP_RHO), 0.5);
    EXPECT_EQ(Number(dlg, IDC_SRP_TAUPHI), 1.0);
    EXPECT_EQ(Number(dlg, IDC_SRP_ALPHA), -1.0);
    EXPECT_EQ(Number(dlg, IDC_SRP_SEARCH), 1.0);
    EXPECT_EQ(Number(dlg, IDC_SRP_ZERO), 0.005);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SRP_BETA), "");
    EXPECT_EQ(dlg.ComboGetLBText(IDC_SRP_DECAY, dlg.ComboGetCurSel(IDC_SRP_DECAY)), "Negative exponential");
    for (int id : {IDC_SRP_ALPHA_UNIT, IDC_SRP_SEARCH_UNIT, IDC_SRP_ZERO_UNIT}) {
        EXPECT_EQ(dlg.ComboGetCount(id), 5);
        EXPECT_EQ(dlg.ComboGetLBText(id, dlg.ComboGetCurSel(id)), "Miles");
    }
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_SRP_SEARCH));
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_SRP_SEARCH_UNIT));
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_SRP_ALPHA));
    // A unit change overwrites what was typed.
    const double alpha[] = {-1, -1.15, -0.0001895, -0.621, -0.000621};
    // Both tables are indexed by the unit combo's selection. Index 0 holds the numbers shown with
    // "Miles" above, and index 2 holds 26.4, which is 0.005 times 5280.
    const double zero[] = {0.005, 0.0043, 26.4, 0.008, 8};
    // The order starts away from unit 0, so the first selection is a real change, and ends on 0,
    // the alpha unit that the failed parse at the end of this test must leave in place.
    for (int unit : {4, 2, 3, 1, 0}) {
        // -7 and 99 are in neither table, so a handler that kept the typed numbers would fail the
        // checks on both the parameters and the controls.
        dlg.SetDlgItemText(IDC_SRP_ALPHA, "-7");
        dlg.SetDlgItemText(IDC_SRP_ZERO, "99");
        dlg.ComboSetCurSel(IDC_SRP_ALPHA_UNIT, unit);
        dlg.NotifyCommand(IDC_SRP_ALPHA_UNIT, CBN_SELCHANGE);
        dlg.ComboSetCurSel(IDC_SRP_ZERO_UNIT, unit);
        dlg.NotifyCommand(IDC_SRP_ZERO_UNIT, CBN_SELCHANGE);
        EXPECT_EQ(dlg.GetParams().alpha, alpha[unit]) << unit;
        EXPECT_EQ(dlg.GetParams().zeroDistanceValue, zero[unit]) << unit;
        EXPECT_EQ(Number(dlg, IDC_SRP_ALPHA), alpha[unit]) << unit;
        EXPECT_EQ(Number(dlg, IDC_SRP_ZERO), zero[unit]) << unit;
    }
    // The search distance keeps its number.
    dlg.SetDlgItemText(IDC_SRP_SEARCH, "3.5");
    dlg.ComboSetCurSel(IDC_SRP_SEARCH_UNIT, 3);
    dlg.NotifyCommand(IDC_SRP_SEARCH_UNIT, CBN_SELCHANGE);
    EXPECT_EQ(dlg.GetParams().searchDistance, 3.5);
    EXPECT_EQ(dlg.GetParams().searchDistanceUnit, 3);
    // Decays.
    struct Case {
        int decay;
        bool search, alphaOn;
    };
    // The flags say whether the search distance and alpha, with their unit combos, are enabled.
    // Decay 0 comes last and expects the same enabling as the freshly created dialog.
    for (const Case& c : {Case{2, true, false}, Case{1, true, true}, Case{0, false, true}}) {
        dlg.ComboSetCurSel(IDC_SRP_DECAY, c.decay);
        dlg.NotifyCommand(IDC_SRP_DECAY, CBN_SELCHANGE);
        EXPECT_EQ(dlg.GetParams().decay, c.decay);
        EXPECT_EQ(dlg.IsItemEnabled(IDC_SRP_SEARCH), c.search) << c.decay;
        EXPECT_EQ(dlg.IsItemEnabled(IDC_SRP_SEARCH_UNIT), c.search) << c.decay;
        EXPECT_EQ(dlg.IsItemEnabled(IDC_SRP_ALPHA), c.alphaOn) << c.decay;
        EXPECT_EQ(dlg.IsItemEnabled(IDC_SRP_ALPHA_UNIT), c.alphaOn) << c.decay;
    }
    // Not a number: the handler stops, the unit stays.
    dialogs.QueueMessageAnswer(IDOK);
    // The bad text sits in rho while the alpha unit is what changes, so the handler must read the
    // other numeric controls before it stores the new unit. The combo shows 4, but the parameter
    // stays 0.
    dlg.SetDlgItemText(IDC_SRP_RHO, "abc");
    dlg.ComboSetCurSel(IDC_SRP_ALPHA_UNIT, 4);
    dlg.NotifyCommand(IDC_SRP_ALPHA_UNIT, CBN_SELCHANGE);
    EXPECT_EQ(dialogs.Count("message"), 1);
    EXPECT_EQ(dlg.GetParams().alphaUnit, 0);
    dlg.DestroyWindow();
}

TEST_F(Regression1Test, AdvancedOptionsKeepWhatEscapeLeaves)
{
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    Show(page);
    Tick(page);
    Choose(page, IDC_SR_METHOD, 1);
    ASSERT_TRUE(page->IsItemEnabled(IDC_SR_ADVANCED));
    // Set before the button is pressed, because the page hands it to the dialog's parameters,
    // where it is read back as coordinateType.
    dlg.m_nCoordinateIndex = 1;
    CSpatialRegParamDlg& spatial = page->GetSpatialDialog();
    bool shown = false;
    // The timer is queued before the click because the click returns after the dialog has closed.
    // The lambda runs while the dialog is open, and its references to locals stay valid for that
    // time.
    QTimer::singleShot(0, [&] {
        shown = spatial.IsWindow();
        spatial.SetDlgItemText(IDC_SRP_BETA, "0.5, 3");
        // This unit change makes the handler read the controls, which is how the beta text gets
        // into the parameters although the dialog is then cancelled. Rho is typed after it and so
        // stays 0.5.
        spatial.ComboSetCurSel(IDC_SRP_ZERO_UNIT, 2);
        spatial.NotifyCommand(IDC_SRP_ZERO_UNIT, CBN_SELCHANGE);
        spatial.SetDlgItemText(IDC_SRP_RHO, "0.9");
        spatial.OnCancel(); // Escape: the rho typed last is not read
    });
    page->NotifyCommand(IDC_SR_ADVANCED, BN_CLICKED);
    EXPECT_TRUE(shown);
    const SpatialRegParams& p = page->GetSpatialParams();
    EXPECT_EQ(p.zeroDistanceUnit, 2);
    EXPECT_EQ(p.zeroDistanceValue, 26.4);
    EXPECT_EQ(p.betaText, "0.5, 3");
    EXPECT_EQ(p.rho, 0.5);
    EXPECT_EQ(p.coordinateType, 1);
    // OK reads everything.
    QTimer::singleShot(0, [&] {
        spatial.SetDlgItemText(IDC_SRP_RHO, "0.9");
        if (auto* ok = spatial.GetItem<QPushButton>(IDOK))
            ok->click();
    });
    page->NotifyCommand(IDC_SR_ADVANCED, BN_CLICKED);
    EXPECT_EQ(page->GetSpatialParams().rho, 0.9);
    dlg.Cleanup();
    // A new program: the defaults again.
    CMainDlg again;
    // The first window ended with rho 0.9 and a beta text. A page of a second window must equal
    // default-constructed parameters, so these settings do not outlive their page.
    Page* fresh = Open(again);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetSpatialParams(), SpatialRegParams{});
    again.Cleanup();
}

// Every label of the dialog is shown whole on its one line at the dialog's
// own size (the two long ones were cut in two squeezed lines).
TEST_F(Regression1Test, SpatialDialogLabelsAreShownWhole)
{
    CSpatialRegParamDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_SPATIAL_REG_PARAM, static_cast<QWidget*>(nullptr)));
    QWidget* window = dlg.GetWidget();
    // The widths and heights below mean something only after the layout has run, so the window is
    // sized, shown and its pending events processed first.
    window->adjustSize();
    window->show();
    QApplication::processEvents();
    int checked = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        if (text != "Alpha (distance decay exponent):" && text != "Value for 0 distance between different records:")
            continue;
        ++checked;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << text;
        EXPECT_GE(label->height(), label->fontMetrics().height()) << text;
    }
    // The loop skips labels whose text differs from the two long ones. Without this count, a
    // reworded label would let the test pass with nothing measured.
    EXPECT_EQ(checked, 2);
}
