#pragma once
// Building a street network from its description: a line shapefile (every
// record one link, from its first to its last vertex) or segment files
// (every record one link from From X, From Y to To X, To Y), with link costs
// and access legs scaled by the chosen measurement, one-way flags and,
// when asked for, each link's FromNode and ToNode ids. The description is a
// plain record, so that a routine can copy it when it starts and build its
// network on its own thread.
#include <memory>
#include <string>
#include <vector>

#include "data/UnitNames.h"
#include "data/distance/NetworkChoices.h"
#include "data/formats/InputFileSet.h"

class CNetworkPointSet;

// Build errors.
inline constexpr const char* kNotAShapefileText = "Not a valid shape file!";
inline constexpr const char* kNotPolylineError = "Invalid shape format! Must be two-points arcs!";
inline constexpr const char* kNodeIdsMissingError = "FromNode ID and ToNode ID must be defined!";
inline constexpr const char* kFlagCountError = "The number of flags mismatch with the number of records!";
inline constexpr const char* kNodeIdCountError = "The number of node IDs mismatch with the number of records!";

struct CNetworkDescription {
    // A line shapefile or segment files.
    NetworkInput inputType = NetworkInput::Shapefile;

    // Shapefile input: the layer and its attribute choices (0 none, k the
    // table's field k - 1).
    std::string shapefile;
    int weightField = 0;
    int fromFlagField = 0;
    int toFlagField = 0;
    int fromNodeField = 0;
    int toNodeField = 0;

    // Segment files: the files with the slots VAR_X From X, VAR_Y From Y,
    // VAR_WEIGHT To X, VAR_INTENSITY To Y and VAR_TIME the weight bound.
    CInputFileSet segmentFiles;
    // One-way flag and node-id columns of segment files: file and column
    // names (empty or "<None>": none).
    std::string fromFlagFile, fromFlagColumn;
    std::string toFlagFile, toFlagColumn;
    std::string fromNodeFile, fromNodeColumn;
    std::string toNodeFile, toNodeColumn;

    NetworkDirection networkType = NetworkDirection::BothWays;
    // What the link weights measure, and in which unit.
    NetworkWeight measurement = NetworkWeight::Distance;
    MeasureUnit distanceUnit = MeasureUnit::Miles;
    TravelTimeUnit timeUnit = TravelTimeUnit::Hours;
    SpeedUnit speedUnit = SpeedUnit::MilesPerHour;
    double costPerUnit = 1.0;
    MeasureUnit costUnit = MeasureUnit::Miles; // the distance unit of the cost

    // The network data's coordinate system (0 longitude and latitude,
    // 1 projected, 2 directions) and data unit (0 degrees .. 5 nautical miles).
    int coordinateIndex = 0;
    int dataUnitIndex = 0;

    // The link divisor f and the access factor h for the data unit d of the
    // incident data:
    //   distance     f = units of d in one distance unit, h = 1 / f
    //   travel time  f = 1, h = k / (25 x units of d in a mile), k = 1, 60
    //                or 3600 for hours, minutes, seconds
    //   speed        f = units of d in a mile or a kilometre (the speed's),
    //                h = 1 / (25 x units of d in a mile)
    //   travel cost  f = 1, h = cost / units of d in the cost's unit
    // A time or speed unit outside its list leaves h or f at 1.
    void ComputeFactors(int dataUnit, double& unitDivisor, double& accessFactor) const;
};

// The point-set coordinate code of a coordinate-system index (0 to 1, 1 to 0,
// 2 to 2).
int NetworkCoordinateCode(int coordinateIndex);

// The new network of the description, finished. dataUnit: the data unit of
// the incident data the costs and legs are scaled to; wantIds: every link
// keeps its FromNode and ToNode ids (missing id columns are then an error);
// notAShapefileText: the message for a shapefile that cannot be opened.
// Throws CInputRefusal with the texts above or what reading raises,
// after freeing everything it made. Link i is record i: a shapefile record
// with fewer than two points keeps its place with no edge. Refused as well,
// the file named ("'streets.dbf': ..."): a layer's table with fewer records
// than the layer has lines; a vertex, or a weight, that is not a finite
// number (with its record); a one-way flag that is not 0 or 1 once truncated
// toward zero (with its column and record); segments skipped on reading
// (every flag and id after them would fall on the wrong segment); a network
// without nodes (kEmptyNetworkError) or with coordinates too large to
// compute with (kCoordinateOverflowMessage).
std::unique_ptr<CNetworkPointSet> BuildStreetNetwork(const CNetworkDescription& description, int dataUnit, bool wantIds,
                                                     const std::string& notAShapefileText = kNotAShapefileText);

// The one-way flags of segment files. From the same file (names compared
// ignoring case) both columns are read at once; from two files each is read
// when its file and column are named, and two counts that differ raise
// kFlagCountError. Names are trimmed; "<None>" names nothing. A flag is its
// value truncated toward zero and must be 0 or 1: another value (a blank
// reads as 0) refuses the table, naming the column and the record.
struct COneWayFlags {
    bool hasFrom = false, hasTo = false;
    std::vector<int> from, to;
    int count = 0; // the records of the table(s) read
};
COneWayFlags ReadOneWayFlags(const std::string& fromFile, const std::string& toFile, const std::string& fromColumn,
                             const std::string& toColumn);

// The FromNode and ToNode ids of segment files, as texts without surrounding
// blanks; the same pattern as the flags, with kNodeIdCountError for two files
// of different lengths.
struct CNodeIds {
    bool hasFrom = false, hasTo = false;
    std::vector<std::string> from, to;
    int count = 0;
};
CNodeIds ReadNodeIds(const std::string& fromFile, const std::string& toFile, const std::string& fromColumn,
                     const std::string& toColumn);

// True when the description names a network file (a shapefile, or at least
// one segment file).
bool NamesNetworkFile(const CNetworkDescription& description);
