// The prediction from saved coefficients: predicted values for every layout
// of a coefficient table and every model type, the RegMakePred table, the
// row window and the refusals. Predicted values from
// tools/verify/prediction_reference.py (numpy, scipy.special.expit,
// scipy.stats.norm.cdf).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/Regression2Settings.h"
#include "tests/routines/regression/RegressionRowsSupport.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// One column of a test table: its name, its field kind and one text per record. The columns of a
// table are parallel arrays, so value r of each column belongs to record r.
struct Column {
    std::string name;
    int kind;
    std::vector<std::string> values;
};

// Makes a DBF table from texts. An ASSERT in a helper like this returns from the helper alone: the
// calling test is marked as failed but goes on, so later failures may only follow from the first
// one here.
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns) {
        // The widths are those of the input tables. The test of the RegMakePred table relies on
        // them differing from the widths of the output, such as 40 here against 32 there for a
        // text.
        if (c.kind == CDbfFile::FIELD_TEXT)
            ASSERT_TRUE(table.AddField(c.name, c.kind, 40, 0));
        else if (c.kind == CDbfFile::FIELD_INTEGER)
            ASSERT_TRUE(table.AddField(c.name, c.kind, 6, 0));
        else
            ASSERT_TRUE(table.AddField(c.name, c.kind, 16, 10));
    }
    // The first column sets the number of records, so there must be at least one column and no
    // other may be shorter than it. An empty text is how the tests write a blank value.
    for (std::size_t r = 0; r < columns[0].values.size(); ++r)
        for (std::size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    // Closed here because the statistic opens the table again by its path.
    table.Close();
}

// The statistic on the page's record.
CRegressionPredictionRun Predict(const CRegression2Settings& settings)
{
    // Runs the statistic without the routine and its page, so a test can look at the numbers, the
    // counts and the refusal directly instead of reading them out of report lines.
    return RunStatistic(kRegressionMakePredictionRoutine, settings);
}

// The routine's report (and, with a run, its row page).
std::vector<std::string> RunPrediction(CCalcRegressionMakePrediction& routine, HeadlessRun* run = nullptr)
{
    // The prediction takes its records from the table named in the settings, so the routine is set
    // up without points. A null run means that the caller wants the report alone.
    InitOnNoPoints(routine, run);
    // What the routine prints to the console is caught and dropped, which keeps it out of the test
    // log. The lines that are checked come from GetOutputLines.
    testing::internal::CaptureStdout();
    routine.Calculate();
    testing::internal::GetCapturedStdout();
    return routine.GetOutputLines();
}

// The base of the prediction tests. Settings builds a valid request on the tables that SetUp
// writes, and a test then changes only what it is about, so a refusal can be put down to that one
// change.
class RegressionPrediction : public testing::Test {
protected:
    // Runs before each test of the fixture. Both tables have five records, and record i of phi.dbf
    // goes with record i of data.dbf; there is no key that joins them.
    void SetUp() override
    {
        // The fixture of prediction_reference.py.
        WriteTable(dir / "data.dbf", {{"ID", CDbfFile::FIELD_TEXT, {"a", "b", "c", "d", "e"}},
                                      {"POP", CDbfFile::FIELD_DECIMAL, {"1.5", "0.2", "3.0", "0.0", "2.25"}},
                                      {"INCOME", CDbfFile::FIELD_DECIMAL, {"10", "4", "0.5", "7", "1"}}});
        WriteTable(dir / "phi.dbf", {{"Phi", CDbfFile::FIELD_DECIMAL, {"0.1", "-0.2", "0.3", "0.0", "0.05"}}});
    }

    // Variables and parameters have the same names in the same order, which meets the check that
    // the two lists match. The link is passed as a plain number so that a loop can go through 0 to
    // 3.
    CRegression2Settings Settings(const std::string& coefficients, int link) const
    {
        CRegression2Settings s;
        s.makePrediction = true;
        s.dataFileName = dir / "data.dbf";
        s.independentVariables = {"POP", "INCOME"};
        s.parameters = {"POP", "INCOME"};
        s.paramFileName = coefficients;
        s.modelType = static_cast<PredictionLink>(link);
        return s;
    }

    // googletest makes a new fixture object for each test, so this member is built anew before
    // SetUp writes into it.
    TestFolder dir;
};
} // namespace

// Each case is run with all four links. The expected rows show what a link does to the linear sum:
// 0 takes its exponential, 1 leaves it as it is, 2 gives the normal distribution function and 3
// the logistic function. For a sum of -0.125 that makes 0.8825, -0.125, 0.4503 and 0.4688.
TEST_F(RegressionPrediction, EveryLayoutAndModelAgreesWithTheReference)
{
    const int D = CDbfFile::FIELD_DECIMAL, I = CDbfFile::FIELD_INTEGER;
    struct Case {
        const char* name;
        // The fields in the order in which they are written, since the position of a field
        // matters: the second case calls its coefficients A and B and still has them applied to
        // POP and INCOME.
        std::vector<Column> coefficients;
        // True in the Flag 0 case too, where the expected values hold no Phi: the Flag of the
        // table decides whether an effect is added, and asking for Phi is not enough.
        bool usePhi;
        std::vector<std::vector<double>> expected; // by link 0..3
    };
    // Record a has POP 1.5 and INCOME 10. Flag 0 gives 0.5 + 0.375 - 1.0 = -0.125. Flag 1 gives
    // -1.0 + 0.6 + 0.5 = 0.1, and the single Phi of 0.2 makes it 0.3. Without an intercept it is
    // 0.45 - 0.2 = 0.25. Flag 2 gives 0.1 + 0.3 + 0.1 = 0.5, and the record's own Phi of 0.1 makes
    // it 0.6.
    const Case cases[] = {
        {"Intercept, Flag 0",
         {{"Intercept", D, {"0.5"}}, {"POP", D, {"0.25"}}, {"INCOME", D, {"-0.1"}}, {"Flag", I, {"0"}}},
         true,
         {{0.882496902584595, 1.16183424272828, 3.32011692273655, 0.818730753077982, 2.6182338829637},
          {-0.125, 0.15, 1.2, -0.2, 0.9625},
          {0.450261775169887, 0.559617692370243, 0.884930329778292, 0.420740290560897, 0.832100748402324},
          {0.468790626626244, 0.53742984534375, 0.768524783499018, 0.450166002687522, 0.72362206746544}}},
        {"CONSTANT, Flag 1 with Phi 0.2",
         {{"CONSTANT", D, {"-1.0"}}, {"A", D, {"0.4"}}, {"B", D, {"0.05"}}, {"Phi", D, {"0.2"}}, {"Flag", I, {"1"}}},
         true,
         {{1.349858807576, 0.594520547970194, 1.52959041966338, 0.637628151621773, 1.16183424272828},
          {0.3, -0.52, 0.425, -0.45, 0.15},
          {0.617911422188953, 0.301531787546966, 0.664581662629831, 0.32635522028792, 0.559617692370243},
          {0.574442516811659, 0.372852233686804, 0.604679084714009, 0.389360766050778, 0.53742984534375}}},
        {"variable first, no intercept",
         {{"POP", D, {"0.3"}}, {"INCOME", D, {"-0.02"}}},
         false,
         {{1.28402541668774, 0.980198673306755, 2.43512965128987, 0.869358235398806, 1.92514251737636},
          {0.25, -0.02, 0.89, -0.14, 0.655},
          {0.598706325682924, 0.492021686283098, 0.813267056962827, 0.444329995194094, 0.743766122970388},
          {0.562176500885798, 0.49500016666, 0.70889017256612, 0.465057054841785, 0.658136315048018}}},
        {"Flag 2 with the Phi table",
         {{"intercept", D, {"0.1"}}, {"POP", D, {"0.2"}}, {"INCOME", D, {"0.01"}}, {"Flag", I, {"2"}}},
         true,
         {{1.82211880039051, 0.980198673306755, 2.73190727282593, 1.18530485132037, 1.84043139878164},
          {0.6, -0.02, 1.005, 0.17, 0.61},
          {0.725746882249926, 0.492021686283098, 0.842551575069672, 0.567494931675038, 0.729069096216994},
          {0.645656306225795, 0.49500016666, 0.732040501841632, 0.542397940774351, 0.64794080208065}}},
    };
    for (const Case& c : cases) {
        // The path is the same for each case, so the table of one case has to replace that of the
        // case before.
        const std::string coefficients = dir / "coeff.dbf";
        WriteTable(coefficients, c.coefficients);
        for (int link = 0; link < 4; ++link) {
            CRegression2Settings s = Settings(coefficients, link);
            s.usePhi = c.usePhi;
            // Set in every case, also where usePhi is false or the Flag asks for no table, so the
            // numbers also show that the file is left out of the sum there.
            s.phiFile = dir / "phi.dbf";
            const CRegressionPredictionRun run = Predict(s);
            // A refused run has no predicted values. Stopping here gives the reason as the message
            // and keeps the loop below from reading an empty vector.
            ASSERT_EQ(run.refusal, "") << c.name;
            ASSERT_TRUE(run.done) << c.name;
            const std::vector<double>& p = run.records.predicted;
            ASSERT_EQ(p.size(), 5u) << c.name;
            // The probit through the library's normal distribution function
            // (absolute error below 1e-7).
            const double tolerance = link == 2 ? 2e-7 : 1e-12;
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(p[i], c.expected[static_cast<std::size_t>(link)][i], tolerance)
                    << c.name << ", link " << link << ", record " << i;
        }
    }
}

// Follows four records through to the written table: one complete, one with a blank count, one
// deleted and one with a blank variable. In longText the literal is split after the first
// character pair because a hex escape would otherwise take the following e as one more digit.
TEST_F(RegressionPrediction, TheRegMakePredTable)
{
    // The 31st and 32nd bytes are one character.
    const std::string longText = "Stra\xc3\x9f" "e of the twenty-ninth dd\xc3\xa9" "partement";
    // COUNT is not used by the model. Its blank in the second record must therefore not count as a
    // missing value, while the blank POP of the fourth record must.
    WriteTable(dir / "zones.dbf", {{"NAME", CDbfFile::FIELD_TEXT, {"  short ", longText, "deleted", "gap"}},
                                   {"COUNT", CDbfFile::FIELD_INTEGER, {"12", "", "3", "4"}},
                                   {"POP", CDbfFile::FIELD_DECIMAL, {"1.5", "2", "1", ""}}});
    {
        // The third record is deleted: no prediction, no row.
        CDbfFile table;
        // Shows that the table opens, and closes it again before the file is changed through the C
        // library, so that the two do not hold it at the same time.
        ASSERT_TRUE(table.Open(dir / "zones.dbf", false));
        table.SetQuiet(true);
        table.Close();
        // Opened for update, which keeps the contents; a mode that writes a new file would empty
        // the table.
        std::FILE* file = std::fopen((dir / "zones.dbf").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // A DBF header keeps its own length in bytes 8 and 9 and the length of a record in bytes
        // 10 and 11, so the first twelve bytes are enough to find any record.
        unsigned char header[12];
        ASSERT_EQ(std::fread(header, 1, 12, file), 12u);
        // Both lengths are stored with the low byte first: bytes 129 and 0 make 129, bytes 1 and 1
        // make 257. They are put together byte by byte, so the result does not depend on the byte
        // order of the machine.
        const long headerLength = header[8] | (header[9] << 8);
        const long recordLength = header[10] | (header[11] << 8);
        // Records follow the header without gaps, so the third one starts two record lengths after
        // it. Its first byte is the deletion mark, and an asterisk there means deleted; the values
        // of the record stay in the file.
        std::fseek(file, headerLength + 2 * recordLength, SEEK_SET);
        std::fputc('*', file);
        std::fclose(file);
    }
    // With link 1 the prediction is 0.5 + POP, so 1.5 and 2 give 2.0 and 2.5. These are exact in
    // binary, which lets the test compare them without a tolerance.
    WriteTable(dir / "coeff.dbf", {{"Intercept", CDbfFile::FIELD_DECIMAL, {"0.5"}},
                                   {"POP", CDbfFile::FIELD_DECIMAL, {"1"}},
                                   {"Flag", CDbfFile::FIELD_INTEGER, {"0"}}});
    CRegression2Settings s = Settings(dir / "coeff.dbf", 1);
    s.dataFileName = dir / "zones.dbf";
    // Written in lower case on purpose: the field is still found, so the case of a variable's name
    // does not matter.
    s.independentVariables = {"pop"};
    s.parameters = {"POP"};
    // The output does not get exactly this name. RegMakePred is put before the file name and the
    // folder is kept, which is why the table is opened further down as RegMakePredpred.dbf.
    s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "pred.dbf");
    const CRegressionPredictionRun run = Predict(s);
    ASSERT_EQ(run.refusal, "");
    const CPredictionResult& r = run.records;
    // n counts the records that are not deleted, including the one with a missing value: 4 - 1 =
    // 3. So n is also the number of predicted values and of rows in the output.
    EXPECT_EQ(r.n, 3);
    EXPECT_EQ(r.deleted, 1);
    // The blank POP is a missing value: predicted 0.
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(r.predicted, (std::vector<double>{2.0, 2.5, 0.0}));
    const std::vector<std::string> window = RegressionPredictionWindow(s, run, 1);
    EXPECT_TRUE(Has(window, "    Deleted records left out:                 1"));
    EXPECT_TRUE(Has(window, "    Records with a missing value (0):         1"));

    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "RegMakePredpred.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    // What GetFieldInfo reports for a field: the kind is its return value, the other three come
    // back through its arguments.
    struct FieldCase {
        const char* name;
        int kind, width, decimals;
    };
    // The fields of the data table come first in their order, and PREDICTED is added at the end.
    // The widths are set anew: COUNT goes from 6 to 12, POP from 16 with 10 decimals to 15 with 6.
    const FieldCase fields[] = {{"NAME", 0, 32, 0}, {"COUNT", 1, 12, 0}, {"POP", 2, 15, 6}, {"PREDICTED", 2, 15, 6}};
    ASSERT_EQ(table.GetFieldCount(), 4);
    for (int f = 0; f < 4; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(f, name, width, decimals), fields[f].kind) << f;
        EXPECT_EQ(name, fields[f].name);
        EXPECT_EQ(width, fields[f].width) << f;
        EXPECT_EQ(decimals, fields[f].decimals) << f;
    }
    // Texts trimmed and cut to 31 bytes without splitting a character.
    std::string cut = table.ReadText(1, 0);
    // Takes off blanks that fill up the field. For a text of blanks alone, find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the whole text would be erased.
    cut.erase(cut.find_last_not_of(' ') + 1);
    EXPECT_EQ(cut, longText.substr(0, 30));
    // The source had two blanks before the word. Reading it from the first byte, with a blank
    // after it, shows that both ends were trimmed.
    EXPECT_EQ(table.ReadText(0, 0).substr(0, 6), "short ");
    EXPECT_EQ(table.ReadDouble(0, 1), 12.0);
    // Blank numbers stay blank.
    EXPECT_TRUE(table.IsNull(1, 1));
    // Row 2 of the output is the fourth record of the source, since the deleted one leaves no
    // empty row. Its POP stays blank although its prediction is written as 0, so the two cases can
    // be told apart in the table.
    EXPECT_TRUE(table.IsNull(2, 2));
    EXPECT_EQ(table.ReadText(2, 0).substr(0, 3), "gap");
    EXPECT_EQ(table.ReadDouble(0, 3), 2.0);
    EXPECT_EQ(table.ReadDouble(1, 3), 2.5);
    EXPECT_EQ(table.ReadDouble(2, 3), 0.0);
    table.Close();
}

// The window is a slice of the stored result. The records are made so that each row's value gives
// away its record number, which shows where the slice begins.
TEST_F(RegressionPrediction, TheRowWindowShowsFortyFiveRecords)
{
    // Record k holds k - 1. With the coefficient 0.5, no intercept and link 1, its prediction is
    // 0.5 * (k - 1), for example 39.5 for record 80.
    std::vector<std::string> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(std::to_string(i));
    WriteTable(dir / "hundred.dbf", {{"V", CDbfFile::FIELD_DECIMAL, values}});
    WriteTable(dir / "coeff.dbf", {{"V", CDbfFile::FIELD_DECIMAL, {"0.5"}}});
    CRegression2Settings s = Settings(dir / "coeff.dbf", 1);
    s.dataFileName = dir / "hundred.dbf";
    s.independentVariables = s.parameters = {"V"};
    HeadlessRun run(1);
    CCalcRegressionMakePrediction routine(s);
    RunPrediction(routine, &run);
    ASSERT_NE(run.LastPage(), nullptr);
    ASSERT_TRUE(routine.GetResult());
    const CRegressionPredictionRun& result = *routine.GetResult();
    EXPECT_TRUE(run.LastPage()->IsMatrixPage());
    // The row range runs over all 100 records and not over the 45 that fit in a window, so the
    // slider can reach the last record.
    EXPECT_EQ(run.LastPage()->Ranges(), (std::array<int, 4>{1, 100, 1, 2}));
    EXPECT_TRUE(run.LastPage()->RowSliderEnabled());
    // For a wanted first row: the line that tells what is shown, the first row really shown and
    // the number of rows.
    struct Case {
        int first;
        const char* displaying;
        int firstShown, shown;
    };
    // From row 80 there are 100 - 80 + 1 = 21 rows left. A start after the end, such as 500, is
    // moved back to the last record instead of giving an empty window.
    const Case cases[] = {
        {1, "    Displaying 45 points(s) starting from 1", 1, 45},
        {80, "    Displaying 21 points(s) starting from 80", 80, 21},
        {100, "    Displaying 1 points(s) starting from 100", 100, 1},
        {500, "    Displaying 1 points(s) starting from 100", 100, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = RegressionPredictionWindow(s, result, c.first);
        EXPECT_TRUE(Has(lines, c.displaying)) << c.first;
        const auto head = std::find(lines.begin(), lines.end(), "       Predicted Number ");
        ASSERT_NE(head, lines.end());
        EXPECT_EQ(*(head + 1), "       ----------------  ");
        // Two heading lines come before the rows. The count also shows that nothing follows the
        // rows, as any line after them would be counted as one.
        EXPECT_EQ(lines.end() - head - 2, c.shown) << c.first;
        char first[64];
        std::snprintf(first, sizeof first, "       %12.6f", 0.5 * (c.firstShown - 1));
        EXPECT_EQ(*(head + 2), first) << c.first;
    }
    // The head is the same wherever the window starts. The model type shown for link 1 is OLS.
    const std::vector<std::string> head = RegressionPredictionWindow(s, result, 1);
    EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 6),
              (std::vector<std::string>{"", "    Data file:                            " + dir / "hundred.dbf",
                                        "    Trip generation parameters file:      " + dir / "coeff.dbf",
                                        "    Type of regression model:             OLS",
                                        "    N:                                      100", ""}));
}

// Each case breaks one thing in a valid request and looks at the end of the report and at the
// state the routine is left in. The second part has a valid request whose output can't be written.
TEST_F(RegressionPrediction, RefusalsAndFailures)
{
    const int D = CDbfFile::FIELD_DECIMAL, I = CDbfFile::FIELD_INTEGER;
    WriteTable(dir / "coeff.dbf", {{"Intercept", D, {"0.5"}}, {"POP", D, {"0.25"}}, {"INCOME", D, {"-0.1"}}});
    // Has as many fields as coeff.dbf, but the third is Flag. It must not be counted as a
    // coefficient, which leaves one for two variables.
    WriteTable(dir / "short.dbf", {{"Intercept", D, {"0.5"}}, {"POP", D, {"0.25"}}, {"Flag", I, {"0"}}});
    WriteTable(dir / "flag2.dbf", {{"Intercept", D, {"0.5"}}, {"POP", D, {"0.25"}}, {"INCOME", D, {"-0.1"}}, {"Flag", I, {"2"}}});
    // Four effects for five data records. The effects are all 0, so it is the number of records
    // that brings the refusal and not a value.
    WriteTable(dir / "phi4.dbf", {{"Phi", D, {"0", "0", "0", "0"}}});
    // Long enough for the data, but its field has another name: only the search for the Phi field
    // can fail here.
    WriteTable(dir / "nophi.dbf", {{"Effect", D, {"0", "0", "0", "0", "0"}}});
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    struct Case {
        const char* name;
        // Applied to a new set of valid settings for each case, so no case sees the change of
        // another.
        std::function<void(CRegression2Settings&)> change;
        // The last lines of the report. Problems with the coefficients and Phi end with an empty
        // line and an error line; those with the data table end with the banner and the reason.
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"no variables", [](auto& s) { s.independentVariables.clear(); }, {"", "    Error! No independent variables or parameters."}},
        {"no parameters", [](auto& s) { s.parameters.clear(); }, {"", "    Error! No independent variables or parameters."}},
        {"mismatch", [](auto& s) { s.parameters = {"POP"}; }, {"", "    Error! Mismatch between the independent variables and parameters."}},
        {"no coefficient table", [](auto& s) { s.paramFileName = ""; }, {"", "    Error! Parameters file is empty."}},
        {"table gone", [&](auto& s) { s.paramFileName = dir / "gone.dbf"; }, {"", "    Error! Can't open parameters file."}},
        {"too few coefficients", [&](auto& s) { s.paramFileName = dir / "short.dbf"; },
         {"", "    Error!  The parameters file holds fewer coefficients than independent variables."}},
        {"flag 2 without Phi", [&](auto& s) { s.paramFileName = dir / "flag2.dbf"; },
         {"", "    Error! Individual Phi coefficients are needed for this prediction."}},
        {"flag 2, no Phi field",
         [&](auto& s) {
             s.paramFileName = dir / "flag2.dbf";
             s.usePhi = true;
             s.phiFile = dir / "nophi.dbf";
         },
         {"", "    Error! Can't find individual phi value in the file."}},
        {"flag 2, Phi table too short",
         [&](auto& s) {
             s.paramFileName = dir / "flag2.dbf";
             s.usePhi = true;
             s.phiFile = dir / "phi4.dbf";
         },
         {"", "    Error! Individual Phi file has fewer records than the data file."}},
        {"no data table", [](auto& s) { s.dataFileName = " "; }, {banner, "Data file is empty."}},
        {"no such field", [](auto& s) { s.independentVariables = {"POP", "RENT"}; }, {banner, "No selected field."}},
    };
    for (const Case& c : cases) {
        CRegression2Settings s = Settings(dir / "coeff.dbf", 0);
        c.change(s);
        CCalcRegressionMakePrediction routine(s);
        const std::vector<std::string> lines = RunPrediction(routine);
        ASSERT_GE(lines.size(), c.tail.size()) << c.name;
        // Only the tail is compared, since the report may hold other lines before it. The check
        // above makes sure that there are enough lines to step back over.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail) << c.name;
        // The result is kept even when the run is refused. It is marked as failed, holds no
        // predicted values and gets no end time, so it can't be taken for a finished prediction.
        ASSERT_TRUE(routine.GetResult()) << c.name;
        EXPECT_TRUE(routine.GetResult()->records.predicted.empty()) << c.name;
        EXPECT_TRUE(routine.HasFailed()) << c.name;
        EXPECT_FALSE(routine.GetEndTime()) << c.name;
    }
    // A table that cannot be made: the advice and the file with the reason;
    // no rows are shown.
    CRegression2Settings s = Settings(dir / "coeff.dbf", 0);
    // The folder is not there, so making the table fails after the model itself was accepted.
    s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "no/such/pred.dbf");
    HeadlessRun run(1);
    CCalcRegressionMakePrediction routine(s);
    const std::vector<std::string> lines = RunPrediction(routine, &run);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], banner);
    EXPECT_EQ(lines[lines.size() - 2], "File open in another application. Close it or rename output.");
    EXPECT_NE(lines.back().find(dir / "no/such/RegMakePredpred.dbf"), std::string::npos) << lines.back();
    // With all ranges 0 the page has no rows to move through, unlike the run over a hundred
    // records, which has 1 to 100.
    EXPECT_EQ(run.LastPage()->Ranges(), (std::array<int, 4>{}));
}

// Ties the class to the page by its name: the name the row chooses must be one that
// RegressionRowClass finds, and without makePrediction the row chooses nothing.
TEST(RegressionPredictionClass, RegisteredAndStartedByMakePrediction)
{
    EXPECT_NE(RegressionRowClass("CCalcRegressionMakePrediction"), nullptr);
    const std::vector<CRoutineRow> rows = Regression2Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 25);
    CRegression2Settings s;
    EXPECT_EQ(rows[0].ChosenName(s, CRunContext()), "");
    s.makePrediction = true;
    EXPECT_EQ(rows[0].ChosenName(s, CRunContext()), "CCalcRegressionMakePrediction");
    std::string shortName, longName;
    CCalcRegressionMakePrediction routine(s);
    routine.GetName(shortName, longName);
    EXPECT_EQ(shortName, "Make prediction");
    EXPECT_EQ(longName, "Make prediction");
}

// The spatial example (examples/prediction_spatial_coeff.dbf with its Phi
// table) on the example zones: the row window at rows 1 and 380
// (tools/verify/prediction_reference.py examples).
TEST(RegressionPredictionExample, TheRowWindowOfTheExampleZones)
{
    // The examples lie three folders above the test data, so the path depends on where the build
    // points this macro.
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/";
    CRegression2Settings s;
    s.makePrediction = true;
    s.dataFileName = examples + "counts.dbf";
    s.independentVariables = s.parameters = {"POPDEN", "INCOME", "VACANT"};
    s.paramFileName = examples + "prediction_spatial_coeff.dbf";
    s.usePhi = true;
    s.phiFile = examples + "prediction_phi.dbf";
    const CRegressionPredictionRun run = Predict(s);
    ASSERT_EQ(run.refusal, "");
    // The second case starts at row 380, so the number of records is settled before the windows
    // are looked at.
    ASSERT_EQ(run.records.n, 400);
    struct Case {
        int first;
        const char* displaying;
        double firstValue;
        int shown;
    };
    // One prediction serves both windows. 400 - 380 + 1 = 21 rows are left in the second, fewer
    // than the 45 of a full one.
    const Case cases[] = {{1, "    Displaying 45 points(s) starting from 1", 1.930397615323, 45},
                          {380, "    Displaying 21 points(s) starting from 380", 1.552371869971, 21}};
    for (const Case& c : cases) {
        const std::vector<std::string> lines = RegressionPredictionWindow(s, run, c.first);
        EXPECT_TRUE(Has(lines, c.displaying)) << c.first;
        // Here the underline is looked for and not the heading above it, so the first row is the
        // next line and 1 is taken off the count.
        const auto head = std::find(lines.begin(), lines.end(), "       ----------------  ");
        ASSERT_NE(head, lines.end());
        EXPECT_EQ(lines.end() - head - 1, c.shown);
        char value[64];
        // The window shows six decimals, so the reference is rounded in the same way before the
        // texts are compared: 1.930397615323 becomes 1.930398.
        std::snprintf(value, sizeof value, "       %12.6f", c.firstValue);
        EXPECT_EQ(*(head + 1), value) << c.first;
    }
}
