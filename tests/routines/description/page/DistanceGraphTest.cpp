// The nearest-neighbour and Ripley's K graphs in their windows, computed on
// the example incidents (examples/incidents.txt): NNA with K = 5 and the
// rectangular border, Ripley's K with 99 runs. Both curves of each graph are
// drawn (the pictures are left in the build folder to look at).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/results/GraphDlg.h"
#include "data/PointSet.h"
#include "routines/description/CalcNna.h"
#include "routines/description/CalcRipleyK.h"
#include "tests/support/GraphPicture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

namespace {
std::unique_ptr<CPointSet> ExampleIncidents()
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/incidents.txt");
    std::string line;
    std::getline(in, line); // the header
    std::vector<TestRecord> records;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string id, x, y;
        std::getline(fields, id, ',');
        std::getline(fields, x, ',');
        std::getline(fields, y, ',');
        records.push_back({std::stod(x), std::stod(y), 1, 1, 0});
    }
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// The graph in a window of its own, pictured as <name>; its red and blue
// curves' pixels.
void Picture(const CGraphData& graph, const std::string& name, int& red, int& blue)
{
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    CloseGraphWindows();
    ShowGraphWindow(graph);
    ASSERT_FALSE(GetOpenGraphWindows().empty());
    CurveColours colours;
    PictureGraphWindow(GetOpenGraphWindows().back(), name, colours);
    red = colours.red;
    blue = colours.blue;
}
} // namespace

TEST(DistanceGraphs, NearestNeighbourAndRipleyGraphsDrawBothCurves)
{
    setenv("ZENTRAFEL_SEED", "2026", 1);
    auto set = ExampleIncidents();
    ASSERT_EQ(set->GetCount(), 240);

    CNnaSettings nnaSettings;
    nnaSettings.maxPoints = 5;
    nnaSettings.border = BorderCorrection::Rectangular;
    const CNnaResult nna = CallStatistic(Nna, *set, nnaSettings, {.studyArea = kBoundsArea, .workers = 0});
    auto nnaGraph = NnaGraph(nnaSettings, nna, 0);
    ASSERT_TRUE(nnaGraph);
    EXPECT_EQ(nnaGraph->GetCount(), 5);
    int red = 0, blue = 0;
    Picture(*nnaGraph, "distance-nna-graph", red, blue);
    EXPECT_GT(red, 50);  // the index 1 line
    EXPECT_GT(blue, 50); // the order indexes, about 0.65

    CRipleyKSettings options;
    options.runs = 99;
    options.unit = MeasureUnit::Feet;
    const CRipleyKResult ripley = CallStatistic(RipleyK, *set, options, {.studyArea = kBoundsArea, .workers = 0});
    auto ripleyGraph = RipleyKGraph(options, ripley, 0);
    ASSERT_TRUE(ripleyGraph);
    EXPECT_EQ(ripleyGraph->GetCount(), 100);
    EXPECT_TRUE(ripleyGraph->HasThirdCurve());
    Picture(*ripleyGraph, "distance-ripley-graph", red, blue);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    // The windows go before the program's end.
    CloseGraphWindows();
}
