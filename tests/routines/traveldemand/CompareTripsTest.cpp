// The comparison of observed and predicted trip lengths against
// tools/verify/compare_trips_reference.py (fixtures "feet" and "lonlat"):
// lengths, bins of both kinds, proportions, averages, grouped medians,
// coincidence ratio, Kolmogorov-Smirnov test and the largest links; the
// routine's messages, its bin table and its graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "data/DataPoint.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "routines/traveldemand/CompareTrips.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TableTestUtil.h"
#include "tests/support/RoutineView.h"

namespace {

// One origin-destination record of a test table. The ids are pointers to string literals, so the
// struct owns nothing and copies cheaply.
struct Trip {
    const char* origin;
    const char* dest;
    double trips;
};

// A named zone centre. Its coordinates are feet in the runs built by CompareRun, because that
// context sets DATA_FEET and COORD_PROJECTED.
struct ZonePoint {
    const char* id;
    double x, y;
};
// The positions give lengths that can be checked by hand: A-B is 3000 ft or 0.9144 km, A-C 4000 ft
// or 1.2192 km, B-C 5000 ft or 1.524 km, and A-D 10000 ft or 3.048 km. Moving a zone shifts trips
// between bins and invalidates the reference proportions below.
const ZonePoint kZones[] = {{"A", 0, 0}, {"B", 3000, 0}, {"C", 0, 4000}, {"D", 6000, 8000}};

// The counts add up to 48, of which the A-A row holds the 5 intra-zonal trips. The rows are not in
// order of count, so the top-links test also checks the sorting.
const std::vector<Trip> kObserved = {{"A", "A", 5}, {"A", "B", 12}, {"A", "C", 7}, {"B", "C", 9}, {"C", "D", 3},
    {"A", "D", 2}, {"External", "A", 4}, {"D", "B", 6}};
// The counts add up to 45.5. The pairs differ from the observed ones on purpose of coverage: D-B
// is absent, B-A exists only here, and the external zone is spelled in capitals. The spelling
// still counts as external for the trip length, but it does not match "External" when links are
// paired.
const std::vector<Trip> kPredicted = {{"A", "A", 4.5}, {"A", "B", 10.25}, {"A", "C", 8.0}, {"B", "C", 7.5},
    {"C", "D", 4.75}, {"A", "D", 3.0}, {"EXTERNAL", "A", 5.5}, {"B", "A", 2.0}};

// Looks an id up by exact spelling. An id outside kZones, such as "External", gets the far point
// (99999, 99999), so a length measured from its coordinates would be about 43 km from A and would
// show up at once as the longest trip.
ZonePoint Zone(const std::string& id)
{
    for (const ZonePoint& z : kZones)
        if (id == z.id)
            return z;
    return {"", 99999, 99999};
}

// A trip table as the observed-trips routine and the application write them.
void WriteTable(
    const std::string& path, const std::vector<Trip>& trips, const char* countField, bool blankCount = false)
{
    CDbfFile t;
    // A fatal assertion returns only from this helper, not from the calling test, so a table that
    // could not be created shows up there as a later failure as well.
    ASSERT_TRUE(t.Create(path));
    // The field order and widths are a contract: the columns are written by index below, and the
    // pseudo-chi-square test patches the count at a byte offset computed from two texts of 16 and
    // four numbers of 15.
    t.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0);
    t.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
    for (const char* f : {"ORIGINX", "ORIGINY", "DESTX", "DESTY"})
        t.AddField(f, CDbfFile::FIELD_DECIMAL, 15, 6);
    t.AddField(countField, CDbfFile::FIELD_DECIMAL, 15, 6);
    for (std::size_t r = 0; r < trips.size(); ++r) {
        const int k = static_cast<int>(r);
        const ZonePoint o = Zone(trips[r].origin), d = Zone(trips[r].dest);
        t.WriteText(k, 0, trips[r].origin);
        t.WriteText(k, 1, trips[r].dest);
        t.WriteDouble(k, 2, o.x);
        t.WriteDouble(k, 3, o.y);
        t.WriteDouble(k, 4, d.x);
        t.WriteDouble(k, 5, d.y);
        // Only the first record can lose its count. An empty text leaves the numeric field blank,
        // which is a missing number and not a count of 0.
        if (blankCount && r == 0)
            t.WriteText(k, 6, "");
        else
            t.WriteDouble(k, 6, trips[r].trips);
    }
    t.Close();
}

// Fills the field names in the order of the TRIPFIELD constants. The list must grow with the
// enumeration: a missing entry would be a null pointer, and assigning that to a std::string is
// undefined. The array reference makes the compiler check the size of the caller's array.
void Names(std::string (&names)[TRIPFIELD_COUNT], const char* trips)
{
    const char* list[TRIPFIELD_COUNT] = {trips, "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};
    for (int k = 0; k < TRIPFIELD_COUNT; ++k)
        names[k] = list[k];
}

// A complete setup of the routine on two tables in its own temporary folder. Tests change the
// settings, the context or the tables first and then call Run or Report. The folder is a member,
// so the files last as long as the object.
struct CompareRun {
    TempDir dir;
    CCompareTripsSettings s;
    CRunContext context;

    CompareRun()
    {
        WriteTable(dir.Path("obs.dbf"), kObserved, "FREQ");
        WriteTable(dir.Path("pred.dbf"), kPredicted, "PREDTRIPS");
        s.compare = true;
        // The spaces around the path check that the routine trims it; the report is later expected
        // to show the path without them.
        s.observedFile = " " + dir.Path("obs.dbf") + " ";
        s.predictedFile = dir.Path("pred.dbf");
        Names(s.observedNames, "FREQ");
        Names(s.predictedNames, "PREDTRIPS");
        s.distanceUnit = MeasureUnit::Kilometres;
        // Two miles are 3.218688 km, which is longer than the 3.048 km of A-D. The external trips
        // therefore set the longest length and with it the width of fixed bins: 3.218688 / 5 =
        // 0.6437376 km.
        s.externalImpedance = 2.0;
        s.externalImpedanceUnit = MeasureUnit::Miles;
        s.fixedBinNumber = 5.0;
        context.dataUnit = DATA_FEET;
        context.coordinateType = COORD_PROJECTED;
    }
    // The run's primary set, in the context's coordinates and unit (the
    // routine measures the tables' trips in them).
    std::unique_ptr<CPointSet> Primary() const
    {
        TestSource source({{0, 0, 1, 1, 0}}, context.coordinateType, DISTANCE_DIRECT, context.dataUnit, TIME_DAYS);
        return std::make_unique<CPointSet>(source);
    }
    // The statistic and the bin table it writes.
    CCompareTripsResult Run(int linkMemoryLimit = kLinkMemoryLimit)
    {
        const std::unique_ptr<CPointSet> primary = Primary();
        const CRoutineInputs inputs = RoutineInputsOf(*primary, {.context = &context});
        CExecutor executor(1);
        CProgress progress;
        CCompareTripsResult result = CompareODTrips(inputs, s, executor, progress, linkMemoryLimit);
        WriteOutputs(kCompareODTripRoutine, inputs, s, result, executor);
        return result;
    }
    // The routine as a run runs it: its report.
    std::vector<std::string> Report()
    {
        const std::unique_ptr<CPointSet> primary = Primary();
        auto routine = MakeRoutine(kCompareODTripRoutine, s, context);
        routine->Init(primary.get(), nullptr, nullptr);
        routine->Calculate();
        return routine->GetOutputLines();
    }
};

void ExpectColumn(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // The fatal size check protects the indexing below: a column that is too short would otherwise
    // be read past its end.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << k;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(CompareTrips, GreatCircleLengthsMatchTheHandFormula)
{
    struct Case {
        double x1, y1, x2, y2, metres;
    };
    // The cases cover a short distance, a pair on both sides of the 180 degree meridian, identical
    // points, the southern hemisphere and a crossing of the zero meridian. In the second case the
    // longitudes are 0.2 degrees apart, not 359.8, hence about 60 km. Arguments go longitude
    // first, then latitude.
    const Case cases[] = {{-84.39, 33.75, -84.29, 33.80, 10780.1128768987},
        {-179.9, 10.0, 179.9, 10.5, 59716.0385745457}, {0.0, 0.0, 0.0, 0.0, 0.0},
        {12.5, -45.0, 13.0, -44.0, 117987.800298472}, {-0.1, 51.5, 2.35, 48.85, 342217.275553601}};
    // The tolerance is one millionth of the length, but never below 1e-6 m, because a purely
    // relative one would be 0 for the identical points.
    for (const Case& c : cases)
        EXPECT_NEAR(GreatCircleLength(c.x1, c.y1, c.x2, c.y2), c.metres, 1e-6 * std::max(1.0, c.metres)) << c.x1;
}

TEST(CompareTrips, BinsRefuseWhatDefinesNone)
{
    struct Case {
        bool fixed;
        double number, width, longest;
        int count;
        double v;
        const char* error;
    };
    // A fixed number is cut to a whole number, so 5.9 bins over a longest trip of 10 give 5 bins
    // of width 2. A constant width gives floor(longest / width) + 1 bins: 3.2 / 0.5 = 6.4 gives 7,
    // and 3.0 / 0.5 = 6 also gives 7. A longest trip of 0 is accepted with a constant width,
    // giving 1 bin, but not with a fixed number, where the width would be 0. On an error both
    // count and width are 0.
    const Case cases[] = {
        {true, 5.9, 0, 10.0, 5, 2.0, ""},
        {false, 0, 0.5, 3.2, 7, 0.5, ""},
        {false, 0, 0.5, 3.0, 7, 0.5, ""}, // the longest trip opens the last bin
        {false, 0, 2.0, 0.0, 1, 2.0, ""},
        {true, 0.9, 0, 10.0, 0, 0, "ERROR: The number of bins (0.9) is less than 1."},
        {true, -3, 0, 10.0, 0, 0, "ERROR: The number of bins (-3) is less than 1."},
        {true, 5, 0, 0.0, 0, 0,
            "ERROR: Every trip has the length 0: a fixed number of bins needs a largest length above 0."},
        {true, 2e6, 0, 1.0, 0, 0, "ERROR: The number of bins (2000000) is more than 1,000,000."},
        {false, 0, 0.0, 1.0, 0, 0, "ERROR: The bin width (0) is not greater than 0."},
        {false, 0, -1.0, 1.0, 0, 0, "ERROR: The bin width (-1) is not greater than 0."},
        {false, 0, 1e-7, 1.0, 0, 0,
            "ERROR: A bin width of 1e-07 makes more than 1,000,000 bins for the longest trip (1)."},
    };
    for (const Case& c : cases) {
        const CTripBins bins = MakeTripBins(c.fixed, c.number, c.width, c.longest);
        EXPECT_EQ(bins.error, c.error) << c.number << " " << c.width;
        EXPECT_EQ(bins.count, c.count) << c.number << " " << c.width;
        EXPECT_DOUBLE_EQ(bins.width, c.v) << c.number << " " << c.width;
    }
}

TEST(CompareTrips, GroupedMedianStandsAtTheUpperEdges)
{
    // C_b counts the trips up to (b + 1) V.
    EXPECT_NEAR(GroupedMedian({0.7, 1.0}, 2.0), 1.4285714285714286, 1e-12); // first bin above half: from 0
    // The input is cumulative, and the median is interpolated within the bin where it reaches one
    // half. When a bin ends exactly at one half, the interpolation gives that bin's upper edge,
    // here (1 + 1) * 1.0.
    EXPECT_DOUBLE_EQ(GroupedMedian({0.25, 0.5, 1.0}, 1.0), 2.0); // exactly half: its upper edge
    EXPECT_DOUBLE_EQ(GroupedMedian({0.5, 1.0}, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(GroupedMedian({1.0}, 4.0), 2.0); // one bin
    // Half lies in the third bin, which runs from 2 to 3 and carries the cumulative share from 0.3
    // to 0.9: 2 + (0.5 - 0.3) / 0.6 = 2.333.
    EXPECT_DOUBLE_EQ(GroupedMedian({0.1, 0.3, 0.9, 1.0}, 1.0), 2.0 + 1.0 / 3.0);
    // The cumulative share never reaches one half without trips, so the result is NaN, which the
    // report prints as "n.a.".
    EXPECT_TRUE(std::isnan(GroupedMedian({0.0, 0.0}, 1.0))); // no trips
}

TEST(CompareTrips, KolmogorovSmirnovLevels)
{
    // The scale for 8 bins, sqrt(2 / 8) = 0.5. The same formula gives the criticalD of the results
    // below: sqrt(2 / 5) = 0.632456 for 5 bins and sqrt(2 / 7) = 0.534522 for 7.
    const double s = std::sqrt(2.0 / 8.0);
    // The levels change at 1.63, 1.36 and 1.22 times the scale, and each limit belongs to the
    // stricter level. The values just below, 1.62 and 1.21, fall to the next one. Below the last
    // limit the function returns -1, meaning that no level is reached.
    EXPECT_EQ(KolmogorovSmirnovLevel(1.63 * s, s), 0.01);
    EXPECT_EQ(KolmogorovSmirnovLevel(1.62 * s, s), 0.05);
    EXPECT_EQ(KolmogorovSmirnovLevel(1.36 * s, s), 0.05);
    EXPECT_EQ(KolmogorovSmirnovLevel(1.30 * s, s), 0.1);
    EXPECT_EQ(KolmogorovSmirnovLevel(1.22 * s, s), 0.1);
    EXPECT_EQ(KolmogorovSmirnovLevel(1.21 * s, s), -1.0);
}

TEST(CompareTrips, FixedBinsMatchTheReference)
{
    CompareRun r;
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.compared) << res.error;
    EXPECT_EQ(res.unitName, "Kilometers");
    EXPECT_DOUBLE_EQ(res.observedTotal, 48.0);
    EXPECT_DOUBLE_EQ(res.predictedTotal, 45.5);
    EXPECT_DOUBLE_EQ(res.observedIntra, 5.0);
    EXPECT_DOUBLE_EQ(res.predictedIntra, 4.5);
    // The external trips take the setup page's 2 miles, whatever their coordinates.
    EXPECT_NEAR(res.longest, 3.218688, 1e-12);
    const CTripLengthComparison& c = res.lengths;
    EXPECT_EQ(c.binCount, 5);
    EXPECT_NEAR(c.binWidth, 0.6437376, 1e-12);
    // The second bin, 0.644 to 1.287 km, holds A-B and A-C: (12 + 7) / 48 = 0.395833. The last
    // holds D-B, A-D and the external trips: (6 + 2 + 4) / 48 = 0.25.
    ExpectColumn(c.observed, {0.104166666666667, 0.395833333333333, 0.1875, 0.0625, 0.25});
    ExpectColumn(
        c.predicted, {0.0989010989010989, 0.445054945054945, 0.164835164835165, 0.104395604395604, 0.186813186813187});
    // The average weights each proportion with the upper edge of its bin, not with the measured
    // lengths: (1 * 0.104167 + 2 * 0.395833 + 3 * 0.1875 + 4 * 0.0625 + 5 * 0.25) * 0.6437376 =
    // 1.90439.
    EXPECT_NEAR(c.observedAverage, 1.9043904, 1e-12);
    EXPECT_NEAR(c.predictedAverage, 1.82510220659341, 1e-12);
    // The first two observed bins add up to exactly one half, so the median is the second upper
    // edge, 2 * 0.6437376. The predicted half lies inside the second bin and is interpolated
    // there.
    EXPECT_NEAR(c.observedMedian, 1.2874752, 1e-12);
    EXPECT_NEAR(c.predictedMedian, 1.22389617777778, 1e-12);
    // The sum of the smaller proportion of each bin divided by the sum of the larger: 0.908883 /
    // 1.091117 = 0.832984. Identical distributions would give 1.
    EXPECT_NEAR(c.coincidence, 0.832983634074696, 1e-12);
    // The largest gap between the cumulative proportions. It occurs after the fourth bin, where
    // 0.75 of the observed and 0.813187 of the predicted trips have been counted.
    EXPECT_NEAR(c.ksD, 0.0631868131868131, 1e-12);
    EXPECT_NEAR(c.criticalD, 0.632455532033676, 1e-12);
    // A negative value stands for "not significant"; the report prints it as "n.s.".
    EXPECT_LT(c.pValue, 0.0);
    const std::vector<std::string> lines = r.Report();
    EXPECT_TRUE(HasLine(lines, "                                   p-value:  n.s."));
    EXPECT_TRUE(HasLine(lines, "  Units..................Kilometers"));
    // The path appears without the spaces that the setting carries.
    EXPECT_TRUE(HasLine(lines, "  Observed O-D file......" + r.dir.Path("obs.dbf")));
    EXPECT_TRUE(HasLine(lines, "  Number of inter-zonal trips in observed O-D file.....: 43.000000"));
    // The report lists the lower edges.
    EXPECT_TRUE(HasLine(lines, "  00002         0.643738         0.395833          0.445055"));
    EXPECT_TRUE(HasLine(lines, " Median observed trip length.......: 1.287475"));
    EXPECT_FALSE(res.linksCompared);
    EXPECT_FALSE(res.tableWritten);
}

TEST(CompareTrips, ConstantIntervalsMatchTheReferenceAndFillTheBinTable)
{
    CompareRun r;
    r.s.binChoice = BinChoice::ConstantInterval;
    r.s.binWidth = 500.0;
    // The width has its own unit and is converted to the unit of the comparison: 500 m become 0.5
    // km. The longest trip then needs floor(3.218688 / 0.5) + 1 = 7 bins.
    r.s.binWidthUnit = MeasureUnit::Metres; // 0.5 km
    r.s.output = COutputSelection(OUTPUT_DBF, r.dir.Path("bins.dbf"));
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.compared) << res.error;
    const CTripLengthComparison& c = res.lengths;
    EXPECT_EQ(c.binCount, 7);
    EXPECT_NEAR(c.binWidth, 0.5, 1e-12);
    ExpectColumn(c.observed, {0.104166666666667, 0.25, 0.145833333333333, 0.1875, 0.0625, 0.125, 0.125});
    // The sixth bin, 2.5 to 3 km, is empty because the predicted table has no D-B trips, the only
    // pair of that length. An empty bin must stay in the column so that both sides keep the same
    // bins.
    ExpectColumn(c.predicted,
        {0.0989010989010989, 0.269230769230769, 0.175824175824176, 0.164835164835165, 0.104395604395604, 0,
            0.186813186813187});
    EXPECT_NEAR(c.observedAverage, 1.86458333333333, 1e-12);
    EXPECT_NEAR(c.predictedAverage, 1.82692307692308, 1e-12);
    EXPECT_NEAR(c.observedMedian, 1.5, 1e-9);
    // The first two predicted bins hold 0.368132 and the third 0.175824, so the median is 1.0 +
    // 0.5 * (0.5 - 0.368132) / 0.175824 = 1.375.
    EXPECT_NEAR(c.predictedMedian, 1.375, 1e-12);
    EXPECT_NEAR(c.coincidence, 0.734710087370929, 1e-12);
    EXPECT_NEAR(c.ksD, 0.0631868131868131, 1e-12);
    EXPECT_NEAR(c.criticalD, 0.534522483824849, 1e-12);
    // The bin table writes the upper edges.
    ASSERT_TRUE(res.tableWritten);
    CDbfFile t;
    ASSERT_TRUE(t.Open(r.dir.Path("bins.dbf"), true));
    ASSERT_EQ(t.GetRecordCount(), 7);
    EXPECT_EQ(t.FindField("Bin"), 0);
    EXPECT_EQ(t.FindField("Bindist"), 1);
    EXPECT_EQ(t.FindField("Observprop"), 2);
    EXPECT_EQ(t.FindField("Predprop"), 3);
    for (int b = 0; b < 7; ++b) {
        EXPECT_EQ(t.ReadValue(b, 0), b + 1);
        EXPECT_NEAR(t.ReadDouble(b, 1), 0.5 * (b + 1), 1e-6);
        EXPECT_NEAR(t.ReadDouble(b, 2), c.observed[static_cast<std::size_t>(b)], 1e-6);
        EXPECT_NEAR(t.ReadDouble(b, 3), c.predicted[static_cast<std::size_t>(b)], 1e-6);
    }
    // The graph: the bins' lower edges, predicted then observed.
    std::unique_ptr<CGraphData> graph = CompareTripsGraph(res);
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->IsReady());
    EXPECT_EQ(graph->GetTitle(), "Observed and Predicted Trip Length Proportions");
    // The bins are in the comparison's unit, as the report names it.
    EXPECT_EQ(graph->GetXLabel(), "Bin Distance (kilometers)");
    EXPECT_EQ(graph->GetYLabel(), "Trip Length Proportions");
    EXPECT_EQ(graph->GetLegend(), "Observed trips: Blue\nPredicted trips: Red\n");
    ASSERT_EQ(graph->GetCount(), 7);
    EXPECT_DOUBLE_EQ(graph->GetX()[0], 0.0);
    // The seventh bin starts at 6 * 0.5 = 3.0, while the table written from the same result gives
    // 3.5 for it. Code that joins the two must allow for this difference of one width.
    EXPECT_DOUBLE_EQ(graph->GetX()[6], 3.0);
    EXPECT_DOUBLE_EQ(graph->GetY(0)[6], c.predicted[6]);
    EXPECT_DOUBLE_EQ(graph->GetY(1)[6], c.observed[6]);
}

TEST(CompareTrips, TopLinksCompareWithThePredictedPairs)
{
    struct Case {
        int count;
        bool reread;
        std::vector<CLinkComparison> links;
        double chi;
    };
    // The links in descending order of observed trips. Pairs are directed and their ids must match
    // exactly: the 2 predicted trips B-A are not added to A-B, and "External" finds no partner in
    // "EXTERNAL". An observed pair without a partner stays in the list with 0 predicted trips.
    const std::vector<CLinkComparison> all = {{"A", "B", 12, 10.25}, {"B", "C", 9, 7.5}, {"A", "C", 7, 8.0},
        {"D", "B", 6, 0.0}, {"A", "A", 5, 4.5}, {"External", "A", 4, 0.0}, {"C", "D", 3, 4.75}, {"A", "D", 2, 3.0}};
    // The statistic sums (predicted - observed)^2 / observed. For three links that is 1.75^2 / 12
    // + 1.5^2 / 9 + 1^2 / 7 = 0.648065. With every link, the unmatched D-B and External-A add 6
    // and 4 to it.
    const Case cases[] = {
        {3, false, {all.begin(), all.begin() + 3}, 0.648065476190476},
        {10, false, all, 12.2188988095238}, // more than the table: every link
        {10, true, all, 12.2188988095238}, // the tables read again
        {0, false, {}, 0.0}, {-5, false, {}, 0.0}, // a negative count compares none
    };
    for (const Case& c : cases) {
        CompareRun r;
        r.s.compareTopLinks = true;
        r.s.linkNumber = c.count;
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        // A limit of 1 record reads the links again, as with a predicted
        // table too large to hold them beside the lengths.
        const CCompareTripsResult res = r.Run(c.reread ? 1 : kLinkMemoryLimit);
        EXPECT_EQ(res.linksReread, c.reread);
        ASSERT_TRUE(res.linksCompared) << c.count;
        ASSERT_EQ(res.links.size(), c.links.size()) << c.count;
        for (std::size_t k = 0; k < c.links.size(); ++k) {
            EXPECT_EQ(res.links[k].origin, c.links[k].origin) << c.count << " " << k;
            EXPECT_EQ(res.links[k].destination, c.links[k].destination) << c.count << " " << k;
            EXPECT_DOUBLE_EQ(res.links[k].observed, c.links[k].observed);
            EXPECT_DOUBLE_EQ(res.links[k].predicted, c.links[k].predicted);
        }
        EXPECT_NEAR(res.pseudoChiSquare, c.chi, 1e-12);
        // The wait state must be opened and closed once, also when the tables are read twice. The
        // counts are checked before Report, because that runs the routine again while the same
        // recorder is installed.
        EXPECT_EQ(host.Count("wait"), 1);
        EXPECT_EQ(host.Count("endwait"), 1);
        const std::vector<std::string> lines = r.Report();
        // The heading names the number of links that were compared, not the number asked for: 10
        // becomes 8, and -5 becomes 0.
        EXPECT_TRUE(HasLine(lines,
            Format(" ----------------------Compare top %d links------------------------",
                static_cast<int>(c.links.size()))));
        EXPECT_TRUE(HasLine(lines, Format(" Pseudo-Chi Square = %.6f", c.chi)));
    }
}

// An observed count so small that the division overflows (a table written
// by another program): the statistic is not defined and says so, as the
// other undefined values do, instead of printing "inf".
TEST(CompareTrips, APseudoChiSquareThatIsNotDefinedPrintsNotAvailable)
{
    CompareRun r;
    r.s.compareTopLinks = true;
    // Asking for more links than the table has keeps the patched A-A pair in the comparison. With
    // its tiny count it sorts last, so a short list would leave it out.
    r.s.linkNumber = 10;
    {
        // FREQ of the first record: after the deletion flag, two ids of 16
        // and four coordinates of 15.
        std::fstream raw(r.dir.Path("obs.dbf"), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[12];
        raw.read(reinterpret_cast<char*>(header), sizeof header);
        // Bytes 8 and 9 of a DBF header hold the header length, low byte first. The records start
        // right after the header.
        const int headerLength = header[8] | header[9] << 8;
        // The seek is also needed by the stream itself, which must be repositioned between a read
        // and a write.
        raw.seekp(headerLength + 1 + 2 * 16 + 4 * 15);
        // The text fills the field's 15 characters exactly, so the next record keeps its place.
        // The value is a subnormal double, and 4.5^2 / 1e-320 exceeds the range of a double. The
        // surrounding block closes the stream, which flushes the change before the routine opens
        // the table.
        raw.write("         1e-320", 15);
    }
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.linksCompared);
    EXPECT_FALSE(std::isfinite(res.pseudoChiSquare));
    const std::vector<std::string> lines = r.Report();
    EXPECT_TRUE(HasLine(lines, " Pseudo-Chi Square = n.a."));
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(), [](const std::string& l) { return l.find("inf") != std::string::npos; }),
        0);
}

// The tables of a run that ends early: the first message line is the
// routine's last word, no start time is written before a table failure and
// no bin table is written.
TEST(CompareTrips, EachFailureIsTheLastLine)
{
    struct Case {
        // A plain function pointer, so the lambdas in the table must not capture anything; all
        // they change comes in through the CompareRun.
        void (*change)(CompareRun&);
        const char* line; // the message, after the file name where it names one
        bool namesObserved;
    };
    const Case cases[] = {
        {[](CompareRun& r) { r.s.observedFile = "  "; },
            "ERROR: Observed orgin-destination trips file is not specified.", false},
        {[](CompareRun& r) { r.s.predictedFile = ""; },
            "ERROR: Predicted orgin-destination trips file is not specified.", false},
        {[](CompareRun& r) { WriteTable(r.dir.Path("pred.dbf"), {}, "PREDTRIPS"); },
            "ERROR: Predicted orgin-destination trips file is empty.", false},
        {[](CompareRun& r) { WriteTable(r.dir.Path("obs.dbf"), {}, "FREQ"); },
            "ERROR: Observed orgin-destination trips file is empty.", false},
        {[](CompareRun& r) { r.s.observedNames[TRIPFIELD_DEST_X] = "DX"; }, "ERROR: Field DX is not in %s.", true},
        {[](CompareRun& r) { r.s.fixedBinNumber = 0.5; }, "ERROR: The number of bins (0.5) is less than 1.", false},
        {[](CompareRun& r) {
             r.s.binChoice = BinChoice::ConstantInterval;
             r.s.binWidth = -2.0;
         },
            "ERROR: The bin width (-2) is not greater than 0.", false},
    };
    for (const Case& c : cases) {
        CompareRun r;
        r.s.output = COutputSelection(OUTPUT_DBF, r.dir.Path("bins.dbf"));
        c.change(r);
        const CCompareTripsResult res = r.Run();
        // Only a message with a %s goes through Format. The folder is new for each case, so the
        // path cannot be part of the table above.
        const std::string expected = c.namesObserved ? Format(c.line, r.dir.Path("obs.dbf").c_str()) : c.line;
        EXPECT_EQ(res.error, expected);
        EXPECT_FALSE(res.compared);
        const std::vector<std::string> lines = r.Report();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), expected);
        // By now both Run and Report have ended with the error, so this covers the direct call as
        // well as the routine.
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("bins.dbf"))) << expected;
    }
}

TEST(CompareTrips, AMissingTripCountIsSkippedAndCounted)
{
    CompareRun r;
    // Replaces the table that the constructor wrote. Without the 5 trips of A-A the total falls
    // from 48 to 43 and no intra-zonal trips remain, while the other records still count.
    WriteTable(r.dir.Path("obs.dbf"), kObserved, "FREQ", true); // A-A has no count
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.compared) << res.error;
    EXPECT_EQ(res.observedSkipped, 1);
    EXPECT_DOUBLE_EQ(res.observedTotal, 43.0);
    EXPECT_DOUBLE_EQ(res.observedIntra, 0.0);
    EXPECT_TRUE(HasLine(r.Report(), "  Records skipped in observed O-D file (a missing number).....: 1"));
}

TEST(CompareTrips, AllTripsZeroGiveNoMedian)
{
    CompareRun r;
    std::vector<Trip> zero = kObserved;
    for (Trip& t : zero)
        t.trips = 0;
    WriteTable(r.dir.Path("obs.dbf"), zero, "FREQ");
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.compared) << res.error;
    EXPECT_TRUE(std::isnan(res.lengths.observedMedian));
    // A total of 0 must not turn the average into NaN: it is 0, and only the median is undefined.
    // The bins themselves still exist, since the trips keep their lengths.
    EXPECT_DOUBLE_EQ(res.lengths.observedAverage, 0.0);
    EXPECT_TRUE(HasLine(r.Report(), " Median observed trip length.......: n.a."));
}

TEST(CompareTrips, LongitudeAndLatitudeMeasureGreatCircles)
{
    CompareRun r;
    // Two trips each side, in degrees: (0, 0) to (0, 1) and to (1, 0).
    for (const char* name : {"obs.dbf", "pred.dbf"}) {
        CDbfFile t;
        ASSERT_TRUE(t.Create(r.dir.Path(name)));
        t.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0);
        t.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
        for (const char* f : {"ORIGINX", "ORIGINY", "DESTX", "DESTY"})
            t.AddField(f, CDbfFile::FIELD_DECIMAL, 15, 6);
        t.AddField(std::string(name) == "obs.dbf" ? "FREQ" : "PREDTRIPS", CDbfFile::FIELD_DECIMAL, 15, 6);
        // The coordinates are those of the first and fourth great-circle cases above, about 10.78
        // km and 117.99 km, with counts of 3 and 1.
        const double rows[2][5] = {{-84.39, 33.75, -84.29, 33.80, 3}, {12.5, -45.0, 13.0, -44.0, 1}};
        for (int k = 0; k < 2; ++k) {
            t.WriteText(k, 0, "O");
            t.WriteText(k, 1, "D");
            for (int f = 0; f < 5; ++f)
                t.WriteDouble(k, 2 + f, rows[k][f]);
        }
        t.Close();
    }
    r.context.coordinateType = COORD_SPHERICAL;
    r.context.dataUnit = DATA_DEGREES;
    r.s.fixedBinNumber = 1.0;
    const CCompareTripsResult res = r.Run();
    ASSERT_TRUE(res.compared) << res.error;
    EXPECT_NEAR(res.longest, 117.987800298472, 1e-9); // kilometres
    EXPECT_EQ(res.lengths.binCount, 1);
    // With a single bin the average is that bin's upper edge, which is the longest trip, although
    // the weighted mean of the two lengths would be about 37.6 km. The median is the middle of the
    // bin for the same reason.
    EXPECT_NEAR(res.lengths.observedAverage, 117.987800298472, 1e-9);
    EXPECT_NEAR(res.lengths.observedMedian, 117.987800298472 / 2.0, 1e-9);
}

// A stopped run writes nothing: no report, no bin table.
TEST(CompareTrips, AStopRequestEndsTheReadingWithoutFurtherOutput)
{
    CompareRun r;
    r.s.output = COutputSelection(OUTPUT_DBF, r.dir.Path("bins.dbf"));
    const std::unique_ptr<CPointSet> primary = r.Primary();
    auto routine = MakeRoutine(kCompareODTripRoutine, r.s, r.context);
    routine->Init(primary.get(), nullptr, nullptr);
    // The request is set before Calculate starts, so the outcome does not depend on timing.
    routine->RequestStop();
    routine->Calculate();
    EXPECT_FALSE(routine->GetResult());
    EXPECT_TRUE(routine->GetOutputLines().empty());
    EXPECT_FALSE(std::filesystem::exists(r.dir.Path("bins.dbf")));
}

TEST(CompareTrips, TheReportListsTheFirstHundredOfManyConstantBins)
{
    for (bool constant : {true, false}) {
        CompareRun r;
        r.s.binChoice = constant ? BinChoice::ConstantInterval : BinChoice::FixedNumber;
        r.s.binWidth = 10.0;
        // The constant width gives floor(3218.688 / 10) + 1 = 322 bins. The fixed number below is
        // the same, so the two passes differ only in the kind of bins, and only constant bins are
        // cut to 100 lines.
        r.s.binWidthUnit = MeasureUnit::Metres; // 10 metres: 322 bins
        r.s.fixedBinNumber = 322.0;
        r.s.output = COutputSelection(OUTPUT_DBF, r.dir.Path("bins.dbf"));
        const CCompareTripsResult res = r.Run();
        ASSERT_TRUE(res.compared) << res.error;
        EXPECT_EQ(res.lengths.binCount, 322);
        const std::vector<std::string> lines = r.Report();
        EXPECT_EQ(HasLine(lines, "  Display first 100 bins:"), constant);
        // A bin line is two spaces, a number of five digits and a space at index 7. The size check
        // must come first to keep that index valid, and the cast is needed because isdigit is
        // undefined for negative values.
        const auto binLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.size() > 7 && line.compare(0, 2, "  ") == 0 && std::isdigit(static_cast<unsigned char>(line[2]))
                && line[7] == ' ';
        });
        EXPECT_EQ(binLines, constant ? 100 : 322);
        // The table holds every bin.
        CDbfFile t;
        ASSERT_TRUE(t.Open(r.dir.Path("bins.dbf"), true));
        EXPECT_EQ(t.GetRecordCount(), 322);
    }
}

// The routine's report, line by line (the times and the folder apart), and
// its graph on the page's button.
TEST(CompareTrips, Report)
{
    CompareRun r;
    r.s.compareTopLinks = true;
    r.s.linkNumber = 3;
    const std::unique_ptr<CPointSet> primary = r.Primary();
    auto routine = MakeRoutine(kCompareODTripRoutine, r.s, r.context);
    HeadlessRun run;
    run.Start(*routine, primary.get());
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine(" End time"); }));
    std::vector<std::string> lines = page->Lines();
    ASSERT_EQ(lines.size(), 45u);
    for (std::size_t k : {3u, 43u}) {
        const std::size_t colon = lines[k].find(": ");
        ASSERT_NE(colon, std::string::npos) << lines[k];
        lines[k] = lines[k].substr(0, colon + 2) + "<time>";
    }
    for (std::size_t k : {5u, 6u})
        lines[k].replace(lines[k].find(r.dir.Path("")), r.dir.Path("").size(), "<folder>/");
    const std::vector<std::string> expected = {
        "  Compare observed and predicted origin-destination Trips:",
        "  ---------------------------------------------------------",
        "",
        "  Start time................: <time>",
        "  Units..................Kilometers",
        "  Observed O-D file......<folder>/obs.dbf",
        "  Predicted O-D file.....<folder>/pred.dbf",
        "  Number of trips in observed O-D file.....: 48.000000",
        "  Number of trips in predicted O-D file.....: 45.500000",
        "  Number of intra-zonal trips in observed O-D file.....: 5.000000",
        "  Number of intra-zonal trips in predicted O-D file.....: 4.500000",
        "  Number of inter-zonal trips in observed O-D file.....: 43.000000",
        "  Number of inter-zonal trips in predicted O-D file.....: 41.000000",
        "",
        "",
        "  Bin           Bin              Observed          Predicted ",
        "                Distance         Proportion        Proportion",
        "  ---           --------         ----------        ----------",
        "  00001         0.000000         0.104167          0.098901",
        "  00002         0.643738         0.395833          0.445055",
        "  00003         1.287475         0.187500          0.164835",
        "  00004         1.931213         0.062500          0.104396",
        "  00005         2.574950         0.250000          0.186813",
        "",
        " Average observed trip length......: 1.904390",
        " Average Predicted trip length.....: 1.825102",
        " Median observed trip length.......: 1.287475",
        " Median predicted trip length......: 1.223896",
        " Coincidence ratio.................: 0.832984",
        " Komologorov-Smirnov test:               D = 0.063187",
        "                                Critical D = 0.632456",
        "                                   p-value:  n.s.",
        "",
        " ----------------------Compare top 3 links------------------------",
        "",
        "    FromZone        ToZone       Observed Trips    Predicted Trips",
        "    ---------       -------      --------------    ---------------",
        "         A              B         12.000000          10.250000",
        "         B              C          9.000000           7.500000",
        "         A              C          7.000000           8.000000",
        "",
        " Pseudo-Chi Square = 0.648065",
        "",
        " End time..................: <time>",
        "",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(page->captions, (std::array<std::string, 4> {"Graph", "", "", ""}));
    // Button 0 is the one captioned "Graph". The graph arrives asynchronously, hence the wait
    // before it is read.
    ASSERT_TRUE(page->Press(0));
    ASSERT_TRUE(WaitFor([&] { return !page->Graphs().empty(); }));
    EXPECT_EQ(page->Graphs()[0].GetTitle(), "Observed and Predicted Trip Length Proportions");
    EXPECT_EQ(page->Graphs()[0].GetCount(), 5);
    EXPECT_TRUE(run.Close(*routine));
}

// A bin table that cannot be written: the report ends with the banner, the
// message and the file with the reason, and the run has failed.
TEST(CompareTrips, ABinTableThatCannotBeWrittenEndsTheReport)
{
    CompareRun r;
    r.s.output = COutputSelection(OUTPUT_DBF, r.dir.Path("no-such-folder/bins.dbf"));
    const CCompareTripsResult res = r.Run();
    // The comparison itself has succeeded; only the output step fails. A caller must therefore
    // check tableError in addition to compared.
    ASSERT_TRUE(res.compared);
    EXPECT_FALSE(res.tableWritten);
    ASSERT_EQ(res.tableError.size(), 3u);
    const std::unique_ptr<CPointSet> primary = r.Primary();
    auto routine = MakeRoutine(kCompareODTripRoutine, r.s, r.context);
    routine->Init(primary.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_TRUE(routine->HasFailed());
    const std::vector<std::string> lines = routine->GetOutputLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 4], "");
    EXPECT_EQ(lines[lines.size() - 3], "------------------- ERROR MESSAGE -------------------");
    EXPECT_EQ(lines[lines.size() - 2], "File open in another application. Close it or rename output.");
    // A search from the end limited to position 0 tests for a prefix. The reason after the colon
    // is left open, as its wording can depend on the system.
    EXPECT_EQ(lines.back().rfind(r.dir.Path("no-such-folder/bins.dbf") + ": ", 0), 0u) << lines.back();
}
