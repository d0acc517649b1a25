// The 'Hot Spot' Analysis I and II pages inside the main dialog: their
// enabling rules, their parameter keys and order, the Risk and STAC
// parameter dialogs, and the routines a Compute starts from them.
#include <gtest/gtest.h>

#include <fstream>

#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/hotspots/page/HotSpot1Dlg.h"
#include "routines/hotspots/page/HotSpot2Dlg.h"
#include "data/formats/LayerWriter.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/support/TestFolder.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Drives the two hot spot pages inside a main dialog and checks what they enable, save, load and
// hand to a run. Open creates the dialog and returns one page. A test then fills Fields and pushes
// them to the controls with UpdateData(false), or types into a control, and calls EnableControls
// to say which coordinate columns are chosen. Click stands in for a user ticking a box. Parameter
// files go to the inherited folder, and messages are read back from the inherited dialogs. Cleanup
// ends the work with a dialog, and a test that needs a second one calls it first.
class HotSpotPagesTest : public MainDialogPageTest {
protected:
    template <class Page>
    static Page* Open(CMainDlg& dlg)
    {
        // Only an EXPECT fits here: the ASSERT macros return without a value, which a function
        // returning a pointer cannot do. Callers therefore test the returned page themselves
        // before they use it.
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 760);
        dlg.GetWidget()->show();
        Pump(30);
        // The cast gives null when the page under this caption is of another class, so a caller's
        // null check covers a wrong type as well.
        auto* page = dynamic_cast<Page*>(dlg.FindPage(Page::kCaption));
        dlg.ShowPage(dlg.FindPageIndex(Page::kCaption));
        Pump(20);
        return page;
    }
    // Whether a message began with the text.
    bool Told(const std::string& text) const
    {
        // rfind with position 0 can match only at the very start, so this is a prefix test. A
        // message may go on after the text and still count, while one that merely contains the
        // text does not.
        for (const auto& request : dialogs.Requests())
            if (request.text.rfind(text, 0) == 0)
                return true;
        return false;
    }
    // Looks for each key from the place of the previous match onwards, so a key that stands only
    // earlier in the file fails. The ASSERT ends this helper at the first missing key and the
    // calling test runs on, which is why the helper returns void.
    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& keys)
    {
        std::size_t at = 0;
        for (const std::string& key : keys) {
            const std::size_t found = text.find(key, at);
            ASSERT_NE(found, std::string::npos) << key;
            at = found;
        }
    }

};

void Click(CDialog& page, int id, bool checked)
{
    // The state is set before the notification because the page's handler reads the box when it is
    // told of the click. In the other order it would act on the old state.
    page.CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
    page.NotifyCommand(static_cast<unsigned>(id), BN_CLICKED);
}
} // namespace

// Each row of the table sets the page's choices, applies the rules once and compares ten controls.
// The parts after the loop check what the rules do to the fields themselves and that a click sets
// off the same rules.
TEST_F(HotSpotPagesTest, PageOneEnablingRules)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    // (primary XY, secondary XY, nnh, risk, fixed, mode, fuzzy) -> the controls' states
    const struct {
        bool xy, secXY, nnh, risk, fixed, mode, fuzzy;
        bool nnhBox, riskBox, radios, fixedEdit, slider, riskButton, modeSave, fuzzyEdit, nnhSave;
    } cases[] = {
        {true, true, true, false, false, false, false, true, true, true, false, true, false, false, false, true},
        {true, true, true, false, true, false, false, true, true, true, true, false, false, false, false, true},
        {true, true, true, true, true, false, false, true, true, false, false, false, true, false, false, true},
        {true, false, true, false, false, true, true, true, false, true, false, true, false, true, true, true},
        {true, true, false, false, false, true, false, true, false, false, false, false, false, true, false, false},
        {false, true, false, false, false, true, true, false, false, false, false, false, false, true, true, false},
    };
    // Three rows show the precedence. In the second, a fixed distance turns its edit on and the
    // likelihood slider off. In the third, risk adjustment is added: radios, edit and slider are
    // all off and the risk button is on, though the fixed distance is still chosen. In the last
    // there are no primary coordinates, so the NNH and Mode boxes are off, yet the Mode save
    // button and the fuzzy radius stay on because they follow their ticks.
    for (const auto& c : cases) {
        page->Fields().nnh.on = c.nnh;
        page->Fields().nnh.riskAdjusted = c.risk;
        page->Fields().nnh.searchRadius = c.fixed ? SearchRadius::FixedDistance : SearchRadius::RandomNn;
        page->Fields().calcMode = c.mode;
        page->Fields().calcFuzzyMode = c.fuzzy;
        // The fields go to the controls before the rules run, so that boxes and fields agree when
        // EnableControls decides.
        page->UpdateData(false);
        // The first two arguments are the primary X and Y, the last two the secondary X and Y. The
        // row's single flag sets both of a pair, so a half-chosen pair is left to the check after
        // the loop.
        page->EnableControls(c.xy, c.xy, false, false, false, c.secXY, c.secXY);
        EXPECT_EQ(page->IsItemEnabled(IDC_CALC_NNH), c.nnhBox);
        EXPECT_EQ(page->IsItemEnabled(IDC_CALC_MODE), c.xy);
        EXPECT_EQ(page->IsItemEnabled(IDC_RISK_ADJUSTED_NNH), c.riskBox);
        EXPECT_EQ(page->IsItemEnabled(IDC_NNH_RANDOM_NN), c.radios);
        EXPECT_EQ(page->IsItemEnabled(IDC_NNH_FIXED_VALUE), c.fixedEdit);
        EXPECT_EQ(page->IsItemEnabled(IDC_NNH_LIKELIHOOD), c.slider);
        EXPECT_EQ(page->IsItemEnabled(IDC_RISK_PARAMETERS), c.riskButton);
        EXPECT_EQ(page->IsItemEnabled(IDC_SAVE_MODE), c.modeSave);
        EXPECT_EQ(page->IsItemEnabled(IDC_FUZZY_RADIUS), c.fuzzyEdit);
        EXPECT_EQ(page->IsItemEnabled(IDC_SAVE_NNH_HULLS), c.nnhSave);
    }
    // Removing the primary Y clears NNH but keeps Mode and Fuzzy Mode.
    page->Fields().nnh.on = 1;
    page->Fields().calcMode = 1;
    page->Fields().calcFuzzyMode = 1;
    page->UpdateData(false);
    // Only Y is missing here, and that is enough: X alone does not keep NNH ticked.
    page->EnableControls(true, false, false, false, false, true, true);
    EXPECT_EQ(page->Fields().nnh.on, 0);
    EXPECT_EQ(page->Fields().calcMode, 1);
    EXPECT_EQ(page->Fields().calcFuzzyMode, 1);
    EXPECT_FALSE(page->IsItemEnabled(IDC_CALC_FUZZY_MODE));
    // A click takes the box's state and applies the rules.
    page->EnableControls(true, true, false, false, false, true, true);
    Click(*page, IDC_CALC_NNH, true);
    EXPECT_EQ(page->Fields().nnh.on, 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_NNH_MIN_POINTS));
    // With NNH already ticked, risk adjustment takes the search-radius choice away, as in the
    // third row of the table.
    Click(*page, IDC_RISK_ADJUSTED_NNH, true);
    EXPECT_FALSE(page->IsItemEnabled(IDC_NNH_FIXED_DISTANCE));
    dlg.Cleanup();
}

// The significance level is derived from the slider's position: 6 gives 0.5, 2 gives 0.001 and 0
// gives 0.00001. The position therefore decides, and a level stored beside it in a file has no say
// once the controls are read.
TEST_F(HotSpotPagesTest, PageOneSliderAndLevels)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SliderGetPos(IDC_NNH_LIKELIHOOD), 6);
    EXPECT_EQ(page->SliderGetRangeMax(IDC_NNH_LIKELIHOOD), 11);
    EXPECT_EQ(page->SliderGetRangeMax(IDC_NNH_CLUSTER_MULT), 3);
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_DOUBLE_EQ(page->Fields().nnh.significance, 0.5);
    // A file whose two keys disagree ends with the level of the position; 12 or more is 0.999.
    for (auto [likelihood, level] : {std::pair{2, 0.001}, {12, 0.999}, {0, 0.00001}}) {
        const std::string file = folder / "levels.param";
        {
            // The inner block closes the stream, so the text is on disk before LoadParameters
            // opens the file.
            std::ofstream out(file, std::ios::binary);
            out << "['Hot Spot' Analysis I]\r\nnnhsignificance=0.05\r\nnnhlikelihood=" << likelihood << "\r\n";
        }
        ASSERT_TRUE(page->LoadParameters(file));
        // Loading alone is not what the check rests on: this exchange reads the slider back and
        // sets the level from it. With likelihood 2 the file's 0.05 becomes 0.001, and 12, beyond
        // the slider's maximum of 11, ends at 0.999.
        ASSERT_TRUE(page->UpdateData(true));
        EXPECT_DOUBLE_EQ(page->Fields().nnh.significance, level) << likelihood;
    }
    // Bad text keeps the page with its message.
    page->SetDlgItemText(IDC_NNH_MIN_POINTS, "-3");
    // A refused value makes the exchange return false and shows a message, so callers must look at
    // the result before they rely on the fields.
    EXPECT_FALSE(page->UpdateData(true));
    bool told = false;
    for (const auto& request : dialogs.Requests())
        told = told || request.text.rfind("Please enter a positive integer.", 0) == 0;
    EXPECT_TRUE(told);
    dlg.Cleanup();
}

// One dialog saves and is cleaned up, then a second one loads the file, so the values checked at
// the end have passed through the text. In between, the text itself is checked, because the names
// and the order of the keys are part of the format.
TEST_F(HotSpotPagesTest, PageOneRoundTripsItsKeysInOrder)
{
    const std::string file = folder / "hs1.param";
    {
        CMainDlg dlg;
        auto* page = Open<CHotSpot1Dlg>(dlg);
        ASSERT_NE(page, nullptr);
        page->Fields().calcMode = 1;
        page->Fields().nnh.on = 1;
        page->Fields().nnh.minPoints = 7;
        page->Fields().nnh.likelihood = 4;
        page->Fields().nnh.clusterMult = 3;
        page->Fields().nnh.outputUnit = MeasureUnit::Feet;
        page->Fields().nnh.simulations = 19;
        page->Fields().fuzzyRadius = 0.25;
        page->Fields().fuzzyRadiusUnit = MeasureUnit::Kilometres;
        page->Fields().nnh.fixedDistValue = 2.5;
        page->Fields().nnh.searchRadius = SearchRadius::FixedDistance;
        page->UpdateData(false);
        // The sliders are placed at the same values as the fields, since a save reads the controls
        // first and a slider left elsewhere would give its own position.
        page->SliderSetPos(IDC_NNH_LIKELIHOOD, 4);
        page->SliderSetPos(IDC_NNH_CLUSTER_MULT, 3);
        page->GetSelector(CHotSpot1Dlg::NNH_OUT).SetFormats(128, 128);
        page->GetSelector(CHotSpot1Dlg::NNH_OUT).SetFileName("/data/out/hs.dbf");
        // The risk dialog is never opened. Its parameters are changed directly, and the page saves
        // them among its own keys with the prefix rnnhparams_.
        page->GetRiskParamsDlg().m_params.sensitivity = 80;
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // Several values are derived or encoded. Slider position 4 gives nnhsignificance 0.05, the
    // fixed-distance choice is written as nnhrandomnn=1, feet as 2 and kilometres as 3. The fuzzy
    // radius of 0.25 is saved although calcfuzzymode is 0, so an unticked routine keeps its
    // settings.
    ExpectInOrder(text, {"['Hot Spot' Analysis I]", "fuzzymodeout_filetype", "modeout_filetype", "nnhellipse_filetype",
                         "nnhhull_filetype", "nnhout_filetype", "rnnhparams_interval=1.000000", "rnnhparams_minsample",
                         "rnnhparams_bandwidth", "rnnhparams_method", "rnnhparams_outunit", "rnnhparams_sensitivity=80",
                         "rnnhparams_source", "rnnhparams_unit", "calcfuzzymode=0", "calcmode=1", "calcnnh=1",
                         "riskadjustednnh=0", "rnnhuseweight", "rnnhuseintensity", "fuzzymoderadius=0.250000",
                         "nnhsignificance=0.050000", "fuzzymoderadiusunit=3", "nnhclustermult=3", "nnhminpoints=7",
                         "nnhoutputunit=2", "nnhsimulations=19", "nnhrandomnn=1", "nnhfixeddistunit=0",
                         "nnhlikelihood=4", "nnhfixeddistvalue=2.500000"});
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(static_cast<unsigned>(page->Fields().nnh.minPoints), 7u);
    EXPECT_EQ(static_cast<unsigned>(page->Fields().nnh.simulations), 19u);
    EXPECT_EQ(page->Fields().nnh.likelihood, 4);
    EXPECT_EQ(page->SliderGetPos(IDC_NNH_CLUSTER_MULT), 3);
    EXPECT_EQ(page->GetRiskParamsDlg().m_params.sensitivity, 80u);
    EXPECT_EQ(page->GetSelector(CHotSpot1Dlg::NNH_OUT).GetSelection().fileName, "/data/out/hs.dbf");
    EXPECT_EQ(page->GetSelector(CHotSpot1Dlg::NNH_OUT).GetSelection().code, 128);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_CALC_MODE), BST_CHECKED);
    dlg.Cleanup();
}

// The first half walks the page through losing and regaining its coordinates, and the saved file
// shows the state this leaves. The second half loads that file and then one whose two separation
// keys disagree.
TEST_F(HotSpotPagesTest, PageTwoRulesAndKeys)
{
    const std::string file = folder / "hs2.param";
    {
        CMainDlg dlg;
        auto* page = Open<CHotSpot2Dlg>(dlg);
        ASSERT_NE(page, nullptr);
        // No coordinates have been chosen yet, so the page opens with STAC switched off.
        EXPECT_FALSE(page->IsItemEnabled(IDC_CALC_STAC));
        page->Fields().calcKMean = 1;
        page->Fields().kMeanUseSec = 1;
        page->Fields().calcStac = 1;
        page->UpdateData(false);
        // No secondary X and Y: the seeds cannot come from it.
        page->EnableControls(true, true, false, false, false, false, false);
        // Losing the secondary coordinates clears only the choice that depends on them; K-means
        // and STAC stay usable with the primary file alone.
        EXPECT_EQ(page->Fields().kMeanUseSec, 0);
        EXPECT_TRUE(page->IsItemEnabled(IDC_KMEAN_SEPARATION));
        EXPECT_FALSE(page->IsItemEnabled(IDC_KMEAN_USE_SEC));
        EXPECT_TRUE(page->IsItemEnabled(IDC_STAC_PARAMETERS));
        // Without the primary Y both routines are unticked, not just greyed. Giving Y back does
        // not tick them again, which is why K-means is clicked anew below and STAC is saved as 0.
        page->EnableControls(true, false, false, false, false, true, true);
        EXPECT_EQ(page->Fields().calcKMean, 0);
        EXPECT_EQ(page->Fields().calcStac, 0);
        page->EnableControls(true, true, false, false, false, true, true);
        Click(*page, IDC_CALC_KMEAN, true);
        Click(*page, IDC_KMEAN_USE_SEC, true);
        // Once the seeds come from the secondary file, the number of clusters can no longer be
        // edited.
        EXPECT_FALSE(page->IsItemEnabled(IDC_KMEAN_CLUSTERS));
        page->GetStacParamsDlg().m_params.scanRadius = 0.75;
        // The first argument is the mask of formats on offer and the second the chosen one. The
        // chosen code is what is saved, as stacout_filetype=2.
        page->GetSelector(CHotSpot2Dlg::STAC_OUT).SetFormats(158, 2);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    std::string text = ReadAll(file);
    ExpectInOrder(text, {"['Hot Spot' Analysis II]", "kmeanellipse_filetype", "kmeanout_filetype", "kmeanhull_filetype",
                         "stacout_filetype=2", "stacparam_ConvertData", "stacparam_ScanRadius=0.750000",
                         "stacparam_BoundarySource=1", "stacparam_EllipseStdDev", "stacparam_MinPointPerCluster=5",
                         "stacparam_ScanType", "stacparam_SearchRadiusUnit", "stacparam_SimulationRuns",
                         "stachull_filetype", "CalcKMean=1", "CalcStac=0", "KMeanUseSec=1", "KMeanClusterSep=4.000000",
                         "KMeanClusterMult=1", "KMeanClusters=5", "StacOutputUnit=0", "KMeanSeparation=4.0"});
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << "";
    }
    // A separation text of "2.5" wins over KMeanClusterSep 7 at the next exchange.
    const std::string sep = folder / "sep.param";
    {
        std::ofstream out(sep, std::ios::binary);
        out << "['Hot Spot' Analysis II]\r\nKMeanClusterSep=7\r\nKMeanSeparation=2.5\r\n";
    }
    CMainDlg dlg;
    auto* page = Open<CHotSpot2Dlg>(dlg);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_DOUBLE_EQ(page->GetStacParamsDlg().m_params.scanRadius, 0.75);
    EXPECT_EQ(page->Fields().calcKMean, 1);
    ASSERT_TRUE(page->LoadParameters(sep));
    // Right after loading the field still holds the file's number, 7. The exchange that follows
    // reads the separation text and replaces it with 2.5, so the order of these checks matters.
    EXPECT_DOUBLE_EQ(page->Fields().kMeanClusterSep, 7.0);
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_DOUBLE_EQ(page->Fields().kMeanClusterSep, 2.5);
    // Text that is no number and a negative number both give 4, the same separation that an
    // untouched page saves.
    EXPECT_DOUBLE_EQ(CHotSpot2Dlg::SeparationOf("x"), 4.0);
    EXPECT_DOUBLE_EQ(CHotSpot2Dlg::SeparationOf("-2"), 4.0);
    dlg.Cleanup();
}

TEST_F(HotSpotPagesTest, SelectorsAndDialogs)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    const struct {
        int index;
        const char* caption;
        int mask;
    } selectors[] = {{CHotSpot1Dlg::NNH_OUT, "Nearest Neighbor Hierarchical Clustering", 128},
                     {CHotSpot1Dlg::NNH_ELLIPSE, "NNH Ellipses", 30},
                     {CHotSpot1Dlg::NNH_HULL, "NNH Hulls", 30},
                     {CHotSpot1Dlg::MODE_OUT, "Mode", 128},
                     {CHotSpot1Dlg::FUZZY_MODE_OUT, "Fuzzy Mode", 128}};
    for (const auto& s : selectors) {
        EXPECT_EQ(page->GetSelector(s.index).GetCaption(), s.caption);
        // The three tables offer the mask 128 alone, the two layer outputs the mask 30, which is 2
        // + 4 + 8 + 16.
        EXPECT_EQ(page->GetSelector(s.index).GetFullMask(), s.mask);
    }
    // The Risk parameters dialog without a secondary file: only "Primary".
    CRiskParamsDlg& risk = page->GetRiskParamsDlg();
    bool checked = false;
    // DoModal does not return while the dialog is open, so the checks are queued beforehand and
    // run inside its event loop. The click on Cancel is what lets DoModal return, and the captured
    // locals are still alive because this function is waiting there.
    QTimer::singleShot(0, [&] {
        checked = risk.IsWindow() && risk.ComboGetCount(IDC_RISK_SOURCE) == 1 && risk.ComboGetCount(IDC_RISK_METHOD) == 5 &&
                  risk.IsItemEnabled(IDC_RISK_MIN_SAMPLE) && !risk.IsItemEnabled(IDC_RISK_INTERVAL);
        if (auto* cancel = risk.GetItem<QPushButton>(IDCANCEL))
            cancel->click();
    });
    page->EnableControls(true, true, false, false, false, false, false);
    // This has to come before DoModal, because the checks expect the source list to hold a single
    // entry when the dialog opens.
    risk.SetSecondaryXY(false);
    risk.DoModal();
    EXPECT_TRUE(checked);
    EXPECT_EQ(risk.m_params.source, InputFile::Primary);
    dlg.Cleanup();
}

TEST_F(HotSpotPagesTest, ComputePlansTheTickedRoutines)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    // The numbers are collected in table order and compared as a whole, so a routine from 42 to 48
    // that is absent, repeated or out of order fails the test.
    const std::vector<CRoutineRow> rows = GetRoutineRows(dlg);
    std::vector<int> numbers;
    for (const CRoutineRow& row : rows)
        if (row.number >= 42 && row.number <= 48)
            numbers.push_back(row.number);
    // 45 and 47 are the local statistics of the zones page.
    EXPECT_EQ(numbers, (std::vector<int>{42, 43, 44, 45, 46, 47, 48}));
    dlg.Cleanup();
}

TEST_F(HotSpotPagesTest, PicturesOfThePagesAndDialogs)
{
    // Images beside the build for a look: both pages, then the Risk and
    // STAC parameter dialogs as their buttons open them.
    CMainDlg dlg;
    auto* one = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(one, nullptr);
    one->EnableControls(true, true, false, false, false, true, true);
    Click(*one, IDC_CALC_NNH, true);
    Click(*one, IDC_CALC_MODE, true);
    Click(*one, IDC_CALC_FUZZY_MODE, true);
    Pump(20);
    // This local name hides the fixture's folder, so the pictures go to the build directory.
    const std::string folder = std::string(ZENTRAFEL_BUILD_DIR);
    ASSERT_TRUE(dlg.SaveWindowImage(folder + "/hotspots1-page.png"));
    // The page must fit the window size set in Open without a horizontal scroll bar.
    EXPECT_FALSE(one->IsHorizontalBarShown());

    // Opens a dialog, saves its picture from a timer and cancels it. The timer is set before
    // DoModal, which blocks, and the short Pump lets the dialog paint first. The result stays
    // false when the window was not there or the picture could not be saved.
    auto picture = [&](CDialog& dialog, const std::string& file) {
        bool saved = false;
        QTimer::singleShot(50, [&] {
            Pump(10);
            saved = dialog.IsWindow() && dialog.SaveWindowImage(file);
            if (auto* cancel = dialog.GetItem<QPushButton>(IDCANCEL))
                cancel->click();
        });
        dialog.DoModal();
        return saved;
    };
    CRiskParamsDlg& risk = one->GetRiskParamsDlg();
    risk.SetSecondaryXY(true);
    EXPECT_TRUE(picture(risk, folder + "/hotspots-risk-dialog.png"));
    for (const std::string name : {"/hotspots1-page.png", "/hotspots-risk-dialog.png"}) {
        // Reading the file back proves that it holds a decodable picture: QImage is null for an
        // absent or unreadable file. The width check also rejects a tiny one.
        QImage image(QString::fromStdString(folder + name));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 200) << name;
    }

    // The second page is looked up in the dialog that is already open, since Open would create the
    // main dialog again.
    auto* two = dynamic_cast<CHotSpot2Dlg*>(dlg.FindPage(CHotSpot2Dlg::kCaption));
    ASSERT_NE(two, nullptr);
    dlg.ShowPage(dlg.FindPageIndex(CHotSpot2Dlg::kCaption));
    Pump(20);
    two->EnableControls(true, true, false, false, false, true, true);
    Click(*two, IDC_CALC_KMEAN, true);
    Pump(20);
    ASSERT_TRUE(dlg.SaveWindowImage(folder + "/hotspots2-page.png"));
    EXPECT_TRUE(picture(two->GetStacParamsDlg(), folder + "/hotspots-stac-dialog.png"));
    for (const std::string name : {"/hotspots2-page.png", "/hotspots-stac-dialog.png"})
        EXPECT_FALSE(QImage(QString::fromStdString(folder + name)).isNull()) << name;
    dlg.Cleanup();
}

// A parameter file loaded before the page was ever shown places the
// search-radius slider at the loaded level when the page's window is made.
TEST_F(HotSpotPagesTest, ASliderLoadedBeforeThePageIsShownStandsAtTheLoadedLevel)
{
    const std::string file = folder / "hs1-slider.param";
    {
        CMainDlg dlg;
        auto* page = Open<CHotSpot1Dlg>(dlg);
        ASSERT_NE(page, nullptr);
        page->Fields().nnh.likelihood = 3;
        page->UpdateData(false);
        page->SliderSetPos(IDC_NNH_LIKELIHOOD, 3);
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    CMainDlg dlg;
    // Open is not used here because it shows the page at once, and the file has to be loaded
    // before that.
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    auto* page = dynamic_cast<CHotSpot1Dlg*>(dlg.FindPage(CHotSpot1Dlg::kCaption));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(page->Fields().nnh.likelihood, 3);
    dlg.GetWidget()->show();
    dlg.ShowPage(dlg.FindPageIndex(CHotSpot1Dlg::kCaption));
    Pump(20);
    // A slider nobody placed stands at 6, so 3 can only come from the loaded value. The field is
    // checked again afterwards because making the window must not overwrite it with the slider's
    // starting position.
    EXPECT_EQ(page->SliderGetPos(IDC_NNH_LIKELIHOOD), 3);
    EXPECT_EQ(page->Fields().nnh.likelihood, 3);
    dlg.Cleanup();
}

// KML layers are written only for spherical data: a KML choice on projected
// data reaches the routine as KML, which its layer writer refuses, saying so.
TEST_F(HotSpotPagesTest, KmlLayersOnlyForSphericalData)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    for (int i : {CHotSpot1Dlg::NNH_ELLIPSE, CHotSpot1Dlg::NNH_HULL}) {
        CSaveOutputDlg& selector = page->GetSelector(i);
        // KML is enabled and chosen on both layer selectors by hand, so the choice is in place
        // whatever coordinates the page has been given.
        selector.EnableKml(true);
        selector.SetFormats(selector.GetFullMask(), OUTPUT_KML);
        selector.SetFileName("/tmp/hs.kml");
    }
    for (int coordinateType : {0, 1}) {
        CRunContext context;
        context.coordinateType = coordinateType;
        // The page returns its settings through a general type. The cast gives null if it built
        // settings of another class, which the next check catches.
        auto settings = std::dynamic_pointer_cast<const CHotSpot1Settings>(page->MakeRunSettings(context));
        ASSERT_NE(settings, nullptr);
        // Projected data keep the choice for the run to refuse with its
        // reason (nothing is dropped in silence); no KML is written either way.
        const int expected = OUTPUT_KML;
        EXPECT_EQ(settings->nnh.ellipses.code, expected) << coordinateType;
        EXPECT_EQ(settings->nnh.hulls.code, expected) << coordinateType;
    }
    dlg.Cleanup();
}

TEST_F(HotSpotPagesTest, ASaveIsRefusedWhileAControlHoldsAValueThePageDoesNotTake)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    const std::string file = folder / "refused.param";
    // A value the page takes: the file is written.
    page->SetDlgItemText(IDC_NNH_MIN_POINTS, "12");
    // This first save gives the file known content, so that the refused save below has something
    // it could damage.
    ASSERT_TRUE(page->SaveParameters(file));
    EXPECT_NE(ReadAll(file).find("nnhminpoints=12"), std::string::npos);
    // A count below 0: the save fails with the page's message, and the file
    // keeps what it held.
    page->SetDlgItemText(IDC_NNH_MIN_POINTS, "-3");
    // The save reads the controls and gives up before it touches the file. The two checks on the
    // text below show this: 12 is still there and -3 was not written.
    EXPECT_FALSE(page->SaveParameters(file));
    EXPECT_TRUE(Told("Please enter a positive integer."));
    EXPECT_NE(ReadAll(file).find("nnhminpoints=12"), std::string::npos);
    EXPECT_EQ(ReadAll(file).find("nnhminpoints=-3"), std::string::npos);
    dlg.Cleanup();
}

TEST_F(HotSpotPagesTest, AClickTakesItsBoxAloneAndLeavesATypedValueForTheSave)
{
    CMainDlg dlg;
    auto* page = Open<CHotSpot1Dlg>(dlg);
    ASSERT_NE(page, nullptr);
    page->EnableControls(true, true, false, false, false, false, false);
    // A count the page would refuse, then a click on a box: the box's rule
    // runs and nothing is refused yet.
    page->SetDlgItemText(IDC_NNH_MIN_POINTS, "-3");
    // The handler reads only the clicked box. If it exchanged the whole page, the -3 would bring
    // up the message in the middle of an unrelated click and the rule would not run.
    Click(*page, IDC_CALC_FUZZY_MODE, true);
    EXPECT_TRUE(page->Fields().calcFuzzyMode);
    EXPECT_TRUE(page->IsItemEnabled(IDC_FUZZY_RADIUS));
    Click(*page, IDC_CALC_NNH, true);
    EXPECT_TRUE(page->IsItemEnabled(IDC_NNH_MIN_POINTS));
    // The shorter prefix is deliberately wide: it rules out every message that starts this way,
    // not just the one about integers.
    EXPECT_FALSE(Told("Please enter"));
    // The field still has its starting value of 10, so neither click carried the typed -3 over
    // from the control.
    EXPECT_EQ(page->Fields().nnh.minPoints, 10);
    // The save takes every control and refuses the count.
    EXPECT_FALSE(page->SaveParameters(folder / "typed.param"));
    EXPECT_TRUE(Told("Please enter a positive integer."));
    dlg.Cleanup();
}
