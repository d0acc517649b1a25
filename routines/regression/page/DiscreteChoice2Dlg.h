#pragma once
// The "Discrete Choice II" settings page: applies a choice model saved by the
// calibration of the Discrete Choice I page to a data table. The user picks
// the saved coefficient table; the page reads from it the model type, the
// number of alternatives, the reference and the other alternatives and the
// predictor names, and the user matches each predictor with a field of the
// data table. At Compute it fills the record of the prediction routine
// (DiscreteChoiceSettings.h), which the page holds and shows through its
// field table.
#include <memory>
#include <string>
#include <vector>

#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/page/RecordPage.h"
#include "routines/regression/DiscreteChoiceSettings.h"

class CDiscreteChoice2Dlg : public CRecordPage<CDiscreteChoice2Settings> {
public:
    static constexpr unsigned kTemplateId = 224;
    static const char* const kCaption;
    enum { PREDICTION, SELECTOR_COUNT };
    static CPageRegistration Registration();

    explicit CDiscreteChoice2Dlg(CPageOwner* owner);
    ~CDiscreteChoice2Dlg() override;

    // The data table's keys first (they decide the table whose fields the
    // choices name), then the chosen variables, then the model and its
    // coefficient table.
    bool LoadParameters(const std::string& file) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    bool GetMakePrediction() const { return m_fields.makePrediction; }
    const std::string& GetDataFileName() const { return m_fields.dataFileName; }
    const std::string& GetCoefficientFileName() const { return m_fields.paramFileName; }
    int GetModelType() const { return static_cast<int>(m_fields.modelType); }
    int GetAlternativeCount() const { return m_fields.choiceNum; }
    int GetPredictorCount() const { return static_cast<int>(m_fields.parameters.size()); }
    std::string GetPredictor(int i) const;
    int GetMatchingCount() const { return m_fields.GetIndependentCount(); }
    std::string GetMatchingVariable(int i) const;
    const std::string& GetCaseIdVariable() const { return m_fields.caseIdVariable; }
    CSaveOutputDlg& GetPredictionOutput() { return *m_selectors[PREDICTION]; }

    // What tests look at.
    const std::string& GetReferenceAlternative() const { return m_fields.referenceAlternative; }
    const std::string& GetChoiceVariable() const { return m_fields.choiceVariable; }
    const std::vector<std::string>& GetAlternativeValues() const { return m_alternativeValues; }
    const std::vector<std::string>& GetSavedValues() const { return m_savedValues; }
    std::vector<std::string> GetFileEntries() const;

    // The model the coefficient table says (after "Browse" and at load).
    void ReadCoefficientFile(const std::string& path);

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
    void ClearDataLists();
    void RefreshDataFile();
    void LoadDataFields();

    // Handlers.
    void OnDataFileChanged();
    void OnDataBrowse();
    void OnCoefficientBrowse();
    void OnChoiceVariableChanged();
    void OnCaseIdChanged();
    void OnModelTypeChanged();
    void OnAvailableSelected();
    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();

    CPageSelectors m_selectors;

    // Working state: the data table listed and its fields, the alternative values, the saved
    // alternatives and the name last picked in "Available variables:".
    std::string m_dataPrevious;
    std::vector<std::string> m_dataFields;
    std::vector<std::string> m_alternativeValues;
    std::vector<std::string> m_savedValues;
    CListPicker m_availablePicker{*this, IDC_DP_AVAILABLE, IDC_DP_MATCHING};
};
