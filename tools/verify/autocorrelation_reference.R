# Reference values of the global autocorrelation statistics (Moran's I,
# Geary's C, the Getis-Ord general G) on the fixture of the description
# tests, with their p-values and a few normal tails, from spdep. Run:
# Rscript tools/verify/autocorrelation_reference.R
suppressMessages(library(spdep))
options(digits = 17)

x <- c(15622.4,12116.9,14196.0,1782.0,12614.3,19616.2,8468.1,1782.0,19165.3,13519.6,3943.9,13441.2,19854.8,4189.7,17077.2,13978.2,4433.5,3695.4,19083.1,6808.8,8827.9,13121.7,8806.0,5.3,5205.1,9444.7,15225.4,12127.7,8603.9,3820.6)
y <- c(11769.8,2806.9,10856.7,7461.1,8283.1,5759.8,3044.9,7461.1,9622.3,4142.0,213.3,2889.5,13818.0,10675.6,8703.9,6024.4,12268.9,3947.8,9496.1,180.1,9685.3,14588.4,10625.7,1151.1,8872.7,4751.9,13795.4,271.7,178.2,1443.0)
z <- c(5.06,6.65,5.11,3.72,7.83,8.36,4.88,5.04,6.46,5.59,3.98,4.42,7.8,4.83,6.23,6.9,6.06,7.84,5.95,4.2,5.4,4.81,7.54,6.85,6.39,4.76,7.98,8.6,6.0,4.44)
n <- length(z)
D <- as.matrix(dist(cbind(x, y)))

weights <- function(D, a) {
  W <- if (is.na(a)) 1 / D else a / (a + D)
  W[!is.finite(W)] <- 0
  diag(W) <- 0
  W
}

# The alternative of a one-tailed p-value on the side of Z's sign.
side <- function(z) if (z >= 0) "greater" else "less"

report <- function(tag, W) {
  lw <- mat2listw(W, style = "B")
  mn <- moran.test(z, lw, randomisation = FALSE, zero.policy = TRUE, adjust.n = FALSE, drop.EI2 = TRUE)
  mr <- moran.test(z, lw, randomisation = TRUE, zero.policy = TRUE, adjust.n = FALSE, drop.EI2 = TRUE)
  cat(sprintf("%s moran I=%.17g E=%.17g VN=%.17g VR=%.17g ZN=%.17g ZR=%.17g\n", tag,
              mn$estimate[1], mn$estimate[2], mn$estimate[3], mr$estimate[3], mn$statistic, mr$statistic))
  g <- geary.test(z, lw, randomisation = FALSE, zero.policy = TRUE, adjust.n = FALSE)
  cat(sprintf("%s geary C=%.17g V=%.17g Z=%.17g\n", tag, g$estimate[1], g$estimate[3], -g$statistic))
  # The p-values of each Z: one tail on the side of its sign, and two tails.
  moranP <- function(randomisation, alternative)
    moran.test(z, lw, randomisation = randomisation, zero.policy = TRUE, adjust.n = FALSE, drop.EI2 = TRUE,
               alternative = alternative)$p.value
  gearyP <- function(alternative)
    geary.test(z, lw, randomisation = FALSE, zero.policy = TRUE, adjust.n = FALSE, alternative = alternative)$p.value
  cat(sprintf("%s moran-p PN1=%.17g PN2=%.17g PR1=%.17g PR2=%.17g\n", tag,
              moranP(FALSE, side(mn$statistic)), moranP(FALSE, "two.sided"),
              moranP(TRUE, side(mr$statistic)), moranP(TRUE, "two.sided")))
  cat(sprintf("%s geary-p P1=%.17g P2=%.17g\n", tag, gearyP(side(g$statistic)), gearyP("two.sided")))
}

# Feet: 1 / d, and a / (a + d) with a = 5280 ft.
report("feet-plain", weights(D, NA))
report("feet-adjusted", weights(D, 5280))
# The same numbers read as kilometres: a = 1.609344 km.
Dk <- D / 1000
report("km-adjusted", weights(Dk, 1.609344))
# Nautical miles: a = 1.609344 / 1.852.
report("nmi-adjusted", weights(Dk, 1.609344 / 1.852))

general <- function(tag, D, s) {
  B <- (D <= s) * 1
  diag(B) <- 0
  lw <- mat2listw(B, style = "B")
  g <- globalG.test(z, lw, B1correct = FALSE, adjust.n = FALSE, adjust.x = FALSE, zero.policy = TRUE,
                    alternative = "greater")
  cat(sprintf("%s G=%.17g E=%.17g V=%.17g Z=%.17g\n", tag, g$estimate[1], g$estimate[2], g$estimate[3], g$statistic))
  p <- function(alternative)
    globalG.test(z, lw, B1correct = FALSE, adjust.n = FALSE, adjust.x = FALSE, zero.policy = TRUE,
                 alternative = alternative)$p.value
  cat(sprintf("%s G-E=%.17g P1=%.17g P2=%.17g\n", tag, g$estimate[1] - g$estimate[2], p(side(g$statistic)),
              p("two.sided")))
}
# Search distances in feet, and 1 mile (5280 ft) on feet data.
general("g-4000ft", D, 4000)
general("g-1mile", D, 5280)
general("g-8000ft", D, 8000)

# The normal tails of a few deviates: one tail beyond |z|, and two.
for (zz in c(0, 0.5, -1.3, 1.7, 2, -2.6, 3.3, -3.8, 4.5, 8.25))
  cat(sprintf("tail z=%.17g P1=%.17g P2=%.17g\n", zz, pnorm(-abs(zz)), 2 * pnorm(-abs(zz))))

# The example incidents (examples/incidents.txt, feet) of the scripted session:
# Moran's I plain and adjusted (a = 5280 ft), Geary's C plain, G within 1 mile.
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
inc <- read.csv(file.path(here, "..", "..", "examples", "incidents.txt"))
x <- inc$X; y <- inc$Y; z <- inc$INTENSITY
D <- as.matrix(dist(cbind(x, y)))
report("incidents-plain", weights(D, NA))
report("incidents-adjusted", weights(D, 5280))
general("incidents-g-1mile", D, 5280)
