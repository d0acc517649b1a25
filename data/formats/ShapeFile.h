#pragma once
// Shapefiles: the main file ".shp", the index ".shx" and the dBase attribute
// table ".dbf", sharing the folder and base name of the layer's path (the
// path's own extension is dropped).
//
// Written and read: shape types 1 point, 3 polyline, 5 polygon, 8 multipoint
// and 13 polyline with Z; read too: points and multipoints with Z or M (11,
// 21, 18, 28), whose X and Y are read and their Z and M ignored. Polygon rings are closed when the caller left them
// open, outer rings are written clockwise and holes counter-clockwise,
// whatever the caller handed over. A feature without points is written as a
// null shape, so attribute rows stay aligned with the shapes.
//
// Reading checks every record against its length and the file: a record
// whose counts or part starts do not fit is refused (no points), never read
// past. Layers opened for reading are opened read-only, the table included.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/OutputFile.h"
#include "platform/BinaryFile.h"
#include "platform/Exceptions.h"

class CExecutor;

enum : int {
    SHAPE_NULL = 0,
    SHAPE_POINT = 1,
    SHAPE_POLYLINE = 3,
    SHAPE_POLYGON = 5,
    SHAPE_MULTIPOINT = 8,
    SHAPE_POINT_Z = 11,
    SHAPE_POLYLINE_Z = 13,
    SHAPE_POLYGON_Z = 15,
    SHAPE_MULTIPOINT_Z = 18,
    SHAPE_POINT_M = 21,
    SHAPE_POLYLINE_M = 23,
    SHAPE_POLYGON_M = 25,
    SHAPE_MULTIPOINT_M = 28,
    SHAPE_MULTIPATCH = 31,
};

// One attribute field of a layer made with CShapeFileBase::CreateWithFields.
struct CShapeField {
    std::string name;
    int kind = CDbfFile::FIELD_TEXT; // CDbfFile field kinds
    int width = 10;
    int decimals = 0;
};

// What the plain and origin-destination layers share: the geometry files,
// the index, the bounding box and the attribute table.
class CShapeFileBase : public COutputFile {
public:
    CShapeFileBase() = default;
    ~CShapeFileBase() override;

    // Opens an existing layer: read-only when asked (all three files),
    // otherwise for reading and writing. False, with GetErrorText telling
    // why, when a file is missing or its header is not a shapefile header.
    bool Open(const std::string& path, bool readOnly);
    // Writes the headers and the index when records were added, gives every
    // shape an attribute row, and closes the files. A layer made by Create
    // is written under temporary names and takes the place of an old layer
    // of that name only here, once all three files are complete. Throws
    // CFileException when the files cannot be written (an old layer then
    // stays as it was).
    void Close();
    // Closes a layer being made without replacing the old one: its temporary
    // files are removed.
    void Abandon();
    bool IsOpen() const { return m_shp != nullptr; }

    void GetInfo(int& recordCount, int& shapeType) const;
    int GetRecordCount() const { return static_cast<int>(m_offsets.size()); }
    int GetShapeType() const { return m_shapeType; }

    // The record's points as (x, y) pairs, or none: for a record outside the
    // layer (outputs untouched), a null shape, a shape type other than 1, 3,
    // 5, 8, 11, 13, 18, 21 and 28, or a malformed record (counts 0). Types
    // 3, 5 and 13 give their part starts; Z and M values are not returned.
    std::unique_ptr<double[]> ReadShape(int record, int& pointCount, int& partCount, std::unique_ptr<int[]>& partStarts);
    // The Z values of a type-13 record (empty for other records).
    std::vector<double> ReadShapeZ(int record);
    // Record -1: the layer's box; a record: its box (a point twice for types
    // 1, 11 and 21). X min, Y min, X max, Y max. False (all four 0) for
    // anything else.
    bool GetBounds(int record, double box[4]);

    int GetAttributeCount() const { return m_table.GetFieldCount(); }
    int GetAttributeInfo(int field, std::string& name, int& width, int& decimals) const
    {
        return m_table.GetFieldInfo(field, name, width, decimals);
    }
    // The table's values for records below its record count; 0.0, the empty
    // text and 0 otherwise.
    double ReadAttributeDouble(int record, int field);
    std::string ReadAttributeText(int record, int field);
    long long ReadAttributeValue(int record, int field);

    // A layer with the caller's own attribute fields; with WriteGeometry and
    // the table's writes it writes any layer. Same results as Create.
    bool CreateWithFields(const std::string& path, int shapeType, const std::vector<CShapeField>& fields,
                          CFileException* error = nullptr);
    // Appends the geometry of one feature (no attribute row: write it into
    // GetTable() at the returned index). Points are pointCount (x, y) pairs;
    // partStarts may be none for one part; zValues, for type 13, may be none
    // (Z 0). Returns the record index from 0, or -1 when refused: a point
    // layer given other than one point, part starts that are not ascending
    // from 0 within the points, or a layer that would outgrow the format.
    int WriteGeometry(int pointCount, int partCount, const int* partStarts, const double* points,
                      const double* zValues = nullptr);
    CDbfFile& GetTable() { return m_table; }

    const std::string& GetErrorText() const { return m_errorText; }

    // Writes the two headers and the index.
    void WriteHeaders();

    static bool IsWritableShapeType(int shapeType);

protected:
    // Appends count encoded records (headers and contents, back to back) in
    // one write: their content lengths, and their boxes (4 each; none for
    // null shapes) taken into the layer's box in record order.
    void AppendRecords(const unsigned char* bytes, std::size_t count, const std::size_t* contents, const double* boxes);
    bool CreateLayer(const std::string& path, int shapeType, const std::vector<CShapeField>& fields,
                     CFileException* error);
    void Reset();
    bool Fail(const std::string& text);
    bool ReadRecord(int record);
    // Opens the three files by their names; names in messages use base.
    bool OpenFiles(const std::string& shpName, const std::string& shxName, const std::string& dbfName,
                   const std::string& base, bool readOnly);

    std::unique_ptr<CBinaryFile> m_shp;
    std::unique_ptr<CBinaryFile> m_shx;
    CDbfFile m_table;
    int m_shapeType = 0;
    std::uint64_t m_shpLength = 100;
    std::vector<std::uint64_t> m_offsets; // byte offsets of the record headers
    std::vector<std::uint64_t> m_lengths; // content lengths in bytes
    double m_box[4] = {0, 0, 0, 0};
    bool m_hasBox = false;
    double m_zRange[2] = {0, 0};
    bool m_hasZRange = false;
    bool m_headersDirty = false;
    std::string m_errorText;
    CFileReplacement m_replacement; // the temporary files of a layer being made

    // Work space of the record being written or read.
    std::vector<unsigned char> m_bytes;
    std::vector<double> m_points;
    std::vector<double> m_z;
    std::vector<int> m_parts;
    std::size_t m_readLength = 0; // usable content bytes of the record read last
};

// Plain layers: each feature named in "ID_" and "FEATURE" (text 30), with an
// optional value "Z" (decimal 15.6) and frequency "FREQ" (integer 8).
class CShapeFile : public CShapeFileBase {
public:
    bool Create(const std::string& path, int shapeType, bool withZ, CFileException* error = nullptr,
                bool withFreq = false);
    // Appends a feature; the name goes into ID_ and FEATURE, the frequency
    // into FREQ when the layer has it. Returns the record index from 0, -1
    // when refused.
    int WriteShape(int pointCount, int partCount, const int* partStarts, const double* points, const std::string& name,
                   int frequency);
    // WriteShape, then the value into Z when the layer has it.
    int WriteShapeWithValues(int pointCount, int partCount, const int* partStarts, const double* points,
                             const std::string& name, double value, int frequency);

    bool HasZ() const { return m_hasZ; }
    bool HasFreq() const { return m_hasFreq; }

private:
    bool m_hasZ = false;
    bool m_hasFreq = false;
};

// Origin-destination line layers: "ID" (the record number from 1), "Feature",
// "ORIGIN", "DEST", the coordinates of the first and last points, the trips
// ("TRIPS" when observed, else "PREDTRIPS") and, when asked for, "DIST".
class CODLineShapeFile : public CShapeFileBase {
public:
    void SetObserved(bool observed) { m_observed = observed; }
    bool Create(const std::string& path, int shapeType, bool withDist, bool unused = false,
                CFileException* error = nullptr);
    int WriteShape(int pointCount, int partCount, const int* partStarts, const double* points, const std::string& name,
                   const std::string& originId, const std::string& destinationId, double trips);
    int WriteShapeWithDist(int pointCount, int partCount, const int* partStarts, const double* points,
                           const std::string& name, double distance, const std::string& originId,
                           const std::string& destinationId, double trips);
    // Appends count two-point lines, line i from (ends[4i], ends[4i+1]) to
    // (ends[4i+2], ends[4i+3]) with trips[i], no ids and distance 0: the
    // records WriteShapeWithDist would write one by one, byte for byte.
    // Polyline layers format them in blocks on the executor's workers (none:
    // the calling thread); other layers take them one at a time. Returns the
    // number written.
    int WriteTripLines(
        int count, const double* ends, const double* trips, const std::string& name, CExecutor* executor);

    bool IsObserved() const { return m_observed; }
    bool HasDist() const { return m_hasDist; }

private:
    int WriteFeature(int pointCount, int partCount, const int* partStarts, const double* points,
        const std::string& name, const std::string& originId, const std::string& destinationId, double trips,
        const double* distance);
    // The table's fields of a feature (DIST when distance is given and the
    // layer has it) into a record's bytes.
    void FillRow(unsigned char* row, int record, int pointCount, const double* points, const std::string& name,
        const std::string& originId, const std::string& destinationId, double trips, const double* distance) const;

    bool m_observed = false;
    bool m_hasDist = false;
};
