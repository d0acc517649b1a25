// Fuzzes the Paradox reader: the input is a ".db" table file; it is listed,
// described and read through the table store, and read as an input file
// by the database reader (with rules on its first columns).
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    static const std::string path = ScratchFile(".db");
    if (!WriteScratch(path, data, size))
        return 0;
    int columns = 3;
    try {
        auto store = CTableStore::OpenParadox(path);
        for (const std::string& table : store->GetTableNames()) {
            columns = static_cast<int>(store->GetFieldNames(table).size());
            auto cursor = store->OpenCursor(table);
            for (int row = 0; row < 100000 && cursor->Fetch(); ++row)
                for (int f = 0; f < cursor->GetFieldCount() && f < 16; ++f)
                    (void)cursor->GetDouble(f);
        }
    } catch (const CTableStoreException&) {
    }
    CDataFileInfo info;
    (void)info.DescribeDaoTable(path, "zfuzz-" + std::to_string(::getpid()));
    {
        CDaoTableSource source(path, "zfuzz-" + std::to_string(::getpid()));
        for (int c = 0; c < columns && c < 8; ++c)
            source.SetColumnFilter(c, columns, c % 2 ? "<Blank>" : "<None>");
        std::vector<double> values(static_cast<size_t>(columns) + 1);
        try {
            for (int row = 0; row < 100000 && source.ReadRecord(values.data(), 1, columns, " "); ++row) { }
        } catch (const CArchiveException&) {
        }
    }
    return 0;
}
