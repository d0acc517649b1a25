/*
 * Lets the user take the reference points from an external file or from a generated grid, and
 * builds the point set for that choice. The file is described on an inner CPrimaryFilePage shown
 * in CPageHostDlg; closing that dialog with OK comes back through OnHostClosed, which reads the
 * file again. Grid corners and cell specification can be stored by name in the registry and
 * exchanged with text files. The enabling rules first read the controls into the members, so code
 * that changes a member must call ReloadControls before it runs a rule.
 */
#include "app/setup/ReferenceFilePage.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/AppRegistry.h"
#include "app/shell/FieldExchange.h"
#include "data/PointSet.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

// Each stored set is one value under this subkey: the value's name is the set's name, and its data
// is the text that CReferenceGrid::Format writes and Parse reads back.
const char* const kReferencesSubkey = "References";

namespace {
// Pairs of label and pattern separated by bars; the double bar ends the list.
const char* const kRefFilter = "Reference Boundary Files (*.ref)|*.ref|All Files (*.*)|*.*||";

// Rounds up so that a partly filled last row counts: 10 points in 4 columns give (10 + 4 - 1) / 4
// = 3 rows. Zero columns, meaning no grid, give 0 rows instead of a division by zero.
unsigned CeilRows(unsigned points, unsigned columns)
{
    return columns == 0 ? 0u : (points + columns - 1) / columns;
}

// A file's data set read with the main dialog's codes (network distances
// through the network given).
std::unique_ptr<CPointSet> ReadFileSet(const CInputFileSet& input, CDataSetupHost* main, CNetworkDistanceSource* network)
{
    // Without a host the codes fall back to projected, direct, degrees and hours.
    // BuildReferenceGrid repeats these defaults, and the two must agree so that file and grid sets
    // are measured alike.
    const int coordinate = main ? main->GetCoordinateType() : COORD_PROJECTED;
    const int distance = main ? main->GetDistanceType() : DISTANCE_DIRECT;
    const int unit = main ? main->GetDataUnit() : DATA_DEGREES;
    const int time = main ? main->GetTimeUnit() : TIME_HOURS;
    CMultiFileSource source(input, coordinate, distance, unit, time);
    // Set before the point set is constructed, because the source is the only way the network
    // reaches it.
    source.m_network = network;
    return std::make_unique<CPointSet>(source);
}
} // namespace

void RegisterReferenceTemplates()
{
    // The static's initializer runs once, so the page and both dialogs can each call this function
    // from their constructors without registering a template twice.
    static const bool registered = [] {
        RegisterPageTemplate(IDD_REFERENCE_FILE, [](CTemplateBuilder& b) {
            b.BeginGroup(-1, "Reference source", true);
            b.Radio(IDC_REF_EXTERNAL, "External File", true);
            b.Button(IDC_REF_SELECT_FILE, "Select File");
            b.Radio(IDC_REF_CREATE_GRID, "Create Grid");
            b.Check(IDC_REF_TRUE_GRID, "True Grid");
            b.Label("Grid cells:");
            b.Edit(IDC_REF_FILE_POINTS);
            b.Label("Columns:");
            b.Edit(IDC_REF_FILE_COLUMNS);
            b.Label("Rows:");
            b.Edit(IDC_REF_FILE_ROWS);
            b.End();
            b.BeginGroup(IDC_REF_GRID_AREA, "Grid area");
            // The corners' boxes under X and Y headings.
            b.Grid(3,
                {ctl::Skip(), ctl::Label("X"), ctl::Label("Y"), ctl::Label("Lower left:", IDC_REF_LOWER_LEFT_LABEL), ctl::Edit(IDC_REF_LOWER_LEFT_X),
                    ctl::Edit(IDC_REF_LOWER_LEFT_Y), ctl::Label("Upper right:", IDC_REF_UPPER_RIGHT_LABEL),
                    ctl::Edit(IDC_REF_UPPER_RIGHT_X), ctl::Edit(IDC_REF_UPPER_RIGHT_Y)});
            b.BeginRow();
            b.Button(IDC_REF_LOAD, "Load");
            b.Button(IDC_REF_SAVE, "Save");
            b.End();
            b.End();
            b.BeginGroup(IDC_REF_CELL_SPEC, "Cell specification");
            b.Grid(2,
                {ctl::Radio(IDC_REF_BY_SPACING, "By cell spacing", true), ctl::Edit(IDC_REF_SPACING),
                    ctl::Radio(IDC_REF_BY_COLUMNS, "By number of columns"), ctl::Edit(IDC_REF_COLUMNS)});
            b.End();
            b.BeginGroup(-1, "Reference origin");
            b.Radio(IDC_REF_ORIGIN_LOWER_LEFT, "Use lower-left corner", true);
            b.Radio(IDC_REF_ORIGIN_UPPER_RIGHT, "Use upper-right corner");
            b.Radio(IDC_REF_ORIGIN_POINT, "Take origin as:");
            b.BeginRow();
            b.Edit(IDC_REF_ORIGIN_X);
            b.Edit(IDC_REF_ORIGIN_Y);
            b.End();
            b.End();
        });
        RegisterDialogTemplate(IDD_LOAD_REF_COORDS, {"Load reference coordinates", false, [](CTemplateBuilder& b) {
            b.BeginColumn();
            b.List(IDC_REF_SET_LIST);
            b.BeginRow();
            b.Button(IDOK, "Load", true);
            b.Button(IDC_REF_DELETE, "Delete");
            b.Button(IDC_REF_SAVE_TO_FILE, "Save to File");
            b.Button(IDC_REF_LOAD_FROM_FILE, "Load From File");
            b.Button(IDCANCEL, "Cancel");
            b.End();
            b.End();
        }});
        RegisterDialogTemplate(IDD_SAVE_REF_COORDS, {"Save reference coordinates", false, [](CTemplateBuilder& b) {
            b.BeginColumn();
            b.Label("Enter name:");
            b.Edit(IDC_REF_SET_NAME);
            b.BeginRow();
            b.Button(IDOK, "Save", true);
            b.Button(IDCANCEL, "Cancel");
            b.End();
            b.End();
        }});
        return true;
    }();
    (void)registered;
}

// ---------------------------------------------------------------------------
// Page

CReferenceFilePage::CReferenceFilePage(CDataSetupHost* owner)
    : CChildDlg(IDD_REFERENCE_FILE, "Reference File", owner), m_pHost(owner),
      m_filePage(std::make_unique<CPrimaryFilePage>(owner, owner, "Reference File"))
{
    RegisterReferenceTemplates();
    // Only X and Y are offered here; the coordinate system and the units come from the host when
    // the file is read.
    m_filePage->SetOfferedVariables(true, true, false, false, false, false, false);
    m_host.SetPage(m_filePage.get());
    m_host.SetCallback(this);
    // Both radios of a pair run the same rule, which finds out from the controls which one is now
    // set.
    MapCommand(IDC_REF_EXTERNAL, BN_CLICKED, [this] { ApplySourceRule(); });
    MapCommand(IDC_REF_CREATE_GRID, BN_CLICKED, [this] { ApplySourceRule(); });
    MapCommand(IDC_REF_BY_SPACING, BN_CLICKED, [this] { ApplyCellSpecRule(); });
    MapCommand(IDC_REF_BY_COLUMNS, BN_CLICKED, [this] { ApplyCellSpecRule(); });
    MapCommand(IDC_REF_TRUE_GRID, BN_CLICKED, [this] { OnTrueGrid(); });
    MapCommand(IDC_REF_FILE_COLUMNS, EN_CHANGE, [this] { OnFileColumnsChanged(); });
    for (unsigned id : {IDC_REF_ORIGIN_LOWER_LEFT, IDC_REF_ORIGIN_UPPER_RIGHT, IDC_REF_ORIGIN_POINT})
        MapCommand(id, BN_CLICKED, [this] { ApplyOriginRule(); });
    MapCommand(IDC_REF_SELECT_FILE, BN_CLICKED, [this] { OnSelectFile(); });
    MapCommand(IDC_REF_LOAD, BN_CLICKED, [this] { OnLoad(); });
    MapCommand(IDC_REF_SAVE, BN_CLICKED, [this] { OnSave(); });
}

CReferenceFilePage::~CReferenceFilePage() = default;

bool CReferenceFilePage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // The members must reach the controls before the rules run. Each rule starts by reading the
    // controls, and would otherwise replace the members with whatever the new window holds.
    UpdateData(false);
    ApplySourceRule();
    ApplyCellSpecRule();
    ApplyOriginRule();
    return true;
}

using RS = CReferenceFileSettings;

void CReferenceFilePage::DoDataExchange(CDataExchange* dx)
{
    // In the table's order; a count's control takes only a number of at
    // least 0.
    for (const CSettingsField<RS>& f : RS::Fields()) {
        // The same loop serves both directions: the member's value goes in, the exchange may
        // replace it, and the result is stored back.
        FieldValue value = f.get(Settings());
        // A field of kind None still has a control here. Its int passes through an unsigned, which
        // selects the exchange that takes no negative number.
        if (f.how == FieldControl::None) {
            unsigned count = static_cast<unsigned>(std::get<int>(value));
            DDX_Text(dx, f.control, count);
            value = static_cast<int>(count);
        } else {
            field_exchange_detail::Exchange(dx, f.control, f.how, f.range, value, f.choices);
        }
        f.set(Settings(), value);
    }
}

void CReferenceFilePage::ReadControls()
{
    // With no window the members stand as they are, so parameter loading and DDE can use the same
    // methods before the page has been created.
    if (IsWindow())
        UpdateData(true);
}

void CReferenceFilePage::ReloadControls()
{
    if (IsWindow())
        UpdateData(false);
}

// Drops the reference data set held by the host. Call it after a change to the source, the grid or
// the file, or calculations could go on with points built from the earlier settings.
void CReferenceFilePage::FreeCachedGrid()
{
    if (m_pHost)
        m_pHost->FreeDataSet(DATASET_REFERENCE);
}

// --- grids -------------------------------------------------------------------

bool CReferenceFilePage::IsReferenceDefined() const
{
    // A generated grid needs no file: its corners and cell specification are enough.
    if (m_nInputSource == ReferenceSource::GeneratedGrid)
        return true;
    int file = -1, column = -1;
    const CInputFileSet* input = m_filePage->GetInputFileSet();
    if (!input)
        return false;
    // A variable counts as assigned only with both a file and a column. The two locals are reused
    // for Y, so X's result has to be kept in its own flag first.
    const bool x = input->GetVariable(VAR_X, file, column) && file >= 0 && column >= 0;
    const bool y = input->GetVariable(VAR_Y, file, column) && file >= 0 && column >= 0;
    return x && y;
}

// Fills m_filePoints if it can and leaves it null otherwise: for a generated grid, when X or Y is
// unassigned, or when reading throws, which is reported in a message box. A set already held is
// kept unless it uses network distances and was read for another network, so callers that want a
// fresh read must reset it first.
void CReferenceFilePage::BuildFilePointSet(CNetworkDistanceSource* network)
{
    // A set read for another network (or none) is read again.
    if (m_filePoints && m_filePoints->GetNetwork() != network && m_filePoints->GetDistanceType() == DISTANCE_NETWORK)
        m_filePoints.reset();
    if (m_nInputSource == ReferenceSource::GeneratedGrid || m_filePoints)
        return;
    if (!IsReferenceDefined())
        return;
    try {
        m_filePoints = ReadFileSet(*m_filePage->GetInputFileSet(), m_pHost, network);
    } catch (const std::exception& e) {
        m_filePoints.reset();
        ShowMessageBox(GetSafeHwnd(), e.what(), GetApplicationTitle(), MB_OK | MB_ICONWARNING);
    }
}

// Returns the reason why the grid cannot be built, as SwappedCornersRefusal gives it for the
// corners, or an empty text. A file source is not checked, because the corners play no part in it.
std::string CReferenceFilePage::GridRefusal() const
{
    if (m_nInputSource != ReferenceSource::GeneratedGrid)
        return std::string();
    return SwappedCornersRefusal(m_dLowerLeftX, m_dLowerLeftY, m_dUpperRightX, m_dUpperRightY);
}

// Returns a new point set owned by the caller, or null when the file source gives no points. The
// grid branch starts at the lower-left corner and takes its size from the difference between the
// corners.
std::unique_ptr<CPointSet> CReferenceFilePage::BuildReferenceGrid(CNetworkDistanceSource* network)
{
    const int coordinate = m_pHost ? m_pHost->GetCoordinateType() : COORD_PROJECTED;
    const int distance = m_pHost ? m_pHost->GetDistanceType() : DISTANCE_DIRECT;
    const int unit = m_pHost ? m_pHost->GetDataUnit() : DATA_DEGREES;
    const int time = m_pHost ? m_pHost->GetTimeUnit() : TIME_HOURS;
    if (m_nInputSource == ReferenceSource::GeneratedGrid) {
        const double width = m_dUpperRightX - m_dLowerLeftX;
        const double height = m_dUpperRightY - m_dLowerLeftY;
        if (m_nCellSpec == CellSpecification::ByColumns) {
            // A grid needs at least one column. The correction is made in the member itself, so it
            // stays in the settings after this call.
            if (m_nColumns == 0)
                m_nColumns = 1;
            return CGridPointSet::CGridPointSetByColumns(m_dLowerLeftX, m_dLowerLeftY, width, height, static_cast<int>(m_nColumns), coordinate, distance, unit, time,
                                                         network);
        }
        // A spacing of zero would never advance across the area, so it becomes 0.1, again in the
        // member.
        if (m_dCellSpacing == 0.0)
            m_dCellSpacing = 0.1;
        return std::make_unique<CGridPointSet>(m_dLowerLeftX, m_dLowerLeftY, width, height, m_dCellSpacing, coordinate, distance, unit, time, network);
    }
    BuildFilePointSet(network);
    if (!m_filePoints)
        return nullptr;
    // A column count of 0 tells the set that its points are not a true grid.
    m_filePoints->SetColumnCount(m_bFileIsGrid ? static_cast<int>(m_nFileColumns) : 0);
    // Ownership leaves the page here. m_filePoints is null afterwards, so the next call reads the
    // file again.
    return std::move(m_filePoints);
}

// Takes the counts from the file set now held, or sets all three to 0 when there is none. With 12
// points and 4 detected columns the rows become 3; when no columns are detected, columns and rows
// are both 0.
void CReferenceFilePage::TakeFileCounts()
{
    if (m_filePoints) {
        m_nFilePoints = static_cast<unsigned>(m_filePoints->GetCount());
        const int columns = m_filePoints->DetectGridColumns();
        m_nFileColumns = columns > 0 ? static_cast<unsigned>(columns) : 0u;
        m_nFileRows = CeilRows(m_nFilePoints, m_nFileColumns);
    } else {
        m_nFilePoints = m_nFileColumns = m_nFileRows = 0;
    }
}

void CReferenceFilePage::RebuildFromFile()
{
    FreeCachedGrid();
    // Without this reset BuildFilePointSet would keep the old set and the newly chosen file would
    // not be read.
    m_filePoints.reset();
    BuildFilePointSet();
    TakeFileCounts();
    ApplyTrueGridRule();
    ReloadControls();
}

// --- enabling rules -------------------------------------------------------------

void CReferenceFilePage::ApplySourceRule()
{
    // Brings in the radio just clicked; the tests below use the member, not the control.
    ReadControls();
    if (IsWindow()) {
        const bool generated = m_nInputSource == ReferenceSource::GeneratedGrid;
        EnableItem(IDC_REF_SELECT_FILE, !generated);
        for (int id : {IDC_REF_LOWER_LEFT_LABEL, IDC_REF_UPPER_RIGHT_LABEL, IDC_REF_LOWER_LEFT_X, IDC_REF_LOWER_LEFT_Y, IDC_REF_UPPER_RIGHT_X,
                       IDC_REF_UPPER_RIGHT_Y, IDC_REF_GRID_AREA, IDC_REF_CELL_SPEC, IDC_REF_BY_SPACING, IDC_REF_BY_COLUMNS, IDC_REF_LOAD, IDC_REF_SAVE})
            EnableItem(id, generated);
        // The spacing and column boxes depend on two choices, the source and the cell
        // specification, so ApplyCellSpecRule repeats these two lines.
        EnableItem(IDC_REF_SPACING, generated && m_nCellSpec == CellSpecification::BySpacing);
        EnableItem(IDC_REF_COLUMNS, generated && m_nCellSpec == CellSpecification::ByColumns);
    }
    // These two steps also run without a window, since the host's data set has to go whenever the
    // source may have changed.
    ApplyTrueGridRule();
    FreeCachedGrid();
}

void CReferenceFilePage::ApplyCellSpecRule()
{
    ReadControls();
    if (!IsWindow())
        return;
    const bool generated = m_nInputSource == ReferenceSource::GeneratedGrid;
    EnableItem(IDC_REF_SPACING, generated && m_nCellSpec == CellSpecification::BySpacing);
    EnableItem(IDC_REF_COLUMNS, generated && m_nCellSpec == CellSpecification::ByColumns);
}

void CReferenceFilePage::ApplyTrueGridRule()
{
    ReadControls();
    if (!IsWindow())
        return;
    // The true-grid choice makes sense only for a file that has given points; its count boxes also
    // need the check box to be set.
    const bool canBeGrid = m_nInputSource == ReferenceSource::ExternalFile && m_nFilePoints > 0;
    EnableItem(IDC_REF_TRUE_GRID, canBeGrid);
    for (int id : {IDC_REF_FILE_POINTS, IDC_REF_FILE_COLUMNS, IDC_REF_FILE_ROWS})
        EnableItem(id, canBeGrid && m_bFileIsGrid);
}

void CReferenceFilePage::ApplyOriginRule()
{
    ReadControls();
    if (!IsWindow())
        return;
    EnableItem(IDC_REF_ORIGIN_X, m_nOriginOption == BearingOrigin::Given);
    EnableItem(IDC_REF_ORIGIN_Y, m_nOriginOption == BearingOrigin::Given);
}

void CReferenceFilePage::OnTrueGrid()
{
    // The rule reads the new check state first; only then may the members be written back, or the
    // click would be undone.
    ApplyTrueGridRule();
    ReloadControls();
    FreeCachedGrid();
}

// Recomputes the rows as the user types: with 100 points, 12 columns give 111 / 12 = 9 rows. An
// empty box, text that is no number, or a value below 1 counts as 0 columns and gives 0 rows.
void CReferenceFilePage::OnFileColumnsChanged()
{
    bool ok = false;
    const int columns = GetDlgItemInt(IDC_REF_FILE_COLUMNS, &ok);
    m_nFileColumns = (ok && columns > 0) ? static_cast<unsigned>(columns) : 0u;
    m_nFileRows = CeilRows(m_nFilePoints, m_nFileColumns);
    SetDlgItemInt(IDC_REF_FILE_ROWS, static_cast<int>(m_nFileRows));
}

void CReferenceFilePage::OnSelectFile()
{
    // The return value is not needed, because the dialog reports its outcome through OnHostClosed.
    m_host.DoModal();
}

void CReferenceFilePage::OnHostClosed(CChildDlg*, bool ok)
{
    // After Cancel the points and counts already read are kept.
    if (ok)
        RebuildFromFile();
}

void CReferenceFilePage::OnLoad()
{
    CLoadRefCoordsDlg dialog(this);
    dialog.DoModal();
}

void CReferenceFilePage::OnSave()
{
    // The set is stored from the members, and StoreCurrentGrid writes the members back to the
    // boxes, so numbers typed but not yet read would be lost without this call.
    ReadControls();
    CSaveRefCoordsDlg dialog(this);
    dialog.DoModal();
}

// --- stored sets ------------------------------------------------------------------

CReferenceGrid CReferenceFilePage::GetCurrentGrid(const std::string& name) const
{
    CReferenceGrid grid;
    grid.m_name = name;
    grid.m_lowerLeftX = m_dLowerLeftX;
    grid.m_lowerLeftY = m_dLowerLeftY;
    grid.m_upperRightX = m_dUpperRightX;
    grid.m_upperRightY = m_dUpperRightY;
    // Stored as a number; ApplyStoredGrid takes any value other than 0 as "by columns".
    grid.m_byColumns = static_cast<int>(m_nCellSpec);
    grid.m_cellSize = m_dCellSpacing;
    grid.m_columns = static_cast<int>(m_nColumns);
    return grid;
}

void CReferenceFilePage::ApplyStoredGrid(const CReferenceGrid& grid)
{
    m_dLowerLeftX = grid.m_lowerLeftX;
    m_dLowerLeftY = grid.m_lowerLeftY;
    m_dUpperRightX = grid.m_upperRightX;
    m_dUpperRightY = grid.m_upperRightY;
    m_nCellSpec = grid.m_byColumns != 0 ? CellSpecification::ByColumns : CellSpecification::BySpacing;
    m_dCellSpacing = grid.m_cellSize;
    // A negative count would turn into a huge unsigned number, so it becomes 0, which
    // BuildReferenceGrid later raises to 1.
    m_nColumns = grid.m_columns > 0 ? static_cast<unsigned>(grid.m_columns) : 0u;
    // The boxes must show the loaded values before the rule reads them back, or the old boxes
    // would overwrite the set just applied.
    ReloadControls();
    ApplyCellSpecRule();
    FreeCachedGrid();
}

bool CReferenceFilePage::StoreCurrentGrid(const std::string& name)
{
    if (name.empty())
        return false;
    ReloadControls();
    return WriteRegString(name, GetCurrentGrid(name).Format(), kReferencesSubkey);
}

bool CReferenceFilePage::LoadStoredGrid(const std::string& name)
{
    std::string text;
    if (!ReadRegString(name, text, nullptr, kReferencesSubkey))
        return false;
    // The text is parsed completely before anything is applied, so a missing or unreadable entry
    // returns false and leaves the page unchanged.
    std::unique_ptr<CReferenceGrid> grid = CReferenceGrid::Parse(name, text);
    if (!grid)
        return false;
    ApplyStoredGrid(*grid);
    return true;
}

bool CReferenceFilePage::DeleteStoredGrid(const std::string& name)
{
    return DeleteRegValue(name, kReferencesSubkey);
}

std::vector<CReferenceGrid> CReferenceFilePage::ListStoredGrids()
{
    std::vector<CReferenceGrid> sets;
    std::string name, data;
    // Entries that do not parse are left out, while the index still advances, so one bad value
    // does not end the listing.
    for (int index = 0; EnumRegValue(index, name, data, kReferencesSubkey); ++index)
        if (std::unique_ptr<CReferenceGrid> grid = CReferenceGrid::Parse(name, data))
            sets.push_back(*grid);
    return sets;
}

bool CReferenceFilePage::ExportStoredGrids(const std::string& path)
{
    try {
        std::string text;
        // One line per set, the name, a comma and the formatted text, which is the layout
        // ImportStoredGrids splits. The whole text is gathered first so that the file is replaced
        // in a single step.
        for (const CReferenceGrid& grid : ListStoredGrids())
            text += grid.m_name + "," + grid.Format() + "\r\n";
        ReplaceFileContent(path, text); // the old file stays when this fails
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Stores every line that parses and skips the others without failing; false means that the file
// could not be opened or that an exception stopped the reading. Sets stored before such an
// exception stay in the registry, and *stored, when given, tells how many.
bool CReferenceFilePage::ImportStoredGrids(const std::string& path, int* stored)
{
    int count = 0;
    if (stored)
        *stored = 0;
    try {
        CTextFile file;
        if (!file.Open(path, CTextFile::modeRead | CTextFile::typeText))
            return false;
        std::string line;
        while (file.ReadString(line)) {
            // The first comma ends the name and the rest is the set's text. A line with no comma,
            // or one that starts with a comma and so has no name, is skipped.
            const std::size_t comma = line.find(',');
            if (comma == std::string::npos || comma == 0)
                continue;
            const std::string name = line.substr(0, comma);
            if (std::unique_ptr<CReferenceGrid> grid = CReferenceGrid::Parse(name, line.substr(comma + 1)))
                if (WriteRegString(name, grid->Format(), kReferencesSubkey))
                    ++count;
        }
    } catch (const std::exception&) {
        if (stored)
            *stored = count;
        return false;
    }
    if (stored)
        *stored = count;
    return true;
}

// --- parameter files --------------------------------------------------------------

bool CReferenceFilePage::LoadParameters(const std::string& file)
{
    // The reference file's own keys come first.
    m_filePoints.reset();
    // When the inner page refuses the file, this page's own fields keep their values, though the
    // points read earlier are already gone.
    if (!m_filePage->LoadParameters(file))
        return false;
    LoadFields(*this, file, RS::Fields(), Settings());
    FreeCachedGrid();
    if (IsWindow()) {
        // The loaded values go to the controls before the three rules, which read them back.
        ReloadControls();
        ApplySourceRule();
        ApplyCellSpecRule();
        ApplyOriginRule();
    }
    return true;
}

bool CReferenceFilePage::SaveParameters(const std::string& file)
{
    // Same order as in LoadParameters: the inner page's keys first, then this page's fields.
    if (!m_filePage->SaveParameters(file))
        return false;
    return SaveFields(*this, file, RS::Fields(), Settings());
}

// --- DDE ---------------------------------------------------------------------------

void CReferenceFilePage::GetDdeItemHelp(std::string& text)
{
    text = "    Source\n      <source>\n        *See: \"Primary File\" for file-specification help\n"
           "    True Grid\n      <number of columns (0 == not a true grid)>\n"
           "    Bound\n      <lower-left x>|<lower-left y>|<upper-right x>|<upper-right y>\n"
           "    Cell Specification\n      <source>|<value>\n";
}

// Changes the members only and returns a code for what changed: 1 source, 2 true grid, 3 bounds, 4
// cell specification, 5 the file's own items, 0 for nothing taken. RefreshAfterDde switches on
// these codes to update the controls, so the two methods must be changed together.
int CReferenceFilePage::ApplyDdeItem(const CDdePokeItem& item)
{
    if (item.GetFieldCount() == 0)
        return 0;
    static const char* const kItems[] = {"Source", "True Grid", "Bound", "Cell Specification", ""};
    switch (item.FindItem(kItems)) {
    case 0: {
        static const char* const kSources[] = {"From File", "Generated", ""};
        // The index found is cast straight to ReferenceSource, so the order of these names must
        // match the enumerators' values.
        const int source = item.FindField(0, kSources);
        if (source < 0)
            return 0;
        m_nInputSource = static_cast<ReferenceSource>(source);
        return 1;
    }
    case 1: {
        int columns = 0;
        item.GetIntField(0, columns);
        m_nFileColumns = columns > 0 ? static_cast<unsigned>(columns) : 0u;
        // A count of 0 means that the file is not a true grid, as the item help says; 12 turns the
        // grid on with 12 columns.
        m_bFileIsGrid = columns != 0;
        return 2;
    }
    case 2: {
        if (item.GetFieldCount() < 4)
            return 0;
        // The four numbers are gathered locally first, so a bad one leaves all the corners as they
        // were.
        double bounds[4];
        for (int i = 0; i < 4; ++i)
            if (!item.GetDoubleField(i, bounds[i]))
                return 0;
        m_dLowerLeftX = bounds[0];
        m_dLowerLeftY = bounds[1];
        m_dUpperRightX = bounds[2];
        m_dUpperRightY = bounds[3];
        return 3;
    }
    case 3: {
        if (item.GetFieldCount() < 2)
            return 0;
        static const char* const kSpecs[] = {"By cell-spacing", "By number of columns", ""};
        const int spec = item.FindField(0, kSpecs);
        if (spec == 0) {
            // Parsed into a local so that a refused value changes neither the spacing nor the
            // specification.
            double spacing = 0.0;
            if (!item.GetDoubleField(1, spacing))
                return 0;
            m_dCellSpacing = spacing;
            m_nCellSpec = CellSpecification::BySpacing;
            return 4;
        }
        if (spec == 1) {
            int columns = 0;
            item.GetIntField(1, columns);
            m_nColumns = columns > 0 ? static_cast<unsigned>(columns) : 0u;
            m_nCellSpec = CellSpecification::ByColumns;
            return 4;
        }
        return 0;
    }
    default:
        break;
    }
    // Any other item is the reference file's: "File", "X" and "Y".
    const int taken = m_filePage->DdePoke(item);
    // The inner page did the work, so its refusal text is copied to this page, the one that
    // received the item.
    SetDdeRefusal(m_filePage->GetDdeRefusal());
    // Every nonzero code of the inner page becomes 5; its own numbers would clash with the codes
    // above.
    return taken != 0 ? 5 : 0;
}

void CReferenceFilePage::RefreshAfterDde(int result)
{
    switch (result) {
    case 1:
        ReloadControls();
        ApplySourceRule();
        break;
    case 2:
        // The poked column count is used only when points have been read: 100 points and 12
        // columns give 9 rows. Otherwise the flag is cleared and the counts come from the file set
        // again.
        if (m_bFileIsGrid && m_nFilePoints > 0) {
            m_nFileRows = CeilRows(m_nFilePoints, m_nFileColumns);
        } else {
            m_bFileIsGrid = false;
            TakeFileCounts();
        }
        ReloadControls();
        break;
    case 3:
        ReloadControls();
        break;
    case 4:
        ReloadControls();
        ApplyCellSpecRule();
        break;
    case 5: {
        // BuildFilePointSet does nothing while the source is a generated grid, so the source is
        // switched to the file for the rebuild and then put back. The controls follow each switch
        // before a rule runs, because the rules read the source from them.
        const ReferenceSource previous = m_nInputSource;
        m_nInputSource = ReferenceSource::ExternalFile;
        if (previous == ReferenceSource::GeneratedGrid) {
            ReloadControls();
            ApplySourceRule();
        }
        RebuildFromFile();
        m_nInputSource = previous;
        if (previous != ReferenceSource::ExternalFile) {
            ReloadControls();
            ApplySourceRule();
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Load and save dialogs

CLoadRefCoordsDlg::CLoadRefCoordsDlg(CReferenceFilePage* page) : CDialog(IDD_LOAD_REF_COORDS, page), m_pPage(page)
{
    RegisterReferenceTemplates();
    MapCommand(IDC_REF_SET_LIST, LBN_SELCHANGE, [this] { UpdateButtons(); });
    MapCommand(IDC_REF_DELETE, BN_CLICKED, [this] { OnDelete(); });
    MapCommand(IDC_REF_SAVE_TO_FILE, BN_CLICKED, [this] { OnSaveToFile(); });
    MapCommand(IDC_REF_LOAD_FROM_FILE, BN_CLICKED, [this] { OnLoadFromFile(); });
}

bool CLoadRefCoordsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillList();
    return true;
}

// Reads the stored sets again and shows one row for each in the order of m_sets; SelectedName
// relies on that order to turn a row into a name. Without a window only m_sets is refreshed.
void CLoadRefCoordsDlg::FillList()
{
    m_sets = CReferenceFilePage::ListStoredGrids();
    if (IsWindow()) {
        ListResetContent(IDC_REF_SET_LIST);
        for (const CReferenceGrid& grid : m_sets) {
            char numbers[160];
            // Very large coordinates can need more room than this; snprintf then cuts the text to
            // 159 characters. Only the display is affected, as loading goes by name.
            std::snprintf(numbers, sizeof numbers, "%f  %f  %f  %f", grid.m_lowerLeftX, grid.m_lowerLeftY, grid.m_upperRightX, grid.m_upperRightY);
            ListAddString(IDC_REF_SET_LIST, grid.m_name + "  " + numbers);
        }
    }
    // Emptying the list drops the selection, so the buttons are set again after the refill.
    UpdateButtons();
}

void CLoadRefCoordsDlg::UpdateButtons()
{
    if (!IsWindow())
        return;
    const bool one = ListGetCurSel(IDC_REF_SET_LIST) >= 0;
    EnableItem(IDOK, one);
    EnableItem(IDC_REF_DELETE, one);
}

std::string CLoadRefCoordsDlg::SelectedName() const
{
    const int selection = ListGetCurSel(IDC_REF_SET_LIST);
    // No selection, or a row beyond m_sets, gives an empty name, which the callers treat as
    // nothing to do.
    if (selection < 0 || selection >= static_cast<int>(m_sets.size()))
        return std::string();
    return m_sets[static_cast<std::size_t>(selection)].m_name;
}

void CLoadRefCoordsDlg::OnOK()
{
    const std::string name = SelectedName();
    // Without a selected set the dialog stays open.
    if (name.empty())
        return;
    m_pPage->LoadStoredGrid(name);
    EndDialog(IDOK);
}

void CLoadRefCoordsDlg::OnDelete()
{
    const std::string name = SelectedName();
    if (!name.empty())
        CReferenceFilePage::DeleteStoredGrid(name);
    FillList();
}

void CLoadRefCoordsDlg::OnSaveToFile()
{
    FileDialogRequest request;
    request.defaultExtension = ".ref";
    request.filter = kRefFilter;
    request.overwritePrompt = true;
    std::string path;
    // Cancelling the file dialog ends the condition early, so the message appears only when a
    // chosen file could not be written.
    if (GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path) && !CReferenceFilePage::ExportStoredGrids(path))
        ShowMessageBox(GetSafeHwnd(), "The file " + path + " cannot be written.", GetApplicationTitle(), MB_OK | MB_ICONWARNING);
    FillList();
}

void CLoadRefCoordsDlg::OnLoadFromFile()
{
    FileDialogRequest request;
    request.defaultExtension = ".ref";
    request.filter = kRefFilter;
    request.mustExist = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path) && !CReferenceFilePage::ImportStoredGrids(path))
        ShowMessageBox(GetSafeHwnd(), "The file " + path + " cannot be read.", GetApplicationTitle(), MB_OK | MB_ICONWARNING);
    // Refilled even after a failed import, since some lines may already have been stored.
    FillList();
}

CSaveRefCoordsDlg::CSaveRefCoordsDlg(CReferenceFilePage* page) : CDialog(IDD_SAVE_REF_COORDS, page), m_pPage(page)
{
    RegisterReferenceTemplates();
}

void CSaveRefCoordsDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_REF_SET_NAME, m_strName);
}

void CSaveRefCoordsDlg::OnOK()
{
    // Moves the typed name into m_strName, from which the set is stored.
    UpdateData(true);
    m_pPage->StoreCurrentGrid(m_strName);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Page host dialog

CPageHostDlg::CPageHostDlg() : CDialog(IDD_PAGE_HOST, nullptr)
{
    static const bool registered = RegisterDialogTemplate(IDD_PAGE_HOST, {"Reference File", false, [](CTemplateBuilder& b) {
        b.Free();
        b.Button(IDOK, "OK", true);
        b.Button(IDCANCEL, "Cancel");
    }});
    (void)registered;
}

void CPageHostDlg::SetPage(CChildDlg* page)
{
    m_pPage = page;
    if (m_pPage)
        m_pPage->OnHidePage();
}

bool CPageHostDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pPage) {
        // The page's window is created the first time only; later openings use the same one, which
        // Close detached.
        if (!m_pPage->IsWindow())
            m_pPage->Create(GetWidget());
        if (QWidget* widget = m_pPage->GetWidget())
            widget->setParent(GetWidget());
        // Must follow setParent, because Qt hides a widget when its parent changes.
        m_pPage->ShowWindow(SW_SHOW);
    }
    GetWidget()->resize(760, 560);
    // Places the buttons and the page once at the start; later changes of size come through
    // OnSize.
    Layout(GetWidget()->width(), GetWidget()->height());
    return true;
}

void CPageHostDlg::OnSize(int type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CPageHostDlg::Layout(int cx, int cy)
{
    QWidget* ok = GetDlgItem(IDOK);
    QWidget* cancel = GetDlgItem(IDCANCEL);
    // A size event may arrive before both buttons exist.
    if (!ok || !cancel)
        return;
    // With a width of 760 and two buttons 80 wide the gap is 600 / 3 = 200: OK starts at 200,
    // Cancel at 480, and 200 remain on the right.
    const QSize okSize = ok->sizeHint();
    const QSize cancelSize = cancel->sizeHint();
    // Three equal gaps around the two buttons.
    const int gap = std::max(0, (cx - okSize.width() - cancelSize.width()) / 3);
    const int okTop = cy - okSize.height() - 39;
    const int cancelTop = cy - cancelSize.height() - 39;
    ok->setGeometry(gap, okTop, okSize.width(), okSize.height());
    cancel->setGeometry(2 * gap + okSize.width(), cancelTop, cancelSize.width(), cancelSize.height());
    if (m_pPage && m_pPage->IsWindow()) {
        // The page ends 13 above the buttons. With a height of 560 and buttons 25 high, okTop is
        // 496 and the page is 470 high; in a very small window its size stops at 0.
        m_pPage->MoveWindow(13, 13, std::max(0, cx - 39), std::max(0, okTop - 13 - 13));
        m_pPage->Invalidate();
    }
}

void CPageHostDlg::Close(bool ok)
{
    // Both buttons end here, so the page is hidden and detached on either way out. Qt deletes
    // child widgets together with their parent, and the page's widget is needed again at the next
    // opening.
    if (m_pPage && m_pPage->IsWindow()) {
        m_pPage->HidePage();
        // The page outlives this window: it leaves before the window goes.
        if (QWidget* widget = m_pPage->GetWidget())
            widget->setParent(nullptr);
    }
    EndDialog(ok ? IDOK : IDCANCEL);
    // The callback is told of Cancel too, with ok false, and decides for itself what to do.
    if (m_pCallback)
        m_pCallback->OnHostClosed(m_pPage, ok);
}

void CPageHostDlg::OnOK()
{
    Close(true);
}

void CPageHostDlg::OnCancel()
{
    Close(false);
}
