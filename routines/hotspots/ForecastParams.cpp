/*
 * Turns the store's cells and a run's settings and results into text, and writes that text to
 * disk. The report and export methods first build every line in memory, then hand the whole list
 * to WriteLines, which goes through WriteTextFileAside. They compute no statistics, so the cells
 * and results must be filled beforehand; a cell no step has touched prints its starting value. The
 * report methods read the settings and results, while the exports walk the slots of each area
 * through ForEachRow and begin each row with RowStart.
 */
#include "routines/hotspots/ForecastParams.h"

#include <cstdio>

#include "data/StringUtil.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"
#include "routines/hotspots/ForecastData.h"

int PeriodsOfKind(int periodKind)
{
    // Only 0 and 1 are told apart, so 2, 7 and -1 alike give 12.
    return periodKind == 0 ? 365 : periodKind == 1 ? 52 : 12;
}

// Both defaults rely on how other values are read: 2 is neither days nor weeks, so it means 12
// periods, the same as the store's own default, and a nonzero index level means jurisdiction-wide.
CForecastParams::CForecastParams()
{
    m_settings.periodKind = 2;
    m_settings.indexLevel = 2;
}

// Each failure, whether returned by Open or thrown further on, ends as false with a text in error.
// The pointer is tested before each use because the exports pass none.
bool WriteTextFileAside(const std::string& path, const std::vector<std::string>& lines, std::string* error)
{
    if (path.empty()) {
        if (error)
            *error = "no file name was given";
        return false;
    }
    try {
        // Refused before anything is written when the file cannot be
        // replaced (a folder of its name); within a routine's run the new
        // file is held until the run ends well.
        CFileReplacement group;
        // Declared after the group, so on an early return or an exception the file object is
        // destroyed before the group is.
        CTextFile file;
        if (!file.Open(group.Add(path), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
            if (error)
                *error = CFileException(path, file.GetLastError(), "Unable to create the file").what();
            return false;
        }
        // The file was opened under the name Add returned, while the caller knows only path, so
        // path is the name to give in messages about later write errors.
        file.SetReportedName(path);
        for (const std::string& line : lines)
            file.WriteString(line + "\n");
        // What could not be written is a failure, not a shorter file.
        file.Finish();
        // Has to come last: a write or Finish that throws jumps to the handler below, Commit is
        // skipped and the earlier file stays in place.
        group.Commit();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

// Builds both reports so that their common lines stay alike; holt selects the wording and which
// constants are listed. The heading block comes first, then either one set of constants or one
// line per area.
std::vector<std::string> CForecastReport::ReportLines(bool holt) const
{
    const ForecastSettings settings = m_params.GetSettings();
    const ForecastResults results = m_params.GetResults();
    std::vector<std::string> lines;
    lines.push_back(holt ? "Holt Exponential Smoothing Results" : "Simple Exponential Smoothing Results");
    lines.push_back("");
    lines.push_back("Data File: " + settings.dataFileName);
    lines.push_back("Output File: " + settings.outputFileName);
    // The simple report has always spelled the level this way.
    lines.push_back(std::string("Deseasonalization Level: ") +
                    (settings.indexLevel != 0 ? (holt ? "Jurisdiction" : "Jursdiction") : "District"));
    lines.push_back(Format("Optimum Sum of Squared Errors: %.2f", results.sse));
    lines.push_back(Format("Optimum Mean Square Error: %.2f", results.mse));
    if (settings.trigg) {
        lines.push_back(Format("Trigg Alpha : %.2f", settings.triggAlpha));
        lines.push_back(Format("Trigg Beta: %.2f", settings.triggBeta));
        lines.push_back(Format("Trigg Threshold: %.2f", settings.triggThreshold));
    }
    // With one set of constants the report ends here and the per-area lists are not read. Any
    // value other than 1 goes on to the district lines.
    if (settings.parameterLevel == 1) {
        if (holt) {
            lines.push_back(Format("Optimum Holt Alpha: %.2f", results.holtAlpha));
            lines.push_back(Format("Optimum Holt Gamma: %.2f", results.holtGamma));
        } else {
            lines.push_back(Format("Optimum Alpha: %.2f", results.simpleAlpha));
        }
        return lines;
    }
    lines.push_back("Results by District:");
    const int areas = m_data.GetAreaCount();
    // The lists are absent until a smoothing per area has set them, and one may be shorter than
    // the area count. Both cases give 0: with a list of 3 values, i = 3 prints 0.00 instead of
    // reading past the end.
    auto value = [](const std::shared_ptr<std::vector<double>>& list, int i) {
        return list && i < static_cast<int>(list->size()) ? (*list)[i] : 0.0;
    };
    // Runs over area indexes, not over the area list, so an index without an entry still gets its
    // line, with an empty name.
    for (int i = 0; i < areas; ++i) {
        const AreaEntry* area = m_data.FindArea(i);
        const std::string name = area ? area->name : std::string();
        if (holt)
            lines.push_back(Format("District: %s Optimum Alpha: %.2f Optimum Gamma: %.2f SSE: %.2f", name.c_str(),
                                   value(results.areaHoltAlphas, i), value(results.areaHoltGammas, i),
                                   value(results.areaSse, i)));
        else
            lines.push_back(Format("District: %s Optimum Alpha: %.2f SSE: %.2f", name.c_str(),
                                   value(results.areaSimpleAlphas, i), value(results.areaSse, i)));
    }
    return lines;
}

std::vector<std::string> CForecastReport::SimpleReportLines() const
{
    return ReportLines(false);
}

std::vector<std::string> CForecastReport::HoltReportLines() const
{
    return ReportLines(true);
}

bool CForecastReport::WriteLines(
    const std::string& path, const std::vector<std::string>& lines, std::string* error) const
{
    return WriteTextFileAside(path, lines, error);
}

bool CForecastReport::WriteSimpleReport(std::string* error) const
{
    return WriteLines(m_params.GetSettings().reportPath, SimpleReportLines(), error);
}

bool CForecastReport::WriteHoltReport(std::string* error) const
{
    return WriteLines(m_params.GetSettings().reportPath, HoltReportLines(), error);
}

// Gives the leading columns without a closing comma, which is why the formats appended by the
// callers begin with one. Area A in 2001, period 3, gives "A,2001,3". An area index without an
// entry gives an empty name and, where coordinates are asked for, zeros.
std::string CForecastReport::RowStart(int area, int year, int period) const
{
    const AreaEntry* entry = m_data.FindArea(area);
    std::string row;
    if (m_params.GetSettings().withCoordinates)
        row = Format("%.8f,%.8f,", entry ? entry->X : 0.0, entry ? entry->Y : 0.0);
    row += entry ? entry->name : std::string();
    row += Format(",%d,%d", year, period);
    return row;
}

namespace {
// Calls row(area, slot) for the rows of the observed range (Holt: the last
// year stops before its last observed period unless that is period P).
template <class Row>
void ForEachRow(const CForecastData& data, bool holtRows, Row row)
{
    // With 12 periods, 3 years and a last period of 5, the last observed slot is 2 x 12 + 5 - 1 =
    // 28, and Holt rows stop at 27. With a last period of 12 both stop at 35. A first period of 3
    // starts each area at slot 2, so the periods before it give no rows.
    const int last = data.LastRowSlot(holtRows);
    for (int a = 0; a < data.GetAreaCount(); ++a)
        for (int t = data.FirstSlot(); t <= last; ++t)
            row(a, t);
}
} // namespace

// Exports the steps that lead to the seasonal ratio, one row per observed slot. All three exports
// write to the same output file name, so one run after another replaces its file unless the
// settings change in between.
bool CForecastReport::WriteSeasonalCsv() const
{
    std::vector<std::string> lines;
    lines.push_back("Area,Year,Period,Crimecount,Simple Moving Window Average,Centered Moving Average,Alternative "
                    "Centered Moving Average,Seasonal Observation");
    ForEachRow(m_data, false, [&](int a, int t) {
        const ForecastCell& c = m_data.SlotCell(a, t);
        // The slot is turned back into a year and a period: with 12 periods, slot 28 is year index
        // 28 / 12 = 2 and period 28 % 12 + 1 = 5. GetYear then maps the index to the calendar
        // year.
        lines.push_back(RowStart(a, m_data.GetYear(m_data.SlotYearIndex(t)), m_data.SlotPeriod(t)) +
                        Format(",%.2f,%.2f,%.2f,%.2f,%.2f", c.count, c.movingAverage, c.centredAverage,
                               c.altCentredAverage, c.seasonalRatio));
    });
    return WriteLines(m_params.GetSettings().outputFileName, lines);
}

bool CForecastReport::WriteSimpleCsv() const
{
    // One copy of the settings serves the header, the rows and the path, so the columns cannot
    // differ between them.
    const ForecastSettings settings = m_params.GetSettings();
    std::string header = settings.withCoordinates ? "XCoord,YCoord,Area,Year,Period,Crimecount," : "Area,Year,Period,Crimecount,";
    header += "Deseasonalized Crimecount,Smoothed Deseasonalized Crimecount,One Step Ahead Squared Error,Reseaonalized "
              "Crimecount,One Step Ahead Forecast";
    // The same test adds the two values to each row below; change both together or the header and
    // the rows no longer have the same number of columns.
    if (settings.trigg == 1)
        header += ",Trigg Value,Signal Trip";
    std::vector<std::string> lines{header};
    ForEachRow(m_data, false, [&](int a, int t) {
        const ForecastCell& c = m_data.SlotCell(a, t);
        // The six values follow the order of the header names from Crimecount on, with the squared
        // error ahead of the reseasonalised count.
        std::string row = RowStart(a, m_data.GetYear(m_data.SlotYearIndex(t)), m_data.SlotPeriod(t)) +
                          Format(",%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", c.count, c.deseasonalised, c.smoothed,
                                 c.squaredError, c.reseasonalised, c.forecast);
        // A signal trip of 32 in this column marks a slot for which no signal was computed, not a
        // direction.
        if (settings.trigg == 1)
            row += Format(",%.2f,%d", c.trigg, c.signalTrip);
        lines.push_back(row);
    });
    return WriteLines(settings.outputFileName, lines);
}

// Differs from the simple export in the added level and trend columns and in the range of rows,
// which can end one slot earlier.
bool CForecastReport::WriteHoltCsv() const
{
    const ForecastSettings settings = m_params.GetSettings();
    std::string header = settings.withCoordinates ? "XCoord,YCoord,Area,Year,Period,Crimecount," : "Area,Year,Period,Crimecount,";
    header += "Deseasonalized Crimecount,Smoothed S,Smoothed B,Smoothed Deseasonalized Crimecount,One Step Ahead "
              "Squared Error,Reseaonalized Crimecount,One Step Ahead Forecast";
    if (settings.trigg == 1)
        header += ",Trigg Value,Signal Trip";
    std::vector<std::string> lines{header};
    ForEachRow(m_data, true, [&](int a, int t) {
        const ForecastCell& c = m_data.SlotCell(a, t);
        // Eight values for the eight header names from Crimecount on: level and trend stand under
        // Smoothed S and Smoothed B, ahead of the smoothed count.
        std::string row = RowStart(a, m_data.GetYear(m_data.SlotYearIndex(t)), m_data.SlotPeriod(t)) +
                          Format(",%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", c.count, c.deseasonalised, c.holtLevel,
                                 c.holtTrend, c.smoothed, c.squaredError, c.reseasonalised, c.forecast);
        if (settings.trigg == 1)
            row += Format(",%.2f,%d", c.trigg, c.signalTrip);
        lines.push_back(row);
    });
    return WriteLines(settings.outputFileName, lines);
}
