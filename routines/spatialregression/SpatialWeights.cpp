#include "routines/spatialregression/SpatialWeights.h"

#include <cmath>

#include "data/statistics/Distributions.h"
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
    const auto N = static_cast<size_t>(n);
    for (size_t i = 0; i < N; ++i) {
        w[i * N + i] = 0.0;
        for (size_t j = i + 1; j < N; ++j) {
            const double value = Weight(w[i * N + j], decay);
            w[i * N + j] = value;
            w[j * N + i] = value;
        }
    }
}

std::vector<double> RowSums(const std::vector<double>& w, int n)
{
    const auto N = static_cast<size_t>(n);
    std::vector<double> s(N, 0.0);
    for (size_t i = 0; i < N; ++i) {
        double sum = 0.0;
        const double* row = &w[i * N];
        for (size_t j = 0; j < N; ++j)
            sum += row[j];
        s[i] = sum;
    }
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
