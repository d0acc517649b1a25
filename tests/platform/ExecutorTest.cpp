// The executor: every task runs once, the worker count, a worker's exception
// thrown again on the caller after every worker has stopped, a thread that
// cannot start reported as an exception, and reductions that do not depend on
// the number of workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Executor.h"
#include "platform/System.h"
#include "platform/Thread.h"

namespace {
// Restores the thread-start limit however a test ends.
struct StartLimit {
    explicit StartLimit(int starts) { CExecutor::FailThreadStartsAfter(starts); }
    ~StartLimit() { CExecutor::FailThreadStartsAfter(-1); }
};
} // namespace

TEST(Executor, TheTestsFailureOfATaskComesFromAWorkerAndIsLifted)
{
    CExecutor executor(3);
    CExecutor::FailTasksAfter(5);
    std::atomic<int> ran {0};
    EXPECT_THROW(executor.For(100, [&](int) { ran.fetch_add(1); }), CExecutorError);
    CExecutor::FailTasksAfter(-1);
    EXPECT_EQ(ran.load(), 5);
    ran = 0;
    executor.For(100, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 100);
}

TEST(Executor, SizesItselfFromTheWorkerCount)
{
    EXPECT_EQ(CExecutor(3).Workers(), 3);
    EXPECT_EQ(CExecutor(1).Workers(), 1);
    EXPECT_EQ(CExecutor(0).Workers(), GetProcessorCount());
    EXPECT_EQ(CExecutor(-2).Workers(), GetProcessorCount());
}

TEST(Executor, RunsEveryTaskOnceOnAtMostItsWorkers)
{
    for (int workers : {1, 2, 4, 7}) {
        CExecutor executor(workers);
        for (int round = 0; round < 3; ++round) { // the kept workers serve again
            std::vector<std::atomic<int>> runs(1000);
            std::mutex mutex;
            std::set<std::thread::id> threads;
            std::set<int> indexes;
            executor.For(1000, [&](int task, int worker) {
                runs[static_cast<std::size_t>(task)].fetch_add(1);
                std::lock_guard<std::mutex> guard(mutex);
                threads.insert(std::this_thread::get_id());
                indexes.insert(worker);
            });
            for (const std::atomic<int>& r : runs)
                ASSERT_EQ(r.load(), 1);
            EXPECT_LE(static_cast<int>(threads.size()), workers);
            EXPECT_GE(*indexes.begin(), 0);
            EXPECT_LT(*indexes.rbegin(), workers);
        }
    }
}

TEST(Executor, OneWorkerRunsTheTasksInOrderOnTheCaller)
{
    CExecutor executor(1);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    executor.For(5, [&](int task) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(task);
    });
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2, 3, 4}));
}

TEST(Executor, AWorkersExceptionIsThrownOnTheCallerOnceAllHaveStopped)
{
    CExecutor executor(4);
    std::atomic<int> running {0};
    std::atomic<int> finished {0};
    auto body = [&](int task) {
        running.fetch_add(1);
        if (task == 3) {
            running.fetch_sub(1);
            throw std::runtime_error("task 3 failed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        finished.fetch_add(1);
        running.fetch_sub(1);
    };
    try {
        executor.For(200, body);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task 3 failed");
    }
    EXPECT_EQ(running.load(), 0); // nobody still works when it arrives
    EXPECT_LT(finished.load(), 199); // the tasks after the failure were skipped
    // The executor serves again after a failure.
    std::atomic<int> count {0};
    executor.For(50, [&](int) { count.fetch_add(1); });
    EXPECT_EQ(count.load(), 50);
}

TEST(Executor, ReductionsInTaskOrderDoNotDependOnTheWorkers)
{
    // Partial sums kept per task and added in task order: the same bits on
    // any number of workers.
    std::vector<double> values(100000);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = 1.0 / (1.0 + static_cast<double>(k)) * ((k % 3) ? 1e-7 : 1e7);
    auto sum = [&](int workers) {
        CExecutor executor(workers);
        constexpr int kChunk = 997;
        const int tasks = static_cast<int>((values.size() + kChunk - 1) / kChunk);
        std::vector<double> partial(static_cast<std::size_t>(tasks), 0.0);
        executor.For(tasks, [&](int task) {
            double s = 0.0;
            const std::size_t end = std::min(values.size(), static_cast<std::size_t>(task + 1) * kChunk);
            for (std::size_t k = static_cast<std::size_t>(task) * kChunk; k < end; ++k)
                s += values[k];
            partial[static_cast<std::size_t>(task)] = s;
        });
        double total = 0.0;
        for (double p : partial)
            total += p;
        return total;
    };
    const double one = sum(1);
    for (int workers : {2, 3, 8})
        EXPECT_EQ(sum(workers), one) << workers;
}

TEST(Executor, AThreadThatCannotStartIsAnException)
{
    {
        StartLimit limit(1); // one worker thread starts, the second is refused
        CExecutor executor(3);
        std::atomic<int> ran {0};
        EXPECT_THROW(executor.For(10, [&](int) { ran.fetch_add(1); }), CExecutorError);
        EXPECT_EQ(ran.load(), 0); // nothing ran: the started thread was let go
    }
    {
        StartLimit limit(0);
        std::atomic<int> ran {0};
        EXPECT_THROW(CExecutor::Together(3, [&](int) { ran.fetch_add(1); }), CExecutorError);
        EXPECT_THROW(CExecutor::Start(2, [&](int) { ran.fetch_add(1); }), CExecutorError);
        EXPECT_EQ(ran.load(), 0);
    }
    // The limit lifted: the same calls work.
    CExecutor executor(3);
    std::atomic<int> ran {0};
    executor.For(10, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 10);
}

TEST(Executor, TogetherRunsAllAtOnceAndReleasesTheOthersOnFailure)
{
    // Four workers that meet: only possible when all run at the same time.
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    bool released = false;
    CExecutor::Together(4, [&](int) {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        met.notify_all();
        met.wait(lock, [&] { return arrived == 4; });
    });
    EXPECT_EQ(arrived, 4);

    // One fails while the others wait for it: onFailure lets them go, and the
    // failure reaches the caller after all have returned.
    std::atomic<int> returned {0};
    try {
        CExecutor::Together(
            3,
            [&](int worker) {
                if (worker == 2)
                    throw std::runtime_error("worker 2 failed");
                std::unique_lock<std::mutex> lock(mutex);
                met.wait(lock, [&] { return released; });
                returned.fetch_add(1);
            },
            [&] {
                std::lock_guard<std::mutex> guard(mutex);
                released = true;
                met.notify_all();
            });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "worker 2 failed");
    }
    EXPECT_EQ(returned.load(), 2);
}

TEST(Executor, ACrewWorksBesideTheCallerAndJoinThrowsItsFailure)
{
    std::atomic<int> sum {0};
    CWorkerCrew crew = CExecutor::Start(3, [&](int worker) {
        sum.fetch_add(worker + 1);
        if (worker == 1)
            throw std::logic_error("crew member 1 failed");
    });
    EXPECT_THROW(crew.Join(), std::logic_error);
    EXPECT_EQ(sum.load(), 6); // every member ran to its end
    EXPECT_NO_THROW(crew.Join());

    CWorkerCrew quiet = CExecutor::Start(2, [&](int) { sum.fetch_add(10); });
    quiet.Join();
    EXPECT_EQ(sum.load(), 26);
}

TEST(Executor, CarriesTheRunsRandomStream)
{
    // The stream given, drawn from where it was left; without one, the
    // calling thread's.
    CRandomStream run(4242);
    run.Next();
    CRandomStream copy = run;
    CExecutor given(2, &run);
    EXPECT_EQ(&given.Random(), &run);
    EXPECT_EQ(given.Random().Next(), copy.Next());
    CExecutor own(2);
    EXPECT_EQ(&own.Random(), &ThreadStream());

    // Draws made on the caller between parallel steps give the same data on
    // any number of workers.
    auto sums = [](int workers) {
        CRandomStream stream(7);
        CExecutor executor(workers, &stream);
        std::vector<double> totals;
        for (int step = 0; step < 3; ++step) {
            std::vector<int> drawn(64);
            for (int& d : drawn)
                d = executor.Random().Next();
            std::vector<double> halves(drawn.size());
            executor.For(static_cast<int>(drawn.size()), [&](int task) { halves[static_cast<std::size_t>(task)] = drawn[static_cast<std::size_t>(task)] / 2.0; });
            double total = 0;
            for (double h : halves)
                total += h;
            totals.push_back(total);
        }
        return totals;
    };
    EXPECT_EQ(sums(1), sums(4));
}

TEST(RandomStream, BlockSeedsDependOnTheSeedAndTheBlockAlone)
{
    CRandomStream a(11), b(11), c(12);
    for (int i = 0; i < 10; ++i)
        a.Next();
    EXPECT_EQ(a.BlockSeed(3), b.BlockSeed(3));
    EXPECT_EQ(a.GetSeed(), 11u);
    EXPECT_NE(a.BlockSeed(3), a.BlockSeed(4));
    EXPECT_NE(a.BlockSeed(3), c.BlockSeed(3));
    // The thread's stream is what ThreadSeedRandom and ThreadRandom use.
    ThreadSeedRandom(31);
    CRandomStream same(31);
    EXPECT_EQ(ThreadStream().GetSeed(), 31u);
    EXPECT_EQ(ThreadRandom(), same.Next());
    EXPECT_EQ(ThreadStream().Next(), same.Next());
}

// A scripted "wait" ends when no thread is busy: a detached job (the decay
// calibration's) is busy from Detach's return until it ends, also when it
// fails.
TEST(Executor, ADetachedJobCountsAsABusyThreadUntilItEnds)
{
    for (const bool fails : {false, true}) {
        const int before = CThread::CountBusyThreads();
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        bool ended = false;
        CExecutor::Detach([&, fails] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return release; });
                ended = true;
            }
            changed.notify_all();
            if (fails)
                throw std::runtime_error("the job's failure");
        });
        EXPECT_EQ(CThread::CountBusyThreads(), before + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ended; });
        }
        // The count drops just after the job returns.
        for (int i = 0; i < 5000 && CThread::CountBusyThreads() != before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(CThread::CountBusyThreads(), before) << (fails ? "a failed job" : "a job");
    }
}
