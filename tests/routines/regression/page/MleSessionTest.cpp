// The regression by maximum likelihood through the program: the example
// session examples/regression_mle.script (NB2, Poisson and NB1 of the count
// zones, least squares of INCOME, logit and probit of the binary zones with
// backward elimination at 0.01, which removes VACANT) saves reports equal to the golden texts (times
// aside) and RegCoeff tables with statsmodels' coefficients
// (tools/verify/mle_regression_reference.py --examples); two copies of the
// program running it at once share no work file and leave none. The
// residual graph of a fit opens in its window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/results/GraphDlg.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/GraphPicture.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRepository = fs::path(ZENTRAFEL_TEST_DATA) / "../../../..";
const char* const kModels[] = {"nb2", "poisson", "nb1", "ols", "logit", "probit"};

// statsmodels' coefficients in the input units (intercept first).
const std::vector<std::pair<std::vector<std::string>, std::vector<double>>> kCoefficients = {
    {{"POPDEN", "INCOME", "VACANT"}, {0.4350839410684731, 0.1263475182724488, -0.02022128176854559, 3.0307308953609144}},
    {{"POPDEN", "INCOME", "VACANT"}, {0.5056452195988042, 0.12813559328446184, -0.02169970257037059, 2.8404656450790187}},
    {{"POPDEN", "INCOME", "VACANT"}, {0.5056452195988042, 0.12813559328446184, -0.02169970257037059, 2.8404656450790187}},
    {{"POPDEN", "VACANT"}, {44.679786906898784, -0.05263329563245223, 2.096329607388064}},
    {{"POPDEN", "INCOME"}, {0.26782589769960896, 0.2661856206564948, -0.05060523460042706}},
    {{"POPDEN", "INCOME"}, {0.1667026972254351, 0.16019064543698608, -0.030489048622767405}},
};

// The example files the session reads, in <folder>/repository/examples, its
// outputs under <folder>/out.
fs::path CopyExamples(const TestFolder& folder)
{
    return CopyExamples(
        folder, kRepository / "examples",
        [](const fs::path& p) { return p.filename().string().rfind("regression_mle", 0) == 0; },
        [](const fs::path& p) { return p.filename() == "counts.dbf" || p.filename() == "binary.dbf"; });
}

// The report's lines without the start and end times.
std::vector<std::string> ReportLines(const std::string& text)
{
    return SavedReportLines(text);
}

std::string SavedReport(const fs::path& results)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(results))
        if (entry.path().extension() == ".txt")
            return ReadText(entry.path().string());
    return std::string();
}

} // namespace

TEST(MleSession, TheExampleSessionGivesTheGoldenReportsAndTheReferenceTables)
{
    // Both copies at once: the "Regression" lock orders their estimations,
    // and each has work files of its own.
    const TwoCopiesAtOnce run("regression_mle.script", [](const TestFolder& f) { return CopyExamples(f); });
    const TestFolder &first = run.first, &second = run.second;
    const RunResult &a = run.a, &b = run.b;
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_EQ(b.status, 0) << b.errors;
    EXPECT_EQ(RegressionWorkFolders(run.temporary.Path()), 0u);

    for (size_t m = 0; m < std::size(kModels); ++m) {
        const std::string model = kModels[m];
        const fs::path golden = fs::path(ZENTRAFEL_TEST_DATA) / "../fixtures/mle_golden" / (model + ".txt");
        const auto expected = ReportLines(ReadText(golden.string()));
        for (const TestFolder* folder : {&first, &second}) {
            const std::string report = SavedReport(fs::path(folder->Path()) / "out/regression/mle/results" / model);
            ASSERT_FALSE(report.empty()) << model;
            // The tables the run wrote are named under the test's folder.
            EXPECT_EQ(ReportLines(ReplaceAll(report, folder->Path(), "<folder>")), expected) << model << "\n" << report;
            EXPECT_NE(report.find(" End time"), std::string::npos) << model;
        }
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(first / ("out/regression/mle/" + model + "/RegCoeffzones.dbf"), true)) << model;
        const auto& [names, values] = kCoefficients[m];
        ASSERT_EQ(coeff.GetFieldCount(), static_cast<int>(names.size()) + 2) << model;
        const double tolerance = model == "nb2" ? 1e-3 : 1e-4;
        for (size_t f = 0; f < values.size(); ++f) {
            std::string name;
            int width = 0, decimals = 0;
            coeff.GetFieldInfo(static_cast<int>(f), name, width, decimals);
            EXPECT_EQ(name, f == 0 ? std::string("INTERCEPT") : names[f - 1]) << model;
            EXPECT_NEAR(coeff.ReadDouble(0, static_cast<int>(f)), values[f], tolerance * std::max(1.0, std::fabs(values[f])))
                << model << " " << name;
        }
        EXPECT_EQ(coeff.ReadValue(0, static_cast<int>(values.size())), 0) << model;
        CDbfFile out;
        ASSERT_TRUE(out.Open(first / ("out/regression/mle/" + model + "/RegOutzones.dbf"), true)) << model;
        EXPECT_EQ(out.GetRecordCount(), 400) << model;
    }
}

TEST(MleSession, TheResidualGraphOpens)
{
    CRegressionSettings s;
    s.dataFileName = (kRepository / "examples/counts.dbf").string();
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.estimationMethod = EstimationMethod::Mle;
    s.dependentType = DependentType::Poisson;
    s.dispersion = Dispersion::Gamma;
    CGraphData before;
    FillMleResidualGraph(before, CMleRun());
    EXPECT_EQ(before.GetErrorText(), "Not enough data to make a graph.");
    const CMleRun run = RunStatistic(kMleRegressionRoutine, s);
    ASSERT_TRUE(run.computed) << run.refusal;
    CGraphData graph;
    FillMleResidualGraph(graph, run);
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
    EXPECT_EQ(graph.GetCount(), 400);
    CurveColours colours;
    ShowAndPictureGraph(graph, "regression-mle-residuals", colours);
    const int red = colours.red;
    EXPECT_GT(red, 200);
}
