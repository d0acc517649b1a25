#pragma once
// The trip-distribution routines of the "Origin-destination model" page:
// the calibration (row 33) and the application (row 34) of the gravity model.
#include <vector>

#include "app/calc/RunSettings.h"

std::vector<CRoutineRow> ODModelRows();
