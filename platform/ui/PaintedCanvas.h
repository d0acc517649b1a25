#pragma once
// The drawing area of a dialog that paints itself: a child widget, passing
// mouse events through, that asks the dialog to paint while the dialog is
// alive (the token goes empty when the dialog is destroyed).
#include <memory>

#include <QPainter>
#include <QWidget>

#include "platform/ui/Dialog.h"

template <class Dialog>
class CPaintedCanvas : public QWidget {
public:
    // dialog: the dialog's AliveToken(); Dialog must have Paint(QPainter&).
    explicit CPaintedCanvas(std::weak_ptr<CDialog*> dialog) : m_dialog(std::move(dialog))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        auto dialog = m_dialog.lock();
        if (!dialog)
            return;
        if (auto* painted = dynamic_cast<Dialog*>(*dialog)) {
            QPainter painter(this);
            painted->Paint(painter);
        }
    }

private:
    std::weak_ptr<CDialog*> m_dialog;
};
