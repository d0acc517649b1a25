#pragma once
// The "Distance Analysis II" settings page: the four distance-matrix routines
// (within the primary file, primary to secondary, primary to grid, secondary
// to grid), each with its output unit.
#include <memory>
#include <string>

#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/DistanceAnalysisRoutines.h"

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

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CDistanceAnalysis2Settings& Fields() { return m_fields; }
    // Whether the Reference File page defines a grid (asked when the page is built).
    bool m_bReferenceDefined = false;

    // By routine index: the check and the unit combo.
    static int CheckId(int i) { return IDC_DA2_CALC_MATRIX + i; }
    static int UnitId(int i) { return IDC_DA2_UNIT_MATRIX + i; }
    void ApplyEnabling();

protected:
    bool OnInitDialog() override;

private:
    CDistanceAnalysis2Settings m_fields;
    bool m_bPrimaryXY = false;
    bool m_bSecondaryXY = false;
};
