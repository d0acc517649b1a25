# The peer of bench/bench_mcmc_effects: JAGS on the Poisson-lognormal and the
# overdispersed logit models of the same kind of data (N = 2,000, the
# intercept and three uniform covariates on [-1, 1], coefficients 0.5, 0.8,
# -0.6, 0.3, a normal effect of standard deviation 0.5), 5,500 iterations
# (500 adaptation, 5,000 sampled), timed together; prints iterations per
# second. Run in the same session as the benchmark:
#   Rscript tools/bench/mcmc_effects_jags.R
suppressMessages(library(rjags))
set.seed(20261213)
n <- 2000
X <- cbind(1, matrix(runif(3 * n, -1, 1), n, 3))
h <- as.vector(X %*% c(0.5, 0.8, -0.6, 0.3)) + rnorm(n, 0, 0.5)
models <- list(
  lognormal = list(text = "model {
    for (i in 1:N) { theta[i] ~ dnorm(inprod(X[i,], b), tau)
                     y[i] ~ dpois(exp(theta[i])) }
    for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
    tau ~ dgamma(0.01, 0.01) }", y = rpois(n, exp(h))),
  overdispersed = list(text = "model {
    for (i in 1:N) { logit(p[i]) <- inprod(X[i,], b) + eps[i]
                     eps[i] ~ dnorm(0, tau)
                     y[i] ~ dbern(p[i]) }
    for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
    tau ~ dgamma(0.01, 0.01) }", y = rbinom(n, 1, plogis(h))))
for (name in names(models)) {
  m <- models[[name]]
  start <- proc.time()[["elapsed"]]
  model <- jags.model(textConnection(m$text), data = list(y = m$y, X = X, N = n, K = 4), n.adapt = 500, quiet = TRUE)
  samples <- coda.samples(model, c("b", "tau"), n.iter = 5000)
  seconds <- proc.time()[["elapsed"]] - start
  cat(sprintf("%s: %.1f s, %.1f iterations/s\n", name, seconds, 5500 / seconds))
}
