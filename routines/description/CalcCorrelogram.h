#pragma once
// The Moran, Geary and Getis-Ord correlograms: the autocorrelation of the
// primary points' intensities by distance band, with permutation envelopes,
// a dBase table and a graph.
//
// One scheme serves all three (Correlogram): a first pass over the rows of
// the distance matrix finds the largest distance; the range is cut into N
// equal intervals and a second pass adds every pair into its bin
// (Correlogram.h); with runs (Simulate, app/calc/Simulation.h), the null
// model permutes the intensities among the fixed locations (the routine's
// own generator, seeded from SeedClock() and the routine's seed) and
// optionally dumps them, and each run adds a pass of a new matrix of the
// permuted set into bins of its own. The rows are made through the
// executor in blocks of rows; each block adds its rows in row order into a
// histogram of its own, and the blocks are added in block order, so the
// bands do not depend on the number of workers.
//
// Routines of the framework (app/calc/Routine.h): MoranCorrelogram,
// GearyCorrelogram and GetisOrdCorrelogram are the statistics, run by
// kMoranCorrelogramRoutine, kGearyCorrelogramRoutine and
// kGetisOrdCorrelogramRoutine with their reports, tables and graphs as the
// routine classes "CCalcMoranCorrelogram", "CCalcGearyCCorr" and
// "CCalcGetisOrdGGCorr".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "app/calc/Simulation.h"
#include "routines/description/Correlogram.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

enum class CorrelogramKind { Moran, Geary, GetisOrd };

struct CCorrelogramResult {
    CorrelogramKind kind = CorrelogramKind::Moran;
    // Why the routine cannot run (the report's "Error!" line); none when it ran.
    std::optional<std::string> refusal;
    int sampleSize = 0;
    int intervals = 0;
    // The largest distance between two points and the bins' width (in the
    // data's unit).
    double maximum = 0.0;
    double width = 0.0;
    // The largest distance in the settings' unit, and each bin's distance
    // label 0..N (bin x width, in the settings' unit).
    double maximumInUnit = 0.0;
    std::vector<double> distances;
    // The first reported bin and the value of each bin 0..N (0 below the
    // first); E(G) by bin (Getis-Ord).
    int firstBin = 1;
    std::vector<double> values;
    std::vector<double> expected;
    // By bin 0..N: Geary's adjusted C(B), 1 - C(B), and Getis-Ord's
    // G(B) - E(G) (empty for the other kinds).
    std::vector<double> adjusted;
    std::vector<double> differences;
    // After runs: the envelope of each bin 0..N and its values, one per run
    // (zeros below the first reported bin), and the runs' record: why a run's
    // table of permuted data could not be written (said once; no further run
    // tries).
    CSimulationSummary simulation;

    // The distance label of a bin, in the settings' unit.
    double Label(int bin) const { return distances[static_cast<std::size_t>(bin)]; }
};

CCorrelogramResult MoranCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress);
CCorrelogramResult GearyCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress);
CCorrelogramResult GetisOrdCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress);

// The graph the page's "Graph" button shows.
std::unique_ptr<CGraphData> CorrelogramGraph(
    const CCorrelogramSettings& settings, const CCorrelogramResult& result, int button);

extern const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kMoranCorrelogramRoutine;
extern const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kGearyCorrelogramRoutine;
extern const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kGetisOrdCorrelogramRoutine;
using CCorrelogramRoutine = CRoutineAdapter<CCorrelogramSettings, CCorrelogramResult>;
