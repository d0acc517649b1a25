// The weights, row sums, eigenvalues and condition numbers of a small layout
// (a shared location, a far record) and the log densities of rho, against
// tools/verify/spatial_reference.py (numpy eigvalsh and slogdet); the rows
// of Q phi that the precision path keeps against the dense product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <random>

#include "data/statistics/Distributions.h"
#include "data/statistics/Random.h"
#include "platform/ParallelFor.h"
#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/support/SpatialRegressionRun.h"

namespace {

const double kPoints[7][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 1}, {10, 10}, {2.5, 0.5}};
const std::vector<double> kPhi = {0.3, -0.2, 0.1, 0.4, -0.5, 0.25, -0.1};

std::vector<double> Distances()
{
    std::vector<double> d(49);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            d[i * 7 + j] = std::hypot(kPoints[i][0] - kPoints[j][0], kPoints[i][1] - kPoints[j][1]);
    return d;
}

std::vector<double> Weights(int decayCode)
{
    std::vector<double> w = Distances();
    CWeightDecay decay;
    decay.decay = decayCode;
    decay.alpha = -1.0;
    decay.alphaFactor = 1.0;
    decay.searchDistance = 1.2;
    decay.zeroDistance = 0.005;
    DistancesToWeights(w, 7, decay, Cores());
    return w;
}

struct Reference {
    std::vector<double> row3, s, mu;
    double conditionDistance, conditionCD;
};

} // namespace

TEST(SpatialWeights, DecaysRowSumsEigenvaluesAndConditionNumbersMatchNumpy)
{
    const Reference references[3] = {
        {{0.2431167344342142, 0.3678794411714424, 0.3678794411714424, 0.0, 0.9950124791926824, 2.967110241816398e-06,
          0.20574066108381442},
         {1.3001130269572472, 1.552497155068314, 1.424876448376281, 2.1796317241638374, 2.1796317241638374,
          1.5066525482748011e-05, 0.7734674309139359},
         {-0.4565048618818368, -0.32405955497637695, -0.2139231226159641, -0.04225252472526951, 1.3509360473673469e-05,
          0.03672655483897357, 1.0},
         1.727906312475549, 2.190557173647021},
        {{0.0, 0.3678794411714424, 0.3678794411714424, 0.0, 0.9950124791926824, 0.0, 0.0},
         {0.7357588823428848, 1.1036383235143272, 1.1036383235143272, 1.730771361535567, 1.730771361535567, 0.0, 0.0},
         {-0.6991838684449867, -0.5748953913299628, 0.0, 0.0, 1.1102230406966032e-16, 0.27407925977494957,
          0.9999999999999997},
         1.4381202699178173, 1.4302389473373296},
        {{0.0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0},
         {2.0, 3.0, 3.0, 3.0, 3.0, 0.0, 0.0},
         {-0.8047378541243652, -0.33333333333333337, 0.0, 0.0, 2.7755575615473656e-17, 0.13807118745769842,
          1.0000000000000002},
         1.3115457930069165, 1.2426406871192852},
    };
    for (int decay = 0; decay < 3; ++decay) {
        const Reference& ref = references[decay];
        const std::vector<double> w = Weights(decay);
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR(w[3 * 7 + j], ref.row3[static_cast<size_t>(j)], 1e-15) << decay << " " << j;
        const std::vector<double> s = RowSums(w, 7, Cores());
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(s[static_cast<size_t>(i)], ref.s[static_cast<size_t>(i)], 1e-14) << decay << " " << i;
        const CWeightSpectrum spectrum = WeightSpectrum(w, s, 7);
        ASSERT_EQ(spectrum.mu.size(), 7u);
        for (int k = 0; k < 7; ++k)
            EXPECT_NEAR(spectrum.mu[static_cast<size_t>(k)], ref.mu[static_cast<size_t>(k)], 1e-10) << decay << " " << k;
        EXPECT_NEAR(spectrum.conditionDistance, ref.conditionDistance, 1e-9) << decay;
        // The zero eigenvalues of the isolated records come out as tiny values
        // of either sign; the condition number rests on the extremes.
        EXPECT_NEAR(spectrum.conditionCD, ref.conditionCD, 1e-9) << decay;
    }
}

TEST(SpatialWeights, ContiguityDropsSharedLocationsFartherThanTheSearchDistance)
{
    std::vector<double> w = {0, 0, 0, 0};
    CWeightDecay decay;
    decay.decay = 2;
    decay.searchDistance = 0.5;
    decay.zeroDistance = 1.0;
    DistancesToWeights(w, 2, decay, Cores());
    EXPECT_EQ(w, (std::vector<double>{0, 0, 0, 0}));
    // Alpha -2 per mile on a set in feet: records a mile apart weigh e^-2.
    w = {0, 5280, 5280, 0};
    decay = CWeightDecay();
    decay.alpha = -2.0;
    decay.alphaFactor = 5280.0;
    DistancesToWeights(w, 2, decay, Cores());
    EXPECT_NEAR(w[1], std::exp(-2.0), 1e-15);
    EXPECT_EQ(w[0], 0.0);
}

namespace {

// A chain on the layout's negative-exponential weights at a fixed state.
struct FixedChain {
    std::vector<double> w = Weights(0);
    CSpatialBlock block;
    CRandomGenerator gamma{1};
    CSliceUniformStream uniform;
    CSpatialChain chain{gamma, uniform};

    FixedChain(int form, bool precision)
    {
        block.n = 7;
        block.columns = {std::vector<double>(7, 1.0)};
        block.y = {1, 0, 2, 3, 1, 0, 4};
        block.exposure = std::vector<double>(7, 1.0);
        block.w = w.data();
        block.s = RowSums(w, 7, Cores());
        block.mu = WeightSpectrum(w, block.s, 7).mu;
        CSpatialChainSettings settings;
        settings.form = form;
        settings.precisionForm = precision;
        chain.Prepare(block, settings, {0.2});
        chain.SetState(kPhi, {1, 0.5, 2, 3, 1, 0.2, 4}, 1.5, 2.0, 0.6);
    }
};

} // namespace

TEST(SpatialWeights, RowsOnTheWorkersGiveTheWeightsOfTheUpperTriangleMirrored)
{
    // 150 records (groups of rows with a partial last one), distances that
    // are not symmetric (one-way streets) and some 0: each weight comes from the
    // distance above the diagonal, mirrored below, as written out here.
    const int n = 150;
    std::vector<double> d(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d[static_cast<size_t>(i) * n + j] = (i * 7 + j * 3) % 11 == 0 ? 0.0 : 100.0 + i * 13.5 + j * 0.25;
    CWeightDecay decay;
    decay.alpha = -1.0;
    decay.alphaFactor = 5280.0;
    decay.zeroDistance = 26.4;
    std::vector<double> w = d;
    DistancesToWeights(w, n, decay, Cores());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int a = std::min(i, j), b = std::max(i, j);
            double dist = d[static_cast<size_t>(a) * n + b];
            if (dist == 0.0)
                dist = decay.zeroDistance;
            const double expected = i == j ? 0.0 : std::exp(-dist / 5280.0);
            ASSERT_EQ(w[static_cast<size_t>(i) * n + j], expected) << i << ", " << j;
        }
    const std::vector<double> s = RowSums(w, n, Cores());
    ASSERT_EQ(s.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; i += 37) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += w[static_cast<size_t>(i) * n + j];
        EXPECT_EQ(s[static_cast<size_t>(i)], sum);
    }
}

namespace {

// The weights of a block as DistancesToWeights documents them, written out:
// W(i, j) from the distance above the diagonal (row min(i, j), value
// max(i, j)), 0 becoming the zero distance, and the row sums in the order of j.
void ReferenceWeights(const std::vector<double>& d, int n, const CWeightDecay& decay, std::vector<double>& w,
                      std::vector<double>& s)
{
    const auto N = static_cast<size_t>(n);
    w.assign(N * N, 0.0);
    s.assign(N, 0.0);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j) {
            if (i == j)
                continue;
            double v = d[std::min(i, j) * N + std::max(i, j)];
            if (v == 0.0)
                v = decay.zeroDistance;
            double weight = v;
            if (decay.decay == 0)
                weight = SafeExp(decay.alpha * v / decay.alphaFactor);
            else if (decay.decay == 1)
                weight = v <= decay.searchDistance ? SafeExp(decay.alpha * v / decay.alphaFactor) : 0.0;
            else if (decay.decay == 2)
                weight = v <= decay.searchDistance ? 1.0 : 0.0;
            w[i * N + j] = weight;
        }
    for (size_t i = 0; i < N; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < N; ++j)
            sum += w[i * N + j];
        s[i] = sum;
    }
}

} // namespace

TEST(SpatialWeights, BlockWeightsFromArrivingRowsAreTheDocumentedOnesBitForBit)
{
    // Rows arrive on four threads in no fixed order. Symmetric rows from a
    // pass of enough workers are taken whole; others above the diagonal and
    // mirrored. Rows that never arrive, or arrive short, count as distance 0
    // where they have no value, as in a matrix filled with zeros. 1,100
    // records make a matrix that is written past the caches.
    const int whole = CBlockWeights::kWholeRowWorkers;
    const struct {
        const char* name;
        int n;
        int decay;
        bool symmetric;
        int workers;
        int missingEvery; // 0: none
        int shortEvery;   // 0: none
    } cases[] = {
        {"exponential, symmetric, large", 1100, 0, true, whole, 0, 0},
        {"exponential, symmetric", 150, 0, true, 8, 0, 0},
        {"exponential, symmetric, one worker", 150, 0, true, 1, 0, 0},
        {"exponential, symmetric, large, fewer workers", 1100, 0, true, whole - 1, 0, 0},
        {"exponential, one-way", 150, 0, false, 8, 0, 0},
        {"restricted, symmetric", 150, 1, true, 8, 0, 0},
        {"contiguity, symmetric", 150, 2, true, 8, 0, 0},
        {"distances, symmetric", 150, 3, true, 8, 0, 0},
        {"symmetric with missing rows", 150, 0, true, 8, 13, 0},
        {"symmetric with short rows", 150, 1, true, 8, 0, 11},
        {"large with missing and short rows", 1100, 0, true, 8, 97, 89},
        {"one-way with missing and short rows", 150, 2, false, 2, 7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const auto N = static_cast<size_t>(n);
        // Clustered points with shared locations (distance 0 off the
        // diagonal); one-way distances differ above and below it.
        std::vector<double> xs(N), ys(N);
        for (size_t i = 0; i < N; ++i) {
            xs[i] = static_cast<double>((i * 37) % 101) * 52.8 + (i % 5 == 0 ? 0.0 : static_cast<double>(i % 7) * 3.3);
            ys[i] = static_cast<double>((i * 53) % 89) * 61.1;
        }
        std::vector<double> d(N * N);
        for (size_t i = 0; i < N; ++i)
            for (size_t j = 0; j < N; ++j) {
                const double dx = xs[i] - xs[j], dy = ys[i] - ys[j];
                d[i * N + j] = std::sqrt(dx * dx + dy * dy) + (c.symmetric || i < j ? 0.0 : 7.5);
            }
        CWeightDecay decay;
        decay.decay = c.decay;
        decay.alpha = -1.5;
        decay.alphaFactor = 5280.0;
        decay.searchDistance = 2000.0;
        decay.zeroDistance = 26.4;
        auto missing = [&](size_t i) { return c.missingEvery > 0 && i % static_cast<size_t>(c.missingEvery) == 3; };
        auto count = [&](size_t i) {
            return c.shortEvery > 0 && i % static_cast<size_t>(c.shortEvery) == 2 ? static_cast<int>(i * 2 / 3) : n;
        };
        // What the block's rows give: the distances as they arrive.
        std::vector<double> given(N * N, 0.0);
        for (size_t i = 0; i < N; ++i)
            if (!missing(i))
                std::copy_n(&d[i * N], count(i), &given[i * N]);
        std::vector<double> expectedW, expectedS;
        ReferenceWeights(given, n, decay, expectedW, expectedS);

        CBlockWeights block;
        for (int round = 0; round < 2; ++round) { // the second reuses the first's storage
            block.Reset(n, decay, c.workers);
            ParallelFor(n, 4, [&](int k) {
                const size_t i = static_cast<size_t>(round == 0 ? n - 1 - k : k);
                if (!missing(i))
                    block.AddRow(static_cast<int>(i), &d[i * N], count(i), c.symmetric);
            });
            const std::vector<double> s = block.Finish(Cores());
            ASSERT_EQ(block.Size(), n);
            ASSERT_EQ(s.size(), N);
            EXPECT_EQ(std::memcmp(s.data(), expectedS.data(), N * sizeof(double)), 0) << "row sums, round " << round;
            EXPECT_EQ(std::memcmp(block.Data(), expectedW.data(), N * N * sizeof(double)), 0)
                << "weights, round " << round;
        }
        // The vector form in place gives the same.
        std::vector<double> w = given;
        DistancesToWeights(w, n, decay, Cores());
        EXPECT_EQ(w, expectedW);
        EXPECT_EQ(RowSums(w, n, Cores()), expectedS);
        block.Release();
        EXPECT_EQ(block.Data(), nullptr);
    }
}

TEST(SpatialChain, RhoDensitiesFollowTheLogDeterminantAtTheTrialRho)
{
    const struct {
        int form;
        bool precision;
        double expected[3];
    } cases[] = {
        {CSpatialChainSettings::CAR, false, {0.2855124699969096, 0.16697251087586196, -0.8170195002224805}},
        {CSpatialChainSettings::CAR, true, {0.2855124699969096, 0.16697251087586196, -0.8170195002224805}},
        {CSpatialChainSettings::SAR, false, {1.0595227484049623, 0.5948041228213938, -2.255418383768882}},
    };
    for (const auto& c : cases) {
        FixedChain f(c.form, c.precision);
        const double base = f.chain.LogCondRho(0.5);
        const double rhos[3] = {0.1, 0.3, 0.9};
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(f.chain.LogCondRho(rhos[r]) - base, c.expected[r], 1e-10) << c.form << " " << rhos[r];
    }
}

TEST(SpatialChain, PrecisionRowsEqualTheDenseProductAndBothCarPathsAgree)
{
    FixedChain sar(CSpatialChainSettings::SAR, false);
    const int n = 7;
    const double rho = 0.6;
    std::vector<double> B(n * n), Q(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            B[i * n + j] = (i == j ? sar.block.s[i] : 0.0) - rho * sar.w[i * n + j];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                Q[i * n + j] += B[k * n + i] * B[k * n + j];
    double quad = 0.0;
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j)
            row += Q[i * n + j] * kPhi[j];
        quad += kPhi[i] * row;
        EXPECT_NEAR(sar.chain.QPhiRow(i), row, 1e-12) << i;
        EXPECT_NEAR(sar.chain.QDiagonal(i), Q[i * n + i], 1e-12) << i;
    }
    EXPECT_NEAR(sar.chain.QuadraticForm(rho), quad, 1e-12);
    // CAR: the neighbour-mean path and the precision path give the same
    // conditional density up to a constant.
    FixedChain car(CSpatialChainSettings::CAR, false);
    FixedChain carPrecision(CSpatialChainSettings::CAR, true);
    for (int i = 0; i < n; ++i) {
        const double a = car.chain.LogCondPhi(i, 0.7) - car.chain.LogCondPhi(i, -0.3);
        const double b = carPrecision.chain.LogCondPhi(i, 0.7) - carPrecision.chain.LogCondPhi(i, -0.3);
        EXPECT_NEAR(a, b, 1e-12) << i;
    }
}
