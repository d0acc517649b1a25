/*
 * Tests how messages cross threads: posted ones are queued for the user-interface thread, sent
 * ones make the caller wait for a result. A recording window notes what arrives and on which
 * thread, and the test thread acts as the user-interface thread by pumping. Destroyed windows,
 * shutdown and named locks are the cases where a waiting caller could hang, so these tests check
 * that it is released or reported. Thread messages and timers are covered as well. Where a worker
 * waits for an answer, the pump or the release has to come before the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SyncObjects.h"
#include "platform/Thread.h"
#include "platform/Messages.h"
#include "tests/support/UiTestHelpers.h"

namespace {
constexpr unsigned WM_TEST = WM_USER + 100;

// Records the messages it handles and the thread that handled them.
class RecordingWindow : public CPlainWindow {
public:
    struct Entry {
        unsigned message;
        WPARAM wParam;
        bool onUiThread;
    };
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override
    {
        // Timer ticks are counted apart and return early, so they never disturb the message counts
        // the tests compare.
        if (message == WM_TIMER) {
            ++timerTicks;
            return 0;
        }
        std::lock_guard<std::mutex> guard(mutex);
        entries.push_back({message, wParam, IsUiThread()});
        // The result depends on both parameters so that a sender can verify it: 20 and 2 give 42,
        // 1 and 1 give 3.
        if (message == WM_TEST)
            return static_cast<LRESULT>(wParam * 2 + static_cast<WPARAM>(lParam));
        return CPlainWindow::WindowProc(message, wParam, lParam);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return entries.size();
    }
    // Guards entries in WindowProc and Count. Tests that read entries directly do so after the
    // expected messages have arrived.
    std::mutex mutex;
    std::vector<Entry> entries;
    std::atomic<int> timerTicks{0};
};
} // namespace

TEST(WindowMessages, PostedFromAWorkerAreHandledOnTheUiThreadInOrder)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle handle = window.GetSafeHwnd();
    std::thread worker([handle] {
        for (WPARAM i = 0; i < 50; ++i)
            EXPECT_TRUE(PostMessage(handle, WM_RESULT_REFRESH, i));
    });
    // All fifty messages are queued once the worker has ended; none is handled before the pump
    // below runs.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return window.Count() == 50; }));
    for (WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(window.entries[i].message, static_cast<unsigned>(WM_RESULT_REFRESH));
        EXPECT_EQ(window.entries[i].wParam, i);
        EXPECT_TRUE(window.entries[i].onUiThread);
    }
}

TEST(WindowMessages, PostedToADestroyedWindowAreDropped)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle handle = window.GetSafeHwnd();
    ASSERT_TRUE(PostMessage(handle, WM_CALC_FLUSH, 1)); // queued, not yet handled
    ASSERT_TRUE(window.DestroyWindow());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_CALC_FLUSH, 2)) << "no window: nothing is queued";
    EXPECT_FALSE(window.PostMessage(WM_CALC_FLUSH, 3));
    // Sending to a window that is gone returns 0 at once instead of waiting.
    EXPECT_EQ(SendMessage(handle, WM_TEST, 4), 0);
    Pump();
    EXPECT_EQ(window.Count(), 0u) << "the message queued before the window went was dropped";

    // The object itself may go too, with a message still queued for its window.
    auto doomed = std::make_unique<RecordingWindow>();
    ASSERT_TRUE(doomed->Create());
    const WindowHandle second = doomed->GetSafeHwnd();
    ASSERT_TRUE(PostMessage(second, WM_CALC_FLUSH));
    // The queued message must not reach the freed object; the pump below would expose a delivery
    // through a stale pointer.
    doomed.reset();
    EXPECT_FALSE(PostMessage(second, WM_CALC_FLUSH));
    Pump();
}

TEST(WindowMessages, HandlesAreNeverReused)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle first = window.GetSafeHwnd();
    window.DestroyWindow();
    // The same object gets a new handle with its second window, so an old handle cannot reach the
    // new window by accident.
    ASSERT_TRUE(window.Create());
    EXPECT_NE(window.GetSafeHwnd(), first);
    EXPECT_FALSE(PostMessage(first, WM_TEST));
    EXPECT_TRUE(window.PostMessage(WM_TEST));
    Pump();
    EXPECT_EQ(window.Count(), 1u);
}

TEST(WindowMessages, AWidgetDeletedWithItsParentEndsTheWindow)
{
    auto parent = std::make_unique<QWidget>();
    RecordingWindow child;
    ASSERT_TRUE(child.Create(parent.get()));
    const WindowHandle handle = child.GetSafeHwnd();
    ASSERT_TRUE(PostMessage(handle, WM_TEST));
    // Qt deletes child widgets with their parent. The window object outlives its widget here and
    // has to notice that, including for the message already queued.
    parent.reset();
    EXPECT_FALSE(child.IsWindow());
    EXPECT_FALSE(IsWindow(handle));
    Pump();
    EXPECT_EQ(child.Count(), 0u);
}

TEST(WindowMessages, SendFromAWorkerWaitsForTheResult)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle handle = window.GetSafeHwnd();
    // Starts at -1 so that a result of 0 can be told from no result yet.
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessage(handle, WM_TEST, 20, 2);
        done = true;
    });
    // SendMessage in the worker returns only after this thread has handled the message, so the
    // pump comes before the join.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(window.Count(), 1u);
    EXPECT_TRUE(window.entries[0].onUiThread);
    // On the user-interface thread the window handles it at once.
    EXPECT_EQ(window.SendMessage(WM_TEST, 1, 1), 3);
}

TEST(WindowMessages, ASenderWhoseWindowGoesGetsZero)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle handle = window.GetSafeHwnd();
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> sending{false};
    std::thread worker([&] {
        sending = true;
        result = SendMessage(handle, WM_TEST, 20);
    });
    // The flag only says that the worker is about to send; the short sleep gives the message time
    // to be queued before the window goes.
    ASSERT_TRUE(PumpUntil([&] { return sending.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the message be queued
    window.DestroyWindow();
    // Zero is what a sender gets when its window goes, and an empty record shows that WindowProc
    // never ran.
    ASSERT_TRUE(PumpUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(window.Count(), 0u);
}

TEST(WindowMessages, ShutdownReleasesWaitingCallers)
{
    std::atomic<bool> ran{false};
    std::atomic<int> outcome{-1};
    std::thread worker([&] {
        LRESULT value = 0;
        // The outcome is 1 if the call was carried out and 0 if it was given up. The lambda sets
        // ran, which tells whether the call was really made.
        outcome = CallOnUiThread([&]() -> LRESULT {
            ran = true;
            return 1;
        },
                                 &value)
            ? 1
            : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the call is queued, the loop does not run
    BeginUiShutdown();
    // Nothing has pumped since the call was queued, so this join can return only because the
    // shutdown released the worker.
    worker.join();
    EXPECT_EQ(outcome.load(), 0);
    Pump();
    EXPECT_FALSE(ran.load()) << "a released call must not run later (its caller has left)";
    std::atomic<int> late{-1};
    std::thread refused([&] { late = CallOnUiThread([] { return LRESULT{1}; }) ? 1 : 0; });
    refused.join();
    EXPECT_EQ(late.load(), 0) << "no new waits once the user interface shuts down";
    // The shutdown state is shared by the whole process; without the reset, later calls from
    // workers would be refused too. The call below shows that they work again.
    ResetUiShutdown();

    LRESULT value = 0;
    std::thread again([&] { EXPECT_TRUE(CallOnUiThread([] { return LRESULT{7}; }, &value)); });
    ASSERT_TRUE(PumpUntil([&] { return value == 7; }));
    again.join();
}

TEST(WindowMessages, WaitingForTheUiThreadWhileHoldingANamedLockIsCaught)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    const WindowHandle handle = window.GetSafeHwnd();
#ifndef NDEBUG
    // The statement runs in a child process that is expected to die with "named lock" in its error
    // output. Nothing pumps there, so without the check the worker would wait for ever while
    // holding the lock.
    EXPECT_DEATH(
        {
            std::thread worker([handle] {
                CMutex lock("UiTestNamedLock");
                CSingleLock hold(&lock, true);
                SendMessage(handle, WM_TEST, 1);
            });
            worker.join();
        },
        "named lock");
#else
    // Release builds report it and go on.
    ::testing::internal::CaptureStderr();
    // In this build the send goes through, so the test pumps until the worker is done and then
    // looks for the report.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CMutex lock("UiTestNamedLock");
        CSingleLock hold(&lock, true);
        SendMessage(handle, WM_TEST, 1);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("holding 1 named lock"), std::string::npos) << errors;
#endif
}

TEST(UiThreadMessages, PostedBeforeTheHandlerAreDeliveredInOrder)
{
    std::vector<unsigned> received;
    std::thread worker([] {
        for (unsigned i = 0; i < 5; ++i)
            PostUiThreadMessage(WM_USER + i, i);
    });
    worker.join();
    Pump();
    // With no handler set, the pump must keep the messages and not discard them.
    EXPECT_TRUE(received.empty());
    SetUiThreadMessageHandler([&](const ThreadMessage& message) {
        EXPECT_TRUE(IsUiThread());
        received.push_back(message.message);
    });
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 5; }));
    EXPECT_EQ(received, (std::vector<unsigned>{WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    // The handler refers to the local vector, so it has to be removed before the test returns.
    SetUiThreadMessageHandler(nullptr);
}

namespace {
// A routine-like thread: each message it gets is answered to a window.
class EchoThread : public CThread {
public:
    explicit EchoThread(WindowHandle window) : m_window(window) {}
    // Joins here, while m_window and the override of OnThreadMessage still exist; the base
    // destructor would run too late for that.
    ~EchoThread() override { Join(); }

protected:
    void OnThreadMessage(const ThreadMessage& message) override { PostMessage(m_window, message.message, message.wParam); }

private:
    WindowHandle m_window;
};
} // namespace

TEST(UiThreadMessages, ASuspendedThreadGetsWhatTheUiPostedBeforeItsResume)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    // Declared after the window, so it is joined and destroyed first and cannot post to a window
    // object that is already gone.
    EchoThread thread(window.GetSafeHwnd());
    // The thread is created suspended, so both messages are posted before it has run at all.
    ASSERT_TRUE(thread.CreateThread(true));
    EXPECT_TRUE(thread.PostThreadMessage(WM_CALC_SHOW_GRAPH, 1));
    EXPECT_TRUE(thread.PostThreadMessage(WM_CALC_SHOW_GRAPH, 2));
    Pump();
    EXPECT_EQ(window.Count(), 0u) << "the thread has not run yet";
    thread.ResumeThread();
    ASSERT_TRUE(PumpUntil([&] { return window.Count() == 2; }));
    EXPECT_EQ(window.entries[0].wParam, 1u);
    EXPECT_EQ(window.entries[1].wParam, 2u);
    // The quit request ends the thread's message loop; the join with a time limit turns a hanging
    // thread into a test failure.
    thread.PostQuitMessage();
    EXPECT_TRUE(thread.Join(5000));
}

TEST(WindowMessages, TimersTickUntilKilled)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.SetTimer(101, 5), 101u);
    ASSERT_TRUE(PumpUntil([&] { return window.timerTicks >= 2; }));
    EXPECT_TRUE(window.KillTimer(101));
    // A second kill finds no such timer and says so.
    EXPECT_FALSE(window.KillTimer(101));
    const int ticks = window.timerTicks;
    // Pumping on gives a timer that was still alive the chance to tick and be noticed.
    Pump(40);
    EXPECT_EQ(window.timerTicks.load(), ticks);
}
