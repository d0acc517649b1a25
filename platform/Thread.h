#pragma once
// A thread with a message queue of its own: created suspended, resumed, fed
// with posted thread messages, running a message loop until it is told to quit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Object.h"

struct ThreadMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The message that ends a message loop (its wParam is the exit code).
constexpr unsigned THREAD_MSG_QUIT = 0x0012;

class CThread : public CObject {
public:
    CThread();
    // The thread must have ended (or never started) before a derived object is
    // destroyed; the base destructor only collects a thread that has ended.
    ~CThread() override;

    // Starts the thread; with suspended set it waits for ResumeThread before
    // running InitInstance. False when the thread exists already.
    bool CreateThread(bool suspended = true);
    void ResumeThread();

    // Queues a message for the thread's loop; messages posted before the thread
    // runs are kept. False once the thread is ending (its loop has returned):
    // the caller then still owns whatever the message would have handed over.
    bool PostThreadMessage(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Asks the loop to end with the exit code.
    bool PostQuitMessage(int exitCode = 0) { return PostThreadMessage(THREAD_MSG_QUIT, static_cast<std::uintptr_t>(exitCode)); }

    // Waits for the thread to end; false when the time ran out first.
    bool Join(unsigned timeoutMs = 0xFFFFFFFFu);
    bool IsStarted() const;
    bool HasEnded() const;
    int GetExitCode() const;
    bool IsCurrentThread() const;
    // Running and not idle: resumed, not ended, and not waiting for a message
    // with an empty queue.
    bool IsBusy() const;

    // How many thread objects of the process are busy now, and the
    // executor's detached jobs that are running: zero means every worker has
    // done its work and waits for messages (or has ended).
    static int CountBusyThreads();

protected:
    // Before CreateThread: the thread object runs on a system thread kept
    // from an earlier one that has ended (a new one only when none waits),
    // and its system thread waits for the next such object once this one has
    // ended. For threads started by the thousand (a row worker per processor
    // for every pass of a simulation): starting a system thread is dear.
    // Whatever the thread leaves in thread-local variables may be found by
    // the next one.
    void ReuseSystemThread() { m_reuse = true; }

    // Run on the new thread: InitInstance, then Run when it succeeded, then ExitInstance.
    virtual bool InitInstance() { return true; }
    virtual int Run();
    virtual int ExitInstance() { return m_exitCode; }
    // Called by the default Run for each message but the quit message.
    virtual void OnThreadMessage(const ThreadMessage& /*message*/) {}
    // Called on the thread, after ExitInstance, for each message still queued
    // when it ends (messages that carry owned records free them here). No
    // message is accepted any more by then.
    virtual void OnDiscardMessage(const ThreadMessage& /*message*/) {}

    // Blocks for the next message; false when it is the quit message.
    bool GetMessage(ThreadMessage& out);
    // Takes the next message if there is one.
    bool PeekMessage(ThreadMessage& out, bool remove = true);
    // Waits at most timeoutMs for a message to arrive; true when one is waiting.
    bool WaitForMessage(unsigned timeoutMs);

    int m_exitCode = 0;

private:
    friend class CSystemThreads;
    void ThreadMain();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ThreadMessage> m_queue;
    std::thread m_thread;
    bool m_started = false;
    bool m_resumed = false;
    bool m_closing = false; // the loop has returned: no message is taken any more
    bool m_ended = false;
    bool m_waiting = false; // blocked in GetMessage or WaitForMessage
    bool m_reuse = false;   // runs on a kept system thread (m_thread unused)
    // The system thread running ThreadMain while it runs (kept threads).
    std::atomic<std::thread::id> m_runningId{};
};

// Sleeps the calling thread.
void SleepMs(unsigned milliseconds);
