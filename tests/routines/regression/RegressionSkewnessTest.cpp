// The diagnostics of the Regression I page: the routine over the rows of its
// data set, the table without locations, the refusals, and the report's
// advice by its bands. Reference values of the 150-point fixture from
// tools/verify/diagnostics_reference.py (scipy: skewness, cKDTree nearest
// neighbours) and tools/verify/diagnostics_reference.R (spdep::moran.test
// with randomisation = FALSE, drop.EI2 = TRUE and W = 1/d, 0 for d = 0;
// 1 - summary(lm(xj ~ others))$r.squared).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionSkewness.h"
#include "routines/regression/RegressionDiagnostics.h"
#include "routines/regression/RegressionSettings.h"
#include "tests/routines/regression/RegressionRowsSupport.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// The fixture of the reference scripts: every fifteenth point lies on the
// one before it.
struct Fixture150 {
    // Parallel arrays: index i is one point and also one record of the table that WriteFixture
    // makes. The first n points and the first n records therefore belong together.
    std::vector<double> x, y, crimes, x1, x2, x3;
    Fixture150()
    {
        // Everything comes from remainders, without a random generator, so the reference scripts
        // can build the same numbers. The remainders for x and y repeat together only after 101 *
        // 89 steps, so two of the 150 points coincide only where one is copied below.
        for (int i = 0; i < 150; ++i) {
            x.push_back(((i * 37) % 101) / 4.0);
            y.push_back(((i * 53) % 89) / 3.0);
            // Index 14, 29 and so on up to 149 take the place of the point before them. That makes
            // ten pairs at distance 0, the case in which a weight of 1/d has no value and must be
            // 0.
            if (i % 15 == 14) {
                x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i - 1)];
                y[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i - 1)];
            }
            // Read after the copy, so a moved point gets its count from its new place. For i = 14
            // the place is that of 13, (19.25, 22): m = 406 % 47 = 30 gives floor(900 / 40) = 22,
            // then 3 because x is above 12, then floor(22 / 6) = 3, together 28.
            const double xi = x.back(), yi = y.back();
            const int m = (i * 29) % 47;
            crimes.push_back(std::floor(m * m / 40.0) + (xi > 12 ? 3 : 0) + std::floor(yi / 6));
            x1.push_back(((i * 13) % 31) / 3.0);
            // Built on half of x1, so the two predictors are related on purpose. This is why their
            // reference tolerances are about 0.82 while the separate x3 is at 0.99.
            x2.push_back(x1.back() * 0.5 + (i * 7) % 11);
            x3.push_back(((i * 17) % 23) - 11.0);
        }
    }
};

// Writes the first `records` points as a table; there are 150 at most. Fewer records than points
// make the mismatch that the statistic has to refuse.
void WriteFixture(const std::string& path, const Fixture150& f, int records = 150)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    // The names must stand in the order of the values array below, as a field is written by its
    // number. Eight decimals hold the quarters of X exactly and round the thirds in Y and X1.
    for (const char* name : {"X", "Y", "CRIMES", "X1", "X2", "X3"})
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 16, 8));
    for (int r = 0; r < records; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        const double values[6] = {f.x[i], f.y[i], f.crimes[i], f.x1[i], f.x2[i], f.x3[i]};
        for (int c = 0; c < 6; ++c)
            ASSERT_TRUE(table.WriteDouble(r, c, values[c]));
    }
    table.Close();
}

// Valid settings for a table with locations. The tests change single members of the result.
CRegressionSettings Settings(const std::string& table)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.diagnostics = true;
    s.dataFileName = table;
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"X1", "X2", "X3"};
    s.xColumn = "X";
    s.yColumn = "Y";
    // The table counts as one without locations when dataFileIndex equals otherIndex. With 0 and 1
    // they differ, so the spatial tests are made.
    s.dataFileIndex = 0;
    s.otherIndex = 1;
    return s;
}

// The locations of the first points only. Counts and predictors are not passed on here, since the
// statistic reads them from the table.
std::vector<TestRecord> Points(const Fixture150& f, int points)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < points; ++i)
        records.push_back(TestRecord{f.x[static_cast<std::size_t>(i)], f.y[static_cast<std::size_t>(i)], 1, 1, 0});
    return records;
}

// The statistic on `points` points of the fixture, its rows on `workers`
// workers.
CVariableDiagnosticsResult Diagnose(const CRegressionSettings& s, const Fixture150& f, int points, int workers = 3)
{
    TestSource source(Points(f, points), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    CRunContext context;
    context.dataUnit = DATA_FEET;
    // Takes the same steps as the page's routine but returns the result itself, so the tests can
    // compare unrounded numbers, the refusal and the failure.
    return CallRowStatistic(kRegressionDiagnosticsRoutine, &set, s, {.context = &context, .workers = workers});
}

// The report of a result as the page shows it.
std::vector<std::string> Report(const CVariableDiagnosticsResult& result)
{
    // The unit is taken from the result and not from the settings, so the alpha table is printed
    // in the unit that the run was made with.
    return RegressionDiagnosticsReport(result.input, result.data, result.figures, result.dataUnit);
}

// The page of the routine run as the run controller would, the rows on
// `workers` row workers, once its report or its failure is shown.
std::vector<std::string> RunDiagnostics(const CRegressionSettings& s, const Fixture150& f, int points, int workers = 3)
{
    TestSource source(Points(f, points), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    HeadlessRun run(workers);
    CRunContext context;
    context.dataUnit = DATA_FEET;
    CRegressionDiagnosticsRoutine routine(kRegressionDiagnosticsRoutine, s, context);
    // Declared after the run and the routine, so it is destroyed before them, also when the
    // function is left early.
    WorkersEnd end{run};
    run.StartRows(routine, &set, nullptr);
    // The rows are worked on by other threads, so the page is looked at again and again until it
    // shows an end. A plain check after StartRows could come before the report.
    EXPECT_TRUE(WaitFor(
        [&] {
            // There may be no page yet when the first looks are taken; that counts as not ready.
            FakePage* page = run.LastPage();
            if (!page)
                return false;
            // Three lines can mark the end: the heading of the last section for a report, the
            // banner for a failure and an error line for a refusal. A new way to end a run needs
            // its own line here, or the wait goes on to its limit.
            for (const std::string& line : page->Lines())
                if (line == " Pseudo-tolerance test for independent variables" ||
                    line == "------------------- ERROR MESSAGE -------------------" || line.rfind("    Error!", 0) == 0)
                    return true;
            return false;
        },
        20000));
    // A copy, taken before the run is closed, so the text does not depend on what closing does
    // with the page.
    const std::vector<std::string> lines = run.LastPage()->Lines();
    EXPECT_TRUE(run.Close(routine));
    routine.Join();
    return lines;
}

// Formats an expected line in the way the report prints it. The format must take exactly one
// double.
std::string Line(const char* format, double value)
{
    char text[200];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

// Compares the figures with the references first and the printed report after that. A wrong number
// thus shows up on its own before it also spoils the text.
TEST(CCalcRegressionSkewness, TheFixtureAgreesWithTheReferenceTools)
{
    TestFolder folder;
    const Fixture150 f;
    const std::string table = folder / "fixture.dbf";
    WriteFixture(table, f);
    const CVariableDiagnosticsResult result = Diagnose(Settings(table), f, 150);
    // A refused or failed run would leave figures that mean nothing, so the test stops here
    // instead of reporting each of them.
    ASSERT_TRUE(result.refusal.empty());
    ASSERT_TRUE(result.failure.empty());
    ASSERT_EQ(result.data.Count(), 150);
    ASSERT_TRUE(result.figures.spatial);
    const CMoranDiagnostic& moran = result.figures.moran;
    // spdep::moran.test.
    EXPECT_NEAR(moran.i, 0.006704683886, 1e-11);
    // The expected value is -1 / (n - 1) = -1 / 149. From it z = (0.006705 + 0.006711) /
    // sqrt(0.00017035) = 1.028, which passes none of the levels; p is then stored as 0 and printed
    // as n.s.
    EXPECT_NEAR(moran.expected, -0.006711409396, 1e-11);
    EXPECT_NEAR(moran.variance, 0.000170353491, 1e-12);
    EXPECT_NEAR(moran.z, 1.027899253783, 1e-9);
    EXPECT_EQ(moran.p, 0.0);
    // cKDTree: the coincident points' nearest distance is 0.
    EXPECT_NEAR(result.totals.nearest / 150, 1.236932304285, 1e-11);
    // The totals hold the sum of the nearest distances and the figures hold their mean, so both
    // checks use the same reference once the sum is divided by 150.
    EXPECT_NEAR(result.figures.meanNearest, 1.236932304285, 1e-11);
    // scipy.stats.skew(bias=False); SES = sqrt(6 / n).
    const CSkewness& skew = result.figures.skewness;
    EXPECT_NEAR(skew.g, 0.663918013705, 1e-11);
    // sqrt(6 / 150) = 0.2, so z = 0.663918 / 0.2 = 3.3196. That is just above the cutoff between
    // 3.29055 and 3.29056, which puts it in the 0.001 band.
    EXPECT_NEAR(skew.ses, 0.2, 1e-15);
    EXPECT_NEAR(skew.z, 3.319590068525, 1e-10);
    EXPECT_NEAR(skew.ratio, 12.325738862449, 1e-10);
    EXPECT_EQ(SkewnessBand(skew.z), 0.001);
    // The ranges of CRIMES, X1, X2 and X3.
    ASSERT_EQ(result.figures.ranges.size(), 4u);
    // The ranges start with the dependent variable and go on with the predictors in the order of
    // the settings, so index 3 is X3.
    EXPECT_EQ(result.figures.ranges[0].max, 56.0);
    EXPECT_EQ(result.figures.ranges[3].min, -11.0);
    // lm(): the work files keep the values to 6 decimals.
    const double tolerances[3] = {0.821575705012, 0.827285247423, 0.991059000806};
    // One tolerance for each predictor, in the order of the settings: the share of its variance
    // that the other predictors do not explain. A value near 1 means that it is nearly free of
    // them.
    ASSERT_EQ(result.figures.tolerances.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(result.figures.tolerances[static_cast<std::size_t>(k)], tolerances[k], 2e-6) << k;

    // From here on the same result is checked as text, so a fault in the layout can't be confused
    // with one in the figures.
    const std::vector<std::string> lines = Report(result);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        " Check that these values are appropriate:",
                        "",
                        "                    Minimum value\t    Maximum value   ",
                        "                    ---------------       ---------------",
                        "       CRIMES       0.000000                  56.000000 ",
                        "           X1       0.000000                  10.000000 ",
                        "           X2       0.000000                  14.833333 ",
                        "           X3     -11.000000                  11.000000 ",
                        "",
                        "",
                    }));
    // With 150 records in the 0.001 band the long advice is due. The block runs on into the
    // heading of the alpha section, so an extra or a lost line between the sections is noticed.
    const std::vector<std::string> expected = {
        " Test for skewness in the dependent variable:",
        Line(" g =                  %12.6f", 0.663918013705),
        " SES =                    0.200000",
        Line(" Z =                  %12.6f", 3.319590068525),
        " p =                         0.001",
        Line(" Ratio of simple variance to simple mean = %12.6f", 12.325738862449),
        " Message: ",
        " The dependent variable is skewed and there is evidence of over-dispersion.",
        " Run an MLE or MCMC Poisson-Gamma regression model.",
        " If the dispersion parameter in the Poisson-Gamma model is significant,",
        " accept the results of that model.",
        " If the dispersion parameter in the Poisson-Gamma model is not significant and is very close to 0,",
        " run an MLE Poisson regression model.",
        " If the dispersion parameter in the Poisson-Gamma model is negative,",
        " run a Poisson with Linear Correction regression model.",
        "",
        " Test for spatial autocorrelation:",
        Line(" Moran's I =          %12.6f", 0.006704683886),
        " P-value (one tail)            n.s.",
        " There does not appear to be spatial autocorrelation in your dependent variable.",
        "\tYou can use a non-spatial regression model.",
        "",
        " Estimate of appropriate alpha value:",
    };
    const auto at = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(at, lines.end());
    // Checked before the range is built, since stepping past the end of the lines would be
    // undefined.
    ASSERT_GE(lines.end() - at, static_cast<long>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(expected.size())), expected);
    // Feet data: the alpha table in the four units.
    const double feet = 1.236932304285;
    // One distance in feet shown in four units: 1.236932 ft is 0.000234 mi, 0.000377 km and
    // 0.377017 m.
    char alpha[200];
    std::snprintf(alpha, sizeof alpha, "%s:  %.6f mi, %.6f ft, %.6f km, %.6f m", " Mean Nearest Neighbor Distance ..",
                  feet / 5280.0, feet, feet * 0.0003048, feet * 0.3048);
    EXPECT_TRUE(Has(lines, alpha)) << alpha;
    const auto tolerance = std::find(lines.begin(), lines.end(), "   ---------     -----------------------");
    ASSERT_NE(tolerance, lines.end());
    const char* names[3] = {"X1", "X2", "X3"};
    for (int k = 0; k < 3; ++k) {
        const std::string& line = *(tolerance + 1 + k);
        char name[16];
        double value = 0.0;
        // The row is read back instead of being compared as text. Its tolerance is only good to
        // about 2e-6, so the last printed digit may differ from the reference. %15s leaves room
        // for the end mark in the 16 characters.
        ASSERT_EQ(std::sscanf(line.c_str(), " %15s %lf", name, &value), 2) << line;
        EXPECT_STREQ(name, names[k]);
        EXPECT_NEAR(value, tolerances[k], 2e-6) << line;
    }
    // A blank line, the verdict and a blank line follow the three rows, and the report ends there.
    // A further predictor would move these offsets.
    EXPECT_EQ(*(tolerance + 4), "");
    EXPECT_EQ(*(tolerance + 5), " Possible multicollinearity.");
    EXPECT_EQ(*(tolerance + 6), "");
    EXPECT_EQ(tolerance + 7, lines.end());
    // The work files are gone.
    for (const char* name : {"tempdata2", "olsreg2.rhd", "olsreg2.rdt"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// The whole page of the routine as before: the report of the fixture, of the
// table without locations, the failure of a point count that is not the
// table's and the refusal without a dependent variable.
TEST(CCalcRegressionSkewness, ItsPagesAreAsBefore)
{
    // All four pages come from the routine and its row workers and not from Diagnose, so the way
    // from the result to the page is covered as well.
    TestFolder folder;
    const Fixture150 f;
    const std::string table = folder / "fixture.dbf";
    WriteFixture(table, f);
    ExpectGolden(RunDiagnostics(Settings(table), f, 150), "diagnostics_report.txt");
    CRegressionSettings other = Settings(table);
    // Equal indices make it a table without locations, so 20 points against 150 records are
    // accepted here, while 150 against 140 further down are not.
    other.dataFileIndex = other.otherIndex = 1;
    ExpectGolden(RunDiagnostics(other, f, 20), "diagnostics_other_report.txt");
    const std::string shorter = folder / "shorter.dbf";
    WriteFixture(shorter, f, 140);
    ExpectGolden(RunDiagnostics(Settings(shorter), f, 150), "diagnostics_mismatch.txt");
    CRegressionSettings none = Settings(table);
    none.dependentVariable.clear();
    // Two blanks follow the exclamation mark because the refusal text starts with a blank of its
    // own. This page is short enough to be written out here.
    EXPECT_EQ(
        RunDiagnostics(none, f, 150), (std::vector<std::string> {"", "    Error!  No dependent variable chosen."}));
}

// Floating-point addition depends on its order, so equal totals mean that the partial sums are put
// together in an order that does not change with the number of workers.
TEST(CCalcRegressionSkewness, RowsOnAnyNumberOfWorkersGiveTheSameTotals)
{
    TestFolder folder;
    const Fixture150 f;
    const std::string table = folder / "fixture.dbf";
    WriteFixture(table, f);
    const CVariableDiagnosticsResult one = Diagnose(Settings(table), f, 150, 1);
    const CVariableDiagnosticsResult eight = Diagnose(Settings(table), f, 150, 8);
    // Compared exactly and not within a tolerance: a difference in the last bit would already show
    // that the order of the sums had changed.
    EXPECT_EQ(one.totals.c, eight.totals.c);
    EXPECT_EQ(one.totals.s0, eight.totals.s0);
    EXPECT_EQ(one.totals.w2, eight.totals.w2);
    EXPECT_EQ(one.totals.rows2, eight.totals.rows2);
    EXPECT_EQ(one.totals.nearest, eight.totals.nearest);
    EXPECT_EQ(Report(one), Report(eight));
}

TEST(CCalcRegressionSkewness, APointCountOtherThanTheValidRecordsIsRefused)
{
    TestFolder folder;
    const Fixture150 f;
    const std::string table = folder / "fixture.dbf";
    WriteFixture(table, f, 140);
    // Each point needs its own record for the spatial tests. With 150 points and 140 records the
    // pairing is lost, so the run fails instead of using the part that fits.
    const CVariableDiagnosticsResult result = Diagnose(Settings(table), f, 150);
    EXPECT_EQ(result.failure,
        std::vector<std::string> {"The data set has 150 points but the data file has 140 valid records."});
    // The table was read before the numbers could be compared, so the lines about the reading are
    // there. The figures were not worked out, so there are no tolerances.
    EXPECT_EQ(result.readLines.size(), 2u);
    EXPECT_TRUE(result.figures.tolerances.empty());
}

TEST(CCalcRegressionSkewness, AnOtherTableIsReportedWithoutTheSpatialSections)
{
    TestFolder folder;
    const Fixture150 f;
    const std::string table = folder / "fixture.dbf";
    WriteFixture(table, f);
    // "Other" in either form of the list; no rows are asked for (the data
    // set has other points than the table has records).
    for (const auto& [index, other] : {std::pair{1, 1}, std::pair{2, 2}}) {
        CRegressionSettings s = Settings(table);
        s.dataFileIndex = index;
        s.otherIndex = other;
        // The table has no such field, so the run would not get through if the location columns
        // were still looked up. Further down the result shows that the name was cleared from its
        // input.
        s.xColumn = "NOSUCHX";
        s.xMissingRule = "0";
        // Only 20 points are passed for 150 records. That the run is accepted shows that the point
        // set is not compared with a table without locations.
        const CVariableDiagnosticsResult result = Diagnose(s, f, 20);
        EXPECT_EQ(result.data.Count(), 150) << index;
        EXPECT_FALSE(result.locations) << index;
        EXPECT_FALSE(result.figures.spatial) << index;
        EXPECT_EQ(result.input.xColumn, "") << index;
        const std::vector<std::string> lines = Report(result);
        EXPECT_TRUE(Has(lines,
            " No locations for this data file: the tests for spatial autocorrelation and alpha "
            "are skipped."))
            << index;
        // Skewness and tolerance do not need locations, so their sections stay, with the same p
        // and the same verdict as in the full report. Only the two spatial sections go.
        EXPECT_FALSE(Has(lines, " Test for spatial autocorrelation:")) << index;
        EXPECT_FALSE(Has(lines, " Estimate of appropriate alpha value:")) << index;
        EXPECT_TRUE(Has(lines, " p =                         0.001")) << index;
        EXPECT_TRUE(Has(lines, " Possible multicollinearity.")) << index;
    }
    // The secondary file (entry 1 of the three-entry list) has locations.
    CRegressionSettings s = Settings(table);
    // The index is 1 as in the first pair above, but otherIndex is now 2. It is the comparison of
    // the two that decides and not the number itself, so this choice is taken to have locations
    // and is refused for want of points.
    s.dataFileIndex = 1;
    s.otherIndex = 2;
    EXPECT_EQ(Diagnose(s, f, 150).refusal, "The chosen data set has no points.");
}

TEST(CCalcRegressionSkewness, WithoutADependentVariableNothingIsRead)
{
    // No table of this name is written by the test. The refusal must come before the file is
    // opened; otherwise the run would end with a different message.
    CRegressionSettings s = Settings("unused.dbf");
    s.dependentVariable.clear();
    const CVariableDiagnosticsResult result = Diagnose(s, Fixture150(), 150);
    EXPECT_EQ(result.refusal, " No dependent variable chosen.");
    // Empty here, against two lines in the mismatch test: a refusal comes before the reading, a
    // failure after it.
    EXPECT_TRUE(result.readLines.empty());
    EXPECT_NE(RegressionRowClass("CCalcRegressionSkewness"), nullptr);
    CRegressionDiagnosticsRoutine routine(kRegressionDiagnosticsRoutine, s, CRunContext());
    std::string shortName, longName;
    routine.GetName(shortName, longName);
    EXPECT_EQ(shortName, "Diagnostics");
    EXPECT_EQ(longName, "Diagnostics for dependent and independent variables");
}

TEST(RegressionDiagnosticsReport, TheSkewnessBands)
{
    // The values stand in pairs on both sides of a cutoff: 1.6448 still gives 1.0, the mark for
    // not significant, and 1.6449 gives 0.1. The last two show that the sign of z is dropped, as
    // -2.0 falls in the band of 2.0.
    const std::pair<double, double> cases[] = {{0.0, 1.0},     {1.6448, 1.0},  {1.6449, 0.1},  {1.959962, 0.1},
                                               {1.959963, 0.05}, {2.575830, 0.05}, {2.575831, 0.01}, {3.29055, 0.01},
                                               {3.29056, 0.001}, {-2.0, 0.05},  {-5.0, 0.001}};
    for (const auto& [z, band] : cases)
        EXPECT_EQ(SkewnessBand(z), band) << z;
}

// The advice by the skewness band, the sample size and the mean; the sample
// warnings; the tolerance section by the number of independent variables.
TEST(RegressionDiagnosticsReport, TheAdviceCases)
{
    // Builds a sample from values and how often each occurs: {1, 12}, {2, 14}, {3, 10}, {4, 4}
    // makes 40 records with the sum 86. `times` repeats the whole set, which enlarges the sample
    // and keeps its mean.
    auto repeat = [](std::vector<std::pair<double, int>> counts, int times = 1) {
        std::vector<double> y;
        for (int t = 0; t < times; ++t)
            for (const auto& [value, count] : counts)
                y.insert(y.end(), static_cast<std::size_t>(count), value);
        return y;
    };
    // Expected for band 1.0 and for band 0.1 alike: the advice treats a variable as skewed only
    // from 0.05 on.
    const std::vector<std::string> notSkewed = {" The dependent variable does not appear to be skewed.",
                                                " An OLS regression model is acceptable."};
    const std::vector<std::string> small = {" The dependent variable is skewed and there is evidence of over-dispersion.",
                                            " Run an MLE or MCMC Poisson-Gamma regression model."};
    // Needs both a small sample and a low mean. The case with 40 records and a mean of 5.4 is just
    // as small but gets the Poisson-Gamma advice.
    const std::vector<std::string> lowMean = {
        " The dependent variable is skewed and there is evidence of over-dispersion.",
        " However, the sample size is small (<50) and the sample mean is low (<1.0).",
        " Run an MCMC Poisson-Lognormal regression model."};
    struct Case {
        const char* name;
        std::vector<double> y;
        double band;
        const char* pLine;
        std::vector<std::string> advice;
        // Whether the values add up to less than 200. The sums of the four cases are 86, 134, 32
        // and 216, so only the last one is without the warning.
        bool fewEvents;
    };
    const Case cases[] = {
        {"not significant", repeat({{1, 12}, {2, 14}, {3, 10}, {4, 4}}), 1.0, " p =                      n.s.", notSkewed,
         true},
        {"band 0.1", repeat({{2, 26}, {4, 1}, {6, 13}}), 0.1, " p =                         0.100", notSkewed, true},
        {"40 records, mean 0.8", repeat({{0, 25}, {1, 1}, {2, 11}, {3, 3}}), 0.05, " p =                         0.050",
         lowMean, true},
        {"40 records, mean 5.4", repeat({{4, 10}, {5, 14}, {6, 10}, {7, 3}, {8, 2}, {9, 1}}), 0.05,
         " p =                         0.050", small, false},
    };
    // No predictors are named, so the cases are about the dependent variable alone.
    CVariableDiagnosticsInput input;
    input.dependent = "Y";
    for (const Case& c : cases) {
        CDiagnosticsData data;
        data.y = c.y;
        data.records = static_cast<int>(c.y.size());
        // Makes sure that the sample really falls in the band it was built for. Otherwise wrong
        // advice might come from the sample and not from the report.
        ASSERT_EQ(SkewnessBand(SkewnessTest(c.y).z), c.band) << c.name;
        // The null pointer stands for missing spatial totals, so neither a point set nor row
        // workers are needed here.
        const std::vector<std::string> lines = RegressionDiagnosticsReport(
            input, data, DiagnosticsFigures(input, data, nullptr, CallExecutor(), nullptr), DATA_FEET);
        EXPECT_TRUE(Has(lines, c.pLine)) << c.name;
        const auto message = std::find(lines.begin(), lines.end(), " Message: ");
        ASSERT_NE(message, lines.end()) << c.name;
        EXPECT_EQ(std::vector<std::string>(message + 1, message + 1 + static_cast<long>(c.advice.size())), c.advice)
            << c.name;
        // The blank line right after the advice shows that it ends there. Without this check the
        // short advice would also match the start of the long one.
        EXPECT_EQ(*(message + 1 + static_cast<long>(c.advice.size())), "") << c.name;
        EXPECT_EQ(Has(lines, " The total number of events in the dependent variable is less than 200."), c.fewEvents)
            << c.name;
        EXPECT_FALSE(Has(lines, " Sample size is less than 25 records.")) << c.name;
        // No independent variable: the heads of the tolerance table only.
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                  (std::vector<std::string>{" Pseudo-tolerance test for independent variables",
                                            "   Predictor       Pseudo-tolerance",
                                            "   ---------     -----------------------", ""}))
            << c.name;
    }
    // More than 50 records: the long advice.
    CDiagnosticsData many;
    // 80 records with the sum 254: above both the limit of 50 records and that of 200 events, so
    // the long advice comes without a warning.
    many.y = repeat({{2, 12}, {3, 14}, {4, 10}, {5, 3}, {6, 1}}, 2);
    many.records = 80;
    ASSERT_EQ(SkewnessBand(SkewnessTest(many.y).z), 0.05);
    const std::vector<std::string> lines = RegressionDiagnosticsReport(
        input, many, DiagnosticsFigures(input, many, nullptr, CallExecutor(), nullptr), DATA_FEET);
    EXPECT_TRUE(Has(lines, " run a Poisson with Linear Correction regression model."));
    EXPECT_FALSE(Has(lines, " The total number of events in the dependent variable is less than 200."));
    // Few records: both warnings, one independent variable: tolerance 1
    // and no verdict.
    CDiagnosticsData few;
    // 5 records with the sum 15, below the limits of 25 records and 200 events. In x there is one
    // inner vector for each predictor, not for each record.
    few.y = {1, 2, 3, 4, 5};
    few.x = {{2, 1, 4, 3, 5}};
    few.records = 5;
    // The input is shared by the rest of the test, so from here on the reports have one predictor.
    input.independents = {"X1"};
    const std::vector<std::string> fewLines = RegressionDiagnosticsReport(
        input, few, DiagnosticsFigures(input, few, nullptr, CallExecutor(), nullptr), DATA_FEET);
    const auto warning = std::find(fewLines.begin(), fewLines.end(), " Sample size is less than 25 records.");
    ASSERT_NE(warning, fewLines.end());
    EXPECT_EQ(std::vector<std::string>(warning, warning + 4),
              (std::vector<std::string>{" Sample size is less than 25 records.",
                                        " The results of the model will be unreliable.",
                                        " The total number of events in the dependent variable is less than 200.",
                                        " The results of the model will be unreliable."}));
    // With a single predictor there is nothing to explain it by, so its tolerance is 1. The row is
    // followed by the last blank line and no verdict on multicollinearity.
    EXPECT_EQ(std::vector<std::string>(fewLines.end() - 2, fewLines.end()),
              (std::vector<std::string>{"           X1         1.000000 ", ""}));
    // A negative value ends the report after the ranges.
    few.y[2] = -1;
    const std::vector<std::string> negative = RegressionDiagnosticsReport(
        input, few, DiagnosticsFigures(input, few, nullptr, CallExecutor(), nullptr), DATA_FEET);
    // The error is the last line, so a negative count stops the report before the skewness test
    // and the advice that would rest on it.
    EXPECT_EQ(std::vector<std::string>(negative.end() - 2, negative.end()),
              (std::vector<std::string>{"", "    Error! Dependent variable can't be negative."}));
    EXPECT_FALSE(Has(negative, " Test for skewness in the dependent variable:"));
}

// Moran's z of 1.5 prints the one-tailed p 0.1 and no advice; 1.0 the "n.s."
// form with the no-autocorrelation advice; 2.5 and 3.5 their advice.
TEST(RegressionDiagnosticsReport, TheMoranAdvice)
{
    // A wanted z and the lines from the p-value on, up to the blank line that ends the section.
    struct Case {
        double z;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1.0,
         {" P-value (one tail)            n.s.",
          " There does not appear to be spatial autocorrelation in your dependent variable.",
          "\tYou can use a non-spatial regression model.", ""}},
        {1.5, {" P-value (one tail)=      0.100000", ""}},
        {2.0,
         {" P-value (one tail)=      0.050000", " There may be spatial autocorrelation in your dependent variable.",
          "\tConsider using a spatial regression model.", ""}},
        {2.5,
         {" P-value (one tail)=      0.010000", " There is definite spatial autocorrelation in your dependent variable.",
          " Use a spatial regression model or account for the spatial effect with a proxy variable.", ""}},
    };
    // n = 10, S0 = 20, sum w^2 = 30, sum of squared row sums = 40, zz = 10:
    // V = (n^2 2 W2 + 3 S0^2 - n 4 R) / ((n^2 - 1) S0^2); the cross sum c
    // that gives z.
    const double n = 10.0, v = (n * n * 60.0 + 3.0 * 400.0 - n * 160.0) / ((n * n - 1.0) * 400.0);
    // The figures use the totals set in the loop for Moran's test, so y needs no link to them. It
    // only has to be a valid variable with as many values as n, which is 10.
    CVariableDiagnosticsInput input;
    input.dependent = "Y";
    CDiagnosticsData data;
    data.y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    data.records = 10;
    for (const Case& c : cases) {
        CDiagnosticsRowSums::Totals totals;
        totals.zz = 10.0;
        totals.s0 = 20.0;
        totals.w2 = 30.0;
        totals.rows2 = 40.0;
        totals.c = (c.z * std::sqrt(v) - 1.0 / (n - 1.0)) * totals.s0 * totals.zz / n;
        // Proves the way back from z to c before the report is looked at: an error in the formula
        // above would otherwise look like wrong advice.
        ASSERT_NEAR(MoranDiagnostic(totals, 10).z, c.z, 1e-12);
        const std::vector<std::string> lines = RegressionDiagnosticsReport(
            input, data, DiagnosticsFigures(input, data, &totals, CallExecutor(), nullptr), DATA_FEET);
        const auto at = std::find(lines.begin(), lines.end(), " Test for spatial autocorrelation:");
        ASSERT_NE(at, lines.end());
        // The line after the heading holds Moran's I, which differs from case to case, so the
        // comparison starts two lines down.
        EXPECT_EQ(std::vector<std::string>(at + 2, at + 2 + static_cast<long>(c.lines.size())), c.lines) << c.z;
        // The next heading must follow at once. For z = 1.5 this is what shows that no advice is
        // printed between the p-value and the end of the section.
        EXPECT_EQ(*(at + 2 + static_cast<long>(c.lines.size())), " Estimate of appropriate alpha value:") << c.z;
    }
}
