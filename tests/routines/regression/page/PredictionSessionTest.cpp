// The example sessions of the Regression I page's diagnostics and of the
// Regression II page computed by the program:
// - examples/diagnostics_regression.script ticks "Calibrate model" and
//   "Diagnostics" on examples/counts.dbf; values from
//   tools/verify/diagnostics_reference.py examples and
//   diagnostics_reference.R examples;
// - examples/prediction.script saves the NB2 model by maximum likelihood and
//   applies it to the zones, then a spatial coefficient table with one Phi
//   per zone (Flag 2); RegMakePred checked against the saved tables
//   (tools/verify/prediction_reference.py examples reads both back with
//   dbfread: no difference).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "tests/support/DbfTables.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";

bool Holds(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos || text.find(line + "\r\n") != std::string::npos;
}

// The example's files with their folders moved into the test's: the
// parameter files beside the script, the outputs under the folder.
std::string Localise(const TestFolder& folder, const std::string& text)
{
    std::string out = ReplaceAll(text, "output/regression", folder.Path());
    out = ReplaceAll(out, "load examples/", "load " + folder.Path() + "/");
    return ReplaceAll(out, "examples/", kRoot + "/examples/");
}

RunResult RunExample(const TestFolder& folder, const std::string& script, const std::vector<std::string>& params,
                     const ProgramPlace& place = ProgramPlace())
{
    for (const std::string& param : params) {
        std::ofstream out(folder / param, std::ios::binary);
        out << Localise(folder, ReadText(kRoot + "/examples/" + param));
    }
    std::string text = Localise(folder, ReadText(kRoot + "/examples/" + script));
    // The folders the session makes are the test's.
    return RunProgram(folder, text, 300, place);
}

// Per zone: POPDEN, INCOME, VACANT of examples/counts.dbf.
std::vector<std::array<double, 3>> Zones()
{
    CDbfFile table;
    EXPECT_TRUE(table.Open(kRoot + "/examples/counts.dbf", true));
    std::vector<std::array<double, 3>> zones;
    const int f[3] = {table.FindField("POPDEN"), table.FindField("INCOME"), table.FindField("VACANT")};
    for (int r = 0; r < table.GetRecordCount(); ++r)
        zones.push_back({table.ReadDouble(r, f[0]), table.ReadDouble(r, f[1]), table.ReadDouble(r, f[2])});
    return zones;
}

std::vector<double> Column(const std::string& path, const std::string& name)
{
    CDbfFile table;
    EXPECT_TRUE(table.Open(path, true)) << path;
    std::vector<double> values;
    const int f = table.FindField(name);
    EXPECT_GE(f, 0) << path << " " << name;
    for (int r = 0; r < table.GetRecordCount(); ++r)
        values.push_back(table.ReadDouble(r, f));
    return values;
}
} // namespace

TEST(RegressionDiagnosticsSession, TheExampleZones)
{
    TestFolder folder;
    // Temporary files in a folder of the session's own: other test programs
    // running beside it make theirs in the shared one.
    const std::string temporary = folder / "tmp";
    std::filesystem::create_directories(temporary);
    const RunResult run = RunExample(folder, "diagnostics_regression.script", {"diagnostics_regression.param"},
                                     ProgramPlace{"", "", temporary});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "regression-diagnostics/results/Diagnostics.txt");
    ASSERT_FALSE(report.empty()) << run.errors;
    for (const char* line : {"       CRIMES       0.000000                  15.000000 ",
                             "       VACANT       0.001000                   0.200000 ",
                             " g =                      1.972202", " SES =                    0.122474",
                             " Z =                     16.102962", " p =                         0.001",
                             " Ratio of simple variance to simple mean =     2.976143",
                             " run a Poisson with Linear Correction regression model.",
                             " Moran's I =             -0.007517", " P-value (one tail)            n.s.",
                             " Mean Nearest Neighbor Distance ..:  0.284091 mi, 1500.000000 ft, 0.457200 km, 457.200000 m",
                             "       POPDEN         0.999806 ", "       INCOME         0.999707 ",
                             "       VACANT         0.999899 ", " No apparent multicollinearity."})
        EXPECT_TRUE(Holds(report, line)) << line << "\n" << report;
    // 400 zones and 1,500 events: no warning.
    EXPECT_FALSE(Holds(report, " Sample size is less than 25 records."));
    EXPECT_FALSE(Holds(report, " The total number of events in the dependent variable is less than 200."));
    // The regression ran beside it.
    EXPECT_FALSE(ReadText(folder / "regression-diagnostics/results/Regression.txt").empty());
    // No work file is left anywhere.
    EXPECT_TRUE(RegressionWorkFilesIn(folder.Path()).empty());
    EXPECT_TRUE(RegressionWorkFilesIn(kRoot).empty());
    EXPECT_TRUE(RegressionWorkFilesIn(temporary).empty());
}

TEST(PredictionSession, TheSavedModelsAppliedToTheExampleZones)
{
    TestFolder folder;
    const RunResult run = RunExample(folder, "prediction.script",
                                     {"prediction_mle.param", "prediction.param", "prediction_spatial.param"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::array<double, 3>> zones = Zones();
    ASSERT_EQ(zones.size(), 400u);

    // The NB2 model: exp(b0 + b'x) of the coefficients it saved.
    const std::string out = folder / "prediction";
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(out + "/mle/RegCoeffzones.dbf", true));
    double b[4];
    for (int f = 0; f < 4; ++f)
        b[f] = coefficients.ReadDouble(0, f);
    coefficients.Close();
    const std::vector<double> nb2 = Column(out + "/mle/RegMakePredzones.dbf", "Predicted");
    ASSERT_EQ(nb2.size(), 400u);
    for (std::size_t i = 0; i < 400; ++i) {
        const double expected = std::exp(b[0] + b[1] * zones[i][0] + b[2] * zones[i][1] + b[3] * zones[i][2]);
        ASSERT_NEAR(nb2[i], expected, 5e-7) << i;
    }
    // The data table's fields come first.
    EXPECT_EQ(CDbfFile::ReadFieldNames(out + "/mle/RegMakePredzones.dbf"),
              (std::vector<std::string>{"ID", "X", "Y", "CRIMES", "POPDEN", "INCOME", "VACANT", "HH", "PREDICTED"}));
    const std::string mlePage = ReadText(out + "/results/mle/Make prediction.txt");
    EXPECT_TRUE(Holds(mlePage, "    Trip generation parameters file:      " + out + "/mle/RegCoeffzones.dbf")) << mlePage;
    EXPECT_TRUE(Holds(mlePage, "    Displaying 45 points(s) starting from 1")) << mlePage;
    char first[64];
    std::snprintf(first, sizeof first, "       %12.6f", nb2[0]);
    EXPECT_TRUE(Holds(mlePage, first)) << mlePage;

    // The spatial model with its Phi table (prediction_reference.py examples).
    const std::vector<double> spatial = Column(out + "/spatial/RegMakePredzones.dbf", "Predicted");
    ASSERT_EQ(spatial.size(), 400u);
    const std::pair<int, double> rows[] = {{1, 1.930397615323}, {45, 3.996368205261}, {380, 1.552371869971},
                                           {400, 1.665932455491}};
    for (const auto& [row, value] : rows)
        EXPECT_NEAR(spatial[static_cast<std::size_t>(row - 1)], value, 5e-7) << row;
    const std::string spatialPage = ReadText(out + "/results/spatial/Make prediction.txt");
    EXPECT_TRUE(Holds(spatialPage, "    Type of regression model:             Poisson")) << spatialPage;
    EXPECT_TRUE(Holds(spatialPage, "    N:                                      400")) << spatialPage;
    EXPECT_TRUE(Holds(spatialPage, "           1.930398")) << spatialPage;
    EXPECT_TRUE(Holds(spatialPage, "           3.996368")) << spatialPage;
    // The page's own keys, saved during the session, with use-Phi and the
    // Phi table the parameter file gave.
    const std::string saved = ReadText(out + "/results/prediction_spatial_saved.param");
    EXPECT_NE(saved.find("regressionparamfilename=" + kRoot + "/examples/prediction_spatial_coeff.dbf"),
              std::string::npos);
    EXPECT_NE(saved.find("MPindependvarname2=VACANT"), std::string::npos);
    EXPECT_NE(saved.find("regressionusephi=1"), std::string::npos);
    EXPECT_NE(saved.find("regressionphifilename=" + kRoot + "/examples/prediction_phi.dbf"), std::string::npos);
}

// "Make prediction" from a coefficient table whose POPDEN holds "nan": the
// table is refused naming the field and why, and the prediction table an
// earlier run saved stays byte for byte as it was (no blank predictions).
TEST(PredictionSession, ACoefficientThatIsNotANumberIsRefusedAndWritesNothing)
{
    TestFolder folder;
    const std::string coefficients = folder / "coeff.dbf";
    {
        CDbfFile table;
        ASSERT_TRUE(CreateTable(table, coefficients,
            {{"Intercept", CDbfFile::FIELD_DECIMAL, 16, 12}, {"POPDEN", CDbfFile::FIELD_DECIMAL, 16, 12},
                {"INCOME", CDbfFile::FIELD_DECIMAL, 16, 12}, {"VACANT", CDbfFile::FIELD_DECIMAL, 16, 12},
                {"Flag", CDbfFile::FIELD_INTEGER, 2, 0}}));
        for (int f = 0; f < 4; ++f)
            ASSERT_TRUE(table.WriteDouble(0, f, 0.25 * (f + 1)));
        ASSERT_TRUE(table.WriteInt(0, 4, 0));
        table.Close();
    }
    PutFieldBytes(coefficients, 0, "POPDEN", "nan");
    const std::string earlier = folder / "RegMakePredzones.dbf";
    const std::string earlierBytes = "an earlier run's predictions";
    std::ofstream(earlier, std::ios::binary) << earlierBytes;
    std::ofstream(folder / "case.param", std::ios::binary)
        << "[Primary File]\nfilecount=1\nfilename0=" << kRoot
        << "/examples/counts.dbf\nfiletype0=1\nfilecols0=6\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n"
           "var0file=0\nvar0col=1\nvar1file=0\nvar1col=2\ncoordtype=1\ndataunit=1\ntimeunit=1\n\n"
           "[Regression II]\nregressionsavepredictvalueout_filetype=128\nregressionsavepredictvalueout_selection=1\n"
           "regressionsavepredictvalueout_filename="
        << (folder / "zones.dbf")
        << "\nregressionmakeprediction=1\nregressiondatafile=0\nregressionfilenum=1\nregressionlinkfunc=0\n"
           "regressionparamfilename="
        << coefficients
        << "\nregressionotherfilename=\nregressionindependvarnum=3\nMPindependvarname0=POPDEN\n"
           "MPindependvarname1=INCOME\nMPindependvarname2=VACANT\n";
    std::filesystem::create_directories(folder / "results");
    const RunResult run = RunProgram(folder,
        "load " + (folder / "case.param")
            + "\nselect Regression II\ncompute\nwait 120\n"
              "save-results "
            + (folder / "results") + "\nquit\n",
        120);
    ASSERT_EQ(run.status, 4) << run.errors;
    const std::string report = ReadText(folder / "results/Make prediction.txt");
    EXPECT_TRUE(Holds(report,
        "    Error! The parameters file " + coefficients
            + " cannot be used: the field POPDEN holds \"nan\", which is not a finite number."))
        << report;
    EXPECT_EQ(ReadText(earlier), earlierBytes);
}
