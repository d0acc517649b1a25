// The six centrographic routines run on their own (no thread, no page), with
// expected values from tools/verify/centrography_reference.py (numpy/scipy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/calc/OutputSelection.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/formats/LayerWriter.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "routines/description/CalcConvexHull.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcmd.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/CalcSde.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/RoutineView.h"
#include "tests/support/TestFolder.h"

namespace {
// A record source that can declare direction and distance columns.
class FixtureSource : public TestSource {
public:
    // The base class gets direct distances and days for every fixture, so tests vary just the
    // records, the coordinate type and the unit. The two flags default to false because coordinate
    // data carries no direction or distance columns; the directional mean tests switch them on.
    FixtureSource(const std::vector<TestRecord>& records, int code, int unit, bool directions = false,
                  bool distance = false)
        : TestSource(records, code, DISTANCE_DIRECT, unit, TIME_DAYS)
    {
        // The base constructor takes no argument for these columns, so the four flags are set
        // here, after it has run.
        m_hasDirection = directions ? 1 : 0;
        m_hasDistance = distance ? 1 : 0;
        // Weight and intensity are declared for every fixture, so both take part in the sums. For
        // the projected records the weight of a point is the product of the two: 2 + 2 + 1 + 3 +
        // 1.5 + 1 + 4 + 1 = 15.5, the sum of weights the tests expect.
        m_hasWeight = 1;
        m_hasIntensity = 1;
    }
};

// Builds a set that the caller owns. The defaults suit the projected fixture; spherical tests must
// pass both the code and the unit, or degrees would be taken for feet.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int code = COORD_PROJECTED,
                                   int unit = DATA_FEET)
{
    // The source is a local that ends with this function, so the returned set has to stand on its
    // own once it has been constructed.
    FixtureSource source(records, code, unit);
    return std::make_unique<CPointSet>(source);
}

// The fixtures of the reference script: x, y, weight, intensity.
std::vector<TestRecord> Projected()
{
    // The bounds are x 100 to 400 and y 120 to 400, which gives the 300 x 280 area behind the
    // density. Changing a record changes nearly every expected number and report line of the
    // projected tests.
    return {{100, 200, 1, 2, 0}, {150, 260, 2, 1, 0}, {300, 180, 1, 1, 0}, {220, 400, 3, 1, 0},
            {180, 330, 1, 1.5, 0}, {400, 350, 1, 1, 0}, {260, 120, 2, 2, 0}, {330, 280, 1, 1, 0}};
}
std::vector<TestRecord> Spherical()
{
    // Six points of weight 1 within about 0.15 degrees of each other, with a mean longitude of
    // -95.37. The negative longitudes also exercise the sign handling of the geometric mean.
    return {{-95.36, 29.76, 1, 1, 0}, {-95.40, 29.70, 1, 1, 0}, {-95.30, 29.80, 1, 1, 0},
            {-95.45, 29.78, 1, 1, 0}, {-95.33, 29.65, 1, 1, 0}, {-95.38, 29.74, 1, 1, 0}};
}

// Runs a routine synchronously in the calling thread and returns its report. Each test makes a new
// routine for a new report instead of running one twice.
template <class Routine>
std::vector<std::string> RunRoutine(Routine& routine, CPointSet& set)
{
    // Init has to come first, since it hands over the set that Calculate works on. The other two
    // arguments are null because no page or window takes part.
    routine.Init(&set, nullptr, nullptr);
    routine.Calculate();
    return routine.GetOutputLines();
}

// A routine of the framework (MakeRoutine).
template <class Routine>
std::vector<std::string> RunRoutine(std::unique_ptr<Routine>& routine, CPointSet& set)
{
    // Overload resolution prefers this version for a unique_ptr because it is the more specialised
    // template; the dereferenced routine then matches the general one above, so the call does not
    // recurse.
    return RunRoutine(*routine, set);
}

// The statistic of the set with the settings, on no thread.
template <class Settings, class Result>
Result Statistic(const CRoutineDefinition<Settings, Result>& definition, const CPointSet& set,
                 const Settings& settings = Settings(), double studyArea = 0.0)
{
    // An area of 0 or less selects kBoundsArea, the area of the data's bounds, so a test that
    // leaves the argument out gets the 300 x 280 of the projected fixture. One worker keeps the
    // computation from being split.
    return CallStatistic(
        definition, set, settings, {.studyArea = studyArea > 0.0 ? studyArea : kBoundsArea, .workers = 1});
}

// The report's lines with the clock of their start and end time lines left
// out (their labels and the blanks after them stay).
std::vector<std::string> WithoutClock(std::vector<std::string> lines)
{
    // The vector is a copy, so the caller's report keeps its clock and can still be searched
    // afterwards.
    for (std::string& line : lines) {
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find_first_of("0123456789", line.find(':'))) + "<clock>";
    }
    return lines;
}

// Searches for the part anywhere in a line. It serves lines that go on with text the test does not
// pin, such as the same distance in further units.
bool HasPart(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Fails for each line that shows a not-a-number or an infinity. The search is for bare letters, so
// it suits only reports whose wording has no "nan" or "inf" inside a word; "information" would
// fail it.
void ExpectFinite(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines) {
        std::string lower = l;
        // Lower case catches spellings such as NaN, INF or Inf alike. The parameter is an unsigned
        // char because tolower is undefined for negative values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(lower.find("nan"), std::string::npos) << l;
        EXPECT_EQ(lower.find("inf"), std::string::npos) << l;
    }
}

COutputSelection Shapefile(const TestFolder& folder)
{
    // Code 2 selects the shapefile format. The name is a base: a routine puts its own prefix
    // before it, so "demo.shp" becomes "MCdemo.shp" or "SDEdemo.shp" in the same folder.
    return COutputSelection{2, folder / "demo.shp"};
}

// A routine's record with its layer output.
CCentrographySettings Output(const COutputSelection& output)
{
    // Everything except the output keeps its default, so a run with these settings should differ
    // from a plain one in its layers alone.
    CCentrographySettings settings;
    settings.output = output;
    return settings;
}

// A run whose bearings start at the origin.
CRunContext Origin(BearingOrigin option, double x, double y)
{
    // The coordinates count for BearingOrigin::Given. For a corner option the origin comes from
    // the data, which is why the lower-left test can pass 0, 0.
    CRunContext context;
    context.originOption = option;
    context.originX = x;
    context.originY = y;
    return context;
}
} // namespace

// ---------------------------------------------------------------- Mcsd

TEST(Mcsd, ProjectedFixtureMatchesTheReference)
{
    // The same set goes through the three ways in: the bare computation, the statistic and the
    // report. A difference between them shows which step went wrong.
    auto set = MakeSet(Projected());
    const CMcsdStatistics s = ComputeMcsd(*set, 1.0, nullptr);
    // The mean is weighted: the products of weight and x add up to 3500, and 3500 / 15.5 =
    // 225.806. The plain mean of the eight x values would be 242.5.
    EXPECT_NEAR(s.meanX, 225.80645161290323, 1e-9);
    EXPECT_NEAR(s.meanY, 251.93548387096774, 1e-9);
    EXPECT_DOUBLE_EQ(s.sumWeights, 15.5);
    // The divisor is W - 1. The weighted squared deviations in x come to about 97777, and 97777 /
    // 14.5 = 6743.3, whose root is 82.117.
    EXPECT_NEAR(*s.sdX, 82.11741776464785, 1e-9);
    EXPECT_NEAR(*s.sdY, 106.8811571677082, 1e-9);
    EXPECT_NEAR(*s.geometricX, 210.79854368311487, 1e-9);
    EXPECT_NEAR(*s.geometricY, 229.05889961738725, 1e-9);
    EXPECT_NEAR(*s.harmonicX, 194.84286865431105, 1e-9);
    EXPECT_NEAR(*s.harmonicY, 206.51460980740856, 1e-9);
    // The standard distance joins the squared deviations of both axes and divides by W - 2: about
    // 263419 / 13.5 = 19512.5, root 139.687. This is why it needs a larger sum of weights than the
    // standard deviations do.
    EXPECT_NEAR(*s.standardDistance, 139.6873108155046, 1e-9);

    // The result of the statistic holds every number of the report.
    const CMcsdResult result = Statistic(kMcsdRoutine, *set);
    EXPECT_EQ(result.sampleSize, 8);
    // An assertion, since the next lines dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(result.statistics);
    EXPECT_NEAR(*result.statistics->standardDistance, 139.6873108155046, 1e-9);
    // The density divides the sum of weights, not the number of points, by the area: 15.5 / 84000
    // = 0.000185, where 8 points would give 0.000095.
    EXPECT_NEAR(*result.density, 15.5 / (300.0 * 280.0), 1e-15);
    // The factor is the rounded 3.1415927 on purpose. With full pi the area would differ by about
    // 0.0009, far more than the tolerance of 1e-6.
    EXPECT_NEAR(*result.circleArea, 139.6873108155046 * 139.6873108155046 * 3.1415927, 1e-6);

    // The golden report of the routine.
    auto routine = MakeRoutine(kMcsdRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *set);
    // Whole lines are compared here, labels and padding included, so a change of column width
    // fails the test just as a change of value does.
    EXPECT_EQ(lines[0], "Mean Center and Standard Distance Deviation:");
    EXPECT_TRUE(Has(lines, "    Sample size ...........:  8"));
    EXPECT_TRUE(Has(lines, "    Unit ..................:  Feet")) << lines[6];
    EXPECT_TRUE(Has(lines, "    Minimum ...............:    100.000000   120.000000"));
    EXPECT_TRUE(Has(lines, "    Maximum ...............:    400.000000   400.000000"));
    EXPECT_TRUE(Has(lines, "    Mean ..................:    225.806452   251.935484"));
    EXPECT_TRUE(Has(lines, "    Standard Deviation ....:     82.117418   106.881157"));
    EXPECT_TRUE(Has(lines, "    Geometric Mean ........:    210.798544   229.058900"));
    EXPECT_TRUE(Has(lines, "    Harmonic Mean .........:    194.842869   206.514610"));
    // 15.5 / (300 x 280)
    EXPECT_TRUE(HasPart(lines, "    Average Density .......:      0.000185 points per sq."));
    EXPECT_TRUE(HasPart(lines, "    Std Dist Dev ..........:  139.69"));
    EXPECT_TRUE(HasPart(lines, "    by Std Dist Dev .......:  61300.")); // 139.687^2 x pi
    ExpectFinite(lines);
}

// Mean and standard deviations stay in degrees while the standard distance is in metres, so the
// expected numbers mix units.
TEST(Mcsd, WesternLongitudesGiveANegativeGeometricMeanAndMetres)
{
    auto set = MakeSet(Spherical(), COORD_SPHERICAL, DATA_DEGREES);
    const CMcsdStatistics s = ComputeMcsd(*set, 1.0, nullptr);
    EXPECT_NEAR(s.meanX, -95.37, 1e-9);
    // With W = 6 the squared deviations sum to 0.014, and 0.014 / 5 = 0.0028, whose root is 0.0529
    // degrees.
    EXPECT_NEAR(*s.sdX, 0.052915026221294174, 1e-9);
    EXPECT_NEAR(*s.sdY, 0.0552871293039056, 1e-9);
    EXPECT_NEAR(*s.geometricX, -95.36998776774652, 1e-9);
    EXPECT_NEAR(*s.geometricY, 29.738290479061952, 1e-9);
    EXPECT_NEAR(*s.harmonicX, -95.3699755362975, 1e-9);
    // The looser tolerance goes with the magnitude: a micrometre on a distance of some 9 km, where
    // the values in degrees are held to 1e-9.
    EXPECT_NEAR(*s.standardDistance, 8931.446666871188, 1e-6);
}

// The geometric mean is computed from logarithms, which exist for positive numbers alone, so zeros
// and negative values need the separate rules that these cases pin.
TEST(Mcsd, GeometricMeanTakesItsSignFromTheCoordinates)
{
    struct Case {
        std::vector<TestRecord> records;
        // An empty optional stands for an undefined mean. The loop reads y without a check, so
        // every case added here must give a y.
        std::optional<double> x, y;
    };
    // The y values 2 and 8 give sqrt(2 x 8) = 4. In the case with a zero the x sum is ln 4,
    // divided by the weight 2 of both points: exp(ln 4 / 2) = 2. Dropping the zero's weight would
    // give 4 instead.
    const Case cases[] = {
        // Between 0 and 1: the log sum is negative, the mean is still positive and small.
        {{{0.25, 2, 1, 1, 0}, {0.5, 8, 1, 1, 0}}, std::sqrt(0.125), 4.0},
        // All negative: minus the mean of |v|, whatever the size.
        {{{-0.25, -2, 1, 1, 0}, {-0.5, -8, 1, 1, 0}}, -std::sqrt(0.125), -4.0},
        // A zero adds nothing to the sum, but its weight still divides.
        {{{0.0, 4, 1, 1, 0}, {4.0, 4, 1, 1, 0}}, 2.0, 4.0},
        // Both signs: undefined.
        {{{-3, 2, 1, 1, 0}, {5, 8, 1, 1, 0}}, std::nullopt, 4.0},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(c.records);
        const CMcsdStatistics s = ComputeMcsd(*set, 1.0, nullptr);
        // Computed and expected must agree on being defined before either is read; a bare
        // dereference of an empty optional would be undefined behaviour.
        ASSERT_EQ(s.geometricX.has_value(), c.x.has_value());
        if (c.x) {
            EXPECT_NEAR(*s.geometricX, *c.x, 1e-12);
        }
        EXPECT_NEAR(*s.geometricY, *c.y, 1e-12);
    }
}

// Only the geometric mean of x is undefined here, so its layer alone is left out and the four
// others are written. A missing mean therefore does not stop the chain of layers, unlike a failed
// write.
TEST(Mcsd, MixedSignsAreReportedAndWriteNoGeometricLayer)
{
    TestFolder folder;
    RecordingHostServices host;
    // Declared after the host, so it is destroyed first and the host outlives the time in which it
    // is installed.
    ScopedHostServices scope(&host);
    // One negative x among four is enough to leave the geometric mean undefined. The harmonic mean
    // still exists: the reciprocals -1/30 + 1/50 + 1/10 + 1/20 sum to 0.1367, which is not zero,
    // and its layer is expected below.
    auto set = MakeSet({{-30, 20, 1, 1, 0}, {50, 80, 1, 1, 0}, {10, 40, 1, 1, 0}, {20, 10, 1, 1, 0}});
    auto routine = MakeRoutine(kMcsdRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    EXPECT_TRUE(HasPart(lines, "    Geometric Mean ........:     undefined"));
    EXPECT_TRUE(Has(lines, "      Geometric mean of X is undefined: coordinates of both signs."));
    for (const char* layer : {"MCdemo.shp", "XYDdemo.shp", "SDDdemo.shp", "HMdemo.shp"})
        EXPECT_TRUE(std::filesystem::exists(folder / layer)) << layer;
    EXPECT_FALSE(std::filesystem::exists(folder / "GMdemo.shp"));
    // The undefined mean is told by the report's own line; no message reaches the host.
    EXPECT_EQ(host.Count("message"), 0);
}

// The divisors W - 1 and W - 2 must be positive. The report has to replace each value that lacks a
// valid divisor with words, because a root of a negative number or a division by zero would print
// as nan or inf.
TEST(Mcsd, SmallSumsOfWeightsSayTheValueCannotBeComputed)
{
    // W = 0.8: W - 1 and W - 2 are both negative.
    auto set = MakeSet({{10, 20, 0.4, 1, 0}, {30, 50, 0.4, 1, 0}});
    auto routine = MakeRoutine(kMcsdRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *set);
    EXPECT_TRUE(Has(lines, "    Standard Deviation ....:  cannot be computed (the weights sum to 1 or less)"));
    EXPECT_TRUE(Has(lines, "    Std Dist Dev ..........:  cannot be computed (the weights sum to 2 or less)"));
    // The circle's area is built on the standard distance, so it falls away together with it,
    // without a reason of its own.
    EXPECT_TRUE(Has(lines, "    by Std Dist Dev .......:  cannot be computed"));
    ExpectFinite(lines);
    // One point of weight 1: W - 1 = 0.
    auto one = MakeSet({{10, 20, 1, 1, 0}});
    // At W = 1 the limit itself is tested: the divisor is 0 and the deviations are 0 too, so an
    // unguarded division would be 0 / 0.
    auto single = MakeRoutine(kMcsdRoutine, CCentrographySettings());
    const auto oneLines = RunRoutine(single, *one);
    EXPECT_TRUE(Has(oneLines, "    Standard Deviation ....:  cannot be computed (the weights sum to 1 or less)"));
    ExpectFinite(oneLines);
}

// An empty set ends the run with an error line before the layers, even though an output was asked
// for. The folder must stay empty, without even a partial file.
TEST(Mcsd, NoPointsGiveTheErrorLineAndNoLayer)
{
    TestFolder folder;
    auto set = MakeSet({});
    auto routine = MakeRoutine(kMcsdRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    EXPECT_TRUE(Has(lines, "    Error: insufficient data."));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(Mcsd, FiveLayersInEveryGisFormatAndNoneWithoutAFormat)
{
    // The codes pair with the extension that the base name must carry; the code is what selects
    // the writer. A new format needs its row here to have its five layers checked.
    const std::pair<int, const char*> formats[] = {{2, ".shp"}, {4, ".bna"}, {8, ".mif"}, {16, ".kml"}};
    for (auto [code, extension] : formats) {
        // A new folder for each format, so files of an earlier pass cannot satisfy the checks.
        TestFolder folder;
        auto set = MakeSet(Projected());
        auto routine = MakeRoutine(kMcsdRoutine, Output(COutputSelection {code, folder / (std::string("demo") + extension)}));
        RunRoutine(routine, *set);
        for (const char* prefix : {"MC", "XYD", "SDD", "GM", "HM"})
            EXPECT_TRUE(std::filesystem::exists(folder / (prefix + std::string("demo") + extension))) << prefix << extension;
    }
    TestFolder none;
    auto set = MakeSet(Projected());
    // Code 0 means that no format is chosen. A file name is given all the same, to show that a
    // name alone writes nothing.
    auto routine = MakeRoutine(kMcsdRoutine, Output(COutputSelection {0, none / "demo.shp"}));
    RunRoutine(routine, *set);
    EXPECT_TRUE(std::filesystem::is_empty(none.Path()));
}

// The routine must survive a failed write: the error becomes report text, and the remaining layers
// are not tried.
TEST(Mcsd, AFailedLayerIsALineOfTheReportAndStopsTheChain)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    auto set = MakeSet(Projected());
    // The folder does not exist, so opening the first file fails. The mean centre comes first in
    // the chain, hence the MC prefix in the expected line.
    auto routine = MakeRoutine(kMcsdRoutine, Output(COutputSelection {2, "/nonexistent-folder-zentrafel/demo.shp"}));
    const auto lines = RunRoutine(routine, *set);
    // No window is raised from the computation; the line names the file and
    // the reason, once (the chain stops at the first layer).
    EXPECT_EQ(host.Count("message"), 0);
    const std::string line = "Unable to save to file! /nonexistent-folder-zentrafel/MCdemo.shp: "
                             "Output path is wrong. Close output window and define correct path";
    // The first count pins the exact text, the second finds any save error. Both being 1 shows
    // that no other layer added an error of its own.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("Unable to save") != std::string::npos; }),
        1);
}

// ---------------------------------------------------------------- Sde

TEST(Sde, ProjectedEllipseMatchesTheEigenvalues)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    // With a layer output the same run gives the report and both ellipse files, so numbers and
    // drawing are checked together.
    auto routine = MakeRoutine(kSdeRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    // The long axis is the Y axis here, 156.65 against 120.35, so the turn from north is less than
    // half a degree.
    EXPECT_TRUE(Has(lines, "    Clockwise angle of Y-axis rotation..:  0.443886 degrees"));
    EXPECT_TRUE(Has(lines, "    Ratio of long to short axis.........:  1.3016")); // 156.653 / 120.353
    EXPECT_TRUE(HasPart(lines, "    SD along new X axis:  120.35 ft"));
    EXPECT_TRUE(HasPart(lines, "    SD along new Y axis:  156.65 ft"));
    // An axis runs across the whole ellipse, so its length is twice the deviation: 2 x 120.353 =
    // 240.71. The same number comes back below as the deviation of the 2X ellipse, and the labels
    // tell the two apart.
    EXPECT_TRUE(HasPart(lines, "    X axis length:  240.71 ft"));
    // The 2X block: doubled deviations, lengths 4 sX, 4 sY.
    EXPECT_TRUE(Has(lines, "Standard Deviational Ellipse (2X):"));
    EXPECT_TRUE(HasPart(lines, "    SD along new X axis:  240.71 ft"));
    EXPECT_TRUE(HasPart(lines, "    X axis length:  481.41 ft"));
    EXPECT_TRUE(HasPart(lines, "    Y axis length:  626.61 ft"));
    EXPECT_TRUE(std::filesystem::exists(folder / "SDEdemo.shp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "2SDEdemo.shp"));
    ExpectFinite(lines);
}

// Here the spread is larger along the new X axis, the reverse of the projected fixture, so the
// angle near 78 degrees goes with an sdX that exceeds sdY.
TEST(Sde, SphericalEllipseIsInMetres)
{
    auto set = MakeSet(Spherical(), COORD_SPHERICAL, DATA_DEGREES);
    // The eigenvector gives 78.0963567; the ellipse turns negative angles by
    // the program's own quarter turn (90 x 0.01745328251994), 9e-7 radians
    // short of pi / 2.
    const CSdeResult result = Statistic(kSdeRoutine, *set);
    ASSERT_TRUE(result.computed);
    // The tolerance has to absorb the quarter turn's shortfall: 9e-7 radians are about 0.00005
    // degrees, half of the 0.0001 allowed.
    EXPECT_NEAR(result.angleDegrees, 78.0963566506459, 1e-4);
    EXPECT_NEAR(result.one.sdX, 9784.54, 0.005);
    EXPECT_NEAR(result.one.sdY, 7987.76, 0.005);
    auto routine = MakeRoutine(kSdeRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *set);
    EXPECT_TRUE(HasPart(lines, "    SD along new X axis:  9784.54 m"));
    EXPECT_TRUE(HasPart(lines, "    SD along new Y axis:  7987.76 m"));
}

// Spherical points beyond the pole: the axes are computed, the ellipses'
// outlines cannot be (their centre is no latitude). The report says so on
// its last line, no layer is written and no window opens.
TEST(Sde, OutlinesThatCannotBeMadeAreALineOfTheReport)
{
    TestFolder folder;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    // Latitudes from 94.5 to 96 lie outside the valid range of -90 to 90. The arithmetic of the
    // axes does not mind, which makes this a case where the figures succeed and the outlines fail.
    auto set = MakeSet({{10, 95, 1, 1, 0}, {11, 96, 1, 1, 0}, {12, 94.5, 1, 1, 0}, {10.5, 95.5, 1, 1, 0}},
        COORD_SPHERICAL, DATA_DEGREES);
    const CSdeResult result = Statistic(kSdeRoutine, *set, Output(Shapefile(folder)));
    // The figures count as computed although the outlines failed. The two outcomes have separate
    // fields, so a caller must test both before drawing.
    ASSERT_TRUE(result.computed);
    EXPECT_TRUE(result.outlineFailed);
    EXPECT_FALSE(result.oneOutline);
    auto routine = MakeRoutine(kSdeRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    EXPECT_EQ(lines.back(), "    Unable to compute ellipses!");
    EXPECT_TRUE(HasPart(lines, "    SD along new X axis:"));
    EXPECT_FALSE(std::filesystem::exists(folder / "SDEdemo.shp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "2SDEdemo.shp"));
    EXPECT_EQ(host.Count("message"), 0);

    // Without layers asked for, the outlines are not made and nothing is said.
    const CSdeResult plain = Statistic(kSdeRoutine, *set);
    EXPECT_FALSE(plain.outlineFailed);
    auto quiet = MakeRoutine(kSdeRoutine, CCentrographySettings());
    // The run's returned vector lives until the loop ends, as a temporary bound by a range-for
    // does.
    for (const std::string& line : RunRoutine(quiet, *set))
        EXPECT_EQ(line.find("Unable"), std::string::npos);

    // Outlines that can be made are kept in the result, 101 vertices each.
    auto good = MakeSet(Projected());
    const CSdeResult drawn = Statistic(kSdeRoutine, *good, Output(Shapefile(folder)));
    // Both outlines must exist before the first is dereferenced below.
    ASSERT_TRUE(drawn.oneOutline && drawn.twoOutline);
    // 202 values for 101 vertices: x and y are stored one after the other.
    EXPECT_EQ(drawn.oneOutline->GetVertices().size(), 202u);
    EXPECT_FALSE(drawn.outlineFailed);
}

// Two ways to a bad division: a short axis of length 0 under the ratio, and a sum of weights below
// 2 under the variances.
TEST(Sde, PointsOnALineAndTinyWeightsPrintNoInfinity)
{
    // All points have y = 5, so there is no spread across the line and the short axis is 0. The
    // ellipse itself still counts as computed; only the ratio is put into words.
    auto line = MakeSet({{0, 5, 1, 1, 0}, {10, 5, 1, 1, 0}, {20, 5, 1, 1, 0}, {40, 5, 1, 1, 0}});
    auto routine = MakeRoutine(kSdeRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *line);
    EXPECT_TRUE(Has(lines, "    Ratio of long to short axis.........:  cannot be computed (an axis is 0)"));
    ExpectFinite(lines);
    // Three weights of 0.5 make W = 1.5, so W - 2 = -0.5. Unlike the case before, nothing can be
    // computed.
    auto light = MakeSet({{0, 5, 0.5, 1, 0}, {10, 8, 0.5, 1, 0}, {3, 1, 0.5, 1, 0}});
    const CSdeResult lightResult = Statistic(kSdeRoutine, *light);
    EXPECT_FALSE(lightResult.computed);
    // The sum is filled in even when the ellipse is not, so the cause of the failure can be read
    // from the result.
    EXPECT_DOUBLE_EQ(lightResult.sumWeights, 1.5);
    auto small = MakeRoutine(kSdeRoutine, CCentrographySettings());
    const auto smallLines = RunRoutine(small, *light);
    EXPECT_TRUE(Has(smallLines, "    Error: the weights sum to less than 2; the ellipse cannot be computed."));
    ExpectFinite(smallLines);
}

// ---------------------------------------------------------------- Mcmd and median centre

TEST(Mcmd, WeiszfeldCentreMatchesTheReference)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    // The centre of minimum distance has no closed formula; it is approached step by step, so the
    // result depends on the stopping rule as well as on the data.
    const CMcmdResult r = ComputeMcmd(*set, nullptr, nullptr);
    EXPECT_NEAR(r.centreX, 214.05661688985228, 1e-7);
    EXPECT_NEAR(r.centreY, 286.03705454059286, 1e-7);
    // The exact count pins the iteration itself: a changed start, step or limit would alter it
    // even if the centre still agreed to several decimals.
    EXPECT_EQ(r.iterations, 26);
    // scipy's minimiser of the weighted sum of distances.
    EXPECT_NEAR(r.centreX, 214.0566149137166, 1e-4);
    EXPECT_NEAR(r.centreY, 286.0370559028032, 1e-4);

    auto routine = MakeRoutine(kMcmdRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    EXPECT_TRUE(Has(lines, "    Iterations.........:    26"));
    EXPECT_TRUE(Has(lines, "    Center of minimum distance X....:   214.056617"));
    EXPECT_TRUE(Has(lines, "    Center of minimum distance Y....:   286.037055"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Mcmddemo.shp"));
}

TEST(Mcmd, SphericalCentreAndTwoPoints)
{
    auto set = MakeSet(Spherical(), COORD_SPHERICAL, DATA_DEGREES);
    const CMcmdResult r = ComputeMcmd(*set, nullptr, nullptr);
    EXPECT_NEAR(r.centreX, -95.37999838096822, 1e-8);
    EXPECT_NEAR(r.centreY, 29.740000322996067, 1e-8);
    EXPECT_EQ(r.iterations, 18);
    // With two equal weights any point between them has the same sum of distances, so the answer
    // is not unique. The midpoint (5, 2) is equally far from both, so a step taken there leads
    // back to it and the search ends after one iteration.
    auto two = MakeSet({{0, 0, 1, 1, 0}, {10, 4, 1, 1, 0}});
    const CMcmdRoutineResult result = Statistic(kMcmdRoutine, *two);
    EXPECT_EQ(result.sampleSize, 2);
    ASSERT_TRUE(result.centre && result.centre->defined);
    EXPECT_EQ(result.centre->iterations, 1);
    EXPECT_DOUBLE_EQ(result.centre->centreX, 5.0);
    // No points give an empty centre rather than a centre at 0, 0, which a caller could take for a
    // real place.
    EXPECT_FALSE(Statistic(kMcmdRoutine, *MakeSet({})).centre);
    auto routine = MakeRoutine(kMcmdRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *two);
    EXPECT_TRUE(Has(lines, "    Iterations.........:    1"));
    EXPECT_TRUE(Has(lines, "    Center of minimum distance X....:     5.000000"));
}

// The medians of x and y are taken separately and without weights, so the centre need not be one
// of the points.
TEST(MedianCenter, MediansOfEvenAndOddCountsAndTheLayer)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    const CMedianCenterResult result = Statistic(kMedianCenterRoutine, *set);
    EXPECT_EQ(result.sampleSize, 8);
    ASSERT_TRUE(result.medians);
    // Sorted, the middle x values are 220 and 260 and the middle y values 260 and 280; an even
    // count averages the two, giving 240 and 270. The halves are exact in binary, so plain
    // equality is right.
    EXPECT_EQ(result.medians->x, 240.0);
    EXPECT_EQ(result.medians->y, 270.0);
    const CMedianCenterResult odd
        = Statistic(kMedianCenterRoutine, *MakeSet({{1, 1, 1, 1, 0}, {5, 2, 1, 1, 0}, {3, 9, 1, 1, 0}}));
    ASSERT_TRUE(odd.medians);
    // From 1, 5, 3 the middle is 3, and from 1, 2, 9 it is 2. They come from different points, (3,
    // 9) and (5, 2).
    EXPECT_EQ(odd.medians->x, 3.0);
    EXPECT_EQ(odd.medians->y, 2.0);
    EXPECT_FALSE(Statistic(kMedianCenterRoutine, *MakeSet({})).medians);

    // The golden report of the routine, closed by its end time.
    auto routine = MakeRoutine(kMedianCenterRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    // The complete report is compared, so an added, missing or reordered line fails too. Only the
    // clock varies between runs and is masked first.
    EXPECT_EQ(WithoutClock(lines),
        (std::vector<std::string> {"Median Center:", "--------------", "", "    Sample size ...........:  8",
            "    Measurement type ......:  Direct", "    Input units .... ......:  Feet",
            "    Start time ............:  <clock>", "", "    Median of X ...........:        240.00000",
            "    Median of Y ...........:        270.00000", "", "    End time...............:  <clock>"}));
    // The end time is kept by the routine as well as printed; a run that finishes must have both.
    EXPECT_TRUE(routine->GetEndTime());
    EXPECT_TRUE(std::filesystem::exists(folder / "MdnCntrdemo.shp"));
    double mx = 0, my = 0;
    // The bare function returns through its two reference arguments. It has no way to hand back an
    // empty result, so an empty set makes it throw, where the statistic above gives no medians.
    ComputeMedianCentre(*MakeSet({{1, 1, 1, 1, 0}, {5, 2, 1, 1, 0}, {3, 9, 1, 1, 0}}), mx, my);
    EXPECT_EQ(mx, 3.0);
    EXPECT_EQ(my, 2.0);
    EXPECT_THROW(ComputeMedianCentre(*MakeSet({}), mx, my), CSpatialException);
}

// ---------------------------------------------------------------- directional mean

TEST(DMean, DirectionsDataMatchScipysCircularMean)
{
    // In directions data the first value of a record is the bearing and the second the distance.
    // The bearings lie on both sides of north, so an arithmetic mean, here 150, would point the
    // wrong way.
    FixtureSource source({{350, 2, 1, 1, 0}, {10, 1, 1, 1, 0}, {20, 4, 1, 1, 0}, {340, 3, 1, 1, 0}, {30, 1.5, 1, 1, 0}},
                         COORD_DIRECTIONS, DATA_DEGREES, true, true);
    CPointSet set(source);
    const CDMeanResult result = Statistic(kDMeanRoutine, set);
    EXPECT_EQ(result.sampleSize, 5);
    EXPECT_FALSE(result.bearings);
    EXPECT_FALSE(result.triangulation);
    ASSERT_TRUE(result.mean && result.weighted);
    // The angle is raised to the next thousandth: the sines sum to 0.5 and the cosines to 4.715,
    // which gives about 6.0532 degrees and is reported as 6.054.
    EXPECT_NEAR(result.mean->angle, 6.054, 1e-9);
    // The record weights are all 1, so the difference from the plain mean comes from the
    // distances. With them the sums are 0.9184 and 10.8313, an angle of about 4.8464, raised to
    // 4.847.
    EXPECT_NEAR(result.weighted->angle, 4.847, 1e-9);
    EXPECT_NEAR(*result.mean->variance, 0.051708, 5e-7);
    // The variance is 1 minus the length of the summed vector over the sum of the distances: 1 -
    // 10.870 / 11.5 = 0.0548. It is 0 when the bearings agree and nears 1 when they cancel.
    EXPECT_NEAR(*result.weighted->variance, 0.054768, 5e-7);
    auto routine = MakeRoutine(kDMeanRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, set);
    EXPECT_TRUE(Has(lines, "    Mean angle..................: 6.054000"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 4.847000"));
    EXPECT_TRUE(Has(lines, "    Circular variance...........: 0.051708"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 0.054768"));
    // The mean of the distances: (2 + 1 + 4 + 3 + 1.5) / 5 = 2.30.
    EXPECT_TRUE(HasPart(lines, "    Mean distance...............:  2.30"));
    // Bearings without coordinates have no starting place, so the section with the mean point must
    // be absent.
    EXPECT_FALSE(HasPart(lines, "Intersection"));
}

// A layer chosen for the directional mean while the data were coordinates,
// and the data then made directions: the mean has no place to draw, and the
// run's report names the layer's file among those not written, with why.
TEST(DMean, DirectionsDataNameTheirChosenLayerAsNotWritten)
{
    TestFolder folder;
    // Two formats are tried, since the name of the missing file has to carry the extension of the
    // chosen one.
    for (const int code : {OUTPUT_SHAPEFILE, OUTPUT_KML}) {
        FixtureSource source(
            {{350, 2, 1, 1, 0}, {10, 1, 1, 1, 0}, {20, 4, 1, 1, 0}}, COORD_DIRECTIONS, DATA_DEGREES, true, true);
        CPointSet set(source);
        CRunContext context;
        // The context describes a routine inside a whole run on directions data. The coordinate
        // type is given here in addition to the set's own.
        context.ofRun = true;
        context.coordinateType = COORD_DIRECTIONS;
        const COutputSelection layer(code, folder / (code == OUTPUT_KML ? "demo.kml" : "demo.shp"));
        auto routine = MakeRoutine(kDMeanRoutine, Output(layer), context);
        const RoutineOutput run = RunRoutineToEnd(*routine, &set);
        ASSERT_TRUE(run.ended);
        const std::string file = folder / (code == OUTPUT_KML ? "DMdemo.kml" : "DMdemo.shp");
        const std::string line = "    File not written.......: '" + file + "' (" + kNoPlaceOfDirections + ")";
        // The line may stand on the page as it was at the end or in the report; either one
        // satisfies the test.
        EXPECT_TRUE(Has(run.pageAtEnd, line) || Has(run.report, line)) << line;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// Coordinate data: the mean at the mean distance, the triangulated mean and
// the weighted one are each a layer, written and named at the report's end.
TEST(DMean, EachLayerIsNamedAtTheReportsEnd)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    // The three layers come from three different points of one result, so one output name must
    // yield three files with prefixes of their own.
    auto routine = MakeRoutine(kDMeanRoutine, Output(Shapefile(folder)));
    const RoutineOutput run = RunRoutineToEnd(*routine, set.get());
    ASSERT_TRUE(run.ended);
    for (const char* prefix : {"DM", "TM", "TMWT"}) {
        const std::string file = folder / (std::string(prefix) + "demo.shp");
        EXPECT_TRUE(Has(run.report, "    File written...........: '" + file + "'")) << JoinedLines(run.report);
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

// A mean that could not be triangulated (or whose weighted one could not)
// has no place: its layer is named among the files not written with the
// reason, and an earlier file of the name is left as it was and said to be.
TEST(DMean, ALayerWithoutATriangulatedMeanIsNamedAsNotWritten)
{
    // In the second row the same failure meets files that already exist; in the third the mean has
    // a place and only its weighted partner lacks one.
    const struct {
        const char* name;
        bool triangulated; // the mean (the weighted one never is here)
        bool earlier;
    } cases[] = {
        {"neither triangulated", false, false},
        {"neither triangulated, earlier layers there", false, true},
        {"the weighted one not triangulated", true, false},
    };
    // The text is not a valid shapefile, so finding it unchanged afterwards proves that nothing
    // was written over it.
    const std::string earlierBytes = "an earlier layer";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        if (c.earlier)
            for (const char* prefix : {"TM", "TMWT"})
                std::ofstream(folder / (std::string(prefix) + "demo.shp"), std::ios::binary) << earlierBytes;
        auto set = MakeSet(Projected());
        const CRunContext context;
        const CRoutineInputs inputs = RoutineInputsOf(*set, {.context = &context});
        // A genuine result is computed first and then altered, so the failures can be set one by
        // one without looking for data that causes them.
        CDMeanResult result = CallStatistic(DMean, *set, CCentrographySettings());
        ASSERT_TRUE(result.triangulation);
        if (!c.triangulated)
            result.triangulation->code = 1;
        // The weighted mean is removed in all three rows, so the TMWT layer must be missing from
        // the targets in each.
        result.triangulation->weighted.reset();
        CHeldReplacements held;
        // Holding starts before the outputs are written and stops right after, so their files are
        // collected under the intended names instead of being put in place. The lists are read
        // before Discard gives them up.
        held.Hold();
        CExecutor executor(1);
        WriteOutputs(kDMeanRoutine, inputs, Output(Shapefile(folder)), result, executor);
        held.StopHolding();
        const std::vector<std::string> targets = held.HeldTargets();
        // Keyed by target, so the comparison does not depend on the order in which the missing
        // layers were noted.
        std::map<std::string, std::string> notWritten;
        for (const CHeldReplacements::Missing& m : held.NotWritten())
            notWritten[m.target] = m.reason;
        // The second half of the reason appears only when an earlier file of that name is there,
        // as its contents would otherwise be taken for this run's result.
        const std::string suffix = c.earlier ? std::string("; ") + kEarlierFileLeft : std::string();
        // When the plain mean fails, both layers carry the same reason; the weighted layer has a
        // reason of its own only when the plain mean succeeded.
        const std::map<std::string, std::string> expected = c.triangulated
            ? std::map<std::string, std::string> {{folder / "TMWTdemo.shp", kWeightedNotTriangulated + suffix}}
            : std::map<std::string, std::string> {
                {folder / "TMdemo.shp", kNotTriangulated + suffix}, {folder / "TMWTdemo.shp", kNotTriangulated + suffix}};
        EXPECT_EQ(notWritten, expected);
        // The mean at the mean distance does not depend on the triangulation, so its layer is
        // expected in all cases.
        EXPECT_NE(std::find(targets.begin(), targets.end(), folder / "DMdemo.shp"), targets.end());
        EXPECT_EQ(std::find(targets.begin(), targets.end(), folder / "TMWTdemo.shp"), targets.end());
        // Presence is compared with the flag instead of being asserted, since the plain layer is
        // expected in one of the three cases.
        EXPECT_EQ(std::find(targets.begin(), targets.end(), folder / "TMdemo.shp") != targets.end(), c.triangulated);
        held.Discard();
        // Read after the discard, so this also shows that giving up the held files does not touch
        // what was there before.
        if (c.earlier)
            for (const char* prefix : {"TM", "TMWT"}) {
                std::ifstream in(folder / (std::string(prefix) + "demo.shp"), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlierBytes) << prefix;
            }
    }
}

TEST(DMean, AnglesAcrossNorthAndWithoutDistances)
{
    // The second value of both records is 0 while the source declares no distances. A mean
    // distance of 0 would show that the column had been read all the same.
    FixtureSource source({{350, 0, 1, 1, 0}, {10, 0, 1, 1, 0}}, COORD_DIRECTIONS, DATA_DEGREES, true, false);
    CPointSet set(source);
    CDirectionalResult a, b;
    ComputeDirectionalMean(set, nullptr, COORD_DIRECTIONS, DATA_DEGREES, a, b, nullptr);
    // The sines of 350 and 10 cancel, so the mean points north. Averaging the numbers would give
    // 180, the opposite direction.
    EXPECT_EQ(a.angle, 0.0);
    // The program's degree factor is not exactly pi / 180, so 350 is not exactly -10.
    EXPECT_NEAR(*a.variance, 1 - std::cos(10 * DEGREES_TO_RADIANS), 1e-6);
    // Without distances each bearing counts with length 1, so the weighted result must repeat the
    // plain one and the mean distance is 1.
    EXPECT_EQ(b.angle, a.angle);
    EXPECT_EQ(*b.variance, *a.variance);
    EXPECT_EQ(a.meanDistance, 1.0);
    // A slightly negative angle becomes 0 rather than a value just under 360, and 12.3451 goes up
    // to 12.346, not to the nearest thousandth 12.345.
    EXPECT_EQ(NormaliseMeanAngle(-0.0004), 0.0);
    EXPECT_NEAR(NormaliseMeanAngle(12.3451), 12.346, 1e-12);
}

TEST(DMean, CoordinateDataAboutAGivenOriginWithTriangulation)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    // The origin lies among the points, so the bearings go out in many directions. That is why the
    // variance reaches 0.91, close to its upper limit of 1.
    const CRunContext origin = Origin(BearingOrigin::Given, 250.0, 250.0);
    const CDMeanResult result = CallStatistic(
        DMean, *set, CCentrographySettings(), {.context = &origin, .studyArea = kBoundsArea, .workers = 1});
    EXPECT_EQ(result.sampleSize, 8);
    ASSERT_TRUE(result.bearings && result.mean && result.weighted && result.triangulation);
    EXPECT_NEAR(result.mean->angle, 328.683, 1e-9);
    EXPECT_NEAR(result.weighted->angle, 333.435, 1e-9);
    EXPECT_NEAR(*result.mean->variance, 0.910531, 5e-7);
    // The mean point is the origin moved by the mean distance of 125 ft along the mean angle: x =
    // 250 + 125 sin 328.683 = 185.03 and y = 250 + 125 cos 328.683 = 356.79. Angles run clockwise
    // from north, hence the sine for x.
    EXPECT_NEAR(result.mean->x, 185.027546, 5e-7);
    EXPECT_NEAR(result.mean->y, 356.788949, 5e-7);
    EXPECT_NEAR(result.weighted->x, 194.097592, 5e-7);
    EXPECT_NEAR(result.weighted->y, 361.804384, 5e-7);
    const CDMeanResult::CTriangulation& t = *result.triangulation;
    // Code 0 means that the two lines of sight met in one point. That point may lie well outside
    // the data, as here at about (-49, -49), when the lines are close to parallel.
    EXPECT_EQ(t.code, 0);
    EXPECT_NEAR(t.x, -49.322276, 5e-7);
    EXPECT_NEAR(t.y, -48.665230, 5e-7);
    ASSERT_TRUE(t.weighted);
    EXPECT_NEAR(t.weighted->first, 242.513886, 5e-7);
    EXPECT_NEAR(t.weighted->second, 265.012927, 5e-7);

    // The golden report of the routine.
    auto routine = MakeRoutine(kDMeanRoutine, Output(Shapefile(folder)), origin);
    const auto lines = RunRoutine(routine, *set);
    // Pins the order of the sections and the blank lines between them; the single checks that
    // follow name the value that changed when the whole comparison fails.
    EXPECT_EQ(WithoutClock(lines),
        (std::vector<std::string> {"Directional mean and variance:", "------------------------------", "",
            "    Sample size.................: 8", "    Start time..................: <clock>", "",
            "    Mean angle..................: 328.683000", "      (weighted)................: 333.435000",
            "    Circular variance...........: 0.910531", "      (weighted)................: 0.865837",
            "    Mean distance...............:  38.10 m, 125.00 ft, 0.02367 mi", "",
            "    Intersection of mean angle           (X)        (Y)",
            "      and mean distance.........: 185.027546, 356.788949",
            "      (weighted)................: 194.097592, 361.804384", "",
            "    Triangulated mean...........: -49.322276, -48.665230",
            "      (weighted)................: 242.513886, 265.012927", "",
            "    End time....................: <clock>"}));
    EXPECT_TRUE(Has(lines, "    Mean angle..................: 328.683000"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 333.435000"));
    EXPECT_TRUE(Has(lines, "    Circular variance...........: 0.910531"));
    // The mean point in feet, the data's unit.
    EXPECT_TRUE(Has(lines, "      and mean distance.........: 185.027546, 356.788949"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 194.097592, 361.804384"));
    EXPECT_TRUE(Has(lines, "    Triangulated mean...........: -49.322276, -48.665230"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 242.513886, 265.012927"));
    for (const char* layer : {"DMdemo.shp", "TMdemo.shp", "TMWTdemo.shp"})
        EXPECT_TRUE(std::filesystem::exists(folder / layer)) << layer;
}

TEST(DMean, TriangulationCodes)
{
    // Fills in the two coordinates alone and leaves the rest of the result at its defaults, as the
    // cases below differ just in the mean points.
    auto at = [](double x, double y) {
        CDirectionalResult r;
        r.x = x;
        r.y = y;
        return r;
    };
    struct Case {
        CDirectionalResult lower, upper;
        int code;
        double tx, ty;
    };
    // Origins (0, 0) and (10, 10).
    const Case cases[] = {
        {at(4, 4), at(4, 4), 2, 4, 4},         // the same point
        {at(0, 5), at(6, 4), 1, 0, 0},         // a vertical line from the lower-left origin
        {at(2, 2), at(8, 8), 3, 5, 5},         // one line
        {at(2, 1), at(8, 9), 4, 5, 5},         // parallel lines of slope 1/2
        {at(3, 2), at(10, 4), 1, 0, 0},        // a vertical line from the upper-right origin
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        double tx = 0, ty = 0;
        EXPECT_EQ(Triangulate(0, 0, c.lower, 10, 10, c.upper, tx, ty), c.code) << i;
        // Code 1 produces no point, so the zeros in those rows are fillers and are not compared.
        if (c.code != 1) {
            EXPECT_DOUBLE_EQ(tx, c.tx) << i;
            EXPECT_DOUBLE_EQ(ty, c.ty) << i;
        }
    }
    double tx = 0, ty = 0;
    // The general case: the lines may cross beyond the mean points, as they do here past the
    // upper-right origin.
    EXPECT_EQ(Triangulate(0, 0, at(1, 2), 10, 10, at(9, 6), tx, ty), 0);
    // y = 2x and y - 10 = 4 (x - 10): x = 15, y = 30.
    EXPECT_DOUBLE_EQ(tx, 15.0);
    EXPECT_DOUBLE_EQ(ty, 30.0);
}

// ---------------------------------------------------------------- convex hull

TEST(ConvexHull, VerticesAreScipysInClockwiseOrder)
{
    TestFolder folder;
    auto set = MakeSet(Projected());
    const CConvexHullResult result = Statistic(kConvexHullRoutine, *set);
    EXPECT_EQ(result.sampleSize, 8);
    ASSERT_TRUE(result.hull);
    // scipy.spatial.ConvexHull, counter-clockwise: (100,200) (260,120) (300,180) (400,350) (220,400).
    const std::vector<std::pair<double, double>> ccw = {{100, 200}, {260, 120}, {300, 180}, {400, 350}, {220, 400}};
    std::vector<std::pair<double, double>> listed;
    for (int i = 0; i < result.hull->GetCount(); ++i)
        listed.emplace_back(result.hull->GetPoint(i)->x, result.hull->GetPoint(i)->y);
    // The size is fixed before the loop indexes five elements.
    ASSERT_EQ(listed.size(), 5u);
    // Hull vertices are input points taken over unchanged, so an exact search finds them. The list
    // may begin at any vertex, and the comparison starts from wherever it does.
    auto start = std::find(ccw.begin(), ccw.end(), listed[0]);
    ASSERT_NE(start, ccw.end());
    std::size_t k = static_cast<std::size_t>(start - ccw.begin());
    // Walks the reference backwards while the listing goes forwards, which proves the clockwise
    // order. Starting at (220, 400), k is 4 and i = 1 gives (4 + 5 - 1) % 5 = 3, the vertex (400,
    // 350). Adding 5 keeps the unsigned difference from wrapping below zero.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(listed[i], ccw[(k + 5 - i) % 5]) << i;
    EXPECT_FALSE(Statistic(kConvexHullRoutine, *MakeSet({})).hull);

    // The golden report of the routine, closed by its end time.
    auto routine = MakeRoutine(kConvexHullRoutine, Output(Shapefile(folder)));
    const auto lines = RunRoutine(routine, *set);
    EXPECT_EQ(WithoutClock(lines),
        (std::vector<std::string> {"Convex Hull:", "------------", "", "    Sample size ...........:  8",
            "    Measurement type ......:  Direct", "    Input units .... ......:  Feet",
            "    Start time ............:  <clock>", "", "    Points in the convex hull: 5", "",
            "                  X               Y", "    --------------- ---------------",
            "          220.00000       400.00000", "          400.00000       350.00000",
            "          300.00000       180.00000", "          260.00000       120.00000",
            "          100.00000       200.00000", "", "    End time...............:  <clock>"}));
    EXPECT_TRUE(routine->GetEndTime());
    EXPECT_TRUE(std::filesystem::exists(folder / "CHulldemo.shp"));
}

TEST(ConvexHull, EmptySetListsNoVertexAndAFailedWriteIsReported)
{
    // No points: the insufficient-data line, no layer.
    TestFolder folder;
    auto empty = MakeSet({});
    auto routine = MakeRoutine(kConvexHullRoutine, Output(COutputSelection {2, folder / "hull.shp"}));
    const auto lines = RunRoutine(routine, *empty);
    EXPECT_TRUE(Has(lines, "    Error: insufficient data."));
    // An empty set must not reach the listing, where it would show up as a hull of 0 points.
    EXPECT_FALSE(Has(lines, "    Points in the convex hull: 0"));
    EXPECT_EQ(lines.back(), "    Error: insufficient data.") << "no end time";
    EXPECT_FALSE(std::filesystem::exists(folder / "CHullhull.shp"));
    auto median = MakeRoutine(kMedianCenterRoutine, CCentrographySettings());
    const auto medianLines = RunRoutine(median, *empty);
    EXPECT_TRUE(Has(medianLines, "    Error: insufficient data."));
    EXPECT_EQ(medianLines.back(), "    Error: insufficient data.") << "no end time";
    // An empty set is an expected condition for the median routine, so its report must not
    // describe it as an irrecoverable failure.
    for (const std::string& line : medianLines)
        EXPECT_EQ(line.find("Irrecoverable"), std::string::npos) << line;
    // The host is installed just for the second half, where the layer write fails.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    auto set = MakeSet(Projected());
    auto failing
        = MakeRoutine(kConvexHullRoutine, Output(COutputSelection {2, "/nonexistent-folder-zentrafel/demo.shp"}));
    const auto failed = RunRoutine(failing, *set);
    // A line of the report, not a window; it names the file and the reason.
    EXPECT_EQ(host.Count("message"), 0);
    EXPECT_TRUE(Has(failed,
        "Unable to save to file! /nonexistent-folder-zentrafel/CHulldemo.shp: "
        "Output path is wrong. Close output window and define correct path"));
}

// A point that coincides with the origin has no direction, and a bearing of 0 for it would pull
// the mean towards north. It is dropped from the sample size as well: 8 - 1 = 7.
TEST(DMean, APointOnTheOriginHasNoBearingAndIsLeftOut)
{
    auto set = MakeSet(Projected());
    auto routine = MakeRoutine(
        kDMeanRoutine, CCentrographySettings(), Origin(BearingOrigin::Given, 100.0, 200.0)); // the first point
    const auto lines = RunRoutine(routine, *set);
    // The result exists only once the run has produced one, so this is asserted before the
    // pointer-like value is used.
    ASSERT_TRUE(routine->GetResult());
    EXPECT_EQ(routine->GetResult()->sampleSize, 7);
    EXPECT_TRUE(Has(lines, "    Sample size.................: 7"));
}

TEST(Sde, EqualSpreadsGiveTheRatioOne)
{
    // The corners of a square have equal variances and no covariance, so no direction is the
    // longer one. The routine still has to settle on axes and give a finite ratio.
    auto square = MakeSet({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {0, 10, 1, 1, 0}, {10, 10, 1, 1, 0}});
    EXPECT_DOUBLE_EQ(*Statistic(kSdeRoutine, *square).axisRatio, 1.0);
    auto routine = MakeRoutine(kSdeRoutine, CCentrographySettings());
    const auto lines = RunRoutine(routine, *square);
    EXPECT_TRUE(Has(lines, "    Ratio of long to short axis.........:  1.0000"));
}

// The circle's radius is in metres but the file needs degrees. Reading the written file back shows
// that the conversion was made, which a look at the result alone could not.
TEST(Mcsd, SphericalCircleIsWrittenInLongitudeAndLatitude)
{
    TestFolder folder;
    auto set = MakeSet(Spherical(), COORD_SPHERICAL, DATA_DEGREES);
    auto routine = MakeRoutine(kMcsdRoutine, Output(COutputSelection {16, folder / "demo.kml"}));
    RunRoutine(routine, *set);
    std::ifstream in(folder / "SDDdemo.kml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // A circle of 8.9 km about (-95.37, 29.738): every vertex within 0.1 degree.
    const std::size_t at = text.find("<coordinates>");
    ASSERT_NE(at, std::string::npos);
    // The tag has 13 characters, so the text is taken from just behind it up to the closing tag.
    // The pairs are separated by white space, which the stream extraction below splits on.
    std::istringstream coordinates(text.substr(at + 13, text.find("</coordinates>") - at - 13));
    std::string pair;
    int count = 0;
    while (coordinates >> pair) {
        double lon = 0, lat = 0;
        // Reads the first two numbers and ignores whatever follows in the token, such as an
        // altitude.
        ASSERT_EQ(std::sscanf(pair.c_str(), "%lf,%lf", &lon, &lat), 2) << pair;
        // A radius of 8931 m is about 0.080 degrees of latitude. A degree of longitude is shorter
        // at this latitude, so the same radius is about 0.093 there, which is why the two
        // tolerances differ.
        EXPECT_NEAR(lon, -95.37, 0.11) << pair;
        EXPECT_NEAR(lat, 29.738333, 0.09) << pair;
        const double metres = GreatCircleDistance(lon, lat, -95.37, 29.738333333333333);
        // The bounds in degrees alone would accept a circle that is too small; the great-circle
        // distance holds each vertex to the radius within 1 percent.
        EXPECT_NEAR(metres, 8931.45, 8931.45 * 0.01) << pair;
        ++count;
    }
    // Without a minimum count, a file with hardly any vertices would pass the loop.
    EXPECT_GE(count, 100);
}

TEST(DMean, SphericalDataAboutTheLowerLeftCornerGiveAMeanPointInDegrees)
{
    auto set = MakeSet(Spherical(), COORD_SPHERICAL, DATA_DEGREES);
    // The corner comes from the data's bounds, (-95.45, 29.65), not from the zeros passed here;
    // from 0, 0 the mean distance would be thousands of kilometres instead of 13.8.
    auto routine = MakeRoutine(kDMeanRoutine, CCentrographySettings(), Origin(BearingOrigin::LowerLeft, 0.0, 0.0));
    const auto lines = RunRoutine(routine, *set);
    // No point sits on that corner, although one shares its longitude and another its latitude, so
    // all six keep a bearing.
    EXPECT_TRUE(Has(lines, "    Sample size.................: 6"));
    EXPECT_TRUE(Has(lines, "    Mean angle..................: 39.709000"));
    EXPECT_TRUE(Has(lines, "      (weighted)................: 38.182000"));
    EXPECT_TRUE(Has(lines, "    Circular variance...........: 0.100007"));
    EXPECT_TRUE(HasPart(lines, "    Mean distance...............:  13757.41 m"));
    EXPECT_TRUE(Has(lines, "      and mean distance.........: -95.358898, 29.745233"));
}

TEST(MedianCenter, AFailedLayerWriteIsReportedLikeTheOtherRoutines)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    auto set = MakeSet(Projected());
    auto routine
        = MakeRoutine(kMedianCenterRoutine, Output(COutputSelection {2, "/nonexistent-folder-zentrafel/demo.shp"}));
    const auto lines = RunRoutine(routine, *set);
    // A line of the report, not a window; it names the file and the reason.
    EXPECT_EQ(host.Count("message"), 0);
    EXPECT_TRUE(Has(lines,
        "Unable to save to file! /nonexistent-folder-zentrafel/MdnCntrdemo.shp: "
        "Output path is wrong. Close output window and define correct path"));
    // The statistics are printed whether or not the layer can be saved.
    EXPECT_TRUE(Has(lines, "    Median of X ...........:        240.00000")) << "the report is complete";
}

// The routines as the run makes them: from the page's record and the run
// context alone, with no page in sight.
TEST(SpatialDistributionRoutines, RowsAndClassesWorkFromTheRecordAlone)
{
    // Two routines are switched on and the others keep their defaults, so the list of chosen names
    // must hold exactly these two.
    CSpatialDistributionSettings settings;
    settings.dmean.on = true;
    settings.convexHull.on = true;
    // The path is just carried along: the routines are created here but not run, so no file is
    // written to it.
    settings.convexHull.output = COutputSelection {2, "/tmp/hull.shp"};
    CRunContext context;
    context.originOption = BearingOrigin::UpperRight;
    context.originX = 10.5;
    context.originY = -3.25;
    std::vector<std::string> chosen;
    for (const CRoutineRow& row : SpatialDistributionRows()) {
        // A row that is not switched on answers with an empty name. The names are collected in the
        // order of the rows, and the expected list depends on that order.
        if (std::string name = row.ChosenName(settings, context); !name.empty())
            chosen.push_back(name);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"CCalcDMean", "CCalcConvexHull"}));
    for (const CRoutineClass& routineClass : RowClasses(SpatialDistributionRows())) {
        // Each class must be creatable from the record, including those whose row is off; choosing
        // and creating are separate steps.
        std::unique_ptr<CCalcThread> routine = routineClass.create(&settings, context);
        ASSERT_NE(routine, nullptr) << routineClass.name;
        // The create function returns the common base, so the type is recovered here to see that
        // the context arrived whole. The other classes are checked only for having been made.
        if (auto* dmean = dynamic_cast<CDMeanRoutine*>(routine.get())) {
            EXPECT_EQ(dmean->GetRunContext().originOption, BearingOrigin::UpperRight);
            EXPECT_DOUBLE_EQ(dmean->GetRunContext().originX, 10.5);
            EXPECT_DOUBLE_EQ(dmean->GetRunContext().originY, -3.25);
        }
        if (auto* hull = dynamic_cast<CConvexHullRoutine*>(routine.get())) {
            EXPECT_EQ(hull->GetSettings().output.fileName, "/tmp/hull.shp");
        }
        // A record of another page makes nothing.
        CRoutineSettings other;
        EXPECT_EQ(routineClass.create(&other, context), nullptr);
    }
}

namespace {
// The fixtures' source after a reading that skipped two unreadable rows.
class SkippingSource : public FixtureSource {
public:
    using FixtureSource::FixtureSource;
    // The count and the list of lines belong together: two skipped records, two line numbers.
    long GetSkippedRecordCount() const override { return 2; }
    std::vector<long> GetSkippedRecordLines() const override { return {4, 9}; }
};
} // namespace

// A report says, right after the sample size, how many records were skipped
// when the data were read and where; reports of clean data have no such line.
TEST(CentrographyReport, SkippedRecordsAreReportedAfterTheSampleSize)
{
    // All eight records are readable; the two skipped ones are extra. The sample size therefore
    // stays 8 and does not include them.
    SkippingSource source(Projected(), COORD_PROJECTED, DATA_FEET);
    CPointSet skipped(source);
    auto routine = MakeRoutine(kMcsdRoutine, CCentrographySettings());
    const std::vector<std::string> lines = RunRoutine(routine, skipped);
    auto size = std::find(lines.begin(), lines.end(), "    Sample size ...........:  8");
    ASSERT_NE(size, lines.end());
    // Makes sure that a line follows before it is dereferenced.
    ASSERT_NE(size + 1, lines.end());
    EXPECT_EQ(*(size + 1), "    Records skipped .......:  2 (lines 4, 9)");
    auto clean = MakeSet(Projected());
    auto other = MakeRoutine(kMcsdRoutine, CCentrographySettings());
    // The line has to be absent for a clean reading, not present with a count of 0.
    for (const std::string& line : RunRoutine(other, *clean))
        EXPECT_EQ(line.find("Records skipped"), std::string::npos);
}

// Reports that write their own count line get the skipped-records line in
// that line's layout.
TEST(CentrographyReport, SkippedRecordsLineFollowsTheLayoutOfTheReportsOwnCountLine)
{
    SkippingSource source(Projected(), COORD_PROJECTED, DATA_FEET);
    CPointSet skipped(source);
    // The new label takes the place of the old one and the dots make up the difference, so the
    // colon keeps its column. "Sample size" has 11 letters and blanks, "Records skipped" 15, so 8
    // dots become 4. The blank before the dots and those after the colon are copied from the count
    // line.
    const std::pair<const char*, const char*> cases[] = {
        {"    Sample size ...........:  8", "    Records skipped .......:  2 (lines 4, 9)"},
        {"    Sample size........: 8", "    Records skipped....: 2 (lines 4, 9)"},
        {"    Sample size .......: 8", "    Records skipped ...: 2 (lines 4, 9)"},
        {"    Sample size..................: 8", "    Records skipped..............: 2 (lines 4, 9)"},
        {"    Incident points........: 8", "    Records skipped........: 2 (lines 4, 9)"},
        {"    Location points...........: 8", "    Records skipped...........: 2 (lines 4, 9)"},
        {"    Sample size ................:  8", "    Records skipped ............:  2 (lines 4, 9)"},
    };
    for (const auto& [countLine, expected] : cases)
        EXPECT_EQ(SkippedRecordsLineLike(countLine, &skipped), expected) << countLine;
    auto clean = MakeSet(Projected());
    // No skipped records and no set both give an empty string, so a caller can tell from that
    // alone that there is no line to add.
    EXPECT_EQ(SkippedRecordsLineLike(cases[0].first, clean.get()), "");
    EXPECT_EQ(SkippedRecordsLineLike(cases[0].first, nullptr), "");
}

// The axes' lengths the report prints are the result's: twice the standard
// deviations, of the ellipse and of the 2X ellipse (tools/verify/
// ellipse_reference.py: 120.353 and 156.653 ft).
TEST(Sde, TheAxesLengthsAreFieldsOfTheResult)
{
    auto set = MakeSet(Projected());
    const CSdeResult result = Statistic(kSdeRoutine, *set);
    ASSERT_TRUE(result.computed);
    // The axes are held by reference, so the result must outlive the table.
    const struct {
        const char* ellipse;
        const CSdeAxes& axes;
        double x, y;
    } cases[] = {{"1X", result.one, 240.71, 313.31}, {"2X", result.two, 481.41, 626.61}};
    // The lengths are compared twice: with the reference to two decimals, then exactly with twice
    // the deviation. Doubling is exact in binary floating point, so plain equality holds.
    for (const auto& c : cases) {
        EXPECT_NEAR(c.axes.xLength, c.x, 0.005) << c.ellipse;
        EXPECT_NEAR(c.axes.yLength, c.y, 0.005) << c.ellipse;
        EXPECT_EQ(c.axes.xLength, 2 * c.axes.sdX) << c.ellipse;
        EXPECT_EQ(c.axes.yLength, 2 * c.axes.sdY) << c.ellipse;
    }
}
