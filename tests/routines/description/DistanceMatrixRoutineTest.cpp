// The distance-matrix routines: values (tools/verify/distance_analysis_reference.py,
// scipy cdist), the window shown and the text saved.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/calc/ResultPageLink.h"
#include "app/calc/RunOwner.h"
#include "data/PointSet.h"
#include "platform/TextFile.h"
#include "routines/common/CalcDisMatrix.h"
#include "routines/description/DistanceAnalysisRoutines.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TableTestUtil.h"

namespace {
// Builds a projected point set in feet, so a matrix asked for in feet holds plain coordinate
// distances. The source lives only for this call, while the caller owns the returned set and must
// keep it alive as long as a routine uses it.
std::unique_ptr<CPointSet> Set(const std::vector<TestRecord>& records, int distanceType = DISTANCE_DIRECT)
{
    TestSource source(records, COORD_PROJECTED, distanceType, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}
// A matrix's record with its unit (0 miles .. 4 metres).
CDistanceMatrixSettings Unit(int unit)
{
    CDistanceMatrixSettings settings;
    // The cast lets the case tables give units as plain numbers; 2 is feet, which matches the data
    // of Set and so applies no scaling. The other settings keep their defaults.
    settings.unit = static_cast<MeasureUnit>(unit);
    return settings;
}
// Three points on one line with steps of (3, 4), so the direct distances are 5 and 10 and the
// Manhattan ones 7 and 14. Many expected texts below are worked out from these numbers.
std::vector<TestRecord> Primary()
{
    return {{0, 0, 1, 1, 0}, {3, 4, 1, 1, 0}, {6, 8, 1, 1, 0}};
}
// Chosen so that an inter matrix is not symmetric with the primary points: (6, 8) lies sqrt(36 +
// 16) = 7.211 from the first point and sqrt(9 + 64) = 8.544 from the second.
std::vector<TestRecord> Secondary()
{
    return {{0, 4, 1, 1, 0}, {3, 0, 1, 1, 0}};
}
} // namespace

namespace {
using MatrixDefinition = CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult>;

// The matrix's statistic of the sets, on no thread.
CDistanceMatrixResult Statistic(const MatrixDefinition& definition, const CPointSet& primary,
                                const CPointSet* secondary = nullptr, const CPointSet* grid = nullptr, int unit = 2)
{
    // One worker keeps the calculation on the calling thread. A set left out stays null, which the
    // tests use to see what a matrix does without it.
    return CallStatistic(definition, primary, Unit(unit), {.second = secondary, .referenceGrid = grid, .workers = 1});
}
} // namespace

TEST(DistanceMatrices, ValuesMatchCdistInTheChosenUnit)
{
    // The expected distances are in feet, and scale turns them into the unit under test: 5 feet
    // with 0.3048 gives 1.524 metres.
    struct Case {
        int distanceType;
        int unit;
        double scale;
        double expected[3][3];
    };
    const Case cases[] = {
        {DISTANCE_DIRECT, 2, 1.0, {{0, 5, 10}, {5, 0, 5}, {10, 5, 0}}},
        {DISTANCE_INDIRECT, 2, 1.0, {{0, 7, 14}, {7, 0, 7}, {14, 7, 0}}},
        {DISTANCE_DIRECT, 4, 0.3048, {{0, 5, 10}, {5, 0, 5}, {10, 5, 0}}},
    };
    for (const Case& c : cases) {
        auto set = Set(Primary(), c.distanceType);
        const CDistanceMatrixResult result = Statistic(kDistanceMatrixRoutine, *set, nullptr, nullptr, c.unit);
        ASSERT_EQ(result.RowCount(), 3);
        ASSERT_EQ(result.ColumnCount(), 3);
        // The result carries its own wording for the distance type, since the report and the saved
        // text print it from there.
        EXPECT_EQ(result.measurementType, c.distanceType == DISTANCE_DIRECT ? "Direct" : "Manhattan");
        EXPECT_EQ(static_cast<int>(result.unit), c.unit);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(result.Value(r, k), c.expected[r][k] * c.scale, 1e-9);
    }
    auto primary = Set(Primary());
    auto secondary = Set(Secondary());
    const CDistanceMatrixResult inter = Statistic(kInterMatrixRoutine, *primary, secondary.get());
    EXPECT_EQ(inter.RowCount(), 3);
    EXPECT_EQ(inter.ColumnCount(), 2);
    // Indices are zero-based with the primary point as row, so this is (6, 8) to (0, 4).
    EXPECT_NEAR(inter.Value(2, 0), 7.211102550927978, 1e-12);
    EXPECT_NEAR(inter.Value(2, 1), 8.54400374531753, 1e-12);
    // Without the secondary set (or the grid) the matrix has no columns.
    EXPECT_EQ(Statistic(kInterMatrixRoutine, *primary).ColumnCount(), 0);
    // Here the secondary set is passed as the grid and no secondary set is given. The rows of this
    // matrix are secondary points, so it has none even though a grid is present.
    EXPECT_EQ(Statistic(kSecondaryGridMatrixRoutine, *primary, nullptr, secondary.get()).RowCount(), 0);
}

TEST(DistanceMatrices, WindowIsCutAtTheLastPoint)
{
    auto set = Set(Primary());
    auto routine = MakeRoutine(kDistanceMatrixRoutine, Unit(2));
    // Init must come before Calculate, as it hands over the set. No secondary set and no run are
    // needed for a matrix within one file.
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    const auto lines = routine->GetOutputLines();
    // Stops the test before the lines below index as far as 13.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "Within File Point-to-Point Distance Matrix:");
    // The rule is as long as the title above it, 43 characters.
    EXPECT_EQ(lines[1], std::string(43, '-'));
    EXPECT_EQ(lines[3], "    Sample size .......: 3");
    EXPECT_EQ(lines[4], "    Measurement type...: Direct");
    EXPECT_EQ(lines[5], "    Unit...............: ft");
    // The size shown is the one left after cutting: three points give 3x3, whatever larger window
    // the page could hold.
    EXPECT_EQ(lines[8], "    Displaying 3x3 distances starting from 1,1");
    EXPECT_EQ(lines[10], "                        1            2            3");
    // The row number takes 12 characters and each distance 13 with six decimals, so the column
    // numbers in the heading end above the last digit of their values.
    EXPECT_EQ(lines[11], "           1     0.000000     5.000000    10.000000");
    EXPECT_EQ(lines[13], "           3    10.000000     5.000000     0.000000");
    ASSERT_TRUE(routine->GetResult());
    EXPECT_EQ(routine->GetResult()->RowCount(), 3);
    EXPECT_TRUE(routine->GetEndTime());
}

TEST(DistanceMatrices, DerivedMatricesKeepTheirFixedDisplayingLine)
{
    auto primary = Set(Primary());
    auto secondary = Set(Secondary());
    const CDistanceMatrixResult result = Statistic(kInterMatrixRoutine, *primary, secondary.get());
    CReportLineList page;
    CReportWriter report(page);
    const CRunContext context;
    const CRoutineInputs inputs {*primary, secondary.get(), context};
    const CDistanceMatrixSettings settings = Unit(2);
    // Calls the view directly, without a routine or a page, to start at row 2 and column 2. These
    // starts are one-based, unlike the indices of Value.
    kInterMatrixRoutine.view(inputs, settings, result).window(report, 2, 2, 0, {});
    const auto& lines = page.lines;
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Distance Matrix from all Primary File Points to all Secondary File Points:");
    EXPECT_EQ(lines[3], "    Sample size........: 3 x 2");
    // This line is the same for any matrix size and only the start varies. The 3 x 2 matrix still
    // shows 45x45, while the table under it is cut to its single remaining column.
    EXPECT_EQ(lines[8], "    Displaying 45x45 distances starting from 2,2");
    EXPECT_EQ(lines[9], "    (row = primary points, column = secondary points)");
    EXPECT_EQ(lines[11], "                        2");
    // Primary point 2 is (3, 4) and secondary point 2 is (3, 0), hence 4.
    EXPECT_EQ(lines[12], "           2     4.000000");
}

TEST(DistanceMatrices, SavedRangeIsCutToTheRows)
{
    auto set = Set(Primary());
    const CDistanceMatrixResult result = Statistic(kDistanceMatrixRoutine, *set);
    const std::string expected = "Within File Point-to-Point Distance Matrix:\n" + std::string(43, '-') +
                                 "\n\n    Sample size .......: 3\n    Measurement type...: Direct\n"
                                 "    Unit...............: ft\n\n    Displaying row 3 to row 3\n"
                                 "    Primary-to-primary \n\n    FromPoint     ToPoint     Distance\n\n"
                                 "          3          1      10.000000\n"
                                 "          3          2       5.000000\n"
                                 "          3          3       0.000000\n\n";
    // The last row 99 is cut to 3, so only the row of (6, 8) is written, with one line for each
    // point it is measured to.
    EXPECT_EQ(DistanceMatrixSavedText(result, 3, 99), expected);
    // A range of 0 to 0 stands for the whole matrix and is reported as rows 1 to 3.
    const std::string all = DistanceMatrixSavedText(result, 0, 0);
    EXPECT_NE(all.find("    Displaying row 1 to row 3\n"), std::string::npos);
    EXPECT_NE(all.find("          1          2       5.000000\n"), std::string::npos);
}

namespace {
// Hands a save-rows request to the routine as its page would.
class SavingMatrix : public CRoutineAdapter<CDistanceMatrixSettings, CDistanceMatrixResult> {
public:
    using CRoutineAdapter::CRoutineAdapter;
    using CRoutineAdapter::OnSaveRows;
};
} // namespace

TEST(DistanceMatrices, SavedRowsReplaceTheChosenFileOnceWritten)
{
    TempDir dir;
    const std::string target = dir.Write("rows.txt", "old content\n");
    auto set = Set(Primary());
    SavingMatrix routine(kDistanceMatrixRoutine, Unit(2));
    routine.Init(set.get(), nullptr, nullptr);
    // The rows are saved from the calculated result, so this must run before the request is handed
    // over.
    routine.Calculate();
    auto request = SaveRowsRequest(target, 2, 2);
    ASSERT_TRUE(request);
    // The request is moved into the routine, so it must not be used afterwards. The call runs on
    // this thread, and the file is expected to be complete when it returns.
    routine.OnSaveRows(std::move(request));
    // Binary mode keeps the carriage returns, so the checks can see that the saved file has CRLF
    // line ends where the text in memory has plain newlines.
    std::ifstream in(target, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("    Displaying row 2 to row 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("          2          3       5.000000\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("old content"), std::string::npos);
}

namespace {
// A run that holds its own reference grid, as Compute builds it.
class GridRun : public CRunOwner {
public:
    // The grid is only borrowed; the test must keep it alive for as long as the run is used.
    explicit GridRun(const CPointSet* grid) : m_grid(grid) {}
    // With no page factory the routine has no page to show, so the test reads its result directly.
    CResultPageFactory* GetResultPageFactory() override { return nullptr; }
    void AddResultPage(CResultPageLink*) override {}
    void PostEnded(CCalcThread*) override {}
    void StopAll() override {}
    void GetStudyAreaSetting(double& area, int& areaUnit) const override
    {
        area = 0.0;
        areaUnit = 0;
    }
    const CPointSet* GetReferenceGrid() const override { return m_grid; }

private:
    const CPointSet* m_grid;
};
} // namespace

TEST(DistanceMatrices, GridMatricesMeasureToTheRunsOwnGrid)
{
    // The record asks the run for a grid of its own whenever a grid matrix is
    // ticked (a grid taken from the main dialog's cache at planning time was
    // freed before the run started).
    using S = CDistanceAnalysis2Settings;
    struct Case {
        int routine;
        bool uses;
    };
    for (const Case& c : {Case{S::MATRIX, false}, Case{S::INTER_MATRIX, false}, Case{S::PRIM_GRID, true},
                          Case{S::SECOND_GRID, true}}) {
        // A fresh record for each case, so that only the one ticked matrix can decide the answer.
        S s;
        s.Matrix(c.routine).on = true;
        EXPECT_EQ(s.UsesReferenceGrid(), c.uses) << c.routine;
    }
    auto primary = Set(Primary());
    auto secondary = Set(Secondary());
    // The corners of a 6 by 8 rectangle. The last one, (6, 8), is column index 3 in the check
    // below.
    auto grid = Set({{0, 0, 1, 1, 0}, {6, 0, 1, 1, 0}, {0, 8, 1, 1, 0}, {6, 8, 1, 1, 0}});
    GridRun run(grid.get());
    S s;
    s.primGrid.on = s.secondGrid.on = true;
    s.primGrid.unit = s.secondGrid.unit = MeasureUnit::Feet;
    for (const CRoutineClass& routineClass : RowClasses(DistanceAnalysis2Rows())) {
        if (routineClass.name != "CCalcPrimGridMatrix" && routineClass.name != "CCalcSecondGridMatrix")
            continue;
        auto made = routineClass.create(&s, CRunContext());
        // The table creates routines through their base type; the cast reaches the typed result.
        auto* routine = dynamic_cast<CRoutineAdapter<CDistanceMatrixSettings, CDistanceMatrixResult>*>(made.get());
        ASSERT_NE(routine, nullptr);
        // The run is passed as owner, and the routine gets its grid from there rather than from
        // its settings.
        routine->Init(primary.get(), secondary.get(), &run);
        routine->Calculate();
        ASSERT_TRUE(routine->GetResult()) << routineClass.name;
        EXPECT_EQ(routine->GetResult()->ColumnCount(), 4) << routineClass.name;
        // Primary (3, 4) or secondary (3, 0) to the grid point (6, 8).
        const double expected = routineClass.name == "CCalcPrimGridMatrix" ? 5.0 : 8.54400374531753;
        EXPECT_NEAR(routine->GetResult()->Value(1, 3), expected, 1e-12) << routineClass.name;
    }
}

// Longitude/latitude data: the matrix holds great-circle distances (the
// haversine of the program's earth radius) in the chosen unit.
TEST(DistanceMatrices, SphericalDataGiveGreatCircleDistancesInTheChosenUnit)
{
    // The first field is the longitude and the second the latitude, both in degrees.
    const std::vector<TestRecord> records = {{-87.65, 41.85, 1, 1, 0}, {-87.60, 41.90, 1, 1, 0}, {-88.0, 42.3, 1, 1, 0}};
    TestSource source(records, COORD_SPHERICAL, DISTANCE_DIRECT, DATA_DEGREES, TIME_DAYS);
    CPointSet set(source);
    // Computes the expected distance in metres independently of the routine, so the loop below has
    // to divide it by the metres in one output unit.
    const auto haversine = [](const TestRecord& a, const TestRecord& b) {
        const double rad = M_PI / 180.0;
        const double dLat = (b.y - a.y) * rad, dLon = (b.x - a.x) * rad;
        const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                         std::cos(a.y * rad) * std::cos(b.y * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
        return 2.0 * 6367449.783330617 * std::asin(std::sqrt(h));
    };
    // Output units: 0 miles, 3 kilometres, 4 metres.
    const std::pair<int, double> units[] = {{0, 1609.344}, {3, 1000.0}, {4, 1.0}};
    for (const auto& [unit, metres] : units) {
        const CDistanceMatrixResult result = Statistic(kDistanceMatrixRoutine, set, nullptr, nullptr, unit);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                const double expected = haversine(records[r], records[k]) / metres;
                // The relative part allows about 7 mm on a distance of 6.9 km. The small absolute
                // part keeps the tolerance above zero on the diagonal, where the expected distance
                // is 0.
                EXPECT_NEAR(result.Value(r, k), expected, 1e-6 * expected + 1e-9) << unit << " " << r << "," << k;
            }
    }
}

namespace {
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Looks for the part within single lines, so a text that runs over a line break is not found. It
// serves as the condition that the waits below poll.
bool Shows(const FakePage& page, const std::string& part)
{
    for (const std::string& line : page.Lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// What a matrix's page shows in a run with a reference grid: its first
// window, the window from row 2 and column 2, and the rows 2..3 saved from
// it (clock times masked).
std::string MatrixPages(CCalcThread& routine)
{
    auto primary = Set(Primary());
    auto secondary = Set(Secondary());
    auto grid = Set({{0, 0, 1, 1, 0}, {6, 0, 1, 1, 0}, {0, 8, 1, 1, 0}, {6, 8, 1, 1, 0}});
    TempDir dir;
    HeadlessRun run(2);
    // The grid has to be in place before Start, because the routine asks its run for it.
    run.referenceGrid = grid.get();
    run.Start(routine, primary.get(), secondary.get());
    auto* page = HeadlessRun::Page(routine);
    // A fatal assertion needs a function that returns void, so the failure is recorded here and
    // the null page is handled by the return below.
    EXPECT_TRUE(page && page->IsMatrixPage());
    if (!page)
        return {};
    EXPECT_TRUE(WaitFor([&] { return Shows(*page, "    End time"); }, 10000));
    std::string text = Joined(page->Lines());
    EXPECT_TRUE(page->BothSlidersEnabled());
    page->Go(2, 2);
    // Both texts are needed: the first window already holds an end time, so waiting for that alone
    // could succeed before the moved window is shown.
    EXPECT_TRUE(WaitFor([&] { return Shows(*page, "starting from 2,2") && Shows(*page, "    End time"); }, 10000));
    text += "---- from 2,2\n" + Joined(page->Lines());
    const std::string target = dir.Path("rows.txt");
    // Unlike the direct call in the saved-rows test, the request is posted to the routine, so the
    // file appears some time later and has to be waited for.
    EXPECT_TRUE(PostSaveRowsRequest(&routine, SaveRowsRequest(target, 2, 3)));
    EXPECT_TRUE(WaitFor([&] { return std::ifstream(target).good(); }, 10000));
    // The run is closed before the file is read and before the sets, which it only borrows, go out
    // of scope.
    EXPECT_TRUE(run.Close(routine, 10000));
    std::ifstream in(target, std::ios::binary);
    text += "---- rows 2..3 saved\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Clock times differ from run to run and would break a byte-for-byte comparison.
    return MaskedClock(text);
}
} // namespace

// The golden pages of the four matrices: the first window, a moved window
// and saved rows, byte for byte.
TEST(DistanceMatrices, GoldenPages)
{
    using S = CDistanceAnalysis2Settings;
    S s;
    // One shared unit, equal to that of the data, keeps the coordinates' plain distances in all
    // four golden texts.
    s.matrix.unit = s.interMatrix.unit = s.primGrid.unit = s.secondGrid.unit = MeasureUnit::Feet;
    const std::pair<const char*, const char*> goldens[] = {{"CCalcDisMatrix", "matrix_within.txt"},
        {"CCalcInterMatrix", "matrix_inter.txt"}, {"CCalcPrimGridMatrix", "matrix_primary_grid.txt"},
        {"CCalcSecondGridMatrix", "matrix_secondary_grid.txt"}};
    // Kept in a named vector because the iterator found below points into it.
    const std::vector<CRoutineClass> classes = RowClasses(DistanceAnalysis2Rows());
    for (const auto& [name, golden] : goldens) {
        // Adds the class name to any failure, including those raised inside MatrixPages.
        SCOPED_TRACE(name);
        const auto found = std::find_if(classes.begin(), classes.end(), [&](const CRoutineClass& c) { return c.name == name; });
        ASSERT_NE(found, classes.end());
        auto routine = found->create(&s, CRunContext());
        ExpectGoldenText(MatrixPages(*routine), std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + golden);
    }
}
