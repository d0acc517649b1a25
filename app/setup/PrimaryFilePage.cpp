/*
 * Lets the user pick data files, bind their columns to variable slots and choose coordinate
 * system, data unit and time unit. The selector holds the files and the bindings; the settings
 * object, when there is one, holds the coordinate and unit indexes, of which the page's members
 * are working copies refreshed before they are shown. Clicks, DDE pokes and parameter files all
 * change this same state. ApplyDdeItem changes it without a full redraw, which is left to
 * RefreshAfterDde, and UpdateControlStates then decides which controls are enabled.
 */
#include "app/setup/PrimaryFilePage.h"

#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "app/setup/FileCharacteristicsDlg.h"
#include "app/shell/FieldExchange.h"
#include "data/formats/DataFileInfo.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {
// The missing-value text each slot starts with and returns to on a reset.
const char* const kBlank = "<Blank>";
// The order is fixed by other code: ApplyDdeItem returns the position plus one (File 1, Coordinate
// 9), and kSlotOfItem and RefreshAfterDde count on the same places. The null pointer ends the
// list.
const char* const kPokeItems[] = {"File", "X", "Y", "Weight", "Intensity", "Direction", "Distance", "Time", "Coordinate", nullptr};
// The positions are the case numbers of the switch in ApplyDdeItem.
const char* const kFileCommands[] = {"RemoveAll", "AddTextFile", "AddDbfFile", "AddShpFile", nullptr};

// Why a poked file is not added: it is not there, or cannot be read.
std::string UnreadableFileReason(const std::string& name)
{
    // With an error code passed, exists does not throw; a check that itself fails returns false
    // and is reported as a missing file.
    std::error_code error;
    if (!std::filesystem::exists(name, error))
        return "The file " + name + " does not exist.";
    return "The file " + name + " cannot be read.";
}

std::string DescribeFailure(const CDataFileInfo& info, const std::string& name)
{
    // The reader's own reason is preferred, and the general text serves only when it gave none.
    if (!info.GetDescribeError().empty())
        return info.GetDescribeError();
    return "The file " + name + " cannot be read.";
}
// A word's position is the coordinate index it stands for, and likewise for the units below, so a
// poke can reach only units 0 to 2.
const char* const kCoordinateWords[] = {"Longtitude, latitude", "Projected", "Direction", nullptr};
const char* const kUnitWords[] = {"Decimal degrees", "Feet", "Meters", nullptr};
// Poke results: the item's position in the list plus one.
constexpr int kPokeFile = 1;
constexpr int kPokeCoordinate = 9;
} // namespace

const std::array<CVariableSlotControls, VAR_COUNT>& GetVariableSlotControls()
{
    // Callers index the table by slot number, so the rows must keep the order of the VAR_
    // constants. The ids follow no fixed step from row to row (the first is 1103 for X, 1105 for Y
    // and 1104 for Intensity), so a box is looked up here and not computed.
    static const std::array<CVariableSlotControls, VAR_COUNT> table = {{
        {"X", "X", 1103, 1107, 1119},
        {"Y", "Y", 1105, 1108, 1120},
        {"Weight", "Weight", 1106, 1109, 1122},
        {"Intensity", "Z (Intensity)", 1104, 1110, 1121},
        {"Direction", "Directional", 1111, 1116, 1123},
        {"Distance", "Distance", 1117, 1118, 1124},
        {"Time", "Time", 1125, 1126, 1127},
    }};
    return table;
}

const std::vector<std::string>& GetMissingValueChoices()
{
    // The first entry is the same text as kBlank, so selecting entry 0 in a box agrees with a
    // freshly reset m_strFilter.
    static const std::vector<std::string> choices = {"<Blank>", "<None>", "0", "-1", "0,-1", "0,-1,9999"};
    return choices;
}

void AddDataFilesGroup(CTemplateBuilder& b, int listHeight)
{
    b.BeginGroup(-1, "Data files");
    b.List(IDC_PF_FILE_LIST)->setMinimumSize(260, listHeight);
    b.Row({ctl::Button(IDC_PF_SELECT_FILES, "Select Files"), ctl::Button(IDC_PF_EDIT, "Edit"),
        ctl::Button(IDC_PF_REMOVE, "Remove")});
    b.End();
}

void AddCoordinateSystemGroup(CTemplateBuilder& b)
{
    b.BeginGroup(-1, "Type of coordinate system");
    b.Radio(IDC_PF_SPHERICAL, "Longtitude, latitude (spherical)", true);
    b.Radio(IDC_PF_PROJECTED, "Projected (Euclidean)");
    b.Radio(IDC_PF_DIRECTIONS, "Directions (angles)");
    b.Stretch();
    b.End();
}

// Leaves both the group and the grid open: the caller adds rows of four cells and then calls End
// twice.
void BeginVariablesGrid(CTemplateBuilder& b)
{
    b.BeginGroup(-1, "Variables");
    b.BeginGrid(4);
    b.Label("");
    b.Label("File");
    b.Label("Column");
    b.Label("Missing values");
}

void RegisterPrimaryFileTemplate()
{
    // The static runs the registration on the first call only, so the start-up initialiser and
    // each page constructor can both call this function.
    static const bool registered = RegisterDialogTemplate(IDD_PRIMARY_FILE, {"", true, [](CTemplateBuilder& b) {
        b.BeginRow();
        AddDataFilesGroup(b, 110);
        // The coordinate system, data units and time unit.
        AddCoordinateSystemGroup(b);
        b.BeginGroup(-1, "Data units");
        b.Grid(2,
            {ctl::Radio(IDC_PF_UNIT_DEGREES, "Decimal Degrees", true), ctl::Radio(IDC_PF_UNIT_FEET, "Feet"),
                ctl::Radio(IDC_PF_UNIT_METERS, "Meters"), ctl::Radio(IDC_PF_UNIT_MILES, "Miles"),
                ctl::Radio(IDC_PF_UNIT_KILOMETERS, "Kilometers"), ctl::Radio(IDC_PF_UNIT_NAUTICAL, "Nautical miles")});
        b.Stretch();
        b.End();
        b.BeginGroup(-1, "Time unit");
        b.Radio(IDC_PF_HOURS, "Hours", true);
        // Days, weeks and months take the ids just after IDC_PF_HOURS; UpdateControlStates walks
        // the range up to IDC_PF_YEARS, so no other control may use an id inside it.
        b.Radio(IDC_PF_HOURS + 1, "Days");
        b.Radio(IDC_PF_HOURS + 2, "Weeks");
        b.Radio(IDC_PF_HOURS + 3, "Months");
        b.Radio(IDC_PF_YEARS, "Years");
        b.End();
        b.End();
        // The variables.
        BeginVariablesGrid(b);
        // This order affects only the display; the controls of a row are still found by slot
        // number.
        for (int slot : kVariableRowOrder) {
            const CVariableSlotControls& controls = GetVariableSlotControls()[static_cast<std::size_t>(slot)];
            b.Label(controls.label);
            b.Combo(controls.fileBox)->setMinimumWidth(260);
            b.Combo(controls.columnBox)->setMinimumWidth(150);
            b.Combo(controls.missingBox, true)->setMinimumWidth(110);
        }
        b.End();
        b.End();
        b.Stretch();
    }});
    (void)registered;
}

namespace {
// Registered when the program starts, before any page of another kind can
// take the template's id.
const bool kTemplatesRegistered = (RegisterPrimaryFileTemplate(), true);
} // namespace

std::unique_ptr<CDataFileInfo> RunFileCharacteristicsDialog(CWnd* parent, const CDataFileInfo& description)
{
    CFileCharacteristicsDlg dialog(parent);
    // A description of type FILE_TYPE_NONE stands for a new file, so the dialog keeps its initial
    // state.
    if (description.m_fileType != FILE_TYPE_NONE)
        dialog.SetFromFileInfo(description);
    // A cancel gives a null pointer, which callers must tell apart from a description.
    if (dialog.DoModal() != IDOK)
        return nullptr;
    std::unique_ptr<CDataFileInfo> info = dialog.CreateFileInfo();
    // A database table or workbook that cannot be described: the page tells
    // the reader's reason (the readers show nothing themselves).
    if (info && info->GetColumnCount() == 0 && !info->GetDescribeError().empty()
        && (info->m_fileType == FILE_TYPE_DAO || info->m_fileType == FILE_TYPE_EXCEL)) {
        std::string text = "Cannot read the workbook: " + info->GetDescribeError();
        if (info->m_fileType == FILE_TYPE_DAO)
            text = "Cannot describe the table '" + info->m_tableName + "' of '" + info->m_fileName
                + "': " + info->GetDescribeError();
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
    // The description is returned even after the message above, so a caller can receive one that
    // has no columns.
    return info;
}

// ---------------------------------------------------------------------------
// Construction

CPrimaryFilePage::CPrimaryFilePage(CPageOwner* owner, CCoordinateSettings* settings, const std::string& title)
    : CChildDlg(IDD_PRIMARY_FILE, title, owner), m_pSettings(settings)
{
    RegisterPrimaryFileTemplate();
    // Filled in slot order, so that a position in this list is the slot number later passed to the
    // selector.
    std::vector<CVariableBoxIds> boxes;
    for (const CVariableSlotControls& slot : GetVariableSlotControls())
        boxes.push_back({slot.fileBox, slot.columnBox});
    m_pSelector = MakeFileVariableSelector(this, this, IDC_PF_FILE_LIST, boxes, m_controls);
    m_pInputFileSet = std::make_unique<CInputFileSet>();
    m_strFilter.fill(kBlank);
    // Without a settings object the page works on its own coordinate and unit members alone.
    if (m_pSettings) {
        m_nCoordinateIndex = m_pSettings->GetCoordinateIndex();
        m_nDataUnit = m_pSettings->GetDataUnitIndex();
    }
    // Remembers a unit for the projected system. It may be 0, degrees, which OnCoordinateChanged
    // turns into feet when it is needed.
    m_nProjectedUnit = m_nDataUnit;

    MapCommand(IDC_PF_SELECT_FILES, BN_CLICKED, [this] { OnSelectFiles(); });
    MapCommand(IDC_PF_EDIT, BN_CLICKED, [this] { OnEditFile(); });
    MapCommand(IDC_PF_REMOVE, BN_CLICKED, [this] { OnRemoveFile(); });
    MapCommand(IDC_PF_FILE_LIST, LBN_SELCHANGE, [this] { OnFileListChanged(); });
    for (unsigned id : {IDC_PF_SPHERICAL, IDC_PF_PROJECTED, IDC_PF_DIRECTIONS})
        MapCommand(id, BN_CLICKED, [this] { OnCoordinateChanged(); });
    // The handlers capture the slot by value, as the loop variable is gone by the time a box
    // changes.
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        const CVariableSlotControls& controls = GetVariableSlotControls()[static_cast<std::size_t>(slot)];
        MapCommand(static_cast<unsigned>(controls.fileBox), CBN_SELCHANGE, [this, slot] { m_pSelector->OnFileChanged(slot); });
        MapCommand(static_cast<unsigned>(controls.columnBox), CBN_SELCHANGE, [this, slot] { m_pSelector->OnColumnChanged(slot); });
    }
}

CPrimaryFilePage::~CPrimaryFilePage()
{
    // The window goes before the selector and the controls it drives.
    m_bClosing = true;
    DestroyWindow();
}

void CPrimaryFilePage::SetOfferedVariables(bool x, bool y, bool weight, bool intensity, bool time, bool directional, bool coordinates)
{
    m_bOfferX = x;
    m_bOfferY = y;
    m_bOfferWeight = weight;
    m_bOfferIntensity = intensity;
    m_bOfferTime = time;
    m_bOfferDirectional = directional;
    m_bOfferCoordinates = coordinates;
    // Before the window exists the flags are only stored; OnInitDialog applies them.
    if (IsWindow())
        UpdateControlStates();
}

bool CPrimaryFilePage::IsSlotOffered(int slot) const
{
    switch (slot) {
    case VAR_X: return m_bOfferX;
    case VAR_Y: return m_bOfferY;
    case VAR_WEIGHT: return m_bOfferWeight;
    case VAR_INTENSITY: return m_bOfferIntensity;
    // Direction and distance share one flag, so they are offered or withheld together.
    case VAR_DIRECTION:
    case VAR_DISTANCE: return m_bOfferDirectional;
    case VAR_TIME: return m_bOfferTime;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Data

CInputFileSet* CPrimaryFilePage::GetInputFileSet()
{
    // Builds one missing-value rule per slot, in slot order. The set belongs to the page and is
    // filled again on each call, so a pointer from an earlier call shows the new content.
    std::vector<std::string> rules;
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        const int box = GetVariableSlotControls()[static_cast<std::size_t>(slot)].missingBox;
        // Box texts are read only on the user-interface thread with the window open; otherwise the
        // stored texts are used.
        rules.push_back((IsWindow() && IsUiThread()) ? GetDlgItemText(box) : m_strFilter[static_cast<std::size_t>(slot)]);
    }
    FillInputFileSet(*m_pSelector, rules, *m_pInputFileSet);
    // A null pointer means that no file is selected, so callers have to test for it.
    return m_pSelector->GetFileCount() > 0 ? m_pInputFileSet.get() : nullptr;
}

int CPrimaryFilePage::GetTimeUnit() const
{
    // Values 0 to 5 pass through, and anything else, such as -1 or 6, becomes 5.
    return (m_nTimeUnit >= 0 && m_nTimeUnit <= 5) ? m_nTimeUnit : 5;
}

void CPrimaryFilePage::DoDataExchange(CDataExchange* dx)
{
    // On the way to the controls the settings are copied in first, so that a change made elsewhere
    // is shown and not the page's older copy.
    if (!dx->m_bSaveAndValidate && m_pSettings) {
        m_nCoordinateIndex = m_pSettings->GetCoordinateIndex();
        m_nDataUnit = m_pSettings->GetDataUnitIndex();
    }
    ExchangeFields(dx, CPrimaryFileSettings::Fields(), Options());
    // A page that does not offer the coordinate controls must not write its copies over the shared
    // settings.
    if (dx->m_bSaveAndValidate && m_bOfferCoordinates && m_pSettings) {
        m_pSettings->SetCoordinateIndex(m_nCoordinateIndex);
        m_pSettings->SetDataUnitIndex(m_nDataUnit);
    }
}

void CPrimaryFilePage::ResetMissingValueBoxes()
{
    // The stored texts are reset even without a window, since GetInputFileSet falls back on them.
    m_strFilter.fill(kBlank);
    if (!IsWindow())
        return;
    for (const CVariableSlotControls& slot : GetVariableSlotControls())
        FillCombo(slot.missingBox, GetMissingValueChoices(), 0);
}

bool CPrimaryFilePage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    m_pSelector->RefreshAll();
    // The coordinate handler is not run here: it reads the controls, which
    // are still blank, and would take them for a change of the settings.
    for (const CVariableSlotControls& slot : GetVariableSlotControls())
        FillCombo(slot.missingBox, GetMissingValueChoices(), 0);
    // The texts the page holds (read from a parameter file before the
    // window was made) show in their boxes.
    UpdateData(false);
    // Comes after the lists are filled, because it reads the current selection and corrects it if
    // there is none.
    OnFileListChanged();
    UpdateControlStates();
    return true;
}

// ---------------------------------------------------------------------------
// Control states

void CPrimaryFilePage::UpdateControlStates()
{
    if (!IsWindow())
        return;
    const bool enabled = m_bPageEnabled;
    // The settings object outranks the page's copy, which can be out of date between exchanges.
    const int coordinate = m_pSettings ? m_pSettings->GetCoordinateIndex() : m_nCoordinateIndex;
    const bool planar = coordinate == 0 || coordinate == 1;
    EnableItem(IDC_PF_SELECT_FILES, enabled);
    EnableItem(IDC_PF_FILE_LIST, enabled);
    // Entry 0 of the list counts as no file, so Edit and Remove stay disabled on it.
    const bool fileChosen = m_nFileSelection > 0;
    EnableItem(IDC_PF_EDIT, enabled && fileChosen);
    EnableItem(IDC_PF_REMOVE, enabled && fileChosen);
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        const bool directional = slot == VAR_DIRECTION || slot == VAR_DISTANCE;
        // A slot needs an enabled page, an offer and a fitting coordinate system: with coordinate
        // 2, Direction and Distance can be on while X and Y are off, and with 0 or 1 it is the
        // reverse.
        const bool on = enabled && IsSlotOffered(slot) && (directional ? coordinate == 2 : planar);
        const CVariableSlotControls& controls = GetVariableSlotControls()[static_cast<std::size_t>(slot)];
        EnableItem(controls.fileBox, on);
        EnableItem(controls.columnBox, on);
        EnableItem(controls.missingBox, on);
    }
    const bool coordinates = enabled && m_bOfferCoordinates;
    // Degrees go with the spherical and direction systems and the five length units with the
    // projected one, so a unit that does not fit cannot be clicked.
    EnableItem(IDC_PF_UNIT_DEGREES, coordinates && (coordinate == 0 || coordinate == 2));
    // Counts through the ids, which must therefore stay consecutive from feet to nautical miles.
    for (int id = IDC_PF_UNIT_FEET; id <= static_cast<int>(IDC_PF_UNIT_NAUTICAL); ++id)
        EnableItem(id, coordinates && coordinate == 1);
    for (int id : {IDC_PF_SPHERICAL, IDC_PF_PROJECTED, IDC_PF_DIRECTIONS})
        EnableItem(id, coordinates);
    for (int id = IDC_PF_HOURS; id <= static_cast<int>(IDC_PF_YEARS); ++id)
        EnableItem(id, coordinates);
}

void CPrimaryFilePage::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool, bool)
{
    if (m_pSettings) {
        m_nCoordinateIndex = m_pSettings->GetCoordinateIndex();
        m_nDataUnit = m_pSettings->GetDataUnitIndex();
    }
    // Only the primary X and Y flags matter, and only to a page that depends on them: with X set
    // but Y missing, such a page is disabled.
    m_bPageEnabled = !m_bDependsOnPrimary || (primaryX && primaryY);
    UpdateControlStates();
}

// ---------------------------------------------------------------------------
// Handlers

std::unique_ptr<CDataFileInfo> CPrimaryFilePage::EditFileDescription(const CDataFileInfo& description)
{
    return RunFileCharacteristicsDialog(this, description);
}

void CPrimaryFilePage::OnSelectFiles()
{
    m_pSelector->AddFile();
    OnFileListChanged();
}

void CPrimaryFilePage::OnEditFile()
{
    m_pSelector->EditFile();
    OnFileListChanged();
}

void CPrimaryFilePage::OnRemoveFile()
{
    m_pSelector->RemoveFile();
    OnFileListChanged();
    // Puts the rules of all slots back to the blank choice, not just those bound to the removed
    // file.
    ResetMissingValueBoxes();
}

void CPrimaryFilePage::OnFileListChanged()
{
    m_nFileSelection = ListGetCurSel(IDC_PF_FILE_LIST);
    // A negative index means no selection; entry 0 is then selected, so m_nFileSelection is never
    // negative afterwards.
    if (m_nFileSelection < 0) {
        m_nFileSelection = 0;
        ListSetCurSel(IDC_PF_FILE_LIST, 0);
    }
    UpdateControlStates();
}

void CPrimaryFilePage::ClearColumn(int slot)
{
    int file = -1, column = -1;
    // SetVariable sets file and column together, so the file is read first and passed back
    // unchanged; only the column becomes -1, unbound.
    m_pSelector->GetVariable(slot, file, column);
    m_pSelector->SetVariable(slot, file, -1);
}

void CPrimaryFilePage::OnCoordinateChanged()
{
    if (!m_pSettings)
        return;
    // Must be read before UpdateData, which writes the newly clicked system into the settings
    // through DoDataExchange.
    const int before = m_pSettings->GetCoordinateIndex();
    if (!UpdateData(true))
        return;
    const int now = m_pSettings->GetCoordinateIndex();
    // Clicking the system already chosen ends here, so no column is cleared for it.
    if (now == before)
        return;
    if (now == 1) {
        // Example: miles (3) is remembered on leaving the projected system and set again on
        // return. If only degrees (0) were ever known, feet (1) is taken, as degrees do not fit
        // projected coordinates.
        m_pSettings->SetDataUnitIndex(m_nProjectedUnit == 0 ? 1 : m_nProjectedUnit);
        ClearColumn(VAR_DIRECTION);
        ClearColumn(VAR_DISTANCE);
    } else {
        // The projected unit is remembered as the coordinates leave the
        // projected system, so that coming back restores it.
        if (before == 1)
            m_nProjectedUnit = m_pSettings->GetDataUnitIndex();
        // Both remaining systems are measured in degrees, unit 0.
        m_pSettings->SetDataUnitIndex(0);
        if (now == 0) {
            ClearColumn(VAR_DIRECTION);
            ClearColumn(VAR_DISTANCE);
        } else {
            // Directions do not use the planar variables, so their columns are unbound while the
            // chosen files stay.
            for (int slot : {VAR_X, VAR_Y, VAR_WEIGHT, VAR_INTENSITY})
                ClearColumn(slot);
        }
    }
    m_pSelector->RefreshAll();
    // Brings the unit set above from the settings into the members and radio buttons, before the
    // enabled states are worked out.
    UpdateData(false);
    UpdateControlStates();
}

// ---------------------------------------------------------------------------
// DDE

void CPrimaryFilePage::GetDdeItemHelp(std::string& text)
{
    // The help spells out the items and commands by hand, so a change to kPokeItems or
    // kFileCommands has to be repeated here.
    text = "    File\n"
           "      RemoveAll\n"
           "      AddTextFile|<name>|<number of columns>|<separator string>|<header rows>\n"
           "      AddDbfFile|<name>\n"
           "      AddShpFile|<name>\n";
    for (const char* item : {"X", "Y", "Weight", "Intensity", "Time", "Direction", "Distance"}) {
        text += "    ";
        text += item;
        text += "\n      <file name>|<column name>[|<filter>]\n";
    }
    text += "    Coordinate\n      <coordinate>|<unit>\n";
}

int CPrimaryFilePage::FindFileByName(const std::string& name) const
{
    // Names must match exactly, case included, and the first of several equal names wins; -1 means
    // not found.
    for (int f = 0; f < m_pSelector->GetFileCount(); ++f)
        if (m_pSelector->GetFile(f)->m_fileName == name)
            return f;
    return -1;
}

// Applies one poked item and returns its position plus one, or 0 when it is refused. Files,
// bindings and settings change here; the caller passes the result to RefreshAfterDde to update the
// window.
int CPrimaryFilePage::ApplyDdeItem(const CDdePokeItem& item)
{
    const int index = item.FindItem(kPokeItems);
    if (index < 0 || item.GetFieldCount() == 0)
        return 0;
    const int result = index + 1;
    if (result == kPokeFile) {
        const int command = item.FindField(0, kFileCommands);
        CDataFileInfo info;
        std::string name;
        item.GetField(1, name);
        switch (command) {
        // Needs no name and returns at once, so the insertion after the switch is not reached.
        case 0: m_pSelector->RemoveAllFiles(false); return result;
        // Expects five fields: the command, name, column count, separator and header rows, at
        // positions 0 to 4.
        case 1: {
            // A text file that cannot be read is not added, as a table that
            // does not open is not: the client learns so.
            if (item.GetFieldCount() < 5)
                return 0;
            if (!IsReadableFile(name)) {
                SetDdeRefusal(UnreadableFileReason(name));
                return 0;
            }
            int columns = 0, headers = 0;
            std::string separator;
            item.GetIntField(2, columns);
            item.GetField(3, separator);
            item.GetIntField(4, headers);
            // Negative counts are taken as 0.
            if (!info.DescribeText(name, separator, columns < 0 ? 0 : columns, headers < 0 ? 0 : headers)) {
                SetDdeRefusal(DescribeFailure(info, name));
                return 0;
            }
            break;
        }
        case 2:
        case 3:
            if (item.GetFieldCount() < 2)
                return 0;
            // A file that cannot be read is not added: the client learns so.
            if (!IsReadableFile(name)) {
                SetDdeRefusal(UnreadableFileReason(name));
                return 0;
            }
            if (!(command == 2 ? info.DescribeDbf(name) : info.DescribeShapefile(name))) {
                SetDdeRefusal(DescribeFailure(info, name));
                return 0;
            }
            break;
        default: return 0;
        }
        // Reached only when the file was described successfully, so a refused poke leaves the file
        // list as it was.
        m_pSelector->InsertFile(info);
        return result;
    }
    if (result == kPokeCoordinate) {
        if (!m_bOfferCoordinates || item.GetFieldCount() < 2)
            return 0;
        const int coordinate = item.FindField(0, kCoordinateWords);
        const int unit = item.FindField(1, kUnitWords);
        // Degrees go with coordinate 0 or 2, and feet or metres with 1: "Projected" with "Feet" is
        // accepted, "Projected" with "Decimal degrees" is not. An unknown word fits neither case.
        const bool accepted = ((coordinate == 0 || coordinate == 2) && unit == 0) || (coordinate == 1 && (unit == 1 || unit == 2));
        if (!accepted || !m_pSettings)
            return 0;
        // Only the settings change here; the page's copies follow at the next exchange, which
        // reads the settings first.
        m_pSettings->SetCoordinateIndex(coordinate);
        m_pSettings->SetDataUnitIndex(unit);
        return result;
    }
    // "X" .. "Time": the slot of the item.
    static const int kSlotOfItem[] = {-1, VAR_X, VAR_Y, VAR_WEIGHT, VAR_INTENSITY, VAR_DIRECTION, VAR_DISTANCE, VAR_TIME};
    // File and Coordinate have returned above, so the index is 1 to 7 here and the -1 at place 0
    // is never used.
    const int slot = kSlotOfItem[index];
    if (!IsSlotOffered(slot) || item.GetFieldCount() < 2)
        return 0;
    std::string fileName, columnName;
    item.GetField(0, fileName);
    item.GetField(1, columnName);
    const int file = FindFileByName(fileName);
    // An unknown file name unbinds the slot and the poke still succeeds, whereas an unknown column
    // in a known file is refused and leaves the binding alone.
    if (file < 0) {
        m_pSelector->SetVariable(slot, -1, -1);
    } else {
        const CDataFileInfo* description = m_pSelector->GetFile(file);
        int column = -1;
        // Stops at the first column whose name matches without regard to case.
        for (int c = 0; c < description->GetColumnCount() && column < 0; ++c)
            if (CDdePokeItem::EqualNoCase(description->m_columnNames[static_cast<std::size_t>(c)], columnName))
                column = c;
        if (column < 0)
            return 0;
        m_pSelector->SetVariable(slot, file, column);
    }
    std::string filter;
    // The filter is optional: without a third field the slot keeps its present rule. The text is
    // stored as well as shown, so that both sources used by GetInputFileSet agree.
    if (item.GetField(2, filter)) {
        m_strFilter[static_cast<std::size_t>(slot)] = filter;
        if (IsWindow())
            SetDlgItemText(GetVariableSlotControls()[static_cast<std::size_t>(slot)].missingBox, filter);
    }
    return result;
}

void CPrimaryFilePage::RefreshAfterDde(int result)
{
    if (IsWindow()) {
        // Results 1 to 8 changed files or variables, so the selector's lists are redrawn; 9
        // changed the coordinates and needs only an exchange. The window comes to the top for
        // other results too, 0 included.
        if (result >= 1 && result <= 8) {
            m_pSelector->RefreshAll();
            OnFileListChanged();
        } else if (result == kPokeCoordinate) {
            UpdateData(false);
            UpdateControlStates();
        }
        BringWindowToTop();
    }
}

// ---------------------------------------------------------------------------
// Parameter files

bool CPrimaryFilePage::SaveParameters(const std::string& file)
{
    // The section is named after the page title, so pages of this kind need different titles to
    // keep their settings apart in one file.
    CProfileSection section(file, GetTitle());
    if (!m_pSelector->SaveParameters(section, ""))
        return false;
    // The coordinate system and unit as the main dialog holds them now.
    CPrimaryFileSettings saved = Options();
    // The values go into a copy of the record, so saving does not alter the page's members.
    if (m_pSettings) {
        saved.m_nCoordinateIndex = m_pSettings->GetCoordinateIndex();
        saved.m_nDataUnit = m_pSettings->GetDataUnitIndex();
    }
    return SaveFields(*this, file, CPrimaryFileSettings::Fields(), saved);
}

std::string CPrimaryFilePage::GetLoadError() const
{
    const std::string& why = m_pSelector->GetLoadError();
    // An empty reason stays empty, so callers can still test for it; otherwise the title in
    // brackets tells which page failed.
    return why.empty() ? why : "[" + GetTitle() + "] " + why;
}

bool CPrimaryFilePage::LoadParameters(const std::string& file)
{
    CProfileSection section(file, GetTitle());
    // The selector loads first because it can fail, and no other setting has been touched by then.
    if (!m_pSelector->LoadParameters(section, ""))
        return false; // the page is as it was; the selector says why
    NoteSelectorLoad(*this, *m_pSelector);
    // The type of the last file the section lists.
    const int count = section.ReadInt(CFileVariableSelector::FileCountKey(""), 0);
    // A section that lists no files leaves the last file type as it was.
    if (count > 0)
        m_nLastFileType = m_pSelector->GetLastFileType();
    // A missing key keeps the current settings (not what this page saw last).
    if (m_pSettings) {
        m_nCoordinateIndex = m_pSettings->GetCoordinateIndex();
        m_nDataUnit = m_pSettings->GetDataUnitIndex();
    }
    LoadFields(*this, file, CPrimaryFileSettings::Fields(), Options());
    // Must precede the UpdateData below, which copies the settings into the members and would
    // otherwise replace the loaded values with the old ones.
    if (m_pSettings) {
        m_pSettings->SetCoordinateIndex(m_nCoordinateIndex);
        m_pSettings->SetDataUnitIndex(m_nDataUnit);
    }
    // Only a real projected unit is remembered: loading coordinate 1 with unit 2 keeps metres for
    // a later return, while degrees leave the earlier unit in place.
    if (m_nCoordinateIndex == 1 && m_nDataUnit != 0)
        m_nProjectedUnit = m_nDataUnit;
    // With no window yet, OnInitDialog shows the loaded values when it is made.
    if (IsWindow()) {
        m_pSelector->RefreshAll();
        UpdateData(false);
        OnFileListChanged();
        UpdateControlStates();
    }
    return true;
}
