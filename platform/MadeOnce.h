#pragma once
// Something made once by whichever thread needs it first; the others wait
// for it. Unlike std::call_once it can be made again after Reset (for a new
// pass of a routine).
#include <atomic>
#include <mutex>

class CMadeOnce {
public:
    template <class Make> void Ensure(Make&& make)
    {
        if (m_made.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_made.load(std::memory_order_relaxed))
            return;
        make(); // an exception leaves it unmade
        m_made.store(true, std::memory_order_release);
    }
    bool Made() const { return m_made.load(std::memory_order_acquire); }
    void Reset() { m_made.store(false); }

private:
    std::mutex m_lock;
    std::atomic<bool> m_made {false};
};
