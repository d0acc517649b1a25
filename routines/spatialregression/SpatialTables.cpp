/*
 * Collects the valid records' IDs as text along with their kind, then writes them beside the
 * spatial effects in a DBF table. The kind set by PhiIds decides both the ID field's type and how
 * WritePhiTable converts each text back, and entry i of the IDs and of phi must belong to the same
 * record.
 */
#include "routines/spatialregression/SpatialTables.h"

#include <cstdlib>
#include <strings.h>

#include "data/formats/DbfFile.h"

CPhiIds PhiIds(const CRegressionData& data, const std::string& idName)
{
    CPhiIds ids;
    const CRegressionTableCache& cache = data.cache;
    int field = -1;
    // An empty name matches nothing and leads to the record numbers. The loop does not stop at a
    // match, so the last of several equal names counts.
    for (int f = 0; f < cache.FieldCount() && !idName.empty(); ++f)
        if (strcasecmp(cache.GetField(f).name.c_str(), idName.c_str()) == 0)
            field = f;
    const size_t n = data.row.size();
    ids.texts.resize(n);
    if (field < 0) {
        for (size_t i = 0; i < n; ++i)
            ids.texts[i] = std::to_string(i + 1);
        return ids;
    }
    ids.usable = true;
    ids.kind = cache.GetField(field).kind;
    for (size_t i = 0; i < n; ++i) {
        // data.row maps the valid record i to its row in the cache.
        const CTableSlot& slot = cache.Slot(field, data.row[i]);
        if (ids.kind == CRegressionTableCache::KIND_TEXT)
            ids.texts[i] = slot.Text();
        else if (ids.kind == CRegressionTableCache::KIND_INTEGER)
            ids.texts[i] = std::to_string(slot.Integer());
        else {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.6f", slot.Number());
            ids.texts[i] = buffer;
        }
    }
    return ids;
}

bool WritePhiTable(const std::string& path, const CPhiIds& ids, const std::vector<double>& phi,
                   std::vector<std::string>& failure)
{
    CDbfFile table;
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    // The order of the fields matters: the writes below address ID as 0 and Phi as 1.
    if (ids.kind == CRegressionTableCache::KIND_TEXT)
        table.AddField("ID", CDbfFile::FIELD_TEXT, 32, 0);
    else if (ids.kind == CRegressionTableCache::KIND_INTEGER)
        table.AddField("ID", CDbfFile::FIELD_INTEGER, 12, 0);
    else
        table.AddField("ID", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Phi", CDbfFile::FIELD_DECIMAL, 15, 6);
    bool ok = true;
    // Stops at the shorter list or the first failed write; FinishResultTable is called either way
    // and receives the outcome in ok.
    for (size_t i = 0; i < phi.size() && i < ids.texts.size() && ok; ++i) {
        const int r = static_cast<int>(i);
        if (ids.kind == CRegressionTableCache::KIND_TEXT)
            ok = table.WriteText(r, 0, ids.texts[i]);
        else if (ids.kind == CRegressionTableCache::KIND_INTEGER)
            ok = table.WriteInt(r, 0, std::atoll(ids.texts[i].c_str()));
        else
            ok = table.WriteDouble(r, 0, std::atof(ids.texts[i].c_str()));
        if (ok)
            ok = table.WriteDouble(r, 1, phi[i]);
    }
    return FinishResultTable(table, ok, path, failure);
}
