// The three correlogram graphs in their windows, after 39 permutation runs
// on the fixture of the description tests: the curve and its two envelopes
// are drawn (the pictures are left in the build folder to look at).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/results/GraphDlg.h"
#include "data/PointSet.h"
#include "routines/description/CalcCorrelogram.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/GraphPicture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

TEST(CorrelogramGraphs, EachGraphDrawsItsCurveAndEnvelopes)
{
    TestSource source(FixtureRecords(), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    setenv("ZENTRAFEL_SEED", "11", 1);
    const char* names[] = {"moran", "geary", "getis-ord"};
    const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult>* definitions[]
        = {&kMoranCorrelogramRoutine, &kGearyCorrelogramRoutine, &kGetisOrdCorrelogramRoutine};
    for (int kind = 0; kind < 3; ++kind) {
        CCorrelogramSettings s;
        s.intervals = 8;
        s.runs = 39;
        s.unit = MeasureUnit::Feet;
        const CCorrelogramResult result
            = CallStatistic(*definitions[kind], set, s, {.studyArea = kBoundsArea, .workers = 4});
        const CGraphData graph = *CorrelogramGraph(s, result, 0);
        ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
        EXPECT_TRUE(graph.HasThirdCurve());
        CurveColours colours;
        ShowAndPictureGraph(graph, std::string("correlogram-") + names[kind], colours);
        const int red = colours.red, blue = colours.blue, green = colours.green;
        EXPECT_GT(red, 50) << names[kind];
        EXPECT_GT(blue, 50) << names[kind];
        EXPECT_GT(green, 50) << names[kind];
    }
    unsetenv("ZENTRAFEL_SEED");
}
