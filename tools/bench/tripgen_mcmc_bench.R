#!/usr/bin/Rscript
# Peer for bench/bench_tripgen_mcmc: MCMCpack's MCMCpoisson (the Poisson
# model with a normal prior, random-walk Metropolis) and MCMCregress (the
# normal linear model, Gibbs) on the zones the benchmark writes to $TMPDIR,
# with the same 5,000 iterations (1,000 of them burn-in). Prints the seconds
# and the iterations per second of each. Run bench_tripgen_mcmc first:
#   Rscript tools/bench/tripgen_mcmc_bench.R
suppressMessages(library(MCMCpack))
tmp <- Sys.getenv("TMPDIR", "/tmp")
d <- read.csv(file.path(tmp, "zentrafel_bench_tripgen_mcmc.csv"))
time <- function(f) { t <- system.time(f())["elapsed"]; t }
tp <- time(function() MCMCpoisson(trips ~ x1 + x2 + x3 + x4 + x5, data = d, burnin = 1000, mcmc = 4000, verbose = 0))
cat(sprintf("MCMCpoisson (2000 x 5, 5000 iterations): %.2f s, %.0f iterations/s\n", tp, 5000 / tp))
tr <- time(function() MCMCregress(spend ~ x1 + x2 + x3 + x4 + x5, data = d, burnin = 1000, mcmc = 4000, verbose = 0))
cat(sprintf("MCMCregress (2000 x 5, 5000 iterations): %.2f s, %.0f iterations/s\n", tr, 5000 / tr))
