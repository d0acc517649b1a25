#pragma once
// Sums over the records of a block on several threads. The records are cut
// into chunks of a fixed size (not depending on the number of threads); each
// chunk's partial sum is kept apart and the partial sums are added in chunk
// order, so the result is the same bit for bit on any number of cores. Blocks
// of one chunk are summed on the calling thread. Nothing is allocated per sum.
#include <vector>

#include "platform/Executor.h"

class CDensityPool {
public:
    static constexpr int kChunkRecords = 4096;
    // The sum of a chunk [begin, end) of records; context is the caller's.
    using ChunkSum = double (*)(const void* context, int begin, int end);

    // Every sum on the calling thread, chunk by chunk (a chain of one block
    // among blocks that already share the workers).
    CDensityPool() = default;
    // The sums run on the workers of the executor given (a routine's), which
    // must outlive the pool and run nothing else meanwhile.
    explicit CDensityPool(CExecutor& executor) : m_executor(&executor) { }
    CDensityPool(const CDensityPool&) = delete;
    CDensityPool& operator=(const CDensityPool&) = delete;

    // Makes room for blocks of up to n records (allocates; call it when the
    // block changes, not per sum).
    void Reserve(int n);
    double Sum(int n, ChunkSum sum, const void* context);
    int ThreadCount() const { return m_executor ? m_executor->Workers() : 1; }

private:
    CExecutor* m_executor = nullptr;
    std::vector<double> m_partials;
    // The current job.
    int m_records = 0;
    ChunkSum m_sum = nullptr;
    const void* m_context = nullptr;
};
