#pragma once
// The spatial distribution settings page: the switches of the six
// centrographic routines (mean centre and standard distance, standard
// deviational ellipse, centre of minimum distance, directional mean, median
// centre, convex hull) and one layer output for each. At Compute it fills the
// record its routines run with (SpatialDistributionRoutines.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CSpatialDistributionDlg : public CRecordPage<CSpatialDistributionSettings> {
public:
    using S = CSpatialDistributionSettings;
    // The selectors' indexes (those of the settings record).
    enum {
        MCSD = CSpatialDistributionSettings::MCSD,
        SDE = CSpatialDistributionSettings::SDE,
        MCMD = CSpatialDistributionSettings::MCMD,
        DMEAN = CSpatialDistributionSettings::DMEAN,
        MEDIAN_CENTER = CSpatialDistributionSettings::MEDIAN_CENTER,
        CONVEX_HULL = CSpatialDistributionSettings::CONVEX_HULL,
        ROUTINE_COUNT = CSpatialDistributionSettings::ROUTINE_COUNT
    };
    // The page's title.
    static const char* const kCaption;
    // The page with its routine rows, as its tab registers it.
    static CPageRegistration Registration();

    explicit CSpatialDistributionDlg(CPageOwner* owner);
    ~CSpatialDistributionDlg() override;

    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The output selectors (layer formats 2, 4, 8 and 16).
    CSaveOutputDlg& GetSelector(int routine) { return *m_selectors[routine]; }
    const CSaveOutputDlg& GetSelector(int routine) const { return *m_selectors[routine]; }
    static int CheckId(int routine);
    static int ButtonId(int routine);

protected:
    // The selectors, ahead of the switches.
    std::vector<CPageBlock> Blocks() override;

private:
    void OnSaveButton(int routine);

    std::unique_ptr<CSaveOutputDlg> m_selectors[ROUTINE_COUNT];

    // The page's enabling rules.
    static Rules EnablingRules();
};
