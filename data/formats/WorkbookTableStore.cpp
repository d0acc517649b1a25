// Workbooks reached as databases ("Excel 3.0;DATABASE=<file>" and the other
// Excel connect prefixes): the tables are the workbook's sheets, a table's
// fields the titles in its used range's first row, and its rows the rows
// below, read by the same workbook reader as a workbook input file (an
// ".xlsx" or ".xls" file, told apart by its content whatever the prefix's
// version says).
#include <limits>

#include "data/formats/TableStore.h"
#include "data/formats/Workbook.h"

namespace {
class CWorkbookCursor : public CTableCursor {
public:
    CWorkbookCursor(std::unique_ptr<CWorkbook> book, const std::string& fileName)
        : m_book(std::move(book)), m_fileName(fileName)
    {
    }

    int GetFieldCount() const override { return m_book->GetColumnCount(); }

    bool Fetch() override { return ++m_row < m_book->GetRowCount(); }

    // A cell as the workbook reader (CExcelTableSource) reads it: a number,
    // or missing (NaN) for no value, a text that is no number, a boolean or
    // an error, so that a sheet gives one set of records whichever way it
    // is opened.
    double GetDouble(int field) override
    {
        if (m_row < 1 || m_row >= m_book->GetRowCount())
            return std::numeric_limits<double>::quiet_NaN();
        const CWorkbookCell* cell = m_book->GetCell(m_row, field);
        if (cell && cell->kind == CWorkbookCell::Invalid)
            throw CTableStoreException("'" + m_fileName + "', sheet '" + m_book->GetSheetName() + "', row "
                + std::to_string(m_book->GetFirstRow() + m_row + 1) + ", column " + std::to_string(field + 1) + ": "
                + m_book->GetText(*cell) + ".");
        return m_book->GetNumber(cell);
    }

private:
    std::unique_ptr<CWorkbook> m_book;
    std::string m_fileName;
    int m_row = 0; // the title row until the first Fetch
};

class CWorkbookTableStore : public CTableStore {
public:
    explicit CWorkbookTableStore(const std::string& fileName) : m_fileName(fileName)
    {
        m_sheets = Load(CWorkbook::kActiveSheet, false)->GetSheetNames();
    }

    std::vector<std::string> GetTableNames() override { return m_sheets; }

    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        return Load(SheetIndex(table), true)->GetTitles();
    }

    std::unique_ptr<CTableCursor> OpenCursor(const std::string& table) override
    {
        return std::make_unique<CWorkbookCursor>(Load(SheetIndex(table), true), m_fileName);
    }

private:
    std::unique_ptr<CWorkbook> Load(int sheet, bool asTable) const
    {
        try {
            return asTable ? CWorkbook::LoadTable(m_fileName, sheet) : CWorkbook::Load(m_fileName, sheet);
        } catch (const CWorkbookError& e) {
            throw CTableStoreException(e.what());
        }
    }

    int SheetIndex(const std::string& table) const
    {
        for (std::size_t i = 0; i < m_sheets.size(); ++i)
            if (m_sheets[i] == table)
                return static_cast<int>(i);
        throw CTableStoreException("The workbook '" + m_fileName + "' has no sheet '" + table + "'.");
    }

    std::string m_fileName;
    std::vector<std::string> m_sheets;
};
} // namespace

std::unique_ptr<CTableStore> CTableStore::OpenWorkbook(const std::string& fileName)
{
    return std::make_unique<CWorkbookTableStore>(fileName);
}
