#include "routines/tripgeneration/TripGenerationClasses.h"

std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcCaliTripGeneration";
    if (model == 0 && dispersion == 0)
        return spatialTerm == 1 ? "CCalcCaliTripGenerationCAR" : "CCalcCaliTripGenerationMCMC";
    if (model == 0 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcCaliTripGenerationLognormal";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcCaliTripGenerationSpatialLognormal";
        return std::string();
    }
    if (model == 1 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcCaliTripGenerationLinear";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcCaliTripGenerationSpatialLinear";
        return std::string();
    }
    return std::string();
}
