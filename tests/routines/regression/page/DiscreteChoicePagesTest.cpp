// The Discrete Choice I and II pages inside the main dialog: the file
// choices and their enabling, the variable and reference lists, the
// coefficient table, the parameter keys and their order, and the records a
// Compute hands the routines.
// Reference lists: tools/verify/choice_pages_reference.py.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/page/DiscreteChoice1Dlg.h"
#include "routines/regression/page/DiscreteChoice2Dlg.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/PageTest.h"

namespace {

// One field of a dBase table to write. kind takes CDbfFile's field kinds; the tests pass 0 for
// text, 1 for integer and 2 for decimal. The values are kept as text whatever the kind, one per
// record, and numeric ones are parsed only when written.
struct Column {
    std::string name;
    int kind;
    std::vector<std::string> values;
};

// A dBase table of the columns (text width 12, integer width 8, decimal 12.4).
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    // ASSERT_TRUE can stand here because the function returns void. A failure leaves only
    // WriteTable; the calling test records it and carries on.
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns)
        ASSERT_TRUE(table.AddField(c.name, c.kind, c.kind == CDbfFile::FIELD_TEXT ? 12 : c.kind == 1 ? 8 : 12,
            c.kind == CDbfFile::FIELD_DECIMAL ? 4 : 0));
    // The first column sets the record count and the loop indexes the others unchecked, so no
    // column may be shorter than the first. Without columns the table has no records.
    const size_t rows = columns.empty() ? 0 : columns.front().values.size();
    for (size_t r = 0; r < rows; ++r)
        for (size_t f = 0; f < columns.size(); ++f) {
            const std::string& v = columns[f].values[r];
            // Text is stored as given, padding included. Any other kind goes through std::stod,
            // which throws on text that doesn't start with a number, so numeric columns need
            // parseable values.
            if (columns[f].kind == CDbfFile::FIELD_TEXT)
                table.WriteText(static_cast<int>(r), static_cast<int>(f), v);
            else
                table.WriteDouble(static_cast<int>(r), static_cast<int>(f), std::stod(v));
        }
    // Closed before returning, because the callers go on to open the same path for reading.
    table.Close();
}

// The 30-record fixture's choice column (tools/verify/choice_pages_reference.py).
std::vector<std::string> ChoiceColumn()
{
    // Ten base texts and three paddings. As 10 and 3 share no factor, 30 records give each base
    // text each padding once: "2" appears as "2" (record 0), " 2" (record 10) and "  2 " (record
    // 20). The repeats that differ in case ("bus" and "BUS", "Car" and "car ") and the second "10"
    // leave seven distinct values.
    const char* base[] = {"2", "10", "1", "bus", "Car", "BUS", "walk", "car ", "10", "Rail"};
    const std::pair<const char*, const char*> pad[] = {{"", ""}, {" ", ""}, {"  ", " "}};
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i)
        texts.push_back(std::string(pad[i % 3].first) + base[i % 10] + pad[i % 3].second);
    return texts;
}

// What the 30 records come down to once padding is trimmed and case ignored. The spelling is that
// of the first record with the value: "bus" is met at record 3 before "BUS" at 5, "Car" at 4
// before "car" at 7. The order is that of text without case, so "10" precedes "2", and "bus"
// precedes "Car", which a plain byte comparison would put first.
const std::vector<std::string> kAlternativeValues = {"1", "10", "2", "bus", "Car", "Rail", "walk"};

// Rebuilds a section's body as "key=value" lines, without its header, in the order IniSectionKeys
// returns them. A single string comparison then checks keys, values and order together.
std::string Section(const std::string& text, const std::string& name)
{
    std::string out;
    for (const auto& [key, value] : IniSectionKeys(text, name))
        out += key + "=" + value + "\n";
    return out;
}

// Shared ground for the page tests: three tables written afresh for each test, and helpers that
// work the controls as a user would, by changing a control and then sending the page its
// notification. The tests open a page, declare the input tables, show the page and then operate
// it.
class DiscreteChoicePagesTest : public MainDialogPageTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the paths below are built from its folder.
        MainDialogPageTest::SetUp();
        cases = folder / "cases.dbf";
        alternatives = folder / "alternatives.dbf";
        data = folder / "data.dbf";
        std::vector<std::string> ids, xs, choice = ChoiceColumn();
        for (int i = 0; i < 30; ++i) {
            // IDs run from 1 to 30 and coordinates from 1000 to 1290 in steps of 10, all as text
            // for WriteTable to parse.
            ids.push_back(std::to_string(i + 1));
            xs.push_back(std::to_string(1000 + 10 * i));
        }
        // Tests select fields by position, so the order matters: in this table entry 2 is ID and
        // entry 3 is MODE. Adding a field before them would shift those indexes.
        WriteTable(cases, {{"X", 1, xs}, {"Y", 1, xs}, {"ID", 1, ids}, {"MODE", 0, choice}});
        // KEY is at index 2, the position that the parameter section stores for the alternative's
        // ID.
        WriteTable(alternatives, {{"X", 1, {"1", "2"}}, {"Y", 1, {"1", "2"}}, {"KEY", 0, {"bus", "car"}}});
        // The first four fields match the cases table, so ID and MODE keep their indexes 2 and 3.
        // COST and AGE exist only here, which lets a test tell from a list which table filled it.
        // "cost" is written in lower case and is expected back from the pages as "COST".
        WriteTable(data, {{"X", 1, xs}, {"Y", 1, xs}, {"ID", 1, ids}, {"MODE", 0, choice}, {"cost", 2, xs},
                              {"AGE", 1, ids}});
    }
    // Selects an entry and then sends CBN_SELCHANGE by hand. In Win32 a selection made by the
    // program raises no such notification, and the page's handler has to run for the lists and the
    // enabling to follow.
    template <class Page> static void Choose(Page* page, int combo, int entry)
    {
        page->ComboSetCurSel(combo, entry);
        page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
    }
    // Puts the box into the wanted state instead of toggling it, so a table of rows may repeat a
    // state. The click notification is sent in either case.
    template <class Page> static void Tick(Page* page, int box, bool on = true)
    {
        page->CheckDlgButton(box, on ? BST_CHECKED : BST_UNCHECKED);
        page->NotifyCommand(static_cast<unsigned>(box), BN_CLICKED);
    }
    // Selects a list entry by its exact text. A name that isn't listed leaves the selection as it
    // was, and the notification still goes out, so names must be spelled as the page lists them
    // ("COST", not "cost").
    template <class Page> static void Pick(Page* page, int list, const std::string& name)
    {
        for (int i = 0; i < page->ListGetCount(list); ++i)
            if (page->ListGetText(list, i) == name)
                page->ListSetCurSel(list, i);
        page->NotifyCommand(static_cast<unsigned>(list), LBN_SELCHANGE);
    }
    // Shows the page with a usable primary file. The last two flags tell whether there is a
    // secondary file, which decides between two and three entries in the file choices. Passing
    // false as the first flag, as some tests do directly, turns the whole page off.
    template <class Page> static void Show(Page* page, bool secondary)
    {
        page->EnableControls(true, true, false, false, false, secondary, secondary);
    }
    // Sets the cases as the primary table and, if wanted, the alternatives as the secondary one.
    // The tests call it before Show, so that the page finds the tables when it fills its lists.
    void Declare(CMainDlg& dlg, bool secondary)
    {
        SetInputTable(dlg, 0, cases);
        if (secondary)
            SetInputTable(dlg, 1, alternatives);
    }

    // Full paths of the three tables, set by SetUp.
    std::string cases, alternatives, data;
};

using Page1 = CDiscreteChoice1Dlg;
using Page2 = CDiscreteChoice2Dlg;

} // namespace

// ---------------------------------------------------------------------------
// Qt-free list logic

TEST(ChoiceValueLists, DistinctTextsIgnoringCaseSortedAsText)
{
    TestFolder dir;
    WriteTable(dir / "t.dbf", {{"CHOICE", 0, ChoiceColumn()}, {"NUM", 1, std::vector<std::string>(30, "1")}});
    std::vector<std::string> texts;
    // The field is asked for as "choice" though the table has "CHOICE": the lookup ignores case.
    ASSERT_TRUE(DistinctFieldTexts(dir / "t.dbf", "choice", texts));
    EXPECT_EQ(texts, kAlternativeValues);
    std::vector<std::string> reference = kAlternativeValues;
    // The reference list is the distinct values with "Most frequent" in front, which moves each
    // value one place down. Indexes into the reference combo below count from this extra entry.
    reference.insert(reference.begin(), "Most frequent");
    EXPECT_EQ(ReferenceAlternativeList(dir / "t.dbf", "CHOICE"), reference);
    // Numbers as texts: "10" before "2".
    WriteTable(dir / "n.dbf", {{"V", 1, {"2", "10", "1", "10"}}});
    // The second "10" is dropped, and integers are compared as texts too.
    EXPECT_EQ(ReferenceAlternativeList(dir / "n.dbf", "V"), (std::vector<std::string>{"Most frequent", "1", "10", "2"}));
    // A missing field or table lists nothing, not even "Most frequent".
    EXPECT_TRUE(ReferenceAlternativeList(dir / "t.dbf", "NONE").empty());
    // texts still holds the seven values of the first call. The failed call must empty it, or a
    // caller could take an earlier table's values for this one's.
    EXPECT_FALSE(DistinctFieldTexts(dir / "none.dbf", "CHOICE", texts));
    EXPECT_TRUE(texts.empty());
}

// ---------------------------------------------------------------------------
// Discrete Choice I

TEST_F(DiscreteChoicePagesTest, FirstPageStartsDisabledWithItsLists)
{
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ComboItems(*page, IDC_DC_MODEL), (std::vector<std::string>{"Conditional", "Multinomial"}));
    EXPECT_EQ(ComboItems(*page, IDC_DC_UNIT),
        (std::vector<std::string>{"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"}));
    EXPECT_EQ(ComboItems(*page, IDC_DC_CASEFILE), (std::vector<std::string>{"Primary", "Secondary", "Other"}));
    // The three selectors offer one output type. The same 128 is the filetype in the round trip
    // further down, where it arrives in the record as OUTPUT_DBF.
    for (CSaveOutputDlg* selector : {&page->GetDatasetOutput(), &page->GetResultOutput(), &page->GetCoefficientOutput()})
        EXPECT_EQ(selector->GetOfferedMask(), 128);
    // No unit is preselected: -1 is the index of an empty combo selection, while 0 would mean
    // "Miles".
    EXPECT_EQ(page->GetDistanceUnit(), -1);
    EXPECT_EQ(page->GetReferenceAlternative(), "Most frequent");
    // No X and Y: both run boxes disabled, nothing else either, and the file lists are not refilled.
    page->EnableControls(false, false, false, false, false, false, false);
    // GetControlIds supplies the page's own list of controls, so the check also reaches controls
    // that this test doesn't name.
    for (int id : page->GetControlIds())
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    EXPECT_EQ(ComboItems(*page, IDC_DC_CASEFILE), (std::vector<std::string>{"Primary", "Secondary", "Other"}));
    dlg.Cleanup();
}

// Runs the pairs of file choices through the page. The distance can be calculated only when both
// tables come from the primary or secondary point sets; as soon as one of them is "Other", the
// distance box is unticked and disabled together with its unit.
TEST_F(DiscreteChoicePagesTest, FileChoicesSetThePointSetPairAndTheDistanceBox)
{
    const struct {
        bool secondary;
        // Entries are combo indexes, and their meaning depends on secondary: with a secondary file
        // 1 is "Secondary" and 2 is "Other", without one 1 is already "Other". Hence {true, 1, 1}
        // expects "s" and "s", while {false, 1, 0} expects "n" and "p".
        int caseEntry, alternativesEntry;
        bool pair;
        const char *caseKind, *alternativesKind;
    } rows[] = {
        {false, 0, 0, true, "p", "p"},
        {true, 0, 1, true, "p", "s"},
        {true, 1, 1, true, "s", "s"},
        {true, 2, 1, false, "n", "s"},
        {true, 0, 2, false, "p", "n"},
        {false, 1, 0, false, "n", "p"},
        {false, 0, 1, false, "p", "n"},
    };
    for (const auto& row : rows) {
        // Each row gets a new dialog, so no choice or path from the row before can affect it.
        CMainDlg dlg;
        Page1* page = OpenPage<Page1>(dlg);
        ASSERT_NE(page, nullptr);
        Declare(dlg, row.secondary);
        Show(page, row.secondary);
        EXPECT_EQ(page->GetOtherIndex(), row.secondary ? 2 : 1);
        // Ticked before the files are chosen, because the data-set controls are enabled only while
        // this box is on.
        Tick(page, IDC_DC_CREATE);
        Choose(page, IDC_DC_CASEFILE, row.caseEntry);
        Choose(page, IDC_DC_ALTFILE, row.alternativesEntry);
        const std::string where = std::to_string(row.caseEntry) + "/" + std::to_string(row.alternativesEntry);
        EXPECT_EQ(page->GetPointSetPair(), row.pair) << where;
        EXPECT_EQ(page->GetCalculateDistance(), row.pair) << where;
        // The pair flag is checked in three forms: the page's stored value, the tick on screen and
        // the enabling. They have to move together.
        EXPECT_EQ(page->IsDlgButtonChecked(IDC_DC_DISTANCE) != 0, row.pair) << where;
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_DISTANCE), row.pair) << where;
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_UNIT), row.pair) << where;
        EXPECT_EQ(page->GetCaseTableKind(), row.caseKind) << where;
        EXPECT_EQ(page->GetAlternativesTableKind(), row.alternativesKind) << where;
        const bool caseOther = std::string(row.caseKind) == "n";
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_CASE_BROWSE), caseOther) << where;
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_CASE_OTHER), caseOther) << where;
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_ALT_BROWSE), std::string(row.alternativesKind) == "n") << where;
        // The primary and secondary tables list their fields in field order.
        if (!caseOther) {
            // Wrapping one side in std::string makes this a comparison of text; two const char
            // pointers would be compared by address. In the row {true, 1, 1} the case table is
            // therefore the alternatives file, as both choices say "Secondary".
            EXPECT_EQ(page->GetCaseTableName(), row.caseKind == std::string("p") ? cases : alternatives) << where;
            EXPECT_FALSE(ComboItems(*page, IDC_DC_CASE_ID).empty()) << where;
        } else {
            // "Other" is chosen but nothing has been browsed yet, so there is no table whose
            // fields could be listed.
            EXPECT_TRUE(ComboItems(*page, IDC_DC_CASE_ID).empty()) << where;
        }
        // Unticked: the whole data-set part is disabled.
        Tick(page, IDC_DC_CREATE, false);
        for (int id : {IDC_DC_CASEFILE, IDC_DC_ALTFILE, IDC_DC_CASE_ID, IDC_DC_DISTANCE, IDC_DC_UNIT, IDC_DC_SAVE_DATASET})
            EXPECT_FALSE(page->IsItemEnabled(id)) << where << " " << id;
        dlg.Cleanup();
    }
}

// One dialog serves all the rows here, unlike the file choice test, so the enabling is also
// checked when boxes change from one state to the next.
TEST_F(DiscreteChoicePagesTest, FirstPageEnablingFollowsItsTwoRunBoxesAndThePrimaryFile)
{
    // The data set's controls follow "Create data set", the calibration's
    // "Estimate model", each box without regard to the other; both tables
    // are the primary file's (a point pair: the distance is offered, no
    // "Other" path is), the model conditional (the case ID, no reference).
    const std::vector<int> datasetControls = {IDC_DC_CASEFILE, IDC_DC_ALTFILE, IDC_DC_CASE_ID, IDC_DC_CASE_CHOICE,
        IDC_DC_ALT_ID, IDC_DC_SAVE_DATASET, IDC_DC_DISTANCE, IDC_DC_UNIT};
    const std::vector<int> estimateControls = {IDC_DC_DATAFILE, IDC_DC_CHOICE_LEFT, IDC_DC_CHOICE_RIGHT,
        IDC_DC_IND_LEFT, IDC_DC_IND_RIGHT, IDC_DC_CHOICE_ADD, IDC_DC_IND_ADD, IDC_DC_MODEL, IDC_DC_SAVE_OUTPUT,
        IDC_DC_SAVE_COEFF, IDC_DC_MODEL_CASEID};
    // Disabled for different reasons: the path boxes and browse buttons because no file choice is
    // "Other", the reference because the model is conditional, and the two remove buttons because
    // nothing has been added to the right-hand lists.
    const std::vector<int> neverHere = {IDC_DC_CASE_OTHER, IDC_DC_CASE_BROWSE, IDC_DC_ALT_OTHER, IDC_DC_ALT_BROWSE,
        IDC_DC_DATA_OTHER, IDC_DC_DATA_BROWSE, IDC_DC_REFERENCE, IDC_DC_CHOICE_REMOVE, IDC_DC_IND_REMOVE};
    const struct {
        bool create, estimate;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    Declare(dlg, false);
    Show(page, false);
    for (const auto& row : rows) {
        Tick(page, IDC_DC_CREATE, row.create);
        Tick(page, IDC_DC_ESTIMATE, row.estimate);
        const std::string where = std::to_string(row.create) + "/" + std::to_string(row.estimate);
        EXPECT_TRUE(page->IsItemEnabled(IDC_DC_CREATE)) << where;
        EXPECT_TRUE(page->IsItemEnabled(IDC_DC_ESTIMATE)) << where;
        for (int id : datasetControls)
            EXPECT_EQ(page->IsItemEnabled(id), row.create) << where << " " << id;
        for (int id : estimateControls)
            EXPECT_EQ(page->IsItemEnabled(id), row.estimate) << where << " " << id;
        for (int id : neverHere)
            EXPECT_FALSE(page->IsItemEnabled(id)) << where << " " << id;
    }
    // Both boxes ticked, then the primary file loses X and Y: everything is
    // off, the boxes too, and their ticks are kept.
    Tick(page, IDC_DC_CREATE);
    // The last row left both boxes unticked, so they are set again before the page is turned off.
    Tick(page, IDC_DC_ESTIMATE);
    page->EnableControls(false, true, false, false, false, false, false);
    for (int id : page->GetControlIds())
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    // Enabling and ticks are separate states: disabling the page must not clear what the user
    // chose, so that it is still there when the primary file is usable again.
    EXPECT_TRUE(page->GetCreateDataset());
    EXPECT_TRUE(page->GetEstimateModel());
    dlg.Cleanup();
}

// A browsed "Other" table must survive hiding and showing the page, although showing works through
// the same EnableControls call that sets up the file choices at first.
TEST_F(DiscreteChoicePagesTest, BrowsedCaseTableFillsItsCombosAndShowingAgainKeepsThem)
{
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    Declare(dlg, false);
    Show(page, false);
    Tick(page, IDC_DC_CREATE);
    // There is no secondary file, so entry 1 is "Other".
    Choose(page, IDC_DC_CASEFILE, 1);
    EXPECT_TRUE(ComboItems(*page, IDC_DC_CASE_ID).empty());
    // The answer is queued before the click, because the file dialog is opened and answered while
    // the click is being handled.
    dialogs.QueueFileAnswer(true, data);
    page->NotifyCommand(IDC_DC_CASE_BROWSE, BN_CLICKED);
    ASSERT_EQ(dialogs.Count("open"), 1);
    // Pairs of label and pattern separated by bars and ended by two bars, the form MFC file
    // dialogs take.
    EXPECT_EQ(dialogs.Requests().back().file.filter,
        "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_EQ(page->GetCaseTableName(), data);
    // Field order as in the table, with "cost" in upper case. The combos keep this order; the
    // left-hand lists of the estimation part are sorted.
    const std::vector<std::string> fields = {"X", "Y", "ID", "MODE", "COST", "AGE"};
    EXPECT_EQ(ComboItems(*page, IDC_DC_CASE_ID), fields);
    EXPECT_EQ(ComboItems(*page, IDC_DC_CASE_CHOICE), fields);
    Choose(page, IDC_DC_CASE_ID, 2);
    Choose(page, IDC_DC_CASE_CHOICE, 3);
    EXPECT_EQ(page->GetCaseIdVariable(), "ID");
    EXPECT_EQ(page->GetCaseChoiceVariable(), "MODE");
    // Hidden and shown again: the path, the lists and the choices stay.
    page->OnHidePage();
    Show(page, false);
    EXPECT_EQ(page->GetCaseTableName(), data);
    EXPECT_EQ(ComboItems(*page, IDC_DC_CASE_ID), fields);
    EXPECT_EQ(page->GetCaseIdVariable(), "ID");
    EXPECT_EQ(page->ComboGetCurSel(IDC_DC_CASE_CHOICE), 3);
    // The kind remains "n": showing again must not fall back to the primary table, which would
    // replace the path and the field lists.
    EXPECT_EQ(page->GetCaseTableKind(), "n");
    dlg.Cleanup();
}

// Follows the estimation part through one session: pick the choice variable, fill the reference
// list from its values, add and remove independent variables, switch the model, then change the
// data table. The steps build on each other, so their order matters.
TEST_F(DiscreteChoicePagesTest, EstimationListsReferenceAndModelType)
{
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    // The data table is the primary file here, so the estimation lists are filled without
    // browsing.
    SetInputTable(dlg, 0, data);
    Show(page, false);
    Tick(page, IDC_DC_ESTIMATE);
    EXPECT_EQ(page->GetDataFileName(), data);
    // The left lists alphabetical ignoring case, the case ID in field order.
    EXPECT_EQ(ListItems(*page, IDC_DC_CHOICE_LEFT), (std::vector<std::string>{"AGE", "COST", "ID", "MODE", "X", "Y"}));
    EXPECT_EQ(ComboItems(*page, IDC_DC_MODEL_CASEID), (std::vector<std::string>{"X", "Y", "ID", "MODE", "COST", "AGE"}));
    EXPECT_FALSE(page->IsItemEnabled(IDC_DC_CHOICE_REMOVE));
    Pick(page, IDC_DC_CHOICE_LEFT, "MODE");
    page->NotifyCommand(IDC_DC_CHOICE_ADD, BN_CLICKED);
    EXPECT_EQ(page->GetChoiceVariable(), "MODE");
    EXPECT_EQ(ListItems(*page, IDC_DC_CHOICE_RIGHT), (std::vector<std::string>{"MODE"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_DC_CHOICE_REMOVE));
    std::vector<std::string> reference = kAlternativeValues;
    reference.insert(reference.begin(), "Most frequent");
    // Adding MODE reads its distinct values from the data table and fills the reference combo,
    // with the first entry selected.
    EXPECT_EQ(ComboItems(*page, IDC_DC_REFERENCE), reference);
    EXPECT_EQ(page->ComboGetCurSel(IDC_DC_REFERENCE), 0);
    EXPECT_EQ(page->GetReferenceAlternative(), "Most frequent");
    // Another choice replaces the first: one entry at most.
    Pick(page, IDC_DC_CHOICE_LEFT, "AGE");
    // Goes through AGE and back to MODE. The return refills the reference list with MODE's values,
    // on which the next selection depends.
    page->NotifyCommand(IDC_DC_CHOICE_ADD, BN_CLICKED);
    EXPECT_EQ(ListItems(*page, IDC_DC_CHOICE_RIGHT), (std::vector<std::string>{"AGE"}));
    Pick(page, IDC_DC_CHOICE_LEFT, "MODE");
    page->NotifyCommand(IDC_DC_CHOICE_ADD, BN_CLICKED);
    // Entry 5 counts from "Most frequent" at 0: "1", "10", "2", "bus", "Car".
    Choose(page, IDC_DC_REFERENCE, 5);
    EXPECT_EQ(page->GetReferenceAlternative(), "Car");

    // Independent variables in the order of adding, each once.
    for (const char* name : {"COST", "AGE", "COST"}) {
        Pick(page, IDC_DC_IND_LEFT, name);
        page->NotifyCommand(IDC_DC_IND_ADD, BN_CLICKED);
    }
    // Three additions give two entries, as the second "COST" is ignored and the first keeps its
    // place ahead of "AGE".
    EXPECT_EQ(page->GetIndependentCount(), 2);
    EXPECT_EQ(page->GetIndependentVariable(0), "COST");
    EXPECT_EQ(page->GetIndependentVariable(1), "AGE");
    EXPECT_TRUE(page->IsItemEnabled(IDC_DC_IND_REMOVE));
    // Selects "COST", the first entry; Remove takes out the selected one and leaves "AGE".
    page->ListSetCurSel(IDC_DC_IND_RIGHT, 0);
    page->NotifyCommand(IDC_DC_IND_REMOVE, BN_CLICKED);
    EXPECT_EQ(ListItems(*page, IDC_DC_IND_RIGHT), (std::vector<std::string>{"AGE"}));

    // The model type decides between the reference and the case ID.
    const struct {
        // Type 0 is conditional and needs the case ID, type 1 is multinomial and needs the
        // reference. The third row returns to conditional, which leaves the case ID enabled for
        // the selection after the loop.
        int type;
        bool reference, caseId;
    } types[] = {{0, false, true}, {1, true, false}, {0, false, true}};
    for (const auto& t : types) {
        Choose(page, IDC_DC_MODEL, t.type);
        EXPECT_EQ(page->GetModelType(), t.type);
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_REFERENCE), t.reference) << t.type;
        EXPECT_EQ(page->IsItemEnabled(IDC_DC_MODEL_CASEID), t.caseId) << t.type;
    }
    Choose(page, IDC_DC_MODEL_CASEID, 2);
    EXPECT_EQ(page->GetModelCaseIdVariable(), "ID");

    // Choice "Remove" empties the choice and the reference list.
    page->NotifyCommand(IDC_DC_CHOICE_REMOVE, BN_CLICKED);
    EXPECT_EQ(page->GetChoiceVariable(), "");
    EXPECT_TRUE(ComboItems(*page, IDC_DC_REFERENCE).empty());
    // The remove button follows the right-hand list: with the choice gone there is nothing left to
    // remove.
    EXPECT_FALSE(page->IsItemEnabled(IDC_DC_CHOICE_REMOVE));

    // Another data table ("Other", browsed) empties every chosen variable.
    Pick(page, IDC_DC_CHOICE_LEFT, "MODE");
    page->NotifyCommand(IDC_DC_CHOICE_ADD, BN_CLICKED);
    Choose(page, IDC_DC_DATAFILE, 1);
    EXPECT_TRUE(page->IsItemEnabled(IDC_DC_DATA_BROWSE));
    // Choosing "Other" empties the lists at once, before a file is browsed, so no field of the
    // previous table can be picked in between.
    EXPECT_TRUE(ListItems(*page, IDC_DC_CHOICE_LEFT).empty());
    dialogs.QueueFileAnswer(true, cases);
    page->NotifyCommand(IDC_DC_DATA_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetDataFileName(), cases);
    EXPECT_EQ(page->GetChoiceVariable(), "");
    EXPECT_EQ(page->GetIndependentCount(), 0);
    EXPECT_TRUE(ComboItems(*page, IDC_DC_REFERENCE).empty());
    // COST and AGE are gone because the cases table doesn't have them. Variables chosen from the
    // old table are dropped as well, including MODE, although the new table has a field of that
    // name.
    EXPECT_EQ(ListItems(*page, IDC_DC_IND_LEFT), (std::vector<std::string>{"ID", "MODE", "X", "Y"}));
    EXPECT_FALSE(page->IsItemEnabled(IDC_DC_CHOICE_REMOVE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_DC_IND_REMOVE));
    dlg.Cleanup();
}

namespace {
// The keys of an output selector under its prefix, as selectors write them.
std::string SelectorKeys(const std::string& prefix, int type, const std::string& file)
{
    const std::string p = prefix;
    // Only filetype, selection and filename vary: type 128 gives selection 1, type 0 gives
    // selection 0. The other keys are written with the same values in both cases, as the round
    // trips compare the whole text.
    return p + "filetype=" + std::to_string(type) + "\n" + p + "selection=" + (type ? "1" : "0") + "\n" + p
        + "mifdatumnum=33\n" + p + "mifprojectionnum=1\n" + p + "filename=" + file + "\n" + p
        + "mifprojectionname=CoordSys Earth Projection\n" + p + "mifcommonproj=1\n" + p + "mifheadernamesel=-1\n" + p
        + "mifunits=\n" + p + "miforiginlon=\n" + p + "miforiginlat=\n" + p + "mifscalefactor=\n" + p
        + "miffalseeasting=\n" + p + "miffalsenorthing=\n" + p + "mifcoordsys=\n";
}

// A hand-written Discrete Choice I section in the order the page writes it.
std::string FirstPageSection(const std::string& selectorFile)
{
    // The selectors come first, in the order coefficients, results, data set. Most of the other
    // values are combo indexes: case file 0 is "Primary", choice file 1 is "Secondary", case ID 2
    // is ID, case choice 3 is MODE and unit 3 is "Kilometers". Both file names are empty because
    // neither table is "Other". The dependent and independent variables are stored by name.
    return SelectorKeys("DCsaveestimateparamout_", 128, selectorFile) + SelectorKeys("DCsaveoutputout_", 0, "")
        + SelectorKeys("DCsaveoutputdatasetout_", 128, selectorFile)
        + "DCcreateconditionalmodel=1\nDCcreatedatasetcasefile=0\nDCcreatedatasetchoicefile=1\n"
           "DCcasefilename=\nDCchoicefilename=\nDCcasefileid=2\nDCcasefilechoicevar=3\nDCchoicefilevar=2\n"
           "DCchoiceid=2\nDCcalimodel=1\nDCfilenum=2\nDCfileindex=0\nDCdiscretechoicemodel=1\nDCrefvalue=0\n"
           "DCrefvarlist=2\nDCdistanceunit=3\nDCdependvarlist=MODE\nDCindependvarnum=2\n"
           "CTDindependvarname0=AGE\nCTDindependvarname1=COST\n";
}
} // namespace

// Loads a written section, checks what the page makes of it, saves it and expects the same text
// back, then builds the run record. The loaded indexes have meaning only against the tables set
// before loading.
TEST_F(DiscreteChoicePagesTest, FirstPageRoundTripsItsKeysAndMakesTheRecord)
{
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    // The primary file set is the data table, the secondary the alternatives.
    SetInputTable(dlg, 0, data);
    // The secondary table must be set as well, since the section's choice file index 1 would
    // otherwise mean "Other".
    SetInputTable(dlg, 1, alternatives);
    Show(page, true);
    const std::string selectorFile = folder / "out.dbf";
    const std::string section = FirstPageSection(selectorFile);
    const std::string file = folder / "first.param";
    {
        // Binary mode keeps the line ends as written, and the inner block closes the stream so
        // that the whole text is on disk before the page loads it.
        std::ofstream out(file, std::ios::binary);
        out << "[Discrete Choice I]\n" << section;
    }
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(page->GetCreateDataset());
    EXPECT_EQ(page->GetCaseTableName(), data);
    EXPECT_EQ(page->GetAlternativesTableName(), alternatives);
    EXPECT_EQ(page->GetCaseIdVariable(), "ID");
    EXPECT_EQ(page->GetCaseChoiceVariable(), "MODE");
    // Stored as index 2 and looked up in the alternatives table, whose fields are X, Y and KEY.
    EXPECT_EQ(page->GetAlternativeIdVariable(), "KEY");
    EXPECT_TRUE(page->GetPointSetPair());
    EXPECT_EQ(page->GetDistanceUnit(), 3);
    EXPECT_TRUE(page->GetEstimateModel());
    EXPECT_EQ(page->GetDataFileName(), data);
    EXPECT_EQ(page->GetChoiceVariable(), "MODE");
    // The reference is stored as an index too, 2 in "Most frequent", "1", "10". It can be resolved
    // only with the list built from MODE's values, so loading depends on the choice variable as
    // well.
    EXPECT_EQ(page->GetReferenceAlternative(), "10");
    EXPECT_EQ(page->GetModelType(), 1);
    EXPECT_EQ(page->GetModelCaseIdVariable(), "ID");
    EXPECT_EQ(page->GetIndependentCount(), 2);

    // Saving writes back the same keys, in the same order.
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    EXPECT_EQ(Section(ReadAll(saved), "Discrete Choice I"), section);

    // The record of a Compute: names from the combos, table sources, outputs.
    CRunContext context;
    // The cast gives null if the page returns a record of another type, and the assertion then
    // stops the test before the pointer is used.
    auto record = std::dynamic_pointer_cast<const CDiscreteChoice1Settings>(page->MakeRunSettings(context));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->caseFileName, data);
    EXPECT_EQ(record->choiceFileName, alternatives);
    EXPECT_EQ(record->caseFileIndex, ChoiceTableSource::Primary);
    EXPECT_EQ(record->choiceFileIndex, ChoiceTableSource::Secondary);
    EXPECT_EQ(record->caseIdVariable, "ID");
    EXPECT_EQ(record->caseChoiceVariable, "MODE");
    EXPECT_EQ(record->alternativeIdVariable, "KEY");
    // The unit goes from combo index 3 to an enumerator, so the combo's order and this mapping
    // have to stay in step.
    EXPECT_EQ(record->distanceUnit, MeasureUnit::Kilometres);
    EXPECT_EQ(record->dataFileName, data);
    EXPECT_EQ(record->dependentVariable, "MODE");
    EXPECT_EQ(record->independentVariables, (std::vector<std::string>{"AGE", "COST"}));
    EXPECT_EQ(record->modelType, ChoiceModel::Multinomial);
    // The record carries the text of the reference, not its combo index, so it can be used without
    // the page's list.
    EXPECT_EQ(record->referenceAlternative, "10");
    EXPECT_EQ(record->modelCaseIdVariable, "ID");
    EXPECT_EQ(record->datasetOutput.code, OUTPUT_DBF);
    EXPECT_EQ(record->datasetOutput.fileName, selectorFile);
    // This selector was loaded with filetype 0, which the record reports as no output, while the
    // other two have 128.
    EXPECT_EQ(record->resultOutput.code, OUTPUT_NONE);
    EXPECT_EQ(record->coefficientOutput.code, OUTPUT_DBF);
    dlg.Cleanup();
}

// Covers two rules of the parameter file: the path of a browsed data table is left out, and keys
// that are absent on loading leave the page's state alone.
TEST_F(DiscreteChoicePagesTest, FirstPageKeepsMissingKeysAndTheDataOtherPathIsNotStored)
{
    CMainDlg dlg;
    Page1* page = OpenPage<Page1>(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, data);
    Show(page, false);
    Tick(page, IDC_DC_ESTIMATE);
    Choose(page, IDC_DC_DATAFILE, 1);
    dialogs.QueueFileAnswer(true, cases);
    page->NotifyCommand(IDC_DC_DATA_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetDataFileName(), cases);
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    const std::string text = ReadAll(saved);
    // Searches the complete saved text, not just this page's section, for the browsed path.
    EXPECT_EQ(text.find(cases), std::string::npos) << text;
    const auto keys = IniSectionKeys(text, "Discrete Choice I");
    // Turned into a map for lookup by key. A key that wasn't saved reads as an empty string and so
    // fails the comparison.
    std::map<std::string, std::string> values(keys.begin(), keys.end());
    // The choice of "Other" is stored even though its path isn't.
    EXPECT_EQ(values["DCfileindex"], "1");
    // Without a secondary file this is 1; the round trip with a secondary file has 2.
    EXPECT_EQ(values["DCfilenum"], "1");
    EXPECT_EQ(values["DCcalimodel"], "1");
    // A file without the page's keys changes nothing.
    const std::string empty = folder / "empty.param";
    {
        std::ofstream out(empty, std::ios::binary);
        out << "[Discrete Choice I]\n";
    }
    // An empty section still counts as a successful load.
    ASSERT_TRUE(page->LoadParameters(empty));
    EXPECT_TRUE(page->GetEstimateModel());
    EXPECT_EQ(page->GetDataFileName(), cases);
    dlg.Cleanup();
}

// ---------------------------------------------------------------------------
// Discrete Choice II

namespace {
// A one-record coefficient table of a multinomial model. ChoiceNum is 3 because it includes the
// reference: "car", then Choice1 and Choice2. VariableNum 2 goes with Variable0 and Variable1,
// which count from 0 while the choices count from 1.
void MultinomialTable(const std::string& path)
{
    WriteTable(path, {{"ModelType", 1, {"1"}}, {"ChoiceNum", 1, {"3"}}, {"Reference", 0, {"car"}},
                         {"Choice1", 0, {"bus"}}, {"Choice2", 0, {"walk"}}, {"VariableNum", 1, {"2"}},
                         {"Variable0", 0, {"AGE"}}, {"Variable1", 0, {"COST"}}, {"B1", 2, {"0.5"}}});
}
} // namespace

// Browses four coefficient tables and checks what the page takes from them: the model type, the
// number of alternatives, the predictors and, for a multinomial model, the alternatives with the
// reference first.
TEST_F(DiscreteChoicePagesTest, CoefficientTablesAsThePageReadsThem)
{
    const std::string multinomial = folder / "mnl.dbf";
    const std::string conditional = folder / "cl.dbf";
    const std::string shortTable = folder / "short.dbf";
    MultinomialTable(multinomial);
    // A conditional table has no lists of names. Its predictors are the names of the fields after
    // ModelType and ChoiceNum, here DIST and COST.
    WriteTable(conditional, {{"ModelType", 1, {"0"}}, {"ChoiceNum", 1, {"4"}}, {"DIST", 2, {"-0.5"}}, {"COST", 2, {"-0.1"}}});
    // Counts of 3 alternatives and 2 variables, but the fields end after Choice1.
    WriteTable(shortTable, {{"ModelType", 1, {"1"}}, {"ChoiceNum", 1, {"3"}}, {"Reference", 0, {"car"}}, {"Choice1", 0, {"bus"}}});
    const struct {
        std::string path;
        int type, alternatives;
        // Expected contents of the predictor list and of the list of alternatives. A missing file
        // gives type 0, count 0 and empty lists. In the short table the absent Choice2 still takes
        // its place as an empty text, so the list keeps the three entries that ChoiceNum
        // announces.
        std::vector<std::string> predictors, saved;
        std::string reference;
    } rows[] = {
        {multinomial, 1, 3, {"AGE", "COST"}, {"car", "bus", "walk"}, "car"},
        {conditional, 0, 4, {"DIST", "COST"}, {}, ""},
        {folder / "missing.dbf", 0, 0, {}, {}, ""},
        {shortTable, 1, 3, {}, {"car", "bus", ""}, "car"},
    };
    for (const auto& row : rows) {
        // A new dialog for each table, so that values read from one can't be mistaken for values
        // of the next.
        CMainDlg dlg;
        Page2* page = OpenPage<Page2>(dlg);
        ASSERT_NE(page, nullptr);
        SetInputTable(dlg, 0, data);
        Show(page, false);
        Tick(page, IDC_DP_PREDICT);
        EXPECT_TRUE(page->IsItemEnabled(IDC_DP_COEFF_BROWSE));
        dialogs.QueueFileAnswer(true, row.path);
        page->NotifyCommand(IDC_DP_COEFF_BROWSE, BN_CLICKED);
        EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
        // The path is kept as chosen, even for the missing file.
        EXPECT_EQ(page->GetCoefficientFileName(), row.path);
        EXPECT_EQ(page->GetModelType(), row.type) << row.path;
        EXPECT_EQ(page->ComboGetCurSel(IDC_DP_MODEL), row.type) << row.path;
        EXPECT_EQ(page->GetAlternativeCount(), row.alternatives) << row.path;
        EXPECT_EQ(page->GetDlgItemText(IDC_DP_CHOICENUM), std::to_string(row.alternatives)) << row.path;
        EXPECT_EQ(ListItems(*page, IDC_DP_PREDICTORS), row.predictors) << row.path;
        EXPECT_EQ(page->GetPredictorCount(), static_cast<int>(row.predictors.size()));
        EXPECT_EQ(ListItems(*page, IDC_DP_SAVED), row.saved) << row.path;
        EXPECT_EQ(page->GetReferenceAlternative(), row.reference) << row.path;
        // The choice variable, its values and the list of alternatives belong to the multinomial
        // model, so their enabling follows the type read from the table.
        const bool multinomialModel = row.type == 1;
        for (int id : {IDC_DP_CHOICEVAR, IDC_DP_ALTVALUES, IDC_DP_SAVED})
            EXPECT_EQ(page->IsItemEnabled(id), multinomialModel) << row.path << " " << id;
        // The count and the reference come from the coefficient table and are shown only, so both
        // controls stay disabled for all four tables.
        EXPECT_FALSE(page->IsItemEnabled(IDC_DP_CHOICENUM));
        EXPECT_FALSE(page->IsItemEnabled(IDC_DP_REFERENCE));
        dlg.Cleanup();
    }
}

// The order of the alternative values is the user's to set. The test moves entries with the two
// buttons and checks that the selection travels with the moved entry.
TEST_F(DiscreteChoicePagesTest, AlternativeValuesMoveUpAndDown)
{
    const std::string multinomial = folder / "mnl.dbf";
    MultinomialTable(multinomial);
    CMainDlg dlg;
    Page2* page = OpenPage<Page2>(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, data);
    Show(page, false);
    Tick(page, IDC_DP_PREDICT);
    // Reads the table directly, without the file dialog. Its multinomial type makes the choice
    // variable available for the next step.
    page->ReadCoefficientFile(multinomial);
    Choose(page, IDC_DP_CHOICEVAR, 3);
    EXPECT_EQ(page->GetChoiceVariable(), "MODE");
    EXPECT_EQ(ListItems(*page, IDC_DP_ALTVALUES), kAlternativeValues);
    // Selects an entry and presses one of the two buttons. Later steps press a button without this
    // helper in order to rely on the selection the page left behind.
    const auto move = [&](int selection, int button) {
        page->ListSetCurSel(IDC_DP_ALTVALUES, selection);
        page->NotifyCommand(static_cast<unsigned>(button), BN_CLICKED);
    };
    // Up on the first entry and Down on the last do nothing.
    move(0, IDC_DP_UP);
    EXPECT_EQ(ListItems(*page, IDC_DP_ALTVALUES), kAlternativeValues);
    // Index 6 is the last of the seven values.
    move(6, IDC_DP_DOWN);
    EXPECT_EQ(ListItems(*page, IDC_DP_ALTVALUES), kAlternativeValues);
    // Entry 4 is "Car"; it changes places with "bus" at 3, and the selection moves to 3 with it.
    move(4, IDC_DP_UP);
    EXPECT_EQ(ListItems(*page, IDC_DP_ALTVALUES), (std::vector<std::string>{"1", "10", "2", "Car", "bus", "Rail", "walk"}));
    EXPECT_EQ(page->ListGetCurSel(IDC_DP_ALTVALUES), 3);
    // No new selection is made, so both presses act on "Car": the first swaps it with "bus" (3 to
    // 4), the second with "Rail" (4 to 5).
    page->NotifyCommand(IDC_DP_DOWN, BN_CLICKED);
    page->NotifyCommand(IDC_DP_DOWN, BN_CLICKED);
    EXPECT_EQ(ListItems(*page, IDC_DP_ALTVALUES), (std::vector<std::string>{"1", "10", "2", "bus", "Rail", "Car", "walk"}));
    EXPECT_EQ(page->ListGetCurSel(IDC_DP_ALTVALUES), 5);
    // The conditional model clears the choice variable and its values.
    Choose(page, IDC_DP_MODEL, 0);
    EXPECT_EQ(page->GetChoiceVariable(), "");
    EXPECT_TRUE(ListItems(*page, IDC_DP_ALTVALUES).empty());
    EXPECT_FALSE(page->IsItemEnabled(IDC_DP_CHOICEVAR));
    dlg.Cleanup();
}

// Fills the "Matching:" list, then changes the data table to "Other" and back through hiding and
// showing. Names matched against one table must not outlast it, but they must outlast showing the
// page again.
TEST_F(DiscreteChoicePagesTest, MatchingListAndTheOtherDataTable)
{
    CMainDlg dlg;
    Page2* page = OpenPage<Page2>(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, data);
    Show(page, false);
    Tick(page, IDC_DP_PREDICT);
    EXPECT_EQ(page->GetDataFileName(), data);
    EXPECT_EQ(ListItems(*page, IDC_DP_AVAILABLE), (std::vector<std::string>{"AGE", "COST", "ID", "MODE", "X", "Y"}));
    for (const char* name : {"COST", "AGE", "COST"}) {
        Pick(page, IDC_DP_AVAILABLE, name);
        page->NotifyCommand(IDC_DP_ADD, BN_CLICKED);
    }
    // The second "COST" is ignored, as on the first page.
    EXPECT_EQ(page->GetMatchingCount(), 2);
    EXPECT_EQ(ListItems(*page, IDC_DP_MATCHING), (std::vector<std::string>{"COST", "AGE"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_DP_REMOVE));
    Choose(page, IDC_DP_CASEID, 2);
    EXPECT_EQ(page->GetCaseIdVariable(), "ID");
    // "Other" empties the lists and the matched names.
    Choose(page, IDC_DP_DATAFILE, 1);
    // Emptied as soon as "Other" is chosen, before a file has been browsed.
    EXPECT_EQ(page->GetMatchingCount(), 0);
    EXPECT_TRUE(ListItems(*page, IDC_DP_AVAILABLE).empty());
    EXPECT_FALSE(page->IsItemEnabled(IDC_DP_REMOVE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_DP_DATA_BROWSE));
    dialogs.QueueFileAnswer(true, cases);
    page->NotifyCommand(IDC_DP_DATA_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetDataFileName(), cases);
    // Fields of the cases table, sorted; COST and AGE of the previous table are no longer offered.
    EXPECT_EQ(ListItems(*page, IDC_DP_AVAILABLE), (std::vector<std::string>{"ID", "MODE", "X", "Y"}));
    Pick(page, IDC_DP_AVAILABLE, "ID");
    page->NotifyCommand(IDC_DP_ADD, BN_CLICKED);
    // Showing the page again with "Other" keeps the table and "Matching:".
    page->OnHidePage();
    Show(page, false);
    EXPECT_EQ(page->GetDataFileName(), cases);
    EXPECT_EQ(ListItems(*page, IDC_DP_MATCHING), (std::vector<std::string>{"ID"}));
    // With its only entry removed, the list is empty and the remove button has to be disabled
    // again.
    page->ListSetCurSel(IDC_DP_MATCHING, 0);
    page->NotifyCommand(IDC_DP_REMOVE, BN_CLICKED);
    EXPECT_EQ(page->GetMatchingCount(), 0);
    EXPECT_FALSE(page->IsItemEnabled(IDC_DP_REMOVE));
    dlg.Cleanup();
}

// Round trip of the second page. Here the coefficient table has the last word on the model, and
// the saved text must show the table's values instead of those in the loaded file.
TEST_F(DiscreteChoicePagesTest, SecondPageRoundTripsItsKeysAndMakesTheRecord)
{
    const std::string multinomial = folder / "mnl.dbf";
    MultinomialTable(multinomial);
    CMainDlg dlg;
    Page2* page = OpenPage<Page2>(dlg);
    ASSERT_NE(page, nullptr);
    // The primary table is the cases file, while the section names the data table, so a correct
    // result shows that the "Other" path was used.
    SetInputTable(dlg, 0, cases);
    SetInputTable(dlg, 1, alternatives);
    Show(page, true);
    const std::string out = folder / "pred.dbf";
    // With a secondary file DCdatafile 2 is "Other", and unlike on the first page its path is
    // stored, in DCdatafilename. DCchoicevar 3 and DCcaseid 2 are indexes into that table's
    // fields, MODE and ID. The coefficient file is stored by path too.
    const std::string section = SelectorKeys("DCsavepredictvalueout_", 128, out)
                                + "DCmakeprediction=1\nDCdatafile=2\nDCfilenum=2\nDClinkfunc=1\n"
                                "DCparamfilename=" + multinomial + "\nDCdatafilename=" + data + "\n"
                                "DCrefvar=car\nDCchoicevar=3\nDCcaseid=2\nDCchoicenum=3\nDCindependvarnum=2\n"
                                "MPindependvarname0=AGE\nMPindependvarname1=COST\n";
    const std::string file = folder / "second.param";
    {
        // The table says multinomial, 3 alternatives, reference car: a file
        // saying otherwise is overruled.
        std::ofstream f(file, std::ios::binary);
        std::string text = section;
        // The lengths 12 and 13 are those of the searched texts, so just these values change and
        // the rest of the section stays as it is. Anyone changing a key here must adjust its
        // length.
        text.replace(text.find("DClinkfunc=1"), 12, "DClinkfunc=0");
        text.replace(text.find("DCchoicenum=3"), 13, "DCchoicenum=9");
        f << "[Discrete Choice II]\n" << text;
    }
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(page->GetMakePrediction());
    EXPECT_EQ(page->GetDataFileName(), data);
    // The file said type 0 and 9 alternatives; the coefficient table's 1 and 3 win.
    EXPECT_EQ(page->GetModelType(), 1);
    EXPECT_EQ(page->GetAlternativeCount(), 3);
    EXPECT_EQ(page->GetReferenceAlternative(), "car");
    EXPECT_EQ(page->GetCaseIdVariable(), "ID");
    EXPECT_EQ(page->GetMatchingCount(), 2);
    EXPECT_EQ(page->GetPredictor(1), "COST");
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    // Compared with the unaltered section, so the values corrected on loading are also the ones
    // saved.
    EXPECT_EQ(Section(ReadAll(saved), "Discrete Choice II"), section);
    // Loading the saved file and saving again changes nothing.
    ASSERT_TRUE(page->LoadParameters(saved));
    const std::string again = folder / "again.param";
    ASSERT_TRUE(page->SaveParameters(again));
    EXPECT_EQ(Section(ReadAll(again), "Discrete Choice II"), section);

    CRunContext context;
    // As on the first page, null means a record of another type, and the next line stops the test.
    auto record = std::dynamic_pointer_cast<const CDiscreteChoice2Settings>(page->MakeRunSettings(context));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->makePrediction);
    EXPECT_EQ(record->dataFileName, data);
    EXPECT_EQ(record->paramFileName, multinomial);
    EXPECT_EQ(record->modelType, ChoiceModel::Multinomial);
    EXPECT_EQ(record->choiceNum, 3);
    EXPECT_EQ(record->parameters, (std::vector<std::string>{"AGE", "COST"}));
    EXPECT_EQ(record->independentVariables, (std::vector<std::string>{"AGE", "COST"}));
    EXPECT_EQ(record->caseIdVariable, "ID");
    // Stored as index 3 but handed over as a field name, like the case ID.
    EXPECT_EQ(record->choiceVariable, "MODE");
    EXPECT_EQ(record->predictionOutput.code, OUTPUT_DBF);
    EXPECT_EQ(record->predictionOutput.fileName, out);
    dlg.Cleanup();
}

// Checks two conditions together: the prediction box switches the page's controls, and the
// multinomial model is needed in addition for the choice variable, its values and the
// alternatives.
TEST_F(DiscreteChoicePagesTest, SecondPageEnablingFollowsTheBoxAndTheModel)
{
    CMainDlg dlg;
    Page2* page = OpenPage<Page2>(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ComboItems(*page, IDC_DP_MODEL), (std::vector<std::string>{"Conditional", "Multinomial"}));
    EXPECT_EQ(page->GetPredictionOutput().GetOfferedMask(), 128);
    page->EnableControls(false, false, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_DP_PREDICT));
    SetInputTable(dlg, 0, data);
    Show(page, false);
    // Without a secondary file only two entries are offered, so "Other" is entry 1.
    EXPECT_EQ(ComboItems(*page, IDC_DP_DATAFILE), (std::vector<std::string>{"Primary", "Other"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_DP_PREDICT));
    // Controls that depend on the box alone. The remove button isn't among them, as it also needs
    // an entry in the empty "Matching:" list.
    const int active[] = {IDC_DP_DATAFILE, IDC_DP_AVAILABLE, IDC_DP_MATCHING, IDC_DP_ADD, IDC_DP_MODEL, IDC_DP_SAVE,
        IDC_DP_COEFF_FILE, IDC_DP_COEFF_BROWSE, IDC_DP_PREDICTORS, IDC_DP_UP, IDC_DP_DOWN, IDC_DP_CASEID};
    const struct {
        bool ticked;
        // The last row chooses multinomial with the box unticked: the model alone must not enable
        // anything.
        int type;
    } rows[] = {{false, 0}, {true, 0}, {true, 1}, {false, 1}};
    for (const auto& row : rows) {
        Tick(page, IDC_DP_PREDICT, row.ticked);
        Choose(page, IDC_DP_MODEL, row.type);
        for (int id : active)
            EXPECT_EQ(page->IsItemEnabled(id), row.ticked) << id;
        for (int id : {IDC_DP_CHOICEVAR, IDC_DP_ALTVALUES, IDC_DP_SAVED})
            EXPECT_EQ(page->IsItemEnabled(id), row.ticked && row.type == 1) << id;
        // The data file stays at "Primary" throughout, so there is nothing to browse for, ticked
        // or not.
        EXPECT_FALSE(page->IsItemEnabled(IDC_DP_DATA_BROWSE));
    }
    dlg.Cleanup();
}
