// The three correlogram graphs in their windows, after 39 permutation runs
// on the fixture of the description tests: the curve and its two envelopes
// are drawn (the pictures are left in the build folder to look at).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/results/GraphDlg.h"
#include "data/PointSet.h"
#include "routines/description/CalcCorrelogram.h"
#include "tests/app/calc/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/GraphPicture.h"

namespace {
const double kX[] = {15622.4, 12116.9, 14196.0, 1782.0,  12614.3, 19616.2, 8468.1,  1782.0,  19165.3, 13519.6,
                     3943.9,  13441.2, 19854.8, 4189.7,  17077.2, 13978.2, 4433.5,  3695.4,  19083.1, 6808.8,
                     8827.9,  13121.7, 8806.0,  5.3,     5205.1,  9444.7,  15225.4, 12127.7, 8603.9,  3820.6};
const double kY[] = {11769.8, 2806.9, 10856.7, 7461.1, 8283.1,  5759.8, 3044.9,  7461.1,  9622.3, 4142.0,
                     213.3,   2889.5, 13818.0, 10675.6, 8703.9, 6024.4, 12268.9, 3947.8,  9496.1, 180.1,
                     9685.3,  14588.4, 10625.7, 1151.1, 8872.7, 4751.9, 13795.4, 271.7,   178.2,  1443.0};
const double kZ[] = {5.06, 6.65, 5.11, 3.72, 7.83, 8.36, 4.88, 5.04, 6.46, 5.59, 3.98, 4.42, 7.8,  4.83, 6.23,
                     6.9,  6.06, 7.84, 5.95, 4.2,  5.4,  4.81, 7.54, 6.85, 6.39, 4.76, 7.98, 8.6,  6.0,  4.44};
} // namespace

TEST(CorrelogramGraphs, EachGraphDrawsItsCurveAndEnvelopes)
{
    std::vector<TestRecord> records;
    for (std::size_t i = 0; i < std::size(kX); ++i)
        records.push_back({kX[i], kY[i], 1, kZ[i], 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    setenv("ZENTRAFEL_SEED", "11", 1);
    const char* names[] = {"moran", "geary", "getis-ord"};
    for (int kind = 0; kind < 3; ++kind) {
        FakeRun run(4);
        run.withPages = false;
        CCalcCorrelogram::Settings s;
        s.intervals = 8;
        s.runs = 39;
        s.unit = MeasureUnit::Feet;
        CCalcCorrelogram routine(static_cast<CCalcCorrelogram::Kind>(kind), s);
        run.Start(routine, &set);
        run.rowJobs.StartQueuedJobs();
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string& line : routine.GetOutputLines())
                if (line.rfind("    End time", 0) == 0)
                    return true;
            return false;
        }, 60000));
        routine.PostThreadMsg(WM_QUIT);
        routine.Join();
        run.WaitWorkersEnded();
        const CGraphData graph = routine.MakeGraph();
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
