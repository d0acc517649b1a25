// Regressions check their design before estimating: a constant column beside
// the intercept, or a column that is a combination of others, is refused by
// name, and nothing is estimated or written. A choice model refuses a record
// without a value the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/formats/DbfFile.h"
#include "routines/regression/CalcDiscreteChoice.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
// One field of a test table with one value per record; columns of the same table must have equal
// length.
struct Column {
    std::string name;
    std::vector<double> values;
};

// Needs at least one column, since the first one sets the number of records. A failed ASSERT in
// here leaves only this helper: the calling test is marked as failed but goes on.
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns)
        ASSERT_TRUE(table.AddField(c.name, CDbfFile::FIELD_DECIMAL, 15, 4));
    for (size_t r = 0; r < columns[0].values.size(); ++r)
        for (size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteDouble(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    // The table is closed before the caller hands its path to a routine that reads it.
    table.Close();
}

// Counts and three regressors; VACANT is constant, POP2 twice POPDEN.
std::vector<Column> Data()
{
    Column y{"Y", {}}, popden{"POPDEN", {}}, income{"INCOME", {}}, vacant{"VACANT", {}}, pop2{"POP2", {}};
    for (int r = 0; r < 60; ++r) {
        // The remainders make repeatable, scattered values without a random generator: POPDEN runs
        // 10, 24, 15 and so on within 10 to 32. INCOME uses another modulus, so the two are not
        // multiples of each other and can be estimated together.
        popden.values.push_back(10.0 + (r * 37 % 23));
        income.values.push_back(30.0 + (r * 11 % 17) * 1.5);
        // 0.1 has no exact binary form, so deviations from a computed mean may come out as tiny
        // numbers instead of zero. That makes it a harder constant to recognise than 1 or 2.
        vacant.values.push_back(0.1);
        // Reads the POPDEN value pushed just above, so that line has to come first: 10 gives 20,
        // 24 gives 48.
        pop2.values.push_back(2.0 * popden.values.back());
        y.values.push_back(static_cast<double>((r * 7 + 3) % 9));
    }
    return {y, popden, income, vacant, pop2};
}

// Settings for a short MCMC run on the given table. 200 iterations are enough because the tests
// ask only whether a model was estimated, not what its coefficients are; the maximum-likelihood
// test replaces the method afterwards.
CRegressionSettings Settings(const std::string& path, std::vector<std::string> independents)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dataFileName = path;
    s.dependentVariable = "Y";
    s.independentVariables = std::move(independents);
    s.iterations = 200;
    s.burnIn = 50;
    s.blockSize = 400;
    s.blockThreshold = 6000;
    s.samplesDrawn = 25;
    return s;
}
// The multinomial logit of MODE on the variables, its record table asked
// for at `result`.
struct ChoiceRun {
    std::vector<std::string> lines;
    bool computed = false;
};
ChoiceRun CalibrateMultinomial(
    const std::string& path, const std::vector<std::string>& independents, const std::string& result)
{
    CDiscreteChoice1Settings s;
    s.estimateModel = true;
    s.dataFileName = path;
    s.modelType = ChoiceModel::Multinomial;
    s.dependentVariable = "MODE";
    s.independentVariables = independents;
    // The reference must be one of the modes in the table; both tests that call this write the
    // modes a, b and c.
    s.referenceAlternative = "b";
    s.resultOutput = COutputSelection(OUTPUT_DBF, result);
    CCalcDiscreteChoiceCaliModel routine(s);
    InitOnNoPoints(routine);
    // What the routine prints is captured and dropped to keep the test log readable; the checks
    // use the lines the routine itself collected.
    testing::internal::CaptureStdout();
    routine.Calculate();
    testing::internal::GetCapturedStdout();
    // A run that ends without a result object counts as not computed, so callers need no null
    // check.
    return {routine.GetOutputLines(), routine.GetResult() && routine.GetResult()->computed};
}
} // namespace

TEST(CollinearDesign, TheMcmcRegressionRefusesASingularDesignByName)
{
    TestFolder folder;
    const std::string path = folder / "collinear.dbf";
    WriteTable(path, Data());
    struct Case {
        std::vector<std::string> independents;
        // Each text starts with a blank, so behind "Error! " the expected line has two blanks.
        const char* refusal; // empty: estimated
    } cases[] = {
        {{"POPDEN", "INCOME", "VACANT"}, " The independent variables VACANT and the intercept are collinear; remove one."},
        {{"POPDEN", "POP2"}, " The independent variables POPDEN and POP2 are collinear; remove one."},
        {{"POPDEN", "INCOME"}, ""},
    };
    for (const Case& c : cases) {
        CRegressionSettings s = Settings(path, c.independents);
        s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        std::error_code ignored;
        // Clears the output of an earlier case, which is named RegOut plus the requested out.dbf.
        // A leftover would make the folder check of a following refused case fail; the error code
        // keeps a missing file from mattering.
        std::filesystem::remove(folder / "RegOutout.dbf", ignored);
        const mcmctest::RoutineRun routine = mcmctest::RunRoutine(kMcmcRegressionRoutine, s);
        const auto& lines = routine.lines;
        if (*c.refusal) {
            EXPECT_TRUE(Has(lines, std::string("    Error! ") + c.refusal)) << JoinedLines(lines);
            EXPECT_FALSE(routine.result.computed);
            EXPECT_TRUE(routine.failed);
            // Looks through the whole folder instead of for one name, so output under any name is
            // noticed.
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                EXPECT_EQ(entry.path().filename(), "collinear.dbf") << "written: " << entry.path();
        } else {
            // The counterpart to the refusals: the same table and settings do estimate once the
            // columns are independent, so it is the choice of columns that causes the refusal.
            EXPECT_TRUE(routine.result.computed) << JoinedLines(lines);
        }
    }
}

TEST(CollinearDesign, TheDiscreteChoiceRefusesASingularDesignByName)
{
    TestFolder folder;
    // A multinomial choice among three modes with X2 = 3 x X1.
    Column x1{"X1", {}}, x2{"X2", {}};
    std::vector<std::string> modes;
    for (int r = 0; r < 90; ++r) {
        x1.values.push_back(1.0 + (r * 13 % 29) * 0.1);
        // X1 has one decimal, so its triple has one too, and the four-decimal fields store both
        // without rounding: 2.3 beside 6.9. The proportion therefore survives the trip through the
        // file.
        x2.values.push_back(3.0 * x1.values.back());
        // Cycles through a, b and c; the whole-number division r / 5 shifts the cycle by one every
        // five records, so the mode does not simply follow the record number.
        modes.push_back(std::string(1, static_cast<char>('a' + (r * 7 + r / 5) % 3)));
    }
    const std::string path = folder / "mnl.dbf";
    {
        // Written by hand because MODE is text and WriteTable makes only decimal fields. The field
        // numbers 0, 1 and 2 below follow the order of the AddField calls.
        CDbfFile table;
        ASSERT_TRUE(table.Create(path));
        ASSERT_TRUE(table.AddField("X1", CDbfFile::FIELD_DECIMAL, 15, 4));
        ASSERT_TRUE(table.AddField("X2", CDbfFile::FIELD_DECIMAL, 15, 4));
        ASSERT_TRUE(table.AddField("MODE", CDbfFile::FIELD_TEXT, 10, 0));
        for (int r = 0; r < 90; ++r) {
            table.WriteDouble(r, 0, x1.values[static_cast<size_t>(r)]);
            table.WriteDouble(r, 1, x2.values[static_cast<size_t>(r)]);
            table.WriteText(r, 2, modes[static_cast<size_t>(r)]);
        }
        table.Close();
    }
    const ChoiceRun run = CalibrateMultinomial(path, {"X1", "X2"}, folder / "res.dbf");
    EXPECT_TRUE(Has(run.lines, " The independent variables X1 and X2 are collinear; remove one."))
        << JoinedLines(run.lines);
    EXPECT_FALSE(run.computed);
    EXPECT_FALSE(std::filesystem::exists(folder / "res.dbf"));
}

// The maximum-likelihood route of the same page: the run ends with the
// refusal naming the variables (the run controller shows it as the run's
// error), nothing written.
TEST(CollinearDesign, TheMaximumLikelihoodRegressionRefusesASingularDesignByName)
{
    TestFolder folder;
    const std::string path = folder / "collinear.dbf";
    WriteTable(path, Data());
    struct Case {
        std::vector<std::string> independents;
        const char* refusal;
    } cases[] = {
        {{"POPDEN", "INCOME", "VACANT"}, "The independent variables VACANT and the intercept are collinear; remove one."},
        {{"POPDEN", "POP2"}, "The independent variables POPDEN and POP2 are collinear; remove one."},
    };
    for (const Case& c : cases) {
        CRegressionSettings s = Settings(path, c.independents);
        // Settings chooses MCMC, so the method has to be replaced before the routine is built from
        // s.
        s.estimationMethod = EstimationMethod::Mle;
        s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        CCalcRegressionTripGeneration routine(s);
        InitOnNoPoints(routine);
        std::string error;
        // The refusal may arrive as an exception or as an output line. The exception text is kept
        // so that either way is accepted below, where the output line carries a leading blank and
        // the exception text does not.
        try {
            routine.Calculate();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const auto lines = routine.GetOutputLines();
        EXPECT_TRUE(error == c.refusal || Has(lines, std::string(" ") + c.refusal)) << error << "\n"
                                                                                    << JoinedLines(lines);
        EXPECT_FALSE(routine.GetResult() && routine.GetResult()->computed);
        // Both cases are refusals, so the input table must be the only file after each of them and
        // no clean-up is needed in between.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_EQ(entry.path().filename(), "collinear.dbf") << "written: " << entry.path();
    }
}

// A choice model keeps every record (its record table and its cases): a
// field without a value refuses the run, naming the record and the field.
TEST(CollinearDesign, TheDiscreteChoiceRefusesAFieldWithoutAValue)
{
    TestFolder folder;
    const std::string path = folder / "mnl.dbf";
    // X1 is a text field here so that it can hold an empty entry or 1e999, which a number written
    // into a decimal field could not express.
    const std::vector<DbfField> fields = {{"X1", CDbfFile::FIELD_TEXT, 12, 0}, {"MODE", CDbfFile::FIELD_TEXT, 10, 0}};
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 30; ++r)
        rows.push_back({std::to_string(1.0 + (r * 13 % 29) * 0.1), std::string(1, static_cast<char>('a' + r % 3))});
    const struct {
        const char* what;
        int row;
        int field;
        // The text put into the one changed cell. 1e999 looks like a number but lies beyond the
        // largest double, about 1.8e308, so it has no finite value.
        const char* value;
        const char* named;
    } cases[] = {
        {"blank independent", 6, 0, "", "X1"},
        {"non-finite independent", 6, 0, "1e999", "X1"},
        {"blank dependent", 11, 1, "", "MODE"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh copy of the good rows, so exactly one cell is wrong and
        // the message can only be about that one.
        auto changed = rows;
        changed[static_cast<size_t>(c.row)][static_cast<size_t>(c.field)] = c.value;
        WriteTextRows(path, fields, changed);
        const ChoiceRun run = CalibrateMultinomial(path, {"X1"}, folder / "res.dbf");
        const auto& lines = run.lines;
        // Rows count from zero here and records from one in the message: row 6 is reported as
        // record 7, row 11 as record 12.
        EXPECT_TRUE(Has(lines,
            "Record " + std::to_string(c.row + 1) + " of " + path + " has no value in the field " + c.named
                + " (blank or not a finite number). Fill it or remove the record."))
            << c.what << "\n"
            << JoinedLines(lines);
        EXPECT_FALSE(run.computed) << c.what;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_EQ(entry.path().filename(), "mnl.dbf") << c.what << ": " << entry.path();
    }
}
