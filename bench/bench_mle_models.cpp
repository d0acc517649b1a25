// Maximum-likelihood estimation on converted work data sets: Poisson and NB2
// on 10,000 observations x 5 covariates, logit on 100,000 x 10. The work
// file's writing and conversion are measured apart. Peers:
// tools/bench/glm_reference.R and tools/bench/glm_reference.py on the text
// files this program writes to $TMPDIR (zentrafel_bench_poisson.txt,
// zentrafel_bench_logit.txt).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <vector>

#include "mle/CountModels.h"
#include "mle/Driver.h"
#include "platform/Executor.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {

// Times the conversion of simulated records into a work file and, apart from it, the model fits
// that read such a file. A generator draws covariates and a response from a fixed seed into a
// row-major set, and Convert feeds that set record by record to a work file object. Each fit
// benchmark hands the object's base name and the variable names to a model, whose driver must be
// configured before FindParms runs. The work file is made ahead of the timed loop and has to stay
// alive through it.
struct DataSet {
    int rows = 0, k = 0;
    std::vector<double> x; // rows x k
    std::vector<double> y;
    std::vector<std::string> names;
};

// With negbin set, each Poisson mean is multiplied by a gamma draw of mean 2.0 x 0.5 = 1 and
// variance 0.5, so the counts have variance mu + 0.5 mu^2 around the same mean.
DataSet MakeCounts(bool negbin)
{
    DataSet d;
    d.rows = 10000;
    d.k = 5;
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> nrm;
    std::gamma_distribution<double> gam(2.0, 0.5); // alpha 0.5
    for (int i = 0; i < d.rows; ++i) {
        double eta = 0.5;
        for (int j = 0; j < d.k; ++j) {
            const double v = nrm(rng);
            d.x.push_back(v);
            // Signs alternate with j, so the true coefficients of x1 to x5 are 0.1, -0.15, 0.2,
            // -0.25 and 0.3.
            eta += (0.1 + 0.05 * j) * v * (j % 2 ? -1 : 1);
        }
        double mu = std::exp(eta);
        if (negbin)
            mu *= gam(rng);
        // Rebuilt per row because the mean changes; the exponential keeps that mean positive, as
        // the distribution requires.
        std::poisson_distribution<int> pois(mu);
        d.y.push_back(pois(rng));
    }
    for (int j = 1; j <= d.k; ++j)
        d.names.push_back("x" + std::to_string(j));
    return d;
}

DataSet MakeLogit()
{
    DataSet d;
    d.rows = 100000;
    d.k = 10;
    std::mt19937_64 rng(777);
    std::normal_distribution<double> nrm;
    std::uniform_real_distribution<double> uni;
    for (int i = 0; i < d.rows; ++i) {
        double eta = -0.2;
        for (int j = 0; j < d.k; ++j) {
            const double v = nrm(rng);
            d.x.push_back(v);
            // The true coefficients run 0.015, -0.03, 0.045 and so on to -0.15 for x10.
            eta += 0.15 * (j + 1) / d.k * (j % 2 ? -1 : 1) * v;
        }
        // A uniform draw falls below the logistic probability with just that probability; eta =
        // -0.2 gives a 1 in about 45% of cases.
        d.y.push_back(uni(rng) < 1 / (1 + std::exp(-eta)) ? 1 : 0);
    }
    for (int j = 1; j <= d.k; ++j)
        d.names.push_back("x" + std::to_string(j));
    return d;
}

// Values are separated by blanks under a header line and keep nine significant digits, so peers
// read slightly rounded numbers. Binary mode keeps the line ends the same on each platform.
void WritePeerText(const DataSet& d, const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int j = 0; j < d.k; ++j)
        std::fprintf(f, "x%d ", j + 1);
    std::fprintf(f, "y\n");
    for (int i = 0; i < d.rows; ++i) {
        for (int j = 0; j < d.k; ++j)
            std::fprintf(f, "%.9g ", d.x[static_cast<size_t>(i * d.k + j)]);
        std::fprintf(f, "%.9g\n", d.y[static_cast<size_t>(i)]);
    }
    std::fclose(f);
}

// The executor of the work files (they keep it), for the program.
CExecutor& WorkExecutor()
{
    // Built on the first call and destroyed at program exit, after the work files that the
    // benchmarks hold locally.
    static CExecutor executor;
    return executor;
}

std::unique_ptr<CRegressionWorkFiles> Convert(const DataSet& d, int bufferRows)
{
    auto work = std::make_unique<CRegressionWorkFiles>(d.names, "y", WorkExecutor());
    // AddRecord gets a pointer to the k covariates of row i, which lie side by side from index i *
    // k.
    for (int i = 0; i < d.rows; ++i)
        work->AddRecord(&d.x[static_cast<size_t>(i * d.k)], d.y[static_cast<size_t>(i)]);
    work->Convert(bufferRows);
    return work;
}

std::string List(const DataSet& d)
{
    std::string s;
    for (const auto& n : d.names)
        s += (s.empty() ? "" : ",") + n;
    return s;
}

// Progress texts are not part of the figure.
struct Silence {
    // A null buffer puts cout in a failed state, so insertions produce nothing; setting the old
    // buffer again also clears that state.
    Silence() : old(std::cout.rdbuf(nullptr)) {}
    ~Silence() { std::cout.rdbuf(old); }
    std::streambuf* old;
};

void BM_PoissonWorkFile(benchmark::State& state)
{
    // Static, because the library may call the function several times while it settles the
    // iteration count.
    static const DataSet d = MakeCounts(false);
    WritePeerText(d, "zentrafel_bench_poisson.txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(d, 10000));
}
BENCHMARK(BM_PoissonWorkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PoissonFit(benchmark::State& state)
{
    static const DataSet d = MakeCounts(false);
    // Converted once, outside the loop, so the figure holds the fit alone.
    auto work = Convert(d, 10000);
    Silence quiet;
    int iterations = 0;
    double loglike = 0;
    for (auto _ : state) {
        MLE::PoissonModel m(work->BaseName(), "y", List(d), MLE::Vector(1));
        m.GetDriver().SearchMethod = 6;
        m.GetDriver().FindParms();
        iterations = m.GetDriver().Iterations;
        // The driver's fnew is reported with its sign turned, as the log likelihood; the counters
        // show the last pass.
        loglike = -m.GetDriver().fnew;
        benchmark::DoNotOptimize(m.GetParms());
    }
    state.counters["newton_iterations"] = iterations;
    state.counters["loglike"] = loglike;
}
BENCHMARK(BM_PoissonFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NegBinFit(benchmark::State& state)
{
    static const DataSet d = MakeCounts(true);
    WritePeerText(d, "zentrafel_bench_negbin.txt");
    auto work = Convert(d, 10000);
    Silence quiet;
    int iterations = 0;
    double loglike = 0;
    long blocks = 0;
    for (auto _ : state) {
        MLE::NegBinModel m(work->BaseName(), "y", List(d), MLE::Vector(1));
        m.GetDriver().SearchMethod = 0;
        m.GetDriver().CovMethod = 2;
        m.GetDriver().FindParms();
        iterations = m.GetDriver().Iterations;
        blocks = m.BlocksRead();
        loglike = -m.GetDriver().fnew;
        benchmark::DoNotOptimize(m.GetParms());
    }
    state.counters["bfgs_iterations"] = iterations;
    state.counters["blocks_read"] = static_cast<double>(blocks);
    state.counters["loglike"] = loglike;
}
BENCHMARK(BM_NegBinFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogitWorkFile(benchmark::State& state)
{
    static const DataSet d = MakeLogit();
    WritePeerText(d, "zentrafel_bench_logit.txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(d, 100000));
}
BENCHMARK(BM_LogitWorkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogitFit(benchmark::State& state)
{
    static const DataSet d = MakeLogit();
    auto work = Convert(d, 100000);
    Silence quiet;
    int iterations = 0;
    double loglike = 0;
    for (auto _ : state) {
        MLE::LogitModel m(work->BaseName(), "y", List(d), MLE::Vector(1));
        m.GetDriver().SearchMethod = 6;
        m.GetDriver().FindParms();
        iterations = m.GetDriver().Iterations;
        loglike = -m.GetDriver().fnew;
        benchmark::DoNotOptimize(m.GetParms());
    }
    state.counters["newton_iterations"] = iterations;
    state.counters["loglike"] = loglike;
}
BENCHMARK(BM_LogitFit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
