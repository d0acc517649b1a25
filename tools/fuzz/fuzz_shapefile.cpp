// Fuzzes the shapefile trio: the input is 8 bytes of two lengths (little
// endian, of the .shp and the .shx), then the .shp, the .shx and the .dbf.
// The layer is described and read as a data file of points; it is read;
// what it reads is written as a new layer and read again, which must give
// the same records.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/ShapeFile.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"

namespace {
struct Record {
    std::vector<double> points;
    std::vector<int> parts;
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "shapefile round trip: %s\n", what);
        std::abort();
    }
}

// The records of an open layer (at most a few thousand).
std::vector<Record> ReadAll(CShapeFileBase& layer)
{
    std::vector<Record> records;
    for (int r = 0; r < layer.GetRecordCount() && r < 4096; ++r) {
        int pointCount = 0, partCount = 0;
        std::unique_ptr<int[]> starts;
        std::unique_ptr<double[]> points = layer.ReadShape(r, pointCount, partCount, starts);
        Record record;
        if (points)
            record.points.assign(points.get(), points.get() + 2 * static_cast<std::size_t>(pointCount));
        if (starts)
            record.parts.assign(starts.get(), starts.get() + partCount);
        for (int f = 0; f < layer.GetAttributeCount() && f < 8; ++f)
            (void)layer.ReadAttributeText(r, f);
        double box[4];
        (void)layer.GetBounds(r, box);
        records.push_back(std::move(record));
    }
    return records;
}

// Writes the records the writer takes (into written) as a new layer of the
// type and reads it back; false when the layer cannot be made.
bool WriteAndRead(
    const std::vector<Record>& records, int shapeType, std::vector<Record>& written, std::vector<Record>& reread)
{
    static const std::string copy = ScratchFile("-copy");
    written.clear();
    {
        CShapeFile out;
        if (!out.CreateWithFields(copy + ".shp", shapeType, {}))
            return false;
        for (const Record& record : records) {
            const int pointCount = static_cast<int>(record.points.size() / 2);
            const int partCount = static_cast<int>(record.parts.size());
            if (out.WriteGeometry(
                    pointCount, partCount, partCount ? record.parts.data() : nullptr, record.points.data())
                >= 0)
                written.push_back(record);
        }
        try {
            out.Close();
        } catch (const CFileException&) {
            return false;
        }
    }
    CShapeFile again;
    Check(again.Open(copy + ".shp", true), "the written layer does not open");
    reread = ReadAll(again);
    again.Close();
    return true;
}

bool SamePoints(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    static const std::string base = ScratchFile("");
    if (!WriteShapefileTrio(data, size, base))
        return 0;

    // As a data file of points: described (refused but for points), then
    // read with rules on its first columns.
    {
        CDataFileInfo info;
        const int columns = info.DescribeShapefile(base + ".shp") ? info.GetColumnCount() : 2;
        CShapeTableSource source(base + ".shp");
        (void)source.GetRecordCount();
        for (int c = 0; c < columns && c < 8; ++c)
            source.SetColumnFilter(c, columns, c % 2 ? "<Blank>" : "<None>");
        std::vector<double> values(static_cast<std::size_t>(columns) + 1);
        try {
            for (int row = 0; row < 100000 && source.ReadRecord(values.data(), 1, columns, " "); ++row) { }
        } catch (const CArchiveException&) {
        }
    }

    CShapeFile layer;
    if (!layer.Open(base + ".shp", true))
        return 0;
    const std::vector<Record> records = ReadAll(layer);
    const int shapeType = layer.GetShapeType();
    layer.Close();
    if (!CShapeFileBase::IsWritableShapeType(shapeType))
        return 0;

    // Written again: the records the writer takes, then read back. The
    // writer closes and orients polygon rings, so a polygon layer is written
    // twice: the second time must change nothing.
    std::vector<Record> written, reread;
    if (!WriteAndRead(records, shapeType, written, reread))
        return 0;
    if (shapeType == SHAPE_POLYGON) {
        std::vector<Record> rewritten, again;
        if (!WriteAndRead(reread, shapeType, rewritten, again))
            return 0;
        Check(rewritten.size() == reread.size(), "the writer refuses a record it wrote");
        written = std::move(rewritten);
        reread = std::move(again);
    }
    Check(reread.size() == written.size(), "the written layer has another record count");
    for (std::size_t i = 0; i < written.size(); ++i) {
        Check(SamePoints(reread[i].points, written[i].points), "a record's points differ");
        if (written[i].parts.size() > 1)
            Check(reread[i].parts == written[i].parts, "a record's parts differ");
    }
    return 0;
}
