#pragma once
// The frame of the routines that fit one model by maximum likelihood to the
// records of a dBase table: the Regression I page's "Regression" and trip
// generation's "Calibrate model". It checks the set-up, reads the dependent
// and independent variables (records with a missing or non-finite value are
// left out and counted), fits under the "Regression" lock (removing
// insignificant variables one at a time when asked), writes the report
// between its time lines, the table of predictions and residuals and the
// table of coefficients, and draws the residual graph of its page's button.
// The routines differ in the hooks below: which models the page offers,
// what the reading judges, the report's lines and the tables' names.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/regression/MleRegression.h"
#include "routines/regression/RegressionData.h"

class CGraphData;
struct CRegressionModelSettings;

class CCalcMleRoutine : public CCalcThread {
public:
    ~CCalcMleRoutine() override;

    void OnInit() override;
    void Cleanup() override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;

    // The set-up failure; empty when set-up succeeded.
    const std::string& GetMessage() const { return m_message; }
    MleModel GetModel() const { return m_model; }
    double GetPToRemove() const { return m_pToRemove; }
    const CRegressionData& GetData() const { return m_data; }
    // Records of the table left out for a missing value (a value beyond the
    // range of a number counts as missing).
    int GetMissing() const { return m_missing; }
    const CMleRegressionResult& GetResult() const { return m_result; }
    bool IsComputed() const { return m_computed; }
    // Per valid record.
    const std::vector<double>& GetPredicted() const { return m_result.predicted; }
    const std::vector<double>& GetResiduals() const { return m_result.residuals; }
    // The records of the fit; those left out have no prediction to show.
    void FillResidualGraph(CGraphData& graph) const;

protected:
    CCalcMleRoutine();

    // The routine's record.
    virtual const CRegressionModelSettings& Model() const = 0;
    // Whether the page offers this type of dependent variable.
    virtual bool OffersDependentType(int type) const;
    // What the reading judges beyond the variables themselves.
    virtual void CompleteRequest(CRegressionDataRequest& request) const;
    // Lines of the report between " Data file:" and " DepVar:".
    virtual void PrintModelLines();
    // The report after the " Df:" line.
    virtual std::vector<std::string> ReportLines() const = 0;
    // Progress during the fit (percent of the fit done) and once the report
    // is written (-1: unchanged).
    virtual int FitProgress(int percent, bool cached) const = 0;
    virtual int ReportedProgress(bool cached) const;

    // The two tables: their names' prefixes and the names of the fields
    // holding the prediction and the residual.
    struct CTableNames {
        const char* resultPrefix;
        const char* coefficientPrefix;
        const char* predictedField;
        const char* residualField;
    };
    virtual CTableNames TableNames() const = 0;

    // Progress set once the tables are written (-1: unchanged).
    virtual int WrittenProgress() const;

private:
    void Fail(const std::vector<std::string>& lines);
    bool ReadData();
    bool WriteTables();

    std::string m_message;
    MleModel m_model = MleModel::Poisson;
    double m_pToRemove = 0.0;
    CRegressionData m_data;
    int m_missing = 0;
    CMleRegressionResult m_result;
    bool m_computed = false;
};
