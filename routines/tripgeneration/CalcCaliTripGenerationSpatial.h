#pragma once
// "Calibrate model" of trip generation by Markov chain Monte Carlo with a
// spatial random effect per zone ("CAR" or "SAR" over distance-decay weights
// between the zones): the spatial regression's statistic runs the models on
// the zone table the trip-generation page names, one routine of the
// framework (app/calc/Routine.h) per model:
//   CCalcCaliTripGenerationCAR              the Poisson-Gamma engine, with
//                                           a tuning phase of 500 sweeps;
//   CCalcCaliTripGenerationSpatialLognormal the Poisson-lognormal engine;
//   CCalcCaliTripGenerationSpatialLinear    the normal engine.
// What the calibrations change: the page's record is mapped onto the
// engine's (the model part with the spatial parameters; the zones' locations
// are the points of the chosen input), the name "Calibrate model", the side
// line " Type of model:" before the reader's " DepVar:", and the tables: the
// individual Phi table first (a table that cannot be created ends the run:
// no TripGenOut, no RegCoeff, no end-time line), then TripGenOut with the
// zone records used and PREDORIG and RESIDORIG or PREDDEST and RESIDDEST,
// then RegCoeff ("Phi" with "Flag" 1, or no "Phi" and "Flag" 2 when the
// effects are in the Phi table). Everything else (checks, reading, block
// sampling, distance rows, chains, report, residual graph) is the engine's.
#include <memory>
#include <string>

#include "routines/regression/RegressionSettings.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The spatial engine's record from the page's: the shared model part and the
// chosen input (0 primary, 1 secondary; the page offers no other table).
CRegressionSettings SpatialRegressionSettingsOf(const CTripGenSettings& settings);

// The Poisson-Gamma model with the longer tuning phase of trip generation.
class CTripGenGammaModel : public CSpatialModel {
public:
    static constexpr int kTuningIterations = 500;
    std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const override;
};

// The tables of a computed calibration: Phi (its failure ends the tables and
// the report has no end-time line), TripGenOut, RegCoeff; then the end time.
void WriteTripGenSpatialTables(CReportWriter& report, const CRoutineInputs& inputs, const CTripGenSettings& settings,
    const CSpatialRegressionResult& result);

// The calibration by the model: the engine's statistic on the page's record
// with the page's " Type of model:" before the reader's lines.
template <class Model>
CSpatialRegressionResult CaliTripGenerationOf(
    const CRoutineInputs& inputs, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress)
{
    const Model model;
    return RunSpatialRegression(CSpatialRun {model, TripGenModelTypeLine(settings.modelType), 0.0}, inputs,
        SpatialRegressionSettingsOf(settings), executor, progress);
}

template <class Model>
void ReportCaliTripGenerationOf(CReportWriter& report, const CRoutineInputs& inputs, const CTripGenSettings& settings,
    const CSpatialRegressionResult& result)
{
    ReportSpatialRegression(report, Model(), SpatialRegressionSettingsOf(settings), result, inputs.startTime);
}

// The routine of the model on the trip-generation page: "Calibrate model".
template <class Model>
constexpr CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> CaliTripGenerationRoutineOf()
{
    return SpatialRoutineDefinition<CTripGenSettings, &ReportCaliTripGenerationOf<Model>, &WriteTripGenSpatialTables>(
        "Calibrate model", &CaliTripGenerationOf<Model>);
}

// The routine classes "CCalcCaliTripGenerationCAR",
// "CCalcCaliTripGenerationSpatialLognormal" and
// "CCalcCaliTripGenerationSpatialLinear".
extern const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationCarRoutine;
extern const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationSpatialLognormalRoutine;
extern const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationSpatialLinearRoutine;
