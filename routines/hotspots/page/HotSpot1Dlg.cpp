#include "routines/hotspots/page/HotSpot1Dlg.h"

#include <algorithm>

#include "app/shell/MainDlg.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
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
    SliderSetRange(IDC_NNH_CLUSTER_MULT, 1, 3);
    SliderSetPos(IDC_NNH_CLUSTER_MULT, std::clamp(m_nClusterMult, 1, 3));
    // The search radius stands where the settings put it (6, level 0.5, by
    // default), also for a file loaded before the window existed.
    SliderSetRange(IDC_NNH_LIKELIHOOD, 0, kSearchRadiusPositions - 1);
    SliderSetPos(IDC_NNH_LIKELIHOOD, std::clamp(m_nLikelihood, 0, kSearchRadiusPositions - 1));
    FillCombo(IDC_FUZZY_RADIUS_UNIT, kMeasureUnitList, m_nFuzzyRadiusUnit);
    FillCombo(IDC_NNH_OUTPUT_UNIT, kMeasureUnitList, m_nOutputUnit);
    FillCombo(IDC_NNH_FIXED_UNIT, kMeasureUnitList, m_nFixedDistUnit);
    UpdateData(false);
    return true;
}

void CHotSpot1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_CALC_NNH, m_bCalcNnh);
    DDX_Check(dx, IDC_RISK_ADJUSTED_NNH, m_bRiskAdjustedNnh);
    DDX_HotSpotUnsigned(dx, IDC_NNH_MIN_POINTS, m_nMinPoints);
    DDX_Radio(dx, IDC_NNH_RANDOM_NN, m_nRandomNn);
    DDX_HotSpotNumber(dx, IDC_NNH_FIXED_VALUE, m_dFixedDistValue);
    DDX_CBIndex(dx, IDC_NNH_FIXED_UNIT, m_nFixedDistUnit);
    DDX_CBIndex(dx, IDC_NNH_OUTPUT_UNIT, m_nOutputUnit);
    DDX_HotSpotUnsigned(dx, IDC_NNH_SIMULATIONS, m_nSimulations);
    DDX_Check(dx, IDC_RNNH_USE_WEIGHT, m_bUseWeight);
    DDX_Check(dx, IDC_RNNH_USE_INTENSITY, m_bUseIntensity);
    DDX_Check(dx, IDC_CALC_MODE, m_bCalcMode);
    DDX_Check(dx, IDC_CALC_FUZZY_MODE, m_bCalcFuzzyMode);
    DDX_HotSpotNumber(dx, IDC_FUZZY_RADIUS, m_dFuzzyRadius);
    DDX_CBIndex(dx, IDC_FUZZY_RADIUS_UNIT, m_nFuzzyRadiusUnit);
    DDX_Slider(dx, IDC_NNH_CLUSTER_MULT, m_nClusterMult);
    DDX_Slider(dx, IDC_NNH_LIKELIHOOD, m_nLikelihood);
    if (dx->m_bSaveAndValidate)
        m_dSignificance = SearchRadiusLevel(m_nLikelihood);
}

bool CHotSpot1Dlg::LoadParameters(const std::string& file)
{
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    if (!m_riskDlg->LoadParameters(this, kRiskPrefix, file))
        return false;
    auto flag = [&](const char* key, int& value) { value = ReadIntParam(file, key, value) != 0 ? 1 : 0; };
    flag("calcfuzzymode", m_bCalcFuzzyMode);
    flag("calcmode", m_bCalcMode);
    flag("calcnnh", m_bCalcNnh);
    flag("riskadjustednnh", m_bRiskAdjustedNnh);
    flag("rnnhuseweight", m_bUseWeight);
    flag("rnnhuseintensity", m_bUseIntensity);
    m_dFuzzyRadius = ReadDoubleParam(file, "fuzzymoderadius", m_dFuzzyRadius);
    m_dSignificance = ReadDoubleParam(file, "nnhsignificance", m_dSignificance);
    m_nFuzzyRadiusUnit = ReadIntParam(file, "fuzzymoderadiusunit", m_nFuzzyRadiusUnit);
    m_nClusterMult = ReadIntParam(file, "nnhclustermult", m_nClusterMult);
    m_nMinPoints = static_cast<unsigned>(ReadIntParam(file, "nnhminpoints", static_cast<int>(m_nMinPoints)));
    m_nOutputUnit = ReadIntParam(file, "nnhoutputunit", m_nOutputUnit);
    m_nSimulations = static_cast<unsigned>(ReadIntParam(file, "nnhsimulations", static_cast<int>(m_nSimulations)));
    m_nRandomNn = ReadIntParam(file, "nnhrandomnn", m_nRandomNn);
    m_nFixedDistUnit = ReadIntParam(file, "nnhfixeddistunit", m_nFixedDistUnit);
    m_nLikelihood = ReadIntParam(file, "nnhlikelihood", m_nLikelihood);
    m_dFixedDistValue = ReadDoubleParam(file, "nnhfixeddistvalue", m_dFixedDistValue);
    if (IsWindow()) {
        SliderSetPos(IDC_NNH_CLUSTER_MULT, std::clamp(m_nClusterMult, 1, 3));
        SliderSetPos(IDC_NNH_LIKELIHOOD, std::clamp(m_nLikelihood, 0, kSearchRadiusPositions - 1));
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
    return WriteIntParam(file, "calcfuzzymode", m_bCalcFuzzyMode ? 1 : 0) &&
           WriteIntParam(file, "calcmode", m_bCalcMode ? 1 : 0) && WriteIntParam(file, "calcnnh", m_bCalcNnh ? 1 : 0) &&
           WriteIntParam(file, "riskadjustednnh", m_bRiskAdjustedNnh ? 1 : 0) &&
           WriteIntParam(file, "rnnhuseweight", m_bUseWeight ? 1 : 0) &&
           WriteIntParam(file, "rnnhuseintensity", m_bUseIntensity ? 1 : 0) &&
           WriteDoubleParam(file, "fuzzymoderadius", m_dFuzzyRadius) &&
           WriteDoubleParam(file, "nnhsignificance", m_dSignificance) &&
           WriteIntParam(file, "fuzzymoderadiusunit", m_nFuzzyRadiusUnit) &&
           WriteIntParam(file, "nnhclustermult", m_nClusterMult) &&
           WriteIntParam(file, "nnhminpoints", static_cast<int>(m_nMinPoints)) &&
           WriteIntParam(file, "nnhoutputunit", m_nOutputUnit) &&
           WriteIntParam(file, "nnhsimulations", static_cast<int>(m_nSimulations)) &&
           WriteIntParam(file, "nnhrandomnn", m_nRandomNn) &&
           WriteIntParam(file, "nnhfixeddistunit", m_nFixedDistUnit) &&
           WriteIntParam(file, "nnhlikelihood", m_nLikelihood) &&
           WriteDoubleParam(file, "nnhfixeddistvalue", m_dFixedDistValue);
}

void CHotSpot1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bXY = primaryX && primaryY;
    m_bSecondaryXY = secondaryX && secondaryY;
    m_bSecondaryWeightColumn = m_bSecondaryWeight;
    m_bSecondaryIntensityColumn = m_bSecondaryIntensity;
    // Mode and Fuzzy Mode keep their switches (their boxes are disabled).
    if (!m_bXY)
        m_bCalcNnh = 0;
    if (!m_bSecondaryXY)
        m_bRiskAdjustedNnh = 0;
    if (IsWindow()) {
        CheckDlgButton(IDC_CALC_NNH, m_bCalcNnh);
        CheckDlgButton(IDC_RISK_ADJUSTED_NNH, m_bRiskAdjustedNnh);
    }
    ApplyRules();
}

void CHotSpot1Dlg::OnClick()
{
    m_bCalcNnh = IsDlgButtonChecked(IDC_CALC_NNH) ? 1 : 0;
    m_bRiskAdjustedNnh = IsDlgButtonChecked(IDC_RISK_ADJUSTED_NNH) ? 1 : 0;
    m_bCalcMode = IsDlgButtonChecked(IDC_CALC_MODE) ? 1 : 0;
    m_bCalcFuzzyMode = IsDlgButtonChecked(IDC_CALC_FUZZY_MODE) ? 1 : 0;
    m_bUseWeight = IsDlgButtonChecked(IDC_RNNH_USE_WEIGHT) ? 1 : 0;
    m_bUseIntensity = IsDlgButtonChecked(IDC_RNNH_USE_INTENSITY) ? 1 : 0;
    m_nRandomNn = IsDlgButtonChecked(IDC_NNH_FIXED_DISTANCE) ? 1 : 0;
    ApplyRules();
}

void CHotSpot1Dlg::ApplyRules()
{
    if (!IsWindow())
        return;
    const bool nnh = m_bCalcNnh != 0;
    const bool risk = m_bRiskAdjustedNnh != 0;
    EnableItem(IDC_CALC_NNH, m_bXY);
    EnableItem(IDC_CALC_MODE, m_bXY);
    EnableItem(IDC_CALC_FUZZY_MODE, m_bXY);
    for (unsigned id : {IDC_NNH_MIN_POINTS, IDC_NNH_CLUSTER_MULT, IDC_NNH_OUTPUT_UNIT, IDC_NNH_SIMULATIONS, IDC_SAVE_NNH,
                        IDC_SAVE_NNH_ELLIPSES, IDC_SAVE_NNH_HULLS})
        EnableItem(static_cast<int>(id), nnh);
    EnableItem(IDC_RISK_ADJUSTED_NNH, nnh && m_bSecondaryXY);
    EnableItem(IDC_NNH_RANDOM_NN, nnh && !risk);
    EnableItem(IDC_NNH_FIXED_DISTANCE, nnh && !risk);
    EnableItem(IDC_NNH_FIXED_VALUE, nnh && !risk && m_nRandomNn == 1);
    EnableItem(IDC_NNH_FIXED_UNIT, nnh && !risk && m_nRandomNn == 1);
    EnableItem(IDC_NNH_LIKELIHOOD, nnh && m_nRandomNn == 0);
    EnableItem(IDC_RISK_PARAMETERS, risk);
    EnableItem(IDC_RNNH_USE_WEIGHT, risk && m_bSecondaryWeightColumn);
    EnableItem(IDC_RNNH_USE_INTENSITY, risk && m_bSecondaryIntensityColumn);
    EnableItem(IDC_SAVE_MODE, m_bCalcMode != 0);
    EnableItem(IDC_SAVE_FUZZY_MODE, m_bCalcFuzzyMode != 0);
    EnableItem(IDC_FUZZY_RADIUS, m_bCalcFuzzyMode != 0);
    EnableItem(IDC_FUZZY_RADIUS_UNIT, m_bCalcFuzzyMode != 0);
}

void CHotSpot1Dlg::OnRiskParameters()
{
    m_riskDlg->SetSecondaryXY(m_bSecondaryXY);
    m_riskDlg->DoModal();
}

std::shared_ptr<const CRoutineSettings> CHotSpot1Dlg::MakeRunSettings(const CRunContext& context)
{
    RecomputeDataFlags();
    auto s = std::make_shared<CHotSpot1Settings>();
    s->calcNnh = m_bCalcNnh != 0;
    s->riskAdjustedNnh = m_bRiskAdjustedNnh != 0;
    s->calcMode = m_bCalcMode != 0;
    s->calcFuzzyMode = m_bCalcFuzzyMode != 0;
    s->primaryXY = m_bPrimaryX && m_bPrimaryY;
    s->minPoints = m_nMinPoints;
    s->randomNn = m_nRandomNn;
    // The level follows the search-radius position.
    s->significance = SearchRadiusLevel(m_nLikelihood);
    s->fixedDistValue = m_dFixedDistValue;
    s->fixedDistUnit = m_nFixedDistUnit;
    s->clusterMult = m_nClusterMult;
    s->outputUnit = m_nOutputUnit;
    s->simulations = m_nSimulations;
    s->useWeight = m_bUseWeight != 0;
    s->useIntensity = m_bUseIntensity != 0;
    s->fuzzyRadius = m_dFuzzyRadius;
    s->fuzzyRadiusUnit = m_nFuzzyRadiusUnit;
    s->risk = m_riskDlg->m_params;
    s->nnhOut = m_selectors.Selection(NNH_OUT, context);
    s->nnhEllipse = m_selectors.Selection(NNH_ELLIPSE, context);
    s->nnhHull = m_selectors.Selection(NNH_HULL, context);
    s->modeOut = m_selectors.Selection(MODE_OUT, context);
    s->fuzzyModeOut = m_selectors.Selection(FUZZY_MODE_OUT, context);
    return s;
}

CPageRegistration CHotSpot1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_HOTSPOT1;
    page.create = [](CMainDlg* owner) { return std::make_unique<CHotSpot1Dlg>(owner); };
    page.rows = HotSpot1Rows();
    return page;
}
