// The Space-time analysis page: its parameter keys and their order, the
// enabling rules (no start box without X, Y and Time, or with a Direction,
// also after loading ticked switches), the combos, the DDE answers and the
// record a Compute hands its routines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include <QImage>
#include <QWidget>

#include "app/shell/PageOwner.h"
#include "routines/spacetime/page/SpaceTimeDlg.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Drives the space-time page with no main program behind it: a stub owner answers which variables
// are assigned, and the tests change that answer. The fixture hosts the page in a plain widget,
// and its Show and Click helpers stand in for opening the page and clicking a box. The outcome is
// read back from the controls, from the page's Fields and from the settings that MakeRunSettings
// builds for the routine rows, and these have to agree. Ticks in a parameter file count only when
// X, Y and Time are assigned and a direction is not.
class Owner : public CPageOwner {
public:
    bool IsInputVariableAssigned(int fileSet, int slot) override { return assigned.count({fileSet, slot}) != 0; }
    void ShowPageByTitle(const std::string&) override {}
    std::set<std::pair<int, int>> assigned;
};

// Pairs are file set and slot. In set 0, slot 0 is X, 1 is Y, 4 is the direction and 6 is the
// time, as the cases further down show.
const std::set<std::pair<int, int>> kXYTime = {{0, 0}, {0, 1}, {0, 6}};

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order of the members matters: page holds the address of owner and is created inside host,
// and members are destroyed in reverse, so the page goes before the widget and the owner it uses.
class SpaceTimePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(1000, 700);
        ASSERT_TRUE(page.Create(&host));
        page.ShowWindow(SW_HIDE);
        host.show();
        Pump(10);
    }
    void TearDown() override { host.hide(); }
    // Shows the page with the variables the owner declares.
    void Show(const std::set<std::pair<int, int>>& assigned)
    {
        owner.assigned = assigned;
        // Hiding first makes the next call a real change from hidden to visible even when the page
        // is already up, as on the second Show of a case below. The new assignments must be in
        // place by then.
        page.ShowWindow(SW_HIDE);
        page.ShowWindow(SW_SHOW);
        Pump(5);
    }
    void Click(int id, bool checked)
    {
        page.CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
        page.NotifyCommand(static_cast<unsigned>(id), BN_CLICKED);
    }

    Owner owner;
    QWidget host;
    CSpaceTimeDlg page{&owner};
    TestFolder folder;
};

const unsigned kStartBoxes[] = {IDC_CWA_DIAGNOSTICS, IDC_CWA_PREDICTION, IDC_CWA_CORRELOGRAM,
                                IDC_KNOX_INDEX,      IDC_MANTEL_INDEX,   IDC_STMA};
} // namespace

TEST_F(SpaceTimePageTest, SavedKeysFollowTheTableAndRoundTrip)
{
    Show(kXYTime);
    page.Fields().correlatedWalk = 1;
    page.Fields().cwaIncludeCoVar = 1;
    page.Fields().cwaDLagLevel = 3;
    page.Fields().correlatedWalkPrediction = 1;
    page.Fields().cwaDistMethod = WalkMethod::Regression;
    page.Fields().cwaTimeMethod = WalkMethod::Median;
    page.Fields().cwaBearingMethod = WalkMethod::Regression;
    page.Fields().cwaPDistLevel = 4;
    page.Fields().cwaPTimeLevel = 5;
    page.Fields().cwaPBearingLevel = 6;
    page.Fields().knoxIndex = 1;
    page.Fields().knoxCloseMethod = Closeness::Custom;
    page.Fields().knoxCloseDist = 1000.0;
    page.Fields().knoxCloseDistUnit = MeasureUnit::Feet;
    page.Fields().knoxCloseTime = 14.5;
    page.Fields().knoxCloseTimeUnit = CloseTimeUnit::Days;
    page.Fields().knoxSimulations = 99;
    page.Fields().mantelIndex = 1;
    page.Fields().mantelAdj = 1;
    page.Fields().mantelSimulations = 19;
    page.Fields().spatialTemporalAverage = 1;
    page.Fields().spatialTemporalSpanNum = 7;
    // Fields go to the controls here and come back from them with UpdateData(true) on the second
    // page, so the round trip covers the controls as well as the file.
    page.UpdateData(false);
    const std::string file = folder / "st.param";
    ASSERT_TRUE(page.SaveParameters(file));
    const std::string text = ReadAll(file);
    // Enumerations are saved as numbers, for example Custom as 2 and Days as 1, and doubles with
    // six decimals. The output entries stop at the underscore because several keys, such as a file
    // type and a file name, share that prefix.
    const char* keys[] = {"CWalkCgramOutput_", "CWalkOutput_", "CWalkPOutput_", "SpatialTemporalOutput_",
                          "SpatialTemporalGraphOutput_", "CorrelatedWalk=1", "CwaIncludeCoVar=1", "CwaDLagLevel=3",
                          "CorrelatedWalkCorrelogram=0", "CorrelatedWalkPrediction=1", "CwaDistMethod=2",
                          "CwaTimeMethod=1", "CwaBearingMethod=2", "CwaPDistLevel=4", "CwaPTimeLevel=5",
                          "CwaPBearingLevel=6", "KnoxIndex=1", "KnoxCloseMethod=2", "KnoxCloseDist=1000.000000",
                          "KnoxCloseDistUnit=2", "KnoxCloseTime=14.500000", "KnoxCloseTimeUnit=1",
                          "KnoxSimulations=99", "MantelIndex=1", "MantelAdj=1", "MantelSimulations=19",
                          "SpatialTemporalAverage=1", "SpatialTemporalSpanNum=7"};
    std::size_t at = text.find("[Space-time analysis]");
    ASSERT_NE(at, std::string::npos);
    for (const char* key : keys) {
        // The search starts where the last key was found, so a key that is present but written too
        // early in the section fails.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    // Another page loads it back, key by key.
    Owner other;
    other.assigned = kXYTime;
    QWidget host2;
    CSpaceTimeDlg loaded(&other);
    ASSERT_TRUE(loaded.Create(&host2));
    host2.show();
    loaded.ShowWindow(SW_SHOW);
    Pump(5);
    ASSERT_TRUE(loaded.LoadParameters(file));
    ASSERT_TRUE(loaded.UpdateData(true));
    EXPECT_EQ(loaded.Fields().correlatedWalk, 1);
    EXPECT_EQ(loaded.Fields().cwaIncludeCoVar, 1);
    EXPECT_EQ(loaded.Fields().cwaDLagLevel, 3);
    EXPECT_EQ(loaded.Fields().cwaPBearingLevel, 6);
    EXPECT_EQ(static_cast<int>(loaded.Fields().knoxCloseMethod), 2);
    EXPECT_DOUBLE_EQ(loaded.Fields().knoxCloseTime, 14.5);
    EXPECT_EQ(loaded.Fields().knoxSimulations, 99);
    EXPECT_EQ(loaded.Fields().mantelAdj, 1);
    EXPECT_EQ(loaded.Fields().mantelSimulations, 19);
    EXPECT_EQ(loaded.Fields().spatialTemporalSpanNum, 7);
    // The distance box needs both a ticked Knox index and the custom method, so this shows that
    // loading also refreshes what is enabled.
    EXPECT_TRUE(loaded.IsItemEnabled(IDC_KNOX_DIST));
    // A file without the section changes nothing.
    const std::string empty = folder / "other.param";
    // The key is a known one under a foreign section: reading it anyway would turn 99 into 5. The
    // load still reports success.
    std::ofstream(empty) << "[Other]\r\nKnoxSimulations=5\r\n";
    ASSERT_TRUE(loaded.LoadParameters(empty));
    EXPECT_EQ(loaded.Fields().knoxSimulations, 99);
    loaded.DestroyWindow();
}

TEST_F(SpaceTimePageTest, WithoutTimeOrWithDirectionNothingStarts)
{
    const std::string file = folder / "ticked.param";
    std::ofstream(file) << "[Space-time analysis]\r\nCorrelatedWalk=1\r\nCorrelatedWalkCorrelogram=1\r\n"
                           "CorrelatedWalkPrediction=1\r\nKnoxIndex=1\r\nMantelIndex=1\r\nSpatialTemporalAverage=1\r\n";
    const std::set<std::pair<int, int>> cases[] = {
        {{0, 0}, {0, 1}}, // no time
        {{0, 0}, {0, 1}, {0, 6}, {0, 4}}, // a direction
        {{0, 0}, {0, 6}}, // no Y
    };
    for (const auto& assigned : cases) {
        Show(assigned);
        // The file is loaded while the page is up, and the second Show then applies the rules to
        // the ticks just loaded. The next case loads the file again because this one leaves them
        // cleared.
        ASSERT_TRUE(page.LoadParameters(file));
        Show(assigned);
        for (unsigned id : kStartBoxes) {
            EXPECT_FALSE(page.IsItemEnabled(static_cast<int>(id))) << id;
            EXPECT_FALSE(page.IsDlgButtonChecked(static_cast<int>(id))) << id;
        }
        // The flags are 0 or 1, so a sum of 0 means that none is left set behind a cleared box.
        EXPECT_EQ(page.Fields().knoxIndex + page.Fields().mantelIndex + page.Fields().correlatedWalk + page.Fields().correlatedWalkCorrelogram +
                      page.Fields().correlatedWalkPrediction + page.Fields().spatialTemporalAverage,
                  0);
        const auto settings = std::dynamic_pointer_cast<const CSpaceTimeSettings>(page.MakeRunSettings(CRunContext()));
        ASSERT_TRUE(settings);
        for (const CRoutineRow& row : SpaceTimeRows())
            EXPECT_EQ(row.ChosenName(*settings, CRunContext()), "");
    }
    // With X, Y and Time the same file ticks every box.
    Show(kXYTime);
    ASSERT_TRUE(page.LoadParameters(file));
    for (unsigned id : kStartBoxes) {
        EXPECT_TRUE(page.IsItemEnabled(static_cast<int>(id))) << id;
        EXPECT_TRUE(page.IsDlgButtonChecked(static_cast<int>(id))) << id;
    }
    const auto settings = std::dynamic_pointer_cast<const CSpaceTimeSettings>(page.MakeRunSettings(CRunContext()));
    int started = 0;
    for (const CRoutineRow& row : SpaceTimeRows())
        started += row.ChosenName(*settings, CRunContext()).empty() ? 0 : 1;
    // One routine for each start box: the walk supplies three, and Knox, Mantel and the moving
    // average one each.
    EXPECT_EQ(started, 6);
}

TEST_F(SpaceTimePageTest, EnablingRules)
{
    Show(kXYTime);
    // This box stays hidden on a visible page, although its value is still saved and loaded as
    // CwaIncludeCoVar.
    EXPECT_FALSE(page.GetDlgItem(IDC_CWA_INCLUDE_COVAR)->isVisible());
    for (unsigned id : kStartBoxes)
        EXPECT_TRUE(page.IsItemEnabled(static_cast<int>(id)));
    // Custom closeness while Knox is unticked enables nothing.
    page.ComboSetCurSel(IDC_KNOX_METHOD, 2);
    page.NotifyCommand(IDC_KNOX_METHOD, CBN_SELCHANGE);
    for (int id : {IDC_KNOX_METHOD, IDC_KNOX_DIST, IDC_KNOX_TIME, IDC_KNOX_DIST_UNIT, IDC_KNOX_TIME_UNIT, IDC_KNOX_SIMULATIONS})
        EXPECT_FALSE(page.IsItemEnabled(id)) << id;
    Click(IDC_KNOX_INDEX, true);
    for (int id : {IDC_KNOX_METHOD, IDC_KNOX_DIST, IDC_KNOX_TIME, IDC_KNOX_DIST_UNIT, IDC_KNOX_TIME_UNIT, IDC_KNOX_SIMULATIONS})
        EXPECT_TRUE(page.IsItemEnabled(id)) << id;
    // With another method the distance box goes grey while the simulations box stays on: the first
    // depends on the tick and the method, the second on the tick alone.
    page.ComboSetCurSel(IDC_KNOX_METHOD, 1);
    page.NotifyCommand(IDC_KNOX_METHOD, CBN_SELCHANGE);
    EXPECT_FALSE(page.IsItemEnabled(IDC_KNOX_DIST));
    EXPECT_TRUE(page.IsItemEnabled(IDC_KNOX_SIMULATIONS));
    const struct {
        int box;
        std::vector<int> dependents;
    } rules[] = {
        {IDC_CWA_DIAGNOSTICS, {IDC_CWA_DLAG, IDC_CWA_SAVE_DIAGNOSTICS}},
        {IDC_CWA_PREDICTION,
         {IDC_CWA_DIST_METHOD, IDC_CWA_TIME_METHOD, IDC_CWA_BEARING_METHOD, IDC_CWA_PDIST_LAG, IDC_CWA_PTIME_LAG,
          IDC_CWA_PBEARING_LAG, IDC_CWA_SAVE_PREDICTION}},
        {IDC_CWA_CORRELOGRAM, {IDC_CWA_SAVE_CORRELOGRAM}},
        {IDC_MANTEL_INDEX, {IDC_MANTEL_SIMULATIONS, IDC_MANTEL_ADJ}},
        {IDC_STMA, {IDC_STMA_SPAN, IDC_STMA_SAVE, IDC_STMA_SAVE_PATH}},
    };
    for (const auto& rule : rules) {
        // On comes before off, so both directions are exercised and the boxes in the table end
        // unticked.
        for (bool on : {true, false}) {
            Click(rule.box, on);
            for (int id : rule.dependents)
                EXPECT_EQ(page.IsItemEnabled(id), on) << rule.box << " " << id;
        }
    }
    // The combos' lists.
    EXPECT_EQ(page.ComboGetCount(IDC_CWA_DLAG), 7);
    EXPECT_EQ(page.ComboGetLBText(IDC_CWA_DIST_METHOD, 2), "Regression");
    EXPECT_EQ(page.ComboGetLBText(IDC_KNOX_METHOD, 0), "mean");
    EXPECT_EQ(page.ComboGetLBText(IDC_KNOX_DIST_UNIT, 1), "Nautical miles");
    EXPECT_EQ(page.ComboGetLBText(IDC_KNOX_TIME_UNIT, 4), "Years");
    // Nothing in this test sets the unit, so 1 (Days) is the page's starting choice.
    EXPECT_EQ(page.ComboGetCurSel(IDC_KNOX_TIME_UNIT), 1);
    if (const char* dir = std::getenv("ZENTRAFEL_SCREENSHOTS")) {
        Click(IDC_KNOX_INDEX, true);
        // The loop above left this box unticked; ticking it again lets the picture show its
        // controls enabled.
        Click(IDC_CWA_PREDICTION, true);
        page.GetWidget()->resize(host.size());
        Pump(5);
        host.grab().save(QString::fromStdString(std::string(dir) + "/spacetime_page.png"));
    }
}

TEST_F(SpaceTimePageTest, DdeHelpAndRefusedPokes)
{
    std::string text;
    page.GetDdeItemHelp(text);
    EXPECT_EQ(text, "    Not available\n");
    // The return of 0 and the unchanged field together show that the poke was turned down and left
    // no trace.
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("KnoxIndex", "1")), 0);
    EXPECT_EQ(page.Fields().knoxIndex, 0);
}

// A plain TEST, as the fixture would create and show the page. Here no window exists:
// LoadParameters fills the fields unfiltered, so knoxIndex is 1 even without Time, and the missing
// Time has to take effect in the settings that MakeRunSettings returns. With Time three names come
// out, without it none.
TEST(SpaceTimePage, ComputeAsksTheDataEvenWhenThePageWasNeverShown)
{
    TestFolder folder;
    const std::string file = folder / "ticked.param";
    std::ofstream(file) << "[Space-time analysis]\r\nKnoxIndex=1\r\nMantelIndex=1\r\nSpatialTemporalAverage=1\r\n";
    for (bool time : {true, false}) {
        Owner owner;
        owner.assigned = time ? kXYTime : std::set<std::pair<int, int>>{{0, 0}, {0, 1}};
        CSpaceTimeDlg page(&owner);
        ASSERT_TRUE(page.LoadParameters(file));
        EXPECT_EQ(page.Fields().knoxIndex, 1);
        const auto settings = std::dynamic_pointer_cast<const CSpaceTimeSettings>(page.MakeRunSettings(CRunContext()));
        std::vector<std::string> started;
        for (const CRoutineRow& row : SpaceTimeRows())
            if (std::string name = row.ChosenName(*settings, CRunContext()); !name.empty())
                started.push_back(name);
        // Comparing whole vectors also fixes the order, which is that of the rows in
        // SpaceTimeRows.
        const std::vector<std::string> expected = {"CCalcKnoxIndex", "CCalcMantelIndex", "CCalcSpatialTemporalAverage"};
        EXPECT_EQ(started, time ? expected : std::vector<std::string>());
    }
}
