// Static texts show their mnemonics as the toolkit shows a label's or a
// button's: "&ID:" reads "ID:", "&&" reads "&"; the text as given stays the
// control's text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/Dialog.h"
#include "tests/support/UiTestHelpers.h"

namespace {
enum : int {
    IDD_STATIC_TEXT = 30101,
    IDC_ID_LABEL = 2101,
    IDC_ID_COMBO = 2102,
    IDC_AMPERSAND_LABEL = 2103,
    IDC_NUMERATOR_LABEL = 2104,
    IDC_DENOMINATOR_LABEL = 2105,
    IDC_NUMERATOR = 2106,
    IDC_PLAIN_LABEL = 2107,
    IDC_WEIGHT = 2108,
    IDC_RATE = 2109,
    IDC_SAVE = 2110,
    IDC_LAST_LABEL = 2111,
};

void RegisterStaticTextTemplate()
{
    static const bool done
        = RegisterDialogTemplate(IDD_STATIC_TEXT, {"Static texts", false, [](CTemplateBuilder& b) {
                                                       b.BeginGrid(2);
                                                       b.Label("&ID:", IDC_ID_LABEL);
                                                       b.Combo(IDC_ID_COMBO);
                                                       b.Label("Fish && Chips", IDC_AMPERSAND_LABEL);
                                                       b.Skip();
                                                       b.Label("&Numerator of Rate", IDC_NUMERATOR_LABEL);
                                                       b.Label("&Denominator of Rate", IDC_DENOMINATOR_LABEL);
                                                       b.Combo(IDC_NUMERATOR);
                                                       b.Label("Plain text", IDC_PLAIN_LABEL);
                                                       b.End();
                                                       b.Check(IDC_WEIGHT, "&Use weight variable");
                                                       b.Radio(IDC_RATE, "R&ate && count", true);
                                                       b.Button(IDC_SAVE, "&Save Head-Bang");
                                                       b.Label("&Last one, with nothing after it", IDC_LAST_LABEL);
                                                   }});
    (void)done;
}

class StaticTextDialog : public CDialog {
public:
    StaticTextDialog() : CDialog(IDD_STATIC_TEXT, nullptr) { RegisterStaticTextTemplate(); }
};

// The width a plain label of the text asks for.
int PlainWidth(const QString& text)
{
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setText(text);
    return plain.sizeHint().width();
}

template <class Button> int ButtonWidth(const QString& text)
{
    Button button(text);
    return button.sizeHint().width();
}
} // namespace

TEST(StaticText, MnemonicsAreShownAsTheToolkitShowsThem)
{
    StaticTextDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_STATIC_TEXT, static_cast<QWidget*>(nullptr)));
    dialog.GetWidget()->show();
    Pump(20);

    // A label with a mnemonic has the next control as its buddy and draws
    // "ID:" (underlined), as wide as a plain "ID:".
    auto* id = dialog.GetItem<QLabel>(IDC_ID_LABEL);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->buddy(), dialog.GetDlgItem(IDC_ID_COMBO));
    EXPECT_EQ(id->sizeHint().width(), PlainWidth("ID:"));
    EXPECT_EQ(dialog.GetDlgItemText(IDC_ID_LABEL), "&ID:") << "the text as given";

    // "&&" is one '&' (and no mnemonic: the label has no buddy).
    auto* ampersand = dialog.GetItem<QLabel>(IDC_AMPERSAND_LABEL);
    EXPECT_EQ(ampersand->buddy(), nullptr);
    EXPECT_EQ(ampersand->text(), "Fish & Chips");
    EXPECT_EQ(ampersand->sizeHint().width(), PlainWidth("Fish & Chips"));
    EXPECT_EQ(dialog.GetDlgItemText(IDC_AMPERSAND_LABEL), "Fish && Chips");

    // Two labels in a row lead to the control after them.
    EXPECT_EQ(dialog.GetItem<QLabel>(IDC_NUMERATOR_LABEL)->buddy(), dialog.GetDlgItem(IDC_NUMERATOR));
    EXPECT_EQ(dialog.GetItem<QLabel>(IDC_DENOMINATOR_LABEL)->buddy(), dialog.GetDlgItem(IDC_NUMERATOR));
    EXPECT_EQ(dialog.GetItem<QLabel>(IDC_NUMERATOR_LABEL)->sizeHint().width(), PlainWidth("Numerator of Rate"));
    EXPECT_EQ(dialog.GetItem<QLabel>(IDC_PLAIN_LABEL)->buddy(), nullptr);

    // A label with nothing after it shows its text without the mnemonic.
    auto* last = dialog.GetItem<QLabel>(IDC_LAST_LABEL);
    EXPECT_EQ(last->buddy(), nullptr);
    EXPECT_EQ(last->text(), "Last one, with nothing after it");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LAST_LABEL), "&Last one, with nothing after it");

    // Texts set later are shown the same way.
    dialog.SetDlgItemText(IDC_LAST_LABEL, "Tom && Jerry");
    EXPECT_EQ(last->text(), "Tom & Jerry");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LAST_LABEL), "Tom && Jerry");
    dialog.SetDlgItemText(IDC_ID_LABEL, "&Key:");
    EXPECT_EQ(id->sizeHint().width(), PlainWidth("Key:"));
    EXPECT_EQ(dialog.GetDlgItemText(IDC_ID_LABEL), "&Key:");
    dialog.SetDlgItemText(IDC_PLAIN_LABEL, "C:/data/a.dbf");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_PLAIN_LABEL), "C:/data/a.dbf");
    EXPECT_EQ(dialog.GetItem<QLabel>(IDC_PLAIN_LABEL)->text(), "C:/data/a.dbf");

    // Check boxes, radio buttons, push buttons and group boxes already take
    // '&' as a mnemonic: they ask for the width of the text without it.
    EXPECT_EQ(dialog.GetDlgItem(IDC_WEIGHT)->sizeHint().width(), ButtonWidth<QCheckBox>("Use weight variable"));
    EXPECT_EQ(ButtonWidth<QCheckBox>("&Use weight variable"), ButtonWidth<QCheckBox>("Use weight variable"));
    EXPECT_EQ(ButtonWidth<QRadioButton>("R&ate && count"), ButtonWidth<QRadioButton>("Rate && count"));
    const QFontMetrics metrics = dialog.GetDlgItem(IDC_RATE)->fontMetrics();
    EXPECT_EQ(ButtonWidth<QRadioButton>("Rate && count") - ButtonWidth<QRadioButton>("Rate"),
        metrics.horizontalAdvance("Rate & count") - metrics.horizontalAdvance("Rate"))
        << "\"&&\" is one '&'";
    EXPECT_EQ(ButtonWidth<QPushButton>("&Save Head-Bang"), ButtonWidth<QPushButton>("Save Head-Bang"));
    QGroupBox mnemonic("&Output"), plain("Output");
    EXPECT_EQ(mnemonic.sizeHint().width(), plain.sizeHint().width());
}

TEST(StaticText, RemoveMnemonics)
{
    EXPECT_EQ(RemoveMnemonics("&ID:"), "ID:");
    EXPECT_EQ(RemoveMnemonics("Fish && Chips"), "Fish & Chips");
    EXPECT_EQ(RemoveMnemonics("&&&Both"), "&Both");
    EXPECT_EQ(RemoveMnemonics("No mnemonic"), "No mnemonic");
    EXPECT_EQ(RemoveMnemonics("Ends with &"), "Ends with &");
}
