# Peer of bench/bench_prediction.cpp: the prediction of a logit model from
# saved coefficients on the table the benchmark leaves in the temporary
# folder (1,000,000 records x 5 variables and an ID), with the RegMakePred
# table written beside it: foreign::read.dbf, the matrix product, plogis,
# foreign::write.dbf. Run after the benchmark:
#   Rscript tools/bench/prediction_reference.R [table]
suppressMessages(library(foreign))
args <- commandArgs(trailingOnly = TRUE)
folder <- Sys.getenv("TMPDIR", "/tmp")
path <- if (length(args) > 0) args[1] else file.path(folder, "zentrafel-bench-prediction.dbf")
out <- file.path(folder, "zentrafel-bench-prediction-R.dbf")
b <- c(-0.25, 0.5, -0.75, 0.125, 1.0, -0.3)
best <- Inf
for (run in 1:3) {
  t <- system.time({
    d <- read.dbf(path)
    X <- cbind(1, as.matrix(d[, c("V1", "V2", "V3", "V4", "V5")]))
    d$Predicted <- plogis(drop(X %*% b))
    write.dbf(d, out)
  })[["elapsed"]]
  best <- min(best, t)
  cat(sprintf("run %d: %.3f s (first prediction %.6f)\n", run, t, d$Predicted[1]))
}
cat(sprintf("best: %.3f s\n", best))
unlink(out)
