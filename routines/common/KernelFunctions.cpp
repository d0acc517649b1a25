#include "routines/common/KernelFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/PointSet.h"
#include "data/distance/RowSource.h"

namespace {

const char* const kKernelNames[] = {"Normal", "Uniform", "Quartic", "Triangular", "Negative exponential", nullptr};

// The multiplier of point i: its weight, its intensity, both or 1.
struct NoMultiplier {
    double operator()(int) const { return 1.0; }
};
struct ArrayMultiplier {
    const double* m;
    double operator()(int i) const { return m[i]; }
};
template <bool Weight, bool Intensity>
struct RecordMultiplier {
    const CDataPoint* p;
    double operator()(int i) const
    {
        double m = 1.0;
        if constexpr (Weight)
            m *= p[i].weight;
        if constexpr (Intensity)
            m *= p[i].intensity;
        return m;
    }
};

// One pass over the points; the kernel is chosen once. The loops select
// rather than branch, so that they run without mispredictions.
template <class Multiplier>
double Sum(int type, int n, const double* d, Multiplier m, double h, double u)
{
    const double H = h / u;
    double sum = 0.0;
    switch (type) {
    case KERNEL_NORMAL: {
        const double a = 1.0 / (2.0 * H * H);
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            sum += m(i) * std::exp(-x * x * a);
        }
        return sum / (2.0 * kKernelPi * H * H);
    }
    case KERNEL_UNIFORM:
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            sum += x <= H ? 0.1 * m(i) : 0.0;
        }
        return sum;
    case KERNEL_QUARTIC: {
        const double H2 = H * H;
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            const double q = 1.0 - x * x / H2;
            sum += x <= H ? m(i) * q * q : 0.0;
        }
        return 3.0 / (kKernelPi * H2) * sum;
    }
    case KERNEL_TRIANGULAR:
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            sum += x <= H ? 0.25 * m(i) * (1.0 - x / H) : 0.0;
        }
        return sum;
    case KERNEL_NEGATIVE_EXPONENTIAL:
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            sum += x <= H ? m(i) * std::exp(-5.0 * x * H) : 0.0;
        }
        return sum;
    default: return 0.0;
    }
}

// The K-th smallest and the largest of n values in one pass over them,
// without a copy: the K smallest seen so far are kept in order, and a block
// of values is looked at one by one only when one of them is below the K-th
// kept. A value equal to the K-th kept changes neither. False (nothing
// found) when K is above kMostKept or an eighth of n, or a value is no
// number; the caller then selects on a copy, as the order of values that
// are no number decides there.
constexpr int kMostKept = 256;

bool SmallestAndLargest(const double* v, int n, int K, double& kth, double& largest)
{
    if (K > kMostKept || K > n / 8)
        return false;
    double kept[kMostKept];
    int size = 0;
    auto insert = [&](double x) {
        int at = size < K ? size++ : K - 1;
        while (at > 0 && kept[at - 1] > x) {
            kept[at] = kept[at - 1];
            --at;
        }
        kept[at] = x;
    };
    // Four running maxima (the values' order does not change a maximum of
    // numbers) and a count of values that are no number.
    double top[4] = {v[0], v[0], v[0], v[0]};
    int unordered = 0;
    int i = 0;
    for (; i < K; ++i) {
        const double x = v[i];
        unordered += x != x ? 1 : 0;
        top[0] = x > top[0] ? x : top[0];
        insert(x);
    }
    constexpr int kBlock = 32;
    double limit = kept[K - 1];
    for (; i + kBlock <= n; i += kBlock) {
        const double* b = v + i;
        int below = 0;
        for (int j = 0; j < kBlock; j += 4) {
            for (int l = 0; l < 4; ++l) {
                const double x = b[j + l];
                below += x < limit ? 1 : 0;
                unordered += x != x ? 1 : 0;
                top[l] = x > top[l] ? x : top[l];
            }
        }
        if (below == 0)
            continue;
        for (int j = 0; j < kBlock; ++j)
            if (b[j] < limit) {
                insert(b[j]);
                limit = kept[K - 1];
            }
    }
    for (; i < n; ++i) {
        const double x = v[i];
        unordered += x != x ? 1 : 0;
        top[0] = x > top[0] ? x : top[0];
        if (x < limit) {
            insert(x);
            limit = kept[K - 1];
        }
    }
    if (unordered > 0)
        return false;
    kth = kept[K - 1];
    largest = std::max({top[0], top[1], top[2], top[3]});
    return true;
}

} // namespace

const char* const* GetKernelNames()
{
    return kKernelNames;
}

double KernelEstimate(int type, const CPointSet& points, const double* distances, double bandwidth, double divisor,
                      bool useWeight, bool useIntensity)
{
    const int n = points.GetCount();
    if (n == 0)
        return 0.0;
    const CDataPoint* p = points.Points().data();
    if (useWeight && useIntensity)
        return Sum(type, n, distances, RecordMultiplier<true, true>{p}, bandwidth, divisor);
    if (useWeight)
        return Sum(type, n, distances, RecordMultiplier<true, false>{p}, bandwidth, divisor);
    if (useIntensity)
        return Sum(type, n, distances, RecordMultiplier<false, true>{p}, bandwidth, divisor);
    return Sum(type, n, distances, NoMultiplier{}, bandwidth, divisor);
}

double KernelEstimate(int type, int n, const double* distances, const double* multipliers, double bandwidth,
                      double divisor)
{
    if (n <= 0)
        return 0.0;
    if (multipliers)
        return Sum(type, n, distances, ArrayMultiplier{multipliers}, bandwidth, divisor);
    return Sum(type, n, distances, NoMultiplier{}, bandwidth, divisor);
}

double AdaptiveBandwidth(const double* values, int n, double k)
{
    // K = k truncated toward zero, at most the number of values.
    const double truncated = std::trunc(k);
    if (!(truncated >= 1.0) || n <= 0)
        return 1.0;
    const int K = truncated >= static_cast<double>(n) ? n : static_cast<int>(truncated);
    // The K-th smallest value: the first radius r with at least K values not
    // above it is the first accumulated step not below that value. Found
    // without sorting the row; the radius is still accumulated step by step,
    // so it is the same number.
    double wanted = 0.0, largest = 0.0;
    if (!SmallestAndLargest(values, n, K, wanted, largest)) {
        // Many neighbours, or a value that is no number: selection on a copy.
        thread_local std::vector<double> buffer;
        buffer.assign(values, values + n);
        largest = *std::max_element(buffer.begin(), buffer.end());
        std::nth_element(buffer.begin(), buffer.begin() + (K - 1), buffer.end());
        wanted = buffer[static_cast<std::size_t>(K - 1)];
    }
    const double step = 0.005 * largest;
    double r = 0.0;
    // The radius passes the largest value after about 200 steps; a value
    // that is no number (or a step of 0 below a positive value) stops there.
    for (int steps = 0; steps < 1000; ++steps) {
        r += step;
        if (r >= wanted)
            break;
    }
    return r == 0.0 ? 1.0 : r;
}

double AdaptiveBandwidth(CDistanceRow& row, double k)
{
    return AdaptiveBandwidth(row.GetValues(), row.GetCount(), k);
}
