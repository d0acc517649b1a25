#pragma once
// "Balance origins with destinations": trip generation predicts the trips
// produced and attracted by the zones with two models, whose totals differ.
// The routine reads one value per zone from an origin table and from a
// destination table, holds one side and scales every value of the other by
// the held side's total over its own, writes a copy of the scaled side's
// table with the balanced value ("AdjOrigin" or "AdjDest"), and lists the
// balanced values 45 to a window.
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"

// What a balancing gives (tests read it).
struct CBalanceODResult {
    std::string originFile;
    std::string destFile;
    BalanceHold method = BalanceHold::Destinations;
    // The values as balanced (the held side unchanged).
    std::vector<double> origins;
    std::vector<double> destinations;
    double originsBefore = 0.0, originsAfter = 0.0;
    double destinationsBefore = 0.0, destinationsAfter = 0.0;
    // The table written (empty: none).
    std::string tablePath;
    // The scaled side's values.
    const std::vector<double>& Balanced() const { return method == BalanceHold::Destinations ? origins : destinations; }
};

// The balancing without the thread. False with the failure's lines (the
// error banner first).
bool BalanceOriginsDestinations(
    const CBalanceODSettings& settings, CBalanceODResult& result, std::vector<std::string>& failure);

// The report from the blank line after the start time to the last value of
// the window from the first row (1-based, brought into range).
std::vector<std::string> BalanceODWindow(const CBalanceODResult& result, int firstRow, int windowRows);

// A routine of the framework (app/calc/Routine.h): BalanceOD balances the
// two sides and writes the scaled side's table; kBalanceODRoutine runs it
// with its report (the failure's lines) and its row window as the routine
// class "CCalcBalanceOD".
struct CBalanceODRun {
    // The balancing failed: the report is these lines (the error banner
    // first).
    std::vector<std::string> failure;
    // The balancing ended: the balanced values are the window's rows.
    bool done = false;
    CBalanceODResult balanced;
};

CBalanceODRun BalanceOD(
    const CRoutineInputs& inputs, const CBalanceODSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CBalanceODSettings, CBalanceODRun> kBalanceODRoutine;

using CBalanceODRoutine = CRoutineAdapter<CBalanceODSettings, CBalanceODRun>;
