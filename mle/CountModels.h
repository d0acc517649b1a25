#pragma once
// Count and binary response models on the model base: Poisson and negative
// binomial counts with a log link, logit and probit for binary outcomes; and
// CountStat, the fitted means of a count model written beside the data.
#include <limits>
#include <string>
#include <vector>

#include "mle/Model.h"

namespace MLE {

// Common part: the dependent variable, the regressors and the block matrices.
class RegressionModel : public Model {
public:
    RegressionModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                    const Vector& start, const std::string& weightName, const std::string& extraName);
    void ReadBuff(size_t rows) override;
    const Matrix& X() const { return XBlock; }
    const Vector& Y() const { return yBlock; }

protected:
    // eta = b . x_i over the first K + 1 parameters.
    double Eta(const Vector& b, size_t i) const
    {
        const double* x = XBlock.Data() + (i - 1) * K1;
        const double* bb = b.Data();
        double s = 0.0;
        for (size_t k = 0; k < K1; ++k)
            s += bb[k] * x[k];
        return s;
    }
    const double* Row(size_t i) const { return XBlock.Data() + (i - 1) * K1; }
    // H -= a x_i x_i' over the leading (K + 1) block.
    void SubtractOuter(SMatrix& H, size_t i, double a) const;

    std::string Dependent;
    std::string Regressors;
    size_t K1;
    Matrix XBlock;
    Vector yBlock;
};

class PoissonModel : public RegressionModel {
public:
    PoissonModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                 const Vector& start, const std::string& weightName = "");
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;

private:
    double eta = 0.0, lambda = 0.0;
};

class NegBinModel : public RegressionModel {
public:
    NegBinModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                const Vector& start, const std::string& weightName = "");
    void BeginPass() override;
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    // The analytic second derivatives in b and ln alpha (the covariance
    // without the finite differences' 2 K + 2 gradients an observation).
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;

    static constexpr double LnAlphaCap = 354.59810432108304;

private:
    // The sums over j < k of ln(j + theta), 1 / (j + theta) and
    // 1 / (j + theta)^2 for one
    // theta, added in the same order as a loop over j would add them (so a
    // value read from the table is the loop's value to the bit). Filled as
    // far as the largest count met; counts beyond kTableLimit continue the
    // sums from the table's end.
    struct ThetaSums {
        double theta = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> logs{0.0}, inverses{0.0}, squares{0.0};
        void Reset(double t);
        void Extend(size_t k);
    };
    static constexpr size_t kTableLimit = 1 << 16;
    // The sums for the current theta: two tables, so that the finite
    // differences of the covariance, which move theta and back at every
    // observation, refill none.
    ThetaSums& SumsFor(double t);
    double LogSum(int k);
    double InverseSum(int k);
    // The sum over j < k of 1 / (j + theta)^2.
    double SquareSum(int k);

    double lnAlpha = 0.0, alpha = 0.0, theta = 0.0, lnTheta = 0.0, eta = 0.0, mu = 0.0, gg = 0.0, lng = 0.0;
    // alpha, theta and ln theta belong to this ln alpha (one exponential a parameter
    // vector, not one an observation).
    double cachedLnAlpha = std::numeric_limits<double>::quiet_NaN();
    ThetaSums sums[2];
    int lastSums = 0;
    // The observation terms at the parameter vector of the pass that wrote
    // them, when the data set is held in memory: the gradient after the
    // line search's last likelihood, and the covariance at the estimate,
    // read them instead of recomputing exp and log. obsStamp[i] == stamp
    // marks observation i as written at cachedParms.
    std::vector<double> cachedParms;
    std::vector<double> obsEta, obsMu, obsG, obsLnG;
    std::vector<unsigned> obsStamp;
    unsigned stamp = 0;
    bool passStarted = false;
};

class LogitModel : public RegressionModel {
public:
    LogitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
               const Vector& start, const std::string& weightName = "");
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;

private:
    double P = 0.5, Q = 0.5;
};

class ProbitModel : public RegressionModel {
public:
    ProbitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                const Vector& start, const std::string& weightName = "");
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;

private:
    double P = 0.5, lambda = 0.0;
};

class CountStat : public CopyStat {
public:
    using CopyStat::CopyStat;
    void Accumulate(size_t j) override;
    void CalcStat() override { Calculate("Calculating CountStat"); }
    std::string Title() const override { return "Last observation value of CountStats of Variables"; }
};

} // namespace MLE
