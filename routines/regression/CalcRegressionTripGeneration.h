#pragma once
// The routine "Regression" of the Regression I page when the estimation
// method is maximum likelihood: reads the dependent and independent
// variables of a dBase table, fits one of six models (NB2, Poisson, Poisson
// with linear correction, least squares, probit, logit), optionally removes
// insignificant variables one at a time, writes the report, the RegOut table
// (every record with its prediction and residual) and the RegCoeff table
// (the coefficients in the variables' own units). Its page has a button for
// the residual graph. The fit itself is the Qt-free core of MleRegression.h.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/regression/MleRegression.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionSettings.h"

class CGraphData;

// Removes the valid records that hold a non-finite value (a missing value)
// from the read data, keeping the others in order; returns how many.
int DropNonFiniteRecords(CRegressionData& data);

class CCalcRegressionTripGeneration : public CCalcThread {
public:
    explicit CCalcRegressionTripGeneration(const CRegressionSettings& settings);
    ~CCalcRegressionTripGeneration() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;
    // Hands a text to the page as an error message.
    virtual void ForwardMessage(const std::string& text);

    // The set-up failure; empty when set-up succeeded.
    const std::string& GetMessage() const { return m_strMessage; }
    MleModel GetModel() const { return m_model; }
    double GetPToRemove() const { return m_pToRemove; }
    const CRegressionData& GetData() const { return m_data; }
    // Records read but left out for a value beyond the range of a number.
    int GetMissing() const { return m_missing; }
    const CMleRegressionResult& GetResult() const { return m_result; }
    bool IsComputed() const { return m_bComputed; }
    // Per valid record.
    const std::vector<double>& GetPredicted() const { return m_result.predicted; }
    const std::vector<double>& GetResiduals() const { return m_result.residuals; }
    void FillResidualGraph(CGraphData& graph) const;

private:
    void Fail(const std::vector<std::string>& lines);
    bool ReadData();
    bool WriteTables();

    CRegressionSettings m_settings;
    std::string m_strMessage;
    MleModel m_model = MleModel::Poisson;
    double m_pToRemove = 0.0;
    CRegressionData m_data;
    // Records left out for a missing (non-finite) value.
    int m_missing = 0;
    CMleRegressionResult m_result;
    bool m_bComputed = false;
};
