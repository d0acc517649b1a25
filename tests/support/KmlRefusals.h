#pragma once
// The coordinates whose KML layers a run refuses, with the reason the
// user and the run's report are given.
#include "data/DataPoint.h"

struct KmlRefusalCase {
    int coordinateType;
    const char* reason;
};

inline constexpr KmlRefusalCase kKmlRefusals[] = {
    {COORD_PROJECTED, "KML holds longitude and latitude only, and the data are projected"},
    {COORD_DIRECTIONS, "KML holds longitude and latitude only, and the data are directions (angles)"},
};
