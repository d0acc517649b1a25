#pragma once
// "Calibrate model" of trip generation by maximum likelihood: the zone table
// the page names is read (a record whose X or Y fails the Primary File page's
// rule, or whose dependent or independent value fails the page's missing
// values, is left out and counted), one of four models is fitted on the
// shared core of MleRegression.h (negative binomial, Poisson, Poisson with
// linear correction, least squares), insignificant variables are removed one
// at a time when asked, and the routine writes its report, TripGenOut (every
// zone with its prediction and residual of origins or destinations) and
// TripGenCoeff (the coefficients in the variables' own units, which the
// prediction applies to other zones). Its page has a button for the residual
// graph.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/regression/MleRegression.h"
#include "routines/regression/RegressionData.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

class CGraphData;

// The report after the " Df:" line: the model section, then the coefficient
// table with its closing lines and the multicollinearity verdict.
// `names`: the page's variable names; `missing`: records left out.
std::vector<std::string> TripGenReportLines(const CMleRegressionResult& result, const std::vector<std::string>& names,
                                            int missing);

// The names of the two fields TripGenOut adds for the model type.
const char* TripGenPredictedField(TripModelType type);
const char* TripGenResidualField(TripModelType type);

class CCalcCaliTripGeneration : public CCalcThread {
public:
    CCalcCaliTripGeneration(const CTripGenSettings& settings, const CRunContext& context);
    ~CCalcCaliTripGeneration() override;

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;

    // The set-up failure; empty when set-up succeeded.
    const std::string& GetMessage() const { return m_message; }
    MleModel GetModel() const { return m_model; }
    double GetPToRemove() const { return m_pToRemove; }
    const CRegressionData& GetData() const { return m_data; }
    // Records of the table left out for a missing value (their X or Y, a
    // refused or non-finite dependent or independent value).
    int GetMissing() const { return m_missing; }
    const CMleRegressionResult& GetResult() const { return m_result; }
    bool IsComputed() const { return m_computed; }
    void FillResidualGraph(CGraphData& graph) const;

private:
    void Fail(const std::vector<std::string>& lines);
    bool ReadData();
    bool WriteTables();

    CTripGenSettings m_settings;
    std::string m_message;
    MleModel m_model = MleModel::Poisson;
    double m_pToRemove = 0.0;
    CRegressionData m_data;
    int m_missing = 0;
    CMleRegressionResult m_result;
    bool m_computed = false;
};
