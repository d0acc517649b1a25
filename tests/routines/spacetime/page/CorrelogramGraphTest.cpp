// The correlated walk correlogram's graph as the results window shows it:
// three curves over lags 0 to 7 in the legend's colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QWidget>

#include "app/results/GraphDlg.h"
#include "data/PointSet.h"
#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/UiTestHelpers.h"

// Runs the walk correlogram on a small made-up data set, turns the result into graph data and
// draws it in a real dialog. The records pass through a source into a point set and from there to
// the routine, which gets default settings and one worker. Numbers are checked on the graph data,
// while the curves' colours are checked by counting pixels in a grab of the window.
TEST(CorrelogramGraph, ThreeCurvesInTheLegendsColours)
{
    // A walk of 14 incidents that turns back and forth.
    std::vector<TestRecord> records;
    // Times run 0, 4, 8, 9, 13 and so on, so no two incidents share one and the record order is
    // the time order.
    for (int i = 0; i < 14; ++i)
        records.push_back({1000.0 * i + 300.0 * ((i * 7) % 5), 800.0 * ((i * 3) % 4), 1, 1, 3.0 * i + (i % 3)});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    const CWalkCorrelogramResult result = CallStatistic(WalkCorrelogram, set, CSpaceTimeSettings(), {.workers = 1});
    const std::unique_ptr<CGraphData> data = CorrelogramGraph(result, false);
    ASSERT_TRUE(data->IsReady());
    EXPECT_EQ(data->GetCount(), 8);
    EXPECT_DOUBLE_EQ(data->GetY(0)[0], 1.0);

    CGraphDlg dialog;
    dialog.SetGraph(*data);
    ASSERT_TRUE(dialog.Create(IDD_GRAPH, static_cast<QWidget*>(nullptr)));
    dialog.GetWidget()->resize(640, 480);
    dialog.GetWidget()->show();
    Pump(20);
    const QImage image = dialog.GetWidget()->grab().toImage();
    // Red, blue and green pixels are drawn.
    int red = 0, blue = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A bool adds 0 or 1. White (255, 255, 255) fails the low bounds, and so does a pale
            // edge pixel such as (255, 128, 128), so strong colours count and the background does
            // not.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
            green += c.green() > 120 && c.red() < 80 && c.blue() < 80;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_GT(green, 50);
    if (const char* dir = std::getenv("ZENTRAFEL_SCREENSHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/spacetime_correlogram_graph.png"));
    dialog.DestroyWindow();
}
