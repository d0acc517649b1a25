/*
 * Creates, opens, reads and extends shapefile layers, each made of a .shp file of geometry, a .shx
 * index and a .dbf attribute table whose rows match the shapes by number. CShapeFileBase keeps the
 * index, the bounding box and the Z range in memory: appending writes records to the .shp at once,
 * while the headers and the .shx are brought up to date by WriteHeaders, which Close calls. A new
 * layer is built under temporary names that Close commits and Abandon or a failure discards.
 * m_bytes is a scratch buffer shared by reading and writing, so it holds just the latest record.
 * CShapeFile and CODLineShapeFile add fixed attribute columns, and WriteTripLines formats large
 * batches on several workers.
 */
#include "data/formats/ShapeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/geometry/Ring.h"
#include "platform/Executor.h"

namespace {
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFFull * 2; // lengths are counted in 16-bit words, signed

// The format mixes byte orders: the file code, file lengths, record headers and index entries are
// big-endian, while shape types, counts and coordinates are little-endian. Shifting gives the same
// bytes on any host.
void PutBe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void PutLe32(unsigned char* p, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void PutLeDouble(unsigned char* p, double value)
{
    // The bits are copied into an integer because shifts need one; memcpy avoids the aliasing
    // trouble of a pointer cast.
    std::uint64_t v;
    std::memcpy(&v, &value, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Content bytes of a record of the type with n points in the given parts.
std::size_t ContentBytes(int type, std::size_t n, std::size_t parts)
{
    // A record without points is a null shape whatever the layer's type, and holds only its 4-byte
    // type code.
    if (n == 0)
        return 4;
    if (type == SHAPE_POINT)
        return 20;
    if (type == SHAPE_MULTIPOINT)
        return 40 + 16 * n;
    // The extra 16 + 8 * n bytes are the Z range and one Z per point. Two points in one part take
    // 44 + 4 + 32 + 16 + 16 = 112 bytes, against 80 for a plain polyline.
    if (type == SHAPE_POLYLINE_Z)
        return 44 + 4 * parts + 16 * n + 16 + 8 * n;
    return 44 + 4 * parts + 16 * n;
}

// Writes a record's header and content into p (8 + content bytes) and its
// box into box when it has points. The Z part of type 13 (after the points)
// is left to the caller.
void EncodeRecord(unsigned char* p, int type, int record, std::size_t content, const double* points, std::size_t n,
    const int* partStarts, std::size_t parts, double box[4])
{
    // The box is ordered min x, min y, max x, max y. With no points it is left untouched, so the
    // caller must not use it then.
    if (n > 0) {
        box[0] = box[2] = points[0];
        box[1] = box[3] = points[1];
        for (std::size_t i = 1; i < n; ++i) {
            box[0] = std::min(box[0], points[2 * i]);
            box[2] = std::max(box[2], points[2 * i]);
            box[1] = std::min(box[1], points[2 * i + 1]);
            box[3] = std::max(box[3], points[2 * i + 1]);
        }
    }
    // Record numbers in the file start at 1, while the code counts from 0. The length is in 16-bit
    // words and leaves out this 8-byte header: 80 content bytes are stored as 40.
    PutBe32(p, static_cast<std::uint32_t>(record + 1));
    PutBe32(p + 4, static_cast<std::uint32_t>(content / 2));
    unsigned char* c = p + 8;
    if (n == 0) {
        PutLe32(c, SHAPE_NULL);
    } else if (type == SHAPE_POINT) {
        PutLe32(c, type);
        PutLeDouble(c + 4, points[0]);
        PutLeDouble(c + 12, points[1]);
    } else {
        PutLe32(c, type);
        for (int i = 0; i < 4; ++i)
            PutLeDouble(c + 4 + 8 * i, box[i]);
        unsigned char* q;
        if (type == SHAPE_MULTIPOINT) {
            PutLe32(c + 36, static_cast<std::int32_t>(n));
            q = c + 40;
        } else {
            PutLe32(c + 36, static_cast<std::int32_t>(parts));
            PutLe32(c + 40, static_cast<std::int32_t>(n));
            q = c + 44;
            for (std::size_t i = 0; i < parts; ++i, q += 4)
                PutLe32(q, partStarts[i]);
        }
        // Points are stored as x, y pairs, so n points are 2 * n doubles in the order the caller's
        // array already has.
        for (std::size_t i = 0; i < 2 * n; ++i, q += 8)
            PutLeDouble(q, points[i]);
    }
}

std::uint32_t GetBe32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::int32_t GetLe32(const unsigned char* p)
{
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

double GetLeDouble(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// The 100-byte main header of ".shp" and ".shx".
void BuildHeader(unsigned char* h, std::uint64_t lengthBytes, int shapeType, const double box[4], const double z[2])
{
    // Clearing first leaves the header's unused fields and the M range at zero, and lets a caller
    // reuse one buffer for both files.
    std::memset(h, 0, 100);
    PutBe32(h, 9994);
    // The length counts 16-bit words and includes the header, so an empty file of 100 bytes gives
    // 50.
    PutBe32(h + 24, static_cast<std::uint32_t>(lengthBytes / 2));
    PutLe32(h + 28, 1000);
    PutLe32(h + 32, shapeType);
    for (int i = 0; i < 4; ++i)
        PutLeDouble(h + 36 + 8 * i, box[i]);
    PutLeDouble(h + 68, z[0]);
    PutLeDouble(h + 76, z[1]);
}

// Tests for the big-endian file code: 9994, as BuildHeader writes it, is 00 00 27 0A. A last byte
// of 0D is accepted as well.
bool HasFileCode(const unsigned char* h)
{
    return h[0] == 0 && h[1] == 0 && h[2] == 0x27 && (h[3] == 0x0A || h[3] == 0x0D);
}

// Even-odd test: casts a ray from (x, y) towards larger x and flips the result at each edge
// crossed. The points of the ring are first to end - 1. Starting j at the last point brings in the
// closing edge; in a closed ring that edge has no length and is skipped.
bool RingContains(const double* pts, int first, int end, double x, double y)
{
    bool inside = false;
    for (int i = first, j = end - 1; i < end; j = i++) {
        double xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
        // Comparing with > on both ends counts a vertex lying exactly at y for one side only, so
        // two edges meeting there are not miscounted. The first test also guarantees yj != yi
        // before the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

std::string BaseName(const std::string& path)
{
    std::string folder, name;
    SplitPathNoExtension(path, folder, name);
    return folder + name;
}
} // namespace

CShapeFileBase::~CShapeFileBase()
{
    // An exception leaving a destructor would end the program, so a failure to finish the layer is
    // lost here. A caller that must know about it calls Close itself.
    try {
        Close();
    } catch (...) {
    }
}

bool CShapeFileBase::IsWritableShapeType(int shapeType)
{
    return shapeType == SHAPE_POINT || shapeType == SHAPE_POLYLINE || shapeType == SHAPE_POLYGON ||
           shapeType == SHAPE_MULTIPOINT || shapeType == SHAPE_POLYLINE_Z;
}

// Returns the geometry state to "no layer open". The table, the replacement and m_errorText are
// not touched, so callers deal with those themselves and an error text survives.
void CShapeFileBase::Reset()
{
    m_shp.reset();
    m_shx.reset();
    m_shapeType = 0;
    // The first record goes right behind the 100-byte header.
    m_shpLength = 100;
    m_offsets.clear();
    m_lengths.clear();
    std::fill(m_box, m_box + 4, 0.0);
    m_hasBox = false;
    m_zRange[0] = m_zRange[1] = 0.0;
    m_hasZRange = false;
    m_headersDirty = false;
    m_readLength = 0;
}

// Common exit for failed creating and opening: records the text, drops whatever is open along with
// the temporary files, and returns false so that callers can return its result directly.
bool CShapeFileBase::Fail(const std::string& text)
{
    m_errorText = text;
    try {
        m_table.Close();
    } catch (...) {
    }
    Reset();
    m_replacement.Abandon();
    return false;
}

bool CShapeFileBase::CreateLayer(const std::string& path, int shapeType, const std::vector<CShapeField>& fields,
                                 CFileException* error)
{
    // Finishes any layer still open first. That can throw, and then the new layer is not begun.
    Close();
    m_errorText.clear();
    const std::string base = BaseName(path);
    if (!IsWritableShapeType(shapeType)) {
        if (error)
            *error = CFileException(base + ".shp", EINVAL, "Unknown shape type");
        return Fail("Unknown shape type");
    }
    const unsigned flags = CBinaryFile::modeCreate | CBinaryFile::modeReadWrite | CBinaryFile::shareDenyWrite |
                           CBinaryFile::typeBinary;
    CFileException reason;
    // The three files are written under temporary names; Close puts them in
    // place of an old layer once all are complete.
    std::string shpName, shxName;
    try {
        shpName = m_replacement.Add(base + ".shp");
        shxName = m_replacement.Add(base + ".shx");
    } catch (const CFileException& e) {
        if (error)
            *error = e;
        return Fail(e.what());
    }
    auto shp = std::make_unique<CBinaryFile>();
    auto shx = std::make_unique<CBinaryFile>();
    const bool shpOpen = shp->Open(shpName, flags, &reason);
    if (!shpOpen || !shx->Open(shxName, flags, &reason)) {
        // The name reported is the final one, not the temporary one. shpOpen tells which of the
        // two files was refused, because the .shx is tried only once the .shp is open.
        reason = CFileException(base + (shpOpen ? ".shx" : ".shp"), reason.m_osError, "Unable to create the file");
        if (error)
            *error = reason;
        return Fail(reason.what());
    }
    shp->SetReportedName(base + ".shp");
    shx->SetReportedName(base + ".shx");
    // The table gets the same replacement object, so that its temporary file is committed or
    // abandoned together with the other two.
    if (!m_table.Create(base + ".dbf", &reason, &m_replacement)) {
        if (error)
            *error = reason;
        return Fail(reason.what());
    }
    for (const CShapeField& f : fields) {
        if (!m_table.AddField(f.name, f.kind, f.width, f.decimals)) {
            if (error)
                *error = CFileException(base + ".dbf", EINVAL, "Unable to add the field " + f.name);
            return Fail("Unable to add the field " + f.name);
        }
    }
    // Both files start as bare headers with no records; then all three are closed, so that
    // OpenFiles can open them again and a new layer passes through the same checks and set-up as
    // an existing one.
    try {
        unsigned char header[100];
        const double zeroBox[4] = {0, 0, 0, 0};
        const double zeroZ[2] = {0, 0};
        BuildHeader(header, 100, shapeType, zeroBox, zeroZ);
        shp->WriteAt(0, header, 100);
        shx->WriteAt(0, header, 100);
        shp->Close();
        shx->Close();
        m_table.Close();
    } catch (const CFileException& e) {
        if (error)
            *error = e;
        return Fail(e.what());
    }
    // OpenFiles has already cleaned up through Fail when it returns false, so only its text is
    // passed on.
    if (!OpenFiles(shpName, shxName, m_replacement.TemporaryOf(base + ".dbf"), base, false)) {
        if (error)
            *error = CFileException(base + ".shp", 0, m_errorText);
        return false;
    }
    return true;
}

bool CShapeFileBase::CreateWithFields(const std::string& path, int shapeType, const std::vector<CShapeField>& fields,
                                      CFileException* error)
{
    return CreateLayer(path, shapeType, fields, error);
}

// Opens the files under their own names instead of temporary ones, so appended records go straight
// into the existing .shp.
bool CShapeFileBase::Open(const std::string& path, bool readOnly)
{
    Close();
    m_errorText.clear();
    const std::string base = BaseName(path);
    return OpenFiles(base + ".shp", base + ".shx", base + ".dbf", base, readOnly);
}

// Opens and checks the three files, then takes them over. The actual names may be temporary; base
// gives the names shown in messages. The shp and shx objects stay local until every check has
// passed.
bool CShapeFileBase::OpenFiles(const std::string& shpName, const std::string& shxName, const std::string& dbfName,
                               const std::string& base, bool readOnly)
{
    const unsigned flags =
        (readOnly ? CBinaryFile::modeRead : CBinaryFile::modeReadWrite) | CBinaryFile::shareDenyWrite | CBinaryFile::typeBinary;
    CFileException reason;
    auto shp = std::make_unique<CBinaryFile>();
    auto shx = std::make_unique<CBinaryFile>();
    if (!shp->Open(shpName, flags, &reason) || !shx->Open(shxName, flags, &reason))
        return Fail(reason.what());
    shp->SetReportedName(base + ".shp");
    shx->SetReportedName(base + ".shx");
    if (!m_table.Open(dbfName, readOnly))
        return Fail(m_table.GetErrorText());
    m_table.SetReportedName(base + ".dbf");

    try {
        unsigned char shpHeader[100], shxHeader[100];
        if (shp->ReadAt(0, shpHeader, 100) < 100 || !HasFileCode(shpHeader))
            return Fail(Format("%s.shp is not a shapefile: its header is missing or damaged.", base.c_str()));
        if (shx->ReadAt(0, shxHeader, 100) < 100 || !HasFileCode(shxHeader))
            return Fail(Format("%s.shx is not a shapefile index: its header is missing or damaged.", base.c_str()));

        const int shpType = GetLe32(shpHeader + 32);
        const int shxType = GetLe32(shxHeader + 32);
        if (shpType != shxType)
            return Fail(Format("%s.shx does not belong to %s.shp: the index is of shape type %d, the main file of "
                               "shape type %d.",
                               base.c_str(), base.c_str(), shxType, shpType));
        // Both headers were read in full, so the length is at least 100 and the subtraction cannot
        // wrap. A .shx of 116 bytes gives (116 - 100) / 8 = 2 records.
        const std::uint64_t shxLength = shx->GetLength();
        if ((shxLength - 100) % 8 != 0)
            return Fail(Format("%s.shx is damaged: it ends inside an index entry (%llu bytes after the header, "
                               "not a multiple of 8).",
                               base.c_str(), static_cast<unsigned long long>(shxLength - 100)));
        const std::size_t count = static_cast<std::size_t>((shxLength - 100) / 8);
        std::vector<unsigned char> index(count * 8);
        if (count > 0 && shx->ReadAt(100, index.data(), index.size()) < index.size())
            return Fail(Format("%s.shx could not be read.", base.c_str()));

        std::vector<std::uint64_t> offsets(count), lengths(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Offsets and lengths are signed counts of 16-bit words.
            const std::uint32_t offsetWords = GetBe32(&index[8 * i]);
            const std::uint32_t lengthWords = GetBe32(&index[8 * i + 4]);
            // Combining the two words with OR tests both sign bits at once.
            if ((offsetWords | lengthWords) & 0x80000000u)
                return Fail(Format("%s.shx is damaged: entry %zu gives a negative record offset or length.",
                                   base.c_str(), i + 1));
            offsets[i] = std::uint64_t(offsetWords) * 2;
            lengths[i] = std::uint64_t(lengthWords) * 2;
        }
        // Reset has to come before the assignments, as it would clear the index just loaded.
        // Nothing after it can refuse the layer for its content.
        Reset();
        m_offsets = std::move(offsets);
        m_lengths = std::move(lengths);
        m_shapeType = shxType;
        for (int i = 0; i < 4; ++i)
            m_box[i] = GetLeDouble(shxHeader + 36 + 8 * i);
        // The header box of an empty layer means nothing. Leaving the flag false makes the first
        // appended record set the box instead of merging with it; m_hasZRange follows the same
        // rule.
        m_hasBox = count > 0;
        m_zRange[0] = GetLeDouble(shxHeader + 68);
        m_zRange[1] = GetLeDouble(shxHeader + 76);
        m_hasZRange = count > 0 && m_shapeType == SHAPE_POLYLINE_Z;
        // New records go after everything the main file holds.
        m_shpLength = std::max<std::uint64_t>(shp->GetLength(), 100);
        m_shp = std::move(shp);
        m_shx = std::move(shx);
    } catch (const CFileException& e) {
        return Fail(e.what());
    }
    return true;
}

// Finishes the layer: writes the pending headers and index, evens out the table, closes the files
// and commits the replacement. A failure on the way abandons the replacement and is rethrown, with
// the object back in its empty state.
void CShapeFileBase::Close()
{
    if (!m_shp) {
        m_table.Close();
        m_replacement.Abandon();
        return;
    }
    try {
        // An earlier failed write may have been caught and passed over by a caller. Throwing here
        // keeps an incomplete new layer from being committed over the old one.
        if (m_shp->HasFailed() || m_shx->HasFailed())
            throw CFileException(m_shp->HasFailed() ? m_shp->GetReportedName() : m_shx->GetReportedName(), EIO,
                                 "Unable to write to the file: an earlier write failed");
        // The flag is set by AppendRecords, so a layer that was only read is not written to.
        if (m_headersDirty)
            WriteHeaders();
        // Shapes and rows are paired by number, so shapes written without attributes get empty
        // rows here. A negative result from AppendRecord ends the loop, which could otherwise run
        // forever.
        if (m_table.IsOpen() && !m_table.IsReadOnly() && m_table.GetFieldCount() > 0)
            while (m_table.GetRecordCount() < GetRecordCount() && m_table.AppendRecord() >= 0) {
            }
        m_shp->Close();
        m_shx->Close();
        m_table.Close();
    } catch (...) {
        // This second attempt may throw as well; swallowing that lets the throw below pass on the
        // first failure.
        try {
            m_table.Close();
        } catch (...) {
        }
        Reset();
        m_replacement.Abandon();
        throw;
    }
    // The files must be closed and released before the commit puts them in place of the old ones.
    Reset();
    m_replacement.Commit();
}

// Drops the layer without the header update and row padding that Close does. Errors while closing
// are ignored, since a layer being created is thrown away anyway.
void CShapeFileBase::Abandon()
{
    if (m_shp) {
        try {
            m_shp->Close();
            m_shx->Close();
        } catch (...) {
        }
    }
    m_table.Abandon();
    Reset();
    m_replacement.Abandon();
}

void CShapeFileBase::GetInfo(int& recordCount, int& shapeType) const
{
    recordCount = GetRecordCount();
    shapeType = m_shapeType;
}

void CShapeFileBase::WriteHeaders()
{
    if (!m_shp || !m_shx)
        return;
    m_headersDirty = false;
    unsigned char header[100];
    BuildHeader(header, m_shpLength, m_shapeType, m_box, m_zRange);
    m_shp->WriteAt(0, header, 100);
    const std::size_t count = m_offsets.size();
    // The two headers differ only in their length: with 3 records the index is 100 + 3 * 8 = 124
    // bytes.
    BuildHeader(header, 100 + 8 * static_cast<std::uint64_t>(count), m_shapeType, m_box, m_zRange);
    m_shx->WriteAt(0, header, 100);
    constexpr std::size_t kChunk = 8192;
    std::vector<unsigned char> chunk(8 * kChunk);
    // The index goes out in pieces of at most 8192 entries, or 65536 bytes. For 10000 records that
    // is 8192 entries at offset 100 and 1808 at offset 65636.
    for (std::size_t first = 0; first < count; first += kChunk) {
        std::size_t n = std::min(kChunk, count - first);
        for (std::size_t k = 0; k < n; ++k) {
            PutBe32(&chunk[8 * k], static_cast<std::uint32_t>(m_offsets[first + k] / 2));
            PutBe32(&chunk[8 * k + 4], static_cast<std::uint32_t>(m_lengths[first + k] / 2));
        }
        m_shx->WriteAt(100 + 8 * static_cast<std::uint64_t>(first), chunk.data(), 8 * n);
    }
}

// Appends one shape and returns its record number, counted from 0, or -1 when the input is
// refused, in which case nothing has been written. The input is first copied into m_points, m_z
// and m_parts, so that rings can be closed and turned without touching the caller's arrays. Zero
// points give a null shape.
int CShapeFileBase::WriteGeometry(int pointCount, int partCount, const int* partStarts, const double* points,
                                  const double* zValues)
{
    if (!m_shp || m_shp->IsReadOnly() || pointCount < 0 || (pointCount > 0 && !points))
        return -1;
    const int type = m_shapeType;
    if (!IsWritableShapeType(type))
        return -1;
    if (type == SHAPE_POINT && pointCount > 1)
        return -1;

    // Points and parts as they will be written.
    m_points.assign(points, points + 2 * static_cast<std::size_t>(pointCount));
    m_z.clear();
    // Missing Z values are written as 0, since each point of this type needs one.
    if (type == SHAPE_POLYLINE_Z) {
        if (zValues)
            m_z.assign(zValues, zValues + pointCount);
        else
            m_z.assign(static_cast<std::size_t>(pointCount), 0.0);
    }
    m_parts.clear();
    const bool hasParts = type == SHAPE_POLYLINE || type == SHAPE_POLYGON || type == SHAPE_POLYLINE_Z;
    if (hasParts && pointCount > 0) {
        // Without part starts, all the points form a single part.
        if (partCount <= 0 || !partStarts) {
            m_parts.push_back(0);
        } else {
            for (int i = 0; i < partCount; ++i) {
                int s = partStarts[i];
                // Starts must begin at 0, rise strictly and lie below pointCount, so that no part
                // is empty. With 10 points, 0, 4 is accepted, while 0, 4, 4 and 0, 10 are refused.
                if ((i == 0 && s != 0) || (i > 0 && s <= partStarts[i - 1]) || s >= pointCount)
                    return -1;
                m_parts.push_back(s);
            }
        }
    }
    if (type == SHAPE_POLYGON && pointCount > 0) {
        // Close open rings.
        std::vector<double> closed;
        std::vector<int> starts;
        // Closing adds at most one point, two doubles, to each ring.
        closed.reserve(m_points.size() + 2 * m_parts.size());
        for (std::size_t p = 0; p < m_parts.size(); ++p) {
            int first = m_parts[p];
            int end = p + 1 < m_parts.size() ? m_parts[p + 1] : pointCount;
            // Each closing point shifts the rings behind it, so the starts are counted anew: two
            // open triangles with starts 0, 3 become starts 0, 4, and 6 points become 8.
            starts.push_back(static_cast<int>(closed.size() / 2));
            closed.insert(closed.end(), m_points.begin() + 2 * first, m_points.begin() + 2 * end);
            // A ring of a single point has nothing to close and stays as it is.
            if (end - first > 1 && (m_points[2 * first] != m_points[2 * (end - 1)] ||
                                    m_points[2 * first + 1] != m_points[2 * (end - 1) + 1])) {
                closed.push_back(m_points[2 * first]);
                closed.push_back(m_points[2 * first + 1]);
            }
        }
        m_points.swap(closed);
        m_parts.swap(starts);
        // The record's size and point count below must follow the closed rings, not the count
        // passed in.
        pointCount = static_cast<int>(m_points.size() / 2);
        // Outer rings clockwise, holes counter-clockwise: a ring inside an
        // odd number of other rings is a hole.
        const int rings = static_cast<int>(m_parts.size());
        for (int r = 0; r < rings; ++r) {
            int first = m_parts[r];
            int end = r + 1 < rings ? m_parts[r + 1] : pointCount;
            double area = RingArea2(m_points.data(), first, end);
            // A ring without area has no direction to correct.
            if (area == 0.0)
                continue;
            int depth = 0;
            for (int o = 0; o < rings; ++o) {
                if (o == r)
                    continue;
                int oFirst = m_parts[o];
                int oEnd = o + 1 < rings ? m_parts[o + 1] : pointCount;
                // The first point of ring r stands for the whole ring, which assumes that rings do
                // not cross. An island in a lake in an outer ring has depth 2 and so counts as an
                // outer ring, while the lake has depth 1 and is a hole.
                if (RingContains(m_points.data(), oFirst, oEnd, m_points[2 * first], m_points[2 * first + 1]))
                    ++depth;
            }
            bool hole = depth % 2 == 1;
            // A hole must have positive area and an outer ring negative. Turning a ring keeps its
            // outline, so the containment tests for the rings after it are not affected.
            if ((hole && area < 0) || (!hole && area > 0))
                ReverseRing(m_points.data(), first, end);
        }
    }

    const std::size_t n = static_cast<std::size_t>(pointCount);
    const std::size_t content = ContentBytes(type, n, m_parts.size());
    // Checked before any byte is written: a longer file would overflow the signed word counts of
    // the header and index, and more records would not fit an int record number.
    if (m_shpLength + 8 + content > kMaxFileBytes || m_offsets.size() >= 0x7FFFFFFF)
        return -1;

    const int record = static_cast<int>(m_offsets.size());
    double box[4] = {0, 0, 0, 0};
    m_bytes.resize(8 + content);
    EncodeRecord(m_bytes.data(), type, record, content, m_points.data(), n, m_parts.data(), m_parts.size(), box);
    if (type == SHAPE_POLYLINE_Z && n > 0) {
        // The Z part starts behind the 8-byte record header, the 44 fixed bytes, the part starts
        // and the points. ContentBytes has already made room for it.
        unsigned char* q = m_bytes.data() + 8 + 44 + 4 * m_parts.size() + 16 * n;
        double zMin = m_z[0], zMax = m_z[0];
        for (double z : m_z) {
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
        }
        PutLeDouble(q, zMin);
        PutLeDouble(q + 8, zMax);
        q += 16;
        for (std::size_t i = 0; i < n; ++i, q += 8)
            PutLeDouble(q, m_z[i]);
        if (!m_hasZRange) {
            m_zRange[0] = zMin;
            m_zRange[1] = zMax;
            m_hasZRange = true;
        } else {
            m_zRange[0] = std::min(m_zRange[0], zMin);
            m_zRange[1] = std::max(m_zRange[1], zMax);
        }
    }
    // A null shape passes no box, since the zeros would stretch the layer's extent to the origin.
    AppendRecords(m_bytes.data(), 1, &content, n > 0 ? box : nullptr);
    return record;
}

// Appends count encoded records lying one after another in bytes. contents gives their sizes
// without the 8-byte headers, and boxes holds four doubles per record or is null. Size limits are
// the caller's task.
void CShapeFileBase::AppendRecords(
    const unsigned char* bytes, std::size_t count, const std::size_t* contents, const double* boxes)
{
    std::size_t size = 0;
    for (std::size_t k = 0; k < count; ++k)
        size += 8 + contents[k];
    // The write comes before the bookkeeping, so if it throws, the index in memory does not list
    // records that may not be there.
    m_shp->WriteAt(m_shpLength, bytes, size);
    m_headersDirty = true;
    for (std::size_t k = 0; k < count; ++k) {
        // An offset points at the record header, but a length leaves the header out. In a new
        // layer, two records of 80 content bytes get offsets 100 and 188, and m_shpLength becomes
        // 276.
        m_offsets.push_back(m_shpLength);
        m_lengths.push_back(contents[k]);
        m_shpLength += 8 + contents[k];
        if (!boxes)
            continue;
        const double* box = boxes + 4 * k;
        if (!m_hasBox) {
            std::copy(box, box + 4, m_box);
            m_hasBox = true;
        } else {
            m_box[0] = std::min(m_box[0], box[0]);
            m_box[1] = std::min(m_box[1], box[1]);
            m_box[2] = std::max(m_box[2], box[2]);
            m_box[3] = std::max(m_box[3], box[3]);
        }
    }
}

// Loads a record's header and content into m_bytes and sets m_readLength to the content bytes that
// may be used. The caller makes sure a layer is open and the number is in range. On failure
// m_readLength stays 0.
bool CShapeFileBase::ReadRecord(int record)
{
    m_readLength = 0;
    const std::uint64_t offset = m_offsets[static_cast<std::size_t>(record)];
    std::uint64_t length = m_lengths[static_cast<std::size_t>(record)];
    // Checking against the real file length comes before the resize, so a damaged index entry
    // cannot ask for a buffer larger than the file. The 64-bit sum cannot overflow, as both values
    // come from 31-bit word counts.
    if (offset < 100 || length < 4 || offset + 8 + length > m_shp->GetLength()) {
        m_errorText = Format("Record %d of %s is damaged: it does not lie within the file.", record,
                             m_shp->GetFilePath().c_str());
        return false;
    }
    m_bytes.resize(static_cast<std::size_t>(8 + length));
    if (m_shp->ReadAt(offset, m_bytes.data(), m_bytes.size()) < m_bytes.size()) {
        m_errorText = Format("Record %d of %s could not be read.", record, m_shp->GetFilePath().c_str());
        return false;
    }
    // Trust the shorter of the two lengths the files give.
    length = std::min<std::uint64_t>(length, static_cast<std::uint64_t>(GetBe32(m_bytes.data() + 4)) * 2);
    // The index length was checked above, but the one in the record header may still be too small
    // to hold the type code that callers read.
    if (length < 4) {
        m_errorText = Format("Record %d of %s is damaged: it is empty.", record, m_shp->GetFilePath().c_str());
        return false;
    }
    m_readLength = static_cast<std::size_t>(length);
    return true;
}

// Returns a shape's points as x, y pairs, decoded by the type in the record itself rather than the
// layer's. Null means a bad record number, a null or unsupported shape, no points, or damage; only
// a failed read or damage sets m_errorText. Point and multipoint shapes leave partCount at 0 and
// partStarts empty.
std::unique_ptr<double[]> CShapeFileBase::ReadShape(int record, int& pointCount, int& partCount,
                                                    std::unique_ptr<int[]>& partStarts)
{
    if (!m_shp || record < 0 || record >= GetRecordCount())
        return nullptr;
    pointCount = 0;
    partCount = 0;
    partStarts.reset();
    if (!ReadRecord(record))
        return nullptr;
    const unsigned char* c = m_bytes.data() + 8;
    const std::uint64_t len = m_readLength;
    const int type = GetLe32(c);
    auto damaged = [&](const char* why) -> std::unique_ptr<double[]> {
        m_errorText = Format("Record %d of %s is damaged: %s.", record, m_shp->GetFilePath().c_str(), why);
        return nullptr;
    };

    switch (type) {
    case SHAPE_POINT:
    case SHAPE_POINT_Z:
    case SHAPE_POINT_M: {
        // X and Y come first; Z and M (when there) follow them.
        if (len < 20)
            return damaged("a point record is too short");
        auto pts = std::make_unique<double[]>(2);
        pts[0] = GetLeDouble(c + 4);
        pts[1] = GetLeDouble(c + 12);
        pointCount = 1;
        return pts;
    }
    case SHAPE_MULTIPOINT:
    case SHAPE_MULTIPOINT_Z:
    case SHAPE_MULTIPOINT_M: {
        // The points' X and Y; the Z and M ranges and values follow them.
        if (len < 40)
            return damaged("a multipoint record is too short");
        const std::int32_t n = GetLe32(c + 36);
        // The size is worked out in 64 bits, so a huge count cannot wrap and pass. Three points
        // need 40 + 48 = 88 bytes.
        if (n < 0 || 40 + 16 * static_cast<std::uint64_t>(n) > len)
            return damaged("its point count does not fit its length");
        if (n == 0)
            return nullptr;
        auto pts = std::make_unique<double[]>(2 * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(n); ++i)
            pts[i] = GetLeDouble(c + 40 + 8 * i);
        pointCount = n;
        return pts;
    }
    case SHAPE_POLYLINE:
    case SHAPE_POLYGON:
    case SHAPE_POLYLINE_Z: {
        if (len < 44)
            return damaged("a line or polygon record is too short");
        const std::int32_t parts = GetLe32(c + 36);
        const std::int32_t n = GetLe32(c + 40);
        if (parts < 0 || n < 0)
            return damaged("its counts are negative");
        std::uint64_t needed = 44 + 4 * static_cast<std::uint64_t>(parts) + 16 * static_cast<std::uint64_t>(n);
        if (type == SHAPE_POLYLINE_Z)
            needed += 16 + 8 * static_cast<std::uint64_t>(n);
        // Passing this test bounds both counts by the record's size before anything is allocated,
        // and covers the Z values that ReadShapeZ reads later.
        if (needed > len)
            return damaged("its part and point counts do not fit its length");
        if (n == 0)
            return nullptr;
        if (parts == 0)
            return damaged("it has points but no parts");
        auto starts = std::make_unique<int[]>(static_cast<std::size_t>(parts));
        for (std::int32_t i = 0; i < parts; ++i) {
            starts[i] = GetLe32(c + 44 + 4 * static_cast<std::size_t>(i));
            // Equal neighbouring starts, meaning an empty part, are accepted when reading,
            // although WriteGeometry refuses to write them.
            if (starts[i] < 0 || starts[i] >= n || (i == 0 && starts[i] != 0) || (i > 0 && starts[i] < starts[i - 1]))
                return damaged("its part starts are not ascending within its points");
        }
        const unsigned char* q = c + 44 + 4 * static_cast<std::size_t>(parts);
        auto pts = std::make_unique<double[]>(2 * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(n); ++i)
            pts[i] = GetLeDouble(q + 8 * i);
        pointCount = n;
        partCount = parts;
        partStarts = std::move(starts);
        return pts;
    }
    default:
        return nullptr;
    }
}

// Lets ReadShape load and check the record, then takes the Z values out of m_bytes, which still
// holds it. The result is empty for other shape types and for records that cannot be read.
std::vector<double> CShapeFileBase::ReadShapeZ(int record)
{
    std::vector<double> z;
    int n = 0, parts = 0;
    std::unique_ptr<int[]> starts;
    if (!ReadShape(record, n, parts, starts) || GetLe32(m_bytes.data() + 8) != SHAPE_POLYLINE_Z)
        return z;
    // The last 16 bytes skipped are the Z minimum and maximum. With one part and two points the
    // values start at 8 + 44 + 4 + 32 + 16 = 104.
    const unsigned char* q = m_bytes.data() + 8 + 44 + 4 * static_cast<std::size_t>(parts) + 16 * static_cast<std::size_t>(n) + 16;
    z.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        z[static_cast<std::size_t>(i)] = GetLeDouble(q + 8 * static_cast<std::size_t>(i));
    return z;
}

// Record -1 asks for the box of the whole layer, which is all zeros in a new layer without points.
// For a single record that has no box, such as a null shape, the box is zeroed and the result is
// false.
bool CShapeFileBase::GetBounds(int record, double box[4])
{
    if (record == -1 && m_shp) {
        std::copy(m_box, m_box + 4, box);
        return true;
    }
    std::fill(box, box + 4, 0.0);
    if (!m_shp || record < 0 || record >= GetRecordCount() || !ReadRecord(record))
        return false;
    const unsigned char* c = m_bytes.data() + 8;
    const int type = GetLe32(c);
    // A point record stores no box, so its coordinates serve as both corners.
    if ((type == SHAPE_POINT || type == SHAPE_POINT_Z || type == SHAPE_POINT_M) && m_readLength >= 20) {
        box[0] = box[2] = GetLeDouble(c + 4);
        box[1] = box[3] = GetLeDouble(c + 12);
        return true;
    }
    // These types all keep their box right behind the type code, so 4 + 32 = 36 bytes are enough
    // and the points need not be decoded.
    if ((type == SHAPE_POLYLINE || type == SHAPE_POLYGON || type == SHAPE_MULTIPOINT || type == SHAPE_POLYLINE_Z
            || type == SHAPE_MULTIPOINT_Z || type == SHAPE_MULTIPOINT_M)
        && m_readLength >= 36) {
        for (int i = 0; i < 4; ++i)
            box[i] = GetLeDouble(c + 4 + 8 * i);
        return true;
    }
    return false;
}

double CShapeFileBase::ReadAttributeDouble(int record, int field)
{
    // The table can have fewer rows than there are shapes, as missing rows are added only on
    // closing. A row that is not there reads as zero here and as empty text in ReadAttributeText.
    if (record < 0 || record >= m_table.GetRecordCount())
        return 0.0;
    return m_table.ReadDouble(record, field);
}

std::string CShapeFileBase::ReadAttributeText(int record, int field)
{
    if (record < 0 || record >= m_table.GetRecordCount())
        return std::string();
    return m_table.ReadText(record, field);
}

long long CShapeFileBase::ReadAttributeValue(int record, int field)
{
    if (record < 0 || record >= m_table.GetRecordCount())
        return 0;
    return m_table.ReadValue(record, field);
}

// ---------------------------------------------------------------- plain layers

bool CShapeFile::Create(const std::string& path, int shapeType, bool withZ, CFileException* error, bool withFreq)
{
    // The flags decide which columns the write methods fill, so they are set only once the layer
    // with those columns exists.
    m_hasZ = m_hasFreq = false;
    std::vector<CShapeField> fields = {
        {"ID_", CDbfFile::FIELD_TEXT, 30, 0},
        {"FEATURE", CDbfFile::FIELD_TEXT, 30, 0},
    };
    if (withZ)
        fields.push_back({"Z", CDbfFile::FIELD_DECIMAL, 15, 6});
    if (withFreq)
        fields.push_back({"FREQ", CDbfFile::FIELD_INTEGER, 8, 0});
    if (!CreateLayer(path, shapeType, fields, error))
        return false;
    m_hasZ = withZ;
    m_hasFreq = withFreq;
    return true;
}

// Writes a shape and its row under the same number. The name goes into both text columns. When the
// geometry is refused, the table is left alone.
int CShapeFile::WriteShape(int pointCount, int partCount, const int* partStarts, const double* points,
                           const std::string& name, int frequency)
{
    int record = WriteGeometry(pointCount, partCount, partStarts, points);
    if (record < 0)
        return -1;
    m_table.WriteText(record, 0, name);
    m_table.WriteText(record, 1, name);
    // FREQ follows the two text columns and, if there is one, the Z column, so its index is 3 with
    // Z and 2 without.
    if (m_hasFreq)
        m_table.WriteInt(record, m_hasZ ? 3 : 2, frequency);
    return record;
}

// The value is stored only in a layer created with Z, where that column has index 2; otherwise it
// is dropped.
int CShapeFile::WriteShapeWithValues(int pointCount, int partCount, const int* partStarts, const double* points,
                                     const std::string& name, double value, int frequency)
{
    int record = WriteShape(pointCount, partCount, partStarts, points, name, frequency);
    if (record < 0)
        return -1;
    if (m_hasZ)
        m_table.WriteDouble(record, 2, value);
    return record;
}

// ---------------------------------------------------------------- origin-destination layers

bool CODLineShapeFile::Create(const std::string& path, int shapeType, bool withDist, bool /*unused*/,
                              CFileException* error)
{
    m_hasDist = false;
    // FillRow addresses these columns by index, so their order must match it: 0 to 8 here, and 9
    // for DIST. m_observed picks the name of column 8, so it has to be set before this call.
    std::vector<CShapeField> fields = {
        {"ID", CDbfFile::FIELD_INTEGER, 10, 0},
        {"Feature", CDbfFile::FIELD_TEXT, 30, 0},
        {"ORIGIN", CDbfFile::FIELD_TEXT, 30, 0},
        {"DEST", CDbfFile::FIELD_TEXT, 30, 0},
        {"ORIGINX", CDbfFile::FIELD_DECIMAL, 15, 6},
        {"ORIGINY", CDbfFile::FIELD_DECIMAL, 15, 6},
        {"DESTX", CDbfFile::FIELD_DECIMAL, 15, 6},
        {"DESTY", CDbfFile::FIELD_DECIMAL, 15, 6},
        {m_observed ? "TRIPS" : "PREDTRIPS", CDbfFile::FIELD_DECIMAL, 15, 6},
    };
    if (withDist)
        fields.push_back({"DIST", CDbfFile::FIELD_DECIMAL, 15, 6});
    if (!CreateLayer(path, shapeType, fields, error))
        return false;
    m_hasDist = withDist;
    return true;
}

// Fills one row buffer from the values given. It changes no member, which lets the workers of
// WriteTripLines call it at the same time on separate rows.
void CODLineShapeFile::FillRow(unsigned char* row, int record, int pointCount, const double* points,
    const std::string& name, const std::string& originId, const std::string& destinationId, double trips,
    const double* distance) const
{
    m_table.PutNumber(row, 0, record + 1);
    m_table.PutText(row, 1, name);
    m_table.PutText(row, 2, originId);
    m_table.PutText(row, 3, destinationId);
    // The first and last points are taken as origin and destination: with 3 points, last is 4, and
    // the destination is points[4] and points[5]. Without points the four coordinate columns keep
    // what the row holds.
    if (pointCount > 0) {
        const std::size_t last = 2 * static_cast<std::size_t>(pointCount - 1);
        m_table.PutNumber(row, 4, points[0]);
        m_table.PutNumber(row, 5, points[1]);
        m_table.PutNumber(row, 6, points[last]);
        m_table.PutNumber(row, 7, points[last + 1]);
    }
    m_table.PutNumber(row, 8, trips);
    if (distance && m_hasDist)
        m_table.PutNumber(row, 9, *distance);
}

int CODLineShapeFile::WriteFeature(int pointCount, int partCount, const int* partStarts, const double* points,
    const std::string& name, const std::string& originId, const std::string& destinationId, double trips,
    const double* distance)
{
    int record = WriteGeometry(pointCount, partCount, partStarts, points);
    if (record < 0)
        return -1;
    // Without a row to fill, the attributes are skipped, but the shape is already written and its
    // number is still returned.
    if (unsigned char* row = m_table.RowForWrite(record))
        FillRow(row, record, pointCount, points, name, originId, destinationId, trips, distance);
    return record;
}

int CODLineShapeFile::WriteShape(int pointCount, int partCount, const int* partStarts, const double* points,
    const std::string& name, const std::string& originId, const std::string& destinationId, double trips)
{
    // The null distance leaves a DIST column, if there is one, unfilled.
    return WriteFeature(pointCount, partCount, partStarts, points, name, originId, destinationId, trips, nullptr);
}

int CODLineShapeFile::WriteShapeWithDist(int pointCount, int partCount, const int* partStarts, const double* points,
                                         const std::string& name, double distance, const std::string& originId,
                                         const std::string& destinationId, double trips)
{
    return WriteFeature(pointCount, partCount, partStarts, points, name, originId, destinationId, trips, &distance);
}

// Writes count two-point lines and returns how many were written. ends holds four doubles per
// line, origin x, y and then destination x, y; trips holds one value per line. All lines share the
// name, with empty origin and destination ids and distance 0.
int CODLineShapeFile::WriteTripLines(
    int count, const double* ends, const double* trips, const std::string& name, CExecutor* executor)
{
    if (count <= 0 || !ends || !trips)
        return 0;
    constexpr int kOnePart[1] = {0};
    const std::size_t content = ContentBytes(SHAPE_POLYLINE, 2, 1);
    // Blocks go straight to the ends of the .shp and the table, so both must hold the same number
    // of records, or shapes and rows would drift apart. The limits are tested for the whole batch,
    // at 88 bytes a record, because AppendRecords does not test them.
    const bool inBlocks = m_shp && !m_shp->IsReadOnly() && m_shapeType == SHAPE_POLYLINE
        && m_table.GetRecordCount() == GetRecordCount() && m_table.BeginAppend()
        && m_shpLength + (8 + content) * static_cast<std::uint64_t>(count) <= kMaxFileBytes
        && m_offsets.size() + static_cast<std::size_t>(count) < 0x7FFFFFFF;
    if (!inBlocks) {
        // One record at a time, refusals and all.
        int written = 0;
        // WriteGeometry decides on each line here, so those that still fit are written and only
        // the refused ones are missing from the count.
        for (int i = 0; i < count; ++i)
            if (WriteShapeWithDist(2, 1, kOnePart, ends + 4 * static_cast<std::size_t>(i), name, 0.0, "", "", trips[i])
                >= 0)
                ++written;
        return written;
    }

    // Blocks of records formatted side by side on every worker, each into a
    // buffer of a ring; whichever worker finishes the block next in record
    // order writes it, and the blocks after it that are ready (one write per
    // block and file, one writer at a time). A block waits for its buffer
    // only when the writing lags a whole ring behind.
    constexpr int kBlock = 4096;
    struct CBlock {
        std::vector<unsigned char> shp, dbf;
        std::vector<double> boxes;
    };
    // Rounds up: 10000 lines make 3 blocks of 4096, 4096 and 1808. More workers than blocks would
    // have nothing to do.
    const int blocks = (count + kBlock - 1) / kBlock;
    const int workers = std::min(blocks, std::max(1, executor ? executor->Workers() : 1));
    const int ring = 2 * workers;
    std::vector<CBlock> buffers(static_cast<std::size_t>(ring));
    const std::size_t rowLength = static_cast<std::size_t>(m_table.GetRecordLength());
    const std::vector<std::size_t> contents(kBlock, content);
    // Taken once before the writing starts, since GetRecordCount grows while other blocks are
    // still being formatted.
    const int first = GetRecordCount();
    const std::string blank;
    auto format = [&](int b, CBlock& block) {
        const int from = b * kBlock, to = std::min(count, from + kBlock);
        const std::size_t n = static_cast<std::size_t>(to - from);
        // The buffers are sized to the block exactly, as the last one may be shorter and write
        // works out its record count from the number of boxes.
        block.shp.resize(n * (8 + content));
        block.dbf.resize(n * rowLength);
        block.boxes.resize(4 * n);
        for (std::size_t j = 0; j < n; ++j) {
            const int record = first + from + static_cast<int>(j);
            const double* points = ends + 4 * (static_cast<std::size_t>(from) + j);
            EncodeRecord(&block.shp[j * (8 + content)], SHAPE_POLYLINE, record, content, points, 2, kOnePart, 1,
                &block.boxes[4 * j]);
            unsigned char* row = &block.dbf[j * rowLength];
            // Sets up the row buffer before FillRow, which does not fill every part of it.
            m_table.NewRow(row);
            const double distance = 0.0;
            FillRow(row, record, 2, points, name, blank, blank, trips[from + static_cast<int>(j)], &distance);
        }
    };
    // Runs without the lock, so the writing flag has to keep it to one worker at a time. Blocks
    // must arrive in order, because the record numbers are already encoded and AppendRecords
    // places data at the current end.
    auto write = [&](const CBlock& block) {
        const std::size_t n = block.boxes.size() / 4;
        AppendRecords(block.shp.data(), n, contents.data(), block.boxes.data());
        m_table.AppendRows(block.dbf.data(), static_cast<int>(n));
        // The disk takes the records while the rest are formatted, not all
        // of them in the sync of the replacement's commit.
        m_shp->StartWriteBack();
        m_table.StartWriteBack();
    };
    std::mutex guard;
    std::condition_variable freed;
    std::vector<char> ready(static_cast<std::size_t>(blocks), 0);
    int next = 0; // the next block to format
    int written = 0; // blocks written
    bool writing = false; // a worker is writing
    bool failed = false; // a worker failed: the others stop
    // Each worker takes the next block until none is left, so that a block
    // is never left to a worker that did not start.
    auto work = [&](int) {
        try {
            for (;;) {
                int b = 0;
                {
                    std::unique_lock<std::mutex> lock(guard);
                    if (failed || next >= blocks)
                        return;
                    b = next++;
                    // Block b shares its buffer with block b - ring, so it waits until that one is
                    // written: with a ring of 4, block 5 waits for written to reach 2. The worker
                    // holding the block next to be written passes this test at once, so the
                    // waiting cannot lock up.
                    freed.wait(lock, [&] { return failed || b < written + ring; });
                    if (failed)
                        return;
                }
                // Formatting runs outside the lock, and this is where the workers gain from
                // running side by side.
                format(b, buffers[static_cast<std::size_t>(b % ring)]);
                std::unique_lock<std::mutex> lock(guard);
                ready[static_cast<std::size_t>(b)] = 1;
                // ready is set and writing is tested under one lock, and the writer clears writing
                // under the same lock after finding no further ready block. So a finished block is
                // either seen by the writer or written by its own worker.
                if (writing || failed)
                    continue; // the writer takes this block when its turn comes
                writing = true;
                while (!failed && written < blocks && ready[static_cast<std::size_t>(written)]) {
                    const CBlock& block = buffers[static_cast<std::size_t>(written % ring)];
                    // The lock is released during the disk write so that others can claim and
                    // finish blocks. The buffer stays reserved meanwhile, because written moves on
                    // only afterwards.
                    lock.unlock();
                    write(block);
                    lock.lock();
                    ++written;
                    freed.notify_all();
                }
                writing = false;
            }
        } catch (...) {
            // No lock is held at this point, as those taken in the try block have been released.
            // Setting failed and waking the waiters keeps them from waiting for a block that will
            // not be written.
            const std::lock_guard<std::mutex> lock(guard);
            failed = true;
            freed.notify_all();
            throw;
        }
    };
    // With one worker the same loop runs on the calling thread: each block is written as soon as
    // it is formatted, so the wait for a buffer does not block.
    if (executor && workers > 1)
        executor->For(workers, std::function<void(int)>(work));
    else
        work(0);
    return count;
}
