// A workbook's sheet written as a dBase table: every cell's value kept, the
// fields chosen from all rows, or the whole sheet refused with the cell or
// column named and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/Workbook.h"
#include "data/formats/WorkbookDbf.h"
#include "platform/Exceptions.h"
#include "tests/support/TestFolder.h"

namespace {
std::string Fixture(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + name;
}

struct Field {
    std::string name;
    char type;
    int width;
    int decimals;
};

struct Table {
    std::vector<Field> fields;
    std::vector<std::vector<std::string>> records; // each field's bytes, trimmed
};

// The fields and records of a written table, each field's bytes without the
// blanks that pad it (a text keeps its leading ones).
Table ReadTable(const std::string& path)
{
    Table table;
    CDbfFile dbf;
    if (!dbf.Open(path, true))
        return table;
    for (int f = 0; f < dbf.GetFieldCount(); ++f) {
        Field field {"", dbf.GetFieldType(f), 0, 0};
        dbf.GetFieldInfo(f, field.name, field.width, field.decimals);
        table.fields.push_back(field);
    }
    for (int r = 0; r < dbf.GetRecordCount(); ++r) {
        std::vector<std::string> record;
        for (int f = 0; f < dbf.GetFieldCount(); ++f) {
            std::string text = dbf.ReadText(r, f);
            text.erase(text.find_last_not_of(' ') + 1);
            if (dbf.GetFieldType(f) != 'C')
                text.erase(
                    0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
            record.push_back(text);
        }
        table.records.push_back(record);
    }
    dbf.Close();
    return table;
}

// tools/verify/workbook_dbf_reference.py: the table of the cells as openpyxl
// and xlrd read them (the same for both workbooks, which
// tools/fixtures/make_conversion_workbooks.sh wrote with Gnumeric and
// LibreOffice from one table of values); it also checked the program's
// tables through dbfread.
const Table kConversion {
    {{"ADDRESS", 'C', 60, 0}, {"X", 'N', 18, 13}, {"FLAG", 'L', 1, 0}, {"MIXED", 'C', 4, 0}, {"NUMTEXT", 'C', 4, 0},
        {"F", 'N', 1, 0}, {"ADDRESS_LI", 'C', 1, 0}, {"ADDRESS_L2", 'C', 1, 0}, {"BIG", 'N', 30, 8},
        {"HUGE", 'C', 6, 0}, {"NOTHING", 'C', 1, 0}},
    {
        {"Flat 3, 127 Long Road Name Avenue, Harrowgate North District", "5.0000000000000", "T", "TRUE", "1", "3", "a",
            "b", "100000000000000000000.00000000", "1e+300", ""},
        {"Straße Müller Ærø 東京 𝄞", "6.2500000000000", "F", "7", "word", "4", "c", "d", "123456789012345680.00000000",
            "1", ""},
        {"short", "0.1000000000000", "", "#N/A", "", "", "", "", "0.00000025", "", ""},
        {"", "1234.5678901234567", "T", "text", "2", "", "", "", "-0.00012500", "", ""},
        {"", "-42.0000000000000", "", "", "", "", "", "", "", "", ""},
    },
};

void ExpectTable(const Table& got, const Table& expected)
{
    ASSERT_EQ(got.fields.size(), expected.fields.size());
    for (std::size_t f = 0; f < got.fields.size(); ++f) {
        SCOPED_TRACE(expected.fields[f].name);
        EXPECT_EQ(got.fields[f].name, expected.fields[f].name);
        EXPECT_EQ(got.fields[f].type, expected.fields[f].type);
        EXPECT_EQ(got.fields[f].width, expected.fields[f].width);
        EXPECT_EQ(got.fields[f].decimals, expected.fields[f].decimals);
    }
    EXPECT_EQ(got.records, expected.records);
}

// A sheet made cell by cell, for what no fixture holds.
class Cells : public CWorkbook {
public:
    Cells() { m_sheetNames = {"Data"}; }
    Cells& Text(int row, int column, const std::string& text, CWorkbookCell::Kind kind = CWorkbookCell::Text)
    {
        CWorkbookCell cell;
        cell.row = row;
        cell.column = column;
        cell.kind = kind;
        AddTextCell(cell, text);
        return *this;
    }
    Cells& Number(int row, int column, double value)
    {
        CWorkbookCell cell;
        cell.row = row;
        cell.column = column;
        cell.kind = CWorkbookCell::Number;
        cell.number = value;
        m_cells.push_back(cell);
        return *this;
    }
    const Cells& Done()
    {
        FinishCells();
        return *this;
    }
};

std::string Refusal(const CWorkbook& book, const std::string& path)
{
    try {
        WriteWorkbookAsDbf(book, path);
    } catch (const CWorkbookConversionError& e) {
        return e.what();
    }
    return "not refused";
}
} // namespace

// Gnumeric's .xlsx (booleans and an error value) and LibreOffice's .xls
// (BIFF 8: booleans, #N/A as text) give the same table: texts as long as
// the longest (60 characters; letters of two, three and four bytes counted
// in bytes), numbers with the decimals of the one that needs most, a column
// of booleans as logical, mixed columns as text, untitled and clashing
// titles named apart.
TEST(WorkbookDbf, EveryCellOfGnumericAndLibreOfficeWorkbooksIsKept)
{
    for (const char* name : {"conversion.xlsx", "conversion.xls"}) {
        SCOPED_TRACE(name);
        TestFolder folder;
        const std::string table = folder / "book.dbf";
        std::unique_ptr<CWorkbook> book = CWorkbook::LoadTable(Fixture(name));
        WriteWorkbookAsDbf(*book, table);
        ExpectTable(ReadTable(table), kConversion);
        // Nothing is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
}

// Numbers read back as the same doubles.
TEST(WorkbookDbf, NumbersReadBackAsTheWorkbooksDoubles)
{
    TestFolder folder;
    std::unique_ptr<CWorkbook> book = CWorkbook::LoadTable(Fixture("conversion.xlsx"));
    WriteWorkbookAsDbf(*book, folder / "book.dbf");
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(folder / "book.dbf", true));
    const double x[] = {5.0, 6.25, 0.1, 1234.5678901234567, -42.0};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(dbf.ReadDouble(r, 1), x[r]) << r;
    EXPECT_EQ(dbf.ReadDouble(0, 8), 1e20);
    EXPECT_EQ(dbf.ReadDouble(1, 8), 123456789012345678.0);
    EXPECT_EQ(dbf.ReadDouble(2, 8), 2.5e-7);
    EXPECT_EQ(dbf.ReadDouble(3, 8), -0.000125);
    EXPECT_TRUE(dbf.IsNull(4, 8)) << "an empty cell is a blank field";
    dbf.Close();
}

// What a dBase table cannot hold whole is refused with the cell or the
// column named, and an earlier table of the name stays as it was.
TEST(WorkbookDbf, WhatATableCannotHoldIsRefusedWithTheCellNamed)
{
    TestFolder folder;
    const std::string table = folder / "book.dbf";
    WriteFileBytes(table, "earlier");
    const std::string limit(254, 'x');
    struct Case {
        const char* what;
        std::function<void(Cells&)> fill;
        std::string refusal;
    };
    const Case cases[] = {
        {"255 bytes", [&](Cells& b) { b.Text(0, 0, "A").Text(1, 0, limit).Text(6, 1, limit + "y"); },
            "Data!B7 holds a text of 255 bytes, and a dBase text field holds at most 254."},
        {"a letter of two bytes past the limit", [&](Cells& b) { b.Text(0, 0, "A").Text(2, 0, limit.substr(1) + "é"); },
            "Data!A3 holds a text of 255 bytes, and a dBase text field holds at most 254."},
        {"a value the file writes wrongly",
            [](Cells& b) { b.Text(0, 0, "A").Text(3, 2, "the number 'x1' is not valid", CWorkbookCell::Invalid); },
            "Data!C4: the number 'x1' is not valid."},
        {"records wider than 65,535 bytes",
            [&](Cells& b) {
                for (int c = 0; c < 300; ++c)
                    b.Text(0, c, "T").Text(1, c, limit);
            },
            "the columns up to IY make records of more than 65535 bytes, the most a dBase record holds."},
        {"2,047 columns",
            [](Cells& b) {
                for (int c = 0; c < 2047; ++c)
                    b.Number(1, c, c);
            },
            "the sheet has 2047 columns, and a dBase table holds at most 2046 fields."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cells book;
        c.fill(book);
        book.Done();
        EXPECT_EQ(Refusal(book, table), c.refusal);
        EXPECT_EQ(ReadFileBytes(table), "earlier");
    }
    // The most a field holds is kept.
    Cells fits;
    fits.Text(0, 0, "A").Text(1, 0, limit).Done();
    WriteWorkbookAsDbf(fits, table);
    EXPECT_EQ(ReadTable(table).records, (std::vector<std::vector<std::string>> {{limit}}));
}

// The 300-byte text of Gnumeric's workbook, named by its sheet and cell.
TEST(WorkbookDbf, ALongTextOfAWorkbookIsNamedByItsCell)
{
    TestFolder folder;
    std::unique_ptr<CWorkbook> book = CWorkbook::LoadTable(Fixture("conversion_long.xlsx"));
    EXPECT_EQ(Refusal(*book, folder / "long.dbf"),
        "conversion_long.csv!B3 holds a text of 300 bytes, and a dBase text field holds at most 254.");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A table that cannot be made says why (the file and the reason), and an
// earlier one it could not replace stays.
TEST(WorkbookDbf, ATableThatCannotBeMadeSaysWhy)
{
    TestFolder folder;
    std::unique_ptr<CWorkbook> book = CWorkbook::LoadTable(Fixture("conversion.xlsx"));
    std::filesystem::create_directory(folder / "book.dbf");
    try {
        WriteWorkbookAsDbf(*book, folder / "book.dbf");
        ADD_FAILURE() << "written over a folder";
    } catch (const CFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to replace the file: " + (folder / "book.dbf") + " (Is a directory)");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "book.dbf"));
}

TEST(WorkbookDbf, CellsAreNamedByColumnLettersAndRow)
{
    EXPECT_EQ(CellName(0, 0), "A1");
    EXPECT_EQ(CellName(6, 1), "B7");
    EXPECT_EQ(CellName(9, 25), "Z10");
    EXPECT_EQ(CellName(0, 26), "AA1");
    EXPECT_EQ(CellName(1048575, 16383), "XFD1048576");
}
