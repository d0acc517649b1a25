#pragma once
// "Calibrate model" of trip generation by Markov chain Monte Carlo without a
// spatial term: the regression statistic of the Regression I page
// (RunMcmcRegression) runs its models on the zone table the trip-generation
// page names, one routine of the framework (app/calc/Routine.h) per model:
//   CCalcCaliTripGenerationMCMC      the Poisson-Gamma engine, TripGenCoeff;
//   CCalcCaliTripGenerationLognormal the Poisson-lognormal engine, RegCoeff;
//   CCalcCaliTripGenerationLinear    the normal engine, RegCoeff.
// What the calibrations change: the page's record is mapped onto the engine's (the
// two share their model part: variables, model, run settings, X and Y
// rules, outputs), the name "Calibrate model", the side line " Type of
// model:" before the reader's " DepVar:", an exposure option without a
// variable shown under the error banner (and, for the normal and lognormal
// frames, the reading failures too), and the tables: TripGenOut holds the
// zone records used, with PREDORIG and RESIDORIG or PREDDEST and RESIDDEST,
// and the coefficient table bears its stem. Everything else (reading, block
// sampling, chains, report, residual graph) is the engine's.
#include "routines/regression/CalcRegression.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The engine's record from the page's: the shared model part, as the page
// filled it at Compute.
CRegressionSettings RegressionSettingsOf(const CTripGenSettings& settings);

// The calibration by the variant: the engine's statistic on the page's
// record with the page's " Type of model:" before the reader's lines, an
// exposure option without a variable shown under the error banner, and with
// bannerFailures the reading failures too; with keepDraws the kept draws of
// the chain go into the result (the benchmark's effective samples).
CMcmcRegressionResult CaliTripGenerationMcmc(const CMcmcVariant& variant, bool bannerFailures,
    const CRoutineInputs& inputs, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress,
    bool keepDraws = false);

// The routine classes "CCalcCaliTripGenerationMCMC",
// "CCalcCaliTripGenerationLognormal" and "CCalcCaliTripGenerationLinear".
extern const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationMcmcRoutine;
extern const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationLognormalRoutine;
extern const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult> kCaliTripGenerationLinearRoutine;

// The routines made from the page's record and the run context (tools, tests).
using CCalcCaliTripGenerationMCMC = CDefinedRoutine<kCaliTripGenerationMcmcRoutine>;
using CCalcCaliTripGenerationLognormal = CDefinedRoutine<kCaliTripGenerationLognormalRoutine>;
using CCalcCaliTripGenerationLinear = CDefinedRoutine<kCaliTripGenerationLinearRoutine>;
