/*
 * Fits a regression with a spatial effect by running a Markov chain on each block of records, then
 * pools the blocks into one set of estimates. Prepare checks the settings and reads the records;
 * for each block the weights are built and the chain run, adding size-weighted sums to the run
 * object; Evaluate divides those sums and makes predictions and fit. All of it lands in a
 * CSpatialRegressionResult, which the report, table and graph functions read afterwards without
 * computing the fit again. What differs between models goes through the virtual methods of
 * CSpatialModel. Results and tables appear only when the computed flag is set, which happens after
 * the last block.
 */
#include "routines/spatialregression/CalcSpatialRegression.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/PointListSource.h"
#include "data/statistics/Distributions.h"
#include "platform/System.h"
#include "app/calc/Routine.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/RegressionReport.h"
#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLogit.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/spatialregression/SpatialWeights.h"

namespace {

// Bounds the redraws of an empty block, so that a very small average block size ends in a message
// instead of an endless loop.
constexpr int kMaxBlockDraws = 100;

const char* DecayName(int decay)
{
    switch (decay) {
    case SR_DECAY_NEGATIVE_EXPONENTIAL:
        return "Negative exponential";
    case SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL:
        return "Restricted negative exponential";
    case SR_DECAY_CONTIGUITY:
        return "Contiguity";
    default:
        return "";
    }
}

const char* const kNoLocations
    = " The spatial regression needs the records' locations: choose the Primary or Secondary data file.";

// One run of the statistic: the settings, the streams and the sums of the
// blocks, filling the result as it goes.
class CSpatialRegressionRun {
public:
    CSpatialRegressionRun(const CSpatialRun& run, const CRoutineInputs& inputs, const CRegressionSettings& settings,
        CExecutor& executor, CProgress& progress)
        : m_run(run), m_model(run.model), m_inputs(inputs), m_settings(settings), m_executor(executor),
          m_progress(progress)
    {
    }

    CSpatialRegressionResult Run();

private:
    // The settings, the records and the blocks; false when the run goes no
    // further (the refusal or the failure is in the result).
    bool Prepare();
    // Draws the next block (again when empty, at most 100 times); false
    // after a failure.
    bool DrawBlock();
    // The block's weights from its distance rows, made on the executor's
    // workers; false after a failure (a block too large for the memory).
    bool MakeWeights(const std::vector<int>& records);
    // The block's chain and its share of the estimates; false when the run
    // was stopped.
    bool RunBlock(const std::vector<int>& records);
    // Turns the sums of the blocks into the final estimates; it must run once, after the last
    // block, since it divides by the total block size.
    void Evaluate();
    // Fills the lines shown under the error banner. A refusal is the other way to end a run: it
    // goes in m_result.refusal, and only that one marks the routine as failed.
    void Fail(std::vector<std::string> lines) { m_result.failure = std::move(lines); }

    // The run keeps references to the caller's objects, so they must outlive it;
    // RunSpatialRegression creates the run and uses it up within one expression.
    const CSpatialRun& m_run;
    const CSpatialModel& m_model;
    const CRoutineInputs& m_inputs;
    const CRegressionSettings& m_settings;
    CExecutor& m_executor;
    CProgress& m_progress;
    CSpatialRegressionResult m_result;
    // Points into the inputs and is not owned here; Prepare sets it before any block reads a
    // location.
    const CPointSet* m_source = nullptr;
    // The share of the valid records a block should keep: an average block size of 400 out of
    // 10,000 records gives 0.04.
    double m_keep = 1.0;
    // Reused by every block: MakeWeights resets and fills it, and RunBlock finishes and reads it,
    // so the two must alternate.
    CBlockWeights m_weights;
    CRandomGenerator m_rates;
    CSliceUniformStream m_uniform;
    // One row per slot, each value being the sum over blocks of block size times the block's
    // statistic. They become averages only in Evaluate.
    std::vector<CSummaryRow> m_sums;
    // The DIC and the two condition numbers are summed without the block size and later divided by
    // the number of blocks, unlike the slot rows.
    double m_dicSum = 0.0;
    double m_conditionDistanceSum = 0.0;
    double m_conditionCDSum = 0.0;
    // Sums over the kept draws, by valid record and not by position in the block; m_phiKept counts
    // the draws that went in.
    std::vector<double> m_phiSums;
    int m_phiKept = 0;
};

// Every exit moves the result out of the object, so Run can be called only once. A stop or failure
// returns what was gathered so far with computed still false, which keeps the estimates and tables
// from being written.
CSpatialRegressionResult CSpatialRegressionRun::Run()
{
    if (!Prepare())
        return std::move(m_result);
    for (int b = 0; b < m_result.blocks; ++b) {
        if (m_progress.IsStopped())
            return std::move(m_result);
        // A single block needs no draw, because Prepare has already stored the list of all
        // records.
        if (m_result.blocks > 1 && !DrawBlock())
            return std::move(m_result);
        // The reference stays valid through this pass, as blockRecords grows only in the next
        // DrawBlock.
        const std::vector<int>& records = m_result.blockRecords.back();
        if (!MakeWeights(records) || !RunBlock(records))
            return std::move(m_result);
    }
    Evaluate();
    m_result.computed = true;
    return std::move(m_result);
}

// Checks go from the cheap ones on the settings to those that need the file, and the first that
// fails decides the message. Nothing random is drawn here, and no weights are made, so a refused
// run costs little more than reading the table.
bool CSpatialRegressionRun::Prepare()
{
    const CRegressionSettings& s = m_settings;
    const SpatialRegParams& params = s.spatialParams;
    const int form = static_cast<int>(s.spatialModel);
    // Counts the intercept as a coefficient: three variables with an intercept give 4, and the
    // beta text must then hold four values.
    const int ncoef = m_result.ncoef = s.GetIndependentCount() + (s.intercept ? 1 : 0);
    // A reference into the result, so assigning a text here is already the refusal the report
    // shows.
    std::string& refusal = m_result.refusal;
    if (!s.HasDependentVariable())
        refusal = " No dependent variable chosen.";
    else if (s.GetIndependentCount() == 0)
        refusal = " No independent variables chosen.";
    else if (form != 1 && form != 2)
        refusal = " No such regression model.";
    else
        refusal = m_model.ModelRefusal(s);
    // Tested only while no earlier refusal stands, so that it does not replace a more basic
    // message.
    if (refusal.empty() && params.alpha > 0.0)
        refusal = "Alpha must be a negative number!";
    if (!refusal.empty())
        return false;
    if (!ParseBetaValues(params.betaText, ncoef, m_result.beta)) {
        Fail({ErrorBannerText(), "The number of beta values has to equal the number of independent variables",
            "plus the intercept term (if used)"});
        return false;
    }
    if (s.exposure && s.exposureVariable.empty()) {
        Fail({ErrorBannerText(), "Select an exposure variable or uncheck the exposure/offset box"});
        return false;
    }
    // Equal numbers are refused too: 1000 iterations with 1000 burn-in samples would leave no draw
    // to average.
    if (s.iterations <= s.burnIn) {
        refusal = "The number of iterations must be greater than the number of 'burn in' samples \n since the "
                  "final results are based on the samples beyond the 'burn in'";
        return false;
    }
    // The "other" file has no point set behind it here, so it cannot give the distances between
    // records.
    if (s.dataFileIndex == s.otherIndex || s.dataFileIndex < 0) {
        refusal = kNoLocations;
        return false;
    }
    // Index 0 takes the primary points; any other index that got this far takes the second data
    // set, which may be absent and is then refused below.
    m_source = s.dataFileIndex == 0 ? &m_inputs.data : m_inputs.secondData;
    if (!m_source) {
        refusal = kNoLocations;
        return false;
    }
    // Effects per record need every record in one block. The point count stands in for the record
    // count, which is not known yet; the check after reading makes the two equal, so phiOutput
    // does imply a single block.
    m_result.phiOutput = s.outputPhi && m_source->GetCount() <= s.blockThreshold;
    m_result.started = true;

    CRegressionDataRequest request;
    request.path = s.dataFileName;
    request.dependent = s.dependentVariable;
    request.independents = s.independentVariables;
    request.exposure = s.exposure;
    request.exposureName = s.exposureVariable;
    request.xColumn = s.xColumn;
    request.yColumn = s.yColumn;
    request.xMissingRule = s.xMissingRule;
    request.yMissingRule = s.yMissingRule;
    const bool regOut = s.resultOutput.code != OUTPUT_NONE && !TrimWhitespace(s.resultOutput.fileName).empty();
    // Set only when a table by record will be written, RegOut or Phi.
    request.cache = regOut || m_result.phiOutput;
    m_model.AdjustDataRequest(request);
    CRegressionData& data = m_result.data;
    // The mutex object is a temporary that lives until the call returns, so the pointer stays
    // valid throughout the read.
    const std::string failure = ReadRegressionData(request, data, CreateGlobalMutex("Regression").get());
    // If the reader got as far as counting records, its lines are kept even when it failed, so the
    // report shows them above the error.
    if (failure.empty() || data.fileRecords > 0) {
        std::vector<std::string>& lines = m_result.readerLines;
        if (!m_run.headLine.empty())
            lines.push_back(m_run.headLine);
        for (const std::string& line : DependentVariableLines(s.dependentVariable, data.ValidCount()))
            lines.push_back(line);
        // With 100 valid records, three variables and an intercept this prints 100 - 4 - 2 = 94.
        if (m_model.ReaderPrintsDf())
            lines.push_back(RegressionRow("Df", std::to_string(data.ValidCount() - ncoef - 2)));
        for (const std::string& line : SkippedRecordLines(data))
            lines.push_back(line);
    }
    if (!failure.empty()) {
        // Comparing rfind at position 0 with 0 tests for a prefix. An exposure problem becomes a
        // refusal and marks the run failed; the other reader errors go under the banner. Changing
        // the start of the reader's message would change this outcome.
        if (failure.rfind("The offset/exposure", 0) == 0)
            refusal = failure;
        else if (failure == kNonNumericValues)
            Fail({ErrorBannerText(), "Non-numerical values have been found in the selected fields.",
                "Clean before running the routine."});
        else
            Fail({ErrorBannerText(), failure});
        return false;
    }
    const int N = data.ValidCount();
    // Record i is matched to point i by position alone, so with unequal counts values would be
    // paired with the wrong locations.
    if (m_source->GetCount() != N) {
        Fail({ErrorBannerText(),
            Format("The data set has %d points but the data file has %d valid records.", m_source->GetCount(), N)});
        return false;
    }
    // A dependent without an estimate and a singular design are refused
    // before any chain runs.
    std::string design = MLE::CheckDependent(data.y, s.dependentVariable, m_model.DependentNeed());
    if (design.empty())
        design = MLE::CheckDesign(data.x, s.independentVariables, s.intercept);
    if (!design.empty()) {
        Fail({ErrorBannerText(), TrimWhitespace(design)});
        return false;
    }
    // Prepared only for effect output; the sums have one entry per valid record because the single
    // block covers them all.
    if (m_result.phiOutput) {
        m_result.ids = PhiIds(data, s.idVariable);
        m_phiSums.assign(static_cast<size_t>(N), 0.0);
        m_phiKept = 0;
    }
    // Blocks.
    m_keep = static_cast<double>(s.blockSize) / N;
    // With a threshold of 5000, 8000 records and 10 samples give 10 blocks, while 3000 records
    // give one. A sample count below 1 is raised to 1, which keeps the divisions by the number of
    // blocks valid.
    m_result.blocks = N > s.blockThreshold ? std::max(1, s.samplesDrawn) : 1;
    // Seeded once per run, not per block, so later blocks go on in the same stream instead of
    // repeating the first block's numbers.
    m_rates.Seed(kMcmcRateSeed);
    // The first SLOT_BETA rows hold the model's other parameters and the coefficients follow, so
    // coefficient j is at SLOT_BETA + j everywhere.
    m_sums.assign(static_cast<size_t>(ncoef + SLOT_BETA), CSummaryRow {});
    if (m_result.blocks == 1) {
        std::vector<int> all(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i)
            all[static_cast<size_t>(i)] = i;
        m_result.blockRecords.push_back(std::move(all));
    }
    return true;
}

bool CSpatialRegressionRun::DrawBlock()
{
    const int N = m_result.data.ValidCount();
    // An average block size of 0 keeps no record by intent; the draw's
    // comparison would still keep a record whose uniform draw is exactly 0
    // (1 in 32,768 a record and attempt), so that some runs went on with it.
    for (int attempt = 0; m_keep > 0.0 && attempt < kMaxBlockDraws; ++attempt) {
        // The size of a block varies around the average, and a draw may be empty: with an average
        // of 1 from many records this happens about 37% of the time. Earlier blocks are not passed
        // in, so a record may appear in more than one block.
        std::vector<int> records = SampleBlockRecords(N, m_keep, m_executor.Random());
        if (!records.empty()) {
            m_result.blockRecords.push_back(std::move(records));
            return true;
        }
    }
    // Reached after the last empty attempt, or at once when the average block size is 0 and the
    // loop body never runs.
    Fail({ErrorBannerText(), "No records were drawn for a block; increase the average block size."});
    return false;
}

// Position i in the block stands for record records[i], and the point list is filled in that same
// order, so weight row i belongs to the block's i-th record.
bool CSpatialRegressionRun::MakeWeights(const std::vector<int>& records)
{
    const SpatialRegParams& params = m_settings.spatialParams;
    const int n = static_cast<int>(records.size());
    const double bytes = BlockMatrixBytes(n);
    // The caller's limit wins; without one, half the physical memory is used. If that comes out as
    // 0 the check below is skipped instead of refusing every block.
    const double limit = m_run.memoryLimit > 0.0 ? m_run.memoryLimit : PhysicalMemoryBytes() / 2.0;
    // Checked before the weights are set up, so an oversized block ends with a message and not in
    // a failed allocation. The size to lower is the threshold, because it decides when all records
    // share one block.
    if (limit > 0.0 && bytes > limit) {
        Fail({ErrorBannerText(),
            Format("A block of %d records needs %.1f GB; lower the block sampling threshold.", n,
                bytes / (1024.0 * 1024.0 * 1024.0))});
        return false;
    }
    // Takes the coordinate code, distance type, units and network of the source, so that distances
    // within the block are measured as in the full data set.
    CPointListSource list(n, m_source->GetCoordinateCode(), m_source->GetDistanceType(), m_source->GetDataUnit(),
        m_source->GetTimeUnit());
    list.m_network = m_source->GetNetwork();
    for (const int r : records) {
        const CDataPoint* p = m_source->GetPoint(r);
        list.Add(p->x, p->y, p->x, p->y);
    }
    list.Clear();
    const CPointSet blockSet(list);
    // The distances are converted with the block set's unit factors, while alpha stays as entered
    // and carries its factor beside it.
    CWeightDecay decay;
    decay.decay = params.decay;
    decay.alpha = params.alpha;
    decay.alphaFactor = blockSet.GetUnitFactor(params.alphaUnit);
    decay.searchDistance = params.searchDistance * blockSet.GetUnitFactor(params.searchDistanceUnit);
    decay.zeroDistance = params.zeroDistanceValue * blockSet.GetUnitFactor(params.zeroDistanceUnit);
    // Must come before the rows are added: it sets the size and decay for this block and replaces
    // the previous block's state.
    m_weights.Reset(n, decay, m_executor.Workers());
    // Each row becomes its weights on the worker that made it.
    const std::shared_ptr<CDistanceMatrix> matrix = NewDistanceMatrix(blockSet, blockSet);
    const bool symmetric = matrix->IsSymmetric();
    // Rows are made in parallel and in no fixed order, so each call passes its own index i and the
    // body must not touch other shared state.
    m_executor.For(n, [&](int i) {
        const std::unique_ptr<CDistanceRow> row = matrix->MakeRow(i);
        if (row)
            m_weights.AddRow(i, row->GetValues(), std::min(row->GetCount(), n), symmetric);
    });
    return true;
}

// Copies the block's records into arrays indexed by block position, runs the chain and adds its
// statistics to the run's sums. A stopped chain returns before anything is added to the slot, DIC
// and effect sums.
bool CSpatialRegressionRun::RunBlock(const std::vector<int>& records)
{
    const CRegressionSettings& s = m_settings;
    const SpatialRegParams& params = s.spatialParams;
    const CRegressionData& data = m_result.data;
    const int n = static_cast<int>(records.size());
    CSpatialBlock block;
    block.n = n;
    // Finish has to run after all rows are in and before the spectrum or the chain reads the
    // weights.
    block.s = m_weights.Finish(m_executor);
    block.w = m_weights.Data();
    {
        const CWeightSpectrum spectrum = WeightSpectrum(m_weights.Data(), block.s, n);
        m_conditionDistanceSum += spectrum.conditionDistance;
        m_conditionCDSum += spectrum.conditionCD;
        block.mu = spectrum.mu;
    }
    // The intercept is a column of ones and comes first, which fixes the order of the coefficients
    // in beta, in the slots and in the report.
    if (s.intercept)
        block.columns.emplace_back(static_cast<size_t>(n), 1.0);
    for (const auto& column : data.x) {
        std::vector<double> values(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = column[static_cast<size_t>(records[static_cast<size_t>(i)])];
        block.columns.push_back(std::move(values));
    }
    block.y.resize(static_cast<size_t>(n));
    block.exposure.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<size_t>(records[static_cast<size_t>(i)]);
        block.y[static_cast<size_t>(i)] = data.y[r];
        block.exposure[static_cast<size_t>(i)] = data.exposure[r];
    }
    // Recorded before the chain starts, so the report also lists a block whose chain was stopped.
    m_result.blockRuns.push_back(CSpatialBlockRun {n, std::time(nullptr)});

    CSpatialChainSettings chainSettings;
    chainSettings.form = static_cast<int>(s.spatialModel);
    chainSettings.precisionForm = m_model.PrecisionForm();
    chainSettings.iterations = s.iterations;
    chainSettings.burnIn = s.burnIn;
    chainSettings.taupsi = m_model.StartingDispersion(s);
    chainSettings.tauphi = params.tauphi;
    chainSettings.rho = params.rho;
    std::unique_ptr<CSpatialChain> chain = m_model.MakeChain(m_rates, m_uniform);
    CSpatialDraws draws;
    const int iterations = s.iterations;
    // Below 100 iterations this is 0; the callback then updates at every iteration and never
    // reaches the modulo by zero.
    const int step = iterations / 100;
    // The bar shows the share of the block's iterations (not with the
    // effects output).
    int shown = 0;
    if (!m_result.phiOutput && m_result.blockRuns.size() > 1)
        m_progress.Phase(std::string());
    // The beta vector is not reset here, so a later block's chain is handed the one left by the
    // block before it. Returning false from the callback is how a stop by the user reaches the
    // chain.
    const bool completed = chain->Run(block, chainSettings, m_result.beta, draws, [&](int t) {
        if (!m_result.phiOutput && (step == 0 || t % step == 0)) {
            // The 64-bit product keeps t * 100 from overflowing an int above about 21 million
            // iterations. With 40 iterations t = 1 already gives 2 percent, so the loop below
            // makes up the difference in single steps.
            const auto percent = static_cast<int>(static_cast<long long>(t) * 100 / iterations);
            for (; shown < percent; ++shown)
                m_progress.Step();
        }
        return !m_progress.IsStopped();
    });
    if (!completed)
        return false;
    // The block's statistics, weighted by its size.
    const int K = draws.kept;
    const int ncoef = m_result.ncoef;
    std::vector<double> means(static_cast<size_t>(ncoef + SLOT_BETA));
    // Larger blocks count for more: blocks of 100 and 300 records with means 2 and 4 give (200 +
    // 1200) / 400 = 3.5 once divided by the weight sum.
    for (size_t slot = 0; slot < draws.chains.size(); ++slot) {
        const CSummaryRow row = SummarizeChain(draws.chains[slot].data(), K);
        for (int c = 0; c < SUM_COLUMNS; ++c)
            m_sums[slot][static_cast<size_t>(c)] += n * row[static_cast<size_t>(c)];
        means[slot] = row[SUM_MEAN];
    }
    m_result.weightSum += n;
    // Means by block position, needed for the likelihood at the posterior means even when no
    // effects are output.
    std::vector<double> phiMeans(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        phiMeans[static_cast<size_t>(i)] = K > 0 ? draws.phiSums[static_cast<size_t>(i)] / K : 0.0;
    const std::vector<double> betaMeans(means.begin() + SLOT_BETA, means.end());
    // This is the DIC, twice the mean deviance less the deviance at the posterior means. With a
    // log likelihood of -100 at the means and -103 on average it is -200 + 412 = 212. Chains that
    // do not gather the likelihood add nothing.
    if (chain->LogLikelihoodInChain()) {
        const double meanLogLikelihood = K > 0 ? draws.logLikelihoodSum / K : 0.0;
        m_dicSum += 2.0 * chain->LogLikelihoodAt(betaMeans, means[SLOT_TAUPSI], phiMeans) - 4.0 * meanLogLikelihood;
    }
    // Goes back from block position to record through records; the division by the kept draws
    // waits for Evaluate.
    if (m_result.phiOutput) {
        for (int i = 0; i < n; ++i)
            m_phiSums[static_cast<size_t>(records[static_cast<size_t>(i)])] += draws.phiSums[static_cast<size_t>(i)];
        m_phiKept += K;
    }
    return true;
}

// The order matters: the slot means and the effects must be final before PredictRecords uses them,
// and the fit statistics need its predictions.
void CSpatialRegressionRun::Evaluate()
{
    CSpatialRegressionResult& r = m_result;
    r.slots = m_sums;
    for (CSummaryRow& row : r.slots)
        for (double& value : row)
            value /= r.weightSum;
    // Plain averages over the blocks, whatever their sizes.
    r.conditionDistance = m_conditionDistanceSum / r.blocks;
    r.conditionCD = m_conditionCDSum / r.blocks;
    r.dic = m_dicSum / r.blocks;
    const int N = r.data.ValidCount();
    if (r.phiOutput) {
        r.phi.assign(static_cast<size_t>(N), 0.0);
        for (int i = 0; i < N; ++i)
            r.phi[static_cast<size_t>(i)] = m_phiKept > 0 ? m_phiSums[static_cast<size_t>(i)] / m_phiKept : 0.0;
    }
    m_model.PredictRecords(m_settings, r);
    m_model.FitStatistics(m_settings, r);
}

// The report's sections after the last block.
void ReportResults(CReportWriter& report, const CSpatialModel& model, const CRegressionSettings& s,
    const CSpatialRegressionResult& result)
{
    const SpatialRegParams& params = s.spatialParams;
    CSpatialReportInput in;
    in.modelName = model.ModelName(s);
    in.decay = params.decay;
    in.decayName = DecayName(params.decay);
    in.form = s.spatialModel;
    in.iterations = s.iterations;
    in.burnIn = s.burnIn;
    in.blocks = result.blocks;
    // A single block shows its true size; with several, the report shows the size asked for here
    // and the average reached in the next field.
    in.blockSize = result.blocks == 1 ? static_cast<int>(result.blockRecords[0].size()) : s.blockSize;
    in.averageBlockSize = result.weightSum / result.blocks;
    in.dic = result.dic;
    in.fit = result.fit;
    in.taupsi = result.slots[SLOT_TAUPSI][SUM_MEAN];
    in.conditionDistance = result.conditionDistance;
    in.conditionCD = result.conditionCD;
    const int N = result.data.ValidCount();
    const int ncoef = result.ncoef;
    in.coefficientDf = N - ncoef - 1;
    // The square root of the average block size over N: blocks averaging 400 of 10,000 records
    // give sqrt(0.04) = 0.2, and one block with all records gives 1.
    in.adjustment = std::sqrt(result.weightSum / (static_cast<double>(result.blocks) * N));
    in.exposure = s.exposure;
    in.exposureName = s.exposureVariable;
    in.expanded = s.expandedOutput;
    auto rowOf = [&](int slot, const std::string& name) {
        const CSummaryRow& row = result.slots[static_cast<size_t>(slot)];
        CCoefficientRow c;
        c.name = name;
        c.mean = row[SUM_MEAN];
        c.sd = row[SUM_SD];
        c.mcError = row[SUM_MC_ERROR];
        c.gr = row[SUM_GR];
        return c;
    };
    // Copies the columns from SUM_PERCENTILES to the end of the row, so a summary row may have at
    // most 11 of them, the size of p.
    auto percentiles = [&](int slot) {
        std::array<double, 11> p {};
        const CSummaryRow& row = result.slots[static_cast<size_t>(slot)];
        std::copy(row.begin() + SUM_PERCENTILES, row.end(), p.begin());
        return p;
    };
    for (int j = 0; j < ncoef; ++j) {
        // Shifts by one when there is an intercept: coefficient 2 is then independentVariables[1],
        // without one it is independentVariables[2].
        const std::string name = (s.intercept && j == 0)
            ? "Intercept"
            : s.independentVariables[static_cast<size_t>(j - (s.intercept ? 1 : 0))];
        in.coefficients.push_back(rowOf(SLOT_BETA + j, name));
        in.coefficientPercentiles.push_back(percentiles(SLOT_BETA + j));
    }
    in.meanPhi = rowOf(SLOT_MEANPHI, "");
    in.rho = rowOf(SLOT_RHO, "");
    in.tauphi = rowOf(SLOT_TAUPHI, "");
    in.meanPhiPercentiles = percentiles(SLOT_MEANPHI);
    in.rhoPercentiles = percentiles(SLOT_RHO);
    in.tauphiPercentiles = percentiles(SLOT_TAUPHI);
    in.alpha = params.alpha;
    in.alphaUnitName = MeasureUnitName(params.alphaUnit, false);
    in.searchDistance = params.searchDistance;
    in.searchUnitName = MeasureUnitName(params.searchDistanceUnit, false);
    // Called when the common fields are filled and before the lines are made, so a model can add
    // to the input or replace what is set above.
    model.CompleteReport(in, result);
    for (const std::string& line : SpatialReportLines(in))
        report.Line("%s", line.c_str());
    if (result.phiOutput && !result.ids.usable)
        report.Line(" The ID field is missing: the Phi table numbers the records from 1.");
}

// A name of only spaces counts as no output, even when an output type is chosen.
bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

void Lines(CReportWriter& report, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        report.Line("%s", line.c_str());
}

} // namespace

// Pairs each model of the page with its class name and routine definition; a new spatial model has
// to be added here to be started from the page.
CRegressionModelClasses SpatialRegressionClasses()
{
    using M = RegressionModel;
    return {{M::SpatialPoisson, RoutineOf("CCalcSpatialRegression", kSpatialRegressionRoutine)},
        {M::SpatialNormal, RoutineOf("CCalcSpatialRegressionLinear", kSpatialRegressionLinearRoutine)},
        {M::SpatialPoissonLognormal, RoutineOf("CCalcSpatialRegressionLognormal", kSpatialRegressionLognormalRoutine)},
        {M::SpatialLogit, RoutineOf("CCalcSpatialRegressionLogit", kSpatialRegressionLogitRoutine)}};
}

// beta is overwritten in every case, and after a false return it may be partly filled. Pieces are
// not checked as numbers: atof reads text that is no number as 0.
bool ParseBetaValues(const std::string& text, int ncoef, std::vector<double>& beta)
{
    beta.assign(static_cast<size_t>(std::max(ncoef, 0)), 0.0);
    const std::string all = TrimWhitespace(text);
    if (all.empty())
        return true;
    int count = 0;
    size_t start = 0;
    // The end position itself is allowed, so that a trailing comma still yields one last empty
    // piece. For "0.5,1," with two coefficients, that piece starts at 6, the length of the text.
    while (start <= all.size()) {
        const size_t comma = all.find(',', start);
        const std::string piece
            = TrimWhitespace(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        const bool last = comma == std::string::npos;
        // Only an empty piece at the very end is dropped; in "1,,3" the middle one counts and
        // becomes 0, giving three values.
        if (!(last && piece.empty() && count > 0)) {
            if (count >= ncoef)
                return false;
            beta[static_cast<size_t>(count++)] = std::atof(piece.c_str());
        }
        if (last)
            break;
        start = comma + 1;
    }
    // Too many values have already returned false in the loop, so this catches too few.
    return count == ncoef;
}

std::unique_ptr<CSpatialChain> CSpatialModel::MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    return std::make_unique<CSpatialChain>(rates, uniform);
}

// A form other than these two gives an empty name.
std::string CSpatialModel::ModelName(const CRegressionSettings& settings) const
{
    const SpatialTerm form = settings.spatialModel;
    return form == SpatialTerm::Car ? "Poisson-Gamma-CAR" : form == SpatialTerm::Sar ? "Poisson-Gamma-SAR" : "";
}

// Needs the slots as averages, so it is valid only once Evaluate has divided them. An intercept of
// 0.5, a coefficient of 0.2 on a value of 3 and an effect of 0.1 give 1.2.
double SpatialLinearPredictor(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record, bool effect)
{
    const CRegressionData& data = result.data;
    const int offset = settings.intercept ? 1 : 0;
    double eta = settings.intercept ? result.slots[SLOT_BETA][SUM_MEAN] : 0.0;
    for (size_t j = 0; j < data.x.size(); ++j)
        eta += data.x[j][record] * result.slots[SLOT_BETA + offset + j][SUM_MEAN];
    // After several blocks there is no effect per record, so every record gets the same mean
    // effect.
    if (effect)
        eta += result.phiOutput ? result.phi[record] : result.slots[SLOT_MEANPHI][SUM_MEAN];
    return eta;
}

// Goes through the virtual Prediction, so a model that changes only the formula keeps this loop.
// Residuals are observed minus predicted: 5 observed and 3.2 predicted give 1.8.
void CSpatialModel::PredictRecords(const CRegressionSettings& settings, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    result.predicted.assign(static_cast<size_t>(N), 0.0);
    result.residuals.assign(static_cast<size_t>(N), 0.0);
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        const double pred = Prediction(settings, result, r);
        result.predicted[r] = pred;
        result.residuals[r] = data.y[r] - pred;
    }
}

double CSpatialModel::Prediction(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const
{
    double pred = SafeExp(SpatialLinearPredictor(settings, result, record, true));
    // Multiplying after the exponential equals adding the log of the exposure before it, which is
    // why the raw exposure is used: a predictor of 0 with an exposure of 250 predicts 250.
    if (settings.exposure)
        pred *= result.data.rawExposure[record];
    return pred;
}

void CSpatialModel::FitStatistics(const CRegressionSettings&, CSpatialRegressionResult& result) const
{
    result.fit
        = NegativeBinomialFit(result.data.y, result.predicted, result.slots[SLOT_TAUPSI][SUM_MEAN], result.ncoef + 1);
}

CSpatialRegressionResult RunSpatialRegression(const CSpatialRun& run, const CRoutineInputs& inputs,
    const CRegressionSettings& settings, CExecutor& executor, CProgress& progress)
{
    return CSpatialRegressionRun(run, inputs, settings, executor, progress).Run();
}

// Works from the stored result alone, so the block lines carry the times recorded during the run.
// Reader and block lines come before any error, and a stopped run ends after them without results.
void ReportSpatialRegression(CReportWriter& report, const CSpatialModel& model, const CRegressionSettings& settings,
    const CSpatialRegressionResult& result, std::time_t startTime)
{
    if (result.started)
        report.WithStyle(TimeLineStyle(19)).StartTimeAt(startTime);
    Lines(report, result.readerLines);
    for (size_t b = 0; b < result.blockRuns.size(); ++b) {
        report.Line(" Sample number: ......... %d.", static_cast<int>(b) + 1);
        report.Line(" The number of cases: ......... %d.", result.blockRuns[b].cases);
        report.WithStyle(TimeLineStyle(21)).StartTimeAt(result.blockRuns[b].start);
    }
    // A refusal ends the report here, ahead of any lines under the banner.
    if (!result.refusal.empty()) {
        report.Blank();
        report.Line("    Error! %s", result.refusal.c_str());
        return;
    }
    Lines(report, result.failure);
    if (result.computed)
        ReportResults(report, model, settings, result);
}

void WriteSpatialTables(CReportWriter& report, const CRegressionSettings& s, const CSpatialRegressionResult& result,
    const CSpatialTables& tables)
{
    if (!result.computed)
        return;
    std::vector<std::string> failure;
    // Clears the lines after printing, so one table's error is not printed again with the next
    // table's.
    const auto show = [&]() {
        Lines(report, failure);
        failure.clear();
    };
    // The Phi table is tried first because its failure skips the others; without effects, or with
    // no file chosen, control goes straight to the else branch.
    if (result.phiOutput && Requested(s.phiOutput)
        && !WritePhiTable(
            PrefixFileName(TrimWhitespace(s.phiOutput.fileName), "Phi"), result.ids, result.phi, failure)) {
        show();
        // Returning here leaves out the end-time line; otherwise control falls through to it.
        if (tables.phiFailureEndsRun)
            return;
    } else {
        if (Requested(s.resultOutput) && !tables.records(TrimWhitespace(s.resultOutput.fileName), result, failure))
            show();
        if (Requested(s.coefficientOutput)) {
            std::vector<double> means;
            for (int j = 0; j < result.ncoef; ++j)
                means.push_back(result.slots[static_cast<size_t>(SLOT_BETA + j)][SUM_MEAN]);
            const double phi = result.slots[SLOT_MEANPHI][SUM_MEAN];
            // The mean effect is passed only when effects per record were not kept, in step with
            // the flag, which tells a reader of the table which case applies.
            if (!WriteRegCoeffTable(PrefixFileName(TrimWhitespace(s.coefficientOutput.fileName), "RegCoeff"),
                    s.intercept, s.independentVariables, means, result.phiOutput ? nullptr : &phi,
                    SpatialCoefficientFlag(result), failure))
                show();
        }
    }
    report.Blank();
    report.WithStyle(TimeLineStyle(19)).EndTime();
}

void WriteSpatialRegressionTables(
    CReportWriter& report, const CRoutineInputs&, const CRegressionSettings& s, const CSpatialRegressionResult& result)
{
    // The false at the end lets the report close with its end time even when the Phi table could
    // not be written.
    const CSpatialTables tables {
        [](const std::string& fileName, const CSpatialRegressionResult& r, std::vector<std::string>& failure) {
            return WriteRegOutTable(PrefixFileName(fileName, "RegOut"), r.data, r.predicted, r.residuals, failure,
                "PREDICTED", "RESIDUAL", true);
        },
        false};
    WriteSpatialTables(report, s, result, tables);
}

int SpatialCoefficientFlag(const CSpatialRegressionResult& result)
{
    return result.phiOutput ? 2 : 1;
}

void SpatialResidualGraph(CGraphData& graph, const CSpatialRegressionResult& result)
{
    // An uncomputed run gives a count of 0, so the graph is filled with no points.
    const int n = result.computed ? static_cast<int>(result.predicted.size()) : 0;
    FillResidualGraph(graph, n, result.residuals.data(), result.predicted.data());
}

// Looks at the refusal only; a run that ended with lines under the error banner is not marked
// failed by this.
bool SpatialRegressionRefused(const CSpatialRegressionResult& result)
{
    return !result.refusal.empty();
}

// Uses the base class itself as the model, so its default methods are the Poisson-Gamma behaviour
// and changing one also affects each model that does not override it.
const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionRoutine
    = SpatialRegressionRoutineOf<CSpatialModel>();
