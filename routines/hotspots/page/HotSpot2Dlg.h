#pragma once
// The "'Hot Spot' Analysis II" page: K-means clustering and STAC, their
// output selectors and the STAC Parameters dialog. It holds the record its
// routines run with (HotSpotSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

class CHotSpot2Dlg : public CRecordPage<CHotSpot2Settings> {
public:
    enum { KMEAN_OUT, KMEAN_ELLIPSE, KMEAN_HULL, STAC_OUT, STAC_HULL, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpot2Dlg(CPageOwner* owner);
    ~CHotSpot2Dlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    CStacParamsDlg& GetStacParamsDlg() { return *m_stacDlg; }
    // The number at the start of the text when it is above 0, else 4.0.
    static double SeparationOf(const std::string& text);

protected:
    bool OnInitDialog() override;
    // The selectors, with the STAC parameters among them, ahead of the
    // record's keys.
    bool LoadFirst(const std::string& file) override;
    bool SaveFirst(const std::string& file) override;
    // The slider kept within its range, the seeds' tick dropped without
    // their file.
    void AfterLoad() override;
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    // K-means seeds from a secondary file need its X and Y: while K-means is
    // ticked a shown page unticks them without it.
    void DropSeedsWithoutSecondary();
    void OnStacParameters();

    CPageSelectors m_selectors;
    std::unique_ptr<CStacParamsDlg> m_stacDlg;
};
