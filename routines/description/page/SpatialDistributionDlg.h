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

class CMainDlg;

enum : unsigned {
    IDD_SPATIAL_DISTRIBUTION = 137,
    IDC_CALC_MCSD = 1052,
    IDC_CALC_SDE = 1053,
    IDC_CALC_MCMD = 1054,
    IDC_CALC_DMEAN = 1055,
    IDC_CALC_MEDIAN_CENTER = 1058,
    IDC_CALC_CONVEX_HULL = 1059,
    IDC_SAVE_MCSD = 1158,
    IDC_SAVE_SDE = 1159,
    IDC_SAVE_MCMD = 1160,
    IDC_SAVE_DMEAN = 1139,
    IDC_SAVE_MEDIAN_CENTER = 1161,
    IDC_SAVE_CONVEX_HULL = 1140,
};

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

    bool IsOn(int routine) const { return m_flags[routine] != 0; }
    void SetOn(int routine, bool on) { m_flags[routine] = on ? 1 : 0; }
    // The output selectors (layer formats 2, 4, 8 and 16).
    CSaveOutputDlg& GetSelector(int routine) { return *m_selectors[routine]; }
    const CSaveOutputDlg& GetSelector(int routine) const { return *m_selectors[routine]; }
    static unsigned CheckId(int routine);
    static unsigned ButtonId(int routine);

protected:
    bool OnInitDialog() override;

private:
    void OnCheck(int routine);
    void OnSaveButton(int routine);
    void ApplyButtonRule(int routine);

    int m_flags[ROUTINE_COUNT] = {};
    std::unique_ptr<CSaveOutputDlg> m_selectors[ROUTINE_COUNT];
    // What EnableControls last saw.
    bool m_bXY = false;
    bool m_bDirection = false;
};
