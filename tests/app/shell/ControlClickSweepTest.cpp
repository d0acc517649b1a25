// Every list, combo box, radio button and check box of every dialog and
// page template, driven as a person drives it (mouse clicks on the item's
// rectangle, arrow keys): when the dialog hears of the change, what it reads
// from the control is what was clicked, and the control keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/PageTest.h"

namespace {
// A dialog of any template that notes, for each notification, what it reads
// from the control then.
class CSweepDialog : public CDialog {
public:
    struct Heard {
        int id;
        unsigned code;
        int reading;
    };
    explicit CSweepDialog(unsigned id) : CDialog(id, nullptr) {}
    CSweepDialog(const std::string& name) : CDialog(name, nullptr) {}

    std::vector<Heard> heard;

protected:
    bool OnCommand(unsigned id, unsigned code) override
    {
        QWidget* control = GetDlgItem(static_cast<int>(id));
        const int item = static_cast<int>(id);
        if (qobject_cast<QListWidget*>(control))
            heard.push_back({item, code, ListGetCurSel(item)});
        else if (qobject_cast<QComboBox*>(control))
            heard.push_back({item, code, ComboGetCurSel(item)});
        else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control))
            heard.push_back({item, code, IsDlgButtonChecked(item)});
        // Nothing else runs: no OK or Cancel closes the dialog under the sweep.
        return true;
    }
    bool OnInitDialog() override { return true; }
};

// What one control was given and what was heard of it.
struct SweepCounts {
    int lists = 0;
    int combos = 0;
    int checks = 0;
    int radios = 0;
    std::vector<std::string> faults;
};

std::string Where(const std::string& dialog, int id, const char* what)
{
    std::ostringstream text;
    text << dialog << ", control " << id << ": " << what;
    return text.str();
}

// The last reading heard of the control with the code (-2: none heard).
int LastHeard(const CSweepDialog& dlg, int id, unsigned code)
{
    for (auto it = dlg.heard.rbegin(); it != dlg.heard.rend(); ++it)
        if (it->id == id && it->code == code)
            return it->reading;
    return -2;
}

void SweepDialog(CSweepDialog& dlg, const std::string& name, SweepCounts& counts)
{
    QWidget* window = dlg.GetWidget();
    window->show();
    Pump(10);
    for (int id : dlg.GetControlIds()) {
        QWidget* control = dlg.GetDlgItem(id);
        if (!control || !control->isVisibleTo(window))
            continue;
        control->setEnabled(true);
        for (QWidget* parent = control->parentWidget(); parent && parent != window; parent = parent->parentWidget())
            parent->setEnabled(true);
        if (auto* list = qobject_cast<QListWidget*>(control)) {
            ++counts.lists;
            dlg.ListResetContent(id);
            for (const char* item : {"first", "second", "third"})
                dlg.ListAddString(id, item);
            list->resize(std::max(list->width(), 120), std::max(list->height(), 90));
            dlg.heard.clear();
            // A click on the second item, then the arrow key to the third.
            if (!ClickListItem(list, 1) || LastHeard(dlg, id, LBN_SELCHANGE) != 1 || dlg.ListGetCurSel(id) != 1)
                counts.faults.push_back(Where(name, id, "a click on the second list item was heard as ")
                    + std::to_string(LastHeard(dlg, id, LBN_SELCHANGE)));
            QTest::keyClick(list, Qt::Key_Down);
            if (LastHeard(dlg, id, LBN_SELCHANGE) != 2 || dlg.ListGetCurSel(id) != 2)
                counts.faults.push_back(Where(name, id, "Down to the third list item was heard as ")
                    + std::to_string(LastHeard(dlg, id, LBN_SELCHANGE)));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            ++counts.combos;
            dlg.ComboResetContent(id);
            for (const char* item : {"first", "second", "third"})
                dlg.ComboAddString(id, item);
            dlg.ComboSetCurSel(id, 0);
            dlg.heard.clear();
            if (!ClickComboItem(combo, 2) || LastHeard(dlg, id, CBN_SELCHANGE) != 2 || dlg.ComboGetCurSel(id) != 2)
                counts.faults.push_back(Where(name, id, "a click on the third combo entry was heard as ")
                    + std::to_string(LastHeard(dlg, id, CBN_SELCHANGE)));
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Up);
            if (LastHeard(dlg, id, CBN_SELCHANGE) != 1 || dlg.ComboGetCurSel(id) != 1)
                counts.faults.push_back(Where(name, id, "Up to the second combo entry was heard as ")
                    + std::to_string(LastHeard(dlg, id, CBN_SELCHANGE)));
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            ++counts.checks;
            const int before = dlg.IsDlgButtonChecked(id);
            dlg.heard.clear();
            ClickButton(check);
            const int expected = before ? 0 : 1;
            if (LastHeard(dlg, id, BN_CLICKED) != expected || dlg.IsDlgButtonChecked(id) != expected)
                counts.faults.push_back(Where(name, id, "a click on the check box was heard as ")
                    + std::to_string(LastHeard(dlg, id, BN_CLICKED)));
        } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            ++counts.radios;
            dlg.heard.clear();
            ClickButton(radio);
            if (LastHeard(dlg, id, BN_CLICKED) != 1 || dlg.IsDlgButtonChecked(id) != 1)
                counts.faults.push_back(Where(name, id, "a click on the radio button was heard as ")
                    + std::to_string(LastHeard(dlg, id, BN_CLICKED)));
        }
    }
}

class ControlClickSweepTest : public MainDialogTest {};
} // namespace

TEST_F(ControlClickSweepTest, EveryTemplateControlIsHeardAsClicked)
{
    // The main dialog makes every page, and with them every template.
    CMainDlg main;
    ASSERT_TRUE(main.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    QWidget host;
    host.resize(1100, 900);
    SweepCounts counts;
    int templates = 0;
    // Pages (child templates) inside a window of their own, dialogs as
    // windows.
    auto sweep = [&](CSweepDialog& dlg, bool made, const std::string& name) {
        ASSERT_TRUE(made) << name;
        ++templates;
        SweepDialog(dlg, name, counts);
        dlg.DestroyWindow();
    };
    for (unsigned id : GetDialogTemplateIds()) {
        const CDialogTemplate* found = FindDialogTemplate(id);
        CSweepDialog dlg(id);
        sweep(dlg, dlg.Create(id, found->child ? &host : static_cast<QWidget*>(nullptr)), "template " + std::to_string(id));
    }
    for (const std::string& name : GetDialogTemplateNames()) {
        const CDialogTemplate* found = FindDialogTemplate(name);
        CSweepDialog dlg(name);
        sweep(dlg, dlg.Create(name, found->child ? &host : static_cast<QWidget*>(nullptr)), "template " + name);
    }
    EXPECT_EQ(counts.faults.size(), 0u);
    for (std::size_t i = 0; i < counts.faults.size() && i < 20; ++i)
        ADD_FAILURE() << counts.faults[i];
    // The sweep reached the controls of the program's templates.
    EXPECT_GE(templates, 55);
    EXPECT_GT(counts.lists, 20);
    EXPECT_GT(counts.combos, 100);
    EXPECT_GT(counts.checks, 100);
    EXPECT_GT(counts.radios, 60);
    std::cout << templates << " templates: " << counts.lists << " lists, " << counts.combos << " combo boxes, "
              << counts.checks << " check boxes, " << counts.radios << " radio buttons\n";
}
