/*
 * Converts a sheet in two passes over its cells. The first measures each column, picks its field
 * kind, width and name, and refuses what cannot be stored, all before a table is created. The
 * second adds the fields and copies the cells into fixed-width records, batch by batch. It does no
 * checks of its own on widths: it relies on the first pass having measured the same texts that it
 * writes, so a change to how a value is turned into text must reach both.
 */
#include "data/formats/WorkbookDbf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/Workbook.h"
#include "platform/Exceptions.h"

namespace {
// What dBase tables hold: a numeric field's width, a record's length (the
// deletion flag included) and the fields a header's 16-bit length leaves
// room for (32 bytes each after the 32 of the header, and the terminator).
constexpr int kDbaseNumericLimit = 255;
constexpr long long kDbaseRecordLimit = 0xFFFF;
constexpr int kDbaseFieldLimit = (0xFFFF - 33) / 32;
// Records handed to the table at once.
constexpr int kConvertedRowsAtOnce = 4096;

enum class ConvertedKind { Empty, Number, Logical, Text };

struct ConvertedColumn {
    ConvertedKind kind = ConvertedKind::Empty;
    std::string name;
    int width = 1;
    int decimals = 0;
    bool numbersAsText = false; // numbers too wide for a numeric field
};

// The shortest text of a number that reads back as the same number: in
// fixed notation for a numeric field, in the shorter of fixed and exponent
// notation for a text field.
std::string ShortestNumberText(double value, bool fixed)
{
    // Room for the longest fixed text of a double: 1e308 takes 309 characters, 5e-324 takes 326,
    // and a minus sign adds one.
    char text[400];
    const auto r = fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                         : std::to_chars(text, text + sizeof text, value);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// A number's digits before and after the point in its shortest fixed text.
void ShortestFixedParts(double value, int& whole, int& decimals)
{
    // A minus sign counts as part of the whole: -12.5 gives 3 and 1, 0.25 gives 1 and 2.
    const std::string text = ShortestNumberText(value, true);
    const std::size_t point = text.find('.');
    whole = static_cast<int>(point == std::string::npos ? text.size() : point);
    decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// The number as a numeric field of the column holds it: its shortest fixed
// text with zeros up to the column's decimals.
std::string NumericFieldText(double value, int decimals)
{
    std::string text = ShortestNumberText(value, true);
    if (decimals <= 0)
        return text;
    const std::size_t point = text.find('.');
    const int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    if (point == std::string::npos)
        text += '.';
    // With three decimals 12.5 becomes "12.500" and 7 becomes "7.000". The column's decimals must
    // be at least the number's own, or the count would turn negative and wrap to a huge size; the
    // first pass ensures this by taking the column's maximum.
    text.append(static_cast<std::size_t>(decimals - have), '0');
    return text;
}

// The text a text field holds for the cell (none for an empty one).
std::string ConvertedCellText(const CWorkbook& book, const CWorkbookCell& cell)
{
    if (cell.kind == CWorkbookCell::Number)
        return ShortestNumberText(cell.number, false);
    return book.GetText(cell);
}

std::string ColumnLetters(int column)
{
    std::string letters;
    // Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 27 starts as
    // c = 28, gives 'B', goes on with c = 1, gives 'A', and ends as "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

// A stored name not taken yet: the name, or the name with a number in place
// of its last characters.
std::string UniqueFieldName(const std::string& stored, std::set<std::string>& taken)
{
    std::string name = stored;
    for (int n = 2; !taken.insert(name).second; ++n) {
        const std::string number = std::to_string(n);
        // The number grows at the cost of the name, so the result stays within ten characters: a
        // second ADDRESS_LI becomes ADDRESS_L2, a tenth ADDRESS_10. Each candidate is tried
        // against the names already taken, generated ones included.
        name = stored.substr(0, std::min(stored.size(), 10 - number.size())) + number;
    }
    return name;
}

[[noreturn]] void RefuseConversion(const std::string& text)
{
    throw CWorkbookConversionError(text);
}
} // namespace

std::string CellName(int row, int column)
{
    return ColumnLetters(column) + std::to_string(row + 1);
}

void WriteWorkbookAsDbf(const CWorkbook& book, const std::string& path, const std::function<void(int)>& progress)
{
    const int rows = book.GetRowCount();
    const int columns = book.GetColumnCount();
    // Row and column here count from the used range, while messages name the cell as the user sees
    // it: in a range that starts at B3, (1, 0) is B4.
    auto cellName = [&book](int r, int c) {
        return book.GetSheetName() + "!" + CellName(book.GetFirstRow() + r, book.GetFirstColumn() + c);
    };
    if (columns > kDbaseFieldLimit)
        RefuseConversion(
            Format("the sheet has %d columns, and a dBase table holds at most %d fields.", columns, kDbaseFieldLimit));

    // Each column's field from every cell below its title.
    std::vector<ConvertedColumn> layout(static_cast<std::size_t>(columns));
    std::set<std::string> taken;
    // Starts at 1 for the deletion flag, as the field offsets do in the second pass.
    long long recordLength = 1;
    for (int c = 0; c < columns; ++c) {
        ConvertedColumn& column = layout[static_cast<std::size_t>(c)];
        bool numbers = false, logicals = false, texts = false;
        int whole = 0, decimals = 0, textWidth = 1;
        for (int r = 1; r < rows; ++r) {
            const CWorkbookCell* cell = book.GetCell(r, c);
            if (!cell || cell->kind == CWorkbookCell::Empty)
                continue;
            if (cell->kind == CWorkbookCell::Invalid)
                RefuseConversion(cellName(r, c) + ": " + book.GetText(*cell) + ".");
            if (cell->kind == CWorkbookCell::Number && !std::isfinite(cell->number))
                RefuseConversion(cellName(r, c) + ": the number is not finite.");
            // Numbers are measured as text too, since a later cell may still turn the column into
            // a text field.
            const std::string text = ConvertedCellText(book, *cell);
            if (static_cast<int>(text.size()) > kDbaseTextLimit)
                RefuseConversion(Format("%s holds a text of %zu bytes, and a dBase text field holds at most %d.",
                    cellName(r, c).c_str(), text.size(), kDbaseTextLimit));
            textWidth = std::max(textWidth, static_cast<int>(text.size()));
            if (cell->kind == CWorkbookCell::Number) {
                numbers = true;
                int w = 0, d = 0;
                ShortestFixedParts(cell->number, w, d);
                // Whole digits and decimals are maximised apart, because the widest of each may
                // come from different cells: 1000 and 0.125 give 4 and 3, so a width of 4 + 1 + 3
                // = 8, though neither text is longer than 5.
                whole = std::max(whole, w);
                decimals = std::max(decimals, d);
            } else if (cell->kind == CWorkbookCell::Boolean) {
                logicals = true;
            } else {
                texts = true;
            }
        }
        const int numericWidth = whole + (decimals > 0 ? decimals + 1 : 0);
        if (numbers && !logicals && !texts && numericWidth <= kDbaseNumericLimit) {
            column.kind = ConvertedKind::Number;
            column.width = numericWidth;
            column.decimals = decimals;
        } else if (logicals && !numbers && !texts) {
            column.kind = ConvertedKind::Logical;
            column.width = 1;
        } else {
            // Also reached by a numbers-only column whose fixed texts are too wide: 1e300 needs
            // 301 digits as a numeric field but only the 6 characters of "1e+300" as text. A
            // column without values keeps the starting width of 1.
            column.kind = numbers || logicals || texts ? ConvertedKind::Text : ConvertedKind::Empty;
            column.numbersAsText = numbers;
            column.width = textWidth;
        }
        recordLength += column.width;
        if (recordLength > kDbaseRecordLimit)
            RefuseConversion(
                Format("the columns up to %s make records of more than %lld bytes, the most a dBase record holds.",
                    ColumnLetters(book.GetFirstColumn() + c).c_str(), kDbaseRecordLimit));
        std::string title;
        if (const CWorkbookCell* cell = book.GetCell(0, c); cell && cell->kind != CWorkbookCell::Empty)
            title = ConvertedCellText(book, *cell);
        std::string stored = CDbfFile::MakeFieldName(title);
        // The letter is that of the sheet's own column, not of the position within the used range.
        if (stored.empty())
            stored = ColumnLetters(book.GetFirstColumn() + c);
        column.name = UniqueFieldName(stored, taken);
    }

    // Nothing has touched the disk up to here, so every refusal above leaves no table behind.
    CDbfFile table;
    table.SetMode(CDbfFile::MODE_DBF);
    table.SetQuiet(true);
    CFileException reason;
    if (!table.Create(path, &reason))
        throw reason;
    try {
        std::vector<int> offsets;
        int offset = 1;
        for (const ConvertedColumn& column : layout) {
            const int kind = column.kind == ConvertedKind::Number
                ? (column.decimals > 0 ? CDbfFile::FIELD_DECIMAL : CDbfFile::FIELD_INTEGER)
                : column.kind == ConvertedKind::Logical ? CDbfFile::FIELD_LOGICAL
                                                        : CDbfFile::FIELD_TEXT;
            if (!table.AddField(column.name, kind, column.width, column.decimals))
                throw CFileException(table.GetFilePath(), 0, "The field " + column.name + " cannot be added");
            // These offsets must match the record layout the table builds from the same fields, in
            // the same order and widths.
            offsets.push_back(offset);
            offset += column.width;
        }
        const int length = table.GetRecordLength();
        std::vector<unsigned char> batch;
        int shown = -1;
        for (int first = 1; first < rows; first += kConvertedRowsAtOnce) {
            const int count = std::min(kConvertedRowsAtOnce, rows - first);
            // Refilled for each batch, so blanks stand for missing values and no value of the
            // previous batch shows through. The blank first byte of a record marks it as not
            // deleted.
            batch.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(length), ' ');
            for (int k = 0; k < count; ++k) {
                unsigned char* row = batch.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(length);
                for (int c = 0; c < columns; ++c) {
                    const ConvertedColumn& column = layout[static_cast<std::size_t>(c)];
                    const CWorkbookCell* cell = book.GetCell(first + k, c);
                    if (!cell || cell->kind == CWorkbookCell::Empty)
                        continue; // blank: no value
                    char* out = reinterpret_cast<char*>(row + offsets[static_cast<std::size_t>(c)]);
                    if (column.kind == ConvertedKind::Number) {
                        // Right-aligned, as numeric fields are.
                        const std::string text = NumericFieldText(cell->number, column.decimals);
                        // The text never exceeds the width, which was taken from the column's
                        // widest whole part and decimals. In a field 8 wide, "0.125" starts 3
                        // bytes in.
                        std::memcpy(out + (column.width - static_cast<int>(text.size())), text.data(), text.size());
                    } else if (column.kind == ConvertedKind::Logical) {
                        *out = book.GetText(*cell) == "TRUE" ? 'T' : 'F';
                    } else {
                        const std::string text = ConvertedCellText(book, *cell);
                        std::memcpy(out, text.data(), text.size());
                    }
                }
            }
            if (!table.AppendRows(batch.data(), count))
                throw CFileException(table.GetFilePath(), 0, "Unable to write the records");
            const int percent
                = static_cast<int>(static_cast<long long>(first + count - 1) * 100 / std::max(rows - 1, 1));
            // Reports only a rise, so a large sheet does not repeat a share: 10,000 records in
            // batches of 4096 report 40, 81 and 100.
            if (progress && percent > shown) {
                shown = percent;
                progress(percent);
            }
        }
        // Closing stays inside the try block, so an exception while the table is completed also
        // abandons it.
        table.Close();
    } catch (...) {
        // An exception thrown by the progress callback ends up here as well, so a caller can stop
        // the conversion that way.
        table.Abandon();
        throw;
    }
}
