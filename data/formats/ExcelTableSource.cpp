// Spreadsheet workbooks (".xlsx"): the active sheet's used range, whose first
// row holds the column titles and whose further rows hold the data.
#include "data/StringUtil.h"
#include <algorithm>

#include "data/formats/TableSource.h"
#include "data/formats/XlsxWorkbook.h"
#include "platform/NumberText.h"

namespace {
std::unique_ptr<CXlsxWorkbook> OpenWorkbook(const std::string& fileName, std::string* why = nullptr)
{
    try {
        return CXlsxWorkbook::Load(fileName);
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        ReportTableError(std::string("Cannot read the workbook: ") + e.what());
        return nullptr;
    }
}
} // namespace

CExcelTableSource::CExcelTableSource(const std::string& fileName) : m_fileName(fileName), m_book(OpenWorkbook(fileName))
{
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
            const CXlsxCell* cell = m_book->GetCell(static_cast<int>(m_row), c);
            double value = 0.0;
            if (!cell || cell->kind == CXlsxCell::Empty) {
                accepted = AcceptsText(c, std::string());
            } else if (cell->kind == CXlsxCell::Number) {
                value = cell->number;
                accepted = AcceptsValue(c, value);
            } else if (cell->kind == CXlsxCell::Invalid) {
                const long row = m_book->GetFirstRow() + m_row + 1;
                m_row = m_book->GetRowCount();
                ThrowRecordError(m_fileName, "row", row, "column " + std::to_string(c + 1) + ": " + m_book->GetText(*cell) + ".");
            } else {
                // Text and other cells: a text that holds a number is that
                // number; anything else counts as 0.0.
                const std::string& text = m_book->GetText(*cell);
                accepted = AcceptsText(c, text);
                if (cell->kind == CXlsxCell::Text && !ScanDouble(text, value))
                    value = 0.0;
            }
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
    std::unique_ptr<CXlsxWorkbook> book = OpenWorkbook(fileName, &m_error);
    if (!book)
        return false;
    m_names.resize(static_cast<std::size_t>(book->GetColumnCount()));
    for (int c = 0; c < book->GetColumnCount(); ++c) {
        const CXlsxCell* cell = book->GetCell(0, c);
        if (!cell)
            continue;
        if (cell->kind == CXlsxCell::Text)
            m_names[static_cast<std::size_t>(c)] = book->GetText(*cell);
        else if (cell->kind == CXlsxCell::Number)
            m_names[static_cast<std::size_t>(c)] = Format("%f", cell->number);
    }
    return true;
}

std::string CExcelColumnReader::GetName(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return m_names[static_cast<std::size_t>(index)];
}
