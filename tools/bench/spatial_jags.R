# The peer of bench_spatial_regression's whole-process chains: JAGS
# (r-cran-rjags) on the spatial binomial logit (CAR, SAR) and the spatial
# Conway-Maxwell Poisson (CAR) regressions of the same 400 records, with the
# models, weights and priors of tools/verify/spatial_logit_compois_models.R
# (sourced from there, so the check runs and the timing run one model text):
#   logit:   y[i] ~ dbern(p[i]), logit(p[i]) <- inprod(X[i,], b) + phi[i] + eps[i],
#            eps[i] ~ dnorm(0, tau), tau and tauphi ~ dgamma(0.01, 0.01) T(0.01, )
#            (the nearest JAGS form of the chain's 0.01 + Gamma draws);
#   compois: the zeros trick with S_i summed over m = 0 .. 100, nu and tauphi
#            ~ dgamma(0.01, 0.01);
#   both:    phi[1:n] ~ dmnorm(zero[], tauphi * Q), Q = D - rho W (CAR) or
#            (D - rho W)^2 (SAR), D = diag(row sums of W), W = exp(-d) between
#            records (0.005 for two at one place), rho ~ dunif(0, 1) (drawn,
#            as the chain draws it), b[k] ~ dnorm(0, 1e-6).
# The number of iterations is the chain's: its 49 tuning iterations are
# JAGS's adaptation, then ITERATIONS (400 by default), the first half burned
# in. Starting values as the chain's: b 0, phi 0, tauphi 1, rho 0.5, tau or
# nu 1. Prints the times (compilation apart), iterations per second of the
# adaptation and sampling together, the samplers JAGS chose and the posterior
# means of the kept half.
# The records come from bench_spatial_regression --export DIR.
# Run: Rscript tools/bench/spatial_jags.R DIR/spatial_400.csv logit-car|logit-sar|compois-car [ITERATIONS]
suppressMessages(library(rjags))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
source(file.path(here, "..", "verify", "spatial_logit_compois_models.R"))
trailing <- commandArgs(trailingOnly = TRUE)
if (length(trailing) < 2 || !(trailing[2] %in% c("logit-car", "logit-sar", "compois-car")))
  stop("usage: spatial_jags.R FILE logit-car|logit-sar|compois-car [ITERATIONS]")
iterations <- if (length(trailing) >= 3) as.integer(trailing[3]) else 400L
tuning <- 49L
kind <- if (startsWith(trailing[2], "logit")) "logit" else "compois"
form <- if (endsWith(trailing[2], "sar")) "SAR" else "CAR"

set.seed(20261213)
data <- read.csv(trailing[1])
given <- inputs(data, kind)
jd <- given$jd
inits <- given$inits
dispersion <- given$dispersion
started <- proc.time()
m <- jags.model(textConnection(model(form, kind, FALSE)), data = jd, inits = inits, n.adapt = 0, quiet = TRUE)
compiled <- proc.time()
invisible(adapt(m, tuning, end.adaptation = TRUE, progress.bar = "none"))
samples <- coda.samples(m, c("b", dispersion, "tauphi", "rho"), n.iter = iterations, progress.bar = "none")
finished <- proc.time()
wall <- finished[["elapsed"]] - compiled[["elapsed"]]
cpu <- (finished[["user.self"]] + finished[["sys.self"]]) - (compiled[["user.self"]] + compiled[["sys.self"]])
cat(sprintf("jags %s %s: n %d, %d adaptation + %d iterations (%d burned in), sum of W %.10g\n", kind, form, given$n,
            tuning, iterations, iterations %/% 2, sum(jd$W)))
cat(sprintf("compilation: %.3f s wall\n", compiled[["elapsed"]] - started[["elapsed"]]))
cat(sprintf("chain: %.3f s wall, %.3f s cpu, %.2f iterations/s (cpu %.2f)\n", wall, cpu, (tuning + iterations) / wall,
            (tuning + iterations) / cpu))
samplers <- list.samplers(m)
kinds <- table(names(samplers))
cat("samplers:", paste(sprintf("%s (%d)", names(kinds), as.integer(kinds)), collapse = ", "), "\n")
cat("  phi by:", names(samplers)[sapply(samplers, function(v) any(startsWith(v, "phi")))], "\n")
kept <- as.matrix(samples)[(iterations %/% 2 + 1):iterations, , drop = FALSE]
for (p in c("b[1]", "b[2]", "b[3]", dispersion, "tauphi", "rho"))
  cat(sprintf("  %-7s mean %.5f sd %.5f\n", p, mean(kept[, p]), sd(kept[, p])))
