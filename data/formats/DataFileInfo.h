#pragma once
// The description of one input file: its name, its file-type code, how a
// delimited text file is split, which table of a database is meant, and the
// names of its columns.
#include <string>
#include <vector>

// File-type codes of input files.
enum : int {
    FILE_TYPE_TEXT = 0,  // delimited text
    FILE_TYPE_DBF = 1,   // dBase table
    FILE_TYPE_DBF2 = 2,  // dBase table (a second code, read as 1)
    FILE_TYPE_SHAPE = 3, // point shapefile
    FILE_TYPE_DAO = 6,   // database table
    FILE_TYPE_EXCEL = 7, // spreadsheet workbook (".xlsx" or ".xls")
    FILE_TYPE_NONE = 8,  // no file: the empty description
};

class CDataFileInfo {
public:
    CDataFileInfo() = default;
    CDataFileInfo(const CDataFileInfo& other) { CopyFrom(other); }
    CDataFileInfo& operator=(const CDataFileInfo& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    virtual ~CDataFileInfo() = default;

    virtual void CopyFrom(const CDataFileInfo& other);
    // Delimited text of n columns named "Column 1" .. "Column n"; always 1.
    virtual int DescribeText(const std::string& name, const std::string& separator, int columnCount, int headerRows);
    // A table of a database ("ODBC;<connect string>", a dBase connect string,
    // a folder of dBase tables or a dBase table file): every table of the
    // database and the chosen table's fields. 0 when either name is empty or
    // the database or table cannot be read.
    virtual int DescribeDaoTable(const std::string& source, const std::string& tableName);
    // A dBase table: its field names; 0 for an empty name or a table that does not open.
    virtual int DescribeDbf(const std::string& name);
    // A shapefile of points (with or without Z or M, whose X and Y are
    // read), or of multipoints whose records hold one point each: "X", "Y"
    // and the attribute names. 0 for an empty name, a shapefile that does not
    // open and one of other shapes (its reason, naming what it holds: "'<file>'
    // holds polygons, not points: a data file of incidents is a point
    // layer.").
    virtual int DescribeShapefile(const std::string& name);
    // A workbook: the titles of the active sheet's columns; 0 for an empty
    // name or a workbook that cannot be read.
    virtual int DescribeExcel(const std::string& name);
    // Back to the empty description.
    virtual void Clear();

    int GetColumnCount() const { return static_cast<int>(m_columnNames.size()); }
    // Why the last Describe call gave 0, in the reader's own words (empty
    // when it did not fail or the reader gave none).
    const std::string& GetDescribeError() const { return m_describeError; }
    int GetTableCount() const { return static_cast<int>(m_tableNames.size()); }

    bool operator==(const CDataFileInfo& other) const;

    std::string m_describeError;         // see GetDescribeError (not copied, not compared)
    std::string m_fileName;              // a file, or a database source for code 6
    int m_fileType = FILE_TYPE_NONE;
    std::string m_separator = " ";       // text files
    int m_headerRows = 0;                // text files
    std::vector<std::string> m_tableNames; // code 6: every table of the database
    int m_tableIndex = 0;                // code 6: position of the chosen table
    std::string m_tableName;             // code 6: the chosen table
    std::vector<std::string> m_columnNames;
};

// What a data-file list says of a file it cannot take (a parameter file's
// load and the File Characteristics dialog alike); `where` follows the name
// (" (filename0)", or empty).
// "The data file 'NAME'WHERE does not exist."
std::string MissingDataFileText(const std::string& name, const std::string& where);
// After info's Describe call for NAME gave 0: "The data file 'NAME'WHERE
// cannot be described: REASON." with the reader's reason (no colon when it
// gave none).
std::string DescribeFailureText(const std::string& name, const CDataFileInfo& info, const std::string& where);
