// Values that are not finite numbers ("inf", "nan", overflowing exponents)
// in the columns of coordinates, weights, intensities and times are missing
// values in every reader: the record is skipped, counted, its line kept and
// the reason named. Coordinates too large to compute with mark the set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "platform/HostServices.h"
#include "tests/support/TableTestUtil.h"

namespace {
struct Outcome {
    std::vector<double> xs;
    long skipped = 0;
    std::string lineText;
};

Outcome Read(const CInputFileSet& files, int threads = 1)
{
    SetTextReadingThreads(threads, 0, 16);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    SetTextReadingThreads(0);
    Outcome out;
    for (const CDataPoint& p : set.Points())
        out.xs.push_back(p.x);
    out.skipped = set.GetSkippedRecordCount();
    out.lineText = set.GetSkippedRecordLineText();
    return out;
}

// The points of a workbook (sheet "Data": X and Y in its first row, then the
// rows given as their XML), X read under the rule and Y under "<None>".
Outcome ReadSheet(const TempDir& dir, const std::string& name, const std::string& rows, const char* xRule)
{
    XlsxSpec spec;
    spec.sheets = {{"Data",
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Y</t></is></c></row>"
            + rows}};
    const std::string xlsx = dir.Path(name);
    EXPECT_TRUE(WriteXlsx(xlsx, spec));
    CDataFileInfo book;
    EXPECT_TRUE(book.DescribeExcel(xlsx));
    CInputFileSet files;
    files.AddFile(&book);
    files.SetVariable(VAR_X, 0, 0, xRule);
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    return Read(files);
}
} // namespace

TEST(NonFiniteValues, TextRowsAreSkippedCountedAndNamedInBothReadings)
{
    TempDir dir;
    const std::string text = "id,x,y,w\n"
                             "1,10,20,1\n"
                             "2,inf,21,1\n"
                             "3,12,-INF,1\n"
                             "4,13,23,nan\n"
                             "5,14,24,1\n"
                             "6,1e400,25,1\n"
                             "7,16,26,2\n";
    CDataFileInfo info;
    info.DescribeText(dir.Write("points.csv", text), ",", 4, 1);
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 1, "<None>");
    files.SetVariable(VAR_Y, 0, 2, "<None>");
    files.SetVariable(VAR_WEIGHT, 0, 3, "<None>");
    for (int threads : {1, 4}) {
        const Outcome out = Read(files, threads);
        EXPECT_EQ(out.xs, (std::vector<double>{10, 14, 16})) << threads << " thread(s)";
        EXPECT_EQ(out.skipped, 4) << threads;
        EXPECT_EQ(out.lineText, "3, 4, 5, 7; coordinate is not a finite number, weight is not a finite number")
            << threads;
    }
}

TEST(NonFiniteValues, RulesAndNonFiniteValuesSkipTogetherInFileOrder)
{
    TempDir dir;
    CDataFileInfo info;
    info.DescribeText(dir.Write("p.txt", "1 2\n. 3\ninf 4\n5 6\n"), " ", 2, 0);
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 0, "<Blank>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    const Outcome out = Read(files);
    EXPECT_EQ(out.xs, (std::vector<double>{1, 5}));
    EXPECT_EQ(out.skipped, 2);
    // "inf" is no finite number, so the rule refuses it as it refuses ".".
    EXPECT_EQ(out.lineText, "2, 3");
}

TEST(NonFiniteValues, DbaseAndWorkbookRowsAreSkippedWithTheirRecordNumbers)
{
    TempDir dir;
    const std::string dbf = dir.Path("points.dbf");
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(dbf));
        table.AddField("X", CDbfFile::FIELD_TEXT, 12, 0);
        table.AddField("Y", CDbfFile::FIELD_TEXT, 12, 0);
        const char* rows[][2] = {{"1", "2"}, {"inf", "3"}, {"4", "nan"}, {"5", "6"}};
        for (int r = 0; r < 4; ++r) {
            table.WriteText(r, 0, rows[r][0]);
            table.WriteText(r, 1, rows[r][1]);
        }
        table.Close();
    }
    CDataFileInfo table;
    ASSERT_TRUE(table.DescribeDbf(dbf));
    table.m_fileType = FILE_TYPE_DBF;
    CInputFileSet files;
    files.AddFile(&table);
    files.SetVariable(VAR_X, 0, 0, "<None>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    Outcome out = Read(files);
    EXPECT_EQ(out.xs, (std::vector<double>{1, 5}));
    EXPECT_EQ(out.skipped, 2);
    EXPECT_EQ(out.lineText, "2, 3; coordinate is not a finite number");

    out = ReadSheet(dir, "points.xlsx",
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>1e400</v></c><c r=\"B3\"><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>7</v></c><c r=\"B4\"><v>8</v></c></row>",
        "<None>");
    EXPECT_EQ(out.xs, (std::vector<double>{1, 7}));
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(out.lineText, "3; coordinate is not a finite number");
}

TEST(NonFiniteValues, HugeCoordinatesMarkTheSetAsTooLargeToComputeWith)
{
    TempDir dir;
    struct Case {
        const char* text;
        bool tooLarge;
    };
    const Case cases[] = {
        {"2140000 613017\n2141882.6 613100\n", false},
        {"1e60 1\n2 3\n", false},
        {"1e308 -1e308\n2 3\n", true},
        {"1 -1e71\n2 3\n", true},
    };
    for (const Case& c : cases) {
        CDataFileInfo info;
        info.DescribeText(dir.Write("p.txt", c.text), " ", 2, 0);
        CInputFileSet files;
        files.AddFile(&info);
        files.SetVariable(VAR_X, 0, 0, "<None>");
        files.SetVariable(VAR_Y, 0, 1, "<None>");
        CMultiFileSource source(files, 0, 0, 1, 1);
        CPointSet set(source);
        EXPECT_EQ(set.GetCount(), 2) << c.text;
        EXPECT_EQ(set.HasCoordinatesTooLarge(), c.tooLarge) << c.text;
    }
    EXPECT_STREQ(kCoordinateOverflowMessage, "The coordinates are too large for this computation (overflow).");
}

TEST(NonFiniteValues, ColumnsWithoutAnyValidValueAreNamed)
{
    TempDir dir;
    CDataFileInfo info;
    info.DescribeText(dir.Write("empty.csv", "id,x,y,w\n1,inf,2,.\n2,nan,3,.\n"), ",", 4, 1);
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 1, "<None>");
    files.SetVariable(VAR_Y, 0, 2, "<None>");
    files.SetVariable(VAR_WEIGHT, 0, 3, "<Blank>");
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    const std::string path = info.m_fileName;
    EXPECT_EQ(files.ColumnsWithoutValidValue(),
              (std::vector<std::string>{"X (" + path + ", Column 2)", "Weight (" + path + ", Column 4)"}));
}

// Records a column's rule refuses (here a blank coordinate under "<Blank>")
// are skipped and counted by the dBase and workbook readers as by the text
// reader, with their record (row) numbers: the zones of a table that skipped
// one are then known to be out of step with its records.
TEST(NonFiniteValues, RuleRefusalsInDbaseAndWorkbookRowsAreCountedAsInText)
{
    TempDir dir;
    const std::string dbf = dir.Path("rules.dbf");
    {
        // Numeric fields: a blank X is a field without a value.
        CDbfFile table;
        ASSERT_TRUE(table.Create(dbf));
        for (const char* name : {"X", "Y"})
            ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 12, 2));
        for (const auto& [r, c, text] :
            {std::tuple {0, 0, "1"}, {0, 1, "2"}, {1, 0, ""}, {1, 1, "3"}, {2, 0, "4"}, {2, 1, "5"}})
            table.WriteText(r, c, text);
        table.Close();
    }
    CInputFileSet files;
    CDataFileInfo table;
    ASSERT_TRUE(table.DescribeDbf(dbf));
    files.AddFile(&table);
    files.SetVariable(VAR_X, 0, 0, "<Blank>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    Outcome out = Read(files);
    EXPECT_EQ(out.xs, (std::vector<double> {1, 4}));
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(out.lineText, "2");

    out = ReadSheet(dir, "rules.xlsx",
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>7</v></c><c r=\"B4\"><v>8</v></c></row>",
        "<Blank>");
    EXPECT_EQ(out.xs, (std::vector<double> {1, 7}));
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(out.lineText, "3");
}
