# R's values of the maximum-likelihood regression of the Regression I page on
# the fixture that tools/verify/mle_regression_reference.py writes
# (tests/routines/regression/fixtures/mle_regression_200.csv): glm (Poisson,
# quasipoisson for NB1, binomial logit and probit), MASS::glm.nb (NB2), lm and
# the tolerances 1 / car::vif (1 - R^2 of each predictor on the others where
# car is not installed), on the float32 values the fit sees.
# Run from the repository root: Rscript tools/verify/mle_regression_reference.R
suppressMessages(library(MASS))
d <- read.csv("tests/routines/regression/fixtures/mle_regression_200.csv")
f32 <- function(v) {
  # Round to the nearest float32 value.
  con <- rawConnection(raw(0), "r+")
  writeBin(as.numeric(v), con, size = 4)
  seek(con, 0)
  out <- readBin(con, "numeric", n = length(v), size = 4)
  close(con)
  out
}
n <- nrow(d)
m <- colMeans(d[, c("X1", "X2", "X3")])
s <- ifelse(m != 0, m, 1)
S <- data.frame(Y = f32(d$Y), B = f32(d$B), C = f32(d$C),
                X1 = f32(d$X1 / s[1]), X2 = f32(d$X2 / s[2]), X3 = f32(d$X3 / s[3]))
O <- data.frame(C = f32(d$C), X1 = f32(d$X1), X2 = f32(d$X2), X3 = f32(d$X3))
shown <- function(fit, k = 3) {
  sc <- c(1, s[seq_len(k)])
  co <- summary(fit)$coefficients
  cat("  b  ", format(co[, 1] / sc, digits = 15), "\n")
  cat("  se ", format(co[, 2] / abs(sc), digits = 15), "\n")
}
cat("Poisson\n")
p <- glm(Y ~ X1 + X2 + X3, family = poisson, data = S, control = glm.control(epsilon = 1e-14))
shown(p)
cat("  logLik", format(as.numeric(logLik(p)), digits = 15), " deviance", format(deviance(p), digits = 15),
    " pearson", format(sum(residuals(p, "pearson")^2), digits = 15), "\n")
cat("NB1 (quasipoisson)\n")
shown(glm(Y ~ X1 + X2 + X3, family = quasipoisson, data = S, control = glm.control(epsilon = 1e-14)))
cat("NB2 (glm.nb)\n")
nb <- glm.nb(Y ~ X1 + X2 + X3, data = S, control = glm.control(epsilon = 1e-14, maxit = 200))
shown(nb)
cat("  logLik", format(as.numeric(logLik(nb)), digits = 15), " alpha", format(1 / nb$theta, digits = 15), "\n")
for (link in c("logit", "probit")) {
  cat("binomial", link, "\n")
  b <- glm(B ~ X1 + X2 + X3, family = binomial(link = link), data = S, control = glm.control(epsilon = 1e-14))
  shown(b)
  cat("  logLik", format(as.numeric(logLik(b)), digits = 15), " deviance", format(deviance(b), digits = 15),
      " pearson", format(sum(residuals(b, "pearson")^2), digits = 15), "\n")
  b1 <- glm(B ~ X1, family = binomial(link = link), data = S, control = glm.control(epsilon = 1e-14))
  cat(" X1 alone\n")
  shown(b1, 1)
}
cat("OLS\n")
o <- lm(C ~ X1 + X2 + X3, data = O)
co <- summary(o)$coefficients
cat("  b  ", format(co[, 1], digits = 15), "\n  se ", format(co[, 2], digits = 15), "\n")
fs <- summary(o)$fstatistic
cat("  r2", format(summary(o)$r.squared, digits = 15), " adj", format(summary(o)$adj.r.squared, digits = 15),
    " F", format(fs[1], digits = 15), " p", format(pf(fs[1], fs[2], fs[3], lower.tail = FALSE), digits = 15), "\n")
if (requireNamespace("car", quietly = TRUE)) {
  cat("  tolerances (1 / car::vif)", format(1 / car::vif(o), digits = 15), "\n")
} else {
  tol <- sapply(c("X1", "X2", "X3"), function(v) {
    1 - summary(lm(reformulate(setdiff(c("X1", "X2", "X3"), v), v), data = O))$r.squared
  })
  cat("  tolerances (1 - R^2)", format(tol, digits = 15), "\n")
}
