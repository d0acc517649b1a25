/*
 * Lets the user predict from a saved discrete choice coefficient table: picks a data table,
 * matches its fields to the predictors and fills the settings of the run. Handlers put each change
 * into the record m_fields, and Refresh then redraws the lists and controls from it. The choice
 * variable and case ID are kept as positions in m_dataFields, so the field names have to be listed
 * before those indexes are checked or turned into names. The coefficient table supplies the
 * predictors and model type, and is read again when the run settings are made.
 */
#include "routines/regression/page/DiscreteChoice2Dlg.h"

#include <algorithm>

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
#include "routines/regression/page/PredictionPageRules.h"

namespace {
// Captions and patterns alternate between single bars and a double bar ends the list, the form MFC
// file dialogs take.
const char* const kDbaseFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
// An entry's position is cast to ChoiceModel in OnModelTypeChanged, and the coefficient table's
// modelType uses the same numbers, 0 for conditional and 1 for multinomial. The order cannot be
// changed here alone.
const char* const kModelTypes[] = {"Conditional", "Multinomial", nullptr};

const CSelectorSpec kSelectors[CDiscreteChoice2Dlg::SELECTOR_COUNT] = {
    {CDiscreteChoice2Settings::kPredictionOutputPrefix, "Save predicted values", OUTPUT_DBF, IDC_DP_SAVE},
};
// Save and Load both take this order, so the selectors are read back in the sequence they were
// written.
const int kSelectorOrder[] = {CDiscreteChoice2Dlg::PREDICTION};

void RegisterDiscreteChoice2Template()
{
    // Each BeginRow or BeginColumn needs its own End; a missing one would nest the rows that
    // follow inside the open one.
    RegisterPageTemplate(CDiscreteChoice2Dlg::kTemplateId, [](CTemplateBuilder& b) {
        b.BeginRow();
        b.Check(IDC_DP_PREDICT, "Make prediction");
        b.Spacing(16);
        b.Label("Data file:");
        b.Combo(IDC_DP_DATAFILE);
        b.Edit(IDC_DP_DATA_OTHER);
        b.Button(IDC_DP_DATA_BROWSE, "Browse");
        b.End();
        b.BeginRow();
        b.Label("Saved coefficients file:");
        b.Edit(IDC_DP_COEFF_FILE);
        b.Button(IDC_DP_COEFF_BROWSE, "Browse");
        b.Label("( from Discrete choice I routine)");
        b.End();
        b.BeginRow();
        LayoutCaptionedList(b, "Available variables:", IDC_DP_AVAILABLE);
        LayoutPickerButtons(b, IDC_DP_ADD, IDC_DP_REMOVE);
        LayoutCaptionedList(b, "Matching:", IDC_DP_MATCHING);
        LayoutCaptionedList(b, "Independent predictors:", IDC_DP_PREDICTORS);
        b.End();
        // With four cells to a row, two pairs of label and control share a row: ten cells make
        // three rows, the last holding the case ID pair alone.
        b.Grid(4,
            {ctl::Label("Type of discrete choice model:"), ctl::Combo(IDC_DP_MODEL),
                ctl::Label("Number of alternatives:"), ctl::Edit(IDC_DP_CHOICENUM), ctl::Label("Choice variable:"),
                ctl::Combo(IDC_DP_CHOICEVAR), ctl::Label("Reference alternative:"), ctl::Edit(IDC_DP_REFERENCE),
                ctl::Label("Case ID:"), ctl::Combo(IDC_DP_CASEID)});
        b.BeginRow();
        LayoutCaptionedList(b, "Alternative values:", IDC_DP_ALTVALUES);
        // This column nests in the row of the two lists. The stretches above and below the buttons
        // keep them at mid-height; the first End closes the column, the one after the saved values
        // closes the row.
        b.BeginColumn();
        b.Stretch();
        b.Button(IDC_DP_UP, "Up");
        b.Button(IDC_DP_DOWN, "Down");
        b.Stretch();
        b.End();
        LayoutCaptionedList(b, "Saved coefficient values:", IDC_DP_SAVED);
        b.End();
        b.Row({ctl::Button(IDC_DP_SAVE, "Save predicted values")});
    });
}



} // namespace

const char* const CDiscreteChoice2Dlg::kCaption = "Discrete Choice II";

// The page waits for the primary input's X and Y; the prediction's controls
// for "Make prediction", the alternatives for a multinomial model, the
// browsed table's for "Other" and "Remove" for a matched variable. The
// number of alternatives and the reference are read from the coefficient
// table only.
CRecordPage<CDiscreteChoice2Settings>::Rules CDiscreteChoice2Dlg::EnablingRules()
{
    using S = CDiscreteChoice2Settings;
    Rules rules = PredictionRules<S>(IDC_DP_PREDICT, IDC_DP_REMOVE,
        {IDC_DP_DATAFILE, IDC_DP_AVAILABLE, IDC_DP_MATCHING, IDC_DP_ADD, IDC_DP_MODEL, IDC_DP_SAVE, IDC_DP_COEFF_FILE,
            IDC_DP_COEFF_BROWSE, IDC_DP_PREDICTORS, IDC_DP_UP, IDC_DP_DOWN, IDC_DP_CASEID});
    // The rule looks at the record's model type, not at the combo, so a handler has to store the
    // new type before it calls ApplyEnabling.
    for (int id : {IDC_DP_CHOICEVAR, IDC_DP_ALTVALUES, IDC_DP_SAVED})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData& d) {
            return PredictionActive(s, d) && s.modelType == ChoiceModel::Multinomial;
        }));
    // "Other" has no fixed position: entry 1 is "Other" when otherIndex is 1, but "Secondary" when
    // it is 2. Hence the comparison with otherIndex instead of a constant.
    for (int id : {IDC_DP_DATA_OTHER, IDC_DP_DATA_BROWSE})
        rules.push_back(EnableWhen<S>(id,
            [](const S& s, const CPageData& d) { return PredictionActive(s, d) && s.dataFileEntry == s.otherIndex; }));
    for (int id : {IDC_DP_CHOICENUM, IDC_DP_REFERENCE})
        rules.push_back(EnableWhen<S>(id, [](const S&, const CPageData&) { return false; }));
    return rules;
}

CDiscreteChoice2Dlg::CDiscreteChoice2Dlg(CPageOwner* owner)
    : CRecordPage(kTemplateId, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    // A save writes the record as the handlers keep it.
    m_saveTakesControls = false;
    // The base constructor has already run with kTemplateId at this point, so the layout has to be
    // registered here, before the window is created from it.
    RegisterDiscreteChoice2Template();
    // The check box has no handler of its own below; a click on it only has to run the enabling
    // rules again.
    ReapplyOn(IDC_DP_PREDICT);
    MapCommand(IDC_DP_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_DP_DATA_BROWSE, BN_CLICKED, [this] { OnDataBrowse(); });
    MapCommand(IDC_DP_COEFF_BROWSE, BN_CLICKED, [this] { OnCoefficientBrowse(); });
    MapCommand(IDC_DP_CHOICEVAR, CBN_SELCHANGE, [this] { OnChoiceVariableChanged(); });
    MapCommand(IDC_DP_CASEID, CBN_SELCHANGE, [this] { OnCaseIdChanged(); });
    MapCommand(IDC_DP_MODEL, CBN_SELCHANGE, [this] { OnModelTypeChanged(); });
    MapCommand(IDC_DP_AVAILABLE, LBN_SELCHANGE, [this] { OnAvailableSelected(); });
    MapCommand(IDC_DP_ADD, BN_CLICKED, [this] { OnAdd(); });
    MapCommand(IDC_DP_REMOVE, BN_CLICKED, [this] { OnRemove(); });
    MapCommand(IDC_DP_UP, BN_CLICKED, [this] { OnUp(); });
    MapCommand(IDC_DP_DOWN, BN_CLICKED, [this] { OnDown(); });
}

CDiscreteChoice2Dlg::~CDiscreteChoice2Dlg() = default;

std::string CDiscreteChoice2Dlg::GetPredictor(int i) const
{
    return EntryText(m_fields.parameters, i);
}

// These names are the user's picks from the data table, while those of GetPredictor come from the
// coefficient table. The two lists are filled independently and can differ in length.
std::string CDiscreteChoice2Dlg::GetMatchingVariable(int i) const
{
    return EntryText(m_fields.independentVariables, i);
}

std::vector<std::string> CDiscreteChoice2Dlg::GetFileEntries() const
{
    // The position of "Other" in the returned list has to agree with otherIndex. Any value but 2,
    // including 0, gives the short list with "Other" at position 1.
    if (m_fields.otherIndex == 2)
        return {"Primary", "Secondary", "Other"};
    return {"Primary", "Other"};
}

bool CDiscreteChoice2Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Everything but the coefficient table's "Browse" waits for the enabling rules.
    for (int id : GetControlIds())
        EnableItem(id, id == IDC_DP_COEFF_BROWSE);
    // The model types are fixed, so their combo is filled once here. Refresh fills the lists that
    // depend on the tables and ends with ApplyEnabling, which then decides the states set above.
    FillCombo(IDC_DP_MODEL, kModelTypes, 0);
    Refresh();
    return true;
}

void CDiscreteChoice2Dlg::DoDataExchange(CDataExchange* dx)
{
    using S = CDiscreteChoice2Settings;
    // The combos of names whose table is not listed yet keep their indexes.
    const std::pair<int, int S::*> names[] = {{IDC_DP_CHOICEVAR, &S::choiceVariableIndex}, {IDC_DP_CASEID, &S::caseIdIndex}};
    // Copied before the base exchange, which may overwrite both indexes from combos that are still
    // empty. An index of 3 loaded from a file thus survives until the table's fields are listed.
    const S before = m_fields;
    CRecordPage::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate)
        for (const auto& [id, member] : names)
            m_fields.*member = ComboIndex(*this, id, before.*member);
}

// Without a window the record stands as it is and counts as read. The result is false only when
// the exchange itself fails, and callers then leave the enabling alone.
bool CDiscreteChoice2Dlg::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

void CDiscreteChoice2Dlg::OnHidePage()
{
    // Text typed into the path boxes has no handler here, and a save does not take the controls,
    // so it is brought into the record when the page is left.
    ReadControls();
}

void CDiscreteChoice2Dlg::Refresh()
{
    // The page can be loaded and changed before it has a window; the record and the working lists
    // then hold the state until OnInitDialog draws it.
    if (!IsWindow())
        return;
    const CDiscreteChoice2Settings& f = m_fields;
    FillCombo(IDC_DP_DATAFILE, GetFileEntries(), f.dataFileEntry);
    // Both combos keep the table's field order, because their selections are stored as positions
    // in m_dataFields. Sorting them would make a stored index name another field.
    FillCombo(IDC_DP_CHOICEVAR, m_dataFields, f.choiceVariableIndex);
    FillCombo(IDC_DP_CASEID, m_dataFields, f.caseIdIndex);
    // The available list is a sorted copy and is tracked by name. With the fields ZONE and AGE it
    // shows AGE first, while the combos still have ZONE at 0.
    const std::vector<std::string> candidates = SortedIgnoringCase(m_dataFields);
    const auto pick = std::find(candidates.begin(), candidates.end(), m_availablePicker.Picked());
    // The name is held aside while the list is refilled and handed back afterwards, so the pick
    // outlasts the refill even when its position has changed.
    const std::string availablePick = m_availablePicker.Picked();
    FillList(IDC_DP_AVAILABLE, candidates,
        pick == candidates.end() ? -1 : static_cast<int>(pick - candidates.begin()));
    m_availablePicker.SetPicked(availablePick);
    FillList(IDC_DP_MATCHING, f.independentVariables);
    FillList(IDC_DP_PREDICTORS, f.parameters);
    // Read before the list is refilled. The selection is kept by position if it still exists:
    // position 4 stays in a list of five values but becomes -1 in a list of three.
    const int altSelection = ListGetCurSel(IDC_DP_ALTVALUES);
    FillList(IDC_DP_ALTVALUES, m_alternativeValues,
        altSelection < static_cast<int>(m_alternativeValues.size()) ? altSelection : -1);
    FillList(IDC_DP_SAVED, m_savedValues);
    // This has to follow the filling of the combos, which need their entries before one can be
    // selected. It also writes the record over the controls, so a handler must store its change
    // before calling Refresh.
    UpdateData(false);
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The coefficient table

void CDiscreteChoice2Dlg::ReadCoefficientFile(const std::string& path)
{
    CDiscreteChoice2Settings& f = m_fields;
    // Emptied before the table is opened, so that a table that cannot be read leaves no predictors
    // or coefficient values of an earlier one.
    f.parameters.clear();
    m_savedValues.clear();
    const CCoefficientTableHead head = ReadCoefficientTableHead(path);
    if (!head.opened) {
        // No table yet (a calibration of this run will write it): the model
        // type, the choice variable and the number of alternatives stay as
        // given until the table can be read.
        Refresh();
        return;
    }
    if (head.modelType == 0) {
        // A conditional model (or no table): no alternatives to line up.
        f.modelType = ChoiceModel::Conditional;
        f.choiceVariableIndex = -1;
        OnChoiceVariableChanged();
        f.parameters = head.parameters;
    } else if (head.modelType == 1) {
        f.modelType = ChoiceModel::Multinomial;
        f.referenceAlternative = head.reference;
        // The reference goes first, followed by the table's other choices: reference "bus" with
        // choices "car" and "rail" is listed as bus, car, rail.
        m_savedValues.push_back(head.reference);
        m_savedValues.insert(m_savedValues.end(), head.choices.begin(), head.choices.end());
        f.parameters = head.parameters;
    }
    // Taken from any table that opens. If its model type is neither 0 nor 1, the page keeps its
    // former type and the predictors stay empty.
    f.choiceNum = head.choiceNum;
    Refresh();
}

void CDiscreteChoice2Dlg::OnCoefficientBrowse()
{
    FileDialogRequest request;
    request.filter = kDbaseFilter;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    request.initialName = m_fields.paramFileName;
    std::string path;
    // Cancelling leaves the path, the predictors and the saved values as they were.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    // The path is stored before the table is read and is kept even if it cannot be opened, since a
    // later calibration may write that table.
    m_fields.paramFileName = path;
    ReadCoefficientFile(path);
}

// ---------------------------------------------------------------------------
// The data table

void CDiscreteChoice2Dlg::ClearDataLists()
{
    // Indexes, names and matched variables all refer to the fields of one table and so go
    // together. The table's path and m_dataPrevious are left to the caller, as is the redrawing.
    CDiscreteChoice2Settings& f = m_fields;
    m_dataFields.clear();
    m_alternativeValues.clear();
    m_availablePicker.SetPicked(std::string());
    f.choiceVariableIndex = -1;
    f.choiceVariable.clear();
    f.caseIdIndex = -1;
    f.caseIdVariable.clear();
    f.independentVariables.clear();
}

void CDiscreteChoice2Dlg::OnDataFileChanged()
{
    CDiscreteChoice2Settings& f = m_fields;
    int entry = IsWindow() ? ComboGetCurSel(IDC_DP_DATAFILE) : f.dataFileEntry;
    // No selection, or an entry beyond the present list, falls back to "Primary". Entry 2 does so
    // when only "Primary" and "Other" are offered.
    if (entry < 0 || entry >= static_cast<int>(GetFileEntries().size()))
        entry = 0;
    f.dataFileEntry = entry;
    const ChoiceTableSource source = CDiscreteChoice1Settings::SourceOfEntry(entry, f.otherIndex);
    if (source == ChoiceTableSource::Other) {
        // The table comes with "Browse".
        ClearDataLists();
        f.dataFileName = f.dataOtherFile;
        m_dataPrevious = f.dataFileName;
        Refresh();
        return;
    }
    // Going to an input file set drops the browsed path; coming back to "Other" starts without a
    // table.
    f.dataOtherFile.clear();
    std::string path;
    // The table is the file that holds the X variable of the chosen input set. Without an owner
    // the path stays empty and is treated as no table.
    if (GetOwner())
        path = GetOwner()
                   ->GetInputVariableSource(
                       source == ChoiceTableSource::Primary ? INPUT_PRIMARY : INPUT_SECONDARY, VAR_X)
                   .file;
    f.dataFileName = path;
    // Only a different path clears the choices. When primary and secondary X come from the same
    // file, switching between them keeps the matched variables and indexes.
    if (path != m_dataPrevious) {
        ClearDataLists();
        if (!path.empty())
            m_dataFields = CDbfFile::ReadFieldNames(path);
    }
    m_dataPrevious = path;
    Refresh();
}

void CDiscreteChoice2Dlg::LoadDataFields()
{
    CDiscreteChoice2Settings& f = m_fields;
    // With no browsed table there is nothing to list, and the page is left as it is.
    if (f.dataOtherFile.empty())
        return;
    // Matched variables and indexes are not cleared here, unlike in OnDataFileChanged, so a reload
    // of the same table keeps them. A caller that brings another table has to call ClearDataLists
    // first.
    m_dataFields = CDbfFile::ReadFieldNames(f.dataOtherFile);
    m_availablePicker.SetPicked(std::string());
    f.dataFileName = f.dataOtherFile;
    m_dataPrevious = f.dataFileName;
    Refresh();
}

void CDiscreteChoice2Dlg::RefreshDataFile()
{
    // Needed first: OnDataFileChanged takes the entry from the combo, which has to show the
    // record's entry by then, or an old selection would overwrite it.
    Refresh();
    // "Other" goes straight to LoadDataFields because OnDataFileChanged would clear its lists and
    // wait for "Browse".
    if (CDiscreteChoice1Settings::SourceOfEntry(m_fields.dataFileEntry, m_fields.otherIndex) == ChoiceTableSource::Other)
        LoadDataFields();
    else
        OnDataFileChanged();
}

void CDiscreteChoice2Dlg::OnDataBrowse()
{
    FileDialogRequest request;
    request.filter = kDbaseFilter;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    request.initialName = m_fields.dataOtherFile;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_fields.dataOtherFile = path;
    // Another table: the matched names and the choices of the one before go.
    ClearDataLists();
    LoadDataFields();
}

// ---------------------------------------------------------------------------
// Choices and lists

void CDiscreteChoice2Dlg::OnChoiceVariableChanged()
{
    CDiscreteChoice2Settings& f = m_fields;
    f.choiceVariableIndex = ComboIndex(*this, IDC_DP_CHOICEVAR, f.choiceVariableIndex);
    // The values are collected afresh on each call, so an order made with "Up" and "Down" lasts
    // only until this runs again, be it for a new variable or newly declared data.
    m_alternativeValues.clear();
    f.choiceVariable = EntryText(m_dataFields, f.choiceVariableIndex);
    // Without a variable or a table the list of alternatives stays empty.
    if (!f.choiceVariable.empty() && !f.dataFileName.empty())
        DistinctFieldTexts(f.dataFileName, f.choiceVariable, m_alternativeValues);
    if (IsWindow())
        FillList(IDC_DP_ALTVALUES, m_alternativeValues);
}

void CDiscreteChoice2Dlg::OnCaseIdChanged()
{
    CDiscreteChoice2Settings& f = m_fields;
    f.caseIdIndex = ComboIndex(*this, IDC_DP_CASEID, f.caseIdIndex);
    // With no selection the last name stays in the record. The run does not depend on it, as
    // MakeRunSettings derives the name from the index again.
    if (f.caseIdIndex >= 0)
        f.caseIdVariable = EntryText(m_dataFields, f.caseIdIndex);
}

void CDiscreteChoice2Dlg::OnModelTypeChanged()
{
    CDiscreteChoice2Settings& f = m_fields;
    const int type = IsWindow() ? ComboGetCurSel(IDC_DP_MODEL) : static_cast<int>(f.modelType);
    // A combo with no selection gives -1, which leaves the model type unchanged.
    if (type == 0 || type == 1)
        f.modelType = static_cast<ChoiceModel>(type);
    if (f.modelType == ChoiceModel::Conditional) {
        // A conditional model has no choice variable here. The combo is cleared along with the
        // record because OnChoiceVariableChanged reads the combo and would otherwise bring the old
        // index back.
        f.choiceVariableIndex = -1;
        if (IsWindow())
            ComboSetCurSel(IDC_DP_CHOICEVAR, -1);
        OnChoiceVariableChanged();
    }
    ApplyEnabling();
}

void CDiscreteChoice2Dlg::OnAvailableSelected()
{
    m_availablePicker.TakeSelection();
}

void CDiscreteChoice2Dlg::OnAdd()
{
    // The selection is taken again so that the button works on what the list shows at this moment.
    OnAvailableSelected();
    std::vector<std::string>& matched = m_fields.independentVariables;
    m_availablePicker.Add(matched);
    Refresh();
}

void CDiscreteChoice2Dlg::OnRemove()
{
    std::vector<std::string>& matched = m_fields.independentVariables;
    m_availablePicker.Remove(matched);
    Refresh();
}

void CDiscreteChoice2Dlg::OnUp()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_DP_ALTVALUES) : -1;
    // The first value has nothing above it, and without a window or selection the index is -1; in
    // each case nothing moves.
    if (selection < 1 || selection >= static_cast<int>(m_alternativeValues.size()))
        return;
    std::swap(m_alternativeValues[static_cast<size_t>(selection)], m_alternativeValues[static_cast<size_t>(selection - 1)]);
    // The selection follows the moved value: with A, B, C and C selected the list becomes A, C, B
    // with position 1 selected, so pressing again carries C on to the top.
    FillList(IDC_DP_ALTVALUES, m_alternativeValues, selection - 1);
}

void CDiscreteChoice2Dlg::OnDown()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_DP_ALTVALUES) : -1;
    // The last value cannot move down. In an empty list or with no selection one of the two tests
    // also ends the call.
    if (selection < 0 || selection + 1 >= static_cast<int>(m_alternativeValues.size()))
        return;
    std::swap(m_alternativeValues[static_cast<size_t>(selection)], m_alternativeValues[static_cast<size_t>(selection + 1)]);
    FillList(IDC_DP_ALTVALUES, m_alternativeValues, selection + 1);
}

void CDiscreteChoice2Dlg::OnDataDeclared()
{
    // Set before the refresh, which builds the file list and finds the table's source by it. Until
    // the primary X and Y are declared, a loaded index stays in force.
    if (GetPageData().primaryXY)
        m_fields.otherIndex = GetPageData().secondaryXY ? 2 : 1;
    RefreshDataFile();
    if (ReadControls())
        ApplyEnabling();
    // Comes last because it needs the field names and the data file that RefreshDataFile has just
    // settled.
    OnChoiceVariableChanged();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CDiscreteChoice2Dlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder);
}

bool CDiscreteChoice2Dlg::LoadParameters(const std::string& file)
{
    // A failure here ends the load before any field of the record has changed.
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    using S = CDiscreteChoice2Settings;
    const CFieldTable<S>& table = S::Fields();
    S& f = m_fields;
    LoadFields(*this, file,
        FieldsOfMembers(table, &S::makePrediction, &S::dataFileEntry, &S::dataOtherFile, &S::choiceVariableIndex,
            &S::choiceNum, &S::caseIdIndex, &S::referenceAlternative),
        f);
    // The "Other" entry's index (0: a page that never had data saved it),
    // the data file's entry and the columns of its table; the load's
    // summary names an index its list does not hold.
    S read = f;
    // Read into a copy so that the page's own index stays at hand as the replacement for a bad
    // one.
    LoadFields(*this, file, FieldsOfMembers(table, &S::otherIndex), read);
    int otherIndex = read.otherIndex;
    // A value of 5 is outside 0 to 2 and gives way to the page's index. A 0 passes this check but
    // is not taken over below, so the page's index stays then too.
    KeepToEntries(*this, KeyOfMember(table, &S::otherIndex), 0, 2, f.otherIndex, otherIndex);
    if (otherIndex == 1 || otherIndex == 2)
        f.otherIndex = otherIndex;
    // Has to follow the "Other" index, which sets the length of the list: with index 1 there are
    // two entries, so a saved entry of 2 falls back to 0.
    KeepToEntries(*this, KeyOfMember(table, &S::dataFileEntry), 0, static_cast<int>(GetFileEntries().size()) - 1, 0,
        f.dataFileEntry);
    // Both indexes are set aside because RefreshDataFile resets them to -1 when the table differs
    // from the one listed before.
    const int choiceIndex = f.choiceVariableIndex;
    const int caseIndex = f.caseIdIndex;
    RefreshDataFile();
    // A new table clears the choices; the file's indexes hold for it.
    f.caseIdIndex = caseIndex;
    KeepToNames(*this, table, &S::caseIdIndex, m_dataFields, f);
    // OnCaseIdChanged reads the combo, so the checked index has to be shown there first.
    Refresh();
    OnCaseIdChanged();
    f.choiceVariableIndex = ReadIntParam(file, KeyOfMember(table, &S::choiceVariableIndex), choiceIndex);
    KeepToNames(*this, table, &S::choiceVariableIndex, m_dataFields, f);
    Refresh();
    // Loaded only now, since the table refresh above may clear the matched variables.
    LoadFields(*this, file, FieldsOfMembers(table, &S::independentVariables), f);
    LoadFields(*this, file, FieldsOfMembers(table, &S::modelType, &S::paramFileName), f);
    // The table's model type, number of alternatives and reference replace those read.
    ReadCoefficientFile(f.paramFileName);
    Refresh();
    if (ReadControls())
        ApplyEnabling();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CDiscreteChoice2Dlg::MakeRunSettings(const CRunContext& context)
{
    // The run gets its own copy, so later changes on the page do not reach it, and the values
    // replaced below do not alter what the page shows.
    auto s = std::make_shared<CDiscreteChoice2Settings>(m_fields);
    // Names are derived from the indexes here because a load can set an index without setting the
    // name that goes with it.
    s->choiceVariable = EntryText(m_dataFields, s->choiceVariableIndex);
    s->caseIdVariable = EntryText(m_dataFields, s->caseIdIndex);
    // A calibration of this run or one since the load may have written the table anew.
    if (s->makePrediction) {
        const CCoefficientTableHead head = ReadCoefficientTableHead(s->paramFileName);
        // If the table cannot be opened or holds another model type, the values copied from the
        // page are used.
        if (head.opened && (head.modelType == 0 || head.modelType == 1)) {
            s->modelType = static_cast<ChoiceModel>(head.modelType);
            s->choiceNum = head.choiceNum;
            s->parameters = head.parameters;
        }
    }
    s->predictionOutput = m_selectors.Selection(PREDICTION, context);
    return s;
}

CPageRegistration CDiscreteChoice2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = kTemplateId;
    // No page is built here. The registration holds a factory, and its caller becomes the owner of
    // the page it returns.
    page.create = [](CPageOwner* owner) { return std::make_unique<CDiscreteChoice2Dlg>(owner); };
    page.rows = DiscreteChoice2Rows();
    return page;
}
