#pragma once
// The "'Hot Spot' Analysis II" page: K-means clustering and STAC, their
// output selectors and the STAC Parameters dialog. It holds the record its
// routines run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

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

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CHotSpot2Settings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    void ApplyRules();
    void OnClick();
    void OnStacParameters();

    CHotSpot2Settings m_fields;
    CPageSelectors m_selectors;
    std::unique_ptr<CStacParamsDlg> m_stacDlg;
    bool m_bXY = false;
    bool m_bSecondaryXY = false;
};
