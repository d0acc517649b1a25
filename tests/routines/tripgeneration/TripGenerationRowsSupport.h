#pragma once
// The class the trip-generation calibration row (37) starts with "Calibrate
// model" and the page's choices given as their numbers (method, model,
// dispersion, spatial term); empty: none.
#include <string>
#include <vector>

#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/support/ModelRowChoice.h"

inline std::string TripGenerationRowChoice(int method, int model, int dispersion, int spatialTerm)
{
    static const std::vector<CRoutineRow> rows = TripGenerationRows();
    return ModelRowChoice<CTripGenSettings>(rows.at(0), method, model, dispersion, spatialTerm);
}
