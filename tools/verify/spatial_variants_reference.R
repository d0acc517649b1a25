#!/usr/bin/Rscript
# The spatial normal and spatial Poisson-lognormal regressions in JAGS
# (r-cran-rjags) on the 100 records of
# tests/routines/spatialregression/fixtures/spatial_variants_100.csv (written
# by spatial_variants_reference.py data), CAR and SAR effects over negative
# exponential weights (alpha -1 per mile), with the routine's precision
# phi[1:n] ~ dmnorm(zero[], tauphi * Q), Q = D - rho W (CAR) or
# (D - rho W)^2 (SAR):
#   normal:    VALUE[i] ~ dnorm(inprod(X[i,], b) + phi[i], 1 / sigma2),
#              sigma2 ~ dgamma(0.01, 0.01), b[k] ~ dnorm(0, 0.001);
#   lognormal: theta[i] ~ dnorm(inprod(X[i,], b) + phi[i], tau),
#              COUNT[i] ~ dpois(exp(theta[i])), b flat (dnorm(0, 1e-6)),
#              tau ~ dgamma(0.01, 0.01);
#   logit:     HIT[i] ~ dbern(p[i]), logit(p[i]) <- inprod(X[i,], b) + phi[i] + eps[i],
#              eps[i] ~ dnorm(0, tau), b flat, tau ~ dgamma(0.01, 0.01) (the
#              routine's tau and tauphi are 0.01 plus their draws, which JAGS
#              cannot say; tau of a 0/1 record effect is not identified, and
#              JAGS's chains of this model run off to tau near 0 with
#              coefficients in the hundreds, so the tests compare the logit
#              with the simulation's coefficients instead);
# tauphi ~ dgamma(0.01, 0.01), rho ~ dunif(0, 1). The normal model's long
# chains drift into the region where sigma2 is near 0 and phi takes up the
# errors (its prior density grows without bound at 0); the tests compare its
# coefficients with spautolm's instead. Prints the posterior means
# of b, sigma2 or tau, tauphi and rho with their Monte Carlo errors
# (sd / sqrt(effective size)) and effective sizes, from ITER kept draws
# after 4,000 of burn-in, and the maximum-likelihood coefficients of
# spatialreg::spautolm (CAR and SAR families, the same weights as a general
# matrix) for the normal model.
# Run: Rscript tools/verify/spatial_variants_reference.R [normal|lognormal] [CAR|SAR] [ITER]
# (no arguments: all four models with 40,000 kept draws, then spautolm).
suppressMessages(library(rjags))
suppressMessages(library(coda))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- read.csv(file.path(here, "..", "..", "tests", "routines", "spatialregression", "fixtures",
                           "spatial_variants_100.csv"))
n <- nrow(data)
xy <- as.matrix(data[, c("X", "Y")])
d <- as.matrix(dist(xy))
d[d == 0] <- 0.005
W <- exp(-1 * d)
diag(W) <- 0
s <- rowSums(W)
D <- diag(s)
X <- cbind(1, data$X1, data$X2)

model <- function(form, kind) {
  precision <- if (form == "CAR") "Omega[1:n, 1:n] <- tauphi * (D[, ] - rho * W[, ])" else
    "B[1:n, 1:n] <- D[, ] - rho * W[, ]\n  Omega[1:n, 1:n] <- tauphi * (B[, ] %*% B[, ])"
  likelihood <- if (kind == "normal") "
    y[i] ~ dnorm(inprod(X[i, ], b) + phi[i], 1 / sigma2)" else if (kind == "lognormal") "
    theta[i] ~ dnorm(inprod(X[i, ], b) + phi[i], tau)
    y[i] ~ dpois(exp(theta[i]))" else "
    eps[i] ~ dnorm(0, tau)
    logit(p[i]) <- inprod(X[i, ], b) + phi[i] + eps[i]
    y[i] ~ dbern(p[i])"
  priors <- if (kind == "normal") "
  for (k in 1:K) { b[k] ~ dnorm(0, 0.001) }
  sigma2 ~ dgamma(0.01, 0.01)" else "
  for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
  tau ~ dgamma(0.01, 0.01)"
  paste0("model {
  for (i in 1:n) {", likelihood, "
  }
  ", precision, "
  phi[1:n] ~ dmnorm(zero[], Omega[, ])", priors, "
  tauphi ~ dgamma(0.01, 0.01)
  rho ~ dunif(0, 1)
}")
}

set.seed(20261214)
trailing <- commandArgs(trailingOnly = TRUE)
kinds <- if (length(trailing) >= 1) trailing[1] else c("normal", "lognormal")
forms <- if (length(trailing) >= 2) trailing[2] else c("CAR", "SAR")
kept <- if (length(trailing) >= 3) as.integer(trailing[3]) else 40000
for (kind in kinds) {
  for (form in forms) {
    y <- if (kind == "normal") data$VALUE else if (kind == "lognormal") data$COUNT else data$HIT
    jd <- list(y = y, X = X, n = n, K = 3, D = D, W = W, zero = rep(0, n))
    inits <- list(b = c(0, 0, 0), tauphi = 1, rho = 0.5, phi = rep(0, n),
                  .RNG.name = "base::Mersenne-Twister", .RNG.seed = 11)
    if (kind == "normal") inits$sigma2 <- 1 else inits$tau <- 1
    m <- jags.model(textConnection(model(form, kind)), data = jd, inits = inits, n.adapt = 1000, quiet = TRUE)
    update(m, 4000, progress.bar = "none")
    dispersion <- if (kind == "normal") "sigma2" else "tau"
    monitored <- c("b", dispersion, "tauphi", "rho")
    samples <- coda.samples(m, monitored, n.iter = kept, progress.bar = "none")
    all <- as.matrix(samples)
    ess <- effectiveSize(samples)
    cat(kind, form, "iterations", nrow(all), "\n")
    for (p in c("b[1]", "b[2]", "b[3]", dispersion, "tauphi", "rho"))
      cat(sprintf("  %-7s mean %.6f  sd %.6f  mc error %.6f  ess %.0f\n", p, mean(all[, p]), sd(all[, p]),
                  sd(all[, p]) / sqrt(ess[p]), ess[p]))
  }
}

if (length(trailing) == 0 && requireNamespace("spatialreg", quietly = TRUE)) {
  suppressMessages(library(spdep))
  listw <- mat2listw(W, style = "M")
  for (family in c("CAR", "SAR")) {
    fit <- spatialreg::spautolm(VALUE ~ X1 + X2, data = data, listw = listw, family = family)
    cat("spautolm", family, "coefficients", sprintf("%.6f", coef(fit)[1:3]), " lambda", sprintf("%.6f", fit$lambda),
        "\n")
  }
}
