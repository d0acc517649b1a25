#pragma once
// The "Distance Analysis I" settings page: nearest-neighbour analysis,
// Ripley's K and the assignment of primary points to secondary points or
// zones, each with its dBase output. At Compute it fills the record its
// routines run with (DistanceAnalysisRoutines.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CDistanceAnalysis1Dlg : public CRecordPage<CDistanceAnalysis1Settings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDistanceAnalysis1Dlg(CPageOwner* owner);
    ~CDistanceAnalysis1Dlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    // The column names the two combos offer.
    const std::vector<std::string>& GetSecondaryColumns() const { return m_secondaryColumns; }
    const std::vector<std::string>& GetWeightColumns() const { return m_weightColumns; }
    // The secondary file's dBase table (the file of its X variable), empty without one.
    std::string GetSecondaryFileName() const;
    // Fills the weight-column list from a dBase file's field names.
    void LoadWeightColumns(const std::string& file);
    void RefreshSecondaryColumns();

protected:
    bool OnInitDialog() override;
    // The selectors, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    // The loaded choices cut to what the controls offer, the column lists read.
    void AfterLoad() override;
    // The secondary file's columns listed again.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    void OnControlChanged();
    void OnWeightingCheck();
    void OnWeightBrowse();
    void OnZoneBrowse();
    void OnNoWeighting();
    void FillColumnCombos();

    std::unique_ptr<CSaveOutputDlg> m_selectors[3];
    std::vector<std::string> m_secondaryColumns;
    std::vector<std::string> m_weightColumns;
};
