#pragma once
// The routine "Regression": a Poisson-Gamma count regression fitted by Markov
// chain Monte Carlo on a dBase table named by the Regression I page. It reads
// the dependent and independent variables of the records whose X and Y pass
// the Primary File page's missing-value rules, draws random blocks of records
// for large tables, runs a slice-sampling chain on each block, reports the
// posterior summaries, fit statistics and error measures, and writes the
// RegOut and RegCoeff tables. Its page has a button for the residual graph.
//
// Three random streams: the sampler's own uniform stream (restarted from
// seed 1 every run), the rate stream (seeded with 3949293) and the routine
// thread's generator, seeded once per run, for the block draws; a run with
// the same seed draws the same chains.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/statistics/Random.h"
#include "mle/DesignCheck.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/PoissonGammaModel.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionSettings.h"

class CGraphData;

class CCalcRegressionLinear;

// What a run of the chains gives, at the posterior means: the coefficients
// (intercept first), the dispersion (phi; the variance s2 of the normal
// model, nu of the Conway-Maxwell model), each valid record's prediction and
// residual, the fit statistics and DIC; the normal model's R square.
struct CMcmcRegressionResult {
    std::vector<double> means;
    double phi = 0.0;
    std::vector<double> predicted;
    std::vector<double> residuals;
    CCountFit fit;
    double dic = 0.0;
    double rSquare = 0.0;
};

class CCalcRegression : public CCalcThread {
public:
    static constexpr long kRateSeed = 3949293;

    explicit CCalcRegression(const CRegressionSettings& settings);
    ~CCalcRegression() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;

    // The first validation or reading failure; empty when all is well.
    const std::string& GetMessage() const { return m_strMessage; }
    const CRegressionData& GetData() const { return m_data; }
    int GetBlockCount() const { return m_nBlocks; }
    int GetBlockSize() const { return m_nBlockSize; }
    const std::vector<int>& GetBlockCases() const { return m_blockCases; }
    // The records (rows of the valid records) of each block drawn.
    const std::vector<std::vector<int>>& GetBlockRecords() const { return m_blockRecords; }
    const CPosteriorSummary& GetSummary() const { return m_summary; }
    const CMcmcRegressionResult& GetResult() const { return m_result; }
    const std::vector<double>& GetPredicted() const { return m_result.predicted; }
    const std::vector<double>& GetResiduals() const { return m_result.residuals; }
    const std::vector<double>& GetPosteriorMeans() const { return m_result.means; }
    double GetPhi() const { return m_result.phi; }
    const CCountFit& GetFit() const { return m_result.fit; }
    double GetDic() const { return m_result.dic; }
    // The mean of the per-draw log-likelihoods of the last block.
    double GetLastMeanLogLikelihood() const { return m_lastMeanLogLikelihood; }
    bool IsComputed() const { return m_bComputed; }
    // The residual graph as the button shows it.
    void FillResidualGraph(CGraphData& graph) const;
    // Keeps the kept draws of the last block (row 0 phi, then the
    // coefficients) for GetLastDraws.
    void KeepDraws(bool keep) { m_bKeepDraws = keep; }
    const CBlockDraws& GetLastDraws() const { return m_lastDraws; }
    // The threads of the density passes (0, as runs have it: the hardware's
    // count); tests and benchmarks set them.
    void SetDensityThreads(int threads) { m_nThreads = threads; }
    // Density evaluations of the last run.
    long long GetDensityEvaluations() const { return m_evaluations; }

    // Which valid records a block keeps: each with probability p, by the
    // routine thread's generator (RandomFraction = rand / THREAD_RAND_MAX).
    static std::vector<int> SampleRecords(int n, double keep);

protected:
    // What the models differ in: the model of the chains, the fit at the
    // posterior means, the report's model line and extra statistics, and
    // what the reader does with the dependent and exposure values.
    virtual std::unique_ptr<CMcmcBlockModel> MakeModel(CDensityPool& pool);
    virtual void Evaluate();
    virtual const char* ModelName() const { return "Poisson - Gamma - no spatial autocorrelation"; }
    virtual void CompleteReport(CMcmcReportInput&) const {}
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
    // than an exposure of 0) are printed under the error banner instead of
    // as "    Error! %s".
    virtual bool BannerFailures() const { return false; }
    // The exposure option without a variable alone under the banner.
    virtual bool BannerExposureFailure() const { return BannerFailures(); }
    // Lines of the reader's report before " DepVar:" (none here).
    virtual void PrintReaderHead() {}
    // Called when a block's chain has completed, before the statistics at
    // the block's posterior means (records: the block's valid records).
    virtual void BlockCompleted(CMcmcBlockModel&, const std::vector<int>&) {}
    // The report from the frame's input.
    virtual std::vector<std::string> ReportLines(const CMcmcReportInput& input) const;

    void ValidateSettings();
    void ReadData();
    void PlanBlocks();
    CMcmcBlock MakeBlock(const std::vector<int>& records) const;
    bool RunChains();
    void Report();
    // RegOut and RegCoeff; frames that write other tables replace it.
    virtual void WriteTables();

    CRegressionSettings m_settings;
    int m_nThreads = 0;
    std::string m_strMessage;
    int m_k = 0;
    CRegressionData m_data;
    int m_nBlocks = 1;
    int m_nBlockSize = 0;
    double m_keep = 1.0;
    std::vector<int> m_blockCases;
    std::vector<std::vector<int>> m_blockRecords;
    CRandomGenerator m_rates;
    CSliceUniformStream m_uniform;
    CPosteriorSummary m_summary;
    double m_dicSum = 0.0;
    double m_lastMeanLogLikelihood = 0.0;
    CMcmcRegressionResult m_result;
    bool m_bComputed = false;
    long long m_evaluations = 0;
    bool m_bKeepDraws = false;
    CBlockDraws m_lastDraws;
};
