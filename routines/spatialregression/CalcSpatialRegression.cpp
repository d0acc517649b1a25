#include "routines/spatialregression/CalcSpatialRegression.h"
#include "data/StringUtil.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <unistd.h>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RowJobs.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/PointListSource.h"
#include "data/statistics/Distributions.h"
#include "platform/Random.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/RegressionClasses.h"
#include "routines/regression/RegressionReport.h"
#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLogit.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/spatialregression/SpatialWeights.h"

namespace {

constexpr int kMaxBlockDraws = 100;


double PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

const char* DecayName(int decay)
{
    switch (decay) {
    case 0:
        return "Negative exponential";
    case 1:
        return "Restricted negative exponential";
    case 2:
        return "Contiguity";
    default:
        return "";
    }
}

}  // namespace

std::vector<CRoutineClass> SpatialRegressionClasses()
{
    return {RoutineOf<CCalcSpatialRegression, CRegressionSettings>("CCalcSpatialRegression"),
            RoutineOf<CCalcSpatialRegressionLinear, CRegressionSettings>("CCalcSpatialRegressionLinear"),
            RoutineOf<CCalcSpatialRegressionLognormal, CRegressionSettings>("CCalcSpatialRegressionLognormal"),
            RoutineOf<CCalcSpatialRegressionLogit, CRegressionSettings>("CCalcSpatialRegressionLogit"),
            RoutineOf<CCalcSpatialRegressionCOMPoisson, CRegressionSettings>("CCalcSpatialRegressionCOMPoisson")};
}

bool ParseBetaValues(const std::string& text, int ncoef, std::vector<double>& beta)
{
    beta.assign(static_cast<size_t>(std::max(ncoef, 0)), 0.0);
    const std::string all = TrimWhitespace(text);
    if (all.empty())
        return true;
    int count = 0;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = all.find(',', start);
        const std::string piece = TrimWhitespace(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        const bool last = comma == std::string::npos;
        if (!(last && piece.empty() && count > 0)) {
            if (count >= ncoef)
                return false;
            beta[static_cast<size_t>(count++)] = std::atof(piece.c_str());
        }
        if (last)
            break;
        start = comma + 1;
    }
    return count == ncoef;
}

CCalcSpatialRegression::CCalcSpatialRegression(const CRegressionSettings& settings, const CRunContext& context)
    : m_settings(settings), m_runContext(context)
{
}

CCalcSpatialRegression::~CCalcSpatialRegression()
{
    if (m_rows)
        m_rows->RemoveConsumer(this);
}

void CCalcSpatialRegression::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Spatial regression";
    longName = "Spatial regression";
}

CResultPagePtr CCalcSpatialRegression::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph residual errors", "", "", ""});
}

std::string CCalcSpatialRegression::ModelName() const
{
    const int form = static_cast<int>(m_settings.spatialModel);
    return form == 1 ? "Poisson-Gamma-CAR" : form == 2 ? "Poisson-Gamma-SAR" : "";
}

std::unique_ptr<CSpatialChain> CCalcSpatialRegression::MakeChain()
{
    return std::make_unique<CSpatialChain>(m_rates, m_uniform);
}

void CCalcSpatialRegression::Fail(const std::vector<std::string>& lines)
{
    m_failed = true;
    m_bannerLines = lines;
}

void CCalcSpatialRegression::OnInit()
{
    m_message.clear();
    m_bannerLines.clear();
    m_failed = false;
    m_computed = false;
    m_arrived = false;
    m_block = 0;
    m_blockSizes.clear();
    m_blockRecords.clear();
    m_result = CSpatialRegressionResult();
    const CRegressionSettings& s = m_settings;
    const SpatialRegParams& params = s.spatialParams;
    const int form = static_cast<int>(s.spatialModel);
    m_ncoef = s.GetIndependentCount() + (s.intercept ? 1 : 0);
    if (!s.HasDependentVariable()) {
        m_message = " No dependent variable chosen.";
        return;
    }
    if (s.GetIndependentCount() == 0) {
        m_message = " No independent variables chosen.";
        return;
    }
    if (form != 1 && form != 2) {
        m_message = " No such regression model.";
        return;
    }
    m_message = ModelRefusal();
    if (!m_message.empty())
        return;
    if (params.alpha > 0.0) {
        m_message = "Alpha must be a negative number!";
        return;
    }
    if (!ParseBetaValues(params.betaText, m_ncoef, m_beta)) {
        Fail({ErrorBannerText(), "The number of beta values has to equal the number of independent variables",
              "plus the intercept term (if used)"});
        return;
    }
    if (s.exposure && s.exposureVariable.empty()) {
        Fail({ErrorBannerText(), "Select an exposure variable or uncheck the exposure/offset box"});
        return;
    }
    if (s.iterations <= s.burnIn) {
        m_message = "The number of iterations must be greater than the number of 'burn in' samples \n since the "
                    "final results are based on the samples beyond the 'burn in'";
        return;
    }
    if (s.dataFileIndex == s.otherIndex || s.dataFileIndex < 0) {
        m_message = " The spatial regression needs the records' locations: choose the Primary or Secondary data file.";
        return;
    }
    m_source = s.dataFileIndex == 0 ? GetData() : GetSecondData();
    if (!m_source) {
        m_message = " The spatial regression needs the records' locations: choose the Primary or Secondary data file.";
        return;
    }
    m_phiOutput = s.outputPhi && m_source->GetCount() <= s.blockThreshold;
    CReportWriter(*this, TimeLineStyle(19)).StartTime();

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
    request.cache = regOut || m_phiOutput;
    AdjustDataRequest(request);
    const std::string failure = ReadRegressionData(request, m_data, &GetEstimationLock());
    if (failure.empty() || m_data.fileRecords > 0) {
        PrintReaderHead();
        for (const std::string& line : DependentVariableLines(s.dependentVariable, m_data.ValidCount()))
            AddLine(line);
        if (ReaderPrintsDf())
            Printf(" Df:                                %d", m_data.ValidCount() - m_ncoef - 2);
        for (const std::string& line : SkippedRecordLines(m_data))
            AddLine(line);
    }
    if (!failure.empty()) {
        if (failure.rfind("The offset/exposure", 0) == 0)
            m_message = failure;
        else if (failure == kNonNumericValues)
            Fail({ErrorBannerText(), "Non-numerical values have been found in the selected fields.",
                  "Clean before running the routine."});
        else
            Fail({ErrorBannerText(), failure});
        return;
    }
    const int N = m_data.ValidCount();
    if (m_source->GetCount() != N) {
        Fail({ErrorBannerText(), Format("The data set has %d points but the data file has %d valid records.",
                                             m_source->GetCount(), N)});
        return;
    }
    // A dependent without an estimate and a singular design are refused
    // before any chain runs.
    std::string refusal = MLE::CheckDependent(m_data.y, s.dependentVariable, DependentNeed());
    if (refusal.empty())
        refusal = MLE::CheckDesign(m_data.x, s.independentVariables, s.intercept);
    if (!refusal.empty()) {
        Fail({ErrorBannerText(), TrimWhitespace(refusal)});
        return;
    }
    if (m_phiOutput) {
        m_ids = PhiIds(m_data, s.idVariable);
        m_phiSums.assign(static_cast<size_t>(N), 0.0);
        m_phiKept = 0;
    }
    // Blocks.
    m_blockSize = s.blockSize;
    m_keep = static_cast<double>(m_blockSize) / N;
    if (N > s.blockThreshold) {
        m_blocks = std::max(1, s.samplesDrawn);
    } else {
        m_blocks = 1;
        m_blockSize = N;
    }
    m_rates.Seed(CCalcRegression::kRateSeed);
    m_sums.assign(static_cast<size_t>(m_ncoef + SLOT_BETA), CSummaryRow{});
    m_weightSum = m_dicSum = m_conditionDistanceSum = m_conditionCDSum = 0.0;
    if (m_blocks == 1) {
        std::vector<int> all(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i)
            all[static_cast<size_t>(i)] = i;
        m_blockRecords.push_back(std::move(all));
        m_blockSizes.push_back(N);
        StartBlockRows(true);
    }
}

bool CCalcSpatialRegression::DrawBlock()
{
    const int N = m_data.ValidCount();
    for (int attempt = 0; attempt < kMaxBlockDraws; ++attempt) {
        std::vector<int> records = CCalcRegression::SampleRecords(N, m_keep);
        if (!records.empty()) {
            m_blockSizes.push_back(static_cast<int>(records.size()));
            m_blockRecords.push_back(std::move(records));
            return true;
        }
    }
    Fail({ErrorBannerText(), "No records were drawn for a block; increase the average block size."});
    return false;
}

CWeightDecay CCalcSpatialRegression::BlockDecay() const
{
    const SpatialRegParams& params = m_settings.spatialParams;
    CWeightDecay decay;
    decay.decay = params.decay;
    decay.alpha = params.alpha;
    decay.alphaFactor = m_blockSet->GetUnitFactor(params.alphaUnit);
    decay.searchDistance = params.searchDistance * m_blockSet->GetUnitFactor(params.searchDistanceUnit);
    decay.zeroDistance = params.zeroDistanceValue * m_blockSet->GetUnitFactor(params.zeroDistanceUnit);
    return decay;
}

bool CCalcSpatialRegression::StartBlockRows(bool queued)
{
    const std::vector<int>& records = m_blockRecords.back();
    const int n = static_cast<int>(records.size());
    const double bytes = BlockMatrixBytes(n);
    const double limit = m_memoryLimit > 0.0 ? m_memoryLimit : PhysicalMemory() / 2.0;
    if (limit > 0.0 && bytes > limit) {
        Fail({ErrorBannerText(), Format("A block of %d records needs %.1f GB; lower the block sampling threshold.",
                                             n, bytes / (1024.0 * 1024.0 * 1024.0))});
        return false;
    }
    CPointListSource list(n, m_source->GetCoordinateCode(), m_source->GetDistanceType(), m_source->GetDataUnit(),
                          m_source->GetTimeUnit());
    list.m_network = m_source->GetNetwork();
    for (const int r : records) {
        const CDataPoint* p = m_source->GetPoint(r);
        list.Add(p->x, p->y, p->x, p->y);
    }
    list.Clear();
    if (m_rows)
        m_rows->RemoveConsumer(this);
    m_blockSet = std::make_unique<CPointSet>(list);
    m_n = n;
    CRunOwner* owner = GetOwner();
    CRowJobHost* host = owner ? owner->GetRowJobHost() : nullptr;
    const auto* jobs = dynamic_cast<const CRowJobs*>(host);
    m_weights.Reset(n, BlockDecay(), jobs ? jobs->GetProcessorCount() : 0);
    if (queued) {
        m_rows = GetDistanceMatrix(*m_blockSet, *m_blockSet);
        m_rows->AddConsumer(host, this);
    } else {
        {
            // The routine's side of the rendezvous is ready: the rows' end runs the block.
            CSingleLock lock(&GetPageLock(), true);
            m_arrived = true;
        }
        m_rows = NewDistanceMatrix(*m_blockSet, *m_blockSet);
        m_rows->Restart(host, this);
    }
    return true;
}

void CCalcSpatialRegression::Calculate()
{
    if (!m_message.empty()) {
        ReportRefusal(*this, m_message);
        return;
    }
    if (m_failed) {
        ReportErrorBanner(*this, m_bannerLines);
        return;
    }
    if (IsStopRequested())
        return;
    SetProgress(0);
    if (m_blocks > 1) {
        ThreadSeedRandom(SeedClock() + GetSeed());
        if (!DrawBlock() || !StartBlockRows(false)) {
            ReportErrorBanner(*this, m_bannerLines);
            return;
        }
        return;
    }
    {
        CSingleLock lock(&GetPageLock(), true);
        if (!m_arrived) {
            m_arrived = true;
            return;
        }
    }
    RunBlock();
}

void CCalcSpatialRegression::ResetRowsDone(CRowIterator*) {}

void CCalcSpatialRegression::AddRow(CDistanceRow& row)
{
    const int i = row.GetIndex();
    if (i < 0 || i >= m_n)
        return;
    const CRowIterator* source = row.GetSource();
    m_weights.AddRow(i, row.GetValues(), std::min(row.GetCount(), m_n), source && source->IsSymmetric());
}

void CCalcSpatialRegression::NotifyRowsDone(CRowIterator*)
{
    CSingleLock lock(&GetPageLock(), true);
    if (!m_arrived) {
        m_arrived = true;
        return;
    }
    PostThreadMsg(WM_CALC_FINISH_ROWS);
}

void CCalcSpatialRegression::ReportRowError(const std::string& text)
{
    ReportError(text);
}

bool CCalcSpatialRegression::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message != WM_CALC_FINISH_ROWS)
        return CCalcThread::OnCalcMessage(message);
    RunBlock();
    return true;
}

void CCalcSpatialRegression::RunBlock()
{
    if (IsStopRequested() || m_failed || m_block >= m_blocks)
        return;
    const CRegressionSettings& s = m_settings;
    const SpatialRegParams& params = s.spatialParams;
    const int n = m_n;
    CSpatialBlock block;
    block.n = n;
    block.s = m_weights.Finish();
    block.w = m_weights.Data();
    {
        const CWeightSpectrum spectrum = WeightSpectrum(m_weights.Data(), block.s, n);
        m_conditionDistanceSum += spectrum.conditionDistance;
        m_conditionCDSum += spectrum.conditionCD;
        block.mu = spectrum.mu;
    }
    const std::vector<int>& records = m_blockRecords[static_cast<size_t>(m_block)];
    if (s.intercept)
        block.columns.emplace_back(static_cast<size_t>(n), 1.0);
    for (const auto& column : m_data.x) {
        std::vector<double> values(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = column[static_cast<size_t>(records[static_cast<size_t>(i)])];
        block.columns.push_back(std::move(values));
    }
    block.y.resize(static_cast<size_t>(n));
    block.exposure.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<size_t>(records[static_cast<size_t>(i)]);
        block.y[static_cast<size_t>(i)] = m_data.y[r];
        block.exposure[static_cast<size_t>(i)] = m_data.exposure[r];
    }

    Printf(" Sample number: ......... %d.", m_block + 1);
    Printf(" The number of cases: ......... %d.", n);
    CReportWriter(*this, TimeLineStyle(21)).StartTime();
    Flush();

    CSpatialChainSettings chainSettings;
    chainSettings.form = static_cast<int>(s.spatialModel);
    chainSettings.precisionForm = PrecisionForm();
    chainSettings.iterations = s.iterations;
    chainSettings.burnIn = s.burnIn;
    chainSettings.taupsi = StartingDispersion();
    chainSettings.tauphi = params.tauphi;
    chainSettings.rho = params.rho;
    std::unique_ptr<CSpatialChain> chain = MakeChain();
    CSpatialDraws draws;
    const int iterations = s.iterations;
    const int step = iterations / 100;
    const bool completed = chain->Run(block, chainSettings, m_beta, draws, [&](int t) {
        if (!m_phiOutput && (step == 0 || t % step == 0))
            SetProgress(static_cast<int>(static_cast<long long>(t) * 100 / iterations));
        return !IsStopRequested();
    });
    if (!completed) {
        AddLine("");
        AddLine(" The run was stopped before its chains were complete: no results.");
        SetProgress(0);
        Flush();
        return;
    }
    // The block's statistics, weighted by its size.
    const int K = draws.kept;
    std::vector<double> means(static_cast<size_t>(m_ncoef + SLOT_BETA));
    for (size_t slot = 0; slot < draws.chains.size(); ++slot) {
        const CSummaryRow row = SummarizeChain(draws.chains[slot].data(), K);
        for (int c = 0; c < SUM_COLUMNS; ++c)
            m_sums[slot][static_cast<size_t>(c)] += n * row[static_cast<size_t>(c)];
        means[slot] = row[SUM_MEAN];
    }
    m_weightSum += n;
    std::vector<double> phiMeans(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        phiMeans[static_cast<size_t>(i)] = K > 0 ? draws.phiSums[static_cast<size_t>(i)] / K : 0.0;
    const std::vector<double> betaMeans(means.begin() + SLOT_BETA, means.end());
    if (chain->LogLikelihoodInChain()) {
        const double meanLogLikelihood = K > 0 ? draws.logLikelihoodSum / K : 0.0;
        m_dicSum += 2.0 * chain->LogLikelihoodAt(betaMeans, means[SLOT_TAUPSI], phiMeans) - 4.0 * meanLogLikelihood;
    }
    if (m_phiOutput) {
        for (int i = 0; i < n; ++i)
            m_phiSums[static_cast<size_t>(records[static_cast<size_t>(i)])] += draws.phiSums[static_cast<size_t>(i)];
        m_phiKept += K;
    }
    ++m_block;
    if (m_block < m_blocks) {
        if (!DrawBlock() || !StartBlockRows(false)) {
            ReportErrorBanner(*this, m_bannerLines);
            return;
        }
        return;
    }
    Evaluate();
    Report();
    const bool written = WriteTables();
    m_computed = true;
    if (!written) {
        SetProgress(0);
        Flush();
        return;
    }
    AddLine("");
    CReportWriter(*this, TimeLineStyle(19)).EndTime();
    SetProgress(0);
    Flush();
}

void CCalcSpatialRegression::Evaluate()
{
    m_result.slots = m_sums;
    for (CSummaryRow& row : m_result.slots)
        for (double& value : row)
            value /= m_weightSum;
    m_result.conditionDistance = m_conditionDistanceSum / m_blocks;
    m_result.conditionCD = m_conditionCDSum / m_blocks;
    m_result.dic = m_dicSum / m_blocks;
    const int N = m_data.ValidCount();
    if (m_phiOutput) {
        m_result.phi.assign(static_cast<size_t>(N), 0.0);
        for (int i = 0; i < N; ++i)
            m_result.phi[static_cast<size_t>(i)] = m_phiKept > 0 ? m_phiSums[static_cast<size_t>(i)] / m_phiKept : 0.0;
    }
    PredictRecords();
    FitStatistics();
}

void CCalcSpatialRegression::PredictRecords()
{
    const int N = m_data.ValidCount();
    m_result.predicted.assign(static_cast<size_t>(N), 0.0);
    m_result.residuals.assign(static_cast<size_t>(N), 0.0);
    const int offset = m_settings.intercept ? 1 : 0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        double eta = m_settings.intercept ? m_result.slots[SLOT_BETA][SUM_MEAN] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            eta += m_data.x[j][r] * m_result.slots[SLOT_BETA + offset + j][SUM_MEAN];
        eta += m_phiOutput ? m_result.phi[r] : m_result.slots[SLOT_MEANPHI][SUM_MEAN];
        double pred = SafeExp(eta);
        if (m_settings.exposure)
            pred *= m_data.rawExposure[r];
        m_result.predicted[r] = pred;
        m_result.residuals[r] = m_data.y[r] - pred;
    }
}

void CCalcSpatialRegression::FitStatistics()
{
    m_result.fit = NegativeBinomialFit(m_data.y, m_result.predicted, m_result.slots[SLOT_TAUPSI][SUM_MEAN], m_ncoef + 1);
}

void CCalcSpatialRegression::Report()
{
    const CRegressionSettings& s = m_settings;
    const SpatialRegParams& params = s.spatialParams;
    CSpatialReportInput in;
    in.modelName = ModelName();
    in.decay = params.decay;
    in.decayName = DecayName(params.decay);
    in.form = static_cast<int>(s.spatialModel);
    in.iterations = s.iterations;
    in.burnIn = s.burnIn;
    in.blocks = m_blocks;
    in.blockSize = m_blocks == 1 ? m_blockSizes[0] : s.blockSize;
    in.averageBlockSize = m_weightSum / m_blocks;
    in.dic = m_result.dic;
    in.fit = m_result.fit;
    in.taupsi = m_result.slots[SLOT_TAUPSI][SUM_MEAN];
    in.conditionDistance = m_result.conditionDistance;
    in.conditionCD = m_result.conditionCD;
    const int N = m_data.ValidCount();
    in.coefficientDf = N - m_ncoef - 1;
    in.adjustment = std::sqrt(m_weightSum / (static_cast<double>(m_blocks) * N));
    in.exposure = s.exposure;
    in.exposureName = s.exposureVariable;
    in.expanded = s.expandedOutput;
    auto rowOf = [&](int slot, const std::string& name) {
        const CSummaryRow& row = m_result.slots[static_cast<size_t>(slot)];
        CCoefficientRow c;
        c.name = name;
        c.mean = row[SUM_MEAN];
        c.sd = row[SUM_SD];
        c.mcError = row[SUM_MC_ERROR];
        c.gr = row[SUM_GR];
        return c;
    };
    auto percentiles = [&](int slot) {
        std::array<double, 11> p{};
        const CSummaryRow& row = m_result.slots[static_cast<size_t>(slot)];
        std::copy(row.begin() + SUM_PERCENTILES, row.end(), p.begin());
        return p;
    };
    for (int j = 0; j < m_ncoef; ++j) {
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
    CompleteReport(in);
    for (const std::string& line : SpatialReportLines(in))
        AddLine(line);
    if (m_phiOutput && !m_ids.usable)
        AddLine(" The ID field is missing: the Phi table numbers the records from 1.");
}

bool CCalcSpatialRegression::WriteTables()
{
    const CRegressionSettings& s = m_settings;
    std::vector<std::string> failure;
    auto show = [&]() {
        for (const std::string& line : failure)
            AddLine(line);
        Flush();
        failure.clear();
    };
    if (m_phiOutput && s.phiOutput.code != OUTPUT_NONE && !TrimWhitespace(s.phiOutput.fileName).empty()) {
        if (!WritePhiTable(PrefixFileName(TrimWhitespace(s.phiOutput.fileName), "Phi"), m_ids, m_result.phi, failure)) {
            show();
            return true;
        }
    }
    if (s.resultOutput.code != OUTPUT_NONE && !TrimWhitespace(s.resultOutput.fileName).empty()) {
        if (!WriteSpatialRegOut(PrefixFileName(TrimWhitespace(s.resultOutput.fileName), "RegOut"), m_data,
                                m_result.predicted, m_result.residuals, failure))
            show();
    }
    if (s.coefficientOutput.code != OUTPUT_NONE && !TrimWhitespace(s.coefficientOutput.fileName).empty()) {
        std::vector<double> means;
        for (int j = 0; j < m_ncoef; ++j)
            means.push_back(m_result.slots[static_cast<size_t>(SLOT_BETA + j)][SUM_MEAN]);
        const double phi = m_result.slots[SLOT_MEANPHI][SUM_MEAN];
        if (!WriteRegCoeffTable(PrefixFileName(TrimWhitespace(s.coefficientOutput.fileName), "RegCoeff"), s.intercept,
                                s.independentVariables, means, m_phiOutput ? nullptr : &phi, CoefficientFlag(),
                                failure))
            show();
    }
    return true;
}

void CCalcSpatialRegression::Cleanup()
{
    m_weights.Release();
    CCalcThread::Cleanup();
}

void CCalcSpatialRegression::FillResidualGraph(CGraphData& graph) const
{
    const int n = m_computed ? static_cast<int>(m_result.predicted.size()) : 0;
    ::FillResidualGraph(graph, n, m_result.residuals.data(), m_result.predicted.data());
}

void CCalcSpatialRegression::ShowGraph(int)
{
    CGraphData graph;
    FillResidualGraph(graph);
    if (CResultPageLink* page = GetResultPage())
        page->ShowGraph(graph);
}
