// A run that fails writes nothing: for each routine of the travel-demand and
// regression tabs, an input that makes it fail, the outputs an earlier run
// left in place, and the run as the run controller makes it (its thread, its
// row workers). After the failed run the folder holds exactly the files it
// held, each byte for byte as it was, and no temporary file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/traveldemand/CalcApplyOD.h"
#include "routines/traveldemand/CalcBalanceOD.h"
#include "routines/traveldemand/CalcCaliOD.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "routines/traveldemand/CalcDrawCrimeTrip.h"
#include "routines/traveldemand/CalcMakePrediction.h"
#include "routines/traveldemand/CalcModeSplit.h"
#include "routines/traveldemand/CalcNetworkAssign.h"
#include "routines/traveldemand/CalcOriginDestinTripNum.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/routines/traveldemand/ZoneRunSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/TestFolder.h"

// A namespace of its own: the folder's test sources are compiled together.
namespace failedruns {

// One zone: its position, the value stored as PREDICTED, and its ID. The point sets take only the
// position, while the tables take the ID and, where needed, the value or the position.
struct Zone {
    double x, y, total;
    const char* id;
};
// Record i of zones.dbf and point i of the zone point sets both come from entry i, so rows and
// points line up. The helpers below count to 4 with literal numbers and have to follow any change
// in the number of zones.
const Zone kZones[] = {{0, 0, 12, "Z1"}, {3, 0, 5, "Z2"}, {0, 4, 18, "Z3"}, {5, 5, 10, "Z4"}};

// The zones with ID, PREDICTED, POP and JOBS.
void ZoneTable(const std::string& path)
{
    // Assertions leave only this helper, so a failed write is recorded while the test goes on.
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path,
        {{"ID", CDbfFile::FIELD_TEXT, 10, 0}, {"PREDICTED", CDbfFile::FIELD_DECIMAL, 12, 4},
            {"POP", CDbfFile::FIELD_DECIMAL, 12, 4}, {"JOBS", CDbfFile::FIELD_DECIMAL, 12, 4}}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(table.WriteText(i, 0, kZones[i].id));
        ASSERT_TRUE(table.WriteDouble(i, 1, kZones[i].total));
        // POP runs 1.5, 2.5, 3.5, 4.5 and JOBS 0, 0.5, 1, 1.5. All are finite, so in the
        // prediction cases the only value that is not a number is the coefficient.
        ASSERT_TRUE(table.WriteDouble(i, 2, 1.5 + i));
        ASSERT_TRUE(table.WriteDouble(i, 3, 0.5 * i));
    }
    table.Close();
}

// A coefficient table "Intercept", "POP", "JOBS", "Flag" whose POP is "nan".
void NanCoefficients(const std::string& path)
{
    // The column names POP and JOBS are the ones both prediction cases list in `parameters`, so
    // the bad value sits in a column the run asks for.
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path,
        {{"Intercept", CDbfFile::FIELD_DECIMAL, 16, 12}, {"POP", CDbfFile::FIELD_DECIMAL, 16, 12},
            {"JOBS", CDbfFile::FIELD_DECIMAL, 16, 12}, {"Flag", CDbfFile::FIELD_INTEGER, 2, 0}}));
    ASSERT_TRUE(table.WriteDouble(0, 0, 0.3));
    ASSERT_TRUE(table.WriteDouble(0, 1, 0.2));
    ASSERT_TRUE(table.WriteDouble(0, 2, -0.05));
    ASSERT_TRUE(table.WriteInt(0, 3, 0));
    // Closing comes first because PutFieldBytes works on the file by its path, and the record has
    // to be there. It then replaces the 0.2 written above with the text "nan".
    table.Close();
    PutFieldBytes(path, 0, "POP", "nan");
}

// A gravity model over the zones; the coefficients table for its application.
CODModelSettings GravitySettings(const TestFolder& dir)
{
    // Holds what the calibration and application cases share. It sets neither the `calibrate` or
    // `apply` flag nor an output, so each case adds its own. Origins and destinations are both the
    // primary set, which gives 4 x 4 = 16 pairs.
    CODModelSettings s;
    s.predictOriginFile = InputFile::Primary;
    s.predictDestFile = InputFile::Primary;
    s.originTable = s.destTable = dir / "zones.dbf";
    s.originVarName = s.destVarName = "PREDICTED";
    s.originIdName = s.destIdName = "ID";
    s.useFormula = DecayForm::Formula;
    s.params[0] = 2.0;
    s.params[1] = -0.3;
    s.distanceUnit = MeasureUnit::Feet;
    s.constraint = ODConstraint::Both;
    return s;
}

// Writes four records, as many as there are zones, all with the same finite values, so this table
// is not what makes the application cases fail.
void GravityCoefficients(const std::string& path)
{
    CDbfFile table;
    ASSERT_TRUE(
        CreateTable(table, path, {{"A", CDbfFile::FIELD_DECIMAL, 15, 6}, {"B", CDbfFile::FIELD_DECIMAL, 15, 6}}));
    for (int r = 0; r < 4; ++r) {
        ASSERT_TRUE(table.WriteDouble(r, 0, 0.05));
        ASSERT_TRUE(table.WriteDouble(r, 1, 1.0));
    }
    table.Close();
}

// The zones as a point set whose distances run along a street network that
// was never set up: every row of distances fails.
std::unique_ptr<CPointSet> ZonesWithoutTheirNetwork()
{
    std::vector<TestRecord> records;
    for (const Zone& z : kZones)
        records.push_back({z.x, z.y, 1, 1, 0});
    // DISTANCE_NETWORK is the one difference from Zones(): the points are the same, so a failure
    // here comes from the distances and not from the zones.
    TestSource source(records, COORD_PROJECTED, DISTANCE_NETWORK, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// A trip table of the zones' pairs (ORIGIN, DEST, their coordinates and
// TRIPS), `records` of them in pair order.
void PairTable(const std::string& path, int records = 16)
{
    // The column order matters to PairCoordinates, which picks the coordinates by number: the two
    // IDs take columns 0 and 1, the coordinates 2 to 5, and TRIPS 6.
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path,
        {{"ORIGIN", CDbfFile::FIELD_TEXT, 10, 0}, {"DEST", CDbfFile::FIELD_TEXT, 10, 0},
            {"ORIGINX", CDbfFile::FIELD_DECIMAL, 12, 4}, {"ORIGINY", CDbfFile::FIELD_DECIMAL, 12, 4},
            {"DESTX", CDbfFile::FIELD_DECIMAL, 12, 4}, {"DESTY", CDbfFile::FIELD_DECIMAL, 12, 4},
            {"TRIPS", CDbfFile::FIELD_DECIMAL, 12, 4}}));
    for (int p = 0; p < records; ++p) {
        // The destination changes fastest. Record 6 has origin 6 / 4 = 1, which is Z2, and
        // destination 6 % 4 = 2, which is Z3. With 15 records the pair left out is the last one,
        // Z4 to Z4. The outer % 4 keeps the origin index in range for larger counts.
        const Zone& o = kZones[p / 4 % 4];
        const Zone& d = kZones[p % 4];
        ASSERT_TRUE(table.WriteText(p, 0, o.id));
        ASSERT_TRUE(table.WriteText(p, 1, d.id));
        ASSERT_TRUE(table.WriteDouble(p, 2, o.x));
        ASSERT_TRUE(table.WriteDouble(p, 3, o.y));
        ASSERT_TRUE(table.WriteDouble(p, 4, d.x));
        ASSERT_TRUE(table.WriteDouble(p, 5, d.y));
        // Each pair gets a value of its own, from 1.5 for the first record to 24 for the
        // sixteenth.
        ASSERT_TRUE(table.WriteDouble(p, 6, 1.5 * (p + 1)));
    }
    table.Close();
}

// The pair table's coordinates as a file set: origin X, Y, destination X, Y.
CInputFileSet PairCoordinates(const std::string& path)
{
    // The table at `path` has to be written before this is called, because it is described from
    // disk.
    CDataFileInfo info;
    info.DescribeDbf(path);
    CInputFileSet files;
    files.AddFile(&info);
    // The shift by 2 skips the two ID columns: slot 0 takes column 2, ORIGINX, and slot 3 takes
    // column 5, DESTY.
    for (int slot = 0; slot < 4; ++slot)
        files.SetVariable(slot, 0, slot + 2, "<None>");
    return files;
}

// One row of the test's table. `make` is called once the folder holds zones.dbf and before the
// earlier outputs are put there. `earlier` has to name the files the routine would write with
// these settings; otherwise a run that overwrote its outputs would not touch them.
struct FailedRun {
    const char* name;
    // Writes the routine's inputs into the folder and makes it.
    std::function<std::unique_ptr<CCalcThread>(const TestFolder&)> make;
    // The outputs an earlier run of the routine left in the folder.
    std::vector<std::string> earlier;
    // The primary data set (the zones, with straight-line distances, when none).
    std::function<std::unique_ptr<CPointSet>()> data;
    // Whether the zones are the secondary data set too.
    bool secondary = false;
};

// The zones with straight-line distances.
std::unique_ptr<CPointSet> Zones()
{
    // Each call builds a separate set, so a case that needs a primary and a secondary one gets two
    // objects with equal points.
    std::vector<TestRecord> records;
    for (const Zone& z : kZones)
        records.push_back({z.x, z.y, 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}
// The tables a trip-generation calibration writes, named after "cal.dbf".
const std::vector<std::string> kTripGenTables = {"TripGenCoeffcal.dbf", "TripGenOutcal.dbf"};

// A trip-generation calibration by MCMC (with the spatial term, when one is
// named) of the zones' PREDICTED on POP twice.
CTripGenSettings RepeatedColumnsSettings(const TestFolder& dir, SpatialTerm form, Dispersion dispersion)
{
    // Naming POP twice gives the design two identical columns. Their coefficients cannot be told
    // apart and the normal equations are singular, so the calibration has no unique solution to
    // start from.
    CTripGenSettings c = PoissonTripGeneration(dir / "zones.dbf", "PREDICTED", {"POP", "POP"}, dir.Path());
    c.estimationMethod = EstimationMethod::Mcmc;
    c.spatialModel = form;
    c.dispersion = dispersion;
    // The chain is kept short, 200 iterations of which 50 are burn-in, and the four zones stay far
    // below both block settings.
    c.iterations = 200;
    c.burnIn = 50;
    c.blockSize = 400;
    c.blockThreshold = 6000;
    c.samplesDrawn = 2;
    return c;
}

// For routines that are classes of their own. It returns a maker and not a routine, because the
// settings need the folder, which exists only once the test's loop reaches the case.
template <class Routine>
std::function<std::unique_ptr<CCalcThread>(const TestFolder&)> RepeatedColumnsChain(
    SpatialTerm form, Dispersion dispersion = Dispersion::Poisson)
{
    // The lambda is stored in the table and called after this function has returned, so it holds
    // copies of both arguments.
    return [form, dispersion](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
        return std::make_unique<Threaded<Routine>>(RepeatedColumnsSettings(dir, form, dispersion), CRunContext());
    };
}

// The same for a routine of the framework.
std::function<std::unique_ptr<CCalcThread>(const TestFolder&)> RepeatedColumnsChain(
    const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult>& definition, SpatialTerm form,
    Dispersion dispersion = Dispersion::Poisson)
{
    // `definition` is captured by reference, so it has to outlive the maker. The callers pass
    // named routine constants; a temporary would be gone by the time the loop calls the maker.
    return [&definition, form, dispersion](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
        return std::make_unique<Threaded<CRoutineAdapter<CTripGenSettings, CSpatialRegressionResult>>>(
            definition, RepeatedColumnsSettings(dir, form, dispersion), CRunContext());
    };
}

} // namespace failedruns

using namespace failedruns;

// Each case is made, run and compared in a folder of its own, so no case sees the files of
// another. The table holds only makers and names; routines and data sets are built inside the
// loop.
TEST(FailedRuns, LeaveEveryEarlierOutputAsItWasAndNoTemporary)
{
    // The braces fill the members in their declared order: name, maker, earlier outputs, data and
    // secondary. Where the last is left out it stays false, and a nullptr for the data stands for
    // the straight-line zones.
    const FailedRun runs[] = {
        {"origin-destination calibration, rows that fail",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                // The settings are complete, so the run gets as far as computing rows; it is the
                // point set named at the end of this entry that makes them fail.
                CODModelSettings s = GravitySettings(dir);
                s.calibrate = true;
                s.coefficientsOutput = COutputSelection(OUTPUT_DBF, dir / "coeff.dbf");
                return std::make_unique<Threaded<CCaliODRoutine>>(kCaliODRoutine, s, CRunContext());
            },
            {"coeff.dbf"}, ZonesWithoutTheirNetwork},
        {"origin-destination application, rows that fail",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CODModelSettings s = GravitySettings(dir);
                s.apply = true;
                // The coefficients are an input and have to be readable, so that the distances are
                // what fails. They are written before the folder is recorded, and so are checked
                // for changes as well.
                GravityCoefficients(dir / "coeff.dbf");
                s.coefficientsFile = dir / "coeff.dbf";
                s.tableOutput = COutputSelection(OUTPUT_DBF, dir / "predicted.dbf");
                // Both layers are given the name flows.shp. Their files differ by the prefixes
                // PODT and ODT, which is why the list below holds two sets of three files.
                s.linksOutput = COutputSelection(2, dir / "flows.shp");
                s.pointsOutput = COutputSelection(2, dir / "flows.shp");
                return std::make_unique<Threaded<CApplyODRoutine>>(kApplyODRoutine, s, CRunContext());
            },
            {"predicted.dbf", "PODTflows.shp", "PODTflows.shx", "PODTflows.dbf", "ODTflows.shp", "ODTflows.shx",
                "ODTflows.dbf"},
            ZonesWithoutTheirNetwork},
        {"origin-destination application, all cells below the minimum",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CODModelSettings s = GravitySettings(dir);
                s.apply = true;
                GravityCoefficients(dir / "coeff.dbf");
                s.coefficientsFile = dir / "coeff.dbf";
                // The zones' values lie between 5 and 18, so no cell can come near this minimum.
                // The distances are straight lines here, which leaves the empty result as the
                // cause of the failure.
                s.minimumTrips = 1e9;
                s.tableOutput = COutputSelection(OUTPUT_DBF, dir / "predicted.dbf");
                s.linksOutput = COutputSelection(2, dir / "flows.shp");
                return std::make_unique<Threaded<CApplyODRoutine>>(kApplyODRoutine, s, CRunContext());
            },
            {"predicted.dbf", "PODTflows.shp", "PODTflows.shx", "PODTflows.dbf"}, nullptr},
        {"trip-generation prediction, a coefficient that is not a number",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                // Written by the maker, so the bad coefficient is in place before the run reads
                // it. The zone table itself is sound input for this routine.
                NanCoefficients(dir / "coeff.dbf");
                CMakePredictionSettings s;
                s.makePrediction = true;
                s.dataFileName = dir / "zones.dbf";
                s.paramFileName = dir / "coeff.dbf";
                s.independentVariables = {"POP", "JOBS"};
                s.parameters = {"POP", "JOBS"};
                s.originId = "ID";
                // The output has the same name as the input table; the prefix TripGenMakePred in
                // the list below keeps them apart. Since zones.dbf is compared too, a run that
                // wrote over its input would show.
                s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "zones.dbf");
                return std::make_unique<Threaded<CTripGenMakePredictionRoutine>>(kTripGenMakePredictionRoutine, s);
            },
            {"TripGenMakePredzones.dbf"}, nullptr},
        {"regression prediction, a coefficient that is not a number",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                NanCoefficients(dir / "coeff.dbf");
                // The same bad coefficient goes through the other prediction routine, whose output
                // has the prefix RegMakePred. Its settings are a separate type, here without an ID
                // field.
                CRegression2Settings s;
                s.makePrediction = true;
                s.dataFileName = dir / "zones.dbf";
                s.independentVariables = {"POP", "JOBS"};
                s.parameters = {"POP", "JOBS"};
                s.paramFileName = dir / "coeff.dbf";
                s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "zones.dbf");
                return std::make_unique<Threaded<CCalcRegressionMakePrediction>>(s);
            },
            {"RegMakePredzones.dbf"}, nullptr},
        {"trip-generation calibration, a design whose columns repeat",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                // This is the calibration without MCMC: the settings stay as the helper makes
                // them, and the doubled POP is what spoils the design.
                const CTripGenSettings c
                    = PoissonTripGeneration(dir / "zones.dbf", "PREDICTED", {"POP", "POP"}, dir.Path());
                return std::make_unique<Threaded<CCalcCaliTripGeneration>>(c, CRunContext());
            },
            {"TripGenCoeffcal.dbf", "TripGenOutcal.dbf"}, nullptr},
        {"mode split, a trip table one record short",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                // The four origins and four destinations need 16 records, so 15 cannot cover every
                // pair.
                PairTable(dir / "trips.dbf", 15);
                CModeSplitSettings s;
                s.split = true;
                s.predictOriginFile = InputFile::Primary;
                // Destinations come from the secondary set, so this entry ends with `true` to have
                // the zones loaded as that set too.
                s.predictDestFile = InputFile::Secondary;
                s.originTable = s.destTable = dir / "zones.dbf";
                s.originIdName = s.destIdName = "ID";
                s.tripFile = dir / "trips.dbf";
                s.tripsName = "TRIPS";
                s.externalImpedance = 3.0;
                // Two modes get the same complete formula, so neither is the reason for the
                // failure. The other three are switched off explicitly in the next loop.
                for (int k = 0; k < 2; ++k) {
                    s.modes[k].used = true;
                    s.modes[k].useFormula = DecayForm::Formula;
                    s.modes[k].distribution = DecayFunctionType::NegativeExponential;
                    s.modes[k].params[0] = 1.0;
                    s.modes[k].params[1] = -0.2;
                    s.modes[k].distanceUnit = MeasureUnit::Miles;
                }
                for (int k = 2; k < 5; ++k)
                    s.modes[k].used = false;
                s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "split.dbf");
                s.linksOutput = COutputSelection(2, dir / "lines.shp");
                return std::make_unique<Threaded<CModeSplitRoutine>>(kModeSplitRoutine, s, CRunContext());
            },
            {"TMode1split.dbf", "TMode2split.dbf", "TripMode1lines.shp", "TripMode1lines.shx", "TripMode1lines.dbf"},
            nullptr, true},
        {"comparison of observed and predicted trips, a refused number of bins",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                PairTable(dir / "trips.dbf");
                CCompareTripsSettings s;
                s.compare = true;
                // Comparing a table with itself rules out differences in records or names, leaving
                // the number of bins as the cause.
                s.observedFile = s.predictedFile = dir / "trips.dbf";
                // The names are assigned by index, so their order has to follow the TRIPFIELD
                // numbering.
                const char* names[TRIPFIELD_COUNT]
                    = {"TRIPS", "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};
                for (int k = 0; k < TRIPFIELD_COUNT; ++k)
                    s.observedNames[k] = s.predictedNames[k] = names[k];
                // Half a bin is less than one, so the trips cannot be sorted into it.
                s.fixedBinNumber = 0.5;
                s.output = COutputSelection(OUTPUT_DBF, dir / "bins.dbf");
                CRunContext context;
                context.dataUnit = DATA_FEET;
                context.coordinateType = COORD_PROJECTED;
                return std::make_unique<Threaded<CCompareODTripRoutine>>(kCompareODTripRoutine, s, context);
            },
            {"bins.dbf"}, nullptr},
        {"drawing crime trips, an ID table shorter than the pairs",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                PairTable(dir / "trips.dbf");
                CCrimeTripSettings s;
                s.pairs = PairCoordinates(dir / "trips.dbf");
                s.coordinateIndex = 1;
                s.unitIndex = DATA_FEET;
                // The origin IDs come from zones.dbf with 4 records, while the pairs and the
                // destination IDs have 16 each. The counts differ, so the IDs cannot be matched by
                // position.
                s.originIdFile = dir / "zones.dbf";
                s.destIdFile = dir / "trips.dbf";
                s.originIdColumn = "ID";
                s.destIdColumn = "DEST";
                s.output = COutputSelection(2, dir / "crimes.shp");
                CRunContext context;
                context.coordinateType = COORD_PROJECTED;
                context.dataUnit = DATA_FEET;
                return std::make_unique<Threaded<CDrawCrimeTripRoutine>>(kDrawCrimeTripRoutine, s, context);
            },
            {"DRAWcrimes.shp", "DRAWcrimes.shx", "DRAWcrimes.dbf"}, nullptr},
        {"observed origin-destination trips, a zone ID field that is missing",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                PairTable(dir / "trips.dbf");
                CODTripsSettings s;
                s.calcTripNum = true;
                s.tripFiles = PairCoordinates(dir / "trips.dbf");
                s.tripCoordinateIndex = 1;
                s.tripUnitIndex = DATA_FEET;
                s.originFileText = "Primary";
                s.destFileText = "Secondary";
                s.originZoneFile = s.destZoneFile = dir / "zones.dbf";
                s.originIdColumn = "ID";
                // zones.dbf has the fields ID, PREDICTED, POP and JOBS and none of this name. The
                // origin column is valid, so the run fails on the destination side alone.
                s.destIdColumn = "NOPE";
                s.tableOutput = COutputSelection(OUTPUT_DBF, dir / "odt.dbf");
                s.linksOutput = COutputSelection(2, dir / "odt.shp");
                return std::make_unique<Threaded<CODTripsRoutine>>(kODTripsRoutine, s, CRunContext());
            },
            {"OBSERVEDodt.dbf", "ODTodt.shp", "ODTodt.shx", "ODTodt.dbf"}, nullptr, true},
        {"balancing, an origin field that is missing",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CBalanceODSettings s;
                s.balanceOD = true;
                s.originFileName = s.destFileName = dir / "zones.dbf";
                // TRIPS is a field of the pair table and not of zones.dbf, while the destination
                // field does exist. With two outputs in place, a run that wrote just the half it
                // could read would be noticed.
                s.originField = "TRIPS";
                s.destField = "PREDICTED";
                s.destConst = BalanceHold::Destinations;
                s.originOutput = COutputSelection(OUTPUT_DBF, dir / "balorig.dbf");
                s.destOutput = COutputSelection(OUTPUT_DBF, dir / "baldest.dbf");
                return std::make_unique<Threaded<CBalanceODRoutine>>(kBalanceODRoutine, s);
            },
            {"balorig.dbf", "baldest.dbf"}, nullptr},
        {"trip-generation calibration by MCMC, a design whose columns repeat",
            RepeatedColumnsChain<CCalcCaliTripGenerationMCMC>(SpatialTerm::None), kTripGenTables, nullptr},
        {"trip-generation calibration, normal by MCMC, a design whose columns repeat",
            RepeatedColumnsChain<CCalcCaliTripGenerationLinear>(SpatialTerm::None), kTripGenTables, nullptr},
        {"trip-generation calibration, lognormal by MCMC, a design whose columns repeat",
            RepeatedColumnsChain<CCalcCaliTripGenerationLognormal>(SpatialTerm::None), kTripGenTables, nullptr},
        {"trip-generation calibration with a conditional autoregressive term, a design whose columns repeat",
            RepeatedColumnsChain(kCaliTripGenerationCarRoutine, SpatialTerm::Car, Dispersion::Gamma), kTripGenTables,
            nullptr},
        {"trip-generation calibration, normal with a spatial term, a design whose columns repeat",
            RepeatedColumnsChain(kCaliTripGenerationSpatialLinearRoutine, SpatialTerm::Sar), kTripGenTables, nullptr},
        {"trip-generation calibration, lognormal with a spatial term, a design whose columns repeat",
            RepeatedColumnsChain(kCaliTripGenerationSpatialLognormalRoutine, SpatialTerm::Car), kTripGenTables,
            nullptr},
        {"trip-generation diagnostics, no dependent variable",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                // The empty second name is the missing dependent variable; both independent
                // variables exist in the table. The earlier files are named like the calibration
                // tables, so the diagnostics must leave those alone.
                CTripGenSettings c = PoissonTripGeneration(dir / "zones.dbf", "", {"POP", "JOBS"}, dir.Path());
                c.diagnostics = true;
                return std::make_unique<Threaded<CTripGenerationDiagnosticsRoutine>>(
                    kTripGenerationDiagnosticsRoutine, c, CRunContext());
            },
            {"TripGenCoeffcal.dbf", "TripGenOutcal.dbf"}, nullptr},
        {"network assignment, a street network that is not there",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                PairTable(dir / "trips.dbf");
                CNetworkAssignSettings s;
                s.assign = true;
                s.odFile = dir / "trips.dbf";
                // The names are assigned by index, so their order has to follow the CTN column
                // numbering, which differs from the order of the fields in the table.
                const char* names[CTN_COLUMN_COUNT]
                    = {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "ORIGIN", "DEST", "TRIPS"};
                for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
                    s.columnName[c] = names[c];
                s.linkNum = 10;
                s.networkChoice = NetworkSource::Alternative;
                s.network.inputType = NetworkInput::Shapefile;
                // No file of this name is put into the folder, while the trip table is complete,
                // so the network is what fails.
                s.network.shapefile = dir / "nothing.shp";
                s.network.measurement = NetworkWeight::Distance;
                s.network.coordinateIndex = 1;
                s.network.dataUnitIndex = DATA_FEET;
                // Routes and load share the name assign.shp; the prefixes ROUTE and VOL in the
                // list below keep their files apart.
                s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, dir / "assign.shp");
                s.outputs[CTN_OUT_LOAD] = COutputSelection(2, dir / "assign.shp");
                CRunContext context;
                context.coordinateType = COORD_PROJECTED;
                context.coordinateIndex = 1;
                context.dataUnit = DATA_FEET;
                context.distanceType = 2;
                return std::make_unique<Threaded<CNetworkAssignRoutine>>(kNetworkAssignRoutine, s, context);
            },
            {"ROUTEassign.shp", "ROUTEassign.shx", "ROUTEassign.dbf", "VOLassign.shp", "VOLassign.shx",
                "VOLassign.dbf"},
            nullptr},
    };
    for (const FailedRun& r : runs) {
        // Adds the case's name to the message of any check that fails in this round.
        SCOPED_TRACE(r.name);
        TestFolder dir;
        // The order of the next steps matters. The zone table, the maker's inputs and the earlier
        // outputs all have to be in the folder before its content is recorded; a file added after
        // that would count as a change made by the run.
        ZoneTable(dir / "zones.dbf");
        std::unique_ptr<CCalcThread> routine = r.make(dir);
        WriteEarlierOutputs(dir, r.earlier);
        const std::map<std::string, std::string> before = FolderContent(dir.Path());

        // An empty std::function tests as false, so the cases with nullptr get the straight-line
        // zones.
        std::unique_ptr<CPointSet> data = r.data ? r.data() : Zones();
        HeadlessRun run(2);
        std::unique_ptr<CPointSet> secondary = r.secondary ? Zones() : nullptr;
        // The run receives bare pointers, so both point sets are owned here and have to live until
        // the thread and the workers have ended.
        run.StartRows(*routine, data.get(), secondary.get());
        // Waits up to 60000 ms. The result is asked for only after the run has ended, since
        // HasFailed means nothing while it is still going.
        ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }, 60000));
        EXPECT_TRUE(routine->HasFailed());
        // The end of the run does not end its thread, which is told to quit by message. Posting
        // comes before Join, which would otherwise wait for a thread that has no reason to stop.
        routine->PostThreadMsg(WM_QUIT);
        routine->Join();
        // The workers have to be gone as well before the folder is read, so that nothing can still
        // be writing to it.
        ASSERT_TRUE(run.WaitWorkersEnded());

        // The maps pair each file's name with its bytes, so one comparison catches a changed file,
        // a deleted one and a leftover temporary, which would appear as an extra key.
        EXPECT_EQ(FolderContent(dir.Path()), before);
    }
}
