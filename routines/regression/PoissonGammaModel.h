#pragma once
// The Poisson-Gamma (negative binomial) count model of the regression: for
// record i the count y_i is Poisson with mean t_i lambda_i, the rate lambda_i
// Gamma with shape phi and rate phi exp(-eta_i), eta_i = x_i . b. The
// coefficients have a flat prior, phi a Gamma(0.01, 0.01) prior. The sampler
// updates the rates (Gibbs), each coefficient and phi (slice sampling).
#include <vector>

#include "data/statistics/Random.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSampler.h"
#include "routines/regression/NegBinLikelihood.h"

class CPoissonGammaModel : public CMcmcBlockModel {
public:
    // rates: the routine's rate stream (Gamma draws).
    CPoissonGammaModel(CRandomGenerator& rates, CDensityPool& pool);

    // Takes the block (copied) and computes its column sums.
    void SetBlock(const CMcmcBlock& block) override;
    const CMcmcBlock& GetBlock() const { return m_block; }
    const std::vector<double>& GetColumnSums() const { return m_sums; }
    const std::vector<double>& GetRates() const { return m_rates; }
    void SetRates(const std::vector<double>& rates)
    {
        m_rates = rates;
        ForgetSums();
    }

    int CoefficientCount() const override { return static_cast<int>(m_b.size()); }
    double GetCoefficient(int j) const override { return m_b[static_cast<size_t>(j)]; }
    // g_j(v) = -phi (S_j v + sum lambda_i SafeExp(-eta_i)). At the kept value
    // (the slice's first evaluation) the sum is the current state's, known
    // without a pass when the previous coefficient kept the value of its last
    // pass: the same terms in the same order.
    double LogCondDensity(int j, double v) override;
    // With w_i = lambda_i SafeExp(-eta_i) the sum at b_j moved by d is
    // sum w_i e^(-x_ij d): its series (CExponentialSeries, the moments summed
    // in the pass at the kept value) is within a bound of the pass's sum.
    // The density falls as the sum grows, so where the densities at the
    // series' value plus and minus the bound lie on one side of the level
    // the pass's density lies there too; a trial value within the bound of
    // the level takes a pass. A column of one value (the intercept) has no
    // remainder: e^(-d) times the sum.
    double LogCondDensityAgainst(int j, double v, double level) override;
    void SetCoefficient(int j, double v) override;
    double GetDispersion() const override { return m_phi; }
    void SetDispersion(double value) override { m_phi = value; }
    // A = sum eta_i, C = sum ln lambda_i, D = sum lambda_i SafeExp(-eta_i).
    void PrepareDispersion() override;
    // -n LogGamma(phi) + phi (n ln phi - A + C - D) - 0.99 ln phi - 0.01 phi;
    // NaN (outside) for phi <= 0.
    double LogDispersionDensity(double phi) const override;
    // lambda_i ~ Gamma(y_i + phi, phi SafeExp(-eta_i) + t_i).
    void DrawLatent() override;
    double LogLikelihood() override;
    void ResetParameters() override;
    long long DensityEvaluations() const override { return m_evaluations; }

    // Sets every coefficient (and the linear predictors) at once.
    void SetCoefficients(const std::vector<double>& b) override;
    double GetSumA() const { return m_sumA; }
    double GetSumC() const { return m_sumC; }
    double GetSumD() const { return m_sumD; }

    // The negative binomial log-likelihood term of one record (LogGamma in
    // single precision); 0 when mu <= 0, phi <= 0 or phi + mu <= 0.
    static double LogLikelihoodTerm(double y, double mu, double phi);

private:
    void ComputeLinearPredictors();
    // The linear predictors or the rates changed: no pass's sum holds.
    void ForgetSums();
    static double CoefficientChunk(const void* context, int begin, int end);

    CRandomGenerator& m_rateStream;
    CDensityPool& m_pool;
    CMcmcBlock m_block;
    std::vector<double> m_sums;
    std::vector<double> m_b;
    // The coefficient values the linear predictors were computed with.
    std::vector<double> m_base;
    std::vector<double> m_eta;
    std::vector<double> m_rates;
    // The negative binomial likelihood of the counts (dispersion phi).
    CNegBinLikelihood m_likelihood;
    double m_phi = 1.0;
    double m_sumA = 0.0, m_sumC = 0.0, m_sumD = 0.0;
    long long m_evaluations = 0;
    // The state's sum and the moments of column j (a pass at the kept value).
    void PrepareCoefficient(int j);
    // The density of coefficient j at v given the sum.
    double DensityAt(int j, double v, double sum) const;

    // The pass in progress (read by the chunk functions); with moments, each
    // chunk also sums its moments and max |eta_i| into its own slot.
    int m_passColumn = 0;
    double m_passShift = 0.0;
    bool m_passMoments = false;
    // Per column: the series of its draws.
    std::vector<CExponentialSeries> m_series;
    // Per chunk of records: the moments and max |eta_i| (each chunk's pass
    // writes its own slot).
    mutable std::vector<double> m_chunkMoments;
    // The coefficient whose moments hold for the current state (-1: none)
    // and max |eta_i|.
    int m_prepared = -1;
    double m_etaMax = 0.0;
    // The last pass (column, value, sum; column -1: none) and the sum of
    // lambda_i SafeExp(-eta_i) at the current linear predictors and rates.
    int m_lastColumn = -1;
    double m_lastValue = 0.0;
    double m_lastSum = 0.0;
    bool m_stateSumKnown = false;
    double m_stateSum = 0.0;
};
