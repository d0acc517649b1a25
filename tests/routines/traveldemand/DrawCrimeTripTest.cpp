// "Draw crime trips": the pairs as two-point lines of the layer "DRAW" with
// their IDs by position (one ID file or two, longer than the pairs or of
// different lengths, not chosen), a zero-length line, a selector without a
// layer format, and the missing data.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/DataPoint.h"
#include "data/StringUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "routines/traveldemand/CalcDrawCrimeTrip.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TableTestUtil.h"
#include "tests/support/RoutineView.h"

namespace {

// One trip as the tests expect to read it back: both ends and the two IDs written beside them. The
// IDs point to string literals, so they stay valid for the whole run.
struct Pair {
    double ox, oy, dx, dy;
    const char* originId;
    const char* destId;
};
// The third pair starts and ends at one place.
const std::vector<Pair> kPairs
    = {{100, 200, 300, 400, "H1", "C1"}, {150, 250, 120, 90, "H2", "C2"}, {500, 500, 500, 500, "H3", "C3"}};

// Writes one record per pair in vector order, since IDs are later matched to lines by record
// number. A failed assertion leaves only this helper, so the caller still goes on.
void WritePairs(const std::string& path, const std::vector<Pair>& pairs)
{
    CDbfFile t;
    ASSERT_TRUE(t.Create(path));
    // The order of these calls fixes the column numbers: OX to DY become columns 0 to 3, which
    // both the writes below and the slots set in DrawRun address by number. Two decimals hold the
    // whole-number coordinates exactly.
    for (const char* f : {"OX", "OY", "DX", "DY"})
        t.AddField(f, CDbfFile::FIELD_DECIMAL, 12, 2);
    t.AddField("OID", CDbfFile::FIELD_TEXT, 8, 0);
    t.AddField("DID", CDbfFile::FIELD_TEXT, 8, 0);
    for (std::size_t r = 0; r < pairs.size(); ++r) {
        const int k = static_cast<int>(r);
        t.WriteDouble(k, 0, pairs[r].ox);
        t.WriteDouble(k, 1, pairs[r].oy);
        t.WriteDouble(k, 2, pairs[r].dx);
        t.WriteDouble(k, 3, pairs[r].dy);
        t.WriteText(k, 4, pairs[r].originId);
        t.WriteText(k, 5, pairs[r].destId);
    }
    t.Close();
}

// Writes a table of one text column where the record number is the index in `ids`. The length of
// `ids` thus sets the record count, which the tests vary against the three pairs.
void WriteIds(const std::string& path, const char* field, const std::vector<std::string>& ids)
{
    CDbfFile t;
    ASSERT_TRUE(t.Create(path));
    t.AddField(field, CDbfFile::FIELD_TEXT, 8, 0);
    for (std::size_t r = 0; r < ids.size(); ++r)
        t.WriteText(static_cast<int>(r), 0, ids[r]);
    t.Close();
}

// Holds the folder, the settings and the context of one test. A test changes `s` after
// construction and before Run or Report, which both read it afresh. `dir` is declared first, so it
// is destroyed after the other members.
struct DrawRun {
    TempDir dir;
    CCrimeTripSettings s;
    CRunContext context;
    // The run's primary set (the routine draws from its own files).
    std::unique_ptr<CPointSet> primary = AnyPoints();

    DrawRun()
    {
        // The table has to be on disk before DescribeDbf looks at it.
        WritePairs(dir.Path("pairs.dbf"), kPairs);
        CDataFileInfo info;
        info.DescribeDbf(dir.Path("pairs.dbf"));
        s.pairs.AddFile(&info);
        for (int slot = 0; slot < 4; ++slot)
            s.pairs.SetVariable(slot, 0, slot, "<None>");
        s.coordinateIndex = 1; // projected
        s.unitIndex = DATA_FEET;
        // Taking the IDs from the pairs' own table gives equal counts by default: three IDs for
        // three pairs.
        s.originIdFile = s.destIdFile = dir.Path("pairs.dbf");
        s.originIdColumn = "OID";
        s.destIdColumn = "DID";
        s.output = COutputSelection(2, dir.Path("trips.shp"));
        context.coordinateType = COORD_PROJECTED;
        context.dataUnit = DATA_FEET;
    }
    // Static because it initializes `primary` before the constructor body runs. Its single point
    // plays no part in the expected results.
    static std::unique_ptr<CPointSet> AnyPoints()
    {
        TestSource source({{0, 0, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
        return std::make_unique<CPointSet>(source);
    }
    // The statistic and the layer it draws.
    CDrawCrimeTripResult Run()
    {
        // The output step follows even when the calculation has returned an error, so the tests
        // can check that no layer appears in that case too.
        const CRoutineInputs inputs = RoutineInputsOf(*primary, {.context = &context});
        CExecutor executor(1);
        CProgress progress;
        CDrawCrimeTripResult result = DrawCrimeTrip(inputs, s, executor, progress);
        WriteOutputs(kDrawCrimeTripRoutine, inputs, s, result, executor);
        return result;
    }
    // The routine as a run runs it: its report.
    std::vector<std::string> Report()
    {
        // Goes through the routine object instead of the free functions, and calculates anew from
        // the current `s`. Init has to hand over the data before Calculate, and the lines are
        // collected last.
        auto routine = MakeRoutine(kDrawCrimeTripRoutine, s, context);
        routine->Init(primary.get(), nullptr, nullptr);
        routine->Calculate();
        return routine->GetOutputLines();
    }
    // The lines' ends and the layer's ORIGIN and DEST.
    void ExpectLayer(const std::vector<std::pair<std::string, std::string>>& ids)
    {
        // Compares the ends with kPairs by index, so it fits only runs that keep the pairs set by
        // the constructor. `ids` holds one origin and destination per line, in the same order.
        CShapeFile layer;
        ASSERT_TRUE(layer.Open(dir.Path("DRAWtrips.shp"), true));
        ASSERT_EQ(layer.GetRecordCount(), static_cast<int>(ids.size()));
        // 3 is the polyline type of the shapefile format.
        EXPECT_EQ(layer.GetShapeType(), 3);
        for (int i = 0; i < layer.GetRecordCount(); ++i) {
            int points = 0, parts = 0;
            std::unique_ptr<int[]> starts;
            // Coordinates come as x, y in turn, so two points fill xy[0] to xy[3]; the first pair
            // gives 100, 200, 300, 400. The point count is asserted before these are indexed.
            std::unique_ptr<double[]> xy = layer.ReadShape(i, points, parts, starts);
            ASSERT_EQ(points, 2) << i;
            const Pair& p = kPairs[static_cast<std::size_t>(i)];
            EXPECT_DOUBLE_EQ(xy[0], p.ox) << i;
            EXPECT_DOUBLE_EQ(xy[1], p.oy) << i;
            EXPECT_DOUBLE_EQ(xy[2], p.dx) << i;
            EXPECT_DOUBLE_EQ(xy[3], p.dy) << i;
        }
        CDbfFile table;
        ASSERT_TRUE(table.Open(dir.Path("DRAWtrips.dbf"), true));
        // A negative index means the field does not exist. ORIGIN and DEST are asserted because
        // they serve as column numbers below, while DIST is expected to be absent.
        const int origin = table.FindField("ORIGIN"), dest = table.FindField("DEST");
        ASSERT_GE(origin, 0);
        ASSERT_GE(dest, 0);
        EXPECT_GE(table.FindField("ORIGINX"), 0);
        EXPECT_GE(table.FindField("DESTY"), 0);
        EXPECT_GE(table.FindField("PREDTRIPS"), 0);
        EXPECT_LT(table.FindField("DIST"), 0);
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            // DBF text fields are padded with blanks, so the text is trimmed first; an unnamed end
            // then equals the empty string.
            EXPECT_EQ(TrimWhitespace(table.ReadText(i, origin)), ids[static_cast<std::size_t>(i)].first) << i;
            EXPECT_EQ(TrimWhitespace(table.ReadText(i, dest)), ids[static_cast<std::size_t>(i)].second) << i;
            EXPECT_EQ(table.ReadDouble(i, table.FindField("PREDTRIPS")), 0.0);
        }
    }
};

} // namespace

TEST(DrawCrimeTrip, DrawsEveryPairWithItsIdsByPosition)
{
    DrawRun r;
    const CDrawCrimeTripResult res = r.Run();
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.pairs, 3);
    EXPECT_EQ(res.idCount, 3);
    EXPECT_EQ(res.linesWritten, 3); // the zero-length line too
    EXPECT_TRUE(res.layerWritten);
    r.ExpectLayer({{"H1", "C1"}, {"H2", "C2"}, {"H3", "C3"}});
}

// The routine's report.
TEST(DrawCrimeTrip, Report)
{
    DrawRun r;
    auto routine = MakeRoutine(kDrawCrimeTripRoutine, r.s, r.context);
    std::string shortName, longName;
    routine->GetName(shortName, longName);
    EXPECT_EQ(shortName, "DCT");
    EXPECT_EQ(longName, "Draw crime trips");
    const std::vector<std::string> lines = r.Report();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "    Draw crime trips :");
    EXPECT_EQ(lines[2], "    " + std::string(53, '-'));
    // The times differ from run to run, so only the label is compared: rfind with position 0 can
    // match at the start of the line alone.
    EXPECT_EQ(lines[3].rfind("    Start time..................:   ", 0), 0u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "    Number of trips.............:   3");
    EXPECT_EQ(lines.back().rfind("    End time..................: ", 0), 0u);
}

TEST(DrawCrimeTrip, IdFilesOfTheirOwn)
{
    // `ids` is looked at only when `error` is empty, so the failing cases leave it empty.
    struct Case {
        std::vector<std::string> origins, dests;
        bool destColumnNone;
        std::string error;
        std::vector<std::pair<std::string, std::string>> ids;
    };
    const Case cases[] = {
        // Longer than the pairs: the extra IDs are ignored.
        {{"A", "B", "C", "D", "E"}, {"V", "W", "X", "Y", "Z"}, false, "", {{"A", "V"}, {"B", "W"}, {"C", "X"}}},
        // Destinations in a file of another record count.
        {{"A", "B", "C", "D"}, {"V", "W", "X"}, false, "Number mismatch.", {}},
        // Fewer IDs than pairs.
        {{"A", "B"}, {"V", "W"}, false, "Number mismatch.", {}},
        // A column not chosen: no IDs at all, both ends unnamed.
        {{"A", "B", "C"}, {"V", "W", "X"}, true, "", {{"", ""}, {"", ""}, {"", ""}}},
    };
    for (const Case& c : cases) {
        DrawRun r;
        WriteIds(r.dir.Path("homes.dbf"), "HOME", c.origins);
        WriteIds(r.dir.Path("crimes.dbf"), "CRIME", c.dests);
        r.s.originIdFile = r.dir.Path("homes.dbf");
        r.s.originIdColumn = "HOME";
        r.s.destIdFile = r.dir.Path("crimes.dbf");
        r.s.destIdColumn = c.destColumnNone ? "<none>" : "CRIME";
        EXPECT_EQ(r.Run().error, c.error) << c.origins.size();
        if (c.error.empty()) {
            r.ExpectLayer(c.ids);
        } else {
            // The trip count still precedes the error, since the pairs themselves were read. The
            // size is asserted first because size() - 3 would wrap around on a shorter report.
            const std::vector<std::string> lines = r.Report();
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[lines.size() - 3], "    Number of trips.............:   3");
            EXPECT_EQ(lines[lines.size() - 2], "------------------- ERROR MESSAGE -------------------");
            EXPECT_EQ(lines.back(), c.error);
            EXPECT_FALSE(std::filesystem::exists(r.dir.Path("DRAWtrips.shp")));
        }
    }
}

TEST(DrawCrimeTrip, IdsNeverChosenDrawUnnamedLines)
{
    // The dialog leaves the names of ID variables it was not given empty.
    for (int empty = 0; empty < 2; ++empty) {
        // Round 0 clears the origin column and round 1 the destination column. One missing name is
        // enough to leave both ends unnamed, and it is no error.
        DrawRun r;
        (empty ? r.s.destIdColumn : r.s.originIdColumn) = "";
        const CDrawCrimeTripResult res = r.Run();
        EXPECT_EQ(res.error, "") << empty;
        EXPECT_EQ(res.idCount, 0) << empty;
        r.ExpectLayer({{"", ""}, {"", ""}, {"", ""}});
    }
}

TEST(DrawCrimeTrip, IdsFromATableThatCannotBeReadEndWithNumberMismatch)
{
    DrawRun r;
    // No test code writes this file, and the run answers with the same message as for differing
    // counts.
    r.s.originIdFile = r.s.destIdFile = r.dir.Path("missing.dbf");
    EXPECT_EQ(r.Run().error, "Number mismatch.");
}

TEST(DrawCrimeTrip, ASelectorWithoutALayerFormatWritesNothing)
{
    // The file name ends in .shp each time, so it is the code that decides. A new DrawRun per code
    // gives each its own folder.
    for (int code : std::initializer_list<int> {0, OUTPUT_DBF, OUTPUT_TEXT}) {
        DrawRun r;
        r.s.output = COutputSelection(code, r.dir.Path("trips.shp"));
        const CDrawCrimeTripResult res = r.Run();
        EXPECT_EQ(res.error, "") << code;
        EXPECT_EQ(res.pairs, 3) << code;
        EXPECT_FALSE(res.layerWritten) << code;
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("DRAWtrips.shp"))) << code;
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("DRAWtrips.dbf"))) << code;
    }
}

TEST(DrawCrimeTrip, WithoutPairsNothingIsRead)
{
    DrawRun r;
    r.s.pairs = CInputFileSet();
    EXPECT_EQ(r.Run().error, "No data file selected. Please select one.");
    const std::vector<std::string> lines = r.Report();
    // Here the error follows the blank line directly: there is no trip count before it and no end
    // time after it.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "------------------- ERROR MESSAGE -------------------");
    EXPECT_EQ(lines[6], "No data file selected. Please select one.");
    EXPECT_FALSE(std::filesystem::exists(r.dir.Path("DRAWtrips.shp")));
}

// A layer that cannot be written: its file and reason end the report before
// the end time, and the run has failed.
TEST(DrawCrimeTrip, ALayerThatCannotBeWrittenIsReported)
{
    DrawRun r;
    // The folder is never created, so the pairs are read but the layer has nowhere to go.
    r.s.output = COutputSelection(2, r.dir.Path("no-such-folder/trips.shp"));
    const CDrawCrimeTripResult res = r.Run();
    EXPECT_FALSE(res.layerWritten);
    EXPECT_FALSE(res.layerError.empty());
    EXPECT_EQ(res.error, res.layerError);
    // The routine is made here instead of through Report because HasFailed has to be asked of the
    // object itself.
    auto routine = MakeRoutine(kDrawCrimeTripRoutine, r.s, r.context);
    routine->Init(r.primary.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_TRUE(routine->HasFailed());
    const std::vector<std::string> lines = routine->GetOutputLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("trips.shp"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back().rfind("    End time", 0), 0u);
}
