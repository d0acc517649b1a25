# The JAGS models of the spatial binomial logit and the spatial
# Conway-Maxwell Poisson regressions and the weights they use, shared by
# tools/verify/spatial_logit_compois_jags.R (the check runs on the test
# fixtures) and tools/bench/spatial_jags.R (the timing beside
# bench_spatial_regression); that script's header says what the models are
# and how they stand to the routines' chains.
#
# layout(data): negative exponential weights (alpha -1 per mile, two records
# at one place 0.005 apart) from the columns X and Y, D = diag(row sums), the
# design matrix (1, X1, X2).
# model(form, kind, held): the model text; form "CAR" (Q = D - rho W) or
# "SAR" (Q = (D - rho W)^2), kind "logit" or "compois", held: the dispersion
# (tau or nu) given as data instead of drawn.
# inputs(data, kind, held = NULL): the data and initial values of JAGS for
# the records (the weights of layout), and the dispersion's name; a held
# value is given as data, otherwise the dispersion starts at 1.
layout <- function(data) {
  xy <- as.matrix(data[, c("X", "Y")])
  d <- as.matrix(dist(xy))
  d[d == 0] <- 0.005
  W <- exp(-1 * d)
  diag(W) <- 0
  list(W = W, D = diag(rowSums(W)), X = cbind(1, data$X1, data$X2), n = nrow(data))
}

inputs <- function(data, kind, held = NULL) {
  g <- layout(data)
  jd <- list(X = g$X, n = g$n, K = 3, D = g$D, W = g$W, zero = rep(0, g$n))
  inits <- list(b = c(0, 0, 0), rho = 0.5, phi = rep(0, g$n), tauphi = 1, .RNG.name = "base::Mersenne-Twister",
                .RNG.seed = 13)
  if (kind == "logit") {
    jd$y <- data$HIT
    dispersion <- "tau"
  } else {
    jd$y <- data$COUNT
    jd$M <- 101
    jd$C <- 1000
    jd$zeros <- rep(0, g$n)
    dispersion <- "nu"
  }
  if (is.null(held)) inits[[dispersion]] <- 1 else jd[[dispersion]] <- held
  list(jd = jd, inits = inits, dispersion = dispersion, n = g$n)
}

model <- function(form, kind, held) {
  precision <- if (form == "CAR") "Omega[1:n, 1:n] <- tauphi * (D[, ] - rho * W[, ])" else
    "B[1:n, 1:n] <- D[, ] - rho * W[, ]\n  Omega[1:n, 1:n] <- tauphi * (B[, ] %*% B[, ])"
  if (kind == "logit") {
    likelihood <- "
    eps[i] ~ dnorm(0, tau)
    logit(p[i]) <- inprod(X[i, ], b) + phi[i] + eps[i]
    y[i] ~ dbern(p[i])"
    priors <- paste0(if (held) "" else "
  tau ~ dgamma(0.01, 0.01) T(0.01, )", "
  tauphi ~ dgamma(0.01, 0.01) T(0.01, )")
  } else {
    likelihood <- "
    eta[i] <- inprod(X[i, ], b) + phi[i]
    for (m in 1:M) {
      term[i, m] <- exp(nu * ((m - 1) * eta[i] - logfact(m - 1)))
    }
    loglik[i] <- nu * (y[i] * eta[i] - logfact(y[i])) - log(sum(term[i, ]))
    zeros[i] ~ dpois(C - loglik[i])"
    priors <- paste0(if (held) "" else "
  nu ~ dgamma(0.01, 0.01)", "
  tauphi ~ dgamma(0.01, 0.01)")
  }
  paste0("model {
  for (i in 1:n) {", likelihood, "
  }
  ", precision, "
  phi[1:n] ~ dmnorm(zero[], Omega[, ])
  for (k in 1:K) { b[k] ~ dnorm(0, 1.0E-6) }", priors, "
  rho ~ dunif(0, 1)
}")
}
