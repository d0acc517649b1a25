#pragma once
// The "'Hot Spot' Analysis I" page: Mode, Fuzzy Mode and nearest-neighbour
// hierarchical clustering with its risk-adjusted variant, their output
// selectors and the Risk parameters dialog. It holds the record its routines
// run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

class CHotSpot1Dlg : public CRecordPage<CHotSpot1Settings> {
public:
    // The output selectors.
    enum { NNH_OUT, NNH_ELLIPSE, NNH_HULL, MODE_OUT, FUZZY_MODE_OUT, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpot1Dlg(CPageOwner* owner);
    ~CHotSpot1Dlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    CRiskParamsDlg& GetRiskParamsDlg() { return *m_riskDlg; }

protected:
    bool OnInitDialog() override;
    // The selectors and the Risk parameters, ahead of the record's keys.
    bool LoadFirst(const std::string& file) override;
    bool SaveFirst(const std::string& file) override;
    // The sliders kept within their ranges.
    void AfterLoad() override;

private:
    static Rules EnablingRules();
    void OnRiskParameters();

    CPageSelectors m_selectors;
    std::unique_ptr<CRiskParamsDlg> m_riskDlg;
};
