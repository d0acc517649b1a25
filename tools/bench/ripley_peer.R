# spatstat peer of bench_distance --ripley-counts / --ripley-routine, one job a
# process, on a file of x, y doubles (bench_distance --export DIR):
#   Rscript tools/bench/ripley_peer.R counts DIR/ripley_10000.f64
#       Kest(X, r = r, correction = "none"), r: 101 values from 0 to a third
#       of the side of the bounding square (the routine's 100 bins)
#   Rscript tools/bench/ripley_peer.R envelope DIR/ripley_2000.f64
#       envelope(X, Kest, nsim = 99, correction = "border") (seed 2026)
# Prints the time of the call in the process and values to compare.
suppressMessages({library(spatstat.geom); library(spatstat.explore)})
args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
path <- args[2]
v <- readBin(path, "double", n = file.size(path) / 8)
m <- matrix(v, ncol = 2, byrow = TRUE)
X <- ppp(m[, 1], m[, 2], owin(range(m[, 1]), range(m[, 2])))
if (mode == "counts") {
  side <- sqrt(area(Window(X)))
  r <- seq(0, side / 3, length.out = 101)
  st <- system.time(K <- Kest(X, r = r, correction = "none"))
  # K(r) = A / (n (n - 1)) x the ordered pairs within r: the totals of the routine.
  n <- npoints(X)
  pairs <- K$un * n * (n - 1) / area(Window(X))
  cat(sprintf("Kest none n=%d: %.2f ms (cpu %.2f ms)  C[0]=%.10g C[49]=%.10g C[99]=%.10g\n", n, st[["elapsed"]] * 1000,
              (st[["user.self"]] + st[["sys.self"]]) * 1000, pairs[2], pairs[51], pairs[101]))
} else if (mode == "envelope") {
  set.seed(2026)
  st <- system.time(E <- envelope(X, Kest, nsim = 99, correction = "border", verbose = FALSE))
  cat(sprintf("envelope border n=%d nsim=99: %.2f ms (cpu %.2f ms)  r values %d\n", npoints(X), st[["elapsed"]] * 1000,
              (st[["user.self"]] + st[["sys.self"]]) * 1000, length(E$r)))
} else {
  stop("mode: counts or envelope")
}
