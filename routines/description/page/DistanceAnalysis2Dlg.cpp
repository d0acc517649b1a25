#include "routines/description/page/DistanceAnalysis2Dlg.h"

#include <algorithm>

#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "platform/ui/DataExchange.h"

namespace {
using S = CDistanceAnalysis2Settings;
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kChecks[S::ROUTINE_COUNT] = {"Within file point-to-point (Matrix)",
                                               "From Primary file points to Secondary file points (IMatrix)",
                                               "From Primary file points to Grid [PGMatrix]",
                                               "From Secondary file points to Grid [SGMatrix]"};
const char* const kOnKeys[S::ROUTINE_COUNT] = {"calcdismatrix", "calcintermatrix", "calcprimgrid", "calcsecondgrid"};
const char* const kUnitKeys[S::ROUTINE_COUNT] = {"matrixunit", "intermatrixunit", "pgmatrixunit", "sgmatrixunit"};

void RegisterTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_DISTANCE_ANALYSIS2, {"", true, [](CTemplateBuilder& b) {
        b.BeginGrid(3);
        for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
            b.Check(static_cast<int>(CDistanceAnalysis2Dlg::CheckId(i)), kChecks[i]);
            b.Label("Unit:");
            b.Combo(static_cast<int>(CDistanceAnalysis2Dlg::UnitId(i)));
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
    if (auto* main = dynamic_cast<CMainDlg*>(owner))
        if (auto* reference = dynamic_cast<CReferenceFilePage*>(main->GetPage(PAGE_REFERENCE_FILE)))
            m_bReferenceDefined = reference->IsReferenceDefined();
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        MapCommand(CheckId(i), BN_CLICKED, [this] {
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
        m_nUnit[i] = 0;
        FillCombo(static_cast<int>(UnitId(i)), kUnits, 0);
    }
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CDistanceAnalysis2Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
        DDX_Check(dx, static_cast<int>(CheckId(i)), m_nOn[i]);
        DDX_CBIndex(dx, static_cast<int>(UnitId(i)), m_nUnit[i]);
    }
}

bool CDistanceAnalysis2Dlg::LoadParameters(const std::string& file)
{
    // In the order: the checks, then the units.
    for (int i : {0, 1, 2, 3})
        m_nOn[i] = ReadIntParam(file, kOnKeys[i], m_nOn[i]) != 0 ? 1 : 0;
    for (int i : {1, 0, 2, 3})
        m_nUnit[i] = std::clamp(ReadIntParam(file, kUnitKeys[i], m_nUnit[i]), 0, 4);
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
    for (int i : {0, 1, 2, 3})
        if (!WriteIntParam(file, kOnKeys[i], m_nOn[i]))
            return false;
    for (int i : {1, 0, 2, 3})
        if (!WriteIntParam(file, kUnitKeys[i], m_nUnit[i]))
            return false;
    return true;
}

void CDistanceAnalysis2Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX,
                                           bool secondaryY)
{
    m_bPrimaryXY = primaryX && primaryY;
    m_bSecondaryXY = secondaryX && secondaryY;
    if (!m_bPrimaryXY)
        m_nOn[S::MATRIX] = 0;
    if (!m_bPrimaryXY || !m_bSecondaryXY)
        m_nOn[S::INTER_MATRIX] = 0;
    if (!m_bPrimaryXY || !m_bReferenceDefined)
        m_nOn[S::PRIM_GRID] = 0;
    if (!m_bSecondaryXY || !m_bReferenceDefined)
        m_nOn[S::SECOND_GRID] = 0;
    if (IsWindow())
        UpdateData(false);
    ApplyEnabling();
}

void CDistanceAnalysis2Dlg::ApplyEnabling()
{
    if (!IsWindow())
        return;
    EnableItem(static_cast<int>(CheckId(S::MATRIX)), m_bPrimaryXY);
    EnableItem(static_cast<int>(CheckId(S::INTER_MATRIX)), m_bPrimaryXY && m_bSecondaryXY);
    EnableItem(static_cast<int>(CheckId(S::PRIM_GRID)), m_bPrimaryXY && m_bReferenceDefined);
    EnableItem(static_cast<int>(CheckId(S::SECOND_GRID)), m_bSecondaryXY && m_bReferenceDefined);
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        EnableItem(static_cast<int>(UnitId(i)), m_nOn[i] != 0);
}

std::shared_ptr<const CRoutineSettings> CDistanceAnalysis2Dlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<S>();
    for (int i = 0; i < S::ROUTINE_COUNT; ++i) {
        s->on[i] = m_nOn[i] != 0;
        s->unit[i] = m_nUnit[i];
    }
    return s;
}

CPageRegistration CDistanceAnalysis2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_DISTANCE_ANALYSIS2;
    page.create = [](CMainDlg* owner) { return std::make_unique<CDistanceAnalysis2Dlg>(owner); };
    page.rows = DistanceAnalysis2Rows();
    return page;
}
