#pragma once
// What the logit and Conway-Maxwell Poisson chains share: the block, the
// coefficients and the linear predictors eta_i = x_i . b computed with them,
// and the count of density passes. These models have no latent values; the
// linear predictors are computed afresh at every iteration, so the running
// updates of the coefficient passes never drift.
#include <vector>

#include "routines/regression/McmcSampler.h"

class CLinearChainModel : public CMcmcBlockModel {
public:
    // Every coefficient at once (missing ones 0), and the linear predictors.
    void SetCoefficients(const std::vector<double>& b) override;
    // Offsets enter every linear predictor.
    void SetOffsets(const std::vector<double>& offset) override;
    int CoefficientCount() const override { return static_cast<int>(m_b.size()); }
    double GetCoefficient(int j) const override { return m_b[static_cast<size_t>(j)]; }
    void DrawLatent() override { ComputeLinearPredictors(); }
    // The coefficients to 0 (a dispersion parameter is kept).
    void ResetParameters() override;
    long long DensityEvaluations() const override { return m_evaluations; }

    const std::vector<double>& GetLinearPredictors() const { return m_eta; }

protected:
    void ComputeLinearPredictors();

    CMcmcBlock m_block;
    std::vector<double> m_b;
    // The coefficient values the linear predictors were computed with.
    std::vector<double> m_base;
    std::vector<double> m_eta;
    mutable long long m_evaluations = 0;
};
