#pragma once
// The routine classes of K-means, STAC and risk-adjusted hierarchical
// clustering (rows 48, 46 and 44 of the hot-spot pages).
#include <vector>

#include "app/calc/RunSettings.h"

std::vector<CRoutineClass> HotSpot2Classes();
