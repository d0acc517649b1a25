#pragma once
// The kernels every density estimator of the program shares: the names of
// the five kernel types, the sum of the kernel contributions of a point set
// at one location, and the adaptive search radius that holds a given number
// of points. They keep no state and may run on any number of threads at once.
//
// No Qt here: the hot-spot routines reuse them.
class CDistanceRow;
class CPointSet;

// Kernel types, indices into the name list.
enum : int {
    KERNEL_NORMAL = 0,
    KERNEL_UNIFORM = 1,
    KERNEL_QUARTIC = 2,
    KERNEL_TRIANGULAR = 3,
    KERNEL_NEGATIVE_EXPONENTIAL = 4,
};

// The constant pi as the kernels use it.
inline constexpr double kKernelPi = 3.1415927;

// "Normal", "Uniform", "Quartic", "Triangular", "Negative exponential" and a
// null pointer (a static list; the caller does not own it).
const char* const* GetKernelNames();

// The kernel estimate at one location. distances[i] is the distance (data
// units) from the location to point i of `points`; bandwidth is in data
// units; distances and bandwidth are divided by `divisor` (data units per
// output unit, or 1) before use. With useWeight / useIntensity each
// contribution is multiplied by the point's weight / intensity. With
// x = |d / u| and H = h / u:
//   0 Normal:       sum m exp(-x^2 / (2 H^2)) / (2 pi H^2), every point;
//   1 Uniform:      0.1 m for x <= H;
//   2 Quartic:      3 / (pi H^2) sum m (1 - x^2 / H^2)^2 for x <= H;
//   3 Triangular:   0.25 m (1 - x / H) for x <= H;
//   4 Negative exponential: m exp(-5 x H) for x <= H (the product x H).
// Any other type gives 0.
double KernelEstimate(int type, const CPointSet& points, const double* distances, double bandwidth, double divisor,
                      bool useWeight, bool useIntensity);

// The same over plain arrays: n distances and, when given, one multiplier
// per point (weight, intensity or their product); none means 1 for every
// point.
double KernelEstimate(int type, int n, const double* distances, const double* multipliers, double bandwidth,
                      double divisor);

// The search radius holding k points of the row: with K = trunc(k) (at most
// the row's count) and step = 0.005 x the row's largest value, the first of
// step, 2 step, 3 step, ... (accumulated by repeated addition) within which
// at least K values lie. 1.0 when K is 0 or less, or when the radius is 0 (a
// row of zero distances).
double AdaptiveBandwidth(CDistanceRow& row, double k);
// The same over n plain values.
double AdaptiveBandwidth(const double* values, int n, double k);
