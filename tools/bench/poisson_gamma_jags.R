# The peer of bench/bench_mcmc_regression's chain: JAGS on the same
# Poisson-Gamma model, priors and data (poisson_gamma_chain.R); prints the
# time, iterations per second and the posterior means. The data come from
#   bench_mcmc_regression --export FILE
# Run: Rscript tools/bench/poisson_gamma_jags.R FILE
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: poisson_gamma_jags.R FILE")
file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(normalizePath(file)), "poisson_gamma_chain.R"))
chain <- PoissonGammaJags(read.csv(args[1]))
cat(sprintf("jags: %.3f s, %.1f iterations/s\n", chain$seconds, 5500 / chain$seconds))
for (name in colnames(chain$kept))
  cat(sprintf("%s mean %.5f sd %.5f\n", name, mean(chain$kept[, name]), sd(chain$kept[, name])))
