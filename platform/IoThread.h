#pragma once
// A system thread for a loop that waits on input and output (a socket's
// transport): not one of the executor's workers, and not counted among the
// busy threads (CThread::CountBusyThreads), since it spends its life waiting
// on descriptors. Its owner tells the loop to end, then joins it.
#include <thread>
#include <utility>

class CIoThread {
public:
    CIoThread() = default;
    CIoThread(const CIoThread&) = delete;
    CIoThread& operator=(const CIoThread&) = delete;
    // A thread still running when the object goes is joined (its owner must
    // have told its loop to end).
    ~CIoThread() { Join(); }

    // Runs loop() on a new thread; false when one runs already.
    template <class Loop> bool Start(Loop loop)
    {
        if (m_thread.joinable())
            return false;
        m_thread = std::thread(std::move(loop));
        return true;
    }
    // Waits for the loop to return (at once when no thread runs).
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
