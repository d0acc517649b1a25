#include "routines/regression/DensityPool.h"

#include <algorithm>

CDensityPool::CDensityPool(CExecutor& executor, int maxWorkers)
    : m_executor(executor),
      m_workers(std::max(1, maxWorkers > 0 ? std::min(maxWorkers, executor.Workers()) : executor.Workers()))
{
}

void CDensityPool::Reserve(int n)
{
    const int chunks = (std::max(n, 1) + kChunkRecords - 1) / kChunkRecords;
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
}

double CDensityPool::Sum(int n, ChunkSum sum, const void* context)
{
    if (n <= 0)
        return 0.0;
    if (n <= kChunkRecords || m_workers <= 1) {
        // The same chunks and the same order of addition as on many threads.
        double total = 0.0;
        for (int begin = 0; begin < n; begin += kChunkRecords)
            total += sum(context, begin, std::min(n, begin + kChunkRecords));
        return total;
    }
    const int chunks = (n + kChunkRecords - 1) / kChunkRecords;
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
    m_records = n;
    m_sum = sum;
    m_context = context;
    // The body holds only this object: no allocation per sum.
    if (m_workers >= m_executor.Workers()) {
        m_executor.For(chunks, [this](int chunk) {
            const int begin = chunk * kChunkRecords;
            m_partials[static_cast<size_t>(chunk)]
                = m_sum(m_context, begin, std::min(m_records, begin + kChunkRecords));
        });
    } else {
        // Fewer workers than the executor's: each takes the next chunk.
        m_nextChunk.store(0);
        m_executor.For(std::min(m_workers, chunks), [this, chunks](int) {
            for (int chunk = m_nextChunk.fetch_add(1); chunk < chunks; chunk = m_nextChunk.fetch_add(1)) {
                const int begin = chunk * kChunkRecords;
                m_partials[static_cast<size_t>(chunk)]
                    = m_sum(m_context, begin, std::min(m_records, begin + kChunkRecords));
            }
        });
    }
    double total = 0.0;
    for (int chunk = 0; chunk < chunks; ++chunk)
        total += m_partials[static_cast<size_t>(chunk)];
    return total;
}
