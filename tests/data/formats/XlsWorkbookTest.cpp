// The binary ".xls" workbooks beside the ".xlsx" ones: the same workbook in
// either format gives the same cells and the same points, whichever reader
// reaches it; files that cannot be read are refused by name and reason.
// The fixtures come from tools/fixtures/make_xls.py (xlwt, openpyxl and
// Gnumeric's ssconvert), tools/fixtures/make_biff_streams.py (BIFF 2 to 4
// streams written record by record) and tools/fixtures/make_codepage_sheets.py
// (a sheet per code page, with the code page's own texts); the values kept
// for those that an earlier reader did not read are xlrd's
// (tools/verify/xls_reference.py). Other BIFF 5 and 8 workbooks are written
// here record by record (CBiffBook).
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "data/formats/Workbook.h"
#include "data/formats/WorkbookCache.h"
#include "data/formats/XlsWorkbook.h"
#include "platform/HostServices.h"
#include "tests/support/CompoundFile.h"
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
// A BIFF 3 worksheet as a file of its own whose CODEPAGE record names
// `codePage`, with one text cell (A1) of the given bytes.
std::string Biff3TextWorksheet(unsigned codePage, const std::string& text)
{
    auto record = [](unsigned type, const std::string& data) {
        const char header[] = {static_cast<char>(type & 0xFF), static_cast<char>(type >> 8),
            static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8)};
        return std::string(header, 4) + data;
    };
    const char page[] = {static_cast<char>(codePage & 0xFF), static_cast<char>(codePage >> 8)};
    const char length[] = {static_cast<char>(text.size()), 0};
    return record(0x0209, std::string("\x00\x00\x10\x00\x00\x00", 6)) + record(0x0042, std::string(page, 2))
        + record(0x0200, std::string("\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 10))
        + record(0x0204, std::string(6, '\0') + std::string(length, 2) + text) + record(0x000A, "");
}
// A BIFF 5 or BIFF 8 workbook of one worksheet ("Sheet1"), written record
// by record and packed into a compound file.
class CBiffBook {
public:
    explicit CBiffBook(int version) : m_version(version) { }

    static std::string Record(unsigned type, const std::string& data)
    {
        return U16(type) + U16(static_cast<unsigned>(data.size())) + data;
    }
    static std::string U16(unsigned value)
    {
        return std::string {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
    }
    static std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }
    static std::string F64(double value)
    {
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        return std::string(bytes, 8);
    }

    // DIMENSIONS: the first row and column, and one past the last.
    std::string Dimensions(unsigned row0, unsigned row1, unsigned column0, unsigned column1) const
    {
        return Record(0x0200,
            (m_version == 8 ? U32(row0) + U32(row1) : U16(row0) + U16(row1)) + U16(column0) + U16(column1) + U16(0));
    }
    std::string Number(unsigned row, unsigned column, double value) const
    {
        return Record(0x0203, Cell(row, column) + F64(value));
    }
    // LABEL of 8-bit characters (BIFF 8: compressed UTF-16, that is Latin-1).
    std::string Label(unsigned row, unsigned column, const std::string& bytes) const
    {
        return Record(0x0204,
            Cell(row, column) + U16(static_cast<unsigned>(bytes.size())) + (m_version == 8 ? std::string(1, '\0') : "")
                + bytes);
    }
    // A formula whose last result is a text: FORMULA, then STRING with the
    // text's first part and CONTINUE records with the rest, each as long as
    // the format lets it be. BIFF 8: `text` is Latin-1; with `wideRest` the
    // CONTINUE records hold it as UTF-16 (each record's flags byte says so).
    std::string FormulaText(unsigned row, unsigned column, const std::string& text, bool wideRest = false) const
    {
        const std::string formula = Record(
            0x0006, Cell(row, column) + std::string(6, '\0') + U16(0xFFFF) + U16(0) + U32(0) + U16(3) + "\x1E\x01\x00");
        const std::size_t limit = m_version == 8 ? 8224 : 2080;
        std::string first = U16(static_cast<unsigned>(text.size())) + (m_version == 8 ? std::string(1, '\0') : "");
        const std::size_t head = std::min(text.size(), limit - first.size());
        std::string out = formula + Record(0x0207, first + text.substr(0, head));
        for (std::size_t at = head; at < text.size();) {
            std::string piece;
            if (m_version == 8 && wideRest) {
                const std::size_t take = std::min(text.size() - at, (limit - 1) / 2);
                piece = "\x01";
                for (std::size_t i = 0; i < take; ++i)
                    piece += std::string(1, text[at + i]) + '\0';
                at += take;
            } else {
                const std::size_t take = std::min(text.size() - at, limit - (m_version == 8 ? 1 : 0));
                piece = (m_version == 8 ? std::string(1, '\0') : "") + text.substr(at, take);
                at += take;
            }
            out += Record(0x003C, piece);
        }
        return out;
    }
    // The workbook: its globals (with a CODEPAGE record when `codePage` is
    // not 0) and the worksheet of the records.
    std::string Workbook(const std::string& sheetRecords, unsigned codePage = 0) const
    {
        const std::string bofData = U16(m_version == 8 ? 0x0600 : 0x0500);
        auto bof = [&](unsigned kind) {
            return Record(
                0x0809, bofData + U16(kind) + U16(0x0DBB) + U16(0x07CC) + (m_version == 8 ? U32(0) + U32(6) : ""));
        };
        const std::string name = "Sheet1";
        auto boundSheet = [&](uint32_t position) {
            return Record(0x0085,
                U32(position) + std::string(2, '\0') + static_cast<char>(name.size())
                    + (m_version == 8 ? std::string(1, '\0') : "") + name);
        };
        std::string globals = bof(0x0005);
        if (codePage != 0)
            globals += Record(0x0042, U16(codePage));
        const std::size_t position = globals.size() + boundSheet(0).size() + 4;
        globals += boundSheet(static_cast<uint32_t>(position)) + Record(0x000A, "");
        return PackCompoundFile(globals + bof(0x0010) + sheetRecords + Record(0x000A, ""));
    }

private:
    static std::string Cell(unsigned row, unsigned column) { return U16(row) + U16(column) + U16(0); }
    int m_version;
};

// Sets a file's time of last change of data `seconds` before now (a file
// changed in the last two seconds is not kept).
void AgeFile(const std::string& path, long seconds)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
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

// BIFF 2, 3 and 4 worksheets written as files of their own, with and
// without a CODEPAGE record (FreeXL refused those without one): numbers as
// NUMBER, RK and BIFF 2's INTEGER cells, texts (Windows-1252 when no code
// page is named), a blank cell and a boolean. The values are xlrd's.
TEST(CXlsWorkbook, Biff2To4WorksheetsWithAndWithoutACodePage)
{
    for (const char* file : {"biff2.xls", "biff2_cp.xls", "biff3.xls", "biff3_cp.xls", "biff4.xls", "biff4_cp.xls"}) {
        SCOPED_TRACE(file);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        std::unique_ptr<CWorkbook> book;
        ASSERT_NO_THROW(book = CWorkbook::Load(Fixture(file)));
        EXPECT_EQ(book->GetSheetNames(), (std::vector<std::string> {"Worksheet"}));
        EXPECT_EQ(book->GetFirstRow(), 0);
        EXPECT_EQ(book->GetFirstColumn(), 0);
        EXPECT_EQ(book->GetRowCount(), 5);
        EXPECT_EQ(book->GetColumnCount(), 3);
        EXPECT_EQ(book->GetTitles(),
            (std::vector<std::string> {"East", "North",
                "Gr\xC3\xB6\xC3\x9F"
                "e"}));
        struct Cell {
            int row, column;
            CWorkbookCell::Kind kind;
            double number;
            const char* text;
        };
        const Cell cells[] = {
            {1, 0, CWorkbookCell::Number, 1.25, ""},
            {1, 1, CWorkbookCell::Number, -3, ""},
            {1, 2, CWorkbookCell::Number, 7, ""},
            {2, 0, CWorkbookCell::Empty, 0, ""},
            {2, 1, CWorkbookCell::Number, 4.5, ""},
            {2, 2, CWorkbookCell::Number, 100, ""},
            {3, 0, CWorkbookCell::Number, 2, ""},
            {3, 1, CWorkbookCell::Text, 0, "note"},
            {3, 2, CWorkbookCell::Number, 0.5, ""},
            {4, 0, CWorkbookCell::Number, -1.5, ""},
            {4, 1, CWorkbookCell::Number, 65535, ""},
            {4, 2, CWorkbookCell::Boolean, 0, "TRUE"},
        };
        for (const Cell& c : cells) {
            const CWorkbookCell* cell = book->GetCell(c.row, c.column);
            ASSERT_NE(cell, nullptr) << "row " << c.row << " column " << c.column;
            EXPECT_EQ(cell->kind, c.kind) << "row " << c.row << " column " << c.column;
            EXPECT_EQ(cell->number, c.number) << "row " << c.row << " column " << c.column;
            EXPECT_EQ(book->GetText(*cell), c.text) << "row " << c.row << " column " << c.column;
        }
        // The first column through the reader of type code 7 with the blank
        // rule: the row without a value there is left out.
        CExcelTableSource source(Fixture(file));
        ASSERT_TRUE(source.IsOpen());
        EXPECT_EQ(ReadTableRows(source, 1, "<Blank>"), (Rows {{1.25}, {2}, {-1.5}}));
        EXPECT_EQ(host.Count("message"), 0);
    }
}

// Texts of the older formats in the code page their CODEPAGE record names,
// single-byte and double-byte; a code page that cannot be converted is a
// reason to refuse.
TEST(CXlsWorkbook, TextsInTheirCodePage)
{
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::string text; // UTF-8; empty when the file is refused
    };
    const Case cases[] = {
        {1252, "Caf\xE9", "Caf\xC3\xA9"},
        {1251, "\xCA\xF0\xE0\xE6\xE8", "\xD0\x9A\xD1\x80\xD0\xB0\xD0\xB6\xD0\xB8"}, // "Кражи"
        {10000, "\x8A\x9F", "\xC3\xA4\xC3\xBC"}, // Mac Roman "äü"
        {932, "\x93\x8C\x8B\x9E", "\xE6\x9D\xB1\xE4\xBA\xAC"}, // Shift-JIS "東京"
        {65001, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // UTF-8 "été"
        {9999, "abc", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string path
            = dir.Write("cp" + std::to_string(c.codePage) + ".xls", Biff3TextWorksheet(c.codePage, c.bytes));
        if (c.text.empty()) {
            try {
                CWorkbook::Load(path);
                ADD_FAILURE() << "no error";
            } catch (const CWorkbookError& e) {
                EXPECT_NE(std::string(e.what()).find("in a character set that cannot be converted"), std::string::npos)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            continue;
        }
        auto book = CWorkbook::Load(path);
        EXPECT_EQ(book->GetTitles(), (std::vector<std::string> {c.text}));
    }
}

// A BIFF 8 workbook whose CODEPAGE record says Mac Roman, as Excel for the
// Mac writes it, with four sheets whose names hold non-ASCII letters:
// FreeXL listed none of them ("finds none of its 4 sheet(s)"). Every sheet
// reads, the third (active) one by default. The values are xlrd's.
TEST(CXlsWorkbook, SheetsWithNonAsciiNamesUnderAMacCodePage)
{
    const std::string path = Fixture("mac_sheets.xls");
    const std::vector<std::string> names = {"Einbr\xC3\xBC"
                                            "che",
        "Diebst\xC3\xA4hle", "D\xC3\xA9lits", "\xC3\x96l & Gas"};
    const Rows rows[]
        = {{{1.5, 2.5}, {3, 4}}, {{10, 20}, {30, 40.25}}, {{-1, -2}, {5.5, 6.5}}, {{100, 200}, {300, 400}}};
    auto book = CWorkbook::Load(path);
    EXPECT_EQ(book->GetSheetNames(), names);
    EXPECT_EQ(book->GetSheetIndex(), 2);
    for (int sheet = 0; sheet < 4; ++sheet) {
        SCOPED_TRACE(sheet);
        auto one = CWorkbook::Load(path, sheet);
        EXPECT_EQ(one->GetSheetName(), names[static_cast<std::size_t>(sheet)]);
        EXPECT_EQ(one->GetTitles(), (std::vector<std::string> {"X", "Y"}));
        Rows read;
        for (int r = 1; r < one->GetRowCount(); ++r)
            read.push_back({one->GetNumber(one->GetCell(r, 0)), one->GetNumber(one->GetCell(r, 1))});
        EXPECT_EQ(read, rows[sheet]);
    }
    CExcelTableSource source(path);
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(ReadTableRows(source, 2, "<Blank>"), rows[2]);
    // Each sheet a table of the workbook as a database.
    auto store = CTableStore::Open("Excel 97;DATABASE=" + path);
    EXPECT_EQ(store->GetTableNames(), names);
    auto cursor = store->OpenCursor(names[3]);
    ASSERT_TRUE(cursor->Fetch());
    EXPECT_EQ(cursor->GetDouble(0), 100);
    EXPECT_EQ(cursor->GetDouble(1), 200);
}

// A formatted blank cell one row past the sheet's DIMENSIONS record is no
// reason to refuse the workbook (the old reader said "a cell lies outside its
// sheet's dimensions"), and no more is a cell with a value there.
TEST(CXlsWorkbook, AFormattedBlankCellPastTheDimensions)
{
    const std::string path = Fixture("blank_past_dimensions.xls");
    auto book = CWorkbook::Load(path);
    EXPECT_EQ(book->GetTitles(), (std::vector<std::string> {"X", "Y", "W"}));
    ASSERT_NE(book->GetCell(4, 1), nullptr);
    EXPECT_EQ(book->GetCell(4, 1)->kind, CWorkbookCell::Empty);
    // The values are xlrd's; the blank row falls to the blank rule.
    CExcelTableSource source(path);
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(ReadTableRows(source, 3, "<Blank>"), (Rows {{1, 2, 3}, {4.5, 5.5, 6}, {7, 8, 9.25}}));

    // points.xls with its sheet "Points" (A1:C4) said to hold three rows:
    // its last row of values is read all the same.
    std::string shorter = FileBytes(Fixture("points.xls"));
    const std::string dimensions("\x00\x02\x0E\x00\x00\x00\x00\x00\x04\x00\x00\x00", 12);
    const std::size_t at = shorter.find(dimensions);
    ASSERT_NE(at, std::string::npos);
    shorter[at + 8] = '\x03';
    TempDir dir;
    CExcelTableSource points(dir.Write("outside.xls", shorter));
    ASSERT_TRUE(points.IsOpen()) << points.GetOpenError();
    ExpectRows(ReadTableRows(points, 3, "<None>"), (Rows {{1.5, 2.5, 3}, {4, 5, 6}, {-7.25, 8, 45000}}));
}

// Writers that store a DIMENSIONS record smaller than the cells it should
// span (rows 0-1 and columns 0-1 with cells up to D4; column A and rows 0-1
// with cells down to A4): the used range is what the cells span. A record
// whose text runs past its end is still refused.
TEST(CXlsWorkbook, ADimensionsRecordSmallerThanTheCells)
{
    struct Case {
        const char* name;
        int version;
        unsigned columns; // one past the last column DIMENSIONS gives
        unsigned lastColumn; // the last column of the cells
    };
    const Case cases[] = {
        {"BIFF 5, rows 0-1 and columns 0-1", 5, 2, 3},
        {"BIFF 8, rows 0-1 and columns 0-1", 8, 2, 3},
        {"BIFF 8, column 0 alone", 8, 1, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBiffBook book(c.version);
        std::string cells = book.Dimensions(0, 2, 0, c.columns) + book.Label(0, 0, "X");
        if (c.lastColumn > 0)
            cells += book.Label(0, c.lastColumn, "Y");
        for (unsigned row = 1; row < 4; ++row) {
            cells += book.Number(row, 0, row * 1.5);
            if (c.lastColumn > 0)
                cells += book.Number(row, c.lastColumn, -static_cast<double>(row));
        }
        const std::string path = dir.Write("small.xls", book.Workbook(cells));
        std::unique_ptr<CWorkbook> read;
        ASSERT_NO_THROW(read = CWorkbook::Load(path));
        EXPECT_EQ(read->GetRowCount(), 4);
        EXPECT_EQ(read->GetColumnCount(), static_cast<int>(c.lastColumn) + 1);
        CExcelTableSource source(path);
        ASSERT_TRUE(source.IsOpen()) << source.GetOpenError();
        if (c.lastColumn > 0)
            ExpectRows(ReadTableRows(source, 4, "<None>"), (Rows {{1.5, M, M, -1}, {3, M, M, -2}, {4.5, M, M, -3}}));
        else
            ExpectRows(ReadTableRows(source, 1, "<None>"), (Rows {{1.5}, {3}, {4.5}}));
    }
    // A label whose length says more characters than its record holds.
    const CBiffBook book(8);
    std::string label = book.Label(1, 0, "abc");
    label[10] = '\x09';
    try {
        CWorkbook::Load(dir.Write("past.xls", book.Workbook(book.Dimensions(0, 2, 0, 1) + label)));
        ADD_FAILURE() << "no error";
    } catch (const CWorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find("a record's texts or sizes run past its end"), std::string::npos)
            << e.what();
    }
}

// A formula's text result longer than a record holds goes on in CONTINUE
// records after its STRING record (BIFF 8 with a flags byte at the start of
// each, here switching to UTF-16; BIFF 5 as bytes of the code page): it is
// read whole, and a number after 9,000 blanks is that number.
TEST(CXlsWorkbook, AFormulaTextContinuedInContinueRecords)
{
    const std::string blanks(9000, ' ');
    const std::string cyrillic = std::string(2500, 'x') + "\xCA\xF0\xE0\xE6\xE8"; // "Кражи" in code page 1251
    const std::string cyrillicUtf8 = std::string(2500, 'x') + "\xD0\x9A\xD1\x80\xD0\xB0\xD0\xB6\xD0\xB8";
    struct Case {
        const char* name;
        int version;
        std::string text;
        bool wideRest;
        unsigned codePage;
        std::string read;
        double number; // what the cell counts as
    };
    const Case cases[] = {
        {"BIFF 8, Latin-1 throughout", 8, blanks + "2160000", false, 0, blanks + "2160000", 2160000},
        {"BIFF 8, UTF-16 after the first record", 8, blanks + "-12.5", true, 0, blanks + "-12.5", -12.5},
        {"BIFF 5, code page 1251", 5, cyrillic, false, 1251, cyrillicUtf8, kMissingRead},
        {"BIFF 5, a number", 5, std::string(5000, ' ') + "7", false, 0, std::string(5000, ' ') + "7", 7},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBiffBook book(c.version);
        const std::string cells = book.Dimensions(0, 5, 0, 1) + book.Label(0, 0, "X") + book.Number(1, 0, 1)
            + book.Number(2, 0, 2) + book.FormulaText(3, 0, c.text, c.wideRest) + book.Number(4, 0, 4);
        ASSERT_GT(cells.size(), c.version == 8 ? 8228u : 2084u) << "the text goes on in CONTINUE records";
        const std::string path = dir.Write("formula.xls", book.Workbook(cells, c.codePage));
        auto read = CWorkbook::Load(path);
        const CWorkbookCell* cell = read->GetCell(3, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, CWorkbookCell::Text);
        EXPECT_EQ(read->GetText(*cell).size(), c.read.size());
        EXPECT_TRUE(read->GetText(*cell) == c.read) << "the text read differs";
        CExcelTableSource source(path);
        ASSERT_TRUE(source.IsOpen()) << source.GetOpenError();
        ExpectRows(ReadTableRows(source, 1, "<None>"), (Rows {{1}, {2}, {c.number}, {4}}));
    }
}

// A BIFF 4 workbook of several sheets (.xlw), laid out as a spreadsheet
// program saves one: each sheet's substream follows a SHEETHDR record that
// names it in the workbook's code page, all of them inside the globals
// substream, whose EOF is the file's last record; a chart among them is no
// table. Its BOUNDSHEET records hold a name alone. The same workbook with the
// globals' EOF before the sheets reads the same.
TEST(CXlsWorkbook, ABiff4WorkbookOfSeveralSheets)
{
    const std::string saved = Fixture("biff4_workbook.xlw");
    // The globals' EOF moved to where SHEETSOFFSET says the sheets begin.
    const std::string bytes = FileBytes(saved);
    ASSERT_GT(bytes.size(), 40u);
    ASSERT_EQ(bytes.substr(bytes.size() - 4), std::string("\x0A\x00\x00\x00", 4));
    std::size_t sheetsAt = 0;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const unsigned type = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        const std::size_t length = static_cast<unsigned char>(bytes[at + 2])
            | static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 3])) << 8;
        if (type == 0x008E) {
            std::memcpy(&sheetsAt, bytes.data() + at + 4, 4);
            break;
        }
        at += 4 + length;
    }
    ASSERT_GT(sheetsAt, 0u);
    ASSERT_EQ(bytes[sheetsAt], '\x8F') << "SHEETSOFFSET names the first SHEETHDR record";
    TempDir dir;
    const std::string globalsFirst = dir.Write("globals_first.xlw",
        bytes.substr(0, sheetsAt) + std::string("\x0A\x00\x00\x00", 4)
            + bytes.substr(sheetsAt, bytes.size() - 4 - sheetsAt));
    const std::vector<std::string> names = {"Einbr\xC3\xBC"
                                            "che",
        "Stra\xC3\x9F"
        "e"};
    for (const std::string& path : {saved, globalsFirst}) {
        SCOPED_TRACE(path);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        auto first = CWorkbook::Load(path);
        EXPECT_EQ(first->GetSheetNames(), names);
        EXPECT_EQ(first->GetSheetIndex(), 0) << "no sheet is recorded as active: the first";
        EXPECT_EQ(first->GetTitles(), (std::vector<std::string> {"X", "Y"}));
        EXPECT_EQ(first->GetRowCount(), 3);
        auto second = CWorkbook::Load(path, 1);
        EXPECT_EQ(second->GetSheetName(), names[1]);
        EXPECT_EQ(second->GetFirstRow(), 1);
        EXPECT_EQ(second->GetFirstColumn(), 1);
        EXPECT_EQ(second->GetTitles(), (std::vector<std::string> {"East", "North"}));
        try {
            CWorkbook::Load(path, 2);
            ADD_FAILURE() << "no error";
        } catch (const CWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find("has no sheet 3"), std::string::npos) << e.what();
        }
        // As an input file (its first sheet) and as a database of two tables.
        CExcelTableSource source(path);
        ASSERT_TRUE(source.IsOpen()) << source.GetOpenError();
        ExpectRows(ReadTableRows(source, 2, "<None>"), (Rows {{1.5, 2.5}, {3, 4}}));
        for (const char* connect : {"Excel 4.0;DATABASE=", "Excel 97;DATABASE="}) {
            auto store = CTableStore::Open(connect + path);
            EXPECT_EQ(store->GetTableNames(), names) << connect;
            auto cursor = store->OpenCursor(names[1]);
            ASSERT_TRUE(cursor->Fetch()) << connect;
            EXPECT_EQ(cursor->GetDouble(0), 10);
            EXPECT_EQ(cursor->GetDouble(1), -20.25);
            EXPECT_FALSE(cursor->Fetch());
        }
        EXPECT_EQ(host.Count("message"), 0);
    }
}

// Workbooks that spreadsheet programs wrote, shipped by Debian packages
// (tests/fixtures/real/xls/): a BIFF 4 worksheet of formulas' results
// (astap), a BIFF 5 workbook of two sheets (Spreadsheet-ParseExcel) and a
// BIFF 8 workbook of four (DBD-Excel). Each sheet's numbers, column by
// column, are those xlrd reads (tools/verify/xls_real_reference.py).
TEST(CXlsWorkbook, RealWorkbooksOfBiff4To8)
{
    struct Column {
        int column; // absolute, from 0
        int count;
        double sum;
    };
    struct Sheet {
        std::string name;
        std::vector<Column> numbers;
    };
    struct Book {
        const char* file;
        std::vector<Sheet> sheets;
    };
    const Book books[] = {
        {"astap_1476_areas.xls",
            {{"Worksheet",
                {{3, 37, 671.1428571428571}, {4, 37, 3.552713678800501e-15}, {7, 37, 2952.0},
                    {8, 34, 200.72880830920502}, {9, 34, 200.72880830920502}, {11, 35, 174.85714285714286},
                    {15, 34, 1557.101626018554}, {16, 34, 1557.101626018554}, {17, 34, 1558.6711041043625}}}}},
        {"parseexcel_Test95.xls",
            {{"Sheet1-ASC", {{1, 7, 12471652976.080246}}}, {"Sheet1-ASC (2)", {{1, 5, 2517286.0702469}}}}},
        {"dbd_excel_dbdtest.xls",
            {{"DEL_TEST", {{0, 1, 1.0}, {3, 1, 37.0}}}, {"TEST", {{0, 3, 6.0}, {3, 3, 2075.0}}},
                {"TEST_V", {{1, 3, 6.0}, {4, 3, 2075.0}}}, {"TEST_JAPAN", {{0, 3, 6.0}, {3, 3, 2075.0}}}}},
    };
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    for (const Book& book : books) {
        const std::string path = std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/xls/" + book.file;
        std::vector<std::string> names;
        for (const Sheet& sheet : book.sheets)
            names.push_back(sheet.name);
        for (std::size_t i = 0; i < book.sheets.size(); ++i) {
            SCOPED_TRACE(std::string(book.file) + " sheet " + std::to_string(i));
            auto workbook = CWorkbook::Load(path, static_cast<int>(i));
            EXPECT_EQ(workbook->GetSheetNames(), names);
            std::map<int, std::pair<int, double>> numbers;
            for (int r = 0; r < workbook->GetRowCount(); ++r)
                for (int c = 0; c < workbook->GetColumnCount(); ++c) {
                    const double value = workbook->GetNumber(workbook->GetCell(r, c));
                    if (std::isfinite(value)) {
                        auto& column = numbers[workbook->GetFirstColumn() + c];
                        ++column.first;
                        column.second += value;
                    }
                }
            ASSERT_EQ(numbers.size(), book.sheets[i].numbers.size());
            for (const Column& expected : book.sheets[i].numbers) {
                EXPECT_EQ(numbers[expected.column].first, expected.count) << "column " << expected.column;
                EXPECT_NEAR(
                    numbers[expected.column].second, expected.sum, 1e-9 * std::max(1.0, std::fabs(expected.sum)))
                    << "column " << expected.column;
            }
        }
    }
    EXPECT_EQ(host.Count("message"), 0);
}

// Every code page the reader takes, against the code page's own table: a
// sheet per code page whose cells hold each of its characters, and the texts
// they stand for (tools/fixtures/make_codepage_sheets.py). The converters of
// code pages 1255 and 1258 hold a letter back until they see what follows.
TEST(CXlsWorkbook, EveryCodePageReadByItsOwnTable)
{
    const std::vector<unsigned> pages = XlsCodePages();
    for (unsigned page : {0u, 367u, 1200u, 1252u, 1255u, 1258u, 10000u, 10007u, 32768u, 932u, 950u, 65001u})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    for (unsigned page : pages) {
        SCOPED_TRACE("code page " + std::to_string(page));
        const std::string stem = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/codepages/cp" + std::to_string(page);
        const std::string expected = FileBytes(stem + ".txt");
        ASSERT_FALSE(expected.empty()) << "no fixture of the code page";
        std::unique_ptr<CWorkbook> book;
        ASSERT_NO_THROW(book = CWorkbook::Load(stem + ".xls"));
        int row = 0;
        int wrong = 0;
        for (std::size_t at = 0; at < expected.size(); ++row) {
            const std::size_t end = expected.find('\n', at);
            const std::string text = expected.substr(at, end - at);
            at = end + 1;
            const CWorkbookCell* cell = book->GetCell(row, 0);
            ASSERT_NE(cell, nullptr) << "row " << row;
            const std::string& read = book->GetText(*cell);
            if (read == text)
                continue;
            // The first character that differs.
            std::size_t i = 0;
            while (i < read.size() && i < text.size() && read[i] == text[i])
                ++i;
            if (++wrong <= 3)
                ADD_FAILURE() << "row " << row << " differs at byte " << i << ": read '" << read.substr(i, 12)
                              << "', the code page says '" << text.substr(i, 12) << "'";
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(book->GetRowCount(), row);
    }
    // A code page the reader does not name is a reason to refuse.
    TempDir dir;
    for (unsigned page : {9999u, 720u, 65000u}) {
        try {
            CWorkbook::Load(dir.Write("other.xls", Biff3TextWorksheet(page, "abc")));
            ADD_FAILURE() << page << ": no error";
        } catch (const CWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find("in a character set that cannot be converted"), std::string::npos)
                << e.what();
        }
    }
}

// A session reads an unchanged workbook once: its sheet is kept when the
// workbook is closed and taken back by the next Load of the same file and
// sheet. A file changed since (other data, another file under the name, a
// file just written) is read again.
TEST(CXlsWorkbook, AnUnchangedWorkbookIsReadOnce)
{
    CWorkbookCache::Clear();
    const std::string bytes = FileBytes(Fixture("points.xls"));
    const Rows points = {{1.5, 2.5, 3}, {4, 5, 6}, {-7.25, 8, 45000}};
    TempDir dir;
    const std::string path = dir.Write("kept.xls", bytes);
    AgeFile(path, 3600);

    // The column titles when the file is described, then the rows at
    // Compute: one read of the file.
    long taken = CWorkbookCache::TakenCount();
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeExcel(path), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string> {"X coord", "Y", "When"}));
    {
        CExcelTableSource source(path);
        ExpectRows(ReadTableRows(source, 3, "<None>"), points);
    }
    EXPECT_EQ(CWorkbookCache::TakenCount(), taken + 1);
    {
        // Two workbooks of the same sheet open at once: the second reads the file.
        auto first = CWorkbook::Load(path);
        auto second = CWorkbook::Load(path);
        EXPECT_EQ(second->GetTitles(), first->GetTitles());
        EXPECT_EQ(CWorkbookCache::TakenCount(), taken + 2);
    }
    // Another sheet is another read.
    EXPECT_EQ(CWorkbook::Load(path, 0)->GetSheetName(), "Notes");
    EXPECT_EQ(CWorkbook::Load(path, 0)->GetSheetName(), "Notes");
    EXPECT_EQ(CWorkbookCache::TakenCount(), taken + 3);

    struct Change {
        const char* name;
        std::function<void()> make;
        const char* firstSheet; // the first sheet's name read afterwards
    };
    std::string renamed = bytes;
    const std::size_t at = renamed.find("Notes");
    ASSERT_NE(at, std::string::npos);
    renamed.replace(at, 5, "Nodes");
    const Change changes[] = {
        {"other data of the same size, its time set back",
            [&] {
                dir.Write("kept.xls", renamed);
                AgeFile(path, 3600);
            },
            "Nodes"},
        {"another file of the same bytes and time under the name",
            [&] {
                const std::string other = dir.Write("other.xls", bytes);
                AgeFile(other, 3600);
                ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            },
            "Notes"},
        {"a file written just now", [&] { dir.Write("kept.xls", renamed); }, "Nodes"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        CWorkbook::Load(path, 0); // kept
        change.make();
        taken = CWorkbookCache::TakenCount();
        EXPECT_EQ(CWorkbook::Load(path, 0)->GetSheetNames()[0], change.firstSheet);
        EXPECT_EQ(CWorkbookCache::TakenCount(), taken) << "the former sheet was taken";
    }
    // The file just written is not kept.
    CWorkbook::Load(path, 0);
    EXPECT_EQ(CWorkbookCache::TakenCount(), taken);
    CWorkbookCache::Clear();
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
