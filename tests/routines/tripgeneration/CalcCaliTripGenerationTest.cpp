// The trip-generation calibration by maximum likelihood: the four models
// against statsmodels on a fixed 200-zone fixture of which six zones hold a
// blank value (values printed by tools/verify/tripgen_mle_reference.py on the
// float32 values the fit sees; R's MASS::glm.nb and quasipoisson agree,
// tools/verify/tripgen_mle_reference.R), the report's lines, backward
// elimination, TripGenOut and TripGenCoeff as tables, the failures, and two
// calibrations at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/calc/GraphData.h"
#include "data/SpatialException.h"
#include "data/formats/DbfFile.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ReportLines.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"
#include "tests/support/RoutineView.h"

namespace fs = std::filesystem;

namespace {

// ---- reference values (tools/verify/tripgen_mle_reference.py), in the
// covariates' own units, intercept first.
const std::vector<double> kPoissonB = {-1.077885271832324, 0.254541206781946, 0.025835283385697308,
                                       0.3136822121738598};
// Standard errors of kPoissonB in the same order: intercept, POP, JOBS, NOISE. The vectors of
// coefficients and standard errors share this layout, so an entry p in one belongs to entry p in
// the other.
const std::vector<double> kPoissonSe = {0.19818486538766666, 0.018102522842137862, 0.003861486710192109,
                                        0.1264951338732896};
// The Poisson standard errors times the square root of kPoissonPhi: sqrt(2.30078) is 1.51683, and
// 0.198185 * 1.51683 gives 0.300613 for the intercept. There is no separate coefficient vector for
// NB1, because the linear correction changes the errors and leaves the estimates at kPoissonB.
const std::vector<double> kNb1Se = {0.3006134049090369, 0.027458509600298837, 0.005857231659281639,
                                    0.1918720323179869};
// Four means, from the first (highest) quartile on. The values need not fall from one to the next:
// the fourth, 1.92, is above the third, 1.29.
const std::vector<double> kPoissonQuartileAbs = {4.056151519146442, 1.8298134912637363, 1.292370714384619,
                                                 1.9224533049153185};
const std::vector<double> kPoissonQuartileSq = {29.504418142222942, 5.800719957405846, 2.6285844332885246,
                                                5.377552758685397};
const std::vector<double> kNb2B = {-1.0007430006095492, 0.25267914340823366, 0.02456911819169184,
                                   0.2842616553827865};
const std::vector<double> kNb2Se = {0.28635318593339604, 0.027155399583457914, 0.005740377521315258,
                                    0.1932933885318272};
// Least squares of SPEND: the zone without ORIGINS is fitted too (195).
const std::vector<double> kOlsB = {11.909193504694798, 1.5162976018556864, -0.07392574440650534,
                                   -0.23680869350260414};
const std::vector<double> kOlsSe = {0.7439540086247323, 0.07145864073395082, 0.015518073903461166,
                                    0.5112592449286952};
// One tolerance per variable, none for the intercept, hence three entries beside four
// coefficients. They differ slightly from kTolerances because the least-squares fit of SPEND has
// one zone more than the fits of ORIGINS.
const std::vector<double> kOlsTolerances = {0.9811996259929707, 0.998753907156664, 0.9822773298872596};
const std::vector<double> kTolerances = {0.9834194730946192, 0.9987258650521332, 0.984546865924789};
// After NOISE is eliminated: intercept, POP, JOBS. The values come from a new fit of the two
// remaining variables, so they differ from the first three entries of kPoissonB (-0.9829 against
// -1.0779 for the intercept).
const std::vector<double> kPoissonElimB = {-0.9829140556099722, 0.26164393187876894, 0.026604761732309246};
const std::vector<double> kOlsElimB = {11.815698995666068, 1.51189574584597, -0.07400201433485472};
// Poisson: llf, deviance, Pearson, Pearson / (n - k - 1); NB2: llf, alpha,
// deviance, Pearson (R's glm.nb: 214.310085525, 199.258856086).
constexpr double kPoissonLlf = -471.68596039150987;
constexpr double kPoissonDeviance = 431.20921243578096;
constexpr double kPoissonPearson = 437.1488237091511;
// Divides by n - k - 1, here 437.14882 / 190 = 2.300783. The report's Df is one lower, 189, so
// this is not the same number as the adjusted Pearson chi-square.
constexpr double kPoissonPhi = 2.3007832826797427;
constexpr double kNb2Llf = -429.0962583820237;
constexpr double kNb2Alpha = 0.3092246024120573;
constexpr double kNb2Deviance = 214.31008552478602;
constexpr double kNb2Pearson = 199.2588560857617;
// Least squares: R^2, adjusted R^2, F and the probability of a larger F.
constexpr double kOlsR2 = 0.7179020883577713;
// Follows from R^2 with 195 zones and three variables: 1 - (1 - 0.717902) * 194 / 191 = 0.713471.
constexpr double kOlsAdjR2 = 0.7134712311068462;
// Follows from R^2 too: (0.717902 / 3) / (0.282098 / 191) = 162.023.
constexpr double kOlsF = 162.02329429770958;
// 200 zones, six of them with a blank value; 194 fitted.
constexpr int kZones = 200;
constexpr int kValid = 194;
// One more than kValid: a zone is skipped when a field used by that model is blank, and one of the
// six zones lacks nothing but ORIGINS, which a fit of SPEND does not read.
constexpr int kOlsValid = 195;
// Record positions counted from 0, not zone names: position 7 is the zone called Z008. The table
// test compares them with its record counter.
const std::vector<int> kBlankZones = {7, 31, 54, 88, 120, 177};

// The order matters beyond the writing of the table. It must match the cell order of the CSV
// fixture, and tests address cells and fields by position: 3 is POP, 4 is JOBS, 6 is ORIGINS. The
// prediction and residual follow at 9 and 10, so a column added here shifts those positions.
const std::vector<DbfField> kColumns = {
    {"ZONE", CDbfFile::FIELD_TEXT, 8, 0},       {"X", CDbfFile::FIELD_DECIMAL, 12, 1},
    {"Y", CDbfFile::FIELD_DECIMAL, 12, 1},      {"POP", CDbfFile::FIELD_DECIMAL, 10, 3},
    {"JOBS", CDbfFile::FIELD_DECIMAL, 10, 3},   {"NOISE", CDbfFile::FIELD_DECIMAL, 10, 4},
    {"ORIGINS", CDbfFile::FIELD_INTEGER, 6, 0}, {"DESTINS", CDbfFile::FIELD_INTEGER, 6, 0},
    {"SPEND", CDbfFile::FIELD_DECIMAL, 10, 3}};

void WriteRows(const std::string& path, const std::vector<DbfField>& columns,
               const std::vector<std::vector<std::string>>& rows)
{
    WriteTextRows(path, columns, rows);
}

std::vector<std::vector<std::string>> FixtureRows()
{
    std::vector<std::vector<std::string>> rows = ReadCsvRows(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/tripgen_200.csv");
    // Brings the rows to the nine columns of the table. A row that comes back shorter gets empty
    // cells, which stand for blank values, and cells beyond the ninth are dropped.
    for (std::vector<std::string>& cells : rows)
        cells.resize(kColumns.size());
    return rows;
}

// The common starting point: a maximum likelihood calibration on the three fixture variables, with
// no output tables. The test procedure, P-to-remove and model type keep the defaults of
// CTripGenSettings, and tests that depend on one of them set it afterwards. A test with other
// covariates must replace independentVariables as well.
CTripGenSettings Settings(const std::string& path, DependentType type, Dispersion dispersion,
                          const std::string& dependent)
{
    CTripGenSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mle;
    s.dataFileName = path;
    s.dependentType = type;
    s.dispersion = dispersion;
    s.dependentName = dependent;
    s.dependentVariable = dependent;
    s.independentVariables = {"POP", "JOBS", "NOISE"};
    s.xColumn = "X";
    s.yColumn = "Y";
    return s;
}

// Both outputs can share one file name because the routine puts its own prefix before it: "orig"
// becomes TripGenOutorig.dbf and TripGenCoefforig.dbf. Tests open the prefixed names, or check
// that they are absent.
void Outputs(CTripGenSettings& s, const std::string& folder, const std::string& name)
{
    s.resultOutput.code = OUTPUT_DBF;
    s.resultOutput.fileName = folder + "/" + name + ".dbf";
    s.coefficientOutput.code = OUTPUT_DBF;
    s.coefficientOutput.fileName = folder + "/" + name + ".dbf";
}

// A calibration through its routine: the report lines and the run (none
// when the routine was stopped or threw).
struct Calibration {
    std::vector<std::string> lines;
    // Stays a default CMleRun when the routine has no result, so tests check computed before they
    // read fit.
    CMleRun run;
};

// Runs the routine the way a user's run goes, without point data, and gathers what it leaves
// behind. An exception from Calculate() reaches the caller unchanged, which
// AnAllZeroCountHasNoEstimate uses to read its message. Refusals that the routine reports itself
// do not throw and show up in lines instead.
Calibration Calibrate(const CTripGenSettings& s)
{
    const auto routine = MakeRoutine(kCaliTripGenerationRoutine, s);
    InitOnNoPoints(*routine);
    Calibration calibration;
    try {
        routine->Calculate();
    } catch (...) {
        calibration.lines = routine->GetOutputLines();
        throw;
    }
    calibration.lines = routine->GetOutputLines();
    // The result is assigned into the Calibration's own member, so the returned value can be used
    // after the routine has gone out of scope.
    if (routine->GetResult())
        calibration.run = *routine->GetResult();
    return calibration;
}

// The statistic alone.
CMleRun Statistic(const CTripGenSettings& s)
{
    return RunStatistic(kCaliTripGenerationRoutine, s);
}

// The number after a line's label (NaN when no line starts with it).
double LineValue(const std::vector<std::string>& lines, const std::string& label)
{
    // The first line that begins with the label decides. Comparing at position 0 keeps a label
    // from matching inside another line, so labels are passed with their leading blank. strtod
    // skips the padding before the number and stops at the first character that does not belong to
    // it; text such as "n.a." therefore reads as 0, not NaN.
    for (const std::string& line : lines)
        if (line.rfind(label, 0) == 0)
            return std::strtod(line.c_str() + label.size(), nullptr);
    // NaN makes EXPECT_NEAR fail, since no comparison with it holds. A missing or renamed label
    // thus fails the test rather than passing as some number.
    return NAN;
}

// For table rows in which only the first and last columns are fixed: the start holds the variable
// and its coefficient, the end its significance band, and the digits between may vary.
bool HasStartAndEnd(const std::vector<std::string>& lines, const std::string& start, const std::string& end)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        // The length test must come before the subtraction: sizes are unsigned, and a line shorter
        // than end would give a huge start position.
        return l.rfind(start, 0) == 0 && l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0;
    });
}

// Puts the report into a failure message, so a failed expectation shows what the routine printed.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The tolerance is relative for expected values above 1 in size and absolute below that. With
// 1e-6, the value 29.504 may be off by 2.95e-5, while 0.0258 may be off by the full 1e-6. Without
// the lower limit of 1, small coefficients would be held to a much tighter bound.
void ExpectRelative(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                    const std::string& what)
{
    // Guards the indexing below. A fatal failure here leaves this helper only, and the calling
    // test carries on with its next line.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << what << " " << i;
}

// Gives each test a folder of its own with a freshly written zone table, so tables written by one
// test are not seen by another.
class TripGenMle : public ::testing::Test {
protected:
    void SetUp() override { WriteRows(path, kColumns, FixtureRows()); }
    TestFolder folder;
    // Must be declared after folder: members are initialised in declaration order, and this one is
    // built from the other. SetUp runs once both exist.
    std::string path = folder / "zones.dbf";
};

// ---------------------------------------------------------------- the models

struct ModelCase {
    const char* name;
    DependentType type;
    Dispersion dispersion;
    const char* dependent;
    MleModel model;
    // Points at one of the reference vectors above. They live for the whole program, so the case
    // can be copied by the test framework without copying the values.
    const std::vector<double>* b;
    const std::vector<double>* se;
    // Allowed deviation of the coefficients; the standard errors get ten times as much. It is not
    // related to the member tolerances.
    double tolerance;
    int valid;
    // Expected collinearity tolerances of the variables, without an entry for the intercept.
    const std::vector<double>* tolerances;
};

// GoogleTest finds this overload through the namespace of the type and uses it to show a case by
// name. It must stay in the same namespace as ModelCase; otherwise the parameter would be printed
// as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class TripGenModels : public TripGenMle, public ::testing::WithParamInterface<ModelCase> {};

// One path for the four models: write the table, calibrate through the routine, then compare the
// fit with the reference. The model check matters by itself, because Poisson and NB1 share their
// coefficients and a wrong choice between them would show only in the standard errors.
TEST_P(TripGenModels, CoefficientsAndStandardErrorsAreStatsmodels)
{
    const ModelCase& c = GetParam();
    const Calibration routine = Calibrate(Settings(path, c.type, c.dispersion, c.dependent));
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    EXPECT_EQ(routine.run.model, c.model);
    const CMleRegressionResult& r = routine.run.fit;
    EXPECT_EQ(r.n, c.valid);
    // Fitted and skipped zones must add up to the whole table: 194 and 6 for ORIGINS, 195 and 5
    // for SPEND.
    EXPECT_EQ(routine.run.missing, kZones - c.valid);
    // The reported degrees of freedom are n - k - 2, one below the usual n - k - 1: 194 - 3 - 2 =
    // 189, and 190 for SPEND.
    EXPECT_EQ(r.df, c.valid - 3 - 2);
    ExpectRelative(r.coefficients, *c.b, c.tolerance, "coefficients");
    ExpectRelative(r.standardErrors, *c.se, c.tolerance * 10, "standard errors");
    ExpectRelative(r.tolerances, *c.tolerances, 1e-6, "tolerances");
    // Printed: the standard error itself, and b / se as test value.
    for (size_t p = 0; p < r.coefficients.size(); ++p)
        EXPECT_NEAR(r.t[p], r.coefficients[p] / r.standardErrors[p], 1e-9 * std::max(1.0, std::fabs(r.t[p])));
}

// Poisson as the dependent's type covers three models, and the dispersion picks one: Gamma gives
// NB2, Poisson the plain model, PoissonLinear NB1. NB1 is compared with kPoissonB but with errors
// of its own. NB2 gets the widest tolerance. The lambda's names become part of the test names,
// where GoogleTest accepts letters and digits and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Models, TripGenModels,
    ::testing::Values(ModelCase {"NB2", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", MleModel::NegBin2, &kNb2B,
                          &kNb2Se, 1e-4, kValid, &kTolerances},
        ModelCase {"Poisson", DependentType::Poisson, Dispersion::Poisson, "ORIGINS", MleModel::Poisson, &kPoissonB,
            &kPoissonSe, 1e-5, kValid, &kTolerances},
        ModelCase {"NB1", DependentType::Poisson, Dispersion::PoissonLinear, "ORIGINS", MleModel::NegBin1, &kPoissonB,
            &kNb1Se, 1e-5, kValid, &kTolerances},
        ModelCase {"OLS", DependentType::Normal, Dispersion::NormalError, "SPEND", MleModel::LeastSquares, &kOlsB,
            &kOlsSe, 1e-6, kOlsValid, &kOlsTolerances}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST_F(TripGenMle, PoissonStatisticsAndReportLines)
{
    CTripGenSettings s = Settings(path, DependentType::Poisson, Dispersion::Poisson, "ORIGINS");
    const Calibration routine = Calibrate(s);
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    const CMleRegressionResult& r = routine.run.fit;
    EXPECT_NEAR(r.logLikelihood, kPoissonLlf, 1e-5);
    EXPECT_NEAR(r.deviance, kPoissonDeviance, 1e-4);
    EXPECT_NEAR(r.pearson, kPoissonPearson, 1e-4);
    // Computed over n - k - 1 = 190, unlike the adjusted statistics in the report, which divide by
    // the printed Df of 189.
    EXPECT_NEAR(r.pearsonRatio, kPoissonPhi, 1e-6);
    // k + 2 parameters, on purpose: R's AIC counts k + 1 and is 2 less.
    EXPECT_NEAR(r.aic, -2.0 * kPoissonLlf + 2.0 * 5, 1e-4);
    // Uses the same five parameters as the AIC, and the 194 fitted zones rather than the 200 in
    // the table: 5 * ln(194) is 26.34, which added to 943.37 gives 969.71.
    EXPECT_NEAR(r.bic, 5 * std::log(194.0) - 2.0 * kPoissonLlf, 1e-4);
    // The braces build a vector from a pair of pointers, the begin and end of a four-element
    // array. Pointers do not convert to double, so they cannot be taken as two list elements.
    ExpectRelative({r.quartileAbsolute, r.quartileAbsolute + 4}, kPoissonQuartileAbs, 1e-6, "MAD quartiles");
    ExpectRelative({r.quartileSquared, r.quartileSquared + 4}, kPoissonQuartileSq, 1e-6, "MSPE quartiles");

    EXPECT_TRUE(Has(lines, " Model result:"));
    EXPECT_TRUE(Has(lines, " Data file:                         " + path));
    EXPECT_TRUE(Has(lines, " Type of model:                     Origin"));
    EXPECT_TRUE(Has(lines, " DepVar:                            ORIGINS"));
    EXPECT_TRUE(Has(lines, " N:                                 194"));
    EXPECT_TRUE(Has(lines, " Df:                                189"));
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Poisson - no spatial autocorrelation"));
    // From here the printed text is read back and compared as a number, so the test covers the
    // formatting and labels as well as the fit. The label must carry its full padding to match.
    EXPECT_NEAR(LineValue(lines, " Log Likelihood:                    "), kPoissonLlf, 1e-5);
    EXPECT_NEAR(LineValue(lines, " AIC:                               "), r.aic, 1e-6);
    EXPECT_NEAR(LineValue(lines, " BIC/SC:                            "), r.bic, 1e-6);
    EXPECT_NEAR(LineValue(lines, " Deviance:                          "), kPoissonDeviance, 1e-4);
    // scipy's chi2.sf(431.2, 189) is 5.7e-21.
    EXPECT_TRUE(Has(lines, " P-value of Deviance:               0.0001"));
    EXPECT_NEAR(LineValue(lines, " Pearson Chi-Square:                "), kPoissonPearson, 1e-4);
    // The adjusted statistics divide by the printed Df: 431.20921 / 189 = 2.28153 for the deviance
    // and 437.14882 / 189 = 2.31296 for Pearson.
    EXPECT_NEAR(LineValue(lines, " Adjusted deviance:                 "), kPoissonDeviance / 189, 1e-6);
    EXPECT_NEAR(LineValue(lines, " Adjusted Pearson Chi-Square:       "), kPoissonPearson / 189, 1e-6);
    // What is printed is the excess over 1, not the ratio itself: 2.300783 - 1 = 1.300783, with
    // the inverse 0.76877. A ratio of exactly 1 therefore prints 0 and leaves the inverse
    // undefined.
    EXPECT_NEAR(LineValue(lines, " Dispersion multiplier:             "), kPoissonPhi - 1.0, 1e-6);
    EXPECT_NEAR(LineValue(lines, " Inverse dispersion multiplier:     "), 1.0 / (kPoissonPhi - 1.0), 1e-6);
    EXPECT_NEAR(LineValue(lines, " Mean absolute deviation:           "), 2.27156072183462, 1e-6);
    EXPECT_NEAR(LineValue(lines, " Mean squared predicted error:      "), 10.771630512960312, 1e-5);
    // This heading is part of the coefficient table of the count models. The least-squares test
    // checks that it is absent there.
    EXPECT_TRUE(Has(lines, "                                            Pseudo-"));
    EXPECT_TRUE(Has(lines, std::string(77, '-')));
    EXPECT_TRUE(Has(lines, std::string(79, '-')));
    EXPECT_TRUE(Has(lines, " 6 record deleted due to missing data"));
    // NOISE: z = 2.48, the normal band 0.05 (the corrected 1.959964 and 2.575829).
    EXPECT_TRUE(HasStartAndEnd(lines, "     NOISE   1     0.3136", "    0.050")) << Joined(lines);
    EXPECT_TRUE(Has(lines, " No apparent multicollinearity."));
}

// The correction widens the standard errors after a plain Poisson fit. Deviance and Pearson sum
// must therefore stay at the Poisson values, not be divided by the multiplier.
TEST_F(TripGenMle, LinearCorrectionReportsThePoissonSumsAndItsMultiplier)
{
    const Calibration routine = Calibrate(Settings(path, DependentType::Poisson, Dispersion::PoissonLinear, "ORIGINS"));
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    const CMleRegressionResult& r = routine.run.fit;
    // R's quasipoisson: the Poisson deviance; the Pearson multiplier 2.3008.
    EXPECT_NEAR(r.deviance, kPoissonDeviance, 1e-4);
    EXPECT_NEAR(r.pearson, kPoissonPearson, 1e-4);
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Poisson with linear correction (NB1) - no "
                           "spatial autocorrelation"));
    EXPECT_NEAR(LineValue(lines, " Dispersion multiplier:             "), kPoissonPhi - 1.0, 1e-6) << Joined(lines);
    EXPECT_NEAR(LineValue(lines, " Inverse dispersion multiplier:     "), 1.0 / (kPoissonPhi - 1.0), 1e-6);
}

TEST_F(TripGenMle, NegativeBinomialStatisticsAreRsGlmNb)
{
    const Calibration routine = Calibrate(Settings(path, DependentType::Poisson, Dispersion::Gamma, "ORIGINS"));
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    const CMleRegressionResult& r = routine.run.fit;
    EXPECT_NEAR(r.logLikelihood, kNb2Llf, 1e-5);
    EXPECT_NEAR(r.alpha, kNb2Alpha, 1e-4);
    // The deviance and the Pearson sum of a negative binomial fit both depend on alpha, which is
    // itself estimated. A small difference in alpha carries over into them, so their bound is
    // wider than alpha's.
    EXPECT_NEAR(r.deviance, kNb2Deviance, 1e-2);
    EXPECT_NEAR(r.pearson, kNb2Pearson, 1e-2);
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Gamma - no spatial autocorrelation"));
    EXPECT_TRUE(Has(lines, "      Over-dispersion tests"));
    // Looks at three decimals of the printed alpha. The 1e-4 allowed above keeps alpha between
    // 0.30912 and 0.30932, so a fit that passes there prints 0.309 here as well.
    const auto alpha = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind(" Dispersion multiplier:             0.309", 0) == 0;
    });
    EXPECT_NE(alpha, lines.end()) << Joined(lines);
}

TEST_F(TripGenMle, LeastSquaresStatisticsAndReportLines)
{
    const Calibration routine = Calibrate(Settings(path, DependentType::Normal, Dispersion::NormalError, "SPEND"));
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    const CMleRegressionResult& r = routine.run.fit;
    EXPECT_NEAR(r.rSquared, kOlsR2, 1e-7);
    EXPECT_NEAR(r.adjRSquared, kOlsAdjR2, 1e-7);
    EXPECT_NEAR(r.f, kOlsF, 1e-4);
    EXPECT_TRUE(Has(lines, " Type of regression model:          OLS - normal dispersion - no spatial autocorrelation"));
    EXPECT_TRUE(Has(lines, " Squared multiple R:                0.717902"));
    EXPECT_TRUE(Has(lines, " Adjusted squared multiple R:       0.713471"));
    EXPECT_NEAR(LineValue(lines, " F test of model:                   "), kOlsF, 1e-4);
    EXPECT_TRUE(Has(lines, " P-value of model:                   0.000000"));
    // 195 fitted zones less three variables less 2. The t test of the coefficients uses 191, one
    // more.
    EXPECT_TRUE(Has(lines, " Df:                                190"));
    EXPECT_FALSE(Has(lines, "                                            Pseudo-"));
    // NOISE: t = -0.463 at 191 df: not significant.
    EXPECT_TRUE(HasStartAndEnd(lines, "     NOISE   1    -0.2368", "     n.s.")) << Joined(lines);
}

// ---------------------------------------------------------------- the tables

struct FieldInfo {
    std::string name;
    int kind;
    int width;
    int decimals;
};

// Removes the blanks that fill a text field up to its width. Blanks at the front are kept, and a
// field of nothing but blanks gives an empty string.
std::string TrimText(const std::string& text)
{
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// Reads the table's structure in field order. GetFieldInfo returns the kind and fills name, width
// and decimals through its reference arguments.
std::vector<FieldInfo> Fields(CDbfFile& table)
{
    std::vector<FieldInfo> fields;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        FieldInfo info;
        info.kind = table.GetFieldInfo(f, info.name, info.width, info.decimals);
        fields.push_back(info);
    }
    return fields;
}

TEST_F(TripGenMle, TablesOfOriginsAndDestinations)
{
    for (const TripModelType type : {TripModelType::Origin, TripModelType::Destination}) {
        const bool origin = type == TripModelType::Origin;
        // The dependent stays ORIGINS in both passes. The fit is thus the same, and only the model
        // type decides the report's label and the names of the two added fields.
        CTripGenSettings s = Settings(path, DependentType::Poisson, Dispersion::Gamma, "ORIGINS");
        s.modelType = type;
        Outputs(s, folder.Path(), origin ? "orig" : "dest");
        const Calibration routine = Calibrate(s);
        const auto& lines = routine.lines;
        ASSERT_TRUE(routine.run.computed) << Joined(lines);
        EXPECT_TRUE(Has(lines, std::string(" Type of model:                     ") + (origin ? "Origin" : "Destination")));
        EXPECT_NE(lines.back().find(" End time"), std::string::npos) << Joined(lines);

        CDbfFile out;
        ASSERT_TRUE(out.Open(folder / (origin ? "TripGenOutorig.dbf" : "TripGenOutdest.dbf"), true));
        const auto fields = Fields(out);
        ASSERT_EQ(fields.size(), kColumns.size() + 2);
        // The zone table's fields under their kinds (text 32, integer 12,
        // decimal 15.6), then the prediction and the residual.
        EXPECT_EQ(fields[0].name, "ZONE");
        EXPECT_EQ(fields[0].width, 32);
        EXPECT_EQ(fields[6].name, "ORIGINS");
        EXPECT_EQ(fields[6].width, 12);
        EXPECT_EQ(fields[3].width, 15);
        EXPECT_EQ(fields[3].decimals, 6);
        EXPECT_EQ(fields[9].name, origin ? "PREDORIG" : "PREDDEST");
        EXPECT_EQ(fields[10].name, origin ? "RESIDORIG" : "RESIDDEST");
        EXPECT_EQ(fields[9].width, 15);
        EXPECT_EQ(fields[10].decimals, 6);
        // Skipped zones are written too, so the output has one record per zone of the input, in
        // the same order.
        ASSERT_EQ(out.GetRecordCount(), kZones);
        const CMleRegressionResult& r = routine.run.fit;
        // Position in predicted and residuals, which hold the fitted zones only, while z counts
        // all records. It must advance for fitted zones alone: zones 0 to 6 use entries 0 to 6,
        // zone 7 is blank, and zone 8 uses entry 7.
        size_t valid = 0;
        for (int z = 0; z < kZones; ++z) {
            // Rebuilds the zone's name with three digits, so record 7 must read "Z008". This shows
            // that the output kept the order of the input, on which the comparisons below rest.
            EXPECT_EQ(TrimText(out.ReadText(z, 0)), "Z" + std::string(z + 1 < 10 ? "00" : z + 1 < 100 ? "0" : "") +
                                              std::to_string(z + 1));
            if (std::find(kBlankZones.begin(), kBlankZones.end(), z) != kBlankZones.end()) {
                // A zone that was not fitted carries 0 in both added fields rather than a blank.
                EXPECT_EQ(out.ReadDouble(z, 9), 0.0) << z;
                EXPECT_EQ(out.ReadDouble(z, 10), 0.0) << z;
                continue;
            }
            // The fields hold six decimals, so a written value can differ from the fit by up to
            // half a unit in the sixth decimal.
            EXPECT_NEAR(out.ReadDouble(z, 9), r.predicted[valid], 1e-6) << z;
            EXPECT_NEAR(out.ReadDouble(z, 10), r.residuals[valid], 1e-6) << z;
            // Prediction and residual must add up to ORIGINS, field 6. Two rounded values enter
            // the sum, so twice the tolerance is allowed.
            EXPECT_NEAR(out.ReadDouble(z, 9) + out.ReadDouble(z, 10), out.ReadDouble(z, 6), 2e-6) << z;
            ++valid;
        }
        EXPECT_EQ(valid, static_cast<size_t>(kValid));

        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(folder / (origin ? "TripGenCoefforig.dbf" : "TripGenCoeffdest.dbf"), true));
        const auto names = Fields(coeff);
        ASSERT_EQ(names.size(), 5u);
        const char* expected[] = {"INTERCEPT", "POP", "JOBS", "NOISE", "FLAG"};
        for (size_t f = 0; f < 5; ++f) {
            EXPECT_EQ(names[f].name, expected[f]);
            // The four coefficients have 16 characters with 12 decimals, and FLAG is a
            // two-character whole number.
            EXPECT_EQ(names[f].width, f < 4 ? 16 : 2);
            EXPECT_EQ(names[f].decimals, f < 4 ? 12 : 0);
        }
        ASSERT_EQ(coeff.GetRecordCount(), 1);
        for (size_t f = 0; f < 4; ++f)
            EXPECT_NEAR(coeff.ReadDouble(0, static_cast<int>(f)), kNb2B[f], 1e-4 * std::max(1.0, std::fabs(kNb2B[f])));
        EXPECT_EQ(coeff.ReadValue(0, 4), 0);
    }
}

TEST_F(TripGenMle, ATableThatCannotBeCreatedEndsTheRunWithoutTheOtherTableOrEndTime)
{
    CTripGenSettings s = Settings(path, DependentType::Normal, Dispersion::NormalError, "SPEND");
    Outputs(s, folder / "no-such-folder", "zones");
    // This table alone points to a folder that exists. Its absence at the end therefore shows that
    // the run stopped at the first failure, not that the second table could not be created either.
    s.coefficientOutput.fileName = folder / "zones.dbf";
    const Calibration routine = Calibrate(s);
    const auto& lines = routine.lines;
    EXPECT_TRUE(Has(lines, "------------------- ERROR MESSAGE -------------------")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "File open in another application. Close it or rename output."));
    EXPECT_FALSE(fs::exists(folder / "TripGenCoeffzones.dbf"));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" End time"), std::string::npos);
}

// ---------------------------------------------------------------- elimination

struct EliminationCase {
    const char* name;
    // The significance level shown for each coefficient; a value that is not significant has the
    // band 1.0.
    std::vector<double> bands; // intercept first
    double threshold;
    int removed;               // position among the variables, -1 none
};

void PrintTo(const EliminationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Elimination : public ::testing::TestWithParam<EliminationCase> {};

// The bands include the intercept, so the number of variables is one less than their count, and
// the result counts from the first variable: a result of 1 means bands[2].
TEST_P(Elimination, ChoosesTheLargestBandAboveTheThresholdAndTheEarlierOnTies)
{
    const EliminationCase& c = GetParam();
    EXPECT_EQ(SelectVariableToRemove(c.bands, c.bands.size() - 1, c.threshold), c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Elimination,
    ::testing::Values(EliminationCase{"Band002RemovedAt001", {0.001, 0.001, 0.02, 0.01}, 0.01, 1},
                      EliminationCase{"Band001StaysAt001", {0.001, 0.01, 0.001}, 0.01, -1},
                      EliminationCase{"TiesTakeTheEarlier", {1.0, 0.001, 0.2, 0.2}, 0.01, 1},
                      EliminationCase{"LargestFirst", {0.001, 0.05, 1.0, 0.2}, 0.01, 1},
                      EliminationCase{"InterceptNeverRemoved", {1.0, 0.001}, 0.01, -1}),
    [](const ::testing::TestParamInfo<EliminationCase>& info) { return std::string(info.param.name); });

// NOISE goes in both models for different reasons: its band is 0.05 in the Poisson fit and "n.s."
// in least squares, both above 0.01. POP and JOBS stay, so elimination ends after one step.
TEST_F(TripGenMle, BackwardEliminationRemovesNoiseAndRefits)
{
    struct Case {
        DependentType type;
        Dispersion dispersion;
        const char* dependent;
        const std::vector<double>* b;
    };
    for (const Case& c : {Case {DependentType::Poisson, Dispersion::Poisson, "ORIGINS", &kPoissonElimB},
             Case {DependentType::Normal, Dispersion::NormalError, "SPEND", &kOlsElimB}}) {
        CTripGenSettings s = Settings(path, c.type, c.dispersion, c.dependent);
        s.testProcedure = TestProcedure::Backward;
        // The blanks are deliberate: the setting is text, and blanks around the number must not
        // lead to a refusal.
        s.pToRemove = " 0.01 ";
        Outputs(s, folder.Path(), c.dependent);
        const Calibration routine = Calibrate(s);
        const auto& lines = routine.lines;
        ASSERT_TRUE(routine.run.computed) << Joined(lines);
        const CMleRegressionResult& r = routine.run.fit;
        ASSERT_EQ(r.removals.size(), 1u);
        // Counted from 0 among the chosen variables without the intercept, so 2 is NOISE. The list
        // kept uses the same numbering.
        EXPECT_EQ(r.removals[0].variable, 2);
        EXPECT_EQ(r.kept, (std::vector<int>{0, 1}));
        // The degrees of freedom follow the variables that remain: 194 - 2 - 2 = 190 for ORIGINS
        // and 195 - 2 - 2 = 191 for SPEND.
        EXPECT_EQ(r.df, r.n - 2 - 2);
        ExpectRelative(r.coefficients, *c.b, 1e-5, c.dependent);
        EXPECT_TRUE(Has(lines, " Df:                                " + std::to_string(r.n - 4)));
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(folder / (std::string("TripGenCoeff") + c.dependent + ".dbf"), true));
        // The removed variable loses its column rather than getting a 0: INTERCEPT, POP, JOBS and
        // FLAG are left.
        ASSERT_EQ(coeff.GetFieldCount(), 4);
        std::string name;
        int width = 0, decimals = 0;
        coeff.GetFieldInfo(2, name, width, decimals);
        EXPECT_EQ(name, "JOBS");
    }
}

TEST(TripGenMleSmall, RemovingTheLastVariableReportsNoneSignificantAndWritesNoTable)
{
    TestFolder folder;
    std::vector<std::vector<std::string>> rows;
    // Makes POP and SPEND from two unrelated remainders, so that POP does not explain SPEND: the
    // first zone has 37 % 23 = 14 and 11 % 7 = 4. As the single candidate, it is removed at 0.05
    // and leaves a model without variables.
    for (int i = 1; i <= 20; ++i)
        rows.push_back({"Z" + std::to_string(i), "0", "0", std::to_string((i * 37) % 23), "1", "1",
                        std::to_string((i * 11) % 7), "1", std::to_string((i * 11) % 7)});
    WriteRows(folder / "z.dbf", kColumns, rows);
    CTripGenSettings s = Settings(folder / "z.dbf", DependentType::Normal, Dispersion::NormalError, "SPEND");
    s.independentVariables = {"POP"};
    s.testProcedure = TestProcedure::Backward;
    s.pToRemove = "0.05";
    Outputs(s, folder.Path(), "z");
    const Calibration routine = Calibrate(s);
    const auto& lines = routine.lines;
    EXPECT_EQ(lines.back(), " No variables are signficant.") << Joined(lines);
    EXPECT_FALSE(routine.run.computed);
    EXPECT_FALSE(fs::exists(folder / "TripGenOutz.dbf"));
    EXPECT_FALSE(fs::exists(folder / "TripGenCoeffz.dbf"));
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    DependentType type;
    Dispersion dispersion;
    const char* dependent;
    std::vector<std::string> independents;
    TestProcedure test;
    const char* pToRemove;
    const char* file; // "" none, "zones" the fixture, "negative" a count below 0, "blank" JOBS all blank
    // The last lines of the report, compared as a block, so nothing may follow them, not even the
    // end time.
    std::vector<std::string> expected;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class Failures : public ::testing::TestWithParam<FailureCase> {};

// Builds the table the case asks for, runs it with both outputs switched on and compares the end
// of the report. Switching the outputs on gives the checks for absent tables their meaning.
TEST_P(Failures, EndTheRunWithTheirMessage)
{
    const FailureCase& c = GetParam();
    TestFolder folder;
    std::string path;
    // With no file the path stays empty, which is the input of the NoDataFile case.
    if (std::string(c.file) != "") {
        std::vector<std::vector<std::string>> rows = FixtureRows();
        // Changes ORIGINS of the fourth zone. That zone must not be one of kBlankZones, or it
        // could be skipped as missing before its sign mattered.
        if (std::string(c.file) == "negative")
            rows[3][6] = "-2";
        if (std::string(c.file) == "blank")
            for (auto& row : rows)
                row[4] = "";
        path = folder / "zones.dbf";
        WriteRows(path, kColumns, rows);
    }
    CTripGenSettings s = Settings(path, c.type, c.dispersion, c.dependent);
    s.independentVariables = c.independents;
    s.testProcedure = c.test;
    s.pToRemove = c.pToRemove;
    Outputs(s, folder.Path(), "f");
    const Calibration routine = Calibrate(s);
    const auto& lines = routine.lines;
    // Must be a fatal check: with fewer lines than expected, the iterator below would start before
    // the beginning of the vector.
    ASSERT_GE(lines.size(), c.expected.size()) << Joined(lines);
    const std::vector<std::string> tail(lines.end() - static_cast<long>(c.expected.size()), lines.end());
    EXPECT_EQ(tail, c.expected) << Joined(lines);
    EXPECT_FALSE(routine.run.computed);
    EXPECT_FALSE(fs::exists(folder / "TripGenOutf.dbf"));
    EXPECT_FALSE(fs::exists(folder / "TripGenCoefff.dbf"));
}

const std::vector<std::string> kThree = {"POP", "JOBS", "NOISE"};
// Introduces failures that concern the data file, its fields and its values. Settings that cannot
// be used end differently, with an empty line and a line beginning "Error!".
const char* const kBanner = "------------------- ERROR MESSAGE -------------------";

// The first three cases pair a dependent's type with a dispersion for which there is no model.
// P-to-remove is refused as text, as 0 and above 1. The TextValue case chooses ZONE, whose values
// are names such as "Z001". In NoValidRecord, blank JOBS cells cause all 200 records to be
// skipped, and the counts are still printed before the message.
INSTANTIATE_TEST_SUITE_P(Cases, Failures,
    ::testing::Values(FailureCase {"SkewedLognormal", DependentType::Poisson, Dispersion::NormalError, "ORIGINS",
                          kThree, TestProcedure::Fixed, "0.01", "zones", {"", "    Error!  No such regression model."}},
        FailureCase {"NormalGamma", DependentType::Normal, Dispersion::Gamma, "SPEND", kThree, TestProcedure::Fixed,
            "0.01", "zones", {"", "    Error!  No such regression model."}},
        FailureCase {"Probit", DependentType::Probit, Dispersion::Poisson, "ORIGINS", kThree, TestProcedure::Fixed,
            "0.01", "zones", {"", "    Error!  No such regression model."}},
        FailureCase {"NoDependent", DependentType::Poisson, Dispersion::Gamma, "", kThree, TestProcedure::Fixed, "0.01",
            "zones", {"", "    Error!  No dependent variable chosen."}},
        FailureCase {"NoIndependent", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", {}, TestProcedure::Fixed,
            "0.01", "zones", {"", "    Error!  No independent variables chosen."}},
        FailureCase {"PToRemoveText", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", kThree,
            TestProcedure::Backward, "abc", "zones", {"", "    Error!  P-to-remove must be a number between 0 and 1."}},
        FailureCase {"PToRemoveZero", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", kThree,
            TestProcedure::Backward, "0", "zones", {"", "    Error!  P-to-remove must be a number between 0 and 1."}},
        FailureCase {"PToRemoveAboveOne", DependentType::Normal, Dispersion::NormalError, "SPEND", kThree,
            TestProcedure::Backward, "1.5", "zones", {"", "    Error!  P-to-remove must be a number between 0 and 1."}},
        FailureCase {"NoDataFile", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", kThree, TestProcedure::Fixed,
            "0.01", "", {kBanner, "Data file is empty."}},
        FailureCase {"NoSuchField", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", {"POP", "TRAMS"},
            TestProcedure::Fixed, "0.01", "zones", {kBanner, "No selected field."}},
        FailureCase {"TextValue", DependentType::Poisson, Dispersion::Gamma, "ORIGINS", {"POP", "ZONE"},
            TestProcedure::Fixed, "0.01", "zones",
            {kBanner, "Non-numerical values have been found in the selected fields.",
                "Clean before running the routine."}},
        FailureCase {"NegativeCount", DependentType::Poisson, Dispersion::Poisson, "ORIGINS", kThree,
            TestProcedure::Fixed, "0.01", "negative", {kBanner, "Dependent variable can't be negative."}},
        FailureCase {"NoValidRecord", DependentType::Poisson, Dispersion::Poisson, "ORIGINS", kThree,
            TestProcedure::Fixed, "0.01", "blank",
            {" N:                                 0", " Records skipped (value missing):   200", kBanner,
                "No valid records."}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Trips of 0 from every zone: the count models have no estimate (the
// intercept runs off to minus infinity), so the run is refused naming the
// dependent, before anything is written; earlier tables stay as they were.
TEST(TripGenMleSetUp, AnAllZeroCountHasNoEstimate)
{
    TestFolder folder;
    std::vector<std::vector<std::string>> rows = FixtureRows();
    // The zone with a blank ORIGINS gets a 0 as well, while zones with other blank fields are
    // still incomplete.
    for (auto& row : rows)
        row[6] = "0";
    const std::string path = folder / "zones.dbf";
    WriteRows(path, kColumns, rows);
    // Puts marker text under the exact names the run would write, so an overwritten, emptied or
    // deleted table is noticed below.
    for (const std::string name : {"TripGenOutf.dbf", "TripGenCoefff.dbf"})
        std::ofstream(folder / name) << "earlier";
    for (const Dispersion dispersion : {Dispersion::Gamma, Dispersion::Poisson, Dispersion::PoissonLinear}) {
        CTripGenSettings s = Settings(path, DependentType::Poisson, dispersion, "ORIGINS");
        Outputs(s, folder.Path(), "f");
        std::string error;
        // This refusal arrives as an exception, not as report lines. If nothing is thrown, error
        // stays empty and the comparison below fails.
        try {
            Calibrate(s);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error,
            "The dependent variable ORIGINS is 0 in every record: the estimate does not exist; choose "
            "another.");
        for (const std::string name : {"TripGenOutf.dbf", "TripGenCoefff.dbf"}) {
            std::ifstream in(folder / name);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "earlier") << name;
        }
    }
}

// The set-up has no table to read: an even P-to-remove text is not looked at
// with a fixed model.
TEST(TripGenMleSetUp, PToRemoveIsReadOnlyForBackwardElimination)
{
    // No data file is named, yet refusal must be empty both times: here it reflects the settings,
    // not the data. The second run also checks that the text "0.05" was turned into a number.
    CTripGenSettings s;
    s.dependentVariable = "Y";
    s.independentVariables = {"X"};
    s.pToRemove = "not a number";
    const CMleRun fixed = Statistic(s);
    EXPECT_EQ(fixed.refusal, "");
    s.testProcedure = TestProcedure::Backward;
    s.pToRemove = "0.05";
    const CMleRun backward = Statistic(s);
    EXPECT_EQ(backward.refusal, "");
    EXPECT_DOUBLE_EQ(backward.pToRemove, 0.05);
    EXPECT_EQ(std::string(kCaliTripGenerationRoutine.shortName), "Calibrate model");
    EXPECT_EQ(std::string(kCaliTripGenerationRoutine.longName), "Calibrate model");
}

// ---------------------------------------------------------------- edge values

TEST(TripGenMleReport, UndefinedValuesPrintNotAvailable)
{
    // Filled by hand to reach values that are hard to get from a real fit. The per-coefficient
    // vectors start with the intercept and have two entries, while tolerances has one for X. The
    // same object is changed from step to step, so later reports still carry the earlier changes,
    // such as df = 0.
    CMleRegressionResult r;
    r.model = MleModel::Poisson;
    r.kept = {0};
    r.coefficients = {1.0, 0.5};
    r.standardErrors = {0.1, 0.1};
    r.t = {10.0, 5.0};
    r.band = {0.001, 0.001};
    r.tolerances = {1.0};
    r.n = 10;
    r.df = 7;
    // A Pearson multiplier of exactly 1 shows 0, and its inverse is undefined.
    r.pearsonRatio = 1.0;
    auto lines = TripGenReportLines(r, {"X"}, 0);
    EXPECT_TRUE(Has(lines, " Dispersion multiplier:             0.000000"));
    EXPECT_TRUE(Has(lines, " Inverse dispersion multiplier:     n.a."));
    // No residual df: no multiplier, no adjusted statistics.
    r.pearsonRatio = NAN;
    r.df = 0;
    lines = TripGenReportLines(r, {"X"}, 0);
    EXPECT_TRUE(Has(lines, " Dispersion multiplier:             n.a."));
    EXPECT_TRUE(Has(lines, " Adjusted deviance:                 n.a."));
    EXPECT_TRUE(Has(lines, " Adjusted Pearson Chi-Square:       n.a."));
    // A single variable: "." as tolerance and no verdict.
    EXPECT_TRUE(Has(lines, "         X   1     0.500000     0.100000            .     5.000000    0.001"));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("multicollinearity"), std::string::npos) << line;
    // A negative binomial fit whose alpha is not positive says so.
    r.model = MleModel::NegBin2;
    r.alpha = -0.2;
    lines = TripGenReportLines(r, {"X"}, 0);
    EXPECT_TRUE(Has(lines, " use a different type of model"));
    // Least squares without residual df.
    r.model = MleModel::LeastSquares;
    r.fValid = false;
    lines = TripGenReportLines(r, {"X"}, 0);
    EXPECT_TRUE(Has(lines, " F test of model:                   n.a."));
    EXPECT_TRUE(Has(lines, " P-value of model:                   n.a."));
}

TEST(TripGenMleSmall, ThreeZonesGiveEmptyQuartilesAsZeroAndNoFTest)
{
    TestFolder folder;
    const std::vector<std::vector<std::string>> rows = {{"A", "0", "0", "1", "2", "0", "1", "1", "3.5"},
                                                        {"B", "0", "0", "2", "1", "0", "1", "1", "4.0"},
                                                        {"C", "0", "0", "4", "3", "0", "1", "1", "7.5"}};
    WriteRows(folder / "z.dbf", kColumns, rows);
    CTripGenSettings s = Settings(folder / "z.dbf", DependentType::Normal, Dispersion::NormalError, "SPEND");
    // Two variables and an intercept use up the three zones: n - k - 1 is 0, so the fit passes
    // through the points exactly and the F test has nothing to divide by. The printed Df is one
    // lower, -1. The run must still count as computed.
    s.independentVariables = {"POP", "JOBS"};
    const Calibration routine = Calibrate(s);
    const auto& lines = routine.lines;
    ASSERT_TRUE(routine.run.computed) << Joined(lines);
    EXPECT_TRUE(Has(lines, " F test of model:                   n.a."));
    // Three zones cannot fill four quartiles; the report is to show 0 here and not the result of a
    // division by an empty group.
    EXPECT_TRUE(Has(lines, "      1st (highest) quartile:       0.000000"));
    EXPECT_TRUE(Has(lines, " Df:                                -1"));
    // No t table row below one residual df: every band "n.s.".
    for (const double band : routine.run.fit.band)
        EXPECT_EQ(band, 1.0);
}

// ---------------------------------------------------------------- the graph

TEST_F(TripGenMle, ResidualGraphHoldsTheFittedZones)
{
    // A run without a fit must leave the graph not ready rather than ready with no points.
    CGraphData before;
    FillMleResidualGraph(before, CMleRun());
    EXPECT_FALSE(before.IsReady());
    const CTripGenSettings settings = Settings(path, DependentType::Normal, Dispersion::NormalError, "SPEND");
    const CMleRun run = Statistic(settings);
    const std::unique_ptr<CGraphData> made = ViewGraph(kCaliTripGenerationRoutine, settings, run, 0);
    ASSERT_TRUE(made);
    const CGraphData& graph = *made;
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    // One point per fitted zone, so the five zones skipped for SPEND do not appear.
    EXPECT_EQ(graph.GetCount(), kOlsValid);
}

// ---------------------------------------------------------------- two at once

TEST_F(TripGenMle, TwoCalibrationsAtOnceShareNoWorkFileAndLeaveNone)
{
    TestFolder temporary;
    // Set before the thread starts and kept until after it is joined, so both calibrations run
    // under the same temporary folder. It is declared after that folder and is therefore destroyed
    // before it.
    TemporaryFolderScope scope(temporary.Path());
    CTripGenSettings a = Settings(path, DependentType::Poisson, Dispersion::Gamma, "ORIGINS");
    CTripGenSettings b = Settings(path, DependentType::Normal, Dispersion::NormalError, "SPEND");
    b.modelType = TripModelType::Destination;
    // Both runs write to one folder and read one zone table. Their different names keep the four
    // output files apart.
    Outputs(a, folder.Path(), "a");
    Outputs(b, folder.Path(), "b");
    Calibration first, second;
    // The thread writes second and this function writes first, and neither is read before join(),
    // so no lock is needed. Two different models are used so that a mix-up of work files would
    // show in the coefficients.
    std::thread other([&] { second = Calibrate(b); });
    first = Calibrate(a);
    other.join();
    ASSERT_TRUE(first.run.computed);
    ASSERT_TRUE(second.run.computed);
    ExpectRelative(first.run.fit.coefficients, kNb2B, 1e-4, "first");
    ExpectRelative(second.run.fit.coefficients, kOlsB, 1e-6, "second");
    // Each had a work folder of its own, removed when its fit ended.
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("zentrafel-regression-", 0), 0u) << entry.path();
}

} // namespace

// ---------------------------------------------------------------- the example zones

namespace {

// A report's lines without its start and end times and its data-file line.
std::vector<std::string> Comparable(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    // Takes a copy of each line because the carriage return is cut off in place. That makes golden
    // files with Windows line ends compare equal to the report's lines.
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Start and end times change from run to run, and the data-file line holds a path that
        // depends on where the tests are built.
        if (line.find("time....") == std::string::npos && line.rfind(" Data file:", 0) != 0)
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> GoldenLines(const std::string& name)
{
    // A golden file that cannot be opened gives an empty list, which does not equal a report and
    // so fails the comparison.
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/tripgen_golden/" + name + ".txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    // The same filter is applied to both sides, so a golden file may keep its time and path lines
    // as they were printed.
    return Comparable(lines);
}

} // namespace

// The runs of examples/travel.script (NB2 of the origins, least squares of
// the destinations) give the golden reports; their coefficients are
// statsmodels' (tools/verify/tripgen_mle_reference.py --examples).
TEST(TripGenMleExamples, TheExampleZonesGiveTheGoldenReports)
{
    const std::string zones = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/tripgen_zones.dbf";
    struct Case {
        const char* golden;
        TripModelType type;
        DependentType dependentType;
        Dispersion dispersion;
        const char* dependent;
        std::vector<double> b;
    };
    const Case cases[] = {{"origins", TripModelType::Origin, DependentType::Poisson, Dispersion::Gamma, "ORIGINS",
                              {0.29301229473200274, 0.1627310734285177, 0.018225057566870914, -0.027750438631378854}},
        {"destinations", TripModelType::Destination, DependentType::Normal, Dispersion::NormalError, "DESTINS",
            {-0.6004990805715331, 0.14345069484199424, 0.12121448869329558, 0.003823648627976942}}};
    for (const Case& c : cases) {
        // Settings() fills in the fixture's variables, which are replaced on the next line by
        // those of the example table. The coefficients in the cases follow that order, after the
        // intercept.
        CTripGenSettings s = Settings(zones, c.dependentType, c.dispersion, c.dependent);
        s.independentVariables = {"POPDEN", "JOBS", "INCOME"};
        s.modelType = c.type;
        const Calibration routine = Calibrate(s);
        const auto& lines = routine.lines;
        ASSERT_TRUE(routine.run.computed) << Joined(lines);
        EXPECT_EQ(Comparable(lines), GoldenLines(c.golden)) << Joined(lines);
        // Checked apart from the golden text: if a golden file were renewed from a wrong fit, the
        // reports would agree, but the coefficients would still differ from the reference.
        ExpectRelative(routine.run.fit.coefficients, c.b, 1e-4, c.golden);
    }
}
