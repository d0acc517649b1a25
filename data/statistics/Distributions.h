#pragma once
// Critical values and significance classes of the t, normal and chi-square
// distributions, F and t probabilities and the special functions they use.
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- critical values

// Critical value of Student's t for a one-tailed alpha (levels 0.1, 0.05, 0.025,
// 0.01, 0.005, 0.0005; alpha picks the largest level not above it). 0 when
// alpha >= 0.5 or df <= 0; below 0.0005: 3.837170839 down to 0.0001 and
// 4.441562652 below that.
double TCriticalValue(int df, double alpha);

// TCriticalValue(df, alpha / 2).
double TCriticalValueTwoTailed(int df, double alpha);

// Standard normal quantile of the class boundary at or above p
// (3.7190 for p <= 0.0001 down to -3.0902 above 0.99).
double ProbabilityClassValue(double p);

// Two-tailed significance level of a normal z: 1 below 1.6449, then 0.1, 0.05,
// 0.01 and 0.001.
double NormalSignificance(double z);

// Significance level of |z| against the normal thresholds (one- or two-tailed):
// 0.1, 0.05, 0.01, 0.001 or 0.0001; 0 when not significant at 0.1.
double PValueClass(double z, bool oneTailed);

// Significance level of a chi-square value with one degree of freedom: 0.1,
// 0.05, 0.025, 0.01, 0.001, 0.0001 or 0.00001; 0 when not significant at 0.1.
double LookupSortedTable(double x);

// Two-tailed significance class of t with df degrees of freedom: 1 (not
// significant at 0.2), 0.2, 0.1, 0.05, 0.02, 0.01 or 0.001. 1 when df < 1.
double TSignificance(int df, double t);

// Significance class of a chi-square value with k degrees of freedom (k capped
// at 16, below 1 taken as 1): 1, 0.1, 0.05, 0.01, 0.001 or 0.0001.
double DfTableSignificance(int k, double x);

// Upper-tail probability P(X > x) of the chi-square distribution with df
// degrees of freedom (the regularised upper incomplete gamma function
// Q(df / 2, x / 2), relative error below 1e-12). 1 for x <= 0; NaN for a NaN x
// or df < 1.
double ChiSquareUpperTail(double df, double x);

// Significance class of a chi-square value at the actual df, with the levels
// of DfTableSignificance: 1 (p >= 0.1), 0.1, 0.05, 0.01, 0.001 or 0.0001
// (p < 0.0001). 1 for a NaN x or df < 1.
double ChiSquareSignificance(double df, double x);

// ---------------------------------------------------------------- distributions

// P(X <= F) for the F distribution with integer degrees of freedom (exact finite
// series). 0 for F <= 0 or degrees of freedom below 1.
double FTailProbability(int df1, int df2, double F);

// P(|T| <= |t|) for Student's t with df degrees of freedom: one minus the
// two-tailed p-value.
double TTwoTailedProbability(int df, double t);

// Standard normal distribution function (absolute error below 1e-7).
double NormalCdf(double x);

// Error function (Abramowitz and Stegun 7.1.26, absolute error below 1.5e-7);
// odd in x.
double Erf(double x);

// ln Gamma(x) for x > 0 (Lanczos series); x is taken in single precision.
double LogGamma(double x);

// exp(x) with the argument limited to -700 .. 700 (0 below -700).
double SafeExp(double x);

// n! (1 for n < 1); saturates at INT32_MAX above 12!, which is the largest
// factorial a 32-bit integer holds.
std::int32_t Factorial(int n);
