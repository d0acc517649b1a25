# The R side of tools/verify/tripgen_mcmc_reference.py (run that first; it
# writes the fixture): MASS::glm.nb for the Poisson-Gamma routine and
# lme4::glmer with one random effect per zone for the Poisson-lognormal
# routine. Run from the repository root:
#   Rscript tools/verify/tripgen_mcmc_reference.R
suppressMessages({ library(MASS); library(lme4) })
d <- read.csv("tests/routines/tripgeneration/fixtures/tripgen_mcmc_500.csv")
nb <- glm.nb(TRIPS ~ X1 + X2, data = d)
cat(sprintf("glm.nb coef %s se %s alpha %.10g\n", paste(sprintf("%.10g", coef(nb)), collapse = ", "),
            paste(sprintf("%.10g", sqrt(diag(vcov(nb)))), collapse = ", "), 1 / nb$theta))
d$obs <- factor(seq_len(nrow(d)))
ln <- glmer(TRIPS ~ X1 + X2 + (1 | obs), data = d, family = poisson, nAGQ = 1)
cat(sprintf("glmer coef %s se %s sd %.10g\n", paste(sprintf("%.10g", fixef(ln)), collapse = ", "),
            paste(sprintf("%.10g", sqrt(diag(as.matrix(vcov(ln))))), collapse = ", "),
            as.data.frame(VarCorr(ln))$sdcor[1]))
