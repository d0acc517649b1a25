#pragma once
// Which routine class a page's choices start: the models of the regression
// and trip-generation pages' model rows.
#include <optional>
#include <utility>
#include <vector>

#include "app/calc/RunSettings.h"
#include "routines/common/RegressionModelSettings.h"

// The routines of Regression I's model row (23): the maximum-likelihood
// regression, the Markov chain Monte Carlo models without a spatial term and
// the spatial regressions' models (CAR or SAR).
enum class RegressionModel {
    MaximumLikelihood, // CCalcRegressionTripGeneration
    Poisson, // Poisson-Gamma: CCalcRegression
    PoissonLognormal, // CCalcRegressionLognormal
    Normal, // CCalcRegressionLinear
    Logit, // CCalcRegressionLogit
    SpatialPoisson, // CCalcSpatialRegression
    SpatialPoissonLognormal,
    SpatialNormal,
    SpatialLogit,
};

// The spatial regressions' classes by the model that starts them (their
// folder builds on this one: the tab passes them to the page).
using CRegressionModelClasses = std::vector<std::pair<RegressionModel, CRoutineClass>>;

// The model of Regression I (row 23): with the Markov chain Monte Carlo
// method (EstimationMethod) by distribution (DependentType), dispersion
// (Dispersion) and spatial term (SpatialTerm), given as their numbers; with
// any other method the maximum-likelihood model. None: a Markov chain Monte
// Carlo combination without a model of its own.
std::optional<RegressionModel> SelectRegressionModel(int method, int distribution, int dispersion, int spatialTerm);
