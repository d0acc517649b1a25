#include "platform/Thread.h"

#include <chrono>
#include <deque>
#include <set>

#include "platform/Executor.h"

namespace {
// Every thread object alive, for CountBusyThreads.
std::mutex g_registryMutex;
std::set<const CThread*>& Registry()
{
    static std::set<const CThread*> threads;
    return threads;
}
} // namespace

// System threads kept for thread objects that ask for it: each runs one
// object's ThreadMain after another and ends after a while without one. The
// keeper is never destroyed, so that threads still waiting when the process
// ends touch nothing that has gone.
class CSystemThreads {
public:
    static CSystemThreads& Instance()
    {
        static CSystemThreads* keeper = new CSystemThreads;
        return *keeper;
    }

    // False when no system thread could be started (none waits and a new one
    // cannot be made).
    bool Run(CThread* thread)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_waiting.push_back(thread);
        if (m_idle >= static_cast<int>(m_waiting.size())) { // one waits for each
            m_changed.notify_one();
            return true;
        }
        try {
            std::thread(&CSystemThreads::Serve, this).detach();
        } catch (...) {
            m_waiting.pop_back();
            return false;
        }
        return true;
    }

private:
    static constexpr auto kIdleEnd = std::chrono::seconds(10);

    void Serve()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        for (;;) {
            ++m_idle;
            const bool found = m_changed.wait_for(guard, kIdleEnd, [this] { return !m_waiting.empty(); });
            --m_idle;
            if (!found)
                return;
            CThread* thread = m_waiting.front();
            m_waiting.pop_front();
            guard.unlock();
            // The object may be gone as soon as it has ended: nothing of it is
            // touched after ThreadMain.
            thread->m_runningId.store(std::this_thread::get_id());
            thread->ThreadMain();
            guard.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<CThread*> m_waiting;
    int m_idle = 0; // threads waiting for an object
};

CThread::CThread()
{
    std::lock_guard<std::mutex> guard(g_registryMutex);
    Registry().insert(this);
}

int CThread::CountBusyThreads()
{
    std::lock_guard<std::mutex> guard(g_registryMutex);
    int count = 0;
    for (const CThread* thread : Registry())
        if (thread->IsBusy())
            ++count;
    return count + CExecutor::RunningDetachedJobs();
}

bool CThread::IsBusy() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_started && m_resumed && !m_ended && !(m_waiting && m_queue.empty());
}

CThread::~CThread()
{
    {
        std::lock_guard<std::mutex> guard(g_registryMutex);
        Registry().erase(this);
    }
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_reuse ? !m_started : !m_thread.joinable())
        return;
    if (IsCurrentThread()) {
        // A thread deleting its own object: let it run out on its own.
        if (!m_reuse)
            m_thread.detach();
        return;
    }
    if (!m_ended) {
        m_queue.push_back({THREAD_MSG_QUIT, 0, 0});
        m_resumed = true;
        m_changed.notify_all();
    }
    if (m_reuse) {
        // A kept system thread is not joined: its object's end is waited for.
        m_changed.wait(guard, [this] { return m_ended; });
        return;
    }
    guard.unlock();
    m_thread.join();
}

bool CThread::CreateThread(bool suspended)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_started)
        return false;
    m_started = true;
    m_resumed = !suspended;
    if (m_reuse) {
        if (CSystemThreads::Instance().Run(this))
            return true;
        m_started = false;
        return false;
    }
    m_thread = std::thread(&CThread::ThreadMain, this);
    return true;
}

void CThread::ResumeThread()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_resumed = true;
    m_changed.notify_all();
}

bool CThread::PostThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_ended || m_closing)
        return false;
    m_queue.push_back({message, wParam, lParam});
    m_changed.notify_all();
    return true;
}

bool CThread::Join(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_started)
        return true;
    if (IsCurrentThread())
        return false;
    auto ended = [this] { return m_ended; };
    if (timeoutMs == 0xFFFFFFFFu)
        m_changed.wait(guard, ended);
    else if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ended))
        return false;
    if (m_thread.joinable()) {
        guard.unlock();
        m_thread.join();
    }
    return true;
}

bool CThread::IsStarted() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_started;
}

bool CThread::HasEnded() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ended;
}

int CThread::GetExitCode() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_exitCode;
}

bool CThread::IsCurrentThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_reuse ? m_runningId.load() == self : m_thread.get_id() == self;
}

int CThread::Run()
{
    ThreadMessage message;
    while (GetMessage(message))
        OnThreadMessage(message);
    return static_cast<int>(message.wParam);
}

bool CThread::GetMessage(ThreadMessage& out)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_waiting = true;
    m_changed.wait(guard, [this] { return !m_queue.empty(); });
    m_waiting = false;
    out = m_queue.front();
    m_queue.pop_front();
    return out.message != THREAD_MSG_QUIT;
}

bool CThread::PeekMessage(ThreadMessage& out, bool remove)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_queue.empty())
        return false;
    out = m_queue.front();
    if (remove)
        m_queue.pop_front();
    return true;
}

bool CThread::WaitForMessage(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_waiting = true;
    const bool arrived = m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); });
    m_waiting = false;
    return arrived;
}

void CThread::ThreadMain()
{
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_resumed; });
    }
    int code = 0;
    if (InitInstance())
        code = Run();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_exitCode = code;
    }
    code = ExitInstance();
    // Messages still queued are handed back before the thread counts as ended,
    // so that their owner is alive while they are freed.
    std::deque<ThreadMessage> left;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closing = true;
        left.swap(m_queue);
    }
    for (const ThreadMessage& message : left)
        if (message.message != THREAD_MSG_QUIT)
            OnDiscardMessage(message);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_exitCode = code;
    m_ended = true;
    m_runningId.store(std::thread::id());
    m_changed.notify_all();
}

void SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
