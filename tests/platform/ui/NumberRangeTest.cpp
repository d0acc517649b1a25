// Whole numbers beyond their type's range: the user is told the range (the
// type's limits, or the box's own range when it has one) rather than that
// the number is not an integer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "tests/support/UiTestHelpers.h"

namespace {
enum : int {
    IDD_NUMBERS = 30102,
    IDC_PLAIN_INT = 2201,
    IDC_RANGED_INT = 2202,
    IDC_LONG = 2203,
    IDC_UNSIGNED = 2204,
};

// The function-local static runs the registration at the first call and not again, so the
// constructor of each NumbersDialog can call this freely.
void RegisterNumbersTemplate()
{
    static const bool done = RegisterDialogTemplate(IDD_NUMBERS, {"Numbers", false, [](CTemplateBuilder& b) {
                                                                      b.BeginGrid(2);
                                                                      // Each label stands just before its box. The
                                                                      // expected messages name the fields from these
                                                                      // texts, with the colon dropped: "Runs:" becomes
                                                                      // "Runs".
                                                                      b.Label("Runs:");
                                                                      b.Edit(IDC_PLAIN_INT);
                                                                      b.Label("Neighbors:");
                                                                      b.Edit(IDC_RANGED_INT);
                                                                      b.Label("Seed:");
                                                                      b.Edit(IDC_LONG);
                                                                      b.Label("Rows:");
                                                                      b.Edit(IDC_UNSIGNED);
                                                                      b.End();
                                                                  }});
    (void)done;
}

class NumbersDialog : public CDialog {
public:
    NumbersDialog() : CDialog(IDD_NUMBERS, nullptr) { RegisterNumbersTemplate(); }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_PLAIN_INT, plain);
        DDX_Text(dx, IDC_RANGED_INT, ranged);
        // The range check comes right after the transfer of the same member. 500 fits an int and
        // is refused only by this range; the long row of nines fits no int, yet its message must
        // give 1 to 100 as well.
        DDV_MinMaxInt(dx, ranged, 1, 100);
        DDX_Text(dx, IDC_LONG, seed);
        // The last box: nothing follows it in the exchange.
        DDX_Text(dx, IDC_UNSIGNED, rows);
    }
    int plain = 5;
    int ranged = 7;
    // On 64-bit Linux a long has 64 bits and could hold 2147483648; the case for this box still
    // expects the 32-bit limits.
    long seed = 9;
    // "-1" must be refused here, not wrapped round to 4294967295.
    unsigned rows = 11;
};
} // namespace

TEST(NumberRange, ANumberBeyondItsTypeIsToldTheRange)
{
    ScriptedDialogs answers;
    // The scope holds the address of answers, so answers is declared first and destroyed last. The
    // refusals are recorded there instead of waiting for a person to close a box.
    ScopedCommonDialogs scope(&answers);
    NumbersDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_NUMBERS, static_cast<QWidget*>(nullptr)));
    dialog.GetWidget()->show();
    Pump(20);
    struct Case {
        int id;
        std::string text;
        std::string message;
    };
    // Each refusal names its field by the label before the box.
    const std::vector<Case> cases = {
        {IDC_PLAIN_INT, "99999999999999999999",
            "Please enter a number between -2147483648 and 2147483647.\nField: \"Runs\""},
        {IDC_PLAIN_INT, "-3000000000", "Please enter a number between -2147483648 and 2147483647.\nField: \"Runs\""},
        {IDC_LONG, "2147483648", "Please enter a number between -2147483648 and 2147483647.\nField: \"Seed\""},
        {IDC_UNSIGNED, "99999999999999999999", "Please enter a number between 0 and 4294967295.\nField: \"Rows\""},
        {IDC_UNSIGNED, "-1", "Please enter a number between 0 and 4294967295.\nField: \"Rows\""},
        // A box with a range of its own tells that range.
        {IDC_RANGED_INT, "99999999999999999999", "Please enter an integer between 1 and 100.\nField: \"Neighbors\""},
        {IDC_RANGED_INT, "500", "Please enter an integer between 1 and 100.\nField: \"Neighbors\""},
    };
    for (const Case& c : cases) {
        // Drops the requests of the case before, so that the count of one below belongs to this
        // case alone.
        answers.Clear();
        // Writes the members into the boxes, so the box changed next is the only one with a bad
        // text.
        ASSERT_TRUE(dialog.UpdateData(false));
        dialog.SetDlgItemText(c.id, c.text);
        EXPECT_FALSE(dialog.UpdateData(true)) << c.text;
        const auto requests = answers.Requests();
        // Exactly one message per refusal; the assertion also guards the access to requests[0].
        ASSERT_EQ(requests.size(), 1u) << c.text;
        EXPECT_EQ(requests[0].text, c.message) << c.text;
        // The focus must be in the refused box, where the user corrects the number.
        EXPECT_EQ(dialog.GetWidget()->focusWidget(), dialog.GetDlgItem(c.id)) << c.text;
        // A refusal leaves these members at their starting values. The member ranged is not
        // compared: 500 is a valid int and meets its range check only after DDX_Text.
        EXPECT_EQ(dialog.plain, 5);
        EXPECT_EQ(dialog.seed, 9);
        EXPECT_EQ(dialog.rows, 11u);
        // 1 lies within the range of all four boxes, so the exchange must succeed once the bad
        // text is replaced.
        dialog.SetDlgItemText(c.id, "1");
        ASSERT_TRUE(dialog.UpdateData(true));
        // The accepted exchange has stored the 1 in one of the members; the starting values are
        // put back for the next case.
        dialog.plain = 5;
        dialog.ranged = 7;
        dialog.seed = 9;
        dialog.rows = 11;
    }
    // Text that is no whole number still says so.
    answers.Clear();
    ASSERT_TRUE(dialog.UpdateData(false));
    // The text starts with digits but does not end as a number, so the message quotes it and gives
    // no range.
    dialog.SetDlgItemText(IDC_PLAIN_INT, "12x");
    EXPECT_FALSE(dialog.UpdateData(true));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "Please enter an integer.\n\"12x\" is not an integer.");
}
