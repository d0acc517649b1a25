#include "routines/regression/RegressionClasses.h"

std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcRegressionTripGeneration";
    // The spatial classes know the CAR (1) and SAR (2) forms only.
    const bool spatial = spatialTerm != 0;
    const bool spatialForm = spatialTerm == 1 || spatialTerm == 2;
    if (distribution == 3 && dispersion == 4)
        return !spatial ? "CCalcRegressionLogit" : spatialForm ? "CCalcSpatialRegressionLogit" : std::string();
    if (distribution == 0 && dispersion == 0) {
        if (spatialTerm == 0)
            return "CCalcRegression";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegression";
        return std::string();
    }
    if (distribution == 0 && dispersion == 3)
        return !spatial ? "CCalcRegressionLognormal" : spatialForm ? "CCalcSpatialRegressionLognormal" : std::string();
    if (distribution == 1 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcRegressionLinear";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegressionLinear";
        return std::string();
    }
    // Any other combination has no Markov chain Monte Carlo model: fitting,
    // say, the normal model to a count or a 0/1 variable would be the wrong
    // model, so nothing is started.
    return std::string();
}
