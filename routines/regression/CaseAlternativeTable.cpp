/*
 * Presents two borrowed tables as one joined table without storing any joined cell. The two
 * setters record pointers and sizes, and Build then derives the row count and the joined names and
 * types from them, so it has to run after both setters and again after either changes. Reads split
 * a joined row number into a case and an alternative and fetch the cell from the matching side.
 * The last column is computed by comparing the two key cells.
 */
#include "routines/regression/CaseAlternativeTable.h"

#include <cstring>

#include "data/StringUtil.h"
#include "platform/StringTrim.h"

std::string CutToCell(const std::string& text)
{
    const size_t limit = CellValue::kBytes - 1;
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte to be dropped; if it continues a character, that character began
    // earlier and goes entirely. With 30 ASCII bytes and then a two-byte character, byte 31 is a
    // continuation, so cut becomes 30.
    size_t cut = limit;
    // Back over continuation bytes (10xxxxxx) to the first byte of the
    // character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

CellValue CellValue::FromText(const std::string& text)
{
    CellValue cell;
    const std::string cut = CutToCell(text);
    // The cell starts zeroed and at most 31 bytes are copied, so the terminating zero is already
    // in place.
    std::memcpy(cell.bytes.data(), cut.data(), cut.size());
    return cell;
}

CellValue CellValue::FromInteger(std::int32_t value)
{
    CellValue cell;
    std::memcpy(cell.bytes.data(), &value, sizeof value);
    return cell;
}

CellValue CellValue::FromDouble(double value)
{
    CellValue cell;
    std::memcpy(cell.bytes.data(), &value, sizeof value);
    return cell;
}

std::string CellValue::Text() const
{
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // The length is bounded by the cell, so 32 bytes without a zero still give a text of 32 bytes
    // and no read past the end.
    return std::string(p, strnlen(p, kBytes));
}

std::int32_t CellValue::Integer() const
{
    std::int32_t value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

double CellValue::Double() const
{
    double value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

CCaseAlternativeTable::~CCaseAlternativeTable()
{
    Clear();
}

void CCaseAlternativeTable::SetCaseTable(int columnCount, int rowCount, int keyColumn, const std::string* names,
                                         const int* types, const CellValue* const* columns)
{
    // Only the pointers are kept; the joined names, types and counts stay as they were until Build
    // runs.
    m_case = Side{columnCount, rowCount, keyColumn, names, types, columns};
}

void CCaseAlternativeTable::SetAlternativeTable(int columnCount, int rowCount, int keyColumn,
                                                const std::string* names, const int* types,
                                                const CellValue* const* columns)
{
    m_alternative = Side{columnCount, rowCount, keyColumn, names, types, columns};
}

void CCaseAlternativeTable::Clear()
{
    m_names.clear();
    m_names.shrink_to_fit();
    m_types.clear();
    m_types.shrink_to_fit();
    m_columnCount = 0;
    m_rowCount = 0;
}

void CCaseAlternativeTable::Build()
{
    Clear();
    // Widened before multiplying, because the product can pass 32 bits: 100,000 cases with 50,000
    // alternatives make 5,000,000,000 rows.
    m_rowCount = static_cast<long long>(m_case.rows) * static_cast<long long>(m_alternative.rows);
    m_columnCount = m_case.columns + m_alternative.columns + 1;
    m_names.reserve(static_cast<size_t>(m_columnCount));
    m_types.reserve(static_cast<size_t>(m_columnCount));
    // This order, cases first and alternatives second, fixes the column numbers that GetValue and
    // GetRow rely on.
    for (const Side* side : {&m_case, &m_alternative})
        for (int c = 0; c < side->columns; ++c) {
            m_names.push_back(side->names[c]);
            m_types.push_back(side->types[c]);
        }
    m_names.push_back("Chosen");
    m_types.push_back(TYPE_INTEGER);
}

CellValue CCaseAlternativeTable::GetValue(int column, long long row) const
{
    const long long a = m_alternative.rows;
    // The test on a also guards the division below. After Clear the row count is 0, so every read
    // gives an empty cell.
    if (m_case.rows <= 0 || a <= 0 || column < 0 || row < 0 || row >= m_rowCount)
        return CellValue();
    // The alternatives vary fastest: with 3 alternatives, row 7 is case 2 and alternative 1, both
    // counted from 0.
    const long long c = row / a;
    const long long alt = row % a;
    if (column < m_case.columns)
        return m_case.values[column][c];
    if (column < m_case.columns + m_alternative.columns)
        return m_alternative.values[column - m_case.columns][alt];
    if (column == m_case.columns + m_alternative.columns) {
        // A key column outside its table makes no match possible, so every row then reads 0.
        // Alternatives that share a key value are each marked 1 for a case that chose it.
        const bool keys = m_case.key >= 0 && m_case.key < m_case.columns && m_alternative.key >= 0 &&
                          m_alternative.key < m_alternative.columns;
        const bool chosen = keys && KeysEqual(m_case.types[m_case.key], m_case.values[m_case.key][c],
                                              m_alternative.types[m_alternative.key],
                                              m_alternative.values[m_alternative.key][alt]);
        return CellValue::FromInteger(chosen ? 1 : 0);
    }
    return CellValue();
}

void CCaseAlternativeTable::GetRow(long long row, CellValue* out) const
{
    const long long a = m_alternative.rows;
    if (m_case.rows <= 0 || a <= 0 || row < 0 || row >= m_rowCount) {
        // The caller's buffer is filled even for a row outside the join, so no values of an
        // earlier row remain in it.
        for (int column = 0; column < m_columnCount; ++column)
            out[column] = CellValue();
        return;
    }
    const long long c = row / a;
    const long long alt = row - c * a;
    for (int column = 0; column < m_case.columns; ++column)
        out[column] = m_case.values[column][c];
    for (int column = 0; column < m_alternative.columns; ++column)
        out[m_case.columns + column] = m_alternative.values[column][alt];
    const bool keys = m_case.key >= 0 && m_case.key < m_case.columns && m_alternative.key >= 0 &&
                      m_alternative.key < m_alternative.columns;
    const bool chosen = keys && KeysEqual(m_case.types[m_case.key], m_case.values[m_case.key][c],
                                          m_alternative.types[m_alternative.key],
                                          m_alternative.values[m_alternative.key][alt]);
    out[m_case.columns + m_alternative.columns] = CellValue::FromInteger(chosen ? 1 : 0);
}

int CCaseAlternativeTable::FindColumn(const std::string& name) const
{
    for (int c = 0; c < m_columnCount; ++c)
        if (EqualIgnoringCase(m_names[static_cast<size_t>(c)], name))
            return c;
    return -1;
}

bool CCaseAlternativeTable::KeysEqual(int type1, const CellValue& value1, int type2, const CellValue& value2)
{
    // No conversion between types: an integer 1 and a decimal 1.0 are different keys.
    if (type1 != type2)
        return false;
    if (type1 == TYPE_TEXT) {
        // On the cells' bytes: no texts are made.
        for (size_t i = 0; i < CellValue::kBytes; ++i) {
            const unsigned char x = AsciiUpper(value1.bytes[i]), y = AsciiUpper(value2.bytes[i]);
            if (x != y)
                return false;
            // Both bytes are zero here, so the texts end together; whatever follows the zero in
            // either cell is ignored.
            if (x == 0)
                return true;
        }
        return true;
    }
    if (type1 == TYPE_INTEGER)
        return value1.Integer() == value2.Integer();
    // Every type code other than text and integer is compared as a double, exactly and without a
    // tolerance.
    return value1.Double() == value2.Double();
}
