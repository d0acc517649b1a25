#pragma once
// What the tests of the spatial regression engines and of the trip-generation
// calibrations over them share: the settings of a short Markov chain run with
// a spatial term, a Poisson-Gamma grid of zones simulated around a smooth
// spatial field, and a routine run as the run controller runs it (rows from
// row workers, the blocks on the routine thread) until its report ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "tests/app/calc/FakeRun.h"
#include "tests/support/PointSources.h"

// The chain settings both pages' records share: a calibration by Markov chain
// Monte Carlo of `dependent` on X1 and X2 at the X and Y columns, with the
// spatial term `form`, two samples drawn, the block threshold at 6000 and a
// weight decay of -1 per mile.
inline void SetSpatialChain(CRegressionModelSettings& s, const std::string& path, SpatialTerm form,
                            const std::string& dependent, int iterations, int burnIn, int blockSize)
{
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.spatialModel = form;
    s.dataFileName = path;
    s.dependentVariable = dependent;
    s.independentVariables = {"X1", "X2"};
    s.xColumn = "X";
    s.yColumn = "Y";
    s.iterations = iterations;
    s.burnIn = burnIn;
    s.blockSize = blockSize;
    s.blockThreshold = 6000;
    s.samplesDrawn = 2;
    s.spatialParams.alpha = -1.0;
    s.spatialParams.alphaUnit = SR_UNIT_MILES;
}

// One zone of a simulated grid: its place (1 mile apart), the covariates and
// the count.
struct SimulatedZone {
    double x = 0, y = 0, x1 = 0, x2 = 0;
    int count = 0;
};

// The truth of the simulated grid: intercept, the coefficients of X1 and X2
// and the overdispersion taupsi.
constexpr double kSimIntercept = 1.0, kSimB1 = 0.8, kSimB2 = -0.5, kSimTaupsi = 4.0;

// side x side zones, row by row: X1 standard normal, X2 uniform on [0, 2),
// the count Poisson-Gamma with mean exp(intercept + b1 X1 + b2 X2 + field)
// and the field 0.4 sin(x / 2) cos(y / 3), of mean 0; the same draws for
// every side.
inline std::vector<SimulatedZone> SimulatePoissonGammaGrid(int side)
{
    std::mt19937 random(20261213);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<SimulatedZone> zones;
    for (int r = 0; r < side * side; ++r) {
        SimulatedZone z;
        z.x = r % side;
        z.y = r / side;
        const double field = 0.4 * std::sin(z.x / 2.0) * std::cos(z.y / 3.0);
        z.x1 = normal(random);
        z.x2 = uniform(random) * 2.0;
        const double mu = std::exp(kSimIntercept + kSimB1 * z.x1 + kSimB2 * z.x2 + field);
        std::gamma_distribution<double> gamma(kSimTaupsi, mu / kSimTaupsi);
        std::poisson_distribution<int> poisson(gamma(random));
        z.count = poisson(random);
        zones.push_back(z);
    }
    return zones;
}

// What a run leaves: the report lines, whether it computed, the posterior
// summaries (a row of SUM_* columns per slot) and the block sizes.
struct SpatialRunOutcome {
    std::vector<std::string> lines;
    bool computed = false;
    CSpatialRegressionResult result;
    std::vector<int> blockSizes;
};

// A slot's posterior mean, standard deviation and Monte Carlo error.
inline double Mean(const SpatialRunOutcome& o, int slot)
{
    return o.result.slots[static_cast<size_t>(slot)][SUM_MEAN];
}

inline double Sd(const SpatialRunOutcome& o, int slot)
{
    return o.result.slots[static_cast<size_t>(slot)][SUM_SD];
}

inline double McError(const SpatialRunOutcome& o, int slot)
{
    return o.result.slots[static_cast<size_t>(slot)][SUM_MC_ERROR];
}

// True once the report holds its last line: the end time, an error, the
// error banner or the word that a stopped run has no results.
inline bool SpatialReportEnded(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        if (l.rfind(" End time", 0) == 0 || l.rfind("    Error! ", 0) == 0 ||
            l == "------------------- ERROR MESSAGE -------------------" ||
            l == " The run was stopped before its chains were complete: no results.")
            return true;
    return false;
}

struct SpatialRunOptions {
    // How long the report may take to end.
    int timeoutMs = 120000;
    // The lines read once the routine has ended rather than when the last
    // line awaited stands (a table's failure is written after it).
    bool linesAfterEnd = false;
    // Called once the rows are queued, while the routine runs.
    std::function<void(FakeRun&)> during;
};

// The routine's run on the points (projected, miles) with three row workers;
// its own lines (a stopping routine no longer hands them to its page), the
// result and the block sizes.
template <class Routine>
SpatialRunOutcome RunSpatialRoutine(Routine& routine, const std::vector<TestRecord>& points,
                                    const SpatialRunOptions& options = {})
{
    TestSource source(points, COORD_PROJECTED, DISTANCE_DIRECT, DATA_MILES, TIME_DAYS);
    CPointSet set(source);
    FakeRun run(3);
    SpatialRunOutcome outcome;
    {
        WorkersEnd end{run};
        run.Start(routine, &set, nullptr);
        run.rowJobs.StartQueuedJobs();
        if (options.during)
            options.during(run);
        EXPECT_TRUE(WaitFor([&] { return SpatialReportEnded(routine.GetOutputLines()); }, options.timeoutMs));
        outcome.lines = routine.GetOutputLines();
        run.LastPage()->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(&routine, 120000));
        routine.Join();
        if (options.linesAfterEnd)
            outcome.lines = routine.GetOutputLines();
    }
    outcome.computed = routine.IsComputed();
    outcome.result = routine.GetResult();
    outcome.blockSizes = routine.GetBlockSizes();
    return outcome;
}

// The same with a routine of the class made from the record.
template <class Routine, class Settings>
SpatialRunOutcome RunSpatialRoutine(const Settings& s, const std::vector<TestRecord>& points,
                                    const SpatialRunOptions& options = {})
{
    Routine routine(s, CRunContext());
    return RunSpatialRoutine(routine, points, options);
}
