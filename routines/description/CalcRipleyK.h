#pragma once
// Ripley's K of the primary points in its L form over 100 distance bins,
// optionally weighted by the weight and/or intensity variable and corrected
// for the study-area border, and optionally compared with the envelope of
// Monte Carlo runs of complete spatial randomness drawn in the bounding box
// grown from its lower-left corner to the study area.
//
// A routine of the framework (app/calc/Routine.h): RipleyKOfSet is the
// statistic (the L values of a set), RipleyKNullModel the null model of its
// envelope (complete spatial randomness in the box of RipleySimulationBox);
// kRipleyKRoutine names them, its runs go through the simulation engine
// (app/calc/Simulation.h), with its report, its table and its graph as the
// routine class "CCalcRipleyK".
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/description/DistanceAnalysisRoutines.h"

inline constexpr int kRipleyBins = 100;

// One row of the table as shown (in the output unit): the distance, L - t,
// and with runs the least and largest and the 0.5, 2.5, 97.5 and 99.5
// percentiles of the runs' L - t (without runs they are L - t).
struct CRipleyKRow {
    double distance, l, min, max, p005, p025, p975, p995;
};

struct CRipleyKResult {
    int sampleSize = 0;
    // The simulation runs asked for (none with a weighting).
    int runs = 0;
    // The area (the user's study area, else the bounding box's), the bins'
    // width, the largest distance between two points and the total weight.
    double area = 1.0;
    double binWidth = 0.0;
    double maxDistance = 0.0;
    double totalWeight = 0.0;
    // False when the area or the largest distance is 0: there is no L.
    bool twoDimensional = true;
    // L of each bin.
    std::vector<double> observedL;
    // The simulation runs: the envelope of each bin's L, L of each bin in
    // each run (values[bin], in run order), and the runs' record (when the
    // last ended, the first dump of a run's points that failed).
    CSimulationSummary simulation;
    // The points lie on a line: the runs drew in the box opened about its centre.
    bool boxOpened = false;
    std::vector<CRipleyKRow> rows;
};

// The statistic: L of the set's bins, its table's rows without runs.
CRipleyKResult RipleyKOfSet(
    const CRoutineInputs& inputs, const CRipleyKSettings& settings, CExecutor& executor, CProgress& progress);
// The null model: the set's size of points drawn from the stream uniformly in
// the simulation box of the data's area and over the data's time range.
// A run's set is dumped as the Options page asks (a failure noted in the
// runs' record).
std::unique_ptr<CPointSet> RipleyKNullModel(const CRoutineInputs& inputs, const CRipleyKSettings& settings, int run,
    CRandomStream& stream, CSimulationRecord& record);
// The statistic with its simulation runs (SimulateRoutine) taken into the result,
// on no thread: the result the routine's report, table and graph show.
CRipleyKResult RipleyK(
    const CRoutineInputs& inputs, const CRipleyKSettings& settings, CExecutor& executor, CProgress& progress);

// The graph of L - t with, after runs, their least and largest values.
std::unique_ptr<CGraphData> RipleyKGraph(const CRipleyKSettings& settings, const CRipleyKResult& result, int button);

// The simulation box: the bounding box grown from its lower-left corner so
// that its area (a trapezoid by the set's distances) is the study area. A box
// without area is opened about its centre (opened set).
void RipleySimulationBox(
    const CPointSet& set, double area, double& minX, double& minY, double& maxX, double& maxY, bool& opened);

extern const CRoutineDefinition<CRipleyKSettings, CRipleyKResult> kRipleyKRoutine;
using CRipleyKRoutine = CRoutineAdapter<CRipleyKSettings, CRipleyKResult>;
