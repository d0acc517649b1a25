#pragma once
// The class the trip-generation calibration row (37) starts with "Calibrate
// model" and the page's choices given as their numbers (method, model,
// dispersion, spatial term); empty: none.
#include <string>
#include <vector>

#include "routines/tripgeneration/TripGenerationSettings.h"

inline std::string TripGenerationRowChoice(int method, int model, int dispersion, int spatialTerm)
{
    CTripGenSettings s;
    s.calibrateModel = true;
    s.estimationMethod = static_cast<EstimationMethod>(method);
    s.dependentType = static_cast<DependentType>(model);
    s.dispersion = static_cast<Dispersion>(dispersion);
    s.spatialModel = static_cast<SpatialTerm>(spatialTerm);
    static const std::vector<CRoutineRow> rows = TripGenerationRows();
    return rows.at(0).ChosenName(s, CRunContext());
}
