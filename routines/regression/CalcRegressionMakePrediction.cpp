#include "routines/regression/CalcRegressionMakePrediction.h"

#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/regression/RegressionReport.h"

CCalcRegressionMakePrediction::CCalcRegressionMakePrediction(const CRegression2Settings& settings)
    : m_settings(settings)
{
}

void CCalcRegressionMakePrediction::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Make prediction";
    longName = "Make prediction";
}

CResultPagePtr CCalcRegressionMakePrediction::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcRegressionMakePrediction::OnInit()
{
    m_computed = false;
    m_result = CPredictionResult();
    CPredictionModelRequest request;
    request.variables = m_settings.GetIndependentCount();
    request.parameters = static_cast<int>(m_settings.parameters.size());
    request.coefficientFile = m_settings.paramFileName;
    request.usePhi = m_settings.usePhi;
    request.phiFile = m_settings.phiFile;
    request.dataFile = m_settings.dataFileName;
    m_message = LoadPredictionModel(request, m_model);
}

void CCalcRegressionMakePrediction::Cleanup()
{
    m_model = CPredictionModel();
    m_result = CPredictionResult();
    m_computed = false;
    CCalcThread::Cleanup();
}

void CCalcRegressionMakePrediction::Calculate()
{
    ClearOutput();
    if (!m_message.empty()) {
        ReportRefusal(*this, m_message);
        return;
    }
    SetProgress(0);
    CPredictionRequest request;
    request.dataFile = m_settings.dataFileName;
    request.variables = m_settings.independentVariables;
    request.link = static_cast<int>(m_settings.modelType);
    const std::string outName = TrimWhitespace(m_settings.predictionOutput.fileName);
    if (m_settings.predictionOutput.code != OUTPUT_NONE && !outName.empty())
        request.outputPath = PrefixFileName(outName, "RegMakePred");
    std::vector<std::string> failure;
    const bool done = PredictFromTable(request, m_model, m_result, failure, [this](int percent) {
        if (!IsStopRequested())
            SetProgress(percent);
    });
    m_result.paramFile = m_settings.paramFileName;
    if (!done) {
        // The lines begin with the error banner.
        SetProgress(0);
        for (const std::string& line : failure)
            AddLine(line);
        Flush();
        return;
    }
    RecordEndTime();
    OpenRowWindow(m_result.n);
}

std::vector<std::string> CCalcRegressionMakePrediction::WindowLines(int firstRow) const
{
    return PredictionWindowLines(m_result, firstRow, kWindowRows);
}

CCalcRowWindowRoutine::CWindowHead CCalcRegressionMakePrediction::WindowHead() const
{
    return {"    Make prediction:", TimeLineStyle(26, " ", "    "), TimeLineStyle(26)};
}

