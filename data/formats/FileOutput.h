#pragma once
// One GIS layer written by a routine: made with a layer-name prefix, the output
// file name and an output code (2 shapefile, 4 BNA, 8 MapInfo MIF/MID, 16 KML).
// The first Open fixes the layer's shape type and creates the one writer the
// code asks for; every feature written afterwards goes to it, named with the
// prefix in front. Origin-destination layers of the travel-demand model (by
// their prefix) get the origin-destination kind of the writer, which carries
// trip attributes.
//
// Every operation but construction holds the object's lock ("CFileOutput"),
// so threads sharing one output are serialised.
#include <memory>
#include <string>

#include "data/formats/LayerWriter.h"
#include "platform/SyncObjects.h"

class CFileOutput {
public:
    CFileOutput(const std::string& prefix, const std::string& path, int code);
    virtual ~CFileOutput();
    CFileOutput(const CFileOutput&) = delete;
    CFileOutput& operator=(const CFileOutput&) = delete;

    // The MapInfo projection name, number and datum, handed to a MIF writer
    // when it is made.
    void SetProjection(const std::string& name, int number, int datum);
    // The CoordSys clause the MIF writers put before every feature.
    void SetCoordSys(const std::string& clause);

    // Fixes the shape type (1 point, 3 polyline, 5 polygon, 8 multipoint) and
    // creates the writer on the first call; later calls only check the shape
    // type. Throws CSpatialException: "Trying to reopen file with a different
    // shape type.", "Invalid path.", "Output path is wrong. Close output
    // window and define correct path", "Unknown shape type", "Unknown file
    // type"; CFileException when the writer cannot create its files.
    void Open(int shapeType, bool withValue, bool withDistance, bool withFrequency);

    // Each returns 0 when the output is not open, else the writer's result
    // (1 written, 0 refused).
    int WriteShape(const std::string& name, int pointCount, const double* points, int frequency);
    int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value, int frequency);
    int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string& originId,
                     const std::string& destinationId, double trips);
    int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                 const std::string& originId, const std::string& destinationId, double trips);
    // WriteShapeWithAttributes(name, 2, ends + 4 * i, 0.0, "", "", trips[i])
    // for i from 0 to count - 1, the writer formatting them on the executor's
    // workers where it can (none: the calling thread). Returns the number
    // written.
    int WriteTripLines(
        const std::string& name, int count, const double* ends, const double* trips, CExecutor* executor);

    // Closes and deletes the writer (finishing its files). Throws
    // CFileException when the files cannot be finished.
    void Close();

    bool IsOpen() const { return m_open; }
    const std::string& GetPrefix() const { return m_prefix; }
    const std::string& GetPath() const { return m_path; }
    // The code as given, or its origin-destination kind once opened.
    int GetCode() const { return m_code; }
    int GetShapeType() const { return m_shapeType; }
    const std::string& GetProjectionName() const { return m_projectionName; }
    int GetProjectionNumber() const { return m_projectionNumber; }
    int GetDatum() const { return m_datum; }
    const std::string& GetCoordSys() const { return m_coordSys; }

    // Prefixes that begin with "ODT", "PODT", "TripMode" or "ROUTE", or are
    // exactly "DRAW", "LOAD" or "TNET" (case-sensitive).
    static bool IsODLayer(const std::string& prefix);
    // 2 -> 3, 4 -> 5, 8 -> 9 for origin-destination layers; otherwise the code.
    static int AdjustCode(const std::string& prefix, int code);

private:
    std::unique_ptr<CLayerWriter> m_writer;
    std::string m_prefix;
    std::string m_path;
    int m_code;
    int m_shapeType = 0;
    bool m_open = false;
    std::string m_projectionName = "Earth Projection";
    int m_projectionNumber = 1;
    int m_datum = 33;
    std::string m_coordSys;
    std::unique_ptr<CMutex> m_lock;
};
