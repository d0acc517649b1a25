#include "platform/Executor.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/System.h"

namespace {
std::atomic<int> g_startsLeft {-1}; // thread starts before a simulated refusal
std::atomic<int> g_tasksLeft {-1}; // tasks begun before a simulated failure
std::atomic<int> g_membersLeft {-1}; // crew members begun before a simulated failure

// Takes one from the count; true when it ran out (the counts are for tests).
bool TakeOne(std::atomic<int>& left)
{
    int value = left.load(std::memory_order_relaxed);
    while (value > 0 && !left.compare_exchange_weak(value, value - 1)) { }
    return value == 0;
}

// Called where a task (a crew member) begins: throws when the tests' count
// has run out.
void BeginTask(std::atomic<int>& left = g_tasksLeft)
{
    if (left.load(std::memory_order_relaxed) >= 0 && TakeOne(left))
        throw CExecutorError("a worker failed (simulated)");
}

// Starts count threads running run(index); each waits at a gate until all
// exist, so that when one cannot be started none runs: the started ones are
// let go without running and joined, and CExecutorError is thrown.
std::vector<std::thread> StartThreads(int count, int firstIndex, std::function<void(int)> run)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int state = 0; // 0 closed, 1 open, 2 cancelled
    };
    auto gate = std::make_shared<Gate>();
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(count, 0)));
    auto open = [&](int state) {
        {
            std::lock_guard<std::mutex> guard(gate->mutex);
            gate->state = state;
        }
        gate->changed.notify_all();
    };
    try {
        for (int k = 0; k < count; ++k) {
            if (TakeOne(g_startsLeft))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            const int index = firstIndex + k;
            threads.emplace_back([gate, index, run] {
                {
                    std::unique_lock<std::mutex> lock(gate->mutex);
                    gate->changed.wait(lock, [&] { return gate->state != 0; });
                    if (gate->state == 2)
                        return;
                }
                run(index);
            });
        }
    } catch (const std::exception& error) {
        open(2);
        for (std::thread& thread : threads)
            thread.join();
        throw CExecutorError(std::string("A worker thread could not be started: ") + error.what());
    }
    open(1);
    return threads;
}
} // namespace

// --- crews ------------------------------------------------------------------------

struct CWorkerCrew::State {
    std::function<void(int)> body;
    std::function<void()> onFailure;
    std::function<void(int)> run; // body with the failure caught
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::exception_ptr first;

    void Fail()
    {
        bool firstFailure = false;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (!first) {
                first = std::current_exception();
                firstFailure = true;
            }
        }
        if (firstFailure && onFailure)
            onFailure();
    }
    void Wait()
    {
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

CWorkerCrew::CWorkerCrew() = default;
CWorkerCrew::CWorkerCrew(CWorkerCrew&&) noexcept = default;

CWorkerCrew& CWorkerCrew::operator=(CWorkerCrew&& other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->Wait();
        m_state = std::move(other.m_state);
    }
    return *this;
}

CWorkerCrew::~CWorkerCrew()
{
    if (m_state)
        m_state->Wait();
}

void CWorkerCrew::Wait() noexcept
{
    if (m_state)
        m_state->Wait();
}

void CWorkerCrew::Join()
{
    if (!m_state)
        return;
    m_state->Wait();
    std::exception_ptr first;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        first = std::exchange(m_state->first, nullptr);
    }
    if (first)
        std::rethrow_exception(first);
}

CWorkerCrew CExecutor::Start(int count, std::function<void(int worker)> body, std::function<void()> onFailure)
{
    CWorkerCrew crew;
    auto state = std::make_unique<CWorkerCrew::State>();
    state->body = std::move(body);
    state->onFailure = std::move(onFailure);
    CWorkerCrew::State* s = state.get();
    state->run = [s](int worker) {
        try {
            BeginTask(g_membersLeft);
            s->body(worker);
        } catch (...) {
            s->Fail();
        }
    };
    state->threads = StartThreads(count, 0, state->run);
    crew.m_state = std::move(state);
    return crew;
}

void CExecutor::Together(int count, const std::function<void(int worker)>& body, const std::function<void()>& onFailure)
{
    if (count <= 0)
        return;
    if (count == 1) {
        BeginTask();
        body(0);
        return;
    }
    CWorkerCrew::State state;
    state.onFailure = onFailure;
    auto run = [&](int worker) {
        try {
            BeginTask();
            body(worker);
        } catch (...) {
            state.Fail();
        }
    };
    state.threads = StartThreads(count - 1, 1, run);
    run(0);
    state.Wait();
    if (state.first)
        std::rethrow_exception(state.first);
}

namespace {
// Counted from before the thread starts to the job's end, so that whoever
// waits for the program to be idle sees the job from the moment Detach
// returns.
std::atomic<int> g_detachedJobs {0};
} // namespace

void CExecutor::Detach(std::function<void()> job)
{
    g_detachedJobs.fetch_add(1);
    try {
        std::vector<std::thread> threads = StartThreads(1, 0, [job = std::move(job)](int) {
            try {
                job();
            } catch (...) {
                // The job reports through its owner; nothing is left to tell.
            }
            g_detachedJobs.fetch_sub(1);
        });
        threads.front().detach();
    } catch (...) {
        g_detachedJobs.fetch_sub(1);
        throw;
    }
}

int CExecutor::RunningDetachedJobs()
{
    return g_detachedJobs.load();
}

void CExecutor::FailThreadStartsAfter(int starts)
{
    g_startsLeft.store(starts < 0 ? -1 : starts);
}

void CExecutor::FailTasksAfter(int tasks)
{
    g_tasksLeft.store(tasks < 0 ? -1 : tasks);
}

void CExecutor::FailCrewMembersAfter(int members)
{
    g_membersLeft.store(members < 0 ? -1 : members);
}

// --- the kept workers -----------------------------------------------------------------

struct CExecutor::CPool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(int, int)>* body = nullptr;
    int tasks = 0;
    std::atomic<int> next {0};
    std::atomic<bool> failed {false};
    std::exception_ptr first;
    // Workers that joined the open job and have not left it. A worker joins
    // when it wakes while the job is open; the caller waits only for those
    // that joined (not for workers the system has not run yet) and then
    // closes the job, so a worker that wakes late takes no part in it.
    int active = 0;
    bool open = false;
    unsigned long long generation = 0;
    bool quit = false;

    // Takes tasks of the job until none is left.
    void Work(const std::function<void(int, int)>& job, int count, int worker)
    {
        for (int task = next.fetch_add(1); task < count && !failed.load(); task = next.fetch_add(1)) {
            try {
                BeginTask();
                job(task, worker);
            } catch (...) {
                std::lock_guard<std::mutex> guard(mutex);
                if (!first)
                    first = std::current_exception();
                failed.store(true);
            }
        }
    }
    void Serve(int worker)
    {
        unsigned long long seen = 0;
        for (;;) {
            const std::function<void(int, int)>* job = nullptr;
            int count = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return quit || generation != seen; });
                if (quit)
                    return;
                seen = generation;
                if (!open)
                    continue;
                ++active;
                job = body;
                count = tasks;
            }
            Work(*job, count, worker);
            bool last = false;
            {
                std::lock_guard<std::mutex> guard(mutex);
                last = --active == 0;
            }
            if (last)
                done.notify_all();
        }
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }
};

CExecutor::CExecutor(int workers, CRandomStream* random)
    : m_workers(workers > 0 ? workers : GetProcessorCount()), m_random(random ? random : &ThreadStream())
{
    if (m_workers < 1)
        m_workers = 1;
}

CExecutor::~CExecutor()
{
    if (m_pool)
        m_pool->Stop();
}

void CExecutor::For(int tasks, const std::function<void(int task)>& body)
{
    For(tasks, [&body](int task, int) { body(task); });
}

void CExecutor::For(int tasks, const std::function<void(int task, int worker)>& body)
{
    if (tasks <= 0)
        return;
    if (m_workers <= 1 || tasks == 1) {
        for (int task = 0; task < tasks; ++task) {
            BeginTask();
            body(task, 0);
        }
        return;
    }
    if (!m_pool) {
        auto pool = std::make_unique<CPool>();
        CPool* p = pool.get();
        pool->threads = StartThreads(m_workers - 1, 1, [p](int worker) { p->Serve(worker); });
        m_pool = std::move(pool);
    }
    CPool& pool = *m_pool;
    {
        std::lock_guard<std::mutex> guard(pool.mutex);
        pool.body = &body;
        pool.tasks = tasks;
        pool.next.store(0);
        pool.failed.store(false);
        pool.first = nullptr;
        pool.open = true;
        ++pool.generation;
    }
    pool.wake.notify_all();
    pool.Work(body, tasks, 0);
    std::exception_ptr first;
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.done.wait(lock, [&] { return pool.active == 0; });
        pool.open = false;
        pool.body = nullptr;
        first = std::exchange(pool.first, nullptr);
    }
    if (first)
        std::rethrow_exception(first);
}
