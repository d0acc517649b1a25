// The trip-generation calibrations by Markov chain Monte Carlo on 2,000 zones
// x 5 covariates, 5,000 iterations (1,000 of them burn-in): the Poisson-Gamma,
// Poisson-lognormal and normal routines from the zone table to the report,
// TripGenOut and the coefficient table (iterations per second), and the
// frames' own work apart: reading the zone table with the TripGenOut cache
// and writing both tables. The zones go to $TMPDIR/zentrafel_bench_tripgen_mcmc.csv
// for the peer tools/bench/tripgen_mcmc_bench.R (MCMCpack's MCMCpoisson and
// MCMCregress on the same data and iterations), run in the same session:
//   build/bench/bench_tripgen_mcmc && Rscript tools/bench/tripgen_mcmc_bench.R
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/System.h"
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
        const CMcmcRegressionResult run
            = Calibration(model).statistic(CRoutineInputs {*none, nullptr, CRunContext()}, s, executor, progress);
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

}  // namespace

BENCHMARK_MAIN();
