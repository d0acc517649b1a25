// The residual graph of the Poisson-Gamma regression in its window, after a
// run on the example zones (examples/counts.dbf): the points are drawn in red
// (the picture is left in the build folder to look at). Before a run the
// graph has no points and says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/results/GraphDlg.h"
#include "routines/regression/CalcRegression.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/GraphPicture.h"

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
    CGraphData before;
    McmcResidualGraph(before, CMcmcRegressionResult());
    EXPECT_EQ(before.GetErrorText(), "Not enough data to make a graph.");
    const CMcmcRegressionResult result = RunStatistic(kMcmcRegressionRoutine, s);
    ASSERT_TRUE(result.computed) << result.message;
    CGraphData graph;
    McmcResidualGraph(graph, result);
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    EXPECT_EQ(graph.GetCount(), 400);
    CurveColours colours;
    ShowAndPictureGraph(graph, "regression-residuals", colours);
    const int red = colours.red;
    EXPECT_GT(red, 200);
}
