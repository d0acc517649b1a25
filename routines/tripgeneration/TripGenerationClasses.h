#pragma once
// Which routine class a page's choices start.
#include <string>

// The class of the trip-generation calibration page (row 37).
std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm);
