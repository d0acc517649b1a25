#pragma once
// "Make prediction" of the trip-generation group: applies a model that a
// trip-generation calibration saved as a coefficient table to a table of
// zones. Every zone gets the number of trips it produces (an origin model)
// or attracts (a destination model): exp of the linear predictor for a
// count model, the linear predictor itself for least squares; a zone with a
// missing value gets 0. The zones can be written as "TripGenMakePred" with
// "Adjorigins" or "Adjdest" and, for an origin model, one more record for
// the trips of all external zones (ID "External"). A model with one Phi
// per zone takes each zone's Phi by its identifier from the calibration's
// Phi table. The table is read and written one record at a time.
#include <functional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictedRecords.h"
#include "routines/common/PredictionRoutine.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"

// What a prediction gives (tests read it).
struct CTripGenPrediction : CPredictedRecords {
    std::string dataFile;
    std::string paramFile;
    TripModelType modelType = TripModelType::Origin;
    PredictionLink link = PredictionLink::Poisson;
    // The zones (deleted records left out) and their predicted numbers: the
    // base's.
    // The table written (empty: none) and its record count.
    std::string tablePath;
    int tableRecords = 0;
    // The zones whose identifier the individual Phi table does not hold
    // (the calibration left them out): predicted 0 and counted in the report.
    int withoutPhi = 0;
};

// The prediction without the thread. False with the failure's lines (the
// error banner first): "Data file is empty.", "Can't open data file.", "No
// selected field.", the table that cannot be made or written.
bool PredictTripGeneration(const CMakePredictionSettings& settings, const CPredictionModel& model,
    CTripGenPrediction& result, std::vector<std::string>& failure, const std::function<void(int)>& progress = {});

// The report of the row window from the first row (1-based, brought into
// 1..n) with windowRows values at most: from the blank line after the start
// time to the last value.
std::vector<std::string> TripGenPredictionWindow(const CTripGenPrediction& result, int firstRow, int windowRows);

// A routine of the framework (app/calc/Routine.h): TripGenMakePrediction
// reads the model's tables (the Phi table for a model with one Phi per zone)
// and predicts; kTripGenMakePredictionRoutine runs it with its report (a
// refusal or a failure) and its row window as the routine class
// "CCalcMakePrediction".
using CTripGenPredictionRun = CPredictionRun<CTripGenPrediction>;

CTripGenPredictionRun TripGenMakePrediction(
    const CRoutineInputs& inputs, const CMakePredictionSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CMakePredictionSettings, CTripGenPredictionRun> kTripGenMakePredictionRoutine;

using CTripGenMakePredictionRoutine = CRoutineAdapter<CMakePredictionSettings, CTripGenPredictionRun>;
