/*
 * Maps the page's four numeric choices to a calibration model and builds the two start rows that
 * tie models to routines. The method decides first, then the spatial term, then the model type
 * together with the dispersion. The calibration row is given TripGenerationRowModel, which hands
 * the record's choices back to the selection here, so a value the selection returns needs an entry
 * in that row.
 */
#include "routines/tripgeneration/TripGenerationClasses.h"

#include "app/calc/Routine.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

std::optional<TripGenerationModel> SelectTripGenerationModel(int method, int model, int dispersion, int spatialTerm)
{
    using M = TripGenerationModel;
    // Tested before the other choices, so without Markov chain Monte Carlo their numbers are
    // ignored, even a combination that would give none further down.
    if (static_cast<EstimationMethod>(method) != EstimationMethod::Mcmc)
        return M::MaximumLikelihood;
    const auto type = static_cast<DependentType>(model);
    const auto spread = static_cast<Dispersion>(dispersion);
    const auto term = static_cast<SpatialTerm>(spatialTerm);
    // With Markov chain Monte Carlo: a spatial term ("CAR" or "SAR") takes
    // the spatial routine of the model, "None" the plain one; any other term
    // or model starts nothing.
    const bool spatial = term == SpatialTerm::Car || term == SpatialTerm::Sar;
    if (term != SpatialTerm::None && !spatial)
        return std::nullopt;
    // Three pairs of model and dispersion lead to a routine. Poisson with Gamma gives
    // SpatialPoisson under Car and Poisson under None; Normal with Gamma matches no pair and falls
    // through to none.
    if (type == DependentType::Poisson && spread == Dispersion::Gamma)
        return spatial ? M::SpatialPoisson : M::Poisson;
    if (type == DependentType::Poisson && spread == Dispersion::NormalError)
        return spatial ? M::SpatialPoissonLognormal : M::PoissonLognormal;
    if (type == DependentType::Normal && spread == Dispersion::NormalError)
        return spatial ? M::SpatialNormal : M::Normal;
    return std::nullopt;
}

std::vector<CRoutineRow> TripGenerationRows()
{
    // The rows are made here, away from the page's Qt sources: the spatial
    // engines' headers use names Qt takes as keywords.
    using S = CTripGenSettings;
    using M = TripGenerationModel;
    // The calibration row covers all seven values of the enum; a model added there needs a line
    // here as well.
    return {
        ChoiceRow(TG_ROW_CALIBRATION,
            {{M::MaximumLikelihood, RoutineOf("CCalcCaliTripGeneration", kCaliTripGenerationRoutine)},
                {M::Poisson, RoutineOf("CCalcCaliTripGenerationMCMC", kCaliTripGenerationMcmcRoutine)},
                {M::PoissonLognormal,
                    RoutineOf("CCalcCaliTripGenerationLognormal", kCaliTripGenerationLognormalRoutine)},
                {M::Normal, RoutineOf("CCalcCaliTripGenerationLinear", kCaliTripGenerationLinearRoutine)},
                {M::SpatialPoisson, RoutineOf("CCalcCaliTripGenerationCAR", kCaliTripGenerationCarRoutine)},
                {M::SpatialPoissonLognormal,
                    RoutineOf("CCalcCaliTripGenerationSpatialLognormal", kCaliTripGenerationSpatialLognormalRoutine)},
                {M::SpatialNormal,
                    RoutineOf("CCalcCaliTripGenerationSpatialLinear", kCaliTripGenerationSpatialLinearRoutine)}},
            TripGenerationRowModel),
        ConditionRow<S>(TG_ROW_DIAGNOSTICS, RoutineOf("CCalcSkewness", kTripGenerationDiagnosticsRoutine),
            TripGenerationDiagnosticsRowStarts)};
}
