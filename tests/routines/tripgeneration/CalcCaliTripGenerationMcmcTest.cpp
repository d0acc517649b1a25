// The trip-generation calibrations by Markov chain Monte Carlo without a
// spatial term, frames over the Regression I page's engines: the same report
// twice with one seed; the posterior means on a 500-zone negative-binomial
// fixture against statsmodels' NB2 and least squares and R's lme4::glmer
// (tools/verify/tripgen_mcmc_reference.py and .R); the same summaries as the
// engine run from the Regression I record; the failures with their styles;
// TripGenOut, TripGenCoeff and RegCoeff read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// ---- reference values (tools/verify/tripgen_mcmc_reference.py and .R)
const std::vector<double> kNb2B = {0.5158762841638532, 0.5764977137454509, -0.4490945883118541};
// The reference arrays run intercept, X1, X2, so entry j belongs to summary row j + 1 in the
// estimates test. The standard errors are not compared themselves; they scale the tolerance there.
const std::vector<double> kNb2Se = {0.08743201251651396, 0.0712369810020638, 0.04608939342518856};
// Least squares works on the trips themselves, while the NB2 and Poisson fits use a log link. The
// X1 slope of 1.869 here is therefore in trips per unit and not comparable with the 0.576 of NB2.
const std::vector<double> kOlsB = {1.5457573106602582, 1.8691211614610759, -1.483060139792428};
const std::vector<double> kOlsSe = {0.3086194448553131, 0.26611269591102754, 0.1702946828815203};
// lme4::glmer(TRIPS ~ X1 + X2 + (1 | obs), family = poisson)
const std::vector<double> kGlmerB = {0.3131024344, 0.5497182524, -0.4501928414};
const std::vector<double> kGlmerSe = {0.09151444327, 0.07292822791, 0.04709030191};

// Holds the seed in the process environment for the lifetime of the object. The 1 makes setenv
// replace a value that is already there, and the destructor removes the variable instead of
// putting an earlier value back. Runs compared with each other must all lie within one such scope.
struct SeedScope {
    SeedScope() { setenv("ZENTRAFEL_SEED", "4242", 1); }
    ~SeedScope() { unsetenv("ZENTRAFEL_SEED"); }
};

// The tests address these columns by position: 0 is ZONE, 1 is X, 5 is TRIPS. The predicted values
// and residuals follow the seven as fields 7 and 8 of the output table, so a column added or moved
// here shifts those indices too.
const std::vector<DbfField> kColumns = {{"ZONE", CDbfFile::FIELD_TEXT, 48, 0},   {"X", CDbfFile::FIELD_DECIMAL, 12, 1},
                                        {"Y", CDbfFile::FIELD_DECIMAL, 12, 1},     {"X1", CDbfFile::FIELD_DECIMAL, 10, 4},
                                        {"X2", CDbfFile::FIELD_DECIMAL, 10, 4},    {"TRIPS", CDbfFile::FIELD_INTEGER, 6, 0},
                                        {"EXPO", CDbfFile::FIELD_DECIMAL, 8, 2}};

// The fixture's records with an exposure of 1.
std::vector<std::vector<std::string>> FixtureRows()
{
    std::vector<std::vector<std::string>> rows =
        ReadCsvRows(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/tripgen_mcmc_500.csv");
    // The added cell lines up with EXPO, which must therefore stay last in kColumns.
    for (std::vector<std::string>& cells : rows)
        cells.push_back("1.00");
    return rows;
}

// Writing to the same path again replaces the table, which is how tests swap the one from SetUp
// for a changed one.
void WriteRows(const std::string& path, const std::vector<std::vector<std::string>>& rows)
{
    WriteTextRows(path, kColumns, rows);
}

// Gives a complete, valid calibration that each test then alters. Exposure has no variable here,
// so a test that switches it on must name one as well, or the run ends with an error.
CTripGenSettings Settings(const std::string& path, DependentType type, Dispersion dispersion)
{
    CTripGenSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dataFileName = path;
    s.dependentType = type;
    s.dispersion = dispersion;
    s.dependentName = "TRIPS";
    // This is the member that the check for a chosen dependent variable depends on: the failure
    // cases clear it alone, leave dependentName set, and still expect "No dependent variable
    // chosen."
    s.dependentVariable = "TRIPS";
    s.independentVariables = {"X1", "X2"};
    s.xColumn = "X";
    s.yColumn = "Y";
    // Every test sets its own counts over these two. Iterations must stay above the burn-in, since
    // a run with equal numbers is refused.
    s.iterations = 3000;
    s.burnIn = 1000;
    return s;
}

// Picks both a routine, through CalibrationOf, and the settings that suit it, through SettingsOf.
// The two switches must be changed together, or a routine would run with another model's dependent
// type or dispersion.
enum class Frame { PoissonGamma, Lognormal, Normal };

const CRoutineDefinition<CTripGenSettings, CMcmcRegressionResult>& CalibrationOf(Frame frame)
{
    switch (frame) {
    case Frame::Lognormal:
        return kCaliTripGenerationLognormalRoutine;
    case Frame::Normal:
        return kCaliTripGenerationLinearRoutine;
    default:
        // PoissonGamma is handled by the default branch, so every path returns a routine. A new
        // Frame value without its own case would silently run this one.
        return kCaliTripGenerationMcmcRoutine;
    }
}

// Neither setting identifies a frame alone: Lognormal shares the Poisson type with PoissonGamma
// and the normal error with Normal. Only the pair of dependent type and dispersion tells the three
// apart.
CTripGenSettings SettingsOf(Frame frame, const std::string& path)
{
    switch (frame) {
    case Frame::Lognormal:
        return Settings(path, DependentType::Poisson, Dispersion::NormalError);
    case Frame::Normal:
        return Settings(path, DependentType::Normal, Dispersion::NormalError);
    default:
        return Settings(path, DependentType::Poisson, Dispersion::Gamma);
    }
}

// The calibration's run through its routine: the report lines and the result.
mcmctest::RoutineRun Calibrate(Frame frame, const CTripGenSettings& s)
{
    return mcmctest::RunRoutine(CalibrationOf(frame), s);
}

// Used as the message of failed assertions, so that the whole report appears beside the line that
// was not found.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// dBase pads text fields with blanks up to their width, and only such trailing blanks are cut.
// "Z002" followed by blanks has its last other character at 3, so four characters are kept; a text
// of blanks alone gives an empty string.
std::string TrimText(const std::string& text)
{
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The members are built in the order declared: the seed is in place before any run, and folder
// must precede path because path is formed from it. Each test gets its own object and thus a newly
// written table.
class TripGenMcmc : public ::testing::Test {
protected:
    void SetUp() override { WriteRows(path, FixtureRows()); }
    SeedScope seed;
    TestFolder folder;
    std::string path = folder / "zones.dbf";
};

// ---------------------------------------------------------------- the estimates

struct EstimateCase {
    const char* name;
    Frame frame;
    // Points to one of the constant vectors at the top, which live as long as the program, so the
    // cases can be copied freely.
    const std::vector<double>* b;
    const std::vector<double>* se;
    double seShare; // the part of a standard error allowed beside 3 MC errors
    const char* model;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in its
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const EstimateCase& c, std::ostream* os)
{
    *os << c.name;
}

class McmcEstimates : public TripGenMcmc, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(McmcEstimates, PosteriorMeansAgreeWithTheReferenceFits)
{
    const EstimateCase& c = GetParam();
    CTripGenSettings s = SettingsOf(c.frame, path);
    // With 6000 iterations and a burn-in of 1000, the results rest on 5000 samples. Shorter runs
    // raise the Monte Carlo error and with it the tolerance below, which makes the comparison
    // weaker.
    s.iterations = 6000;
    s.burnIn = 1000;
    const mcmctest::RoutineRun routine = Calibrate(c.frame, s);
    const auto& lines = routine.lines;
    // The summary is read only after a computed result, so a failed run stops here and shows its
    // report.
    ASSERT_TRUE(routine.result.computed) << Joined(lines);
    const CPosteriorSummary& summary = routine.result.summary;
    // The coefficients begin at summary row 1: j = 0 compares the intercept in row 1, j = 2
    // compares X2 in row 3.
    for (int j = 0; j < 3; ++j) {
        const CSummaryRow& row = summary.Row(j + 1);
        // The tolerance joins the chain's own sampling error with a share of the reference's
        // standard error. For X1 in the PoissonGamma frame the second part is 0.1 * 0.0712, about
        // 0.007; in the Lognormal frame it is 0.2 * 0.0729, about 0.015.
        const double allowed = 3.0 * row[SUM_MC_ERROR] + c.seShare * (*c.se)[static_cast<size_t>(j)];
        EXPECT_NEAR(row[SUM_MEAN], (*c.b)[static_cast<size_t>(j)], allowed) << c.name << " coefficient " << j;
    }
    EXPECT_TRUE(Has(lines, std::string(" Type of regression model:          ") + c.model)) << Joined(lines);
    EXPECT_TRUE(Has(lines, " Type of model:                     Origin"));
    EXPECT_TRUE(Has(lines, " DepVar:                            TRIPS"));
    // All 500 zones are used. K in the degrees of freedom counts the intercept along with X1 and
    // X2, so 500 - 3 - 1 gives the 496 expected below.
    EXPECT_TRUE(Has(lines, " N:                                 500"));
    // The engine's " Df:": valid N - K - 1.
    EXPECT_TRUE(Has(lines, " Df:                                496"));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, McmcEstimates,
    ::testing::Values(EstimateCase{"PoissonGamma", Frame::PoissonGamma, &kNb2B, &kNb2Se, 0.1,
                                   "Poisson - Gamma - no spatial autocorrelation"},
                      EstimateCase{"Normal", Frame::Normal, &kOlsB, &kOlsSe, 0.1,
                                   "OLS - normal dispersion - no spatial autocorrelation"},
                      EstimateCase{"Lognormal", Frame::Lognormal, &kGlmerB, &kGlmerSe, 0.2,
                                   "Poisson - Lognormal - no spatial autocorrelation"}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the reports

// A short run of each calibration on the first 120 zones, with the expanded
// output and the exposure, against its golden report.
TEST_F(TripGenMcmc, EachCalibrationsReportEqualsItsGoldenFile)
{
    std::vector<std::vector<std::string>> rows = FixtureRows();
    // Shrinking the vector keeps the first 120 records in their order. The table is then rewritten
    // under the same path, so all three calibrations read the short version.
    rows.resize(120);
    WriteRows(path, rows);
    const struct {
        Frame frame;
        const char* golden;
    } cases[] = {{Frame::PoissonGamma, "mcmc_calibrate_gamma.txt"}, {Frame::Lognormal, "mcmc_calibrate_lognormal.txt"},
        {Frame::Normal, "mcmc_calibrate_normal.txt"}};
    for (const auto& c : cases) {
        CTripGenSettings s = SettingsOf(c.frame, path);
        s.iterations = 400;
        s.burnIn = 100;
        s.expandedOutput = true;
        s.exposure = true;
        // The variable has to be named together with the switch above; the exposure flag alone
        // ends the run with an error message.
        s.exposureVariable = "EXPO";
        // Lines with times differ from run to run and are taken out before the comparison.
        // Everything else, including the sampled figures, has to match the stored text, which
        // holds only while the seed, the counts and the 120 rows stay as they are.
        ExpectGoldenFile(WithoutTimes(Calibrate(c.frame, s).lines),
            std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/tripgen_golden/" + c.golden);
    }
}

// ---------------------------------------------------------------- one engine

class McmcOneEngine : public TripGenMcmc, public ::testing::WithParamInterface<Frame> {};

// Makes three runs under one seed: the calibration twice, then the regression engine on the mapped
// settings. The first pair shows that a run leaves nothing behind that alters the next, and the
// third that the calibration adds no sampling of its own.
TEST_P(McmcOneEngine, TwiceTheSameReportAndTheEnginesSummaries)
{
    const Frame frame = GetParam();
    CTripGenSettings s = SettingsOf(frame, path);
    s.iterations = 800;
    s.burnIn = 200;
    const mcmctest::RoutineRun first = Calibrate(frame, s);
    const mcmctest::RoutineRun second = Calibrate(frame, s);
    const auto& a = first.lines;
    ASSERT_TRUE(first.result.computed) << Joined(a);
    EXPECT_EQ(WithoutTimes(a), WithoutTimes(second.lines));

    // The same data through the Regression I engine: the same chains.
    const CRegressionSettings mapped = RegressionSettingsOf(s);
    // The engine has to be the counterpart of the frame's calibration, in the same three-way split
    // as CalibrationOf; pairing it with another would compare different models.
    const mcmctest::RoutineRun engine = mcmctest::RunRoutine(frame == Frame::Normal ? kMcmcRegressionLinearRoutine
            : frame == Frame::Lognormal                                             ? kMcmcRegressionLognormalRoutine
                                                                                    : kMcmcRegressionRoutine,
        mapped);
    const auto& c = engine.lines;
    ASSERT_TRUE(engine.result.computed) << Joined(c);
    const CPosteriorSummary& summary = engine.result.summary;
    // Both summaries are indexed by the same r below, so unequal row counts must stop the test
    // first.
    ASSERT_EQ(summary.RowCount(), first.result.summary.RowCount());
    // Exact equality of doubles is intended: the same seed and the same data must give the same
    // draws. One additional random number or a changed order of draws in either path would break
    // this, even if the estimates stayed close.
    for (int r = 0; r < summary.RowCount(); ++r)
        for (int col = 0; col < SUM_COLUMNS; ++col)
            EXPECT_EQ(summary.Row(r)[static_cast<size_t>(col)], first.result.summary.Row(r)[static_cast<size_t>(col)])
                << r << " " << col;
    // The frame's report is the engine's with the side line and its name.
    std::vector<std::string> framed = WithoutTimes(a);
    // Takes out the one line that the calibration prints beyond the engine's report. The text says
    // Origin because SettingsOf leaves modelType at its default; with Destination the line would
    // read differently and stay in.
    framed.erase(std::remove(framed.begin(), framed.end(), " Type of model:                     Origin"), framed.end());
    EXPECT_EQ(framed, WithoutTimes(c));
    EXPECT_EQ(std::string(CalibrationOf(frame).shortName), "Calibrate model");
    EXPECT_EQ(std::string(CalibrationOf(frame).longName), "Calibrate model");
}

INSTANTIATE_TEST_SUITE_P(Frames, McmcOneEngine, ::testing::Values(Frame::PoissonGamma, Frame::Lognormal, Frame::Normal),
                         [](const ::testing::TestParamInfo<Frame>& info) {
                             return std::string(info.param == Frame::PoissonGamma ? "PoissonGamma"
                                                : info.param == Frame::Lognormal  ? "Lognormal"
                                                                                  : "Normal");
                         });

// ---------------------------------------------------------------- the tables

struct FieldInfo {
    std::string name;
    int kind;
    int width;
    int decimals;
};

// Collects the table's structure in field order, so the index into the result is also the field
// number for the Read calls.
std::vector<FieldInfo> Fields(CDbfFile& table)
{
    std::vector<FieldInfo> fields;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        FieldInfo info;
        // The name, width and decimals come back through reference arguments, while the field's
        // type is the return value.
        info.kind = table.GetFieldInfo(f, info.name, info.width, info.decimals);
        fields.push_back(info);
    }
    return fields;
}

// Runs each frame once with tables switched on, varying the side and the intercept between them,
// and reads the written files back against the result held in memory.
TEST_F(TripGenMcmc, TablesHoldTheUsedZonesAndTheCoefficientsUnderTheirStems)
{
    // Zone 3 has no X (left out by the X rule); zone 1's name is 40 characters.
    std::vector<std::vector<std::string>> rows = FixtureRows();
    // The 48-character input column holds the whole name. The output field is only 32 wide, and
    // the check below expects 31 of the 40 characters to be left.
    rows[0][0] = std::string(40, 'N');
    // Together with the "<Blank>" rule set further down, an empty X drops this zone from the run,
    // which leaves 499 of the 500.
    rows[2][1] = "";
    WriteRows(path, rows);
    struct Case {
        Frame frame;
        TripModelType side;
        bool intercept;
        const char* coefficients;
    };
    // The coefficient table's stem depends on the frame: PoissonGamma writes TripGenCoeff, the
    // other two RegCoeff. The side shows in the column names and the intercept in the number of
    // coefficient columns.
    for (const Case& c : {Case{Frame::PoissonGamma, TripModelType::Destination, true, "TripGenCoeff"},
                          Case{Frame::Lognormal, TripModelType::Origin, false, "RegCoeff"},
                          Case{Frame::Normal, TripModelType::Origin, true, "RegCoeff"}}) {
        const std::string out = folder / "out";
        // Each case starts with an empty folder. Otherwise a table left by an earlier case could
        // satisfy an Open or spoil one of the checks that a file does not exist.
        fs::remove_all(out);
        fs::create_directories(out);
        CTripGenSettings s = SettingsOf(c.frame, path);
        s.iterations = 300;
        s.burnIn = 100;
        s.xMissingRule = "<Blank>";
        s.modelType = c.side;
        s.intercept = c.intercept;
        // Both outputs are given the same path without colliding, because the stem goes in front
        // of the file name: zones.dbf becomes TripGenOutzones.dbf here and, for example,
        // RegCoeffzones.dbf for the coefficients.
        s.resultOutput = COutputSelection(OUTPUT_DBF, out + "/zones.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, out + "/zones.dbf");
        const mcmctest::RoutineRun routine = Calibrate(c.frame, s);
        const auto& lines = routine.lines;
        ASSERT_TRUE(routine.result.computed) << Joined(lines);
        const bool origin = c.side == TripModelType::Origin;
        EXPECT_TRUE(Has(lines, std::string(" Type of model:                     ") + (origin ? "Origin" : "Destination")));

        CDbfFile table;
        ASSERT_TRUE(table.Open(out + "/TripGenOutzones.dbf", true));
        const auto fields = Fields(table);
        // The seven input columns are carried over and two are added, nine in all, so the fields
        // run from 0 to 8.
        ASSERT_EQ(fields.size(), kColumns.size() + 2);
        // The copied columns do not keep their input widths: ZONE goes from 48 to 32 and TRIPS,
        // field 5, from 6 to 12.
        EXPECT_EQ(fields[0].width, 32);
        EXPECT_EQ(fields[5].width, 12);
        EXPECT_EQ(fields[7].name, origin ? "PREDORIG" : "PREDDEST");
        EXPECT_EQ(fields[8].name, origin ? "RESIDORIG" : "RESIDDEST");
        // The zones used, in table order: zone 3 is not among them.
        ASSERT_EQ(table.GetRecordCount(), 499);
        EXPECT_EQ(TrimText(table.ReadText(0, 0)), std::string(31, 'N'));
        EXPECT_EQ(TrimText(table.ReadText(1, 0)), "Z002");
        // Output row 2 holds the fourth zone, since the third was skipped. From there on the row
        // number is two less than the zone number.
        EXPECT_EQ(TrimText(table.ReadText(2, 0)), "Z004");
        const auto& predicted = routine.result.predicted;
        const auto& residuals = routine.result.residuals;
        // The result vectors are indexed by used zone, like the rows of the table, so one r serves
        // both. The tolerance is there because the table stores decimals as rounded text.
        for (int r = 0; r < 499; ++r) {
            EXPECT_NEAR(table.ReadDouble(r, 7), predicted[static_cast<size_t>(r)], 1e-6) << r;
            EXPECT_NEAR(table.ReadDouble(r, 8), residuals[static_cast<size_t>(r)], 1e-6) << r;
        }
        // RegOut must not appear: the predictions belong under the TripGenOut stem alone.
        EXPECT_FALSE(fs::exists(out + "/RegOutzones.dbf"));

        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(out + "/" + c.coefficients + "zones.dbf", true)) << c.coefficients;
        // Checks that the coefficients were written under one stem only, by looking for the other
        // one.
        EXPECT_FALSE(fs::exists(out + (c.coefficients == std::string("RegCoeff") ? "/TripGenCoeffzones.dbf"
                                                                                 : "/RegCoeffzones.dbf")));
        const auto names = Fields(coeff);
        // FLAG closes the table, and the intercept comes first only when the model has one. That
        // gives four columns with it and three in the Lognormal case.
        std::vector<std::string> expected = {"X1", "X2", "FLAG"};
        if (c.intercept)
            expected.insert(expected.begin(), "INTERCEPT");
        ASSERT_EQ(names.size(), expected.size());
        for (size_t f = 0; f < names.size(); ++f) {
            EXPECT_EQ(names[f].name, expected[f]);
            // The last column is FLAG, two wide without decimals; the coefficients before it are
            // 16 wide with 12 decimals.
            EXPECT_EQ(names[f].width, f + 1 < names.size() ? 16 : 2);
            EXPECT_EQ(names[f].decimals, f + 1 < names.size() ? 12 : 0);
        }
        const auto& means = routine.result.means;
        // The bound leaves out FLAG. The means begin with the intercept only if there is one, just
        // like the columns, so f matches in both cases. Rounding to 12 decimals stays far below
        // the 1e-9 allowed.
        for (size_t f = 0; f + 1 < names.size(); ++f)
            EXPECT_NEAR(coeff.ReadDouble(0, static_cast<int>(f)), means[f], 1e-9);
        EXPECT_EQ(coeff.ReadValue(0, static_cast<int>(names.size()) - 1), 0);
    }
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    Frame frame;
    // Receives settings that would otherwise run, so the one change it makes is what causes the
    // failure.
    std::function<void(CTripGenSettings&)> change;
    std::vector<std::string> expected; // the report's last lines
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class McmcFailures : public TripGenMcmc, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(McmcFailures, EndTheRunInTheirStyleWithoutTables)
{
    const FailureCase& c = GetParam();
    CTripGenSettings s = SettingsOf(c.frame, path);
    s.iterations = 300;
    s.burnIn = 100;
    // Tables are requested on purpose; their absence at the end would otherwise prove nothing.
    s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "f.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "f.dbf");
    // The change comes last so that it sees the final values: the burn-in case copies the 300
    // iterations set above, giving 300 against 300. Applied earlier, it would be overwritten.
    c.change(s);
    const mcmctest::RoutineRun routine = Calibrate(c.frame, s);
    const auto& lines = routine.lines;
    // Guards the next statement, where stepping back from end() by more lines than the report has
    // would leave the vector.
    ASSERT_GE(lines.size(), c.expected.size()) << Joined(lines);
    // Only the tail is compared, since some runs print part of their heading before they fail. The
    // message must be the very last thing in the report.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.expected.size()), lines.end()), c.expected)
        << Joined(lines);
    EXPECT_FALSE(routine.result.computed);
    // The file name f.dbf follows the stem directly, hence the triple f in the coefficient names.
    // Both coefficient stems are tried because the frames differ in which one they use.
    for (const char* stem : {"TripGenOutf.dbf", "TripGenCoefff.dbf", "RegCoefff.dbf"})
        EXPECT_FALSE(fs::exists(folder / stem)) << stem;
}

// Opens one of the two styles of message. The other has an empty line followed by an indented
// "Error!" text, and the cases below fix which style each failure uses.
const char* const kBanner = "------------------- ERROR MESSAGE -------------------";
const char* const kExposure = "Select an exposure variable or uncheck the exposure/offset box";
// This is one report entry with a line break inside it, so the expected tail of that case has two
// elements, the empty line and this text.
const char* const kBurnIn = "    Error! The number of iterations must be greater than the number of 'burn in' samples \n"
                            " since the final results are based on the samples beyond the 'burn in'";

// The same mistake can be worded differently by frame: an unknown column gives the indented
// "Error!" text in PoissonGamma but the banner in Normal and Lognormal. A missing exposure
// variable gives the banner in both frames tried. The unknown name TRAMS is listed after a valid
// X1, so one good column does not hide it.
INSTANTIATE_TEST_SUITE_P(
    Cases, McmcFailures,
    ::testing::Values(
        FailureCase{"NoDependent", Frame::PoissonGamma, [](CTripGenSettings& s) { s.dependentVariable.clear(); },
                    {"", "    Error!  No dependent variable chosen."}},
        FailureCase{"NothingChosen", Frame::Normal,
                    [](CTripGenSettings& s) {
                        // With both choices empty only the dependent variable is reported, which
                        // fixes the order of the two checks.
                        s.dependentVariable.clear();
                        s.independentVariables.clear();
                    },
                    {"", "    Error!  No dependent variable chosen."}},
        FailureCase{"NoIndependent", Frame::Lognormal, [](CTripGenSettings& s) { s.independentVariables.clear(); },
                    {"", "    Error!  No independent variables chosen."}},
        FailureCase{"ExposureWithoutVariable", Frame::PoissonGamma, [](CTripGenSettings& s) { s.exposure = true; },
                    {kBanner, kExposure}},
        FailureCase{"ExposureWithoutVariableNormal", Frame::Normal, [](CTripGenSettings& s) { s.exposure = true; },
                    {kBanner, kExposure}},
        FailureCase{"BurnInNotBelowIterations", Frame::PoissonGamma,
                    [](CTripGenSettings& s) { s.burnIn = s.iterations; }, {"", kBurnIn}},
        FailureCase{"NoSuchFieldPoissonGamma", Frame::PoissonGamma,
                    [](CTripGenSettings& s) { s.independentVariables = {"X1", "TRAMS"}; },
                    {"", "    Error! No selected field."}},
        FailureCase{"NoSuchFieldNormal", Frame::Normal,
                    [](CTripGenSettings& s) { s.independentVariables = {"X1", "TRAMS"}; }, {kBanner, "No selected field."}},
        FailureCase{"NoSuchFieldLognormal", Frame::Lognormal,
                    [](CTripGenSettings& s) { s.independentVariables = {"X1", "TRAMS"}; }, {kBanner, "No selected field."}},
        FailureCase{"TextValueNormal", Frame::Normal, [](CTripGenSettings& s) { s.independentVariables = {"ZONE"}; },
                    {kBanner, "Non-numerical values have been found in the selected fields.",
                     "Clean before running the routine."}},
        FailureCase{"TextValuePoissonGamma", Frame::PoissonGamma,
                    [](CTripGenSettings& s) { s.independentVariables = {"ZONE"}; },
                    {"", "    Error! Non-numerical values have been found in the selected fields. Clean before running "
                         "the routine."}},
        FailureCase{"NoDataFile", Frame::Lognormal, [](CTripGenSettings& s) { s.dataFileName.clear(); },
                    {kBanner, "Data file is empty."}},
        FailureCase{"NoValidRecord", Frame::PoissonGamma,
                    [](CTripGenSettings& s) {
                        // ZONE holds text, so under the blank rule no record has a usable X and
                        // all 500 are skipped. The heading is still printed, with N at 0 and the
                        // degrees of freedom at 0 - 3 - 1 = -4, before the error ends the run.
                        s.xColumn = "ZONE";
                        s.xMissingRule = "<Blank>";
                    },
                    {" Type of model:                     Origin", " DepVar:                            TRIPS",
                     " N:                                 0", " Df:                                -4",
                     " Records skipped (X or Y missing):  500", "",
                     "    Error! No valid records."}},
        FailureCase{"ExposureOfZeroLognormal", Frame::Lognormal,
                    [](CTripGenSettings& s) {
                        s.exposure = true;
                        // The case depends on the fixture data: at least one of the 500 records
                        // must have an X2 of 0. X2 also stays an independent variable here, which
                        // does not prevent the exposure check from reporting it.
                        s.exposureVariable = "X2";
                    },
                    {"", "    Error! The offset/exposure variable has a 0 for one or more records. The offset/exposure "
                         "variable cannot have the value 0."}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
