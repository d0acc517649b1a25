// Database tables through ODBC: a real SQLite database, made by the test
// through the SQLite ODBC driver itself.
#include <gtest/gtest.h>

#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"
#include "tests/support/OdbcDatabase.h"
#include "tests/support/TableTestUtil.h"

namespace {
// Gives each test a new SQLite database with three tables, reached through the ODBC driver. SetUp
// finds the driver, builds the connection string from it and then creates the tables; a fatal
// failure there keeps the test body from running. Tests read through Source() and use m_connect
// directly to add tables of their own.
class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = FindSqliteOdbcDriver();
        ASSERT_FALSE(m_driver.empty()) << "the SQLite ODBC driver (Debian package libsqliteodbc) is not installed";
        m_connect = "Driver=" + m_driver + ";Database=" + m_dir.Path("crimes.db");
        // The incidents carry the edge cases the tests rely on: -99 as an x, a null y in row 3,
        // and a text column. Offenders has one row fewer, which matters when both are read
        // together.
        ASSERT_TRUE(MakeDatabase(m_connect, {
            "CREATE TABLE incidents (id INTEGER, x REAL, y REAL, kind TEXT, weight DOUBLE, hour SMALLINT)",
            "INSERT INTO incidents VALUES (1, 10.5, 20.25, 'burglary', 2, 3)",
            "INSERT INTO incidents VALUES (2, -99, 21, 'theft', 1, 4)",
            "INSERT INTO incidents VALUES (3, 12, NULL, 'theft', 0.5, 5)",
            "INSERT INTO incidents VALUES (4, 13.75, 23.5, 'robbery', 4, 6)",
            "CREATE TABLE offenders (home_x REAL, home_y REAL)",
            "INSERT INTO offenders VALUES (100, 200)",
            "INSERT INTO offenders VALUES (101, 201)",
            "INSERT INTO offenders VALUES (102, 202)",
            "CREATE TABLE \"odd \"\"name\"\"\" (v INTEGER)",
            "INSERT INTO \"odd \"\"name\"\"\" VALUES (7)",
        }));
    }

    // The readers expect the "ODBC;" prefix, while MakeDatabase takes the bare connection string.
    std::string Source() const { return "ODBC;" + m_connect; }

    TempDir m_dir;
    std::string m_driver;
    std::string m_connect;
};

using Rows = std::vector<std::vector<double>>;

} // namespace

TEST_F(OdbcTest, DescribesATable)
{
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDaoTable(Source(), "offenders"), 1);
    EXPECT_EQ(info.m_fileType, FILE_TYPE_DAO);
    EXPECT_EQ(info.m_fileName, Source());
    EXPECT_EQ(info.m_tableName, "offenders");
    ASSERT_EQ(info.GetTableCount(), 3);
    // Looks the table up through its index, so the test does not depend on the order in which the
    // driver lists the tables.
    EXPECT_EQ(info.m_tableNames[static_cast<std::size_t>(info.m_tableIndex)], "offenders");
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"home_x", "home_y"}));

    // The same object is described again: the columns of the new table must replace the earlier
    // ones, not follow them.
    ASSERT_EQ(info.DescribeDaoTable(Source(), "incidents"), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"id", "x", "y", "kind", "weight", "hour"}));

    // The name is passed as it is, with plain quotes; doubling them belongs to the SQL text, as in
    // SetUp.
    ASSERT_EQ(info.DescribeDaoTable(Source(), "odd \"name\""), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"v"}));
}

TEST_F(OdbcTest, ReadsRowsAsNumbers)
{
    CDaoTableSource source(Source(), "incidents");
    ASSERT_TRUE(source.IsOpen());
    // The table has four rows, yet the count is -1, so a caller cannot size anything by it and has
    // to read to the end.
    EXPECT_EQ(source.GetRecordCount(), -1);
    // A text that is no number and a null are missing; unselected columns
    // stay untouched.
    const double M = kMissingRead;
    // Columns 0 and 4 have no rule, hence the -1 in their places. With "<None>" a row stays even
    // when a value in it is missing, and -99 is an ordinary number.
    EXPECT_EQ(ReadTableRows(source, 6, {{1, "<None>"}, {2, "<None>"}, {3, "<None>"}, {5, "<None>"}}),
        (Rows {
            {-1, 10.5, 20.25, M, -1, 3}, {-1, -99, 21, M, -1, 4}, {-1, 12, M, M, -1, 5}, {-1, 13.75, 23.5, M, -1, 6}}));
}

TEST_F(OdbcTest, DatesAreDayNumbers)
{
    // DATE, TIMESTAMP and DATETIME columns (the driver's date and timestamp
    // types) give days since 1899-12-30 with the time of day as the
    // fraction, as a workbook's date cells do; a null, a text the driver
    // cannot take for a date and a date that does not exist are missing; a
    // TIME column (a time of day alone) is missing.
    ASSERT_TRUE(MakeDatabase(m_connect,
        {
            "CREATE TABLE dated (id INTEGER, d DATE, ts TIMESTAMP, dt DATETIME, tm TIME)",
            "INSERT INTO dated VALUES (1, '2011-01-02', '2011-01-02 06:00:00', '2011-01-02T18:30:15.5', '06:00:00')",
            "INSERT INTO dated VALUES (2, NULL, '', 'garbage', NULL)",
            "INSERT INTO dated VALUES (3, '2011-02-30', '1899-12-30 00:00:00', '1900-01-01 12:00:00', '12:00:00')",
            "INSERT INTO dated VALUES (4, '1999-12-31', '1999-12-31 23:59:59', '2012-02-29 00:00:00', NULL)",
        }));
    CDaoTableSource source(Source(), "dated");
    ASSERT_TRUE(source.IsOpen()) << source.GetOpenError();
    const double M = kMissingRead;
    // 18:30:15.5 is 66615.5 of 86400 seconds, the fraction .77101. Day 0 is a real date,
    // 1899-12-30, and must not be confused with a missing value; noon on 1900-01-01 is 2.5.
    EXPECT_EQ(ReadTableRows(source, 5, {{0, "<None>"}, {1, "<None>"}, {2, "<None>"}, {3, "<None>"}, {4, "<None>"}}),
        (Rows {
            {1, 40545, 40545.25, 40545.77101273148, M},
            {2, M, M, M, M},
            {3, M, 0, 2.5, M},
            {4, 36525, 36525.99998842592, 40968, M},
        }));
}

TEST_F(OdbcTest, RulesTestTheNumbers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> rules;
        std::vector<double> ids;
    };
    // Column 0 is selected to bring back the ids, and the second rule does the refusing. The list
    // "0.5,4" drops the weights of rows 3 and 4 and leaves ids 1 and 2. A null y drops row 3 even
    // under the rule "0", and a text column under such a rule leaves no rows.
    const Case cases[] = {
        {"value rule on x", {{0, "<None>"}, {1, "-99"}}, {1, 3, 4}},
        {"a null is missing", {{0, "<None>"}, {2, "0"}}, {1, 2, 4}},
        {"a text that is no number is missing", {{0, "<None>"}, {3, "0"}}, {}},
        {"list rule", {{0, "<None>"}, {4, "0.5,4"}}, {1, 2}},
        {"the blank rule refuses a null", {{0, "<None>"}, {2, "<Blank>"}}, {1, 2, 4}},
        {"the blank rule refuses a text that is no number", {{0, "<None>"}, {3, "<Blank>"}}, {}},
    };
    for (const Case& c : cases) {
        // A new source for each case, so that neither rules nor the reading position carry over.
        CDaoTableSource source(Source(), "incidents");
        std::vector<double> ids;
        for (const auto& row : ReadTableRows(source, 6, c.rules))
            ids.push_back(row[0]);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_F(OdbcTest, OpenFailuresGoToTheCallerAndYieldNoRows)
{
    struct Case {
        const char* name;
        std::string source;
        std::string table;
        const char* says;
    };
    // The last member is a fragment looked for in the open error, which ties each failure to its
    // own cause.
    const Case cases[] = {
        {"no such table", Source(), "nothing", "nothing"},
        {"no table chosen", Source(), "", "no table"},
        {"no such driver", "ODBC;Driver=/nonexistent/driver.so;Database=x", "t", "Cannot connect"},
        {"Paradox", "Paradox 4.x;DATABASE=" + m_dir.Root(), "t", "Paradox"},
        {"workbook as a database", "Excel 97;DATABASE=" + m_dir.Path("a.xls"), "t", "workbook"},
        {"Jet database file", m_dir.Write("old.mdb", "Standard Jet DB"), "t", "Jet database"},
        {"missing file", m_dir.Path("missing.mdb"), "t", "does not exist"},
        {"unknown file", m_dir.Write("notes.txt", "x"), "t", "not a database"},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        // While this scope lasts, messages meant for the user are recorded in host, so an empty
        // event list proves that none was shown.
        ScopedHostServices scope(&host);
        CDaoTableSource source(c.source, c.table);
        EXPECT_FALSE(source.IsOpen()) << c.name;
        double v;
        // Setting a rule and reading are both tried on a source that did not open: the read has to
        // report no row.
        source.SetColumnFilter(0, 1, "<None>");
        EXPECT_EQ(source.ReadRecord(&v, 0, 1, " "), 0) << c.name;
        // Nothing is shown: the reader's caller hears why.
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
        EXPECT_NE(source.GetOpenError().find(c.says), std::string::npos) << c.name << ": " << source.GetOpenError();
        CDataFileInfo info;
        // The case with no table asks for "t" instead, which the database lacks; the empty name is
        // tested after the loop.
        EXPECT_EQ(info.DescribeDaoTable(c.source, c.table.empty() ? "t" : c.table), 0) << c.name;
    }
    CDataFileInfo info;
    EXPECT_EQ(info.DescribeDaoTable("", "t"), 0);
    EXPECT_EQ(info.DescribeDaoTable(Source(), ""), 0);
}

TEST_F(OdbcTest, TwoTablesOfOneDatabaseGetTwoReaders)
{
    CDataFileInfo incidents, offenders;
    ASSERT_EQ(incidents.DescribeDaoTable(Source(), "incidents"), 1);
    ASSERT_EQ(offenders.DescribeDaoTable(Source(), "offenders"), 1);
    CInputFileSet set;
    ASSERT_EQ(set.AddFile(&incidents), 1);
    ASSERT_EQ(set.AddFile(&offenders), 1);
    EXPECT_EQ(set.AddFile(&offenders), 0); // the same table twice
    // The arguments after the variable are the file's index in the set, then the column: X and Y
    // come from incidents, weight from home_x and intensity from home_y.
    ASSERT_EQ(set.SetVariable(VAR_X, 0, 1, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_Y, 0, 2, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_WEIGHT, 1, 0, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_INTENSITY, 1, 1, "<None>"), 1);
    CMultiFileSource source(set, 0, 0, 1, 1);
    // Both files share one connection string, so the readers must be told apart by table name as
    // well.
    EXPECT_EQ(source.GetReaderCount(), 2);
    EXPECT_EQ(source.GetCount(), -1);
    Rows rows;
    double x, y, i, w, t;
    try {
        // Next has no return value to test; the loop ends when it throws CArchiveException at the
        // end of the data.
        for (;;) {
            source.Next(x, y, i, w, t);
            rows.push_back({x, y, i, w, t});
        }
    } catch (const CArchiveException&) {
    }
    // The offenders table has three rows: the data set ends with it. The
    // third incident's Y is null: missing, so that row is skipped.
    EXPECT_EQ(rows, (Rows {{10.5, 20.25, 200, 100, 0}, {-99, 21, 201, 101, 0}}));
    // Counts the third incident alone; the fourth has no offender row to pair with and is not a
    // skipped record.
    EXPECT_EQ(source.GetSkippedRecordCount(), 1);
}
