#include "routines/description/page/SpatialDistributionDlg.h"

#include "app/shell/MainDlg.h"
#include "platform/ui/DataExchange.h"

namespace {
struct RoutineInfo {
    const char* flagKey;
    const char* checkText;
    const char* prefix;
    const char* caption;
    unsigned check;
    unsigned button;
};
// By selector index.
const RoutineInfo kRoutines[CSpatialDistributionDlg::ROUTINE_COUNT] = {
    {"CalcMcsd", "Mean center and standard distance (Mcsd)", "McsdOutput_", "Mean Center and Standard Distance Deviation",
     IDC_CALC_MCSD, IDC_SAVE_MCSD},
    {"CalcSde", "Standard deviational ellipse (Sde)", "SdeOutput_", "Standard deviational ellipse", IDC_CALC_SDE,
     IDC_SAVE_SDE},
    {"CalcMcmd", "Center of minimum distance (Mcmd)", "McmdOutput_", "Center of minimum distance", IDC_CALC_MCMD,
     IDC_SAVE_MCMD},
    {"CalcDMean", "Directional mean and variance (DMean)", "DMeanOutput_", "Directional mean", IDC_CALC_DMEAN,
     IDC_SAVE_DMEAN},
    {"CalcMedianCenter", "Median Center (MdnCntr)", "MdnCntrOutput_", "Median Center", IDC_CALC_MEDIAN_CENTER,
     IDC_SAVE_MEDIAN_CENTER},
    {"CalcConvexHull", "Convex Hull (CHull)", "CHullOutput_", "Convex Hull", IDC_CALC_CONVEX_HULL, IDC_SAVE_CONVEX_HULL},
};
// Selectors and keys are loaded and saved in this order.
const int kFileOrder[CSpatialDistributionDlg::ROUTINE_COUNT] = {
    CSpatialDistributionDlg::DMEAN, CSpatialDistributionDlg::MCMD, CSpatialDistributionDlg::MCSD,
    CSpatialDistributionDlg::SDE, CSpatialDistributionDlg::CONVEX_HULL, CSpatialDistributionDlg::MEDIAN_CENTER};
const int kKeyOrder[CSpatialDistributionDlg::ROUTINE_COUNT] = {
    CSpatialDistributionDlg::DMEAN, CSpatialDistributionDlg::MCMD, CSpatialDistributionDlg::MCSD,
    CSpatialDistributionDlg::SDE, CSpatialDistributionDlg::MEDIAN_CENTER, CSpatialDistributionDlg::CONVEX_HULL};

void RegisterSpatialDistributionTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_SPATIAL_DISTRIBUTION, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        // In the order of the page: Mcsd, Sde, Mcmd, median centre, convex hull, directional mean.
        for (int i : {0, 1, 2, 4, 5, 3}) {
            b.BeginRow();
            b.Check(static_cast<int>(kRoutines[i].check), kRoutines[i].checkText);
            b.Stretch();
            b.Button(static_cast<int>(kRoutines[i].button), "Save result to...");
            b.End();
        }
        b.Stretch();
        b.End();
    }});
    (void)registered;
}

} // namespace

// ---------------------------------------------------------------------------
// The page

const char* const CSpatialDistributionDlg::kCaption = "Spatial Distribution";

CSpatialDistributionDlg::CSpatialDistributionDlg(CPageOwner* owner)
    : CChildDlg(IDD_SPATIAL_DISTRIBUTION, kCaption, owner)
{
    RegisterSpatialDistributionTemplate();
    for (int i = 0; i < ROUTINE_COUNT; ++i) {
        // The four layer formats, none chosen.
        m_selectors[i] = std::make_unique<CSaveOutputDlg>(this);
        m_selectors[i]->SetFormats(30, 0);
        m_selectors[i]->SetCaption(kRoutines[i].caption);
        MapCommand(kRoutines[i].check, BN_CLICKED, [this, i] { OnCheck(i); });
        MapCommand(kRoutines[i].button, BN_CLICKED, [this, i] { OnSaveButton(i); });
    }
}

CSpatialDistributionDlg::~CSpatialDistributionDlg() = default;

unsigned CSpatialDistributionDlg::CheckId(int routine)
{
    return kRoutines[routine].check;
}

unsigned CSpatialDistributionDlg::ButtonId(int routine)
{
    return kRoutines[routine].button;
}

bool CSpatialDistributionDlg::OnInitDialog()
{
    return CChildDlg::OnInitDialog();
}

void CSpatialDistributionDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    for (int i = 0; i < ROUTINE_COUNT; ++i)
        DDX_Check(dx, static_cast<int>(kRoutines[i].check), m_flags[i]);
}

bool CSpatialDistributionDlg::LoadParameters(const std::string& file)
{
    for (int i : kFileOrder)
        if (!m_selectors[i]->LoadParameters(this, kRoutines[i].prefix, file))
            return false;
    for (int i : kKeyOrder)
        m_flags[i] = ReadIntParam(file, kRoutines[i].flagKey, m_flags[i]) != 0 ? 1 : 0;
    if (IsWindow())
        UpdateData(false);
    return true;
}

bool CSpatialDistributionDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    for (int i : kFileOrder)
        if (!m_selectors[i]->SaveParameters(this, kRoutines[i].prefix, file))
            return false;
    for (int i : kKeyOrder)
        if (!WriteIntParam(file, kRoutines[i].flagKey, m_flags[i] ? 1 : 0))
            return false;
    return true;
}

void CSpatialDistributionDlg::ApplyButtonRule(int routine)
{
    bool enable = m_flags[routine] != 0;
    // The directional mean writes layers only for data turned into bearings.
    if (routine == DMEAN)
        enable = enable && m_bXY && !m_bDirection;
    EnableItem(static_cast<int>(kRoutines[routine].button), enable);
}

void CSpatialDistributionDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool primaryDirection, bool, bool)
{
    m_bXY = primaryX && primaryY;
    m_bDirection = primaryDirection;
    for (int i : {MCSD, SDE, MCMD, MEDIAN_CENTER, CONVEX_HULL}) {
        EnableItem(static_cast<int>(kRoutines[i].check), m_bXY);
        // The convex hull's flag is cleared like the others'.
        if (!m_bXY)
            m_flags[i] = 0;
    }
    const bool directional = m_bDirection || m_bXY;
    EnableItem(static_cast<int>(kRoutines[DMEAN].check), directional);
    if (!directional)
        m_flags[DMEAN] = 0;
    if (IsWindow())
        UpdateData(false);
    for (int i = 0; i < ROUTINE_COUNT; ++i)
        ApplyButtonRule(i);
}

void CSpatialDistributionDlg::OnCheck(int routine)
{
    UpdateData(true);
    ApplyButtonRule(routine);
}

void CSpatialDistributionDlg::OnSaveButton(int routine)
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    m_selectors[routine]->EnableKml(main && main->GetCoordinateType() == 1);
    m_selectors[routine]->DoModal();
}

std::shared_ptr<const CRoutineSettings> CSpatialDistributionDlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CSpatialDistributionSettings>();
    for (int i = 0; i < ROUTINE_COUNT; ++i) {
        settings->on[i] = m_flags[i] != 0;
        settings->outputs[i] = m_selectors[i]->GetRunSelection(context);
    }
    return settings;
}

CPageRegistration CSpatialDistributionDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPATIAL_DISTRIBUTION;
    page.create = [](CMainDlg* owner) { return std::make_unique<CSpatialDistributionDlg>(owner); };
    page.rows = SpatialDistributionRows();
    return page;
}
