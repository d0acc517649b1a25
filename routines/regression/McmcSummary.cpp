/*
 * Turns Markov chain draws into posterior summaries, scores fitted values against observed ones
 * and lays both out as fixed-width report text. CPosteriorSummary carries state between calls:
 * Reset sizes it, AddBlock accumulates weighted block summaries, and Finish turns the sums into
 * averages, so its rows are averages only after Finish. The fit functions fill a CCountFit in
 * steps, and the shared helpers read the record count and log-likelihood set earlier.
 * McmcReportLines assembles the report from a CMcmcReportInput: model and run rows, then the fit
 * section, then the coefficient table. Line builders append in call order, so the order of calls
 * is the printed order.
 */
#include "routines/regression/McmcSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "data/StringUtil.h"
#include "data/statistics/Distributions.h"
#include "data/statistics/McmcDiagnostics.h"
#include "data/statistics/Samples.h"
#include "routines/regression/NormalModel.h"
#include "routines/regression/PoissonGammaModel.h"

namespace {

// The G-R statistic cuts the chain into this many batches.
constexpr int kScaleReductionBatches = 10;

// A zero divisor gives 0 rather than infinity or NaN, so a chain with no spread prints t = 0 and a
// fit with df = 0 prints adjusted statistics of 0.
double Ratio(double a, double b)
{
    return b != 0.0 ? a / b : 0.0;
}

// Both formats are 12 wide plus a blank, so columns stay aligned. An exact 0 falls below the limit
// and prints as 0.0000e+00.
std::string ValueColumn(double value)
{
    return std::fabs(value) >= 0.00001 ? Format("%12.6f ", value) : Format("%12.4e ", value);
}

// The 1.96 cut is the same for every df, so with a small df a printed p-value can still exceed
// 0.05. The text form is padded to the numeric width.
std::string PColumn(double t, int df)
{
    if (std::fabs(t) >= 1.96)
        return Format("%12.3f ", TSignificance(df, std::fabs(t)));
    return Format("%12s ", "n.s.");
}

}  // namespace

// The draws must hold at least K values. Each statistic is written straight into its column of the
// row; the variation, skewness, min, max and zeros are computed along the way and dropped.
CSummaryRow SummarizeChain(const double* draws, int K)
{
    CSummaryRow row{};
    double variation, skewness, min, max, zeros;
    SummaryStatistics(K, draws, row[SUM_MEAN], row[SUM_SD], variation, skewness, min, max, zeros);
    double percentiles[11];
    Percentiles(K, draws, percentiles);
    // The 11 percentiles fill columns 4 to 14, exactly the rest of the 15-column row; a change to
    // either count must be matched in the other.
    std::copy(std::begin(percentiles), std::end(percentiles), row.begin() + SUM_PERCENTILES);
    BatchMeansError(K, draws, row[SUM_MC_ERROR]);
    ScaleReductionFactor(K, draws, row[SUM_GR], kScaleReductionBatches);
    return row;
}

// Clears the sums and the weight as well as sizing the rows, so an object can be reused for
// another run.
void CPosteriorSummary::Reset(int parameters)
{
    m_rows.assign(static_cast<size_t>(parameters), CSummaryRow{});
    m_lastMeans.assign(static_cast<size_t>(parameters), 0.0);
    m_weightSum = 0.0;
}

// Each column is averaged on its own, so the final standard deviations, percentiles and G-R values
// are averages of the blocks' values, not statistics of pooled draws. Example: weights 30 and 10
// with means 2 and 4 add up to 60 + 40 = 100, and Finish gives 100 / 40 = 2.5.
void CPosteriorSummary::AddBlock(const CBlockDraws& draws, double weight)
{
    // Rows missing from the block get nothing added while its weight still counts below, so a
    // block should supply a row for each parameter.
    for (size_t r = 0; r < m_rows.size() && r < draws.rows.size(); ++r) {
        const CSummaryRow block = SummarizeChain(draws.rows[r].data(), draws.kept);
        for (int c = 0; c < SUM_COLUMNS; ++c)
            m_rows[r][static_cast<size_t>(c)] += weight * block[static_cast<size_t>(c)];
        // Overwritten unweighted with each block, and left alone by Finish.
        m_lastMeans[r] = block[SUM_MEAN];
    }
    m_weightSum += weight;
}

// Call once after the last block: the weight sum is kept, so a second call would divide the rows
// again.
void CPosteriorSummary::Finish()
{
    // With no weight added the rows stay as they are instead of becoming NaN.
    if (m_weightSum == 0.0)
        return;
    for (CSummaryRow& row : m_rows)
        for (double& value : row)
            value /= m_weightSum;
}

// Sorts record indices rather than the values, so y and mu stay paired and unchanged. mu needs an
// entry for each record of y.
void QuartileErrors(const std::vector<double>& y, const std::vector<double>& mu, double absolute[4], double squared[4])
{
    const int n = static_cast<int>(y.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return y[static_cast<size_t>(a)] > y[static_cast<size_t>(b)]; });
    const int q = n / 4;
    // Part p covers ranks starts[p] up to but not including starts[p + 1]. For n = 10, q = 2 and
    // the parts hold 2, 2, 2 and 4 records; for n = 3, q = 0 and the last part holds all three.
    const int starts[5] = {0, q, 2 * q, 3 * q, n};
    for (int part = 0; part < 4; ++part) {
        double sumAbs = 0.0, sumSq = 0.0;
        const int count = starts[part + 1] - starts[part];
        for (int r = starts[part]; r < starts[part + 1]; ++r) {
            const auto i = static_cast<size_t>(order[static_cast<size_t>(r)]);
            const double e = mu[i] - y[i];
            sumAbs += std::fabs(e);
            sumSq += e * e;
        }
        absolute[part] = count > 0 ? sumAbs / count : 0.0;
        squared[part] = count > 0 ? sumSq / count : 0.0;
    }
}

// One pass gathers every sum, then the helpers derive the averages and criteria. phi is the
// inverse dispersion: the variance is mu + mu^2 / phi, so a larger phi brings the model closer to
// Poisson.
CCountFit NegativeBinomialFit(const std::vector<double>& y, const std::vector<double>& mu, double phi, int k)
{
    CCountFit fit;
    const int n = static_cast<int>(y.size());
    fit.n = n;
    fit.k = k;
    fit.df = n - k - 1;
    double sumMuSquared = 0.0, zNumerator = 0.0, sumAbs = 0.0, sumSq = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double yi = y[i];
        const double mi = mu[i];
        const double e = yi - mi;
        sumAbs += std::fabs(e);
        sumSq += e * e;
        fit.logLikelihood += CPoissonGammaModel::LogLikelihoodTerm(yi, mi, phi);
        // Example: mu = 2, phi = 4 and y = 5 give a variance of 4 / 4 + 2 = 3 and a Pearson term
        // of 9 / 3 = 3. Records with mu = 0 add nothing.
        if (phi != 0.0 && mi != 0.0) {
            const double variance = mi * mi / phi + mi;
            if (variance != 0.0)
                fit.pearson += (mi - yi) * (mi - yi) / variance;
        }
        // The unit deviance is 2 (y ln(y / mu) - (y + phi) ln((y + phi) / (mu + phi))). For y = 0
        // the first part is 0, its limit, and the guards keep the logarithm from a zero or
        // negative argument.
        double term = 0.0;
        if (yi != 0.0 && mi != 0.0)
            term += yi * std::log(yi / mi);
        if (phi + mi != 0.0 && phi + yi > 0.0 && (phi + yi) / (phi + mi) > 0.0)
            term -= (phi + yi) * std::log((phi + yi) / (phi + mi));
        fit.deviance += 2.0 * term;
        // Under a Poisson model (mu - y)^2 averages to about y, so a sum well above 0 points to
        // overdispersion. A single record with y = 5 and mu = 2 gives 9 - 5 = 4 and Z = 4 /
        // sqrt(8) = 1.414.
        zNumerator += (mi - yi) * (mi - yi) - yi;
        sumMuSquared += mi * mi;
    }
    fit.dispersionZ = sumMuSquared > 0.0 ? zNumerator / std::sqrt(2.0 * sumMuSquared) : 0.0;
    // Both helpers read fit.n, and the criteria also need the finished log-likelihood, so they
    // come after the loop.
    SetErrorEstimates(fit, sumAbs, sumSq, y, mu);
    SetInformationCriteria(fit, k + 1.0);
    return fit;
}

void SetErrorEstimates(
    CCountFit& fit, double sumAbs, double sumSq, const std::vector<double>& y, const std::vector<double>& predicted)
{
    const int n = fit.n;
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? sumSq / n : 0.0;
    QuartileErrors(y, predicted, fit.quartileAbsolute, fit.quartileSquared);
}

// Sums the residuals and hands over to the other overload. Their sign does not matter, but there
// should be fit.n of them, since that is the divisor.
void SetErrorEstimates(CCountFit& fit, const std::vector<double>& y, const std::vector<double>& predicted,
    const std::vector<double>& residuals)
{
    double sumAbs = 0.0, sumSq = 0.0;
    for (double e : residuals) {
        sumAbs += std::fabs(e);
        sumSq += e * e;
    }
    SetErrorEstimates(fit, sumAbs, sumSq, y, predicted);
}

// Example: n = 100, 3 parameters and a log-likelihood of -50 give AIC = 6 + 100 = 106 and BIC =
// 4.605 x 3 + 100 = 113.8. Without records only the BIC is forced to 0, as ln(0) has no finite
// value.
void SetInformationCriteria(CCountFit& fit, double parameters)
{
    const int n = fit.n;
    fit.aic = 2.0 * parameters - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? std::log(static_cast<double>(n)) * parameters - 2.0 * fit.logLikelihood : 0.0;
}

// y, predicted and residuals must each hold n records: the mean sums the whole of y but divides by
// n, and the loop indexes up to n.
CCountFit NormalFit(const std::vector<double>& y, int n, const std::vector<double>& predicted,
    const std::vector<double>& residuals, double variance, double& rSquare)
{
    double mean = 0.0;
    for (double v : y)
        mean += v;
    mean = n > 0 ? mean / n : 0.0;
    double ssr = 0.0, sst = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<size_t>(i);
        const double e = residuals[r];
        ssr += e * e;
        sst += (y[r] - mean) * (y[r] - mean);
    }
    // A constant y leaves nothing to explain and gives 0. The value turns negative when the
    // predictions fit worse than the mean does.
    rSquare = sst > 0.0 ? 1.0 - ssr / sst : 0.0;
    CCountFit fit;
    fit.n = n;
    // At the posterior means of the coefficients and of s2.
    fit.logLikelihood
        = variance > 0.0 ? -(n / 2.0) * std::log(CNormalModel::kTwoPi * variance) - ssr / (2.0 * variance) : 0.0;
    SetErrorEstimates(fit, y, predicted, residuals);
    return fit;
}

// The adjusted columns widen the standard deviation by the adjustment factor and test again.
// Example: mean 0.5, sd 0.2 and adjustment 1.5 give t = 2.5 with a p-value, but an adjusted sd of
// 0.3 and t = 1.667, printed as n.s. The column order must match AddMcmcTableHead.
std::string CoefficientRowLine(const CCoefficientRow& row, int blocks, double adjustment, int df, bool oddsRatio)
{
    const double t = Ratio(row.mean, row.sd);
    std::string line = Format("   %10s:  ", row.name.c_str());
    line += ValueColumn(row.mean) + ValueColumn(row.sd) + ValueColumn(t) + PColumn(t, df);
    if (blocks > 1) {
        const double adjustedSd = adjustment * row.sd;
        const double adjustedT = Ratio(row.mean, adjustedSd);
        line += ValueColumn(adjustedSd) + ValueColumn(adjustedT) + PColumn(adjustedT, df);
    }
    line += ValueColumn(row.mcError) + ValueColumn(Ratio(row.mcError, row.sd)) + ValueColumn(row.gr);
    if (oddsRatio)
        line += ValueColumn(std::exp(row.mean));
    return line;
}

// The adjusted statistics are divided by the fit's df and then looked up with 1 degree of freedom.
std::vector<std::string> DispersionTestLines(const CCountFit& fit, bool logit, double phi)
{
    std::vector<std::string> lines;
    CRegressionLines rows(lines);
    const double adjustedDeviance = Ratio(fit.deviance, fit.df);
    const double adjustedPearson = Ratio(fit.pearson, fit.df);
    rows.TestRow("Adjusted deviance", Format("%.6f", adjustedDeviance), "Deviance",
        PValueText(DfTableSignificance(1, std::fabs(adjustedDeviance))));
    rows.TestRow("Adjusted Pearson Chi-Square", Format("%.6f", adjustedPearson), "Chi-Square",
        PValueText(DfTableSignificance(1, std::fabs(adjustedPearson))));
    if (!logit) {
        const double zClass = PValueClass(fit.dispersionZ, true);
        // The test is one-sided: a zero or negative Z prints n.s. The negated comparison also
        // catches a NaN.
        const bool zInsignificant = !(fit.dispersionZ > 0.0) || zClass == 0.0;
        const std::string zText = zInsignificant ? Format("%4s", "n.s.") : Format("%.4f", zClass);
        rows.Row("Dispersion multiplier", "%.6f     Z = %.6f     P-value of Z: %s", Ratio(1.0, phi), fit.dispersionZ,
            zText.c_str());
        rows.Row("Inverse dispersion multiplier", "%.6f", phi);
    }
    return lines;
}

std::vector<std::string> FitStatisticLines(const CCountFit& fit, double n, bool normal)
{
    std::vector<std::string> lines;
    CRegressionLines rows(lines);
    rows.PerCaseRows("AIC", fit.aic, n);
    rows.PerCaseRows("BIC/SC", fit.bic, n);
    if (!normal) {
        rows.TestRow("Deviance", Format("%.6f", fit.deviance), "Deviance",
            PValueText(ChiSquareSignificance(fit.df, std::fabs(fit.deviance))));
        rows.TestRow("Pearson Chi-Square", Format("%.6f", fit.pearson), "Chi-Square",
            PValueText(ChiSquareSignificance(fit.df, std::fabs(fit.pearson))));
    }
    rows.Blank();
    rows.Line("      Model error estimates");
    rows.ErrorEstimateRows(fit.meanAbsolute, fit.quartileAbsolute, fit.meanSquared, fit.quartileSquared);
    rows.Blank();
    return lines;
}

// The rows object and the direct push_back calls write to the same vector, so they can be mixed
// and the lines keep the order of the statements.
void AddMcmcFitLines(std::vector<std::string>& lines, const CCountFit& fit, const CMcmcFitSection& section)
{
    CRegressionLines rows(lines);
    rows.Blank();
    rows.Line("      Likelihood statistics");
    rows.PerCaseRows("Log-likelihood", fit.logLikelihood, section.n);
    if (!section.logit) {
        const char* const note = " (based on average of block sample estimates)";
        const bool noted = section.blocks && !section.noteOnItsOwnLine;
        rows.Row("DIC", "%.6f%s", section.dic, noted ? note : "");
        if (section.blocks && section.noteOnItsOwnLine)
            rows.Line(note);
    }
    for (std::string& line : FitStatisticLines(fit, section.n, section.normal))
        lines.push_back(std::move(line));
    if (section.dispersion) {
        rows.Line("      Dispersion tests");
        for (std::string& line : DispersionTestLines(fit, section.logit, section.phi))
            lines.push_back(std::move(line));
    }
}

void AddMcmcRunLines(std::vector<std::string>& lines, const CMcmcRunRows& run)
{
    lines.push_back(RegressionRow("Number of iterations", std::to_string(run.iterations)));
    lines.push_back(RegressionRow("Burn in", std::to_string(run.burnIn)));
    lines.push_back(RegressionRow("Block size", std::to_string(run.blockSize)));
    lines.push_back(RegressionRow("Number of samples", std::to_string(run.blocks)));
    lines.push_back(RegressionRow("Average block sample size", Format("%.2f", run.averageBlockSize)));
}

// The initializer is positional and follows CMcmcRunRows, where the block size comes before the
// block count; CMcmcReportInput declares them the other way round. Swapping the two would still
// compile.
CMcmcRunRows McmcRunRowsOf(const CMcmcReportInput& in)
{
    return {in.iterations, in.burnIn, in.blockSize, in.blocks, in.averageCases};
}

void AddMcmcModelRows(std::vector<std::string>& lines, const CMcmcReportInput& in, bool df)
{
    CRegressionLines rows(lines);
    rows.Blank();
    if (df)
        rows.Row("Df", "%d", in.fit.df);
    rows.RowText("Type of regression model", in.modelName);
    rows.RowText("Method of estimation", "MCMC");
    AddMcmcRunLines(lines, McmcRunRowsOf(in));
    if (in.normal)
        rows.Row("R square", "%.6f", in.rSquare);
    if (in.blocks > 1)
        rows.RowText("Estimates", "case-weighted averages of the block samples' estimates");
}

std::vector<std::string> McmcReportLines(const CMcmcReportInput& in)
{
    std::vector<std::string> lines;
    const CCountFit& fit = in.fit;
    AddMcmcModelRows(lines, in, in.comPoisson);
    // An empty fit uses n = 1, which keeps the per-case rows from dividing by 0. The logit keeps
    // its dispersion section, which then holds only the adjusted rows.
    AddMcmcFitLines(lines, fit,
        {.n = fit.n > 0 ? fit.n : 1.0,
            .normal = in.normal,
            .logit = in.logit,
            .dic = in.dic,
            .blocks = in.blocks > 1,
            .noteOnItsOwnLine = false,
            .dispersion = !in.comPoisson && !in.normal,
            .phi = in.phi});
    // The fit section ends in a blank line unless dispersion tests follow it. So the normal model
    // adds nothing here, the other count models add a blank after the tests, and Conway-Maxwell
    // Poisson adds nu and a blank.
    if (in.comPoisson) {
        lines.push_back(Format("      Nu:        %.6f", in.nu));
        lines.emplace_back();
    } else if (!in.normal) {
        lines.emplace_back();
    }
    for (std::string& line : McmcCoefficientLines(in))
        lines.push_back(std::move(line));
    return lines;
}

void AddMcmcTableHead(std::vector<std::string>& lines, bool blocks, const std::string& oddsHeader)
{
    if (blocks) {
        lines.push_back("                                                                                     Adj.  "
                        "       Adj.                      MC error/");
        lines.push_back("                       Mean         Std        t-value      p-value     Adj_Std      t-value "
                        "     p-value      MC error     std          G-R stat"
            + oddsHeader);
    } else {
        lines.push_back(
            "                                                                                     MC error/");
        lines.push_back(
            "                       Mean         Std        t-value      p-value     MC error     std          G-R stat"
            + oddsHeader);
    }
}

void AddExposureRows(std::vector<std::string>& lines, const std::string& name)
{
    lines.push_back("  Exposure/offset variable:");
    lines.push_back(Format("   %10s: %12s", name.c_str(), "1.0"));
    lines.push_back("  Linear predictors:");
    lines.emplace_back();
}

// The fixed format has no exponent fallback, so percentiles under 0.0000005 in magnitude print as
// zero.
std::string PercentileRow(const std::string& label, const std::array<double, 11>& p)
{
    return label
        + Format("%12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", p[0], p[1], p[2], p[3],
            p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

void AddPercentileHead(std::vector<std::string>& lines, int rule, const std::string& heading, int headingRule)
{
    lines.push_back(RuleText(rule));
    lines.emplace_back(" ");
    lines.emplace_back(" ");
    lines.push_back(heading);
    lines.push_back(RuleText(headingRule));
}

// Row, heading and rule widths depend on the same two choices, several blocks and logit, and have
// to be changed together.
std::vector<std::string> McmcCoefficientLines(const CMcmcReportInput& in)
{
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) { lines.push_back(line); };
    const int rule = in.blocks > 1 ? 150 : 110;
    AddMcmcTableHead(lines, in.blocks > 1, in.logit ? (in.blocks > 1 ? "   Odds Ratio" : "     Odds Ratio") : "");
    // The odds-ratio column widens the head's rule (not the closing one).
    add(RuleText(in.logit ? (in.blocks > 1 ? 160 : 123) : rule));
    if (in.exposure)
        AddExposureRows(lines, in.exposureName);
    for (const CCoefficientRow& row : in.coefficients)
        add(CoefficientRowLine(row, in.blocks, in.adjustment, in.coefficientDf, in.logit));
    if (in.expanded) {
        // This call also draws the rule that closes the coefficient table, hence the plain width
        // without the odds-ratio column.
        AddPercentileHead(lines, rule,
            "  Percentiles         0.5th        2.5th         5th         10th         25th         50th        75th   "
            "  "
            "   90th         95th         97.5th       99.5th",
            157);
        // Percentile rows take their labels from the coefficients by position, so both lists must
        // share one order; the shorter one ends the table.
        for (size_t r = 0; r < in.percentiles.size() && r < in.coefficients.size(); ++r)
            add(PercentileRow(Format(in.intercept ? "   %10s:  " : "    %10s:  ", in.coefficients[r].name.c_str()),
                in.percentiles[r]));
        add(RuleText(157));
        add(" ");
    }
    return lines;
}
