// The correlogram bins: the bin of a pair, the cumulative and individual
// bands of Moran's I and Geary's C and the Getis-Ord bands against spdep
// (tools/verify/correlogram_reference.R), and the run envelopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/calc/Simulation.h"
#include "routines/description/Correlogram.h"
#include "tests/routines/description/AutocorrelationFixture.h"

namespace {
// kN is the number of the fixture's points that the loops read from kX, kY and kZ, and kIntervals
// also sizes the value arrays of BandCase, so a change to either needs new reference numbers.
constexpr int kN = 30;
constexpr int kIntervals = 5;

double Distance(int i, int j)
{
    return std::hypot(kX[i] - kX[j], kY[i] - kY[j]);
}

// The loops take in each pair both ways and each point with itself. The zero of a point with
// itself cannot raise the maximum, which starts at 0.
double MaxDistance()
{
    double m = 0.0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            m = std::max(m, Distance(i, j));
    return m;
}

enum Kind { MORAN, GEARY, GETIS_ORD };

// The histogram of the fixture's ordered pairs, as the routines add them.
CBinSums Histogram(Kind kind, double a)
{
    // The farthest pair lies at kIntervals x width, so it belongs in the last bin, even when the
    // division rounds a little.
    const double width = MaxDistance() / kIntervals;
    double mean = std::accumulate(std::begin(kZ), std::end(kZ), 0.0) / kN;
    double ss = 0.0;
    for (double v : kZ)
        ss += (v - mean) * (v - mean);
    CBinSums bins(kIntervals);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            // A point paired with itself has to stay out: with a = 5280 its weight would be a / (a
            // + 0) = 1, and 30 false terms would enter bin 0.
            if (i == j)
                continue;
            const double d = Distance(i, j);
            const int b = CorrelogramBin(d, width, kIntervals);
            // For coincident points 1 / d is infinite and becomes 0 below, so such a pair adds
            // nothing to the sums of the plain bands. With a = 5280 the same pair weighs 1.
            double w = a > 0.0 ? a / (a + d) : 1.0 / d;
            if (!std::isfinite(w))
                w = 0.0;
            // The variance is divided into the terms here, so a band needs just its sums: terms /
            // weights for Moran, terms / (2 x weights) for Geary. Moran's variance divides by n,
            // Geary's by n - 1. Getis-Ord adds the raw product and counts the pair as 1.
            if (kind == MORAN)
                bins.Add(b, (kZ[i] - mean) * (kZ[j] - mean) * w / (ss / kN), w);
            else if (kind == GEARY)
                bins.Add(b, (kZ[i] - kZ[j]) * (kZ[i] - kZ[j]) * w / (ss / (kN - 1)), w);
            else
                bins.Add(b, kZ[i] * kZ[j], 1.0);
        }
    return bins;
}

struct BandCase {
    const char* name;
    double a; // 0: 1 / d
    bool individual;
    // Element k - 1 belongs to band k. Bin 0 has no entry, since its pairs are reported with band
    // 1.
    double i[kIntervals];
    double c[kIntervals];
};
// tools/verify/correlogram_reference.R.
const BandCase kBands[] = {
    {"plain cumulative", 0, false,
     {-0.040487015833566502, -0.00041928986902932251, -0.015389290280090279, -0.023093207524040992, -0.025795171386542155},
     {0.7376734140416048, 0.79902689977736363, 0.83817143708323349, 0.86199781809005827, 0.86790031943065205}},
    {"plain individual", 0, true,
     {-0.040487015833566502, 0.056578143889476601, -0.080245885704320036, -0.15018390707191703, -0.33492285715327136},
     {0.7376734140416048, 0.88630390776559953, 1.0077627095884512, 1.2550590795190217, 1.5431967602807932}},
    {"adjusted cumulative", 5280, false,
     {-0.037551420251146245, 0.026905155795687967, -0.0036420351563026497, -0.017386887761541611, -0.021957177069790546},
     {0.92996041262602458, 0.8967670659102982, 0.92882725872555649, 0.9590587333814643, 0.96747694456397249}},
    {"adjusted individual", 5280, true,
     {-0.037551420251146245, 0.073325312366555054, -0.081291683535553161, -0.15411008770269694, -0.33179121536020978},
     {0.92996041262602458, 0.87286197435632684, 1.0103228929063992, 1.2597781425019536, 1.5381735000643912}},
};
} // namespace

TEST(Correlogram, BandsOfMoranAndGearyMatchSpdep)
{
    for (const BandCase& c : kBands) {
        const CCorrelogramBands moran = MoranBands(Histogram(MORAN, c.a), c.individual);
        const CCorrelogramBands geary = GearyBands(Histogram(GEARY, c.a), c.individual);
        // Two ordered coincident pairs in bin 0: fewer than 20, not reported.
        EXPECT_EQ(moran.firstBin, 1) << c.name;
        EXPECT_EQ(geary.firstBin, 1) << c.name;
        for (int k = 1; k <= kIntervals; ++k) {
            EXPECT_NEAR(moran.value[static_cast<std::size_t>(k)], c.i[k - 1], 1e-12) << c.name << " I " << k;
            EXPECT_NEAR(geary.value[static_cast<std::size_t>(k)], c.c[k - 1], 1e-12) << c.name << " C " << k;
        }
    }
}

TEST(Correlogram, GetisOrdBandsMatchSpdepAndTheLastHoldsEveryPair)
{
    // The expected G of a band is its share of the 870 ordered pairs: 148 / 870 = 0.170115 for
    // band 1 and 448 / 870 = 0.514943 for band 2.
    const double g[] = {0.17076507879812367, 0.5163757051022333, 0.82490608015749456, 0.96706787365718005, 1.0};
    const double e[] = {0.17011494252873563, 0.51494252873563218, 0.8298850574712644, 0.97241379310344822, 1.0};
    const CBinSums bins = Histogram(GETIS_ORD, 0);
    double sum = 0.0, squares = 0.0;
    for (double v : kZ) {
        sum += v;
        squares += v * v;
    }
    // The square of the sum less the sum of squares is the sum of z[i] x z[j] over ordered pairs
    // of different points, the same pairs the histogram adds. For 1, 2, 3 it is 36 - 14 = 22 = 2 x
    // (2 + 3 + 6).
    const CGetisOrdBands bands = GetisOrdBands(bins, sum * sum - squares, std::int64_t{kN} * (kN - 1));
    for (int k = 1; k <= kIntervals; ++k) {
        EXPECT_NEAR(bands.g[static_cast<std::size_t>(k)], g[k - 1], 1e-12) << k;
        EXPECT_NEAR(bands.expected[static_cast<std::size_t>(k)], e[k - 1], 1e-12) << k;
    }
    EXPECT_DOUBLE_EQ(bands.expected[kIntervals], 1.0);
}

TEST(Correlogram, BinsOfTenIntervalsUpToAThousand)
{
    // Width 100: labels 0, 100, ..., 1000.
    EXPECT_EQ(CorrelogramBin(0.0, 100.0, 10), 0);
    // 250 / 100 = 2.5 goes up to bin 3. Bin 0 is for coincident points, so even 1e-9 belongs to
    // bin 1.
    EXPECT_EQ(CorrelogramBin(250.0, 100.0, 10), 3);
    EXPECT_EQ(CorrelogramBin(1e-9, 100.0, 10), 1);
    // A pair exactly at k x width is in bin k.
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(CorrelogramBin(k * 100.0, 100.0, 10), k) << k;
    // The maximum, and a rounding above it, stay in the last bin.
    EXPECT_EQ(CorrelogramBin(1000.0000001, 100.0, 10), 10);
    // The pair at 250: bands 3..10 cumulative, band 3 individual.
    CBinSums bins(10);
    bins.Add(3, 0.5, 1.0);
    bins.Add(1, -0.25, 1.0);
    const CCorrelogramBands cumulative = MoranBands(bins, false);
    const CCorrelogramBands individual = MoranBands(bins, true);
    // Band 2 has no pair of its own and carries on band 1's -0.25 / 1. From band 3 on the value is
    // (-0.25 + 0.5) / 2 = 0.125.
    EXPECT_DOUBLE_EQ(cumulative.value[2], -0.25);
    for (int k = 3; k <= 10; ++k)
        EXPECT_DOUBLE_EQ(cumulative.value[static_cast<std::size_t>(k)], 0.125) << k;
    EXPECT_DOUBLE_EQ(individual.value[3], 0.5);
    // An individual band without pairs has zero weight and gives 0, not the NaN of 0 / 0.
    EXPECT_DOUBLE_EQ(individual.value[4], 0.0);
}

TEST(Correlogram, ThinBinZeroIsNotReportedAndNotCountedTwice)
{
    // 18 ordered coincident pairs (nine pairs of points): merged; 20: kept.
    for (int pairs : {18, 20}) {
        CBinSums bins(3);
        for (int p = 0; p < pairs; ++p)
            bins.Add(0, 1.0, 2.0);
        bins.Add(1, 4.0, 1.0);
        const CCorrelogramBands geary = GearyBands(bins, false);
        EXPECT_EQ(geary.firstBin, pairs < 20 ? 1 : 0) << pairs;
        // Bin 1 holds bin 0's terms and weights once.
        const double expected = (pairs * 1.0 + 4.0) / (2.0 * (pairs * 2.0 + 1.0));
        EXPECT_DOUBLE_EQ(geary.value[1], expected) << pairs;
        if (pairs == 20) {
            EXPECT_DOUBLE_EQ(geary.value[0], 20.0 / 80.0);
        }
    }
    // Individual: bin 0 moves into band 1 with its weights.
    CBinSums bins(3);
    bins.Add(0, 1.0, 2.0);
    bins.Add(1, 4.0, 1.0);
    const CCorrelogramBands individual = GearyBands(bins, true);
    EXPECT_EQ(individual.firstBin, 1);
    EXPECT_DOUBLE_EQ(individual.value[1], 5.0 / (2.0 * 3.0));
    // C(B) = 1 gives an adjusted value 1 - C(B) of exactly 0.
    CBinSums one(1);
    one.Add(1, 2.0, 1.0);
    EXPECT_EQ(1.0 - GearyBands(one, false).value[1], 0.0);
}

TEST(Correlogram, EnvelopesOfOneHundredAndThirtyNineRuns)
{
    // The values are 0 to 99 in falling order, so each value equals its rank and the envelope
    // cannot rely on sorted input.
    std::vector<double> values(100);
    std::iota(values.begin(), values.end(), 0.0);
    std::reverse(values.begin(), values.end());
    // q = 2, q2 = 0: the 0.5 percentile is the minimum, the 99.5 the maximum.
    const CEnvelope e = EnvelopeOf(values, CRankRule::FromEachEnd);
    EXPECT_EQ(e.min, 0.0);
    EXPECT_EQ(e.p005, 0.0);
    // 100 / 40 in whole numbers is 2, so the percentile is the value two places in from each end:
    // 2 and 99 - 2 = 97.
    EXPECT_EQ(e.p025, 2.0);
    EXPECT_EQ(e.p975, 97.0);
    EXPECT_EQ(e.p995, 99.0);
    EXPECT_EQ(e.max, 99.0);
    // 39 runs: q = 0, the 2.5 and 97.5 percentiles are the extremes.
    values.resize(39);
    const CEnvelope f = EnvelopeOf(values, CRankRule::FromEachEnd);
    EXPECT_EQ(f.p025, f.min);
    EXPECT_EQ(f.p975, f.max);
    std::vector<double> none;
    const CEnvelope g = EnvelopeOf(none, CRankRule::FromEachEnd);
    // No values at all must give zeros. One NaN among the six would make the sum NaN and fail the
    // comparison.
    EXPECT_EQ(g.min + g.max + g.p005 + g.p025 + g.p975 + g.p995, 0.0);
}

TEST(Correlogram, FewerThanOneIntervalIsRefused)
{
    // A value in the optional is the refusal. 1 is the smallest count accepted.
    EXPECT_TRUE(CheckIntervals(0).has_value());
    EXPECT_TRUE(CheckIntervals(-3).has_value());
    EXPECT_FALSE(CheckIntervals(1).has_value());
}
