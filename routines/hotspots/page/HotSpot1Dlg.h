#pragma once
// The "'Hot Spot' Analysis I" page: Mode, Fuzzy Mode and nearest-neighbour
// hierarchical clustering with its risk-adjusted variant, their output
// selectors and the Risk parameters dialog. At Compute it fills the record
// its routines run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

enum : unsigned {
    IDD_HOTSPOT1 = 151,
    IDC_CALC_NNH = 1501,
    IDC_RISK_ADJUSTED_NNH = 1502,
    IDC_NNH_MIN_POINTS = 1503,
    IDC_NNH_RANDOM_NN = 1504,
    IDC_NNH_FIXED_DISTANCE = 1505,
    IDC_NNH_LIKELIHOOD = 1506,
    IDC_NNH_FIXED_VALUE = 1507,
    IDC_NNH_FIXED_UNIT = 1508,
    IDC_NNH_CLUSTER_MULT = 1509,
    IDC_NNH_OUTPUT_UNIT = 1510,
    IDC_NNH_SIMULATIONS = 1511,
    IDC_RNNH_USE_WEIGHT = 1512,
    IDC_RNNH_USE_INTENSITY = 1513,
    IDC_CALC_MODE = 1514,
    IDC_CALC_FUZZY_MODE = 1515,
    IDC_FUZZY_RADIUS = 1516,
    IDC_FUZZY_RADIUS_UNIT = 1517,
    IDC_SAVE_NNH = 1518,
    IDC_SAVE_NNH_ELLIPSES = 1519,
    IDC_SAVE_NNH_HULLS = 1520,
    IDC_SAVE_MODE = 1521,
    IDC_SAVE_FUZZY_MODE = 1522,
    IDC_RISK_PARAMETERS = 1523,
};

class CHotSpot1Dlg : public CChildDlg {
public:
    // The output selectors.
    enum { NNH_OUT, NNH_ELLIPSE, NNH_HULL, MODE_OUT, FUZZY_MODE_OUT, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpot1Dlg(CPageOwner* owner);
    ~CHotSpot1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    CRiskParamsDlg& GetRiskParamsDlg() { return *m_riskDlg; }
    // The selector's key prefix and its button.

    // The settings (each also its parameter key).
    int m_bCalcNnh = 0; // calcnnh
    int m_bRiskAdjustedNnh = 0; // riskadjustednnh
    unsigned m_nMinPoints = 10; // nnhminpoints
    int m_nRandomNn = 0; // nnhrandomnn
    int m_nLikelihood = 6; // nnhlikelihood
    double m_dSignificance = 0.5; // nnhsignificance
    double m_dFixedDistValue = 1.0; // nnhfixeddistvalue
    int m_nFixedDistUnit = 0; // nnhfixeddistunit
    int m_nClusterMult = 1; // nnhclustermult
    int m_nOutputUnit = 0; // nnhoutputunit
    unsigned m_nSimulations = 0; // nnhsimulations
    int m_bUseWeight = 0; // rnnhuseweight
    int m_bUseIntensity = 0; // rnnhuseintensity
    int m_bCalcMode = 0; // calcmode
    int m_bCalcFuzzyMode = 0; // calcfuzzymode
    double m_dFuzzyRadius = 0.0; // fuzzymoderadius
    int m_nFuzzyRadiusUnit = 0; // fuzzymoderadiusunit

protected:
    bool OnInitDialog() override;

private:
    // The enabling rules, from the current settings and data flags.
    void ApplyRules();
    // A check box or radio button was clicked: its state is taken, the rules applied.
    void OnClick();
    void OnRiskParameters();

    CPageSelectors m_selectors;
    std::unique_ptr<CRiskParamsDlg> m_riskDlg;
    bool m_bXY = false;
    bool m_bSecondaryXY = false;
    bool m_bSecondaryWeightColumn = false;
    bool m_bSecondaryIntensityColumn = false;
};
