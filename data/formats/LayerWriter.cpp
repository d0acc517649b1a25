/*
 * Turns the output code of a layer into an opened writer that puts features into shapefile, BNA,
 * MIF or KML files behind the one CLayerWriter interface. CreateLayerWriter finds the code in
 * kWriters, and the entry's factory, an instance of Make, builds the matching adapter and opens
 * its files, so a caller receives a writer only after a successful Open. From then on feature
 * calls go to the adapter's m_file, with arguments dropped or filled in where the file call
 * differs from the interface. Close ends the layer and has to come after the last feature. The
 * table also answers which codes are known and what the main file is called.
 */
#include "data/formats/LayerWriter.h"

#include <type_traits>

#include "data/formats/BnaFile.h"
#include "data/formats/KmlFile.h"
#include "data/formats/MifFile.h"
#include "data/formats/ShapeFile.h"
#include "data/PathUtil.h"
#include "data/SpatialException.h"

int CLayerWriter::WriteTripLines(
    const std::string& name, int count, const double* ends, const double* trips, CExecutor*)
{
    // Shared by the calls, so that no pair of temporary strings is built for each line.
    static const std::string blank;
    int written = 0;
    for (int i = 0; i < count; ++i)
        written
            += WriteShapeWithAttributes(name, 2, ends + 4 * static_cast<std::size_t>(i), 0.0, blank, blank, trips[i]);
    return written;
}

namespace {
// Plain shapefile layers (code 2).
class CShapeLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        // The frequency flag comes after the error pointer in this call, while the value flag
        // comes before it; both are plain bools, so a swap would still compile.
        return m_file.Create(s.path, s.shapeType, s.withValue, &error, s.withFrequency);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int frequency) override
    {
        // The file call signals success with any result from 0 up and refusal with a negative one.
        // The interface counts features, so a result of 0 or 7 both become 1 here.
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, frequency) >= 0 ? 1 : 0;
    }
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value,
                            int frequency) override
    {
        return m_file.WriteShapeWithValues(pointCount, 1, kOnePart, points, name, value, frequency) >= 0 ? 1 : 0;
    }
    // The plain file's call has no parameters for ids or trips, so they are left out and the
    // frequency is passed as 0.
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, 0) >= 0 ? 1 : 0;
    }
    // Keeps the value but drops the ids and trips, so trip lines sent through the inherited
    // WriteTripLines arrive here with the value 0.0 and lose their trips.
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string&, const std::string&, double) override
    {
        return m_file.WriteShapeWithValues(pointCount, 1, kOnePart, points, name, value, 0) >= 0 ? 1 : 0;
    }
    void Close() override { m_file.Close(); }

private:
    // The start index of each part within the points: a feature is handed over as a single part
    // that begins at point 0. It goes together with the part count 1 in the calls above.
    static constexpr int kOnePart[1] = {0};
    CShapeFile m_file;
};

// Origin-destination shapefile layers (code 3).
class CODShapeLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        // Set before Create, so the flag is already in place when the files are made.
        m_file.SetObserved(s.observed);
        return m_file.Create(s.path, s.shapeType, s.withDistance, false, &error);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, "", "", 0.0) >= 0 ? 1 : 0;
    }
    // A value without ids still has to fill the origin-destination call: it goes into the distance
    // position, with blank ids and 0.0 trips.
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value, int) override
    {
        return m_file.WriteShapeWithDist(pointCount, 1, kOnePart, points, name, value, "", "", 0.0) >= 0 ? 1 : 0;
    }
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string& originId,
                     const std::string& destinationId, double trips) override
    {
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, originId, destinationId, trips) >= 0 ? 1 : 0;
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string& originId, const std::string& destinationId, double trips) override
    {
        return m_file.WriteShapeWithDist(pointCount, 1, kOnePart, points, name, value, originId, destinationId, trips) >= 0
                   ? 1
                   : 0;
    }
    // Replaces the one-by-one loop of the base class with a single call for the whole batch. The
    // file call takes the name after the two arrays, and its result is returned unchanged as the
    // number written.
    int WriteTripLines(
        const std::string& name, int count, const double* ends, const double* trips, CExecutor* executor) override
    {
        return m_file.WriteTripLines(count, ends, trips, name, executor);
    }
    void Close() override { m_file.Close(); }

private:
    static constexpr int kOnePart[1] = {0};
    CODLineShapeFile m_file;
};

// BNA layers (code 4); the value flag asks for the attribute table.
class CBnaLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        return m_file.Open(s.path, s.shapeType, s.withValue, &error);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        // The result is passed on as it is, without the conversion the shapefile writers need, so
        // WriteFeature itself has to keep to 1 for written and 0 for refused.
        return m_file.WriteFeature(pointCount, points, name);
    }
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value, int) override
    {
        return m_file.WriteFeatureWithValue(pointCount, points, name, value);
    }
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.WriteFeature(pointCount, points, name);
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string&, const std::string&, double) override
    {
        return m_file.WriteFeatureWithValue(pointCount, points, name, value);
    }
    void Close() override { m_file.Close(); }

private:
    CBnaFile m_file;
};

// Origin-destination BNA layers (code 5).
class CODBnaLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        m_file.SetObserved(s.observed);
        // Distance comes before value here, two neighbouring bools that the compiler cannot tell
        // apart.
        return m_file.Open(s.path, s.shapeType, s.withDistance, s.withValue, &error);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        return m_file.WriteFeature(pointCount, points, name);
    }
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value, int) override
    {
        return m_file.WriteTrip(pointCount, points, name, value, "", "", 0.0);
    }
    // The ids and trips are not passed on in this form; WriteShapeWithAttributes is the one that
    // hands them to the file.
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.WriteFeature(pointCount, points, name);
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string& originId, const std::string& destinationId, double trips) override
    {
        return m_file.WriteTrip(pointCount, points, name, value, originId, destinationId, trips);
    }
    void Close() override { m_file.Close(); }

private:
    CODLineBnaFile m_file;
};

// Interchange layers (code 8), made with the layer's projection.
class CMifLayerWriter : public CLayerWriter {
public:
    // CMifFile takes the projection in its constructor and has no default one, so this writer must
    // be built from the settings. Make detects this constructor and uses it.
    explicit CMifLayerWriter(const CLayerWriterSettings& s) : m_file(s.projectionName, s.projectionNumber, s.datum) {}

    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        return m_file.Open(s.path, s.shapeType, s.withValue, &error, s.withFrequency);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int frequency) override
    {
        return m_file.Write(pointCount, points, name, frequency);
    }
    // Gives 0 in a layer opened without the value flag, because WriteWithValue refuses such a
    // layer before it writes anything.
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value,
                            int frequency) override
    {
        return m_file.WriteWithValue(pointCount, points, name, value, frequency);
    }
    // The frequency 0 fills the "Freq" column where the layer has one, so the line keeps as many
    // fields as the header declares.
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.Write(pointCount, points, name, 0);
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string&, const std::string&, double) override
    {
        return m_file.WriteWithValue(pointCount, points, name, value, 0);
    }
    // Must reach the file before the first feature, which decides whether the header is written at
    // once or waits for the extent.
    void SetCoordSys(const std::string& clause) override { m_file.SetCoordSys(clause); }
    void Close() override { m_file.Close(); }

private:
    CMifFile m_file;
};

// Origin-destination interchange layers (code 9).
class CODMifLayerWriter : public CLayerWriter {
public:
    explicit CODMifLayerWriter(const CLayerWriterSettings& s) : m_file(s.projectionName, s.projectionNumber, s.datum)
    {
    }

    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        // Selects the heading of the trips column, "Trips" or "Frequency", when the header is put
        // together.
        m_file.SetObserved(s.observed);
        // The "Dist" column appears only when both the distance and the value flag are set; with
        // distance alone the layer has four columns.
        return m_file.Open(s.path, s.shapeType, s.withDistance, s.withValue, &error);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        return m_file.Write(pointCount, points, name, "", "", 0.0);
    }
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value, int) override
    {
        // The value lands in the distance argument, not in the trips column: a value of 12.5 gives
        // trips 0.0 and, where the layer has "Dist", 12.5 there.
        return m_file.WriteTrip(pointCount, points, name, value, "", "", 0.0);
    }
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string& originId,
                     const std::string& destinationId, double trips) override
    {
        return m_file.Write(pointCount, points, name, originId, destinationId, trips);
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string& originId, const std::string& destinationId, double trips) override
    {
        // Needs a layer opened with the value flag, since WriteTrip returns 0 otherwise; this also
        // holds for lines coming from the inherited WriteTripLines.
        return m_file.WriteTrip(pointCount, points, name, value, originId, destinationId, trips);
    }
    void SetCoordSys(const std::string& clause) override { m_file.SetCoordSys(clause); }
    void Close() override { m_file.Close(); }

private:
    CODLineMifFile m_file;
};

// KML layers (code 16): the shape type is the mode (1 points, else lines);
// the points of a multipoint layer are points too, not a line through them.
class CKmlLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        // Shape types other than multipoint pass through as the mode, so 1 stays 1 and 3 stays 3,
        // while 8 is replaced by the points mode.
        return m_file.Open(s.path, s.shapeType == SHAPE_MULTIPOINT ? CKmlFile::MODE_POINTS : s.shapeType, &error);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        return m_file.Write(pointCount, points, name);
    }
    // Write takes only the points and the name, so the value and frequency are dropped, and the
    // feature comes out the same as from WriteShape.
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double, int) override
    {
        return m_file.Write(pointCount, points, name);
    }
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.Write(pointCount, points, name);
    }
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double,
                                 const std::string&, const std::string&, double) override
    {
        return m_file.Write(pointCount, points, name);
    }
    void Close() override { m_file.Close(); }

private:
    CKmlFile m_file;
};

// Open is not part of CLayerWriter, so it is called on the concrete type here, before the writer
// is handed out as the interface. A new writer class therefore needs an Open with this same
// parameter list.
template <class Writer>
std::unique_ptr<CLayerWriter> Make(const CLayerWriterSettings& settings, CFileException& error)
{
    std::unique_ptr<Writer> writer;
    // Decided at compile time: the branch not taken is discarded, which lets the MIF writers do
    // without a default constructor and the others without one that takes settings.
    if constexpr (std::is_constructible_v<Writer, const CLayerWriterSettings&>)
        writer = std::make_unique<Writer>(settings);
    else
        writer = std::make_unique<Writer>();
    // The half-made writer is destroyed on this return; the caller sees an empty pointer and finds
    // the reason in error.
    if (!writer->Open(settings, error))
        return nullptr;
    return writer;
}

using Factory = std::unique_ptr<CLayerWriter> (*)(const CLayerWriterSettings&, CFileException&);

// Codes have to be unique in the table, as the search stops at the first match.
struct WriterEntry {
    int code;
    Factory make;
    const char* extension; // of the main file the writer makes
};

// One line per output code.
constexpr WriterEntry kWriters[] = {
    {OUTPUT_SHAPEFILE, &Make<CShapeLayerWriter>, ".shp"},
    {OUTPUT_OD_SHAPEFILE, &Make<CODShapeLayerWriter>, ".shp"},
    {OUTPUT_BNA, &Make<CBnaLayerWriter>, ".bna"},
    {OUTPUT_OD_BNA, &Make<CODBnaLayerWriter>, ".bna"},
    {OUTPUT_MIF, &Make<CMifLayerWriter>, ".mif"},
    {OUTPUT_OD_MIF, &Make<CODMifLayerWriter>, ".mif"},
    {OUTPUT_KML, &Make<CKmlLayerWriter>, ".kml"},
};

// Returns a pointer into the constant table, valid for the whole run and not to be deleted, or
// null for a code without an entry, such as 7.
const WriterEntry* FindWriter(int code)
{
    for (const WriterEntry& entry : kWriters)
        if (entry.code == code)
            return &entry;
    return nullptr;
}
} // namespace

// Asks the same table as CreateLayerWriter, so the two cannot disagree about a code.
bool IsLayerOutputCode(int code)
{
    return FindWriter(code) != nullptr;
}

// With code 8, "out/zones.txt" becomes "out/zones.mif". The companion ".mid" is not reported, only
// the main file.
std::string LayerWriterFile(int code, const std::string& path)
{
    const WriterEntry* entry = FindWriter(code);
    if (!entry)
        return path;
    std::string folder, name;
    SplitPathNoExtension(path, folder, name);
    return folder + name + entry->extension;
}

std::unique_ptr<CLayerWriter> CreateLayerWriter(int code, const CLayerWriterSettings& settings, CFileException& error)
{
    const WriterEntry* entry = FindWriter(code);
    // An unknown code is a caller's mistake and throws, unlike files that cannot be made, which
    // give an empty pointer. The throw also guarantees that entry is not null below.
    if (!entry)
        RaiseSpatialError("Unknown file type");
    return entry->make(settings, error);
}
