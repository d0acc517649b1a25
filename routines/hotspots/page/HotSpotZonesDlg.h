#pragma once
// The "'Hot Spot' Analysis of Zones" page: the local Moran and local
// Getis-Ord statistics of zones and the zonal nearest-neighbour clustering,
// their output selectors, and for each local statistic a column of zone
// identifiers read from the first primary file. At Compute it fills the
// record its routines run with (ZoneSettings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "data/formats/DataFileInfo.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/ZoneSettings.h"

enum : unsigned {
    IDD_HOTSPOT_ZONES = 225,
    IDC_ZN_CALC_LMORAN = 2501,
    IDC_ZN_ADJ_LMORAN = 2502,
    IDC_ZN_LMORAN_VARIANCE = 2503,
    IDC_ZN_LMORAN_ID = 2504,
    IDC_ZN_LMORAN_RUNS = 2505,
    IDC_ZN_SAVE_LMORAN = 2506,
    IDC_ZN_CALC_GETIS = 2507,
    IDC_ZN_GETIS_ID = 2508,
    IDC_ZN_GETIS_DISTANCE = 2509,
    IDC_ZN_GETIS_UNIT = 2510,
    IDC_ZN_GETIS_RUNS = 2511,
    IDC_ZN_SAVE_GETIS = 2512,
    IDC_ZN_CALC_NNH = 2513,
    IDC_ZN_RANDOM_NN = 2514,
    IDC_ZN_FIXED_DISTANCE = 2515,
    IDC_ZN_FIXED_VALUE = 2516,
    IDC_ZN_FIXED_UNIT = 2517,
    IDC_ZN_LIKELIHOOD = 2518,
    IDC_ZN_CLUSTER_MULT = 2519,
    IDC_ZN_MIN_POINTS = 2520,
    IDC_ZN_OUTPUT_UNIT = 2521,
    IDC_ZN_SIMULATIONS = 2522,
    IDC_ZN_USE_WEIGHT = 2523,
    IDC_ZN_USE_INTENSITY = 2524,
    IDC_ZN_SAVE_NNH = 2525,
    IDC_ZN_SAVE_ELLIPSES = 2526,
    IDC_ZN_SAVE_HULLS = 2527,
};

class CHotSpotZonesDlg : public CChildDlg {
public:
    // The output selectors.
    enum { LMORAN_OUT, GETIS_ORD_OUT, NNH_OUT, NNH_ELLIPSE, NNH_HULL, SELECTOR_COUNT };
    // The two identifier tables.
    enum { LOCAL_MORAN = 0, GETIS_ORD = 1 };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpotZonesDlg(CPageOwner* owner);
    ~CHotSpotZonesDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }

    // --- zone identifiers ---
    // The identifier texts of the local Moran and of the Getis-Ord (none
    // when never built); entry i belongs to record i of the first primary file.
    const std::vector<std::string>* GetLocalMoranIdTable() const;
    const std::vector<std::string>* GetGetisOrdIdTable() const;
    // The chosen entry of the respective "ID:" combo (the column's name).
    std::string GetLocalMoranIdField() const;
    std::string GetGetisOrdIdField() const;
    // The name of the Getis-Ord identifier column last chosen.
    const std::string& GetGetisOrdRememberedField() const { return m_tables[GETIS_ORD].field; }
    // Fills the combo with the column names of the first primary file and
    // selects the first (empty when that file is neither a dBase table nor a
    // point shapefile: no column of it gives identifiers).
    void FillIdFieldCombo(unsigned combo);
    // Reads the column of the first primary file into the identifier table
    // of the local Moran (0) or the Getis-Ord (1); a file that is neither a
    // dBase table nor a point shapefile leaves the table as it was.
    void BuildIdTable(int column, int which);
    // When the primary file changed since it was last read: both combos
    // refilled, both tables rebuilt from the first column.
    void RefreshIdSources();

    // The settings (each also its parameter key).
    int m_bCalcLMoran = 0; // CalcLMoran, m_bCalcLMoran
    int m_bAdjLocalMoran = 0; // AdjLocalMoran, m_bAdjLocalMoran
    int m_bLocalMoranVariance = 0; // LocalMoranVariance, m_bLocalMoranVariance
    int m_nSelectIDField = -1;
    int m_nAMCLRun = 0;
    int m_bHotspotGetisOrdGG = 0;
    int m_nSelectGetisID = -1;
    double m_nGetisOrdDistance = 2.0;
    int m_nGetisOrdUnit = 0;
    int m_nGOSimRun = 0;
    int m_bCalcNnh = 0; // calcnnh
    int m_nRandomNn = 1; // nnhrandomnn
    double m_dFixedDistValue = 2.0; // nnhfixeddistvalue
    int m_nFixedDistUnit = 0; // nnhfixeddistunit
    int m_nLikelihood = 6; // nnhlikelihood
    double m_dSignificance = 0.5; // nnhsignificance
    int m_nClusterMult = 1; // nnhclustermult
    unsigned m_nMinPoints = 10; // nnhminpoints
    int m_nOutputUnit = 0; // nnhoutputunit
    unsigned m_nSimulations = 0; // nnhsimulations
    // Not saved: -1 none, 0 "Weight", 1 "Intensity".
    int m_nUseWeightOrIntensity = -1;

protected:
    bool OnInitDialog() override;

private:
    void ApplyLMoranRule();
    void ApplyGetisOrdRule();
    void ApplyNnhRule();
    void ApplyRadioRule();
    // A box or radio button was clicked: the states of the boxes and radio
    // buttons are taken.
    void TakeSwitches();
    void OnLMoranClicked();
    void OnGetisOrdClicked();
    void OnNnhClicked();
    void OnIdChanged(int which);
    // The first file of the primary input file set (none without one), and
    // the number of files of that set.
    const CDataFileInfo* PrimaryFile() const;
    int PrimaryFileCount() const;
    // The first primary file when it can give identifiers (a dBase table or
    // a point shapefile); none otherwise.
    const CDataFileInfo* IdSource() const;

    CPageSelectors m_selectors;
    CZoneIdTable m_tables[2];
    std::string m_strLastPrimaryFile;
    bool m_bX = false, m_bY = false, m_bIntensity = false, m_bWeight = false;
};
