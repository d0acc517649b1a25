/*
 * Carries messages and calls from other threads to the user-interface thread. A window table maps
 * handles to targets, and posts become Qt events addressed to the target's receiver; thread
 * messages and plain calls go through one dispatcher object instead. A thread that needs an answer
 * shares a SendState with its event and sleeps until that state is finished by delivery, by the
 * event's destruction or by shutdown. InitUiThread must run on the user-interface thread; until
 * then, calls and thread messages are kept in queues. g_windowsMutex guards the table and
 * g_uiMutex the rest, and neither is held while a handler runs.
 */
#include "platform/Messages.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>

#include "platform/SyncObjects.h"
#include "platform/ui/MessageEvent.h"

namespace {
// --- window handles --------------------------------------------------------
std::mutex g_windowsMutex;
// Holds plain pointers and owns none of the targets. Callers hold g_windowsMutex.
std::unordered_map<std::uint64_t, CMessageTarget*>& Windows()
{
    static std::unordered_map<std::uint64_t, CMessageTarget*> windows;
    return windows;
}
// Handles count up and are not reused, so a stale handle finds nothing instead of a newer window.
std::uint64_t g_nextHandle = 1; // guarded by g_windowsMutex

// --- the user-interface thread ---------------------------------------------
std::mutex g_uiMutex;
std::thread::id g_uiThread; // guarded by g_uiMutex
bool g_uiThreadSet = false; // guarded by g_uiMutex
std::atomic<bool> g_shuttingDown{false};
// Weak, so a sender that has returned leaves only an expired entry, which AddPending sweeps out.
std::vector<std::weak_ptr<SendState>> g_pending; // guarded by g_uiMutex

std::deque<ThreadMessage> g_uiQueue; // guarded by g_uiMutex
std::function<void(const ThreadMessage&)> g_uiHandler; // guarded by g_uiMutex
std::deque<QEvent*> g_earlyCalls; // calls made before the dispatcher existed; guarded by g_uiMutex

class CUiDispatcher;
CUiDispatcher* g_dispatcher = nullptr; // guarded by g_uiMutex

QEvent::Type WakeType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type CallType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class CCallEvent : public QEvent {
public:
    CCallEvent(std::function<LRESULT()> function, std::shared_ptr<SendState> state)
        : QEvent(CallType()), m_function(std::move(function)), m_state(std::move(state))
    {
    }
    // Runs after a successful call too; Finish then changes nothing because the state is already
    // finished. It matters when the event is deleted undelivered: the waiting caller is released
    // with handled false.
    ~CCallEvent() override
    {
        if (m_state)
            m_state->Finish(false, 0);
    }
    std::function<LRESULT()> m_function;
    std::shared_ptr<SendState> m_state;
};

// One wake empties the whole queue, so later wakes may find nothing to do.
void DrainUiQueue()
{
    for (;;) {
        ThreadMessage message;
        std::function<void(const ThreadMessage&)> handler;
        {
            std::lock_guard<std::mutex> guard(g_uiMutex);
            // Without a handler the messages stay queued; SetUiThreadMessageHandler wakes the
            // dispatcher again.
            if (!g_uiHandler || g_uiQueue.empty())
                return;
            message = g_uiQueue.front();
            g_uiQueue.pop_front();
            handler = g_uiHandler;
        }
        // Called on a copy and outside the lock, so the handler may itself post messages or
        // replace the handler without deadlocking on g_uiMutex.
        handler(message);
    }
}

class CUiDispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == WakeType()) {
            DrainUiQueue();
            return true;
        }
        if (e->type() == CallType()) {
            auto* call = static_cast<CCallEvent*>(e);
            // The caller was already released by Abandon, so the function must not run any more.
            if (call->m_state && !call->m_state->TryStart())
                return true;
            LRESULT result = call->m_function ? call->m_function() : 0;
            if (call->m_state)
                call->m_state->Finish(true, result);
            return true;
        }
        return QObject::event(e);
    }
};

// Called with g_uiMutex held.
void WakeLocked()
{
    // Without a dispatcher the wake can be skipped: the message stays in g_uiQueue and
    // InitUiThread wakes at its end.
    if (g_dispatcher)
        QCoreApplication::postEvent(g_dispatcher, new QEvent(WakeType()));
}

// Takes ownership of the event, which goes to Qt or waits in g_earlyCalls. Called with g_uiMutex
// held.
void PostCallLocked(QEvent* event)
{
    if (g_dispatcher)
        QCoreApplication::postEvent(g_dispatcher, event);
    else
        g_earlyCalls.push_back(event);
}

// A blocking wait for the user-interface thread while holding a named lock can
// deadlock: the user-interface thread may be waiting for that lock.
void CheckNoNamedLocks(const char* what)
{
    const int held = NamedLocksHeldByThisThread();
    if (held == 0)
        return;
    std::fprintf(stderr, "%s: waiting for the user-interface thread while holding %d named lock(s)\n", what, held);
    assert(held == 0 && "no named lock may be held while waiting for the user-interface thread");
}

// Registers a waiting sender; false when the user interface is shutting down.
bool AddPending(const std::shared_ptr<SendState>& state)
{
    std::lock_guard<std::mutex> guard(g_uiMutex);
    // Tested under the same lock that BeginUiShutdown takes to set the flag and collect the list,
    // so a sender is either refused here or abandoned there and cannot slip between.
    if (g_shuttingDown)
        return false;
    std::erase_if(g_pending, [](const std::weak_ptr<SendState>& w) { return w.expired(); });
    g_pending.push_back(state);
    return true;
}

void Wait(const std::shared_ptr<SendState>& state)
{
    std::unique_lock<std::mutex> guard(state->mutex);
    // The condition covers a state finished before the wait began as well as spurious wake-ups.
    // There is no time limit.
    state->done.wait(guard, [&] { return state->finished; });
}
} // namespace

// ---------------------------------------------------------------------------

bool SendState::TryStart()
{
    // The mutex settles the race with Abandon: whichever comes first wins. Once this returns true,
    // the sender waits for the real result.
    std::lock_guard<std::mutex> guard(mutex);
    if (finished)
        return false;
    running = true;
    return true;
}

void SendState::Abandon()
{
    std::lock_guard<std::mutex> guard(mutex);
    // A handler already running is left alone; its own Finish releases the sender.
    if (finished || running)
        return;
    finished = true;
    handled = false;
    result = 0;
    done.notify_all();
}

void DeliverMessageEvent(CMessageTarget* target, CMessageEvent* event)
{
    if (event->m_state && !event->m_state->TryStart())
        return;
    LRESULT result = target ? target->HandleMessage(event->m_message, event->m_wParam, event->m_lParam) : 0;
    if (event->m_state)
        event->m_state->Finish(target != nullptr, result);
}

void SendState::Finish(bool wasHandled, LRESULT value)
{
    std::lock_guard<std::mutex> guard(mutex);
    // The first outcome stands. After a delivery calls Finish(true, 7), the event's destructor
    // calls Finish(false, 0), and the sender still reads 7.
    if (finished)
        return;
    finished = true;
    handled = wasHandled;
    result = value;
    done.notify_all();
}

CMessageEvent::CMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> state)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_state(std::move(state))
{
}

CMessageEvent::~CMessageEvent()
{
    // Dropped with its window: a waiting sender gets 0.
    if (m_state)
        m_state->Finish(false, 0);
}

QEvent::Type CMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The table keeps the bare pointer, so the target must be unregistered before it is destroyed.
WindowHandle RegisterMessageTarget(CMessageTarget* target)
{
    std::lock_guard<std::mutex> guard(g_windowsMutex);
    WindowHandle handle{g_nextHandle++};
    Windows()[handle.value] = target;
    return handle;
}

void UnregisterMessageTarget(WindowHandle handle)
{
    std::lock_guard<std::mutex> guard(g_windowsMutex);
    Windows().erase(handle.value);
}

CMessageTarget* FindMessageTarget(WindowHandle handle)
{
    // The lock ends with this call and does not keep the target alive for the caller.
    std::lock_guard<std::mutex> guard(g_windowsMutex);
    auto it = Windows().find(handle.value);
    return it == Windows().end() ? nullptr : it->second;
}

bool IsWindow(WindowHandle window)
{
    if (!window)
        return false;
    std::lock_guard<std::mutex> guard(g_windowsMutex);
    return Windows().count(window.value) != 0;
}

bool PostMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return false;
    // The window cannot be destroyed while the table is locked: destroying
    // unregisters first, and Qt drops the events still queued for the widget.
    std::lock_guard<std::mutex> guard(g_windowsMutex);
    auto it = Windows().find(window.value);
    if (it == Windows().end())
        return false;
    // True means queued, not handled; no state is attached, so the handler's result is dropped.
    QCoreApplication::postEvent(it->second->EventReceiver(), new CMessageEvent(message, wParam, lParam));
    return true;
}

LRESULT SendMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return 0;
    // The user-interface thread calls the handler directly: waiting for an event that only its own
    // loop can deliver would never end.
    if (IsUiThread()) {
        CMessageTarget* target = FindMessageTarget(window);
        return target ? target->HandleMessage(message, wParam, lParam) : 0;
    }
    CheckNoNamedLocks("SendMessage");
    auto state = std::make_shared<SendState>();
    if (!AddPending(state))
        return 0;
    {
        std::lock_guard<std::mutex> guard(g_windowsMutex);
        auto it = Windows().find(window.value);
        if (it == Windows().end())
            return 0;
        // Posted under the table lock so the receiver still exists, but waited for after the lock
        // is released, because the handler may need the table itself.
        QCoreApplication::postEvent(it->second->EventReceiver(), new CMessageEvent(message, wParam, lParam, state));
    }
    Wait(state);
    return state->result;
}

// False on every thread until InitUiThread has run. Takes g_uiMutex, so it must not be called with
// that mutex held.
bool IsUiThread()
{
    std::lock_guard<std::mutex> guard(g_uiMutex);
    return g_uiThreadSet && g_uiThread == std::this_thread::get_id();
}

void InitUiThread()
{
    std::lock_guard<std::mutex> guard(g_uiMutex);
    g_uiThread = std::this_thread::get_id();
    g_uiThreadSet = true;
    // A QObject gets its events on the thread that made it, which is why this must be the
    // user-interface thread.
    if (!g_dispatcher)
        g_dispatcher = new CUiDispatcher; // lives as long as the process
    // Handed over in order and under the lock, so a call made meanwhile cannot overtake the early
    // ones.
    while (!g_earlyCalls.empty()) {
        QCoreApplication::postEvent(g_dispatcher, g_earlyCalls.front());
        g_earlyCalls.pop_front();
    }
    WakeLocked();
}

bool PostUiThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(g_uiMutex);
    g_uiQueue.push_back({message, wParam, lParam});
    WakeLocked();
    return true;
}

// An empty handler stops delivery, and messages then collect until another is set.
void SetUiThreadMessageHandler(std::function<void(const ThreadMessage&)> handler)
{
    std::lock_guard<std::mutex> guard(g_uiMutex);
    g_uiHandler = std::move(handler);
    WakeLocked();
}

// Queued even when called on the user-interface thread, so the function runs after this returns.
// With no state, nobody waits and shutdown does not refuse it.
void RunOnUiThread(std::function<void()> function)
{
    std::function<LRESULT()> call = [f = std::move(function)]() -> LRESULT {
        f();
        return 0;
    };
    std::lock_guard<std::mutex> guard(g_uiMutex);
    PostCallLocked(new CCallEvent(std::move(call), nullptr));
}

// False means the function did not run. When shutdown refuses the call at once, *result is
// untouched; when the queued call is dropped or abandoned, it is set to 0.
bool CallOnUiThread(const std::function<LRESULT()>& function, LRESULT* result)
{
    if (IsUiThread()) {
        LRESULT value = function();
        if (result)
            *result = value;
        return true;
    }
    CheckNoNamedLocks("CallOnUiThread");
    auto state = std::make_shared<SendState>();
    if (!AddPending(state))
        return false;
    {
        std::lock_guard<std::mutex> guard(g_uiMutex);
        PostCallLocked(new CCallEvent(function, state));
    }
    Wait(state);
    if (result)
        *result = state->result;
    return state->handled;
}

void BeginUiShutdown()
{
    std::vector<std::shared_ptr<SendState>> waiting;
    {
        std::lock_guard<std::mutex> guard(g_uiMutex);
        g_shuttingDown = true;
        for (auto& weak : g_pending)
            if (auto state = weak.lock())
                waiting.push_back(state);
        g_pending.clear();
    }
    // Done after g_uiMutex is released, on strong references that keep each state alive until its
    // sender has been woken.
    for (auto& state : waiting)
        state->Abandon();
}

bool IsUiShuttingDown()
{
    return g_shuttingDown;
}

void ResetUiShutdown()
{
    g_shuttingDown = false;
}

namespace {
std::atomic<std::uint64_t> g_mainWindow{0};
}

void SetMainWindow(WindowHandle window)
{
    g_mainWindow.store(window.value);
}

WindowHandle GetMainWindow()
{
    return WindowHandle{g_mainWindow.load()};
}
