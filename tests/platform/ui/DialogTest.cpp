/*
 * Builds a dialog from a template registered under IDD_TEST and checks both sides of it: tests
 * change widgets and read members, or change members and read widgets. UpdateData runs
 * DoDataExchange to carry the values, with false from members to controls and true back again.
 * Scripted dialogs take the place of real message boxes, so a rejected field leaves a recorded
 * request instead of blocking the run. The modal tests queue the user's actions on a zero timer
 * before DoModal starts its event loop. The template registry, the field parsers and the tab
 * control are tested on their own, without this dialog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TabCtrl.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// The unit ids run without a gap because CheckRadioButton and GetCheckedRadioButton take them as a
// first-to-last range; an unrelated id put between them would fall into that range.
enum : int {
    IDD_TEST = 30001,
    IDC_COUNT = 2001,
    IDC_BANDWIDTH = 2002,
    IDC_NAME = 2003,
    IDC_DUMP = 2004,
    IDC_UNIT_FEET = 2010,
    IDC_UNIT_METERS = 2011,
    IDC_UNIT_MILES = 2012,
    IDC_KERNEL = 2020,
    IDC_FILTER = 2021,
    IDC_FILES = 2022,
    IDC_ROWS = 2023,
    IDC_PROGRESS = 2024,
    IDC_GROUP = 2025,
    IDC_LABEL = 2026,
    IDC_APPLY = 2027,
    IDC_TABS = 2028,
};

// The function-local static runs the registration once per process, however many dialogs the tests
// construct. A second registration of the same id would be refused.
void RegisterTestTemplate()
{
    static const bool done = RegisterDialogTemplate(IDD_TEST, {"Test settings", false, [](CTemplateBuilder& b) {
        b.BeginGrid(2);
        b.Label("Count:");
        b.Edit(IDC_COUNT);
        b.Label("Bandwidth:");
        b.Edit(IDC_BANDWIDTH);
        b.Label("Name:", IDC_LABEL);
        b.Edit(IDC_NAME);
        b.End();
        b.Check(IDC_DUMP, "Dump simulation data");
        b.BeginGroup(IDC_GROUP, "Units", true);
        b.Radio(IDC_UNIT_FEET, "Feet", true);
        b.Radio(IDC_UNIT_METERS, "Meters");
        b.Radio(IDC_UNIT_MILES, "Miles");
        b.End();
        b.BeginRow();
        b.Combo(IDC_KERNEL);
        // The filter box can be typed in: a test sets "0,-1,9999", which is none of its entries,
        // and reads it back as text. The kernel box is exchanged by index instead.
        b.Combo(IDC_FILTER, true);
        b.End();
        b.List(IDC_FILES);
        b.Slider(IDC_ROWS);
        b.Progress(IDC_PROGRESS);
        b.Tab(IDC_TABS);
        b.BeginRow();
        b.Stretch();
        b.Button(IDC_APPLY, "&Apply");
        // OK is the default button, so GetDefID returns IDOK and Enter in an edit box presses it
        // in the modal test.
        b.Button(IDOK, "OK", true);
        b.Button(IDCANCEL, "Cancel");
        b.End();
    }});
    (void)done;
}

// The public members are the data that DoDataExchange moves, and the counters tell how often a
// notification or the initialisation arrived. Tests access both directly and call UpdateData to
// carry the data across.
class TestDialog : public CDialog {
public:
    // The base is constructed before the body registers the template, so on first use it has only
    // the id to go by. The template must exist by the time Create or DoModal builds the window.
    TestDialog() : CDialog(IDD_TEST, nullptr)
    {
        RegisterTestTemplate();
        // The control id together with the notification code selects the handler. A WM_COMMAND
        // posted with the same pair packed by MAKEWPARAM therefore ends up here just as a click
        // does.
        MapCommand(IDC_APPLY, BN_CLICKED, [this] { ++applied; });
        MapCommand(IDC_KERNEL, CBN_SELCHANGE, [this] { ++kernelChanges; });
        MapCommand(IDC_FILES, LBN_SELCHANGE, [this] { ++fileChanges; });
    }
    // The combo boxes and the slider range are set up before the base call, because the base call
    // shows the members in the controls. With an empty kernel box, selecting index 2 would find no
    // entry.
    bool OnInitDialog() override
    {
        static const char* const kernels[] = {"Normal", "Uniform", "Quartic", nullptr};
        // FillCombo reads up to the null pointer, so three kernels are added. FillComboN below is
        // told its count instead, and its array has no terminator.
        FillCombo(IDC_KERNEL, kernels, 0);
        static const char* const filters[] = {"<Blank>", "<None>", "0", "-1"};
        FillComboN(IDC_FILTER, filters, 4, 0);
        SliderSetRange(IDC_ROWS, 1, 100);
        ++initialised;
        return CDialog::OnInitDialog();
    }
    // One routine serves both directions; dx knows which way the values go. A new field therefore
    // needs only one line here, plus its control in the template.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_COUNT, count);
        // The range check names no control, so it has to follow the exchange of the field it
        // checks. With 2000 typed, the message and the focus then go to the Count box.
        DDV_MinMaxInt(dx, count, 0, 1000);
        DDX_Text(dx, IDC_BANDWIDTH, bandwidth);
        DDX_Text(dx, IDC_NAME, name);
        DDX_Check(dx, IDC_DUMP, dump);
        // Only the first button's id is given, and unit is the offset from it: 0 is Feet, 1
        // Meters, 2 Miles. A value of -1 leaves the whole group unchecked.
        DDX_Radio(dx, IDC_UNIT_FEET, unit);
        DDX_CBIndex(dx, IDC_KERNEL, kernel);
        DDX_CBString(dx, IDC_FILTER, filter);
        DDX_Slider(dx, IDC_ROWS, rows);
    }

    // Several starting values differ from what OnInitDialog first puts in the controls: kernel 2
    // against entry 0, filter "0" against "<Blank>". A missing initial exchange would therefore
    // show in the tests.
    int count = 10;
    double bandwidth = 0.5;
    std::string name = "first";
    int dump = 1;
    int unit = 1;
    int kernel = 2;
    std::string filter = "0";
    int rows = 40;
    int applied = 0;
    int kernelChanges = 0;
    int fileChanges = 0;
    int initialised = 0;
};

// Gives each test a fresh modeless dialog that is already created, initialised and shown.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on a dialog that has no window.
        ASSERT_TRUE(dialog.Create(IDD_TEST, static_cast<QWidget*>(nullptr)));
        dialog.GetWidget()->show();
    }
    TestDialog dialog;
    ScriptedDialogs answers;
    // Declared after answers because it holds its address. Members are destroyed in reverse order,
    // so the scope ends while answers still exists.
    ScopedCommonDialogs scope{&answers};
};
} // namespace

TEST_F(DialogTest, ControlsAreBuiltWithTheirIdsAndCaptions)
{
    EXPECT_EQ(dialog.initialised, 1);
    EXPECT_EQ(dialog.GetWindowText(), "Test settings");
    EXPECT_NE(dialog.GetItem<QLineEdit>(IDC_COUNT), nullptr);
    EXPECT_NE(dialog.GetItem<QComboBox>(IDC_KERNEL), nullptr);
    EXPECT_NE(dialog.GetItem<QListWidget>(IDC_FILES), nullptr);
    EXPECT_NE(dialog.GetItem<QSlider>(IDC_ROWS), nullptr);
    EXPECT_NE(dialog.GetItem<QProgressBar>(IDC_PROGRESS), nullptr);
    EXPECT_NE(dialog.GetItem<CTabControlWidget>(IDC_TABS), nullptr);
    // An id that is not in the template gives null rather than some other control.
    EXPECT_EQ(dialog.GetDlgItem(9999), nullptr);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_DUMP), "Dump simulation data");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_GROUP), "Units");
    EXPECT_EQ(dialog.GetDefID(), IDOK);
    // Laid out: every control has room.
    for (int id : dialog.GetControlIds()) {
        // The sizes mean something because SetUp has shown the dialog, which makes Qt apply the
        // layout.
        QWidget* w = dialog.GetDlgItem(id);
        EXPECT_GT(w->width(), 0) << id;
        EXPECT_GT(w->height(), 0) << id;
    }
}

// A template's combo box is as wide as Qt's own box that adjusts to its
// contents, entry for entry, as the entries come, change and go; bounded
// to 14 and 40 characters.
TEST_F(DialogTest, ComboBoxesAreAsWideAsTheirWidestEntryWithinBounds)
{
    auto* combo = dialog.GetItem<QComboBox>(IDC_FILTER);
    ASSERT_NE(combo, nullptr);
    // The reference shares parent, font and editability with the tested box, so that only the
    // sizing rule can make the two hints differ.
    QComboBox reference(combo->parentWidget());
    reference.setEditable(true);
    reference.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reference.setFont(combo->font());
    // Measuring the empty box also leaves it empty, which is the state the reference starts in.
    // From here on both receive the same changes.
    const QSize emptyBox = [&] {
        combo->clear();
        return combo->sizeHint();
    }();
    // The longest of these has 36 characters, inside the bounds of 14 and 40, where the tested box
    // has to agree with Qt's own.
    const QStringList middling
        = {"Kernel density estimate", "Nearest neighbour (K = 5) index", "A file name of some thirty-six chars"};
    struct Case {
        const char* what;
        std::function<void(QComboBox*)> change;
    };
    // The cases build on each other and their order matters: three entries are added, a fourth of
    // 38 characters comes and goes, then entry 0 is renamed and entry 1 gets an icon. None goes
    // beyond 40 characters, since the reference knows no upper bound.
    const std::vector<Case> cases = {
        {"entries added", [&](QComboBox* c) { c->addItems(middling); }},
        {"one inserted", [](QComboBox* c) { c->insertItem(0, "Interpolated surface of the risk ratio"); }},
        {"the widest removed", [](QComboBox* c) { c->removeItem(0); }},
        {"an entry renamed", [](QComboBox* c) { c->setItemText(0, "Short but over fourteen"); }},
        {"an icon given",
            [](QComboBox* c) {
                QPixmap square(12, 12);
                // A new QPixmap has undefined contents until it is filled.
                square.fill(Qt::red);
                c->setItemIcon(1, QIcon(square));
            }},
    };
    for (const Case& c : cases) {
        c.change(combo);
        c.change(&reference);
        EXPECT_EQ(combo->sizeHint(), reference.sizeHint()) << c.what;
        // With the minimum equal to the hint, a layout cannot squeeze the box below its widest
        // entry.
        EXPECT_EQ(combo->minimumSizeHint(), combo->sizeHint()) << c.what;
    }
    // Below 14 characters the box keeps the width of an empty one; above 40
    // it grows no more.
    combo->clear();
    combo->addItem("Normal");
    EXPECT_EQ(combo->sizeHint(), emptyBox);
    combo->addItem(QString(60, QLatin1Char('w')));
    const QSize longest = combo->sizeHint();
    EXPECT_GT(longest.width(), emptyBox.width());
    // 60 and 90 characters both lie beyond the bound of 40, so the second entry must not change
    // the size.
    combo->addItem(QString(90, QLatin1Char('w')));
    EXPECT_EQ(combo->sizeHint(), longest);
}

TEST_F(DialogTest, ItemHelpers)
{
    dialog.EnableItem(IDC_NAME, false);
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_NAME));
    dialog.EnableItem(IDC_NAME, true);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_NAME));

    dialog.SetDlgItemText(IDC_GROUP, "Finished");
    EXPECT_EQ(dialog.GetItem<QGroupBox>(IDC_GROUP)->title().toStdString(), "Finished");
    // The ampersand must come back as written, not be lost as a mnemonic marker.
    dialog.SetDlgItemText(IDC_LABEL, "File & name:");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LABEL), "File & name:");
    dialog.SetDlgItemInt(IDC_COUNT, -42);
    bool ok = false;
    EXPECT_EQ(dialog.GetDlgItemInt(IDC_COUNT, &ok), -42);
    EXPECT_TRUE(ok);
    // Digits followed by other text are a failure, not the number 4; ok is the only sure way to
    // tell.
    dialog.SetDlgItemText(IDC_COUNT, "4x");
    dialog.GetDlgItemInt(IDC_COUNT, &ok);
    EXPECT_FALSE(ok);

    dialog.CheckDlgButton(IDC_DUMP, BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_DUMP), BST_CHECKED);
    dialog.CheckDlgButton(IDC_DUMP, BST_INDETERMINATE);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_DUMP), BST_INDETERMINATE);
    dialog.CheckRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES, IDC_UNIT_MILES);
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES), IDC_UNIT_MILES);
    // Qt ignores setChecked(false) on the checked button of an exclusive group, so clearing takes
    // more than that call. The exchange depends on it when unit is -1. GetCheckedRadioButton
    // answers 0 when none is checked.
    dialog.CheckDlgButton(IDC_UNIT_MILES, BST_UNCHECKED);
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES), 0) << "a radio group can be cleared";

    EXPECT_EQ(dialog.ComboGetCount(IDC_KERNEL), 3);
    EXPECT_EQ(dialog.ComboGetLBText(IDC_KERNEL, 2), "Quartic");
    // "Exact" refers to the length, not the case: "uniform" finds "Uniform", but the prefix "Uni"
    // finds nothing.
    EXPECT_EQ(dialog.ComboFindStringExact(IDC_KERNEL, "uniform"), 1);
    EXPECT_EQ(dialog.ComboFindStringExact(IDC_KERNEL, "Uni"), CB_ERR);
    // Index 7 of three entries is refused, and the previous selection is cleared rather than kept.
    EXPECT_FALSE(dialog.ComboSetCurSel(IDC_KERNEL, 7));
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_KERNEL), -1);
    static const char* const two[] = {"a", "b", nullptr};
    dialog.FillCombo(IDC_KERNEL, two, 1);
    EXPECT_EQ(dialog.ComboGetCount(IDC_KERNEL), 2);
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_KERNEL), 1);
    EXPECT_EQ(dialog.kernelChanges, 0) << "the program's changes are not notified";

    EXPECT_EQ(dialog.ListAddString(IDC_FILES, "<None>"), 0);
    EXPECT_EQ(dialog.ListAddString(IDC_FILES, "b.dbf"), 1);
    // Inserting at 1 moves "b.dbf" to index 2, so the list now reads "<None>", "a.txt", "b.dbf".
    EXPECT_EQ(dialog.ListInsertString(IDC_FILES, 1, "a.txt"), 1);
    EXPECT_EQ(dialog.ListGetCount(IDC_FILES), 3);
    EXPECT_EQ(dialog.ListGetCurSel(IDC_FILES), LB_ERR);
    EXPECT_TRUE(dialog.ListSetCurSel(IDC_FILES, 2));
    EXPECT_EQ(dialog.ListGetCurSel(IDC_FILES), 2);
    EXPECT_EQ(dialog.ListGetText(IDC_FILES, 1), "a.txt");
    EXPECT_TRUE(dialog.ListDeleteString(IDC_FILES, 0));
    EXPECT_EQ(dialog.ListGetText(IDC_FILES, 0), "a.txt");
    EXPECT_EQ(dialog.fileChanges, 0);
    dialog.ListResetContent(IDC_FILES);
    EXPECT_EQ(dialog.ListGetCount(IDC_FILES), 0);

    dialog.SliderSetRange(IDC_ROWS, 0, 1000);
    // In integers this is 1020 / 20 = 51, the value read back below.
    dialog.SliderSetTicFreq(IDC_ROWS, (1000 - 0 + 20) / 20);
    // Positions are clamped to the range, so 2000 becomes 1000. The progress bar below does the
    // same and turns 150 into 100.
    dialog.SliderSetPos(IDC_ROWS, 2000);
    EXPECT_EQ(dialog.SliderGetPos(IDC_ROWS), 1000);
    EXPECT_EQ(dialog.SliderGetTicFreq(IDC_ROWS), 51);
    EXPECT_EQ(dialog.SliderGetRangeMax(IDC_ROWS), 1000);

    dialog.ProgressSetPos(IDC_PROGRESS, 150);
    EXPECT_EQ(dialog.ProgressGetPos(IDC_PROGRESS), 100);
    dialog.ProgressSetPos(IDC_PROGRESS, 37);
    EXPECT_EQ(dialog.ProgressGetPos(IDC_PROGRESS), 37);
}

TEST_F(DialogTest, DataExchangeBothWays)
{
    // Shown at initialisation.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_COUNT), "10");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_BANDWIDTH), "0.5") << "a decimal point whatever the locale";
    EXPECT_EQ(dialog.GetDlgItemText(IDC_NAME), "first");
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_DUMP), BST_CHECKED);
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES), IDC_UNIT_METERS);
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_KERNEL), 2);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILTER), "0");
    EXPECT_EQ(dialog.SliderGetPos(IDC_ROWS), 40);

    // Blanks around a number are accepted, and the bandwidth may use an exponent: 1.25e3 reads as
    // 1250.
    dialog.SetDlgItemText(IDC_COUNT, " 250 ");
    dialog.SetDlgItemText(IDC_BANDWIDTH, "1.25e3");
    dialog.SetDlgItemText(IDC_NAME, "second");
    dialog.CheckDlgButton(IDC_DUMP, BST_UNCHECKED);
    dialog.CheckRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES, IDC_UNIT_FEET);
    dialog.ComboSetCurSel(IDC_KERNEL, 0);
    dialog.SetDlgItemText(IDC_FILTER, "0,-1,9999");
    dialog.SliderSetPos(IDC_ROWS, 77);
    ASSERT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.count, 250);
    EXPECT_DOUBLE_EQ(dialog.bandwidth, 1250.0);
    EXPECT_EQ(dialog.name, "second");
    EXPECT_EQ(dialog.dump, 0);
    EXPECT_EQ(dialog.unit, 0);
    EXPECT_EQ(dialog.kernel, 0);
    EXPECT_EQ(dialog.filter, "0,-1,9999");
    EXPECT_EQ(dialog.rows, 77);
    EXPECT_EQ(answers.Count("message"), 0);

    dialog.unit = -1;
    // One third shows how doubles are written: 15 significant digits, with no trailing noise from
    // the binary value.
    dialog.bandwidth = 1.0 / 3.0;
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_UNIT_FEET, IDC_UNIT_MILES), 0);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_BANDWIDTH), "0.333333333333333");
}

TEST_F(DialogTest, ANumberThatDoesNotParseIsReportedAndFocused)
{
    // The expected text is only the beginning of the message, since a message may go on with a
    // hint.
    struct Case {
        int id;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {IDC_BANDWIDTH, "1,5", "Please enter a number."},
        {IDC_BANDWIDTH, "abc", "Please enter a number."},
        {IDC_BANDWIDTH, "", "Please enter a number."},
        {IDC_COUNT, "12.5", "Please enter an integer."},
        // Beyond the type's range: the box's own range is told.
        {IDC_COUNT, "99999999999", "Please enter an integer between 0 and 1000."},
        {IDC_COUNT, "2000", "Please enter an integer between 0 and 1000."},
    };
    for (const Case& c : cases) {
        // Each case starts afresh: the request log is emptied so that exactly one message can be
        // demanded, and all controls are rewritten from the members. Otherwise the bad text of the
        // previous case would fail again.
        answers.Clear();
        dialog.count = 10;
        ASSERT_TRUE(dialog.UpdateData(false));
        dialog.SetDlgItemText(c.id, c.text);
        // The focus is first put on a third control, so finding it on the failing field proves
        // that UpdateData moved it.
        dialog.GetItem<QWidget>(IDC_NAME)->setFocus();
        EXPECT_FALSE(dialog.UpdateData(true)) << c.text;
        auto requests = answers.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.text;
        EXPECT_EQ(requests[0].kind, "message");
        EXPECT_EQ(requests[0].text.rfind(c.expected, 0), 0u) << requests[0].text;
        EXPECT_EQ(requests[0].caption, "Zentrafel");
        EXPECT_EQ(dialog.GetWidget()->focusWidget(), dialog.GetDlgItem(c.id)) << c.text;
        // The cases with a range message are left out of this check: "2000" does parse, and the
        // range is tested only after the exchange has read the box.
        if (c.expected.find("between") == std::string::npos) {
            EXPECT_EQ(dialog.count, 10) << "a value that does not parse leaves the member";
        }
    }
    answers.Clear();
    dialog.count = 10;
    ASSERT_TRUE(dialog.UpdateData(false));
    dialog.SetDlgItemText(IDC_BANDWIDTH, "1,5");
    dialog.UpdateData(true);
    EXPECT_NE(answers.Requests().at(0).text.find("decimal separator"), std::string::npos);
}

TEST_F(DialogTest, CommandsFromControlsKeysAndOtherThreads)
{
    dialog.GetItem<QPushButton>(IDC_APPLY)->click();
    EXPECT_EQ(dialog.applied, 1);

    // A user's choice in a combo box is notified.
    auto* combo = dialog.GetItem<QComboBox>(IDC_KERNEL);
    // Qt emits activated for a user's choice only; setting the index from code does not emit it.
    // The test therefore emits the signal itself.
    emit combo->activated(1);
    EXPECT_EQ(dialog.kernelChanges, 1);

    // A command posted from another thread (as a DDE client's COMPUTE is).
    const WindowHandle handle = dialog.GetSafeHwnd();
    std::thread worker([handle] { PostMessage(handle, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED)); });
    // Joining before pumping works because PostMessage only queues. The command runs later, on
    // this thread, inside PumpUntil.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return dialog.applied == 2; }));

    // Escape is Cancel: the dialog ends with IDCANCEL.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWidget(), &escape);
    EXPECT_FALSE(dialog.GetWidget()->isVisible());
}

TEST(DialogModal, OkTakesTheDataAndEndsTheDialog)
{
    ScriptedDialogs answers;
    ScopedCommonDialogs scope(&answers);
    TestDialog dialog;
    // The timer fires only once DoModal runs its event loop. The captured references stay valid
    // because DoModal does not return before the dialog ends.
    QTimer::singleShot(0, [&] {
        dialog.SetDlgItemText(IDC_COUNT, "321");
        // Enter in an edit box presses the default button.
        dialog.GetDlgItem(IDC_COUNT)->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.GetWidget(), &enter);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.count, 321);
    EXPECT_FALSE(dialog.IsWindow()) << "the window is gone after the modal run";

    // A value that does not pass keeps the dialog open.
    TestDialog second;
    QTimer::singleShot(0, [&] {
        second.SetDlgItemText(IDC_BANDWIDTH, "x");
        second.GetItem<QPushButton>(IDOK)->click();
        EXPECT_TRUE(second.GetWidget()->isVisible());
        // Without this click the second DoModal would never return, since the rejected OK has left
        // the dialog open. Cancel takes no data, so bandwidth keeps its 0.5.
        second.GetItem<QPushButton>(IDCANCEL)->click();
    });
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_DOUBLE_EQ(second.bandwidth, 0.5);
    EXPECT_EQ(answers.Count("message"), 1);

    // The window's close button is Cancel too.
    TestDialog third;
    QTimer::singleShot(0, [&] { third.GetWidget()->close(); });
    EXPECT_EQ(third.DoModal(), IDCANCEL);
}

// An id that was never registered yields -1 from DoModal, which no button id can be confused with,
// and false from Create.
TEST(DialogModal, AMissingTemplateMakesNoWindow)
{
    CDialog dialog(12345u, nullptr);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.Create(12345u, static_cast<QWidget*>(nullptr)));
}

TEST(DialogTemplates, AStandInGivesWayToTheRealTemplateOnce)
{
    // Ids of this test's own.
    constexpr unsigned kStandInFirst = 64901, kRealFirst = 64902;
    // The templates carry a caption but a null builder, which is enough here because no window is
    // made from them.
    auto made = [](const char* caption) { return CDialogTemplate{caption, true, nullptr}; };
    ASSERT_TRUE(RegisterStandInTemplate(kStandInFirst, made("stand-in")));
    EXPECT_FALSE(RegisterStandInTemplate(kStandInFirst, made("another stand-in")));
    const CDialogTemplate* found = FindDialogTemplate(kStandInFirst);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->caption, "stand-in");
    // The real one replaces it where it lies; after it, the id is taken.
    EXPECT_TRUE(RegisterDialogTemplate(kStandInFirst, made("real")));
    // The address stays the same, so a pointer obtained earlier sees the new caption instead of
    // dangling.
    EXPECT_EQ(FindDialogTemplate(kStandInFirst), found);
    EXPECT_EQ(found->caption, "real");
    EXPECT_FALSE(RegisterDialogTemplate(kStandInFirst, made("second real")));
    EXPECT_FALSE(RegisterStandInTemplate(kStandInFirst, made("late stand-in")));
    EXPECT_EQ(found->caption, "real");
    // A real template first is never replaced by a stand-in.
    ASSERT_TRUE(RegisterDialogTemplate(kRealFirst, made("real")));
    EXPECT_FALSE(RegisterStandInTemplate(kRealFirst, made("stand-in")));
    EXPECT_EQ(FindDialogTemplate(kRealFirst)->caption, "real");
}

TEST(DataExchangeFields, StrictIntegerReading)
{
    long long value = 0;
    EXPECT_TRUE(ParseIntField(" -12 ", -100, 100, value));
    EXPECT_EQ(value, -12);
    EXPECT_TRUE(ParseIntField("+7", -100, 100, value));
    EXPECT_EQ(value, 7);
    // The whole text has to be an integer, so "12a" and "1.0" fail as a whole. "101" is well
    // formed and fails only because the upper limit is 100.
    for (const char* bad : {"", " ", "-", "1.0", "1e3", "12a", "0x10", "101"})
        EXPECT_FALSE(ParseIntField(bad, -100, 100, value)) << bad;
    EXPECT_EQ(FormatDoubleField(0.1), "0.1");
    EXPECT_EQ(FormatDoubleField(1e-20), "1e-20");
}

TEST(TabControl, CaptionsAreKeptAsWrittenAndCut)
{
    CTabControlWidget widget;
    CTabCtrl tab;
    ASSERT_TRUE(tab.Attach(&widget));
    int notified = 0;
    widget.SetSelChangeHandler([&] { ++notified; });
    EXPECT_EQ(tab.InsertItem(0, "Compare observed & predicted  "), 0);
    EXPECT_EQ(tab.InsertItem(1, "Second"), 1);
    EXPECT_EQ(tab.GetItemText(0), "Compare observed & predicted  ");
    EXPECT_EQ(tab.GetItemText(0, 7), "Compare");
    // Qt takes a single ampersand in a tab text as a mnemonic marker, so it is doubled for the tab
    // bar while GetItemText still returns the caption as given.
    EXPECT_EQ(widget.TabBar()->tabText(0).toStdString(), "Compare observed && predicted  ") << "no mnemonic";
    // SetCurSel returns the index selected before, here 0; an index without a tab gives -1, as
    // with 5 below.
    EXPECT_EQ(tab.SetCurSel(1), 0);
    EXPECT_EQ(notified, 0) << "the program's selection is not notified";
    widget.TabBar()->setCurrentIndex(0); // as a click does
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(tab.SetCurSel(5), -1);
    EXPECT_EQ(tab.GetRowCount(), 1);
    EXPECT_GT(tab.GetRowHeight(), 10);
    // Attach accepts a CTabControlWidget and refuses a plain widget. The refused one is a child of
    // widget and is deleted with it.
    EXPECT_FALSE(tab.Attach(new QWidget(&widget)));

    EXPECT_EQ(CutCaption("abcdef", 3), "abc");
    EXPECT_EQ(CutCaption("ab", 40), "ab");
    // The text is five bytes long but three characters; two characters are the three bytes C3 A9
    // 74, and a cut by bytes would have lost the "t".
    EXPECT_EQ(CutCaption("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t") << "characters, not bytes";
}
