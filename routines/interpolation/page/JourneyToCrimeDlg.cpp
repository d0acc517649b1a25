/*
 * Builds the settings page for a journey-to-crime estimate, a distance-decay calibration and
 * crime-trip drawing, and turns its state into the record a routine runs with. The inherited
 * m_fields holds the page's own values: the exchange moves them to and from the controls, handlers
 * edit them, and the enabling rules read them. Output choices, data files and kernel parameters
 * live in child dialogs instead, which the page owns and opens modally. A handler that changes a
 * value the rules depend on has to apply the rules again, or controls keep a stale state.
 * Calibration runs from its own dialog, while the estimate and the trips receive their input
 * through MakeRunSettings.
 */
#include "routines/interpolation/page/JourneyToCrimeDlg.h"

#include <algorithm>

#include "routines/interpolation/InterpolationRoutines.h"
#include "platform/ui/CommonDialogs.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/page/JtcCalibrationDlg.h"
#include "routines/common/page/JtcGraphDlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"

namespace {

// Parallel to each other and to m_fields.labels: index i means the same parameter in all three, so
// they must be reordered together.
const unsigned kParams[4] = {IDC_JTC_PARAM1, IDC_JTC_PARAM2, IDC_JTC_PARAM3, IDC_JTC_PARAM4};
const unsigned kLabels[4] = {IDC_JTC_LABEL1, IDC_JTC_LABEL2, IDC_JTC_LABEL3, IDC_JTC_LABEL4};
void RegisterJourneyToCrimeTemplate()
{
    RegisterPageTemplate(IDD_JOURNEY_TO_CRIME, [](CTemplateBuilder& b) {
        b.BeginRow();
        b.Check(IDC_CALC_JTC, "Journey-to-crime estimation (Jtc)");
        b.Combo(IDC_JTC_FILE);
        b.Stretch();
        b.Button(IDC_JTC_SAVE, "Save output to...");
        b.End();
        b.Row({ctl::Radio(IDC_JTC_FORMULA, "Use mathematical formula", true), ctl::Combo(IDC_JTC_FUNCTION),
            ctl::Label("Distance units:"), ctl::Combo(IDC_JTC_UNIT)});
        b.BeginGrid(4);
        for (int i = 0; i < 4; ++i) {
            // The label starts blank because its wording depends on the decay function chosen at
            // run time.
            b.Label("", static_cast<int>(kLabels[i]));
            b.Edit(static_cast<int>(kParams[i]));
        }
        b.End();
        b.BeginRow();
        b.Radio(IDC_JTC_CALIBRATED, "Use already-calibrated distance function");
        b.Edit(IDC_JTC_CALIBRATION_FILE);
        b.Button(IDC_JTC_BROWSE, "Browse");
        b.Button(IDC_JTC_GRAPH, "Graph");
        b.End();
        b.GroupRow("Calibrate distance function",
            {ctl::Button(IDC_JTC_SELECT_CALIBRATION_DATA, "Select data file for calibration"),
                ctl::Button(IDC_JTC_CALIBRATION_OUTPUT, "Select output file"),
                ctl::Button(IDC_JTC_KERNEL_PARAMS, "Select kernel parameters"),
                ctl::Button(IDC_JTC_CALIBRATE, "Calibrate!")});
        b.Row({ctl::Check(IDC_DRAW_CRIME_TRIP, "Draw crime trips"), ctl::Button(IDC_JTC_TRIP_DATA, "Select data file"),
            ctl::Button(IDC_JTC_TRIP_OUTPUT, "Save output to")});
    });
}

} // namespace

const char* const CJourneyToCrimeDlg::kCaption = "Journey-to-Crime";

// The estimate needs the grid and a file with X and Y, the crime trips the
// primary file's X and Y; the estimate's options wait for its tick, the
// formula's and the calibrated curve's for their choice (a parameter
// without a label for none), the graph for a calibration file, the trips'
// buttons for their tick.
CRecordPage<CJourneyToCrimeSettings>::Rules CJourneyToCrimeDlg::EnablingRules()
{
    using S = CJourneyToCrimeSettings;
    const auto on = Ticked(&S::calcJtc);
    // Takes the record alone, unlike the next condition, so the rules below wrap it in a lambda
    // with the two arguments EnableWhen passes.
    const auto formula = [](const S& s) { return s.calcJtc && s.method == DecayMethod::Formula; };
    const auto calibrated
        = [](const S& s, const CPageData&) { return s.calcJtc && s.method == DecayMethod::Calibrated; };
    const auto trips = Ticked(&S::drawCrimeTrip);
    Rules rules {
        TickNeeds<S>(
            IDC_CALC_JTC, [](const CPageData& d) { return (d.primaryXY || d.secondaryXY) && d.referenceGrid; }),
        EnableWhen<S>(IDC_JTC_CALIBRATION_FILE, calibrated),
        EnableWhen<S>(IDC_JTC_BROWSE, calibrated),
        EnableWhen<S>(IDC_JTC_GRAPH,
            [calibrated](const S& s, const CPageData& d) { return calibrated(s, d) && !s.calibrationFile.empty(); }),
        TickNeeds<S>(IDC_DRAW_CRIME_TRIP, [](const CPageData& d) { return d.primaryXY; }),
        EnableWhen<S>(IDC_JTC_TRIP_DATA, trips),
        EnableWhen<S>(IDC_JTC_TRIP_OUTPUT, trips),
    };
    for (int id : {IDC_JTC_SAVE, IDC_JTC_FORMULA, IDC_JTC_CALIBRATED, IDC_JTC_FILE})
        rules.push_back(EnableWhen<S>(id, on));
    for (int id : {IDC_JTC_FUNCTION, IDC_JTC_UNIT})
        rules.push_back(EnableWhen<S>(id, [formula](const S& s, const CPageData&) { return formula(s); }));
    // Adds eight rules, an edit and its label for each parameter. The index is captured by value
    // because the rules run long after the loop ends. If labels[2] is empty, IDC_JTC_PARAM3 and
    // IDC_JTC_LABEL3 stay disabled even with the formula chosen.
    for (std::size_t i = 0; i < 4; ++i)
        for (int id : {static_cast<int>(kParams[i]), static_cast<int>(kLabels[i])})
            rules.push_back(EnableWhen<S>(
                id, [formula, i](const S& s, const CPageData&) { return formula(s) && !s.labels[i].empty(); }));
    return rules;
}

// The child dialogs are created before any command is mapped, because the handlers dereference
// them without a check.
CJourneyToCrimeDlg::CJourneyToCrimeDlg(CPageOwner* owner)
    : CRecordPage(IDD_JOURNEY_TO_CRIME, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    m_askGridWhenShown = true;
    RegisterJourneyToCrimeTemplate();
    m_fields.param1 = 0.0;
    m_fields.param2 = 0.0;
    m_fields.param3 = -1.0;
    m_fields.param4 = 1.0;
    m_output = MakeOutputSelector(this, 382, "Journey to Crime");
    m_calibrationOutput = MakeOutputSelector(this, 129, "Calibration output");
    m_tripOutput = MakeOutputSelector(this, 30, "Crime trips");
    m_calibrationData = std::make_unique<CJtcSelectDataDlg>(this);
    m_tripData = std::make_unique<CODSelectDataDlg>(this);
    m_kernelParams = std::make_unique<CDecayKernelDlg>(DecayKernelForm(), this);
    // The first function's labels and parameters from the start: a page
    // shown for the first time then shows a usable formula, and one shown
    // after a load keeps what was loaded.
    ChooseFunction(static_cast<int>(m_fields.function));
    // The ticks and radio buttons the enabling conditions read. The calibration file name, which
    // the graph's rule also reads, has its own handler below.
    for (int id : {IDC_CALC_JTC, IDC_JTC_FORMULA, IDC_JTC_CALIBRATED, IDC_DRAW_CRIME_TRIP})
        ReapplyOn(id);
    MapCommand(IDC_JTC_FUNCTION, CBN_SELCHANGE, [this] { OnFunction(); });
    // Entry 0 is the primary file; anything else the list reports counts as the secondary.
    MapCommand(IDC_JTC_FILE, CBN_SELCHANGE, [this] { m_fields.locPrimary = ComboGetCurSel(IDC_JTC_FILE) == 0; });
    MapCommand(IDC_JTC_SAVE, BN_CLICKED, [this] { OnSave(); });
    MapCommand(IDC_JTC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    // The graph waits for a calibration file's name as it is typed.
    MapCommand(IDC_JTC_CALIBRATION_FILE, EN_CHANGE, [this] {
        m_fields.calibrationFile = GetDlgItemText(IDC_JTC_CALIBRATION_FILE);
        ApplyEnabling();
    });
    MapCommand(IDC_JTC_GRAPH, BN_CLICKED, [this] { OnGraph(); });
    MapCommand(IDC_JTC_SELECT_CALIBRATION_DATA, BN_CLICKED, [this] { OnSelectCalibrationData(); });
    MapCommand(IDC_JTC_KERNEL_PARAMS, BN_CLICKED, [this] { m_kernelParams->DoModal(); });
    MapCommand(IDC_JTC_CALIBRATION_OUTPUT, BN_CLICKED, [this] { OnCalibrationOutput(); });
    MapCommand(IDC_JTC_CALIBRATE, BN_CLICKED, [this] { OnCalibrate(); });
    MapCommand(IDC_JTC_TRIP_DATA, BN_CLICKED, [this] { m_tripData->DoModal(); });
    MapCommand(IDC_JTC_TRIP_OUTPUT, BN_CLICKED, [this] { OnTripOutput(); });
}

// Defined here and not in the header, which only forward-declares CJtcSelectDataDlg and
// CODSelectDataDlg: the unique_ptr members need the complete types to delete them.
CJourneyToCrimeDlg::~CJourneyToCrimeDlg() = default;

bool CJourneyToCrimeDlg::AskGridDefined() const
{
    // Without an owner the grid counts as undefined.
    return GetOwner() && GetOwner()->IsReferenceGridDefined();
}

// The lists are filled before UpdateData(false), since the exchange selects an entry of the file
// list and needs the entries to be there.
bool CJourneyToCrimeDlg::OnInitDialog()
{
    // A page shown for the first time shows the settings it holds (loaded
    // from a parameter file or the defaults) and changes none of them.
    FillCombo(IDC_JTC_FUNCTION, GetDecayFunctionNames(), static_cast<int>(m_fields.function));
    // The order is fixed: the selection handler and DoDataExchange both take 0 for the primary
    // file and 1 for the secondary.
    const char* entries[] = {m_fields.primaryName.c_str(), m_fields.secondaryName.c_str(), nullptr};
    FillCombo(IDC_JTC_FILE, entries, m_fields.locPrimary ? 0 : 1);
    FillCombo(IDC_JTC_UNIT, GetJtcUnitNames(), static_cast<int>(m_fields.unit));
    const bool result = CChildDlg::OnInitDialog();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

// Replaces the function, its four labels and its four parameters together, so parameter values
// typed earlier are lost. An index outside the list is clamped: -1, for no selection, becomes 0.
// Only the record changes; the caller shows it and reapplies the rules, which depend on the
// labels.
void CJourneyToCrimeDlg::ChooseFunction(int index)
{
    index = std::clamp(index, 0, kDecayFunctionCount - 1);
    m_fields.function = static_cast<DecayFunctionType>(index);
    // Labels are stored from 0 but asked for from 1, so labels[0] receives the label of parameter
    // 1.
    for (int i = 0; i < 4; ++i)
        m_fields.labels[i] = GetDecayParameterLabel(index, i + 1);
    const double* defaults = DecayFunctionDefaults(index);
    m_fields.param1 = defaults[0];
    m_fields.param2 = defaults[1];
    m_fields.param3 = defaults[2];
    m_fields.param4 = defaults[3];
}

void CJourneyToCrimeDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    CJourneyToCrimeSettings& f = m_fields;
    ExchangeFields(dx, CJourneyToCrimeSettings::Fields(), f);
    // The linear slope falls with distance.
    if (f.function == DecayFunctionType::Linear && f.param2 > 0.0) {
        // A typed slope of 0.5 becomes -0.5, and the edit is rewritten as "-0.500000" to match the
        // record. Zero and negative slopes pass unchanged.
        f.param2 = -f.param2;
        if (dx->m_bSaveAndValidate)
            SetDlgItemText(IDC_JTC_PARAM2, std::to_string(f.param2));
    }
    // The file list's entry follows the record (its entries are the saved
    // names).
    if (!dx->m_bSaveAndValidate)
        ComboSetCurSel(IDC_JTC_FILE, f.locPrimary ? 0 : 1);
}

// Sets the three calibration buttons that have no entry in EnablingRules. It runs after the rules
// are applied and after either calibration dialog closes. It does not look at the estimate's tick,
// so a calibration can be prepared with the estimate off.
void CJourneyToCrimeDlg::UpdateCalibrationControls()
{
    if (!IsWindow())
        return;
    const bool data = m_calibrationData->AllVariablesChosen();
    const int type = m_calibrationOutput->GetFormatCode();
    // An output counts only with a file name and format code 1 or 128. With the variables chosen
    // and a named file of code 1, all three buttons are enabled; with another code, such as 2,
    // only the output button is.
    const bool output = !m_calibrationOutput->GetFileName().empty() && (type == 1 || type == 128);
    EnableItem(IDC_JTC_CALIBRATION_OUTPUT, data);
    EnableItem(IDC_JTC_KERNEL_PARAMS, data && output);
    EnableItem(IDC_JTC_CALIBRATE, data && output);
}

// The dialog's result is not looked at: the buttons are judged by what the dialog holds once it
// has closed, however that happened.
void CJourneyToCrimeDlg::OnSelectCalibrationData()
{
    m_calibrationData->DoModal();
    UpdateCalibrationControls();
}

void CJourneyToCrimeDlg::OnCalibrationOutput()
{
    m_calibrationOutput->DoModal();
    UpdateCalibrationControls();
}

// The dialog borrows the page's own objects, which stay owned here and outlive the modal call. The
// button is enabled only once the data and the output are chosen.
void CJourneyToCrimeDlg::OnCalibrate()
{
    CJtcCalibrationDlg dialog(m_calibrationData.get(), m_kernelParams.get(), m_calibrationOutput.get(), this);
    dialog.DoModal();
}

void CJourneyToCrimeDlg::OnGraph()
{
    // Takes what is typed into the record first, so the graph loads the file named on screen.
    // Without a window the record's name is used as it stands.
    if (IsWindow())
        UpdateData(true);
    CJtcGraphDlg graph(this);
    if (graph.Load(m_fields.calibrationFile, 0, "Likelihood"))
        graph.DoModal();
}

void CJourneyToCrimeDlg::OnTripOutput()
{
    // Asked at each opening, so the selector follows the owner's current coordinate system; with
    // no owner KML is off.
    m_tripOutput->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_tripOutput->DoModal();
}

// The order matters. The controls are read first so that edits elsewhere on the page survive the
// redraw; reading them after ChooseFunction would overwrite the new defaults with the old texts.
// The rules come last because the new labels decide which parameters are enabled.
void CJourneyToCrimeDlg::OnFunction()
{
    UpdateData(true);
    ChooseFunction(ComboGetCurSel(IDC_JTC_FUNCTION));
    UpdateData(false);
    ApplyEnabling();
}

void CJourneyToCrimeDlg::OnSave()
{
    CPageOwner* owner = GetOwner();
    // The grid is handed over before the selector opens and again on each opening, since it
    // belongs to the owner and may have changed in between.
    m_output->SetReferenceGrid(owner ? owner->GetReferenceGrid() : nullptr);
    m_output->EnableKml(owner && owner->HasSphericalCoordinates());
    m_output->DoModal();
}

void CJourneyToCrimeDlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    request.mustExist = true;
    std::string path;
    // Cancelling leaves both the record and the edit as they were.
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.calibrationFile = path;
        SetDlgItemText(IDC_JTC_CALIBRATION_FILE, path);
    }
}

// The prefixes keep apart the keys of the three output selectors, which share one class. Changing
// a prefix or the order changes how parameter files are laid out.
std::vector<CPageBlock> CJourneyToCrimeDlg::Blocks()
{
    using S = CJourneyToCrimeSettings;
    return {{*m_output, S::kOutputPrefix}, {*m_calibrationOutput, S::kCalibrationOutputPrefix},
        {*m_tripOutput, S::kTripOutputPrefix}, {*m_calibrationData, S::kCalibrationDataPrefix},
        {*m_tripData, S::kTripDataPrefix}, {*m_kernelParams, S::kKernelParamsPrefix}};
}

// Starts from a copy of the record, so later edits on the page do not reach a run already
// prepared. What the record does not hold is then added from the owner and the child dialogs. The
// crime-trip part is filled whether or not its box is ticked, and the calibration's dialogs are
// left out.
std::shared_ptr<const CRoutineSettings> CJourneyToCrimeDlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CJourneyToCrimeSettings>(m_fields);
    settings->referenceDefined = AskGridDefined();
    settings->output = m_output->GetRunSelection(context);
    CCrimeTripSettings& trips = settings->crimeTrips;
    trips.output = m_tripOutput->GetRunSelection(context);
    trips.pairs = *m_tripData->BuildDataSource();
    trips.coordinateIndex = m_tripData->Fields().coordinateIndex;
    trips.unitIndex = m_tripData->Fields().unitIndex;
    trips.originIdFile = m_tripData->m_strOriginIdFile;
    trips.originIdColumn = m_tripData->m_strOriginIdColumn;
    trips.destIdFile = m_tripData->m_strDestIdFile;
    trips.destIdColumn = m_tripData->m_strDestIdColumn;
    return settings;
}

// Describes the page without creating it: the dialog is built only when create is called with an
// owner. The crime-trip class arrives by value and is moved into the rows, so it must not be used
// here afterwards.
CPageRegistration CJourneyToCrimeDlg::Registration(CRoutineClass drawCrimeTrips)
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_JOURNEY_TO_CRIME;
    page.create = [](CPageOwner* owner) { return std::make_unique<CJourneyToCrimeDlg>(owner); };
    page.rows = JourneyToCrimeRows(std::move(drawCrimeTrips));
    return page;
}
