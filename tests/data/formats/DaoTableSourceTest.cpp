// Database tables through ODBC: a real SQLite database, made by the test
// through the SQLite ODBC driver itself.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "tests/support/TableTestUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"

namespace {
// Runs statements on a new SQLite database through ODBC; false (with the
// driver's message) when any fails.
::testing::AssertionResult MakeDatabase(const std::string& connect, const std::vector<std::string>& statements)
{
    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE, stmt = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string in = connect;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    auto failure = [&](SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
        SQLCHAR state[8] = {}, message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
        return ::testing::AssertionFailure() << what << ": " << reinterpret_cast<char*>(message);
    };
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT))) {
        result = failure(SQL_HANDLE_DBC, dbc, "connect " + connect);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        for (std::string s : statements) {
            if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS))) {
                result = failure(SQL_HANDLE_STMT, stmt, s);
                break;
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = FindSqliteOdbcDriver();
        ASSERT_FALSE(m_driver.empty()) << "the SQLite ODBC driver (Debian package libsqliteodbc) is not installed";
        m_connect = "Driver=" + m_driver + ";Database=" + m_dir.Path("crimes.db");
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
    EXPECT_EQ(info.m_tableNames[static_cast<std::size_t>(info.m_tableIndex)], "offenders");
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"home_x", "home_y"}));

    ASSERT_EQ(info.DescribeDaoTable(Source(), "incidents"), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"id", "x", "y", "kind", "weight", "hour"}));

    ASSERT_EQ(info.DescribeDaoTable(Source(), "odd \"name\""), 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"v"}));
}

TEST_F(OdbcTest, ReadsRowsAsNumbers)
{
    CDaoTableSource source(Source(), "incidents");
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(source.GetRecordCount(), -1);
    // Text reads as 0.0, a null as 0.0; unselected columns stay untouched.
    EXPECT_EQ(ReadTableRows(source, 6, {{1, "<None>"}, {2, "<None>"}, {3, "<None>"}, {5, "<None>"}}),
              (Rows{{-1, 10.5, 20.25, 0, -1, 3}, {-1, -99, 21, 0, -1, 4}, {-1, 12, 0, 0, -1, 5}, {-1, 13.75, 23.5, 0, -1, 6}}));
}

TEST_F(OdbcTest, RulesTestTheNumbers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> rules;
        std::vector<double> ids;
    };
    const Case cases[] = {
        {"value rule on x", {{0, "<None>"}, {1, "-99"}}, {1, 3, 4}},
        {"a null is tested as 0", {{0, "<None>"}, {2, "0"}}, {1, 2, 4}},
        {"text is tested as the number 0", {{0, "<None>"}, {3, "0"}}, {}},
        {"list rule", {{0, "<None>"}, {4, "0.5,4"}}, {1, 2}},
        {"the blank rule tests no number", {{0, "<None>"}, {2, "<Blank>"}, {3, "<Blank>"}}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CDaoTableSource source(Source(), "incidents");
        std::vector<double> ids;
        for (const auto& row : ReadTableRows(source, 6, c.rules))
            ids.push_back(row[0]);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_F(OdbcTest, OpenFailuresAreShownAndYieldNoRows)
{
    struct Case {
        const char* name;
        std::string source;
        std::string table;
        const char* says;
    };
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
        ScopedHostServices scope(&host);
        CDaoTableSource source(c.source, c.table);
        EXPECT_FALSE(source.IsOpen()) << c.name;
        double v;
        source.SetColumnFilter(0, 1, "<None>");
        EXPECT_EQ(source.ReadRecord(&v, 0, 1, " "), 0) << c.name;
        ASSERT_EQ(host.Count("message"), 1) << c.name;
        EXPECT_NE(host.Events()[0].text.find(c.says), std::string::npos) << c.name << ": " << host.Events()[0].text;
        CDataFileInfo info;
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
    ASSERT_EQ(set.SetVariable(VAR_X, 0, 1, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_Y, 0, 2, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_WEIGHT, 1, 0, "<None>"), 1);
    ASSERT_EQ(set.SetVariable(VAR_INTENSITY, 1, 1, "<None>"), 1);
    CMultiFileSource source(set, 0, 0, 1, 1);
    EXPECT_EQ(source.GetReaderCount(), 2);
    EXPECT_EQ(source.GetCount(), -1);
    Rows rows;
    double x, y, i, w, t;
    try {
        for (;;) {
            source.Next(x, y, i, w, t);
            rows.push_back({x, y, i, w, t});
        }
    } catch (const CArchiveException&) {
    }
    // The offenders table has three rows: the data set ends with it.
    EXPECT_EQ(rows, (Rows{{10.5, 20.25, 200, 100, 0}, {-99, 21, 201, 101, 0}, {12, 0, 202, 102, 0}}));
}
