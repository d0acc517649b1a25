// Database tables reached through ODBC data sources (unixODBC).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "data/MissingValueFilter.h"
#include "data/formats/DayNumber.h"
#include "data/formats/OdbcTableStore.h"

namespace {
// Reads database tables through ODBC as rows of doubles, with NaN for a missing value. A store
// opens one connection and shares it with its cursors, so the connection lives until the last of
// them is gone. A cursor runs one SELECT over a table, sorts its columns into kinds, and then
// converts a field of the current row only when GetDouble first asks for it, keeping the result
// until the next Fetch. Text, logical and date columns take their own routes to a number. Driver
// failures become CTableStoreException carrying the driver's diagnostic records, while bad data in
// a field becomes a missing value.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::string text;
    // ODBC numbers diagnostic records from 1. The loop ends at the first record that is not there,
    // and five records bound the length of a message.
    for (SQLSMALLINT i = 1; i <= 5; ++i) {
        SQLCHAR state[8] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (!text.empty())
            text += " ";
        text += std::string("[") + reinterpret_cast<char*>(state) + "] " + reinterpret_cast<char*>(message);
    }
    return text.empty() ? std::string("no further information from the driver") : text;
}

// Gives the five-character state of the first diagnostic record, or an empty string when there is
// none. Callers use it to tell bad data in a field from a real failure.
std::string SqlState(SQLSMALLINT handleType, SQLHANDLE handle)
{
    SQLCHAR state[8] = {};
    SQLINTEGER native = 0;
    // Only the state is wanted. A message too long for this buffer is cut, which ODBC reports as
    // success with information, so the state is still returned.
    SQLCHAR message[16];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, 1, state, &native, message, sizeof message, &length)))
        return std::string();
    return reinterpret_cast<char*>(state);
}

// How a field of a type is read as a number.
enum FieldKind : char {
    KIND_OTHER, // times of day alone, bytes and other kinds: missing
    KIND_NUMBER, // integers, reals, currency: their value
    KIND_LOGICAL, // logical (Yes/No) fields: 1 or 0
    KIND_TEXT, // text: the number its whole text is (ReadNumberField)
    KIND_DATE, // dates and date-times: the day number (DayNumber.h)
};

// Sorts the SQL type a driver reports for a column into the route GetDouble takes. Types not
// listed, such as SQL_TYPE_TIME and the binary ones, fall to KIND_OTHER and are never asked of the
// driver.
FieldKind KindOfType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return KIND_NUMBER;
    case SQL_BIT:
        return KIND_LOGICAL;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: // ODBC 2's SQL_DATE
    case SQL_TIMESTAMP:
        return KIND_DATE;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return KIND_TEXT;
    default:
        return KIND_OTHER;
    }
}

// Owns one ODBC handle.
class CHandle {
public:
    CHandle() = default;
    CHandle(SQLSMALLINT type, SQLHANDLE handle) : m_type(type), m_handle(handle) {}
    ~CHandle()
    {
        if (m_handle != SQL_NULL_HANDLE)
            SQLFreeHandle(m_type, m_handle);
    }
    // A copy would free the same handle twice.
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    SQLHANDLE get() const { return m_handle; }

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// Holds the environment and the connection made in it. They must be released in the order
// disconnect, free the connection, free the environment: the destructor does the first, and the
// reverse destruction of the members does the rest.
class COdbcConnection {
public:
    COdbcConnection(const std::string& connectString, const std::string& name)
    {
        SQLHANDLE env = SQL_NULL_HANDLE;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            throw CTableStoreException("The ODBC driver manager cannot be used.");
        // Owned at once, because a constructor that throws does not run its class's destructor;
        // the members already built are still destroyed and free their handles.
        m_env = std::make_unique<CHandle>(SQL_HANDLE_ENV, env);
        // The version must be set before a connection handle can be allocated from the
        // environment. It also decides which SQLSTATEs and date type codes the driver manager
        // reports.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLHANDLE dbc = SQL_NULL_HANDLE;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
            throw CTableStoreException("ODBC: " + Diagnostics(SQL_HANDLE_ENV, env));
        m_dbc = std::make_unique<CHandle>(SQL_HANDLE_DBC, dbc);
        SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        // The limit is in seconds and must be set before connecting to have an effect.
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
        // SQLDriverConnect takes a pointer to non-const characters, so it gets a copy.
        std::string in = connectString;
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // With SQL_DRIVER_NOPROMPT no dialog is shown: a connect string that lacks something the
        // driver needs fails here. The completed string in out is not used.
        SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out, sizeof out,
                                        &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
            throw CTableStoreException("Cannot connect to " +
                                       (name.empty() ? "the ODBC data source '" + connectString + "'" : name) +
                                       ": " + Diagnostics(SQL_HANDLE_DBC, dbc));
        m_connected = true;
        SQLCHAR quote[8] = {};
        SQLSMALLINT quoteLength = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &quoteLength)) && quote[0] != ' ')
            m_quote = reinterpret_cast<char*>(quote);
    }
    ~COdbcConnection()
    {
        // Only a connection that was made may be disconnected, and this must come before m_dbc
        // frees its handle.
        if (m_connected)
            SQLDisconnect(m_dbc->get());
    }

    // The caller owns the statement and must release it before the connection goes; COdbcCursor
    // does so by the order of its members.
    std::unique_ptr<CHandle> NewStatement()
    {
        SQLHANDLE stmt = SQL_NULL_HANDLE;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc->get(), &stmt)))
            throw CTableStoreException("ODBC: " + Diagnostics(SQL_HANDLE_DBC, m_dbc->get()));
        return std::make_unique<CHandle>(SQL_HANDLE_STMT, stmt);
    }

    // Makes a table name fit for a query by putting it in the driver's quote characters. With the
    // quote ", the name a"b becomes "a""b", so a quote inside the name does not end it.
    std::string Quote(const std::string& name) const
    {
        if (m_quote.empty())
            return name;
        std::string quoted = m_quote;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name.compare(i, m_quote.size(), m_quote) == 0)
                quoted += m_quote; // doubled inside the quotes
            quoted += name[i];
        }
        return quoted + m_quote;
    }

private:
    std::unique_ptr<CHandle> m_env;
    std::unique_ptr<CHandle> m_dbc;
    bool m_connected = false;
    // This standard SQL quote stays in use when the driver does not answer the question for its
    // own.
    std::string m_quote = "\"";
};

// Reads a text column of the current row of a statement (empty for a null,
// when isNull is not given; else *isNull tells it).
std::string GetText(SQLHANDLE stmt, SQLUSMALLINT column, bool* isNull = nullptr)
{
    std::string text;
    if (isNull)
        *isNull = false;
    char chunk[512];
    // SQLGetData hands out a long text piece by piece, each call going on where the last one
    // stopped. A text of 1200 bytes comes as 511, 511 and 178 bytes.
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            throw CTableStoreException("ODBC: " + Diagnostics(SQL_HANDLE_STMT, stmt));
        if (indicator == SQL_NULL_DATA) {
            if (isNull)
                *isNull = true;
            break;
        }
        // The indicator tells the bytes left before this call, not the bytes copied, and may be
        // SQL_NO_TOTAL when the driver does not know. In both cases a full chunk holds one byte
        // less than its size, for the closing zero.
        std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk))
                              ? sizeof chunk - 1
                              : static_cast<std::size_t>(indicator);
        // Appending by length keeps a zero byte in the text, which NumberOfText needs for a
        // logical value handed out as a raw byte.
        text.append(chunk, got);
        // SQL_SUCCESS means the rest fitted; a cut piece gives SQL_SUCCESS_WITH_INFO and the loop
        // goes on.
        if (rc == SQL_SUCCESS)
            break;
    }
    return text;
}

// NaN compares unequal even to itself, so a missing value must be tested for with isnan and not
// with ==.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// A field read as text as a number: by the readers' one rule, and for a
// logical field also its words (a driver may write "True" or "Yes"); NaN
// (missing) for any other text.
double NumberOfText(const std::string& text, FieldKind kind)
{
    double value = 0.0;
    // A logical field counts any number but zero as true, so a driver that writes -1 for Yes gives
    // 1 here.
    if (ReadNumberField(text, value))
        return kind == KIND_LOGICAL ? (value != 0.0 ? 1.0 : 0.0) : value;
    if (kind == KIND_LOGICAL) {
        // A driver may hand out the value itself as one byte.
        if (text.size() == 1 && (text[0] == '\0' || text[0] == '\1'))
            return text[0] == '\1' ? 1.0 : 0.0;
        std::string word;
        // Spaces are dropped and case is ignored, so " Yes " matches "yes". The cast to unsigned
        // char is needed because tolower is undefined for negative char values.
        for (char c : text)
            if (c != ' ')
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == "true" || word == "yes")
            return 1.0;
        if (word == "false" || word == "no")
            return 0.0;
    }
    return kMissing;
}

// Goes forward once over the rows of one table. Field numbers count from 0 and ODBC columns from
// 1, so field f is column f + 1 throughout.
class COdbcCursor : public CTableCursor {
public:
    // Runs the query and reads the column descriptions, but no row; Fetch must be called before
    // the first value. The statement is made from m_connection, not from the parameter, which has
    // been moved from by then.
    COdbcCursor(std::shared_ptr<COdbcConnection> connection, const std::string& table, bool numbersAsText)
        : m_connection(std::move(connection)), m_stmt(m_connection->NewStatement()), m_numbersAsText(numbersAsText)
    {
        SQLHANDLE stmt = m_stmt->get();
        // Cursor type and concurrency must be set before the query is executed.
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
        std::string query = "SELECT * FROM " + m_connection->Quote(table);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS)))
            throw CTableStoreException("Cannot read the table '" + table + "': " + Diagnostics(SQL_HANDLE_STMT, stmt));
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)))
            throw CTableStoreException("Cannot read the table '" + table + "': " + Diagnostics(SQL_HANDLE_STMT, stmt));
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLength, &type, &size, &digits, &nullable)))
                throw CTableStoreException("Cannot read the fields of '" + table + "': " + Diagnostics(SQL_HANDLE_STMT, stmt));
            m_names.emplace_back(reinterpret_cast<char*>(name));
            m_kinds.push_back(KindOfType(type));
        }
        m_values.resize(m_names.size());
        m_fetched.resize(m_names.size());
    }
    ~COdbcCursor() override
    {
        if (m_stmt)
            SQLCloseCursor(m_stmt->get());
    }

    int GetFieldCount() const override { return static_cast<int>(m_names.size()); }
    // Text fields count as numeric too, since whether a text is a number shows only row by row. A
    // field number out of range gives false.
    bool IsNumeric(int field) const override
    {
        return field >= 0 && field < GetFieldCount() && m_kinds[static_cast<std::size_t>(field)] != KIND_OTHER;
    }
    const std::vector<std::string>& GetNames() const { return m_names; }

    bool Fetch() override
    {
        SQLRETURN rc = SQLFetch(m_stmt->get());
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            throw CTableStoreException(Diagnostics(SQL_HANDLE_STMT, m_stmt->get()));
        // Clearing the marks is enough to drop the old row: m_values keeps its stale numbers, but
        // they are not returned until the field has been read again.
        std::fill(m_fetched.begin(), m_fetched.end(), 0);
        return true;
    }

    // Returns the field's number in the current row, reading it from the driver at most once per
    // row. The stored value is needed because a second SQLGetData on a column already read to its
    // end gives SQL_NO_DATA instead of the value.
    double GetDouble(int field) override
    {
        if (field < 0 || field >= GetFieldCount())
            return kMissing;
        std::size_t f = static_cast<std::size_t>(field);
        if (m_fetched[f])
            return m_values[f];
        m_fetched[f] = 1;
        // Missing is the starting value, so the paths below store a number only when they have
        // one.
        m_values[f] = kMissing; // a null among them
        const FieldKind kind = static_cast<FieldKind>(m_kinds[f]);
        if (kind == KIND_OTHER)
            return kMissing;
        if (kind == KIND_DATE)
            return m_values[f] = GetDate(f);
        // Drivers hand out the fields of a row in column order; readers ask
        // in that order.
        if (kind != KIND_NUMBER || m_numbersAsText) {
            bool isNull = false;
            const std::string text = GetText(m_stmt->get(), static_cast<SQLUSMALLINT>(field + 1), &isNull);
            if (!isNull)
                m_values[f] = NumberOfText(text, kind);
            return m_values[f];
        }
        double value = 0.0;
        SQLLEN indicator = 0;
        // SQL_C_DOUBLE has a fixed size, so the buffer length is ignored and may be 0.
        SQLRETURN rc = SQLGetData(m_stmt->get(), static_cast<SQLUSMALLINT>(field + 1), SQL_C_DOUBLE, &value, 0, &indicator);
        if (SQL_SUCCEEDED(rc)) {
            // For a null the driver sets only the indicator and leaves value alone; without this
            // test a null would be read as 0.
            if (indicator != SQL_NULL_DATA)
                m_values[f] = value;
        } else if (SqlState(SQL_HANDLE_STMT, m_stmt->get()) != "22018") {
            // 22018 is a text value in a numeric field: missing.
            throw CTableStoreException("field '" + m_names[f] + "': " + Diagnostics(SQL_HANDLE_STMT, m_stmt->get()));
        }
        return m_values[f];
    }

private:
    // A date or date-time field as the driver converts it; a null, a date
    // the driver cannot convert (a data exception, SQLSTATE class 22) and a
    // date that does not exist are missing.
    double GetDate(std::size_t f)
    {
        SQL_TIMESTAMP_STRUCT t {};
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(
            m_stmt->get(), static_cast<SQLUSMALLINT>(f + 1), SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator);
        if (!SQL_SUCCEEDED(rc)) {
            // The first two characters of an SQLSTATE are its class, and rfind from position 0
            // tests just that prefix. Other classes, such as a lost connection, are thrown.
            if (SqlState(SQL_HANDLE_STMT, m_stmt->get()).rfind("22", 0) == 0)
                return kMissing;
            throw CTableStoreException("field '" + m_names[f] + "': " + Diagnostics(SQL_HANDLE_STMT, m_stmt->get()));
        }
        // The time is checked here, the calendar date by DayNumberOfDate. A second of 60 counts as
        // missing.
        if (indicator == SQL_NULL_DATA || t.hour > 23 || t.minute > 59 || t.second > 59 || t.fraction >= 1000000000u)
            return kMissing;
        // The fraction is in nanoseconds, so dividing by 1e6 gives milliseconds. 06:30:15.5
        // becomes 23415 seconds, or 23415000 + 500 = 23415500.
        const double milliseconds = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.fraction / 1e6;
        return DayNumberOfDate(t.year, t.month, t.day, milliseconds);
    }

    // Must be declared before m_stmt: members are built in this order and destroyed in reverse, so
    // the statement is freed while its connection still exists.
    std::shared_ptr<COdbcConnection> m_connection;
    std::unique_ptr<CHandle> m_stmt;
    std::vector<std::string> m_names;
    std::vector<char> m_kinds; // per field: FieldKind
    std::vector<double> m_values;
    std::vector<char> m_fetched; // per field: read for the current row
    bool m_numbersAsText = false;
};

// Shares its connection with the cursors it opens, which may therefore outlive the store.
class COdbcTableStore : public CTableStore {
public:
    COdbcTableStore(const std::string& connectString, const COdbcStoreOptions& options)
        : m_connection(std::make_shared<COdbcConnection>(connectString, options.name)), m_options(options)
    {
        // The catalogue is queried here only when the option asks for it. When this throws, the
        // connection already made is closed as the members are destroyed.
        if (options.requireCatalogue && Catalogue().empty())
            throw CTableStoreException("Cannot read " + options.name +
                                       ": the database driver finds no catalogue of tables in it (the file is damaged)");
    }

    std::vector<std::string> GetTableNames() override
    {
        std::vector<std::string> names;
        for (auto& [name, type] : Catalogue()) {
            // Both tests apply only under tablesOnly. An entry "MSysObjects" is then dropped even
            // with the type "TABLE", and so is any view; the prefix test minds case.
            if (!m_options.tablesOnly || (type == "TABLE" && name.rfind("MSys", 0) != 0))
                names.push_back(std::move(name));
        }
        return names;
    }

    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        try {
            // Opening a cursor runs the query but fetches no row. The names are copied into the
            // result before the cursor is destroyed.
            COdbcCursor cursor(m_connection, table, m_options.numbersAsText);
            return cursor.GetNames();
        } catch (const CTableStoreException& e) {
            throw Named(e);
        }
    }

    std::unique_ptr<CTableCursor> OpenCursor(const std::string& table) override
    {
        try {
            return std::make_unique<COdbcCursor>(m_connection, table, m_options.numbersAsText);
        } catch (const CTableStoreException& e) {
            // This adds the database's name to errors of opening only; what Fetch or GetDouble
            // throw later reaches the caller as it is.
            throw Named(e);
        }
    }

private:
    // The tables and views the driver lists, with their types.
    std::vector<std::pair<std::string, std::string>> Catalogue()
    {
        auto statement = m_connection->NewStatement();
        SQLHANDLE stmt = statement->get();
        std::string types = "TABLE,VIEW";
        // Null for catalogue, schema and table name means no restriction by them; only the list of
        // types narrows the result.
        if (!SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(types.data()), SQL_NTS)))
            throw Named(CTableStoreException("Cannot list the tables: " + Diagnostics(SQL_HANDLE_STMT, stmt)));
        std::vector<std::pair<std::string, std::string>> entries;
        for (;;) {
            SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                throw Named(CTableStoreException("Cannot list the tables: " + Diagnostics(SQL_HANDLE_STMT, stmt)));
            // Column 3 of the SQLTables result is the table name and column 4 its type. The name
            // is read in a statement of its own because many drivers hand out columns only in
            // rising order, and the order in which the arguments of one call are evaluated is not
            // fixed.
            std::string name = GetText(stmt, 3);
            entries.emplace_back(std::move(name), GetText(stmt, 4));
        }
        SQLCloseCursor(stmt);
        return entries;
    }

    // The error with the database's name, when the store has one.
    CTableStoreException Named(const CTableStoreException& e) const
    {
        if (m_options.name.empty())
            return e;
        return CTableStoreException(std::string(e.what()) + " (" + m_options.name + ")");
    }

    std::shared_ptr<COdbcConnection> m_connection;
    COdbcStoreOptions m_options;
};
} // namespace

std::unique_ptr<CTableStore> OpenOdbcStore(const std::string& connectString, const COdbcStoreOptions& options)
{
    return std::make_unique<COdbcTableStore>(connectString, options);
}

std::unique_ptr<CTableStore> CTableStore::OpenOdbc(const std::string& connectString)
{
    return OpenOdbcStore(connectString, COdbcStoreOptions());
}

// Lists the data sources known to the driver manager without connecting to any. It does not throw:
// with no environment the list is empty, and an error midway ends it with the names found so far.
std::vector<std::string> CTableStore::GetOdbcDataSourceNames()
{
    std::vector<std::string> names;
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    CHandle owner(SQL_HANDLE_ENV, env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The first call must start the listing over; after it, each call asks for the next entry.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[512] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                            sizeof description, &descriptionLength);
        // SQL_NO_DATA at the end of the list is not a success code, so it ends the loop as an
        // error does. A description cut to its buffer still counts as success.
        if (!SQL_SUCCEEDED(rc))
            break;
        names.emplace_back(reinterpret_cast<char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}
