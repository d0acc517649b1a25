#pragma once
// The report of the spatial regressions after their last block: the model
// lines, the likelihood statistics, the error estimates, the dispersion
// tests, the condition numbers and the table of the coefficients and the
// spatial components, with the percentiles when expanded.
#include <array>
#include <string>
#include <vector>

#include "routines/common/RegressionModelSettings.h"
#include "routines/common/SpatialRegParams.h"
#include "routines/regression/McmcSummary.h"

struct CSpatialReportInput {
    std::string modelName;   // "Poisson-Gamma-CAR"
    std::string decayName;   // "Negative exponential"
    int decay = SR_DECAY_NEGATIVE_EXPONENTIAL;
    SpatialTerm form = SpatialTerm::Car;
    int iterations = 0;
    int burnIn = 0;
    int blockSize = 0;
    int blocks = 1;
    double averageBlockSize = 0.0;
    double dic = 0.0;
    CCountFit fit;           // at the posterior means, over the N valid records
    double taupsi = 0.0;     // the posterior mean of taupsi
    double conditionDistance = 0.0;
    double conditionCD = 0.0;
    int coefficientDf = 0;   // N - ncoef - 1
    double adjustment = 1.0; // sqrt(T / (S N))
    bool exposure = false;
    std::string exposureName;
    // The coefficients (intercept first), then the slots taupsi.. in the
    // order: coefficients, mean effect, rho, tauphi.
    std::vector<CCoefficientRow> coefficients;
    std::vector<std::array<double, 11>> coefficientPercentiles;
    CCoefficientRow meanPhi, rho, tauphi;
    std::array<double, 11> meanPhiPercentiles{}, rhoPercentiles{}, tauphiPercentiles{};
    double alpha = 0.0;
    std::string alphaUnitName;
    double searchDistance = 0.0;
    std::string searchUnitName;
    bool expanded = false;
    // The normal model: an R square line, no deviance or Pearson lines, no
    // dispersion tests and no condition numbers.
    bool normal = false;
    double rSquare = 0.0;
    // The binomial logit: no DIC, no dispersion multiplier lines, and an
    // "Odds Ratio" column (exp of the mean) on every row of the table.
    bool logit = false;
    // The Conway-Maxwell Poisson: " Df:" and the run's lines, the model's
    // lines, then the table alone (no likelihood, error or dispersion
    // sections, no condition numbers).
    bool comPoisson = false;
};

std::vector<std::string> SpatialReportLines(const CSpatialReportInput& input);
