# The Poisson-Gamma chain in JAGS on a block written by
# bench_mcmc_regression --export: record i's count is Poisson with mean
# lambda_i, lambda_i Gamma with shape phi and rate phi exp(-x_i . b); the
# coefficients have a flat prior (a normal of precision 1e-6 here), phi a
# Gamma(0.01, 0.01) prior; 500 adaptation and 5,000 iterations, the first
# 1,000 burned in, as the benchmark's chain. Sourced by poisson_gamma_jags.R
# and mcmc_ess.R (and, with the zones' counts and covariates given, by
# tripgen_mcmc_ess.R); returns the kept draws (columns b[1] .. b[K], phi) and
# the chain's seconds. Loads what the effective-samples scripts use too
# (coda, MCMCpack).
suppressMessages({
  library(rjags)
  library(coda)
  library(MCMCpack)
})

# Any JAGS model run as the benchmarks' chains run: 500 adaptation and 5,000
# iterations from the starting values given, the last 4,000 kept.
JagsChain <- function(text, data, inits, monitors) {
  set.seed(20261213)
  start <- proc.time()[["elapsed"]]
  model <- jags.model(textConnection(text), data = data,
                      inits = c(inits, list(.RNG.name = "base::Mersenne-Twister", .RNG.seed = 1)),
                      n.adapt = 500, quiet = TRUE)
  samples <- coda.samples(model, monitors, n.iter = 5000, progress.bar = "none")
  seconds <- proc.time()[["elapsed"]] - start
  list(kept = as.matrix(samples)[1001:5000, ], seconds = seconds)
}

PoissonGammaJags <- function(d, y = d$y, X = cbind(1, as.matrix(d[, c("x1", "x2", "x3", "x4")]))) {
  text <- "model {
    for (i in 1:N) { lambda[i] ~ dgamma(phi, phi * exp(-inprod(X[i,], b)))
                     y[i] ~ dpois(lambda[i]) }
    for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
    phi ~ dgamma(0.01, 0.01) }"
  JagsChain(text, list(y = y, X = X, N = nrow(X), K = ncol(X)), list(b = rep(0, ncol(X)), phi = 1), c("b", "phi"))
}
