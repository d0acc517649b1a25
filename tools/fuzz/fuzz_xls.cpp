// Fuzzes the .xls workbook reader. Input byte 0 picks the mode: odd bytes
// hand the rest over as the whole file (damage to the compound file, or a
// BIFF 2-4 stream of its own); even bytes take the rest as a BIFF stream that
// the target packs into a sound compound file (damage to the records). Bits
// 1-2 of byte 0 choose the sheet read: the active one, or the first three.
// The file then goes through every reader of workbooks: the workbook itself,
// the table reader and the column-title reader (type code 7), and the
// workbook reached as a database ("Excel 97;DATABASE=").
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "data/formats/Workbook.h"
#include "platform/Exceptions.h"
#include "tests/support/CompoundFile.h"

namespace {
void Exercise(const std::string& bytes, int sheet)
{
    static const std::string path = ScratchFile(".xls");
    if (!WriteScratch(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return;
    try {
        auto book = CWorkbook::Load(path, sheet);
        const int rows = std::min(book->GetRowCount(), 2000);
        const int columns = std::min(book->GetColumnCount(), 64);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (const CWorkbookCell* cell = book->GetCell(r, c))
                    (void)(book->GetText(*cell).size() + static_cast<std::size_t>(book->GetNumber(cell) > 0));
        (void)book->GetTitles();
    } catch (const CWorkbookError&) {
    }
    ExerciseWorkbookReaders(path);
    try {
        auto store = CTableStore::Open("Excel 97;DATABASE=" + path);
        const std::vector<std::string> tables = store->GetTableNames();
        for (std::size_t t = 0; t < tables.size() && t < 3; ++t) {
            try {
                (void)store->GetFieldNames(tables[t]);
                auto cursor = store->OpenCursor(tables[t]);
                for (int i = 0; i < 2000 && cursor->Fetch(); ++i)
                    for (int f = 0; f < std::min(cursor->GetFieldCount(), 8); ++f)
                        (void)cursor->GetDouble(f);
            } catch (const CTableStoreException&) {
            }
        }
    } catch (const CTableStoreException&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    const int sheet = (data[0] >> 1 & 3) - 1;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    Exercise(data[0] & 1 ? rest : PackCompoundFile(rest), sheet);
    return 0;
}
