/*
 * Takes a regression's table from records to report lines in three stages: reading, computing,
 * formatting. ReadDiagnosticsData fills a CDiagnosticsData, whose y values then set up
 * CDiagnosticsRowSums; the distance rows are added after that and combined once the last is in.
 * DiagnosticsFigures joins the data with those totals, or with a null pointer when there are no
 * locations, and runs the skewness, Moran and tolerance tests. The two report functions compute
 * little themselves and mainly turn the figures into text, sharing the section helpers. A negative
 * dependent value cuts both the computing and the reports short through one shared flag.
 */
#include "routines/regression/RegressionDiagnostics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>

#include "app/calc/RoutineReport.h"
#include "data/DataPoint.h"
#include "data/statistics/Distributions.h"
#include "data/statistics/Samples.h"
#include "mle/Stats.h"
#include "platform/StringTrim.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Output longer than 1023 characters is cut to fit, and vsnprintf still ends it with a zero.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The distance in the four units of the alpha table: miles, feet, km, m.
struct FourUnits {
    double miles = 0.0, feet = 0.0, km = 0.0, m = 0.0;
};

// The unit codes are not in the order of the FourUnits fields, so each field names its code
// explicitly. With data unit 0, a distance of 1500 gives m = 1500 and km = 1.5. For the other
// units the factor is a divisor: the number of data units in one target unit.
FourUnits InFourUnits(double distance, int dataUnit)
{
    FourUnits out;
    if (dataUnit == 0) {
        // Spherical data: distances in metres.
        out.m = distance;
        out.km = distance * 0.001;
        ConvertToFeetMiles(distance, out.feet, out.miles, false);
        return out;
    }
    // Measurement units: 0 miles, 2 feet, 3 kilometres, 4 metres.
    out.miles = distance / DistanceUnitFactor(dataUnit, 0);
    out.feet = distance / DistanceUnitFactor(dataUnit, 2);
    out.km = distance / DistanceUnitFactor(dataUnit, 3);
    out.m = distance / DistanceUnitFactor(dataUnit, 4);
    return out;
}
} // namespace

// Go by the return value, not by whether data is filled: it is cleared first and then takes
// whatever the reader produced, even on an error. Report lines are appended to `lines`, while
// `failure` is replaced on an error and left untouched on success.
bool ReadDiagnosticsData(const CVariableDiagnosticsInput& input, CDiagnosticsData& data,
    std::vector<std::string>& lines, std::vector<std::string>& failure, CMutex* lock)
{
    data = CDiagnosticsData{};
    CRegressionDataRequest request;
    request.path = TrimWhitespace(input.dataFile);
    request.dependent = input.dependent;
    request.independents = input.independents;
    request.xColumn = input.xColumn;
    request.yColumn = input.yColumn;
    request.xMissingRule = input.xRule;
    request.yMissingRule = input.yRule;
    request.wholeDependent = false;
    CRegressionData read;
    const std::string error = ReadRegressionData(request, read, lock);
    // Counted before the arrays are moved out of `read` by the next two statements.
    data.records = read.ValidCount();
    data.y = std::move(read.y);
    data.x = std::move(read.x);
    // Every record read: the variable and the record count are shown.
    if (error.empty() || error == "No valid records.") {
        lines.push_back(DependentVariableLine(input.dependent));
        lines.push_back(Format(" N:                               %5d", data.records));
        for (const std::string& line : MissingValueLines(read.missing))
            lines.push_back(line);
    }
    if (error.empty())
        return true;
    // This one error is reworded into two lines of advice; other errors pass through as the reader
    // gave them.
    if (error == kNonNumericValues)
        failure = {"Non-numerical values have been found in the selected fields.", "Clean before running the routine."};
    else
        failure = {error};
    return false;
}

// ---------------------------------------------------------------------------
// Row sums

void CDiagnosticsRowSums::Reset(const std::vector<double>& y)
{
    const int n = static_cast<int>(y.size());
    double mean = 0.0;
    // An empty table skips the call and keeps a mean of 0; the minimum and maximum are needed only
    // as arguments.
    if (n > 0) {
        double min = 0.0, max = 0.0;
        MinMaxMean(y.data(), n, min, max, mean);
    }
    m_z.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        m_z[i] = y[i] - mean;
    // Clears the totals of an earlier run, so the object can be reused. Both arrays are resized
    // here, so Reset has to finish before any thread calls AddRow.
    m_rows.assign(y.size(), Totals{});
}

// Computes the row's sums in locals and then assigns them to m_rows[i], so sending a row twice
// replaces its entry instead of counting it double. Example: y = {1, 2, 6} has mean 3 and
// deviations {-2, -1, 3}. Row 0 with distances {0, 2, 4} gets weights 0.5 and 0.25, hence s0 =
// 0.75, w2 = 0.3125, rows2 = 0.5625, nearest = 2 and c = (-0.5 + 0.75) * -2 = -0.5.
void CDiagnosticsRowSums::AddRow(int i, const double* distances, int count)
{
    const int n = Rows();
    if (i < 0 || i >= n || count != n)
        return;
    const double zi = m_z[static_cast<std::size_t>(i)];
    double s0 = 0.0, w2 = 0.0, c = 0.0;
    double nearest = std::numeric_limits<double>::max();
    for (int j = 0; j < n; ++j) {
        // The distance of a point to itself would otherwise make every nearest distance 0.
        if (j == i)
            continue;
        const double d = distances[j];
        nearest = std::min(nearest, d);
        // A different point at the same place has no finite inverse distance, so it adds no
        // weight. The nearest distance is updated before this test, so such a pair still counts as
        // neighbours 0 apart.
        if (d == 0.0)
            continue;
        const double w = 1.0 / d;
        s0 += w;
        w2 += w * w;
        c += w * m_z[static_cast<std::size_t>(j)];
    }
    Totals& row = m_rows[static_cast<std::size_t>(i)];
    row.zz = zi * zi;
    row.s0 = s0;
    row.w2 = w2;
    row.c = c * zi;
    row.rows2 = s0 * s0;
    // A single point has no neighbour.
    row.nearest = n > 1 ? nearest : 0.0;
}

// Call it after the last AddRow has finished. Floating-point sums depend on the order of addition,
// which is why the rows are added here by index and not as they arrive. A row that was never added
// contributes zeros.
CDiagnosticsRowSums::Totals CDiagnosticsRowSums::Combine() const
{
    Totals sum;
    for (const Totals& row : m_rows) {
        sum.zz += row.zz;
        sum.s0 += row.s0;
        sum.w2 += row.w2;
        sum.c += row.c;
        sum.rows2 += row.rows2;
        sum.nearest += row.nearest;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The tests

CSkewness SkewnessTest(const std::vector<double>& y)
{
    CSkewness out;
    const double n = static_cast<double>(y.size());
    // The factor n - 2 below would be 0 for two values. The defaults returned here, g = 0 and p =
    // 1, read as no skewness.
    if (y.size() < 3)
        return out;
    double mean = 0.0;
    for (double v : y)
        mean += v;
    mean /= n;
    double ss = 0.0;
    for (double v : y)
        ss += (v - mean) * (v - mean);
    const double variance = ss / (n - 1.0);
    const double s = std::sqrt(variance);
    double cubes = 0.0;
    // When all values are equal the deviation is 0; skipping the loop avoids 0/0 and leaves g at
    // 0.
    if (s > 0.0)
        for (double v : y) {
            const double u = (v - mean) / s;
            cubes += u * u * u;
        }
    // The sample skewness with its small-sample correction. Example: y = {0, 0, 3} has mean 1,
    // variance 3 and cubes of about 1.1547, so g = 3 * 1.1547 / (2 * 1) = 1.732. With ses = sqrt(6
    // / 3) = 1.414 this gives z = 1.225, and the ratio is 3 / 1 = 3.
    out.g = n * cubes / ((n - 1.0) * (n - 2.0));
    out.ses = std::sqrt(6.0 / n);
    out.z = out.g / out.ses;
    // The sign is dropped here, so p is the same for a left and a right skew; a caller that cares
    // about direction has to look at g.
    out.p = NormalSignificance(std::fabs(out.z));
    out.ratio = mean != 0.0 ? variance / mean : 0.0;
    return out;
}

CMoranDiagnostic MoranDiagnostic(const CDiagnosticsRowSums::Totals& t, int count)
{
    CMoranDiagnostic out;
    const double n = static_cast<double>(count);
    // These are the cases that would divide by zero: a single point, points that all coincide (no
    // weights), or a constant dependent variable. The default p = 0 that comes back is printed as
    // "n.s." by SpatialLines.
    if (count < 2 || t.s0 <= 0.0 || t.zz <= 0.0)
        return out;
    // Example: two points 2 apart with deviations -1 and 1 have s0 = 0.5 + 0.5 = 1, c = -0.5 - 0.5
    // = -1 and zz = 2, so I = 2 * -1 / (1 * 2) = -1.
    out.i = n * t.c / (t.s0 * t.zz);
    out.expected = -1.0 / (n - 1.0);
    // Symmetric weights: S1 = 1/2 sum (w_ij + w_ji)^2 = 2 sum w^2 and
    // S2 = sum (w_i. + w_.i)^2 = 4 sum (row sum)^2.
    const double s1 = 2.0 * t.w2;
    const double s2 = 4.0 * t.rows2;
    out.variance = (n * n * s1 - n * s2 + 3.0 * t.s0 * t.s0) / ((n * n - 1.0) * t.s0 * t.s0);
    out.z = out.variance > 0.0 ? (out.i - out.expected) / std::sqrt(out.variance) : 0.0;
    out.p = PValueClass(out.z, true);
    return out;
}

// Writes the records to work files once and then runs one least-squares fit per variable on them,
// each time with that variable as the dependent one. An exception from a fit passes through to the
// caller.
std::vector<double> PseudoTolerances(
    const CVariableDiagnosticsInput& input, const CDiagnosticsData& data, CExecutor& executor, CMutex* lock)
{
    const std::size_t k = input.independents.size();
    // With fewer than two variables there is nothing to regress on, so the initial 1.0 stands and
    // no work file is made.
    std::vector<double> tolerances(k, 1.0);
    if (k < 2)
        return tolerances;
    CRegressionWorkFiles work(input.independents, input.dependent, executor, true, lock);
    std::vector<double> row(k);
    // The data are held by column but the work files take them by record, so each record is
    // gathered into `row` first.
    for (int r = 0; r < data.Count(); ++r) {
        for (std::size_t j = 0; j < k; ++j)
            row[j] = data.x[j][static_cast<std::size_t>(r)];
        work.AddRecord(row, data.y[static_cast<std::size_t>(r)]);
    }
    // The fits below read the files behind `base`, so `work` has to stay in scope until the loop
    // ends.
    const std::string& base = work.Convert(500);
    for (std::size_t j = 0; j < k; ++j) {
        // Builds the comma-separated list of the other variables: for A, B, C and j = 1 it is
        // "A,C".
        std::string others;
        for (std::size_t o = 0; o < k; ++o)
            if (o != j)
                others += (others.empty() ? "" : ",") + input.independents[o];
        MLE::OlsStat ols(base, input.independents[j], others);
        ols.CalcOlsStats();
        // An R squared of 0.9 gives 0.1: the others explain nearly all of this variable.
        // CalcOlsStats has to run before R squared is read.
        tolerances[j] = 1.0 - ols.GetRSquared();
    }
    return tolerances;
}

// ---------------------------------------------------------------------------
// The figures

CDiagnosticsFigures DiagnosticsFigures(const CVariableDiagnosticsInput& input, const CDiagnosticsData& data,
    const CDiagnosticsRowSums::Totals* totals, CExecutor& executor, CMutex* lock)
{
    CDiagnosticsFigures out;
    auto range = [&out](const std::vector<double>& values) {
        CDiagnosticsRange r;
        double mean = 0.0;
        MinMaxMean(values.data(), static_cast<int>(values.size()), r.min, r.max, mean);
        out.ranges.push_back(r);
    };
    // The dependent variable goes first because RangeLines names entry 0 after it and entry k
    // after independent k - 1.
    range(data.y);
    for (std::size_t k = 0; k < input.independents.size(); ++k)
        range(data.x[k]);
    // The early return leaves the later figures at their defaults and also spares the
    // least-squares fits. Readers of the figures must test this flag before using anything beyond
    // the ranges.
    out.negativeDependent = std::any_of(data.y.begin(), data.y.end(), [](double v) { return v < 0.0; });
    if (out.negativeDependent)
        return out;
    for (double v : data.y)
        out.total += v;
    out.skewness = SkewnessTest(data.y);
    const int n = data.Count();
    out.spatial = totals != nullptr;
    if (totals) {
        out.moran = MoranDiagnostic(*totals, n);
        out.meanNearest = n > 0 ? totals->nearest / n : 0.0;
    }
    out.tolerances = PseudoTolerances(input, data, executor, lock);
    return out;
}

// ---------------------------------------------------------------------------
// The report

namespace {
// The ranges' table of both reports.
void RangeLines(
    const CVariableDiagnosticsInput& input, const CDiagnosticsFigures& figures, std::vector<std::string>& out)
{
    out.push_back(" Check that these values are appropriate:");
    out.push_back("");
    out.push_back("                    Minimum value\t    Maximum value   ");
    out.push_back(RuleRunsText({20, 15, 7, 15}));
    for (std::size_t k = 0; k < figures.ranges.size(); ++k) {
        const std::string& name = k == 0 ? input.dependent : input.independents[k - 1];
        // The width of 12 pads short names but does not cut long ones, which push their row's
        // columns to the right.
        out.push_back(
            Format(" %12s   %12.6f               %12.6f ", name.c_str(), figures.ranges[k].min, figures.ranges[k].max));
    }
    out.push_back("");
}

// The skewness figures of both reports, above their "p" line.
void SkewnessLines(const CSkewness& skew, std::vector<std::string>& out)
{
    out.push_back(Format(" g =                  %12.6f", skew.g));
    out.push_back(Format(" SES =                %12.6f", skew.ses));
    out.push_back(Format(" Z =                  %12.6f", skew.z));
}

// The test for spatial autocorrelation and the alpha table of both reports.
void SpatialLines(const CDiagnosticsFigures& figures, int dataUnit, std::vector<std::string>& out)
{
    out.push_back(" Test for spatial autocorrelation:");
    const CMoranDiagnostic& moran = figures.moran;
    out.push_back(Format(" Moran's I =          %12.6f", moran.i));
    if (moran.p > 0.0) {
        out.push_back(Format(" P-value (one tail)=  %12.6f", moran.p));
        if (moran.p <= 0.01) {
            out.push_back(" There is definite spatial autocorrelation in your dependent variable.");
            out.push_back(" Use a spatial regression model or account for the spatial effect with a proxy variable.");
        } else if (moran.p <= 0.05) {
            out.push_back(" There may be spatial autocorrelation in your dependent variable.");
            out.push_back("\tConsider using a spatial regression model.");
        }
    } else {
        out.push_back(Format(" P-value (one tail)   %13s", "n.s."));
        out.push_back(" There does not appear to be spatial autocorrelation in your dependent variable.");
        out.push_back("\tYou can use a non-spatial regression model.");
    }
    out.push_back("");
    // The alpha table follows whatever the outcome of the Moran test.
    for (const std::string& line : AlphaTableLines(figures.meanNearest, dataUnit))
        out.push_back(line);
}

// The pseudo-tolerances and the verdict of both reports.
void ToleranceLines(
    const CVariableDiagnosticsInput& input, const CDiagnosticsFigures& figures, std::vector<std::string>& out)
{
    out.push_back(" Pseudo-tolerance test for independent variables");
    const std::vector<double>& tolerances = figures.tolerances;
    out.push_back("   Predictor       Pseudo-tolerance");
    out.push_back(RuleRunsText({3, 9, 5, 23}));
    for (std::size_t k = 0; k < tolerances.size(); ++k)
        out.push_back(Format(" %12s     %12.6f ", input.independents[k].c_str(), tolerances[k]));
    out.push_back("");
    // A single variable has the fixed tolerance 1.0, so a verdict would say nothing. The test also
    // keeps min_element from being dereferenced on an empty list.
    if (tolerances.size() > 1) {
        for (const std::string& line :
             MulticollinearityVerdict(*std::min_element(tolerances.begin(), tolerances.end())))
            out.push_back(line);
        out.push_back("");
    }
}

void NegativeDependentLines(std::vector<std::string>& out)
{
    out.push_back("");
    out.push_back("    Error! Dependent variable can't be negative.");
}
} // namespace

// Prints the spatial section without looking at figures.spatial, unlike
// RegressionDiagnosticsReport, so it expects figures that were computed with totals. It uses the p
// of SkewnessTest directly rather than a band.
std::vector<std::string> DiagnosticsReport(
    const CVariableDiagnosticsInput& input, const CDiagnosticsData&, const CDiagnosticsFigures& figures, int dataUnit)
{
    std::vector<std::string> out;
    RangeLines(input, figures, out);

    // Skewness and dispersion.
    out.push_back(" Test for skewness in the dependent variable:");
    if (figures.negativeDependent) {
        NegativeDependentLines(out);
        return out;
    }
    const CSkewness& skew = figures.skewness;
    SkewnessLines(skew, out);
    out.push_back(Format(" p =                  %12.3f", skew.p));
    out.push_back(Format(" Ratio of simple variance to simple mean = %12.6f", skew.ratio));
    out.push_back(" Message: ");
    // Either a high ratio or a significant positive skew is enough: ratio 1.2 with g = 0.8 and p =
    // 0.03 counts as over-dispersed. The last branch is left for a ratio below 0.5 with a
    // significant skew that is not positive, such as ratio 0.3, g = -1.1, p = 0.02. With p = 0.2
    // the same ratio is reported as balanced.
    if (skew.ratio >= 1.5 || (skew.g > 0.0 && skew.p <= 0.05)) {
        out.push_back(" The dependent variable appears to be over-dispersed.");
        out.push_back(" Use a Poisson-Gamma regression model.");
    } else if (skew.ratio >= 0.5 || skew.p > 0.05) {
        out.push_back(" The dependent variable appears to be balanced. Use a Poisson regression model if \"g\" is "
                      "significantly negative.");
        out.push_back(" Otherwise use an Ordinary Least Squares regression model.");
    } else {
        out.push_back(" The dependent variable appears to be under-dispersed. Use an Ordinary Least Squares regression "
                      "model if \"g\" is not significant.");
        out.push_back(" Otherwise, consider a different type of model.");
    }
    out.push_back("");

    // Spatial autocorrelation and distance decay.
    SpatialLines(figures, dataUnit, out);
    out.push_back("");
    out.push_back(" A search distance can be estimated by running the Moran Correlogram with at least 100 intervals");
    out.push_back(" and choosing a distance where I(B) is between half and three-quarters of its peak value.");
    out.push_back("");

    // Multicollinearity.
    ToleranceLines(input, figures, out);
    return out;
}

std::vector<std::string> AlphaTableLines(double meanNearest, int dataUnit)
{
    std::vector<std::string> out;
    out.push_back(" Estimate of appropriate alpha value:");
    const FourUnits d = InFourUnits(meanNearest, dataUnit);
    out.push_back(Format("%s:  %.6f mi, %.6f ft, %.6f km, %.6f m", " Mean Nearest Neighbor Distance ..", d.miles, d.feet,
                         d.km, d.m));
    out.push_back(" Recommended values for alpha");
    out.push_back(" Spatial weight\t  alpha (miles)\t  alpha (feet)    alpha (km)\t  alpha(meters)");
    out.push_back(RuleRunsText({1, 14, 3, 13, 3, 12, 4, 10, 6, 14, 1}));
    for (double w : {0.9, 0.75, 0.5}) {
        // Solves exp(alpha * d) = w for alpha, that is ln(w) / d, so the alphas are negative. For
        // w = 0.5 and a mean distance of 2 km, alpha is -0.693147 / 2 = -0.346574 per km.
        const double l = std::log(w);
        // A mean distance of 0 prints an alpha of 0 instead of dividing by zero.
        auto per = [l](double distance) { return distance > 0.0 ? l / distance : 0.0; };
        out.push_back(Format("% 12.2f   %12.6f    %12.6f    %12.6f   %12.6f", w, per(d.miles), per(d.feet), per(d.km),
                             per(d.m)));
    }
    return out;
}

// The sign of z does not matter: -2.1 and 2.1 both give 0.05. The comparisons are strict, so a z
// exactly on a limit falls into the more significant band.
double SkewnessBand(double z)
{
    const double a = std::fabs(z);
    if (a < 1.6449)
        return 1.0;
    if (a < 1.959963)
        return 0.1;
    if (a < 2.575831)
        return 0.05;
    if (a < 3.29056)
        return 0.01;
    return 0.001;
}

std::vector<std::string> RegressionDiagnosticsReport(const CVariableDiagnosticsInput& input,
    const CDiagnosticsData& data, const CDiagnosticsFigures& figures, int dataUnit)
{
    std::vector<std::string> out;
    const int n = data.Count();
    const int records = data.records;
    RangeLines(input, figures, out);
    // The valid records count here, not all the records of the file.
    if (records < 25) {
        out.push_back(" Sample size is less than 25 records.");
        out.push_back(" The results of the model will be unreliable.");
    }

    // The dependent variable's moments.
    if (figures.negativeDependent) {
        // This exit comes before the total is tested because DiagnosticsFigures leaves the total
        // at 0 for negative data, which would wrongly add the warning about fewer than 200 events.
        NegativeDependentLines(out);
        return out;
    }
    if (figures.total < 200.0) {
        out.push_back(" The total number of events in the dependent variable is less than 200.");
        out.push_back(" The results of the model will be unreliable.");
    }
    const double mean = n > 0 ? figures.total / n : 0.0;
    const CSkewness& skew = figures.skewness;
    // The band replaces skew.p throughout this report. A z of 1.7 falls into band 0.1, so it is
    // printed as 0.100 and still leads to the "not skewed" message below.
    const double p = SkewnessBand(skew.z);
    out.push_back("");
    out.push_back(" Test for skewness in the dependent variable:");
    SkewnessLines(skew, out);
    if (p < 1.0)
        out.push_back(Format(" p =                  %12.3f", p));
    else
        out.push_back(Format(" p =                  %8s", "n.s."));
    out.push_back(Format(" Ratio of simple variance to simple mean = %12.6f", skew.ratio));
    out.push_back(" Message: ");
    if (p > 0.05) {
        out.push_back(" The dependent variable does not appear to be skewed.");
        out.push_back(" An OLS regression model is acceptable.");
    } else if (records <= 50) {
        out.push_back(" The dependent variable is skewed and there is evidence of over-dispersion.");
        // For small samples the mean decides the model: 30 records with a total of 240 have mean 8
        // and get the Poisson-Gamma advice, while a total of 15 gives 0.5 and the
        // Poisson-Lognormal one.
        if (mean >= 1.0)
            out.push_back(" Run an MLE or MCMC Poisson-Gamma regression model.");
        else {
            out.push_back(" However, the sample size is small (<50) and the sample mean is low (<1.0).");
            out.push_back(" Run an MCMC Poisson-Lognormal regression model.");
        }
    } else {
        out.push_back(" The dependent variable is skewed and there is evidence of over-dispersion.");
        out.push_back(" Run an MLE or MCMC Poisson-Gamma regression model.");
        out.push_back(" If the dispersion parameter in the Poisson-Gamma model is significant,");
        out.push_back(" accept the results of that model.");
        out.push_back(" If the dispersion parameter in the Poisson-Gamma model is not significant and is very close to 0,");
        out.push_back(" run an MLE Poisson regression model.");
        out.push_back(" If the dispersion parameter in the Poisson-Gamma model is negative,");
        out.push_back(" run a Poisson with Linear Correction regression model.");
    }

    out.push_back("");
    // Without locations the Moran figures and the mean distance hold only defaults, so a line of
    // explanation takes their place.
    if (!figures.spatial)
        out.push_back(" No locations for this data file: the tests for spatial autocorrelation and alpha are skipped.");
    else
        SpatialLines(figures, dataUnit, out);

    out.push_back("");
    ToleranceLines(input, figures, out);
    return out;
}

// The limits are tested from the highest down, so each test relies on the ones before it having
// failed. Example: if the others explain a quarter of the weakest variable, t = 1 - 0.25 = 0.75,
// which is "Probable".
std::vector<std::string> MulticollinearityVerdict(double t)
{
    if (t >= 0.95)
        return {" No apparent multicollinearity."};
    if (t >= 0.8)
        return {" Possible multicollinearity."};
    if (t >= 0.7)
        return {" Probable multicollinearity.", " Eliminate variable with low tolerance and re-run."};
    return {" Definite multicollinearity. Results are not reliable.", " Eliminate variable with low tolerance and re-run."};
}
