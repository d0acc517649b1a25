/*
 * Turns an output code into an open layer writer behind the common CLayerWriter interface.
 * CreateLayerWriter looks the code up in a constant table, and the entry's factory builds one of
 * two thin adapters, opens its file and hands it out only when that worked. Each adapter then
 * passes the shapes on to the file object it owns, as shapes of one part, and reduces the result
 * to 1 for success or 0 for failure. Values that a layer kind has no place for are dropped by its
 * adapter.
 */
#include "data/LayerWriter.h"

#include "data/ShapeFile.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"

namespace {
// Plain shapefile layers (code 2).
class CShapeLayerWriter : public CLayerWriter {
public:
    // Make calls this on the concrete type before the writer is handed out, so a caller of
    // CreateLayerWriter gets a file that is already created.
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        return m_file.Create(s.path, s.shapeType, s.withValue, &error, s.withFrequency);
    }

    int WriteShape(const std::string& name, int pointCount, const double* points, int frequency) override
    {
        // A result of 0 or more counts as written, so 0 from the file becomes 1 here and -1
        // becomes 0.
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, frequency) >= 0 ? 1 : 0;
    }
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value,
                            int frequency) override
    {
        return m_file.WriteShapeWithValues(pointCount, 1, kOnePart, points, name, value, frequency) >= 0 ? 1 : 0;
    }
    // A plain layer drops the two ids and the trips, and the frequency is passed as 0.
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string&,
                     const std::string&, double) override
    {
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, 0) >= 0 ? 1 : 0;
    }
    // Of the attributes just the value is kept; the ids and the trips are dropped as in
    // WriteODShape.
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string&, const std::string&, double) override
    {
        return m_file.WriteShapeWithValues(pointCount, 1, kOnePart, points, name, value, 0) >= 0 ? 1 : 0;
    }
    void Close() override { m_file.Close(); }

private:
    // The start index of the single part: all points belong to one part that begins at point 0,
    // which matches the part count of 1 in the calls.
    static constexpr int kOnePart[1] = {0};
    CShapeFile m_file;
};

// Origin-destination shapefile layers (code 3).
class CODShapeLayerWriter : public CLayerWriter {
public:
    bool Open(const CLayerWriterSettings& s, CFileException& error)
    {
        // The flag is set before Create, so it is in place when the file is made.
        m_file.SetObserved(s.observed);
        return m_file.Create(s.path, s.shapeType, s.withDistance, false, &error);
    }

    // The frequency is dropped. Empty ids and 0 trips fill the origin-destination arguments.
    int WriteShape(const std::string& name, int pointCount, const double* points, int) override
    {
        return m_file.WriteShape(pointCount, 1, kOnePart, points, name, "", "", 0.0) >= 0 ? 1 : 0;
    }
    // The value goes to the file call that takes a distance, with the ids left empty.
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
    void Close() override { m_file.Close(); }

private:
    static constexpr int kOnePart[1] = {0};
    CODLineShapeFile m_file;
};

// One instance per writer class serves as a table entry. When Open fails the new writer is
// destroyed here and the result is null, with the reason left to error.
template <class Writer>
std::unique_ptr<CLayerWriter> Make(const CLayerWriterSettings& settings, CFileException& error)
{
    auto writer = std::make_unique<Writer>();
    if (!writer->Open(settings, error))
        return nullptr;
    return writer;
}

using Factory = std::unique_ptr<CLayerWriter> (*)(const CLayerWriterSettings&, CFileException&);

struct WriterEntry {
    int code;
    const char* format; // the format's name in messages
    Factory make;       // none while the format has no writer in this build
};

// One line per output code.
constexpr WriterEntry kWriters[] = {
    {OUTPUT_SHAPEFILE, "Shapefile", &Make<CShapeLayerWriter>},
    {OUTPUT_OD_SHAPEFILE, "Shapefile", &Make<CODShapeLayerWriter>},
    {OUTPUT_BNA, "BNA", nullptr},
    {OUTPUT_OD_BNA, "BNA", nullptr},
    {OUTPUT_MIF, "MapInfo MIF/MID", nullptr},
    {OUTPUT_OD_MIF, "MapInfo MIF/MID", nullptr},
    {OUTPUT_KML, "KML", nullptr},
};

// Null means that the code is not in the table, which differs from an entry whose make is null.
const WriterEntry* FindWriter(int code)
{
    for (const WriterEntry& entry : kWriters)
        if (entry.code == code)
            return &entry;
    return nullptr;
}
} // namespace

// True for each code in the table, also for one without a factory, so true does not promise that
// CreateLayerWriter can make the writer.
bool IsLayerOutputCode(int code)
{
    return FindWriter(code) != nullptr;
}

// Null is returned only when the file could not be opened. An unknown code and a format without a
// factory are raised as errors instead, and the code relies on RaiseSpatialError not returning,
// since entry is used right after it.
std::unique_ptr<CLayerWriter> CreateLayerWriter(int code, const CLayerWriterSettings& settings, CFileException& error)
{
    const WriterEntry* entry = FindWriter(code);
    if (!entry)
        RaiseSpatialError("Unknown file type");
    if (!entry->make)
        RaiseSpatialError(Format("%s layers cannot be written yet in this version of the program: "
                                 "choose the Shapefile format for this output.",
                                 entry->format));
    return entry->make(settings, error);
}
