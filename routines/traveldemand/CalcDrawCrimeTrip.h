#pragma once
// "Draw crime trips" (DCT): every origin-destination pair of the
// Journey-to-Crime page's trip data becomes one two-point line from the
// offender's origin to the crime location in the layer "DRAW", labelled with
// the IDs of both ends (read from their ID files by position; empty when an
// ID file or column is not chosen: "<None>", or left empty by the dialog). It
// computes nothing else; its report holds the header, the number of pairs and
// the start and end times.
//
// A routine of the framework (app/calc/Routine.h): DrawCrimeTrip reads the
// pairs and their IDs; kDrawCrimeTripRoutine draws them (before its report,
// which tells a layer that could not be written) as the routine class
// "CCalcDrawCrimeTrip".
//
// No Qt here.
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/CrimeTripSettings.h"

struct CDrawCrimeTripResult {
    // The message that ended the routine, or the layer's failure (empty:
    // none).
    std::string error;
    // Why the pairs' files could not be read (with "No data file selected").
    std::string readError;
    bool pairsRead = false;
    int pairs = 0; // pairs read
    int idCount = 0; // IDs read (0 when none were asked for)
    // The report's line on the pair records skipped on reading (empty: none).
    std::string skippedLine;
    // The pairs, in file order: origin and destination and the IDs of both
    // ends (empty when not chosen).
    std::vector<double> originX, originY, destX, destY;
    std::vector<std::string> originIds, destIds;
    // The layer.
    int linesWritten = 0;
    bool layerWritten = false;
    std::string layerError;
};

CDrawCrimeTripResult DrawCrimeTrip(
    const CRoutineInputs& inputs, const CCrimeTripSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CCrimeTripSettings, CDrawCrimeTripResult> kDrawCrimeTripRoutine;
using CDrawCrimeTripRoutine = CRoutineAdapter<CCrimeTripSettings, CDrawCrimeTripResult>;

// The routine's class (its row, 29, is on the Journey-to-Crime page, whose
// tab passes it in).
CRoutineClass DrawCrimeTripClass();
