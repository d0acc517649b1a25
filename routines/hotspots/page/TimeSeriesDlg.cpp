#include "routines/hotspots/page/TimeSeriesDlg.h"

#include <algorithm>
#include <cmath>

#include "app/shell/MainDlg.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {
const char* const kThreeInputs[] = {"Primary", "Secondary", "Other", nullptr};
const char* const kTwoInputs[] = {"Primary", "Other", nullptr};
const unsigned kColumnCombos[CTimeSeriesDlg::COLUMN_COUNT] = {IDC_TS_AREA, IDC_TS_COUNT, IDC_TS_SEASON, IDC_TS_YEAR};

void RegisterTimeSeriesTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_TIME_SERIES, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.Check(IDC_TS_START, "Time Series Forecasting");
        b.BeginGroup(-1, "Input");
        b.BeginGrid(3);
        b.Label("Input file:");
        b.Combo(IDC_TS_INPUT_FILE);
        b.Skip();
        b.Label("Select file:");
        b.Edit(IDC_TS_FILE_NAME);
        b.Button(IDC_TS_BROWSE, "Browse");
        b.Label("Areal unit:");
        b.Combo(IDC_TS_AREA);
        b.Skip();
        b.Label("Event count:");
        b.Combo(IDC_TS_COUNT);
        b.Skip();
        b.Label("Season number:");
        b.Combo(IDC_TS_SEASON);
        b.Skip();
        b.Label("Year:");
        b.Combo(IDC_TS_YEAR);
        b.Skip();
        b.End();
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
        b.BeginGrid(2);
        b.Radio(IDC_TS_OUTPUT_CURRENT, "Next time period", true);
        b.Button(IDC_TS_SAVE_NEXT, "Save output for next time period");
        b.Radio(IDC_TS_OUTPUT_FULL, "Full output");
        b.Button(IDC_TS_SAVE_FULL, "Save full output");
        b.Skip();
        b.Button(IDC_TS_SAVE_STATISTICS, "Save optimized smoothing parameters");
        b.End();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}

int SliderPosition(double value)
{
    return static_cast<int>(std::lround(value * 100.0));
}
} // namespace

const char* const CTimeSeriesDlg::kCaption = "Time Series Forecasting";

unsigned CTimeSeriesDlg::ColumnComboId(int column)
{
    return kColumnCombos[column];
}

CTimeSeriesDlg::CTimeSeriesDlg(CPageOwner* owner) : CChildDlg(IDD_TIME_SERIES, kCaption, owner)
{
    RegisterTimeSeriesTemplate();
    m_pFullOutput = std::make_unique<CSaveOutputDlg>(this);
    m_pFullOutput->SetFormats(OUTPUT_DBF, 0);
    m_pFullOutput->SetCaption("Save full output");
    m_pNextOutput = std::make_unique<CSaveOutputDlg>(this);
    m_pNextOutput->SetFormats(OUTPUT_DBF, 0);
    m_pNextOutput->SetCaption("Save output for next time period");
    m_pStatisticsOutput = std::make_unique<CSaveOutputDlg>(this);
    m_pStatisticsOutput->SetFormats(OUTPUT_TEXT, 0);
    m_pStatisticsOutput->SetCaption("Save optimized smoothing parameters");

    MapCommand(IDC_TS_START, BN_CLICKED, [this] { UpdateControls(); });
    MapCommand(IDC_TS_INPUT_FILE, CBN_SELCHANGE, [this] { OnInputFileChange(); });
    for (int i = 0; i < COLUMN_COUNT; ++i)
        MapCommand(kColumnCombos[i], CBN_SELCHANGE, [this, i] { OnColumnChange(i); });
    MapCommand(IDC_TS_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_TS_TRIGG, BN_CLICKED, [this] { OnTriggCheck(); });
    MapCommand(IDC_TS_ALPHA_SLIDER, SLN_CHANGE, [this] { OnHScroll(IDC_TS_ALPHA_SLIDER); });
    MapCommand(IDC_TS_BETA_SLIDER, SLN_CHANGE, [this] { OnHScroll(IDC_TS_BETA_SLIDER); });
    MapCommand(IDC_TS_OUTPUT_CURRENT, BN_CLICKED, [this] { OnOutputOption(); });
    MapCommand(IDC_TS_OUTPUT_FULL, BN_CLICKED, [this] { OnOutputOption(); });
    MapCommand(IDC_TS_SAVE_FULL, BN_CLICKED, [this] { m_pFullOutput->DoModal(); });
    MapCommand(IDC_TS_SAVE_NEXT, BN_CLICKED, [this] { m_pNextOutput->DoModal(); });
    MapCommand(IDC_TS_SAVE_STATISTICS, BN_CLICKED, [this] { m_pStatisticsOutput->DoModal(); });
}

CTimeSeriesDlg::~CTimeSeriesDlg() = default;

bool CTimeSeriesDlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // The choice the page holds (loaded or default) is shown, never replaced.
    FillCombo(IDC_TS_INPUT_FILE, kTwoInputs, m_nInputFile >= 0 && m_nInputFile < 2 ? m_nInputFile : -1);
    for (unsigned slider : {IDC_TS_ALPHA_SLIDER, IDC_TS_BETA_SLIDER})
        SliderSetRange(static_cast<int>(slider), 0, 100);
    SliderSetPos(IDC_TS_ALPHA_SLIDER, SliderPosition(m_dTriggAlpha));
    SliderSetPos(IDC_TS_BETA_SLIDER, SliderPosition(m_dTriggBeta));
    return result;
}

void CTimeSeriesDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_TS_START, m_bStart);
    DDX_CBIndex(dx, IDC_TS_INPUT_FILE, m_nInputFile);
    for (int i = 0; i < COLUMN_COUNT; ++i)
        DDX_CBIndex(dx, static_cast<int>(kColumnCombos[i]), *m_columnIndex[i]);
    DDX_Radio(dx, IDC_TS_WEEK, m_nUnit);
    DDX_Radio(dx, IDC_TS_JURISDICTION, m_nJurisdiction);
    DDX_Radio(dx, IDC_TS_SIMPLE, m_nMethod);
    DDX_Radio(dx, IDC_TS_OUTPUT_CURRENT, m_nOutputOption);
    DDX_Check(dx, IDC_TS_TRIGG, m_bTrigg);
    DDX_Text(dx, IDC_TS_ALPHA, m_dTriggAlpha);
    DDX_Text(dx, IDC_TS_BETA, m_dTriggBeta);
    DDX_Text(dx, IDC_TS_THRESHOLD, m_dThreshold);
    DDX_Text(dx, IDC_TS_FILE_NAME, m_strFileName);
    if (!dx->m_bSaveAndValidate) {
        SliderSetPos(IDC_TS_ALPHA_SLIDER, SliderPosition(m_dTriggAlpha));
        SliderSetPos(IDC_TS_BETA_SLIDER, SliderPosition(m_dTriggBeta));
    }
}

void CTimeSeriesDlg::ShowSettings()
{
    if (IsWindow())
        UpdateData(false);
}

bool CTimeSeriesDlg::IsOtherChoice(int choice) const
{
    return choice == 2 || (choice == 1 && m_nFileNum == 1);
}

std::string CTimeSeriesDlg::PrimaryOrSecondaryPath(int set)
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    CInputFileSet* files = main ? main->GetInputFileSet(set) : nullptr;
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

void CTimeSeriesDlg::FillColumns(const std::string& path)
{
    if (path == m_strLoadedPath)
        return;
    m_fieldNames.clear();
    if (!path.empty()) {
        CDbfFile table;
        if (table.Open(path, true)) {
            for (int i = 0; i < table.GetFieldCount(); ++i) {
                std::string name;
                int width = 0, decimals = 0;
                table.GetFieldInfo(i, name, width, decimals);
                m_fieldNames.push_back(name);
            }
            table.Close();
        }
    }
    if (IsWindow())
        for (unsigned combo : kColumnCombos) {
            ComboResetContent(static_cast<int>(combo));
            for (const std::string& name : m_fieldNames)
                ComboAddString(static_cast<int>(combo), name);
        }
    m_strLoadedPath = path;
}

void CTimeSeriesDlg::OnInputFileChange()
{
    if (IsWindow())
        m_nInputFile = ComboGetCurSel(IDC_TS_INPUT_FILE);
    if (m_nInputFile == 0)
        m_strInputPath = PrimaryOrSecondaryPath(0);
    else if (m_nInputFile == 1 && m_nFileNum == 2)
        m_strInputPath = PrimaryOrSecondaryPath(1);
    else if (IsOtherChoice(m_nInputFile))
        m_strInputPath.clear();
    const bool other = m_bPrimary && m_bStart && IsOtherChoice(m_nInputFile);
    EnableItem(IDC_TS_FILE_NAME, other);
    EnableItem(IDC_TS_BROWSE, other);
    FillColumns(m_strInputPath);
    ShowSettings();
}

void CTimeSeriesDlg::OnColumnChange(int column)
{
    if (IsWindow())
        *m_columnIndex[column] = ComboGetCurSel(static_cast<int>(kColumnCombos[column]));
    const int index = *m_columnIndex[column];
    if (index >= 0 && index < static_cast<int>(m_fieldNames.size()))
        m_columnNames[column] = m_fieldNames[index];
}

void CTimeSeriesDlg::OnBrowse()
{
    FileDialogRequest request;
    request.title = "Select file";
    request.filter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    request.hideReadOnly = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_strFileName = path;
        if (IsWindow())
            SetDlgItemText(IDC_TS_FILE_NAME, path);
    }
    LoadFileColumns();
}

void CTimeSeriesDlg::LoadFileColumns()
{
    if (IsWindow())
        m_strFileName = GetDlgItemText(IDC_TS_FILE_NAME);
    if (m_strFileName.empty())
        return;
    m_strInputPath = m_strFileName;
    FillColumns(m_strInputPath);
}

void CTimeSeriesDlg::EnableTriggControls()
{
    const bool on = m_bPrimary && m_bStart && m_bTrigg;
    for (unsigned id : {IDC_TS_ALPHA, IDC_TS_BETA, IDC_TS_THRESHOLD, IDC_TS_ALPHA_SLIDER, IDC_TS_BETA_SLIDER})
        EnableItem(static_cast<int>(id), on);
}

void CTimeSeriesDlg::EnableOutputButtons()
{
    const bool on = m_bPrimary && m_bStart;
    EnableItem(IDC_TS_SAVE_FULL, on && m_nOutputOption == 1);
    EnableItem(IDC_TS_SAVE_NEXT, on && m_nOutputOption == 0);
}

void CTimeSeriesDlg::UpdateControls()
{
    if (IsWindow())
        UpdateData(true);
    const bool on = m_bPrimary && m_bStart;
    for (unsigned id : {IDC_TS_INPUT_FILE, IDC_TS_AREA, IDC_TS_COUNT, IDC_TS_SEASON, IDC_TS_YEAR, IDC_TS_WEEK, IDC_TS_MONTH,
                        IDC_TS_JURISDICTION, IDC_TS_DISTRICT, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_OUTPUT_CURRENT,
                        IDC_TS_OUTPUT_FULL, IDC_TS_TRIGG, IDC_TS_SAVE_STATISTICS})
        EnableItem(static_cast<int>(id), on);
    EnableTriggControls();
    EnableOutputButtons();
    const bool other = on && IsOtherChoice(m_nInputFile);
    EnableItem(IDC_TS_FILE_NAME, other);
    EnableItem(IDC_TS_BROWSE, other);
    ShowSettings();
}

void CTimeSeriesDlg::OnTriggCheck()
{
    if (IsWindow())
        UpdateData(true);
    EnableTriggControls();
}

void CTimeSeriesDlg::OnHScroll(unsigned sliderId)
{
    const double value = SliderGetPos(static_cast<int>(sliderId)) * 0.01;
    if (sliderId == IDC_TS_ALPHA_SLIDER) {
        m_dTriggAlpha = value;
        SetDlgItemText(IDC_TS_ALPHA, FormatDoubleField(value));
    } else if (sliderId == IDC_TS_BETA_SLIDER) {
        m_dTriggBeta = value;
        SetDlgItemText(IDC_TS_BETA, FormatDoubleField(value));
    }
}

void CTimeSeriesDlg::OnOutputOption()
{
    if (IsWindow())
        UpdateData(true);
    EnableOutputButtons();
}

void CTimeSeriesDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bPrimary = primaryX && primaryY;
    const bool both = m_bPrimary && secondaryX && secondaryY;
    m_nFileNum = both ? 2 : 1;
    if (IsWindow()) {
        const int count = both ? 3 : 2;
        FillCombo(IDC_TS_INPUT_FILE, both ? kThreeInputs : kTwoInputs, m_nInputFile < count ? m_nInputFile : -1);
    }
    UpdateControls();
}

bool CTimeSeriesDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    if (!m_pFullOutput->SaveParameters(this, "IDsaveoutput_", file) ||
        !m_pNextOutput->SaveParameters(this, "IDsaveoutputnext_", file) ||
        !m_pStatisticsOutput->SaveParameters(this, "IDsavestatistics_", file))
        return false;
    return WriteIntParam(file, "IDincidentdection", m_bStart ? 1 : 0) && WriteIntParam(file, "IDinputfile", m_nInputFile) &&
           WriteParam(file, "IDfilename", m_strFileName) && WriteIntParam(file, "IDfrequency", m_nCount) &&
           WriteIntParam(file, "IDtimeunit", m_nArea) && WriteIntParam(file, "IDtimeperiod", m_nSeason) &&
           WriteIntParam(file, "IDyear", m_nYear) && WriteIntParam(file, "IDunitday", m_nUnit) &&
           WriteIntParam(file, "IDjurisdiction", m_nJurisdiction) && WriteIntParam(file, "IDchecksimple", m_nMethod) &&
           WriteIntParam(file, "IDchktrigg", m_bTrigg ? 1 : 0) && WriteIntParam(file, "IDfilenum", m_nFileNum) &&
           WriteIntParam(file, "IDoutputoption", m_nOutputOption) && WriteDoubleParam(file, "IDtriggalpha", m_dTriggAlpha) &&
           WriteDoubleParam(file, "IDtriggbeta", m_dTriggBeta) &&
           WriteDoubleParam(file, "IDtriggerthreshold", m_dThreshold);
}

bool CTimeSeriesDlg::LoadParameters(const std::string& file)
{
    if (!m_pFullOutput->LoadParameters(this, "IDsaveoutput_", file) ||
        !m_pNextOutput->LoadParameters(this, "IDsaveoutputnext_", file) ||
        !m_pStatisticsOutput->LoadParameters(this, "IDsavestatistics_", file))
        return false;
    m_bStart = ReadIntParam(file, "IDincidentdection", m_bStart) != 0 ? 1 : 0;
    m_nInputFile = ReadIntParam(file, "IDinputfile", m_nInputFile);
    m_nFileNum = ReadIntParam(file, "IDfilenum", m_nFileNum);
    if (IsWindow()) {
        const bool three = m_nFileNum == 2;
        FillCombo(IDC_TS_INPUT_FILE, three ? kThreeInputs : kTwoInputs, m_nInputFile < (three ? 3 : 2) ? m_nInputFile : -1);
    }
    ShowSettings();
    OnInputFileChange();
    m_strFileName = ReadParam(file, "IDfilename", m_strFileName);
    ShowSettings();
    if (!m_strFileName.empty() && IsOtherChoice(m_nInputFile))
        LoadFileColumns();
    m_nCount = ReadIntParam(file, "IDfrequency", m_nCount);
    m_nArea = ReadIntParam(file, "IDtimeunit", m_nArea);
    m_nSeason = ReadIntParam(file, "IDtimeperiod", m_nSeason);
    m_nYear = ReadIntParam(file, "IDyear", m_nYear);
    m_nUnit = ReadIntParam(file, "IDunitday", m_nUnit);
    m_nOutputOption = ReadIntParam(file, "IDoutputoption", m_nOutputOption);
    m_nJurisdiction = ReadIntParam(file, "IDjurisdiction", m_nJurisdiction);
    m_nMethod = ReadIntParam(file, "IDchecksimple", m_nMethod);
    m_bTrigg = ReadIntParam(file, "IDchktrigg", m_bTrigg) != 0 ? 1 : 0;
    m_dTriggAlpha = ReadDoubleParam(file, "IDtriggalpha", m_dTriggAlpha);
    m_dTriggBeta = ReadDoubleParam(file, "IDtriggbeta", m_dTriggBeta);
    m_dThreshold = ReadDoubleParam(file, "IDtriggerthreshold", m_dThreshold);
    ShowSettings();
    UpdateControls();
    for (int column : {AREA, COUNT, YEAR, SEASON})
        OnColumnChange(column);
    OnOutputOption();
    return true;
}

std::shared_ptr<const CRoutineSettings> CTimeSeriesDlg::MakeRunSettings(const CRunContext&)
{
    auto settings = std::make_shared<CTimeSeriesSettings>();
    settings->on = m_bStart != 0;
    settings->inputPath = m_strInputPath;
    for (int i = 0; i < COLUMN_COUNT; ++i)
        OnColumnChange(i);
    settings->areaColumn = m_columnNames[AREA];
    settings->countColumn = m_columnNames[COUNT];
    settings->seasonColumn = m_columnNames[SEASON];
    settings->yearColumn = m_columnNames[YEAR];
    settings->areaChoice = m_nArea;
    settings->countChoice = m_nCount;
    settings->seasonChoice = m_nSeason;
    settings->yearChoice = m_nYear;
    settings->temporalUnit = m_nUnit;
    settings->seasonality = m_nJurisdiction;
    settings->method = m_nMethod;
    settings->trigg = m_bTrigg != 0;
    settings->triggAlpha = m_dTriggAlpha;
    settings->triggBeta = m_dTriggBeta;
    settings->triggThreshold = m_dThreshold;
    settings->outputOption = m_nOutputOption;
    settings->fullOutput = m_pFullOutput->GetSelection();
    settings->currentOutput = m_pNextOutput->GetSelection();
    settings->statisticsOutput = m_pStatisticsOutput->GetSelection();
    return settings;
}

CPageRegistration CTimeSeriesDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_TIME_SERIES;
    page.create = [](CMainDlg* owner) { return std::make_unique<CTimeSeriesDlg>(owner); };
    page.rows = TimeSeriesRows();
    return page;
}
