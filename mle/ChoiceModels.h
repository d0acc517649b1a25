#pragma once
// Choice models on the model base: the conditional logit, in which every case
// chooses one of U alternatives described by the same regressors (one
// coefficient per regressor, no constant), and the multinomial logit over J
// categories coded 0..J-1 (0 the reference), with a constant and one
// coefficient per regressor for every other category.
#include <string>

#include "mle/Matrix.h"
#include "mle/Model.h"
#include "mle/Vector.h"

namespace MLE {

// The observations arrive in file order, U per case. Each per-observation
// operation keeps its own position within the current case; every position
// and the case's running values start afresh with each pass over the data
// set, so an estimation never inherits the grouping of an earlier one.
class ConditionalLogitModel : public Model {
public:
    // A start vector of dimension 1 asks for least-squares start values.
    // A data set whose observation count is not a multiple of U is refused.
    ConditionalLogitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                          int alternatives, const Vector& start, const std::string& weightName = "");

    void ReadBuff(size_t rows) override;
    void BeginPass() override;
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;
    // The base's per-observation differences repeat an observation, which
    // would move the case positions: refused (the model's derivatives are
    // analytic).
    void ObsCdGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsFdJacobian(const Vector& b, Matrix& J, const Vector& g0, size_t i) override;

    size_t Alternatives() const { return U; }
    // The position (1..U) the next observation of PrepareObs takes.
    size_t PreparePosition() const { return posPrepare; }

private:
    static size_t Advance(size_t pos, size_t u) { return pos == u ? 1 : pos + 1; }

    std::string Dependent;
    std::string Regressors;
    size_t U;
    size_t K;
    Matrix XBlock;
    Vector yBlock;
    // The current case: regressor rows, dependent values, linear predictors
    // and probabilities of its alternatives.
    Matrix Z;
    Vector d, eta, q;
    Vector mean;
    double lnS = 0.0, maxEta = 0.0;
    size_t posPrepare = 1, posLogLike = 1, posGradient = 1, posHessian = 1;
};

class MultinomialLogitModel : public Model {
public:
    MultinomialLogitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                          int categories, const Vector& start, const std::string& weightName = "");

    void ReadBuff(size_t rows) override;
    void PrepareObs(const Vector& b, size_t i) override;
    double ObsLogLike(const Vector& b, size_t i) override;
    void ObsGradient(const Vector& b, Vector& g, size_t i) override;
    void ObsHessian(const Vector& b, SMatrix& H, size_t i) override;

    size_t Categories() const { return J; }

private:
    // The category of observation i: the integer part of its dependent value.
    size_t Category(size_t i) const;

    std::string Dependent;
    std::string Regressors;
    size_t J;
    size_t K1;
    Matrix XBlock;
    Vector yBlock;
    // Per observation: the probabilities of the categories 1..J-1 and the log
    // of the reference probability.
    Vector q;
    double lnQ0 = 0.0;
};

} // namespace MLE
