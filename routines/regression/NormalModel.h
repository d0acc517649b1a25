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
    // kept value the SSR is the current state's, summed by the pass that
    // kept the previous coefficient (the same terms in the same order as a
    // pass of its own).
    double LogCondDensity(int j, double v) override;
    // As a function of the shift d = v - b_j the SSR is the quadratic
    // R - 2 d C + d^2 Q (R the current SSR, C = sum e_i x_ij over the current
    // residuals e_i, Q = sum x_ij^2), summed once per coefficient draw. Its
    // value differs from the pass's sum by no more than a bound on both
    // sums' rounding; the density is monotone in the SSR, so where the
    // densities at the quadratic's value plus and minus that bound lie on
    // one side of the level the pass's density lies there too, and only a
    // trial value within the bound of the level takes a pass.
    double LogCondDensityAgainst(int j, double v, double level) override;
    // Moves the linear predictors and, in the same pass, sums the new
    // state's SSR and the next coefficient's C.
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
    // One pass at the current coefficients: the SSR (the state's, in the
    // order of every pass), C of column j and sum eta_i^2.
    void PrepareCoefficient(int j);
    // Sums of the pass that moved the state (or prepared column j).
    void KeepSums(int j, double ssr, double cross, double predictorSquares);
    // The prior's sum of b_c^2 with b_j = v, and the density at a given SSR.
    double PriorSquares(int j, double v) const;
    double DensityAt(double ssr, double priorSquares) const;
    // The sum of squared residuals at the current coefficients, from the
    // passes when known.
    double StateSumOfSquares();
    // The linear predictors changed otherwise than by SetCoefficient.
    void ForgetSums();

    CMcmcBlock m_block;
    std::vector<double> m_b;
    // Linear predictors at the current coefficients.
    std::vector<double> m_eta;
    double m_s2 = 1.0;
    double m_ssr = 0.0;
    long long m_evaluations = 0;
    // The SSR at the current linear predictors.
    bool m_stateSsrKnown = false;
    double m_stateSsr = 0.0;
    // Per block: sum y_i^2 and each column's sum x_ij^2.
    double m_dataSquares = 0.0;
    std::vector<double> m_columnSquares;
    // The coefficient whose sums hold for the current state (-1: none), its
    // C and sum eta_i^2.
    int m_prepared = -1;
    double m_crossSum = 0.0;
    double m_predictorSquares = 0.0;
};
