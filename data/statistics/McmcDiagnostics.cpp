/*
 * Cuts a chain into consecutive batches of equal size and compares the batch means with the mean
 * of the values used. Values after the last full batch are left out of every sum. Both functions
 * store the missing mark in out first, so an early return reports it both ways.
 */
#include "data/statistics/McmcDiagnostics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "data/SpatialException.h"
#include "data/statistics/Statistics.h"

// ================================================================ MCMC diagnostics

namespace {
// The mean of count values of a chain, summed in order.
double ChainMean(const double* values, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum / count;
}
} // namespace

double BatchMeansError(int n, const double* chain, double& out)
{
    out = kMissingDiagnostic;
    if (n < 4 || !chain)
        return out;
    // For n = 10 the size is 3 with 3 batches, and the tenth value is dropped.
    const int size = static_cast<int>(std::sqrt(n + 0.001));
    const int batches = n / size;
    if (size < 1 || batches < 2)
        return out;
    const int used = size * batches;
    const double grand = ChainMean(chain, used);
    double squares = 0.0;
    for (int batch = 0; batch < batches; ++batch) {
        const double batchMean = ChainMean(chain + batch * size, size);
        squares += (batchMean - grand) * (batchMean - grand);
    }
    // size * squares / (batches - 1) estimates the variance per value, correlation within batches
    // included; dividing by used makes it the variance of the mean.
    out = std::sqrt(size * squares / (batches - 1) / used);
    return out;
}

double ScaleReductionFactor(int n, const double* chain, double& out, int k)
{
    out = kMissingDiagnostic;
    if (k < 2 || n < 1 || !chain)
        return out;
    const int size = static_cast<int>(static_cast<double>(n) / k + 0.001);
    if (size < 2)
        return out;
    const int used = size * k;
    const double grand = ChainMean(chain, used);
    double between = 0.0;
    double within = 0.0;
    for (int batch = 0; batch < k; ++batch) {
        const double* values = chain + static_cast<std::ptrdiff_t>(batch) * size;
        const double batchMean = ChainMean(values, size);
        between += (batchMean - grand) * (batchMean - grand);
        for (int i = 0; i < size; ++i)
            within += (values[i] - batchMean) * (values[i] - batchMean);
    }
    between = size * between / (k - 1);
    within /= static_cast<double>(k) * (size - 1);
    // Written as a negation so that a NaN variance also returns the missing mark.
    if (!(within > 0.0))
        return out;
    // With equal batch means the result falls below 1: size 4 gives sqrt(3 / 4), about 0.866.
    out = std::sqrt(between / (size * within) + (size - 1.0) / size);
    return out;
}
