#pragma once
// Sums over the records of a block on several threads. The records are cut
// into chunks of a fixed size (not depending on the number of threads); each
// chunk's partial sum is kept apart and the partial sums are added in chunk
// order, so the result is the same bit for bit on any number of cores. Blocks
// of one chunk are summed on the calling thread. Nothing is allocated per sum.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CDensityPool {
public:
    static constexpr int kChunkRecords = 4096;
    // The sum of a chunk [begin, end) of records; context is the caller's.
    using ChunkSum = double (*)(const void* context, int begin, int end);

    // threads 0: the hardware's count.
    explicit CDensityPool(int threads = 0);
    ~CDensityPool();
    CDensityPool(const CDensityPool&) = delete;
    CDensityPool& operator=(const CDensityPool&) = delete;

    // Makes room for blocks of up to n records (allocates; call it when the
    // block changes, not per sum).
    void Reserve(int n);
    double Sum(int n, ChunkSum sum, const void* context);
    int ThreadCount() const { return static_cast<int>(m_workers.size()) + 1; }

private:
    void WorkerLoop(int worker);
    void RunChunks();

    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    std::condition_variable m_start;
    std::condition_variable m_done;
    std::vector<double> m_partials;
    long long m_generation = 0;
    int m_busy = 0;
    bool m_quit = false;
    // The current job.
    int m_records = 0;
    int m_chunks = 0;
    int m_nextChunk = 0;
    ChunkSum m_sum = nullptr;
    const void* m_context = nullptr;
};
