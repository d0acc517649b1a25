/*
 * Supplies the log-likelihood, gradient and Hessian of one observation at a time for count and
 * binary regressions, together with a statistic that computes fitted means. A constructor settles
 * the start values, by least squares if asked, before the base class is built. ReadBuff then fills
 * the design and dependent blocks from which the observation methods read. PrepareObs has to run
 * for an observation before its other methods, because it leaves the terms they share in members.
 * The negative binomial also keeps tables of sums for two values of theta and a cache of
 * observation terms for one parameter vector.
 */
#include "mle/CountModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "mle/Distrib.h"
#include "mle/Driver.h"

namespace MLE {

namespace {
enum class Kind { Poisson, NegBin, Logit, Probit };

// The start values by least squares when the start vector has dimension 1.
Vector StartValues(Kind kind, const std::string& base, const std::string& dependent, const std::string& regressors,
                   const Vector& start, const std::string& weight)
{
    // A vector of any other dimension passes through untouched; the RegressionModel constructor
    // checks its length.
    if (start.GetDim() != 1)
        return start;
    OlsFit fit(base, weight);
    if (kind == Kind::Poisson || kind == Kind::NegBin) {
        // A zero count has no finite logarithm, hence the pair 0 and 0.1: ln 0.1 is about -2.303.
        fit.SetRecode(Vector(1, 0.0), Vector(1, 0.1));
        fit.SetTransform([](double y) { return std::log(y); });
    }
    Vector b = fit.Estimate(dependent, regressors);
    switch (kind) {
    case Kind::Poisson:
        return b;
    case Kind::NegBin: {
        Vector s(b.GetDim() + 1);
        s.Insert(b, 1);
        // The extra last parameter is ln alpha, started at about -1.609, so alpha is 0.2 and theta
        // 5.
        s.at(s.GetDim()) = std::log(0.2);
        return s;
    }
    case Kind::Logit:
        // Turns a fitted probability p into 4 (p - 0.5), the tangent of the logit at one half. A
        // fit of 0.5 gives 0, and 0.75 gives 1, where the logistic function is 0.731. The constant
        // alone carries the -2.
        b *= 4.0;
        b.at(1) -= 2.0;
        return b;
    case Kind::Probit:
        // The same idea with 2.5 (p - 0.5), close to the slope sqrt(2 pi) of the inverse normal at
        // one half: 0.75 gives 0.625, where the normal CDF is about 0.734.
        b *= 2.5;
        b.at(1) -= 1.25;
        return b;
    }
    return b;
}

// y truncated toward zero; values beyond the range of int (the missing-value
// code read without missing checks, for one) are clamped, so a negative one
// reaches LnFact's error.
int Count(double y)
{
    // The negated test also sends NaN here. Converting a double outside the range of int is
    // undefined, so both limits are tested before the cast.
    if (!(y > -2147483648.0))
        return std::numeric_limits<int>::min();
    if (y >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(y);
}
} // namespace

// K1 counts the regressors plus the constant. It is declared before XBlock, so it is already set
// when XBlock takes its width from it.
RegressionModel::RegressionModel(const std::string& baseName, const std::string& dependent,
                                 const std::string& regressors, const Vector& start, const std::string& weightName,
                                 const std::string& extraName)
    : Model(baseName, start, weightName), Dependent(dependent), Regressors(regressors),
      K1(CountList(regressors) + 1), XBlock(Reg->GetBufferRows(), K1), yBlock(Reg->GetBufferRows())
{
    // Two regressors give K1 = 3, so 3 start values are expected, or 4 with an extra parameter.
    const size_t expected = K1 + (extraName.empty() ? 0 : 1);
    if (start.GetDim() != expected)
        throw ModelError("The start vector does not have one value per parameter");
    D->ParmNames = "CONSTANT," + regressors + (extraName.empty() ? "" : "," + extraName);
}

void RegressionModel::ReadBuff(size_t rows)
{
    ReadDesign(XBlock, K1, Regressors, yBlock, Dependent, rows);
}

// Adds to what H already holds rather than setting it. Row r, from 0, of the packed triangle
// starts at r (r + 1) / 2, so row 2 starts at 3; rows past K1 are left alone.
void RegressionModel::SubtractOuter(SMatrix& H, size_t i, double a) const
{
    const double* x = Row(i);
    double* h = H.Data();
    for (size_t r = 0; r < K1; ++r) {
        const double axr = a * x[r];
        double* row = h + r * (r + 1) / 2;
        for (size_t c = 0; c <= r; ++c)
            row[c] -= axr * x[c];
    }
}

// ---- Poisson ----------------------------------------------------------------

PoissonModel::PoissonModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                           const Vector& start, const std::string& weightName)
    : RegressionModel(baseName, dependent, regressors,
                      StartValues(Kind::Poisson, baseName, dependent, regressors, start, weightName), weightName, "")
{
}

void PoissonModel::PrepareObs(const Vector& b, size_t i)
{
    eta = Eta(b, i);
    lambda = std::exp(eta);
}

double PoissonModel::ObsLogLike(const Vector&, size_t i)
{
    const double y = yBlock.at(i);
    // The factorial takes the truncated count, the product y itself. For y = 2 and eta = 0 the
    // value is 0 - 1 - ln 2 = -1.693.
    return y * eta - lambda - LnFact(Count(y));
}

// Overwrites g with (y - lambda) x, whereas the Hessian methods accumulate into H.
void PoissonModel::ObsGradient(const Vector&, Vector& g, size_t i)
{
    const double r = yBlock.at(i) - lambda;
    const double* x = Row(i);
    for (size_t k = 0; k < K1; ++k)
        g.Data()[k] = r * x[k];
}

void PoissonModel::ObsHessian(const Vector&, SMatrix& H, size_t i)
{
    SubtractOuter(H, i, lambda);
}

// ---- negative binomial ----------------------------------------------------

NegBinModel::NegBinModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                         const Vector& start, const std::string& weightName)
    : RegressionModel(baseName, dependent, regressors,
                      StartValues(Kind::NegBin, baseName, dependent, regressors, start, weightName), weightName,
                      "LNALPHA")
{
}

// Entry k of each table is the sum over j < k, so entry 0 is the empty sum.
void NegBinModel::ThetaSums::Reset(double t)
{
    theta = t;
    logs.assign(1, 0.0);
    inverses.assign(1, 0.0);
    squares.assign(1, 0.0);
}

void NegBinModel::ThetaSums::Extend(size_t k)
{
    const size_t to = std::min(k, kTableLimit);
    // Resumes after the largest k held; the three tables grow in step, so one size serves them
    // all. For theta = 2, Extend(3) gives logs 0, ln 2, ln 6 and ln 24.
    for (size_t j = logs.size() - 1; j < to; ++j) {
        logs.push_back(logs.back() + std::log(static_cast<double>(j) + theta));
        inverses.push_back(inverses.back() + 1.0 / (static_cast<double>(j) + theta));
        const double d = static_cast<double>(j) + theta;
        squares.push_back(squares.back() + 1.0 / (d * d));
    }
}

NegBinModel::ThetaSums& NegBinModel::SumsFor(double t)
{
    if (sums[lastSums].theta == t)
        return sums[lastSums];
    // A miss turns to the other table, which is refilled only if it does not match either. For
    // theta running A, B, A, C, the second A is found again and C replaces B. The initial NaN
    // equals nothing, so first use fills a table.
    lastSums = 1 - lastSums;
    if (sums[lastSums].theta != t)
        sums[lastSums].Reset(t);
    return sums[lastSums];
}

double NegBinModel::LogSum(int k)
{
    if (k <= 0)
        return 0.0;
    ThetaSums& t = SumsFor(theta);
    const auto K = static_cast<size_t>(k);
    if (K >= t.logs.size())
        t.Extend(K);
    if (K < t.logs.size())
        return t.logs[K];
    // The table ends at k = 65536 here, so the loop adds the terms from j = 65536 on.
    double s = t.logs.back();
    for (int j = static_cast<int>(t.logs.size() - 1); j < k; ++j)
        s += std::log(j + theta);
    return s;
}

// The derivative of LogSum with respect to theta, read and extended the same way.
double NegBinModel::InverseSum(int k)
{
    if (k <= 0)
        return 0.0;
    ThetaSums& t = SumsFor(theta);
    const auto K = static_cast<size_t>(k);
    if (K >= t.inverses.size())
        t.Extend(K);
    if (K < t.inverses.size())
        return t.inverses[K];
    double s = t.inverses.back();
    for (int j = static_cast<int>(t.inverses.size() - 1); j < k; ++j)
        s += 1.0 / (j + theta);
    return s;
}

// Minus the derivative of InverseSum with respect to theta; used by the Hessian.
double NegBinModel::SquareSum(int k)
{
    if (k <= 0)
        return 0.0;
    ThetaSums& t = SumsFor(theta);
    const auto K = static_cast<size_t>(k);
    if (K >= t.squares.size())
        t.Extend(K);
    if (K < t.squares.size())
        return t.squares[K];
    double s = t.squares.back();
    for (int j = static_cast<int>(t.squares.size() - 1); j < k; ++j) {
        const double d = j + theta;
        s += 1.0 / (d * d);
    }
    return s;
}

void NegBinModel::BeginPass()
{
    // Allows the next cacheable observation to open a new cache if the parameters have changed.
    passStarted = true;
}

void NegBinModel::PrepareObs(const Vector& b, size_t i)
{
    lnAlpha = b.at(K1 + 1);
    // Negated so that a NaN forces the recomputation, as the initial cachedLnAlpha does.
    if (!(lnAlpha == cachedLnAlpha)) {
        alpha = std::exp(std::min(lnAlpha, LnAlphaCap));
        // A very negative ln alpha underflows alpha to 0; a large finite theta then stands in for
        // the division by zero.
        theta = alpha > 0.0 ? 1.0 / alpha : 8.988465674311579e307;
        lnTheta = std::log(theta);
        cachedLnAlpha = lnAlpha;
    }
    // The cache holds the observations of the data set in memory only (the
    // row numbers of a block read from the file name other observations in
    // every block).
    const bool cacheable = D->Resident && i <= D->ResidentCount;
    const size_t dim = b.GetDim();
    // Compares bits, so even the smallest finite-difference step counts as a different parameter
    // vector.
    const bool same = cacheable && cachedParms.size() == dim &&
                      std::memcmp(cachedParms.data(), b.Data(), dim * sizeof(double)) == 0;
    if (same && obsStamp[i - 1] == stamp) {
        eta = obsEta[i - 1];
        mu = obsMu[i - 1];
        gg = obsG[i - 1];
        lng = obsLnG[i - 1];
        // A hit also uses up the pass's right to start a cache, so a later difference point cannot
        // replace it.
        passStarted = false;
        return;
    }
    eta = Eta(b, i);
    mu = std::exp(eta);
    gg = theta / (mu + theta);
    lng = std::log(gg);
    if (!cacheable)
        return;
    // The first observation of a pass at new parameters starts a new cache;
    // the points of the finite differences within a pass write none.
    if (!same && passStarted) {
        cachedParms.assign(b.Data(), b.Data() + dim);
        if (obsStamp.size() != D->ResidentCount) {
            obsEta.assign(D->ResidentCount, 0.0);
            obsMu.assign(D->ResidentCount, 0.0);
            obsG.assign(D->ResidentCount, 0.0);
            obsLnG.assign(D->ResidentCount, 0.0);
            obsStamp.assign(D->ResidentCount, 0);
        }
        // A new stamp makes every old entry stale without clearing the arrays. When the counter
        // wraps to 0 they are cleared, since an old stamp could match again; 0 is kept to mean not
        // written.
        if (++stamp == 0) {
            std::fill(obsStamp.begin(), obsStamp.end(), 0u);
            stamp = 1;
        }
    } else if (!same) {
        return;
    }
    passStarted = false;
    // Reached for the vector that opened the cache, or for the same vector at an observation not
    // yet stored.
    obsEta[i - 1] = eta;
    obsMu[i - 1] = mu;
    obsG[i - 1] = gg;
    obsLnG[i - 1] = lng;
    obsStamp[i - 1] = stamp;
}

// With y = 1 and mu = theta = 1, both the sum and the factorial term are 0 and ln g = -0.693, so
// the result is -0.693 - 0.693 = ln 0.25.
double NegBinModel::ObsLogLike(const Vector&, size_t i)
{
    const double y = yBlock.at(i);
    const int k = Count(y);
    const double s = LogSum(k);
    // ln(1 - g) = ln(mu / (mu + theta)) = eta - ln(mu + theta), without the
    // cancellation of 1 - g; ln(mu + theta) = ln theta - ln g, with ln g
    // already at hand.
    return s - LnFact(k) + y * (eta - (lnTheta - lng)) + theta * lng;
}

void NegBinModel::ObsGradient(const Vector&, Vector& g, size_t i)
{
    const double y = yBlock.at(i);
    const int k = Count(y);
    const double* x = Row(i);
    // Equals theta (y - mu) / (mu + theta), which is 0 when the count equals its mean.
    const double r = y * gg - (1.0 - gg) * theta;
    for (size_t c = 0; c < K1; ++c)
        g.Data()[c] = r * x[c];
    const double s = InverseSum(k);
    // The derivative in ln alpha is -theta times that in theta. For y = 1 and mu = theta = 1 it is
    // 0.5 - (0.5 - 0.693 + 1) = -0.307.
    g.at(K1 + 1) = y * gg - (1.0 - gg + lng + s) * theta;
}

void NegBinModel::ObsHessian(const Vector&, SMatrix& H, size_t i)
{
    // l = sum_{j<y} ln(j + theta) - ln y! + y (eta - ln(mu + theta)) + theta ln g,
    // theta = e^-a, a = ln alpha, g = theta / (mu + theta):
    //   d2l/deta2   = -theta mu (y + theta) / (mu + theta)^2
    //   d2l/deta da = -theta mu (y - mu) / (mu + theta)^2
    //   d2l/da2     = -theta dG/dtheta, G = dl/da,
    //   dG/dtheta   = mu (y - 2 mu - theta) / (mu + theta)^2 - ln g - S1 + theta S2,
    // S1 and S2 the sums over j < y of 1 / (j + theta) and 1 / (j + theta)^2.
    const double y = yBlock.at(i);
    const int k = Count(y);
    const double* x = Row(i);
    const double m = mu + theta;
    const double q = mu / (m * m);
    const double ee = -theta * q * (y + theta);
    const double ea = -theta * q * (y - mu);
    // For y = 1 and mu = theta = 1, q is 0.25 and dG = -0.5 + 0.693 - 1 + 1 = 0.193, so aa is
    // -0.193.
    const double dG = q * (y - 2.0 * mu - theta) - lng - InverseSum(k) + theta * SquareSum(k);
    const double aa = -theta * dG;
    double* h = H.Data();
    for (size_t r = 0; r < K1; ++r) {
        const double er = ee * x[r];
        double* row = h + r * (r + 1) / 2;
        for (size_t c = 0; c <= r; ++c)
            row[c] += er * x[c];
    }
    // The ln alpha row follows the K1 packed rows: with K1 = 3 it starts at 6, and last[K1] is its
    // diagonal.
    double* last = h + K1 * (K1 + 1) / 2;
    for (size_t c = 0; c < K1; ++c)
        last[c] += ea * x[c];
    last[K1] += aa;
}

// ---- logit ----------------------------------------------------------------

LogitModel::LogitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                       const Vector& start, const std::string& weightName)
    : RegressionModel(baseName, dependent, regressors,
                      StartValues(Kind::Logit, baseName, dependent, regressors, start, weightName), weightName, "")
{
}

void LogitModel::PrepareObs(const Vector& b, size_t i)
{
    // P and 1 - P from one exponential.
    const double e = std::exp(-Eta(b, i));
    // For eta below about -709 the exponential overflows and e / (1 + e) would be NaN, so the
    // limits are set directly. Q is not taken as 1 - P because that loses small values: at eta =
    // 40 it would be 0 instead of about 4e-18.
    if (std::isinf(e)) {
        P = 0.0;
        Q = 1.0;
    } else {
        P = 1.0 / (1.0 + e);
        Q = e / (1.0 + e);
    }
}

double LogitModel::ObsLogLike(const Vector&, size_t i)
{
    return yBlock.at(i) != 0.0 ? std::log(P) : std::log(Q);
}

void LogitModel::ObsGradient(const Vector&, Vector& g, size_t i)
{
    // The event indicator of the log-likelihood (y != 0), so that the
    // gradient is that of the function maximised.
    const double d = (yBlock.at(i) != 0.0 ? 1.0 : 0.0) - P;
    const double* x = Row(i);
    for (size_t k = 0; k < K1; ++k)
        g.Data()[k] = d * x[k];
}

// The second derivative does not depend on y, so the outcome is not read.
void LogitModel::ObsHessian(const Vector&, SMatrix& H, size_t i)
{
    SubtractOuter(H, i, P * Q);
}

// ---- probit ---------------------------------------------------------------

ProbitModel::ProbitModel(const std::string& baseName, const std::string& dependent, const std::string& regressors,
                         const Vector& start, const std::string& weightName)
    : RegressionModel(baseName, dependent, regressors,
                      StartValues(Kind::Probit, baseName, dependent, regressors, start, weightName), weightName, "")
{
}

// P is the probability of the outcome observed, and lambda the derivative of ln P in eta. At eta =
// 0 lambda is 0.798 for y > 0 and -0.798 otherwise, so the gradient needs no further case.
void ProbitModel::PrepareObs(const Vector& b, size_t i)
{
    const double eta = Eta(b, i);
    if (yBlock.at(i) > 0.0) {
        P = CdfNor(eta);
        lambda = PdfNor(eta) / P;
    } else {
        P = CdfNorU(eta);
        lambda = -PdfNor(eta) / P;
    }
}

double ProbitModel::ObsLogLike(const Vector&, size_t)
{
    return std::log(P);
}

void ProbitModel::ObsGradient(const Vector&, Vector& g, size_t i)
{
    const double* x = Row(i);
    for (size_t k = 0; k < K1; ++k)
        g.Data()[k] = lambda * x[k];
}

void ProbitModel::ObsHessian(const Vector& b, SMatrix& H, size_t i)
{
    const double eta = Eta(b, i);
    // Takes lambda from PrepareObs, so b must be the vector given there. At eta = 0 the factor is
    // 0.798^2 = 0.637 for either outcome.
    SubtractOuter(H, i, lambda * (eta + lambda));
}

// ---- CountStat --------------------------------------------------------------

void CountStat::Accumulate(size_t j)
{
    const double y = Block.at(j, 1);
    double eta = Values.at(1);
    // Column 1 of the block is the dependent variable, so the coefficient at k, past the constant,
    // pairs with column k.
    for (size_t k = 2; k <= K && k <= Values.GetDim(); ++k)
        eta += Values.at(k) * Block.at(j, k);
    const double mu = std::exp(eta);
    Derived.at(1) = mu;
    // The squared Pearson residual less 1, computed when both Derived and the output have room.
    // For y = 5 and mu = 2 it is 9 / 2 - 1 = 3.5.
    if (Derived.GetDim() >= 2 && static_cast<size_t>(Out->GetVars()) >= K + 2)
        Derived.at(2) = (y - mu) * (y - mu) / mu - 1.0;
}

} // namespace MLE
