// The local Moran statistics of zones against spdep (tools/verify/zones_reference.R)
// and numpy (tools/verify/zones_reference.py), their envelopes, permutations and
// the LMoran table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "data/formats/DbfFile.h"
#include "data/statistics/Permutation.h"
#include "routines/hotspots/CalcLocalMoran.h"
#include "routines/hotspots/LocalStatistics.h"
#include "tests/routines/hotspots/ZoneTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {
// Holds the routine's seed variable at 4242 for the life of the object. The environment belongs to
// the whole process, so the object has to be declared before the routine runs and outlive it. The
// destructor removes the variable; it does not put back a value that was there before.
struct SeedSetting {
    SeedSetting() { setenv("ZENTRAFEL_SEED", "4242", 1); }
    ~SeedSetting() { unsetenv("ZENTRAFEL_SEED"); }
};

// The statistic on the calling thread and an executor of `workers`, with
// the routine's seed 7.
CLocalMoranResult LocalMoranOf(const CHotSpotZonesSettings& settings, const CPointSet& set, int workers = 4)
{
    // The seed is tied to the test of the null model's draws, which builds its own `CLocalDraws`
    // from 7u and expects the same intensities: change both together.
    return CallRowStatistic(kLocalMoranRoutine, &set, settings, {.seed = 7, .workers = workers});
}

// Compares with a relative tolerance: at rel 1e-9 an expected 0.5 allows 5e-10. The floor of
// 1e-300 keeps the tolerance above zero when the expected value is 0, so there the value must in
// effect be 0 as well. The message counts zones from 1.
void ExpectClose(double got, double expected, double rel, int i)
{
    EXPECT_NEAR(got, expected, rel * std::max(1e-300, std::fabs(expected))) << "zone " << i + 1;
}

// I_i of the fixture's zones with the intensities given, computed directly
// with the inverse-distance weights (two zones at the same place weigh 0).
std::vector<double> InverseDistanceI(const std::vector<double>& v)
{
    const auto n = static_cast<std::size_t>(kZoneCount);
    double mean = 0.0;
    for (double x : v)
        mean += x / kZoneCount;
    // The second moment divides by n, not n - 1. It is the divisor of every I_i below, so the
    // intensities must not all be equal. A permutation leaves both the mean and m2 as they are.
    double m2 = 0.0;
    for (double x : v)
        m2 += (x - mean) * (x - mean) / kZoneCount;
    std::vector<double> I(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double a = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double d
                = std::hypot(kZoneFixture[i][0] - kZoneFixture[j][0], kZoneFixture[i][1] - kZoneFixture[j][1]);
            // Leaves out the zone itself as well as a zone at the same place, since both have d =
            // 0 and 1/d would be infinite.
            if (d > 0.0)
                a += (v[j] - mean) / d;
        }
        // The weights are used as they are, not scaled to sum to 1 per zone, so I_i grows with the
        // number of close neighbours.
        I[i] = (v[i] - mean) * a / m2;
    }
    return I;
}
} // namespace

// --- formulas ------------------------------------------------------------------

TEST(LocalStatistics, EnvelopePositions)
{
    // Positions are zero-based, in the order 0.5, 2.5, 97.5 and 99.5 percent. The Getis-Ord column
    // fits the whole part of p * m: for 199 runs 0.025 * 199 = 4.975 gives 4. The Moran column
    // mirrors its lower positions, m - 1 - lower: for 1000 runs 999 - 25 = 974, where Getis-Ord
    // has 975. Of these run counts only 1000 tells the two rules apart.
    const struct {
        int m;
        std::array<int, 4> moran;
        std::array<int, 4> getis;
    } cases[] = {
        {199, {0, 4, 194, 198}, {0, 4, 194, 198}},
        {1000, {5, 25, 974, 994}, {5, 25, 975, 995}},
        {19, {0, 0, 18, 18}, {0, 0, 18, 18}},
        {99, {0, 2, 96, 98}, {0, 2, 96, 98}},
        {1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    const auto ranks = [](int m, CRankRule rule) {
        std::array<int, 4> at {};
        // The order of the percents has to match the columns of the table of cases, since the
        // positions are compared as whole arrays.
        const int percents[] = {kP005, kP025, kP975, kP995};
        for (std::size_t k = 0; k < at.size(); ++k)
            at[k] = static_cast<int>(RankOf(static_cast<std::size_t>(m), percents[k], rule));
        return at;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranks(c.m, kLocalMoranRanks), c.moran) << c.m;
        EXPECT_EQ(ranks(c.m, kGetisOrdLocalRanks), c.getis) << c.m;
    }
}

// Checks the closed formula against a full enumeration, which needs no formula at all. Six zones
// keep the enumeration small (6! = 720) while the distances still differ from zone to zone.
TEST(LocalStatistics, VarianceEqualsTheVarianceOverEveryPermutation)
{
    // tools/verify/zones_reference.py: the variance of I_i over all 720
    // permutations of the first six zones (weights 1/d). The unruled form
    // (S_i = W_i^2) gives 2.7364559095832017e-07 for zone 1: too small.
    const double exhaustive[] = {3.9768503165570407e-07, 6.0044119509122126e-07, 4.3800658895249067e-07,
                                 4.4167598504649318e-07, 3.5042500759536346e-07, 1.9381936963629315e-07};
    const int n = 6;
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += kZoneFixture[i][2] / n;
    double s2 = 0.0, s4 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = kZoneFixture[i][2] - mean;
        s2 += d * d;
        s4 += d * d * d * d;
    }
    const double m2 = s2 / n;
    // The fourth moment over the square of the second, which does not depend on the unit of the
    // intensities. Deviations of -2, 0, 0 and 2 give m2 = 2, a fourth moment of 8 and b2 = 2.
    const double b2 = (s4 / n) / (m2 * m2);
    for (int i = 0; i < n; ++i) {
        // The sum of the weights and the sum of their squares are kept apart because the formula
        // needs both. Neighbours at distances 2 and 4 give w = 0.75 and w2 = 0.3125, whereas w * w
        // would be 0.5625.
        double w = 0.0, w2 = 0.0;
        for (int j = 0; j < n; ++j) {
            const double d = std::hypot(kZoneFixture[i][0] - kZoneFixture[j][0], kZoneFixture[i][1] - kZoneFixture[j][1]);
            if (d > 0.0) {
                w += 1.0 / d;
                w2 += 1.0 / (d * d);
            }
        }
        ExpectClose(LocalMoranVariance(n, b2, w, w2), exhaustive[i], 1e-12, i);
    }
}

TEST(LocalStatistics, PermutationsAreUniform)
{
    // 24000 runs of a 4-zone copy: every one of the 24 orders about equally
    // often (chi-square below its 0.999 quantile, 49.728 for 23 degrees of
    // freedom: tools/verify/zones_reference.py).
    const double real[] = {0, 1, 2, 3};
    const int runs = 24000;
    // The 0.0 stands where the routine's own draws pass the mean of the data. With nothing
    // subtracted the runs hold the plain values 0 to 3, which can be read back as digits.
    CLocalDraws draws(
        kLocalMoranRuns.nullModel, real, [] { return 20261212u; }, 0.0, runs);
    for (int r = 1; r <= runs; ++r)
        draws.Next();
    const CLocalRuns& zoneRuns = draws.Runs();
    std::map<int, int> counts;
    for (int r = 1; r <= runs; ++r) {
        // Reads the order as a number in base 4, so different orders get different codes: 2, 0, 3,
        // 1 becomes 2 * 64 + 0 * 16 + 3 * 4 + 1 = 141.
        int code = 0;
        for (int j = 0; j < 4; ++j)
            code = code * 4 + static_cast<int>(zoneRuns.Value(r, j));
        ++counts[code];
    }
    // Has to come before the chi-square: the sum below runs over the orders that occurred, so one
    // that never came up would add nothing to it instead of its full share.
    ASSERT_EQ(counts.size(), 24u);
    double chi2 = 0.0;
    // 1000 runs for each order; a count of 1030 adds 30 * 30 / 1000 = 0.9 to the sum.
    const double expected = runs / 24.0;
    for (const auto& [code, count] : counts)
        chi2 += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chi2, 49.72823247);
    // Run 0 is the real order.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(zoneRuns.Value(0, j), j);
}

TEST(LocalStatistics, PermutationsReachZonesAboveThe15BitRange)
{
    // Each zone's value is its own index, so a value found after the shuffle tells which zone it
    // came from. Of the 40000 zones 7232 lie at 32768 or above, out of reach of an index of 15
    // bits.
    std::vector<double> real(40000);
    for (std::size_t j = 0; j < real.size(); ++j)
        real[j] = static_cast<double>(j);
    CLocalDraws draws(
        kLocalMoranRuns.nullModel, real, [] { return 5u; }, 0.0, 1);
    draws.Next();
    const CLocalRuns& runs = draws.Runs();
    // Some zone below 32768 receives a value from above it.
    bool high = false;
    // Reads run 1, the first permuted one; run 0 is the real order, in which no zone below 32768
    // could hold such a value. The loop ends at the first find.
    for (int j = 0; j < 32768 && !high; ++j)
        high = runs.Value(1, j) >= 32768.0;
    EXPECT_TRUE(high);
}

TEST(LocalStatistics, RoundingIsSymmetric)
{
    // The values lie just beside a half of the sixth decimal or well away from it, on both sides:
    // 2.0000004999 goes down to 2.000000 and 0.0000015000001 goes up to 0.000002.
    for (double v : {1.2345674, 2.0000004999, 7.1234565000001, 0.0000015000001}) {
        EXPECT_DOUBLE_EQ(Round6(-v), -Round6(v)) << v;
        // Rounding to six decimals moves a value by at most 5e-7; the bound is a little wider to
        // leave room for the error of the floating-point subtraction.
        EXPECT_NEAR(Round6(v), v, 5.0000001e-7) << v;
    }
    EXPECT_DOUBLE_EQ(Round6(1.2345674), 1.234567);
    EXPECT_DOUBLE_EQ(Round6(-7.1234565000001), -7.123457);
}

// --- the routine -----------------------------------------------------------------

TEST(LocalStatistics, EnvelopeIsTheSortedValuesAtItsPositions)
{
    // Values with ties and without, for both statistics' positions.
    std::mt19937_64 gen(3);
    // With 1 or 2 runs several percentiles fall on the same element, and 1000 is the count at
    // which the two rules pick different positions.
    for (const int m : {1, 2, 19, 99, 199, 1000}) {
        for (const bool ties : {false, true}) {
            std::vector<double> values(static_cast<std::size_t>(m));
            // With ties the values are the whole numbers 0 to 6, so from 19 runs on repeats are
            // certain. Without, the top 53 bits of the generator are scaled to the range from -0.5
            // up to, but not including, 0.5, which gives both signs.
            for (double& v : values)
                v = ties ? static_cast<double>(gen() % 7) : std::ldexp(static_cast<double>(gen() >> 11), -53) - 0.5;
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            for (const CRankRule rule : {kLocalMoranRanks, kGetisOrdLocalRanks}) {
                // Each rule starts from the unsorted values in a copy of its own, so nothing done
                // to `work` for one rule can help the other.
                std::vector<double> work = values;
                const CEnvelope e = EnvelopeOf(work, rule);
                const auto pick = [&](int p) { return sorted[RankOf(static_cast<std::size_t>(m), p, rule)]; };
                // Compared exactly: the envelope must consist of elements of the sample, not of
                // values interpolated between two of them.
                EXPECT_EQ((std::array<double, 6> {e.min, e.p005, e.p025, e.p975, e.p995, e.max}),
                    (std::array<double, 6> {
                        sorted.front(), pick(kP005), pick(kP025), pick(kP975), pick(kP995), sorted.back()}))
                    << "m " << m << " ties " << ties;
            }
        }
    }
    // Without runs the four percentiles are 0. The least and largest value are not pinned here.
    std::vector<double> none;
    const CEnvelope e = EnvelopeOf(none, kLocalMoranRanks);
    EXPECT_EQ((std::array<double, 4>{e.p005, e.p025, e.p975, e.p995}), (std::array<double, 4>{0.0, 0.0, 0.0, 0.0}));
}

TEST(LocalStatistics, WeightedRunsAddProductByProductInTheOrderOfTheZones)
{
    // Sums that already hold values, over zones spanning several of the
    // kernel's zone blocks (and a part-filled last one), equal the plain loop
    // bit for bit.
    const struct {
        // `stride` is the number of run columns in a row of the sums. The shapes keep the rows a
        // multiple of 4 and the stride a multiple of 8, while the number of zones is free and goes
        // down to a single one.
        std::size_t rows, n, stride;
    } cases[] = {{4, 1, 8}, {8, 300, 16}, {12, 129, 24}, {4, 1000, 104}};
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (const auto& c : cases) {
        // All three are stored row by row: the weight of zone j in row b is at b * n + j, run r of
        // zone j at j * stride + r, and the sum of row b for run r at b * stride + r.
        std::vector<double> w(c.rows * c.n), z(c.n * c.stride), acc(c.rows * c.stride);
        // About a quarter of the weights are 0, as for coinciding zones; the others lie between 0
        // and 3/7.
        for (double& v : w)
            v = u(gen) > 1.5 ? 0.0 : std::fabs(u(gen)) / 7.0;
        for (double& v : z)
            v = u(gen);
        for (double& v : acc)
            v = u(gen);
        std::vector<double> expected = acc;
        // Zones are the innermost loop, so each sum takes its products in rising order of j.
        // Floating-point addition depends on the order, so a kernel that regroups the zones would
        // differ in the last bits.
        for (std::size_t b = 0; b < c.rows; ++b)
            for (std::size_t r = 0; r < c.stride; ++r)
                for (std::size_t j = 0; j < c.n; ++j) {
                    // The product rounded on its own before it is added.
                    volatile double p = w[b * c.n + j] * z[j * c.stride + r];
                    // A fused multiply-add would round once instead of twice and could miss the
                    // expected value by a last bit.
                    expected[b * c.stride + r] += p;
                }
        AddWeightedRuns(w.data(), c.rows, c.n, z.data(), c.stride, acc.data());
        for (std::size_t q = 0; q < acc.size(); ++q)
            ASSERT_EQ(acc[q], expected[q]) << "rows " << c.rows << " n " << c.n << " at " << q;
    }
}

TEST(LocalMoran, OneAndEightWorkersGiveTheSameValuesAndTable)
{
    // 301 zones (three blocks of zones and a few more, rows left over from
    // whole batches) and 205 runs (with the data's, not a whole number of
    // kernel columns): the real values, every zone's envelope (its least and
    // largest run value and four percentiles, at ranks 1, 5, 199 and 203)
    // and the tables.
    SeedSetting seed;
    TestFolder folder;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<TestRecord> records;
    for (int i = 0; i < 301; ++i) {
        // Fifteen clumps, five across and three up, since i % 5 and i % 3 together repeat every 15
        // zones. Each zone is shifted by up to 6000 ft within its clump, and the intensities rise
        // with the column, so neighbours are alike.
        const double cx = (i % 5) * 20000.0, cy = (i % 3) * 15000.0;
        records.push_back(TestRecord{cx + u(gen) * 6000.0, cy + u(gen) * 6000.0, 1.0, 1.0 + (i % 5) + 4.0 * u(gen), 0});
    }
    // Two zones at the same place.
    records[40] = records[7];
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    // Set before the point set is built from the source, which is when the set takes its data.
    source.m_hasIntensity = 1;
    CPointSet set(source);
    for (const bool adjusted : {false, true}) {
        std::vector<std::vector<double>> values;
        std::vector<std::string> tables;
        for (const int workers : {1, 8}) {
            CHotSpotZonesSettings s;
            s.calcLMoran = true;
            s.adjLocalMoran = adjusted;
            s.localMoranRuns = 205;
            s.localMoranVariance = true;
            // Each worker count writes a file of its own, so both tables exist side by side. The
            // routine puts LMoran before the name: w8.dbf is read back below as LMoranw8.dbf.
            const std::string name = "/w" + std::to_string(workers) + ".dbf";
            s.lmoranOut = COutputSelection(OUTPUT_DBF, folder.Path() + name);
            const WorkerCount count(workers);
            HeadlessRun run(workers);
            auto routine = MakeRoutine(kLocalMoranRoutine, s);
            // Declared after the run and the routine, so it is destroyed before them, also when an
            // ASSERT leaves the test early. The same order is kept wherever a test starts a
            // routine itself.
            WorkersEnd end {run};
            ASSERT_TRUE(RunZonesToEnd(run, *routine, set));
            ASSERT_TRUE(routine->GetResult());
            const CLocalMoranResult& result = *routine->GetResult();
            ASSERT_TRUE(result.complete);
            std::vector<double> v;
            for (int i = 0; i < 301; ++i) {
                const CEnvelope& e = result.Envelope(i);
                // Seven values a zone, in this order. The message of the comparison below relies
                // on it: q = 16 is zone 3 (16 / 7 + 1), value 2, its 0.5 percentile.
                v.insert(v.end(), {result.I(i), e.min, e.p005, e.p025, e.p975, e.p995, e.max});
            }
            values.push_back(v);
            std::string bytes = ReadFileBytes(folder.Path() + "/LMoranw" + std::to_string(workers) + ".dbf");
            // The fixed part of a dBase header alone takes 32 bytes, so this rejects a missing or
            // empty table before two such files could compare as equal.
            ASSERT_GT(bytes.size(), 32u);
            // The date of the last change aside.
            bytes.replace(1, 3, "...");
            tables.push_back(bytes);
        }
        ASSERT_EQ(values[0].size(), values[1].size());
        for (std::size_t q = 0; q < values[0].size(); ++q)
            ASSERT_EQ(values[0][q], values[1][q])
                << "adjusted " << adjusted << " zone " << q / 7 + 1 << " value " << q % 7;
        // Compared as a truth value so that a mismatch does not print the binary bytes of both
        // tables.
        EXPECT_TRUE(tables[0] == tables[1]) << "adjusted " << adjusted;
    }
}

TEST(LocalMoran, TheRunsGoThroughTheEngineWithTheSameValuesOnAnyWorkers)
{
    // The definition names its null model; the routine reads its rows in
    // its main step, none through the row workers.
    EXPECT_EQ(kLocalMoranRuns.nullModel, &PermuteValues);
    EXPECT_EQ(kLocalMoranRuns.rule, kLocalMoranRanks);
    EXPECT_EQ(kLocalMoranRoutine.rowSources, nullptr);
    EXPECT_EQ(kLocalMoranRoutine.addRow, nullptr);
    SeedSetting seed;
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<TestRecord> records;
    for (int i = 0; i < 150; ++i)
        records.push_back(TestRecord{u(gen) * 30000.0, u(gen) * 30000.0, 1.0, 1.0 + 9.0 * u(gen), 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    CHotSpotZonesSettings s;
    s.calcLMoran = true;
    s.localMoranRuns = 199;
    const auto values = RunValuesOnAnyWorkers(
        kLocalMoranRoutine, s, set, [](const CLocalMoranResult& result, int i) { return result.I(i); });
    // One leading entry, the number of runs, then seven values for each of the 150 zones. This is
    // why the message below takes 1 off the position: q = 8 is zone 2, value 0.
    ASSERT_EQ(values[0].size(), 1u + 150u * 7u);
    EXPECT_EQ(values[0][0], 199.0); // the summary in the result holds every run
    for (std::size_t w = 1; w < values.size(); ++w) {
        ASSERT_EQ(values[0].size(), values[w].size());
        for (std::size_t q = 0; q < values[0].size(); ++q)
            ASSERT_EQ(values[0][q], values[w][q]) << w << " zone " << (q - 1) / 7 + 1 << " value " << (q - 1) % 7;
    }
    s.localMoranRuns = 19;

    // Run k's intensities are the null model's k-th draw from the routine's
    // seed, in run order.
    const CLocalMoranResult result = LocalMoranOf(s, set, 3);
    // Rebuilds the draws outside the routine from the same null model, real values, seed and mean.
    // Any difference in one of these would change the intensities of the runs.
    CLocalDraws draws(
        kLocalMoranRuns.nullModel, result.zones.real, [] { return 7u; }, result.mean, 19);
    // Runs are numbered from 1, as number 0 is the real data. All 19 have to be drawn, in order,
    // before they are read below.
    for (int r = 1; r <= 19; ++r)
        EXPECT_EQ(draws.Next().run, r);
    for (int r = 1; r <= 19; ++r) {
        // The draws hold the values less the mean, so the mean is added back to get intensities.
        // The comparison is exact: `RunIntensities` must arrive at the same sums to the last bit.
        std::vector<double> run = draws.Runs().Run(r);
        for (double& v : run)
            v += result.mean;
        EXPECT_EQ(result.RunIntensities(r), run) << "run " << r;
    }
}

TEST(LocalMoran, AStopGivesNoStatistic)
{
    // Stopped in the main step: no row is summed, no run counts.
    auto set = MakeZoneSet();
    // With and without simulation runs, as the stop must leave an incomplete result in both cases.
    // The result can still be read and gives 0 for a zone.
    for (const int runs : {0, 19}) {
        CHotSpotZonesSettings s;
        s.calcLMoran = true;
        s.localMoranRuns = runs;
        const CLocalMoranResult result = StoppedStatistic(kLocalMoranRoutine, *set, s);
        EXPECT_FALSE(result.complete) << runs;
        EXPECT_EQ(result.summary.runs, 0) << runs;
        EXPECT_EQ(result.I(0), 0.0) << runs;
    }
}

TEST(LocalMoran, MatchesSpdepWithBothWeights)
{
    // Zones 3 and 11 coincide: their weight 1/d is not finite and counts 0.
    // The adjusted weights of miles data (a = one mile) equal those of feet
    // data with a = 5280 ft.
    const struct {
        // `Var` is null for the plain inverse distances, whose expected variances are taken from
        // `kMoranInverseVar` in the loop. The last two cases share their expected values, which is
        // what shows that the unit of the data makes no difference.
        bool adjusted;
        int unit;
        double scale;
        const double* I;
        const double* E;
        const double* Var;
    } cases[] = {
        {false, DATA_FEET, 1.0, kMoranInverseI, kMoranInverseE, nullptr},
        {true, DATA_FEET, 1.0, kMoranAdjustedI, kMoranAdjustedE, kMoranAdjustedVar},
        {true, DATA_MILES, 5280.0, kMoranAdjustedI, kMoranAdjustedE, kMoranAdjustedVar},
    };
    for (const auto& c : cases) {
        auto set = MakeZoneSet(true, false, c.unit, c.scale);
        CHotSpotZonesSettings s;
        s.calcLMoran = true;
        s.adjLocalMoran = c.adjusted;
        s.localMoranVariance = true;
        const CLocalMoranResult result = LocalMoranOf(s, *set);
        ASSERT_TRUE(result.complete);
        for (int i = 0; i < kZoneCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ExpectClose(result.I(i), c.I[i], 1e-9, i);
            ExpectClose(result.expected[at], c.E[i], 1e-9, i);
            // The variance is held to 1e-8, ten times wider than the statistic and its
            // expectation.
            ExpectClose(result.variance[at], c.Var ? c.Var[i] : kMoranInverseVar[i], 1e-8, i);
        }
    }
}

TEST(LocalMoran, EnvelopeOf199RunsIsTheSortedSimulatedValuesAndRepeatsWithTheFixedSeed)
{
    SeedSetting seed;
    auto set = MakeZoneSet();
    std::vector<std::array<double, 4>> first;
    // The second pass repeats the whole calculation on the same set. It must give the percentiles
    // of the first exactly, while the check against the direct values has a tolerance.
    for (int repeat = 0; repeat < 2; ++repeat) {
        CHotSpotZonesSettings s;
        s.calcLMoran = true;
        s.localMoranRuns = 199;
        const CLocalMoranResult result = LocalMoranOf(s, *set, 3);
        ASSERT_TRUE(result.complete);
        // Each run's I_i computed directly from the run's intensities.
        const std::vector<std::vector<double>> sorted = SortedRunValues(
            199, kZoneCount, [&](int r) { return result.RunIntensities(r); }, InverseDistanceI);
        for (int i = 0; i < kZoneCount; ++i) {
            const std::vector<double>& values = sorted[static_cast<std::size_t>(i)];
            const CEnvelope& e = result.Envelope(i);
            // The positions are those of 199 runs in the table of the first test: 0.025 * 199 =
            // 4.975 gives element 4, and its mirror is 198 - 4 = 194. With this count the 0.5 and
            // 99.5 percentiles are the least and the largest value.
            ExpectClose(e.p005, values[0], 1e-9, i);
            ExpectClose(e.p025, values[4], 1e-9, i);
            ExpectClose(e.p975, values[194], 1e-9, i);
            ExpectClose(e.p995, values[198], 1e-9, i);
            ExpectClose(e.min, values.front(), 1e-9, i);
            ExpectClose(e.max, values.back(), 1e-9, i);
            // Makes sure the runs really differ. If no permutation took place, every run would
            // give the same I_i and the comparisons above would hold without proving anything.
            EXPECT_LT(values.front(), values.back());
            if (repeat == 0) {
                first.push_back({e.p005, e.p025, e.p975, e.p995});
            } else {
                EXPECT_EQ(first[static_cast<std::size_t>(i)], (std::array<double, 4>{e.p005, e.p025, e.p975, e.p995}));
            }
        }
        // The real values stay those of the data.
        ExpectClose(result.I(0), kMoranInverseI[0], 1e-9, 0);
    }
}

TEST(LocalMoran, SimulatedValuesAreThoseOfThePermutedZones)
{
    // The envelope of each zone is made of I_i computed directly on the
    // permuted intensities of each run (taken from the dumped zones): with
    // one run it is that run's I_i, with three their least and largest.
    SeedSetting seed;
    auto set = MakeZoneSet();
    for (const int runs : {1, 3}) {
        SCOPED_TRACE(runs);
        TestFolder folder;
        CHotSpotZonesSettings s;
        s.calcLMoran = true;
        s.localMoranRuns = runs;
        HeadlessRun run(2);
        // The dump has to be switched on and given its folder before the routine starts, since the
        // files are written in the course of the run.
        run.dumpSimulations = true;
        run.dumpFolder = folder.Path();
        auto routine = MakeRoutine(kLocalMoranRoutine, s);
        WorkersEnd end {run};
        ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
        ASSERT_TRUE(routine->GetResult());
        const CLocalMoranResult& result = *routine->GetResult();
        const std::vector<std::vector<double>> sorted = SortedRunValues(
            runs, kZoneCount,
            [&](int r) {
                CDbfFile dump;
                // EXPECT and not ASSERT throughout: this lambda returns a value, and the ASSERT
                // macros need a function that returns nothing.
                EXPECT_TRUE(dump.Open(folder.Path() + "/sim_data_LMoran_" + std::to_string(r) + ".dbf", true)) << r;
                EXPECT_EQ(dump.GetRecordCount(), kZoneCount);
                const int fi = dump.FindField("Intensity");
                EXPECT_GE(fi, 0);
                EXPECT_EQ(dump.FindField(CDbfFile::MakeFieldName("Observation")), 0);
                std::vector<double> v(kZoneCount);
                // The test of `fi` keeps a dump without the field from being read at column -1;
                // the values then stay 0 and the expectation above has already failed.
                for (int i = 0; i < kZoneCount && fi >= 0; ++i)
                    v[static_cast<std::size_t>(i)] = dump.ReadDouble(i, fi);
                // The dump holds the run's intensities as the result draws them again.
                const std::vector<double> again = result.RunIntensities(r);
                for (int i = 0; i < kZoneCount; ++i)
                    ExpectClose(again[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(i)], 1e-12, i);
                return v;
            },
            InverseDistanceI);
        for (int i = 0; i < kZoneCount; ++i) {
            const CEnvelope& e = result.Envelope(i);
            ExpectClose(e.min, sorted[static_cast<std::size_t>(i)].front(), 1e-9, i);
            // With so few runs the outer percentiles are the ends: for three runs 0.005 * 3 =
            // 0.015 gives element 0, and its mirror is element 2, the last.
            ExpectClose(e.p005, sorted[static_cast<std::size_t>(i)].front(), 1e-9, i);
            ExpectClose(e.p995, sorted[static_cast<std::size_t>(i)].back(), 1e-9, i);
            ExpectClose(e.max, sorted[static_cast<std::size_t>(i)].back(), 1e-9, i);
        }
    }
}

TEST(LocalMoran, TableFieldsFollowTheRunsAndTheVariance)
{
    TestFolder folder;
    auto set = MakeZoneSet();
    const struct {
        // The fields are listed in the order of the table: the percentile columns appear only with
        // simulation runs and the last two only with the variance, always after them.
        int runs;
        bool variance;
        std::vector<std::string> fields;
    } cases[] = {
        {0, false, {"Observation", "ZONE", "X", "Y", "Intensity", "I", "Expected I"}},
        {0, true, {"Observation", "ZONE", "X", "Y", "Intensity", "I", "Expected I", "STDERROR_I", "ZTEST"}},
        {19, true, {"Observation", "ZONE", "X", "Y", "Intensity", "I", "Expected I", "I(B)0.5", "I(B)2.5", "I(B)97.5",
                    "I(B)99.5", "STDERROR_I", "ZTEST"}},
    };
    for (const auto& c : cases) {
        CHotSpotZonesSettings s;
        s.calcLMoran = true;
        s.localMoranRuns = c.runs;
        s.localMoranVariance = c.variance;
        // Builds the id table by hand with one id per zone, Z100 to Z111. Its field name becomes
        // the second column of the table.
        s.localMoranIds.built = true;
        s.localMoranIds.field = "ZONE";
        for (int i = 0; i < kZoneCount; ++i)
            s.localMoranIds.ids.push_back("Z" + std::to_string(100 + i));
        // All cases write to the same name in the same folder, so each table replaces the one
        // before it and is read before the next case starts.
        s.lmoranOut = COutputSelection(OUTPUT_DBF, folder.Path() + "/zones.dbf");
        HeadlessRun run(2);
        auto routine = MakeRoutine(kLocalMoranRoutine, s);
        WorkersEnd end {run};
        ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder.Path() + "/LMoranzones.dbf", true));
        ASSERT_EQ(table.GetFieldCount(), static_cast<int>(c.fields.size()));
        for (std::size_t f = 0; f < c.fields.size(); ++f) {
            // The names go through `MakeFieldName` because a dBase field name holds at most 10
            // characters and Observation has 11. The position found must equal the place in the
            // list, which pins the order of the columns.
            EXPECT_EQ(table.FindField(CDbfFile::MakeFieldName(c.fields[f])), static_cast<int>(f)) << c.fields[f];
        }
        ASSERT_EQ(table.GetRecordCount(), kZoneCount);
        // Record 2 is the third zone, as records count from 0, so its id is Z102. The next check
        // allows only blanks in the rest of the field.
        EXPECT_EQ(table.ReadText(2, 1).substr(0, 4), "Z102");
        EXPECT_EQ(table.ReadText(2, 1).find_first_not_of(" ", 4), std::string::npos);
        EXPECT_NEAR(table.ReadDouble(2, table.FindField("I")), kMoranInverseI[2], 1e-6);
        EXPECT_DOUBLE_EQ(table.ReadDouble(3, table.FindField("Intensity")), 45.0);
        if (c.variance) {
            // The column holds the standard error, the square root of the variance that the result
            // carries.
            EXPECT_NEAR(table.ReadDouble(0, table.FindField(CDbfFile::MakeFieldName("STDERROR_I"))), std::sqrt(kMoranInverseVar[0]), 1e-6);
        }
        // The rows name their zones.
        std::string text;
        routine->FormatRow(text, 2);
        EXPECT_NE(text.find("Z102"), std::string::npos) << text;
        // The printed number counts from 1 and is padded with zeros to six digits, so row 2 shows
        // 000003 after nine blanks.
        EXPECT_EQ(text.substr(0, 15), "         000003");
    }
}

TEST(LocalMoran, ZoneIdsAreShownOnlyForOneFileOfAsManyRecords)
{
    CZoneIdTable table;
    table.built = true;
    table.field = "ZONE";
    table.file = "zones.dbf";
    table.ids = {"a", "b", "c"};
    std::string why;
    // The arguments are the number of zones and the number of primary files. Ids are given out
    // only if the table has exactly one record per zone and there is one file.
    EXPECT_EQ(ResolveZoneIds(table, 3, 1, why), table.ids);
    EXPECT_TRUE(why.empty());
    // Records dropped on reading: the entries would name the wrong zones.
    EXPECT_EQ(ResolveZoneIds(table, 2, 1, why), std::vector<std::string>(2));
    EXPECT_NE(why.find("2 zones"), std::string::npos) << why;
    EXPECT_NE(why.find("3 records"), std::string::npos) << why;
    EXPECT_EQ(ResolveZoneIds(table, 3, 2, why), std::vector<std::string>(3));
    EXPECT_NE(why.find("2 primary files"), std::string::npos) << why;
    // A table of another file than the zones'.
    EXPECT_EQ(ResolveZoneIds(table, 3, 1, why, "other.dbf"), std::vector<std::string>(3));
    EXPECT_NE(why.find("other.dbf"), std::string::npos) << why;
    EXPECT_EQ(ResolveZoneIds(table, 3, 1, why, "zones.dbf"), table.ids);
    // A table that was never built is no refusal: the ids are blank, and no reason is given.
    CZoneIdTable none;
    EXPECT_EQ(ResolveZoneIds(none, 3, 1, why), std::vector<std::string>(3));
    EXPECT_TRUE(why.empty());
}

TEST(LocalMoran, WithoutIntensityItEndsAtOnce)
{
    auto set = MakeZoneSet(false, true);
    CHotSpotZonesSettings s;
    s.calcLMoran = true;
    HeadlessRun run(2);
    auto routine = MakeRoutine(kLocalMoranRoutine, s);
    WorkersEnd end {run};
    ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
    // The lines are compared as a whole, so their number, order and indentation are pinned too.
    EXPECT_EQ(routine->GetMessageLines(),
              (std::vector<std::string>{"Skipping Local Moran.", "    This statistic requires an intensities file.",
                                        "This statistic requires an intensities file."}));
    // There is a result even though nothing was calculated; callers have to look at `complete`,
    // not just at whether a result exists.
    ASSERT_TRUE(routine->GetResult());
    EXPECT_FALSE(routine->GetResult()->complete);
}

TEST(LocalMoran, RunsWhoseMemoryCannotBeHadAreRefusedBeforeAnyIsTaken)
{
    // 2,147,483,647 runs of 3000 zones: the ends of every zone's runs alone
    // would take terabytes. The page says why, and nothing is computed.
    CHotSpotZonesSettings s;
    s.calcLMoran = true;
    // The largest value of a 32-bit int, so a size worked out in int would overflow long before it
    // could be compared with the memory there is.
    s.localMoranRuns = 2147483647;
    const auto [messages, complete] = ZoneRoutineMessages(kLocalMoranRoutine, s);
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // amounts of memory in the message are not compared, only the text around them.
    EXPECT_EQ(messages[0].rfind("Local Moran: 2147483647 simulation runs would take ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" GB of memory, more than the "), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("; at most "), std::string::npos) << messages[0];
    EXPECT_FALSE(complete);
}

TEST(LocalMoran, ReportRowsFollowTheFormats)
{
    auto set = MakeZoneSet();
    CHotSpotZonesSettings s;
    s.calcLMoran = true;
    HeadlessRun run(2);
    auto routine = MakeRoutine(kLocalMoranRoutine, s);
    WorkersEnd end {run};
    ASSERT_TRUE(RunZonesToEnd(run, *routine, *set));
    ASSERT_TRUE(routine->GetResult());
    const CLocalMoranResult& result = *routine->GetResult();
    std::vector<std::string> header;
    EXPECT_EQ(routine->HeaderLines(header), 7);
    EXPECT_EQ(header[0], "Local Moran:");
    EXPECT_EQ(header[2], "    Sample size ...........: 12");
    EXPECT_EQ(header[3], "    Simulation runs........: 0");
    std::vector<std::string> window;
    // Asks for a window of 12 rows from row 0; the text shown to the user counts from 1.
    EXPECT_EQ(routine->WindowHeaderLines(window, 0, 12), 4);
    EXPECT_EQ(window[0], "    Displaying 12 observation(s) starting from 1");
    EXPECT_EQ(window[3], "    ----------- ------------ -------------- -------------- ---------------- ------------ ");
    std::string row;
    routine->FormatRow(row, 0);
    char expected[256];
    // The id is empty because no id table was set, yet it keeps its 12 columns, so the columns
    // after it do not move. The coordinates are aligned to the left in 15 columns, the statistic
    // and its expectation to the right in 12.
    std::snprintf(expected, sizeof expected, "         %06d  %12s  %-15.6f %-15.6f%12.6f   %12.6f", 1, "", 1000.0, 2000.0,
                  result.I(0), result.expected[0]);
    EXPECT_EQ(row, expected);
}
