#include "routines/regression/CalcRegression.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "data/statistics/Distributions.h"
#include "mle/DesignCheck.h"
#include "platform/Random.h"
#include "routines/regression/CalcRegressionCOMPoisson.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLogit.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/CalcRegressionSkewness.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/regression/CalcRegressionOverdispersedLogit.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/RegressionClasses.h"
#include "routines/regression/RegressionReport.h"

namespace {
const char* const kExposureWithoutVariable = "Select an exposure variable or uncheck the exposure/offset box";
}  // namespace

std::vector<CRoutineClass> RegressionClasses()
{
    using S = CRegressionSettings;
    // CCalcRegressionCOMPoisson and CCalcRegressionOverdispersedLogit are
    // registered, though no setting of the page selects them.
    return {RoutineOf<CCalcRegression, S>("CCalcRegression"),
        RoutineOf<CCalcRegressionLinear, S>("CCalcRegressionLinear"),
        RoutineOf<CCalcRegressionLogit, S>("CCalcRegressionLogit"),
        RoutineOf<CCalcRegressionCOMPoisson, S>("CCalcRegressionCOMPoisson"),
        RoutineOf<CCalcRegressionLognormal, S>("CCalcRegressionLognormal"),
        RoutineOf<CCalcRegressionOverdispersedLogit, S>("CCalcRegressionOverdispersedLogit"),
        RoutineOf("CCalcRegressionTripGeneration", kMleRegressionRoutine),
        RowRoutineOf("CCalcRegressionSkewness", kRegressionDiagnosticsRoutine),
        RoutineOf("CCalcRegressionMakePrediction", kRegressionMakePredictionRoutine)};
}

CCalcRegression::CCalcRegression(const CRegressionSettings& settings) : m_settings(settings) {}

CCalcRegression::~CCalcRegression() = default;

void CCalcRegression::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Regression";
    longName = "Regression";
}

CResultPagePtr CCalcRegression::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({kResidualGraphButton, "", "", ""});
}

void CCalcRegression::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    m_strMessage.clear();
    m_data = CRegressionData();
    m_blockCases.clear();
    m_blockRecords.clear();
    m_result.predicted.clear();
    m_result.residuals.clear();
    m_result.means.clear();
    m_bComputed = false;
    m_k = m_settings.GetIndependentCount() + (m_settings.intercept ? 1 : 0);
    ValidateSettings();
    if (!m_strMessage.empty())
        return;
    CReportWriter(*this, TimeLineStyle(19)).StartTime();
    ReadData();
    if (!m_strMessage.empty())
        return;
    PlanBlocks();
    m_rates.Seed(kRateSeed);
}

void CCalcRegression::ValidateSettings()
{
    if (!m_settings.HasDependentVariable())
        m_strMessage = " No dependent variable chosen.";
    else if (m_settings.GetIndependentCount() == 0)
        m_strMessage = " No independent variables chosen.";
    else if (m_settings.exposure && m_settings.exposureVariable.empty())
        m_strMessage = kExposureWithoutVariable;
    else if (m_settings.burnIn >= m_settings.iterations)
        m_strMessage = "The number of iterations must be greater than the number of 'burn in' samples \n since the "
                       "final results are based on the samples beyond the 'burn in'";
}

void CCalcRegression::ReadData()
{
    CRegressionDataRequest request;
    request.path = m_settings.dataFileName;
    request.dependent = m_settings.dependentVariable;
    request.independents = m_settings.independentVariables;
    request.exposure = m_settings.exposure && UsesExposure();
    request.wholeDependent = WholeDependent();
    request.refuseNegative = RefusesNegativeDependent();
    request.checkExposure = ChecksExposure();
    request.exposureName = m_settings.exposureVariable;
    request.xColumn = m_settings.xColumn;
    request.yColumn = m_settings.yColumn;
    request.xMissingRule = m_settings.xMissingRule;
    request.yMissingRule = m_settings.yMissingRule;
    request.cache = m_settings.resultOutput.code != OUTPUT_NONE && !m_settings.resultOutput.fileName.empty();
    m_strMessage = ReadRegressionData(request, m_data, &GetEstimationLock());
    // The lines of a completed reading (also when it found nothing to use).
    if (m_strMessage.empty() || m_data.fileRecords > 0) {
        const int n = m_data.ValidCount();
        PrintReaderHead();
        for (const std::string& line : DependentVariableLines(m_settings.dependentVariable, n))
            AddLine(line);
        if (ReaderPrintsDf())
            Printf(" Df:                                %d", n - m_k - 1);
        for (const std::string& line : SkippedRecordLines(m_data))
            AddLine(line);
    }
    // A dependent without an estimate and a singular design are refused
    // before any chain runs.
    if (m_strMessage.empty())
        m_strMessage = MLE::CheckDependent(m_data.y, m_settings.dependentVariable, DependentNeed());
    if (m_strMessage.empty())
        m_strMessage = MLE::CheckDesign(m_data.x, m_settings.independentVariables, m_settings.intercept);
}

void CCalcRegression::PlanBlocks()
{
    const int n = m_data.ValidCount();
    m_nBlockSize = m_settings.blockSize;
    m_keep = n > 0 ? static_cast<double>(m_nBlockSize) / n : 1.0;
    if (static_cast<unsigned>(n) > static_cast<unsigned>(m_settings.blockThreshold)) {
        // A plan of no blocks would leave nothing to summarise.
        m_nBlocks = std::max(1, m_settings.samplesDrawn);
    } else {
        m_nBlocks = 1;
        m_nBlockSize = n;
    }
    m_blockCases.assign(static_cast<size_t>(m_nBlocks), 0);
}

std::vector<int> CCalcRegression::SampleRecords(int n, double keep)
{
    std::vector<int> records;
    for (int i = 0; i < n; ++i) {
        const double fraction = static_cast<double>(ThreadRandom()) / THREAD_RAND_MAX;
        if (fraction <= keep)
            records.push_back(i);
    }
    return records;
}

CMcmcBlock CCalcRegression::MakeBlock(const std::vector<int>& records) const
{
    CMcmcBlock block;
    block.n = static_cast<int>(records.size());
    const size_t n = records.size();
    if (m_settings.intercept)
        block.columns.emplace_back(n, 1.0);
    for (const auto& column : m_data.x) {
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = column[static_cast<size_t>(records[i])];
        block.columns.push_back(std::move(values));
    }
    block.y.resize(n);
    block.exposure.resize(n);
    for (size_t i = 0; i < n; ++i) {
        block.y[i] = m_data.y[static_cast<size_t>(records[i])];
        block.exposure[i] = m_data.exposure[static_cast<size_t>(records[i])];
    }
    return block;
}

void CCalcRegression::Cleanup()
{
    m_data = CRegressionData();
    m_blockCases.clear();
    m_blockRecords.clear();
    CCalcThread::Cleanup();
}

bool CCalcRegression::RunChains()
{
    const int iterations = m_settings.iterations;
    const int burnIn = m_settings.burnIn;
    const int n = m_data.ValidCount();
    CDensityPool pool(m_nThreads);
    std::unique_ptr<CMcmcBlockModel> made = MakeModel(pool);
    CMcmcBlockModel& model = *made;
    CSliceChain chain(model, m_uniform);
    CBlockDraws draws;
    m_summary.Reset(m_k + 1);
    m_dicSum = 0.0;
    const long long total = static_cast<long long>(iterations) * m_nBlocks;
    const long long step = total / 100;
    long long counter = 0;
    for (int b = 0; b < m_nBlocks; ++b) {
        std::vector<int> records;
        if (m_nBlocks == 1) {
            records.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                records[static_cast<size_t>(i)] = i;
        } else {
            records = SampleRecords(n, m_keep);
        }
        Printf(" Sample number: ......... %d.", b + 1);
        Printf(" The number of cases: ......... %d.", static_cast<int>(records.size()));
        CReportWriter(*this, TimeLineStyle(21)).StartTime();
        Flush();
        m_blockCases[static_cast<size_t>(b)] = static_cast<int>(records.size());
        model.SetBlock(MakeBlock(records));
        m_blockRecords.push_back(std::move(records));
        const bool completed = RunBlockChain(model, chain, iterations, burnIn, draws, [&](int) {
            ++counter;
            if (step == 0 || counter % step == 0)
                SetProgress(static_cast<int>(counter * 100 / total));
            return !IsStopRequested();
        });
        // The model counts every pass of the run.
        m_evaluations = model.DensityEvaluations();
        if (!completed)
            return false;
        m_summary.AddBlock(draws, static_cast<double>(m_blockCases[static_cast<size_t>(b)]));
        if (m_bKeepDraws)
            m_lastDraws = draws;
        BlockCompleted(model, m_blockRecords.back());
        // A model without log-likelihoods in its chain has no DIC.
        if (!model.LogLikelihoodInChain())
            continue;
        // The block's DIC: the log-likelihood at the block's posterior means.
        const std::vector<double>& means = m_summary.LastBlockMeans();
        model.SetCoefficients(std::vector<double>(means.begin() + 1, means.end()));
        model.SetDispersion(means[0]);
        const double meanLogLikelihood = draws.kept > 0 ? draws.logLikelihoodSum / draws.kept : 0.0;
        m_dicSum += 2.0 * model.LogLikelihood() - 4.0 * meanLogLikelihood;
        m_lastMeanLogLikelihood = meanLogLikelihood;
    }
    m_summary.Finish();
    return true;
}

std::unique_ptr<CMcmcBlockModel> CCalcRegression::MakeModel(CDensityPool& pool)
{
    return std::make_unique<CPoissonGammaModel>(m_rates, pool);
}

void CCalcRegression::Evaluate()
{
    m_result.phi = m_summary.Row(0)[SUM_MEAN];
    m_result.means.assign(static_cast<size_t>(m_k), 0.0);
    for (int j = 0; j < m_k; ++j)
        m_result.means[static_cast<size_t>(j)] = m_summary.Row(j + 1)[SUM_MEAN];
    const int n = m_data.ValidCount();
    m_result.predicted.assign(static_cast<size_t>(n), 0.0);
    m_result.residuals.assign(static_cast<size_t>(n), 0.0);
    const int offset = m_settings.intercept ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        double eta = m_settings.intercept ? m_result.means[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            eta += m_data.x[j][s] * m_result.means[j + static_cast<size_t>(offset)];
        double mu = SafeExp(eta);
        if (m_settings.exposure)
            mu *= m_data.rawExposure[s];
        m_result.predicted[s] = mu;
        m_result.residuals[s] = m_data.y[s] - mu;
    }
    m_result.fit = NegativeBinomialFit(m_data.y, m_result.predicted, m_result.phi, m_k);
    m_result.dic = m_dicSum / m_nBlocks;
}

void CCalcRegression::Report()
{
    CMcmcReportInput in;
    in.modelName = ModelName();
    in.iterations = m_settings.iterations;
    in.burnIn = m_settings.burnIn;
    in.blocks = m_nBlocks;
    in.blockSize = m_nBlocks == 1 ? m_blockCases[0] : m_settings.blockSize;
    in.averageCases = m_summary.WeightSum() / m_nBlocks;
    in.dic = m_result.dic;
    in.fit = m_result.fit;
    in.phi = m_result.phi;
    in.coefficientDf = m_blockCases.back() - m_k - 1;
    const double n = m_data.ValidCount();
    in.adjustment = std::sqrt(m_summary.WeightSum() / (n * m_nBlocks));
    in.intercept = m_settings.intercept;
    in.exposure = m_settings.exposure;
    in.exposureName = m_settings.exposureVariable;
    in.expanded = m_settings.expandedOutput;
    for (int j = 0; j < m_k; ++j) {
        const CSummaryRow& row = m_summary.Row(j + 1);
        CCoefficientRow c;
        c.name = (m_settings.intercept && j == 0) ? "Intercept"
                                                  : m_settings.independentVariables[static_cast<size_t>(
                                                        j - (m_settings.intercept ? 1 : 0))];
        c.mean = row[SUM_MEAN];
        c.sd = row[SUM_SD];
        c.mcError = row[SUM_MC_ERROR];
        c.gr = row[SUM_GR];
        in.coefficients.push_back(c);
        std::array<double, 11> p{};
        std::copy(row.begin() + SUM_PERCENTILES, row.end(), p.begin());
        in.percentiles.push_back(p);
    }
    CompleteReport(in);
    for (const std::string& line : ReportLines(in))
        AddLine(line);
}

std::vector<std::string> CCalcRegression::ReportLines(const CMcmcReportInput& input) const
{
    return McmcReportLines(input);
}

void CCalcRegression::WriteTables()
{
    std::vector<std::string> failure;
    const COutputSelection& out = m_settings.resultOutput;
    if (out.code != OUTPUT_NONE && !out.fileName.empty()) {
        if (!WriteRegOutTable(PrefixFileName(out.fileName, "RegOut"), m_data, m_result.predicted, m_result.residuals,
                              failure)) {
            for (const std::string& line : failure)
                AddLine(line);
            Flush();
        }
    }
    failure.clear();
    const COutputSelection& coefficients = m_settings.coefficientOutput;
    if (coefficients.code != OUTPUT_NONE && !coefficients.fileName.empty()) {
        if (!WriteRegCoeffTable(PrefixFileName(coefficients.fileName, "RegCoeff"), m_settings.intercept,
                                m_settings.independentVariables, m_result.means, nullptr, 0, failure)) {
            for (const std::string& line : failure)
                AddLine(line);
            Flush();
        }
    }
}

namespace {

bool IsBannerFailure(const std::string& message)
{
    return message == kExposureWithoutVariable || message == "Data file is empty." ||
           message == "No selected field." || message == kNonNumericValues || message == "No valid records.";
}

}  // namespace

void CCalcRegression::Calculate()
{
    if (!m_strMessage.empty() && ((BannerFailures() && IsBannerFailure(m_strMessage)) ||
                                  (BannerExposureFailure() && m_strMessage == kExposureWithoutVariable))) {
        if (m_strMessage == kNonNumericValues)
            ReportErrorBanner(*this, {"Non-numerical values have been found in the selected fields.",
                                      "Clean before running the routine."});
        else
            ReportErrorBanner(*this, {m_strMessage});
        return;
    }
    if (!m_strMessage.empty()) {
        ReportRefusal(*this, m_strMessage);
        return;
    }
    if (IsStopRequested())
        return;
    SetProgress(0);
    // The block draws continue one stream through the run.
    ThreadSeedRandom(SeedClock() + GetSeed());
    m_uniform.Restart();
    m_evaluations = 0;
    if (!RunChains()) {
        // Stopped: the chain ended early and nothing is reported or written.
        AddLine("");
        AddLine(" The run was stopped before its chains were complete: no results.");
        SetProgress(0);
        Flush();
        return;
    }
    Evaluate();
    Report();
    WriteTables();
    m_bComputed = true;
    AddLine("");
    CReportWriter(*this, TimeLineStyle(19)).EndTime();
    SetProgress(0);
    Flush();
}

void CCalcRegression::FillResidualGraph(CGraphData& graph) const
{
    const int n = m_bComputed ? static_cast<int>(m_result.predicted.size()) : 0;
    ::FillResidualGraph(graph, n, m_result.residuals.data(), m_result.predicted.data());
}

void CCalcRegression::ShowGraph(int button)
{
    if (button != 0)
        return;
    CGraphData graph;
    FillResidualGraph(graph);
    if (CResultPageLink* page = GetResultPage())
        page->ShowGraph(graph);
}
