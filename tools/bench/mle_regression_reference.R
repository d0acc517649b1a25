#!/usr/bin/Rscript
# Peer for bench/bench_mle_regression: the table of 100,000 records with 8
# predictors that the benchmark writes ($TMPDIR/zentrafel_bench_mle.dbf; run
# bench_mle_regression first) read with foreign::read.dbf, fitted with glm
# (Poisson, binomial logit) or MASS::glm.nb, the tolerances 1 / car::vif, and
# the table with the predictions and residuals and a one-record coefficient
# table written with foreign::write.dbf: the same work as the routine's, end
# to end, and the fit alone.
# Usage: Rscript tools/bench/mle_regression_reference.R
suppressMessages({ library(MASS); library(foreign); library(car) })
tmp <- Sys.getenv("TMPDIR", "/tmp")
path <- file.path(tmp, "zentrafel_bench_mle.dbf")
best <- function(f, reps = 3) min(replicate(reps, system.time(f())["elapsed"])) * 1000
f <- function(y) as.formula(paste(y, "~", paste(paste0("X", 1:8), collapse = " + ")))
fit <- function(d, model) {
  switch(model,
         poisson = glm(f("Y"), family = poisson, data = d),
         nb2 = glm.nb(f("Y"), data = d),
         logit = glm(f("B"), family = binomial("logit"), data = d))
}
whole <- function(model) {
  d <- read.dbf(path)
  m <- fit(d, model)
  tol <- 1 / vif(lm(f(if (model == "logit") "B" else "Y"), data = d))
  d$PREDICTED <- fitted(m)
  d$RESIDUAL <- d[[if (model == "logit") "B" else "Y"]] - d$PREDICTED
  write.dbf(d, file.path(tmp, "zentrafel_bench_mle_r_out.dbf"))
  write.dbf(as.data.frame(t(c(coef(m), Flag = 0))), file.path(tmp, "zentrafel_bench_mle_r_coeff.dbf"))
  invisible(tol)
}
d <- read.dbf(path)
for (model in c("poisson", "nb2", "logit")) {
  cat(sprintf("R %-8s table to tables: %8.1f ms   fit alone: %8.1f ms\n", model, best(function() whole(model)),
              best(function() fit(d, model))))
}
