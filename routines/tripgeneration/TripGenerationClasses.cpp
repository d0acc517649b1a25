#include "routines/tripgeneration/TripGenerationClasses.h"

#include "routines/common/RoutineOf.h"
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcCaliTripGeneration";
    // With Markov chain Monte Carlo: a spatial term ("CAR" or "SAR") takes
    // the spatial routine of the model, "None" the plain one; any other term
    // or model starts nothing.
    const bool spatial = spatialTerm == 1 || spatialTerm == 2;
    if (spatialTerm != 0 && !spatial)
        return std::string();
    if (model == 0 && dispersion == 0)
        return spatial ? "CCalcCaliTripGenerationCAR" : "CCalcCaliTripGenerationMCMC";
    if (model == 0 && dispersion == 3)
        return spatial ? "CCalcCaliTripGenerationSpatialLognormal" : "CCalcCaliTripGenerationLognormal";
    if (model == 1 && dispersion == 3)
        return spatial ? "CCalcCaliTripGenerationSpatialLinear" : "CCalcCaliTripGenerationLinear";
    return std::string();
}

std::vector<CRoutineClass> TripGenerationClasses()
{
    // The spatial frames are registered here, away from the page's Qt
    // sources: the engines' headers use names Qt takes as keywords.
    return {RowRoutineOf("CCalcSkewness", kTripGenerationDiagnosticsRoutine),
        RoutineOf("CCalcCaliTripGenerationCAR", kCaliTripGenerationCarRoutine),
        RoutineOf("CCalcCaliTripGenerationSpatialLognormal", kCaliTripGenerationSpatialLognormalRoutine),
        RoutineOf("CCalcCaliTripGenerationSpatialLinear", kCaliTripGenerationSpatialLinearRoutine)};
}
