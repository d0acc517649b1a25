/*
 * Runs the settings page for four distance-matrix routines, each a check with a unit combo. One
 * routine index ties everything together: it selects the label, the control ids and the entry in
 * m_fields. The constructor registers the layout and has each check reapply the rules, and opening
 * the page resets the units before the controls are filled from the record.
 */
#include "routines/description/page/DistanceAnalysis2Dlg.h"

#include "platform/ui/DataExchange.h"

namespace {
using S = CDistanceAnalysis2Settings;
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
// Indexed by the routine constants of the settings, in the same order as the consecutive control
// ids behind CheckId and UnitId.
const char* const kChecks[S::ROUTINE_COUNT]
    = {"Within file point-to-point (Matrix)", "From Primary file points to Secondary file points (IMatrix)",
        "From Primary file points to Grid [PGMatrix]", "From Secondary file points to Grid [SGMatrix]"};

void RegisterTemplate()
{
    // The static local makes the registration run once, however many pages are constructed.
    static const bool registered = RegisterDialogTemplate(IDD_DISTANCE_ANALYSIS2, {"", true, [](CTemplateBuilder& b) {
        b.BeginGrid(3);
        // Each pass adds three cells, which is exactly one row of the three-column grid.
        for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
            b.Check(CDistanceAnalysis2Dlg::CheckId(i), kChecks[i]);
            b.Label("Unit:");
            b.Combo(CDistanceAnalysis2Dlg::UnitId(i));
        }
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CDistanceAnalysis2Dlg::kCaption = "Distance Analysis II";

// A routine's check needs its points (and the grid); its unit waits for the check.
CRecordPage<CDistanceAnalysis2Settings>::Rules CDistanceAnalysis2Dlg::EnablingRules()
{
    Rules rules {
        TickNeeds<S>(CheckId(S::MATRIX), [](const CPageData& d) { return d.primaryXY; }),
        TickNeeds<S>(CheckId(S::INTER_MATRIX), [](const CPageData& d) { return d.primaryXY && d.secondaryXY; }),
        TickNeeds<S>(CheckId(S::PRIM_GRID), [](const CPageData& d) { return d.primaryXY && d.referenceGrid; }),
        TickNeeds<S>(CheckId(S::SECOND_GRID), [](const CPageData& d) { return d.secondaryXY && d.referenceGrid; }),
    };
    // The index is captured by value, because the condition is evaluated long after the loop has
    // ended.
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        rules.push_back(EnableWhen<S>(UnitId(i), [i](const S& s, const CPageData&) { return s.Matrix(i).on; }));
    return rules;
}

CDistanceAnalysis2Dlg::CDistanceAnalysis2Dlg(CPageOwner* owner)
    : CRecordPage(IDD_DISTANCE_ANALYSIS2, kCaption, owner, EnablingRules())
{
    RegisterTemplate();
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        ReapplyOn(CheckId(i));
}

CDistanceAnalysis2Dlg::~CDistanceAnalysis2Dlg() = default;

bool CDistanceAnalysis2Dlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // Opening the page starts the four units over.
    for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
        m_fields.Matrix(i).unit = MeasureUnit::Miles;
        // Position 0 is Miles, matching the unit just stored; the two must change together.
        FillCombo(UnitId(i), kUnits, 0);
    }
    UpdateData(false);
    ApplyEnabling();
    return result;
}

CPageRegistration CDistanceAnalysis2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_DISTANCE_ANALYSIS2;
    page.create = [](CPageOwner* owner) { return std::make_unique<CDistanceAnalysis2Dlg>(owner); };
    page.rows = DistanceAnalysis2Rows();
    return page;
}
