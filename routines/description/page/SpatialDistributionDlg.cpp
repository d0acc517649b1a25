#include "routines/description/page/SpatialDistributionDlg.h"

#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

namespace {
struct RoutineInfo {
    const char* checkText;
    const char* prefix;
    const char* caption;
    int check;
    int button;
};
// By selector index.
const RoutineInfo kRoutines[CSpatialDistributionDlg::ROUTINE_COUNT] = {
    {"Mean center and standard distance (Mcsd)", "McsdOutput_", "Mean Center and Standard Distance Deviation",
        IDC_CALC_MCSD, IDC_SAVE_MCSD},
    {"Standard deviational ellipse (Sde)", "SdeOutput_", "Standard deviational ellipse", IDC_CALC_SDE, IDC_SAVE_SDE},
    {"Center of minimum distance (Mcmd)", "McmdOutput_", "Center of minimum distance", IDC_CALC_MCMD, IDC_SAVE_MCMD},
    {"Directional mean and variance (DMean)", "DMeanOutput_", "Directional mean", IDC_CALC_DMEAN, IDC_SAVE_DMEAN},
    {"Median Center (MdnCntr)", "MdnCntrOutput_", "Median Center", IDC_CALC_MEDIAN_CENTER, IDC_SAVE_MEDIAN_CENTER},
    {"Convex Hull (CHull)", "CHullOutput_", "Convex Hull", IDC_CALC_CONVEX_HULL, IDC_SAVE_CONVEX_HULL},
};
// The selectors are loaded and saved in this order, ahead of the switches.
const int kFileOrder[CSpatialDistributionDlg::ROUTINE_COUNT]
    = {CSpatialDistributionDlg::DMEAN, CSpatialDistributionDlg::MCMD, CSpatialDistributionDlg::MCSD,
        CSpatialDistributionDlg::SDE, CSpatialDistributionDlg::CONVEX_HULL, CSpatialDistributionDlg::MEDIAN_CENTER};

void RegisterSpatialDistributionTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_SPATIAL_DISTRIBUTION, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        // In the order of the page: Mcsd, Sde, Mcmd, median centre, convex hull, directional mean.
        for (int i : {0, 1, 2, 4, 5, 3}) {
            b.BeginRow();
            b.Check(kRoutines[i].check, kRoutines[i].checkText);
            b.Stretch();
            b.Button(kRoutines[i].button, "Save result to...");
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
        MapCommand(static_cast<unsigned>(kRoutines[i].check), BN_CLICKED, [this, i] { OnCheck(i); });
        MapCommand(static_cast<unsigned>(kRoutines[i].button), BN_CLICKED, [this, i] { OnSaveButton(i); });
    }
}

CSpatialDistributionDlg::~CSpatialDistributionDlg() = default;

int CSpatialDistributionDlg::CheckId(int routine)
{
    return kRoutines[routine].check;
}

int CSpatialDistributionDlg::ButtonId(int routine)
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
    ExchangeFields(dx, CSpatialDistributionSettings::Fields(), m_fields);
}

bool CSpatialDistributionDlg::LoadParameters(const std::string& file)
{
    for (int i : kFileOrder)
        if (!m_selectors[i]->LoadParameters(this, kRoutines[i].prefix, file))
            return false;
    LoadFields(*this, file, CSpatialDistributionSettings::Fields(), m_fields);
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
    return SaveFields(*this, file, CSpatialDistributionSettings::Fields(), m_fields);
}

void CSpatialDistributionDlg::ApplyButtonRule(int routine)
{
    bool enable = m_fields.Routine(routine).on;
    // The directional mean writes layers only for data turned into bearings.
    if (routine == DMEAN)
        enable = enable && m_bXY && !m_bDirection;
    EnableItem(kRoutines[routine].button, enable);
}

void CSpatialDistributionDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool primaryDirection, bool, bool)
{
    m_bXY = primaryX && primaryY;
    m_bDirection = primaryDirection;
    for (int i : {MCSD, SDE, MCMD, MEDIAN_CENTER, CONVEX_HULL}) {
        EnableItem(kRoutines[i].check, m_bXY);
        // The convex hull's flag is cleared like the others'.
        if (!m_bXY)
            m_fields.Routine(i).on = false;
    }
    const bool directional = m_bDirection || m_bXY;
    EnableItem(kRoutines[DMEAN].check, directional);
    if (!directional)
        m_fields.dmean.on = false;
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
    m_selectors[routine]->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_selectors[routine]->DoModal();
}

std::shared_ptr<const CRoutineSettings> CSpatialDistributionDlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CSpatialDistributionSettings>(m_fields);
    for (int i = 0; i < ROUTINE_COUNT; ++i)
        settings->Routine(i).output = m_selectors[i]->GetRunSelection(context);
    return settings;
}

CPageRegistration CSpatialDistributionDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPATIAL_DISTRIBUTION;
    page.create = [](CPageOwner* owner) { return std::make_unique<CSpatialDistributionDlg>(owner); };
    page.rows = SpatialDistributionRows();
    return page;
}
