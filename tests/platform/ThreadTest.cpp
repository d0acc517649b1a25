#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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
