#pragma once
// The "Regression II" settings page: applies a coefficient table saved by a
// regression (RegCoeff) to a data table. The user picks the data table (the
// primary or secondary input file's table, or another dBase table), the
// data fields that correspond in order to the saved coefficients, the saved
// table, the type of the saved model, the table of individual Phi values of
// a spatial model, and where the predicted values go. At Compute it fills
// the record of the prediction routine (Regression2Settings.h), which the
// page holds and shows through its field table.
#include <memory>
#include <string>
#include <vector>

#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/page/RecordPage.h"
#include "routines/regression/Regression2Settings.h"

class CRegression2Dlg : public CRecordPage<CRegression2Settings> {
public:
    static constexpr unsigned kTemplateId = 220;
    static const char* const kCaption;
    enum { PREDICTION, SELECTOR_COUNT };
    static CPageRegistration Registration();

    explicit CRegression2Dlg(CPageOwner* owner);
    ~CRegression2Dlg() override;

    // The data table's keys first (they decide the table whose fields the
    // chosen variables name), then the chosen variables, then the model.
    bool LoadParameters(const std::string& file) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // What the prediction routine reads.
    bool GetMakePrediction() const { return m_fields.makePrediction; }
    const std::string& GetDataFilePath() const { return m_fields.dataFileName; }
    int GetModelType() const { return static_cast<int>(m_fields.modelType); }
    const std::string& GetCoefficientFile() const { return m_fields.paramFileName; }
    const std::vector<std::string>& GetIndependentVariables() const { return m_fields.independentVariables; }
    const std::vector<std::string>& GetMatchingParameters() const { return m_fields.parameters; }
    bool GetUsePhi() const { return m_fields.usePhi; }
    const std::string& GetPhiFile() const { return m_fields.phiFile; }
    CSaveOutputDlg& GetPredictionOutput() { return *m_selectors[PREDICTION]; }

    // What tests look at.
    const std::vector<std::string>& GetDataFields() const { return m_dataFields; }
    std::vector<std::string> GetFileEntries() const;
    void LoadCoefficientNames();

protected:
    bool OnInitDialog() override;
    // The output selector, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The data file list in its form for the inputs declared, its table
    // listed.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    bool ReadControls();
    void Refresh();
    // Lists the fields of the table at the path when it differs from the
    // one listed; a new table empties the chosen variables.
    void ListTable(const std::string& path);

    // Handlers.
    void OnDataFileChanged();
    void OnDataFieldSelected();
    void OnAddVariable();
    void OnRemoveVariable();
    void OnBrowseCoefficients();
    void OnBrowsePhiFile();
    void OnBrowseOtherFile();

    CPageSelectors m_selectors;

    // Working state: the fields of the listed table, the table listed and
    // the name last picked in the field list.
    std::vector<std::string> m_dataFields;
    std::string m_dataPrevious;
    CListPicker m_fieldPicker{*this, IDC_R2_FIELDS, IDC_R2_INDEPENDENT};
};
