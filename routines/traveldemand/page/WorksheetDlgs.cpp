#include "routines/traveldemand/page/WorksheetDlgs.h"

#include <functional>

#include "app/shell/FieldExchange.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const char* const kFileFilter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";

// A mode's name is text; every other text of the worksheets is a file.
bool IsFileKey(const std::string& key)
{
    const bool modeName = key.rfind("msmode", 0) == 0 && key.size() > 4 && key.compare(key.size() - 4, 4, "name") == 0 &&
                          key.find("califunc") == std::string::npos;
    return !modeName;
}

template <class Record>
void ForEachField(const std::function<void(const CSettingsField<Record>&)>& visit)
{
    for (const CSettingsField<Record>& f : Record::Fields())
        visit(f);
}

// Lays out rows of one page through the ids of its record's keys.
template <class Record>
class CWorksheetLayout {
public:
    explicit CWorksheetLayout(CTemplateBuilder& b) : m_b(b) {}

    void Heading(const char* text)
    {
        m_b.BeginRow();
        m_b.Label(text);
        m_b.Stretch();
        m_b.End();
    }
    void File(const char* label, const char* key)
    {
        m_b.BeginRow();
        if (*label)
            m_b.Label(label);
        FileControls(key);
        m_b.End();
    }
    void FileControls(const char* key)
    {
        const int id = CWorksheetDlg<Record>::ControlOf(key);
        m_b.Edit(id);
        m_b.Button(id + 1, "Browse");
    }
    void Radios(const char* label, const char* key, const char* first, const char* second)
    {
        const int id = CWorksheetDlg<Record>::ControlOf(key);
        m_b.BeginRow();
        if (*label)
            m_b.Label(label);
        m_b.Radio(id, first, true);
        m_b.Radio(id + 1, second);
        m_b.Stretch();
        m_b.End();
    }
    // A radio button (0 or 1 of the key's group) alone, or with a file or a
    // list beside it.
    void Radio(const char* key, int button, const char* caption)
    {
        m_b.BeginRow();
        m_b.Radio(CWorksheetDlg<Record>::ControlOf(key) + button, caption, button == 0);
        m_b.Stretch();
        m_b.End();
    }
    void RadioWithFile(const char* key, int button, const char* caption, const char* file)
    {
        m_b.BeginRow();
        m_b.Radio(CWorksheetDlg<Record>::ControlOf(key) + button, caption, button == 0);
        FileControls(file);
        m_b.End();
    }
    void RadioWithList(const char* key, int button, const char* caption, const char* list)
    {
        m_b.BeginRow();
        m_b.Radio(CWorksheetDlg<Record>::ControlOf(key) + button, caption, button == 0);
        m_b.Combo(CWorksheetDlg<Record>::ControlOf(list));
        m_b.Stretch();
        m_b.End();
    }
    // A mode's box and name, its calibrated file and its formula.
    void Mode(int mode)
    {
        const std::string m = "msmode" + std::to_string(mode);
        m_b.BeginRow();
        m_b.Check(CWorksheetDlg<Record>::ControlOf(m), "Mode " + std::to_string(mode));
        m_b.Edit(CWorksheetDlg<Record>::ControlOf(m + "name"));
        m_b.Stretch();
        m_b.End();
        RadioWithFile((m + "califunc").c_str(), 0, "Already-calibrated function", (m + "califuncname").c_str());
        RadioWithList((m + "califunc").c_str(), 1, "Mathematical formula", (m + "mathfunclist").c_str());
    }

private:
    CTemplateBuilder& m_b;
};

template <class Record>
void Layout(CWorksheetLayout<Record>& l);

template <>
void Layout(CWorksheetLayout<CWorksheet1Settings>& l)
{
    l.Heading("Trip generation");
    l.Heading("Calibrate model:");
    l.File("Origin file:", "tgcooriginfile");
    l.File("Destination file:", "tgcodestfile");
    l.File("Saved parameters file:", "tgcosavedparamfile");
    l.File("Save output:", "tgcosavedoutputfile");
    l.Heading("Make prediction:");
    l.File("Data file:", "tgmpdatafile");
    l.File("Trip generation parameters file:", "tgmpparamfile");
    l.File("Saved predicted values:", "tgmpsavedpvalue");
    l.Heading("Balance origins with destinations:");
    l.Radios("Hold constant:", "tgbodoriginconst", "Origin", "Destinations");
    l.File("Saved predicted origins:", "tgbodsavedoord");
    l.File("Saved  predicted destinations:", "tgbodsavedoord2");
}

template <>
void Layout(CWorksheetLayout<CWorksheet2Settings>& l)
{
    l.Heading("Trip distribution");
    l.Heading("Describe origin-destination trips:");
    l.File("Origin file:", "tddodoriginfile");
    l.File("Destination file:", "tddoddestfile");
    l.File("Incident data file to calculate observed origin-destination trips:", "tddodincicodfile");
    l.File("Incident data file to calculate impedance function:", "tddodincicimpedfile");
    l.File("Save origin-destination trips:", "tddodsavedodfile");
    l.File("Save links to:", "tddodsavedlinkfile");
    l.Heading("Setup origin-destination trips:");
    l.File("Predicted origin file:", "tdsodoriginfile");
    l.File("Predicted destination file:", "tdsoddestfile");
    l.Heading("Impedance function:");
    l.RadioWithList("tdsodmathformular", 0, "Mathematical formula", "tdsodmathfunc");
    l.RadioWithFile("tdsodmathformular", 1, "Already-calibrated function", "tdsodcalifuncfile");
    l.File("Save impedance output file:", "tdsodimpedfile");
}

template <>
void Layout(CWorksheetLayout<CWorksheet3Settings>& l)
{
    l.Heading("Origin-destination model:");
    l.File("Saved O-D model coefficients for calibrate origin-destination model:", "tdodsavedcaliodfile");
    l.File("Saved O-D model coefficients to apply origin-destination model:", "tdodsavedapplyodfile");
    l.File("Saved predicted origin-destination file:", "tdodsavedpredodfile");
    l.File("Saved graphical output:", "tdodsavedgraphfile");
    l.Heading("Compare observed and predicted distributions:");
    l.File("Observed trip file:", "tdcodobservedtripfile");
    l.File("Predicted trip file:", "tdcodpredtripfile");
    l.File("Saved comparison:", "tdcodsavedcompare");
}

template <>
void Layout(CWorksheetLayout<CWorksheet4Settings>& l)
{
    l.Heading("Mode split");
    l.Heading("Setup for mode split:");
    l.File("Predicted origin file:", "msoriginfile");
    l.File("Predicted destination file:", "msdestfile");
    l.File("Predicted origin-destination trip file:", "msodtripfile");
    l.Heading("Modes modeled:");
    for (int m = 1; m <= 3; ++m)
        l.Mode(m);
}

template <>
void Layout(CWorksheetLayout<CWorksheet5Settings>& l)
{
    for (int m = 4; m <= 5; ++m)
        l.Mode(m);
    l.File("Saved mode split file:", "mssavedfile");
    l.File("Saved mode split graphical file:", "mssavedgraphfile");
    l.Heading("Network assignment");
    l.File("Predicted origin-destination file:", "naodfile");
    l.Heading("Network:");
    l.Radio("nameasurepage", 0, "Network on measurement parameters page");
    l.RadioWithFile("nameasurepage", 1, "Alternative network", "naalternetfile");
    l.File("Save graphical output:", "nasavedgraphfile");
}

template <class Record>
void RegisterWorksheetTemplate()
{
    static const bool registered = RegisterDialogTemplate(Record::kTemplateId, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        CWorksheetLayout<Record> layout(b);
        Layout(layout);
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

template <class Record>
const char* const CWorksheetDlg<Record>::kCaption = Record::kCaption;

template <class Record>
int CWorksheetDlg<Record>::ControlOf(const std::string& key)
{
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    return field ? field->control : 0;
}

template <class Record>
std::vector<int> CWorksheetDlg<Record>::AllControls()
{
    std::vector<int> ids;
    ForEachField<Record>([&ids](const CSettingsField<Record>& f) {
        ids.push_back(f.control);
        if (f.how == FieldControl::Radio)
            ids.push_back(f.control + 1);
        else if (f.how == FieldControl::Edit && std::holds_alternative<std::string>(f.get(Record())) && IsFileKey(f.key))
            ids.push_back(f.control + 1);
    });
    return ids;
}

template <class Record>
CWorksheetDlg<Record>::CWorksheetDlg(CPageOwner* owner) : CChildDlg(Record::kTemplateId, Record::kCaption, owner)
{
    RegisterWorksheetTemplate<Record>();
    ForEachField<Record>([this](const CSettingsField<Record>& f) {
        const std::string key = f.key;
        switch (f.how) {
        case FieldControl::Combo:
            MapCommand(static_cast<unsigned>(f.control), CBN_SELCHANGE, [this, key] { OnFunctionList(key); });
            break;
        case FieldControl::Radio:
            for (int k = 0; k < 2; ++k)
                MapCommand(static_cast<unsigned>(f.control + k), BN_CLICKED, [this] { OnRadio(); });
            break;
        case FieldControl::Edit:
            if (std::holds_alternative<std::string>(f.get(Record())) && IsFileKey(key))
                MapCommand(static_cast<unsigned>(f.control + 1), BN_CLICKED, [this, key] { OnBrowse(key); });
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
    const bool result = CChildDlg::OnInitDialog();
    // The lists show the records' choices (the defaults until a file is
    // loaded: "Lognormal distribution" on the trip-distribution sheet,
    // "Negative exponential" on the mode sheets).
    ForEachField<Record>([this](const CSettingsField<Record>& f) {
        if (f.how == FieldControl::Combo)
            FillCombo(f.control, GetWorksheetFunctionNames(), std::get<int>(f.get(m_fields)));
    });
    UpdateData(false);
    for (int id : AllControls())
        EnableItem(id, m_bEnabled);
    return result;
}

template <class Record>
void CWorksheetDlg<Record>::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeFields(dx, Record::Fields(), m_fields);
}

template <class Record>
void CWorksheetDlg<Record>::OnBrowse(const std::string& key)
{
    if (IsWindow())
        UpdateData(true);
    FileDialogRequest request;
    request.filter = kFileFilter;
    request.hideReadOnly = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    if (!field)
        return;
    field->set(m_fields, FieldValue(path));
    if (IsWindow())
        SetDlgItemText(field->control, path);
}

template <class Record>
void CWorksheetDlg<Record>::OnFunctionList(const std::string& key)
{
    const CSettingsField<Record>* field = FindField(Record::Fields(), key);
    if (!field || !IsWindow())
        return;
    const int selected = ComboGetCurSel(field->control);
    if (selected >= 0)
        field->set(m_fields, FieldValue(selected));
}

template <class Record>
void CWorksheetDlg<Record>::OnRadio()
{
    if (IsWindow() && UpdateData(true))
        UpdateData(false);
}

template <class Record>
void CWorksheetDlg<Record>::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool, bool)
{
    m_bEnabled = primaryX && primaryY;
    if (!IsWindow())
        return;
    for (int id : AllControls())
        EnableItem(id, m_bEnabled);
}

template <class Record>
bool CWorksheetDlg<Record>::LoadParameters(const std::string& file)
{
    // Each key keeps the member's value when the file lacks it.
    LoadFields(*this, file, Record::Fields(), m_fields);
    if (IsWindow())
        UpdateData(false);
    return true;
}

template <class Record>
bool CWorksheetDlg<Record>::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    return SaveFields(*this, file, Record::Fields(), m_fields);
}

template <class Record>
CPageRegistration CWorksheetDlg<Record>::Registration()
{
    CPageRegistration page;
    page.caption = Record::kCaption;
    page.templateId = Record::kTemplateId;
    page.create = [](CPageOwner* owner) { return std::make_unique<CWorksheetDlg<Record>>(owner); };
    return page;
}

template class CWorksheetDlg<CWorksheet1Settings>;
template class CWorksheetDlg<CWorksheet2Settings>;
template class CWorksheetDlg<CWorksheet3Settings>;
template class CWorksheetDlg<CWorksheet4Settings>;
template class CWorksheetDlg<CWorksheet5Settings>;

std::vector<CPageRegistration> WorksheetPageRegistrations()
{
    return {CWorksheet1Dlg::Registration(), CWorksheet2Dlg::Registration(), CWorksheet3Dlg::Registration(),
            CWorksheet4Dlg::Registration(), CWorksheet5Dlg::Registration()};
}
