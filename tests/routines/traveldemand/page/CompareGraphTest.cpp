// The graph of the trip-length comparison in its window, computed on the
// example tables (examples/compare_observed.dbf and compare_predicted.dbf,
// 25 bins, miles): both distributions are drawn, over the bins' lower edges
// (the picture is left in the build folder to look at).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/results/GraphDlg.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "tests/support/GraphPicture.h"
#include "tests/support/PointSources.h"

// The computed result first becomes graph data, whose points are checked against the result's own
// arrays, and only then a window whose picture is searched for the two curve colours. Fatal
// assertions stand before the steps that rely on them: the 25 points are confirmed before any is
// indexed.
TEST(CompareTripsGraph, TheExampleTablesDrawBothDistributions)
{
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/";
    CCompareTripsSettings s;
    s.compare = true;
    s.observedFile = examples + "compare_observed.dbf";
    s.predictedFile = examples + "compare_predicted.dbf";
    // The order follows the trip-field indexes. The empty slot is the trips column, which the loop
    // fills with FREQ or PREDTRIPS because the two tables name it differently.
    const char* names[TRIPFIELD_COUNT] = {"", "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        s.observedNames[k] = k == TRIPFIELD_TRIPS ? "FREQ" : names[k];
        s.predictedNames[k] = k == TRIPFIELD_TRIPS ? "PREDTRIPS" : names[k];
    }
    CRunContext context;
    context.dataUnit = DATA_FEET;
    TestSource source({{0, 0, 1, 1, 0}}, context.coordinateType, DISTANCE_DIRECT, context.dataUnit, TIME_DAYS);
    const CPointSet primary(source);
    CExecutor executor(1);
    CProgress progress;
    const CCompareTripsResult result = CompareODTrips({primary, nullptr, context}, s, executor, progress);
    ASSERT_TRUE(result.compared) << result.error;
    std::unique_ptr<CGraphData> graph = CompareTripsGraph(result);
    ASSERT_TRUE(graph);
    ASSERT_TRUE(graph->IsReady()) << graph->GetErrorText();
    ASSERT_EQ(graph->GetCount(), 25);
    const CTripLengthComparison& c = result.lengths;
    // With lower edges as x values the first bin starts at 0, so the second x equals exactly one
    // bin width.
    EXPECT_DOUBLE_EQ(graph->GetX()[1], c.binWidth);
    // Curve 0 is the predicted distribution and curve 1 the observed one; exchanging them would
    // fail here.
    EXPECT_DOUBLE_EQ(graph->GetY(0)[2], c.predicted[2]);
    EXPECT_DOUBLE_EQ(graph->GetY(1)[2], c.observed[2]);

    // Windows left open by an earlier test are closed first, so that the last open window is the
    // one shown here.
    CloseGraphWindows();
    ShowGraphWindow(*graph);
    ASSERT_FALSE(GetOpenGraphWindows().empty());
    CurveColours colours;
    PictureGraphWindow(GetOpenGraphWindows().back(), "compare-trips-graph", colours);
    const int red = colours.red, blue = colours.blue;
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    CloseGraphWindows();
}
