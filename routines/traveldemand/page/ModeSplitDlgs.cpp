/*
 * Gathers the settings of a mode split model from one setup page and three pages of modes into a
 * single record. Each page edits its own copy of the record type and exchanges just its share of
 * the keys. At Compute the setup page copies its record, adds the table paths, column names and
 * outputs it keeps outside it, and then asks its owner for the mode pages, each of which writes
 * its range of modes. Columns are held both as a position, for the lists, and as a name, for the
 * run; the two must be updated together.
 */
#include "routines/traveldemand/page/ModeSplitDlgs.h"

#include <algorithm>

#include "app/setup/MeasurementPage.h"
#include "app/shell/FieldExchange.h"
#include "data/distance/Network.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/CalcModeSplit.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CModeSplitSettings;

// In the order of the selectors: 0 result, 1 links, 2 points. The constructor pairs button and
// selector by this index, and MakeRunSettings reads the outputs by it.
const int kSelectorButtons[3] = {IDC_CMS_SAVE_RESULT, IDC_CMS_SAVE_LINKS, IDC_CMS_SAVE_POINTS};
const int kLocationRadios[4] = {IDC_CMS_MEAN_CENTER, IDC_CMS_LOWER_LEFT, IDC_CMS_UPPER_RIGHT, IDC_CMS_USE_COORDINATES};

void RegisterSetupTemplate()
{
    RegisterPageTemplate(IDD_SETUP_MODE_SPLIT, [](CTemplateBuilder& b) {
        b.Label("Setup for mode split model");
        b.Grid(4,
            {ctl::Label("Predicted origin File:"), ctl::Combo(IDC_CMS_ORIGIN_FILE), ctl::Label("Origin ID:"),
                ctl::Combo(IDC_CMS_ORIGIN_ID), ctl::Label("Predicted destination file:"), ctl::Combo(IDC_CMS_DEST_FILE),
                ctl::Label("Destination ID:"), ctl::Combo(IDC_CMS_DEST_ID)});
        b.BeginRow();
        b.Label("Predicted origin-destination trip file:");
        b.Edit(IDC_CMS_TRIP_FILE);
        b.Button(IDC_CMS_TRIP_BROWSE, "Browse");
        b.Label("Predicted trips:");
        b.Combo(IDC_CMS_TRIPS);
        b.End();
        b.Row({ctl::Label("Assumed impedance for external zone:"), ctl::Edit(IDC_CMS_EXTERNAL), ctl::Label("Units:"),
            ctl::Combo(IDC_CMS_EXTERNAL_UNIT)});
        b.BeginGroup(-1, "Assumed coordinates for external zone:", true);
        b.Radio(IDC_CMS_MEAN_CENTER, "Mean center", true);
        b.Radio(IDC_CMS_LOWER_LEFT, "Lower-left corner");
        b.Radio(IDC_CMS_UPPER_RIGHT, "Upper-right corner");
        b.Radio(IDC_CMS_USE_COORDINATES, "Use coordinates");
        b.Label("X:");
        b.Edit(IDC_CMS_EXTERNAL_X);
        b.Label("Y:");
        b.Edit(IDC_CMS_EXTERNAL_Y);
        b.End();
        b.Row({ctl::Check(IDC_CMS_SPLIT, "Mode split"), ctl::Button(IDC_CMS_SAVE_RESULT, "Save result"),
            ctl::Button(IDC_CMS_SAVE_LINKS, "Save links"), ctl::Button(IDC_CMS_SAVE_POINTS, "Save points"),
            ctl::Label("Save top links:"), ctl::Edit(IDC_CMS_LINK_NUM)});
    });
}

void BuildModeControls(CTemplateBuilder& b, int k)
{
    const CModeControls& c = ModeControls(k);
    b.BeginGroup(-1, "", false);
    // Modes count from 0 in the code and from 1 on the page, so k = 0 is shown as "Mode 1".
    b.Row({ctl::Check(c.check, "Mode " + std::to_string(k + 1)), ctl::Edit(c.name)});
    b.BeginRow();
    b.Radio(c.calibrated, "Use already-calibrated impedence function", true);
    b.Edit(c.file);
    b.Button(c.browse, "Browse");
    b.End();
    b.Row({ctl::Radio(c.formula, "Use mathematical formula"), ctl::Label("Distribution:", c.distributionLabel),
        ctl::Combo(c.distribution)});
    b.BeginGrid(6);
    // The captions start empty because they depend on the chosen distribution. EnablingRules keeps
    // a parameter off while its caption in the record is empty.
    for (int p = 0; p < 3; ++p) {
        b.Label("", c.paramLabel[p]);
        b.Edit(c.param[p]);
    }
    b.End();
    // A second set of radio buttons starts here. Where the impedance is measured is chosen apart
    // from the choice above between a calibrated file and a formula, and the record keeps the two
    // in separate fields.
    b.Row({ctl::Radio(c.defaultImpedance, "Default impedance", true), ctl::Label("Unit:", c.unitLabel),
        ctl::Combo(c.unit)});
    b.Row({ctl::Radio(c.network, "Constrain to network:"), ctl::Button(c.parameters, "Parameters"),
        ctl::Label("Minimum absolute impedence:", c.minimumLabel), ctl::Edit(c.minimum)});
    b.End();
}

void RegisterModeTemplate(int templateId, int first, int count)
{
    // The layout function is stored and runs when a dialog is built, so it holds its own copies of
    // the range. A first mode of 2 with a count of 2 builds the groups "Mode 3" and "Mode 4".
    RegisterDialogTemplate(templateId, {"", true, [first, count](CTemplateBuilder& b) {
        b.BeginColumn();
        for (int k = first; k < first + count; ++k)
            BuildModeControls(b, k);
        b.Stretch();
        b.End();
    }});
}
} // namespace

// ---------------------------------------------------------------------------
// "Setup for mode split model"

const char* const CSetupModeSplitDlg::kCaption = "Setup for mode split model";

// Every control waits for the primary file's X and Y; the outputs, the
// top links and the external zone's place for the split, its coordinates
// for their choice.
CRecordPage<CModeSplitSettings>::Rules CSetupModeSplitDlg::EnablingRules()
{
    // Copied into the stored rules below. The "Mode split" box itself is not tied to it, or it
    // could not be ticked again once cleared.
    const auto split = [](const S& s, const CPageData& d) { return d.primaryXY && s.split; };
    Rules rules;
    for (int id : {IDC_CMS_ORIGIN_FILE, IDC_CMS_DEST_FILE, IDC_CMS_ORIGIN_ID, IDC_CMS_DEST_ID, IDC_CMS_EXTERNAL,
             IDC_CMS_EXTERNAL_UNIT, IDC_CMS_TRIP_BROWSE, IDC_CMS_TRIP_FILE, IDC_CMS_SPLIT, IDC_CMS_TRIPS})
        rules.push_back(EnableWhen<S>(id, PrimaryXY<S>));
    for (int id : {IDC_CMS_SAVE_RESULT, IDC_CMS_SAVE_LINKS, IDC_CMS_SAVE_POINTS, IDC_CMS_LINK_NUM})
        rules.push_back(EnableWhen<S>(id, split));
    for (int id : kLocationRadios)
        rules.push_back(EnableWhen<S>(id, split));
    for (int id : {IDC_CMS_EXTERNAL_X, IDC_CMS_EXTERNAL_Y})
        rules.push_back(EnableWhen<S>(id, [split](const S& s, const CPageData& d) {
            // The X and Y edits count for one of the four places only; with the other three they
            // stay off.
            return split(s, d) && s.externalPosition == ExternalZonePlace::Given;
        }));
    return rules;
}

CSetupModeSplitDlg::CSetupModeSplitDlg(CPageOwner* owner)
    : CRecordPage(IDD_SETUP_MODE_SPLIT, kCaption, owner, EnablingRules(), S::SetupFields())
{
    m_takeControlsFirst = true;
    RegisterSetupTemplate();
    for (int k = 0; k < 3; ++k) {
        // Selector 0 is a table output, while links and points share the other kind. OnSelector
        // draws the same line with its test for an index of 1 or more.
        m_selectors[k] = MakeOutputSelector(this, k == 0 ? OUTPUT_DBF : 30);
        // The index is captured by value, as the handler runs long after this loop has ended.
        MapCommand(static_cast<unsigned>(kSelectorButtons[k]), BN_CLICKED, [this, k] { OnSelector(k); });
    }
    MapCommand(IDC_CMS_ORIGIN_FILE, CBN_SELCHANGE, [this] { OnFileChoice(0); });
    MapCommand(IDC_CMS_DEST_FILE, CBN_SELCHANGE, [this] { OnFileChoice(1); });
    for (int id : {IDC_CMS_ORIGIN_ID, IDC_CMS_DEST_ID, IDC_CMS_TRIPS})
        MapCommand(static_cast<unsigned>(id), CBN_SELCHANGE, [this, id] { OnColumnChanged(id); });
    MapCommand(IDC_CMS_TRIP_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_CMS_SPLIT, BN_CLICKED, [this] { OnSplit(); });
    for (int id : kLocationRadios)
        MapCommand(static_cast<unsigned>(id), BN_CLICKED, [this] { OnLocation(); });
    MapCommand(IDC_CMS_EXTERNAL_UNIT, CBN_SELCHANGE, [this] {
        if (UpdateData(true))
            UpdateData(false);
    });
}

CSetupModeSplitDlg::~CSetupModeSplitDlg() = default;

bool CSetupModeSplitDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    FillCombo(IDC_CMS_EXTERNAL_UNIT, kDistanceUnitNames, static_cast<int>(m_fields.externalImpedanceUnit));
    // The record is written to the controls before OnSplit reads them back. In the opposite order
    // the read would take the still unfilled controls into the record.
    ShowMembers();
    OnSplit();
    return true;
}

void CSetupModeSplitDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeKeepingColumns(dx, S::SetupFields(), m_fields, {&m_fields.originId, &m_fields.destId, &m_fields.tripsColumn});
}

void CSetupModeSplitDlg::ShowMembers()
{
    // Without a window there is nothing to show, so loading and declaring data can call this
    // before the page is first opened.
    if (!IsWindow())
        return;
    FillCombo(IDC_CMS_ORIGIN_FILE, m_fileEntries, static_cast<int>(m_fields.predictOriginFile));
    FillCombo(IDC_CMS_DEST_FILE, m_fileEntries, static_cast<int>(m_fields.predictDestFile));
    FillCombo(IDC_CMS_ORIGIN_ID, m_originFields, m_fields.originId);
    FillCombo(IDC_CMS_DEST_ID, m_destFields, m_fields.destId);
    FillCombo(IDC_CMS_TRIPS, m_tripFields, m_fields.tripsColumn);
    UpdateData(false);
}

void CSetupModeSplitDlg::RefreshSide(int side)
{
    const bool origin = side == 0;
    const InputFile file = origin ? m_fields.predictOriginFile : m_fields.predictDestFile;
    std::vector<std::string>& fields = origin ? m_originFields : m_destFields;
    // True calls for the column to start over: a position kept from the former table would point
    // to an unrelated field. It goes to the first field, and the name follows so that position and
    // name agree.
    if (RefreshZoneTable(*this, file, origin ? m_originTable : m_destTable, fields)) {
        (origin ? m_fields.originId : m_fields.destId) = 0;
        (origin ? m_originIdName : m_destIdName) = FieldAt(fields, 0);
    }
    ShowMembers();
}

void CSetupModeSplitDlg::OnFileChoice(int side)
{
    InputFile& file = side == 0 ? m_fields.predictOriginFile : m_fields.predictDestFile;
    // Without a window the choice already in the record is used. With one, a combo that has no
    // selection leaves the record's file unchanged.
    if (IsWindow()) {
        const int entry = ComboGetCurSel(side == 0 ? IDC_CMS_ORIGIN_FILE : IDC_CMS_DEST_FILE);
        if (entry >= 0)
            file = static_cast<InputFile>(entry);
    }
    RefreshSide(side);
}

void CSetupModeSplitDlg::OnColumnChanged(int control)
{
    // With -1 the position stays and just the name is looked up anew, which is also how the
    // handler works without a window.
    const int selected = IsWindow() ? ComboGetCurSel(control) : -1;
    switch (control) {
    case IDC_CMS_ORIGIN_ID:
        if (selected >= 0)
            m_fields.originId = selected;
        m_originIdName = FieldAt(m_originFields, m_fields.originId);
        break;
    case IDC_CMS_DEST_ID:
        if (selected >= 0)
            m_fields.destId = selected;
        m_destIdName = FieldAt(m_destFields, m_fields.destId);
        break;
    case IDC_CMS_TRIPS:
        if (selected >= 0)
            m_fields.tripsColumn = selected;
        m_tripsName = FieldAt(m_tripFields, m_fields.tripsColumn);
        break;
    default:
        break;
    }
}

void CSetupModeSplitDlg::SetTripFile(const std::string& path, bool keepChoice)
{
    m_fields.tripFile = path;
    // An empty path empties the list of columns and does not try to open a table.
    m_tripFields = path.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(path);
    // A newly chosen file gets the column named PREDTRIPS, the predicted trips. A caller that
    // wants the held position to stand passes true for keepChoice.
    if (!keepChoice)
        m_fields.tripsColumn = FirstNamed(m_tripFields, "PREDTRIPS");
    // Looked up after the position is settled, because the run is given this name.
    m_tripsName = FieldAt(m_tripFields, m_fields.tripsColumn);
    if (IsWindow()) {
        SetDlgItemText(IDC_CMS_TRIP_FILE, path);
        FillCombo(IDC_CMS_TRIPS, m_tripFields, m_fields.tripsColumn);
    }
}

void CSetupModeSplitDlg::OnBrowse()
{
    if (IsWindow())
        UpdateData(true);
    FileDialogRequest request;
    request.filter = kDbaseTableFilter;
    request.mustExist = true;
    std::string path;
    // If no file is chosen, the trip file, its columns and the chosen column stay as they are.
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        SetTripFile(path);
}

void CSetupModeSplitDlg::OnSplit()
{
    if (!IsWindow())
        return;
    // The enabling rules judge the record, so the controls are taken in first. The external zone's
    // radio buttons use this handler too, as their choice decides whether X and Y are on.
    UpdateData(true);
    ApplyEnabling();
}

void CSetupModeSplitDlg::OnLocation()
{
    OnSplit();
}

void CSetupModeSplitDlg::OnSelector(int index)
{
    OpenZoneOutputSelector(*this, *m_selectors[index], index >= 1, ProjectStage::ModeSplit);
}

void CSetupModeSplitDlg::OnDataDeclared()
{
    // Two files need X and Y in both inputs; a secondary input without a complete primary one
    // still counts as 1.
    m_fields.fileNum = GetPageData().primaryXY && GetPageData().secondaryXY ? 2 : 1;
    SetZoneFileCount(m_fields.fileNum, m_fileEntries, m_fields.predictOriginFile, m_fields.predictDestFile);
    ShowMembers();
    // Both sides are read again, because either may use the input that has just changed.
    RefreshSide(0);
    RefreshSide(1);
}

bool CSetupModeSplitDlg::LoadParameters(const std::string& file)
{
    if (!LoadSelectors(*this, m_selectors, CModeSplitSettings::kSelectorPrefixes, file))
        return false;
    const CFieldTable<S>& table = S::SetupFields();
    // The number of files and the two choices come first, since they decide which tables are
    // listed. The column positions are loaded further down: RefreshSide sets them to 0 when a
    // table changes and would undo them.
    LoadFields(*this, file, FieldsOfMembers(table, &S::split, &S::predictOriginFile, &S::predictDestFile, &S::fileNum),
        m_fields);
    SetZoneFileCount(m_fields.fileNum, m_fileEntries, m_fields.predictOriginFile, m_fields.predictDestFile);
    RefreshSide(0);
    RefreshSide(1);
    // Loaded ahead of the trips column. SetTripFile chooses the column by name, and the position
    // read from the parameter file afterwards has the last word.
    LoadFields(*this, file, FieldsOfMembers(table, &S::tripFile), m_fields);
    if (!TrimWhitespace(m_fields.tripFile).empty())
        SetTripFile(m_fields.tripFile);
    LoadFields(*this, file,
        FieldsOfMembers(table, &S::originId, &S::destId, &S::tripsColumn, &S::externalImpedanceUnit,
            &S::externalPosition, &S::externalImpedance, &S::externalX, &S::externalY, &S::linkNum),
        m_fields);
    // The loaded record must be in the controls before OnSplit reads them back, otherwise the old
    // contents of the controls would replace what was loaded.
    ShowMembers();
    OnSplit();
    // RefreshSide may have left the name of the first field, while the file has since given
    // another position. If it saved 3 for the origin, the name is now taken from position 3 of the
    // origin table's fields.
    m_originIdName = FieldAt(m_originFields, m_fields.originId);
    m_destIdName = FieldAt(m_destFields, m_fields.destId);
    m_tripsName = FieldAt(m_tripFields, m_fields.tripsColumn);
    return true;
}

bool CSetupModeSplitDlg::SaveFirst(const std::string& file)
{
    return SaveSelectors(*this, m_selectors, CModeSplitSettings::kSelectorPrefixes, file);
}

std::shared_ptr<const CRoutineSettings> CSetupModeSplitDlg::MakeRunSettings(const CRunContext& context)
{
    if (IsWindow())
        UpdateData(true);
    auto record = std::make_shared<S>(m_fields);
    // The table paths and column names are kept as members beside the record, so the copy above
    // does not carry them.
    record->originTable = m_originTable;
    record->destTable = m_destTable;
    record->originIdName = m_originIdName;
    record->destIdName = m_destIdName;
    record->tripsName = m_tripsName;
    record->resultOutput = m_selectors[0]->GetRunSelection(context);
    record->linksOutput = m_selectors[1]->GetRunSelection(context);
    record->pointsOutput = m_selectors[2]->GetRunSelection(context);
    // The setup page shows no mode controls, so the modes come from the pages that do. Each writes
    // its own range, which makes the order in which they are found unimportant.
    if (GetOwner())
        for (CModeSplitModesLink* page : GetOwner()->FindPageLinks<CModeSplitModesLink>())
            page->FillModes(*record);
    return record;
}

CPageRegistration CSetupModeSplitDlg::Registration()
{
    return PageRegistrationOf<CSetupModeSplitDlg>(IDD_SETUP_MODE_SPLIT, ModeSplitRows());
}

// ---------------------------------------------------------------------------
// The calibration pages

CRecordPage<CModeSplitSettings>::Rules CModeSplitPage::EnablingRules(int firstMode, int modeCount)
{
    // The range comes in as arguments because this is called while the base class is being
    // constructed, before m_first and m_count have their values.
    Rules rules;
    for (int k = firstMode; k < firstMode + modeCount; ++k) {
        const CModeControls& c = ModeControls(k);
        const auto used = [k](const S& s, const CPageData& d) { return d.primaryXY && s.modes[k].used; };
        const auto formula = [k, used](const S& s, const CPageData& d) {
            return used(s, d) && s.modes[k].useFormula == DecayForm::Formula;
        };
        // Makes a condition for one source of impedance, so that the network's controls and the
        // distance unit are never on together for a mode.
        const auto source = [k, used](ImpedanceSource wanted) {
            return [k, used, wanted](
                       const S& s, const CPageData& d) { return used(s, d) && s.modes[k].networkUsed == wanted; };
        };
        const auto calibrated = [k, used](const S& s, const CPageData& d) {
            return used(s, d) && s.modes[k].useFormula == DecayForm::Calibrated;
        };
        // The check box waits for the primary file's X and Y alone; every other control of the
        // mode also needs the box ticked.
        rules.push_back(EnableWhen<S>(c.check, PrimaryXY<S>));
        for (int id : {c.name, c.calibrated, c.formula, c.defaultImpedance, c.network})
            rules.push_back(EnableWhen<S>(id, used));
        for (int id : {c.distributionLabel, c.distribution})
            rules.push_back(EnableWhen<S>(id, formula));
        for (std::size_t p = 0; p < 3; ++p)
            for (int id : {c.paramLabel[p], c.param[p]})
                rules.push_back(EnableWhen<S>(id, [k, p, formula](const S& s, const CPageData& d) {
                    // How many parameters are open depends on the distribution: with captions for
                    // two, the third stays off even while the formula is chosen.
                    return formula(s, d) && !s.modes[k].labels[p].empty();
                }));
        for (int id : {c.file, c.browse})
            rules.push_back(EnableWhen<S>(id, calibrated));
        for (int id : {c.parameters, c.minimumLabel, c.minimum})
            rules.push_back(EnableWhen<S>(id, source(ImpedanceSource::Network)));
        for (int id : {c.unitLabel, c.unit})
            rules.push_back(EnableWhen<S>(id, source(ImpedanceSource::DefaultDistance)));
    }
    return rules;
}

CModeSplitPage::CModeSplitPage(int templateId, const char* caption, int firstMode, int modeCount, CPageOwner* owner)
    : CRecordPage(static_cast<unsigned>(templateId), caption, owner, EnablingRules(firstMode, modeCount),
        S::PageFields(ModePage(firstMode))),
      m_first(firstMode), m_count(modeCount)
{
    m_takeControlsFirst = true;
    RegisterModeTemplate(templateId, firstMode, modeCount);
    for (int k = m_first; k < m_first + m_count; ++k) {
        // Dialogs are stored from 0 on each page: on the page that starts at mode 2, mode 3 has
        // slot 1.
        m_networks[k - m_first] = std::make_unique<CNetworkParamDlg>();
        const CModeControls& c = ModeControls(k);
        MapCommand(static_cast<unsigned>(c.check), BN_CLICKED, [this, k] { OnModeCheck(k); });
        // The distribution has a fuller handler than the radio buttons and check box, because
        // choosing one changes the mode's own settings and not just what is enabled.
        MapCommand(static_cast<unsigned>(c.distribution), CBN_SELCHANGE, [this, k] { OnDistribution(k); });
        MapCommand(static_cast<unsigned>(c.calibrated), BN_CLICKED, [this, k] { OnImpedanceKind(k); });
        MapCommand(static_cast<unsigned>(c.formula), BN_CLICKED, [this, k] { OnImpedanceKind(k); });
        MapCommand(static_cast<unsigned>(c.defaultImpedance), BN_CLICKED, [this, k] { OnNetworkKind(k); });
        MapCommand(static_cast<unsigned>(c.network), BN_CLICKED, [this, k] { OnNetworkKind(k); });
        MapCommand(static_cast<unsigned>(c.browse), BN_CLICKED, [this, k] { OnBrowse(k); });
        MapCommand(static_cast<unsigned>(c.parameters), BN_CLICKED, [this, k] { OnParameters(k); });
        MapCommand(static_cast<unsigned>(c.unit), CBN_SELCHANGE, [this] {
            if (UpdateData(true))
                UpdateData(false);
        });
    }
}

CModeSplitPage::~CModeSplitPage() = default;

CNetworkParamDlg& CModeSplitPage::NetworkDialog(int mode)
{
    // A mode outside the page gets the nearest slot instead of reading past the array. On the page
    // with modes 2 and 3, mode 5 gives 5 - 2 = 3, clamped to 1.
    return *m_networks[std::clamp(mode - m_first, 0, m_count - 1)];
}

bool CModeSplitPage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    for (int k = m_first; k < m_first + m_count; ++k) {
        const CModeControls& c = ModeControls(k);
        m_fields.modes[k].distanceUnit = MeasureUnit::Miles;
        FillCombo(c.unit, kDistanceUnitNames, static_cast<int>(MeasureUnit::Miles));
        FillCombo(c.distribution, kImpedanceDistributions, 0);
        // Goes through the same function as a choice made by the user, so that what it sets for
        // the mode is in place before the controls are written and the rules look at the captions.
        ApplyModeDistribution(m_fields.modes[k], k, 0);
    }
    UpdateData(false);
    ApplyEnabling();
    return true;
}

void CModeSplitPage::ShowDistributions()
{
    if (!IsWindow())
        return;
    // Only a distribution that counts as a decay function is selected; for another value the combo
    // keeps its present entry, so the value is never used as a list position unchecked.
    for (int k = m_first; k < m_first + m_count; ++k)
        if (IsDecayFunction(m_fields.modes[k].distribution))
            ComboSetCurSel(ModeControls(k).distribution, static_cast<int>(m_fields.modes[k].distribution));
}

void CModeSplitPage::Refresh()
{
    // Reads from the controls into the record, and stops if they do not validate, leaving the
    // enabling as it was. Without a window only the rules are applied.
    if (IsWindow() && !UpdateData(true))
        return;
    ApplyEnabling();
}

// The mode number is not needed, because Refresh reads and enables all the page's modes together.
void CModeSplitPage::OnModeCheck(int)
{
    Refresh();
}

void CModeSplitPage::OnDistribution(int k)
{
    // Takes in what was typed for the other controls first, since the write at the end would
    // otherwise overwrite it.
    if (IsWindow() && !UpdateData(true))
        return;
    const int selected
        = IsWindow() ? ComboGetCurSel(ModeControls(k).distribution) : static_cast<int>(m_fields.modes[k].distribution);
    ApplyModeDistribution(m_fields.modes[k], k, selected);
    if (IsWindow()) {
        // Selected again from the record, so the combo shows the distribution the mode now holds
        // even if that is not the entry passed in.
        ComboSetCurSel(ModeControls(k).distribution, static_cast<int>(m_fields.modes[k].distribution));
        UpdateData(false);
    }
    // Comes last because the parameter edits are switched by the captions that go with the new
    // distribution.
    ApplyEnabling();
}

void CModeSplitPage::OnImpedanceKind(int)
{
    Refresh();
}

void CModeSplitPage::OnNetworkKind(int)
{
    Refresh();
}

void CModeSplitPage::OnBrowse(int k)
{
    FileDialogRequest request;
    request.filter = kCalibrationFileFilter;
    request.mustExist = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        // Read before the new path is stored. Reading afterwards would put the old text of the
        // edit back over it.
        if (IsWindow())
            UpdateData(true);
        m_fields.modes[k].calibrationFile = path;
        if (IsWindow())
            SetDlgItemText(ModeControls(k).file, path);
    }
}

void CModeSplitPage::HandToNetworkDialog(int k)
{
    // The coordinate system belongs to the owner and can change after a dialog was last used, so
    // it is handed over before each use. Without an owner the dialog keeps what it has.
    if (GetOwner()) {
        const CCoordinateValues coordinates = GetOwner()->GetCoordinateValues();
        NetworkDialog(k).SetCoordinateSystem(coordinates.GetCoordinateIndex(), coordinates.GetDataUnitIndex());
    }
}

void CModeSplitPage::OnParameters(int k)
{
    HandToNetworkDialog(k);
    // Nothing is copied out here: the dialog object lives as long as the page, and its settings
    // are asked for when the record is filled or a network is built.
    NetworkDialog(k).DoModal();
}

void CModeSplitPage::FillModes(CModeSplitSettings& record)
{
    if (IsWindow())
        UpdateData(true);
    for (int k = m_first; k < m_first + m_count; ++k) {
        // Done here as well, because the user may never have opened "Parameters" or may have
        // changed the coordinate system since.
        HandToNetworkDialog(k);
        record.modes[k] = m_fields.modes[k];
        // Set after the whole mode is copied, as that copy would otherwise replace the description
        // with the one in the page's record.
        record.modes[k].network = NetworkDialog(k).GetDescription();
    }
}

std::unique_ptr<CNetworkPointSet> CModeSplitPage::BuildModeNetwork(int k)
{
    HandToNetworkDialog(k);
    const CNetworkDescription description = NetworkDialog(k).GetDescription();
    // Builds from the same description that FillModes puts into the record, and passes on the data
    // unit it carries.
    return BuildStreetNetwork(description, description.dataUnitIndex, false);
}

const char* const CModeSplit1Dlg::kCaption = "Calibrate mode split:I";
const char* const CModeSplit2Dlg::kCaption = "Calibrate mode split:II";
const char* const CModeSplit3Dlg::kCaption = "Calibrate mode split:III";

// The three ranges meet without a gap or overlap: modes 0 and 1, then 2 and 3, then 4 alone, five
// in all. FillModes writes by these ranges, so an overlap would let one page overwrite another's
// mode in the run's record.
CModeSplit1Dlg::CModeSplit1Dlg(CPageOwner* owner) : CModeSplitPage(IDD_MODE_SPLIT_1, kCaption, 0, 2, owner) {}
CModeSplit2Dlg::CModeSplit2Dlg(CPageOwner* owner) : CModeSplitPage(IDD_MODE_SPLIT_2, kCaption, 2, 2, owner) {}
CModeSplit3Dlg::CModeSplit3Dlg(CPageOwner* owner) : CModeSplitPage(IDD_MODE_SPLIT_3, kCaption, 4, 1, owner) {}

CPageRegistration CModeSplit1Dlg::Registration()
{
    return PageRegistrationOf<CModeSplit1Dlg>(IDD_MODE_SPLIT_1);
}

CPageRegistration CModeSplit2Dlg::Registration()
{
    return PageRegistrationOf<CModeSplit2Dlg>(IDD_MODE_SPLIT_2);
}

CPageRegistration CModeSplit3Dlg::Registration()
{
    return PageRegistrationOf<CModeSplit3Dlg>(IDD_MODE_SPLIT_3);
}
