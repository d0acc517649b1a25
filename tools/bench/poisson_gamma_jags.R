# The peer of bench/bench_mcmc_regression's chain: JAGS on the same
# Poisson-Gamma model, priors and data. Record i's count is Poisson with mean
# lambda_i, lambda_i Gamma with shape phi and rate phi exp(-x_i . b); the
# coefficients have a flat prior (a normal of precision 1e-6 here), phi a
# Gamma(0.01, 0.01) prior. 500 adaptation and 5,000 iterations, the first
# 1,000 burned in, as the benchmark's chain; prints the time, iterations per
# second and the posterior means. The data come from
#   bench_mcmc_regression --export FILE
# Run: Rscript tools/bench/poisson_gamma_jags.R FILE
suppressMessages(library(rjags))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: poisson_gamma_jags.R FILE")
set.seed(20261213)
d <- read.csv(args[1])
X <- cbind(1, as.matrix(d[, c("x1", "x2", "x3", "x4")]))
text <- "model {
  for (i in 1:N) { lambda[i] ~ dgamma(phi, phi * exp(-inprod(X[i,], b)))
                   y[i] ~ dpois(lambda[i]) }
  for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }
  phi ~ dgamma(0.01, 0.01) }"
start <- proc.time()[["elapsed"]]
model <- jags.model(textConnection(text), data = list(y = d$y, X = X, N = nrow(d), K = ncol(X)),
                    inits = list(b = rep(0, ncol(X)), phi = 1, .RNG.name = "base::Mersenne-Twister", .RNG.seed = 1),
                    n.adapt = 500, quiet = TRUE)
samples <- coda.samples(model, c("b", "phi"), n.iter = 5000)
seconds <- proc.time()[["elapsed"]] - start
cat(sprintf("jags: %.3f s, %.1f iterations/s\n", seconds, 5500 / seconds))
kept <- as.matrix(samples)[1001:5000, ]
for (name in colnames(kept))
  cat(sprintf("%s mean %.5f sd %.5f\n", name, mean(kept[, name]), sd(kept[, name])))
