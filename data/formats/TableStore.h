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
//   "Paradox 3.x;DATABASE=<folder>"    the Paradox tables of a folder; also
//   "Paradox 4.x;", "Paradox 5.x;"
//   "Excel 3.0;DATABASE=<file>"        the sheets of a workbook (".xlsx" or
//   "Excel 4.0;", "Excel 5.0;",        ".xls"), each a table whose fields are
//   "Excel 97;"                        its first row's titles
//   a folder                           the dBase tables in it
//   a ".dbf" file                      that one table (named by its base name)
//   a ".db" file                       that one Paradox table
//   a ".mdb", ".mde", ".accdb" or      a Jet or ACE database, through the
//   ".accde" file                      MDB Tools ODBC driver
// Other database formats are refused with a message that names the format.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CTableStoreException : public std::runtime_error {
public:
    explicit CTableStoreException(const std::string& text) : std::runtime_error(text) {}
};

// Why a database that lists no table (a Jet database with system tables
// alone, a folder without tables) cannot be read.
inline constexpr const char* kHoldsNoTable = "it holds no table";

// A forward-only, read-only pass over a table's rows.
class CTableCursor {
public:
    virtual ~CTableCursor() = default;
    virtual int GetFieldCount() const = 0;
    // Moves to the next row: true on a row, false at the end. Throws
    // CTableStoreException when the row cannot be read.
    virtual bool Fetch() = 0;
    // The field of the current row as a number: integer, real, currency and
    // logical fields give their value (a logical field 1 or 0), a date or
    // date-time field its day number (DayNumber.h: days since 1899-12-30,
    // the time of day as the fraction), a text field the number its whole
    // text is by the readers' one rule (ReadNumberField). Anything else is
    // missing and gives NaN: a null (a field with no value), a text that is
    // no number, a date that does not exist, a time of day alone or another
    // kind of field, a field outside the row. Throws CTableStoreException
    // when the value cannot be read.
    virtual double GetDouble(int field) = 0;
    // Whether the field is of a kind that can give a number (a number, a
    // date or a text; not a time of day alone, a picture or other bytes). A
    // cursor that cannot tell counts every field.
    virtual bool IsNumeric(int field) const { return field >= 0 && field < GetFieldCount(); }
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
    // Opens a Jet or ACE database file read-only through the MDB Tools ODBC
    // driver ("DRIVER={MDBTools};DBQ=<file>"). Its "MSys" tables are not
    // listed. A file that is no such database, is encrypted or protected by
    // a password is refused before the driver sees it.
    static std::unique_ptr<CTableStore> OpenJet(const std::string& file);
    // Opens a folder of Paradox tables, or one ".db" file.
    static std::unique_ptr<CTableStore> OpenParadox(const std::string& folderOrFile);
};
