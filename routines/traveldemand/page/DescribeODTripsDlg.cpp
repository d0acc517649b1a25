/*
 * Gathers the choices for counting observed origin-destination trips and for calibrating an
 * impedance function. The zone files are not browsed for here: each side names the primary or
 * secondary file, and RefreshSide turns that entry into a path, reads its fields and offers them
 * as ID columns. The record m_fields holds entries and positions, while separate members hold the
 * paths and column names derived from them. Refreshing can reset an ID position, so loading
 * refreshes both sides before it applies the saved positions. MakeRunSettings joins the record,
 * the derived names and the embedded dialogs' choices for the run; the calibration starts from its
 * own button instead.
 */
#include "routines/traveldemand/page/DescribeODTripsDlg.h"

#include "app/setup/SelectDataDlg.h"
#include "app/shell/FieldExchange.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/common/page/JtcCalibrationDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "routines/traveldemand/CalcOriginDestinTripNum.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CODTripsSettings;

// The nine controls of the observed trips.
const int kTripControls[] = {IDC_ODT_ORIGIN_FILE, IDC_ODT_DEST_FILE,  IDC_ODT_TRIP_DATA,
                             IDC_ODT_SAVE_TABLE,  IDC_ODT_SAVE_LINKS, IDC_ODT_SAVE_POINTS,
                             IDC_ODT_LINK_NUM,    IDC_ODT_ORIGIN_ID,  IDC_ODT_DEST_ID};

void RegisterDescribeODTripsTemplate()
{
    RegisterPageTemplate(IDD_DESCRIBE_OD_TRIPS, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Observed origin-destination trips");
        b.Row({ctl::Check(IDC_ODT_CALC_TRIPS, "Calculate observed origin-destination trips"),
            ctl::Button(IDC_ODT_TRIP_DATA, "Select data file")});
        // Four columns make two label and list pairs a row: the origin's file and ID above the
        // destination's.
        b.Grid(4,
            {ctl::Label("Origin file:"), ctl::Combo(IDC_ODT_ORIGIN_FILE), ctl::Label("Origin ID:"),
                ctl::Combo(IDC_ODT_ORIGIN_ID), ctl::Label("Destination file:"), ctl::Combo(IDC_ODT_DEST_FILE),
                ctl::Label("Destination ID:"), ctl::Combo(IDC_ODT_DEST_ID)});
        b.Row({ctl::Button(IDC_ODT_SAVE_TABLE, "Save observed origin-destination trips"),
            ctl::Button(IDC_ODT_SAVE_LINKS, "Save links"), ctl::Button(IDC_ODT_SAVE_POINTS, "Save points"),
            ctl::Label("Save top links:"), ctl::Edit(IDC_ODT_LINK_NUM)});
        b.End();
        b.GroupRow("Impedance function",
            {ctl::Check(IDC_ODT_CALIBRATE_IMPEDANCE, "Calibrate impedance function"),
                ctl::Button(IDC_ODT_CALIBRATION_DATA, "Select data file"),
                ctl::Button(IDC_ODT_CALIBRATION_OUTPUT, "Select output file"),
                ctl::Button(IDC_ODT_KERNEL_PARAMS, "Select kernel parameters"),
                ctl::Button(IDC_ODT_CALIBRATE, "Calibrate!")});
    });
}

// The embedded objects' prefixes in loading and saving order.
} // namespace

const char* const CDescribeODTripsDlg::kCaption = "Describe origin-destination trips";

// Both switches need the primary file's X and Y (their ticks are kept);
// the observed trips' controls wait for theirs, the calibration data for
// the calibration's (its output, kernel and start follow its dialogs).
CRecordPage<CODTripsSettings>::Rules CDescribeODTripsDlg::EnablingRules()
{
    const auto xy = PrimaryXY<S>;
    Rules rules {
        EnableWhen<S>(IDC_ODT_CALC_TRIPS, xy),
        EnableWhen<S>(IDC_ODT_CALIBRATE_IMPEDANCE, xy),
        EnableWhen<S>(IDC_ODT_CALIBRATION_DATA, Ticked(&S::caliImpedance)),
    };
    // Both conditions are tested because the tick survives the loss of X and Y: a ticked box
    // without coordinates must still leave these controls disabled.
    for (int id : kTripControls)
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData& d) { return d.primaryXY && s.calcTripNum; }));
    return rules;
}

CDescribeODTripsDlg::CDescribeODTripsDlg(CPageOwner* owner)
    : CRecordPage(IDD_DESCRIBE_OD_TRIPS, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterDescribeODTripsTemplate();
    // The selectors and dialogs are made once with the page, not when a button is pressed, so that
    // loading, saving and a run can use them even if the user has opened none of them.
    m_tableOutput = MakeOutputSelector(this, OUTPUT_DBF);
    m_linksOutput = MakeOutputSelector(this, 30);
    m_pointsOutput = MakeOutputSelector(this, 30);
    m_calibrationOutput = MakeOutputSelector(this, 129, "Calibration output");
    m_tripData = std::make_unique<CSelectDataDlg>(this);
    m_calibrationData = std::make_unique<CJtcSelectDataDlg>(this);
    m_kernelParams = std::make_unique<CDecayKernelDlg>(DecayKernelForm(), this);

    MapCommand(IDC_ODT_CALC_TRIPS, BN_CLICKED, [this] { OnCalcTrips(); });
    MapCommand(IDC_ODT_CALIBRATE_IMPEDANCE, BN_CLICKED, [this] { OnCalibrateImpedance(); });
    MapCommand(IDC_ODT_ORIGIN_FILE, CBN_SELCHANGE, [this] { OnOriginFileChanged(); });
    MapCommand(IDC_ODT_DEST_FILE, CBN_SELCHANGE, [this] { OnDestinationFileChanged(); });
    MapCommand(IDC_ODT_ORIGIN_ID, CBN_SELCHANGE, [this] { OnOriginIdChanged(); });
    MapCommand(IDC_ODT_DEST_ID, CBN_SELCHANGE, [this] { OnDestinationIdChanged(); });
    MapCommand(IDC_ODT_TRIP_DATA, BN_CLICKED, [this] { OnSelectTripData(); });
    MapCommand(IDC_ODT_SAVE_TABLE, BN_CLICKED, [this] { OnSaveTable(); });
    MapCommand(IDC_ODT_SAVE_LINKS, BN_CLICKED, [this] { OnSaveLinks(); });
    MapCommand(IDC_ODT_SAVE_POINTS, BN_CLICKED, [this] { OnSavePoints(); });
    MapCommand(IDC_ODT_CALIBRATION_DATA, BN_CLICKED, [this] { OnSelectCalibrationData(); });
    MapCommand(IDC_ODT_CALIBRATION_OUTPUT, BN_CLICKED, [this] { OnCalibrationOutput(); });
    MapCommand(IDC_ODT_KERNEL_PARAMS, BN_CLICKED, [this] { OnKernelParams(); });
    MapCommand(IDC_ODT_CALIBRATE, BN_CLICKED, [this] { OnCalibrate(); });
}

CDescribeODTripsDlg::~CDescribeODTripsDlg() = default;

bool CDescribeODTripsDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // A new window starts with the primary file as its only entry, so both sides must point at 0.
    // OnDataDeclared adds the second entry once the secondary file has coordinates.
    SetFileEntries(1);
    m_fields.originFile = 0;
    m_fields.destFile = 0;
    ShowMembers();
    ApplyEnabling();
    return true;
}

void CDescribeODTripsDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    // An ID list without entries (no zone file) keeps the stored position.
    const int originId = m_fields.originId, destId = m_fields.destId;
    ExchangeFields(dx, S::Fields(), m_fields);
    // Matters only when the controls are taken. With position 4 stored and an empty ID list, the
    // exchange yields a negative position and the 4 is put back; a valid selection passes through.
    if (dx->m_bSaveAndValidate) {
        if (m_fields.originId < 0)
            m_fields.originId = originId;
        if (m_fields.destId < 0)
            m_fields.destId = destId;
    }
}

// A count other than 2 gives the primary entry alone. The vector's order is the meaning of
// originFile and destFile: 0 is primary, 1 is secondary.
void CDescribeODTripsDlg::SetFileEntries(int count)
{
    if (count == 2)
        m_fileEntries = {"Primary", "Secondary"};
    else
        m_fileEntries = {"Primary"};
}

// The lists are refilled before UpdateData(false), so that the entries exist when the positions
// are shown. The whole record goes out to the controls, not just the lists.
void CDescribeODTripsDlg::ShowMembers()
{
    if (!IsWindow())
        return;
    FillCombo(IDC_ODT_ORIGIN_FILE, m_fileEntries, m_fields.originFile);
    FillCombo(IDC_ODT_DEST_FILE, m_fileEntries, m_fields.destFile);
    FillCombo(IDC_ODT_ORIGIN_ID, m_originFields, m_fields.originId);
    FillCombo(IDC_ODT_DEST_ID, m_destFields, m_fields.destId);
    UpdateData(false);
}

// Without a window the record already holds the current values, so this counts as success;
// otherwise false means the exchange was refused and the caller should stop.
bool CDescribeODTripsDlg::TakeValues()
{
    return !IsWindow() || UpdateData(true);
}

// Brings one side (0 for the origin, otherwise the destination) up to date with its file entry. It
// serves the list's handler, OnDataDeclared and LoadParameters alike, and remembers the last path
// so that a repeated call with the same file changes neither the fields nor the ID.
void CDescribeODTripsDlg::RefreshSide(int side)
{
    const bool origin = side == 0;
    const int listId = origin ? IDC_ODT_ORIGIN_FILE : IDC_ODT_DEST_FILE;
    int& fileIndex = origin ? m_fields.originFile : m_fields.destFile;
    // With a window the list's selection decides, so the list must already show the wanted entry
    // when this is called. A list without a selection falls back to the stored entry.
    int entry = IsWindow() ? ComboGetCurSel(listId) : fileIndex;
    if (entry < 0 || entry >= static_cast<int>(m_fileEntries.size()))
        entry = entry < 0 ? fileIndex : entry;
    // 1. the data set of the entry and the file of its X variable.
    if (entry == 0 || entry == 1)
        fileIndex = entry;
    // Entries other than 0 and 1 give an empty path.
    const std::string name = entry == 0 || entry == 1 ? InputXTablePath(*this, entry) : std::string();
    // 2. the zone file.
    (origin ? m_originZoneFile : m_destZoneFile) = name;
    // 3. a new file: its fields.
    std::string& last = origin ? m_lastOriginFile : m_lastDestFile;
    // Rereading happens only when the path changes. This keeps the user's ID choice when the
    // page's data are declared again with the same file.
    if (name != last) {
        std::vector<std::string>& fields = origin ? m_originFields : m_destFields;
        fields.clear();
        // The zone file's fields, read quietly: a primary file of another
        // kind (a text file) lists none rather than a message each time the
        // page is shown.
        fields = CDbfFile::ReadFieldNames(name);
        if (!fields.empty()) {
            // The ID a parameter file gave is kept when the first table is
            // listed; another table starts at its first field.
            int& id = origin ? m_fields.originId : m_fields.destId;
            // An empty last path marks the first table. A loaded position 4 then stays if the
            // table has ten fields but becomes 0 if it has three. When a later call brings another
            // table, the position becomes 0 whatever it was.
            if (!last.empty() || id < 0 || id >= static_cast<int>(fields.size()))
                id = 0;
            (origin ? m_originIdColumn : m_destIdColumn) = fields[static_cast<std::size_t>(id)];
        }
    }
    // 4.
    last = name;
    // Shown last, after the fields and the position are settled, so that the ID list and its
    // selection agree.
    ShowMembers();
}

void CDescribeODTripsDlg::OnDataDeclared()
{
    // Three cases: both files have coordinates, only the primary has, or the primary has none. In
    // the last one the count and the entries stay as they were.
    if (GetPageData().primaryXY && GetPageData().secondaryXY) {
        m_fields.fileNum = 2;
        SetFileEntries(2);
    } else if (GetPageData().primaryXY) {
        m_fields.fileNum = 1;
        SetFileEntries(1);
        // The secondary entry has just gone from the list, so a side that stood at 1 has to return
        // to 0.
        m_fields.originFile = 0;
        m_fields.destFile = 0;
    }
    // Has to come before the refreshes, which read the selection back from the window. If a side
    // is moved from 1 to 0 and the list still showed 1, RefreshSide would store the 1 again.
    ShowMembers();
    RefreshSide(0);
    RefreshSide(1);
}

// These three buttons depend on what the embedded dialogs hold and not on the record alone, so
// they are handled here and not by the rules. They open step by step: complete data enables the
// output, and a usable output enables the kernel and the start.
void CDescribeODTripsDlg::UpdateCalibrationControls()
{
    if (!IsWindow())
        return;
    const bool data = m_calibrationData->AllVariablesChosen();
    const int code = m_calibrationOutput->GetFormatCode();
    // A usable output needs both a file name and one of two format codes, 1 or OUTPUT_DBF. Another
    // format leaves the kernel and start buttons disabled even with a name given.
    const bool output = !m_calibrationOutput->GetFileName().empty() && (code == 1 || code == OUTPUT_DBF);
    const bool on = m_fields.caliImpedance;
    EnableItem(IDC_ODT_CALIBRATION_OUTPUT, on && data);
    EnableItem(IDC_ODT_KERNEL_PARAMS, on && data && output);
    EnableItem(IDC_ODT_CALIBRATE, on && data && output);
}

void CDescribeODTripsDlg::OnCalcTrips()
{
    // The rules read calcTripNum from the record, so the tick is taken first; a refused exchange
    // leaves the enabling alone.
    if (TakeValues())
        ApplyEnabling();
}

void CDescribeODTripsDlg::OnCalibrateImpedance()
{
    if (TakeValues())
        ApplyEnabling();
}

void CDescribeODTripsDlg::OnOriginFileChanged()
{
    RefreshSide(0);
}

void CDescribeODTripsDlg::OnDestinationFileChanged()
{
    RefreshSide(1);
}

// Stores the position for the list and the column's name for the run, which gets the name from
// m_originIdColumn. The name follows only a selection that lies within the listed fields.
void CDescribeODTripsDlg::OnOriginIdChanged()
{
    const int selection = IsWindow() ? ComboGetCurSel(IDC_ODT_ORIGIN_ID) : m_fields.originId;
    m_fields.originId = selection;
    if (selection >= 0 && selection < static_cast<int>(m_originFields.size()))
        m_originIdColumn = m_originFields[static_cast<std::size_t>(selection)];
}

void CDescribeODTripsDlg::OnDestinationIdChanged()
{
    // Without a window the stored position is used again, which refreshes the name from the
    // current fields.
    const int selection = IsWindow() ? ComboGetCurSel(IDC_ODT_DEST_ID) : m_fields.destId;
    m_fields.destId = selection;
    if (selection >= 0 && selection < static_cast<int>(m_destFields.size()))
        m_destIdColumn = m_destFields[static_cast<std::size_t>(selection)];
}

void CDescribeODTripsDlg::OnSelectTripData()
{
    // The owner's coordinate system and data unit are handed over before each opening, as they may
    // have changed since the last one. MakeRunSettings later reads both indexes back from this
    // dialog.
    if (GetOwner()) {
        const CCoordinateValues coordinates = GetOwner()->GetCoordinateValues();
        m_tripData->SetCoordinateSystem(coordinates.GetCoordinateIndex(), coordinates.GetDataUnitIndex());
    }
    m_tripData->DoModal();
}

void CDescribeODTripsDlg::OnSaveTable()
{
    OpenStageOutputSelector(*this, *m_tableOutput, ProjectStage::TripDistribution);
}

void CDescribeODTripsDlg::OnSaveLinks()
{
    // KML holds longitude and latitude, so the format is offered only for spherical coordinates.
    // This is asked at each opening because the coordinate system can change in between; without
    // an owner the format is off.
    m_linksOutput->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    OpenStageOutputSelector(*this, *m_linksOutput, ProjectStage::TripDistribution);
}

void CDescribeODTripsDlg::OnSavePoints()
{
    // The points follow the same KML condition as the links, but their selector is separate and
    // has to be told on its own.
    m_pointsOutput->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    OpenStageOutputSelector(*this, *m_pointsOutput, ProjectStage::TripDistribution);
}

void CDescribeODTripsDlg::OnSelectCalibrationData()
{
    m_calibrationData->DoModal();
    // Runs whatever way the dialog was closed, since the test looks at the variables now chosen
    // and not at the dialog's result.
    UpdateCalibrationControls();
}

void CDescribeODTripsDlg::OnCalibrationOutput()
{
    OpenStageOutputSelector(*this, *m_calibrationOutput, ProjectStage::TripDistribution);
    // File name and format may both have changed, and the kernel and start buttons depend on them.
    UpdateCalibrationControls();
}

void CDescribeODTripsDlg::OnKernelParams()
{
    m_kernelParams->SetMode(2);
    m_kernelParams->DoModal();
}

void CDescribeODTripsDlg::OnCalibrate()
{
    // The dialog gets plain pointers; the page keeps ownership, and its objects outlive this modal
    // call.
    CImpedanceCalibrationDlg dialog(m_calibrationData.get(), m_kernelParams.get(), m_calibrationOutput.get(), this);
    dialog.DoModal();
}

// Ties each embedded object to the prefix of its keys in the parameter file. The members are
// dereferenced here, so they must have been made by the constructor first. A prefix that changes
// would no longer match the keys in files already saved.
std::vector<CPageBlock> CDescribeODTripsDlg::Blocks()
{
    using S = CODTripsSettings;
    return {{*m_calibrationOutput, S::kCalibrationOutputPrefix}, {*m_calibrationData, S::kCalibrationDataPrefix},
        {*m_tripData, S::kTripDataPrefix}, {*m_kernelParams, S::kKernelParamsPrefix},
        {*m_tableOutput, S::kTableOutputPrefix}, {*m_linksOutput, S::kLinksOutputPrefix},
        {*m_pointsOutput, S::kPointsOutputPrefix}};
}

bool CDescribeODTripsDlg::LoadParameters(const std::string& file)
{
    // 1. The embedded objects.
    if (!LoadFirst(file))
        return false;
    // 2, 3. The switches and the file lists: the number of zone files (0: a
    // page that never had data saved it) and an entry of the list it makes
    // for each side; the load's summary names a key whose value is not.
    const int heldCount = m_fields.fileNum;
    // Only the switches and file entries are read at this point. The ID positions wait, because
    // the refresh below may set them to 0.
    LoadFields(*this, file, S::FieldsBeforeRefresh(), m_fields);
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileNum), 0, 2, heldCount, m_fields.fileNum);
    // A count of 0 leaves the entries as they stand.
    if (m_fields.fileNum > 0)
        SetFileEntries(m_fields.fileNum);
    // The highest entry allowed depends on the count just loaded: with one file only 0 is valid,
    // otherwise 0 and 1 are. This is why fileNum has to be settled first.
    for (auto side : {&S::originFile, &S::destFile})
        KeepToEntries(*this, KeyOfMember(S::Fields(), side), 0, m_fields.fileNum == 1 ? 0 : 1, 0, m_fields.*side);
    // 4. Both sides from the data-setup pages.
    ShowMembers();
    // Both sides must have their field lists before the ID positions are loaded and checked
    // against those lists. The entries were shown just above, so the refresh reads back the loaded
    // choice.
    RefreshSide(0);
    RefreshSide(1);
    // 5, 6. The ID positions and the top links; the boxes' actions; the ID
    // column names from the lists.
    LoadFields(*this, file, S::FieldsAfterRefresh(), m_fields);
    KeepToNames(*this, S::Fields(), &S::originId, m_originFields, m_fields, 0);
    KeepToNames(*this, S::Fields(), &S::destId, m_destFields, m_fields, 0);
    ShowMembers();
    ApplyEnabling();
    // Gives an empty name for a position outside the fields, as when the zone file could not be
    // listed.
    auto chosen = [](const std::vector<std::string>& fields, int position) {
        return position >= 0 && position < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(position)]
                                                                           : std::string();
    };
    // RefreshSide set the names from the positions it had then, so they are looked up again now
    // that the saved positions are in.
    m_originIdColumn = chosen(m_originFields, m_fields.originId);
    m_destIdColumn = chosen(m_destFields, m_fields.destId);
    return true;
}

std::shared_ptr<const CRoutineSettings> CDescribeODTripsDlg::MakeRunSettings(const CRunContext& context)
{
    if (IsWindow())
        UpdateData(true);
    // Starts from a copy of the record, so the run does not see later edits on the page. What the
    // record lacks is added below: paths, column names and the dialogs' choices.
    auto settings = std::make_shared<S>(m_fields);
    // The dialog may return no file set; tripFiles then stays as it came with the copied record.
    if (CInputFileSet* files = m_tripData->BuildInputFileSet())
        settings->tripFiles = *files;
    settings->tripCoordinateIndex = m_tripData->GetCoordinateIndex();
    settings->tripUnitIndex = m_tripData->GetUnitIndex();
    // Turns an entry into the text shown in the file list, with an empty text for an entry the
    // list does not have, such as 1 when only the primary file is offered.
    auto text = [this](int entry) {
        return entry >= 0 && entry < static_cast<int>(m_fileEntries.size()) ? m_fileEntries[static_cast<std::size_t>(entry)]
                                                                             : std::string();
    };
    settings->originFileText = text(m_fields.originFile);
    settings->destFileText = text(m_fields.destFile);
    // The paths and column names were resolved when the lists were refreshed or changed, so the
    // routine gets names and need not look up list positions.
    settings->originZoneFile = m_originZoneFile;
    settings->destZoneFile = m_destZoneFile;
    settings->originIdColumn = m_originIdColumn;
    settings->destIdColumn = m_destIdColumn;
    settings->tableOutput = m_tableOutput->GetRunSelection(context);
    settings->linksOutput = m_linksOutput->GetRunSelection(context);
    settings->pointsOutput = m_pointsOutput->GetRunSelection(context);
    return settings;
}

CPageRegistration CDescribeODTripsDlg::Registration()
{
    return PageRegistrationOf<CDescribeODTripsDlg>(IDD_DESCRIBE_OD_TRIPS, ODTripsRows());
}
