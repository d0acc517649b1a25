/*
 * Runs the settings page for nearest-neighbour analysis, Ripley's K and the assignment of points,
 * with the user's choices held in m_fields. A click handler first pulls the controls into
 * m_fields, then changes the record and pushes it back or reapplies the enabling rules, which test
 * the record. Two column lists live beside the record, which stores an index into each; they are
 * read from dBase tables and must be refilled before the combos are. At run time the record is
 * copied, the indexes become column names and the three output selections are added.
 */
#include "routines/description/page/DistanceAnalysis1Dlg.h"

#include <algorithm>

#include "app/shell/FieldExchange.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "routines/description/ZoneAssignment.h"

namespace {
// OnInitDialog casts the stored MeasureUnit to a position in this list, so the labels must keep
// the order of that enumeration. The closing nullptr marks the end, as the call passes no count.
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};

void RegisterTemplate()
{
    RegisterPageTemplate(IDD_DISTANCE_ANALYSIS1, [](CTemplateBuilder& b) {
        b.BeginRow();
        b.Check(IDC_DA1_CALC_NNA, "Nearest neighbor analysis (Nna)");
        b.Label("Number of nearest neighbors to be computed:");
        b.Edit(IDC_DA1_MAX_POINTS);
        b.Stretch();
        b.Button(IDC_DA1_SAVE_NNA, "Save result to...");
        b.End();
        b.BeginGroup(-1, "Border correction:", true);
        b.Radio(IDC_DA1_NNA_BORDER_NONE, "None", true);
        b.Radio(IDC_DA1_NNA_BORDER_RECT, "Rectangular");
        b.Radio(IDC_DA1_NNA_BORDER_CIRCLE, "Circular");
        b.End();

        b.BeginRow();
        b.Check(IDC_DA1_CALC_RIPLEY, "Ripley's \"K\" statistic (RipleyK)");
        b.Label("Unit:");
        b.Combo(IDC_DA1_RIPLEY_UNIT);
        b.Label("Simulation runs:");
        b.Edit(IDC_DA1_RIPLEY_RUNS);
        b.Stretch();
        b.Button(IDC_DA1_SAVE_RIPLEY, "Save result to...");
        b.End();
        b.BeginRow();
        b.Check(IDC_DA1_RIPLEY_WEIGHT, "Use weighting variable");
        b.Check(IDC_DA1_RIPLEY_INTENSITY, "Use intensity variable");
        b.Check(IDC_DA1_RIPLEY_INTERMEDIATE, "Output intermediate results");
        b.End();
        b.BeginGroup(-1, "Border correction:", true);
        b.Radio(IDC_DA1_RIPLEY_BORDER_NONE, "None", true);
        b.Radio(IDC_DA1_RIPLEY_BORDER_RECT, "Rectangular");
        b.Radio(IDC_DA1_RIPLEY_BORDER_CIRCLE, "Circular");
        b.End();

        b.BeginRow();
        b.Check(IDC_DA1_CALC_ASSIGN, "Assign primary points to secondary points");
        b.Stretch();
        b.Button(IDC_DA1_SAVE_ASSIGN, "Save result to");
        b.End();
        b.BeginGroup(-1, "Method of assignment:", true);
        b.Radio(IDC_DA1_METHOD_NEAREST, "Nearest neighbor", true);
        b.Radio(IDC_DA1_METHOD_POLYGON, "Point in polygon");
        b.End();
        b.BeginRow();
        b.Label("Zone file:");
        b.Edit(IDC_DA1_ZONE_FILE);
        b.Button(IDC_DA1_ZONE_BROWSE, "Browse");
        b.End();
        b.BeginRow();
        b.Label("Name of assigned variable:");
        b.Edit(IDC_DA1_ASSIGNED_NAME);
        b.End();
        // The cells fill rows of four, with the skips as padding. The first three rows are 1+2+1,
        // 1+1+2 and 1+1+1+1 cells; the last skips one cell, so the weight-column combo stands in
        // the second column. Adding or removing a cell shifts those after it unless a skip is
        // adjusted.
        b.Grid(4,
            {ctl::Radio(IDC_DA1_WEIGHTING_NONE, "No weighting", true), ctl::Skip(2),
                ctl::Button(IDC_DA1_NO_WEIGHTING, "No weighting"),
                ctl::Radio(IDC_DA1_WEIGHTING_SECONDARY, "Secondary file"), ctl::Combo(IDC_DA1_SECONDARY_COLUMN),
                ctl::Skip(2), ctl::Radio(IDC_DA1_WEIGHTING_FILE, "Another file"), ctl::Label("Use weighting file:"),
                ctl::Edit(IDC_DA1_WEIGHT_FILE), ctl::Button(IDC_DA1_WEIGHT_BROWSE, "Browse"), ctl::Skip(1),
                ctl::Combo(IDC_DA1_WEIGHT_COLUMN)});
        b.BeginRow();
        b.Label("Name of assigned weighted variable:");
        b.Edit(IDC_DA1_WEIGHTED_NAME);
        b.End();
    });
}
} // namespace

const char* const CDistanceAnalysis1Dlg::kCaption = "Distance Analysis I";

// The three routines need their points; each one's controls wait for its
// tick, Ripley's weights for the primary file's weight or intensity, its
// runs for no weighting, the zone and weighting boxes for their choices.
CRecordPage<CDistanceAnalysis1Settings>::Rules CDistanceAnalysis1Dlg::EnablingRules()
{
    using S = CDistanceAnalysis1Settings;
    const auto nna = Ticked(&S::nnaOn);
    const auto ripley = Ticked(&S::ripleyOn);
    const auto assign = Ticked(&S::assignOn);
    // Builds a condition for one method. The method is captured by value because the rules live on
    // after this function returns. Testing assignOn as well keeps the zone controls off when the
    // polygon method is still chosen but the routine is unticked.
    const auto assignWith = [](AssignmentMethod method) {
        return [method](const S& s, const CPageData&) { return s.assignOn && s.assign.method == method; };
    };
    // The same for the weighting choice: with OtherFile chosen, the weight file, its browse button
    // and its column combo come on together, while the secondary column stays off.
    const auto weightedBy = [](AssignmentWeighting weighting) {
        return [weighting](const S& s, const CPageData&) { return s.assignOn && s.assign.weighting == weighting; };
    };
    Rules rules {
        TickNeeds<S>(IDC_DA1_CALC_NNA, [](const CPageData& d) { return d.primaryXY; }),
        TickNeeds<S>(IDC_DA1_CALC_RIPLEY, [](const CPageData& d) { return d.primaryXY; }),
        TickNeeds<S>(IDC_DA1_CALC_ASSIGN, [](const CPageData& d) { return d.primaryXY && d.secondaryXY; }),
        TickNeeds<S>(
            IDC_DA1_RIPLEY_WEIGHT, [](const CPageData& d) { return d.primaryWeight; }, ripley),
        TickNeeds<S>(
            IDC_DA1_RIPLEY_INTENSITY, [](const CPageData& d) { return d.primaryIntensity; }, ripley),
        EnableWhen<S>(IDC_DA1_RIPLEY_RUNS,
            [](const S& s, const CPageData&) { return s.ripleyOn && !s.ripley.useWeight && !s.ripley.useIntensity; }),
        EnableWhen<S>(IDC_DA1_ZONE_FILE, assignWith(AssignmentMethod::PointInPolygon)),
        EnableWhen<S>(IDC_DA1_ZONE_BROWSE, assignWith(AssignmentMethod::PointInPolygon)),
        EnableWhen<S>(IDC_DA1_SECONDARY_COLUMN, weightedBy(AssignmentWeighting::SecondaryColumn)),
        EnableWhen<S>(IDC_DA1_WEIGHT_FILE, weightedBy(AssignmentWeighting::OtherFile)),
        EnableWhen<S>(IDC_DA1_WEIGHT_BROWSE, weightedBy(AssignmentWeighting::OtherFile)),
        EnableWhen<S>(IDC_DA1_WEIGHT_COLUMN, weightedBy(AssignmentWeighting::OtherFile)),
    };
    // The three loops add the controls that depend on their routine's tick alone. A new control of
    // a routine belongs in its loop, unless it also hangs on a second choice, as the zone and
    // weighting boxes do.
    for (int id : {IDC_DA1_MAX_POINTS, IDC_DA1_NNA_BORDER_NONE, IDC_DA1_NNA_BORDER_RECT, IDC_DA1_NNA_BORDER_CIRCLE,
             IDC_DA1_SAVE_NNA})
        rules.push_back(EnableWhen<S>(id, nna));
    for (int id : {IDC_DA1_RIPLEY_UNIT, IDC_DA1_RIPLEY_BORDER_NONE, IDC_DA1_RIPLEY_BORDER_RECT,
             IDC_DA1_RIPLEY_BORDER_CIRCLE, IDC_DA1_RIPLEY_INTERMEDIATE, IDC_DA1_SAVE_RIPLEY})
        rules.push_back(EnableWhen<S>(id, ripley));
    for (int id : {IDC_DA1_METHOD_NEAREST, IDC_DA1_METHOD_POLYGON, IDC_DA1_ASSIGNED_NAME, IDC_DA1_WEIGHTING_NONE,
             IDC_DA1_WEIGHTING_SECONDARY, IDC_DA1_WEIGHTING_FILE, IDC_DA1_NO_WEIGHTING, IDC_DA1_WEIGHTED_NAME,
             IDC_DA1_SAVE_ASSIGN})
        rules.push_back(EnableWhen<S>(id, assign));
    return rules;
}

// EnablingRules can be called in the initialiser list because it is static and touches no member
// of the page under construction.
CDistanceAnalysis1Dlg::CDistanceAnalysis1Dlg(CPageOwner* owner)
    : CRecordPage(IDD_DISTANCE_ANALYSIS1, kCaption, owner, EnablingRules())
{
    RegisterTemplate();
    const char* const captions[3] = {"Nearest Neighbor Analysis", "Ripley's 'K' Statistic", ""};
    // The index fixes the meaning of a selector: 0 is nearest neighbour, 1 is Ripley's K and 2 is
    // the assignment. Blocks pairs the same index with a key prefix and MakeRunSettings with an
    // output, so the order must agree in all three places.
    for (int i = 0; i < 3; ++i) {
        m_selectors[i] = MakeOutputSelector(this, OUTPUT_DBF, captions[i]);
    }
    MapCommand(IDC_DA1_SAVE_NNA, BN_CLICKED, [this] { m_selectors[0]->DoModal(); });
    MapCommand(IDC_DA1_SAVE_RIPLEY, BN_CLICKED, [this] { m_selectors[1]->DoModal(); });
    MapCommand(IDC_DA1_SAVE_ASSIGN, BN_CLICKED, [this] { m_selectors[2]->DoModal(); });
    // These ticks and radios decide which other controls are enabled, so a click has to reread the
    // record and run the rules again.
    for (unsigned id : {IDC_DA1_CALC_NNA, IDC_DA1_CALC_RIPLEY, IDC_DA1_CALC_ASSIGN, IDC_DA1_METHOD_NEAREST,
                        IDC_DA1_METHOD_POLYGON, IDC_DA1_WEIGHTING_NONE, IDC_DA1_WEIGHTING_SECONDARY,
                        IDC_DA1_WEIGHTING_FILE})
        MapCommand(id, BN_CLICKED, [this] { OnControlChanged(); });
    // Ripley's two weighting checks have their own handler because they also change the number of
    // runs.
    MapCommand(IDC_DA1_RIPLEY_WEIGHT, BN_CLICKED, [this] { OnWeightingCheck(); });
    MapCommand(IDC_DA1_RIPLEY_INTENSITY, BN_CLICKED, [this] { OnWeightingCheck(); });
    MapCommand(IDC_DA1_WEIGHT_BROWSE, BN_CLICKED, [this] { OnWeightBrowse(); });
    MapCommand(IDC_DA1_ZONE_BROWSE, BN_CLICKED, [this] { OnZoneBrowse(); });
    MapCommand(IDC_DA1_NO_WEIGHTING, BN_CLICKED, [this] { OnNoWeighting(); });
}

CDistanceAnalysis1Dlg::~CDistanceAnalysis1Dlg() = default;

// The combos are filled before UpdateData(false), since a stored index can't be selected in a list
// that has no entries yet. The enabling comes last, when record and controls agree.
bool CDistanceAnalysis1Dlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // Opening the page starts Ripley's unit over.
    m_fields.ripley.unit = MeasureUnit::Miles;
    FillCombo(IDC_DA1_RIPLEY_UNIT, kUnits, static_cast<int>(m_fields.ripley.unit));
    FillColumnCombos();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

// Shows both column lists with their stored choices. Settings can be loaded or data declared while
// the page has no window; the lists are then kept in the members, and OnInitDialog fills the
// combos from them later.
void CDistanceAnalysis1Dlg::FillColumnCombos()
{
    if (!IsWindow())
        return;
    FillCombo(IDC_DA1_SECONDARY_COLUMN, m_secondaryColumns, m_fields.assign.secondaryColumnIndex);
    FillCombo(IDC_DA1_WEIGHT_COLUMN, m_weightColumns, m_fields.assign.weightColumnIndex);
}

void CDistanceAnalysis1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeFields(dx, CDistanceAnalysis1Settings::Fields(), m_fields);
    // The column choices are exchanged here, not by the table: a column list
    // not filled (no file yet) keeps the stored choice.
    CAssignmentSettings& assign = m_fields.assign;
    // Writing to the control happens in either case, but reading back needs entries. With index 2
    // stored and an empty list there is no selection to read, so the 2 survives until a table is
    // available.
    if (!dx->m_bSaveAndValidate || ComboGetCount(IDC_DA1_SECONDARY_COLUMN) > 0)
        DDX_CBIndex(dx, IDC_DA1_SECONDARY_COLUMN, assign.secondaryColumnIndex);
    if (!dx->m_bSaveAndValidate || ComboGetCount(IDC_DA1_WEIGHT_COLUMN) > 0)
        DDX_CBIndex(dx, IDC_DA1_WEIGHT_COLUMN, assign.weightColumnIndex);
}

// Pairs each selector with the key prefix of the same index, which is what keeps the three outputs
// apart in a settings file.
std::vector<CPageBlock> CDistanceAnalysis1Dlg::Blocks()
{
    std::vector<CPageBlock> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.emplace_back(*m_selectors[i], CDistanceAnalysis1Settings::kSelectorPrefixes[i]);
    return blocks;
}

// Clamps first, so that the later steps work with corrected values, and reads the column lists
// before the combos are filled from them.
void CDistanceAnalysis1Dlg::AfterLoad()
{
    // A file may hold choices and counts the controls do not offer.
    m_fields.Clamp();
    if (!m_fields.assign.weightFileName.empty())
        m_weightColumns = CDbfFile::ReadFieldNames(m_fields.assign.weightFileName);
    RefreshSecondaryColumns();
    FillColumnCombos();
}

// Follows the secondary set's variable 0 to the file that holds it. The result is empty when there
// is no owner, no file set or no file for that variable; the index starts at -1 for the case that
// none has been assigned.
std::string CDistanceAnalysis1Dlg::GetSecondaryFileName() const
{
    CInputFileSet* files = GetOwner() ? GetOwner()->GetInputFileSet(INPUT_SECONDARY) : nullptr;
    if (!files)
        return std::string();
    int file = -1, column = -1;
    files->GetVariable(0, file, column);
    const CDataFileInfo* info = files->GetFile(file);
    return info ? info->m_fileName : std::string();
}

// Changes the list but not the combo, so a caller has to follow it with FillColumnCombos, as
// AfterLoad and OnDataDeclared do.
void CDistanceAnalysis1Dlg::RefreshSecondaryColumns()
{
    // The table behind the secondary file (beside it for a point shapefile).
    m_secondaryColumns = CDbfFile::ReadFieldNames(SecondaryTablePath(GetSecondaryFileName()));
}

void CDistanceAnalysis1Dlg::LoadWeightColumns(const std::string& file)
{
    m_fields.assign.weightFileName = file;
    m_weightColumns = CDbfFile::ReadFieldNames(file);
    // An index past the end of the new list falls back to the first column: 5 becomes 0 for a file
    // with three fields, while 2 is kept even though it may now name another field. The cast keeps
    // the comparison signed; without it an index of -1 would compare as a huge number.
    if (m_fields.assign.weightColumnIndex >= static_cast<int>(m_weightColumns.size()))
        m_fields.assign.weightColumnIndex = 0;
    FillColumnCombos();
}

// Rereads the secondary table, as the declared file may have changed. The stored index isn't
// adjusted here; if it lies beyond the new list, MakeRunSettings passes an empty name.
void CDistanceAnalysis1Dlg::OnDataDeclared()
{
    RefreshSecondaryColumns();
    FillColumnCombos();
}

// The record must be read first, because the rules look at m_fields and not at the controls.
void CDistanceAnalysis1Dlg::OnControlChanged()
{
    UpdateData(true);
    ApplyEnabling();
}

// Sets the runs to 0 as soon as either check is on and writes that back so the box shows it.
// Unticking both enables the box again but doesn't bring back the earlier count.
void CDistanceAnalysis1Dlg::OnWeightingCheck()
{
    UpdateData(true);
    // Weighted statistics run without simulations.
    if (m_fields.ripley.useWeight || m_fields.ripley.useIntensity) {
        m_fields.ripley.runs = 0;
        UpdateData(false);
    }
    ApplyEnabling();
}

void CDistanceAnalysis1Dlg::OnWeightBrowse()
{
    // Takes in what has been typed so far. Otherwise the dialog would start from an old name, and
    // the UpdateData(false) at the end would overwrite the user's pending edits on the whole page.
    UpdateData(true);
    FileDialogRequest request;
    request.filter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    request.initialName = m_fields.assign.weightFileName;
    request.mustExist = true;
    std::string path;
    // On cancel the controls are left alone; the record has merely caught up with them.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    LoadWeightColumns(path);
    UpdateData(false);
}

// Works like OnWeightBrowse, but stores just the path, since no column list hangs on the zone
// file.
void CDistanceAnalysis1Dlg::OnZoneBrowse()
{
    UpdateData(true);
    FileDialogRequest request;
    request.filter = "Shape File (*.shp)|*.shp||";
    request.initialName = m_fields.assign.zoneFileName;
    request.mustExist = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_fields.assign.zoneFileName = path;
    UpdateData(false);
}

// Empties the weight file, the weighted variable's name and the column list together, so that no
// column choice outlives its file. Reading the controls first preserves edits made elsewhere on
// the page.
void CDistanceAnalysis1Dlg::OnNoWeighting()
{
    UpdateData(true);
    m_fields.assign.weightFileName.clear();
    m_fields.assign.weightedName.clear();
    m_weightColumns.clear();
    m_fields.assign.weightColumnIndex = 0;
    // Empties the combo before the record is pushed back, so that the old file's columns are no
    // longer on offer.
    FillColumnCombos();
    UpdateData(false);
}

std::shared_ptr<const CRoutineSettings> CDistanceAnalysis1Dlg::MakeRunSettings(const CRunContext&)
{
    // The run gets its own copy, so later changes on the page don't reach it. The controls aren't
    // read here: m_fields must already be up to date when this is called.
    auto s = std::make_shared<CDistanceAnalysis1Settings>(m_fields);
    s->nna.output = m_selectors[0]->GetSelection();
    s->ripley.output = m_selectors[1]->GetSelection();
    CAssignmentSettings& assign = s->assign;
    assign.output = m_selectors[2]->GetSelection();
    // The routines take the chosen columns by name and the secondary file's name.
    auto name = [](const std::vector<std::string>& columns, int index) {
        // With columns ID and POP, index 1 gives POP, while -1 or 2 gives an empty name. The lower
        // bound is tested first, so the cast to an unsigned size never sees a negative index.
        return index >= 0 && index < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(index)]
                                                                      : std::string();
    };
    assign.secondaryColumn = name(m_secondaryColumns, assign.secondaryColumnIndex);
    assign.weightColumn = name(m_weightColumns, assign.weightColumnIndex);
    assign.secondaryFileName = GetSecondaryFileName();
    return s;
}

CPageRegistration CDistanceAnalysis1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_DISTANCE_ANALYSIS1;
    // Captures nothing, so the registration can outlive this call; a page is built for the given
    // owner when the function is invoked.
    page.create = [](CPageOwner* owner) { return std::make_unique<CDistanceAnalysis1Dlg>(owner); };
    page.rows = DistanceAnalysis1Rows();
    return page;
}
