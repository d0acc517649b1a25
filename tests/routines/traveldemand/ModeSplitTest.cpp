// The mode split against tools/verify/mode_split_reference.py, as the
// statistic and as the run controller runs it (rows on row workers while the
// routine builds the modes' networks): its tables and layers, its set-up
// failures, its golden pages, and the external impedance and threshold of
// each network measure.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "routines/common/DecayFunction.h"
#include "routines/traveldemand/CalcModeSplit.h"
#include "routines/traveldemand/ModeSplitSettings.h"
#include "routines/traveldemand/ODModelSettings.h"
#include "routines/traveldemand/WorksheetSettings.h"
#include "tests/routines/traveldemand/ZoneRunSupport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TableTestUtil.h"

namespace {

struct Zone {
    double x, y;
    const char* id;
};

// Feet. The external zone is the last origin; "external" elsewhere is an
// ordinary zone; Z1 and Z3 are both origins and destinations.
const Zone kOrigins[] = {{0, 0, "Z1"}, {5280, 0, "external"}, {0, 5280, "Z3"}, {50000, 50000, "EXTERNAL"}};
// With four origins and three destinations there are 12 pairs. Pair p is origin p / 3 and
// destination p % 3, the order used by the trip table and by the expected values below.
const Zone kDests[] = {{0, 0, "Z1"}, {2640, 5280, "Z2"}, {0, 5280, "Z3"}};

// ZONE: the ids with a blank on either side.
template <std::size_t N>
void IdTable(const std::string& path, const Zone (&zones)[N])
{
    // The blanks make the stored ids differ from the bare names in the zone arrays, so the padding
    // is exercised wherever the table's ids are read.
    WriteZoneTable<Zone>(path, zones, "ZONE", [](const Zone& z) { return std::string(" ") + z.id + " "; });
}

// Trips 1.5, 3, ... 18 in pair order (records pairs of them).
void TripTable(const std::string& path, int records = 12)
{
    // The 12 records are one for each of the 4 x 3 pairs; a test passes 11 to provoke the mismatch
    // error. Only column 1 is written: the trips are read by their place in the table.
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    ASSERT_TRUE(table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0));
    ASSERT_TRUE(table.AddField("PREDTRIPS", CDbfFile::FIELD_DECIMAL, 15, 6));
    for (int p = 0; p < records; ++p)
        table.WriteDouble(p, 1, 1.5 * (p + 1));
    table.Close();
}

// The streets: a 5 x 5 grid, 1320 feet between nodes, a line per link with
// its time (minutes), speed (miles per hour) and cost.
void Streets(const std::string& path)
{
    CShapeFile shp;
    ASSERT_TRUE(shp.CreateWithFields(path, 3,
                                     {{"TIME", CDbfFile::FIELD_DECIMAL, 10, 4},
                                      {"SPEED", CDbfFile::FIELD_DECIMAL, 10, 4},
                                      {"COST", CDbfFile::FIELD_DECIMAL, 10, 4}}));
    // dir 0 draws the link along x and dir 1 the one along y. Links that would leave the grid are
    // skipped, which leaves 2 * 5 * 4 = 40 lines over a square of 5280 feet, the area of the zones
    // other than the last origin.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            for (int dir = 0; dir < 2; ++dir) {
                if ((dir == 0 && c == 4) || (dir == 1 && r == 4))
                    continue;
                const double points[4] = {1320.0 * c, 1320.0 * r, 1320.0 * (c + (dir == 0)), 1320.0 * (r + (dir == 1))};
                const int rec = shp.WriteGeometry(2, 0, nullptr, points);
                ASSERT_GE(rec, 0);
                // The attributes go to the record number that WriteGeometry returned, so each row
                // stays with its line. A link of 1320 feet in 1 minute is 15 miles per hour, not
                // the 30 in the speed column, so networks weighted by time and by speed give
                // different impedances.
                shp.GetTable().WriteDouble(rec, 0, 1.0);
                shp.GetTable().WriteDouble(rec, 1, 30.0);
                shp.GetTable().WriteDouble(rec, 2, 0.5);
            }
    shp.Close();
}

// The callers count weightField from 1, with 0 for a distance network that reads no column: TIME
// is 1, SPEED 2 and COST 3, one more than the table indexes used in Streets.
CNetworkDescription Network(const std::string& shapefile, NetworkWeight measurement, int weightField)
{
    CNetworkDescription d;
    d.shapefile = shapefile;
    d.weightField = weightField;
    d.measurement = measurement;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_FEET;
    return d;
}

// Switches a mode on with a mathematical function and sets its first three parameters, so none is
// left over from an earlier call. The choice between network and default distance, the units and
// the thresholds are untouched; CaseC relies on this when it gives mode 3 a new function.
void Formula(CModeSettings& mode, DecayFunctionType distribution, double p1, double p2, double p3 = 0.0)
{
    mode.used = true;
    mode.useFormula = DecayForm::Formula;
    mode.distribution = distribution;
    mode.params[0] = p1;
    mode.params[1] = p2;
    mode.params[2] = p3;
}

// A complete mode split input in a folder of its own, which tests alter before running it. The
// folder is declared first and is thus destroyed last, after the settings that name its files.
// Tests declare this object ahead of their routine, so the folder also outlives the routine.
struct SplitRun {
    TempDir dir;
    std::unique_ptr<CPointSet> primary = ZoneSet(kOrigins);
    std::unique_ptr<CPointSet> secondary = ZoneSet(kDests);
    CModeSplitSettings s;

    // Case A of the reference: two default modes in miles and kilometres,
    // three network modes by distance, travel time and speed.
    SplitRun()
    {
        IdTable(dir.Path("origins.dbf"), kOrigins);
        IdTable(dir.Path("dests.dbf"), kDests);
        TripTable(dir.Path("trips.dbf"));
        Streets(dir.Path("streets.shp"));
        s.split = true;
        s.predictOriginFile = InputFile::Primary;
        s.predictDestFile = InputFile::Secondary;
        s.originTable = dir.Path("origins.dbf");
        s.destTable = dir.Path("dests.dbf");
        s.originIdName = s.destIdName = "ZONE";
        s.tripFile = dir.Path("trips.dbf");
        s.tripsName = "PREDTRIPS";
        // The pairs of the last origin take this impedance, converted to the units of each mode: 3
        // miles, 4.83 kilometres, 7.2 minutes at 25 miles per hour, or 0.12 hours for the speed
        // network.
        s.externalImpedance = 3.0;
        s.externalImpedanceUnit = MeasureUnit::Miles;
        s.externalPosition = ExternalZonePlace::MeanCentre;
        s.linkNum = 100;
        Formula(s.modes[0], DecayFunctionType::NegativeExponential, 1.0, -1.2);
        s.modes[0].distanceUnit = MeasureUnit::Miles;
        Formula(s.modes[1], DecayFunctionType::Linear, 0.5, -0.1);
        s.modes[1].distanceUnit = MeasureUnit::Kilometres;
        Formula(s.modes[2], DecayFunctionType::NegativeExponential, 2.0, -0.5);
        s.modes[2].networkUsed = ImpedanceSource::Network;
        // The three minimum impedances are in the network's own units: 0.3 miles here, then 1
        // minute and 0.042 hours. At 25 miles per hour the last two come to 2200 and 5544 feet.
        s.modes[2].minimumImpedance = 0.3;
        s.modes[2].network = Network(dir.Path("streets.shp"), NetworkWeight::Distance, 0);
        Formula(s.modes[3], DecayFunctionType::NegativeExponential, 1.0, -0.2);
        s.modes[3].networkUsed = ImpedanceSource::Network;
        s.modes[3].minimumImpedance = 1.0;
        s.modes[3].network = Network(dir.Path("streets.shp"), NetworkWeight::TravelTime, 1);
        s.modes[3].network.timeUnit = TravelTimeUnit::Minutes;
        Formula(s.modes[4], DecayFunctionType::NegativeExponential, 1.0, -10.0);
        s.modes[4].networkUsed = ImpedanceSource::Network;
        s.modes[4].minimumImpedance = 0.042;
        s.modes[4].network = Network(dir.Path("streets.shp"), NetworkWeight::Speed, 2);
    }

    void Outputs()
    {
        // The names are stems that the run extends for each mode, such as TMode1split.dbf. Lines
        // and points share one stem and stay apart through the Pointslines form of the second
        // name.
        s.resultOutput = COutputSelection(OUTPUT_DBF, dir.Path("split.dbf"));
        s.linksOutput = COutputSelection(2, dir.Path("lines.shp"));
        s.pointsOutput = COutputSelection(2, dir.Path("lines.shp"));
    }

    // Case C: only Drive and Bus, both on the network, Bus by travel cost.
    void CaseC()
    {
        // Mode 2 stays as the constructor set it. Mode 3 becomes 1 - 0.1 * cost at 2 per mile, so
        // the external 3 miles cost 6 and give 0.4.
        s.modes[0].used = s.modes[1].used = s.modes[4].used = false;
        Formula(s.modes[3], DecayFunctionType::Linear, 1.0, -0.1);
        s.modes[3].network = Network(dir.Path("streets.shp"), NetworkWeight::TravelCost, 3);
        s.modes[3].network.costPerUnit = 2.0;
        s.modes[3].network.costUnit = MeasureUnit::Miles;
    }

    // The statistic, its rows on `workers` workers.
    CModeSplitResult Split(int workers)
    {
        // Calls the statistic directly, without the routine around it, so a test can look at the
        // result alone.
        return CallRowStatistic(kModeSplitRoutine, primary.get(), s, {.second = secondary.get(), .workers = workers});
    }

    // Runs the routine until its rows are shown (or until `done` holds).
    void Run(Threaded<CModeSplitRoutine>& routine, int workers, const RunEnd& done = nullptr)
    {
        // A given `done` replaces the default condition and is not added to it. Callers that wait
        // for something on the page therefore test FinishedAt themselves.
        RunToItsEnd(
            routine, primary.get(), secondary.get(), workers,
            done ? done : [&](const HeadlessRun& run) { return run.FinishedAt(&routine).has_value(); });
    }
};

// One row per mode, one column per pair; a column adds up to the pair's trips, such as 0.914 +
// 0.586 = 1.5 for pair 0. For pair 9 the functions at the external impedance give 0.0273, 0.0172,
// 0.4463, 0.2369 and 0.3012, together 1.0289, so mode 0 gets 0.0273 / 1.0289 of 15 trips, or
// 0.398.
const std::vector<double> kCaseA[5] = {
    {0.91397489535853793, 0.32221328346963746, 0.58861481224626622, 0.78481974966168833, 0.80553320867409361,
     0.86484483526195977, 1.3734345619079544, 6.8010300753035366, 8.2257740582268415, 0.39834261447836,
     0.43817687592619603, 0.47801113737403195},
    {0.58602510464146207, 0.39450764661499704, 0.66262572981098566, 0.88350097308131426, 0.98626911653749261,
     1.2858031113742363, 1.5461267028922998, 5.1989699246964625, 5.2742259417731585, 0.25070589433323032,
     0.27577648376655334, 0.3008470731998763},
    {0, 1.1644471038269737, 2.3706493436362894, 3.1608657915150524, 2.9111177595674338, 3.4729288469630597,
     5.5315151351513423, 0, 0, 6.505866946493434, 7.1564536411427779, 7.8070403357921192},
    {0, 0.37124212723726008, 0.87811011430645913, 1.1708134857419454, 0.92810531809315011, 0.95299188126996848,
     2.0489236000484046, 0, 0, 3.4540836453740966, 3.7994920099115066, 4.1449003744489152},
    {0, 0.74758983885113173, 0, 0, 1.8689745971278293, 2.4234313251307755, 0, 0, 0, 4.3910008993208791,
     4.8301009892529674, 5.2692010791850548},
};
// The rows belong to modes 2 and 3. Pairs 0, 7 and 8 are 0 in both: the network modes have no
// value there in case A either, but here no default mode takes the trips. For pair 9 the values
// 0.4463 and 0.4 split 15 trips into 7.91 and 7.09.
const std::vector<double> kCaseC[2] = {
    {0, 1.7231970992737182, 2.7116789164535695, 3.6155718886047592, 4.3079927481842963, 4.9573542265887482,
     6.3272508050583287, 0, 0, 7.9099830677453253, 8.7009813745198592, 9.4919796812943922},
    {0, 1.2768029007262813, 1.7883210835464303, 2.3844281113952404, 3.1920072518157032, 4.0426457734112509,
     4.1727491949416704, 0, 0, 7.0900169322546747, 7.7990186254801426, 8.5080203187056096},
};

// Unlike the sums elsewhere in these tests, the tolerance here is tight at 1e-12. The size is
// checked first so that the loop stays within both vectors.
void ExpectTrips(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p)
        EXPECT_NEAR(actual[p], expected[p], 1e-12) << p;
}

// Reads the trips from column 6, one value per record. A table that cannot be opened gives an
// empty vector, so callers check the size before they index it.
std::vector<double> TableTrips(const std::string& path)
{
    CDbfFile table;
    std::vector<double> trips;
    if (!table.Open(path, true))
        return trips;
    for (int r = 0; r < table.GetRecordCount(); ++r)
        trips.push_back(table.ReadDouble(r, 6));
    return trips;
}

// Whether the routine's page shows its error (the page is drawn anew once
// the run has ended).
template <class Routine> bool ShowsError(const Routine& routine)
{
    // The error is looked for in the last line only, and the check for an empty page must come
    // first because back() needs an element.
    const std::vector<std::string> lines = routine.GetOutputLines();
    return !lines.empty() && lines.back().starts_with("    Error! ");
}

// The records of a layer (-1: it cannot be opened).
int LayerRecords(const std::string& path)
{
    CShapeFile layer;
    return layer.Open(path, true) ? layer.GetRecordCount() : -1;
}

} // namespace

TEST(ModeSplit, NetworkMeasuresGiveTheExternalImpedanceAndThresholdInTheirOwnUnits)
{
    // Data in feet, the external impedance 3 miles, the minimum impedance 2.
    struct Case {
        // The expected figures follow one pattern: the external 3 miles are converted to the
        // network's units, and the minimum of 2 is converted back to feet. In minutes at 25 miles
        // per hour that is 3 * 60 / 25 = 7.2 and 2 * 132000 / 60 = 4400. At 4 per kilometre it is
        // 4.828 * 4 = 19.31 and half a kilometre, 1640.4 feet.
        const char* name;
        NetworkWeight measurement;
        MeasureUnit distanceUnit;
        TravelTimeUnit timeUnit;
        double cost;
        MeasureUnit costUnit;
        double F, U;
    };
    const Case cases[] = {
        {"distance in miles", NetworkWeight::Distance, MeasureUnit::Miles, TravelTimeUnit::Hours, 1, MeasureUnit::Miles,
            3.0, 2.0 * 5280},
        {"distance in kilometres", NetworkWeight::Distance, MeasureUnit::Kilometres, TravelTimeUnit::Hours, 1,
            MeasureUnit::Miles, 3.0 * 5280 / 3280.839895013123, 2.0 * 3280.839895013123},
        {"hours", NetworkWeight::TravelTime, MeasureUnit::Miles, TravelTimeUnit::Hours, 1, MeasureUnit::Miles, 3.0 / 25,
            2.0 * 25 * 5280},
        {"minutes", NetworkWeight::TravelTime, MeasureUnit::Miles, TravelTimeUnit::Minutes, 1, MeasureUnit::Miles,
            3.0 * 60 / 25, 2.0 * 25 * 5280 / 60},
        {"seconds", NetworkWeight::TravelTime, MeasureUnit::Miles, TravelTimeUnit::Seconds, 1, MeasureUnit::Miles,
            3.0 * 3600 / 25, 2.0 * 25 * 5280 / 3600},
        // Speed networks cost hours: the threshold is hours at 25 miles per hour.
        {"speed", NetworkWeight::Speed, MeasureUnit::Miles, TravelTimeUnit::Hours, 1, MeasureUnit::Miles, 3.0 / 25,
            2.0 * 25 * 5280},
        {"cost per kilometre", NetworkWeight::TravelCost, MeasureUnit::Miles, TravelTimeUnit::Hours, 4.0,
            MeasureUnit::Kilometres, 3.0 * 5280 * 4.0 / 3280.839895013123, 3280.839895013123 * 2.0 / 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNetworkDescription d;
        d.measurement = c.measurement;
        d.distanceUnit = c.distanceUnit;
        d.timeUnit = c.timeUnit;
        d.costPerUnit = c.cost;
        d.costUnit = c.costUnit;
        double F = 0, U = 0;
        NetworkModeLimits(d, DATA_FEET, 3.0, MeasureUnit::Miles, 2.0, F, U);
        // The tolerances scale with the expected values, which run from 0.12 to 264000.
        EXPECT_NEAR(F, c.F, 1e-9 * c.F);
        EXPECT_NEAR(U, c.U, 1e-9 * c.U);
    }
}

TEST(ModeSplit, EveryModesTripsMatchTheReferenceOnAnyNumberOfWorkers)
{
    for (int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        SplitRun r;
        // The recorder has to be in place before the split runs, since the wait messages counted
        // below are raised during it.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        const CModeSplitResult result = r.Split(workers);
        ASSERT_EQ(result.error, "");
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            ExpectTrips(result.modes[static_cast<std::size_t>(k)].trips, kCaseA[k]);
        }
        // Each pair's modes add up to its trips (0 only where no mode has a value).
        for (int p = 0; p < 12; ++p) {
            double sum = 0;
            for (int k = 0; k < 5; ++k)
                sum += result.modes[static_cast<std::size_t>(k)].trips[static_cast<std::size_t>(p)];
            EXPECT_NEAR(sum, 1.5 * (p + 1), 1e-9) << p;
        }
        // The limits: the speed network's threshold in hours at 25 mph.
        EXPECT_NEAR(result.modes[2].U, 0.3 * 5280, 1e-9);
        EXPECT_NEAR(result.modes[3].U, 5280.0 * 25 / 60, 1e-9);
        EXPECT_NEAR(result.modes[4].U, 0.042 * 25 * 5280, 1e-9);
        // 3 miles at 25 miles per hour take 3 * 60 / 25 = 7.2 minutes.
        EXPECT_NEAR(result.modes[3].F, 7.2, 1e-12);
        // Both figures are a quarter of the mode's distance unit in feet: 5280 / 4 = 1320 for
        // miles and 3280.84 / 4 = 820.2 for kilometres.
        EXPECT_NEAR(result.modes[0].G, 1320.0, 1e-12);
        EXPECT_NEAR(result.modes[1].G, 0.25 * 3280.839895013123, 1e-12);
        // Three networks built behind the wait window.
        int waits = 0;
        for (const auto& e : host.Events())
            if (e.kind == "wait") {
                EXPECT_EQ(e.text, "Building network... Please wait...");
                ++waits;
            }
        // The count must be the same with 8 workers as with 1: a network is built once for its
        // mode, not once for each worker.
        EXPECT_EQ(waits, 3);
        // Mode 1's largest pair is Z3 to Z3.
        EXPECT_EQ(result.modes[0].sorted[0], 8);
        // Mean centre of the origins without the external zone.
        EXPECT_DOUBLE_EQ(result.externalX, 5280.0 / 3);
        // The three remaining origins give (0 + 5280 + 0) / 3 = 1760 in both directions. With the
        // last origin at 50000 included, the centre would lie at 13820.
        EXPECT_DOUBLE_EQ(result.externalY, 5280.0 / 3);
    }
}

TEST(ModeSplit, TheTablesAndLayersOfEveryModeAsTheRunWritesThem)
{
    SplitRun r;
    r.Outputs();
    // The settings are handed over here, so Outputs and other changes to them come before this
    // line.
    Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
    r.Run(routine, 3);
    ASSERT_TRUE(routine.GetResult().has_value());
    const CModeSplitResult& result = *routine.GetResult();
    ASSERT_EQ(result.error, "");
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The table: every pair in pair order, whatever order the rows came in.
        const std::vector<double> table = TableTrips(r.dir.Path("TMode" + std::to_string(k + 1) + "split.dbf"));
        ASSERT_EQ(table.size(), 12u);
        // The tolerance is half a unit in the sixth decimal, the rounding of a value stored with
        // six decimals; the unrounded results are compared far more tightly in the test above.
        for (std::size_t p = 0; p < 12; ++p)
            EXPECT_NEAR(table[p], kCaseA[k][p], 5e-7) << p;
        // The points: Z1 and Z3 lie on both sides; the lines: every pair.
        EXPECT_EQ(LayerRecords(r.dir.Path("TripMode" + std::to_string(k + 1) + "Pointslines.shp")), 2);
        // The limit of 100 links is above the 12 pairs, so no line is cut off.
        EXPECT_EQ(LayerRecords(r.dir.Path("TripMode" + std::to_string(k + 1) + "lines.shp")), 12);
    }
    CShapeFile lines;
    ASSERT_TRUE(lines.Open(r.dir.Path("TripMode1lines.shp"), true));
    ASSERT_EQ(lines.GetRecordCount(), 12);
    // The first line is mode 1's largest pair (Z3 to Z3); a line from
    // "external" (not the last origin) starts at the external location.
    EXPECT_EQ(result.modes[0].sorted[0], 8);
    for (int rec = 0; rec < 12; ++rec) {
        int count = 0, parts = 0;
        std::unique_ptr<int[]> starts;
        std::unique_ptr<double[]> xy = lines.ReadShape(rec, count, parts, starts);
        ASSERT_EQ(count, 2);
        // The layer is written in descending order of trips, so record rec belongs to pair
        // sorted[rec], not to pair rec.
        const int p = result.modes[0].sorted[static_cast<std::size_t>(rec)];
        const int i = p / 3;
        // Origins 1 and 3 are both named external in some spelling, and their lines start at 1760
        // instead of at their own 5280 and 50000.
        const double x0 = i == 1 || i == 3 ? result.externalX : kOrigins[i].x;
        EXPECT_DOUBLE_EQ(xy[0], x0) << rec;
        EXPECT_DOUBLE_EQ(xy[2], kDests[p % 3].x) << rec;
    }
}

TEST(ModeSplit, PairsWithoutAnyModeValueKeepNoTripsAndTheCostNetworkMatches)
{
    SplitRun r;
    r.CaseC();
    r.Outputs();
    r.s.linkNum = 0; // the layers are made, empty
    Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
    r.Run(routine, 3);
    ASSERT_TRUE(routine.GetResult().has_value());
    const CModeSplitResult& result = *routine.GetResult();
    ASSERT_EQ(result.error, "");
    ExpectTrips(result.modes[2].trips, kCaseC[0]);
    ExpectTrips(result.modes[3].trips, kCaseC[1]);
    EXPECT_NEAR(result.modes[3].F, 6.0, 1e-12);
    // A minimum cost of 1 at 2 per mile is half a mile, 2640 feet.
    EXPECT_NEAR(result.modes[3].U, 2640.0, 1e-9);
    // Only the two used modes have tables and layers.
    EXPECT_FALSE(std::ifstream(r.dir.Path("TMode1split.dbf")).good());
    EXPECT_EQ(TableTrips(r.dir.Path("TMode3split.dbf")).size(), 12u);
    // Pair 0 has 1.5 trips but no mode with a value. The table must hold 0 there, not the result
    // of dividing 0 by 0.
    EXPECT_EQ(TableTrips(r.dir.Path("TMode4split.dbf"))[0], 0.0);
    // LayerRecords gives -1 for a layer that cannot be opened, so 0 proves that the files exist
    // and are empty.
    for (int k : {2, 3})
        EXPECT_EQ(LayerRecords(r.dir.Path("TripMode" + std::to_string(k + 1) + "lines.shp")), 0);
}

TEST(ModeSplit, OneDefaultModeTakesEveryTripAndANegativeTopLinksNumberDrawsNone)
{
    SplitRun r;
    r.Outputs();
    for (int k : {0, 1, 3, 4})
        r.s.modes[k].used = false;
    // Taking the default distance turns the mode away from its network, whose description stays in
    // the settings. Its unit must be set as well, because the constructor gave this mode none.
    r.s.modes[2].networkUsed = ImpedanceSource::DefaultDistance;
    r.s.modes[2].distanceUnit = MeasureUnit::Miles;
    r.s.linkNum = -5;
    Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
    r.Run(routine, 2);
    ASSERT_TRUE(routine.GetResult().has_value());
    const CModeSplitResult& result = *routine.GetResult();
    ASSERT_EQ(result.error, "");
    // With a single mode the share is a value over itself, so the whole 1.5, 3, ... 18 come back,
    // the external pairs included.
    for (int p = 0; p < 12; ++p)
        EXPECT_NEAR(result.modes[2].trips[static_cast<std::size_t>(p)], 1.5 * (p + 1), 1e-12) << p;
    EXPECT_EQ(LayerRecords(r.dir.Path("TripMode3lines.shp")), 0);
    // The negative limit affects the lines alone; the two points are still drawn.
    EXPECT_EQ(LayerRecords(r.dir.Path("TripMode3Pointslines.shp")), 2);
    EXPECT_NEAR(result.modes[2].G, 1320.0, 1e-12);
}

TEST(ModeSplit, ModesInDifferentUnitsEachTakeTheirOwnIntraZonalLength)
{
    // Walk in miles and Bicycle in kilometres alone: pair Z1-Z1 (distance 0)
    // must use 1320 feet for Walk and 820.2 feet for Bicycle, whichever
    // mode comes first.
    SplitRun r;
    // Without the network modes the shares follow from two functions and can be worked out below
    // by hand.
    r.s.modes[2].used = r.s.modes[3].used = r.s.modes[4].used = false;
    const CModeSplitResult result = r.Split(1);
    ASSERT_EQ(result.error, "");
    // A quarter of either unit goes into the mode's own function: exp(-0.3) = 0.7408 and 0.475.
    // Walk then gets 0.7408 / 1.2158 of 1.5 trips, 0.914. Giving Bicycle the 1320 feet would put
    // 0.402 kilometres into its function and shift both shares.
    const double walk = std::exp(-1.2 * 0.25), bike = 0.5 - 0.1 * 0.25;
    EXPECT_NEAR(result.modes[0].trips[0], walk / (walk + bike) * 1.5, 1e-12);
    EXPECT_NEAR(result.modes[1].trips[0], bike / (walk + bike) * 1.5, 1e-12);
}

TEST(ModeSplit, SetUpFailuresAreReportedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        // Spoils one input of an otherwise valid case A after its files are written. It receives
        // the whole SplitRun, so it can rewrite a table as well as a setting. The messages are
        // compared letter for letter, doubled full stops and stray blanks included.
        std::function<void(SplitRun&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"both secondary", [](SplitRun& r) { r.s.predictOriginFile = InputFile::Secondary; },
            "One of the O-D should be the primary file."},
        {"file selection", [](SplitRun& r) { r.s.predictDestFile = static_cast<InputFile>(2); },
            "File selection error."},
        {"no origin file", [](SplitRun& r) { r.s.originTable = " "; }, "Predicted origin file error."},
        {"no origin column", [](SplitRun& r) { r.s.originIdName.clear(); }, "Predicted origin file error."},
        {"origin column missing", [](SplitRun& r) { r.s.originIdName = "ID"; },
            "Number mismatch or no selected field."},
        {"too few origins", [](SplitRun& r) { IdTable(r.s.originTable, kDests); },
            "Number mismatch or no selected field."},
        {"no destination file", [](SplitRun& r) { r.s.destTable.clear(); }, "Predicted destination file error."},
        {"destination column missing", [](SplitRun& r) { r.s.destIdName = "ID"; },
            "Number mismatch or no selected field.."},
        {"no trip file", [](SplitRun& r) { r.s.tripFile = "  "; }, "Predicted origin-destination trip file is empty ."},
        {"no trips column", [](SplitRun& r) { r.s.tripsName.clear(); },
            "Predicted origin-destination trip file is empty ."},
        {"trip file missing",
            [](SplitRun& r) {
                // Two things are wrong at once to pin the order of the checks: the missing file is
                // reported before the missing column name, which alone would give the message of
                // the case above.
                r.s.tripFile = "/nonexistent/trips.dbf";
                r.s.tripsName.clear();
            },
            "Predicted origin-destination trip file /nonexistent/trips.dbf does not exist."},
        {"one trip record short", [](SplitRun& r) { TripTable(r.s.tripFile, 11); },
            "Predicted origin-destination file is mismatched with the origin, destination file."},
        {"unknown distribution", [](SplitRun& r) { r.s.modes[1].distribution = static_cast<DecayFunctionType>(6); },
            "Unknown function specification!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitRun r;
        r.Outputs();
        c.change(r);
        // The failure is checked twice, first from the statistic and then through the routine,
        // which must also carry it to its result and its page.
        EXPECT_EQ(r.Split(2).error, c.expected);
        Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
        // The end of the run is not enough to wait for, because the page is redrawn after it and
        // might not show the error yet.
        r.Run(routine, 2, [&](const HeadlessRun& run) { return run.FinishedAt(&routine) && ShowsError(routine); });
        ASSERT_TRUE(routine.GetResult().has_value());
        EXPECT_EQ(routine.GetResult()->error, c.expected);
        EXPECT_TRUE(routine.HasFailed());
        EXPECT_FALSE(std::ifstream(r.dir.Path("TMode1split.dbf")).good());
        const auto out = routine.GetOutputLines();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), std::string("    Error! ") + c.expected);
    }
}

TEST(ModeSplit, ANetworkThatCannotBeBuiltEndsTheRoutineWithItsReasonNotAsAnIrrecoverableError)
{
    SplitRun r;
    r.Outputs();
    // The file exists and is a valid table, so the failure comes from its kind and not from a
    // missing path. The other two network modes keep their good shapefile.
    r.s.modes[3].network.shapefile = r.dir.Path("trips.dbf"); // no shapefile
    Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
    // This run is waited for by its message instead of by FinishedAt: the reason appears among the
    // message lines, not in the result's error as the set-up failures do.
    auto ended = [&routine](const HeadlessRun&) {
        for (const std::string& line : routine.GetMessageLines())
            if (line == kNotAShapefileText)
                return true;
        return false;
    };
    r.Run(routine, 2, ended);
    // A file that is no shapefile is the user's data: its reason, without
    // the words of a program fault.
    bool found = false;
    for (const std::string& line : routine.GetMessageLines()) {
        found = found || line == kNotAShapefileText;
        EXPECT_EQ(line.find("Irrecoverable"), std::string::npos) << line;
    }
    EXPECT_TRUE(found);
    // Mode 1 needs no network, yet its table must not be left behind when another mode's network
    // fails.
    EXPECT_FALSE(std::ifstream(r.dir.Path("TMode1split.dbf")).good());
}

// The page's lines without the clock of their start and end time lines, and
// with the test's folder as <dir>.
std::vector<std::string> PageText(const std::vector<std::string>& lines, const std::string& dir)
{
    // Makes pages comparable between runs by taking out what changes, the clock and the folder.
    // The folder name must not be empty, since an empty text is found at position 0 again and
    // again and the inner loop would not end.
    std::vector<std::string> page;
    for (std::string line : lines) {
        // The cut is made at the first colon, so the colons within the time itself go with the
        // rest.
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find(':') + 1) + " <clock>";
        for (std::size_t at = line.find(dir); at != std::string::npos; at = line.find(dir))
            line.replace(at, dir.size(), "<dir>");
        page.push_back(line);
    }
    return page;
}

// Whether the routine's page shows its window of rows.
template <class Routine> bool ShowsRows(const Routine& routine)
{
    // The window of rows is drawn after the run has ended, so the page tests wait for this line
    // before they compare the page.
    for (const std::string& line : routine.GetOutputLines())
        if (line.starts_with("    Displaying "))
            return true;
    return false;
}

// The whole page as before: the five modes of case A, the two of case C
// with a record without trips, and a set-up failure.
TEST(ModeSplit, ItsPagesAreAsBefore)
{
    {
        SplitRun r;
        r.Outputs();
        Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
        r.Run(routine, 2, [&](const HeadlessRun& run) { return run.FinishedAt(&routine) && ShowsRows(routine); });
        ExpectGolden(PageText(routine.GetOutputLines(), r.dir.Path("")), "mode_split_five_modes.txt");
    }
    {
        SplitRun r;
        r.CaseC();
        CDbfFile trips;
        ASSERT_TRUE(trips.Open(r.s.tripFile, false));
        // Record 4 is origin 1 to destination 1, which held 7.5 trips. The table is closed before
        // the routine is made so that the run reads the changed record.
        ASSERT_TRUE(trips.WriteText(4, 1, ""));
        trips.Close();
        Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
        r.Run(routine, 2, [&](const HeadlessRun& run) { return run.FinishedAt(&routine) && ShowsRows(routine); });
        ExpectGolden(PageText(routine.GetOutputLines(), r.dir.Path("")), "mode_split_two_modes.txt");
    }
    {
        SplitRun r;
        r.s.predictOriginFile = InputFile::Secondary;
        Threaded<CModeSplitRoutine> routine(kModeSplitRoutine, r.s, CRunContext());
        r.Run(routine, 2, [&](const HeadlessRun& run) { return run.FinishedAt(&routine) && ShowsError(routine); });
        ExpectGolden(PageText(routine.GetOutputLines(), r.dir.Path("")), "mode_split_refused.txt");
    }
}

// The trip distribution and the mode split show the decay functions' labels
// with their colons and start from the trip distribution's parameters; the
// journey-to-crime pages show the peak likelihood without one.
TEST(DecayFunctionTexts, TripPagesKeepTheirLabelsAndParameters)
{
    struct Case {
        int function;
        const char* labels[4];
        double params[4];
    };
    // The function numbers run from 0 to 4, and both label tables are checked against the same
    // texts. The parameters are compared exactly, as they are constants and not computed.
    const Case cases[] = {
        {0, {"Coefficient:", "Exponent:", "", ""}, {0.05, -0.2, 0.0, 0.0}},
        {1, {"Mean distance:", "Standard deviation:", "Coefficient:", ""}, {4.2, 4.6, 0.3, 0.0}},
        {2, {"Mean distance:", "Standard deviation:", "Coefficient:", ""}, {6.0, 4.7, 0.33, 0.0}},
        {3, {"Intercept:", "Slope:", "", ""}, {0.03, -0.002, 0.0, 0.0}},
        {4, {"Peak likelihood:", "Peak distance:", "Exponent:", ""}, {0.2, 0.4, -0.7, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const CDistributionDefaults* defaults = DistributionDefaults(c.function);
        ASSERT_NE(defaults, nullptr);
        const char* const* modeLabels = ModeParameterLabels(c.function);
        ASSERT_NE(modeLabels, nullptr);
        for (int p = 0; p < 4; ++p) {
            EXPECT_STREQ(defaults->labels[p], c.labels[p]);
            EXPECT_STREQ(modeLabels[p], c.labels[p]);
            EXPECT_EQ(defaults->params[p], c.params[p]);
        }
    }
    // Numbers just outside 0 to 4 must give a null pointer, which callers have to test before they
    // read labels or parameters.
    EXPECT_EQ(DistributionDefaults(5), nullptr);
    EXPECT_EQ(DistributionDefaults(-1), nullptr);
    // The parameter number counts from 1 here, while the label arrays above count from 0:
    // parameter 1 is the peak likelihood at index 0.
    EXPECT_STREQ(GetDecayParameterLabel(4, 1), "Peak likelihood");
    EXPECT_STREQ(GetWorksheetFunctionNames()[4], "Truncated negative exponential");
    // The list of names ends with a null pointer after the five functions, so it can be walked
    // without a separate count.
    EXPECT_EQ(GetWorksheetFunctionNames()[5], nullptr);
}
