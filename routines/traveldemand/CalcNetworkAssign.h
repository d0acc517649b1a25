#pragma once
// "Network assignment": the last stage of the travel-demand model. It reads a
// predicted trip table (one record per origin-destination pair), draws the
// shortest street-network route of the pairs with the most trips ("ROUTE"),
// marks the pairs that start and end in one zone ("ROUTEPoints"), and loads
// every pair's trips onto the links of its shortest path, all or nothing
// (the "VOL" copy of a shapefile network with a "Trips" field, or the "LOAD"
// layer of a network read from segment files). Beside the assignment it
// carries two network utilities: the check for one-way streets (a copy of
// the network's table with an "Oneway" field) and the transit network
// ("TNET", consecutive points of the primary data set joined per line ID).
// The report holds the header and the times; the results are files.
//
// The street network is the run's (the Measurement Parameters page's), which
// other routines of the run may use at the same time, or the page's
// alternative network, which the routine builds and owns.
//
// A routine of the framework (app/calc/Routine.h): NetworkAssign reads the
// trips, finds the routes and loads the network; kNetworkAssignRoutine
// writes the layers and copies from its result (before its report, which
// tells a file that could not be written) as the routine class
// "CCalcNetworkAssign".
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/traveldemand/NetworkAssignSettings.h"
#include "routines/traveldemand/NetworkLoads.h"

class CNetworkPointSet;

inline constexpr const char* kNotNetworkError = "Measurement type is not network.";
inline constexpr const char* kEmptyODFileError = "Predicted origin-destination file is empty.";
inline constexpr const char* kCannotOpenODError = "Can't open predicted origin-destination file.";
inline constexpr const char* kTransitMismatchError = "Number mismatch or no selected field.";
inline constexpr const char* kNetworkFileError = "Network file error";

// The shortest path of a ranked pair.
struct CAssignedRoute {
    int record = 0;
    double distance = 0.0;
    std::vector<int> nodes;
    std::vector<int> links;
};

struct CNetworkAssignResult {
    // A refusal before anything was read (the report is its line alone).
    std::string refusal;
    // The line that ended the routine after its header (no end time).
    std::string endLine;
    // The message that ended the routine, or the last file that failed
    // (empty: none).
    std::string error;
    int records = 0; // trip-table records read
    int skipped = 0; // records with a coordinate or trips not a number
    int rankedRoutes = 0; // N'
    int routes = 0; // routes written
    int routePoints = 0; // intrazonal points written
    int transitLines = 0; // transit-network lines written
    int linkCount = 0; // L
    std::vector<double> volumes; // per link, when loads were computed
    std::vector<int> oneWay; // per link, when the one-way check ran
    bool volWritten = false; // the VOL copy
    bool loadWritten = false; // the "LOAD" layer
    bool oneWayWritten = false; // the one-way copy or table
    bool networkFileError = false;

    // What the outputs are written from: the trip table in file order (the
    // pairs the loads take: a skipped record's trips are 0), whether each
    // record was read whole (no coordinate or count missing), its zone IDs,
    // the transit stops' line IDs (none: one chain), the routes found, and
    // the street network (the routine's own, held here, or the run's).
    std::vector<CTripPair> trips;
    std::vector<unsigned char> valid;
    const std::string& OriginId(std::size_t record) const;
    const std::string& DestId(std::size_t record) const;
    // The IDs by blocks of kTripBlock records, each block made by the worker
    // that read it.
    static constexpr std::size_t kTripBlock = 8192;
    std::vector<std::vector<std::string>> originIdBlocks, destIdBlocks;
    bool transitWanted = false;
    std::vector<std::string> transitIds;
    bool tripsRead = false;
    std::vector<CAssignedRoute> found;
    bool routesWanted = false;
    std::shared_ptr<CNetworkPointSet> ownNetwork;
    const CNetworkPointSet* network = nullptr;

    // The report's lines on the outputs that failed: the transit layer's,
    // then (after the skipped records) the others', in the order written.
    std::string transitFailure;
    std::vector<std::string> failureLines;
};

CNetworkAssignResult NetworkAssign(
    const CRoutineInputs& inputs, const CNetworkAssignSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CNetworkAssignSettings, CNetworkAssignResult> kNetworkAssignRoutine;
using CNetworkAssignRoutine = CRoutineAdapter<CNetworkAssignSettings, CNetworkAssignResult>;

// The copy of a shapefile network's table (output name without extension +
// ".dbf") with the field "Trips" (mode 1, volumes) or "Oneway" (mode 0,
// flags), and its ".shp" and ".shx" copied beside it. All three replace old
// files together, or none does. False with the reason when it failed;
// networkFileError tells whether the network's own files were at fault (too
// few records, not readable, not copyable).
bool WriteNetworkCopy(const std::string& outputName, const std::string& shapefile, int linkCount,
    const std::vector<double>* volumes, const std::vector<int>* oneWay, int mode, std::string& why,
    bool& networkFileError);
// The copy of a segment network's table with the field "Oneway" (an
// existing "Oneway" field of any kind keeps its values).
bool WriteOneWayTable(const std::string& outputName, const std::string& table, int linkCount,
    const std::vector<int>& oneWay, std::string& why, bool& networkFileError);

// The file name of the VOL copy for the network-load selector's file name:
// a final ".shp" (any case) removed and "VOL" put before the name.
std::string VolFileName(const std::string& selectorName);
// The one-way file name: a final ".shp" removed for the shapefile format, a
// final ".dbf" for the dBase format.
std::string OneWayFileName(const std::string& selectorName, int code);
