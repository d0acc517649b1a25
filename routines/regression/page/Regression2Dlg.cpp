/*
 * Keeps one settings record in step with the page's controls and gives the run a copy of it.
 * Handlers change m_fields and then call Refresh, which fills the lists, sends the record to the
 * controls and applies the enabling rules; ReadControls goes the opposite way. A choice of data
 * table passes through OnDataFileChanged to ListTable, which reads the field names.
 * OnDataFileChanged takes its index from the list on screen, so code that has altered the index in
 * the record must call Refresh before it.
 */
#include "routines/regression/page/Regression2Dlg.h"

#include <algorithm>

#include "app/shell/FieldExchange.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/page/RegressionFieldListPage.h"
#include "routines/regression/page/PredictionPageRules.h"

namespace {
const char* const kDbaseFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
const char* const kOtherFilter =
    "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
// A name's position is the number of its model type: OnInitDialog selects the entry by the value
// of modelType and LoadParameters admits 0 to 3, so a change to this list must go with both.
const char* const kModelTypes[] = {"Poisson", "Normal(OLS)", "Binomial Probit", "Binomial Logit (logistic)", nullptr};

const CSelectorSpec kSelectors[CRegression2Dlg::SELECTOR_COUNT] = {
    {CRegression2Settings::kPredictionOutputPrefix, "Save predicted values", OUTPUT_DBF, IDC_R2_SAVE},
};
// SaveFirst and LoadParameters both pass this order, so the selectors are read back in the
// sequence in which they were written.
const int kSelectorOrder[] = {CRegression2Dlg::PREDICTION};

void RegisterRegression2Template()
{
    RegisterPageTemplate(CRegression2Dlg::kTemplateId, [](CTemplateBuilder& b) {
        b.BeginRow();
        b.Check(IDC_R2_PREDICT, "Make prediction");
        b.Spacing(16);
        b.Label("Data file:");
        b.Combo(IDC_R2_DATAFILE);
        b.Edit(IDC_R2_OTHER_FILE);
        b.Button(IDC_R2_OTHER_BROWSE, "Browse");
        b.End();
        b.BeginRow();
        LayoutCaptionedList(b, "Data file fields:", IDC_R2_FIELDS);
        LayoutPickerButtons(b, IDC_R2_ADD, IDC_R2_REMOVE);
        LayoutCaptionedList(b, "Independent variables:", IDC_R2_INDEPENDENT);
        LayoutCaptionedList(b, "Matching parameters:", IDC_R2_MATCHING);
        b.End();
        b.BeginRow();
        b.Label("Saved coefficients file:");
        b.Edit(IDC_R2_COEFF_FILE);
        b.Button(IDC_R2_COEFF_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Label("Type of regression model:"), ctl::Combo(IDC_R2_MODEL)});
        b.BeginRow();
        b.Check(IDC_R2_USE_PHI, "Use Phi coefficients");
        b.Edit(IDC_R2_PHI_FILE);
        b.Button(IDC_R2_PHI_BROWSE, "Browse");
        b.Label("( from Regression I routine)");
        b.End();
        b.Row({ctl::Button(IDC_R2_SAVE, "Save predicted values")});
    });
}

} // namespace

const char* const CRegression2Dlg::kCaption = "Regression II";

// The page waits for the primary input's X and Y; the prediction's controls
// for "Make prediction", the browsed table's for "Other", "Remove" for a
// chosen variable, and the Phi table for its box.
CRecordPage<CRegression2Settings>::Rules CRegression2Dlg::EnablingRules()
{
    using S = CRegression2Settings;
    Rules rules = PredictionRules<S>(IDC_R2_PREDICT, IDC_R2_REMOVE,
        {IDC_R2_DATAFILE, IDC_R2_FIELDS, IDC_R2_INDEPENDENT, IDC_R2_ADD, IDC_R2_MODEL, IDC_R2_SAVE, IDC_R2_COEFF_BROWSE,
            IDC_R2_COEFF_FILE, IDC_R2_MATCHING, IDC_R2_USE_PHI});
    // The browsed file's name and button need an active prediction and the "Other" entry together,
    // so choosing "Primary" disables them even while the prediction box is ticked.
    for (int id : {IDC_R2_OTHER_FILE, IDC_R2_OTHER_BROWSE})
        rules.push_back(EnableWhen<S>(
            id, [](const S& s, const CPageData& d) { return PredictionActive(s, d) && s.IsOtherChosen(); }));
    for (int id : {IDC_R2_PHI_FILE, IDC_R2_PHI_BROWSE})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData& d) { return s.usePhi && d.primaryXY; }));
    return rules;
}

CRegression2Dlg::CRegression2Dlg(CPageOwner* owner)
    : CRecordPage(kTemplateId, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    RegisterRegression2Template();
    // A click on this box, or on the Phi box below, changes no table or list, so running the
    // enabling rules again is enough.
    ReapplyOn(IDC_R2_PREDICT);
    MapCommand(IDC_R2_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_R2_FIELDS, LBN_SELCHANGE, [this] { OnDataFieldSelected(); });
    MapCommand(IDC_R2_ADD, BN_CLICKED, [this] { OnAddVariable(); });
    MapCommand(IDC_R2_REMOVE, BN_CLICKED, [this] { OnRemoveVariable(); });
    MapCommand(IDC_R2_COEFF_BROWSE, BN_CLICKED, [this] { OnBrowseCoefficients(); });
    MapCommand(IDC_R2_PHI_BROWSE, BN_CLICKED, [this] { OnBrowsePhiFile(); });
    MapCommand(IDC_R2_OTHER_BROWSE, BN_CLICKED, [this] { OnBrowseOtherFile(); });
    ReapplyOn(IDC_R2_USE_PHI);
    // "Save predicted values" opens the output selector (CPageSelectors).
}

CRegression2Dlg::~CRegression2Dlg() = default;

std::vector<std::string> CRegression2Dlg::GetFileEntries() const
{
    // The same index has two meanings: 1 is "Secondary" in the list of three and "Other" in the
    // list of two. A fileCount of 0, before inputs are declared, also gives the short list.
    if (m_fields.fileCount == 2)
        return {"Primary", "Secondary", "Other"};
    return {"Primary", "Other"};
}

bool CRegression2Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Controls start disabled, and the ApplyEnabling at the end of Refresh then decides by the
    // rules.
    for (int id : GetControlIds())
        EnableItem(id, false);
    // The model names are fixed, so this list is filled once here and Refresh leaves its entries
    // alone.
    FillCombo(IDC_R2_MODEL, kModelTypes, static_cast<int>(m_fields.modelType));
    Refresh();
    return true;
}

bool CRegression2Dlg::ReadControls()
{
    // Without a window the record already holds the values, which counts as success; false means
    // that the exchange from the controls failed.
    return !IsWindow() || UpdateData(true);
}

void CRegression2Dlg::OnHidePage()
{
    ReadControls();
}

void CRegression2Dlg::Refresh()
{
    if (!IsWindow())
        return;
    const CRegression2Settings& f = m_fields;
    FillCombo(IDC_R2_DATAFILE, GetFileEntries(), f.dataFileIndex);
    // The picked name is looked up in the current table to select its line again: with fields ID,
    // X, POP and "POP" picked the index is 2, and a name not in the table gives -1. The name
    // itself is copied before the list is refilled and put back afterwards, so a refill can't lose
    // it.
    const auto pick = std::find(m_dataFields.begin(), m_dataFields.end(), m_fieldPicker.Picked());
    const std::string fieldPick = m_fieldPicker.Picked();
    FillList(IDC_R2_FIELDS, m_dataFields,
        pick == m_dataFields.end() ? -1 : static_cast<int>(pick - m_dataFields.begin()));
    m_fieldPicker.SetPicked(fieldPick);
    FillList(IDC_R2_INDEPENDENT, f.independentVariables);
    FillList(IDC_R2_MATCHING, f.parameters);
    UpdateData(false);
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The data table

void CRegression2Dlg::ListTable(const std::string& path)
{
    CRegression2Settings& f = m_fields;
    f.dataFileName = path;
    // Paths are compared as exact text. The same path keeps the fields and the chosen variables,
    // which is why this can be called again after each declaration or load; another path drops
    // both, since the chosen names belong to the old table. An empty path leaves the field list
    // empty.
    if (path != m_dataPrevious) {
        m_dataFields.clear();
        m_fieldPicker.SetPicked(std::string());
        f.independentVariables.clear();
        // Read-only: listing fields never changes the table.
        if (!path.empty())
            m_dataFields = CDbfFile::ReadFieldNames(path);
    }
    m_dataPrevious = path;
}

void CRegression2Dlg::OnDataFileChanged()
{
    CRegression2Settings& f = m_fields;
    // The list on screen decides when it has entries; otherwise the record's index stands in, so
    // the method also works without a window.
    int entry = IsWindow() && ComboGetCount(IDC_R2_DATAFILE) > 0 ? ComboGetCurSel(IDC_R2_DATAFILE) : f.dataFileIndex;
    if (entry < 0) {
        // Nothing chosen yet: no table.
        Refresh();
        return;
    }
    // An index past the end of the current list falls back to the primary file.
    if (entry >= static_cast<int>(GetFileEntries().size()))
        entry = 0;
    f.dataFileIndex = entry;
    if (f.IsOtherChosen()) {
        // The browsed table (none until one is browsed or loaded) stays.
        ListTable(TrimWhitespace(f.otherFile));
    } else {
        // Leaving "Other" forgets the browsed path, so a later return to it starts with no table
        // until one is browsed.
        f.otherFile.clear();
        std::string path;
        // The table is the file that supplies the input's X variable; without an owner the path
        // stays empty and no table is listed.
        if (GetOwner())
            path = GetOwner()->GetInputVariableSource(entry == 0 ? INPUT_PRIMARY : INPUT_SECONDARY, VAR_X).file;
        ListTable(path);
    }
    Refresh();
}

void CRegression2Dlg::OnBrowseOtherFile()
{
    const std::string path = ChooseFileToOpen(GetSafeHwnd(), kOtherFilter, m_fields.otherFile);
    if (path.empty())
        return;
    // The path is kept in either case, but its fields are listed only while "Other" is the chosen
    // entry.
    m_fields.otherFile = path;
    if (m_fields.IsOtherChosen())
        ListTable(path);
    Refresh();
}

void CRegression2Dlg::OnDataFieldSelected()
{
    m_fieldPicker.TakeSelection();
}

void CRegression2Dlg::OnAddVariable()
{
    // The picker adds the name it holds, so the list's present selection is taken into it first.
    OnDataFieldSelected();
    std::vector<std::string>& chosen = m_fields.independentVariables;
    m_fieldPicker.Add(chosen);
    Refresh();
}

void CRegression2Dlg::OnRemoveVariable()
{
    std::vector<std::string>& chosen = m_fields.independentVariables;
    m_fieldPicker.Remove(chosen);
    Refresh();
}

// ---------------------------------------------------------------------------
// The coefficient and Phi tables

void CRegression2Dlg::LoadCoefficientNames()
{
    m_fields.parameters = CoefficientParameterNames(m_fields.paramFileName);
    Refresh();
}

void CRegression2Dlg::OnBrowseCoefficients()
{
    // Text typed into the page is read into the record first, because the Refresh that follows a
    // choice writes the record back over the controls. Cancelling the file dialog returns an empty
    // path and keeps the earlier table.
    ReadControls();
    const std::string path = ChooseFileToOpen(GetSafeHwnd(), kDbaseFilter, m_fields.paramFileName);
    if (path.empty())
        return;
    m_fields.paramFileName = path;
    LoadCoefficientNames();
}

void CRegression2Dlg::OnBrowsePhiFile()
{
    ReadControls();
    const std::string path = ChooseFileToOpen(GetSafeHwnd(), kDbaseFilter, m_fields.phiFile);
    if (path.empty())
        return;
    m_fields.phiFile = path;
    Refresh();
}

void CRegression2Dlg::OnDataDeclared()
{
    const bool pageEnabled = GetPageData().primaryXY;
    CRegression2Settings& f = m_fields;
    // The secondary file counts only along with the primary one.
    const int count = pageEnabled && GetPageData().secondaryXY ? 2 : 1;
    // IsOtherChosen must be asked while fileCount still describes the old list. When a secondary
    // file is added, "Other" moves from index 1 to 2; when it goes, 2 becomes 1 and a chosen
    // secondary, 1, becomes 0. A fileCount of 0 means that no earlier form exists to convert from.
    if (count != f.fileCount && f.fileCount != 0) {
        // The same choice in the other form of the list: "Other" stays
        // "Other"; the secondary file, gone, becomes the primary.
        if (f.IsOtherChosen())
            f.dataFileIndex = count == 2 ? 2 : 1;
        else if (f.dataFileIndex == 1)
            f.dataFileIndex = 0;
    }
    f.fileCount = count;
    // With a primary file to read, its table is the first choice.
    if (pageEnabled && f.dataFileIndex < 0)
        f.dataFileIndex = 0;
    // Refresh puts the new entries and the converted index into the list before OnDataFileChanged
    // reads the selection from it; the other way round the old selection would overwrite the
    // index.
    Refresh();
    OnDataFileChanged();
    ReadControls();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CRegression2Dlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorOrder);
}

bool CRegression2Dlg::LoadParameters(const std::string& file)
{
    // A failure here returns before any key of the record has been loaded.
    if (!m_selectors.Load(file, kSelectorOrder))
        return false;
    using S = CRegression2Settings;
    S& f = m_fields;
    // The count in force before the load is kept as the substitute for a loaded count outside 0 to
    // 2.
    const int heldCount = f.fileCount;
    LoadFields(*this, file,
        FieldsOfMembers(S::Fields(), &S::makePrediction, &S::dataFileIndex, &S::fileCount, &S::otherFile), f);
    // The list's form and an entry of it (or none, -1); the load's summary
    // names either when it is not.
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileCount), 0, 2, heldCount, f.fileCount);
    // This check follows the one on fileCount because its upper bound, OtherIndex(), is taken from
    // the record as corrected there.
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::dataFileIndex), -1, f.OtherIndex(), 0, f.dataFileIndex);
    // The table of the index (the browsed one for "Other"); the same table
    // keeps its lists.
    Refresh();
    OnDataFileChanged();
    // The chosen variables are loaded only now: OnDataFileChanged clears them when the loaded
    // settings name another table, so loading them earlier would lose them.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::independentVariables), f);
    LoadFields(
        *this, file, FieldsOfMembers(S::Fields(), &S::modelType, &S::paramFileName, &S::usePhi, &S::phiFile), f);
    // A number without an entry in the model list, such as 4, becomes Poisson.
    if (static_cast<int>(f.modelType) < 0 || static_cast<int>(f.modelType) > 3)
        f.modelType = PredictionLink::Poisson;
    // The matching parameters are read again from the table.
    f.parameters = TrimWhitespace(f.paramFileName).empty() ? std::vector<std::string>()
                                                          : CoefficientParameterNames(f.paramFileName);
    Refresh();
    if (ReadControls())
        ApplyEnabling();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CRegression2Dlg::MakeRunSettings(const CRunContext& context)
{
    ReadControls();
    // The run gets its own copy, so later changes on the page don't reach it. The parameter names
    // read again below go into that copy only, and the page's list stays as shown.
    auto s = std::make_shared<CRegression2Settings>(m_fields);
    // A regression since the table was chosen may have written it anew.
    if (s->makePrediction && !TrimWhitespace(s->paramFileName).empty())
        s->parameters = CoefficientParameterNames(s->paramFileName);
    s->predictionOutput = m_selectors.Selection(PREDICTION, context);
    return s;
}

CPageRegistration CRegression2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = kTemplateId;
    page.create = [](CPageOwner* owner) { return std::make_unique<CRegression2Dlg>(owner); };
    page.rows = Regression2Rows();
    return page;
}
