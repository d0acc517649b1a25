#pragma once
// The overdispersed logit model of the regression: the 0/1 dependent y_i of
// block record i is an event with probability 1 / (1 + e^-(eta_i + eps_i)),
// eta_i = x_i . b, the record effect eps_i Normal(0, 1/tau). The coefficients
// have a flat prior, tau a Gamma(0.01, 0.01) prior. The effects' widths are
// the tuning means of their moves (not doubled). Dependent values other than
// 0 and 1 enter the densities as they are. The chain evaluates no
// log-likelihood. Every ln(1 + e^x) is LogOnePlusExp: finite at any x.
#include <vector>

#include "routines/regression/DensityPool.h"
#include "routines/regression/RecordEffectModel.h"

class COverdispersedLogitModel : public CRecordEffectModel {
public:
    // gammas: the routine's stream of the tau draws; doubleWidths: the tuned
    // widths of the effects doubled for the main phase (the spatial logit).
    COverdispersedLogitModel(CRandomGenerator& gammas, CDensityPool& pool, bool doubleWidths = false);

    // Takes the block and computes sum_i x_ij y_i of each column.
    void SetBlock(const CMcmcBlock& block) override;
    // v sum_i x_ij y_i - sum_i ln(1 + e^(eta_i + eps_i)) with b_j = v.
    double LogCondDensity(int j, double v) override;
    // y_i v - ln(1 + e^(eta_i + v)) - tau/2 v^2.
    double LogCondDensityEffect(int i, double v) override;
    // sum_i eps_i^2.
    double EffectSquares() const override;
    // sum_i [y_i h_i - ln(1 + e^h_i)], h_i = eta_i + eps_i, over the block
    // at the current coefficients and effects (tau is left as drawn).
    double LogLikelihood() override;
    bool LogLikelihoodInChain() const override { return false; }

private:
    static double CoefficientChunk(const void* context, int begin, int end);
    static double LikelihoodChunk(const void* context, int begin, int end);

    CDensityPool& m_pool;
    std::vector<double> m_xy;
    // The pass in progress (read by the chunk function).
    int m_passColumn = 0;
    double m_passShift = 0.0;
};
