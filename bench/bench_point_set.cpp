// Building point sets from an in-memory source and their lazy statistics.
// The counter "allocs" is the number of heap allocations per iteration: it
// stays a handful whatever the record count (no allocation per record).
//
// A set of a million records holds 56 MB of records. The allocator maps blocks
// that large afresh each time, so the first touch of every page is part of
// the "fresh" figures; on machines where page faults are slow (virtual
// machines, sandboxes) that cost dominates. The "reuse" variants keep large
// blocks in the heap between iterations, which leaves the work of reading.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>
#include <vector>

#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "bench/BenchSupport.h"
#include "bench/CountAllocations.h"


namespace {
struct Record {
    double x, y, intensity, weight, time;
};

const std::vector<Record>& Records(std::size_t n)
{
    static std::vector<Record> records;
    if (records.size() != n) {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> ux(0.0, 100000.0), uw(0.5, 2.0), ut(0.0, 8760.0);
        records.resize(n);
        for (Record& r : records)
            r = {ux(rng), ux(rng), uw(rng), uw(rng), ut(rng)};
    }
    return records;
}

// A table already in memory, handed out record by record.
class MemorySource : public CPointSource {
public:
    explicit MemorySource(const std::vector<Record>& records) : m_records(records) { m_hasXY = 1; }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_position >= m_records.size())
            throw CArchiveException(CArchiveException::endOfFile);
        const Record& r = m_records[m_position++];
        x = r.x;
        y = r.y;
        intensity = r.intensity;
        weight = r.weight;
        time = r.time;
    }
    long GetRecordCount() override { return static_cast<long>(m_records.size()); }

private:
    const std::vector<Record>& m_records;
    std::size_t m_position = 0;
};

// Large blocks stay in the heap while it lives (see above).
class KeepLargeBlocks {
public:
    explicit KeepLargeBlocks(bool keep) : m_keep(keep)
    {
        if (m_keep) {
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            // Touch the heap once so that no timed iteration pays for first touches.
            const std::size_t size = std::size_t(160) << 20;
            if (char* block = static_cast<char*>(std::malloc(size))) {
                for (std::size_t i = 0; i < size; i += 4096)
                    block[i] = 1;
                benchmark::DoNotOptimize(block);
                std::free(block);
            }
        }
    }
    ~KeepLargeBlocks()
    {
        if (m_keep) {
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
        }
    }

private:
    bool m_keep;
};

// Reading: records, bounds and signature. Arguments: records, reuse (0 fresh, 1 reuse).
void BM_ReadPointSet(benchmark::State& state)
{
    const auto& records = Records(static_cast<std::size_t>(state.range(0)));
    KeepLargeBlocks keep(state.range(1) != 0);
    long long allocations = 0;
    for (auto _ : state) {
        MemorySource source(records);
        const long long before = bench::Allocations();
        CPointSet set(source);
        allocations += bench::Allocations() - before;
        benchmark::DoNotOptimize(set.GetSignature());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_ReadPointSet)
    ->ArgNames({"records", "reuse"})
    ->Args({10000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// The lazy statistics of a fresh set: means of all four modes, then the
// variance of the intensities, then the bounds.
void BM_MeansVarianceBounds(benchmark::State& state)
{
    const auto& records = Records(static_cast<std::size_t>(state.range(0)));
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemorySource source(records);
        auto set = std::make_unique<CPointSet>(source);
        set->SetShowProgress(false);
        const long long before = bench::Allocations();
        state.ResumeTiming();
        double mx, my, sw, minX, minY, maxX, maxY;
        set->GetMean(mx, my, sw, true, true);
        benchmark::DoNotOptimize(set->GetIntensityVariance());
        set->GetBounds(minX, minY, maxX, maxY);
        benchmark::DoNotOptimize(mx + minX + maxY);
        state.PauseTiming();
        allocations += bench::Allocations() - before;
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_MeansVarianceBounds)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The cell centres of a 1000 x 1000 reference grid. Argument: reuse.
void BM_GridPointSet(benchmark::State& state)
{
    KeepLargeBlocks keep(state.range(0) != 0);
    for (auto _ : state) {
        CGridPointSet grid(0, 0, 1000, 1000, 1, 0, 0, 2, 0);
        benchmark::DoNotOptimize(grid.GetSignature());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_GridPointSet)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A simulated set of one million points from the thread's generator. Argument: reuse.
void BM_RandomPointSet(benchmark::State& state)
{
    KeepLargeBlocks keep(state.range(0) != 0);
    for (auto _ : state) {
        CRandomStream random(1);
        CRandomPointSet set(random, 1000000, 0, 0, 1000, 1000, 0, 24, 0, 0, 2, 0);
        benchmark::DoNotOptimize(set.GetSignature());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_RandomPointSet)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
