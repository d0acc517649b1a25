#pragma once
// The "Discrete Choice I" settings page. Its upper part sets up the data set
// of a conditional logit: a case table and an alternatives table (the
// primary or secondary input file set, or another dBase table), their key
// fields, and the distance between cases and alternatives when both tables
// are point files. Its lower part sets up the calibration of a conditional or
// multinomial logit: a data table, the choice variable and the independent
// variables taken from its fields, the model type, the reference alternative
// (multinomial) or the case ID (conditional). Three dBase output selectors.
// At Compute it fills the record its two routines run with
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

class CDiscreteChoice1Dlg : public CRecordPage<CDiscreteChoice1Settings> {
public:
    static constexpr unsigned kTemplateId = 223;
    static const char* const kCaption;
    // The output selectors, in the order they are loaded and saved.
    enum { COEFFICIENTS, RESULT, DATASET, SELECTOR_COUNT };
    static CPageRegistration Registration();

    explicit CDiscreteChoice1Dlg(CPageOwner* owner);
    ~CDiscreteChoice1Dlg() override;

    // The data set's tables first, then their key fields, the data table,
    // the variables and the model (each decides what the next can name).
    bool LoadParameters(const std::string& file) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The data set.
    bool GetCreateDataset() const { return m_fields.createDataset; }
    const std::string& GetCaseTableName() const { return m_fields.caseFileName; }
    const std::string& GetAlternativesTableName() const { return m_fields.choiceFileName; }
    const std::string& GetCaseIdVariable() const { return m_fields.caseIdVariable; }
    const std::string& GetCaseChoiceVariable() const { return m_fields.caseChoiceVariable; }
    const std::string& GetAlternativeIdVariable() const { return m_fields.alternativeIdVariable; }
    bool GetCalculateDistance() const { return m_fields.calculateDistance; }
    int GetDistanceUnit() const { return static_cast<int>(m_fields.distanceUnit); }
    bool GetPointSetPair() const { return m_fields.GetPointSetPair(); }
    std::string GetCaseTableKind() const { return m_fields.GetCaseTableKind(); }
    std::string GetAlternativesTableKind() const { return m_fields.GetAlternativesTableKind(); }
    CSaveOutputDlg& GetDatasetOutput() { return *m_selectors[DATASET]; }

    // The calibration.
    bool GetEstimateModel() const { return m_fields.estimateModel; }
    const std::string& GetDataFileName() const { return m_fields.dataFileName; }
    const std::string& GetChoiceVariable() const { return m_fields.dependentVariable; }
    int GetIndependentCount() const { return m_fields.GetIndependentCount(); }
    std::string GetIndependentVariable(int i) const;
    int GetModelType() const { return static_cast<int>(m_fields.modelType); }
    const std::string& GetReferenceAlternative() const { return m_fields.referenceAlternative; }
    const std::string& GetModelCaseIdVariable() const { return m_fields.modelCaseIdVariable; }
    CSaveOutputDlg& GetResultOutput() { return *m_selectors[RESULT]; }
    CSaveOutputDlg& GetCoefficientOutput() { return *m_selectors[COEFFICIENTS]; }

    int GetOtherIndex() const { return m_fields.otherIndex; }
    // The entries of the three file lists as they stand.
    std::vector<std::string> GetFileEntries() const;
    const std::vector<std::string>& GetReferenceList() const { return m_referenceList; }

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The file lists in their form for the inputs declared, their tables
    // listed.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    // The table of a file-list entry: the file of the input file set that
    // holds X (with yWins, the one that holds Y when it is another), or the
    // "Other" path.
    std::string EntryPath(int entry, bool yWins, const std::string& otherPath) const;
    int ReadEntry(int combo, int stored) const;
    bool ReadControls();
    // The lists, combos and controls as the record holds them.
    void Refresh();
    void RebuildReferenceList();
    void AddChoice();

    // Handlers.
    void OnCaseFileChanged();
    void OnAlternativesFileChanged();
    void AfterTableChoice();
    void OnDataFileChanged();
    void OnCaseBrowse();
    void OnAlternativesBrowse();
    void OnDataBrowse();
    bool BrowseTable(std::string& path);
    void OnCaseIdChanged();
    void OnCaseChoiceChanged();
    void OnAlternativeIdChanged();
    void OnUnitChanged();
    void OnReferenceChanged();
    void OnModelCaseIdChanged();
    void OnModelTypeChanged();
    void OnChoiceSelected();
    void OnIndependentSelected();
    void OnChoiceAdd();
    void OnChoiceRemove();
    void OnIndependentAdd();
    void OnIndependentRemove();
    // "Create data set", "Estimate model": the controls taken and the rules run.
    void OnRunBox();

    CPageSelectors m_selectors;

    // Working state: the tables listed and their field names, the reference list, the names last
    // picked in the two left lists.
    std::string m_casePrevious;
    std::string m_alternativesPrevious;
    std::string m_dataPrevious;
    std::vector<std::string> m_caseFields;
    std::vector<std::string> m_alternativeFields;
    std::vector<std::string> m_dataFields;
    std::vector<std::string> m_referenceList;
    std::string m_choicePick;
    CListPicker m_independentPicker{*this, IDC_DC_IND_LEFT, IDC_DC_IND_RIGHT};
};
