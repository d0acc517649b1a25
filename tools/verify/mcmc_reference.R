# Reference values of the Poisson-Gamma Markov chain Monte Carlo regression
# (tests/routines/regression/McmcRegressionTest.cpp).
#
#   Rscript tools/verify/mcmc_reference.R [draws.csv]
#
# On the simulated NB2 data of tools/verify/mcmc_reference.py (fixtures/nb2_2000.csv):
# MASS::glm.nb(y ~ x1 + x2 + x3 + offset(log(t))) estimates, standard errors and
# theta; at those estimates the log-likelihood sum(dnbinom(y, size=phi, mu=mu,
# log=TRUE)), the deviance sum(MASS::negative.binomial(phi)$dev.resids(y, mu, 1))
# and Pearson's sum((y-mu)^2/(mu+mu^2/phi)). With draws.csv (the kept draws of a
# run, one column per parameter: phi, Intercept, x1, x2, x3; written by
# test_regression with ZENTRAFEL_MCMC_DUMP set): the fit at the posterior means,
# coda::batchSE with batch size
# floor(sqrt(K)) and the scale reduction factor over 10 batches, by hand.
# Needs the Debian packages r-cran-mass and r-cran-coda.
suppressMessages({
  library(MASS)
  library(coda)
})
args <- commandArgs(trailingOnly = TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
d <- read.csv(file.path(here, "..", "..", "tests", "routines", "regression", "fixtures", "nb2_2000.csv"))
fit <- glm.nb(y ~ x1 + x2 + x3 + offset(log(t)), data = d)
co <- coef(fit)
se <- sqrt(diag(vcov(fit)))
cat(sprintf("glm.nb coef %s % .10f se %.10f\n", names(co), co, se), sep = "")
cat(sprintf("glm.nb theta %.10f se %.10f\n", fit$theta, fit$SE.theta))
phi <- fit$theta
mu <- d$t * exp(co[1] + co[2] * d$x1 + co[3] * d$x2 + co[4] * d$x3)
cat(sprintf("at glm.nb: LL %.10f\n", sum(dnbinom(d$y, size = phi, mu = mu, log = TRUE))))
cat(sprintf("at glm.nb: deviance %.10f\n", sum(negative.binomial(phi)$dev.resids(d$y, mu, 1))))
cat(sprintf("at glm.nb: pearson %.10f\n", sum((d$y - mu)^2 / (mu + mu^2 / phi))))
cat(sprintf("df %d chi2 sf deviance %.6g pearson %.6g\n", nrow(d) - 4 - 1,
            pchisq(sum(negative.binomial(phi)$dev.resids(d$y, mu, 1)), nrow(d) - 5, lower.tail = FALSE),
            pchisq(sum((d$y - mu)^2 / (mu + mu^2 / phi)), nrow(d) - 5, lower.tail = FALSE)))

psrf <- function(x, k = 10) {
  size <- floor(length(x) / k + 0.001)
  m <- matrix(x[1:(size * k)], nrow = size)
  means <- colMeans(m)
  B <- size * var(means)
  W <- mean(apply(m, 2, var))
  sqrt(B / (size * W) + (size - 1) / size)
}
if (length(args) >= 1) {
  draws <- read.csv(args[1])
  K <- nrow(draws)
  se <- batchSE(mcmc(as.matrix(draws)), batchSize = floor(sqrt(K)))
  for (name in names(draws)) {
    x <- draws[[name]]
    cat(sprintf("draws %s mean %.10f sd %.10f batchSE %.12g psrf %.12g\n", name, mean(x), sd(x), se[[name]], psrf(x)))
  }
  # The fit at the posterior means (one block: the means of the kept draws).
  m <- colMeans(draws)
  pm <- d$t * exp(m[["Intercept"]] + m[["x1"]] * d$x1 + m[["x2"]] * d$x2 + m[["x3"]] * d$x3)
  ph <- m[["phi"]]
  cat(sprintf("at the posterior means: LL %.10f deviance %.10f pearson %.10f\n",
              sum(dnbinom(d$y, size = ph, mu = pm, log = TRUE)),
              sum(negative.binomial(ph)$dev.resids(d$y, pm, 1)), sum((d$y - pm)^2 / (pm + pm^2 / ph))))
}

# The example zones (examples/counts.txt, tools/examples/regression.py):
# glm.nb(CRIMES ~ POPDEN + INCOME + VACANT + offset(log(HH))).
z <- read.csv(file.path(here, "..", "..", "examples", "counts.txt"))
zfit <- glm.nb(CRIMES ~ POPDEN + INCOME + VACANT + offset(log(HH)), data = z)
cat(sprintf("zones glm.nb coef %s % .10f se %.10f\n", names(coef(zfit)), coef(zfit), sqrt(diag(vcov(zfit)))),
    sep = "")
cat(sprintf("zones glm.nb theta %.10f se %.10f\n", zfit$theta, zfit$SE.theta))
