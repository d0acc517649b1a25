#pragma once
// The spatial distribution settings page: the switches of the six
// centrographic routines (mean centre and standard distance, standard
// deviational ellipse, centre of minimum distance, directional mean, median
// centre, convex hull) and one layer output for each. At Compute it fills the
// record its routines run with (SpatialDistributionRoutines.h).
#include <memory>
#include <string>

#include "app/shell/ChildDlg.h"
#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CSpatialDistributionDlg : public CChildDlg {
public:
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

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The output selectors (layer formats 2, 4, 8 and 16).
    CSaveOutputDlg& GetSelector(int routine) { return *m_selectors[routine]; }
    const CSaveOutputDlg& GetSelector(int routine) const { return *m_selectors[routine]; }
    static int CheckId(int routine);
    static int ButtonId(int routine);

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CSpatialDistributionSettings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    void OnCheck(int routine);
    void OnSaveButton(int routine);
    void ApplyButtonRule(int routine);

    CSpatialDistributionSettings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_selectors[ROUTINE_COUNT];
    // What EnableControls last saw.
    bool m_bXY = false;
    bool m_bDirection = false;
};
