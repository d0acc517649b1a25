#pragma once
// The crime trips the Journey-to-Crime page draws ("Draw crime trips"): the
// output selection of the "DRAW" layer and the origin-destination pairs of
// its "Select data" dialog, copied at Compute. The drawing routine belongs to
// the travel-demand model; it reads these alone, from any page record that
// carries them (CCrimeTripSource), so neither tab names the other's record.
//
// No Qt here.
#include <string>

#include "app/calc/OutputSelection.h"
#include "data/formats/InputFileSet.h"

struct CCrimeTripSettings {
    // "Save output to" (saved under "DrawTripOutput_").
    COutputSelection output;
    // Origin X, Y in slots 0, 1 (the points), destination X, Y in slots 2, 3.
    CInputFileSet pairs;
    // The dialog's coordinate system (0 longitude and latitude, 1 projected,
    // 2 directions) and data unit (0 degrees .. 5 nautical miles).
    int coordinateIndex = 0;
    int unitIndex = 0;
    // The file and column names of the origin and destination IDs ("<None>":
    // not chosen).
    std::string originIdFile, originIdColumn, destIdFile, destIdColumn;
};

// A page record that carries crime trips to draw.
struct CCrimeTripSource {
    virtual ~CCrimeTripSource() = default;
    // The crime trips' layer and pairs (filled at Compute).
    CCrimeTripSettings crimeTrips;
};
