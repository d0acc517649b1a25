/*
 * Fits a count, binary or least-squares regression, optionally drops weak variables one at a time,
 * and formats the outcome as report lines. FitMleForRoutine refuses unsuitable data, then calls
 * FitMleRegression, which scales the variables, writes them to work files and refits through
 * FitOnce until no variable is left to remove. Each fit fills the shared CMleRegressionResult
 * through Predict. Tolerances, unscaled coefficients and ComputeMleStatistics follow once the set
 * of variables is final. MleReportLines and MleCoefficientTable only read that result, so they
 * need a finished one, not one flagged noneSignificant.
 */
#include "routines/regression/MleRegression.h"

#include "mle/DesignCheck.h"
#include "data/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/statistics/Distributions.h"
#include "mle/CountModels.h"
#include "mle/Driver.h"
#include "mle/Errors.h"
#include "mle/Stats.h"
#include "data/SpatialException.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionDiagnostics.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {

// Builds the comma-separated variable list handed to the library. The separator goes in front of
// each name but the first, so no names give an empty string.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

// The logistic function without overflow.
double Logistic(double eta)
{
    // Each branch takes the exponential of a non-positive number, so it stays at or below 1. With
    // eta = 1000 the result is 1 / (1 + 0) = 1, where exp(1000) / (1 + exp(1000)) would be
    // infinity over infinity.
    if (eta >= 0.0)
        return 1.0 / (1.0 + std::exp(-eta));
    const double e = std::exp(eta);
    return e / (1.0 + e);
}

// The standard normal distribution function to full precision (also far in the tails).
double Phi(double x)
{
    // Going through erfc keeps tiny lower-tail values, which 0.5 * (1 + erf) would lose by
    // cancellation: x = -10 gives about 7.6e-24 instead of 0.
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Buffer rows of the data set's readers, by model (0: left as it is).
int BufferRows(MleModel model)
{
    switch (model) {
    case MleModel::Logit:
    case MleModel::Probit:
        return 100000;
    case MleModel::LeastSquares:
        return 0;
    default:
        return 10000;
    }
}

// Result of one fit, in scaled units. Entry 0 of b and se is the intercept and entry p + 1 belongs
// to the p-th kept variable. Fields a model does not produce keep their defaults, such as a
// log-likelihood of 0 for least squares and an alpha of 1 outside NegBin2.
struct FitOutcome {
    std::vector<double> b;
    std::vector<double> se;
    double logLikelihood = 0.0;
    double rSquared = 0.0;
    double adjRSquared = 0.0;
    double alpha = 1.0;
};

// Runs one fit on the work data set and copies the estimates out. The count in kept must equal the
// number of names in list, because it sizes the output and decides how many parameters are read.
// The library counts parameters from 1, so its parameter p lands in element p - 1.
FitOutcome FitOnce(MleModel model, const std::string& base, const std::string& dependent, const std::string& list,
                   size_t kept)
{
    FitOutcome out;
    out.b.resize(kept + 1);
    out.se.resize(kept + 1);
    if (model == MleModel::LeastSquares) {
        MLE::OlsStat ols(base, dependent, list);
        ols.CalcOlsStats();
        const MLE::Vector b = ols.GetCoeffs();
        const MLE::SMatrix cov = ols.GetCovariance();
        for (size_t p = 1; p <= kept + 1; ++p) {
            out.b[p - 1] = b.at(p);
            // The floor keeps the root real when a variance comes out slightly negative. A NaN
            // variance also becomes 0, because max returns its first argument when the comparison
            // fails.
            out.se[p - 1] = std::sqrt(std::max(0.0, cov.at(p, p)));
        }
        out.rSquared = ols.GetRSquared();
        out.adjRSquared = ols.GetAdjRSquared();
        return out;
    }
    std::unique_ptr<MLE::Model> fit;
    const MLE::Vector start(1);
    switch (model) {
    case MleModel::NegBin2:
        fit = std::make_unique<MLE::NegBinModel>(base, dependent, list, start);
        fit->GetDriver().SearchMethod = 0;
        fit->GetDriver().CovMethod = 2;
        break;
    case MleModel::Logit:
        fit = std::make_unique<MLE::LogitModel>(base, dependent, list, start);
        fit->GetDriver().SearchMethod = 6;
        break;
    case MleModel::Probit:
        fit = std::make_unique<MLE::ProbitModel>(base, dependent, list, start);
        fit->GetDriver().SearchMethod = 6;
        break;
    // Poisson and NegBin1 share this plain Poisson fit. What sets NegBin1 apart is applied to the
    // standard errors later, in FitMleRegression.
    default:
        fit = std::make_unique<MLE::PoissonModel>(base, dependent, list, start);
        fit->GetDriver().SearchMethod = 6;
        break;
    }
    fit->GetDriver().FindParms();
    // The driver's final function value is the negative log-likelihood, hence the sign change.
    out.logLikelihood = -fit->GetDriver().fnew;
    const MLE::Vector b = fit->GetParms();
    const MLE::SMatrix cov = fit->GetCovariance();
    for (size_t p = 1; p <= kept + 1; ++p) {
        out.b[p - 1] = b.at(p);
        out.se[p - 1] = std::sqrt(std::max(0.0, cov.at(p, p)));
    }
    // NegBin2 has one more parameter after the intercept and slopes, the logarithm of the
    // dispersion. A value of -0.5 there gives alpha = exp(-0.5), about 0.607.
    if (model == MleModel::NegBin2)
        out.alpha = std::exp(b.at(kept + 2));
    return out;
}

// The linear predictor of valid record i on the scaled variables.
double Eta(const std::vector<double>& b, const std::vector<int>& kept, const std::vector<std::vector<double>>& x,
           const std::vector<double>& scale, size_t i)
{
    double eta = b[0];
    // Coefficients follow the position in kept, while x and scale follow the original column. With
    // kept = {0, 2}, b[2] multiplies column 2 divided by scale[2].
    for (size_t p = 0; p < kept.size(); ++p) {
        const auto j = static_cast<size_t>(kept[p]);
        eta += b[p + 1] * (x[j][i] / scale[j]);
    }
    return eta;
}

// Turns the linear predictor into the expected outcome: unchanged for least squares, a probability
// for the binary models, and an exponential for the count models.
double Mean(MleModel model, double eta)
{
    switch (model) {
    case MleModel::LeastSquares:
        return eta;
    case MleModel::Logit:
        return Logistic(eta);
    case MleModel::Probit:
        return Phi(eta);
    default:
        return SafeExp(eta);
    }
}

// Predictions and residuals of the current fit; SSE and the Pearson sum of
// the Poisson fits.
void Predict(MleModel model, const std::vector<double>& b, const std::vector<int>& kept,
             const std::vector<std::vector<double>>& x, const std::vector<double>& scale, const std::vector<double>& y,
             CMleRegressionResult& r)
{
    const size_t n = y.size();
    r.predicted.resize(n);
    r.residuals.resize(n);
    r.sse = 0.0;
    double pearson = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double mu = Mean(model, Eta(b, kept, x, scale, i));
        r.predicted[i] = mu;
        r.residuals[i] = y[i] - mu;
        r.sse += r.residuals[i] * r.residuals[i];
        // A prediction of exactly 0 is left out of the Pearson sum, since it would divide by zero.
        // It still counts in the SSE.
        if (mu != 0.0)
            pearson += r.residuals[i] * r.residuals[i] / mu;
    }
    // One degree of freedom goes to each kept variable and one to the intercept: 50 records with 3
    // variables leave 46.
    r.dfResidual = static_cast<int>(n) - static_cast<int>(kept.size()) - 1;
    // NaN marks a ratio without residual degrees of freedom. The NB1 correction tests for it, and
    // the report prints it as "n.a.".
    r.pearsonRatio = r.dfResidual >= 1 ? pearson / r.dfResidual : std::nan("");
}

// A statistic, or "n.a." where it is undefined.
std::string Number(double value)
{
    return std::isfinite(value) ? Format("%.6f", value) : std::string("n.a.");
}

}  // namespace

// Maps the two settings codes to a model and returns false for a combination it does not support,
// leaving model untouched. The dispersion code matters only for dependent types 0 and 1; types 2
// and 3 ignore it.
bool ChooseMleModel(int dependentType, int dispersion, MleModel& model)
{
    switch (dependentType) {
    case 0:
        if (dispersion < 0 || dispersion > 2)
            return false;
        // The cast relies on the numeric values of MleModel, so reordering that enumeration would
        // silently change which model a code selects.
        model = static_cast<MleModel>(dispersion);
        return true;
    case 1:
        if (dispersion != 3)
            return false;
        model = MleModel::LeastSquares;
        return true;
    case 2:
        model = MleModel::Probit;
        return true;
    case 3:
        model = MleModel::Logit;
        return true;
    default:
        return false;
    }
}

const char* MleModelName(MleModel model)
{
    switch (model) {
    case MleModel::NegBin2:
        return "Poisson - Gamma - no spatial autocorrelation";
    case MleModel::Poisson:
        return "Poisson - Poisson - no spatial autocorrelation";
    case MleModel::NegBin1:
        return "Poisson - Poisson with linear correction (NB1) - no spatial autocorrelation";
    case MleModel::LeastSquares:
        return "OLS - normal dispersion - no spatial autocorrelation";
    case MleModel::Probit:
        return "Binomial probit - no spatial autocorrelation";
    case MleModel::Logit:
        return "Binomial logit - no spatial autocorrelation";
    }
    return "";
}

bool IsCountModel(MleModel model)
{
    return model == MleModel::NegBin2 || model == MleModel::Poisson || model == MleModel::NegBin1;
}

bool IsBinaryModel(MleModel model)
{
    return model == MleModel::Logit || model == MleModel::Probit;
}

// States what the dependent variable must offer before a fit is tried. FitMleForRoutine passes it
// to CheckDependent.
MLE::DependentNeed MleDependentNeed(MleModel model)
{
    if (IsCountModel(model))
        return MLE::DependentNeed::SomeCount;
    return IsBinaryModel(model) ? MLE::DependentNeed::BothOutcomes : MLE::DependentNeed::Variation;
}

// Returns the position within the kept variables, not the original column, of the one with the
// largest significance value above the threshold, or -1 if there is none. band[0] is the intercept
// and is never a candidate. With band = {0.5, 0.05, 0.3, 0.2}, kept = 3 and threshold 0.1 the
// answer is 1. A value equal to the threshold stays in the model, and the first of equal values
// wins.
int SelectVariableToRemove(const std::vector<double>& band, size_t kept, double threshold)
{
    int chosen = -1;
    double largest = threshold;
    for (size_t p = 0; p < kept && p + 1 < band.size(); ++p)
        if (band[p + 1] > largest) {
            largest = band[p + 1];
            chosen = static_cast<int>(p);
        }
    return chosen;
}

// Returns an empty string on success and the message to show otherwise. The output value is
// written only on success, so a refused entry leaves the caller's old setting in place.
std::string ParsePToRemove(const std::string& text, double& value)
{
    const std::string trimmed = TrimWhitespace(text);
    char* end = nullptr;
    const double parsed = trimmed.empty() ? 0.0 : std::strtod(trimmed.c_str(), &end);
    // The end pointer must reach the end of the text, so "0.05x" is refused. The range test is
    // negated so that NaN fails it too; 0 is refused and 1 is accepted.
    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size() || !(parsed > 0.0 && parsed <= 1.0))
        return " P-to-remove must be a number between 0 and 1.";
    value = parsed;
    return std::string();
}

// Sums the deviance and Pearson terms over the records. mu needs at least as many entries as y.
// Only NegBin2 uses alpha, and it divides by it, so alpha must not be 0 there.
CMleFitSums MleFitSums(MleModel model, const std::vector<double>& y, const std::vector<double>& mu, double alpha)
{
    CMleFitSums sums;
    double d = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double yi = y[i];
        const double m = mu[i];
        const double e = m - yi;
        switch (model) {
        case MleModel::NegBin2: {
            // For y = 0, m = 2 and alpha = 1, kappa is 1 and tail is log(1/3) = -1.0986, so d
            // grows by 1.0986. The variance is 2 + 4 = 6 and the Pearson sum grows by 4 / 6 =
            // 0.667. The y * log(y / m) part is dropped when y is 0, because its limit is 0.
            const double kappa = 1.0 / alpha;
            const double tail = (kappa + yi) * std::log((kappa + yi) / (kappa + m));
            d += (yi != 0.0 && m != 0.0) ? yi * std::log(yi / m) - tail : -tail;
            const double variance = m + alpha * m * m;
            if (variance != 0.0)
                sums.pearson += e * e / variance;
            break;
        }
        case MleModel::Logit:
        case MleModel::Probit: {
            // Binomial terms of a 0/1 outcome.
            if (yi == 1.0)
                d += m > 0.0 ? -std::log(m) : HUGE_VAL;
            else if (yi == 0.0)
                d += m < 1.0 ? -std::log1p(-m) : HUGE_VAL;
            // At a prediction of exactly 0 or 1 the binomial variance is 0, so the Pearson term is
            // skipped. The deviance instead becomes infinite if the outcome contradicts such a
            // prediction.
            if (m > 0.0 && m < 1.0)
                sums.pearson += e * e / (m * (1.0 - m));
            break;
        }
        default:
            // Poisson, and the Poisson fit with linear correction: its
            // correction scales the standard errors, not the fit, so its
            // deviance and Pearson sums are the Poisson ones.
            d += (yi != 0.0 && m != 0.0) ? yi * std::log(yi / m) - (yi - m) : -(yi - m);
            if (m != 0.0)
                sums.pearson += e * e / m;
            break;
        }
    }
    // The loop gathers half the deviance. One Poisson record with y = 3 and m = 2 adds 3 *
    // log(1.5) - 1 = 0.2164, which gives a deviance of 0.4328.
    sums.deviance = 2.0 * d;
    return sums;
}

// Derives the summary statistics from a finished fit. The model, kept, predicted, sse, sst,
// logLikelihood, alpha and pearsonRatio must already be set, and predicted must be as long as y.
void ComputeMleStatistics(const std::vector<double>& y, CMleRegressionResult& r)
{
    const int n = static_cast<int>(y.size());
    const int kept = static_cast<int>(r.kept.size());
    r.n = n;
    // df allows for one parameter more than dfResidual: 50 records with 3 kept variables give 45
    // and 46. The deviance and Pearson statistics use df, while the F test uses dfResidual.
    r.df = n - kept - 2;
    r.dfResidual = n - kept - 1;
    double sumAbs = 0.0, sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = r.predicted[static_cast<size_t>(i)] - y[static_cast<size_t>(i)];
        sumAbs += std::fabs(e);
        sumSq += e * e;
    }
    r.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    r.meanSquared = n > 0 ? sumSq / n : 0.0;
    QuartileErrors(y, r.predicted, r.quartileAbsolute, r.quartileSquared);
    if (r.model == MleModel::LeastSquares) {
        r.fValid = r.dfResidual >= 1 && kept >= 1;
        if (r.fValid) {
            // Explained variation per variable over residual variation per degree of freedom. With
            // sst = 100, sse = 40, 3 variables and 46 degrees of freedom this is 20 / 0.8696 = 23.
            r.f = (r.sst - r.sse) / kept / (r.sse / r.dfResidual);
            r.fP = 1.0 - FTailProbability(kept, r.dfResidual, r.f);
        }
        // Least squares stops here, so the likelihood, deviance and dispersion test fields are not
        // computed. The least-squares branch of the report does not print them.
        r.dispersionMultiplier = 0.0;
        return;
    }
    // Both criteria count kept + 2 parameters. With 3 variables, 50 records and a log-likelihood
    // of -120, AIC is 10 + 240 = 250 and BIC is 5 * 3.912 + 240 = 259.56.
    r.aic = 2.0 * (kept + 2) - 2.0 * r.logLikelihood;
    r.bic = (kept + 2) * std::log(static_cast<double>(n)) - 2.0 * r.logLikelihood;
    const CMleFitSums sums = MleFitSums(r.model, y, r.predicted, r.alpha);
    r.deviance = sums.deviance;
    r.pearson = sums.pearson;
    r.devianceBand = ChiSquareSignificance(r.df, std::fabs(r.deviance));
    r.pearsonBand = ChiSquareSignificance(r.df, std::fabs(r.pearson));
    r.adjustedDeviance = r.df != 0 ? r.deviance / r.df : std::nan("");
    r.adjustedPearson = r.df != 0 ? r.pearson / r.df : std::nan("");
    r.adjustedDevianceBand = DfTableSignificance(1, std::fabs(r.adjustedDeviance));
    r.adjustedPearsonBand = DfTableSignificance(1, std::fabs(r.adjustedPearson));
    // Overdispersion test: under a Poisson model the squared error of a record is y on average, so
    // the numerator stays near 0 and grows with extra spread. A single record with m = 2 and y = 5
    // gives (9 - 5) / sqrt(2 * 4) = 1.414.
    double numerator = 0.0, muSquared = 0.0;
    for (int i = 0; i < n; ++i) {
        const double m = r.predicted[static_cast<size_t>(i)];
        const double yi = y[static_cast<size_t>(i)];
        numerator += (m - yi) * (m - yi) - yi;
        muSquared += m * m;
    }
    r.z = muSquared > 0.0 ? numerator / std::sqrt(2.0 * muSquared) : 0.0;
    // Only a positive z can point to overdispersion. A class of 0 stands for not significant, and
    // the report prints it as "n.s.".
    r.zBand = r.z > 0.0 ? PValueClass(r.z, true) : 0.0;
    switch (r.model) {
    case MleModel::NegBin2:
        r.dispersionMultiplier = r.alpha;
        break;
    case MleModel::NegBin1:
        r.dispersionMultiplier = 1.0;
        break;
    default:
        r.dispersionMultiplier = r.pearsonRatio;
        break;
    }
}

// Runs the whole estimation, from scaling to summary statistics. Throws MLE::ModelError if the
// number of columns differs from the number of names, or if a column's length differs from that of
// y.
CMleRegressionResult FitMleRegression(const CMleRegressionInput& in, CExecutor& executor)
{
    const auto progress = [&](int percent) {
        if (in.progress)
            in.progress(percent);
    };
    CMleRegressionResult r;
    r.model = in.model;
    static const std::vector<double> kNone;
    static const std::vector<std::vector<double>> kNoColumns;
    const std::vector<double>& y = in.y ? *in.y : kNone;
    const std::vector<std::vector<double>>& x = in.x ? *in.x : kNoColumns;
    const size_t k = in.independents.size();
    const size_t n = y.size();
    r.n = static_cast<int>(n);
    if (x.size() != k)
        throw MLE::ModelError("the regression has another number of variables than names");
    for (const std::vector<double>& column : x)
        if (column.size() != n)
            throw MLE::ModelError("a variable of the regression has another number of records");

    // Scaling by the means (count and binomial models): every use divides
    // the input value by its variable's divisor.
    r.scale.assign(k, 1.0);
    if (r.model != MleModel::LeastSquares)
        for (size_t j = 0; j < k; ++j) {
            double sum = 0.0;
            for (const double v : x[j])
                sum += v;
            const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
            // A zero or non-finite mean cannot serve as divisor, so such a variable keeps 1.
            // Otherwise values 1000 and 3000 have the mean 2000 and enter the fit as 0.5 and 1.5.
            if (mean != 0.0 && std::isfinite(mean))
                r.scale[j] = mean;
        }
    double sumY = 0.0;
    for (const double v : y)
        sumY += v;
    const double meanY = n > 0 ? sumY / static_cast<double>(n) : 0.0;
    // Total variation of the dependent variable around its mean, which the F test compares with
    // the SSE. The dependent variable is never scaled, so both are in the same units.
    r.sst = 0.0;
    for (const double v : y)
        r.sst += (v - meanY) * (v - meanY);

    // The work data set names its columns V1..Vk and DEP: a variable's own
    // name may hold blanks or commas, or repeat the dependent's.
    std::vector<std::string> columns(k);
    for (size_t j = 0; j < k; ++j)
        columns[j] = "V" + std::to_string(j + 1);
    const std::string dependent = "DEP";
    CRegressionWorkFiles work(columns, dependent, executor, false, in.lock);
    {
        std::vector<double> row(k);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < k; ++j)
                row[j] = x[j][i] / r.scale[j];
            work.AddRecord(row, y[i]);
        }
    }
    const std::string& base = work.Convert(BufferRows(r.model));
    progress(20);

    // Starts with the full set of original column indices. Removal keeps their order, so position
    // p here matches entry p + 1 of fitted, t and band, and entry p of tolerances.
    r.kept.resize(k);
    for (size_t j = 0; j < k; ++j)
        r.kept[j] = static_cast<int>(j);
    FitOutcome fit;
    // Refits from scratch on whatever r.kept holds and overwrites the fit fields of the result. It
    // does not touch r.band, so bands must run after it.
    auto fitKept = [&]() {
        std::vector<std::string> names;
        for (const int j : r.kept)
            names.push_back(columns[static_cast<size_t>(j)]);
        fit = FitOnce(r.model, base, dependent, JoinNames(names), r.kept.size());
        r.fitted = fit.b;
        r.fittedSe = fit.se;
        r.logLikelihood = fit.logLikelihood;
        r.rSquared = fit.rSquared;
        r.adjRSquared = fit.adjRSquared;
        r.alpha = fit.alpha;
        // Predict has to come before the NB1 correction, because it sets the pearsonRatio used
        // there. A ratio of 4 doubles the standard errors; a NaN ratio leaves them as they are.
        Predict(r.model, r.fitted, r.kept, x, r.scale, y, r);
        // NB1: the Poisson standard errors times the root of the Pearson dispersion.
        if (r.model == MleModel::NegBin1 && std::isfinite(r.pearsonRatio) && r.pearsonRatio >= 0.0)
            for (double& se : r.fittedSe)
                se *= std::sqrt(r.pearsonRatio);
        // A coefficient with a zero standard error gets t = 0 rather than a division by zero.
        r.t.resize(r.fitted.size());
        for (size_t p = 0; p < r.fitted.size(); ++p)
            r.t[p] = r.fittedSe[p] > 0.0 ? r.fitted[p] / r.fittedSe[p] : 0.0;
    };
    // Turns the t values into significance values, from the t table with the residual degrees of
    // freedom or from the normal distribution. It needs the t and dfResidual of the latest fit.
    auto bands = [&](bool tTable) {
        r.band.resize(r.t.size());
        for (size_t p = 0; p < r.t.size(); ++p)
            r.band[p] = tTable ? TSignificance(r.dfResidual, std::fabs(r.t[p])) : NormalSignificance(std::fabs(r.t[p]));
    };
    fitKept();
    bands(r.model == MleModel::LeastSquares);
    progress(40);

    if (in.backwardElimination) {
        // Removes one variable per round and refits, since dropping one changes the significance
        // of the others. Each round shortens kept, so the loop ends.
        for (;;) {
            const int position = SelectVariableToRemove(r.band, r.kept.size(), in.pToRemove);
            if (position < 0)
                break;
            // The removal is recorded before the erase, because erasing shifts the positions. It
            // stores the original column index along with the value that caused the removal.
            r.removals.push_back({r.kept[static_cast<size_t>(position)], r.band[static_cast<size_t>(position) + 1]});
            r.kept.erase(r.kept.begin() + position);
            if (r.kept.empty()) {
                // Nothing survived, so the result goes back without coefficients, tolerances or
                // summary statistics. The fitted, t and band vectors still describe the last fit
                // with one variable, so callers must test noneSignificant first.
                r.noneSignificant = true;
                return r;
            }
            fitKept();
            // After a removal the t table is used for every model, whereas the first fit uses it
            // only for least squares.
            bands(true);
        }
    }
    progress(60);

    // Tolerances of the kept variables on the other kept variables, from the
    // sums of one pass over all of them (the last on the others).
    r.tolerances.assign(r.kept.size(), 1.0);
    // A lone variable has no others to depend on and keeps the tolerance 1.
    if (r.kept.size() > 1) {
        const auto othersThan = [&](size_t p) {
            std::vector<std::string> others;
            for (size_t o = 0; o < r.kept.size(); ++o)
                if (o != p)
                    others.push_back(columns[static_cast<size_t>(r.kept[o])]);
            return JoinNames(others);
        };
        const size_t last = r.kept.size() - 1;
        // Regressing the last kept variable on the rest takes in every kept column, so its sums
        // serve the regressions below. It must be calculated before the loop starts.
        MLE::OlsStat all(base, columns[static_cast<size_t>(r.kept[last])], othersThan(last));
        all.Calculate("Calculating OLS Statistics");
        for (size_t p = 0; p < r.kept.size(); ++p) {
            MLE::OlsStat ols(base, columns[static_cast<size_t>(r.kept[p])], othersThan(p));
            ols.CalcOlsStatsFrom(all);
            // Tolerance is the share of a variable's variation that the others do not explain: an
            // R squared of 0.9 leaves 0.1.
            r.tolerances[p] = 1.0 - ols.GetRSquared();
        }
    }
    // This tests k, the number of variables given, not the number kept. Three variables reduced to
    // one give 1, while a model that began with a single variable gives 0.
    r.minTolerance = k > 1 && !r.tolerances.empty() ? *std::min_element(r.tolerances.begin(), r.tolerances.end()) : 0.0;
    // The tolerance regressions still read the work data set, so it can be deleted only now.
    work.DeleteFiles();
    progress(80);

    // Coefficients in the input units.
    r.coefficients = r.fitted;
    r.standardErrors = r.fittedSe;
    for (size_t p = 0; p < r.kept.size(); ++p) {
        // Since b * (x / s) equals (b / s) * x, dividing by s restores the input units: a scaled
        // 1.5 with s = 2000 becomes 0.00075. The standard error takes the magnitude of s, so a
        // negative mean cannot make it negative.
        const double s = r.scale[static_cast<size_t>(r.kept[p])];
        r.coefficients[p + 1] = r.fitted[p + 1] / s;
        r.standardErrors[p + 1] = r.fittedSe[p + 1] / std::fabs(s);
    }
    ComputeMleStatistics(y, r);
    return r;
}

// Formats one row for the intercept and one per kept variable. The names are indexed by original
// column, so the full list is needed even after removals. A rule width of 0 or less selects the
// table's own width.
std::vector<std::string> MleCoefficientTable(const CMleRegressionResult& r, const std::vector<std::string>& names,
                                             int missing, int topRule, int bottomRule)
{
    std::vector<std::string> out;
    const bool logit = r.model == MleModel::Logit;
    const int width = logit ? 92 : 82;
    const std::string rule = RuleText(topRule > 0 ? topRule : width);
    out.push_back(rule);
    if (r.model != MleModel::LeastSquares)
        out.push_back("                                            Pseudo-");
    out.push_back(logit ? " Predictor   DF  Coefficient  Stand Error   Tolerance   t-value      p-value    Odds Ratio"
                        : " Predictor   DF  Coefficient  Stand Error   Tolerance   t-value      p-value");
    const bool single = r.kept.size() == 1;
    for (size_t p = 0; p < r.coefficients.size(); ++p) {
        const std::string name = p == 0 ? "INTERCEPT" : names[static_cast<size_t>(r.kept[p - 1])];
        std::string line = Format("%10s%4d %12.6f %12.6f ", name.c_str(), 1, r.coefficients[p], r.standardErrors[p]);
        // The intercept has no tolerance, and a lone variable has no others to be measured
        // against, so both show a dot.
        if (p == 0 || single)
            line += Format("%12s ", ".");
        else
            line += Format("%12.6f ", r.tolerances[p - 1]);
        line += Format("%12.6f ", r.t[p]);
        line += r.band[p] > 0.1 ? Format("%8s", "n.s.") : Format("%8.3f", r.band[p]);
        // The odds ratio uses the coefficient in input units, so it is the factor for one unit of
        // the original variable: 0.693147 gives 2.
        if (logit)
            line += Format(" %12.6f", std::exp(r.coefficients[p]));
        out.push_back(line);
    }
    out.push_back(RuleText(bottomRule > 0 ? bottomRule : width));
    out.push_back(Format(" %d record deleted due to missing data", missing));
    out.push_back("");
    if (r.kept.size() != 1)
        for (const std::string& line : MulticollinearityVerdict(r.minTolerance))
            out.push_back(line);
    return out;
}

// Assembles the full report: model header, fit statistics, then the coefficient table. Least
// squares gets R squared and the F test; the other models get likelihood, error and dispersion
// sections.
std::vector<std::string> MleReportLines(const CMleRegressionResult& r, const std::vector<std::string>& names,
                                        int missing)
{
    std::vector<std::string> out;
    const auto add = [&](const std::string& line) { out.push_back(line); };
    // rows and add append to the same vector, so the order of the calls is the order of the
    // printed lines.
    CRegressionLines rows(out);
    const auto errors
        = [&]() { rows.ErrorEstimateRows(r.meanAbsolute, r.quartileAbsolute, r.meanSquared, r.quartileSquared); };
    rows.RowText("Type of regression model", MleModelName(r.model));
    rows.RowText("Method of estimation", "MLE");
    if (r.model == MleModel::LeastSquares) {
        rows.Row("Squared multiple R", "%.6f", r.rSquared);
        rows.Row("Adjusted squared multiple R", "%.6f", r.adjRSquared);
        // The model's p-value stands one column to the right.
        rows.RowText("F test of model", r.fValid ? Format("%.6f", r.f) : "n.a.");
        rows.RowText("P-value of model", r.fValid ? Format(" %.6f", r.fP) : " n.a.");
        errors();
        add("");
        add("");
    } else {
        // The divisor for the per-case figures is at least 1, so an empty data set does not divide
        // by zero.
        const double n = r.n > 0 ? r.n : 1;
        add("");
        add("      Likelihood statistics");
        rows.PerCaseRows("Log-likelihood", r.logLikelihood, n);
        rows.PerCaseRows("AIC", r.aic, n);
        rows.PerCaseRows("BIC/SC", r.bic, n);
        rows.TestRow("Deviance", Format("%.6f", r.deviance), "Deviance", PValueText(r.devianceBand));
        rows.TestRow("Pearson Chi-Square", Format("%.6f", r.pearson), "Chi-Square", PValueText(r.pearsonBand));
        add("");
        add("      Model error estimates");
        errors();
        add("");
        add("      Dispersion tests");
        rows.TestRow("Adjusted deviance", Number(r.adjustedDeviance), "Deviance", PValueText(r.adjustedDevianceBand));
        rows.TestRow(
            "Adjusted Pearson Chi-Square", Number(r.adjustedPearson), "Chi-Square", PValueText(r.adjustedPearsonBand));
        if (!IsBinaryModel(r.model)) {
            // The figure shown depends on the model: alpha for NegBin2, the Pearson ratio less 1
            // for Poisson, and 0 for NegBin1. A Poisson ratio of 1.3 shows 0.3 with the inverse
            // 3.333333; a 0 makes the inverse "n.a.".
            double shown = r.alpha;
            if (r.model == MleModel::Poisson)
                shown = r.pearsonRatio - 1.0;
            else if (r.model == MleModel::NegBin1)
                shown = 0.0;
            const std::string z = r.zBand == 0.0 ? Format("%4s", "n.s.") : Format("%.4f", r.zBand);
            rows.Row(
                "Dispersion multiplier", "%s     Z = %.6f     P-value of Z: %s", Number(shown).c_str(), r.z, z.c_str());
            rows.RowText("Inverse dispersion multiplier",
                shown != 0.0 && std::isfinite(shown) ? Format("%.6f", 1.0 / shown) : "n.a.");
            // Written as a negated comparison so that a NaN alpha also brings up the warning.
            if (r.model == MleModel::NegBin2 && !(r.alpha > 0.0)) {
                add("The Poisson-Gamma model requires a positive dispersion multiplier. Since the dispersion "
                    "multiplier is not positive,");
                add(" use a different type of model");
            }
        }
        add("");
    }
    for (const std::string& line : MleCoefficientTable(r, names, missing))
        add(line);
    return out;
}

// Finds the text of a library error by trying the concrete types in turn. An unlisted type, or a
// null message, yields the general wording.
std::string MleErrorText(const MLE::BaseError& error)
{
    // A singular design: the refusal naming the variables.
    if (const auto* e = dynamic_cast<const MLE::CollinearityError*>(&error))
        return TrimWhitespace(e->text);
#define MLE_TEXT_OF(Name)                                                                                          \
    if (const auto* e = dynamic_cast<const MLE::Name*>(&error))                                                     \
        return e->message ? e->message : "numerical library error";
    MLE_TEXT_OF(ModelError)
    MLE_TEXT_OF(MatrixError)
    MLE_TEXT_OF(SMatrixError)
    MLE_TEXT_OF(VectorError)
    MLE_TEXT_OF(RaMatrixError)
    MLE_TEXT_OF(RegFileError)
    MLE_TEXT_OF(DistribError)
    MLE_TEXT_OF(PersistError)
    MLE_TEXT_OF(DepotError)
    MLE_TEXT_OF(DStringError)
    MLE_TEXT_OF(RandomError)
#undef MLE_TEXT_OF
    return "numerical library error";
}

// Entry point for a routine: checks the data, runs the fit and reports refusals and library
// failures alike as CSpatialException.
CMleRegressionResult FitMleForRoutine(MleModel model, const CRegressionModelSettings& settings,
    const CRegressionData& data, double pToRemove, CMutex& lock, CExecutor& executor, std::function<void(int)> progress)
{
    CMleRegressionInput in;
    in.model = model;
    in.independents = settings.independentVariables;
    // The input holds pointers to the caller's data and lock, not copies, so both must stay alive
    // and unchanged until the fit returns.
    in.y = &data.y;
    in.x = &data.x;
    in.backwardElimination = settings.testProcedure == TestProcedure::Backward;
    in.pToRemove = pToRemove;
    in.lock = &lock;
    in.progress = std::move(progress);
    // A dependent variable the model cannot be fitted to, and a singular
    // design, are refused before the fit, naming the page's variables (the
    // library knows its columns by number only).
    if (const std::string refusal = MLE::CheckDependent(data.y, settings.dependentVariable, MleDependentNeed(model));
        !refusal.empty())
        throw CSpatialException(TrimWhitespace(refusal));
    if (const std::string refusal = MLE::CheckDesign(data.x, settings.independentVariables, true); !refusal.empty())
        throw CSpatialException(TrimWhitespace(refusal));
    // Only errors derived from MLE::BaseError are translated; other exceptions pass through to the
    // caller unchanged.
    try {
        return FitMleRegression(in, executor);
    } catch (const MLE::BaseError& error) {
        // The numerical library's failure, named.
        throw CSpatialException(MleErrorText(error));
    }
}
