#pragma once
// Which routine class the trip-generation page's choices start, and the
// classes built so far.
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"

// The class of the trip-generation calibration page (row 37).
std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm);

// The routine classes of the page "Calibrate model" built so far.
std::vector<CRoutineClass> TripGenerationClasses();
