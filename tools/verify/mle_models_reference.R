#!/usr/bin/Rscript
# Reference estimates for the count and binary models and the driver (tests/mle).
# Run from the repository root: Rscript tools/verify/mle_models_reference.R
# Reads tests/mle/data/models.txt (written by mle_models_reference.py).
suppressMessages(library(MASS))
d <- read.table("tests/mle/data/models.txt",
                col.names = c("x1", "x2", "x3", "ypois", "ynb", "ylogit", "yprobit", "ylogit2"))
show <- function(name, est, se, ll) {
  cat("//", name, "llf", format(ll, digits = 17), "\n")
  cat("{", paste(format(est, digits = 17), collapse = ", "), "}\n")
  cat("{", paste(format(se, digits = 17), collapse = ", "), "}\n")
}
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
m <- glm(ypois ~ x1 + x2 + x3, family = poisson, data = d, control = ctl)
show("glm poisson", coef(m), sqrt(diag(vcov(m))), logLik(m))
m <- glm.nb(ynb ~ x1 + x2 + x3, data = d, control = ctl)
# theta = 1/alpha: ln alpha = -ln theta, SE(ln alpha) = SE(theta)/theta.
show("glm.nb (ln alpha last)", c(coef(m), -log(m$theta)), c(sqrt(diag(vcov(m))), m$SE.theta / m$theta), logLik(m))
m <- glm(ylogit ~ x1 + x2 + x3, family = binomial("logit"), data = d, control = ctl)
show("glm logit", coef(m), sqrt(diag(vcov(m))), logLik(m))
m <- glm(yprobit ~ x1 + x2 + x3, family = binomial("probit"), data = d, control = ctl)
show("glm probit", coef(m), sqrt(diag(vcov(m))), logLik(m))
# The driver on a small smooth objective.
f <- function(b) (b[1] - 2)^2 + (b[2] + 1)^2 + 0.5 * (b[1] * b[2])^2 + exp(0.1 * (b[1] + b[2]))
r <- nlm(f, c(0, 0), gradtol = 6.055454e-06, steptol = 3.666853e-11, stepmax = 10, iterlim = 10000, hessian = TRUE)
cat("// nlm estimate", format(r$estimate, digits = 17), "minimum", format(r$minimum, digits = 17), "\n")
cat("// nlm hessian", format(as.vector(r$hessian), digits = 17), "\n")
