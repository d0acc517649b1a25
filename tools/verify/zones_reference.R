# Reference values of the local statistics of zones (local Moran, local
# Getis-Ord G) on the zone fixture of tests/routines/hotspots/ZoneFixture.h.
# Run: Rscript tools/verify/zones_reference.R   (Debian r-cran-spdep)
# Weights are built from the distance matrix: 1/d and a/(a + d) (a = 5280 ft,
# one mile), 0 on the diagonal and between coincident zones; the binary
# neighbours of G are d / f <= D.
suppressMessages(library(spdep))
options(digits = 17)
zones <- data.frame(
  x = c(1000, 1900, 2400, 3100,  900, 4200, 3600, 2000, 4700, 2800, 2400, 5200),
  y = c(2000, 3200, 1800, 3300, 4100, 1200, 2500, 3900, 3800,  600, 1800, 2300),
  v = c(  12,   30,    7,   45,    3,   18,   52,    9,   26,   14,   21,   38))
n <- nrow(zones)
d <- as.matrix(dist(zones[, c("x", "y")]))
show <- function(label, values) cat(label, paste(sprintf("%.17g", values), collapse = ", "), "\n")

weights <- list(inverse = ifelse(d > 0, 1 / d, 0), adjusted = ifelse(d > 0, 5280 / (5280 + d), 0))
for (name in names(weights)) {
  W <- weights[[name]]
  lm <- localmoran(zones$v, mat2listw(W, style = "M"), conditional = FALSE, mlvar = TRUE, zero.policy = TRUE)
  show(paste0("moran_", name, "_I"), lm[, "Ii"])
  show(paste0("moran_", name, "_E"), lm[, "E.Ii"])
  show(paste0("moran_", name, "_Var"), lm[, "Var.Ii"])
}

# Local G (zone itself excluded) for D = 1500 ft (zone 2 lies exactly at
# 1500 ft from zone 1) and D = 0.3 mile.
for (case in list(list(name = "feet1500", f = 1, D = 1500), list(name = "mile03", f = 5280, D = 0.3))) {
  B <- ifelse(d / case$f <= case$D & row(d) != col(d), 1, 0)
  g <- localG(zones$v, mat2listw(B, style = "M"), zero.policy = TRUE, return_internals = TRUE)
  internals <- attr(g, "internals")
  show(paste0("localg_", case$name, "_z"), as.numeric(g))
  show(paste0("localg_", case$name, "_G"), internals[, "Gi"])
  show(paste0("localg_", case$name, "_EG"), internals[, "E(Gi)"])
  show(paste0("localg_", case$name, "_VG"), internals[, "V(Gi)"])
}

# The example zones (examples/hotspot_zones.dbf, tools/examples/hotspots.py): local Moran
# with 1/d weights and local G within 0.8 mile (4224 ft) of the COUNT column.
suppressMessages(library(foreign))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(sub("^--file=", "", args[grep("^--file=", args)]))
ex <- read.dbf(file.path(here, "..", "..", "examples", "hotspot_zones.dbf"))
de <- as.matrix(dist(ex[, c("X", "Y")]))
We <- ifelse(de > 0, 1 / de, 0)
lme <- localmoran(ex$COUNT, mat2listw(We, style = "M"), conditional = FALSE, mlvar = TRUE, zero.policy = TRUE)
show("example_moran_I_1_10_28_64", lme[c(1, 10, 28, 64), "Ii"])
show("example_moran_Var_1_10_28_64", lme[c(1, 10, 28, 64), "Var.Ii"])
show("example_moran_sumI", sum(lme[, "Ii"]))
Be <- ifelse(de <= 4224 & row(de) != col(de), 1, 0)
ge <- localG(ex$COUNT, mat2listw(Be, style = "M"), zero.policy = TRUE, return_internals = TRUE)
show("example_localg_G_1_10_28_64", attr(ge, "internals")[c(1, 10, 28, 64), "Gi"])
show("example_localg_z_1_10_28_64", as.numeric(ge)[c(1, 10, 28, 64)])
