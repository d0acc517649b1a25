#pragma once
// The "Distance Analysis II" settings page: the four distance-matrix routines
// (within the primary file, primary to secondary, primary to grid, secondary
// to grid), each with its output unit.
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CDistanceAnalysis2Dlg : public CRecordPage<CDistanceAnalysis2Settings> {
public:
    using S = CDistanceAnalysis2Settings;
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CDistanceAnalysis2Dlg(CPageOwner* owner);
    ~CDistanceAnalysis2Dlg() override;

    // By routine index: the check and the unit combo.
    static int CheckId(int i) { return IDC_DA2_CALC_MATRIX + i; }
    static int UnitId(int i) { return IDC_DA2_UNIT_MATRIX + i; }

protected:
    bool OnInitDialog() override;
    // A file may hold a unit the combos do not offer.
    void AfterLoad() override { m_fields.Clamp(); }

private:
    // The page's enabling rules.
    static Rules EnablingRules();
};
