#pragma once
// Convergence diagnostics of Markov chain Monte Carlo chains.
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- MCMC diagnostics

// The missing-value mark of the chain diagnostics.
inline constexpr double kMissingDiagnostic = 9999.0;

// Batch-means standard error of the chain's mean (batches of trunc(sqrt(n))
// values). out and the result are kMissingDiagnostic for n < 4.
double BatchMeansError(int n, const double* chain, double& out);

// Scale reduction factor of the chain cut into k batches of trunc(n / k)
// values. out and the result are kMissingDiagnostic when k < 2, a batch holds
// fewer than 2 values or the within-batch variance is 0.
double ScaleReductionFactor(int n, const double* chain, double& out, int k);
