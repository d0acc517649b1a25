// The logit and Conway-Maxwell Poisson regressions by Markov chain Monte
// Carlo: the stable logit density, the binomial Pearson chi-square and the
// deviance, the log normaliser of the Conway-Maxwell Poisson model (summed
// in log space past count 170), its moments and saturated rates, the
// full-conditional sampler, the routines' report variants (golden one-block
// reports), the tables, and the posterior means against statsmodels, R's glm
// and a scipy maximum of the exact likelihood
// (tools/verify/mcmc_models_reference.py and .R).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/regression/CalcRegressionCOMPoisson.h"
#include "routines/regression/CalcRegressionLogit.h"
#include "routines/regression/ComPoissonModel.h"
#include "routines/regression/LogitModel.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/routines/regression/RegressionRowsSupport.h"
#include "tests/support/TestFolder.h"

using namespace mcmctest;

namespace {

// Baseline settings shared by the tests: 300 iterations with 100 burned in leave 200 kept draws. A
// table of up to 6,000 records runs as one block, so the block size and the number of samples
// matter when a test lowers the threshold. The independents must be named X1, X2 and so on in the
// table.
CRegressionSettings Settings(const std::string& path, int independents)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dependentType = DependentType::Logit;
    s.dispersion = Dispersion::Last;
    s.dataFileName = path;
    s.dependentVariable = "Y";
    for (int j = 1; j <= independents; ++j)
        s.independentVariables.push_back("X" + std::to_string(j));
    s.iterations = 300;
    s.burnIn = 100;
    s.blockSize = 400;
    s.blockThreshold = 6000;
    s.samplesDrawn = 25;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// The logit

TEST(LogitModel, LnOnePlusExpStaysFiniteAtEveryPredictor)
{
    const struct {
        double eta, expected;
    } cases[] = {{-800.0, 0.0},
                 {-30.0, std::log1p(std::exp(-30.0))},
                 {0.0, std::log(2.0)},
                 {30.0, 30.0 + std::log1p(std::exp(-30.0))},
                 // Plain exp overflows from about 709.8 on.
                 {710.0, 710.0},
                 {1000.0, 1000.0}};
    // The tolerance is absolute up to eta = 1 and relative above it. At 1000 it is 1e-12, since
    // neighbouring doubles there already lie about 1e-13 apart.
    for (const auto& c : cases) {
        EXPECT_TRUE(std::isfinite(LogOnePlusExp(c.eta))) << c.eta;
        EXPECT_NEAR(LogOnePlusExp(c.eta), c.expected, 1e-15 * std::max(1.0, c.eta)) << c.eta;
    }
    // A trial value that pushes eta past 709 has a finite density, far below
    // the density at the current value.
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CLogitModel model(pool);
    CMcmcBlock block;
    block.n = 2;
    block.columns = {{1, 1}, {1, 2}};
    block.y = {0, 1};
    block.exposure = {1, 1};
    model.SetBlock(block);
    const double far = model.LogCondDensity(1, 800.0);
    EXPECT_TRUE(std::isfinite(far));
    // v sum x y - sum ln(1 + e^eta) at b = (0, 800): 1600 - (800 + 1600).
    EXPECT_NEAR(far, -800.0, 1e-9);
    // With both coefficients 0 the density is -2 ln 2, about -1.386, against -800 at the far
    // value. The sampler can therefore reject the far value by an ordinary comparison, which an
    // infinity or a NaN would spoil.
    EXPECT_GT(model.LogCondDensity(1, 0.0), far);
}

TEST(LogitModel, PearsonUsesTheBinomialVarianceAndTheDevianceOnlyZeroAndOne)
{
    // The term is (y - p)^2 / (p (1 - p)). For p = 0.8 an observed 1 adds 0.04 / 0.16 = 0.25 and
    // an observed 0 adds 0.64 / 0.16 = 4. At p = 0 or 1 the divisor is 0, so the record has to be
    // skipped.
    const struct {
        double y, p, pearson;
    } cases[] = {{1, 0.8, 0.04 / 0.16},  {0, 0.8, 0.64 / 0.16}, {1, 0.5, 1.0},
                 // p = 0 or 1 (a predictor below -700 or above 700) adds nothing.
                 {1, 0.0, 0.0},          {0, 1.0, 0.0},
                 // Another dependent value is used as it is.
                 {2, 0.5, 2.25 / 0.25}};
    for (const auto& c : cases)
        EXPECT_NEAR(LogitPearson({c.y}, {c.p}), c.pearson, 1e-14) << c.y << " " << c.p;
    const double eta = 0.4;
    // The deviance is -2 ln of the probability of what was observed. At eta = 0.4 it is about
    // 1.826 for y = 0 and 1.026 for y = 1.
    EXPECT_NEAR(LogitDeviance({0}, {eta}), 2 * std::log1p(std::exp(eta)), 1e-14);
    EXPECT_NEAR(LogitDeviance({1}, {eta}), 2 * std::log((1 + std::exp(eta)) / std::exp(eta)), 1e-14);
    // The saturated model is defined for 0 and 1, so other values add nothing to the deviance. The
    // log-likelihood below still takes them through y eta - ln(1 + e^eta): for y = 2 that is 0.8 -
    // 0.913 = -0.113.
    EXPECT_EQ(LogitDeviance({2}, {eta}), 0.0);
    EXPECT_EQ(LogitDeviance({-1}, {eta}), 0.0);
    EXPECT_NEAR(LogitLogLikelihood({2}, {eta}), 2 * eta - std::log1p(std::exp(eta)), 1e-14);
    EXPECT_NEAR(LogitLogLikelihood({0}, {-1000.0}), 0.0, 1e-300);
}

TEST(McmcLogitRegression, PosteriorMeansAgreeWithStatsmodelsAndGlm)
{
    TestFolder folder;
    const std::string path = folder / "logit.dbf";
    WriteTable(path, FixtureColumns("logit_2000.csv"));
    CRegressionSettings s = Settings(path, 4);
    // K = 2,048 kept draws.
    s.iterations = 3000;
    s.burnIn = 952;
    const RoutineRun routine = RunRoutine(kMcmcRegressionLogitRoutine, s);
    const auto lines = routine.lines;
    ASSERT_TRUE(routine.result.computed) << routine.result.message;
    const CPosteriorSummary& summary = routine.result.summary;
    // statsmodels Logit(y, X).fit(method="newton") and glm(binomial("logit")):
    // the same estimates; the standard errors agree to 1e-8.
    const double estimate[5] = {-1.0669359590, 0.7374367538, 0.5338181991, -0.6196867445, 0.9721030376};
    const double se[5] = {0.1413856510, 0.0600524916, 0.0507711778, 0.0430171935, 0.1129093312};
    for (int j = 0; j < 5; ++j) {
        // Row 0 is reserved for the dispersion, so coefficient j stands in row j + 1, with the
        // intercept first.
        const CSummaryRow& row = summary.Row(j + 1);
        // Two allowances are added: three Monte Carlo errors for the finite chain, and a tenth of
        // the standard error because a posterior mean need not equal the maximum of the
        // likelihood. For the intercept the second part is 0.014.
        EXPECT_NEAR(row[SUM_MEAN], estimate[j], 3 * row[SUM_MC_ERROR] + 0.1 * se[j]) << j;
        EXPECT_NEAR(row[SUM_SD], se[j], 0.25 * se[j]) << j;
    }
    // The dispersion's row stays empty.
    EXPECT_EQ(summary.Row(0)[SUM_MEAN], 0.0);
    EXPECT_EQ(summary.Row(0)[SUM_SD], 0.0);
    // At this run's posterior means (the script's "logit-at" mode with the
    // means below): LL, deviance and Pearson with the binomial variance.
    const auto& b = routine.result.means;
    ASSERT_EQ(b.size(), 5u);
    const double means[5] = {-1.0671691697216512, 0.74083729704334356, 0.53369991057475485, -0.62163236957268131,
                             0.97741767921511902};
    // The fit figures below were computed at exactly these means, so this check comes first. If
    // the order or number of random draws changes, the means move and the reference figures must
    // be computed again.
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(b[static_cast<size_t>(j)], means[j], 1e-9) << j;
    const CCountFit& fit = routine.result.fit;
    EXPECT_NEAR(fit.logLikelihood, -991.2326657688, 1e-6);
    EXPECT_NEAR(fit.deviance, 1982.4653315375, 1e-6);
    EXPECT_NEAR(fit.pearson, 2099.0646293251, 1e-6);
    // glm's logLik at its maximum is at most a hair above ours; AIC counts
    // k + 1 parameters, two more than glm's AIC (1992.4587930706) counts
    // beyond the difference of the log-likelihoods.
    EXPECT_LE(fit.logLikelihood, -991.2293965353 + 1e-9);
    // The count is five coefficients and one more, so AIC is 2 x 6 - 2 LL. glm counts five, which
    // leaves a difference of 2 once both use the same log-likelihood.
    EXPECT_NEAR(fit.aic - (1992.4587930706 + 2.0 * (-991.2293965353 - fit.logLikelihood)), 2.0, 1e-6);
    EXPECT_NEAR(fit.bic, std::log(2000.0) * 6 - 2 * fit.logLikelihood, 1e-9);
    // Predictions are probabilities; residuals y - p.
    for (size_t i : {0u, 1u, 1999u}) {
        const double p = routine.result.predicted[i];
        EXPECT_GT(p, 0.0);
        EXPECT_LT(p, 1.0);
        EXPECT_DOUBLE_EQ(routine.result.residuals[i], routine.result.data.y[i] - p);
    }
    EXPECT_TRUE(Has(lines, " Type of regression model:          Logit - no spatial autocorrelation"));
}

TEST(McmcLogitRegression, TheReportHasTheOddsRatioColumnAndNoDic)
{
    TestFolder folder;
    const std::string path = folder / "logit.dbf";
    WriteTable(path, FixtureColumns("logit_2000.csv", 600));
    SeedScope seed(kChainSeed);
    // The same 600 records go through both layouts: below the threshold of 6000 they form one
    // block, above the threshold of 500 three samples are drawn. The second layout has three more
    // columns, for the adjusted deviation, t-value and p-value.
    const struct {
        int threshold;
        int blocks;
        const char* head;
        size_t rule;
        size_t columns;
    } cases[] = {
        {6000, 1,
         "                       Mean         Std        t-value      p-value     MC error     std          G-R stat     "
         "Odds Ratio",
         123, 8},
        {500, 3,
         "                       Mean         Std        t-value      p-value     Adj_Std      t-value      p-value      "
         "MC error     std          G-R stat   Odds Ratio",
         160, 11},
    };
    for (const auto& c : cases) {
        CRegressionSettings s = Settings(path, 4);
        s.blockThreshold = c.threshold;
        s.samplesDrawn = c.blocks;
        s.expandedOutput = true;
        const RoutineRun routine = RunRoutine(kMcmcRegressionLogitRoutine, s);
        const auto lines = routine.lines;
        ASSERT_TRUE(routine.result.computed) << routine.result.message;
        EXPECT_EQ(routine.result.blocks, c.blocks);
        EXPECT_FALSE(HasStart(lines, " DIC:"));
        EXPECT_TRUE(HasStart(lines, " Deviance:"));
        EXPECT_TRUE(HasStart(lines, " Pearson Chi-Square:"));
        EXPECT_FALSE(HasStart(lines, " Dispersion multiplier:"));
        EXPECT_FALSE(HasStart(lines, " Inverse dispersion multiplier:"));
        // The checks go by position after the heading: two lines of tests and then an empty one. A
        // further test printed in this section would fail the last of them.
        const auto tests = std::find(lines.begin(), lines.end(), "      Dispersion tests");
        ASSERT_NE(tests, lines.end());
        EXPECT_EQ((tests + 1)->rfind(" Adjusted deviance:", 0), 0u);
        EXPECT_EQ((tests + 2)->rfind(" Adjusted Pearson Chi-Square:", 0), 0u);
        EXPECT_EQ(*(tests + 3), "");
        // The table is found by its exact heading and read by offset: the rule at +1, the five
        // coefficient rows from +2 to +6 and the closing rule at +7. A different number of
        // independents would shift the last offset.
        const auto head = std::find(lines.begin(), lines.end(), c.head);
        ASSERT_NE(head, lines.end());
        EXPECT_EQ(*(head + 1), std::string(c.rule, '-'));
        // The intercept row first, then the independents; each row ends
        // with exp(mean).
        const auto& means = routine.result.means;
        for (int r = 0; r < 5; ++r) {
            // The label takes 15 characters: three spaces, the name right-aligned in ten, a colon
            // and a space. Cutting there keeps the digit of a name such as X1 out of the values.
            const std::string& row = *(head + 2 + r);
            EXPECT_EQ(row.substr(0, 15), r == 0 ? "    Intercept: " : "           X" + std::to_string(r) + ": ");
            // Splitting at blanks counts the filled columns whether a p-value is printed as a
            // number or as "n.s.", since both are one word.
            std::istringstream values(row.substr(15));
            std::vector<std::string> fields;
            std::string field;
            while (values >> field)
                fields.push_back(field);
            ASSERT_EQ(fields.size(), c.columns) << row;
            // The tolerance is half a unit of the sixth decimal, the most that rounding to six
            // decimals can change.
            EXPECT_NEAR(std::stod(fields.back()), std::exp(means[static_cast<size_t>(r)]), 5e-7) << row;
        }
        // The closing rule before the percentiles keeps the table's old width.
        EXPECT_EQ(*(head + 7), std::string(c.blocks > 1 ? 150 : 110, '-'));
        EXPECT_EQ(HasStart(lines, " Estimates:                         case-weighted"), c.blocks > 1);
    }
}

// The exposure stays out of the chain for the logit and scales the odds when the predictions are
// made. The test runs the same table without and with it and compares what must stay equal and
// what must change.
TEST(McmcLogitRegression, ExposureEntersOnlyThePredictions)
{
    TestFolder folder;
    const std::string path = folder / "small.dbf";
    // Dependent values other than 0 and 1 (2, and -1.5 cut to -1) are
    // used as they are; X1 of 8000 puts eta far below -700.
    WriteTable(path, {{"Y", CDbfFile::FIELD_DECIMAL, {"1", "0", "2", "1", "0", "-1.5", "1", "0", "1", "0"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"0.5", "-1", "0.2", "1.5", "-0.3", "0.1", "2", "-2", "0.7", "8000"}},
                      {"T", CDbfFile::FIELD_DECIMAL, {"1", "2", "0.5", "3", "1", "1", "2", "4", "0.25", "1"}}});
    CRegressionSettings s = Settings(path, 1);
    s.iterations = 400;
    const CMcmcRegressionResult plain = Statistic<CMcmcLogitVariant>(s);
    ASSERT_TRUE(plain.computed) << plain.message;
    EXPECT_EQ(plain.data.y, (std::vector<double> {1, 0, 2, 1, 0, -1, 1, 0, 1, 0}));
    s.exposure = true;
    s.exposureVariable = "T";
    const RoutineRun exposed = RunRoutine(kMcmcRegressionLogitRoutine, s);
    const auto lines = exposed.lines;
    ASSERT_TRUE(exposed.result.computed) << exposed.result.message;
    // The same chains; different predictions.
    EXPECT_EQ(exposed.result.means, plain.means);
    EXPECT_EQ(exposed.result.fit.logLikelihood, plain.fit.logLikelihood);
    EXPECT_EQ(exposed.result.fit.deviance, plain.fit.deviance);
    // Pearson's sum is taken over the predicted probabilities, which the exposure changes. The
    // log-likelihood and the deviance follow from the predictor without the exposure, so they stay
    // the same.
    EXPECT_NE(exposed.result.fit.pearson, plain.fit.pearson);
    EXPECT_NE(exposed.result.predicted[1], plain.predicted[1]);
    const auto& b = plain.means;
    // This is a precondition for the last record: with a slope below -0.1, X1 = 8000 adds less
    // than -800 to the predictor, which takes it past the limit of -700.
    ASSERT_LT(b[1], -0.1);
    for (size_t i = 0; i < 9; ++i) {
        // The exposure multiplies the odds and not the probability, so the prediction stays below
        // 1. Odds of 0.5 with an exposure of 2 become 1, and p goes from 1/3 to 1/2. The loop
        // leaves out the tenth record, whose p is cut to 0.
        const double odds = std::exp(b[0] + b[1] * plain.data.x[0][i]) * exposed.result.data.rawExposure[i];
        EXPECT_NEAR(exposed.result.predicted[i], odds / (1 + odds), 1e-12) << i;
    }
    // eta below -700: p = 0, left out of Pearson's sum.
    EXPECT_EQ(plain.predicted[9], 0.0);
    std::vector<double> p = plain.predicted;
    // The recomputation uses the predictions with the exact 0 of the last record. Its divisor p (1
    // - p) is 0, so the sum stays finite because that record is skipped.
    EXPECT_NEAR(plain.fit.pearson, LogitPearson(plain.data.y, p), 1e-12);
    EXPECT_TRUE(std::isfinite(plain.fit.pearson));
    EXPECT_TRUE(Has(lines, "  Exposure/offset variable:"));
    // An exposure of 0 is refused as for the counts.
    WriteTable(path, {{"Y", CDbfFile::FIELD_DECIMAL, {"1", "0", "1"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"0.5", "-1", "0.2"}},
                      {"T", CDbfFile::FIELD_DECIMAL, {"1", "0", "2"}}});
    // The settings still name T as the exposure while the file under the same path now has a 0 in
    // its second record. The run must stop with the message and leave the result uncomputed.
    const CMcmcRegressionResult zero = Statistic<CMcmcLogitVariant>(s);
    EXPECT_EQ(zero.message,
        "The offset/exposure variable has a 0 for one or more records. The offset/exposure "
        "variable cannot have the value 0.");
    EXPECT_FALSE(zero.computed);
}

// Each case changes one setting of a valid baseline and gives the lines with which the report must
// end. Missing choices, a missing field, text in a numeric column and a table without usable
// records all leave the result uncomputed.
TEST(McmcLogitRegression, FailuresOfTheSettingsAndOfTheReading)
{
    TestFolder folder;
    const std::string path = folder / "small.dbf";
    // The text "x" in the dependent column is what the non-numeric case relies on. The cases
    // before it fail earlier, so they can use the same table.
    WriteTable(path, {{"Y", CDbfFile::FIELD_TEXT, {"1", "0", "x"}}, {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3"}},
                      {"PX", CDbfFile::FIELD_DECIMAL, {"5", "5", "5"}}});
    const std::string clean = folder / "clean.dbf";
    // The numbers here are valid, but PX is 5 in all three records. Naming 5 as the missing value
    // of the X column therefore drops them all, which reaches the case of no valid record without
    // any bad text.
    WriteTable(clean, {{"Y", CDbfFile::FIELD_TEXT, {"1", "0", "1"}}, {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3"}},
                       {"PX", CDbfFile::FIELD_DECIMAL, {"5", "5", "5"}}});
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    const struct {
        const char* what;
        // The change is applied to a fresh copy of the settings, so no case inherits anything from
        // the one before it.
        std::function<void(CRegressionSettings&)> change;
        // An empty tail stands for the burn-in case, whose message is looked for by its beginning
        // instead of being compared at the end of the report.
        std::vector<std::string> tail;
    } cases[] = {
        {"no dependent", [](CRegressionSettings& s) { s.dependentVariable.clear(); },
         {"", "    Error!  No dependent variable chosen."}},
        {"burn-in", [](CRegressionSettings& s) { s.burnIn = s.iterations; }, {}},
        {"exposure without a variable",
         [](CRegressionSettings& s) {
             s.exposure = true;
             s.exposureVariable.clear();
         },
         {banner, "Select an exposure variable or uncheck the exposure/offset box"}},
        {"no data file", [](CRegressionSettings& s) { s.dataFileName.clear(); }, {banner, "Data file is empty."}},
        {"missing field", [](CRegressionSettings& s) { s.independentVariables = {"NOPE"}; },
         {banner, "No selected field."}},
        {"non-numeric", [](CRegressionSettings&) {},
         {banner, "Non-numerical values have been found in the selected fields.", "Clean before running the routine."}},
        {"no valid record",
         [&](CRegressionSettings& s) {
             s.dataFileName = clean;
             s.xColumn = "PX";
             s.xMissingRule = "5";
         },
         {" DepVar:                            Y", " N:                                 0",
          " Df:                                -3", " Records skipped (X or Y missing):  3", banner,
          "No valid records."}},
    };
    for (const auto& c : cases) {
        CRegressionSettings s = Settings(path, 1);
        c.change(s);
        const RoutineRun routine = RunRoutine(kMcmcRegressionLogitRoutine, s);
        const auto lines = WithoutTimes(routine.lines);
        EXPECT_FALSE(routine.result.computed) << c.what;
        if (c.tail.empty()) {
            EXPECT_TRUE(HasStart(lines, "    Error! The number of iterations must be greater")) << c.what;
            continue;
        }
        ASSERT_GE(lines.size(), c.tail.size()) << c.what;
        // Comparing the end of the report also shows that nothing is printed after the error. The
        // Df of -3 in the last case follows from 0 records less two coefficients and one.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << c.what;
        // Errors found while reading carry the banner, and the settings check writes lines that
        // begin with "Error!". A report must not show both for one failure.
        if (c.tail[0] == banner) {
            EXPECT_FALSE(HasStart(lines, "    Error!")) << c.what;
        }
    }
    // The Conway-Maxwell Poisson routine reports the reading the same way,
    // without the reader's " Df:" line.
    CRegressionSettings s = Settings(clean, 1);
    s.xColumn = "PX";
    s.xMissingRule = "5";
    const RoutineRun com = RunRoutine(kMcmcRegressionComPoissonRoutine, s);
    const auto lines = WithoutTimes(com.lines);
    // The last three lines go straight from the skipped records to the banner. With the logit's
    // reader a Df line would stand before the skipped records.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{" Records skipped (X or Y missing):  3", banner, "No valid records."}));
    EXPECT_FALSE(HasStart(lines, " Df:"));
}

TEST(McmcLogitRegression, TheTablesHoldTheProbabilitiesAndTheMeans)
{
    TestFolder folder;
    const std::string path = folder / "logit.dbf";
    WriteTable(path, FixtureColumns("logit_2000.csv", 200));
    CRegressionSettings s = Settings(path, 4);
    // Both outputs may be given the same name, because the routine puts RegOut and RegCoeff in
    // front of it and so writes two files.
    s.resultOutput = COutputSelection(128, folder / "model.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "model.dbf");
    const RoutineRun run = RunRoutine(kMcmcRegressionLogitRoutine, s);
    const CMcmcRegressionResult& routine = run.result;
    ASSERT_TRUE(routine.computed) << routine.message;
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "RegOutmodel.dbf", true));
    ASSERT_EQ(out.GetRecordCount(), 200);
    const int predicted = out.FindField("PREDICTED");
    const int residual = out.FindField("RESIDUAL");
    ASSERT_GE(predicted, 0);
    // The first, a middle and the last of the 200 records show that the rows keep the order of the
    // input.
    for (int r : {0, 57, 199}) {
        EXPECT_NEAR(out.ReadDouble(r, predicted), routine.predicted[static_cast<size_t>(r)], 1e-6);
        // Field 0 holds the dependent variable. The residual and the prediction are rounded
        // separately when they are stored, so the tolerance is twice that of one field.
        EXPECT_NEAR(out.ReadDouble(r, residual), out.ReadDouble(r, 0) - out.ReadDouble(r, predicted), 2e-6);
    }
    out.Close();
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "RegCoeffmodel.dbf", true));
    // Five fields hold the intercept and the four slopes. The sixth comes after them and stays 0,
    // as the logit estimates no dispersion.
    ASSERT_EQ(coefficients.GetFieldCount(), 6);
    for (int f = 0; f < 5; ++f)
        EXPECT_NEAR(coefficients.ReadDouble(0, f), routine.means[static_cast<size_t>(f)], 1e-11);
    EXPECT_EQ(coefficients.ReadValue(0, 5), 0);
    coefficients.Close();
}

TEST(McmcLogitRegression, TheOneBlockReportEqualsItsGoldenFile)
{
    TestFolder folder;
    const std::string path = folder / "logit.dbf";
    WriteTable(path, FixtureColumns("logit_2000.csv", 120));
    CRegressionSettings s = Settings(path, 4);
    s.iterations = 400;
    s.expandedOutput = true;
    // The whole report is compared, so a change in the draws, in a column format or in the order
    // of the lines shows here. The golden file then has to be renewed on purpose, together with
    // the reason for the change.
    ExpectGolden(WithoutTimes(RunRoutine(kMcmcRegressionLogitRoutine, s).lines), "logit_one_block_report.txt");
}

// ---------------------------------------------------------------------------
// The Conway-Maxwell Poisson model

TEST(ComPoissonNormaliser, AgreesWithADirectSumInLogSpace)
{
    // nu, eta = ln mu, ln S, mean, variance: a 2,000-term
    // scipy.special.logsumexp and numpy over the same terms.
    const double cases[][5] = {
        {0.5, -6.9077552789821368, 0.0318309765438574, 0.0320402726056897, 0.0324610628615287},
        {0.5, -0.69314718055994529, 0.823506412523607, 0.953298679370791, 1.24049328570873},
        {0.5, 1.0986122886681096, 2.54887741119577, 3.56328813305711, 5.95882076298982},
        {0.5, 3.2188758248682006, 14.1081484963297, 25.5054887451081, 49.9877688382068},
        {0.5, 5.0751738152338266, 82.0744432027319, 160.500791267402, 319.998396906715},
        {0.5, 5.7037824746562009, 152.23177944155, 300.500419481946, 599.999155329003},
        {1.0, -6.9077552789821368, 0.00100000000000004, 0.001, 0.001},
        {1.0, -0.69314718055994529, 0.5, 0.5, 0.5},
        {1.0, 1.0986122886681096, 3, 3, 3},
        {1.0, 3.2188758248682006, 25, 25, 25},
        {1.0, 5.0751738152338266, 160, 160, 160.000000000001},
        {1.0, 5.7037824746562009, 300, 299.999999999995, 299.999999999994},
        {2.0, -6.9077552789821368, 9.99999749940042e-07, 9.99999500000333e-07, 9.99999000001e-07},
        {2.0, -0.69314718055994529, 0.235914358507179, 0.223194982948267, 0.200183999586723},
        {2.0, 1.0986122886681096, 4.20818512507598, 2.73707791305874, 1.50840449784598},
        {2.0, 3.2188758248682006, 47.1275755018718, 24.7487241844625, 12.5006512414038},
        {2.0, 5.0751738152338266, 316.197292206246, 159.749804074148, 80.0000982711113},
        {2.0, 5.7037824746562009, 595.882805146434, 299.749895659276, 150.000052257628},
    };
    // S is the sum over the counts y of (e^(eta y) / y!)^nu. With nu = 2 and e^eta = 0.5 the first
    // terms are 1 + 0.25 + 0.015625 + 0.000434, whose logarithm is 0.2359, as in the table. With
    // nu = 1 the sum is e^mu, so ln S is mu itself.
    CComPoissonNormaliser normaliser;
    for (const auto& c : cases) {
        // The object keeps nu while eta is passed with each call, so nu must be set before LogS or
        // Moments is asked for.
        normaliser.SetNu(c[0]);
        const CComPoissonMoments m = normaliser.Moments(c[1]);
        EXPECT_NEAR(normaliser.LogS(c[1]), c[2], 1e-12 * std::max(1.0, c[2])) << c[0] << " " << c[1];
        EXPECT_NEAR(m.logS, c[2], 1e-12 * std::max(1.0, c[2])) << c[0] << " " << c[1];
        // Mean and variance have relative tolerances, because the cases run from about 1e-6 to
        // 600. An absolute one would let the smallest pass with no correct digit.
        EXPECT_NEAR(m.mean, c[3], 1e-10 * c[3]) << c[0] << " " << c[1];
        EXPECT_NEAR(m.variance, c[4], 1e-9 * c[4]) << c[0] << " " << c[1];
    }
    // Counts of 170 and more lie inside the sum: with nu = 1 it is e^lambda
    // (the table's mu = 300), and a count of 170 has its Poisson probability.
    normaliser.SetNu(1.0);
    const double eta = std::log(160.0);
    // With nu = 1 the log probability is y eta - mu - ln y!, and lgamma(171) is ln 170!.
    EXPECT_NEAR(ComPoissonLogProbability(normaliser, 170.0, eta), 170 * eta - 160.0 - std::lgamma(171.0), 1e-10);
    // The factorial of 400 is far beyond the range of a double, as is that of 171. This count can
    // pass only when the terms are formed and added as logarithms.
    EXPECT_NEAR(ComPoissonLogProbability(normaliser, 400.0, std::log(300.0)),
                400 * std::log(300.0) - 300.0 - std::lgamma(401.0), 1e-9);
    // Outside the parameter space.
    normaliser.SetNu(0.0);
    // With nu = 0 the terms no longer shrink at eta = 0 and the sum has no finite value, so NaN
    // marks the argument as outside the space.
    EXPECT_TRUE(std::isnan(normaliser.LogS(0.0)));
}

TEST(ComPoissonNormaliser, SaturatedRatesMatchBrentq)
{
    // scipy.optimize.brentq on the mean over 2,000 terms.
    const double cases[][3] = {{0.5, 1, -0.619949838006233},  {0.5, 4, 1.23554616464496},
                               {0.5, 170, 5.13284852339262},  {1.0, 1, 0.0},
                               {1.0, 4, 1.38629436111989},    {1.0, 170, 5.13579843705026},
                               {2.0, 1, 0.256346047381683},   {2.0, 4, 1.44889738377818},
                               {2.0, 170, 5.13726902635036}};
    CComPoissonNormaliser normaliser;
    for (const auto& c : cases) {
        normaliser.SetNu(c[0]);
        // The saturated eta is the one whose model mean equals the count. With nu = 1 the mean is
        // e^eta, so a count of 4 gives ln 4 = 1.386. With nu = 2 the mean lies below e^eta, and
        // the solution rises to 1.449.
        EXPECT_NEAR(ComPoissonSaturatedEta(normaliser, c[1]), c[2], 1e-10) << c[0] << " " << c[1];
    }
    // y = 0 adds 2 ln S(eta) to the deviance (its saturated probability is 1).
    const CComPoissonFit fit = ComPoissonFit({0.0}, {0.3}, 1.7);
    normaliser.SetNu(1.7);
    // No finite eta gives a mean of 0, so a zero count cannot go through the solver. Its saturated
    // log probability is 0 and its fitted one -ln S(eta), which makes the deviance 2 ln S(eta).
    EXPECT_NEAR(fit.deviance, 2.0 * normaliser.LogS(0.3), 1e-12);
    EXPECT_NEAR(fit.logLikelihood, -normaliser.LogS(0.3), 1e-12);
}

TEST(ComPoissonModel, ConditionalsTakeTheNormalisersAtTheTrialValue)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CComPoissonModel model(pool);
    CMcmcBlock block;
    block.n = 4;
    block.columns = {{1, 1, 1, 1}, {0.5, -1, 2, 0}};
    block.y = {3, 0, 7, 1};
    block.exposure = {1, 1, 1, 1};
    model.SetBlock(block);
    model.SetDispersion(1.4);
    model.SetCoefficient(0, 0.2);
    // The log-likelihood at a trial value: the density differs from it by a
    // constant, also when the trial moves far from the current value.
    auto logLikelihoodAt = [&](double b1, double nu) {
        // A normaliser of its own makes this likelihood independent of anything the model holds,
        // so a stale value in the model cannot cancel out of the comparison.
        CComPoissonNormaliser n;
        n.SetNu(nu);
        double sum = 0.0;
        for (size_t i = 0; i < 4; ++i)
            sum += ComPoissonLogProbability(n, block.y[i], 0.2 + b1 * block.columns[1][i]);
        return sum;
    };
    // The conditional may leave out terms that do not depend on b1, which is harmless to the
    // sampler because it compares densities at one setting of the others. The offset measures
    // those terms once, at b1 = 0.
    const double offset = model.LogCondDensity(1, 0.0) - logLikelihoodAt(0.0, 1.4);
    // Had the normalisers been kept from the current coefficient, the difference would drift as v
    // moves away, since ln S(eta) changes with each record's predictor.
    for (double v : {-2.0, 0.3, 1.1, 2.5})
        EXPECT_NEAR(model.LogCondDensity(1, v) - logLikelihoodAt(v, 1.4), offset, 1e-9) << v;
    // The trials above end at 2.5. The coefficient is set explicitly so that the dispersion sums
    // and the reference likelihood below both use b1 = 0.3.
    model.SetCoefficient(1, 0.3);
    model.PrepareDispersion();
    // The log prior of nu, a gamma with shape 0.01 and rate 0.01 without its constant. At 1.4 it
    // is -0.99 x 0.3365 - 0.014, about -0.347.
    const double prior = [](double t) { return -0.99 * std::log(t) - 0.01 * t; }(1.4);
    const double nuOffset = model.LogDispersionDensity(1.4) - logLikelihoodAt(0.3, 1.4) - prior;
    // Likelihood and prior are both taken away, hence the plus signs on the prior terms. What
    // remains must equal the offset found at 1.4, for nu below 1 as well as above it.
    for (double t : {0.2, 0.9, 3.0, 8.0})
        EXPECT_NEAR(model.LogDispersionDensity(t) - logLikelihoodAt(0.3, t) + 0.99 * std::log(t) + 0.01 * t, nuOffset,
                    1e-9)
            << t;
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(0.0)));
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(-1.0)));
    // The log-likelihood still belongs to nu = 1.4 after trials from -1 to 8, so evaluating the
    // density of nu does not store the trial value.
    EXPECT_NEAR(model.LogLikelihood(), logLikelihoodAt(0.3, 1.4), 1e-9);
    // A new block restarts the coefficients, not nu.
    model.SetBlock(block);
    model.ResetParameters();
    EXPECT_EQ(model.GetCoefficient(0), 0.0);
    EXPECT_EQ(model.GetDispersion(), 1.4);
}

// At nu = 1 the Conway-Maxwell Poisson probability reduces to the Poisson one. The likelihood at
// the Poisson estimates must then equal the value that glm reports, with the factorials included.
TEST(ComPoissonModel, WithNuOneTheModelIsPoisson)
{
    // glm(y ~ ., family = poisson) of the fixture: estimates and logLik.
    const auto columns = FixtureColumns("compoisson_1000.csv");
    CMcmcBlock block;
    block.n = static_cast<int>(columns[0].values.size());
    // The column of ones for the intercept goes in first. The fixture's first column is the
    // dependent variable, so the loop over the covariates starts at 1.
    block.columns.emplace_back(static_cast<size_t>(block.n), 1.0);
    for (size_t f = 1; f < columns.size(); ++f) {
        std::vector<double> x;
        for (const std::string& v : columns[f].values)
            x.push_back(std::stod(v));
        block.columns.push_back(x);
    }
    for (const std::string& v : columns[0].values)
        block.y.push_back(std::stod(v));
    block.exposure.assign(block.y.size(), 1.0);
    CExecutor poolWorkers(2);
    CDensityPool pool(poolWorkers);
    CComPoissonModel model(pool);
    model.SetBlock(block);
    model.SetDispersion(1.0);
    // The order follows the block's columns: the intercept and then the covariates as they stand
    // in the fixture.
    model.SetCoefficients({0.6389415046, 0.5206244272, 0.6000783962});
    EXPECT_NEAR(model.LogLikelihood(), -1812.7024243072, 1e-7);
}

// ---------------------------------------------------------------------------
// The Conway-Maxwell Poisson routine (run directly: no page setting starts it)

TEST(McmcComPoissonRegression, PosteriorMeansAgreeWithTheExactMaximum)
{
    TestFolder folder;
    const std::string path = folder / "com.dbf";
    WriteTable(path, FixtureColumns("compoisson_1000.csv"));
    CRegressionSettings s = Settings(path, 2);
    // K = 1,024 kept draws.
    s.iterations = 2000;
    s.burnIn = 976;
    const RoutineRun routine = RunRoutine(kMcmcRegressionComPoissonRoutine, s);
    const auto lines = routine.lines;
    ASSERT_TRUE(routine.result.computed) << routine.result.message;
    const CPosteriorSummary& summary = routine.result.summary;
    // scipy.optimize.minimize of the exact likelihood (b, then nu); standard
    // errors from the inverse Hessian.
    const double estimate[4] = {0.7493336353, 0.4902619114, 0.5652097452, 1.7773143779};
    const double se[4] = {0.0274754002, 0.0115100773, 0.0200426195, 0.0863544055};
    // Rows 1 to 3 hold the intercept and the two slopes; nu, the last entry of both reference
    // lists, is checked separately because its row comes first.
    for (int r = 0; r < 3; ++r) {
        const CSummaryRow& row = summary.Row(r + 1);
        EXPECT_NEAR(row[SUM_MEAN], estimate[r], 3 * row[SUM_MC_ERROR] + 0.1 * se[r]) << r;
        EXPECT_NEAR(row[SUM_SD], se[r], 0.3 * se[r]) << r;
    }
    // nu takes row 0.
    EXPECT_NEAR(summary.Row(0)[SUM_MEAN], estimate[3], 3 * summary.Row(0)[SUM_MC_ERROR] + 0.1 * se[3]);
    EXPECT_NEAR(summary.Row(0)[SUM_SD], se[3], 0.3 * se[3]);
    EXPECT_EQ(routine.result.phi, summary.Row(0)[SUM_MEAN]);
    // At this run's posterior means (the script's "com-at" mode): LL, the
    // deviance against the saturated rates and Pearson with the model's
    // variance.
    const auto& b = routine.result.means;
    const double means[4] = {0.74501036045256874, 0.49060155740879235, 0.56773990791433426, 1.7624104761467203};
    // The figures of the fit were computed at these means, so a moved mean explains any failure
    // further down. Changing the draws means computing both again.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(b[static_cast<size_t>(j)], means[j], 1e-9) << j;
    EXPECT_NEAR(routine.result.phi, means[3], 1e-9);
    const CCountFit& fit = routine.result.fit;
    EXPECT_NEAR(fit.logLikelihood, -1757.7365244838, 1e-6);
    EXPECT_NEAR(fit.deviance, 1029.9874737368, 1e-6);
    EXPECT_NEAR(fit.pearson, 987.1829310085, 1e-6);
    // A likelihood at the posterior means cannot exceed the one at the maximum; the 1e-9 allows
    // for rounding.
    EXPECT_LE(fit.logLikelihood, -1757.7141442691 + 1e-9);
    // The prediction is the mean, not the rate e^eta.
    CComPoissonNormaliser normaliser;
    normaliser.SetNu(routine.result.phi);
    const double eta0 = b[0] + b[1] * routine.result.data.x[0][0] + b[2] * routine.result.data.x[1][0];
    EXPECT_NEAR(routine.result.predicted[0], normaliser.Moments(eta0).mean, 1e-12);
    // With nu near 1.76 the mean lies clearly below e^eta. The gap of more than 0.05 shows that
    // the check above could not pass by predicting the rate.
    EXPECT_GT(std::fabs(routine.result.predicted[0] - std::exp(eta0)), 0.05);
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Conway-Maxwell - no spatial autocorrelation"));
}

TEST(McmcComPoissonRegression, TheReportShowsNuAndNoDispersionTests)
{
    TestFolder folder;
    const std::string path = folder / "com.dbf";
    WriteTable(path, FixtureColumns("compoisson_1000.csv", 150));
    CRegressionSettings s = Settings(path, 2);
    s.iterations = 400;
    s.expandedOutput = true;
    const RoutineRun routine = RunRoutine(kMcmcRegressionComPoissonRoutine, s);
    const auto lines = WithoutTimes(routine.lines);
    ASSERT_TRUE(routine.result.computed) << routine.result.message;
    // One " Df:" line, after the first empty line of the report.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" Df:", 0) == 0; }), 1);
    const auto type = FindStart(lines, " Type of regression model:");
    ASSERT_NE(type, lines.end());
    // The 146 are 150 records less three coefficients and nu. The checks go backwards from the
    // line with the type, so an added line between them would fail.
    EXPECT_EQ(*(type - 1), " Df:                                146");
    EXPECT_EQ(*(type - 2), "");
    EXPECT_TRUE(HasStart(lines, " DIC:                               "));
    EXPECT_FALSE(Has(lines, "      Dispersion tests"));
    EXPECT_FALSE(HasStart(lines, " Dispersion multiplier:"));
    // The line with nu is pinned by its neighbours: the last quartile two lines above it, an empty
    // line on either side, and the heading of the coefficient table three lines below.
    const auto nu = FindStart(lines, "      Nu:        ");
    ASSERT_NE(nu, lines.end());
    char expected[64];
    std::snprintf(expected, sizeof expected, "      Nu:        %.6f", routine.result.phi);
    EXPECT_EQ(*nu, expected);
    EXPECT_EQ(*(nu - 1), "");
    EXPECT_EQ((nu - 2)->rfind("      4th (lowest) quartile:", 0), 0u);
    EXPECT_EQ(*(nu + 1), "");
    // The heading has seven columns and ends with the G-R statistic, as the odds ratio belongs to
    // the logit report alone.
    EXPECT_EQ(*(nu + 3),
              "                       Mean         Std        t-value      p-value     MC error     std          G-R stat");
    ExpectGolden(lines, "compoisson_one_block_report.txt");
}

TEST(McmcComPoissonRegression, NuIsCarriedFromSampleToSample)
{
    TestFolder folder;
    const std::string path = folder / "com.dbf";
    WriteTable(path, FixtureColumns("compoisson_1000.csv", 300));
    SeedScope seed(kChainSeed);
    CRegressionSettings s = Settings(path, 2);
    s.iterations = 120;
    s.burnIn = 20;
    // The 300 records exceed this threshold, so the run draws two samples of 100 records instead
    // of using the table as one block.
    s.blockThreshold = 200;
    s.blockSize = 100;
    s.samplesDrawn = 2;
    const CMcmcRegressionResult routine = Statistic<CMcmcComPoissonVariant>(s, 1, true);
    ASSERT_TRUE(routine.computed) << routine.message;
    ASSERT_EQ(routine.blocks, 2);
    // The second sample's nu draws stay near the first's (it starts where the
    // first ended, not at 1), and nu stays positive.
    const CBlockDraws& draws = routine.lastDraws;
    // Row 0 of the draws belongs to nu. A value of 0 or below has a density of NaN and must not
    // get into the kept draws.
    for (double nu : draws.rows[0])
        EXPECT_GT(nu, 0.0);
    // The maximum over the full fixture is about 1.78. The limit of 1.2 leaves room for small
    // samples and still excludes 1, the value at which the model is Poisson.
    EXPECT_GT(routine.phi, 1.2);
    // The " (based on average ...)" DIC line of several samples.
    EXPECT_TRUE(HasStart(ReportOf<CMcmcComPoissonVariant>(s, routine), " DIC:"));
}

TEST(McmcComPoissonRegression, SettingsAndRegistration)
{
    TestFolder folder;
    const std::string path = folder / "com.dbf";
    WriteTable(path, FixtureColumns("compoisson_1000.csv", 20));
    CRegressionSettings s = Settings(path, 2);
    // With no kept draw there is nothing to summarise.
    s.burnIn = s.iterations;
    const RoutineRun refused = RunRoutine(kMcmcRegressionComPoissonRoutine, s);
    const auto lines = refused.lines;
    EXPECT_FALSE(refused.result.computed);
    EXPECT_TRUE(HasStart(lines, "    Error! The number of iterations must be greater than the number of 'burn in'"));
    // Exposure values are read (a 0 is not refused) and scale the mean.
    s.burnIn = 100;
    auto columns = FixtureColumns("compoisson_1000.csv", 20);
    columns.push_back({"T", CDbfFile::FIELD_DECIMAL, std::vector<std::string>(20, "2")});
    // A single 0 among exposures of 2 separates the two rules: the logit refuses such a table,
    // while this model computes and gives that record a predicted mean of 0.
    columns.back().values[3] = "0";
    WriteTable(path, columns);
    s.exposure = true;
    s.exposureVariable = "T";
    const CMcmcRegressionResult exposed = Statistic<CMcmcComPoissonVariant>(s);
    ASSERT_TRUE(exposed.computed) << exposed.message;
    EXPECT_EQ(exposed.predicted[3], 0.0);
    EXPECT_GT(exposed.predicted[0], 0.0);
    // No page setting selects it: no row of the pages holds the class.
    EXPECT_EQ(RegressionRowClass("CCalcRegressionCOMPoisson"), nullptr);
    // The loops go through all 3 x 4 x 6 x 3 = 216 combinations of the page settings, so a row
    // that offered the class by mistake would be found.
    for (int method = 0; method < 3; ++method)
        for (int type = 0; type < 4; ++type)
            for (int dispersion = 0; dispersion < 6; ++dispersion)
                for (int spatial = 0; spatial < 3; ++spatial)
                    EXPECT_NE(RegressionRowChoice(method, type, dispersion, spatial), "CCalcRegressionCOMPoisson");
    // A known choice is looked up as well. Without it the loops above would also pass if the
    // lookup found nothing at all.
    EXPECT_EQ(RegressionRowChoice(1, 3, 4, 0), "CCalcRegressionLogit");
}

TEST(McmcModels, DensityPassesAreTheSameOnAnyNumberOfThreads)
{
    // Three chunks of records: the sums are added in chunk order.
    const int n = 3 * CDensityPool::kChunkRecords + 17;
    CMcmcBlock block;
    block.n = n;
    block.columns = {std::vector<double>(static_cast<size_t>(n), 1.0), std::vector<double>(static_cast<size_t>(n))};
    for (int i = 0; i < n; ++i) {
        block.columns[1][static_cast<size_t>(i)] = std::sin(0.37 * i);
        // Every seventh count is set to 0 and the others run through 0 to 4, which gives the
        // Conway-Maxwell Poisson model both zero and positive counts.
        block.y.push_back(i % 7 == 0 ? 0.0 : static_cast<double>(i % 5));
    }
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    CMcmcBlock binary = block;
    // The logit needs 0 and 1, so the counts 3 and 4 become 1 and the lower ones 0, with the
    // covariates unchanged.
    for (double& y : binary.y)
        y = y > 2 ? 1.0 : 0.0;
    double logit[2] = {}, com[2] = {}, nu[2] = {};
    const int threads[2] = {1, 4};
    for (int t = 0; t < 2; ++t) {
        CExecutor poolWorkers(threads[t]);
        // Pool and models are built inside the loop, so the run with four workers takes no stored
        // sums from the run with one.
        CDensityPool pool(poolWorkers);
        CLogitModel logitModel(pool);
        logitModel.SetBlock(binary);
        logitModel.SetCoefficient(0, 0.2);
        logitModel.DrawLatent();
        logit[t] = logitModel.LogCondDensity(1, -0.7);
        CComPoissonModel comModel(pool);
        comModel.SetBlock(block);
        comModel.SetCoefficient(0, 0.8);
        com[t] = comModel.LogCondDensity(1, 0.4);
        // The sums for nu are gathered after the trial of the coefficient and in the same order
        // for both thread counts, so the two values of the nu density can be compared bit for bit.
        comModel.PrepareDispersion();
        nu[t] = comModel.LogDispersionDensity(0.7);
    }
    EXPECT_EQ(logit[0], logit[1]);
    EXPECT_EQ(com[0], com[1]);
    EXPECT_EQ(nu[0], nu[1]);
    // Two infinities of the same sign would count as equal above, so the value itself is checked
    // as well.
    EXPECT_TRUE(std::isfinite(com[0]));
}
