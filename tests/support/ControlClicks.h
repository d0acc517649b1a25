#pragma once
// Clicks as a person makes them: on a list item's rectangle, on an entry of
// a combo box's opened list, on a button's face. Each waits for the events
// the click causes to be handled.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include "tests/support/UiTestHelpers.h"

// Clicks the row's item (scrolled into view first); false when the row has
// no item to click.
inline bool ClickListItem(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    if (!item)
        return false;
    list->scrollToItem(item);
    const QRect rect = list->visualItemRect(item);
    if (!rect.isValid())
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    Pump(5);
    return true;
}

// Opens the box's list from the keyboard (Alt+Down) and clicks the entry
// in it. (A list opened by a press on the arrow ignores a release at once
// after, as a hand cannot make one.) False when the list did not open or
// stayed open.
inline bool ClickComboItem(QComboBox* combo, int index)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* view = combo->view();
    if (!PumpUntil([view] { return view->isVisible(); }, 2000))
        return false;
    const QModelIndex entry = view->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    view->scrollTo(entry);
    const QPoint at = view->visualRect(entry).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return PumpUntil([view] { return !view->isVisible(); }, 2000);
}

inline void ClickButton(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
    Pump(2);
}
