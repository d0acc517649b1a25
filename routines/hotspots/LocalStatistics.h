#pragma once
// The pieces the local statistics of zones share: the formulas of the local
// Moran and local Getis-Ord statistics, the positions of their envelopes
// among the sorted simulated values, the permuted intensities of every run
// and the weighted sums of the runs. Their run scaffolding, rounding and
// dBase tables of zones are in routines/common/LocalZoneStatistic.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/calc/Envelope.h"
#include "platform/LargePages.h"
#include "routines/common/LocalZoneStatistic.h"

class CPermutationRandom;

// The positions of the envelope values (app/calc/Envelope.h) among m values
// sorted ascending.
// Local Moran: m/200, m/40, m - 1 - m/40, m - 1 - m/200 (integer divisions).
CEnvelopeIndexes LocalMoranEnvelopeIndexes(int m);
// Local Getis-Ord: m/200, m/40, and the whole parts of 0.975 m and 0.995 m.
CEnvelopeIndexes GetisOrdEnvelopeIndexes(int m);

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

// n doubles from AllocateLargeArray whose values are left unset
// until written: for arrays whose every value is written once before it is
// read, without a pass that zeroes them first.
class CRunBuffer {
public:
    CRunBuffer() = default;
    explicit CRunBuffer(std::size_t count);
    ~CRunBuffer();
    CRunBuffer(CRunBuffer&& other) noexcept;
    CRunBuffer& operator=(CRunBuffer&& other) noexcept;
    CRunBuffer(const CRunBuffer&) = delete;
    CRunBuffer& operator=(const CRunBuffer&) = delete;
    double* data() { return m_data; }
    const double* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    double* m_data = nullptr;
    std::size_t m_size = 0;
};

// The intensities of run 0 (the real ones) and of runs 1..R, each run a
// uniformly random permutation (Fisher-Yates) of the run before it. Stored
// zone by zone: the R + 1 values of zone j lie together (followed by zeros up
// to the stride), so a row that sums over its neighbours reads each
// neighbour's runs at once.
class CZoneRuns {
public:
    CZoneRuns() = default;
    // Draws the R permutations from the generator; each zone's values take
    // `stride` places (at least R + 1), the places after its runs 0. The
    // runs are drawn in order, eight at a time kept run after run in a small
    // block, then written zone by zone (a whole cache line of each zone at a
    // time).
    // The values permuted are real[j] - shift (the deviations from a mean,
    // which a permutation does not change, or the values themselves).
    CZoneRuns(std::span<const double> real, int runs, CPermutationRandom& random, std::size_t stride = 0,
              double shift = 0.0);
    int GetZoneCount() const { return m_n; }
    int GetRunCount() const { return m_runs; } // R + 1
    std::size_t GetStride() const { return m_stride; }
    // The R + 1 values of zone j.
    const double* Zone(int j) const { return m_values.data() + static_cast<std::size_t>(j) * m_stride; }
    double Value(int run, int j) const { return Zone(j)[run]; }
    // Every zone's values, `GetStride()` places a zone.
    const double* Values() const { return m_values.data(); }
    // The intensities of one run, zone by zone.
    std::vector<double> Run(int run) const;

private:
    int m_n = 0;
    int m_runs = 1;
    std::size_t m_stride = 1;
    CRunBuffer m_values;
};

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
