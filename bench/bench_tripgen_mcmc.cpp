// The trip-generation calibrations by Markov chain Monte Carlo on 2,000 zones
// x 5 covariates, 5,000 iterations (1,000 of them burn-in): the Poisson-Gamma,
// Poisson-lognormal and normal routines from the zone table to the report,
// TripGenOut and the coefficient table (iterations per second), and the
// frames' own work apart: reading the zone table with the TripGenOut cache
// and writing both tables. The zones go to $TMPDIR/zentrafel_bench_tripgen_mcmc.csv
// for the peer tools/bench/tripgen_mcmc_bench.R (MCMCpack's MCMCpoisson and
// MCMCregress on the same data and iterations), run in the same session:
//   build/bench/bench_tripgen_mcmc && Rscript tools/bench/tripgen_mcmc_bench.R
// `--chain MODEL DRAWS` (MODEL gamma, lognormal or normal) runs one
// calibration as a whole process on one worker, prints its seconds and
// writes the kept draws (the dispersion, then the coefficients) to DRAWS, for
// the effective samples per second beside MCMCpack and JAGS
// (tools/bench/tripgen_mcmc_ess.sh, tools/bench/tripgen_mcmc_ess.R).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "bench/BenchSupport.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/regression/RegressionData.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"

namespace {

constexpr int kZones = 2000;
constexpr int kCovariates = 5;
constexpr int kIterations = 5000;
constexpr int kBurnIn = 1000;

std::string TablePath()
{
    return GetTemporaryFolder() + "/zentrafel_bench_tripgen_mcmc.dbf";
}

const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int j = 0; j < kCovariates; ++j)
            n.push_back("COV" + std::to_string(j + 1));
        return n;
    }();
    return names;
}

// The zone table and the peer's text file, written once.
void WriteZones()
{
    static const bool written = [] {
        std::mt19937_64 rng(20261217);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        CDbfFile table;
        if (!table.Create(TablePath()))
            throw std::runtime_error("cannot write " + TablePath());
        table.AddField("ZONE", CDbfFile::FIELD_TEXT, 8, 0);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 1);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 1);
        for (const std::string& name : Names())
            table.AddField(name, CDbfFile::FIELD_DECIMAL, 10, 4);
        table.AddField("TRIPS", CDbfFile::FIELD_INTEGER, 6, 0);
        table.AddField("SPEND", CDbfFile::FIELD_DECIMAL, 10, 4);
        const std::string csv = GetTemporaryFolder() + "/zentrafel_bench_tripgen_mcmc.csv";
        std::FILE* f = std::fopen(csv.c_str(), "wb");
        if (f)
            std::fprintf(f, "x1,x2,x3,x4,x5,trips,spend\n");
        for (int i = 0; i < kZones; ++i) {
            double x[kCovariates];
            double eta = 0.3, linear = 2.0;
            for (int j = 0; j < kCovariates; ++j) {
                x[j] = std::round(2.0 * uniform(rng) * 1e4) / 1e4;
                eta += (j % 2 ? -0.2 : 0.25) * x[j];
                linear += (j % 2 ? -0.5 : 0.7) * x[j];
            }
            std::gamma_distribution<double> gamma(2.0, std::exp(eta) / 2.0);
            std::poisson_distribution<int> poisson(gamma(rng));
            const int trips = poisson(rng);
            const double spend = std::round((linear + normal(rng)) * 1e4) / 1e4;
            table.WriteText(i, 0, "Z" + std::to_string(i + 1));
            table.WriteDouble(i, 1, 100.0 * (i % 50));
            table.WriteDouble(i, 2, 100.0 * (i / 50));
            for (int j = 0; j < kCovariates; ++j)
                table.WriteDouble(i, 3 + j, x[j]);
            table.WriteInt(i, 3 + kCovariates, trips);
            table.WriteDouble(i, 4 + kCovariates, spend);
            if (f)
                std::fprintf(f, "%.4f,%.4f,%.4f,%.4f,%.4f,%d,%.4f\n", x[0], x[1], x[2], x[3], x[4], trips, spend);
        }
        if (f)
            std::fclose(f);
        table.Close();
        return true;
    }();
    (void)written;
}

CTripGenSettings Settings(int model)
{
    WriteZones();
    CTripGenSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dataFileName = TablePath();
    s.dependentType = model == 2 ? DependentType::Normal : DependentType::Poisson;
    s.dispersion = model == 1 || model == 2 ? Dispersion::NormalError : Dispersion::Gamma;
    s.dependentVariable = model == 2 ? "SPEND" : "TRIPS";
    s.independentVariables = Names();
    s.xColumn = "X";
    s.yColumn = "Y";
    s.iterations = kIterations;
    s.burnIn = kBurnIn;
    const std::string out = GetTemporaryFolder() + "/zentrafel_bench_tripgen_mcmc_out.dbf";
    s.resultOutput = COutputSelection(128, out);
    s.coefficientOutput = COutputSelection(128, out);
    return s;
}

const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult>& Calibration(int model)
{
    if (model == 1)
        return kCaliTripGenerationLognormalRoutine;
    if (model == 2)
        return kCaliTripGenerationLinearRoutine;
    return kCaliTripGenerationMcmcRoutine;
}

const char* const kLabels[] = {"Poisson-Gamma", "Poisson-lognormal", "normal"};

// range(0): 0 Poisson-Gamma, 1 Poisson-lognormal, 2 normal; range(1): threads
// of the density passes (0: the hardware's).
void BM_Routine(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    const CTripGenSettings s = Settings(model);
    static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    for (auto _ : state) {
        CExecutor executor(static_cast<int>(state.range(1)));
        CProgress progress;
        const CMcmcRegressionResult run = Calibration(model).statistic(RoutineInputsOf(*none), s, executor, progress);
        if (!run.computed)
            state.SkipWithError(run.message.c_str());
        benchmark::DoNotOptimize(run.means.data());
    }
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(kIterations) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetLabel(kLabels[model]);
}
BENCHMARK(BM_Routine)
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})->Args({0, 0})->Args({1, 0})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The frames' reading and writing: the zone table with its cache, then
// TripGenOut and the coefficient table.
void BM_FrameReadAndWrite(benchmark::State& state)
{
    const CTripGenSettings s = Settings(0);
    CRegressionDataRequest request;
    request.path = s.dataFileName;
    request.dependent = s.dependentVariable;
    request.independents = s.independentVariables;
    request.xColumn = "X";
    request.yColumn = "Y";
    request.cache = true;
    const std::string out = GetTemporaryFolder() + "/zentrafel_bench_tripgen_mcmc_frame.dbf";
    std::vector<double> predicted(kZones, 1.0), residuals(kZones, 0.5);
    std::vector<double> means(kCovariates + 1, 0.1);
    for (auto _ : state) {
        CRegressionData data;
        const std::string message = ReadRegressionData(request, data, nullptr);
        std::vector<std::string> failure;
        if (!message.empty() ||
            !WriteRegOutTable(PrefixFileName(out, "TripGenOut"), data, predicted, residuals, failure, "PREDORIG",
                              "RESIDORIG", true) ||
            !WriteRegCoeffTable(PrefixFileName(out, "TripGenCoeff"), true, s.independentVariables, means, nullptr, 0,
                                failure))
            state.SkipWithError("the tables were not written");
    }
}
BENCHMARK(BM_FrameReadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// One calibration of the model named (gamma, lognormal, normal) as a whole
// process on one worker: its seconds (the statistic: reading the zones, the
// chain, the fit's statistics) and its kept draws.
int RunOneChain(const std::string& name, const char* drawsFile)
{
    const int model = name == "gamma" ? 0 : name == "lognormal" ? 1 : name == "normal" ? 2 : -1;
    if (model < 0) {
        std::fprintf(stderr, "unknown model %s (gamma, lognormal, normal)\n", name.c_str());
        return 1;
    }
    const CTripGenSettings s = Settings(model);
    const CMcmcVariant gamma;
    const CMcmcLognormalVariant lognormal;
    const CMcmcLinearVariant linear;
    const CMcmcVariant& variant = model == 1 ? lognormal : model == 2 ? linear : gamma;
    const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    CExecutor executor(1);
    CProgress progress;
    const auto start = std::chrono::steady_clock::now();
    const CMcmcRegressionResult run
        = CaliTripGenerationMcmc(variant, model == 2, RoutineInputsOf(*none), s, executor, progress, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run.computed) {
        std::fprintf(stderr, "%s\n", run.message.c_str());
        return 1;
    }
    std::printf("chain: %.3f s, %.1f iterations/s, %lld density evaluations, peak %.1f MB\n", seconds,
        kIterations / seconds, run.densityEvaluations, static_cast<double>(bench::PeakMemoryKb()) / 1024.0);
    std::FILE* out = std::fopen(drawsFile, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", drawsFile);
        return 1;
    }
    const std::vector<std::vector<double>>& rows = run.lastDraws.rows;
    std::fprintf(out, "dispersion,b0");
    for (int j = 1; j <= kCovariates; ++j)
        std::fprintf(out, ",b%d", j);
    std::fprintf(out, "\n");
    for (size_t i = 0; !rows.empty() && i < rows[0].size(); ++i)
        for (size_t r = 0; r < rows.size(); ++r)
            std::fprintf(out, r + 1 < rows.size() ? "%.17g," : "%.17g\n", rows[r][i]);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--chain") == 0)
        return RunOneChain(argv[2], argv[3]);
    return bench::RunBenchmarks(argc, argv);
}
