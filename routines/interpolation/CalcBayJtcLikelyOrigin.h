#pragma once
// The likely origin of one serial offender: one probability surface over the
// reference grid by the method chosen on the Bayesian Journey-to-Crime page
// (journey to crime from the incidents of the primary set, the origins of
// the observed trips that ended where the offender struck, all trip origins,
// the two filter surfaces and their products), its peak, the surface as a
// layer of grid cells and the accumulator table of the matched origins.
//
// The stages run on the routine's thread, each over every cell on all
// workers; the end time is recorded once the last stage has ended.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CDecayFunction;

// Builds the decay function of the page's settings with the distance scale
// and the calibrated curve's divisor of `set` (the set the distances are
// measured in); the name and the error text are set, the function is none
// on an error.
std::unique_ptr<CDecayFunction> MakeBayesDecayFunction(const CBayesianJtcSettings& s, const class CPointSet* set,
                                                       std::string& name, std::string& error);

// Under the header of a Bayesian estimate: the start time, then the lines
// that stopped the run, "Calculating, please wait..." (no end time yet, or
// not done) or the end time. True (after the end time) when the rest of the
// page follows.
bool BayesRunStateLines(
    std::vector<std::string>& lines, const CRowPageState& state, const std::vector<std::string>& stopLines, bool done);

// The surface of the method and what the report and the outputs show.
struct CLikelyOriginReport {
    std::string error;
    const CPointSet* grid = nullptr;
    int cells = 0;
    int incidents = 0;
    // The trips' origins and their accumulator (methods that read trips).
    CBayesTripTable trips;
    std::vector<double> accumulator;
    bool tripsRead = false;
    std::vector<double> surface;
    int peakCell = -1; // from 1
    double peakValue = 0.0;
    int stages = 0;
    // What stopped the routine, shown in place of the result.
    std::vector<std::string> stopLines;
};

// What a likely-origin pass works on: the checked settings and the decay
// function (made and initialised before anything is computed), and the
// report the main step fills.
struct CLikelyOriginState {
    std::shared_ptr<CDecayFunction> function;
    std::string functionName;
    // Why the routine cannot run (the report says so; nothing is computed).
    std::string error;
    const CPointSet* grid = nullptr;
    CLikelyOriginReport report;
    // The workers of the stages (0 or less: the program's worker count).
    int workers = 0;
    int Workers() const { return workers; }
};

// The likely origin as a row routine of the framework (app/calc/RowRoutine.h)
// without rows: the stages run in the main step on its executor; the outputs
// write the accumulator table ("AccBJtc") and the surface ("BJtc").
extern const CRowRoutineDefinition<CBayesianJtcSettings, CLikelyOriginState, CLikelyOriginReport> kLikelyOriginRoutine;

CLikelyOriginReport LikelyOrigin(
    const CRowRoutineInputs& inputs, const CBayesianJtcSettings& settings, CExecutor& executor, CProgress& progress);
