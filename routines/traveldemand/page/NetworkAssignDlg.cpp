/*
 * Runs the page that sets up a network assignment: an origin-destination table with its columns,
 * the street network to use, six outputs and an optional transit line column. Control handlers
 * take the values into m_fields and run the enabling rules again, while MakeRunSettings copies
 * m_fields, the selectors' choices and the chosen network into a record for the run. Column
 * choices are kept both as a list position and as a name, so lists must be filled before positions
 * are read or shown. Both the transit list and the default network come from the page's owner, and
 * the code carries on with defaults when there is no owner.
 */
#include "routines/traveldemand/page/NetworkAssignDlg.h"

#include <cctype>

#include "app/setup/MeasurementPage.h"
#include "app/shell/FieldExchange.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CNetworkAssignSettings;

const char* const kTableFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
// First entry of the transit line list, so position 0 means no column and table field n sits at
// position n + 1.
const char* const kNone = "<None>";

// The seven lists in column order, their labels and the names preselected.
const int kColumnIds[CTN_COLUMN_COUNT] = {IDC_CTN_ORIGIN_X, IDC_CTN_ORIGIN_Y, IDC_CTN_DEST_X,    IDC_CTN_DEST_Y,
                                          IDC_CTN_ORIGIN_ID, IDC_CTN_DEST_ID, IDC_CTN_PRED_TRIPS};
// Runs parallel to kColumnIds: entry c is the field name looked for when list c is filled,
// ignoring case. Both arrays must keep the same order.
const char* const kPreferred[CTN_COLUMN_COUNT] = {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "ORIGIN", "DEST", "PREDTRIPS"};
// Indexed by output number, like S::kSelectorMasks and S::kSelectorPrefixes. An entry out of order
// would make a button open another output's selector.
const int kSelectorButtons[CTN_OUT_COUNT] = {IDC_CTN_SAVE_ROUTES, IDC_CTN_SAVE_POINTS,  IDC_CTN_SAVE_LOAD,
                                             IDC_CTN_SAVE_ONEWAY, IDC_CTN_SAVE_TRANSIT, IDC_CTN_SAVE_CONSTRUCTED};

void RegisterNetworkAssignTemplate()
{
    RegisterPageTemplate(IDD_NETWORK_ASSIGN, [](CTemplateBuilder& b) {
        b.Row({ctl::Check(IDC_CTN_ASSIGN, "Network assignment")});
        b.BeginRow();
        b.Label("Origin-destination file:");
        b.Edit(IDC_CTN_FILENAME);
        b.Button(IDC_CTN_BROWSE, "Browse");
        b.End();
        b.Grid(4,
            {ctl::Label("Orig_X:"), ctl::Combo(IDC_CTN_ORIGIN_X), ctl::Label("Orig_Y:"), ctl::Combo(IDC_CTN_ORIGIN_Y),
                ctl::Label("Dest_X:"), ctl::Combo(IDC_CTN_DEST_X), ctl::Label("Dest_Y:"), ctl::Combo(IDC_CTN_DEST_Y),
                ctl::Label("Orig_ID:"), ctl::Combo(IDC_CTN_ORIGIN_ID), ctl::Label("Dest_ID:"),
                ctl::Combo(IDC_CTN_DEST_ID), ctl::Label("Predicted trips:"), ctl::Combo(IDC_CTN_PRED_TRIPS)});
        b.BeginGroup(-1, "Network", false);
        b.Radio(IDC_CTN_MEASURE_PAGE, "Network on measurement parameters page:", true);
        b.Row({ctl::Radio(IDC_CTN_ALTERNATIVE, "Alternative network:"), ctl::Button(IDC_CTN_PARAMETERS, "Parameters")});
        b.End();
        b.Row({ctl::Button(IDC_CTN_SAVE_ROUTES, "Save routes"), ctl::Label("Save top routes:"),
            ctl::Edit(IDC_CTN_LINK_NUM), ctl::Button(IDC_CTN_SAVE_POINTS, "Save points")});
        b.Row({ctl::Button(IDC_CTN_SAVE_LOAD, "Save network load"),
            ctl::Button(IDC_CTN_SAVE_CONSTRUCTED, "Save constructed network")});
        b.Row({ctl::Check(IDC_CTN_CHECK_ONEWAY, "Check for one-way streets"),
            ctl::Button(IDC_CTN_SAVE_ONEWAY, "Output file")});
        b.Row({ctl::Check(IDC_CTN_CREATE_TRANSIT, "Create a transit network from primary file"),
            ctl::Button(IDC_CTN_SAVE_TRANSIT, "Output file"), ctl::Label("Transit line ID:"),
            ctl::Combo(IDC_CTN_TRANSIT_ID)});
    });
}
} // namespace

const char* const CNetworkAssignDlg::kCaption = "Network assignment";

// The assignment and the transit network need the primary file's X and Y
// (their ticks are kept); the assignment's controls wait for its tick, the
// transit line list for the transit network's, the alternative network's
// parameters for its choice. The one-way check and the network's outputs
// follow the chosen network (OnRulesApplied).
CRecordPage<CNetworkAssignSettings>::Rules CNetworkAssignDlg::EnablingRules()
{
    const auto xy = PrimaryXY<S>;
    const auto transit = [](const S& s, const CPageData& d) { return d.primaryXY && s.createTransit; };
    // The Parameters button depends on the network choice alone, so an alternative network can be
    // described before any primary file is declared.
    Rules rules {
        EnableWhen<S>(IDC_CTN_ASSIGN, xy),
        EnableWhen<S>(IDC_CTN_CREATE_TRANSIT, xy),
        EnableWhen<S>(IDC_CTN_PARAMETERS,
            [](const S& s, const CPageData&) { return s.networkChoice == NetworkSource::Alternative; }),
        EnableWhen<S>(IDC_CTN_SAVE_TRANSIT, transit),
        EnableWhen<S>(IDC_CTN_TRANSIT_ID, transit),
    };
    for (int id : {IDC_CTN_FILENAME, IDC_CTN_BROWSE, IDC_CTN_ORIGIN_X, IDC_CTN_ORIGIN_Y, IDC_CTN_DEST_X, IDC_CTN_DEST_Y,
             IDC_CTN_PRED_TRIPS, IDC_CTN_SAVE_ROUTES, IDC_CTN_SAVE_POINTS, IDC_CTN_LINK_NUM, IDC_CTN_ORIGIN_ID,
             IDC_CTN_DEST_ID})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData& d) { return s.assign && d.primaryXY; }));
    return rules;
}

CNetworkAssignDlg::CNetworkAssignDlg(CPageOwner* owner)
    : CRecordPage(IDD_NETWORK_ASSIGN, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterNetworkAssignTemplate();
    // Created with the page and kept for its lifetime, since its description is read for enabling
    // and for the run even if the user never opens the dialog.
    m_network = std::make_unique<CNetworkParamDlg>();
    // The lambda captures k by value, so each button keeps its own output number after the loop
    // ends.
    for (int k = 0; k < CTN_OUT_COUNT; ++k) {
        m_selectors[k] = MakeOutputSelector(this, S::kSelectorMasks[k]);
        MapCommand(static_cast<unsigned>(kSelectorButtons[k]), BN_CLICKED, [this, k] { OnSelector(k); });
    }
    MapCommand(IDC_CTN_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_CTN_MEASURE_PAGE, BN_CLICKED, [this] { OnNetworkChoice(); });
    MapCommand(IDC_CTN_ALTERNATIVE, BN_CLICKED, [this] { OnNetworkChoice(); });
    MapCommand(IDC_CTN_ASSIGN, BN_CLICKED, [this] { OnAssign(); });
    MapCommand(IDC_CTN_CHECK_ONEWAY, BN_CLICKED, [this] { OnCheckOneWay(); });
    MapCommand(IDC_CTN_CREATE_TRANSIT, BN_CLICKED, [this] { OnCreateTransit(); });
    MapCommand(IDC_CTN_PARAMETERS, BN_CLICKED, [this] { OnParameters(); });
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
        MapCommand(static_cast<unsigned>(kColumnIds[c]), CBN_SELCHANGE, [this, c] { OnColumnList(c); });
    MapCommand(IDC_CTN_TRANSIT_ID, CBN_SELCHANGE, [this] { OnTransitList(); });
}

CNetworkAssignDlg::~CNetworkAssignDlg() = default;

// The lists get their entries before the fields are written to the controls, because a combo can't
// show a selected position it has no entry for. Values loaded before the window existed appear
// here.
bool CNetworkAssignDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    ShowLists();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CNetworkAssignDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    // Lists without entries keep the stored positions.
    int kept[CTN_COLUMN_COUNT];
    // Copied before the exchange, which overwrites the positions with what the combos report. An
    // empty combo reports -1: a stored position 4 would be lost if the page were read before its
    // table's columns were listed, so the 4 is put back below.
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
        kept[c] = m_fields.columnIndex[c];
    const int keptTransit = m_fields.transitIndex;
    ExchangeFields(dx, S::Fields(), m_fields);
    if (dx->m_bSaveAndValidate) {
        for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
            if (m_fields.columnIndex[c] < 0)
                m_fields.columnIndex[c] = kept[c];
        if (m_fields.transitIndex < 0)
            m_fields.transitIndex = keptTransit;
    }
}

void CNetworkAssignDlg::ShowLists()
{
    if (!IsWindow())
        return;
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
        FillCombo(kColumnIds[c], m_tableFields, m_fields.columnIndex[c]);
    FillCombo(IDC_CTN_TRANSIT_ID, m_transitEntries, m_fields.transitIndex);
}

// Lists the table's fields and preselects a column for each list, overwriting earlier choices.
// With fields ID, OriginX and ORIGINY, the Orig_X list gets position 1, Orig_Y gets 2, and a list
// whose preferred name is absent falls back to 0. A blank path or a table without fields gives -1
// and an empty name.
void CNetworkAssignDlg::FillColumnLists(const std::string& file)
{
    const std::string name = TrimWhitespace(file);
    m_tableFields = name.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(name);
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c) {
        int selected = m_tableFields.empty() ? -1 : 0;
        for (std::size_t k = 0; k < m_tableFields.size(); ++k)
            if (EqualsIgnoringCase(m_tableFields[k], kPreferred[c])) {
                selected = static_cast<int>(k);
                break;
            }
        m_fields.columnIndex[c] = selected;
        m_fields.columnName[c] = selected >= 0 ? m_tableFields[static_cast<std::size_t>(selected)] : std::string();
    }
    ShowLists();
}

// Takes the file that supplies the primary X variable. An empty result means no owner or no file,
// and the callers treat both alike.
std::string CNetworkAssignDlg::PrimaryFile() const
{
    return GetOwner() ? GetOwner()->GetInputVariableSource(INPUT_PRIMARY, VAR_X).file : std::string();
}

void CNetworkAssignDlg::FillTransitLineList()
{
    const std::string file = PrimaryFile();
    // The table is read again only on the first call or when the primary file differs from the
    // last one. A repeated call for the same file therefore keeps the user's transit column, while
    // a new file puts it back to "<None>".
    if (!m_transitFilled || file != m_lastPrimary) {
        m_transitEntries.clear();
        if (!file.empty()) {
            m_transitEntries.push_back(kNone);
            for (const std::string& name : CDbfFile::ReadFieldNames(file))
                m_transitEntries.push_back(name);
            m_fields.transitIndex = 0;
            m_fields.transitColumn = kNone;
        }
        m_transitFilled = true;
    }
    m_lastPrimary = file;
    m_fields.primaryFile = file;
    if (IsWindow()) {
        FillCombo(IDC_CTN_TRANSIT_ID, m_transitEntries, m_fields.transitIndex);
        UpdateData(false);
    }
}

// Empty only when the measurement page's network is chosen and there is no owner or it has no
// network to give. Callers have to supply their own default for that case.
std::optional<CNetworkDescription> CNetworkAssignDlg::ChosenNetwork() const
{
    if (m_fields.networkChoice == NetworkSource::Alternative)
        return m_network->GetDescription();
    return GetOwner() ? GetOwner()->GetMeasurementNetwork() : std::nullopt;
}

// Called just before the network dialog opens and again before its description goes into a run, so
// that the description follows the coordinate system declared at that moment.
void CNetworkAssignDlg::HandCoordinatesToNetwork()
{
    if (!GetOwner())
        return;
    const CCoordinateValues coordinates = GetOwner()->GetCoordinateValues();
    m_network->SetCoordinateSystem(coordinates.GetCoordinateIndex(), coordinates.GetDataUnitIndex());
}

void CNetworkAssignDlg::CopyNetworkType()
{
    const std::optional<CNetworkDescription> chosen = ChosenNetwork();
    // With no network, BothWays keeps the one-way controls disabled.
    m_networkType = chosen ? chosen->networkType : NetworkDirection::BothWays;
}

void CNetworkAssignDlg::OnRulesApplied()
{
    CopyNetworkType();
    const std::optional<CNetworkDescription> chosen = ChosenNetwork();
    // Without a network the input counts as a shapefile, so "Save network load" can still be
    // enabled. At most one of the two network outputs is on: segment files with the assignment
    // ticked enable "Save constructed network" and disable "Save network load".
    const NetworkInput input = chosen ? chosen->inputType : NetworkInput::Shapefile;
    const bool usable = GetPageData().primaryXY;
    const bool on = m_fields.assign && usable;
    EnableItem(IDC_CTN_SAVE_LOAD, on && input == NetworkInput::Shapefile);
    EnableItem(IDC_CTN_SAVE_CONSTRUCTED, on && input == NetworkInput::SegmentFiles);
    // The one-way controls don't look at the assignment tick: the check needs only the primary X
    // and Y and a single-direction network, and its output button also needs the check ticked.
    EnableItem(IDC_CTN_CHECK_ONEWAY, usable && m_networkType == NetworkDirection::SingleDirection);
    EnableItem(
        IDC_CTN_SAVE_ONEWAY, usable && m_fields.checkOneWay && m_networkType == NetworkDirection::SingleDirection);
}

void CNetworkAssignDlg::Refresh()
{
    // If the controls' values are refused, the enabling stays as it was. Without a window the
    // rules run on the stored fields.
    if (IsWindow() && !UpdateData(true))
        return;
    CopyNetworkType();
    ApplyEnabling();
}

void CNetworkAssignDlg::OnBrowse()
{
    // Takes pending edits first, since the write back to the controls at the end would otherwise
    // replace them with older values.
    if (IsWindow())
        UpdateData(true);
    FileDialogRequest request;
    request.filter = kTableFilter;
    request.hideReadOnly = true;
    std::string path;
    // Cancelling leaves the file, the lists and the chosen columns untouched.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_fields.odFile = path;
    FillColumnLists(path);
    if (IsWindow())
        UpdateData(false);
}

void CNetworkAssignDlg::OnNetworkChoice()
{
    Refresh();
}

void CNetworkAssignDlg::OnAssign()
{
    Refresh();
}

void CNetworkAssignDlg::OnCheckOneWay()
{
    Refresh();
}

void CNetworkAssignDlg::OnCreateTransit()
{
    Refresh();
}

void CNetworkAssignDlg::OnParameters()
{
    if (IsWindow())
        UpdateData(true);
    HandCoordinatesToNetwork();
    m_network->DoModal();
    // The dialog may have changed the direction or the input type, on which the one-way controls
    // and the network outputs depend.
    CopyNetworkType();
    ApplyEnabling();
}

void CNetworkAssignDlg::OnSelector(int output)
{
    CSaveOutputDlg& selector = *m_selectors[output];
    // KML holds longitude and latitude, so these four outputs offer it only for spherical
    // coordinates. The test is made at each opening because the coordinate system can change in
    // between.
    if (output == CTN_OUT_ROUTES || output == CTN_OUT_POINTS || output == CTN_OUT_TRANSIT || output == CTN_OUT_CONSTRUCTED) {
        selector.EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    }
    OpenStageOutputSelector(*this, selector, ProjectStage::NetworkAssignment);
}

void CNetworkAssignDlg::OnColumnList(int column)
{
    if (!IsWindow())
        return;
    const int selected = ComboGetCurSel(kColumnIds[column]);
    m_fields.columnIndex[column] = selected;
    // Position and name must change together. With nothing selected, the previous name stays.
    if (selected >= 0 && selected < static_cast<int>(m_tableFields.size()))
        m_fields.columnName[column] = m_tableFields[static_cast<std::size_t>(selected)];
}

void CNetworkAssignDlg::OnTransitList()
{
    if (!IsWindow())
        return;
    const int selected = ComboGetCurSel(IDC_CTN_TRANSIT_ID);
    m_fields.transitIndex = selected;
    if (selected >= 0 && selected < static_cast<int>(m_transitEntries.size()))
        m_fields.transitColumn = m_transitEntries[static_cast<std::size_t>(selected)];
}

// A newly declared primary file brings other columns, so the transit list is brought up to date
// here.
void CNetworkAssignDlg::OnDataDeclared()
{
    CopyNetworkType();
    FillTransitLineList();
}

// The order matters: filling a list resets its choice, so each list is filled before its saved
// position is read. A selector that fails to load ends the loading before any of the page's own
// fields are read.
bool CNetworkAssignDlg::LoadParameters(const std::string& file)
{
    for (int k = 0; k < CTN_OUT_COUNT; ++k)
        if (!m_selectors[k]->LoadParameters(this, S::kSelectorPrefixes[k], file))
            return false;
    // The file name is read alone first, because the table's columns must be listed before the
    // positions that refer to them.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::odFile), m_fields);
    if (!TrimWhitespace(m_fields.odFile).empty())
        FillColumnLists(m_fields.odFile);
    LoadFields(*this, file, S::FieldsBeforeTransit(), m_fields);
    // Must come before the transit fields: for a new primary file it sets the position to 0, which
    // would wipe out a position already loaded.
    FillTransitLineList();
    LoadFields(*this, file, S::TransitFields(), m_fields);
    if (m_fields.transitIndex >= 0 && m_fields.transitIndex < static_cast<int>(m_transitEntries.size()))
        m_fields.transitColumn = m_transitEntries[static_cast<std::size_t>(m_fields.transitIndex)];
    // The names preselected by FillColumnLists are replaced by those at the loaded positions. A
    // position outside the table, such as 6 with four fields, gives an empty name.
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c) {
        const int k = m_fields.columnIndex[c];
        m_fields.columnName[c] = k >= 0 && k < static_cast<int>(m_tableFields.size()) ? m_tableFields[static_cast<std::size_t>(k)]
                                                                                     : std::string();
    }
    ShowLists();
    if (IsWindow())
        UpdateData(false);
    CopyNetworkType();
    ApplyEnabling();
    return true;
}

// Uses the same prefixes as LoadParameters, so each selector finds its own keys again. The first
// failure stops the saving.
bool CNetworkAssignDlg::SaveFirst(const std::string& file)
{
    for (int k = 0; k < CTN_OUT_COUNT; ++k)
        if (!m_selectors[k]->SaveParameters(this, S::kSelectorPrefixes[k], file))
            return false;
    return true;
}

// The tick alone isn't enough: an output must also have been chosen for the result.
bool CNetworkAssignDlg::ChecksOneWayStreets() const
{
    return m_fields.checkOneWay && m_selectors[CTN_OUT_ONEWAY]->GetSelection().code != OUTPUT_NONE;
}

std::shared_ptr<const CRoutineSettings> CNetworkAssignDlg::MakeRunSettings(const CRunContext& context)
{
    if (IsWindow())
        UpdateData(true);
    // The run gets its own copy, so later edits on the page don't reach it.
    auto record = std::make_shared<S>(m_fields);
    for (int k = 0; k < CTN_OUT_COUNT; ++k)
        record->outputs[k] = m_selectors[k]->GetRunSelection(context);
    record->primaryFile = PrimaryFile();
    // A column with no primary file to read it from counts as "<None>".
    if (record->primaryFile.empty())
        record->transitColumn = kNone;
    if (m_fields.networkChoice == NetworkSource::Alternative) {
        HandCoordinatesToNetwork();
        record->network = m_network->GetDescription();
        // Node ids are asked for only when the one-way check will write something: a
        // single-direction network, the check ticked and an output chosen.
        record->wantNodeIds = m_network->m_nNetworkType == NetworkDirection::SingleDirection && m_fields.checkOneWay
            && record->outputs[CTN_OUT_ONEWAY].code != OUTPUT_NONE;
    } else if (std::optional<CNetworkDescription> measurement
        = GetOwner() ? GetOwner()->GetMeasurementNetwork() : std::nullopt) {
        record->network = std::move(*measurement);
    }
    return record;
}

CPageRegistration CNetworkAssignDlg::Registration()
{
    return PageRegistrationOf<CNetworkAssignDlg>(IDD_NETWORK_ASSIGN, NetworkAssignRows());
}
