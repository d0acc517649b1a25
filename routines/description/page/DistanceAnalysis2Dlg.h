#pragma once
// The "Distance Analysis II" settings page: the four distance-matrix routines
// (within the primary file, primary to secondary, primary to grid, secondary
// to grid), each with its output unit.
#include <memory>
#include <string>

#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/DistanceAnalysisRoutines.h"

enum : unsigned {
    IDD_DISTANCE_ANALYSIS2 = 209,
    IDC_DA2_CALC_MATRIX = 2101,
    IDC_DA2_CALC_INTER = 2102,
    IDC_DA2_CALC_PRIM_GRID = 2103,
    IDC_DA2_CALC_SECOND_GRID = 2104,
    IDC_DA2_UNIT_MATRIX = 2111,
    IDC_DA2_UNIT_INTER = 2112,
    IDC_DA2_UNIT_PRIM_GRID = 2113,
    IDC_DA2_UNIT_SECOND_GRID = 2114,
};

class CDistanceAnalysis2Dlg : public CChildDlg {
public:
    using S = CDistanceAnalysis2Settings;
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDistanceAnalysis2Dlg(CPageOwner* owner);
    ~CDistanceAnalysis2Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // By routine index: the check (calcdismatrix, the IMatrix check under
    // "calcintermatrix", calcprimgrid, calcsecondgrid) and the unit
    // (matrixunit, intermatrixunit, pgmatrixunit, sgmatrixunit).
    int m_nOn[S::ROUTINE_COUNT] = {};
    int m_nUnit[S::ROUTINE_COUNT] = {};
    // Whether the Reference File page defines a grid (asked when the page is built).
    bool m_bReferenceDefined = false;

    static unsigned CheckId(int i) { return IDC_DA2_CALC_MATRIX + static_cast<unsigned>(i); }
    static unsigned UnitId(int i) { return IDC_DA2_UNIT_MATRIX + static_cast<unsigned>(i); }
    void ApplyEnabling();

protected:
    bool OnInitDialog() override;

private:
    bool m_bPrimaryXY = false;
    bool m_bSecondaryXY = false;
};
