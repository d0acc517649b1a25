#pragma once
// "Make prediction" of the "Trip generation" group: a model that a
// trip-generation calibration saved as a coefficient table, applied to the
// zone table of the primary or secondary input (the table of its X
// variable). The user picks the zone fields matched in order with the saved
// coefficients (the "Matching parameters:" list shows the table's parameter
// names), origins or destinations, the kind of model, the missing-value
// rule, the external zone's trips, the individual Phi table of a spatial
// model and where "TripGenMakePred" goes. At Compute it fills the record of
// the prediction routine (TripGenPredictionSettings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"

class CMakePredictionDlg : public CRecordPage<CMakePredictionSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CMakePredictionDlg(CPageOwner* owner);
    ~CMakePredictionDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    // The zone table's keys first (they decide what the others can name),
    // then the chosen variables, then the rest.
    bool LoadParameters(const std::string& file) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // What tests look at and set.
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    // The listed zone table and its fields in table order.
    const std::string& GetListedTable() const { return m_listed; }
    const std::vector<std::string>& GetTableFields() const { return m_tableFields; }
    // The entries of the "Data file:" list.
    std::vector<std::string> GetFileEntries() const;

protected:
    bool OnInitDialog() override;
    // The output selector, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The data file list offers the secondary input when it has X and Y;
    // its table is listed.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    bool ReadControls();
    // Shows the record and the lists, then the enabling.
    void Refresh();
    // Lists the fields of the chosen input's table when it is another table
    // than the one listed: the variable lists and "Origin ID:" anew, the
    // selection emptied, the first field as the zone identifier.
    void ApplyDataFileChoice();
    // The zone identifier as "Origin ID:" lists it: the listed field of the
    // name (in any case), else the first field.
    void TakeOriginIdFromList();

    void OnDataFileChanged();
    void OnFieldSelected();
    void OnAddVariable();
    void OnRemoveVariable();
    void OnBrowseCoefficients();
    void OnBrowsePhiFile();
    void OnSave();
    void OnRule();
    void OnOriginIdChanged();
    void OnMissingValuesChanged();

    std::unique_ptr<CSaveOutputDlg> m_output;
    // The table listed, its fields in table order and the name last
    // highlighted on the left.
    std::string m_listed;
    std::vector<std::string> m_tableFields;
    CListPicker m_picker{*this, IDC_MP_FIELDS, IDC_MP_INDEPENDENT};
};
