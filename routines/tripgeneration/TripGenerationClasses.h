#pragma once
// Which routine class the trip-generation page's choices start.
#include <optional>

// The routines of the trip-generation calibration row (37): maximum
// likelihood, the Markov chain Monte Carlo models without a spatial term and
// their spatial routines (CAR or SAR).
enum class TripGenerationModel {
    MaximumLikelihood, // CCalcCaliTripGeneration
    Poisson, // Poisson-Gamma: CCalcCaliTripGenerationMCMC
    PoissonLognormal, // CCalcCaliTripGenerationLognormal
    Normal, // CCalcCaliTripGenerationLinear
    SpatialPoisson, // CCalcCaliTripGenerationCAR
    SpatialPoissonLognormal,
    SpatialNormal,
};

// The model of the page's choices given as their numbers (method, model,
// dispersion, spatial term); none: a combination without a routine.
std::optional<TripGenerationModel> SelectTripGenerationModel(int method, int model, int dispersion, int spatialTerm);
