/*
 * Drives the forecasting page: the user picks an input table, its four columns and the smoothing
 * options, and a run gets a copy of the resulting record. The input choice yields a path, the path
 * yields the field names that fill the column combos, and a combo's index yields the column name
 * kept in the record. The record, the list of names and the path last read are shared by the
 * handlers, so they must change in that order. Many handlers also work without a window, from the
 * record alone.
 */
#include "routines/hotspots/page/TimeSeriesDlg.h"

#include <algorithm>
#include <cmath>

#include <QLabel>

#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "app/shell/FieldExchange.h"

namespace {
// The position in these lists is the stored input choice, so index 1 means "Secondary" in the
// first and "Other" in the second. The null ends each list.
const char* const kThreeInputs[] = {"Primary", "Secondary", "Other", nullptr};
const char* const kTwoInputs[] = {"Primary", "Other", nullptr};
// Indexed by the same column number as kColumnChoice and kColumnName; the three must keep one
// order, or a combo would write another column's choice.
const unsigned kColumnCombos[CTimeSeriesDlg::COLUMN_COUNT] = {IDC_TS_AREA, IDC_TS_COUNT, IDC_TS_SEASON, IDC_TS_YEAR};

void RegisterTimeSeriesTemplate()
{
    RegisterPageTemplate(IDD_TIME_SERIES, [](CTemplateBuilder& b) {
        b.Check(IDC_TS_START, "Time Series Forecasting");
        b.BeginGroup(-1, "Input");
        // Cells fill row by row, three to a row; a Skip takes the third cell where a row has no
        // button.
        b.Grid(3,
            {ctl::Label("Input file:"), ctl::Combo(IDC_TS_INPUT_FILE), ctl::Skip(), ctl::Label("Select file:"),
                ctl::Edit(IDC_TS_FILE_NAME), ctl::Button(IDC_TS_BROWSE, "Browse"), ctl::Label("Areal unit:"),
                ctl::Combo(IDC_TS_AREA), ctl::Skip(), ctl::Label("Event count:"), ctl::Combo(IDC_TS_COUNT), ctl::Skip(),
                ctl::Label("Season number:"), ctl::Combo(IDC_TS_SEASON), ctl::Skip(), ctl::Label("Year:"),
                ctl::Combo(IDC_TS_YEAR), ctl::Skip()});
        // Empty until FillColumns writes here why no fields could be listed; it wraps because that
        // reason can be long.
        b.Label("", IDC_TS_FIELDS_NOTE)->setWordWrap(true);
        b.End();
        b.BeginRow();
        b.BeginGroup(-1, "Temporal Unit of Measure");
        b.Radio(IDC_TS_WEEK, "Week", true);
        b.Radio(IDC_TS_MONTH, "Month");
        b.End();
        b.BeginGroup(-1, "Seasonality Adjustment");
        b.Radio(IDC_TS_JURISDICTION, "Jurisdiction-wide", true);
        b.Radio(IDC_TS_DISTRICT, "District-specific");
        b.End();
        b.BeginGroup(-1, "Smoothing Method");
        b.Radio(IDC_TS_SIMPLE, "Simple", true);
        b.Radio(IDC_TS_HOLT, "Holt");
        b.End();
        b.End();
        // The tracking signal and the output side by side: the page fits a
        // 768-pixel screen without scrolling.
        b.BeginRow();
        b.BeginGroup(-1, "Tracking signal");
        b.Check(IDC_TS_TRIGG, "Trigg Tracking Signal");
        b.BeginGrid(3);
        b.Label("Alpha:");
        b.Edit(IDC_TS_ALPHA);
        b.Slider(IDC_TS_ALPHA_SLIDER);
        b.Label("Beta:");
        b.Edit(IDC_TS_BETA);
        b.Slider(IDC_TS_BETA_SLIDER);
        b.Label("Threshold:");
        b.Edit(IDC_TS_THRESHOLD);
        b.Skip();
        b.End();
        b.End();
        b.BeginGroup(-1, "Output");
        b.Grid(2,
            {ctl::Radio(IDC_TS_OUTPUT_CURRENT, "Next time period", true),
                ctl::Button(IDC_TS_SAVE_NEXT, "Save output for next time period"),
                ctl::Radio(IDC_TS_OUTPUT_FULL, "Full output"), ctl::Button(IDC_TS_SAVE_FULL, "Save full output"),
                ctl::Skip(), ctl::Button(IDC_TS_SAVE_STATISTICS, "Save optimized smoothing parameters")});
        b.End();
        b.End();
    });
}

// Turns a constant into its slider position in hundredths, the reverse of OnHScroll. Rounding
// matters: 0.29 * 100 is slightly below 29 in floating point, and plain truncation would give 28.
int SliderPosition(double value)
{
    return static_cast<int>(std::lround(value * 100.0));
}

// The input choice is "Other" (the last of two or three).
bool OtherChosen(const CTimeSeriesSettings& s)
{
    // With one file the list is Primary, Other, so 1 is "Other"; with two files 1 is "Secondary"
    // and 2 is "Other". No choice (-1) is never "Other".
    return s.inputFile == 2 || (s.inputFile == 1 && s.fileCount == 1);
}
} // namespace

const char* const CTimeSeriesDlg::kCaption = "Time Series Forecasting";

// The column must lie between 0 and COLUMN_COUNT - 1; it is not checked.
unsigned CTimeSeriesDlg::ColumnComboId(int column)
{
    return kColumnCombos[column];
}

// Without X and Y in the primary file, or unticked, the routine's options
// wait; the Trigg constants wait for its tick, each output button for its
// option and the other table's name for the "Other" choice.
CRecordPage<CTimeSeriesSettings>::Rules CTimeSeriesDlg::EnablingRules()
{
    using S = CTimeSeriesSettings;
    // The condition shared by the rules below. They capture it by copy because they outlive this
    // function.
    const auto on = [](const S& s, const CPageData& d) { return d.primaryXY && s.on; };
    Rules rules;
    for (int id : {IDC_TS_INPUT_FILE, IDC_TS_AREA, IDC_TS_COUNT, IDC_TS_SEASON, IDC_TS_YEAR, IDC_TS_WEEK, IDC_TS_MONTH,
             IDC_TS_JURISDICTION, IDC_TS_DISTRICT, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_OUTPUT_CURRENT,
             IDC_TS_OUTPUT_FULL, IDC_TS_TRIGG, IDC_TS_SAVE_STATISTICS})
        rules.push_back(EnableWhen<S>(id, on));
    for (int id : {IDC_TS_ALPHA, IDC_TS_BETA, IDC_TS_THRESHOLD, IDC_TS_ALPHA_SLIDER, IDC_TS_BETA_SLIDER})
        rules.push_back(EnableWhen<S>(id, [on](const S& s, const CPageData& d) { return on(s, d) && s.trigg; }));
    // The two save buttons exclude each other through the output option, while the button for the
    // smoothing parameters, listed above, needs only the routine ticked.
    rules.push_back(EnableWhen<S>(IDC_TS_SAVE_FULL,
        [on](const S& s, const CPageData& d) { return on(s, d) && s.outputOption == ForecastOutput::EveryPeriod; }));
    rules.push_back(EnableWhen<S>(IDC_TS_SAVE_NEXT,
        [on](const S& s, const CPageData& d) { return on(s, d) && s.outputOption == ForecastOutput::LatestPeriod; }));
    for (int id : {IDC_TS_FILE_NAME, IDC_TS_BROWSE})
        rules.push_back(EnableWhen<S>(id, [on](const S& s, const CPageData& d) { return on(s, d) && OtherChosen(s); }));
    return rules;
}

CTimeSeriesDlg::CTimeSeriesDlg(CPageOwner* owner) : CRecordPage(IDD_TIME_SERIES, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterTimeSeriesTemplate();
    m_pFullOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save full output");
    m_pNextOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save output for next time period");
    m_pStatisticsOutput = MakeOutputSelector(this, OUTPUT_TEXT, "Save optimized smoothing parameters");

    // The start box's command shows the record again as well.
    MapCommand(IDC_TS_START, BN_CLICKED, [this] {
        if (!IsWindow())
            return;
        // The tick must reach the record first, since the enabling rules read the record and not
        // the box.
        UpdateData(true);
        ApplyEnabling();
        ShowSettings();
    });
    MapCommand(IDC_TS_INPUT_FILE, CBN_SELCHANGE, [this] { OnInputFileChange(); });
    // Each handler keeps its own copy of the column number; a reference to the loop variable would
    // dangle once the loop ends.
    for (int i = 0; i < COLUMN_COUNT; ++i)
        MapCommand(kColumnCombos[i], CBN_SELCHANGE, [this, i] { OnColumnChange(i); });
    MapCommand(IDC_TS_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    // These are the remaining controls whose values the enabling rules read; the other radio
    // buttons affect no rule.
    for (int id : {IDC_TS_TRIGG, IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL})
        ReapplyOn(id);
    MapCommand(IDC_TS_ALPHA_SLIDER, SLN_CHANGE, [this] { OnHScroll(IDC_TS_ALPHA_SLIDER); });
    MapCommand(IDC_TS_BETA_SLIDER, SLN_CHANGE, [this] { OnHScroll(IDC_TS_BETA_SLIDER); });
    MapCommand(IDC_TS_SAVE_FULL, BN_CLICKED, [this] { m_pFullOutput->DoModal(); });
    MapCommand(IDC_TS_SAVE_NEXT, BN_CLICKED, [this] { m_pNextOutput->DoModal(); });
    MapCommand(IDC_TS_SAVE_STATISTICS, BN_CLICKED, [this] { m_pStatisticsOutput->DoModal(); });
}

CTimeSeriesDlg::~CTimeSeriesDlg() = default;

bool CTimeSeriesDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // The choice the page holds (loaded or default) is shown, never replaced.
    FillCombo(IDC_TS_INPUT_FILE, kTwoInputs, m_fields.inputFile >= 0 && m_fields.inputFile < 2 ? m_fields.inputFile : -1);
    // Positions 0 to 100 stand for 0.00 to 1.00. The ranges are set before the positions below, so
    // that a constant of 0.35 can stand at 35.
    for (unsigned slider : {IDC_TS_ALPHA_SLIDER, IDC_TS_BETA_SLIDER})
        SliderSetRange(static_cast<int>(slider), 0, 100);
    SliderSetPos(IDC_TS_ALPHA_SLIDER, SliderPosition(m_fields.triggAlpha));
    SliderSetPos(IDC_TS_BETA_SLIDER, SliderPosition(m_fields.triggBeta));
    ApplyEnabling();
    return result;
}

void CTimeSeriesDlg::DoDataExchange(CDataExchange* dx)
{
    CRecordPage::DoDataExchange(dx);
    // Only the showing direction moves the sliders. When the controls are read, the slider
    // positions are not taken here; a slider reaches the record through OnHScroll.
    if (!dx->m_bSaveAndValidate) {
        SliderSetPos(IDC_TS_ALPHA_SLIDER, SliderPosition(m_fields.triggAlpha));
        SliderSetPos(IDC_TS_BETA_SLIDER, SliderPosition(m_fields.triggBeta));
    }
}

void CTimeSeriesDlg::ShowSettings()
{
    if (IsWindow())
        UpdateData(false);
}

// Gives the path of the primary (0) or secondary (1) file that holds the coordinates, empty
// without an owner, a set or an assigned file. With X in one file and Y in another, the path is
// that of Y's file.
std::string CTimeSeriesDlg::PrimaryOrSecondaryPath(int set)
{
    CInputFileSet* files = GetOwner() ? GetOwner()->GetInputFileSet(set) : nullptr;
    if (!files)
        return std::string();
    // The file of the X variable, then of the Y variable: the later one wins.
    std::string path;
    for (int variable : {0, 1}) {
        int file = -1, column = -1;
        if (files->GetVariable(variable, file, column) && file >= 0)
            if (const CDataFileInfo* info = files->GetFile(file))
                path = info->m_fileName;
    }
    return path;
}

// Reads the field names of the table and lists them in all four column combos. The path alone
// decides whether there is work: the same path again leaves the names, the combos and their
// selections untouched.
void CTimeSeriesDlg::FillColumns(const std::string& path)
{
    if (path == m_strLoadedPath)
        return;
    // The series is read from a dBase table: its fields are listed; any other
    // file (a text primary file, a damaged table) leaves the lists empty and
    // says why under them, without a message box.
    std::string why;
    m_fieldNames = CDbfFile::ReadFieldNames(path, &why);
    if (!why.empty())
        why = "No fields listed: " + why;
    if (IsWindow()) {
        // Every combo gets the names in the order of m_fieldNames, because OnColumnChange uses the
        // combo's index to look up the name there.
        for (unsigned combo : kColumnCombos) {
            ComboResetContent(static_cast<int>(combo));
            for (const std::string& name : m_fieldNames)
                ComboAddString(static_cast<int>(combo), name);
        }
        SetDlgItemText(IDC_TS_FIELDS_NOTE, why);
    }
    // Remembered after a failed read too, so the same path is not tried again until another one
    // has been taken.
    m_strLoadedPath = path;
}

// Turns the input choice into a path and refills the column combos from it. With a window the
// choice comes from the combo; without one the record's choice is used. No choice (-1) leaves the
// path as it was.
void CTimeSeriesDlg::OnInputFileChange()
{
    if (IsWindow())
        m_fields.inputFile = ComboGetCurSel(IDC_TS_INPUT_FILE);
    if (m_fields.inputFile == 0)
        m_fields.inputPath = PrimaryOrSecondaryPath(0);
    else if (m_fields.inputFile == 1 && m_fields.fileCount == 2)
        m_fields.inputPath = PrimaryOrSecondaryPath(1);
    else if (OtherChosen(m_fields))
        m_fields.inputPath.clear();
    FillColumns(m_fields.inputPath);
    // Refilling emptied the combos, so the record is shown again to restore the selections; the
    // enabling then follows, as the file name and Browse depend on the choice.
    ShowSettings();
    ApplyEnabling();
}

// Copies a column's choice from its combo and derives its name: with the fields ZONE, EVENTS,
// YEAR, index 1 gives EVENTS. An index outside the list, such as -1, leaves the name as it was.
void CTimeSeriesDlg::OnColumnChange(int column)
{
    if (IsWindow())
        m_fields.*kColumnChoice[column] = ComboGetCurSel(static_cast<int>(kColumnCombos[column]));
    const int index = m_fields.*kColumnChoice[column];
    if (index >= 0 && index < static_cast<int>(m_fieldNames.size()))
        m_fields.*kColumnName[column] = m_fieldNames[index];
}

void CTimeSeriesDlg::OnBrowse()
{
    FileDialogRequest request;
    request.title = "Select file";
    request.filter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    request.hideReadOnly = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.fileName = path;
        if (IsWindow())
            SetDlgItemText(IDC_TS_FILE_NAME, path);
    }
    // Also reached when the dialog was cancelled; the name standing in the edit box is then taken.
    LoadFileColumns();
}

// Makes the named file the input and lists its fields. The edit box wins over the record when
// there is a window, and an empty name changes neither the path nor the lists.
void CTimeSeriesDlg::LoadFileColumns()
{
    if (IsWindow())
        m_fields.fileName = GetDlgItemText(IDC_TS_FILE_NAME);
    if (m_fields.fileName.empty())
        return;
    m_fields.inputPath = m_fields.fileName;
    FillColumns(m_fields.inputPath);
}

// Writes the new constant to both the record and its edit box, so that they agree: position 35
// gives 0.35.
void CTimeSeriesDlg::OnHScroll(unsigned sliderId)
{
    const double value = SliderGetPos(static_cast<int>(sliderId)) * 0.01;
    if (sliderId == IDC_TS_ALPHA_SLIDER) {
        m_fields.triggAlpha = value;
        SetDlgItemText(IDC_TS_ALPHA, FormatDoubleField(value));
    } else if (sliderId == IDC_TS_BETA_SLIDER) {
        m_fields.triggBeta = value;
        SetDlgItemText(IDC_TS_BETA, FormatDoubleField(value));
    }
}

// Offers "Secondary" only when two files are counted. A choice past the end of the list is shown
// as none, but the record keeps it.
void CTimeSeriesDlg::FillInputChoices()
{
    if (!IsWindow())
        return;
    const bool three = m_fields.fileCount == 2;
    FillCombo(IDC_TS_INPUT_FILE, three ? kThreeInputs : kTwoInputs,
        m_fields.inputFile < (three ? 3 : 2) ? m_fields.inputFile : -1);
}

void CTimeSeriesDlg::OnDataDeclared()
{
    // The secondary file counts only beside a primary file, both with X and Y. Valid choices run
    // from 0 to this count, so with a count of 1 a stored choice of 2 is dropped below.
    m_fields.fileCount = GetPageData().primaryXY && GetPageData().secondaryXY ? 2 : 1;
    // A choice the combo no longer offers is none.
    if (m_fields.inputFile >= m_fields.fileCount + 1)
        m_fields.inputFile = -1;
    FillInputChoices();
}

// Pairs each output selector with its own key prefix, which keeps the settings of the three apart.
std::vector<CPageBlock> CTimeSeriesDlg::Blocks()
{
    return {{*m_pFullOutput, CTimeSeriesSettings::kFullOutputPrefix},
        {*m_pNextOutput, CTimeSeriesSettings::kNextOutputPrefix},
        {*m_pStatisticsOutput, CTimeSeriesSettings::kStatisticsOutputPrefix}};
}

void CTimeSeriesDlg::AfterLoad()
{
    // The input choice offers as many files as the saved page did; the
    // choice then gives the table whose columns fill the combos. The load's
    // summary names a count, a choice or a column its list does not hold.
    using S = CTimeSeriesSettings;
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileCount), 1, 2, 1, m_fields.fileCount);
    // The count is checked first because it is the upper limit here: with a count of 1, a loaded
    // choice of 2 becomes -1.
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::inputFile), -1, m_fields.fileCount, -1, m_fields.inputFile);
    // The loaded choice must be on the combo before OnInputFileChange, which reads the combo back
    // and would otherwise overwrite the record with the old selection.
    FillInputChoices();
    ShowSettings();
    OnInputFileChange();
    // For "Other" the call above cleared the path; the saved file name now supplies it again and
    // brings in that file's columns.
    if (!m_fields.fileName.empty() && OtherChosen(m_fields))
        LoadFileColumns();
    // Possible only now, when m_fieldNames holds the fields of the loaded input.
    for (auto choice : kColumnChoice)
        KeepToNames(*this, S::Fields(), choice, m_fieldNames, m_fields);
    ShowSettings();
    // The combos refilled keep only the choices they offer.
    if (IsWindow())
        UpdateData(true);
    // The names are taken last, from the choices that survived the checks.
    for (int column : {AREA, COUNT, YEAR, SEASON})
        OnColumnChange(column);
}

std::shared_ptr<const CRoutineSettings> CTimeSeriesDlg::MakeRunSettings(const CRunContext&)
{
    // Brings the column choices and names up to date before the record is copied.
    for (int i = 0; i < COLUMN_COUNT; ++i)
        OnColumnChange(i);
    // The run gets its own copy, so later edits on the page do not reach it. The output selections
    // are held by the selectors and are added to the copy only.
    auto settings = std::make_shared<CTimeSeriesSettings>(m_fields);
    settings->fullOutput = m_pFullOutput->GetSelection();
    settings->currentOutput = m_pNextOutput->GetSelection();
    settings->statisticsOutput = m_pStatisticsOutput->GetSelection();
    return settings;
}

// Describes the page without creating one; the page itself is made when create is called with its
// owner.
CPageRegistration CTimeSeriesDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_TIME_SERIES;
    page.create = [](CPageOwner* owner) { return std::make_unique<CTimeSeriesDlg>(owner); };
    page.rows = TimeSeriesRows();
    return page;
}
