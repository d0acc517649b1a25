#include "routines/regression/page/DiscreteChoice1Dlg.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "app/shell/FieldExchange.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/page/RegressionFieldListPage.h"
#include "routines/regression/page/ChoicePageHelpers.h"

namespace {
const char* const kTableFilter
    = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
// The position in this list is cast directly to ChoiceModel, so the order must match that type's
// values 0 and 1.
const char* const kModelTypes[] = {"Conditional", "Multinomial", nullptr};
// OnUnitChanged casts the position to MeasureUnit, so units can't be reordered here alone.
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};

const CSelectorSpec kSelectors[CDiscreteChoice1Dlg::SELECTOR_COUNT] = {
    {CDiscreteChoice1Settings::kCoefficientOutputPrefix, "Save estimated coefficients", OUTPUT_DBF, IDC_DC_SAVE_COEFF},
    {CDiscreteChoice1Settings::kResultOutputPrefix, "Save output ", OUTPUT_DBF, IDC_DC_SAVE_OUTPUT},
    {CDiscreteChoice1Settings::kDataSetOutputPrefix, "Save output ", OUTPUT_DBF, IDC_DC_SAVE_DATASET},
};
// Saving and loading share this one order of the output selectors.
const int kSelectorOrder[] = {CDiscreteChoice1Dlg::COEFFICIENTS, CDiscreteChoice1Dlg::RESULT, CDiscreteChoice1Dlg::DATASET};

// Adds five cells, label, combo, label, edit and button, which fill exactly one row of the
// five-column grid it is used in. Another cell here would shift the rows after it.
void FileChoice(CTemplateBuilder& b, const char* caption, int list, int edit, int browse)
{
    b.Label(caption);
    b.Combo(list);
    b.Label("Select file:");
    b.Edit(edit);
    b.Button(browse, "Browse");
}

// Each Begin call needs its own End, since the nesting of groups, rows and grids follows from the
// order of the calls alone.
void RegisterDiscreteChoice1Template()
{
    RegisterPageTemplate(CDiscreteChoice1Dlg::kTemplateId, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Data set");
        b.Check(IDC_DC_CREATE, "Create dataset for conditional discrete choice model");
        b.BeginGrid(5);
        FileChoice(b, "Input case file:", IDC_DC_CASEFILE, IDC_DC_CASE_OTHER, IDC_DC_CASE_BROWSE);
        FileChoice(b, "Input alternatives file:", IDC_DC_ALTFILE, IDC_DC_ALT_OTHER, IDC_DC_ALT_BROWSE);
        b.End();
        b.Row({ctl::Label("Case ID:"), ctl::Combo(IDC_DC_CASE_ID), ctl::Label("Choice variable:"),
            ctl::Combo(IDC_DC_CASE_CHOICE), ctl::Label("Alternative ID:"), ctl::Combo(IDC_DC_ALT_ID)});
        b.BeginRow();
        b.Check(IDC_DC_DISTANCE, "Calculate distance between cases and alternatives");
        b.Label("Unit:");
        b.Combo(IDC_DC_UNIT);
        b.Stretch();
        b.Button(IDC_DC_SAVE_DATASET, "Save output ");
        b.End();
        b.End();
        b.BeginGroup(-1, "Model");
        b.BeginRow();
        b.Check(IDC_DC_ESTIMATE, "Estimate model");
        b.Spacing(16);
        b.Label("Data file:");
        b.Combo(IDC_DC_DATAFILE);
        b.Edit(IDC_DC_DATA_OTHER);
        b.Button(IDC_DC_DATA_BROWSE, "Browse");
        b.End();
        b.BeginRow();
        LayoutListPicker(
            b, "Choice variable:", IDC_DC_CHOICE_LEFT, IDC_DC_CHOICE_ADD, IDC_DC_CHOICE_REMOVE, IDC_DC_CHOICE_RIGHT);
        LayoutListPicker(
            b, "Independent variables:", IDC_DC_IND_LEFT, IDC_DC_IND_ADD, IDC_DC_IND_REMOVE, IDC_DC_IND_RIGHT);
        b.End();
        b.Grid(4,
            {ctl::Label("Type of discrete choice model:"), ctl::Combo(IDC_DC_MODEL),
                ctl::Label("Reference alternative:"), ctl::Combo(IDC_DC_REFERENCE), ctl::Label("Case ID:"),
                ctl::Combo(IDC_DC_MODEL_CASEID)});
        b.Row({ctl::Button(IDC_DC_SAVE_OUTPUT, "Save output "),
            ctl::Button(IDC_DC_SAVE_COEFF, "Save estimated coefficients")});
        b.End();
    });
}


} // namespace

const char* const CDiscreteChoice1Dlg::kCaption = "Discrete Choice I";

// The page waits for the primary input's X and Y. The data set's controls
// wait for "Create data set" (a browsed table's for "Other", the distance for
// two point files); the calibration's for "Estimate model" (the browsed data
// table's for "Other", the reference for a multinomial model, the case ID for
// a conditional one, "Remove" for a chosen variable).
CRecordPage<CDiscreteChoice1Settings>::Rules CDiscreteChoice1Dlg::EnablingRules()
{
    using S = CDiscreteChoice1Settings;
    using Rule = std::function<bool(const S&, const CPageData&)>;
    // These two conditions are the base of the rules for the two halves of the page. Both include
    // the primary X and Y, so a ticked run box alone does not enable its controls.
    const auto dataset = [](const S& s, const CPageData& d) { return s.createDataset && d.primaryXY; };
    const auto estimate = [](const S& s, const CPageData& d) { return s.estimateModel && d.primaryXY; };
    // The two conditions are captured by value, because the combined rule is kept in the page
    // after this function has returned. The second is not asked when the first is false.
    const auto also = [](Rule first, Rule then) {
        return [first, then](const S& s, const CPageData& d) { return first(s, d) && then(s, d); };
    };
    Rules rules;
    // Makes a separate rule for each control in the list. A control appears in one list only, so
    // its whole condition can be read in one place.
    const auto add = [&rules](std::initializer_list<int> ids, const Rule& when) {
        for (int id : ids)
            rules.push_back(EnableWhen<S>(id, when));
    };
    add({IDC_DC_CREATE, IDC_DC_ESTIMATE}, PrimaryXY<S>);
    // The data set.
    add({IDC_DC_CASEFILE, IDC_DC_ALTFILE, IDC_DC_CASE_ID, IDC_DC_CASE_CHOICE, IDC_DC_ALT_ID, IDC_DC_SAVE_DATASET},
        dataset);
    // Comparing with otherIndex, and not with a fixed number, keeps this right for both list
    // lengths: "Other" is entry 1 without a secondary file and entry 2 with one.
    add({IDC_DC_CASE_OTHER, IDC_DC_CASE_BROWSE},
        also(dataset, [](const S& s, const CPageData&) { return s.caseFileEntry == s.otherIndex; }));
    add({IDC_DC_ALT_OTHER, IDC_DC_ALT_BROWSE},
        also(dataset, [](const S& s, const CPageData&) { return s.choiceFileEntry == s.otherIndex; }));
    add({IDC_DC_DISTANCE, IDC_DC_UNIT},
        also(dataset, [](const S& s, const CPageData&) { return s.GetPointSetPair(); }));
    // The calibration.
    add({IDC_DC_DATAFILE, IDC_DC_CHOICE_LEFT, IDC_DC_CHOICE_RIGHT, IDC_DC_IND_LEFT, IDC_DC_IND_RIGHT, IDC_DC_CHOICE_ADD,
            IDC_DC_IND_ADD, IDC_DC_MODEL, IDC_DC_SAVE_OUTPUT, IDC_DC_SAVE_COEFF},
        estimate);
    add({IDC_DC_DATA_OTHER, IDC_DC_DATA_BROWSE},
        also(estimate, [](const S& s, const CPageData&) { return s.dataFileEntry == s.otherIndex; }));
    add({IDC_DC_REFERENCE},
        also(estimate, [](const S& s, const CPageData&) { return s.modelType == ChoiceModel::Multinomial; }));
    add({IDC_DC_MODEL_CASEID},
        also(estimate, [](const S& s, const CPageData&) { return s.modelType == ChoiceModel::Conditional; }));
    add({IDC_DC_CHOICE_REMOVE},
        also(estimate, [](const S& s, const CPageData&) { return !s.dependentVariable.empty(); }));
    add({IDC_DC_IND_REMOVE}, also(estimate, [](const S& s, const CPageData&) { return s.GetIndependentCount() > 0; }));
    return rules;
}

// The handlers are mapped here and do the work of keeping the record current. Since a save does
// not read the controls, a handler that left its change out of m_fields would lose it from the
// saved file.
CDiscreteChoice1Dlg::CDiscreteChoice1Dlg(CPageOwner* owner)
    : CRecordPage(kTemplateId, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    // A save writes the record as the handlers keep it.
    m_saveTakesControls = false;
    RegisterDiscreteChoice1Template();
    MapCommand(IDC_DC_CREATE, BN_CLICKED, [this] { OnRunBox(); });
    MapCommand(IDC_DC_ESTIMATE, BN_CLICKED, [this] { OnRunBox(); });
    MapCommand(IDC_DC_DISTANCE, BN_CLICKED, [this] { ReadControls(); });
    MapCommand(IDC_DC_CASEFILE, CBN_SELCHANGE, [this] { OnCaseFileChanged(); });
    MapCommand(IDC_DC_ALTFILE, CBN_SELCHANGE, [this] { OnAlternativesFileChanged(); });
    MapCommand(IDC_DC_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_DC_CASE_BROWSE, BN_CLICKED, [this] { OnCaseBrowse(); });
    MapCommand(IDC_DC_ALT_BROWSE, BN_CLICKED, [this] { OnAlternativesBrowse(); });
    MapCommand(IDC_DC_DATA_BROWSE, BN_CLICKED, [this] { OnDataBrowse(); });
    MapCommand(IDC_DC_CASE_ID, CBN_SELCHANGE, [this] { OnCaseIdChanged(); });
    MapCommand(IDC_DC_CASE_CHOICE, CBN_SELCHANGE, [this] { OnCaseChoiceChanged(); });
    MapCommand(IDC_DC_ALT_ID, CBN_SELCHANGE, [this] { OnAlternativeIdChanged(); });
    MapCommand(IDC_DC_UNIT, CBN_SELCHANGE, [this] { OnUnitChanged(); });
    MapCommand(IDC_DC_REFERENCE, CBN_SELCHANGE, [this] { OnReferenceChanged(); });
    MapCommand(IDC_DC_MODEL_CASEID, CBN_SELCHANGE, [this] { OnModelCaseIdChanged(); });
    MapCommand(IDC_DC_MODEL, CBN_SELCHANGE, [this] { OnModelTypeChanged(); });
    MapCommand(IDC_DC_CHOICE_LEFT, LBN_SELCHANGE, [this] { OnChoiceSelected(); });
    MapCommand(IDC_DC_IND_LEFT, LBN_SELCHANGE, [this] { OnIndependentSelected(); });
    MapCommand(IDC_DC_CHOICE_ADD, BN_CLICKED, [this] { OnChoiceAdd(); });
    MapCommand(IDC_DC_CHOICE_REMOVE, BN_CLICKED, [this] { OnChoiceRemove(); });
    MapCommand(IDC_DC_IND_ADD, BN_CLICKED, [this] { OnIndependentAdd(); });
    MapCommand(IDC_DC_IND_REMOVE, BN_CLICKED, [this] { OnIndependentRemove(); });
}

CDiscreteChoice1Dlg::~CDiscreteChoice1Dlg() = default;

std::string CDiscreteChoice1Dlg::GetIndependentVariable(int i) const
{
    return EntryText(m_fields.independentVariables, i);
}

// The position of an entry is what the record stores, so entry 1 means "Other" in the short list
// and "Secondary" in the long one. An otherIndex of 0, before data has been declared, gives the
// long list too.
std::vector<std::string> CDiscreteChoice1Dlg::GetFileEntries() const
{
    if (m_fields.otherIndex == 1)
        return {"Primary", "Other"};
    return {"Primary", "Secondary", "Other"};
}

// The model and unit lists are fixed and are filled once here; Refresh does not rebuild them. Its
// exchange then replaces the first entry selected here by the record's choice.
bool CDiscreteChoice1Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Everything waits for the enabling rules.
    for (int id : GetControlIds())
        EnableItem(id, false);
    FillCombo(IDC_DC_MODEL, kModelTypes, 0);
    FillCombo(IDC_DC_UNIT, kUnits, 0);
    Refresh();
    return true;
}

void CDiscreteChoice1Dlg::DoDataExchange(CDataExchange* dx)
{
    using S = CDiscreteChoice1Settings;
    // The combos of names whose table is not listed yet keep their indexes.
    const std::pair<int, int S::*> names[] = {{IDC_DC_CASE_ID, &S::caseIdIndex},
        {IDC_DC_CASE_CHOICE, &S::caseChoiceIndex}, {IDC_DC_ALT_ID, &S::alternativeIdIndex},
        {IDC_DC_REFERENCE, &S::referenceIndex}, {IDC_DC_MODEL_CASEID, &S::modelCaseIdIndex}};
    // The copy is taken before the base class reads the controls, because that read also
    // overwrites the indexes of combos that are still empty. With a stored case ID index of 3 and
    // no table listed, the loop below puts the 3 back. Once the combo has entries, its own
    // selection is taken.
    const S before = m_fields;
    CRecordPage::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate)
        for (const auto& [id, member] : names)
            m_fields.*member = ComboIndex(*this, id, before.*member);
}

// Without a window there is nothing to read, so the record stands and the call counts as a
// success. Otherwise the result is that of the data exchange.
bool CDiscreteChoice1Dlg::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

// Takes over what is still only in the controls when the page is left, since a later save writes
// the record as it is.
void CDiscreteChoice1Dlg::OnHidePage()
{
    ReadControls();
}

// Rebuilds the lists from the record and the cached field names without reading a table. It does
// nothing without a window, so handlers can call it at any time. Changes held only in the controls
// must be read into the record before the call, or they are overwritten.
void CDiscreteChoice1Dlg::Refresh()
{
    if (!IsWindow())
        return;
    const CDiscreteChoice1Settings& f = m_fields;
    FillCombo(IDC_DC_CASEFILE, GetFileEntries(), f.caseFileEntry);
    FillCombo(IDC_DC_ALTFILE, GetFileEntries(), f.choiceFileEntry);
    FillCombo(IDC_DC_DATAFILE, GetFileEntries(), f.dataFileEntry);
    FillCombo(IDC_DC_CASE_ID, m_caseFields, f.caseIdIndex);
    FillCombo(IDC_DC_CASE_CHOICE, m_caseFields, f.caseChoiceIndex);
    FillCombo(IDC_DC_ALT_ID, m_alternativeFields, f.alternativeIdIndex);
    FillCombo(IDC_DC_MODEL_CASEID, m_dataFields, f.modelCaseIdIndex);
    FillCombo(IDC_DC_REFERENCE, m_referenceList, f.referenceIndex);
    // The candidates alphabetical, the chosen names in the order of adding;
    // the names last picked stay picked.
    const std::vector<std::string> candidates = SortedIgnoringCase(m_dataFields);
    // Both picks are copied before the lists are emptied and put back after the selections are
    // set, so that refilling the lists can't change what the user picked.
    const std::string choicePick = m_choicePick;
    const std::string independentPick = m_independentPicker.Picked();
    for (int id : {IDC_DC_CHOICE_LEFT, IDC_DC_IND_LEFT}) {
        ListResetContent(id);
        for (const std::string& name : candidates)
            ListAddString(id, name);
    }
    // Gives the name's position among the sorted candidates, which is also its list position
    // because the names are added in that order. A name the table does not have gives -1.
    const auto at = [&candidates](const std::string& name) {
        const auto found = std::find(candidates.begin(), candidates.end(), name);
        return found == candidates.end() ? -1 : static_cast<int>(found - candidates.begin());
    };
    if (!choicePick.empty())
        ListSetCurSel(IDC_DC_CHOICE_LEFT, at(choicePick));
    if (!independentPick.empty())
        ListSetCurSel(IDC_DC_IND_LEFT, at(independentPick));
    m_choicePick = choicePick;
    m_independentPicker.SetPicked(independentPick);
    ListResetContent(IDC_DC_CHOICE_RIGHT);
    if (!f.dependentVariable.empty())
        ListAddString(IDC_DC_CHOICE_RIGHT, f.dependentVariable);
    ListResetContent(IDC_DC_IND_RIGHT);
    for (const std::string& name : f.independentVariables)
        ListAddString(IDC_DC_IND_RIGHT, name);
    // The exchange comes after the lists are filled, so that a stored index has an entry to
    // select. The enabling rules follow last, when record and controls agree.
    UpdateData(false);
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The tables

std::string CDiscreteChoice1Dlg::EntryPath(int entry, bool yWins, const std::string& otherPath) const
{
    // The flag says which coordinate's source names the file, as X and Y may come from different
    // tables. The case and alternatives tables follow Y, the data table follows X. "Other" is
    // answered before the owner is needed, so a browsed path works without one.
    const ChoiceTableSource source = CDiscreteChoice1Settings::SourceOfEntry(entry, m_fields.otherIndex);
    if (source == ChoiceTableSource::Other)
        return otherPath;
    if (!GetOwner())
        return std::string();
    const int fileSet = source == ChoiceTableSource::Primary ? INPUT_PRIMARY : INPUT_SECONDARY;
    return GetOwner()->GetInputVariableSource(fileSet, yWins ? VAR_Y : VAR_X).file;
}

// With a window the combo decides, otherwise the stored entry does. In a list of three, entry 2 is
// kept, while -1 and 3 both become 0.
int CDiscreteChoice1Dlg::ReadEntry(int combo, int stored) const
{
    const int entry = IsWindow() ? ComboGetCurSel(combo) : stored;
    // No entry, or one the list no longer has: the primary file set.
    return entry < 0 || entry >= static_cast<int>(GetFileEntries().size()) ? 0 : entry;
}

// Works out entry, source and path in that order, as each is derived from the one before. The
// field names are read again only when the path differs from the table last listed, so choosing
// the same table keeps the case ID and choice variable.
void CDiscreteChoice1Dlg::OnCaseFileChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.caseFileEntry = ReadEntry(IDC_DC_CASEFILE, f.caseFileEntry);
    f.caseFileIndex = CDiscreteChoice1Settings::SourceOfEntry(f.caseFileEntry, f.otherIndex);
    f.caseFileName = EntryPath(f.caseFileEntry, true, f.caseOtherFile);
    if (f.caseFileName != m_casePrevious) {
        // Only the field names are read: a read-only table serves as well.
        m_caseFields = f.caseFileName.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(f.caseFileName);
        // The choices belonged to the table listed before (none listed: they
        // are the parameter file's, for this table).
        if (!m_casePrevious.empty()) {
            // Index and name are cleared together; a name left behind would refer to a field of
            // the former table.
            f.caseIdIndex = f.caseChoiceIndex = -1;
            f.caseIdVariable.clear();
            f.caseChoiceVariable.clear();
        }
        m_casePrevious = f.caseFileName;
    }
    AfterTableChoice();
}

// Follows the same steps as the case table, but only the alternative ID depends on this table. Its
// change leaves the case choices alone.
void CDiscreteChoice1Dlg::OnAlternativesFileChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.choiceFileEntry = ReadEntry(IDC_DC_ALTFILE, f.choiceFileEntry);
    f.choiceFileIndex = CDiscreteChoice1Settings::SourceOfEntry(f.choiceFileEntry, f.otherIndex);
    f.choiceFileName = EntryPath(f.choiceFileEntry, true, f.choiceOtherFile);
    if (f.choiceFileName != m_alternativesPrevious) {
        m_alternativeFields
            = f.choiceFileName.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(f.choiceFileName);
        if (!m_alternativesPrevious.empty()) {
            f.alternativeIdIndex = -1;
            f.alternativeIdVariable.clear();
        }
        m_alternativesPrevious = f.choiceFileName;
    }
    AfterTableChoice();
}

void CDiscreteChoice1Dlg::AfterTableChoice()
{
    // Two point files: the distance column is made.
    m_fields.calculateDistance = m_fields.GetPointSetPair();
    Refresh();
}

void CDiscreteChoice1Dlg::OnDataFileChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.dataFileEntry = ReadEntry(IDC_DC_DATAFILE, f.dataFileEntry);
    // Leaving "Other" forgets the browsed path here, unlike for the case and alternatives tables,
    // which keep theirs for a later return.
    if (CDiscreteChoice1Settings::SourceOfEntry(f.dataFileEntry, f.otherIndex) != ChoiceTableSource::Other)
        f.dataOtherFile.clear();
    f.dataFileName = EntryPath(f.dataFileEntry, false, f.dataOtherFile);
    if (f.dataFileName != m_dataPrevious) {
        // Every choice belonged to the table listed before (none listed: they
        // are the parameter file's, for this table).
        m_dataFields = f.dataFileName.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(f.dataFileName);
        if (!m_dataPrevious.empty()) {
            f.dependentVariable.clear();
            f.independentVariables.clear();
            f.modelCaseIdIndex = -1;
            f.modelCaseIdVariable.clear();
            m_choicePick.clear();
            m_independentPicker.SetPicked(std::string());
        }
        // Has to follow the clearing above. After a change of table the dependent variable is
        // empty and so is the reference list; for the first table listed, a variable already in
        // the record supplies the alternatives.
        RebuildReferenceList();
        m_dataPrevious = f.dataFileName;
    }
    Refresh();
}

// The path serves both as the dialog's starting name and as the result. Cancelling leaves it
// unchanged and returns false, so callers then skip their table handling.
bool CDiscreteChoice1Dlg::BrowseTable(std::string& path)
{
    FileDialogRequest request;
    request.filter = kTableFilter;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    request.initialName = path;
    std::string chosen;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, chosen))
        return false;
    path = chosen;
    return true;
}

void CDiscreteChoice1Dlg::OnCaseBrowse()
{
    if (BrowseTable(m_fields.caseOtherFile))
        OnCaseFileChanged();
}

void CDiscreteChoice1Dlg::OnAlternativesBrowse()
{
    if (BrowseTable(m_fields.choiceOtherFile))
        OnAlternativesFileChanged();
}

void CDiscreteChoice1Dlg::OnDataBrowse()
{
    if (!BrowseTable(m_fields.dataOtherFile))
        return;
    // Dropped here as well because OnDataFileChanged clears the pick only when the path changes
    // and a table was listed before. Browsing to the same file again therefore also ends the pick.
    m_choicePick.clear();
    OnDataFileChanged();
}

// ---------------------------------------------------------------------------
// Combos

void CDiscreteChoice1Dlg::OnCaseIdChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.caseIdIndex = ComboIndex(*this, IDC_DC_CASE_ID, f.caseIdIndex);
    // With nothing selected the index becomes -1 but the stored name stays. MakeRunSettings takes
    // the name from the index, so such a leftover does not reach the run.
    if (f.caseIdIndex >= 0)
        f.caseIdVariable = EntryText(m_caseFields, f.caseIdIndex);
}

void CDiscreteChoice1Dlg::OnCaseChoiceChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.caseChoiceIndex = ComboIndex(*this, IDC_DC_CASE_CHOICE, f.caseChoiceIndex);
    if (f.caseChoiceIndex >= 0)
        f.caseChoiceVariable = EntryText(m_caseFields, f.caseChoiceIndex);
}

void CDiscreteChoice1Dlg::OnAlternativeIdChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.alternativeIdIndex = ComboIndex(*this, IDC_DC_ALT_ID, f.alternativeIdIndex);
    if (f.alternativeIdIndex >= 0)
        f.alternativeIdVariable = EntryText(m_alternativeFields, f.alternativeIdIndex);
}

void CDiscreteChoice1Dlg::OnUnitChanged()
{
    if (IsWindow())
        m_fields.distanceUnit = static_cast<MeasureUnit>(ComboGetCurSel(IDC_DC_UNIT));
}

void CDiscreteChoice1Dlg::OnReferenceChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.referenceIndex = ComboIndex(*this, IDC_DC_REFERENCE, f.referenceIndex);
    // The range check keeps the earlier alternative when the index does not fit the list, where
    // EntryText would have replaced it by an empty text.
    if (f.referenceIndex >= 0 && f.referenceIndex < static_cast<int>(m_referenceList.size()))
        f.referenceAlternative = m_referenceList[static_cast<size_t>(f.referenceIndex)];
}

void CDiscreteChoice1Dlg::OnModelCaseIdChanged()
{
    CDiscreteChoice1Settings& f = m_fields;
    f.modelCaseIdIndex = ComboIndex(*this, IDC_DC_MODEL_CASEID, f.modelCaseIdIndex);
    if (f.modelCaseIdIndex >= 0)
        f.modelCaseIdVariable = EntryText(m_dataFields, f.modelCaseIdIndex);
}

void CDiscreteChoice1Dlg::OnModelTypeChanged()
{
    // A combo with no selection gives neither 0 nor 1 and leaves the model as it was. The rules
    // are applied in either case, since the reference and the case ID each belong to one of the
    // two models.
    const int type = IsWindow() ? ComboGetCurSel(IDC_DC_MODEL) : static_cast<int>(m_fields.modelType);
    if (type == 0 || type == 1)
        m_fields.modelType = static_cast<ChoiceModel>(type);
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The variable lists

void CDiscreteChoice1Dlg::RebuildReferenceList()
{
    CDiscreteChoice1Settings& f = m_fields;
    // The alternatives come from the dependent variable's column in the data table, so both names
    // are needed; with either missing the list is empty and the index is -1.
    m_referenceList = f.dataFileName.empty() || f.dependentVariable.empty()
        ? std::vector<std::string>()
        : ReferenceAlternativeList(f.dataFileName, f.dependentVariable);
    // A rebuilt list starts at its first alternative whatever was chosen before. A reference index
    // read from a file must therefore be loaded after this has run.
    f.referenceIndex = m_referenceList.empty() ? -1 : 0;
    if (!m_referenceList.empty())
        f.referenceAlternative = m_referenceList.front();
}

void CDiscreteChoice1Dlg::OnChoiceSelected()
{
    // No selection leaves the last pick in place, so "Add" still works after the list has lost its
    // highlight.
    const int selection = IsWindow() ? ListGetCurSel(IDC_DC_CHOICE_LEFT) : -1;
    if (selection >= 0)
        m_choicePick = ListGetText(IDC_DC_CHOICE_LEFT, selection);
}

void CDiscreteChoice1Dlg::OnIndependentSelected()
{
    m_independentPicker.TakeSelection();
}

// Kept apart from OnChoiceAdd so that loading can supply the name through m_choicePick without a
// selection in the list. A new choice replaces the earlier one, and the reference alternatives are
// rebuilt because they depend on it.
void CDiscreteChoice1Dlg::AddChoice()
{
    // One entry at most: the name last picked (none: the list is empty).
    m_fields.dependentVariable = m_choicePick;
    RebuildReferenceList();
    Refresh();
}

void CDiscreteChoice1Dlg::OnChoiceAdd()
{
    OnChoiceSelected();
    AddChoice();
}

void CDiscreteChoice1Dlg::OnChoiceRemove()
{
    m_fields.dependentVariable.clear();
    // Without this, Refresh would highlight the removed name again and the next "Add" could bring
    // it back.
    m_choicePick.clear();
    RebuildReferenceList();
    Refresh();
}

void CDiscreteChoice1Dlg::OnIndependentAdd()
{
    // The current selection is taken over before the add, so the picker works with what the list
    // shows now.
    OnIndependentSelected();
    std::vector<std::string>& chosen = m_fields.independentVariables;
    m_independentPicker.Add(chosen);
    Refresh();
}

void CDiscreteChoice1Dlg::OnIndependentRemove()
{
    std::vector<std::string>& chosen = m_fields.independentVariables;
    m_independentPicker.Remove(chosen);
    Refresh();
}

// ---------------------------------------------------------------------------
// The run boxes and the enabling rules

void CDiscreteChoice1Dlg::OnRunBox()
{
    // Both run boxes enter through here because they switch whole groups of controls. If the
    // controls can't be read, the enabling stays as it was.
    if (ReadControls())
        ApplyEnabling();
}

void CDiscreteChoice1Dlg::OnDataDeclared()
{
    if (GetPageData().primaryXY) {
        // The list has to be refilled with the new position of "Other" before the handlers below
        // read their entries from the combos.
        m_fields.otherIndex = GetPageData().secondaryXY ? 2 : 1;
        Refresh();
    }
    // Each table handler comes before the handlers of its fields, since it loads the names that
    // they look up by index. The run boxes and the model type come last and settle the enabling.
    OnCaseFileChanged();
    OnAlternativesFileChanged();
    OnCaseIdChanged();
    OnCaseChoiceChanged();
    OnAlternativeIdChanged();
    OnDataFileChanged();
    OnRunBox();
    OnModelTypeChanged();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CDiscreteChoice1Dlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder);
}

// Restores the page in stages: the data set's tables, their key fields, the data table, its
// variables, and then the model. A change of table clears the choices made in it, so each group of
// choices is loaded only after its table is listed. A failure of the output selectors ends the
// load before the record is touched.
bool CDiscreteChoice1Dlg::LoadParameters(const std::string& file)
{
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    using S = CDiscreteChoice1Settings;
    const CFieldTable<S>& table = S::Fields();
    S& f = m_fields;
    // The entries are the file's: its "Other" entry (0: a page that never
    // had data saved it) tells what they mean even before the page was
    // first shown. The load's summary names an entry, or a column of the
    // table an entry names, that its list does not hold.
    const std::string otherKey = KeyOfMember(table, &S::otherIndex);
    // The saved position is read into a copy, so that the page's own otherIndex is not overwritten
    // before the value has been checked.
    S read = f;
    LoadFields(*this, file, FieldsOfMembers(table, &S::otherIndex), read);
    int savedOther = read.otherIndex;
    KeepToEntries(*this, otherKey, 0, 2, f.otherIndex, savedOther);
    // A page that already has a position keeps it for the two data set tables. With 0 on the page
    // and 2 in the file it becomes 2; with 1 on the page it stays 1 at this stage.
    if (f.otherIndex == 0 && (savedOther == 1 || savedOther == 2))
        f.otherIndex = savedOther;
    // The file choices of the data set, then their "Other" paths.
    LoadFields(*this, file, FieldsOfMembers(table, &S::createDataset, &S::caseFileEntry, &S::choiceFileEntry), f);
    // The limit follows the list in force: entries 0 to 1 when "Other" is entry 1, otherwise 0 to
    // 2.
    for (auto entry : {&S::caseFileEntry, &S::choiceFileEntry})
        KeepToEntries(*this, KeyOfMember(table, entry), 0, static_cast<int>(GetFileEntries().size()) - 1, 0, f.*entry);
    // The loaded entries must be shown first, because the two handlers take the entry from the
    // combo whenever there is a window.
    Refresh();
    OnCaseFileChanged();
    OnAlternativesFileChanged();
    LoadFields(*this, file, FieldsOfMembers(table, &S::caseOtherFile, &S::choiceOtherFile), f);
    // The first pass ran before the browsed path was loaded. A table chosen as "Other" is
    // therefore listed a second time, now from the path in the file.
    if (f.caseFileEntry == f.otherIndex) {
        Refresh();
        OnCaseFileChanged();
    }
    if (f.choiceFileEntry == f.otherIndex) {
        Refresh();
        OnAlternativesFileChanged();
    }
    // The key fields of the two tables.
    LoadFields(*this, file, FieldsOfMembers(table, &S::caseIdIndex, &S::caseChoiceIndex, &S::alternativeIdIndex), f);
    // The indexes can be checked only now that the field names of both tables are known. The
    // Refresh below then shows them, so that the handlers read back the loaded values.
    KeepToNames(*this, table, &S::caseIdIndex, m_caseFields, f);
    KeepToNames(*this, table, &S::caseChoiceIndex, m_caseFields, f);
    KeepToNames(*this, table, &S::alternativeIdIndex, m_alternativeFields, f);
    Refresh();
    OnCaseIdChanged();
    OnCaseChoiceChanged();
    OnAlternativeIdChanged();
    // The data table: the "Other" entry's index takes only an entry "Other"
    // can be.
    LoadFields(*this, file, FieldsOfMembers(table, &S::estimateModel, &S::dataFileEntry), f);
    // Here the file's position is taken even when the page had its own, so that the data table's
    // entry is understood as it was saved. Values other than 1 and 2 are passed over.
    const int otherIndex = ReadIntParam(file, otherKey, f.otherIndex);
    if (otherIndex == 1 || otherIndex == 2)
        f.otherIndex = otherIndex;
    KeepToEntries(*this, KeyOfMember(table, &S::dataFileEntry), 0, static_cast<int>(GetFileEntries().size()) - 1, 0,
        f.dataFileEntry);
    Refresh();
    OnDataFileChanged();
    // The variables.
    LoadFields(*this, file, FieldsOfMembers(table, &S::dependentVariable), f);
    // AddChoice copies the pick into the record, so without this line it would replace the name
    // just loaded by an older pick.
    m_choicePick = f.dependentVariable;
    AddChoice();
    LoadFields(*this, file, FieldsOfMembers(table, &S::independentVariables), f);
    // The model.
    LoadFields(*this, file,
        FieldsOfMembers(
            table, &S::modelType, &S::referenceValue, &S::referenceIndex, &S::modelCaseIdIndex, &S::distanceUnit),
        f);
    // Model settings are loaded after AddChoice, which sets the reference index back to the first
    // alternative. Loaded earlier, the saved index would be lost.
    KeepToNames(*this, table, &S::modelCaseIdIndex, m_dataFields, f);
    // Shows the loaded indexes before the handlers below read them back from the combos and look
    // up the matching names.
    Refresh();
    OnModelCaseIdChanged();
    OnModelTypeChanged();
    OnReferenceChanged();
    OnRunBox();
    Refresh();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CDiscreteChoice1Dlg::MakeRunSettings(const CRunContext& context)
{
    // The run gets its own copy of the record, so later changes on the page do not reach it. The
    // names and output selections below are set in the copy and leave m_fields as it is.
    auto s = std::make_shared<CDiscreteChoice1Settings>(m_fields);
    // The names are the entries the combos show.
    s->caseIdVariable = EntryText(m_caseFields, s->caseIdIndex);
    s->caseChoiceVariable = EntryText(m_caseFields, s->caseChoiceIndex);
    s->alternativeIdVariable = EntryText(m_alternativeFields, s->alternativeIdIndex);
    s->modelCaseIdVariable = EntryText(m_dataFields, s->modelCaseIdIndex);
    // The reference differs from the names above: with an index outside the list, the alternative
    // stored in the record is kept.
    if (s->referenceIndex >= 0 && s->referenceIndex < static_cast<int>(m_referenceList.size()))
        s->referenceAlternative = m_referenceList[static_cast<size_t>(s->referenceIndex)];
    s->datasetOutput = m_selectors.Selection(DATASET, context);
    s->resultOutput = m_selectors.Selection(RESULT, context);
    s->coefficientOutput = m_selectors.Selection(COEFFICIENTS, context);
    return s;
}

// Describes the page without making one. The create function builds a new page for the owner it is
// given and passes ownership to the caller, while the routine rows are fetched at once.
CPageRegistration CDiscreteChoice1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = kTemplateId;
    page.create = [](CPageOwner* owner) { return std::make_unique<CDiscreteChoice1Dlg>(owner); };
    page.rows = DiscreteChoice1Rows();
    return page;
}
