#include "routines/description/page/DistanceAnalysis2Dlg.h"

#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

namespace {
using S = CDistanceAnalysis2Settings;
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kChecks[S::ROUTINE_COUNT]
    = {"Within file point-to-point (Matrix)", "From Primary file points to Secondary file points (IMatrix)",
        "From Primary file points to Grid [PGMatrix]", "From Secondary file points to Grid [SGMatrix]"};

void RegisterTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_DISTANCE_ANALYSIS2, {"", true, [](CTemplateBuilder& b) {
        b.BeginGrid(3);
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

CDistanceAnalysis2Dlg::CDistanceAnalysis2Dlg(CPageOwner* owner) : CChildDlg(IDD_DISTANCE_ANALYSIS2, kCaption, owner)
{
    RegisterTemplate();
    if (owner)
        m_bReferenceDefined = owner->IsReferenceGridDefined();
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        MapCommand(static_cast<unsigned>(CheckId(i)), BN_CLICKED, [this] {
            UpdateData(true);
            ApplyEnabling();
        });
}

CDistanceAnalysis2Dlg::~CDistanceAnalysis2Dlg() = default;

bool CDistanceAnalysis2Dlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // Opening the page starts the four units over.
    for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
        m_fields.Matrix(i).unit = MeasureUnit::Miles;
        FillCombo(UnitId(i), kUnits, 0);
    }
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CDistanceAnalysis2Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeFields(dx, S::Fields(), m_fields);
}

bool CDistanceAnalysis2Dlg::LoadParameters(const std::string& file)
{
    LoadFields(*this, file, S::Fields(), m_fields);
    // A file may hold a unit the combos do not offer.
    m_fields.Clamp();
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CDistanceAnalysis2Dlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    return SaveFields(*this, file, S::Fields(), m_fields);
}

void CDistanceAnalysis2Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX,
                                           bool secondaryY)
{
    m_bPrimaryXY = primaryX && primaryY;
    m_bSecondaryXY = secondaryX && secondaryY;
    if (!m_bPrimaryXY)
        m_fields.matrix.on = false;
    if (!m_bPrimaryXY || !m_bSecondaryXY)
        m_fields.interMatrix.on = false;
    if (!m_bPrimaryXY || !m_bReferenceDefined)
        m_fields.primGrid.on = false;
    if (!m_bSecondaryXY || !m_bReferenceDefined)
        m_fields.secondGrid.on = false;
    if (IsWindow())
        UpdateData(false);
    ApplyEnabling();
}

void CDistanceAnalysis2Dlg::ApplyEnabling()
{
    if (!IsWindow())
        return;
    EnableItem(CheckId(S::MATRIX), m_bPrimaryXY);
    EnableItem(CheckId(S::INTER_MATRIX), m_bPrimaryXY && m_bSecondaryXY);
    EnableItem(CheckId(S::PRIM_GRID), m_bPrimaryXY && m_bReferenceDefined);
    EnableItem(CheckId(S::SECOND_GRID), m_bSecondaryXY && m_bReferenceDefined);
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        EnableItem(UnitId(i), m_fields.Matrix(i).on);
}

std::shared_ptr<const CRoutineSettings> CDistanceAnalysis2Dlg::MakeRunSettings(const CRunContext&)
{
    return std::make_shared<S>(m_fields);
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
