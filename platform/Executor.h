#pragma once
// The one way the program's computations use several cores. Everything that
// runs work on more than one thread goes through an executor; the row workers
// of a simulation pass (CThread on kept system threads) are the other owner.
//
// An executor has a number of workers: the number asked for, or, given 0 or
// less, the program's worker count (GetProcessorCount: ZENTRAFEL_WORKERS, the
// affinity set, the cgroup quota). The calling thread is worker 0; the others
// are threads of the executor, started when they are first needed and kept
// until the executor goes, so a loop that runs many short parallel steps
// starts no thread per step.
//
// Failures: an exception thrown by a worker's body is caught, no further task
// is handed out, and once every worker has stopped the first such exception
// is thrown again on the calling thread. A thread that cannot be started is
// reported as a CExecutorError (the threads already started are stopped and
// joined first); nothing ends the process.
//
// Random draws: an executor carries the run's random stream (Random(),
// platform/Random.h): the stream it was given, or the stream of the thread
// that made it (a routine thread's is seeded from the run's fixed-seed
// setting when it starts). Every parallel section draws there, on the
// calling thread, before or between parallel steps, and hands the drawn data
// to the workers, so a fixed seed (ZENTRAFEL_SEED) gives the same numbers on
// any number of workers. A computation that draws on its workers seeds one
// stream per block of work from Random().BlockSeed(block) (the way the Knox
// simulations seed a stream per run), never one per thread.
//
// A body must write only what its task (or its worker index) owns. The
// executor is not re-entrant: a body must not call back into the executor
// that runs it.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Random.h"

class CExecutorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Workers running beside the calling thread (see CExecutor::Start).
class CWorkerCrew {
public:
    CWorkerCrew();
    CWorkerCrew(CWorkerCrew&&) noexcept;
    CWorkerCrew& operator=(CWorkerCrew&&) noexcept;
    // Waits for the workers; an exception of theirs not taken by Join is dropped.
    ~CWorkerCrew();

    // Waits until every worker has returned, then throws the first exception
    // one of them threw. Does nothing the second time.
    void Join();
    // Waits until every worker has returned, leaving a failure to Join.
    void Wait() noexcept;

    struct State;

private:
    friend class CExecutor;
    std::unique_ptr<State> m_state;
};

class CExecutor {
public:
    // workers 0 or less: the program's worker count. random: the run's
    // stream (none: the calling thread's stream), drawn from only on the
    // thread that made the executor.
    explicit CExecutor(int workers = 0, CRandomStream* random = nullptr);
    ~CExecutor();
    CExecutor(const CExecutor&) = delete;
    CExecutor& operator=(const CExecutor&) = delete;

    int Workers() const { return m_workers; }
    // The run's random stream (the calling thread's only).
    CRandomStream& Random() const { return *m_random; }

    // Runs body(task) for every task in [0, tasks); tasks are handed out one
    // at a time in their order to the workers (the caller one of them); which
    // worker takes which is not fixed. Returns when all are done. With one
    // worker, or one task, the tasks run in order on the calling thread.
    void For(int tasks, const std::function<void(int task)>& body);
    // The same, telling the body which worker (0..Workers()-1) runs the task,
    // for buffers kept per worker.
    void For(int tasks, const std::function<void(int task, int worker)>& body);

    // Runs body(0) .. body(count - 1) at the same time, each on its own
    // thread (body(0) on the calling thread), for workers that wait for each
    // other (a barrier, a window of results). count is not bounded by
    // Workers(). onFailure, when given, is called once, on the failing
    // thread while its exception is being handled (std::current_exception
    // gives it), when a body throws: it must release the workers (and the
    // caller) that wait for the failed one.
    static void Together(
        int count, const std::function<void(int worker)>& body, const std::function<void()>& onFailure = {});

    // Starts body(0) .. body(count - 1) on threads of their own and returns
    // at once: the caller feeds them (or does other work) and ends with Join.
    // Nothing runs when a thread cannot be started (CExecutorError).
    // onFailure as for Together.
    static CWorkerCrew Start(int count, std::function<void(int worker)> body, std::function<void()> onFailure = {});

    // Starts job on a thread of its own that nobody joins, for work that
    // keeps itself alive and reports its own end and failures to its owner.
    // CExecutorError when the thread cannot be started. An exception the job
    // lets out ends the job, not the program.
    static void Detach(std::function<void()> job);
    // How many detached jobs are running now (they count as busy threads).
    static int RunningDetachedJobs();

    // For tests: after this many more thread starts, starting a thread fails
    // as if the system refused it (less than 0: never).
    static void FailThreadStartsAfter(int starts);
    // For tests: after this many more tasks (of For and Together) have
    // begun, each further one throws CExecutorError on its worker instead
    // of running (less than 0: never).
    static void FailTasksAfter(int tasks);
    // For tests: the same for the members of crews (Start).
    static void FailCrewMembersAfter(int members);

private:
    struct CPool;
    int m_workers;
    CRandomStream* m_random;
    std::unique_ptr<CPool> m_pool;
};
