#include "data/statistics/Samples.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "data/SpatialException.h"
#include "data/statistics/Statistics.h"

namespace {

// ---------------------------------------------------------------- regression helpers

double SafeRatio(double numerator, double denominator)
{
    return denominator != 0.0 ? numerator / denominator : 0.0;
}

}  // namespace

// ================================================================ samples

namespace {
// Selection gives the same middle values as a full sort when equal values are
// equal bit for bit: true unless a value is not a number (no order at all) or
// both zeros occur (-0 and +0 compare equal, and which one a sort leaves in
// the middle depends on where they started).
struct Census {
    std::size_t below = 0, between = 0, nan = 0, negativeZero = 0, positiveZero = 0;
    bool SelectionIsSafe() const { return nan == 0 && (negativeZero == 0 || positiveZero == 0); }
};

// Counts, in one pass the compiler vectorises, the values below low, those
// from low to high, and those that make selection unsafe.
Census Count(const double* values, int n, double low, double high)
{
    Census c;
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        c.below += v < low;
        c.between += (v >= low) & (v <= high);
        c.nan += v != v;
        c.negativeZero += bits == 0x8000000000000000ull;
        c.positiveZero += bits == 0;
    }
    return c;
}

enum class Bracket { Found, Missed, Unsafe };

// The elements at n / 2 (and n / 2 - 1 when pair) of the sorted order without
// moving the values: a sorted sample gives two bounds that almost surely
// hold the wanted ranks between them; one pass counts the values below and
// between the bounds, a second gathers those between, and the ranks are
// selected among these few. Missed for small sets and when the bounds do
// not hold both ranks.
Bracket SelectBracketed(const double* values, int n, bool pair, double& below, double& middle)
{
    constexpr int kSample = 4096;
    constexpr int kMargin = 128; // sample positions each side: about 4 standard deviations
    if (n < 8 * kSample)
        return Bracket::Missed;
    std::vector<double> sample(kSample);
    const double stride = static_cast<double>(n) / kSample;
    for (int i = 0; i < kSample; ++i)
        sample[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(i * stride)];
    // Not-a-number samples are sorted anywhere; the census below decides.
    std::sort(sample.begin(), sample.end(), [](double a, double b) { return a < b; });
    const int k = n / 2;
    const int at = static_cast<int>(static_cast<double>(k) / n * kSample);
    const double low = sample[static_cast<std::size_t>(std::max(0, at - kMargin))];
    const double high = sample[static_cast<std::size_t>(std::min(kSample - 1, at + kMargin))];
    const Census census = Count(values, n, low, high);
    if (!census.SelectionIsSafe())
        return Bracket::Unsafe;
    // Both ranks must fall among the values between the bounds.
    const long first = static_cast<long>(k) - (pair ? 1 : 0) - static_cast<long>(census.below);
    const long last = static_cast<long>(k) - static_cast<long>(census.below);
    if (first < 0 || last >= static_cast<long>(census.between))
        return Bracket::Missed;
    // Gathered without branches: every value is written, and kept by moving
    // on only when it lies between the bounds (one spare slot at the end).
    std::vector<double> between(census.between + 1);
    double* out = between.data();
    std::size_t j = 0;
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        out[j] = v;
        j += static_cast<std::size_t>((v >= low) & (v <= high));
    }
    between.pop_back();
    auto mid = between.begin() + last;
    std::nth_element(between.begin(), mid, between.end());
    middle = *mid;
    if (pair)
        below = *std::max_element(between.begin(), mid);
    return Bracket::Found;
}

double SortedMiddle(double* values, int n, bool pair)
{
    SortDoubles(values, n);
    return pair ? (values[n / 2 - 1] + values[n / 2]) / 2.0 : values[n / 2];
}
} // namespace

double Median(double* values, int n, bool average, bool sorted)
{
    if (n <= 0)
        RaiseSpatialError("Looking for median of a zero-sized array.");
    const bool pair = average && n % 2 == 0;
    if (sorted)
        return pair ? (values[n / 2 - 1] + values[n / 2]) / 2.0 : values[n / 2];
    double below = 0.0, middle = 0.0;
    switch (SelectBracketed(values, n, pair, below, middle)) {
    case Bracket::Found: return pair ? (below + middle) / 2.0 : middle;
    case Bracket::Unsafe: return SortedMiddle(values, n, pair);
    case Bracket::Missed: break;
    }
    if (!Count(values, n, 0.0, 0.0).SelectionIsSafe())
        return SortedMiddle(values, n, pair);
    double* at = values + n / 2;
    std::nth_element(values, at, values + n);
    middle = *at;
    // The element before the middle of the sorted order is the largest of
    // those placed before it.
    if (pair)
        below = *std::max_element(values, at);
    return pair ? (below + middle) / 2.0 : middle;
}

void Standardize(double* values, int n, double& mean, double& sd)
{
    mean = 0.0;
    sd = 1.0;
    if (n < 2)
        return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    mean = sum / n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
        squares += (values[i] - mean) * (values[i] - mean);
    sd = std::sqrt(squares / (n - 1));
    for (int i = 0; i < n; ++i)
        values[i] = sd > 0.0 ? (values[i] - mean) / sd : 0.0;
}

void CenterValues(double* values, int n, double& mean)
{
    mean = 0.0;
    if (n <= 0)
        return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    mean = sum / n;
    for (int i = 0; i < n; ++i)
        values[i] -= mean;
}

void PrepareColumns(int k, int n, double* const* columns, int mode, bool all,
                    double* sums, double* means, double* sds)
{
    for (int j = 0; j < k; ++j) {
        means[j] = 0.0;
        sds[j] = 1.0;
    }
    if (mode == 1 || mode == 2) {
        for (int j = all ? 0 : 1; j < k; ++j) {
            if (mode == 1)
                Standardize(columns[j], n, means[j], sds[j]);
            else
                CenterValues(columns[j], n, means[j]);
        }
    }
    for (int j = 0; j < k; ++j) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += columns[j][i];
        sums[j] = sum;
    }
}

void UpdateMeanSd(double oldMean, double oldSd, double& mean, double& sd, double value, int count)
{
    if (count >= 2) {
        const double deviation = value - oldMean;
        mean = (value + (count - 1) * oldMean) / count;
        sd = std::sqrt((count - 2) * oldSd * oldSd / (count - 1) + deviation * deviation / count);
    } else if (count == 1) {
        mean = value;
        sd = 0.0;
    }
}

void MinMaxMean(const double* values, int n, double& min, double& max, double& mean)
{
    min = max = mean = 0.0;
    if (n <= 0)
        return;
    min = max = values[0];
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        min = std::min(min, values[i]);
        max = std::max(max, values[i]);
        sum += values[i];
    }
    mean = sum / n;
}

void SummaryStatistics(int n, const double* values, double& mean, double& sd, double& variation,
                       double& skewness, double& min, double& max, double& percentZeros)
{
    mean = sd = variation = skewness = kMissingStatistic;
    min = max = kMissingStatistic;
    percentZeros = 0.0;
    if (n <= 0)
        return;
    min = max = values[0];
    double sum = 0.0;
    int zeros = 0;
    for (int i = 0; i < n; ++i) {
        min = std::min(min, values[i]);
        max = std::max(max, values[i]);
        sum += values[i];
        if (values[i] == 0.0)
            ++zeros;
    }
    percentZeros = 100.0 * zeros / n;
    mean = sum / n;
    if (n > 1) {
        double squares = 0.0;
        for (int i = 0; i < n; ++i)
            squares += (values[i] - mean) * (values[i] - mean);
        sd = std::sqrt(squares / (n - 1));
        if (mean != 0.0)
            variation = sd / mean;
    }
}

void Percentiles(int n, const double* values, double out[11])
{
    if (n <= 0) {
        std::fill(out, out + 11, 0.0);
        return;
    }
    // Any ascending sort gives the same order statistics; quicksort keeps
    // long chains fast.
    std::vector<double> sorted(values, values + n);
    SortDoubles(sorted.data(), n);
    const int positions[11] = {n / 200,         n / 40,          n / 20,          n / 10,
                               n / 4,           n / 2,           n - 1 - n / 4,   n - 1 - n / 10,
                               n - 1 - n / 20,  n - 1 - n / 40,  n - 1 - n / 200};
    for (int i = 0; i < 11; ++i)
        out[i] = sorted[positions[i]];
}

std::optional<SimpleRegression> LinearRegression(const double* x, const double* y, int n)
{
    if (n < 3 || !x || !y)
        return std::nullopt;
    double sumX = 0.0, sumY = 0.0, sumX2 = 0.0;
    for (int i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
        sumX2 += x[i] * x[i];
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sst = 0.0, sp = 0.0, ssx = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = x[i] - meanX;
        const double dy = y[i] - meanY;
        sst += dy * dy;
        sp += dx * dy;
        ssx += dx * dx;
    }

    SimpleRegression fit;
    // Constant x (no slope to estimate) or constant y (a flat, exact fit) is
    // degenerate: r is 1 and the standard errors and t values stay 0.
    const bool proper = ssx != 0.0 && sst != 0.0;
    if (proper) {
        fit.slope = sp / ssx;
        fit.r = sp / std::sqrt(sst * ssx);
    } else {
        fit.slope = ssx != 0.0 ? 0.0 : 1.0;
        fit.r = 1.0;
    }
    fit.intercept = meanY - fit.slope * meanX;

    double sse = 0.0, ssr = 0.0;
    for (int i = 0; i < n; ++i) {
        const double fitted = fit.intercept + fit.slope * x[i];
        sse += (y[i] - fitted) * (y[i] - fitted);
        ssr += (fitted - meanY) * (fitted - meanY);
    }
    const int df = n - 2;
    if (proper) {
        fit.slopeSe = std::sqrt(sse / df) / std::sqrt(ssx);
        fit.interceptSe = std::sqrt(sumX2 / (n * ssx) * sse / df);
        fit.interceptT = SafeRatio(fit.intercept, fit.interceptSe);
        fit.slopeT = SafeRatio(fit.slope, fit.slopeSe);
    }
    fit.rSquared = fit.r * fit.r;
    fit.totalSS = sst;
    fit.regressionSS = ssr;
    // The sum of squared residuals, which equals SST - SSR for a least-squares
    // line but cannot come out negative for an exact fit.
    fit.residualSS = sse;
    fit.regressionMS = ssr;
    fit.residualMS = sse / df;
    fit.estimateSe = std::sqrt(fit.residualMS);
    fit.F = SafeRatio(fit.regressionMS, fit.residualMS);
    if (std::fabs(fit.r) != 1.0) {
        fit.interceptConfidence = 1.0 - TTwoTailedProbability(df, fit.interceptT);
        fit.slopeConfidence = 1.0 - TTwoTailedProbability(df, fit.slopeT);
    }
    fit.pOfF = FTailProbability(1, df, fit.F);
    fit.confidenceOfF = 1.0 - TTwoTailedProbability(df, std::sqrt(fit.F));
    return fit;
}

std::optional<SimpleRegression> LagRegression(const double* series, int n)
{
    if (n < 4 || !series)
        return std::nullopt;
    return LinearRegression(series, series + 1, n - 1);
}
