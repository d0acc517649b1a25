#include "routines/regression/RegressionClasses.h"

std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm)
{
    if (static_cast<EstimationMethod>(method) != EstimationMethod::Mcmc)
        return "CCalcRegressionTripGeneration";
    const auto type = static_cast<DependentType>(distribution);
    const auto spread = static_cast<Dispersion>(dispersion);
    const auto term = static_cast<SpatialTerm>(spatialTerm);
    // The spatial classes know the CAR and SAR forms only.
    const bool spatial = term != SpatialTerm::None;
    const bool spatialForm = term == SpatialTerm::Car || term == SpatialTerm::Sar;
    const auto pick = [spatial, spatialForm](const char* plain, const char* spatialClass) {
        return !spatial ? std::string(plain) : spatialForm ? std::string(spatialClass) : std::string();
    };
    if (type == DependentType::Logit && spread == Dispersion::Last)
        return pick("CCalcRegressionLogit", "CCalcSpatialRegressionLogit");
    if (type == DependentType::Poisson && spread == Dispersion::Gamma)
        return pick("CCalcRegression", "CCalcSpatialRegression");
    if (type == DependentType::Poisson && spread == Dispersion::Lognormal)
        return pick("CCalcRegressionLognormal", "CCalcSpatialRegressionLognormal");
    if (type == DependentType::Normal && spread == Dispersion::Normal)
        return pick("CCalcRegressionLinear", "CCalcSpatialRegressionLinear");
    // Any other combination has no Markov chain Monte Carlo model: fitting,
    // say, the normal model to a count or a 0/1 variable would be the wrong
    // model, so nothing is started.
    return std::string();
}
