// One rule for every reader: a field is a number only when its whole text
// (blanks around it aside) is a finite decimal number; any other field is
// missing, refused by the rules and counted. The same texts go through a
// text file, a dBase table, a workbook and a database table (SQLite through
// ODBC), each made here; and one sheet gives one set of records whether it is
// read as a workbook or as a table of a workbook database.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "data/MissingValueFilter.h"
#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"
#include "tests/support/OdbcDatabase.h"
#include "tests/support/TableTestUtil.h"

namespace {
struct TextCase {
    const char* text;
    std::optional<double> number; // none: the field is missing
};

// Texts a cell or field may hold, and what every reader makes of them.
const TextCase kCases[] = {
    {"12", 12},
    {" 12.5 ", 12.5},
    {"-3e2", -300},
    {"+7", 7},
    {".5", 0.5},
    {"8.", 8},
    {"1E-3", 0.001},
    {"12 Main St", std::nullopt},
    {"0x1A", std::nullopt},
    {"1e3 feet", std::nullopt},
    {"12.3456.789", std::nullopt},
    {"inf", std::nullopt},
    {"-Infinity", std::nullopt},
    {"nan", std::nullopt},
    {"1e999", std::nullopt},
    {"1,5", std::nullopt},
    {"abc", std::nullopt},
    {".", std::nullopt},
    {"-", std::nullopt},
    {"", std::nullopt},
};
constexpr int kCaseCount = static_cast<int>(std::size(kCases));

TEST(ReadNumberField, TheWholeTextIsAFiniteDecimal)
{
    for (const TextCase& c : kCases) {
        double value = -1;
        EXPECT_EQ(ReadNumberField(c.text, value), c.number.has_value()) << "'" << c.text << "'";
        if (c.number) {
            EXPECT_EQ(value, *c.number) << "'" << c.text << "'";
        }
    }
    double value = 0;
    EXPECT_TRUE(ReadNumberField("1e-400", value)) << "too small is 0, a number";
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(ReadNumberField("\t-0.25\r\n", value));
    EXPECT_EQ(value, -0.25);
}

// What a reader made of the cases: the records its rule on the text column
// accepted (record number, value) and how many it skipped.
struct Reading {
    std::vector<std::pair<double, double>> accepted;
    long skipped = 0;
};

Reading ReadWithRule(const CDataFileInfo& info, const std::string& rule)
{
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 1, rule);
    files.SetVariable(VAR_Y, 0, 0, "<Blank>");
    CMultiFileSource source(files, 0, 0, 1, 1);
    Reading reading;
    double x, y, i, w, t;
    try {
        for (;;) {
            source.Next(x, y, i, w, t);
            reading.accepted.emplace_back(y, x);
        }
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << e.what();
    }
    reading.skipped = source.GetSkippedRecordCount();
    return reading;
}

// Tables of two columns, the record's number (from 1) and the case's text,
// one record per case, in the format of each reader.
class NumberRule : public ::testing::Test {
protected:
    CDataFileInfo Text()
    {
        std::string text = "id;x\n";
        for (int r = 0; r < kCaseCount; ++r)
            text += std::to_string(r + 1) + ";" + kCases[r].text + "\n";
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeText(m_dir.Write("cases.txt", text), ";", 2, 1), 1);
        return info;
    }

    CDataFileInfo Dbase()
    {
        const std::string path = m_dir.Path("cases.dbf");
        CDbfFile table;
        EXPECT_TRUE(table.Create(path));
        EXPECT_TRUE(table.AddField("ID", CDbfFile::FIELD_INTEGER, 6, 0));
        EXPECT_TRUE(table.AddField("X", CDbfFile::FIELD_TEXT, 20, 0));
        for (int r = 0; r < kCaseCount; ++r) {
            const int record = table.AppendRecord();
            EXPECT_TRUE(table.WriteDouble(record, 0, r + 1));
            EXPECT_TRUE(table.WriteText(record, 1, kCases[r].text));
        }
        table.Close();
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeDbf(path), 1) << info.GetDescribeError();
        return info;
    }

    CDataFileInfo Workbook()
    {
        std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c>"
                           "<c r=\"B1\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
        for (int r = 0; r < kCaseCount; ++r) {
            const std::string n = std::to_string(r + 2);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r + 1) + "</v></c><c r=\"B" + n
                + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + kCases[r].text + "</t></is></c></row>";
        }
        XlsxSpec spec;
        spec.sheets = {{"Cases", rows}};
        const std::string path = m_dir.Path("cases.xlsx");
        EXPECT_TRUE(WriteXlsx(path, spec));
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeExcel(path), 1) << info.GetDescribeError();
        return info;
    }

    CDataFileInfo Database()
    {
        const std::string driver = FindSqliteOdbcDriver();
        EXPECT_FALSE(driver.empty()) << "the SQLite ODBC driver (Debian package libsqliteodbc) is not installed";
        const std::string connect = "Driver=" + driver + ";Database=" + m_dir.Path("cases.db");
        std::vector<std::string> statements = {"CREATE TABLE cases (id INTEGER, x TEXT)"};
        for (int r = 0; r < kCaseCount; ++r)
            statements.push_back("INSERT INTO cases VALUES (" + std::to_string(r + 1) + ", '" + kCases[r].text + "')");
        EXPECT_TRUE(MakeDatabase(connect, statements));
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeDaoTable("ODBC;" + connect, "cases"), 1) << info.GetDescribeError();
        return info;
    }

    TempDir m_dir;
};
} // namespace

TEST_F(NumberRule, EveryReaderTakesTheSameTextsAsTheSameNumbers)
{
    // The numbers by record, and how many records are missing.
    std::vector<std::pair<double, double>> numbers;
    long missing = 0;
    for (int r = 0; r < kCaseCount; ++r) {
        if (kCases[r].number)
            numbers.emplace_back(r + 1, *kCases[r].number);
        else
            ++missing;
    }
    struct Reader {
        const char* name;
        CDataFileInfo info;
    };
    const Reader readers[] = {
        {"text file", Text()},
        {"dBase table", Dbase()},
        {"workbook", Workbook()},
        {"database table", Database()},
    };
    for (const Reader& reader : readers) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        // Under a rule, a missing field is refused and its record counted;
        // without one, it is a value that is not finite: skipped and counted
        // too. Either way the other records are the same.
        for (const char* rule : {"<Blank>", "<None>", "-99"}) {
            const Reading reading = ReadWithRule(reader.info, rule);
            EXPECT_EQ(reading.accepted, numbers) << reader.name << ", rule " << rule;
            EXPECT_EQ(reading.skipped, missing) << reader.name << ", rule " << rule;
        }
        EXPECT_EQ(host.Events().size(), 0u) << reader.name;
    }
}

TEST_F(NumberRule, OneSheetGivesOneSetOfRecordsWhicheverWayItIsOpened)
{
    // Numbers, a text that is a number, a text that is none, a boolean, an
    // empty cell with a format only, a cell not written, and rows of cells
    // with a format only below the data.
    const std::string rows
        = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c><c r=\"B1\" "
          "t=\"inlineStr\"><is><t>Y</t></is></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
          "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>7.5</t></is></c><c r=\"B3\"><v>4</v></c></row>"
          "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>12 Main St</t></is></c><c r=\"B4\"><v>6</v></c></row>"
          "<row r=\"5\"><c r=\"A5\" t=\"b\"><v>1</v></c><c r=\"B5\"><v>8</v></c></row>"
          "<row r=\"6\"><c r=\"A6\" s=\"1\"/><c r=\"B6\"><v>10</v></c></row>"
          "<row r=\"7\"><c r=\"B7\"><v>12</v></c></row>"
          "<row r=\"8\"><c r=\"A8\"><v>13</v></c><c r=\"B8\"><v>14</v></c></row>"
          "<row r=\"9\"><c r=\"A9\" s=\"1\"/><c r=\"B9\" s=\"1\"/></row>"
          "<row r=\"10\"><c r=\"A10\" s=\"1\"/><c r=\"B10\" s=\"1\"/></row>";
    XlsxSpec spec;
    spec.sheets = {{"Points", rows}};
    const std::string path = m_dir.Path("points.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CDataFileInfo workbook;
    ASSERT_EQ(workbook.DescribeExcel(path), 1) << workbook.GetDescribeError();
    CDataFileInfo table;
    ASSERT_EQ(table.DescribeDaoTable("Excel 97;DATABASE=" + path, "Points"), 1) << table.GetDescribeError();
    for (const char* rule : {"<Blank>", "<None>", "0"}) {
        auto points = [&](const CDataFileInfo& info, long& skipped) {
            CInputFileSet files;
            files.AddFile(&info);
            files.SetVariable(VAR_X, 0, 0, rule);
            files.SetVariable(VAR_Y, 0, 1, rule);
            CMultiFileSource source(files, 0, 0, 1, 1);
            std::vector<std::pair<double, double>> xy;
            double x, y, i, w, t;
            try {
                for (;;) {
                    source.Next(x, y, i, w, t);
                    xy.emplace_back(x, y);
                }
            } catch (const CArchiveException&) {
            }
            skipped = source.GetSkippedRecordCount();
            return xy;
        };
        long workbookSkipped = 0, tableSkipped = 0;
        const auto fromWorkbook = points(workbook, workbookSkipped);
        const auto fromTable = points(table, tableSkipped);
        const std::vector<std::pair<double, double>> expected = {{1, 2}, {7.5, 4}, {13, 14}};
        EXPECT_EQ(fromWorkbook, expected) << rule;
        EXPECT_EQ(fromTable, expected) << rule;
        EXPECT_EQ(workbookSkipped, 6) << rule;
        EXPECT_EQ(tableSkipped, 6) << rule;
    }
}

TEST_F(NumberRule, ANullIsMissingAndCountedNeverAPointAtTheOrigin)
{
    const std::string driver = FindSqliteOdbcDriver();
    ASSERT_FALSE(driver.empty());
    const std::string connect = "Driver=" + driver + ";Database=" + m_dir.Path("nulls.db");
    ASSERT_TRUE(MakeDatabase(connect,
        {"CREATE TABLE p (x REAL, y REAL, flag BOOLEAN)", "INSERT INTO p VALUES (1, 2, 1)",
            "INSERT INTO p VALUES (NULL, 4, 0)", "INSERT INTO p VALUES (5, NULL, NULL)",
            "INSERT INTO p VALUES (7, 8, 1)"}));
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDaoTable("ODBC;" + connect, "p"), 1) << info.GetDescribeError();
    for (const char* rule : {"<None>", "<Blank>", "-1"}) {
        CInputFileSet files;
        files.AddFile(&info);
        files.SetVariable(VAR_X, 0, 0, rule);
        files.SetVariable(VAR_Y, 0, 1, rule);
        CMultiFileSource source(files, 0, 0, 1, 1);
        std::vector<std::pair<double, double>> xy;
        double x, y, i, w, t;
        try {
            for (;;) {
                source.Next(x, y, i, w, t);
                xy.emplace_back(x, y);
            }
        } catch (const CArchiveException&) {
        }
        EXPECT_EQ(xy, (std::vector<std::pair<double, double>> {{1, 2}, {7, 8}})) << rule;
        EXPECT_EQ(source.GetSkippedRecordCount(), 2) << rule;
    }
    // A logical field reads 1 or 0 (its null is missing).
    CDaoTableSource reader("ODBC;" + connect, "p");
    EXPECT_EQ(ReadTableRows(reader, 3, {{2, "<None>"}}),
        (std::vector<std::vector<double>> {{-1, -1, 1}, {-1, -1, 0}, {-1, -1, kMissingRead}, {-1, -1, 1}}));
}

TEST_F(NumberRule, AReaderThatCannotOpenItsFileShowsNothingAndItsCallerHearsWhy)
{
    struct Case {
        const char* name;
        CDataFileInfo info;
        const char* says;
    };
    CDataFileInfo text;
    text.DescribeText(m_dir.Path("gone.txt"), " ", 2, 0);
    CDataFileInfo dbf = Dbase();
    CDataFileInfo workbook = Workbook();
    CDataFileInfo database = Database();
    std::remove(dbf.m_fileName.c_str());
    std::remove(workbook.m_fileName.c_str());
    database.m_tableName = "no_such_table";
    const Case cases[] = {
        {"text file", text, "gone.txt"},
        {"dBase table", dbf, "cases.dbf"},
        {"workbook", workbook, "cases.xlsx"},
        {"database table", database, "no_such_table"},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CInputFileSet files;
        files.AddFile(&c.info);
        files.SetVariable(VAR_X, 0, 0, "<Blank>");
        files.SetVariable(VAR_Y, 0, 1, "<Blank>");
        std::string error;
        try {
            CMultiFileSource source(files, 0, 0, 1, 1);
            CPointSet set(source);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The reason reaches the caller (who shows it in the run's report,
        // the page or the script); no box opens.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
    }
}
