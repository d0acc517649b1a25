// Paradox tables through pxlib: the tables tools/fixtures/make_paradox.sh
// wrote with pxlib's own writer (tests/data/fixtures/paradox), and damaged
// copies of them made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/formats/DataFileInfo.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"
#include "tests/support/TableTestUtil.h"

namespace {
namespace fs = std::filesystem;

std::string ParadoxFolder()
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/paradox";
}

std::string ParadoxFixture(const std::string& name)
{
    return ParadoxFolder() + "/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Rows = std::vector<std::vector<double>>;

Rows ReadRows(const std::string& source, const std::string& table, int columns,
    const std::vector<std::pair<int, std::string>>& rules)
{
    CDaoTableSource reader(source, table);
    return ReadTableRows(reader, columns, rules, 2000);
}

std::vector<std::pair<int, std::string>> AllColumns(int columns)
{
    std::vector<std::pair<int, std::string>> rules;
    for (int c = 0; c < columns; ++c)
        rules.emplace_back(c, "<None>");
    return rules;
}
} // namespace

TEST(ParadoxTableStoreTest, ListsTheTablesOfAFolder)
{
    const std::vector<std::string> tables = {"NOTES", "incidents", "names", "points", "secret"};
    // The connect strings of the file dialog's Paradox kinds, and the folder.
    for (const std::string& source : {"Paradox 3.x;DATABASE=" + ParadoxFolder(),
             "Paradox 4.x;DATABASE=" + ParadoxFolder(), "Paradox 5.x;DATABASE=" + ParadoxFolder()}) {
        auto store = CTableStore::Open(source);
        EXPECT_EQ(store->GetTableNames(), tables) << source;
        EXPECT_EQ(store->GetFieldNames("incidents"),
            (std::vector<std::string> {"ID", "X", "Y", "COUNT", "COST", "OPEN", "KIND", "WHEN", "HOUR"}));
        EXPECT_EQ(store->GetFieldNames("notes"), (std::vector<std::string> {"X", "Y"})); // any case
    }
    EXPECT_EQ(CTableStore::OpenParadox(ParadoxFolder())->GetTableNames(), tables);
    // One table file alone.
    auto one = CTableStore::Open(ParadoxFixture("points.db"));
    EXPECT_EQ(one->GetTableNames(), std::vector<std::string> {"points"});

    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDaoTable("Paradox 4.x;DATABASE=" + ParadoxFolder(), "names"), 1);
    EXPECT_EQ(info.m_tableNames, tables);
    EXPECT_EQ(info.m_tableIndex, 2);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string> {"NAME", "CITY"}));
}

TEST(ParadoxTableStoreTest, ReadsFieldsByTheNumericRules)
{
    // Short, long, number, currency and logical fields are numbers; alpha
    // fields the number their whole text is, if any; date fields their day
    // numbers (days since 1899-12-30: 2023-03-15 is 45000); time fields
    // (a time of day alone) and an empty cell (a null) are missing.
    const std::string source = "Paradox 4.x;DATABASE=" + ParadoxFolder();
    const double M = kMissingRead;
    EXPECT_EQ(ReadRows(source, "incidents", 9, AllColumns(9)),
        (Rows {
            {1, 10.5, 20.25, 3, 19.95, 1, M, 45000, M},
            {2, -99, 21, -40000, 0, 0, M, 36525, M},
            {3, 12, M, M, M, M, M, M, M},
            {-4, 13.75, 23.5, 2000000000, 1234567.5, 1, M, 2, M},
            {5, 1e-3, -2.5e6, 7, -3.25, 0, M, 45351, M},
        }));
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> rules;
        std::vector<double> ids;
    };
    const Case cases[] = {
        {"an empty cell is missing", {{0, "<None>"}, {2, "0"}}, {1, 2, -4, 5}},
        {"a value rule on a long field", {{0, "<None>"}, {3, "-40000"}}, {1, -4, 5}},
        {"a logical field tested as 1", {{0, "<None>"}, {5, "1"}}, {2, 5}},
        {"text that is no number is missing", {{0, "<None>"}, {6, "0"}}, {}},
        {"the blank rule refuses an empty cell", {{0, "<None>"}, {2, "<Blank>"}}, {1, 2, -4, 5}},
        {"the blank rule refuses text that is no number", {{0, "<None>"}, {6, "<Blank>"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> ids;
        for (const auto& row : ReadRows(source, "incidents", 9, c.rules))
            ids.push_back(row[0]);
        EXPECT_EQ(ids, c.ids) << c.name;
    }

    // A table of text alone is read too: by the one rule, its names are no
    // numbers, so every row is missing under a rule.
    {
        CDaoTableSource names(ParadoxFixture("names.db"), "names");
        ASSERT_TRUE(names.IsOpen()) << names.GetOpenError();
        EXPECT_TRUE(ReadTableRows(names, 2, {{0, "<Blank>"}}).empty());
        EXPECT_GT(names.GetSkippedRecordCount(), 0);
    }

    // Many data blocks; an empty table.
    const Rows points = ReadRows(ParadoxFixture("points.db"), "points", 3, AllColumns(3));
    ASSERT_EQ(points.size(), 1000u);
    double x = 0, y = 0, w = 0;
    for (const auto& row : points) {
        x += row[0];
        y += row[1];
        w += row[2];
    }
    EXPECT_EQ(x, 249750.0);
    EXPECT_EQ(y, 500500.0);
    EXPECT_EQ(w, 3997.0);
    EXPECT_EQ(points[999], (std::vector<double> {499.5, 1, 6}));
    EXPECT_TRUE(ReadRows(source, "NOTES", 2, AllColumns(2)).empty());
}

TEST(ParadoxTableStoreTest, TimestampsAndDatesAreDayNumbers)
{
    // stamps.db (tests/fixtures/real/paradox), written by pxlib from
    // PX_make_timestamp and PX_GregorianToSdn: ID, AT (timestamp), DAY
    // (date); record 3 holds neither.
    const std::string folder = std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/paradox";
    const double M = kMissingRead;
    EXPECT_EQ(ReadRows("Paradox 5.x;DATABASE=" + folder, "stamps", 3, AllColumns(3)),
        (Rows {
            {1, 40545.25, 40545},
            {2, 36525.99998842592, 36525},
            {3, M, M},
            {4, 2, 2},
            {5, 45351.5, 45351},
        }));
}

TEST(ParadoxTableStoreTest, RefusesDamagedAndProtectedTablesWithTheReason)
{
    TempDir dir;
    const std::string table = ReadBytes(ParadoxFixture("incidents.db"));
    const std::string points = ReadBytes(ParadoxFixture("points.db"));
    ASSERT_EQ(table.size(), 4096u);
    auto patched = [](std::string bytes, std::size_t at, std::initializer_list<int> values) {
        for (int v : values)
            bytes[at++] = static_cast<char>(v);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string file;
        std::string table;
        const char* says;
    };
    const Case cases[] = {
        {"no header", dir.Write("bare.db", table.substr(0, 40)), "bare", "too short to hold a Paradox table's header"},
        {"header cut", dir.Write("cut.db", table.substr(0, 1500)), "cut", "cut short"},
        {"blocks cut", dir.Write("blocks.db", points.substr(0, 9000)), "blocks", "cut short"},
        {"text saved as .db", dir.Write("notes.db", std::string(3000, 'x')), "notes", "not a Paradox data table"},
        {"more records than the blocks hold", dir.Write("count.db", patched(table, 6, {6})), "count",
            "hold 5 records while its header counts 6"},
        {"a block chain that loops", dir.Write("loop.db", patched(points, 0x800, {1, 0})), "loop",
            "chain of data blocks"},
        {"an unknown field type", dir.Write("type.db", patched(table, 0x78, {0x30})), "type",
            "field 1 has a type (48)"},
        {"a record size that does not fit", dir.Write("size.db", patched(table, 0, {50})), "size", "record size (50"},
        {"a password", ParadoxFixture("secret.db"), "secret", "protected by a password"},
        {"a primary index", dir.Write("incidents.px", table), "incidents", "primary index"},
        {"a missing folder", "Paradox 4.x;DATABASE=" + dir.Path("none"), "t", "does not exist"},
        {"no folder", "Paradox 4.x;", "t", "names no DATABASE folder"},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDaoTableSource reader(c.file, c.table);
        EXPECT_FALSE(reader.IsOpen()) << c.name;
        double v = -1;
        reader.SetColumnFilter(0, 1, "<None>");
        EXPECT_EQ(reader.ReadRecord(&v, 0, 1, " "), 0) << c.name;
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
        const std::string message = reader.GetOpenError();
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.file), std::string::npos) << c.name << ": " << message;
    }
}

// A table whose last data block was not stored to its end: every record its
// header counts lies in the file, so it is read whole. Cut one byte inside
// its last record, it is refused as cut short.
TEST(ParadoxTableStoreTest, ATableWhoseLastBlockIsNotStoredWhole)
{
    const std::string points = ReadBytes(ParadoxFixture("points.db"));
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(points[at]))
            | static_cast<std::size_t>(static_cast<unsigned char>(points[at + 1])) << 8;
    };
    const std::size_t recordSize = u16(0), headerSize = u16(2);
    const std::size_t blockSize = static_cast<unsigned char>(points[5]) * 1024u;
    // The end of the records of the block that lies last in the file.
    std::size_t end = 0;
    for (std::size_t block = u16(0x0E); block != 0;) {
        const std::size_t at = headerSize + (block - 1) * blockSize;
        const auto used = static_cast<int16_t>(u16(at + 4));
        end = std::max(end, at + 6 + static_cast<std::size_t>(used) + recordSize);
        block = u16(at);
    }
    ASSERT_EQ(points.size(), 20480u);
    ASSERT_LT(end + 100, points.size()) << "the last block has unused bytes";
    TempDir dir;
    for (std::size_t size : {points.size() - 1, end + 100, end}) {
        SCOPED_TRACE(size);
        const std::string path = dir.Write("short.db", points.substr(0, size));
        const Rows rows = ReadRows(path, "short", 3, AllColumns(3));
        ASSERT_EQ(rows.size(), 1000u);
        EXPECT_EQ(rows[999], (std::vector<double> {499.5, 1, 6}));
        double x = 0;
        for (const auto& row : rows)
            x += row[0];
        EXPECT_EQ(x, 249750.0);
    }
    const std::string path = dir.Write("cut.db", points.substr(0, end - 1));
    CDaoTableSource reader(path, "cut");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_NE(reader.GetOpenError().find("it is cut short: its data block 9 reaches byte " + std::to_string(end)
                  + ", the file has " + std::to_string(end - 1)),
        std::string::npos)
        << reader.GetOpenError();
}

// A database that lists no table says so wherever its tables are asked
// for: described from a parameter file (with no table, or a table named),
// read as a table source, listed by a folder. An empty folder of dBase or
// Paradox tables is such a database.
TEST(ParadoxTableStoreTest, ADatabaseWithoutTablesSaysSo)
{
    TempDir dir;
    const std::string folder = dir.Path("empty");
    fs::create_directory(folder);
    for (const std::string& source : {"Paradox 4.x;DATABASE=" + folder, "dBASE IV;DATABASE=" + folder, folder}) {
        SCOPED_TRACE(source);
        for (const std::string& table : {std::string(), std::string("points")}) {
            CDataFileInfo info;
            EXPECT_EQ(info.DescribeDaoTable(source, table), 0);
            EXPECT_NE(info.GetDescribeError().find("holds no table"), std::string::npos) << info.GetDescribeError();
            CDaoTableSource reader(source, table);
            EXPECT_FALSE(reader.IsOpen());
            EXPECT_NE(reader.GetOpenError().find("holds no table"), std::string::npos) << reader.GetOpenError();
        }
    }
    // A database with tables and none chosen.
    CDataFileInfo info;
    EXPECT_EQ(info.DescribeDaoTable("Paradox 4.x;DATABASE=" + ParadoxFolder(), ""), 0);
    EXPECT_EQ(info.GetDescribeError(), "no table is chosen");
    EXPECT_EQ(info.DescribeDaoTable("", "points"), 0);
    EXPECT_EQ(info.GetDescribeError(), "no database is named");
}

TEST(ParadoxTableStoreTest, FuzzInputsAreRefused)
{
    // Inputs on which the library looped before the header was checked.
    const fs::path folder = fs::path(ZENTRAFEL_TEST_DATA) / "fuzz_regressions" / "paradox";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++inputs;
        std::string error;
        try {
            auto store = CTableStore::OpenParadox(entry.path().string());
            for (const std::string& table : store->GetTableNames()) {
                auto cursor = store->OpenCursor(table);
                while (cursor->Fetch())
                    cursor->GetDouble(0);
            }
        } catch (const CTableStoreException& e) {
            error = e.what();
        }
        EXPECT_NE(error, "") << entry.path();
    }
    EXPECT_GE(inputs, 2);
}
