#pragma once
// The Getis-Ord general G of the primary points' intensities for one search
// distance: the share of the products z_i z_j over pairs of different points
// that comes from pairs no farther apart than the search distance, with its
// expectation, variance and normal test; with simulation runs, G over data
// sets whose intensities are permuted among the fixed locations, reported as
// a table of percentiles.
//
// A routine of the framework (app/calc/Routine.h): GetisOrdG is the
// statistic, run by kGetisOrdGRoutine with its report as the routine class
// "CCalcGetisOrdGG"; it reads the page's whole record.
//
// The rows of the distance matrix of the primary set with itself are made
// through the executor. Each row's sums (products with neighbours, with every
// other point, the neighbour count) are kept by row index and added in index
// order, and the column counts are whole numbers, so the statistic is the
// same for any number of workers. Nothing of size n x n is kept: the variance
// needs only each point's row and column neighbour counts.
//
// The runs (Simulate, app/calc/Simulation.h): the null model permutes the
// intensities of the run before with the routine's own generator (seeded
// from SeedClock() and the routine's seed) and optionally dumps them
// ("sim_data_Getis-Ord_<run>.dbf" with X, Y, T and I, the coordinates then
// read back); each run sums the rows of a new distance matrix of the
// permuted set.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "app/calc/Simulation.h"
#include "routines/description/Autocorrelation.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

// The percentiles of the runs' table (tenths of a percent), ranked
// kGetisOrdRanks: ceil(runs p / 1000), the last run when that is `runs`.
inline constexpr std::array<int, 10> kGetisOrdPercents = {5, 10, 25, 50, 100, 900, 950, 975, 990, 995};
inline constexpr CRankRule kGetisOrdRanks = CRankRule::Ceiling;

// The runs' G as the report's table gives it: the least, G at each of
// kGetisOrdPercents and the largest.
struct CGetisOrdRunTable {
    double min = 0.0;
    std::array<double, kGetisOrdPercents.size()> percentiles {};
    double max = 0.0;
};

struct CGetisOrdGResult {
    enum class Outcome {
        Computed,
        // The page's distance unit is none of its five.
        BadUnit,
        // No intensity variable.
        NoIntensity,
    };
    Outcome outcome = Outcome::Computed;
    int sampleSize = 0;
    // The factor that turns a distance of the data into the search
    // distance's unit.
    double unitFactor = 1.0;
    CGetisOrdResult g;
    // The permutation runs: G of each run in run order (values[0]), and the
    // runs' record (the first dump that failed, said once; the runs go on).
    CSimulationSummary simulation;
    // The runs' table; none without runs.
    std::optional<CGetisOrdRunTable> runTable;
    // The passes over the rows (the real data's and one per run).
    int passes = 0;
};

CGetisOrdGResult GetisOrdG(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings,
    CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CSpatialAutocorrelationSettings, CGetisOrdGResult> kGetisOrdGRoutine;
using CGetisOrdGRoutine = CRoutineAdapter<CSpatialAutocorrelationSettings, CGetisOrdGResult>;
