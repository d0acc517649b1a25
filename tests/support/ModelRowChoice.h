#pragma once
// The class a model row of the regression or trip-generation page starts
// with "Calibrate model" and the page's model choices given as their numbers
// (method, type of the dependent variable, dispersion, spatial term); empty:
// none.
#include <string>

#include "app/calc/RunSettings.h"
#include "routines/common/RegressionModelSettings.h"

template <class Settings>
std::string ModelRowChoice(const CRoutineRow& row, int method, int type, int dispersion, int spatialTerm)
{
    Settings s;
    s.calibrateModel = true;
    s.estimationMethod = static_cast<EstimationMethod>(method);
    s.dependentType = static_cast<DependentType>(type);
    s.dispersion = static_cast<Dispersion>(dispersion);
    s.spatialModel = static_cast<SpatialTerm>(spatialTerm);
    return row.ChosenName(s, CRunContext());
}
