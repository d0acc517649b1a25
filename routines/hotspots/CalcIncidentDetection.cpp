/*
 * Forecasts event counts by area from a dBase table, with simple or Holt smoothing of
 * deseasonalised counts and an optional Trigg tracking signal. Forecast reads the records, lays
 * them out as cells in one shared data object, and lets the deseasonaliser and then the forecaster
 * work on that object. The steps depend on their order, and the first that fails ends the run with
 * a refusal or a failure text. Data and parameters reach the result only after the last step; from
 * them come the statistics report, one of two tables, and a page with the latest period of each
 * area.
 */
#include "routines/hotspots/CalcIncidentDetection.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "app/calc/MissingFolders.h"
#include "app/calc/ReportWriter.h"
#include "data/IntegerField.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/Exceptions.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "platform/StringTrim.h"
#include "platform/TextFile.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/hotspots/AreaForecaster.h"
#include "routines/hotspots/Deseasonalizer.h"
#include "routines/hotspots/ForecastData.h"

namespace {
// Rows shown in the page's window.
constexpr int kWindowRows = 45;
const char* const kAllocationMessage = "error prepping data structures - not enough memory";
const char* const kTableMessage = "File open in another application. Close it or rename output.";
// "    Start time................: "; the end time stands one blank in.
const CReportStyle kTimeStyle{26, false, " "};

// A heading, the length of its rule and the printf format of the rows under it. The format must
// agree in number and type with the arguments ReportLines passes for the same two flags: Holt
// without Trigg has ten conversions for ten values.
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
    // Gives the table up unless Finish succeeded, so an early return or an exception while writing
    // leaves no partial table under the final name.
    ~AsideTable()
    {
        if (!m_done)
            table.Abandon();
    }
    // A failure is noted for the session (CreateTableAside).
    bool Create()
    {
        // The reason is not passed on; WriteForecastTable takes its text from the table's own
        // error.
        std::string reason;
        return CreateTableAside(table, m_final, reason);
    }
    // Closes the table and puts it in place when `ok` (every field and value
    // was written), else abandons it; the reason when it was not put in
    // place (noted for the session).
    bool Finish(bool ok, std::string& reason)
    {
        // A fallback text is put in when no reason came back, because the caller prints it after
        // the path and the line would otherwise end in nothing.
        if (!FinishTableAside(table, ok, reason)) {
            if (reason.empty())
                reason = "the records could not be written";
            return false;
        }
        // Set only on success, so after a failed Finish the destructor still abandons the table.
        m_done = true;
        return true;
    }
    const std::string& FinalPath() const { return m_final; }

    // Open to the caller, which adds the fields and writes the values directly; opening and
    // closing go through Create and Finish.
    CDbfFile table;

private:
    std::string m_final;
    bool m_done = false;
};
} // namespace

// Gives the prefixed name a .txt ending by adding, never by replacing: a name ending in .TXT stays
// as it is, while one ending in .dbf becomes .dbf.txt.
std::string StatisticsReportPath(const std::string& fileName)
{
    const std::string prefixed = PrefixFileName(fileName, "SPTS");
    std::string folder, name, extension;
    SplitPath(prefixed, folder, name, extension);
    std::string lower = extension;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // letters beyond ASCII can have in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".txt" ? prefixed : prefixed + ".txt";
}

// ---------------------------------------------------------------------------
// The statistic

namespace {
// The records of the table; false (with the reason in the result) when the
// settings or the table are refused.
bool ReadRecords(const CTimeSeriesSettings& s, CForecastResult& result, std::vector<ForecastRecord>& records)
{
    const std::string& path = result.inputPath;
    if (path.empty()) {
        result.refusal = "Choice file is empty.";
        return false;
    }
    // A negative choice counts as nothing chosen. Refusing it here lets the later code treat the
    // method and the seasonality as plain either-or choices.
    if (s.areaChoice < 0 || s.countChoice < 0 || s.seasonChoice < 0 || s.yearChoice < 0
        || static_cast<int>(s.temporalUnit) < 0 || static_cast<int>(s.seasonality) < 0
        || static_cast<int>(s.method) < 0) {
        result.refusal
            = "Choose the input columns, the temporal unit, the seasonality adjustment and the smoothing method.";
        return false;
    }
    CDbfFile table;
    // The input is only read: it is never opened for writing.
    if (!table.Open(path, true)) {
        result.refusal = "Can't open data file. ";
        result.refusalDetail = path + ": " + table.GetErrorText();
        return false;
    }
    // A negative index means the column was not found. The four are looked up before the test, so
    // that one message can name each missing column.
    const int area = table.FindField(s.areaColumn);
    const int count = table.FindField(s.countColumn);
    const int season = table.FindField(s.seasonColumn);
    const int year = table.FindField(s.yearColumn);
    if (area < 0 || count < 0 || season < 0 || year < 0) {
        std::string missing;
        // Builds a quoted list separated by commas: with two columns missing it reads "AREA",
        // "YEAR".
        for (const auto& [column, index] : {std::pair {s.areaColumn, area}, std::pair {s.countColumn, count},
                 std::pair {s.seasonColumn, season}, std::pair {s.yearColumn, year}})
            if (index < 0)
                missing += (missing.empty() ? "\"" : ", \"") + column + "\"";
        result.refusal = "No selected field.";
        result.refusalDetail = path + " has no column " + missing + ".";
        table.Close();
        return false;
    }
    const int total = table.GetRecordCount();
    for (int i = 0; i < total; ++i) {
        // Deleted records are no longer part of the table.
        if (table.IsDeleted(i)) {
            // Kept apart from the records read, so the report can say how many were left out of N.
            ++result.deleted;
            continue;
        }
        // Whole numbers of the table: a field that is not a finite number
        // or lies outside the integers refuses the file, named with the field.
        try {
            // The number is the place in the table, deleted records included: if the first record
            // is deleted, the first one read is record 2.
            const std::string record = " of record " + std::to_string(i + 1);
            auto whole = [&](int field, const std::string& name) {
                // Throws for a value that does not fit, which the handler below turns into a
                // refusal. One bad field therefore refuses the whole file instead of dropping a
                // record from the counts.
                return ReadIntegerField(table.ReadDouble(i, field), path, name + record, INT_MIN, INT_MAX);
            };
            ForecastRecord r;
            // Fields are read in the order year, count, season, so a record with several bad
            // fields is reported by the first of these.
            r.year = whole(year, "year (" + s.yearColumn + ")");
            r.count = whole(count, "count (" + s.countColumn + ")");
            r.period = whole(season, "season (" + s.seasonColumn + ")");
            // dBase pads text fields with blanks, which would otherwise become part of the area's
            // name.
            r.area = TrimWhitespace(table.ReadText(i, area));
            records.push_back(std::move(r));
        } catch (const CArchiveException& e) {
            result.refusal = "Invalid value in the data file.";
            result.refusalDetail = std::string(e.what()) + ".";
            table.Close();
            return false;
        }
    }
    // Set only when the whole table was read. Forecast relies on it after it has moved the vector
    // away.
    result.records = static_cast<int>(records.size());
    table.Close();
    return true;
}
} // namespace

// Runs the steps in sequence and returns at the first that fails, with the reason in refusal
// (settings or table) or failure (the computation). On such a return data and params in the result
// are still null.
CForecastResult Forecast(const CRoutineInputs&, const CTimeSeriesSettings& s, CExecutor& executor, CProgress&)
{
    CForecastResult result;
    result.inputPath = TrimWhitespace(s.inputPath);
    std::vector<ForecastRecord> records;
    if (!ReadRecords(s, result, records))
        return result;
    // Holt is whatever is not Simple; the file writing and the report lines use the same test and
    // must agree with it.
    const bool holt = s.method != ForecastMethod::Simple;
    auto params = std::make_shared<CForecastParams>();
    auto data = std::make_shared<CForecastData>();

    ForecastSettings settings;
    // Both levels move together: 1 uses one set of indexes for the whole jurisdiction, 0 one for
    // each district. The index level picks the deseasonaliser's method further down.
    if (s.seasonality == Seasonality::JurisdictionWide) {
        settings.indexLevel = 1;
        settings.parameterLevel = 1;
    } else {
        settings.indexLevel = 0;
        settings.parameterLevel = 0;
    }
    // The kind is 1 for weeks and 2 for any other unit; PeriodsOfKind turns it into the number of
    // periods in a year.
    settings.periodKind = s.temporalUnit == ForecastPeriod::Week ? 1 : 2;
    settings.holt = holt ? 1 : 0;
    settings.simple = holt ? 0 : 1;
    // With Trigg off its alpha and beta keep the defaults of ForecastSettings, while the threshold
    // is copied in both cases.
    if (s.trigg) {
        settings.trigg = 1;
        settings.triggAlpha = s.triggAlpha;
        settings.triggBeta = s.triggBeta;
    }
    settings.triggThreshold = s.triggThreshold;
    // The path stays empty when no output is chosen or the name is blank, and WriteForecastFiles
    // takes an empty path to mean that no report is wanted.
    if (s.statisticsOutput.code != OUTPUT_NONE && !TrimWhitespace(s.statisticsOutput.fileName).empty())
        settings.reportPath = StatisticsReportPath(TrimWhitespace(s.statisticsOutput.fileName));
    params->SetSettings(settings);

    // The vector is moved, so its size can no longer be asked for; the count comes from the
    // result, where ReadRecords stored it.
    data->SetRecords(std::move(records));
    data->SetRecordCount(result.records);
    // Must precede the check of the seasons below, which compares them with the number of periods
    // in a year.
    data->SetPeriods(PeriodsOfKind(settings.periodKind));

    // A season outside the year has no cell: the run is refused.
    if (const auto bad = data->FindPeriodOutsideYear()) {
        // The check yields the index of an offending record, which is looked up again in the data
        // because the local vector was moved from.
        const ForecastRecord& record = data->GetRecords()[*bad];
        result.failure = Format("Season number %d of area %s, year %d is outside 1 to %d.", record.period,
            record.area.c_str(), record.year, data->GetPeriods());
        return result;
    }
    // Checks the span of years before any cell is allocated; a gap between the years ends the run
    // here.
    if (!data->Prepare()) {
        result.failure = "Either not enough years of data or you skipped a year. ";
        return result;
    }
    // Shared by the three steps below that report failure as a lack of memory: the cells, the
    // seasonal indexes and the smoothing.
    const std::string noMemory = std::string(kAllocationMessage) + ". ";
    if (!data->AllocateCells()) {
        result.failure = noMemory;
        return result;
    }
    // Fills the cells from the records, so it has to follow the allocation and come before the
    // deseasonalising, which works on the counts.
    if (!data->AggregateCounts()) {
        result.failure = "error copying the raw data. ";
        return result;
    }
    // Works on the same data object as the forecaster after it. The order matters because the
    // smoothing takes the deseasonalised counts.
    CDeseasonalizer deseasonalizer(*data, executor);
    if (!(settings.indexLevel == 0 ? deseasonalizer.ComputeDistrictIndexes()
                                   : deseasonalizer.ComputeJurisdictionIndexes())) {
        result.failure = noMemory;
        return result;
    }
    CAreaForecaster forecaster(*params, *data, executor);
    if (!(holt ? forecaster.SmoothHolt() : forecaster.SmoothSimple())) {
        result.failure = noMemory;
        return result;
    }
    // Comes after the smoothing, whose errors the signal follows. Without Trigg the step is
    // skipped, and neither table nor page has its two columns.
    if (s.trigg)
        forecaster.ComputeTrackingSignal(settings.triggAlpha, settings.triggBeta, settings.triggThreshold);
    // Handed over only now, so a result that holds data has been through each step.
    result.data = std::move(data);
    result.params = std::move(params);
    return result;
}

// ---------------------------------------------------------------------------
// The report, the files and the rows

namespace {
// A refused or stopped run says why; the rows are the window's.
void ReportForecast(
    CReportWriter& report, const CRoutineInputs&, const CTimeSeriesSettings&, const CForecastResult& result)
{
    // A refusal is printed with its detail, a failure under the error banner; a successful run
    // prints nothing here. The texts go through %s because they can hold paths and column names,
    // in which a percent sign would be read as a format.
    if (!result.refusal.empty()) {
        report.Blank();
        report.Line("    Error! %s", result.refusal.c_str());
        if (!result.refusalDetail.empty())
            report.Line("    %s", result.refusalDetail.c_str());
    } else if (!result.failure.empty()) {
        report.ErrorBanner();
        report.Line("%s", result.failure.c_str());
    }
}

// The TS_F or TS_C table; what cannot be written is said in the report.
void WriteForecastTable(CReportWriter& report, const CTimeSeriesSettings& s, const CForecastData& data,
    const CForecastParams& params, bool holt, bool current)
{
    // The two tables differ in their output selection, file prefix and rows, but share the fields
    // and the row writer below.
    const COutputSelection& selection = current ? s.currentOutput : s.fullOutput;
    if (selection.code == OUTPUT_NONE || selection.fileName.empty())
        return;
    const std::string fileName = PrefixFileName(selection.fileName, current ? "TS_C" : "TS_F");
    const ForecastSettings settings = params.GetSettings();
    const bool coordinates = settings.withCoordinates != 0;
    const bool trigg = settings.trigg == 1;
    AsideTable out(fileName, selection.code);
    if (!out.Create()) {
        // The run goes on without the table: the reason is put in the report, and the computed
        // rows can still be shown.
        report.ErrorBanner();
        report.Line("%s", kTableMessage);
        report.Line("    %s: %s", out.FinalPath().c_str(), out.table.GetErrorText().c_str());
        return;
    }
    CDbfFile& table = out.table;
    // Every field and value written, or the table is abandoned.
    bool ok = true;
    // The order of the AddField calls fixes the field numbers that writeRow counts through, so
    // both must take the same optional fields in the same order. The & in &= does not
    // short-circuit: later calls are still made after a failure, and one failure is enough to
    // abandon the table.
    if (coordinates) {
        ok &= table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6);
        ok &= table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    ok &= table.AddField("AREA", CDbfFile::FIELD_TEXT, 32, 0);
    ok &= table.AddField("YEAR", CDbfFile::FIELD_INTEGER, 12, 0);
    ok &= table.AddField("SEASON", CDbfFile::FIELD_INTEGER, 12, 0);
    // A dBase field name holds at most ten characters, which EVENTCOUNT, SMTH_LEVEL and SIGNALTRIP
    // fill exactly; a longer name would not fit.
    ok &= table.AddField("EVENTCOUNT", CDbfFile::FIELD_INTEGER, 12, 0);
    ok &= table.AddField("DE-SEASON", CDbfFile::FIELD_DECIMAL, 15, 6);
    ok &= table.AddField("SMTH_LEVEL", CDbfFile::FIELD_DECIMAL, 15, 6);
    if (holt)
        ok &= table.AddField("SMTH_SLOPE", CDbfFile::FIELD_DECIMAL, 15, 6);
    ok &= table.AddField("SQ_ERROR", CDbfFile::FIELD_DECIMAL, 15, 6);
    if (trigg) {
        ok &= table.AddField("TRIGG", CDbfFile::FIELD_DECIMAL, 15, 6);
        ok &= table.AddField("SIGNALTRIP", CDbfFile::FIELD_INTEGER, 12, 0);
    }
    ok &= table.AddField("FORECAST", CDbfFile::FIELD_DECIMAL, 15, 6);

    int record = 0;
    // Writes one record for an area at a slot, a running number that stands for a year and a
    // period together. The record counter is shared by the calls, so records follow each other
    // without gaps.
    auto writeRow = [&](int area, int slot) {
        const ForecastCell& cell = data.SlotCell(area, slot);
        // An area that is not found still gets its record, with an empty name and zero
        // coordinates.
        const AreaEntry* entry = data.FindArea(area);
        // Counted up field by field because the optional fields shift the rest: without
        // coordinates AREA is 0 and SMTH_LEVEL 5, with them 2 and 7. Holt's slope then moves
        // SQ_ERROR one further.
        int field = 0;
        if (coordinates) {
            ok &= table.WriteDouble(record, field++, entry ? entry->X : 0.0);
            ok &= table.WriteDouble(record, field++, entry ? entry->Y : 0.0);
        }
        ok &= table.WriteText(record, field++, entry ? entry->name : std::string());
        ok &= table.WriteInt(record, field++, data.GetYear(data.SlotYearIndex(slot)));
        ok &= table.WriteInt(record, field++, data.SlotPeriod(slot));
        // The cell keeps the count as a floating value, while the field is an integer; the counts
        // were read as whole numbers.
        ok &= table.WriteInt(record, field++, static_cast<long long>(cell.count));
        ok &= table.WriteDouble(record, field++, cell.deseasonalised);
        ok &= table.WriteDouble(record, field++, holt ? cell.holtLevel : cell.smoothed);
        if (holt)
            ok &= table.WriteDouble(record, field++, cell.holtTrend);
        ok &= table.WriteDouble(record, field++, cell.squaredError);
        if (trigg) {
            ok &= table.WriteDouble(record, field++, cell.trigg);
            ok &= table.WriteInt(record, field++, cell.signalTrip);
        }
        ok &= table.WriteDouble(record, field++, cell.forecast);
        ++record;
    };
    // One record per area for the latest slot, or one for each slot of each area. With 3 areas and
    // slots 0 to 23 that makes 3 records or 72.
    if (current) {
        for (int a = 0; a < data.GetAreaCount(); ++a)
            writeRow(a, data.LastSlot());
    } else {
        // The last slot is included in the loop and depends on the smoothing method, so it is
        // asked for with the same flag the fields were chosen by.
        const int last = data.LastRowSlot(holt);
        for (int a = 0; a < data.GetAreaCount(); ++a)
            for (int t = data.FirstSlot(); t <= last; ++t)
                writeRow(a, t);
    }
    std::string reason;
    // Values that could not be written come to light here as well, through ok, so a full disk and
    // a locked file end in the same message with different reasons.
    if (!out.Finish(ok, reason)) {
        report.ErrorBanner();
        report.Line("%s", kTableMessage);
        report.Line("    %s: %s", out.FinalPath().c_str(), reason.c_str());
    }
}

// The statistics report and the table; what cannot be written is said in
// the report (and kept in the rows' window).
void WriteForecastFiles(
    CReportWriter& report, const CRoutineInputs&, const CTimeSeriesSettings& s, const CForecastResult& result)
{
    if (!result.Computed())
        return;
    const bool holt = s.method != ForecastMethod::Simple;
    // Taken from the stored settings and not built again from the page, so the file written is the
    // one the computation was set up with.
    const std::string& reportPath = result.params->GetSettings().reportPath;
    if (!reportPath.empty()) {
        const CForecastReport statistics(*result.data, *result.params);
        std::string error;
        // A report that cannot be written is noted for the session and in the page's report, and
        // the table below is still attempted.
        if (!(holt ? statistics.WriteHoltReport(&error) : statistics.WriteSimpleReport(&error))) {
            NoteWriteFailure();
            report.Line("    The statistics report %s could not be written: %s", reportPath.c_str(), error.c_str());
        }
    }
    // One table per run: each option other than EveryPeriod gives the one with the latest period.
    WriteForecastTable(report, s, *result.data, *result.params, holt, s.outputOption != ForecastOutput::EveryPeriod);
}

// Without a computed result the count is -1, which stays distinct from a computed result that has
// no areas.
int ForecastRows(const CForecastResult& result)
{
    return result.Computed() ? result.data->GetAreaCount() : -1;
}

// What the files' writing said: without the banners over it, and without
// the run's own notice of a missing folder (the run says that once).
std::vector<std::string> WriteNotes(const std::vector<std::string>& outputLines)
{
    // The notice for an empty name, less its first four characters, gives the ending that such
    // notices share whatever stands before it.
    const std::string missingFolder = MissingFolderLine("").substr(4);
    std::vector<std::string> notes;
    // Keeps a line unless it is the banner or has something before that ending. With an ending of
    // 30 characters a line of 50 is compared from position 20; the length test keeps the
    // subtraction from wrapping below zero.
    for (const std::string& line : outputLines)
        if (line != ErrorBannerText()
            && !(line.size() > missingFolder.size()
                && line.compare(line.size() - missingFolder.size(), missingFolder.size(), missingFolder) == 0))
            notes.push_back(line);
    return notes;
}

std::vector<std::string> HeaderLines()
{
    return {"    Time Series Forecasting:", ColumnRuleText("    ", {64})};
}

// The report of the rows first..end-1 (the page's report when forPage).
std::vector<std::string> ReportLines(
    const CTimeSeriesSettings& s, const CForecastResult& result, int first, int end, bool forPage)
{
    // Serves both the page and the saved file, which differ here by one blank line. It reads
    // result.data without a test, so the result must be a computed one.
    const bool holt = s.method != ForecastMethod::Simple;
    std::vector<std::string> lines;
    const char* unit = s.temporalUnit == ForecastPeriod::Week ? "Week" : "Month";
    const char* seasonality = s.seasonality == Seasonality::JurisdictionWide ? "Jurisdiction-wide"
        : s.seasonality == Seasonality::DistrictSpecific                     ? "District-specific"
                                                                             : "";
    lines.push_back(Format("    Data file:                            %s", result.inputPath.c_str()));
    lines.push_back(Format("    N:                                    %d", result.records));
    if (result.deleted > 0)
        lines.push_back(Format("    Deleted records left out:             %d", result.deleted));
    lines.push_back(Format("    Temporal unit of measure::            %s", unit));
    lines.push_back(Format("    Seasonality-adjustment:               %s", seasonality));
    lines.push_back(Format("    Smoothing method:                     %s", holt ? "Holt" : "Simple"));
    lines.push_back("");
    // first counts from 0 and end is exclusive: first 45 and end 90 print as 45 points starting
    // from 46.
    lines.push_back(Format("    Displaying %d points(s) starting from %d", end - first, first + 1));
    if (forPage)
        lines.push_back("");
    // Chosen by the same two flags as the four branches in the loop, which keeps each argument
    // list with its own format.
    const TableHeader& header = kHeaders[holt ? 1 : 0][s.trigg ? 1 : 0];
    lines.push_back(header.header);
    lines.push_back("     " + RuleText(header.hyphens));
    const CForecastData& data = *result.data;
    // The page shows one cell per area, that of the last year and its last period; earlier periods
    // are found in the full table.
    const int yearIndex = data.GetYearCount() - 1;
    const int period = data.GetLastPeriod();
    for (int i = first; i < end; ++i) {
        const ForecastCell& c = data.Cell(i, yearIndex, period);
        const AreaEntry* area = data.FindArea(i);
        const char* name = area ? area->name.c_str() : "";
        const int year = data.GetLastYear();
        if (!holt && !s.trigg)
            lines.push_back(Format(
                header.row, i, name, year, period, c.count, c.deseasonalised, c.smoothed, c.squaredError, c.forecast));
        else if (!holt)
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.smoothed,
                c.squaredError, c.trigg, c.signalTrip, c.forecast));
        else if (!s.trigg)
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.holtLevel,
                c.holtTrend, c.squaredError, c.forecast));
        else
            lines.push_back(Format(header.row, i, name, year, period, c.count, c.deseasonalised, c.holtLevel,
                c.holtTrend, c.squaredError, c.trigg, c.signalTrip, c.forecast));
    }
    return lines;
}

// The page: 45 rows from the first row shown, between the start and end times.
void ForecastWindow(CReportWriter& report, const CRoutineInputs& inputs, const CTimeSeriesSettings& s,
    const CForecastResult& result, int firstRow, std::time_t endTime, const std::vector<std::string>& outputLines)
{
    // firstRow counts from 1, and values outside the areas are clamped. With 100 areas, row 91
    // gives first 90 and end 100, so ten rows; a row beyond the last area gives an empty list
    // under the headings.
    const int areas = result.data->GetAreaCount();
    const int first = std::clamp(firstRow - 1, 0, areas);
    const int end = std::min(first + kWindowRows, areas);
    for (const std::string& line : HeaderLines())
        report.Line("%s", line.c_str());
    report.WithStyle(kTimeStyle).Row("Start time", "%s", FormatReportClock(inputs.startTime).c_str());
    for (const std::string& line : ReportLines(s, result, first, end, true))
        report.Line("%s", line.c_str());
    // What went wrong with the files stays in the report.
    const std::vector<std::string> notes = WriteNotes(outputLines);
    if (!notes.empty()) {
        report.Blank();
        for (const std::string& note : notes)
            report.Line("%s", note.c_str());
    }
    report.Blank();
    report.WithStyle(CReportStyle {kTimeStyle.labelWidth, false, " ", " "})
        .Row("End time", "%s", FormatReportClock(endTime).c_str());
}

// The rows saved: without the times, the page's blank after the count line.
void SaveForecastRows(CTextFile& file, const CRoutineInputs&, const CTimeSeriesSettings& s,
    const CForecastResult& result, int firstRow, int lastRow, const std::vector<std::string>& outputLines)
{
    const int areas = result.data->GetAreaCount();
    // A row number below 1 stands for an open end: lastRow 0 saves through the last area and
    // firstRow 0 starts at the first. With 30 areas, rows 5 to 50 become first 4 and end 30.
    const int end = std::min(lastRow >= 1 ? lastRow : areas, areas);
    const int first = std::min(firstRow >= 1 ? firstRow - 1 : 0, areas);
    for (const std::string& line : HeaderLines())
        file.WriteString(line + "\n");
    // The larger of the two is passed as the end, so a reversed range saves no rows: rows 20 to 10
    // give first 19 and end 19, and the count line says 0 instead of a negative number.
    for (const std::string& line : ReportLines(s, result, first, std::max(end, first), false))
        file.WriteString(line + "\n");
    // The saved report keeps what went wrong with the files, as the page does.
    const std::vector<std::string> notes = WriteNotes(outputLines);
    if (!notes.empty()) {
        file.WriteString("\n");
        for (const std::string& note : notes)
            file.WriteString(note + "\n");
    }
    file.WriteString("\n");
}
// A refused or failed forecast is a failed run.
bool ForecastFailed(const CForecastResult& result)
{
    // Looks at the computation only; a table or report that could not be written does not count
    // here and is told in the notes.
    return !result.refusal.empty() || !result.failure.empty();
}
} // namespace

namespace {
CRoutineView ForecastView(const CRoutineInputs& inputs, const CTimeSeriesSettings& settings, const CForecastResult& result)
{
    CRoutineView view = ReportView<&ReportForecast>(inputs, settings, result);
    view.failed = ForecastFailed(result);
    ShowRowsIn(view, inputs, settings, result, ForecastRows(result), &ForecastWindow, &SaveForecastRows);
    return view;
}
} // namespace

const CRoutineDefinition<CTimeSeriesSettings, CForecastResult> kForecastRoutine {.shortName = "Time Series Forecasting",
    .longName = "Time Series Forecasting",
    .statistic = &Forecast,
    .view = &ForecastView,
    .outputs = OutputsOf<&WriteForecastFiles>,
    .matrixPage = true};
