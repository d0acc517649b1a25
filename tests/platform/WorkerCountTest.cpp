// The number of workers: the environment variable first, then the process's
// CPU set, capped by its control group's CPU quota; the parallel loop over
// tasks that takes it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <sched.h>

#include "platform/ParallelFor.h"
#include "platform/System.h"

TEST(WorkerCount, VariableThenAffinityThenQuota)
{
    struct Case {
        const char* variable;
        int affinity;
        double quota;
        int expected;
    };
    const Case cases[] = {
        {"3", 8, 0.0, 3}, // the variable wins
        {"3", 8, 1.0, 3}, // also over a quota: the user asked
        {"0", 4, 0.0, 4}, // out of range: ignored
        {"1025", 4, 0.0, 4}, {"two", 4, 0.0, 4}, // not a number
        {"2x", 4, 0.0, 4}, {"", 4, 0.0, 4}, {nullptr, 2, 0.0, 2}, // the CPU set
        {nullptr, 8, 1.5, 2}, // a quota of 1.5 processors: 2 workers
        {nullptr, 8, 0.25, 1}, {nullptr, 2, 4.0, 2}, // a quota larger than the set changes nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkerCountFrom(c.variable, c.affinity, c.quota), c.expected)
            << (c.variable ? c.variable : "(unset)") << " " << c.affinity << " " << c.quota;
    EXPECT_GE(WorkerCountFrom(nullptr, 0, 0.0), 1);
}

TEST(WorkerCount, FollowsTheProcessCpuSet)
{
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    const char* variable = std::getenv(kWorkersVariable);
    const std::string kept = variable ? variable : "";
    ::unsetenv(kWorkersVariable);

    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(GetProcessorCount(), 1);
    ::setenv(kWorkersVariable, "5", 1);
    EXPECT_EQ(GetProcessorCount(), 5);

    ::sched_setaffinity(0, sizeof saved, &saved);
    if (variable)
        ::setenv(kWorkersVariable, kept.c_str(), 1);
    else
        ::unsetenv(kWorkersVariable);
}

TEST(ParallelFor, EveryTaskRunsOnceAndTheFirstFailureReachesTheCaller)
{
    for (const int workers : {0, 1, 3, 64}) {
        std::vector<std::atomic<int>> runs(1000);
        ParallelFor(1000, workers, [&](int task) { runs[static_cast<size_t>(task)].fetch_add(1); });
        for (const std::atomic<int>& count : runs)
            ASSERT_EQ(count.load(), 1) << workers << " workers";
    }
    ParallelFor(0, 4, [](int) { FAIL() << "no task"; });
    std::atomic<int> after{0};
    EXPECT_THROW(ParallelFor(200, 4,
                             [&](int task) {
                                 if (task == 10)
                                     throw std::runtime_error("task 10");
                                 after.fetch_add(1);
                             }),
                 std::runtime_error);
    EXPECT_LT(after.load(), 200);
}
