#pragma once
// "Compare observed and predicted origin-destination Trips" (CompareTrips):
// reads the observed and the predicted trip table, measures every trip
// record (straight line, great circle for longitude and latitude, or the
// external zone's assumed length), sorts the trips into distance bins and
// compares the two distributions: proportions, averages, medians,
// coincidence ratio and a Kolmogorov-Smirnov test; on request the largest
// observed links against the predicted trips of the same zone pairs. Writes
// the bin table and draws the two distributions on the page's "Graph".
//
// A routine of the framework (app/calc/Routine.h): CompareODTrips is the
// statistic; kCompareODTripRoutine runs it with its report, its bin table
// (written before the report, which tells a table that could not be written)
// and its graph as the routine class "CCalcCompareODTrip".
//
// No Qt here.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/traveldemand/CompareTrips.h"
#include "routines/traveldemand/CompareTripsSettings.h"

class CGraphData;

struct CCompareTripsResult {
    // The table names as read (white space removed at both ends).
    std::string observedName, predictedName;
    // The lengths' unit name ("Kilometers"...).
    std::string unitName;
    bool opened = false; // both tables were opened (the report has a start time)
    bool compared = false; // the distributions were compared
    std::string error; // the line that ended the routine (empty: none)
    int observedRecords = 0, predictedRecords = 0;
    // Records skipped on reading (a missing number).
    int observedSkipped = 0, predictedSkipped = 0;
    double observedTotal = 0.0, predictedTotal = 0.0;
    double observedIntra = 0.0, predictedIntra = 0.0;
    double longest = 0.0;
    CTripLengthComparison lengths;
    bool linksCompared = false;
    bool linksReread = false; // the link comparison read the tables again
    std::vector<CLinkComparison> links;
    double pseudoChiSquare = 0.0;
    // When the comparison ended.
    std::time_t endTime = 0;
    // The bin table.
    bool tableWritten = false;
    // The lines that tell why the bin table could not be written (empty:
    // written, or none asked for).
    std::vector<std::string> tableError;
};

// Link records are kept during the length passes only for predicted tables
// below this many records; larger ones are read again.
inline constexpr int kLinkMemoryLimit = 1000000;

CCompareTripsResult CompareODTrips(
    const CRoutineInputs& inputs, const CCompareTripsSettings& settings, CExecutor& executor, CProgress& progress);
// The same with another limit (tests of the second reading).
CCompareTripsResult CompareODTrips(const CRoutineInputs& inputs, const CCompareTripsSettings& settings,
    CExecutor& executor, CProgress& progress, int linkMemoryLimit);

// The graph of the two distributions (none before the comparison).
std::unique_ptr<CGraphData> CompareTripsGraph(const CCompareTripsResult& result);

extern const CRoutineDefinition<CCompareTripsSettings, CCompareTripsResult> kCompareODTripRoutine;
using CCompareODTripRoutine = CRoutineAdapter<CCompareTripsSettings, CCompareTripsResult>;

// The routine's row (36, on "Compare observed & predicted") with its class.
std::vector<CRoutineRow> CompareTripsRows();
