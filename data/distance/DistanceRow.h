#pragma once
// Rows of distances: from one location to many, for the row sources and the
// routines that scan all pairs. The kind of distance is resolved once per row,
// so the inner loops are plain arithmetic over coordinate arrays. The planar
// kernels are built for several instruction sets (the baseline, AVX2 and
// AVX-512) and the best the processor has is chosen when first used; every
// build gives the pairwise functions' results bit for bit (no contraction
// into fused multiply-adds, no approximations).
#include <cstddef>
#include <vector>

#include "data/DataPoint.h"

enum class DistanceKind { Euclidean, Manhattan, GreatCircle, SphericalManhattan, Other };

DistanceKind KindOfDistance(DistanceFunc func);

// out[k] = func(x, y, xs[k], ys[k]) for k < n, with the same results (and the
// same exceptions for impossible coordinates) as calling func pair by pair.
void DistanceRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out);

// The instruction sets the planar row kernels are built for.
enum class RowKernelLevel { Baseline = 0, Avx2 = 1, Avx512 = 2 };
// The best level this processor runs.
RowKernelLevel SupportedRowKernelLevel();
// The level in use (the supported one unless set lower).
RowKernelLevel CurrentRowKernelLevel();
// Uses the level, or the supported one when the processor lacks it; returns
// the level now in use. For measuring and testing the kernels one by one.
RowKernelLevel SetRowKernelLevel(RowKernelLevel level);

// The targets of many rows: a set of locations (the caller's arrays, which
// must outlive this object and stay unchanged) with the per-location terms
// of the measure worked out once. For great-circle distances these are the
// longitude and latitude in radians and the cosine of the latitude, which a
// row would otherwise recompute for every pair.
class CDistanceTargets {
public:
    CDistanceTargets(DistanceFunc func, const double* xs, const double* ys, std::size_t n);

    std::size_t Size() const { return m_n; }
    DistanceFunc Function() const { return m_func; }

    // out[k - begin] = func(x, y, xs[k], ys[k]) for begin <= k < begin + count,
    // as DistanceRow gives them. Another function than the targets' own is
    // measured by DistanceRow.
    void Row(DistanceFunc func, double x, double y, std::size_t begin, std::size_t count, double* out) const;
    void Row(double x, double y, double* out) const { Row(m_func, x, y, 0, m_n, out); }

private:
    DistanceFunc m_func;
    const double* m_xs;
    const double* m_ys;
    std::size_t m_n;
    // Great circle, when every target lies on the sphere.
    bool m_sphere = false;
    std::vector<double> m_lon, m_lat, m_cosLat;
};
