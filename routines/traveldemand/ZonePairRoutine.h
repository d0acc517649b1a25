#pragma once
// The travel-demand routines that take the distances between their origin
// and destination zones row by row: the gravity model's calibration and
// application (CalcCaliOD.h, CalcApplyOD.h) and the mode split
// (CalcModeSplit.h), row routines of the framework. Each sets itself up when
// it is prepared (no rows are asked for when it cannot run), the distance
// matrix of its zones is its row source, and its page shows one window of
// rows: the report's head, then the error, or the start time, the routine's
// input lines, "Calculating, please wait..." until the rows are ready, the
// end time (and, measured on a street network that leaves zones apart, how
// many zone pairs fell back to a straight line) and the rows from the page's
// slider (ZonePairPageLines makes every such page, ZonePairView the view that
// shows it). The rows are not written to a text file.
//
// No Qt here.
#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"
#include "app/calc/RowRoutine.h"

class CDistanceRow;

// A zone-pair routine's page: the report's head, then the error, or the
// start time, the input lines, "Calculating, please wait..." until the rows
// are ready, the end time (and, measured on a street network that leaves
// zones apart, how many zone pairs fell back to a straight line), the
// window of rows and the trailing lines.
// "    Start time................: "
inline constexpr CReportStyle kZonePairTimeStyle {26, false, " "};

struct CZonePairPage {
    std::vector<std::string> header;
    std::string error;
    std::vector<std::string> input;
    bool ready = false;
    long long unjoinedPairs = 0;
    std::vector<std::string> window;
    std::vector<std::string> trailing;
};
std::vector<std::string> ZonePairPageLines(
    const CZonePairPage& page, std::optional<std::time_t> start, std::optional<std::time_t> end);

// The first words of the outputs' line on a table that could not be written.
inline constexpr const char* kZonePairTableFailure = "File open in another application. Close it or rename output.";
// The outputs' lines on the page: the table that could not be written (its
// line begins with kZonePairTableFailure) replaces the window, unless the
// result's own error does; every other line (a layer that could not be
// written, with the file and the reason) follows the window.
void TakeOutputLines(CZonePairPage& page, const std::vector<std::string>& outputLines);

// The view of a zone-pair routine: the page the function draws from the
// page's state, the count of rows the slider moves over, and no text file of
// the rows.
CRowView ZonePairView(int rows, std::function<std::vector<std::string>(const CRowPageState&)> page);

// Counts the pairs of a row that the street network joins by no path
// (measured along a straight line).
void CountUnjoinedPairs(const CDistanceRow& row, std::atomic<long long>& count);
