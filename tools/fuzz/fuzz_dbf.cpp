// Fuzzes the dBase reader: the input is the table file; it is read as an
// input file (with rules on its first columns), described, and read as a
// database table.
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
    static const std::string path = ScratchFile(".dbf");
    if (!WriteScratch(path, data, size))
        return 0;
    CDataFileInfo info;
    const int columns = info.DescribeDbf(path) ? info.GetColumnCount() : 3;
    {
        CDbfTableSource source(path);
        (void)source.GetRecordCount();
        for (int c = 0; c < columns && c < 8; ++c)
            source.SetColumnFilter(c, columns, c % 2 ? "<Blank>" : "<None>");
        std::vector<double> values(static_cast<size_t>(columns) + 1);
        try {
            for (int row = 0; row < 100000 && source.ReadRecord(values.data(), 1, columns, " "); ++row) {
            }
        } catch (const CArchiveException&) {
        }
    }
    try {
        auto store = CTableStore::OpenDbase(path);
        for (const std::string& table : store->GetTableNames()) {
            (void)store->GetFieldNames(table);
            auto cursor = store->OpenCursor(table);
            for (int row = 0; row < 100000 && cursor->Fetch(); ++row)
                for (int f = 0; f < cursor->GetFieldCount() && f < 8; ++f)
                    (void)cursor->GetDouble(f);
        }
    } catch (const CTableStoreException&) {
    }
    return 0;
}
