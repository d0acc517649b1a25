#pragma once
// Spreadsheet workbooks as the readers see them: the workbook's sheets, and
// one sheet read whole: its used range (the smallest rectangle that holds
// every cell the sheet lists) and each cell's value. Two formats lie behind
// it: ".xlsx" workbooks (a zip archive of XML parts, XlsxWorkbook.h) and the
// older binary ".xls" workbooks (BIFF 2 to 8, XlsWorkbook.h). CWorkbook::Load
// tells them apart by the file's first bytes, not by its name.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CWorkbookError : public std::runtime_error {
public:
    explicit CWorkbookError(const std::string& text) : std::runtime_error(text) { }
};

struct CWorkbookCell {
    enum Kind : unsigned char {
        Empty, // no value (a cell that only carries a format)
        Number, // a number (dates and times are numbers too: their serial
                // numbers, or the day numbers of ISO dates, DayNumber.h)
        Text, // a string (a constant or a formula's result)
        Boolean, // TRUE or FALSE
        Error, // an error value such as #N/A
        Other, // a value of another kind (an ISO date that is none)
        Invalid, // a value that the file does not write correctly
    };
    int row = 0; // absolute, from 0
    int column = 0; // absolute, from 0
    int text = -1; // index into the workbook's texts
    Kind kind = Empty;
    double number = 0.0;
};

class CWorkbook {
public:
    // The largest sheet a workbook can hold.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    // Load's choice of sheet: the one the workbook records as active.
    static constexpr int kActiveSheet = -1;
    // No file is read when it is larger than this.
    static constexpr std::size_t kMaxFileSize = std::size_t(1) << 30;

    virtual ~CWorkbook() = default;
    CWorkbook(const CWorkbook&) = delete;
    CWorkbook& operator=(const CWorkbook&) = delete;

    // Reads one sheet of the workbook file: the active sheet (the one the
    // workbook records as active, else the first), or the sheet at a
    // position of GetSheetNames. Throws CWorkbookError with a message for the
    // user that names the file and the reason when it cannot.
    static std::unique_ptr<CWorkbook> Load(const std::string& fileName, int sheet = kActiveSheet);
    // The same for a sheet read as a table: a sheet that lists no cell (it
    // has no used range, so not even a title row) is refused too.
    static std::unique_ptr<CWorkbook> LoadTable(const std::string& fileName, int sheet = kActiveSheet);

    // Every sheet of the workbook, in the workbook's order.
    const std::vector<std::string>& GetSheetNames() const { return m_sheetNames; }
    // The sheet read: its position and name.
    int GetSheetIndex() const { return m_sheetIndex; }
    const std::string& GetSheetName() const;

    // The used range: first row and column (absolute, from 0), row and
    // column counts. A sheet without cells has the used range A1 (1 x 1).
    int GetFirstRow() const { return m_firstRow; }
    int GetFirstColumn() const { return m_firstColumn; }
    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return m_columnCount; }
    // Whether the sheet lists any cell.
    bool HasCells() const { return !m_cells.empty(); }

    // The cell at (row, column) counted from the used range's first row and
    // column, or none for a cell the sheet does not list.
    const CWorkbookCell* GetCell(int row, int column) const;
    // The text of a Text, Boolean, Error, Other or Invalid cell ("" otherwise).
    const std::string& GetText(const CWorkbookCell& cell) const;

    // The number a data cell stands for: a number as it is, a text that is
    // a number by the readers' one rule (ReadNumberField: its whole text) that
    // number; anything else (no cell, an empty cell, any other text, a
    // boolean, an error) is missing: NaN. Not for Invalid cells.
    double GetNumber(const CWorkbookCell* cell) const;
    // The column titles: the used range's first row, text cells as they
    // are, numbers with "%f", any other cell an empty title.
    std::vector<std::string> GetTitles() const;

protected:
    CWorkbook() = default;
    // A cell with a text of its own.
    void AddTextCell(CWorkbookCell cell, std::string text);
    // Sorts the cells, keeps the last value of a cell listed twice, and sets
    // the used range.
    void FinishCells();

    std::vector<std::string> m_sheetNames;
    int m_sheetIndex = 0;
    std::vector<CWorkbookCell> m_cells; // sorted by row, then column
    std::vector<std::string> m_texts;

private:
    int m_firstRow = 0;
    int m_firstColumn = 0;
    int m_rowCount = 1;
    int m_columnCount = 1;
};
