/*
 * Runs the settings page for head-bang smoothing and for interpolating a smoothed table. Column
 * choices are stored as field numbers of a dBase table; the handlers open that table and copy its
 * identifiers and values into the record m_fields, from which a run gets its own copy. The two
 * calculations exclude each other, and within the smoothing one of three types decides which
 * controls are open and which data are read. Refilling a list drops its selection, so the controls
 * are read into the record before the lists are rebuilt. Loading a parameter file follows the same
 * path, but the record must be shown before any step that reads the controls again.
 */
#include "routines/interpolation/page/Interpolation2Dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/shell/FieldExchange.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "routines/interpolation/HeadBang.h"
#include "routines/interpolation/InterpolationRoutines.h"

namespace {

// The position is what the record stores: entry 3 is "per 1000". LoadParameters accepts positions
// 0 to 6 for these seven entries, so the two must change together.
const char* const kBaselines[] = {"per 1",     "per 10",     "per 100",     "per 1000",
                                  "per 10000", "per 100000", "per 1000000", nullptr};

// The record stores a position in this list, not a number of neighbors: position 2 means
// kFewestNeighbours + 2.
std::vector<std::string> NeighbourTexts()
{
    std::vector<std::string> texts;
    for (int n = 0; n < kNeighbourCounts; ++n)
        texts.push_back(std::to_string(n + kFewestNeighbours));
    return texts;
}

void RegisterInterpolation2Template()
{
    RegisterPageTemplate(IDD_INTERPOLATION2, [](CTemplateBuilder& b) {
        b.Check(IDC_HB_STAT, "&Head-Bang");
        // Five columns: row label, rate, count, and the numerator and denominator of a created
        // rate. Rows pad unused cells with Skip so that the later controls keep their column.
        b.BeginGrid(5);
        b.Skip();
        b.Radio(IDC_HB_RATE, "&Rate", true);
        b.Radio(IDC_HB_COUNT, "&Count");
        b.Radio(IDC_HB_CREATE_RATE, "&Create Rate");
        b.Skip();

        b.Label("&ID:");
        b.Combo(IDC_HB_RATE_ID);
        b.Combo(IDC_HB_VOLUME_ID);
        b.Combo(IDC_HB_CREATE_ID);
        b.Skip();

        b.Skip(3);
        b.Label("&Numerator of Rate");
        b.Label("&Denominator of Rate");

        b.Skip(3);
        b.Combo(IDC_HB_NUM_FIELD);
        b.Combo(IDC_HB_DEN_FIELD);

        b.Label("&Baseline unit of rate:");
        b.Combo(IDC_HB_RATE_BASELINE, true);
        b.Skip();
        b.Combo(IDC_HB_CREATE_BASELINE, true);
        b.Skip();

        b.Label("&Use weight variable: ");
        b.Check(IDC_HB_RATE_WEIGHT, "");
        b.Skip();
        b.Check(IDC_HB_CREATE_WEIGHT, "");
        b.Skip();

        b.Label("&Number of neighbors:");
        b.Combo(IDC_HB_RATE_NEIGHBOR);
        b.Combo(IDC_HB_VOLUME_NEIGHBOR);
        b.Combo(IDC_HB_NUM_NEIGHBOR);
        b.Combo(IDC_HB_DEN_NEIGHBOR);
        b.End();
        b.Row({ctl::Button(IDC_HB_SAVE, "&Save Head-Bang")});
        b.Row({ctl::Check(IDC_IHB_STAT, "&Interpolated Head-Bang"),
            ctl::Button(IDC_IHB_FILE, "Select Calculated HB File for Interpolation"),
            ctl::Button(IDC_IHB_KERNEL, "&Select kernel parameters")});
        b.Row({ctl::Button(IDC_IHB_SAVE, "&Save Interpolated Head-Bang")});
        // Starts empty; FillColumnList writes here why a table's columns cannot be listed, and
        // clears it once they can.
        b.Label("", IDC_HB_NOTE);
    });
}

} // namespace

const char* const CInterpolation2Dlg::kCaption = "Interpolation II";

// The smoothing and the interpolation need X, Y and an intensity and
// exclude each other; the type waits for the smoothing (and X and Y), each
// type's controls for their type, the interpolation's for its tick; the
// smoothing's output waits only while the interpolation alone is ticked.
CRecordPage<CInterpolation2Settings>::Rules CInterpolation2Dlg::EnablingRules()
{
    using S = CInterpolation2Settings;
    // The primary file alone counts for the two ticks: it needs both coordinates and an intensity.
    const auto data = [](const CPageData& d) { return d.primaryXY && d.primaryIntensity; };
    // Builds the rule for one type's controls. The type is captured by value, and the smoothing
    // must be ticked too, so a type left chosen does not keep its controls open.
    const auto typed
        = [](HeadBangType type) { return [type](const S& s, const CPageData&) { return s.hbStat && s.type == type; }; };
    Rules rules {
        TickNeeds<S>(IDC_HB_STAT, data, [](const S& s, const CPageData&) { return !s.ihbStat; }),
        TickNeeds<S>(IDC_IHB_STAT, data, [](const S& s, const CPageData&) { return !s.hbStat; }),
        EnableWhen<S>(IDC_HB_SAVE, [](const S& s, const CPageData&) { return !(s.ihbStat && !s.hbStat); }),
    };
    // The type asks for X and Y but not for an intensity, which the tick itself already requires.
    for (int id : {IDC_HB_RATE, IDC_HB_COUNT, IDC_HB_CREATE_RATE})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData& d) { return d.primaryXY && s.hbStat; }));
    for (int id : {IDC_HB_RATE_ID, IDC_HB_RATE_BASELINE, IDC_HB_RATE_WEIGHT, IDC_HB_RATE_NEIGHBOR})
        rules.push_back(EnableWhen<S>(id, typed(HeadBangType::Rate)));
    for (int id : {IDC_HB_VOLUME_ID, IDC_HB_VOLUME_NEIGHBOR})
        rules.push_back(EnableWhen<S>(id, typed(HeadBangType::Volume)));
    for (int id : {IDC_HB_CREATE_ID, IDC_HB_NUM_FIELD, IDC_HB_DEN_FIELD, IDC_HB_CREATE_BASELINE, IDC_HB_CREATE_WEIGHT,
             IDC_HB_NUM_NEIGHBOR, IDC_HB_DEN_NEIGHBOR})
        rules.push_back(EnableWhen<S>(id, typed(HeadBangType::CreatedRate)));
    for (int id : {IDC_IHB_FILE, IDC_IHB_KERNEL, IDC_IHB_SAVE})
        rules.push_back(EnableWhen<S>(id, Ticked(&S::ihbStat)));
    return rules;
}

CInterpolation2Dlg::CInterpolation2Dlg(CPageOwner* owner)
    : CRecordPage(IDD_INTERPOLATION2, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterInterpolation2Template();
    m_hbOutput = MakeOutputSelector(this, OUTPUT_DBF, "Headbang Statistic");
    m_ihbOutput = MakeOutputSelector(this, 382, "Interpolated Headbang Statistic");
    // The kernel dialog lives as long as the page, so MakeRunSettings can read its parameters even
    // when it was never opened.
    m_kernel = std::make_unique<CDecayKernelDlg>(DecayKernelForm(), this);
    MapCommand(IDC_HB_STAT, BN_CLICKED, [this] { OnHeadBang(); });
    MapCommand(IDC_IHB_STAT, BN_CLICKED, [this] { OnInterpolated(); });
    for (unsigned id : {IDC_HB_RATE, IDC_HB_COUNT, IDC_HB_CREATE_RATE})
        MapCommand(id, BN_CLICKED, [this] { Refresh(); });
    // Choosing an identifier column reads its texts from the table at once, so a run finds them in
    // the record and need not open the table for them.
    MapCommand(IDC_HB_RATE_ID, CBN_SELCHANGE, [this] { OnIdList(HeadBangType::Rate); });
    MapCommand(IDC_HB_VOLUME_ID, CBN_SELCHANGE, [this] { OnIdList(HeadBangType::Volume); });
    MapCommand(IDC_HB_CREATE_ID, CBN_SELCHANGE, [this] { OnCreateIdList(); });
    MapCommand(IDC_HB_NUM_FIELD, CBN_SELCHANGE, [this] { ReadValues(true); });
    MapCommand(IDC_HB_DEN_FIELD, CBN_SELCHANGE, [this] { ReadValues(false); });
    for (unsigned id : {IDC_HB_RATE_BASELINE, IDC_HB_CREATE_BASELINE}) {
        // Typing and choosing are handled apart: the first replaces item 0 with the typed number,
        // the second decides whether the edit part may be typed in.
        MapCommand(id, CBN_EDITCHANGE, [this, id] { OnBaselineTyped(static_cast<int>(id)); });
        MapCommand(id, CBN_SELCHANGE, [this, id] { OnBaselineChosen(static_cast<int>(id)); });
    }
    MapCommand(IDC_HB_SAVE, BN_CLICKED, [this] { m_hbOutput->DoModal(); });
    MapCommand(IDC_IHB_KERNEL, BN_CLICKED, [this] { m_kernel->DoModal(); });
    MapCommand(IDC_IHB_SAVE, BN_CLICKED, [this] { OnSaveInterpolated(); });
    MapCommand(IDC_IHB_FILE, BN_CLICKED, [this] { OnSelectFile(); });
}

CInterpolation2Dlg::~CInterpolation2Dlg() = default;

bool CInterpolation2Dlg::OnInitDialog()
{
    // The lists are filled after the base call, so the record is shown a second time below, when
    // there are entries to select.
    const bool result = CChildDlg::OnInitDialog();
    // The baseline boxes take digits only in their edit parts.
    for (unsigned id : {IDC_HB_RATE_BASELINE, IDC_HB_CREATE_BASELINE}) {
        // The pattern also admits an empty box, so the user can clear it before typing; IsDigits
        // later refuses the empty text. The combo box is the validator's parent and deletes it.
        if (auto* combo = GetItem<QComboBox>(static_cast<int>(id)); combo && combo->lineEdit())
            combo->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), combo));
    }
    FillCombo(IDC_HB_RATE_BASELINE, kBaselines, m_fields.rateBaseline);
    FillCombo(IDC_HB_CREATE_BASELINE, kBaselines, m_fields.createRateBaseline);
    const std::vector<std::string> neighbours = NeighbourTexts();
    FillCombo(IDC_HB_RATE_NEIGHBOR, neighbours, m_fields.rateNeighbor);
    FillCombo(IDC_HB_VOLUME_NEIGHBOR, neighbours, m_fields.volumeNeighbor);
    FillCombo(IDC_HB_NUM_NEIGHBOR, neighbours, m_fields.numNeighbor);
    FillCombo(IDC_HB_DEN_NEIGHBOR, neighbours, m_fields.denNeighbor);
    // The other column lists wait for FillAllLists, which runs when data are declared, when
    // Head-Bang is clicked or when a parameter file with the smoothing on is loaded.
    FillColumnList(IDC_HB_RATE_ID, m_fields.rateFile, 0);
    UpdateData(false);
    ApplyEnabling();
    return result;
}

bool CInterpolation2Dlg::IsDigits(const std::string& text)
{
    // False for empty text and for list entries such as "per 10", true for "250". The parameter is
    // unsigned char because isdigit is undefined for negative values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

void CInterpolation2Dlg::OnBaselineTyped(int id)
{
    auto* combo = GetItem<QComboBox>(id);
    // The edit is read-only while an entry other than the first is chosen; such text is not typed
    // input.
    if (!combo || !combo->lineEdit() || combo->lineEdit()->isReadOnly())
        return;
    const QString text = combo->lineEdit()->text();
    // Text that already equals item 0 needs no work.
    if (!IsDigits(text.toStdString()) || combo->itemText(0) == text)
        return;
    // Item 0 holds what was typed; the edit keeps it with the caret at its end.
    const QSignalBlocker block(combo);
    // One item out and one in keeps the list's length, so the positions of the other entries still
    // fit the record. After typing 250, item 0 reads "250" in place of "per 1".
    combo->removeItem(0);
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
    // Removing and selecting items changes the edit part, so the typed text and the caret are put
    // back last.
    combo->lineEdit()->setText(text);
    combo->lineEdit()->setCursorPosition(static_cast<int>(text.size()));
}

void CInterpolation2Dlg::OnBaselineChosen(int id)
{
    // Only item 0 can be typed over.
    if (auto* combo = GetItem<QComboBox>(id); combo && combo->lineEdit())
        combo->lineEdit()->setReadOnly(combo->currentIndex() != 0);
}

// Two fields describe one box: an index of 0 or more is a list entry, and -1 means the number is
// in typed. Reading "250" gives index -1 and typed 250, while "per 1000" gives index 3 and leaves
// typed as it was.
void CInterpolation2Dlg::ExchangeBaseline(CDataExchange* dx, int id, int& index, int& typed)
{
    if (!IsWindow())
        return;
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return;
    // Writing the box would otherwise raise the notices that OnBaselineTyped and OnBaselineChosen
    // answer.
    const QSignalBlocker block(combo);
    if (dx->m_bSaveAndValidate) {
        // Typed digits (in item 0) are the power itself.
        const int at = combo->currentIndex();
        const std::string text = combo->currentText().toStdString();
        // Position 0 is not enough to tell the two cases apart: until something is typed it reads
        // "per 1", which is not all digits and is stored as index 0.
        if (at == 0 && IsDigits(text)) {
            index = -1;
            typed = std::atoi(text.c_str());
        } else if (at >= 0) {
            index = at;
        }
    } else if (index == -1) {
        // The item and the edit part both get the number, so a later read finds digits at position
        // 0 and restores -1.
        combo->setItemText(0, QString::number(typed));
        combo->setCurrentIndex(0);
        combo->setEditText(QString::number(typed));
    } else if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
    }
    // Set here because the blocked signals keep OnBaselineChosen from doing it.
    if (combo->lineEdit())
        combo->lineEdit()->setReadOnly(combo->currentIndex() > 0);
}

void CInterpolation2Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    using S = CInterpolation2Settings;
    CInterpolation2Settings& f = m_fields;
    // The tables of all three types are exchanged whatever type is chosen, so the settings of the
    // other types survive a switch.
    for (const CFieldTable<S>* table : {&S::Fields(), &S::RateFields(), &S::VolumeFields(), &S::CreatedRateFields()})
        ExchangeFields(dx, *table, f);
    // The baselines go separately, since one control fills two fields.
    ExchangeBaseline(dx, IDC_HB_RATE_BASELINE, f.rateBaseline, f.rateBaselineTyped);
    ExchangeBaseline(dx, IDC_HB_CREATE_BASELINE, f.createRateBaseline, f.createRateBaselineTyped);
    // The note is output only and is not read back from the page.
    if (!dx->m_bSaveAndValidate)
        SetDlgItemText(IDC_HB_NOTE, m_strNote);
}

// --- tables ---------------------------------------------------------------------------

std::string CInterpolation2Dlg::TableName(int file) const
{
    if (!GetOwner())
        return std::string();
    // The table is the one that supplies the X column. File 1 is the secondary; other numbers mean
    // the primary.
    return GetOwner()->GetInputVariableSource(file == 1 ? INPUT_SECONDARY : INPUT_PRIMARY, VAR_X).file;
}

namespace {

// The data set's table as a dBase table; false with the reason when it is none.
bool OpenTable(const std::string& path, CDbfFile& table, std::string& why)
{
    if (path.empty()) {
        why = "No primary file holds the X column: there are no columns to list.";
        return false;
    }
    // The lowered copy serves the extension test alone; the path is opened and reported as given.
    // "DATA.DBF" passes.
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The length is tested first, because size() - 4 would wrap around for a name shorter than
    // four characters.
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".dbf") != 0) {
        why = "The file " + path + " is not a dBase table: its columns cannot be listed here.";
        return false;
    }
    if (!table.Open(path, true)) {
        // The table's own error text is preferred; the fixed words stand in when it gives none.
        why = "The table " + path + " cannot be read: " +
              (table.GetErrorText().empty() ? std::string("it cannot be opened") : table.GetErrorText()) + ".";
        return false;
    }
    return true;
}

} // namespace

void CInterpolation2Dlg::FillColumnList(int id, int fileSetting, int index)
{
    // Columns are listed for the primary file alone; with the setting at 1 the list keeps its
    // contents.
    if (fileSetting != 0 || !IsWindow())
        return;
    const std::string path = TableName(0);
    // With no path the old list and note stay. A path that cannot be opened as a table is treated
    // differently: the list is emptied and the reason shown.
    if (path.empty())
        return;
    CDbfFile table;
    std::string why;
    ComboResetContent(id);
    if (!OpenTable(path, table, why)) {
        m_strNote = why;
        SetDlgItemText(IDC_HB_NOTE, m_strNote);
        return;
    }
    m_strNote.clear();
    SetDlgItemText(IDC_HB_NOTE, m_strNote);
    try {
        // Names are added in field order with none left out, so a list position is also the field
        // number that ReadIdTexts and ReadValues pass to the table.
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(f, name, width, decimals);
            ComboAddString(id, name);
        }
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Selecting comes last, when the entry exists. The reset above dropped the former selection,
    // so the caller must pass the index to restore.
    ComboSetCurSel(id, index);
}

int CInterpolation2Dlg::ColumnCount(int file) const
{
    CDbfFile table;
    std::string why;
    // The reason for a failure is not reported; -1 tells the caller that the column count is
    // unknown.
    if (file < 0 || file > 1 || !OpenTable(TableName(file), table, why))
        return -1;
    return table.GetFieldCount();
}

void CInterpolation2Dlg::KeepColumnsToTables()
{
    using S = CInterpolation2Settings;
    CInterpolation2Settings& f = m_fields;
    // The data set of each type (0 the primary, 1 the secondary).
    const std::pair<int S::*, const CFieldTable<S>*> sets[] = {
        {&S::rateFile, &S::RateFields()}, {&S::volumeFile, &S::VolumeFields()}, {&S::numFile, &S::CreatedRateFields()}};
    // Comes before the columns array, which copies rateFile and volumeFile when it is built and
    // must get the corrected numbers.
    for (const auto& [set, rows] : sets)
        KeepToEntries(*this, KeyOfMember(*rows, set), 0, 1, 0, f.*set);
    // Each column with its table (the created rate's are the primary's) and
    // the rows that name its key.
    const struct {
        int file;
        int S::*column;
        const CFieldTable<S>& rows;
    } columns[] = {{f.rateFile, &S::rateID, S::RateFields()}, {f.volumeFile, &S::volumeID, S::VolumeFields()},
        {0, &S::createID, S::CreatedRateFields()}, {0, &S::numField, S::CreatedRateFields()},
        {0, &S::denField, S::CreatedRateFields()}};
    for (const auto& c : columns) {
        const int count = ColumnCount(c.file);
        // With 12 columns the indices -1 to 11 are kept. When the table cannot be read there is
        // nothing to judge by, and the stored index stays.
        if (count > 0)
            KeepToEntries(*this, KeyOfMember(c.rows, c.column), -1, count - 1, -1, f.*c.column);
    }
}

void CInterpolation2Dlg::ReadIdTexts(int file, int column, HeadBangType type)
{
    // Callers pass NoneChosen when the list belongs to a type that is not selected, which makes
    // the call do nothing.
    if (file < 0 || column < 0 || type == HeadBangType::NoneChosen || file > 1)
        return;
    // The identifiers of a created rate come from the primary table whatever file number is given.
    const std::string path = TableName(type == HeadBangType::CreatedRate ? 0 : file);
    CDbfFile table;
    std::string why;
    // Returns without a message and leaves the identifiers read before in place.
    if (!OpenTable(path, table, why))
        return;
    std::string name;
    int width = 0, decimals = 0;
    std::vector<std::string> texts;
    try {
        // One idKind serves the three types, so it describes the column read last.
        m_fields.idKind = table.GetFieldInfo(column, name, width, decimals);
        if (m_fields.idKind == CDbfFile::FIELD_NONE)
            return;
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            std::unique_ptr<char[]> text = table.ReadFieldText(r, column);
            // A missing text becomes an empty string instead of being skipped, so entry r still
            // belongs to record r.
            texts.emplace_back(text ? text.get() : "");
        }
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The record gets the texts after the whole column has been read; a failure halfway keeps the
    // former list.
    CInterpolation2Settings& f = m_fields;
    switch (type) {
    case HeadBangType::Rate:
        f.rateIds = std::move(texts);
        f.hasRateIds = true;
        break;
    case HeadBangType::Volume:
        f.volumeIds = std::move(texts);
        f.hasVolumeIds = true;
        break;
    case HeadBangType::CreatedRate:
        // Numerator and denominator come from the same rows and share their identifiers. The copy
        // must be made before the move empties texts.
        f.numeratorIds = texts;
        f.denominatorIds = std::move(texts);
        f.hasCreatedIds = true;
        break;
    default: break;
    }
}

void CInterpolation2Dlg::ReadValues(bool numerator)
{
    // Takes the column just chosen into the record. For that reason LoadParameters shows the
    // record before calling this, or the old selection would replace the loaded one.
    if (IsWindow())
        UpdateData(true);
    CInterpolation2Settings& f = m_fields;
    if (f.type != HeadBangType::CreatedRate)
        return;
    const int column = numerator ? f.numField : f.denField;
    // One message covers no column, a table that cannot be opened and a column that is not
    // numeric.
    const char* refusal = numerator ? "Select Numeric Field for Numerator of Rate" : "Select Numeric Field for Denominator of Rate";
    CDbfFile table;
    std::string why;
    std::string name;
    int width = 0, decimals = 0;
    if (column < 0 || !OpenTable(TableName(0), table, why)) {
        AfxMessageBox(refusal, MB_OK | MB_ICONWARNING);
        return;
    }
    // The field's kind both decides whether the column is accepted and picks the call that reads
    // it: ReadValue for integers, ReadDouble for decimals.
    const int code = table.GetFieldInfo(column, name, width, decimals);
    if (code != CDbfFile::FIELD_INTEGER && code != CDbfFile::FIELD_DECIMAL) {
        AfxMessageBox(refusal, MB_OK | MB_ICONWARNING);
        return;
    }
    // Filled apart from the record, so an error while reading leaves the earlier values and their
    // flag untouched.
    std::vector<double> values;
    try {
        for (int r = 0; r < table.GetRecordCount(); ++r)
            values.push_back(code == CDbfFile::FIELD_INTEGER ? static_cast<double>(table.ReadValue(r, column))
                                                             : table.ReadDouble(r, column));
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONWARNING);
        return;
    }
    (numerator ? f.numerators : f.denominators) = std::move(values);
    (numerator ? f.hasNumerators : f.hasDenominators) = true;
}

bool CInterpolation2Dlg::ReadHeadBangFile(const std::string& path)
{
    CDbfFile table;
    if (!table.Open(path, true)) {
        AfxMessageBox("The head-bang table " + path + " cannot be opened: " + table.GetErrorText(), MB_OK | MB_ICONWARNING);
        return false;
    }
    int field = -1, code = CDbfFile::FIELD_NONE;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::string name;
        int width = 0, decimals = 0;
        const int c = table.GetFieldInfo(f, name, width, decimals);
        // The name must match exactly, including case, and the search stops at the first such
        // field.
        if (name == "Z_MEDIAN") {
            field = f;
            code = c;
            break;
        }
    }
    if (field < 0 || (code != CDbfFile::FIELD_INTEGER && code != CDbfFile::FIELD_DECIMAL)) {
        AfxMessageBox("Select Numeric Field for Denominator of Rate", MB_OK | MB_ICONWARNING);
        return false;
    }
    std::vector<double> values;
    for (int r = 0; r < table.GetRecordCount(); ++r)
        values.push_back(code == CDbfFile::FIELD_INTEGER ? static_cast<double>(table.ReadValue(r, field))
                                                         : table.ReadDouble(r, field));
    // Values, flag and file name change together and after the reading is done, so a refused file
    // leaves the earlier one in use.
    m_fields.hbValues = std::move(values);
    m_fields.hasHbValues = true;
    m_fields.hbFileName = path;
    return true;
}

// --- page rules -------------------------------------------------------------------------

void CInterpolation2Dlg::Refresh()
{
    if (!IsWindow())
        return;
    // The chosen type has to be in the record before the rules run, as they decide by it which
    // controls open.
    UpdateData(true);
    ApplyEnabling();
    UpdateData(false);
}

void CInterpolation2Dlg::FillAllLists()
{
    // The indices come from the record, so a caller with a window reads the controls first; the
    // created rate's three lists pass 0 because they use the primary table.
    const CInterpolation2Settings& f = m_fields;
    FillColumnList(IDC_HB_RATE_ID, f.rateFile, f.rateID);
    FillColumnList(IDC_HB_VOLUME_ID, f.volumeFile, f.volumeID);
    FillColumnList(IDC_HB_CREATE_ID, 0, f.createID);
    FillColumnList(IDC_HB_NUM_FIELD, 0, f.numField);
    FillColumnList(IDC_HB_DEN_FIELD, 0, f.denField);
}

void CInterpolation2Dlg::OnDataDeclared()
{
    // A loaded page keeps the lists the parameter file selected.
    if (m_bLoaded || !IsWindow())
        return;
    try {
        FillAllLists();
    } catch (const std::exception&) {
        AfxMessageBox("Unable to load option file.", MB_OK | MB_ICONWARNING);
    }
}

void CInterpolation2Dlg::OnHeadBang()
{
    UpdateData(true);
    // Stands between the two exchanges: the read above saved the selections that refilling the
    // lists drops.
    FillAllLists();
    // The tick just made wins: turning the smoothing on clears the interpolation, while turning it
    // off leaves the other tick alone.
    if (m_fields.hbStat)
        m_fields.ihbStat = false;
    UpdateData(false);
    ApplyEnabling();
}

void CInterpolation2Dlg::OnInterpolated()
{
    UpdateData(true);
    if (m_fields.ihbStat)
        m_fields.hbStat = false;
    UpdateData(false);
    ApplyEnabling();
}

void CInterpolation2Dlg::OnIdList(HeadBangType type)
{
    UpdateData(true);
    const CInterpolation2Settings& f = m_fields;
    // The texts are read just when the list's type is the chosen one; otherwise NoneChosen makes
    // ReadIdTexts return at once.
    if (type == HeadBangType::Rate)
        ReadIdTexts(f.rateFile, f.rateID, f.type == HeadBangType::Rate ? HeadBangType::Rate : HeadBangType::NoneChosen);
    else
        ReadIdTexts(
            f.volumeFile, f.volumeID, f.type == HeadBangType::Volume ? HeadBangType::Volume : HeadBangType::NoneChosen);
    UpdateData(false);
}

void CInterpolation2Dlg::OnCreateIdList()
{
    UpdateData(true);
    // Passes its type without comparing it with the chosen one, unlike OnIdList.
    ReadIdTexts(0, m_fields.createID, HeadBangType::CreatedRate);
    UpdateData(false);
}

void CInterpolation2Dlg::OnSelectFile()
{
    FileDialogRequest request;
    request.title = "Select Calculated HB File for Interpolation";
    request.filter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    // The dialog starts from the table read last.
    request.initialName = m_fields.hbFileName;
    request.mustExist = true;
    std::string path;
    // Cancelling leaves the values read earlier in place.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    ReadHeadBangFile(path);
}

void CInterpolation2Dlg::OnSaveInterpolated()
{
    CPageOwner* owner = GetOwner();
    // Grid and KML choice are set anew at each opening, so the selector follows changes made on
    // the setup pages.
    m_ihbOutput->SetReferenceGrid(owner ? owner->GetReferenceGrid() : nullptr);
    m_ihbOutput->EnableKml(owner && owner->HasSphericalCoordinates());
    m_ihbOutput->DoModal();
}

bool CInterpolation2Dlg::AskGridDefined() const
{
    return GetOwner() && GetOwner()->IsReferenceGridDefined();
}

// --- parameter files ----------------------------------------------------------------------

bool CInterpolation2Dlg::LoadParameters(const std::string& file)
{
    // Raised first, so that a later OnDataDeclared does not refill the lists from the data set.
    m_bLoaded = true;
    using S = CInterpolation2Settings;
    CInterpolation2Settings& f = m_fields;
    // The two switches first: the type and its blocks are read only when the
    // smoothing is on (a file of the interpolation alone keeps them).
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::hbStat, &S::ihbStat), f);
    // The whole record apart from the two switches depends on this, the lists and table contents
    // included.
    if (f.hbStat) {
        LoadFields(*this, file, FieldsExceptMembers(S::Fields(), &S::hbStat, &S::ihbStat), f);
        for (const CFieldTable<S>* table : {&S::RateFields(), &S::VolumeFields(), &S::CreatedRateFields()})
            LoadFields(*this, file, *table, f);
        // An index its list does not hold selects nothing.
        auto within = [](int& index, int count) {
            if (index < -1 || index >= count)
                index = -1;
        };
        // Positions 0 to 36 and -1 are kept; 37 becomes -1.
        for (int* n : {&f.rateNeighbor, &f.volumeNeighbor, &f.numNeighbor, &f.denNeighbor})
            within(*n, 37);
        for (int* b : {&f.rateBaseline, &f.createRateBaseline})
            within(*b, 7);
        // A column past its table's is none, and the load's summary says so.
        KeepColumnsToTables();
        // Lists and table contents are read for a shown page; without a window the record gets the
        // indices alone.
        if (IsWindow()) {
            FillAllLists();
            ReadIdTexts(
                f.rateFile, f.rateID, f.type == HeadBangType::Rate ? HeadBangType::Rate : HeadBangType::NoneChosen);
            ReadIdTexts(f.volumeFile, f.volumeID,
                f.type == HeadBangType::Volume ? HeadBangType::Volume : HeadBangType::NoneChosen);
            if (f.type == HeadBangType::CreatedRate) {
                ReadIdTexts(0, f.createID, HeadBangType::CreatedRate);
                // The controls must show the loaded columns now, because ReadValues begins by
                // reading the controls into the record.
                UpdateData(false);
                // An unset column is passed over, as ReadValues would answer it with a message
                // box.
                if (f.numField >= 0)
                    ReadValues(true);
                if (f.denField >= 0)
                    ReadValues(false);
            }
        }
    }
    // The selectors and the kernel are loaded whether or not the smoothing is on. The first
    // failure ends the load before the record is shown below.
    if (!m_hbOutput->LoadParameters(this, S::kHeadBangOutputPrefix, file))
        return false;
    // Beside the head-bang keys: the interpolation's output and kernel.
    if (!m_ihbOutput->LoadParameters(this, S::kInterpolationOutputPrefix, file)
        || !m_kernel->LoadParameters(this, S::kKernelPrefix, file))
        return false;
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CInterpolation2Dlg::SaveParameters(const std::string& file)
{
    // Takes the latest input; without a window the record is saved as it stands.
    if (IsWindow())
        UpdateData(true);
    using S = CInterpolation2Settings;
    const CInterpolation2Settings& f = m_fields;
    if (!m_hbOutput->SaveParameters(this, S::kHeadBangOutputPrefix, file))
        return false;
    // The chosen type's keys first.
    std::vector<const CFieldTable<S>*> order = {&S::RateFields(), &S::VolumeFields(), &S::CreatedRateFields()};
    // All three types are written in every case; the choice changes the order alone. For Volume it
    // is volume, rate, created rate.
    if (f.type == HeadBangType::Volume)
        order = {&S::VolumeFields(), &S::RateFields(), &S::CreatedRateFields()};
    else if (f.type == HeadBangType::CreatedRate)
        order = {&S::CreatedRateFields(), &S::RateFields(), &S::VolumeFields()};
    bool ok = SaveFields(*this, file, S::Fields(), f);
    // Once a step fails, the && chain skips the remaining writes, and the result tells the caller
    // so.
    for (const CFieldTable<S>* table : order)
        ok = ok && SaveFields(*this, file, *table, f);
    ok = ok && SaveFields(*this, file, S::OlderKeys(), f);
    ok = ok && m_ihbOutput->SaveParameters(this, S::kInterpolationOutputPrefix, file)
        && m_kernel->SaveParameters(this, S::kKernelPrefix, file);
    return ok;
}

// --- Compute -----------------------------------------------------------------------------

std::shared_ptr<const CRoutineSettings> CInterpolation2Dlg::MakeRunSettings(const CRunContext& context)
{
    // Copies: the page may read its tables again while the run goes on.
    auto settings = std::make_shared<CInterpolation2Settings>(m_fields);
    CInterpolation2Settings& s = *settings;
    // The list and the index below must follow the same choice of type; with no type chosen both
    // fall back to the rate.
    const int idList = s.type == HeadBangType::Volume ? IDC_HB_VOLUME_ID
        : s.type == HeadBangType::CreatedRate         ? IDC_HB_CREATE_ID
                                                      : IDC_HB_RATE_ID;
    const int idIndex = s.type == HeadBangType::Volume ? s.volumeID
        : s.type == HeadBangType::CreatedRate          ? s.createID
                                                       : s.rateID;
    // The name comes from the list's text, so it needs a window and an index the list holds.
    // Otherwise idColumnName stays as the record had it.
    if (IsWindow() && idIndex >= 0 && idIndex < ComboGetCount(idList))
        s.idColumnName = ComboGetLBText(idList, idIndex);
    s.hbOutput = m_hbOutput->GetSelection();
    // The interpolation: the Kernel Parameters dialog's kernel and calculation.
    s.ihb.kernel = m_kernel->Params().kernel;
    s.ihb.calculation = m_kernel->Params().calculation;
    s.ihb.output = m_ihbOutput->GetRunSelection(context);
    // Asked at the moment of the run, since the grid may have been defined or removed after the
    // page was filled.
    s.ihb.referenceDefined = AskGridDefined();
    return settings;
}

CPageRegistration CInterpolation2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_INTERPOLATION2;
    // Each call builds a new page for the owner it is given, and the caller receives ownership.
    page.create = [](CPageOwner* owner) { return std::make_unique<CInterpolation2Dlg>(owner); };
    page.rows = Interpolation2Rows();
    return page;
}
