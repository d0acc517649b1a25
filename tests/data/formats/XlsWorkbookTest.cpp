// The binary ".xls" workbooks beside the ".xlsx" ones: the same workbook in
// either format gives the same cells and the same points, whichever reader
// reaches it; files that cannot be read are refused by name and reason.
// The fixtures come from tools/fixtures/make_xls.py (xlwt, openpyxl and
// Gnumeric's ssconvert).
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "data/formats/Workbook.h"
#include "platform/HostServices.h"
#include "tests/support/TableTestUtil.h"

namespace {
using Rows = std::vector<std::vector<double>>;

std::string Fixture(const char* name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + name;
}

// Rows equal to within rounding (a date's serial number from a date and
// time is the nearest double of a sum).
void ExpectRows(const Rows& actual, const Rows& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < actual.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < actual[r].size(); ++c)
            EXPECT_DOUBLE_EQ(actual[r][c], expected[r][c]) << "row " << r << " column " << c;
    }
}

// The rows of types.xls / types.xlsx (sheet "Incidents", used range C3:H7)
// without a rule: texts that are a number count as it, other texts,
// booleans, errors and empty cells are missing (kMissingRead); dates and
// times as their serial numbers, the time of day included.
constexpr double M = kMissingRead;
const Rows kTypesRows = {
    {1.5, -2, 10, 45000.0 + 18.5 / 24, M, M},
    {7.25, M, 20, 45000, M, M},
    {4, M, M, 0.25, M, 5},
    {1e10, 123456789, -0.001, 45000.5, M, M},
};
const std::vector<std::string> kTypesTitles = {"X", "Y", "2024.000000", "When", "Flag", "Note"};

// A BIFF 2 worksheet as a file of its own: records of a type and data.
std::string Biff2Worksheet()
{
    auto record = [](unsigned type, const std::string& data) {
        std::string out;
        out += static_cast<char>(type & 0xFF);
        out += static_cast<char>(type >> 8);
        out += static_cast<char>(data.size() & 0xFF);
        out += static_cast<char>(data.size() >> 8);
        return out + data;
    };
    auto cell = [](int row, int column) {
        return std::string {static_cast<char>(row), 0, static_cast<char>(column), 0, 0, 0, 0};
    };
    auto number = [&](int row, int column, double value) {
        std::string data = cell(row, column);
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        return record(0x0003, data + std::string(bytes, 8));
    };
    auto label = [&](int row, int column, const std::string& text) {
        return record(0x0004, cell(row, column) + static_cast<char>(text.size()) + text);
    };
    return record(0x0009, std::string("\x02\x00\x10\x00", 4)) + record(0x0042, std::string("\xE4\x04", 2))
        + record(0x0000, std::string("\x01\x00\x04\x00\x00\x00\x02\x00", 8)) + label(1, 0, "East")
        + label(1, 1, "North") + number(2, 0, 1.25) + number(2, 1, -3)
        + record(0x0002, cell(3, 0) + std::string("\x07\x00", 2))
        + record(0x0005, cell(3, 1) + std::string("\x01\x00", 2)) + record(0x000A, "");
}
} // namespace

TEST(CXlsWorkbook, TheSameCellsAsTheXlsxWorkbookOfTheSameData)
{
    auto xls = CWorkbook::Load(Fixture("types.xls"));
    auto xlsx = CWorkbook::Load(Fixture("types.xlsx"));
    for (const CWorkbook* book : {xls.get(), xlsx.get()}) {
        // The active sheet is the second; its used range starts at C3.
        EXPECT_EQ(book->GetSheetNames(), (std::vector<std::string> {"Readme", "Incidents"}));
        EXPECT_EQ(book->GetSheetIndex(), 1);
        EXPECT_EQ(book->GetSheetName(), "Incidents");
        EXPECT_EQ(book->GetFirstRow(), 2);
        EXPECT_EQ(book->GetFirstColumn(), 2);
        EXPECT_EQ(book->GetRowCount(), 5);
        EXPECT_EQ(book->GetColumnCount(), 6);
        EXPECT_EQ(book->GetTitles(), kTypesTitles);
    }
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 6; ++c) {
            const CWorkbookCell* a = xls->GetCell(r, c);
            const CWorkbookCell* b = xlsx->GetCell(r, c);
            ASSERT_EQ(a == nullptr, b == nullptr) << "row " << r << " column " << c;
            if (!a)
                continue;
            EXPECT_EQ(a->kind, b->kind) << "row " << r << " column " << c;
            EXPECT_DOUBLE_EQ(a->number, b->number) << "row " << r << " column " << c;
            EXPECT_EQ(xls->GetText(*a), xlsx->GetText(*b)) << "row " << r << " column " << c;
        }
    }
    // The cells that the FreeXL library alone would read otherwise.
    EXPECT_EQ(xls->GetCell(1, 4)->kind, CWorkbookCell::Boolean);
    EXPECT_EQ(xls->GetText(*xls->GetCell(1, 4)), "TRUE");
    EXPECT_EQ(xls->GetCell(3, 4)->kind, CWorkbookCell::Error);
    EXPECT_EQ(xls->GetText(*xls->GetCell(3, 4)), "#N/A");
    EXPECT_EQ(xls->GetText(*xls->GetCell(4, 4)), "#DIV/0!");
    EXPECT_EQ(xls->GetCell(3, 2)->kind, CWorkbookCell::Empty) << "a cell with a format only";
    EXPECT_EQ(xls->GetCell(3, 1), nullptr) << "a cell the sheet does not list";
}

TEST(CXlsWorkbook, TheSamePointsThroughEveryReader)
{
    struct Case {
        const char* file;
        int columns;
        Rows rows;
        std::vector<std::string> titles;
        int activeSheet;
    };
    const Rows points = {{1.5, 2.5, 3}, {4, 5, 6}, {-7.25, 8, 45000}};
    const std::vector<std::string> pointTitles = {"X coord", "Y", "When"};
    const Case cases[] = {
        {"points.xlsx", 3, points, pointTitles, 1},
        {"points.xls", 3, points, pointTitles, 1}, // BIFF 8, xlwt
        {"points_biff5.xls", 3, points, pointTitles, 0}, // BIFF 5, ssconvert
        {"types.xlsx", 6, kTypesRows, kTypesTitles, 1},
        {"types.xls", 6, kTypesRows, kTypesTitles, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        // Type code 7: the workbook as an input file.
        CExcelTableSource source(path);
        ASSERT_TRUE(source.IsOpen());
        EXPECT_EQ(source.GetRecordCount(), static_cast<long>(c.rows.size()) + 1);
        ExpectRows(ReadTableRows(source, c.columns, "<None>"), c.rows);
        CDataFileInfo info;
        ASSERT_EQ(info.DescribeExcel(path), 1);
        EXPECT_EQ(info.m_columnNames, c.titles);
        CExcelColumnReader titles;
        ASSERT_TRUE(titles.Read(path));
        EXPECT_EQ(titles.GetCount(), c.columns);

        // Type code 6 with an Excel connect string: the active sheet as a table.
        const std::string connect = "Excel 97;DATABASE=" + path;
        auto book = CWorkbook::Load(path);
        EXPECT_EQ(book->GetSheetIndex(), c.activeSheet);
        EXPECT_EQ(book->GetSheetName(), c.columns == 6 ? "Incidents" : "Points");
        CDataFileInfo table;
        ASSERT_EQ(table.DescribeDaoTable(connect, book->GetSheetName()), 1) << table.GetDescribeError();
        EXPECT_EQ(table.m_tableNames, book->GetSheetNames());
        EXPECT_EQ(table.m_tableIndex, c.activeSheet);
        EXPECT_EQ(table.m_columnNames, c.titles);
        CDaoTableSource dao(connect, book->GetSheetName());
        ASSERT_TRUE(dao.IsOpen());
        ExpectRows(ReadTableRows(dao, c.columns, "<None>"), c.rows);
        EXPECT_EQ(host.Count("message"), 0);
    }
}

TEST(CXlsWorkbook, MissingValueRulesSeeTheSameCells)
{
    for (const char* file : {"types.xls", "types.xlsx"}) {
        SCOPED_TRACE(file);
        // The blank rule drops rows with an empty cell in a selected column:
        // with columns C, E and F selected, the row whose E has a format only.
        CExcelTableSource source(Fixture(file));
        source.SetColumnFilter(0, 6, "<Blank>");
        source.SetColumnFilter(2, 6, "<Blank>");
        source.SetColumnFilter(3, 6, "<Blank>");
        std::vector<double> values(6, -1.0);
        Rows rows;
        while (source.ReadRecord(values.data(), 0, 6, " "))
            rows.push_back({values[0], values[2], values[3]});
        ExpectRows(rows, (Rows {{1.5, 10, 45000.0 + 18.5 / 24}, {7.25, 20, 45000}, {1e10, -0.001, 45000.5}}));
    }
}

TEST(CXlsWorkbook, APrimaryDataSetFromEitherFormat)
{
    // X, Y and the time from the date column, X and Y with the blank rule,
    // which drops the row whose Y is a text ("abc") and the one without Y.
    auto points = [](const char* file) {
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeExcel(Fixture(file)), 1) << file;
        CInputFileSet files;
        files.AddFile(&info);
        files.SetVariable(VAR_X, 0, 0, "<Blank>");
        files.SetVariable(VAR_Y, 0, 1, "<Blank>");
        files.SetVariable(VAR_TIME, 0, 3, "<None>");
        CMultiFileSource source(files, 0, 0, 1, 1);
        CPointSet set(source);
        Rows rows;
        for (const CDataPoint& p : set.Points())
            rows.push_back({p.x, p.y, p.time});
        return rows;
    };
    const Rows xls = points("types.xls");
    ExpectRows(xls, points("types.xlsx"));
    ExpectRows(xls, (Rows {{1.5, -2, 45000.0 + 18.5 / 24}, {1e10, 123456789, 45000.5}}));
}

TEST(CXlsWorkbook, ABiff2WorksheetFile)
{
    TempDir dir;
    const std::string path = dir.Write("old.xls", Biff2Worksheet());
    auto book = CWorkbook::Load(path);
    EXPECT_EQ(book->GetSheetNames().size(), 1u);
    EXPECT_EQ(book->GetFirstRow(), 1);
    EXPECT_EQ(book->GetRowCount(), 3);
    EXPECT_EQ(book->GetTitles(), (std::vector<std::string> {"East", "North"}));
    CExcelTableSource source(path);
    EXPECT_EQ(ReadTableRows(source, 2, "<None>"), (Rows {{1.25, -3}, {7, M}}));
    EXPECT_EQ(book->GetCell(2, 1)->kind, CWorkbookCell::Boolean);
}

TEST(CXlsWorkbook, RefusesWhatCannotBeRead)
{
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* says;
    };
    const std::string points = FileBytes(Fixture("points.xls"));
    ASSERT_GT(points.size(), 4096u);
    std::string badFat = points;
    for (std::size_t i = 0x4C; i < 0x4C + 4; ++i)
        badFat[i] = '\x7F'; // the sector table's sector lies beyond the file
    // A shared text ("b") whose length says 65531 wide characters: FreeXL
    // would copy that many from a record that holds a few.
    std::string longText = FileBytes(Fixture("types.xls"));
    ASSERT_EQ(longText.substr(1834, 4), std::string("\x01\x00\x00\x62", 4));
    longText.replace(1834, 3, "\xFB\xFF\x01");
    // The sheet "Incidents" said to begin two bytes into a record: FreeXL
    // would read records from there.
    std::string misplaced = FileBytes(Fixture("types.xls"));
    ASSERT_EQ(misplaced.substr(1717, 6), std::string("\x85\x00\x11\x00\x8c\x06", 6));
    misplaced[1721] = '\x8e';
    // The compound file's first entry says its name is 8,982 bytes long.
    std::string longName = FileBytes(Fixture("points_biff5.xls"));
    ASSERT_EQ(longName.substr(4160, 2), std::string("\x16\x00", 2));
    longName[4161] = '\x23';
    const Case cases[] = {
        {"a text longer than its record", "long.xls", longText, "its table of texts is damaged"},
        {"a name longer than its entry", "name.xls", longName, "its compound-file structure is damaged"},
        {"a sheet inside a record", "misplaced.xls", misplaced, "a sheet's position in the workbook is damaged"},
        {"truncated to its header", "short.xls", points.substr(0, 600), "not a readable .xls workbook"},
        {"truncated in its stream", "half.xls", points.substr(0, points.size() / 2), "not a readable .xls workbook"},
        {"damaged sector table", "fat.xls", badFat, "not a readable .xls workbook"},
        {"encrypted", "encrypted.xls", FileBytes(Fixture("encrypted.xls")), "protected by a password"},
        {"a sheet without a used range", "empty.xls", FileBytes(Fixture("empty_sheet.xls")),
            "is empty (it has no used range"},
        {"a web page saved as .xls", "page.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>",
            "a web page"},
        {"delimited text saved as .xls", "text.xls", "X\tY\r\n1\t2\r\n", "Describe it as delimited text"},
        {"something else", "other.xls", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
            "neither an .xlsx workbook"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.file, c.bytes);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CExcelTableSource source(path);
        EXPECT_FALSE(source.IsOpen());
        double value = 0;
        EXPECT_EQ(source.ReadRecord(&value, 0, 1, " "), 0);
        EXPECT_EQ(host.Events().size(), 0u);
        const std::string text = source.GetOpenError();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeExcel(path), 0);
        EXPECT_NE(info.GetDescribeError().find(c.says), std::string::npos) << info.GetDescribeError();
        try {
            auto store = CTableStore::Open("Excel 5.0;DATABASE=" + path);
            store->OpenCursor(store->GetTableNames().at(0));
            ADD_FAILURE() << "no error";
        } catch (const CTableStoreException& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(CWorkbookTableStore, SheetsAreTables)
{
    auto store = CTableStore::Open("Excel 4.0;DATABASE=" + Fixture("types.xls"));
    EXPECT_EQ(store->GetTableNames(), (std::vector<std::string> {"Readme", "Incidents"}));
    EXPECT_EQ(store->GetFieldNames("Incidents"), kTypesTitles);
    // A sheet that is not the active one is a table too.
    EXPECT_EQ(store->GetFieldNames("Readme"), (std::vector<std::string> {"the data are on the sheet Incidents"}));
    auto readme = store->OpenCursor("Readme");
    EXPECT_FALSE(readme->Fetch()) << "a title row only";

    auto cursor = store->OpenCursor("Incidents");
    ASSERT_EQ(cursor->GetFieldCount(), 6);
    Rows rows;
    while (cursor->Fetch()) {
        std::vector<double> row;
        for (int f = 0; f < 6; ++f)
            row.push_back(WithMissingRead({cursor->GetDouble(f)})[0]);
        EXPECT_TRUE(std::isnan(cursor->GetDouble(6))) << "a field outside the row";
        rows.push_back(row);
    }
    ExpectRows(rows, kTypesRows);

    struct Case {
        std::string source;
        std::string table;
        const char* says;
    };
    const Case cases[] = {
        {"Excel 97;DATABASE=", "", "names no DATABASE workbook"},
        {"Excel 3.0;DATABASE=" + Fixture("types.xls"), "Nowhere", "has no sheet 'Nowhere'"},
        {"Excel 97;DATABASE=" + Fixture("missing.xls"), "", "cannot be opened"},
    };
    for (const Case& c : cases) {
        try {
            auto opened = CTableStore::Open(c.source);
            opened->GetFieldNames(c.table);
            ADD_FAILURE() << c.source << ": no error";
        } catch (const CTableStoreException& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}
