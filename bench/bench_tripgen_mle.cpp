// The trip-generation calibration by maximum likelihood on 10,000 zones x 5
// covariates (Poisson and NB2): the routine end to end (the zone table read,
// the fit, the report, TripGenOut and TripGenCoeff), and its three stages
// apart: reading the table, the work data set (written and converted), the
// fit on the converted data set. The zones' values go to $TMPDIR as the text
// files the peers read: tools/bench/glm_reference.R (R glm(family =
// poisson), MASS::glm.nb) and tools/bench/glm_reference.py (statsmodels),
// run in the same session:
//   build/bench/bench_tripgen_mle && Rscript tools/bench/glm_reference.R &&
//   /usr/bin/python3 tools/bench/glm_reference.py
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "mle/CountModels.h"
#include "mle/Driver.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionWorkFiles.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"

namespace {

// The count feeds the grid layout below: 10,000 zones fill 100 columns by 100 rows, and BM_Fit's
// column list has to be kept in step with the covariate count on the next line.
constexpr int kZones = 10000;
constexpr int kCovariates = 5;

// Discards whatever goes to std::cout while an instance lives. A null buffer puts the stream in a
// bad state, so inserts do nothing; putting the old buffer back also clears that state. Keep it
// local to a benchmark function: the library's console report goes to std::cout after the function
// returns and would be lost if the buffer were still null.
struct Silence {
    Silence() : old(std::cout.rdbuf(nullptr)) {}
    ~Silence() { std::cout.rdbuf(old); }
    std::streambuf* old;
};

std::string TablePath()
{
    return GetTemporaryFolder() + "/zentrafel_bench_tripgen.dbf";
}

// Values are stored by covariate first, x[j][i] for covariate j of zone i, while both counts and
// the table's records are indexed by zone i alone.
struct Zones {
    std::vector<std::vector<double>> x;
    std::vector<double> poisson, negbin;
    std::vector<std::string> names;
};

// Writes a header "x1 x2 x3 x4 x5 y" and one line per zone. When the file can't be opened it
// returns silently, so the benchmarks still run and only the peers lack their input. Nine
// significant digits lose nothing here: the covariates have four decimals and stay at or below
// 6.5.
void WritePeerText(const Zones& z, const std::vector<double>& y, const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    for (int j = 0; j < kCovariates; ++j)
        std::fprintf(f, "x%d ", j + 1);
    std::fprintf(f, "y\n");
    for (size_t i = 0; i < y.size(); ++i) {
        for (int j = 0; j < kCovariates; ++j)
            std::fprintf(f, "%.9g ", z.x[static_cast<size_t>(j)][i]);
        std::fprintf(f, "%.9g\n", y[i]);
    }
    std::fclose(f);
}

// The zone table (ZONE, X, Y, five covariates, a Poisson and a negative
// binomial count) written once.
const Zones& TheZones()
{
    // The initialiser runs at the first call, from whichever benchmark a filter lets run first;
    // later calls return the same zones. An exception leaves the static unset, so a later call
    // would try again.
    static const Zones zones = [] {
        Zones z;
        // The fixed seed repeats the same zones from run to run with one standard library. All
        // draws share this generator, so adding or reordering a draw changes every value after it.
        std::mt19937_64 rng(20261215);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        z.x.assign(kCovariates, std::vector<double>(kZones));
        for (int j = 0; j < kCovariates; ++j)
            z.names.push_back("COV" + std::to_string(j + 1));
        for (int i = 0; i < kZones; ++i) {
            double eta = 0.2;
            for (int j = 0; j < kCovariates; ++j) {
                // Covariate j lies between 0.5 + j and 2.5 + j. Rounding to four decimals before
                // the value enters eta matches the table's four-decimal fields, so the counts, the
                // table, the work files and the text files all rest on the same numbers.
                const double v = std::round((0.5 + j + 2.0 * uniform(rng)) * 1e4) / 1e4;
                z.x[static_cast<size_t>(j)][static_cast<size_t>(i)] = v;
                // With the covariates at their midpoints 1.5, 2.5, 3.5, 4.5 and 5.5, eta is 0.2 +
                // 0.08 * 10.5 - 0.05 * 7 = 0.69, a mean of about 2 trips per zone.
                eta += (j % 2 ? -0.05 : 0.08) * v;
            }
            std::poisson_distribution<int> poisson(std::exp(eta));
            z.poisson.push_back(poisson(rng));
            // A Poisson count whose rate is gamma distributed is NB2. Shape 2.5 and scale mu / 2.5
            // keep the mean at mu and give the variance mu + mu * mu / 2.5: for mu = 2 that is
            // 3.6, against 2 for the plain Poisson count.
            std::gamma_distribution<double> gamma(2.5, std::exp(eta) / 2.5);
            std::poisson_distribution<int> mixed(gamma(rng));
            z.negbin.push_back(mixed(rng));
        }
        CDbfFile table;
        if (!table.Create(TablePath()))
            throw std::runtime_error("cannot write " + TablePath());
        // The order of these calls fixes the column numbers the writes below use: 0 to 2 for ZONE,
        // X and Y, 3 to 7 for the covariates, 8 for ORIGINS and 9 for DESTINS.
        table.AddField("ZONE", CDbfFile::FIELD_TEXT, 8, 0);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 1);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 1);
        for (const std::string& name : z.names)
            table.AddField(name, CDbfFile::FIELD_DECIMAL, 10, 4);
        table.AddField("ORIGINS", CDbfFile::FIELD_INTEGER, 6, 0);
        table.AddField("DESTINS", CDbfFile::FIELD_INTEGER, 6, 0);
        for (int i = 0; i < kZones; ++i) {
            table.WriteText(i, 0, "Z" + std::to_string(i + 1));
            // Zones lie row by row on a grid 1,000 units apart: i = 234 gets X = 34000 and Y =
            // 2000.
            table.WriteDouble(i, 1, 1000.0 * (i % 100));
            table.WriteDouble(i, 2, 1000.0 * (i / 100));
            for (int j = 0; j < kCovariates; ++j)
                table.WriteDouble(i, j + 3, z.x[static_cast<size_t>(j)][static_cast<size_t>(i)]);
            table.WriteInt(i, 3 + kCovariates, static_cast<long long>(z.poisson[static_cast<size_t>(i)]));
            table.WriteInt(i, 4 + kCovariates, static_cast<long long>(z.negbin[static_cast<size_t>(i)]));
        }
        table.Close();
        WritePeerText(z, z.poisson, "zentrafel_bench_poisson.txt");
        WritePeerText(z, z.negbin, "zentrafel_bench_negbin.txt");
        return z;
    }();
    return zones;
}

CTripGenSettings Settings(bool negbin)
{
    CTripGenSettings s;
    s.calibrateModel = true;
    s.dataFileName = TablePath();
    s.dependentType = DependentType::Poisson;
    s.dispersion = negbin ? Dispersion::Gamma : Dispersion::Poisson;
    s.dependentVariable = negbin ? "DESTINS" : "ORIGINS";
    // Asking for the names also creates the zone table on first use; the path set above does not.
    // Without this call a reader could find no table.
    s.independentVariables = TheZones().names;
    s.xColumn = "X";
    s.yColumn = "Y";
    s.resultOutput = COutputSelection(128, GetTemporaryFolder() + "/zentrafel_bench_tripgen_out.dbf");
    s.coefficientOutput = COutputSelection(128, GetTemporaryFolder() + "/zentrafel_bench_tripgen_out.dbf");
    return s;
}

// range(0): 0 Poisson, 1 NB2.
void BM_Routine(benchmark::State& state)
{
    // Built before the loop so that generating the zones stays off the clock.
    const CTripGenSettings s = Settings(state.range(0) == 1);
    Silence quiet;
    static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    for (auto _ : state) {
        // The statistic, the report and the tables, as the routine's thread
        // runs them.
        const auto routine = MakeRoutine(kCaliTripGenerationRoutine, s);
        routine->Init(none.get(), nullptr, nullptr);
        routine->Calculate();
        // The else branch keeps a null result from being dereferenced after the error is recorded.
        if (!routine->GetResult() || !routine->GetResult()->computed)
            state.SkipWithError("the routine did not finish");
        else
            benchmark::DoNotOptimize(routine->GetResult()->fit.logLikelihood);
    }
    state.SetLabel(state.range(0) == 1 ? "NB2, table to tables" : "Poisson, table to tables");
}
// Wall time is reported because the default CPU time covers the calling thread only and would miss
// work done on other threads.
BENCHMARK(BM_Routine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read(benchmark::State& state)
{
    const CTripGenSettings s = Settings(false);
    CRegressionDataRequest request;
    request.path = s.dataFileName;
    request.dependent = s.dependentVariable;
    request.independents = s.independentVariables;
    request.xColumn = "X";
    request.yColumn = "Y";
    request.valueMissingRule = "<Blank>";
    request.wholeDependent = false;
    request.cache = state.range(0) == 1;
    for (auto _ : state) {
        // A new object per iteration, so no read finds storage left from the one before; its
        // construction and destruction are timed too.
        CRegressionData data;
        const std::string message = ReadRegressionData(request, data, nullptr);
        if (!message.empty())
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(data.y.data());
    }
    state.SetLabel(state.range(0) == 1 ? "with the TripGenOut cache" : "values only");
}
BENCHMARK(BM_Read)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> Columns()
{
    std::vector<std::string> columns;
    for (int j = 0; j < kCovariates; ++j)
        columns.push_back("V" + std::to_string(j + 1));
    return columns;
}

// The executor of the work files (they keep it), for the program.
CExecutor& WorkExecutor()
{
    static CExecutor executor;
    return executor;
}

std::unique_ptr<CRegressionWorkFiles> WorkFile(const std::vector<double>& y)
{
    const Zones& z = TheZones();
    auto work = std::make_unique<CRegressionWorkFiles>(Columns(), "DEP", WorkExecutor());
    std::vector<double> row(kCovariates);
    for (int i = 0; i < kZones; ++i) {
        // Turns the covariate-first storage into one record per zone, in the order of Columns().
        for (int j = 0; j < kCovariates; ++j)
            row[static_cast<size_t>(j)] = z.x[static_cast<size_t>(j)][static_cast<size_t>(i)];
        work->AddRecord(row, y[static_cast<size_t>(i)]);
    }
    work->Convert(10000);
    return work;
}

void BM_WorkFile(benchmark::State& state)
{
    const Zones& z = TheZones();
    // The returned work files are a temporary destroyed within the iteration, so their teardown
    // counts in the time along with writing and converting.
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkFile(z.poisson));
}
BENCHMARK(BM_WorkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fit alone on the converted data set, with the search and covariance
// codes the routine gives each model.
void BM_Fit(benchmark::State& state)
{
    const bool negbin = state.range(0) == 1;
    const Zones& z = TheZones();
    // Made once, outside the clock, and held until the loop ends, since the models receive only
    // its base name and not the object.
    const auto work = WorkFile(negbin ? z.negbin : z.poisson);
    // Must name the same columns as Columns(), which builds them from kCovariates.
    const std::string list = "V1,V2,V3,V4,V5";
    Silence quiet;
    double loglike = 0.0;
    for (auto _ : state) {
        if (negbin) {
            // Each iteration constructs its own model, so no fit starts from the estimates of the
            // last one, and the construction is part of the time.
            MLE::NegBinModel m(work->BaseName(), "DEP", list, MLE::Vector(1));
            m.GetDriver().SearchMethod = 0;
            m.GetDriver().CovMethod = 2;
            m.GetDriver().FindParms();
            // The driver's final value is the negative log-likelihood, so the sign is turned to
            // report the figure the peers' fits can be compared with.
            loglike = -m.GetDriver().fnew;
        } else {
            MLE::PoissonModel m(work->BaseName(), "DEP", list, MLE::Vector(1));
            m.GetDriver().SearchMethod = 6;
            m.GetDriver().FindParms();
            loglike = -m.GetDriver().fnew;
        }
        benchmark::DoNotOptimize(loglike);
    }
    // Holds the value of the last iteration, not a sum or a mean over them.
    state.counters["loglike"] = loglike;
    state.SetLabel(negbin ? "NB2 fit" : "Poisson fit");
}
BENCHMARK(BM_Fit)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
