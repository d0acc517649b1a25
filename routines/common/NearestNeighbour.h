#pragma once
// The K nearest neighbours of every point of a set, summed by order, for the
// nearest-neighbour analysis. Two ways give the same values: on projected
// data with direct or Manhattan distance a grid index finds each point's K
// nearest points and the convex hull (Manhattan: the x + y and x - y extremes)
// the largest distance; any other distance scans each point's full row of
// distances. Every distance goes through the set's own distance function,
// and every sum is taken in point order after the workers are done, so the
// result does not depend on the way taken or on the number of workers.
#include <functional>
#include <vector>

class CExecutor;
class CPointSet;
class CStudyBorder;

struct CNearestNeighbourSums {
    int n = 0;
    // The orders asked for (at least 1) and the highest order every point
    // reached (its K nearest include the border distance when there is one).
    int ordersAsked = 1;
    int ordersReached = 0;
    // Order k (from 0): the sum over all points of each point's (k+1)-th
    // smallest value; only the first ordersReached are sums over every point.
    std::vector<double> orderSums;
    // The sums of d1, each point's smallest value, and of d1 squared.
    double sum1 = 0.0;
    double sum11 = 0.0;
    // The smallest and the largest distance between two different points
    // (0 with fewer than two points).
    double minDistance = 0.0;
    double maxDistance = 0.0;
};

enum class NearestNeighbourPath { Automatic, Rows, Index };

// True when the set's distances can be searched with the grid index.
bool CanIndexNearestNeighbours(const CPointSet& set);

// K below 1 counts as 1. With a border, a point's distance to the border
// enters its list when it is greater than 0. On the executor's workers.
CNearestNeighbourSums ComputeNearestNeighbourSums(const CPointSet& set, int K, const CStudyBorder* border,
    CExecutor& executor, NearestNeighbourPath path = NearestNeighbourPath::Automatic);

// The largest distance between two points of the set through its distance
// function: from the convex hull for projected direct distances, from the
// four diagonal extremes for projected Manhattan distances, else by rows
// (on the executor's workers; none: on the calling thread alone).
double LargestPointDistance(const CPointSet& set, CExecutor* executor);

// Runs body(first, last) over [0, count) in chunks on the executor's workers,
// at most maxWorkers of them (0 or less: all of them); the calling thread
// works too. Without an executor the chunks run in order on the calling
// thread alone (work that already runs on a worker of its own, which cannot
// call back into the executor that runs it).
void ParallelChunks(
    int count, CExecutor* executor, int chunk, const std::function<void(int, int)>& body, int maxWorkers = 0);
