#pragma once
// The pair counts of Ripley's K: for every point and each of B distance bins
// t_b = (b + 1) w, the number of other points at a distance not greater than
// t_b, optionally scaled by the point's edge-correction weight (1 + ln g) and
// by its weight and/or intensity, summed over the points. Each row is binned with
// one histogram (a value falls in the first bin whose t_b it does not exceed,
// the comparison of a count of values not greater than t_b), no sort. Sums
// are taken in fixed blocks of points and the blocks added in order, so the
// totals do not depend on the number of workers.
#include <vector>

#include "routines/common/NearestNeighbour.h"

class CExecutor;
class CPointSet;
class CRipleyWeights;

struct CRipleyCounts {
    std::vector<double> totals; // C[b]
    double maxDistance = 0.0;
};

// The bin limits t_b = (b + 1) w.
std::vector<double> RipleyBinLimits(double w, int bins);
// The L value of a bin total: sqrt(A C / (n W 3.1415927)).
double RipleyL(double area, double total, int n, double totalWeight);

// On projected data with direct or Manhattan distance (Automatic) a point's
// pairs are taken from the points whose x lies within the last limit, and
// the largest distance from the convex hull (LargestPointDistance); Rows
// takes full rows everywhere. Both give the same counts and maximum. On the
// executor's workers.
CRipleyCounts CountRipleyPairs(const CPointSet& set, double w, int bins, const CRipleyWeights* weights, bool useWeight,
    bool useIntensity, CExecutor& executor, NearestNeighbourPath path = NearestNeighbourPath::Automatic);
