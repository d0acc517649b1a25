#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/System.h"

void ParallelFor(int tasks, int workers, const std::function<void(int)>& body)
{
    if (tasks <= 0)
        return;
    if (workers <= 0)
        workers = GetProcessorCount();
    workers = std::min(workers, tasks);
    if (workers <= 1) {
        for (int task = 0; task < tasks; ++task)
            body(task);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex firstLock;
    auto run = [&] {
        for (int task = next.fetch_add(1); task < tasks && !failed.load(); task = next.fetch_add(1)) {
            try {
                body(task);
            } catch (...) {
                std::lock_guard<std::mutex> guard(firstLock);
                if (!first)
                    first = std::current_exception();
                failed.store(true);
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers) - 1);
    for (int t = 1; t < workers; ++t)
        threads.emplace_back(run);
    run();
    for (std::thread& thread : threads)
        thread.join();
    if (first)
        std::rethrow_exception(first);
}
