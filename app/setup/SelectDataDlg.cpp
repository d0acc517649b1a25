/*
 * Runs a dialog in which data files are listed and four variables, the X and Y of origins and
 * destinations, are each given a file, a column and a missing-value rule. One table of control ids
 * drives the template, the command handlers, the data exchange and the building of the result, so
 * a variable's index means the same thing in all of them. The file selector holds the files and
 * column choices, while the dialog keeps the rules and the coordinate fields. BuildInputFileSet
 * joins selector and rules into the input file set that callers use. The template has to be
 * registered before the window is created.
 */
#include "app/setup/SelectDataDlg.h"

#include <QComboBox>
#include <QListWidget>

#include "app/setup/DialogListControl.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

namespace {
const char* const kBlank = "<Blank>";
} // namespace

// A row's position is the variable index passed to the selector and used for m_strFilter: index 2,
// for example, is "Destination X" in all three. Reordering rows therefore changes which variable a
// stored choice belongs to.
const std::array<CSelectDataControls, OD_VARIABLE_COUNT>& GetSelectDataControls()
{
    static const std::array<CSelectDataControls, OD_VARIABLE_COUNT> table = {{
        {"Origin X", 1251, 1253, 1783},
        {"Origin Y", 1252, 1254, 1784},
        {"Destination X", 1259, 1261, 1121},
        {"Destination Y", 1260, 1262, 1122},
    }};
    return table;
}

void AddSelectDataBody(CTemplateBuilder& b, std::span<const CSelectDataControls> variables)
{
    b.BeginRow();
    AddDataFilesGroup(b, 100);
    AddCoordinateSystemGroup(b);
    b.BeginGroup(-1, "Data units");
    b.Radio(IDC_PF_UNIT_DEGREES, "Decimal Degrees", true);
    b.Radio(IDC_PF_UNIT_FEET, "Feet");
    b.Radio(IDC_PF_UNIT_METERS, "Meters");
    b.Radio(IDC_PF_UNIT_MILES, "Miles");
    b.Radio(IDC_PF_UNIT_KILOMETERS, "Kilometers");
    b.Radio(IDC_PF_UNIT_NAUTICAL, "Nautical miles");
    // The first End closes the units group, the second the row opened at the top, so that the
    // variables grid starts below them.
    b.End();
    b.End();
    BeginVariablesGrid(b);
    for (const CSelectDataControls& controls : variables) {
        b.Label(controls.label);
        b.Combo(controls.fileBox)->setMinimumWidth(240);
        b.Combo(controls.columnBox)->setMinimumWidth(140);
        b.Combo(controls.missingBox, true)->setMinimumWidth(110);
    }
    b.End();
    b.End();
}

void RegisterSelectDataTemplate()
{
    // The function-local static makes registration run once, however often this is called; the
    // constructor calls it as well as the start-up constant below.
    static const bool registered
        = RegisterDialogTemplate(IDD_SELECT_DATA, {"Select data", false, [](CTemplateBuilder& b) {
                                                       AddSelectDataBody(b, GetSelectDataControls());
                                                       b.OkCancelRow();
                                                   }});
    (void)registered;
}

namespace {
// Registered when the program starts, before any page of another kind can
// take the template's id.
const bool kTemplatesRegistered = (RegisterSelectDataTemplate(), true);
} // namespace

CSelectDataDlg::CSelectDataDlg(CWnd* parent) : CAppDialog(IDD_SELECT_DATA, parent)
{
    RegisterSelectDataTemplate();
    std::vector<CVariableBoxIds> boxes;
    // Pushed in table order, so the selector's variable numbers match the row numbers used
    // everywhere else here.
    for (const CSelectDataControls& controls : GetSelectDataControls())
        boxes.push_back({controls.fileBox, controls.columnBox});
    m_pSelector = MakeFileVariableSelector(this, this, IDC_PF_FILE_LIST, boxes, m_controls);
    m_pInputFileSet = std::make_unique<CInputFileSet>();
    m_strFilter.fill(kBlank);

    MapCommand(IDC_PF_SELECT_FILES, BN_CLICKED, [this] { OnSelectFiles(); });
    MapCommand(IDC_PF_EDIT, BN_CLICKED, [this] { OnEditFile(); });
    MapCommand(IDC_PF_REMOVE, BN_CLICKED, [this] { OnRemoveFile(); });
    MapCommand(IDC_PF_FILE_LIST, LBN_SELCHANGE, [this] { OnFileListChanged(); });
    for (int variable = 0; variable < OD_VARIABLE_COUNT; ++variable) {
        const CSelectDataControls& controls = GetSelectDataControls()[static_cast<std::size_t>(variable)];
        // The index is captured by value because the handler runs long after this loop has ended.
        MapCommand(static_cast<unsigned>(controls.fileBox), CBN_SELCHANGE, [this, variable] { m_pSelector->OnFileChanged(variable); });
        MapCommand(static_cast<unsigned>(controls.columnBox), CBN_SELCHANGE, [this, variable] { m_pSelector->OnColumnChanged(variable); });
    }
}

CSelectDataDlg::~CSelectDataDlg()
{
    // Destroyed here, while the selector and the other members that the handlers reach through
    // this still exist; they go once this body ends.
    DestroyWindow();
}

void CSelectDataDlg::SetCoordinateSystem(int coordinateIndex, int unitIndex)
{
    m_fields.coordinateIndex = coordinateIndex;
    m_fields.unitIndex = unitIndex;
}

// Refills and returns the one set the dialog owns: callers must not delete it, and a later call
// changes what an earlier pointer shows.
CInputFileSet* CSelectDataDlg::BuildInputFileSet()
{
    std::vector<std::string> rules;
    for (int variable = 0; variable < OD_VARIABLE_COUNT; ++variable) {
        const int box = GetSelectDataControls()[static_cast<std::size_t>(variable)].missingBox;
        // Controls may be read on the UI thread alone, so a call from another thread, or without a
        // window, takes the rule from the last data exchange or reset.
        rules.push_back((IsWindow() && IsUiThread()) ? GetDlgItemText(box) : m_strFilter[static_cast<std::size_t>(variable)]);
    }
    FillInputFileSet(*m_pSelector, rules, *m_pInputFileSet);
    return m_pInputFileSet.get();
}

bool CSelectDataDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    // The fields are read before the files, so they may already have changed when a failing
    // selector load returns false.
    LoadFields(*page, file, CPairDataSettings::Fields(prefix), m_fields);
    // The data files and their variables, when the file lists them (a file
    // without them keeps the dialog's files): what was chosen is kept in
    // parameter files, as the other data dialogs keep theirs.
    CProfileSection section(file, page->GetTitle());
    std::string count;
    // The count key serves as a test of presence; its value is not used here.
    if (section.Read(CFileVariableSelector::FileCountKey(prefix), count)) {
        if (!m_pSelector->LoadParameters(section, prefix))
            return false;
        NoteSelectorLoad(*page, *m_pSelector);
    }
    return true;
}

bool CSelectDataDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    if (!page)
        return false;
    CProfileSection section(file, page->GetTitle());
    // When saving the fields fails, the selector's files are not written. The missing-value rules
    // in m_strFilter are passed to neither call.
    return SaveFields(*page, file, CPairDataSettings::Fields(prefix), m_fields)
        && m_pSelector->SaveParameters(section, prefix);
}

std::unique_ptr<CDataFileInfo> CSelectDataDlg::EditFileDescription(const CDataFileInfo& description)
{
    return RunFileCharacteristicsDialog(this, description);
}

void CSelectDataDlg::DoDataExchange(CDataExchange* dx)
{
    ExchangeFields(dx, CPairDataSettings::Fields(), m_fields);
    for (int variable = 0; variable < OD_VARIABLE_COUNT; ++variable)
        DDX_CBString(dx, GetSelectDataControls()[static_cast<std::size_t>(variable)].missingBox, m_strFilter[static_cast<std::size_t>(variable)]);
}

bool CSelectDataDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    m_pSelector->RefreshAll();
    for (const CSelectDataControls& controls : GetSelectDataControls())
        FillCombo(controls.missingBox, GetMissingValueChoices(), 0);
    // The coordinate system is the owner's: shown, not chosen here.
    for (int id : {IDC_PF_SPHERICAL, IDC_PF_PROJECTED, IDC_PF_DIRECTIONS})
        EnableItem(id, false);
    // Relies on the unit ids being consecutive from degrees to nautical miles.
    for (int id = IDC_PF_UNIT_DEGREES; id <= static_cast<int>(IDC_PF_UNIT_NAUTICAL); ++id)
        EnableItem(id, false);
    // Comes after the combos are filled, since the exchange selects each stored rule among the
    // entries of its box.
    UpdateData(false);
    OnFileListChanged();
    return true;
}

void CSelectDataDlg::ResetMissingValueBoxes()
{
    // Reset before the window test, so the stored rules return to blank even when no window
    // exists.
    m_strFilter.fill(kBlank);
    if (!IsWindow())
        return;
    for (const CSelectDataControls& controls : GetSelectDataControls())
        FillCombo(controls.missingBox, GetMissingValueChoices(), 0);
}

void CSelectDataDlg::OnSelectFiles()
{
    m_pSelector->AddFile();
    OnFileListChanged();
}

void CSelectDataDlg::OnEditFile()
{
    m_pSelector->EditFile();
    OnFileListChanged();
}

void CSelectDataDlg::OnRemoveFile()
{
    m_pSelector->RemoveFile();
    OnFileListChanged();
    // Removing a file resets the rules of all four variables, not just those that used it.
    ResetMissingValueBoxes();
}

// Position 0 can be neither edited nor removed. With no selection (-1) the list moves to 0 and
// both buttons are disabled; position 2 enables both. Handlers that change the list call this
// afterwards to bring the buttons up to date.
void CSelectDataDlg::OnFileListChanged()
{
    int selection = ListGetCurSel(IDC_PF_FILE_LIST);
    if (selection < 0) {
        selection = 0;
        ListSetCurSel(IDC_PF_FILE_LIST, 0);
    }
    EnableItem(IDC_PF_EDIT, selection > 0);
    EnableItem(IDC_PF_REMOVE, selection > 0);
}
