#pragma once
// "Spatial regression": the Poisson-Gamma regression of a count on
// independent variables with a spatial random effect per record (CAR or SAR
// form over distance-decay weights between the records' locations), fitted
// by Markov chain Monte Carlo block by block.
//
// The records come from the dBase table of the Regression I page; their
// locations are the points of the primary or secondary data set (record i of
// the valid records is point i). Up to the block sampling threshold one block
// holds every record; above it, blocks of records are drawn at random (the
// routine thread's generator, seeded once per run). Each block's distances
// arrive as rows from the run controller's row workers; when the rows of a
// block have all arrived the block runs on the routine thread (a posted
// WM_CALC_FINISH_ROWS), after the routine's own start, whichever comes
// last. After the last block: the report, the "Phi", "RegOut" and "RegCoeff"
// tables and the residual graph.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"
#include "data/statistics/Random.h"
#include "mle/DesignCheck.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionSettings.h"
#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialReport.h"
#include "routines/spatialregression/SpatialTables.h"
#include "routines/spatialregression/SpatialWeights.h"

class CGraphData;
class CPointSet;

// The routine classes of the spatial regressions.
std::vector<CRoutineClass> SpatialRegressionClasses();

// What a completed run gives.
struct CSpatialRegressionResult {
    // Slot rows of the block-size-weighted estimates (SLOT_TAUPSI ..).
    std::vector<CSummaryRow> slots;
    std::vector<double> predicted;
    std::vector<double> residuals;
    // The posterior means of each valid record's effect (Phi output only).
    std::vector<double> phi;
    CCountFit fit;
    // The normal model's R square (0 for the others).
    double rSquare = 0.0;
    double dic = 0.0;
    double conditionDistance = 0.0;
    double conditionCD = 0.0;
};

class CCalcSpatialRegression : public CCalcThread, public CRowReceiver {
public:
    CCalcSpatialRegression(const CRegressionSettings& settings, const CRunContext& context);
    ~CCalcSpatialRegression() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void Calculate() override;
    void Cleanup() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;

    // --- the row receiver ---
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    void NotifyRowsDone(CRowIterator* source) override;
    void ReportRowError(const std::string& text) override;

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;

public:

    // Runs the current block and, after the last one, the report and the
    // tables (the routine thread).
    virtual void RunBlock();

    // --- what tests read ---
    const std::string& GetMessage() const { return m_message; }
    int GetBlockCount() const { return m_blocks; }
    const std::vector<int>& GetBlockSizes() const { return m_blockSizes; }
    const std::vector<std::vector<int>>& GetBlockRecords() const { return m_blockRecords; }
    bool IsComputed() const { return m_computed; }
    const CSpatialRegressionResult& GetResult() const { return m_result; }
    const CRegressionData& GetRegressionData() const { return m_data; }
    void FillResidualGraph(CGraphData& graph) const;
    // The memory a block's n x n arrays may take (0: half the physical memory).
    void SetMemoryLimit(double bytes) { m_memoryLimit = bytes; }

protected:
    // --- what the variants change ---
    virtual std::unique_ptr<CSpatialChain> MakeChain();
    virtual std::string ModelName() const;
    virtual int CoefficientFlag() const { return m_phiOutput ? 2 : 1; }
    // The form runs through the precision path (SAR always).
    virtual bool PrecisionForm() const { return false; }
    // How the records are read (the count models: whole dependents, the
    // exposure checked).
    virtual void AdjustDataRequest(CRegressionDataRequest&) const {}
    // What the model needs of its dependent values (a count: one above 0;
    // the coefficients' prior is flat).
    virtual MLE::DependentNeed DependentNeed() const { return MLE::DependentNeed::SomeCount; }
    // The dispersion's value when a block starts (the page's Taupsi).
    virtual double StartingDispersion() const { return m_settings.spatialParams.taupsi; }
    // After the last block: predicted values and residuals of every valid
    // record from the posterior means (SafeExp of x . b + phi, times the
    // exposure), then the statistics of the fit (the negative binomial's
    // with the posterior mean of slot 0 as its dispersion).
    virtual void PredictRecords();
    virtual void FitStatistics();
    // The model's own lines and sections of the report.
    virtual void CompleteReport(CSpatialReportInput&) const {}
    // A refusal of settings that select no chain of the model (shown as
    // "    Error! %s"); empty: none.
    virtual std::string ModelRefusal() const { return std::string(); }
    // The reader's " Df:" line.
    virtual bool ReaderPrintsDf() const { return true; }
    // Lines of the caller's before the reader's " DepVar:".
    virtual void PrintReaderHead() {}

    void Evaluate();
    void Report();
    // The Phi, RegOut and RegCoeff tables after the last block; false ends
    // the run without the end-time line (the failure is on the page).
    virtual bool WriteTables();
    // Draws the next block (again when empty, at most 100 times); false
    // after a refusal (the lines are written).
    bool DrawBlock();
    // Builds the block's point set and requests its rows (the first block of
    // one: the cached matrix, queued at the run controller; the others: a
    // new matrix started at once).
    bool StartBlockRows(bool queued);
    // The decay of the weights in the block set's data unit.
    CWeightDecay BlockDecay() const;
    void Fail(const std::vector<std::string>& lines);

    CRegressionSettings m_settings;
    CRunContext m_runContext;
    std::string m_message;
    std::vector<std::string> m_bannerLines;
    int m_ncoef = 0;
    bool m_phiOutput = false;
    CPointSet* m_source = nullptr;
    CRegressionData m_data;
    CPhiIds m_ids;
    int m_blocks = 1;
    int m_blockSize = 0;
    double m_keep = 1.0;
    int m_block = 0;
    std::vector<int> m_blockSizes;
    std::vector<std::vector<int>> m_blockRecords;
    std::unique_ptr<CPointSet> m_blockSet;
    std::shared_ptr<CRowIterator> m_rows;
    // The block's weights, made from its distance rows as they arrive.
    CBlockWeights m_weights;
    int m_n = 0;
    bool m_arrived = false; // under the page lock
    bool m_failed = false;
    CRandomGenerator m_rates;
    CSliceUniformStream m_uniform;
    std::vector<double> m_beta;
    std::vector<CSummaryRow> m_sums;
    double m_weightSum = 0.0;
    double m_dicSum = 0.0;
    double m_conditionDistanceSum = 0.0;
    double m_conditionCDSum = 0.0;
    std::vector<double> m_phiSums;
    int m_phiKept = 0;
    double m_memoryLimit = 0.0;
    bool m_computed = false;
    CSpatialRegressionResult m_result;
};

// The initial coefficients from the text (comma-separated, each read with
// atof): an empty text gives ncoef zeros; otherwise exactly ncoef pieces (an
// empty piece after the last comma does not count). False on another count.
bool ParseBetaValues(const std::string& text, int ncoef, std::vector<double>& beta);
