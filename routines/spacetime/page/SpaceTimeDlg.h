#pragma once
// The "Space-time analysis" page: the start switches and options of the Knox
// and Mantel indices, the correlated walk (diagnostics, correlogram and
// prediction) and the spatial-temporal moving average, and their five output
// selectors. Its routines are available only when the primary file assigns
// X, Y and Time and no Direction. It holds the record its routines run with
// (SpaceTimeSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/spacetime/SpaceTimeSettings.h"

class CSpaceTimeDlg : public CChildDlg {
public:
    enum { CGRAM_OUT, WALK_OUT, WALK_PRED_OUT, STMA_OUT, STMA_PATH_OUT, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CSpaceTimeDlg(CPageOwner* owner);
    ~CSpaceTimeDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    void GetDdeItemHelp(std::string& text) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    // Whether the routines can run (X, Y and Time assigned, no Direction).
    bool IsAvailable() const { return m_bAvailable; }

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CSpaceTimeSettings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    void ApplyAvailability();
    void ReadSwitches();
    void OnDiagnostics();
    void OnPrediction();
    void OnCorrelogram();
    void OnKnox();
    void OnCloseness();
    void OnMantel();
    void OnAverage();

    CSpaceTimeSettings m_fields;
    CPageSelectors m_selectors;
    bool m_bAvailable = false;
    bool m_bAvailabilityKnown = false;
};
