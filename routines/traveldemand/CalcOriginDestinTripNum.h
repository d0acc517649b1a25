#pragma once
// "Calculate origin-destination trips" (ODT): counts the observed crime trips
// between zones. Each trip of the trip data (origin X, Y and destination X,
// Y) goes to its nearest origin zone and its nearest destination zone (the
// points of the primary or the secondary data set, as the page chooses); the
// routine writes the observed trip table ("OBSERVED" before the chosen name:
// every zone pair with its count, origin-major), the busiest pairs as the
// line layer "ODT", the intra-zonal counts as the point layer "ODTPoints",
// and a report of the busiest pairs. The report is the page's first window:
// the row slider's Go pages along the ranked pairs without computing again.
// Rows saved from the page are the within-file distance matrix of the
// primary data set (in miles).
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/traveldemand/ODTrips.h"
#include "routines/traveldemand/ODTripsSettings.h"

// What the computation and the outputs came to.
struct CODTripsResult {
    bool computed = false; // the pairs were counted and ranked
    std::string error; // the message that ended the request (empty: none)
    int trips = 0; // n
    int origins = 0; // nO
    int destinations = 0; // nD
    int zoneCase = 0;
    std::string tablePath; // the observed trip table written (empty: none)
    int linesWritten = 0; // "ODT" features
    int pointsWritten = 0; // "ODTPoints" features

    // The error's lines in the report (the banner, the message and what
    // follows it), after the report's header when it came once the header
    // was due, in place of the report otherwise.
    std::vector<std::string> errorLines;
    bool errorAfterHeader = false;
    // The outputs are made (the zone files and ID columns were named).
    bool makesOutputs = false;
    // The trip data set's distance type name (the window's header).
    std::string measurementType;
    // The zones of both sides with their IDs, and whether one data set is
    // both sides.
    CODZones originZones;
    CODZones destZones;
    bool sameSet = false;
    // The count table and the ranked pairs (zone indexes).
    CODTripTable table;
    std::vector<ODRankedPair> ranked;
    // A layer that could not be written (the report says so before its end
    // time) and layers that could not be closed (after it).
    std::string layerError;
    std::vector<std::string> closeFailures;

    const std::string& OriginId(int zone) const { return originZones.ids[static_cast<std::size_t>(zone)]; }
    const std::string& DestinationId(int zone) const { return destZones.ids[static_cast<std::size_t>(zone)]; }
};

// At most this many pairs in the report and in each window; the row slider
// runs over this many rows.
inline constexpr int kODTripsShownRows = 45;
inline constexpr int kODTripsSliderRows = 1000;

// The statistic: the trip data and the zones read, checked, assigned,
// counted and ranked (no file is written; a failure is the result's error).
CODTripsResult ObservedODTrips(const CRoutineInputs&, const CODTripsSettings&, CExecutor&, CProgress&);
// The outputs: the observed trip table and the two layers, noted in the
// result (a table that cannot be made or written fails the run).
void WriteObservedODTrips(const CRoutineInputs&, const CODTripsSettings&, CODTripsResult&);

extern const CRoutineDefinition<CODTripsSettings, CODTripsResult> kODTripsRoutine;
using CODTripsRoutine = CRoutineAdapter<CODTripsSettings, CODTripsResult>;

// The routine's row (21, on "Calculate observed origin-destination trips")
// with its class.
std::vector<CRoutineRow> ODTripsRows();
