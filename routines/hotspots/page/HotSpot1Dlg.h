#pragma once
// The "'Hot Spot' Analysis I" page: Mode, Fuzzy Mode and nearest-neighbour
// hierarchical clustering with its risk-adjusted variant, their output
// selectors and the Risk parameters dialog. It holds the record its routines
// run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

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
    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CHotSpot1Settings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    // The enabling rules, from the current settings and data flags.
    void ApplyRules();
    // A check box or radio button was clicked: its state is taken, the rules applied.
    void OnClick();
    void OnRiskParameters();

    CHotSpot1Settings m_fields;
    CPageSelectors m_selectors;
    std::unique_ptr<CRiskParamsDlg> m_riskDlg;
    bool m_bXY = false;
    bool m_bSecondaryXY = false;
    bool m_bSecondaryWeightColumn = false;
    bool m_bSecondaryIntensityColumn = false;
};
