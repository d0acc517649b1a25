#!/usr/bin/env Rscript
# Peer timings of bench/bench_forecast (BM_HoltPerAreaRun): Holt's level and
# trend smoothing fitted to each of 500 monthly series of 60 months and
# forecast one month ahead, by stats::HoltWinters(gamma = FALSE) +
# predict(n.ahead = 1) and by forecast::holt(h = 1) (Debian r-cran-forecast).
# The series are those of the benchmark (its Count()). Prints the best of
# three runs of each and the peak resident memory of this R process.
# Run: Rscript tools/bench/holt_reference.R
season <- c(3, 1, 0, 2, 5, 8, 9, 7, 4, 2, 1, 2)
count <- function(a, t) {
  20 + (a %% 17) * 3 + ((a %% 5) * t) %/% 10 + season[t %% 12 + 1] * (1 + a %% 3) + (a * 7919 + t * 104729) %% 23
}
series <- lapply(0:499, function(a) ts(count(a, 0:59), frequency = 12))

best <- function(f, repeats = 3) {
  times <- sapply(seq_len(repeats), function(i) system.time(f())[["elapsed"]])
  min(times)
}

hw <- function() {
  for (y in series) {
    fit <- stats::HoltWinters(y, gamma = FALSE)
    predict(fit, n.ahead = 1)
  }
}
cat(sprintf("stats::HoltWinters(gamma=FALSE) + predict(n.ahead=1), 500 series x 60 months: %.0f ms\n",
            1000 * best(hw)))

if (requireNamespace("forecast", quietly = TRUE)) {
  fh <- function() {
    for (y in series) forecast::holt(y, h = 1)
  }
  cat(sprintf("forecast::holt(h=1), 500 series x 60 months: %.0f ms\n", 1000 * best(fh)))
} else {
  cat("forecast::holt: package 'forecast' not installed (Debian r-cran-forecast)\n")
}
status <- readLines("/proc/self/status")
cat(sub("\\s+", " ", grep("^VmHWM", status, value = TRUE)), "\n")
