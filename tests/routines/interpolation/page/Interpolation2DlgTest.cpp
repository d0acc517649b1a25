// The Interpolation II page inside the main dialog: its lists, the enabling
// rules of the two routines and the three types, the ID texts and values it
// reads from the primary data set's table, its keys and their round trip, a
// loaded page keeping its lists, and the record a Compute hands its routines.
#include <gtest/gtest.h>

#include <fstream>

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/RoutineTable.h"
#include "data/formats/DbfFile.h"
#include "routines/interpolation/HeadBang.h"
#include "routines/common/KernelFunctions.h"
#include "routines/interpolation/page/Interpolation2Dlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CInterpolation2Dlg;

// Gives the tests a zone table on disk and the steps of a user on the page. The usual order is
// MakeZoneTable, Open, SetPrimary, Show and then Tick or Choose, because the page takes its column
// lists from the table that is the primary file when it is shown.
class Interpolation2Test : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg); }
    // A zone table: NAME (text), CODE (integer), X, Y, CRIMES (integer), POP (decimal).
    std::string MakeZoneTable(const std::string& name, int zones, const std::string& prefix)
    {
        const std::string path = folder / name;
        CDbfFile table;
        // EXPECT and not ASSERT, because a gtest ASSERT can only stand in a function that returns
        // void.
        EXPECT_TRUE(table.Create(path));
        table.AddField("NAME", CDbfFile::FIELD_TEXT, 12, 0);
        table.AddField("CODE", CDbfFile::FIELD_INTEGER, 6, 0);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 2);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 2);
        table.AddField("CRIMES", CDbfFile::FIELD_INTEGER, 6, 0);
        table.AddField("POP", CDbfFile::FIELD_DECIMAL, 12, 2);
        // Zone i has values that can be worked out in the tests: the first of five is Z1, 500, 0,
        // 0, 3, 250.5 and the last Z5, 504, 400, 50, 7, 254.5.
        for (int i = 0; i < zones; ++i) {
            const int r = table.AppendRecord();
            table.WriteText(r, 0, prefix + std::to_string(i + 1));
            table.WriteInt(r, 1, 500 + i);
            table.WriteDouble(r, 2, 100.0 * i);
            // Y runs 0, 50, 100 and starts again, so the zones do not lie on one line.
            table.WriteDouble(r, 3, 50.0 * (i % 3));
            table.WriteInt(r, 4, 3 + i);
            table.WriteDouble(r, 5, 250.5 + i);
        }
        // Closed before the path is handed out, so that the page opens a finished file.
        table.Close();
        return path;
    }
    // The table as the primary file with X, Y and the intensity (CRIMES).
    static void SetPrimary(CMainDlg& dlg, const std::string& path, bool dbf = true)
    {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        auto* input = dynamic_cast<CPrimaryFilePage*>(dlg.GetPage(PAGE_PRIMARY_FILE));
        ASSERT_NE(input, nullptr);
        CDataFileInfo info;
        if (dbf)
            info.DescribeDbf(path);
        else
            info.DescribeText(path, ",", 6, 1);
        // Clears what an earlier call put in, so the new file is always number 0, the index used
        // in the calls below.
        input->GetSelector().RemoveAllFiles(false);
        input->GetSelector().InsertFile(info);
        // The arguments are the variable, the file and the column, counted from 0: columns 2, 3
        // and 4 are X, Y and CRIMES.
        input->GetSelector().SetVariable(0, 0, 2);
        input->GetSelector().SetVariable(1, 0, 3);
        input->GetSelector().SetVariable(3, 0, 4);
    }
    // Reads a combo box's entries in their order, so a test can compare the whole list at once.
    static std::vector<std::string> Items(CDialog& page, unsigned combo)
    {
        std::vector<std::string> items;
        for (int i = 0; i < page.ComboGetCount(static_cast<int>(combo)); ++i)
            items.push_back(page.ComboGetLBText(static_cast<int>(combo), i));
        return items;
    }
    // Sets the state and then sends the click's notification, because the page applies its rules
    // in the handler for that notification.
    static void Tick(CDialog& page, unsigned id, bool on = true)
    {
        page.CheckDlgButton(static_cast<int>(id), on ? BST_CHECKED : BST_UNCHECKED);
        page.NotifyCommand(id, BN_CLICKED);
    }
    // The list counterpart of Tick: the handler for the changed selection is what reads a column
    // or switches a field.
    static void Choose(CDialog& page, unsigned id, int index)
    {
        page.ComboSetCurSel(static_cast<int>(id), index);
        page.NotifyCommand(id, CBN_SELCHANGE);
    }
    // Tells the page that the primary file has X and Y and, if wanted, an intensity. Call it after
    // SetPrimary, and again when the intensity changes.
    static void Show(Page* page, bool intensity = true) { page->EnableControls(true, true, intensity, true, false, false, false); }
    // The message boxes shown so far, oldest first, so back() is the latest one. Calling back()
    // needs at least one message.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& r : dialogs.Requests())
            if (r.kind == "message")
                texts.push_back(r.text);
        return texts;
    }
};

// The texts without the blanks that pad them to the field's width.
std::vector<std::string> Trimmed(const std::vector<std::string>& texts)
{
    // A text of blanks only becomes an empty string instead of being dropped, so the number of
    // records stays visible. "   500" has its first digit at 3 and its last at 5, which gives
    // three characters.
    std::vector<std::string> out;
    for (const std::string& t : texts) {
        const std::size_t first = t.find_first_not_of(' ');
        const std::size_t last = t.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? std::string() : t.substr(first, last - first + 1));
    }
    return out;
}

// Must keep the order in which MakeZoneTable adds its fields; the column numbers used in the tests
// are positions in this list.
const std::vector<std::string> kColumns = {"NAME", "CODE", "X", "Y", "CRIMES", "POP"};
// The controls that belong to one of the three types, 4 for the rate, 2 for the count and 7 for
// the created rate. Going through all of them shows that a type also leaves the others' controls
// disabled.
const unsigned kTypeControls[] = {IDC_HB_RATE_ID,       IDC_HB_RATE_BASELINE,   IDC_HB_RATE_WEIGHT,   IDC_HB_CREATE_WEIGHT,
                                  IDC_HB_RATE_NEIGHBOR, IDC_HB_VOLUME_ID,       IDC_HB_VOLUME_NEIGHBOR, IDC_HB_CREATE_ID,
                                  IDC_HB_NUM_NEIGHBOR,  IDC_HB_NUM_FIELD,       IDC_HB_DEN_FIELD,     IDC_HB_CREATE_BASELINE,
                                  IDC_HB_DEN_NEIGHBOR};
} // namespace

// Checks what the lists hold after the page is shown, then the baseline box whose first entry can
// be typed over.
TEST_F(Interpolation2Test, ListsHoldNeighbourCountsBaselinesAndTheTableColumns)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    CMainDlg dlg;
    Page* page = Open(dlg);
    ASSERT_NE(page, nullptr);
    SetPrimary(dlg, zones);
    Show(page);
    for (unsigned id : {IDC_HB_RATE_NEIGHBOR, IDC_HB_VOLUME_NEIGHBOR, IDC_HB_NUM_NEIGHBOR, IDC_HB_DEN_NEIGHBOR}) {
        const std::vector<std::string> items = Items(*page, id);
        // The counts 4 to 40 make 37 entries, so index i shows i + 4.
        ASSERT_EQ(items.size(), 37u);
        EXPECT_EQ(items.front(), "4");
        EXPECT_EQ(items.back(), "40");
    }
    // Index 4 shows 8, the count chosen from the start.
    EXPECT_EQ(page->ComboGetCurSel(IDC_HB_DEN_NEIGHBOR), 4);
    for (unsigned id : {IDC_HB_RATE_BASELINE, IDC_HB_CREATE_BASELINE}) {
        // Entry i stands for 10 to the power i, which is why typed digits can be taken as a power
        // too.
        EXPECT_EQ(Items(*page, id), (std::vector<std::string>{"per 1", "per 10", "per 100", "per 1000", "per 10000",
                                                               "per 100000", "per 1000000"}));
        auto* combo = page->GetItem<QComboBox>(static_cast<int>(id));
        ASSERT_TRUE(combo && combo->lineEdit() && combo->lineEdit()->validator());
        // Variables and not literals, because QValidator::validate takes both arguments by
        // non-const reference.
        QString digits = "1234", letters = "12a";
        int at = 0;
        EXPECT_EQ(combo->lineEdit()->validator()->validate(digits, at), QValidator::Acceptable);
        EXPECT_EQ(combo->lineEdit()->validator()->validate(letters, at), QValidator::Invalid);
    }
    for (unsigned id : {IDC_HB_RATE_ID, IDC_HB_VOLUME_ID, IDC_HB_CREATE_ID, IDC_HB_NUM_FIELD, IDC_HB_DEN_FIELD})
        EXPECT_EQ(Items(*page, id), kColumns) << id;
    EXPECT_EQ(HeadBangNeighbourCount(1), 6) << "choice 1 shows 5, raised to 6";
    // Item 0 of a baseline box takes typed digits, which are the power.
    auto* combo = page->GetItem<QComboBox>(IDC_HB_RATE_BASELINE);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->lineEdit()->isReadOnly()) << "per 100 is chosen";
    // Only entry 0 opens the box for typing; the other six are fixed texts.
    Choose(*page, IDC_HB_RATE_BASELINE, 0);
    EXPECT_FALSE(combo->lineEdit()->isReadOnly());
    combo->lineEdit()->setText("5");
    // The typed text replaces entry 0 and adds none, so the indexes of the other baselines do not
    // move.
    EXPECT_EQ(combo->itemText(0).toStdString(), "5");
    EXPECT_EQ(combo->count(), 7);
    page->UpdateData(true);
    // A typed baseline is marked by index -1 with the digits kept apart. The 5 is then a power: 10
    // to the 5th gives 100000.
    EXPECT_EQ(page->Fields().rateBaseline, -1);
    EXPECT_EQ(page->Fields().rateBaselineTyped, 5);
    EXPECT_EQ(HeadBangBaseline(page->Fields().rateBaseline, page->Fields().rateBaselineTyped), 100000);
    Choose(*page, IDC_HB_RATE_BASELINE, 3);
    EXPECT_TRUE(combo->lineEdit()->isReadOnly());
    page->UpdateData(true);
    // Picking a listed entry puts a plain index back in place of the -1.
    EXPECT_EQ(page->Fields().rateBaseline, 3);
    dlg.Cleanup();
}

// The ID and column lists come from a dBase table, so a text file with the very same columns must
// leave them empty and give a reason instead of failing silently.
TEST_F(Interpolation2Test, ATextPrimaryFileLeavesTheListsEmptyAndSaysWhy)
{
    const std::string text = folder / "zones.txt";
    {
        std::ofstream out(text, std::ios::binary);
        out << "NAME,CODE,X,Y,CRIMES,POP\nA,1,0,0,1,10\n";
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    // The false makes SetPrimary describe the file as comma-separated text with six columns.
    SetPrimary(dlg, text, false);
    Show(page);
    EXPECT_EQ(page->ComboGetCount(IDC_HB_RATE_ID), 0);
    EXPECT_NE(page->GetTableNote().find("is not a dBase table"), std::string::npos) << page->GetTableNote();
    // The reason is put on the page itself, where the user sees the empty lists.
    EXPECT_EQ(page->GetDlgItemText(IDC_HB_NOTE), page->GetTableNote());
    dlg.Cleanup();
}

// Walks through the page's enabling rules: first the intensity both routines need, then smoothing
// against interpolation, then the three types against their own controls.
TEST_F(Interpolation2Test, TheTwoRoutinesExcludeEachOtherAndTheTypeEnablesItsColumn)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    CMainDlg dlg;
    Page* page = Open(dlg);
    SetPrimary(dlg, zones);
    // Without an intensity neither routine can be ticked.
    page->Fields().hbStat = true;
    // The tick set in the field beforehand must be taken back, not merely greyed out.
    Show(page, false);
    EXPECT_FALSE(page->Fields().hbStat);
    EXPECT_FALSE(page->IsItemEnabled(IDC_HB_STAT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_IHB_STAT));
    // With the intensity back both routines can be ticked, as neither has a tick that would lock
    // the other.
    Show(page);
    EXPECT_TRUE(page->IsItemEnabled(IDC_HB_STAT));
    EXPECT_TRUE(page->IsItemEnabled(IDC_IHB_STAT));
    Tick(*page, IDC_HB_STAT);
    // The interpolation's own check box is locked too, so the user has to untick the smoothing
    // before changing over.
    for (unsigned id : {IDC_IHB_STAT, IDC_IHB_FILE, IDC_IHB_KERNEL, IDC_IHB_SAVE})
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
    EXPECT_TRUE(page->IsItemEnabled(IDC_HB_COUNT));
    // Each type with the full set of controls it may enable; those not listed are expected to be
    // disabled.
    struct Case {
        unsigned radio;
        std::vector<unsigned> enabled;
    } cases[] = {
        {IDC_HB_RATE, {IDC_HB_RATE_ID, IDC_HB_RATE_BASELINE, IDC_HB_RATE_WEIGHT, IDC_HB_RATE_NEIGHBOR}},
        {IDC_HB_COUNT, {IDC_HB_VOLUME_ID, IDC_HB_VOLUME_NEIGHBOR}},
        {IDC_HB_CREATE_RATE, {IDC_HB_CREATE_ID, IDC_HB_NUM_FIELD, IDC_HB_DEN_FIELD, IDC_HB_CREATE_BASELINE,
                              IDC_HB_CREATE_WEIGHT, IDC_HB_NUM_NEIGHBOR, IDC_HB_DEN_NEIGHBOR}},
    };
    // No type chosen: none of the thirteen.
    for (unsigned id : kTypeControls)
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
    for (const Case& c : cases) {
        page->CheckDlgButton(static_cast<int>(c.radio), BST_CHECKED);
        page->NotifyCommand(c.radio, BN_CLICKED);
        // Looks at all thirteen controls for each type, so controls left enabled by the type
        // chosen before would be found.
        for (unsigned id : kTypeControls) {
            const bool want = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(page->IsItemEnabled(static_cast<int>(id)), want) << "radio " << c.radio << " control " << id;
        }
    }
    // A type is chosen by now and the smoothing is ticked, so its output can be set.
    EXPECT_TRUE(page->IsItemEnabled(IDC_HB_SAVE));
    // Unticking frees the interpolation; ticking it locks the smoothing.
    Tick(*page, IDC_HB_STAT, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_IHB_STAT));
    // The lock works in both directions: now the smoothing's check box, types and Save button are
    // disabled.
    Tick(*page, IDC_IHB_STAT);
    for (unsigned id : {IDC_HB_STAT, IDC_HB_RATE, IDC_HB_COUNT, IDC_HB_CREATE_RATE, IDC_HB_SAVE})
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
    for (unsigned id : {IDC_IHB_FILE, IDC_IHB_KERNEL, IDC_IHB_SAVE})
        EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(id))) << id;
    dlg.Cleanup();
}

// Choosing a column reads it from the table at once. ID columns may be of any kind and are kept as
// text, while numerator and denominator must be numeric.
TEST_F(Interpolation2Test, ChoosingColumnsReadsIdTextsAndNumericValuesOnly)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    CMainDlg dlg;
    Page* page = Open(dlg);
    SetPrimary(dlg, zones);
    Show(page);
    Tick(*page, IDC_HB_STAT);
    page->CheckDlgButton(IDC_HB_CREATE_RATE, BST_CHECKED);
    page->NotifyCommand(IDC_HB_CREATE_RATE, BN_CLICKED);
    Choose(*page, IDC_HB_CREATE_ID, 1);
    // A reference into the page, so each check below sees the fields as the latest choice left
    // them.
    const CInterpolation2Settings& f = page->Fields();
    // The integer codes come as texts padded to the field's width, hence Trimmed.
    EXPECT_EQ(Trimmed(f.numeratorIds), (std::vector<std::string>{"500", "501", "502", "503", "504"}));
    // The kind is kept beside the texts, as a text "500" alone does not tell that its column held
    // integers.
    EXPECT_EQ(f.idKind, CDbfFile::FIELD_INTEGER);
    Choose(*page, IDC_HB_NUM_FIELD, 4); // CRIMES, integer
    // Read as doubles although the column holds integers: 3 + i for the five zones.
    EXPECT_EQ(f.numerators, (std::vector<double>{3, 4, 5, 6, 7}));
    Choose(*page, IDC_HB_DEN_FIELD, 5); // POP, decimal
    EXPECT_EQ(f.denominators, (std::vector<double>{250.5, 251.5, 252.5, 253.5, 254.5}));
    // A text column is refused and the values stay.
    Choose(*page, IDC_HB_NUM_FIELD, 0);
    // The refusal shows up as a message, and the next check makes sure that the values read from
    // CRIMES were not emptied or replaced.
    EXPECT_EQ(Messages().back(), "Select Numeric Field for Numerator of Rate");
    EXPECT_EQ(f.numerators, (std::vector<double>{3, 4, 5, 6, 7}));
    Choose(*page, IDC_HB_DEN_FIELD, 0);
    EXPECT_EQ(Messages().back(), "Select Numeric Field for Denominator of Rate");
    // The count's ID column, as text.
    page->CheckDlgButton(IDC_HB_COUNT, BST_CHECKED);
    page->NotifyCommand(IDC_HB_COUNT, BN_CLICKED);
    // Each type has its own ID choice and list; this one fills volumeIds, and idKind now follows
    // the NAME column.
    Choose(*page, IDC_HB_VOLUME_ID, 0);
    EXPECT_EQ(Trimmed(f.volumeIds), (std::vector<std::string>{"Z1", "Z2", "Z3", "Z4", "Z5"}));
    EXPECT_EQ(f.idKind, CDbfFile::FIELD_TEXT);
    // Compute: the record copies the lists and names the ID column.
    CRunContext context;
    std::shared_ptr<const CRoutineSettings> record = page->MakeRunSettings(context);
    const auto* s = dynamic_cast<const CInterpolation2Settings*>(record.get());
    ASSERT_NE(s, nullptr);
    // The name belongs to the ID column of the type in force, the count, and not to CODE chosen
    // for the created rate.
    EXPECT_EQ(s->idColumnName, "NAME");
    EXPECT_EQ(s->volumeIds, f.volumeIds);
    // Empties the page's list after the record was made. The record must not change with it,
    // because the page can be edited while a run still uses its record.
    page->Fields().volumeIds.clear();
    EXPECT_EQ(s->volumeIds.size(), 5u) << "the run's copy stays";
    dlg.Cleanup();
}

// Saves a filled page, checks the text, loads it into a new dialog and finally swaps the primary
// table. The last step must not refill the lists, or the loaded column numbers would point into
// another table.
TEST_F(Interpolation2Test, KeysRoundTripAndALoadedPageKeepsItsLists)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    // Another table with other columns.
    const std::string other = folder / "other.dbf";
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(other));
        // Six columns again, but four other names and a single record, so a refill would show both
        // in the list and in the number of IDs.
        for (const char* name : {"AREA", "B", "X", "Y", "TOTAL", "P"})
            table.AddField(name, CDbfFile::FIELD_DECIMAL, 10, 2);
        table.AppendRecord();
        table.Close();
    }
    const std::string file = folder / "hb.param";
    {
        CMainDlg dlg;
        Page* page = Open(dlg);
        SetPrimary(dlg, zones);
        Show(page);
        CInterpolation2Settings& f = page->Fields();
        // Nearly every field gets a value of its own; the four neighbour choices 7, 8, 9 and 10 in
        // particular would reveal keys that were mixed up.
        f.hbStat = true;
        f.type = HeadBangType::Volume;
        f.rateID = 0;
        f.volumeID = 1;
        f.createID = 1;
        f.numField = 4;
        f.denField = 5;
        f.rateBaseline = 3;
        f.createRateBaseline = 5;
        f.rateWeight = true;
        f.rateWeight2 = true;
        f.rateNeighbor = 7;
        f.volumeNeighbor = 8;
        f.numNeighbor = 9;
        f.denNeighbor = 10;
        // Moves the fields into the controls before the page is saved.
        page->UpdateData(false);
        page->GetHeadBangSelector().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        page->GetHeadBangSelector().SetFileName("/data/out/zones.dbf");
        ASSERT_TRUE(page->SaveParameters(file));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(file);
    // The count's keys come first for a count.
    const char* ordered[] = {"[Interpolation II]", "hboutput_filetype=128", "m_bHBStat=1", "m_bIHBStat=0", "m_nRate=1",
                             "m_nRm_nHBVolumeFileate=0", "m_nHBVolumeID=1", "m_nHBVolumeNeighbor=8",
                             "m_nHBRateFile=0", "m_nHBRateID=0", "m_bHBRateWeight=1", "m_nHBRateNeighbor=7",
                             "m_nHBRateBaseline=3", "m_nHBCreateRateNumFile=0", "m_nHBCreateRateNumID=1",
                             "m_nHBCreateRateNUMField=4", "m_nHBCreateRateDENField=5", "m_bHBRateWeight2=1",
                             "m_nHBCreateRateNumNeighbor=9", "m_nHBCreateRateDenNeighbor=10",
                             "m_nHBCreateRateBaseline=5"};
    std::size_t at = 0;
    // Each search begins at the previous match, so a key out of order is not found.
    for (const char* key : ordered) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    // For these keys only their presence counts, not order or value. The line break in front ties
    // the match to the start of a line, so a longer key that ends the same way does not pass.
    for (const char* key : {"m_nIRate=", "m_nIHBRateFile=", "m_nIHBRateID=", "m_bIHBRateWeight=", "m_bIHBRateWeight2=",
                            "m_nIHBRateNb=", "m_nIHBRateBaseline=", "m_nIHBVolumeFile=", "m_nIHBVolumeID=",
                            "m_nIHBVolumeNb=", "m_nCreateRateNumFile=", "m_nIHBCRateNumID=", "m_nCreateRateNumNb=",
                            "m_nCreateRateDenFile=", "m_nIHBCRateDenID=", "m_nIHBCRateBaseline=",
                            "m_nIHBCRateDenWeight=", "m_nCreateRateDenNb=", "m_nHBCreateRateDenID=",
                            "m_nHBCreateRateDenWeight="})
        EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key;

    CMainDlg dlg;
    Page* page = Open(dlg);
    SetPrimary(dlg, zones);
    Show(page);
    // Set to false on purpose: if it is still false after loading a file without the key, the load
    // left it alone.
    page->Fields().rateWeight2 = false;
    // Without "m_bHBRateWeight2" the weighted created rate stays as it was.
    std::string without = text;
    // Removes the whole line with its CR LF ending. The key is known to be there from the search
    // above; otherwise erase would throw.
    without.erase(without.find("m_bHBRateWeight2=1"), std::string("m_bHBRateWeight2=1\r\n").size());
    {
        // Binary mode keeps the line ends just as the page wrote them.
        std::ofstream out(folder / "without.param", std::ios::binary);
        out << without;
    }
    ASSERT_TRUE(page->LoadParameters(folder / "without.param"));
    EXPECT_FALSE(page->Fields().rateWeight2);
    // The complete file then turns the same field to true, so it is the missing key that made the
    // difference.
    ASSERT_TRUE(page->LoadParameters(file));
    const CInterpolation2Settings& f = page->Fields();
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_EQ(f.type, HeadBangType::Volume);
    EXPECT_EQ(f.volumeID, 1);
    EXPECT_EQ(f.createID, 1);
    EXPECT_EQ(f.numField, 4);
    EXPECT_EQ(f.denField, 5);
    EXPECT_EQ(f.rateBaseline, 3);
    EXPECT_EQ(f.createRateBaseline, 5);
    EXPECT_TRUE(f.rateWeight);
    EXPECT_TRUE(f.rateWeight2);
    EXPECT_EQ(f.rateNeighbor, 7);
    EXPECT_EQ(f.volumeNeighbor, 8);
    EXPECT_EQ(f.numNeighbor, 9);
    EXPECT_EQ(f.denNeighbor, 10);
    EXPECT_EQ(page->GetHeadBangSelector().GetSelection().fileName, "/data/out/zones.dbf");
    // The loaded count's IDs were read.
    EXPECT_EQ(Trimmed(f.volumeIds), (std::vector<std::string>{"500", "501", "502", "503", "504"}));
    // The loaded choice is an index; 8 shows a count of 12.
    EXPECT_EQ(page->ComboGetCurSel(IDC_HB_VOLUME_NEIGHBOR), 8);
    // Shown again over another primary table: the lists stay as loaded.
    SetPrimary(dlg, other);
    // Showing the page is the moment at which it would take its lists from the new table.
    Show(page);
    EXPECT_EQ(Items(*page, IDC_HB_VOLUME_ID), kColumns);
    EXPECT_EQ(page->ComboGetCurSel(IDC_HB_VOLUME_ID), 1);
    // A fresh read of the other table would give one ID instead of five.
    EXPECT_EQ(f.volumeIds.size(), 5u);
    dlg.Cleanup();
}

// Works on the settings and the registered rows alone, without any dialog. The page's rules keep
// both ticks from being set together, but settings can still hold both, and then only the
// interpolation may start.
TEST_F(Interpolation2Test, ComputeStartsOneOfRowsFiftyTwoAndFiftyThree)
{
    struct Case {
        bool hb, ihb;
        std::vector<std::string> classes;
    } cases[] = {{true, false, {"CCalcHeadbangStat"}},
                 {false, true, {"CCalcInterpolatedHeadbangStat"}},
                 {true, true, {"CCalcInterpolatedHeadbangStat"}},
                 {false, false, {}}};
    for (const Case& c : cases) {
        CInterpolation2Settings s;
        s.hbStat = c.hb;
        s.ihbStat = c.ihb;
        std::vector<std::string> started;
        // Each row is asked for the class to run under these settings; an empty name means that it
        // does not take part.
        for (const CRoutineRow& row : Page::Registration().rows) {
            const std::string name = row.ChosenName(s, CRunContext());
            if (!name.empty())
                started.push_back(name);
        }
        EXPECT_EQ(started, c.classes);
    }
    std::vector<int> numbers;
    for (const CRoutineRow& row : Page::Registration().rows)
        numbers.push_back(row.number);
    // The row numbers must stay 52 and 53 in this order.
    EXPECT_EQ(numbers, (std::vector<int>{52, 53}));
}

// The interpolation takes its values from a smoothed table picked with the file button, and keeps
// them when a later choice is refused.
TEST_F(Interpolation2Test, TheHeadBangFileGivesTheInterpolationItsValues)
{
    const std::string zones = MakeZoneTable("zones.dbf", 5, "Z");
    const std::string hb = folder / "RateHBzones.dbf";
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(hb));
        table.AddField("NAME", CDbfFile::FIELD_TEXT, 4, 0);
        // The column is found by this name, not by its position: it is second here and first in
        // the table made further down.
        table.AddField("Z_MEDIAN", CDbfFile::FIELD_DECIMAL, 15, 6);
        for (int i = 0; i < 5; ++i) {
            const int r = table.AppendRecord();
            table.WriteText(r, 0, "Z" + std::to_string(i));
            table.WriteDouble(r, 1, 1.5 * i);
        }
        table.Close();
    }
    CMainDlg dlg;
    Page* page = Open(dlg);
    SetPrimary(dlg, zones);
    Show(page);
    Tick(*page, IDC_IHB_STAT);
    // The answer is queued before the button is pressed, because the file dialog takes it while
    // the command is running.
    dialogs.QueueFileAnswer(true, hb);
    page->NotifyCommand(IDC_IHB_FILE, BN_CLICKED);
    // Five records, 1.5 times their index.
    EXPECT_EQ(page->Fields().hbValues, (std::vector<double>{0.0, 1.5, 3.0, 4.5, 6.0}));
    // A table whose "Z_MEDIAN" is text is refused; the values stay.
    const std::string bad = folder / "bad.dbf";
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(bad));
        table.AddField("Z_MEDIAN", CDbfFile::FIELD_TEXT, 8, 0);
        // AppendRecord is called inside the argument, and the number it returns is the record
        // written to.
        table.WriteText(table.AppendRecord(), 0, "x");
        table.Close();
    }
    dialogs.QueueFileAnswer(true, bad);
    page->NotifyCommand(IDC_IHB_FILE, BN_CLICKED);
    EXPECT_EQ(Messages().back(), "Select Numeric Field for Denominator of Rate");
    // The five values of the first file are still there after the refusal.
    EXPECT_EQ(page->Fields().hbValues.size(), 5u);
    // The kernel is set in the page's separate kernel dialog; the checks below show that it
    // reaches the record together with the values.
    page->GetKernelDialog().Params().kernel.kernel = KernelType::Quartic;
    std::shared_ptr<const CRoutineSettings> record = page->MakeRunSettings(CRunContext());
    const auto* s = dynamic_cast<const CInterpolation2Settings*>(record.get());
    ASSERT_NE(s, nullptr);
    // Interpolating needs a grid to estimate on, so the plan has to know it from the record.
    EXPECT_TRUE(s->UsesReferenceGrid());
    EXPECT_EQ(static_cast<int>(s->ihb.kernel.kernel), KERNEL_QUARTIC);
    EXPECT_EQ(s->hbValues.size(), 5u);
    dlg.Cleanup();
}
