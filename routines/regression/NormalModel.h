#pragma once
// The normal (least-squares) model of the regression: y_i is normal with mean
// eta_i = x_i . b and variance s2. Each coefficient has a normal prior of
// mean 0 and variance 1000, s2 a Gamma(0.01, 0.01) prior. There are no latent
// values. s2 starts at 1 once and is carried from block to block; the
// coefficients restart at 0 in every block.
#include <vector>

#include "routines/regression/McmcSampler.h"

class CNormalModel : public CMcmcBlockModel {
public:
    // 2 pi as the model writes it.
    static constexpr double kTwoPi = 6.2831852;

    void SetBlock(const CMcmcBlock& block) override;
    void SetCoefficients(const std::vector<double>& b) override;
    // Offsets enter every mean: y_i is normal with mean eta_i + offset_i.
    void SetOffsets(const std::vector<double>& offset) override;

    int CoefficientCount() const override { return static_cast<int>(m_b.size()); }
    double GetCoefficient(int j) const override { return m_b[static_cast<size_t>(j)]; }
    // g_j(v) = -SSR / (2 s2) - 0.0005 sum of b_c^2, with b_j = v. At the
    // kept value the SSR is the current state's, known without a pass when
    // the previous coefficient kept the value of its last pass (the same
    // terms in the same order).
    double LogCondDensity(int j, double v) override;
    void SetCoefficient(int j, double v) override;
    double GetDispersion() const override { return m_s2; }
    void SetDispersion(double value) override { m_s2 = value; }
    // The sum of squared residuals at the current coefficients.
    void PrepareDispersion() override;
    // (0.01 - n/2 - 1) ln s - SSR / (2 s) - 0.01 s; NaN (outside) for s <= 0.
    double LogDispersionDensity(double s) const override;
    void DrawLatent() override {}
    // -(n/2) ln(2 pi s2) - SSR / (2 s2) over the block.
    double LogLikelihood() override;
    // The coefficients to 0; s2 is kept.
    void ResetParameters() override;
    long long DensityEvaluations() const override { return m_evaluations; }

    double SumOfSquares() const;

private:
    double SumOfSquaresWith(int j, double v) const;
    // The sum of squared residuals at the current coefficients, from the
    // passes when known.
    double StateSumOfSquares();
    // The linear predictors changed otherwise than by a kept pass.
    void ForgetSums();

    CMcmcBlock m_block;
    std::vector<double> m_b;
    // Linear predictors at the current coefficients.
    std::vector<double> m_eta;
    double m_s2 = 1.0;
    double m_ssr = 0.0;
    long long m_evaluations = 0;
    // The last pass (column, value, SSR; column -1: none) and the SSR at the
    // current linear predictors.
    int m_lastColumn = -1;
    double m_lastValue = 0.0;
    double m_lastSsr = 0.0;
    bool m_stateSsrKnown = false;
    double m_stateSsr = 0.0;
};
