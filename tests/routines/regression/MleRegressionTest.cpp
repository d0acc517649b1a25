// The maximum-likelihood regression of the Regression I page: the six models
// against statsmodels on a fixed 200-record fixture (values printed by
// tools/verify/mle_regression_reference.py on the float32 values the fit
// sees), backward elimination, the fit statistics and bands, the report's
// lines, the RegOut and RegCoeff tables, and the set-up and reading failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/calc/GraphData.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"
#include "data/formats/DbfFile.h"
#include "platform/SyncObjects.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/MleRegression.h"
#include "routines/regression/RegressionClasses.h"
#include "tests/routines/regression/RegressionRowsSupport.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {

// ---- reference values (tools/verify/mle_regression_reference.py)
const std::vector<double> kPoissonB = {-1.0025773815296628, 0.20693044327722052, 0.0171122379452677, 0.307527969040397};
// The coefficient and standard error vectors run intercept, X1, X2, X3, so entry p belongs to
// independent p - 1 and entry 0 to none.
const std::vector<double> kPoissonSe = {0.21588155718940455, 0.016122242714737174, 0.0035367084652912764,
                                        0.03484057383505395};
// Mean absolute error in each quarter of the records, not by coefficient. The four average to the
// overall figure checked in the Poisson test: 9.46299 / 4 = 2.36575.
const std::vector<double> kPoissonQuartileAbs = {4.434436344686009, 1.4306855296550578, 1.3716455329384072,
                                                 2.2262182670688118};
// The squared errors by quarter average the same way: 49.04385 / 4 = 12.26096, the meanSquared of
// the Poisson test.
const std::vector<double> kPoissonQuartileSq = {33.83642304391079, 3.8848923352222555, 3.5847679132280286,
                                                7.737770851319329};
const std::vector<double> kNb1Se = {0.34933350928627144, 0.026088563091301843, 0.0057230029079362674,
                                    0.05637804397077317};
// NB2 weighs the records differently from Poisson, so it needs its own coefficients: the intercept
// is -1.0597 here against -1.0026 there.
const std::vector<double> kNb2B = {-1.0596988121378887, 0.20820452651768562, 0.01806343710966783, 0.31551219077985637};
const std::vector<double> kNb2Se = {0.37538886930498566, 0.026584608254264917, 0.0063498481172516805,
                                    0.05884955977967605};
const std::vector<double> kLogitB = {-2.638699925525414, 0.3645404830651933, 0.02754001689679258,
                                     -0.039146770222745965};
const std::vector<double> kLogitSe = {0.9545686016366831, 0.07240314644103589, 0.016259292423449603,
                                      0.14667495000453148};
const std::vector<double> kProbitB = {-1.558330498546999, 0.21379152336941049, 0.016515318375166104,
                                      -0.02744976280944051};
const std::vector<double> kProbitSe = {0.5539886212680452, 0.04065171911096785, 0.009535045013990271,
                                       0.08712445707681411};
// Intercept and X1 of the logit refitted after X2 and X3 have gone. They are not the first two
// entries of kLogitB: X1 moves from 0.3645 to 0.3531 once the others are out.
const std::vector<double> kLogitAloneB = {-1.176906006697556, 0.35311557528292264};
const std::vector<double> kLogitAloneSe = {0.382054992133137, 0.0706815009448183};
const std::vector<double> kProbitAloneB = {-0.6879411319531614, 0.2077865097706763};
const std::vector<double> kProbitAloneSe = {0.22767836963371527, 0.03996972959612262};
// X3 is the weak one here: -0.03236 over its error of 0.09002 gives a t of about -0.36, which is
// why its band is expected to be 1.
const std::vector<double> kOlsB = {3.4839868690963276, 0.8336925929939385, -0.061729210194005596,
                                   -0.03236410476098713};
const std::vector<double> kOlsSe = {0.5532546298030878, 0.03990170047353115, 0.009624630524044251,
                                    0.09002079908438268};
// One value per independent, without the intercept. They depend on the independents alone, so one
// vector serves all the models.
const std::vector<double> kTolerances = {0.9958688715335322, 0.9990093968564795, 0.9948984847933932};
// The divisors of X1, X2 and X3 in the count and binomial fits. The last is 1.0 and not a mean,
// since X3 averages 0 and could not be divided by it.
const std::vector<double> kMeans = {5.5545685, 51.53952999999999, 1.0};

// A field of the test table. Values are kept as text and written as they stand, so a case can put
// something like "N/A" into a text field.
struct Column {
    std::string name;
    int kind;
    std::vector<std::string> values;
};

// Returns void because the ASSERT macros leave the function with a plain return. A failed
// assertion therefore stops the writing, not the calling test. At least one column is needed, as
// the first one gives the record count.
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns)
        ASSERT_TRUE(table.AddField(c.name, c.kind, c.kind == CDbfFile::FIELD_TEXT ? 40 : 15,
                                   c.kind == CDbfFile::FIELD_DECIMAL ? 4 : 0));
    // The length of the first column sets the number of records; the other columns must hold at
    // least as many values, or the indexing runs past their end.
    for (size_t r = 0; r < columns[0].values.size(); ++r)
        for (size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    // Closed here because the routine opens the table again by its path.
    table.Close();
}

// The fixture as a table: Y, B (integers), C, X1, X2, X3 (decimals).
std::vector<Column> FixtureColumns()
{
    // The order must be that of the CSV's columns: cells are handed out by position, and the names
    // and kinds come from this list. Tests also rely on the positions, for instance columns[3] as
    // X1.
    std::vector<Column> columns = {{"Y", CDbfFile::FIELD_INTEGER, {}},  {"B", CDbfFile::FIELD_INTEGER, {}},
                                   {"C", CDbfFile::FIELD_DECIMAL, {}},  {"X1", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {}}, {"X3", CDbfFile::FIELD_DECIMAL, {}}};
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/mle_regression_200.csv");
    std::string line;
    // Reads the header line and drops it, so that it does not become the first record.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream cells(line);
        std::string cell;
        for (Column& c : columns) {
            std::getline(cells, cell, ',');
            c.values.push_back(cell);
        }
    }
    return columns;
}

// Type and dispersion are plain integers so that the tables of cases can also hold pairs without a
// model, such as 0 with 3. The pairs used for fits are 0/1 Poisson, 0/2 NB1, 0/0 NB2, 1/3 least
// squares, with type 2 for probit and 3 for logit. Elimination and output tables are left at their
// defaults; a test that wants them sets them on the returned copy.
CRegressionSettings Settings(const std::string& path, int type, int dispersion, const std::string& dependent)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mle;
    s.dataFileName = path;
    s.dependentType = static_cast<DependentType>(type);
    s.dispersion = static_cast<Dispersion>(dispersion);
    s.dependentVariable = dependent;
    s.independentVariables = {"X1", "X2", "X3"};
    return s;
}

// The report of the routine (its result: ResultOf).
std::vector<std::string> RunMle(CCalcRegressionTripGeneration& routine)
{
    // The routine has to be initialised before Calculate. The lines are returned by value, while
    // the result stays in the routine, which must therefore outlive any use of ResultOf.
    InitOnNoPoints(routine);
    routine.Calculate();
    return routine.GetOutputLines();
}

// Call it after RunMle: the result is dereferenced without a check. A refused run also leaves a
// result, with computed false, which the failure tests read. The reference lasts as long as the
// routine keeps its result.
const CMleRun& ResultOf(const CCalcRegressionTripGeneration& routine)
{
    return *routine.GetResult();
}

// rfind with position 0 can match at the very beginning alone, so this is a prefix test. It serves
// lines whose tail varies, such as the times, or holds more digits than a test wants to fix.
bool HasStart(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The bound is absolute for expected values up to 1 in size and relative above. At 1e-5 a
// coefficient of 0.0171 may be off by 1e-5, while at 1e-12 a scale of 51.54 may be off by about
// 5e-11. The sizes are asserted first, so a wrong number of coefficients ends the comparison
// before anything is indexed.
void ExpectRelative(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                    const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << what << " " << i;
}

// GoogleTest builds a new fixture object for each test, so each starts from a freshly written
// table in its own TestFolder object and may overwrite the table at the same path with other
// columns.
class MleRegression : public ::testing::Test {
protected:
    void SetUp() override { WriteTable(path, FixtureColumns()); }
    TestFolder folder;
    // Must stay below folder: members are initialised in the order of declaration, and this
    // initialiser reads folder.
    std::string path = folder / "fixture.dbf";
};

} // namespace

// One model with its expected fit. The tolerance applies to the coefficients; the other figures
// have bounds of their own in the loop. The pointers refer to the constant vectors above, which
// outlive the test.
struct ModelCase {
    const char* label;
    int type;
    int dispersion;
    const char* dependent;
    MleModel model;
    const std::vector<double>* b;
    const std::vector<double>* se;
    double logLikelihood;
    double tolerance;
};

TEST_F(MleRegression, EveryModelMatchesStatsmodels)
{
    // Coefficients and standard errors in the input units (count and
    // binomial fits on the variables divided by their means, X3 of mean 0
    // unscaled). The logit's and probit's Newton search stops within 1e-4 of
    // the optimum under the library's default gradient tolerance.
    const ModelCase cases[] = {
        {"Poisson", 0, 1, "Y", MleModel::Poisson, &kPoissonB, &kPoissonSe, -502.6909340530721, 1e-5},
        {"NB1", 0, 2, "Y", MleModel::NegBin1, &kPoissonB, &kNb1Se, -502.6909340530721, 1e-5},
        {"NB2", 0, 0, "Y", MleModel::NegBin2, &kNb2B, &kNb2Se, -433.46905847288156, 1e-3},
        {"Logit", 3, 4, "B", MleModel::Logit, &kLogitB, &kLogitSe, -111.83739690604727, 1e-4},
        {"Probit", 2, 1, "B", MleModel::Probit, &kProbitB, &kProbitSe, -111.9826017790584, 1e-4},
        {"OLS", 1, 3, "C", MleModel::LeastSquares, &kOlsB, &kOlsSe, 0.0, 1e-5},
    };
    for (const ModelCase& c : cases) {
        const CMleRun run = RunStatistic(kMleRegressionRoutine, Settings(path, c.type, c.dispersion, c.dependent));
        // Fatal, since a refused run has no fit to compare. It ends the whole test, so the models
        // after the failing one are not tried.
        ASSERT_TRUE(run.computed) << c.label << ": " << run.refusal;
        const CMleRegressionResult& r = run.fit;
        EXPECT_EQ(r.model, c.model) << c.label;
        ExpectRelative(r.coefficients, *c.b, c.tolerance, std::string(c.label) + " coefficients");
        ExpectRelative(r.standardErrors, *c.se, c.model == MleModel::NegBin2 ? 1e-3 : 1e-4,
                       std::string(c.label) + " standard errors");
        // The added 1e-9 matters for least squares, whose expected value is 0: a purely relative
        // bound would then be 0 wide. For Poisson the bound is about 5e-4.
        EXPECT_NEAR(r.logLikelihood, c.logLikelihood, 1e-6 * std::fabs(c.logLikelihood) + 1e-9) << c.label;
        ExpectRelative(r.tolerances, kTolerances, 1e-5, std::string(c.label) + " tolerances");
        EXPECT_EQ(r.kept, (std::vector<int>{0, 1, 2})) << c.label;
        // Least squares is fitted on the variables as they are, so its divisors are all 1.
        const std::vector<double> scale = c.model == MleModel::LeastSquares ? std::vector<double>{1.0, 1.0, 1.0} : kMeans;
        ExpectRelative(r.scale, scale, 1e-12, std::string(c.label) + " scale");
        // Two different counts: df takes off the 3 variables and 2 more, giving 195, while
        // dfResidual takes off the variables and the intercept, giving 196. Ratios such as Pearson
        // / 196 use the second.
        EXPECT_EQ(r.df, 200 - 3 - 2) << c.label;
        EXPECT_EQ(r.dfResidual, 200 - 3 - 1) << c.label;
    }
}

TEST_F(MleRegression, PoissonStatisticsAndReport)
{
    CCalcRegressionTripGeneration routine(Settings(path, 0, 1, "Y"));
    const auto lines = RunMle(routine);
    const CMleRegressionResult& r = ResultOf(routine).fit;
    // statsmodels GLM: deviance, pearson_chi2; numpy: Z and the errors
    // (the predictions use the double values, the fit their float32 copies).
    EXPECT_NEAR(r.deviance, 524.4861720958644, 5e-4);
    EXPECT_NEAR(r.pearson, 513.222254339182, 5e-4);
    EXPECT_NEAR(r.z, 20.427753694866, 1e-5);
    // Pearson over the residual df: 513.22225 / 196 = 2.61848. The report's dispersion multiplier
    // and the NB1 standard errors are both built on it.
    EXPECT_NEAR(r.pearsonRatio, 2.6184808894856224, 1e-6);
    EXPECT_NEAR(r.meanAbsolute, 2.3657464185870714, 1e-6);
    EXPECT_NEAR(r.meanSquared, 12.260963535920103, 1e-5);
    for (int q = 0; q < 4; ++q) {
        EXPECT_NEAR(r.quartileAbsolute[q], kPoissonQuartileAbs[static_cast<size_t>(q)], 1e-5);
        EXPECT_NEAR(r.quartileSquared[q], kPoissonQuartileSq[static_cast<size_t>(q)], 1e-4);
    }
    // scipy.stats.chi2.sf at 195 df: 5.3e-32 and 1.8e-30; Z one-tailed far beyond 3.7195.
    EXPECT_EQ(r.devianceBand, 0.0001);
    EXPECT_EQ(r.pearsonBand, 0.0001);
    EXPECT_EQ(r.zBand, 0.0001);
    // The penalty counts 5 parameters, N less df = 200 - 195, although the fit has 4 coefficients.
    // That gives 10 + 1005.382 = 1015.382.
    EXPECT_NEAR(r.aic, 2.0 * 5 + 2.0 * 502.6909340530721, 1e-5);
    // The same 5 parameters, weighted by ln 200: 26.492 + 1005.382 = 1031.874.
    EXPECT_NEAR(r.bic, 5 * std::log(200.0) + 2.0 * 502.6909340530721, 1e-5);
    // Every coefficient far beyond the normal 0.001 threshold.
    EXPECT_EQ(r.band, (std::vector<double>{0.001, 0.001, 0.001, 0.001}));

    EXPECT_TRUE(HasStart(lines, " Start time..................:   "));
    EXPECT_TRUE(Has(lines, " Model result:"));
    EXPECT_TRUE(Has(lines, " Data file:                         " + path));
    EXPECT_TRUE(Has(lines, " DepVar:                            Y"));
    EXPECT_TRUE(Has(lines, " N:                                 200"));
    EXPECT_TRUE(Has(lines, " Df:                                195"));
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Poisson - no spatial autocorrelation"));
    EXPECT_TRUE(Has(lines, " Method of estimation:              MLE"));
    EXPECT_TRUE(HasStart(lines, " Deviance:                          524.48"));
    EXPECT_TRUE(Has(lines, "                                            Pseudo-"));
    // The rule under the table's heading is 82 dashes wide here; the logit's table, with its odds
    // ratio column, has 92.
    EXPECT_TRUE(Has(lines, std::string(82, '-')));
    EXPECT_TRUE(Has(lines, " 0 record deleted due to missing data"));
    EXPECT_TRUE(Has(lines, " No apparent multicollinearity."));
    EXPECT_TRUE(HasStart(lines, " End time..................: "));
    const auto deviance = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind(" Deviance:", 0) == 0;
    });
    // Guards the dereference below; without it a missing line would read the end iterator.
    ASSERT_NE(deviance, lines.end());
    // The expected tail is exactly 34 characters long. Comparing the tail alone keeps the digits
    // of the deviance, which may vary within the fit's tolerance, out of the check.
    EXPECT_EQ(deviance->substr(deviance->size() - 34), "     P-value of Deviance:   0.0001");
    const auto dispersion = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind(" Dispersion multiplier:", 0) == 0;
    });
    ASSERT_NE(dispersion, lines.end());
    // Pearson / df_r - 1 and its inverse.
    EXPECT_EQ(dispersion->substr(0, 42), " Dispersion multiplier:             1.6184");
    // 2.61848 - 1 = 1.61848, and 1 / 1.61848 = 0.617864.
    EXPECT_TRUE(Has(lines, " Inverse dispersion multiplier:     0.617864"));
    // The intercept row: tolerance ".", the band of 0.001.
    EXPECT_TRUE(HasStart(lines, " INTERCEPT   1    -1.0025"));
    const auto intercept = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind(" INTERCEPT", 0) == 0;
    });
    // The tolerance column takes 13 characters from position 41 of a row. The intercept has no
    // tolerance, so a "." stands at the place of the number.
    EXPECT_EQ(intercept->substr(41, 13), "           . ");
    // The p-value fills the last 8 characters of a row in this table.
    EXPECT_EQ(intercept->substr(intercept->size() - 8), "   0.001");
}

TEST_F(MleRegression, Nb1ShowsMultiplierZeroAndNoInverse)
{
    CCalcRegressionTripGeneration routine(Settings(path, 0, 2, "Y"));
    const auto lines = RunMle(routine);
    const CMleRegressionResult& r = ResultOf(routine).fit;
    // The result holds 1 while the report line checked below shows 0.000000 and no inverse. The
    // two are expected to differ, so a change to the stored value must not be judged by the
    // printed one.
    EXPECT_EQ(r.dispersionMultiplier, 1.0);
    // The Poisson standard errors times sqrt(Pearson / df_r) (R quasipoisson).
    for (size_t p = 0; p < 4; ++p)
        EXPECT_NEAR(r.standardErrors[p] / kPoissonSe[p], 1.6181720827790913, 1e-5);
    EXPECT_TRUE(HasStart(lines, " Dispersion multiplier:             0.000000     Z = "));
    EXPECT_TRUE(Has(lines, " Inverse dispersion multiplier:     n.a."));
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Poisson with linear correction (NB1) - no "
                           "spatial autocorrelation"));
}

TEST_F(MleRegression, Nb2ReportsAlpha)
{
    CCalcRegressionTripGeneration routine(Settings(path, 0, 0, "Y"));
    const auto lines = RunMle(routine);
    const CMleRegressionResult& r = ResultOf(routine).fit;
    // statsmodels NegativeBinomial(nb2) alpha.
    EXPECT_NEAR(r.alpha, 0.48421706075255844, 1e-3);
    // For NB2 the multiplier is the estimated alpha itself, where the Poisson report derives its
    // figure from Pearson over the residual df.
    EXPECT_EQ(r.dispersionMultiplier, r.alpha);
    EXPECT_TRUE(HasStart(lines, " Dispersion multiplier:             0.48"));
    EXPECT_FALSE(HasStart(lines, "The Poisson-Gamma model requires"));
}

TEST_F(MleRegression, LeastSquaresReport)
{
    CCalcRegressionTripGeneration routine(Settings(path, 1, 3, "C"));
    const auto lines = RunMle(routine);
    const CMleRegressionResult& r = ResultOf(routine).fit;
    // statsmodels OLS rsquared, rsquared_adj, fvalue; scipy f.sf at F (2.1e-52).
    EXPECT_NEAR(r.rSquared, 0.7097511270384806, 1e-6);
    // 1 - (1 - 0.709751) * 199 / 196 = 0.705309, with 199 as N - 1 and 196 as the residual df.
    EXPECT_NEAR(r.adjRSquared, 0.7053085422482532, 1e-6);
    // R^2 per variable over the unexplained part per residual df: (0.709751 / 3) / (0.290249 /
    // 196) = 159.76.
    EXPECT_NEAR(r.f, 159.76085107025295, 1e-3);
    // Only the smallness is checked: a tail of the order of 1e-52 is far below what a comparison
    // of digits would tell, and the report prints it as 0.000000.
    EXPECT_LT(r.fP, 1e-12);
    EXPECT_TRUE(r.fValid);
    // t bands of 196 df (row 150-199): X3 (p 0.72) is not significant.
    EXPECT_EQ(r.band, (std::vector<double>{0.001, 0.001, 0.001, 1.0}));
    EXPECT_TRUE(Has(lines, " Squared multiple R:                0.709751"));
    EXPECT_TRUE(Has(lines, " P-value of model:                   0.000000"));
    EXPECT_FALSE(Has(lines, "                                            Pseudo-"));
    EXPECT_FALSE(HasStart(lines, " Log-likelihood"));
    EXPECT_TRUE(Has(lines, " Predictor   DF  Coefficient  Stand Error   Tolerance   t-value      p-value"));
    const auto x3 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("        X3", 0) == 0; });
    ASSERT_NE(x3, lines.end());
    // A band of 1.0 is printed as "n.s." in the p-value column instead of as a number.
    EXPECT_EQ(x3->substr(x3->size() - 8), "    n.s.");
}

TEST_F(MleRegression, BackwardEliminationOfTheLogit)
{
    // X3 (normal band 1) goes first; refitted, X2's t of 1.684 at 197 df
    // falls in the 0.1 band of the t table and goes too; X1 stays.
    for (const int type : {3, 2}) {
        // Type 3 is the logit and 2 the probit. Both must drop the same variables in the same
        // order, so they share one set of expectations apart from the coefficients.
        CRegressionSettings s = Settings(path, type, 4, "B");
        s.testProcedure = TestProcedure::Backward;
        // The blanks are deliberate: the text is to be read as 0.05 with blanks around it.
        s.pToRemove = " 0.05 ";
        // The table's name is the given file name with RegCoeff put before it, in the same folder,
        // hence RegCoeffcoeff.dbf below.
        s.coefficientOutput = COutputSelection(128, folder / "coeff.dbf");
        CCalcRegressionTripGeneration routine(s);
        const auto lines = RunMle(routine);
        ASSERT_TRUE(ResultOf(routine).computed);
        const CMleRegressionResult& r = ResultOf(routine).fit;
        // Fatal because both entries are indexed next.
        ASSERT_EQ(r.removals.size(), 2u);
        // Variables are numbered from 0 in the list of independents, without the intercept: 2 is
        // X3, 1 is X2, and the 0 left in kept is X1.
        EXPECT_EQ(r.removals[0].variable, 2);
        EXPECT_EQ(r.removals[0].band, 1.0);
        EXPECT_EQ(r.removals[1].variable, 1);
        EXPECT_EQ(r.removals[1].band, 0.1);
        EXPECT_EQ(r.kept, std::vector<int>{0});
        // The expected vectors have two entries, so the size check also fails if a removed
        // variable left its coefficient behind.
        ExpectRelative(r.coefficients, type == 3 ? kLogitAloneB : kProbitAloneB, 1e-4, "alone");
        ExpectRelative(r.standardErrors, type == 3 ? kLogitAloneSe : kProbitAloneSe, 1e-4, "alone se");
        // One variable: "." as every tolerance, no verdict.
        EXPECT_FALSE(HasStart(lines, " No apparent multicollinearity."));
        const auto x1 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("        X1", 0) == 0; });
        ASSERT_NE(x1, lines.end());
        // A tolerance measures a variable against the others; with X1 alone there are none, so "."
        // stands here as it does for the intercept.
        EXPECT_EQ(x1->substr(41, 13), "           . ");
        // The binomial models show no dispersion multiplier.
        EXPECT_FALSE(HasStart(lines, " Dispersion multiplier:"));
        EXPECT_TRUE(HasStart(lines, " Adjusted Pearson Chi-Square:"));
        if (type == 3) {
            EXPECT_TRUE(Has(lines, " Predictor   DF  Coefficient  Stand Error   Tolerance   t-value      p-value    Odds Ratio"));
            EXPECT_TRUE(Has(lines, std::string(92, '-')));
            // The odds ratio of the logit is exp(b): exp(0.35312) is about 1.4235. This compares
            // the computed coefficients, not the printed column.
            EXPECT_NEAR(std::exp(r.coefficients[1]), std::exp(kLogitAloneB[1]), 1e-4);
        }
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(folder / "RegCoeffcoeff.dbf", true));
        // INTERCEPT, X1 and FLAG: the eliminated variables get no field.
        ASSERT_EQ(coeff.GetFieldCount(), 3);
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(coeff.GetFieldInfo(0, name, width, decimals), 2);
        EXPECT_EQ(name, "INTERCEPT");
        EXPECT_EQ(width, 16);
        EXPECT_EQ(decimals, 12);
        coeff.GetFieldInfo(1, name, width, decimals);
        EXPECT_EQ(name, "X1");
        EXPECT_EQ(coeff.GetFieldInfo(2, name, width, decimals), 1);
        EXPECT_EQ(name, "FLAG");
        // The field keeps 12 decimals, so rounding costs at most 5e-13 and a bound of 1e-11 leaves
        // room for it.
        EXPECT_NEAR(coeff.ReadDouble(0, 1), r.coefficients[1], 1e-11);
        EXPECT_EQ(coeff.ReadValue(0, 2), 0);
    }
}

// The bands start with the intercept's, while the returned number counts the variables from 0, so
// band[i + 1] belongs to variable i. In the first case 0.1 stands at band[2] and the answer is 1.
// The comparison is strict, ties go to the first, and -1 tells the elimination to stop.
TEST(MleRegressionCore, EliminationChoosesTheLargestBandAboveTheThreshold)
{
    struct Case {
        std::vector<double> band;
        double threshold;
        int expected;
    };
    const Case cases[] = {
        {{0.001, 0.05, 0.1}, 0.05, 1},       // 0.05 stays, 0.1 goes
        {{0.001, 0.05, 0.05}, 0.05, -1},     // nothing above
        {{1.0, 0.2, 1.0, 1.0}, 0.05, 1},     // the first of equal bands; the intercept never
        {{0.001, 0.001}, 0.0005, 0},         // a tiny threshold removes everything in turn
        {{0.001, 0.02, 0.01}, 0.01, 0},      // 0.02 goes at 0.01
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectVariableToRemove(c.band, c.band.size() - 1, c.threshold), c.expected);
}

// The accepted range is above 0 and up to and including 1. The whole text must be a number apart
// from blanks around it, so "0.05x" is refused although it begins with one.
TEST(MleRegressionCore, PToRemoveMustBeANumberInTheUnitInterval)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {{"0.05", true, 0.05}, {" 1 ", true, 1.0}, {"1e-2", true, 0.01}, {"0", false, 0},
                          {"", false, 0},       {"abc", false, 0},  {"0.05x", false, 0},  {"1.5", false, 0},
                          {"-0.1", false, 0}};
    for (const Case& c : cases) {
        // Starts outside the accepted range, so a text that is accepted without its value being
        // stored fails the comparison.
        double value = -1.0;
        const std::string message = ParsePToRemove(c.text, value);
        EXPECT_EQ(message.empty(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            // The message begins with a blank of its own, which is why the report shows two blanks
            // after "Error!" in the set-up failures below.
            EXPECT_EQ(message, " P-to-remove must be a number between 0 and 1.");
        }
    }
}

// The dispersion decides among the count models of type 0 and must be 3 for type 1. For types 2
// and 3 the type fixes the model in the pairs tried here. A refused pair is not checked for the
// model it leaves.
TEST(MleRegressionCore, ModelsByTypeAndDispersion)
{
    struct Case {
        int type, dispersion;
        bool ok;
        MleModel model;
    };
    const Case cases[] = {{0, 0, true, MleModel::NegBin2},     {0, 1, true, MleModel::Poisson},
                          {0, 2, true, MleModel::NegBin1},     {0, 3, false, MleModel::Poisson},
                          {1, 3, true, MleModel::LeastSquares}, {1, 0, false, MleModel::Poisson},
                          {1, 4, false, MleModel::Poisson},    {2, 0, true, MleModel::Probit},
                          {3, 4, true, MleModel::Logit}};
    for (const Case& c : cases) {
        MleModel model = MleModel::Poisson;
        EXPECT_EQ(ChooseMleModel(c.type, c.dispersion, model), c.ok) << c.type << "," << c.dispersion;
        if (c.ok) {
            EXPECT_EQ(model, c.model);
        }
    }
    EXPECT_EQ(SelectRegressionModel(0, 1, 3, 0), RegressionModel::MaximumLikelihood);
    EXPECT_EQ(RegressionRowChoice(0, 1, 3, 0), "CCalcRegressionTripGeneration");
    // The name chosen for the row must be one the class lookup knows; a renamed class would
    // otherwise pass the line above and be missing here.
    EXPECT_NE(RegressionRowClass("CCalcRegressionTripGeneration"), nullptr);
}

TEST(MleRegressionCore, StatisticsOfExactPredictionsAndSmallSamples)
{
    // A Poisson fit whose predictions equal the observations: deviance and
    // Pearson 0, not significant; three records: empty quartiles show 0.
    CMleRegressionResult r;
    // The result is filled by hand, without a fit, so the statistics can be checked on numbers
    // worked out on paper.
    r.model = MleModel::Poisson;
    r.kept = {0};
    r.predicted = {1.0, 2.0, 4.0};
    const std::vector<double> y = {1.0, 2.0, 4.0};
    ComputeMleStatistics(y, r);
    EXPECT_EQ(r.deviance, 0.0);
    EXPECT_EQ(r.pearson, 0.0);
    EXPECT_EQ(r.devianceBand, 1.0);
    // 3 records less 1 variable less 2 leave 0, and the report then shows the adjusted deviance as
    // "n.a." instead of a number.
    EXPECT_EQ(r.df, 0);
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(r.quartileAbsolute[q], 0.0);
    // Z <= 0 is not significant.
    EXPECT_LT(r.z, 0.0);
    // "Not significant" is stored in two ways: 0 for Z when it is not above 0, but 1 for the
    // deviance band above. Code that reads the bands must not treat them alike.
    EXPECT_EQ(r.zBand, 0.0);
    const auto lines = MleReportLines(r, {"A"}, 0);
    EXPECT_TRUE(Has(lines, " Adjusted deviance:                 n.a.     P-value of Deviance:   n.s."));

    // Least squares with no residual df: F and its p are "n.a.".
    CMleRegressionResult ols;
    // 2 records less 1 variable less the intercept leave no residual df, and F would divide by it.
    // The vectors hold the intercept and one variable, the tolerances the variable alone, as the
    // report's table expects.
    ols.model = MleModel::LeastSquares;
    ols.kept = {0};
    ols.predicted = {1.0, 3.0};
    ols.coefficients = {0.0, 1.0};
    ols.standardErrors = {0.0, 0.0};
    ols.t = {0.0, 0.0};
    ols.band = {1.0, 1.0};
    ols.tolerances = {1.0};
    ComputeMleStatistics({1.0, 3.0}, ols);
    EXPECT_FALSE(ols.fValid);
    const auto olsLines = MleReportLines(ols, {"A"}, 0);
    EXPECT_TRUE(Has(olsLines, " F test of model:                   n.a."));
    EXPECT_TRUE(Has(olsLines, " P-value of model:                   n.a."));
}

TEST(MleRegressionCore, BinomialSumsAndTheLogisticFarOut)
{
    // Binomial deviance -2 sum(y ln mu + (1 - y) ln(1 - mu)) and Pearson over 0 < mu < 1.
    const std::vector<double> y = {1, 0, 1, 0};
    const std::vector<double> mu = {0.8, 0.3, 0.5, 0.1};
    const CMleFitSums sums = MleFitSums(MleModel::Logit, y, mu, 1.0);
    const double deviance = -2.0 * (std::log(0.8) + std::log(0.7) + std::log(0.5) + std::log(0.9));
    EXPECT_NEAR(sums.deviance, deviance, 1e-12);
    // Each term is (y - mu)^2 / (mu (1 - mu)): for the first, 0.2^2 = 0.04 over 0.8 * 0.2 = 0.16.
    // The four add up to about 1.7897.
    const double pearson = 0.04 / 0.16 + 0.09 / 0.21 + 0.25 / 0.25 + 0.01 / 0.09;
    EXPECT_NEAR(sums.pearson, pearson, 1e-12);
    // NB2 with mu = y: deviance 0; Pearson (mu - y)^2 / (mu + alpha mu^2).
    const CMleFitSums nb = MleFitSums(MleModel::NegBin2, {0, 3}, {1.0, 3.0}, 0.5);
    // The second record has mu = y and adds nothing. The first gives (1 - 0)^2 / (1 + 0.5 * 1) =
    // 0.6667.
    EXPECT_NEAR(nb.pearson, 1.0 / 1.5, 1e-12);
    // With y = 0 the term in y ln(y / mu) drops out, and what remains is 2 * (1 / alpha) * ln(1 +
    // alpha mu) = 4 ln 1.5, about 1.6219. A count of 0 must not reach the logarithm.
    EXPECT_NEAR(nb.deviance, 2.0 * -(2.0 * std::log(2.0 / 3.0)), 1e-12);
}

// A run that must be refused. The lines are the expected end of the report, so whatever comes
// before them is left open.
struct FailureCase {
    const char* label;
    int type, dispersion;
    const char* dependent;
    std::vector<std::string> independents;
    const char* pToRemove;
    std::vector<std::string> lines;
};

TEST_F(MleRegression, SetUpAndReadingFailures)
{
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    // Two layouts occur: a bad set-up gives an empty line and "Error!", a failure met in reading
    // the table gives the banner and the message below it.
    const FailureCase cases[] = {
        {"lognormal", 0, 3, "Y", {"X1"}, "0.05", {"", "    Error!  No such regression model."}},
        {"normal gamma", 1, 0, "Y", {"X1"}, "0.05", {"", "    Error!  No such regression model."}},
        {"no dependent", 0, 1, "", {"X1"}, "0.05", {"", "    Error!  No dependent variable chosen."}},
        {"no independents", 0, 1, "Y", {}, "0.05", {"", "    Error!  No independent variables chosen."}},
        {"p to remove", 0, 1, "Y", {"X1"}, "x", {"", "    Error!  P-to-remove must be a number between 0 and 1."}},
        {"missing field", 0, 1, "Y", {"NOPE"}, "0.05", {banner, "No selected field."}},
        {"non-numeric", 0, 1, "T", {"X1"}, "0.05",
         {banner, "Non-numerical values have been found in the selected fields.", "Clean before running the routine."}},
        {"negative count", 0, 1, "N", {"X1"}, "0.05", {banner, "Dependent variable can't be negative."}},
    };
    // Replaces the fixture's table with five records. N has one negative value and T one text that
    // is no number, each in a field of its own, so a case meets its failure through the field it
    // names.
    WriteTable(path, {{"Y", CDbfFile::FIELD_INTEGER, {"1", "2", "3", "4", "5"}},
                      {"N", CDbfFile::FIELD_DECIMAL, {"1", "-2", "3", "4", "5"}},
                      {"T", CDbfFile::FIELD_TEXT, {"1", "2", "N/A", "4", "5"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4", "6"}}});
    for (const FailureCase& c : cases) {
        CRegressionSettings s = Settings(path, c.type, c.dispersion, c.dependent);
        s.independentVariables = c.independents;
        // Backward elimination is set throughout so that the P-to-remove text counts; the other
        // cases carry a valid 0.05 and so reach their own failure.
        s.testProcedure = TestProcedure::Backward;
        s.pToRemove = c.pToRemove;
        CCalcRegressionTripGeneration routine(s);
        const auto lines = RunMle(routine);
        // The subtraction from end() below is valid only if the report has at least this many
        // lines.
        ASSERT_GE(lines.size(), c.lines.size()) << c.label;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.lines.size()), lines.end()), c.lines)
            << c.label;
        EXPECT_FALSE(ResultOf(routine).computed);
    }
    // A negative dependent is taken as read by least squares.
    CRegressionSettings negative = Settings(path, 1, 3, "N");
    negative.independentVariables = {"X1"};
    CCalcRegressionTripGeneration ols(negative);
    const auto lines = RunMle(ols);
    EXPECT_TRUE(ResultOf(ols).computed) << (lines.empty() ? "" : lines.back());
    // An empty data file name, and a table that cannot be opened (named with its reason).
    CRegressionSettings none = Settings("", 0, 1, "Y");
    CCalcRegressionTripGeneration empty(none);
    EXPECT_EQ(RunMle(empty), (std::vector<std::string>{banner, "Data file is empty."}));
    CCalcRegressionTripGeneration missing(Settings(folder / "absent.dbf", 0, 1, "Y"));
    const auto absent = RunMle(missing);
    ASSERT_EQ(absent.size(), 2u);
    EXPECT_EQ(absent[0], banner);
    // The path must appear in the message; the reason that goes with it is not compared.
    EXPECT_NE(absent[1].find(folder / "absent.dbf"), std::string::npos) << absent[1];
}

TEST_F(MleRegression, EliminatingEveryVariableWritesNoTable)
{
    CRegressionSettings s = Settings(path, 0, 1, "Y");
    s.testProcedure = TestProcedure::Backward;
    // Below 0.001, the smallest band expected in these tests, so even strongly significant
    // variables are above the threshold and go one after another, three removals in all.
    s.pToRemove = "0.0005";
    s.resultOutput = COutputSelection(128, folder / "all.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "all.dbf");
    CCalcRegressionTripGeneration routine(s);
    const auto lines = RunMle(routine);
    EXPECT_EQ(lines.back(), " No variables are signficant.");
    // The run ends at the message, before the closing time line and before either table is made.
    EXPECT_FALSE(HasStart(lines, " End time"));
    EXPECT_FALSE(std::filesystem::exists(folder / "RegOutall.dbf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffall.dbf"));
    EXPECT_EQ(ResultOf(routine).fit.removals.size(), 3u);
}

// A1 is contained in BA1, so removing the variable by searching for its name as a piece of text
// could take the wrong one. The names must be compared whole, or the variables handled by
// position.
TEST_F(MleRegression, EliminatingA1KeepsBA1)
{
    auto columns = FixtureColumns();
    columns[3].name = "BA1";   // X1, significant
    columns[5].name = "A1";    // X3, not significant for the logit
    WriteTable(path, columns);
    CRegressionSettings s = Settings(path, 3, 4, "B");
    s.independentVariables = {"A1", "BA1"};
    s.testProcedure = TestProcedure::Backward;
    s.pToRemove = "0.05";
    CCalcRegressionTripGeneration routine(s);
    const auto lines = RunMle(routine);
    ASSERT_TRUE(ResultOf(routine).computed);
    // Position 1 in the list given above, which is BA1; the numbering does not shift when A1 at
    // position 0 goes.
    EXPECT_EQ(ResultOf(routine).fit.kept, std::vector<int> {1});
    // Short names are set flush right in ten characters, here seven blanks and BA1. A longer name,
    // such as the one in the next test, is printed whole and pushes its row to the right.
    EXPECT_TRUE(HasStart(lines, "       BA1   1"));
}

TEST_F(MleRegression, NamesWithBlanksAndTheDependentAmongTheIndependents)
{
    // "pop density 2000" is found as the stored POP_DENSIT; the fit's work
    // data set names its columns itself.
    auto columns = FixtureColumns();
    columns[3].name = "pop density 2000";
    WriteTable(path, columns);
    CRegressionSettings s = Settings(path, 0, 1, "Y");
    s.independentVariables = {"pop density 2000", "X2", "X3"};
    CCalcRegressionTripGeneration routine(s);
    const auto lines = RunMle(routine);
    ASSERT_TRUE(ResultOf(routine).computed) << (lines.empty() ? "" : lines.back());
    ExpectRelative(ResultOf(routine).fit.coefficients, kPoissonB, 1e-5, "renamed");
    EXPECT_TRUE(HasStart(lines, "pop density 2000   1 "));
    // Least squares of C on X1 and C itself: an exact fit, R^2 = 1.
    CRegressionSettings same = Settings(path, 1, 3, "C");
    same.independentVariables = {"X2", "C"};
    CCalcRegressionTripGeneration exact(same);
    RunMle(exact);
    ASSERT_TRUE(ResultOf(exact).computed);
    EXPECT_NEAR(ResultOf(exact).fit.rSquared, 1.0, 1e-6);
    // Coefficient 2 is that of C, after the intercept and X2. As C explains itself, it must come
    // out as 1.
    EXPECT_NEAR(ResultOf(exact).fit.coefficients[2], 1.0, 1e-5);
}

TEST(MleRegressionCore, NonFiniteValuesAreMissing)
{
    // Records 1 (x infinite) and 3 (y not a number) leave the data; the
    // others keep their order and their rows (RegOut gives the rows left
    // out 0 and 0).
    CRegressionData data;
    data.y = {1.0, 2.0, 3.0, NAN, 5.0};
    data.x = {{0.1, INFINITY, 0.3, 0.4, 0.5}};
    data.exposure.assign(5, 1.0);
    // The vectors are parallel, one entry per record, and the removal has to shorten them
    // together; a list of another length would no longer match the rows.
    data.rawExposure.assign(5, 0.0);
    data.row = {0, 1, 2, 3, 4};
    EXPECT_EQ(DropNonFiniteRecords(data), 2);
    EXPECT_EQ(data.y, (std::vector<double>{1.0, 3.0, 5.0}));
    EXPECT_EQ(data.x[0], (std::vector<double>{0.1, 0.3, 0.5}));
    // The numbers are those of the records in the file, not of the shortened data, so the results
    // can still be put at their places in the table.
    EXPECT_EQ(data.row, (std::vector<int>{0, 2, 4}));
    // A second pass finds nothing more to remove, so calling it again on cleaned data changes
    // nothing.
    EXPECT_EQ(DropNonFiniteRecords(data), 0);
}

TEST_F(MleRegression, RegOutHoldsEveryRecordAndTheGraphItsPoints)
{
    CRegressionSettings s = Settings(path, 0, 1, "Y");
    // The blanks around the path must be dropped before RegOut is put in front of the file name;
    // otherwise the table opened below would not be found.
    s.resultOutput = COutputSelection(128, "  " + (folder / "out.dbf") + " ");
    CCalcRegressionTripGeneration routine(s);
    RunMle(routine);
    ASSERT_TRUE(ResultOf(routine).computed);
    CDbfFile out;
    ASSERT_TRUE(out.Open(folder / "RegOutout.dbf", true));
    ASSERT_EQ(out.GetRecordCount(), 200);
    // The six input fields come first, then the prediction at 6 and the residual at 7. X1 is
    // therefore field 3, after Y, B and C.
    ASSERT_EQ(out.GetFieldCount(), 8);
    std::string name;
    int width = 0, decimals = 0;
    EXPECT_EQ(out.GetFieldInfo(6, name, width, decimals), 2);
    EXPECT_EQ(name, "PREDICTED");
    EXPECT_EQ(width, 15);
    EXPECT_EQ(decimals, 6);
    const auto& predicted = ResultOf(routine).fit.predicted;
    const auto& data = ResultOf(routine).data;
    // Samples six records, 0, 37, 74 and so on up to 185. Using r for the table and for the
    // vectors alike works because no record of the fixture is left out.
    for (int r = 0; r < 200; r += 37) {
        EXPECT_NEAR(out.ReadDouble(r, 6), predicted[static_cast<size_t>(r)], 1e-6);
        // The residual is the observed value less the predicted one, so a model that predicts too
        // low gives a positive residual.
        EXPECT_NEAR(out.ReadDouble(r, 7), data.y[static_cast<size_t>(r)] - predicted[static_cast<size_t>(r)], 1e-6);
        EXPECT_NEAR(out.ReadDouble(r, 3), data.x[0][static_cast<size_t>(r)], 1e-9);
    }
    CGraphData graph;
    FillMleResidualGraph(graph, ResultOf(routine));
    EXPECT_EQ(graph.GetTitle(), "Residuals against Predicted Values");
    EXPECT_EQ(graph.GetCount(), 200);
    // No coefficient table was asked for, so none may appear beside RegOut.
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffout.dbf"));
}

TEST_F(MleRegression, ATableThatCannotBeMadeEndsTheRunWithoutTheEndTime)
{
    // A folder under the table's own name makes creating the file fail, without needing a second
    // program to hold it open.
    std::filesystem::create_directory(folder / "RegOutmodel.dbf");
    CRegressionSettings s = Settings(path, 0, 1, "Y");
    s.resultOutput = COutputSelection(128, folder / "model.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "model.dbf");
    CCalcRegressionTripGeneration routine(s);
    const auto lines = RunMle(routine);
    EXPECT_TRUE(Has(lines, "------------------- ERROR MESSAGE -------------------"));
    EXPECT_TRUE(Has(lines, "File open in another application. Close it or rename output."));
    EXPECT_FALSE(HasStart(lines, " End time"));
    // The coefficient table was asked for too, but the run stops at the first failure and does not
    // go on to it.
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffmodel.dbf"));
}

TEST_F(MleRegression, TheLockIsFreeAfterARunAndALibraryFailureIsNamed)
{
    // Two identical columns: X'X is singular for the tolerance step (or the fit).
    auto columns = FixtureColumns();
    // Adding an element of the vector to itself is allowed: push_back has to copy it correctly
    // even if the storage moves.
    columns.push_back(columns[3]);
    columns.back().name = "X4";
    WriteTable(path, columns);
    CRegressionSettings s = Settings(path, 1, 3, "C");
    s.independentVariables = {"X1", "X4"};
    CCalcRegressionTripGeneration routine(s);
    InitOnNoPoints(routine);
    try {
        routine.Calculate();
        // Not fatal, so the lock is still checked below even if the fit goes through.
        ADD_FAILURE() << "a singular fit went through";
    } catch (const CSpatialException& error) {
        // The wording comes from the failure and is not fixed here; it must merely say something.
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    // Another thread can take the "Regression" lock. The lock is the
    // system's: a test program running beside this one may hold it for a
    // moment, so the thread waits a while; one this routine kept would never
    // come free.
    std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
    bool taken = false;
    // The attempt is made from another thread because a lock that lets its owner in again would
    // succeed on this one even if the routine had kept it.
    std::thread other([&] {
        taken = lock->Lock(30000);
        if (taken)
            lock->Unlock();
    });
    // taken is written by the other thread and read after the join, which orders the two without
    // further locking.
    other.join();
    EXPECT_TRUE(taken);
}
