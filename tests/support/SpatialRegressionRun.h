#pragma once
// What the tests of the spatial regressions and of the trip-generation
// calibrations over them share: the settings of a short Markov chain run with
// a spatial term, a Poisson-Gamma grid of zones simulated around a smooth
// spatial field, the statistic called on the points, and a routine run as its
// thread runs it (statistic, report, tables).
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "platform/Executor.h"
#include "platform/Random.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

// The executor of the tests' weights: three workers, kept for the program.
inline CExecutor& Cores()
{
    static CExecutor executor(3);
    return executor;
}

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

// What a run leaves: the report lines, whether it computed, whether it
// failed, the result (the posterior summaries: a row of SUM_* columns per
// slot) and the block sizes.
struct SpatialRunOutcome {
    std::vector<std::string> lines;
    bool computed = false;
    bool failed = false;
    CSpatialRegressionResult result;
    std::vector<int> blockSizes;
};

// A slot's posterior mean, standard deviation and Monte Carlo error.
inline double Mean(const CSpatialRegressionResult& r, int slot)
{
    return r.slots[static_cast<size_t>(slot)][SUM_MEAN];
}

inline double Sd(const CSpatialRegressionResult& r, int slot)
{
    return r.slots[static_cast<size_t>(slot)][SUM_SD];
}

inline double McError(const CSpatialRegressionResult& r, int slot)
{
    return r.slots[static_cast<size_t>(slot)][SUM_MC_ERROR];
}

inline double Mean(const SpatialRunOutcome& o, int slot)
{
    return Mean(o.result, slot);
}

inline double Sd(const SpatialRunOutcome& o, int slot)
{
    return Sd(o.result, slot);
}

inline double McError(const SpatialRunOutcome& o, int slot)
{
    return McError(o.result, slot);
}

inline std::vector<int> BlockSizes(const CSpatialRegressionResult& r)
{
    std::vector<int> sizes;
    for (const std::vector<int>& records : r.blockRecords)
        sizes.push_back(static_cast<int>(records.size()));
    return sizes;
}

// The points (projected, miles) as the routine's primary set.
struct SpatialPoints {
    explicit SpatialPoints(const std::vector<TestRecord>& points)
        : source(points, COORD_PROJECTED, DISTANCE_DIRECT, DATA_MILES, TIME_DAYS), set(source)
    {
    }
    TestSource source;
    CPointSet set;
};

// A progress that asks to stop once it has been stepped `steps` times.
class StoppingProgress : public CProgress {
public:
    explicit StoppingProgress(int steps) : m_left(steps) { }
    void Step() override { --m_left; }
    bool IsStopped() const override { return m_left <= 0; }

private:
    int m_left;
};

// The statistic called on the points with three workers, the generator
// seeded as a routine thread seeds it (ZENTRAFEL_SEED repeats the draws).
template <class Settings>
CSpatialRegressionResult SpatialStatistic(
    CSpatialRegressionResult (*statistic)(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&),
    const Settings& s, const std::vector<TestRecord>& points, CProgress* progress = nullptr)
{
    SpatialPoints data(points);
    ThreadSeedRandom(SeedClock());
    return CallStatistic(statistic, data.set, s, {.startTime = std::time(nullptr), .workers = 3, .progress = progress});
}

// The routine run on the points as its thread runs it (the statistic, the
// report, the tables): its report lines, whether it failed, and its result.
template <class Settings>
SpatialRunOutcome RunSpatialRoutine(
    CRoutineAdapter<Settings, CSpatialRegressionResult>& routine, const std::vector<TestRecord>& points)
{
    SpatialPoints data(points);
    routine.Init(&data.set, nullptr, nullptr);
    ThreadSeedRandom(SeedClock() + routine.GetSeed());
    routine.Calculate();
    SpatialRunOutcome outcome;
    outcome.lines = routine.GetOutputLines();
    outcome.failed = routine.HasFailed();
    if (routine.GetResult()) {
        outcome.result = *routine.GetResult();
        outcome.computed = outcome.result.computed;
        outcome.blockSizes = BlockSizes(outcome.result);
    }
    return outcome;
}

// The same with a routine of the definition made from the record.
template <class Settings>
SpatialRunOutcome RunSpatialRoutine(const CRoutineDefinition<Settings, CSpatialRegressionResult>& definition,
    const Settings& s, const std::vector<TestRecord>& points)
{
    auto routine = MakeRoutine(definition, s);
    return RunSpatialRoutine(*routine, points);
}
