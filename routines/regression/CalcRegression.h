#pragma once
// The routine "Regression": a count regression fitted by Markov chain Monte
// Carlo on a dBase table named by the Regression I page. It reads the
// dependent and independent variables of the records whose X and Y pass the
// Primary File page's missing-value rules, draws random blocks of records
// for large tables, runs a slice-sampling chain on each block, reports the
// posterior summaries, fit statistics and error measures, and writes the
// RegOut and RegCoeff tables. Its page has a button for the residual graph.
//
// Routines of the framework (app/calc/Routine.h): RunMcmcRegression is the
// statistic of every model (a CMcmcVariant says what the model changes, this
// base being the Poisson-Gamma model); McmcRegressionOf<V> runs variant V on
// the page's record and McmcRegressionRoutineOf<V> is its routine. The
// variants (CalcRegressionLinear.h, ...Logit.h, ...Lognormal.h,
// ...COMPoisson.h, ...OverdispersedLogit.h) and the trip-generation
// calibrations over them (routines/tripgeneration/CalcCaliTripGenerationMcmc.h)
// are routines of the same kind.
//
// Three random streams: the sampler's own uniform stream (restarted from
// seed 1 every run), the rate stream (seeded with kMcmcRateSeed) and the
// run's stream (executor.Random(), seeded from the clock part of the seeds
// plus the routine's seed when the run starts) for the block draws; a run
// with the same seed draws the same chains on any number of workers.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "data/statistics/Random.h"
#include "mle/DesignCheck.h"
#include "routines/regression/DefinedRoutine.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/PoissonGammaModel.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"
#include "routines/regression/RegressionSettings.h"

class CGraphData;

// The seed of the rate stream of the regression chains (and of the spatial
// ones).
inline constexpr long kMcmcRateSeed = 3949293;

// Which valid records a block keeps: each with probability p, by the run's
// stream (RandomFraction = draw / THREAD_RAND_MAX).
std::vector<int> SampleBlockRecords(int n, double keep, CRandomStream& random);

// One block's run: its records and when its chain began.
struct CMcmcBlockRun {
    int cases = 0;
    std::time_t start = 0;
};

// What a run gives: the course of the run as its report tells it, the
// records and blocks it used, and the numbers at the posterior means.
struct CMcmcRegressionResult {
    // --- the course of the run, in the report's order ---
    // The first validation or reading failure (empty when all is well).
    std::string message;
    // The settings were taken: the report has its start-time line.
    bool started = false;
    // The reader's lines (the caller's head line, " DepVar:", " N:", " Df:"
    // and the records left out).
    std::vector<std::string> readerLines;
    // The blocks whose chains began.
    std::vector<CMcmcBlockRun> blockRuns;
    // The message is shown under the error banner (these lines), not as
    // "    Error! %s".
    std::vector<std::string> failure;
    // Every block has run and the statistics of the fit are made.
    bool computed = false;

    // --- the run ---
    CRegressionData data;
    // The coefficients (intercept included).
    int k = 0;
    int blocks = 1;
    // The page's average block size (the valid records with one block).
    int blockSize = 0;
    std::vector<int> blockCases;
    // The records (rows of the valid records) of each block drawn.
    std::vector<std::vector<int>> blockRecords;
    CPosteriorSummary summary;
    // The mean of the per-draw log-likelihoods of the last block.
    double lastMeanLogLikelihood = 0.0;
    // The kept draws of the last block (row 0 the dispersion, then the
    // coefficients), when the run kept them (CMcmcRun::keepDraws).
    CBlockDraws lastDraws;
    // Density evaluations of the run.
    long long densityEvaluations = 0;
    // The overdispersed logit: the coefficients and the record effects (per
    // valid record; 0 outside the last block) after the last iteration, and
    // the last draw of tau.
    std::vector<double> lastCoefficients;
    std::vector<double> lastEffects;
    double lastTau = 0.0;

    // --- the numbers, at the posterior means ---
    // The coefficients (intercept first), the dispersion (phi; the variance
    // s2 of the normal model, nu of the Conway-Maxwell model), each valid
    // record's prediction and residual, the fit statistics and DIC; the
    // normal model's R square.
    std::vector<double> means;
    double phi = 0.0;
    std::vector<double> predicted;
    std::vector<double> residuals;
    CCountFit fit;
    double dic = 0.0;
    double rSquare = 0.0;
};

// What a model changes of the Poisson-Gamma engine (this base): the model
// of the chains, the fit at the posterior means, the report's model line
// and extra statistics, and what the reader does with the dependent and
// exposure values.
class CMcmcVariant {
public:
    virtual ~CMcmcVariant() = default;
    // The model of the chains, drawing from the run's rate stream.
    virtual std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const;
    // After the last block: the posterior means, each valid record's
    // prediction and residual and the statistics of the fit (result.dic
    // holds the blocks' average DIC).
    virtual void Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const;
    // " Type of regression model:".
    virtual const char* ModelName() const { return "Poisson - Gamma - no spatial autocorrelation"; }
    virtual void CompleteReport(CMcmcReportInput&, const CMcmcRegressionResult&) const { }
    // The dependent cut toward zero (and refused when negative).
    virtual bool WholeDependent() const { return true; }
    // The exposure values enter the model (and must be above 0).
    virtual bool UsesExposure() const { return true; }
    // A negative dependent is refused while reading.
    virtual bool RefusesNegativeDependent() const { return true; }
    // An exposure value of 0 or below is refused while reading.
    virtual bool ChecksExposure() const { return true; }
    // What the model needs of its dependent values (a count: one above 0;
    // with the coefficients' flat prior the chain has no posterior to draw
    // from otherwise).
    virtual MLE::DependentNeed DependentNeed() const { return MLE::DependentNeed::SomeCount; }
    // The reader prints the " Df:" line.
    virtual bool ReaderPrintsDf() const { return true; }
    // The exposure option without a variable and the reading failures (other
    // than an exposure of 0) are shown under the error banner instead of as
    // "    Error! %s".
    virtual bool BannerFailures() const { return false; }
    // Called when a block's chain has completed, before the statistics at
    // the block's posterior means (records: the block's valid records).
    virtual void BlockCompleted(CMcmcBlockModel&, const std::vector<int>&, CMcmcRegressionResult&) const { }
    // The report from the frame's input.
    virtual std::vector<std::string> ReportLines(const CMcmcReportInput& input) const;
};

// The coefficients' posterior means (rows 1..k of the summary) and the
// dispersion's (row 0) into the result.
void TakePosteriorMeans(CMcmcRegressionResult& result);

// How a run of a model goes.
struct CMcmcRun {
    const CMcmcVariant& variant;
    // A line of the caller's before the reader's " DepVar:" (empty: none).
    std::string headLine;
    // The exposure option without a variable is shown under the error
    // banner whatever the model.
    bool bannerExposureFailure = false;
    // The reading failures are shown under the error banner whatever the
    // model.
    bool bannerFailures = false;
    // The kept draws of the last block go into the result (tests).
    bool keepDraws = false;
};

// The statistic of every Markov chain Monte Carlo regression without a
// spatial term: the settings checked, the records read, the blocks drawn and
// run, the statistics of the fit. A refusal or a failure is a result the
// report prints; a stop ends the run early (its result is not written).
CMcmcRegressionResult RunMcmcRegression(const CMcmcRun& run, const CRoutineInputs& inputs,
    const CRegressionSettings& settings, CExecutor& executor, CProgress& progress);

// The report of a run of the model: the start time, the reader's lines, the
// blocks, then the refusal, the error banner or the results.
void ReportMcmcRegression(CReportWriter& report, const CMcmcVariant& variant, const CRegressionSettings& settings,
    const CMcmcRegressionResult& result, std::time_t startTime);

// The tables a computed run writes: the records' table (its prefix and the
// names of the prediction's and the residual's fields) and the
// coefficients' prefix. zones: the records' table holds the valid records
// alone (a calibration's zones) and the page's file names are taken without
// their blanks.
struct CMcmcTableNames {
    const char* resultPrefix = "RegOut";
    const char* coefficientPrefix = "RegCoeff";
    const char* predictedField = "PREDICTED";
    const char* residualField = "RESIDUAL";
    bool zones = false;
};

// The tables of a computed run (a table that cannot be written is told in
// the report), then the report's closing end-time line.
void WriteMcmcTables(CReportWriter& report, const CRegressionSettings& settings, const CMcmcRegressionResult& result,
    const CMcmcTableNames& names);

// The page's graph: each record's residual against its prediction (none
// before the run has computed).
void McmcResidualGraph(CGraphData& graph, const CMcmcRegressionResult& result);

// A run whose settings or data were refused ("    Error! %s") has failed.
bool McmcRegressionRefused(const CMcmcRegressionResult& result);

// The statistic of the variant's routine on the Regression I page.
template <class Variant>
CMcmcRegressionResult McmcRegressionOf(
    const CRoutineInputs& inputs, const CRegressionSettings& settings, CExecutor& executor, CProgress& progress)
{
    const Variant variant;
    return RunMcmcRegression(
        CMcmcRun {variant, std::string(), false, false, false}, inputs, settings, executor, progress);
}

// The report of the variant's routine.
template <class Variant>
void ReportMcmcRegressionOf(CReportWriter& report, const CRoutineInputs& inputs, const CRegressionSettings& settings,
    const CMcmcRegressionResult& result)
{
    ReportMcmcRegression(report, Variant(), settings, result, inputs.startTime);
}

// The RegOut and RegCoeff tables and the end time.
void WriteMcmcRegressionTables(CReportWriter& report, const CRoutineInputs& inputs, const CRegressionSettings& settings,
    const CMcmcRegressionResult& result);

// The routine of the variant on the Regression I page: "Regression", with
// its report, its tables (which close the report), a refused run marked
// failed and the page's residual graph.
template <class Variant>
constexpr CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> McmcRegressionRoutineOf()
{
    return ResidualGraphRoutine<CRegressionSettings, CMcmcRegressionResult, &ReportMcmcRegressionOf<Variant>,
        &WriteMcmcRegressionTables, &McmcResidualGraph, &McmcRegressionRefused>(
        "Regression", &McmcRegressionOf<Variant>);
}

// The Poisson-Gamma model: the routine class "CCalcRegression".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionRoutine;

// The routine made from the page's record (tools, tests).
using CCalcRegression = CDefinedRoutine<kMcmcRegressionRoutine>;
