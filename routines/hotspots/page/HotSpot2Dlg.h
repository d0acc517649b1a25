#pragma once
// The "'Hot Spot' Analysis II" page: K-means clustering and STAC, their
// output selectors and the STAC Parameters dialog. At Compute it fills the
// record its routines run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

enum : unsigned {
    IDD_HOTSPOT2 = 170,
    IDC_CALC_KMEAN = 1701,
    IDC_KMEAN_CLUSTERS = 1702,
    IDC_KMEAN_USE_SEC = 1703,
    IDC_KMEAN_SEPARATION = 1704,
    IDC_KMEAN_CLUSTER_MULT = 1705,
    IDC_CALC_STAC = 1706,
    IDC_STAC_OUTPUT_UNIT = 1707,
    IDC_SAVE_KMEAN = 1708,
    IDC_SAVE_KMEAN_ELLIPSES = 1709,
    IDC_SAVE_KMEAN_HULL = 1710,
    IDC_SAVE_STAC = 1711,
    IDC_SAVE_STAC_HULL = 1712,
    IDC_STAC_PARAMETERS = 1713,
};

class CHotSpot2Dlg : public CChildDlg {
public:
    enum { KMEAN_OUT, KMEAN_ELLIPSE, KMEAN_HULL, STAC_OUT, STAC_HULL, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpot2Dlg(CPageOwner* owner);
    ~CHotSpot2Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    CStacParamsDlg& GetStacParamsDlg() { return *m_stacDlg; }
    // The number at the start of the text when it is above 0, else 4.0.
    static double SeparationOf(const std::string& text);

    int m_bCalcKMean = 0; // CalcKMean
    unsigned m_nKMeanClusters = 5; // KMeanClusters
    int m_bKMeanUseSec = 0; // KMeanUseSec
    std::string m_strKMeanSeparation = "4.0"; // KMeanSeparation
    double m_dKMeanClusterSep = 4.0; // KMeanClusterSep
    int m_nKMeanClusterMult = 1; // KMeanClusterMult
    int m_bCalcStac = 0; // CalcStac
    int m_nStacOutputUnit = 0; // StacOutputUnit

protected:
    bool OnInitDialog() override;

private:
    void ApplyRules();
    void OnClick();
    void OnStacParameters();

    CPageSelectors m_selectors;
    std::unique_ptr<CStacParamsDlg> m_stacDlg;
    bool m_bXY = false;
    bool m_bSecondaryXY = false;
};
