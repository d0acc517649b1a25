#pragma once
// Databases as the table readers and file descriptions see them: a set of
// named tables whose fields are read row by row as numbers.
//
// Sources:
//   "ODBC;<connect string>"            an ODBC data source, opened read-only
//                                      ("ODBC;DSN=crimes" or a driver string
//                                      such as "ODBC;Driver=...;Database=...")
//   "dBASE III;DATABASE=<folder>"      the dBase tables of a folder; also
//   "dBASE IV;", "dBASE 5;",           for the other dBase and FoxPro
//   "FoxPro 2.0;", "FoxPro 2.5;",      connect prefixes
//   "FoxPro 2.6;"
//   "Excel 3.0;DATABASE=<file>"        the sheets of a workbook (".xlsx" or
//   "Excel 4.0;", "Excel 5.0;",        ".xls"), each a table whose fields are
//   "Excel 97;"                        its first row's titles
//   a folder                           the dBase tables in it
//   a ".dbf" file                      that one table (named by its base name)
// Other database formats (Jet databases, Paradox tables, workbooks reached as
// databases) are refused with a message that names the format.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CTableStoreException : public std::runtime_error {
public:
    explicit CTableStoreException(const std::string& text) : std::runtime_error(text) {}
};

// A forward-only, read-only pass over a table's rows.
class CTableCursor {
public:
    virtual ~CTableCursor() = default;
    virtual int GetFieldCount() const = 0;
    // Moves to the next row: true on a row, false at the end. Throws
    // CTableStoreException when the row cannot be read.
    virtual bool Fetch() = 0;
    // The field of the current row as a number: integer and real fields
    // give their value; a null, a text or any other kind of field gives 0.0.
    // A field outside the row gives 0.0. Throws CTableStoreException when
    // the value cannot be read.
    virtual double GetDouble(int field) = 0;
};

class CTableStore {
public:
    virtual ~CTableStore() = default;

    // Opens the database named by the source (see above). Throws
    // CTableStoreException with a message for the user when it cannot.
    static std::unique_ptr<CTableStore> Open(const std::string& source);
    // Opens a workbook file: its sheets are the tables.
    static std::unique_ptr<CTableStore> OpenWorkbook(const std::string& fileName);

    // The tables of the database, in the database's order.
    virtual std::vector<std::string> GetTableNames() = 0;
    // The fields of a table, in order. Throws when the table cannot be read.
    virtual std::vector<std::string> GetFieldNames(const std::string& table) = 0;
    // A pass over a table's rows. Throws when the table cannot be opened.
    virtual std::unique_ptr<CTableCursor> OpenCursor(const std::string& table) = 0;

    // Opens "ODBC;..." sources; the connect string is what follows "ODBC;".
    static std::unique_ptr<CTableStore> OpenOdbc(const std::string& connectString);
    // The names of the ODBC data sources the driver manager knows (user and
    // system), in its order; empty when there are none or no driver manager.
    static std::vector<std::string> GetOdbcDataSourceNames();
    // Opens a folder of dBase tables, or one ".dbf" file.
    static std::unique_ptr<CTableStore> OpenDbase(const std::string& folderOrFile);
};
