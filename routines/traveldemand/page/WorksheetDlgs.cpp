/*
 * Builds five worksheet pages from one class template, each driven by the field table of its
 * settings record. The table supplies the control numbers for the layout, the command handlers,
 * the enabling rules and the lists, so a page is described by its record and its Layout
 * specialization. Two controls are not in the table: a file's "Browse" button and the second
 * button of a radio pair take the number after their field's control, so that number must stay
 * free. Handlers keep a field's key and look the field up when they run.
 */
#include "routines/traveldemand/page/WorksheetDlgs.h"

#include <functional>
#include <string>

#include "app/shell/FieldExchange.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const char* const kFileFilter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";

// The visitor is a std::function, so its template argument cannot be deduced from a lambda and
// callers name the record.
template <class Record>
void ForEachField(const std::function<void(const CSettingsField<Record>&)>& visit)
{
    for (const CSettingsField<Record>& f : Record::Fields())
        visit(f);
}

// The control of a record's member: that of the field whose value changes
// when the member does (so that a page names its fields by the record's
// members, never by their keys again); 0 for a member no field reads.
template <class Record, class T> int ControlOfMember(T Record::*member)
{
    // The member is matched through the field table, so renaming a key does not disturb the
    // layout. The first matching row is taken.
    const CFieldTable<Record> rows = FieldsOfMembers(Record::Fields(), member);
    return rows.empty() ? 0 : rows.front().control;
}

// A mode's members: its box, its name, its function's radio group, its
// calibrated file and its formula.
template <class Record> struct CModeMembers {
    // The number is only for the caption; the other entries are pointers to members, so one layout
    // routine serves all modes.
    int number;
    bool Record::*box;
    std::string Record::*name;
    int Record::*function;
    std::string Record::*calibrated;
    int Record::*formula;
};

// The modes of a page, in order (none on the first three pages).
template <class Record> std::vector<CModeMembers<Record>> Modes()
{
    // The empty list makes the loops over modes do nothing on pages without them.
    return {};
}

// The record is deduced from the return type. This specialization and the next must stand before
// the first use of Modes for their records, such as the one in IsFileField.
template <> std::vector<CModeMembers<CWorksheet4Settings>> Modes()
{
    using S = CWorksheet4Settings;
    return {{1, &S::msmode1, &S::msmode1name, &S::msmode1califunc, &S::msmode1califuncname, &S::msmode1mathfunclist},
        {2, &S::msmode2, &S::msmode2name, &S::msmode2califunc, &S::msmode2califuncname, &S::msmode2mathfunclist},
        {3, &S::msmode3, &S::msmode3name, &S::msmode3califunc, &S::msmode3califuncname, &S::msmode3mathfunclist}};
}

template <> std::vector<CModeMembers<CWorksheet5Settings>> Modes()
{
    using S = CWorksheet5Settings;
    return {{4, &S::msmode4, &S::msmode4name, &S::msmode4califunc, &S::msmode4califuncname, &S::msmode4mathfunclist},
        {5, &S::msmode5, &S::msmode5name, &S::msmode5califunc, &S::msmode5califuncname, &S::msmode5mathfunclist}};
}

// A mode's name is text; every other text of the worksheets is a file, with
// a "Browse" button.
template <class Record> bool IsFileField(const CSettingsField<Record>& f)
{
    // A default record is built only to see which type the field holds; its value does not matter.
    if (f.how != FieldControl::Edit || !std::holds_alternative<std::string>(f.get(Record())))
        return false;
    // On the fourth sheet this leaves out the three mode names, while each mode's calibrated file
    // still counts as a file.
    for (const CModeMembers<Record>& mode : Modes<Record>())
        if (ControlOfMember(mode.name) == f.control)
            return false;
    return true;
}

// Lays out rows of one page through the controls of its record's members.
template <class Record>
class CWorksheetLayout {
public:
    using Text = std::string Record::*;
    using Choice = int Record::*;

    // Only a reference to the builder is kept, so the layout must not outlive the call that builds
    // the template.
    explicit CWorksheetLayout(CTemplateBuilder& b) : m_b(b) {}

    void Heading(const char* text)
    {
        m_b.BeginRow();
        m_b.Label(text);
        m_b.Stretch();
        m_b.End();
    }
    void File(const char* label, Text file)
    {
        m_b.BeginRow();
        // An empty label adds no control to the row.
        if (*label)
            m_b.Label(label);
        FileControls(file);
        m_b.End();
    }
    void FileControls(Text file)
    {
        const int id = ControlOfMember(file);
        m_b.Edit(id);
        // The constructor maps the command of this same number to OnBrowse, and AllControls
        // enables it. All three must agree on the + 1.
        m_b.Button(id + 1, "Browse");
    }
    void Radios(const char* label, Choice group, const char* first, const char* second)
    {
        const int id = ControlOfMember(group);
        m_b.BeginRow();
        if (*label)
            m_b.Label(label);
        // The flag goes with the first button only, and the second takes the next number, as the
        // group's record value counts from 0.
        m_b.Radio(id, first, true);
        m_b.Radio(id + 1, second);
        m_b.Stretch();
        m_b.End();
    }
    // A radio button (0 or 1 of the group) alone, or with a file or a list
    // beside it.
    void Radio(Choice group, int button, const char* caption)
    {
        m_b.BeginRow();
        // The button's number is its value added to the group's control: for value 1 it is the
        // control after the first.
        m_b.Radio(ControlOfMember(group) + button, caption, button == 0);
        m_b.Stretch();
        m_b.End();
    }
    void RadioWithFile(Choice group, int button, const char* caption, Text file)
    {
        m_b.BeginRow();
        // The row can hold two derived numbers: the radio button counts from the group's control,
        // the "Browse" button from the file's.
        m_b.Radio(ControlOfMember(group) + button, caption, button == 0);
        FileControls(file);
        m_b.End();
    }
    void RadioWithList(Choice group, int button, const char* caption, Choice list)
    {
        m_b.BeginRow();
        m_b.Radio(ControlOfMember(group) + button, caption, button == 0);
        m_b.Combo(ControlOfMember(list));
        m_b.Stretch();
        m_b.End();
    }
    // A mode's box and name, its calibrated file and its formula.
    void Mode(const CModeMembers<Record>& mode)
    {
        m_b.BeginRow();
        // The box and the name come from different fields, so the caption is made from the mode's
        // number and not from the record.
        m_b.Check(ControlOfMember(mode.box), "Mode " + std::to_string(mode.number));
        m_b.Edit(ControlOfMember(mode.name));
        m_b.Stretch();
        m_b.End();
        // For a mode 0 means the calibrated file and 1 the formula. The impedance choice on the
        // second sheet is the other way round, so the two values cannot be exchanged.
        RadioWithFile(mode.function, 0, "Already-calibrated function", mode.calibrated);
        RadioWithList(mode.function, 1, "Mathematical formula", mode.formula);
    }

private:
    CTemplateBuilder& m_b;
};

// Declared without a general body, so a record without its own specialization does not build.
template <class Record>
void Layout(CWorksheetLayout<Record>& l);

template <>
void Layout(CWorksheetLayout<CWorksheet1Settings>& l)
{
    using S = CWorksheet1Settings;
    l.Heading("Trip generation");
    l.Heading("Calibrate model:");
    l.File("Origin file:", &S::tgcooriginfile);
    l.File("Destination file:", &S::tgcodestfile);
    l.File("Saved parameters file:", &S::tgcosavedparamfile);
    l.File("Save output:", &S::tgcosavedoutputfile);
    l.Heading("Make prediction:");
    l.File("Data file:", &S::tgmpdatafile);
    l.File("Trip generation parameters file:", &S::tgmpparamfile);
    l.File("Saved predicted values:", &S::tgmpsavedpvalue);
    l.Heading("Balance origins with destinations:");
    // Stores 0 for origins and 1 for destinations, in the order of the captions.
    l.Radios("Hold constant:", &S::tgbodoriginconst, "Origin", "Destinations");
    l.File("Saved predicted origins:", &S::tgbodsavedoord);
    l.File("Saved  predicted destinations:", &S::tgbodsavedoord2);
}

template <>
void Layout(CWorksheetLayout<CWorksheet2Settings>& l)
{
    using S = CWorksheet2Settings;
    l.Heading("Trip distribution");
    l.Heading("Describe origin-destination trips:");
    l.File("Origin file:", &S::tddodoriginfile);
    l.File("Destination file:", &S::tddoddestfile);
    l.File("Incident data file to calculate observed origin-destination trips:", &S::tddodincicodfile);
    l.File("Incident data file to calculate impedance function:", &S::tddodincicimpedfile);
    l.File("Save origin-destination trips:", &S::tddodsavedodfile);
    l.File("Save links to:", &S::tddodsavedlinkfile);
    l.Heading("Setup origin-destination trips:");
    l.File("Predicted origin file:", &S::tdsodoriginfile);
    l.File("Predicted destination file:", &S::tdsoddestfile);
    l.Heading("Impedance function:");
    // Here 0 is the formula and 1 the calibrated file, the reverse of a mode's buttons.
    l.RadioWithList(&S::tdsodmathformular, 0, "Mathematical formula", &S::tdsodmathfunc);
    l.RadioWithFile(&S::tdsodmathformular, 1, "Already-calibrated function", &S::tdsodcalifuncfile);
    l.File("Save impedance output file:", &S::tdsodimpedfile);
}

template <>
void Layout(CWorksheetLayout<CWorksheet3Settings>& l)
{
    using S = CWorksheet3Settings;
    l.Heading("Origin-destination model:");
    l.File("Saved O-D model coefficients for calibrate origin-destination model:", &S::tdodsavedcaliodfile);
    l.File("Saved O-D model coefficients to apply origin-destination model:", &S::tdodsavedapplyodfile);
    l.File("Saved predicted origin-destination file:", &S::tdodsavedpredodfile);
    l.File("Saved graphical output:", &S::tdodsavedgraphfile);
    l.Heading("Compare observed and predicted distributions:");
    l.File("Observed trip file:", &S::tdcodobservedtripfile);
    l.File("Predicted trip file:", &S::tdcodpredtripfile);
    l.File("Saved comparison:", &S::tdcodsavedcompare);
}

template <>
void Layout(CWorksheetLayout<CWorksheet4Settings>& l)
{
    using S = CWorksheet4Settings;
    l.Heading("Mode split");
    l.Heading("Setup for mode split:");
    l.File("Predicted origin file:", &S::msoriginfile);
    l.File("Predicted destination file:", &S::msdestfile);
    l.File("Predicted origin-destination trip file:", &S::msodtripfile);
    l.Heading("Modes modeled:");
    // The modes' rows follow their order in Modes, so a mode added there appears without a change
    // here.
    for (const CModeMembers<S>& mode : Modes<S>())
        l.Mode(mode);
}

template <>
void Layout(CWorksheetLayout<CWorksheet5Settings>& l)
{
    using S = CWorksheet5Settings;
    // This sheet carries on with modes 4 and 5 before its own files, without a heading of its own
    // for them.
    for (const CModeMembers<S>& mode : Modes<S>())
        l.Mode(mode);
    l.File("Saved mode split file:", &S::mssavedfile);
    l.File("Saved mode split graphical file:", &S::mssavedgraphfile);
    l.Heading("Network assignment");
    l.File("Predicted origin-destination file:", &S::naodfile);
    l.Heading("Network:");
    // Both buttons belong to one group although they are laid out by separate calls; only button 1
    // has a file beside it.
    l.Radio(&S::nameasurepage, 0, "Network on measurement parameters page");
    l.RadioWithFile(&S::nameasurepage, 1, "Alternative network", &S::naalternetfile);
    l.File("Save graphical output:", &S::nasavedgraphfile);
}

template <class Record>
void RegisterWorksheetTemplate()
{
    // The lambda captures nothing, since the record type alone decides the layout; the layout
    // object lives only while the template is being built.
    RegisterPageTemplate(Record::kTemplateId, [](CTemplateBuilder& b) {
        CWorksheetLayout<Record> layout(b);
        Layout(layout);
    });
}
} // namespace

template <class Record>
const char* const CWorksheetDlg<Record>::kCaption = Record::kCaption;

template <class Record>
int CWorksheetDlg<Record>::ControlOf(const std::string& key)
{
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    // An unknown key gives 0, the same answer ControlOfMember gives for a member without a field.
    return field ? field->control : 0;
}

template <class Record>
std::vector<int> CWorksheetDlg<Record>::AllControls()
{
    std::vector<int> ids;
    ForEachField<Record>([&ids](const CSettingsField<Record>& f) {
        ids.push_back(f.control);
        // Adds the controls the table does not list. A file field with control 100 would give 100
        // and 101, whereas a mode's name gives its own number alone.
        if (f.how == FieldControl::Radio)
            ids.push_back(f.control + 1);
        else if (IsFileField(f))
            ids.push_back(f.control + 1);
    });
    return ids;
}

template <class Record> typename CRecordPage<Record>::Rules CWorksheetDlg<Record>::EnablingRules()
{
    typename CRecordPage<Record>::Rules rules;
    // Each control gets the same condition, primary X and Y declared; the record is ignored, so
    // the choice of a radio button does not disable the file or list beside the other.
    for (int id : AllControls())
        rules.push_back(EnableWhen<Record>(id, [](const Record&, const CPageData& d) { return d.primaryXY; }));
    return rules;
}

template <class Record>
CWorksheetDlg<Record>::CWorksheetDlg(CPageOwner* owner)
    : CRecordPage<Record>(Record::kTemplateId, Record::kCaption, owner, EnablingRules())
{
    RegisterWorksheetTemplate<Record>();
    ForEachField<Record>([this](const CSettingsField<Record>& f) {
        // The key is copied into the handlers, so they do not depend on the field reference handed
        // to this visit.
        const std::string key = f.key;
        switch (f.how) {
        case FieldControl::Combo:
            this->MapCommand(static_cast<unsigned>(f.control), CBN_SELCHANGE, [this, key] { OnFunctionList(key); });
            break;
        case FieldControl::Radio:
            // The buttons of a group share one handler, because OnRadio reads the whole page and
            // need not know which was clicked.
            for (int k = 0; k < kWorksheetRadioButtons; ++k)
                this->MapCommand(static_cast<unsigned>(f.control + k), BN_CLICKED, [this] { OnRadio(); });
            break;
        case FieldControl::Edit:
            // A mode's name has no "Browse" button, so no command is mapped for it.
            if (IsFileField(f))
                this->MapCommand(static_cast<unsigned>(f.control + 1), BN_CLICKED, [this, key] { OnBrowse(key); });
            break;
        default:
            break;
        }
    });
}

template <class Record>
CWorksheetDlg<Record>::~CWorksheetDlg() = default;

template <class Record>
bool CWorksheetDlg<Record>::OnInitDialog()
{
    const bool result = CRecordPage<Record>::OnInitDialog();
    // The lists show the records' choices (the defaults until a file is
    // loaded: "Lognormal distribution" on the trip-distribution sheet,
    // "Negative exponential" on the mode sheets).
    ForEachField<Record>([this](const CSettingsField<Record>& f) {
        // The lists are filled before UpdateData(false) below, since a position can only be shown
        // once its entry exists. A combo field must hold an int, or std::get throws.
        if (f.how == FieldControl::Combo)
            this->FillCombo(f.control, GetWorksheetFunctionNames(), std::get<int>(f.get(this->m_fields)));
    });
    this->UpdateData(false);
    this->ApplyEnabling();
    return result;
}

template <class Record>
void CWorksheetDlg<Record>::OnBrowse(const std::string& key)
{
    // Text typed in the boxes is read into the record first, so it is kept whether or not a file
    // is then chosen.
    if (this->IsWindow())
        this->UpdateData(true);
    FileDialogRequest request;
    request.filter = kFileFilter;
    request.hideReadOnly = true;
    std::string path;
    // Cancelling leaves the field with what was typed or loaded.
    if (!GetCommonDialogs().OpenFile(this->GetSafeHwnd(), request, path))
        return;
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    if (!field)
        return;
    // The path goes to the record and to its box, so a later read of the controls finds the same
    // value.
    field->set(this->m_fields, FieldValue(path));
    if (this->IsWindow())
        this->SetDlgItemText(field->control, path);
}

template <class Record>
void CWorksheetDlg<Record>::OnFunctionList(const std::string& key)
{
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    if (!field || !this->IsWindow())
        return;
    const int selected = this->ComboGetCurSel(field->control);
    // A negative position means that nothing is selected, and the stored choice is kept.
    if (selected >= 0)
        field->set(this->m_fields, FieldValue(selected));
}

template <class Record>
void CWorksheetDlg<Record>::OnRadio()
{
    // The record is written back to the controls only if it could be read from them, so a failed
    // read does not overwrite what is on the page.
    if (this->IsWindow() && this->UpdateData(true))
        this->UpdateData(false);
}

template <class Record>
CPageRegistration CWorksheetDlg<Record>::Registration()
{
    // The page gets no routine rows: it only keeps file names and choices.
    CPageRegistration page;
    page.caption = Record::kCaption;
    page.templateId = Record::kTemplateId;
    page.create = [](CPageOwner* owner) { return std::make_unique<CWorksheetDlg<Record>>(owner); };
    return page;
}

// The member definitions stand in this source file, so each sheet needs its line here for other
// files to link with it.
template class CWorksheetDlg<CWorksheet1Settings>;
template class CWorksheetDlg<CWorksheet2Settings>;
template class CWorksheetDlg<CWorksheet3Settings>;
template class CWorksheetDlg<CWorksheet4Settings>;
template class CWorksheetDlg<CWorksheet5Settings>;

std::vector<CPageRegistration> WorksheetPageRegistrations()
{
    // The order is that of the sheets in the tab, where RegisterTravelDemandTab numbers them as
    // they come.
    return {CWorksheet1Dlg::Registration(), CWorksheet2Dlg::Registration(), CWorksheet3Dlg::Registration(),
            CWorksheet4Dlg::Registration(), CWorksheet5Dlg::Registration()};
}
