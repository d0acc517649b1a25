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
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/traveldemand/NetworkAssignSettings.h"

class CNetworkPointSet;

inline constexpr const char* kNotNetworkError = "Measurement type is not network.";
inline constexpr const char* kEmptyODFileError = "Predicted origin-destination file is empty.";
inline constexpr const char* kCannotOpenODError = "Can't open predicted origin-destination file.";
inline constexpr const char* kTransitMismatchError = "Number mismatch or no selected field.";
inline constexpr const char* kNetworkFileError = "Network file error";

// What the last run came to (tests read it).
struct CNetworkAssignResult {
    std::string error;        // the message that ended the routine (empty: none)
    int records = 0;          // trip-table records read
    int skipped = 0;          // records with a coordinate or trips not a number
    int rankedRoutes = 0;     // N'
    int routes = 0;           // routes written
    int routePoints = 0;      // intrazonal points written
    int transitLines = 0;     // transit-network lines written
    int linkCount = 0;        // L
    std::vector<double> volumes;  // per link, when loads were computed
    std::vector<int> oneWay;      // per link, when the one-way check ran
    bool volWritten = false;      // the VOL copy
    bool loadWritten = false;     // the "LOAD" layer
    bool oneWayWritten = false;   // the one-way copy or table
    bool networkFileError = false;
    bool stopped = false;
};

class CCalcNetworkAssign : public CCalcThread {
public:
    CCalcNetworkAssign(const CNetworkAssignSettings& settings, const CRunContext& context);
    ~CCalcNetworkAssign() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

    // Worker threads of the load phase (0: every core).
    void SetLoadThreads(int threads) { m_loadThreads = threads; }

    // The copy of a shapefile network's table (output name without
    // extension + ".dbf") with the field "Trips" (mode 1, volumes) or
    // "Oneway" (mode 0, flags), and its ".shp" and ".shx" copied beside it.
    // All three replace old files together, or none does. False with the
    // reason when it failed; networkFileError tells whether the network's
    // own files were at fault (too few records, not readable, not
    // copyable).
    static bool WriteNetworkCopy(const std::string& outputName, const std::string& shapefile, int linkCount,
                                 const std::vector<double>* volumes, const std::vector<int>* oneWay, int mode,
                                 std::string& why, bool& networkFileError);
    // The copy of a segment network's table with the field "Oneway" (an
    // existing "Oneway" field of any kind keeps its values).
    static bool WriteOneWayTable(const std::string& outputName, const std::string& table, int linkCount,
                                 const std::vector<int>& oneWay, std::string& why, bool& networkFileError);

    const CNetworkAssignResult& Result() const { return m_result; }
    // A set-up refusal or an error that ended the run.
    bool RoutineFailed() const override { return !m_error.empty() || !m_result.error.empty(); }
    const std::string& GetErrorText() const { return m_error; }

private:
    struct Route {
        int record;
        double distance;
        std::vector<int> nodes;
        std::vector<int> links;
    };

    bool Assign();
    void Finish();
    bool WriteTransitNetwork();
    bool ReadTrips();
    void WriteRoutePoints();
    void WriteRoutes(const CNetworkPointSet& set, const std::vector<Route>& routes);
    void WriteLoadLayer(const CNetworkPointSet& set);
    void WriteOneWay(const CNetworkPointSet& set);
    void NetworkFileError(const std::string& why);
    void LayerFailure(const std::string& error);
    // Moves the progress bar; false when a stop was asked for.
    bool Advance(long long counter);

    const CNetworkAssignSettings m_settings;
    std::string m_error;
    int m_loadThreads = 0;
    CNetworkAssignResult m_result;

    bool m_routesWanted = false;
    bool m_pointsWanted = false;
    bool m_loadsWanted = false;
    std::string m_volName;
    std::string m_oneWayName;

    // The trip table, in file order.
    struct TripRecord {
        double ox, oy, dx, dy, trips;
        bool valid;
    };
    std::vector<TripRecord> m_trips;
    std::vector<std::string> m_originIds, m_destIds;

    long long m_progressTotal = 1;
    int m_lastPercent = -1;
};

// The file name of the VOL copy for the network-load selector's file name:
// a final ".shp" (any case) removed and "VOL" put before the name.
std::string VolFileName(const std::string& selectorName);
// The one-way file name: a final ".shp" removed for the shapefile format, a
// final ".dbf" for the dBase format.
std::string OneWayFileName(const std::string& selectorName, int code);
