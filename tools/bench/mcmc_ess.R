# Effective samples per second of every coefficient: the Poisson-Gamma chain
# of bench/bench_mcmc_regression beside JAGS and MCMCpack on the same block
# (N = 2,000, k = 5), the same number of kept draws (4,000 after 1,000 burned
# in), coda's effectiveSize on each chain. Our chain's draws and time come
# from
#   bench_mcmc_regression --export BLOCK.csv
#   bench_mcmc_regression --chain DRAWS.csv      (prints "chain: S s, ...")
# Run: Rscript tools/bench/mcmc_ess.R BLOCK.csv DRAWS.csv SECONDS
# JAGS runs the same model and priors (poisson_gamma_chain.R); MCMCpack's
# MCMCnegbin is the same negative binomial (Poisson-Gamma) model and
# MCMCpoisson the Poisson model without the Gamma factor, both with their
# default samplers. Times are the chains' own (data set up excluded).
file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(normalizePath(file)), "poisson_gamma_chain.R"))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 3) stop("usage: mcmc_ess.R BLOCK.csv DRAWS.csv SECONDS")
d <- read.csv(args[1])
ours <- read.csv(args[2])
ourSeconds <- as.numeric(args[3])
report <- function(name, draws, seconds) {
  ess <- effectiveSize(mcmc(draws))
  cat(sprintf("%-22s %8.2f s  min ESS %8.1f  min ESS/s %9.1f  |", name, seconds, min(ess), min(ess) / seconds))
  for (k in names(ess)) cat(sprintf(" %s %.0f", k, ess[[k]]))
  cat("\n")
}
colnames(ours) <- c("phi", "b0", "b1", "b2", "b3", "b4")
report("ours", as.matrix(ours[, c("b0", "b1", "b2", "b3", "b4", "phi")]), ourSeconds)

chain <- PoissonGammaJags(d)
jags <- chain$kept
colnames(jags) <- c("b0", "b1", "b2", "b3", "b4", "phi")
report("JAGS", jags, chain$seconds)

frame <- data.frame(y = d$y, d[, c("x1", "x2", "x3", "x4")])
start <- proc.time()[["elapsed"]]
nb <- MCMCnegbin(y ~ x1 + x2 + x3 + x4, data = frame, burnin = 1000, mcmc = 4000, seed = 1, verbose = 0)
seconds <- proc.time()[["elapsed"]] - start
nbm <- as.matrix(nb)[, 1:5]
colnames(nbm) <- c("b0", "b1", "b2", "b3", "b4")
report("MCMCpack MCMCnegbin", nbm, seconds)

start <- proc.time()[["elapsed"]]
po <- MCMCpoisson(y ~ x1 + x2 + x3 + x4, data = frame, burnin = 1000, mcmc = 4000, seed = 1, verbose = 0)
seconds <- proc.time()[["elapsed"]] - start
pom <- as.matrix(po)
colnames(pom) <- c("b0", "b1", "b2", "b3", "b4")
report("MCMCpack MCMCpoisson", pom, seconds)
