#pragma once
// Window and thread messages. Windows are reached through handles, never
// through pointers: posting to a handle whose window has been destroyed is a
// harmless no-op, and a handle is never reused. Posting works from any
// thread; the message is handled on the user-interface thread. This header
// has no Qt in it, so that code outside the user interface can post.
#include <cstdint>
#include <functional>

#include "platform/Thread.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Messages of the system. The program's own are WM_USER + n, and one number
// may serve different receivers.
enum : unsigned {
    WM_NULL = 0x0000,
    WM_CLOSE = 0x0010,
    WM_QUIT = THREAD_MSG_QUIT,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,

    WM_MAIN_THREAD_ENDED = 0x0465, // run controller thread: a routine thread ended
    WM_CALC_FLUSH = 0x0465, // routine thread: refresh the page
    WM_CALC_SHOW_ROWS = 0x0466, // routine thread: lparam = the matrix page
    WM_CALC_SAVE_ROWS = 0x0467, // routine thread: lparam = heap record, owned by the receiver
    WM_CALC_SHOW_GRAPH = 0x0468, // routine thread: wparam = button 0..3
    WM_CALC_FINISH_ROWS = 0x04CA, // row routine thread: finish step
    WM_CALC_NEXT_ORDER = 0x052F, // row routine thread: the clustering step of the current pass
    WM_RESULT_PRINT = 0x0467, // result page: print
    WM_RESULT_SAVE_TEXT = 0x0468, // result page: save to a text file
    WM_RESULT_REFRESH = 0x0469, // result page: redisplay title and lines
    WM_MATRIX_SET_RANGES = 0x046C, // matrix page: lparam = heap record, freed by the page
    WM_RESULT_PROGRESS = 0x0467, // results window: wparam = percent, lparam = routine
    WM_PAGE_DDE_UPDATE = 0x0465, // settings page: wparam = poked item or 0
};

// WM_COMMAND's wparam: the control id in the low word, the notification code
// in the high word.
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high)
{
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(WPARAM value) { return static_cast<unsigned>(value & 0xFFFFu); }
constexpr unsigned HIWORD(WPARAM value) { return static_cast<unsigned>((value >> 16) & 0xFFFFu); }

// Notification codes of controls (the high word of WM_COMMAND).
enum : unsigned {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    CBN_EDITCHANGE = 5,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    EN_CHANGE = 0x0300,
    EN_KILLFOCUS = 0x0200,
    SLN_CHANGE = 0x0F00, // a slider's position changed
    TCN_SELCHANGE = 0x0F01, // a tab control's selection changed
};

// A window handle: 0 is no window.
struct WindowHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const WindowHandle&) const = default;
};

// True while the window of the handle exists.
bool IsWindow(WindowHandle window);
// Queues the message for the window; false when the window does not exist.
bool PostMessage(WindowHandle window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// Has the window handle the message and returns its result. On the
// user-interface thread the window handles it at once; from another thread
// the caller waits until it has been handled (0 when the window is gone or the
// user interface is shutting down). The caller must hold no named lock.
LRESULT SendMessage(WindowHandle window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// The user-interface thread: the thread that started the user interface.
bool IsUiThread();

// The application's main window (none until the application names it).
void SetMainWindow(WindowHandle window);
WindowHandle GetMainWindow();

// Thread messages to the user-interface thread. Messages posted before a
// handler is installed, or before the user interface runs its loop, are kept
// and delivered, in order, once both are there.
bool PostUiThreadMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
void SetUiThreadMessageHandler(std::function<void(const ThreadMessage&)> handler);

// Runs the function on the user-interface thread later (from any thread).
void RunOnUiThread(std::function<void()> function);
// Runs the function on the user-interface thread and waits for its result
// (at once when called on it). False when the user interface shut down first;
// the function then has not run. The caller must hold no named lock.
bool CallOnUiThread(const std::function<LRESULT()>& function, LRESULT* result = nullptr);

// From now on blocking calls to the user-interface thread return at once
// without being handled, and those waiting are released. The application
// calls it before it waits for other threads to end.
void BeginUiShutdown();
bool IsUiShuttingDown();
