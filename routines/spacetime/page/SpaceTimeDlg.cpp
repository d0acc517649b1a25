#include "routines/spacetime/page/SpaceTimeDlg.h"

#include <algorithm>
#include <iterator>

#include "app/shell/FieldExchange.h"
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
    const CSpaceTimeSettings& f = m_fields;
    FillCombo(IDC_CWA_DIST_METHOD, kMethodList, static_cast<int>(f.cwaDistMethod));
    FillCombo(IDC_CWA_TIME_METHOD, kMethodList, static_cast<int>(f.cwaTimeMethod));
    FillCombo(IDC_CWA_BEARING_METHOD, kMethodList, static_cast<int>(f.cwaBearingMethod));
    FillCombo(IDC_CWA_DLAG, kLagList, f.cwaDLagLevel);
    FillCombo(IDC_CWA_PDIST_LAG, kLagList, f.cwaPDistLevel);
    FillCombo(IDC_CWA_PTIME_LAG, kLagList, f.cwaPTimeLevel);
    FillCombo(IDC_CWA_PBEARING_LAG, kLagList, f.cwaPBearingLevel);
    FillCombo(IDC_KNOX_METHOD, kClosenessList, static_cast<int>(f.knoxCloseMethod));
    FillCombo(IDC_KNOX_DIST_UNIT, kDistanceUnitList, static_cast<int>(f.knoxCloseDistUnit));
    FillCombo(IDC_KNOX_TIME_UNIT, kTimeUnitList, static_cast<int>(f.knoxCloseTimeUnit));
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
    ExchangeFields(dx, CSpaceTimeSettings::Fields(), m_fields);
}

bool CSpaceTimeDlg::LoadParameters(const std::string& file)
{
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    LoadFields(*this, file, CSpaceTimeSettings::Fields(), m_fields);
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
    return SaveFields(*this, file, CSpaceTimeSettings::Fields(), m_fields);
}

void CSpaceTimeDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool primaryDirection, bool, bool)
{
    m_bAvailable = primaryX && primaryY && m_bPrimaryTime && !primaryDirection;
    m_bAvailabilityKnown = true;
    ApplyAvailability();
    if (IsWindow()) {
        for (unsigned id : kStartBoxes)
            EnableItem(static_cast<int>(id), m_bAvailable);
        const CSpaceTimeSettings& f = m_fields;
        CheckDlgButton(IDC_CWA_DIAGNOSTICS, f.correlatedWalk ? 1 : 0);
        CheckDlgButton(IDC_CWA_PREDICTION, f.correlatedWalkPrediction ? 1 : 0);
        CheckDlgButton(IDC_CWA_CORRELOGRAM, f.correlatedWalkCorrelogram ? 1 : 0);
        CheckDlgButton(IDC_KNOX_INDEX, f.knoxIndex ? 1 : 0);
        CheckDlgButton(IDC_MANTEL_INDEX, f.mantelIndex ? 1 : 0);
        CheckDlgButton(IDC_STMA, f.spatialTemporalAverage ? 1 : 0);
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
    CSpaceTimeSettings& f = m_fields;
    f.correlatedWalk = f.correlatedWalkCorrelogram = f.correlatedWalkPrediction = false;
    f.knoxIndex = f.mantelIndex = f.spatialTemporalAverage = false;
}

void CSpaceTimeDlg::ReadSwitches()
{
    if (!IsWindow())
        return;
    CSpaceTimeSettings& f = m_fields;
    f.correlatedWalk = IsDlgButtonChecked(IDC_CWA_DIAGNOSTICS);
    f.correlatedWalkPrediction = IsDlgButtonChecked(IDC_CWA_PREDICTION);
    f.correlatedWalkCorrelogram = IsDlgButtonChecked(IDC_CWA_CORRELOGRAM);
    f.knoxIndex = IsDlgButtonChecked(IDC_KNOX_INDEX);
    f.mantelIndex = IsDlgButtonChecked(IDC_MANTEL_INDEX);
    f.spatialTemporalAverage = IsDlgButtonChecked(IDC_STMA);
    f.knoxCloseMethod = static_cast<Closeness>(std::max(0, ComboGetCurSel(IDC_KNOX_METHOD)));
}

void CSpaceTimeDlg::OnDiagnostics()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    EnableItem(IDC_CWA_DLAG, m_fields.correlatedWalk);
    EnableItem(IDC_CWA_SAVE_DIAGNOSTICS, m_fields.correlatedWalk);
}

void CSpaceTimeDlg::OnPrediction()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    for (unsigned id : {IDC_CWA_DIST_METHOD, IDC_CWA_TIME_METHOD, IDC_CWA_BEARING_METHOD, IDC_CWA_PDIST_LAG,
                        IDC_CWA_PTIME_LAG, IDC_CWA_PBEARING_LAG, IDC_CWA_SAVE_PREDICTION})
        EnableItem(static_cast<int>(id), m_fields.correlatedWalkPrediction);
}

void CSpaceTimeDlg::OnCorrelogram()
{
    ReadSwitches();
    if (IsWindow())
        EnableItem(IDC_CWA_SAVE_CORRELOGRAM, m_fields.correlatedWalkCorrelogram);
}

void CSpaceTimeDlg::OnKnox()
{
    ReadSwitches();
    if (IsWindow())
        EnableItem(IDC_KNOX_METHOD, m_fields.knoxIndex);
    OnCloseness();
}

void CSpaceTimeDlg::OnCloseness()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    const bool custom = m_fields.knoxIndex && m_fields.knoxCloseMethod == Closeness::Custom;
    for (unsigned id : {IDC_KNOX_DIST, IDC_KNOX_TIME, IDC_KNOX_DIST_UNIT, IDC_KNOX_TIME_UNIT})
        EnableItem(static_cast<int>(id), custom);
    EnableItem(IDC_KNOX_SIMULATIONS, m_fields.knoxIndex);
}

void CSpaceTimeDlg::OnMantel()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    EnableItem(IDC_MANTEL_SIMULATIONS, m_fields.mantelIndex);
    EnableItem(IDC_MANTEL_ADJ, m_fields.mantelIndex);
}

void CSpaceTimeDlg::OnAverage()
{
    ReadSwitches();
    if (!IsWindow())
        return;
    for (unsigned id : {IDC_STMA_SPAN, IDC_STMA_SAVE, IDC_STMA_SAVE_PATH})
        EnableItem(static_cast<int>(id), m_fields.spatialTemporalAverage);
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
    auto s = std::make_shared<CSpaceTimeSettings>(m_fields);
    // What the data-setup pages declare now (the page may not have been
    // shown since they changed).
    RecomputeDataFlags();
    s->available = m_bPrimaryX && m_bPrimaryY && m_bPrimaryTime && !m_bPrimaryDirection;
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
    page.create = [](CPageOwner* owner) { return std::make_unique<CSpaceTimeDlg>(owner); };
    page.rows = SpaceTimeRows();
    return page;
}
