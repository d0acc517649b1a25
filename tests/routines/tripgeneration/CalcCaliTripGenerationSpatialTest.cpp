// The trip-generation calibrations by Markov chain Monte Carlo with a spatial
// term, the spatial regression's models on the page's record, run as their
// thread runs them: the same report twice with one seed for each routine and form;
// the same posterior summaries as the engine run from the Regression I
// record; the tuning lengths; the failures with their styles and the tables
// they leave; TripGenOut, RegCoeff and the individual Phi table read back;
// two blocks each with its own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <random>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"
#include "routines/tripgeneration/TripGenerationClasses.h"
#include "tests/routines/tripgeneration/TripGenerationRowsSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ReportLines.h"
#include "tests/support/SpatialRegressionRun.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A grid of side x side zones (1 mile apart) with ZONE (text), NUM
// (integer), CODE (decimal), X, Y, TRIPS, X1, X2 and EXPO (record
// zeroExposure's exposure 0 when it is not negative).
std::vector<TestRecord> WriteZones(const std::string& path, int side, int zeroExposure = -1)
{
    // Row r of the table and points[r] describe the same zone, because both are filled in one
    // pass. The tests rely on this when they compare a table row with the result at the same
    // index.
    CDbfFile table;
    EXPECT_TRUE(CreateTable(table, path,
                            {{"ZONE", CDbfFile::FIELD_TEXT, 20, 0},
                             {"NUM", CDbfFile::FIELD_INTEGER, 8, 0},
                             {"CODE", CDbfFile::FIELD_DECIMAL, 12, 3},
                             {"X", CDbfFile::FIELD_DECIMAL, 12, 4},
                             {"Y", CDbfFile::FIELD_DECIMAL, 12, 4},
                             {"TRIPS", CDbfFile::FIELD_INTEGER, 8, 0},
                             {"X1", CDbfFile::FIELD_DECIMAL, 15, 6},
                             {"X2", CDbfFile::FIELD_DECIMAL, 15, 6},
                             {"EXPO", CDbfFile::FIELD_DECIMAL, 10, 2}}));
    std::vector<TestRecord> points;
    const std::vector<SimulatedZone> zones = SimulatePoissonGammaGrid(side);
    for (int r = 0; r < static_cast<int>(zones.size()); ++r) {
        const SimulatedZone& z = zones[static_cast<size_t>(r)];
        // The three possible ids are offset from each other, so a test can tell which field was
        // copied: record 1 has ZONE "Z2", NUM 501 and CODE 1.5, while its plain number counted
        // from 1 is 2.
        table.WriteText(r, 0, "Z" + std::to_string(r + 1));
        table.WriteInt(r, 1, 500 + r);
        table.WriteDouble(r, 2, 0.5 + r);
        table.WriteDouble(r, 3, z.x);
        table.WriteDouble(r, 4, z.y);
        table.WriteInt(r, 5, z.count);
        table.WriteDouble(r, 6, z.x1);
        table.WriteDouble(r, 7, z.x2);
        // The default of -1 matches no record, since r starts at 0, so each exposure is then 1.
        table.WriteDouble(r, 8, r == zeroExposure ? 0.0 : 1.0);
        points.push_back(TestRecord{z.x, z.y, 1, 1, 0});
    }
    // The table is closed before the path goes to a routine, which opens the file by name.
    table.Close();
    return points;
}

// The common starting point of the tests. It returns by value, so each test shortens the chain,
// adds outputs or breaks a setting on its own copy without touching another test's settings.
CTripGenSettings Settings(const std::string& path, Dispersion dispersion, DependentType type, SpatialTerm form)
{
    CTripGenSettings s;
    SetSpatialChain(s, path, form, "TRIPS", 400, 100, 30);
    s.dependentType = type;
    s.dispersion = dispersion;
    s.dataFileIndex = 0;
    return s;
}

using Outcome = SpatialRunOutcome;

// The routine of the definition made from the record.
template <class Settings>
Outcome RunRoutine(const CRoutineDefinition<Settings, CSpatialRegressionResult>& definition, const Settings& s,
    const std::vector<TestRecord>& points)
{
    // The settings type is deduced from the definition, so the same call runs a trip-generation
    // routine with CTripGenSettings and a spatial regression routine with CRegressionSettings.
    // Inside this template the name Settings means the type and hides the function above.
    return RunSpatialRoutine(definition, s, points);
}

// The three routines: how each is chosen and what its model line says.
struct Kind {
    // The class name that TripGenerationRowChoice must return for this dispersion and dependent
    // type. It also labels the failure messages.
    const char* name;
    Dispersion dispersion;
    DependentType type;
    // The start of the model text in the report. It ends with a hyphen because the form follows
    // it: "Poisson-Gamma-" and "CAR" give "Poisson-Gamma-CAR".
    const char* model;
    int tuning;
};
// The order matters: tests pick entries by index, with 0 the gamma routine, 1 the lognormal and 2
// the linear one. A new entry belongs at the end.
const Kind kKinds[] = {
    {"CCalcCaliTripGenerationCAR", Dispersion::Gamma, DependentType::Poisson, "Poisson-Gamma-", 500},
    {"CCalcCaliTripGenerationSpatialLognormal", Dispersion::NormalError, DependentType::Poisson, "Poisson-Lognormal-",
        49},
    {"CCalcCaliTripGenerationSpatialLinear", Dispersion::NormalError, DependentType::Normal, "OLS - normal dispersion-",
        50},
};

// The routine is picked from kind and not from s, so s has to be built with the dispersion and
// type of the same kind; otherwise the settings and the routine disagree.
Outcome RunKind(const Kind& kind, const CTripGenSettings& s, const std::vector<TestRecord>& points)
{
    if (kind.dispersion == Dispersion::Gamma && kind.type == DependentType::Poisson)
        return RunRoutine(kCaliTripGenerationCarRoutine, s, points);
    // Gamma with Poisson has already returned, so a Poisson type here means the normal error. What
    // is left, whatever its dispersion, goes to the linear routine.
    if (kind.type == DependentType::Poisson)
        return RunRoutine(kCaliTripGenerationSpatialLognormalRoutine, s, points);
    return RunRoutine(kCaliTripGenerationSpatialLinearRoutine, s, points);
}

}  // namespace

TEST(CalcCaliTripGenerationSpatial, EachRoutineAndFormRepeatsItsReportUnderTheSeed)
{
    // Both runs of a pair stand under this one seed. Their reports can agree only if a run starts
    // its random draws afresh instead of going on where the run before it stopped.
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 6);
    for (const Kind& kind : kKinds) {
        // Three kinds with two forms make six combinations, and each is run twice on the same 36
        // zones.
        for (SpatialTerm form : {SpatialTerm::Car, SpatialTerm::Sar}) {
            const std::string formName = form == SpatialTerm::Car ? "CAR" : "SAR";
            EXPECT_EQ(TripGenerationRowChoice(
                          1, static_cast<int>(kind.type), static_cast<int>(kind.dispersion), static_cast<int>(form)),
                kind.name);
            // The settings are built once for both runs, so a difference between the two reports
            // can't come from the input.
            CTripGenSettings s = Settings(path, kind.dispersion, kind.type, form);
            s.modelType = TripModelType::Destination;
            const Outcome a = RunKind(kind, s, points);
            ASSERT_TRUE(a.computed) << kind.name << " " << formName;
            // The side line stands first after the start time, before the reader's.
            const auto side = std::find(a.lines.begin(), a.lines.end(),
                                        " Type of model:                     Destination");
            // These two checks must stop the test, not just record a failure: the next one reads
            // the line after side, which is invalid if side or its successor is the end of the
            // report.
            ASSERT_NE(side, a.lines.end()) << kind.name;
            ASSERT_NE(side + 1, a.lines.end());
            EXPECT_EQ(*(side + 1), " DepVar:                            TRIPS");
            // Only the lines before side are searched, so this checks the order and not just that
            // a start time is somewhere in the report.
            EXPECT_TRUE(HasPrefix(std::vector<std::string>(a.lines.begin(), side), " Start time"));
            EXPECT_TRUE(Has(a.lines, std::string(" Type of regression model:          ") + kind.model + formName))
                << kind.name << " " << formName;
            EXPECT_TRUE(HasPrefix(a.lines, " End time"));
            const Outcome b = RunKind(kind, s, points);
            // The start and end times differ from run to run, so they are taken out before the
            // rest is compared line by line.
            EXPECT_EQ(WithoutTimes(a.lines), WithoutTimes(b.lines)) << kind.name << " " << formName;
        }
    }
}

TEST(CalcCaliTripGenerationSpatial, TuningLengthsAreThoseOfTheRoutines)
{
    // The chains are made directly from the models, without data or a run. The two random sources
    // are named variables because they are passed to MakeChain and must still exist while the
    // chain is used.
    CRandomGenerator rates;
    CSliceUniformStream uniform;
    // The model and its chain are temporaries that live to the end of this statement, so the
    // length has to be read here and the chain can't be kept by reference.
    EXPECT_EQ(CTripGenGammaModel().MakeChain(rates, uniform)->TuningIterations(), 500);
    EXPECT_EQ(CSpatialLognormalModel().MakeChain(rates, uniform)->TuningIterations(), 49);
    EXPECT_EQ(CSpatialLinearModel().MakeChain(rates, uniform)->TuningIterations(), 50);
    // A braced list of pointers compiles only if the three have one type, so the loop also needs
    // the three definitions to share their settings and result types.
    for (const auto* routine : {&kCaliTripGenerationCarRoutine, &kCaliTripGenerationSpatialLognormalRoutine,
             &kCaliTripGenerationSpatialLinearRoutine}) {
        EXPECT_EQ(std::string(routine->shortName), "Calibrate model");
        EXPECT_EQ(std::string(routine->longName), "Calibrate model");
    }
}

TEST(CalcCaliTripGenerationSpatial, NormalAndLognormalGiveTheEnginesSummaries)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 6);
    // The gamma kind is left out: its chain comes from CTripGenGammaModel, while the lognormal and
    // linear chains come from the CSpatial models.
    for (const Kind& kind : {kKinds[1], kKinds[2]}) {
        const CTripGenSettings s = Settings(path, kind.dispersion, kind.type, SpatialTerm::Sar);
        const Outcome frame = RunKind(kind, s, points);
        // The engine's settings are derived from s rather than written out again, so both runs get
        // the same fields, chain lengths and spatial form, and a setting lost in the conversion
        // can show up as a difference.
        const CRegressionSettings engineSettings = SpatialRegressionSettingsOf(s);
        const Outcome engine = kind.type == DependentType::Poisson
            ? RunRoutine(kSpatialRegressionLognormalRoutine, engineSettings, points)
            : RunRoutine(kSpatialRegressionLinearRoutine, engineSettings, points);
        ASSERT_TRUE(frame.computed && engine.computed) << kind.name;
        // The sizes must agree before the loop, which indexes both lists by the size of the first.
        ASSERT_EQ(frame.result.slots.size(), engine.result.slots.size());
        // The comparison is exact, with no tolerance. It holds only while both paths draw the same
        // random numbers in the same order, so one extra draw on either side is enough to break
        // it.
        for (size_t slot = 0; slot < frame.result.slots.size(); ++slot)
            EXPECT_EQ(frame.result.slots[slot], engine.result.slots[slot]) << kind.name << " slot " << slot;
        EXPECT_EQ(frame.result.predicted, engine.result.predicted);
    }
}

TEST(CalcCaliTripGenerationSpatial, FailuresShowInTheirStylesAndWriteNothing)
{
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    // Record 3 of the 16 has exposure 0. It matters only to the cases that turn exposure on and
    // name EXPO.
    const std::vector<TestRecord> points = WriteZones(path, 4, 3);
    const std::string banner = "------------------- ERROR MESSAGE -------------------";
    const struct {
        // An index into kKinds, which also fixes the settings that the case starts from.
        int kind;
        // Spoils settings that would otherwise run, so the failure can be traced to this one
        // change.
        std::function<void(CTripGenSettings&)> change;
        // Lines that must be in the report, in any position. Each case needs at least one, because
        // the messages below call back() on the list.
        std::vector<std::string> lines;
    } cases[] = {
        {0, [](CTripGenSettings& s) { s.dependentVariable.clear(); }, {"", "    Error!  No dependent variable chosen."}},
        {1, [](CTripGenSettings& s) { s.independentVariables.clear(); },
         {"", "    Error!  No independent variables chosen."}},
        {2, [](CTripGenSettings& s) { s.spatialParams.alpha = 0.5; }, {"    Error! Alpha must be a negative number!"}},
        {0, [](CTripGenSettings& s) { s.spatialParams.betaText = "1, 2"; },
         {banner, "The number of beta values has to equal the number of independent variables",
          "plus the intercept term (if used)"}},
        {1, [](CTripGenSettings& s) { s.exposure = true; },
         {banner, "Select an exposure variable or uncheck the exposure/offset box"}},
        {2, [](CTripGenSettings& s) { s.burnIn = s.iterations; },
         {"    Error! The number of iterations must be greater than the number of 'burn in' samples \n since the "
          "final results are based on the samples beyond the 'burn in'"}},
        {0, [](CTripGenSettings& s) { s.dataFileName.clear(); }, {banner, "Data file is empty."}},
        {1, [](CTripGenSettings& s) { s.independentVariables = {"X1", "NOPE"}; }, {banner, "No selected field."}},
        {0, [](CTripGenSettings& s) {
             // Exposure is on and a variable is named, so the run gets past the missing-variable
             // error of the earlier case and reaches the data, where record 3 holds the 0. The
             // side line is therefore already in the report.
             s.exposure = true;
             s.exposureVariable = "EXPO";
         },
         {" Type of model:                     Origin",
          "    Error! The offset/exposure variable has a 0 for one or more records. The offset/exposure variable "
          "cannot have the value 0."}},
        {1, [](CTripGenSettings& s) {
             s.exposure = true;
             s.exposureVariable = "EXPO";
         },
         {"    Error! The offset/exposure variable has a 0 for one or more records. The offset/exposure variable "
          "cannot have the value 0."}},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so the message count starts from zero and no case sees the
        // messages of another.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        const Kind& kind = kKinds[c.kind];
        CTripGenSettings s = Settings(path, kind.dispersion, kind.type, SpatialTerm::Car);
        s.iterations = 200;
        s.burnIn = 100;
        // Both tables are requested in each case, so their absence afterwards means the failure
        // kept them from being written and not that nobody asked for them.
        s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        // The change comes last so that nothing above overwrites it. The burn-in case depends on
        // this: it copies the 200 iterations set just before, and 200 is not greater than 200.
        c.change(s);
        const Outcome o = RunKind(kind, s, points);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(o.lines, line)) << kind.name << ": " << line;
        EXPECT_FALSE(o.computed) << c.lines.back();
        // Every failure, the positive alpha's too, is told in the report only.
        EXPECT_EQ(host.Count("message"), 0) << c.lines.back();
        // A table's name is its prefix joined to the file name asked for, so TripGenOut and
        // "out.dbf" give "TripGenOutout.dbf". The folder is shared by the cases, so a table left
        // by one would also fail those after it.
        EXPECT_FALSE(fs::exists(folder / "TripGenOutout.dbf")) << c.lines.back();
        EXPECT_FALSE(fs::exists(folder / "RegCoeffout.dbf")) << c.lines.back();
    }
    // The normal routine takes no exposure: a zero passes.
    CTripGenSettings s = Settings(path, Dispersion::NormalError, DependentType::Normal, SpatialTerm::Car);
    // The same exposure settings that stop the gamma and lognormal routines in the last two cases,
    // on the same file.
    s.exposure = true;
    s.exposureVariable = "EXPO";
    EXPECT_TRUE(RunRoutine(kCaliTripGenerationSpatialLinearRoutine, s, points).computed);
}

TEST(CalcCaliTripGenerationSpatial, TablesFollowThePhiChoice)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 5);
    for (const Kind& kind : kKinds) {
        for (bool phi : {false, true}) {
            CTripGenSettings s = Settings(path, kind.dispersion, kind.type, SpatialTerm::Car);
            s.modelType = TripModelType::Destination;
            s.outputPhi = phi;
            s.idVariable = "NUM";
            s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
            s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
            s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
            // The previous kind's run with phi leaves this table behind, and it would make the
            // check for its absence fail in the next run without phi. Removing a file that isn't
            // there is no error, so the first pass is fine.
            fs::remove(folder / "Phiout.dbf");
            const Outcome o = RunKind(kind, s, points);
            ASSERT_TRUE(o.computed) << kind.name;
            CDbfFile out;
            ASSERT_TRUE(out.Open(folder / "TripGenOutout.dbf", true));
            EXPECT_EQ(out.GetRecordCount(), 25);
            EXPECT_EQ(out.FindField("ZONE"), 0);
            // FindField gives a negative number for a missing field. These two stop the test
            // because the indexes are used for reading below.
            ASSERT_GE(out.FindField("PREDDEST"), 0);
            ASSERT_GE(out.FindField("RESIDDEST"), 0);
            // The side of the model chooses the field names: a destination model writes the DEST
            // pair and must not write the ORIG one.
            EXPECT_LT(out.FindField("PREDORIG"), 0);
            // The table stores decimals with a limited number of digits, so the values are
            // compared within a tolerance instead of exactly.
            EXPECT_NEAR(out.ReadDouble(4, out.FindField("PREDDEST")), o.result.predicted[4], 1e-5);
            EXPECT_NEAR(out.ReadDouble(4, out.FindField("RESIDDEST")), o.result.residuals[4], 1e-5);
            out.Close();
            CDbfFile coeff;
            ASSERT_TRUE(coeff.Open(folder / "RegCoeffout.dbf", true));
            // Flag tells a reader of the coefficients where the spatial effect is: 1 when its mean
            // is in the Phi column of this table, 2 when the single effects are in a table of
            // their own. The Phi column is there only with flag 1.
            EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), phi ? 2 : 1) << kind.name;
            EXPECT_EQ(coeff.FindField("Phi") >= 0, !phi) << kind.name;
            EXPECT_EQ(coeff.FindField("Intercept"), 0);
            // The coefficient slots begin with the intercept, so SLOT_BETA + 1 is X1 and SLOT_BETA
            // + 2 is X2.
            EXPECT_NEAR(coeff.ReadDouble(0, coeff.FindField("X2")), o.result.slots[SLOT_BETA + 2][SUM_MEAN], 1e-9);
            if (!phi) {
                EXPECT_NEAR(coeff.ReadDouble(0, coeff.FindField("Phi")), o.result.slots[SLOT_MEANPHI][SUM_MEAN], 1e-9);
            }
            coeff.Close();
            EXPECT_EQ(fs::exists(folder / "Phiout.dbf"), phi);
            if (phi) {
                CDbfFile table;
                ASSERT_TRUE(table.Open(folder / "Phiout.dbf", true));
                EXPECT_EQ(table.GetRecordCount(), 25);
                // NUM starts at 500, so record 7 must carry 507. Column 0 is the id and column 1
                // the effect, in the order of the zones.
                EXPECT_EQ(table.ReadValue(7, 0), 507);
                EXPECT_NEAR(table.ReadDouble(7, 1), o.result.phi[7], 1e-6);
            }
        }
    }
}

TEST(CalcCaliTripGenerationSpatial, PhiIdsFollowTheZoneFieldOrNumberTheZones)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 4);
    // For each id field, the expected type, width and second value of the ID column. The column
    // keeps the type of the zone field but not its size: NUM is 8 wide in the zone table and 12
    // here, and CODE goes from 3 decimals to 6, so 1.5 reads "1.500000".
    const struct {
        std::string id;
        int kind;
        int width;
        std::string second;
    } cases[] = {
        {"ZONE", CDbfFile::FIELD_TEXT, 32, "Z2"},
        {"NUM", CDbfFile::FIELD_INTEGER, 12, "501"},
        {"CODE", CDbfFile::FIELD_DECIMAL, 15, "1.500000"},
        {"", CDbfFile::FIELD_INTEGER, 12, "2"},
        {"NOPE", CDbfFile::FIELD_INTEGER, 12, "2"},
    };
    for (const auto& c : cases) {
        CTripGenSettings s = Settings(path, Dispersion::Gamma, DependentType::Poisson, SpatialTerm::Sar);
        s.iterations = 200;
        s.burnIn = 100;
        s.outputPhi = true;
        s.idVariable = c.id;
        s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "ids.dbf");
        const Outcome o = RunRoutine(kCaliTripGenerationCarRoutine, s, points);
        ASSERT_TRUE(o.computed) << c.id;
        // An empty name and a name that isn't in the table end the same way: the run goes on, the
        // report says so, and the records are numbered.
        const bool numbered = c.id.empty() || c.id == "NOPE";
        EXPECT_EQ(Has(o.lines, " The ID field is missing: the Phi table numbers the records from 1."), numbered)
            << c.id;
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / "Phiids.dbf", true)) << c.id;
        EXPECT_EQ(table.GetRecordCount(), 16);
        ASSERT_EQ(table.GetFieldCount(), 2);
        std::string name;
        // GetFieldInfo returns the type and fills in the name, width and decimals through its
        // arguments.
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(0, name, width, decimals), c.kind) << c.id;
        EXPECT_EQ(name, "ID");
        EXPECT_EQ(width, c.width) << c.id;
        EXPECT_EQ(decimals, c.kind == CDbfFile::FIELD_DECIMAL ? 6 : 0) << c.id;
        // The text is trimmed because a DBF field is padded to its full width. For a numbered
        // table, record 1 reads 2, since the numbers start from 1.
        EXPECT_EQ(TrimWhitespace(table.ReadText(1, 0)), c.second) << c.id;
    }
}

TEST(CalcCaliTripGenerationSpatial, APhiTableThatCannotBeCreatedEndsTheRun)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 4);
    // A folder where the table would go.
    fs::create_directory(folder / "Phiout.dbf");
    CTripGenSettings s = Settings(path, Dispersion::Gamma, DependentType::Poisson, SpatialTerm::Car);
    s.iterations = 200;
    s.burnIn = 100;
    s.outputPhi = true;
    s.idVariable = "NUM";
    // The other two tables are requested as well, so the checks at the end can show that a failed
    // Phi table leaves neither of them behind.
    s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    const Outcome o = RunRoutine(kCaliTripGenerationCarRoutine, s, points);
    EXPECT_TRUE(Has(o.lines, "------------------- ERROR MESSAGE -------------------"));
    EXPECT_TRUE(Has(o.lines, "File open in another application. Close it or rename output."));
    // The end time closes a finished report, so its absence shows that the run stopped at the
    // error.
    EXPECT_FALSE(HasPrefix(o.lines, " End time"));
    EXPECT_FALSE(fs::exists(folder / "TripGenOutout.dbf"));
    EXPECT_FALSE(fs::exists(folder / "RegCoeffout.dbf"));
}

TEST(CalcCaliTripGenerationSpatial, TwoBlocksEachWithItsOwnRowsReportAfterTheLast)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 7);
    CTripGenSettings s = Settings(path, Dispersion::Gamma, DependentType::Poisson, SpatialTerm::Sar);
    // The 7 x 7 grid has 49 zones, more than the threshold of 40, so the run works on two drawn
    // samples with a block size of 25 instead of on the whole table.
    s.blockThreshold = 40;
    s.blockSize = 25;
    s.samplesDrawn = 2;
    s.iterations = 300;
    s.burnIn = 100;
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    const Outcome a = RunRoutine(kCaliTripGenerationCarRoutine, s, points);
    ASSERT_TRUE(a.computed);
    ASSERT_EQ(a.blockSizes.size(), 2u);
    // The model line belongs to the final summary, so it has to stand after the line that opens
    // the second sample.
    const auto second = std::find(a.lines.begin(), a.lines.end(), " Sample number: ......... 2.");
    ASSERT_NE(second, a.lines.end());
    const auto model = std::find(a.lines.begin(), a.lines.end(),
                                 " Type of regression model:          Poisson-Gamma-SAR");
    EXPECT_GT(model - second, 0);
    EXPECT_TRUE(Has(a.lines, " Number of samples:                 2"));
    EXPECT_TRUE(fs::exists(folder / "RegCoeffout.dbf"));
    const Outcome b = RunRoutine(kCaliTripGenerationCarRoutine, s, points);
    // The make-up of the blocks is random too, so their sizes have to repeat under the seed along
    // with the report.
    EXPECT_EQ(a.blockSizes, b.blockSizes);
    EXPECT_EQ(WithoutTimes(a.lines), WithoutTimes(b.lines));
}

namespace {

// ---- reference values (tools/verify/tripgen_spatial_reference.R):
// MASS::glm.nb(TRIPS ~ X1 + X2 + offset(FIELD)) with the simulated field.
const std::vector<double> kNbB = {0.9032120795, 0.7633129034, -0.341795898};
// The standard errors in the order of kNbB: intercept, X1, X2. Index j here therefore matches
// SLOT_BETA + j in the results.
const std::vector<double> kNbSe = {0.09892074264, 0.05891599901, 0.08862060496};

// The 300-zone fixture as a zone table; its points.
std::vector<TestRecord> WriteFixture(const std::string& path)
{
    // The cells are taken by position, so the file's columns must be in the order of the fields
    // below, with X and Y second and third. std::stod throws on text that isn't a number, so a
    // header line must not be among the rows.
    const auto rows = ReadCsvRows(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/tripgen_spatial_300.csv");
    CDbfFile table;
    EXPECT_TRUE(CreateTable(table, path,
                            {{"ZONE", CDbfFile::FIELD_TEXT, 8, 0},
                             {"X", CDbfFile::FIELD_DECIMAL, 8, 1},
                             {"Y", CDbfFile::FIELD_DECIMAL, 8, 1},
                             {"TRIPS", CDbfFile::FIELD_INTEGER, 6, 0},
                             {"X1", CDbfFile::FIELD_DECIMAL, 12, 6},
                             {"X2", CDbfFile::FIELD_DECIMAL, 12, 6}}));
    std::vector<TestRecord> points;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& cells = rows[r];
        for (int f = 0; f < 6; ++f)
            table.WriteText(static_cast<int>(r), f, cells[static_cast<size_t>(f)]);
        points.push_back(TestRecord{std::stod(cells[1]), std::stod(cells[2]), 1, 1, 0});
    }
    table.Close();
    return points;
}

}  // namespace

TEST(CalcCaliTripGenerationSpatial, PoissonGammaCarComesNearTheNegativeBinomialWithTheTrueField)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteFixture(path);
    ASSERT_EQ(points.size(), 300u);
    CTripGenSettings s = Settings(path, Dispersion::Gamma, DependentType::Poisson, SpatialTerm::Car);
    // A longer chain than in the other tests, because the means are held against an outside fit
    // and not against another run of the same code.
    s.iterations = 4000;
    s.burnIn = 1000;
    // The neighbours of the simulation: binary weights within 1.5 miles.
    s.spatialParams.decay = 2;
    s.spatialParams.searchDistance = 1.5;
    s.spatialParams.searchDistanceUnit = SR_UNIT_MILES;
    const Outcome o = RunKind(kKinds[0], s, points);
    ASSERT_TRUE(o.computed);
    // The slopes: within 3 Monte Carlo errors and 0.2 standard errors of the fit.
    for (int j = 1; j <= 2; ++j) {
        const CSummaryRow& row = o.result.slots[static_cast<size_t>(SLOT_BETA + j)];
        // The Monte Carlo part widens the limit when the chain mixes poorly. For X1 the fixed part
        // is 0.2 x 0.0589 = 0.0118, so a Monte Carlo error of 0.005 allows a distance of 0.0268.
        EXPECT_LE(std::fabs(row[SUM_MEAN] - kNbB[static_cast<size_t>(j)]),
                  3.0 * row[SUM_MC_ERROR] + 0.2 * kNbSe[static_cast<size_t>(j)])
            << j << " " << row[SUM_MEAN] << " mc " << row[SUM_MC_ERROR];
    }
    // The level: the intercept with the mean effect (the field has mean 0).
    const double level = o.result.slots[SLOT_BETA][SUM_MEAN] + o.result.slots[SLOT_MEANPHI][SUM_MEAN];
    EXPECT_NEAR(level, kNbB[0], 3.0 * kNbSe[0]);
}

TEST(CalcCaliTripGenerationSpatial, MorePointsThanTheThresholdKeepPhiInTheCoefficients)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "zones.dbf";
    const std::vector<TestRecord> points = WriteZones(path, 5);
    CTripGenSettings s = Settings(path, Dispersion::Gamma, DependentType::Poisson, SpatialTerm::Car);
    s.iterations = 200;
    s.burnIn = 100;
    s.outputPhi = true;
    s.idVariable = "NUM";
    // The 25 zones are just one more than this threshold, so the run goes to blocks. The
    // individual table is then not written although outputPhi asks for it, and the coefficients
    // are laid out as if it were off, with flag 1 and a Phi column.
    s.blockThreshold = 24;
    s.blockSize = 20;
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    const Outcome o = RunKind(kKinds[0], s, points);
    ASSERT_TRUE(o.computed);
    CDbfFile coeff;
    ASSERT_TRUE(coeff.Open(folder / "RegCoeffout.dbf", true));
    EXPECT_GE(coeff.FindField("Phi"), 0);
    EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), 1);
    EXPECT_FALSE(fs::exists(folder / "Phiout.dbf"));
}
