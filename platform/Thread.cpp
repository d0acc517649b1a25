#include "platform/Thread.h"

#include <chrono>
#include <set>

namespace {
// Every thread object alive, for CountBusyThreads.
std::mutex g_registryMutex;
std::set<const CThread*>& Registry()
{
    static std::set<const CThread*> threads;
    return threads;
}
} // namespace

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
    return count;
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
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // A thread deleting its own object: let it run out on its own.
        m_thread.detach();
        return;
    }
    if (!m_ended) {
        m_queue.push_back({THREAD_MSG_QUIT, 0, 0});
        m_resumed = true;
        m_changed.notify_all();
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
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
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
    return std::this_thread::get_id() == m_thread.get_id();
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
    m_changed.notify_all();
}

void SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
