// The graph of the trip-length comparison in its window, computed on the
// example tables (examples/compare_observed.dbf and compare_predicted.dbf,
// 25 bins, miles): both distributions are drawn, over the bins' lower edges
// (the picture is left in the build folder to look at).
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "app/results/GraphDlg.h"
#include "data/DataPoint.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "tests/support/UiTestHelpers.h"

namespace {
void CountColours(const std::string& path, int& red, int& blue)
{
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << path;
    red = blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
            blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
        }
}
} // namespace

TEST(CompareTripsGraph, TheExampleTablesDrawBothDistributions)
{
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/";
    CCompareTripsSettings s;
    s.compare = true;
    s.observedFile = examples + "compare_observed.dbf";
    s.predictedFile = examples + "compare_predicted.dbf";
    const char* names[TRIPFIELD_COUNT] = {"", "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        s.observedNames[k] = k == TRIPFIELD_TRIPS ? "FREQ" : names[k];
        s.predictedNames[k] = k == TRIPFIELD_TRIPS ? "PREDTRIPS" : names[k];
    }
    CRunContext context;
    context.dataUnit = DATA_FEET;
    CCalcCompareODTrip routine(s, context);
    routine.Init(nullptr, nullptr, nullptr);
    routine.Calculate();
    ASSERT_TRUE(routine.Result().compared) << routine.Result().error;
    std::unique_ptr<CGraphData> graph = routine.MakeGraph();
    ASSERT_TRUE(graph);
    ASSERT_TRUE(graph->IsReady()) << graph->GetErrorText();
    ASSERT_EQ(graph->GetCount(), 25);
    const CTripLengthComparison& c = routine.Result().lengths;
    EXPECT_DOUBLE_EQ(graph->GetX()[1], c.binWidth);
    EXPECT_DOUBLE_EQ(graph->GetY(0)[2], c.predicted[2]);
    EXPECT_DOUBLE_EQ(graph->GetY(1)[2], c.observed[2]);

    for (CGraphDlg* open : GetOpenGraphWindows())
        open->GetWidget()->close();
    Pump(20);
    ShowGraphWindow(*graph);
    ASSERT_FALSE(GetOpenGraphWindows().empty());
    CGraphDlg* window = GetOpenGraphWindows().back();
    window->GetWidget()->resize(720, 520);
    Pump(50);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/compare-trips-graph.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    int red = 0, blue = 0;
    CountColours(path, red, blue);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    for (CGraphDlg* open : GetOpenGraphWindows())
        open->GetWidget()->close();
    Pump(20);
}
