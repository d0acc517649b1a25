// What the regressions do with a dependent variable they cannot fit: a blank
// value is missing (its record left out and counted), so a dependent blank
// in every record leaves no valid record and the run is refused; a dependent
// that does not vary (least squares, a binary outcome) or is 0 in every
// record (the counts) has no estimate and is refused by name. A refused run
// writes nothing and leaves earlier tables as they were; " N:" counts the
// records the fit used.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLogit.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionDiagnostics.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

// Named: the test sources are compiled together, several in one unit.
namespace missingdependent {

const char* const kBanner = "------------------- ERROR MESSAGE -------------------";

const std::vector<DbfField> kFields = {{"CRIMES", CDbfFile::FIELD_TEXT, 12, 0}, {"POPDEN", CDbfFile::FIELD_TEXT, 12, 0},
    {"INCOME", CDbfFile::FIELD_TEXT, 12, 0}, {"VACANT", CDbfFile::FIELD_TEXT, 12, 0}};

// 60 zones: a count of crimes, and three regressors without collinearity.
// `crimes` gives the dependent's text of zone r (by default a count).
std::vector<std::vector<std::string>> Zones(const std::function<std::string(int)>& crimes = {})
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 60; ++r) {
        const std::string y = crimes ? crimes(r) : std::to_string((r * 7 + 3) % 9);
        rows.push_back({y, std::to_string(10 + (r * 37 % 23)), std::to_string(30.0 + (r * 11 % 17) * 1.5),
            std::to_string(0.05 + (r * 5 % 13) * 0.01)});
    }
    return rows;
}

// The zones with the dependent `value` in every record, as <value>.dbf in
// the folder; returns its path.
std::string ConstantZones(const TestFolder& folder, const std::string& value)
{
    const std::string path = folder / (value + ".dbf");
    WriteTextRows(path, kFields, Zones([&](int) { return value; }));
    return path;
}

// The Regression I page's maximum-likelihood run on the zones, its tables
// named out.dbf in the folder.
CRegressionSettings MleSettings(
    const std::string& path, const TestFolder& folder, DependentType type, Dispersion dispersion)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mle;
    s.dataFileName = path;
    s.dependentType = type;
    s.dispersion = dispersion;
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    return s;
}

// Runs the routine as the run controller does: a refusal thrown by the fit
// comes out as the run's error text.
struct MleRun {
    std::vector<std::string> lines;
    std::string error;
    bool computed = false;
};

MleRun RunMle(const CRegressionSettings& s)
{
    CCalcRegressionTripGeneration routine(s);
    InitOnNoPoints(routine);
    MleRun run;
    try {
        routine.Calculate();
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.lines = routine.GetOutputLines();
    run.computed = routine.GetResult() && routine.GetResult()->computed;
    return run;
}

// The tables of an earlier good run, to be left byte for byte as they were.
struct EarlierTables {
    std::vector<std::pair<std::string, std::string>> files;
    explicit EarlierTables(const TestFolder& folder)
    {
        for (const char* name : {"RegOutout.dbf", "RegCoeffout.dbf"}) {
            const std::string path = folder / name;
            std::ofstream(path, std::ios::binary) << "an earlier run's table " << name;
            files.emplace_back(path, ReadText(path));
        }
    }
    void ExpectKept(const std::string& what) const
    {
        for (const auto& [path, bytes] : files)
            EXPECT_EQ(ReadText(path), bytes) << what << ": " << path;
    }
};

} // namespace missingdependent

using namespace missingdependent;

// A dependent blank in every record: no valid record, the run refused with
// trip generation's message, the records counted, nothing written.
TEST(MissingDependent, ADependentBlankInEveryRecordLeavesNoValidRecord)
{
    TestFolder folder;
    const std::string path = folder / "in.dbf";
    WriteTextRows(path, kFields, Zones([](int) { return std::string(); }));
    const EarlierTables earlier(folder);
    for (const auto& [type, dispersion] :
        {std::pair {DependentType::Poisson, Dispersion::Gamma}, std::pair {DependentType::Poisson, Dispersion::Poisson},
            std::pair {DependentType::Normal, Dispersion::NormalError}}) {
        const MleRun run = RunMle(MleSettings(path, folder, type, dispersion));
        EXPECT_EQ(run.error, "");
        EXPECT_FALSE(run.computed);
        ASSERT_GE(run.lines.size(), 4u) << JoinedLines(run.lines);
        EXPECT_EQ(std::vector<std::string>(run.lines.end() - 4, run.lines.end()),
            (std::vector<std::string> {" N:                                 0",
                " Records skipped (value missing):   60", kBanner, "No valid records."}))
            << JoinedLines(run.lines);
        earlier.ExpectKept("maximum likelihood");
    }
    // The Markov chain Monte Carlo route of the same page.
    CRegressionSettings s = MleSettings(path, folder, DependentType::Poisson, Dispersion::Gamma);
    s.estimationMethod = EstimationMethod::Mcmc;
    s.iterations = 200;
    s.burnIn = 50;
    const mcmctest::RoutineRun routine = mcmctest::RunRoutine(kMcmcRegressionRoutine, s);
    EXPECT_FALSE(routine.result.computed);
    EXPECT_TRUE(Has(routine.lines, " N:                                 0"));
    EXPECT_TRUE(Has(routine.lines, " Records skipped (value missing):   60"));
    EXPECT_TRUE(Has(routine.lines, "    Error! No valid records.")) << JoinedLines(routine.lines);
    earlier.ExpectKept("chain");
}

// The reader: a blank dependent or independent value, and one beyond the
// range of a number, are missing; the others are read as before.
TEST(MissingDependent, TheReaderLeavesOutBlankAndNonFiniteValues)
{
    TestFolder folder;
    const std::string path = folder / "in.dbf";
    auto rows = Zones();
    rows[2][0] = ""; // a blank dependent
    rows[5][1] = ""; // a blank independent
    rows[9][2] = "1e999"; // beyond range
    rows[11][0] = "  "; // blanks alone
    WriteTextRows(path, kFields, rows);
    CRegressionDataRequest request;
    request.path = path;
    request.dependent = "CRIMES";
    request.independents = {"POPDEN", "INCOME", "VACANT"};
    request.wholeDependent = false;
    request.cache = true;
    CRegressionData data;
    ASSERT_EQ(ReadRegressionData(request, data, nullptr), "");
    EXPECT_EQ(data.fileRecords, 60);
    EXPECT_EQ(data.missing, 4);
    EXPECT_EQ(data.excluded, 0);
    ASSERT_EQ(data.ValidCount(), 56);
    for (const int row : data.row)
        EXPECT_TRUE(row != 2 && row != 5 && row != 9 && row != 11) << row;
    for (const auto& column : data.x)
        for (const double v : column)
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(SkippedRecordLines(data), (std::vector<std::string> {" Records skipped (value missing):   4"}));
    // A field filled with '*' (a number its writer could not fit) holds no
    // value either; a text that is no number is still refused.
    rows[2][0] = "************";
    rows[11][0] = "n/a";
    WriteTextRows(path, kFields, rows);
    EXPECT_EQ(ReadRegressionData(request, data, nullptr), kNonNumericValues);
    rows[11][0] = "4";
    WriteTextRows(path, kFields, rows);
    ASSERT_EQ(ReadRegressionData(request, data, nullptr), "");
    EXPECT_EQ(data.missing, 3);
}

// " N:" is the count the fit used (as " Df:" is): every report that shows it.
TEST(MissingDependent, NCountsTheValidRecords)
{
    TestFolder folder;
    const std::string path = folder / "in.dbf";
    auto rows = Zones();
    for (const int r : {3, 17, 40})
        rows[static_cast<size_t>(r)][2] = "1e999";
    rows[22][0] = "";
    WriteTextRows(path, kFields, rows);
    // 60 records, 4 of them with a missing value: 56 fitted, and both " Df:"
    // lines are 56 less the 3 variables and 2.
    const MleRun mle = RunMle(MleSettings(path, folder, DependentType::Poisson, Dispersion::Poisson));
    ASSERT_TRUE(mle.computed) << mle.error << JoinedLines(mle.lines);
    EXPECT_TRUE(Has(mle.lines, " N:                                 56")) << JoinedLines(mle.lines);
    EXPECT_TRUE(Has(mle.lines, " Df:                                51")) << JoinedLines(mle.lines);
    EXPECT_TRUE(Has(mle.lines, " 4 record deleted due to missing data")) << JoinedLines(mle.lines);
    // The chains.
    CRegressionSettings s = MleSettings(path, folder, DependentType::Poisson, Dispersion::Gamma);
    s.estimationMethod = EstimationMethod::Mcmc;
    s.iterations = 60;
    s.burnIn = 20;
    s.resultOutput = COutputSelection();
    s.coefficientOutput = COutputSelection();
    const CMcmcRegressionResult chain = mcmctest::Statistic(s);
    const auto& lines = chain.readerLines;
    EXPECT_TRUE(Has(lines, " N:                                 56")) << JoinedLines(lines);
    EXPECT_TRUE(Has(lines, " Df:                                51")) << JoinedLines(lines);
    EXPECT_TRUE(Has(lines, " Records skipped (value missing):   4")) << JoinedLines(lines);
    // The diagnostics.
    CVariableDiagnosticsInput input;
    input.dataFile = path;
    input.dependent = "CRIMES";
    input.independents = {"POPDEN", "INCOME", "VACANT"};
    CDiagnosticsData data;
    std::vector<std::string> head, failure;
    ASSERT_TRUE(ReadDiagnosticsData(input, data, head, failure, nullptr));
    EXPECT_EQ(head,
        (std::vector<std::string> {" DepVar:                            CRIMES",
            " N:                                  56", " Records skipped (value missing):   4"}));
}

// Least squares on a dependent without variation: R^2 and F divide by its
// spread. Refused by name, as a collinear design is; nothing written.
TEST(MissingDependent, LeastSquaresRefusesAConstantDependentByName)
{
    TestFolder folder;
    const EarlierTables earlier(folder);
    const MleRun run
        = RunMle(MleSettings(ConstantZones(folder, "3"), folder, DependentType::Normal, Dispersion::NormalError));
    EXPECT_EQ(run.error, "The dependent variable CRIMES does not vary (3 in every record); choose another.")
        << JoinedLines(run.lines);
    EXPECT_FALSE(run.computed);
    for (const std::string& line : run.lines)
        EXPECT_EQ(line.find("Squared multiple R"), std::string::npos) << JoinedLines(run.lines);
    earlier.ExpectKept("least squares");
}

// A count of 0 in every record (or a binary outcome that never changes): the
// likelihood has no maximum, so the estimate does not exist. Refused by name
// for every count and binary model; a constant count above 0 is fitted.
TEST(MissingDependent, ADependentWithoutAnEstimateIsRefusedByName)
{
    TestFolder folder;
    const std::string zeros = ConstantZones(folder, "0");
    const std::string ones = ConstantZones(folder, "1");
    const std::string threes = ConstantZones(folder, "3");
    const EarlierTables earlier(folder);
    const std::string zero = "The dependent variable CRIMES is 0 in every record: the estimate does not exist; "
                             "choose another.";
    const std::string one = "The dependent variable CRIMES is 1 in every record: the estimate does not exist; "
                            "choose another.";
    const struct {
        const char* what;
        std::string path;
        DependentType type;
        Dispersion dispersion;
        std::string refusal; // empty: fitted
    } cases[] = {
        {"Poisson-Gamma", zeros, DependentType::Poisson, Dispersion::Gamma, zero},
        {"Poisson", zeros, DependentType::Poisson, Dispersion::Poisson, zero},
        {"linear correction", zeros, DependentType::Poisson, Dispersion::PoissonLinear, zero},
        {"logit of ones", ones, DependentType::Logit, Dispersion::Gamma, one},
        {"probit of zeros", zeros, DependentType::Probit, Dispersion::Gamma, zero},
        {"Poisson of threes", threes, DependentType::Poisson, Dispersion::Poisson, ""},
    };
    for (const auto& c : cases) {
        const MleRun run = RunMle(MleSettings(c.path, folder, c.type, c.dispersion));
        EXPECT_EQ(run.error, c.refusal) << c.what << "\n" << JoinedLines(run.lines);
        EXPECT_EQ(run.computed, c.refusal.empty()) << c.what;
        if (!c.refusal.empty())
            earlier.ExpectKept(c.what);
    }
}

// The chains of the same page: with the coefficients' flat prior an
// all-zero count, a constant outcome of the normal model and a logit outcome
// that never changes have no posterior; refused by name before any chain
// runs, nothing written.
TEST(MissingDependent, TheChainsRefuseADependentWithoutAnEstimateByName)
{
    TestFolder folder;
    const std::string zeros = ConstantZones(folder, "0");
    const std::string ones = ConstantZones(folder, "1");
    const std::string threes = ConstantZones(folder, "3");
    const EarlierTables earlier(folder);
    const auto settings = [&](const std::string& path) {
        CRegressionSettings s = MleSettings(path, folder, DependentType::Poisson, Dispersion::Gamma);
        s.estimationMethod = EstimationMethod::Mcmc;
        s.iterations = 60;
        s.burnIn = 20;
        return s;
    };
    const struct {
        const char* what;
        const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult>& routine;
        std::string path;
        std::string refusal;
    } cases[] = {
        {"Poisson-Gamma", kMcmcRegressionRoutine, zeros,
            " The dependent variable CRIMES is 0 in every record: the estimate does not exist; choose another."},
        {"normal", kMcmcRegressionLinearRoutine, threes,
            " The dependent variable CRIMES does not vary (3 in every record); choose another."},
        {"logit", kMcmcRegressionLogitRoutine, ones,
            " The dependent variable CRIMES is 1 in every record: the estimate does not exist; choose another."},
    };
    for (const auto& c : cases) {
        const mcmctest::RoutineRun routine = mcmctest::RunRoutine(c.routine, settings(c.path));
        EXPECT_EQ(routine.result.message, c.refusal) << c.what;
        EXPECT_TRUE(Has(routine.lines, "    Error! " + c.refusal)) << c.what << "\n" << JoinedLines(routine.lines);
        EXPECT_FALSE(routine.result.computed) << c.what;
        EXPECT_TRUE(routine.failed) << c.what;
        earlier.ExpectKept(c.what);
    }
}
