// The block of the trip-generation calibrations with CAR or SAR effects (and
// of the spatial regressions they build on) before its chain: the distance
// rows of the block's zones from the row workers, each turned into its
// negative-exponential weights (alpha -1 per mile) where it lands in the
// n x n matrix, then the mirror and the row sums; and apart the spectrum the
// chain and the report take (the eigenvalues of the scaled weights and the
// two condition numbers). 2,000 clustered zones in feet, one block. Args:
// zones, row workers.
//
// The peer, tools/bench/tripgen_spatial_bench.py, does the same in numpy
// (scipy cdist, exp, the row sums; eigvalsh of the scaled weights and of the
// weights) on the zones `--export FILE` writes: the two print the sum of the
// weights and the smallest and largest eigenvalue, which agree.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/Executor.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/support/RoutineRun.h"

using namespace bench;

namespace {

constexpr double kFeetPerMile = 5280.0;

// Hands each row to the block's weights, as the routine does, and wakes the
// waiting thread when the pass ends (the routine is posted a message).
class MatrixReceiver : public CRowReceiver {
public:
    explicit MatrixReceiver(CBlockWeights& w) : m_w(w) {}
    void ResetRowsDone(CRowIterator*) override {}
    void AddRow(CDistanceRow& row) override
    {
        const CRowIterator* source = row.GetSource();
        m_w.AddRow(row.GetIndex(), row.GetValues(), std::min(row.GetCount(), m_w.Size()),
                   source && source->IsSymmetric());
    }
    void NotifyRowsDone(CRowIterator*) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_done = true;
        m_doneChanged.notify_all();
    }
    void ReportRowError(const std::string&) override {}
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneChanged.wait(lock, [&] { return m_done; });
    }

private:
    CBlockWeights& m_w;
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
};

CWeightDecay Decay()
{
    CWeightDecay decay;
    decay.decay = 0;
    decay.alpha = -1.0;
    decay.alphaFactor = kFeetPerMile;
    return decay;
}

// The weights and their row sums from the rows of the workers, the steps of
// the routine's block: the matrix taken for the block (not filled), each row
// turned into weights where it lands, the mirror and the sums.
void RowsAndWeights(const CPointSet& set, int workers, CBlockWeights& w, std::vector<double>& s)
{
    HeadlessRun run(workers);
    run.withPages = false;
    w.Reset(set.GetCount(), Decay(), run.rowJobs.GetProcessorCount());
    MatrixReceiver receiver(w);
    std::shared_ptr<CRowIterator> source = GetDistanceMatrix(set, set);
    source->AddConsumer(run.GetRowJobHost(), &receiver);
    run.rowJobs.StartQueuedJobs();
    receiver.Wait();
    source->RemoveConsumer(&receiver);
    run.WaitWorkersEnded();
    CExecutor executor(workers);
    s = w.Finish(executor);
}

void BM_RowsAndWeights(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(n);
    CBlockWeights w;
    std::vector<double> s;
    // The matrix's pages are touched once before the clock runs (a first
    // touch costs the system more than the work on some virtual machines;
    // the peer's best of five reuses its memory too).
    RowsAndWeights(*set, workers, w, s);
    for (auto _ : state) {
        RowsAndWeights(*set, workers, w, s);
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["sum_w"] = std::accumulate(s.begin(), s.end(), 0.0);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Spectrum(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto set = Clustered(n);
    CBlockWeights w;
    std::vector<double> s;
    RowsAndWeights(*set, 8, w, s);
    CWeightSpectrum spectrum;
    for (auto _ : state) {
        spectrum = WeightSpectrum(w.Data(), s, n);
        benchmark::DoNotOptimize(spectrum.conditionCD);
    }
    state.counters["mu_min"] = spectrum.mu.front();
    state.counters["mu_max"] = spectrum.mu.back();
    state.counters["peak_MB"] = PeakMegabytes();
}

int ExportZones(const char* path, int n)
{
    auto set = Clustered(n);
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", path);
        return 1;
    }
    std::fprintf(out, "x,y\n");
    for (int i = 0; i < set->GetCount(); ++i)
        std::fprintf(out, "%.17g,%.17g\n", set->GetPoint(i)->x, set->GetPoint(i)->y);
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

BENCHMARK(BM_RowsAndWeights)
    ->Args({2000, 1})
    ->Args({2000, 2})
    ->Args({2000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    // The best of the five beside the peer's best of five.
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Spectrum)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0)
        return ExportZones(argv[2], 2000);
    return bench::RunBenchmarks(argc, argv);
}
