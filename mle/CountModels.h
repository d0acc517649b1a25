#pragma once
// Count and binary response models on the model base: Poisson and negative
// binomial counts with a log link, logit and probit for binary outcomes; and
// CountStat, the fitted means of a count model written beside the data.
#include <string>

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
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;

    static constexpr double LnAlphaCap = 354.59810432108304;

private:
    double lnAlpha = 0.0, alpha = 0.0, theta = 0.0, eta = 0.0, mu = 0.0, gg = 0.0, lng = 0.0;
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
