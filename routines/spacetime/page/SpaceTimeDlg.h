#pragma once
// The "Space-time analysis" page: the start switches and options of the Knox
// and Mantel indices, the correlated walk (diagnostics, correlogram and
// prediction) and the spatial-temporal moving average, and their five output
// selectors. Its routines are available only when the primary file assigns
// X, Y and Time and no Direction. At Compute it fills the record its
// routines run with (SpaceTimeSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/spacetime/SpaceTimeSettings.h"

enum : unsigned {
    IDD_SPACETIME = 176,
    IDC_CWA_DIAGNOSTICS = 17601,
    IDC_CWA_INCLUDE_COVAR = 17602,
    IDC_CWA_DLAG = 17603,
    IDC_CWA_SAVE_DIAGNOSTICS = 17604,
    IDC_CWA_CORRELOGRAM = 17605,
    IDC_CWA_SAVE_CORRELOGRAM = 17606,
    IDC_CWA_PREDICTION = 17607,
    IDC_CWA_DIST_METHOD = 17608,
    IDC_CWA_TIME_METHOD = 17609,
    IDC_CWA_BEARING_METHOD = 17610,
    IDC_CWA_PDIST_LAG = 17611,
    IDC_CWA_PTIME_LAG = 17612,
    IDC_CWA_PBEARING_LAG = 17613,
    IDC_CWA_SAVE_PREDICTION = 17614,
    IDC_KNOX_INDEX = 17615,
    IDC_KNOX_METHOD = 17616,
    IDC_KNOX_DIST = 17617,
    IDC_KNOX_DIST_UNIT = 17618,
    IDC_KNOX_TIME = 17619,
    IDC_KNOX_TIME_UNIT = 17620,
    IDC_KNOX_SIMULATIONS = 17621,
    IDC_MANTEL_INDEX = 17622,
    IDC_MANTEL_ADJ = 17623,
    IDC_MANTEL_SIMULATIONS = 17624,
    IDC_STMA = 17625,
    IDC_STMA_SPAN = 17626,
    IDC_STMA_SAVE = 17627,
    IDC_STMA_SAVE_PATH = 17628,
};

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

    int m_bCorrelatedWalk = 0;
    int m_bCwaIncludeCoVar = 0;
    int m_nCwaDLagLevel = 0;
    int m_bCorrelatedWalkCorrelogram = 0;
    int m_bCorrelatedWalkPrediction = 0;
    int m_nCwaDistMethod = 0;
    int m_nCwaTimeMethod = 0;
    int m_nCwaBearingMethod = 0;
    int m_nCwaPDistLevel = 0;
    int m_nCwaPTimeLevel = 0;
    int m_nCwaPBearingLevel = 0;
    int m_bKnoxIndex = 0;
    int m_nKnoxCloseMethod = 0;
    double m_dKnoxCloseDist = 1.0;
    int m_nKnoxCloseDistUnit = 0;
    double m_dKnoxCloseTime = 1.0;
    int m_nKnoxCloseTimeUnit = 1;
    int m_nKnoxSimulations = 0;
    int m_bMantelIndex = 0;
    int m_bMantelAdj = 0;
    int m_nMantelSimulations = 0;
    int m_bSpatialTemporalAverage = 0;
    int m_nSpatialTemporalSpanNum = 5;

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

    CPageSelectors m_selectors;
    bool m_bAvailable = false;
    bool m_bAvailabilityKnown = false;
};
