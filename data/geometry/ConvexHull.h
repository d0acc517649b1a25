#pragma once
// The convex hull of a point set: the hull an incremental walk builds (on a
// circular doubly linked list of the hull's vertices), found in most sets by
// a monotone chain over the points in x order.
#include <memory>

#include "data/PointSet.h"

// A node of the hull's cycle: the indices of its neighbours in the node
// array and the record it stands for (a record of the input set, not owned).
struct CHullVertex {
    int previous = -1;
    int next = -1;
    const CDataPoint* point = nullptr;
};

// Twice the signed area of the triangle p1, p2, p3:
// x1 (y2 - y3) + x2 (y3 - y1) + x3 (y1 - y2); positive when the three turn
// counter-clockwise (y upwards), 0 when they lie on one line.
double Orientation(double x1, double y1, double x2, double y2, double x3, double y3);
double Orientation(const CDataPoint& p1, const CDataPoint& p2, const CDataPoint& p3);

// The sign of the orientation in exact arithmetic (1, -1, or 0 when the three
// lie on one line): the floating-point value's sign where rounding cannot
// have changed it, else an exact sum of the terms.
int OrientationSign(double x1, double y1, double x2, double y2, double x3, double y3);
int OrientationSign(const CDataPoint& p1, const CDataPoint& p2, const CDataPoint& p3);

// A new set (the caller's) of the input's codes holding the hull's vertices
// (x, y, weight and intensity of the records), clockwise with y upwards,
// ending at the vertex the construction started from. Points on an edge
// between two vertices and repeated locations are left out.
//
// Sets of fewer than 4 points give all their points in set order. When no
// three points of a larger set span a triangle, the hull is the segment
// between the two outermost points of the line they lie on (in the order of
// the line's direction from the first point to the first point elsewhere),
// or the one location when all points coincide.
//
// The hull is that of a walk: each point in set order walks the hull found so
// far from its start vertex to the first edge it lies outside of, every turn
// decided by the exact sign of its orientation. Unless three points the
// search looks at lie on one line, the same hull is found from the points in
// x order (a monotone chain) and sortedChain (when given) is set; otherwise
// the points walk.
std::unique_ptr<CPointSet> ConvexHull(const CPointSet& set, bool* sortedChain = nullptr);

// The same hull with every point walking (slower; for checks).
std::unique_ptr<CPointSet> ConvexHullByWalk(const CPointSet& set);
