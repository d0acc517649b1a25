#pragma once
// Polygon rings as the layer writers take them: pointCount (x, y) pairs in
// one array. The shapefile writer, the grid-cell layers and the result shapes
// share these, so every outer ring reaches a layer with one orientation:
// clockwise with y upwards.
#include <vector>

// Twice the signed area of the ring points[first .. end) (pairs), positive
// when it runs counter-clockwise with y upwards. An open ring is taken as
// closed back to its first point.
double RingArea2(const double* points, int first, int end);
// Reverses the order of the points first .. end - 1 in place.
void ReverseRing(double* points, int first, int end);
// Reverses the ring (pairs) when it runs counter-clockwise; a ring without
// area is left as it is. True when it was reversed.
bool OrientClockwise(std::vector<double>& points);
// The closed clockwise ring of a rectangle from its corners: (left, bottom),
// (left, top), (right, top), (right, bottom), (left, bottom). The corners are
// used as given, so cells that share an edge share its coordinates exactly.
void MakeRectangleRing(double left, double bottom, double right, double top, double ring[10]);
