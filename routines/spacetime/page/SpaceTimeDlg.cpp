/*
 * Builds the space-time page: its control layout, its enabling rules, and the settings record a
 * run receives. Creating the page registers the layout and hands the rules to the base class, and
 * OnInitDialog then fills the lists from the stored fields and applies those rules. The output
 * selectors are loaded and saved beside the fields in one fixed order. When a run is prepared, the
 * fields are copied, the data flags are refreshed, and the chosen outputs are added to the copy.
 */
#include "routines/spacetime/page/SpaceTimeDlg.h"

#include <iterator>

#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
// One row per output selector, tying a settings prefix to the button that opens it. Rows are
// addressed by position, so moving one also means checking kSelectorOrder and the selector indices
// used in MakeRunSettings. The array has a fixed size: an extra row fails to compile, but a
// forgotten one is silently filled with nulls and zeros.
const CSelectorSpec kSelectors[CSpaceTimeDlg::SELECTOR_COUNT] = {
    {CSpaceTimeSettings::kCorrelogramOutputPrefix, "Correlated walk analysis -- Correlogram", 128,
        IDC_CWA_SAVE_CORRELOGRAM},
    {CSpaceTimeSettings::kDiagnosticsOutputPrefix, "Correlated walk analysis -- Diagnostics", 30,
        IDC_CWA_SAVE_DIAGNOSTICS},
    {CSpaceTimeSettings::kPredictionOutputPrefix, "Correlated walk analysis -- Predictions", 30,
        IDC_CWA_SAVE_PREDICTION},
    {CSpaceTimeSettings::kMovingAverageOutputPrefix, nullptr, 128, IDC_STMA_SAVE},
    {CSpaceTimeSettings::kMovingAveragePathPrefix, "Spatial-temporal moving average", 30, IDC_STMA_SAVE_PATH},
};

// Selectors are loaded and saved in table order.
const int kSelectorOrder[] = {0, 1, 2, 3, 4};
// Checks only the length; a repeated or skipped index would still compile.
static_assert(std::size(kSelectorOrder) == CSpaceTimeDlg::SELECTOR_COUNT);

// Both EnablingRules and the constructor walk this list, so a switch added here gets its data rule
// and its reapply wiring together.
const int kStartBoxes[]
    = {IDC_CWA_DIAGNOSTICS, IDC_CWA_PREDICTION, IDC_CWA_CORRELOGRAM, IDC_KNOX_INDEX, IDC_MANTEL_INDEX, IDC_STMA};

// In this and the following lists nullptr marks the end. OnInitDialog passes the stored enumerator
// as an int beside the list, so the entries must stay in the order of the enum's values.
const char* const kMethodList[] = {"Mean", "Median", "Regression", nullptr};
const char* const kLagList[] = {"1", "2", "3", "4", "5", "6", "7", nullptr};
// Seven lags plus the closing nullptr make 8 entries, so this holds only while kLagLevels is 7.
static_assert(std::size(kLagList) == kLagLevels + 1, "one entry per lag level");
const char* const kClosenessList[] = {"mean", "median", "custom", nullptr};
const char* const kDistanceUnitList[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kTimeUnitList[] = {"Hours", "Days", "Weeks", "Months", "Years", nullptr};

// The layout callback captures nothing, so it stays valid however long the registry keeps it.
void RegisterSpaceTimeTemplate()
{
    RegisterPageTemplate(IDD_SPACETIME, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Correlated walk analysis");
        b.Row({ctl::Check(IDC_CWA_CORRELOGRAM, "Correlogram"),
            ctl::Button(IDC_CWA_SAVE_CORRELOGRAM, "Save output to...")});
        b.Row({ctl::Check(IDC_CWA_DIAGNOSTICS, "Regression diagnostics"), ctl::Label("Lag:"), ctl::Combo(IDC_CWA_DLAG),
            ctl::Button(IDC_CWA_SAVE_DIAGNOSTICS, "Save output to..."),
            ctl::Check(IDC_CWA_INCLUDE_COVAR, "Include co-variates")});
        b.Row(
            {ctl::Check(IDC_CWA_PREDICTION, "Prediction"), ctl::Button(IDC_CWA_SAVE_PREDICTION, "Save output to...")});
        // Twelve controls in fours give one line each for distance, time and bearing: method
        // label, method list, lag label, lag list. A control added alone would shift all those
        // after it.
        b.Grid(4,
            {ctl::Label("Distance method:"), ctl::Combo(IDC_CWA_DIST_METHOD), ctl::Label("Lag:"),
                ctl::Combo(IDC_CWA_PDIST_LAG), ctl::Label("Time method:"), ctl::Combo(IDC_CWA_TIME_METHOD),
                ctl::Label("Lag:"), ctl::Combo(IDC_CWA_PTIME_LAG), ctl::Label("Bearing method:"),
                ctl::Combo(IDC_CWA_BEARING_METHOD), ctl::Label("Lag:"), ctl::Combo(IDC_CWA_PBEARING_LAG)});
        b.End();
        b.BeginGroup(-1, "Knox index");
        b.Row({ctl::Check(IDC_KNOX_INDEX, "Knox index"), ctl::Label("Closeness method:"), ctl::Combo(IDC_KNOX_METHOD),
            ctl::Label("Simulation runs:"), ctl::Edit(IDC_KNOX_SIMULATIONS)});
        b.Grid(4,
            {ctl::Label("\"Close\" distance:"), ctl::Edit(IDC_KNOX_DIST), ctl::Label("Unit:"),
                ctl::Combo(IDC_KNOX_DIST_UNIT), ctl::Label("\"Close\" time:"), ctl::Edit(IDC_KNOX_TIME),
                ctl::Label("Unit:"), ctl::Combo(IDC_KNOX_TIME_UNIT)});
        b.End();
        b.BeginGroup(-1, "Mantel index");
        b.Row({ctl::Check(IDC_MANTEL_INDEX, "Mantel index"), ctl::Label("Simulation runs:"),
            ctl::Edit(IDC_MANTEL_SIMULATIONS), ctl::Check(IDC_MANTEL_ADJ, "Adjust for small time/distances")});
        b.End();
        b.BeginGroup(-1, "Spatial-temporal moving average");
        b.Row({ctl::Check(IDC_STMA, "Spatial-temporal moving average"), ctl::Label("Span:"), ctl::Edit(IDC_STMA_SPAN),
            ctl::Label("observations"), ctl::Button(IDC_STMA_SAVE, "Save output to..."),
            ctl::Button(IDC_STMA_SAVE_PATH, "Save path")});
        b.End();
    });
}
} // namespace

const char* const CSpaceTimeDlg::kCaption = "Space-time analysis";

// The six switches need X, Y and Time and no Direction (the primary file
// assigns no X or Y with one); each one's options wait for its tick, Knox's
// "close" distance and time for the custom closeness.
CRecordPage<CSpaceTimeSettings>::Rules CSpaceTimeDlg::EnablingRules()
{
    using S = CSpaceTimeSettings;
    // Turns a pointer to a bool field into a rule condition. The field is read from the record
    // passed at each evaluation, so the rule follows later changes instead of freezing the value
    // at construction.
    const auto on = [](bool S::*member) { return [member](const S& s, const CPageData&) { return s.*member; }; };
    Rules rules;
    for (int id : kStartBoxes)
        rules.push_back(TickNeeds<S>(id, Available));
    for (int id : {IDC_CWA_DLAG, IDC_CWA_SAVE_DIAGNOSTICS})
        rules.push_back(EnableWhen<S>(id, on(&S::correlatedWalk)));
    for (int id : {IDC_CWA_DIST_METHOD, IDC_CWA_TIME_METHOD, IDC_CWA_BEARING_METHOD, IDC_CWA_PDIST_LAG,
             IDC_CWA_PTIME_LAG, IDC_CWA_PBEARING_LAG, IDC_CWA_SAVE_PREDICTION})
        rules.push_back(EnableWhen<S>(id, on(&S::correlatedWalkPrediction)));
    rules.push_back(EnableWhen<S>(IDC_CWA_SAVE_CORRELOGRAM, on(&S::correlatedWalkCorrelogram)));
    for (int id : {IDC_KNOX_METHOD, IDC_KNOX_SIMULATIONS})
        rules.push_back(EnableWhen<S>(id, on(&S::knoxIndex)));
    // Both conditions must hold: with Knox ticked and "median" chosen, these four controls stay
    // disabled, and choosing "custom" without the tick does not enable them either.
    for (int id : {IDC_KNOX_DIST, IDC_KNOX_TIME, IDC_KNOX_DIST_UNIT, IDC_KNOX_TIME_UNIT})
        rules.push_back(EnableWhen<S>(
            id, [](const S& s, const CPageData&) { return s.knoxIndex && s.knoxCloseMethod == Closeness::Custom; }));
    for (int id : {IDC_MANTEL_SIMULATIONS, IDC_MANTEL_ADJ})
        rules.push_back(EnableWhen<S>(id, on(&S::mantelIndex)));
    for (int id : {IDC_STMA_SPAN, IDC_STMA_SAVE, IDC_STMA_SAVE_PATH})
        rules.push_back(EnableWhen<S>(id, on(&S::spatialTemporalAverage)));
    return rules;
}

// EnablingRules is evaluated as a base-class argument, before any member of the page exists, so it
// must not depend on the page's state.
CSpaceTimeDlg::CSpaceTimeDlg(CPageOwner* owner)
    : CRecordPage(IDD_SPACETIME, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    m_saveNeedsValidControls = true;
    RegisterSpaceTimeTemplate();
    for (int id : kStartBoxes)
        ReapplyTaking(id);
    // The closeness list takes part in the rules for the "close" distance and time as well as the
    // Knox tick does, so a new selection must also reapply them.
    ReapplyTaking(IDC_KNOX_METHOD, 0, CBN_SELCHANGE);
}

CSpaceTimeDlg::~CSpaceTimeDlg() = default;

// The lists are filled before UpdateData(false) moves the record into the controls, and enabling
// comes last so that it works on a page already filled.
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
    // The template still creates this check box; it is only hidden here.
    ShowItem(IDC_CWA_INCLUDE_COVAR, false);
    UpdateData(false);
    // Nothing starts until the data are known.
    ApplyEnabling();
    return true;
}

// Uses the same order array as SaveFirst; the two must stay in step for each selector to get back
// its own entry.
bool CSpaceTimeDlg::LoadFirst(const std::string& file)
{
    return m_selectors.Load(file, kSelectorOrder);
}

bool CSpaceTimeDlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder);
}

void CSpaceTimeDlg::AfterLoad()
{
    // Before the page was shown it does not know the data (it is told
    // whenever it is shown).
    if (IsDataDeclared())
        DropTicksWithoutTheirData();
}

// Replaces whatever the caller's string held.
void CSpaceTimeDlg::GetDdeItemHelp(std::string& text)
{
    text = "    Not available\n";
}

// The run gets its own copy of the record, so later edits to the page's fields do not alter the
// copied values.
std::shared_ptr<const CRoutineSettings> CSpaceTimeDlg::MakeRunSettings(const CRunContext& context)
{
    auto s = std::make_shared<CSpaceTimeSettings>(m_fields);
    // What the data-setup pages declare now (the page may not have been
    // shown since they changed).
    RecomputeDataFlags();
    // Must follow RecomputeDataFlags, which refreshes the flags read here. X, Y and Time together
    // give true; adding a Direction turns it false.
    s->available = m_bPrimaryX && m_bPrimaryY && m_bPrimaryTime && !m_bPrimaryDirection;
    s->walkPredictionOut = m_selectors.Selection(WALK_PRED_OUT, context);
    s->correlogramOut = m_selectors.Selection(CGRAM_OUT, context);
    s->averageOut = m_selectors.Selection(STMA_OUT, context);
    s->averagePathOut = m_selectors.Selection(STMA_PATH_OUT, context);
    return s;
}

// The page object is made only when create is called, and its constructor registers the template
// that templateId names.
CPageRegistration CSpaceTimeDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPACETIME;
    page.create = [](CPageOwner* owner) { return std::make_unique<CSpaceTimeDlg>(owner); };
    page.rows = SpaceTimeRows();
    return page;
}
