#!/usr/bin/Rscript
# The spatial binomial logit and the spatial Conway-Maxwell Poisson
# regressions in JAGS (r-cran-rjags), on the records of
# tests/routines/spatialregression/fixtures/spatial_variants_100.csv (written
# by spatial_variants_reference.py data), CAR and SAR effects over negative
# exponential weights (alpha -1 per mile), with the routine's precision
# phi[1:n] ~ dmnorm(zero[], tauphi * Q), Q = D - rho W (CAR) or
# (D - rho W)^2 (SAR), rho ~ dunif(0, 1), the coefficients flat
# (dnorm(0, 1e-6)):
#
#   logit (all 100 records, HIT):
#     HIT[i] ~ dbern(p[i]), logit(p[i]) <- inprod(X[i,], b) + phi[i] + eps[i],
#     eps[i] ~ dnorm(0, tau).
#     The routine draws tau as 0.01 plus the Gibbs draw
#     Gamma(n/2 + 0.01, sum eps^2 / 2 + 0.01), and tauphi as 0.01 plus
#     Gamma(n/2 + 0.01, phi'Q phi / 2 + 0.01). No prior has these
#     conditionals: a shifted draw is not the conditional of any prior. The
#     nearest JAGS says is the Gamma(0.01, 0.01) prior cut at 0.01,
#     tau ~ dgamma(0.01, 0.01) T(0.01, ) (the same for tauphi), whose
#     conditional is the same Gamma draw kept above 0.01 instead of moved up
#     by 0.01: the two agree while the draws are well above 0.01. (Shifting
#     the prior instead, tau <- 0.01 + tau0, puts a density that grows
#     without bound at 0.01 and JAGS's chains stay there; without any bound
#     they run off to tau near 0 with coefficients in the hundreds.)
#
#   Conway-Maxwell Poisson (fixtures/spatial_compois_60.csv, written by this
#   script's "data" run: the locations and X1, X2 of the first 60 records,
#   COUNT drawn from the model with nu = 1.5, b = (0.5, 0.6, -0.4) and the
#   smooth effect phi = 0.6 sin(0.7 X) cos(0.7 Y)):
#     the zeros trick, zeros[i] ~ dpois(C - loglik[i]) with
#     loglik[i] = nu (COUNT[i] eta[i] - ln COUNT[i]!) - ln S[i],
#     eta[i] = inprod(X[i,], b) + phi[i],
#     S[i] = sum over m = 0 .. 100 of exp(nu (m eta[i] - ln m!)),
#     nu ~ dgamma(0.01, 0.01), tauphi ~ dgamma(0.01, 0.01): the routine's
#     model and priors (its normaliser sums every term to 1e-17 of the sum;
#     the counts here are at most 6, and the terms beyond m = 100 are
#     below e^-200 at the held nu).
#
# Neither model has posterior means to compare with these priors:
# - logit: with flat coefficients tau piles up against its floor (a smaller
#   tau widens the coefficients' scale, and the flat prior gives that room
#   the more weight): the "free" run reaches tau 0.01 with coefficients of 5
#   to 9 within a few thousand iterations;
# - Conway-Maxwell Poisson: with flat coefficients and nu Gamma(0.01, 0.01)
#   the posterior is improper (as nu goes to 0 with nu b fixed the model
#   tends to the geometric one, whose likelihood stays finite, and the flat
#   prior weighs that ridge by nu^-k): the "free" run goes to nu near 0.005
#   with coefficients near -100.
# The "held" runs hold the dispersion at one value (tau 4, nu 1.5, given as
# data), which the tests do with the routines' chains: every other step of
# the chains is compared there.
#
# Prints for each run the posterior means, standard deviations, Monte Carlo
# errors (sd / sqrt(effective size)) and effective sizes of b, the
# dispersion when drawn, tauphi and rho from ITER kept draws after 1,000 of
# adaptation and 4,000 of burn-in. The held values are kept in
# tests/routines/spatialregression/SpatialVariantsTest.cpp (logit 6,000
# kept draws, Conway-Maxwell Poisson 20,000; about 10 and 25 minutes on a
# loaded machine).
# Run: Rscript tools/verify/spatial_logit_compois_jags.R [logit|compois] [CAR|SAR] [held|free] [ITER]
#      Rscript tools/verify/spatial_logit_compois_jags.R data
# (no arguments: the three held runs as the tests keep them, then the two
# free ones with 2,000 kept draws).
suppressMessages(library(rjags))
suppressMessages(library(coda))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
all_records <- read.csv(file.path(here, "..", "..", "tests", "routines", "spatialregression", "fixtures",
                                  "spatial_variants_100.csv"))

source(file.path(here, "spatial_logit_compois_models.R"))

# The dispersion held by the "held" runs (the tests hold the chains' at the same values).
held_tau <- 4
held_nu <- 1.5
set.seed(20261215)
trailing <- commandArgs(trailingOnly = TRUE)
compois_path <- file.path(here, "..", "..", "tests", "routines", "spatialregression", "fixtures",
                          "spatial_compois_60.csv")
if (length(trailing) == 1 && trailing[1] == "data") {
  data <- all_records[1:60, c("ID", "X", "Y", "X1", "X2")]
  eta <- 0.5 + 0.6 * data$X1 - 0.4 * data$X2 + 0.6 * sin(0.7 * data$X) * cos(0.7 * data$Y)
  nu <- 1.5
  data$COUNT <- sapply(eta, function(e) {
    w <- nu * ((0:100) * e - lfactorial(0:100))
    sample(0:100, 1, prob = exp(w - max(w)))
  })
  write.csv(data[, c("ID", "X", "Y", "COUNT", "X1", "X2")], compois_path, row.names = FALSE, quote = FALSE)
  quit(status = 0)
}
runs <- if (length(trailing) >= 3) list(c(trailing[1:3], if (length(trailing) >= 4) trailing[4] else "6000")) else
  list(c("logit", "CAR", "held", "6000"), c("logit", "SAR", "held", "6000"), c("compois", "CAR", "held", "20000"),
       c("logit", "CAR", "free", "2000"), c("compois", "CAR", "free", "2000"))
for (run in runs) {
  kept <- as.integer(run[4])
  kind <- run[1]
  form <- run[2]
  held <- run[3] == "held"
  data <- if (kind == "logit") all_records else read.csv(compois_path)
  given <- inputs(data, kind, if (!held) NULL else if (kind == "logit") held_tau else held_nu)
  jd <- given$jd
  inits <- given$inits
  dispersion <- given$dispersion
  m <- jags.model(textConnection(model(form, kind, held)), data = jd, inits = inits, n.adapt = 1000, quiet = TRUE)
  update(m, 4000, progress.bar = "none")
  monitored <- c("b", if (held) NULL else dispersion, "tauphi", "rho")
  started <- proc.time()[["elapsed"]]
  samples <- coda.samples(m, monitored, n.iter = kept, progress.bar = "none")
  seconds <- proc.time()[["elapsed"]] - started
  draws <- as.matrix(samples)
  ess <- effectiveSize(samples)
  cat(kind, form, if (held) paste(dispersion, "held at", jd[[dispersion]]) else paste(dispersion, "drawn"),
      "records", given$n, "iterations", nrow(draws), sprintf("(%.1f s)", seconds), "\n")
  for (p in c("b[1]", "b[2]", "b[3]", if (held) NULL else dispersion, "tauphi", "rho"))
    cat(sprintf("  %-7s mean %.6f  sd %.6f  mc error %.6f  ess %.0f\n", p, mean(draws[, p]), sd(draws[, p]),
                sd(draws[, p]) / sqrt(ess[p]), ess[p]))
}
