# Moran's I of the regression diagnostics' fixture (see diagnostics_reference.py):
# inverse-distance weights built from the distances, 0 on the diagonal and
# between coincident zones, normality assumption, E(I)^2 not subtracted.
# Run: Rscript tools/verify/diagnostics_reference.R (r-cran-spdep).
suppressMessages(library(spdep))
xy <- matrix(c(0,0, 1,0, 2,0.5, 3,1, 3,1, 0,2, 1,2.5, 2,2, 4,3, 0.5,4, 1.5,4.5, 3,4, 4.5,4.5, 2.5,3.2),
             ncol = 2, byrow = TRUE)
y <- c(3, 7, 2, 15, 11, 0, 4, 9, 25, 1, 6, 12, 30, 8)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0 && args[1] == "examples") {
  # The example zones (examples/counts.txt).
  z <- read.csv("examples/counts.txt")
  xy <- cbind(z$X, z$Y)
  y <- z$CRIMES
}
d <- as.matrix(dist(xy))
W <- ifelse(d > 0, 1 / d, 0)
diag(W) <- 0
t <- moran.test(y, mat2listw(W, style = "M"), randomisation = FALSE, zero.policy = TRUE, drop.EI2 = TRUE)
cat(sprintf("I = %.12f\nE = %.12f\nV = %.12f\nz = %.12f\n", t$estimate[1], t$estimate[2], t$estimate[3], t$statistic))

# The 150-point fixture of the Regression I page's diagnostics (see
# diagnostics_reference.py): Moran's I as above and the pseudo-tolerances
# 1 - R^2 of each independent variable on the others.
i <- 0:149
x <- ((i * 37) %% 101) / 4
y <- ((i * 53) %% 89) / 3
for (k in which(i %% 15 == 14)) { x[k] <- x[k - 1]; y[k] <- y[k - 1] }
crimes <- floor(((i * 29) %% 47)^2 / 40) + ifelse(x > 12, 3, 0) + floor(y / 6)
x1 <- ((i * 13) %% 31) / 3
x2 <- x1 * 0.5 + (i * 7) %% 11
x3 <- ((i * 17) %% 23) - 11
d <- as.matrix(dist(cbind(x, y)))
W <- ifelse(d > 0, 1 / d, 0)
diag(W) <- 0
t <- moran.test(crimes, mat2listw(W, style = "M"), randomisation = FALSE, alternative = "greater",
                zero.policy = TRUE, drop.EI2 = TRUE)
cat(sprintf("150-point fixture\nI = %.12f\nE = %.12f\nV = %.12f\nz = %.12f\n", t$estimate[1], t$estimate[2],
            t$estimate[3], t$statistic))
cat(sprintf("tolerance x1 = %.12f\n", 1 - summary(lm(x1 ~ x2 + x3))$r.squared))
cat(sprintf("tolerance x2 = %.12f\n", 1 - summary(lm(x2 ~ x1 + x3))$r.squared))
cat(sprintf("tolerance x3 = %.12f\n", 1 - summary(lm(x3 ~ x1 + x2))$r.squared))
cat(sprintf("tolerance (x1, x3) = %.12f\n", 1 - summary(lm(x1 ~ x3))$r.squared))
