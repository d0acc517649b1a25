#include "routines/spatialregression/SpatialWeights.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/statistics/Distributions.h"
#include "platform/ParallelFor.h"
#include "routines/spatialregression/DenseMatrix.h"

namespace {

double Weight(double d, const CWeightDecay& decay)
{
    if (d == 0.0)
        d = decay.zeroDistance;
    switch (decay.decay) {
    case 0:
        return SafeExp(decay.alpha * d / decay.alphaFactor);
    case 1:
        return d <= decay.searchDistance ? SafeExp(decay.alpha * d / decay.alphaFactor) : 0.0;
    case 2:
        return d <= decay.searchDistance ? 1.0 : 0.0;
    default:
        return d;
    }
}

}  // namespace

void DistancesToWeights(std::vector<double>& w, int n, const CWeightDecay& decay)
{
    // Square tiles of the upper triangle on the workers: a tile's weights
    // are computed from its own distances and written to it and, transposed,
    // to its mirror below the diagonal; no two tiles write the same place.
    constexpr size_t kTile = 64;
    const auto N = static_cast<size_t>(n);
    const size_t tiles = (N + kTile - 1) / kTile;
    std::vector<std::pair<size_t, size_t>> pairs;
    pairs.reserve(tiles * (tiles + 1) / 2);
    for (size_t I = 0; I < tiles; ++I)
        for (size_t J = I; J < tiles; ++J)
            pairs.emplace_back(I, J);
    ParallelFor(static_cast<int>(pairs.size()), 0, [&](int task) {
        const auto [I, J] = pairs[static_cast<size_t>(task)];
        const size_t i0 = I * kTile, i1 = std::min(N, i0 + kTile);
        const size_t j0 = J * kTile, j1 = std::min(N, j0 + kTile);
        for (size_t i = i0; i < i1; ++i) {
            if (I == J)
                w[i * N + i] = 0.0;
            for (size_t j = std::max(j0, i + 1); j < j1; ++j)
                w[i * N + j] = Weight(w[i * N + j], decay);
        }
        for (size_t j = j0; j < j1; ++j)
            for (size_t i = i0; i < std::min(i1, j); ++i)
                w[j * N + i] = w[i * N + j];
    });
}

std::vector<double> RowSums(const std::vector<double>& w, int n)
{
    const auto N = static_cast<size_t>(n);
    std::vector<double> s(N, 0.0);
    constexpr int kRows = 64;
    ParallelFor((n + kRows - 1) / kRows, 0, [&](int task) {
        const size_t first = static_cast<size_t>(task) * kRows;
        for (size_t i = first; i < std::min(N, first + kRows); ++i) {
            double sum = 0.0;
            const double* row = &w[i * N];
            for (size_t j = 0; j < N; ++j)
                sum += row[j];
            s[i] = sum;
        }
    });
    return s;
}

CWeightSpectrum WeightSpectrum(const std::vector<double>& w, const std::vector<double>& s, int n)
{
    CWeightSpectrum result;
    if (n <= 0)
        return result;
    const auto N = static_cast<size_t>(n);
    std::vector<double> work(N * N);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            work[i * N + j] = (s[i] != 0.0 && s[j] != 0.0) ? w[i * N + j] : 0.0;
    result.conditionDistance = ConditionNumber(SymmetricEigenvalues(work, n));
    std::vector<double> root(N, 0.0);
    for (size_t i = 0; i < N; ++i)
        root[i] = s[i] != 0.0 ? 1.0 / std::sqrt(s[i]) : 0.0;
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            work[i * N + j] = w[i * N + j] * root[i] * root[j];
    result.mu = SymmetricEigenvalues(work, n);
    result.conditionCD = ConditionNumber(result.mu);
    return result;
}

double BlockMatrixBytes(int n)
{
    return 2.0 * 8.0 * static_cast<double>(n) * static_cast<double>(n);
}
