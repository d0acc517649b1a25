// The residual graph of the Poisson-Gamma regression in its window, after a
// run on the example zones (examples/counts.dbf): the points are drawn in red
// (the picture is left in the build folder to look at). Before a run the
// graph has no points and says so.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "app/results/GraphDlg.h"
#include "routines/regression/CalcRegression.h"
#include "tests/support/UiTestHelpers.h"

TEST(ResidualGraph, TheWindowDrawsOnePointPerRecord)
{
    CRegressionSettings s;
    s.dataFileName = std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/counts.dbf";
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.exposure = true;
    s.exposureVariable = "HH";
    s.iterations = 600;
    s.burnIn = 100;
    CCalcRegression routine(s);
    routine.SetDensityThreads(1);
    CGraphData before;
    routine.FillResidualGraph(before);
    EXPECT_EQ(before.GetErrorText(), "Not enough data to make a graph.");
    routine.Init(nullptr, nullptr, nullptr);
    routine.Calculate();
    ASSERT_TRUE(routine.IsComputed()) << routine.GetMessage();
    CGraphData graph;
    routine.FillResidualGraph(graph);
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    EXPECT_EQ(graph.GetCount(), 400);
    ShowGraphWindow(graph);
    ASSERT_EQ(GetOpenGraphWindows().size(), 1u);
    CGraphDlg* window = GetOpenGraphWindows()[0];
    window->GetWidget()->resize(720, 520);
    Pump(50);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/regression-residuals.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        }
    EXPECT_GT(red, 200);
    window->DestroyWindow();
    Pump(20);
    routine.Cleanup();
}
