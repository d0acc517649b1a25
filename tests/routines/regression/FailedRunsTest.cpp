// A run that fails writes nothing: for each routine of the regression pages,
// an input that makes it fail, the outputs an earlier run left in place, and
// the run as the run controller makes it (its thread). After the failed run
// the folder holds exactly the files it held, each byte for byte as it was,
// and no temporary file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "routines/regression/CalcDiscreteChoice.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionCOMPoisson.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLogit.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/regression/CalcRegressionOverdispersedLogit.h"
#include "routines/regression/CalcRegressionSkewness.h"
#include "routines/regression/CalcRegressionTripGeneration.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

// A namespace of its own: the folder's test sources are compiled together.
namespace regressionfailedruns {

// Sixty records: the count Y, POPDEN, INCOME, POP2 (twice POPDEN), the
// choice MODE among "a", "b" and "c", the case ID, SAME (7 in every
// record) and the outcome BIN (0 or 1).
void DataTable(const std::string& path)
{
    CDbfFile table;
    // Each ASSERT here leaves only DataTable on failure, because a fatal gtest check returns from
    // the function it stands in. The calling test would go on with a table that is cut short.
    ASSERT_TRUE(table.Create(path));
    // The order of the AddField calls fixes the column numbers used by the writes below: Y is 0,
    // POP2 is 3, MODE is 4 and BIN is 7. A field inserted in the middle would shift the ones after
    // it.
    for (const char* name : {"Y", "POPDEN", "INCOME", "POP2"})
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 4));
    ASSERT_TRUE(table.AddField("MODE", CDbfFile::FIELD_TEXT, 10, 0));
    ASSERT_TRUE(table.AddField("ID", CDbfFile::FIELD_TEXT, 10, 0));
    ASSERT_TRUE(table.AddField("SAME", CDbfFile::FIELD_DECIMAL, 15, 4));
    ASSERT_TRUE(table.AddField("BIN", CDbfFile::FIELD_INTEGER, 2, 0));
    for (int r = 0; r < 60; ++r) {
        // The remainder is taken in integers before the addition, so POPDEN runs from 10 to 32.
        // Record 1 gives 37 % 23 = 14, hence 24.
        const double popden = 10.0 + (r * 37 % 23);
        // Whole numbers from 0 to 8: record 0 gets 3, record 1 gets 10 % 9 = 1.
        ASSERT_TRUE(table.WriteDouble(r, 0, static_cast<double>((r * 7 + 3) % 9)));
        ASSERT_TRUE(table.WriteDouble(r, 1, popden));
        ASSERT_TRUE(table.WriteDouble(r, 2, 30.0 + (r * 11 % 17) * 1.5));
        // An exact multiple of column 1, such as 48 beside 24 in record 1. This is what makes any
        // design with both POPDEN and POP2 singular, so noise added here would take away the cause
        // of failure in most rows of the test.
        ASSERT_TRUE(table.WriteDouble(r, 3, 2.0 * popden));
        // The r / 5 term shifts the a, b, c cycle every five records: record 4 gives 28 % 3 = 1,
        // "b", and record 5 gives 36 % 3 = 0, "a".
        ASSERT_TRUE(table.WriteText(r, 4, std::string(1, static_cast<char>('a' + (r * 7 + r / 5) % 3))));
        // Integer division puts three consecutive records under one ID: records 0 to 2 are "c0",
        // records 57 to 59 are "c19".
        ASSERT_TRUE(table.WriteText(r, 5, "c" + std::to_string(r / 3)));
        ASSERT_TRUE(table.WriteDouble(r, 6, 7.0));
        // The r / 4 term flips the alternation every four records: 0, 1, 0, 1 and then 1, 0, 1, 0.
        ASSERT_TRUE(table.WriteInt(r, 7, (r * 5 + r / 4) % 2));
    }
    table.Close();
}

// A Regression I calibration of Y on POPDEN and POP2, a design whose
// columns are collinear, its tables named after "out.dbf".
CRegressionSettings CollinearRegression(const TestFolder& dir, EstimationMethod method)
{
    CRegressionSettings s;
    s.calibrateModel = true;
    s.estimationMethod = method;
    s.dataFileName = dir / "data.dbf";
    s.dependentVariable = "Y";
    s.independentVariables = {"POPDEN", "POP2"};
    s.iterations = 200;
    s.burnIn = 50;
    s.blockSize = 400;
    s.blockThreshold = 6000;
    s.samplesDrawn = 25;
    // Both outputs get the same name. The tables stay apart by the prefixes seen in the lists of
    // earlier outputs, RegOutout.dbf and RegCoeffout.dbf.
    s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
    return s;
}

// The MCMC routine of a Regression I form over the collinear design, the
// dependent named.
template <class Routine> std::unique_ptr<CCalcThread> CollinearChain(const TestFolder& dir, const char* dependent)
{
    CRegressionSettings s = CollinearRegression(dir, EstimationMethod::Mcmc);
    // Replaces the Y set by the helper: the two logit rows pass BIN, which holds only 0 and 1, and
    // the others pass the count Y.
    s.dependentVariable = dependent;
    return std::make_unique<Threaded<Routine>>(s);
}

// One row of the test's table, filled by position, so the order of the members matters. The names
// in the last member should be those the routine itself would write; under other names the test
// would no longer show that an existing output survives.
struct FailedRun {
    const char* name;
    // Writes the routine's inputs beside the data table and makes it.
    std::function<std::unique_ptr<CCalcThread>(const TestFolder&)> make;
    // The outputs an earlier run of the routine left in the folder.
    std::vector<std::string> earlier;
};
} // namespace regressionfailedruns

using namespace regressionfailedruns;

TEST(RegressionFailedRuns, LeaveEveryEarlierOutputAsItWasAndNoTemporary)
{
    const FailedRun runs[] = {
        {"Regression I by MCMC, collinear independents",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                return std::make_unique<Threaded<CCalcRegression>>(CollinearRegression(dir, EstimationMethod::Mcmc));
            },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"Regression I by maximum likelihood, collinear independents",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                return std::make_unique<Threaded<CCalcRegressionTripGeneration>>(
                    CollinearRegression(dir, EstimationMethod::Mle));
            },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"Regression I, normal by MCMC, a dependent that does not vary",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CRegressionSettings s = CollinearRegression(dir, EstimationMethod::Mcmc);
                s.dependentVariable = "SAME";
                // POPDEN and INCOME are not multiples of each other, so the collinearity of the
                // helper's design is gone and the constant SAME is left as the reason to fail.
                s.independentVariables = {"POPDEN", "INCOME"};
                return std::make_unique<Threaded<CCalcRegressionLinear>>(s);
            },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"discrete-choice data set, an alternative ID that is not in the choice table",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CDiscreteChoice1Settings s;
                s.createDataset = true;
                // The one data table serves as both case and choice file. ID and MODE exist in it,
                // so the missing KEY is the only wrong name.
                s.caseFileName = s.choiceFileName = dir / "data.dbf";
                s.caseIdVariable = "ID";
                s.caseChoiceVariable = "MODE";
                s.alternativeIdVariable = "KEY";
                s.datasetOutput = COutputSelection(OUTPUT_DBF, dir / "joined.dbf");
                return std::make_unique<Threaded<CCalcDiscreteChoice>>(s);
            },
            {"joined.dbf"}},
        {"Regression I, lognormal by MCMC, collinear independents",
            [](const TestFolder& dir) { return CollinearChain<CCalcRegressionLognormal>(dir, "Y"); },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"Regression I, Conway-Maxwell-Poisson by MCMC, collinear independents",
            [](const TestFolder& dir) { return CollinearChain<CCalcRegressionCOMPoisson>(dir, "Y"); },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"Regression I, logit by MCMC, collinear independents",
            [](const TestFolder& dir) { return CollinearChain<CCalcRegressionLogit>(dir, "BIN"); },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"Regression I, overdispersed logit by MCMC, collinear independents",
            [](const TestFolder& dir) { return CollinearChain<CCalcRegressionOverdispersedLogit>(dir, "BIN"); },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"regression diagnostics, no dependent variable",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CRegressionSettings s = CollinearRegression(dir, EstimationMethod::Mle);
                s.diagnostics = true;
                // The helper has already named Y, so the name must be emptied for this row to fail
                // as intended.
                s.dependentVariable.clear();
                s.independentVariables = {"POPDEN", "INCOME"};
                return std::make_unique<Threaded<CRegressionDiagnosticsRoutine>>(
                    kRegressionDiagnosticsRoutine, s, CRunContext());
            },
            {"RegOutout.dbf", "RegCoeffout.dbf"}},
        {"discrete-choice calibration, collinear independents",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CDiscreteChoice1Settings s;
                s.estimateModel = true;
                s.dataFileName = dir / "data.dbf";
                s.modelType = ChoiceModel::Multinomial;
                s.dependentVariable = "MODE";
                s.independentVariables = {"POPDEN", "POP2"};
                // "b" does occur in MODE (record 1), so the reference is valid and the failure is
                // left to the collinear pair.
                s.referenceAlternative = "b";
                s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "res.dbf");
                s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "res.dbf");
                return std::make_unique<Threaded<CCalcDiscreteChoiceCaliModel>>(s);
            },
            {"DCOutMNLres.dbf", "DCCoeffMNLres.dbf"}},
        {"discrete-choice prediction, an independent variable that is not in the data",
            [](const TestFolder& dir) -> std::unique_ptr<CCalcThread> {
                CDbfFile coef;
                // EXPECT rather than ASSERT, since a fatal check needs a function returning void
                // and this lambda returns the routine.
                EXPECT_TRUE(coef.Create(dir / "coeff.dbf"));
                coef.AddField("ModelType", CDbfFile::FIELD_INTEGER, 2, 0);
                coef.AddField("ChoiceNum", CDbfFile::FIELD_INTEGER, 8, 0);
                coef.AddField("POPDEN", CDbfFile::FIELD_DECIMAL, 16, 12);
                coef.WriteInt(0, 0, 0);
                // Agrees with choiceNum = 3 below and with the three records under each ID.
                coef.WriteInt(0, 1, 3);
                coef.WriteDouble(0, 2, 0.8);
                coef.Close();
                CDiscreteChoice2Settings p;
                p.dataFileName = dir / "data.dbf";
                p.paramFileName = dir / "coeff.dbf";
                p.modelType = ChoiceModel::Conditional;
                p.choiceNum = 3;
                p.parameters = {"POPDEN"};
                // DataTable makes no DENSITY field, while the coefficient table and its POPDEN
                // parameter are in order.
                p.independentVariables = {"DENSITY"};
                p.caseIdVariable = "ID";
                p.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
                return std::make_unique<Threaded<CCalcDiscreteChoicePrediction>>(p);
            },
            {"DCMakePredCLout.dbf"}},
    };
    for (const FailedRun& r : runs) {
        SCOPED_TRACE(r.name);
        // A fresh folder for each row, so nothing one routine leaves can reach the next. It is
        // declared before the routine and the run, and therefore destroyed after them.
        TestFolder dir;
        DataTable(dir / "data.dbf");
        std::unique_ptr<CCalcThread> routine = r.make(dir);
        WriteEarlierOutputs(dir, r.earlier);
        // Taken after make and WriteEarlierOutputs, so that the inputs, coeff.dbf included, and
        // the earlier outputs all count as present before the run.
        const std::map<std::string, std::string> before = FolderContent(dir.Path());

        HeadlessRun run(1);
        testing::internal::CaptureStdout();
        run.StartRows(*routine);
        // The result is kept and checked only after the capture is closed. An ASSERT here would
        // leave the test with standard output still captured.
        const bool ended = WaitFor([&] { return routine->HasRunEnded(); }, 60000);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        // Not fatal, so a run that succeeds by mistake is still shut down and its folder still
        // compared.
        EXPECT_TRUE(routine->HasFailed());
        // The end of the run is not the end of the thread: the quit message goes first, then Join
        // waits for the thread to finish.
        routine->PostThreadMsg(WM_QUIT);
        routine->Join();
        ASSERT_TRUE(run.WaitWorkersEnded());

        // Compared only once the thread and the workers have ended, so no late write or removal
        // can be missed. The maps go from file name to content: a leftover temporary shows as an
        // extra key, a deleted output as a missing one, a rewritten one as a different value.
        EXPECT_EQ(FolderContent(dir.Path()), before);
    }
}
