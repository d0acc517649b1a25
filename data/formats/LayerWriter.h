#pragma once
// The writers behind a GIS layer output, one per output code, seen through one
// interface: CFileOutput hands every feature to the writer its code chose.
// Each format plugs in by adding its writer class and a line to the table of
// CreateLayerWriter (LayerWriter.cpp).
#include <memory>
#include <string>

#include "platform/Exceptions.h"

class CExecutor;

// Output codes of the layer formats; 3, 5 and 9 are the origin-destination
// kinds of 2, 4 and 8.
enum : int {
    OUTPUT_SHAPEFILE = 2,
    OUTPUT_OD_SHAPEFILE = 3,
    OUTPUT_BNA = 4,
    OUTPUT_OD_BNA = 5,
    OUTPUT_MIF = 8,
    OUTPUT_OD_MIF = 9,
    OUTPUT_KML = 16,
};

// What a writer is opened with.
struct CLayerWriterSettings {
    std::string path;       // the layer's file name; the writer puts its own extension on it
    int shapeType = 0;      // 1 point, 3 polyline, 5 polygon, 8 multipoint
    bool withValue = false; // a value column (plain layers), the attribute table (BNA)
    bool withDistance = false;
    bool withFrequency = false;
    bool observed = false;  // origin-destination layers: observed trips, not predicted ones
    std::string projectionName = "Earth Projection";
    int projectionNumber = 1;
    int datum = 33;
};

class CLayerWriter {
public:
    virtual ~CLayerWriter() = default;

    // Names come with the layer prefix in front; points are pointCount (x, y)
    // pairs. Each returns 1 when the feature was written, 0 when refused.
    virtual int WriteShape(const std::string& name, int pointCount, const double* points, int frequency) = 0;
    virtual int WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value,
                                    int frequency) = 0;
    virtual int WriteODShape(const std::string& name, int pointCount, const double* points, const std::string& originId,
                             const std::string& destinationId, double trips) = 0;
    virtual int WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                         const std::string& originId, const std::string& destinationId,
                                         double trips) = 0;
    // WriteShapeWithAttributes(name, 2, ends + 4 * i, 0.0, "", "", trips[i])
    // for i from 0 to count - 1; writers that can format many features at
    // once do it on the executor's workers (none: the calling thread).
    // Returns the number written.
    virtual int WriteTripLines(
        const std::string& name, int count, const double* ends, const double* trips, CExecutor* executor);
    // The coordinate-system clause, handed over before every feature (MIF).
    virtual void SetCoordSys(const std::string& /*clause*/) {}
    // Finishes the files. Throws CFileException when they cannot be written.
    virtual void Close() = 0;
};

// True for the output codes CreateLayerWriter knows (2, 3, 4, 5, 8, 9, 16).
bool IsLayerOutputCode(int code);
// The main file the writer of a layer code makes for the path: the path's
// folder and base name with the format's extension (".shp", ".bna", ".mif",
// ".kml"), whatever extension the path has. The path as it is for a code
// that is no layer format.
std::string LayerWriterFile(int code, const std::string& path);

// Makes and opens the writer of an output code (already adjusted for
// origin-destination layers). Returns none, with the reason in error, when
// its files cannot be made. Throws CSpatialException "Unknown file type" for
// a code that is no layer format.
std::unique_ptr<CLayerWriter> CreateLayerWriter(int code, const CLayerWriterSettings& settings, CFileException& error);
