#include "routines/regression/CalcRegressionMakePrediction.h"

#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"

CCalcRegressionMakePrediction::CCalcRegressionMakePrediction(const CRegression2Settings& settings)
    : m_settings(settings)
{
}

CPredictionModelRequest CCalcRegressionMakePrediction::ModelRequest() const
{
    CPredictionModelRequest request;
    request.variables = m_settings.GetIndependentCount();
    request.parameters = static_cast<int>(m_settings.parameters.size());
    request.coefficientFile = m_settings.paramFileName;
    request.usePhi = m_settings.usePhi;
    request.phiFile = m_settings.phiFile;
    request.dataFile = m_settings.dataFileName;
    return request;
}

bool CCalcRegressionMakePrediction::Predict(const CPredictionModel& model, std::vector<std::string>& failure,
                                            const std::function<void(int)>& progress)
{
    CPredictionRequest request;
    request.dataFile = m_settings.dataFileName;
    request.variables = m_settings.independentVariables;
    request.link = static_cast<int>(m_settings.modelType);
    const std::string outName = TrimWhitespace(m_settings.predictionOutput.fileName);
    if (m_settings.predictionOutput.code != OUTPUT_NONE && !outName.empty())
        request.outputPath = PrefixFileName(outName, "RegMakePred");
    const bool done = PredictFromTable(request, model, m_result, failure, progress);
    m_result.paramFile = m_settings.paramFileName;
    return done;
}

std::vector<std::string> CCalcRegressionMakePrediction::WindowLines(int firstRow) const
{
    return PredictionWindowLines(m_result, firstRow, kWindowRows);
}

