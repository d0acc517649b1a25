// Templates written with tables of controls (CTemplateBuilder::Row,
// GroupRow, Grid) and with the builder's own calls make the same dialog, and
// a page template is a caption-less child template whose column a stretch
// closes, registered once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"

namespace {
// Ids of this test's own.
enum : int {
    // The two templates have ids of their own but share the control ids below, because the
    // compared descriptions contain the control ids.
    IDD_BY_CALLS = 30301,
    IDD_BY_TABLES = 30302,
    IDD_PAGE = 30303,
    IDC_CHECK = 2101,
    IDC_EDIT = 2102,
    IDC_READ_ONLY = 2103,
    IDC_BROWSE = 2104,
    IDC_FIRST = 2105,
    IDC_SECOND = 2106,
    IDC_COMBO = 2107,
    IDC_EDITABLE = 2108,
    IDC_LIST = 2109,
    IDC_LABEL = 2110,
};

// Lists the same controls in the same order as ByTables, one call at a time. A change in one must
// be made in the other, or the descriptions differ.
void ByCalls(CTemplateBuilder& b)
{
    b.BeginColumn();
    b.BeginRow();
    b.Check(IDC_CHECK, "Calculate");
    b.Label("&Value:");
    b.Edit(IDC_EDIT);
    b.Button(IDC_BROWSE, "Browse");
    // Closes the row with a stretch. ByTables has no such call, so Row and GroupRow must add it
    // themselves.
    b.Stretch();
    b.End();
    b.BeginGroup(-1, "Choice", true);
    b.Radio(IDC_FIRST, "First", true);
    b.Radio(IDC_SECOND, "Second");
    b.Stretch();
    b.End();
    b.BeginGrid(3);
    b.Label("Unit:", IDC_LABEL);
    b.Combo(IDC_COMBO);
    b.Edit(IDC_READ_ONLY, ES_READONLY);
    // Label, combo box and edit fill row 0 of the three columns. Skipping two cells leaves 1,0 and
    // 1,1 empty, puts the editable combo box at 1,2 and moves the list to 2,0.
    b.Skip(2);
    b.Combo(IDC_EDITABLE, true);
    b.List(IDC_LIST);
    b.End();
    b.Button(IDOK, "OK", true);
    b.End();
}

void ByTables(CTemplateBuilder& b)
{
    b.BeginColumn();
    b.Row({ctl::Check(IDC_CHECK, "Calculate"), ctl::Label("&Value:"), ctl::Edit(IDC_EDIT),
        ctl::Button(IDC_BROWSE, "Browse")});
    b.GroupRow("Choice", {ctl::Radio(IDC_FIRST, "First", true), ctl::Radio(IDC_SECOND, "Second")});
    b.Grid(3,
        {ctl::Label("Unit:", IDC_LABEL), ctl::Combo(IDC_COMBO), ctl::Edit(IDC_READ_ONLY, ES_READONLY), ctl::Skip(2),
            ctl::Combo(IDC_EDITABLE, true), ctl::List(IDC_LIST)});
    b.Control(ctl::Button(IDOK, "OK", true));
    b.End();
}

// The dialog's layouts and controls as text: each layout's kind and items
// in order (a grid's by cell), stretches, and each control's class, id,
// text, state and a label's buddy.
class Describer {
public:
    // Builds the map from widget back to id, which the dialog offers only the other way round. The
    // keys are plain pointers, good only while the dialog's controls exist.
    explicit Describer(const CDialog& dialog)
    {
        for (int id : dialog.GetControlIds())
            m_ids[dialog.GetDlgItem(id)] = id;
    }

    // Layout, Item and Widget call each other down the tree of nested layouts. A grid is read cell
    // by cell, with "-" for an empty one, so a skipped cell shows in the text; an item over
    // several cells appears once for each.
    std::string Layout(QLayout* layout) const
    {
        std::string text;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            text = "grid(";
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column) {
                    QLayoutItem* item = grid->itemAtPosition(row, column);
                    text += std::to_string(row) + "," + std::to_string(column) + ":" + (item ? Item(item) : "-") + " ";
                }
            return text + ")";
        }
        text = std::string(layout->metaObject()->className()) + "(";
        for (int i = 0; i < layout->count(); ++i)
            text += Item(layout->itemAt(i)) + " ";
        return text + ")";
    }

private:
    std::string Item(QLayoutItem* item) const
    {
        // A layout item is a spacer, a nested layout or a widget, so what passes the first two
        // tests is taken as a widget.
        if (item->spacerItem())
            return "stretch";
        if (item->layout())
            return Layout(item->layout());
        return Widget(item->widget());
    }

    std::string Widget(const QWidget* widget) const
    {
        // A widget that is not in the map is written with the id 0.
        const auto id = m_ids.find(widget);
        std::string text
            = std::string(widget->metaObject()->className()) + "#" + std::to_string(id == m_ids.end() ? 0 : id->second);
        // A group box returns here with its title and the description of what it holds, so its
        // layout must exist.
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            return text + "'" + group->title().toStdString() + "'" + Layout(group->layout());
        // A widget that only holds others (the builder's rows and columns).
        if (id == m_ids.end() && widget->layout())
            return text + Layout(widget->layout());
        // The buddy is described by the same method, class and id first, which gives text such as
        // "buddy QLineEdit#2102".
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            text += "'" + label->text().toStdString() + "' buddy " + (label->buddy() ? Widget(label->buddy()) : "none");
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            text += "'" + button->text().toStdString() + "'";
        if (const auto* push = qobject_cast<const QPushButton*>(widget))
            text += push->isDefault() ? " default" : "";
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            text += edit->isReadOnly() ? " read-only" : "";
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            text += combo->isEditable() ? " editable" : "";
        return text;
    }

    std::map<const QWidget*, int> m_ids;
};

// Creates the dialog without showing it and takes its description as a string before destroying
// it, since the Describer works on the live controls. A template that cannot be created gives "no
// dialog".
std::string Describe(unsigned templateId)
{
    CDialog dialog(templateId, nullptr);
    if (!dialog.Create(templateId, static_cast<QWidget*>(nullptr)))
        return "no dialog";
    const std::string text = Describer(dialog).Layout(dialog.GetWidget()->layout());
    dialog.DestroyWindow();
    return text;
}
} // namespace

TEST(TemplateTables, MakeWhatTheBuildersCallsMake)
{
    RegisterDialogTemplate(IDD_BY_CALLS, {"Same", false, ByCalls});
    RegisterDialogTemplate(IDD_BY_TABLES, {"Same", false, ByTables});
    const std::string byCalls = Describe(IDD_BY_CALLS);
    // Two failed creations would both give "no dialog" and compare as equal, so that result is
    // ruled out first.
    ASSERT_NE(byCalls, "no dialog");
    // The description sees what a table could get wrong.
    for (const char* part : {"stretch", "'First'", "read-only", "editable", " default", "buddy QLineEdit#2102"})
        EXPECT_NE(byCalls.find(part), std::string::npos) << part << " in " << byCalls;
    EXPECT_EQ(Describe(IDD_BY_TABLES), byCalls);
}

TEST(TemplateTables, APageTemplateIsAColumnAStretchClosesRegisteredOnce)
{
    RegisterPageTemplate(IDD_PAGE, [](CTemplateBuilder& b) { b.Check(IDC_CHECK, "First"); });
    // Registers the same id again with another text; the first template must stay, so "Second" may
    // not appear below.
    RegisterPageTemplate(IDD_PAGE, [](CTemplateBuilder& b) { b.Check(IDC_CHECK, "Second"); });
    const CDialogTemplate* found = FindDialogTemplate(IDD_PAGE);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->caption, "");
    EXPECT_TRUE(found->child);
    const std::string text = Describe(IDD_PAGE);
    // Each item is followed by a space, so " stretch )" means the stretch is the last item of the
    // column, right after the check box.
    EXPECT_NE(text.find("QCheckBox#2101'First' stretch )"), std::string::npos) << text;
    EXPECT_EQ(text.find("Second"), std::string::npos) << text;
}
