#pragma once
// Failures of the executor's workers made on purpose, lifted however a test
// ends: every task (or crew member) begun from now on fails (a worker's
// exception), or every thread start from now on is refused.
#include "platform/Executor.h"

struct FailingWorkers {
    FailingWorkers() { CExecutor::FailTasksAfter(0); }
    ~FailingWorkers() { CExecutor::FailTasksAfter(-1); }
    FailingWorkers(const FailingWorkers&) = delete;
    FailingWorkers& operator=(const FailingWorkers&) = delete;
};

struct FailingCrews {
    FailingCrews() { CExecutor::FailCrewMembersAfter(0); }
    ~FailingCrews() { CExecutor::FailCrewMembersAfter(-1); }
    FailingCrews(const FailingCrews&) = delete;
    FailingCrews& operator=(const FailingCrews&) = delete;
};

struct RefusedThreads {
    RefusedThreads() { CExecutor::FailThreadStartsAfter(0); }
    ~RefusedThreads() { CExecutor::FailThreadStartsAfter(-1); }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
};

// An executor whose workers are all running (a parallel step has run on
// it): a computation that works on it starts no thread, so that it still
// runs once every further thread start is refused (RefusedThreads), while a
// computation that made an executor of its own would fail.
struct StartedExecutor {
    CExecutor executor;
    explicit StartedExecutor(int workers) : executor(workers)
    {
        executor.For(workers, [](int) {});
    }
};

// The error line a routine's page shows for the simulated worker failure.
inline constexpr const char* kWorkerFailureLine = "Irrecoverable error: a worker failed (simulated)";
