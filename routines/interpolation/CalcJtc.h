#pragma once
// Journey-to-crime estimation: for every cell of the reference grid the sum
// of a distance-decay likelihood over the distances from the cell to each
// incident of a series; the cell with the largest sum is the likely home
// base of the offender. Each cell is one row of the grid-to-incidents
// distance matrix.
//
// The decay function is built and initialised (a calibrated curve reads its
// file) when the pass is prepared, before the run controller starts any row;
// a function that cannot be used leaves the pass without rows, so no row
// ever waits for it. It is a row routine of the framework
// (app/calc/RowRoutine.h).
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/interpolation/JourneyToCrimeSettings.h"

class CDecayFunction;
class CDistanceMatrix;
class CPointSet;
class CReportLines;

// The report of a likelihood surface on the reference grid, as the
// journey-to-crime estimate and the Bayesian likely origin write it.
// "    Reference points..........: 12"
inline constexpr int kSurfaceLabelWidth = 26;
// The counts, the measurement type and, once found, the peak cell (from 1)
// with its value and coordinates; the location count line is followed by the
// records skipped when reading the set (none without a set).
void AddSurfaceRows(CReportLines& report, std::vector<std::string>& lines, const CPointSet* grid, int locationCount,
                    const CPointSet* locations, const CPointSet* data, int peakCell, double peakValue);
// "    Displaying 45 points(s) starting from 1", the column heads and rules.
std::vector<std::string> SurfaceWindowHeader(int first, int last);
// One cell of the surface as the page shows it.
std::string SurfaceRow(int row, const std::vector<double>& values);
// The line on the surface's grid output. A surface saved is named there, so
// the routine's closing lines leave its files out (NoteNamedInReport).
std::string SurfaceSaveLine(CRunOutputs& routine, bool saved, const std::string& fileName);

// What a journey-to-crime pass works on: the decay function (made and
// initialised before any row), the grid, the incidents and one likelihood
// per cell.
struct CJtcState {
    std::shared_ptr<CDecayFunction> function;
    std::string functionName;
    // Why the function cannot be used (the report says so; no row is read).
    std::string functionError;
    const CPointSet* grid = nullptr;
    const CPointSet* set = nullptr;
    std::vector<double> likelihoods;
    std::shared_ptr<CDistanceMatrix> matrix;
};

// The likelihood surface.
struct CJtcResult {
    std::string functionName;
    std::string functionError;
    const CPointSet* grid = nullptr;
    const CPointSet* set = nullptr;
    std::vector<double> likelihoods;
    // The first cell with the largest likelihood, from 1; -1 for none.
    int peakCell = -1;
    double peakLikelihood = 0.0;
};

// The first cell with the largest value (a later one only when strictly
// larger), from 0; -1 for none.
int FindJtcPeak(const std::vector<double>& values);

extern const CRowRoutineDefinition<CJourneyToCrimeSettings, CJtcState, CJtcResult> kJtcRoutine;

CJtcResult JourneyToCrime(
    const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& settings, CExecutor& executor, CProgress& progress);
