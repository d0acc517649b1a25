#pragma once
// "Balance origins/destinations" of the "Trip generation" group: the table
// of predicted origins and the table of predicted destinations (often the
// calibrations' TripGenOut, whose "PREDORIG" and "PREDDEST" the field lists
// preselect), the side held constant and the balanced table of the side
// scaled. At Compute it fills the record of the balancing routine
// (TripGenPredictionSettings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"

class CBalanceODDlg : public CRecordPage<CBalanceODSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CBalanceODDlg(CPageOwner* owner);
    ~CBalanceODDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    bool LoadParameters(const std::string& file) override;
    void OnHidePage() override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetOutputSelector(bool origin) { return origin ? *m_originOutput : *m_destOutput; }
    // The field names of a side's table as its list offers them.
    const std::vector<std::string>& TableFields(bool origin) const { return origin ? m_originTable : m_destTable; }
    // Empties and refills a side's list from its table, "PREDORIG" or
    // "PREDDEST" (or the first field) chosen.
    void RefillList(bool origin);

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;

private:
    static Rules EnablingRules();
    bool ReadControls();
    void ShowList(bool origin);
    // The chosen fields' names from the lists' positions.
    void TakeFieldNames();

    void OnBrowse(bool origin);
    void OnVariable(bool origin);
    void OnRule();

    std::unique_ptr<CSaveOutputDlg> m_originOutput, m_destOutput;
    std::vector<std::string> m_originTable, m_destTable;
};
