// Jet and ACE databases through the MDB Tools ODBC driver: the two sample
// databases of tests/data/fixtures/jet, and variants of them made damaged,
// password-protected or encrypted here. The values read are those
// tools/verify/jet_reference.sh prints with mdb-export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"
#include "tests/support/JetVariants.h"
#include "tests/support/TableTestUtil.h"

namespace {
std::string JetFixture(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/jet/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Rows = std::vector<std::vector<double>>;

// Every row of the table with all its columns selected (no rule).
Rows ReadAll(const std::string& source, const std::string& table, int columns)
{
    CDaoTableSource reader(source, table);
    std::vector<std::pair<int, std::string>> rules;
    for (int c = 0; c < columns; ++c)
        rules.emplace_back(c, "<None>");
    return ReadTableRows(reader, columns, rules, 1000);
}
} // namespace

TEST(JetTableStoreTest, ListsTablesWithoutTheCatalogue)
{
    struct Case {
        const char* file;
        std::vector<std::string> tables;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"DateTest.mdb", {"DateTest"}, {"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"}},
        {"AssetItems.accdb", {"Asset Items"},
            {"Asset No", "Asset Category", "Make", "Model", "Description", "Owner", "Serial No", "Acquired", "Cost",
                "Warranty", "Tax Scale", "Supplier No", "Comments"}},
    };
    for (const Case& c : cases) {
        // The file alone (as the dialog's connect kind 6 and type code 6
        // open it) and through OpenJet give the same database.
        std::unique_ptr<CTableStore> stores[]
            = {CTableStore::Open(JetFixture(c.file)), CTableStore::OpenJet(JetFixture(c.file))};
        for (const auto& store : stores) {
            EXPECT_EQ(store->GetTableNames(), c.tables) << c.file;
            EXPECT_EQ(store->GetFieldNames(c.tables[0]), c.fields) << c.file;
        }
        CDataFileInfo info;
        ASSERT_EQ(info.DescribeDaoTable(JetFixture(c.file), c.tables[0]), 1) << c.file;
        EXPECT_EQ(info.m_tableNames, c.tables);
        EXPECT_EQ(info.m_tableIndex, 0);
        EXPECT_EQ(info.m_columnNames, c.fields);
    }
}

TEST(JetTableStoreTest, ReadsFieldsInOrderAsNumbers)
{
    // Long integers read as numbers; Date/Time fields as their day numbers
    // (days since 1899-12-30: 2021-12-02 is 44532), those the driver cannot
    // convert (before 1900, after 2700: it gives day 0 of a month) missing;
    // memo fields and text that is no number are missing.
    const double M = kMissingRead;
    const double D = 44532;
    EXPECT_EQ(ReadAll(JetFixture("DateTest.mdb"), "DateTest", 6),
        (Rows {{1, D, D, D, M, M}, {2, M, M, M, M, M}, {3, M, M, 2, M, M}, {4, M, M, M, M, M}, {5, D, D, D, M, M},
            {6, D, D, D, M, M}}));

    // Currency and long integers as numbers, text that is a number ("30050")
    // as that number, the Acquired dates as day numbers; other text, memo
    // fields and nulls are missing.
    const Rows assets = ReadAll(JetFixture("AssetItems.accdb"), "Asset Items", 13);
    ASSERT_EQ(assets.size(), 65u);
    EXPECT_EQ(assets[0], (std::vector<double> {30050, M, M, M, M, M, M, 35675, 1995.5, 12, M, 44577, M}));
    EXPECT_EQ(assets[1], (std::vector<double> {30051, M, M, M, M, M, M, 35675, 2450, 12, M, 44577, M}));
    EXPECT_EQ(assets[64], (std::vector<double> {30118, M, M, M, M, M, M, 36460, 3425.5, 0, M, M, M}));
    double cost = 0, warranty = 0, acquired = 0;
    for (const auto& row : assets) {
        cost += row[8];
        warranty += row[9];
        acquired += row[7];
    }
    EXPECT_DOUBLE_EQ(cost, 98164.5);
    EXPECT_EQ(warranty, 642);
    EXPECT_EQ(acquired, 2356488);
}

TEST(JetTableStoreTest, RulesTestTheNumbersAndSkipRows)
{
    // Columns 8 (Cost) and 9 (Warranty) only, with a rule on Warranty.
    CDaoTableSource reader(JetFixture("AssetItems.accdb"), "Asset Items");
    reader.SetColumnFilter(8, 13, "<None>");
    reader.SetColumnFilter(9, 13, "0,3");
    std::vector<double> values(13, -1.0);
    int rows = 0;
    double cost = 0, warranty = 0;
    while (reader.ReadRecord(values.data(), 0, 13, " ")) {
        ++rows;
        cost += values[8];
        warranty += values[9];
        EXPECT_EQ(values[0], -1.0); // not selected: untouched
    }
    EXPECT_EQ(rows, 48);
    EXPECT_DOUBLE_EQ(cost, 84941.0);
    EXPECT_EQ(warranty, 594);
}

TEST(JetTableStoreTest, ATableFeedsAPointSetAsOtherInputsDo)
{
    // Cost as X, Warranty as Y and the record's id as the weight, declared
    // as the data-setup pages declare a database table.
    CDataFileInfo assets, dates;
    ASSERT_EQ(assets.DescribeDaoTable(JetFixture("AssetItems.accdb"), "Asset Items"), 1);
    ASSERT_EQ(dates.DescribeDaoTable(JetFixture("DateTest.mdb"), "DateTest"), 1);
    CInputFileSet files;
    ASSERT_EQ(files.AddFile(&assets), 1);
    ASSERT_EQ(files.AddFile(&dates), 1);
    ASSERT_EQ(files.SetVariable(VAR_X, 0, 8, "<None>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_Y, 0, 9, "12"), 1); // a 12-month warranty: skipped
    ASSERT_EQ(files.SetVariable(VAR_WEIGHT, 1, 0, "<None>"), 1);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    // The six records of DateTest end the data set (as the shorter table of
    // two does); the asset rows with a 12-month warranty are skipped
    // (values from tools/verify/jet_reference.py's export).
    std::vector<std::vector<double>> points;
    for (const CDataPoint& p : set.Points())
        points.push_back({p.x, p.y, p.weight});
    EXPECT_EQ(points,
        (std::vector<std::vector<double>> {
            {244, 6, 1}, {550, 3, 2}, {5433, 24, 3}, {320, 6, 4}, {675, 3, 5}, {350, 3, 6}}));
    EXPECT_EQ(host.Count("message"), 0);
}

TEST(JetTableStoreTest, ReachesTheDriverWhenItIsNotRegistered)
{
    // An empty driver list: the driver is reached by its library's path.
    TempDir dir;
    dir.Write("odbcinst.ini", "");
    dir.Write("odbc.ini", "");
    const char* old = std::getenv("ODBCSYSINI");
    const std::string kept = old ? old : "";
    ::setenv("ODBCSYSINI", dir.Root().c_str(), 1);
    std::vector<std::string> tables;
    std::string error;
    try {
        tables = CTableStore::OpenJet(JetFixture("DateTest.mdb"))->GetTableNames();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (old)
        ::setenv("ODBCSYSINI", kept.c_str(), 1);
    else
        ::unsetenv("ODBCSYSINI");
    EXPECT_EQ(error, "");
    EXPECT_EQ(tables, std::vector<std::string> {"DateTest"});
}

TEST(JetTableStoreTest, ADriverThatLoopsOnTheCatalogueIsStopped)
{
    // Nine bytes changed by the mutation test (tools/fuzz/jet_mutation.cpp)
    // make the driver loop while it reads the catalogue's properties.
    std::string bytes = ReadBytes(JetFixture("DateTest.mdb"));
    const std::pair<std::size_t, int> changes[] = {{0x1cf96, 0x19}, {0x1d0f7, 0x20}, {0x24b22, 0x00}, {0x24b25, 0x00},
        {0x24b26, 0x00}, {0x24b28, 0x00}, {0x24b2a, 0x00}, {0x360c2, 0x80}, {0x3e5d2, 0x01}};
    ASSERT_GT(bytes.size(), 0x3e5d2u);
    for (const auto& [at, value] : changes)
        bytes[at] = static_cast<char>(value);
    TempDir dir;
    const std::string file = dir.Write("loops.mdb", bytes);
    ::setenv("ZENTRAFEL_JET_CHECK_SECONDS", "2", 1);
    std::string error;
    try {
        CTableStore::OpenJet(file);
    } catch (const CTableStoreException& e) {
        error = e.what();
    }
    ::unsetenv("ZENTRAFEL_JET_CHECK_SECONDS");
    EXPECT_NE(error.find("did not finish reading its catalogue of tables within 2 seconds"), std::string::npos)
        << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
}

// A Jet or ACE database with no user table (the sample databases with their
// one table renamed as a system table): described, read as a table source
// or loaded from a parameter file, it says why it cannot be used.
TEST(JetTableStoreTest, ADatabaseWithNoUserTableSaysSo)
{
    TempDir dir;
    for (const auto& [name, table] :
        {std::pair {"DateTest.mdb", "DateTest"}, std::pair {"AssetItems.accdb", "Asset Items"}}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadBytes(JetFixture(name));
        const std::string renamed = RenamedAsSystemTable(bytes, table);
        ASSERT_NE(renamed, bytes);
        const std::string file = dir.Write(std::string("empty-") + name, renamed);
        EXPECT_TRUE(CTableStore::Open(file)->GetTableNames().empty());
        for (const std::string& chosen : {std::string(), std::string(table)}) {
            CDataFileInfo info;
            EXPECT_EQ(info.DescribeDaoTable(file, chosen), 0);
            EXPECT_EQ(info.GetDescribeError(), "it holds no table");
        }
        CDaoTableSource reader(file, "");
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetOpenError(), "Cannot read the table '' of '" + file + "': it holds no table.");
        CFileVariableSelector selector(nullptr, 2, nullptr, {}, {});
        CMemoryParameterSection section;
        section.Write("filecount", "1");
        section.Write("filename0", file);
        section.Write("filetype0", "6");
        EXPECT_FALSE(selector.LoadParameters(section, ""));
        EXPECT_EQ(selector.GetLoadError(),
            "The data file '" + file + "' (filename0) cannot be described: it holds no table.");
    }
}

TEST(JetTableStoreTest, RefusesWhatItCannotReadWithTheReason)
{
    TempDir dir;
    const std::string jet = ReadBytes(JetFixture("DateTest.mdb"));
    const std::string ace = ReadBytes(JetFixture("AssetItems.accdb"));
    ASSERT_GT(jet.size(), 8192u);
    // A password is stored scrambled; changing the scrambled bytes changes
    // the password by the same bits.
    std::string password = jet;
    for (std::size_t i = 0; i < 6; ++i)
        password[0x42 + 2 * i] = static_cast<char>(password[0x42 + 2 * i] ^ "secret"[i]);
    std::string encrypted = ace;
    encrypted[0x3E] = static_cast<char>(encrypted[0x3E] ^ 0x5A);
    std::string pages = jet.substr(0, 4096) + std::string(jet.size() - 4096, '\0');
    struct Case {
        const char* name;
        std::string file;
        const char* says;
    };
    const Case cases[] = {
        {"missing", dir.Path("missing.mdb"), "does not exist"},
        {"text saved as .mdb", dir.Write("notes.mdb", "Standard Jet DB, or so it says\n"), "not a Jet or ACE database"},
        {"cut short", dir.Write("short.mdb", jet.substr(0, 3000)), "cut short"},
        {"an unknown version", dir.Write("version.mdb", jet.substr(0, 0x14) + '\x2a' + jet.substr(0x15)),
            "version (42)"},
        {"password", dir.Write("password.mdb", password), "protected by a database password"},
        {"encrypted ACE", dir.Write("encrypted.accdb", encrypted), "encrypted database"},
        {"encrypted container",
            dir.Write("container.accdb", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(8192, '\0')),
            "encrypted database"},
        {"no catalogue", dir.Write("blank.mdb", pages), "finds no catalogue of tables"},
        {"a ';' in the path", dir.Write("a;b.mdb", jet), "takes no ';'"},
    };
    for (const Case& c : cases) {
        std::string error;
        try {
            auto store = CTableStore::Open(c.file);
            store->GetTableNames();
            store->GetFieldNames("DateTest");
        } catch (const CTableStoreException& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.file), std::string::npos) << c.name << ": " << error;

        // The reader shows nothing, tells its caller why and delivers no rows.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDaoTableSource reader(c.file, "DateTest");
        EXPECT_FALSE(reader.IsOpen()) << c.name;
        double v = -1;
        reader.SetColumnFilter(0, 1, "<None>");
        EXPECT_EQ(reader.ReadRecord(&v, 0, 1, " "), 0) << c.name;
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
        EXPECT_NE(reader.GetOpenError().find(c.says), std::string::npos) << c.name << ": " << reader.GetOpenError();
    }
}

TEST(JetTableStoreTest, RefusesADatabaseCutShortWithItsSizes)
{
    // The test databases cut at several lengths. The driver took a missing
    // page for a table's end (or a missing table for a fault in the query),
    // so each of these gave part of its records, or none with the driver's
    // "Couldn't parse SQL", as a success. Pages of 4096 bytes; the
    // catalogue's definition is page 2, its rows on pages 17 (and 99 in the
    // ACE file); DateTest's definition is page 18, its rows on page 20; Asset
    // Items' definition page 42, its rows on pages 44 to 46.
    struct Case {
        const char* file;
        const char* table;
        std::size_t length;
        std::size_t reach; // the bytes the pages pointed to reach, as far as the pages there tell
        const char* where;
    };
    const Case cases[] = {
        {"DateTest.mdb", "DateTest", 2 * 4096 + 2000, 12288, "inside the catalogue's definition"},
        {"DateTest.mdb", "DateTest", 17 * 4096 + 1000, 73728, "inside the catalogue's rows"},
        {"DateTest.mdb", "DateTest", 17 * 4096, 73728, "the catalogue's rows missing whole"},
        {"DateTest.mdb", "DateTest", 20 * 4096 + 2048, 266240, "inside the table's rows"},
        {"DateTest.mdb", "DateTest", 50 * 4096, 266240, "other tables' rows missing"},
        {"DateTest.mdb", "DateTest", 274432 - 1, 274432, "one byte short of the end"},
        {"AssetItems.accdb", "Asset Items", 150000, 471040, "inside the catalogue's definitions of tables"},
        {"AssetItems.accdb", "Asset Items", 45 * 4096, 471040, "the table's last two pages of rows missing"},
        {"AssetItems.accdb", "Asset Items", 45 * 4096 + 100, 471040, "inside the table's rows"},
        {"AssetItems.accdb", "Asset Items", 99 * 4096 + 10, 520192, "inside the catalogue's second page of rows"},
        {"AssetItems.accdb", "Asset Items", 544768 - 1, 544768, "one byte short of the end"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string whole = ReadBytes(JetFixture(c.file));
        ASSERT_LT(c.length, whole.size()) << c.where;
        const std::string ext = std::string(c.file).substr(std::string(c.file).find('.'));
        const std::string file = dir.Write("cut" + std::to_string(c.length) + ext, whole.substr(0, c.length));
        const std::string says = "cut short: its pages reach " + std::to_string(c.reach)
            + " bytes but the file holds " + std::to_string(c.length) + " bytes";
        std::string error;
        try {
            CTableStore::Open(file);
        } catch (const CTableStoreException& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(says), std::string::npos) << c.file << ", " << c.where << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << c.where << ": " << error;

        // No records, and the reason goes to the reader's caller (no box).
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDaoTableSource reader(file, c.table);
        EXPECT_FALSE(reader.IsOpen()) << c.where;
        EXPECT_NE(reader.GetOpenError().find(says), std::string::npos) << c.where << ": " << reader.GetOpenError();
        double v = -1;
        reader.SetColumnFilter(0, 1, "<None>");
        EXPECT_EQ(reader.ReadRecord(&v, 0, 1, " "), 0) << c.where;
        EXPECT_EQ(host.Count("message"), 0) << c.where;
        CDataFileInfo info;
        EXPECT_NE(info.DescribeDaoTable(file, c.table), 1) << c.where;
    }
    // Whole, both read as before (the pages walked are all there).
    for (const char* name : {"DateTest.mdb", "AssetItems.accdb"})
        EXPECT_NO_THROW(CTableStore::Open(JetFixture(name))) << name;
}
