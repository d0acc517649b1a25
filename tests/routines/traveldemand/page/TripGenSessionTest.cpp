// The trip-generation calibration by maximum likelihood through the program:
// the example session examples/travel.script (NB2 of the origins, least
// squares of the destinations) saves the golden reports (times and the data
// file's path aside), TripGenCoeff with statsmodels' coefficients and
// TripGenOut with every zone (tools/verify/tripgen_mle_reference.py
// --examples); two copies of the program running it at once share no work
// file and leave none. Then examples/travel_predict.param predicts the
// origins from the saved TripGenCoeff with the external zone and balances
// the calibrations' PREDORIG to the PREDDEST total: both reports as
// tools/verify/tripgen_prediction_reference.py examples writes them, and
// TripGenMakePred and the balanced table with its values. The residual graph of a calibration opens in its
// window and shows its points. The session examples/tripgen_mcmc.script
// runs the three Markov chain Monte Carlo calibrations, the model set on the
// page, and writes TripGenCoeff or RegCoeff within a standard error of the
// maximum-likelihood fits (tools/verify/tripgen_mcmc_reference.py
// --examples).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/results/GraphDlg.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"
#include "tests/support/GraphPicture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRepository = fs::path(ZENTRAFEL_TEST_DATA) / "../../../..";
const fs::path kGoldens = kRepository / "tests/routines/tripgeneration/fixtures/tripgen_golden";

// statsmodels' coefficients in the covariates' own units (intercept first).
struct Side {
    const char* name;
    const char* predicted;
    std::vector<double> b;
};
const Side kSides[] = {
    {"origins", "PREDORIG", {0.29301229473200274, 0.1627310734285177, 0.018225057566870914, -0.027750438631378854}},
    {"destinations", "PREDDEST", {-0.6004990805715331, 0.14345069484199424, 0.12121448869329558, 0.003823648627976942}},
};

fs::path CopyExamples(const TestFolder& folder)
{
    return CopyExamples(
        folder, kRepository / "examples",
        [](const fs::path& p) {
            const std::string name = p.filename().string();
            return name.rfind("travel", 0) == 0 || name.rfind("tripgen_mcmc", 0) == 0;
        },
        [](const fs::path& p) { return p.filename() == "tripgen_zones.dbf"; });
}

// The report's lines without the start and end times and the data file's path.
std::vector<std::string> ReportLines(const std::string& text)
{
    return SavedReportLines(text, {" Data file:"});
}

} // namespace

TEST(TripGenSession, TheExampleSessionCalibratesOriginsAndDestinations)
{
    const TwoCopiesAtOnce run("travel.script", [](const TestFolder& f) { return CopyExamples(f); });
    const TestFolder &first = run.first, &second = run.second;
    const RunResult &a = run.a, &b = run.b;
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_EQ(b.status, 0) << b.errors;
    EXPECT_EQ(RegressionWorkFolders(run.temporary.Path()), 0u);

    for (const Side& side : kSides) {
        const auto expected = ReportLines(ReadText((kGoldens / (std::string(side.name) + ".txt")).string()));
        ASSERT_FALSE(expected.empty());
        for (const TestFolder* folder : {&first, &second}) {
            const fs::path results = fs::path(folder->Path()) / "out/zentrafel-travel/results" / side.name;
            const std::string report = ReadText((results / "Calibrate model.txt").string());
            ASSERT_FALSE(report.empty()) << side.name;
            EXPECT_EQ(ReportLines(report), expected) << side.name << "\n" << report;
            EXPECT_NE(report.find(" End time"), std::string::npos);
        }
        const fs::path tables = fs::path(first.Path()) / "out/zentrafel-travel" / side.name;
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open((tables / (std::string("TripGenCoeff") + side.name + ".dbf")).string(), true));
        ASSERT_EQ(coeff.GetFieldCount(), 5);
        for (size_t f = 0; f < side.b.size(); ++f)
            EXPECT_NEAR(coeff.ReadDouble(0, static_cast<int>(f)), side.b[f], 1e-4 * std::max(1.0, std::fabs(side.b[f])))
                << side.name << " " << f;
        EXPECT_EQ(coeff.ReadValue(0, 4), 0);
        CDbfFile out;
        ASSERT_TRUE(out.Open((tables / (std::string("TripGenOut") + side.name + ".dbf")).string(), true));
        EXPECT_EQ(out.GetRecordCount(), 120);
        EXPECT_EQ(out.FindField(side.predicted), 8) << side.name;
    }
    // The prediction and the balancing from the saved tables: the reports as
    // the reference script writes them (times aside, the output folder as in
    // the example), and the two tables.
    for (const TestFolder* folder : {&first, &second}) {
        const fs::path results = fs::path(folder->Path()) / "out/zentrafel-travel/results/predict";
        for (const auto& [saved, golden] : {std::pair<const char*, const char*>{"Make prediction.txt", "predict.txt"},
                                           {"BalanceOD.txt", "balance.txt"}}) {
            const std::string report =
                ReplaceAll(ReadText((results / saved).string()), *folder / "out/zentrafel-", "/tmp/zentrafel-");
            EXPECT_EQ(ReportLines(report), ReportLines(ReadText((kGoldens / golden).string()))) << saved << "\n" << report;
            EXPECT_NE(report.find(" End time"), std::string::npos) << saved;
        }
    }
    const fs::path predict = fs::path(first.Path()) / "out/zentrafel-travel/predict";
    CDbfFile table;
    ASSERT_TRUE(table.Open((predict / "TripGenMakePredzones.dbf").string(), true));
    ASSERT_EQ(table.GetRecordCount(), 121);
    // The zone table's fields (text 32, integers 12, decimals 15.6) and Adjorigins.
    const struct {
        const char* name;
        int kind, width, decimals;
    } fields[] = {{"ZONE", CDbfFile::FIELD_TEXT, 32, 0},     {"X", CDbfFile::FIELD_DECIMAL, 15, 6},
                  {"INCOME", CDbfFile::FIELD_DECIMAL, 15, 6}, {"ORIGINS", CDbfFile::FIELD_INTEGER, 12, 0},
                  {"ADJORIGINS", CDbfFile::FIELD_DECIMAL, 15, 6}};
    ASSERT_EQ(table.GetFieldCount(), 9);
    for (const auto& f : fields) {
        const int at = table.FindField(f.name);
        ASSERT_GE(at, 0) << f.name;
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(at, name, width, decimals), f.kind) << f.name;
        EXPECT_EQ(width, f.width) << f.name;
        EXPECT_EQ(decimals, f.decimals) << f.name;
    }
    const int adj = table.FindField("Adjorigins");
    const struct {
        int record;
        const char* zone;
        double predicted;
    } zones[] = {{0, "T001", 1.1466423076449705}, {59, "T060", 4.5898304440205955}, {119, "T120", 0.87381751649668626},
                 {120, "External", 50.0}};
    for (const auto& z : zones) {
        EXPECT_EQ(TrimWhitespace(table.ReadText(z.record, 0)), z.zone);
        EXPECT_NEAR(table.ReadDouble(z.record, adj), z.predicted, 5e-7) << z.zone;
    }
    double total = 0.0;
    for (int r = 0; r < 120; ++r)
        total += table.ReadDouble(r, adj);
    EXPECT_NEAR(total, 284.93523255943319, 1e-4);
    table.Close();
    ASSERT_TRUE(table.Open((predict / "balanced_origins.dbf").string(), true));
    ASSERT_EQ(table.GetRecordCount(), 120);
    const int balanced = table.FindField("AdjOrigin");
    ASSERT_EQ(balanced, table.GetFieldCount() - 1);
    const double expected[][2] = {{0, 1.9678434718360014}, {59, 7.8769720648092738}, {119, 1.4996285212584146}};
    for (const auto& e : expected)
        EXPECT_NEAR(table.ReadDouble(static_cast<int>(e[0]), balanced), e[1], 5e-7) << e[0];
    total = 0.0;
    for (int r = 0; r < 120; ++r)
        total += table.ReadDouble(r, balanced);
    // The destinations' total (489.000007 as TripGenOut keeps it).
    EXPECT_NEAR(total, 489.000007, 1e-4);
    table.Close();
    // The results window's picture of the first calibration.
    QImage window(QString::fromStdString(first / "out/zentrafel-travel/results/origins-window.png"));
    EXPECT_FALSE(window.isNull());
}

TEST(TripGenSession, TheMcmcSessionRunsTheThreeModelsSetOnThePage)
{
    TestFolder folder;
    const fs::path repository = CopyExamples(folder);
    const RunResult run = RunProgramScript(folder, (repository / "examples/tripgen_mcmc.script").string(), 600);
    ASSERT_EQ(run.status, 0) << run.errors;
    struct Model {
        const char* name;
        const char* line;
        const char* side;
        const char* stem;
        const char* predicted;
        std::vector<double> b, se;
    };
    const std::vector<double> nb = {0.2930123121808544, 0.16273106974319856, 0.0182250576493956,
                                    -0.027750438285775465};
    const std::vector<double> nbSe = {0.4021335988744234, 0.027461410709616135, 0.007240609531550421,
                                      0.006664886567268296};
    const Model models[] = {
        {"gamma", "Poisson - Gamma - no spatial autocorrelation", "Origin", "TripGenCoeff", "PREDORIG", nb, nbSe},
        {"lognormal", "Poisson - Lognormal - no spatial autocorrelation", "Origin", "RegCoeff", "PREDORIG", nb, nbSe},
        {"normal", "OLS - normal dispersion - no spatial autocorrelation", "Destination", "RegCoeff", "PREDDEST",
         {-0.6004990490934483, 0.14345068651653076, 0.12121448494266414, 0.0038236512223354066},
         {1.4293540635634734, 0.09630043555078578, 0.026115217677548465, 0.023038358276764887}}};
    const fs::path out = fs::path(folder.Path()) / "out/zentrafel-tripgen-mcmc";
    for (const Model& m : models) {
        const std::string report = ReadText((out / "results" / m.name / "Calibrate model.txt").string());
        EXPECT_NE(report.find(std::string(" Type of regression model:          ") + m.line), std::string::npos)
            << m.name << "\n" << report;
        EXPECT_NE(report.find(std::string(" Type of model:                     ") + m.side), std::string::npos) << m.name;
        EXPECT_NE(report.find(" End time"), std::string::npos) << m.name;
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open((out / m.name / (std::string(m.stem) + m.name + ".dbf")).string(), true)) << m.name;
        ASSERT_EQ(coeff.GetFieldCount(), 5);
        for (size_t f = 0; f < 4; ++f)
            EXPECT_NEAR(coeff.ReadDouble(0, static_cast<int>(f)), m.b[f], m.se[f]) << m.name << " " << f;
        EXPECT_EQ(coeff.ReadValue(0, 4), 0);
        CDbfFile table;
        ASSERT_TRUE(table.Open((out / m.name / (std::string("TripGenOut") + m.name + ".dbf")).string(), true));
        EXPECT_EQ(table.GetRecordCount(), 120);
        EXPECT_EQ(table.FindField(m.predicted), 8) << m.name;
    }
}

TEST(TripGenSession, TheResidualGraphOpens)
{
    CTripGenSettings s;
    s.dataFileName = (kRepository / "examples/tripgen_zones.dbf").string();
    s.dependentVariable = "ORIGINS";
    s.independentVariables = {"POPDEN", "JOBS", "INCOME"};
    CCalcCaliTripGeneration routine(s, CRunContext());
    CGraphData graph;
    ASSERT_NO_FATAL_FAILURE(CalculateResidualGraph(routine, graph));
    EXPECT_EQ(graph.GetCount(), 120);
    CurveColours colours;
    ShowAndPictureGraph(graph, "tripgen-mle-residuals", colours);
    const int red = colours.red;
    EXPECT_GT(red, 100);
    routine.Cleanup();
}
