/*
 * Finds the driver's library on disk and builds a test database by sending SQL through ODBC. A
 * connection string goes in, the statements run in order on one statement handle, and the first
 * failure comes back as a gtest result carrying the driver's text.
 */
#pragma once
// SQLite databases made by the tests through the SQLite ODBC driver itself.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>
#include <vector>

// Locates the SQLite ODBC driver installed from Debian's libsqliteodbc.
inline std::string FindSqliteOdbcDriver()
{
    namespace fs = std::filesystem;
    // With the error code, a /usr/lib that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
        // Covers per-architecture folders, such as
        // /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so.
        fs::path candidate = entry.path() / "odbc" / "libsqlite3odbc.so";
        if (fs::exists(candidate, ec))
            return candidate.string();
    }
    for (const char* candidate : {"/usr/lib/odbc/libsqlite3odbc.so", "/usr/local/lib/libsqlite3odbc.so"})
        if (fs::exists(candidate, ec))
            return candidate;
    return std::string();
}

// Runs statements on a new SQLite database through ODBC; false (with the
// driver's message) when any fails.
inline ::testing::AssertionResult MakeDatabase(const std::string& connect, const std::vector<std::string>& statements)
{
    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE, stmt = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string in = connect;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    auto failure = [&](SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
        SQLCHAR state[8] = {}, message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // Reads the first diagnostic record only, so it must run while the handle is still
        // allocated.
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
        return ::testing::AssertionFailure() << what << ": " << reinterpret_cast<char*>(message);
    };
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out, sizeof out,
            &outLength, SQL_DRIVER_NOPROMPT))) {
        result = failure(SQL_HANDLE_DBC, dbc, "connect " + connect);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // Taken by value because SQLExecDirect wants a non-const buffer.
        for (std::string s : statements) {
            if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS))) {
                result = failure(SQL_HANDLE_STMT, stmt, s);
                break;
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    // Children go before parents: the statement, the connection once disconnected, then the
    // environment.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}
