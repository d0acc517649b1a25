# spatstat peers of bench/bench_distance.cpp; called by tools/bench/distance_bench.py with the
# folder of the point files (p<n>.csv: x,y). Prints the median time of each job.
suppressMessages({library(spatstat.geom); library(spatstat.explore)})
folder <- commandArgs(trailingOnly = TRUE)[1]
pts <- function(n) {
  m <- as.matrix(read.csv(file.path(folder, sprintf("p%d.csv", n)), header = FALSE))
  ppp(m[, 1], m[, 2], owin(range(m[, 1]), range(m[, 2])))
}
# Median elapsed milliseconds of f() over the runs.
med <- function(f, repeats) median(sapply(seq_len(repeats), function(i) system.time(f())[["elapsed"]])) * 1000
for (n in c(20000, 200000)) {
  X <- pts(n)
  d <- NULL
  t <- med(function() d <<- nndist(X, k = 1:10), if (n > 50000) 3 else 5)
  cat(sprintf("nndist n=%d: %.1f ms  mean1=%.10g mean10=%.10g\n", n, t, mean(d[, 1]), mean(d[, 10])))
}
X <- pts(10000)
side <- sqrt(area(Window(X)))
r <- seq(0, side / 3, length.out = 101)
for (corr in c("none", "isotropic")) {
  t <- med(function() Kest(X, r = r, correction = corr), 5)
  cat(sprintf("Kest n=10000 correction=%s: %.1f ms\n", corr, t))
}
X <- pts(2000)
set.seed(2026)
t <- med(function() envelope(X, Kest, nsim = 99, verbose = FALSE), 3)
cat(sprintf("envelope n=2000 nsim=99: %.1f ms\n", t))
