/*
 * Builds the page that sets up Mode, Fuzzy Mode and the nearest-neighbour clustering, and turns it
 * into the settings of a run. The constructor registers the layout, ties the boxes to the enabling
 * rules and makes the Risk parameters dialog. User input goes from the controls into m_fields, and
 * the rules then read m_fields together with the declared data columns to grey or free controls.
 * Parameter files pass through the selectors, then the Risk dialog. MakeRunSettings finally joins
 * m_fields, the Risk dialog's values and the selectors' choices in one new record.
 */
#include "routines/hotspots/page/HotSpot1Dlg.h"

#include "routines/hotspots/page/HotSpotFieldExchange.h"
#include "routines/hotspots/page/NnhControls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const CNnhControlIds kNnhIds = {IDC_NNH_CLUSTER_MULT, IDC_NNH_LIKELIHOOD, IDC_NNH_OUTPUT_UNIT, IDC_NNH_FIXED_UNIT};
// Rows stand in the order of the page's selector enum, since Selection(NNH_OUT, ...) and
// GetSelector look a selector up by that position. A row added or moved here needs the same change
// in the enum; the load and save order is kept apart in kSelectorOrder.
const CSelectorSpec kSelectors[CHotSpot1Dlg::SELECTOR_COUNT] = {
    {CHotSpot1Settings::kNnhOutputPrefix, "Nearest Neighbor Hierarchical Clustering", 128, IDC_SAVE_NNH},
    {CHotSpot1Settings::kNnhEllipsePrefix, "NNH Ellipses", 30, IDC_SAVE_NNH_ELLIPSES},
    {CHotSpot1Settings::kNnhHullPrefix, "NNH Hulls", 30, IDC_SAVE_NNH_HULLS},
    {CHotSpot1Settings::kModeOutputPrefix, "Mode", 128, IDC_SAVE_MODE},
    {CHotSpot1Settings::kFuzzyModeOutputPrefix, "Fuzzy Mode", 128, IDC_SAVE_FUZZY_MODE},
};
// Selectors are loaded and saved in this order, then the Risk parameters.
const int kSelectorOrder[] = {CHotSpot1Dlg::FUZZY_MODE_OUT, CHotSpot1Dlg::MODE_OUT, CHotSpot1Dlg::NNH_ELLIPSE,
    CHotSpot1Dlg::NNH_HULL, CHotSpot1Dlg::NNH_OUT};

// Ties the layout to IDD_HOTSPOT1. The lambda nests its groups, rows and grids, so each Begin call
// needs its End; one missing would put the controls that follow inside the wrong container.
void RegisterHotSpot1Template()
{
    RegisterPageTemplate(IDD_HOTSPOT1, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Mode");
        b.BeginRow();
        b.Check(IDC_CALC_MODE, "Mode");
        b.Stretch();
        b.Button(IDC_SAVE_MODE, "Save result to...");
        b.End();
        b.BeginRow();
        b.Check(IDC_CALC_FUZZY_MODE, "Fuzzy Mode (F-Mode)");
        b.Label("Radius:");
        b.Edit(IDC_FUZZY_RADIUS);
        b.Combo(IDC_FUZZY_RADIUS_UNIT);
        b.Stretch();
        b.Button(IDC_SAVE_FUZZY_MODE, "Save result to...");
        b.End();
        b.End();

        b.BeginGroup(-1, "Nearest Neighbor Hierarchical Spatial Clustering");
        b.Row({ctl::Check(IDC_CALC_NNH, "Nearest Neighbor Hierarchical Spatial Clustering (Nnh)"),
            ctl::Check(IDC_RISK_ADJUSTED_NNH, "Risk-adjusted (Rnnh)"),
            ctl::Button(IDC_RISK_PARAMETERS, "Risk Parameters")});
        b.Row({ctl::Check(IDC_RNNH_USE_WEIGHT, "Use weight variable on secondary file"),
            ctl::Check(IDC_RNNH_USE_INTENSITY, "Use intensity variable on secondary file")});
        b.BeginRow();
        LayoutSearchRadius(b,
            {IDC_NNH_RANDOM_NN, IDC_NNH_FIXED_DISTANCE, IDC_NNH_FIXED_VALUE, IDC_NNH_FIXED_UNIT, IDC_NNH_LIKELIHOOD});
        b.End();
        b.BeginGrid(2);
        b.Label("Minimum points per cluster:");
        b.Edit(IDC_NNH_MIN_POINTS);
        b.Label("Simulation runs:");
        b.Edit(IDC_NNH_SIMULATIONS);
        b.Label("Output unit:");
        b.BeginRow();
        b.Combo(IDC_NNH_OUTPUT_UNIT);
        b.Label("(must be consistent with area on measurement parameters tab)");
        b.End();
        b.End();
        LayoutClusterOutputs(
            b, {IDC_NNH_CLUSTER_MULT, IDC_SAVE_NNH, IDC_SAVE_NNH_ELLIPSES, IDC_SAVE_NNH_HULLS}, "Save convex hulls to...");
        b.End();
    });
}
} // namespace

const char* const CHotSpot1Dlg::kCaption = "'Hot Spot' Analysis I";

// Mode, Fuzzy Mode and the clustering need X and Y (the clustering's tick
// is dropped without them, Mode's are kept), the risk-adjusted variant a
// secondary file with X and Y and its weight and intensity boxes the
// secondary file's columns; each routine's options wait for its tick, the
// fixed distance for its choice (never for the risk-adjusted variant).
CRecordPage<CHotSpot1Settings>::Rules CHotSpot1Dlg::EnablingRules()
{
    using S = CHotSpot1Settings;
    // The conditions read the record, not the controls, so a click has to be taken into m_fields
    // before the rules are applied again.
    const auto nnh = [](const S& s, const CPageData&) { return s.nnh.on; };
    const auto risk = [](const S& s, const CPageData&) { return s.nnh.riskAdjusted; };
    const auto fixed = [](const S& s) { return s.nnh.searchRadius == SearchRadius::FixedDistance; };
    const auto xy = PrimaryXY<S>;
    Rules rules {
        TickNeeds<S>(IDC_CALC_NNH, [](const CPageData& d) { return d.primaryXY; }),
        EnableWhen<S>(IDC_CALC_MODE, xy),
        EnableWhen<S>(IDC_CALC_FUZZY_MODE, xy),
        TickNeeds<S>(
            IDC_RISK_ADJUSTED_NNH, [](const CPageData& d) { return d.secondaryXY; }, nnh),
        EnableWhen<S>(IDC_NNH_LIKELIHOOD, [fixed](const S& s, const CPageData&) { return s.nnh.on && !fixed(s); }),
        EnableWhen<S>(IDC_RISK_PARAMETERS, risk),
        EnableWhen<S>(IDC_RNNH_USE_WEIGHT,
            [](const S& s, const CPageData& d) { return s.nnh.riskAdjusted && d.secondaryWeight; }),
        EnableWhen<S>(IDC_RNNH_USE_INTENSITY,
            [](const S& s, const CPageData& d) { return s.nnh.riskAdjusted && d.secondaryIntensity; }),
        EnableWhen<S>(IDC_SAVE_MODE, Ticked(&S::calcMode)),
    };
    // These options depend on the clustering tick alone and stay open for the plain and the
    // risk-adjusted variant alike.
    for (int id : {IDC_NNH_MIN_POINTS, IDC_NNH_CLUSTER_MULT, IDC_NNH_OUTPUT_UNIT, IDC_NNH_SIMULATIONS, IDC_SAVE_NNH,
             IDC_SAVE_NNH_ELLIPSES, IDC_SAVE_NNH_HULLS})
        rules.push_back(EnableWhen<S>(id, nnh));
    for (int id : {IDC_NNH_RANDOM_NN, IDC_NNH_FIXED_DISTANCE})
        rules.push_back(
            EnableWhen<S>(id, [](const S& s, const CPageData&) { return s.nnh.on && !s.nnh.riskAdjusted; }));
    // Three conditions must hold together. With the clustering ticked, the risk adjustment off and
    // FixedDistance chosen, the value and its unit open while the likelihood slider closes;
    // choosing the random distance instead swaps the two.
    for (int id : {IDC_NNH_FIXED_VALUE, IDC_NNH_FIXED_UNIT})
        rules.push_back(EnableWhen<S>(
            id, [fixed](const S& s, const CPageData&) { return s.nnh.on && !s.nnh.riskAdjusted && fixed(s); }));
    // The radius and its unit wait for the Fuzzy Mode tick, like that routine's save button.
    for (int id : {IDC_SAVE_FUZZY_MODE, IDC_FUZZY_RADIUS, IDC_FUZZY_RADIUS_UNIT})
        rules.push_back(EnableWhen<S>(id, Ticked(&S::calcFuzzyMode)));
    return rules;
}

// The base class gets just the template's number, so registering the layout in the body is early
// enough: the window is built from it later. The selectors and the Risk dialog take this page as
// their parent.
CHotSpot1Dlg::CHotSpot1Dlg(CPageOwner* owner)
    : CRecordPage(IDD_HOTSPOT1, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    m_saveNeedsValidControls = true;
    RegisterHotSpot1Template();
    m_riskDlg = std::make_unique<CRiskParamsDlg>(RiskParamsForm(), this);
    for (int id : {IDC_CALC_NNH, IDC_RISK_ADJUSTED_NNH, IDC_CALC_MODE, IDC_CALC_FUZZY_MODE, IDC_RNNH_USE_WEIGHT,
             IDC_RNNH_USE_INTENSITY})
        ReapplyTaking(id);
    // Both radio buttons name IDC_NNH_RANDOM_NN, the first of their group, because the pair stands
    // for one field of the record. Passing the clicked button's own number would name a control
    // that has no field of its own.
    for (int id : {IDC_NNH_RANDOM_NN, IDC_NNH_FIXED_DISTANCE})
        ReapplyTaking(id, IDC_NNH_RANDOM_NN);
    MapCommand(IDC_RISK_PARAMETERS, BN_CLICKED, [this] { OnRiskParameters(); });
}

CHotSpot1Dlg::~CHotSpot1Dlg() = default;

// The combos get their entries before UpdateData(false) shows the record, since a selection needs
// entries to point at. ApplyEnabling comes last and works from the record now on display.
bool CHotSpot1Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    ShowNnhControls(*this, m_fields.nnh, kNnhIds);
    FillCombo(IDC_FUZZY_RADIUS_UNIT, kMeasureUnitList, static_cast<int>(m_fields.fuzzyRadiusUnit));
    UpdateData(false);
    ApplyEnabling();
    return true;
}

void CHotSpot1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CHotSpot1Settings::Fields(), m_fields);
    // Runs after the table walk, so that on saving it finds in m_fields.nnh what the walk has just
    // taken from the controls.
    TakeNnhLevel(dx, m_fields.nnh);
}

bool CHotSpot1Dlg::LoadFirst(const std::string& file)
{
    // The && stops at the first failure: when a selector can't be loaded, the Risk parameters
    // aren't read and the caller gets false. SaveFirst below keeps the same order, so both sides
    // handle the file alike.
    return m_selectors.Load(file, kSelectorOrder)
        && m_riskDlg->LoadParameters(this, CHotSpot1Settings::kRiskParamsPrefix, file);
}

bool CHotSpot1Dlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder)
        && m_riskDlg->SaveParameters(this, CHotSpot1Settings::kRiskParamsPrefix, file);
}

void CHotSpot1Dlg::AfterLoad()
{
    // A parameter file can be loaded before the page has been shown. There are no sliders to move
    // then, and OnInitDialog sets them from the record later.
    if (IsWindow())
        ShowNnhSliders(*this, m_fields.nnh, kNnhIds);
}

void CHotSpot1Dlg::OnRiskParameters()
{
    // Must come before DoModal, because the form's opening step uses this flag to decide whether
    // the secondary file may stay chosen as the source.
    m_riskDlg->SetSecondaryXY(GetPageData().secondaryXY);
    m_riskDlg->DoModal();
}

std::shared_ptr<const CRoutineSettings> CHotSpot1Dlg::MakeRunSettings(const CRunContext& context)
{
    // Brings the column flags up to date before m_bPrimaryX and m_bPrimaryY are read below; the
    // run would otherwise carry the flags of an earlier declaration.
    RecomputeDataFlags();
    // The run gets its own copy of the record, so edits made on the page afterwards don't reach a
    // run that has already been given its settings.
    auto s = std::make_shared<CHotSpot1Settings>(m_fields);
    s->primaryXY = m_bPrimaryX && m_bPrimaryY;
    // The level follows the search-radius position.
    s->nnh.significance = SearchRadiusLevel(m_fields.nnh.likelihood);
    // The Risk values live in the dialog's own record, not in m_fields, so the copy above doesn't
    // bring them along.
    s->risk = m_riskDlg->m_params;
    s->nnh.out = m_selectors.Selection(NNH_OUT, context);
    s->nnh.ellipses = m_selectors.Selection(NNH_ELLIPSE, context);
    s->nnh.hulls = m_selectors.Selection(NNH_HULL, context);
    s->modeOut = m_selectors.Selection(MODE_OUT, context);
    s->fuzzyModeOut = m_selectors.Selection(FUZZY_MODE_OUT, context);
    return s;
}

CPageRegistration CHotSpot1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_HOTSPOT1;
    // Holds no page, just the way to make one: a new page is built for the owner on each call.
    page.create = [](CPageOwner* owner) { return std::make_unique<CHotSpot1Dlg>(owner); };
    page.rows = HotSpot1Rows();
    return page;
}
