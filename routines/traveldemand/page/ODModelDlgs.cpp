/*
 * Builds the two trip-distribution pages and gathers their values into one record for a run. On
 * the setup page, choosing a zone file reads its table, picks default columns and refills the
 * combos; the column names are kept beside the indexes for the run. The model page owns four
 * output selectors and starts its run record from its own fields, lets the setup page write its
 * part through CODModelSetupLink, then adds the selectors' choices. The enabling rules read
 * m_fields and not the controls, so handlers take the controls with UpdateData(true) before they
 * call ApplyEnabling.
 */
#include "routines/traveldemand/page/ODModelDlgs.h"

#include <algorithm>

#include "app/shell/FieldExchange.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/ODModelRoutines.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CODModelSettings;


void RegisterSetupTemplate()
{
    RegisterPageTemplate(IDD_SETUP_OD_MODEL, [](CTemplateBuilder& b) {
        b.Label("Setup for origin-destination model");
        b.Grid(6,
            {ctl::Label("Predicted origin file:"), ctl::Combo(IDC_SOD_ORIGIN_FILE), ctl::Label("Orig_Variable:"),
                ctl::Combo(IDC_SOD_ORIGIN_VAR), ctl::Label("Orig_ID:"), ctl::Combo(IDC_SOD_ORIGIN_ID),
                ctl::Label("Predicted destination file:"), ctl::Combo(IDC_SOD_DEST_FILE), ctl::Label("Dest_Variable:"),
                ctl::Combo(IDC_SOD_DEST_VAR), ctl::Label("Dest_ID:"), ctl::Combo(IDC_SOD_DEST_ID)});
        b.Row({ctl::Label("Exponents:"), ctl::Label("Origins:"), ctl::Edit(IDC_SOD_ORIGIN_EXP),
            ctl::Label("Destinations:"), ctl::Edit(IDC_SOD_DEST_EXP)});
        b.BeginRow();
        b.Radio(IDC_SOD_CALIBRATED, "Use already-calibrated impedance function", true);
        b.Edit(IDC_SOD_CALIBRATION_FILE);
        b.Button(IDC_SOD_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Radio(IDC_SOD_FORMULA, "Use mathematical formula"), ctl::Label("Distribution:"),
            ctl::Combo(IDC_SOD_DISTRIBUTION), ctl::Label("Distance unit:", IDC_SOD_DISTANCE_UNIT_LABEL),
            ctl::Combo(IDC_SOD_DISTANCE_UNIT)});
        b.BeginGrid(4);
        // The four label and edit pairs use consecutive ids, so k = 2 gives IDC_SOD_LABEL1 + 2 and
        // IDC_SOD_PARAM1 + 2. EnablingRules counts the same way, so the ids must stay in sequence.
        // The captions start blank because their text depends on the distribution chosen.
        for (int k = 0; k < 4; ++k) {
            b.Label("", IDC_SOD_LABEL1 + k);
            b.Edit(IDC_SOD_PARAM1 + k);
        }
        b.End();
        b.Grid(4,
            {ctl::Label("Assumed impedance for external zone:"), ctl::Edit(IDC_SOD_EXTERNAL), ctl::Label("Units:"),
                ctl::Combo(IDC_SOD_EXTERNAL_UNIT), ctl::Label("Assumed impedance for intra-zonal trips:"),
                ctl::Edit(IDC_SOD_INTRA), ctl::Label("Units:"), ctl::Combo(IDC_SOD_INTRA_UNIT),
                ctl::Label("Minimum number of trips per cell:"), ctl::Edit(IDC_SOD_MINIMUM)});
        // The three constraint radios are IDC_SOD_CONSTRAINT plus 0, 1 and 2; the enabling rules
        // and the click handlers reach them by the same sums.
        b.Row({ctl::Radio(IDC_SOD_CONSTRAINT, "Constrain origins", true),
            ctl::Radio(IDC_SOD_CONSTRAINT + 1, "Constrain destinations"),
            ctl::Radio(IDC_SOD_CONSTRAINT + 2, "Constrain both origins and destinations")});
    });
}

void RegisterModelTemplate()
{
    RegisterPageTemplate(IDD_OD_MODEL, [](CTemplateBuilder& b) {
        b.Row({ctl::Check(IDC_AOD_CALIBRATE, "Calibrate origin-destination model"),
            ctl::Button(IDC_AOD_SAVE_COEFF, "Save modeled coefficients")});
        b.Row({ctl::Check(IDC_AOD_APPLY, "Apply predicted origin-destination model")});
        b.BeginRow();
        b.Label("Modeled coefficients file:");
        b.Edit(IDC_AOD_COEFF_FILE);
        b.Button(IDC_AOD_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Button(IDC_AOD_SAVE_TABLE, "Save predicted origin-destination trips"),
            ctl::Button(IDC_AOD_SAVE_LINKS, "Save links"), ctl::Button(IDC_AOD_SAVE_POINTS, "Save points"),
            ctl::Label("Save top links:"), ctl::Edit(IDC_AOD_LINK_NUM)});
        // The four position radios run from IDC_AOD_MEAN_CENTER to + 3; the last one goes with the
        // X and Y edits, which EnablingRules opens for ExternalZonePlace::Given.
        b.BeginGroup(-1, "Assumed coordinates for external zone:", true);
        b.Radio(IDC_AOD_MEAN_CENTER, "Mean center", true);
        b.Radio(IDC_AOD_MEAN_CENTER + 1, "Lower-left corner");
        b.Radio(IDC_AOD_MEAN_CENTER + 2, "Upper-right corner");
        b.Radio(IDC_AOD_MEAN_CENTER + 3, "Use coordinates");
        b.Label("X:");
        b.Edit(IDC_AOD_EXTERNAL_X);
        b.Label("Y:");
        b.Edit(IDC_AOD_EXTERNAL_Y);
        b.End();
    });
}

} // namespace

// ---------------------------------------------------------------------------
// "Setup origin-destination model"

const char* const CSetupODModelDlg::kCaption = "Setup origin-destination model";

// Every control waits for the primary file's X and Y; the formula's list
// and parameters (those with a label) for the formula, the calibration file
// for the calibrated curve.
CSetupODModelDlg::Rules CSetupODModelDlg::EnablingRules()
{
    // Shared by the distribution list and the parameter rules below, which capture a copy because
    // they are evaluated after this function has returned.
    const auto formula
        = [](const S& s, const CPageData& d) { return d.primaryXY && s.useFormula == DecayForm::Formula; };
    Rules rules {EnableWhen<S>(IDC_SOD_DISTRIBUTION, formula)};
    // A parameter and its caption are enabled together, and only where the distribution names that
    // parameter: with two labels filled, k = 0 and 1 are enabled and 2 and 3 are not. The rules
    // depend on m_fields.labels, so they must be run again after ApplyDistribution.
    for (std::size_t k = 0; k < 4; ++k)
        for (int id : {IDC_SOD_PARAM1 + static_cast<int>(k), IDC_SOD_LABEL1 + static_cast<int>(k)})
            rules.push_back(EnableWhen<S>(
                id, [formula, k](const S& s, const CPageData& d) { return formula(s, d) && !s.labels[k].empty(); }));
    for (int id : {IDC_SOD_CALIBRATION_FILE, IDC_SOD_BROWSE})
        rules.push_back(EnableWhen<S>(
            id, [](const S& s, const CPageData& d) { return d.primaryXY && s.useFormula != DecayForm::Formula; }));
    for (int id : std::initializer_list<int> {IDC_SOD_ORIGIN_FILE, IDC_SOD_ORIGIN_VAR, IDC_SOD_ORIGIN_ID,
             IDC_SOD_DEST_FILE, IDC_SOD_DEST_VAR, IDC_SOD_DEST_ID, IDC_SOD_ORIGIN_EXP, IDC_SOD_DEST_EXP,
             IDC_SOD_CALIBRATED, IDC_SOD_FORMULA, IDC_SOD_EXTERNAL, IDC_SOD_EXTERNAL_UNIT, IDC_SOD_INTRA,
             IDC_SOD_INTRA_UNIT, IDC_SOD_MINIMUM, IDC_SOD_CONSTRAINT, IDC_SOD_CONSTRAINT + 1, IDC_SOD_CONSTRAINT + 2})
        rules.push_back(EnableWhen<S>(id, PrimaryXY<S>));
    return rules;
}

// The base class receives the template's id, the rules and the setup part of the record's fields;
// the body registers the layout under that same id and connects the controls to their handlers.
// Lambdas made in a loop capture the id by value, since the loop variable is gone when a command
// arrives.
CSetupODModelDlg::CSetupODModelDlg(CPageOwner* owner)
    : CRecordPage(IDD_SETUP_OD_MODEL, kCaption, owner, EnablingRules(), S::SetupFields())
{
    m_takeControlsFirst = true;
    RegisterSetupTemplate();
    MapCommand(IDC_SOD_DISTRIBUTION, CBN_SELCHANGE, [this] { OnDistribution(); });
    MapCommand(IDC_SOD_CALIBRATED, BN_CLICKED, [this] { OnImpedanceKind(); });
    MapCommand(IDC_SOD_FORMULA, BN_CLICKED, [this] { OnImpedanceKind(); });
    MapCommand(IDC_SOD_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_SOD_ORIGIN_FILE, CBN_SELCHANGE, [this] { RefreshSide(0); });
    MapCommand(IDC_SOD_DEST_FILE, CBN_SELCHANGE, [this] { RefreshSide(1); });
    for (int id : {IDC_SOD_ORIGIN_VAR, IDC_SOD_ORIGIN_ID, IDC_SOD_DEST_VAR, IDC_SOD_DEST_ID})
        MapCommand(static_cast<unsigned>(id), CBN_SELCHANGE, [this, id] { OnColumnChanged(id); });
    // No enabling rule depends on the constraint, so a click only takes the values and shows them
    // again. If the controls do not validate, nothing is written back and the user's entry stays
    // visible for correction.
    for (int id : std::initializer_list<int> {IDC_SOD_CONSTRAINT, IDC_SOD_CONSTRAINT + 1, IDC_SOD_CONSTRAINT + 2})
        MapCommand(static_cast<unsigned>(id), BN_CLICKED, [this] {
            if (UpdateData(true))
                UpdateData(false);
        });
    for (int id : {IDC_SOD_DISTANCE_UNIT, IDC_SOD_EXTERNAL_UNIT, IDC_SOD_INTRA_UNIT})
        MapCommand(static_cast<unsigned>(id), CBN_SELCHANGE, [this] {
            if (UpdateData(true))
                UpdateData(false);
        });
}

CSetupODModelDlg::~CSetupODModelDlg() = default;

// Fills the fixed lists, then starts from the lognormal distribution and its default parameters,
// whatever m_fields held for them before. The distance unit is likewise set to miles, while the
// external and intra-zonal units keep the record's values. The defaults come before ShowMembers
// and ApplyEnabling, because the first displays the parameters and the second needs their labels.
bool CSetupODModelDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    m_fields.distanceUnit = MeasureUnit::Miles;
    FillCombo(IDC_SOD_DISTANCE_UNIT, kDistanceUnitNames, static_cast<int>(MeasureUnit::Miles));
    FillCombo(IDC_SOD_EXTERNAL_UNIT, kDistanceUnitNames, static_cast<int>(m_fields.externalImpedanceUnit));
    FillCombo(IDC_SOD_INTRA_UNIT, kDistanceUnitNames, static_cast<int>(m_fields.intraZonalImpedanceUnit));
    FillCombo(IDC_SOD_DISTRIBUTION, kImpedanceDistributions, static_cast<int>(DecayFunctionType::Lognormal));
    ApplyDistribution(DecayFunctionType::Lognormal);
    ShowMembers();
    ApplyEnabling();
    return true;
}

// The four column indexes are handed over separately from the other fields: ShowMembers puts them
// into their combos and OnColumnChanged reads them back, together with the column names.
void CSetupODModelDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeKeepingColumns(dx, S::SetupFields(), m_fields, {&m_fields.originVar, &m_fields.originId, &m_fields.destVar, &m_fields.destId});
}

// Copies the record to the controls. The lists are filled before the final UpdateData(false), so
// that selections have entries to land on. Without a window it does nothing and m_fields stays the
// only state.
void CSetupODModelDlg::ShowMembers()
{
    if (!IsWindow())
        return;
    // The InputFile value doubles as the list position: entry 0 is "Primary", and RefreshSide
    // casts the selected position straight back to InputFile. The order of m_fileEntries must
    // therefore follow the enumeration.
    FillCombo(IDC_SOD_ORIGIN_FILE, m_fileEntries, static_cast<int>(m_fields.predictOriginFile));
    FillCombo(IDC_SOD_DEST_FILE, m_fileEntries, static_cast<int>(m_fields.predictDestFile));
    FillCombo(IDC_SOD_ORIGIN_VAR, m_originFields, m_fields.originVar);
    FillCombo(IDC_SOD_ORIGIN_ID, m_originFields, m_fields.originId);
    FillCombo(IDC_SOD_DEST_VAR, m_destFields, m_fields.destVar);
    FillCombo(IDC_SOD_DEST_ID, m_destFields, m_fields.destId);
    // A distribution value outside the known functions leaves the combo's selection alone.
    if (IsDecayFunction(m_fields.distribution))
        ComboSetCurSel(IDC_SOD_DISTRIBUTION, static_cast<int>(m_fields.distribution));
    UpdateData(false);
}

// Replaces the distribution, its four labels and its four parameters together, so values typed for
// the former distribution are lost. A type without defaults changes nothing. Callers must run
// ApplyEnabling afterwards, since the labels decide which parameter edits are enabled.
void CSetupODModelDlg::ApplyDistribution(DecayFunctionType type)
{
    const CDistributionDefaults* defaults = DistributionDefaults(static_cast<int>(type));
    if (!defaults)
        return;
    m_fields.distribution = type;
    for (int k = 0; k < 4; ++k) {
        m_fields.labels[k] = defaults->labels[k];
        m_fields.params[k] = defaults->params[k];
    }
}

// Takes the other controls first, because the closing UpdateData(false) would otherwise overwrite
// entries not yet stored. Without a window the type already in m_fields is used and only its
// defaults are applied again.
void CSetupODModelDlg::OnDistribution()
{
    if (IsWindow() && !UpdateData(true))
        return;
    const int selected = IsWindow() ? ComboGetCurSel(IDC_SOD_DISTRIBUTION) : static_cast<int>(m_fields.distribution);
    // The clamp keeps the cast inside the known functions: a selection of -1 becomes 0, the first
    // distribution, and the combo is then set to match.
    ApplyDistribution(static_cast<DecayFunctionType>(std::clamp(selected, 0, kDecayFunctionCount - 1)));
    if (IsWindow())
        ComboSetCurSel(IDC_SOD_DISTRIBUTION, static_cast<int>(m_fields.distribution));
    ApplyEnabling();
    if (IsWindow())
        UpdateData(false);
}

// The clicked radio must reach m_fields.useFormula before the rules run, as they choose between
// the formula's controls and the calibration file by that value.
void CSetupODModelDlg::OnImpedanceKind()
{
    if (IsWindow() && !UpdateData(true))
        return;
    ApplyEnabling();
}

// The distance unit is handled here because the conditions in EnablingRules see only the record
// and the page data, while this one must ask the owner. With X and Y declared, the unit is open
// for direct distances and closed for network distance; a page without an owner counts as not
// measuring by network.
void CSetupODModelDlg::OnRulesApplied()
{
    const bool network = GetOwner() && GetOwner()->MeasuresNetworkDistance();
    EnableItem(IDC_SOD_DISTANCE_UNIT, GetPageData().primaryXY && !network);
    EnableItem(IDC_SOD_DISTANCE_UNIT_LABEL, GetPageData().primaryXY && !network);
}

// A cancelled dialog leaves the former path. Only the path's own edit is updated, so entries in
// other controls that are not yet stored are not overwritten.
void CSetupODModelDlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = kCalibrationFileFilter;
    request.overwritePrompt = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.calibrationFile = path;
        if (IsWindow())
            SetDlgItemText(IDC_SOD_CALIBRATION_FILE, path);
    }
}

// Stores the chosen column's index together with its name, which FillRecord passes on for the run.
// When nothing is selected the index becomes negative and the last name is kept.
void CSetupODModelDlg::OnColumnChanged(int control)
{
    if (!IsWindow())
        return;
    const int selected = ComboGetCurSel(control);
    switch (control) {
    case IDC_SOD_ORIGIN_VAR:
        m_fields.originVar = selected;
        if (selected >= 0)
            m_originVarName = FieldAt(m_originFields, selected);
        break;
    case IDC_SOD_ORIGIN_ID:
        m_fields.originId = selected;
        if (selected >= 0)
            m_originIdName = FieldAt(m_originFields, selected);
        break;
    case IDC_SOD_DEST_VAR:
        m_fields.destVar = selected;
        if (selected >= 0)
            m_destVarName = FieldAt(m_destFields, selected);
        break;
    case IDC_SOD_DEST_ID:
        m_fields.destId = selected;
        if (selected >= 0)
            m_destIdName = FieldAt(m_destFields, selected);
        break;
    default:
        break;
    }
}

// Brings one side up to date with its file: side 0 is the origins, any other value the
// destinations. The references below point into m_fields and the page's members, so assigning to
// them changes the page's state directly.
void CSetupODModelDlg::RefreshSide(int side)
{
    const bool origin = side == 0;
    InputFile& file = origin ? m_fields.predictOriginFile : m_fields.predictDestFile;
    // A selection in the combo wins over the value in m_fields. Code that changes the file in
    // m_fields must therefore call ShowMembers before RefreshSide, as OnDataDeclared and
    // LoadParameters do, or the old selection would be taken back.
    if (IsWindow()) {
        const int entry = ComboGetCurSel(origin ? IDC_SOD_ORIGIN_FILE : IDC_SOD_DEST_FILE);
        if (entry >= 0)
            file = static_cast<InputFile>(entry);
    }
    std::vector<std::string>& fields = origin ? m_originFields : m_destFields;
    // Default columns are picked only when RefreshZoneTable returns true; otherwise the user's
    // choice of columns stands. An empty column list leaves the indexes as they are.
    if (RefreshZoneTable(*this, file, origin ? m_originTable : m_destTable, fields)) {
        int& var = origin ? m_fields.originVar : m_fields.destVar;
        int& id = origin ? m_fields.originId : m_fields.destId;
        if (!fields.empty()) {
            var = FirstNamed(fields, "Predicted");
            id = FirstNamed(fields, "ID");
        }
        (origin ? m_originVarName : m_destVarName) = FieldAt(fields, var);
        (origin ? m_originIdName : m_destIdName) = FieldAt(fields, id);
    }
    ShowMembers();
}

// With X and Y in the secondary file too, fileNum is 2 and both files are offered; with the
// primary alone it is 1. Without the primary's X and Y the former count stays. ShowMembers
// precedes the two refreshes because they read the file choice from the combos.
void CSetupODModelDlg::OnDataDeclared()
{
    if (GetPageData().primaryXY) {
        m_fields.fileNum = GetPageData().secondaryXY ? 2 : 1;
        SetZoneFileCount(m_fields.fileNum, m_fileEntries, m_fields.predictOriginFile, m_fields.predictDestFile);
    }
    ShowMembers();
    RefreshSide(0);
    RefreshSide(1);
}

// Loads in two passes. The files come first and their tables are read, which may reset the columns
// to the defaults; only then are the saved columns loaded, so that they replace those defaults. A
// single pass would lose the saved columns in RefreshSide.
bool CSetupODModelDlg::LoadParameters(const std::string& file)
{
    LoadFields(*this, file, S::SetupFieldsBeforeRefresh(), m_fields);
    SetZoneFileCount(m_fields.fileNum, m_fileEntries, m_fields.predictOriginFile, m_fields.predictDestFile);
    ShowMembers();
    RefreshSide(0);
    RefreshSide(1);
    LoadFields(*this, file, S::SetupFieldsAfterRefresh(), m_fields);
    ShowMembers();
    ApplyEnabling();
    // RefreshSide set these names from the default columns, so they are looked up again from the
    // indexes just loaded.
    m_originVarName = FieldAt(m_originFields, m_fields.originVar);
    m_originIdName = FieldAt(m_originFields, m_fields.originId);
    m_destVarName = FieldAt(m_destFields, m_fields.destVar);
    m_destIdName = FieldAt(m_destFields, m_fields.destId);
    return true;
}

// Copies just the setup fields, leaving the model page's values in the record untouched. The
// tables and column names are members of this page and not of m_fields, so they are added one by
// one.
void CSetupODModelDlg::FillRecord(CODModelSettings& record) const
{
    CopyFields(S::SetupFields(), m_fields, record);
    record.originTable = m_originTable;
    record.destTable = m_destTable;
    record.originVarName = m_originVarName;
    record.originIdName = m_originIdName;
    record.destVarName = m_destVarName;
    record.destIdName = m_destIdName;
}

CPageRegistration CSetupODModelDlg::Registration()
{
    return PageRegistrationOf<CSetupODModelDlg>(IDD_SETUP_OD_MODEL);
}

// ---------------------------------------------------------------------------
// "Origin-destination model"

namespace {
// The position in this array is the selector's index throughout the model page: 0 coefficients, 1
// trip table, 2 links, 3 points. The accessors in the header and MakeRunSettings use the same
// order, so it cannot be changed here alone.
const int kSelectorButtons[4] = {IDC_AOD_SAVE_COEFF, IDC_AOD_SAVE_TABLE, IDC_AOD_SAVE_LINKS, IDC_AOD_SAVE_POINTS};
} // namespace

const char* const CODModelDlg::kCaption = "Origin-destination model";

// Calibration and application need the primary file's X and Y and exclude
// each other (both ticked by a parameter file: both stay enabled, so one can
// be cleared); the coefficients' output waits for the calibration alone,
// the application's controls for it, the external zone's place for its
// choice.
CODModelDlg::Rules CODModelDlg::EnablingRules()
{
    const auto apply = Ticked(&S::apply);
    // The chosen position remains in the record when application is unticked, so the coordinates
    // test both conditions.
    const auto given
        = [](const S& s, const CPageData&) { return s.externalPosition == ExternalZonePlace::Given && s.apply; };
    // Each tick's second condition fails only when the other is ticked alone: with apply set and
    // calibrate clear, calibrate's gives false and apply's gives true. With both set both give
    // true, yet the coefficients button stays disabled because it requires apply to be clear.
    Rules rules {
        TickNeeds<S>(
            IDC_AOD_CALIBRATE, [](const CPageData& d) { return d.primaryXY; },
            [](const S& s, const CPageData&) { return !s.apply || s.calibrate; }),
        TickNeeds<S>(
            IDC_AOD_APPLY, [](const CPageData& d) { return d.primaryXY; },
            [](const S& s, const CPageData&) { return !s.calibrate || s.apply; }),
        EnableWhen<S>(IDC_AOD_SAVE_COEFF, [](const S& s, const CPageData&) { return !s.apply && s.calibrate; }),
        EnableWhen<S>(IDC_AOD_EXTERNAL_X, given),
        EnableWhen<S>(IDC_AOD_EXTERNAL_Y, given),
    };
    for (int id : std::initializer_list<int> {IDC_AOD_COEFF_FILE, IDC_AOD_BROWSE, IDC_AOD_SAVE_TABLE,
             IDC_AOD_SAVE_LINKS, IDC_AOD_SAVE_POINTS, IDC_AOD_LINK_NUM, IDC_AOD_MEAN_CENTER, IDC_AOD_MEAN_CENTER + 1,
             IDC_AOD_MEAN_CENTER + 2, IDC_AOD_MEAN_CENTER + 3})
        rules.push_back(EnableWhen<S>(id, apply));
    return rules;
}

CODModelDlg::CODModelDlg(CPageOwner* owner)
    : CRecordPage(IDD_OD_MODEL, kCaption, owner, EnablingRules(), S::ModelFields())
{
    m_takeControlsFirst = true;
    RegisterModelTemplate();
    // Selectors 0 and 1 are the tables, 2 and 3 the drawn links and points, the same split
    // OnSelector makes. The lambda copies k, so each button keeps its own index.
    for (int k = 0; k < 4; ++k) {
        m_selectors[k] = MakeOutputSelector(this, k < 2 ? OUTPUT_DBF : 30);
        MapCommand(static_cast<unsigned>(kSelectorButtons[k]), BN_CLICKED, [this, k] { OnSelector(k); });
    }
    MapCommand(IDC_AOD_CALIBRATE, BN_CLICKED, [this] { OnCalibrate(); });
    MapCommand(IDC_AOD_APPLY, BN_CLICKED, [this] { OnApply(); });
    for (int k = 0; k < 4; ++k)
        MapCommand(static_cast<unsigned>(IDC_AOD_MEAN_CENTER + k), BN_CLICKED, [this] { OnExternalPosition(); });
    MapCommand(IDC_AOD_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
}

CODModelDlg::~CODModelDlg() = default;

bool CODModelDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

// Common to the calibrate, apply and position clicks: takes the controls, runs the rules on the
// new values, then shows the record again. Controls that do not validate stop it before the rules
// run, and without a window nothing happens.
void CODModelDlg::Refresh()
{
    if (IsWindow() && !UpdateData(true))
        return;
    if (!IsWindow())
        return;
    ApplyEnabling();
    UpdateData(false);
}

void CODModelDlg::OnCalibrate()
{
    Refresh();
}

void CODModelDlg::OnApply()
{
    Refresh();
}

void CODModelDlg::OnExternalPosition()
{
    Refresh();
}

void CODModelDlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = kDbaseTableFilter;
    request.overwritePrompt = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.coefficientsFile = path;
        if (IsWindow())
            SetDlgItemText(IDC_AOD_COEFF_FILE, path);
    }
}

// Indexes 2 and 3, links and points, pass true to the helper, the two table outputs false; all
// four belong to the trip distribution stage's folder.
void CODModelDlg::OnSelector(int index)
{
    OpenZoneOutputSelector(*this, *m_selectors[index], index >= 2, ProjectStage::TripDistribution);
}

// LoadFirst and SaveFirst must use the same prefixes in the same order, or a saved file would not
// give each selector its own settings back.
bool CODModelDlg::LoadFirst(const std::string& file)
{
    return LoadSelectors(*this, m_selectors, CODModelSettings::kSelectorPrefixes, file);
}

bool CODModelDlg::SaveFirst(const std::string& file)
{
    return SaveSelectors(*this, m_selectors, CODModelSettings::kSelectorPrefixes, file);
}

// Builds a new record for each run from a copy of m_fields, so later edits on the page do not
// reach a run already started.
std::shared_ptr<const CRoutineSettings> CODModelDlg::MakeRunSettings(const CRunContext& context)
{
    if (IsWindow())
        UpdateData(true);
    auto record = std::make_shared<S>(m_fields);
    // The setup page is found by its interface, not its class. It must follow the copy above,
    // because it replaces this page's unused setup values; with no owner or no such page those
    // values stay.
    if (auto* setup = GetOwner() ? GetOwner()->FindPageLink<CODModelSetupLink>() : nullptr)
        setup->FillRecord(*record);
    record->coefficientsOutput = m_selectors[0]->GetRunSelection(context);
    record->tableOutput = m_selectors[1]->GetRunSelection(context);
    record->linksOutput = m_selectors[2]->GetRunSelection(context);
    record->pointsOutput = m_selectors[3]->GetRunSelection(context);
    return record;
}

// Passes ODModelRows, unlike the setup page's registration, as this is the page whose record
// starts the routine.
CPageRegistration CODModelDlg::Registration()
{
    return PageRegistrationOf<CODModelDlg>(IDD_OD_MODEL, ODModelRows());
}
