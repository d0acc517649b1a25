/*
 * Builds the report as a list of text lines, appended strictly in printing order. The row writer
 * and the add lambda both append to the same vector, so the order of the calls is the layout. The
 * model flags choose among the headings and fit sections, after which all models share the
 * coefficient table, the spatial components and, when expanded, the percentiles.
 */
#include "routines/spatialregression/SpatialReport.h"

#include <cmath>

#include "data/StringUtil.h"
#include "data/statistics/Distributions.h"

namespace {

// The columns of a coefficient row (what follows the row's name).
std::string Columns(const CCoefficientRow& row, const CSpatialReportInput& in)
{
    // Formats the whole row with the shared writer, then cuts off the name. The prefix is measured
    // with the actual name because %10s is only a minimum width: a name of up to 10 characters
    // gives 16, one of 14 gives 20. The format must match the start of the shared writer's row, or
    // the cut falls in the wrong place.
    const std::string line = CoefficientRowLine(row, in.blocks, in.adjustment, in.coefficientDf);
    const size_t prefix = Format("   %10s:  ", row.name.c_str()).size();
    return line.substr(prefix);
}

// The odds ratio column: exp of the mean, "%12.6f " from a mean of magnitude
// 0.00001 up, "%12.4e " below (the test is on the mean).
std::string OddsRatio(const CCoefficientRow& row)
{
    // Both formats are 13 characters wide with the trailing space, which keeps the column aligned.
    // A mean of 0.5 prints 1.648721, while a mean of exactly 0 prints 1.0000e+00.
    return Format(std::fabs(row.mean) >= 0.00001 ? "%12.6f " : "%12.4e ", std::exp(row.mean));
}

// The likelihood statistics, the model error estimates, the dispersion
// tests and the condition numbers.
void FitSections(std::vector<std::string>& lines, const CSpatialReportInput& in)
{
    AddMcmcFitLines(lines, in.fit,
        {.n = static_cast<double>(in.fit.n),
            .normal = in.normal,
            .logit = in.logit,
            .dic = in.dic,
            .blocks = in.blocks > 1,
            .noteOnItsOwnLine = true,
            .dispersion = !in.normal,
            .phi = in.taupsi});
    if (!in.normal) {
        CRegressionLines rows(lines, RegressionRowStyle(" ", 37));
        rows.Row("Condition number of distance matrix", "%.6f", in.conditionDistance);
        rows.Row("Condition number of matrix CD-1", "%.6f", in.conditionCD);
        rows.Line(" ");
    }
}

}  // namespace

std::vector<std::string> SpatialReportLines(const CSpatialReportInput& in)
{
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) { lines.push_back(line); };
    const CCountFit& fit = in.fit;
    const bool blocks = in.blocks > 1;
    CRegressionLines rows(lines);
    add(" ");
    // The run lines and the model lines are separate lambdas because the two layouts below print
    // them in opposite order.
    auto runLines = [&]() {
        AddMcmcRunLines(lines, {in.iterations, in.burnIn, in.blockSize, in.blocks, in.averageBlockSize});
    };
    auto modelRows = [&]() {
        rows.RowText("Method of estimation", "MCMC");
        rows.RowText("Distance decay function", in.decayName);
    };
    if (in.comPoisson) {
        rows.Row("Df", "%d", fit.df);
        runLines();
        rows.RowText("Type of regression model", in.modelName);
        modelRows();
        add("");
    } else {
        // An empty model name drops this line here, whereas the Conway-Maxwell layout prints it
        // regardless.
        if (!in.modelName.empty())
            rows.RowText("Type of regression model", in.modelName);
        modelRows();
        runLines();
        if (in.normal)
            rows.Row("R square", "%.6f", in.rSquare);
        FitSections(lines, in);
    }
    // The logit's odds ratio column widens the table's rules.
    const size_t rule = blocks ? 148 : 111;
    // For the logit, a single block gives 122 for the head and 120 under Phi; without the odds
    // ratio both rules keep the plain width of 111, or 148 with several blocks.
    const size_t headRule = in.logit ? (blocks ? 160 : 122) : rule;
    const size_t phiRule = in.logit ? (blocks ? 156 : 120) : rule;
    const std::string oddsHeader = in.logit ? "   Odds Ratio" : "";
    AddMcmcTableHead(lines, blocks, oddsHeader);
    add(RuleText(headRule));
    // The coefficient and spatial component rows all go through this lambda, so the odds ratio
    // column stays in line down the table.
    auto columns = [&](const CCoefficientRow& row) { return Columns(row, in) + (in.logit ? OddsRatio(row) : ""); };
    if (in.exposure)
        AddExposureRows(lines, in.exposureName);
    for (const CCoefficientRow& row : in.coefficients)
        add(Format("    %10s: ", row.name.c_str()) + columns(row));
    add(" Spatial autocorrelation");
    add("  (Phi):        " + columns(in.meanPhi));
    add(" " + RuleText(phiRule));
    // Rho is reported for the CAR and SAR forms only. The percentile rows repeat this test, so the
    // two must change together.
    if (in.form == SpatialTerm::Car || in.form == SpatialTerm::Sar) {
        add(" Global component");
        add("  (Rho):        " + columns(in.rho));
    }
    add(" Local component");
    add("  (Tauphi):     " + columns(in.tauphi));
    add(" Neighborhood component");
    add(Format("  (Alpha: defined)        %12.6f %s", in.alpha, in.alphaUnitName.c_str()));
    // Only these two decays cut the weights off at a search distance; the closing rule belongs to
    // that line and is left out with it.
    if (in.decay == SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL || in.decay == SR_DECAY_CONTIGUITY) {
        add(Format(" Search distance          %12.6f %s", in.searchDistance, in.searchUnitName.c_str()));
        add(" " + RuleText(60));
    }
    add(" ");
    if (in.expanded) {
        // Takes the plain rule width, not headRule, as the percentile rows carry no odds ratio.
        AddPercentileHead(lines, static_cast<int>(rule),
            " Percentiles                     0.5th        2.5th         5th         10th         25th         50th    "
            " "
            "   75th        90th         95th         97.5th        99.5th",
            172);
        // Bounded by both lists, so a coefficient without percentiles is left out: 4 coefficients
        // with 3 sets give 3 rows.
        for (size_t r = 0; r < in.coefficients.size() && r < in.coefficientPercentiles.size(); ++r)
            add(PercentileRow(Format("    %20s:  ", in.coefficients[r].name.c_str()), in.coefficientPercentiles[r]));
        add(PercentileRow(" Spatial component (Phi):  ", in.meanPhiPercentiles));
        if (in.form == SpatialTerm::Car || in.form == SpatialTerm::Sar)
            add(PercentileRow(" Global component (Rho):   ", in.rhoPercentiles));
        add(PercentileRow(" Local component (Tauphi): ", in.tauphiPercentiles));
        add(RuleText(172));
        add(" ");
    }
    return lines;
}
