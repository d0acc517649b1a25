// The grid formats of the Kernel Density and Journey to Crime pages' "Save
// output" dialogs, offered before any Compute: the user types the generated
// grid's corners on the Reference File page, ticks the estimate and opens the
// dialog with the mouse; the list holds every format the grid allows, and
// without a grid says why it holds only the one that needs none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include "app/setup/PrimaryFilePage.h"
#include "app/setup/ReferenceFilePage.h"
#include "app/setup/SaveOutputDlg.h"
#include "app/shell/MainDlg.h"
#include "routines/interpolation/Interpolation1Settings.h"
#include "routines/interpolation/JourneyToCrimeSettings.h"
#include "routines/interpolation/page/Interpolation1Dlg.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// A left click as the mouse makes it: on a check box's or radio button's
// box, in the middle of anything else.
void LeftClick(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isEnabled());
    QPointF at = QRectF(widget->rect()).center();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        at.setX(std::min(8.0, at.x()));
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The edit's text replaced by what is typed: Ctrl+A, then one key a character.
void TypeText(QLineEdit* edit, const std::string& text)
{
    ASSERT_NE(edit, nullptr);
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(edit, &all);
    for (char c : text) {
        const int key = c == '.' ? Qt::Key_Period : (c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &release);
    }
    ASSERT_EQ(edit->text().toStdString(), text);
}

using GridFormatsTest = MainDialogPageTest;
} // namespace

// Without a grid on the Reference File page the dialogs offer only the
// format that needs none, and say why the others are not there.
TEST_F(GridFormatsTest, TheSaveDialogsOfferTheGridFormatsBeforeAnyCompute)
{
    struct Case {
        const char* page;
        int tick;
        int save;
        const char* caption;
    } cases[] = {
        {CInterpolation1Dlg::kCaption, IDC_KERNEL_SINGLE, IDC_SINGLE_SAVE, "Kernel Density Estimate (Single)"},
        {CJourneyToCrimeDlg::kCaption, IDC_CALC_JTC, IDC_JTC_SAVE, "Journey to Crime"},
    };
    // Projected data: the seven formats of the mask 382 without KML.
    const std::vector<std::string> offered = {"<None>", "ArcView 'SHP'", "Atlas*GIS 'BNA'", "MapInfo 'MIF'",
        "Surfer 'DAT'", "ArcInfo Grid/ArcView Spatial Analyst 'ASC'", "ASCII grid 'GRD'"};
    const std::string heldBack = "The other formats (ArcView 'SHP', Atlas*GIS 'BNA', MapInfo 'MIF', ArcInfo "
                                 "Grid/ArcView Spatial Analyst 'ASC', ASCII grid 'GRD') need a grid defined on the "
                                 "Reference File page.";
    for (const bool gridDefined : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + (gridDefined ? ", a grid defined" : ", no grid"));
            CMainDlg dlg;
            ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
            dlg.GetWidget()->resize(1100, 720);
            dlg.GetWidget()->show();
            Pump(30);
            // Projected coordinates in feet, chosen on the Primary File page.
            dlg.ShowPage(dlg.FindPageIndex("Primary File"));
            Pump(20);
            CChildDlg* primary = dlg.FindPage("Primary File");
            ASSERT_NE(primary, nullptr);
            LeftClick(primary->GetDlgItem(IDC_PF_PROJECTED));
            LeftClick(primary->GetDlgItem(IDC_PF_UNIT_FEET));
            ASSERT_FALSE(dlg.HasSphericalCoordinates());
            if (gridDefined) {
                // The Reference File page: a grid of 60 columns over the corners typed.
                dlg.ShowPage(dlg.FindPageIndex("Reference File"));
                Pump(20);
                auto* reference = dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE));
                ASSERT_NE(reference, nullptr);
                ASSERT_TRUE(reference->IsWindow());
                LeftClick(reference->GetDlgItem(IDC_REF_CREATE_GRID));
                LeftClick(reference->GetDlgItem(IDC_REF_BY_COLUMNS));
                const std::pair<int, const char*> typed[]
                    = {{IDC_REF_LOWER_LEFT_X, "2135000"}, {IDC_REF_LOWER_LEFT_Y, "605000"},
                        {IDC_REF_UPPER_RIGHT_X, "2165000"}, {IDC_REF_UPPER_RIGHT_Y, "635000"}, {IDC_REF_COLUMNS, "60"}};
                for (const auto& [id, text] : typed)
                    TypeText(reference->GetItem<QLineEdit>(id), text);
            }

            // The routine's page, its data declared; the estimate ticked and
            // its Save button pressed with the mouse.
            dlg.ShowPage(dlg.FindPageIndex(c.page));
            Pump(20);
            CChildDlg* page = dlg.FindPage(c.page);
            ASSERT_NE(page, nullptr);
            page->EnableControls(true, true, false, false, false, false, false);
            Pump(10);
            LeftClick(page->GetDlgItem(c.tick));
            ASSERT_EQ(page->IsDlgButtonChecked(c.tick), BST_CHECKED);
            std::vector<std::string> shown;
            std::string note = "<no dialog>";
            QTimer::singleShot(0, [&] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (!window->isVisible() || window->windowTitle() != "Save output")
                        continue;
                    // The page's own selector: its caption above the list.
                    bool ours = false;
                    for (QLabel* label : window->findChildren<QLabel*>())
                        ours = ours || label->text().toStdString() == c.caption;
                    auto* list = window->findChild<QListWidget*>();
                    if (!ours || !list)
                        continue;
                    for (int row = 0; row < list->count(); ++row)
                        shown.push_back(list->item(row)->text().toStdString());
                    // The lines the dialog shows under its list.
                    note.clear();
                    for (QLabel* label : window->findChildren<QLabel*>())
                        if (label->isVisible() && label->text().startsWith("The other formats"))
                            note += label->text().toStdString();
                    for (QPushButton* button : window->findChildren<QPushButton*>())
                        if (button->text() == "Cancel")
                            LeftClick(button);
                }
            });
            LeftClick(page->GetDlgItem(c.save));
            if (gridDefined) {
                EXPECT_EQ(shown, offered);
                EXPECT_EQ(note, "");
            } else {
                EXPECT_EQ(shown, (std::vector<std::string> {"<None>", "Surfer 'DAT'"}));
                EXPECT_EQ(note, heldBack);
            }
            dlg.Cleanup();
        }
}
