#pragma once
// What the Bayesian journey-to-crime page hands its two routines at Compute:
// the diagnostics over solved serial offenders and the likely origin of one
// serial offender, with the decay function, the observed origin-destination
// trip table and its columns, the filter tables, the estimation method and
// the outputs.
//
// No Qt here.
#include <string>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "data/formats/InputFileSet.h"

// One filter table: its file and the columns of X, Y and intensity.
struct CBayJtcFilter {
    bool on = false;
    std::string fileName;
    int x = -1, y = -1, intensity = -1;
    std::string xName, yName, intensityName;
};

struct CBayesianJtcSettings : CRoutineSettings {
    bool calcWeight = false;     // diagnostics for journey-to-crime methods
    bool estimateOrigin = false; // likely origin of a serial offender
    int useFormula = -1;         // 0 formula, 1 calibrated curve, -1 none chosen
    int function = -1;           // decay function index 0..4
    double param[4] = {0.0, 0.0, 0.0, 0.0};
    int unit = -1; // unit of the decay parameters: miles .. metres
    std::string calibrationFile;
    // The observed trips: the table and its columns (index and name).
    std::string tripFile;
    int originId = -1, originX = -1, originY = -1, destId = -1, destX = -1, destY = -1, trips = -1;
    std::string originIdName, originXName, originYName, destIdName, destXName, destYName, tripsName;
    // The estimation method 0..15 of the likely-origin routine (-1 none).
    int method = -1;
    double jtcWeight = 0.5;
    double odWeight = 0.5;
    CBayJtcFilter filter[2];
    COutputSelection output;
    COutputSelection accumulatorOutput;
    // The serial offenders of the diagnostics: incidents in slots 0, 1 and
    // their offenders' origins in slots 2, 3; coordinate and unit radio
    // indexes; the origin ID by file and column name; the report's unit.
    CInputFileSet offenders;
    int offenderCoordinateIndex = 0;
    int offenderUnitIndex = 0;
    std::string offenderIdFile, offenderIdColumn;
    int offenderOutputUnit = 0;

    bool UsesReferenceGrid() const override { return calcWeight || estimateOrigin; }
};
