#include "routines/regression/CalcRegressionTripGeneration.h"

CCalcRegressionTripGeneration::CCalcRegressionTripGeneration(const CRegressionSettings& settings)
    : m_settings(settings)
{
}

CCalcRegressionTripGeneration::~CCalcRegressionTripGeneration() = default;

void CCalcRegressionTripGeneration::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Regression";
    longName = "Regression";
}

std::vector<std::string> CCalcRegressionTripGeneration::ReportLines() const
{
    return MleReportLines(GetResult(), m_settings.independentVariables, GetMissing());
}

int CCalcRegressionTripGeneration::FitProgress(int percent, bool cached) const
{
    return cached ? 45 + percent / 10 : 20 + percent * 6 / 10;
}

CCalcMleRoutine::CTableNames CCalcRegressionTripGeneration::TableNames() const
{
    return {"RegOut", "RegCoeff", "PREDICTED", "RESIDUAL"};
}
