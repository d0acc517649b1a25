#pragma once
// The Conway-Maxwell Poisson count model of the regression: for record i with
// eta_i = x_i . b and lambda_i = e^eta_i,
//   P(y) = (lambda_i^y / y!)^nu / S_i,  S_i = sum over m >= 0 of (lambda_i^m / m!)^nu,
// with nu > 0 below 1 for over-dispersion and above 1 for under-dispersion
// (nu = 1 is the Poisson model). The coefficients have a flat prior, nu a
// Gamma(0.01, 0.01) prior. nu starts at 1 once and is carried from block to
// block; the coefficients restart at 0 in every block. The slice sampler
// draws each coefficient and nu from their full conditionals: every trial
// value takes the log normalisers at that value.
#include <cmath>
#include <vector>

#include "routines/regression/DensityPool.h"
#include "routines/regression/LinearChainModel.h"
#include "routines/regression/McmcSampler.h"

// The normaliser's log, mean and variance at one (eta, nu).
struct CComPoissonMoments {
    double logS = 0.0;
    double mean = 0.0;
    double variance = 0.0;
};

// ln S(eta, nu) summed in log space: the terms are walked from the largest
// (at m = floor(lambda)) up and down until they fall below 1e-17 of the
// sum; each term left out is below the rounding of the sum, so the result is
// the sum over every count, 170 and more included. Tables of ln m! and of
// m^-nu (the latter filled as far as the walks reach, for the current nu)
// keep the walks to one multiplication a term. The power table grows only
// when a walk reaches past every earlier one, so repeated evaluations
// allocate nothing. Counts beyond the tables' reach (a most likely count
// above 32,768) take the asymptotic form nu lambda - (nu - 1)/2 (eta +
// ln 2 pi) - ln(nu)/2.
class CComPoissonNormaliser {
public:
    static constexpr int kCapacity = 65536;
    static constexpr double kRelativeTail = 1e-17;

    CComPoissonNormaliser();
    // nu > 0.
    void SetNu(double nu);
    double GetNu() const { return m_nu; }
    double LogS(double eta);
    CComPoissonMoments Moments(double eta);

    // Makes room in the power table for counts up to m (allocates).
    void Reserve(int m);
    // ln m! (exact), m in 0 .. kCapacity.
    double LogFactorial(int m) const { return (*m_logFactorial)[static_cast<size_t>(m)]; }

private:
    // The ratio of term m to term m - 1 (m >= 1): (lambda / m)^nu; with
    // lambdaNu = lambda^nu from the table of m^-nu, filled as far as needed.
    double Ratio(int m, double lambdaNu, double eta)
    {
        if (lambdaNu > 0.0) {
            if (m > m_powerValid) [[unlikely]]
                ExtendPowers(m);
            return lambdaNu * m_power[static_cast<size_t>(m)];
        }
        return std::exp(m_nu * (eta - (*m_log)[static_cast<size_t>(m)]));
    }
    // The table of m^-nu up to m.
    void ExtendPowers(int m);
    template <bool kMoments> CComPoissonMoments Walk(double eta);

    // Shared tables of ln m! and ln m.
    const std::vector<double>* m_logFactorial;
    const std::vector<double>* m_log;
    std::vector<double> m_power;
    int m_powerValid = 0;
    double m_nu = 1.0;
    // nu ln(kCapacity) small enough for the tables' powers.
    bool m_usePowers = true;
};

// ln P(y | eta, nu) of one record (n the normaliser, set to nu).
double ComPoissonLogProbability(CComPoissonNormaliser& normaliser, double y, double eta);

class CComPoissonModel : public CLinearChainModel {
public:
    explicit CComPoissonModel(CDensityPool& pool);

    // Takes the block (copied); nu is kept.
    void SetBlock(const CMcmcBlock& block) override;

    // nu (v sum_i x_ji y_i - sum_i ln y_i!) - sum_i ln S_i(trial), b_j = v.
    double LogCondDensity(int j, double v) override;
    void SetCoefficient(int j, double v) override;
    double GetDispersion() const override { return m_nu; }
    void SetDispersion(double value) override { m_nu = value; }
    // sum_i y_i eta_i at the current coefficients.
    void PrepareDispersion() override;
    // t (sum y_i eta_i - sum ln y_i!) - sum ln S_i(eta_i, t) - 0.99 ln t -
    // 0.01 t; NaN (outside) for t <= 0.
    double LogDispersionDensity(double t) const override;
    // nu (sum y_i eta_i - sum ln y_i!) - sum ln S_i over the block.
    double LogLikelihood() override;

    // L: sum ln S_i at the current coefficients and nu.
    double LogNormalisers() const;

private:
    static double NormaliserChunk(const void* context, int begin, int end);

    CDensityPool& m_pool;
    // One normaliser per chunk of records of the density pool (a chunk is
    // summed by one thread at a time).
    mutable std::vector<CComPoissonNormaliser> m_normalisers;
    std::vector<double> m_xy;
    double m_sumLogFactorial = 0.0;
    double m_nu = 1.0;
    double m_sumYEta = 0.0;
    // The pass in progress (read by the chunk function).
    mutable int m_passColumn = -1;
    mutable double m_passShift = 0.0;
    mutable double m_passNu = 1.0;
};

// The fit of the model at the posterior means over all records: the
// log-likelihood, the deviance against the saturated model (the rate whose
// mean is y; 0 for y = 0) and Pearson's chi-square with the model's mean and
// variance. mean and variance receive each record's moments.
struct CComPoissonFit {
    double logLikelihood = 0.0;
    double deviance = 0.0;
    double pearson = 0.0;
    std::vector<double> mean;
    std::vector<double> variance;
};
CComPoissonFit ComPoissonFit(const std::vector<double>& y, const std::vector<double>& eta, double nu);
// The linear predictor whose mean is y > 0 at nu.
double ComPoissonSaturatedEta(CComPoissonNormaliser& normaliser, double y);
