#pragma once
// One distance matrix: whether it runs and the unit of its distances. The
// Distance Analysis II page holds four; the trip-distribution set-up measures
// its zone matrix with one.
#include "data/UnitNames.h"

struct CDistanceMatrixSettings {
    bool on = false;
    MeasureUnit unit = MeasureUnit::Miles;
};
