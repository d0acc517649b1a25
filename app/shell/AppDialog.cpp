/*
 * Draws the application icon, prepares a dialog's window when it is initialised and runs its
 * window-menu commands. Initialisation fills the list of menu items, sets the icon and cuts a
 * top-level window down to the screen's work area. A context-menu event on such a window offers
 * that list, and the chosen id goes through OnSysCommand to one handler shared by the whole
 * process and guarded by a mutex. The handler is looked up when the command runs, so it may be set
 * before or after a dialog is made.
 */
#include "app/shell/AppDialog.h"

#include <mutex>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {
std::mutex g_aboutMutex;
// Made at first use, so the order of static initialisation does not matter; callers hold
// g_aboutMutex while they use the returned reference.
std::function<void()>& AboutHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

std::string LoadResourceString(unsigned id)
{
    switch (id) {
    case IDS_ABOUTBOX: return "&About Zentrafel...";
    default: return std::string();
    }
}

QIcon LoadAppIcon()
{
    // Points scattered around a centre: what the program looks at.
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(102, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        painter.setBrush(QColor(255, 240, 200));
        // The drawing scales with the size: at 48 the dots have a radius of 4 and the second one
        // is centred on (14.4, 16.8).
        const double r = size / 12.0;
        const double points[][2] = {{0.5, 0.5}, {0.3, 0.35}, {0.68, 0.3}, {0.35, 0.7}, {0.7, 0.66}};
        for (const auto& p : points)
            painter.drawEllipse(QPointF(p[0] * size, p[1] * size), r, r);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

CAppDialog::CAppDialog(const std::string& templateName, CWnd* parent) : CDialog(templateName, parent), m_hIcon(LoadAppIcon())
{
}

CAppDialog::CAppDialog(unsigned templateId, CWnd* parent) : CDialog(templateId, parent), m_hIcon(LoadAppIcon())
{
}

CAppDialog::CAppDialog() : CDialog(0u, nullptr), m_hIcon(LoadAppIcon())
{
}

void CAppDialog::SetAboutBoxHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> guard(g_aboutMutex);
    AboutHandler() = std::move(handler);
}

bool CAppDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Emptied first, so that a dialog initialised again does not list its items twice.
    m_systemMenu.clear();
    const std::string about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
        m_systemMenu.emplace_back(0u, std::string());
        m_systemMenu.emplace_back(static_cast<unsigned>(IDM_ABOUTBOX), about);
    }
    QWidget* window = GetWidget();
    if (!window)
        return true;
    window->setWindowIcon(m_hIcon);
    if (!window->isWindow())
        return true;
    // Fit into the work area (the screen less its panels).
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect frame = window->geometry();
        bool changed = false;
        // A window is only made smaller: 1200 wide on an area of 1000, it becomes 1000 at the
        // area's left edge. setLeft alone moves one edge and so alters the width, which is why the
        // width is set after it.
        if (area.width() > 0 && frame.width() > area.width()) {
            frame.setLeft(area.left());
            frame.setWidth(area.width());
            changed = true;
        }
        if (area.height() > 0 && frame.height() > area.height()) {
            frame.setTop(area.top());
            frame.setHeight(area.height());
            changed = true;
        }
        if (changed) {
            // The controls may want more room than the screen has: the
            // window is cut to the work area all the same.
            if (window->layout())
                window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
            // A minimum size above the new frame would make setGeometry grow the window again, so
            // it is lowered first.
            window->setMinimumSize(window->minimumSize().boundedTo(frame.size()));
            window->setGeometry(frame);
        }
    }
    return true;
}

void CAppDialog::OnSysCommand(unsigned id, LPARAM)
{
    if (id >= 16 && id <= 31) {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(g_aboutMutex);
            // Copied under the lock and run after its release, so the handler may itself call
            // SetAboutBoxHandler without a deadlock.
            handler = AboutHandler();
        }
        if (handler)
            handler();
    }
}

bool CAppDialog::PostMessageIfWindow(unsigned message, WPARAM wParam, LPARAM lParam)
{
    return IsWindow() && PostMessage(message, wParam, lParam);
}

bool CAppDialog::PreWidgetEvent(QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && GetWidget() && GetWidget()->isWindow() && !m_systemMenu.empty()) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // A modal loop: no window is freed under the menu.
        const CModalLoopScope loop;
        QMenu menu(GetWidget());
        for (const auto& [id, text] : m_systemMenu) {
            if (id == 0)
                menu.addSeparator();
            else
                menu.addAction(ToQt(text))->setData(id);
        }
        // A dismissed menu gives null and runs no command; the event counts as handled either way.
        if (QAction* chosen = menu.exec(menuEvent->globalPos()))
            OnSysCommand(chosen->data().toUInt(), 0);
        return true;
    }
    return CDialog::PreWidgetEvent(event);
}
