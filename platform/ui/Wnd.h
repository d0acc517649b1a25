#pragma once
// The window base of the user interface. A CWnd is a C++ object that may or
// may not have a window (a Qt widget) at a given time: the window is made by
// Create and ends with DestroyWindow (or with its Qt parent), while the object
// lives on. Other threads reach the window only through its handle.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/ui/Geometry.h"
#include "platform/ui/MessageEvent.h"
#include "platform/Messages.h"

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

std::string ToStd(const QString& text);
QString ToQt(const std::string& text);

class CWnd : public CMessageTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // --- the window ---
    QWidget* GetWidget() const { return m_widget.data(); }
    WindowHandle GetSafeHwnd() const { return m_handle; }
    bool IsWindow() const { return m_widget && m_handle; }
    // Destroys the window (not the object); false when there is none.
    virtual bool DestroyWindow();

    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void MoveWindow(int x, int y, int width, int height);
    void MoveWindow(const CRect& rect) { MoveWindow(rect.left, rect.top, rect.Width(), rect.Height()); }
    // The area inside the window's frame and scroll bars, at (0, 0).
    virtual CRect GetClientRect() const;
    // The window's rectangle in its parent (screen coordinates for a top-level window).
    CRect GetWindowRect() const;
    void SetFocus();
    void Invalidate();
    void UpdateWindow();
    void BringWindowToTop();
    bool IsIconic() const;
    // Starts (or restarts) the timer with the id; WM_TIMER / OnTimer then
    // arrive every interval. Returns the id (0 without a window).
    unsigned SetTimer(unsigned id, unsigned intervalMs);
    bool KillTimer(unsigned id);
    // An image of the window as it is drawn now, saved as PNG.
    bool SaveWindowImage(const std::string& path) const;

    // --- messages ---
    bool PostMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Dispatch: mapped messages, then WM_COMMAND -> OnCommand, WM_CLOSE ->
    // OnClose, WM_TIMER -> OnTimer; anything else gives 0.
    virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam);
    void MapMessage(unsigned message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    void MapCommand(unsigned id, unsigned code, std::function<void()> handler);
    void MapCommandRange(unsigned first, unsigned last, unsigned code, std::function<void(unsigned id)> handler);
    // A command or control notification; true when something handled it.
    virtual bool OnCommand(unsigned id, unsigned code);
    virtual void OnClose();
    virtual void OnTimer(unsigned id);
    virtual void OnSize(int type, int cx, int cy);
    // The window was shown, or hidden by itself (not because a parent was).
    virtual void OnShowWindow(bool show);
    // The window is about to be destroyed.
    virtual void OnDestroy();

    // --- for the window widgets ---
    LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) final { return WindowProc(message, wParam, lParam); }
    QObject* EventReceiver() final { return m_widget.data(); }
    // Runs the widget's event through the window's handlers; base is the
    // widget class's own handling.
    bool WidgetEvent(QWidget* self, QEvent* event, const std::function<bool(QEvent*)>& base);
    void WidgetGone();

protected:
    // Makes the widget this object's window and gives it a handle.
    void AttachWidget(QWidget* widget);
    // A hook before the widget's own handling of an event; true eats it.
    virtual bool PreWidgetEvent(QEvent* /*event*/) { return false; }
    int DispatchDepth() const { return m_dispatchDepth; }

private:
    struct CommandEntry {
        unsigned first;
        unsigned last;
        unsigned code;
        std::function<void(unsigned)> handler;
    };

    QPointer<QWidget> m_widget;
    WindowHandle m_handle;
    int m_dispatchDepth = 0;
    std::map<unsigned, int> m_timers; // our id -> Qt's id
    std::map<unsigned, std::function<LRESULT(WPARAM, LPARAM)>> m_messageMap;
    std::vector<CommandEntry> m_commands;
};

// A modal loop of the user interface (a message box, a file or colour
// dialog, a dialog's DoModal) runs for the life of one. While any runs, a
// window destroyed inside it (DestroyWindow, from a posted call or message
// handled in the loop) is hidden at once but its widget is deleted only after
// the outermost loop has ended: the loop's own dialog, its owner and the
// frames below it on the stack may still use them (a dialog on the stack
// whose parent is the window that closes).
class CModalLoopScope {
public:
    CModalLoopScope();
    ~CModalLoopScope();
    CModalLoopScope(const CModalLoopScope&) = delete;
    CModalLoopScope& operator=(const CModalLoopScope&) = delete;
};
// Whether a modal loop of the user interface runs now (user-interface thread).
bool IsModalLoopActive();
// Runs the work now when no modal loop runs; otherwise once the outermost has
// ended, from the event loop below it (user-interface thread). For work that
// frees window objects (a results window, a page) whose code may be on the
// stack under a loop.
void RunAfterModalLoops(std::function<void()> work);
// The widgets of destroyed windows waiting for the modal loops to end.
int DeferredWindowCount();

// Implemented by the widgets made for windows, so that a destroyed window no
// longer reaches its object.
class IWndWidget {
public:
    virtual ~IWndWidget() = default;
    virtual void DetachWnd() = 0;
    // The window object of the widget (none once it was destroyed).
    virtual CWnd* GetWnd() const = 0;
};

// The window object whose widget this is (none for other widgets).
CWnd* WndFromWidget(QWidget* widget);

// A Qt widget class as the window of a CWnd: its events go through the
// window's handlers first.
template <class Base>
class CWndWidget : public Base, public IWndWidget {
public:
    template <class... Args>
    explicit CWndWidget(CWnd* wnd, Args&&... args) : Base(std::forward<Args>(args)...), m_wnd(wnd)
    {
    }
    ~CWndWidget() override
    {
        if (m_wnd)
            m_wnd->WidgetGone();
    }
    void DetachWnd() override { m_wnd = nullptr; }
    CWnd* GetWnd() const override { return m_wnd; }
    CWnd* Wnd() const { return m_wnd; }

protected:
    bool event(QEvent* e) override
    {
        if (!m_wnd) {
            // A destroyed window's queued messages are dropped.
            if (e->type() == CMessageEvent::EventType())
                return true;
            return Base::event(e);
        }
        return m_wnd->WidgetEvent(this, e, [this](QEvent* ev) { return Base::event(ev); });
    }

private:
    CWnd* m_wnd;
};
