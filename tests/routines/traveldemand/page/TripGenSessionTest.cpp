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
// --examples); then the prediction page applies the Poisson-Gamma
// TripGenCoeff to the origins and the normal RegCoeff to the destinations.
// The session examples/tripgen_spatial.script runs the three spatial
// calibrations with CAR (RegCoeff Flag 2 and the Phi table) and SAR (Flag 1
// with Phi), then predicts from the Poisson-Gamma and the normal CAR tables
// with their Phi tables. Each prediction (ZENTRAFEL_SEED 2026, as every
// program run of the tests) is checked three ways: its report against the
// golden one tools/verify/tripgen_prediction_reference.py (mcmc|spatial)
// writes from the saved tables with dbfread and numpy, its TripGenMakePred
// table against the values kept from that script, and against the model
// computed here from the tables the session saved (each zone's Phi found by
// its ZONE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include "app/results/GraphDlg.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "tests/routines/regression/RoutineSupport.h"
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
            return name.rfind("travel", 0) == 0 || name.rfind("tripgen_mcmc", 0) == 0 ||
                   name.rfind("tripgen_spatial", 0) == 0;
        },
        [](const fs::path& p) { return p.filename() == "tripgen_zones.dbf"; });
}

// The report's lines without the start and end times and the data file's path.
std::vector<std::string> ReportLines(const std::string& text)
{
    return SavedReportLines(text, {" Data file:"});
}

// The example zones predicted from a coefficient table a session saved,
// read back here: the intercept and the covariates' coefficients by name,
// for a Flag 2 table each zone's Phi found by its ZONE in the Phi table;
// exp of the linear predictor for a count model, the predictor itself for
// least squares.
std::vector<double> PredictFromSaved(const fs::path& coefficients, const fs::path& phiTable, bool poisson)
{
    std::vector<double> out;
    CDbfFile zones, coeff;
    if (!zones.Open((kRepository / "examples/tripgen_zones.dbf").string(), true) ||
        !coeff.Open(coefficients.string(), true)) {
        ADD_FAILURE() << coefficients;
        return out;
    }
    const char* names[] = {"POPDEN", "JOBS", "INCOME"};
    std::map<std::string, double> phi;
    if (!phiTable.empty()) {
        CDbfFile table;
        if (!table.Open(phiTable.string(), true)) {
            ADD_FAILURE() << phiTable;
            return out;
        }
        for (int r = 0; r < table.GetRecordCount(); ++r)
            phi[TrimWhitespace(table.ReadText(r, table.FindField("ID")))] = table.ReadDouble(r, table.FindField("Phi"));
        EXPECT_EQ(phi.size(), 120u) << phiTable;
    }
    for (int r = 0; r < zones.GetRecordCount(); ++r) {
        double eta = coeff.ReadDouble(0, coeff.FindField("Intercept"));
        for (const char* name : names)
            eta += coeff.ReadDouble(0, coeff.FindField(name)) * zones.ReadDouble(r, zones.FindField(name));
        if (!phiTable.empty()) {
            const auto it = phi.find(TrimWhitespace(zones.ReadText(r, zones.FindField("ZONE"))));
            if (it == phi.end()) {
                ADD_FAILURE() << "no Phi for zone " << r;
                continue;
            }
            eta += it->second;
        }
        out.push_back(poisson ? std::exp(eta) : eta);
    }
    return out;
}

// One prediction of a session: where its report and table are, its golden
// report, the saved tables it applied, and the values kept from
// tripgen_prediction_reference.py (zones 1, 60 and 120 and the total).
struct PredictionCheck {
    const char* report;
    const char* golden;
    const char* table;
    const char* column;
    const char* coefficients;
    const char* phi;
    bool poisson;
    double zones[3];
    double total;
};

void CheckPrediction(const TestFolder& folder, const fs::path& out, const PredictionCheck& c)
{
    SCOPED_TRACE(c.golden);
    const std::string report = ReplaceAll(ReadText((out / c.report / "Make prediction.txt").string()),
                                          folder / "out/", "output/");
    EXPECT_EQ(ReportLines(report), ReportLines(ReadText((kGoldens / c.golden).string()))) << report;
    EXPECT_NE(report.find(" End time"), std::string::npos);
    const std::vector<double> expected =
        PredictFromSaved(out / c.coefficients, c.phi ? out / c.phi : fs::path(), c.poisson);
    ASSERT_EQ(expected.size(), 120u);
    CDbfFile table;
    ASSERT_TRUE(table.Open((out / c.table).string(), true));
    ASSERT_EQ(table.GetRecordCount(), 120);
    const int field = table.FindField(c.column);
    ASSERT_EQ(field, table.GetFieldCount() - 1);
    double total = 0.0;
    for (int r = 0; r < 120; ++r) {
        EXPECT_EQ(TrimWhitespace(table.ReadText(r, 0)), Format("T%03d", r + 1));
        EXPECT_NEAR(table.ReadDouble(r, field), expected[static_cast<size_t>(r)], 5.1e-7) << r;
        total += table.ReadDouble(r, field);
    }
    const int kept[] = {0, 59, 119};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(table.ReadDouble(kept[i], field), c.zones[i], 5.1e-7) << kept[i];
        EXPECT_NEAR(expected[static_cast<size_t>(kept[i])], c.zones[i], 1e-9) << kept[i];
    }
    EXPECT_NEAR(total, c.total, 1e-4);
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
        // The golden report is the routine's (as a run without held files
        // gives it); the session's ends with the two tables the run wrote.
        auto expected = ReportLines(ReadText((kGoldens / (std::string(side.name) + ".txt")).string()));
        ASSERT_FALSE(expected.empty());
        expected.push_back("");
        for (const char* table : {"TripGenOut", "TripGenCoeff"})
            expected.push_back("    File written...........: 'output/travel/" + std::string(side.name) + "/" + table
                + side.name + ".dbf'");
        for (const TestFolder* folder : {&first, &second}) {
            const fs::path results = fs::path(folder->Path()) / "out/travel/results" / side.name;
            // The tables the run wrote are named as in the example.
            const std::string report
                = ReplaceAll(ReadText((results / "Calibrate model.txt").string()), *folder / "out/", "output/");
            ASSERT_FALSE(report.empty()) << side.name;
            EXPECT_EQ(ReportLines(report), expected) << side.name << "\n" << report;
            EXPECT_NE(report.find(" End time"), std::string::npos);
        }
        const fs::path tables = fs::path(first.Path()) / "out/travel" / side.name;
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
        const fs::path results = fs::path(folder->Path()) / "out/travel/results/predict";
        for (const auto& [saved, golden] : {std::pair<const char*, const char*>{"Make prediction.txt", "predict.txt"},
                                           {"BalanceOD.txt", "balance.txt"}}) {
            const std::string report =
                ReplaceAll(ReadText((results / saved).string()), *folder / "out/", "output/");
            EXPECT_EQ(ReportLines(report), ReportLines(ReadText((kGoldens / golden).string()))) << saved << "\n" << report;
            EXPECT_NE(report.find(" End time"), std::string::npos) << saved;
        }
    }
    const fs::path predict = fs::path(first.Path()) / "out/travel/predict";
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
    QImage window(QString::fromStdString(first / "out/travel/results/origins-window.png"));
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
    const fs::path out = fs::path(folder.Path()) / "out/tripgen-mcmc";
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
    // The prediction page applies the saved tables: the Poisson-Gamma
    // TripGenCoeff to the origins, the normal RegCoeff (Flag 0) to the
    // destinations.
    const PredictionCheck predictions[] = {
        {"results/predict-gamma", "mcmc_predict_gamma.txt", "predict/TripGenMakePredgamma.dbf", "Adjorigins",
         "gamma/TripGenCoeffgamma.dbf", nullptr, true,
         {1.1435373277510281, 4.4105004066075226, 0.86502083564224808}, 287.0421461505066},
        {"results/predict-normal", "mcmc_predict_normal.txt", "predict/TripGenMakePrednormal.dbf", "Adjdest",
         "normal/RegCoeffnormal.dbf", nullptr, false, {2.44239417967884, 6.6716624344272102, 3.2529034592277304},
         489.13157919632829},
    };
    for (const PredictionCheck& c : predictions)
        CheckPrediction(folder, out, c);
    // Without spatial effects the prediction is the calibration's own.
    for (const auto& [made, column, calibrated, own] :
         {std::tuple<const char*, const char*, const char*, const char*>{"predict/TripGenMakePredgamma.dbf", "Adjorigins",
                                                                         "gamma/TripGenOutgamma.dbf", "PREDORIG"},
          {"predict/TripGenMakePrednormal.dbf", "Adjdest", "normal/TripGenOutnormal.dbf", "PREDDEST"}}) {
        CDbfFile a, b;
        ASSERT_TRUE(a.Open((out / made).string(), true));
        ASSERT_TRUE(b.Open((out / calibrated).string(), true));
        for (int r = 0; r < 120; ++r)
            EXPECT_NEAR(a.ReadDouble(r, a.FindField(column)), b.ReadDouble(r, b.FindField(own)), 1.1e-6) << made << r;
    }
}

TEST(TripGenSession, TheSpatialSessionPredictsFromTheFlag2TablesWithTheirPhi)
{
    TestFolder folder;
    const fs::path repository = CopyExamples(folder);
    const RunResult run = RunProgramScript(folder, (repository / "examples/tripgen_spatial.script").string(), 600);
    ASSERT_EQ(run.status, 0) << run.errors;
    const fs::path out = fs::path(folder.Path()) / "out/tripgen-spatial";
    // The six calibrations: CAR writes RegCoeff without Phi (Flag 2) and the
    // Phi table with each zone's ZONE; SAR the single Phi (Flag 1).
    const struct {
        const char* folder;
        const char* model;
        const char* side;
    } runs[] = {{"gamma-car", "Poisson-Gamma-CAR", "Origin"},
                {"gamma-sar", "Poisson-Gamma-SAR", "Origin"},
                {"lognormal-car", "Poisson-Lognormal-CAR", "Origin"},
                {"lognormal-sar", "Poisson-Lognormal-SAR", "Origin"},
                {"normal-car", "OLS - normal dispersion-CAR", "Destination"},
                {"normal-sar", "OLS - normal dispersion-SAR", "Destination"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.folder);
        const std::string report = ReadText((out / r.folder / "report/Calibrate model.txt").string());
        const std::vector<std::string> lines = ReportLines(report);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(" Type of regression model:          ") + r.model),
                  lines.end())
            << report;
        EXPECT_NE(report.find(std::string(" Type of model:                     ") + r.side), std::string::npos);
        EXPECT_NE(report.find(" End time"), std::string::npos);
        const bool car = std::string(r.folder).find("-car") != std::string::npos;
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open((out / r.folder / "RegCoeffzones.dbf").string(), true));
        EXPECT_EQ(coeff.FindField("Phi") >= 0, !car);
        EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), car ? 2 : 1);
        CDbfFile zones;
        ASSERT_TRUE(zones.Open((out / r.folder / "TripGenOutzones.dbf").string(), true));
        EXPECT_EQ(zones.GetRecordCount(), 120);
        CDbfFile phi;
        EXPECT_EQ(phi.Open((out / r.folder / "Phizones.dbf").string(), true), car);
        if (car) {
            ASSERT_EQ(phi.GetRecordCount(), 120);
            std::string name;
            int width = 0, decimals = 0;
            EXPECT_EQ(phi.GetFieldInfo(0, name, width, decimals), CDbfFile::FIELD_TEXT);
            EXPECT_EQ(name, "ID");
            EXPECT_EQ(width, 32);
            EXPECT_EQ(TrimWhitespace(phi.ReadText(59, 0)), "T060");
        }
    }
    const PredictionCheck predictions[] = {
        {"predict-gamma-car/report", "spatial_predict_gamma_car.txt", "predict-gamma-car/TripGenMakePredzones.dbf",
         "Adjorigins", "gamma-car/RegCoeffzones.dbf", "gamma-car/Phizones.dbf", true,
         {1.0327714757696671, 4.6037442889220355, 0.83296759977842183}, 277.43098730118601},
        {"predict-normal-car/report", "spatial_predict_normal_car.txt", "predict-normal-car/TripGenMakePredzones.dbf",
         "Adjdest", "normal-car/RegCoeffzones.dbf", "normal-car/Phizones.dbf", false,
         {3.78769150779108, 6.5894801038733197, 2.8450576078375005}, 487.68596826683148},
    };
    for (const PredictionCheck& c : predictions)
        CheckPrediction(folder, out, c);
    // Against the calibrations' own predictions: the Poisson-Gamma CAR
    // routine predicts exp(x b + Phi) with each zone's posterior mean Phi
    // (the same up to the six decimals the tables keep); the normal CAR
    // routine's PREDDEST is the linear predictor alone, so the prediction
    // adds the zone's Phi to it.
    CDbfFile made, calibrated, phi;
    ASSERT_TRUE(made.Open((out / "predict-gamma-car/TripGenMakePredzones.dbf").string(), true));
    ASSERT_TRUE(calibrated.Open((out / "gamma-car/TripGenOutzones.dbf").string(), true));
    for (int r = 0; r < 120; ++r) {
        const double own = calibrated.ReadDouble(r, calibrated.FindField("PREDORIG"));
        EXPECT_NEAR(made.ReadDouble(r, made.FindField("Adjorigins")), own, 2e-6 * std::max(1.0, own)) << r;
    }
    made.Close();
    calibrated.Close();
    ASSERT_TRUE(made.Open((out / "predict-normal-car/TripGenMakePredzones.dbf").string(), true));
    ASSERT_TRUE(calibrated.Open((out / "normal-car/TripGenOutzones.dbf").string(), true));
    ASSERT_TRUE(phi.Open((out / "normal-car/Phizones.dbf").string(), true));
    for (int r = 0; r < 120; ++r)
        EXPECT_NEAR(made.ReadDouble(r, made.FindField("Adjdest")),
                    calibrated.ReadDouble(r, calibrated.FindField("PREDDEST")) + phi.ReadDouble(r, 1), 1.1e-6)
            << r;
}

TEST(TripGenSession, TheResidualGraphOpens)
{
    CTripGenSettings s;
    s.dataFileName = (kRepository / "examples/tripgen_zones.dbf").string();
    s.dependentVariable = "ORIGINS";
    s.independentVariables = {"POPDEN", "JOBS", "INCOME"};
    const CMleRun run = RunStatistic(kCaliTripGenerationRoutine, s);
    ASSERT_TRUE(run.computed) << run.refusal;
    CGraphData graph;
    FillMleResidualGraph(graph, run);
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    EXPECT_EQ(graph.GetCount(), 120);
    CurveColours colours;
    ShowAndPictureGraph(graph, "tripgen-mle-residuals", colours);
    const int red = colours.red;
    EXPECT_GT(red, 100);
}
