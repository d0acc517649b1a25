// Assignment of incidents to zones: the half-open winding rule, nearest
// secondary points and point in polygon against
// tools/verify/zone_assignment_reference.py (scipy cdist argmin, shapely
// contains), the tables written and read back, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/calc/RoutineReport.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "routines/description/CalcAssignPrim.h"
#include "routines/description/DistanceAnalysisRoutines.h"
#include "tests/support/PointSources.h"
#include "tests/support/TableTestUtil.h"
#include "tests/support/TestFolder.h"

namespace {
// A source that says some of its records were skipped while read.
class SkippingSource : public TestSource {
public:
    // The count and the line numbers are given separately and nothing here compares them, so a
    // test has to pass a count that fits its list.
    SkippingSource(const std::vector<TestRecord>& records, long skipped, std::vector<long> lines)
        : TestSource(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS), m_skipped(skipped),
          m_lines(std::move(lines))
    {
    }
    long GetSkippedRecordCount() const override { return m_skipped; }
    std::vector<long> GetSkippedRecordLines() const override { return m_lines; }

private:
    long m_skipped;
    std::vector<long> m_lines;
};

// Builds a point set from records in projected feet. The source is a local that ends with this
// call, so the set returned must not lean on it afterwards. Only the distance type varies between
// callers.
std::unique_ptr<CPointSet> Set(const std::vector<TestRecord>& records, int distanceType = DISTANCE_DIRECT)
{
    TestSource source(records, COORD_PROJECTED, distanceType, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// The lattice of the reference script: x = -1.05 + 0.5 i (36), y = -1.05 + 0.5 j (46).
std::vector<TestRecord> Lattice()
{
    std::vector<TestRecord> records;
    // This gives 36 x 46 = 1656 points. The offset of 0.05 keeps them off the edges of the
    // reference zones, whose corners are whole numbers, so the counts do not depend on how a point
    // on an edge is treated.
    for (int j = 0; j < 46; ++j)
        for (int i = 0; i < 36; ++i)
            records.push_back({-1.05 + 0.5 * i, -1.05 + 0.5 * j, 1, 1, 0});
    return records;
}

using Ring = std::vector<std::pair<double, double>>;
using Zone = std::vector<Ring>; // parts

// The zones cover the awkward shapes: a square with a hole, a zone of three separate parts, a
// triangle, and a square that overlaps the other three. The hole is listed in the same direction
// as its outer ring, so it can't be told apart by direction in this list. Rings are left open: the
// first vertex is not repeated at the end.
std::vector<Zone> ReferenceZones()
{
    return {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {6, 3}, {6, 6}, {3, 6}}},
        {{{12, 0}, {15, 0}, {15, 4}, {12, 4}}, {{12, 6}, {15, 6}, {15, 10}, {12, 10}}, {{0, 21}, {3, 21}, {3, 24}, {0, 24}}},
        {{{0, 12}, {10, 12}, {5, 20}}},
        {{{8, 8}, {14, 8}, {14, 14}, {8, 14}}},
    };
}

// Writes one shape and one table record for each zone, in order. It returns void because the
// ASSERT macros need that, and a failed ASSERT leaves this helper but not the test that called it.
void WriteZones(const std::string& path, const std::vector<Zone>& zones, int shapeType = SHAPE_POLYGON)
{
    CShapeFile layer;
    ASSERT_TRUE(layer.CreateWithFields(path, shapeType, {CShapeField{"ZONE", CDbfFile::FIELD_INTEGER, 6, 0}}));
    for (std::size_t z = 0; z < zones.size(); ++z) {
        std::vector<double> xy;
        std::vector<int> starts;
        for (const Ring& ring : zones[z]) {
            // A part starts at a vertex index, not at an index into the doubles, hence the
            // halving. The first reference zone has two rings of four vertices and gives starts 0
            // and 4 with 16 doubles.
            starts.push_back(static_cast<int>(xy.size() / 2));
            for (const auto& [x, y] : ring) {
                xy.push_back(x);
                xy.push_back(y);
                // A point shape takes a single vertex, so both loops end after the first vertex of
                // the first ring and the rest of the zone is ignored.
                if (shapeType == SHAPE_POINT)
                    break;
            }
            if (shapeType == SHAPE_POINT)
                break;
        }
        const int index = layer.WriteGeometry(static_cast<int>(xy.size() / 2), static_cast<int>(starts.size()),
                                              starts.data(), xy.data());
        ASSERT_GE(index, 0);
        // The record is written at the index the geometry got, which keeps shape and record in
        // step. ZONE counts from 1.
        layer.GetTable().WriteInt(index, 0, static_cast<long long>(z) + 1);
    }
    // Closed here so that the shape and its table are complete on disk before a routine opens
    // them.
    layer.Close();
}

struct ZoneRecord {
    std::string name;
    long long pop;
    double area;
};

// The secondary file's table: NAME (text 80), POP (integer 10), AREA (decimal 12.3).
void WriteZoneTable(const std::string& path, const std::vector<ZoneRecord>& records)
{
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Create(path));
    ASSERT_TRUE(dbf.AddField("NAME", CDbfFile::FIELD_TEXT, 80, 0));
    ASSERT_TRUE(dbf.AddField("POP", CDbfFile::FIELD_INTEGER, 10, 0));
    ASSERT_TRUE(dbf.AddField("AREA", CDbfFile::FIELD_DECIMAL, 12, 3));
    for (const ZoneRecord& r : records) {
        const int i = dbf.AppendRecord();
        // Names are stored with two blanks on either side. ReadTable trims what it reads, so the
        // tests compare bare names.
        dbf.WriteText(i, 0, "  " + r.name + "  ");
        dbf.WriteInt(i, 1, r.pop);
        dbf.WriteDouble(i, 2, r.area);
    }
    dbf.Close();
}

// The first three lists run in parallel, one entry for each field; text is indexed by record and
// then by field, in the same field order.
struct TableRead {
    std::vector<std::string> names;
    std::vector<int> widths;
    std::vector<int> decimals;
    std::vector<std::vector<std::string>> text; // raw trimmed text per record
};

TableRead ReadTable(const std::string& path)
{
    TableRead read;
    CDbfFile dbf;
    // EXPECT is used because ASSERT can't stand in a function that returns a value; the path in
    // the message tells which table failed to open.
    EXPECT_TRUE(dbf.Open(path, true)) << path;
    for (int f = 0; f < dbf.GetFieldCount(); ++f) {
        std::string name;
        int width = 0, decimals = 0;
        dbf.GetFieldInfo(f, name, width, decimals);
        read.names.push_back(name);
        read.widths.push_back(width);
        read.decimals.push_back(decimals);
    }
    for (int r = 0; r < dbf.GetRecordCount(); ++r) {
        std::vector<std::string> row;
        for (int f = 0; f < dbf.GetFieldCount(); ++f) {
            std::string t = dbf.ReadText(r, f);
            // An all-blank field ends up empty: the first search finds nothing and erases the
            // whole text, and the second then gives npos + 1 = 0, which is a valid position in an
            // empty string.
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            row.push_back(t);
        }
        read.text.push_back(row);
    }
    return read;
}

// Matches a whole line, trailing blanks included, so it pins the column layout of a report. Use
// HasPart where a line holds a time or other text that varies.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasPart(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The name has 72 characters, 76 with the blanks WriteZoneTable adds, so it fits the 80 wide
// source field. An output column cut to a smaller default width would lose its end, and the
// comparison would show it.
const std::string kLongName = "A zone whose name runs well past thirty-one characters and on to seventy";

// Four zones as points (the secondary file) and their table.
struct Fixture {
    // The folder comes first among the members because the initializer of table calls it, and
    // members are initialized in the order they are declared.
    TempDir dir;
    std::string table = dir.Path("zones.dbf");
    std::unique_ptr<CPointSet> secondary;
    std::unique_ptr<CPointSet> primary;

    // The seven primary points fall to the four zones as 3, 1, 1 and 2. The points (1, 1) and (2,
    // 0) are nearest to zone 1, (9, 1) to zone 2, (5, 14) to zone 3, and (13, 6) and (14, 4) to
    // zone 4. The point (5, 0) is 5 away from both zone 1 and zone 2 and tests the tie.
    Fixture()
    {
        secondary = Set({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {5, 15, 1, 1, 0}, {14, 5, 1, 1, 0}});
        primary = Set({{1, 1, 1, 1, 0}, {2, 0, 1, 1, 0}, {9, 1, 1, 1, 0}, {5, 0, 1, 1, 0}, {5, 14, 1, 1, 0},
                       {13, 6, 1, 1, 0}, {14, 4, 1, 1, 0}});
        WriteZoneTable(table, {{"North", 100, 1.5}, {kLongName, 2000, 2.25}, {"East", 30, 0.125}, {"West", 4, 10}});
    }

    // Without an output name the default output selection stays, which the tests use for a run
    // that gives counts but writes no table. The secondary file name is set in either case.
    CAssignmentSettings Options(const std::string& output = std::string()) const
    {
        CAssignmentSettings options;
        options.secondaryFileName = table;
        if (!output.empty())
            options.output = COutputSelection(OUTPUT_DBF, output);
        return options;
    }
};

using AssignmentDefinition = CRoutineDefinition<CAssignmentSettings, CAssignmentResult>;

// A routine of the definition, run on no thread.
std::unique_ptr<CAssignmentRoutine> Routine(const AssignmentDefinition& definition, const CAssignmentSettings& options)
{
    return MakeRoutine(definition, options);
}

std::unique_ptr<CAssignmentRoutine> NearestRoutine(const CAssignmentSettings& options)
{
    return Routine(kNearestAssignmentRoutine, options);
}

// Runs the routine to its end in the calling thread. The lines returned are the messages if there
// are any and the report otherwise, so a test checks HasMessages before it reads them as a report.
std::vector<std::string> Run(CAssignmentRoutine& routine, CPointSet& primary, CPointSet& secondary)
{
    routine.Init(&primary, &secondary, nullptr);
    routine.Calculate();
    return routine.HasMessages() ? routine.GetMessageLines() : routine.GetOutputLines();
}

std::vector<std::string> RunNearest(CAssignmentRoutine& routine, Fixture& f)
{
    return Run(routine, *f.primary, *f.secondary);
}

// The counts of the routine's result (none without a result).
std::vector<int> Counts(const CAssignmentRoutine& routine)
{
    // An empty list means that there is no result. That differs from a run that found nothing,
    // which gives one zero for each zone.
    return routine.GetResult() ? routine.GetResult()->counts : std::vector<int>();
}

// The page's lines for the window of rows from the row given (from 0), and
// the text of rows first..last saved to a file, of a routine that has run.
// The window of the view (with the end of the statistic the run kept).
std::vector<std::string> Window(
    const AssignmentDefinition& definition, const CAssignmentRoutine& routine, int firstRow, std::time_t ended = 0)
{
    // The routine must have a result, since it is dereferenced without a check. Rows are counted
    // from 0 here and from 1 by the view: firstRow 3 asks for a window that begins with row 4.
    const CRunContext context;
    CRoutineInputs inputs {*routine.GetData(), routine.GetSecondData(), context};
    inputs.statisticEnd = ended;
    const CRoutineView view = definition.view(inputs, routine.GetSettings(), *routine.GetResult());
    CReportLineList lines;
    CReportWriter report(lines);
    view.window(report, firstRow + 1, 1, 0, {});
    return lines.lines;
}

// Both row numbers count from 1 and both ends are included. As in Window, the routine must already
// have a result.
std::string SavedRows(const AssignmentDefinition& definition, const CAssignmentRoutine& routine, int first, int last)
{
    const CRunContext context;
    TestFolder folder;
    const std::string path = folder / "rows.txt";
    CTextFile file;
    EXPECT_TRUE(file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeBinary));
    const CRoutineInputs inputs {*routine.GetData(), routine.GetSecondData(), context};
    definition.view(inputs, routine.GetSettings(), *routine.GetResult()).savedRows(file, first, last, {});
    // The file has to be finished before it is read back through a second stream. Both sides use
    // binary mode, so the line ends come back as they were written.
    file.Finish();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// ---------------------------------------------------------------- the winding rule

TEST(ZoneAssignment, HalfOpenRuleGivesEveryPointOfATilingToOneSquare)
{
    // Four unit squares tiling [0,2] x [0,2], given counter-clockwise and
    // clockwise: every lattice point on their edges and vertices belongs to
    // exactly one square, the one to its upper right, whatever the direction.
    for (bool clockwise : {false, true}) {
        std::vector<std::vector<double>> rings;
        for (int sy = 0; sy < 2; ++sy)
            for (int sx = 0; sx < 2; ++sx) {
                // The ring is closed, with the first vertex repeated, so it has five vertices and
                // ten doubles. It is then moved by sx and sy to its place in the tiling.
                std::vector<double> ccw = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
                for (std::size_t k = 0; k < ccw.size(); k += 2) {
                    ccw[k] += sx;
                    ccw[k + 1] += sy;
                }
                // Reverses the ring by swapping whole vertices from the two ends inward, x with x
                // and y with y. The pairs at 0 and 8 and at 2 and 6 change places, and the middle
                // vertex at 4 stays.
                if (clockwise)
                    for (std::size_t a = 0, b = ccw.size() - 2; a < b; a += 2, b -= 2)
                        std::swap(ccw[a], ccw[b]), std::swap(ccw[a + 1], ccw[b + 1]);
                rings.push_back(ccw);
            }
        // Steps of a half from 0 to 2 reach the corners, the middles of the edges and the centres
        // of the squares, 25 points in all. The 16 with x and y below 2 must have a holder; the 9
        // on the upper and right border must have none.
        for (int iy = 0; iy <= 4; ++iy)
            for (int ix = 0; ix <= 4; ++ix) {
                const double x = 0.5 * ix, y = 0.5 * iy;
                int holders = 0, holder = -1;
                for (int s = 0; s < 4; ++s)
                    if (WindingNumber(rings[static_cast<std::size_t>(s)].data(), 5, x, y) != 0) {
                        ++holders;
                        holder = s;
                    }
                const bool inside = x < 2 && y < 2;
                EXPECT_EQ(holders, inside ? 1 : 0) << x << "," << y << " clockwise " << clockwise;
                if (inside) {
                    // The squares were added row by row, so the holder is 2 x row + column. The
                    // shared corner (1, 1) belongs to square 3, and (1, 0.5) on the edge between
                    // squares 0 and 1 belongs to square 1.
                    EXPECT_EQ(holder, (y >= 1 ? 2 : 0) + (x >= 1 ? 1 : 0)) << x << "," << y;
                }
            }
    }
}

TEST(ZoneAssignment, HandFixtureOfEdgesAndVertices)
{
    // The closed ring repeats its first vertex, and that is why 5 vertices are passed below for a
    // shape with four corners.
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {5, 5, true},   {5, 0, true},   {0, 5, true},    {0, 0, true},   // lower and left edges, lower-left vertex
        {5, 10, false}, {10, 5, false}, {10, 10, false}, {10, 0, false}, // upper and right edges, other vertices
        {0, 10, false}, {-1, 5, false}, {11, 5, false},  {5, -0.0001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindingNumber(square, 5, c.x, c.y) != 0, c.inside) << c.x << "," << c.y;

    // A zone of three unit squares far apart: a point amid them lies in none,
    // though the joins of the parts (from one part's first vertex to the
    // next) run round it; a point in a part counts, and so does a point of
    // a zone with a hole only outside the hole.
    const double xy[] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 10, 0, 10, 1, 11, 1, 11, 0, 10, 0, 5, 10, 5, 11, 6, 11, 6, 10, 5, 10};
    // The starts are vertex indexes: each closed square takes five of the 15 vertices. Joining the
    // first vertices (0, 0), (10, 0) and (5, 10) gives a triangle that contains the probe (5, 3).
    const int starts[] = {0, 5, 10};
    const auto rings = ZoneRings(xy, 15, starts, 3);
    ASSERT_EQ(rings.size(), 3u);
    std::vector<TestRecord> probes = {{5, 3, 1, 1, 0}, {10.5, 0.5, 1, 1, 0}, {5.5, 10.5, 1, 1, 0}};
    auto probeSet = Set(probes);
    int count = 0;
    CountInZone(rings, *probeSet, count);
    // The probe (5, 3) between the parts is left out; the other two lie in the second and the
    // third square.
    EXPECT_EQ(count, 2);
    const double holed[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 3, 3, 6, 3, 6, 6, 3, 6, 3, 3};
    const int holedStarts[] = {0, 5};
    auto inHole = Set({{4, 4, 1, 1, 0}, {1, 1, 1, 1, 0}, {8, 8, 1, 1, 0}});
    // The count goes back to zero so that the second check does not depend on whether CountInZone
    // adds to the count or replaces it.
    count = 0;
    CountInZone(ZoneRings(holed, 10, holedStarts, 2), *inHole, count);
    // The point (4, 4) lies in the hole from 3 to 6, while (1, 1) and (8, 8) lie between the hole
    // and the outer ring.
    EXPECT_EQ(count, 2);
}

// ---------------------------------------------------------------- nearest secondary point

TEST(ZoneAssignment, NearestCountsMatchCdistArgmin)
{
    // tools/verify/zone_assignment_reference.py: argmin over cdist (ties to the lowest index).
    struct Case {
        int distanceType;
        std::vector<int> expected;
    };
    // Each list adds up to 1656, so each lattice point is given to one zone. The fifth zone gets 0
    // because it has the same place as the third and a tie goes to the lower index.
    const Case cases[] = {{DISTANCE_DIRECT, {234, 209, 840, 373, 0}}, {DISTANCE_INDIRECT, {243, 200, 846, 367, 0}}};
    for (const Case& c : cases) {
        // The distance type is given to the primary set alone; the secondary set keeps the
        // default. The differing counts show that the primary set's type decides how distance is
        // measured.
        auto primary = Set(Lattice(), c.distanceType);
        // The last zone repeats the third: it never wins a tie.
        auto secondary = Set({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {5, 15, 1, 1, 0}, {14, 5, 1, 1, 0}, {5, 15, 1, 1, 0}});
        int steps = 0;
        // The callback returns true each time, which lets the counting go on, and counts its own
        // calls. The last argument is 8280 pairs / 90 = 92, and the check below asks for at least
        // 89 calls.
        const auto counts = CountNearest(*primary, *secondary, [&](long long) { return ++steps > 0; }, 1656 * 5 / 90);
        ASSERT_TRUE(counts);
        EXPECT_EQ(*counts, c.expected);
        EXPECT_GE(steps, 89);
    }
}

TEST(ZoneAssignment, NearestRoutineReportsCountsAndWritesTheTable)
{
    Fixture f;
    // The name has no extension; the table is read back below under the same name with .dbf added.
    const std::string out = f.dir.Path("assigned");
    auto routine = NearestRoutine(f.Options(out));
    const auto lines = RunNearest(*routine, f);
    // (5, 0) lies as far from zone 1 as from zone 2: the lower number takes it.
    EXPECT_EQ(Counts(*routine), (std::vector<int> {3, 1, 1, 2}));
    // The size is asserted first because the checks that follow read lines by index.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "The number of Primary File Points per Secondary File Point:");
    EXPECT_EQ(lines[1], std::string(74, '-'));
    EXPECT_EQ(lines[3], "    Measurement type...: Direct");
    EXPECT_TRUE(HasLine(lines, "                 Secondary    # Assigned      "));
    EXPECT_TRUE(HasLine(lines, "                 point #      primary points  "));
    EXPECT_TRUE(HasLine(lines, "                        1                 3     "));
    EXPECT_TRUE(HasLine(lines, "                        4                 2     "));
    EXPECT_TRUE(HasPart(lines, "    End time...........: "));

    const TableRead t = ReadTable(out + ".dbf");
    EXPECT_EQ(t.names, (std::vector<std::string>{"NAME", "POP", "AREA", "FREQ"}));
    // Text at least 60 wide and never narrower than the source; numbers 18 and 18.7; the count 12.
    EXPECT_EQ(t.widths, (std::vector<int>{80, 18, 18, 12}));
    EXPECT_EQ(t.decimals, (std::vector<int>{0, 0, 7, 0}));
    ASSERT_EQ(t.text.size(), 4u);
    // The second record holds the long name, which must come through whole. AREA was written with
    // 3 decimals and comes back with 7.
    EXPECT_EQ(t.text[1], (std::vector<std::string>{kLongName, "2000", "2.2500000", "1"}));
    EXPECT_EQ(t.text[3][3], "2");
    EXPECT_EQ(t.text[0][0], "North");
}

TEST(ZoneAssignment, WeightingMethods)
{
    Fixture f;
    TempDir dir;
    const std::string weights = dir.Path("weights.dbf");
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(weights));
        ASSERT_TRUE(dbf.AddField("RATE", CDbfFile::FIELD_DECIMAL, 10, 2));
        // With the counts 3, 1, 1 and 2 these rates give 1.5, 2, 4 and 2.5, the weighted values
        // expected for method 2. Record r of this file weights zone r, so it needs as many records
        // as there are zones.
        for (double rate : {0.5, 2.0, 4.0, 1.25})
            dbf.WriteDouble(dbf.AppendRecord(), 0, rate);
        dbf.Close();
    }
    // The last two members work together: with weighted values the note is the first row of the
    // report, and without them it is the line that tells why there is no weighting.
    struct Case {
        int method;
        std::string column, file, fileColumn;
        std::vector<std::string> weighted; // empty: count alone
        std::string note;                  // or the first row shown
    };
    // Method 1 weights by a column of the secondary table and method 2 by a column of another
    // file. POP times count gives 300, 2000, 30 and 8. The lower case column names show that the
    // search ignores case. The last three cases each lack a column or a file, which leads to
    // counts alone and not to a refusal.
    const Case cases[] = {
        {1, "pop", "", "", {"300.000000", "2000.000000", "30.000000", "8.000000"},
         "                        1                 3        300.000000     "},
        {2, "", weights, "rate", {"1.500000", "2.000000", "4.000000", "2.500000"},
         "                        1                 3          1.500000     "},
        {1, "", "", "", {}, "    Weighting..........: no secondary-file column chosen; the counts are written alone"},
        {2, "", weights, "", {}, "    Weighting..........: no weighting file or column chosen; the counts are written alone"},
        {2, "", "", "RATE", {}, "    Weighting..........: no weighting file or column chosen; the counts are written alone"},
    };
    for (const Case& c : cases) {
        // The cases share one output name, so each run has to replace the table of the run before
        // it; otherwise the checks would read old columns.
        CAssignmentSettings options = f.Options(f.dir.Path("weighted.dbf"));
        options.weighting = static_cast<AssignmentWeighting>(c.method);
        options.secondaryColumn = c.column;
        options.weightFileName = c.file;
        options.weightColumn = c.fileColumn;
        // The name is given in lower case and expected as N, since field names are stored in
        // capitals.
        options.assignedName = "n";
        auto routine = NearestRoutine(options);
        const auto lines = RunNearest(*routine, f);
        ASSERT_FALSE(routine->HasMessages()) << lines[0];
        const TableRead t = ReadTable(f.dir.Path("weighted.dbf"));
        if (c.weighted.empty()) {
            // The count column being the last shows that no weighted column was added.
            EXPECT_EQ(t.names.back(), "N");
            EXPECT_TRUE(HasLine(lines, c.note));
            EXPECT_TRUE(HasLine(lines, "                 Secondary    # Assigned      "));
        } else {
            ASSERT_EQ(t.names.back(), "WEIGHT");
            EXPECT_EQ(t.widths.back(), 12);
            EXPECT_EQ(t.decimals.back(), 6);
            for (std::size_t r = 0; r < 4; ++r)
                EXPECT_EQ(t.text[r].back(), c.weighted[r]) << c.method << " row " << r;
            EXPECT_TRUE(HasLine(lines, "                 Secondary    # Assigned       Weighted # assigned"));
            EXPECT_TRUE(HasLine(lines, "                 point #      primary points   primary points  "));
            EXPECT_TRUE(HasLine(lines, c.note));
        }
    }
}

TEST(ZoneAssignment, RefusalsNameTheFileAndLeaveItAlone)
{
    Fixture f;
    // The size is taken before any run, to be compared after all the refusals.
    const auto before = std::filesystem::file_size(f.table);
    TempDir other;
    const std::string shortWeights = other.Path("short.dbf");
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(shortWeights));
        ASSERT_TRUE(dbf.AddField("RATE", CDbfFile::FIELD_DECIMAL, 10, 2));
        // One record against the four zones of the secondary table gives the mismatch wanted
        // below.
        dbf.WriteDouble(dbf.AppendRecord(), 0, 1.0);
        dbf.Close();
    }
    const std::string text = other.Write("zones.txt", "x,y\n1,2\n");
    // The first text must begin the first message line, while the part may stand in any line. An
    // empty part is not checked, and a null change leaves the fixture's options as they are.
    struct Case {
        std::string output;
        std::function<void(CAssignmentSettings&)> change;
        std::string first; // first message line
        std::string part;  // in a later line, or in the first
    };
    // Cuts off the four characters of .dbf. The stem, the full name and the stem with .shp all
    // lead to the same table, so the output must be refused under each of the three.
    const std::string zonesStem = f.table.substr(0, f.table.size() - 4);
    const Case cases[] = {
        {zonesStem, nullptr, "Error: The saved file can not be the seconary file.", f.table},
        {f.table, nullptr, "Error: The saved file can not be the seconary file.", f.table},
        {zonesStem + ".shp", nullptr, "Error: The saved file can not be the seconary file.", f.table},
        {other.Path("out"), [](CAssignmentSettings& o) { o.assignedName = "Pop"; }, "Error: Duplicated field name.",
            "POP"},
        // Stored names are cut to ten characters: these two would be the same field.
        {other.Path("out"),
            [](CAssignmentSettings& o) {
                // A weighting column is chosen here because the second name comes into use only
                // when a weighted column is written.
                o.assignedName = "incidents_a";
                o.weightedName = "incidents_b";
                o.weighting = AssignmentWeighting::SecondaryColumn;
                o.secondaryColumn = "POP";
            },
            "Error: Duplicated field name.", "INCIDENTS_"},
        {other.Path("out"), [&](CAssignmentSettings& o) { o.secondaryFileName = text; }, "Error: the secondary file",
            "is not a dBase table"},
        {other.Path("out"),
            [](CAssignmentSettings& o) {
                o.weighting = AssignmentWeighting::SecondaryColumn;
                o.secondaryColumn = "DENSITY";
            },
            "Error: The weighting column DENSITY is not in " + f.table + ".", ""},
        {other.Path("out"),
            [&](CAssignmentSettings& o) {
                o.weighting = AssignmentWeighting::OtherFile;
                o.weightFileName = shortWeights;
                o.weightColumn = "RATE";
            },
            "Mismatch between number of secondary file records and number of weighting file records.", shortWeights},
        {other.Path("out"),
            [&](CAssignmentSettings& o) {
                o.weighting = AssignmentWeighting::OtherFile;
                o.weightFileName = other.Path("missing.dbf");
                o.weightColumn = "RATE";
            },
            "Error: Cannot read the weighting file " + other.Path("missing.dbf"), ""},
        {shortWeights,
            [&](CAssignmentSettings& o) {
                // This file also has too few records, yet the message expected is the one about
                // the output. The output is therefore checked against the input files before the
                // record counts are compared.
                o.weighting = AssignmentWeighting::OtherFile;
                o.weightFileName = shortWeights;
                o.weightColumn = "RATE";
            },
            "Error: The saved file can not be an input file: " + shortWeights + ".", ""},
    };
    for (const Case& c : cases) {
        CAssignmentSettings options = f.Options(c.output);
        if (c.change)
            c.change(options);
        auto routine = NearestRoutine(options);
        RunNearest(*routine, f);
        const auto messages = routine->GetMessageLines();
        ASSERT_FALSE(messages.empty()) << c.first;
        // A reverse search limited to position 0 tests whether the line begins with the text,
        // which leaves room for a file name or other detail after it.
        EXPECT_EQ(messages[0].rfind(c.first, 0), 0u) << messages[0];
        if (!c.part.empty()) {
            EXPECT_TRUE(HasPart(messages, c.part)) << c.first;
        }
        // A refused run must leave no result, not even a list of zeros.
        EXPECT_TRUE(Counts(*routine).empty());
    }
    // After all the cases the secondary table must have its old size and its three fields, and no
    // output file may exist, so the refusals come before anything is written.
    EXPECT_EQ(std::filesystem::file_size(f.table), before);
    EXPECT_FALSE(std::filesystem::exists(other.Path("out.dbf")));
    EXPECT_EQ(ReadTable(f.table).names, (std::vector<std::string>{"NAME", "POP", "AREA"}));
}

TEST(ZoneAssignment, PointShapefileSecondaryUsesItsTable)
{
    Fixture f;
    const std::string shp = f.dir.Path("zonepoints.shp");
    // As point shapes, these four zones lie where the fixture's secondary points do. WriteZones
    // gives their table the single field ZONE.
    WriteZones(shp, {{{{0, 0}}}, {{{10, 0}}}, {{{5, 15}}}, {{{14, 5}}}}, SHAPE_POINT);
    CAssignmentSettings options = f.Options(f.dir.Path("fromshape"));
    options.secondaryFileName = shp;
    auto routine = NearestRoutine(options);
    RunNearest(*routine, f);
    ASSERT_FALSE(routine->HasMessages()) << routine->GetMessageLines()[0];
    // The columns come from the table beside the shapefile, with the count added. The fixture's
    // own table with NAME, POP and AREA plays no part here.
    EXPECT_EQ(ReadTable(f.dir.Path("fromshape.dbf")).names, (std::vector<std::string>{"ZONE", "FREQ"}));

    // Its own table as output is refused.
    options.output = COutputSelection(OUTPUT_DBF, f.dir.Path("zonepoints"));
    auto again = NearestRoutine(options);
    RunNearest(*again, f);
    ASSERT_TRUE(again->HasMessages());
    EXPECT_EQ(again->GetMessageLines()[0], "Error: The saved file can not be the seconary file.");
}

TEST(ZoneAssignment, SkippedRecordsAreReportedAndNeverMisalignTheTable)
{
    Fixture f;
    SkippingSource primarySource({{1, 1, 1, 1, 0}, {9, 1, 1, 1, 0}}, 2, {3, 8});
    CPointSet primary(primarySource);
    // The secondary file lost a record when read: its four table records no
    // longer line up with three points.
    SkippingSource secondarySource({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {5, 15, 1, 1, 0}}, 1, {4});
    CPointSet secondary(secondarySource);

    // Rows are matched to points by position alone. With four records and three points the counts
    // could land beside the wrong zones, so the run must end with a message and no table.
    auto routine = NearestRoutine(f.Options(f.dir.Path("misaligned")));
    routine->Init(&primary, &secondary, nullptr);
    routine->Calculate();
    ASSERT_TRUE(routine->HasMessages());
    const auto messages = routine->GetMessageLines();
    EXPECT_TRUE(HasPart(messages, "holds 4 records, but 3 secondary points were read (1 records skipped when read (lines 4))"));
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("misaligned.dbf")));

    // Without a table the counts stand, and the report says what was skipped.
    auto counts = NearestRoutine(f.Options());
    counts->Init(&primary, &secondary, nullptr);
    counts->Calculate();
    ASSERT_FALSE(counts->HasMessages());
    const auto lines = counts->GetOutputLines();
    EXPECT_TRUE(HasLine(lines, "    Primary file.......: 2 records skipped when read (lines 3, 8)"));
    EXPECT_TRUE(HasLine(lines, "    Secondary file.....: 1 records skipped when read (lines 4)"));
    // The point (1, 1) goes to the first zone and (9, 1) to the second; the third still has its
    // entry, with 0.
    EXPECT_EQ(Counts(*counts), (std::vector<int> {1, 1, 0}));
}

TEST(ZoneAssignment, StopRequestEndsWithoutOutput)
{
    Fixture f;
    auto routine = NearestRoutine(f.Options(f.dir.Path("stopped")));
    routine->Init(f.primary.get(), f.secondary.get(), nullptr);
    // The stop is asked for after Init and before Calculate, so the run meets it from the start
    // and the test does not depend on timing. Calculate must not clear the request.
    routine->RequestStop();
    routine->Calculate();
    EXPECT_TRUE(Counts(*routine).empty());
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("stopped.dbf")));
}

TEST(ZoneAssignment, SavedRowsAreTheAssignmentRowsNotDistances)
{
    Fixture f;
    auto routine = NearestRoutine(f.Options());
    RunNearest(*routine, f);
    // A last row beyond the end is cut to the number of rows: 2 to 99 becomes 2 to 4.
    const std::string text = SavedRows(kNearestAssignmentRoutine, *routine, 2, 99);
    EXPECT_NE(text.find("    Displaying row 2 to row 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("                        2                 1     \n"), std::string::npos) << text;
    EXPECT_NE(text.find("                        4                 2     \n"), std::string::npos) << text;
    // Row 1 was not asked for and must be missing; the next check makes sure that no heading of a
    // distance table is written.
    EXPECT_EQ(text.find("                        1                 3     \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("FromPoint"), std::string::npos);

    // A later display shows the window asked for.
    const auto lines = Window(kNearestAssignmentRoutine, *routine, 3);
    EXPECT_EQ(lines[0], "The number of Primary File Points per Secondary File Point:");
    EXPECT_TRUE(HasLine(lines, "                        4                 2     "));
    EXPECT_FALSE(HasLine(lines, "                        1                 3     "));
    EXPECT_FALSE(HasPart(lines, "End time"));
}

// ---------------------------------------------------------------- point in polygon

namespace {
std::vector<std::string> RunPolygon(CAssignmentRoutine& routine, CPointSet& primary, CPointSet& secondary)
{
    return Run(routine, primary, secondary);
}

std::unique_ptr<CAssignmentRoutine> PolygonRoutine(const CAssignmentSettings& options)
{
    return Routine(kPointInPolygonRoutine, options);
}
} // namespace

TEST(ZoneAssignment, PointInPolygonMatchesShapelyWithHolesPartsAndOverlaps)
{
    Fixture f;
    const std::string zones = f.dir.Path("polygons.shp");
    WriteZones(zones, ReferenceZones());
    auto primary = Set(Lattice());
    CAssignmentSettings options = f.Options(f.dir.Path("inzones"));
    // The zones come from this file, but the table rows and the weights still come from the
    // secondary file. Zone and record belong together by their order.
    options.zoneFileName = zones;
    options.weighting = AssignmentWeighting::SecondaryColumn;
    options.secondaryColumn = "AREA";
    auto routine = PolygonRoutine(options);
    const auto lines = RunPolygon(*routine, *primary, *f.secondary);
    ASSERT_FALSE(routine->HasMessages()) << lines[0];
    // tools/verify/zone_assignment_reference.py (shapely contains).
    EXPECT_EQ(Counts(*routine), (std::vector<int> {364, 102, 152, 144}));

    EXPECT_EQ(lines[0], "    Point in Polygon :");
    EXPECT_EQ(lines[1], "    ---------------------------------------------------------");
    EXPECT_TRUE(HasPart(lines, "    Start time..................:   "));
    EXPECT_TRUE(HasLine(lines, "    Displaying 4 points(s) starting from 1"));
    EXPECT_TRUE(HasLine(lines, "     Secondary           # Assigned               Weighted # assigned"));
    EXPECT_TRUE(HasLine(lines, "     ------------------------------------------------------- "));
    // Point numbers from 0; 364 x 1.5.
    EXPECT_TRUE(HasLine(lines, "           0                   364                    546.000000"));
    // The last zone has 144 points and an AREA of 10. Point numbers here run one behind those of
    // the nearest-point report, so zone 4 is shown as 3.
    EXPECT_TRUE(HasLine(lines, "           3                   144                   1440.000000"));
    EXPECT_TRUE(HasPart(lines, " End time..................: "));

    const TableRead t = ReadTable(f.dir.Path("inzones.dbf"));
    EXPECT_EQ(t.names, (std::vector<std::string>{"NAME", "POP", "AREA", "FREQ", "WEIGHT"}));
    // Text at least 32 wide, and the source width when larger; 12 and 15.6.
    EXPECT_EQ(t.widths, (std::vector<int>{80, 12, 15, 12, 12}));
    // The weighted value is 102 x 2.25 = 229.5. AREA has 6 decimals in this table, where the
    // nearest-point table has 7.
    EXPECT_EQ(t.text[1], (std::vector<std::string>{kLongName, "2000", "2.250000", "102", "229.500000"}));

    // Another window; saved rows are the rows shown.
    EXPECT_TRUE(HasLine(Window(kPointInPolygonRoutine, *routine, 2), "    Displaying 2 points(s) starting from 3"));
    // Its end time is the end of the counting the run kept, not a time of the result.
    const std::time_t ended = 86400 * 400 + 3723;
    const std::vector<std::string> window = Window(kPointInPolygonRoutine, *routine, 2, ended);
    ASSERT_FALSE(window.empty());
    EXPECT_NE(window.back().find(" End time"), std::string::npos) << window.back();
    EXPECT_TRUE(window.back().ends_with(": " + FormatReportClock(ended))) << window.back();
    // Rows are chosen from 1 but the points are numbered from 0, so rows 2 to 3 hold the points 1
    // and 2, and point 0 must not appear.
    const std::string text = SavedRows(kPointInPolygonRoutine, *routine, 2, 3);
    EXPECT_NE(text.find("    Displaying row 2 to row 3\n"), std::string::npos);
    EXPECT_NE(text.find("           1                   102                    229.500000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("           0 "), std::string::npos);
}

TEST(ZoneAssignment, PointInPolygonEdgesOfTheZoneFile)
{
    Fixture f;
    auto primary = Set(Lattice());
    // SHAPE_NULL marks a case whose zone file is never written, so the routine meets a missing
    // file.
    struct Case {
        std::string name;
        std::vector<Zone> zones;
        int shapeType;
        std::string first; // message line, or empty: a report
    };
    const std::vector<Zone> four = ReferenceZones();
    const std::vector<Zone> three(four.begin(), four.begin() + 3);
    // The first two files hold the same four zones, but as points and as lines. With no polygons a
    // point can lie in none of them, so the run succeeds with zeros. Three zones against four
    // secondary records and a file that is missing are refused.
    const Case cases[] = {
        {"points.shp", four, SHAPE_POINT, ""},
        {"lines.shp", four, SHAPE_POLYLINE, ""},
        {"three.shp", three, SHAPE_POLYGON, "Error:Mismatch between number of secondary file records and number of zones "},
        {"absent.shp", {}, SHAPE_NULL, "Error: Cannot open the zone file "},
    };
    for (const Case& c : cases) {
        const std::string path = f.dir.Path(c.name);
        if (c.shapeType != SHAPE_NULL)
            WriteZones(path, c.zones, c.shapeType);
        CAssignmentSettings options = f.Options(f.dir.Path("out_" + c.name));
        options.zoneFileName = path;
        auto routine = PolygonRoutine(options);
        const auto lines = RunPolygon(*routine, *primary, *f.secondary);
        if (c.first.empty()) {
            ASSERT_FALSE(routine->HasMessages()) << lines[0];
            EXPECT_EQ(Counts(*routine), (std::vector<int> {0, 0, 0, 0})) << c.name;
            EXPECT_TRUE(HasPart(lines, "    The zone file holds no polygons")) << c.name;
            EXPECT_TRUE(HasLine(lines, "          0                    0"));
            // The output was named with .shp, and the table is looked for with .dbf in its place.
            // It must still have its four rows although all the counts are 0.
            EXPECT_EQ(ReadTable(f.dir.Path("out_" + c.name.substr(0, c.name.size() - 4) + ".dbf")).text.size(), 4u);
        } else {
            ASSERT_TRUE(routine->HasMessages()) << c.name;
            EXPECT_EQ(lines[0].rfind(c.first, 0), 0u) << lines[0];
        }
    }
    // The output may not be the secondary table (the routine's own text).
    const std::string zones = f.dir.Path("polygons.shp");
    WriteZones(zones, four);
    CAssignmentSettings options = f.Options(f.table);
    options.zoneFileName = zones;
    auto same = PolygonRoutine(options);
    const auto lines = RunPolygon(*same, *primary, *f.secondary);
    // The whole line is compared, and this routine writes it without a blank after the colon. The
    // nearest-point routine has the blank, so the two can't share one expected text.
    EXPECT_EQ(lines[0], "Error:The saved file can not be the seconary file.");
    // Nor the zone file's own table.
    options.output = COutputSelection(OUTPUT_DBF, f.dir.Path("polygons"));
    auto zoneTable = PolygonRoutine(options);
    EXPECT_EQ(RunPolygon(*zoneTable, *primary, *f.secondary)[0],
        "Error: The saved file can not be an input file: " + f.dir.Path("polygons.dbf") + ".");
    // No output: counts alone, no table.
    options.output = COutputSelection();
    auto plain = PolygonRoutine(options);
    RunPolygon(*plain, *primary, *f.secondary);
    EXPECT_EQ(Counts(*plain), (std::vector<int> {364, 102, 152, 144}));
    EXPECT_TRUE(HasLine(plain->GetOutputLines(), "     Secondary           # Assigned"));
    EXPECT_TRUE(HasLine(plain->GetOutputLines(), "          0                  364"));
}

TEST(ZoneAssignment, RowsChooseTheMethodsClass)
{
    // One settings object serves all the cases. Each case sets both the switch and the method, so
    // nothing carries over from the case before.
    CDistanceAnalysis1Settings s;
    const CRunContext context;
    struct Case {
        bool assign;
        int method;
        std::vector<std::string> chosen;
    };
    // A row that is not chosen gives an empty name after the colon. The switch off leaves both
    // empty, method 0 fills row 19 and method 1 fills row 20, never both at once.
    const Case cases[] = {
        {false, 0, {"19:", "20:"}},
        {true, 0, {"19:CCalcAssignPrim", "20:"}},
        {true, 1, {"19:", "20:CCalcPointinPolygon"}},
    };
    for (const Case& c : cases) {
        s.assignOn = c.assign;
        s.assign.method = static_cast<AssignmentMethod>(c.method);
        std::vector<std::string> chosen;
        // Rows below 19 belong to other analyses and are passed over. Since the lists are compared
        // whole, a further row added after 20 would make this test fail.
        for (const CRoutineRow& row : DistanceAnalysis1Rows())
            if (row.number >= 19)
                chosen.push_back(std::to_string(row.number) + ":" + row.ChosenName(s, context));
        EXPECT_EQ(chosen, c.chosen);
    }
    std::vector<std::string> classes;
    // The class list is made without settings, so both classes must be in it whichever method is
    // chosen.
    for (const CRoutineClass& routine : RowClasses(DistanceAnalysis1Rows()))
        classes.push_back(routine.name);
    EXPECT_NE(std::find(classes.begin(), classes.end(), "CCalcAssignPrim"), classes.end());
    EXPECT_NE(std::find(classes.begin(), classes.end(), "CCalcPointinPolygon"), classes.end());
}

// Point in polygon with a weighting method but nothing to weight by writes
// the counts alone and says so, as the nearest-point method does.
TEST(ZoneAssignment, PointInPolygonWithoutAWeightingColumnWritesTheCountsAlone)
{
    Fixture f;
    const std::string zones = f.dir.Path("polygons.shp");
    WriteZones(zones, ReferenceZones());
    auto primary = Set(Lattice());
    const std::pair<int, const char*> cases[] = {
        {1, "    Weighting..........: no secondary-file column chosen; the counts are written alone"},
        {2, "    Weighting..........: no weighting file or column chosen; the counts are written alone"},
    };
    for (const auto& [method, note] : cases) {
        // Both cases write to the same name, so the second run replaces the first table before it
        // is read.
        CAssignmentSettings options = f.Options(f.dir.Path("counted"));
        options.zoneFileName = zones;
        // The method is set but no column or file is named, which is the state this test is about.
        options.weighting = static_cast<AssignmentWeighting>(method);
        auto routine = PolygonRoutine(options);
        const auto lines = RunPolygon(*routine, *primary, *f.secondary);
        ASSERT_FALSE(routine->HasMessages()) << lines[0];
        EXPECT_EQ(Counts(*routine), (std::vector<int> {364, 102, 152, 144}));
        EXPECT_TRUE(HasLine(lines, note)) << method;
        const TableRead t = ReadTable(f.dir.Path("counted.dbf"));
        // The source columns are followed by FREQ alone; a WEIGHT column here would hold values
        // that had nothing to be worked out from.
        EXPECT_EQ(t.names, (std::vector<std::string>{"NAME", "POP", "AREA", "FREQ"})) << method;
    }
}
