/*
 * Ties a window object to a Qt widget and routes the widget's events and its handle's messages
 * into one dispatch. Qt events enter through WidgetEvent, which turns timer and close events into
 * WindowProc calls and hands the rest to hooks or the widget class's own handling; messages sent
 * to the handle also end in WindowProc. DestroyWindow cuts the links between object and widget
 * before the widget is deleted. While a modal loop runs, that deletion and any work given to
 * RunAfterModalLoops wait in two shared queues, which the end of the outermost loop empties.
 */
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimerEvent>

std::string ToStd(const QString& text)
{
    return text.toStdString();
}

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

namespace {
// The modal loops running now and the widgets whose deletion waits for the
// outermost one to end (user-interface thread only).
int g_modalDepth = 0;
// Holds QPointers because a waiting widget can still be deleted by its Qt parent; its entry then
// turns null instead of dangling.
std::vector<QPointer<QWidget>>& DeferredWidgets()
{
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}
std::vector<std::function<void()>>& DeferredWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

// Counts in the destructor so that an early return or an exception still lowers the depth again.
struct DepthGuard {
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    int& m_depth;
};
} // namespace

CModalLoopScope::CModalLoopScope()
{
    ++g_modalDepth;
}

CModalLoopScope::~CModalLoopScope()
{
    if (--g_modalDepth > 0)
        return;
    // The outermost loop has ended: the widgets go when control returns to
    // the event loop below it (whatever called the loop may still be on the
    // stack here).
    std::vector<std::function<void()>> work;
    // Swapped out first, so that work queued while these items are handled lands in a fresh list
    // and not in the one being walked.
    work.swap(DeferredWork());
    // Goes through RunAfterModalLoops once more when it runs: if another modal loop has started by
    // then, the item queues again instead of running under that loop.
    for (std::function<void()>& item : work)
        RunOnUiThread([item = std::move(item)]() mutable { RunAfterModalLoops(std::move(item)); });
    std::vector<QPointer<QWidget>> widgets;
    widgets.swap(DeferredWidgets());
    for (QPointer<QWidget>& widget : widgets) {
        if (!widget)
            continue;
        if (QCoreApplication::instance())
            widget->deleteLater();
        else
            delete widget.data();
    }
}

bool IsModalLoopActive()
{
    return g_modalDepth > 0;
}

// Work queued under a loop is held until the depth is back at 0, so the caller must not count on
// it having run on return.
void RunAfterModalLoops(std::function<void()> work)
{
    if (g_modalDepth > 0) {
        DeferredWork().push_back(std::move(work));
        return;
    }
    work();
}

int DeferredWindowCount()
{
    int count = 0;
    for (const QPointer<QWidget>& widget : DeferredWidgets())
        count += widget ? 1 : 0;
    return count;
}

CWnd::CWnd() = default;

// In a base destructor virtual calls no longer reach derived classes, so a derived OnDestroy runs
// only if DestroyWindow was called earlier, for instance in the derived destructor.
CWnd::~CWnd()
{
    DestroyWindow();
}

void CWnd::AttachWidget(QWidget* widget)
{
    m_widget = widget;
    m_handle = RegisterMessageTarget(this);
}

// Called from the widget's destructor, so it must not touch the widget; the timers are just
// forgotten, as Qt ends them with their object. OnDestroy is not called on this path.
void CWnd::WidgetGone()
{
    // The widget is being deleted by Qt (with its parent): the window is gone.
    if (m_handle)
        UnregisterMessageTarget(m_handle);
    m_handle = WindowHandle{};
    m_widget = nullptr;
    m_timers.clear();
}

bool CWnd::DestroyWindow()
{
    // The QPointer may have become null by itself while the handle is still registered, so the
    // handle is released here too.
    if (!m_widget) {
        if (m_handle)
            UnregisterMessageTarget(m_handle);
        m_handle = WindowHandle{};
        return false;
    }
    // Runs while widget and handle are still valid, so that an override can read the window's last
    // state.
    OnDestroy();
    if (m_handle)
        UnregisterMessageTarget(m_handle);
    m_handle = WindowHandle{};
    QWidget* widget = m_widget.data();
    m_widget = nullptr;
    m_timers.clear();
    // Detached before hide(), so the hide event goes straight to the widget class and does not
    // arrive as OnShowWindow(false) on an object whose window is already gone.
    if (auto* link = dynamic_cast<IWndWidget*>(widget))
        link->DetachWnd();
    widget->hide();
    // Inside a modal loop the widget may be the parent of the loop's dialog
    // or of a window below it on the stack: it waits for the loops to end.
    if (g_modalDepth > 0 && QCoreApplication::instance()) {
        DeferredWidgets().emplace_back(widget);
        return true;
    }
    // The widget may be in the middle of handling one of its events or one of
    // its controls' signals: it is deleted when control returns to the loop.
    if (QCoreApplication::instance())
        widget->deleteLater();
    else
        delete widget;
    return true;
}

// Returns whether the window was visible before the call, not whether the command worked.
// Minimizing leaves a child widget as it is, since just top-level windows have that state.
bool CWnd::ShowWindow(int command)
{
    if (!m_widget)
        return false;
    const bool wasVisible = m_widget->isVisible();
    switch (command) {
    case SW_HIDE: m_widget->hide(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        if (m_widget->isWindow())
            m_widget->showMinimized();
        break;
    case SW_RESTORE:
        if (m_widget->isWindow())
            m_widget->showNormal();
        else
            m_widget->show();
        break;
    default: m_widget->show(); break;
    }
    return wasVisible;
}

bool CWnd::IsWindowVisible() const
{
    return m_widget && m_widget->isVisible();
}

void CWnd::EnableWindow(bool enable)
{
    if (m_widget)
        m_widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const
{
    return m_widget && m_widget->isEnabled();
}

void CWnd::SetWindowText(const std::string& text)
{
    if (m_widget)
        m_widget->setWindowTitle(ToQt(text));
}

std::string CWnd::GetWindowText() const
{
    return m_widget ? ToStd(m_widget->windowTitle()) : std::string();
}

void CWnd::MoveWindow(int x, int y, int width, int height)
{
    if (!m_widget)
        return;
    m_widget->setGeometry(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

CRect CWnd::GetClientRect() const
{
    if (!m_widget)
        return CRect();
    return CRect(0, 0, m_widget->width(), m_widget->height());
}

CRect CWnd::GetWindowRect() const
{
    if (!m_widget)
        return CRect();
    QRect r = m_widget->isWindow() ? m_widget->frameGeometry() : m_widget->geometry();
    // QRect's right() is left + width - 1, while CRect's right lies one past the last pixel, so
    // the edge is computed: left 10 and width 100 give 110, not 109.
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void CWnd::SetFocus()
{
    if (!m_widget)
        return;
    // Like a dialog, a window that takes no focus itself passes it to its
    // first control that does.
    if (m_widget->focusPolicy() != Qt::NoFocus) {
        m_widget->setFocus();
        return;
    }
    // The focus chain is a ring that may pass through widgets outside this window, hence the
    // ancestor test and the stop on returning to the start. isVisibleTo also accepts controls of a
    // window that has not been shown yet.
    for (QWidget* w = m_widget->nextInFocusChain(); w && w != m_widget; w = w->nextInFocusChain()) {
        if (m_widget->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(m_widget) && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus();
            return;
        }
    }
}

void CWnd::Invalidate()
{
    if (m_widget)
        m_widget->update();
}

void CWnd::UpdateWindow()
{
    // repaint() paints before it returns, whereas update() in Invalidate merely schedules a paint
    // for the event loop.
    if (m_widget)
        m_widget->repaint();
}

void CWnd::BringWindowToTop()
{
    if (!m_widget)
        return;
    QWidget* top = m_widget->window();
    top->raise();
    top->activateWindow();
    if (!m_widget->isWindow())
        m_widget->raise();
}

bool CWnd::IsIconic() const
{
    return m_widget && m_widget->window()->isMinimized();
}

unsigned CWnd::SetTimer(unsigned id, unsigned intervalMs)
{
    if (!m_widget)
        return 0;
    // Without this the older Qt timer of the same id would run on with no entry in the map to stop
    // it by.
    KillTimer(id);
    int qtId = m_widget->startTimer(static_cast<int>(intervalMs));
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    return id;
}

bool CWnd::KillTimer(unsigned id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    if (m_widget)
        m_widget->killTimer(it->second);
    m_timers.erase(it);
    return true;
}

bool CWnd::SaveWindowImage(const std::string& path) const
{
    if (!m_widget)
        return false;
    return m_widget->grab().toImage().save(ToQt(path), "PNG");
}

bool CWnd::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    // The :: picks the global function; without it the method would call itself. Going by the
    // handle means a destroyed window is addressed by an empty handle and not by a stale pointer.
    return ::PostMessage(m_handle, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_handle, message, wParam, lParam);
}

// A mapped handler replaces the default case entirely: mapping WM_CLOSE, for example, keeps
// OnClose from being called unless the handler does so. WM_COMMAND carries the id in the low word
// and the code in the high word, so 0x00010064 means id 100, code 1.
LRESULT CWnd::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam)
{
    auto it = m_messageMap.find(message);
    if (it != m_messageMap.end()) {
        // Copied: the handler may replace the map entry while it runs.
        auto handler = it->second;
        return handler(wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND: return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? 1 : 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_TIMER: OnTimer(static_cast<unsigned>(wParam)); return 0;
    default: return 0;
    }
}

void CWnd::MapMessage(unsigned message, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    m_messageMap[message] = std::move(handler);
}

void CWnd::MapCommand(unsigned id, unsigned code, std::function<void()> handler)
{
    // Stored as a range of one id, so that OnCommand has a single kind of entry to search.
    m_commands.push_back({id, id, code, [h = std::move(handler)](unsigned) { h(); }});
}

void CWnd::MapCommandRange(unsigned first, unsigned last, unsigned code, std::function<void(unsigned)> handler)
{
    m_commands.push_back({first, last, code, std::move(handler)});
}

// The first entry that matches wins, in the order of mapping, so a single id mapped after a range
// that covers it with the same code is not reached.
bool CWnd::OnCommand(unsigned id, unsigned code)
{
    for (const CommandEntry& entry : m_commands) {
        if (id >= entry.first && id <= entry.last && code == entry.code) {
            // Copied because the handler may map further commands, and a growing vector would move
            // the entry away while it runs.
            auto handler = entry.handler;
            handler(id);
            return true;
        }
    }
    return false;
}

void CWnd::OnClose()
{
    DestroyWindow();
}

void CWnd::OnTimer(unsigned)
{
}

void CWnd::OnSize(int, int, int)
{
}

void CWnd::OnShowWindow(bool)
{
}

void CWnd::OnDestroy()
{
}

// The guard lowers the depth in this object on return, so the object itself must outlive the
// event, even when a handler destroys its window.
bool CWnd::WidgetEvent(QWidget* self, QEvent* event, const std::function<bool(QEvent*)>& base)
{
    DepthGuard guard(m_dispatchDepth);
    const QEvent::Type type = event->type();
    if (type == CMessageEvent::EventType()) {
        DeliverMessageEvent(this, static_cast<CMessageEvent*>(event));
        return true;
    }
    if (type == QEvent::Timer) {
        const int qtId = static_cast<QTimerEvent*>(event)->timerId();
        // Translates Qt's timer id back to the window's own id. A timer the widget class started
        // for itself is not in the map and goes to its own handling.
        for (const auto& [id, timer] : m_timers) {
            if (timer == qtId) {
                WindowProc(WM_TIMER, id, 0);
                return true;
            }
        }
        return base(event);
    }
    if (PreWidgetEvent(event))
        return true;
    switch (type) {
    case QEvent::Close:
        if (self->isWindow()) {
            // Ignored so that Qt does not close the widget by itself: whether the window goes is
            // left to the WM_CLOSE handling, and an OnClose override can keep it open.
            event->ignore();
            WindowProc(WM_CLOSE, 0, 0);
            return true;
        }
        break;
    case QEvent::Resize: {
        const bool result = base(event);
        // The base handling may have destroyed the window; the hook then stays silent, as m_widget
        // no longer equals self.
        if (m_widget == self) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            const int kind = self->isMinimized() ? SIZE_MINIMIZED : (self->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED);
            OnSize(kind, size.width(), size.height());
        }
        return result;
    }
    case QEvent::Show: {
        const bool result = base(event);
        if (m_widget == self && !event->spontaneous())
            OnShowWindow(true);
        return result;
    }
    case QEvent::Hide: {
        const bool result = base(event);
        // isHidden() is true just for a widget hidden explicitly, so a child that vanishes with
        // its parent is not reported; spontaneous events come from the window system, as on
        // minimizing.
        if (m_widget == self && !event->spontaneous() && self->isHidden())
            OnShowWindow(false);
        return result;
    }
    default: break;
    }
    return base(event);
}

// The cast also gives null for a null widget, so callers need no check of their own.
CWnd* WndFromWidget(QWidget* widget)
{
    auto* link = dynamic_cast<IWndWidget*>(widget);
    return link ? link->GetWnd() : nullptr;
}
