// The forecasting engine: the data store's checks, seasonal indexes, simple
// and Holt smoothing with their searched constants, and the Trigg signal.
// Expected values from tools/verify/forecast_reference.py (statsmodels).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/StringUtil.h"
#include "tests/support/TestFolder.h"

#include "platform/Executor.h"
#include "routines/hotspots/AreaForecaster.h"
#include "routines/hotspots/Deseasonalizer.h"
#include "routines/hotspots/ForecastData.h"
#include "routines/hotspots/ForecastParams.h"

namespace {
// The order gives the area numbers used below: 0 is North, 1 is South and 2 is East, as areas are
// numbered in the order their records first appear.
const char* const kAreas[3] = {"North", "South", "East"};

// The reference script's fixture: three areas, January 2001 to December 2003.
int FixtureCount(int a, int t)
{
    static const int base[3] = {20, 8, 40}, mult[3] = {1, 2, 1};
    static const int season[12] = {3, 1, 0, 2, 5, 8, 9, 7, 4, 2, 1, 2};
    // Base, season, a slow trend in whole steps and a repeatable disturbance of 0 to 6. For South
    // (a = 1) at t = 5 this is 8 + 8 * 2 + 10 / 4 + 122 % 7 = 8 + 16 + 2 + 3 = 29.
    return base[a] + season[t % 12] * mult[a] + (t * (a + 1)) / 4 + (a * 37 + t * 17) % 7;
}

std::vector<ForecastRecord> Fixture()
{
    std::vector<ForecastRecord> records;
    // Slot t counts months from January 2001, so t = 13 becomes year 2002, period 2. The tests use
    // the same numbering in SlotCell.
    for (int a = 0; a < 3; ++a)
        for (int t = 0; t < 36; ++t)
            records.push_back(ForecastRecord{kAreas[a], 0, 0, 2001 + t / 12, t % 12 + 1, FixtureCount(a, t)});
    return records;
}

// Monthly (or weekly) records of one area from (year, period) to (year, period).
std::vector<ForecastRecord> Span(int y0, int p0, int y1, int p1, int periods, int count = 5)
{
    std::vector<ForecastRecord> records;
    // Both ends are included, and a start after the end gives no records. From 2001/4 to 2002/12
    // with 12 periods there are 9 + 12 = 21 records.
    for (int y = y0, p = p0; y < y1 || (y == y1 && p <= p1);) {
        records.push_back(ForecastRecord{"A", 0, 0, y, p, count});
        if (++p > periods) {
            p = 1;
            ++y;
        }
    }
    return records;
}

// Holds the settings, the store and the workers that a forecaster needs. The constructor fills in
// settings and records, and Ready must follow before any smoothing. Forecasters are built from
// these members, so the engine has to outlive them.
struct Engine {
    CForecastParams params;
    CForecastData data;
    // The program's worker count.
    CExecutor executor;
    Engine(std::vector<ForecastRecord> records, int indexLevel, int parameterLevel, int periods = 12)
    {
        // The settings are read, changed and put back, so the fields not named here keep their
        // defaults. Level 0 means a value per area and level 1 one value for all areas, for the
        // indexes and for the smoothing constants separately.
        ForecastSettings s = params.GetSettings();
        s.indexLevel = indexLevel;
        s.parameterLevel = parameterLevel;
        params.SetSettings(s);
        data.SetPeriods(periods);
        data.SetRecords(std::move(records));
    }
    // shortSeries: the deseasonaliser alone on a series the store's check refuses.
    void Ready(bool shortSeries = false)
    {
        // The order matters: Prepare builds the area and year lists, AllocateCells makes the cells
        // for them, and AggregateCounts adds the records to those cells. A failed ASSERT leaves
        // Ready but not the calling test, which then continues with an unfinished engine.
        const bool prepared = data.Prepare();
        ASSERT_TRUE(prepared || shortSeries);
        ASSERT_TRUE(data.AllocateCells());
        ASSERT_TRUE(data.AggregateCounts());
        CDeseasonalizer d(data, executor);
        // Just one of the two index tables is computed, so a test must read the table that belongs
        // to its index level.
        ASSERT_TRUE(params.GetSettings().indexLevel == 0 ? d.ComputeDistrictIndexes() : d.ComputeJurisdictionIndexes());
    }
};
} // namespace

// ---------------------------------------------------------------- the store

TEST(ForecastData, YearsOutOfOrderGetAscendingIndexes)
{
    CForecastData data;
    data.SetPeriods(12);
    std::vector<ForecastRecord> records;
    // The records arrive out of time order on purpose. Year indexes must still ascend, because the
    // slots of a series run through the years in index order.
    for (int y : {2003, 2001, 2002})
        for (int p = 1; p <= 12; ++p)
            records.push_back(ForecastRecord{"A", 0, 0, y, p, 1});
    data.SetRecords(records);
    ASSERT_TRUE(data.Prepare());
    EXPECT_EQ(data.GetYearIndex(2001), 0);
    EXPECT_EQ(data.GetYearIndex(2002), 1);
    EXPECT_EQ(data.GetYearIndex(2003), 2);
    EXPECT_EQ(data.GetYear(2), 2003);
    EXPECT_EQ(data.GetLastYear(), 2003);
}

// The shortest accepted series is 24 months or 144 weeks. Each limit has a case exactly on it and
// another one period short, so a shift by one in the check shows up.
TEST(ForecastData, SeriesLengthsDecide)
{
    struct Case {
        int y0, p0, y1, p1, periods;
        bool ok;
    } cases[] = {
        {2001, 1, 2002, 12, 12, true},  // 24 months
        {2001, 1, 2002, 11, 12, false}, // 23 months
        {2001, 1, 2003, 52, 52, true},  // 156 weeks
        {2001, 1, 2003, 40, 52, true},  // 144 weeks
        {2001, 1, 2003, 39, 52, false}, // 143 weeks
    };
    for (const Case& c : cases) {
        CForecastData data;
        data.SetPeriods(c.periods);
        data.SetRecords(Span(c.y0, c.p0, c.y1, c.p1, c.periods));
        EXPECT_EQ(data.Prepare(), c.ok) << c.y1 << "/" << c.p1;
    }
}

// The first set has 24 records, enough by number alone, but 2002 is absent between its two years.
// The second has no gap but only 12 months.
TEST(ForecastData, AMissingYearOrASingleYearFails)
{
    CForecastData data;
    data.SetPeriods(12);
    auto records = Span(2001, 1, 2001, 12, 12);
    auto later = Span(2003, 1, 2003, 12, 12);
    records.insert(records.end(), later.begin(), later.end());
    data.SetRecords(records);
    EXPECT_FALSE(data.Prepare());
    CForecastData single;
    single.SetPeriods(12);
    single.SetRecords(Span(2001, 1, 2001, 12, 12));
    EXPECT_FALSE(single.Prepare());
}

TEST(ForecastData, CountsPoolPerCellAndNamesKeepTheirCase)
{
    CForecastData data;
    data.SetPeriods(12);
    // Each month of A starts with a count of 2. The extra record of 5 in 2001/3 must be added to
    // it, giving 7, while the lower-case "a" must open an area of its own.
    auto records = Span(2001, 1, 2002, 12, 12, 2);
    records.push_back(ForecastRecord{"A", 0, 0, 2001, 3, 5});
    records.push_back(ForecastRecord{"a", 0, 0, 2002, 4, 7});
    data.SetRecords(records);
    ASSERT_TRUE(data.Prepare());
    ASSERT_TRUE(data.AllocateCells());
    ASSERT_TRUE(data.AggregateCounts());
    EXPECT_EQ(data.GetAreaCount(), 2);
    EXPECT_EQ(data.GetAreaIndex("a"), 1);
    // Cell takes the area index, the year index and the period, where the first two start at 0 and
    // the period at 1.
    EXPECT_DOUBLE_EQ(data.Cell(0, 0, 3).count, 7.0);
    // The second area has a record in one period only.
    EXPECT_DOUBLE_EQ(data.Cell(1, 1, 4).count, 7.0);
    EXPECT_DOUBLE_EQ(data.Cell(1, 1, 5).count, 0.0);
    // Nothing has computed a tracking signal yet, so this is the value a cell holds until then.
    EXPECT_EQ(data.Cell(1, 1, 5).signalTrip, 32);
}

TEST(ForecastData, APeriodOutsideTheYearIsFoundAndNeverWritten)
{
    CForecastData data;
    data.SetPeriods(12);
    auto records = Span(2001, 1, 2002, 12, 12);
    records.insert(records.begin() + 3, ForecastRecord{"A", 0, 0, 2001, 13, 4});
    data.SetRecords(records);
    // The result is the position in the record list: inserting before element 3 makes the bad
    // record number 3. The fallback of 99 turns a missing result into a failed comparison instead
    // of an access to an empty optional.
    ASSERT_EQ(data.FindPeriodOutsideYear().value_or(99), 3u);
    data.SetRecords(Span(2001, 1, 2002, 12, 12));
    EXPECT_FALSE(data.FindPeriodOutsideYear().has_value());
}

TEST(ForecastData, ARecordOutsideTheListsStopsTheCopyAndWritesNothing)
{
    // The lists come from the records given before Prepare; records of an
    // area or a year not listed are refused (the routine's "error copying
    // the raw data. ").
    const struct {
        ForecastRecord stranger;
    } cases[] = {{ForecastRecord{"B", 0, 0, 2002, 5, 9}}, {ForecastRecord{"A", 0, 0, 2004, 5, 9}},
                 {ForecastRecord{"A", 0, 0, 2002, 0, 9}}};
    for (const auto& c : cases) {
        CForecastData data;
        data.SetPeriods(12);
        data.SetRecords(Span(2001, 1, 2002, 12, 12));
        ASSERT_TRUE(data.Prepare());
        ASSERT_TRUE(data.AllocateCells());
        auto records = Span(2001, 1, 2002, 12, 12);
        // The stranger comes last, after 24 records that fit. Counts that are still 0 afterwards
        // show that a refusal leaves no partial sums behind, even from records read earlier.
        records.push_back(c.stranger);
        data.SetRecords(records);
        EXPECT_FALSE(data.AggregateCounts()) << c.stranger.area << c.stranger.year;
        for (const ForecastCell& cell : data.GetCells())
            EXPECT_DOUBLE_EQ(cell.count, 0.0);
    }
}

// ---------------------------------------------------------------- seasonal ratios

TEST(Deseasonalizer, WindowsOfTwoYearsOfMonths)
{
    // A series of n months gives n - 12 ratios. From January there are 24 months and 12 ratios, in
    // slots 5 to 16; from April there are 21 months and 9 ratios, in slots 8 to 16.
    struct Case {
        int p0, firstRatio;
    } cases[] = {{1, 5}, {4, 8}};
    for (const Case& c : cases) {
        Engine e(Span(2001, c.p0, 2002, 12, 12), 1, 1);
        // The April series has 21 months, below the limit of 24, so Prepare refuses it and Ready
        // has to be told to go on.
        e.Ready(c.p0 != 1);
        // Stops here if Ready gave up early, because its own failed assertions do not end this
        // test and SlotCell would be read without cells.
        ASSERT_FALSE(e.data.GetCells().empty());
        for (int t = 0; t < 24; ++t) {
            const ForecastCell& cell = e.data.SlotCell(0, t);
            // Constant counts make each moving average equal the count, so the ratio is exactly 1.
            // The value -1 marks a slot without a ratio, which a real ratio of counts cannot take.
            if (t >= c.firstRatio && t <= 16)
                EXPECT_DOUBLE_EQ(cell.seasonalRatio, 1.0) << t;
            else
                EXPECT_DOUBLE_EQ(cell.seasonalRatio, -1.0) << t;
        }
        // The moving averages begin one slot before the first ratio: slot 4 for the January series
        // and slot 7 for the April one.
        EXPECT_DOUBLE_EQ(e.data.SlotCell(0, c.firstRatio - 1 + 0).movingAverage, 5.0);
    }
}

TEST(Deseasonalizer, FixtureMatchesStatsmodels)
{
    // The 36 months give 24 ratios, in slots 5 to 28; the five slots before them and the seven
    // after them keep the marker -1.
    const double north[36] = {-1, -1, -1, -1, -1, 1.0746268656716418, 1.2035398230088497, 0.98969072164948457,
                              1.023529411764706, 1.0465116279069768, 0.86206896551724144, 0.98863636363636365,
                              0.91011235955056191, 0.93333333333333335, 0.76560332871012482, 0.93074792243767313,
                              1.1506849315068493, 1.1056910569105689, 1.222520107238606, 1.0185676392572944,
                              1.0393700787401574, 0.84927916120576674, 0.91099476439790583, 1.0259067357512952,
                              0.9538461538461539, 0.97461928934010145, 0.81407035175879405, 0.95522388059701491,
                              0.95403726708074543, -1, -1, -1, -1, -1, -1, -1};
    const double jurisdiction[12] = {0.9806986693762989, 0.8950345690136956, 0.82530554532266132,
                                     0.94505170722769516, 1.0438865015668199, 1.1936723293589653,
                                     1.249620745038426, 1.1094485211225467, 1.0429104557505822,
                                     0.90407197399220118, 0.89801050081707201, 0.91228848141303609};
    const double south[12] = {0.96295563131972117, 0.79794977578011372, 0.7182551343615019, 0.94829147541742886,
                              1.0321720222559994, 1.3598238560464846, 1.4560474578813274, 1.2274609197193225,
                              1.119379994720838, 0.78271144981717955, 0.84162801714572266, 0.75332426553435827};
    Engine e(Fixture(), 1, 1);
    e.Ready();
    for (int t = 0; t < 36; ++t)
        EXPECT_NEAR(e.data.SlotCell(0, t).seasonalRatio, north[t], 1e-12) << t;
    double sum = 0.0;
    for (int p = 0; p < 12; ++p) {
        EXPECT_NEAR((*e.data.GetJurisdictionIndexes())[p], jurisdiction[p], 1e-12) << p;
        sum += (*e.data.GetJurisdictionIndexes())[p];
    }
    // The twelve indexes are scaled to average 1, so dividing by them takes out the season without
    // moving the overall level.
    EXPECT_NEAR(sum, 12.0, 1e-12);
    // A second engine is needed because Ready fills the table of one level only. Row 1 of the
    // district table is South.
    Engine d(Fixture(), 0, 0);
    d.Ready();
    for (int p = 0; p < 12; ++p)
        EXPECT_NEAR((*d.data.GetDistrictIndexes())[1][p], south[p], 1e-12) << p;
}

TEST(Deseasonalizer, AreasWithoutEventsGetIndexesOfOne)
{
    // With counts of 0 the moving average is 0 as well, and a ratio would be 0 / 0. The ratio is
    // set to 0 and the indexes fall back to 1, so later divisions by an index stay defined.
    auto records = Span(2001, 1, 2002, 12, 12, 0);
    Engine e(records, 1, 1);
    e.Ready();
    for (double index : *e.data.GetJurisdictionIndexes())
        EXPECT_DOUBLE_EQ(index, 1.0);
    EXPECT_DOUBLE_EQ(e.data.SlotCell(0, 10).seasonalRatio, 0.0);
    auto mixed = Fixture();
    // Appended after the fixture, so Quiet becomes area 3. The other areas do have events, which
    // shows that the fallback works per area.
    for (int t = 0; t < 36; ++t)
        mixed.push_back(ForecastRecord{"Quiet", 0, 0, 2001 + t / 12, t % 12 + 1, 0});
    Engine d(mixed, 0, 0);
    d.Ready();
    for (double index : (*d.data.GetDistrictIndexes())[3])
        EXPECT_DOUBLE_EQ(index, 1.0);
}

// ---------------------------------------------------------------- smoothing

TEST(SimpleSmoothing, OneAlphaForAllMatchesTheReference)
{
    const double smoothed[36] = {
        24.788220039952691, 26.004052068824777, 29.303711196862189, 26.958745985041006, 28.601527434608798,
        26.520126145035007, 26.933003513569027, 25.915859834501596, 27.050422517975182, 30.730088258989902,
        28.995626170687117, 30.671164743208237, 28.78730140289565,  30.285145289475913, 28.835138057891996,
        29.310860313835615, 31.841473687493405, 29.826706669014381, 30.176218435579017, 29.376382721744733,
        30.735883891379267, 30.213280883171549, 31.461477759094361, 34.288252175113669, 32.681371265378175,
        34.524233909942865, 33.438787409052971, 33.691863638682698, 31.869549626407167, 31.848539067405419,
        32.905534107353667, 32.631345908893735, 34.339121384745702, 34.309231780758104, 35.772432656863572,
        34.039574036814457};
    Engine e(Fixture(), 1, 1);
    e.Ready();
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothSimple());
    const ForecastResults r = e.params.GetResults();
    // The search runs over hundredths, and the result must be the grid value itself, hence the
    // tight comparison here against the looser ones for sums.
    EXPECT_DOUBLE_EQ(r.simpleAlpha, 0.6);
    EXPECT_NEAR(r.sse, 1721.8973192023122, 1e-8);
    // The mean divides by all 108 cells, 3 areas of 36 months, including the first months:
    // 1721.897 / 108 = 15.943.
    EXPECT_NEAR(r.mse, 15.943493696317706, 1e-10);
    for (int t = 0; t < 36; ++t)
        EXPECT_NEAR(e.data.SlotCell(0, t).smoothed, smoothed[t], 1e-10) << t;
    // The last period of the year is forecast with January's index.
    const double jan = (*e.data.GetJurisdictionIndexes())[0];
    // The smoothed level of December 2003 times the January index: 34.0396 * 0.98070 = 33.3826.
    EXPECT_NEAR(e.data.SlotCell(0, 35).forecast, 33.38256496403995, 1e-10);
    EXPECT_NEAR(e.data.SlotCell(0, 35).forecast, smoothed[35] * jan, 1e-12);
    EXPECT_NEAR(e.data.SlotCell(2, 35).reseasonalised, 70.288049391820337, 1e-10);
    // No forecast comes before the first month, so it adds no error to the sum.
    EXPECT_DOUBLE_EQ(e.data.SlotCell(0, 0).squaredError, 0.0);
}

TEST(SimpleSmoothing, OneAlphaPerArea)
{
    Engine e(Fixture(), 0, 0);
    e.Ready();
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothSimple());
    const ForecastResults r = e.params.GetResults();
    const double alphas[3] = {0.27, 0.64, 0.64};
    const double sse[3] = {179.66102279453509, 296.32105508627058, 252.64373455421412};
    for (int a = 0; a < 3; ++a) {
        EXPECT_DOUBLE_EQ((*r.areaSimpleAlphas)[a], alphas[a]) << a;
        EXPECT_NEAR((*r.areaSse)[a], sse[a], 1e-9) << a;
    }
    // The total is the plain sum of the areas: 179.66 + 296.32 + 252.64 = 728.63, rounded from the
    // full values. Here both the indexes and the alphas belong to the single area.
    EXPECT_NEAR(r.sse, sse[0] + sse[1] + sse[2], 1e-9);
}

TEST(HoltSmoothing, OnePairForAllMatchesTheReference)
{
    // After Holt smoothing the field smoothed holds the forecast made for that slot from the slot
    // before, not the updated level. In slot 35 it is 36.25, while the level after that month is
    // 34.27.
    const double forecasts[36] = {
        25.413758649861123, 25.280695527478713, 26.526904884666649, 29.980459164534206, 27.630358211741328,
        29.277720595853548, 27.113527287769081, 27.454241982035985, 26.352881971797018, 27.468522801445939,
        31.300311726785193, 29.59593643390761,  31.304583040666738, 29.360046414797161, 30.844750083071091,
        29.333125777594262, 29.761928389606215, 32.372394903120309, 30.328458146727865, 30.62946486624686,
        29.76566264370198,  31.129378656478508, 30.595108844754279, 31.869135905672564, 34.832539664028012,
        33.241497289297619, 35.122258442091969, 34.015944070009901, 34.23265591202577,  32.303361764993056,
        32.191871053832585, 33.244011226450688, 32.961859725967024, 34.722396084034933, 34.727768115429754,
        36.252054086149975};
    const double trigg[36] = {
        1, 0.56679282862710856, 1.7429576789083097, 1.4058939012750151, 0.64831022614500899, 1.519544632946862,
        0.13343262193496924, 0.92567099469574432, 0.49801692334025965, 1.7508285592706188, 0.83513706638042362,
        0.58896202245574925, 1.1262232816597453, 0.46438390903727156, 0.79557381103488967, 0.018512732635528557,
        1.4053306570264263, 1.3466872578352542, 0.12004127325660179, 0.76764976995142464, 0.68675366728748377,
        0.4094025215416669, 0.63118716318903689, 1.5783048718925545, 1.0129678989618158, 0.73459594614880519,
        0.68470230837664336, 0.14505334721564739, 1.4883184496510935, 0.41710047609073136, 0.7617997471975787,
        0.35375371452636079, 1.1846539928907032, 0.07187772756280876, 0.94048544978251247, 1.3519787548041156};
    // The trigg value carries no sign; the direction is in the trip. At a threshold of 1.5, slot 2
    // with 1.743 trips as 1, slot 5 with 1.520 as -1, and slot 28 with 1.488 stays at 0.
    const int trips[36] = {0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Engine e(Fixture(), 1, 1);
    e.Ready();
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothHolt());
    const ForecastResults r = e.params.GetResults();
    EXPECT_DOUBLE_EQ(r.holtAlpha, 0.59);
    EXPECT_DOUBLE_EQ(r.holtGamma, 0.06);
    EXPECT_NEAR(r.sse, 1732.0151495232201, 1e-8);
    EXPECT_NEAR(r.mse, 16.037177310400185, 1e-10);
    for (int t = 0; t < 36; ++t)
        EXPECT_NEAR(e.data.SlotCell(0, t).smoothed, forecasts[t], 1e-10) << t;
    // North has 30 events in December 2003, or 30 / 0.91229 = 32.884 without the season. The level
    // is 0.59 * 32.884 + 0.41 * 36.252 = 34.265, and the next forecast is (34.265 + 0.213) *
    // 0.98070 = 33.813.
    const ForecastCell& last = e.data.SlotCell(0, 35);
    EXPECT_NEAR(last.holtLevel, 34.265099799822693, 1e-10);
    EXPECT_NEAR(last.holtTrend, 0.21319095615981826, 1e-10);
    // The next period's forecast: the last level and trend, January's index.
    EXPECT_NEAR(last.forecast, 33.812813866761196, 1e-10);
    EXPECT_NEAR(e.data.SlotCell(2, 35).forecast, 76.861081348399125, 1e-10);

    // Needs the smoothed cells from SmoothHolt. The arguments are the two smoothing constants of
    // the signal and then its threshold.
    ASSERT_TRUE(f.ComputeTrackingSignal(0.9, 0.15, 1.5));
    for (int t = 0; t < 36; ++t) {
        EXPECT_NEAR(e.data.SlotCell(0, t).trigg, trigg[t], 1e-10) << t;
        EXPECT_EQ(e.data.SlotCell(0, t).signalTrip, trips[t]) << t;
    }
    // A value equal to the threshold does not trip.
    ASSERT_TRUE(f.ComputeTrackingSignal(0.9, 0.15, e.data.SlotCell(0, 2).trigg));
    // The second pass works on the same smoothed cells and must overwrite the trip of 1 that slot
    // 2 got at the threshold of 1.5.
    EXPECT_EQ(e.data.SlotCell(0, 2).signalTrip, 0);
}

TEST(HoltSmoothing, OnePairPerArea)
{
    Engine e(Fixture(), 0, 0);
    e.Ready();
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothHolt());
    const ForecastResults r = e.params.GetResults();
    const double alphas[3] = {0.09, 0.46, 0.14}, gammas[3] = {0.99, 0.06, 0.37};
    double total = 0.0;
    for (int a = 0; a < 3; ++a) {
        EXPECT_DOUBLE_EQ((*r.areaHoltAlphas)[a], alphas[a]) << a;
        EXPECT_DOUBLE_EQ((*r.areaHoltGammas)[a], gammas[a]) << a;
        // The errors are added up again from the cells and compared with the reported sums. They
        // agree only if the cells hold the run with the chosen constants, not one left over from
        // another trial of the search.
        double area = 0.0;
        for (int t = 0; t < 36; ++t)
            area += e.data.SlotCell(a, t).squaredError;
        EXPECT_NEAR((*r.areaSse)[a], area, 1e-9);
        total += area;
    }
    EXPECT_NEAR(r.sse, total, 1e-9);
}

TEST(Smoothing, AConstantSeriesKeepsTheSmallestConstants)
{
    // Every trial fits a constant series with an error of 0, so all constants tie. The search must
    // keep the first of equal results, which is the smallest pair, 0.01 and 0.01.
    for (int level : {1, 0}) {
        // A power of two: alpha x c + (1 - alpha) x c is exactly c for every alpha.
        Engine e(Span(2001, 1, 2003, 12, 12, 4), level, level);
        e.Ready();
        CAreaForecaster f(e.params, e.data, e.executor);
        ASSERT_TRUE(f.SmoothSimple());
        ForecastResults r = e.params.GetResults();
        // The level decides where the result is stored: a single field for all areas, or a vector
        // with an entry per area.
        EXPECT_DOUBLE_EQ(level ? r.simpleAlpha : (*r.areaSimpleAlphas)[0], 0.01);
        EXPECT_DOUBLE_EQ(r.sse, 0.0);
        ASSERT_TRUE(f.SmoothHolt());
        r = e.params.GetResults();
        EXPECT_DOUBLE_EQ(level ? r.holtAlpha : (*r.areaHoltAlphas)[0], 0.01);
        EXPECT_DOUBLE_EQ(level ? r.holtGamma : (*r.areaHoltGammas)[0], 0.01);
        for (int t = 0; t < 36; ++t)
            EXPECT_DOUBLE_EQ(e.data.SlotCell(0, t).holtTrend, 0.0);
        // Counts equal their reseasonalised values: M becomes 0.001, nothing trips.
        ASSERT_TRUE(f.ComputeTrackingSignal(0.9, 0.15, 1.5));
        for (int t = 0; t < 36; ++t) {
            // The floor under the divisor gives 0 / 0.001 = 0 where equal counts and forecasts
            // would otherwise give 0 / 0.
            EXPECT_DOUBLE_EQ(e.data.SlotCell(0, t).trigg, 0.0);
            EXPECT_EQ(e.data.SlotCell(0, t).signalTrip, 0);
        }
    }
}

TEST(Smoothing, AZeroIndexGivesZeroDeseasonalisedAndReseasonalisedValues)
{
    // February never has an event in any area: its index is 0.
    auto records = Fixture();
    for (ForecastRecord& r : records)
        if (r.period == 2)
            r.count = 0;
    Engine e(records, 1, 1);
    e.Ready();
    EXPECT_DOUBLE_EQ((*e.data.GetJurisdictionIndexes())[1], 0.0);
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothSimple());
    // Slot 13 is February 2002, where both the count and the index are 0. The division is replaced
    // by 0, so no NaN gets into the smoothing that carries each value on to the next month.
    EXPECT_DOUBLE_EQ(e.data.SlotCell(0, 13).deseasonalised, 0.0);
    EXPECT_DOUBLE_EQ(e.data.SlotCell(0, 13).reseasonalised, 0.0);
    // Slot 12 is January 2002, and its forecast is for the following month, so the February index
    // of 0 makes it 0.
    EXPECT_DOUBLE_EQ(e.data.SlotCell(0, 12).forecast, 0.0);
}

namespace {
// A serial search written out plainly: the parallel one must give the same bits.
std::vector<ForecastRecord> ManyAreas(int areas)
{
    std::vector<ForecastRecord> records;
    unsigned state = 12345;
    for (int a = 0; a < areas; ++a)
        for (int t = 0; t < 48; ++t) {
            // Unsigned arithmetic wraps by definition, so two calls give the same records, as the
            // comparison below needs. Area 4 at t = 14 gets 10 + 4 + 2 * 1 = 16 plus a disturbance
            // of 0 to 8.
            state = state * 1103515245u + 12345u;
            records.push_back(ForecastRecord{"Area" + std::to_string(a), 0, 0, 2001 + t / 12, t % 12 + 1,
                                             static_cast<int>(10 + a % 7 + (t % 12) * (a % 3) + (state >> 16) % 9)});
        }
    return records;
}
} // namespace

TEST(Smoothing, ParallelSearchesEqualTheSerialOnesBitForBit)
{
    for (int level : {1, 0})
        for (bool holt : {false, true}) {
            Engine one(ManyAreas(23), level, level), many(ManyAreas(23), level, level);
            one.Ready();
            many.Ready();
            // The 23 areas do not divide evenly among 7 workers, so the shares are unequal.
            // Neither the split nor the order in which workers finish may affect a sum, since
            // floating-point addition depends on its order.
            CExecutor oneWorker(1), sevenWorkers(7);
            CAreaForecaster serial(one.params, one.data, oneWorker), parallel(many.params, many.data, sevenWorkers);
            ASSERT_TRUE(holt ? serial.SmoothHolt() : serial.SmoothSimple());
            ASSERT_TRUE(holt ? parallel.SmoothHolt() : parallel.SmoothSimple());
            ASSERT_EQ(one.data.GetCells().size(), many.data.GetCells().size());
            // Whole cells are compared as bytes, stricter than ==: 0.0 and -0.0 differ, and any
            // padding inside ForecastCell would count as well.
            for (std::size_t i = 0; i < one.data.GetCells().size(); ++i)
                ASSERT_EQ(std::memcmp(&one.data.GetCells()[i], &many.data.GetCells()[i], sizeof(ForecastCell)), 0) << i;
            const double a = one.params.GetResults().sse, b = many.params.GetResults().sse;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(double)), 0);
        }
}

TEST(Smoothing, HoltKernelEqualsTheScalarRecurrence)
{
    const double d[9] = {3.5, 4.25, 2.0, 6.5, 5.0, 4.75, 7.0, 6.0, 5.5};
    // One call handles a single alpha with a list of gammas and returns a sum for each. Eleven is
    // no multiple of 2, 4 or 8, so a kernel working in blocks must also get its remainder right.
    const double gammas[11] = {0.01, 0.07, 0.13, 0.29, 0.33, 0.5, 0.61, 0.77, 0.89, 0.97, 1.0};
    double sse[11] = {};
    // The starting level is 16.25 / 4 = 4.0625 and the starting trend 1.25 / 4 = 0.3125. Both
    // sides get the same values.
    const double l0 = (d[0] + d[1] + d[2] + d[3]) / 4, b0 = (d[5] - d[0]) / 4;
    CAreaForecaster::HoltSse(d, 9, l0, b0, 0.37, gammas, 11, sse);
    for (int j = 0; j < 11; ++j) {
        const double a = 0.37, g = gammas[j];
        // The first value updates level and trend but adds no error: 0.37 * 3.5 + 0.63 * 4.375 =
        // 4.05125. The sum starts with the second value.
        double level = a * d[0] + (1.0 - a) * (l0 + b0);
        double trend = g * (level - l0) + (1.0 - g) * b0, sum = 0.0;
        for (int t = 1; t < 9; ++t) {
            const double f = level + trend;
            sum += (d[t] - f) * (d[t] - f);
            // The form of the expression matters for the byte comparison. Writing f + a * (d[t] -
            // f) is equal in algebra but can round differently in the last bit.
            const double next = a * d[t] + (1.0 - a) * f;
            trend = g * (next - level) + (1.0 - g) * trend;
            level = next;
        }
        EXPECT_EQ(std::memcmp(&sum, &sse[j], sizeof(double)), 0) << j;
    }
}

// ---------------------------------------------------------------- reports

TEST(ForecastReport, LevelWordsAndDistrictLines)
{
    Engine e(Fixture(), 0, 0);
    e.Ready();
    CAreaForecaster f(e.params, e.data, e.executor);
    ASSERT_TRUE(f.SmoothSimple());
    CForecastReport report(e.data, e.params);
    // The tests address report lines by position, so adding or removing a line above moves the
    // later ones and breaks these checks.
    auto lines = report.SimpleReportLines();
    EXPECT_EQ(lines[0], "Simple Exponential Smoothing Results");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[4], "Deseasonalization Level: District");
    EXPECT_EQ(lines[7], "Results by District:");
    EXPECT_EQ(lines[8], "District: North Optimum Alpha: 0.27 SSE: 179.66");

    Engine j(Fixture(), 1, 1);
    j.Ready();
    ForecastSettings s = j.params.GetSettings();
    // These settings alone bring the Trigg lines into the report; no tracking signal is computed
    // in this test.
    s.trigg = 1;
    s.triggAlpha = 0.9;
    s.triggBeta = 0.15;
    s.triggThreshold = 1.5;
    j.params.SetSettings(s);
    CAreaForecaster h(j.params, j.data, j.executor);
    ASSERT_TRUE(h.SmoothHolt());
    CForecastReport holt(j.data, j.params);
    lines = holt.HoltReportLines();
    EXPECT_EQ(lines[4], "Deseasonalization Level: Jurisdiction");
    EXPECT_EQ(lines[5], "Optimum Sum of Squared Errors: 1732.02");
    EXPECT_EQ(lines[7], "Trigg Alpha : 0.90");
    EXPECT_EQ(lines[10], "Optimum Holt Alpha: 0.59");
    EXPECT_EQ(lines[11], "Optimum Holt Gamma: 0.06");
    EXPECT_EQ(CForecastReport(j.data, j.params).SimpleReportLines()[4], "Deseasonalization Level: Jursdiction");
}

namespace {
// Splits at commas with no regard for quotes, which suits the plain fixture names. An empty field
// at the end of a row is dropped by getline, so such a row fails the tests on the number of
// fields.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    // Binary mode keeps the carriage returns on all platforms, so they are removed here by hand;
    // otherwise the last field of a row would not match.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Gives -1 for an unknown name, which the caller must check before using it as an index into the
// fixture.
int AreaIndex(const std::string& name)
{
    for (int a = 0; a < 3; ++a)
        if (name == kAreas[a])
            return a;
    return -1;
}
} // namespace

// The three exports: their headers, one row per area and period of the
// observed range, the counts of the fixture, the Trigg columns when asked.
TEST(ForecastReport, TheThreeCsvExports)
{
    TestFolder folder;
    Engine e(Fixture(), 0, 0);
    e.Ready();
    ForecastSettings s = e.params.GetSettings();
    s.trigg = 1;
    s.triggAlpha = 0.9;
    s.triggBeta = 0.15;
    s.triggThreshold = 1.5;
    s.outputFileName = folder / "seasonal.csv";
    e.params.SetSettings(s);
    // One report serves all three exports. It follows the current settings of the engine, so each
    // new file name has to be stored with SetSettings before the next write.
    CForecastReport report(e.data, e.params);
    ASSERT_TRUE(report.WriteSeasonalCsv());
    auto rows = ReadCsv(s.outputFileName);
    ASSERT_EQ(rows.size(), 1u + 3 * 36);
    EXPECT_EQ(rows[0].size(), 8u);
    EXPECT_EQ(rows[0][3], "Crimecount");
    EXPECT_EQ(rows[0][7], "Seasonal Observation");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 8u) << r;
        const int a = AreaIndex(rows[r][0]);
        ASSERT_GE(a, 0) << rows[r][0];
        // Turns year and period back into the slot: 2002, period 3 gives 12 + 3 - 1 = 14. The rows
        // can then be checked in whatever order they were written.
        const int t = (std::stoi(rows[r][1]) - 2001) * 12 + std::stoi(rows[r][2]) - 1;
        EXPECT_EQ(rows[r][3], Format("%.2f", static_cast<double>(FixtureCount(a, t)))) << r;
    }

    // The seasonal export needs just the indexes, but the simple one needs smoothed cells, so the
    // smoothing has to run first.
    CAreaForecaster simple(e.params, e.data, e.executor);
    ASSERT_TRUE(simple.SmoothSimple());
    s.outputFileName = folder / "simple.csv";
    e.params.SetSettings(s);
    ASSERT_TRUE(report.WriteSimpleCsv());
    rows = ReadCsv(s.outputFileName);
    ASSERT_EQ(rows.size(), 1u + 3 * 36);
    EXPECT_EQ(rows[0].size(), 11u);
    EXPECT_EQ(rows[0][7], "Reseaonalized Crimecount");
    EXPECT_EQ(rows[0][9], "Trigg Value");
    EXPECT_EQ(rows[0][10], "Signal Trip");
    for (std::size_t r = 1; r < rows.size(); ++r)
        ASSERT_EQ(rows[r].size(), 11u) << r;

    CAreaForecaster holt(e.params, e.data, e.executor);
    // Runs on the same cells and replaces the simple results there, which is why the simple export
    // was written and read before this.
    ASSERT_TRUE(holt.SmoothHolt());
    s.outputFileName = folder / "holt.csv";
    // Switches the Trigg columns off and the coordinates on, so a coordinate becomes the first
    // column and the forecast the last.
    s.trigg = 0;
    s.withCoordinates = 1;
    e.params.SetSettings(s);
    ASSERT_TRUE(report.WriteHoltCsv());
    rows = ReadCsv(s.outputFileName);
    ASSERT_EQ(rows.size(), 1u + 3 * 36);
    EXPECT_EQ(rows[0].size(), 13u);
    EXPECT_EQ(rows[0][0], "XCoord");
    EXPECT_EQ(rows[0][7], "Smoothed S");
    EXPECT_EQ(rows[0][12], "One Step Ahead Forecast");
    for (std::size_t r = 1; r < rows.size(); ++r)
        ASSERT_EQ(rows[r].size(), 13u) << r;

    // A folder in the way: false, and nothing is left beside it.
    std::filesystem::create_directories(folder / "taken.csv");
    s.outputFileName = folder / "taken.csv";
    e.params.SetSettings(s);
    // Apart from the path, the settings equal those of the successful write above, so the failure
    // can come only from the folder.
    EXPECT_FALSE(report.WriteHoltCsv());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.csv"));
}
