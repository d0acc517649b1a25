#pragma once
// Exponentials of whole arrays for the density passes of the Markov chain
// Monte Carlo models: the same values bit for bit as SafeExp of each value
// (data/statistics/Distributions.h). Where the processor has AVX2 and FMA
// (where the C library's exponential is its FMA form), four values at a
// time by that form's own steps and table; elsewhere, and for the values
// that form treats apart (|x| < 2^-54, |x| >= 512, not a number), SafeExp of
// each value. The vectorised form is used only after it has reproduced the
// library's exponential on a set of values spread over its range.

// out[i] = SafeExp(in[i]) for i < n; out may be in.
void SafeExpArray(const double* in, double* out, int n);

// Whether SafeExpArray runs four values at a time here.
bool VectorSafeExpInUse();
