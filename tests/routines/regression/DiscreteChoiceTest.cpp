// The discrete-choice routines: the case-by-alternative join and data set,
// the calibration of the conditional and multinomial logit with its report
// and tables, and the prediction from a saved coefficient table.
// Reference values: tools/verify/choice_reference.py (statsmodels
// ConditionalLogit and MNLogit, numpy softmax, pandas cross join) and
// tools/verify/choice_reference.R (survival::clogit, nnet::multinom) on the
// fixtures of tests/mle/data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/calc/GraphData.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "routines/regression/CalcDiscreteChoice.h"
#include "routines/regression/CaseAlternativeTable.h"
#include "routines/regression/DiscreteChoiceCore.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {

// One field of a test table. The kind is a CDbfFile field constant, and the values are texts, one
// per record, whatever the kind. All columns of a table need the same number of values, because
// WriteTable takes the record count from the first.
struct Column {
    std::string name;
    int kind;
    std::vector<std::string> values;
};

// Builds a dBase table from texts: the fields are added first, then the cells are written record
// by record. A failed ASSERT in this helper returns from the helper alone, so the calling test
// carries on and fails later at the missing or partial table.
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns)
        ASSERT_TRUE(table.AddField(c.name, c.kind, c.kind == CDbfFile::FIELD_TEXT ? 40 : 15,
                                   c.kind == CDbfFile::FIELD_DECIMAL ? 6 : 0));
    // Columns without values give a table that has fields but no records, which the tests of empty
    // input rely on. An empty column list also gives no records.
    const size_t rows = columns.empty() ? 0 : columns[0].values.size();
    for (size_t r = 0; r < rows; ++r)
        for (size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    table.Close();
}

// Reads a whitespace-separated text file into rows of words. A file that cannot be opened gives no
// rows rather than an error, so a wrong path shows up as an empty table in the test that uses it.
std::vector<std::vector<std::string>> Fixture(const char* name)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/../../mle/data/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string w;
        while (words >> w)
            row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

// The conditional fixture: X1, X2, CHOSEN, CASEID.
std::vector<Column> ConditionalColumns()
{
    // The fields stand in the order of the words in the fixture, since the loop copies word f of a
    // row into column f.
    std::vector<Column> c = {{"X1", CDbfFile::FIELD_DECIMAL, {}},
                             {"X2", CDbfFile::FIELD_DECIMAL, {}},
                             {"CHOSEN", CDbfFile::FIELD_INTEGER, {}},
                             {"CASEID", CDbfFile::FIELD_TEXT, {}}};
    for (const auto& row : Fixture("choice_cl.txt"))
        for (size_t f = 0; f < 4; ++f)
            c[f].values.push_back(row[f]);
    return c;
}

// The multinomial fixture with its codes 1, 2, 0 (first seen in that
// order) named b, c, a: X1, X2, MODE.
std::vector<Column> MultinomialColumns()
{
    std::vector<Column> c = {{"X1", CDbfFile::FIELD_DECIMAL, {}},
                             {"X2", CDbfFile::FIELD_DECIMAL, {}},
                             {"MODE", CDbfFile::FIELD_TEXT, {}}};
    // Indexed by the fixture's code: 0 is a, 1 is b, 2 is c. The first-seen order b, c, a differs
    // from the alphabetical one, so a mix-up of the two orders in the coding or the report shows
    // in the results.
    const char* names[] = {"a", "b", "c"};
    for (const auto& row : Fixture("choice_mnl.txt")) {
        c[0].values.push_back(row[0]);
        c[1].values.push_back(row[1]);
        c[2].values.push_back(names[std::stoi(row[2])]);
    }
    return c;
}

// Ends each line with a newline, so a search for text between two newlines matches a whole report
// line and not a part of one.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// The routines read their own tables: set up on no points.
void InitRoutine(CCalcThread& routine)
{
    InitOnNoPoints(routine);
}

// The routine must have been run before, as the result is dereferenced unchecked. The tests keep
// the reference while the routine is still in scope.
const CChoiceCalibration& ResultOf(const CCalcDiscreteChoiceCaliModel& routine)
{
    return *routine.GetResult();
}

// Sets the routine up, runs it and returns its report lines. What it prints to standard output is
// captured and thrown away, so that the test log stays readable.
template <class R>
std::vector<std::string> RunRoutine(R& routine)
{
    InitRoutine(routine);
    testing::internal::CaptureStdout();
    try {
        routine.Calculate();
    } catch (...) {
        // Googletest allows one capture of standard output at a time. Without ending it here, a
        // routine that throws would leave it open, and the next case in a loop that catches the
        // exception could not start its own.
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    return routine.GetOutputLines();
}

std::vector<std::string> FieldNames(const std::string& path)
{
    return CDbfFile::ReadFieldNames(path);
}

// A valid set-up on which the failure tests break one thing at a time. No output is chosen here; a
// test that wants tables sets them itself.
CDiscreteChoice1Settings CalibrationSettings(const std::string& data, ChoiceModel model)
{
    CDiscreteChoice1Settings s;
    s.estimateModel = true;
    s.dataFileName = data;
    s.modelType = model;
    s.dependentVariable = model == ChoiceModel::Conditional ? "CHOSEN" : "MODE";
    s.independentVariables = {"X1", "X2"};
    // Set for both models, although the multinomial fixture has no CASEID field: that calibration
    // runs without it. In the same way the reference alternative is filled in for the conditional
    // model too.
    s.modelCaseIdVariable = "CASEID";
    s.referenceAlternative = "b";
    return s;
}

// The conditional prediction of the table `data` in the folder (X1 the
// variable, ID the case) from DCCoeffCLc.dbf, written there: 3 alternatives,
// b = 0.8; the predictions to go to DCMakePredCLout.dbf.
CDiscreteChoice2Settings ConditionalPrediction(const TestFolder& dir, const std::string& data)
{
    CDbfFile coef;
    EXPECT_TRUE(coef.Create(dir / "DCCoeffCLc.dbf"));
    coef.AddField("ModelType", CDbfFile::FIELD_INTEGER, 2, 0);
    coef.AddField("ChoiceNum", CDbfFile::FIELD_INTEGER, 8, 0);
    coef.AddField("X1", CDbfFile::FIELD_DECIMAL, 16, 12);
    // The single record says model type 0, the conditional logit, then 3 alternatives, then the
    // coefficient of X1. The tests that read a calibrated table find the same layout.
    coef.WriteInt(0, 0, 0);
    coef.WriteInt(0, 1, 3);
    coef.WriteDouble(0, 2, 0.8);
    coef.Close();
    CDiscreteChoice2Settings p;
    p.dataFileName = dir / data;
    p.paramFileName = dir / "DCCoeffCLc.dbf";
    p.modelType = ChoiceModel::Conditional;
    p.choiceNum = 3;
    // Filled in by hand to agree with the table just written; the calibration tests take these
    // values from ReadCoefficientTableHead instead.
    p.parameters = {"X1"};
    p.independentVariables = {"X1"};
    p.caseIdVariable = "ID";
    p.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    return p;
}

}  // namespace

// ---- the join --------------------------------------------------------------

TEST(CaseAlternativeTable, ShapeKeysAndLookups)
{
    const std::string caseNames[] = {"ID", "MODE", "AGE"};
    // The type codes follow the cells below: 0 is text, 1 an integer and 2 a decimal number.
    const int caseTypes[] = {1, 0, 2};
    std::vector<CellValue> id = {CellValue::FromInteger(7), CellValue::FromInteger(8)};
    std::vector<CellValue> mode = {CellValue::FromText("bus"), CellValue::FromText("rail")};
    std::vector<CellValue> age = {CellValue::FromDouble(31.5), CellValue::FromDouble(40.0)};
    const CellValue* caseColumns[] = {id.data(), mode.data(), age.data()};
    const std::string altNames[] = {"KEY", "COST"};
    const int altTypes[] = {0, 2};
    std::vector<CellValue> key = {CellValue::FromText("car"), CellValue::FromText("BUS"), CellValue::FromText("walk"),
                                  CellValue::FromText("Rail")};
    std::vector<CellValue> cost = {CellValue::FromDouble(4), CellValue::FromDouble(1.5), CellValue::FromDouble(0),
                                   CellValue::FromDouble(2.5)};
    const CellValue* altColumns[] = {key.data(), cost.data()};
    CCaseAlternativeTable join;
    // Three columns, two rows, and column 1 (MODE) as the one that is compared with the
    // alternatives' key.
    join.SetCaseTable(3, 2, 1, caseNames, caseTypes, caseColumns);
    // Two columns, four rows, and column 0 (KEY) as the key. The keys mix upper and lower case on
    // purpose, and car and walk match no case.
    join.SetAlternativeTable(2, 4, 0, altNames, altTypes, altColumns);
    for (int pass = 0; pass < 2; ++pass) {  // building twice gives the same join
        join.Build();
        // Three case columns, two alternative columns and the added Chosen. The rows are the full
        // product, 2 * 4 = 8, with the alternatives running fastest: row = case row * 4 +
        // alternative row.
        ASSERT_EQ(join.GetColumnCount(), 6);
        ASSERT_EQ(join.GetRowCount(), 8);
        EXPECT_EQ(join.GetColumnName(5), "Chosen");
        EXPECT_EQ(join.GetColumnType(5), 1);
        // Row 5: case row 1 with alternative row 1.
        EXPECT_EQ(join.GetValue(0, 5).Integer(), 8);
        // The alternatives' columns follow the three case columns, so column 3 is KEY, which keeps
        // the spelling of its own table.
        EXPECT_EQ(join.GetValue(3, 5).Text(), "BUS");
        EXPECT_EQ(join.GetValue(4, 5).Double(), 1.5);
        // Row 1 is case 0 with BUS, and row 7 = 1 * 4 + 3 is case 1 with Rail; each case has one
        // match here.
        std::vector<int> chosen;
        for (int r = 0; r < 8; ++r)
            chosen.push_back(join.GetValue(5, r).Integer());
        // bus chooses BUS, rail chooses Rail, without regard to case.
        EXPECT_EQ(chosen, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1}));
        // A whole row at once gives the cells of GetValue.
        std::vector<CellValue> row(6);
        for (int r = 0; r < 8; ++r) {
            join.GetRow(r, row.data());
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(row[static_cast<size_t>(c)].bytes, join.GetValue(c, r).bytes) << r << "," << c;
        }
        // Column names are found without regard to case, and an unknown name gives -1.
        EXPECT_EQ(join.FindColumn("chosen"), 5);
        EXPECT_EQ(join.FindColumn("cost"), 4);
        EXPECT_EQ(join.FindColumn("none"), -1);
        // A column past either end gives an empty cell, which reads as 0, instead of reading
        // outside the table.
        EXPECT_EQ(join.GetValue(6, 0).Integer(), 0);
        EXPECT_EQ(join.GetValue(-1, 0).Integer(), 0);
    }
    // An integer key 3 never matches a decimal key 3.0.
    EXPECT_FALSE(CCaseAlternativeTable::KeysEqual(1, CellValue::FromInteger(3), 2, CellValue::FromDouble(3.0)));
    // With the same type on both sides the values decide, so it is the type and not the number
    // that made the pair above unequal.
    EXPECT_TRUE(CCaseAlternativeTable::KeysEqual(2, CellValue::FromDouble(3.0), 2, CellValue::FromDouble(3.0)));
    // No alternatives: no rows, every value empty.
    join.SetAlternativeTable(2, 0, 0, altNames, altTypes, altColumns);
    // A new alternative table takes effect after another Build. The columns remain while the rows
    // go to 0; Clear then removes the columns as well.
    join.Build();
    EXPECT_EQ(join.GetRowCount(), 0);
    EXPECT_EQ(join.GetValue(0, 0).Integer(), 0);
    join.Clear();
    EXPECT_EQ(join.GetColumnCount(), 0);
}

TEST(CaseAlternativeTable, TextsAreCutOnCharacterBoundaries)
{
    // The limit is 31 bytes, not 31 characters, and a UTF-8 character is kept whole or dropped
    // whole. With 29 letters in front, a two-byte character ends exactly at byte 31 and stays,
    // while a three-byte one would need byte 32 and goes.
    const struct {
        std::string text;
        std::string cut;
    } cases[] = {
        {std::string(31, 'x'), std::string(31, 'x')},
        {std::string(40, 'x'), std::string(31, 'x')},
        // a two-byte character at bytes 30-31 is left out whole
        {std::string(30, 'x') + "\xC3\xA9" + "yz", std::string(30, 'x')},
        {std::string(29, 'x') + "\xC3\xA9" + "yz", std::string(29, 'x') + "\xC3\xA9"},
        // a three-byte character straddling the limit
        {std::string(29, 'x') + "\xE2\x82\xAC" + "q", std::string(29, 'x')},
    };
    // The free function and the cell's own constructor from text must cut alike, or a key cut by
    // one would not equal the same key cut by the other.
    for (const auto& c : cases) {
        EXPECT_EQ(CutToCell(c.text), c.cut) << c.text;
        EXPECT_EQ(CellValue::FromText(c.text).Text(), c.cut);
    }
}

// ---- the data set ------------------------------------------------------------

class DiscreteChoiceData : public ::testing::Test {
protected:
    // The data cover the three outcomes of a match: bus finds two alternatives (BUS and Bus), Car
    // finds one, and walk finds none.
    void SetUp() override
    {
        WriteTable(dir / "cases.dbf", {{"ID", CDbfFile::FIELD_INTEGER, {"1", "2", "3"}},
                                       {"MODE", CDbfFile::FIELD_TEXT, {"bus", "Car", "walk"}}});
        WriteTable(dir / "choices.dbf", {{"KEY", CDbfFile::FIELD_TEXT, {"BUS", "car", "rail", "Bus"}},
                                         {"COST", CDbfFile::FIELD_DECIMAL, {"1.5", "4.0", "2.5", "1.0"}}});
    }
    CDiscreteChoice1Settings Settings()
    {
        CDiscreteChoice1Settings s;
        s.createDataset = true;
        s.caseFileName = dir / "cases.dbf";
        s.choiceFileName = dir / "choices.dbf";
        s.caseIdVariable = "ID";
        // Written in lower case while the field is MODE, so each test built on these settings also
        // needs field names to be found without regard to case.
        s.caseChoiceVariable = "mode";
        s.alternativeIdVariable = "KEY";
        // The dBase kind is chosen together with a .txt name; the routine writes joined.dbf.
        s.datasetOutput = COutputSelection(OUTPUT_DBF, dir / "joined.txt");
        return s;
    }
    // Googletest builds a new fixture object for each test, so the tables written by SetUp belong
    // to one test alone.
    TestFolder dir;
};

TEST_F(DiscreteChoiceData, JoinMatchesTheCrossMerge)
{
    CCalcDiscreteChoice routine(Settings());
    const auto lines = RunRoutine(routine);
    ASSERT_TRUE(Has(lines, "File saved!")) << Joined(lines);
    // Always a dBase table, whatever the name's extension.
    const std::string out = dir / "joined.dbf";
    // The case fields come first, then those of the alternatives, then the match. The join calls
    // that last column Chosen; the table's field name is in capitals.
    EXPECT_EQ(FieldNames(out), (std::vector<std::string>{"ID", "MODE", "KEY", "COST", "CHOSEN"}));
    CDbfFile table;
    ASSERT_TRUE(table.Open(out, true));
    // Three cases by four alternatives.
    ASSERT_EQ(table.GetRecordCount(), 12);
    // pandas.merge(how="cross") with Chosen = lower(MODE) == lower(KEY).
    const std::vector<int> chosen = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    // Each case fills four records in a row, so record 5 is case 2 with alternative 1, the pair
    // Car and car. The chosen records are 0 and 3 for bus and 5 for Car; case 3 has none.
    const std::vector<int> ids = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    const std::vector<std::string> keys = {"BUS", "car", "rail", "Bus"};
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(table.ReadValue(r, 4), chosen[static_cast<size_t>(r)]) << r;
        EXPECT_EQ(table.ReadValue(r, 0), ids[static_cast<size_t>(r)]) << r;
        // Text fields of a dBase table are padded with blanks to their width, so they are trimmed
        // before the comparison.
        EXPECT_EQ(TrimWhitespace(table.ReadText(r, 2)), keys[static_cast<size_t>(r % 4)]) << r;
    }
    table.Close();
}

// The statistic alone: the tables read, the data set written, no report;
// the routine's page is a row page that shows the report alone.
TEST_F(DiscreteChoiceData, TheStatisticWritesTheDataSetAndThePageShowsNoRows)
{
    const CChoiceDataSet result = RunStatistic(kChoiceDataSetRoutine, Settings());
    EXPECT_TRUE(result.failure.empty());
    EXPECT_TRUE(result.saved);
    // The counts are those of the two input tables, not of the joined one.
    EXPECT_EQ(result.caseTable.records, 3);
    EXPECT_EQ(result.choiceTable.records, 4);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(FieldNames(dir / "joined.dbf").size(), 5u);
    CDiscreteChoice1Settings none = Settings();
    // A name of blanks counts as empty, and the failure comes back as text without the banner that
    // the routine's report puts above it.
    none.caseFileName = " ";
    EXPECT_EQ(RunStatistic(kChoiceDataSetRoutine, none).failure, std::vector<std::string> {"Case file is empty."});

    HeadlessRun run(1);
    CCalcDiscreteChoice routine(Settings());
    // The run is passed in so that the page the routine shows can be looked at afterwards.
    InitOnNoPoints(routine, &run);
    testing::internal::CaptureStdout();
    routine.Calculate();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(run.LastPage(), nullptr);
    EXPECT_TRUE(run.LastPage()->IsMatrixPage());
    EXPECT_FALSE(run.LastPage()->RowSliderEnabled());
    EXPECT_EQ(routine.GetOutputLines(), std::vector<std::string> {"File saved!"});
    EXPECT_TRUE(routine.GetEndTime());
}

TEST_F(DiscreteChoiceData, EmptyChoiceFileAndIntegerKeys)
{
    // This table has no COST field, so the join has ID, MODE, KEY and CHOSEN: four fields, and 3 *
    // 0 = 0 records. Having no alternatives is not an error, and the file is still saved.
    WriteTable(dir / "none.dbf", {{"KEY", CDbfFile::FIELD_TEXT, {}}});
    CDiscreteChoice1Settings s = Settings();
    s.choiceFileName = dir / "none.dbf";
    CCalcDiscreteChoice empty(s);
    EXPECT_TRUE(Has(RunRoutine(empty), "File saved!"));
    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "joined.dbf", true));
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_EQ(table.GetFieldCount(), 4);
    // The next run writes joined.dbf again, so the table is closed first.
    table.Close();
    // An integer key never matches a decimal key of the same number.
    WriteTable(dir / "intcases.dbf", {{"ID", CDbfFile::FIELD_INTEGER, {"3"}}});
    WriteTable(dir / "decchoices.dbf", {{"K", CDbfFile::FIELD_DECIMAL, {"3.0", "4.0"}}});
    s.caseFileName = dir / "intcases.dbf";
    s.choiceFileName = dir / "decchoices.dbf";
    s.caseChoiceVariable = "ID";
    s.alternativeIdVariable = "K";
    CCalcDiscreteChoice mixed(s);
    EXPECT_TRUE(Has(RunRoutine(mixed), "File saved!"));
    ASSERT_TRUE(table.Open(dir / "joined.dbf", true));
    // Fields 0 and 1 are ID and K, so field 2 is CHOSEN. One case with two alternatives gives two
    // records, and the first stays 0 although 3 and 3.0 are the same number.
    EXPECT_EQ(table.ReadValue(0, 2), 0);
    EXPECT_EQ(table.ReadValue(1, 2), 0);
    table.Close();
}

TEST_F(DiscreteChoiceData, FailureMessages)
{
    const char* banner = "------------------- ERROR MESSAGE -------------------";
    // Each entry changes one aspect of otherwise valid settings and gives the message that must
    // follow. The file is filled in for just the case where a table cannot be made, which adds a
    // third line to the report.
    struct Case {
        const char* message;
        std::function<void(CDiscreteChoice1Settings&)> change;
        std::string file = {}; // the table not made, named with the reason on a line of its own
    };
    // The folders on this path do not exist, so creating the table fails with ENOENT, whose system
    // text is looked for below.
    const std::string output = dir / "no/such/folder/out.dbf";
    const std::vector<Case> cases = {
        {"Case file is empty.", [](auto& s) { s.caseFileName = "  "; }},
        {"Choice file is empty.", [](auto& s) { s.choiceFileName.clear(); }},
        {"Can't open case file. ", [&](auto& s) { s.caseFileName = dir / "missing.dbf"; }},
        {"Can't open choice file. ", [&](auto& s) { s.choiceFileName = dir / "missing.dbf"; }},
        {"No selected field.", [](auto& s) { s.caseIdVariable = "NOPE"; }},
        {"No selected field.", [](auto& s) { s.caseChoiceVariable = "NOPE"; }},
        {"No selected field.", [](auto& s) { s.alternativeIdVariable = "NOPE"; }},
        {"Output file is empty.", [](auto& s) { s.datasetOutput.fileName = " "; }},
        {"File open in another application. Close it or rename output.",
            [&](auto& s) { s.datasetOutput.fileName = output; }, output},
        {"The distance unit is not one of miles, nautical miles, feet, kilometers and meters.",
            [](auto& s) {
                s.caseFileIndex = ChoiceTableSource::Primary;
                s.choiceFileIndex = ChoiceTableSource::Secondary;
                // The cast makes a unit outside the five that the message names. The two table
                // sources are set as well, so that the run asks for distances and the unit
                // matters.
                s.distanceUnit = static_cast<MeasureUnit>(5);
            }},
    };
    for (const Case& c : cases) {
        // Fresh settings for each entry keep one change from leaking into the next.
        CDiscreteChoice1Settings s = Settings();
        c.change(s);
        CCalcDiscreteChoice routine(s);
        const auto lines = RunRoutine(routine);
        // The exact count also proves that nothing else is reported, such as a file saved after
        // the error.
        ASSERT_EQ(lines.size(), c.file.empty() ? 2u : 3u) << c.message << "\n" << Joined(lines);
        EXPECT_EQ(lines[0], banner);
        EXPECT_EQ(lines[1], c.message);
        if (!c.file.empty()) {
            // rfind with start 0 can match at the beginning alone, so this is a test for a prefix:
            // four blanks, the file name and a colon, with the system's reason after it.
            EXPECT_EQ(lines[2].rfind("    " + c.file + ": ", 0), 0u) << lines[2];
            EXPECT_NE(lines[2].find(std::strerror(ENOENT)), std::string::npos) << lines[2];
        }
    }
}

TEST_F(DiscreteChoiceData, DistanceNeedsThePointSets)
{
    CDiscreteChoice1Settings s = Settings();
    // Both sources name a point set, but the routine is set up on no points. The distance is then
    // left out with a note, and the join is still saved with its five usual fields.
    s.caseFileIndex = ChoiceTableSource::Primary;
    s.choiceFileIndex = ChoiceTableSource::Primary;
    s.distanceUnit = MeasureUnit::Kilometres;
    CCalcDiscreteChoice routine(s);
    const auto lines = RunRoutine(routine);
    ASSERT_TRUE(Has(lines, "File saved!"));
    EXPECT_NE(Joined(lines).find("\"Dist\" is not written"), std::string::npos);
    EXPECT_EQ(FieldNames(dir / "joined.dbf").size(), 5u);
}

// ---- pieces of the calibration --------------------------------------------------

TEST(DiscreteChoiceCore, CategoryCoding)
{
    // First seen b, c, a with reference b: c code 1, a code 2; sorted a, c.
    const CCategoryCoding coding = CodeCategories({"b", "c", "B", "a", "C", "a"}, "B");
    // The count includes the reference. The table holds the reference first and the others by
    // name, while the codes follow the order of first appearance, so a comes before c in the table
    // but has code 2 against c's code 1.
    ASSERT_EQ(coding.J(), 3);
    EXPECT_EQ(coding.table[0].name, "B");  // the page's text names the reference
    EXPECT_EQ(coding.table[0].code, 0);
    EXPECT_EQ(coding.table[0].count, 2);
    EXPECT_EQ(coding.table[1].name, "a");
    EXPECT_EQ(coding.table[1].code, 2);
    EXPECT_EQ(coding.table[2].name, "c");
    EXPECT_EQ(coding.table[2].code, 1);
    // One code per record, with upper and lower case taken as the same category: b and B are both
    // 0, c and C both 1.
    EXPECT_EQ(coding.codes, (std::vector<int>{0, 1, 0, 2, 1, 2}));
    // No category named: the most frequent, the first seen on a tie.
    const CCategoryCoding tie = CodeCategories({"x", "y", "y", "x", "z"}, "Most frequent");
    // x and y both occur twice, and x is seen first, so it becomes the reference with code 0; y
    // and z then get 1 and 2 as they appear.
    EXPECT_EQ(tie.table[0].name, "x");
    EXPECT_EQ(tie.codes, (std::vector<int>{0, 1, 1, 0, 2}));
    EXPECT_EQ(CodeCategories({"x", "y", "y"}, "Most frequent").table[0].name, "y");
    // No records give no categories, not even a reference.
    EXPECT_EQ(CodeCategories({}, "Most frequent").J(), 0);
}

TEST(DiscreteChoiceCore, PValueBandsAndVerdicts)
{
    // The limits are the two-sided critical values of the normal distribution, tried just below
    // and at the limit: 1.959963 is still in the 0.1 band and 1.959964 is in the 0.05 band. The
    // sign of t does not matter, and 1.0 stands for a value below the lowest limit.
    const struct {
        double t, band;
    } bands[] = {{1.6, 1.0},        {-1.6449, 0.1},    {1.959963, 0.1}, {1.959964, 0.05},
                 {-2.575829, 0.01}, {3.29052, 0.01},   {3.29053, 0.001}, {10.0, 0.001}};
    for (const auto& b : bands)
        EXPECT_EQ(ChoicePValueBand(b.t), b.band) << b.t;
    // The limits 0.95, 0.8 and 0.7 belong to the milder verdict, and the values just below them to
    // the next one. The two worst verdicts come with a second line.
    const struct {
        double t;
        const char* first;
        size_t lines;
    } verdicts[] = {{1.0, " No apparent multicollinearity.", 1},
                    {0.95, " No apparent multicollinearity.", 1},
                    {0.945, " Possible multicollinearity.", 1},
                    {0.8, " Possible multicollinearity.", 1},
                    {0.795, " Probable multicollinearity.", 2},
                    {0.7, " Probable multicollinearity.", 2},
                    {0.69, " Definite multicollinearity. Results are not reliable.", 2}};
    for (const auto& v : verdicts) {
        const auto lines = MulticollinearityVerdict(v.t);
        ASSERT_EQ(lines.size(), v.lines) << v.t;
        EXPECT_EQ(lines[0], v.first) << v.t;
    }
}

TEST(DiscreteChoiceCore, Probabilities)
{
    // Softmax within cases of 3; the tenth record is no whole case.
    std::vector<std::vector<double>> x = {{0, 1, 2, 1, 1, 1, -1, 0, 1, 5}};
    // One coefficient and one column of ten records. In the first case x is 0, 1, 2, so the terms
    // are 1, exp(0.5) and exp(1), and its third record gets 2.718 / 5.367 = 0.506. In the second
    // case all x are equal and each record gets 1/3.
    const auto p = ConditionalProbabilities({0.5}, x, 10, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[3 * c] + p[3 * c + 1] + p[3 * c + 2], 1.0, 1e-15);
    const double s = 1 + std::exp(0.5) + std::exp(1.0);
    EXPECT_NEAR(p[2], std::exp(1.0) / s, 1e-15);
    EXPECT_NEAR(p[4], 1.0 / 3.0, 1e-15);
    // 10 / 3 gives three whole cases; the record left over gets NaN rather than a probability of
    // some incomplete case.
    EXPECT_TRUE(std::isnan(p[9]));
    const auto m = MultinomialProbabilities({0.1, 1.0, -0.2, 0.5}, {{2.0}}, 1, 2);
    // Each category has a block of constant and slope: 0.1 + 1.0 * 2 = 2.1 and -0.2 + 0.5 * 2 =
    // 0.8. The reference has utility 0 and adds the 1 in the denominator; its own probability is
    // not in the result.
    const double e1 = std::exp(2.1), e2 = std::exp(0.8);
    EXPECT_NEAR(m[0], e1 / (1 + e1 + e2), 1e-15);
    EXPECT_NEAR(m[1], e2 / (1 + e1 + e2), 1e-15);
}

// ---- the calibration ------------------------------------------------------------

class DiscreteChoiceCalibration : public ::testing::Test {
protected:
    TestFolder dir;
};

TEST_F(DiscreteChoiceCalibration, ConditionalReportAndTables)
{
    // The full path of the conditional model: calibrate, check the report against the reference
    // values, read back both tables, then predict from the saved coefficients and expect the
    // probabilities of the calibration again.
    WriteTable(dir / "cl.dbf", ConditionalColumns());
    CDiscreteChoice1Settings s = CalibrationSettings(dir / "cl.dbf", ChoiceModel::Conditional);
    s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "res.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "coef.dbf");
    CCalcDiscreteChoiceCaliModel routine(s);
    const auto lines = RunRoutine(routine);
    ASSERT_TRUE(ResultOf(routine).computed) << Joined(lines);
    const CChoiceReportInput& r = ResultOf(routine).report;
    // statsmodels ConditionalLogit / survival::clogit.
    const double b[] = {0.817176254218784, -0.47708897751030166};
    const double se[] = {0.09353808937771321, 0.0882714543546931};
    // The tolerances are relative to each value, and the standard errors get ten times the room of
    // the coefficients.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.b[static_cast<size_t>(i)], b[i], 1e-5 * std::fabs(b[i]));
        EXPECT_NEAR(r.s[static_cast<size_t>(i)], se[i], 1e-4 * se[i]);
    }
    EXPECT_NEAR(r.logLikelihood, -263.381640345968, 1e-6);
    // Alternatives per case, found from the data: 900 records in 300 cases.
    EXPECT_EQ(r.u, 3);
    CGraphData graph;
    FillChoiceResidualGraph(graph, ResultOf(routine));
    // One point for each record.
    EXPECT_EQ(graph.GetCount(), 900);
    EXPECT_EQ(graph.GetTitle(), "Residuals against Predicted Values");
    EXPECT_EQ(graph.GetLegend(), "Residual error: red\n");
    // 300 cases less 2 coefficients; the cases count here, not the 900 records.
    EXPECT_TRUE(Has(lines, " Df:                                298"));
    EXPECT_TRUE(Has(lines, " Type of choice model:              Conditional logit model"));
    EXPECT_TRUE(Has(lines, " Number of Alternatives:            3"));
    EXPECT_TRUE(Has(lines, " N:                                 900"));
    // BIC with ln(300 cases).
    const double bic = std::log(300.0) * 2 + 2 * 263.381640345968;
    // ln(300) * 2 + 2 * 263.381640 = 538.170845. With the 900 records in place of the cases it
    // would be about 540.368, so the two cannot be confused.
    EXPECT_TRUE(Has(lines, Format(" BIC/SC:                            %.6f", bic))) << Joined(lines);
    EXPECT_TRUE(Has(lines, " Predictor     Coefficient  Stand Error   Tolerance    t-value    p-value   Odds Ratio"));
    // The softmax of the reference estimates, the first two cases.
    const double prob[] = {0.2985065506696754, 0.5917028854685403, 0.10979056386178418,
                           0.4363234931848488, 0.523662188038672,  0.04001431877647913};
    CDbfFile table;
    // The routine puts DCOutCL before the file name chosen, and DCCoeffCL for the coefficients, so
    // res.dbf becomes DCOutCLres.dbf in the same folder.
    ASSERT_TRUE(table.Open(dir / "DCOutCLres.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 900);
    // The four fields of the input and then the probability, which is field 4.
    ASSERT_EQ(table.GetFieldCount(), 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(table.ReadDouble(i, 4), prob[i], 2e-6) << i;
    // The probabilities in memory are one flat list, with case c at 3c to 3c + 2.
    for (int c = 0; c < 300; ++c) {
        const double sum = r.probabilities[3 * c] + r.probabilities[3 * c + 1] + r.probabilities[3 * c + 2];
        ASSERT_NEAR(sum, 1.0, 1e-12) << c;
    }
    table.Close();
    EXPECT_EQ(FieldNames(dir / "DCCoeffCLcoef.dbf"), (std::vector<std::string>{"MODELTYPE", "CHOICENUM", "X1", "X2"}));
    ASSERT_TRUE(table.Open(dir / "DCCoeffCLcoef.dbf", true));
    EXPECT_EQ(table.ReadValue(0, 0), 0);
    EXPECT_EQ(table.ReadValue(0, 1), 3);
    // The table must keep about eleven decimals of a coefficient: the prediction made from it
    // below is held to 1e-10 of the calibration's own probabilities.
    EXPECT_NEAR(table.ReadDouble(0, 2), r.b[0], 1e-11);
    table.Close();

    // The prediction from the saved coefficients gives the same probabilities.
    CDiscreteChoice2Settings p;
    p.makePrediction = true;
    p.dataFileName = dir / "cl.dbf";
    p.paramFileName = dir / "DCCoeffCLcoef.dbf";
    // The head of the coefficient table says which model, how many alternatives and which
    // variables it holds, so the prediction is set up from the file and not from what this test
    // knows.
    const CCoefficientTableHead head = ReadCoefficientTableHead(p.paramFileName);
    EXPECT_EQ(head.modelType, 0);
    EXPECT_EQ(head.choiceNum, 3);
    EXPECT_EQ(head.parameters, (std::vector<std::string>{"X1", "X2"}));
    p.modelType = static_cast<ChoiceModel>(head.modelType);
    p.choiceNum = head.choiceNum;
    p.parameters = head.parameters;
    p.independentVariables = {"X1", "X2"};
    p.caseIdVariable = "CASEID";
    p.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "pred.dbf");
    const CChoicePredictionRun prediction = RunStatistic(kChoicePredictionRoutine, p);
    ASSERT_EQ(prediction.records.probabilities.size(), 900u);
    for (size_t i = 0; i < 900; ++i)
        ASSERT_NEAR(prediction.records.probabilities[i], r.probabilities[i], 1e-10) << i;
    // For the prediction, running the statistic alone also writes the table, under the prefix
    // DCMakePredCL.
    ASSERT_TRUE(table.Open(dir / "DCMakePredCLpred.dbf", true));
    EXPECT_NEAR(table.ReadDouble(1, 4), prob[1], 2e-6);
    table.Close();
}

TEST_F(DiscreteChoiceCalibration, MultinomialCodingReportAndTables)
{
    // The order of the categories is what this test is about: the estimates have c before a, while
    // the report and the tables have a before c. With b as the reference, a mistake in the mapping
    // swaps two blocks without any error.
    WriteTable(dir / "mnl.dbf", MultinomialColumns());
    CDiscreteChoice1Settings s = CalibrationSettings(dir / "mnl.dbf", ChoiceModel::Multinomial);
    s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "res.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "coef.dbf");
    CCalcDiscreteChoiceCaliModel routine(s);
    const auto lines = RunRoutine(routine);
    ASSERT_TRUE(ResultOf(routine).computed) << Joined(lines);
    const CChoiceReportInput& r = ResultOf(routine).report;
    // statsmodels MNLogit with the routine's coding: block 1 c (code 1), block 2 a (code 2).
    const double b[] = {-0.37803698321174123, -1.3729241999863973, 1.1044550927635501,
                        -0.46192327030375446, -0.6736255585436078, 0.023870328744160164};
    const double se[] = {0.17092293430144762, 0.193262933815317, 0.19118164767427678,
                         0.168775434224473,   0.1657468565349156, 0.175426320446924};
    // The default stopping rule of the search ends within 1e-4 of the optimum.
    ASSERT_EQ(r.b.size(), 6u);
    // Each block is the constant, X1 and X2, so entries 0 to 2 belong to c and 3 to 5 to a. The
    // coefficients are held to an absolute tolerance here, the standard errors to a relative one.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(r.b[i], b[i], 1e-4) << i;
        EXPECT_NEAR(r.s[i], se[i], 1e-3 * se[i]) << i;
    }
    EXPECT_NEAR(r.logLikelihood, -263.1172817999901, 1e-6);
    EXPECT_TRUE(Has(lines, " Type of choice model:              Multinomial logit model"));
    EXPECT_TRUE(Has(lines, " Number of Alternatives:            3"));
    // 300 records less the 3 coefficients of one block, not less all 6.
    EXPECT_TRUE(Has(lines, " Df:                                297"));
    EXPECT_TRUE(Has(lines, "Reference Alternative:    b"));
    // a's block is printed first, under a's name, with its count.
    const std::string text = Joined(lines);
    const size_t aAt = text.find("\n      a\n      Alternative N=71\n");
    const size_t cAt = text.find("\n      c\n      Alternative N=98\n");
    ASSERT_NE(aAt, std::string::npos) << text;
    ASSERT_NE(cAt, std::string::npos);
    EXPECT_LT(aAt, cAt);
    // Standard errors printed as s, the p-value as a band or "n.s.".
    EXPECT_TRUE(Has(lines, Format("%10s %12.6f %12.6f  %12.6f   %8s %12.6f", "X2", r.b[5], r.s[5], r.b[5] / r.s[5],
                                  "n.s.", std::exp(r.b[5]))))
        << text;

    // DCCoeffMNL: a first, then c; the block after the reference is a's (code 2).
    const std::string coef = dir / "DCCoeffMNLcoef.dbf";
    // With U = 2 categories besides the reference and K = 2 variables, eight fields of description
    // come before the coefficients. Field names in a dBase table hold ten characters, hence
    // VARIABLENU.
    EXPECT_EQ(FieldNames(coef),
              (std::vector<std::string>{"MODELTYPE", "CHOICENUM", "REFERENCE", "CHOICE1", "CHOICE2", "VARIABLENU",
                                        "VARIABLE0", "VARIABLE1", "CONST0", "X10", "X20", "CONST1", "X11", "X21",
                                        "CONST2", "X12", "X22"}));
    CDbfFile table;
    ASSERT_TRUE(table.Open(coef, true));
    // The number of alternatives includes the reference.
    EXPECT_EQ(table.ReadValue(0, 1), 3);
    EXPECT_EQ(TrimWhitespace(table.ReadText(0, 2)), "b");
    EXPECT_EQ(TrimWhitespace(table.ReadText(0, 3)), "a");
    EXPECT_EQ(TrimWhitespace(table.ReadText(0, 4)), "c");
    // Blocks start at field U + K + 4 + m (K + 1).
    for (int t = 0; t < 3; ++t) {
        // The blocks start at fields 8, 11 and 14. The first is the reference's and is all zero,
        // the second is a's, taken from entries 3 to 5 of the estimates, and the third is c's,
        // from entries 0 to 2.
        EXPECT_EQ(table.ReadDouble(0, 8 + t), 0.0);
        EXPECT_NEAR(table.ReadDouble(0, 11 + t), r.b[3 + static_cast<size_t>(t)], 1e-6);
        EXPECT_NEAR(table.ReadDouble(0, 14 + t), r.b[static_cast<size_t>(t)], 1e-6);
    }
    table.Close();
    // DCOutMNL: P_choice0 the reference b, P_choice1 a, P_choice2 c.
    const double prob[] = {0.46608699637414536, 0.31354148501170226, 0.22037151861415244,
                           0.66651212973629,    0.2555298197005677,  0.07795805056314226};
    ASSERT_TRUE(table.Open(dir / "DCOutMNLres.dbf", true));
    // X1, X2 and MODE, followed by the three probabilities in fields 3 to 5.
    ASSERT_EQ(table.GetFieldCount(), 6);
    for (int row = 0; row < 2; ++row)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(table.ReadDouble(row, 3 + j), prob[row * 3 + j], 2e-5) << row << "," << j;
    // The tolerance is wider than for probabilities held in memory, since a dBase table keeps
    // numbers as decimal text and each of the three is rounded.
    for (int row = 0; row < 300; ++row)
        ASSERT_NEAR(table.ReadDouble(row, 3) + table.ReadDouble(row, 4) + table.ReadDouble(row, 5), 1.0, 3e-6);
    table.Close();

    // The prediction reads the blocks after the reference block: block 0 is a's.
    CDiscreteChoice2Settings p;
    p.dataFileName = dir / "mnl.dbf";
    p.paramFileName = coef;
    const CCoefficientTableHead head = ReadCoefficientTableHead(coef);
    EXPECT_EQ(head.modelType, 1);
    EXPECT_EQ(head.reference, "b");
    // The reference is kept apart and is not among the choices, although the number of
    // alternatives counts it.
    EXPECT_EQ(head.choices, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(head.parameters, (std::vector<std::string>{"X1", "X2"}));
    p.modelType = static_cast<ChoiceModel>(head.modelType);
    p.choiceNum = head.choiceNum;
    p.parameters = head.parameters;
    p.independentVariables = {"X1", "X2"};
    // This table has no field of case IDs; in the multinomial model each record stands for itself,
    // and MODE just labels the rows.
    p.caseIdVariable = "MODE";
    p.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "pred.dbf");
    const CChoicePredictionRun prediction = RunStatistic(kChoicePredictionRoutine, p);
    // Two blocks of three: the zero block of the reference is not carried along, so the first
    // coefficient is a's constant, which is entry 3 of the estimates.
    ASSERT_EQ(prediction.records.coefficients.size(), 6u);
    EXPECT_NEAR(prediction.records.coefficients[0], r.b[3], 1e-6);
    ASSERT_TRUE(table.Open(dir / "DCMakePredMNLpred.dbf", true));
    // The same order as in the calibration's table: b, a, c.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(table.ReadDouble(0, 3 + j), prob[j], 2e-5) << j;
    table.Close();
    // The window shows 45 of the 300 records, from the record given as the last argument.
    const auto rows = ChoicePredictionWindow(p, prediction, 1);
    EXPECT_TRUE(Has(rows, "    Case ID       Choice0      Choice1      Choice2      "));
    EXPECT_TRUE(Has(rows, "    Displaying 45 points(s) starting from 1"));
    EXPECT_TRUE(Has(rows, "    Type of discrete choice model:        Multinomial logit model"));
    EXPECT_TRUE(Has(rows, "    Trip generation parameters file:      " + coef));
}

TEST_F(DiscreteChoiceCalibration, FailureMessages)
{
    WriteTable(dir / "cl.dbf", ConditionalColumns());
    WriteTable(dir / "mnl.dbf", MultinomialColumns());
    // X1 is a text field so that it can hold 2,5, which a decimal field could not be relied on to
    // keep. A decimal comma is refused and not read as 2 or 25.
    WriteTable(dir / "comma.dbf", {{"X1", CDbfFile::FIELD_TEXT, {"1.5", "2,5", "1", "0"}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4"}},
                                   {"CHOSEN", CDbfFile::FIELD_INTEGER, {"1", "0", "0", "1"}},
                                   {"CASEID", CDbfFile::FIELD_TEXT, {"a", "a", "b", "b"}}});
    // Not separable: the estimates exist.
    WriteTable(dir / "exp.dbf", {{"X1", CDbfFile::FIELD_TEXT, {"-1.5E+00", "0", "1", "0", "+2e-1", "1", "1", "0"}},
                                 {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "1", "2", "2", "0", "1"}},
                                 {"CHOSEN", CDbfFile::FIELD_INTEGER, {"1", "0", "0", "1", "1", "0", "1", "0"}},
                                 {"CASEID", CDbfFile::FIELD_TEXT, {"a", "a", "b", "b", "c", "c", "d", "d"}}});
    // An empty value is missing, and a case cannot do without a record.
    WriteTable(dir / "blank.dbf", {{"X1", CDbfFile::FIELD_TEXT, {"-1.5E+00", "", "1", "0", "+2e-1", "1", "1", "0"}},
                                 {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "1", "2", "2", "0", "1"}},
                                 {"CHOSEN", CDbfFile::FIELD_INTEGER, {"1", "0", "0", "1", "1", "0", "1", "0"}},
                                 {"CASEID", CDbfFile::FIELD_TEXT, {"a", "a", "b", "b", "c", "c", "d", "d"}}});
    // Cases a and b have two records each and case c has one.
    WriteTable(dir / "uneven.dbf", {{"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4", "5"}},
                                    {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4", "5"}},
                                    {"CHOSEN", CDbfFile::FIELD_INTEGER, {"1", "0", "0", "1", "0"}},
                                    {"CASEID", CDbfFile::FIELD_TEXT, {"a", "a", "b", "b", "c"}}});
    // Two case IDs that differ only in letter case are different cases.
    WriteTable(dir / "mixed.dbf", {{"X1", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4"}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {"1", "2", "3", "4"}},
                                   {"CHOSEN", CDbfFile::FIELD_INTEGER, {"1", "0", "0", "1"}},
                                   {"CASEID", CDbfFile::FIELD_TEXT, {"a", "A", "a", "A"}}});
    // Has the dependent fields of both models, so that each of them gets past the look-up of its
    // fields and stops at the missing records.
    WriteTable(dir / "empty.dbf", {{"X1", CDbfFile::FIELD_DECIMAL, {}},
                                   {"X2", CDbfFile::FIELD_DECIMAL, {}},
                                   {"CHOSEN", CDbfFile::FIELD_INTEGER, {}},
                                   {"MODE", CDbfFile::FIELD_TEXT, {}},
                                   {"CASEID", CDbfFile::FIELD_TEXT, {}}});
    // Categories are compared without regard to case, so bus and BUS are one category and nothing
    // is left to compare it with. Case IDs are treated the other way, as the mixed table shows.
    WriteTable(dir / "one.dbf", {{"X1", CDbfFile::FIELD_DECIMAL, {"1", "2"}},
                                 {"X2", CDbfFile::FIELD_DECIMAL, {"3", "1"}},
                                 {"MODE", CDbfFile::FIELD_TEXT, {"bus", "BUS"}}});
    struct Case {
        const char* what;
        // Compared with the end of the report, because some failures come after part of the report
        // has been written; the empty tables, for example, still print N.
        std::vector<std::string> tail;  // the last lines
        std::function<void(CDiscreteChoice1Settings&)> change;
    };
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    const std::vector<Case> cases = {
        {"no dependent", {"", "    Error!  No dependent variable chosen."}, [](auto& s) { s.dependentVariable.clear(); }},
        {"no independents", {"", "    Error!  No independent variables chosen."},
         [](auto& s) { s.independentVariables.clear(); }},
        {"no data file", {banner, "Data file is empty."}, [](auto& s) { s.dataFileName = " "; }},
        {"unreadable", {banner, "Can't open data file. "}, [&](auto& s) { s.dataFileName = dir / "nope.dbf"; }},
        {"dependent missing", {banner, "No selected field."}, [](auto& s) { s.dependentVariable = "Q"; }},
        {"independent missing", {banner, "No selected field."}, [](auto& s) { s.independentVariables[1] = "Q"; }},
        {"case ID missing", {banner, "No selected field."}, [](auto& s) { s.modelCaseIdVariable = "Q"; }},
        {"decimal comma",
         {banner, "Non-numerical values have been found in the selected fields.", "Clean before running the routine."},
         [&](auto& s) { s.dataFileName = dir / "comma.dbf"; }},
        {"uneven cases", {banner, "Each case must have an equal number of alternatives."},
         [&](auto& s) { s.dataFileName = dir / "uneven.dbf"; }},
        {"an empty value",
         {banner, "Record 2 of " + (dir / "blank.dbf") +
                      " has no value in the field X1 (blank or not a finite number). Fill it or remove the record."},
         [&](auto& s) { s.dataFileName = dir / "blank.dbf"; }},
        {"case IDs differing in case", {banner, "Each case must have an equal number of alternatives."},
         [&](auto& s) { s.dataFileName = dir / "mixed.dbf"; }},
        {"empty conditional", {" N:                                 0", banner, "No valid records."},
         [&](auto& s) { s.dataFileName = dir / "empty.dbf"; }},
        {"empty multinomial", {" N:                                 0", banner, "No valid records."},
         [&](auto& s) {
             s.dataFileName = dir / "empty.dbf";
             s.modelType = ChoiceModel::Multinomial;
             // The settings start out as conditional, so the dependent field has to change
             // together with the model.
             s.dependentVariable = "MODE";
         }},
        {"one category", {banner, "The dependent variable needs at least two categories."},
         [&](auto& s) {
             s.dataFileName = dir / "one.dbf";
             s.modelType = ChoiceModel::Multinomial;
             s.dependentVariable = "MODE";
         }},
        {"record table cannot be made",
         {banner, "File open in another application. Close it or rename output.",
          "    " + (dir / "no/such/DCOutCLout.dbf") + ": "},
         [&](auto& s) { s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "no/such/out.dbf"); }},
        {"coefficient table cannot be made",
         {banner, "File open in another application. Close it or rename output.",
          "    " + (dir / "no/such/DCCoeffCLout.dbf") + ": "},
         [&](auto& s) { s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "no/such/out.dbf"); }},
    };
    for (const Case& c : cases) {
        // Starts again from the working conditional set-up, which entries for the other model or
        // another table override.
        CDiscreteChoice1Settings s = CalibrationSettings(dir / "cl.dbf", ChoiceModel::Conditional);
        c.change(s);
        CCalcDiscreteChoiceCaliModel routine(s);
        std::vector<std::string> lines;
        try {
            lines = RunRoutine(routine);
        } catch (...) {
            // RunRoutine passes an exception on after ending its capture. It is recorded under the
            // name of the entry, and the remaining entries still run.
            ADD_FAILURE() << c.what << " threw";
            continue;
        }
        // Guards the subtraction below, which would wrap around on unsigned sizes if the report
        // were shorter than the expected tail.
        ASSERT_GE(lines.size(), c.tail.size()) << c.what;
        for (size_t i = 0; i < c.tail.size(); ++i) {
            const std::string& got = lines[lines.size() - c.tail.size() + i];
            // An expected line that begins with four blanks and a slash and ends in a blank is a
            // file name with the system's reason still to come. It is compared as a prefix, since
            // that reason depends on the platform; the other lines must be equal.
            if (c.tail[i].size() > 4 && c.tail[i].back() == ' ' && c.tail[i].rfind("    /", 0) == 0)
                EXPECT_EQ(got.rfind(c.tail[i], 0), 0u) << c.what << "\n" << Joined(lines);
            else
                EXPECT_EQ(got, c.tail[i]) << c.what << "\n" << Joined(lines);
        }
    }
    // A signed value in exponent notation passes the check.
    CDiscreteChoice1Settings s = CalibrationSettings(dir / "exp.dbf", ChoiceModel::Conditional);
    CCalcDiscreteChoiceCaliModel passes(s);
    const auto lines = RunRoutine(passes);
    // Two checks are needed: the text of the refusal is absent, and the estimation also went
    // through to a result.
    EXPECT_EQ(Joined(lines).find("Non-numerical"), std::string::npos) << Joined(lines);
    EXPECT_TRUE(ResultOf(passes).computed) << Joined(lines);
}

// The statistic alone: the estimates of the reference (statsmodels
// ConditionalLogit), the records read, and no table written.
TEST_F(DiscreteChoiceCalibration, TheStatisticAloneGivesTheEstimates)
{
    WriteTable(dir / "cl.dbf", ConditionalColumns());
    CDiscreteChoice1Settings s = CalibrationSettings(dir / "cl.dbf", ChoiceModel::Conditional);
    // An output is chosen on purpose: the check further down that no such file exists would prove
    // nothing without it.
    s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "res.dbf");
    const CChoiceCalibration result = RunStatistic(kChoiceCalibrationRoutine, s);
    // There are two ways to fail: a refusal is one text about the set-up, and a failure is a list
    // of lines from a later stage. The message picks whichever was filled.
    ASSERT_TRUE(result.computed) << (result.failure.empty() ? result.refusal : result.failure[0]);
    EXPECT_TRUE(result.head);
    EXPECT_EQ(result.report.n, 900);
    EXPECT_EQ(result.report.u, 3);
    EXPECT_EQ(result.table.records, 900);
    EXPECT_NEAR(result.report.b[0], 0.817176254218784, 1e-5 * 0.817176254218784);
    EXPECT_NEAR(result.report.b[1], -0.47708897751030166, 1e-5 * 0.47708897751030166);
    EXPECT_NEAR(result.report.logLikelihood, -263.381640345968, 1e-6);
    EXPECT_EQ(result.report.residuals.size(), 900u);
    EXPECT_FALSE(std::filesystem::exists(dir / "DCOutCLres.dbf"));
    // A refused set-up reads nothing.
    s.dependentVariable.clear();
    const CChoiceCalibration refused = RunStatistic(kChoiceCalibrationRoutine, s);
    // The leading blank belongs to the refusal; the routine's report shows it after Error! with
    // two blanks between.
    EXPECT_EQ(refused.refusal, " No dependent variable chosen.");
    // Neither the head nor the estimates exist after a refusal, as the settings are judged before
    // the data file is opened.
    EXPECT_FALSE(refused.head);
    EXPECT_FALSE(refused.computed);
}

TEST_F(DiscreteChoiceCalibration, OneVariableHasToleranceOneAndNoVerdict)
{
    WriteTable(dir / "cl.dbf", ConditionalColumns());
    CDiscreteChoice1Settings s = CalibrationSettings(dir / "cl.dbf", ChoiceModel::Conditional);
    s.independentVariables = {"X1"};
    CCalcDiscreteChoiceCaliModel routine(s);
    const auto lines = RunRoutine(routine);
    ASSERT_TRUE(ResultOf(routine).computed) << Joined(lines);
    // Tolerance is 1 - R^2 of a variable on the others. With no other variable there is nothing to
    // explain it, so it is exactly 1.
    EXPECT_EQ(ResultOf(routine).report.tolerances, std::vector<double> {1.0});
    EXPECT_EQ(Joined(lines).find("multicollinearity."), std::string::npos);
    // Two variables give a verdict from their tolerances.
    CCalcDiscreteChoiceCaliModel two(CalibrationSettings(dir / "cl.dbf", ChoiceModel::Conditional));
    const auto both = RunRoutine(two);
    const auto& t = ResultOf(two).report.tolerances;
    // Stops the test before the two entries are read if there are fewer.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0], t[1], 1e-12);  // 1 - R^2 of each on the other
    EXPECT_LT(t[0], 1.0);
    // The two tolerances are equal, so either of them gives the verdict the report must show.
    EXPECT_TRUE(Has(both, MulticollinearityVerdict(t[0])[0]));
}

// ---- the prediction ----------------------------------------------------------------

// A value to predict from that is missing (blank, no number, not finite)
// leaves its record without a probability, and in the conditional model the
// other alternatives of its case too; they are counted, shown as "none" and
// written as null fields. The other records are predicted as before.
TEST_F(DiscreteChoiceCalibration, AMissingValueLeavesItsRecordWithoutAProbability)
{
    // X1 is a text field because a blank and 1e999 have to be stored as they are. The second looks
    // like a number but is too large for a double, so it counts as missing too.
    std::vector<Column> cols = {{"X1", CDbfFile::FIELD_TEXT, {}}, {"ID", CDbfFile::FIELD_TEXT, {}}};
    for (int r = 0; r < 12; ++r) {
        cols[0].values.push_back(std::to_string((r % 7) * 0.25));
        // Integer division puts three records in each case: records 0 to 2 are c0, 3 to 5 are c1,
        // and so on to c3.
        cols[1].values.push_back("c" + std::to_string(r / 3));
    }
    cols[0].values[4] = ""; // case c1
    cols[0].values[9] = "1e999"; // case c3
    WriteTable(dir / "data.dbf", cols);
    CDiscreteChoice2Settings p = ConditionalPrediction(dir, "data.dbf");
    const CChoicePredictionRun prediction = RunStatistic(kChoicePredictionRoutine, p);
    const auto& prob = prediction.records.probabilities;
    ASSERT_EQ(prob.size(), 12u);
    for (int r = 0; r < 12; ++r) {
        // Records 4 and 9 are the missing ones, but cases c1 and c3 lose all their records, 3 to 5
        // and 9 to 11, because a softmax needs each alternative of its case.
        const bool missing = r / 3 == 1 || r / 3 == 3;
        EXPECT_EQ(std::isnan(prob[static_cast<size_t>(r)]), missing) << r;
    }
    EXPECT_NEAR(prob[0] + prob[1] + prob[2], 1.0, 1e-15);
    // The note counts the 2 records whose own value is missing, not the 6 that end up without a
    // probability.
    const auto rows = ChoicePredictionWindow(p, prediction, 1);
    EXPECT_TRUE(Has(rows,
        " 2 record(s) with a missing value (blank or not a finite number) have no probability, nor "
        "the other alternatives of their cases."))
        << Joined(rows);
    // Records are numbered from 1 in the window, so index 4 is shown as record 5.
    EXPECT_TRUE(Has(rows, Format("%10d   %10s       %12s", 5, "c1", "none")));
    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "DCMakePredCLout.dbf", true));
    // Field 2 follows X1 and ID and holds the probability. Records 3 and 11 have a value of their
    // own and are null just because of their cases; record 2, in c0, is not.
    EXPECT_TRUE(table.IsNull(3, 2));
    EXPECT_TRUE(table.IsNull(11, 2));
    EXPECT_FALSE(table.IsNull(2, 2));
    table.Close();
    // The multinomial rows show "none" for a record without probabilities.
    CChoicePrediction multinomial;
    // Filled by hand to try the row text alone. The reference has its own list and is printed
    // before the other category, 0.75 and then 0.25.
    multinomial.conditional = false;
    multinomial.n = 2;
    multinomial.u = 1;
    multinomial.caseIds = {"a", "b"};
    multinomial.probabilities = {0.25, std::nan("")};
    multinomial.reference = {0.75, std::nan("")};
    const auto lines = PredictionRowLines(multinomial, 1, 10);
    EXPECT_TRUE(Has(lines, Format("  %10s %12.6f %12.6f", "a", 0.75, 0.25)));
    EXPECT_TRUE(Has(lines, Format("  %10s %12s %12s", "b", "none", "none")));
}

TEST_F(DiscreteChoiceCalibration, PredictionRowsAndMessages)
{
    // 10 records of a 3-alternative model: records 1..9 form three cases.
    std::vector<Column> cols = {{"X1", CDbfFile::FIELD_DECIMAL, {}}, {"ID", CDbfFile::FIELD_TEXT, {}}};
    // 100 records make 33 whole cases and one record over, in case c33.
    for (int r = 0; r < 100; ++r) {
        cols[0].values.push_back(std::to_string((r % 7) * 0.25));
        cols[1].values.push_back("c" + std::to_string(r / 3));
    }
    WriteTable(dir / "data.dbf", cols);
    std::vector<Column> ten = cols;
    // The small table is the first ten records of the large one, so case c3 has just record 9.
    for (Column& c : ten)
        c.values.resize(10);
    WriteTable(dir / "ten.dbf", ten);
    CDiscreteChoice2Settings p = ConditionalPrediction(dir, "ten.dbf");
    const CChoicePredictionRun partial = RunStatistic(kChoicePredictionRoutine, p);
    const auto& prob = partial.records.probabilities;
    ASSERT_EQ(prob.size(), 10u);
    EXPECT_NEAR(prob[0] + prob[1] + prob[2], 1.0, 1e-15);
    // Unlike a missing value, an incomplete last case costs its own record alone; the three cases
    // before it are predicted, and the window has a different note for it.
    EXPECT_TRUE(std::isnan(prob[9]));
    const auto rows = ChoicePredictionWindow(p, partial, 1);
    EXPECT_TRUE(Has(rows, "    Displaying 10 points(s) starting from 1"));
    EXPECT_TRUE(Has(rows, " 1 record(s) after the last whole case of 3 alternatives have no probability."));
    EXPECT_TRUE(Has(rows, "     Record      Case ID          Probabilities"));
    EXPECT_TRUE(Has(rows, Format("%10d   %10s       %12.6f", 2, "c0", prob[1])));
    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "DCMakePredCLout.dbf", true));
    // NaN in memory becomes a null field in the table, and the last record of the last whole case
    // still has its value.
    EXPECT_TRUE(table.IsNull(9, 2));
    EXPECT_FALSE(table.IsNull(8, 2));
    table.Close();

    // From here on the 100 records are used, more than the window can show at once, and the later
    // failure cases copy these settings too.
    p.dataFileName = dir / "data.dbf";
    // The row slider runs over 1..N for the conditional model too.
    HeadlessRun run(1);
    CCalcDiscreteChoicePrediction hundred(p);
    InitOnNoPoints(hundred, &run);
    testing::internal::CaptureStdout();
    hundred.Calculate();
    testing::internal::GetCapturedStdout();
    // The result is tested first because the lines below dereference it.
    ASSERT_TRUE(hundred.GetResult());
    ASSERT_NE(run.LastPage(), nullptr);
    EXPECT_TRUE(run.LastPage()->IsMatrixPage());
    // The first pair is the range of the row slider: all 100 records, including the one that has
    // no probability.
    EXPECT_EQ(run.LastPage()->Ranges(), (std::array<int, 4>{1, 100, 1, 2}));
    EXPECT_TRUE(run.LastPage()->RowSliderEnabled());
    // A window holds 45 records. Starting from 1 it ends with record 45, index 44, in case 44 / 3
    // = c14; record 46 must not appear. Starting from 90 just 11 are left, 90 to 100.
    const auto window = ChoicePredictionWindow(p, *hundred.GetResult(), 1);
    EXPECT_TRUE(Has(window, "    Displaying 45 points(s) starting from 1"));
    EXPECT_TRUE(
        Has(window, Format("%10d   %10s       %12.6f", 45, "c14", hundred.GetResult()->records.probabilities[44])));
    EXPECT_FALSE(
        Has(window, Format("%10d   %10s       %12.6f", 46, "c15", hundred.GetResult()->records.probabilities[45])));
    EXPECT_TRUE(
        Has(ChoicePredictionWindow(p, *hundred.GetResult(), 90), "    Displaying 11 points(s) starting from 90"));

    // The lines must appear next to each other and in this order, but not necessarily at the end
    // of the report.
    struct Case {
        std::vector<std::string> tail;
        std::function<void(CDiscreteChoice2Settings&)> change;
    };
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    const std::vector<Case> cases = {
        {{"", "    Error! No independent variables or parameters."}, [](auto& s) { s.independentVariables.clear(); }},
        {{"", "    Error! No independent variables or parameters."}, [](auto& s) { s.parameters.clear(); }},
        {{"", "    Error! Parameters file is empty."}, [](auto& s) { s.paramFileName = ""; }},
        {{banner, "Data file is empty."}, [](auto& s) { s.dataFileName = ""; }},
        {{banner, "No selected field."}, [](auto& s) { s.independentVariables = {"Q"}; }},
        {{banner, "File open in another application. Close it or rename output."},
         [&](auto& s) { s.predictionOutput.fileName = dir / "no/such/out.dbf"; }},
    };
    for (const Case& c : cases) {
        // A copy of settings that have just worked, so a message can come from nothing but the one
        // change.
        CDiscreteChoice2Settings s = p;
        c.change(s);
        CCalcDiscreteChoicePrediction routine(s);
        const auto lines = RunRoutine(routine);
        // Searching for the run of lines, instead of comparing the end, lets further lines follow,
        // such as one that names the file.
        const auto at = std::search(lines.begin(), lines.end(), c.tail.begin(), c.tail.end());
        EXPECT_NE(at, lines.end()) << Joined(lines);
    }
}
