// The "'Hot Spot' Analysis of Zones" page inside the main dialog: its
// identifier combos and tables, enabling rules, parameter keys and their
// order, the record a Compute hands its routines, and an offscreen screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "data/formats/DbfFile.h"
#include "routines/hotspots/page/HotSpotZonesDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Drives the zones page inside a real main dialog: each test opens the page, gives it state
// through its fields, its controls or a parameter file, and checks what comes out. The helpers
// write a small dBASE table, declare it as the primary file, read a combo back and imitate a
// click. Order matters, since the id combos and tables come from the declared file: a test that
// looks at them calls SetPrimary first, then EnableControls or LoadParameters. UpdateData(false)
// carries fields into controls, and a control changed by code is followed by NotifyCommand where
// the page's handler has to react. Cleanup ends each dialog.
class HotSpotZonesPageTest : public MainDialogPageTest {
protected:
    // A zone table: NAME (text), CODE (integer), X, Y, COUNT.
    std::string MakeZoneTable(const std::string& name, int zones, const std::string& prefix)
    {
        const std::string path = folder / name;
        CDbfFile table;
        EXPECT_TRUE(table.Create(path));
        table.AddField("NAME", CDbfFile::FIELD_TEXT, 12, 0);
        table.AddField("CODE", CDbfFile::FIELD_INTEGER, 6, 0);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 2);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 2);
        table.AddField("COUNT", CDbfFile::FIELD_DECIMAL, 12, 2);
        // Every value follows from the row index, so a test can name a cell without reading the
        // file: with prefix A, row 2 holds A3, 502, 200.00, 100.00 and 5.00.
        for (int i = 0; i < zones; ++i) {
            const int r = table.AppendRecord();
            table.WriteText(r, 0, prefix + std::to_string(i + 1));
            table.WriteInt(r, 1, 500 + i);
            table.WriteDouble(r, 2, 100.0 * i);
            // Y runs 0, 50, 100 and starts again at 0 with row 3, so a table of four or more zones
            // does not lie on one line.
            table.WriteDouble(r, 3, 50.0 * (i % 3));
            table.WriteDouble(r, 4, 3.0 + i);
        }
        // The table has to be complete on disk here, because SetPrimary describes it by its path.
        table.Close();
        return path;
    }
    // Declares the table as the primary file with X, Y and the intensity.
    static void SetPrimary(CMainDlg& dlg, const std::string& path)
    {
        auto* input = dynamic_cast<CPrimaryFilePage*>(dlg.GetPage(PAGE_PRIMARY_FILE));
        // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes
        // on.
        ASSERT_NE(input, nullptr);
        CDataFileInfo info;
        info.DescribeDbf(path);
        // Emptying the list first lets a second call replace the file instead of adding to it;
        // IdCombosFillAndRefillAfterAChangeOfPrimaryFile relies on this when it expects a
        // primaryFileCount of 1.
        input->GetSelector().RemoveAllFiles(false);
        input->GetSelector().InsertFile(info);
        // The arguments are the variable, the file's index and the column counted from 0, so X, Y
        // and COUNT are columns 2, 3 and 4 of MakeZoneTable.
        input->GetSelector().SetVariable(0, 0, 2);
        input->GetSelector().SetVariable(1, 0, 3);
        input->GetSelector().SetVariable(3, 0, 4);
    }
    static std::vector<std::string> Items(CDialog& page, unsigned combo)
    {
        std::vector<std::string> items;
        for (int i = 0; i < page.ComboGetCount(static_cast<int>(combo)); ++i)
            items.push_back(page.ComboGetLBText(static_cast<int>(combo), i));
        return items;
    }
    static void Tick(CDialog& page, unsigned id, bool on = true)
    {
        // Setting the state and running the click handler are two steps; a test that wants the
        // state alone calls CheckDlgButton by itself.
        page.CheckDlgButton(static_cast<int>(id), on ? BST_CHECKED : BST_UNCHECKED);
        page.NotifyCommand(id, BN_CLICKED);
    }
    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& keys)
    {
        std::size_t at = 0;
        for (const std::string& key : keys) {
            const std::size_t found = text.find(key, at);
            ASSERT_NE(found, std::string::npos) << key;
            // Moving the start forward makes this a check of order: a key that stands only before
            // the previous match is not found. Other text may stand between the keys.
            at = found;
        }
    }
};
} // namespace

TEST_F(HotSpotZonesPageTest, ReplacesItsPlaceholderWithRowsOfItsThreeRoutines)
{
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    std::vector<std::pair<int, std::string>> rows;
    for (const CRoutineRow& row : GetRoutineRows(dlg))
        if (row.number == 45 || row.number == 47 || row.number == 49)
            rows.emplace_back(row.number, row.classes.at(0).name);
    // The whole vector is compared, so a missing row, an extra one or a changed order fails as
    // well.
    EXPECT_EQ(rows,
        (std::vector<std::pair<int, std::string>> {
            {45, "CCalcZoneNNH"}, {47, "CCalcLocalMoran"}, {49, "CCalcGetisOrdLocalZone"}}));
    // The defaults.
    EXPECT_EQ(page->SliderGetPos(IDC_ZN_LIKELIHOOD), 6);
    // Reads the controls into the fields, so the values below are those the untouched controls
    // show.
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_DOUBLE_EQ(page->Fields().nnh.significance, 0.5);
    EXPECT_DOUBLE_EQ(page->Fields().getisOrdDistance, 2.0);
    // 1 is the fixed distance; the random nearest-neighbour distance is 0, as EnablingRules shows.
    EXPECT_EQ(static_cast<int>(page->Fields().nnh.searchRadius), 1);
    // The position in this list is the number saved: Feet, at index 2, becomes m_nGetisOrdUnit=2
    // in the parameter file.
    EXPECT_EQ(Items(*page, IDC_ZN_GETIS_UNIT),
              (std::vector<std::string>{"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"}));
    dlg.Cleanup();
}

TEST_F(HotSpotZonesPageTest, IdCombosFillAndRefillAfterAChangeOfPrimaryFile)
{
    // The tables differ in row count and prefix, so one left over from the first file would show
    // as 4 rows or as names beginning with A.
    const std::string first = MakeZoneTable("first.dbf", 4, "A");
    const std::string second = MakeZoneTable("second.dbf", 3, "B");
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    SetPrimary(dlg, first);
    // The first flag stands for X, the third for the intensity and the fourth for the weight, as
    // the calls in EnablingRules show.
    page->EnableControls(true, true, true, false, false, false, false);
    const std::vector<std::string> columns = {"NAME", "CODE", "X", "Y", "COUNT"};
    EXPECT_EQ(Items(*page, IDC_ZN_LMORAN_ID), columns);
    EXPECT_EQ(Items(*page, IDC_ZN_GETIS_ID), columns);
    ASSERT_NE(page->GetLocalMoranIdTable(), nullptr);
    EXPECT_EQ(page->GetLocalMoranIdTable()->size(), 4u);
    EXPECT_EQ(page->GetLocalMoranIdTable()->at(1).substr(0, 2), "A2");
    // Choosing a column rebuilds that statistic's table and remembers the name.
    page->ComboSetCurSel(IDC_ZN_GETIS_ID, 1);
    page->NotifyCommand(IDC_ZN_GETIS_ID, CBN_SELCHANGE);
    EXPECT_EQ(page->Fields().getisOrdIdField, 1);
    EXPECT_EQ(page->GetGetisOrdRememberedField(), "CODE");
    EXPECT_EQ(page->GetGetisOrdIdField(), "CODE");
    ASSERT_NE(page->GetGetisOrdIdTable(), nullptr);
    // Row 2 of CODE is 500 + 2; searching inside the entry leaves room for padding around the
    // number.
    EXPECT_NE(page->GetGetisOrdIdTable()->at(2).find("502"), std::string::npos);
    // Another primary file: both columns back to the first, both tables read again.
    SetPrimary(dlg, second);
    page->EnableControls(true, true, true, false, false, false, false);
    // Both files have a CODE column, so the return to column 0 follows from the change of file,
    // not from a name that is no longer there.
    EXPECT_EQ(page->Fields().getisOrdIdField, 0);
    EXPECT_EQ(page->ComboGetCurSel(IDC_ZN_GETIS_ID), 0);
    EXPECT_EQ(page->GetGetisOrdIdTable()->size(), 3u);
    EXPECT_EQ(page->GetGetisOrdIdTable()->at(0).substr(0, 2), "B1");
    EXPECT_EQ(page->GetLocalMoranIdTable()->at(2).substr(0, 2), "B3");
    // The record a Compute hands the routines carries the tables.
    page->Fields().calcLMoran = 1;
    // Brings the check box into line with the field, so that both say the same when the record is
    // made.
    page->UpdateData(false);
    auto record = std::dynamic_pointer_cast<const CHotSpotZonesSettings>(page->MakeRunSettings(CRunContext()));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->calcLMoran);
    // Three ids are the rows of the second file, and NAME is column 0, where the L-Moran combo
    // stands.
    EXPECT_EQ(record->localMoranIds.ids.size(), 3u);
    EXPECT_EQ(record->localMoranIds.field, "NAME");
    EXPECT_EQ(record->primaryFileCount, 1);
    dlg.Cleanup();
}

TEST_F(HotSpotZonesPageTest, EnablingRules)
{
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    // Intensity without weight: "Weight" disabled and a choice of it dropped.
    page->Fields().nnh.on = 1;
    page->Fields().useWeightOrIntensity = ZoneValue::Weight;
    page->UpdateData(false);
    page->EnableControls(true, true, true, false, false, false, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_CALC_NNH));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_USE_WEIGHT));
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_USE_INTENSITY));
    // -1 means no choice at all: the selection does not move over to the intensity, although that
    // is available.
    EXPECT_EQ(static_cast<int>(page->Fields().useWeightOrIntensity), -1);
    // Fixed distance (the default) with Znnh on: its edit on, the slider off.
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_FIXED_VALUE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_FIXED_UNIT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_LIKELIHOOD));
    // Znnh off: neither the fixed distance with its unit nor the slider.
    Tick(*page, IDC_ZN_CALC_NNH, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_FIXED_VALUE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_FIXED_UNIT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_LIKELIHOOD));
    // The old distance button is cleared without its handler, so that the handler run by the next
    // Tick finds only the random distance checked.
    page->CheckDlgButton(IDC_ZN_FIXED_DISTANCE, BST_UNCHECKED);
    Tick(*page, IDC_ZN_RANDOM_NN);
    // The choice is taken even while Znnh is off; only the enabling of its controls waits for the
    // switch.
    EXPECT_EQ(static_cast<int>(page->Fields().nnh.searchRadius), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_LIKELIHOOD));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_FIXED_VALUE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_MIN_POINTS));
    // On again with the random NN distance: the slider, not the fixed distance.
    Tick(*page, IDC_ZN_CALC_NNH);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_LIKELIHOOD));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_FIXED_VALUE));
    Tick(*page, IDC_ZN_CALC_NNH, false);
    // Ticking a local statistic frees its controls.
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_LMORAN_RUNS));
    Tick(*page, IDC_ZN_CALC_LMORAN);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_LMORAN_RUNS));
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_LMORAN_ID));
    Tick(*page, IDC_ZN_CALC_GETIS);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_GETIS_DISTANCE));
    // No X: Getis-Ord and Znnh are cleared, L-Moran kept; the boxes disabled.
    page->Fields().nnh.on = 1;
    // Intensity and weight are both present in this call, so the missing X alone accounts for the
    // cleared switches.
    page->EnableControls(false, true, true, true, false, false, false);
    EXPECT_EQ(page->Fields().calcGetisOrd, 0);
    EXPECT_EQ(page->Fields().nnh.on, 0);
    EXPECT_EQ(page->Fields().calcLMoran, 1);
    // The box is disabled while its field stays 1, so a disabled box does not mean a cleared
    // switch.
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_CALC_LMORAN));
    // Weight only: Znnh allowed, the local statistics not.
    page->EnableControls(true, true, false, true, false, false, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_CALC_NNH));
    EXPECT_FALSE(page->IsItemEnabled(IDC_ZN_CALC_GETIS));
    dlg.Cleanup();
}

TEST_F(HotSpotZonesPageTest, RoundTripsItsKeysInOrder)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    const std::string file = folder / "zones.param";
    {
        // This dialog is gone before the second one is built, so the values read back further down
        // come from the file and not from live fields.
        CMainDlg dlg;
        auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
        ASSERT_NE(page, nullptr);
        SetPrimary(dlg, zones);
        page->EnableControls(true, true, true, false, false, false, false);
        page->Fields().calcLMoran = 1;
        page->Fields().localMoranVariance = 1;
        page->Fields().localMoranRuns = 99;
        page->Fields().calcGetisOrd = 1;
        page->Fields().getisOrdDistance = 2.5;
        page->Fields().getisOrdUnit = MeasureUnit::Feet;
        page->Fields().getisOrdRuns = 19;
        page->Fields().nnh.on = 1;
        page->Fields().nnh.minPoints = 30;
        page->Fields().nnh.simulations = 9;
        page->Fields().nnh.clusterMult = 2;
        page->UpdateData(false);
        page->ComboSetCurSel(IDC_ZN_LMORAN_ID, 4);
        // The notification carries the choice into localMoranIdField; column 4 is COUNT and is
        // saved as m_nSelectIDField=4.
        page->NotifyCommand(IDC_ZN_LMORAN_ID, CBN_SELCHANGE);
        page->SliderSetPos(IDC_ZN_CLUSTER_MULT, 2);
        page->GetSelector(CHotSpotZonesDlg::LMORAN_OUT).SetFormats(128, 128);
        page->GetSelector(CHotSpotZonesDlg::LMORAN_OUT).SetFileName("/data/out/zones.dbf");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // The L-Moran switches are written twice, first as CalcLMoran and its neighbours, then with
    // the m_b prefix. Fields not set above appear with their defaults, such as nnhlikelihood=6.
    ExpectInOrder(text, {"['Hot Spot' Analysis of Zones]", "lmoranout_filetype", "getisordout_filetype",
                         "nnhellipse_filetype", "nnhhull_filetype", "nnhout_filetype", "AdjLocalMoran=0", "CalcLMoran=1",
                         "LocalMoranVariance=1", "m_bCalcLMoran=1", "m_nSelectIDField=4", "m_bHotspotGetisOrdGG=1",
                         "m_nAMCLRun=99", "m_bLocalMoranVariance=1", "m_bAdjLocalMoran=0", "m_nSelectGetisID=0",
                         "m_nGetisOrdDistance=2.500000", "m_nGOSimRun=19", "m_nGetisOrdUnit=2", "calcnnh=1",
                         "nnhsignificance=0.500000", "nnhclustermult=2", "nnhminpoints=30", "nnhoutputunit=0",
                         "nnhsimulations=9", "nnhrandomnn=1", "nnhfixeddistunit=0", "nnhlikelihood=6",
                         "nnhfixeddistvalue=2.000000"});
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    // The file stores only a column index, so the primary file must be declared before loading for
    // 4 to lead to COUNT and its table.
    SetPrimary(dlg, zones);
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_DOUBLE_EQ(page->Fields().getisOrdDistance, 2.5);
    EXPECT_EQ(page->Fields().localMoranRuns, 99);
    EXPECT_EQ(page->Fields().localMoranIdField, 4);
    EXPECT_EQ(page->ComboGetCurSel(IDC_ZN_LMORAN_ID), 4);
    ASSERT_NE(page->GetLocalMoranIdTable(), nullptr);
    EXPECT_EQ(page->GetLocalMoranIdField(), "COUNT");
    EXPECT_EQ(page->SliderGetPos(IDC_ZN_CLUSTER_MULT), 2);
    EXPECT_EQ(page->GetSelector(CHotSpotZonesDlg::LMORAN_OUT).GetSelection().fileName, "/data/out/zones.dbf");
    // The test makes no EnableControls call on this dialog, yet the runs edit must be free once
    // the loaded file has switched L-Moran on.
    EXPECT_TRUE(page->IsItemEnabled(IDC_ZN_LMORAN_RUNS));
    // A whole number of an older file reads as well; an index of -1 selects the first column.
    {
        // Binary mode keeps the line ends as written, and the end of the block closes the stream
        // before LoadParameters reads the file.
        std::ofstream out(folder / "old.param", std::ios::binary);
        // CalcLMoran=1 is the last line here, yet the switch is expected to end at 0. What counts
        // is the order in which the page writes its keys, where m_bCalcLMoran follows CalcLMoran,
        // not the order of lines in the file.
        out << "['Hot Spot' Analysis of Zones]\r\nm_nGetisOrdDistance=3\r\nm_nSelectIDField=-1\r\nm_bCalcLMoran=0\r\n"
               "CalcLMoran=1\r\n";
    }
    ASSERT_TRUE(page->LoadParameters(folder / "old.param"));
    // The earlier load left 2.5, column 4 and L-Moran on, so 3.0, 0 and 0 show that this file
    // replaced them.
    EXPECT_DOUBLE_EQ(page->Fields().getisOrdDistance, 3.0);
    EXPECT_EQ(page->Fields().localMoranIdField, 0);
    EXPECT_EQ(page->ComboGetCurSel(IDC_ZN_LMORAN_ID), 0);
    // The later key of a switch wins.
    EXPECT_EQ(page->Fields().calcLMoran, 0);
    dlg.Cleanup();
}

TEST_F(HotSpotZonesPageTest, OffscreenScreenshot)
{
    const std::string zones = MakeZoneTable("shot.dbf", 4, "S");
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    SetPrimary(dlg, zones);
    page->EnableControls(true, true, true, false, false, false, false);
    Tick(*page, IDC_ZN_CALC_LMORAN);
    Tick(*page, IDC_ZN_CALC_GETIS);
    Tick(*page, IDC_ZN_CALC_NNH);
    Pump(20);
    const QPixmap shot = dlg.GetWidget()->grab();
    EXPECT_GT(shot.width(), 600);
    const char* keep = std::getenv("ZENTRAFEL_ZONES_SHOT");
    // The variable, when set, is the full path of the picture and needs an image suffix, from
    // which Qt picks the format. Unset, it is null and must not be made into a string, hence the
    // test of keep.
    EXPECT_TRUE(shot.save(QString::fromStdString(keep ? std::string(keep) : folder / "zones.png")));
    dlg.Cleanup();
}

// The ellipse slider's multipliers stand under it, "1.5X" in the middle
// between "1X" and "2X", as on 'Hot Spot' Analysis I.
TEST_F(HotSpotZonesPageTest, TheEllipseMultipliersStandUnderTheSlider)
{
    CMainDlg dlg;
    auto* page = OpenPage<CHotSpotZonesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    Pump(20);
    QWidget* slider = page->GetDlgItem(IDC_ZN_CLUSTER_MULT);
    ASSERT_NE(slider, nullptr);
    QWidget* root = page->GetWidget();
    // Centres are mapped into the page's coordinates, so widgets with different parents can be
    // compared.
    auto centre = [root](QWidget* w) { return w->mapTo(root, w->rect().center()); };
    QLabel *one = nullptr, *middle = nullptr, *two = nullptr;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == "1X")
            one = label;
        else if (label->text() == "1.5X")
            middle = label;
        else if (label->text() == "2X")
            two = label;
    }
    ASSERT_TRUE(one && middle && two);
    const QPoint a = centre(one), m = centre(middle), b = centre(two), s = centre(slider);
    EXPECT_GT(m.y(), s.y()) << "under the slider";
    EXPECT_EQ(a.y(), m.y());
    EXPECT_EQ(b.y(), m.y());
    // The tolerance is an eighth of the distance between the outer labels: with 1X at 100 and 2X
    // at 260 the middle may lie less than 20 from 180. Labels in reversed order fail too, because
    // the right-hand side is then negative.
    EXPECT_LT(std::abs(m.x() - (a.x() + b.x()) / 2), (b.x() - a.x()) / 8) << a.x() << " " << m.x() << " " << b.x();
    dlg.Cleanup();
}
