/*
 * Estimates a regression by Markov chain Monte Carlo and turns the outcome into report lines,
 * tables and a residual graph. RunMcmcRegression drives one CMcmcRegressionRun, which checks the
 * settings, reads the data, splits it into blocks, runs a slice chain per block and evaluates the
 * pooled posterior means. What differs between models comes from the CMcmcVariant of the run. The
 * report, table and graph functions work later from the finished CMcmcRegressionResult, where
 * message, failure and computed tell a refusal, a banner failure, a stopped run and a complete one
 * apart. The row functions near the end tie page settings to routines.
 */
#include "routines/regression/CalcRegression.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/statistics/Distributions.h"
#include "app/calc/Routine.h"
#include "routines/regression/CalcRegressionCOMPoisson.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLogit.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/CalcRegressionOverdispersedLogit.h"
#include "routines/regression/CalcRegressionSkewness.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/regression/RegressionClasses.h"
#include "routines/regression/RegressionReport.h"

namespace {

// Validate returns this text and Classify recognises the failure by it, so both must use the same
// constant.
const char* const kExposureWithoutVariable = "Select an exposure variable or uncheck the exposure/offset box";

// Compares whole texts: a message reworded where it is produced no longer matches here and is
// reported as a plain refusal instead of under the banner.
bool IsBannerFailure(const std::string& message)
{
    return message == kExposureWithoutVariable || message == "Data file is empty." || message == "No selected field."
        || message == kNonNumericValues || message == "No valid records.";
}

// One run of the statistic: the settings, the streams and the sums of the
// blocks, filling the result as it goes.
class CMcmcRegressionRun {
public:
    // Keeps references to its arguments, so they must outlive the object; RunMcmcRegression
    // creates and uses it within one expression.
    CMcmcRegressionRun(const CMcmcRun& run, const CRoutineInputs& inputs, const CRegressionSettings& settings,
        CExecutor& executor, CProgress& progress)
        : m_run(run), m_variant(run.variant), m_inputs(inputs), m_settings(settings), m_executor(executor),
          m_progress(progress)
    {
    }

    CMcmcRegressionResult Run();

private:
    // The settings' first failure (empty: none).
    std::string Validate() const;
    void ReadData();
    void PlanBlocks();
    CMcmcBlock MakeBlock(const std::vector<int>& records) const;
    // False when the run was stopped before its chains were complete.
    bool RunChains();
    // The failure's lines under the banner, when the failure shows there.
    void Classify();

    const CMcmcRun& m_run;
    const CMcmcVariant& m_variant;
    const CRoutineInputs& m_inputs;
    const CRegressionSettings& m_settings;
    CExecutor& m_executor;
    CProgress& m_progress;
    CMcmcRegressionResult m_result;
    // Share of the records that a sampled block should take, compared with a random fraction per
    // record.
    double m_keep = 1.0;
    // Handed to the model by reference; seeded from kMcmcRateSeed, whereas the block draws take
    // their seed from the clock and the inputs.
    CRandomGenerator m_rates;
    CSliceUniformStream m_uniform;
    // Sum of the blocks' DIC values; Run divides it by the number of blocks.
    double m_dicSum = 0.0;
};

// Good for one call, because the result is moved out on return. A stopped run comes back with an
// empty message and computed still false, which is how the reporting functions recognise it.
CMcmcRegressionResult CMcmcRegressionRun::Run()
{
    // k counts the coefficients with the intercept: three independent variables and an intercept
    // give 4. The dispersion is not included.
    m_result.k = m_settings.GetIndependentCount() + (m_settings.intercept ? 1 : 0);
    m_result.message = Validate();
    if (m_result.message.empty()) {
        // Set after the settings pass, so a refusal by Validate prints no start time while a
        // failure in reading does.
        m_result.started = true;
        ReadData();
    }
    if (!m_result.message.empty()) {
        Classify();
        return std::move(m_result);
    }
    PlanBlocks();
    m_rates.Seed(kMcmcRateSeed);
    if (m_progress.IsStopped())
        return std::move(m_result);
    // The block draws continue one stream through the run.
    m_executor.Random().Seed(SeedClock() + m_inputs.seed);
    m_uniform.Restart();
    if (!RunChains())
        return std::move(m_result);
    // PlanBlocks guarantees at least one block, so the division is defined. A model that keeps no
    // log-likelihood in its chain leaves the sum, and so the DIC, at 0.
    m_result.dic = m_dicSum / m_result.blocks;
    // Needs the summary that RunChains has finished; computed is set afterwards, so the tables and
    // the graph see filled predictions.
    m_variant.Evaluate(m_settings, m_result);
    m_result.computed = true;
    return std::move(m_result);
}

// The first failure wins, so the order of the tests decides which message the user sees. The
// exposure test looks at the settings alone, even for a variant that does not use exposure.
std::string CMcmcRegressionRun::Validate() const
{
    if (!m_settings.HasDependentVariable())
        return " No dependent variable chosen.";
    if (m_settings.GetIndependentCount() == 0)
        return " No independent variables chosen.";
    if (m_settings.exposure && m_settings.exposureVariable.empty())
        return kExposureWithoutVariable;
    // Equal values are refused too: with 2000 iterations and a burn-in of 2000 no sample would lie
    // beyond the burn-in.
    if (m_settings.burnIn >= m_settings.iterations)
        return "The number of iterations must be greater than the number of 'burn in' samples \n since the "
               "final results are based on the samples beyond the 'burn in'";
    return std::string();
}

// Leaving failure empty marks the message as a refusal. The variant or the run can open the banner
// for all the listed messages, or the run for the missing exposure variable alone.
void CMcmcRegressionRun::Classify()
{
    const std::string& message = m_result.message;
    const bool banner = m_variant.BannerFailures() || m_run.bannerFailures;
    const bool exposureBanner = banner || m_run.bannerExposureFailure;
    if ((banner && IsBannerFailure(message)) || (exposureBanner && message == kExposureWithoutVariable)) {
        // The banner shows two friendlier lines here, while message keeps the original text.
        if (message == kNonNumericValues)
            m_result.failure
                = {"Non-numerical values have been found in the selected fields.", "Clean before running the routine."};
        else
            m_result.failure = {message};
    }
}

void CMcmcRegressionRun::ReadData()
{
    CRegressionDataRequest request;
    request.path = m_settings.dataFileName;
    request.dependent = m_settings.dependentVariable;
    request.independents = m_settings.independentVariables;
    request.exposure = m_settings.exposure && m_variant.UsesExposure();
    request.wholeDependent = m_variant.WholeDependent();
    request.refuseNegative = m_variant.RefusesNegativeDependent();
    request.checkExposure = m_variant.ChecksExposure();
    request.exposureName = m_settings.exposureVariable;
    request.xColumn = m_settings.xColumn;
    request.yColumn = m_settings.yColumn;
    request.xMissingRule = m_settings.xMissingRule;
    request.yMissingRule = m_settings.yMissingRule;
    request.cache = m_settings.resultOutput.code != OUTPUT_NONE && !m_settings.resultOutput.fileName.empty();
    CRegressionData& data = m_result.data;
    std::string& message = m_result.message;
    // The "Regression" lock, shared with every routine that estimates.
    const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    message = ReadRegressionData(request, data, lock.get());
    // The lines of a completed reading (also when it found nothing to use).
    if (message.empty() || data.fileRecords > 0) {
        const int n = data.ValidCount();
        std::vector<std::string>& lines = m_result.readerLines;
        if (!m_run.headLine.empty())
            lines.push_back(m_run.headLine);
        for (const std::string& line : DependentVariableLines(m_settings.dependentVariable, n))
            lines.push_back(line);
        if (m_variant.ReaderPrintsDf())
            lines.push_back(RegressionRow("Df", std::to_string(n - m_result.k - 1)));
        for (const std::string& line : SkippedRecordLines(data))
            lines.push_back(line);
    }
    // A dependent without an estimate and a singular design are refused
    // before any chain runs.
    if (message.empty())
        message = MLE::CheckDependent(data.y, m_settings.dependentVariable, m_variant.DependentNeed());
    if (message.empty())
        message = MLE::CheckDesign(data.x, m_settings.independentVariables, m_settings.intercept);
}

// Chooses between one block of all valid records and several random samples. With 10000 records, a
// block size of 500 and a threshold below 10000, m_keep becomes 0.05 and samplesDrawn blocks are
// planned.
void CMcmcRegressionRun::PlanBlocks()
{
    const int n = m_result.data.ValidCount();
    m_result.blockSize = m_settings.blockSize;
    m_keep = n > 0 ? static_cast<double>(m_result.blockSize) / n : 1.0;
    // A count equal to the threshold still runs as one block. In the unsigned comparison a
    // negative threshold turns into a huge number, which also means one block.
    if (static_cast<unsigned>(n) > static_cast<unsigned>(m_settings.blockThreshold)) {
        // A plan of no blocks would leave nothing to summarise.
        m_result.blocks = std::max(1, m_settings.samplesDrawn);
    } else {
        // RunChains then takes the records in order without drawing, so m_keep plays no part.
        m_result.blocks = 1;
        m_result.blockSize = n;
    }
    m_result.blockCases.assign(static_cast<size_t>(m_result.blocks), 0);
}

// Copies the chosen records into a block of its own. The intercept column comes first and the
// independent variables follow in settings order; the report and the posterior means rely on that
// order.
CMcmcBlock CMcmcRegressionRun::MakeBlock(const std::vector<int>& records) const
{
    const CRegressionData& data = m_result.data;
    CMcmcBlock block;
    block.n = static_cast<int>(records.size());
    const size_t n = records.size();
    if (m_settings.intercept)
        block.columns.emplace_back(n, 1.0);
    for (const auto& column : data.x) {
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = column[static_cast<size_t>(records[i])];
        block.columns.push_back(std::move(values));
    }
    block.y.resize(n);
    // Filled whether or not the page uses exposure, so data.exposure must hold a value per valid
    // record.
    block.exposure.resize(n);
    for (size_t i = 0; i < n; ++i) {
        block.y[i] = data.y[static_cast<size_t>(records[i])];
        block.exposure[i] = data.exposure[static_cast<size_t>(records[i])];
    }
    return block;
}

// One model and one chain object serve all the blocks, with SetBlock changing the data under them.
// A stop returns before the summary is finished, so its rows must not be read after false.
bool CMcmcRegressionRun::RunChains()
{
    const int iterations = m_settings.iterations;
    const int burnIn = m_settings.burnIn;
    const int n = m_result.data.ValidCount();
    const int blocks = m_result.blocks;
    // Declared before the model that receives it by reference, so it is destroyed after the model.
    CDensityPool pool(m_executor);
    const std::unique_ptr<CMcmcBlockModel> made = m_variant.MakeModel(m_rates, pool);
    CMcmcBlockModel& model = *made;
    CSliceChain chain(model, m_uniform);
    CBlockDraws draws;
    CPosteriorSummary& summary = m_result.summary;
    // Row 0 holds the dispersion and rows 1 to k the coefficients.
    summary.Reset(m_result.k + 1);
    m_dicSum = 0.0;
    // 64-bit, since iterations times blocks can pass the int range: 100000 iterations in 50000
    // blocks make 5000000000.
    const long long total = static_cast<long long>(iterations) * blocks;
    const long long step = total / 100;
    long long counter = 0;
    int shown = 0;
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> records;
        if (blocks == 1) {
            records.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                records[static_cast<size_t>(i)] = i;
        } else {
            records = SampleBlockRecords(n, m_keep, m_executor.Random());
        }
        const int cases = static_cast<int>(records.size());
        // Recorded before the chain starts, so the report of a stopped run also lists the block
        // that was interrupted.
        m_result.blockRuns.push_back(CMcmcBlockRun {cases, std::time(nullptr)});
        m_result.blockCases[static_cast<size_t>(b)] = cases;
        model.SetBlock(MakeBlock(records));
        // Moved after MakeBlock has read the records; from here on use cases or blockRecords.
        m_result.blockRecords.push_back(std::move(records));
        const bool completed = RunBlockChain(model, chain, iterations, burnIn, draws, [&](int) {
            ++counter;
            // Below 100 passes in total step is 0 and each pass is tested, which also avoids a
            // modulo by zero. With 50 passes the first one is 2 percent, so the loop advances the
            // progress twice.
            if (step == 0 || counter % step == 0)
                for (const auto percent = static_cast<int>(counter * 100 / total); shown < percent; ++shown)
                    m_progress.Step();
            return !m_progress.IsStopped();
        });
        // The model counts every pass of the run.
        m_result.densityEvaluations = model.DensityEvaluations();
        if (!completed)
            return false;
        // Weighted by the number of cases, so a larger sample counts for more in the pooled
        // summary.
        summary.AddBlock(draws, static_cast<double>(cases));
        if (m_run.keepDraws)
            m_result.lastDraws = draws;
        // Called before the posterior means are put into the model below, so the variant still
        // sees the state in which the chain left it.
        m_variant.BlockCompleted(model, m_result.blockRecords.back(), m_result);
        // A model without log-likelihoods in its chain has no DIC.
        if (!model.LogLikelihoodInChain())
            continue;
        // The block's DIC: the log-likelihood at the block's posterior means.
        const std::vector<double>& means = summary.LastBlockMeans();
        model.SetCoefficients(std::vector<double>(means.begin() + 1, means.end()));
        model.SetDispersion(means[0]);
        const double meanLogLikelihood = draws.kept > 0 ? draws.logLikelihoodSum / draws.kept : 0.0;
        // DIC is twice the mean deviance minus the deviance at the means, with deviance = -2
        // log-likelihood. At -100 for the means and -102 on average this gives -200 + 408 = 208,
        // that is 204 plus 4 effective parameters.
        m_dicSum += 2.0 * model.LogLikelihood() - 4.0 * meanLogLikelihood;
        m_result.lastMeanLogLikelihood = meanLogLikelihood;
    }
    summary.Finish();
    return true;
}

void Lines(CReportWriter& report, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        report.Line("%s", line.c_str());
}

// The report's sections after the last block.
void ReportResults(CReportWriter& report, const CMcmcVariant& variant, const CRegressionSettings& s,
    const CMcmcRegressionResult& result)
{
    const CPosteriorSummary& summary = result.summary;
    const int k = result.k;
    CMcmcReportInput in;
    in.modelName = variant.ModelName();
    in.iterations = s.iterations;
    in.burnIn = s.burnIn;
    in.blocks = result.blocks;
    // A single block reports its real number of cases; samples vary in size, so for them the
    // requested size is shown and averageCases gives the real average.
    in.blockSize = result.blocks == 1 ? result.blockCases[0] : s.blockSize;
    in.averageCases = summary.WeightSum() / result.blocks;
    in.dic = result.dic;
    in.fit = result.fit;
    in.phi = result.phi;
    // Taken from the last block's cases, not from all valid records.
    in.coefficientDf = result.blockCases.back() - k - 1;
    const double n = result.data.ValidCount();
    // Square root of the average block's share of the data: blocks averaging 500 of 10000 records
    // give about 0.224, a single full block gives 1.
    in.adjustment = std::sqrt(summary.WeightSum() / (n * result.blocks));
    in.intercept = s.intercept;
    in.exposure = s.exposure;
    in.exposureName = s.exposureVariable;
    in.expanded = s.expandedOutput;
    for (int j = 0; j < k; ++j) {
        // Skips row 0, the dispersion, which reaches the report through phi.
        const CSummaryRow& row = summary.Row(j + 1);
        CCoefficientRow c;
        c.name = (s.intercept && j == 0) ? "Intercept"
                                         : s.independentVariables[static_cast<size_t>(j - (s.intercept ? 1 : 0))];
        c.mean = row[SUM_MEAN];
        c.sd = row[SUM_SD];
        c.mcError = row[SUM_MC_ERROR];
        c.gr = row[SUM_GR];
        in.coefficients.push_back(c);
        std::array<double, 11> p {};
        // Copies up to the end of the row, so a row may hold at most 11 values from
        // SUM_PERCENTILES on; widen p if percentiles are added.
        std::copy(row.begin() + SUM_PERCENTILES, row.end(), p.begin());
        in.percentiles.push_back(p);
    }
    // The variant can still change the input here, before its lines are made from it.
    variant.CompleteReport(in, result);
    Lines(report, variant.ReportLines(in));
}

} // namespace

std::vector<CRoutineRow> RegressionRows(CRegressionModelClasses spatialClasses)
{
    using S = CRegressionSettings;
    using M = RegressionModel;
    // No setting of the page selects the Conway-Maxwell-Poisson or the
    // overdispersed logit model: no row starts them.
    CRegressionModelClasses models = {{M::Poisson, RoutineOf("CCalcRegression", kMcmcRegressionRoutine)},
        {M::Normal, RoutineOf("CCalcRegressionLinear", kMcmcRegressionLinearRoutine)},
        {M::Logit, RoutineOf("CCalcRegressionLogit", kMcmcRegressionLogitRoutine)},
        {M::PoissonLognormal, RoutineOf("CCalcRegressionLognormal", kMcmcRegressionLognormalRoutine)},
        {M::MaximumLikelihood, RoutineOf("CCalcRegressionTripGeneration", kMleRegressionRoutine)}};
    // The caller's spatial models join the same choice, so RegressionRowModel picks among them and
    // the ones above alike.
    for (auto& spatial : spatialClasses)
        models.push_back(std::move(spatial));
    return {ChoiceRow(SR_ROW_REGRESSION, std::move(models), RegressionRowModel),
        ConditionRow<S>(SR_ROW_DIAGNOSTICS, RoutineOf("CCalcRegressionSkewness", kRegressionDiagnosticsRoutine),
            DiagnosticsRowStarts)};
}

std::vector<CRoutineRow> Regression2Rows()
{
    using S = CRegression2Settings;
    return {SwitchRow<S>(R2_ROW_PREDICTION,
        RoutineOf("CCalcRegressionMakePrediction", kRegressionMakePredictionRoutine), &S::makePrediction)};
}

// Decides on each record independently, so no record repeats, the indices ascend and the size
// varies: 10000 records at 0.05 give about 500. A small n or keep can give an empty block. One
// number is drawn per record, kept or not, which fixes how far the stream advances.
std::vector<int> SampleBlockRecords(int n, double keep, CRandomStream& random)
{
    std::vector<int> records;
    for (int i = 0; i < n; ++i) {
        const double fraction = static_cast<double>(random.Next()) / THREAD_RAND_MAX;
        if (fraction <= keep)
            records.push_back(i);
    }
    return records;
}

std::unique_ptr<CMcmcBlockModel> CMcmcVariant::MakeModel(CRandomGenerator& rates, CDensityPool& pool) const
{
    return std::make_unique<CPoissonGammaModel>(rates, pool);
}

// Requires a finished summary. The shift by one skips the dispersion row, so means lines up with
// the block's columns, intercept first.
void TakePosteriorMeans(CMcmcRegressionResult& result)
{
    result.phi = result.summary.Row(0)[SUM_MEAN];
    result.means.assign(static_cast<size_t>(result.k), 0.0);
    for (int j = 0; j < result.k; ++j)
        result.means[static_cast<size_t>(j)] = result.summary.Row(j + 1)[SUM_MEAN];
}

// Predicts all valid records, also those that no sampled block contained. A predictor of 0 gives a
// mean of 1; a raw exposure of 2.5 raises it to 2.5, and an observed 4 leaves a residual of 1.5.
void CMcmcVariant::Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const
{
    TakePosteriorMeans(result);
    const CRegressionData& data = result.data;
    const int n = data.ValidCount();
    result.predicted.assign(static_cast<size_t>(n), 0.0);
    result.residuals.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        double mu = SafeExp(RecordPredictor(data, result.means, settings.intercept, s));
        if (settings.exposure)
            mu *= data.rawExposure[s];
        result.predicted[s] = mu;
        result.residuals[s] = data.y[s] - mu;
    }
    result.fit = NegativeBinomialFit(data.y, result.predicted, result.phi, result.k);
}

std::vector<std::string> CMcmcVariant::ReportLines(const CMcmcReportInput& input) const
{
    return McmcReportLines(input);
}

CMcmcRegressionResult RunMcmcRegression(const CMcmcRun& run, const CRoutineInputs& inputs,
    const CRegressionSettings& settings, CExecutor& executor, CProgress& progress)
{
    return CMcmcRegressionRun(run, inputs, settings, executor, progress).Run();
}

// Prints as much as the run reached: the reader's lines come even before a failure, and a stopped
// run ends after the blocks it had begun.
void ReportMcmcRegression(CReportWriter& report, const CMcmcVariant& variant, const CRegressionSettings& settings,
    const CMcmcRegressionResult& result, std::time_t startTime)
{
    if (result.started)
        report.WithStyle(TimeLineStyle(19)).StartTimeAt(startTime);
    Lines(report, result.readerLines);
    if (!result.message.empty()) {
        if (result.failure.empty())
            ReportRefusal(report, result.message);
        else
            ReportErrorBanner(report, result.failure);
        return;
    }
    for (size_t b = 0; b < result.blockRuns.size(); ++b) {
        report.Line(" Sample number: ......... %d.", static_cast<int>(b) + 1);
        report.Line(" The number of cases: ......... %d.", result.blockRuns[b].cases);
        report.WithStyle(TimeLineStyle(21)).StartTimeAt(result.blockRuns[b].start);
    }
    if (result.computed)
        ReportResults(report, variant, settings, result);
}

// Writes the two optional tables independently and closes the report with the end time, even when
// neither table was requested. Refused and stopped runs get no end time from here.
void WriteMcmcTables(CReportWriter& report, const CRegressionSettings& s, const CMcmcRegressionResult& result,
    const CMcmcTableNames& names)
{
    if (!result.computed)
        return;
    // The zones' table of a calibration takes the page's names without
    // their blanks.
    const auto fileName
        = [&names](const COutputSelection& out) { return names.zones ? TrimWhitespace(out.fileName) : out.fileName; };
    // Tests the name after trimming, so in a zones calibration a name of blanks counts as no
    // table.
    const auto requested
        = [&](const COutputSelection& out) { return out.code != OUTPUT_NONE && !fileName(out).empty(); };
    std::vector<std::string> failure;
    const COutputSelection& out = s.resultOutput;
    // A failed table leaves the coefficients to be written.
    if (requested(out)) {
        const std::string path = PrefixFileName(fileName(out), names.resultPrefix);
        if (!WriteRegOutTable(path, result.data, result.predicted, result.residuals, failure, names.predictedField,
                names.residualField, names.zones))
            Lines(report, failure);
    }
    // The list is shared by both tables; without clearing it, lines from the first could be
    // printed again with the second.
    failure.clear();
    const COutputSelection& coefficients = s.coefficientOutput;
    if (requested(coefficients)
        && !WriteRegCoeffTable(PrefixFileName(fileName(coefficients), names.coefficientPrefix), s.intercept,
            s.independentVariables, result.means, nullptr, 0, failure))
        Lines(report, failure);
    report.Blank();
    report.WithStyle(TimeLineStyle(19)).EndTime();
}

void WriteMcmcRegressionTables(CReportWriter& report, const CRoutineInputs&, const CRegressionSettings& settings,
    const CMcmcRegressionResult& result)
{
    WriteMcmcTables(report, settings, result, CMcmcTableNames());
}

void McmcResidualGraph(CGraphData& graph, const CMcmcRegressionResult& result)
{
    // Zero points for a refused or stopped run, so the graph is still filled but the empty vectors
    // are not read.
    const int n = result.computed ? static_cast<int>(result.predicted.size()) : 0;
    FillResidualGraph(graph, n, result.residuals.data(), result.predicted.data());
}

// A failure shown under the banner does not count as refused, nor does a stopped run, whose
// message is empty.
bool McmcRegressionRefused(const CMcmcRegressionResult& result)
{
    return !result.message.empty() && result.failure.empty();
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionRoutine
    = McmcRegressionRoutineOf<CMcmcVariant>();
