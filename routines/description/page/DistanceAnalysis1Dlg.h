#pragma once
// The "Distance Analysis I" settings page: nearest-neighbour analysis,
// Ripley's K and the assignment of primary points to secondary points or
// zones, each with its dBase output. At Compute it fills the record its
// routines run with (DistanceAnalysisRoutines.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/DistanceAnalysisRoutines.h"

enum : unsigned {
    IDD_DISTANCE_ANALYSIS1 = 148,
    IDC_DA1_CALC_NNA = 2001,
    IDC_DA1_MAX_POINTS = 2002,
    IDC_DA1_NNA_BORDER_NONE = 2003,
    IDC_DA1_NNA_BORDER_RECT = 2004,
    IDC_DA1_NNA_BORDER_CIRCLE = 2005,
    IDC_DA1_SAVE_NNA = 2006,
    IDC_DA1_CALC_RIPLEY = 2010,
    IDC_DA1_RIPLEY_UNIT = 2011,
    IDC_DA1_RIPLEY_RUNS = 2012,
    IDC_DA1_RIPLEY_WEIGHT = 2013,
    IDC_DA1_RIPLEY_INTENSITY = 2014,
    IDC_DA1_RIPLEY_BORDER_NONE = 2015,
    IDC_DA1_RIPLEY_BORDER_RECT = 2016,
    IDC_DA1_RIPLEY_BORDER_CIRCLE = 2017,
    IDC_DA1_RIPLEY_INTERMEDIATE = 2018,
    IDC_DA1_SAVE_RIPLEY = 2019,
    IDC_DA1_CALC_ASSIGN = 2030,
    IDC_DA1_METHOD_NEAREST = 2031,
    IDC_DA1_METHOD_POLYGON = 2032,
    IDC_DA1_ASSIGNED_NAME = 2033,
    IDC_DA1_WEIGHTING_NONE = 2034,
    IDC_DA1_WEIGHTING_SECONDARY = 2035,
    IDC_DA1_WEIGHTING_FILE = 2036,
    IDC_DA1_SECONDARY_COLUMN = 2037,
    IDC_DA1_WEIGHT_FILE = 2038,
    IDC_DA1_WEIGHT_BROWSE = 2039,
    IDC_DA1_WEIGHT_COLUMN = 2040,
    IDC_DA1_NO_WEIGHTING = 2041,
    IDC_DA1_WEIGHTED_NAME = 2042,
    IDC_DA1_ZONE_FILE = 2043,
    IDC_DA1_ZONE_BROWSE = 2044,
    IDC_DA1_SAVE_ASSIGN = 2045,
};

class CDistanceAnalysis1Dlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDistanceAnalysis1Dlg(CPageOwner* owner);
    ~CDistanceAnalysis1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The page's values (keys in the parameter file).
    int m_nCalcNna = 0;            // calcnna
    int m_nMaxPoints = 1;          // maxpoints
    int m_nNnaBorder = 0;          // nnabordercorrection
    int m_nCalcRipley = 0;         // calcripleyk
    int m_nRipleyUnit = 0;         // ripleykunit
    int m_nRipleyRuns = 0;         // ripleyksimulations
    int m_nRipleyUseWeight = 0;    // ripleykuseweight
    int m_nRipleyUseIntensity = 0; // ripleykuseintensity
    int m_nRipleyBorder = 0;       // ripleybordercorrection
    int m_nRipleyIntermediate = 0; // ripleykinterresult
    int m_nCalcAssign = 0;         // calcassignprim
    int m_nMethod = 0;             // nearestneighbor
    std::string m_strAssignedName; // assignedvarname
    int m_nWeightingMethod = 0;    // weightingmethod
    int m_nSecondaryColumn = 0;    // secondfileweighting
    std::string m_strWeightFile;   // weightfilename
    int m_nWeightColumn = 0;       // weightcolumn
    std::string m_strWeightedName; // weightedvarname
    std::string m_strZoneFile;     // zonefilename

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }
    // The column names the two combos offer.
    const std::vector<std::string>& GetSecondaryColumns() const { return m_secondaryColumns; }
    const std::vector<std::string>& GetWeightColumns() const { return m_weightColumns; }
    // The secondary file's dBase table (the file of its X variable), empty without one.
    std::string GetSecondaryFileName() const;
    // Fills the weight-column list from a dBase file's field names.
    void LoadWeightColumns(const std::string& file);
    void RefreshSecondaryColumns();
    void ApplyEnabling();

protected:
    bool OnInitDialog() override;

private:
    void OnControlChanged();
    void OnWeightingCheck();
    void OnWeightBrowse();
    void OnZoneBrowse();
    void OnNoWeighting();
    void FillColumnCombos();

    std::unique_ptr<CSaveOutputDlg> m_selectors[3];
    std::vector<std::string> m_secondaryColumns;
    std::vector<std::string> m_weightColumns;
    bool m_bPrimaryXY = false;
    bool m_bHasWeight = false;
    bool m_bHasIntensity = false;
    bool m_bSecondaryXY = false;
};
