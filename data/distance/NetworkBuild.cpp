/*
 * Turns a description of a street network into a CNetworkPointSet with its CNetwork made.
 * BuildStreetNetwork works out the unit divisor and the access factor, then reads either a
 * polyline layer or a set of segment tables. Both readers queue one edge for each record in record
 * order, so that a record's index is also its edge, link id and place in the flag and id lists.
 * They then call finishAdd once, check the result and, where node ids are at hand, build the link
 * table last. Input that cannot give a complete network is refused by an exception rather than
 * read in part.
 */
#include "data/distance/NetworkBuild.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "data/DataPoint.h"
#include "data/IntegerField.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/distance/Network.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"

namespace {
// A file or column choice with this text counts as no choice, in any letter case.
const char* const kNone = "<None>";

// Without blanks (and the zero bytes of dBase padding) at both ends.
std::string Trim(const std::string& text)
{
    // The kept range is [begin, end). Text of blanks alone moves begin up to end, so the second
    // loop does nothing and the result is empty.
    std::size_t begin = 0, end = text.size();
    // The cast matters: isspace is undefined for the negative values a plain char can hold, such
    // as accented letters.
    while (begin < end && (std::isspace(static_cast<unsigned char>(text[begin])) || text[begin] == '\0'))
        ++begin;
    while (end > begin && (std::isspace(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == '\0'))
        --end;
    return text.substr(begin, end - begin);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

// A name that names something: not empty and not "<None>".
bool Named(const std::string& name)
{
    const std::string trimmed = Trim(name);
    return !trimmed.empty() && !EqualNoCase(trimmed, kNone);
}

// Marked noreturn so that OneWayFlag may end on a call to it without a return value.
[[noreturn]] void Refuse(const std::string& file, const std::string& reason)
{
    throw CInputRefusal("'" + file + "': " + reason);
}

// A one-way flag: the value truncated toward zero, 0 or 1 (a blank field
// reads as 0); anything else (2, 1e99, nan) refuses the file, naming the
// column and the record (from 1).
int OneWayFlag(double value, const std::string& file, const std::string& column, int record)
{
    // The test is made on the double, before the cast to int, because converting 1e99 or nan to
    // int is undefined. 1.9 truncates to 1 and is accepted, -0.5 truncates to -0, which equals 0,
    // and nan equals neither and falls through to the refusal.
    const double flag = std::trunc(value);
    if (flag == 0.0 || flag == 1.0)
        return static_cast<int>(flag);
    Refuse(file,
        "the one-way flag " + column + " of record " + std::to_string(record + 1) + " is " + FieldValueText(value)
            + ", not 0 or 1");
}

// The network made: it has nodes, and coordinates the distances can be
// computed with.
void CheckBuilt(const CNetworkPointSet& network, const std::string& file)
{
    // Needs finishAdd to have run, since that is what takes the nodes into the set. The count is 0
    // when there were no records or each of them became an empty link.
    if (network.GetCount() == 0)
        Refuse(file, kEmptyNetworkError);
    if (network.HasCoordinatesTooLarge())
        Refuse(file, kCoordinateOverflowMessage);
}

// A dBase table opened for reading, with its columns found by name.
class ColumnTable {
public:
    explicit ColumnTable(const std::string& fileName) : m_name(fileName)
    {
        // Throwing here means that a ColumnTable that exists has an open table, so the other
        // methods need not check for one.
        if (!m_table.Open(fileName, true))
            throw CInputRefusal("Cannot open " + fileName + ": " + m_table.GetErrorText());
    }
    int Field(const std::string& column) const
    {
        // A missing column is refused here, so callers can use the index without testing it.
        const int field = m_table.FindField(column);
        if (field < 0)
            throw CInputRefusal("No column " + column + " in " + m_name);
        return field;
    }
    int Count() const { return m_table.GetRecordCount(); }
    // Entry r belongs to record r, which lets the segment reader use the segment's index directly.
    // One bad flag refuses the whole table.
    std::vector<int> Flags(const std::string& column)
    {
        const int field = Field(column);
        std::vector<int> values(static_cast<std::size_t>(Count()));
        for (int r = 0; r < Count(); ++r)
            values[static_cast<std::size_t>(r)] = OneWayFlag(m_table.ReadDouble(r, field), m_name, column, r);
        return values;
    }
    // The ids are trimmed because BuildLinkTable pairs records by their texts: the same id padded
    // to different widths in two columns must come out equal.
    std::vector<std::string> Texts(const std::string& column)
    {
        const int field = Field(column);
        std::vector<std::string> values(static_cast<std::size_t>(Count()));
        for (int r = 0; r < Count(); ++r)
            values[static_cast<std::size_t>(r)] = Trim(m_table.ReadText(r, field));
        return values;
    }

private:
    std::string m_name;
    CDbfFile m_table;
};

// The attribute table of a layer: its path with ".dbf" for the extension.
std::string TableNameOf(const std::string& shapefile)
{
    // The dot counts only after the last slash: "a/roads.shp" gives "a/roads.dbf", while
    // "v1.2/roads" has its dot in the folder name and gives "v1.2/roads.dbf". The result is used
    // in messages only; the attributes are read through the open layer.
    const std::size_t dot = shapefile.find_last_of('.');
    const std::size_t slash = shapefile.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? shapefile.substr(0, dot) : shapefile) + ".dbf";
}

// The names of the segment files, comma-separated.
std::string SegmentFileNames(const CInputFileSet& files)
{
    std::string names;
    for (int i = 0; i < files.GetFileCount(); ++i)
        if (const CDataFileInfo* file = files.GetFile(i))
            names += (names.empty() ? "" : ", ") + file->m_fileName;
    return names;
}

// The shared pattern of the two readers: both columns from one file, or each
// from its own; two files of different lengths raise countError.
template <typename Values, typename Read>
void ReadPair(const std::string& fromFileName, const std::string& toFileName, const std::string& fromColumnName,
              const std::string& toColumnName, const char* countError, Read read, bool& hasFrom, bool& hasTo,
              Values& from, Values& to, int& count)
{
    const std::string fromFile = Trim(fromFileName), toFile = Trim(toFileName);
    const std::string fromColumn = Trim(fromColumnName), toColumn = Trim(toColumnName);
    // A side is read only when both its file and its column are named. When neither side is, the
    // outputs stay as the caller set them up.
    const bool fromNamed = Named(fromFile) && Named(fromColumn);
    const bool toNamed = Named(toFile) && Named(toColumn);
    // One table serves both columns, so it is opened once and no comparison of lengths is needed.
    // The names are compared without regard to case.
    if (fromNamed && toNamed && EqualNoCase(fromFile, toFile)) {
        ColumnTable table(fromFile);
        from = read(table, fromColumn);
        to = read(table, toColumn);
        hasFrom = hasTo = true;
        count = table.Count();
        return;
    }
    if (fromNamed) {
        ColumnTable table(fromFile);
        from = read(table, fromColumn);
        hasFrom = true;
        count = table.Count();
    }
    if (toNamed) {
        ColumnTable table(toFile);
        // count holds the first table's length only if the from side was read, hence the test of
        // hasFrom first. With 120 from records and 118 to records this throws, since the flags or
        // ids could not be matched by index.
        if (hasFrom && table.Count() != count)
            throw CInputRefusal(countError);
        to = read(table, toColumn);
        hasTo = true;
        count = table.Count();
    }
}

// f is the divisor of the edge weights and h the factor of the access and egress legs, both from
// ComputeFactors.
std::unique_ptr<CNetworkPointSet> BuildFromShapefile(const CNetworkDescription& d, double f, double h, bool wantIds,
                                                     const std::string& notAShapefileText)
{
    CShapeFileBase shape;
    if (d.shapefile.empty() || !shape.Open(d.shapefile, true))
        throw CInputRefusal(notAShapefileText);
    if (shape.GetShapeType() != SHAPE_POLYLINE && shape.GetShapeType() != 13)
        throw CInputRefusal(kNotPolylineError);
    const int fields = shape.GetAttributeCount();
    // Choices count from 1 and fields from 0. With 5 attributes, choice 5 gives field 4, while 0
    // and 6 both give -1, which means not chosen.
    auto field = [fields](int choice) { return (choice > 0 && choice <= fields) ? choice - 1 : -1; };
    const int weightField = field(d.weightField);
    const int fromFlagField = field(d.fromFlagField);
    const int toFlagField = field(d.toFlagField);
    const int fromNodeField = field(d.fromNodeField);
    const int toNodeField = field(d.toNodeField);
    if (wantIds && (fromNodeField < 0 || toNodeField < 0))
        throw CInputRefusal(kNodeIdsMissingError);
    // Ids are recorded whenever both fields are chosen, even if the caller did not ask for them;
    // wantIds only makes their absence an error.
    const bool withIds = fromNodeField >= 0 && toNodeField >= 0;
    // Stands in only when no to-flag field is chosen. Together with a from flag of 0 it gives (0,
    // 1), from-to only, or (0, 0), both ways.
    const int defaultToFlag = d.networkType == NetworkDirection::SingleDirection ? 1 : 0;
    // The table gives every line its attributes: one too short would give
    // the lines past its end none.
    const std::string table = TableNameOf(d.shapefile);
    const int records = shape.GetRecordCount();
    const int rows = shape.GetTable().GetRecordCount();
    // A longer table is accepted; its extra rows are not read.
    if (rows < records)
        Refuse(table,
            "the table has fewer records (" + std::to_string(rows) + ") than the layer has lines ("
                + std::to_string(records) + ")");
    auto fieldName = [&shape](int index) {
        std::string name;
        int width = 0, decimals = 0;
        shape.GetAttributeInfo(index, name, width, decimals);
        return name;
    };

    // The measurement's number is passed on as the weight mode, so the values of NetworkWeight
    // must keep in step with the NETWORK_WEIGHT constants.
    auto network = std::make_unique<CNetworkPointSet>(NetworkCoordinateCode(d.coordinateIndex), DISTANCE_DIRECT,
        d.dataUnitIndex, static_cast<int>(d.measurement), f, h);
    network->ReserveEdges(static_cast<std::size_t>(records));
    for (int record = 0; record < records; ++record) {
        int pointCount = 0, partCount = 0;
        std::unique_ptr<int[]> parts;
        std::unique_ptr<double[]> points = shape.ReadShape(record, pointCount, partCount, parts);
        // Done before the test for a missing line, so that the link table has a record for an
        // empty link too and its indexes stay equal to the edges'.
        if (withIds)
            network->AddLinkRecord(Trim(shape.ReadAttributeText(record, fromNodeField)),
                                   Trim(shape.ReadAttributeText(record, toNodeField)), record);
        if (!points || pointCount < 2) {
            // No line to follow: the record keeps its link's place.
            network->AddEmptyLink();
            // The flags and weight of such a record are not looked at, so a bad value there does
            // not refuse the layer.
            continue;
        }
        // Every vertex is checked, not just the two ends that become nodes, because the inner ones
        // go into the drawing shape.
        for (int k = 0; k < 2 * pointCount; ++k)
            if (!std::isfinite(points[k]))
                Refuse(d.shapefile, "a vertex of record " + std::to_string(record + 1) + " is not a finite number");
        const int fromFlag = fromFlagField >= 0
            ? OneWayFlag(shape.ReadAttributeDouble(record, fromFlagField), table, fieldName(fromFlagField), record)
            : 0;
        const int toFlag = toFlagField >= 0
            ? OneWayFlag(shape.ReadAttributeDouble(record, toFlagField), table, fieldName(toFlagField), record)
            : defaultToFlag;
        // Only the two ends become nodes. The points are (x, y) pairs: for a line of 4 points the
        // last one is at indexes 6 and 7.
        const double x1 = points[0], y1 = points[1];
        const double x2 = points[2 * (pointCount - 1)], y2 = points[2 * (pointCount - 1) + 1];
        if (weightField >= 0) {
            const double weight = shape.ReadAttributeDouble(record, weightField);
            // Negative weights pass this test; AddEdgeWeighted keeps their absolute value.
            if (!std::isfinite(weight))
                Refuse(table,
                    "the weight " + fieldName(weightField) + " of record " + std::to_string(record + 1) + " is "
                        + FieldValueText(weight) + ", not a finite number");
            network->AddEdgeWeighted(x1, y1, x2, y2, weight, fromFlag, toFlag);
        } else {
            // Without a weight field the edge is as long as the distance between its two ends;
            // bends in the line do not lengthen it.
            network->AddEdge(x1, y1, x2, y2, fromFlag, toFlag);
        }
        // Must come after the edge is queued, since a shape is tied to the edge queued last.
        if (pointCount > 2)
            network->AddEdgeShape(points.get(), pointCount);
    }
    network->finishAdd();
    CheckBuilt(*network, d.shapefile);
    // Needs all records in place, because it looks for pairs with swapped ids, and it replaces the
    // edge indexes held in the marks.
    if (withIds)
        network->BuildLinkTable();
    return network;
}

std::unique_ptr<CNetworkPointSet> BuildFromSegments(const CNetworkDescription& d, double f, double h, bool wantIds)
{
    int weightFile = -1, weightColumn = -1;
    d.segmentFiles.GetVariable(VAR_TIME, weightFile, weightColumn);
    const bool withWeight = weightFile >= 0 && weightColumn >= 0;
    const bool single = d.networkType == NetworkDirection::SingleDirection;

    COneWayFlags flags;
    // One named column is enough to read flags; ReadPair then sorts out which sides are complete.
    if (Named(d.fromFlagColumn) || Named(d.toFlagColumn))
        flags = ReadOneWayFlags(d.fromFlagFile, d.toFlagFile, d.fromFlagColumn, d.toFlagColumn);

    // Ids take all four names. An incomplete choice is ignored unless the caller wants ids, in
    // which case it is refused.
    const bool idsNamed = Named(d.fromNodeFile) && Named(d.fromNodeColumn) && Named(d.toNodeFile) && Named(d.toNodeColumn);
    if (wantIds && !idsNamed)
        throw CInputRefusal(kNodeIdsMissingError);
    CNodeIds ids;
    if (idsNamed)
        ids = ReadNodeIds(d.fromNodeFile, d.toNodeFile, d.fromNodeColumn, d.toNodeColumn);

    const int coordinateCode = NetworkCoordinateCode(d.coordinateIndex);
    // The segments are first read as an ordinary point set, one point for each segment, with the
    // coordinates of both ends spread over the point's fields.
    CMultiFileSource source(d.segmentFiles, coordinateCode, DISTANCE_DIRECT, d.dataUnitIndex, 0);
    const CPointSet segments(source);
    const int count = segments.GetCount();
    // A segment skipped on reading would put every flag and id after it on
    // the wrong segment.
    if (segments.GetSkippedRecordCount() > 0)
        Refuse(SegmentFileNames(d.segmentFiles),
            "segment records that cannot be read: " + segments.GetSkippedRecordLineText()
                + ". The network needs every segment.");
    // Flags must match the segments exactly, ids need only be enough: for 100 segments, 101 flag
    // records are refused, but 101 id records are accepted and the last goes unused.
    if ((flags.hasFrom || flags.hasTo) && flags.count != count)
        throw CInputRefusal(kFlagCountError);
    if (idsNamed && ids.count < count)
        throw CInputRefusal(kNodeIdCountError);

    // The codes come from the source the segments were read with, so that the nodes are measured
    // in the same way.
    auto network = std::make_unique<CNetworkPointSet>(
        source.m_coordinateCode, source.m_distanceType, source.m_dataUnit, static_cast<int>(d.measurement), f, h);
    network->ReserveEdges(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CDataPoint* p = segments.GetPoint(i);
        const auto k = static_cast<std::size_t>(i);
        // A side without a flag column gets a default: 0 for from, and for to 1 in a
        // single-direction network or 0 otherwise.
        const int fromFlag = flags.hasFrom ? flags.from[k] : 0;
        const int toFlag = flags.hasTo ? flags.to[k] : (single ? 1 : 0);
        // Slots: From X, From Y in X and Y; To X, To Y in weight and
        // intensity; the weight in time.
        if (withWeight)
            network->AddEdgeWeighted(p->x, p->y, p->weight, p->intensity, p->time, fromFlag, toFlag);
        else
            network->AddEdge(p->x, p->y, p->weight, p->intensity, fromFlag, toFlag);
        if (idsNamed)
            network->AddLinkRecord(ids.from[k], ids.to[k], i);
    }
    network->finishAdd();
    CheckBuilt(*network, SegmentFileNames(d.segmentFiles));
    if (idsNamed)
        network->BuildLinkTable();
    return network;
}
} // namespace

int NetworkCoordinateCode(int coordinateIndex)
{
    switch (coordinateIndex) {
    case 0:
        return COORD_SPHERICAL;
    case 1:
        return COORD_PROJECTED;
    // Any index other than 0 and 1 ends here, negative ones included.
    default:
        return COORD_DIRECTIONS;
    }
}

void CNetworkDescription::ComputeFactors(int dataUnit, double& f, double& h) const
{
    // f divides the edge weights and h multiplies the access and egress legs. Each case must leave
    // both in one measure, since a distance adds legs and path. Whatever a case does not set stays
    // 1.
    f = 1.0;
    h = 1.0;
    switch (measurement) {
    case NetworkWeight::Distance:
        f = DistanceUnitFactor(dataUnit, static_cast<int>(distanceUnit));
        // Edges are divided by f and legs multiplied by h, so the two must be reciprocal: with f =
        // 1000, an edge and a leg of 500 both count 0.5.
        h = 1.0 / f;
        break;
    case NetworkWeight::TravelTime: {
        // k is the number of chosen time units in an hour. The given edge times are used as they
        // are, so f stays 1 and only the legs are converted: with a mile factor of 1, minutes give
        // h = 60 / 25 = 2.4, and a leg of 5 counts 12.
        const double k = timeUnit == TravelTimeUnit::Hours ? 1.0
            : timeUnit == TravelTimeUnit::Minutes          ? 60.0
            : timeUnit == TravelTimeUnit::Seconds          ? 3600.0
                                                           : 0.0;
        // An unknown time unit gives k = 0 and leaves h at 1, where a factor of 0 would make the
        // legs vanish.
        if (k > 0)
            h = k / (25.0 * DistanceUnitFactor(dataUnit, OUT_MILES));
        break;
    }
    case NetworkWeight::Speed:
        // Edges become length / (speed x f), which is hours, and so the legs are put in hours too.
        // With a mile factor of 5280, an edge of 10560 at speed 30 counts 10560 / (30 x 5280),
        // about 0.067, and a leg of the same length 10560 / (25 x 5280) = 0.08.
        h = 1.0 / (25.0 * DistanceUnitFactor(dataUnit, OUT_MILES));
        if (speedUnit == SpeedUnit::MilesPerHour)
            f = DistanceUnitFactor(dataUnit, OUT_MILES);
        else if (speedUnit == SpeedUnit::KilometresPerHour)
            f = DistanceUnitFactor(dataUnit, OUT_KILOMETRES);
        break;
    case NetworkWeight::TravelCost:
        // The edge costs are taken as given; only the legs are priced. At 2 per unit and a unit
        // factor of 1000, h is 0.002 and a leg of 500 costs 1.
        h = costPerUnit / DistanceUnitFactor(dataUnit, static_cast<int>(costUnit));
        break;
    }
}

std::unique_ptr<CNetworkPointSet> BuildStreetNetwork(const CNetworkDescription& description, int dataUnit, bool wantIds,
                                                     const std::string& notAShapefileText)
{
    double f = 1.0, h = 1.0;
    description.ComputeFactors(dataUnit, f, h);
    // Any other input type is read as segment files, where notAShapefileText has no use.
    if (description.inputType == NetworkInput::Shapefile)
        return BuildFromShapefile(description, f, h, wantIds, notAShapefileText);
    return BuildFromSegments(description, f, h, wantIds);
}

COneWayFlags ReadOneWayFlags(const std::string& fromFile, const std::string& toFile, const std::string& fromColumn,
                             const std::string& toColumn)
{
    // Test hasFrom and hasTo before indexing the lists: a side that was not named is not filled.
    COneWayFlags flags;
    ReadPair(
        fromFile, toFile, fromColumn, toColumn, kFlagCountError,
        [](ColumnTable& table, const std::string& column) { return table.Flags(column); }, flags.hasFrom, flags.hasTo,
        flags.from, flags.to, flags.count);
    return flags;
}

CNodeIds ReadNodeIds(const std::string& fromFile, const std::string& toFile, const std::string& fromColumn,
                     const std::string& toColumn)
{
    // Two files of different lengths are refused inside ReadPair; whether there are enough ids for
    // the segments is for the caller to check.
    CNodeIds ids;
    ReadPair(fromFile, toFile, fromColumn, toColumn, kNodeIdCountError,
             [](ColumnTable& table, const std::string& column) { return table.Texts(column); }, ids.hasFrom, ids.hasTo,
             ids.from, ids.to, ids.count);
    return ids;
}

bool NamesNetworkFile(const CNetworkDescription& description)
{
    // Looks at the names alone and opens nothing; a path of blanks counts as no file.
    if (description.inputType == NetworkInput::Shapefile)
        return !Trim(description.shapefile).empty();
    return description.segmentFiles.GetFileCount() > 0;
}
