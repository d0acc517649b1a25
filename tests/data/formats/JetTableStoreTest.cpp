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
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"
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
    // Long integers read as numbers; dates, memo fields and text that is no
    // number are missing.
    const double M = kMissingRead;
    EXPECT_EQ(ReadAll(JetFixture("DateTest.mdb"), "DateTest", 6),
        (Rows {{1, M, M, M, M, M}, {2, M, M, M, M, M}, {3, M, M, M, M, M}, {4, M, M, M, M, M}, {5, M, M, M, M, M},
            {6, M, M, M, M, M}}));

    // Currency and long integers as numbers, text that is a number ("30050")
    // as that number; other text, dates, memo fields and nulls are missing.
    const Rows assets = ReadAll(JetFixture("AssetItems.accdb"), "Asset Items", 13);
    ASSERT_EQ(assets.size(), 65u);
    EXPECT_EQ(assets[0], (std::vector<double> {30050, M, M, M, M, M, M, M, 1995.5, 12, M, 44577, M}));
    EXPECT_EQ(assets[1], (std::vector<double> {30051, M, M, M, M, M, M, M, 2450, 12, M, 44577, M}));
    EXPECT_EQ(assets[64], (std::vector<double> {30118, M, M, M, M, M, M, M, 3425.5, 0, M, M, M}));
    double cost = 0, warranty = 0;
    for (const auto& row : assets) {
        cost += row[8];
        warranty += row[9];
    }
    EXPECT_DOUBLE_EQ(cost, 98164.5);
    EXPECT_EQ(warranty, 642);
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
