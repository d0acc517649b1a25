#pragma once
// Regression by maximum likelihood (and least squares) on the numerical
// library, without threads or pages: the fit of one dependent variable on a
// list of independent variables by a negative binomial (NB2), Poisson,
// Poisson with linear correction (NB1), least-squares, probit or logit model;
// backward elimination of insignificant variables; predictions, residuals,
// tolerances and the fit statistics; and the report's model section and
// coefficient table. The Regression I routine and the trip-generation
// calibration call it with the valid records they have read.
//
// Count and binomial models are fitted on the independent variables divided
// by their means over the valid records (a variable of mean 0 is left as it
// is); the coefficients are brought back to the input units afterwards.
// Every fit, refit and tolerance reads one work data set, made under the
// caller's "Regression" lock and deleted, with the lock released, before the
// fit returns, whichever way it ends.
#include <functional>
#include <string>
#include <vector>

class CExecutor;

class CMutex;

// The six models, in the order of the report's names.
enum class MleModel : int { NegBin2 = 0, Poisson = 1, NegBin1 = 2, LeastSquares = 3, Probit = 4, Logit = 5 };

// The model a page's dependent type (0 skewed, 1 normal, 2 probit, 3 logit)
// and dispersion index (0 Gamma, 1 Poisson, 2 Poisson with linear
// correction, 3 Normal or Lognormal) choose; false when there is none (a
// skewed variable with index 3, a normal one with any other index).
bool ChooseMleModel(int dependentType, int dispersion, MleModel& model);
// "Poisson - Gamma - no spatial autocorrelation" and the others.
const char* MleModelName(MleModel model);
bool IsCountModel(MleModel model);
bool IsBinaryModel(MleModel model);
namespace MLE {
enum class DependentNeed;
}
// What the model needs of its dependent variable (mle/DesignCheck.h).
MLE::DependentNeed MleDependentNeed(MleModel model);

// " P-to-remove must be a number between 0 and 1." when the text (trimmed)
// is no number in (0, 1]; empty otherwise, with the value in `value`.
std::string ParsePToRemove(const std::string& text, double& value);

// Backward elimination's choice: among the positions 1..kept of the bands
// (0 the intercept), the one with the largest band strictly above the
// threshold, the first on ties; returned as 0..kept-1, or -1 for none.
int SelectVariableToRemove(const std::vector<double>& band, size_t kept, double threshold);

struct CMleRegressionInput {
    MleModel model = MleModel::Poisson;
    // The independent variables' names, in the page's order.
    std::vector<std::string> independents;
    // The valid records: y and one column per independent variable, in
    // input units (read in place: they must outlive the call).
    const std::vector<double>* y = nullptr;
    const std::vector<std::vector<double>>* x = nullptr;
    bool backwardElimination = false;
    double pToRemove = 0.0;
    // The "Regression" lock (none: the work files take one of their own).
    CMutex* lock = nullptr;
    // Called with 0..100 as the work advances (may be empty).
    std::function<void(int)> progress;
};

// One step of the backward elimination: the variable removed and the band
// that removed it.
struct CMleRemoval {
    int variable = -1;
    double band = 1.0;
};

struct CMleRegressionResult {
    MleModel model = MleModel::Poisson;
    int n = 0;
    // Page indexes of the variables left in the model, in page order.
    std::vector<int> kept;
    std::vector<CMleRemoval> removals;
    // Backward elimination removed every variable: nothing else is filled.
    bool noneSignificant = false;
    // The divisor of each page variable (1 when it was not scaled).
    std::vector<double> scale;

    // Per coefficient position 0..kept (the intercept first): the fit's
    // coefficient and standard error on the scaled variables, and both in
    // the input units (what the report shows and RegCoeff receives).
    std::vector<double> fitted;
    std::vector<double> fittedSe;
    std::vector<double> coefficients;
    std::vector<double> standardErrors;
    std::vector<double> t;
    std::vector<double> band;
    // Per kept variable: 1 - R^2 on the other kept variables (1 alone).
    std::vector<double> tolerances;
    double minTolerance = 0.0;

    double logLikelihood = 0.0;
    double rSquared = 0.0;
    double adjRSquared = 0.0;
    // n - kept - 1, and the statistics' df n - kept - 2.
    int dfResidual = 0;
    int df = 0;
    // Least squares: F of the model and the probability of a larger F
    // (valid: dfResidual >= 1).
    double f = 0.0;
    double fP = 1.0;
    bool fValid = false;
    double sst = 0.0;
    double sse = 0.0;
    // NB2's alpha; Pearson / dfResidual of the Poisson fit (NB1: the factor
    // of its standard errors); the multiplier of the report (alpha, that
    // ratio, 1 for NB1, 0 for least squares).
    double alpha = 1.0;
    double pearsonRatio = 0.0;
    double dispersionMultiplier = 0.0;

    // Per valid record.
    std::vector<double> predicted;
    std::vector<double> residuals;

    double aic = 0.0;
    double bic = 0.0;
    double deviance = 0.0;
    double pearson = 0.0;
    double devianceBand = 1.0;
    double pearsonBand = 1.0;
    double adjustedDeviance = 0.0;
    double adjustedPearson = 0.0;
    double adjustedDevianceBand = 1.0;
    double adjustedPearsonBand = 1.0;
    // Z = sum((mu - y)^2 - y) / sqrt(2 sum mu^2); its one-tailed class (0: n.s.).
    double z = 0.0;
    double zBand = 0.0;
    double meanAbsolute = 0.0;
    double meanSquared = 0.0;
    double quartileAbsolute[4] = {};
    double quartileSquared[4] = {};
};

// Fits the model (and eliminates variables when asked). The numerical
// library's failures pass through as its error structures. The work files'
// records are converted on the executor's workers.
CMleRegressionResult FitMleRegression(const CMleRegressionInput& input, CExecutor& executor);

// A routine's fit of the records it read (y and x of `data`), with the
// variables, the backward elimination and its P-to-remove of its record's
// model part, under the routine's "Regression" lock; the numerical
// library's failures come out as the routine's CSpatialException naming them.
struct CRegressionData;
struct CRegressionModelSettings;
CMleRegressionResult FitMleForRoutine(MleModel model, const CRegressionModelSettings& settings,
    const CRegressionData& data, double pToRemove, CMutex& lock, CExecutor& executor,
    std::function<void(int)> progress);

// The statistics of the final fit from its predictions (FitMleRegression
// calls it; tests call it on chosen values).
void ComputeMleStatistics(const std::vector<double>& y, CMleRegressionResult& result);

// Deviance terms and Pearson sums of one model at the predictions mu.
struct CMleFitSums {
    double deviance = 0.0;
    double pearson = 0.0;
};
CMleFitSums MleFitSums(MleModel model, const std::vector<double>& y, const std::vector<double>& mu, double alpha);

// The report after the " Df:" line: the model section, then the coefficient
// table with its closing lines and the multicollinearity verdict. `names`:
// the page's variable names; `missing`: records left out for missing data.
std::vector<std::string> MleReportLines(const CMleRegressionResult& result, const std::vector<std::string>& names,
                                        int missing);
// The coefficient table alone (from its dash line to the verdict). The dash
// lines above and below the rows are as wide as the table (0) or as given
// (the trip-generation report's 77 and 79).
std::vector<std::string> MleCoefficientTable(const CMleRegressionResult& result,
                                             const std::vector<std::string>& names, int missing, int topRule = 0,
                                             int bottomRule = 0);

// The text of a library error structure ("numerical library error" when it
// carries none).
namespace MLE {
struct BaseError;
}
std::string MleErrorText(const MLE::BaseError& error);
