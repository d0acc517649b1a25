// Every row of the distance matrix of a 20,000-point set (4 x 10^8 Euclidean
// distances), made on demand by CDistanceMatrix::MakeRow, on one thread and on
// one thread per processor (each taking one block of rows, as the row workers
// do). The points are the ones tools/bench/cdist_matrix_bench.py gives to
// SciPy's cdist, to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "data/distance/DistanceMatrix.h"
#include "data/PointSet.h"
#include "platform/System.h"

namespace {
constexpr int kPoints = 20000;

// Point k: the fractional parts of k times two irrational steps, scaled to
// a 100 km square.
class SpreadSource : public CPointSource {
public:
    SpreadSource() : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_HOURS) { m_hasXY = 1; }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= kPoints)
            throw CArchiveException(CArchiveException::endOfFile);
        const double k = m_next++;
        x = std::fmod(k * 0.6180339887498949, 1.0) * 100000.0;
        y = std::fmod(k * 0.7548776662466927, 1.0) * 100000.0;
        intensity = weight = 1.0;
        time = 0.0;
    }
    long GetRecordCount() override { return kPoints; }

private:
    int m_next = 0;
};

const CPointSet& Points()
{
    static SpreadSource source;
    static CPointSet set(source);
    return set;
}

double RowsOnThreads(CDistanceMatrix& matrix, int threads)
{
    const int rows = matrix.RowCount();
    std::vector<double> sums(static_cast<std::size_t>(threads), 0.0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const int first = static_cast<int>(static_cast<long long>(rows) * t / threads);
            const int last = static_cast<int>(static_cast<long long>(rows) * (t + 1) / threads);
            double sum = 0;
            for (int i = first; i < last; ++i) {
                std::unique_ptr<CDistanceRow> row = matrix.MakeRow(i);
                sum += row->GetValue(i == 0 ? 1 : i - 1);
            }
            sums[static_cast<std::size_t>(t)] = sum;
        });
    }
    for (auto& w : workers)
        w.join();
    double total = 0;
    for (double s : sums)
        total += s;
    return total;
}
} // namespace

static void BM_AllRows20000(benchmark::State& state)
{
    const CPointSet& set = Points();
    std::shared_ptr<CDistanceMatrix> matrix = GetDistanceMatrix(set, set);
    const int threads = state.range(0) == 0 ? GetProcessorCount() : static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RowsOnThreads(*matrix, threads));
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints) * kPoints);
}

BENCHMARK(BM_AllRows20000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
