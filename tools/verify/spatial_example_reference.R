# Reference values of the spatial regression example session
# (examples/regression_spatial.script; tests/routines/regression/page/McmcSessionTest.cpp).
#
#   Rscript tools/verify/spatial_example_reference.R
#
# On examples/spatial_counts.dbf: MASS::glm.nb of CRIMES on POPDEN, INCOME and
# VACANT with log(HH) as offset, once without and once with the spatial field
# the zones were drawn with (tools/examples/regression.py, spatial_field) added
# to the offset. The spatial routines estimate that field; their slopes are
# compared with the second fit, within the Monte Carlo error and one standard
# error (the models differ: Gamma noise and a CAR or SAR field in place of the
# known one). Needs r-cran-mass and r-cran-foreign.
suppressMessages({
  library(MASS)
  library(foreign)
})
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
d <- read.dbf(file.path(here, "..", "..", "examples", "spatial_counts.dbf"))
field <- function(x, y) {
  bump <- function(cx, cy, h) h * exp(-(((x - cx)^2 + (y - cy)^2) / 5280^2) / (2 * 1.5^2))
  bump(2142000, 630000, 0.8) + bump(2160000, 612000, -0.6)
}
d$F <- field(d$X, d$Y)
for (form in c("without", "with")) {
  fit <- if (form == "without") glm.nb(CRIMES ~ POPDEN + INCOME + VACANT + offset(log(HH)), data = d) else
    glm.nb(CRIMES ~ POPDEN + INCOME + VACANT + offset(log(HH) + F), data = d)
  co <- coef(fit)
  se <- sqrt(diag(vcov(fit)))
  cat(sprintf("%s field: %-12s % .10f se %.10f\n", form, names(co), co, se), sep = "")
}
