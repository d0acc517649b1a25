// dBase tables and point shapefiles, read through CDbfFile and CShapeFile.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <unistd.h>

#include "data/StringUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DayNumber.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
// NaN marks a missing value all through these readers. It compares unequal even to itself, so test
// for it with std::isnan, not with ==.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// The answer matters twice: KindOf reads a B field as a double only in such a table, and
// DbaseFieldReadings looks for the null flags column only there.
bool IsVisualFoxPro(const CDbfFile& table)
{
    const unsigned char version = table.GetVersion();
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// Picks the decoding from the field's type letter, the table's level and the field's width. The
// width checks are what let BinaryValue read a fixed 4 or 8 bytes without running past the field,
// so a new binary kind needs one too. A width that does not fit gives Missing, and the column then
// reads as NaN throughout.
CDbaseFieldReading::Kind KindOf(const CDbfFile& table, int field)
{
    using R = CDbaseFieldReading;
    std::string name;
    int width = 0, decimals = 0;
    const int kind = table.GetFieldInfo(field, name, width, decimals);
    const bool level7 = table.IsLevel7();
    switch (table.GetFieldType(field)) {
    case 'C':
        return R::Text;
    case 'N':
    case 'F':
        // WholeText is parsed exactly as Text is, but DbaseFieldNumber then drops any fraction.
        return kind == CDbfFile::FIELD_INTEGER ? R::WholeText : R::Text;
    case 'D':
        return R::Date;
    case 'L':
        return R::Logical;
    case 'B':
        // dBase's B holds a memo's block number; Visual FoxPro's a double.
        return IsVisualFoxPro(table) && width == 8 ? R::LeDouble : R::Missing;
    case 'O':
        // The same letter has two byte layouts: sortable big-endian in a level 7 table, plain
        // little-endian in the others.
        return width != 8 ? R::Missing : level7 ? R::Level7Double : R::LeDouble;
    case 'I':
    case '+':
        return width != 4 ? R::Missing : level7 ? R::Level7Integer : R::LeInteger;
    case 'Y':
        return width == 8 ? R::Currency : R::Missing;
    case 'T':
        return width == 8 && !level7 ? R::DateTime : R::Missing;
    case '@':
        return width == 8 && level7 ? R::Level7Timestamp : R::Missing;
    default:
        return R::Missing;
    }
}

// Starts from the last byte, so p[0] ends up lowest: bytes 01 02 00 00 give 0x0201, that is 513.
// Building the value by shifts makes the result independent of the host's own byte order.
std::uint64_t Le(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The mirror of Le: here p[0] ends up highest, so bytes 00 00 02 01 give 513.
std::uint64_t Be(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Copies the bits with memcpy, because reading them through a cast pointer would break the
// aliasing rules. Infinities and NaN patterns both come out as kMissing, so callers get either a
// finite number or a missing one.
double DoubleOfBits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : kMissing;
}

// A dBase 7 double: big-endian, the sign bit flipped for a positive number
// and every bit for a negative one (so that the bytes sort as the numbers).
double Level7Double(const unsigned char* p)
{
    std::uint64_t bits = Be(p, 8);
    // 1.0 is 3FF0... and is stored as BFF0...; its top bit is set, so flipping that bit restores
    // it. -1.0 is BFF0... and is stored as 400FFFFF...; its top bit is clear, so inverting every
    // bit restores it.
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    return DoubleOfBits(bits);
}

// A width of zero gives true, so BinaryValue takes an empty field as blank before it reads a byte.
bool AllBytes(const unsigned char* p, int width, unsigned char byte)
{
    for (int i = 0; i < width; ++i)
        if (p[i] != byte)
            return false;
    return true;
}

// A field of bytes (not text) by its kind; NaN for none.
double BinaryValue(const unsigned char* p, int width, CDbaseFieldReading::Kind kind)
{
    using R = CDbaseFieldReading;
    // Blanks: a record some writer made blank, as it would a text record.
    if (AllBytes(p, width, ' '))
        return kMissing;
    switch (kind) {
    case R::LeDouble:
        return DoubleOfBits(Le(p, 8));
    case R::LeInteger:
        // The step through a signed 32-bit type keeps the sign: bytes FF FF FF FF become -1, not
        // 4294967295.
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(Le(p, 4))));
    case R::Currency:
        // The amount is stored as a whole number of ten-thousandths, so 12345 reads as 1.2345.
        return static_cast<double>(static_cast<std::int64_t>(Le(p, 8))) / 10000.0;
    case R::DateTime: {
        // Both zero: no date; a day 0 with a time is none either.
        const auto day = static_cast<std::int32_t>(static_cast<std::uint32_t>(Le(p, 4)));
        const auto milliseconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(Le(p + 4, 4)));
        return day == 0 ? kMissing : DayNumberOfJulianDay(day, milliseconds);
    }
    case R::Level7Integer:
        // Zero bytes mean an unset field here. Without this test they would decode to -2147483648,
        // since a real zero is stored as 80 00 00 00.
        if (AllBytes(p, 4, 0))
            return kMissing;
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(Be(p, 4) ^ 0x80000000u)));
    case R::Level7Double:
        return AllBytes(p, 8, 0) ? kMissing : Level7Double(p);
    case R::Level7Timestamp: {
        if (AllBytes(p, 8, 0))
            return kMissing;
        const double milliseconds = Level7Double(p);
        // Splits a count of milliseconds into whole days and the rest: 90000000 gives day 1 and
        // 3600000. Using floor rather than truncation keeps the rest from going negative: -1 gives
        // day -1 and 86399999.
        const double day = std::floor(milliseconds / 86400000.0);
        return DayNumberOfJulianDay(day, milliseconds - day * 86400000.0);
    }
    default:
        return kMissing;
    }
}
} // namespace

// Works out once per table how each field is to be read, so that DbaseFieldNumber need not look at
// types again for every record. The result has one entry per field, in field order. The first pass
// finds the null flags column, and the second sets the kinds and hands out the flag bits.
std::vector<CDbaseFieldReading> DbaseFieldReadings(const CDbfFile& table)
{
    std::vector<CDbaseFieldReading> readings(static_cast<std::size_t>(table.GetFieldCount()));
    int nullField = -1;
    if (IsVisualFoxPro(table)) {
        for (int f = 0; f < table.GetFieldCount() && nullField < 0; ++f) {
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(f, name, width, decimals);
            if (table.GetFieldType(f) == '0' && EqualsIgnoringCase(name, "_NullFlags"))
                nullField = f;
        }
    }
    // Bits are handed out in field order, so one field miscounted shifts the bit of every field
    // after it. With a nullable C, a nullable V and a nullable N, the C gets bit 0, the V bit 1,
    // the V's length bit is 2 and the N gets bit 3.
    int bit = 0;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        CDbaseFieldReading& reading = readings[static_cast<std::size_t>(f)];
        reading.kind = KindOf(table, f);
        // The flags column takes no bit for itself, and its type '0' has already made its kind
        // Missing.
        if (nullField < 0 || f == nullField)
            continue;
        if (table.GetFieldFlags(f) & 0x02) {
            reading.nullField = nullField;
            reading.nullBit = bit++;
        }
        const char type = table.GetFieldType(f);
        if (type == 'V' || type == 'Q')
            ++bit; // its length bit
    }
    return readings;
}

// Reads one field of one record as a number, NaN when there is none. The reading must come from
// DbaseFieldReadings for this same table and field, as its kind vouches for the width. The null
// flag is tested before the field's bytes, because a NULL field may still hold bytes that would
// parse as a value.
double DbaseFieldNumber(CDbfFile& table, int record, int field, const CDbaseFieldReading& reading)
{
    using R = CDbaseFieldReading;
    if (reading.kind == R::Missing)
        return kMissing;
    if (reading.nullField >= 0) {
        const std::unique_ptr<char[]> flags = table.ReadFieldText(record, reading.nullField);
        // A bit past the flags' bytes: the field cannot be NULL.
        const int byte = reading.nullBit / 8;
        // Bit 10, for example, lies in byte 1 at position 2, counted from the lowest bit. Flags
        // that cannot be read count as zero, so the field is then taken as not NULL.
        const auto bits = flags && byte < table.GetFieldWidth(reading.nullField)
            ? static_cast<unsigned char>(flags[static_cast<std::size_t>(byte)])
            : 0u;
        if ((bits >> (reading.nullBit % 8)) & 1u)
            return kMissing;
    }
    // The field's bytes; the text up to a NUL byte (some writers pad fields
    // with them).
    const std::unique_ptr<char[]> text = table.ReadFieldText(record, field);
    if (!text)
        return kMissing;
    const int width = table.GetFieldWidth(field);
    double value = kMissing;
    switch (reading.kind) {
    case R::Text:
    case R::WholeText:
        if (!ReadNumberField(text.get(), value))
            return kMissing;
        // Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2.
        return reading.kind == R::WholeText ? std::trunc(value) : value;
    case R::Date:
        // The field's full width is passed on, so the view does not end at a NUL byte.
        return DayNumberOfDateText(std::string_view(text.get(), static_cast<std::size_t>(width)));
    case R::Logical:
        switch (text[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return 1.0;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return 0.0;
        default:
            return kMissing; // '?' or a blank: not set
        }
    default:
        // The buffer is reinterpreted as unsigned bytes, since a plain char may be signed and
        // would spoil the shifts in Le and Be.
        return BinaryValue(reinterpret_cast<const unsigned char*>(text.get()), width, reading.kind);
    }
}

namespace {
// The Z and M variants count as points too, because ReadRecord uses only the first two
// coordinates.
bool IsPointType(int type)
{
    return type == SHAPE_POINT || type == SHAPE_POINT_Z || type == SHAPE_POINT_M;
}

bool IsMultiPointType(int type)
{
    return type == SHAPE_MULTIPOINT || type == SHAPE_MULTIPOINT_Z || type == SHAPE_MULTIPOINT_M;
}

// Why the open layer cannot be a data file of incidents; empty when it can:
// its shapes are points (with or without Z or M), or multipoints whose
// records hold one point each (null and damaged records aside, which the
// reader skips and counts).
std::string PointLayerRefusal(CShapeFile& shape, const std::string& name)
{
    const int type = shape.GetShapeType();
    if (IsPointType(type))
        return std::string();
    std::string holds;
    if (IsMultiPointType(type)) {
        // The layer's type does not tell how many points a record has, so multipoint records are
        // read in turn until one with several turns up. Opening a large multipoint layer therefore
        // costs a full pass over its shapes.
        for (int record = 0; record < shape.GetRecordCount(); ++record) {
            int pointCount = 0, partCount = 0;
            std::unique_ptr<int[]> parts;
            // A record that yields no points makes the condition false, so it does not get the
            // layer refused.
            if (shape.ReadShape(record, pointCount, partCount, parts) && pointCount > 1) {
                holds = "multipoints of several points (record " + std::to_string(record + 1) + " holds "
                    + std::to_string(pointCount) + ")";
                break;
            }
        }
        // No record holds several points, which is also the case for a multipoint layer without
        // records: the layer is accepted.
        if (holds.empty())
            return std::string();
    } else if (type == SHAPE_POLYLINE || type == SHAPE_POLYLINE_Z || type == SHAPE_POLYLINE_M) {
        holds = "lines";
    } else if (type == SHAPE_POLYGON || type == SHAPE_POLYGON_Z || type == SHAPE_POLYGON_M) {
        holds = "polygons";
    } else if (type == SHAPE_MULTIPATCH) {
        holds = "multipatches";
    } else if (type == SHAPE_NULL) {
        holds = "null shapes only";
    } else {
        holds = "shapes of an unknown type (" + std::to_string(type) + ")";
    }
    return "'" + name + "' holds " + holds + ", not points: a data file of incidents is a point layer.";
}

// The table, or none with why it cannot be read.
std::unique_ptr<CDbfFile> OpenTable(const std::string& fileName, std::string* why = nullptr)
{
    // Tested before the table is opened, so that a missing or unreadable file is reported in the
    // system's own words. errno is read at once, before another call can change it.
    if (::access(fileName.c_str(), R_OK) != 0) {
        if (why)
            *why = std::strerror(errno);
        return nullptr;
    }
    auto table = std::make_unique<CDbfFile>();
    table->SetQuiet(true); // the caller hears why
    if (!table->Open(fileName, true)) {
        if (why)
            *why = table->GetErrorText();
        return nullptr;
    }
    return table;
}
} // namespace

// Does not throw for a table that cannot be opened: m_table stays null, m_openError holds the
// reason, and the other methods test m_table.
CDbfTableSource::CDbfTableSource(const std::string& fileName) : m_fileName(fileName)
{
    std::string why;
    m_table = OpenTable(fileName, &why);
    if (!m_table) {
        // The reason may already end in a full stop, and the message adds its own.
        while (!why.empty() && (why.back() == '.' || why.back() == ' '))
            why.pop_back();
        m_openError = "Cannot open the dBase table '" + fileName + "': " + why + ".";
        return;
    }
    m_fieldReadings = DbaseFieldReadings(*m_table);
}

CDbfTableSource::~CDbfTableSource()
{
    if (m_table)
        m_table->Close();
}

// -1 tells a table that did not open from an empty one, which gives 0. Deleted records are
// included, so ReadRecord may deliver fewer rows than this.
long CDbfTableSource::GetRecordCount()
{
    return m_table ? m_table->GetRecordCount() : -1;
}

// Fills one accepted record and returns 1, or returns 0 at the end. m_position carries the place
// from call to call. Slots of unselected columns are left untouched, and a refused record may
// leave some values behind, so the buffer is meaningful only after a 1.
int CDbfTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    if (!m_table)
        return 0;
    const int selected = std::min(columnCount, GetFilterCount());
    while (m_position < m_table->GetRecordCount()) {
        // The position moves on before the row is judged, so each way of skipping a row still
        // makes progress.
        const int row = m_position++;
        try {
            // Deleted rows are passed over silently; they do not go through NoteSkippedRecord.
            if (m_table->IsDeleted(row))
                continue;
            bool accepted = true;
            for (int c = 0; c < selected && accepted; ++c) {
                if (!IsColumnSelected(c))
                    continue;
                // The field's text by the readers' one rule: a blank
                // (null) field, a text that is no number, an overflow
                // ("***") are missing.
                const double value = c < static_cast<int>(m_fieldReadings.size())
                    ? DbaseFieldNumber(*m_table, row, c, m_fieldReadings[static_cast<std::size_t>(c)])
                    : std::numeric_limits<double>::quiet_NaN();
                accepted = AcceptsField(c, value);
                if (accepted)
                    values[first + c] = value;
            }
            if (accepted)
                return 1;
            // A field the column's rule refuses (a missing value): skipped,
            // and counted.
            NoteSkippedRecord(row + 1);
        } catch (const CFileException& e) {
            // Puts the reader at its end before the error goes out, so a caller that catches it
            // and reads again gets 0, not the rows after the fault.
            m_position = m_table->GetRecordCount();
            ThrowRecordError(m_fileName, "record", row + 1, e.what());
        }
    }
    return 0;
}

// m_shape is set only once the layer has opened and passed PointLayerRefusal, so a non-null
// m_shape means that ReadRecord can rely on one point per record.
CShapeTableSource::CShapeTableSource(const std::string& fileName) : m_fileName(fileName)
{
    auto shape = std::make_unique<CShapeFile>();
    if (!shape->Open(fileName, true)) {
        m_openError = "Cannot open the shapefile '" + fileName + "': " + shape->GetErrorText();
        return;
    }
    shape->GetInfo(m_recordCount, m_shapeType);
    m_openError = PointLayerRefusal(*shape, fileName);
    if (!m_openError.empty()) {
        shape->Close();
        return;
    }
    m_shape = std::move(shape);
}

CShapeTableSource::~CShapeTableSource()
{
    if (m_shape)
        m_shape->Close();
}

long CShapeTableSource::GetRecordCount()
{
    return m_shape ? m_recordCount : -1;
}

// Columns are x, y and then the attributes, so column a is attribute a - 2. The caller must ask
// for exactly that many columns; another count returns 0, just as the end of the data does.
int CShapeTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    // The layer holds points, or multipoints of one point each (the open
    // refused any other).
    if (!m_shape || columnCount != m_shape->GetAttributeCount() + 2)
        return 0;
    while (m_position < m_recordCount) {
        const int record = m_position++;
        int pointCount = 0, partCount = 0;
        std::unique_ptr<int[]> parts;
        std::unique_ptr<double[]> points = m_shape->ReadShape(record, pointCount, partCount, parts);
        if (!points || pointCount < 1) {
            // Null and damaged shapes hold no point: skipped, and counted.
            if (m_skipped++ == 0)
                m_firstSkipped = record + 1;
            continue;
        }
        const double x = points[0], y = points[1];
        // The coordinates are judged before the attributes, which saves reading attributes for a
        // point that is refused anyway.
        if ((IsColumnSelected(0) && !AcceptsValue(0, x)) || (IsColumnSelected(1) && !AcceptsValue(1, y))) {
            NoteSkippedRecord(record + 1);
            continue;
        }
        // Unlike the attributes, x and y are stored even when their columns are not selected.
        values[first] = x;
        values[first + 1] = y;
        bool accepted = true;
        for (int a = 2; a < columnCount && accepted; ++a) {
            if (!IsColumnSelected(a))
                continue;
            // The filter judges the attribute's text, and only an accepted one is then read as a
            // number.
            accepted = AcceptsText(a, m_shape->ReadAttributeText(record, a - 2));
            if (accepted)
                values[first + a] = m_shape->ReadAttributeDouble(record, a - 2);
        }
        if (accepted)
            return 1;
        NoteSkippedRecord(record + 1);
    }
    // Reached when the records run out. The flag keeps the warning to one, even if the caller asks
    // again after the end. Records refused by a filter are not in this count; they went to
    // NoteSkippedRecord.
    if (m_skipped > 0 && !m_skipReported) {
        m_skipReported = true;
        GetHostServices().Warning("'" + m_fileName + "': " + std::to_string(m_skipped) +
                                  " record(s) hold no point (a null or damaged shape) and were skipped, the first being record " +
                                  std::to_string(m_firstSkipped) + ".");
    }
    return 0;
}

// Collects the column names without reading records. An empty name returns 0 before an open is
// tried, though the name and type are already set.
int CDataFileInfo::DescribeDbf(const std::string& name)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_DBF;
    if (name.empty())
        return 0;
    std::unique_ptr<CDbfFile> table = OpenTable(name, &m_describeError);
    if (!table)
        return 0;
    for (int f = 0; f < table->GetFieldCount(); ++f) {
        std::string field;
        int width = 0, decimals = 0;
        table->GetFieldInfo(f, field, width, decimals);
        m_columnNames.push_back(field);
    }
    table->Close();
    return 1;
}

int CDataFileInfo::DescribeShapefile(const std::string& name)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_SHAPE;
    if (name.empty())
        return 0;
    CShapeFile shape;
    if (!shape.Open(name, true)) {
        m_describeError = shape.GetErrorText();
        return 0;
    }
    // The same test as in CShapeTableSource, so a layer refused for reading is refused here with
    // the same words.
    m_describeError = PointLayerRefusal(shape, name);
    if (!m_describeError.empty()) {
        shape.Close();
        return 0;
    }
    // The coordinates come first to match the column order of CShapeTableSource::ReadRecord.
    m_columnNames = {"X", "Y"};
    for (int f = 0; f < shape.GetAttributeCount(); ++f) {
        std::string field;
        int width = 0, decimals = 0;
        shape.GetAttributeInfo(f, field, width, decimals);
        m_columnNames.push_back(field);
    }
    shape.Close();
    return 1;
}
