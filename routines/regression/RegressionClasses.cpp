#include "routines/regression/RegressionClasses.h"

std::optional<RegressionModel> SelectRegressionModel(int method, int distribution, int dispersion, int spatialTerm)
{
    if (static_cast<EstimationMethod>(method) != EstimationMethod::Mcmc)
        return RegressionModel::MaximumLikelihood;
    const auto type = static_cast<DependentType>(distribution);
    const auto spread = static_cast<Dispersion>(dispersion);
    const auto term = static_cast<SpatialTerm>(spatialTerm);
    // The spatial classes know the CAR and SAR forms only.
    const bool spatial = term != SpatialTerm::None;
    const bool spatialForm = term == SpatialTerm::Car || term == SpatialTerm::Sar;
    const auto pick = [spatial, spatialForm](
                          RegressionModel plain, RegressionModel spatialModel) -> std::optional<RegressionModel> {
        if (!spatial)
            return plain;
        if (spatialForm)
            return spatialModel;
        return std::nullopt;
    };
    if (type == DependentType::Logit && spread == Dispersion::Last)
        return pick(RegressionModel::Logit, RegressionModel::SpatialLogit);
    if (type == DependentType::Poisson && spread == Dispersion::Gamma)
        return pick(RegressionModel::Poisson, RegressionModel::SpatialPoisson);
    if (type == DependentType::Poisson && spread == Dispersion::NormalError)
        return pick(RegressionModel::PoissonLognormal, RegressionModel::SpatialPoissonLognormal);
    if (type == DependentType::Normal && spread == Dispersion::NormalError)
        return pick(RegressionModel::Normal, RegressionModel::SpatialNormal);
    // Any other combination has no Markov chain Monte Carlo model: fitting,
    // say, the normal model to a count or a 0/1 variable would be the wrong
    // model, so nothing is started.
    return std::nullopt;
}
