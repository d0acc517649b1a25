# The record-effect regressions by Markov chain Monte Carlo against JAGS and
# lme4 (tests in tests/routines/regression/McmcEffectsTest.cpp):
# - the Poisson-lognormal model of fixtures/lognormal_1000.csv
#   (theta[i] ~ dnorm(inprod(X[i,], b), tau), y[i] ~ dpois(E[i] * exp(theta[i])),
#   b[k] ~ dnorm(0, 1.0E-6), tau ~ dgamma(0.01, 0.01)): posterior means of b
#   and tau with their MC errors (coda::batchSE, batches of 100); glmer(y ~ x1 + x2 + (1|obs),
#   family = poisson, offset = log(e)) for b and 1 / tau roughly;
# - the overdispersed logit of fixtures/odlogit_2000.csv
#   (logit(p[i]) <- inprod(X[i,], b) + eps[i], eps[i] ~ dnorm(0, tau),
#   y[i] ~ dbern(p[i])): posterior means of b; glm(family = binomial) signs.
#   tau is barely identified by 0/1 outcomes and the coefficients' scale
#   follows it: the tests take b within one JAGS posterior standard deviation
#   and three combined MC errors.
# Needs r-cran-rjags (with jags), r-cran-coda and r-cran-lme4.
# Run: Rscript tools/verify/mcmc_effects_reference.R (from the repository root)
suppressMessages({
  library(rjags)
  library(coda)
  library(lme4)
})
fixtures <- "tests/routines/regression/fixtures"
set.seed(20261213)

summarise <- function(samples, names) {
  m <- as.matrix(samples)
  se <- batchSE(mcmc(m[, names, drop = FALSE]), batchSize = 100)
  for (n in names) {
    cat(sprintf("  %-6s mean %.6f sd %.6f batchSE %.6f\n", n, mean(m[, n]), sd(m[, n]), se[[n]]))
  }
}

ln <- read.csv(file.path(fixtures, "lognormal_1000.csv"))
X <- cbind(1, ln$x1, ln$x2)
lognormal <- "model {
  for (i in 1:N) {
    theta[i] ~ dnorm(inprod(X[i,], b), tau)
    y[i] ~ dpois(E[i] * exp(theta[i]))
  }
  for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
  tau ~ dgamma(0.01, 0.01)
}"
model <- jags.model(textConnection(lognormal), data = list(y = ln$y, X = X, E = ln$e, N = nrow(X), K = 3),
                    inits = list(.RNG.name = "base::Mersenne-Twister", .RNG.seed = 1), quiet = TRUE)
update(model, 1000)
samples <- coda.samples(model, c("b", "tau"), n.iter = 10000)
cat("lognormal JAGS (1,000 burn-in, 10,000 kept)\n")
summarise(samples[[1]], c("b[1]", "b[2]", "b[3]", "tau"))
obs <- factor(seq_len(nrow(ln)))
fit <- glmer(y ~ x1 + x2 + (1 | obs), family = poisson, offset = log(e), data = ln)
cat("lognormal glmer b", sprintf("%.6f", fixef(fit)), " se", sprintf("%.6f", sqrt(diag(as.matrix(vcov(fit))))),
    " 1/tau", sprintf("%.6f", as.numeric(VarCorr(fit)$obs)), "\n")

od <- read.csv(file.path(fixtures, "odlogit_2000.csv"))
X <- cbind(1, od$x1, od$x2)
overdispersed <- "model {
  for (i in 1:N) {
    logit(p[i]) <- inprod(X[i,], b) + eps[i]
    eps[i] ~ dnorm(0, tau)
    y[i] ~ dbern(p[i])
  }
  for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
  tau ~ dgamma(0.01, 0.01)
}"
model <- jags.model(textConnection(overdispersed), data = list(y = od$y, X = X, N = nrow(X), K = 3),
                    inits = list(.RNG.name = "base::Mersenne-Twister", .RNG.seed = 2), quiet = TRUE)
update(model, 1000)
samples <- coda.samples(model, c("b", "tau"), n.iter = 10000)
cat("overdispersed logit JAGS (1,000 burn-in, 10,000 kept; tau follows its prior)\n")
summarise(samples[[1]], c("b[1]", "b[2]", "b[3]", "tau"))
g <- glm(y ~ x1 + x2, data = od, family = binomial)
cat("overdispersed glm b", sprintf("%.6f", coef(g)), "\n")
