// A run that fails writes nothing: for each routine of the travel-demand and
// regression tabs, an input that makes it fail, the outputs an earlier run
// left in place, and the run as the run controller makes it (its thread, its
// row workers). After the failed run the folder holds exactly the files it
// held, each byte for byte as it was, and no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/traveldemand/CalcApplyOD.h"
#include "routines/traveldemand/CalcCaliOD.h"
#include "routines/traveldemand/CalcMakePrediction.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/routines/traveldemand/ZoneRunSupport.h"
#include "tests/support/DbfTables.h"
#include "tests/support/TestFolder.h"

// A namespace of its own: the folder's test sources are compiled together.
namespace failedruns {
namespace fs = std::filesystem;

struct Zone {
    double x, y, total;
    const char* id;
};
const Zone kZones[] = {{0, 0, 12, "Z1"}, {3, 0, 5, "Z2"}, {0, 4, 18, "Z3"}, {5, 5, 10, "Z4"}};

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderContent(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

// The zones with ID, PREDICTED, POP and JOBS.
void ZoneTable(const std::string& path)
{
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path,
        {{"ID", CDbfFile::FIELD_TEXT, 10, 0}, {"PREDICTED", CDbfFile::FIELD_DECIMAL, 12, 4},
            {"POP", CDbfFile::FIELD_DECIMAL, 12, 4}, {"JOBS", CDbfFile::FIELD_DECIMAL, 12, 4}}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(table.WriteText(i, 0, kZones[i].id));
        ASSERT_TRUE(table.WriteDouble(i, 1, kZones[i].total));
        ASSERT_TRUE(table.WriteDouble(i, 2, 1.5 + i));
        ASSERT_TRUE(table.WriteDouble(i, 3, 0.5 * i));
    }
    table.Close();
}

// A coefficient table "Intercept", "POP", "JOBS", "Flag" whose POP is "nan".
void NanCoefficients(const std::string& path)
{
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path,
        {{"Intercept", CDbfFile::FIELD_DECIMAL, 16, 12}, {"POP", CDbfFile::FIELD_DECIMAL, 16, 12},
            {"JOBS", CDbfFile::FIELD_DECIMAL, 16, 12}, {"Flag", CDbfFile::FIELD_INTEGER, 2, 0}}));
    ASSERT_TRUE(table.WriteDouble(0, 0, 0.3));
    ASSERT_TRUE(table.WriteDouble(0, 1, 0.2));
    ASSERT_TRUE(table.WriteDouble(0, 2, -0.05));
    ASSERT_TRUE(table.WriteInt(0, 3, 0));
    table.Close();
    PutFieldBytes(path, 0, "POP", "nan");
}

// A gravity model over the zones; the coefficients table for its application.
CODModelSettings GravitySettings(const TestFolder& dir)
{
    CODModelSettings s;
    s.predictOriginFile = 0;
    s.predictDestFile = 0;
    s.originTable = s.destTable = dir / "zones.dbf";
    s.originVarName = s.destVarName = "PREDICTED";
    s.originIdName = s.destIdName = "ID";
    s.useFormula = 1;
    s.params[0] = 2.0;
    s.params[1] = -0.3;
    s.distanceUnit = 2;
    s.constraint = ODConstraint::Both;
    return s;
}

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
    TestSource source(records, COORD_PROJECTED, DISTANCE_NETWORK, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

struct FailedRun {
    const char* name;
    // Writes the routine's inputs into the folder and makes it.
    std::function<std::unique_ptr<CCalcThread>(const TestFolder&)> make;
    // The outputs an earlier run of the routine left in the folder.
    std::vector<std::string> earlier;
    // The primary data set (the zones, with straight-line distances, when none).
    std::function<std::unique_ptr<CPointSet>()> data;
};

// The zones with straight-line distances.
std::unique_ptr<CPointSet> Zones()
{
    std::vector<TestRecord> records;
    for (const Zone& z : kZones)
        records.push_back({z.x, z.y, 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}
} // namespace failedruns

using namespace failedruns;

TEST(FailedRuns, LeaveEveryEarlierOutputAsItWasAndNoTemporary)
{
    const FailedRun runs[] = {
        {"origin-destination calibration, rows that fail",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CODModelSettings s = GravitySettings(dir);
                s.calibrate = true;
                s.coefficientsOutput = COutputSelection(OUTPUT_DBF, dir / "coeff.dbf");
                return std::make_unique<Threaded<CCalcCaliOD>>(s, CRunContext());
            },
            {"coeff.dbf"}, ZonesWithoutTheirNetwork},
        {"origin-destination application, rows that fail",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CODModelSettings s = GravitySettings(dir);
                s.apply = true;
                GravityCoefficients(dir / "coeff.dbf");
                s.coefficientsFile = dir / "coeff.dbf";
                s.tableOutput = COutputSelection(OUTPUT_DBF, dir / "predicted.dbf");
                s.linksOutput = COutputSelection(2, dir / "flows.shp");
                s.pointsOutput = COutputSelection(2, dir / "flows.shp");
                return std::make_unique<Threaded<CCalcApplyOD>>(s, CRunContext());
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
                s.minimumTrips = 1e9;
                s.tableOutput = COutputSelection(OUTPUT_DBF, dir / "predicted.dbf");
                s.linksOutput = COutputSelection(2, dir / "flows.shp");
                return std::make_unique<Threaded<CCalcApplyOD>>(s, CRunContext());
            },
            {"predicted.dbf", "PODTflows.shp", "PODTflows.shx", "PODTflows.dbf"}, nullptr},
        {"trip-generation prediction, a coefficient that is not a number",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                NanCoefficients(dir / "coeff.dbf");
                CMakePredictionSettings s;
                s.makePrediction = true;
                s.dataFileName = dir / "zones.dbf";
                s.paramFileName = dir / "coeff.dbf";
                s.independentVariables = {"POP", "JOBS"};
                s.parameters = {"POP", "JOBS"};
                s.originId = "ID";
                s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "zones.dbf");
                return std::make_unique<Threaded<CCalcMakePrediction>>(s);
            },
            {"TripGenMakePredzones.dbf"}, nullptr},
        {"regression prediction, a coefficient that is not a number",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                NanCoefficients(dir / "coeff.dbf");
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
                const CTripGenSettings c =
                    PoissonTripGeneration(dir / "zones.dbf", "PREDICTED", {"POP", "POP"}, dir.Path());
                return std::make_unique<Threaded<CCalcCaliTripGeneration>>(c, CRunContext());
            },
            {"TripGenCoeffcal.dbf", "TripGenOutcal.dbf"}, nullptr},
    };
    for (const FailedRun& r : runs) {
        SCOPED_TRACE(r.name);
        TestFolder dir;
        ZoneTable(dir / "zones.dbf");
        std::unique_ptr<CCalcThread> routine = r.make(dir);
        for (const std::string& name : r.earlier)
            std::ofstream(dir / name, std::ios::binary) << "an earlier run's " << name;
        const std::map<std::string, std::string> before = FolderContent(dir.Path());

        std::unique_ptr<CPointSet> data = r.data ? r.data() : Zones();
        FakeRun run(2);
        run.Start(*routine, data.get(), nullptr);
        run.rowJobs.StartQueuedJobs();
        ASSERT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }, 60000));
        EXPECT_TRUE(routine->HasFailed());
        routine->PostThreadMsg(WM_QUIT);
        routine->Join();
        ASSERT_TRUE(run.WaitWorkersEnded());

        EXPECT_EQ(FolderContent(dir.Path()), before);
    }
}
