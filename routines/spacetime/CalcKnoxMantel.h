#pragma once
// The Knox and Mantel indices: whether incidents close in space are also
// close in time. Both are row routines over the distance matrix of the
// primary set with time differences (every pair j < k once, from row k) and
// report on a plain text page, with an optional percentile table of the
// statistic over simulation runs on random points.
//
// Knox classifies every pair by a distance threshold D and a time threshold
// T (a pair at exactly D or T is close) into a 2 x 2 table and tests it with
// a chi-square. The thresholds are the mean or the exact median of all pair
// distances and time differences (found in further passes over the rows
// before the counting pass, the medians without holding every pair), or
// custom values converted from their units.
// Mantel correlates pair distances with pair time differences (optionally
// exp(-d) and exp(-t)), from per-row moments merged in row order.
//
// With custom thresholds on projected data measured directly, the simulation
// runs count their tables on a grid of D-wide cells and the sorted times (the
// same pairs, without measuring every pair), on the executor's workers in
// the run's main step; their row pass has no rows. The random sets are drawn
// one after another on the routine's thread, so a fixed seed gives the same
// sets and the same table on any number of workers.
//
// The simulation runs go through the simulation engine (SimulateRows) with
// the null model of random points (UniformRowRunSet); their summary is in the
// result (simulation) before the view makes the report and the table.
//
// A statistic that is undefined (fewer than two points, a table with an empty
// margin; for Mantel fewer than three points or no variation) is reported as
// such, and a simulation run with an undefined statistic adds no result.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "routines/spacetime/SpaceTimeStats.h"

class CDistanceMatrix;

// The order statistics of the simulation runs' statistic (value 0, kept by
// the summary) that the percentile table shows, by kSimulationLabels (min,
// 0.5, ..., max); none when no run has a statistic.
std::optional<std::array<double, 12>> SpaceTimePercentiles(const CSimulationSummary& runs);

// --- Knox: a row routine (RowRoutine.h) on a text page ---

// A run of the Knox index: its row source (the matrix with time differences;
// no rows for a run counted on a grid), the thresholds and what the passes
// gather. Every pair j < k once, from row k.
struct CKnoxState {
    std::shared_ptr<CRowIterator> source;
    int method = 0; // 0: mean, 1: median, 2: custom thresholds
    int n = 0; // points
    // A simulation run whose table is counted on a grid (main step).
    bool onGrid = false;
    int pass = 0; // 0: thresholds still to be found; 1: counting
    int passes = 1; // row passes so far
    double D = 0.0, T = 0.0;
    // The mean's pass: each row's sums, added in row order.
    std::vector<double> rowSumD, rowSumT;
    // The medians' passes.
    std::unique_ptr<CPassMedian> medianD, medianT;
    // The counting pass: each row's table, added in row order; or the grid's.
    std::vector<CKnoxTable> rowTables;
    std::optional<CKnoxTable> gridTable;
    // A row's pairs are the points before it.
    bool ReadsEarlierColumnsOnly(const CRowIterator&) const { return true; }
};

struct CKnoxResult {
    int n = 0; // points
    // The thresholds, in the data's distance unit and time unit (a pair at
    // exactly D or T is close).
    double distanceThreshold = 0.0;
    double timeThreshold = 0.0;
    // Pairs close in time and space, in time only, in space only, in neither.
    CKnoxTable table;
    // The expected counts and the chi-square; none when undefined (fewer
    // than two points, or a margin of the table is zero).
    std::optional<CKnoxTest> test;
    // The significance class of the chi-square (KnoxSignificance); 0: not
    // significant, or no chi-square.
    double p = 0.0;
    // Row passes (1 for custom thresholds).
    int passes = 0;
    // The simulation runs' chi-squares (none: no runs).
    std::optional<CSimulationSummary> simulation;
};

// The Knox index ("CCalcKnoxIndex"), with simulation runs on random points.
extern const CRowRoutineDefinition<CSpaceTimeSettings, CKnoxState, CKnoxResult> kKnoxRoutine;

// --- Mantel: a row routine (RowRoutine.h) on a text page ---

// A pass of the Mantel index: the row source (with time differences) and the
// pair moments of each row.
struct CMantelState {
    std::shared_ptr<CDistanceMatrix> source;
    std::vector<CPairMoments> rows;
    bool adjust = false; // exp(-d) and exp(-t)
    // A row's pairs are the points before it.
    bool ReadsEarlierColumnsOnly(const CRowIterator&) const { return true; }
};

struct CMantelResult {
    int n = 0; // points
    // The correlation of pair distances and time differences; none when
    // undefined (fewer than three points, or no variation).
    std::optional<double> index;
    // The simulation runs' indices (none: no runs).
    std::optional<CSimulationSummary> simulation;
};

// The Mantel index ("CCalcMantelIndex"), with simulation runs on random
// points.
extern const CRowRoutineDefinition<CSpaceTimeSettings, CMantelState, CMantelResult> kMantelRoutine;
