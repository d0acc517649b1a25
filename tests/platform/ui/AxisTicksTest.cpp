// The tick values of a graph's axes for a few ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AxisTicks.h"

namespace {
std::vector<std::string> Numbers(const CAxisTicks& ticks)
{
    std::vector<std::string> out;
    for (double v : ticks.values)
        out.push_back(FormatTick(v, ticks.decimals));
    return out;
}
} // namespace

TEST(AxisTicks, RoundValuesOfOneTwoOrFive)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Numbers(RoundTicks(0.0, 1.0)), (V {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
    EXPECT_EQ(Numbers(RoundTicks(-1.0, 1.0)), (V {"-1.0", "-0.5", "0.0", "0.5", "1.0"}));
    EXPECT_EQ(Numbers(RoundTicks(0.0, 100.0)), (V {"0", "20", "40", "60", "80", "100"}));
    EXPECT_EQ(Numbers(RoundTicks(3966.17, 51560.2)),
        (V {"5000", "10000", "15000", "20000", "25000", "30000", "35000", "40000", "45000", "50000"}));
    EXPECT_EQ(Numbers(RoundTicks(-0.23, 0.41)), (V {"-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4"}));
    EXPECT_EQ(Numbers(RoundTicks(0.0012, 0.0047)),
        (V {"0.0015", "0.0020", "0.0025", "0.0030", "0.0035", "0.0040", "0.0045"}));
    EXPECT_EQ(Numbers(RoundTicks(1.0, 7.0)), (V {"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(Numbers(RoundTicks(-250.0, 1250.0)), (V {"-200", "0", "200", "400", "600", "800", "1000", "1200"}));
    // Between five and ten ticks over ranges of every size.
    for (double lo : {-7.3, 0.0, 0.013, 12.0, 1e5}) {
        for (double span : {1e-3, 0.37, 1.0, 2.5, 9.9, 42.0, 1234.5, 7e6}) {
            const CAxisTicks ticks = RoundTicks(lo, lo + span);
            EXPECT_GE(ticks.values.size(), 4u) << lo << " " << span;
            EXPECT_LE(ticks.values.size(), 10u) << lo << " " << span;
            EXPECT_GE(ticks.values.front(), lo - span * 1e-9);
            EXPECT_LE(ticks.values.back(), lo + span + span * 1e-9);
        }
    }
    // Nothing to tick.
    EXPECT_TRUE(RoundTicks(2.0, 2.0).values.empty());
    EXPECT_TRUE(RoundTicks(3.0, 2.0).values.empty());
}

TEST(AxisTicks, BinDistances)
{
    using V = std::vector<std::string>;
    // The correlogram's bins of 3966.17 feet: the tick numbers are the bin
    // distances without needless decimals.
    std::vector<double> x;
    for (int k = 1; k <= 10; ++k)
        x.push_back(k * 3966.17);
    const double width = BinWidth(x);
    EXPECT_DOUBLE_EQ(width, 3966.17);
    const CAxisTicks ticks = BinTicks(x.front(), x.back(), width);
    EXPECT_EQ(
        Numbers(ticks), (V {"3966", "7932", "11899", "15865", "19831", "23797", "27763", "31729", "35696", "39662"}));
    // Lags 0, 1, 2 ... on an axis from 0 to 7.
    EXPECT_EQ(Numbers(BinTicks(0.0, 7.0, BinWidth({0, 1, 2, 3, 4}))), (V {"0", "1", "2", "3", "4", "5", "6", "7"}));
    // Bins of a quarter mile.
    EXPECT_EQ(Numbers(BinTicks(0.25, 1.5, 0.25)), (V {"0.25", "0.50", "0.75", "1.00", "1.25", "1.50"}));
    // Forty bins: every fifth.
    EXPECT_EQ(
        Numbers(BinTicks(100.0, 4000.0, 100.0)), (V {"500", "1000", "1500", "2000", "2500", "3000", "3500", "4000"}));
    // Not bins: uneven steps, or not multiples of the step.
    EXPECT_EQ(BinWidth({1.0, 2.0, 4.0}), 0.0);
    EXPECT_EQ(BinWidth({0.5, 1.5, 2.5}), 0.0);
    EXPECT_EQ(BinWidth({3.0}), 0.0);
}

TEST(AxisTicks, NumbersWithoutNeedlessDecimals)
{
    EXPECT_EQ(FormatTick(2.0, 0), "2");
    EXPECT_EQ(FormatTick(0.30000000000000004, 1), "0.3");
    EXPECT_EQ(FormatTick(-0.0, 1), "0.0");
    EXPECT_EQ(FormatTick(-1e-17, 2), "0.00");
    EXPECT_EQ(FormatTick(-0.5, 1), "-0.5");
}
