/*
 * Binds the spatial engine's sweeps to a regression model: the chain holds the coefficients,
 * spatial effects and dispersion, and pushes them into the model before the model's densities are
 * evaluated. PrepareModel hands over the data and the starting state; DrawLatent then refreshes
 * the offsets and sweeps the record effects, if the model has them. A variant's constructor
 * installs its model, which has to happen before any other call since the forwarding methods
 * dereference it. Each variant also supplies PhiDataTerm, the data's share of the log density of
 * one spatial effect.
 */
#include "routines/spatialregression/SpatialModelChain.h"

#include <cmath>

#include "routines/regression/LogitModel.h"
#include "routines/regression/LognormalModel.h"
#include "routines/regression/OverdispersedLogitModel.h"
#include "routines/regression/NormalModel.h"

CSpatialModelChain::CSpatialModelChain(CRandomGenerator& gamma, CSliceUniformStream& uniform, int tuningIterations)
    : CSpatialChain(gamma, uniform), m_tuningIterations(tuningIterations)
{
}

void CSpatialModelChain::PrepareModel()
{
    m_modelBlock.n = m_block->n;
    m_modelBlock.columns = m_block->columns;
    m_modelBlock.y = m_block->y;
    m_modelBlock.exposure = m_block->exposure;
    m_modelBlock.offset = m_phi;
    m_model->SetBlock(m_modelBlock);
    m_model->SetCoefficients(m_beta);
    if (CRecordEffectModel* effects = Effects())
        effects->ResetEffects();
    m_model->SetDispersion(m_taupsi);
}

// Pushes the chain's coefficients, dispersion and spatial effects into the model again; the record
// effects and the block stay as they are.
void CSpatialModelChain::StateChanged()
{
    m_model->SetCoefficients(m_beta);
    m_model->SetDispersion(m_taupsi);
    m_model->SetOffsets(m_phi);
}

void CSpatialModelChain::DrawLatent(bool tuning, int t)
{
    // The spatial effects as the last sweep left them.
    m_model->SetOffsets(m_phi);
    if (CRecordEffectModel* effects = Effects()) {
        if (tuning)
            effects->TuneEffectSweep(t, m_uniform);
        else
            effects->UpdateEffectSweep(m_uniform);
    }
}

double CSpatialModelChain::CoefficientDensity(int k, double x)
{
    return m_model->LogCondDensity(k, x);
}

double CSpatialModelChain::CoefficientDensityAgainst(int k, double x, double level)
{
    return m_model->LogCondDensityAgainst(k, x, level);
}

void CSpatialModelChain::SetCoefficient(int k, double x)
{
    // Both sides take the value: the model evaluates the densities, while the base chain keeps its
    // own state, and updating only one would let them drift apart.
    m_model->SetCoefficient(k, x);
    CSpatialChain::SetCoefficient(k, x);
}

void CSpatialModelChain::DispersionStep(bool tuning, int t)
{
    // With record effects the dispersion is their precision, drawn directly, so tuning and t play
    // no part. The draw is copied back because PhiDataTerm reads m_taupsi. Models without record
    // effects take the slice step instead.
    if (CRecordEffectModel* effects = Effects()) {
        effects->DrawPrecision();
        m_taupsi = effects->GetDispersion();
        return;
    }
    SliceDispersionStep(tuning, t);
}

void CSpatialModelChain::PrepareDispersion()
{
    m_model->PrepareDispersion();
}

double CSpatialModelChain::DispersionDensity(double x) const
{
    return m_model->LogDispersionDensity(x);
}

void CSpatialModelChain::KeepDispersion(double x)
{
    m_taupsi = x;
    m_model->SetDispersion(x);
}

void CSpatialModelChain::EndModelTuning()
{
    if (CRecordEffectModel* effects = Effects())
        effects->EndEffectTuning();
}

// --- the normal model ------------------------------------------------------------

CSpatialNormalChain::CSpatialNormalChain(CRandomGenerator& gamma, CSliceUniformStream& uniform)
    : CSpatialModelChain(gamma, uniform, kTuningIterations)
{
    SetModel(std::make_unique<CNormalModel>());
}

double CSpatialNormalChain::PhiDataTerm(int i, double x) const
{
    const auto s = static_cast<size_t>(i);
    // x is the candidate for phi_i, so m_eta has to exclude the spatial effect. m_taupsi is a
    // variance here: y = 5, eta = 3, x = 1 and s2 = 2 give r = 1 and -0.25. Terms free of x are
    // dropped.
    const double r = m_block->y[s] - m_eta[s] - x;
    return -r * r / (2.0 * m_taupsi);
}

double CSpatialNormalChain::LogLikelihoodAt(const std::vector<double>& beta, double taupsi,
                                            const std::vector<double>& phi)
{
    // The means are rebuilt from the arguments instead of m_eta, so the result holds for any
    // parameter values, not just the chain's current state. taupsi must be above 0 for the
    // logarithm and the division.
    double squares = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        double mean = phi[s];
        for (int k = 0; k < m_k; ++k)
            mean += m_block->columns[static_cast<size_t>(k)][s] * beta[static_cast<size_t>(k)];
        const double r = m_block->y[s] - mean;
        squares += r * r;
    }
    return -(m_n / 2.0) * std::log(CNormalModel::kTwoPi * taupsi) - squares / (2.0 * taupsi);
}

// --- the Poisson-lognormal model ---------------------------------------------------

CSpatialLognormalChain::CSpatialLognormalChain(CRandomGenerator& gamma, CSliceUniformStream& uniform)
    : CSpatialModelChain(gamma, uniform, kTuningIterations)
{
    // Made in the constructor's body because m_pool, a member of this class, does not exist until
    // the base class has been constructed.
    SetModel(std::make_unique<CLognormalModel>(gamma, m_pool));
}

double CSpatialLognormalChain::PhiDataTerm(int i, double x) const
{
    const auto s = static_cast<size_t>(i);
    // The log-rate stands where the normal model has y, and m_taupsi is a precision, so it
    // multiplies: theta = 2, eta = 1, x = 0.5 and tau = 4 give e = 0.5 and -0.5.
    const double e = m_model->RecordEffects()->GetEffect(i) - m_eta[s] - x;
    return -0.5 * m_taupsi * e * e;
}

// --- the binomial logit model --------------------------------------------------------

CSpatialLogitChain::CSpatialLogitChain(CRandomGenerator& gamma, CSliceUniformStream& uniform)
    : CSpatialModelChain(gamma, uniform, kTuningIterations)
{
    SetModel(std::make_unique<COverdispersedLogitModel>(gamma, m_pool, true));
}

void CSpatialLogitChain::DispersionStep(bool tuning, int t)
{
    // The base step leaves the fresh draw in m_taupsi; KeepDispersion then stores the shifted
    // value in both chain and model. A draw of 0.50 becomes 0.51.
    CSpatialModelChain::DispersionStep(tuning, t);
    KeepDispersion(0.01 + m_taupsi);
}

double CSpatialLogitChain::PhiDataTerm(int i, double x) const
{
    const auto s = static_cast<size_t>(i);
    // The Bernoulli log-likelihood as a function of x, without the terms that do not depend on it.
    // With y = 1 and eta, eps and x all 0 it is -ln 2, about -0.693.
    return m_block->y[s] * x - LogOnePlusExp(m_eta[s] + m_model->RecordEffects()->GetEffect(i) + x);
}

// --- the Conway-Maxwell Poisson model ------------------------------------------------

CSpatialComPoissonChain::CSpatialComPoissonChain(CRandomGenerator& gamma, CSliceUniformStream& uniform)
    : CSpatialModelChain(gamma, uniform, kTuningIterations)
{
    SetModel(std::make_unique<CComPoissonModel>(m_pool));
}

double CSpatialComPoissonChain::PhiDataTerm(int i, double x) const
{
    // A nu of 0 or below lies outside its own slice and is never kept.
    const auto s = static_cast<size_t>(i);
    // The normaliser is set up again only when nu has changed, so successive records under the
    // same nu share it. It is mutable because this method is const.
    if (m_normaliser.GetNu() != m_taupsi)
        m_normaliser.SetNu(m_taupsi);
    // The factorial term is left out, being free of x. At nu = 1 this is the Poisson form y x -
    // e^(eta + x).
    return m_taupsi * m_block->y[s] * x - m_normaliser.LogS(m_eta[s] + x);
}
