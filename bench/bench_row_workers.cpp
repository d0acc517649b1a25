// One pass of a row source over a 20,000-point set computed by the row
// workers (CCalcCoreMatrix, one block per worker, started by CRowJobs as the
// run controller starts them), for two consumers at once: the distance
// matrix (4 x 10^8 Euclidean distances) and the shared inverse-distance
// source of the autocorrelation routines (the same distances, weights and
// row sums). Arg = number of workers; compare 1 with 8.
#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/calc/CalcCoreMatrix.h"
#include "app/calc/RowJobs.h"
#include "data/distance/DistanceMatrix.h"
#include "data/PointSet.h"
#include "data/distance/SapdIterator.h"
#include "platform/Exceptions.h"

namespace {
constexpr int kPoints = 20000;

// Point k: the fractional parts of k times two irrational steps, scaled to
// a 100 km square; intensities 1..7.
class SpreadSource : public CPointSource {
public:
    SpreadSource() : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_HOURS)
    {
        m_hasXY = 1;
        m_hasIntensity = 1;
    }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= kPoints)
            throw CArchiveException(CArchiveException::endOfFile);
        const double k = m_next++;
        x = std::fmod(k * 0.6180339887498949, 1.0) * 100000.0;
        y = std::fmod(k * 0.7548776662466927, 1.0) * 100000.0;
        intensity = 1.0 + m_next % 7;
        weight = 1.0;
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

// A consumer that reads every value of its rows, as the routines do.
class SumReceiver : public CRowReceiver {
public:
    void ResetRowsDone(CRowIterator*) override {}
    void AddRow(CDistanceRow& row) override
    {
        double sum = 0.0;
        const double* v = row.GetValues();
        for (int j = 0; j < row.GetCount(); ++j)
            sum += v[j];
        std::lock_guard<std::mutex> g(mutex);
        total += sum;
    }
    void NotifyRowsDone(CRowIterator*) override
    {
        std::lock_guard<std::mutex> g(mutex);
        done = true;
        changed.notify_all();
    }
    void ReportRowError(const std::string&) override {}
    void Wait()
    {
        std::unique_lock<std::mutex> g(mutex);
        changed.wait(g, [this] { return done; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    double total = 0.0;
    bool done = false;
};

void Pass(benchmark::State& state, const std::shared_ptr<CRowIterator>& source)
{
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<CCalcCoreMatrix>> started;
        CRowJobs jobs(workers, [&](std::unique_ptr<CCalcCoreMatrix>& worker) {
            worker->Init(nullptr, nullptr, nullptr);
            worker->ResumeThread();
            started.push_back(std::move(worker));
            return true;
        });
        SumReceiver first, second;
        jobs.StartRowJobs(source, {&first, &second});
        first.Wait();
        second.Wait();
        started.clear(); // joins the workers
        benchmark::DoNotOptimize(first.total + second.total);
    }
    state.counters["rows"] = kPoints;
    state.counters["workers"] = workers;
}

void BM_DistanceMatrixPass(benchmark::State& state)
{
    Pass(state, NewDistanceMatrix(Points(), Points()));
}

void BM_InverseDistancePass(benchmark::State& state)
{
    Pass(state, std::make_shared<SapdIterator>(Points()));
}
} // namespace

BENCHMARK(BM_DistanceMatrixPass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InverseDistancePass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
