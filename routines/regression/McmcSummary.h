#pragma once
// Posterior summaries of the regression chains, the fit statistics of a
// count model at the posterior means, and the report frame shared by the
// Markov chain Monte Carlo regressions.
#include <array>
#include <string>
#include <vector>

#include "routines/regression/McmcSampler.h"
#include "routines/regression/RegressionReport.h"

// Columns of a parameter's summary: mean, standard deviation, Monte Carlo
// error, G-R statistic, then the 0.5 .. 99.5 percentiles.
enum : int { SUM_MEAN = 0, SUM_SD, SUM_MC_ERROR, SUM_GR, SUM_PERCENTILES, SUM_COLUMNS = 15 };
using CSummaryRow = std::array<double, SUM_COLUMNS>;

// The 15 values of one chain of K draws.
CSummaryRow SummarizeChain(const double* draws, int K);

// Case-weighted averages of the block summaries: row 0 the dispersion, row
// j + 1 coefficient j.
class CPosteriorSummary {
public:
    void Reset(int parameters);
    // Adds weight x each block summary.
    void AddBlock(const CBlockDraws& draws, double weight);
    // Divides by the sum of the weights.
    void Finish();
    const CSummaryRow& Row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    double WeightSum() const { return m_weightSum; }
    // Block means of the last block added (the parameters' posterior means
    // within that block).
    const std::vector<double>& LastBlockMeans() const { return m_lastMeans; }

private:
    std::vector<CSummaryRow> m_rows;
    std::vector<double> m_lastMeans;
    double m_weightSum = 0.0;
};

// Mean absolute and mean squared error by quartile of the observed values
// (highest first; ties in record order). q = N / 4; quartiles 1..3 hold q
// records each, quartile 4 the rest. A quartile without records gives 0.
void QuartileErrors(const std::vector<double>& y, const std::vector<double>& mu, double absolute[4], double squared[4]);

// The fit of a negative binomial model at the posterior means over the N
// valid records.
struct CCountFit {
    int n = 0;
    int k = 0;
    int df = 0;
    double logLikelihood = 0.0;
    double aic = 0.0;
    double bic = 0.0;
    double deviance = 0.0;
    double pearson = 0.0;
    // The Dean-Lawless score statistic Z = sum((mu - y)^2 - y) / sqrt(2 sum mu^2).
    double dispersionZ = 0.0;
    double meanAbsolute = 0.0;
    double meanSquared = 0.0;
    double quartileAbsolute[4] = {};
    double quartileSquared[4] = {};
};
CCountFit NegativeBinomialFit(const std::vector<double>& y, const std::vector<double>& mu, double phi, int k);
// The model error estimates of a fit of fit.n records: the mean absolute and
// squared errors from their sums (or from the records' residuals), and those
// of the quartiles by observed value (QuartileErrors).
void SetErrorEstimates(
    CCountFit& fit, double sumAbs, double sumSq, const std::vector<double>& y, const std::vector<double>& predicted);
void SetErrorEstimates(CCountFit& fit, const std::vector<double>& y, const std::vector<double>& predicted,
    const std::vector<double>& residuals);
// The AIC and BIC of a fit of fit.n records at its log-likelihood, with the
// count of its parameters (the coefficients and any dispersion).
void SetInformationCriteria(CCountFit& fit, double parameters);
// The fit of a normal model of variance s2 at the n records' predictions and
// residuals: the log-likelihood, the error estimates and (in rSquare) the
// squared multiple R; the caller sets the counts and the criteria.
CCountFit NormalFit(const std::vector<double>& y, int n, const std::vector<double>& predicted,
    const std::vector<double>& residuals, double variance, double& rSquare);

// One coefficient row of the report's table and its format: seven columns
// (one block) or ten (several blocks); p-value columns "%12.3f " when their
// t-value has magnitude 1.96 or more, else "%12s " with "n.s."; other columns
// "%12.6f " from magnitude 0.00001 up, else "%12.4e ".
struct CCoefficientRow {
    std::string name;
    double mean = 0.0;
    double sd = 0.0;
    double mcError = 0.0;
    double gr = 0.0;
};
// With oddsRatio a last column holds exp(mean).
std::string CoefficientRowLine(const CCoefficientRow& row, int blocks, double adjustment, int df,
                               bool oddsRatio = false);

// The fit's lines from "AIC:" to the model error estimates and the blank
// line after them (the deviance and Pearson lines only for count models),
// per case over n.
std::vector<std::string> FitStatisticLines(const CCountFit& fit, double n, bool normal);

// The count models' " Adjusted deviance:" and " Adjusted Pearson Chi-Square:"
// rows and, but for the logit (which has no dispersion parameter), the
// dispersion multiplier 1/phi with its Z and " Inverse dispersion
// multiplier:" phi.
std::vector<std::string> DispersionTestLines(const CCountFit& fit, bool logit, double phi);

// The likelihood statistics of a fit at the posterior means, from the empty
// line over their heading: the log-likelihood and its value per case over n,
// the DIC (not for the logit) with, when its value is the block samples'
// average, a note on its line or on a line of its own, the fit's lines
// (FitStatisticLines) and, with dispersion, the dispersion tests' heading and
// rows (DispersionTestLines with phi).
struct CMcmcFitSection {
    double n = 1.0;
    bool normal = false;
    bool logit = false;
    double dic = 0.0;
    bool blocks = false;
    bool noteOnItsOwnLine = false;
    bool dispersion = false;
    double phi = 0.0;
};
void AddMcmcFitLines(std::vector<std::string>& lines, const CCountFit& fit, const CMcmcFitSection& section);

// The Markov chain Monte Carlo run's rows: " Number of iterations:",
// " Burn in:", " Block size:", " Number of samples:" and
// " Average block sample size:" (two decimals).
struct CMcmcRunRows {
    int iterations = 0;
    int burnIn = 0;
    int blockSize = 0;
    int blocks = 1;
    double averageBlockSize = 0.0;
};
void AddMcmcRunLines(std::vector<std::string>& lines, const CMcmcRunRows& run);

// What the report frame prints after the block lines.
struct CMcmcReportInput {
    std::string modelName;  // "Poisson - Gamma - no spatial autocorrelation"
    int iterations = 0;
    int burnIn = 0;
    int blocks = 1;
    int blockSize = 0;       // n of the block with one block, else the page's average
    double averageCases = 0; // sum of the case counts / B
    double dic = 0.0;
    CCountFit fit;
    double phi = 0.0;
    // df of the coefficients' t-values: n - k - 1 with n the last block's cases.
    int coefficientDf = 0;
    double adjustment = 1.0;
    std::vector<CCoefficientRow> coefficients; // intercept first
    // Rows of percentiles (columns 4..14 of the summaries), same order.
    std::vector<std::array<double, 11>> percentiles;
    bool intercept = true;
    bool exposure = false;
    std::string exposureName;
    bool expanded = false;
    // The normal model: an R square line after the block lines, and no
    // deviance, Pearson chi-square or dispersion tests.
    bool normal = false;
    double rSquare = 0.0;
    // The logit model: no DIC line, only the adjusted deviance and Pearson
    // lines under the dispersion tests, and an odds-ratio column.
    bool logit = false;
    // The Conway-Maxwell Poisson model: a " Df:" line after the first empty
    // line, no dispersion tests, and the posterior mean of nu after the
    // error estimates.
    bool comPoisson = false;
    double nu = 0.0;
};
std::vector<std::string> McmcReportLines(const CMcmcReportInput& input);
// The report's first rows: an empty line, " Df:" when df is true, the type of
// model, the method, the run's rows, the normal model's R square and, with
// several blocks, what the estimates are.
void AddMcmcModelRows(std::vector<std::string>& lines, const CMcmcReportInput& input, bool df);
// The run's rows of the report input.
CMcmcRunRows McmcRunRowsOf(const CMcmcReportInput& input);
// The coefficient table of the report (adjusted with two or more blocks), the
// exposure rows and, with the expanded output, the percentile table: the
// report's last part.
std::vector<std::string> McmcCoefficientLines(const CMcmcReportInput& input);
// The two heading lines of the coefficient table (with the adjusted columns
// when there are several blocks), the odds ratio's heading after them.
void AddMcmcTableHead(std::vector<std::string>& lines, bool blocks, const std::string& oddsHeader);
// A row of the percentile table: the label, then the 0.5 .. 99.5 percentiles
// ("%12.6f", a blank apart).
std::string PercentileRow(const std::string& label, const std::array<double, 11>& p);
// The percentile table's head: the coefficient table's closing rule of rule
// characters, two lines of a blank, the heading and its rule.
void AddPercentileHead(std::vector<std::string>& lines, int rule, const std::string& heading, int headingRule);
// The exposure (offset) variable's rows over the linear predictors.
void AddExposureRows(std::vector<std::string>& lines, const std::string& name);
