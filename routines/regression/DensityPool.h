#pragma once
// Sums over the records of a block on several threads. The records are cut
// into chunks of a fixed size (not depending on the number of threads); each
// chunk's partial sum is kept apart and the partial sums are added in chunk
// order, so the result is the same bit for bit on any number of cores. Blocks
// of one chunk are summed on the calling thread. Nothing is allocated per sum.
#include <atomic>
#include <memory>
#include <vector>

#include "platform/Executor.h"

class CDensityPool {
public:
    static constexpr int kChunkRecords = 4096;
    // The sum of a chunk [begin, end) of records; context is the caller's.
    using ChunkSum = double (*)(const void* context, int begin, int end);

    // The sums run on the workers of the executor given (a routine's), at
    // most maxWorkers of them (0 or less: all; 1: every sum on the calling
    // thread); the executor must outlive the pool and run nothing else
    // meanwhile.
    explicit CDensityPool(CExecutor& executor, int maxWorkers = 0);
    CDensityPool(const CDensityPool&) = delete;
    CDensityPool& operator=(const CDensityPool&) = delete;

    // Makes room for blocks of up to n records (allocates; call it when the
    // block changes, not per sum).
    void Reserve(int n);
    double Sum(int n, ChunkSum sum, const void* context);
    int ThreadCount() const { return m_workers; }

private:
    CExecutor& m_executor;
    int m_workers = 1;
    std::atomic<int> m_nextChunk {0}; // the chunk handed out next (fewer workers than the executor's)
    std::vector<double> m_partials;
    // The current job.
    int m_records = 0;
    ChunkSum m_sum = nullptr;
    const void* m_context = nullptr;
};
