// The five file worksheets: every field, choice and list index through a
// parameter file and back, the keys in their order under each page's
// section, a file without them, the defaults, "Browse" and the enabling.
#include <fstream>
#include <variant>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "routines/traveldemand/page/WorksheetDlgs.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {

// Each test body runs once per record type in Records. Because the fixture is a template,
// inherited members such as folder and Open are dependent names in a TYPED_TEST and must be
// reached through this->, or the code does not compile.
template <class Record>
class WorksheetPageTest : public TravelDemandPageTest {
protected:
    using Dlg = CWorksheetDlg<Record>;

    // Parameter files carry the worksheets only with a dBase primary file.
    Dlg* Open(CMainDlg& dlg)
    {
        // The table has to be on disk before SetInputTable below names it as the primary file.
        MakeTable(this->folder / "zones.dbf", {"X", "Y", "ID"});
        auto* page = OpenTabPage<Dlg>(dlg, Record::kTemplateId);
        if (page)
            SetInputTable(dlg, 0, this->folder / "zones.dbf");
        // A function that returns a value cannot use the ASSERT macros, so this only records the
        // failure and a null page can still be returned. Every caller therefore asserts the
        // pointer before using it.
        EXPECT_NE(page, nullptr);
        // The first two flags stand for the primary X and Y. The other five stay false, and
        // EveryControlNeedsThePrimaryXAndY shows that the controls are enabled all the same.
        if (page)
            page->EnableControls(true, true, false, false, false, false, false);
        return page;
    }
    // A value unlike the default for each kind of field.
    static FieldValue Filled(const CSettingsField<Record>& f)
    {
        // The default-constructed record supplies both the default value and, through the
        // variant's active type, the kind of value to return.
        const FieldValue initial = f.get(Record());
        // The path is built from the key, so fields with different keys get different texts and
        // two swapped fields cannot pass the round trip.
        if (std::holds_alternative<std::string>(initial))
            return FieldValue("/project/" + f.key + ".dbf");
        if (std::holds_alternative<bool>(initial))
            return FieldValue(true);
        // Index 4 is used unless it is the default, in which case 3 is. The list tdsodmathfunc
        // starts at 2 and so gets 4, its fifth and last entry; a list with fewer than five entries
        // would not fit this rule.
        if (f.how == FieldControl::Combo)
            return FieldValue(std::get<int>(initial) == 4 ? 3 : 4);
        // What remains is a pair of radio buttons numbered 0 and 1, and the subtraction picks the
        // other one: msmode2califunc has the default 1 and gets 0.
        return FieldValue(1 - std::get<int>(initial));
    }
    // Sets the control as the user does.
    static void Enter(Dlg* page, const CSettingsField<Record>& f, const FieldValue& v)
    {
        // The variant in v must hold the type that f.how calls for, since std::get throws on any
        // other. Values from Filled are meant to be passed here.
        switch (f.how) {
        case FieldControl::Check:
            Tick(page, f.control, std::get<bool>(v));
            break;
        case FieldControl::Radio:
            // The two buttons have consecutive ids, so value 0 checks f.control and value 1 checks
            // f.control + 1.
            page->CheckRadioButton(f.control, f.control + 1, f.control + std::get<int>(v));
            // Setting the check mark is not a click, so the notification is sent separately, with
            // the id of the button just checked.
            page->NotifyCommand(static_cast<unsigned>(f.control + std::get<int>(v)), BN_CLICKED);
            break;
        case FieldControl::Combo:
            Choose(page, f.control, std::get<int>(v));
            break;
        default:
            // No notification is sent from here, so the tests compare text members only after a
            // save and load or after UpdateData(true).
            page->SetDlgItemText(f.control, std::get<std::string>(v));
            break;
        }
    }
};

using Records = ::testing::Types<CWorksheet1Settings, CWorksheet2Settings, CWorksheet3Settings, CWorksheet4Settings,
                                 CWorksheet5Settings>;
TYPED_TEST_SUITE(WorksheetPageTest, Records);

} // namespace

// Two dialogs are used in turn: the first fills and saves, and is gone before the second loads.
// The second starts from defaults, so the filled values it shows must have come from the file.
TYPED_TEST(WorksheetPageTest, EveryFieldChoiceAndListIndexRoundTrips)
{
    using Record = TypeParam;
    const std::string saved = this->folder / "sheet.param";
    {
        CMainDlg dlg;
        auto* page = this->Open(dlg);
        ASSERT_NE(page, nullptr);
        for (const CSettingsField<Record>& f : Record::Fields())
            this->Enter(page, f, this->Filled(f));
        // The member follows a list at once.
        for (const CSettingsField<Record>& f : Record::Fields()) {
            if (f.how == FieldControl::Combo) {
                EXPECT_EQ(f.get(page->Fields()), this->Filled(f)) << f.key;
            }
        }
        ASSERT_TRUE(dlg.SaveParameters(saved));
        dlg.Cleanup();
    }
    // The section is looked up by the page's caption. Comparing whole vectors makes a missing, an
    // additional or a reordered key fail alike, so the order of Fields() is part of the file
    // format.
    const std::string text = this->ReadAll(saved);
    std::vector<std::string> keys, expected;
    for (const auto& [key, value] : IniSectionKeys(text, Record::kCaption))
        keys.push_back(key);
    for (const CSettingsField<Record>& f : Record::Fields())
        expected.push_back(f.key);
    EXPECT_EQ(keys, expected);

    CMainDlg dlg;
    auto* page = this->Open(dlg);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(saved));
    // The record is checked for every field, and the control as well for lists and texts, so a
    // load that fills the record without refreshing those controls fails here.
    for (const CSettingsField<Record>& f : Record::Fields()) {
        EXPECT_EQ(f.get(page->Fields()), this->Filled(f)) << f.key;
        if (f.how == FieldControl::Combo) {
            EXPECT_EQ(page->ComboGetCurSel(f.control), std::get<int>(this->Filled(f))) << f.key;
        } else if (f.how == FieldControl::Edit) {
            EXPECT_EQ(page->GetDlgItemText(f.control), std::get<std::string>(this->Filled(f))) << f.key;
        }
    }
    dlg.Cleanup();
}

TYPED_TEST(WorksheetPageTest, AFileWithoutTheKeysLeavesTheFields)
{
    using Record = TypeParam;
    const std::string file = this->folder / "other.param";
    {
        // The inner block closes the stream, which flushes the file before the page reads it.
        // Binary mode keeps the \r\n as written on every platform. The section itself exists, so
        // only the keys are absent.
        std::ofstream out(file, std::ios::binary);
        out << "[" << Record::kCaption << "]\r\nunrelated=1\r\n";
    }
    CMainDlg dlg;
    auto* page = this->Open(dlg);
    ASSERT_NE(page, nullptr);
    for (const CSettingsField<Record>& f : Record::Fields())
        this->Enter(page, f, this->Filled(f));
    // This copies the controls into the record, so that the members hold the filled values before
    // the load. Any field reset to its default by the load then shows as a difference.
    page->UpdateData(true);
    ASSERT_TRUE(page->LoadParameters(file));
    for (const CSettingsField<Record>& f : Record::Fields())
        EXPECT_EQ(f.get(page->Fields()), this->Filled(f)) << f.key;
    dlg.Cleanup();
}

TYPED_TEST(WorksheetPageTest, EveryControlNeedsThePrimaryXAndY)
{
    CMainDlg dlg;
    auto* page = this->Open(dlg);
    ASSERT_NE(page, nullptr);
    const std::vector<int> controls = TestFixture::Dlg::AllControls();
    // With an empty list the loops below would check nothing and the test would pass without
    // proving anything.
    ASSERT_FALSE(controls.empty());
    for (int id : controls)
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;
    // These are the three combinations that lack X, Y or both. The other five flags are all true
    // here, which shows that they cannot make up for a missing coordinate.
    for (auto [x, y] : {std::pair {false, true}, std::pair {true, false}, std::pair {false, false}}) {
        page->EnableControls(x, y, true, true, true, true, true);
        for (int id : controls)
            EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    }
    dlg.Cleanup();
}

// The layout names each field by its record's member: every field's control
// stands on the page, of the kind its table row says, and every file (every
// text but a mode's name) has its "Browse" button beside it.
TYPED_TEST(WorksheetPageTest, EveryFieldIsLaidOutWithItsControl)
{
    using Record = TypeParam;
    CMainDlg dlg;
    auto* page = this->Open(dlg);
    ASSERT_NE(page, nullptr);
    for (const CSettingsField<Record>& f : Record::Fields()) {
        QWidget* control = page->GetDlgItem(f.control);
        ASSERT_NE(control, nullptr) << f.key;
        // rfind with position 0 is a prefix test. A key counts as a mode's name only if it starts
        // with "msmode", contains "name" and does not contain "califunc"; tdsodcalifuncfile fails
        // the prefix and so must have a button.
        const bool modeName = f.key.rfind("msmode", 0) == 0 && f.key.find("name") != std::string::npos
            && f.key.find("califunc") == std::string::npos;
        switch (f.how) {
        case FieldControl::Check:
            EXPECT_NE(qobject_cast<QCheckBox*>(control), nullptr) << f.key;
            break;
        case FieldControl::Radio:
            EXPECT_NE(qobject_cast<QRadioButton*>(control), nullptr) << f.key;
            // The second button of the pair must have the next id, because Enter computes the
            // button to click as f.control plus the value.
            EXPECT_NE(qobject_cast<QRadioButton*>(page->GetDlgItem(f.control + 1)), nullptr) << f.key;
            break;
        case FieldControl::Combo:
            EXPECT_NE(qobject_cast<QComboBox*>(control), nullptr) << f.key;
            break;
        default: {
            EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr) << f.key;
            // A file's button has the id after its text field. The cast yields null both when
            // nothing has that id and when another kind of widget does, so a mode's name may be
            // followed by any control but a push button.
            auto* browse = qobject_cast<QPushButton*>(page->GetDlgItem(f.control + 1));
            if (modeName) {
                EXPECT_EQ(browse, nullptr) << f.key;
            } else {
                ASSERT_NE(browse, nullptr) << f.key;
                EXPECT_EQ(browse->text().toStdString(), "Browse") << f.key;
            }
            break;
        }
        }
    }
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, WorksheetDefaultsCaptionsAndBrowse)
{
    EXPECT_EQ(std::string(CWorksheet1Dlg::kCaption), "File Worksheet1");
    EXPECT_EQ(std::string(CWorksheet2Dlg::kCaption), "File Worksheet 2");
    EXPECT_EQ(std::string(CWorksheet5Dlg::kCaption), "File Worksheet5");
    CMainDlg dlg;
    auto* two = OpenTabPage<CWorksheet2Dlg>(dlg, CWorksheet2Settings::kTemplateId);
    ASSERT_NE(two, nullptr);
    // No primary table is set in this test, so the page is enabled directly.
    two->EnableControls(true, true, false, false, false, false, false);
    const int list = CWorksheet2Dlg::ControlOf("tdsodmathfunc");
    EXPECT_EQ(ComboItems(*two, list), (std::vector<std::string> {"Negative exponential", "Normal distribution",
                                                                  "Lognormal distribution", "Linear distribution",
                                                                  "Truncated negative exponential"}));
    // Index 2 is "Lognormal distribution" in the list above. The control and the member are
    // checked separately because either could start out of step with the other.
    EXPECT_EQ(two->ComboGetCurSel(list), 2);
    EXPECT_EQ(two->Fields().tdsodmathfunc, 2);
    // "Browse" puts the chosen path beside the button.
    dialogs.QueueFileAnswer(true, "/project/impedance.txt");
    // One answer is queued and this press uses it up. The second press further down finds none
    // left, which stands for a cancelled dialog.
    Press(two, CWorksheet2Dlg::BrowseOf("tdsodcalifuncfile"));
    ASSERT_EQ(dialogs.Count("open"), 1);
    // The filter alternates descriptions and patterns separated by bars and ends with a double
    // bar, as MFC file dialogs expect.
    EXPECT_EQ(dialogs.Requests().back().file.filter,
              "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_TRUE(dialogs.Requests().back().file.hideReadOnly);
    EXPECT_EQ(two->Fields().tdsodcalifuncfile, "/project/impedance.txt");
    EXPECT_EQ(two->GetDlgItemText(CWorksheet2Dlg::ControlOf("tdsodcalifuncfile")), "/project/impedance.txt");
    // A cancelled dialog keeps the field.
    Press(two, CWorksheet2Dlg::BrowseOf("tdsodcalifuncfile"));
    EXPECT_EQ(two->Fields().tdsodcalifuncfile, "/project/impedance.txt");
    dlg.Cleanup();
    CMainDlg dlg4;
    auto* four = OpenTabPage<CWorksheet4Dlg>(dlg4, CWorksheet4Settings::kTemplateId);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->Fields().msmode2califunc, 1);
    EXPECT_EQ(four->Fields().msmode3mathfunclist, 0);
    EXPECT_EQ(four->ComboGetCurSel(CWorksheet4Dlg::ControlOf("msmode1mathfunclist")), 0);
    // A choice with value 1 is shown by the second button of its pair, hence the + 1 on the
    // control's id.
    EXPECT_EQ(four->IsDlgButtonChecked(CWorksheet4Dlg::ControlOf("msmode1califunc") + 1), BST_CHECKED);
    dlg4.Cleanup();
}
