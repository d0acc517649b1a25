// The prediction from saved coefficients of the Regression II page end to
// end: a dBase table of 1,000,000 records x 5 variables (and an ID), a
// logit model's coefficient table, the predictions and the RegMakePred
// table. The table stays at $TMPDIR/zentrafel-bench-prediction.dbf for the
// peer tools/bench/prediction_reference.R (foreign::read.dbf, the matrix
// product, plogis, foreign::write.dbf), run after this program.
//
// The trip-generation prediction of the travel-demand tab on 1,000,000
// zones x 5 covariates (a text ZONE and V1..V5) with a Poisson model, timed
// in three parts: reading the covariates of every zone, the whole
// prediction without a table (the compute part is the difference) and with
// "TripGenMakePred" and the external zone (the write part is the
// difference). The zone table stays at $TMPDIR/zentrafel-bench-tripgen.dbf
// for the peer tools/bench/tripgen_prediction_bench.py (dbfread, numpy's
// exp(X @ b), a dBase writer), run after this program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchRoutines.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "routines/common/PredictedRecords.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/traveldemand/CalcMakePrediction.h"

using namespace bench;

namespace {
// A table of n records: an identifier (a number, or the text "Z0000001"
// and on), then V1..V5 drawn uniformly from -2..2 (decimals 15.6).
std::string DataTable(const std::string& name, int n, std::uint64_t seed, bool textIds)
{
    const std::string path = GetTemporaryFolder() + "/" + name;
    CDbfFile table;
    if (!table.Create(path))
        return std::string();
    if (textIds)
        table.AddField("ZONE", CDbfFile::FIELD_TEXT, 10, 0);
    else
        table.AddField("ID", CDbfFile::FIELD_INTEGER, 10, 0);
    for (int k = 1; k <= 5; ++k)
        table.AddField("V" + std::to_string(k), CDbfFile::FIELD_DECIMAL, 15, 6);
    std::uint64_t state = seed;
    char id[16];
    for (int r = 0; r < n; ++r) {
        if (textIds) {
            std::snprintf(id, sizeof id, "Z%07d", r + 1);
            table.WriteText(r, 0, id);
        } else
            table.WriteDouble(r, 0, r + 1);
        for (int k = 1; k <= 5; ++k)
            table.WriteDouble(r, k, 4.0 * Unit(SplitMix(state)) - 2.0);
    }
    table.Close();
    return path;
}

// A coefficient table: Intercept and V1..V5 with the values b, Flag 0.
std::string CoefficientTable(const std::string& name, const double (&b)[6])
{
    const std::string path = GetTemporaryFolder() + "/" + name;
    CDbfFile table;
    table.Create(path);
    const char* names[] = {"Intercept", "V1", "V2", "V3", "V4", "V5"};
    for (const char* field : names)
        table.AddField(field, CDbfFile::FIELD_DECIMAL, 16, 12);
    table.AddField("Flag", CDbfFile::FIELD_INTEGER, 2, 0);
    for (int f = 0; f < 6; ++f)
        table.WriteDouble(0, f, b[f]);
    table.WriteDouble(0, 6, 0);
    table.Close();
    return path;
}

void BM_MakePrediction(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool table = state.range(1) != 0;
    static const std::string data = DataTable("zentrafel-bench-prediction.dbf", n, 20261213, false);
    CRegression2Settings s;
    s.makePrediction = true;
    s.dataFileName = data;
    s.independentVariables = s.parameters = {"V1", "V2", "V3", "V4", "V5"};
    s.paramFileName = CoefficientTable("zentrafel-bench-prediction-coeff.dbf", {-0.25, 0.5, -0.75, 0.125, 1.0, -0.3});
    s.modelType = PredictionLink::Logit;
    const std::string out = GetTemporaryFolder() + "/zentrafel-bench-prediction-out.dbf";
    if (table)
        s.predictionOutput = COutputSelection(OUTPUT_DBF, out);
    double first = 0.0;
    for (auto _ : state) {
        static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
        CExecutor executor(1);
        CProgress progress;
        const CRegressionPredictionRun run = RegressionMakePrediction(RoutineInputsOf(*none), s, executor, progress);
        first = run.records.predicted.empty() ? -1.0 : run.records.predicted[0];
    }
    std::fprintf(stderr, "n=%d table=%d: first prediction %.6f\n", n, table ? 1 : 0, first);
    std::filesystem::remove(PrefixFileName(out, "RegMakePred"));
    state.counters["peak_MB"] = PeakMegabytes();
}
} // namespace

const std::string& BenchZones()
{
    static const std::string data = DataTable("zentrafel-bench-tripgen.dbf", 1000000, 20261216, true);
    return data;
}

// Reading: the five covariates of every zone, as the prediction reads them.
void BM_TripGenRead(benchmark::State& state)
{
    const std::string& data = BenchZones();
    // Read once untimed: the table was written just before, and the first
    // pass would time the system's writing it out.
    auto pass = [&data](double& sum) {
        CDbfFile table;
        table.SetQuiet(true);
        if (!table.Open(data, true))
            return false;
        const int records = table.GetRecordCount();
        sum = 0.0;
        for (int r = 0; r < records; ++r)
            for (int f = 1; f <= 5; ++f) {
                double x = 0.0;
                if (ReadPredictionVariable(table, r, f, nullptr, x))
                    sum += x;
            }
        return true;
    };
    double sum = 0.0;
    if (!pass(sum)) {
        state.SkipWithError("no zone table");
        return;
    }
    for (auto _ : state)
        pass(sum);
    std::fprintf(stderr, "read: sum of the covariates %.6f\n", sum);
    state.counters["peak_MB"] = PeakMegabytes();
}

// The whole prediction (Init and Calculate), without (0) and with (1) the
// table "TripGenMakePred" and its external zone.
void BM_TripGenPrediction(benchmark::State& state)
{
    const bool table = state.range(0) != 0;
    CMakePredictionSettings s;
    s.makePrediction = true;
    s.dataFileName = BenchZones();
    s.independentVariables = s.parameters = {"V1", "V2", "V3", "V4", "V5"};
    s.paramFileName = CoefficientTable("zentrafel-bench-tripgen-coeff.dbf", {0.75, 0.2, -0.35, 0.125, 0.4, -0.15});
    s.linkFunc = PredictionLink::Poisson;
    s.modelType = TripModelType::Origin;
    s.externalTrip = true;
    s.externalTripNum = 50.0;
    s.originId = "ZONE";
    const std::string out = GetTemporaryFolder() + "/zentrafel-bench-tripgen-out.dbf";
    if (table)
        s.predictionOutput = COutputSelection(OUTPUT_DBF, out);
    double total = 0.0;
    int records = 0;
    for (auto _ : state) {
        static const std::unique_ptr<CPointSet> none = Clustered(0);
        CExecutor executor(1);
        CProgress progress;
        const CTripGenPredictionRun run = TripGenMakePrediction(RoutineInputsOf(*none), s, executor, progress);
        total = 0.0;
        for (double p : run.records.predicted)
            total += p;
        records = run.records.tableRecords;
    }
    std::fprintf(stderr, "tripgen table=%d: total predicted %.6f, %d records written\n", table ? 1 : 0, total, records);
    std::filesystem::remove(PrefixFileName(out, "TripGenMakePred"));
    state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_MakePrediction)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_TripGenRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TripGenPrediction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
