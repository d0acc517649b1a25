# The logit and Conway-Maxwell Poisson regressions by Markov chain Monte Carlo
# (tests in tests/routines/regression/McmcModelsTest.cpp): glm's logit of
# fixtures/logit_2000.csv (estimates, standard errors, log-likelihood, AIC)
# and glm's Poisson regression of fixtures/compoisson_1000.csv (the
# Conway-Maxwell Poisson model with nu = 1): estimates and log-likelihood;
# glm's logit of the binary example zones (examples/binary.txt).
# Run: Rscript tools/verify/mcmc_models_reference.R (from the repository root)
fixtures <- "tests/routines/regression/fixtures"
logit <- read.csv(file.path(fixtures, "logit_2000.csv"))
fit <- glm(y ~ ., data = logit, family = binomial("logit"))
cat("logit estimates", sprintf("%.10f", coef(fit)), "\n")
cat("logit se", sprintf("%.10f", sqrt(diag(vcov(fit)))), "\n")
cat("logit logLik", sprintf("%.10f", as.numeric(logLik(fit))), " AIC", sprintf("%.10f", AIC(fit)), "\n")
com <- read.csv(file.path(fixtures, "compoisson_1000.csv"))
pois <- glm(y ~ ., data = com, family = poisson)
cat("poisson estimates", sprintf("%.10f", coef(pois)), "\n")
cat("poisson logLik", sprintf("%.10f", as.numeric(logLik(pois))), "\n")
binary <- read.csv("examples/binary.txt")
example <- glm(HIT ~ POPDEN + INCOME + VACANT, data = binary, family = binomial("logit"))
cat("example estimates", sprintf("%.10f", coef(example)), "\n")
cat("example se", sprintf("%.10f", sqrt(diag(vcov(example)))), "\n")
