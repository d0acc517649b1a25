/*
 * Builds the page for the local statistics of zones and the zonal clustering, and turns it into
 * the settings of a run. Besides the usual path from controls to record to enabling rules, it
 * keeps two tables of zone identifiers, read from a column of the first primary file. The tables
 * are built when a statistic is ticked, another column is chosen, a parameter file is loaded or
 * the primary file changes. The last file name seen tells a new file from a repeated notice.
 * MakeRunSettings copies the record with its tables and adds the output choices.
 */
#include "routines/hotspots/page/HotSpotZonesDlg.h"

#include <algorithm>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/ShapeFile.h"
#include "platform/HostServices.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/page/HotSpotFieldExchange.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"
#include "routines/hotspots/page/NnhControls.h"

namespace {
const CNnhControlIds kNnhIds = {IDC_ZN_CLUSTER_MULT, IDC_ZN_LIKELIHOOD, IDC_ZN_OUTPUT_UNIT, IDC_ZN_FIXED_UNIT};
// Placed by the page's selector enum, through which Selection picks them in MakeRunSettings; a new
// row needs its enumerator at the same position.
const CSelectorSpec kSelectors[CHotSpotZonesDlg::SELECTOR_COUNT] = {
    {CHotSpotZonesSettings::kLocalMoranOutputPrefix, "Local Moran", 128, IDC_ZN_SAVE_LMORAN},
    {CHotSpotZonesSettings::kGetisOrdOutputPrefix, "Local Getis-Ord", 128, IDC_ZN_SAVE_GETIS},
    {CHotSpotZonesSettings::kNnhOutputPrefix, "Nearest Neighbor Hierarchical Clustering", 128, IDC_ZN_SAVE_NNH},
    {CHotSpotZonesSettings::kNnhEllipsePrefix, "NNH Ellipses", 30, IDC_ZN_SAVE_ELLIPSES},
    {CHotSpotZonesSettings::kNnhHullPrefix, "NNH Hulls", 30, IDC_ZN_SAVE_HULLS},
};
// Selectors are loaded and saved in this order.
const int kSelectorOrder[] = {CHotSpotZonesDlg::LMORAN_OUT, CHotSpotZonesDlg::GETIS_ORD_OUT, CHotSpotZonesDlg::NNH_ELLIPSE,
                              CHotSpotZonesDlg::NNH_HULL, CHotSpotZonesDlg::NNH_OUT};
// Indexed by the statistic, so LOCAL_MORAN has to be 0 and GETIS_ORD 1. OnInitDialog,
// OnLocalStatisticClicked and OnIdChanged all rely on it.
const unsigned kIdCombo[2] = {IDC_ZN_LMORAN_ID, IDC_ZN_GETIS_ID};

void RegisterZonesTemplate()
{
    RegisterPageTemplate(IDD_HOTSPOT_ZONES, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Local statistics of zones");
        b.Row({ctl::Check(IDC_ZN_CALC_LMORAN, "Anselin's Local Moran (L-Moran)"),
            ctl::Check(IDC_ZN_ADJ_LMORAN, "Adjust for small distances"),
            ctl::Check(IDC_ZN_LMORAN_VARIANCE, "Theoretical Variance")});
        b.BeginRow();
        b.Label("ID:");
        b.Combo(IDC_ZN_LMORAN_ID);
        b.Label("Simulation runs:");
        b.Edit(IDC_ZN_LMORAN_RUNS);
        b.Stretch();
        b.Button(IDC_ZN_SAVE_LMORAN, "Save result to...");
        b.End();
        b.Row({ctl::Check(IDC_ZN_CALC_GETIS, "Getis-Ord Local \"G\""), ctl::Label("ID:"), ctl::Combo(IDC_ZN_GETIS_ID)});
        b.BeginRow();
        b.Label("Search distance:");
        b.Edit(IDC_ZN_GETIS_DISTANCE);
        b.Label("Units:");
        b.Combo(IDC_ZN_GETIS_UNIT);
        b.Label("Simulation Runs");
        b.Edit(IDC_ZN_GETIS_RUNS);
        b.Stretch();
        b.Button(IDC_ZN_SAVE_GETIS, "Save result to...");
        b.End();
        b.End();

        b.BeginGroup(-1, "Zonal Nearest Neighbor Hierarchical Spatial Clustering");
        b.Row({ctl::Check(IDC_ZN_CALC_NNH, "Zonal Nearest Neighbor Hierarchical Spatial Clustering (Znnh)")});
        b.BeginRow();
        b.BeginGroup(-1, "Use weight or intensity");
        b.Radio(IDC_ZN_USE_WEIGHT, "Weight", true);
        b.Radio(IDC_ZN_USE_INTENSITY, "Intensity");
        b.End();
        LayoutSearchRadius(
            b, {IDC_ZN_RANDOM_NN, IDC_ZN_FIXED_DISTANCE, IDC_ZN_FIXED_VALUE, IDC_ZN_FIXED_UNIT, IDC_ZN_LIKELIHOOD});
        b.End();
        b.Grid(2,
            {ctl::Label("Minimum points per cluster:"), ctl::Edit(IDC_ZN_MIN_POINTS), ctl::Label("Simulation runs:"),
                ctl::Edit(IDC_ZN_SIMULATIONS), ctl::Label("Output unit:"), ctl::Combo(IDC_ZN_OUTPUT_UNIT)});
        LayoutClusterOutputs(b, {IDC_ZN_CLUSTER_MULT, IDC_ZN_SAVE_NNH, IDC_ZN_SAVE_ELLIPSES, IDC_ZN_SAVE_HULLS},
                             "Save convex hulls to...");
        b.End();
    });
}

// Tells the user why an identifier table couldn't be read. BuildIdTable then gives up and leaves
// the table it was to fill unchanged.
void ReportReadFailure(const std::string& text)
{
    GetHostServices().MessageBox(text, "Zentrafel", MB_OK | MB_ICONERROR);
}
} // namespace

const char* const CHotSpotZonesDlg::kCaption = "'Hot Spot' Analysis of Zones";

// The local Moran needs X, Y and an intensity (its tick is kept), the
// Getis-Ord X and Y (and is enabled with an intensity), the clustering X, Y
// and a weight or intensity; each one's options wait for its tick, the
// weight and intensity choices for their variables, the fixed distance and
// the search-radius slider for their choice.
CRecordPage<CHotSpotZonesSettings>::Rules CHotSpotZonesDlg::EnablingRules()
{
    using S = CHotSpotZonesSettings;
    const auto lmoran = Ticked(&S::calcLMoran);
    const auto getis = Ticked(&S::calcGetisOrd);
    // The clustering's tick lies in the nested nnh record, so it is read by a lambda where the two
    // statistics use Ticked with a member of the page's own record.
    const auto nnh = [](const S& s, const CPageData&) { return s.nnh.on; };
    const auto fixed = [](const S& s) { return s.nnh.searchRadius == SearchRadius::FixedDistance; };
    Rules rules {
        EnableWhen<S>(
            IDC_ZN_CALC_LMORAN, [](const S&, const CPageData& d) { return d.primaryXY && d.primaryIntensity; }),
        TickNeeds<S>(
            IDC_ZN_CALC_GETIS, [](const CPageData& d) { return d.primaryXY; },
            [](const S&, const CPageData& d) { return d.primaryIntensity; }),
        TickNeeds<S>(
            IDC_ZN_CALC_NNH, [](const CPageData& d) { return d.primaryXY && (d.primaryIntensity || d.primaryWeight); }),
        EnableWhen<S>(IDC_ZN_USE_WEIGHT, [](const S& s, const CPageData& d) { return s.nnh.on && d.primaryWeight; }),
        EnableWhen<S>(
            IDC_ZN_USE_INTENSITY, [](const S& s, const CPageData& d) { return s.nnh.on && d.primaryIntensity; }),
        EnableWhen<S>(IDC_ZN_LIKELIHOOD, [fixed](const S& s, const CPageData&) { return s.nnh.on && !fixed(s); }),
    };
    for (int id : {IDC_ZN_ADJ_LMORAN, IDC_ZN_LMORAN_VARIANCE, IDC_ZN_SAVE_LMORAN, IDC_ZN_LMORAN_ID, IDC_ZN_LMORAN_RUNS})
        rules.push_back(EnableWhen<S>(id, lmoran));
    for (int id : {IDC_ZN_GETIS_UNIT, IDC_ZN_GETIS_DISTANCE, IDC_ZN_GETIS_ID, IDC_ZN_SAVE_GETIS, IDC_ZN_GETIS_RUNS})
        rules.push_back(EnableWhen<S>(id, getis));
    for (int id : {IDC_ZN_CLUSTER_MULT, IDC_ZN_MIN_POINTS, IDC_ZN_SAVE_ELLIPSES, IDC_ZN_SAVE_HULLS, IDC_ZN_SAVE_NNH,
             IDC_ZN_OUTPUT_UNIT, IDC_ZN_SIMULATIONS, IDC_ZN_RANDOM_NN, IDC_ZN_FIXED_DISTANCE})
        rules.push_back(EnableWhen<S>(id, nnh));
    // The fixed distance and the likelihood slider exclude each other. With the clustering on and
    // FixedDistance chosen these two open and the slider closes; with the random distance it is
    // the other way round.
    for (int id : {IDC_ZN_FIXED_VALUE, IDC_ZN_FIXED_UNIT})
        rules.push_back(EnableWhen<S>(id, [fixed](const S& s, const CPageData&) { return s.nnh.on && fixed(s); }));
    return rules;
}

CHotSpotZonesDlg::CHotSpotZonesDlg(CPageOwner* owner)
    : CRecordPage(IDD_HOTSPOT_ZONES, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    m_saveNeedsValidControls = true;
    RegisterZonesTemplate();
    // The two statistics need more than a plain retake of the row: their first tick also reads the
    // zone identifiers, which OnLocalStatisticClicked does.
    MapCommand(IDC_ZN_CALC_LMORAN, BN_CLICKED, [this] { OnLocalStatisticClicked(LOCAL_MORAN); });
    MapCommand(IDC_ZN_CALC_GETIS, BN_CLICKED, [this] { OnLocalStatisticClicked(GETIS_ORD); });
    MapCommand(IDC_ZN_CALC_NNH, BN_CLICKED, [this] {
        // The tick goes into the record first, then a weight or intensity choice without its
        // column is cleared, and the rules come last so that they see both changes.
        TakeRow(IDC_ZN_CALC_NNH);
        DropUnassignedValue();
        ApplyEnabling();
    });
    for (int id : {IDC_ZN_ADJ_LMORAN, IDC_ZN_LMORAN_VARIANCE})
        ReapplyTaking(id);
    // Both buttons pass the first of their group, the control that stands for the shared field.
    // The weight and intensity pair below does the same.
    for (int id : {IDC_ZN_RANDOM_NN, IDC_ZN_FIXED_DISTANCE})
        ReapplyTaking(id, IDC_ZN_RANDOM_NN);
    for (int id : {IDC_ZN_USE_WEIGHT, IDC_ZN_USE_INTENSITY})
        ReapplyTaking(id, IDC_ZN_USE_WEIGHT);
    MapCommand(IDC_ZN_LMORAN_ID, CBN_SELCHANGE, [this] { OnIdChanged(LOCAL_MORAN); });
    MapCommand(IDC_ZN_GETIS_ID, CBN_SELCHANGE, [this] { OnIdChanged(GETIS_ORD); });
}

CHotSpotZonesDlg::~CHotSpotZonesDlg() = default;

bool CHotSpotZonesDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    ShowNnhControls(*this, m_fields.nnh, kNnhIds);
    FillCombo(IDC_ZN_GETIS_UNIT, kMeasureUnitList, static_cast<int>(m_fields.getisOrdUnit));
    // Refreshes the column flags before the next line relies on m_bPrimaryIntensity.
    RecomputeDataFlags();
    // When the page opens, a declared intensity takes precedence over the choice held in the
    // record. Without one the choice stays, and DropUnassignedValue below checks that it has its
    // column.
    if (m_bPrimaryIntensity)
        m_fields.useWeightOrIntensity = ZoneValue::Intensity;
    // The identifier combos keep what was read before the window existed.
    for (int which : {LOCAL_MORAN, GETIS_ORD}) {
        // A table not yet built leaves its combo empty; ticking the statistic fills it and reads
        // the identifiers.
        if (!Table(which).built)
            continue;
        FillIdFieldCombo(kIdCombo[which]);
        // Needed after the fill, which always selects the first entry. With a stored column of 3
        // the combo would otherwise show column 0 while the table held the identifiers of column
        // 3.
        ComboSetCurSel(static_cast<int>(kIdCombo[which]), IdField(which));
    }
    // Comes before UpdateData(false), so that the radio buttons are drawn from the corrected
    // choice.
    DropUnassignedValue();
    UpdateData(false);
    ApplyEnabling();
    return true;
}

void CHotSpotZonesDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CHotSpotZonesSettings::Fields(), m_fields);
    // Follows the table walk, so on saving it works on the slider and search-radius values just
    // taken into m_fields.nnh.
    TakeNnhLevel(dx, m_fields.nnh);
}

// --- parameter files -----------------------------------------------------------------

bool CHotSpotZonesDlg::LoadFirst(const std::string& file)
{
    return m_selectors.Load(file, kSelectorOrder);
}

bool CHotSpotZonesDlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder);
}

void CHotSpotZonesDlg::AfterLoad()
{
    // The identifier tables from the columns the file names (the first when
    // it names none), when the primary file can give identifiers. A column
    // past the table's is read as the first, and the load's summary says so.
    if (const CDataFileInfo* source = IdSource()) {
        using S = CHotSpotZonesSettings;
        for (auto id : {&S::localMoranIdField, &S::getisOrdIdField}) {
            // With 5 columns the accepted range is -1 to 4: a stored 7 is replaced by 0 here,
            // while -1, which stands for no column named, passes and becomes 0 at the max below. A
            // file without columns is left out because its range would have no valid column.
            if (source->GetColumnCount() > 0)
                KeepToEntries(*this, KeyOfMember(S::Fields(), id), -1, source->GetColumnCount() - 1, 0, m_fields.*id);
            m_fields.*id = std::max(m_fields.*id, 0);
        }
    }
    // The combos list the columns of the current primary file, which may differ from what they
    // held before the load.
    if (IsWindow()) {
        FillIdFieldCombo(IDC_ZN_LMORAN_ID);
        FillIdFieldCombo(IDC_ZN_GETIS_ID);
    }
    // Done without a window too, so a run started from a loaded file has its identifiers even if
    // the page was never shown. BuildIdTable itself returns early when there is no primary file or
    // its type can't give identifiers.
    BuildIdTable(m_fields.localMoranIdField, LOCAL_MORAN);
    BuildIdTable(m_fields.getisOrdIdField, GETIS_ORD);
    // Notes the file these tables belong to. Otherwise the next RefreshIdSources would take it for
    // a new file and reset the columns just loaded to 0.
    if (const CDataFileInfo* primary = PrimaryFile())
        m_strLastPrimaryFile = primary->m_fileName;
    if (IsWindow())
        ShowNnhSliders(*this, m_fields.nnh, kNnhIds);
    DropUnassignedValue();
}

// --- enabling ------------------------------------------------------------------------

void CHotSpotZonesDlg::OnDataDeclared()
{
    DropUnassignedValue();
    // Without X and Y the identifier tables and the remembered file name stay as they are.
    // Declaring the same file again later therefore keeps the chosen columns.
    if (GetPageData().primaryXY)
        RefreshIdSources();
}

// Clears the choice between weight and intensity when its column isn't declared. It doesn't switch
// to the other one: with Weight chosen, no weight column and an intensity present, the result is
// None and the user has to choose. Before the window exists the record is left alone; OnInitDialog
// calls this again.
void CHotSpotZonesDlg::DropUnassignedValue()
{
    if (!IsWindow())
        return;
    const ZoneValue value = m_fields.useWeightOrIntensity;
    if ((value == ZoneValue::Weight && !GetPageData().primaryWeight)
        || (value == ZoneValue::Intensity && !GetPageData().primaryIntensity)) {
        m_fields.useWeightOrIntensity = ZoneValue::None;
        // Both buttons are cleared by hand, along with the record, because None has no button of
        // its own. A button left checked would put the old choice back at the next exchange.
        CheckDlgButton(IDC_ZN_USE_WEIGHT, BST_UNCHECKED);
        CheckDlgButton(IDC_ZN_USE_INTENSITY, BST_UNCHECKED);
    }
}

// Takes the tick, applies the rules and, when the statistic has just been switched on without a
// table, reads the identifiers. Delaying the read until then spares users who never tick the
// statistic from opening the file for it. Switching off and on again keeps the table and the
// chosen column.
void CHotSpotZonesDlg::OnLocalStatisticClicked(int which)
{
    TakeRow(which == LOCAL_MORAN ? IDC_ZN_CALC_LMORAN : IDC_ZN_CALC_GETIS);
    ApplyEnabling();
    // Read from the record after TakeRow, so this is the new state of the box.
    const bool on = which == LOCAL_MORAN ? m_fields.calcLMoran : m_fields.calcGetisOrd;
    if (on && !Table(which).built) {
        FillIdFieldCombo(kIdCombo[which]);
        // An empty combo reports -1, which is raised to 0 so that the record holds a usable column
        // index. BuildIdTable still checks that index against the file's columns.
        IdField(which) = std::max(ComboGetCurSel(static_cast<int>(kIdCombo[which])), 0);
        BuildIdTable(IdField(which), which);
    }
}

void CHotSpotZonesDlg::OnIdChanged(int which)
{
    const int selected = ComboGetCurSel(static_cast<int>(kIdCombo[which]));
    // Nothing is selected, so the column and its table stay as they are.
    if (selected < 0)
        return;
    IdField(which) = selected;
    BuildIdTable(selected, which);
}

// --- zone identifiers ----------------------------------------------------------------

const CDataFileInfo* CHotSpotZonesDlg::PrimaryFile() const
{
    // Identifiers come from the first primary file, even when several are declared;
    // PrimaryFileCount gives the run their number.
    return GetOwner() ? GetOwner()->GetInputFile(INPUT_PRIMARY, 0) : nullptr;
}

const CDataFileInfo* CHotSpotZonesDlg::IdSource() const
{
    const CDataFileInfo* primary = PrimaryFile();
    if (!primary)
        return nullptr;
    const int type = primary->m_fileType;
    // Identifiers can be read from dBase tables and shapefiles. Any other type gives null, which
    // leaves the combos empty and skips the column check after a load. BuildIdTable tests the same
    // types, so a type added here needs a reader there.
    return type == FILE_TYPE_DBF || type == FILE_TYPE_DBF2 || type == FILE_TYPE_SHAPE ? primary : nullptr;
}

int CHotSpotZonesDlg::PrimaryFileCount() const
{
    return GetOwner() ? GetOwner()->GetInputFileCount(INPUT_PRIMARY) : 0;
}

// Lists the file's columns in their order, which makes a combo position equal to a column index.
// It always ends on the first entry, so a caller that wants to keep a stored column has to select
// it again afterwards. Without a usable file the combo stays empty.
void CHotSpotZonesDlg::FillIdFieldCombo(unsigned combo)
{
    if (!IsWindow())
        return;
    const int id = static_cast<int>(combo);
    ComboResetContent(id);
    if (const CDataFileInfo* primary = IdSource())
        for (const std::string& name : primary->m_columnNames)
            ComboAddString(id, name);
    ComboSetCurSel(id, 0);
}

// Reads one column of the primary file into the table of the given statistic, one text for each
// record in file order, so position r belongs to record r. The result is gathered in a local list
// and stored at the end. A missing file, a column out of range, an unsupported type or a failed
// open therefore leaves the previous table as it was.
void CHotSpotZonesDlg::BuildIdTable(int column, int which)
{
    const CDataFileInfo* primary = PrimaryFile();
    // The upper bound also protects the lookup in m_columnNames at the end, which doesn't check
    // its index.
    if (!primary || column < 0 || column >= primary->GetColumnCount())
        return;
    const std::string& path = primary->m_fileName;
    std::vector<std::string> ids;
    if (primary->m_fileType == FILE_TYPE_DBF || primary->m_fileType == FILE_TYPE_DBF2) {
        CDbfFile table;
        if (!table.Open(path, true)) {
            ReportReadFailure(path + ": " + table.GetErrorText());
            return;
        }
        for (int r = 0; r < table.GetRecordCount(); ++r)
            ids.push_back(table.ReadText(r, column));
        table.Close();
    } else if (primary->m_fileType == FILE_TYPE_SHAPE) {
        // The columns of a point shapefile are "X", "Y", then its attributes.
        CShapeFile shapes;
        if (!shapes.Open(path, true)) {
            ReportReadFailure(path + ": " + shapes.GetErrorText());
            return;
        }
        for (int r = 0; r < shapes.GetRecordCount(); ++r) {
            // Columns 0 and 1 are the coordinates of the shape's first point, taken from the
            // geometry and not from the attribute table. They are written with six decimals, so
            // 12.5 becomes "12.500000". A shape without points gets an empty text instead of being
            // skipped, which would shift the identifiers of the records after it.
            if (column < 2) {
                int points = 0, parts = 0;
                std::unique_ptr<int[]> starts;
                std::unique_ptr<double[]> xy = shapes.ReadShape(r, points, parts, starts);
                ids.push_back(xy && points > 0 ? Format("%f", xy[column]) : std::string());
                continue;
            }
            // Leaves out the two coordinate columns: column 2 is attribute 0 and column 5 is
            // attribute 3.
            const int field = column - 2;
            std::string name;
            int width = 0, decimals = 0;
            shapes.GetAttributeInfo(field, name, width, decimals);
            const char kind = shapes.GetTable().GetFieldType(field);
            // 'N' and 'F' are dBase's numeric types. With decimals declared, 7.25 becomes
            // "7.250000"; with none, 7 becomes "7", so whole-number identifiers don't gain a
            // fraction. Other types keep the text they have.
            if (kind == 'N' || kind == 'F')
                ids.push_back(decimals > 0 ? Format("%f", shapes.ReadAttributeDouble(r, field))
                                           : Format("%d", static_cast<int>(shapes.ReadAttributeValue(r, field))));
            else
                ids.push_back(shapes.ReadAttributeText(r, field));
        }
        shapes.Close();
    } else {
        return;
    }
    // Reached after a completed read. The column's name and the path are stored with the texts,
    // and built tells the other methods that the table can be used.
    CZoneIdTable& table = Table(which);
    table.ids = std::move(ids);
    table.field = primary->m_columnNames[static_cast<std::size_t>(column)];
    table.file = path;
    table.built = true;
}

// Compares the primary file's name with the last one seen. Under a new name both statistics start
// again from column 0, with new combos and tables. Under the same name, such as when just another
// column was assigned to X, the tables and chosen columns survive and the combos are set to them
// again. Without a primary file the name is empty, which counts as a change if there was one
// before.
void CHotSpotZonesDlg::RefreshIdSources()
{
    const CDataFileInfo* primary = PrimaryFile();
    const std::string name = primary ? primary->m_fileName : std::string();
    if (name != m_strLastPrimaryFile) {
        FillIdFieldCombo(IDC_ZN_LMORAN_ID);
        FillIdFieldCombo(IDC_ZN_GETIS_ID);
        m_fields.localMoranIdField = 0;
        m_fields.getisOrdIdField = 0;
        // Emptied before the rebuild because BuildIdTable leaves a table alone when it fails; the
        // identifiers of the former file would otherwise stay in use for the new one.
        Table(LOCAL_MORAN) = CZoneIdTable();
        Table(GETIS_ORD) = CZoneIdTable();
        BuildIdTable(0, LOCAL_MORAN);
        BuildIdTable(0, GETIS_ORD);
        // Stored even if the tables couldn't be built, so a file that can't be read is reported on
        // the change and not again at every later notice under that name.
        m_strLastPrimaryFile = name;
    }
    if (IsWindow()) {
        // The stored column is selected in both cases: after a refill it is 0, otherwise it is the
        // one the user or the parameter file chose.
        ComboSetCurSel(IDC_ZN_LMORAN_ID, m_fields.localMoranIdField);
        ComboSetCurSel(IDC_ZN_GETIS_ID, m_fields.getisOrdIdField);
    }
}

// Maps LOCAL_MORAN to its table and any other value to the Getis-Ord one. The const version and
// IdField choose the same way, so a table and its column index always belong together.
CZoneIdTable& CHotSpotZonesDlg::Table(int which)
{
    return which == LOCAL_MORAN ? m_fields.localMoranIds : m_fields.getisOrdIds;
}

const CZoneIdTable& CHotSpotZonesDlg::Table(int which) const
{
    return which == LOCAL_MORAN ? m_fields.localMoranIds : m_fields.getisOrdIds;
}

int& CHotSpotZonesDlg::IdField(int which)
{
    return which == LOCAL_MORAN ? m_fields.localMoranIdField : m_fields.getisOrdIdField;
}

// Null means that no table has been built, which differs from a built table of a file without
// records. The pointer leads into m_fields and its contents change when the table is rebuilt, so
// it shouldn't be kept.
const std::vector<std::string>* CHotSpotZonesDlg::GetLocalMoranIdTable() const
{
    return Table(LOCAL_MORAN).built ? &Table(LOCAL_MORAN).ids : nullptr;
}

const std::vector<std::string>* CHotSpotZonesDlg::GetGetisOrdIdTable() const
{
    return Table(GETIS_ORD).built ? &Table(GETIS_ORD).ids : nullptr;
}

// A shown page answers with the combo's current text, or an empty one when nothing is selected.
// Before that the name stored with the table is used, as there is no combo to ask.
std::string CHotSpotZonesDlg::GetLocalMoranIdField() const
{
    if (!IsWindow())
        return Table(LOCAL_MORAN).field;
    const int at = ComboGetCurSel(IDC_ZN_LMORAN_ID);
    return at >= 0 ? ComboGetLBText(IDC_ZN_LMORAN_ID, at) : std::string();
}

std::string CHotSpotZonesDlg::GetGetisOrdIdField() const
{
    if (!IsWindow())
        return Table(GETIS_ORD).field;
    const int at = ComboGetCurSel(IDC_ZN_GETIS_ID);
    return at >= 0 ? ComboGetLBText(IDC_ZN_GETIS_ID, at) : std::string();
}

// --- Compute ------------------------------------------------------------------------------

std::shared_ptr<const CRoutineSettings> CHotSpotZonesDlg::MakeRunSettings(const CRunContext& context)
{
    RecomputeDataFlags();
    // Copies the identifier tables along with the rest, so choosing another column or file on the
    // page afterwards doesn't alter this run's identifiers.
    auto s = std::make_shared<CHotSpotZonesSettings>(m_fields);
    // Replaces the copied names with what the page shows now. This has to follow the copy, which
    // would otherwise overwrite them.
    s->localMoranIds.field = GetLocalMoranIdField();
    s->getisOrdIds.field = GetGetisOrdIdField();
    s->primaryFileCount = PrimaryFileCount();
    if (const CDataFileInfo* primary = PrimaryFile())
        s->primaryFile = primary->m_fileName;
    // The level follows the search-radius position.
    s->nnh.significance = SearchRadiusLevel(m_fields.nnh.likelihood);
    // The output choices are kept by the selectors, not in m_fields, and are fetched for this
    // run's context. The clustering's three go into the nested nnh record.
    s->lmoranOut = m_selectors.Selection(LMORAN_OUT, context);
    s->getisOrdOut = m_selectors.Selection(GETIS_ORD_OUT, context);
    s->nnh.out = m_selectors.Selection(NNH_OUT, context);
    s->nnh.ellipses = m_selectors.Selection(NNH_ELLIPSE, context);
    s->nnh.hulls = m_selectors.Selection(NNH_HULL, context);
    return s;
}

CPageRegistration CHotSpotZonesDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_HOTSPOT_ZONES;
    // Makes the page on request; until then the registration carries its caption, template and
    // rows.
    page.create = [](CPageOwner* owner) { return std::make_unique<CHotSpotZonesDlg>(owner); };
    page.rows = HotSpotZonesRows();
    return page;
}
