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
// routine thread's generator). Each block's distance rows are made on the
// executor's workers and become the block's weights where they land; then
// the block's chain runs. After the last block: the report, the "Phi",
// "RegOut" and "RegCoeff" tables and the residual graph.
//
// Routines of the framework (app/calc/Routine.h): RunSpatialRegression is
// the statistic of every model (a CSpatialModel says what the model
// changes, this base being the Poisson-Gamma model); SpatialRegressionOf<M>
// runs model M on the page's record, and kSpatialRegressionRoutine runs the
// Poisson-Gamma model with its report, its tables and its residual graph as
// the routine class "CCalcSpatialRegression". The other models
// (CalcSpatialRegressionLinear.h, ...Lognormal.h, ...Logit.h, ...COMPoisson.h)
// and the trip-generation calibrations over them
// (routines/tripgeneration/CalcCaliTripGenerationSpatial.h) are routines of
// the same kind.
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "data/statistics/Random.h"
#include "mle/DesignCheck.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/RegressionClasses.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionSettings.h"
#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialReport.h"
#include "routines/spatialregression/SpatialTables.h"

class CGraphData;

// The routine classes of the spatial regressions by the model of Regression
// I that starts them. (No setting of the page selects the COM-Poisson model:
// it has no class.)
CRegressionModelClasses SpatialRegressionClasses();

// One block's run: its records and when its chain began.
struct CSpatialBlockRun {
    int cases = 0;
    std::time_t start = 0;
};

// What a run gives: the course of the run as its report tells it, the
// records it used and the numbers.
struct CSpatialRegressionResult {
    // --- the course of the run, in the report's order ---
    // A refusal of the settings or of the data, shown as "    Error! %s"
    // (empty: none); the run has then failed.
    std::string refusal;
    // The settings were taken: the report has its start-time line.
    bool started = false;
    // The reader's lines (the caller's head line, " DepVar:", " N:", " Df:"
    // and the records left out).
    std::vector<std::string> readerLines;
    // The blocks whose chains began.
    std::vector<CSpatialBlockRun> blockRuns;
    // The lines under the error banner (empty: no error).
    std::vector<std::string> failure;
    // Every block has run and the statistics of the fit are made.
    bool computed = false;

    // --- the run ---
    CRegressionData data;
    // The IDs of the Phi table (when the effects are output).
    CPhiIds ids;
    // The coefficients (intercept included).
    int ncoef = 0;
    // Each record's effect is output (a run of one block).
    bool phiOutput = false;
    int blocks = 1;
    // The valid records of each block drawn.
    std::vector<std::vector<int>> blockRecords;
    // The sum of the block sizes.
    double weightSum = 0.0;
    // The coefficients of the last draw.
    std::vector<double> beta;

    // --- the numbers ---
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

// What a model changes of the Poisson-Gamma engine (this base).
class CSpatialModel {
public:
    virtual ~CSpatialModel() = default;
    // The chain of one block, drawing from the run's streams.
    virtual std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const;
    // " Type of regression model:".
    virtual std::string ModelName(const CRegressionSettings& settings) const;
    // The form runs through the precision path (SAR always).
    virtual bool PrecisionForm() const { return false; }
    // How the records are read (the count models: whole dependents, the
    // exposure checked).
    virtual void AdjustDataRequest(CRegressionDataRequest&) const { }
    // What the model needs of its dependent values (a count: one above 0;
    // the coefficients' prior is flat).
    virtual MLE::DependentNeed DependentNeed() const { return MLE::DependentNeed::SomeCount; }
    // The dispersion's value when a block starts (the page's Taupsi).
    virtual double StartingDispersion(const CRegressionSettings& settings) const
    {
        return settings.spatialParams.taupsi;
    }
    // After the last block: predicted values (Prediction) and residuals of
    // every valid record, then the statistics of the fit (the negative
    // binomial's with the posterior mean of slot 0 as its dispersion).
    virtual void PredictRecords(const CRegressionSettings& settings, CSpatialRegressionResult& result) const;
    // A record's prediction from the posterior means: SafeExp of x . b + phi,
    // times the exposure.
    virtual double Prediction(
        const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const;
    virtual void FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const;
    // The model's own lines and sections of the report.
    virtual void CompleteReport(CSpatialReportInput&, const CSpatialRegressionResult&) const { }
    // A refusal of settings that select no chain of the model (shown as
    // "    Error! %s"); empty: none.
    virtual std::string ModelRefusal(const CRegressionSettings&) const { return std::string(); }
    // The reader's " Df:" line.
    virtual bool ReaderPrintsDf() const { return true; }
};

// Record r's x . b-bar at the posterior means of the coefficients (intercept
// first, then the variables in order) and, with effect, its spatial effect
// (its own posterior mean when the effects are output, else the mean effect).
double SpatialLinearPredictor(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record, bool effect);

// How a run of a model goes.
struct CSpatialRun {
    const CSpatialModel& model;
    // A line of the caller's before the reader's " DepVar:" (empty: none).
    std::string headLine;
    // The memory a block's n x n arrays may take (0: half the physical memory).
    double memoryLimit = 0.0;
};

// The statistic of every spatial regression: the settings checked, the
// records read, the blocks drawn and run, the statistics of the fit. A
// refusal or a failure is a result the report prints; a stop ends the run
// early (its result is not written).
CSpatialRegressionResult RunSpatialRegression(const CSpatialRun& run, const CRoutineInputs& inputs,
    const CRegressionSettings& settings, CExecutor& executor, CProgress& progress);

// The report of a run of the model: the start time, the reader's lines, the
// blocks, then the refusal, the error banner or the results.
void ReportSpatialRegression(CReportWriter& report, const CSpatialModel& model, const CRegressionSettings& settings,
    const CSpatialRegressionResult& result, std::time_t startTime);

// What a page's tables of a spatial model are besides "Phi" and "RegCoeff".
struct CSpatialTables {
    // Writes the valid records' table under the page's file name (the stem
    // is the writer's); false with the failure's lines.
    std::function<bool(
        const std::string& fileName, const CSpatialRegressionResult& result, std::vector<std::string>& failure)>
        records;
    // A Phi table that cannot be written ends the run (no end-time line);
    // otherwise the report still ends with its end time.
    bool phiFailureEndsRun = false;
};

// The tables of a computed run: "Phi" first (one that cannot be written
// leaves out the others), the records' table, "RegCoeff" (a table that cannot
// be written is told in the report), then the report's end-time line.
void WriteSpatialTables(CReportWriter& report, const CRegressionSettings& settings,
    const CSpatialRegressionResult& result, const CSpatialTables& tables);

// The regression's tables ("Phi", "RegOut", "RegCoeff") and the end time.
void WriteSpatialRegressionTables(CReportWriter& report, const CRoutineInputs& inputs,
    const CRegressionSettings& settings, const CSpatialRegressionResult& result);

// The "Flag" of the RegCoeff table: 2 when the effects are in the Phi table,
// 1 when the table carries the mean effect.
int SpatialCoefficientFlag(const CSpatialRegressionResult& result);

// The page's graph: each record's residual against its prediction (none
// before the run has computed).
void SpatialResidualGraph(CGraphData& graph, const CSpatialRegressionResult& result);

// The refusal marks the run failed.
bool SpatialRegressionRefused(const CSpatialRegressionResult& result);

// The statistic of the model's routine.
template <class Model>
CSpatialRegressionResult SpatialRegressionOf(
    const CRoutineInputs& inputs, const CRegressionSettings& settings, CExecutor& executor, CProgress& progress)
{
    const Model model;
    return RunSpatialRegression(CSpatialRun {model, std::string(), 0.0}, inputs, settings, executor, progress);
}

// The report of the model's routine.
template <class Model>
void ReportSpatialRegressionOf(CReportWriter& report, const CRoutineInputs& inputs, const CRegressionSettings& settings,
    const CSpatialRegressionResult& result)
{
    ReportSpatialRegression(report, Model(), settings, result, inputs.startTime);
}

// The definition of a routine of a spatial model on the page's record: the
// names, the statistic, the report, the tables (which close the report), a
// refused run marked failed, the page's "Graph residual errors".
template <class Settings,
    void (*Report)(CReportWriter&, const CRoutineInputs&, const Settings&, const CSpatialRegressionResult&),
    void (*Tables)(CReportWriter&, const CRoutineInputs&, const Settings&, const CSpatialRegressionResult&)>
constexpr CRoutineDefinition<Settings, CSpatialRegressionResult> SpatialRoutineDefinition(const char* name,
    CSpatialRegressionResult (*statistic)(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&))
{
    return ResidualGraphRoutine<Settings, CSpatialRegressionResult, Report, Tables, &SpatialResidualGraph,
        &SpatialRegressionRefused>(name, statistic);
}

// The routine of the model on the Regression I page: "Spatial regression".
template <class Model>
constexpr CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> SpatialRegressionRoutineOf()
{
    return SpatialRoutineDefinition<CRegressionSettings, &ReportSpatialRegressionOf<Model>,
        &WriteSpatialRegressionTables>("Spatial regression", &SpatialRegressionOf<Model>);
}

// The Poisson-Gamma model: the routine class "CCalcSpatialRegression".
extern const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionRoutine;

// The initial coefficients from the text (comma-separated, each read with
// atof): an empty text gives ncoef zeros; otherwise exactly ncoef pieces (an
// empty piece after the last comma does not count). False on another count.
bool ParseBetaValues(const std::string& text, int ncoef, std::vector<double>& beta);
