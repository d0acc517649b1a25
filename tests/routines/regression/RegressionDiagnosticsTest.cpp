// The diagnostics of a planned regression: reading, the row sums, the tests
// and the report. Reference values from tools/verify/diagnostics_reference.py
// (scipy, statsmodels) and tools/verify/diagnostics_reference.R (spdep).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "data/formats/DbfFile.h"
#include "routines/regression/RegressionDiagnostics.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/TestFolder.h"

namespace {

// The 14-zone fixture of the reference scripts: zones 3 and 4 coincide.
const double kXY[14][2] = {{0, 0}, {1, 0},   {2, 0.5}, {3, 1},     {3, 1}, {0, 2},     {1, 2.5},
                           {2, 2}, {4, 3},   {0.5, 4}, {1.5, 4.5}, {3, 4}, {4.5, 4.5}, {2.5, 3.2}};
// Indexed by zone, as kXY is. The values sum to 133, so the mean is 9.5; the squared deviations
// sum to 1011.5, which over 13 gives a variance of 77.81 and the ratio of 8.19 tested below.
const std::vector<double> kY = {3, 7, 2, 15, 11, 0, 4, 9, 25, 1, 6, 12, 30, 8};
const std::vector<double> kX1 = {1.2, 3.4, 0.8, 5.1, 4.0, 0.2, 1.9, 3.3, 7.7, 0.5, 2.2, 4.1, 9.0, 2.8};
// Rises almost in step with kX1, which is what pushes the tolerances of both down to about 0.022;
// kX3 follows neither of them and stays near 0.68.
const std::vector<double> kX2 = {10, 12, 9, 20, 18, 7, 11, 15, 30, 8, 10, 19, 33, 14};
const std::vector<double> kX3 = {0.3, -0.1, 0.7, 0.2, 0.4, 0.9, -0.5, 0.1, 0.0, 0.6, -0.2, 0.8, 0.3, -0.4};

// Straight-line distances from zone i to the 14 zones, itself included, so entry i is 0. Rows 3
// and 4 each hold a second 0, because those two zones share a point.
std::vector<double> DistanceRow(int i)
{
    std::vector<double> row(14);
    for (int j = 0; j < 14; ++j)
        row[static_cast<std::size_t>(j)] = std::hypot(kXY[i][0] - kXY[j][0], kXY[i][1] - kXY[j][1]);
    return row;
}

// Feeds the fixture's distance rows one at a time, from zone 0 up or from zone 13 down. The index
// goes in with the row, so the order of arrival can be varied without changing what a row stands
// for.
CDiagnosticsRowSums FixtureSums(bool reverse = false)
{
    CDiagnosticsRowSums sums;
    // The dependent values go in before the first row; their number, 14, is also the row length
    // that AddRow accepts.
    sums.Reset(kY);
    for (int k = 0; k < 14; ++k) {
        const int i = reverse ? 13 - k : k;
        const std::vector<double> row = DistanceRow(i);
        sums.AddRow(i, row.data(), 14);
    }
    return sums;
}

// Holds names only. Their order must match the columns of the CDiagnosticsData used with it, since
// the two are paired by position.
CVariableDiagnosticsInput FixtureInput(std::vector<std::string> independents = {"X1", "X2", "X3"})
{
    CVariableDiagnosticsInput input;
    input.dependent = "CRIMES";
    input.independents = std::move(independents);
    return input;
}

CDiagnosticsData FixtureData(std::size_t independents = 3)
{
    CDiagnosticsData data;
    data.y = kY;
    data.x = {kX1, kX2, kX3};
    // Keeps the leading columns: 1 leaves X1 alone. A selection that skips a column, such as X1
    // with X3, has to set x itself.
    data.x.resize(independents);
    data.records = 14;
    return data;
}

// The report of the figures of the data and the totals (data unit 1).
std::vector<std::string> FigureReport(
    const CVariableDiagnosticsInput& input, const CDiagnosticsData& data, const CDiagnosticsRowSums::Totals& totals)
{
    // The figures are worked out first and then laid out as text, so a test can combine data with
    // totals that were not computed from it. Unit 1 makes the distances count as feet.
    return DiagnosticsReport(input, data, DiagnosticsFigures(input, data, &totals, CallExecutor(), nullptr), 1);
}

// Compares whole lines, so padding, tabs and trailing blanks in the expected text matter.
bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST(RegressionDiagnostics, StatisticsAgreeWithTheReferenceTools)
{
    const CDiagnosticsRowSums::Totals totals = FixtureSums().Combine();
    const CMoranDiagnostic moran = MoranDiagnostic(totals, 14);
    // spdep::moran.test(randomisation = FALSE, drop.EI2 = TRUE), W = 1/d.
    EXPECT_NEAR(moran.i, 0.063492901255, 1e-11);
    // The expected value under no autocorrelation is -1/(n - 1), here -1/13. With the variance it
    // gives z = (0.063493 + 0.076923) / 0.090666 = 1.5487.
    EXPECT_NEAR(moran.expected, -0.076923076923, 1e-11);
    EXPECT_NEAR(moran.variance, 0.008220377955, 1e-11);
    EXPECT_NEAR(moran.z, 1.548711904889, 1e-9);
    // p is a significance class and not the exact tail area: z = 1.5487 passes the one-tail 10%
    // point, 1.2816, but not the 5% point, 1.645. Hence the comparison with exactly 0.1.
    EXPECT_DOUBLE_EQ(moran.p, 0.1);
    // cKDTree(xy).query(xy, k=2): the coincident zones' nearest distance is 0.
    EXPECT_NEAR(totals.nearest / 14, 0.970739467955, 1e-11);
    // scipy.stats.skew(y, bias=False).
    const CSkewness skew = SkewnessTest(kY);
    EXPECT_NEAR(skew.g, 1.324321189075, 1e-11);
    // This is sqrt(6 / n) = sqrt(6 / 14), the simple form of the standard error. The longer
    // small-sample formula would give 0.597 and a different z.
    EXPECT_NEAR(skew.ses, 0.654653670708, 1e-11);
    EXPECT_NEAR(skew.z, 2.022934031123, 1e-10);
    EXPECT_NEAR(skew.ratio, 8.190283400810, 1e-10);
    // Also a class: z = 1.3243 / 0.6547 = 2.02 lies just beyond 1.96.
    EXPECT_DOUBLE_EQ(skew.p, 0.05);
    // 1 / variance_inflation_factor (the work files keep 9 significant digits).
    const std::vector<double> tolerances = PseudoTolerances(FixtureInput(), FixtureData(), CallExecutor(), nullptr);
    // Stops the test here if the count is wrong, before the elements are indexed.
    ASSERT_EQ(tolerances.size(), 3u);
    EXPECT_NEAR(tolerances[0], 0.022152084987, 1e-7);
    EXPECT_NEAR(tolerances[1], 0.022779951583, 1e-7);
    EXPECT_NEAR(tolerances[2], 0.677305402426, 1e-7);
    // The columns are replaced to fit the two names passed below. With two variables each is
    // explained by the other alone, so both tolerances equal 1 - r squared and must agree.
    CDiagnosticsData pair = FixtureData();
    pair.x = {kX1, kX3};
    const std::vector<double> two = PseudoTolerances(FixtureInput({"X1", "X3"}), pair, CallExecutor(), nullptr);
    EXPECT_NEAR(two[0], 0.965021304049, 1e-7);
    EXPECT_NEAR(two[1], 0.965021304049, 1e-7);
    // One independent variable: nothing explains it.
    EXPECT_EQ(
        PseudoTolerances(FixtureInput({"X1"}), FixtureData(1), CallExecutor(), nullptr), std::vector<double> {1.0});
}

TEST(RegressionDiagnostics, RowsInAnyOrderGiveTheSameTotals)
{
    const auto forward = FixtureSums().Combine();
    const auto backward = FixtureSums(true).Combine();
    // The doubles are compared exactly on purpose. Adding rows up as they arrive could change the
    // last bits, so the totals must not depend on arrival order.
    EXPECT_EQ(forward.c, backward.c);
    EXPECT_EQ(forward.s0, backward.s0);
    EXPECT_EQ(forward.w2, backward.w2);
    EXPECT_EQ(forward.rows2, backward.rows2);
    EXPECT_EQ(forward.nearest, backward.nearest);
    // A row of another length or index is ignored.
    CDiagnosticsRowSums sums;
    // Fresh sums that get two bad rows: one value short, then index 14, one past the last zone. A
    // total weight of 0 shows that neither was counted.
    sums.Reset(kY);
    const std::vector<double> row = DistanceRow(0);
    sums.AddRow(0, row.data(), 13);
    sums.AddRow(14, row.data(), 14);
    EXPECT_EQ(sums.Combine().s0, 0.0);
}

TEST(RegressionDiagnostics, TheReportOfTheFixture)
{
    const std::vector<std::string> lines = FigureReport(FixtureInput(), FixtureData(), FixtureSums().Combine());
    // The nine lines are the title, a blank, two heading lines, the dependent variable, the three
    // independents in input order and a closing blank.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::string>{
                        " Check that these values are appropriate:",
                        "",
                        "                    Minimum value\t    Maximum value   ",
                        "                    ---------------       ---------------",
                        "       CRIMES       0.000000                  30.000000 ",
                        "           X1       0.200000                   9.000000 ",
                        "           X2       7.000000                  33.000000 ",
                        "           X3      -0.500000                   0.900000 ",
                        "",
                    }));
    for (const char* line : {" g =                      1.324321", " SES =                    0.654654",
                             " Z =                      2.022934", " p =                         0.050",
                             " Ratio of simple variance to simple mean =     8.190283",
                             " The dependent variable appears to be over-dispersed.",
                             " Moran's I =              0.063493", " P-value (one tail)=      0.100000",
                             "   Predictor       Pseudo-tolerance", " Definite multicollinearity. Results are not reliable."})
        EXPECT_TRUE(Holds(lines, line)) << line;
    // p = 0.1 says nothing more about autocorrelation.
    const auto moran = std::find(lines.begin(), lines.end(), " P-value (one tail)=      0.100000");
    // Ends the test if the line is missing, so that the iterator is not dereferenced at the end of
    // the list.
    ASSERT_NE(moran, lines.end());
    EXPECT_EQ(*(moran + 1), "");
    // The alpha table in feet data: D = 0.970739 ft.
    const double feet = 0.970739467955;
    char expected[200];
    // The distance is multiplied up from feet: 0.970739 ft prints as 0.000184 mi, 0.000296 km and
    // 0.295881 m.
    std::snprintf(expected, sizeof expected, "%s:  %.6f mi, %.6f ft, %.6f km, %.6f m", " Mean Nearest Neighbor Distance ..",
                  feet / 5280.0, feet, feet * 0.0003048, feet * 0.3048);
    EXPECT_TRUE(Holds(lines, expected)) << expected;
    // Alpha is ln(w) / D, the exponent at which exp(alpha * D) falls to w at the mean nearest
    // neighbor distance. For w = 0.5 it is -0.693147 / 0.970739, about -0.714 per foot. Being a
    // rate, it is divided by the converted distance, which makes it about -3770 per mile.
    std::snprintf(expected, sizeof expected, "% 12.2f   %12.6f    %12.6f    %12.6f   %12.6f", 0.5, std::log(0.5) / (feet / 5280.0),
                  std::log(0.5) / feet, std::log(0.5) / (feet * 0.0003048), std::log(0.5) / (feet * 0.3048));
    EXPECT_TRUE(Holds(lines, expected)) << expected;
}

TEST(RegressionDiagnostics, VerdictsAndTheirBands)
{
    // Dispersion: balanced (p > 0.05) and under-dispersed (significantly
    // negative g with a small ratio).
    struct DispersionCase {
        std::vector<double> y;
        const char* verdict;
    };
    // Ends up as 36 tens and 4 sevens: mean 9.7, variance 0.83, ratio about 0.086. The few low
    // values give g of about -2.77 and z of about -7.2, so the skewness is clearly significant and
    // negative.
    std::vector<double> under(40, 10.0);
    for (int i = 0; i < 4; ++i)
        under[static_cast<std::size_t>(i)] = 7.0;
    // The first sample is symmetric about 5, so g is 0. Its ratio is small too, 0.667 / 5 = 0.13,
    // yet it counts as balanced because the skewness is not significant.
    const DispersionCase dispersion[] = {
        {{4, 5, 6, 5, 4, 6, 5, 5, 4, 6}, " The dependent variable appears to be balanced. Use a Poisson regression model if \"g\" is significantly negative."},
        {under, " The dependent variable appears to be under-dispersed. Use an Ordinary Least Squares regression model if \"g\" is not significant."},
    };
    for (const DispersionCase& c : dispersion) {
        CDiagnosticsData data;
        data.y = c.y;
        // A constant column is enough, as a lone independent variable has tolerance 1 whatever its
        // values.
        data.x = {std::vector<double>(c.y.size(), 1.0)};
        const std::vector<std::string> lines = FigureReport(FixtureInput({"X1"}), data, CDiagnosticsRowSums::Totals {});
        EXPECT_TRUE(Holds(lines, c.verdict)) << c.verdict;
        // One independent variable: its tolerance 1 and no verdict line.
        EXPECT_TRUE(Holds(lines, "           X1         1.000000 "));
        EXPECT_FALSE(Holds(lines, " No apparent multicollinearity."));
        // No weights: Moran's I is not significant.
        EXPECT_TRUE(Holds(lines, " P-value (one tail)            n.s."));
        EXPECT_TRUE(Holds(lines, "\tYou can use a non-spatial regression model."));
    }
    // A negative z is classed by its absolute value.
    CDiagnosticsRowSums::Totals negative;
    // By the usual Moran formula these give I = 10 * -12 / (20 * 10) = -0.6, well below the
    // expected -1/9, so z comes out negative.
    negative.zz = 10.0;
    negative.s0 = 20.0;
    negative.w2 = 30.0;
    negative.rows2 = 40.0;
    negative.c = -12.0;
    const CMoranDiagnostic m = MoranDiagnostic(negative, 10);
    // 1.2816 is the one-tail 10% point of the normal distribution. A p above 0 shows that a z
    // beyond it on the negative side still gets a class.
    EXPECT_LT(m.z, -1.2816);
    EXPECT_GT(m.p, 0.0);
}

TEST(RegressionDiagnostics, ANegativeDependentValueEndsTheReport)
{
    CDiagnosticsData data = FixtureData();
    // Replaces the 0 of zone 5. The totals still come from the unchanged kY, which does not matter
    // here because the report stops at the skewness test, before Moran's I.
    data.y[5] = -1.0;
    const std::vector<std::string> lines = FigureReport(FixtureInput(), data, FixtureSums().Combine());
    // Guards the size() - 3 below, which would wrap round for a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " Test for skewness in the dependent variable:");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "    Error! Dependent variable can't be negative.");
}

TEST(RegressionDiagnostics, ReadingTheTable)
{
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    {
        // The inner block closes and destroys the table before the cases open the same path for
        // reading.
        CDbfFile table;
        ASSERT_TRUE(table.Create(path));
        // X is a text field so that record 1 can hold a true blank; a number written there would
        // not test the blank rule.
        ASSERT_TRUE(table.AddField("X", CDbfFile::FIELD_TEXT, 10, 0));
        ASSERT_TRUE(table.AddField("Y", CDbfFile::FIELD_DECIMAL, 10, 2));
        ASSERT_TRUE(table.AddField("CRIMES", CDbfFile::FIELD_TEXT, 10, 0));
        ASSERT_TRUE(table.AddField("POP", CDbfFile::FIELD_TEXT, 10, 0));
        // X blank in record 1 (no point); its POP is text, which is not read.
        const char* rows[][4] = {{"1", "2", "7.5", "100"}, {"", "3", "4", "n/a"}, {"2", "4", " 3 ", "1E2"}};
        for (int r = 0; r < 3; ++r) {
            table.WriteText(r, 0, rows[r][0]);
            table.WriteDouble(r, 1, std::atof(rows[r][1]));
            table.WriteText(r, 2, rows[r][2]);
            table.WriteText(r, 3, rows[r][3]);
        }
        table.Close();
    }
    struct Case {
        const char* name;
        std::string file;
        std::string dependent;
        std::vector<std::string> independents;
        std::string xRule;
        std::vector<std::string> failure;
        int valid;
    };
    // The X rule decides which records are used. "<Blank>" drops record 1, so its "n/a" is never
    // met; "<None>" keeps it, and the text is then an error. The list "1,2," removes records 0 and
    // 2, and with the blank X of record 1 also out, none remain.
    const Case cases[] = {
        {"read", path, "CRIMES", {"POP"}, "<Blank>", {}, 2},
        {"no file", "", "CRIMES", {"POP"}, "<Blank>", {"Data file is empty."}, 0},
        {"no such file", path + ".gone", "CRIMES", {"POP"}, "<Blank>", {}, 0},
        {"no such field", path, "CRIMES", {"INCOME"}, "<Blank>", {"No selected field."}, 0},
        {"no dependent field", path, "ARRESTS", {"POP"}, "<Blank>", {"No selected field."}, 0},
        {"text in a used record", path, "CRIMES", {"POP"}, "<None>",
         {"Non-numerical values have been found in the selected fields.", "Clean before running the routine."}, 0},
        {"every X missing", path, "CRIMES", {}, "1,2,", {"No valid records."}, 0},
    };
    for (const Case& c : cases) {
        CVariableDiagnosticsInput input;
        input.dataFile = c.file;
        input.dependent = c.dependent;
        input.independents = c.independents;
        input.xColumn = "X";
        input.yColumn = "Y";
        input.xRule = c.xRule;
        // New for each case, as are the two lists, so nothing read earlier can make a later case
        // pass.
        CDiagnosticsData data;
        std::vector<std::string> lines, failure;
        const bool read = ReadDiagnosticsData(input, data, lines, failure, nullptr);
        // Handled apart because the message includes a reason whose wording is not fixed here; its
        // failure list in the table is empty and would otherwise mean success.
        if (c.file == path + ".gone") {
            // The file and the reason are named.
            EXPECT_FALSE(read);
            ASSERT_EQ(failure.size(), 1u);
            EXPECT_NE(failure[0].find(c.file), std::string::npos) << failure[0];
            continue;
        }
        EXPECT_EQ(read, c.failure.empty()) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
        if (!read)
            continue;
        EXPECT_EQ(data.Count(), c.valid) << c.name;
        // 7.5 is used as 7.5; blanks around a number are trimmed.
        EXPECT_EQ(data.y, (std::vector<double>{7.5, 3.0})) << c.name;
        // "100" and "1E2" are the same number, so exponent notation is accepted. The two values
        // belong to records 0 and 2, which move up to positions 0 and 1.
        EXPECT_EQ(data.x[0], (std::vector<double>{100.0, 100.0})) << c.name;
        EXPECT_EQ(lines, (std::vector<std::string>{" DepVar:                            CRIMES",
                                                   " N:                                   2"}))
            << c.name;
    }
}

// The multicollinearity bands leave no gap between them.
TEST(RegressionDiagnostics, MulticollinearityVerdictBands)
{
    // Each limit is tried at its exact value and just below it: 0.95 is still in the upper band
    // and 0.9499 falls to the next. The lower limits therefore belong to their bands.
    const std::pair<double, const char*> cases[] = {
        {1.0, " No apparent multicollinearity."},
        {0.95, " No apparent multicollinearity."},
        {0.9499, " Possible multicollinearity."},
        {0.8, " Possible multicollinearity."},
        {0.7999, " Probable multicollinearity."},
        {0.7, " Probable multicollinearity."},
        {0.6999, " Definite multicollinearity. Results are not reliable."},
        {0.0, " Definite multicollinearity. Results are not reliable."},
    };
    for (const auto& [t, verdict] : cases) {
        const std::vector<std::string> lines = MulticollinearityVerdict(t);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], verdict) << t;
        // A second line follows the verdict in the probable and definite bands, and is absent at
        // 0.8 and above.
        EXPECT_EQ(lines.size() == 2, t < 0.8) << t;
    }
}
