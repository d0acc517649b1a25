# Reference values of the spatial trip-generation calibration: 300 zones on a
# 20 x 15 grid one mile apart, a CAR field simulated over binary neighbour
# weights (spdep::dnearneigh within 1.5 miles, nb2listw style "B"; precision
# 2 (D - 0.9 W)), trips drawn from a negative binomial (theta 4) with log mean
# 1 + 0.8 X1 - 0.5 X2 + field. Writes the fixture
# tests/routines/tripgeneration/fixtures/tripgen_spatial_300.csv and prints
# MASS::glm.nb(TRIPS ~ X1 + X2 + offset(FIELD)): the coefficients with the
# true field, which the Poisson-Gamma CAR posterior means must come near.
# Run: Rscript tools/verify/tripgen_spatial_reference.R
suppressMessages({
  library(MASS)
  library(spdep)
})
set.seed(20261213)
side_x <- 20; side_y <- 15
coords <- as.matrix(expand.grid(X = 0:(side_x - 1), Y = 0:(side_y - 1)))
n <- nrow(coords)
nb <- dnearneigh(coords, 0, 1.5)
W <- listw2mat(nb2listw(nb, style = "B"))
Q <- 2 * (diag(rowSums(W)) - 0.9 * W)
field <- backsolve(chol(Q), rnorm(n))
field <- field - mean(field)
x1 <- rnorm(n)
x2 <- runif(n) * 2
mu <- exp(1 + 0.8 * x1 - 0.5 * x2 + field)
trips <- rnbinom(n, size = 4, mu = mu)
data <- data.frame(ZONE = sprintf("Z%03d", 1:n), X = coords[, 1], Y = coords[, 2], TRIPS = trips,
                   X1 = round(x1, 6), X2 = round(x2, 6), FIELD = round(field, 6))
out <- "tests/routines/tripgeneration/fixtures/tripgen_spatial_300.csv"
write.csv(data, out, row.names = FALSE, quote = FALSE)
fit <- glm.nb(TRIPS ~ X1 + X2 + offset(FIELD), data = data)
s <- summary(fit)$coefficients
cat(sprintf("const std::vector<double> kNbB = {%.10g, %.10g, %.10g};\n", s[1, 1], s[2, 1], s[3, 1]))
cat(sprintf("const std::vector<double> kNbSe = {%.10g, %.10g, %.10g};\n", s[1, 2], s[2, 2], s[3, 2]))
cat(sprintf("// theta %.6g\n", fit$theta))
