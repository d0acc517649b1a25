#pragma once
// Rows of distances: from one location to many, for the row sources and the
// routines that scan all pairs. The kind of distance is resolved once per row,
// so the inner loops are plain arithmetic over coordinate arrays.
#include <cstddef>

#include "data/DataPoint.h"

enum class DistanceKind { Euclidean, Manhattan, GreatCircle, SphericalManhattan, Other };

DistanceKind KindOfDistance(DistanceFunc func);

// out[k] = func(x, y, xs[k], ys[k]) for k < n, with the same results (and the
// same exceptions for impossible coordinates) as calling func pair by pair.
void DistanceRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out);
