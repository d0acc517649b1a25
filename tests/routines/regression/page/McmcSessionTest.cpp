// The example session of the Poisson-Gamma regression: examples/regression.param
// (the example zones as primary file; Skewed (Poisson), Gamma, MCMC on the
// Regression I page) run by the program offscreen with the fixed seed. The
// posterior means are checked against MASS::glm.nb of the same zones
// (tools/verify/mcmc_reference.R), the tables against the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

// Holds the three figures of a report row that the tests compare; t and p are read past and
// dropped. The zero defaults stay in place for the fields behind one that can't be read.
struct Row {
    double mean = 0, sd = 0, mcError = 0;
};

// The coefficient rows of the report: "   %10s:  mean sd t p mc mc/sd gr".
std::map<std::string, Row> CoefficientRows(const std::string& report)
{
    // Stays empty when the report has no table heading, so the size or count assertions in the
    // tests catch a missing table before a row is used.
    std::map<std::string, Row> rows;
    std::istringstream in(report);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        // A CRLF report leaves the '\r' at the end, since getline removes just the '\n'. The empty
        // test has to come first, as back() needs at least one character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // With start position 0, rfind works as a prefix test. The heading has a colon itself, so
        // without the continue it would be parsed as a row called "Linear predictors".
        if (line.rfind("  Linear predictors:", 0) == 0) {
            table = true;
            continue;
        }
        if (!table)
            continue;
        // The first line after the heading that begins with five dashes ends the table. Later
        // report lines with a colon therefore never become rows.
        if (line.rfind("-----", 0) == 0)
            break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Removes the padding of the right-aligned name: "POPDEN" in a 10-wide field after three
        // blanks has 7 leading spaces, so 7 characters go and the key is "POPDEN".
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream values(line.substr(colon + 1));
        Row row;
        double t;
        std::string p;
        // p is read as a string because the column may hold text. Read as a double, such text
        // would put the stream into a failed state and leave mcError at 0, which would tighten the
        // tolerances built on it.
        values >> row.mean >> row.sd >> t >> p >> row.mcError;
        // A repeated name overwrites the earlier row, so rows.size() counts distinct names.
        rows[name] = row;
    }
    return rows;
}

} // namespace

TEST(McmcSession, TheExampleZonesThroughThePoissonGammaRegression)
{
    TestFolder folder;
    // Four levels up from the test data lies the folder that holds examples/. The path has to be
    // built here because the copied parameter file no longer sits next to the data it refers to.
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "tables");
    std::filesystem::create_directories(folder / "results");
    {
        // The inner block closes the stream, which flushes the parameter file to disk before
        // RunProgram starts. Binary mode writes the line endings just as they were read.
        std::ofstream out(folder / "regression.param", std::ios::binary);
        // Input paths are pointed at the source tree first and output paths at the test folder
        // second, so the folder's own path is never searched for "examples/". The inserted text
        // contains "examples/" again, so this relies on ReplaceAll not searching what it has just
        // put in.
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/regression.param"), "examples/", root + "/examples/"),
                          "output/regression", folder.Path());
    }
    // The script has to name the rewritten copy; with the original file the run would use the
    // unmodified paths.
    std::string script =
        ReplaceAll(ReadText(root + "/examples/regression.script"), "examples/regression.param", folder / "regression.param");
    script = ReplaceAll(script, "output/regression", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    // Everything below reads files that the run writes, so a failed run ends the test here and
    // shows the program's error text.
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "results/Regression.txt");
    // Each entry is searched for as a substring, so the blanks inside it are part of the check and
    // a shifted column fails. Df is 395 for 400 cases: 5 less, one more than the four
    // coefficients. EXPECT lets one run list each missing line.
    for (const char* line : {" DepVar:                            CRIMES", " N:                                 400",
                             " Df:                                395", " Sample number: ......... 1.",
                             " The number of cases: ......... 400.",
                             " Type of regression model:          Poisson - Gamma - no spatial autocorrelation",
                             " Method of estimation:              MCMC", " Number of iterations:              5000",
                             " Burn in:                           1000", " Block size:                        400",
                             " Number of samples:                 1", "  Exposure/offset variable:",
                             "           HH:          1.0",
                             "  Percentiles         0.5th        2.5th         5th         10th"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
    EXPECT_TRUE(std::filesystem::exists(folder / "results-window.png"));

    // MASS::glm.nb(CRIMES ~ POPDEN + INCOME + VACANT + offset(log(HH))).
    const struct {
        // The spelling is that of the report, since the name is the key into the map from
        // CoefficientRows.
        const char* name;
        double estimate, se;
    } expected[] = {{"Intercept", -4.9432977409, 0.2102561586},
                    {"POPDEN", 0.1128046430, 0.0144433111},
                    {"INCOME", -0.0202922235, 0.0036850456},
                    {"VACANT", 3.5682116676, 0.7786125726}};
    const auto rows = CoefficientRows(report);
    // Exactly four rows also shows that the offset line "HH:" was not picked up as a coefficient.
    ASSERT_EQ(rows.size(), 4u) << report;
    for (const auto& e : expected) {
        // Asserted first because at() throws on a missing key.
        ASSERT_EQ(rows.count(e.name), 1u) << e.name;
        const Row& row = rows.at(e.name);
        // The mean of a finite chain scatters by its Monte Carlo error, and a posterior mean is
        // not exactly the maximum likelihood estimate, so both get some room. For POPDEN with an
        // MC error of 0.0005 the limit would be 0.0015 + 0.00144 = 0.00294.
        EXPECT_NEAR(row.mean, e.estimate, 3 * row.mcError + 0.1 * e.se) << e.name;
    }

    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "tables/RegCoeffzones.dbf", true));
    // Four coefficients and FLAG. The loop below reads up to index 4, so a different count must
    // stop the test.
    ASSERT_EQ(coefficients.GetFieldCount(), 5);
    ASSERT_EQ(coefficients.GetRecordCount(), 1);
    // The table writes INTERCEPT in capitals and the report does not, hence two lists. Both follow
    // the column order, so the same index f serves the table and the lists.
    const char* names[] = {"INTERCEPT", "POPDEN", "INCOME", "VACANT", "FLAG"};
    const char* reportNames[] = {"Intercept", "POPDEN", "INCOME", "VACANT"};
    for (int f = 0; f < 5; ++f) {
        std::string name;
        int width, decimals;
        coefficients.GetFieldInfo(f, name, width, decimals);
        EXPECT_EQ(name, names[f]);
        // FLAG has no row in the report, and reportNames ends at index 3.
        if (f < 4) {
            // 5e-7 is half a unit of the sixth decimal, the most that rounding to six decimals can
            // change: 0.1128046 printed as 0.112805 is off by 4e-7.
            EXPECT_NEAR(coefficients.ReadDouble(0, f), rows.at(reportNames[f]).mean, 5e-7) << name;
        }
    }
    // FLAG is 0 for the models without a spatial term; the spatial test expects 1.
    EXPECT_EQ(coefficients.ReadValue(0, 4), 0);
    coefficients.Close();

    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "tables/RegOutzones.dbf", true));
    EXPECT_EQ(out.GetRecordCount(), 400);
    ASSERT_EQ(out.GetFieldCount(), 10);
    EXPECT_EQ(out.FindField("PREDICTED"), 8);
    EXPECT_EQ(out.FindField("RESIDUAL"), 9);
    // Checks the first, an inner and the last record. Column 3 is the observed count, 8 the
    // prediction and 9 the residual. The limit leaves room for three rounded values: with 5e-7 on
    // each, the sum can be off by 1.5e-6.
    for (int r : {0, 137, 399})
        EXPECT_NEAR(out.ReadDouble(r, 3) - out.ReadDouble(r, 8), out.ReadDouble(r, 9), 2e-6) << r;
    out.Close();
}

// The same zones through the normal regression (examples/regression_normal.script):
// the posterior means against statsmodels' OLS of the same zones
// (tools/verify/normal_mcmc_reference.py's model, CRIMES ~ POPDEN + INCOME +
// VACANT), the report variant and the two tables.
TEST(McmcSession, TheExampleZonesThroughTheNormalRegression)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "tables");
    // In this session the report goes to normal/ while the tables still go to tables/.
    std::filesystem::create_directories(folder / "normal");
    {
        std::ofstream out(folder / "regression.param", std::ios::binary);
        // This is the same parameter file as in the Poisson-Gamma test. The choice of the normal
        // model therefore comes from the script.
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/regression.param"), "examples/", root + "/examples/"),
                          "output/regression", folder.Path());
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/regression_normal.script"), "examples/regression.param",
                                    folder / "regression.param");
    script = ReplaceAll(script, "output/regression", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "normal/Regression.txt");
    // "0.18" is matched as the beginning of the number, so 0.18 followed by further digits passes
    // too.
    for (const char* line : {" Type of regression model:          OLS - normal dispersion - no spatial autocorrelation",
                             " R square:                          0.18", "      Model error estimates",
                             "  Exposure/offset variable:"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // These sections belong to the other report variants and must not appear for the normal model.
    for (const char* absent : {" Deviance:", " Pearson Chi-Square:", "      Dispersion tests", "ERROR"})
        EXPECT_EQ(report.find(absent), std::string::npos) << absent << "\n" << report;
    // statsmodels.api.OLS(CRIMES, add_constant(POPDEN, INCOME, VACANT)).fit().
    const struct {
        const char* name;
        double estimate, se;
    } expected[] = {{"Intercept", 1.9898045388, 0.5425997009},
                    {"POPDEN", 0.2694285023, 0.0365092304},
                    {"INCOME", -0.0488536891, 0.0096339941},
                    {"VACANT", 6.2830232829, 2.0171650634}};
    const auto rows = CoefficientRows(report);
    ASSERT_EQ(rows.size(), 4u) << report;
    for (const auto& e : expected) {
        ASSERT_EQ(rows.count(e.name), 1u) << e.name;
        // Same rule as for the Poisson-Gamma means: for the Intercept the part from the standard
        // error is 0.1 * 0.5426, about 0.054.
        EXPECT_NEAR(rows.at(e.name).mean, e.estimate, 3 * rows.at(e.name).mcError + 0.1 * e.se) << e.name;
    }
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "tables/RegCoeffzones.dbf", true));
    ASSERT_EQ(coefficients.GetFieldCount(), 5);
    // One coefficient is enough to tie the table to the report here; the first test goes through
    // the columns one by one.
    EXPECT_NEAR(coefficients.ReadDouble(0, 1), rows.at("POPDEN").mean, 5e-7);
    EXPECT_EQ(coefficients.ReadValue(0, 4), 0);
    coefficients.Close();
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "tables/RegOutzones.dbf", true));
    EXPECT_EQ(out.GetRecordCount(), 400);
    // Predictions are the linear predictor itself: observed - predicted = residual.
    for (int r : {0, 199, 399})
        EXPECT_NEAR(out.ReadDouble(r, 3) - out.ReadDouble(r, 8), out.ReadDouble(r, 9), 2e-6) << r;
    out.Close();
}

// The binary example zones through the logit regression
// (examples/regression_logit.param: "Binomial Logit (logistic)", the empty
// dispersion entry, MCMC): the report variant, the posterior means against
// statsmodels' Logit and R's glm of the same zones
// (tools/verify/mcmc_models_reference.py example), RegOut's probabilities
// and residuals, RegCoeff's means.
TEST(McmcSession, TheBinaryExampleZonesThroughTheLogitRegression)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "logit/tables");
    std::filesystem::create_directories(folder / "logit/results");
    {
        std::ofstream out(folder / "regression_logit.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/regression_logit.param"), "examples/",
                                     root + "/examples/"),
                          "output/regression", folder.Path());
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/regression_logit.script"),
                                    "examples/regression_logit.param", folder / "regression_logit.param");
    script = ReplaceAll(script, "output/regression", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "logit/results/Regression.txt");
    for (const char* line : {" DepVar:                            HIT", " N:                                 400",
                             " Type of regression model:          Logit - no spatial autocorrelation",
                             " Method of estimation:              MCMC", "      Dispersion tests",
                             " Adjusted deviance:", "G-R stat     Odds Ratio"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    for (const char* absent : {" DIC:", " Dispersion multiplier:", "ERROR", "Exposure/offset"})
        EXPECT_EQ(report.find(absent), std::string::npos) << absent << "\n" << report;

    // The coefficient rows after the head's rule of 123 "-": mean, sd,
    // t-value, p-value, MC error, MC error/std, G-R stat, odds ratio.
    std::map<std::string, std::vector<double>> rows;
    {
        // Parsed separately from CoefficientRows because this table starts at a rule instead of
        // the "Linear predictors" heading, and because all its columns are needed, the odds ratio
        // included.
        std::istringstream in(report);
        std::string line;
        bool table = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The whole line is compared, so the '\r' must be gone by now: with it the line has
            // 124 characters, the table never starts and the size check fails.
            if (line == std::string(123, '-')) {
                table = true;
                continue;
            }
            if (!table)
                continue;
            // Reached only by rules of another length than 123, because the test above takes those
            // first. The closing rule has to differ in length from the opening one for the table
            // to end here.
            if (line.rfind("-----", 0) == 0)
                break;
            const size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            name.erase(0, name.find_first_not_of(' '));
            std::istringstream values(line.substr(colon + 1));
            std::vector<double> row;
            std::string field;
            // "n.s." becomes NaN instead of being skipped, so the columns behind it keep their
            // index and the MC error stays at row[4]. Other text that doesn't start with a number
            // makes stod throw.
            while (values >> field)
                row.push_back(field == "n.s." ? std::nan("") : std::stod(field));
            rows[name] = row;
        }
    }
    // statsmodels Logit(...).fit(method="newton"); glm(binomial("logit"))
    // gives the same estimates.
    const struct {
        const char* name;
        double estimate, se;
    } expected[] = {{"Intercept", -0.2907442773, 0.5611769663},
                    {"POPDEN", 0.2641171641, 0.0393586272},
                    {"INCOME", -0.0490179793, 0.0104372407},
                    {"VACANT", 4.8503289295, 1.9912686151}};
    ASSERT_EQ(rows.size(), 4u) << report;
    for (const auto& e : expected) {
        ASSERT_EQ(rows.count(e.name), 1u) << e.name;
        const std::vector<double>& row = rows.at(e.name);
        // The checks below index up to row[7], the odds ratio, so all eight columns must be there.
        ASSERT_EQ(row.size(), 8u) << e.name;
        EXPECT_NEAR(row[0], e.estimate, 3 * row[4] + 0.1 * e.se) << e.name;
        // The posterior standard deviation may differ from the standard error by a quarter: for
        // POPDEN, 0.0394 allows about 0.0295 to 0.0492.
        EXPECT_NEAR(row[1], e.se, 0.25 * e.se) << e.name;
        // The odds ratio is exp of the mean, for POPDEN exp(0.2641) or about 1.302. The limit is
        // mostly relative because rounding in the printed mean grows with the ratio; the 1e-6
        // covers rounding of small ratios.
        EXPECT_NEAR(row[7], std::exp(row[0]), 1e-5 * std::exp(row[0]) + 1e-6) << e.name;
    }

    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "logit/tables/RegCoeffzones.dbf", true));
    ASSERT_EQ(coefficients.GetFieldCount(), 5);
    const char* reportNames[] = {"Intercept", "POPDEN", "INCOME", "VACANT"};
    // Kept after the table is closed, for recomputing the predictions below.
    double b[4];
    for (int f = 0; f < 4; ++f) {
        b[f] = coefficients.ReadDouble(0, f);
        EXPECT_NEAR(b[f], rows.at(reportNames[f])[0], 5e-7) << reportNames[f];
    }
    EXPECT_EQ(coefficients.ReadValue(0, 4), 0);
    coefficients.Close();

    // RegOut: PREDICTED is p at the posterior means, RESIDUAL y - p.
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "logit/tables/RegOutzones.dbf", true));
    EXPECT_EQ(out.GetRecordCount(), 400);
    const int predicted = out.FindField("PREDICTED");
    const int residual = out.FindField("RESIDUAL");
    // A negative index is taken as a column that was not found; it must not reach ReadDouble.
    ASSERT_GE(predicted, 0);
    ASSERT_GE(residual, 0);
    for (int r : {0, 137, 399}) {
        // Columns 4, 5 and 6 of RegOut hold POPDEN, INCOME and VACANT, in the order of b[1] to
        // b[3].
        const double eta = b[0] + b[1] * out.ReadDouble(r, 4) + b[2] * out.ReadDouble(r, 5) + b[3] * out.ReadDouble(r, 6);
        // The inverse logit: eta = 0 gives 0.5, eta = 1 about 0.731. Its slope is at most 0.25, so
        // rounding in the stored coefficients reaches p reduced to a quarter or less.
        const double p = 1.0 / (1.0 + std::exp(-eta));
        EXPECT_NEAR(out.ReadDouble(r, predicted), p, 1e-5) << r;
        EXPECT_NEAR(out.ReadDouble(r, residual), out.ReadDouble(r, 3) - out.ReadDouble(r, predicted), 2e-6) << r;
    }
    out.Close();
}

// The zones with a spatial field through the spatial Poisson-Gamma regression
// (examples/regression_spatial.script: CAR, then SAR, each into a folder of its
// own). The slopes against MASS::glm.nb of the same zones with the field they
// were drawn with as part of the offset (tools/verify/spatial_example_reference.R):
// the models differ, so within three Monte Carlo errors and one standard error;
// the tables against the report; PREDICTED is HH exp(x b + Phi) at the means.
TEST(McmcSession, TheZonesWithASpatialFieldThroughTheSpatialRegressionCarThenSar)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // Each model has its own parameter file, but one script and one program run serve both.
    for (const char* name : {"regression_spatial.param", "regression_spatial_sar.param"}) {
        std::ofstream out(folder / name, std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/" + name), "examples/", root + "/examples/"),
                          "output/regression", folder.Path());
    }
    std::string script = ReadText(root + "/examples/regression_spatial.script");
    // The two replacements can't interfere: ".param" follows "spatial" directly in the first name,
    // so it is not contained in the "_sar" name.
    script = ReplaceAll(script, "examples/regression_spatial.param", folder / "regression_spatial.param");
    script = ReplaceAll(script, "examples/regression_spatial_sar.param", folder / "regression_spatial_sar.param");
    script = ReplaceAll(script, "output/regression", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;

    // The Intercept is left out on purpose. The predictor adds Intercept and Phi, so a constant
    // can move from one to the other without changing a prediction, and only the slopes compare
    // directly.
    const struct {
        const char* name;
        double estimate, se;
    } expected[] = {{"POPDEN", 0.0734583984, 0.0142359736},
                    {"INCOME", -0.0200004977, 0.0038132070},
                    {"VACANT", 3.4352925925, 0.7885673570}};
    const struct {
        const char* folder;
        const char* model;
    } forms[] = {{"spatial/car", "Poisson-Gamma-CAR"}, {"spatial/sar", "Poisson-Gamma-SAR"}};
    for (const auto& form : forms) {
        // Adds the model name to failure messages of this pass. A failed ASSERT leaves the whole
        // test, so if CAR fails that way SAR is not checked.
        SCOPED_TRACE(form.model);
        const std::string report = ReadText(folder / (std::string(form.folder) + "/results/Spatial regression.txt"));
        for (const std::string& line :
             {std::string(" Type of regression model:          ") + form.model, std::string(" N:                                 400"),
              std::string(" Distance decay function:           Negative exponential"),
              std::string(" Number of iterations:              5000"), std::string("  (Alpha: defined)           -1.000000 Miles"),
              std::string(" Condition number of distance matrix:")})
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
        const auto rows = CoefficientRows(report);
        for (const auto& e : expected) {
            ASSERT_EQ(rows.count(e.name), 1u) << e.name << "\n" << report;
            // A full standard error here, against a tenth in the other tests: for POPDEN 0.0142
            // instead of 0.0014.
            EXPECT_NEAR(rows.at(e.name).mean, e.estimate, 3 * rows.at(e.name).mcError + e.se) << e.name;
        }
        // Phi and Intercept have no reference value, but the table check below looks both up with
        // at(), which needs them present.
        ASSERT_EQ(rows.count("(Phi)"), 1u) << report;
        ASSERT_EQ(rows.count("Intercept"), 1u) << report;
        const char* reportNames[] = {"Intercept", "POPDEN", "INCOME", "VACANT", "(Phi)"};
        double b[5];

        CDbfFile coefficients;
        ASSERT_TRUE(coefficients.Open(folder / (std::string(form.folder) + "/RegCoeffzones.dbf"), true));
        // One field more than for the other models: PHI stands between the slopes and FLAG, which
        // moves FLAG from index 4 to 5.
        ASSERT_EQ(coefficients.GetFieldCount(), 6);
        ASSERT_EQ(coefficients.GetRecordCount(), 1);
        EXPECT_EQ(coefficients.FindField("PHI"), 4);
        EXPECT_EQ(coefficients.FindField("FLAG"), 5);
        for (int f = 0; f < 5; ++f) {
            b[f] = coefficients.ReadDouble(0, f);
            // The limit is absolute up to a size of 1 and relative above it: 5e-6 for a slope of
            // 0.07, about 1.7e-5 for one of 3.44.
            EXPECT_NEAR(b[f], rows.at(reportNames[f]).mean, 5e-6 * std::max(1.0, std::fabs(b[f]))) << reportNames[f];
        }
        EXPECT_EQ(coefficients.ReadValue(0, 5), 1);
        coefficients.Close();

        CDbfFile out;
        ASSERT_TRUE(out.Open(folder / (std::string(form.folder) + "/RegOutzones.dbf"), true));
        EXPECT_EQ(out.GetRecordCount(), 400);
        const int predicted = out.FindField("PREDICTED");
        const int residual = out.FindField("RESIDUAL");
        // The positions are the same as in the Poisson-Gamma test; PHI adds a column to the
        // coefficient table and none before PREDICTED here.
        ASSERT_EQ(predicted, 8);
        ASSERT_EQ(residual, 9);
        for (int r : {0, 211, 399}) {
            // Phi enters as one constant, b[4], with no column of its own to multiply.
            const double eta =
                b[0] + b[1] * out.ReadDouble(r, 4) + b[2] * out.ReadDouble(r, 5) + b[3] * out.ReadDouble(r, 6) + b[4];
            // Column 7 is HH. Multiplying by it equals adding log(HH) to eta, an offset with
            // coefficient 1: HH = 200 and eta = -5 give 200 * 0.006738, about 1.348.
            EXPECT_NEAR(out.ReadDouble(r, predicted), out.ReadDouble(r, 7) * std::exp(eta), 1e-4) << r;
            EXPECT_NEAR(out.ReadDouble(r, residual), out.ReadDouble(r, 3) - out.ReadDouble(r, predicted), 2e-6) << r;
        }
        out.Close();
    }
}
