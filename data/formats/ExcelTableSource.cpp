// Spreadsheet workbooks (".xlsx" and ".xls"): the active sheet's used range,
// whose first row holds the column titles and whose further rows hold the data.
#include <algorithm>

#include "data/formats/TableSource.h"
#include "data/formats/Workbook.h"

namespace {
std::unique_ptr<CWorkbook> OpenWorkbook(const std::string& fileName, std::string* why = nullptr)
{
    try {
        return CWorkbook::LoadTable(fileName, CWorkbook::kActiveSheet);
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        return nullptr;
    }
}
} // namespace

CExcelTableSource::CExcelTableSource(const std::string& fileName) : m_fileName(fileName)
{
    std::string why;
    m_book = OpenWorkbook(fileName, &why);
    if (!m_book)
        m_openError = "Cannot read the workbook: " + why;
}

CExcelTableSource::~CExcelTableSource() = default;

long CExcelTableSource::GetRecordCount()
{
    return m_book ? m_book->GetRowCount() : -1;
}

long CExcelTableSource::GetRecordNumber() const
{
    return m_book ? m_book->GetFirstRow() + m_row : 0;
}

int CExcelTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    if (!m_book)
        return 0;
    const int selected = std::min(columnCount, GetFilterCount());
    for (; m_row < m_book->GetRowCount(); ++m_row) {
        bool accepted = true;
        for (int c = 0; c < selected && accepted; ++c) {
            if (!IsColumnSelected(c))
                continue;
            const CWorkbookCell* cell = m_book->GetCell(static_cast<int>(m_row), c);
            if (cell && cell->kind == CWorkbookCell::Invalid) {
                const long row = m_book->GetFirstRow() + m_row + 1;
                m_row = m_book->GetRowCount();
                ThrowRecordError(m_fileName, "row", row, "column " + std::to_string(c + 1) + ": " + m_book->GetText(*cell) + ".");
            }
            // A number cell, or a text cell that is a number by the readers'
            // one rule; any other cell is missing (NaN), as the sheet's table
            // (WorkbookTableStore) reads it too.
            const double value = m_book->GetNumber(cell);
            accepted = AcceptsField(c, value);
            if (accepted)
                values[first + c] = value;
        }
        if (accepted) {
            ++m_row;
            return 1;
        }
        NoteSkippedRecord(m_book->GetFirstRow() + m_row + 1);
    }
    return 0;
}

bool CExcelColumnReader::Read(const std::string& fileName)
{
    m_names.clear();
    m_error.clear();
    std::unique_ptr<CWorkbook> book = OpenWorkbook(fileName, &m_error);
    if (!book)
        return false;
    m_names = book->GetTitles();
    return true;
}

std::string CExcelColumnReader::GetName(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return m_names[static_cast<std::size_t>(index)];
}
