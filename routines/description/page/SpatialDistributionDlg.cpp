/*
 * Builds one settings page from a table: each row of kRoutines ties a routine's check, save
 * button, output prefix and selector caption together under one index. The constructor registers
 * the control template, makes a selector per routine and wires the buttons, while EnablingRules
 * decides which controls are live for the loaded data. Blocks exposes the selectors for loading
 * and saving. MakeRunSettings joins the page's fields with the selectors' choices into the record
 * for a run.
 */
#include "routines/description/page/SpatialDistributionDlg.h"

#include "platform/ui/DataExchange.h"

namespace {
// The array position must match the routine values of the settings record, because selectors,
// rules and Routine(i) all use the same index.
struct RoutineInfo {
    const char* checkText;
    const char* prefix;
    const char* caption;
    int check;
    int button;
};
// By selector index.
const RoutineInfo kRoutines[CSpatialDistributionDlg::ROUTINE_COUNT] = {
    {"Mean center and standard distance (Mcsd)", CSpatialDistributionSettings::kMcsdOutputPrefix,
        "Mean Center and Standard Distance Deviation", IDC_CALC_MCSD, IDC_SAVE_MCSD},
    {"Standard deviational ellipse (Sde)", CSpatialDistributionSettings::kSdeOutputPrefix,
        "Standard deviational ellipse", IDC_CALC_SDE, IDC_SAVE_SDE},
    {"Center of minimum distance (Mcmd)", CSpatialDistributionSettings::kMcmdOutputPrefix, "Center of minimum distance",
        IDC_CALC_MCMD, IDC_SAVE_MCMD},
    {"Directional mean and variance (DMean)", CSpatialDistributionSettings::kDMeanOutputPrefix, "Directional mean",
        IDC_CALC_DMEAN, IDC_SAVE_DMEAN},
    {"Median Center (MdnCntr)", CSpatialDistributionSettings::kMedianCenterOutputPrefix, "Median Center",
        IDC_CALC_MEDIAN_CENTER, IDC_SAVE_MEDIAN_CENTER},
    {"Convex Hull (CHull)", CSpatialDistributionSettings::kConvexHullOutputPrefix, "Convex Hull", IDC_CALC_CONVEX_HULL,
        IDC_SAVE_CONVEX_HULL},
};
// The selectors are loaded and saved in this order, ahead of the switches.
const int kFileOrder[CSpatialDistributionDlg::ROUTINE_COUNT]
    = {CSpatialDistributionDlg::DMEAN, CSpatialDistributionDlg::MCMD, CSpatialDistributionDlg::MCSD,
        CSpatialDistributionDlg::SDE, CSpatialDistributionDlg::CONVEX_HULL, CSpatialDistributionDlg::MEDIAN_CENTER};

void RegisterSpatialDistributionTemplate()
{
    // The literal indexes point into kRoutines, so reordering that table also means changing this
    // list.
    RegisterPageTemplate(IDD_SPATIAL_DISTRIBUTION, [](CTemplateBuilder& b) {
        // In the order of the page: Mcsd, Sde, Mcmd, median centre, convex hull, directional mean.
        for (int i : {0, 1, 2, 4, 5, 3}) {
            b.BeginRow();
            b.Check(kRoutines[i].check, kRoutines[i].checkText);
            b.Stretch();
            b.Button(kRoutines[i].button, "Save result to...");
            b.End();
        }
    });
}

} // namespace

// ---------------------------------------------------------------------------
// The page

const char* const CSpatialDistributionDlg::kCaption = "Spatial Distribution";

// The checks need X and Y (the directional mean bearings or X and Y); a
// save button waits for its check, the directional mean's for data turned
// into bearings as well.
CRecordPage<CSpatialDistributionSettings>::Rules CSpatialDistributionDlg::EnablingRules()
{
    Rules rules;
    // These five routines work on locations alone, so data holding only bearings leaves their
    // checks disabled.
    for (int i : {S::MCSD, S::SDE, S::MCMD, S::MEDIAN_CENTER, S::CONVEX_HULL})
        rules.push_back(TickNeeds<S>(kRoutines[i].check, [](const CPageData& d) { return d.primaryXY; }));
    rules.push_back(
        TickNeeds<S>(kRoutines[S::DMEAN].check, [](const CPageData& d) { return d.primaryDirection || d.primaryXY; }));
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        rules.push_back(EnableWhen<S>(kRoutines[i].button, [i](const S& s, const CPageData& d) {
            // With bearings only, the directional mean can be ticked but its button stays
            // disabled; with X and Y and no bearings, ticking it enables the button. The index is
            // captured by value because the rule runs after the loop has ended.
            return s.Routine(i).on && (i != S::DMEAN || (d.primaryXY && !d.primaryDirection));
        }));
    return rules;
}

CSpatialDistributionDlg::CSpatialDistributionDlg(CPageOwner* owner)
    : CRecordPage(IDD_SPATIAL_DISTRIBUTION, kCaption, owner, EnablingRules())
{
    RegisterSpatialDistributionTemplate();
    for (int i = 0; i < ROUTINE_COUNT; ++i) {
        // The four layer formats, none chosen.
        m_selectors[i] = MakeOutputSelector(this, 30, kRoutines[i].caption);
        // The button's rule reads this routine's switch, so the rules have to be applied again
        // when the check changes.
        ReapplyOn(kRoutines[i].check);
        MapCommand(static_cast<unsigned>(kRoutines[i].button), BN_CLICKED, [this, i] { OnSaveButton(i); });
    }
}

CSpatialDistributionDlg::~CSpatialDistributionDlg() = default;

// The index is not range checked here or in ButtonId: it must lie in 0..ROUTINE_COUNT-1.
int CSpatialDistributionDlg::CheckId(int routine)
{
    return kRoutines[routine].check;
}

int CSpatialDistributionDlg::ButtonId(int routine)
{
    return kRoutines[routine].button;
}

// Selector and prefix are taken by the same index, so changing kFileOrder moves the pair together.
std::vector<CPageBlock> CSpatialDistributionDlg::Blocks()
{
    std::vector<CPageBlock> blocks;
    for (int i : kFileOrder)
        blocks.emplace_back(*m_selectors[i], kRoutines[i].prefix);
    return blocks;
}

void CSpatialDistributionDlg::OnSaveButton(int routine)
{
    // Decided at each click, not once in the constructor, so it follows the owner's current
    // coordinates; without an owner KML is off.
    m_selectors[routine]->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_selectors[routine]->DoModal();
}

std::shared_ptr<const CRoutineSettings> CSpatialDistributionDlg::MakeRunSettings(const CRunContext& context)
{
    // The run gets its own copy of the fields, with each routine's output then replaced by its
    // selector's choice for this context.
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
    // No page exists yet at registration; the tab's owner is passed in when one is created, and
    // the constructor then registers the template.
    page.create = [](CPageOwner* owner) { return std::make_unique<CSpatialDistributionDlg>(owner); };
    page.rows = SpatialDistributionRows();
    return page;
}
