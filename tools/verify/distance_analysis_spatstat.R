# Reference values from spatstat for the nearest-neighbour and Ripley tests
# (tests/routines/description/DistanceAnalysisTest.cpp).
# Run: Rscript tools/verify/distance_analysis_spatstat.R
suppressMessages({library(spatstat.geom); library(spatstat.explore)})
x <- c(0, 1, 0, 1, 3, 3, 2, 5, 4, 2, 6, 0.5)
y <- c(0, 0, 1, 1, 0, 0, 2, 4, 5, 4, 1, 3)
X <- ppp(x, y, owin(range(x), range(y)))
cat("nndist means k=1:3:", sprintf("%.12g", colMeans(nndist(X, k = 1:3))), "\n")
R <- clarkevans(X, correction = "none")
cat("clarkevans R:", sprintf("%.12g", R), "\n")
p <- clarkevans.test(X, correction = "none", method = "asymptotic", alternative = "two.sided")$p.value
cat("clarkevans.test p:", sprintf("%.12g", p), "\n")
n <- npoints(X); A <- area(Window(X))
SE <- sqrt((4 - pi) * A / (4 * pi)) / n
cat("SE:", sprintf("%.12g", SE), " Z:", sprintf("%.12g", (mean(nndist(X)) - 0.5 / sqrt(n / A)) / SE), "\n")
w <- sqrt(A) * 0.0033333333333333335
t <- (1:100) * w
K <- Kest(X, r = c(0, t), correction = "none")$un[-1]
L <- sqrt(K * (n - 1) / (n * pi))
cat("plain L bins 1,54,55,56,77,78,79,100:", sprintf("%.12g", L[c(1, 54, 55, 56, 77, 78, 79, 100)]), "\n")
