#!/usr/bin/Rscript
# Peer for bench/bench_mle_models and bench/bench_tripgen_mle: R glm and
# MASS::glm.nb on the text files that the benchmark writes to $TMPDIR (run
# one of them first).
# Usage: Rscript tools/bench/glm_reference.R
suppressMessages(library(MASS))
tmp <- Sys.getenv("TMPDIR", "/tmp")
best <- function(f, reps = 7) min(replicate(reps, system.time(f())["elapsed"])) * 1000
d <- read.table(file.path(tmp, "zentrafel_bench_poisson.txt"), header = TRUE)
cat(sprintf("R glm poisson (10000 x 5): %.1f ms\n", best(function() glm(y ~ x1 + x2 + x3 + x4 + x5, family = poisson, data = d))))
d <- read.table(file.path(tmp, "zentrafel_bench_negbin.txt"), header = TRUE)
cat(sprintf("MASS::glm.nb (10000 x 5): %.1f ms\n", best(function() glm.nb(y ~ x1 + x2 + x3 + x4 + x5, data = d))))
# bench_tripgen_mle writes the two count files only.
if (file.exists(file.path(tmp, "zentrafel_bench_logit.txt"))) {
  d <- read.table(file.path(tmp, "zentrafel_bench_logit.txt"), header = TRUE)
  f <- as.formula(paste("y ~", paste(paste0("x", 1:10), collapse = " + ")))
  cat(sprintf("R glm logit (100000 x 10): %.1f ms\n", best(function() glm(f, family = binomial("logit"), data = d), 3)))
}
