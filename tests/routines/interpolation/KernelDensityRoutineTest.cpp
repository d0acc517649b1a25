// The single and dual kernel density routines on a reference grid, run as the
// run controller runs them (row workers over the grid-to-set matrices).
// Raw estimates from tools/verify/kernel_reference.py (the grid and points of
// KernelFixture.h); the comparisons are checked against the kernel function
// itself, which KernelTest.cpp checks against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "data/DataPoint.h"
#include "routines/common/KernelFunctions.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/KernelGrid.h"
#include "tests/routines/interpolation/KernelFixture.h"
#include "tests/routines/interpolation/RowReport.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {

// The fixture is measured in feet and the tests ask for miles, so this factor turns cell sizes
// into square miles: a cell of 100 feet covers (100 / 5280)^2, about 0.000359 square miles, or
// 2787.84 cells to the square mile.
constexpr double kFeetPerMile = 5280.0;
// Total weight of the fixture.
constexpr double kTotalWeight = 18.0;

// What a finished run leaves behind, copied out because the routine itself is gone when the helper
// returns. The estimates stay empty when the routine has no result, and the refusal tests rely on
// that.
struct Outcome {
    std::vector<double> estimates;
    std::vector<double> second;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    bool separable = false;
};

// The two routines of the page.
enum class Routine { Single, Dual };

// Runs the routine as the run controller runs it, to its end, and closes its
// page.
template <class Settings>
Outcome RunDefinition(const CRowRoutineDefinition<Settings, CKernelState, CKernelDensityResult>& definition,
    const Settings& settings, const CPointSet* grid, CPointSet* primary, CPointSet* secondary)
{
    auto routine = MakeRoutine(definition, settings);
    const RoutineOutput run = RunRoutineToEnd(*routine, primary,
        {.second = secondary, .workers = 4, .done = UntilPageShows({"    End time"}), .referenceGrid = grid});
    // This function returns a value, so the ASSERT forms of gtest, which need a void function,
    // cannot be used. A failed expectation is recorded and the outcome is still returned to the
    // test.
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    Outcome outcome;
    outcome.lines = run.pageAtEnd;
    outcome.messages = run.messages;
    // A refused run has no result at all. The check keeps the vectors empty and separable false
    // instead of reading an empty optional.
    if (const std::optional<CKernelDensityResult>& result = routine->GetResult()) {
        outcome.estimates = result->estimates;
        outcome.second = result->secondEstimates;
        outcome.separable = result->separable;
    }
    return outcome;
}

Outcome RunKernel(Routine which, const CInterpolation1Settings& settings, const CPointSet* grid, CPointSet* primary,
    CPointSet* secondary)
{
    // Each routine reads only its own half of the settings, ratio or single. A test that fills the
    // wrong half would run the routine with default values.
    if (which == Routine::Dual)
        return RunDefinition(kKernelRatioRoutine, settings.ratio, grid, primary, secondary);
    return RunDefinition(kKernelDensityRoutine, settings.single, grid, primary, secondary);
}

// The statistic of the routine on no thread (refusals throw).
CKernelDensityResult Statistic(Routine which, const CInterpolation1Settings& settings, const CPointSet* grid,
    const CPointSet* primary, const CPointSet* secondary = nullptr)
{
    const StatisticOptions options {.second = secondary, .referenceGrid = grid};
    return which == Routine::Dual ? CallRowStatistic(KernelRatio, primary, settings.ratio, options)
                                  : CallRowStatistic(KernelDensity, primary, settings.single, options);
}

// Compares whole lines, leading spaces and dotted labels included. A fragment of a line does not
// match.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

double Sum(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// Settings for one density over the fixture. The arguments are plain integers cast to the enums,
// so a test can also pass a value that no enumerator has, such as calculation 7. Bandwidth 1 is
// fixed and 0 is adaptive; calculation 0 is absolute, 1 relative and 2 probabilities. Weight and
// intensity keep their defaults until a test sets them.
CInterpolation1Settings Single(int kernel, int bandwidth, int calculate)
{
    CInterpolation1Settings s;
    s.calcSingle = true;
    s.single.referenceDefined = true;
    s.single.kernel.kernel = static_cast<KernelType>(kernel);
    s.single.kernel.bandwidth = static_cast<Bandwidth>(bandwidth);
    // The interval and the minimum sample are both filled in whatever the bandwidth, so that a
    // test can switch between fixed and adaptive through the argument alone.
    s.single.kernel.interval = 250.0;
    s.single.kernel.intervalUnit = MeasureUnit::Feet;
    s.single.kernel.minSample = 3.0;
    s.single.kernel.outUnit = MeasureUnit::Miles;
    s.single.calculation = static_cast<DensityCalculation>(calculate);
    return s;
}

// The raw estimates of the reference: (sum, cell 0, cell 37, cell 79).
const double kFixedWeighted[5][4] = {
    {35876.22413619185, 226.76276079136221, 567.29357485212859, 198.45550406748089},
    {31.100000000000005, 0.10000000000000001, 0.75, 0.20000000000000001},
    {48119.523787625032, 335.93826151496779, 484.59619097039456, 389.29837498234571},
    {27.710962130259041, 0.1663623888432961, 0.32927239929162683, 0.21539501058484589},
    {308.76550994733083, 0.9962569147633995, 7.431025017284508, 1.9872796252466838}};
// Indexed by kernel number with the same columns as the table above, but without weights. A row is
// therefore scaled to the 12 points, not to the weight of 18: cell 0 of kernel 1 has the absolute
// density 0.3 * 12 / 24.4, about 0.1475.
const double kAdaptive[5][4] = {
    {27419.828056113278, 128.14836864215775, 451.11268750386517, 112.17800142686376},
    {24.399999999999999, 0.30000000000000004, 0.30000000000000004, 0.30000000000000004},
    {31050.582270459745, 170.8913966883083, 240.44283189274469, 111.74312118308438},
    {15.108595937497626, 0.26634898059502971, 0.10496085569688585, 0.18177845534198306},
    {241.23553519605571, 2.9401569214301597, 2.9827127040428429, 2.9227530868381404}};

} // namespace

// The tables hold unscaled estimates, and the three output types differ from them by one factor
// per surface. The expected value of a cell is its raw value times that factor, so one table per
// bandwidth serves all types.
TEST(CCalcKernelDensity, EveryKernelFixedWeightedAndAdaptiveInEachOutputType)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    const double cellArea = (100.0 / kFeetPerMile) * (100.0 / kFeetPerMile);
    for (int kernel = 0; kernel < 5; ++kernel) {
        for (int adaptive = 0; adaptive < 2; ++adaptive) {
            // Table, total and the useWeight setting below must change together: the fixed table
            // was made with weights (total 18), the adaptive one without (total 12). Mixing them
            // would put every expected value off.
            const double(*raw)[4] = adaptive ? kAdaptive : kFixedWeighted;
            const double total = adaptive ? 12.0 : kTotalWeight;
            for (int calculate = 0; calculate < 3; ++calculate) {
                SCOPED_TRACE(testing::Message() << "kernel " << kernel << " adaptive " << adaptive << " type " << calculate);
                CInterpolation1Settings s = Single(kernel, adaptive ? 0 : 1, calculate);
                s.single.useWeight = !adaptive;
                const CKernelDensityResult result = Statistic(Routine::Single, s, grid.get(), points.get());
                ASSERT_EQ(result.estimates.size(), 80u);
                EXPECT_TRUE(result.message.empty());
                // absolute: scaled to the total weight; relative: per square mile; probabilities: to 1.
                const double scale = calculate == 2 ? 1.0 / raw[kernel][0] : total / raw[kernel][0];
                // Only the relative type divides by the cell area. For the fixed kernel 1, cell 0
                // is 0.1 * 18 / 31.1, about 0.0579, in absolute terms and about 161.4 per square
                // mile.
                const double area = calculate == 1 ? cellArea : 1.0;
                const int cells[3] = {0, 37, 79};
                for (int j = 0; j < 3; ++j) {
                    const double expected = raw[kernel][j + 1] * scale / area;
                    EXPECT_NEAR(
                        result.estimates[static_cast<std::size_t>(cells[j])], expected, std::fabs(expected) * 1e-11);
                }
                // The sum over all 80 cells checks the cells that the tables do not list. It is 1
                // for probabilities, 18 or 12 for absolute densities, and for the weighted
                // relative ones 18 * 2787.84 = 50181.12.
                const double expectedSum = calculate == 2 ? 1.0 : total / area;
                EXPECT_NEAR(Sum(result.estimates), expectedSum, expectedSum * 1e-11);
                // Ten of the thirty combinations, one for each kernel and bandwidth, also go
                // through the four workers. The comparison is exact, so splitting the rows among
                // threads must not change a single bit.
                if (calculate == 0) {
                    // The routine shows the kernel's name.
                    Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
                    EXPECT_TRUE(out.messages.empty());
                    EXPECT_EQ(out.estimates, result.estimates);
                    EXPECT_TRUE(
                        HasLine(out.lines, std::string("    Probability function...: ") + GetKernelNames()[kernel]));
                }
            }
        }
    }
}

TEST(CCalcKernelDensity, ReportLinesAndRows)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    Outcome out = RunKernel(Routine::Single, Single(2, 1, 2), grid.get(), points.get(), nullptr);
    const std::vector<std::string> expected = {"Kernel Density Estimate:", "------------------------", "",
                                               "    Probability function...: Quartic",
                                               "    Reference points.......: 80",
                                               "    Incident points........: 12",
                                               "    Measurement type.......: " + std::string(points->GetDistanceTypeName()),
                                               "    Type of calculation....: Probabilities"};
    // Stops the test before the loop indexes past the end of a short page.
    ASSERT_GE(out.lines.size(), expected.size());
    // The heading must be the very first lines of the page, in this order. The lines tested after
    // it may stand anywhere.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out.lines[i], expected[i]);
    EXPECT_TRUE(HasLine(out.lines, "    Displaying 45 estimates(s) starting from 1"));
    EXPECT_TRUE(HasLine(out.lines, "     Location          Probabilities   Scientific"));
    EXPECT_TRUE(HasLine(out.lines, "    ---------   --------------------   ----------"));
    char row[128];
    // Locations count from 1, so the row labelled 00001 shows estimates[0], once with ten decimals
    // and once in scientific form. The widths must stay those of the column headings above.
    std::snprintf(row, sizeof(row), "        %05d   %20.10f   %e", 1, out.estimates[0], out.estimates[0]);
    EXPECT_TRUE(HasLine(out.lines, row)) << row;
}

// Each case is a valid request with one thing wrong. A refusal shows exactly one message and
// leaves no result, so a second message, or estimates computed before the check, would fail here.
TEST(CCalcKernelDensity, RefusalsComeBeforeAnyRow)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    struct Case {
        const char* what;
        CInterpolation1Settings settings;
        bool withGrid;
        const char* message;
    };
    CInterpolation1Settings undefined = Single(0, 1, 0);
    // The grid object is passed in this case and only the setting says that none is defined. The
    // first case does the reverse, and both must give the same message, so the two conditions are
    // checked separately.
    undefined.single.referenceDefined = false;
    CInterpolation1Settings zero = Single(0, 1, 0);
    zero.single.kernel.interval = 0.0;
    CInterpolation1Settings negative = Single(3, 1, 0);
    negative.single.kernel.interval = -2.0;
    CInterpolation1Settings secondary = Single(0, 0, 0);
    // The primary set is present in this run, so the case also shows that the routine does not
    // fall back on it when the chosen secondary set is missing.
    secondary.single.file = InputFile::Secondary;
    const Case cases[] = {
        {"no grid built", Single(0, 1, 0), false, kNoReferenceGrid},
        {"no grid defined", undefined, true, kNoReferenceGrid},
        {"zero bandwidth", zero, true, "The interval of a fixed bandwidth must be greater than 0 (it is 0)."},
        {"negative bandwidth", negative, true, "The interval of a fixed bandwidth must be greater than 0 (it is -2)."},
        {"no secondary set", secondary, true, "The secondary file, chosen to be interpolated, holds no data set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome out = RunKernel(Routine::Single, c.settings, c.withGrid ? grid.get() : nullptr, points.get(), nullptr);
        ASSERT_EQ(out.messages.size(), 1u);
        EXPECT_EQ(out.messages[0], c.message);
        EXPECT_TRUE(out.estimates.empty());
    }
}

// With nothing in reach the raw estimates sum to 0, and scaling by total / sum would turn every
// cell into NaN. Each output type has to give plain zeros instead; NaN would fail the comparison
// with 0.
TEST(CCalcKernelDensity, NoPointWithinReachWritesZerosAndSaysSo)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    TestFolder folder;
    for (int calculate = 0; calculate < 3; ++calculate) {
        CInterpolation1Settings s = Single(1, 1, calculate);
        s.single.kernel.interval = 1.0; // no point within a foot of a cell centre
        s.single.output = COutputSelection(OUTPUT_ASCII_GRID, folder / "zero.asc");
        Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
        ASSERT_EQ(out.estimates.size(), 80u);
        for (double v : out.estimates)
            EXPECT_EQ(v, 0.0);
        EXPECT_TRUE(HasLine(out.lines, "    No incident point is within reach of any cell: every estimate is 0."));
    }
    // A surface of zeros is still saved. The routine puts K before the file name, so zero.asc is
    // found as Kzero.asc.
    EXPECT_TRUE(std::filesystem::exists(folder / "Kzero.asc"));
}

// The grid written is named at the report's end, under the window of cells
// that the page draws anew from the rows.
TEST(CCalcKernelDensity, TheGridWrittenIsNamedAtTheReportsEnd)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    TestFolder folder;
    CInterpolation1Settings s = Single(1, 1, 0);
    s.single.output = COutputSelection(OUTPUT_ASCII_GRID, folder / "density.asc");
    Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(folder / "Kdensity.asc"));
    // The size is unsigned, so size() - 2 further down would wrap around to a huge index on a page
    // of fewer than two lines.
    ASSERT_GE(out.lines.size(), 2u);
    EXPECT_EQ(out.lines.back(), "    File written...........: '" + (folder / "Kdensity.asc") + "'");
    EXPECT_EQ(out.lines[out.lines.size() - 2], "");
}

// An unknown type is no refusal in the statistic: it returns normally, with the message set and
// the estimates left as the kernel gave them. Their sum is therefore the raw 31.1 of the weighted
// table, not 18.
TEST(CCalcKernelDensity, UnknownCalculationWritesTheUnscaledEstimates)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    CInterpolation1Settings s = Single(1, 1, 7);
    s.single.useWeight = true;
    const CKernelDensityResult result = Statistic(Routine::Single, s, grid.get(), points.get());
    EXPECT_EQ(result.message, "Unknown calculation.");
    EXPECT_NEAR(Sum(result.estimates), 31.1, 1e-12);
    // The page shows the message instead of the report.
    Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "Unknown calculation.");
}

TEST(CCalcKernelDensity, WeightsAreIgnoredWhenTheSetHasNone)
{
    std::unique_ptr<CPointSet> points = MakeKernelSet(KernelRecords(), DATA_FEET, false, false);
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    CInterpolation1Settings s = Single(1, 1, 0);
    s.single.useWeight = true;
    s.single.useIntensity = true;
    const CKernelDensityResult result = Statistic(Routine::Single, s, grid.get(), points.get());
    // The flags in the result tell what was used, not what was asked for. Both were requested
    // above, and both come back false because this set carries neither column.
    EXPECT_FALSE(result.useWeight);
    EXPECT_FALSE(result.useIntensity);
    // Unweighted: the absolute densities sum to the 12 points.
    EXPECT_NEAR(Sum(result.estimates), 12.0, 1e-11);
}

// --- the dual ----------------------------------------------------------------------------

namespace {
// Settings for a comparison of two densities: 0 ratio, 1 log ratio, 2 difference, 3 difference per
// square mile, 4 sum, 5 sum per square mile. Bandwidth 1 uses the 250 feet for both files; 2 gives
// the second file its own 400 feet. The second interval is filled in either way, so the fixed runs
// also show that it is ignored there.
CInterpolation1Settings Dual(int calculate, int bandwidth = 1)
{
    CInterpolation1Settings s;
    s.calcRatio = true;
    s.ratio.referenceDefined = true;
    s.ratio.kernel.kernel = KernelType::Normal;
    s.ratio.kernel.bandwidth = static_cast<Bandwidth>(bandwidth);
    s.ratio.kernel.interval = 250.0;
    s.ratio.intervalTwo = 400.0;
    s.ratio.kernel.intervalUnit = MeasureUnit::Feet;
    s.ratio.unitTwo = MeasureUnit::Feet;
    s.ratio.kernel.minSample = 3.0;
    s.ratio.kernel.outUnit = MeasureUnit::Miles;
    s.ratio.comparison = static_cast<DensityComparison>(calculate);
    s.ratio.useWeight = true;
    return s;
}

// The unscaled estimates of a set in grid order, computed one cell at a time without the routine.
// The distance buffer is allocated once and refilled completely for each cell, in the order of the
// set's points.
std::vector<double> Raw(const CPointSet& grid, const CPointSet& set, int kernel, double h, bool weight)
{
    std::vector<double> out;
    std::vector<double> d(static_cast<std::size_t>(set.GetCount()));
    for (int c = 0; c < grid.GetCount(); ++c) {
        for (int i = 0; i < set.GetCount(); ++i)
            d[static_cast<std::size_t>(i)] = grid.GetPoint(c)->Distance(*set.GetPoint(i));
        out.push_back(KernelEstimate(kernel, set, d.data(), h, kFeetPerMile, weight, false));
    }
    return out;
}
} // namespace

TEST(CCalcKernelRatio, EachComparison)
{
    std::unique_ptr<CPointSet> first = MakeKernelFixture();
    std::unique_ptr<CPointSet> second = MakeKernelSet(KernelRecords(0.8));
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    const double cellArea = (100.0 / kFeetPerMile) * (100.0 / kFeetPerMile);
    for (int variable = 0; variable < 2; ++variable) {
        // Fixed: the first interval for both files; variable: each its own.
        const std::vector<double> a = Raw(*grid, *first, 0, 250.0, true);
        const std::vector<double> b = Raw(*grid, *second, 0, variable ? 400.0 : 250.0, false);
        // Both sums are needed because the two surfaces are scaled separately, the first to its
        // weight of 18 and the second, which is unweighted, to its 12 points. Over the whole grid
        // the difference thus adds up to 6 and the sum to 30.
        const double sa = Sum(a), sb = Sum(b);
        for (int calculate = 0; calculate < 6; ++calculate) {
            SCOPED_TRACE(testing::Message() << "comparison " << calculate << " variable " << variable);
            const CKernelDensityResult result
                = Statistic(Routine::Dual, Dual(calculate, variable ? 2 : 1), grid.get(), first.get(), second.get());
            ASSERT_EQ(result.estimates.size(), 80u);
            EXPECT_TRUE(result.message.empty());
            // The threshold comes from the raw second surface and guards the division. Where the
            // denominator is smaller, the ratio is set to 0 but the log ratio to 1, so the two
            // fallbacks must not be merged.
            const double eps = KernelRatioThreshold(b);
            for (std::size_t i = 0; i < 80; ++i) {
                double expected = 0.0;
                // Only the differences and sums use these scaled values. The ratio and its
                // logarithm divide the raw estimates, so the totals of 18 and 12 do not enter
                // them.
                const double absA = a[i] * kTotalWeight / sa, absB = b[i] * 12.0 / sb;
                switch (calculate) {
                case 0: expected = std::fabs(b[i]) >= eps ? a[i] / b[i] : 0.0; break;
                case 1: expected = std::fabs(b[i]) >= eps ? std::log(a[i] / b[i]) : 1.0; break;
                case 2: expected = absA - absB; break;
                case 3: expected = absA / cellArea - absB / cellArea; break;
                case 4: expected = absA + absB; break;
                case 5: expected = absA / cellArea + absB / cellArea; break;
                }
                // A difference can lie near 0 while its two terms do not, and its rounding error
                // follows the terms. The fixed 1e-9 allows for that where the relative part
                // shrinks to almost nothing.
                EXPECT_NEAR(result.estimates[i], expected, std::fabs(expected) * 1e-11 + 1e-9) << i;
            }
            // The page is checked for the fixed bandwidth only, since Dual is called below with
            // its default bandwidth.
            if (variable)
                continue;
            Outcome out = RunKernel(Routine::Dual, Dual(calculate), grid.get(), first.get(), second.get());
            EXPECT_TRUE(HasLine(out.lines, std::string("    Type of comparison.....: ") + KernelComparisonName(static_cast<DensityComparison>(calculate))));
            EXPECT_TRUE(HasLine(out.lines, "    Numerator points.......: 12"));
        }
    }
}

TEST(CCalcKernelRatio, ThresholdAndZeroDensities)
{
    // Ten values or fewer: 1e-6.
    EXPECT_EQ(KernelRatioThreshold({1e-9, 0, 0}), 1e-6);
    // Twenty values: m = 2; the two smallest among the first two and the
    // later non-zero values.
    std::vector<double> b(20, 1.0);
    b[0] = 0.0;
    b[1] = 0.5;
    b[5] = 3e-7;
    b[9] = -2e-7;
    b[12] = 0.0; // later zeros do not count
    // Sizes are compared without their sign. The candidates are 0, 0.5, 3e-7, 2e-7 and the ones;
    // the two smallest are 0 and 2e-7, and the larger of these is the threshold because it is
    // below the ceiling of 1e-6.
    EXPECT_EQ(KernelRatioThreshold(b), 2e-7);
    b[5] = b[9] = 1.0;
    // 0 and 0.5: t = 0.5 is not below 1e-6.
    EXPECT_EQ(KernelRatioThreshold(b), 1e-6);

    // A first file far from the grid: the log ratio has no value, the ratio is 0.
    std::vector<TestRecord> far = {{1e7, 1e7, 1, 1, 0}, {1e7 + 5, 1e7, 1, 1, 0}};
    std::unique_ptr<CPointSet> first = MakeKernelSet(far);
    std::unique_ptr<CPointSet> second = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    const CKernelDensityResult ratio = Statistic(Routine::Dual, Dual(0), grid.get(), first.get(), second.get());
    const CKernelDensityResult logRatio = Statistic(Routine::Dual, Dual(1), grid.get(), first.get(), second.get());
    for (std::size_t i = 0; i < 80; ++i) {
        EXPECT_EQ(ratio.estimates[i], 0.0);
        // The logarithm of 0 would be minus infinity, but the routine marks these cells as having
        // no value. NaN is not equal even to itself, so the test needs isnan and not a comparison.
        EXPECT_TRUE(std::isnan(logRatio.estimates[i]));
    }
    EXPECT_EQ(
        logRatio.note, "    No incident point of the first file is within reach of any cell: its estimates are 0.");
    Outcome log = RunKernel(Routine::Dual, Dual(1), grid.get(), first.get(), second.get());
    EXPECT_TRUE(HasLine(log.lines, "    No incident point of the first file is within reach of any cell: its estimates are 0."));
}

TEST(CCalcKernelRatio, NeedsBothFilesAndAGrid)
{
    std::unique_ptr<CPointSet> first = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    Outcome out = RunKernel(Routine::Dual, Dual(0), grid.get(), first.get(), nullptr);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "The comparison of two kernel density estimates requires a primary and a secondary data set.");
    // The same set serves as both files, so the missing grid is the only thing left to refuse.
    out = RunKernel(Routine::Dual, Dual(0), nullptr, first.get(), first.get());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], kNoReferenceGrid);
    // No comparison has the number 9. As with the single density, the page shows one message in
    // place of the report.
    CInterpolation1Settings unknown = Dual(9);
    std::unique_ptr<CPointSet> second = MakeKernelSet(KernelRecords(0.8));
    out = RunKernel(Routine::Dual, unknown, grid.get(), first.get(), second.get());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "Unknown calculation.");
}

// The normal kernel splits into a factor for x and a factor for y, because exp(-(dx^2 + dy^2) * a)
// equals exp(-dx^2 * a) * exp(-dy^2 * a). The fast path uses this for a fixed bandwidth, and the
// test holds it against the path that sums cell by cell.
TEST(CCalcKernelDensity, TheSeparableProductGivesTheNumbersOfTheRows)
{
    // 700 clustered points on a grid of 31 x 23 cells.
    std::vector<TestRecord> records;
    for (int i = 0; i < 700; ++i) {
        const double t = i * 0.61803398875;
        // The points follow from the index alone, so every run gets the same set. The weights
        // cycle through 1, 2, 3 and 4, which would reveal a weight paired with the wrong point.
        records.push_back(TestRecord{300.0 + 250.0 * std::sin(t * 7.1) + (i % 13) * 9.0,
                                     240.0 + 180.0 * std::cos(t * 3.3) + (i % 7) * 11.0, 1.0 + i % 4, 1.0, 0.0});
    }
    std::unique_ptr<CPointSet> points = MakeKernelSet(records);
    auto grid = std::make_unique<CGridPointSet>(-50.0, -40.0, 775.0, 575.0, 25.0, COORD_PROJECTED, DISTANCE_DIRECT,
                                                DATA_FEET, TIME_DAYS);
    // The third and fourth arguments of the grid are its width and height, not its far corner: 775
    // / 25 gives 31 columns and 575 / 25 gives 23 rows.
    ASSERT_EQ(grid->GetColumnCount(), 31);
    ASSERT_EQ(grid->GetRowCount(), 23);
    for (int threads : {1, 3}) {
        CInterpolation1Settings s = Single(0, 1, 0);
        s.single.useWeight = true;
        s.single.kernel.interval = 60.0;
        s.single.threads = threads;
        const CKernelDensityResult fast = Statistic(Routine::Single, s, grid.get(), points.get());
        // Turns the separable path off for the second call only; the settings are built anew for
        // each number of threads. The two separable flags checked below prove that the results
        // really came from different paths.
        s.single.rowsOnly = true;
        const CKernelDensityResult rows = Statistic(Routine::Single, s, grid.get(), points.get());
        EXPECT_TRUE(fast.separable);
        EXPECT_FALSE(rows.separable);
        ASSERT_EQ(fast.estimates.size(), rows.estimates.size());
        double largest = 0.0;
        for (double v : rows.estimates)
            largest = std::max(largest, std::fabs(v));
        // On a surface of zeros the tolerance would be 0 and the comparison would prove nothing.
        // The tolerance follows the largest cell because tiny values far from the points cannot
        // agree to twelve digits of their own size.
        ASSERT_GT(largest, 0.0);
        for (std::size_t i = 0; i < rows.estimates.size(); ++i)
            ASSERT_NEAR(fast.estimates[i], rows.estimates[i], largest * 1e-12) << i;
    }
}

TEST(SeparableNormalGrid, EveryNumberOfWorkersGivesTheSameBitsAsOne)
{
    // More points than the workers share in one chunk (several chunks and a
    // partial one), a row count that is no multiple of the workers, and more
    // workers than rows; each cell adds its points in their order whatever
    // the workers, so the estimates are equal to the last bit.
    const int n = 5000;
    std::vector<double> px(n), py(n), m(n);
    for (int i = 0; i < n; ++i) {
        const double t = i * 0.61803398875;
        px[static_cast<std::size_t>(i)] = 300.0 + 250.0 * std::sin(t * 7.1) + (i % 13) * 9.0;
        py[static_cast<std::size_t>(i)] = 240.0 + 180.0 * std::cos(t * 3.3) + (i % 7) * 11.0;
        m[static_cast<std::size_t>(i)] = 1.0 + i % 4;
    }
    for (const int rowCount : {23, 5}) {
        std::vector<double> xs(31), ys(static_cast<std::size_t>(rowCount));
        for (int c = 0; c < 31; ++c)
            xs[static_cast<std::size_t>(c)] = -50.0 + 25.0 * c;
        // The spacing grows as the rows get fewer: 25 for 23 rows, and 25 * 23 / 5 = 115 for 5
        // rows, which puts the last of the five at 420.
        for (int r = 0; r < rowCount; ++r)
            ys[static_cast<std::size_t>(r)] = -40.0 + 25.0 * r * 23 / rowCount;
        std::vector<double> one;
        SeparableNormalGrid(xs, ys, n, px.data(), py.data(), m.data(), 60.0, 1.0, 1, one);
        // The product written out cell by cell, points in order.
        const double a = 1.0 / (2.0 * 60.0 * 60.0);
        const double norm = 1.0 / (2.0 * kKernelPi * 60.0 * 60.0);
        // A sample is enough for this slow sum over 5000 points: 6 rows by 5 columns of the larger
        // grid and 2 by 5 of the smaller. The cells in between are covered for the worker counts
        // by the exact comparison below.
        for (int r = 0; r < rowCount; r += 4)
            for (int c = 0; c < 31; c += 7) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i) {
                    const auto s = static_cast<std::size_t>(i);
                    const double dx = xs[static_cast<std::size_t>(c)] - px[s], dy = ys[static_cast<std::size_t>(r)] - py[s];
                    sum += m[s] * std::exp(-dy * dy * a) * std::exp(-dx * dx * a);
                }
                // The result is stored row by row, 31 columns to a row. The added 1e-300 keeps the
                // tolerance above 0 where the sum underflows to nothing.
                EXPECT_NEAR(one[static_cast<std::size_t>(r * 31 + c)], sum * norm, 1e-12 * std::fabs(sum * norm) + 1e-300);
            }
        for (const int workers : {2, 3, 8, 40}) {
            std::vector<double> many;
            SeparableNormalGrid(xs, ys, n, px.data(), py.data(), m.data(), 60.0, 1.0, workers, many);
            ASSERT_EQ(many.size(), one.size());
            // Floating-point sums depend on their order, so exact equality holds only while each
            // cell adds its points in the same sequence. A change that sums per worker and merges
            // afterwards would fail here, even if its results were just as accurate.
            for (std::size_t i = 0; i < one.size(); ++i)
                ASSERT_EQ(many[i], one[i]) << "workers " << workers << ", cell " << i;
        }
    }
}

// The separable product's workers meet at every chunk: one that fails lets
// the others go, and the run ends with the failure on its page; the next run
// computes as before.
TEST(CCalcKernelDensity, AGridWorkersFailureEndsTheRunWithAnErrorPage)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    auto grid = std::make_unique<CGridPointSet>(
        -50.0, -40.0, 775.0, 575.0, 25.0, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CInterpolation1Settings s = Single(0, 1, 0);
    s.single.kernel.interval = 60.0;
    s.single.threads = 3;
    {
        // Lives for this block only, so that the same request can run again below without the
        // failure.
        FailingWorkers failing;
        const Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
        EXPECT_TRUE(HasLine(out.messages, kWorkerFailureLine)) << (out.messages.empty() ? "" : out.messages[0]);
        EXPECT_FALSE(HasLine(out.lines, "    End time"));
    }
    const Outcome out = RunKernel(Routine::Single, s, grid.get(), points.get(), nullptr);
    // Both runs have the same settings, so the path taken here is the one that failed above.
    // Without this check the test could pass on the ordinary rows and never reach the separable
    // workers.
    EXPECT_TRUE(out.separable) << "the run that failed was the separable product's";
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.estimates.size(), static_cast<std::size_t>(grid->GetCount()));
}

// --- the reports ------------------------------------------------------------------------

TEST(CCalcKernelDensity, TheReportsMatchTheirGoldenTexts)
{
    std::unique_ptr<CPointSet> points = MakeKernelFixture();
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    // Rows of the adaptive quartic, and the separable product of the fixed
    // normal kernel in relative densities.
    CInterpolation1Settings rows = Single(2, 0, 0);
    rows.single.useWeight = true;
    CInterpolation1Settings separable = Single(0, 1, 1);
    separable.single.useIntensity = true;
    for (const auto& [stem, s] : {std::pair<const char*, CInterpolation1Settings>{"kernel_rows", rows},
                                  std::pair<const char*, CInterpolation1Settings>{"kernel_separable", separable}}) {
        SCOPED_TRACE(stem);
        HeadlessRun run(4);
        run.referenceGrid = grid.get();
        // Locals are destroyed in reverse order: first the routine, then this guard, then the run
        // it refers to. Declaring it before the run would not compile, and moving it below the
        // routine would change which of the two goes first.
        WorkersEnd end{run};
        auto routine = MakeRoutine(kKernelDensityRoutine, s.single);
        ExpectRowGolden(RunRowReport(*routine, run, points.get(), nullptr, 40, 78, 99), stem);
    }
}

TEST(CCalcKernelRatio, TheReportMatchesItsGoldenText)
{
    std::unique_ptr<CPointSet> first = MakeKernelFixture();
    std::unique_ptr<CPointSet> second = MakeKernelSet(KernelRecords(0.8));
    std::unique_ptr<CGridPointSet> grid = MakeKernelGrid();
    HeadlessRun run(4);
    run.referenceGrid = grid.get();
    WorkersEnd end{run};
    // The log ratio with a separate interval for each file, 250 feet for the first and 400 for the
    // second. The second set is the fixture scaled by 0.8, so the two surfaces differ in both
    // points and bandwidth.
    auto routine = MakeRoutine(kKernelRatioRoutine, Dual(1, 2).ratio);
    ExpectRowGolden(RunRowReport(*routine, run, first.get(), second.get(), 60, 3, 5), "kernel_log_ratio");
}
