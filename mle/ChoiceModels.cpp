/*
 * Supplies log-likelihood, gradient and Hessian terms, one observation at a time, for two logit
 * models built on a common model base. Start values come from least-squares fits unless the caller
 * gives a full vector. In both models PrepareObs turns the coefficients into probabilities that
 * the other per-observation methods then read, so it has to run first for each observation. The
 * conditional model gathers U consecutive observations into a case and delivers the case's whole
 * contribution at its last one; the multinomial model treats each observation by itself.
 */
#include "mle/ChoiceModels.h"

#include <algorithm>
#include <cmath>

#include "mle/Driver.h"
#include "mle/Errors.h"
#include "mle/Persist.h"
#include "mle/Stats.h"

namespace MLE {

namespace {

// Conditional logit start values: least squares of the 0/1 chosen indicator
// on a constant and the regressors; the slopes times 4, the constant dropped.
Vector ConditionalStart(const std::string& base, const std::string& dependent, const std::string& regressors,
                        const Vector& start, const std::string& weight)
{
    if (start.GetDim() != 1)
        return start;
    OlsFit fit(base, weight);
    const Vector b = fit.Estimate(dependent, regressors);
    // The constant comes first in b, so slope k is b.at(k + 1): a fit of (0.3, 0.1, -0.05) gives
    // the start (0.4, -0.2).
    Vector s(b.GetDim() - 1);
    for (size_t k = 1; k <= s.GetDim(); ++k)
        s.at(k) = 4.0 * b.at(k + 1);
    return s;
}

// Multinomial start values: for each category c a least-squares fit of the
// indicator of c (the reference staying 0) on a constant and the regressors;
// the coefficients times 4 with 2 taken from the constant.
Vector MultinomialStart(const std::string& base, const std::string& dependent, const std::string& regressors,
                        int categories, const Vector& start, const std::string& weight)
{
    if (start.GetDim() != 1)
        return start;
    // This runs while the base class is being built, before the constructor body can check the
    // count, and the subtraction below relies on it.
    if (categories < 2)
        throw ModelError("A multinomial model needs at least two categories");
    const size_t others = static_cast<size_t>(categories - 1);
    const size_t k1 = CountNames(regressors) + 1;
    // One block of k1 values per non-reference category, constant first: with k1 = 3, category 2
    // fills entries 4 to 6.
    Vector s(others * k1);
    Vector from(others);
    for (size_t c = 1; c <= others; ++c)
        from.at(c) = static_cast<double>(c);
    for (size_t c = 1; c <= others; ++c) {
        Vector to(others, 0.0);
        to.at(c) = 1.0;
        OlsFit fit(base, weight);
        fit.SetRecode(from, to);
        Vector b = fit.Estimate(dependent, regressors);
        // Near a probability of one half the logistic curve is about 0.5 + eta / 4, so a fitted
        // probability p corresponds to eta = 4p - 2; p = 0.75 gives 1.
        b *= 4.0;
        b.at(1) -= 2.0;
        for (size_t k = 1; k <= k1; ++k)
            s.at((c - 1) * k1 + k) = b.at(k);
    }
    return s;
}

std::string MultinomialNames(const std::string& regressors, int categories)
{
    // The names follow the order of the parameter blocks: regressors "A,B" with 3 categories give
    // "CONSTANT,A,B,CONSTANT,A,B".
    std::string names;
    for (int c = 1; c < categories; ++c)
        names += (c > 1 ? ",CONSTANT," : "CONSTANT,") + regressors;
    return names;
}

} // namespace

// ---- conditional logit ----------------------------------------------------

ConditionalLogitModel::ConditionalLogitModel(const std::string& baseName, const std::string& dependent,
                                             const std::string& regressors, int alternatives, const Vector& start,
                                             const std::string& weightName)
    : Model(baseName, ConditionalStart(baseName, dependent, regressors, start, weightName), weightName),
      Dependent(dependent), Regressors(regressors), U(alternatives > 0 ? static_cast<size_t>(alternatives) : 0),
      K(CountNames(regressors)), XBlock(Reg->GetBufferRows(), std::max<size_t>(K, 1)),
      yBlock(Reg->GetBufferRows()), Z(std::max<size_t>(U, 1), std::max<size_t>(K, 1)), d(std::max<size_t>(U, 1)),
      eta(std::max<size_t>(U, 1)), q(std::max<size_t>(U, 1)), mean(std::max<size_t>(K, 1))
{
    // The members are built before these checks run, which is why their sizes are held to at least
    // 1 in the initialisers.
    if (U == 0)
        throw ModelError("A conditional logit model needs at least one alternative per case");
    if (K == 0)
        throw ModelError("A conditional logit model needs at least one regressor");
    if (Reg->GetObs() % static_cast<int>(U) != 0)
        throw ModelError("The number of observations is not a multiple of the alternatives per case");
    if (GetParms().GetDim() != K)
        throw ModelError("The start vector does not have one value per parameter");
    D->ParmNames = regressors;
}

void ConditionalLogitModel::ReadBuff(size_t rows)
{
    ReadVars(XBlock, Regressors, rows);
    ReadVector(yBlock, Dependent, rows);
}

void ConditionalLogitModel::BeginPass()
{
    // Every pass starts at the first alternative of the first case, whatever
    // an earlier pass (one cut short by an error, say) left behind.
    posPrepare = posLogLike = posGradient = posHessian = 1;
    // The case arrays need no clearing, because all U entries are overwritten before a case's
    // results are read.
    lnS = 0.0;
    maxEta = 0.0;
}

void ConditionalLogitModel::PrepareObs(const Vector& b, size_t i)
{
    // The row is copied into Z so that the case stays whole even when XBlock is refilled partway
    // through it.
    const size_t a = posPrepare;
    const double* x = XBlock.Data() + (i - 1) * K;
    double* z = Z.Data() + (a - 1) * K;
    const double* bb = b.Data();
    double s = 0.0;
    for (size_t k = 0; k < K; ++k) {
        z[k] = x[k];
        s += bb[k] * x[k];
    }
    d.at(a) = yBlock.at(i);
    eta.at(a) = s;
    if (a == U) {
        // The probabilities from the linear predictors less their largest,
        // so that no exponential overflows.
        double m = eta.at(1);
        for (size_t j = 2; j <= U; ++j)
            m = std::max(m, eta.at(j));
        // Predictors 1000 and 998 become exponentials 1 and 0.135, hence probabilities 0.881 and
        // 0.119.
        double sum = 0.0;
        for (size_t j = 1; j <= U; ++j) {
            q.at(j) = std::exp(eta.at(j) - m);
            sum += q.at(j);
        }
        for (size_t j = 1; j <= U; ++j)
            q.at(j) /= sum;
        // Kept so that the log-probability can be formed without taking the log of a q that may
        // have underflowed to 0.
        maxEta = m;
        lnS = std::log(sum);
    }
    posPrepare = Advance(a, U);
}

double ConditionalLogitModel::ObsLogLike(const Vector&, size_t)
{
    const size_t a = posLogLike;
    // The position moves on before any return, so it stays in step with the observations; the
    // gradient and Hessian do the same with their own counters.
    posLogLike = Advance(a, U);
    if (a != U)
        return 0.0;
    // The log-probability of the chosen alternative (the last one marked
    // when several are); a case with none chosen adds nothing.
    for (size_t j = U; j >= 1; --j)
        if (d.at(j) != 0.0)
            return eta.at(j) - maxEta - lnS;
    return 0.0;
}

void ConditionalLogitModel::ObsGradient(const Vector&, Vector& g, size_t)
{
    const size_t a = posGradient;
    posGradient = Advance(a, U);
    // g is overwritten, not added to, so observations before the last of a case yield a zero
    // gradient.
    double* gg = g.Data();
    for (size_t k = 0; k < K; ++k)
        gg[k] = 0.0;
    if (a != U)
        return;
    // Sums (chosen - probability) times the regressors. With probabilities 0.881 and 0.119 and the
    // first alternative chosen, the weights are 0.119 and -0.119.
    for (size_t j = 1; j <= U; ++j) {
        const double r = d.at(j) - q.at(j);
        const double* z = Z.Data() + (j - 1) * K;
        for (size_t k = 0; k < K; ++k)
            gg[k] += r * z[k];
    }
}

void ConditionalLogitModel::ObsHessian(const Vector&, SMatrix& H, size_t)
{
    const size_t a = posHessian;
    posHessian = Advance(a, U);
    if (a != U)
        return;
    // The Hessian term is minus the covariance of the regressors under the case's probabilities,
    // so their weighted mean is needed first.
    double* m = mean.Data();
    for (size_t k = 0; k < K; ++k)
        m[k] = 0.0;
    for (size_t j = 1; j <= U; ++j) {
        const double* z = Z.Data() + (j - 1) * K;
        const double w = q.at(j);
        for (size_t k = 0; k < K; ++k)
            m[k] += w * z[k];
    }
    // H is added to, unlike g, and holds the lower triangle packed by rows: row r, counted from 0,
    // starts at r(r + 1) / 2, so row 2 starts at entry 3.
    double* h = H.Data();
    for (size_t j = 1; j <= U; ++j) {
        const double* z = Z.Data() + (j - 1) * K;
        const double w = q.at(j);
        for (size_t r = 0; r < K; ++r) {
            const double wr = w * (z[r] - m[r]);
            double* row = h + r * (r + 1) / 2;
            for (size_t c = 0; c <= r; ++c)
                row[c] -= wr * (z[c] - m[c]);
        }
    }
}

void ConditionalLogitModel::ObsCdGradient(const Vector&, Vector&, size_t)
{
    throw ModelError("The conditional logit model takes analytic derivatives only");
}

void ConditionalLogitModel::ObsFdJacobian(const Vector&, Matrix&, const Vector&, size_t)
{
    throw ModelError("The conditional logit model takes analytic derivatives only");
}

// ---- multinomial logit ----------------------------------------------------

MultinomialLogitModel::MultinomialLogitModel(const std::string& baseName, const std::string& dependent,
                                             const std::string& regressors, int categories, const Vector& start,
                                             const std::string& weightName)
    : Model(baseName, MultinomialStart(baseName, dependent, regressors, categories, start, weightName), weightName),
      Dependent(dependent), Regressors(regressors), J(categories > 1 ? static_cast<size_t>(categories) : 2),
      K1(CountNames(regressors) + 1), XBlock(Reg->GetBufferRows(), K1), yBlock(Reg->GetBufferRows()), q(J - 1)
{
    // J falls back to 2 for a smaller count so that q can be built before this check refuses the
    // model.
    if (categories < 2)
        throw ModelError("A multinomial model needs at least two categories");
    if (GetParms().GetDim() != (J - 1) * K1)
        throw ModelError("The start vector does not have one value per parameter");
    D->ParmNames = MultinomialNames(regressors, categories);
}

void MultinomialLogitModel::ReadBuff(size_t rows)
{
    ReadDesign(XBlock, K1, Regressors, yBlock, Dependent, rows);
}

size_t MultinomialLogitModel::Category(size_t i) const
{
    const double y = yBlock.at(i);
    // Written as a negation so that a value that is not a number is refused too. The test precedes
    // truncation: -0.5 is refused, while 1.7 counts as category 1.
    if (!(y >= 0.0) || y >= static_cast<double>(J))
        throw ModelError("A category code lies outside the categories of the model");
    return static_cast<size_t>(y);
}

void MultinomialLogitModel::PrepareObs(const Vector& b, size_t i)
{
    const double* x = XBlock.Data() + (i - 1) * K1;
    const double* bb = b.Data();
    // Linear predictors, then the probabilities less the largest of them
    // (and the reference's 0), so that no exponential overflows.
    double m = 0.0;
    for (size_t c = 0; c + 1 < J; ++c) {
        const double* bc = bb + c * K1;
        double s = 0.0;
        for (size_t k = 0; k < K1; ++k)
            s += bc[k] * x[k];
        q.Data()[c] = s;
        m = std::max(m, s);
    }
    double sum = std::exp(-m);
    for (size_t c = 0; c + 1 < J; ++c) {
        q.Data()[c] = std::exp(q.Data()[c] - m);
        sum += q.Data()[c];
    }
    for (size_t c = 0; c + 1 < J; ++c)
        q.Data()[c] /= sum;
    // Held as a log because exp(-m) can underflow to 0 when another category dominates.
    lnQ0 = -m - std::log(sum);
}

double MultinomialLogitModel::ObsLogLike(const Vector&, size_t i)
{
    const size_t k = Category(i);
    return k == 0 ? lnQ0 : std::log(q.at(k));
}

void MultinomialLogitModel::ObsGradient(const Vector&, Vector& g, size_t i)
{
    // The same category as the log-likelihood: the integer part of y.
    const size_t k = Category(i);
    const double* x = XBlock.Data() + (i - 1) * K1;
    double* gg = g.Data();
    // An observation in the reference category matches no c, so all its residuals are -q.
    for (size_t c = 0; c + 1 < J; ++c) {
        const double r = (k == c + 1 ? 1.0 : 0.0) - q.Data()[c];
        for (size_t t = 0; t < K1; ++t)
            gg[c * K1 + t] = r * x[t];
    }
}

void MultinomialLogitModel::ObsHessian(const Vector&, SMatrix& H, size_t i)
{
    const double* x = XBlock.Data() + (i - 1) * K1;
    double* h = H.Data();
    const double* qq = q.Data();
    // Block (r, c) is a weight times the outer product of x with itself: -q(1 - q) on the
    // diagonal, the product of the two probabilities off it. The observed category plays no part.
    for (size_t r = 0; r + 1 < J; ++r) {
        for (size_t c = 0; c <= r; ++c) {
            const double w = r == c ? -qq[r] * (1.0 - qq[r]) : qq[r] * qq[c];
            for (size_t tr = 0; tr < K1; ++tr) {
                const size_t row = r * K1 + tr;
                // Start of block c within packed row r * K1 + tr. With K1 = 3, r = 1 and tr = 0
                // the row is 3, so block 0 begins at entry 6 and block 1 at entry 9.
                double* hrow = h + row * (row + 1) / 2 + c * K1;
                const double wx = w * x[tr];
                // Within the diagonal block only the lower triangle is stored.
                const size_t last = r == c ? tr + 1 : K1;
                for (size_t tc = 0; tc < last; ++tc)
                    hrow[tc] += wx * x[tc];
            }
        }
    }
}

} // namespace MLE
