// The calibration and the application of the gravity model as the run
// controller runs them (rows on row workers, the rendezvous, the tables and
// layers) against tools/verify/gravity_reference.py ("routine"), and their
// set-up failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "data/PointSet.h"
#include "data/distance/Network.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/ShapeFile.h"
#include "routines/traveldemand/CalcApplyOD.h"
#include "routines/traveldemand/CalcCaliOD.h"
#include "tests/routines/traveldemand/ZoneRunSupport.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/TableTestUtil.h"

namespace {

// The report shows the end of the run: its end time, or an error.
bool ShowsItsEnd(const CCalcThread& routine)
{
    // An end-time line counts only when the text starts the line, since rfind with position 0
    // looks at no other place, while an error counts wherever it stands in the line. Both are
    // accepted because a refused run ends its report with an error line instead.
    for (const std::string& line : routine.GetOutputLines())
        if (line.rfind("    End time", 0) == 0 || line.find("Error!") != std::string::npos)
            return true;
    return false;
}

// The end time is recorded before the routine asks its own thread for the
// final rows: the quit waits until they are shown.
template <class Routine> RunEnd Ended(const Routine& routine)
{
    // The returned predicate holds the routine by reference, so the routine has to outlive the run
    // that polls it. The two conditions are joined because the recorded finish alone would let a
    // test read a report whose last rows are still missing.
    return [&routine](const HeadlessRun& run) { return run.FinishedAt(&routine).has_value() && ShowsItsEnd(routine); };
}


// The id is a bare pointer that the zone does not own, so the text behind it must live at least as
// long as the zone; string literals do, and generated names need storage of their own.
struct Zone {
    double x, y, total;
    const char* id;
};

// Origins and destinations both total 40 trips (12 + 0 + 18 + 10 and 15 + 10 + 15), which the
// model demands. Z2 sends nothing, so its coefficient and its row of flows must come out as 0, and
// the zone called "external" has no counterpart among the destinations.
const Zone kOrigins[] = {{0, 0, 12, "Z1"}, {3, 0, 0, "Z2"}, {0, 4, 18, "Z3"}, {50, 50, 10, "external"}};
// Only Z1 lies at the same place as the origin of the same name. Z2 and Z3 share their names with
// origins that stand elsewhere, so a mix-up of "same ID" with "same location" would change the
// expected numbers.
const Zone kDests[] = {{0, 0, 15, "Z1"}, {3, 4, 10, "Z2"}, {6, 0, 15, "Z3"}};

// ID and PREDICTED (the zone's total).
template <std::size_t N>
void Table(const std::string& path, const Zone (&zones)[N])
{
    WriteZoneTable<Zone>(
        path, zones, "ID", [](const Zone& z) { return std::string(z.id); }, "PREDICTED",
        [](const Zone& z) { return z.total; });
}

// A complete and valid calibration on small zones, which a test then alters in one respect. The
// directory is declared first and therefore destroyed last, after the point sets that belong to
// the run.
struct CaliRun {
    TempDir dir;
    std::unique_ptr<CPointSet> primary = ZoneSet(kOrigins);
    std::unique_ptr<CPointSet> secondary = ZoneSet(kDests);
    CODModelSettings s;

    // The constraint is left at its default here; a test that depends on a particular one sets it
    // before the routine is built.
    CaliRun()
    {
        Table(dir.Path("origins.dbf"), kOrigins);
        Table(dir.Path("dests.dbf"), kDests);
        s.calibrate = true;
        s.predictOriginFile = InputFile::Primary;
        s.predictDestFile = InputFile::Secondary;
        s.originTable = dir.Path("origins.dbf");
        s.destTable = dir.Path("dests.dbf");
        // The tables spell this field PREDICTED, so a successful run also shows that field names
        // are matched without regard to case.
        s.originVarName = s.destVarName = "Predicted";
        s.originIdName = s.destIdName = "ID";
        // The exponents differ from 1 and from each other, so swapping the origin and destination
        // powers would show in the coefficients.
        s.originExponent = 0.8;
        s.destExponent = 1.2;
        s.useFormula = DecayForm::Formula;
        s.distribution = DecayFunctionType::NegativeExponential;
        // With the next value this makes the decay 2·exp(-0.3·d): a distance of 6 gives
        // 2·exp(-1.8) = 0.3306.
        s.params[0] = 2.0;
        s.params[1] = -0.3;
        s.distanceUnit = MeasureUnit::Feet;
        // Stands in for a distance of 0, which here occurs for Z1 to Z1 alone and so weighs
        // 2·exp(-0.15) = 1.7214. The pair Z3 to Z3 has two different places and keeps its measured
        // 7.21.
        s.intraZonalImpedance = 0.5;
        s.intraZonalImpedanceUnit = MeasureUnit::Feet;
        // The external origin has this distance to every destination, whatever its coordinates
        // say; measured from (50, 50) its decay would be close to 0.
        s.externalImpedance = 6.0;
        s.externalImpedanceUnit = MeasureUnit::Feet;
        s.coefficientsOutput = COutputSelection(OUTPUT_DBF, dir.Path("coeff.dbf"));
    }

    // Runs the routine to its end on `workers` row workers.
    void Run(Threaded<CCaliODRoutine>& routine, int workers) { RunToItsEnd(routine, primary.get(), secondary.get(), workers, Ended(routine)); }
};

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // A fatal check, because the loop below indexes both vectors up to the expected size. It
    // leaves this helper only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << k;
}

} // namespace

// The doubly constrained balancing runs on the run's executor: handed one
// worker, the statistic starts no thread (it used to balance on an executor
// of the program's workers of its own, whose threads a refusal of every
// thread start ended), and its numbers are those of eight workers.
TEST(CaliOD, TheBalancingWorksOnTheRunsExecutor)
{
    // Two balancing workers need 128 destinations.
    constexpr int kZones = 130;
    // The zones keep pointers into these strings, so they sit in a fixed array that does not move
    // them. A growing vector could relocate short strings and leave the earlier ids dangling.
    static std::string ids[kZones];
    static Zone zones[kZones];
    for (int k = 0; k < kZones; ++k) {
        ids[k] = "Z" + std::to_string(k);
        // A grid of 13 columns and 10 rows, 2 apart in x and 3 in y, with totals cycling from 5 to
        // 11. Zone 27, for instance, is column 1 of row 2, at (2, 6), with 5 + 6 = 11 trips.
        zones[k] = {2.0 * (k % 13), 3.0 * (k / 13), 5.0 + k % 7, ids[k].c_str()};
    }
    CaliRun r;
    r.s.constraint = ODConstraint::Both;
    r.primary = ZoneSet(zones);
    r.secondary = ZoneSet(zones);
    // One table serves as origins and destinations, which makes the two trip totals equal by
    // construction, as the model requires.
    Table(r.dir.Path("zones.dbf"), zones);
    r.s.originTable = r.s.destTable = r.dir.Path("zones.dbf");
    const CCaliODResult many
        = CallRowStatistic(kCaliODRoutine, r.primary.get(), r.s, {.second = r.secondary.get(), .workers = 8});
    ASSERT_EQ(many.error, "");
    // Confirms that all 130 zones arrived as destinations. With fewer than 128 the run on eight
    // workers would balance on a single one, and the comparison below would say nothing about
    // sharing the work.
    ASSERT_EQ(many.destinations, kZones);
    // Built before thread starts are refused, so that the refusal bears on what the statistic does
    // and not on setting up the executor.
    CExecutor one(1);
    // The lambda bounds the refusal: it begins before the call and ends when the result has been
    // returned, so the checks that follow run under normal conditions.
    const CCaliODResult alone = [&] {
        RefusedThreads refused;
        return CallRowStatistic(kCaliODRoutine, r.primary.get(), r.s, {.second = r.secondary.get(), .executor = &one});
    }();
    ASSERT_EQ(alone.error, "");
    // Exact equality of doubles, not a tolerance. The balancing therefore has to add its terms in
    // an order that does not depend on how many workers share them, because floating-point sums
    // change with their grouping.
    EXPECT_EQ(alone.A, many.A);
    EXPECT_EQ(alone.B, many.B);
    EXPECT_EQ(alone.iterations, many.iterations);
    // Guards against a trivial pass: with a single iteration the balancing would hardly have been
    // exercised.
    EXPECT_GT(alone.iterations, 1);
}

TEST(CaliOD, EachConstraintMatchesTheReferenceOnAnyNumberOfRowWorkers)
{
    // The number of records is the length of the coefficients table: the origins for A, the
    // destinations for B, and the longer of the two, 4, when both are written.
    struct Case {
        ODConstraint constraint;
        std::vector<double> A, B;
        int records;
    };
    // The side that is not constrained keeps coefficients of 1. With origins constrained, A is O /
    // (O^0.8 · sum of D^1.2 · decay). For the external zone the D^1.2 add up to 25.78 + 15.85 +
    // 25.78 = 67.41, times 0.3306 is 22.29, and 10 / (6.310 · 22.29) = 0.0711. Z2 with no trips
    // gets 0, not a division by zero.
    const Case cases[] = {
        {ODConstraint::Origins, {0.027406413773058243, 0, 0.051903324358667131, 0.071115174728875394}, {1, 1, 1}, 4},
        {ODConstraint::Destinations, {1, 1, 1, 1}, {0.028058567585665422, 0.046549486888222275, 0.085300911884542419}, 3},
        {ODConstraint::Both, {0.031083110001659812, 0, 0.052841600387130865, 0.060402880132383756},
         {0.69425570874302789, 0.95436175638614507, 1.7975182977439814}, 4},
    };
    for (const Case& c : cases)
        for (int workers : {1, 2, 8}) {
            // The worker counts stay below 10, so the number names each combination of constraint
            // and workers unambiguously.
            SCOPED_TRACE(static_cast<int>(c.constraint) * 10 + workers);
            // Made anew on each pass, so the coefficients table read below was written by this
            // very run and not by the one before.
            CaliRun r;
            r.s.constraint = c.constraint;
            Threaded<CCaliODRoutine> routine(kCaliODRoutine, r.s, CRunContext());
            r.Run(routine, workers);
            // The result is dereferenced from here on, so a run that left none has to stop the
            // test at this point.
            ASSERT_TRUE(routine.GetResult());
            ASSERT_EQ(routine.GetResult()->error, "");
            ExpectNear(routine.GetResult()->A, c.A);
            ExpectNear(routine.GetResult()->B, c.B);
            if (c.constraint == ODConstraint::Both) {
                EXPECT_EQ(routine.GetResult()->iterations, 3);
                EXPECT_TRUE(routine.GetResult()->converged);
            }
            // The statistic alone, its rows on the executor's workers.
            const CCaliODResult alone = CallRowStatistic(
                kCaliODRoutine, r.primary.get(), r.s, {.second = r.secondary.get(), .workers = workers});
            // Compared exactly: the run controller and the direct call must reach identical
            // doubles, since they differ only in who hands out the rows.
            EXPECT_EQ(alone.A, routine.GetResult()->A);
            EXPECT_EQ(alone.B, routine.GetResult()->B);
            EXPECT_EQ(alone.iterations, routine.GetResult()->iterations);
            // The table: "A", "B" or both by position; B is 0 beyond nD.
            CDbfFile table;
            ASSERT_TRUE(table.Open(r.dir.Path("coeff.dbf"), true));
            ASSERT_EQ(table.GetRecordCount(), c.records);
            const int fields = c.constraint == ODConstraint::Both ? 2 : 1;
            ASSERT_EQ(table.GetFieldCount(), fields);
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(0, name, width, decimals);
            // With destinations alone constrained B moves to the first column; there is no empty A
            // column before it.
            EXPECT_EQ(name, c.constraint == ODConstraint::Destinations ? "B" : "A");
            EXPECT_EQ(width, 15);
            EXPECT_EQ(decimals, 6);
            for (int k = 0; k < c.records; ++k) {
                const std::vector<double>& first = c.constraint == ODConstraint::Destinations ? c.B : c.A;
                // Six stored decimals can be off by half a unit of the sixth, hence 5e-7. The
                // first A, 0.0274064138, is stored as 0.027406 and differs by 4.1e-7.
                EXPECT_NEAR(table.ReadDouble(k, 0), first[static_cast<std::size_t>(k)], 5e-7);
                if (fields == 2) {
                    // There are four origins but three destinations, so the fourth record has an A
                    // and no B of its own, and is filled with 0.
                    EXPECT_NEAR(table.ReadDouble(k, 1), k < 3 ? c.B[static_cast<std::size_t>(k)] : 0.0, 5e-7);
                }
            }
            // The report's rows.
            const auto out = routine.GetOutputLines();
            ASSERT_GE(out.size(), 10u);
            EXPECT_EQ(out[0], " Calibrate origin-destination model:");
            EXPECT_EQ(out[3], "    Predicted origin file.......: " + r.dir.Path("origins.dbf"));
            EXPECT_EQ(out[5], "    Probability function........: " + routine.GetResult()->functionName);
            // Just the label is compared, anchored at the start of the line, because the time
            // after it changes from run to run.
            EXPECT_EQ(out[6].rfind("    Start time................: ", 0), 0u);
            EXPECT_EQ(out[7].rfind("    End time..................: ", 0), 0u);
            if (c.constraint == ODConstraint::Both) {
                EXPECT_EQ(out[8], "    Number of iterations:.............3");
                EXPECT_EQ(out[12], "    Row Number     Predicted A      Predicted B");
                EXPECT_EQ(out[13], "    ----------     ----------       -----------   ");
                EXPECT_EQ(out[14], "      00001        0.031083         0.694256");
                EXPECT_EQ(out[17], "      00004        0.060403");
            } else if (c.constraint == ODConstraint::Destinations) {
                EXPECT_EQ(out[11], "    Column Number     Predicted B");
                EXPECT_EQ(out[12], "    -------------     -----------");
                EXPECT_EQ(out[13], "      00001           0.028059");
                // The table the run wrote ends the report.
                ASSERT_EQ(out.size(), 18u);
                EXPECT_EQ(out[16], "");
                EXPECT_EQ(out[17], "    File written...........: '" + r.dir.Path("coeff.dbf") + "'");
            }
        }
}

TEST(CaliOD, SetUpFailuresAreReportedBeforeAnyDistance)
{
    // The change is applied to a finished CaliRun, whose tables already exist; it may therefore
    // alter settings, drop a point set or overwrite a table.
    struct Case {
        const char* name;
        std::function<void(CaliRun&)> change;
        const char* expected;
    };
    // Messages are compared whole, so wording, spelling and punctuation are all part of what is
    // fixed here. A missing origin field and a missing destination ID field, for example, differ
    // by one full stop at the end.
    const Case cases[] = {
        {"unknown distribution", [](CaliRun& r) { r.s.distribution = static_cast<DecayFunctionType>(7); },
            "Unknown function specification!"},
        {"file selection", [](CaliRun& r) { r.s.predictDestFile = static_cast<InputFile>(2); },
            "File selection error."},
        {"no secondary", [](CaliRun& r) { r.secondary.reset(); }, "Predicted destination file error."},
        {"more destinations",
            [](CaliRun& r) {
                // Exchanging the files makes the four primary zones the destinations and leaves
                // three origins, so the destinations cannot all be found among the origins.
                r.s.predictOriginFile = InputFile::Secondary;
                r.s.predictDestFile = InputFile::Primary;
            },
            "Destination ID's are not matched in origin file."},
        {"no origin field name", [](CaliRun& r) { r.s.originVarName.clear(); }, "Predicted origin file error."},
        {"no origin field", [](CaliRun& r) { r.s.originVarName = "TRIPS"; }, "Number mismatch or no selected field."},
        {"no destination ID field", [](CaliRun& r) { r.s.destIdName = "ZONE"; },
            "Number mismatch or no selected field.."},
        {"unequal totals",
            [](CaliRun& r) {
                Zone more[3] = {kDests[0], kDests[1], kDests[2]};
                // Raises the destinations to 15 + 10 + 16.5 = 41.5 trips against 40 at the
                // origins.
                more[2].total = 16.5;
                Table(r.s.destTable, more);
            },
            "Number of origin trips has to equal number of destination trips."},
        {"external destination",
            [](CaliRun& r) {
                Zone ext[3] = {kDests[0], kDests[1], kDests[2]};
                // Written in capitals while the origin table has "external", so the check must
                // ignore case. An external zone is accepted on the origin side only.
                ext[1].id = "EXTERNAL";
                Table(r.s.destTable, ext);
            },
            "External zone in Destination file."},
        {"duplicate destination",
            [](CaliRun& r) {
                Zone dup[3] = {kDests[0], kDests[1], kDests[2]};
                // The third record repeats the ID of the first, so the duplicate is not next to
                // its twin and a comparison of neighbours alone would miss it.
                dup[2].id = "Z1";
                Table(r.s.destTable, dup);
            },
            "Duplicate Desination ID numbers."},
        {"bad slope",
            [](CaliRun& r) {
                // For the linear form the second parameter is the slope, and a positive one would
                // let trips grow with distance. The form has to change too, since the message
                // belongs to the linear one.
                r.s.distribution = DecayFunctionType::Linear;
                r.s.params[1] = 0.5;
            },
            "Slope is positive!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaliRun r;
        // Applied before the routine is constructed, because the routine takes its settings at
        // that point.
        c.change(r);
        Threaded<CCaliODRoutine> routine(kCaliODRoutine, r.s, CRunContext());
        r.Run(routine, 2);
        ASSERT_TRUE(routine.GetResult());
        EXPECT_EQ(routine.GetResult()->error, c.expected);
        EXPECT_TRUE(routine.HasFailed());
        // A refused set-up must not leave an output table behind, not even an empty one.
        EXPECT_FALSE(std::ifstream(r.dir.Path("coeff.dbf")).good());
        const auto out = routine.GetOutputLines();
        ASSERT_FALSE(out.empty());
        // The error is the last line of the report. It is also the line that Ended waits for, so a
        // run without it would not count as ended by its report.
        EXPECT_EQ(out.back(), std::string("    Error! ") + c.expected);
    }
}

// ---------------------------------------------------------------------------
// The application

namespace {
// The doubly constrained coefficients of the reference, as the calibration's
// table holds them (6 decimals).
void CoefficientTable(const std::string& path, int records = 4, int fields = 2)
{
    // These are the calibrated values of the doubly constrained case rounded to six decimals, for
    // example 0.0528416 to 0.052842.
    const double A[4] = {0.031083, 0.0, 0.052842, 0.060403};
    const double B[3] = {0.694256, 0.954362, 1.797518};
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    ASSERT_TRUE(table.AddField("A", CDbfFile::FIELD_DECIMAL, 15, 6));
    if (fields == 2) {
        ASSERT_TRUE(table.AddField("B", CDbfFile::FIELD_DECIMAL, 15, 6));
    }
    // Record and field counts can be cut down to build tables that do not fit the zones. B has
    // three values, so a fourth record gets 0, just as the calibration writes it.
    for (int r = 0; r < records; ++r) {
        table.WriteDouble(r, 0, A[r % 4]);
        if (fields == 2)
            table.WriteDouble(r, 1, r < 3 ? B[r] : 0.0);
    }
    table.Close();
}

namespace {
// A zone table whose trips are texts, so that any value stands as another
// program may have written it: ID and PREDICTED per zone.
void TextTable(const std::string& path, const std::vector<std::pair<std::string, std::string>>& zones)
{
    // Neither the trip values nor the IDs are checked here; a decimal field would not let a text
    // such as "nan" through.
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    ASSERT_TRUE(table.AddField("ID", CDbfFile::FIELD_TEXT, 10, 0));
    ASSERT_TRUE(table.AddField("PREDICTED", CDbfFile::FIELD_TEXT, 12, 0));
    for (std::size_t i = 0; i < zones.size(); ++i) {
        table.WriteText(static_cast<int>(i), 0, zones[i].first);
        table.WriteText(static_cast<int>(i), 1, zones[i].second);
    }
    table.Close();
}

std::string Bytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty string, so a table that was deleted also differs from its earlier contents.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

// Inputs the model cannot compute with: a trip total that is no finite
// number or is negative (the table, field and record named), an exponent or
// impedance length that is no finite number, zones without a location, a
// single zone, trips that are all 0, IDs that are all blank. Each refuses the
// run before any distance, and the coefficients table of an earlier run is
// left as it was.
TEST(CaliOD, InputsThatCannotBeComputedWithAreRefusedNamingWhatIsWrong)
{
    using Zones = std::vector<std::pair<std::string, std::string>>;
    // The same zones and totals as kOrigins and kDests, so each case below differs from a valid
    // run by its own change.
    const Zones origins = {{"Z1", "12"}, {"Z2", "0"}, {"Z3", "18"}, {"external", "10"}};
    const Zones dests = {{"Z1", "15"}, {"Z2", "10"}, {"Z3", "15"}};
    // Takes the list by value, which leaves the shared one untouched for later cases. The index
    // counts from 0 and the messages from 1: changing zone 1 is reported as record 2.
    auto withTrips = [](Zones zones, std::size_t k, const char* trips) {
        zones[k].second = trips;
        return zones;
    };
    struct Case {
        const char* name;
        std::function<void(CaliRun&)> change;
        std::string expected; // @O@: the origin table, @D@: the destination table
    };
    const Case cases[] = {
        {"origin trips of nan", [&](CaliRun& r) { TextTable(r.s.originTable, withTrips(origins, 1, "nan")); },
            "'@O@': PREDICTED of record 2 is nan, not a finite number."},
        {"destination trips of inf", [&](CaliRun& r) { TextTable(r.s.destTable, withTrips(dests, 2, "inf")); },
            "'@D@': PREDICTED of record 3 is inf, not a finite number."},
        {"negative origin trips", [&](CaliRun& r) { TextTable(r.s.originTable, withTrips(origins, 0, "-4.5")); },
            "'@O@': PREDICTED of record 1 is -4.5, a negative number."},
        {"an origin exponent of nan", [](CaliRun& r) { r.s.originExponent = std::nan(""); },
            "The origin exponent is nan, not a finite number."},
        {"a destination exponent of inf", [](CaliRun& r) { r.s.destExponent = HUGE_VAL; },
            "The destination exponent is inf, not a finite number."},
        {"an intra-zonal length of nan", [](CaliRun& r) { r.s.intraZonalImpedance = std::nan(""); },
            "The intra-zonal impedance is nan, not a finite number."},
        {"an origin zone without a location",
            [](CaliRun& r) {
                // Read as the program reads it: the record whose X is nan is
                // skipped, and the zones after it would take the trips of
                // their neighbours.
                CDbfFile table;
                // A failed check in here returns from the lambda and not from the test, so the
                // case then goes on with whatever was set up so far.
                ASSERT_TRUE(table.Create(r.dir.Path("places.dbf")));
                ASSERT_TRUE(table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 4));
                ASSERT_TRUE(table.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 4));
                for (int i = 0; i < 4; ++i) {
                    table.WriteDouble(i, 0, kOrigins[i].x);
                    table.WriteDouble(i, 1, kOrigins[i].y);
                }
                table.Close();
                // X of record 2 as another program writes a value that is no
                // number (this program's writer keeps numbers valid).
                std::fstream raw(r.dir.Path("places.dbf"), std::ios::in | std::ios::out | std::ios::binary);
                // Finds X of the second record. The header takes 32 bytes plus 32 for each of two
                // fields and one end mark, 97 in all; a record takes a deletion flag and two
                // fields of 12, 25 in all. So 97 + 25 + 1 for the flag of record 2 gives byte 123.
                raw.seekp(32 * 3 + 1 + 1 * (1 + 2 * 12) + 1);
                // Exactly the 12 characters of the field, right-aligned; a different length would
                // run into Y or leave old digits standing.
                raw.write("         nan", 12);
                // Closed before the table is described, so that the patched bytes are in the file
                // when it is read back.
                raw.close();
                CDataFileInfo info;
                ASSERT_TRUE(info.DescribeDbf(r.dir.Path("places.dbf")));
                CInputFileSet files;
                files.AddFile(&info);
                files.SetVariable(VAR_X, 0, 0, "");
                files.SetVariable(VAR_Y, 0, 1, "");
                CMultiFileSource source(files, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
                r.primary = std::make_unique<CPointSet>(source);
                // Three points are left for a table of four records. Matched by position, the
                // second point would be the zone of record 3 but take the trips of record 2.
                ASSERT_EQ(r.primary->GetCount(), 3);
                ASSERT_EQ(r.primary->GetSkippedRecordCount(), 1);
            },
            // ("nan" is no number: the rule refuses it, as it refuses a blank.)
            "'@O@': 1 origin zone(s) could not be read (records 2); every zone of the model needs its location."},
        {"a single zone",
            [](CaliRun& r) {
                // One zone on both sides with 12 trips each, so the totals agree and the number of
                // zones is what the run objects to.
                const Zone one[1] = {kOrigins[0]};
                r.primary = ZoneSet(one);
                r.secondary = ZoneSet(one);
                TextTable(r.s.originTable, {{"Z1", "12"}});
                TextTable(r.s.destTable, {{"Z1", "12"}});
            },
            "The model needs at least two zones; the predicted origin file holds one."},
        {"all trips 0",
            [](CaliRun& r) {
                // Both sides are 0 and so pass the test for equal totals, which alone would not
                // catch this input. The expected message shows the field name as the settings
                // spell it, not as the table does.
                TextTable(r.s.originTable, {{"Z1", "0"}, {"Z2", "0"}, {"Z3", "0"}, {"external", "0"}});
                TextTable(r.s.destTable, {{"Z1", "0"}, {"Z2", "0"}, {"Z3", "0"}});
            },
            "'@O@': every trip total in Predicted is 0; there are no trips to distribute."},
        {"all origin IDs blank",
            [](CaliRun& r) {
                // Mixes empty texts and a single space, which must both count as blank.
                TextTable(r.s.originTable, {{"", "12"}, {" ", "0"}, {"", "18"}, {"", "10"}});
            },
            "'@O@': every zone ID in ID is blank."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaliRun r;
        // Replaces the numeric tables of CaliRun by text ones with the same values. This has to
        // precede the change, which may overwrite one of them.
        TextTable(r.s.originTable, origins);
        TextTable(r.s.destTable, dests);
        c.change(r);
        // The table of an earlier run.
        CoefficientTable(r.dir.Path("coeff.dbf"));
        // Taken after the earlier table is in place and before the run, and compared in full
        // afterwards: a run that rewrote the table with equal numbers but a different layout would
        // still be noticed.
        const std::string before = Bytes(r.dir.Path("coeff.dbf"));
        Threaded<CCaliODRoutine> routine(kCaliODRoutine, r.s, CRunContext());
        r.Run(routine, 2);
        std::string expected = c.expected;
        // The directory differs from run to run, so the paths are filled in here. At most one
        // occurrence of each mark is replaced, which is enough because a message names one table.
        for (const auto& [mark, path] :
            {std::pair<std::string, std::string> {"@O@", r.s.originTable}, {"@D@", r.s.destTable}})
            if (const std::size_t at = expected.find(mark); at != std::string::npos)
                expected.replace(at, mark.size(), path);
        ASSERT_TRUE(routine.GetResult());
        EXPECT_EQ(routine.GetResult()->error, expected);
        EXPECT_EQ(Bytes(r.dir.Path("coeff.dbf")), before);
        const auto out = routine.GetOutputLines();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), "    Error! " + expected);
    }
}

// Zones measured on a street network that leaves some of them apart: the
// pairs the network does not join are measured along a straight line, and
// the report says how many (the external zone's row is its own length and
// is not counted).
TEST(CaliOD, TheReportCountsTheZonePairsTheStreetNetworkDoesNotJoin)
{
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined);
        // (0,0)-(3,0)-(6,0)-(50,50) and, apart, (0,4)-(3,4).
        CNetworkPointSet network(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, 0, 1.0, 1.0);
        network.AddEdge(0, 0, 3, 0, 0, 0);
        network.AddEdge(3, 0, 6, 0, 0, 0);
        network.AddEdge(6, 0, 50, 50, 0, 0);
        network.AddEdge(0, 4, 3, 4, 0, 0);
        // Ties (0,4) to (0,0) and with it the separate street to the rest, after which no pair is
        // left unjoined.
        if (joined)
            network.AddEdge(0, 0, 0, 4, 0, 0);
        network.finishAdd();
        auto onNetwork = [&network](const auto& zones) {
            std::vector<TestRecord> records;
            for (const Zone& z : zones)
                records.push_back({z.x, z.y, 1, 1, 0});
            TestSource source(records, COORD_PROJECTED, DISTANCE_NETWORK, DATA_FEET, TIME_DAYS);
            // The network is attached before the point set is built from the source, because the
            // points are read as network points.
            source.m_network = network.GetNetwork();
            return std::make_unique<CPointSet>(source);
        };
        CaliRun r;
        r.primary = onNetwork(kOrigins);
        r.secondary = onNetwork(kDests);
        // With origins constrained no balancing is repeated, so the test turns on the distances
        // alone.
        r.s.constraint = ODConstraint::Origins;
        Threaded<CCaliODRoutine> routine(kCaliODRoutine, r.s, CRunContext());
        r.Run(routine, 2);
        ASSERT_TRUE(routine.GetResult());
        ASSERT_EQ(routine.GetResult()->error, "");
        // Origins (0,0), (3,0) and (0,4) to destinations (0,0), (3,4) and
        // (6,0): (0,0) and (3,0) do not reach (3,4), (0,4) reaches only it.
        EXPECT_EQ(routine.GetResult()->unjoinedPairs, joined ? 0 : 4);
        const auto out = routine.GetOutputLines();
        const std::string line
            = "    4 zone pair(s) are not joined by the street network: their distance is the straight line.";
        // With nothing to report the line is left out, not printed with a count of 0. The four
        // pairs include the one from (3,0), although that origin sends no trips.
        EXPECT_EQ(std::count(out.begin(), out.end(), line), joined ? 0 : 1);
    }
}

// Builds on a full calibration set-up: the base constructor writes the zone tables first, then
// this one switches the settings to application. Its Run hides the one of the base, which takes
// the other routine.
struct ApplyRun : CaliRun {
    ApplyRun()
    {
        // Calibration has to be switched off, because a run with both set is refused.
        s.calibrate = false;
        s.apply = true;
        s.constraint = ODConstraint::Both;
        CoefficientTable(dir.Path("coeff.dbf"));
        // Padded with blanks on purpose; the run has to strip them, and the report shows the bare
        // path.
        s.coefficientsFile = "  " + dir.Path("coeff.dbf") + " ";
        s.tableOutput = COutputSelection(OUTPUT_DBF, dir.Path("predicted.dbf"));
        // Lines and points are given the same name. They end up in separate files because their
        // prefixes differ, PODT for the lines and PODTPoints for the points.
        s.linksOutput = COutputSelection(2, dir.Path("flows.shp"));
        s.pointsOutput = COutputSelection(2, dir.Path("flows.shp"));
    }
    void Run(Threaded<CApplyODRoutine>& routine, int workers) { RunToItsEnd(routine, primary.get(), secondary.get(), workers, Ended(routine)); }
};

// The flows largest first.
std::vector<ODFlow> Sorted(const CApplyODResult& result)
{
    // The result keeps its flows in table order and the ranking apart, as positions into them;
    // this follows the ranking and leaves the result unchanged.
    std::vector<ODFlow> flows;
    for (std::int32_t k : result.order)
        flows.push_back(result.flows[static_cast<std::size_t>(k)]);
    return flows;
}

// The features of a layer (none when it was not written).
int Features(const std::string& path)
{
    CShapeFile layer;
    // A missing layer and an empty one both count as 0, so a test that must know that no file was
    // written has to look for the file as well.
    return layer.Open(path, true) ? layer.GetRecordCount() : 0;
}
} // namespace

TEST(ApplyOD, PredictedTableThresholdRescaleSortAndLayersMatchTheReference)
{
    // The table lists the trips origin by origin, three destinations each, and the sorted list
    // gives positions in that table, largest flow first.
    struct Case {
        double minimum;
        std::vector<double> table;
        std::vector<int> sorted;
    };
    // Cells under the minimum become 0 and the others are scaled up to the old total. A minimum of
    // 2 drops 1.5317 and 1.9058, leaving 36.5625 of 40, so the factor is 40 / 36.5625 = 1.0940 and
    // the first cell grows from 6.9917 to 7.6490.
    const Case cases[] = {
        {0.05,
         {6.9916809157693303, 1.5316799779136898, 3.4765566535830539, 0, 0, 0, 5.7530973036959745, 6.5625715282186787,
          5.6844191005564761, 2.2552063643778086, 1.9057690711616806, 5.8390190847233141},
         {0, 7, 11, 6, 8, 2, 9, 10, 1, 3, 4, 5}},
        {2.0,
         {7.6490077786462729, 0, 3.8034071071784834, 0, 0, 0, 6.2939780229426079, 7.1795554276583839, 6.2188429994244938,
          2.4672308750063037, 0, 6.3879777891434584},
         {0, 7, 11, 6, 8, 2, 9, 1, 3, 4, 5, 10}},
    };
    for (const Case& c : cases)
        for (int workers : {1, 8}) {
            SCOPED_TRACE(c.minimum * 100 + workers);
            ApplyRun r;
            r.s.minimumTrips = c.minimum;
            Threaded<CApplyODRoutine> routine(kApplyODRoutine, r.s, CRunContext());
            r.Run(routine, workers);
            ASSERT_TRUE(routine.GetResult());
            ASSERT_EQ(routine.GetResult()->error, "");
            // The sorted flows (equal zero flows in table order).
            const std::vector<ODFlow> flows = Sorted(*routine.GetResult());
            ASSERT_EQ(flows.size(), 12u);
            double sum = 0.0;
            for (std::size_t k = 0; k < 12; ++k) {
                const ODFlow& f = flows[k];
                // Turns a flow back into its table position, with three destinations to an origin:
                // Z3 to Z2 is 2 · 3 + 1 = 7. Flows of 0 tie, so their order is fixed only because
                // ties keep table order.
                EXPECT_EQ(f.origin * 3 + f.destination, c.sorted[k]) << k;
                EXPECT_NEAR(f.trips, c.table[static_cast<std::size_t>(c.sorted[k])], 1e-9) << k;
                sum += f.trips;
            }
            // Dropping small cells must not lose trips: the total stays at 40 for either minimum.
            EXPECT_NEAR(sum, 40.0, 1e-9);
            // The table, origin-major.
            CDbfFile table;
            ASSERT_TRUE(table.Open(r.dir.Path("predicted.dbf"), true));
            ASSERT_EQ(table.GetRecordCount(), 12);
            ASSERT_EQ(table.GetFieldCount(), 7);
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(0, name, width, decimals);
            EXPECT_EQ(width, 16);
            table.GetFieldInfo(6, name, width, decimals);
            EXPECT_EQ(name, "PREDTRIPS");
            for (int k = 0; k < 12; ++k) {
                EXPECT_NEAR(table.ReadDouble(k, 6), c.table[static_cast<std::size_t>(k)], 5e-7) << k;
                // Every three records share an origin, so k / 3 is its index: records 0 to 8
                // belong to Z1, Z2 and Z3, and records 9 to 11 to the external zone.
                EXPECT_EQ(table.ReadText(k, 0).substr(0, 2), k / 3 == 3 ? "ex" : "Z" + std::to_string(k / 3 + 1));
            }
            EXPECT_EQ(table.ReadDouble(9, 2), 50.0); // the external zone's own location
            // Every pair drawn (12 < 100), one intra-zonal point (Z1 at 0, 0).
            EXPECT_EQ(Features(r.dir.Path("PODTflows.shp")), 12);
            // Z1 is the one zone whose origin and destination coincide. Z2 and Z3 have theirs at
            // different places and give no point.
            EXPECT_EQ(Features(r.dir.Path("PODTPointsflows.shp")), 1);
            // For drawing, the external zone is placed at the unweighted mean of the other
            // origins: (0 + 3 + 0) / 3 = 1 and (0 + 0 + 4) / 3 = 1.333. The table checked above
            // still holds its real 50.
            EXPECT_NEAR(routine.GetResult()->externalX, 1.0, 1e-12);
            EXPECT_NEAR(routine.GetResult()->externalY, 4.0 / 3.0, 1e-12);
            CShapeFile lines;
            ASSERT_TRUE(lines.Open(r.dir.Path("PODTflows.shp"), true));
            // The report's first flow.
            const auto out = routine.GetOutputLines();
            ASSERT_GE(out.size(), 16u);
            EXPECT_EQ(out[0], "Apply predicted origin-destination model:");
            EXPECT_EQ(out[5], "    Modeled coefficients file...: " + r.dir.Path("coeff.dbf"));
            EXPECT_EQ(out[7], "    Impedance function..........: Negative exponential");
            EXPECT_EQ(out[13], "         OriginID       DestinationID      PredTrips");
            EXPECT_EQ(out[14], "         ---------      -------------      ----------   ");
            // The first 36 characters are 14 blanks, the origin, 18 blanks and the destination.
            // The trips that follow are left out, since they differ between the two minimums.
            EXPECT_EQ(out[15].substr(0, 36), std::string(14, ' ') + "Z1" + std::string(18, ' ') + "Z1");
        }
}

// A coefficients table holding a value that is no finite number, or is
// negative (written by another program): refused with its field and record,
// before any distance and without any output.
TEST(ApplyOD, CoefficientsThatAreNotFiniteOrNegativeAreRefusedNamingFieldAndRecord)
{
    // Record and field count from 0 here, while the expected message counts records from 1 and
    // names the field.
    struct Case {
        const char* name;
        int record, field;
        const char* text;
        std::string expected; // after "'<table>': "
    };
    const Case cases[] = {
        {"A of nan", 2, 0, "nan", "A of record 3 is nan, not a finite number."},
        {"B of -inf", 0, 1, "-inf", "B of record 1 is -inf, not a finite number."},
        {"B negative", 1, 1, "-0.5", "B of record 2 is -0.5, a negative number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyRun r;
        const std::string path = r.dir.Path("coeff.dbf");
        {
            // The valid values of the reference as texts, so that a single cell is at fault in
            // each case and the message can point to nothing else.
            const char* A[4] = {"0.031083", "0", "0.052842", "0.060403"};
            const char* B[4] = {"0.694256", "0.954362", "1.797518", "0"};
            CDbfFile table;
            ASSERT_TRUE(table.Create(path));
            // Text fields, because the coefficients have to hold values that are not numbers; the
            // routine is expected to read ordinary numbers from them all the same.
            ASSERT_TRUE(table.AddField("A", CDbfFile::FIELD_TEXT, 15, 0));
            ASSERT_TRUE(table.AddField("B", CDbfFile::FIELD_TEXT, 15, 0));
            for (int k = 0; k < 4; ++k) {
                table.WriteText(k, 0, k == c.record && c.field == 0 ? c.text : A[k]);
                table.WriteText(k, 1, k == c.record && c.field == 1 ? c.text : B[k]);
            }
            table.Close();
        }
        Threaded<CApplyODRoutine> routine(kApplyODRoutine, r.s, CRunContext());
        r.Run(routine, 2);
        ASSERT_TRUE(routine.GetResult());
        EXPECT_EQ(routine.GetResult()->error, "'" + path + "': " + c.expected);
        EXPECT_FALSE(std::ifstream(r.dir.Path("predicted.dbf")).good());
        EXPECT_EQ(Features(r.dir.Path("PODTflows.shp")), 0);
    }
}

TEST(ApplyOD, RefusalsBeforeAnyDistanceAndAllCellsBelowTheMinimum)
{
    struct Case {
        const char* name;
        std::function<void(ApplyRun&)> change;
        const char* expected;
    };
    // The default table has four records with A and B, so it misfits a run constrained on
    // destinations, which needs three records with B alone. The last case passes the set-up
    // checks: 1000 exceeds the whole total of 40, so every cell is dropped and nothing remains to
    // scale.
    const Case cases[] = {
        {"both boxes", [](ApplyRun& r) { r.s.calibrate = true; },
         "Calibration and application cannot run in one computation."},
        {"no coefficients file", [](ApplyRun& r) { r.s.coefficientsFile = "  "; }, "Parameters file is empty."},
        {"records", [](ApplyRun& r) { CoefficientTable(r.dir.Path("coeff.dbf"), 3); },
         "Mismatch between number of A,B and origin,destination zones."},
        {"fields", [](ApplyRun& r) { CoefficientTable(r.dir.Path("coeff.dbf"), 4, 1); },
         "Mismatch between number of A,B and origin,destination zones."},
        {"origins", [](ApplyRun& r) { r.s.constraint = ODConstraint::Origins; CoefficientTable(r.dir.Path("coeff.dbf"), 3); },
         "Mismatch between number of A and origin zones."},
        {"destinations", [](ApplyRun& r) { r.s.constraint = ODConstraint::Destinations; },
         "Mismatch between number of B and destination zones."},
        {"minimum", [](ApplyRun& r) { r.s.minimumTrips = 1000.0; },
         "All predicted cells are below the minimum number of trips per cell."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyRun r;
        // Runs after the constructor has written a fitting coefficients table, so a case may
        // overwrite it with one that does not fit.
        c.change(r);
        Threaded<CApplyODRoutine> routine(kApplyODRoutine, r.s, CRunContext());
        r.Run(routine, 2);
        ASSERT_TRUE(routine.GetResult());
        EXPECT_EQ(routine.GetResult()->error, c.expected);
        EXPECT_FALSE(std::ifstream(r.dir.Path("predicted.dbf")).good());
        // Checked apart from the count below, which would also be 0 for a layer that was created
        // and left empty.
        EXPECT_FALSE(std::ifstream(r.dir.Path("PODTflows.shp")).good());
        EXPECT_EQ(Features(r.dir.Path("PODTflows.shp")), 0);
    }
    // A negative "Save top links:" draws no line.
    ApplyRun r;
    // Negative and fractional at once. It is not an error: the run succeeds and simply has no
    // links to draw.
    r.s.linkNum = -3.7;
    Threaded<CApplyODRoutine> routine(kApplyODRoutine, r.s, CRunContext());
    r.Run(routine, 2);
    ASSERT_TRUE(routine.GetResult());
    EXPECT_EQ(routine.GetResult()->error, "");
    EXPECT_EQ(Features(r.dir.Path("PODTflows.shp")), 0);
    // The limit on links does not reach the intra-zonal points, so the one of Z1 is still written.
    EXPECT_EQ(Features(r.dir.Path("PODTPointsflows.shp")), 1);
}
