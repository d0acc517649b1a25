#!/usr/bin/Rscript
# The spatial Poisson-Gamma regression in JAGS (r-cran-rjags) on the 100
# simulated records of tests/routines/spatialregression/fixtures/spatial_100.csv
# (written by spatial_reference.py data): CAR and SAR effects over negative
# exponential weights (alpha -1 per mile). Prints the posterior means of the
# coefficients, taupsi, tauphi and rho with their Monte Carlo errors
# (sd / sqrt(effective size), every effective size at least 400), for a
# comparison with the routine's posterior means on the same records.
# Run: Rscript tools/verify/spatial_jags.R [draws]
# With a number of draws, that many are kept (no lengthening until every
# effective size reaches 400: the precisions mix slowly, and the loop may
# not end within hours).
suppressMessages(library(rjags))
suppressMessages(library(coda))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- read.csv(file.path(here, "..", "..", "tests", "routines", "spatialregression", "fixtures", "spatial_100.csv"))
n <- nrow(data)
xy <- as.matrix(data[, c("X", "Y")])
d <- as.matrix(dist(xy))
d[d == 0] <- 0.005
W <- exp(-1 * d)
diag(W) <- 0
s <- rowSums(W)
D <- diag(s)
X <- cbind(1, data$X1, data$X2)

model <- function(form) {
  precision <- if (form == "CAR") "Omega[1:n, 1:n] <- tauphi * (D[, ] - rho * W[, ])" else
    "B[1:n, 1:n] <- D[, ] - rho * W[, ]\n  Omega[1:n, 1:n] <- tauphi * (t(B[, ]) %*% B[, ])"
  paste0("model {
  for (i in 1:n) {
    y[i] ~ dpois(E[i] * lam[i])
    lam[i] ~ dgamma(taupsi, taupsi / mu[i])
    log(mu[i]) <- inprod(X[i, ], b) + phi[i]
  }
  ", precision, "
  phi[1:n] ~ dmnorm(zero[], Omega[, ])
  for (k in 1:K) {
    b[k] ~ dnorm(0, 1.0E-6)
  }
  taupsi ~ dgamma(0.01, 0.01)
  tauphi ~ dgamma(0.01, 0.01)
  rho ~ dunif(0, 1)
}")
}

args <- commandArgs(trailingOnly = TRUE)
fixed <- if (length(args) > 0) as.integer(args[1]) else NA
set.seed(20261213)
for (form in c("CAR", "SAR")) {
  jd <- list(y = data$CRIMES, E = rep(1, n), X = X, n = n, K = 3, D = D, W = W, zero = rep(0, n))
  inits <- list(b = c(0, 0, 0), taupsi = 1, tauphi = 1, rho = 0.5, phi = rep(0, n),
                .RNG.name = "base::Mersenne-Twister", .RNG.seed = 7)
  m <- jags.model(textConnection(model(form)), data = jd, inits = inits, n.adapt = 1000, quiet = TRUE)
  update(m, 4000, progress.bar = "none")
  monitored <- c("b", "taupsi", "tauphi", "rho")
  samples <- coda.samples(m, monitored, n.iter = if (is.na(fixed)) 20000 else fixed, progress.bar = "none")
  while (is.na(fixed) && min(effectiveSize(samples)) < 400) {
    more <- coda.samples(m, monitored, n.iter = 20000, progress.bar = "none")
    samples <- mcmc.list(mcmc(rbind(as.matrix(samples), as.matrix(more))))
  }
  all <- as.matrix(samples)
  ess <- effectiveSize(samples)
  cat(form, "iterations", nrow(all), "\n")
  for (p in c("b[1]", "b[2]", "b[3]", "taupsi", "tauphi", "rho"))
    cat(sprintf("  %-7s mean %.6f  sd %.6f  mc error %.6f  ess %.0f\n", p, mean(all[, p]), sd(all[, p]),
                sd(all[, p]) / sqrt(ess[p]), ess[p]))
}
