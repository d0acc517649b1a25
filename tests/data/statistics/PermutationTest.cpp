// The permutation generator: reproducible streams, unbiased bounded draws and
// uniform permutations also beyond the 15-bit range of the thread generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "data/statistics/Permutation.h"

namespace {
// Pearson's chi-square of counts against equal expected shares.
double ChiSquare(const std::vector<long>& counts)
{
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double expected = total / static_cast<double>(counts.size());
    double chi = 0.0;
    for (long c : counts)
        chi += (static_cast<double>(c) - expected) * (static_cast<double>(c) - expected) / expected;
    return chi;
}
// The 0.999 quantiles of chi-square with 9 and 24 degrees of freedom.
constexpr double kChi9 = 27.877;
constexpr double kChi24 = 51.179;
} // namespace

TEST(Permutation, TheSameSeedGivesTheSamePermutation)
{
    std::vector<double> a(1000), b(1000);
    std::iota(a.begin(), a.end(), 0.0);
    b = a;
    CPermutationRandom ra(42), rb(42);
    PermuteValues(a, ra);
    PermuteValues(b, rb);
    EXPECT_EQ(a, b);
    CPermutationRandom rc(43);
    std::vector<double> c(1000);
    std::iota(c.begin(), c.end(), 0.0);
    PermuteValues(c, rc);
    EXPECT_NE(a, c);
    // Still the same values.
    std::sort(a.begin(), a.end());
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
}

TEST(Permutation, FirstDrawsOverAHundredThousandPointsFillTenClassesEvenly)
{
    // The first position's draw of many permutations of n = 100,000 values:
    // a 15-bit generator taken mod n never reaches positions above 32767, so
    // seven of the ten classes would stay empty.
    const std::uint64_t n = 100000;
    std::vector<long> classes(10, 0);
    for (std::uint64_t seed = 1; seed <= 20000; ++seed) {
        CPermutationRandom random(seed);
        const std::uint64_t r = random.Below(n);
        ASSERT_LT(r, n);
        ++classes[static_cast<std::size_t>(r / (n / 10))];
    }
    EXPECT_LT(ChiSquare(classes), kChi9);
    // And along one stream.
    std::vector<long> stream(10, 0);
    CPermutationRandom random(7);
    for (int i = 0; i < 100000; ++i)
        ++stream[static_cast<std::size_t>(random.Below(n) / (n / 10))];
    EXPECT_LT(ChiSquare(stream), kChi9);
}

TEST(Permutation, EveryValueReachesEveryPositionEqually)
{
    // Five values: 25 (value, position) cells over 40,000 permutations.
    std::vector<long> cells(25, 0);
    CPermutationRandom random(2024);
    for (int run = 0; run < 40000; ++run) {
        std::array<double, 5> v = {0, 1, 2, 3, 4};
        PermuteValues(v, random);
        for (std::size_t pos = 0; pos < 5; ++pos)
            ++cells[static_cast<std::size_t>(v[pos]) * 5 + pos];
    }
    EXPECT_LT(ChiSquare(cells), kChi24);
}

TEST(Permutation, BoundsAtTheEdges)
{
    CPermutationRandom random(5);
    EXPECT_EQ(random.Below(0), 0u);
    EXPECT_EQ(random.Below(1), 0u);
    // A bound just above half the range rejects about half the draws; the
    // results still lie below it.
    const std::uint64_t big = (std::uint64_t{1} << 63) + 12345;
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(random.Below(big), big);
    std::vector<double> none;
    PermuteValues(none, random);
    std::vector<double> one = {3.5};
    PermuteValues(one, random);
    EXPECT_EQ(one[0], 3.5);
}
