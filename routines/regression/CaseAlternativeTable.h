#pragma once
// The join of a case table (one row per decision maker, one column naming the
// alternative it chose) with an alternatives table (one row per alternative,
// one column identifying it): every case repeated once for every
// alternative, the case's columns, then the alternative's, then the integer
// column "Chosen", 1 on the row of the chosen alternative. The join is
// virtual: each value is computed when asked for from the two tables, which
// stay the caller's (borrowed, kept alive and unchanged while the join is
// read).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One value of 32 bytes: a text of at most 31 bytes and a terminating zero,
// a signed 32-bit integer at its start, or a double at its start.
struct CellValue {
    static constexpr size_t kBytes = 32;
    std::array<unsigned char, kBytes> bytes{};

    // Texts longer than 31 bytes are cut at 31, back to the start of a
    // UTF-8 character, so no character is split.
    static CellValue FromText(const std::string& text);
    static CellValue FromInteger(std::int32_t value);
    static CellValue FromDouble(double value);
    std::string Text() const;
    std::int32_t Integer() const;
    double Double() const;
};

// The first at most 31 bytes of text, never ending inside a UTF-8 character.
std::string CutToCell(const std::string& text);

class CCaseAlternativeTable {
public:
    // Column types: the codes of the dBase reader's field information.
    enum : int { TYPE_TEXT = 0, TYPE_INTEGER = 1, TYPE_DECIMAL = 2 };

    CCaseAlternativeTable() = default;
    virtual ~CCaseAlternativeTable();
    CCaseAlternativeTable(const CCaseAlternativeTable&) = delete;
    CCaseAlternativeTable& operator=(const CCaseAlternativeTable&) = delete;

    // columns: column-count pointers, each to row-count values. Nothing is copied.
    void SetCaseTable(int columnCount, int rowCount, int keyColumn, const std::string* names, const int* types,
                      const CellValue* const* columns);
    void SetAlternativeTable(int columnCount, int rowCount, int keyColumn, const std::string* names,
                             const int* types, const CellValue* const* columns);
    void Build();
    void Clear();

    int GetColumnCount() const { return m_columnCount; }
    long long GetRowCount() const { return m_rowCount; }
    const std::string& GetColumnName(int column) const { return m_names[static_cast<size_t>(column)]; }
    int GetColumnType(int column) const { return m_types[static_cast<size_t>(column)]; }
    // Empty (first four bytes zero) outside the columns or with an empty side.
    CellValue GetValue(int column, long long row) const;
    // Every cell of one row into out (column-count values): GetValue of each
    // column, with the row split into its case and alternative once.
    void GetRow(long long row, CellValue* out) const;
    // The first column whose name equals the given one ignoring case; -1 when none.
    int FindColumn(const std::string& name) const;

    static bool KeysEqual(int type1, const CellValue& value1, int type2, const CellValue& value2);

private:
    struct Side {
        int columns = 0;
        int rows = 0;
        int key = -1;
        const std::string* names = nullptr;
        const int* types = nullptr;
        const CellValue* const* values = nullptr;
    };
    Side m_case;
    Side m_alternative;
    int m_columnCount = 0;
    long long m_rowCount = 0;
    std::vector<std::string> m_names;
    std::vector<int> m_types;
};
