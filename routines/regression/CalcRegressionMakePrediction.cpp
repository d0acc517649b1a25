/*
 * Applies a saved coefficient table to a data table. The page's settings become two requests:
 * ModelRequest says which model to read, and the function passed to RunPrediction uses the model
 * it is given to predict the records and, if asked, write them out. The row window later shows the
 * kept records without predicting again.
 */
#include "routines/regression/CalcRegressionMakePrediction.h"

#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/common/RowWindowRoutine.h"

namespace {
// The counts of variables and parameters go along with the file names, while the variables
// themselves go into the second request, made once there is a model.
CPredictionModelRequest ModelRequest(const CRegression2Settings& settings)
{
    CPredictionModelRequest request;
    request.variables = settings.GetIndependentCount();
    request.parameters = static_cast<int>(settings.parameters.size());
    request.coefficientFile = settings.paramFileName;
    request.usePhi = settings.usePhi;
    request.phiFile = settings.phiFile;
    request.dataFile = settings.dataFileName;
    return request;
}
} // namespace

CRegressionPredictionRun RegressionMakePrediction(
    const CRoutineInputs&, const CRegression2Settings& settings, CExecutor&, CProgress& progress)
{
    return RunPrediction<CPredictionResult>(ModelRequest(settings), progress,
        [&](const CPredictionModel& model, CPredictionResult& records, std::vector<std::string>& failure,
            const std::function<void(int)>& percent) {
            CPredictionRequest request;
            request.dataFile = settings.dataFileName;
            request.variables = settings.independentVariables;
            request.link = static_cast<int>(settings.modelType);
            const std::string outName = TrimWhitespace(settings.predictionOutput.fileName);
            // Without an output code, or with a name of blanks alone, outputPath stays unset and
            // the predictions are only shown.
            if (settings.predictionOutput.code != OUTPUT_NONE && !outName.empty())
                request.outputPath = PrefixFileName(outName, "RegMakePred");
            const bool done = PredictFromTable(request, model, records, failure, percent);
            // Set after the pass and whatever its outcome, so the records name their coefficient
            // table even when done is false.
            records.paramFile = settings.paramFileName;
            return done;
        });
}

std::vector<std::string> RegressionPredictionWindow(
    const CRegression2Settings&, const CRegressionPredictionRun& run, int firstRow)
{
    return PredictionWindowLines(run.records, firstRow, kRowWindowRows);
}

const CRoutineDefinition<CRegression2Settings, CRegressionPredictionRun> kRegressionMakePredictionRoutine {
    .shortName = "Make prediction",
    .longName = "Make prediction",
    .statistic = &RegressionMakePrediction,
    .view = &PredictionView<CRegression2Settings, CPredictionResult, &RegressionPredictionWindow>,
    .matrixPage = true};
