#include "routines/regression/DensityPool.h"
#include "platform/System.h"

#include <algorithm>

CDensityPool::CDensityPool(int threads)
{
    if (threads <= 0)
        threads = GetProcessorCount();
    for (int i = 1; i < threads; ++i)
        m_workers.emplace_back([this, i] { WorkerLoop(i); });
}

CDensityPool::~CDensityPool()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CDensityPool::Reserve(int n)
{
    const int chunks = (std::max(n, 1) + kChunkRecords - 1) / kChunkRecords;
    std::lock_guard<std::mutex> lock(m_lock);
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
}

// Takes chunks until none is left; m_lock is held on entry and on return.
void CDensityPool::RunChunks()
{
    while (m_nextChunk < m_chunks) {
        const int chunk = m_nextChunk++;
        const int begin = chunk * kChunkRecords;
        const int end = std::min(m_records, begin + kChunkRecords);
        const ChunkSum sum = m_sum;
        const void* context = m_context;
        m_lock.unlock();
        const double value = sum(context, begin, end);
        m_lock.lock();
        m_partials[static_cast<size_t>(chunk)] = value;
    }
}

void CDensityPool::WorkerLoop(int)
{
    std::unique_lock<std::mutex> lock(m_lock);
    long long seen = 0;
    for (;;) {
        m_start.wait(lock, [&] { return m_quit || m_generation != seen; });
        if (m_quit)
            return;
        seen = m_generation;
        ++m_busy;
        RunChunks();
        if (--m_busy == 0)
            m_done.notify_all();
    }
}

double CDensityPool::Sum(int n, ChunkSum sum, const void* context)
{
    if (n <= 0)
        return 0.0;
    if (n <= kChunkRecords || m_workers.empty()) {
        // The same chunks and the same order of addition as on many threads.
        double total = 0.0;
        for (int begin = 0; begin < n; begin += kChunkRecords)
            total += sum(context, begin, std::min(n, begin + kChunkRecords));
        return total;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    const int chunks = (n + kChunkRecords - 1) / kChunkRecords;
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
    m_records = n;
    m_chunks = chunks;
    m_nextChunk = 0;
    m_sum = sum;
    m_context = context;
    ++m_generation;
    m_start.notify_all();
    ++m_busy;
    RunChunks();
    --m_busy;
    m_done.wait(lock, [&] { return m_busy == 0; });
    double total = 0.0;
    for (int chunk = 0; chunk < chunks; ++chunk)
        total += m_partials[static_cast<size_t>(chunk)];
    return total;
}
