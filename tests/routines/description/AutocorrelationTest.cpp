// Moran's I, Geary's C and the Getis-Ord general G: the statistics against
// spdep (tools/verify/autocorrelation_reference.R), the reports, the shared
// weight pass, the permutation runs and their dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/SapdIterator.h"
#include "data/formats/DbfFile.h"
#include "routines/description/Autocorrelation.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// The page's record with one routine's options set.
CSpatialAutocorrelationSettings MoranSettings(bool adjusted)
{
    // The other members keep their defaults, row switches such as gearyOn included. The helpers
    // below are handed a routine definition directly, so no switch has to be on for the statistic
    // to run.
    CSpatialAutocorrelationSettings s;
    s.moranAdjusted = adjusted;
    return s;
}

CSpatialAutocorrelationSettings GearySettings(bool adjusted)
{
    // Geary's flag is separate from Moran's: a record made here leaves moranAdjusted at its
    // default, so each statistic has to be given the record made for it.
    CSpatialAutocorrelationSettings s;
    s.gearyAdjusted = adjusted;
    return s;
}

// The distance is in the page's unit, given as the page's index (0 miles, 2 feet), and not in the
// unit of the data. With runs at 0 the statistic is computed without any permutation.
CSpatialAutocorrelationSettings GetisOrdSettings(double distance, int unit, int runs)
{
    CSpatialAutocorrelationSettings s;
    s.getisOrdDistance = distance;
    // The cast does not check the index. An index the page does not have, such as 7, therefore
    // reaches the routine, and the BadUnit test depends on that.
    s.getisOrdUnit = static_cast<MeasureUnit>(unit);
    s.getisOrdRuns = runs;
    return s;
}


// The unit only names what the coordinates are in, and the scale multiplies them; neither converts
// the other. With kilometres and 0.001, the x of 15622.4 becomes 15.6224 and is read as
// kilometres.
std::unique_ptr<CPointSet> Fixture(int unit = DATA_FEET, double scale = 1.0, bool intensity = true)
{
    return FixtureSet(unit, scale, intensity);
}

// The fourth member of a record is its intensity, as in FixtureRecords. The coordinates are taken
// as they stand in the unit given.
std::unique_ptr<CPointSet> Points(const std::vector<TestRecord>& records, int unit = DATA_FEET)
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, unit, TIME_DAYS);
    // Has to be set before the point set is built from the source: without the flag the routines
    // report that they need intensities, whatever the records hold.
    source.m_hasIntensity = 1;
    return std::make_unique<CPointSet>(source);
}


bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    // The whole line has to match, so the dot leader, the padding and any trailing blanks are part
    // of what is checked.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A number as the reports print it, padded to twelve places with six decimals: 0.0986723 gives
// four blanks and 0.098672.
std::string Value(double v)
{
    return FormatStatistic("%12.6f", v);
}
} // namespace

// --- the formulas ---------------------------------------------------------------

TEST(GetisOrd, PercentileIndexesOfAHundredRuns)
{
    // Positions among the sorted runs, counted from 0. Of 100 runs, 2.5 percent is 2.5 and gives
    // position 3, 97.5 gives 98, and 99.5 stays at 99, the last position there is.
    const std::size_t expected[] = {1, 1, 3, 5, 10, 90, 95, 98, 99, 99};
    for (std::size_t k = 0; k < kGetisOrdPercents.size(); ++k)
        EXPECT_EQ(RankOf(100, kGetisOrdPercents[k], kGetisOrdRanks), expected[k]) << kGetisOrdPercents[k];
    // One run: every row shows it.
    EXPECT_EQ(RankOf(1, 5, kGetisOrdRanks), 0u);
    // The percentages are passed in tenths, 995 being 99.5. With a single run, position 0 is the
    // only one that exists, so both ends of the table must fall on it.
    EXPECT_EQ(RankOf(1, 995, kGetisOrdRanks), 0u);
}

TEST(GetisOrd, VarianceUsesThePublishedS2AndTheThreeWSquaredOfB1)
{
    // Five points, each the neighbour of every other: W = 20, S1 = 40 and
    // S2 = sum (4 + 4)^2 = 320 (row and column counts; adding the squared
    // pair terms as well would give 16 W more).
    CGetisOrdSums s;
    // Each count is the number of neighbours of one point. The weights are symmetric, so rows and
    // columns agree, and W is 5 times 4. S1 is half the sum of (1 + 1)^2 over the 20 ordered
    // pairs, which is 40.
    s.rowCounts = {4, 4, 4, 4, 4};
    s.columnCounts = {4, 4, 4, 4, 4};
    const double z[] = {1, 2, 4, 3, 7};
    // The sums of the first four powers of the intensities, from which the moments are built. Here
    // m1 is 17 and m2 is 79.
    for (double v : z) {
        s.m1 += v;
        s.m2 += v * v;
        s.m3 += v * v * v;
        s.m4 += v * v * v * v;
    }
    // The sum of z_i z_j over all ordered pairs of different points is the squared sum less the
    // sum of squares: 289 - 79 = 210. Every pair is a neighbour, so the weighted sum is the same
    // 210 and G is 210 / 210.
    s.swz = s.sz = s.m1 * s.m1 - s.m2;
    const CGetisOrdResult r = ComputeGetisOrd(s, 5);
    EXPECT_DOUBLE_EQ(r.w, 20.0);
    EXPECT_DOUBLE_EQ(r.s1, 40.0);
    EXPECT_DOUBLE_EQ(r.s2, 320.0);
    EXPECT_DOUBLE_EQ(r.g, 1.0);
    EXPECT_DOUBLE_EQ(r.expected, 1.0);
    // B1 with 3 W^2, as the original paper (and spdep without B1correct):
    // E(G^2) = 1.624716553287982 although G is certain (the erratum's 6 W^2
    // would give exactly 1). Z is 0 all the same.
    EXPECT_NEAR(r.e2, 1.624716553287982, 1e-12);
    // The variance is E(G^2) less the square of E(G), here 1.6247 - 1, so the choice made in B1
    // shows up in it directly.
    EXPECT_NEAR(r.variance, 0.624716553287982, 1e-12);
    // G equals its expectation exactly, so the numerator of Z is zero and the size of the variance
    // does not matter.
    EXPECT_EQ(r.z, 0.0);
}

TEST(Autocorrelation, NotANumberPrintsWithoutASign)
{
    // printf may write a minus sign before a NaN whose sign bit is set, and the blank flag may add
    // a place of its own. Both spellings must give the same twelve characters, while an infinity
    // keeps its sign.
    EXPECT_EQ(FormatStatistic("% 12.6f", -std::nan("")), "         nan");
    EXPECT_EQ(FormatStatistic("%12.6f", std::nan("")), "         nan");
    EXPECT_EQ(FormatStatistic("%12.6f", -INFINITY), "        -inf");
}

// --- Moran's I and Geary's C -------------------------------------------------------

namespace {
// One row of reference values. The expectation e is -1/29 in every row, because it depends on the
// number of points and not on the weights or the unit.
struct MoranCase {
    const char* name;
    int unit;
    double scale;
    bool adjusted;
    double i, e, vn, vr, zn, zr; // spdep
    // Geary's C, its variance and its Z, with the sign the routine uses: (C - 1) / sqrt(v). For
    // feet-plain that is (0.8679 - 1) / 0.13026 = -1.0141, so a C below 1 gives a negative Z.
    double c, v, zc;             // spdep
};
} // namespace

namespace {
// tools/verify/autocorrelation_reference.R: moran.test (randomisation FALSE
// and TRUE, drop.EI2) and geary.test (its deviate is -Z) on W = 1/D or
// a/(a + D), a one mile in the data unit.
const MoranCase kMoranCases[] = {
    {"feet-plain", DATA_FEET, 1.0, false, -0.025795171386542155, -0.034482758620689655, 0.010661640369781927,
     0.01097116438368481, 0.084137027355937269, 0.082941677997336857, 0.86790031943065205, 0.016968479048516939,
     -1.0140988942617197},
    {"feet-adjusted", DATA_FEET, 1.0, true, -0.021957177069790546, -0.034482758620689655, 0.0014247512774653154,
     0.0014318882111476301, 0.33183972237416709, 0.33101169804177866, 0.96747694456397249, 0.00064900107451237637,
     -1.2766405401627299},
    {"km-adjusted", DATA_KILOMETRES, 0.001, true, -0.01359661677545756, -0.034482758620689655, 0.0019172641302295916,
     0.0019407648909992184, 0.47699875941826786, 0.47410196964277834, 0.94889532136053034, 0.0014225284562870125,
     -1.3549715616655662},
    {"nmi-adjusted", DATA_NAUTICAL_MILES, 0.001, true, -0.0039070897334860209, -0.034482758620689655,
     0.002481438042415348, 0.0025240382807190189, 0.6137962752289593, 0.60859446460654953, 0.93514544923503429,
     0.0021660811671572384, -1.3934875477279041},
};

void ExpectClose(double actual, double expected, const char* what, const char* name)
{
    // The tolerance is absolute for expected values up to 1 in size and relative above that. A
    // variance of 0.0000176 is therefore compared to within 1e-9, not to within 1e-9 of itself.
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what << " " << name;
}
} // namespace

namespace {
// A statistic of the page's record on the set, on no thread, with the workers
// given.
template <class Result>
Result StatisticOf(const CRoutineDefinition<CSpatialAutocorrelationSettings, Result>& definition, const CPointSet& set,
    const CSpatialAutocorrelationSettings& settings, int workers = 2, const CRunContext& context = CRunContext())
{
    // The context is passed by address. When the default argument is used, that temporary lives
    // until the caller's full expression ends, which covers the whole call.
    return CallStatistic(
        definition, set, settings, {.context = &context, .studyArea = kBoundsArea, .workers = workers});
}

// A routine's report through the adapter, with its clock left out.
template <class Result>
std::vector<std::string> ReportOf(const CRoutineDefinition<CSpatialAutocorrelationSettings, Result>& definition,
    CPointSet& set, const CSpatialAutocorrelationSettings& settings, const CRunContext& context = CRunContext())
{
    // The settings and the context go in when the routine is made and the point set through Init,
    // both before Calculate. The lines are read only after Calculate has returned.
    auto routine = MakeRoutine(definition, settings, context);
    routine->Init(&set, nullptr, nullptr);
    routine->Calculate();
    std::vector<std::string> lines = routine->GetOutputLines();
    // The search for a digit starts at the colon, and the line is cut at the first one found: ":
    // 12:34:56" becomes ": <clock>". The dots and blanks before the clock stay, so the layout is
    // still compared. A line without a digit keeps all its text and gets the mark appended.
    for (std::string& line : lines)
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find_first_of("0123456789", line.find(':'))) + "<clock>";
    return lines;
}
} // namespace

TEST(MoranGeary, MatchSpdepForBothWeightsAndEveryUnitsScale)
{
    // Both statistics are run on the same set, each with the record of its own flag, and the case
    // name goes along so that a failure tells which weights and unit it came from.
    for (const MoranCase& c : kMoranCases) {
        auto set = Fixture(c.unit, c.scale);
        const CMoranIResult moran = StatisticOf(kMoranIRoutine, *set, MoranSettings(c.adjusted));
        EXPECT_EQ(moran.adjusted, c.adjusted);
        const CMoranResult& m = moran.moran;
        ExpectClose(m.i, c.i, "I", c.name);
        ExpectClose(m.expected, c.e, "E", c.name);
        ExpectClose(m.varianceNormal, c.vn, "VN", c.name);
        ExpectClose(m.varianceRandom, c.vr, "VR", c.name);
        ExpectClose(m.zNormal, c.zn, "ZN", c.name);
        ExpectClose(m.zRandom, c.zr, "ZR", c.name);
        // The standard error reported is the one under normality, so the reference is the root of
        // vn and not of vr.
        ExpectClose(m.seNormal, std::sqrt(c.vn), "SE", c.name);
        const CGearyCResult geary = StatisticOf(kGearyCRoutine, *set, GearySettings(c.adjusted));
        const CGearyResult& g = geary.geary;
        ExpectClose(g.c, c.c, "C", c.name);
        ExpectClose(g.variance, c.v, "V", c.name);
        ExpectClose(g.z, c.zc, "Z", c.name);
    }
}

// The golden reports of the two routines.
TEST(MoranGeary, GoldenReports)
{
    auto set = Fixture();
    // The figures hang together: (-0.025795 + 0.034483) / 0.103255 gives the normality Z of
    // 0.084137. The comparison is for the whole vector, so an added, missing or reordered line
    // fails too.
    EXPECT_EQ(ReportOf(kMoranIRoutine, *set, MoranSettings(false)),
        (std::vector<std::string> {"Spatial Autocorrelation for Point Data:", "---------------------------------------",
            "", "    Sample size .......................: 30", "    Measurement type ..................: Direct",
            "    Start time.........................: <clock>", "",
            "    Moran's \"I\" .......................:    -0.025795",
            "    Spatially random (expected) \"I\" ...:    -0.034483",
            "    Standard error of \"I\".......... ...:     0.103255",
            "    Normality significance (Z) ........:     0.084137",
            "    p-value (one tail) ....................:           n.s.",
            "    p-value (two tail) ....................:           n.s.",
            "    Randomization significance (Z) ....:     0.082942",
            "    p-value (one tail) ....................:           n.s.",
            "    p-value (two tail) ....................:           n.s.", "",
            "    End time...........................: <clock>"}));
    // The adjusted C is 1 - 0.867900 = 0.132100, and Z is -0.132100 / 0.130263 = -1.0141. The
    // p-value rows have a shorter dot leader here than in Moran's report.
    EXPECT_EQ(ReportOf(kGearyCRoutine, *set, GearySettings(false)),
        (std::vector<std::string> {"Geary's \"C\":", "------------", "", "    Sample size .......................: 30",
            "    Measurement type ..................: Direct", "    Start time.........................: <clock>", "",
            "    Geary's \"C\" .......................:     0.867900",
            "    Adjusted \"C\" ......................:     0.132100",
            "    Spatially random (expected) \"C\"....:     1.000000",
            "    Standard error of \"C\"..............:     0.130263",
            "    Normality significance (Z).........:    -1.014099",
            "    p-value (one tail) ................:           n.s.",
            "    p-value (two tail) ................:           n.s.", "",
            "    End time...........................: <clock>"}));
}

// Each statistic takes every row once, with its own weights: 1 / d, or
// a / (a + d) when adjusted (a one mile in the data unit).
TEST(MoranGeary, EachTakesEveryRowOnceWithItsOwnWeights)
{
    auto set = Fixture();
    const CMoranIResult plain = StatisticOf(kMoranIRoutine, *set, MoranSettings(false));
    const CMoranIResult adjusted = StatisticOf(kMoranIRoutine, *set, MoranSettings(true));
    const CGearyCResult geary = StatisticOf(kGearyCRoutine, *set, GearySettings(false));
    EXPECT_EQ(plain.rows, 30);
    EXPECT_EQ(adjusted.rows, 30);
    EXPECT_EQ(geary.rows, 30);
    EXPECT_FALSE(plain.adjusted);
    EXPECT_TRUE(adjusted.adjusted);
    // The sums of the weights from the row sources themselves.
    double w = 0.0, wAdjusted = 0.0;
    SapdIterator rows(*set);
    SapdAdjIterator adjustedRows(*set);
    for (int i = 0; i < 30; ++i) {
        // The cast to a reference throws std::bad_cast if a row is of another type, which fails
        // the test instead of reading a wrong object. The row itself lives to the end of the
        // statement.
        w += dynamic_cast<CSapdRow&>(*rows.MakeRow(i)).all.w;
        wAdjusted += dynamic_cast<CSapdRow&>(*adjustedRows.MakeRow(i)).all.w;
    }
    // Moran's sum holds each pair once, whereas the thirty rows meet it from both ends, hence the
    // factor 2. Geary's s0 already holds both directions and is compared as it is. The tolerance
    // is relative, since the order of adding can change the last digits.
    EXPECT_NEAR(2.0 * plain.sums.w, w, 1e-12 * w);
    EXPECT_NEAR(2.0 * adjusted.sums.w, wAdjusted, 1e-12 * wAdjusted);
    EXPECT_NEAR(geary.sums.s0, w, 1e-12 * w);
}

TEST(MoranGeary, TheSameNumbersForAnyNumberOfWorkers)
{
    auto set = Fixture();
    // One worker gives the baseline. Adding doubles in another order can change the last bits, so
    // equality with 2 and 8 workers holds only if the order of summation does not depend on which
    // worker finishes first.
    const CMoranIResult first = StatisticOf(kMoranIRoutine, *set, MoranSettings(false), 1);
    const CGearyCResult firstGeary = StatisticOf(kGearyCRoutine, *set, GearySettings(false), 1);
    for (int workers : {2, 8}) {
        const CMoranIResult moran = StatisticOf(kMoranIRoutine, *set, MoranSettings(false), workers);
        const CGearyCResult geary = StatisticOf(kGearyCRoutine, *set, GearySettings(false), workers);
        // Summed in row order: identical, not merely close.
        EXPECT_EQ(moran.sums.n, first.sums.n) << workers;
        EXPECT_EQ(moran.sums.d, first.sums.d) << workers;
        EXPECT_EQ(moran.sums.sw, first.sums.sw) << workers;
        EXPECT_EQ(geary.sums.cn, firstGeary.sums.cn) << workers;
        EXPECT_EQ(geary.sums.s0, firstGeary.sums.s0) << workers;
    }
}

TEST(MoranGeary, WithoutIntensitiesBothSkip)
{
    // The records still carry their intensities; only the flag of the source is off. What is
    // tested is that the routines go by the flag and not by the values.
    auto set = Fixture(DATA_FEET, 1.0, false);
    EXPECT_FALSE(StatisticOf(kMoranIRoutine, *set, MoranSettings(false)).hasIntensity);
    // A row count of 0 shows that the pass over the pairs was not made at all, rather than made
    // and thrown away.
    EXPECT_EQ(StatisticOf(kGearyCRoutine, *set, GearySettings(true)).rows, 0);
    EXPECT_EQ(ReportOf(kMoranIRoutine, *set, MoranSettings(false)),
        (std::vector<std::string> {
            "Skipping Spatial Autocorrelation for Point Data.", "    This statistic requires an intensities file."}));
    EXPECT_EQ(ReportOf(kGearyCRoutine, *set, GearySettings(true)),
        (std::vector<std::string> {"Skipping Geary's \"C\".", "    This statistic requires an intensities file."}));
}

TEST(MoranGeary, EqualIntensitiesPrintNanWithoutASign)
{
    // Six different places, x from 0 to 500 and y alternating between 0 and 50, all with intensity
    // 3. Every deviation from the mean is exactly 0, so both statistics come out as 0 / 0.
    std::vector<TestRecord> records;
    for (int i = 0; i < 6; ++i)
        records.push_back({i * 100.0, (i % 2) * 50.0, 1, 3.0, 0});
    auto set = Points(records);
    EXPECT_TRUE(std::isnan(StatisticOf(kMoranIRoutine, *set, MoranSettings(false)).moran.i));
    const auto moran = ReportOf(kMoranIRoutine, *set, MoranSettings(false));
    const auto geary = ReportOf(kGearyCRoutine, *set, GearySettings(false));
    EXPECT_TRUE(HasLine(moran, "    Moran's \"I\" .......................:          nan"));
    EXPECT_TRUE(HasLine(geary, "    Geary's \"C\" .......................:          nan"));
    // All lines are searched, because the NaN also passes into the figures derived from the
    // statistic, such as Z, and not only into the line of the statistic itself.
    for (const auto& lines : {moran, geary})
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("-nan"), std::string::npos) << line;
}

namespace {
// The p-value rows of a Z value (Moran's "n.s." rows run longer).
std::vector<std::string> PValueLines(double z)
{
    // The routine serves only to collect the lines: nothing is calculated on it, and the report
    // writer puts the rows straight into its output.
    CCalcThread routine;
    CReportWriter report(routine);
    PValueRows(report, NormalPValues(z), CReportStyle {39, true, "  "});
    return routine.GetOutputLines();
}
} // namespace

TEST(MoranGeary, PValueClassesAtTwoAndOneAndAHalf)
{
    // The tails at 2 are 0.0228 and 0.0455. Both lie under 0.05 and neither under 0.01, so both
    // rows print 0.05. The sign of Z must make no difference.
    for (double z : {2.0, -2.0}) {
        EXPECT_EQ(PValueLines(z),
            (std::vector<std::string> {"    p-value (one tail) ................:      0.050000",
                "    p-value (two tail) ................:      0.050000"}))
            << z;
    }
    // 1.5 is past the one-tail limit of 1.2816 but short of the two-tail limit of 1.6449, so one
    // row prints a class and the other prints n.s. with the longer dot leader.
    EXPECT_EQ(PValueLines(1.5),
        (std::vector<std::string> {"    p-value (one tail) ................:      0.100000",
            "    p-value (two tail) ....................:           n.s."}));
}

// The p-values of a normal deviate: the tails against R's pnorm (tools/verify/
// autocorrelation_reference.R, "tail" lines) and the classes the reports
// print (one tail from 1.2816, 1.6449, 2.3263, 3.0902, 3.7190; two tails
// from 1.6449, 1.96, 2.5758, 3.2905, 3.8906).
TEST(MoranGeary, NormalPValuesAreTheTailsAndTheirClasses)
{
    // A class of 0 stands for not significant. The two classes can differ for one Z: -3.8 is past
    // 3.7190, which gives 0.0001 for one tail, but short of 3.8906, which leaves two tails at
    // 0.001.
    const struct {
        double z, oneTail, twoTail, oneTailClass, twoTailClass;
    } cases[] = {
        {0, 0.5, 1, 0, 0},
        {0.5, 0.30853753872598694, 0.61707507745197387, 0, 0},
        {-1.3, 0.096800484585610344, 0.19360096917122069, 0.1, 0},
        {1.7, 0.044565462758543041, 0.089130925517086082, 0.05, 0.1},
        {2, 0.022750131948179212, 0.045500263896358424, 0.05, 0.05},
        {-2.6, 0.0046611880237187476, 0.0093223760474374952, 0.01, 0.01},
        {3.3, 0.00048342414238377744, 0.00096684828476755488, 0.001, 0.001},
        {-3.8, 7.2348043925120058e-05, 0.00014469608785024012, 0.0001, 0.001},
        {4.5, 3.3976731247300598e-06, 6.7953462494601197e-06, 0.0001, 0.0001},
        {8.25, 7.9197263146424782e-17, 1.5839452629284956e-16, 0.0001, 0.0001},
    };
    for (const auto& c : cases) {
        const CNormalPValues p = NormalPValues(c.z);
        // The tolerance is relative to the expected tail, so even the tail of 7.9e-17 at 8.25 has
        // to be right to about 13 digits. A tail taken as 1 minus the distribution function would
        // round to 0 there and fail.
        EXPECT_NEAR(p.oneTail, c.oneTail, 1e-13 * c.oneTail) << c.z;
        EXPECT_NEAR(p.twoTail, c.twoTail, 1e-13 * c.twoTail) << c.z;
        EXPECT_EQ(p.oneTailClass, c.oneTailClass) << c.z;
        EXPECT_EQ(p.twoTailClass, c.twoTailClass) << c.z;
    }
    // No p-value of a Z that is not a number, and not significant.
    const CNormalPValues none = NormalPValues(std::nan(""));
    // The tails pass the NaN on, but the classes are a plain 0, the value that the reports print
    // as n.s.
    EXPECT_TRUE(std::isnan(none.oneTail));
    EXPECT_TRUE(std::isnan(none.twoTail));
    EXPECT_EQ(none.oneTailClass, 0.0);
    EXPECT_EQ(none.twoTailClass, 0.0);
}

namespace {
// tools/verify/autocorrelation_reference.R, "moran-p" and "geary-p" lines:
// moran.test under normality and randomisation and geary.test, one tail on
// the side of Z's sign and two tails.
struct PValueCase {
    const char* name;
    int unit;
    double scale;
    bool adjusted;
    // The one-tail value lies on the side of Z's sign, so each two-tail value is twice its
    // neighbour: 0.46647 and 0.93295 in the first row.
    double pn1, pn2, pr1, pr2; // Moran: normality, randomisation
    double pc1, pc2; // Geary
    // The feet-adjusted Z of -1.2766 just misses the limit of 1.2816 and stays at 0, while the
    // -1.3550 of km-adjusted passes it and gets 0.1. These two cases pin the limit from both
    // sides.
    double pcClass1; // Geary's one-tail class (Moran's are all n.s.)
};
const PValueCase kPValueCases[] = {
    {"feet-plain", DATA_FEET, 1.0, false, 0.46647374271459091, 0.93294748542918182, 0.46694895697072708,
        0.93389791394145416, 0.15526778280501788, 0.31053556561003576, 0.0},
    {"feet-adjusted", DATA_FEET, 1.0, true, 0.37000514403580476, 0.74001028807160951, 0.37031782471689012,
        0.74063564943378024, 0.10086459119146815, 0.2017291823829363, 0.0},
    {"km-adjusted", DATA_KILOMETRES, 0.001, true, 0.31668150252002525, 0.6333630050400505, 0.31771359706013524,
        0.63542719412027049, 0.087713308896531686, 0.17542661779306337, 0.1},
    {"nmi-adjusted", DATA_NAUTICAL_MILES, 0.001, true, 0.2696749794662785, 0.53934995893255699, 0.27139663721147211,
        0.54279327442294423, 0.081736203980559766, 0.16347240796111953, 0.1},
};
} // namespace

// Every figure the two reports print is a field of the results: the
// p-values of both Moran tests and of Geary's (with the classes printed),
// Geary's adjusted C and expected C.
TEST(MoranGeary, PValuesAndAdjustedCAreFieldsOfTheResultsAndMatchSpdep)
{
    for (const PValueCase& c : kPValueCases) {
        auto set = Fixture(c.unit, c.scale);
        const CMoranResult m = StatisticOf(kMoranIRoutine, *set, MoranSettings(c.adjusted)).moran;
        ExpectClose(m.pNormal.oneTail, c.pn1, "PN1", c.name);
        ExpectClose(m.pNormal.twoTail, c.pn2, "PN2", c.name);
        ExpectClose(m.pRandom.oneTail, c.pr1, "PR1", c.name);
        ExpectClose(m.pRandom.twoTail, c.pr2, "PR2", c.name);
        // Moran's Z values here reach 0.614 at most, below the first limit of 1.2816, so no class
        // may be set under either assumption.
        for (const CNormalPValues* p : {&m.pNormal, &m.pRandom}) {
            EXPECT_EQ(p->oneTailClass, 0.0) << c.name;
            EXPECT_EQ(p->twoTailClass, 0.0) << c.name;
        }
        const CGearyResult g = StatisticOf(kGearyCRoutine, *set, GearySettings(c.adjusted)).geary;
        ExpectClose(g.p.oneTail, c.pc1, "P1", c.name);
        ExpectClose(g.p.twoTail, c.pc2, "P2", c.name);
        EXPECT_EQ(g.p.oneTailClass, c.pcClass1) << c.name;
        EXPECT_EQ(g.p.twoTailClass, 0.0) << c.name;
        // Compared exactly, since the field must be the same double as 1 - C and not a rounded
        // figure from the report.
        EXPECT_EQ(g.adjusted, 1.0 - g.c) << c.name;
        EXPECT_EQ(g.expected, 1.0) << c.name;
    }
    // The class printed is the field's: km-adjusted's one tail is 0.1.
    auto km = Fixture(DATA_KILOMETRES, 0.001);
    EXPECT_TRUE(HasLine(
        ReportOf(kGearyCRoutine, *km, GearySettings(true)), "    p-value (one tail) ................:      0.100000"));
}

// --- the Getis-Ord general G ---------------------------------------------------------

namespace {
struct GCase {
    const char* name;
    double distance;
    int unit; // page index: 0 miles, 2 feet
    // The expectation is the number of ordered pairs within the distance over n(n - 1) = 870. At
    // 4000 ft it is 90 / 870 = 0.103448, that is, 45 pairs counted from both ends.
    double g, e, v, z; // spdep globalG.test, B = 1{D <= s}
};
// tools/verify/autocorrelation_reference.R.
const GCase kGCases[] = {
    {"g-4000ft", 4000, 2, 0.098672308424024247, 0.10344827586206896, 1.7640120842156784e-05, -1.1371312093657335},
    {"g-1mile", 1, 0, 0.20285482191367699, 0.20689655172413793, 3.6750462395575278e-05, -0.66670831827594423},
    {"g-8000ft", 8000, 2, 0.39395182736161882, 0.39770114942528734, 0.00011733024154125804, -0.34613679270293157},
};

// Sets ZENTRAFEL_SEED for the test's lifetime.
struct FixedSeed {
    // The environment belongs to the whole process, so the object has to be named and must outlive
    // the calls it is meant for. An unnamed temporary would clear the variable again at the end of
    // its own statement.
    explicit FixedSeed(const char* value) { setenv("ZENTRAFEL_SEED", value, 1); }
    ~FixedSeed() { unsetenv("ZENTRAFEL_SEED"); }
};
} // namespace

TEST(GetisOrdG, MatchesSpdepAndAMileOnFeetDataIs5280Feet)
{
    auto set = Fixture();
    for (const GCase& c : kGCases) {
        // With 0 runs only the observed statistic is computed, which is why the simulated values
        // are expected to be empty below.
        const CGetisOrdGResult result = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(c.distance, c.unit, 0));
        EXPECT_EQ(result.outcome, CGetisOrdGResult::Outcome::Computed);
        EXPECT_EQ(result.sampleSize, 30);
        const CGetisOrdResult& r = result.g;
        ExpectClose(r.g, c.g, "G", c.name);
        ExpectClose(r.expected, c.e, "E", c.name);
        ExpectClose(r.variance, c.v, "V", c.name);
        ExpectClose(r.z, c.z, "Z", c.name);
        ExpectClose(r.se, std::sqrt(c.v), "SE", c.name);
        EXPECT_TRUE(result.simulation.values.empty());
    }
    // Miles on feet data: the factor that turns feet into miles.
    EXPECT_DOUBLE_EQ(StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(1, 0, 0)).unitFactor, 1.0 / 5280.0);
}

// The difference and the p-values the report prints are fields of the result
// (tools/verify/autocorrelation_reference.R, the "G-E" lines of
// globalG.test).
TEST(GetisOrdG, TheDifferenceAndThePValuesAreFieldsOfTheResultAndMatchSpdep)
{
    auto set = Fixture();
    const struct {
        const char* name;
        double distance;
        int unit;
        double difference, p1, p2;
    } cases[] = {
        {"g-4000ft", 4000, 2, -0.0047759674380447176, 0.12774171943225857, 0.25548343886451713},
        {"g-1mile", 1, 0, -0.0040417298104609423, 0.25247923220814672, 0.50495846441629344},
        {"g-8000ft", 8000, 2, -0.0037493220636685143, 0.36461995694270088, 0.72923991388540177},
    };
    for (const auto& c : cases) {
        const CGetisOrdResult r = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(c.distance, c.unit, 0)).g;
        // The difference is G less its expectation, about 0.004 in size. The fixed tolerance of
        // 1e-12 is tighter than that of ExpectClose, which would allow 1e-9 here.
        EXPECT_NEAR(r.difference, c.difference, 1e-12) << c.name;
        ExpectClose(r.p.oneTail, c.p1, "P1", c.name);
        ExpectClose(r.p.twoTail, c.p2, "P2", c.name);
        // The largest Z in size is -1.137, short of the 1.2816 that the first one-tail class
        // needs, so all three cases print n.s.
        EXPECT_EQ(r.p.oneTailClass, 0.0) << c.name;
        EXPECT_EQ(r.p.twoTailClass, 0.0) << c.name;
    }
}

// The golden report of the routine.
TEST(GetisOrdG, GoldenReport)
{
    auto set = Fixture();
    // The difference takes two lines, its label being split. Z follows from the printed figures:
    // -0.004776 / 0.004200 = -1.137.
    EXPECT_EQ(ReportOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 0)),
        (std::vector<std::string> {"Getis-Ord General G Statistics", "-------------------------------------", "",
            "    Sample size .........................:  30", "    Measurement type ....................:  Direct",
            "    Start time ..........................:  <clock>", "",
            "    Getis-Ord General \"G\" ...............:      0.098672",
            "    Spatially random (expected) \"G\" .....:      0.103448", "    Difference between \"G\" ",
            "      and expected \"G\"................:     -0.004776",
            "    Standard error of \"G\" ...............:      0.004200",
            "    Normality significance of \"G\" .......:     -1.137131",
            "    p-value (one tail)...................:      n.s.",
            "    p-value (two tail)...................:      n.s.", "",
            "    End time ............................:  <clock>"}));
}

TEST(GetisOrdG, WithoutIntensitiesOrWithAnUnknownUnitItSaysSo)
{
    auto plain = Fixture(DATA_FEET, 1.0, false);
    EXPECT_EQ(StatisticOf(kGetisOrdGRoutine, *plain, GetisOrdSettings(4000, 2, 0)).outcome,
        CGetisOrdGResult::Outcome::NoIntensity);
    // Unlike the two routines above, this one prints its heading before the message, so the
    // heading lines are part of what is expected.
    EXPECT_EQ(ReportOf(kGetisOrdGRoutine, *plain, GetisOrdSettings(4000, 2, 0)),
        (std::vector<std::string> {"Getis-Ord General G Statistics", "-------------------------------------", "",
            "    This statistic requires an intensities file."}));
    auto set = Fixture();
    EXPECT_EQ(
        StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 7, 0)).outcome, CGetisOrdGResult::Outcome::BadUnit);
    // Only the last line is compared: the error has to close the report, and it names the index
    // that was passed in.
    EXPECT_EQ(ReportOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 7, 0)).back(),
        "    Error: the distance unit 7 is not a unit of the page.");
}

TEST(GetisOrdG, EveryPairWithinGivesOneAndNoneGivesZero)
{
    auto set = Fixture();
    // Every distance of the fixture is below 30,000 ft.
    const CGetisOrdResult all = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(30000, 2, 0)).g;
    // All 870 ordered pairs count, so the numerator and the denominator of G are the same sum, and
    // the expectation is 870 / 870.
    EXPECT_DOUBLE_EQ(all.g, 1.0);
    EXPECT_DOUBLE_EQ(all.expected, 1.0);
    EXPECT_EQ(all.z, 0.0);
    // Without the coincident pair, a search distance below every distance.
    std::vector<TestRecord> records;
    // From one point to the next x grows by 107 or 86, so no two points are nearer than 86 ft, and
    // a search distance of 5 ft finds no neighbour. The intensities run from 1 to 5 and keep the
    // denominator of G above zero.
    for (int i = 0; i < 12; ++i)
        records.push_back({i * 100.0 + (i % 3) * 7.0, (i % 4) * 90.0, 1, 1.0 + i % 5, 0});
    auto spread = Points(records);
    const CGetisOrdResult none = StatisticOf(kGetisOrdGRoutine, *spread, GetisOrdSettings(5, 2, 0)).g;
    // W is 0 and so is the weighted sum. G must come out as a plain 0 and be printed as one,
    // although the set has no neighbours at all.
    EXPECT_EQ(none.g, 0.0);
    EXPECT_EQ(none.expected, 0.0);
    EXPECT_TRUE(HasLine(ReportOf(kGetisOrdGRoutine, *spread, GetisOrdSettings(5, 2, 0)),
        "    Getis-Ord General \"G\" ...............:      0.000000"));
}

TEST(GetisOrdG, ThePairAtTheSearchDistanceCounts)
{
    // The first two points are the ends of a 3-4-5 triangle, so their distance is exactly 5 and
    // rounding cannot decide the test. The other points are more than 90 ft away from them and
    // from each other.
    auto set = Points({{0, 0, 1, 1, 0}, {3, 4, 1, 2, 0}, {100, 0, 1, 3, 0}, {200, 0, 1, 4, 0}});
    const CGetisOrdResult r = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(5, 2, 0)).g;
    // Only the pair 0-1 (distance 5): 2 z0 z1 / (sum_i sum_j!=i z_i z_j).
    const double all = 10.0 * 10.0 - (1 + 4 + 9 + 16);
    // The denominator is 100 - 30 = 70, and the pair counts from both ends: G = 4 / 70. A test for
    // strictly less than the distance would give 0 instead.
    EXPECT_DOUBLE_EQ(r.g, 2.0 * 1 * 2 / all);
    EXPECT_DOUBLE_EQ(r.w, 2.0);
}

TEST(GetisOrdG, PermutationRunsCentreOnTheExpectation)
{
    // 40 points: the fixture and ten more.
    std::vector<TestRecord> records;
    for (std::size_t i = 0; i < std::size(kX); ++i)
        records.push_back({kX[i], kY[i], 1, kZ[i], 0});
    for (int i = 0; i < 10; ++i)
        records.push_back({1000.0 + i * 1500.0, 14000.0 - i * 900.0, 1, 2.0 + i * 0.7, 0});
    auto set = Points(records);
    // The check below is a statistical one, so the seed is fixed to make its outcome the same each
    // time. It has to be set before the runs are drawn.
    FixedSeed seed("12345");
    const CGetisOrdGResult result = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 999), 4);
    const std::vector<double>& g = result.simulation.values.at(0);
    ASSERT_EQ(g.size(), 999u);
    // The observed arrangement takes one pass besides the 999 permuted ones.
    EXPECT_EQ(result.passes, 1000);
    const double mean = std::accumulate(g.begin(), g.end(), 0.0) / 999.0;
    double ss = 0.0;
    for (double v : g)
        ss += (v - mean) * (v - mean);
    // The standard error of the mean: the standard deviation of the runs, with 999 - 1 in the
    // divisor, over the root of their number. Shuffling the intensities leaves the weights alone,
    // so the mean of G should lie near the expectation, here within three such errors.
    const double se = std::sqrt(ss / 998.0) / std::sqrt(999.0);
    EXPECT_LT(std::fabs(mean - result.g.expected), 3.0 * se) << mean << " vs " << result.g.expected;
    // Not all the same: the intensities did move.
    EXPECT_GT(*std::max_element(g.begin(), g.end()), *std::min_element(g.begin(), g.end()));
}

TEST(GetisOrdG, RunsGiveThePercentileTableAndDumpsThatReadBack)
{
    TestFolder folder;
    auto set = Fixture();
    FixedSeed seed("777");
    CRunContext context;
    context.dumpSimulatedData = true;
    context.dumpFolder = folder.Path();
    std::vector<double> firstRuns;
    for (int workers : {1, 8}) {
        std::vector<double> sorted
            = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 100), workers, context)
                  .simulation.values.at(0);
        // The runs are compared below before anything is sorted, so each run must give the same G
        // at the same place in the list, not merely the same set of values.
        ASSERT_EQ(sorted.size(), 100u);
        // The same seed and any number of workers: the same runs.
        if (firstRuns.empty())
            firstRuns = sorted;
        else
            EXPECT_EQ(sorted, firstRuns);
    }
    // The report's table of the same runs.
    const auto lines = ReportOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 100), context);
    std::vector<double> sorted = firstRuns;
    std::sort(sorted.begin(), sorted.end());
    auto at = std::find(lines.begin(), lines.end(), "    Percentile            G               ");
    // Stops the test if the table's heading is missing, because the lines after it are reached by
    // offsets from this position.
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "    ----------            ----            ");
    // From the heading on, the offsets are: 1 the rule, 2 the minimum, 3 to 12 the percentiles, 13
    // the maximum and 14 the end time. The trailing blanks are part of the lines, five here and
    // four after the maximum.
    EXPECT_EQ(*(at + 2), "           Min        " + Value(sorted[0]) + "     ");
    const char* labels[] = {"0.5", "1.0", "2.5", "5", "10", "90", "95", "97.5", "99", "99.5"};
    // The positions of the labels above, in the same order. 0.5 and 1.0 share position 1, and 99
    // and 99.5 share 99, so of 100 runs the last two rows show the maximum.
    const int index[] = {1, 1, 3, 5, 10, 90, 95, 98, 99, 99};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(*(at + 3 + k),
            Format("    %10s        ", labels[k]) + Value(sorted[static_cast<std::size_t>(index[k])]) + "     ");
    EXPECT_EQ(*(at + 13), "           Max        " + Value(sorted[99]) + "    ");
    // With runs, this line starts with three blanks instead of four. ReportOf does not recognise
    // it and leaves the real clock in place, so only the beginning of the line can be compared.
    EXPECT_EQ((at + 14)->rfind("   End time ............................:  ", 0), 0u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Running Simulation"), std::string::npos) << line;
    // Every run was dumped with its permuted intensities.
    for (int r : {1, 50, 100}) {
        // The files are numbered by run from 1, so the first, a middle and the last of the 100 are
        // opened.
        const std::string path = SimulatedDataPath(folder.Path(), "Getis-Ord", r);
        CDbfFile table;
        ASSERT_TRUE(table.Open(path, true)) << path;
        ASSERT_EQ(table.GetRecordCount(), 30);
        const int fx = table.FindField("X"), fy = table.FindField("Y"), ft = table.FindField("T"),
                  fi = table.FindField("I");
        ASSERT_TRUE(fx >= 0 && fy >= 0 && ft >= 0 && fi >= 0);
        std::vector<double> z;
        for (int i = 0; i < 30; ++i) {
            // Record i must still be at the place of fixture point i: the permutation moves the
            // intensities between the points and leaves the coordinates alone.
            EXPECT_NEAR(table.ReadDouble(i, fx), kX[i], 1e-6);
            EXPECT_NEAR(table.ReadDouble(i, fy), kY[i], 1e-6);
            z.push_back(table.ReadDouble(i, fi));
        }
        // Both lists are sorted before they are compared, since a permutation keeps the values and
        // changes only their order. A value drawn twice or lost would show as a difference.
        std::vector<double> expected(std::begin(kZ), std::end(kZ));
        std::sort(z.begin(), z.end());
        std::sort(expected.begin(), expected.end());
        for (std::size_t i = 0; i < z.size(); ++i)
            EXPECT_NEAR(z[i], expected[i], 1e-9);
    }
}

// The runs' table the report prints is the result's: the least and the
// largest G, and G at each percentile (its run among the sorted runs: 100
// runs put 2.5 at the 3rd from 0 and 97.5 at the 98th).
TEST(GetisOrdG, TheRunsTableIsAFieldOfTheResult)
{
    auto set = Fixture();
    FixedSeed seed("777");
    // Without runs the table is absent rather than filled with zeros, so a caller has to test for
    // it before reading it.
    EXPECT_FALSE(StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 0)).runTable);
    const CGetisOrdGResult result = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 100));
    ASSERT_TRUE(result.runTable);
    // A sorted copy, so that the table is checked against positions worked out here and not
    // against the order in which the result holds its runs.
    std::vector<double> sorted = result.simulation.values.at(0);
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 100u);
    const CGetisOrdRunTable& table = *result.runTable;
    EXPECT_EQ(table.min, sorted[0]);
    EXPECT_EQ(table.max, sorted[99]);
    const std::size_t index[] = {1, 1, 3, 5, 10, 90, 95, 98, 99, 99};
    for (std::size_t k = 0; k < std::size(index); ++k)
        EXPECT_EQ(table.percentiles[k], sorted[index[k]]) << kGetisOrdPercents[k];
}

// The runs draw from the routine's own generator, seeded from the clock and
// the routine's seed: the same seed, the same runs.
TEST(GetisOrdG, TheRunsFollowTheRoutinesSeed)
{
    auto set = Fixture();
    FixedSeed seed("31");
    // Calls the statistic itself instead of going through StatisticOf, which has no parameter for
    // the seed. With the environment variable fixed, the routine's seed is all that differs
    // between the calls.
    auto runsOf = [&](unsigned routineSeed) {
        return CallStatistic(
            GetisOrdG, *set, GetisOrdSettings(4000, 2, 20), {.studyArea = kBoundsArea, .seed = routineSeed})
            .simulation.values.at(0);
    };
    EXPECT_EQ(runsOf(5), runsOf(5));
    EXPECT_NE(runsOf(5), runsOf(6));
}

TEST(GetisOrdG, TheSameStatisticForAnyNumberOfWorkers)
{
    auto set = Fixture();
    // The variance and S2 are compared along with G, because they rest on the neighbour counts of
    // the points and would show a count lost or doubled between workers even where G agreed.
    const CGetisOrdResult first = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(8000, 2, 0), 1).g;
    for (int workers : {2, 8}) {
        const CGetisOrdResult r = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(8000, 2, 0), workers).g;
        EXPECT_EQ(r.g, first.g);
        EXPECT_EQ(r.variance, first.variance);
        EXPECT_EQ(r.s2, first.s2);
    }
}

// --- the rows and classes --------------------------------------------------------------

TEST(SpatialAutocorrelationRoutines, RowsFollowTheSwitchesAndClassesTakeTheirSettings)
{
    const auto rows = SpatialAutocorrelationRows();
    ASSERT_EQ(rows.size(), 6u);
    std::vector<int> numbers;
    for (const CRoutineRow& row : rows)
        numbers.push_back(row.number);
    // The numbers are those of the rows, not positions in the list: Moran's row is number 5 at
    // index 0, and the general G is number 8 at index 3.
    EXPECT_EQ(numbers, (std::vector<int>{5, 6, 7, 8, 9, 10}));
    CSpatialAutocorrelationSettings s;
    s.gearyOn = true;
    s.gearyAdjusted = true;
    s.getisOrdOn = true;
    s.getisOrdDistance = 2.5;
    s.getisOrdUnit = MeasureUnit::Kilometres;
    s.getisOrdRuns = 19;
    CRunContext context;
    // An empty name means that the row is not chosen. Moran's switch was left alone in this
    // record, so its row stays out while the two that were switched on give their class names.
    EXPECT_EQ(rows[0].ChosenName(s, context), "");
    EXPECT_EQ(rows[1].ChosenName(s, context), "CCalcGearyC");
    EXPECT_EQ(rows[3].ChosenName(s, context), "CCalcGetisOrdGG");
    EXPECT_EQ(rows[2].ChosenName(s, context), "");
    const auto classes = RowClasses(rows);
    ASSERT_EQ(classes.size(), 6u);
    // The classes stand in the order of the rows, so index 1 is Geary's again. The cast is
    // asserted first, because the next check reads through the pointer.
    auto geary = classes[1].create(&s, context);
    ASSERT_NE(dynamic_cast<CGearyCRoutine*>(geary.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<CGearyCRoutine*>(geary.get())->GetSettings().gearyAdjusted);
    // A class can be created although its row is off. The record has only Geary's flag set, so the
    // Moran routine must still see its own as false.
    auto moran = classes[0].create(&s, context);
    EXPECT_FALSE(dynamic_cast<CMoranIRoutine*>(moran.get())->GetSettings().moranAdjusted);
    auto getisOrd = classes[3].create(&s, context);
    ASSERT_NE(dynamic_cast<CGetisOrdGRoutine*>(getisOrd.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CGetisOrdGRoutine*>(getisOrd.get())->GetSettings().getisOrdRuns, 19);
}

TEST(GetisOrdG, ADumpThatCannotBeWrittenIsNamedOnceAndTheRunsGoOn)
{
    TestFolder folder;
    auto set = Fixture();
    CRunContext context;
    context.dumpSimulatedData = true;
    // This folder is never created under the test folder, so every attempt to write a dump fails.
    context.dumpFolder = folder / "missing/folder";
    const CGetisOrdGResult result = StatisticOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 10), 2, context);
    // The failed dumps must not cost any runs: all ten values are there, and the error stands
    // beside them in the record.
    EXPECT_EQ(result.simulation.values.at(0).size(), 10u);
    // The file named is that of run 1, even though two workers share the runs and a later one
    // could fail first in time.
    EXPECT_NE(result.simulation.record.dumpError.find(SimulatedDataPath(folder / "missing/folder", "Getis-Ord", 1)),
        std::string::npos)
        << result.simulation.record.dumpError;
    int notes = 0;
    for (const std::string& line : ReportOf(kGetisOrdGRoutine, *set, GetisOrdSettings(4000, 2, 10), context))
        if (line.find("Note: a permuted data set could not be dumped") != std::string::npos) {
            // Ten dumps fail, but the report may mention it once only, so the notes are counted
            // over the whole report and the total is checked after the loop.
            ++notes;
            EXPECT_NE(line.find(SimulatedDataPath(folder / "missing/folder", "Getis-Ord", 1)), std::string::npos) << line;
        }
    EXPECT_EQ(notes, 1);
}
