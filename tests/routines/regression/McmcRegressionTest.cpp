// The routine "Regression" (Poisson-Gamma by Markov chain Monte Carlo): its
// validation and reading messages, the block plan and block draws, the run's
// report (a golden one-block report), the RegOut and RegCoeff tables, the
// stop request, the residual graph, and the posterior means against
// MASS::glm.nb on simulated NB2 data (tools/verify/mcmc_reference.R).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/formats/DbfFile.h"
#include "platform/Random.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/NormalModel.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"
#include "tests/support/RoutineView.h"

using namespace mcmctest;

namespace {

// The simulated NB2 data (tools/verify/mcmc_reference.py data) as a table:
// Y, X1, X2, X3, T.
std::vector<Column> Nb2Columns(size_t limit = 2000)
{
    // The columns stand in the order of the fixture's fields, since the loop below deals one
    // comma-separated field to each column in turn. Reordering them here would put values under
    // the wrong names without any error.
    std::vector<Column> columns = {{"Y", CDbfFile::FIELD_INTEGER, {}},
                                   {"X1", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X3", CDbfFile::FIELD_DECIMAL, {}},
                                   {"T", CDbfFile::FIELD_DECIMAL, {}}};
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/nb2_2000.csv");
    std::string line;
    // The first line holds the field names and is dropped; without this read it would become the
    // first record.
    std::getline(in, line);
    // The limit is tested after a line has been read, so one more line than needed is taken from
    // the stream and dropped, which does no harm to a local stream. A fixture with fewer lines
    // than the limit simply gives them all.
    while (std::getline(in, line) && columns[0].values.size() < limit) {
        size_t start = 0;
        for (Column& c : columns) {
            // For the line "3,0.5,1" the first comma is at 1, which gives "3" and moves start to
            // 2. The last field has no comma: find gives npos, the rest of the line is taken, and
            // start wraps to 0, which nothing uses because each line begins with a start of its
            // own.
            const size_t comma = line.find(',', start);
            c.values.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            start = comma + 1;
        }
    }
    return columns;
}

// The common starting point of the tests, which then change only what they are about. A test that
// replaces the table must still hold Y, X1, X2 and X3, or name other variables itself.
CRegressionSettings Settings(const std::string& path)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = EstimationMethod::Mcmc;
    s.dataFileName = path;
    s.dependentVariable = "Y";
    s.independentVariables = {"X1", "X2", "X3"};
    // 300 iterations less 100 of burn-in leave 200 kept draws, enough for the tests of messages
    // and tables but not for those of the estimates, which raise both.
    s.iterations = 300;
    s.burnIn = 100;
    s.blockSize = 400;
    // Above the 2,000 records of the fixtures, so a run is one block unless a test lowers the
    // threshold; blockSize and samplesDrawn matter only then.
    s.blockThreshold = 6000;
    s.samplesDrawn = 25;
    return s;
}

} // namespace

// Each case spoils one setting of an otherwise valid set and expects the message both in the
// result and, after "    Error! ", in the report.
TEST(McmcRegression, ValidationStopsAtTheFirstFailureBeforeReading)
{
    TestFolder folder;
    const struct {
        std::function<void(CRegressionSettings&)> change;
        std::string message;
    } cases[] = {
        {[](CRegressionSettings& s) { s.dependentVariable.clear(); }, " No dependent variable chosen."},
        {[](CRegressionSettings& s) { s.independentVariables.clear(); }, " No independent variables chosen."},
        {[](CRegressionSettings& s) { s.exposure = true; }, "Select an exposure variable or uncheck the exposure/offset box"},
        {[](CRegressionSettings& s) { s.burnIn = s.iterations; },
         "The number of iterations must be greater than the number of 'burn in' samples \n since the final results "
         "are based on the samples beyond the 'burn in'"},
    };
    for (const auto& c : cases) {
        // This table is never written. Getting the case's own message and not one about a file
        // that cannot be opened shows that the settings are checked before the file is touched.
        CRegressionSettings s = Settings(folder / "missing.dbf");
        // The burn-in case sets it equal to the iterations (300 and 300), the boundary at which no
        // draw would be kept, so equality has to be refused too.
        c.change(s);
        const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
        const auto lines = routine.lines;
        EXPECT_EQ(routine.result.message, c.message);
        EXPECT_TRUE(Has(lines, "    Error! " + c.message)) << c.message;
        // The start time must not be printed either: a refused run ends before its report begins.
        EXPECT_FALSE(HasStart(lines, " Start time")) << c.message;
    }
}

// Every case rewrites the same three-record table, changes one setting or one value, and expects
// one message. As the cases differ in a single point, a message that changes shows which check
// moved.
TEST(McmcRegression, ReadingMessagesNameTheirCases)
{
    TestFolder folder;
    const std::string path = folder / "data.dbf";
    const auto table = [&](std::vector<std::string> y, std::vector<std::string> x, std::vector<std::string> t,
                           std::vector<std::string> px) {
        // Y and X1 are text fields so that a case can store "2,5" or "2 5" in them; the remaining
        // fields are decimal.
        WriteTable(path, {{"Y", CDbfFile::FIELD_TEXT, y},
                          {"X1", CDbfFile::FIELD_TEXT, x},
                          {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3"}},
                          {"X3", CDbfFile::FIELD_DECIMAL, {"1", "0", "1"}},
                          {"T", CDbfFile::FIELD_DECIMAL, t},
                          {"PX", CDbfFile::FIELD_DECIMAL, px}});
    };
    const std::string nonNumeric =
        "Non-numerical values have been found in the selected fields. Clean before running the routine.";
    const std::string exposure = "The offset/exposure variable has a 0 for one or more records. The offset/exposure "
                                 "variable cannot have the value 0.";
    const struct {
        std::vector<std::string> y, x, t, px;
        std::function<void(CRegressionSettings&)> change;
        std::string message;
    } cases[] = {
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"},
         [](CRegressionSettings& s) { s.dataFileName.clear(); }, "Data file is empty."},
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"},
         [](CRegressionSettings& s) { s.dependentVariable = "COUNT"; }, "No selected field."},
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"},
         [](CRegressionSettings& s) { s.independentVariables.push_back("X9"); }, "No selected field."},
        {{"1", "2,5", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"}, [](CRegressionSettings&) {}, nonNumeric},
        {{"1", "2", "3"}, {"1", "2 5", "3"}, {"1", "1", "1"}, {"1", "1", "1"}, [](CRegressionSettings&) {}, nonNumeric},
        {{"1", "-1.5", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"}, [](CRegressionSettings&) {},
         "Dependent variable can't be negative."},
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"-1", "-1", "-1"},
         [](CRegressionSettings& s) {
             // All three records carry -1 in PX, the value the rule excludes, so none is left.
             // With one other value in PX the run would go on.
             s.xColumn = "PX";
             s.xMissingRule = "-1";
         },
         "No valid records."},
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "0", "1"}, {"1", "1", "1"},
         [](CRegressionSettings& s) {
             // The second record's T is 0, and a single such record is enough to refuse the whole
             // run; it is not skipped as a missing value would be.
             s.exposure = true;
             s.exposureVariable = "T";
         },
         exposure},
        // An exposure variable that is not a field reads as 0.
        {{"1", "2", "3"}, {"1", "2", "3"}, {"1", "1", "1"}, {"1", "1", "1"},
         [](CRegressionSettings& s) {
             s.exposure = true;
             s.exposureVariable = "NOTHERE";
         },
         exposure},
    };
    for (const auto& c : cases) {
        table(c.y, c.x, c.t, c.px);
        CRegressionSettings s = Settings(path);
        c.change(s);
        const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
        const auto lines = routine.lines;
        EXPECT_EQ(routine.result.message, c.message);
        EXPECT_TRUE(Has(lines, "    Error! " + c.message)) << c.message;
        // No sample line may appear, since every one of these cases has to end before the first
        // block is drawn.
        EXPECT_FALSE(HasStart(lines, " Sample number")) << c.message;
    }
    // A table that cannot be opened names the file and the reason.
    CRegressionSettings s = Settings(folder / "absent.dbf");
    // The result is taken without the report here, because the message contains the folder's path,
    // which differs from run to run, and is searched for the path instead of compared whole.
    const CMcmcRegressionResult routine = Statistic<CMcmcVariant>(s);
    EXPECT_NE(routine.message.find(folder / "absent.dbf"), std::string::npos) << routine.message;
}

// A blank dependent or independent value is missing: its record is left out
// and counted, as one outside the location rules is.
TEST(McmcRegression, ValuesAreTruncatedAndBlanksAreMissing)
{
    TestFolder folder;
    const std::string path = folder / "data.dbf";
    // Record 2 has a blank Y and is left out for its value. Record 3 has a blank X1 and also PX
    // -1, yet it is counted once, under the location rule. That leaves 7 - 2 = 5 records and one
    // in each of the two skip counts below.
    WriteTable(path, {{"Y", CDbfFile::FIELD_TEXT, {"2.9", "", "4", "1", "0", "3", "5"}},
                      {"X1", CDbfFile::FIELD_TEXT, {"1", "2", "", "0.5", "1", "2", "1.5"}},
                      {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "1", "2", "4", "1"}},
                      {"X3", CDbfFile::FIELD_DECIMAL, {"1", "0", "1", "0", "0", "1", "1"}},
                      {"PX", CDbfFile::FIELD_DECIMAL, {"1", "1", "-1", "1", "1", "1", "1"}}});
    CRegressionSettings s = Settings(path);
    s.xColumn = "PX";
    s.xMissingRule = "-1";
    const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
    const auto lines = routine.lines;
    EXPECT_EQ(routine.result.message, "");
    // The dependent variable loses its fraction (2.9 becomes 2), while the independent values
    // below keep theirs (0.5 and 1.5).
    EXPECT_EQ(routine.result.data.y, (std::vector<double> {2, 1, 0, 3, 5}));
    // x[0] is X1 itself: the intercept is not among the data's columns, though it counts as one of
    // the fit's four coefficients.
    EXPECT_EQ(routine.result.data.x[0], (std::vector<double> {1, 0.5, 1, 2, 1.5}));
    // N and the df of the fit: 5 valid records, k = 4.
    EXPECT_TRUE(Has(lines, " DepVar:                            Y"));
    EXPECT_TRUE(Has(lines, " N:                                 5"));
    EXPECT_TRUE(Has(lines, " Df:                                0"));
    EXPECT_TRUE(Has(lines, " Records skipped (X or Y missing):  1"));
    EXPECT_TRUE(Has(lines, " Records skipped (value missing):   1"));
}

// The table has 120 records. A threshold of 120 still gives one block and 119 gives several, so
// the run is split only when the records outnumber the threshold, not when they equal it.
TEST(McmcRegression, TheThresholdDecidesTheBlockPlan)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(120));
    for (const int threshold : {120, 119}) {
        CRegressionSettings s = Settings(path);
        s.blockThreshold = threshold;
        s.samplesDrawn = 3;
        s.blockSize = 40;
        s.iterations = 60;
        s.burnIn = 20;
        // Seeded inside the loop, so that each threshold's run starts from the same seed whatever
        // the previous one drew.
        SeedScope seed(kChainSeed);
        const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
        const auto lines = routine.lines;
        // With the deviance taken as -2 LL, the DIC is twice the mean deviance less the deviance
        // at the means, which is 2 LL - 4 x the mean LL. For an LL of -100 at the means and a mean
        // of -102 it is -200 + 408 = 208.
        if (threshold == 120) {
            EXPECT_EQ(routine.result.blocks, 1);
            EXPECT_EQ(routine.result.blockCases, std::vector<int> {120});
            // One block: 2 LL at the posterior means - 4 x the mean log-likelihood.
            EXPECT_NEAR(routine.result.dic,
                2 * routine.result.fit.logLikelihood - 4 * routine.result.lastMeanLogLikelihood, 1e-8);
            // The one block takes all 120 records; the block size of 40 in the settings is
            // ignored.
            EXPECT_TRUE(Has(lines, " Block size:                        120"));
            // The value is printed here with the same six decimals as in the report, so the line
            // can be compared as text without a tolerance.
            EXPECT_TRUE(Has(lines, " DIC:                               " + [&] {
                char b[64];
                std::snprintf(b, sizeof b, "%.6f", routine.result.dic);
                return std::string(b);
            }()));
        } else {
            EXPECT_EQ(routine.result.blocks, 3);
            EXPECT_TRUE(Has(lines, " Block size:                        40"));
            EXPECT_TRUE(Has(lines, " Number of samples:                 3"));
            EXPECT_TRUE(Has(lines, " Estimates:                         case-weighted averages of the block samples' estimates"));
            EXPECT_TRUE(HasStart(lines, " DIC:"));
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       return l.find("(based on average of block sample estimates)") !=
                                              std::string::npos;
                                   }),
                      lines.end());
            // Three blocks drawn in one second are three different samples.
            const auto& blocks = routine.result.blockRecords;
            // An assertion that ends the test, because the lines below index the blocks up to 2.
            ASSERT_EQ(blocks.size(), 3u);
            EXPECT_NE(blocks[0], blocks[1]);
            EXPECT_NE(blocks[1], blocks[2]);
            EXPECT_TRUE(Has(lines, " Sample number: ......... 3."));
            EXPECT_TRUE(HasStart(lines, "                       Mean         Std        t-value      p-value     Adj_Std"));
        }
    }
}

// 150 records against a threshold of 100 make a run of two blocks, so the comparison covers the
// drawing of the blocks as well as the chains and the averaging over them.
TEST(McmcRegression, TheSameSeedGivesTheSameRun)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(150));
    CRegressionSettings s = Settings(path);
    s.blockThreshold = 100;
    s.samplesDrawn = 2;
    s.blockSize = 60;
    s.iterations = 50;
    s.burnIn = 10;
    // One seeding serves both runs. They can only agree if each starts its random numbers afresh
    // from the seed and the second does not continue where the first ended.
    SeedScope seed(kChainSeed);
    // The calls differ only in their second argument, 1 and 4, which must not influence the
    // result. The comparisons below are exact, so even a sum taken in another order could show up
    // as a difference in the last bits.
    const CMcmcRegressionResult first = Statistic(s, 1);
    const CMcmcRegressionResult second = Statistic(s, 4);
    // Checked first because two runs that failed alike would have equal, empty results and pass
    // everything below.
    ASSERT_TRUE(first.computed) << first.message;
    EXPECT_EQ(first.blockRecords, second.blockRecords);
    ASSERT_EQ(first.summary.RowCount(), second.summary.RowCount());
    for (int r = 0; r < first.summary.RowCount(); ++r)
        EXPECT_EQ(first.summary.Row(r), second.summary.Row(r)) << r;
    EXPECT_EQ(first.means, second.means);
    EXPECT_EQ(first.predicted, second.predicted);
    EXPECT_EQ(first.fit.logLikelihood, second.fit.logLikelihood);
    EXPECT_EQ(first.dic, second.dic);
}

// Follows the output tables through a run with one excluded record, once with an intercept and
// once without, since the intercept shifts the fields of the coefficient table by one.
TEST(McmcRegression, TablesHoldEveryRecordAndTheMeans)
{
    TestFolder folder;
    const std::string path = folder / "data.dbf";
    WriteTable(path, {{"NAME", CDbfFile::FIELD_TEXT, {"a", "  a long name of more than thirty-one chars  ", "c", "d", "e", "f"}},
                      {"Y", CDbfFile::FIELD_INTEGER, {"3", "0", "5", "1", "2", "7"}},
                      {"pop density 2000", CDbfFile::FIELD_DECIMAL, {"0.5", "1.0", "1.5", "0.2", "0.8", "2.0"}},
                      {"PX", CDbfFile::FIELD_DECIMAL, {"1", "2", "-1", "4", "5", "6"}}});
    for (const bool intercept : {true, false}) {
        CRegressionSettings s = Settings(path);
        s.independentVariables = {"pop density 2000"};
        s.intercept = intercept;
        s.xColumn = "PX";
        s.xMissingRule = "-1";
        // Both outputs are given the same name. They do not collide because the tables are written
        // under it with the prefixes RegOut and RegCoeff.
        s.resultOutput = COutputSelection(128, folder / "model.dbf");
        s.coefficientOutput = COutputSelection(128, folder / "model.dbf");
        const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
        const auto lines = routine.lines;
        ASSERT_TRUE(routine.result.computed) << routine.result.message;
        CDbfFile out;
        ASSERT_TRUE(out.Open(folder / "RegOutmodel.dbf", true));
        // All six records are written, including the excluded one, so that a row of the output
        // still matches the row of the input with the same number.
        ASSERT_EQ(out.GetRecordCount(), 6);
        // The four fields of the input, in their order, followed by PREDICTED and RESIDUAL.
        ASSERT_EQ(out.GetFieldCount(), 6);
        std::string name;
        int width, decimals;
        // The returned number is the field's type: the text field NAME gives 0, the integer Y
        // gives 1 and the decimal fields give 2.
        EXPECT_EQ(out.GetFieldInfo(0, name, width, decimals), 0);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(out.GetFieldInfo(1, name, width, decimals), 1);
        EXPECT_EQ(out.GetFieldInfo(2, name, width, decimals), 2);
        // A DBF field name holds ten characters: "pop density 2000" is cut to "pop densit", put in
        // capitals, and its blank becomes an underscore.
        EXPECT_EQ(name, "POP_DENSIT");
        EXPECT_EQ(out.GetFieldInfo(4, name, width, decimals), 2);
        EXPECT_EQ(name, "PREDICTED");
        EXPECT_EQ(out.GetFieldInfo(5, name, width, decimals), 2);
        EXPECT_EQ(name, "RESIDUAL");
        // The leading blanks are removed and 31 characters kept, which end at "thirty"; the last
        // of the field's 32 places stays blank.
        EXPECT_EQ(out.ReadText(1, 0).substr(0, 32), std::string("a long name of more than thirty") + " ");
        // The excluded record (PX -1) keeps 0; the others carry their values.
        EXPECT_EQ(out.ReadDouble(2, 4), 0.0);
        EXPECT_EQ(out.ReadDouble(2, 5), 0.0);
        // The fit's arrays hold the five valid records only, so their indexes run behind the
        // table's after the excluded record 2: record 3 of the table is predicted[2]. Its Y is 1,
        // hence the residual 1 - predicted[2].
        const auto& predicted = routine.result.predicted;
        ASSERT_EQ(predicted.size(), 5u);
        EXPECT_NEAR(out.ReadDouble(3, 4), predicted[2], 1e-6);
        EXPECT_NEAR(out.ReadDouble(3, 5), 1.0 - predicted[2], 1e-6);
        // Closed before the loop comes round, because the next pass writes a table of the same
        // name.
        out.Close();

        CDbfFile coefficients;
        ASSERT_TRUE(coefficients.Open(folder / "RegCoeffmodel.dbf", true));
        EXPECT_EQ(coefficients.GetRecordCount(), 1);
        ASSERT_EQ(coefficients.GetFieldCount(), intercept ? 3 : 2);
        // The field being read, which is also its index in means: with an intercept the variable
        // is at 1, without one at 0. FLAG follows the last coefficient in both cases.
        int f = 0;
        if (intercept) {
            EXPECT_EQ(coefficients.GetFieldInfo(f, name, width, decimals), 2);
            EXPECT_EQ(name, "INTERCEPT");
            EXPECT_EQ(width, 16);
            EXPECT_EQ(decimals, 12);
            EXPECT_NEAR(coefficients.ReadDouble(0, f), routine.result.means[0], 1e-12);
            ++f;
        }
        coefficients.GetFieldInfo(f, name, width, decimals);
        EXPECT_EQ(name, "POP_DENSIT");
        EXPECT_NEAR(coefficients.ReadDouble(0, f), routine.result.means[static_cast<size_t>(f)], 1e-12);
        EXPECT_EQ(coefficients.GetFieldInfo(f + 1, name, width, decimals), 1);
        EXPECT_EQ(name, "FLAG");
        EXPECT_EQ(coefficients.ReadValue(0, f + 1), 0);
        coefficients.Close();
    }
    // No coefficient file name: no RegCoeff and nothing said.
    std::filesystem::remove(folder / "RegCoeffmodel.dbf");
    CRegressionSettings s = Settings(path);
    s.independentVariables = {"pop density 2000"};
    s.coefficientOutput = COutputSelection(128, "");
    const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
    const auto lines = routine.lines;
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffmodel.dbf"));
    EXPECT_FALSE(HasStart(lines, "------------------- ERROR MESSAGE"));
}

// The two tables are independent of each other: when one cannot be made, the report says so, the
// other is still written, and the report runs to its last lines.
TEST(McmcRegression, ATableThatCannotBeMadeIsReportedAndTheRunGoesOn)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(50));
    // A directory that already bears the table's name makes creating the file fail, without
    // needing another program to hold it open.
    std::filesystem::create_directory(folder / "RegOutmodel.dbf");
    CRegressionSettings s = Settings(path);
    s.iterations = 40;
    s.burnIn = 10;
    s.resultOutput = COutputSelection(128, folder / "model.dbf");
    s.coefficientOutput = COutputSelection(128, folder / "model.dbf");
    const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
    const auto lines = routine.lines;
    EXPECT_TRUE(Has(lines, "------------------- ERROR MESSAGE -------------------"));
    EXPECT_TRUE(Has(lines, "File open in another application. Close it or rename output."));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "RegCoeffmodel.dbf"));
    EXPECT_TRUE(HasStart(lines, " End time"));
}

namespace {
// The process's peak resident size (kB), from /proc/self/status.
long PeakResidentKb()
{
    // The line reads like "VmHWM:   12345 kB"; the number is parsed from behind the six characters
    // of the label, and strtol skips the blanks and stops at the unit. Where there is no such file
    // or line the result is 0, on both calls alike.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}
} // namespace

// A progress that asks to stop once it has been asked `polls` times (the
// chain asks once per iteration).
class StopAfterPolls : public CProgress {
public:
    explicit StopAfterPolls(int polls) : m_polls(polls) { }
    // With polls = 2 the counter goes to 1 and 0, answering false twice, and the third call takes
    // it to -1 and answers true. It stays below 0 from then on, so a stop once given is not taken
    // back.
    bool IsStopped() const override { return --m_polls < 0; }

private:
    // Mutable because IsStopped is const in the base class yet has to count. It is a plain int, so
    // the polls must come from one thread at a time; the test below uses an executor of 1.
    mutable int m_polls;
};

TEST(McmcRegression, AStopEndsTheChainWithoutTables)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(200));
    CRegressionSettings s = Settings(path);
    // Far more iterations than a test could wait for: the chain has to end through the stop. Five
    // parameters (the dispersion, the intercept and three variables) of 8 bytes each would fill
    // about 4 GB, against the 256 MB allowed below.
    s.iterations = 100000000;
    s.burnIn = 10;
    s.coefficientOutput = COutputSelection(128, folder / "model.dbf");
    // The peak never falls during the life of the process, and earlier tests may already have
    // raised it. Only its growth from here on can be put down to this run, so it has to be read
    // before the run starts.
    const long peakBefore = PeakResidentKb();
    const CMcmcVariant variant;
    const CRunContext context;
    CExecutor executor(1);
    StopAfterPolls stop(2000);
    const CMcmcRegressionResult r = RunMcmcRegression(CMcmcRun {variant, std::string(), false, false, false},
        RoutineInputsOf(NoPoints(), {.context = &context}), s, executor, stop);
    // The room for 100 million draws of each parameter is taken as the
    // draws come: a chain stopped early has touched little of it (filling
    // it first took seconds and gigabytes before the stop was seen).
    EXPECT_LT(PeakResidentKb() - peakBefore, 256L * 1024);
    EXPECT_FALSE(r.computed);
    // The block that was stopped is still listed, although the run does not count as computed.
    EXPECT_EQ(r.blockRuns.size(), 1u);

    // A routine asked to stop writes no line and no table.
    const auto routine = MakeRoutine(kMcmcRegressionRoutine, s);
    InitOnNoPoints(*routine);
    // The stop is requested before Calculate, so the outcome does not depend on how fast the
    // routine runs.
    routine->RequestStop();
    routine->Calculate();
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_FALSE(routine->GetResult());
    EXPECT_FALSE(std::filesystem::exists(folder / "RegCoeffmodel.dbf"));
}

TEST(McmcRegression, ThePageHasTheGraphButtonAndTheGraphItsPoints)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(60));
    CRegressionSettings s = Settings(path);
    s.iterations = 40;
    s.burnIn = 10;
    const auto& routine = kMcmcRegressionRoutine;
    EXPECT_EQ(std::string(routine.graphButtons[0]), "Graph residual errors");
    EXPECT_EQ(std::string(routine.graphButtons[1]), "");
    // A result that was never computed still gives a graph object, which carries the error text in
    // place of points; only a button without a graph gives none.
    const std::unique_ptr<CGraphData> before = ViewGraph(routine, s, CMcmcRegressionResult(), 0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->GetErrorText(), "Not enough data to make a graph.");
    const CMcmcRegressionResult r = Statistic(s);
    ASSERT_TRUE(r.computed) << r.message;
    const std::unique_ptr<CGraphData> graph = ViewGraph(routine, s, r, 0);
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->GetTitle(), "Residuals against Predicted Values");
    EXPECT_EQ(graph->GetXLabel(), "Predicted Value");
    EXPECT_EQ(graph->GetYLabel(), "Residual Error");
    EXPECT_EQ(graph->GetLegend(), "Residual error: red\n");
    ASSERT_TRUE(graph->IsReady());
    EXPECT_EQ(graph->GetCount(), 60);
    // The points keep the order of the fit's records, predicted value across and residual up; one
    // index is enough to notice swapped axes or shifted arrays.
    EXPECT_EQ(graph->GetX()[5], r.predicted[5]);
    EXPECT_EQ(graph->GetY(0)[5], r.residuals[5]);
    // Only the first button has a graph.
    EXPECT_FALSE(ViewGraph(routine, s, r, 1));
}

TEST(McmcRegression, TheOneBlockReportEqualsItsGoldenFile)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(80));
    CRegressionSettings s = Settings(path);
    s.iterations = 400;
    s.burnIn = 100;
    // The expanded output and the exposure variable are switched on so that the golden text also
    // covers the lines they bring.
    s.expandedOutput = true;
    s.exposure = true;
    s.exposureVariable = "T";
    const RoutineRun routine = RunRoutine(kMcmcRegressionRoutine, s);
    // Lines that carry times differ between runs and are taken out; all the rest of the report has
    // to match.
    const auto lines = WithoutTimes(routine.lines);
    ExpectGolden(lines, "one_block_report.txt");
}

// Checks one long run in two ways: loosely against the maximum likelihood fit of another program,
// then tightly against statistics worked out elsewhere from this very run's draws.
TEST(McmcRegression, PosteriorMeansAgreeWithMassGlmNb)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns());
    CRegressionSettings s = Settings(path);
    // K = 4,096 kept draws: 64 batches of 64 cover them all (coda divides by
    // every draw, the batch-means error by those the batches cover).
    s.iterations = 5000;
    s.burnIn = 904;
    s.exposure = true;
    s.exposureVariable = "T";
    const CMcmcRegressionResult routine = Statistic<CMcmcVariant>(s, 0, true);
    const auto lines = ReportOf(s, routine);
    ASSERT_TRUE(routine.computed) << routine.message;
    ASSERT_EQ(routine.blocks, 1);
    const CPosteriorSummary& summary = routine.summary;
    // MASS::glm.nb(y ~ x1 + x2 + x3 + offset(log(t))) (tools/verify/mcmc_reference.R):
    // estimates and standard errors; theta and its standard error.
    const double estimate[5] = {2.0721816355, 0.4567646778, 0.2832213299, -0.3822446574, 0.2470518540};
    // Both arrays follow the rows of the summary: phi first, then the intercept, X1, X2 and X3,
    // the order in which the dump below names its columns.
    const double se[5] = {0.1298685665, 0.0442197541, 0.0214561336, 0.0219218911, 0.0369777704};
    for (int r = 0; r < 5; ++r) {
        const CSummaryRow& row = summary.Row(r);
        // The allowance has two parts, three Monte Carlo errors for the noise of the chain and a
        // tenth of a standard error for the gap between a posterior mean and a maximum likelihood
        // estimate. For phi that is about 3 x 0.0057 + 0.1 x 0.1299 = 0.030.
        EXPECT_NEAR(row[SUM_MEAN], estimate[r], 3 * row[SUM_MC_ERROR] + 0.1 * se[r]) << r;
        // The posterior sd is close to the standard error.
        EXPECT_NEAR(row[SUM_SD], se[r], 0.25 * se[r]) << r;
    }
    // Writes nothing unless the variable names a folder, which must exist. The draws written here
    // are the input from which the reference values below are computed again.
    if (const char* dump = std::getenv("ZENTRAFEL_MCMC_DUMP")) {
        const CBlockDraws& draws = routine.lastDraws;
        std::ofstream out(std::string(dump) + "/draws.csv");
        // Seventeen significant digits bring a double back exactly when it is read, which the
        // tolerances near 1e-11 below depend on.
        out.precision(17);
        out << "phi,Intercept,x1,x2,x3\n";
        // The draws are held as one array for each parameter and written the other way round, one
        // line for each kept iteration.
        for (int i = 0; i < draws.kept; ++i)
            for (size_t r = 0; r < draws.rows.size(); ++r)
                out << draws.rows[r][static_cast<size_t>(i)] << (r + 1 < draws.rows.size() ? "," : "\n");
    }
    // coda::batchSE(mcmc(draws), batchSize = floor(sqrt(K))) and the scale
    // reduction factor of 10 batches by hand, on the kept draws of this run
    // (tools/verify/mcmc_reference.R draws.csv).
    const double batchSe[5] = {0.00573301026998, 0.00259158205327, 0.000577752535329, 0.00062720532869, 0.00217062002619};
    // These values and those above belong to the exact draws of this run. A change in the number
    // or order of the random numbers used alters them while the comparison with MASS can still
    // pass; they then have to be worked out again from a new dump.
    const double psrf[5] = {1.00724107106, 1.02443444508, 1.00276907174, 1.00431530333, 1.02428014072};
    for (int r = 0; r < 5; ++r) {
        EXPECT_NEAR(summary.Row(r)[SUM_MC_ERROR], batchSe[r], 1e-11 * batchSe[r] + 1e-14) << r;
        EXPECT_NEAR(summary.Row(r)[SUM_GR], psrf[r], 1e-10) << r;
    }
    // At the posterior means (the means of the kept draws, R as above):
    // sum(dnbinom(y, size=phi, mu=mu, log=TRUE)), the MASS deviance
    // residuals of negative.binomial(phi) and Pearson's chi-square.
    const CCountFit& fit = routine.fit;
    EXPECT_NEAR(fit.logLikelihood, -4040.7774394094, 4040.78 * 1e-5);
    EXPECT_NEAR(fit.deviance, 2216.3441716450, 1e-6);
    EXPECT_NEAR(fit.pearson, 2004.1975190595, 1e-6);
    EXPECT_TRUE(Has(lines, " Type of regression model:          Poisson - Gamma - no spatial autocorrelation"));
    EXPECT_TRUE(HasStart(lines, " Deviance:"));
}

TEST(McmcRegression, BlockDrawsKeepRecordsByTheRunsStream)
{
    // RandomFraction = rand / THREAD_RAND_MAX lies in [0, 1]: a keep
    // probability of 1 keeps every record.
    CRandomStream random(7);
    EXPECT_EQ(SampleBlockRecords(500, 1.0, random).size(), 500u);
    // The call above may have used numbers from the stream, so it is set back here; setting it
    // back again below must reproduce the sample exactly.
    random.Seed(7);
    const auto first = SampleBlockRecords(2000, 0.25, random);
    random.Seed(7);
    EXPECT_EQ(SampleBlockRecords(2000, 0.25, random), first);
    // The size of a sample is itself random: 2000 x 0.25 = 500 on average with a standard
    // deviation of about 19, so 70 is some 3.6 of them.
    EXPECT_NEAR(static_cast<double>(first.size()), 500.0, 70.0);
    // The stream continues: the next block is another sample.
    EXPECT_NE(SampleBlockRecords(2000, 0.25, random), first);
    // The record numbers come in ascending order, so a block keeps the order of the table.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
}

TEST(McmcRegression, AnXColumnMissingFromTheTableReadsAsZero)
{
    TestFolder folder;
    const std::string path = folder / "nb2.dbf";
    WriteTable(path, Nb2Columns(30));
    CRegressionSettings s = Settings(path);
    s.iterations = 20;
    s.burnIn = 5;
    s.xColumn = "EASTING";
    // "<None>" accepts the 0 every record reads.
    const CMcmcRegressionResult accepted = Statistic<CMcmcVariant>(s);
    EXPECT_EQ(accepted.message, "");
    EXPECT_EQ(accepted.data.ValidCount(), 30);
    // A rule that rejects 0 leaves no record.
    s.xMissingRule = "0";
    const CMcmcRegressionResult rejected = Statistic<CMcmcVariant>(s);
    // The message is the same as when a rule rejects every record of a real column, and the count
    // of the excluded records is filled in although the run fails.
    EXPECT_EQ(rejected.message, "No valid records.");
    EXPECT_EQ(rejected.data.excluded, 30);
}

// ---------------------------------------------------------------------------
// The normal regression (CCalcRegressionLinear) on simulated data
// (tools/verify/normal_mcmc_reference.py: the fixture and statsmodels' OLS).

namespace {
std::vector<Column> NormalColumns()
{
    std::vector<Column> columns = {{"Y", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X1", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X3", CDbfFile::FIELD_DECIMAL, {}}};
    // Read in the same way as the NB2 fixture but without a limit; a test that wants fewer records
    // shortens the columns afterwards.
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/normal_2000.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        size_t start = 0;
        for (Column& c : columns) {
            const size_t comma = line.find(',', start);
            c.values.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            start = comma + 1;
        }
    }
    return columns;
}
} // namespace

// The normal counterpart of the comparison with MASS: first against ordinary least squares within
// the noise of the chain, then against values computed at this run's own posterior means.
TEST(McmcLinearRegression, PosteriorMeansAgreeWithOls)
{
    TestFolder folder;
    const std::string path = folder / "normal.dbf";
    WriteTable(path, NormalColumns());
    CRegressionSettings s = Settings(path);
    s.dependentType = DependentType::Normal;
    s.dispersion = Dispersion::NormalError;
    s.iterations = 5000;
    s.burnIn = 904;
    const RoutineRun routine = RunRoutine(kMcmcRegressionLinearRoutine, s);
    const auto lines = routine.lines;
    ASSERT_TRUE(routine.result.computed) << routine.result.message;
    const CPosteriorSummary& summary = routine.result.summary;
    // statsmodels.api.OLS(y, add_constant(X)).fit(): params, bse, scale.
    const double estimate[4] = {1.3119814044, 0.8405147015, -0.3930394534, 0.2599791909};
    const double se[4] = {0.1416587570, 0.0221962139, 0.0151473746, 0.0430385528};
    for (int j = 0; j < 4; ++j) {
        // Row 0 of the summary is the error variance, which the least squares arrays leave out, so
        // coefficient j stands in row j + 1.
        const CSummaryRow& row = summary.Row(j + 1);
        EXPECT_NEAR(row[SUM_MEAN], estimate[j], 3 * row[SUM_MC_ERROR] + 0.1 * se[j]) << j;
        EXPECT_NEAR(row[SUM_SD], se[j], 0.25 * se[j]) << j;
    }
    // In the normal model phi holds the error variance, comparable with the scale of the least
    // squares fit.
    EXPECT_NEAR(routine.result.phi, 3.9101257814, 0.1);
    // R square and the log-likelihood at this run's posterior means (the same
    // script's "ll" mode with the means below).
    const auto& b = routine.result.means;
    ASSERT_EQ(b.size(), 4u);
    // R square and the log-likelihood below were computed at exactly these means, so the means are
    // pinned first. If the draws change, these fail too, and the two figures have to be computed
    // again from the new means.
    const double means[4] = {1.3202168235, 0.8394569851, -0.3937306387, 0.2597646081};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(b[static_cast<size_t>(j)], means[j], 1e-9) << j;
    EXPECT_NEAR(routine.result.phi, 3.9176410897, 1e-9);
    EXPECT_NEAR(routine.result.rSquare, 0.515750590571, 1e-9);
    EXPECT_NEAR(routine.result.fit.logLikelihood, -4199.4545360043, 1e-6);
    EXPECT_TRUE(Has(lines, " Type of regression model:          OLS - normal dispersion - no spatial autocorrelation"));
    EXPECT_TRUE(HasStart(lines, " R square:                          0.51"));
    EXPECT_FALSE(HasStart(lines, " Deviance:"));
    EXPECT_FALSE(HasStart(lines, " Pearson Chi-Square:"));
    EXPECT_FALSE(Has(lines, "      Dispersion tests"));
    // After the BIC lines: an empty line and the error estimates.
    const auto bic = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" BIC/SC:", 0) == 0; });
    // Has to end the test when the line is missing, because the iterator is moved on and read just
    // below.
    ASSERT_NE(bic, lines.end());
    EXPECT_EQ(*(bic + 2), "");
    EXPECT_EQ(*(bic + 3), "      Model error estimates");
}

// A short run of the normal model on its fixture, with the expanded output
// and an exposure variable (named in the report only), against its golden
// report.
TEST(McmcLinearRegression, TheOneBlockReportEqualsItsGoldenFile)
{
    TestFolder folder;
    const std::string path = folder / "normal.dbf";
    std::vector<Column> columns = NormalColumns();
    // Every column is cut to the same 150 records; columns of different lengths would no longer
    // describe the same rows.
    for (Column& c : columns)
        c.values.resize(150);
    WriteTable(path, columns);
    CRegressionSettings s = Settings(path);
    s.dependentType = DependentType::Normal;
    s.dispersion = Dispersion::NormalError;
    s.iterations = 400;
    s.burnIn = 100;
    s.expandedOutput = true;
    s.exposure = true;
    s.exposureVariable = "X3";
    ExpectGolden(WithoutTimes(RunRoutine(kMcmcRegressionLinearRoutine, s).lines), "normal_one_block_report.txt");
}

TEST(McmcLinearRegression, DependentAsReadAndExposureOnlyInTheReport)
{
    TestFolder folder;
    const std::string path = folder / "small.dbf";
    // T is 0 in two records, which the Poisson-Gamma routine would refuse.
    WriteTable(path, {{"Y", CDbfFile::FIELD_DECIMAL, {"7.5", "-2.25", "3", "4.5", "1", "0.5"}},
                      {"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4", "5", "6"}},
                      {"T", CDbfFile::FIELD_DECIMAL, {"0", "1", "2", "0", "1", "2"}}});
    CRegressionSettings s = Settings(path);
    s.independentVariables = {"X1"};
    s.iterations = 400;
    s.burnIn = 100;
    const CMcmcRegressionResult plain = Statistic<CMcmcLinearVariant>(s, 0);
    ASSERT_TRUE(plain.computed) << plain.message;
    // A negative and a fractional value are used as read.
    EXPECT_EQ(plain.data.y, (std::vector<double> {7.5, -2.25, 3, 4.5, 1, 0.5}));
    // An exposure of 0 is neither refused nor used.
    s.exposure = true;
    s.exposureVariable = "T";
    const RoutineRun exposed = RunRoutine(kMcmcRegressionLinearRoutine, s);
    const auto lines = exposed.lines;
    ASSERT_TRUE(exposed.result.computed) << exposed.result.message;
    // Compared exactly: the exposure must neither enter the model nor use up random numbers, as
    // either would shift the draws and with them the predictions.
    EXPECT_EQ(exposed.result.predicted, plain.predicted);
    EXPECT_TRUE(Has(lines, "  Exposure/offset variable:"));
    // Without a variable the exposure option is refused.
    s.exposureVariable.clear();
    const CMcmcRegressionResult missing = Statistic<CMcmcLinearVariant>(s, 0);
    EXPECT_EQ(missing.message, "Select an exposure variable or uncheck the exposure/offset box");
}

// Works on the model alone, with three records small enough to check by hand: the residuals at b =
// (0, 0) are 1, 2 and 4, so SSR = 1 + 4 + 16 = 21.
TEST(McmcLinearRegression, TheVarianceIsCarriedAndStaysPositive)
{
    CNormalModel model;
    CMcmcBlock block;
    block.n = 3;
    // One array for each coefficient: the ones are the intercept's column, and 1, 2, 3 belong to
    // coefficient 1.
    block.columns = {{1, 1, 1}, {1, 2, 3}};
    block.y = {1, 2, 4};
    model.SetBlock(block);
    model.SetDispersion(2.5);
    model.SetCoefficient(1, 0.7);
    // A new block restarts the coefficients, not the variance.
    model.ResetParameters();
    EXPECT_EQ(model.GetCoefficient(1), 0.0);
    EXPECT_EQ(model.GetDispersion(), 2.5);
    // A variance of 0 or below lies outside every slice.
    model.PrepareDispersion();
    // NaN compares false with everything, so a test for a density above the slice's level fails
    // there without a separate check of the range.
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(0.0)));
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(-1.0)));
    // The density asked for next, at b_1 = 1, leaves residuals 0, 0 and 1 and gives -1/5 - 0.0005
    // = -0.2005. It only tries the value: the log-likelihood after it still uses SSR = 21. That
    // one also needs 2 pi as 6.2831852, since the full value would be off by about 3e-8, far
    // beyond 1e-12.
    EXPECT_FALSE(std::isnan(model.LogDispersionDensity(0.5)));
    // g_j with b = (0, 0): -SSR / (2 s2) - 0.0005 sum b^2 at b_1 = 1.
    EXPECT_NEAR(model.LogCondDensity(1, 1.0), -((1 - 1) * (1 - 1) + 0 + 1) / 5.0 - 0.0005, 1e-12);
    // The log-likelihood: -(n/2) ln(2 pi s2) - SSR / (2 s2), SSR = 21.
    EXPECT_NEAR(model.LogLikelihood(), -1.5 * std::log(6.2831852 * 2.5) - 21.0 / 5.0, 1e-12);
}
