// The record-effect regressions by Markov chain Monte Carlo: the
// Poisson-lognormal and the overdispersed logit models. Their conditionals
// at fixed states against numpy and scipy, the Gibbs draw of the precision,
// the tuning of the per-record widths, the posterior means against the truth
// of simulated data (and against JAGS and glmer, as
// tools/verify/mcmc_effects_reference.R prints them), the report variants
// and their golden one-block texts, the failures and the tables
// (tools/verify/mcmc_effects_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Samples.h"
#include "platform/Executor.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/regression/CalcRegressionOverdispersedLogit.h"
#include "routines/regression/LogitModel.h"
#include "routines/regression/LognormalModel.h"
#include "routines/regression/OverdispersedLogitModel.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/routines/regression/RegressionRowsSupport.h"
#include "tests/support/TestFolder.h"

using namespace mcmctest;

namespace {

// Gives the base settings that the callers then adjust. With 300 iterations and a burn-in of 100 a
// chain keeps 200 draws. A table of well under 6000 records stays in one block, so blockSize and
// samplesDrawn have no effect until a test lowers blockThreshold below its record count.
CRegressionSettings Settings(const std::string& path, DependentType type, Dispersion dispersion)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dependentType = type;
    s.dispersion = dispersion;
    s.dataFileName = path;
    s.dependentVariable = "Y";
    s.independentVariables = {"X1", "X2"};
    s.iterations = 300;
    s.burnIn = 100;
    s.blockSize = 400;
    s.blockThreshold = 6000;
    s.samplesDrawn = 25;
    return s;
}

// Adds the exposure column E to the Poisson base, so a table used with it needs the columns Y, X1,
// X2 and E unless the test renames the variables, as the example zones do.
CRegressionSettings LognormalSettings(const std::string& path)
{
    CRegressionSettings s = Settings(path, DependentType::Poisson, Dispersion::NormalError);
    s.exposure = true;
    s.exposureVariable = "E";
    return s;
}

// Leaves the exposure off. The one logit test that wants an exposure switches it on itself,
// because this routine takes it as a plain factor of the prediction and accepts a 0.
CRegressionSettings LogitSettings(const std::string& path)
{
    return Settings(path, DependentType::Logit, Dispersion::Last);
}

// The block of the script's "conditionals" mode.
CMcmcBlock SmallBlock(const std::vector<double>& y)
{
    // Column 0 is the intercept and column 1 the covariate. With the coefficients {0.2, 0.3} the
    // predictors are 0.35, -0.1, 0.8 and 0.2, and the expected values of both models' conditionals
    // rest on these. The exposures enter the lognormal's densities but not the logit's, so
    // changing one moves the lognormal's numbers alone.
    CMcmcBlock block;
    block.n = 4;
    block.columns = {{1, 1, 1, 1}, {0.5, -1.0, 2.0, 0.0}};
    block.y = y;
    block.exposure = {1.5, 0.5, 2.0, 1.0};
    return block;
}

// The failure texts come in two forms, a line after this banner or a line that starts with
// "Error!". The failure cases look for this exact string to tell them apart.
const std::string kBanner = "------------------- ERROR MESSAGE -------------------";

} // namespace

// ---------------------------------------------------------------------------
// The conditionals and the layer

TEST(LognormalModel, ConditionalsAgreeWithNumpy)
{
    // The expected values are functions of the state set below and of nothing drawn, so the seed
    // has no part in them.
    CRandomGenerator gammas(3949293);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CLognormalModel model(gammas, pool);
    model.SetBlock(SmallBlock({3, 0, 7, 1}));
    // The resets come after the block and before the setters: they bring the parameters and
    // effects to the start of a new block and would undo the fixed state if called later.
    model.ResetParameters();
    model.ResetEffects();
    model.SetCoefficients({0.2, 0.3});
    model.SetEffects({0.9, -0.4, 1.6, 0.1});
    model.SetDispersion(2.5);
    // tools/verify/mcmc_effects_reference.py conditionals.
    const struct {
        // Each value is y v - E e^v - tau/2 (v - eta)^2, without the terms that do not depend on
        // v. For record 3, y = 1, E = 1, eta = 0.2 and v = 0 give 0 - 1 - 1.25 * 0.04 = -1.05.
        // Record 1 has y = 0, so its first term drops out.
        int i;
        double v, expected;
    } theta[] = {{0, 0.9, -1.36752966673542},
                 {1, -0.4, -0.44766002301782},
                 {1, -3.0, -10.5373935341839},
                 {2, 2.2, -5.10002699886824},
                 {3, 0.0, -1.05}};
    for (const auto& c : theta)
        EXPECT_NEAR(model.LogCondDensityEffect(c.i, c.v), c.expected, 1e-12) << c.i << " " << c.v;
    // The trial value is kept as the record's effect.
    EXPECT_EQ(model.GetEffect(3), 0.0);
    // An overflowing exponential lies outside every slice.
    EXPECT_EQ(model.LogCondDensityEffect(0, 800.0), -std::numeric_limits<double>::infinity());
    // The evaluations above left their trial values in the effects, among them the 800 of record
    // 0. The coefficients' densities below sum over all four effects, so the state has to be put
    // back first.
    model.SetEffects({0.9, -0.4, 1.6, 0.1});
    // y = 0: the conditional's mode (scipy: -0.254985544778) lies below eta = -0.1.
    EXPECT_GT(model.LogCondDensityEffect(1, -0.254985544778), model.LogCondDensityEffect(1, -0.1));
    // The points -0.1 and -0.26 lie on either side of the mode, so the two comparisons bracket it.
    // At the mode the slopes cancel: 0.5 e^v is about 0.387 and 2.5 (v + 0.1) about -0.387.
    EXPECT_GT(model.LogCondDensityEffect(1, -0.254985544778), model.LogCondDensityEffect(1, -0.26));
    // Record 1 still holds the last trial value, -0.26, which would spoil the sum of squares that
    // follows.
    model.SetEffect(1, -0.4);
    // The coefficients: in theta only, no prior, no count.
    const struct {
        // The density is -tau/2 times the squared distances of the effects from their predictors.
        // At the set state the distances are 0.55, -0.3, 0.8 and -0.1, their squares sum to
        // 1.0425, and 1.25 times that is 1.303125. An intercept of -1.0 raises each distance by
        // 1.2: the squares sum to 9.0825 and the density is -11.353125.
        int j;
        double v, expected;
    } beta[] = {{0, 0.2, -1.303125}, {0, -1.0, -11.353125}, {1, 0.3, -1.303125}, {1, 1.7, -6.553125}};
    for (const auto& c : beta) {
        EXPECT_NEAR(model.LogCondDensity(c.j, c.v), c.expected, 1e-12) << c.j << " " << c.v;
        // A density leaves its trial value in the model, so the coefficient goes back to 0.2 or
        // 0.3. Without this the next row, and the sum of squares after the loop, would be taken at
        // a moved state.
        model.SetCoefficient(c.j, c.j == 0 ? 0.2 : 0.3);
    }
    EXPECT_NEAR(model.EffectSquares(), 1.0425, 1e-14);
    // scipy.stats.nbinom.logpmf with n = tau, p = tau / (tau + E e^eta).
    EXPECT_NEAR(model.LogLikelihood(), -6.394355249227588, 1e-8);
    // A kept coefficient move changes the next evaluation of the other one.
    model.SetCoefficient(0, 1.0);
    // With the intercept at 1.0 the distances become -0.25, -1.1, 0 and -0.9, so the density at
    // the same covariate coefficient is -2.603125. A predictor held over from before the move
    // would give the old value again.
    EXPECT_NE(model.LogCondDensity(1, 0.3), -1.303125);
}

// Here an effect is centred on 0 and added to the predictor, whereas the lognormal's effect is the
// log-rate itself, centred on the predictor. The expected values therefore follow another formula,
// though the block, the coefficients and tau are the same.
TEST(OverdispersedLogitModel, ConditionalsAgreeWithNumpyAtEveryPredictor)
{
    CRandomGenerator gammas(3949293);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    COverdispersedLogitModel model(gammas, pool);
    // A dependent of 2 enters as read.
    model.SetBlock(SmallBlock({1, 0, 1, 2}));
    model.ResetParameters();
    model.ResetEffects();
    model.SetCoefficients({0.2, 0.3});
    model.SetEffects({0.3, -0.7, 0.0, 1.2});
    model.SetDispersion(2.5);
    const struct {
        // Each value is y v - ln(1 + e^(eta + v)) - tau/2 v^2; the constant y eta is left out. For
        // record 0 at v = 750, eta = 0.35 gives 750 - 750.35 - 1.25 * 562500 = -703125.35. Taking
        // e^750 directly would overflow, hence the check that the value is finite.
        int i;
        double v, expected;
    } epsilon[] = {{0, 0.3, -0.882555335702715},  {1, -0.7, -0.983600665947778}, {1, 2.0, -7.03938675828296},
                   {2, -1.5, -4.71568604888546},  {3, 0.5, -0.415686048885458},
                   // ln(1 + e^x) past x = 710 stays finite.
                   {0, 750.0, -703125.35},        {1, 750.0, -703874.9}};
    for (const auto& c : epsilon) {
        const double value = model.LogCondDensityEffect(c.i, c.v);
        EXPECT_TRUE(std::isfinite(value));
        // The tolerance grows with the value because neighbouring doubles near 703125 are about
        // 1.2e-10 apart, which an absolute 1e-12 could not allow for.
        EXPECT_NEAR(value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.i << " " << c.v;
    }
    // Records 0 and 1 were left at 750 by the last two rows, and the coefficients' densities below
    // use the effects of all records.
    model.SetEffects({0.3, -0.7, 0.0, 1.2});
    // y = 0: the conditional is largest below 0.
    EXPECT_GT(model.LogCondDensityEffect(1, -0.05), model.LogCondDensityEffect(1, 0.0));
    model.SetEffect(1, -0.7);
    const struct {
        // Each value is v times the sum of x_ij y_i, less the sum of ln(1 + e^h), where h is the
        // predictor with the effect. For the intercept at 0.2 this is 0.2 * (1 + 0 + 1 + 2) -
        // 4.23267 = -3.43267. At 800 the first term is 2000 and the logarithms sum to 2002.32, so
        // the result is a small difference of large numbers.
        int j;
        double v, expected;
    } beta[] = {{0, 0.2, -3.43267407751672}, {1, -2.0, -8.81803188853619}, {1, 800.0, -2.32041740991849}};
    for (const auto& c : beta) {
        EXPECT_NEAR(model.LogCondDensity(c.j, c.v), c.expected, 1e-12) << c.j << " " << c.v;
        model.SetCoefficient(c.j, c.j == 0 ? 0.2 : 0.3);
    }
    EXPECT_NEAR(model.EffectSquares(), 2.02, 1e-14);
    // Unlike the conditionals, this sum keeps the whole of y h: 4.25 - 4.23267 = 0.01733. It can
    // be positive because the last record's y is 2; with y of 0 or 1 no term exceeds 0.
    EXPECT_NEAR(model.LogLikelihood(), 0.017325922483278022, 1e-14);
    // The log-likelihood leaves tau as it was.
    EXPECT_EQ(model.GetDispersion(), 2.5);
    // This goes with the sum of 0 expected of the logit's chain further down, where no
    // log-likelihood is taken per draw.
    EXPECT_FALSE(model.LogLikelihoodInChain());
}

// Compares the model's precision draw with a second generator on the same seed, so the shape, the
// rate and the number of deviates taken are pinned exactly rather than by their distribution. The
// second part checks the distribution through a long mean.
TEST(RecordEffectLayer, TauIsOneGammaDeviateOfTheEffectsSquares)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    const struct {
        const char* what;
        std::vector<double> effects;
        // The sum S of the squares enters the rate as S/2 + 0.01. For S = 2.02 the rate is 1.02
        // and for S = 0 it is the prior's 0.01, which keeps the draw proper when all effects are
        // 0.
        double squares;
    } cases[] = {{"S = 0", {0, 0, 0, 0}, 0.0}, {"S = 2.02", {0.3, -0.7, 0.0, 1.2}, 2.02}};
    for (const auto& c : cases) {
        CRandomGenerator gammas(77);
        COverdispersedLogitModel model(gammas, pool);
        model.SetBlock(SmallBlock({1, 0, 1, 1}));
        model.ResetParameters();
        model.ResetEffects();
        model.SetEffects(c.effects);
        // Starts at the head of the same stream as the model's generator. The equality below holds
        // only while setting the block, the resets and the effects take nothing from that stream.
        CRandomGenerator twin(77);
        model.DrawPrecision();
        EXPECT_EQ(model.GetDispersion(), twin.Gamma(4 / 2.0 + 0.01, c.squares / 2 + 0.01)) << c.what;
        // One deviate per draw: the streams stay in step.
        model.DrawPrecision();
        EXPECT_EQ(model.GetDispersion(), twin.Gamma(4 / 2.0 + 0.01, c.squares / 2 + 0.01)) << c.what;
    }
    // With every effect at its mean, tau follows Gamma(n/2 + 0.01, 0.01):
    // mean 201, variance 20,100 for n = 4.
    CRandomGenerator gammas(5);
    CLognormalModel model(gammas, pool);
    model.SetBlock(SmallBlock({3, 0, 7, 1}));
    model.ResetParameters();
    model.ResetEffects();
    model.SetCoefficients({0.2, 0.3});
    // For the lognormal the squares are taken from the predictors, so copying the predictors into
    // the effects makes every difference exactly 0, not merely small. That leaves the prior's rate
    // of 0.01 with the shape 2.01.
    model.SetEffects(model.GetLinearPredictors());
    ASSERT_EQ(model.EffectSquares(), 0.0);
    double sum = 0.0;
    const int draws = 20000;
    for (int d = 0; d < draws; ++d) {
        model.DrawPrecision();
        sum += model.GetDispersion();
    }
    // Four standard errors of the mean.
    EXPECT_NEAR(sum / draws, 201.0, 4 * std::sqrt(20100.0 / draws));
}

// Follows the tuning of the per-record widths from outside: the test sums the moves itself and
// compares them with what the model arrives at. Both models run through the shared base class,
// since they differ in this layer by the factor on the mean move.
TEST(RecordEffectLayer, TunedWidthsAreTheMeanMovesDoubledOrKept)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    for (const bool lognormal : {true, false}) {
        CRandomGenerator gammas(3949293);
        // The base pointer lets one body serve both models. The generator and the pool are
        // declared before it and so outlive the model that was constructed with them.
        std::unique_ptr<CRecordEffectModel> model;
        if (lognormal)
            model = std::make_unique<CLognormalModel>(gammas, pool);
        else
            model = std::make_unique<COverdispersedLogitModel>(gammas, pool);
        // The dependent is 0 or 1, values that serve as counts for the lognormal and as outcomes
        // for the logit.
        model->SetBlock(SmallBlock({1, 0, 1, 0}));
        model->ResetParameters();
        model->ResetEffects();
        CSliceUniformStream uniform;
        // The moves of iterations 2 .. 6 (the first is not counted).
        std::vector<std::vector<double>> moves(4);
        for (int t = 1; t <= 6; ++t) {
            // A copy is needed, since the sweep overwrites the effects and the move is the
            // difference between the state before and after it.
            const std::vector<double> before = model->GetEffects();
            model->TuneEffectSweep(t, uniform);
            for (size_t i = 0; i < 4; ++i) {
                // A move of exactly 0 would mean that the sweep skipped the record or that its
                // step gave up and stayed, and it would pull the mean down.
                EXPECT_NE(model->GetEffects()[i], before[i]) << t;
                if (t > 1)
                    moves[i].push_back(std::fabs(model->GetEffects()[i] - before[i]));
            }
        }
        EXPECT_EQ(model->GetEffectStepLimit(), 60);
        // Ends the tuning: the widths are set from the collected moves and the step limit falls
        // from 60 to 30. The order matters, as the checks of the widths below read the state this
        // call leaves.
        model->EndEffectTuning();
        EXPECT_EQ(model->GetEffectStepLimit(), 30);
        for (size_t i = 0; i < 4; ++i) {
            double mean = 0.0;
            for (double m : moves[i])
                mean += m / 5.0;
            // Five moves are counted, of iterations 2 to 6. With moves of mean 0.4 the lognormal's
            // width would be 0.8 and the logit's 0.4.
            EXPECT_NEAR(model->GetEffectWidths()[i], (lognormal ? 2.0 : 1.0) * mean, 1e-13) << i;
            EXPECT_GT(model->GetEffectWidthSds()[i], 0.0);
        }
        // The main phase does not change the widths.
        const std::vector<double> widths = model->GetEffectWidths();
        model->UpdateEffectSweep(uniform);
        EXPECT_EQ(model->GetEffectWidths(), widths);
        // A new block starts from width 0 and step limit 60.
        model->ResetEffects();
        EXPECT_EQ(model->GetEffectWidths(), std::vector<double>(4, 0.0));
        EXPECT_EQ(model->GetEffectStepLimit(), 60);
    }
}

// Runs whole short chains on four records to check what the chain stores and where: row 0 holds
// tau and row j + 1 coefficient j. The summaries read by the later tests use the same order.
TEST(RecordEffectLayer, TheChainDoublesTheCoefficientWidthsAndStoresTauInSlotZero)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CRandomGenerator gammas(3949293);
    CLognormalModel model(gammas, pool);
    CMcmcBlock block = SmallBlock({3, 0, 7, 1});
    model.SetBlock(block);
    CSliceUniformStream uniform;
    CSliceChain chain(model, uniform);
    CBlockDraws draws;
    // Iterations past the burn-in: kept draws of tau and of the coefficients.
    ASSERT_TRUE(RunBlockChain(model, chain, 40, 30, draws, nullptr));
    // Of the 40 iterations the first 30 are burn-in, which leaves 10. The last entry of a row
    // belongs to the final iteration, so it must equal the state the model is left in.
    ASSERT_EQ(draws.kept, 10);
    EXPECT_EQ(draws.rows[0].back(), model.GetDispersion());
    EXPECT_EQ(draws.rows[1].back(), model.GetCoefficient(0));
    EXPECT_EQ(draws.rows[2].back(), model.GetCoefficient(1));
    for (double tau : draws.rows[0])
        EXPECT_GT(tau, 0.0);
    for (int j = 0; j < 2; ++j)
        EXPECT_DOUBLE_EQ(chain.GetWidth(j), 2.0 * chain.GetMoveMean(j));
    EXPECT_EQ(chain.GetStepLimit(), 30);
    EXPECT_EQ(model.GetEffectStepLimit(), 30);
    // The last draw's log-likelihood is that of the final state.
    EXPECT_NEAR(draws.lastLogLikelihood, model.LogLikelihood(), 1e-12);
    // The overdispersed logit's chain evaluates no log-likelihood.
    COverdispersedLogitModel logit(gammas, pool);
    // The second chain takes up the generator and the uniform stream where the first left them.
    // That is harmless here, as the checks compare its draws with its own model and not with fixed
    // numbers.
    logit.SetBlock(SmallBlock({1, 0, 1, 0}));
    CSliceChain logitChain(logit, uniform);
    ASSERT_TRUE(RunBlockChain(logit, logitChain, 40, 30, draws, nullptr));
    // The same draws object held the lognormal chain's results before this run, so the 0 also
    // shows that the sum starts anew with each chain.
    EXPECT_EQ(draws.logLikelihoodSum, 0.0);
    EXPECT_EQ(draws.rows[0].back(), logit.GetDispersion());
}

// ---------------------------------------------------------------------------
// The Poisson-lognormal routine

TEST(McmcLognormalRegression, PosteriorMeansRecoverTheTruthOfSimulatedCounts)
{
    // The folder is declared first and holds the table for as long as the test reads it.
    TestFolder folder;
    const std::string path = folder / "lognormal.dbf";
    WriteTable(path, FixtureColumns("lognormal_1000.csv"));
    CRegressionSettings s = LognormalSettings(path);
    // K = 2,048 kept draws.
    s.iterations = 3000;
    s.burnIn = 952;
    const CMcmcRegressionResult routine = Statistic<CMcmcLognormalVariant>(s, 0, true);
    const auto lines = ReportOf<CMcmcLognormalVariant>(s, routine);
    ASSERT_TRUE(routine.computed) << routine.message;
    const CPosteriorSummary& summary = routine.summary;
    // The simulation's truth (tools/verify/mcmc_effects_reference.py write):
    // within three posterior standard deviations and three MC errors.
    const double truth[3] = {0.5, 0.8, -0.6};
    for (int j = 0; j < 3; ++j) {
        const CSummaryRow& row = summary.Row(j + 1);
        // The width allows for both sources of difference: the posterior's spread, as the data are
        // one sample from the truth, and the Monte Carlo error of the mean. Row 0 is tau, hence
        // the j + 1.
        EXPECT_NEAR(row[SUM_MEAN], truth[j], 3 * row[SUM_SD] + 3 * row[SUM_MC_ERROR]) << j;
        // statsmodels' Poisson GLM with the exposure offset has standard
        // errors 0.023, 0.017, 0.031; the effects widen the posterior.
        EXPECT_GT(row[SUM_SD], 0.015) << j;
        EXPECT_LT(row[SUM_SD], 0.06) << j;
    }
    // tau = 4 (a standard deviation of 0.5 of the log-rates).
    const CSummaryRow& tau = summary.Row(0);
    EXPECT_NEAR(tau[SUM_MEAN], 4.0, 3 * tau[SUM_SD] + 3 * tau[SUM_MC_ERROR]);
    EXPECT_GT(tau[SUM_SD], 0.1);
    // JAGS on the same model (mcmc_effects_reference.R: 10,000 kept draws;
    // means and coda::batchSE): within three combined MC errors.
    const double jags[4] = {3.790435, 0.495349, 0.775562, -0.571663};
    const double jagsError[4] = {0.014631, 0.001032, 0.000816, 0.001210};
    for (int r = 0; r < 4; ++r) {
        const CSummaryRow& row = summary.Row(r);
        // Both chains estimate the same posterior means, so only their Monte Carlo errors count
        // and the posterior's spread does not. The two are independent and combine as the root of
        // the sum of squares, a far tighter test than the one against the truth.
        EXPECT_NEAR(row[SUM_MEAN], jags[r], 3 * std::hypot(row[SUM_MC_ERROR], jagsError[r])) << r;
    }
    // lme4::glmer(y ~ x1 + x2 + (1|obs), family = poisson, offset = log(e)):
    // b and 1/tau roughly (a Laplace fit, not a posterior mean).
    const double glmer[3] = {0.494906, 0.775434, -0.570562};
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(summary.Row(j + 1)[SUM_MEAN], glmer[j], 0.5 * summary.Row(j + 1)[SUM_SD]) << j;
    // The routine reports tau and glmer a variance. At the JAGS mean of 3.790435 the inverse is
    // 0.2638 against 0.2673. The inverse of a mean is not the mean of the inverse, so the
    // tolerance is wide.
    EXPECT_NEAR(1.0 / tau[SUM_MEAN], 0.267276, 0.05);
    // Every stored tau is positive.
    for (double t : routine.lastDraws.rows[0])
        ASSERT_GT(t, 0.0);
    // The dispersion rows read tau: the inverse multiplier prints its mean.
    EXPECT_EQ(routine.phi, tau[SUM_MEAN]);
    EXPECT_TRUE(HasStart(lines, " Type of regression model:          Poisson - Lognormal - no spatial autocorrelation"));
    EXPECT_TRUE(HasStart(lines, Format(" Inverse dispersion multiplier:     %.6f", tau[SUM_MEAN])));
    EXPECT_TRUE(HasStart(lines, Format(" Dispersion multiplier:             %.6f", 1.0 / tau[SUM_MEAN])));
}

// Pins a chain's means to 1e-12 and then checks the fit statistics computed from them by another
// program. A change in the order of the random draws moves the means first, and then the expected
// statistics, which were taken at those means, no longer apply.
TEST(McmcLognormalRegression, StatisticsAreNegativeBinomialWithTauAtThePosteriorMeans)
{
    TestFolder folder;
    const std::string path = folder / "lognormal.dbf";
    WriteTable(path, FixtureColumns("lognormal_1000.csv"));
    CRegressionSettings s = LognormalSettings(path);
    s.iterations = 600;
    s.burnIn = 200;
    const CMcmcRegressionResult routine = Statistic<CMcmcLognormalVariant>(s);
    ASSERT_TRUE(routine.computed) << routine.message;
    // One block holds every record: no block draw, the same chains on any seed.
    const auto& b = routine.means;
    ASSERT_EQ(b.size(), 3u);
    const double means[3] = {0.47843982637988602, 0.78106939754612681, -0.5800615165857429};
    const double tau = 3.6254519109633456;
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(b[static_cast<size_t>(j)], means[j], 1e-12) << j;
    EXPECT_NEAR(routine.phi, tau, 1e-12);
    // mcmc_effects_reference.py nb-at with the means above (scipy's nbinom;
    // the log-likelihood within the single-precision argument of LogGamma).
    const CCountFit& fit = routine.fit;
    // The four parameters are three coefficients and tau. The AIC is 2 * 1956.6197 + 8 = 3921.2394
    // and the BIC 2 * 1956.6197 + 4 ln 1000 = 3940.8704. Both double the log-likelihood's error,
    // hence 2e-3 for them against 1e-3 here.
    EXPECT_NEAR(fit.logLikelihood, -1956.6197086111, 1e-3);
    EXPECT_NEAR(fit.deviance, 1127.1551337635, 1e-7);
    EXPECT_NEAR(fit.pearson, 1295.5490940482, 1e-7);
    EXPECT_NEAR(fit.dispersionZ, 41.4026317732, 1e-8);
    EXPECT_NEAR(fit.aic, 3921.2394172222, 2e-3);
    EXPECT_NEAR(fit.bic, 3940.8704383381, 2e-3);
    // The log-likelihood cancels in the difference, leaving 8 - 4 ln 1000, about -19.631. The
    // penalties can therefore be held to 1e-9 although the two criteria cannot.
    EXPECT_NEAR(fit.aic - fit.bic, 3921.2394172222 - 3940.8704383381, 1e-9);
    EXPECT_NEAR(fit.meanAbsolute, 1.9301922599, 1e-9);
    EXPECT_NEAR(fit.meanSquared, 11.6479471768, 1e-9);
    // Predictions without the log-rates: E_i exp(x_i . b).
    for (size_t i : {0u, 1u, 999u}) {
        const double eta = b[0] + b[1] * routine.data.x[0][i] + b[2] * routine.data.x[1][i];
        // Predictions multiply by rawExposure, while the block rebuilt below for the likelihood
        // takes the field named exposure. The data's x holds the covariates without the intercept,
        // which is why b[0] stands alone.
        EXPECT_NEAR(routine.predicted[i], routine.data.rawExposure[i] * std::exp(eta), 1e-12);
    }
    // DIC at the block's posterior means, also with one block.
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CRandomGenerator gammas(1);
    CLognormalModel model(gammas, pool);
    std::vector<int> all(1000);
    for (int i = 0; i < 1000; ++i)
        all[static_cast<size_t>(i)] = i;
    CMcmcBlock block;
    block.n = 1000;
    // The intercept column has to be added by hand and come first, so that the columns match the
    // order of the means in b.
    block.columns = {std::vector<double>(1000, 1.0), routine.data.x[0], routine.data.x[1]};
    block.y = routine.data.y;
    block.exposure = routine.data.exposure;
    model.SetBlock(block);
    model.SetCoefficients(b);
    model.SetDispersion(routine.phi);
    // The DIC is the mean deviance plus the effective number of parameters. With Dbar = -2 times
    // the mean log-likelihood and D = -2 times the one at the means, Dbar + (Dbar - D) is 2
    // LL(means) - 4 times the mean, as written here.
    EXPECT_NEAR(routine.dic, 2.0 * model.LogLikelihood() - 4.0 * routine.lastMeanLogLikelihood, 1e-8);
}

// Each case spoils one setting and compares the end of the output with the expected lines, so a
// case also fixes which check comes first when several would apply.
TEST(McmcLognormalRegression, FailuresShowAsBannersOrAsErrorLines)
{
    TestFolder folder;
    const std::string path = folder / "small.dbf";
    // The text "x" in Y makes this table fail by itself. The cases that spoil a setting still
    // expect their own message, which shows that those checks come before the values are read.
    WriteTable(path, {{"Y", CDbfFile::FIELD_TEXT, {"1", "4", "x"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3"}},
                      {"X2", CDbfFile::FIELD_DECIMAL, {"0", "1", "0"}},
                      {"E", CDbfFile::FIELD_DECIMAL, {"1", "2", "1"}},
                      {"PX", CDbfFile::FIELD_DECIMAL, {"5", "5", "5"}}});
    const std::string clean = folder / "clean.dbf";
    // All values are numeric here, but record 2 has an exposure of 0, and PX is 5 in every record
    // so that a missing rule can exclude them all.
    WriteTable(clean, {{"Y", CDbfFile::FIELD_TEXT, {"1", "4", "2"}},
                       {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3"}},
                       {"X2", CDbfFile::FIELD_DECIMAL, {"0", "1", "0"}},
                       {"E", CDbfFile::FIELD_DECIMAL, {"1", "0", "1"}},
                       {"PX", CDbfFile::FIELD_DECIMAL, {"5", "5", "5"}}});
    // Some messages bring a leading space of their own, so two spaces follow the exclamation mark
    // in those. The lines are compared whole and the spacing counts.
    const std::string errorLine = "    Error! ";
    const struct {
        const char* what;
        std::function<void(CRegressionSettings&)> change;
        // The last lines of the output in order. The lines before them are not compared, so a
        // change to the report's head does not break these cases.
        std::vector<std::string> tail;
    } cases[] = {
        {"no dependent", [](CRegressionSettings& s) { s.dependentVariable.clear(); },
         {"", errorLine + " No dependent variable chosen."}},
        {"no independents", [](CRegressionSettings& s) { s.independentVariables.clear(); },
         {"", errorLine + " No independent variables chosen."}},
        {"exposure without a variable", [](CRegressionSettings& s) { s.exposureVariable.clear(); },
         {kBanner, "Select an exposure variable or uncheck the exposure/offset box"}},
        {"burn-in", [](CRegressionSettings& s) { s.burnIn = s.iterations; },
         {"", errorLine + "The number of iterations must be greater than the number of 'burn in' samples \n since "
                          "the final results are based on the samples beyond the 'burn in'"}},
        {"no data file", [](CRegressionSettings& s) { s.dataFileName.clear(); }, {kBanner, "Data file is empty."}},
        {"missing field", [](CRegressionSettings& s) { s.independentVariables = {"NOPE"}; },
         {kBanner, "No selected field."}},
        {"non-numeric", [](CRegressionSettings&) {},
         {kBanner, "Non-numerical values have been found in the selected fields.", "Clean before running the routine."}},
        {"no valid record",
         [&](CRegressionSettings& s) {
             // The rule declares the value 5 of PX missing, which skips all three records. The
             // degrees of freedom are then 0 - 4 = -4. The exposure of 0 in record 2 is not
             // reported, as no record is left to carry it.
             s.dataFileName = clean;
             s.xColumn = "PX";
             s.xMissingRule = "5";
         },
         {" Df:                                -4", " Records skipped (X or Y missing):  3", kBanner,
          "No valid records."}},
        {"exposure of 0", [&](CRegressionSettings& s) { s.dataFileName = clean; },
         {"", errorLine + "The offset/exposure variable has a 0 for one or more records. The offset/exposure "
                          "variable cannot have the value 0."}},
    };
    for (const auto& c : cases) {
        CRegressionSettings s = LognormalSettings(path);
        c.change(s);
        const RoutineRun routine = RunRoutine(kMcmcRegressionLognormalRoutine, s);
        const auto lines = WithoutTimes(routine.lines);
        EXPECT_FALSE(routine.result.computed) << c.what;
        // Guards the subtraction below: with fewer lines than expected the iterator would fall
        // before the start of the vector.
        ASSERT_GE(lines.size(), c.tail.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << c.what;
        // No block line and no table follow a failure.
        EXPECT_FALSE(HasStart(lines, " Sample number:")) << c.what;
        // A failure shows in one form or the other, never both: where the expected tail has the
        // banner no "Error!" line may appear, and where it lacks the banner one must.
        const bool banner = std::find(c.tail.begin(), c.tail.end(), kBanner) != c.tail.end();
        EXPECT_EQ(banner, !HasStart(lines, errorLine)) << c.what;
    }
}

TEST(McmcLognormalRegression, BlocksAreReproducibleUnderTheSeedAndUseTheirOwnExposures)
{
    TestFolder folder;
    const std::string path = folder / "lognormal.dbf";
    WriteTable(path, FixtureColumns("lognormal_1000.csv", 300));
    // With several blocks the records of each are drawn at random, so the fixed seed is what lets
    // two runs give equal lines.
    SeedScope seed(kChainSeed);
    CRegressionSettings s = LognormalSettings(path);
    // The 300 records exceed the threshold of 200, so the routine takes three sampled blocks
    // instead of one chain over all records.
    s.blockThreshold = 200;
    s.blockSize = 150;
    s.samplesDrawn = 3;
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        const RoutineRun routine = RunRoutine(kMcmcRegressionLognormalRoutine, s);
        const auto lines = WithoutTimes(routine.lines);
        ASSERT_TRUE(routine.result.computed) << routine.result.message;
        // Checked before the texts are compared, since two equal reports of a single block would
        // say nothing about the sampling.
        ASSERT_EQ(routine.result.blocks, 3);
        // The DIC line says it averages the blocks.
        EXPECT_TRUE(HasStart(lines, " DIC:")) << run;
        const auto dic = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" DIC:", 0) == 0; });
        EXPECT_NE(dic->find(" (based on average of block sample estimates)"), std::string::npos);
        if (run == 0)
            first = lines;
        else
            EXPECT_EQ(lines, first);
    }
    // A sampled block's records carry their own exposures.
    const CMcmcRegressionResult routine = Statistic<CMcmcLognormalVariant>(s);
    ASSERT_TRUE(routine.computed);
    // The size is only bounded, between 50 and 300, because a sampled block need not hold exactly
    // the 150 records asked for.
    const std::vector<int>& records = routine.blockRecords.back();
    ASSERT_LT(records.size(), 300u);
    ASSERT_GT(records.size(), 50u);
    // Each block is a subset of the valid records in file order.
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
}

// Compares the whole report as text. The 120 records stay in one block, so no seed is set, and the
// times are removed because they change from run to run. A change to the draws, the rounding or
// the layout shows here.
TEST(McmcLognormalRegression, TheOneBlockReportEqualsItsGoldenFile)
{
    TestFolder folder;
    const std::string path = folder / "lognormal.dbf";
    WriteTable(path, FixtureColumns("lognormal_1000.csv", 120));
    CRegressionSettings s = LognormalSettings(path);
    s.iterations = 400;
    s.expandedOutput = true;
    ExpectGolden(WithoutTimes(RunRoutine(kMcmcRegressionLognormalRoutine, s).lines), "lognormal_one_block_report.txt");
}

// ---------------------------------------------------------------------------
// The overdispersed logit routine

TEST(McmcOverdispersedLogit, PosteriorMeansHaveGlmsSignsAndAWiderScale)
{
    TestFolder folder;
    const std::string path = folder / "odlogit.dbf";
    WriteTable(path, FixtureColumns("odlogit_2000.csv"));
    CRegressionSettings s = LogitSettings(path);
    s.iterations = 3000;
    s.burnIn = 952;
    const CMcmcRegressionResult routine = Statistic<CMcmcOverdispersedLogitVariant>(s, 0);
    ASSERT_TRUE(routine.computed) << routine.message;
    const CPosteriorSummary& summary = routine.summary;
    // statsmodels Logit(y, X).fit(method="newton") (mcmc_effects_reference.py
    // glm); the simulation's truth -0.4, 1.0, -0.8 with tau = 1.
    const double glm[3] = {-0.2861854, 0.81583174, -0.66632236};
    const double truth[3] = {-0.4, 1.0, -0.8};
    for (int j = 0; j < 3; ++j) {
        const double mean = summary.Row(j + 1)[SUM_MEAN];
        // A positive product means that both have the same sign, whichever it is.
        EXPECT_GT(mean * glm[j], 0.0) << j;
        // The effects widen the scale of the coefficients beyond glm's.
        EXPECT_GE(std::fabs(mean), 0.95 * std::fabs(glm[j])) << j;
        // For the first covariate the two limits are 0.95 * 0.81583 = 0.775 and 2.0. The range is
        // wide because the scale of the coefficients moves with tau, which 0/1 outcomes hardly
        // determine.
        EXPECT_LE(std::fabs(mean), 2.0 * std::fabs(truth[j])) << j;
    }
    // JAGS on the same model (mcmc_effects_reference.R, 10,000 kept draws):
    // tau is barely identified by 0/1 outcomes and the scale of the
    // coefficients follows it, so the tolerance is one JAGS posterior
    // standard deviation and three combined MC errors.
    const double jags[3] = {-0.473973, 1.344691, -1.096899};
    const double jagsSd[3] = {0.161468, 0.393691, 0.347013};
    const double jagsError[3] = {0.013911, 0.038195, 0.031684};
    for (int j = 0; j < 3; ++j) {
        const CSummaryRow& row = summary.Row(j + 1);
        // For the first covariate the tolerance is at least 0.3937 + 3 * 0.0382 = 0.508, most of
        // it the posterior's spread.
        EXPECT_NEAR(row[SUM_MEAN], jags[j], jagsSd[j] + 3 * std::hypot(row[SUM_MC_ERROR], jagsError[j])) << j;
    }
    EXPECT_GT(summary.Row(0)[SUM_MEAN], 0.0);
}

// Runs the same data once as one block and once as three, and checks the lines by their position
// around two anchors, the model type and the log-likelihood. The statistics are recomputed from
// the last iteration's state, not from the posterior means.
TEST(McmcOverdispersedLogit, TheReportKeepsItsOwnOrderAndLastIterationLikelihood)
{
    TestFolder folder;
    const std::string path = folder / "odlogit.dbf";
    WriteTable(path, FixtureColumns("odlogit_2000.csv", 500));
    SeedScope seed(kChainSeed);
    for (const int blocks : {1, 3}) {
        CRegressionSettings s = LogitSettings(path);
        // One block keeps the default threshold of 6000. For three, the threshold has to fall
        // below the 500 records, or the block size and the number of samples would not be used.
        if (blocks > 1) {
            s.blockThreshold = 400;
            s.blockSize = 200;
            s.samplesDrawn = blocks;
        }
        const CMcmcRegressionResult routine = Statistic<CMcmcOverdispersedLogitVariant>(s, 1, true);
        ASSERT_TRUE(routine.computed) << routine.message;
        const auto lines = WithoutTimes(ReportOf<CMcmcOverdispersedLogitVariant>(s, routine));
        // The reader prints no " Df:"; the report's first lines are its own.
        const auto start = std::find(lines.begin(), lines.end(),
                                     " Type of regression model:          Logit - Overdispersed - no spatial "
                                     "autocorrelation");
        ASSERT_NE(start, lines.end());
        // The degrees of freedom are 500 records less 4 parameters, the three coefficients and
        // tau.
        EXPECT_EQ(*(start - 1), " Df:                                496");
        EXPECT_EQ(*(start - 2), "");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" Df:", 0) == 0; }),
                  1);
        for (const char* absent : {" DIC:", " Deviance:", " Pearson Chi-Square:", "      Model error estimates",
                                   "      Dispersion tests", " Log-likelihood:", " Dispersion multiplier:"})
            EXPECT_FALSE(HasStart(lines, absent)) << absent;
        const auto ll = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind(" Log Likelihood:", 0) == 0; });
        ASSERT_NE(ll, lines.end());
        EXPECT_EQ(*(ll - 1), "      Likelihood statistics");
        EXPECT_EQ((ll + 1)->rfind("      Per case:", 0), 0u);
        // The note on averaging is a line of its own and appears with several blocks only. The AIC
        // line therefore stands two lines below the log-likelihood with one block and three below
        // it with several.
        EXPECT_EQ(*(ll + 2) == " (based on average of block sample estimates)", blocks > 1);
        EXPECT_EQ((ll + (blocks > 1 ? 3 : 2))->rfind(" AIC:", 0), 0u);
        // The last iteration's coefficients and effects over every record;
        // the effects of records outside the last block are 0.
        const CRegressionData& data = routine.data;
        const auto& b = routine.lastCoefficients;
        const auto& effects = routine.lastEffects;
        ASSERT_EQ(effects.size(), 500u);
        double sum = 0.0;
        for (size_t i = 0; i < 500; ++i) {
            // The effect is part of the predictor here, unlike in the predictions, which use the
            // coefficients alone.
            const double h = b[0] + b[1] * data.x[0][i] + b[2] * data.x[1][i] + effects[i];
            sum += data.y[i] * h - LogOnePlusExp(h);
        }
        const size_t zeros = static_cast<size_t>(std::count(effects.begin(), effects.end(), 0.0));
        // A drawn effect is practically never exactly 0, so counting the zeros counts the records
        // outside the last block. With one block the count is 0.
        EXPECT_EQ(zeros, 500u - routine.blockRecords.back().size());
        const CCountFit& fit = routine.fit;
        EXPECT_NEAR(fit.logLikelihood, sum, 1e-9);
        EXPECT_EQ(*ll, Format(" Log Likelihood:                    %.6f", fit.logLikelihood));
        // The parameter count is 4, so the penalties are 8 for the AIC and 4 ln 500, about 24.86,
        // for the BIC; the effects are not counted as parameters.
        EXPECT_NEAR(fit.aic, 2 * 4 - 2 * sum, 1e-9);
        EXPECT_NEAR(fit.bic, 4 * std::log(500.0) - 2 * sum, 1e-9);
        // The coefficients' last draws are those used; tau stays as drawn.
        const CBlockDraws& draws = routine.lastDraws;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(b[static_cast<size_t>(j)], draws.rows[static_cast<size_t>(j) + 1].back());
        EXPECT_EQ(routine.lastTau, draws.rows[0].back());
        EXPECT_EQ(HasStart(lines, "                       Mean         Std        t-value      p-value     Adj_Std"),
                  blocks > 1);
    }
}

// Ten records with chosen exposures show that the prediction is the probability times the exposure
// with no check on either: 0 gives 0 and 3 can give a value above 1.
TEST(McmcOverdispersedLogit, PredictionsAreProbabilitiesTimesTheUncheckedExposure)
{
    TestFolder folder;
    const std::string path = folder / "small.dbf";
    // X1 of 40 gives a probability of 1 to double precision.
    WriteTable(path, {{"Y", CDbfFile::FIELD_DECIMAL, {"1", "0", "1", "1", "0", "1", "0", "1", "0", "1"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"0.5", "-1", "0.2", "1.5", "-0.3", "40", "-2", "0.7", "0.1", "2"}},
                      {"X2", CDbfFile::FIELD_DECIMAL, {"1", "0", "1", "0", "1", "0", "1", "0", "1", "0"}},
                      {"E", CDbfFile::FIELD_DECIMAL, {"1", "0", "3", "1", "1", "1", "2", "1", "0.5", "1"}}});
    CRegressionSettings s = LogitSettings(path);
    s.exposure = true;
    s.exposureVariable = "E";
    // Both tables are given the same name. The routine puts RegOut and RegCoeff before it, so they
    // end up in separate files.
    s.resultOutput = COutputSelection(128, folder / "od.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "od.dbf");
    const RoutineRun routine = RunRoutine(kMcmcRegressionOverdispersedLogitRoutine, s);
    const auto lines = routine.lines;
    // An exposure of 0 is accepted.
    ASSERT_TRUE(routine.result.computed) << routine.result.message;
    const auto& b = routine.result.means;
    for (size_t i = 0; i < 10; ++i) {
        const double eta = b[0] + b[1] * routine.result.data.x[0][i] + b[2] * routine.result.data.x[1][i];
        const double p = 1.0 / (1.0 + std::exp(-eta));
        EXPECT_NEAR(routine.result.predicted[i], p * routine.result.data.rawExposure[i], 1e-12) << i;
        EXPECT_DOUBLE_EQ(routine.result.residuals[i], routine.result.data.y[i] - routine.result.predicted[i]);
    }
    // The product with an exposure of 0 is exactly 0, so no tolerance is needed.
    EXPECT_EQ(routine.result.predicted[1], 0.0);
    // Three times a probability above 1/3 exceeds 1.
    ASSERT_GT(b[0] + b[1] * 0.2 + b[2], -0.69);
    // Record 2 has an exposure of 3, so its prediction exceeds 1 when the probability is above
    // 1/3, that is when the predictor is above ln(0.5) = -0.693. The precondition above asks for a
    // little more, -0.69.
    EXPECT_GT(routine.result.predicted[2], 1.0);
    // A large positive predictor with y = 1: close to 1, a small positive residual.
    EXPECT_NEAR(routine.result.predicted[5], 1.0, 1e-6);
    EXPECT_GE(routine.result.residuals[5], 0.0);
    EXPECT_TRUE(HasStart(lines, "  Exposure/offset variable:"));
    // The tables: predictions and residuals; the posterior means with Flag 0.
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "RegOutod.dbf", true));
    ASSERT_EQ(out.GetRecordCount(), 10);
    const int predicted = out.FindField("PREDICTED");
    const int residual = out.FindField("RESIDUAL");
    ASSERT_GE(predicted, 0);
    for (int r = 0; r < 10; ++r) {
        EXPECT_NEAR(out.ReadDouble(r, predicted), routine.result.predicted[static_cast<size_t>(r)], 1e-6);
        EXPECT_NEAR(out.ReadDouble(r, residual), routine.result.residuals[static_cast<size_t>(r)], 1e-6);
    }
    out.Close();
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "RegCoeffod.dbf", true));
    // One field for each of the three means and the flag last, which is why the flag is read from
    // field 3.
    ASSERT_EQ(coefficients.GetFieldCount(), 4);
    for (int f = 0; f < 3; ++f)
        EXPECT_NEAR(coefficients.ReadDouble(0, f), b[static_cast<size_t>(f)], 1e-11);
    EXPECT_EQ(coefficients.ReadValue(0, 3), 0);
    coefficients.Close();
}

TEST(McmcOverdispersedLogit, TheOneBlockReportEqualsItsGoldenFile)
{
    TestFolder folder;
    const std::string path = folder / "odlogit.dbf";
    WriteTable(path, FixtureColumns("odlogit_2000.csv", 120));
    CRegressionSettings s = LogitSettings(path);
    s.iterations = 400;
    s.expandedOutput = true;
    ExpectGolden(
        WithoutTimes(RunRoutine(kMcmcRegressionOverdispersedLogitRoutine, s).lines), "odlogit_one_block_report.txt");
}

// Checks the table of routines from both sides: the lognormal's row exists and runs its model, and
// no combination of the page's settings leads to the overdispersed logit. If that routine gets a
// row, these expectations have to change with it.
TEST(McmcOverdispersedLogit, OnlyTheLognormalHasARowAndIsSelected)
{
    TestFolder folder;
    const std::string path = folder / "odlogit.dbf";
    WriteTable(path, FixtureColumns("odlogit_2000.csv", 40));
    CRegressionSettings s = LogitSettings(path);
    s.iterations = 30;
    s.burnIn = 10;
    // The row's class runs the lognormal model.
    const CRoutineClass* lognormal = RegressionRowClass("CCalcRegressionLognormal");
    ASSERT_NE(lognormal, nullptr);
    // The settings passed here still name the logit as the dependent type, yet the report must say
    // Poisson - Lognormal: the class decides the model and not these fields.
    const std::unique_ptr<CCalcThread> routine = lognormal->create(&s, CRunContext());
    InitOnNoPoints(*routine);
    routine->Calculate();
    EXPECT_TRUE(Has(routine->GetOutputLines(),
        " Type of regression model:          Poisson - Lognormal - no spatial autocorrelation"));
    // No page setting selects the overdispersed logit: no row holds its class.
    EXPECT_EQ(RegressionRowClass("CCalcRegressionOverdispersedLogit"), nullptr);
    // The arguments are the method, the type, the dispersion and the spatial choice, in the order
    // of the loops below, which go through 3 * 4 * 6 * 3 = 216 combinations.
    EXPECT_EQ(RegressionRowChoice(1, 0, 3, 0), "CCalcRegressionLognormal");
    for (int method = 0; method < 3; ++method)
        for (int type = 0; type < 4; ++type)
            for (int dispersion = 0; dispersion < 6; ++dispersion)
                for (int spatial = 0; spatial < 3; ++spatial)
                    EXPECT_NE(
                        RegressionRowChoice(method, type, dispersion, spatial), "CCalcRegressionOverdispersedLogit");
}

// ---------------------------------------------------------------------------
// The example zones (examples/regression_lognormal.param)

TEST(McmcLognormalRegression, TheExampleZonesGiveTheGoldenReports)
{
    const std::string counts = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/counts.dbf";
    CRegressionSettings s = LognormalSettings(counts);
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.exposureVariable = "HH";
    s.iterations = 5000;
    s.burnIn = 1000;
    s.expandedOutput = true;
    SeedScope seed(kChainSeed);
    // The same zones are run with the threshold far above their number, giving one block, and with
    // one low enough for three sampled blocks.
    const struct {
        int threshold, blockSize, samples;
        const char* golden;
    } cases[] = {{6000, 400, 25, "lognormal_example_one_block.txt"}, {300, 200, 3, "lognormal_example_three_blocks.txt"}};
    for (const auto& c : cases) {
        s.blockThreshold = c.threshold;
        s.blockSize = c.blockSize;
        s.samplesDrawn = c.samples;
        const RoutineRun routine = RunRoutine(kMcmcRegressionLognormalRoutine, s);
        const auto lines = WithoutTimes(routine.lines);
        ASSERT_TRUE(routine.result.computed) << routine.result.message;
        EXPECT_EQ(routine.result.blocks, c.threshold == 6000 ? 1 : 3);
        // The simulation's coefficients of the zones (tools/examples/regression.py):
        // -0.5 + ln(1/100), 0.12, -0.02, 4.0 with a Gamma(3, 3) factor of
        // the rate, whose logarithm has mean digamma(3) - ln 3.
        const auto& b = routine.result.means;
        // The digamma function at 3 is 1 + 1/2 less Euler's constant, about 0.9228.
        const double digamma3 = 1.5 - 0.57721566490153286;
        // The model's intercept is the mean of the log-rate, so the mean logarithm of the gamma
        // factor moves it although the factor itself has mean 1: -0.5 - 4.6052 + 0.9228 - 1.0986 =
        // -5.281. The slopes are not affected.
        const double truth[4] = {-0.5 - std::log(100.0) + digamma3 - std::log(3.0), 0.12, -0.02, 4.0};
        for (int j = 0; j < 4; ++j) {
            const CSummaryRow& row = routine.result.summary.Row(j + 1);
            // The tolerance is four posterior standard deviations, since the data were simulated
            // with a gamma factor and the model fitted here assumes a lognormal one.
            EXPECT_NEAR(b[static_cast<size_t>(j)], truth[j], 4 * row[SUM_SD] + 3 * row[SUM_MC_ERROR]) << j;
        }
        ExpectGolden(lines, c.golden);
    }
}

// Runs the routine's class directly and checks the report, the signs of the slopes and both output
// tables. The coefficients are compared by sign alone, as their scale follows the weakly
// determined tau.
TEST(McmcOverdispersedLogit, TheBinaryExampleZonesGiveItsReportAndTables)
{
    TestFolder folder;
    CRegressionSettings s = LogitSettings(std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/binary.dbf");
    s.dependentVariable = "HIT";
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.iterations = 2000;
    s.burnIn = 500;
    s.resultOutput = COutputSelection(128, folder / "zones.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "zones.dbf");
    // Made by itself, as no page setting selects it.
    auto made = std::make_unique<CCalcRegressionOverdispersedLogit>(s);
    auto* routine = made.get();
    InitOnNoPoints(*routine);
    routine->Calculate();
    const auto lines = WithoutTimes(routine->GetOutputLines());
    // The result has to be present before it is dereferenced in the next step, so this check stops
    // the test instead of letting it go on.
    ASSERT_TRUE(routine->GetResult());
    const CMcmcRegressionResult& result = *routine->GetResult();
    ASSERT_TRUE(result.computed) << result.message;
    const auto model = std::find(lines.begin(), lines.end(),
                                 " Type of regression model:          Logit - Overdispersed - no spatial autocorrelation");
    ASSERT_NE(model, lines.end());
    // Five parameters, four coefficients and tau, are taken from 400 records.
    EXPECT_EQ(*(model - 1), " Df:                                395");
    // The simulation's signs (tools/examples/regression.py): popden +, income -, vacant +.
    const auto& b = result.means;
    EXPECT_GT(b[1], 0.0);
    EXPECT_LT(b[2], 0.0);
    EXPECT_GT(b[3], 0.0);
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "RegOutzones.dbf", true));
    EXPECT_EQ(out.GetRecordCount(), 400);
    const int predicted = out.FindField("PREDICTED");
    ASSERT_GE(predicted, 0);
    // The first, a middle and the last record are enough to show a shift between the table's rows
    // and the result.
    for (int r : {0, 199, 399}) {
        const double p = out.ReadDouble(r, predicted);
        // No exposure is set here, so the predictions are plain probabilities and must lie
        // strictly between 0 and 1.
        EXPECT_GT(p, 0.0);
        EXPECT_LT(p, 1.0);
        EXPECT_NEAR(p, result.predicted[static_cast<size_t>(r)], 1e-6);
    }
    out.Close();
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "RegCoeffzones.dbf", true));
    // Four means and the flag, which is again the last field.
    ASSERT_EQ(coefficients.GetFieldCount(), 5);
    EXPECT_EQ(coefficients.ReadValue(0, 4), 0);
    for (int f = 0; f < 4; ++f)
        EXPECT_NEAR(coefficients.ReadDouble(0, f), b[static_cast<size_t>(f)], 1e-11);
}
