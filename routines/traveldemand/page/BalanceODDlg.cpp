/*
 * Runs the page on which the user picks two zone tables, a variable in each and the side to hold
 * constant, and turns these choices into settings for a balancing run. m_fields holds the state:
 * controls are read into it, and lists, enabling and run settings are made from it. A variable is
 * kept both as a position in its list and as a field name, and TakeFieldNames brings the name into
 * line with the position. Choosing or loading a file goes through RefillList, which reads the
 * table's field names and picks a default variable.
 */
#include "routines/traveldemand/page/BalanceODDlg.h"

#include <algorithm>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
// A loaded choice other than "Hold origins constant" holds the destinations.
BalanceHold KnownHold(BalanceHold hold)
{
    return hold == BalanceHold::Origins ? BalanceHold::Origins : BalanceHold::Destinations;
}
using S = CBalanceODSettings;

void RegisterBalanceTemplate()
{
    RegisterPageTemplate(IDD_BALANCE_OD, [](CTemplateBuilder& b) {
        b.Row({ctl::Check(IDC_BOD_BALANCE, "Balance predicted origins and destinations")});
        b.BeginRow();
        b.Label("Predicted origin file:");
        b.Edit(IDC_BOD_ORIGIN_FILE);
        b.Button(IDC_BOD_ORIGIN_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Label("Origin variable:"), ctl::Combo(IDC_BOD_ORIGIN_VAR)});
        b.BeginRow();
        b.Label("Predicted destination file:");
        b.Edit(IDC_BOD_DEST_FILE);
        b.Button(IDC_BOD_DEST_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Label("Destination variable:"), ctl::Combo(IDC_BOD_DEST_VAR)});
        b.BeginGroup(-1, "Balance method:", true);
        b.Radio(IDC_BOD_HOLD_DEST, "Hold destinations constant", true);
        b.Radio(IDC_BOD_HOLD_ORIGIN, "Hold origins constant");
        b.End();
        b.Row({ctl::Button(IDC_BOD_SAVE_ORIGIN, "Save predicted origin file"),
            ctl::Button(IDC_BOD_SAVE_DEST, "Save predicted destination file")});
    });
}
} // namespace

const char* const CBalanceODDlg::kCaption = "Balance origins/destinations";

// Balancing needs X and Y; the rest waits for it, and only the scaled
// side's output is written.
CRecordPage<CBalanceODSettings>::Rules CBalanceODDlg::EnablingRules()
{
    // The rules outlive this function, so the lambdas below capture active by value.
    const auto active = [](const S& s, const CPageData& d) { return s.balanceOD && d.primaryXY; };
    // The check box depends on X and Y alone. Under the active rule it would disable itself once
    // cleared and could not be ticked again.
    Rules rules {EnableWhen<S>(IDC_BOD_BALANCE, PrimaryXY<S>)};
    for (int id : {IDC_BOD_ORIGIN_FILE, IDC_BOD_ORIGIN_BROWSE, IDC_BOD_DEST_FILE, IDC_BOD_DEST_BROWSE,
             IDC_BOD_HOLD_DEST, IDC_BOD_HOLD_ORIGIN, IDC_BOD_ORIGIN_VAR, IDC_BOD_DEST_VAR})
        rules.push_back(EnableWhen<S>(id, active));
    // Holding the destinations scales the origins, so the origin output goes with Destinations and
    // the destination output with Origins.
    rules.push_back(EnableWhen<S>(IDC_BOD_SAVE_ORIGIN,
        [active](const S& s, const CPageData& d) { return active(s, d) && s.destConst == BalanceHold::Destinations; }));
    rules.push_back(EnableWhen<S>(IDC_BOD_SAVE_DEST,
        [active](const S& s, const CPageData& d) { return active(s, d) && s.destConst == BalanceHold::Origins; }));
    return rules;
}

// EnablingRules runs before the base class is constructed, so it must not use any member of the
// page.
CBalanceODDlg::CBalanceODDlg(CPageOwner* owner) : CRecordPage(IDD_BALANCE_OD, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterBalanceTemplate();
    m_originOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save predicted origin file");
    m_destOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save predicted destination file");
    MapCommand(IDC_BOD_BALANCE, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_BOD_HOLD_DEST, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_BOD_HOLD_ORIGIN, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_BOD_ORIGIN_BROWSE, BN_CLICKED, [this] { OnBrowse(true); });
    MapCommand(IDC_BOD_DEST_BROWSE, BN_CLICKED, [this] { OnBrowse(false); });
    MapCommand(IDC_BOD_ORIGIN_VAR, CBN_SELCHANGE, [this] { OnVariable(true); });
    MapCommand(IDC_BOD_DEST_VAR, CBN_SELCHANGE, [this] { OnVariable(false); });
    MapCommand(IDC_BOD_SAVE_ORIGIN, BN_CLICKED,
        [this] { OpenStageOutputSelector(*this, *m_originOutput, ProjectStage::TripGeneration); });
    MapCommand(IDC_BOD_SAVE_DEST, BN_CLICKED,
        [this] { OpenStageOutputSelector(*this, *m_destOutput, ProjectStage::TripGeneration); });
}

CBalanceODDlg::~CBalanceODDlg() = default;

bool CBalanceODDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // Both lists are filled before the fields go to the controls, since a position can be selected
    // only in a list that has entries. Enabling comes last, when the controls show the stored
    // state.
    ShowList(true);
    ShowList(false);
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CBalanceODDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    // Lists without entries (no table yet) keep the stored positions.
    const int origin = m_fields.originVar, dest = m_fields.destVar;
    ExchangeFields(dx, S::Fields(), m_fields);
    // With originVar at 3 and an empty list, the exchange brings back a negative selection and the
    // 3 is put back. This matters only when reading; writing to the controls leaves m_fields as it
    // is.
    if (dx->m_bSaveAndValidate) {
        if (m_fields.originVar < 0)
            m_fields.originVar = origin;
        if (m_fields.destVar < 0)
            m_fields.destVar = dest;
        m_fields.destConst = KnownHold(m_fields.destConst);
    }
}

// Without a window there is nothing to read, and m_fields already holds the current values, so
// this counts as success.
bool CBalanceODDlg::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

void CBalanceODDlg::OnHidePage()
{
    ReadControls();
}

void CBalanceODDlg::ShowList(bool origin)
{
    if (!IsWindow())
        return;
    FillCombo(origin ? IDC_BOD_ORIGIN_VAR : IDC_BOD_DEST_VAR, TableFields(origin),
              origin ? m_fields.originVar : m_fields.destVar);
}

// A position outside its table leaves the name alone, so a name survives while no table has been
// read.
void CBalanceODDlg::TakeFieldNames()
{
    for (bool origin : {true, false}) {
        const std::vector<std::string>& table = TableFields(origin);
        const int position = origin ? m_fields.originVar : m_fields.destVar;
        if (position >= 0 && position < static_cast<int>(table.size()))
            (origin ? m_fields.originField : m_fields.destField) = table[static_cast<std::size_t>(position)];
    }
}

void CBalanceODDlg::RefillList(bool origin)
{
    std::vector<std::string>& table = origin ? m_originTable : m_destTable;
    const std::string file = TrimWhitespace(origin ? m_fields.originFileName : m_fields.destFileName);
    table = file.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(file);
    int& position = origin ? m_fields.originVar : m_fields.destVar;
    std::string& name = origin ? m_fields.originField : m_fields.destField;
    // The old position means nothing in a new table, so the choice starts again from the predicted
    // field's name. The bound check on the next line gives an empty name when the table has no
    // fields, since position 0 is not below size 0.
    position = FirstNamed(table, origin ? "PREDORIG" : "PREDDEST");
    name = position < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(position)] : std::string();
    ShowList(origin);
}

void CBalanceODDlg::OnVariable(bool origin)
{
    if (!IsWindow())
        return;
    // Takes the position straight from the list without a full read of the controls; a negative
    // selection means that nothing is chosen and the stored position stays.
    const int selected = ComboGetCurSel(origin ? IDC_BOD_ORIGIN_VAR : IDC_BOD_DEST_VAR);
    if (selected < 0)
        return;
    (origin ? m_fields.originVar : m_fields.destVar) = selected;
    TakeFieldNames();
}

void CBalanceODDlg::OnBrowse(bool origin)
{
    // The controls are read first because the final UpdateData(false) writes all fields back, and
    // edits not yet read would be lost.
    if (!ReadControls())
        return;
    const std::string path = BrowseTable(*this, origin ? m_fields.originFileName : m_fields.destFileName);
    if (path.empty())
        return;
    (origin ? m_fields.originFileName : m_fields.destFileName) = path;
    RefillList(origin);
    if (IsWindow())
        UpdateData(false);
}

// The enabling rules look at m_fields, so the click has to be read into it before they are
// applied.
void CBalanceODDlg::OnRule()
{
    if (ReadControls())
        ApplyEnabling();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CBalanceODDlg::LoadParameters(const std::string& file)
{
    // Both output selectors load before m_fields is touched, so a failure here leaves the page's
    // own fields as they were.
    if (!m_originOutput->LoadParameters(this, CBalanceODSettings::kOriginOutputPrefix, file)
        || !m_destOutput->LoadParameters(this, CBalanceODSettings::kDestinationOutputPrefix, file))
        return false;
    // The order matters. The file names come first, RefillList then reads the tables and sets
    // default positions, and only after that are the stored positions loaded over the defaults.
    // Loaded earlier, they would be overwritten by RefillList. S::TableFields() is a table of
    // settings, unlike the page's TableFields(origin), which gives the field names of a zone
    // table.
    LoadFields(*this, file, S::TableFields(), m_fields);
    m_fields.destConst = KnownHold(m_fields.destConst);
    if (!TrimWhitespace(m_fields.originFileName).empty())
        RefillList(true);
    if (!TrimWhitespace(m_fields.destFileName).empty())
        RefillList(false);
    LoadFields(*this, file, S::FieldPositions(), m_fields);
    // A position beyond the table keeps the list's choice.
    for (bool origin : {true, false}) {
        int& position = origin ? m_fields.originVar : m_fields.destVar;
        const int size = static_cast<int>(TableFields(origin).size());
        // For a table of five fields a stored 4 is kept, while 5 or -1 falls back to the predicted
        // field. With no field names there is nothing to check against, so the stored position
        // stays.
        if (size > 0 && (position < 0 || position >= size))
            position = FirstNamed(TableFields(origin), origin ? "PREDORIG" : "PREDDEST");
        ShowList(origin);
    }
    // Runs after the positions are final, so that the names match them.
    TakeFieldNames();
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CBalanceODDlg::SaveFirst(const std::string& file)
{
    // The destination selection is saved only if the origin one succeeded, and either failure is
    // reported to the caller.
    return m_originOutput->SaveParameters(this, CBalanceODSettings::kOriginOutputPrefix, file)
        && m_destOutput->SaveParameters(this, CBalanceODSettings::kDestinationOutputPrefix, file);
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CBalanceODDlg::MakeRunSettings(const CRunContext& context)
{
    ReadControls();
    // Brings the names into line with the positions before the copy is taken, so the run gets the
    // fields that the lists show.
    TakeFieldNames();
    // The run gets its own copy, so later edits on the page do not reach it. Trimming is done on
    // the copy too, and m_fields keeps the text as typed.
    auto s = std::make_shared<S>(m_fields);
    s->originFileName = TrimWhitespace(s->originFileName);
    s->destFileName = TrimWhitespace(s->destFileName);
    s->originField = TrimWhitespace(s->originField);
    s->destField = TrimWhitespace(s->destField);
    s->originOutput = m_originOutput->GetRunSelection(context);
    s->destOutput = m_destOutput->GetRunSelection(context);
    return s;
}

CPageRegistration CBalanceODDlg::Registration()
{
    return PageRegistrationOf<CBalanceODDlg>(IDD_BALANCE_OD, BalanceODRows());
}
