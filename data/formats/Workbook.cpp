/*
 * Loads a spreadsheet file into one sheet of cells and answers lookups on it. The format is chosen
 * from the file's leading bytes, not its extension, and the matching .xlsx or .xls loader does the
 * parsing; whatever cannot be loaded ends in a CWorkbookError. Cells sit in one flat list, with
 * their texts in a second list that they refer to by index. FinishCells must run after the last
 * cell is added and before any lookup, since it sorts the list that GetCell searches by halving
 * and sets the used range. Lookups take rows and columns relative to that range, not to the sheet.
 */
#include "data/formats/Workbook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "data/MissingValueFilter.h"
#include "data/StringUtil.h"
#include "data/formats/XlsWorkbook.h"
#include "data/formats/XlsxWorkbook.h"

namespace {
// Being noreturn lets Load and ReadWholeFile use this as an exit on failure, with no return value
// after it.
[[noreturn]] void Refuse(const std::string& text)
{
    throw CWorkbookError(text);
}

// The size test comes first so that memcmp never reads past the end of a file shorter than the
// signature.
bool StartsWith(const std::string& bytes, const char* signature, std::size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

// The first record of a BIFF 2, 3, 4 or 5/8 stream written as a file of its
// own (without the compound-file container): a BOF record.
bool IsBiffStream(const std::string& bytes)
{
    if (bytes.size() < 8 || bytes[0] != '\x09')
        return false;
    const char kind = bytes[1];
    return kind == '\x00' || kind == '\x02' || kind == '\x04' || kind == '\x08';
}

// Text (delimited values, or a web page that a program saved under a
// workbook's name): the first bytes hold no control characters but tabs and
// line ends.
bool LooksLikeText(const std::string& bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters. With it, UTF-8 and other non-ASCII text passes, while a zero byte,
        // as in UTF-16 text, fails.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
    }
    return true;
}

bool LooksLikeMarkup(const std::string& bytes)
{
    // A UTF-8 byte order mark may precede the first tag, so it is skipped along with leading
    // blanks.
    std::size_t i = StartsWith(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    while (i < bytes.size() && std::strchr(" \t\r\n", bytes[i]))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

std::string ReadWholeFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        Refuse("The workbook '" + fileName + "' cannot be opened: " + std::strerror(errno) + ".");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which must be caught before the cast to an unsigned size turns it
    // into a huge number.
    if (size < 0)
        Refuse("'" + fileName + "' cannot be read.");
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::size_t>(size) > CWorkbook::kMaxFileSize)
        Refuse("'" + fileName + "' is larger than 1 GiB.");
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // read also fails when fewer than size bytes arrive, so a file cut short in the meantime is
    // refused instead of being padded with zeros.
    if (size > 0 && !in.read(bytes.data(), size))
        Refuse("'" + fileName + "' cannot be read.");
    return bytes;
}
} // namespace

std::unique_ptr<CWorkbook> CWorkbook::Load(const std::string& fileName, int sheet)
{
    // An .xls workbook's sheet read before, its file unchanged since.
    if (std::unique_ptr<CWorkbook> kept = CXlsWorkbook::LoadKept(fileName, sheet))
        return kept;
    const std::string bytes = ReadWholeFile(fileName);
    // A zip archive starts with a local file header, or with the end-of-directory record when it
    // has no entries. Both go to the .xlsx loader.
    if (StartsWith(bytes, "PK\x03\x04", 4) || StartsWith(bytes, "PK\x05\x06", 4))
        return CXlsxWorkbook::LoadFromMemory(bytes.data(), bytes.size(), fileName, sheet);
    if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) || IsBiffStream(bytes))
        return CXlsWorkbook::Load(fileName, bytes, sheet);
    if (bytes.empty())
        Refuse("'" + fileName + "' is empty: it is not a workbook.");
    // From here on the file is refused in any case; the tests only choose which message explains
    // why.
    if (LooksLikeText(bytes)) {
        if (LooksLikeMarkup(bytes))
            Refuse("'" + fileName
                + "' is a text file of markup (a web page or XML saved under a workbook's name), not one "
                  "of the workbooks that can be read (.xlsx or .xls). Open it in a spreadsheet program and save it as "
                  "an "
                  ".xlsx or .xls workbook.");
        Refuse("'" + fileName
            + "' is a text file saved under a workbook's name, not one of the workbooks that can be "
              "read (.xlsx or .xls). Describe it as delimited text instead.");
    }
    Refuse("'" + fileName
        + "' is not a workbook: it is neither an .xlsx workbook (a zip archive) nor an .xls workbook "
          "(a compound file or BIFF stream).");
}

std::unique_ptr<CWorkbook> CWorkbook::LoadTable(const std::string& fileName, int sheet)
{
    // Load accepts an empty sheet, and FinishCells gives one a range of 1 by 1, so emptiness has
    // to be asked through HasCells and not read from the size.
    std::unique_ptr<CWorkbook> book = Load(fileName, sheet);
    if (!book->HasCells())
        Refuse("'" + fileName + "': the sheet '" + book->GetSheetName()
            + "' is empty (it has no used range, not even a title row).");
    return book;
}

const std::string& CWorkbook::GetSheetName() const
{
    // The result is a reference, so the fallback for an index out of range must outlive the call.
    static const std::string none;
    if (m_sheetIndex < 0 || static_cast<std::size_t>(m_sheetIndex) >= m_sheetNames.size())
        return none;
    return m_sheetNames[static_cast<std::size_t>(m_sheetIndex)];
}

void CWorkbook::AddTextCell(CWorkbookCell cell, std::string text)
{
    // The index is the list's size before the push: with two texts stored, the new one gets 2. It
    // stays valid when FinishCells reorders the cells, because m_texts is not touched there.
    cell.text = static_cast<int>(m_texts.size());
    m_texts.push_back(std::move(text));
    m_cells.push_back(cell);
}

// Sorts by row, then column, merges duplicates and derives the used range. Cells at (5,1) and
// (3,2) give first row 3, 3 rows, first column 1 and 2 columns.
void CWorkbook::FinishCells()
{
    const auto before = [](const CWorkbookCell& a, const CWorkbookCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // Most files list their cells in order already.
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), before))
        std::stable_sort(m_cells.begin(), m_cells.end(), before);
    // A cell listed twice keeps its last value.
    std::size_t kept = 0;
    // Compacts in place: kept counts the cells written so far and never exceeds i, so no unread
    // cell is overwritten. Positions A, A, B end as the second A, then B, with kept at 2.
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (kept > 0 && m_cells[kept - 1].row == m_cells[i].row && m_cells[kept - 1].column == m_cells[i].column)
            m_cells[kept - 1] = m_cells[i];
        else
            m_cells[kept++] = m_cells[i];
    }
    m_cells.resize(kept);
    if (m_cells.empty()) {
        m_firstRow = m_firstColumn = 0;
        m_rowCount = m_columnCount = 1;
        return;
    }
    // Rows can be read off the two ends of the sorted list, but columns are ordered only within a
    // row, so their extent needs a full pass.
    int minColumn = kMaxColumns, maxColumn = -1;
    for (const CWorkbookCell& cell : m_cells) {
        minColumn = std::min(minColumn, cell.column);
        maxColumn = std::max(maxColumn, cell.column);
    }
    m_firstRow = m_cells.front().row;
    m_rowCount = m_cells.back().row - m_firstRow + 1;
    m_firstColumn = minColumn;
    m_columnCount = maxColumn - minColumn + 1;
}

// Returns null for a position outside the used range and for a gap inside it. With a range
// starting at row 3, column 1, GetCell(2, 0) looks for sheet cell (5,1). The pointer leads into
// m_cells, so adding cells or calling FinishCells can invalidate it.
const CWorkbookCell* CWorkbook::GetCell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rowCount || column >= m_columnCount)
        return nullptr;
    const int r = m_firstRow + row, c = m_firstColumn + column;
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(r, c),
        [](const CWorkbookCell& cell, const std::pair<int, int>& key) {
            // Must order cells exactly as the sort in FinishCells does, or the search misses cells
            // that exist.
            return cell.row != key.first ? cell.row < key.first : cell.column < key.second;
        });
    if (it == m_cells.end() || it->row != r || it->column != c)
        return nullptr;
    return &*it;
}

const std::string& CWorkbook::GetText(const CWorkbookCell& cell) const
{
    static const std::string empty;
    if (cell.text < 0 || static_cast<std::size_t>(cell.text) >= m_texts.size())
        return empty;
    return m_texts[static_cast<std::size_t>(cell.text)];
}

// Takes the result of GetCell directly, null included. Text counts as a number when
// ReadNumberField accepts it; everything else becomes NaN, the mark for a missing value.
double CWorkbook::GetNumber(const CWorkbookCell* cell) const
{
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    if (!cell)
        return kMissing;
    if (cell->kind == CWorkbookCell::Number)
        return cell->number;
    double value = 0.0;
    if (cell->kind == CWorkbookCell::Text && ReadNumberField(GetText(*cell), value))
        return value;
    return kMissing;
}

// Reads the first row of the used range, which need not be the sheet's first row. The result has
// one entry per column, so positions match column numbers; a gap or a cell neither text nor number
// leaves an empty title.
std::vector<std::string> CWorkbook::GetTitles() const
{
    std::vector<std::string> titles(static_cast<std::size_t>(GetColumnCount()));
    for (int c = 0; c < GetColumnCount(); ++c) {
        const CWorkbookCell* cell = GetCell(0, c);
        if (!cell)
            continue;
        if (cell->kind == CWorkbookCell::Text)
            titles[static_cast<std::size_t>(c)] = GetText(*cell);
        else if (cell->kind == CWorkbookCell::Number)
            titles[static_cast<std::size_t>(c)] = Format("%f", cell->number);
    }
    return titles;
}
