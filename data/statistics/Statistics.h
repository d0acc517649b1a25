#pragma once
// The statistics function library shared by the routines: random deviates,
// sorts and index sorts, critical values and significance classes of the t,
// normal and chi-square distributions, F and t probabilities, a simple linear
// regression, sample summaries and percentiles, and the convergence
// diagnostics of Markov chain Monte Carlo chains.
//
// The functions work on caller-owned arrays of doubles (pointer and count).
// Apart from the shared stream of UniformDeviate / ExponentialDeviate /
// NormalDeviate (guarded by one lock) they keep no state and may be called from
// any thread.
#include "data/statistics/Distributions.h"
#include "data/statistics/McmcDiagnostics.h"
#include "data/statistics/Random.h"
#include "data/statistics/Samples.h"
#include "data/statistics/Sorting.h"
