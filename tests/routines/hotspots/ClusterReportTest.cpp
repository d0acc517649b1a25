// The golden reports of K-means and STAC: the whole text of each routine's
// page (without its clock lines) against fixtures/*.txt, and the table and
// layers they write.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/PointSet.h"
#include "platform/Random.h"
#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "tests/routines/hotspots/HotSpotFixture.h"
#include "tests/routines/hotspots/StacFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
// A point source with fixed settings: projected coordinates in feet with direct distances.
// Distances in the fixtures can therefore be read as plain feet.
class GoldenSource : public TestSource {
public:
    explicit GoldenSource(const std::vector<TestRecord>& records)
        : TestSource(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS)
    {
        // Set in the body because the member is inherited, and a constructor's initialiser list
        // cannot name a base class's member.
        m_hasWeight = 1;
    }
};

// N is deduced from the array, so a fixture can grow without a count to update. The source is
// destroyed on return, so the set has to take what it needs from it during construction.
template <std::size_t N> std::unique_ptr<CPointSet> GoldenSet(const double (&points)[N][2])
{
    std::vector<TestRecord> records;
    for (const auto& p : points)
        records.push_back(TestRecord {p[0], p[1], 1, 1, 0});
    GoldenSource source(records);
    return std::make_unique<CPointSet>(source);
}

// The page's lines of the routine run on the set (messages when it refused).
template <class Routine> std::vector<std::string> PageLines(Routine& routine, CPointSet& set)
{
    routine.Init(&set, nullptr, nullptr);
    routine.Calculate();
    // A refused run is compared by its messages, so a golden file can pin a refusal too. A clock
    // line is cut after its first colon: "    Start time: 10:15" becomes "    Start time:
    // <clock>".
    std::vector<std::string> lines = routine.HasMessages() ? routine.GetMessageLines() : routine.GetOutputLines();
    // The clock of the start and end time lines left out (their labels stay).
    for (std::string& line : lines)
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find(':') + 1) + " <clock>";
    return lines;
}

} // namespace

TEST(ClusterReports, KMeansReportsAsBefore)
{
    // The three cases share this set, so a run must not change it in a way that alters the next
    // page.
    auto set = GoldenSet(kHotSpotFixture);
    const struct {
        int k;
        double separation;
        int multiplier;
        const char* golden;
    } cases[] = {{3, 4.0, 3, "kmeans_3.txt"}, {8, 4.0, 1, "kmeans_8_found_4.txt"}, {12, 2.0, 2, "kmeans_12.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        // Declared inside the loop, so that a file from an earlier case cannot satisfy the
        // existence checks of a later one.
        TestFolder folder;
        CHotSpot2Settings s;
        s.calcKMean = true;
        s.kMeanClusters = c.k;
        s.kMeanClusterSep = c.separation;
        s.kMeanClusterMult = c.multiplier;
        // The routine puts a prefix before the chosen file name: k.dbf is looked for below as
        // KMk.dbf, and h.shp as CKMh.shp.
        s.kmeanOut = COutputSelection(128, folder / "k.dbf");
        s.kmeanEllipse = COutputSelection(2, folder / "e.shp");
        s.kmeanHull = COutputSelection(2, folder / "h.shp");
        auto routine = MakeRoutine(kKMeanRoutine, s);
        ExpectGolden(PageLines(*routine, *set), c.golden);
        // The table and the layers, each of its cluster count.
        for (const char* file : {"KMk.dbf", "KMe.shp", "KMe.dbf", "CKMh.shp", "CKMh.dbf"})
            EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    }
}

TEST(ClusterReports, StacReportsAsBefore)
{
    auto set = GoldenSet(kStacFixture);
    const struct {
        StacScan scan;
        // Written as feet over 5280, since the scan radius is set in miles while the points are in
        // feet: 400.0 / 5280.0 is a radius of 400 feet.
        double radiusMiles;
        int minimum;
        int runs;
        const char* golden;
    } cases[] = {
        {StacScan::Rectangular, 400.0 / 5280.0, 5, 0, "stac_rectangular.txt"},
        {StacScan::Triangular, 250.0 / 5280.0, 3, 0, "stac_triangular.txt"},
        {StacScan::Rectangular, 600.0 / 5280.0, 3, 9, "stac_simulated.txt"},
        {StacScan::Rectangular, 400.0 / 5280.0, 1000, 3, "stac_none_large_enough.txt"},
        {StacScan::Rectangular, 20.0 / 5280.0, 5, 0, "stac_radius_too_small.txt"},
    };
    // The generator is seeded again in each pass, so the draws of a case do not depend on the
    // cases before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        TestFolder folder;
        CHotSpot2Settings s;
        s.calcStac = true;
        s.stac.scanType = c.scan;
        s.stac.scanRadius = c.radiusMiles;
        s.stac.searchRadiusUnit = MeasureUnit::Miles;
        s.stac.boundarySource = StacBoundary::DataSet;
        s.stac.minPointPerCluster = c.minimum;
        s.stac.simulationRuns = c.runs;
        s.stacOut = COutputSelection(2, folder / "s.shp");
        s.stacHull = COutputSelection(2, folder / "h.shp");
        // The simulated sets are drawn from this thread's generator.
        ThreadSeedRandom(3631);
        auto routine = MakeRoutine(kStacRoutine, s);
        ExpectGolden(PageLines(*routine, *set), c.golden);
    }
}

TEST(ClusterReports, StacWithoutCirclesSaysNoClusterFound)
{
    // The nearest points lie 10000 feet apart, while a circle of 100 feet radius spans 200 feet,
    // so no circle can hold two of them.
    const double apart[][2] = {{0, 0}, {10000, 0}, {0, 10000}, {10000, 10000}};
    auto set = GoldenSet(apart);
    CHotSpot2Settings s;
    s.calcStac = true;
    s.stac.scanRadius = 100.0 / 5280.0;
    s.stac.boundarySource = StacBoundary::DataSet;
    // This test sets no seed, so its golden text must not depend on what the simulation runs draw.
    s.stac.simulationRuns = 5;
    auto routine = MakeRoutine(kStacRoutine, s);
    ExpectGolden(PageLines(*routine, *set), "stac_no_circle.txt");
}
