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
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"
#include "platform/ui/ListPicker.h"

class CMakePredictionDlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CMakePredictionDlg(CPageOwner* owner);
    ~CMakePredictionDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // What tests look at and set.
    CMakePredictionSettings& Fields() { return m_fields; }
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    // The listed zone table and its fields in table order.
    const std::string& GetListedTable() const { return m_listed; }
    const std::vector<std::string>& GetTableFields() const { return m_tableFields; }
    // The entries of the "Data file:" list.
    std::vector<std::string> GetFileEntries() const;

protected:
    bool OnInitDialog() override;

private:
    bool ReadControls();
    // Shows the record and the lists, then the enabling.
    void Refresh();
    void ApplyEnabling();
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

    CMakePredictionSettings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_output;
    // Whether the primary input declares X and Y; the table listed, its
    // fields in table order and the name last highlighted on the left.
    bool m_usable = false;
    std::string m_listed;
    std::vector<std::string> m_tableFields;
    CListPicker m_picker{*this, IDC_MP_FIELDS, IDC_MP_INDEPENDENT};
};
