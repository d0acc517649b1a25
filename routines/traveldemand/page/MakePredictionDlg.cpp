/*
 * Lets the user set up one run of a saved trip-generation model and hands the settings over as a
 * record at Compute. The record in m_fields is the page's state: handlers that change it first
 * take in the controls, then alter it, then redraw from it. The listed table and its field names
 * sit beside the record; they change together when another table is chosen, and the chosen
 * variables and the zone identifier are reset with them. Loading therefore goes in stages: table
 * first, then the variables picked from it, then the rest.
 */
#include "routines/traveldemand/page/MakePredictionDlg.h"

#include <algorithm>
#include <cctype>

#include "app/shell/FieldExchange.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/ClampChoice.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/page/RegressionFieldListPage.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
using S = CMakePredictionSettings;

// The position of an entry is the number of the enum value: OnInitDialog casts the record's choice
// to int to select the entry. Reordering the texts without the enum would show the wrong choice.
// The null ends the list. The same holds for the links below.
const char* const kModelTypes[] = {"Origin", "Destination", nullptr};
const char* const kLinks[] = {"Poisson", "Normal(OLS)", nullptr};
// Here the record holds the text itself and no position, and the user may also type a rule that is
// not listed, so the order of these entries carries no meaning.
const char* const kMissingValues[] = {"<Blank>", "<None>", "0", "-1", "0,-1", "0,-1,9999", nullptr};

void RegisterMakePredictionTemplate()
{
    RegisterPageTemplate(IDD_MAKE_PREDICTION, [](CTemplateBuilder& b) {
        b.BeginRow();
        b.Check(IDC_MP_PREDICT, "Make prediction");
        b.Spacing(16);
        b.Label("Data file:");
        b.Combo(IDC_MP_DATAFILE);
        b.Spacing(16);
        b.Label("Type of model:");
        b.Combo(IDC_MP_MODELTYPE);
        b.Spacing(16);
        b.Label("Missing values");
        b.Combo(IDC_MP_MISSING, true);
        b.Stretch();
        b.End();
        b.Label("Independent variables:");
        b.BeginRow();
        b.List(IDC_MP_FIELDS);
        LayoutPickerButtons(b, IDC_MP_ADD, IDC_MP_REMOVE);
        b.List(IDC_MP_INDEPENDENT);
        LayoutCaptionedList(b, "Matching parameters:", IDC_MP_MATCHING);
        b.End();
        b.BeginRow();
        b.Label("Saved trip generation coefficients file:");
        b.Edit(IDC_MP_COEFF_FILE);
        b.Button(IDC_MP_COEFF_BROWSE, "Browse");
        b.End();
        b.Label("( from 'Calibrate Model' routine )");
        b.Row({ctl::Label("Type of regression model:"), ctl::Combo(IDC_MP_LINK)});
        b.BeginRow();
        b.Check(IDC_MP_EXTERNAL, "Add external trips");
        b.Spacing(16);
        b.Label("Number of external trip:");
        b.Edit(IDC_MP_EXTERNAL_NUM);
        b.Spacing(16);
        b.Label("Origin ID:");
        b.Combo(IDC_MP_ORIGIN_ID, true);
        b.Stretch();
        b.End();
        b.BeginRow();
        b.Check(IDC_MP_USE_PHI, "Use Phi coefficients");
        b.Edit(IDC_MP_PHI_FILE);
        b.Button(IDC_MP_PHI_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Button(IDC_MP_SAVE, "Save predicted values")});
    });
}

// The left list keeps its entries in alphabetical order (case aside).
std::vector<std::string> Alphabetical(std::vector<std::string> names)
{
    // Stable, so names that differ only in case stay in table order among themselves.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // The cast is needed because tolower is undefined for a negative char, which a field
            // name with non-ASCII letters can hold.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    return names;
}
} // namespace

const char* const CMakePredictionDlg::kCaption = "Make prediction";

// The prediction needs the primary input's X and Y (its tick is kept); its
// controls wait for it, "Remove" for a chosen variable, the Phi table for
// its box, the external zone for a model of origins and its trips and ID
// for its box.
CRecordPage<CMakePredictionSettings>::Rules CMakePredictionDlg::EnablingRules()
{
    // The rules outlive this call, so each lambda below holds its own copy of these conditions.
    const auto active = [](const S& s, const CPageData& d) { return s.makePrediction && d.primaryXY; };
    const auto origin
        = [active](const S& s, const CPageData& d) { return active(s, d) && s.modelType == TripModelType::Origin; };
    // The box itself waits only for X and Y. If it used the shared condition, clearing it would
    // disable it and it could not be ticked again.
    Rules rules {
        EnableWhen<S>(IDC_MP_PREDICT, PrimaryXY<S>),
        EnableWhen<S>(IDC_MP_REMOVE,
            [active](const S& s, const CPageData& d) { return active(s, d) && !s.independentVariables.empty(); }),
        EnableWhen<S>(IDC_MP_EXTERNAL, origin),
    };
    for (int id : {IDC_MP_DATAFILE, IDC_MP_MODELTYPE, IDC_MP_FIELDS, IDC_MP_INDEPENDENT, IDC_MP_ADD, IDC_MP_LINK,
             IDC_MP_SAVE, IDC_MP_COEFF_FILE, IDC_MP_COEFF_BROWSE, IDC_MP_MATCHING, IDC_MP_MISSING, IDC_MP_USE_PHI})
        rules.push_back(EnableWhen<S>(id, active));
    for (int id : {IDC_MP_PHI_FILE, IDC_MP_PHI_BROWSE})
        rules.push_back(
            EnableWhen<S>(id, [active](const S& s, const CPageData& d) { return active(s, d) && s.usePhi; }));
    for (int id : {IDC_MP_EXTERNAL_NUM, IDC_MP_ORIGIN_ID})
        rules.push_back(
            EnableWhen<S>(id, [origin](const S& s, const CPageData& d) { return origin(s, d) && s.externalTrip; }));
    return rules;
}

CMakePredictionDlg::CMakePredictionDlg(CPageOwner* owner)
    : CRecordPage(IDD_MAKE_PREDICTION, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterMakePredictionTemplate();
    m_output = MakeOutputSelector(this, OUTPUT_DBF, "Save predicted values");
    MapCommand(IDC_MP_PREDICT, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_MP_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_MP_MODELTYPE, CBN_SELCHANGE, [this] { OnRule(); });
    // No enabling rule looks at the link function, so its change is only taken into the record and
    // the controls stay as they are.
    MapCommand(IDC_MP_LINK, CBN_SELCHANGE, [this] { ReadControls(); });
    MapCommand(IDC_MP_FIELDS, LBN_SELCHANGE, [this] { OnFieldSelected(); });
    MapCommand(IDC_MP_ADD, BN_CLICKED, [this] { OnAddVariable(); });
    MapCommand(IDC_MP_REMOVE, BN_CLICKED, [this] { OnRemoveVariable(); });
    MapCommand(IDC_MP_COEFF_BROWSE, BN_CLICKED, [this] { OnBrowseCoefficients(); });
    MapCommand(IDC_MP_PHI_BROWSE, BN_CLICKED, [this] { OnBrowsePhiFile(); });
    MapCommand(IDC_MP_SAVE, BN_CLICKED, [this] { OnSave(); });
    MapCommand(IDC_MP_EXTERNAL, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_MP_USE_PHI, BN_CLICKED, [this] { OnRule(); });
    MapCommand(IDC_MP_ORIGIN_ID, CBN_SELCHANGE, [this] { OnOriginIdChanged(); });
    // An editable combo reports a pick from the list and typing through different notifications,
    // so both are mapped to one handler.
    MapCommand(IDC_MP_MISSING, CBN_SELCHANGE, [this] { OnMissingValuesChanged(); });
    MapCommand(IDC_MP_MISSING, CBN_EDITCHANGE, [this] { OnMissingValuesChanged(); });
}

CMakePredictionDlg::~CMakePredictionDlg() = default;

// A count other than 2 gives the single entry. The list is therefore never empty, and Refresh can
// clamp an index to its size less one.
std::vector<std::string> CMakePredictionDlg::GetFileEntries() const
{
    if (m_fields.fileNum == 2)
        return {"Primary", "Secondary"};
    return {"Primary"};
}

bool CMakePredictionDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    FillCombo(IDC_MP_MODELTYPE, kModelTypes, static_cast<int>(m_fields.modelType));
    FillCombo(IDC_MP_LINK, kLinks, static_cast<int>(m_fields.linkFunc));
    FillCombo(IDC_MP_MISSING, kMissingValues, -1);
    // Set before Refresh, which writes the record out to the controls; the combo was filled above
    // without a selected entry.
    m_fields.filter = "<Blank>";
    Refresh();
    return true;
}

void CMakePredictionDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeFields(dx, S::Fields(), m_fields);
    if (dx->m_bSaveAndValidate) {
        // These corrections run only on the way from the controls to the record, so the code after
        // a successful read finds trimmed text and enum values it can use as list positions.
        m_fields.filter = TrimWhitespace(m_fields.filter);
        m_fields.modelType = ClampChoice(m_fields.modelType, TripModelType::Origin, TripModelType::Destination);
        m_fields.linkFunc = ClampChoice(m_fields.linkFunc, PredictionLink::Poisson, PredictionLink::Normal);
    }
}

bool CMakePredictionDlg::ReadControls()
{
    // Without a window the record already is the current state, so this succeeds and the handlers
    // work on the record alone. False means the controls did not validate, and the handlers that
    // edit the record then stop.
    return !IsWindow() || UpdateData(true);
}

void CMakePredictionDlg::OnHidePage()
{
    // The edits for the file names and the external trips have no handler of their own, so what
    // was typed there is taken when the user leaves the page.
    ReadControls();
}

// Goes one way, from the record to the controls. Text typed but not yet taken is overwritten,
// which is why the handlers call ReadControls first.
void CMakePredictionDlg::Refresh()
{
    if (!IsWindow())
        return;
    const std::vector<std::string> entries = GetFileEntries();
    // The index is brought into the list as shown. With only "Primary" listed, a held index of 1
    // is clamped to 0.
    FillCombo(IDC_MP_DATAFILE, entries,
        std::clamp(static_cast<int>(m_fields.fileIndex), 0, static_cast<int>(entries.size()) - 1));
    const std::vector<std::string> left = Alphabetical(m_tableFields);
    // The highlighted field is found again by name because the left list is sorted and the table
    // is not. With fields ZONE, POP, AREA in the table, ZONE moves from position 0 to 2. A name no
    // longer present gives -1, no selection.
    const auto pick = std::find(left.begin(), left.end(), m_picker.Picked());
    FillList(IDC_MP_FIELDS, left, pick == left.end() ? -1 : static_cast<int>(pick - left.begin()));
    // Stays in table order and gets no selection by position, since the record holds the
    // identifier's name.
    FillCombo(IDC_MP_ORIGIN_ID, m_tableFields, -1);
    FillList(IDC_MP_INDEPENDENT, m_fields.independentVariables);
    FillList(IDC_MP_MATCHING, m_fields.parameters);
    UpdateData(false);
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The zone table

void CMakePredictionDlg::ApplyDataFileChoice()
{
    // An index that is not the secondary input counts as the primary one.
    const std::string path = TrimWhitespace(InputXTablePath(*this,
        static_cast<int>(m_fields.fileIndex == InputFile::Secondary ? InputFile::Secondary : InputFile::Primary)));
    // The same path keeps the user's choices. Declaring the data again comes through here too, and
    // without this return it would empty the variable list each time.
    if (path == m_listed)
        return;
    m_tableFields.clear();
    m_picker.SetPicked(std::string());
    m_fields.independentVariables.clear();
    m_fields.originId.clear();
    // Read-only: listing fields never changes the table.
    if (!path.empty())
        m_tableFields = CDbfFile::ReadFieldNames(path);
    // With a table that yields no fields the identifier stays empty, as cleared above.
    if (!m_tableFields.empty())
        m_fields.originId = m_tableFields.front();
    // Noted even when no fields were found, so the same path is not read again until the choice
    // leads elsewhere. MakeRunSettings hands this path to the run as the data file.
    m_listed = path;
}

void CMakePredictionDlg::TakeOriginIdFromList()
{
    if (m_tableFields.empty())
        return;
    const std::string wanted = TrimWhitespace(m_fields.originId);
    for (const std::string& name : m_tableFields)
        if (EqualsIgnoringCase(name, wanted)) {
            // The table's own spelling replaces the one found: "zoneid" from a parameter file
            // becomes "ZONEID" if the field is listed so.
            m_fields.originId = name;
            return;
        }
    m_fields.originId = m_tableFields.front();
}

void CMakePredictionDlg::OnDataFileChanged()
{
    if (!ReadControls())
        return;
    // No selection comes back as a negative number; the check below then leaves the input as it
    // was, so only a listed entry is cast to the enum.
    const int entry = IsWindow() ? ComboGetCurSel(IDC_MP_DATAFILE) : static_cast<int>(m_fields.fileIndex);
    if (entry >= 0 && entry < static_cast<int>(GetFileEntries().size()))
        m_fields.fileIndex = static_cast<InputFile>(entry);
    ApplyDataFileChoice();
    Refresh();
}

void CMakePredictionDlg::OnFieldSelected()
{
    m_picker.TakeSelection();
}

void CMakePredictionDlg::OnAddVariable()
{
    if (!ReadControls())
        return;
    std::vector<std::string>& chosen = m_fields.independentVariables;
    // A whole name: one that only begins a chosen name is another name.
    m_picker.Add(chosen);
    Refresh();
}

void CMakePredictionDlg::OnRemoveVariable()
{
    if (!ReadControls())
        return;
    std::vector<std::string>& chosen = m_fields.independentVariables;
    m_picker.Remove(chosen);
    // Redrawing also applies the enabling again, which turns "Remove" off once the last variable
    // is gone.
    Refresh();
}

// ---------------------------------------------------------------------------
// The coefficient and Phi tables, the output

void CMakePredictionDlg::OnBrowseCoefficients()
{
    if (!ReadControls())
        return;
    const std::string path = BrowseTable(*this, m_fields.paramFileName);
    // No path leaves the earlier file and its parameter names together as they were.
    if (path.empty())
        return;
    m_fields.paramFileName = path;
    // The names are read at once, so the "Matching parameters:" list belongs to the file just
    // shown and the user can line up the variables against it.
    m_fields.parameters = CoefficientParameterNames(path);
    Refresh();
}

void CMakePredictionDlg::OnBrowsePhiFile()
{
    if (!ReadControls())
        return;
    const std::string path = BrowseTable(*this, m_fields.phiFileName);
    if (path.empty())
        return;
    m_fields.phiFileName = path;
    Refresh();
}

void CMakePredictionDlg::OnSave()
{
    OpenStageOutputSelector(*this, *m_output, ProjectStage::TripGeneration);
}

void CMakePredictionDlg::OnRule()
{
    // The rules judge the record and not the controls, so the new tick or choice must be in the
    // record before they are applied.
    if (ReadControls())
        ApplyEnabling();
}

void CMakePredictionDlg::OnOriginIdChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_MP_ORIGIN_ID);
    // The text is read from the list entry because, when a combo reports a new selection, its own
    // edit text can still be the previous one.
    if (entry >= 0)
        m_fields.originId = ComboGetLBText(IDC_MP_ORIGIN_ID, entry);
}

void CMakePredictionDlg::OnMissingValuesChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_MP_MISSING);
    // A chosen entry is taken as listed, typed text as typed; both trimmed.
    const std::string typed = GetDlgItemText(IDC_MP_MISSING);
    m_fields.filter = TrimWhitespace(entry >= 0 && typed.empty() ? ComboGetLBText(IDC_MP_MISSING, entry) : typed);
}

void CMakePredictionDlg::OnDataDeclared()
{
    // Without X and Y in the primary input the count and the choice stay as they are, ready for
    // when data is declared again.
    if (GetPageData().primaryXY) {
        if (GetPageData().secondaryXY) {
            m_fields.fileNum = 2;
            m_fields.fileIndex = ClampChoice(m_fields.fileIndex, InputFile::Primary, InputFile::Secondary);
        } else {
            m_fields.fileNum = 1;
            m_fields.fileIndex = InputFile::Primary;
        }
    }
    // Needed even if the count and index did not change, because the same input may now point to
    // another table.
    ApplyDataFileChoice();
    Refresh();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CMakePredictionDlg::SaveFirst(const std::string& file)
{
    return m_output->SaveParameters(this, CMakePredictionSettings::kOutputPrefix, file);
}

bool CMakePredictionDlg::LoadParameters(const std::string& file)
{
    // The selector loads first, so if it fails the page's own record is still untouched.
    if (!m_output->LoadParameters(this, CMakePredictionSettings::kOutputPrefix, file))
        return false;
    CMakePredictionSettings& f = m_fields;
    // The zone table first: it decides what the other keys can name.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::makePrediction, &S::fileIndex, &S::modelType), f);
    // The number of zone files (0: a page that never had data saved it) and
    // an entry of the list it makes; the load's summary names either when
    // it is not.
    const int heldCount = f.fileNum;
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::fileNum), f);
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileNum), 0, 2, heldCount, f.fileNum);
    // A saved 0 passes the range check above and then gives way to the count the page held: a page
    // with two files stays at 2.
    if (f.fileNum == 0)
        f.fileNum = heldCount;
    // The last valid entry is 0 with one file and 1 with two, so a saved index of 1 does not fit a
    // count of 1. The count must be settled before this check.
    int entry = static_cast<int>(f.fileIndex);
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileIndex), 0, f.fileNum == 1 ? 0 : 1, 0, entry);
    f.fileIndex = static_cast<InputFile>(entry);
    f.modelType = ClampChoice(f.modelType, TripModelType::Origin, TripModelType::Destination);
    // Must come before the variables and the identifier are loaded: a change of table empties
    // both, and would wipe out what the file had just given.
    ApplyDataFileChoice();
    // The selected variables first (the file's list replaces the page's).
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::independentVariables), f);
    // The keys read above are left out, since reading them again would bring back the file's raw
    // count and index in place of the corrected ones.
    LoadFields(*this, file,
        FieldsExceptMembers(
            S::Fields(), &S::makePrediction, &S::fileIndex, &S::modelType, &S::fileNum, &S::independentVariables),
        f);
    f.linkFunc = ClampChoice(f.linkFunc, PredictionLink::Poisson, PredictionLink::Normal);
    f.filter = TrimWhitespace(f.filter);
    // The matching parameters are read again from the table.
    f.parameters = TrimWhitespace(f.paramFileName).empty() ? std::vector<std::string>()
                                                          : CoefficientParameterNames(TrimWhitespace(f.paramFileName));
    // Runs after the last load, because that is where the identifier's name comes from.
    TakeOriginIdFromList();
    Refresh();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CMakePredictionDlg::MakeRunSettings(const CRunContext& context)
{
    ReadControls();
    // The run gets its own copy, so later edits on the page do not reach it.
    auto s = std::make_shared<S>(m_fields);
    s->dataFileName = m_listed;
    // A calibration since the table was chosen may have written it anew.
    if (s->makePrediction && !TrimWhitespace(s->paramFileName).empty()) {
        std::vector<std::string> names = CoefficientParameterNames(TrimWhitespace(s->paramFileName));
        // If the table gives no names now, those already shown are kept for the run.
        if (!names.empty())
            s->parameters = std::move(names);
    }
    s->predictionOutput = m_output->GetRunSelection(context);
    return s;
}

CPageRegistration CMakePredictionDlg::Registration()
{
    return PageRegistrationOf<CMakePredictionDlg>(IDD_MAKE_PREDICTION, MakePredictionRows());
}
