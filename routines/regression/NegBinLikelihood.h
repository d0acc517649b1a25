#pragma once

#include <vector>

#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSampler.h"

// The negative binomial log-likelihood of a block's counts given their
// linear predictors and the dispersion phi, summed on a density pool:
//   sum_i ln Gamma(phi + y_i) - ln Gamma(y_i + 1) - ln Gamma(phi)
//         + y_i ln mu_i + phi ln phi - (phi + y_i) ln(phi + mu_i),
// with mu_i = E_i e^eta_i; a record whose mu_i or phi + mu_i is not above 0
// adds nothing. ln Gamma(y + 1) is kept per record and ln Gamma(phi + y) per
// distinct count, so that a sum takes one ln Gamma per distinct count.
class CNegBinLikelihood {
public:
    // Takes the block's counts (call it when the block changes).
    void SetCounts(const std::vector<double>& y);
    // The sum at eta (one value per record of the block) and phi > 0.
    double Sum(CDensityPool& pool, const CMcmcBlock& block, const std::vector<double>& eta, double phi);

private:
    struct Pass {
        const CNegBinLikelihood* self;
        const CMcmcBlock* block;
        const double* eta;
        double phi;
    };
    static double Chunk(const void* context, int begin, int end);

    std::vector<double> m_logFactorial;
    std::vector<int> m_distinctIndex;
    std::vector<double> m_distinctY;
    std::vector<double> m_distinctLogGamma;
};
