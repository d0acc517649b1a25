#pragma once
// Mode and Fuzzy Mode: the locations of the data set ranked by the number of
// incidents they hold, at exactly the same coordinates (Mode) or within a
// search radius (Fuzzy Mode). Both read the rows of the data set's cached
// distance matrix; each distinct location is reported once, at its
// lowest-indexed point. The ranking is shown in the row window and written
// to the "Mode" / "FMode" table.
//
// Over a symmetric matrix (one set measured straight or Manhattan) both read
// only the values before each row's index: row i tells each earlier point j
// within reach that a later point is (counted per point), and whether point
// i repeats an earlier location; the frequencies are put together after the
// pass. The matrix then makes only those values, half of them.
//
// Two row routines of the framework (app/calc/RowRoutine.h): kModeRoutine and
// kFuzzyModeRoutine, whose statistics are Mode and FuzzyMode.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/hotspots/HotSpotSettings.h"

class CDistanceRow;
class CRowIterator;

// One location of the ranking: its first point (index and coordinates) and
// the number of incidents counted for it.
struct CModeLocation {
    int pointIndex = 0;
    int frequency = 0;
    double x = 0.0, y = 0.0;
};

struct CModeRanking {
    // The search radius in data units (Fuzzy Mode; 0 for Mode: the same
    // coordinates).
    double radius = 0.0;
    // Highest frequency first; equal frequencies by point index, lowest first.
    std::vector<CModeLocation> locations;
};

// What one pass works on: the data set's matrix and, over a symmetric matrix
// (the values before each row's index only), per point the later points
// within reach, the earlier ones and whether an earlier point has the same
// coordinates (written by the row of the point itself); over full rows, the
// locations found.
struct CModeState {
    const CPointSet* data = nullptr;
    double reach = 0.0;
    std::shared_ptr<CRowIterator> source;
    bool earlierOnly = false;
    int points = 0;
    std::unique_ptr<std::atomic<int>[]> later;
    std::vector<int> earlier;
    std::vector<unsigned char> repeat;
    std::unique_ptr<std::mutex> foundMutex = std::make_unique<std::mutex>();
    std::vector<CModeLocation> found; // under the mutex

    // A pass starts: the locations found are dropped, and the counts per
    // point are sized for the data set over its symmetric matrix (none over
    // full rows).
    void StartRows(const CRowIterator& source, int index);
    bool ReadsEarlierColumnsOnly(const CRowIterator& source) const;
};

// The frequency of the row's location, or 0 when the row's point is not the
// first point of its location: 1 + the other points within reach (Mode: at
// distance 0) of the full row.
int ModeFrequency(const CDistanceRow& row, double reach);

extern const CRowRoutineDefinition<CHotSpot1Settings, CModeState, CModeRanking> kModeRoutine;
extern const CRowRoutineDefinition<CHotSpot1Settings, CModeState, CModeRanking> kFuzzyModeRoutine;

CModeRanking Mode(
    const CRowRoutineInputs& inputs, const CHotSpot1Settings& settings, CExecutor& executor, CProgress& progress);
CModeRanking FuzzyMode(
    const CRowRoutineInputs& inputs, const CHotSpot1Settings& settings, CExecutor& executor, CProgress& progress);
