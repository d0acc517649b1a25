#pragma once
// Head-bang smoothing of zone values: each zone's value is compared with the
// values of its nearest neighbours, split into a low and a high screen, and
// pulled back to the nearer screen median when it lies outside them.
//
// A point's neighbours are the other points of the set in (distance, index)
// order: the nearest first, equal distances by ascending index. They do not
// change between passes, so they are found once (through a grid index on
// projected direct or Manhattan distances, by scanning every other point
// otherwise) and every pass is a sweep over the lists.
//
// No Qt here.
#include <functional>
#include <vector>

#include "routines/interpolation/HeadBangType.h"

class CExecutor;
class CPointSet;

// The longest neighbour list a page can ask for.
inline constexpr int kMaxHeadBangNeighbours = 40;

// Neighbour choice i of the page's lists ("4" .. "40"): i + 4, raised by one
// when odd so that the count is even; clamped to 2 .. 40.
int HeadBangNeighbourCount(int choice);

// The baseline of a rate: 10 to the power of the list index, or of the typed
// number when the index is -1 (powers above 9 are held at 9, below 0 at 0).
long long HeadBangBaseline(int index, int typed);

enum class HeadBangSearch { Automatic, Scan, Index };

// Every point's nearest neighbours, up to N of them.
struct CHeadBangNeighbours {
    int n = 0;
    int N = 0;
    // Point p's list: index[p * N .. p * N + count[p]).
    std::vector<int> index;
    std::vector<int> count;
    // Pairs whose distance could not be measured (the other point is left
    // out of the point's list).
    int distanceErrors = 0;
    const int* Of(int p) const { return index.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(N); }
};

// True when the grid index serves the set's distance.
bool CanIndexHeadBang(const CPointSet& set);

// The points' lists on the executor's workers.
CHeadBangNeighbours FindHeadBangNeighbours(
    const CPointSet& set, int N, CExecutor& executor, HeadBangSearch path = HeadBangSearch::Automatic);

// --- the screens of one point -------------------------------------------------------

// Volume: the count values are sorted; the low screen is the first count / 2,
// the high screen the rest; each median averages the middle pair. Fewer than
// two values keep the own value. values[] is reordered.
double SmoothHeadBangVolume(double own, double* values, int count);

// One neighbour of the rate procedure: its rate and its weight (1 when not
// weighted).
struct CHeadBangRateEntry {
    double rate = 0.0;
    double weight = 1.0;
};

// Rate: the weighted-median screens. The entries are reordered (stable, by
// rate). An empty low screen, or a half-sum below a screen's first cumulative
// sum, gives the point's own rate as that screen's median; total weights of 0
// or less, and fewer than two entries, keep the own rate. With truncate, the
// medians found between two entries are truncated to integers.
double SmoothHeadBangRate(double own, double ownWeight, CHeadBangRateEntry* entries, int count, bool weighted,
                          bool truncate);

// --- passes -------------------------------------------------------------------------

// What one smoothing runs on: one value and weight per point (rate, volume),
// or one numerator and denominator per point (created rate).
struct CHeadBangData {
    HeadBangType type = HeadBangType::Rate;
    bool weighted = false;
    std::vector<double> values;
    std::vector<double> weights; // empty: 1 for every point
    std::vector<double> numerators;
    std::vector<double> denominators;
    int neighbours = 6;           // rate and volume
    int numeratorNeighbours = 6;  // created rate
    int denominatorNeighbours = 8;
    double baseline = 100.0;      // created rate
};

// The passes over the lists. Each pass smooths every point from the values
// the previous pass left; Replace then takes the smoothed values as the
// next pass's input.
class CHeadBangSmoother {
public:
    // The lists must hold at least the longest count the data asks for.
    CHeadBangSmoother(CHeadBangData data, const CHeadBangNeighbours& lists);

    // One pass on the executor's workers.
    void Pass(CExecutor& executor);
    // Replaces every input that its smoothed value differs from; true when
    // any did.
    bool Replace();
    // The smoothed value of every point after the last pass (created rate:
    // numerator / denominator * baseline, 0 for a denominator of 0).
    const std::vector<double>& Smoothed() const { return m_smoothed; }
    const std::vector<double>& SmoothedNumerators() const { return m_smoothedNum; }
    const std::vector<double>& SmoothedDenominators() const { return m_smoothedDen; }
    // Points whose smoothed value was negative in the last pass.
    int NegativeCount() const { return m_negatives; }
    double Weight(int p) const;
    const CHeadBangData& Data() const { return m_data; }

private:
    double SmoothRate(int p, const std::vector<double>& values, int N, bool truncate) const;

    CHeadBangData m_data;
    const CHeadBangNeighbours& m_lists;
    std::vector<double> m_smoothed;
    std::vector<double> m_smoothedNum;
    std::vector<double> m_smoothedDen;
    int m_negatives = 0;
};
