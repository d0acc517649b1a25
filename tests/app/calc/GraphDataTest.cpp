// The graph's data and geometry, without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "app/calc/GraphData.h"

TEST(CGraphData, LabelStepRule)
{
    struct Case {
        double range;
        double step;
    };
    const Case cases[] = {
        {100.0, 10.0}, {51.0, 6.0}, {50.0, 5.0}, {16.0, 5.0}, {15.0, 1.0}, {3.5, 1.0},
        {3.0, 0.3},    {1.5, 0.2},  {1.0, 0.1},  {0.25, 0.03}, {0.05, 0.005}, {0.001, 0.0001},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CGraphData::LabelStep(c.range), c.step, c.step * 1e-9) << c.range;
}

TEST(CGraphData, TooFewPointsOrNothingToSpan)
{
    const double x[] = {1, 2, 3};
    const double y[] = {4, 4, 4};
    const double z[] = {0, 1, 2};
    CGraphData graph;
    EXPECT_EQ(graph.GetStatus(), CGraphData::GRAPH_EMPTY);
    EXPECT_EQ(graph.SetData(1, z, z, x, nullptr), CGraphData::GRAPH_TOO_FEW_POINTS);
    EXPECT_EQ(graph.GetErrorText(), "Not enough data to make a graph.");
    EXPECT_EQ(graph.SetData(3, y, y, x, nullptr), CGraphData::GRAPH_ALL_EQUAL);
    EXPECT_EQ(graph.GetErrorText(), "All data points are the same, unable to graph.");
    EXPECT_EQ(graph.SetData(3, z, z, y, nullptr), CGraphData::GRAPH_ALL_EQUAL) << "all x equal";
    // The third curve is asked for but not given.
    graph.SetThirdCurve(1);
    EXPECT_EQ(graph.SetData(3, z, z, x, nullptr), CGraphData::GRAPH_TOO_FEW_POINTS);
    EXPECT_EQ(graph.SetData(3, z, z, x, y), CGraphData::GRAPH_READY);
    EXPECT_TRUE(graph.GetErrorText().empty());
    EXPECT_TRUE(CGraphLayout::Compute(CGraphData(), 640, 480).pointX.empty());
}

TEST(CGraphData, RangesLabelsAndTexts)
{
    std::vector<double> x, a, b, c;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(i * 5.0);
        a.push_back(std::sin(i * 0.3));
        b.push_back(0.5 * i);
        c.push_back(-2.0 + i);
    }
    CGraphData graph;
    graph.SetYLabel("I value");
    graph.SetLegend("I value: blue\n");
    ASSERT_EQ(graph.SetData(21, a.data(), b.data(), x.data(), c.data()), CGraphData::GRAPH_READY);
    // The third curve was not asked for: it takes no part.
    EXPECT_TRUE(graph.GetY(2).empty());
    EXPECT_DOUBLE_EQ(graph.GetMinX(), 0.0);
    EXPECT_DOUBLE_EQ(graph.GetMaxX(), 100.0);
    EXPECT_NEAR(graph.GetMinY(), -0.996165, 1e-6); // sin(4.8)
    EXPECT_DOUBLE_EQ(graph.GetMaxY(), 10.0);
    // x from 0 to 100: labels 0, 10, 20, ... at least n of them.
    EXPECT_DOUBLE_EQ(graph.GetLabelStep(), 10.0);
    ASSERT_EQ(graph.GetLabelValues().size(), 21u);
    EXPECT_DOUBLE_EQ(graph.GetLabelValues()[3], 30.0);
    EXPECT_EQ(graph.GetYLabel(), "I value");
    EXPECT_EQ(graph.GetLegendText(), "I value: blue\nMin Y:  -0.996\nMax Y:  10.000");
    // Asked twice, the legend still has its range once.
    EXPECT_EQ(graph.GetLegendText(), "I value: blue\nMin Y:  -0.996\nMax Y:  10.000");

    graph.SetThirdCurve(1);
    graph.SetData(21, a.data(), b.data(), x.data(), c.data());
    EXPECT_DOUBLE_EQ(graph.GetMinY(), -2.0);
    EXPECT_DOUBLE_EQ(graph.GetMaxY(), 18.0);
}

TEST(CGraphLayout, PointsTicksLabelsAndTheZeroLine)
{
    // x from 0 to 0.25 (step 0.03), y from -1 to 3.
    const double x[] = {0.0, 0.1, 0.25};
    const double y1[] = {-1.0, 0.0, 3.0};
    const double y2[] = {1.0, 2.0, 1.0};
    CGraphData graph;
    ASSERT_TRUE(graph.SetData(3, y1, y2, x, nullptr) == CGraphData::GRAPH_READY);
    EXPECT_NEAR(graph.GetLabelStep(), 0.03, 1e-12);

    const CGraphLayout layout = CGraphLayout::Compute(graph, 500, 455); // plotting area 400 x 300
    EXPECT_EQ(layout.width, 400);
    EXPECT_EQ(layout.height, 300);
    EXPECT_EQ(layout.bottom, 330);
    EXPECT_EQ(layout.pointX, (std::vector<int> {80, 240, 480}));
    EXPECT_EQ(layout.pointY[0], (std::vector<int>{330, 255, 30}));
    EXPECT_EQ(layout.pointY[1], (std::vector<int>{180, 105, 180}));
    // Always 11 ticks, from the top to the bottom of the area.
    EXPECT_EQ(layout.tickY, (std::vector<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330}));
    // Labels from the axis minimum, none past its end: 0.00 .. 0.24.
    ASSERT_EQ(layout.labelValues.size(), 9u);
    EXPECT_NEAR(layout.labelValues.back(), 0.24, 1e-12);
    EXPECT_EQ(layout.labelX.front(), 80);
    for (int px : layout.labelX) {
        EXPECT_GE(px, 80);
        EXPECT_LE(px, 480);
    }
    EXPECT_TRUE(layout.hasZeroLine);
    EXPECT_EQ(layout.zeroY, 255);
}

TEST(CGraphLayout, LabelsStartAtTheAxisMinimumAndTheZeroLineNeedsZero)
{
    // x from 100 to 200: the first label sits at the left end of the axis,
    // where the point x = 100 is drawn; y stays above 0.
    const double x[] = {100, 150, 200};
    const double y[] = {2, 4, 3};
    CGraphData graph;
    ASSERT_EQ(graph.SetData(3, y, y, x, nullptr), CGraphData::GRAPH_READY);
    const CGraphLayout layout = CGraphLayout::Compute(graph, 600, 455); // width 500
    ASSERT_EQ(layout.labelValues.size(), 11u) << "100, 110, ... 200";
    EXPECT_EQ(layout.labelX.front(), layout.pointX.front());
    EXPECT_EQ(layout.labelX.back(), layout.pointX.back());
    EXPECT_EQ(layout.labelX.back(), 580);
    EXPECT_FALSE(layout.hasZeroLine);
    // Two points only: 11 ticks all the same.
    const double two[] = {0, 1};
    const double ty[] = {-5, 5};
    graph.SetData(2, ty, ty, two, nullptr);
    EXPECT_EQ(CGraphLayout::Compute(graph, 600, 455).tickY.size(), 11u);
}

TEST(CGraphLayout, ResizingRecomputesThePixels)
{
    const double x[] = {0, 10};
    const double y[] = {0, 10};
    CGraphData graph;
    graph.SetData(2, y, y, x, nullptr);
    const CGraphLayout small = CGraphLayout::Compute(graph, 300, 355);
    const CGraphLayout large = CGraphLayout::Compute(graph, 900, 755);
    EXPECT_EQ(small.pointX.back(), 280);
    EXPECT_EQ(large.pointX.back(), 880);
    EXPECT_EQ(small.pointY[0].back(), 30);
    EXPECT_EQ(large.pointY[0].front(), 630);
    // A window smaller than the margins still gives a drawable area.
    const CGraphLayout tiny = CGraphLayout::Compute(graph, 10, 10);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

TEST(GraphData, TheCorrelogramFrame)
{
    // Five lags of three correlations, all within -0.5..1.
    const double time[5] = {1.0, 0.4, 0.1, -0.2, 0.05};
    const double distance[5] = {1.0, 0.3, -0.5, 0.2, 0.0};
    const double bearing[5] = {1.0, -0.1, 0.2, 0.1, -0.3};
    const double lags[5] = {0, 1, 2, 3, 4};
    CGraphData graph;
    graph.SetScatter(0);
    graph.SetThirdCurve(1);
    graph.SetCorrelogramFrame(7);
    graph.SetLegend("Time: red\nDistance: green\nBearing: blue\n");
    ASSERT_EQ(graph.SetData(5, time, bearing, lags, distance), CGraphData::GRAPH_READY);
    // Lags 0 to 7 whatever the count; y at least -1 to 1.
    EXPECT_EQ(graph.GetMinX(), 0.0);
    EXPECT_EQ(graph.GetMaxX(), 7.0);
    EXPECT_EQ(graph.GetMinY(), -1.0);
    EXPECT_EQ(graph.GetMaxY(), 1.0);
    EXPECT_EQ(graph.GetLabelValues(), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_STREQ(graph.GetLabelFormat(), "%3.1f");
    EXPECT_EQ(graph.GetAxisWidth(), 3);
    EXPECT_EQ(graph.GetLegendText(), "Time: red\nDistance: green\nBearing: blue\nMin Y:  -1.000000\nMax Y:  1.000000");
    // The layout: ticks from y = 1 down to y = -1, dotted lines at 1, 0, -1.
    const CGraphLayout layout = CGraphLayout::Compute(graph, 580, 455);
    ASSERT_EQ(layout.tickY.size(), 11u);
    EXPECT_EQ(layout.tickY.front(), CGraphLayout::kTop);
    EXPECT_EQ(layout.tickY.back(), layout.bottom);
    EXPECT_EQ(layout.guideValues, (std::vector<double>{1.0, 0.0, -1.0}));
    EXPECT_EQ(layout.guideY[1], CGraphLayout::kTop + layout.height / 2);
    EXPECT_FALSE(layout.hasZeroLine);
    // The x of lag 7 is the right end of the plotting area.
    EXPECT_EQ(layout.labelX.back(), CGraphLayout::kLeft + layout.width);
    // A curve beyond 1 widens the range; one point is still too few.
    const double high[5] = {1.6, 0.4, 0.1, -0.2, 0.05};
    ASSERT_EQ(graph.SetData(5, high, bearing, lags, distance), CGraphData::GRAPH_READY);
    EXPECT_EQ(graph.GetMaxY(), 1.6);
    EXPECT_EQ(graph.SetData(1, high, bearing, lags, distance), CGraphData::GRAPH_TOO_FEW_POINTS);
    EXPECT_EQ(graph.GetErrorText(), "Not enough data to make a graph.");
}
