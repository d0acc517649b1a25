#pragma once
// The pieces the local statistics of zones share: the formulas of the local
// Moran and local Getis-Ord statistics, the ranks of their envelopes and the
// weighted sums of the runs. Their runs go through the simulation engine
// (app/calc/Envelope.h: a local statistic's null model and runs); their
// zones, rounding and dBase tables of zones are in
// routines/common/LocalZoneStatistic.h.
#include <cstddef>

#include "app/calc/Envelope.h"
#include "routines/common/LocalZoneStatistic.h"

// The ranks of the envelopes among m values sorted ascending (app/calc/
// Simulation.h). Local Moran: m/200, m/40, m - 1 - m/40, m - 1 - m/200
// (integer divisions). Local Getis-Ord: m/200, m/40, and the whole parts of
// 0.975 m and 0.995 m.
inline constexpr CRankRule kLocalMoranRanks = CRankRule::FromEachEnd;
inline constexpr CRankRule kGetisOrdLocalRanks = CRankRule::Floor;

// The variance of the local Moran I_i under randomisation (Anselin): with
// W_i the sum of the zone's weights, V2_i the sum of their squares and b2 the
// kurtosis of the intensities (m4 / m2^2),
//   A V2_i + B (W_i^2 - V2_i) - (W_i / (n - 1))^2,
// A = (n - b2) / (n - 1), B = (2 b2 - n) / ((n - 1)(n - 2)). W_i^2 - V2_i is
// the sum over pairs of different other zones of w_ik w_ih.
double LocalMoranVariance(int n, double b2, double w, double v2);

// The local Getis-Ord G_i of one zone: n zones, w neighbours within the
// search distance (the zone itself not counted), s the sum of the
// neighbours' intensities, xi the zone's own intensity, t1 and t2 the sums
// of all intensities and of their squares.
struct CLocalGResult {
    double g = 0.0;
    double expected = 0.0;
    double variance = 0.0;
    double sd = 0.0; // sqrt(variance) when it is above 0, else 0
    double z = 0.0;  // (G - E(G)) / sd; 0 when sd is 0 or the value is not finite
};
CLocalGResult LocalG(int n, int w, double s, double xi, double t1, double t2);

// The weighted sums of the runs for a block of rows:
//   acc[b * stride + r] += sum over j = 0..n-1 of w[b * n + j] * z[j * stride + r]
// for the rows b < rows (a multiple of kWeightedRowsStep) and the columns
// r < stride (a multiple of kWeightedRunsStep). The sum of every (b, r) is
// taken in the order of j, one product added at a time (no fused
// multiply-add), whichever processor the code runs on: a row's values do
// not depend on the rows it is taken with.
constexpr std::size_t kWeightedRowsStep = 4;
constexpr std::size_t kWeightedRunsStep = 8;
void AddWeightedRuns(const double* w, std::size_t rows, std::size_t n, const double* z, std::size_t stride,
                     double* acc);
