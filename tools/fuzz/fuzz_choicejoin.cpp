// Fuzzes the case-by-alternative join of the discrete-choice routines: the
// input is a byte choosing the key columns, two 32-bit little-endian lengths
// (of the case table and of the alternatives table), then the two dBase
// tables. Each table is loaded whole, the join is built and every cell of
// its first rows is read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/DbfFile.h"
#include "platform/Exceptions.h"
#include "routines/regression/CaseAlternativeTable.h"
#include "routines/regression/DiscreteChoiceCore.h"

namespace {
uint32_t Length(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

bool Load(const std::string& path, const uint8_t* data, size_t size, CLoadedTable& loaded)
{
    if (!WriteScratch(path, data, size))
        return false;
    CDbfFile table;
    if (!table.Open(path, true))
        return false;
    try {
        loaded.Load(table);
    } catch (const CFileException&) {
        return false;
    } catch (const CArchiveException&) {
        return false;
    }
    table.Close();
    return loaded.FieldCount() > 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 9)
        return 0;
    const uint8_t keys = data[0];
    const size_t caseSize = Length(data + 1), altSize = Length(data + 5);
    const uint8_t* rest = data + 9;
    const size_t left = size - 9;
    if (caseSize > left || altSize > left - caseSize)
        return 0;
    static const std::string casePath = ScratchFile("-case.dbf");
    static const std::string altPath = ScratchFile("-alt.dbf");
    CLoadedTable cases, alternatives;
    if (!Load(casePath, rest, caseSize, cases) || !Load(altPath, rest + caseSize, altSize, alternatives))
        return 0;
    // Joins beyond a few million rows are no test of the reader.
    if (static_cast<long long>(cases.records) * alternatives.records > 4000000)
        return 0;
    CCaseAlternativeTable join;
    join.SetCaseTable(cases.FieldCount(), cases.records, (keys & 15) % cases.FieldCount(), cases.names.data(),
                      cases.types.data(), cases.pointers.data());
    join.SetAlternativeTable(alternatives.FieldCount(), alternatives.records, (keys >> 4) % alternatives.FieldCount(),
                             alternatives.names.data(), alternatives.types.data(), alternatives.pointers.data());
    join.Build();
    std::vector<CellValue> row(static_cast<size_t>(join.GetColumnCount()) + 1);
    for (long long r = 0; r < join.GetRowCount() && r < 2000; ++r) {
        join.GetRow(r, row.data());
        for (int c = 0; c < join.GetColumnCount(); ++c) {
            const CellValue value = join.GetValue(c, r);
            (void)value.Text();
            (void)value.Double();
        }
    }
    return 0;
}
