# Cross-check of tools/verify/tripgen_mle_reference.py with R: the negative
# binomial fit of ORIGINS (MASS::glm.nb) with its deviance and Pearson sum,
# the Poisson and quasi-Poisson fits (the Poisson with linear correction:
# same deviance, standard errors times the root of the Pearson dispersion),
# and the tolerances 1 - R^2 of each covariate on the others. Run from the
# repository root after the Python script has written the fixture:
#   Rscript tools/verify/tripgen_mle_reference.R
suppressMessages(library(MASS))
d <- read.csv("tests/routines/tripgeneration/fixtures/tripgen_200.csv", na.strings = "")
d <- d[complete.cases(d[, c("POP", "JOBS", "NOISE", "ORIGINS")]), ]
f32 <- function(v) { con <- rawConnection(raw(0), "r+"); writeBin(v, con, size = 4); seek(con, 0);
                     r <- readBin(con, "double", length(v), size = 4); close(con); r }
s <- data.frame(ORIGINS = d$ORIGINS, POP = f32(d$POP / mean(d$POP)), JOBS = f32(d$JOBS / mean(d$JOBS)),
                NOISE = f32(d$NOISE / mean(d$NOISE)))
cat("n", nrow(s), "\n")
nb <- glm.nb(ORIGINS ~ POP + JOBS + NOISE, data = s, control = glm.control(epsilon = 1e-12, maxit = 100))
cat(sprintf("glm.nb coef %s alpha %.12g\n", paste(sprintf("%.12g", coef(nb)), collapse = " "), 1 / nb$theta))
cat(sprintf("glm.nb deviance %.12g pearson %.12g logLik %.12g\n", deviance(nb),
            sum(residuals(nb, "pearson")^2), as.numeric(logLik(nb))))
po <- glm(ORIGINS ~ POP + JOBS + NOISE, data = s, family = poisson, control = glm.control(epsilon = 1e-12))
qp <- glm(ORIGINS ~ POP + JOBS + NOISE, data = s, family = quasipoisson, control = glm.control(epsilon = 1e-12))
cat(sprintf("poisson deviance %.12g pearson %.12g; quasipoisson deviance %.12g dispersion %.12g\n",
            deviance(po), sum(residuals(po, "pearson")^2), deviance(qp), summary(qp)$dispersion))
cat(sprintf("quasipoisson se %s\n", paste(sprintf("%.12g", sqrt(diag(vcov(qp)))), collapse = " ")))
for (v in c("POP", "JOBS", "NOISE")) {
  others <- setdiff(c("POP", "JOBS", "NOISE"), v)
  r2 <- summary(lm(reformulate(others, v), data = s))$r.squared
  cat(sprintf("tolerance %s %.12g\n", v, 1 - r2))
}
