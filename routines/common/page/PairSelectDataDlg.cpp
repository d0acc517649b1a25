/*
 * Lets the user assign file columns to the coordinates and IDs of point pairs, and turns the
 * choice into an input file set. The base dialog works from a table of variables whose positions
 * number the selector's variables, the missing-value rules and the controls alike; the derived
 * dialogs supply the table, the template and the order of the slots. UpdateData moves the
 * coordinate settings and rules between controls and members, while files and columns live in the
 * selector. FillSet joins the selector's choice and the rules into the set.
 */
#include "routines/common/page/PairSelectDataDlg.h"

#include <QComboBox>

#include "app/setup/DialogListControl.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

namespace {
const char* const kBlank = "<Blank>";
const char* const kBayJtcTemplate = "BayJtcSelectData";
const char* const kODTemplate = "ODSelectData";

// A variable's number is its position in this table, and the PAIR_ constants have to agree with
// it. The three ids of a row are the file box, the column box and the missing-value box.
const std::vector<CPairVariableControls>& JtcVariables()
{
    static const std::vector<CPairVariableControls> table = {
        {"Origin X", 1251, 1253, 1783},
        {"Origin Y", 1252, 1254, 1784},
        {"Destination X", 1259, 1261, 1121},
        {"Destination Y", 1260, 1262, 1122},
    };
    return table;
}

// Extends a copy, so the coordinates keep the numbers 0 to 3 and the origin ID becomes 4.
std::vector<CPairVariableControls> BayJtcVariables()
{
    std::vector<CPairVariableControls> table = JtcVariables();
    table.push_back({"Origin ID", IDC_SD_ORIGIN_ID_FILE, IDC_SD_ORIGIN_ID_COLUMN, IDC_SD_ORIGIN_ID_MISSING});
    return table;
}

// The destination ID comes last, as number 5, so the shorter tables stay a prefix of this one.
std::vector<CPairVariableControls> ODVariables()
{
    std::vector<CPairVariableControls> table = BayJtcVariables();
    table.push_back({"Destination ID", IDC_SD_DEST_ID_FILE, IDC_SD_DEST_ID_COLUMN, IDC_SD_DEST_ID_MISSING});
    return table;
}

void BuildPairTemplate(CTemplateBuilder& b, const std::vector<CPairVariableControls>& variables, bool outputUnit)
{
    AddSelectDataBody(b, variables);
    b.BeginRow();
    if (outputUnit) {
        b.Label("Output units:");
        b.Combo(IDC_SD_OUTPUT_UNIT);
    }
    b.Stretch();
    b.Button(IDOK, "OK", true);
    b.Button(IDCANCEL, "Cancel");
    b.End();
}

void RegisterPairTemplates()
{
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_JTC_SELECT_DATA, {"Select data", false, [](CTemplateBuilder& b) {
            BuildPairTemplate(b, JtcVariables(), false);
        }});
        RegisterDialogTemplate(kBayJtcTemplate, {"Select data", false, [](CTemplateBuilder& b) {
            BuildPairTemplate(b, BayJtcVariables(), true);
        }});
        RegisterDialogTemplate(kODTemplate, {"Select data", false, [](CTemplateBuilder& b) {
            BuildPairTemplate(b, ODVariables(), false);
        }});
        return true;
    }();
    (void)registered;
}

// Registered when the program starts, before a page of another kind can take the id.
const bool kTemplatesRegistered = (RegisterPairTemplates(), true);
} // namespace

// The position of a name is the unit code that the combo yields, from 0 for miles to 4 for metres,
// so the order must not change. The null pointer ends the list.
const char* const* GetJtcUnitNames()
{
    static const char* const names[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
    return names;
}

CPairSelectDataDlg::CPairSelectDataDlg(unsigned templateId, std::vector<CPairVariableControls> variables, CWnd* parent)
    : CAppDialog(templateId, parent), m_variables(std::move(variables))
{
    Setup();
}

CPairSelectDataDlg::CPairSelectDataDlg(const std::string& templateName, std::vector<CPairVariableControls> variables,
                                       CWnd* parent)
    : CAppDialog(templateName, parent), m_variables(std::move(variables))
{
    Setup();
}

// The common end of both constructors. The variables must already be in place, because the
// selector's boxes, the rules and the commands are all made from them.
void CPairSelectDataDlg::Setup()
{
    RegisterPairTemplates();
    std::vector<CVariableBoxIds> boxes;
    for (const CPairVariableControls& controls : m_variables)
        boxes.push_back({controls.fileBox, controls.columnBox});
    m_pSelector = MakeFileVariableSelector(this, this, IDC_PF_FILE_LIST, boxes, m_controls);
    m_strFilter.assign(m_variables.size(), kBlank);
    MapCommand(IDC_PF_SELECT_FILES, BN_CLICKED, [this] { OnSelectFiles(); });
    MapCommand(IDC_PF_EDIT, BN_CLICKED, [this] { OnEditFile(); });
    MapCommand(IDC_PF_REMOVE, BN_CLICKED, [this] { OnRemoveFile(); });
    MapCommand(IDC_PF_FILE_LIST, LBN_SELCHANGE, [this] { OnFileListChanged(); });
    for (unsigned id : {IDC_PF_SPHERICAL, IDC_PF_PROJECTED, IDC_PF_DIRECTIONS})
        MapCommand(id, BN_CLICKED, [this] { OnCoordinateSystem(); });
    // Each handler captures its own variable number by value, since the loop counter is gone when
    // a box changes.
    for (int variable = 0; variable < VariableCount(); ++variable) {
        const CPairVariableControls& controls = m_variables[static_cast<std::size_t>(variable)];
        MapCommand(static_cast<unsigned>(controls.fileBox), CBN_SELCHANGE, [this, variable] {
            // The selector takes the new choice first, because OnVariableChanged may read it back,
            // as the crime-trip dialog does. That virtual call is made when the box changes, so it
            // reaches the derived class although this code runs in the base constructor.
            m_pSelector->OnFileChanged(variable);
            OnVariableChanged(variable);
        });
        MapCommand(static_cast<unsigned>(controls.columnBox), CBN_SELCHANGE, [this, variable] {
            m_pSelector->OnColumnChanged(variable);
            OnVariableChanged(variable);
        });
    }
}

CPairSelectDataDlg::~CPairSelectDataDlg()
{
    DestroyWindow();
}

// False without a page, or when the listed files cannot be loaded; in the second case the settings
// have already been read into m_fields.
bool CPairSelectDataDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    LoadFields(*page, file, CPairDataSettings::Fields(prefix), m_fields);
    // The data files and their variables, when the file lists them; a file
    // without them keeps the dialog's files.
    CProfileSection section(file, page->GetTitle());
    std::string count;
    if (section.Read(CFileVariableSelector::FileCountKey(prefix), count)) {
        if (!m_pSelector->LoadParameters(section, prefix))
            return false;
        NoteSelectorLoad(*page, *m_pSelector);
        // Comes after the selector has loaded, because a derived dialog takes its column names
        // from it here.
        OnVariablesLoaded();
    }
    return true;
}

bool CPairSelectDataDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    if (!page)
        return false;
    CProfileSection section(file, page->GetTitle());
    // The settings are written first; if that fails, the files and variables are not written.
    return SaveFields(*page, file, CPairDataSettings::Fields(prefix), m_fields)
        && m_pSelector->SaveParameters(section, prefix);
}

bool CPairSelectDataDlg::AllVariablesChosen() const
{
    // The ID variables count as well as the coordinates. A file or column still at -1 has not been
    // chosen.
    for (int variable = 0; variable < VariableCount(); ++variable) {
        int file = -1, column = -1;
        m_pSelector->GetVariable(variable, file, column);
        if (file < 0 || column < 0)
            return false;
    }
    return true;
}

std::unique_ptr<CDataFileInfo> CPairSelectDataDlg::EditFileDescription(const CDataFileInfo& description)
{
    return RunFileCharacteristicsDialog(this, description);
}

void CPairSelectDataDlg::DoDataExchange(CDataExchange* dx)
{
    ExchangeFields(dx, CPairDataSettings::Fields(), m_fields);
    for (std::size_t v = 0; v < m_variables.size(); ++v)
        DDX_CBString(dx, m_variables[v].missingBox, m_strFilter[v]);
}

bool CPairSelectDataDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    m_pSelector->RefreshAll();
    EnableItem(IDC_PF_DIRECTIONS, false);
    // The lists start at "<Blank>"; a rule chosen at an earlier opening is
    // shown again rather than dropped.
    for (const CPairVariableControls& controls : m_variables)
        FillCombo(controls.missingBox, GetMissingValueChoices(), 0);
    // The lists must be filled before this, so that the stored rules can be selected in them. The
    // unit rule follows, because it may correct the unit button that was just set.
    UpdateData(false);
    ApplyUnitRule();
    OnFileListChanged();
    return true;
}

// With the window open and on its own thread the boxes are read directly, so a rule picked since
// the last exchange counts. Otherwise the rules of the last exchange are used, and no control is
// touched from another thread.
std::vector<std::string> CPairSelectDataDlg::CurrentRules() const
{
    std::vector<std::string> rules;
    for (std::size_t v = 0; v < m_variables.size(); ++v)
        rules.push_back((IsWindow() && IsUiThread()) ? GetDlgItemText(m_variables[v].missingBox) : m_strFilter[v]);
    return rules;
}

void CPairSelectDataDlg::FillSet(const std::vector<std::pair<int, int>>& mapping, CInputFileSet& set) const
{
    // Variable k in slot k first, then moved to the slot the mapping gives.
    CInputFileSet bySlot;
    FillInputFileSet(*m_pSelector, CurrentRules(), bySlot);
    // The set belongs to the dialog and is filled again at each call; without this the files would
    // pile up in it.
    set.RemoveAllFiles();
    // The files keep their order, so the file numbers read from bySlot below fit this set too.
    for (int f = 0; f < bySlot.GetFileCount(); ++f)
        set.AddFile(bySlot.GetFile(f));
    // All slots are emptied first, so one that the mapping leaves out does not keep an earlier
    // choice.
    for (int slot = 0; slot < VAR_COUNT; ++slot)
        set.SetVariable(slot, -1, -1, kBlank);
    // For example, a pair of PAIR_DEST_X and 0 puts the file, column and rule of the destination X
    // into slot 0.
    for (const auto& [variable, slot] : mapping) {
        int file = -1, column = -1;
        std::string rule = kBlank;
        bySlot.GetVariable(variable, file, column, rule);
        // A variable without a file or column, or one the set refuses, leaves its slot empty but
        // keeps its rule.
        if (file < 0 || column < 0 || !set.SetVariable(slot, file, column, rule))
            set.SetVariable(slot, -1, -1, rule);
    }
}

void CPairSelectDataDlg::ResetMissingValueBoxes()
{
    // The stored rules are reset even without a window, so the next opening starts from them.
    m_strFilter.assign(m_variables.size(), kBlank);
    if (!IsWindow())
        return;
    for (const CPairVariableControls& controls : m_variables)
        FillCombo(controls.missingBox, GetMissingValueChoices(), 0);
}

void CPairSelectDataDlg::ApplyUnitRule()
{
    // Angles and spherical coordinates are in degrees; projected ones in a
    // distance unit.
    int& unit = m_fields.unitIndex;
    const bool projected = m_fields.coordinateIndex == 1;
    // Unit 0 is degrees. Changing to projected turns 0 into 1 and leaves a unit such as 3 alone;
    // changing back sets 0, so the earlier distance unit is not remembered.
    if (projected && unit == 0)
        unit = 1;
    if (!projected)
        unit = 0;
    // The stored unit is corrected above in either case; what follows concerns just the buttons.
    if (!IsWindow())
        return;
    EnableItem(IDC_PF_UNIT_DEGREES, !projected);
    // The ids from feet to nautical miles have to be consecutive for this loop.
    for (int id = IDC_PF_UNIT_FEET; id <= static_cast<int>(IDC_PF_UNIT_NAUTICAL); ++id)
        EnableItem(id, projected);
    // The unit is the button's distance from the degrees button, so unit 3 checks the third one
    // after it.
    CheckRadioButton(IDC_PF_UNIT_DEGREES, IDC_PF_UNIT_NAUTICAL, IDC_PF_UNIT_DEGREES + unit);
}

void CPairSelectDataDlg::OnCoordinateSystem()
{
    // The clicked button is read into m_fields first; the rule would otherwise work from the
    // previous coordinate system.
    UpdateData(true);
    ApplyUnitRule();
}

void CPairSelectDataDlg::OnSelectFiles()
{
    m_pSelector->AddFile();
    OnFileListChanged();
}

void CPairSelectDataDlg::OnEditFile()
{
    m_pSelector->EditFile();
    OnFileListChanged();
}

// Removing a file resets the rules of all variables, not just of those that used the file.
void CPairSelectDataDlg::OnRemoveFile()
{
    m_pSelector->RemoveFile();
    OnFileListChanged();
    ResetMissingValueBoxes();
}

void CPairSelectDataDlg::OnFileListChanged()
{
    const int selection = ListGetCurSel(IDC_PF_FILE_LIST);
    // Neither the first entry, number 0, nor an empty selection, -1, can be edited or removed.
    EnableItem(IDC_PF_EDIT, selection > 0);
    EnableItem(IDC_PF_REMOVE, selection > 0);
}

// --- the calibration pairs ---------------------------------------------------------------

CJtcSelectDataDlg::CJtcSelectDataDlg(CWnd* parent) : CPairSelectDataDlg(IDD_JTC_SELECT_DATA, JtcVariables(), parent) {}

// The reference is to the dialog's own set, which the next call fills anew. The origin takes slots
// 0 and 1, the destination 2 and 3.
CInputFileSet& CJtcSelectDataDlg::BuildFileSet()
{
    FillSet({{PAIR_ORIGIN_X, 0}, {PAIR_ORIGIN_Y, 1}, {PAIR_DEST_X, 2}, {PAIR_DEST_Y, 3}}, m_fileSet);
    return m_fileSet;
}

// --- the serial offenders of the Bayesian diagnostics --------------------------------------

CBayJtcSelectDataDlg::CBayJtcSelectDataDlg(CWnd* parent) : CPairSelectDataDlg(kBayJtcTemplate, BayJtcVariables(), parent) {}

CInputFileSet* CBayJtcSelectDataDlg::BuildDataSource()
{
    // Here the destination comes first, in slots 0 and 1, and the origin follows: the reverse of
    // the other two dialogs. The origin ID is not put into the set.
    FillSet({{PAIR_DEST_X, 0}, {PAIR_DEST_Y, 1}, {PAIR_ORIGIN_X, 2}, {PAIR_ORIGIN_Y, 3}}, m_fileSet);
    return &m_fileSet;
}

bool CBayJtcSelectDataDlg::OnInitDialog()
{
    // The list must be filled before the base class runs, because its UpdateData also shows this
    // combo. The unit goes back to the first entry, miles, at each opening.
    FillCombo(IDC_SD_OUTPUT_UNIT, GetJtcUnitNames(), 0);
    m_nOutputUnit = 0;
    return CPairSelectDataDlg::OnInitDialog();
}

void CBayJtcSelectDataDlg::DoDataExchange(CDataExchange* dx)
{
    CPairSelectDataDlg::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_SD_OUTPUT_UNIT, m_nOutputUnit);
}

// --- the crime trips ---------------------------------------------------------------------

CODSelectDataDlg::CODSelectDataDlg(CWnd* parent) : CPairSelectDataDlg(kODTemplate, ODVariables(), parent) {}

CInputFileSet* CODSelectDataDlg::BuildDataSource()
{
    // The set receives just the four coordinates; the two ID columns are kept by file and column
    // name instead, through TakeIds.
    FillSet({{PAIR_ORIGIN_X, 0}, {PAIR_ORIGIN_Y, 1}, {PAIR_DEST_X, 2}, {PAIR_DEST_Y, 3}}, m_fileSet);
    return &m_fileSet;
}

// Notes the ID columns as pending. They count once TakeIds copies them, so a cancelled dialog
// leaves the names taken earlier unchanged.
void CODSelectDataDlg::RecordIds()
{
    GetSelector().GetVariableNames(PAIR_ORIGIN_ID, m_pendingOriginFile, m_pendingOriginColumn);
    GetSelector().GetVariableNames(PAIR_DEST_ID, m_pendingDestFile, m_pendingDestColumn);
}

void CODSelectDataDlg::OnVariableChanged(int variable)
{
    // A change to a coordinate does not affect the ID names.
    if (variable == PAIR_ORIGIN_ID || variable == PAIR_DEST_ID)
        RecordIds();
}

void CODSelectDataDlg::TakeIds()
{
    // Reads the selector again, so the names are current even when neither ID box reported a
    // change.
    RecordIds();
    m_strOriginIdFile = m_pendingOriginFile;
    m_strOriginIdColumn = m_pendingOriginColumn;
    m_strDestIdFile = m_pendingDestFile;
    m_strDestIdColumn = m_pendingDestColumn;
}

void CODSelectDataDlg::OnVariablesLoaded()
{
    // A parameter file's ID columns count as chosen, as on OK: a run that
    // follows without the dialog draws the trips with them.
    TakeIds();
}

void CODSelectDataDlg::OnOK()
{
    // If the values cannot be read, the dialog stays open and the IDs taken earlier remain.
    if (!UpdateData(true))
        return;
    // Taken before the dialog ends, so that its caller already finds the new ID names.
    TakeIds();
    EndDialog(IDOK);
}
