#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Random.h"
#include "platform/Thread.h"

namespace {
class Collector : public CThread {
public:
    ~Collector() override { Join(); }
    std::vector<unsigned> Received()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }
    std::atomic<bool> initialised{false};

protected:
    bool InitInstance() override
    {
        initialised = true;
        return true;
    }
    void OnThreadMessage(const ThreadMessage& message) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_received.push_back(message.message);
    }

private:
    std::mutex m_lock;
    std::vector<unsigned> m_received;
};
} // namespace

TEST(CThread, SuspendedThreadReceivesMessagesPostedBeforeResume)
{
    Collector t;
    ASSERT_TRUE(t.CreateThread(true));
    EXPECT_TRUE(t.PostThreadMessage(100));
    EXPECT_TRUE(t.PostThreadMessage(101));
    SleepMs(20);
    EXPECT_FALSE(t.initialised) << "a suspended thread must not run";
    t.ResumeThread();
    t.PostQuitMessage(7);
    ASSERT_TRUE(t.Join(5000));
    EXPECT_EQ(t.Received(), (std::vector<unsigned>{100, 101}));
    EXPECT_EQ(t.GetExitCode(), 7);
    EXPECT_FALSE(t.PostThreadMessage(102)) << "an ended thread takes no messages";
}

TEST(CThread, JoinTimesOutWhileRunning)
{
    Collector t;
    t.CreateThread(false);
    EXPECT_FALSE(t.Join(30));
    t.PostQuitMessage();
    EXPECT_TRUE(t.Join(5000));
    EXPECT_TRUE(t.HasEnded());
}

TEST(CThread, FailedInitInstanceSkipsTheLoop)
{
    struct Failing : CThread {
        ~Failing() override { Join(); }
        bool InitInstance() override { return false; }
        int ExitInstance() override { return 3; }
    } t;
    t.CreateThread(false);
    ASSERT_TRUE(t.Join(5000));
    EXPECT_EQ(t.GetExitCode(), 3);
}

TEST(ThreadRandom, FifteenBitRangeAndPerThreadStreams)
{
    ThreadSeedRandom(12345);
    std::vector<int> mine;
    for (int i = 0; i < 1000; ++i) {
        int r = ThreadRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, THREAD_RAND_MAX);
        mine.push_back(r);
    }
    // Another thread seeded alike draws the same stream, whatever this thread does.
    std::vector<int> theirs;
    std::thread other([&] {
        ThreadSeedRandom(12345);
        for (int i = 0; i < 1000; ++i)
            theirs.push_back(ThreadRandom());
    });
    for (int i = 0; i < 500; ++i)
        ThreadRandom();
    other.join();
    EXPECT_EQ(mine, theirs);
    // Both ends of the range are reached.
    ThreadSeedRandom(1);
    int lo = THREAD_RAND_MAX, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        int r = ThreadRandom();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, THREAD_RAND_MAX);
}

namespace {
// Records the messages it never handled because it ended first.
class Discarder : public CThread {
public:
    ~Discarder() override { Join(); }
    std::vector<unsigned> discarded;

protected:
    void OnDiscardMessage(const ThreadMessage& message) override { discarded.push_back(message.message); }
};
} // namespace

TEST(CThread, MessagesLeftWhenTheLoopEndsAreHandedBack)
{
    Discarder t;
    ASSERT_TRUE(t.CreateThread(true));
    t.PostQuitMessage();
    t.PostThreadMessage(200, 1, 2);
    t.PostThreadMessage(201);
    t.PostQuitMessage();
    t.ResumeThread();
    ASSERT_TRUE(t.Join(5000));
    // The quit messages are not handed back; the others are, in order.
    EXPECT_EQ(t.discarded, (std::vector<unsigned>{200, 201}));
    EXPECT_FALSE(t.PostThreadMessage(202));
}

TEST(ThreadBusy, AThreadWaitingForMessagesIsIdle)
{
    class Waiter : public CThread {
    protected:
        void OnThreadMessage(const ThreadMessage& message) override
        {
            if (message.message == WM_USER_WORK)
                SleepMs(150);
        }

    public:
        enum : unsigned { WM_USER_WORK = 0x0401 };
    };
    const int before = CThread::CountBusyThreads();
    Waiter waiter;
    EXPECT_FALSE(waiter.IsBusy()) << "not started";
    ASSERT_TRUE(waiter.CreateThread(true));
    EXPECT_FALSE(waiter.IsBusy()) << "suspended";
    waiter.ResumeThread();
    // It settles in its loop with nothing to do.
    for (int i = 0; i < 200 && waiter.IsBusy(); ++i)
        SleepMs(5);
    EXPECT_FALSE(waiter.IsBusy());
    waiter.PostThreadMessage(Waiter::WM_USER_WORK);
    EXPECT_TRUE(waiter.IsBusy()) << "a queued message is work";
    EXPECT_EQ(CThread::CountBusyThreads(), before + 1);
    for (int i = 0; i < 200 && waiter.IsBusy(); ++i)
        SleepMs(5);
    EXPECT_FALSE(waiter.IsBusy());
    waiter.PostQuitMessage();
    ASSERT_TRUE(waiter.Join(5000));
    EXPECT_FALSE(waiter.IsBusy()) << "ended";
    EXPECT_EQ(CThread::CountBusyThreads(), before);
}

namespace {
// Objects run so far on the calling system thread.
thread_local int t_objectsRun = 0;

// A thread object on a kept system thread: records the system thread it ran
// on, how many objects that thread had run with it, and whether it took
// itself for the current thread there.
class KeptWorker : public CThread {
public:
    explicit KeptWorker(std::function<void()> work = {}) : m_work(std::move(work)) { ReuseSystemThread(); }
    ~KeptWorker() override { Join(); }
    std::thread::id ranOn;
    int objectsOnItsThread = 0;
    bool wasCurrent = false;

protected:
    int Run() override
    {
        ranOn = std::this_thread::get_id();
        objectsOnItsThread = ++t_objectsRun;
        wasCurrent = IsCurrentThread();
        if (m_work)
            m_work();
        return 5;
    }

private:
    std::function<void()> m_work;
};

// A kept-thread object without a Join of its own: the base destructor ends it.
class KeptWaiter : public CThread {
public:
    KeptWaiter() { ReuseSystemThread(); }
};
} // namespace

TEST(CThread, KeptSystemThreadsRunOneObjectAfterAnother)
{
    int mostOnOneThread = 0;
    constexpr int kObjects = 40;
    for (int i = 0; i < kObjects; ++i) {
        KeptWorker worker;
        ASSERT_TRUE(worker.CreateThread(true));
        EXPECT_FALSE(worker.IsCurrentThread());
        worker.ResumeThread();
        ASSERT_TRUE(worker.Join(5000));
        EXPECT_TRUE(worker.HasEnded());
        EXPECT_EQ(worker.GetExitCode(), 5);
        EXPECT_TRUE(worker.wasCurrent) << "inside its run the object is the current thread";
        EXPECT_FALSE(worker.IsCurrentThread()) << "an ended object is nobody's thread";
        EXPECT_NE(worker.ranOn, std::this_thread::get_id());
        EXPECT_FALSE(worker.PostThreadMessage(100)) << "an ended thread takes no messages";
        mostOnOneThread = std::max(mostOnOneThread, worker.objectsOnItsThread);
    }
    // Each object found the system thread of the one before waiting (or, now
    // and then, not yet back: then another is started). A thread made anew
    // for every object would have run one each.
    EXPECT_GT(mostOnOneThread, kObjects / 4);
}

TEST(CThread, KeptSystemThreadsAreAddedWhileAllAreBusy)
{
    // Eight objects that can only end together: each needs a system thread
    // of its own at the same time.
    constexpr int kObjects = 8;
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    std::atomic<int> together{0};
    auto meet = [&] {
        std::unique_lock<std::mutex> guard(lock);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(guard, std::chrono::seconds(10), [&] { return arrived == kObjects; }))
            ++together;
    };
    std::vector<std::unique_ptr<KeptWorker>> workers;
    for (int i = 0; i < kObjects; ++i) {
        workers.push_back(std::make_unique<KeptWorker>(meet));
        ASSERT_TRUE(workers.back()->CreateThread(false));
    }
    std::set<std::thread::id> systemThreads;
    for (auto& worker : workers) {
        ASSERT_TRUE(worker->Join(20000));
        systemThreads.insert(worker->ranOn);
    }
    EXPECT_EQ(together.load(), kObjects);
    EXPECT_EQ(systemThreads.size(), static_cast<std::size_t>(kObjects)) << "eight at once on eight threads";
}

TEST(CThread, AKeptThreadObjectIsEndedByItsDestructorResumedOrNot)
{
    {
        KeptWaiter never;
        ASSERT_TRUE(never.CreateThread(true));
        EXPECT_TRUE(never.PostThreadMessage(100));
    } // never resumed: the destructor lets it run out
    {
        KeptWaiter waiting;
        ASSERT_TRUE(waiting.CreateThread(false));
        EXPECT_FALSE(waiting.Join(20)) << "it waits for messages";
    } // in its loop: the destructor ends it
    // The system threads they ran on take the next object.
    KeptWorker next;
    ASSERT_TRUE(next.CreateThread(false));
    ASSERT_TRUE(next.Join(5000));
    EXPECT_EQ(next.GetExitCode(), 5);
}
