#include "routines/hotspots/CalcIncidentDetection.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "app/calc/ReportWriter.h"
#include "data/IntegerField.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/Exceptions.h"
#include "platform/Executor.h"
#include "platform/StringTrim.h"
#include "platform/TextFile.h"
#include "routines/common/ReportLines.h"
#include "routines/hotspots/AreaForecaster.h"
#include "routines/hotspots/Deseasonalizer.h"
#include "routines/hotspots/ForecastData.h"

namespace {
const char* const kName = "Time Series Forecasting";
const char* const kAllocationMessage = "error prepping data structures - not enough memory";
const char* const kTableMessage = "File open in another application. Close it or rename output.";
// "    Start time................: "; the end time stands one blank in.
const CReportStyle kTimeStyle{26, false, " "};

struct TableHeader {
    const char* header;
    int hyphens;
    const char* row;
};
// By method (simple, Holt) and Trigg (off, on).
const TableHeader kHeaders[2][2] = {
    {{"     Record               AREA        YEAR         SEASON       EVENT COUNT   DE-SEASON    SMTH_LEVEL     "
      "SQ_ERROR      FORECAST",
      126, "%10d %20s %10d  %10d    %12.0f    %12.6f  %12.6f  %12.6f  %12.6f"},
     {"     Record               AREA        YEAR         SEASON       EVENT COUNT   DE-SEASON    SMTH_LEVEL     "
      "SQ_ERROR       TRIGG       SIGNAL TRIP    FORECAST",
      154, "%10d %20s %10d  %10d    %12.0f    %12.6f  %12.6f  %12.6f  %12.6f  %8d      %12.6f"}},
    {{"     Record               AREA        YEAR          SEASON      EVENT COUNT   DE-SEASON    SMTH_LEVEL    "
      "SMTH_SLOPE     SQ_ERROR      FORECAST ",
      138, "%10d %20s %10d  %10d    %12.0f    %12.6f  %12.6f  %12.6f  %12.6f  %12.6f"},
     {"     Record               AREA        YEAR          SEASON      EVENT COUNT   DE-SEASON    SMTH_LEVEL    "
      "SMTH_SLOPE     SQ_ERROR      TRIGG       SIGNAL TRIP   FORECAST",
      166, "%10d %20s %10d  %10d    %12.0f    %12.6f  %12.6f  %12.6f  %12.6f  %12.6f  %8d    %12.6f"}}};

// A dBase table written beside its final name and moved there once complete
// (CDbfFile's own replacement, held until the run ends).
class AsideTable {
public:
    // The final name: folder + base name + ".dbf" (".dat" for code 512).
    AsideTable(const std::string& name, int code)
    {
        std::string folder, base;
        SplitPathNoExtension(name, folder, base);
        const std::string extension = code == OUTPUT_DBF_DAT ? ".dat" : ".dbf";
        m_final = MakePath(folder, base, extension);
        table.SetMode(code == OUTPUT_DBF_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF);
    }
    ~AsideTable()
    {
        if (!m_done)
            table.Abandon();
    }
    bool Create() { return table.Create(m_final); }
    // Closes the table and puts it in place; the reason when that fails.
    bool Finish(std::string& reason)
    {
        try {
            table.Close();
        } catch (const std::exception& e) {
            reason = e.what();
            return false;
        }
        m_done = true;
        return true;
    }
    const std::string& FinalPath() const { return m_final; }

    CDbfFile table;

private:
    std::string m_final;
    bool m_done = false;
};
} // namespace

std::string StatisticsReportPath(const std::string& fileName)
{
    const std::string prefixed = PrefixFileName(fileName, "SPTS");
    std::string folder, name, extension;
    SplitPath(prefixed, folder, name, extension);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".txt" ? prefixed : prefixed + ".txt";
}

// ---------------------------------------------------------------------------

CCalcIncidentDetection::CCalcIncidentDetection(const CTimeSeriesSettings& settings) : m_settings(settings) {}

CCalcIncidentDetection::~CCalcIncidentDetection() = default;

void CCalcIncidentDetection::GetName(std::string& shortName, std::string& longName)
{
    shortName = kName;
    longName = kName;
}

CResultPagePtr CCalcIncidentDetection::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcIncidentDetection::ReportError(const std::string& text)
{
    CCalcThread::ReportError(text);
}

void CCalcIncidentDetection::Fail(const std::string& text)
{
    ErrorLines(text);
    m_strInitError = text;
}

void CCalcIncidentDetection::ErrorLines(const std::string& text)
{
    AddLine(ErrorBannerText());
    AddLine(text);
    Flush();
}

void CCalcIncidentDetection::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    m_strInputPath = TrimWhitespace(m_settings.inputPath);
    m_bHolt = m_settings.method != ForecastMethod::Simple;
    m_bTrigg = m_settings.trigg;
    m_dTriggThreshold = m_settings.triggThreshold;
    m_fullOutput = m_settings.fullOutput;
    m_currentOutput = m_settings.currentOutput;
    m_statisticsOutput = m_settings.statisticsOutput;
    m_strInitError.clear();
    m_areaNames.clear();
    m_years.clear();
    m_counts.clear();
    m_seasons.clear();
    m_nRecords = 0;
    m_nDeleted = 0;

    if (m_strInputPath.empty()) {
        Fail("Choice file is empty.");
        return;
    }
    if (m_settings.areaChoice < 0 || m_settings.countChoice < 0 || m_settings.seasonChoice < 0 ||
        m_settings.yearChoice < 0 || static_cast<int>(m_settings.temporalUnit) < 0 ||
        static_cast<int>(m_settings.seasonality) < 0 || static_cast<int>(m_settings.method) < 0) {
        Fail("Choose the input columns, the temporal unit, the seasonality adjustment and the smoothing method.");
        return;
    }
    CDbfFile table;
    // The input is only read: it is never opened for writing.
    if (!table.Open(m_strInputPath, true)) {
        Fail("Can't open data file. ");
        AddLine("    " + m_strInputPath + ": " + table.GetErrorText());
        m_strInitError += "\n" + m_strInputPath + ": " + table.GetErrorText();
        Flush();
        return;
    }
    const int area = table.FindField(m_settings.areaColumn);
    const int count = table.FindField(m_settings.countColumn);
    const int season = table.FindField(m_settings.seasonColumn);
    const int year = table.FindField(m_settings.yearColumn);
    if (area < 0 || count < 0 || season < 0 || year < 0) {
        std::string missing;
        for (const auto& [column, index] : {std::pair{m_settings.areaColumn, area}, std::pair{m_settings.countColumn, count},
                                            std::pair{m_settings.seasonColumn, season}, std::pair{m_settings.yearColumn, year}})
            if (index < 0)
                missing += (missing.empty() ? "\"" : ", \"") + column + "\"";
        Fail("No selected field.");
        const std::string detail = m_strInputPath + " has no column " + missing + ".";
        AddLine("    " + detail);
        m_strInitError += "\n" + detail;
        Flush();
        table.Close();
        return;
    }
    const int records = table.GetRecordCount();
    for (int i = 0; i < records; ++i) {
        // Deleted records are no longer part of the table.
        if (table.IsDeleted(i)) {
            ++m_nDeleted;
            continue;
        }
        // Whole numbers of the table: a field that is not a finite number
        // or lies outside the integers refuses the file, named with the field.
        try {
            const std::string record = " of record " + std::to_string(i + 1);
            auto whole = [&](int field, const std::string& name) {
                return ReadIntegerField(table.ReadDouble(i, field), m_strInputPath, name + record, INT_MIN, INT_MAX);
            };
            const int y = whole(year, "year (" + m_settings.yearColumn + ")");
            const int c = whole(count, "count (" + m_settings.countColumn + ")");
            const int s = whole(season, "season (" + m_settings.seasonColumn + ")");
            m_areaNames.push_back(TrimWhitespace(table.ReadText(i, area)));
            m_years.push_back(y);
            m_counts.push_back(c);
            m_seasons.push_back(s);
        } catch (const CArchiveException& e) {
            Fail("Invalid value in the data file.");
            AddLine(std::string("    ") + e.what() + ".");
            m_strInitError += std::string("\n") + e.what() + ".";
            Flush();
            table.Close();
            return;
        }
    }
    m_nRecords = static_cast<int>(m_areaNames.size());
    table.Close();
}

void CCalcIncidentDetection::Cleanup()
{
    m_areaNames.clear();
    m_years.clear();
    m_counts.clear();
    m_seasons.clear();
    m_pReport.reset();
    m_pParams.reset();
    m_pData.reset();
    CCalcThread::Cleanup();
}

void CCalcIncidentDetection::Calculate()
{
    ClearOutput();
    m_bComputed = false;
    m_writeNotes.clear();
    if (!m_strInitError.empty()) {
        AddLine("");
        std::string text = m_strInitError;
        std::string detail;
        if (const auto cut = text.find('\n'); cut != std::string::npos) {
            detail = text.substr(cut + 1);
            text.resize(cut);
        }
        Printf("    Error! %s", text.c_str());
        if (!detail.empty())
            AddLine("    " + detail);
        Flush();
        return;
    }
    SetProgress(0);
    m_pParams = std::make_unique<CForecastParams>();
    m_pData = std::make_unique<CForecastData>();

    ForecastSettings settings;
    if (m_settings.seasonality == Seasonality::JurisdictionWide) {
        settings.indexLevel = 1;
        settings.parameterLevel = 1;
    } else {
        settings.indexLevel = 0;
        settings.parameterLevel = 0;
    }
    settings.periodKind = m_settings.temporalUnit == ForecastPeriod::Week ? 1 : 2;
    settings.holt = m_bHolt ? 1 : 0;
    settings.simple = m_bHolt ? 0 : 1;
    if (m_bTrigg) {
        settings.trigg = 1;
        settings.triggAlpha = m_settings.triggAlpha;
        settings.triggBeta = m_settings.triggBeta;
    }
    settings.triggThreshold = m_dTriggThreshold;
    m_strReportPath.clear();
    if (m_statisticsOutput.code != OUTPUT_NONE && !TrimWhitespace(m_statisticsOutput.fileName).empty())
        m_strReportPath = StatisticsReportPath(TrimWhitespace(m_statisticsOutput.fileName));
    settings.reportPath = m_strReportPath;
    m_pParams->SetSettings(settings);

    std::vector<ForecastRecord> records(static_cast<std::size_t>(m_nRecords));
    for (int i = 0; i < m_nRecords; ++i) {
        records[i].area = m_areaNames[i];
        records[i].year = m_years[i];
        records[i].period = m_seasons[i];
        records[i].count = m_counts[i];
    }
    m_pData->SetRecords(std::move(records));
    m_pData->SetRecordCount(m_nRecords);
    m_pData->SetPeriods(PeriodsOfKind(settings.periodKind));

    // A season outside the year has no cell: the run is refused.
    if (const auto bad = m_pData->FindPeriodOutsideYear()) {
        const ForecastRecord& record = m_pData->GetRecords()[*bad];
        ErrorLines(Format("Season number %d of area %s, year %d is outside 1 to %d.", record.period,
                          record.area.c_str(), record.year, m_pData->GetPeriods()));
        return;
    }
    if (!m_pData->Prepare()) {
        ErrorLines("Either not enough years of data or you skipped a year. ");
        return;
    }
    SetProgress(10);
    if (!m_pData->AllocateCells()) {
        m_pParams->AppendLog(kAllocationMessage);
        ErrorLines(std::string(kAllocationMessage) + ". ");
        return;
    }
    if (!m_pData->AggregateCounts()) {
        ErrorLines("error copying the raw data. ");
        return;
    }
    SetProgress(20);
    CExecutor executor(m_nWorkers);
    auto deseasonalizer = std::make_unique<CDeseasonalizer>(*m_pData, executor);
    const bool indexed = settings.indexLevel == 0 ? deseasonalizer->ComputeDistrictIndexes()
                                                  : deseasonalizer->ComputeJurisdictionIndexes();
    if (!indexed) {
        m_pParams->AppendLog(kAllocationMessage);
        ErrorLines(std::string(kAllocationMessage) + ". ");
        return;
    }
    SetProgress(50);
    auto forecaster = std::make_unique<CAreaForecaster>(*m_pParams, *m_pData, executor);
    const bool smoothed = m_bHolt ? forecaster->SmoothHolt() : forecaster->SmoothSimple();
    if (!smoothed) {
        m_pParams->AppendLog(kAllocationMessage);
        ErrorLines(std::string(kAllocationMessage) + ". ");
        return;
    }
    SetProgress(70);
    if (m_bTrigg)
        forecaster->ComputeTrackingSignal(settings.triggAlpha, settings.triggBeta, settings.triggThreshold);
    if (!m_strReportPath.empty()) {
        m_pReport = std::make_unique<CForecastReport>(*m_pData, *m_pParams);
        const bool written = m_bHolt ? m_pReport->WriteHoltReport() : m_pReport->WriteSimpleReport();
        if (!written) {
            const std::string note = "    The statistics report " + m_strReportPath + " could not be written.";
            m_writeNotes.push_back(note);
            AddLine(note);
        }
    }
    if (m_settings.outputOption == ForecastOutput::EveryPeriod) {
        if (m_bHolt)
            WriteHoltFullTable(*m_pData, *m_pParams);
        else
            WriteSimpleFullTable(*m_pData, *m_pParams);
    } else {
        if (m_bHolt)
            WriteHoltCurrentTable(*m_pData, *m_pParams);
        else
            WriteSimpleCurrentTable(*m_pData, *m_pParams);
    }
    SetProgress(100);
    m_bComputed = true;

    SetProgress(0);
    if (CResultPageLink* page = GetResultPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, m_pData->GetAreaCount(), 1, 2);
        PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
    }
    forecaster.reset();
    deseasonalizer.reset();
    RecordEndTime();
    AddTimeLineAt(EndTimeLabel(), *GetEndTime());
    Flush();
    SetProgress(0);
}

// ---------------------------------------------------------------------------
// Tables

void CCalcIncidentDetection::WriteForecastTable(const CForecastData& data, const CForecastParams& params, bool holt,
                                                bool current)
{
    COutputSelection& selection = current ? m_currentOutput : m_fullOutput;
    if (selection.code == OUTPUT_NONE || selection.fileName.empty())
        return;
    selection.fileName = PrefixFileName(selection.fileName, current ? "TS_C" : "TS_F");
    const ForecastSettings settings = params.GetSettings();
    const bool coordinates = settings.withCoordinates != 0;
    const bool trigg = settings.trigg == 1;
    AsideTable out(selection.fileName, selection.code);
    if (!out.Create()) {
        ErrorLines(kTableMessage);
        const std::string note = "    " + out.FinalPath() + ": " + out.table.GetErrorText();
        AddLine(note);
        Flush();
        m_writeNotes.push_back(kTableMessage);
        m_writeNotes.push_back(note);
        return;
    }
    CDbfFile& table = out.table;
    if (coordinates) {
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    table.AddField("AREA", CDbfFile::FIELD_TEXT, 32, 0);
    table.AddField("YEAR", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("SEASON", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("EVENTCOUNT", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("DE-SEASON", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("SMTH_LEVEL", CDbfFile::FIELD_DECIMAL, 15, 6);
    if (holt)
        table.AddField("SMTH_SLOPE", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("SQ_ERROR", CDbfFile::FIELD_DECIMAL, 15, 6);
    if (trigg) {
        table.AddField("TRIGG", CDbfFile::FIELD_DECIMAL, 15, 6);
        table.AddField("SIGNALTRIP", CDbfFile::FIELD_INTEGER, 12, 0);
    }
    table.AddField("FORECAST", CDbfFile::FIELD_DECIMAL, 15, 6);

    int record = 0;
    auto writeRow = [&](int area, int slot) {
        const ForecastCell& cell = data.SlotCell(area, slot);
        const AreaEntry* entry = data.FindArea(area);
        int field = 0;
        if (coordinates) {
            table.WriteDouble(record, field++, entry ? entry->X : 0.0);
            table.WriteDouble(record, field++, entry ? entry->Y : 0.0);
        }
        table.WriteText(record, field++, entry ? entry->name : std::string());
        table.WriteInt(record, field++, data.GetYear(data.SlotYearIndex(slot)));
        table.WriteInt(record, field++, data.SlotPeriod(slot));
        table.WriteInt(record, field++, static_cast<long long>(cell.count));
        table.WriteDouble(record, field++, cell.deseasonalised);
        table.WriteDouble(record, field++, holt ? cell.holtLevel : cell.smoothed);
        if (holt)
            table.WriteDouble(record, field++, cell.holtTrend);
        table.WriteDouble(record, field++, cell.squaredError);
        if (trigg) {
            table.WriteDouble(record, field++, cell.trigg);
            table.WriteInt(record, field++, cell.signalTrip);
        }
        table.WriteDouble(record, field++, cell.forecast);
        ++record;
    };
    if (current) {
        for (int a = 0; a < data.GetAreaCount(); ++a)
            writeRow(a, data.LastSlot());
    } else {
        const int last = data.LastRowSlot(holt);
        for (int a = 0; a < data.GetAreaCount(); ++a)
            for (int t = data.FirstSlot(); t <= last; ++t)
                writeRow(a, t);
    }
    std::string reason;
    if (!out.Finish(reason)) {
        const std::string note = "    " + out.FinalPath() + ": " + reason;
        ErrorLines(kTableMessage);
        AddLine(note);
        Flush();
        m_writeNotes.push_back(kTableMessage);
        m_writeNotes.push_back(note);
    }
}

void CCalcIncidentDetection::WriteSimpleFullTable(const CForecastData& data, const CForecastParams& params)
{
    WriteForecastTable(data, params, false, false);
}

void CCalcIncidentDetection::WriteHoltFullTable(const CForecastData& data, const CForecastParams& params)
{
    WriteForecastTable(data, params, true, false);
}

void CCalcIncidentDetection::WriteSimpleCurrentTable(const CForecastData& data, const CForecastParams& params)
{
    WriteForecastTable(data, params, false, true);
}

void CCalcIncidentDetection::WriteHoltCurrentTable(const CForecastData& data, const CForecastParams& params)
{
    WriteForecastTable(data, params, true, true);
}

void CCalcIncidentDetection::WriteSeasonalTable(const CForecastData& data, const CForecastParams& params)
{
    COutputSelection& selection = m_fullOutput;
    selection.fileName = TrimWhitespace(selection.fileName);
    if (selection.code == OUTPUT_NONE || selection.fileName.empty())
        return;
    selection.fileName = PrefixFileName(selection.fileName, "IncDet");
    const bool coordinates = params.GetSettings().withCoordinates != 0;
    AsideTable out(selection.fileName, selection.code);
    if (!out.Create()) {
        ErrorLines(kTableMessage);
        AddLine("    " + out.FinalPath() + ": " + out.table.GetErrorText());
        Flush();
        return;
    }
    CDbfFile& table = out.table;
    if (coordinates) {
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6);
        table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    table.AddField("Area", CDbfFile::FIELD_TEXT, 32, 0);
    table.AddField("Year", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("SEASON", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("EVENTCOUNT", CDbfFile::FIELD_INTEGER, 12, 0);
    table.AddField("Simple Moving Window Average", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Centered Moving Average", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Alternative Centered Moving Average", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Seasonal Observation", CDbfFile::FIELD_DECIMAL, 15, 6);
    int record = 0;
    for (int a = 0; a < data.GetAreaCount(); ++a)
        for (int t = data.FirstSlot(); t <= data.LastSlot(); ++t) {
            const ForecastCell& cell = data.SlotCell(a, t);
            const AreaEntry* entry = data.FindArea(a);
            int field = 0;
            if (coordinates) {
                table.WriteDouble(record, field++, entry ? entry->X : 0.0);
                table.WriteDouble(record, field++, entry ? entry->Y : 0.0);
            }
            table.WriteText(record, field++, entry ? entry->name : std::string());
            table.WriteInt(record, field++, data.GetYear(data.SlotYearIndex(t)));
            table.WriteInt(record, field++, data.SlotPeriod(t));
            table.WriteInt(record, field++, static_cast<long long>(cell.count));
            table.WriteDouble(record, field++, cell.movingAverage);
            table.WriteDouble(record, field++, cell.centredAverage);
            table.WriteDouble(record, field++, cell.altCentredAverage);
            table.WriteDouble(record, field++, cell.seasonalRatio);
            ++record;
        }
    std::string reason;
    if (!out.Finish(reason)) {
        ErrorLines(kTableMessage);
        AddLine("    " + out.FinalPath() + ": " + reason);
        Flush();
    }
}

// ---------------------------------------------------------------------------
// The rows

std::string CCalcIncidentDetection::EndTimeLabel()
{
    return CReportWriter(*this, CReportStyle{kTimeStyle.labelWidth, false, " ", " "}).Label("End time");
}

std::vector<std::string> CCalcIncidentDetection::HeaderLines() const
{
    return {"    Time Series Forecasting:", ColumnRuleText("    ", {64})};
}

std::vector<std::string> CCalcIncidentDetection::ReportLines(int first, int end, bool forPage) const
{
    std::vector<std::string> lines;
    const char* unit = m_settings.temporalUnit == ForecastPeriod::Week ? "Week" : "Month";
    const char* seasonality = m_settings.seasonality == Seasonality::JurisdictionWide   ? "Jurisdiction-wide"
                              : m_settings.seasonality == Seasonality::DistrictSpecific ? "District-specific"
                                                                                        : "";
    lines.push_back(Format("    Data file:                            %s", m_strInputPath.c_str()));
    lines.push_back(Format("    N:                                    %d", m_nRecords));
    if (m_nDeleted > 0)
        lines.push_back(Format("    Deleted records left out:             %d", m_nDeleted));
    lines.push_back(Format("    Temporal unit of measure::            %s", unit));
    lines.push_back(Format("    Seasonality-adjustment:               %s", seasonality));
    lines.push_back(Format("    Smoothing method:                     %s", m_bHolt ? "Holt" : "Simple"));
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", end - first, first + 1));
    if (forPage)
        lines.push_back("");
    const TableHeader& header = kHeaders[m_bHolt ? 1 : 0][m_bTrigg ? 1 : 0];
    lines.push_back(header.header);
    lines.push_back("     " + RuleText(header.hyphens));
    if (!m_pData)
        return lines;
    const int yearIndex = m_pData->GetYearCount() - 1;
    const int period = m_pData->GetLastPeriod();
    for (int i = first; i < end; ++i) {
        const ForecastCell& c = m_pData->Cell(i, yearIndex, period);
        const AreaEntry* area = m_pData->FindArea(i);
        const char* name = area ? area->name.c_str() : "";
        const int year = m_pData->GetLastYear();
        if (!m_bHolt && !m_bTrigg)
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.smoothed,
                                   c.squaredError, c.forecast));
        else if (!m_bHolt)
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.smoothed,
                                   c.squaredError, c.trigg, c.signalTrip, c.forecast));
        else if (!m_bTrigg)
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.holtLevel,
                                   c.holtTrend, c.squaredError, c.forecast));
        else
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.holtLevel,
                                   c.holtTrend, c.squaredError, c.trigg, c.signalTrip, c.forecast));
    }
    return lines;
}

bool CCalcIncidentDetection::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        OnShowRows(reinterpret_cast<CResultPageLink*>(message.lParam));
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

void CCalcIncidentDetection::OnShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage() || !m_bComputed || !m_pData)
        return;
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    const int areas = m_pData->GetAreaCount();
    const int first = std::clamp(firstRow - 1, 0, areas);
    const int end = std::min(first + kWindowRows, areas);
    ClearOutput();
    for (const std::string& line : HeaderLines())
        AddLine(line);
    if (const std::optional<std::time_t> start = GetStartTime())
        AddTimeLineAt(CReportWriter(*this, kTimeStyle).Label("Start time"), *start);
    for (const std::string& line : ReportLines(first, end, true))
        AddLine(line);
    // What went wrong with the files stays in the report.
    if (!m_writeNotes.empty()) {
        AddLine("");
        for (const std::string& note : m_writeNotes)
            AddLine(note);
    }
    AddLine("");
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(EndTimeLabel(), *finish);
    Flush();
}

void CCalcIncidentDetection::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return;
    if (!request->file) {
        DiscardSaveRowsRequest(std::move(request));
        return;
    }
    if (!m_bComputed || !m_pData) {
        // A run that ended early saves what its page shows: the reason.
        CTextFile& file = *request->file;
        for (const std::string& line : GetOutputLines())
            file.WriteString(line + "\n");
        file.WriteString("\n");
        file.Close();
        return;
    }
    const int areas = m_pData->GetAreaCount();
    const int end = std::min(request->lastRow >= 1 ? request->lastRow : areas, areas);
    const int first = std::min(request->firstRow >= 1 ? request->firstRow - 1 : 0, areas);
    CTextFile& file = *request->file;
    for (const std::string& line : HeaderLines())
        file.WriteString(line + "\n");
    for (const std::string& line : ReportLines(first, std::max(end, first), false))
        file.WriteString(line + "\n");
    // The saved report keeps what went wrong with the files, as the page does.
    if (!m_writeNotes.empty()) {
        file.WriteString("\n");
        for (const std::string& note : m_writeNotes)
            file.WriteString(note + "\n");
    }
    file.WriteString("\n");
    file.Close();
}
