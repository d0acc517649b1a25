#include "routines/hotspots/ForecastWorkers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/System.h"

int ForecastWorkerCount(int requested)
{
    if (requested > 0)
        return requested;
    return std::max(1, GetProcessorCount());
}

void ForecastParallelFor(int count, int workers, const std::function<void(int item)>& body)
{
    if (count <= 0)
        return;
    workers = std::clamp(workers, 1, count);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&] {
        for (;;) {
            if (failed.load())
                return;
            const int item = next.fetch_add(1);
            if (item >= count)
                return;
            try {
                body(item);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers - 1));
    try {
        for (int i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (...) {
        // Fewer threads than asked: the ones that exist (and this one) do the work.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}
