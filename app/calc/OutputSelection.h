#pragma once
// What a page's output selector chose for one result: the format code (one
// bit: 0 none, 1 plain text, 2 shapefile, 4 BNA, 8 MIF/MID, 16 KML, 32 x,y,z
// text grid, 64 ASCII grid, 128 dBase table, 256 ASCII grid in its second
// mode, 512 the dBase table under ".dat", 1024 distance-matrix file), the
// file name and, for MapInfo layers, the projection and its CoordSys clause.
// Routines copy it from their page when they start, so that a routine thread
// never reads the selector's dialog.
#include <memory>
#include <string>
#include <utility>

class CFileOutput;
struct CRunContext;

enum : int {
    OUTPUT_NONE = 0,
    OUTPUT_TEXT = 1,
    OUTPUT_XYZ_GRID = 32,
    OUTPUT_ASCII_GRID = 64,
    OUTPUT_DBF = 128,
    OUTPUT_GRD_GRID = 256,
    OUTPUT_DBF_DAT = 512,
    OUTPUT_DISTANCE_FILE = 1024,
};

struct COutputSelection {
    COutputSelection() = default;
    COutputSelection(int formatCode, std::string name) : code(formatCode), fileName(std::move(name)) {}

    int code = OUTPUT_NONE;
    std::string fileName;
    // The MapInfo projection: name, number and datum as the writer takes
    // them, and the CoordSys clause put before every feature.
    std::string projectionName = "CoordSys Earth Projection";
    int projectionNumber = 1;
    int datum = 33;
    std::string coordSys;
};

// True for the codes a selection writes through a GIS layer output (2, 4, 8, 16).
bool MakesFileOutput(int code);

// The layer output of a selection (codes 2, 4, 8 and 16 only; none for any
// other code, and none for KML of data that are not longitude and latitude:
// see RefuseKmlForData) for the run whose routine writes it (none: the
// data's coordinates are not known, and the selection is written as it is).
// The writer's file is the chosen file with the prefix put in front of its
// base name; outName, when given, receives the base name followed by the
// prefix. The projection and the CoordSys clause go with it.
std::unique_ptr<CFileOutput> CreateFileOutput(const COutputSelection& selection, const std::string& prefix,
                                              const CRunContext* context, std::string* outName = nullptr);

// The file of the selection's layer with the prefix put in front of the
// chosen file's base name and the extension of the chosen format (as
// CreateFileOutput writes it: "harrowgate.shp" chosen as KML is written as
// "<prefix>harrowgate.kml").
std::string LayerFileName(const COutputSelection& selection, const std::string& prefix);
// For a chosen layer (codes 2, 4, 8 and 16) that the run's data give nothing
// to write: the calling routine's report names its file (LayerFileName)
// among those not written, with the reason and, when a file of that name is
// there already, kEarlierFileLeft.
void NoteLayerNotWritten(const COutputSelection& selection, const std::string& prefix, const std::string& reason);

// The CoordSys clause a MIF/MID layer of the selection is written with. For
// projected data without a chosen projection (no clause, or the
// longitude/latitude one, which would place the data's units as degrees) it
// is a plane in the data unit, "CoordSys NonEarth Units "ft"", whose bounds
// the layer takes from its features.
std::string LayerCoordSys(const COutputSelection& selection, const CRunContext* context);
// The MapInfo name of a data unit (0 degrees .. 5 nautical miles).
const char* MifUnitName(int dataUnit);

// True when the selection asks for KML of data that are not longitude and
// latitude (projected data, directions), which KML cannot hold: nothing is
// written, the user is told why once per run, and the run's report names
// the file (given, or the selection's) among those not written, with the
// reason and, when a file of that name is there already, kEarlierFileLeft.
bool RefuseKmlForData(
    const COutputSelection& selection, const CRunContext* context, const std::string& file = std::string());
// Said after the reason of a refused layer whose file is there from before:
// that file is not this run's, and the run leaves it as it was.
inline constexpr const char* kEarlierFileLeft = "the file there is not this run's and is left as it was";
// The one check of KML against the data's coordinates, shared by the
// routines' layers and the Options page's "Save Primary file to KML": empty
// when a KML file of data in this coordinate type (COORD_...) may be written,
// else why none was written to the file ("No KML file was written to ...",
// the file named with the ".kml" a KML file takes).
std::string KmlRefusal(const std::string& fileName, int coordinateType);
