#pragma once
// The logit model of the regression: the 0/1 dependent y_i is an event with
// probability p_i = e^eta_i / (1 + e^eta_i), eta_i = x_i . b. The
// coefficients have a flat prior; there is no dispersion and there are no
// latent values. Dependent values other than 0 and 1 enter the density as
// they are. The exposure values never enter the model.
#include <vector>

#include "routines/regression/DensityPool.h"
#include "routines/regression/LinearChainModel.h"
#include "routines/regression/McmcSampler.h"

// ln(1 + e^eta) without overflow: eta + log1p(e^-eta) for eta > 0.
double LogOnePlusExp(double eta);

class CLogitModel : public CLinearChainModel {
public:
    explicit CLogitModel(CDensityPool& pool);

    // Takes the block (copied) and computes sum_i x_ji y_i of each column.
    void SetBlock(const CMcmcBlock& block) override;

    // v sum_i x_ji y_i - sum_i ln(1 + e^eta_i) with b_j = v.
    double LogCondDensity(int j, double v) override;
    void SetCoefficient(int j, double v) override;
    bool HasDispersion() const override { return false; }
    double GetDispersion() const override { return 1.0; }
    void SetDispersion(double) override {}
    void PrepareDispersion() override {}
    double LogDispersionDensity(double) const override { return 0.0; }
    // sum_i [y_i eta_i - ln(1 + e^eta_i)] over the block.
    double LogLikelihood() override;

private:
    static double CoefficientChunk(const void* context, int begin, int end);
    static double LikelihoodChunk(const void* context, int begin, int end);

    CDensityPool& m_pool;
    // sum_i x_ji y_i of each column.
    std::vector<double> m_xy;
    int m_passColumn = 0;
    double m_passShift = 0.0;
};

// The statistics of a logit fit at given linear predictors over all records:
// sum [y eta - ln(1 + e^eta)], the deviance (records with y = 0 add
// 2 ln(1 + e^eta), with y = 1 2 ln(1 + e^-eta), others nothing).
double LogitLogLikelihood(const std::vector<double>& y, const std::vector<double>& eta);
double LogitDeviance(const std::vector<double>& y, const std::vector<double>& eta);
// sum (y - p)^2 / (p (1 - p)) over the records with 0 < p < 1.
double LogitPearson(const std::vector<double>& y, const std::vector<double>& p);
