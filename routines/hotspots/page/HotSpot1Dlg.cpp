#include "routines/hotspots/page/HotSpot1Dlg.h"

#include <algorithm>

#include "routines/hotspots/page/HotSpotFieldExchange.h"
#include "routines/hotspots/page/NnhControls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const CNnhControlIds kNnhIds = {IDC_NNH_CLUSTER_MULT, IDC_NNH_LIKELIHOOD, IDC_NNH_OUTPUT_UNIT, IDC_NNH_FIXED_UNIT};
const CSelectorSpec kSelectors[CHotSpot1Dlg::SELECTOR_COUNT] = {
    {"nnhout_", "Nearest Neighbor Hierarchical Clustering", 128, IDC_SAVE_NNH},
    {"nnhellipse_", "NNH Ellipses", 30, IDC_SAVE_NNH_ELLIPSES},
    {"nnhhull_", "NNH Hulls", 30, IDC_SAVE_NNH_HULLS},
    {"modeout_", "Mode", 128, IDC_SAVE_MODE},
    {"fuzzymodeout_", "Fuzzy Mode", 128, IDC_SAVE_FUZZY_MODE},
};
// Selectors are loaded and saved in this order, then the Risk parameters.
const int kSelectorOrder[] = {CHotSpot1Dlg::FUZZY_MODE_OUT, CHotSpot1Dlg::MODE_OUT, CHotSpot1Dlg::NNH_ELLIPSE,
                              CHotSpot1Dlg::NNH_HULL, CHotSpot1Dlg::NNH_OUT};
constexpr const char* kRiskPrefix = "rnnhparams_";

// Every control the rules enable or disable.
const unsigned kRuledControls[] = {
    IDC_CALC_NNH,          IDC_RISK_ADJUSTED_NNH, IDC_NNH_MIN_POINTS,  IDC_NNH_RANDOM_NN,      IDC_NNH_FIXED_DISTANCE,
    IDC_NNH_FIXED_VALUE,   IDC_NNH_FIXED_UNIT,    IDC_NNH_OUTPUT_UNIT, IDC_NNH_SIMULATIONS,    IDC_RNNH_USE_WEIGHT,
    IDC_RNNH_USE_INTENSITY, IDC_CALC_MODE,        IDC_CALC_FUZZY_MODE, IDC_FUZZY_RADIUS,       IDC_FUZZY_RADIUS_UNIT,
    IDC_SAVE_NNH,          IDC_SAVE_NNH_ELLIPSES, IDC_SAVE_NNH_HULLS,  IDC_SAVE_MODE,          IDC_SAVE_FUZZY_MODE,
    IDC_RISK_PARAMETERS};

void RegisterHotSpot1Template()
{
    static const bool registered = RegisterDialogTemplate(IDD_HOTSPOT1, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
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
        b.BeginRow();
        b.Check(IDC_CALC_NNH, "Nearest Neighbor Hierarchical Spatial Clustering (Nnh)");
        b.Check(IDC_RISK_ADJUSTED_NNH, "Risk-adjusted (Rnnh)");
        b.Button(IDC_RISK_PARAMETERS, "Risk Parameters");
        b.Stretch();
        b.End();
        b.BeginRow();
        b.Check(IDC_RNNH_USE_WEIGHT, "Use weight variable on secondary file");
        b.Check(IDC_RNNH_USE_INTENSITY, "Use intensity variable on secondary file");
        b.Stretch();
        b.End();
        b.BeginRow();
        b.BeginGroup(-1, "Type of search radius:");
        b.Radio(IDC_NNH_RANDOM_NN, "Random NN distance", true);
        b.BeginRow();
        b.Radio(IDC_NNH_FIXED_DISTANCE, "Fixed distance");
        b.Edit(IDC_NNH_FIXED_VALUE);
        b.Combo(IDC_NNH_FIXED_UNIT);
        b.End();
        b.End();
        b.BeginColumn();
        b.Label("Search radius:");
        b.BeginRow();
        b.Label("Smaller");
        b.Slider(IDC_NNH_LIKELIHOOD);
        b.Label("Larger");
        b.End();
        b.End();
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
        b.Label("Number of standard deviations for the ellipses:");
        // The three positions with their multipliers under them.
        b.Slider(IDC_NNH_CLUSTER_MULT);
        b.BeginRow();
        b.Label("1X");
        b.Stretch();
        b.Label("1.5X");
        b.Stretch();
        b.Label("2X");
        b.End();
        b.BeginRow();
        b.Button(IDC_SAVE_NNH, "Save result to...");
        b.Button(IDC_SAVE_NNH_ELLIPSES, "Save ellipses to...");
        b.Button(IDC_SAVE_NNH_HULLS, "Save convex hulls to...");
        b.Stretch();
        b.End();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CHotSpot1Dlg::kCaption = "'Hot Spot' Analysis I";

CHotSpot1Dlg::CHotSpot1Dlg(CPageOwner* owner) : CChildDlg(IDD_HOTSPOT1, kCaption, owner), m_selectors(this, kSelectors)
{
    RegisterHotSpot1Template();
    m_riskDlg = std::make_unique<CRiskParamsDlg>(RiskParamsForm(), this);
    for (unsigned id : {IDC_CALC_NNH, IDC_RISK_ADJUSTED_NNH, IDC_NNH_RANDOM_NN, IDC_NNH_FIXED_DISTANCE, IDC_CALC_MODE,
                        IDC_CALC_FUZZY_MODE, IDC_RNNH_USE_WEIGHT, IDC_RNNH_USE_INTENSITY})
        MapCommand(id, BN_CLICKED, [this] { OnClick(); });
    MapCommand(IDC_RISK_PARAMETERS, BN_CLICKED, [this] { OnRiskParameters(); });
}

CHotSpot1Dlg::~CHotSpot1Dlg() = default;

bool CHotSpot1Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Everything but the sliders waits for the enabling rules.
    for (unsigned id : kRuledControls)
        EnableItem(static_cast<int>(id), false);
    ShowNnhControls(*this, m_fields.nnh, kNnhIds);
    FillCombo(IDC_FUZZY_RADIUS_UNIT, kMeasureUnitList, static_cast<int>(m_fields.fuzzyRadiusUnit));
    UpdateData(false);
    return true;
}

void CHotSpot1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CHotSpot1Settings::Fields(), m_fields);
    TakeNnhLevel(dx, m_fields.nnh);
}

bool CHotSpot1Dlg::LoadParameters(const std::string& file)
{
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    if (!m_riskDlg->LoadParameters(this, kRiskPrefix, file))
        return false;
    LoadFields(*this, file, CHotSpot1Settings::Fields(), m_fields);
    if (IsWindow()) {
        ShowNnhSliders(*this, m_fields.nnh, kNnhIds);
        UpdateData(false);
        // The rules, as if each box and button had been clicked.
        ApplyRules();
    }
    return true;
}

bool CHotSpot1Dlg::SaveParameters(const std::string& file)
{
    if (IsWindow() && !UpdateData(true))
        return false;
    if (!m_selectors.Save(file, kSelectorOrder))
        return false;
    if (!m_riskDlg->SaveParameters(this, kRiskPrefix, file))
        return false;
    return SaveFields(*this, file, CHotSpot1Settings::Fields(), m_fields);
}

void CHotSpot1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bXY = primaryX && primaryY;
    m_bSecondaryXY = secondaryX && secondaryY;
    m_bSecondaryWeightColumn = m_bSecondaryWeight;
    m_bSecondaryIntensityColumn = m_bSecondaryIntensity;
    // Mode and Fuzzy Mode keep their switches (their boxes are disabled).
    if (!m_bXY)
        m_fields.nnh.on = false;
    if (!m_bSecondaryXY)
        m_fields.nnh.riskAdjusted = false;
    if (IsWindow()) {
        CheckDlgButton(IDC_CALC_NNH, m_fields.nnh.on ? 1 : 0);
        CheckDlgButton(IDC_RISK_ADJUSTED_NNH, m_fields.nnh.riskAdjusted ? 1 : 0);
    }
    ApplyRules();
}

void CHotSpot1Dlg::OnClick()
{
    CHotSpot1Settings& f = m_fields;
    f.nnh.on = IsDlgButtonChecked(IDC_CALC_NNH);
    f.nnh.riskAdjusted = IsDlgButtonChecked(IDC_RISK_ADJUSTED_NNH);
    f.calcMode = IsDlgButtonChecked(IDC_CALC_MODE);
    f.calcFuzzyMode = IsDlgButtonChecked(IDC_CALC_FUZZY_MODE);
    f.useWeight = IsDlgButtonChecked(IDC_RNNH_USE_WEIGHT);
    f.useIntensity = IsDlgButtonChecked(IDC_RNNH_USE_INTENSITY);
    f.nnh.searchRadius = IsDlgButtonChecked(IDC_NNH_FIXED_DISTANCE) ? SearchRadius::FixedDistance : SearchRadius::RandomNn;
    ApplyRules();
}

void CHotSpot1Dlg::ApplyRules()
{
    if (!IsWindow())
        return;
    const CHotSpot1Settings& f = m_fields;
    const bool nnh = f.nnh.on;
    const bool risk = f.nnh.riskAdjusted;
    const bool fixed = f.nnh.searchRadius == SearchRadius::FixedDistance;
    EnableItem(IDC_CALC_NNH, m_bXY);
    EnableItem(IDC_CALC_MODE, m_bXY);
    EnableItem(IDC_CALC_FUZZY_MODE, m_bXY);
    for (unsigned id : {IDC_NNH_MIN_POINTS, IDC_NNH_CLUSTER_MULT, IDC_NNH_OUTPUT_UNIT, IDC_NNH_SIMULATIONS, IDC_SAVE_NNH,
                        IDC_SAVE_NNH_ELLIPSES, IDC_SAVE_NNH_HULLS})
        EnableItem(static_cast<int>(id), nnh);
    EnableItem(IDC_RISK_ADJUSTED_NNH, nnh && m_bSecondaryXY);
    EnableItem(IDC_NNH_RANDOM_NN, nnh && !risk);
    EnableItem(IDC_NNH_FIXED_DISTANCE, nnh && !risk);
    EnableItem(IDC_NNH_FIXED_VALUE, nnh && !risk && fixed);
    EnableItem(IDC_NNH_FIXED_UNIT, nnh && !risk && fixed);
    EnableItem(IDC_NNH_LIKELIHOOD, nnh && !fixed);
    EnableItem(IDC_RISK_PARAMETERS, risk);
    EnableItem(IDC_RNNH_USE_WEIGHT, risk && m_bSecondaryWeightColumn);
    EnableItem(IDC_RNNH_USE_INTENSITY, risk && m_bSecondaryIntensityColumn);
    EnableItem(IDC_SAVE_MODE, f.calcMode);
    EnableItem(IDC_SAVE_FUZZY_MODE, f.calcFuzzyMode);
    EnableItem(IDC_FUZZY_RADIUS, f.calcFuzzyMode);
    EnableItem(IDC_FUZZY_RADIUS_UNIT, f.calcFuzzyMode);
}

void CHotSpot1Dlg::OnRiskParameters()
{
    m_riskDlg->SetSecondaryXY(m_bSecondaryXY);
    m_riskDlg->DoModal();
}

std::shared_ptr<const CRoutineSettings> CHotSpot1Dlg::MakeRunSettings(const CRunContext& context)
{
    RecomputeDataFlags();
    auto s = std::make_shared<CHotSpot1Settings>(m_fields);
    s->primaryXY = m_bPrimaryX && m_bPrimaryY;
    // The level follows the search-radius position.
    s->nnh.significance = SearchRadiusLevel(m_fields.nnh.likelihood);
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
    page.create = [](CPageOwner* owner) { return std::make_unique<CHotSpot1Dlg>(owner); };
    page.rows = HotSpot1Rows();
    return page;
}
