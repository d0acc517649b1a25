#pragma once
// The "Distance Analysis I" settings page: nearest-neighbour analysis,
// Ripley's K and the assignment of primary points to secondary points or
// zones, each with its dBase output. At Compute it fills the record its
// routines run with (DistanceAnalysisRoutines.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CDistanceAnalysis1Dlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDistanceAnalysis1Dlg(CPageOwner* owner);
    ~CDistanceAnalysis1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CDistanceAnalysis1Settings& Fields() { return m_fields; }

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    // The column names the two combos offer.
    const std::vector<std::string>& GetSecondaryColumns() const { return m_secondaryColumns; }
    const std::vector<std::string>& GetWeightColumns() const { return m_weightColumns; }
    // The secondary file's dBase table (the file of its X variable), empty without one.
    std::string GetSecondaryFileName() const;
    // Fills the weight-column list from a dBase file's field names.
    void LoadWeightColumns(const std::string& file);
    void RefreshSecondaryColumns();
    void ApplyEnabling();

protected:
    bool OnInitDialog() override;

private:
    void OnControlChanged();
    void OnWeightingCheck();
    void OnWeightBrowse();
    void OnZoneBrowse();
    void OnNoWeighting();
    void FillColumnCombos();

    CDistanceAnalysis1Settings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_selectors[3];
    std::vector<std::string> m_secondaryColumns;
    std::vector<std::string> m_weightColumns;
    bool m_bPrimaryXY = false;
    bool m_bHasWeight = false;
    bool m_bHasIntensity = false;
    bool m_bSecondaryXY = false;
};
