/*
 * Builds and runs the page that picks two trip tables, their fields and the bins for comparing
 * observed with predicted trip lengths. The record m_fields is the page's central state: handlers
 * take the controls into it, the enabling rules read it, and the run gets a copy of it. Each side
 * also has a vector of the field names read from its table, and a list position means something
 * only against that vector. Choosing or loading a file therefore rereads the names first and sets
 * positions afterwards. Most methods also work without a window, in which case only the record
 * changes.
 */
#include "routines/traveldemand/page/CompareODTripsDlg.h"

#include "app/shell/FieldExchange.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "routines/traveldemand/ODModelSettings.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ODModelDlgs.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CCompareTripsSettings;

const char* const kTableFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
// Indexed by trip field. The first entry is blank because the trip count's list stands on its own
// row with a label that differs by side, so the grid starts at TRIPFIELD_ORIGIN_ID.
const char* const kListLabels[TRIPFIELD_COUNT] = {"", "Orig_ID:", "Orig_X:", "Orig_Y:", "Dest_ID:", "Dest_X:", "Dest_Y:"};
// The names the trip tables carry (the observed and the predicted count last).
const char* const kPreferred[TRIPFIELD_COUNT] = {"", "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};

// Both sides share one layout and differ only in their base ID. A list's control ID is that base
// plus the field index, so the IDs of a side's lists must stay consecutive and in the order of the
// field indexes; the rules, the command map and ShowLists count on the same sum.
void RegisterCompareTemplate()
{
    RegisterPageTemplate(IDD_COMPARE_OD_TRIPS, [](CTemplateBuilder& b) {
        b.Row({ctl::Check(IDC_COD_COMPARE, "Compare Observed and Predicted Origin-Destination Trip Lengths")});
        for (bool observed : {true, false}) {
            const int first = observed ? IDC_COD_OBSERVED_TRIPS : IDC_COD_PREDICTED_TRIPS;
            b.BeginRow();
            b.Label(observed ? "Observed trip file:" : "Predicted trip file:");
            b.Edit(observed ? IDC_COD_OBSERVED_FILE : IDC_COD_PREDICTED_FILE);
            b.Button(observed ? IDC_COD_OBSERVED_BROWSE : IDC_COD_PREDICTED_BROWSE, "Browse");
            b.End();
            b.BeginRow();
            b.Label(observed ? "Observed number of origin-destination trips:"
                             : "Predicted number of origin-destination trips:");
            b.Combo(first + TRIPFIELD_TRIPS);
            b.Stretch();
            b.End();
            // Six columns hold three label and list pairs, so the six fields after the trip count
            // fall into two rows: the origin's ID, X and Y, then the destination's.
            b.BeginGrid(6);
            for (int k = TRIPFIELD_ORIGIN_ID; k < TRIPFIELD_COUNT; ++k) {
                b.Label(kListLabels[k]);
                b.Combo(first + k);
            }
            b.End();
        }
        b.BeginGroup(-1, "Select bins:", true);
        b.Radio(IDC_COD_BINS_FIXED, "Fixed number", true);
        b.Edit(IDC_COD_BIN_COUNT);
        b.Radio(IDC_COD_BINS_INTERVAL, "Constant interval");
        b.Edit(IDC_COD_BIN_WIDTH);
        b.Combo(IDC_COD_BIN_UNIT);
        b.End();
        b.BeginRow();
        b.Check(IDC_COD_TOP_LINKS, "Compare top ");
        b.Edit(IDC_COD_LINK_COUNT);
        b.Label("links");
        b.Stretch();
        b.Button(IDC_COD_SAVE, "Save comparison");
        b.End();
    });
}

} // namespace

const char* const CCompareODTripsDlg::kCaption = "Compare observed & predicted  ";

// "Compare" needs X and Y; the rest waits for it, the bins' boxes for their choice.
CRecordPage<CCompareTripsSettings>::Rules CCompareODTripsDlg::EnablingRules()
{
    using S = CCompareTripsSettings;
    const auto on = Ticked(&S::compare);
    Rules rules {TickNeeds<S>(IDC_COD_COMPARE, [](const CPageData& d) { return d.primaryXY; })};
    for (int id : {IDC_COD_OBSERVED_FILE, IDC_COD_OBSERVED_BROWSE, IDC_COD_PREDICTED_FILE, IDC_COD_PREDICTED_BROWSE,
             IDC_COD_BINS_FIXED, IDC_COD_BINS_INTERVAL, IDC_COD_TOP_LINKS, IDC_COD_LINK_COUNT, IDC_COD_SAVE})
        rules.push_back(EnableWhen<S>(id, on));
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        rules.push_back(EnableWhen<S>(IDC_COD_OBSERVED_TRIPS + k, on));
        rules.push_back(EnableWhen<S>(IDC_COD_PREDICTED_TRIPS + k, on));
    }
    // The two tests split on FixedNumber alone, so with the comparison ticked either the count box
    // or the width box with its unit is enabled, never both. A choice that is not FixedNumber
    // counts as an interval.
    const auto fixed = [](const S& s, const CPageData&) { return s.compare && s.binChoice == BinChoice::FixedNumber; };
    const auto width = [](const S& s, const CPageData&) { return s.compare && s.binChoice != BinChoice::FixedNumber; };
    rules.push_back(EnableWhen<S>(IDC_COD_BIN_COUNT, fixed));
    rules.push_back(EnableWhen<S>(IDC_COD_BIN_WIDTH, width));
    rules.push_back(EnableWhen<S>(IDC_COD_BIN_UNIT, width));
    return rules;
}

CCompareODTripsDlg::CCompareODTripsDlg(CPageOwner* owner)
    : CRecordPage(IDD_COMPARE_OD_TRIPS, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    // The template has to be registered before the window is created from its ID, which is why the
    // constructor does it.
    RegisterCompareTemplate();
    m_output = MakeOutputSelector(this, OUTPUT_DBF, "Save comparison");
    MapCommand(IDC_COD_COMPARE, BN_CLICKED, [this] { OnCompare(); });
    MapCommand(IDC_COD_BINS_FIXED, BN_CLICKED, [this] { OnBins(); });
    MapCommand(IDC_COD_BINS_INTERVAL, BN_CLICKED, [this] { OnBins(); });
    MapCommand(IDC_COD_OBSERVED_BROWSE, BN_CLICKED, [this] { OnBrowse(true); });
    MapCommand(IDC_COD_PREDICTED_BROWSE, BN_CLICKED, [this] { OnBrowse(false); });
    MapCommand(IDC_COD_SAVE, BN_CLICKED, [this] { OnSave(); });
    // No rule depends on this tick, so the record and the controls are exchanged without a new
    // enabling pass.
    MapCommand(IDC_COD_TOP_LINKS, BN_CLICKED, [this] {
        if (IsWindow() && UpdateData(true))
            UpdateData(false);
    });
    // Side and index are captured by value, so one handler serves all the lists: a new selection
    // in IDC_COD_PREDICTED_TRIPS + 2 calls OnFieldList(false, 2).
    for (bool observed : {true, false})
        for (int k = 0; k < TRIPFIELD_COUNT; ++k)
            MapCommand(static_cast<unsigned>((observed ? IDC_COD_OBSERVED_TRIPS : IDC_COD_PREDICTED_TRIPS) + k), CBN_SELCHANGE,
                       [this, observed, k] { OnFieldList(observed, k); });
}

CCompareODTripsDlg::~CCompareODTripsDlg() = default;

bool CCompareODTripsDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // A stored unit that is not a measure unit shows the first entry, since the value is used as a
    // position in the list of names.
    FillCombo(IDC_COD_BIN_UNIT, kDistanceUnitNames,
        IsMeasureUnit(m_fields.binWidthUnit) ? static_cast<int>(m_fields.binWidthUnit) : 0);
    // The lists need their entries before UpdateData(false) sends the record to the controls,
    // because a position cannot be selected in an empty list.
    ShowLists(true);
    ShowLists(false);
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CCompareODTripsDlg::DoDataExchange(CDataExchange* dx)
{
    // The positions are copied before the exchange because taking the controls overwrites them.
    // With 3 stored and no entry selected, the exchange brings back a negative position and the
    // loop below restores 3.
    CChildDlg::DoDataExchange(dx);
    // Lists without entries (no table yet) keep the stored positions.
    int kept[2][TRIPFIELD_COUNT];
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        kept[0][k] = m_fields.observedFields[k];
        kept[1][k] = m_fields.predictedFields[k];
    }
    ExchangeFields(dx, S::Fields(), m_fields);
    if (dx->m_bSaveAndValidate)
        for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
            if (m_fields.observedFields[k] < 0)
                m_fields.observedFields[k] = kept[0][k];
            if (m_fields.predictedFields[k] < 0)
                m_fields.predictedFields[k] = kept[1][k];
        }
}

// Does nothing without a window, so RefillLists and LoadParameters may call it at any time;
// OnInitDialog shows the lists once the window exists.
void CCompareODTripsDlg::ShowLists(bool observed)
{
    if (!IsWindow())
        return;
    const std::vector<std::string>& table = observed ? m_observedTable : m_predictedTable;
    const int first = observed ? IDC_COD_OBSERVED_TRIPS : IDC_COD_PREDICTED_TRIPS;
    int* positions = observed ? m_fields.observedFields : m_fields.predictedFields;
    for (int k = 0; k < TRIPFIELD_COUNT; ++k)
        FillCombo(first + k, table, positions[k]);
}

// Discards the side's former positions and names, so a caller that wants other positions must set
// them afterwards, as LoadParameters does.
void CCompareODTripsDlg::RefillLists(bool observed)
{
    std::vector<std::string>& table = observed ? m_observedTable : m_predictedTable;
    const std::string file = TrimWhitespace(observed ? m_fields.observedFile : m_fields.predictedFile);
    // A blank path gives an empty table without trying to open a file.
    table = file.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(file);
    int* positions = observed ? m_fields.observedFields : m_fields.predictedFields;
    std::string* names = observed ? m_fields.observedNames : m_fields.predictedNames;
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        const char* preferred = k == TRIPFIELD_TRIPS ? (observed ? "FREQ" : "PREDTRIPS") : kPreferred[k];
        // Only the trip count's preferred name depends on the side. A position that is not below
        // the table's size, such as 0 in an empty table, leaves the name empty instead of reading
        // past the end.
        positions[k] = FirstNamed(table, preferred);
        names[k] = positions[k] < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(positions[k])] : std::string();
    }
    ShowLists(observed);
}

// Keeps position and name in step for one list without exchanging the whole page. The name changes
// only when the selection lies inside the table.
void CCompareODTripsDlg::OnFieldList(bool observed, int field)
{
    if (!IsWindow())
        return;
    const int selected = ComboGetCurSel((observed ? IDC_COD_OBSERVED_TRIPS : IDC_COD_PREDICTED_TRIPS) + field);
    (observed ? m_fields.observedFields : m_fields.predictedFields)[field] = selected;
    const std::vector<std::string>& table = observed ? m_observedTable : m_predictedTable;
    if (selected >= 0 && selected < static_cast<int>(table.size()))
        (observed ? m_fields.observedNames : m_fields.predictedNames)[field] = table[static_cast<std::size_t>(selected)];
}

void CCompareODTripsDlg::OnCompare()
{
    // The tick must reach the record before ApplyEnabling, whose rules read the record and not the
    // controls. If the exchange fails, the enabling stays as it was.
    if (IsWindow() && !UpdateData(true))
        return;
    ApplyEnabling();
    if (IsWindow())
        UpdateData(false);
}

void CCompareODTripsDlg::OnBins()
{
    // Same order as in OnCompare: binChoice has to be current before the rules choose between the
    // count and the width.
    if (IsWindow() && !UpdateData(true))
        return;
    ApplyEnabling();
    if (IsWindow())
        UpdateData(false);
}

void CCompareODTripsDlg::OnBrowse(bool observed)
{
    // Takes pending entries first, so that the record is current before the new path is stored. A
    // cancelled dialog leaves the path and the lists alone.
    if (IsWindow())
        UpdateData(true);
    FileDialogRequest request;
    request.filter = kTableFilter;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    (observed ? m_fields.observedFile : m_fields.predictedFile) = path;
    // The box must show the new path, because the next UpdateData(true) copies its text back into
    // the record.
    if (IsWindow())
        SetDlgItemText(observed ? IDC_COD_OBSERVED_FILE : IDC_COD_PREDICTED_FILE, path);
    // Comes after the path is stored, since RefillLists reads the file name from the record.
    RefillLists(observed);
}

void CCompareODTripsDlg::OnSave()
{
    OpenStageOutputSelector(*this, *m_output, ProjectStage::TripDistribution);
}

bool CCompareODTripsDlg::LoadParameters(const std::string& file)
{
    // The selector is loaded first; if that fails, the record and the lists have not been touched.
    if (!m_output->LoadParameters(this, CCompareTripsSettings::kResultOutputPrefix, file))
        return false;
    LoadFields(*this, file, S::TripFileFields(), m_fields);
    if (!TrimWhitespace(m_fields.observedFile).empty())
        RefillLists(true);
    if (!TrimWhitespace(m_fields.predictedFile).empty())
        RefillLists(false);
    // The saved positions come in a second pass because RefillLists has just preselected its own.
    // If DEST stands at position 3 but the file holds 5, the refill sets 3 and this load puts 5 in
    // its place; loaded earlier, the 5 would be lost.
    LoadFields(*this, file, S::FieldsAfterRefill(), m_fields);
    // The lists' texts follow the loaded positions.
    for (bool observed : {true, false}) {
        const std::vector<std::string>& table = observed ? m_observedTable : m_predictedTable;
        const int* positions = observed ? m_fields.observedFields : m_fields.predictedFields;
        std::string* names = observed ? m_fields.observedNames : m_fields.predictedNames;
        // Names still belong to the refill's positions here and are looked up again. A position
        // outside the table leaves the name as it was.
        for (int k = 0; k < TRIPFIELD_COUNT; ++k)
            if (positions[k] >= 0 && positions[k] < static_cast<int>(table.size()))
                names[k] = table[static_cast<std::size_t>(positions[k])];
        ShowLists(observed);
    }
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CCompareODTripsDlg::SaveFirst(const std::string& file)
{
    return m_output->SaveParameters(this, CCompareTripsSettings::kResultOutputPrefix, file);
}

std::shared_ptr<const CRoutineSettings> CCompareODTripsDlg::MakeRunSettings(const CRunContext& context)
{
    if (IsWindow())
        UpdateData(true);
    // The run works on its own copy, so later changes on the page do not reach it.
    auto record = std::make_shared<S>(m_fields);
    record->output = m_output->GetRunSelection(context);
    // Distance unit and external length belong to the setup page and are fetched at each run.
    // Without an owner or that page, the copy keeps the values it took from m_fields.
    if (auto* setup = GetOwner() ? GetOwner()->FindPageLink<CODModelSetupLink>() : nullptr) {
        CODModelSettings units;
        setup->FillRecord(units);
        record->distanceUnit = units.distanceUnit;
        record->externalImpedance = units.externalImpedance;
        record->externalImpedanceUnit = units.externalImpedanceUnit;
    }
    return record;
}

CPageRegistration CCompareODTripsDlg::Registration()
{
    return PageRegistrationOf<CCompareODTripsDlg>(IDD_COMPARE_OD_TRIPS, CompareTripsRows());
}
