/*
 * Lets the user choose a file format, a file name and a MIF projection for an output, and hands
 * that choice to a run. In the dialog the format code is the lasting value. The list position is
 * worked out again from it whenever the mask, the KML switch or the loaded settings change,
 * because each of these can change which entries are listed. A run takes the choice through
 * GetSelection or GetRunSelection, which turn a format not on offer into none, apart from one KML
 * case. The smaller settings page at the end offers four formats and keeps the list position
 * instead of the code.
 */
#include "app/setup/SaveOutputDlg.h"

#include "app/calc/RunSettings.h"

#include <cctype>
#include <fstream>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/formats/FileOutput.h"
#include "platform/IniFile.h"
#include "platform/StringTrim.h"
#include "platform/System.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {
// Counts the "<None>" entry too, so eleven formats fit, which is as many as GetOutputFormatLabel
// has names for.
constexpr int kMaxListPositions = 12;
constexpr std::size_t kMaxProjectionLine = 1000;
// Format codes that SetReferenceGrid takes off the offer while there is no reference grid.
constexpr int kNeedsGrid = 2 | 4 | 8 | 16 | 64 | 256;

// Held in a function so that it is constructed at first use. An empty string means that no
// override is set.
std::string& ProjectionFolderOverride()
{
    static std::string folder;
    return folder;
}

// True for none and for each single format code of the mask.
bool IsFormatOf(int mask, int code)
{
    if (code == OUTPUT_NONE)
        return true;
    // The code has to equal one listed code before the mask is tested. Otherwise a combined value
    // such as 3 would pass for a mask holding 1 or 2.
    for (int offered : kOutputFormatCodes)
        if (offered == code)
            return (mask & code) != 0;
    return false;
}

bool HasSeparator(const std::string& name)
{
    for (char c : name)
        if (IsPathSeparator(c))
            return true;
    return false;
}

// The clause's line break is not kept in a parameter file line.
std::string WithoutLineBreak(std::string clause)
{
    // Takes off every trailing line break character, so a clause ending in a carriage return and a
    // line feed loses both.
    while (!clause.empty() && (clause.back() == '\n' || clause.back() == '\r'))
        clause.pop_back();
    return clause;
}
} // namespace

// The texts are string literals, so the caller frees nothing. An unknown code gives an empty text,
// not a null pointer.
const char* GetOutputFormatLabel(int code)
{
    switch (code) {
    case 0: return "<None>";
    case 1: return "Plain Text";
    case 2: return "ArcView 'SHP'";
    case 4: return "Atlas*GIS 'BNA'";
    case 8: return "MapInfo 'MIF'";
    case 16: return "Google 'KML'";
    case 32: return "Surfer 'DAT'";
    case 64: return "ArcInfo Grid/ArcView Spatial Analyst 'ASC'";
    case 128: return "dBase 'DBF'";
    case 256: return "ASCII grid 'GRD'";
    case 512: return "MapInfo 'DAT'";
    case 1024: return "Zentrafel Distance File";
    default: return "";
    }
}

// Each filter is a row of description and pattern pairs parted by bars and closed by a double bar.
// Code 0 has no case of its own and gets the "All Files" default, which COutputFilePage::OnBrowse
// relies on.
const char* GetOutputFormatFilter(int code)
{
    switch (code) {
    case 1: return "Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    case 2: return "ArcView files (*.shp)|*.shp|All Files (*.*)|*.*||";
    case 4: return "Atlas*GIS files (*.bna)|*.bna|All Files (*.*)|*.*||";
    case 8: return "MapInfo files (*.mif)|*.mif|All Files (*.*)|*.*||";
    case 16: return "Zentrafel Google KML File (*.kml)|*.kml|All Files (*.*)|*.*||";
    case 32: return "Surfer files (*.dat)|*.dat|All Files (*.*)|*.*||";
    case 64: return "ArcInfo Grid/ArcView Spatial Analyst files (*.asc)|*.asc|All Files (*.*)|*.*||";
    case 128: return "dBase files (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    case 256: return "USGS grid files (*.grd)|*.grd|All Files (*.*)|*.*||";
    case 512: return "MapInfo files (*.dat)|*.dat|All Files (*.*)|*.*||";
    case 1024: return "Zentrafel Distance File (*.dist)|*.dist|All Files (*.*)|*.*||";
    default: return "All Files (*.*)|*.*||";
    }
}

void RegisterSaveOutputTemplate()
{
    // The static flags make each registration run once, however often the function is called: at
    // program start and again from both constructors.
    static const bool registered = RegisterDialogTemplate(IDD_SAVE_OUTPUT, {"Save output", false, [](CTemplateBuilder& b) {
        b.Label("", IDC_OUTPUT_CAPTION);
        b.Label("Output format:");
        QListWidget* formats = b.List(IDC_OUTPUT_FORMATS);
        formats->setMinimumWidth(340);
        formats->setMinimumHeight(150);
        b.Label("", IDC_OUTPUT_GRID_NOTE)->setWordWrap(true);
        b.BeginRow();
        b.Label("File name:");
        b.Edit(IDC_OUTPUT_FILE)->setMinimumWidth(260);
        b.Button(IDC_OUTPUT_BROWSE, "Browse");
        b.End();
        b.BeginGroup(IDC_MIF_GROUP, "MIF Options");
        b.Row(
            {ctl::Radio(IDC_MIF_COMMON, "Common projections", true), ctl::Radio(IDC_MIF_DEFINE, "Define parameters")});
        b.List(IDC_MIF_COMMON_LIST)->setMinimumHeight(90);
        b.BeginGrid(4);
        b.Label("Projection name:");
        b.Span(3);
        b.Edit(IDC_MIF_PROJECTION_NAME);
        b.Label("Projection number:");
        b.Edit(IDC_MIF_PROJECTION_NUMBER);
        b.Label("Datum number:");
        b.Edit(IDC_MIF_DATUM);
        b.Label("Units:");
        b.Edit(IDC_MIF_UNITS);
        b.Label("Scale factor:");
        b.Edit(IDC_MIF_SCALE_FACTOR);
        b.Label("Origin longitude:");
        b.Edit(IDC_MIF_ORIGIN_LON);
        b.Label("Origin latitude:");
        b.Edit(IDC_MIF_ORIGIN_LAT);
        b.Label("False easting:");
        b.Edit(IDC_MIF_FALSE_EASTING);
        b.Label("False northing:");
        b.Edit(IDC_MIF_FALSE_NORTHING);
        b.End();
        b.End();
        b.OkCancelRow();
    }});
    static const bool pageRegistered = RegisterDialogTemplate(COutputFilePage::IDD, {"", true, [](CTemplateBuilder& b) {
        b.BeginGrid(3);
        b.Label("Output format:");
        // The same control id is a list box in the dialog above and a combo box here, which is why
        // the two classes map different selection notifications for it.
        b.Combo(IDC_OUTPUT_FORMATS);
        b.Skip();
        b.Label("File name:");
        b.Edit(IDC_OUTPUT_FILE)->setMinimumWidth(260);
        b.Button(IDC_OUTPUT_BROWSE, "Browse");
        b.Label("Projection name:");
        b.Edit(IDC_MIF_PROJECTION_NAME);
        b.Skip();
        b.Label("Projection number:");
        b.Edit(IDC_MIF_PROJECTION_NUMBER);
        b.Skip();
        b.Label("Datum number:");
        b.Edit(IDC_MIF_DATUM);
        b.Skip();
        b.End();
        b.Stretch();
    }});
    (void)registered;
    (void)pageRegistered;
}

namespace {
// Registered when the program starts, before any page of another kind can
// take the template's id.
const bool kTemplatesRegistered = (RegisterSaveOutputTemplate(), true);
} // namespace

// The selector starts with no format chosen, and the caller owns it.
std::unique_ptr<CSaveOutputDlg> MakeOutputSelector(CWnd* parent, int mask, const std::string& caption)
{
    auto selector = std::make_unique<CSaveOutputDlg>(parent);
    selector->SetFormats(mask, 0);
    selector->SetCaption(caption);
    return selector;
}

CSaveOutputDlg::CSaveOutputDlg(CWnd* parent) : CDialog(IDD_SAVE_OUTPUT, parent)
{
    RegisterSaveOutputTemplate();
    MapCommand(IDC_OUTPUT_FORMATS, LBN_SELCHANGE, [this] { OnFormatChanged(); });
    MapCommand(IDC_OUTPUT_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_MIF_COMMON, BN_CLICKED, [this] { OnProjectionMode(); });
    MapCommand(IDC_MIF_DEFINE, BN_CLICKED, [this] { OnProjectionMode(); });
    MapCommand(IDC_MIF_COMMON_LIST, LBN_SELCHANGE, [this] { OnCommonProjectionChanged(); });
    // m_listCodes is a copy of the codes as last shown in the list box. OnFormatChanged translates
    // list positions through it, so it has to be refreshed together with the list, as
    // FillFormatList does.
    m_listCodes = GetListCodes();
}

CSaveOutputDlg::~CSaveOutputDlg()
{
    // Closes the window while the members that the mapped commands reach through this still exist.
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Settings

std::vector<int> CSaveOutputDlg::GetListCodes() const
{
    // Position 0 always stands for none, so a position is an index into this vector. For example,
    // mask 17 (1 and 16) gives 0, 1, 16 with KML allowed and 0, 1 without it.
    std::vector<int> codes{0};
    for (int code : kOutputFormatCodes) {
        // Only the listing is held back. The mask keeps its KML bit, which GetSelection tests
        // later.
        if (code == 16 && !m_bKml)
            continue;
        if ((m_nMask & code) != 0 && static_cast<int>(codes.size()) < kMaxListPositions)
            codes.push_back(code);
    }
    return codes;
}

// Returns 0 both for "none" and for a code that is not offered now, so callers can use a nonzero
// result as the test for an available format.
int CSaveOutputDlg::PositionOfCode(int code) const
{
    if (code == 0)
        return 0;
    const std::vector<int> codes = GetListCodes();
    for (std::size_t i = 1; i < codes.size(); ++i)
        if (codes[i] == code)
            return static_cast<int>(i);
    return 0;
}

void CSaveOutputDlg::RecomputePosition()
{
    // m_nFileType is left alone even when its position becomes 0. A format hidden for want of a
    // grid is therefore selected again once the grid is back.
    m_nSelection = PositionOfCode(m_nFileType);
}

// m_nFullMask holds what this output can ever offer and m_nMask what it offers at present. Setting
// both lifts an earlier restriction, so SetReferenceGrid has to be called after this, not before.
void CSaveOutputDlg::SetFormats(int mask, int code)
{
    m_nMask = mask;
    m_nFullMask = mask;
    m_nFileType = code;
    RecomputePosition();
}

void CSaveOutputDlg::EnableKml(bool allow)
{
    m_bKml = allow;
    RecomputePosition();
}

void CSaveOutputDlg::SetReferenceGrid(const CPointSet* grid)
{
    // The pointer is only tested, not kept. Starting from the full mask makes the step reversible:
    // a full mask of 35 (1, 2 and 32) becomes 33 without a grid and 35 again with one.
    m_nMask = grid ? m_nFullMask : (m_nFullMask & ~kNeedsGrid);
    RecomputePosition();
}

// An empty folder is ignored, so a folder set earlier stays in force and cannot be cleared this
// way.
void CSaveOutputDlg::SetDefaultFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    m_strDefaultFolder = folder;
    m_bDefaultFolder = true;
}

std::string CSaveOutputDlg::GetGridNote() const
{
    std::string held;
    for (int code : kOutputFormatCodes) {
        // Only formats that the missing grid alone holds back are named. KML is passed over while
        // it is switched off, since defining a grid would not bring it into the list.
        if ((m_nFullMask & code) == 0 || (m_nMask & code) != 0 || (code == OUTPUT_KML && !m_bKml))
            continue;
        held += (held.empty() ? "" : ", ") + std::string(GetOutputFormatLabel(code));
    }
    if (held.empty())
        return held;
    return "The other formats (" + held + ") need a grid defined on the Reference File page.";
}

int CSaveOutputDlg::GetEffectiveFormatCode() const
{
    return PositionOfCode(m_nFileType) != 0 ? m_nFileType : 0;
}

// In mode 1 the clause is built from the edit fields; otherwise the stored clause is returned as
// it is. With the name "CoordSys Earth Projection", number 3, datum 7, units "m" and the rest
// empty, the result is CoordSys Earth Projection 3, 7, "m" and a line break.
std::string CSaveOutputDlg::GetCoordSysClause() const
{
    if (m_nProjectionMode != 1)
        return m_strCoordSys;
    std::string clause;
    if (!m_strProjectionName.empty())
        clause = m_strProjectionName;
    clause += " " + std::to_string(m_nProjectionNumber) + ", " + std::to_string(m_nDatum);
    if (!m_strUnits.empty())
        clause += ", \"" + m_strUnits + "\"";
    // The order here is that of the clause, not of the dialog, where the scale factor comes before
    // the origin. An empty part is left out together with its comma.
    for (const std::string* part : {&m_strOriginLon, &m_strOriginLat, &m_strScaleFactor, &m_strFalseEasting, &m_strFalseNorthing})
        if (!part->empty())
            clause += ", " + *part;
    clause += "\n";
    return clause;
}

COutputSelection CSaveOutputDlg::GetSelection() const
{
    COutputSelection selection;
    selection.code = GetEffectiveFormatCode();
    // KML chosen while the data were longitude and latitude, and not offered
    // now, is not dropped in silence: the run's layer writer refuses it for
    // data of other coordinates and says so (the report names the file not
    // written), and writes it for longitude and latitude.
    if (selection.code == OUTPUT_NONE && m_nFileType == OUTPUT_KML && (m_nMask & OUTPUT_KML) != 0)
        selection.code = OUTPUT_KML;
    selection.fileName = m_strFileName;
    selection.projectionName = m_strProjectionName;
    selection.projectionNumber = m_nProjectionNumber;
    selection.datum = m_nDatum;
    selection.coordSys = GetCoordSysClause();
    return selection;
}

COutputSelection CSaveOutputDlg::GetRunSelection(const CRunContext& context)
{
    // Has to come before GetSelection, which depends on whether KML is listed. The switch keeps
    // this value after the run, so it also decides what the dialog lists next.
    EnableKml(context.coordinateType == COORD_SPHERICAL);
    return GetSelection();
}

std::unique_ptr<CFileOutput> CSaveOutputDlg::CreateFileOutput(const std::string& prefix, std::string* outName,
                                                              const CRunContext* context) const
{
    // The leading colons pick the free function; without them the name would find this member. KML
    // is judged by the switch as last set, because this does not go through GetRunSelection.
    return ::CreateFileOutput(GetSelection(), prefix, context, outName);
}

// ---------------------------------------------------------------------------
// Parameter files

bool CSaveOutputDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    // A reference to the settings part of this same object, so the loaded values land in the
    // dialog's own members.
    COutputSelectorSettings& choice = *this;
    LoadFields(*page, file, PrefixedFields(Fields(), prefix), choice);
    std::string clause;
    // If the lookup fails, the clause in memory stays. An empty value clears it, and any other
    // value gets back the line break that SaveParameters removed.
    if (LookupProfileString(page->GetTitle(), prefix + kCoordSysKey, file, clause))
        m_strCoordSys = clause.empty() ? std::string() : clause + "\n";
    // A format this output is never written in would be dropped at every
    // run without a word: it reads as none, and the load's summary says so.
    if (!IsFormatOf(m_nFullMask, m_nFileType)) {
        // The test used the full mask, so a format that is merely waiting for a reference grid is
        // kept. With a full mask of 9, a stored 2 is replaced by 0 and the message names 0, 1 and
        // 8 as allowed.
        std::string allowed = "0";
        for (int code : kOutputFormatCodes)
            if (IsFormatOf(m_nFullMask, code))
                allowed += ", " + std::to_string(code);
        page->NoteValueCut(page->GetTitle() + ": " + prefix + kFileTypeKey + "=" + std::to_string(m_nFileType)
            + " is none of " + allowed + "; 0 was taken.");
        m_nFileType = OUTPUT_NONE;
    }
    // The list position follows the code as the list is built now (the
    // stored position may come from a list with other entries).
    RecomputePosition();
    return true;
}

bool CSaveOutputDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    if (!page)
        return false;
    const COutputSelectorSettings& choice = *this;
    // The clause is written only after the fields were saved, so a failure there also leaves the
    // clause unwritten.
    return SaveFields(*page, file, PrefixedFields(Fields(), prefix), choice)
        && page->WriteParam(file, prefix + kCoordSysKey, WithoutLineBreak(m_strCoordSys));
}

// ---------------------------------------------------------------------------
// The projection file

void CSaveOutputDlg::SetProjectionFolder(const std::string& folder)
{
    // An empty folder ends the override, and GetProjectionFolder then goes back to the program
    // folder.
    ProjectionFolderOverride() = folder;
}

std::string CSaveOutputDlg::GetProjectionFolder()
{
    return ProjectionFolderOverride().empty() ? GetProgramFolder() : ProjectionFolderOverride();
}

std::vector<std::string> CSaveOutputDlg::ReadProjectionFile(const std::string& folder)
{
    std::vector<std::string> lines;
    // Read by its full name: the current folder of the process stays as it is.
    std::ifstream in(folder.empty() ? std::string("MAPINFOW.prj") : JoinPath(folder, "MAPINFOW.prj"), std::ios::binary);
    if (!in)
        return lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxProjectionLine)
            line.resize(kMaxProjectionLine);
        // The file is opened in binary mode, so a carriage return may still end the line. Trimming
        // removes it, and also makes sure that the next step drops the first visible character.
        line = TrimWhitespace(line);
        // Drops the opening quote of a name, so that the first quote left in the entry is the
        // closing one. CommonProjectionClause depends on this.
        if (!line.empty())
            line.erase(0, 1);
        // Blank lines are kept, so an entry's position in the list equals its line position in the
        // file.
        lines.push_back(line);
    }
    return lines;
}

// Turns a list entry into a clause by replacing everything up to the comma after the closing
// quote. The entry Longitude / Latitude", 1, 0 becomes CoordSys Earth Projection 1, 0 and a line
// break. A blank entry gives the line break alone.
std::string CSaveOutputDlg::CommonProjectionClause(const std::string& entry)
{
    const std::string text = TrimWhitespace(entry);
    std::string clause;
    if (!text.empty()) {
        const std::size_t quote = text.find('"');
        const std::size_t start = quote == std::string::npos ? text.size() : quote + 2;
        // If the quote is the last character, start lies one past the end of the text, and substr
        // would throw. The test gives an empty remainder instead.
        clause = "CoordSys Earth Projection" + (start < text.size() ? text.substr(start) : std::string());
    }
    return clause + "\n";
}

// ---------------------------------------------------------------------------
// The dialog

void CSaveOutputDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_OUTPUT_CAPTION, m_strCaption);
    // Only the position is exchanged here. The format code follows it in OnFormatChanged, not in
    // this method.
    DDX_LBIndex(dx, IDC_OUTPUT_FORMATS, m_nSelection);
    DDX_Text(dx, IDC_OUTPUT_FILE, m_strFileName);
    DDX_Radio(dx, IDC_MIF_COMMON, m_nProjectionMode);
    DDX_LBIndex(dx, IDC_MIF_COMMON_LIST, m_nCommonSelection);
    DDX_Text(dx, IDC_MIF_PROJECTION_NAME, m_strProjectionName);
    DDX_Text(dx, IDC_MIF_PROJECTION_NUMBER, m_nProjectionNumber);
    DDX_Text(dx, IDC_MIF_DATUM, m_nDatum);
    DDX_Text(dx, IDC_MIF_UNITS, m_strUnits);
    DDX_Text(dx, IDC_MIF_ORIGIN_LON, m_strOriginLon);
    DDX_Text(dx, IDC_MIF_ORIGIN_LAT, m_strOriginLat);
    DDX_Text(dx, IDC_MIF_SCALE_FACTOR, m_strScaleFactor);
    DDX_Text(dx, IDC_MIF_FALSE_EASTING, m_strFalseEasting);
    DDX_Text(dx, IDC_MIF_FALSE_NORTHING, m_strFalseNorthing);
}

void CSaveOutputDlg::FillFormatList()
{
    // The copy of the codes and the list box are filled from the same vector, which keeps their
    // positions equal. The position is then recomputed, since the offer may have changed since it
    // was last set.
    m_listCodes = GetListCodes();
    ListResetContent(IDC_OUTPUT_FORMATS);
    for (int code : m_listCodes)
        ListAddString(IDC_OUTPUT_FORMATS, GetOutputFormatLabel(code));
    RecomputePosition();
    ListSetCurSel(IDC_OUTPUT_FORMATS, m_nSelection);
}

bool CSaveOutputDlg::OnInitDialog()
{
    // A default folder replaces whatever folder the stored file name had; only the name part is
    // carried over.
    if (m_bDefaultFolder && !m_strFileName.empty()) {
        std::string folder, name;
        SplitPathNoExtension(m_strFileName, folder, name);
        m_strFileName = JoinPath(m_strDefaultFolder, name);
    }
    FillFormatList();
    CDialog::OnInitDialog();
    const std::string note = GetGridNote();
    SetDlgItemText(IDC_OUTPUT_GRID_NOTE, note);
    ShowItem(IDC_OUTPUT_GRID_NOTE, !note.empty());
    // Without MIF on offer the projection group has no use, so it is hidden and the window shrinks
    // to fit.
    if ((m_nMask & 8) == 0) {
        ShowItem(IDC_MIF_GROUP, false);
        if (QWidget* window = GetWidget())
            window->adjustSize();
    }
    // Both handlers are run once by hand to bring the enabled states and the projection list in
    // line with the loaded settings.
    OnFormatChanged();
    OnProjectionMode();
    return true;
}

void CSaveOutputDlg::EnableMifControls()
{
    const bool mif = m_nFileType == 8;
    EnableItem(IDC_MIF_COMMON, mif);
    EnableItem(IDC_MIF_DEFINE, mif);
    EnableItem(IDC_MIF_COMMON_LIST, mif && m_nProjectionMode == 0);
    // Relies on the ids from the projection name to the false northing being consecutive. A
    // control given an id in that range is switched along with them.
    for (int id = IDC_MIF_PROJECTION_NAME; id <= static_cast<int>(IDC_MIF_FALSE_NORTHING); ++id)
        EnableItem(id, mif && m_nProjectionMode == 1);
}

void CSaveOutputDlg::OnFormatChanged()
{
    m_nSelection = ListGetCurSel(IDC_OUTPUT_FORMATS);
    EnableItem(IDC_OUTPUT_FILE, m_nSelection != 0);
    EnableItem(IDC_OUTPUT_BROWSE, m_nSelection != 0);
    // With no entry selected the position is negative, and the format becomes none instead of
    // indexing outside the copy.
    const bool inside = m_nSelection >= 0 && m_nSelection < static_cast<int>(m_listCodes.size());
    m_nFileType = inside ? m_listCodes[static_cast<std::size_t>(m_nSelection)] : 0;
    EnableMifControls();
}

void CSaveOutputDlg::OnProjectionMode()
{
    if (!UpdateData(true))
        return;
    EnableMifControls();
    if (m_nProjectionMode == 0) {
        // The file is read anew each time, so a changed projection folder takes effect at the next
        // switch to this mode or the next opening.
        m_commonProjections = ReadProjectionFile(GetProjectionFolder());
        ListResetContent(IDC_MIF_COMMON_LIST);
        for (const std::string& line : m_commonProjections)
            ListAddString(IDC_MIF_COMMON_LIST, line);
        ListSetCurSel(IDC_MIF_COMMON_LIST, m_nCommonSelection < 0 ? 0 : m_nCommonSelection);
        // Called directly so that the stored clause matches the entry just selected. This also
        // happens when the dialog opens in this mode, where the selected entry replaces a clause
        // loaded from a parameter file.
        OnCommonProjectionChanged();
    }
    UpdateData(false);
}

void CSaveOutputDlg::OnCommonProjectionChanged()
{
    m_nCommonSelection = ListGetCurSel(IDC_MIF_COMMON_LIST);
    // With nothing selected, as when the projection file is missing and the list is empty, the
    // earlier clause is kept.
    if (m_nCommonSelection < 0)
        return;
    m_strCoordSys = CommonProjectionClause(ListGetText(IDC_MIF_COMMON_LIST, m_nCommonSelection));
}

void CSaveOutputDlg::OnBrowse()
{
    // Takes over what has been typed so far. The name then serves as the starting name, and the
    // other edits survive when the members are written back below.
    if (!UpdateData(true))
        return;
    FileDialogRequest request;
    request.title = "Save As";
    request.filter = GetOutputFormatFilter(m_nFileType);
    request.initialName = m_strFileName;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    std::string path;
    if (!GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path))
        return;
    m_strFileName = path;
    UpdateData(false);
}

void CSaveOutputDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // A bare name goes to the default folder, or to the current folder.
    if (!m_strFileName.empty() && !HasSeparator(m_strFileName))
        m_strFileName = JoinPath(m_bDefaultFolder ? m_strDefaultFolder : GetCurrentFolder(), m_strFileName);
    // Appended, not exchanged: "out" becomes "out.dist" and "out.txt" becomes "out.txt.dist",
    // while "OUT.DIST" stays as it is.
    if (m_nFileType == 1024 && !m_strFileName.empty() && !EndsWithIgnoringCase(m_strFileName, ".dist"))
        m_strFileName += ".dist";
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// COutputFilePage

COutputFilePage::COutputFilePage(CPageOwner* owner) : CChildDlg(IDD, "Output File", owner)
{
    RegisterSaveOutputTemplate();
    MapCommand(IDC_OUTPUT_FORMATS, CBN_SELCHANGE, [this] { OnFormatChanged(); });
    MapCommand(IDC_OUTPUT_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
}

void COutputFilePage::SetFormats(int mask)
{
    // Other formats are cut from the mask whatever the caller asks for, so 41 (1, 8 and 32)
    // becomes 9.
    m_nMask = mask & (1 | 2 | 4 | 8);
    const int count = static_cast<int>(GetListCodes().size());
    // The position is kept as long as it fits the new list, and its meaning follows the mask:
    // position 2 is code 2 under mask 15 but code 4 under mask 13.
    if (m_nSelection >= count)
        m_nSelection = 0;
}

std::vector<int> COutputFilePage::GetListCodes() const
{
    std::vector<int> codes{0};
    for (int code : {1, 2, 4, 8})
        if ((m_nMask & code) != 0)
            codes.push_back(code);
    return codes;
}

// Translates the position through a list built from the current mask; a position outside that list
// counts as none.
int COutputFilePage::GetFormatCode() const
{
    const std::vector<int> codes = GetListCodes();
    return (m_nSelection >= 0 && m_nSelection < static_cast<int>(codes.size())) ? codes[static_cast<std::size_t>(m_nSelection)] : 0;
}

bool COutputFilePage::OnInitDialog()
{
    std::vector<std::string> labels;
    for (int code : GetListCodes())
        labels.push_back(GetOutputFormatLabel(code));
    // Uses the order of GetListCodes, because GetFormatCode later reads the combo position as an
    // index into that list.
    FillCombo(IDC_OUTPUT_FORMATS, labels, m_nSelection);
    CChildDlg::OnInitDialog();
    OnFormatChanged();
    return true;
}

void COutputFilePage::DoDataExchange(CDataExchange* dx)
{
    DDX_CBIndex(dx, IDC_OUTPUT_FORMATS, m_nSelection);
    DDX_Text(dx, IDC_OUTPUT_FILE, m_strFileName);
    DDX_Text(dx, IDC_MIF_PROJECTION_NAME, m_strProjectionName);
    DDX_Text(dx, IDC_MIF_PROJECTION_NUMBER, m_nProjectionNumber);
    DDX_Text(dx, IDC_MIF_DATUM, m_nDatum);
}

void COutputFilePage::OnFormatChanged()
{
    m_nSelection = ComboGetCurSel(IDC_OUTPUT_FORMATS);
    // No selection is treated as the "<None>" entry, so the stored position never stays negative.
    if (m_nSelection < 0)
        m_nSelection = 0;
    const int code = GetFormatCode();
    EnableItem(IDC_OUTPUT_FILE, code != 0);
    EnableItem(IDC_OUTPUT_BROWSE, code != 0);
    for (int id : {IDC_MIF_PROJECTION_NAME, IDC_MIF_PROJECTION_NUMBER, IDC_MIF_DATUM})
        EnableItem(id, code == 8);
}

void COutputFilePage::OnBrowse()
{
    if (!UpdateData(true))
        return;
    const int code = GetFormatCode();
    FileDialogRequest request;
    request.title = "Save As";
    // None is passed on as code 0, which gives the "All Files" filter.
    request.filter = (code == 1 || code == 2 || code == 4 || code == 8) ? GetOutputFormatFilter(code) : GetOutputFormatFilter(0);
    request.initialName = m_strFileName;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    std::string path;
    // If the file dialog is cancelled, the file name stays as it was typed.
    if (!GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path))
        return;
    m_strFileName = path;
    UpdateData(false);
}
