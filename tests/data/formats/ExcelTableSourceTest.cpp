/*
 * Checks how Excel workbooks become numeric rows, column titles and errors. The tests that need a
 * workbook mostly build one in a temporary directory from an XlsxSpec or a map of zip parts, then
 * open it by path; the last test reads a stored fixture instead. Data rows come through
 * CExcelTableSource, which takes the first used row as titles, and the titles come through
 * CDataFileInfo::DescribeExcel. A file that cannot be opened leaves the source closed with an
 * error text, while CWorkbook::Load throws, and a bad cell throws only when its row is read.
 */
#include <gtest/gtest.h>

#include "tests/support/TableTestUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/TableSource.h"
#include "data/formats/XlsxWorkbook.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
using Rows = std::vector<std::vector<double>>;

// Title row and four data rows: numbers, a shared string that holds a
// number, an inline string, an empty cell, a boolean and an error.
const char* const kSheet =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\"><v>3</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c><c r=\"B2\"><v>-2</v></c><c r=\"C2\"><v>10</v></c></row>"
    "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>abc</t></is></c><c r=\"C3\"><v>20</v></c></row>"
    "<row r=\"4\"><c r=\"A4\"><v>4</v></c><c r=\"C4\" s=\"1\"/></row>"
    "<row r=\"5\"><c r=\"A5\" t=\"b\"><v>1</v></c><c r=\"B5\" t=\"e\"><v>#N/A</v></c><c r=\"C5\"><v>1E3</v></c></row>";
} // namespace

TEST(CExcelTableSource, ReadsTheActiveSheet)
{
    TempDir dir;
    XlsxSpec spec;
    // The tab index counts from zero, so 1 picks "Crimes". Reading "Other" by mistake would show
    // at once, since it has a single row holding 99.
    spec.sheets = {{"Other", "<row r=\"1\"><c r=\"A1\"><v>99</v></c></row>"}, {"Crimes", kSheet}};
    spec.sharedStrings = {"X", "Y", "7.25"};
    spec.activeTab = 1;
    std::string path = dir.Path("crimes.xlsx");
    // An assertion rather than an expectation, because without the file every later check would
    // fail for an unrelated reason.
    ASSERT_TRUE(WriteXlsx(path, spec));

    RecordingHostServices host;
    // Declared after host and so destroyed before it, which keeps the pointer valid for as long as
    // scope lives.
    ScopedHostServices scope(&host);
    {
        // Each rule below gets a source of its own, because reading moves forward: a source that
        // has delivered its last row returns 0 from then on.
        CExcelTableSource source(path);
        ASSERT_TRUE(source.IsOpen());
        EXPECT_EQ(source.GetRecordCount(), 5); // the title row included
        // Without a rule: a text that is a number counts as that number;
        // other text and empty cells are missing.
        const double M = kMissingRead;
        // The rows are compared with ==, so kMissingRead must be an ordinary value that equals
        // itself; a NaN would fail here. A3 points at shared string 2, "7.25", and so yields a
        // number, while the boolean in A5 is missing and does not count as 1.
        EXPECT_EQ(ReadTableRows(source, 3, "<None>"), (Rows {{1.5, -2, 10}, {7.25, M, 20}, {4, M, M}, {M, M, 1000}}));
    }
    {
        // The blank rule skips rows with empty, text, boolean or error cells.
        CExcelTableSource source(path);
        // Row 3 is dropped for the text in B3, not for A3, whose text reads as 7.25.
        EXPECT_EQ(ReadTableRows(source, 3, "<Blank>"), (Rows{{1.5, -2, 10}}));
    }
    {
        // A value rule on columns A and C only: row 2 has C = 10, row 4 an
        // empty C, row 5 a boolean in A.
        CExcelTableSource source(path);
        // The second argument equals the number of columns that ReadRecord is asked for below.
        source.SetColumnFilter(0, 3, "10");
        source.SetColumnFilter(2, 3, "10");
        // The -1 marks slots that ReadRecord leaves alone. Column B has no rule, so its slot must
        // still hold -1 after the read, which shows that columns without a rule are not written.
        double values[3] = {-1, -1, -1};
        // Row 2 is passed over inside this one call, so the first record delivered is row 3, with
        // A = 7.25 and C = 20.
        ASSERT_EQ(source.ReadRecord(values, 0, 3, " "), 1);
        EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{7.25, -1, 20}));
        // Rows 4 and 5 both fail the rule, so this call runs through them to the end of the sheet
        // and returns 0.
        EXPECT_EQ(source.ReadRecord(values, 0, 3, " "), 0);
    }
    // Skipped rows and missing cells are normal input here and must not cause a message or warning
    // to the user.
    EXPECT_EQ(host.Count("message") + host.Count("warning"), 0);

    CDataFileInfo info;
    ASSERT_EQ(info.DescribeExcel(path), 1);
    EXPECT_EQ(info.m_fileType, FILE_TYPE_EXCEL);
    // The numeric title 3 is turned into text with six decimals, whereas the shared strings are
    // taken over as they are.
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"X", "Y", "3.000000"}));
}

TEST(CExcelTableSource, UsedRangeNotStartingInA1)
{
    // The used range B3:C5: titles in row 3, data in rows 4 and 5, columns
    // counted from B for the data and the titles alike.
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S", "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>East</t></is></c><c r=\"C3\" t=\"inlineStr\"><is><t>North</t></is></c></row>"
                         "<row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"C4\"><v>2</v></c></row>"
                         "<row r=\"5\"><c r=\"B5\"><v>3</v></c><c r=\"C5\"><v>4</v></c></row>"}};
    std::string path = dir.Path("offset.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CExcelTableSource source(path);
    // The empty rows 1 and 2 lie outside the used range and are not counted: one title row and two
    // data rows make 3.
    EXPECT_EQ(source.GetRecordCount(), 3);
    EXPECT_EQ(ReadTableRows(source, 2, "<None>"), (Rows{{1, 2}, {3, 4}}));
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeExcel(path), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"East", "North"}));
}

TEST(CExcelTableSource, CellsWithoutReferencesAndRowsOutOfOrder)
{
    TempDir dir;
    XlsxSpec spec;
    // A row without a number is the first row here, and its cells fill A1 and B1, so 10 and 11 are
    // used up as titles. In row 3 the cell without a reference follows A3 and becomes B3.
    spec.sheets = {{"S", "<row><c><v>10</v></c><c><v>11</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\"><v>5</v></c><c><v>6</v></c></row>"
                         "<row r=\"2\"><c r=\"B2\"><v>4</v></c><c r=\"A2\"><v>3</v></c></row>"}};
    std::string path = dir.Path("loose.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CExcelTableSource source(path);
    // Row 2 comes after row 3 in the file, and B2 before A2, yet the result follows the
    // references: {3, 4} from row 2, then {5, 6} from row 3.
    EXPECT_EQ(ReadTableRows(source, 2, "<None>"), (Rows{{3, 4}, {5, 6}}));
}

TEST(CExcelTableSource, SheetWithOnlyTitles)
{
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c></row>"}};
    std::string path = dir.Path("titles.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CExcelTableSource source(path);
    // The record count includes the title row, so a sheet without data still reports 1, not 0.
    EXPECT_EQ(source.GetRecordCount(), 1);
    EXPECT_TRUE(ReadTableRows(source, 1, "<None>").empty());
}

TEST(CExcelTableSource, AnInvalidCellEndsTheDataAndIsReported)
{
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\"><v>1.2.3</v></c></row>"
                         "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"}};
    std::string path = dir.Path("bad.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CExcelTableSource source(path);
    // The rule is set by hand because this test calls ReadRecord directly, to see what each single
    // call does.
    source.SetColumnFilter(0, 1, "<None>");
    double value = 0;
    // Opening the file and reading row 2 succeed although row 3 is bad; the error waits until the
    // reading reaches that row.
    ASSERT_EQ(source.ReadRecord(&value, 0, 1, " "), 1);
    EXPECT_EQ(value, 2);
    try {
        source.ReadRecord(&value, 0, 1, " ");
        // FAIL returns from the test function, so the check after the catch block runs only when
        // the exception was thrown.
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::generic);
        const std::string text = e.what();
        // The text has to lead the user to the cell: it gives the row as the sheet numbers it, the
        // file name and the offending value. After this error the valid row 4 is not delivered
        // either.
        EXPECT_NE(text.find("row 3"), std::string::npos) << text;
        EXPECT_NE(text.find("bad.xlsx"), std::string::npos) << text;
        EXPECT_NE(text.find("'1.2.3' is not valid"), std::string::npos) << text;
    }
    // The data have ended.
    EXPECT_EQ(source.ReadRecord(&value, 0, 1, " "), 0);
}

TEST(CExcelTableSource, CellsWithAnEmptyValueAreMissing)
{
    // A cell whose value element is empty (or is only an empty inline
    // string) holds no value, whatever its type says: missing like a cell
    // without a value, its row skipped and counted under a rule, nothing
    // told, and the rows after it read on; the sheet's table reads it so too.
    struct Case {
        const char* name;
        const char* cell; // cell A3
    };
    const Case cases[] = {
        {"number, empty value", "<c r=\"A3\" s=\"12\"><v></v></c>"},
        {"number, value element closed at once", "<c r=\"A3\"><v/></c>"},
        {"typed number", "<c r=\"A3\" t=\"n\"><v></v></c>"},
        {"shared string without an index", "<c r=\"A3\" t=\"s\"><v></v></c>"},
        {"formula text", "<c r=\"A3\" t=\"str\"><f>\"\"</f><v></v></c>"},
        {"boolean", "<c r=\"A3\" t=\"b\"><v/></c>"},
        {"error", "<c r=\"A3\" t=\"e\"><v/></c>"},
        {"ISO date", "<c r=\"A3\" t=\"d\"><v></v></c>"},
        {"empty inline string", "<c r=\"A3\" t=\"inlineStr\"><is><t></t></is></c>"},
        {"inline string without its text", "<c r=\"A3\" t=\"inlineStr\"/>"},
    };
    const double M = kMissingRead;
    TempDir dir;
    for (const Case& c : cases) {
        // Adds the case name to any failure reported in this pass of the loop, including those
        // without a message of their own.
        SCOPED_TRACE(c.name);
        XlsxSpec spec;
        // The first literal is wrapped in std::string because c.cell is a plain pointer, and two
        // character pointers cannot be joined with +.
        spec.sheets = {{"S",
            std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\">")
                + c.cell + "</row><row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"}};
        const std::string path = dir.Path("empty.xlsx");
        ASSERT_TRUE(WriteXlsx(path, spec));
        // A new recorder for each case, so that the event count checked at the end covers this
        // case alone.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        // An exception is turned into a failure of this one case, and the loop goes on to the
        // remaining ones.
        try {
            CExcelTableSource blank(path);
            EXPECT_EQ(ReadTableRows(blank, 1, "<Blank>"), (Rows {{1}, {4}}));
            EXPECT_EQ(blank.GetSkippedRecordCount(), 1);
            EXPECT_EQ(blank.GetSkippedRecordLines(), std::vector<long> {3});
            CExcelTableSource none(path);
            EXPECT_EQ(ReadTableRows(none, 1, "<None>"), (Rows {{1}, {M}, {4}}));
            // The same sheet is opened a second way, by a connection string and the sheet name as
            // table name, and must give the same rows as the direct source.
            CDaoTableSource table("Excel 97;DATABASE=" + path, "S");
            ASSERT_TRUE(table.IsOpen()) << table.GetOpenError();
            EXPECT_EQ(ReadTableRows(table, 1, "<None>"), (Rows {{1}, {M}, {4}}));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not read: " << e.what();
        }
        EXPECT_EQ(host.Events().size(), 0u);
    }
}

TEST(CExcelTableSource, RefusesWhatIsNoWorkbook)
{
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* says;
    };
    // The literal supplies 8 bytes and the zeros 600 more: the start of a compound file with
    // nothing usable behind it. The case saves it as .xlsx yet expects the .xls message, so the
    // content decides the format, not the extension.
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\0'));
    const Case cases[] = {
        {"neither format", "old.xls", "anything\x01", "neither an .xlsx workbook"},
        {"damaged compound file", "old.xlsx", compound, "not a readable .xls workbook"},
        {"text, not a zip archive", "text.xlsx", "X,Y\n1,2\n", "is a text file saved under a workbook's name"},
        {"empty file", "empty.xlsx", "", "is empty"},
        {"missing file", "missing.xlsx", "", "cannot be opened"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Path(c.file);
        // The missing file must not be created at all; writing its empty bytes would turn it into
        // the empty-file case, which has a different message.
        if (std::string(c.file) != "missing.xlsx")
            dir.Write(c.file, c.bytes);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CExcelTableSource source(path);
        EXPECT_FALSE(source.IsOpen()) << c.name;
        double v;
        EXPECT_EQ(source.ReadRecord(&v, 0, 1, " "), 0) << c.name;
        // The source stays silent about a failed open and only keeps the reason in GetOpenError,
        // leaving it to the caller to tell the user.
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
        EXPECT_NE(source.GetOpenError().find(c.says), std::string::npos) << c.name << ": " << source.GetOpenError();
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeExcel(path), 0) << c.name;
    }
}

TEST(CXlsxWorkbook, RefusesDamagedParts)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> change; // part -> new bytes ("" removes it)
        const char* says;
    };
    const Case cases[] = {
        {"no workbook part", {{"xl/workbook.xml", ""}}, "no workbook part"},
        {"workbook not XML", {{"xl/workbook.xml", "<workbook><sheets>"}}, "not well-formed XML"},
        {"sheet part missing", {{"xl/worksheets/sheet1.xml", ""}}, "is missing"},
        {"cell reference beyond the sheet", {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"}}, "not valid"},
        {"row beyond the sheet", {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>"}}, "outside the largest sheet"},
        {"no sheets", {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}, "has no sheets"},
    };
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}};
    for (const Case& c : cases) {
        // The parts are built anew for each case, so a change made for one case does not carry
        // over into the next.
        auto parts = XlsxParts(spec);
        for (const auto& [part, bytes] : c.change) {
            if (bytes.empty())
                parts.erase(part);
            else
                parts[part] = bytes;
        }
        std::string path = dir.Path("damaged.xlsx");
        ASSERT_TRUE(WriteZip(path, parts));
        try {
            // Unlike CExcelTableSource, which stores an open error, Load throws it. An exception
            // of another type is not caught here and fails the test.
            CWorkbook::Load(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(CXlsxWorkbook, References)
{
    struct Case {
        const char* text;
        bool ok;
        int row, column;
    };
    // Results count from zero. AA is column 26 + 1 = 27, index 26; XFD is 24 * 676 + 6 * 26 + 4 =
    // 16384, index 16383, the last column, so XFE is refused. Row numbers run from 1 to 1048576,
    // lower-case letters are accepted, and anything after the digits is not.
    const Case cases[] = {
        {"A1", true, 0, 0},           {"Z9", true, 8, 25},   {"AA10", true, 9, 26}, {"XFD1048576", true, 1048575, 16383},
        {"XFE1", false, 0, 0},        {"A0", false, 0, 0},   {"A1048577", false, 0, 0}, {"1A", false, 0, 0},
        {"AAAA1", false, 0, 0},       {"A", false, 0, 0},    {"", false, 0, 0},     {"b2", true, 1, 1},
        {"A1x", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No valid case expects -1, so a parse that reports success without setting both values is
        // caught. For refused text the two values are not checked.
        int row = -1, column = -1;
        EXPECT_EQ(CXlsxWorkbook::ParseReference(c.text, row, column), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(column, c.column) << c.text;
        }
    }
}

TEST(CXlsxWorkbook, ReadsTheCommittedFixture)
{
    // A workbook written by another writer (tools/fixtures/make_xlsx.py):
    // two sheets with the second active, styles, a date stored as a number.
    std::string path = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/points.xlsx";
    auto book = CWorkbook::Load(path);
    EXPECT_EQ(book->GetSheetName(), "Points");
    EXPECT_EQ(book->GetRowCount(), 4);
    EXPECT_EQ(book->GetColumnCount(), 3);
    CExcelTableSource source(path);
    // The four rows counted above are one title row and these three data rows. The date arrives as
    // its plain stored number, 45000, without conversion by its style.
    EXPECT_EQ(ReadTableRows(source, 3, "<None>"), (Rows{{1.5, 2.5, 3}, {4, 5, 6}, {-7.25, 8, 45000}}));
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeExcel(path), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"X coord", "Y", "When"}));
}
