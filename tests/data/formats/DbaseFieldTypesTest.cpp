// The field types of dBase and FoxPro tables as numbers: a Visual FoxPro
// table written by python3-dbf and a dBase III table written by the GIS
// converter (tests/fixtures/real/dbf, tools/fixtures/make_real_tables.sh;
// the values dbfread and python3-dbf read, tools/verify/dbf_reference.py),
// read as an input file and as a table of a dBase database; and the layouts
// that no Debian package writes (dBase 7, NULL bits of a table where some
// fields cannot be NULL), built here from the formats' descriptions.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "tests/support/TableTestUtil.h"

namespace {
using Rows = std::vector<std::vector<double>>;
constexpr double M = kMissingRead;

std::string RealFolder()
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/dbf";
}

std::vector<std::pair<int, std::string>> AllColumns(int columns)
{
    std::vector<std::pair<int, std::string>> rules;
    for (int c = 0; c < columns; ++c)
        rules.emplace_back(c, "<None>");
    return rules;
}

// The rows of a table read as an input file and as a database's table,
// which must agree.
Rows ReadBothWays(const std::string& folder, const std::string& table, int columns)
{
    CDbfTableSource file(folder + "/" + table + ".dbf");
    EXPECT_TRUE(file.IsOpen()) << file.GetOpenError();
    const Rows rows = ReadTableRows(file, columns, AllColumns(columns));
    CDaoTableSource database("dBASE III;DATABASE=" + folder, table);
    EXPECT_TRUE(database.IsOpen());
    EXPECT_EQ(ReadTableRows(database, columns, AllColumns(columns)), rows) << table << " as a database's table";
    return rows;
}

void PutLe(std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutBe(std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (count - 1 - i)) & 0xFF);
}

struct FieldSpec {
    std::string name;
    char type;
    int width;
    int flags; // Visual FoxPro's descriptor flags
};

// A dBase 7 table: a 68-byte header (version 4, the language driver's name
// at 32), 48-byte descriptors (name 0-31, type 32, length 33, decimals 34),
// the terminator, the records.
std::string Level7Table(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records)
{
    int recordLength = 1;
    for (const FieldSpec& f : fields)
        recordLength += f.width;
    const std::size_t headerLength = 68 + 48 * fields.size() + 1;
    std::string bytes(headerLength, '\0');
    bytes[0] = 0x04;
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 2;
    PutLe(bytes, 4, records.size(), 4);
    PutLe(bytes, 8, headerLength, 2);
    PutLe(bytes, 10, static_cast<std::uint64_t>(recordLength), 2);
    std::memcpy(&bytes[32], "DBWINUS0", 8);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t d = 68 + 48 * i;
        std::memcpy(&bytes[d], fields[i].name.data(), fields[i].name.size());
        bytes[d + 32] = fields[i].type;
        bytes[d + 33] = static_cast<char>(fields[i].width);
    }
    bytes[headerLength - 1] = 0x0D;
    for (const std::string& record : records) {
        EXPECT_EQ(record.size(), static_cast<std::size_t>(recordLength));
        bytes += record;
    }
    return bytes + '\x1A';
}

// A Visual FoxPro table (version 0x30, 32-byte descriptors whose byte 18
// holds the flags, 263 bytes after the terminator).
std::string VisualFoxProTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records)
{
    int recordLength = 1;
    for (const FieldSpec& f : fields)
        recordLength += f.width;
    const std::size_t headerLength = 32 + 32 * fields.size() + 1 + 263;
    std::string bytes(headerLength, '\0');
    bytes[0] = 0x30;
    PutLe(bytes, 4, records.size(), 4);
    PutLe(bytes, 8, headerLength, 2);
    PutLe(bytes, 10, static_cast<std::uint64_t>(recordLength), 2);
    int offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t d = 32 + 32 * i;
        std::memcpy(&bytes[d], fields[i].name.data(), fields[i].name.size());
        bytes[d + 11] = fields[i].type;
        PutLe(bytes, d + 12, static_cast<std::uint64_t>(offset), 4);
        bytes[d + 16] = static_cast<char>(fields[i].width);
        bytes[d + 18] = static_cast<char>(fields[i].flags);
        offset += fields[i].width;
    }
    bytes[32 + 32 * fields.size()] = 0x0D;
    for (const std::string& record : records)
        bytes += record;
    return bytes + '\x1A';
}

std::string Be32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    PutBe(bytes, 0, value, 4);
    return bytes;
}

std::string Le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    PutLe(bytes, 0, value, 4);
    return bytes;
}

// dBase 7's sortable forms: integers with the sign bit flipped, doubles with
// it flipped when positive and every bit flipped when negative.
std::string Level7Integer(std::int32_t value)
{
    return Be32(static_cast<std::uint32_t>(value) ^ 0x80000000u);
}

std::string Level7Double(double value)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    bits = value >= 0 ? bits ^ 0x8000000000000000ull : ~bits;
    std::string bytes(8, '\0');
    PutBe(bytes, 0, bits, 8);
    return bytes;
}
} // namespace

TEST(DbaseFieldTypes, VisualFoxProTableOfEveryNumericAndDateType)
{
    // NAME C, X and Y B (doubles), COUNT I, COST Y (currency), OPEN L, WHEN
    // T (date-time), DAY D, RATE N(8,3), NOTE M (memo), _NULLFLAGS. Record 4
    // is NULL but for its name; record 3's OPEN is '?'.
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDbf(RealFolder() + "/incidents_vfp.dbf"), 1) << info.GetDescribeError();
    EXPECT_EQ(info.m_columnNames,
        (std::vector<std::string> {
            "NAME", "X", "Y", "COUNT", "COST", "OPEN", "WHEN", "DAY", "RATE", "NOTE", "_NULLFLAGS"}));
    EXPECT_EQ(ReadBothWays(RealFolder(), "incidents_vfp", 11),
        (Rows {
            {M, 151.2093, -33.8688, 3, 19.95, 1, 40545.25, 40545, 1.5, M, M},
            {M, -87.6298, 41.8781, -40000, 1234567.8912, 0, 40617.771006944444, 40617, -2.25, M, M},
            {M, 179.95, -17.7, 2000000000, -3.25, M, 40968, 40968, 0, M, M},
            {M, M, M, M, M, M, M, M, M, M, M},
            {M, -179.95, -16.5, 0, 0, 0, 36525.99998842592, 2, 1000.125, M, M},
        }));
    // A rule on a field refuses its NULLs as missing values.
    CDbfTableSource source(RealFolder() + "/incidents_vfp.dbf");
    EXPECT_EQ(ReadTableRows(source, 11, {{3, "<None>"}, {6, "<Blank>"}}),
        (Rows {{-1, -1, -1, 3, -1, -1, 40545.25, -1, -1, -1, -1},
            {-1, -1, -1, -40000, -1, -1, 40617.771006944444, -1, -1, -1, -1},
            {-1, -1, -1, 2000000000, -1, -1, 40968, -1, -1, -1, -1},
            {-1, -1, -1, 0, -1, -1, 36525.99998842592, -1, -1, -1, -1}}));
    EXPECT_EQ(source.GetSkippedRecordCount(), 1);
}

TEST(DbaseFieldTypes, DatesOfTheGisConvertersTable)
{
    // X, Y (N 24.15), KIND (C), WHEN (D, the last one empty), OPEN (N 1),
    // COUNT (N 9).
    EXPECT_EQ(ReadBothWays(RealFolder(), "dated", 6),
        (Rows {
            {151.2093, -33.8688, M, 40545, 1, 3},
            {151.2153, -33.8731, M, 40552, 0, 1},
            {151.1987, -33.8612, M, 40588, 1, 2},
            {-87.6298, 41.8781, M, 40724, 0, 5},
            {-87.6244, 41.8827, M, 40968, 1, 4},
            {179.95, -17.7, M, 41639, 0, 7},
            {-179.95, -16.5, M, M, 1, 0},
        }));
}

TEST(DbaseFieldTypes, Level7TablesByTheirDescription)
{
    TempDir dir;
    // 2011-01-02 06:00 and 1999-12-31 23:59:59 as milliseconds since the
    // start of Julian day 0.
    const double first = 2455564.0 * 86400000.0 + 21600000.0;
    const double second = 2451544.0 * 86400000.0 + 86399000.0;
    const std::string zeros8(8, '\0');
    const std::vector<FieldSpec> fields = {{"INCIDENT_NUMBER", 'I', 4, 0}, {"SERIAL", '+', 4, 0},
        {"LONGITUDE", 'O', 8, 0}, {"REPORTED_AT", '@', 8, 0}, {"DAY", 'D', 8, 0}, {"COUNT", 'N', 5, 0},
        {"SOLVED", 'L', 1, 0}, {"NOTES", 'M', 10, 0}, {"PHOTO", 'B', 10, 0}};
    const std::string path = dir.Write("level7.dbf",
        Level7Table(fields,
            {" " + Level7Integer(42) + Level7Integer(1) + Level7Double(151.2093) + Level7Double(first) + "20110102"
                    + "    3" + "T" + "         1" + "         2",
                " " + Level7Integer(-7) + Level7Integer(2) + Level7Double(-87.6298) + Level7Double(second) + "        "
                    + "     " + "?" + "          " + "          ",
                " " + std::string(4, '\0') + Level7Integer(3) + zeros8 + zeros8 + "20120229" + "  -12" + "n"
                    + "          " + "          "}));
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDbf(path), 1) << info.GetDescribeError();
    // Names longer than the older tables' ten characters are kept whole.
    EXPECT_EQ(info.m_columnNames,
        (std::vector<std::string> {
            "INCIDENT_NUMBER", "SERIAL", "LONGITUDE", "REPORTED_AT", "DAY", "COUNT", "SOLVED", "NOTES", "PHOTO"}));
    // All zero bytes are a binary field without a value; the memo and
    // binary fields (block numbers) are no numbers.
    EXPECT_EQ(ReadBothWays(dir.Root(), "level7", 9),
        (Rows {
            {42, 1, 151.2093, 40545.25, 40545, 3, 1, M, M},
            {-7, 2, -87.6298, 36525.99998842592, M, M, M, M, M},
            {M, 3, M, M, 40968, -12, 0, M, M},
        }));
    // Read, never written.
    CDbfFile table;
    table.SetQuiet(true);
    EXPECT_FALSE(table.Open(path, false));
    EXPECT_NE(table.GetErrorText().find("dBase 7"), std::string::npos) << table.GetErrorText();
}

TEST(DbaseFieldTypes, NullBitsGoToTheFieldsThatMayBeNull)
{
    // A cannot be NULL, B and C can, V is of varying length (a bit of its
    // own): B's bit is 0, C's 1, D's (after V's length bit) 3. Blanks in a
    // binary field (a record some writer blanked) are missing too.
    TempDir dir;
    const std::vector<FieldSpec> fields = {{"A", 'I', 4, 0}, {"B", 'I', 4, 2}, {"C", 'I', 4, 2}, {"V", 'V', 3, 0},
        {"D", 'I', 4, 2}, {"_NullFlags", '0', 1, 5}};
    dir.Write("nulls.dbf",
        VisualFoxProTable(fields,
            {" " + Le32(1) + Le32(2) + Le32(3) + "abc" + Le32(4) + "\x02",
                " " + Le32(5) + Le32(6) + Le32(static_cast<std::uint32_t>(-7)) + "abc" + Le32(8) + "\x09",
                " " + Le32(0) + "    " + Le32(10) + "abc" + Le32(11) + "\x04"}));
    EXPECT_EQ(
        ReadBothWays(dir.Root(), "nulls", 6), (Rows {{1, 2, M, M, 4, M}, {5, M, -7, M, M, M}, {0, M, 10, M, 11, M}}));
}

TEST(DbaseFieldTypes, TheSameDatesFromAWorkbookATableAndADatabase)
{
    // The incidents of dated.dbf in workbooks of python3-openpyxl
    // (tests/fixtures/real/xlsx): dates as date cells' serial numbers and as
    // ISO 8601 date cells; every way of reading them gives the same days.
    const std::string real = std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/";
    const std::vector<double> days = {40545, 40552, 40588, 40724, 40968, 41639, M};
    auto whenColumn = [](CTableSource& source, int columns) {
        std::vector<double> when;
        for (const auto& row : ReadTableRows(source, columns, {{3, "<None>"}}))
            when.push_back(row[3]);
        return when;
    };
    CDbfTableSource table(real + "dbf/dated.dbf");
    EXPECT_EQ(whenColumn(table, 6), days);
    for (const char* book : {"dated_serial.xlsx", "dated_iso.xlsx"}) {
        SCOPED_TRACE(book);
        CExcelTableSource sheet(real + "xlsx/" + book);
        ASSERT_TRUE(sheet.IsOpen()) << sheet.GetOpenError();
        EXPECT_EQ(whenColumn(sheet, 4), days);
        CDaoTableSource database("Excel 97;DATABASE=" + real + "xlsx/" + book, "incidents");
        ASSERT_TRUE(database.IsOpen()) << database.GetOpenError();
        EXPECT_EQ(whenColumn(database, 4), days);
    }
}
