/*
 * Checks the row scans CountAtMost, CountEqual, FindEqual and PositionsAtMost against a plain loop
 * over the same values. Each kernel level up to the supported one is selected in turn, and fresh
 * random rows of several lengths are then scanned against each limit. The expected results come
 * from ordinary double comparisons, so they don't depend on the level selected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "data/distance/DistanceRow.h"
#include "data/distance/RowScan.h"

namespace {
// A row with values on and around the limits, zeros of both signs, NaNs and
// infinities, at lengths about the scans' blocks.
std::vector<double> AwkwardRow(std::size_t n, std::mt19937_64& random)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The neighbours of 1.0 are one representable step away, so a scan confusing < with <= or
    // rounding a value gives a different count. -0.0 equals 0.0, while NaN is neither equal to nor
    // at most any limit.
    const double picks[] = {0.0, -0.0, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 2.5, nan, inf, 1e-300};
    std::vector<double> row(n);
    for (double& v : row)
        v = random() % 3 == 0 ? picks[random() % std::size(picks)] : 3.0 * static_cast<double>(random() % 1000) / 1000.0;
    return row;
}
} // namespace

TEST(RowScan, EveryInstructionSetGivesTheOneByOneCounts)
{
    const RowKernelLevel supported = SupportedRowKernelLevel();
    std::mt19937_64 random(77);
    const std::size_t lengths[] = {0, 1, 7, 63, 64, 65, 128, 129, 1000};
    const double limits[] = {0.0, 1.0, 2.5, -1.0, std::numeric_limits<double>::infinity()};
    for (int level = 0; level <= static_cast<int>(supported); ++level) {
        // Stops unless the requested level is reported back, since the counts below would
        // otherwise be credited to the wrong level.
        ASSERT_EQ(SetRowKernelLevel(static_cast<RowKernelLevel>(level)), static_cast<RowKernelLevel>(level));
        for (std::size_t n : lengths) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                const std::vector<double> row = AwkwardRow(n, random);
                for (double limit : limits) {
                    // first starts at n, the answer expected when nothing matches, which includes
                    // the empty row.
                    std::size_t atMost = 0, equal = 0, first = n;
                    std::vector<std::uint32_t> positions;
                    for (std::size_t k = 0; k < n; ++k) {
                        atMost += row[k] <= limit ? 1 : 0;
                        equal += row[k] == limit ? 1 : 0;
                        if (row[k] == limit && first == n)
                            first = k;
                        if (row[k] <= limit)
                            positions.push_back(static_cast<std::uint32_t>(k));
                    }
                    EXPECT_EQ(CountAtMost(row.data(), n, limit), atMost) << level << " " << n << " " << limit;
                    EXPECT_EQ(CountEqual(row.data(), n, limit), equal) << level << " " << n << " " << limit;
                    EXPECT_EQ(FindEqual(row.data(), n, limit), first) << level << " " << n << " " << limit;
                    // The extra element keeps the buffer non-empty when n is 0. The filler is no
                    // valid position here, so a counted slot left unwritten fails the comparison,
                    // as do positions out of ascending order.
                    std::vector<std::uint32_t> found(n + 1, 0xffffffffu);
                    const std::size_t count = PositionsAtMost(row.data(), n, limit, found.data());
                    found.resize(count);
                    EXPECT_EQ(found, positions) << level << " " << n << " " << limit;
                }
            }
        }
    }
    SetRowKernelLevel(supported);
}
