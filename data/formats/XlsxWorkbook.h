#pragma once
// The active sheet of an ".xlsx" workbook (a zip archive of XML parts), read
// whole when the workbook is opened: the used range (the smallest rectangle
// that holds every cell the sheet lists) and each cell's value.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CXlsxError : public std::runtime_error {
public:
    explicit CXlsxError(const std::string& text) : std::runtime_error(text) {}
};

struct CXlsxCell {
    enum Kind : unsigned char {
        Empty,   // no value (a cell that only carries a format)
        Number,  // a number (dates are numbers too)
        Text,    // a shared, inline or formula string
        Boolean, // TRUE or FALSE
        Error,   // an error value such as #N/A
        Other,   // a value of another kind (an ISO date)
        Invalid, // a value that the file does not write correctly
    };
    int row = 0;    // absolute, from 0
    int column = 0; // absolute, from 0
    Kind kind = Empty;
    double number = 0.0;
    int text = -1; // index into the workbook's texts
};

class CXlsxWorkbook {
public:
    // The largest sheet a workbook can hold.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    // Reads the active sheet of the workbook file; throws CXlsxError with a
    // message for the user when the file is no readable ".xlsx" workbook
    // (".xls" workbooks are refused by name).
    static std::unique_ptr<CXlsxWorkbook> Load(const std::string& fileName);
    // The same from bytes in memory; the name only appears in messages.
    static std::unique_ptr<CXlsxWorkbook> LoadFromMemory(const void* data, std::size_t size, const std::string& name);

    const std::string& GetSheetName() const { return m_sheetName; }
    // The used range: first row and column (absolute, from 0), row and column counts.
    int GetFirstRow() const { return m_firstRow; }
    int GetFirstColumn() const { return m_firstColumn; }
    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return m_columnCount; }

    // The cell at (row, column) counted from the used range's first row and
    // column, or none for a cell the sheet does not list.
    const CXlsxCell* GetCell(int row, int column) const;
    // The text of a Text, Boolean, Error, Other or Invalid cell ("" otherwise).
    const std::string& GetText(const CXlsxCell& cell) const;

    // "A1"-style references: the column letters and row digits; false when
    // the text is not a reference inside the largest sheet.
    static bool ParseReference(const char* text, int& row, int& column);

private:
    CXlsxWorkbook() = default;
    void Read(const void* data, std::size_t size, const std::string& name);

    std::string m_sheetName;
    int m_firstRow = 0;
    int m_firstColumn = 0;
    int m_rowCount = 1;
    int m_columnCount = 1;
    std::vector<CXlsxCell> m_cells; // sorted by row, then column
    std::vector<std::string> m_texts;
};
