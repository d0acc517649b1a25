// The block of the trip-generation calibrations with CAR or SAR effects (and
// of the spatial regressions they build on) before its chain: the distance
// rows of the block's zones from the row workers copied into the n x n
// matrix, turned into negative-exponential weights (alpha -1 per mile) with
// their row sums; and apart the spectrum the chain and the report take (the
// eigenvalues of the scaled weights and the two condition numbers). 2,000
// clustered zones in feet, one block. Args: zones, row workers.
//
// The peer, tools/bench/tripgen_spatial_bench.py, does the same in numpy
// (scipy cdist, exp, the row sums; eigvalsh of the scaled weights and of the
// weights) on the zones `--export FILE` writes: the two print the sum of the
// weights and the smallest and largest eigenvalue, which agree.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/app/calc/FakeRun.h"

using namespace bench;

namespace {

constexpr double kFeetPerMile = 5280.0;

// Copies each row into its place in the matrix, as the routine does.
class MatrixReceiver : public CRowReceiver {
public:
    MatrixReceiver(std::vector<double>& w, int n) : m_w(w), m_n(n) {}
    void ResetRowsDone(CRowIterator*) override {}
    void AddRow(CDistanceRow& row) override
    {
        const int count = std::min(row.GetCount(), m_n);
        std::copy(row.GetValues(), row.GetValues() + count,
                  m_w.begin() + static_cast<std::ptrdiff_t>(row.GetIndex()) * m_n);
    }
    void NotifyRowsDone(CRowIterator*) override { done.store(true); }
    void ReportRowError(const std::string&) override {}
    std::atomic<bool> done{false};

private:
    std::vector<double>& m_w;
    int m_n;
};

CWeightDecay Decay()
{
    CWeightDecay decay;
    decay.decay = 0;
    decay.alpha = -1.0;
    decay.alphaFactor = kFeetPerMile;
    return decay;
}

// The matrix of weights and its row sums from the rows of the workers.
void RowsAndWeights(const CPointSet& set, int workers, std::vector<double>& w, std::vector<double>& s)
{
    const int n = set.GetCount();
    w.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    FakeRun run(workers);
    run.withPages = false;
    MatrixReceiver receiver(w, n);
    std::shared_ptr<CRowIterator> source = GetDistanceMatrix(set, set);
    source->AddConsumer(run.GetRowJobHost(), &receiver);
    run.rowJobs.StartQueuedJobs();
    WaitFor([&] { return receiver.done.load(); }, 600000);
    source->RemoveConsumer(&receiver);
    run.WaitWorkersEnded();
    DistancesToWeights(w, n, Decay());
    s = RowSums(w, n);
}

void BM_RowsAndWeights(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    auto set = Clustered(n);
    std::vector<double> w, s;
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
    std::vector<double> w, s;
    RowsAndWeights(*set, 8, w, s);
    CWeightSpectrum spectrum;
    for (auto _ : state) {
        spectrum = WeightSpectrum(w, s, n);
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
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Spectrum)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0)
        return ExportZones(argv[2], 2000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
