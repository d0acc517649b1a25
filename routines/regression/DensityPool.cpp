/*
 * Adds up a caller's function over n records chunk by chunk, either in a plain loop on the calling
 * thread or through the executor, which fills m_partials for a final addition in chunk order.
 */
#include "routines/regression/DensityPool.h"

#include <algorithm>

void CDensityPool::Reserve(int n)
{
    // Rounds up: 4097 records need 2 chunks, and n of 0 or less still gets one.
    const int chunks = (std::max(n, 1) + kChunkRecords - 1) / kChunkRecords;
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
}

double CDensityPool::Sum(int n, ChunkSum sum, const void* context)
{
    if (n <= 0)
        return 0.0;
    if (n <= kChunkRecords || ThreadCount() <= 1) {
        // The same chunks and the same order of addition as on many threads.
        double total = 0.0;
        for (int begin = 0; begin < n; begin += kChunkRecords)
            total += sum(context, begin, std::min(n, begin + kChunkRecords));
        return total;
    }
    const int chunks = (n + kChunkRecords - 1) / kChunkRecords;
    if (static_cast<int>(m_partials.size()) < chunks)
        m_partials.resize(static_cast<size_t>(chunks), 0.0);
    // The job travels to the body through these members, so one pool can run only one threaded Sum
    // at a time.
    m_records = n;
    m_sum = sum;
    m_context = context;
    // The body holds only this object: no allocation per sum.
    m_executor->For(chunks, [this](int chunk) {
        const int begin = chunk * kChunkRecords;
        m_partials[static_cast<size_t>(chunk)] = m_sum(m_context, begin, std::min(m_records, begin + kChunkRecords));
    });
    double total = 0.0;
    for (int chunk = 0; chunk < chunks; ++chunk)
        total += m_partials[static_cast<size_t>(chunk)];
    return total;
}
