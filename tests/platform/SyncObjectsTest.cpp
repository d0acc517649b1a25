/*
 * Checks that locks and semaphores exclude, time out and release as their callers rely on. A mutex
 * can be taken again by the thread that holds it, so the tests for exclusion try it from a second
 * thread or, for system scope, from a second process. Objects made with the same name act on one
 * shared lock or count, and CSingleLock ties a lock to a block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <cstdlib>
#include <unistd.h>

#include "platform/SyncObjects.h"

TEST(CMutex, SameNameSharesOneLock)
{
    CMutex a("test-shared-lock");
    CMutex b("test-shared-lock");
    ASSERT_TRUE(a.Lock());
    // Starts as true, so that the false expected below must come from the failed Lock.
    std::atomic<bool> got{true};
    std::thread other([&] { got = b.Lock(50); });
    other.join();
    EXPECT_FALSE(got);
    a.Unlock();
    std::thread again([&] {
        got = b.Lock(1000);
        if (got)
            b.Unlock();
    });
    again.join();
    EXPECT_TRUE(got);
}

TEST(CMutex, DifferentNamesAndUnnamedLocksAreIndependent)
{
    CMutex a("test-lock-a"), b("test-lock-b"), c, d;
    ASSERT_TRUE(a.Lock());
    ASSERT_TRUE(c.Lock());
    std::atomic<int> acquired{0};
    // Each lock is released by the thread that took it, before that thread ends.
    std::thread other([&] {
        acquired += b.Lock(100) ? 1 : 0;
        acquired += d.Lock(100) ? 1 : 0;
        b.Unlock();
        d.Unlock();
    });
    other.join();
    EXPECT_EQ(acquired, 2);
    a.Unlock();
    c.Unlock();
}

TEST(CMutex, IsRecursiveAndCountsNamedLocksHeld)
{
    CMutex m("test-recursive");
    CMutex unnamed;
    EXPECT_EQ(NamedLocksHeldByThisThread(), 0);
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock(0));
    ASSERT_TRUE(unnamed.Lock());
    // Named locks count once per Lock call, so m gives 2; the unnamed one adds nothing.
    EXPECT_EQ(NamedLocksHeldByThisThread(), 2);
    EXPECT_TRUE(m.Unlock());
    EXPECT_TRUE(m.Unlock());
    EXPECT_FALSE(m.Unlock()) << "unlocking a lock not held fails";
    unnamed.Unlock();
    EXPECT_EQ(NamedLocksHeldByThisThread(), 0);
}

TEST(CMutex, GuardsACounterAcrossThreads)
{
    CMutex m("test-counter");
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Taken and released in every round. The counter is a plain long, so without the
                // lock increments could be lost and the sum fall short of 8 * 2000 = 16000.
                CSingleLock lock(&m, true);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 16000);
}

TEST(CMutex, SystemScopeLocksAcrossProcesses)
{
    // Another process is played by flock(1) on the same lock file.
    const std::string name = "test-cross-process-" + std::to_string(::getpid());
    // Must match the path the mutex builds from its name, or flock would test an unrelated file.
    const std::string file = LockFileFolder() + "/zentrafel-" + name + ".lock";
    CMutex m(name, LockScope::System);
    ASSERT_TRUE(m.Lock());
    // With -n flock gives up at once with a nonzero status instead of waiting.
    EXPECT_NE(std::system(("flock -n " + file + " true").c_str()), 0) << "another process got a lock we hold";
    m.Unlock();
    EXPECT_EQ(std::system(("flock -n " + file + " true").c_str()), 0) << "the lock was not released";
    // The other way round: while another process holds it, we time out.
    ASSERT_EQ(std::system(("flock " + file + " sleep 1 & sleep 0.2").c_str()), 0);
    // The background process keeps the lock for about a second, so 100 ms run out while 5000 ms
    // outlast it.
    EXPECT_FALSE(m.Lock(100));
    EXPECT_TRUE(m.Lock(5000));
    m.Unlock();
    ::unlink(file.c_str());
}

TEST(CSemaphore, CountsAndTimesOut)
{
    CSemaphore s(2, 2, "test-semaphore");
    CSemaphore same(0, 5, "test-semaphore"); // the existing one is shared, counts unchanged
    // The count goes from 2 to 0 through both objects, so the third Lock times out. Unlock(2)
    // reports the previous count 0 and restores 2; one more would make 3, above the first object's
    // maximum of 2.
    EXPECT_TRUE(s.Lock(0));
    EXPECT_TRUE(same.Lock(0));
    EXPECT_FALSE(s.Lock(20));
    long previous = -1;
    EXPECT_TRUE(s.Unlock(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(s.Unlock(1)) << "past the maximum";
}

TEST(CSingleLock, ReleasesAtScopeEnd)
{
    CMutex m("test-single-lock");
    {
        CSingleLock lock(&m, true);
        EXPECT_TRUE(lock.IsLocked());
    }
    std::atomic<bool> got{false};
    // This thread could lock m again even if it were still held, so another one has to try.
    std::thread other([&] {
        got = m.Lock(100);
        if (got)
            m.Unlock();
    });
    other.join();
    EXPECT_TRUE(got);
}
