# Effective samples per second of the trip-generation calibrations by Markov
# chain Monte Carlo (bench/bench_tripgen_mcmc --chain MODEL DRAWS) beside
# MCMCpack and JAGS on the same 2,000 zones x 5 covariates the benchmark
# writes to $TMPDIR, the same number of kept draws (4,000 after 1,000 burned
# in; JAGS 500 adaptation iterations where our chains tune for 500), coda's
# effectiveSize of every parameter of each chain. One peer per call, so that
# tripgen_mcmc_ess.sh can run ours and the peer in turn:
#   Rscript tools/bench/tripgen_mcmc_ess.R MODEL DRAWS SECONDS PEER
# MODEL: gamma (Poisson-Gamma), lognormal (Poisson-lognormal), normal.
# PEER: none (ours alone), jags (the same model and priors), negbin
# (MCMCnegbin: the same Poisson-Gamma model), poisson (MCMCpoisson: the
# Poisson model without the Gamma or lognormal factor, random-walk
# Metropolis) or regress (MCMCregress: the normal model, Gibbs, its own
# default priors). Prints one line per chain: seconds, the least effective
# sample size of the coefficients and its rate, the dispersion's, and each
# parameter's. Times are the chains' own (ours: the whole calibration).
file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(normalizePath(file)), "poisson_gamma_chain.R"))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 4) stop("usage: tripgen_mcmc_ess.R MODEL DRAWS SECONDS PEER")
model <- args[1]
peer <- args[4]
d <- read.csv(file.path(Sys.getenv("TMPDIR", "/tmp"), "zentrafel_bench_tripgen_mcmc.csv"))
coefficients <- paste0("b", 0:5)
X <- cbind(1, as.matrix(d[, paste0("x", 1:5)]))
y <- if (model == "normal") d$spend else d$trips
formula <- if (model == "normal") spend ~ x1 + x2 + x3 + x4 + x5 else trips ~ x1 + x2 + x3 + x4 + x5

report <- function(name, draws, seconds) {
  ess <- effectiveSize(mcmc(draws))
  least <- min(ess[coefficients])
  dispersion <- if ("dispersion" %in% names(ess)) sprintf("%.1f (%.1f/s)", ess[["dispersion"]],
                                                          ess[["dispersion"]] / seconds) else "-"
  cat(sprintf("%-8s %-22s %8.3f s  least coefficient ESS %7.1f  %11.4f/s  dispersion ESS %s |", model, name, seconds,
              least, least / seconds, dispersion))
  for (k in names(ess)) cat(sprintf(" %s %.0f", k, ess[[k]]))
  cat("\n")
}

ours <- as.matrix(read.csv(args[2]))
colnames(ours) <- c("dispersion", coefficients)
report("ours", ours, as.numeric(args[3]))

timed <- function(f) {
  start <- proc.time()[["elapsed"]]
  draws <- f()
  list(kept = draws, seconds = proc.time()[["elapsed"]] - start)
}
named <- function(chain, names) {
  colnames(chain$kept) <- names
  chain
}
jagsModels <- list(
  lognormal = "model {
    for (i in 1:N) { theta[i] ~ dnorm(inprod(X[i,], b), tau)
                     y[i] ~ dpois(exp(theta[i])) }
    for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
    tau ~ dgamma(0.01, 0.01) }",
  normal = "model {
    for (i in 1:N) { y[i] ~ dnorm(inprod(X[i,], b), 1 / s2) }
    for (k in 1:K) { b[k] ~ dnorm(0, 0.001) }
    s2 ~ dgamma(0.01, 0.01) }")
data <- list(y = y, X = X, N = nrow(X), K = ncol(X))
chain <- switch(peer,
  none = NULL,
  jags = named(switch(model,
    gamma = PoissonGammaJags(d, y, X),
    lognormal = JagsChain(jagsModels$lognormal, data, list(b = rep(0, 6), tau = 1), c("b", "tau")),
    normal = JagsChain(jagsModels$normal, data, list(b = rep(0, 6), s2 = 1), c("b", "s2"))),
    c(coefficients, "dispersion")),
  negbin = named(timed(function() as.matrix(MCMCnegbin(formula, data = d, burnin = 1000, mcmc = 4000, seed = 1,
                                                       verbose = 0))[, 1:6]), coefficients),
  poisson = named(timed(function() as.matrix(MCMCpoisson(formula, data = d, burnin = 1000, mcmc = 4000, seed = 1,
                                                         verbose = 0))), coefficients),
  regress = named(timed(function() as.matrix(MCMCregress(formula, data = d, burnin = 1000, mcmc = 4000, seed = 1,
                                                         verbose = 0))), c(coefficients, "dispersion")),
  stop("unknown peer ", peer))
if (!is.null(chain))
  report(if (peer == "jags") "JAGS" else paste0("MCMC", peer), chain$kept, chain$seconds)
