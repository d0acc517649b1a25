#include "routines/regression/RegressionClasses.h"

std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcRegressionTripGeneration";
    const bool spatial = spatialTerm != 0;
    if (distribution == 3 && dispersion == 4)
        return spatial ? "CCalcSpatialRegressionLogit" : "CCalcRegressionLogit";
    if (distribution == 0 && dispersion == 0) {
        if (spatialTerm == 0)
            return "CCalcRegression";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegression";
        return std::string();
    }
    if (distribution == 0 && dispersion == 3)
        return spatial ? "CCalcSpatialRegressionLognormal" : "CCalcRegressionLognormal";
    if (distribution == 1 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcRegressionLinear";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegressionLinear";
        return std::string();
    }
    // Any other pair with the second spatial form is the spatial normal model.
    if (spatialTerm == 2)
        return "CCalcSpatialRegressionLinear";
    return std::string();
}
