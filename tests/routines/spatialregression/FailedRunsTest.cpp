// A run that fails writes nothing: for each spatial regression, an input
// that makes it fail, the outputs an earlier run left in place, and the
// routine run as its thread runs it. After the failed run the folder holds
// exactly the files it held, each byte for byte as it was, and no temporary
// file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLogit.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "tests/support/DbfTables.h"
#include "tests/support/SpatialRegressionRun.h"
#include "tests/support/TestFolder.h"

// A namespace of its own: the folder's test sources are compiled together.
namespace spatialfailedruns {

// A 5 x 5 grid of zones: X, Y, the count TRIPS, X1, X2, X3 (twice X1),
// SAME (7 everywhere) and the outcome BIN (0 or 1); its points.
std::vector<TestRecord> Zones(const std::string& path)
{
    CDbfFile table;
    EXPECT_TRUE(CreateTable(table, path,
        {{"X", CDbfFile::FIELD_DECIMAL, 12, 4}, {"Y", CDbfFile::FIELD_DECIMAL, 12, 4},
            {"TRIPS", CDbfFile::FIELD_INTEGER, 8, 0}, {"X1", CDbfFile::FIELD_DECIMAL, 15, 6},
            {"X2", CDbfFile::FIELD_DECIMAL, 15, 6}, {"X3", CDbfFile::FIELD_DECIMAL, 15, 6},
            {"SAME", CDbfFile::FIELD_DECIMAL, 15, 6}, {"BIN", CDbfFile::FIELD_INTEGER, 2, 0}}));
    std::vector<TestRecord> points;
    const std::vector<SimulatedZone> zones = SimulatePoissonGammaGrid(5);
    for (int r = 0; r < static_cast<int>(zones.size()); ++r) {
        const SimulatedZone& z = zones[static_cast<size_t>(r)];
        table.WriteDouble(r, 0, z.x);
        table.WriteDouble(r, 1, z.y);
        table.WriteInt(r, 2, z.count);
        table.WriteDouble(r, 3, z.x1);
        table.WriteDouble(r, 4, z.x2);
        table.WriteDouble(r, 5, 2.0 * z.x1);
        table.WriteDouble(r, 6, 7.0);
        table.WriteInt(r, 7, z.count > 2 ? 1 : 0);
        points.push_back(TestRecord {z.x, z.y, 1, 1, 0});
    }
    table.Close();
    return points;
}

// A chain of the form over the table, every table it writes named after
// "out.dbf".
CRegressionSettings Settings(const TestFolder& dir, SpatialTerm form, const std::string& dependent)
{
    CRegressionSettings s;
    SetSpatialChain(s, dir / "zones.dbf", form, dependent, 200, 50, 30);
    s.dataFileIndex = 0;
    s.otherIndex = 2;
    s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    s.phiOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    return s;
}

struct FailedRun {
    const char* name;
    // Runs the routine over the points to its end; whether it failed.
    std::function<bool(const TestFolder&, const std::vector<TestRecord>&)> run;
};

bool Failed(const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult>& definition,
    const CRegressionSettings& s, const std::vector<TestRecord>& points)
{
    return RunSpatialRoutine(definition, s, points).failed;
}
} // namespace spatialfailedruns

using namespace spatialfailedruns;

TEST(SpatialRegressionFailedRuns, LeaveEveryEarlierOutputAsItWasAndNoTemporary)
{
    const FailedRun runs[] = {
        {"Poisson-Gamma-CAR, collinear independents",
            [](const TestFolder& dir, const std::vector<TestRecord>& points) {
                CRegressionSettings s = Settings(dir, SpatialTerm::Car, "TRIPS");
                s.independentVariables = {"X1", "X3"};
                return Failed(kSpatialRegressionRoutine, s, points);
            }},
        {"logit CAR, collinear independents",
            [](const TestFolder& dir, const std::vector<TestRecord>& points) {
                CRegressionSettings s = Settings(dir, SpatialTerm::Car, "BIN");
                s.independentVariables = {"X1", "X3"};
                return Failed(kSpatialRegressionLogitRoutine, s, points);
            }},
        {"Conway-Maxwell-Poisson CAR, collinear independents",
            [](const TestFolder& dir, const std::vector<TestRecord>& points) {
                CRegressionSettings s = Settings(dir, SpatialTerm::Car, "TRIPS");
                s.dependentType = DependentType::Poisson;
                s.dispersion = Dispersion::Last;
                s.independentVariables = {"X1", "X3"};
                return Failed(kSpatialRegressionComPoissonRoutine, s, points);
            }},
        {"normal SAR, a dependent that does not vary",
            [](const TestFolder& dir, const std::vector<TestRecord>& points) {
                return Failed(kSpatialRegressionLinearRoutine, Settings(dir, SpatialTerm::Sar, "SAME"), points);
            }},
        {"lognormal CAR, fewer points than records",
            [](const TestFolder& dir, const std::vector<TestRecord>& points) {
                std::vector<TestRecord> fewer(points.begin(), points.end() - 1);
                return Failed(kSpatialRegressionLognormalRoutine, Settings(dir, SpatialTerm::Car, "TRIPS"), fewer);
            }},
    };
    for (const FailedRun& r : runs) {
        SCOPED_TRACE(r.name);
        TestFolder dir;
        const std::vector<TestRecord> points = Zones(dir / "zones.dbf");
        WriteEarlierOutputs(dir, {"RegOutout.dbf", "RegCoeffout.dbf", "Phiout.dbf"});
        const std::map<std::string, std::string> before = FolderContent(dir.Path());

        EXPECT_TRUE(r.run(dir, points));

        EXPECT_EQ(FolderContent(dir.Path()), before);
    }
}
