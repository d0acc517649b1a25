#pragma once
// The computations of the space-time routines, free of the routine framework
// so that tests and benchmarks run them directly:
// - the Knox 2 x 2 table of pairs close in space and in time, its chi-square
//   and its significance class;
// - Mantel's correlation of pair distances and time differences from per-row
//   moments merged in row order (no array of all pairs);
// - exact order statistics (medians) of the pair values without holding
//   every pair: histogram passes over the values' bit patterns narrow the
//   median down to one bin, whose values a last pass keeps;
// - the same statistics over plain coordinates with worker threads (the
//   benchmarks' kernels);
// - the intervals of a correlated walk, their lag regressions and bearings,
//   the minimum-distance centre and the moving average of a time-ordered walk.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "data/statistics/Samples.h"

class CPointSet;

// Radians to degrees and back, as the program converts angles.
inline constexpr double kRadiansToDegrees = 57.29581234117545;
inline constexpr double kDegreesToRadians = 0.01745328251994;

// --- pairs ---------------------------------------------------------------------

// The position of the pair (j, k), j < k, in the order of all pairs: k(k-1)/2 + j
// (64-bit: 32 bits overflow beyond 65,536 points).
inline std::uint64_t PairPosition(std::uint64_t k, std::uint64_t j)
{
    return k * (k - 1) / 2 + j;
}
// n(n-1)/2.
inline std::uint64_t PairCount(std::uint64_t n)
{
    return n < 2 ? 0 : n * (n - 1) / 2;
}

class CExecutor;

// --- Knox ------------------------------------------------------------------------

// The table of pairs, index 2 x (time > T) + (distance > D): [0] close in time
// and space, [1] close in time only, [2] close in space only, [3] neither.
struct CKnoxTable {
    std::array<std::uint64_t, 4> count{};
    std::uint64_t Total() const { return count[0] + count[1] + count[2] + count[3]; }
    void Add(const CKnoxTable& other)
    {
        for (int i = 0; i < 4; ++i)
            count[i] += other.count[i];
    }
};

// Classifies the pairs of one row: distances d[j] and time differences t[j],
// j < count; a value equal to its threshold is close.
void CountKnoxRow(const double* d, const double* t, int count, double D, double T, CKnoxTable& table);

// The expected counts and the chi-square (no continuity correction) of a
// table; none when a margin is zero (the statistic is undefined).
struct CKnoxTest {
    std::array<double, 4> expected{};
    double chiSquare = 0.0;
};
std::optional<CKnoxTest> KnoxChiSquare(const CKnoxTable& table);

// The significance class of a chi-square with one degree of freedom from the
// critical values 3.841459, 6.634897, 10.827566 and 15.13671: 0.05, 0.01,
// 0.001 or 0.0001; 0 when not significant (at most 3.841459).
double KnoxSignificance(double chiSquare);

// --- Mantel ----------------------------------------------------------------------

// Count, means, sums of squared deviations and co-moment of (d, t) pairs.
// Rows are summarised exactly (their own means first) and merged with the
// pairwise update, so nothing cancels as raw sums of squares would.
struct CPairMoments {
    double n = 0.0;
    double meanD = 0.0;
    double meanT = 0.0;
    double sdd = 0.0;
    double stt = 0.0;
    double sdt = 0.0;

    // The pairs of one row; with adjust, exp(-d) and exp(-t) are used.
    static CPairMoments OfRow(const double* d, const double* t, int count, bool adjust);
    void Merge(const CPairMoments& other);
    // r = Sdt / sqrt(Sdd Stt); none with fewer than two pairs or a deviation of 0.
    std::optional<double> Correlation() const;
};

// --- exact order statistics over passes -------------------------------------------

// Finds the value of rank r (0-based, ascending) among a known number of
// non-negative values that are offered again in every pass, holding at most
// kMaxKept of them: each histogram pass counts the values by more bits of
// their bit pattern (which orders non-negative doubles; 20 bits first, then
// 16, 16 and 12), within the bin found so far; once the bin holds few enough
// values, a last pass keeps them.
class CRankSelector {
public:
    static constexpr std::uint64_t kMaxKept = 1u << 21;

    void Reset(std::uint64_t total, std::uint64_t rank);
    bool IsDone() const { return m_done; }
    double Value() const { return m_value; }
    // Offers values of the pass (any thread; rows concurrently).
    void Add(const double* values, int count);
    // The pass has ended: narrows down, or finds the value.
    void EndPass();
    int PassesDone() const { return m_passes; }

private:
    bool Matches(std::uint64_t bits) const;

    std::uint64_t m_rank = 0;
    int m_level = 0;
    std::uint64_t m_prefix = 0;
    bool m_collect = false;
    bool m_done = false;
    double m_value = 0.0;
    int m_passes = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_bins;
    std::mutex m_keptMutex;
    std::vector<double> m_kept;
};

// The median of a known number of values (the mean of the two middle values
// for an even count) by two rank selectors.
class CPassMedian {
public:
    // Throws CSpatialException "Looking for median of a zero-sized array." for no values.
    void Reset(std::uint64_t total);
    bool IsDone() const { return m_low.IsDone() && (!m_even || m_high.IsDone()); }
    void Add(const double* values, int count);
    void EndPass();
    double Value() const { return m_even ? (m_low.Value() + m_high.Value()) / 2.0 : m_low.Value(); }
    int PassesDone() const { return m_low.PassesDone(); }

private:
    bool m_even = false;
    CRankSelector m_low;
    CRankSelector m_high;
};

// --- the statistics over plain coordinates (worker threads) ---------------------

// Points with Euclidean distances and times.
struct CSpaceTimeSample {
    std::vector<double> x, y, t;
    int Count() const { return static_cast<int>(x.size()); }
};

// Runs body(row, worker) for rows 1..n-1 on the executor's workers; rows are
// dealt out so that the triangle's work is shared evenly.
void ForEachPairRow(int n, CExecutor& executor, const std::function<void(int row, int worker)>& body);

// The table of the pairs at most D apart (compared on squares, exactly as
// sqrt(dx^2 + dy^2) <= D) and at most T apart in time.
// On the executor's workers.
CKnoxTable KnoxCount(const CSpaceTimeSample& sample, double D, double T, CExecutor& executor);
// The same table from a grid of cells of width D (only neighbouring cells
// are measured) and the sorted times: O(n log n) plus the close pairs; every
// pair when D is 0 or the cells would be too many. On the calling thread, or
// on the executor's workers when one is given (blocks of points; the counts
// are the same on any number of workers).
CKnoxTable KnoxCountGrid(const CSpaceTimeSample& sample, double D, double T, CExecutor* executor = nullptr);
// The chi-squares of simulation runs on random sets of the sample's size,
// uniform in its bounds and over its time range (run i drawn from seed + i,
// so the result does not depend on the workers); NaN where undefined. The
// runs are shared out among the executor's workers.
std::vector<double> KnoxSimulatedChiSquares(
    const CSpaceTimeSample& real, double D, double T, int runs, std::uint64_t seed, CExecutor& executor);
// The largest square c with sqrt(c) <= D (-1 for a D below 0).
double LargestSquareWithin(double D);
// The thresholds and the index below on the executor's workers.
void KnoxMeanThresholds(const CSpaceTimeSample& sample, CExecutor& executor, double& D, double& T);
// Exact medians of the pair distances and time differences (passes over the pairs).
void KnoxMedianThresholds(const CSpaceTimeSample& sample, CExecutor& executor, double& D, double& T);
std::optional<double> MantelIndex(const CSpaceTimeSample& sample, bool adjust, CExecutor& executor);

// --- correlated walk ------------------------------------------------------------

enum : int { WALK_DISTANCE = 0, WALK_TIME = 1, WALK_BEARING = 2 };

struct CWalkInterval {
    int from = 0; // point indices
    int to = 0;
    double distance = 0.0;
    double time = 0.0;
    double bearing = 0.0; // radians from east, counterclockwise

    double Value(int selector) const
    {
        return selector == WALK_DISTANCE ? distance : selector == WALK_TIME ? time : bearing;
    }
};

// The point indices in ascending time order (equal times keep their input order).
std::vector<int> SortByTime(const CPointSet& set);
// The bearing of the step from (x0, y0) to (x1, y1) in the set's measurement
// (for spherical data east the shorter way round, across the antimeridian
// when that is shorter).
double StepBearing(const CPointSet& set, double x0, double y0, double x1, double y1);
// The compass degrees of a bearing: 90 - bearing x 57.29581234117545.
inline double CompassDegrees(double bearing)
{
    return 90.0 - bearing * kRadiansToDegrees;
}
// Intervals from the i-th to the (i + step)-th event of the order, i = 0..n-step-1.
std::vector<CWalkInterval> BuildIntervals(const CPointSet& set, const std::vector<int>& order, int step);
// y_i = variable of interval i + lag on x_i = variable of interval i; none
// when fewer than three pairs remain.
std::optional<SimpleRegression> FitIntervalLag(const std::vector<CWalkInterval>& intervals, int selector, int lag);
// The largest correlogram lag for n points: n - 4 within 0..7.
int CorrelogramLags(int n);

// The centre of minimum distance (Weiszfeld's rule from the weighted mean
// centre, distances raised to a floor: 1609.344 for degrees or metres, 5280
// for feet, 1 otherwise; at most 50 steps, until both coordinates move less
// than 1e-6).
void MinimumDistanceCentre(const CPointSet& set, double& x, double& y);

// The destination D away from (x0, y0) on compass bearing `compass` degrees:
// planar, or for spherical data (D in metres) along the great circle
// (GreatCircleDestination).
void WalkDestination(bool spherical, double x0, double y0, double D, double compass, double& X, double& Y);

// --- moving average -------------------------------------------------------------

// Means over the windows i - s/2 .. i + s/2 (within 0..n-1) of the values.
std::vector<double> MovingAverage(const std::vector<double>& values, int span);
