#pragma once
// The spatial autocorrelation settings page: Moran's I, Geary's C, the
// Getis-Ord general G and the Moran, Geary and Getis-Ord correlograms, with
// the correlograms' table outputs. At Compute it fills the record its
// routines run with (SpatialAutocorrelationRoutines.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

enum : unsigned {
    IDD_SPATIAL_AUTOCORRELATION = 214,
    IDC_SAPD_CALC_MORAN = 1056,
    IDC_SAPD_CALC_GEARY = 1057,
    IDC_SAPD_CALC_MORAN_CORR = 1344,
    IDC_SAPD_CALC_GETIS_ORD = 1837,
    IDC_SAPD_CALC_GEARY_CORR = 1059,
    IDC_SAPD_CALC_GETIS_ORD_CORR = 1060,
    IDC_SAPD_ADJ_MORAN = 1191,
    IDC_SAPD_ADJ_GEARY = 1192,
    IDC_SAPD_ADJ_MORAN_CORR = 1193,
    IDC_SAPD_MORAN_CORR_RUNS = 1346,
    IDC_SAPD_MORAN_CORR_INTERVALS = 1774,
    IDC_SAPD_MORAN_CORR_UNIT = 1775,
    IDC_SAPD_MORAN_CORR_INDIVIDUAL = 1838,
    IDC_SAPD_MORAN_CORR_SAVE = 1141,
    IDC_SAPD_GETIS_ORD_DISTANCE = 1776,
    IDC_SAPD_GETIS_ORD_UNIT = 1777,
    IDC_SAPD_GETIS_ORD_RUNS = 1778,
    IDC_SAPD_GEARY_CORR_ADJ = 1841,
    IDC_SAPD_GEARY_CORR_UNIT = 1780,
    IDC_SAPD_GEARY_CORR_INDIVIDUAL = 1842,
    IDC_SAPD_GEARY_CORR_RUNS = 1843,
    IDC_SAPD_GEARY_CORR_INTERVALS = 1844,
    IDC_SAPD_GEARY_CORR_SAVE = 1846,
    IDC_SAPD_GETIS_ORD_CORR_RUNS = 1848,
    IDC_SAPD_GETIS_ORD_CORR_INTERVALS = 1849,
    IDC_SAPD_GETIS_ORD_CORR_UNIT = 1781,
    IDC_SAPD_GETIS_ORD_CORR_SAVE = 1851,
};

class CSpatialAutocorrelationDlg : public CChildDlg {
public:
    // The correlograms' selectors.
    enum { MORAN_CORR = 0, GEARY_CORR = 1, GETIS_ORD_CORR = 2, SELECTOR_COUNT = 3 };
    // The page's title.
    static const char* const kCaption;
    // The page with its routine rows, as its tab registers it.
    static CPageRegistration Registration();

    explicit CSpatialAutocorrelationDlg(CPageOwner* owner);
    ~CSpatialAutocorrelationDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int which) { return *m_selectors[which]; }

    // The settings, in the page's members (tests set them as the user would
    // and then call UpdateData(false)).
    int m_nCalcGearyC = 0;
    int m_nCalcMoranCorrelogram = 0;
    int m_nCalcSapd = 0;
    int m_nAdjGearyC = 0;
    int m_nMoranCorrAdjSmall = 0;
    int m_nMoranIntervalNum = 10;
    int m_nMoranCorrelogramSimuNum = 0;
    int m_nMoranCorrelogramUnit = 0;
    int m_nAdjMoranI = 0;
    double m_dGetisOrdDistanceNum = 1.0;
    int m_nGetisOrdUnit = 0;
    int m_nGetisOrdSimNum = 0;
    int m_nCalcGetisOrdG = 0;
    int m_nMoranCorrIndInt = 0;
    int m_nGearyCorr = 0;
    int m_nGetisOrdCorr = 0;
    int m_nGearyCorrAdjSmall = 0;
    int m_nGearyCorrIndInt = 0;
    int m_nGearyCorrUnit = 0;
    int m_nGearyCorrSimNum = 0;
    int m_nGearyCorrDistanceNum = 10;
    int m_nGetisOrdCorrDistanceNum = 10;
    int m_nGetisOrdCorrSimNum = 0;
    int m_nGetisOrdCorrUnit = 0;

protected:
    bool OnInitDialog() override;

private:
    // Enables each routine's own controls by its "on" flag.
    void EnableOwnControls();
    void OnCheck();
    void OnSaveButton(int which);

    std::unique_ptr<CSaveOutputDlg> m_selectors[SELECTOR_COUNT];
};
