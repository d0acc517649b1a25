#include "routines/spacetime/page/SpaceTimeDlg.h"

#include <algorithm>
#include <iterator>

#include "app/shell/MainDlg.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const CSelectorSpec kSelectors[CSpaceTimeDlg::SELECTOR_COUNT] = {
    {"CWalkCgramOutput_", "Correlated walk analysis -- Correlogram", 128, IDC_CWA_SAVE_CORRELOGRAM},
    {"CWalkOutput_", "Correlated walk analysis -- Diagnostics", 30, IDC_CWA_SAVE_DIAGNOSTICS},
    {"CWalkPOutput_", "Correlated walk analysis -- Predictions", 30, IDC_CWA_SAVE_PREDICTION},
    {"SpatialTemporalOutput_", nullptr, 128, IDC_STMA_SAVE},
    {"SpatialTemporalGraphOutput_", "Spatial-temporal moving average", 30, IDC_STMA_SAVE_PATH},
};

// Selectors are loaded and saved in table order.
const int kSelectorOrder[] = {0, 1, 2, 3, 4};
static_assert(std::size(kSelectorOrder) == CSpaceTimeDlg::SELECTOR_COUNT);

const char* const kMethodList[] = {"Mean", "Median", "Regression", nullptr};
const char* const kLagList[] = {"1", "2", "3", "4", "5", "6", "7", nullptr};
const char* const kClosenessList[] = {"mean", "median", "custom", nullptr};
const char* const kDistanceUnitList[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kTimeUnitList[] = {"Hours", "Days", "Weeks", "Months", "Years", nullptr};

const unsigned kStartBoxes[] = {IDC_CWA_DIAGNOSTICS, IDC_CWA_PREDICTION, IDC_CWA_CORRELOGRAM,
                                IDC_KNOX_INDEX,      IDC_MANTEL_INDEX,   IDC_STMA};

void RegisterSpaceTimeTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_SPACETIME, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginGroup(-1, "Correlated walk analysis");
        b.BeginRow();
        b.Check(IDC_CWA_CORRELOGRAM, "Correlogram");
        b.Button(IDC_CWA_SAVE_CORRELOGRAM, "Save output to...");
        b.Stretch();
        b.End();
        b.BeginRow();
        b.Check(IDC_CWA_DIAGNOSTICS, "Regression diagnostics");
        b.Label("Lag:");
        b.Combo(IDC_CWA_DLAG);
        b.Button(IDC_CWA_SAVE_DIAGNOSTICS, "Save output to...");
        b.Check(IDC_CWA_INCLUDE_COVAR, "Include co-variates");
        b.Stretch();
        b.End();
        b.BeginRow();
        b.Check(IDC_CWA_PREDICTION, "Prediction");
        b.Button(IDC_CWA_SAVE_PREDICTION, "Save output to...");
        b.Stretch();
        b.End();
        b.BeginGrid(4);
        b.Label("Distance method:");
        b.Combo(IDC_CWA_DIST_METHOD);
        b.Label("Lag:");
        b.Combo(IDC_CWA_PDIST_LAG);
        b.Label("Time method:");
        b.Combo(IDC_CWA_TIME_METHOD);
        b.Label("Lag:");
        b.Combo(IDC_CWA_PTIME_LAG);
        b.Label("Bearing method:");
        b.Combo(IDC_CWA_BEARING_METHOD);
        b.Label("Lag:");
        b.Combo(IDC_CWA_PBEARING_LAG);
        b.End();
        b.End();
        b.BeginGroup(-1, "Knox index");
        b.BeginRow();
        b.Check(IDC_KNOX_INDEX, "Knox index");
        b.Label("Closeness method:");
        b.Combo(IDC_KNOX_METHOD);
        b.Label("Simulation runs:");
        b.Edit(IDC_KNOX_SIMULATIONS);
        b.Stretch();
        b.End();
        b.BeginGrid(4);
        b.Label("\"Close\" distance:");
        b.Edit(IDC_KNOX_DIST);
        b.Label("Unit:");
        b.Combo(IDC_KNOX_DIST_UNIT);
        b.Label("\"Close\" time:");
        b.Edit(IDC_KNOX_TIME);
        b.Label("Unit:");
        b.Combo(IDC_KNOX_TIME_UNIT);
        b.End();
        b.End();
        b.BeginGroup(-1, "Mantel index");
        b.BeginRow();
        b.Check(IDC_MANTEL_INDEX, "Mantel index");
        b.Label("Simulation runs:");
        b.Edit(IDC_MANTEL_SIMULATIONS);
        b.Check(IDC_MANTEL_ADJ, "Adjust for small time/distances");
        b.Stretch();
        b.End();
        b.End();
        b.BeginGroup(-1, "Spatial-temporal moving average");
        b.BeginRow();
        b.Check(IDC_STMA, "Spatial-temporal moving average");
        b.Label("Span:");
        b.Edit(IDC_STMA_SPAN);
        b.Label("observations");
        b.Button(IDC_STMA_SAVE, "Save output to...");
        b.Button(IDC_STMA_SAVE_PATH, "Save path");
        b.Stretch();
        b.End();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CSpaceTimeDlg::kCaption = "Space-time analysis";

CSpaceTimeDlg::CSpaceTimeDlg(CPageOwner* owner) : CChildDlg(IDD_SPACETIME, kCaption, owner), m_selectors(this, kSelectors)
{
    RegisterSpaceTimeTemplate();
    MapCommand(IDC_CWA_DIAGNOSTICS, BN_CLICKED, [this] { OnDiagnostics(); });
    MapCommand(IDC_CWA_PREDICTION, BN_CLICKED, [this] { OnPrediction(); });
    MapCommand(IDC_CWA_CORRELOGRAM, BN_CLICKED, [this] { OnCorrelogram(); });
    MapCommand(IDC_KNOX_INDEX, BN_CLICKED, [this] { OnKnox(); });
    MapCommand(IDC_KNOX_METHOD, CBN_SELCHANGE, [this] { OnCloseness(); });
    MapCommand(IDC_MANTEL_INDEX, BN_CLICKED, [this] { OnMantel(); });
    MapCommand(IDC_STMA, BN_CLICKED, [this] { OnAverage(); });
}

CSpaceTimeDlg::~CSpaceTimeDlg() = default;

bool CSpaceTimeDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    FillCombo(IDC_CWA_DIST_METHOD, kMethodList, m_nCwaDistMethod);
    FillCombo(IDC_CWA_TIME_METHOD, kMethodList, m_nCwaTimeMethod);
    FillCombo(IDC_CWA_BEARING_METHOD, kMethodList, m_nCwaBearingMethod);
    FillCombo(IDC_CWA_DLAG, kLagList, m_nCwaDLagLevel);
    FillCombo(IDC_CWA_PDIST_LAG, kLagList, m_nCwaPDistLevel);
    FillCombo(IDC_CWA_PTIME_LAG, kLagList, m_nCwaPTimeLevel);
    FillCombo(IDC_CWA_PBEARING_LAG, kLagList, m_nCwaPBearingLevel);
    FillCombo(IDC_KNOX_METHOD, kClosenessList, m_nKnoxCloseMethod);
    FillCombo(IDC_KNOX_DIST_UNIT, kDistanceUnitList, m_nKnoxCloseDistUnit);
    FillCombo(IDC_KNOX_TIME_UNIT, kTimeUnitList, m_nKnoxCloseTimeUnit);
    ShowItem(IDC_CWA_INCLUDE_COVAR, false);
    UpdateData(false);
    // Nothing starts until the data are known.
    for (unsigned id : kStartBoxes)
        EnableItem(static_cast<int>(id), false);
    OnDiagnostics();
    OnCorrelogram();
    OnPrediction();
    OnKnox();
    OnMantel();
    OnAverage();
    return true;
}

void CSpaceTimeDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_CWA_DIAGNOSTICS, m_bCorrelatedWalk);
    DDX_Check(dx, IDC_CWA_INCLUDE_COVAR, m_bCwaIncludeCoVar);
    DDX_CBIndex(dx, IDC_CWA_DLAG, m_nCwaDLagLevel);
    DDX_Check(dx, IDC_CWA_CORRELOGRAM, m_bCorrelatedWalkCorrelogram);
    DDX_Check(dx, IDC_CWA_PREDICTION, m_bCorrelatedWalkPrediction);
    DDX_CBIndex(dx, IDC_CWA_DIST_METHOD, m_nCwaDistMethod);
    DDX_CBIndex(dx, IDC_CWA_TIME_METHOD, m_nCwaTimeMethod);
    DDX_CBIndex(dx, IDC_CWA_BEARING_METHOD, m_nCwaBearingMethod);
    DDX_CBIndex(dx, IDC_CWA_PDIST_LAG, m_nCwaPDistLevel);
    DDX_CBIndex(dx, IDC_CWA_PTIME_LAG, m_nCwaPTimeLevel);
    DDX_CBIndex(dx, IDC_CWA_PBEARING_LAG, m_nCwaPBearingLevel);
    DDX_Check(dx, IDC_KNOX_INDEX, m_bKnoxIndex);
    DDX_CBIndex(dx, IDC_KNOX_METHOD, m_nKnoxCloseMethod);
    DDX_Text(dx, IDC_KNOX_DIST, m_dKnoxCloseDist);
    DDX_CBIndex(dx, IDC_KNOX_DIST_UNIT, m_nKnoxCloseDistUnit);
    DDX_Text(dx, IDC_KNOX_TIME, m_dKnoxCloseTime);
    DDX_CBIndex(dx, IDC_KNOX_TIME_UNIT, m_nKnoxCloseTimeUnit);
    DDX_Text(dx, IDC_KNOX_SIMULATIONS, m_nKnoxSimulations);
    DDX_Check(dx, IDC_MANTEL_INDEX, m_bMantelIndex);
    DDX_Check(dx, IDC_MANTEL_ADJ, m_bMantelAdj);
    DDX_Text(dx, IDC_MANTEL_SIMULATIONS, m_nMantelSimulations);
    DDX_Check(dx, IDC_STMA, m_bSpatialTemporalAverage);
    DDX_Text(dx, IDC_STMA_SPAN, m_nSpatialTemporalSpanNum);
}

bool CSpaceTimeDlg::LoadParameters(const std::string& file)
{
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    auto readBool = [&](const char* key, int& value) { value = ReadIntParam(file, key, value) != 0 ? 1 : 0; };
    readBool("CorrelatedWalk", m_bCorrelatedWalk);
    readBool("CorrelatedWalkCorrelogram", m_bCorrelatedWalkCorrelogram);
    readBool("CorrelatedWalkPrediction", m_bCorrelatedWalkPrediction);
    readBool("KnoxIndex", m_bKnoxIndex);
    readBool("MantelAdj", m_bMantelAdj);
    readBool("MantelIndex", m_bMantelIndex);
    readBool("CwaIncludeCoVar", m_bCwaIncludeCoVar);
    readBool("SpatialTemporalAverage", m_bSpatialTemporalAverage);
    m_dKnoxCloseDist = ReadDoubleParam(file, "KnoxCloseDist", m_dKnoxCloseDist);
    m_nKnoxCloseDistUnit = ReadIntParam(file, "KnoxCloseDistUnit", m_nKnoxCloseDistUnit);
    m_dKnoxCloseTime = ReadDoubleParam(file, "KnoxCloseTime", m_dKnoxCloseTime);
    m_nKnoxCloseTimeUnit = ReadIntParam(file, "KnoxCloseTimeUnit", m_nKnoxCloseTimeUnit);
    m_nKnoxSimulations = ReadIntParam(file, "KnoxSimulations", m_nKnoxSimulations);
    m_nCwaBearingMethod = ReadIntParam(file, "CwaBearingMethod", m_nCwaBearingMethod);
    m_nCwaDistMethod = ReadIntParam(file, "CwaDistMethod", m_nCwaDistMethod);
    m_nCwaDLagLevel = ReadIntParam(file, "CwaDLagLevel", m_nCwaDLagLevel);
    m_nCwaPBearingLevel = ReadIntParam(file, "CwaPBearingLevel", m_nCwaPBearingLevel);
    m_nCwaPDistLevel = ReadIntParam(file, "CwaPDistLevel", m_nCwaPDistLevel);
    m_nCwaPTimeLevel = ReadIntParam(file, "CwaPTimeLevel", m_nCwaPTimeLevel);
    m_nCwaTimeMethod = ReadIntParam(file, "CwaTimeMethod", m_nCwaTimeMethod);
    m_nKnoxCloseMethod = ReadIntParam(file, "KnoxCloseMethod", m_nKnoxCloseMethod);
    m_nMantelSimulations = ReadIntParam(file, "MantelSimulations", m_nMantelSimulations);
    m_nSpatialTemporalSpanNum = ReadIntParam(file, "SpatialTemporalSpanNum", m_nSpatialTemporalSpanNum);
    // Switches that cannot run stay off (once the page knows the data; it
    // is told again whenever it is shown).
    if (m_bAvailabilityKnown)
        ApplyAvailability();
    if (IsWindow()) {
        UpdateData(false);
        OnDiagnostics();
        OnCorrelogram();
        OnPrediction();
        OnKnox();
        OnMantel();
        OnCloseness();
        OnAverage();
    }
    return true;
}

bool CSpaceTimeDlg::SaveParameters(const std::string& file)
{
    if (IsWindow() && !UpdateData(true))
        return false;
    if (!m_selectors.Save(file, kSelectorOrder))
        return false;
    return WriteIntParam(file, "CorrelatedWalk", m_bCorrelatedWalk ? 1 : 0) &&
           WriteIntParam(file, "CwaIncludeCoVar", m_bCwaIncludeCoVar ? 1 : 0) &&
           WriteIntParam(file, "CwaDLagLevel", m_nCwaDLagLevel) &&
           WriteIntParam(file, "CorrelatedWalkCorrelogram", m_bCorrelatedWalkCorrelogram ? 1 : 0) &&
           WriteIntParam(file, "CorrelatedWalkPrediction", m_bCorrelatedWalkPrediction ? 1 : 0) &&
           WriteIntParam(file, "CwaDistMethod", m_nCwaDistMethod) &&
           WriteIntParam(file, "CwaTimeMethod", m_nCwaTimeMethod) &&
           WriteIntParam(file, "CwaBearingMethod", m_nCwaBearingMethod) &&
           WriteIntParam(file, "CwaPDistLevel", m_nCwaPDistLevel) &&
           WriteIntParam(file, "CwaPTimeLevel", m_nCwaPTimeLevel) &&
           WriteIntParam(file, "CwaPBearingLevel", m_nCwaPBearingLevel) &&
           WriteIntParam(file, "KnoxIndex", m_bKnoxIndex ? 1 : 0) &&
           WriteIntParam(file, "KnoxCloseMethod", m_nKnoxCloseMethod) &&
           WriteDoubleParam(file, "KnoxCloseDist", m_dKnoxCloseDist) &&
           WriteIntParam(file, "KnoxCloseDistUnit", m_nKnoxCloseDistUnit) &&
           WriteDoubleParam(file, "KnoxCloseTime", m_dKnoxCloseTime) &&
           WriteIntParam(file, "KnoxCloseTimeUnit", m_nKnoxCloseTimeUnit) &&
           WriteIntParam(file, "KnoxSimulations", m_nKnoxSimulations) &&
           WriteIntParam(file, "MantelIndex", m_bMantelIndex ? 1 : 0) &&
           WriteIntParam(file, "MantelAdj", m_bMantelAdj ? 1 : 0) &&
           WriteIntParam(file, "MantelSimulations", m_nMantelSimulations) &&
           WriteIntParam(file, "SpatialTemporalAverage", m_bSpatialTemporalAverage ? 1 : 0) &&
           WriteIntParam(file, "SpatialTemporalSpanNum", m_nSpatialTemporalSpanNum);
}

void CSpaceTimeDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool primaryDirection, bool, bool)
{
    m_bAvailable = primaryX && primaryY && m_bPrimaryTime && !primaryDirection;
    m_bAvailabilityKnown = true;
    ApplyAvailability();
    if (IsWindow()) {
        for (unsigned id : kStartBoxes)
            EnableItem(static_cast<int>(id), m_bAvailable);
        CheckDlgButton(IDC_CWA_DIAGNOSTICS, m_bCorrelatedWalk);
        CheckDlgButton(IDC_CWA_PREDICTION, m_bCorrelatedWalkPrediction);
        CheckDlgButton(IDC_CWA_CORRELOGRAM, m_bCorrelatedWalkCorrelogram);
        CheckDlgButton(IDC_KNOX_INDEX, m_bKnoxIndex);
        CheckDlgButton(IDC_MANTEL_INDEX, m_bMantelIndex);
        CheckDlgButton(IDC_STMA, m_bSpatialTemporalAverage);
        OnDiagnostics();
        OnCorrelogram();
        OnPrediction();
        OnKnox();
        OnMantel();
        OnAverage();
    }
}

void CSpaceTimeDlg::ApplyAvailability()
{
    if (m_bAvailable)
        return;
    m_bCorrelatedWalk = m_bCorrelatedWalkCorrelogram = m_bCorrelatedWalkPrediction = 0;
    m_bKnoxIndex = m_bMantelIndex = m_bSpatialTemporalAverage = 0;
}

void CSpaceTimeDlg::ReadSwitches()
{
    if (!IsWindow())
        return;
    m_bCorrelatedWalk = IsDlgButtonChecked(IDC_CWA_DIAGNOSTICS) ? 1 : 0;
    m_bCorrelatedWalkPrediction = IsDlgButtonChecked(IDC_CWA_PREDICTION) ? 1 : 0;
    m_bCorrelatedWalkCorrelogram = IsDlgButtonChecked(IDC_CWA_CORRELOGRAM) ? 1 : 0;
    m_bKnoxIndex = IsDlgButtonChecked(IDC_KNOX_INDEX) ? 1 : 0;
    m_bMantelIndex = IsDlgButtonChecked(IDC_MANTEL_INDEX) ? 1 : 0;
    m_bSpatialTemporalAverage = IsDlgButtonChecked(IDC_STMA) ? 1 : 0;
    m_nKnoxCloseMethod = std::max(0, ComboGetCurSel(IDC_KNOX_METHOD));
}

void CSpaceTimeDlg::OnDiagnostics()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    EnableItem(IDC_CWA_DLAG, m_bCorrelatedWalk != 0);
    EnableItem(IDC_CWA_SAVE_DIAGNOSTICS, m_bCorrelatedWalk != 0);
}

void CSpaceTimeDlg::OnPrediction()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    for (unsigned id : {IDC_CWA_DIST_METHOD, IDC_CWA_TIME_METHOD, IDC_CWA_BEARING_METHOD, IDC_CWA_PDIST_LAG,
                        IDC_CWA_PTIME_LAG, IDC_CWA_PBEARING_LAG, IDC_CWA_SAVE_PREDICTION})
        EnableItem(static_cast<int>(id), m_bCorrelatedWalkPrediction != 0);
}

void CSpaceTimeDlg::OnCorrelogram()
{
    ReadSwitches();
    if (IsWindow())
        EnableItem(IDC_CWA_SAVE_CORRELOGRAM, m_bCorrelatedWalkCorrelogram != 0);
}

void CSpaceTimeDlg::OnKnox()
{
    ReadSwitches();
    if (IsWindow())
        EnableItem(IDC_KNOX_METHOD, m_bKnoxIndex != 0);
    OnCloseness();
}

void CSpaceTimeDlg::OnCloseness()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    const bool custom = m_bKnoxIndex && m_nKnoxCloseMethod == 2;
    for (unsigned id : {IDC_KNOX_DIST, IDC_KNOX_TIME, IDC_KNOX_DIST_UNIT, IDC_KNOX_TIME_UNIT})
        EnableItem(static_cast<int>(id), custom);
    EnableItem(IDC_KNOX_SIMULATIONS, m_bKnoxIndex != 0);
}

void CSpaceTimeDlg::OnMantel()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    EnableItem(IDC_MANTEL_SIMULATIONS, m_bMantelIndex != 0);
    EnableItem(IDC_MANTEL_ADJ, m_bMantelIndex != 0);
}

void CSpaceTimeDlg::OnAverage()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    for (unsigned id : {IDC_STMA_SPAN, IDC_STMA_SAVE, IDC_STMA_SAVE_PATH})
        EnableItem(static_cast<int>(id), m_bSpatialTemporalAverage != 0);
}

void CSpaceTimeDlg::GetDdeItemHelp(std::string& text)
{
    text = "    Not available\n";
}

int CSpaceTimeDlg::ApplyDdeItem(const CDdePokeItem&)
{
    // The page takes no pokes.
    return 0;
}

void CSpaceTimeDlg::RefreshAfterDde(int)
{
}

std::shared_ptr<const CRoutineSettings> CSpaceTimeDlg::MakeRunSettings(const CRunContext& context)
{
    auto s = std::make_shared<CSpaceTimeSettings>();
    // What the data-setup pages declare now (the page may not have been
    // shown since they changed).
    RecomputeDataFlags();
    s->available = m_bPrimaryX && m_bPrimaryY && m_bPrimaryTime && !m_bPrimaryDirection;
    s->correlatedWalk = m_bCorrelatedWalk != 0;
    s->correlatedWalkCorrelogram = m_bCorrelatedWalkCorrelogram != 0;
    s->correlatedWalkPrediction = m_bCorrelatedWalkPrediction != 0;
    s->knoxIndex = m_bKnoxIndex != 0;
    s->mantelIndex = m_bMantelIndex != 0;
    s->spatialTemporalAverage = m_bSpatialTemporalAverage != 0;
    s->cwaDLagLevel = m_nCwaDLagLevel;
    s->cwaDistMethod = m_nCwaDistMethod;
    s->cwaTimeMethod = m_nCwaTimeMethod;
    s->cwaBearingMethod = m_nCwaBearingMethod;
    s->cwaPDistLevel = m_nCwaPDistLevel;
    s->cwaPTimeLevel = m_nCwaPTimeLevel;
    s->cwaPBearingLevel = m_nCwaPBearingLevel;
    s->knoxCloseMethod = m_nKnoxCloseMethod;
    s->knoxCloseDist = m_dKnoxCloseDist;
    s->knoxCloseDistUnit = m_nKnoxCloseDistUnit;
    s->knoxCloseTime = m_dKnoxCloseTime;
    s->knoxCloseTimeUnit = m_nKnoxCloseTimeUnit;
    s->knoxSimulations = m_nKnoxSimulations;
    s->mantelAdj = m_bMantelAdj != 0;
    s->mantelSimulations = m_nMantelSimulations;
    s->spatialTemporalSpanNum = m_nSpatialTemporalSpanNum;
    s->walkPredictionOut = m_selectors.Selection(WALK_PRED_OUT, context);
    s->correlogramOut = m_selectors.Selection(CGRAM_OUT, context);
    s->averageOut = m_selectors.Selection(STMA_OUT, context);
    s->averagePathOut = m_selectors.Selection(STMA_PATH_OUT, context);
    return s;
}

CPageRegistration CSpaceTimeDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPACETIME;
    page.create = [](CMainDlg* owner) { return std::make_unique<CSpaceTimeDlg>(owner); };
    page.rows = SpaceTimeRows();
    return page;
}
