# Reference values of the correlogram bands (Moran's I, Geary's C and the
# Getis-Ord general G by distance band) on the fixture of the description
# tests (30 points in feet, points 3 and 7 coincide), from spdep.
# Bins: b = 0 for d = 0, else min(ceil(d / width), N); width = max(d) / N.
# Cumulative band k: pairs with b <= k; individual band k: b = k, band 1
# taking b <= 1. Run: Rscript tools/verify/correlogram_reference.R
suppressMessages(library(spdep))
options(digits = 17)

x <- c(15622.4,12116.9,14196.0,1782.0,12614.3,19616.2,8468.1,1782.0,19165.3,13519.6,3943.9,13441.2,19854.8,4189.7,17077.2,13978.2,4433.5,3695.4,19083.1,6808.8,8827.9,13121.7,8806.0,5.3,5205.1,9444.7,15225.4,12127.7,8603.9,3820.6)
y <- c(11769.8,2806.9,10856.7,7461.1,8283.1,5759.8,3044.9,7461.1,9622.3,4142.0,213.3,2889.5,13818.0,10675.6,8703.9,6024.4,12268.9,3947.8,9496.1,180.1,9685.3,14588.4,10625.7,1151.1,8872.7,4751.9,13795.4,271.7,178.2,1443.0)
z <- c(5.06,6.65,5.11,3.72,7.83,8.36,4.88,5.04,6.46,5.59,3.98,4.42,7.8,4.83,6.23,6.9,6.06,7.84,5.95,4.2,5.4,4.81,7.54,6.85,6.39,4.76,7.98,8.6,6.0,4.44)
n <- length(z)
D <- as.matrix(dist(cbind(x, y)))
N <- 5
width <- max(D) / N
B <- ifelse(D == 0, 0, pmin(ceiling(D / width), N))

weights <- function(a) {
  W <- if (is.na(a)) 1 / D else a / (a + D)
  W[!is.finite(W)] <- 0
  diag(W) <- 0
  W
}

bands <- function(tag, W) {
  for (mode in c("cumulative", "individual")) {
    I <- c(); C <- c()
    for (k in 1:N) {
      M <- if (mode == "cumulative") (B <= k) else if (k == 1) (B <= 1) else (B == k)
      Wk <- W * M
      diag(Wk) <- 0
      S0 <- sum(Wk)
      lw <- mat2listw(Wk, style = "B")
      I <- c(I, moran(z, lw, n, S0, zero.policy = TRUE)$I)
      C <- c(C, geary(z, lw, n, n - 1, S0, zero.policy = TRUE)$C)
    }
    cat(sprintf("%s %s I: %s\n", tag, mode, paste(sprintf("%.17g", I), collapse = ", ")))
    cat(sprintf("%s %s C: %s\n", tag, mode, paste(sprintf("%.17g", C), collapse = ", ")))
  }
}
bands("plain", weights(NA))
bands("adjusted", weights(5280))

G <- c(); E <- c()
for (k in 1:N) {
  Bk <- (B <= k) * 1
  diag(Bk) <- 0
  lw <- mat2listw(Bk, style = "B")
  g <- suppressWarnings(globalG.test(z, lw, B1correct = FALSE, adjust.n = FALSE, adjust.x = FALSE, zero.policy = TRUE))
  G <- c(G, g$estimate[1]); E <- c(E, g$estimate[2])
}
cat(sprintf("G: %s\n", paste(sprintf("%.17g", G), collapse = ", ")))
cat(sprintf("E: %s\n", paste(sprintf("%.17g", E), collapse = ", ")))
cat(sprintf("width: %.17g bin0 pairs: %d\n", width, sum(B == 0) - n))

# The example incidents (examples/incidents.txt, feet) of the correlogram
# session, ten intervals: Moran cumulative adjusted (a = 5280 ft), Geary
# individual plain, Getis-Ord.
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
inc <- read.csv(file.path(here, "..", "..", "examples", "incidents.txt"))
z <- inc$INTENSITY
n <- length(z)
D <- as.matrix(dist(cbind(inc$X, inc$Y)))
N <- 10
width <- max(D) / N
B <- ifelse(D == 0, 0, pmin(ceiling(D / width), N))
I <- c(); C <- c(); G <- c(); E <- c()
for (k in 1:N) {
  W <- weights(5280) * (B <= k); diag(W) <- 0
  I <- c(I, moran(z, mat2listw(W, style = "B"), n, sum(W), zero.policy = TRUE)$I)
  W <- weights(NA) * (if (k == 1) (B <= 1) else (B == k)); diag(W) <- 0
  C <- c(C, geary(z, mat2listw(W, style = "B"), n, n - 1, sum(W), zero.policy = TRUE)$C)
  Bk <- (B <= k) * 1; diag(Bk) <- 0
  g <- suppressWarnings(globalG.test(z, mat2listw(Bk, style = "B"), B1correct = FALSE, adjust.n = FALSE,
                                     adjust.x = FALSE, zero.policy = TRUE))
  G <- c(G, g$estimate[1]); E <- c(E, g$estimate[2])
}
cat(sprintf("incidents width (ft): %.17g bin0 pairs: %d\n", width, sum(B == 0) - n))
cat(sprintf("incidents moran adjusted cumulative I: %s\n", paste(sprintf("%.6f", I), collapse = ", ")))
cat(sprintf("incidents geary plain individual C: %s\n", paste(sprintf("%.6f", C), collapse = ", ")))
cat(sprintf("incidents G: %s\n", paste(sprintf("%.6f", G), collapse = ", ")))
cat(sprintf("incidents E: %s\n", paste(sprintf("%.6f", E), collapse = ", ")))
