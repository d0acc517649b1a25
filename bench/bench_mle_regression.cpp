// The regression by maximum likelihood of the Regression I page end to end:
// a dBase table of 100,000 records with 8 predictors read, fitted (Poisson,
// NB2, logit), the tolerances, the report and the RegOut and RegCoeff tables
// written, as the routine runs; and the fit alone (work data set, fit and
// tolerances on the values in memory). Peers on the same table:
// tools/bench/mle_regression_reference.R (foreign::read.dbf, glm,
// MASS::glm.nb, car::vif, foreign::write.dbf) and
// tools/bench/mle_regression_reference.py (dbfread, statsmodels, a dBase
// writer); the table is $TMPDIR/zentrafel_bench_mle.dbf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/MleRegression.h"

namespace {

// Times maximum-likelihood regression for three models in two ways: as the whole routine, from a
// dBase table on disk to its output tables, and as the bare fit on vectors in memory. TheData
// simulates the records once and writes the table as a side effect, so it must have run before a
// routine opens that path. The benchmark argument indexes kModels, which pairs the routine's
// settings with the model of the bare fit, so both timings of one argument concern the same data.
constexpr int kRecords = 100000;
constexpr int kPredictors = 8;

// Mutes cout for the object's lifetime; the destructor has to run for later output, the
// benchmark's own report included, to appear.
struct Silence {
    Silence() : old(std::cout.rdbuf(nullptr)) {}
    ~Silence() { std::cout.rdbuf(old); }
    std::streambuf* old;
};

std::string Folder()
{
    return GetTemporaryFolder();
}

// Predictors are stored by column, x[j][i] being predictor j of record i; the other value vectors
// share the index i.
struct Data {
    std::vector<std::vector<double>> x;
    std::vector<double> count, binary;
    std::vector<std::string> names;
};

const Data& TheData()
{
    // The initializer runs on the first call only. If it throws, the static stays unset and the
    // next call tries again.
    static const Data data = [] {
        Data d;
        std::mt19937_64 rng(20261213);
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform;
        d.x.assign(kPredictors, std::vector<double>(kRecords));
        for (int j = 0; j < kPredictors; ++j)
            d.names.push_back("X" + std::to_string(j + 1));
        for (int i = 0; i < kRecords; ++i) {
            double eta = 0.3, etaB = -0.2;
            for (int j = 0; j < kPredictors; ++j) {
                // Values as the table stores them (6 decimals).
                const double v = std::round((1.0 + j + normal(rng)) * 1e6) / 1e6;
                d.x[static_cast<size_t>(j)][static_cast<size_t>(i)] = v;
                // Predictor j has mean j + 1, so the positive and negative terms cancel on average
                // (0.05 x 16 against 0.04 x 20) and eta centres on 0.3, a mean count near 1.35.
                eta += (j % 2 ? -0.04 : 0.05) * v;
                // On average this adds 0.06 x 24 - 0.05 x 12 = 0.84 to -0.2, so a typical record
                // has a probability of about 0.65 of being 1.
                etaB += (j % 3 ? 0.06 : -0.05) * v;
            }
            // Shape 2 with scale exp(eta) / 2 has mean exp(eta), which makes the counts
            // overdispersed: variance mu + mu^2 / 2. The Poisson model is fitted to these same
            // counts.
            std::gamma_distribution<double> gamma(2.0, std::exp(eta) / 2.0);
            std::poisson_distribution<int> poisson(gamma(rng));
            d.count.push_back(poisson(rng));
            d.binary.push_back(uniform(rng) < 1.0 / (1.0 + std::exp(-etaB)) ? 1.0 : 0.0);
        }
        CDbfFile table;
        const std::string path = Folder() + "/zentrafel_bench_mle.dbf";
        if (!table.Create(path))
            throw std::runtime_error("cannot write " + path);
        // The order of the AddField calls fixes the column numbers used below: Y is 0, B is 1 and
        // predictor j is j + 2.
        table.AddField("Y", CDbfFile::FIELD_INTEGER, 8, 0);
        table.AddField("B", CDbfFile::FIELD_INTEGER, 2, 0);
        for (const std::string& name : d.names)
            table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
        for (int i = 0; i < kRecords; ++i) {
            table.WriteInt(i, 0, static_cast<long long>(d.count[static_cast<size_t>(i)]));
            table.WriteInt(i, 1, static_cast<long long>(d.binary[static_cast<size_t>(i)]));
            for (int j = 0; j < kPredictors; ++j)
                table.WriteDouble(i, j + 2, d.x[static_cast<size_t>(j)][static_cast<size_t>(i)]);
        }
        // Closed before the data is returned, since the routine opens the same path.
        table.Close();
        return d;
    }();
    return data;
}

struct ModelChoice {
    int type, dispersion;
    const char* dependent;
    MleModel model;
};
// The position in this array is the benchmark argument; a further row also needs a wider
// DenseRange in both registrations.
const ModelChoice kModels[] = {
    {0, 1, "Y", MleModel::Poisson},
    {0, 0, "Y", MleModel::NegBin2},
    {3, 4, "B", MleModel::Logit},
};

void BM_TableToTables(benchmark::State& state)
{
    const ModelChoice& m = kModels[state.range(0)];
    // Called for its side effect of writing the table, ahead of the timed loop.
    TheData();
    CRegressionSettings s;
    s.calibrateModel = true;
    s.dataFileName = Folder() + "/zentrafel_bench_mle.dbf";
    s.dependentType = static_cast<DependentType>(m.type);
    s.dispersion = static_cast<Dispersion>(m.dispersion);
    s.dependentVariable = m.dependent;
    s.independentVariables = TheData().names;
    s.resultOutput = COutputSelection(128, Folder() + "/zentrafel_bench_mle_out.dbf");
    s.coefficientOutput = COutputSelection(128, Folder() + "/zentrafel_bench_mle_out.dbf");
    Silence quiet;
    // The routine reads its own table: the run's data set has no points.
    static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    for (auto _ : state) {
        // A new routine per pass, so construction and Cleanup are part of the time; the result is
        // looked at before Cleanup.
        CCalcRegressionTripGeneration routine(s);
        routine.Init(none.get(), nullptr, nullptr);
        routine.Calculate();
        if (!routine.GetResult() || !routine.GetResult()->computed)
            state.SkipWithError("the routine did not finish");
        else
            benchmark::DoNotOptimize(routine.GetResult()->fit.logLikelihood);
        routine.Cleanup();
    }
    state.SetLabel(MleModelName(m.model));
}
BENCHMARK(BM_TableToTables)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fit(benchmark::State& state)
{
    const ModelChoice& m = kModels[state.range(0)];
    const Data& d = TheData();
    CMleRegressionInput in;
    // The input holds pointers to TheData's vectors, which stay valid because that object is
    // static.
    in.model = m.model;
    in.independents = d.names;
    in.y = m.model == MleModel::Logit ? &d.binary : &d.count;
    in.x = &d.x;
    Silence quiet;
    // Made once outside the loop, so starting it is not timed.
    CExecutor executor;
    for (auto _ : state) {
        const CMleRegressionResult r = FitMleRegression(in, executor);
        benchmark::DoNotOptimize(r.logLikelihood);
    }
    state.SetLabel(MleModelName(m.model));
}
BENCHMARK(BM_Fit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
