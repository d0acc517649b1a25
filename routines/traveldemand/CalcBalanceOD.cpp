/*
 * Makes the trip totals of origins and destinations equal by multiplying one side by a single
 * factor while the other is held. ReadSide collects each side's values in the order of the
 * undeleted records, BalanceOriginsDestinations scales the chosen side in place, and WriteBalanced
 * relies on that same record order to put the new values beside their zones. A failure travels as
 * a false return together with report lines that start with the banner. The functions after that
 * turn the finished run into a report, a row window and a view without changing it.
 */
#include "routines/traveldemand/CalcBalanceOD.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/common/ReportLines.h"
#include "routines/common/RowWindowRoutine.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/TripGenTables.h"

namespace {
// One side's table: its values of the field (deleted records left out).
bool ReadSide(const std::string& path, const std::string& fieldName, const char* cannotOpen,
    std::vector<double>& values, std::vector<std::string>& failure)
{
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(path, true)) {
        failure = {kTripGenErrorBanner, cannotOpen, "    " + path + ": " + table.GetErrorText()};
        return false;
    }
    // A negative index means that the table has no such field.
    const int field = table.FindField(fieldName);
    if (field < 0) {
        failure = {kTripGenErrorBanner, "No selected field."};
        return false;
    }
    std::string storedName;
    int width = 0, decimals = 0;
    table.GetFieldInfo(field, storedName, width, decimals);
    values.clear();
    // An upper bound, since deleted records are counted here but skipped below.
    values.reserve(static_cast<std::size_t>(table.GetRecordCount()));
    for (int r = 0; r < table.GetRecordCount(); ++r) {
        if (table.IsDeleted(r))
            continue;
        // A zone's trips cannot be left out: a value that is no finite
        // number, or is negative, refuses the table.
        const double value = table.ReadDouble(r, field);
        // The values read so far stay in the vector on this exit; the caller gives up on false and
        // does not use them.
        if (std::string problem = NonNegativeValueProblem(value, path, storedName, r); !problem.empty()) {
            failure = {kTripGenErrorBanner, problem};
            return false;
        }
        values.push_back(value);
    }
    return true;
}

// Gives 0 for an empty list, which the caller then refuses as a total when that side is to be
// scaled.
double Sum(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum;
}

// The scaled side's table with the balanced values, copied record by record.
bool WriteBalanced(const std::string& inputPath, const std::string& outPath, const char* addedName,
    const std::vector<double>& balanced, std::vector<std::string>& failure)
{
    // The input is opened a second time because ReadSide kept one field's values only, while the
    // new table also carries over zone fields.
    CDbfFile input;
    input.SetQuiet(true);
    if (!input.Open(inputPath, true)) {
        failure = {kTripGenErrorBanner, "Unable to read the table " + inputPath + ": " + input.GetErrorText()};
        return false;
    }
    CDbfFile output;
    if (std::string why; !CreateTableAside(output, outPath, why)) {
        failure = {kTripGenErrorBanner, kTripGenFileOpen, "    " + outPath + ": " + why};
        return false;
    }
    const std::vector<CCopiedZoneField> copied = ZoneFieldsToCopy(input);
    // The copied fields come first, so their count is the index of the added one: with 3 copied
    // fields at 0 to 2, the balanced value goes to field 3.
    const int added = static_cast<int>(copied.size());
    bool ok = AddZoneFields(output, copied) && output.AddField(addedName, CDbfFile::FIELD_DECIMAL, 15, 6);
    // r runs over all input records and i over the undeleted ones, which is also the output row.
    // With record 1 of 3 deleted, record 2 becomes row 1 and takes balanced[1].
    std::size_t i = 0;
    for (int r = 0; r < input.GetRecordCount() && ok; ++r) {
        if (input.IsDeleted(r))
            continue;
        // The table changed since it was read: refuse rather than misalign.
        ok = i < balanced.size();
        const int row = static_cast<int>(i);
        // The test of ok comes first and short-circuits, which keeps balanced[i] from being read
        // past its end when the table has gained records.
        ok = ok && CopyZoneRecord(input, r, copied, output, row) && output.WriteDouble(row, added, balanced[i]);
        ++i;
    }
    // Catches the opposite case, a table that has lost records and leaves balanced values over.
    ok = ok && i == balanced.size();
    if (!ok) {
        output.Abandon();
        NoteWriteFailure();
        failure = {kTripGenErrorBanner, "Unable to write the table " + outPath + "."};
        return false;
    }
    // Closing can throw, so a failure at this last step is turned into report lines like the
    // others instead of leaving the function.
    try {
        output.Close();
    } catch (const std::exception& error) {
        NoteWriteFailure();
        failure = {kTripGenErrorBanner, "Unable to write the table " + outPath + ": " + error.what()};
        return false;
    }
    return true;
}
} // namespace

// Returns true with result filled, or false with failure telling why. The result is cleared first,
// so nothing of an earlier run remains, but after a failure it may be partly filled.
bool BalanceOriginsDestinations(
    const CBalanceODSettings& settings, CBalanceODResult& result, std::vector<std::string>& failure)
{
    result = CBalanceODResult();
    result.originFile = TrimWhitespace(settings.originFileName);
    result.destFile = TrimWhitespace(settings.destFileName);
    // Any value other than Destinations is treated as holding the origins, so the code below has
    // just two cases to tell apart.
    result.method = settings.destConst == BalanceHold::Destinations ? BalanceHold::Destinations : BalanceHold::Origins;
    if (result.originFile.empty()) {
        failure = {kTripGenErrorBanner, "Origin file is empty."};
        return false;
    }
    if (result.destFile.empty()) {
        failure = {kTripGenErrorBanner, "Destination file is empty."};
        return false;
    }
    // The origin side is read first, and the destination table is not opened if that fails, so
    // failure describes one table.
    if (!ReadSide(result.originFile, TrimWhitespace(settings.originField), "Can't open origin file. ", result.origins,
            failure)
        || !ReadSide(result.destFile, TrimWhitespace(settings.destField), "Can't open destination file. ",
            result.destinations, failure))
        return false;
    // The totals after balancing start equal to those before; the scaled side's is replaced below
    // and the held side's stays.
    result.originsBefore = result.originsAfter = Sum(result.origins);
    result.destinationsBefore = result.destinationsAfter = Sum(result.destinations);
    // A reference into the result, so scaling changes the values that the window later shows. Both
    // totals must therefore be taken before the loop.
    std::vector<double>& scaled = result.method == BalanceHold::Destinations ? result.origins : result.destinations;
    const double own = result.method == BalanceHold::Destinations ? result.originsBefore : result.destinationsBefore;
    const double held = result.method == BalanceHold::Destinations ? result.destinationsBefore : result.originsBefore;
    // The side to be scaled is divided by its own total. A held total of 0 is let through and
    // turns the scaled values to 0.
    if (own == 0.0) {
        failure = {kTripGenErrorBanner,
            result.method == BalanceHold::Destinations ? "Total of origins is 0: they cannot be balanced."
                                                       : "Total of destinations is 0: they cannot be balanced."};
        return false;
    }
    // With an own total of 200 and a held total of 300, a zone of 40 becomes 40 * 300 / 200 = 60.
    // The total is then summed again from the scaled values, so it shows any rounding.
    for (double& v : scaled)
        v = v * held / own;
    (result.method == BalanceHold::Destinations ? result.originsAfter : result.destinationsAfter) = Sum(scaled);

    // The output belongs to the scaled side: holding the destinations writes the origin table, and
    // the other way round.
    const COutputSelection& output
        = result.method == BalanceHold::Destinations ? settings.originOutput : settings.destOutput;
    const std::string outName = TrimWhitespace(output.fileName);
    // The table is optional, but once asked for, a failure to write it fails the run even though
    // the values are balanced.
    if (output.code != OUTPUT_NONE && !outName.empty()) {
        if (!WriteBalanced(result.method == BalanceHold::Destinations ? result.originFile : result.destFile, outName,
                result.method == BalanceHold::Destinations ? "AdjOrigin" : "AdjDest", scaled, failure))
            return false;
        result.tablePath = outName;
    }
    return true;
}

// firstRow counts from 1 and is brought into range, so a request past the end shows the last row.
std::vector<std::string> BalanceODWindow(const CBalanceODResult& result, int firstRow, int windowRows)
{
    std::vector<std::string> out;
    out.push_back("");
    out.push_back(Format("    Predicted origin file:    %s", result.originFile.c_str()));
    out.push_back(Format("    Predicted destination file:    %s", result.destFile.c_str()));
    out.push_back(Format("    Balance method:           %s",
        result.method == BalanceHold::Destinations ? "Hold destinations constant" : "Hold origins constant"));
    out.push_back(Format("    Number of origins before balancing:         %12.3f", result.originsBefore));
    out.push_back(Format("    Number of origins after balancing:          %12.3f", result.originsAfter));
    out.push_back(Format("    Number of destinations before balancing:    %12.3f", result.destinationsBefore));
    out.push_back(Format("    Number of destinations after balancing:     %12.3f", result.destinationsAfter));
    const std::vector<double>& values = result.Balanced();
    const int rows = static_cast<int>(values.size());
    // With 50 rows, a first row of 41 and a window of 20, s is 40 and e is 50: 10 points starting
    // from 41. The inner max keeps the upper bound of the clamp from falling below the lower one
    // when there are no rows.
    const int s = std::clamp(firstRow, 1, std::max(rows, 1)) - 1;
    const int e = std::min(s + windowRows, rows);
    out.push_back(Format("    Displaying %d points(s) starting from %d", std::max(e - s, 0), s + 1));
    out.push_back("");
    // The column is headed by the side that was scaled, which is the one not held.
    if (result.method == BalanceHold::Destinations) {
        out.push_back("     Origin value       ");
        out.push_back("     " + RuleText(12) + "  ");
        for (int i = s; i < e; ++i)
            out.push_back(Format("     %12.6f", values[static_cast<std::size_t>(i)]));
    } else {
        out.push_back("     Destination value       ");
        out.push_back("     " + RuleText(18) + "   ");
        for (int i = s; i < e; ++i)
            out.push_back(Format("      %12.6f", values[static_cast<std::size_t>(i)]));
    }
    return out;
}

// Always returns a run: failure is told by done and the lines beside it, not by an exception of
// its own. The executor and the progress are not used.
CBalanceODRun BalanceOD(const CRoutineInputs&, const CBalanceODSettings& settings, CExecutor&, CProgress&)
{
    CBalanceODRun run;
    run.done = BalanceOriginsDestinations(settings, run.balanced, run.failure);
    return run;
}

namespace {
// Prints nothing for a successful run, whose values appear in the row window instead.
void ReportBalanceOD(CReportWriter& report, const CRoutineInputs&, const CBalanceODSettings&, const CBalanceODRun& run)
{
    for (const std::string& line : run.failure)
        report.Line("%s", line.c_str());
}

// The balanced values (none: the run failed, its report says why).
int BalancedRows(const CBalanceODRun& run)
{
    // -1 sets a failed run apart from a count of rows. A finished run has at least one row,
    // because an empty scaled side totals 0 and is refused.
    return run.done ? static_cast<int>(run.balanced.Balanced().size()) : -1;
}

void BalancedWindow(CReportWriter& report, const CRoutineInputs& inputs, const CBalanceODSettings&,
    const CBalanceODRun& run, int firstRow, std::time_t endTime, const std::vector<std::string>&)
{
    const CRowWindowHead head {
        "    Balance origins with destinations :", TimeLineStyle(28, "   ", "    "), TimeLineStyle(26, " ", " ")};
    WriteRowWindow(report, head, inputs.startTime, endTime, BalanceODWindow(run.balanced, firstRow, kRowWindowRows));
}

CRoutineView BalanceView(const CRoutineInputs& inputs, const CBalanceODSettings& settings, const CBalanceODRun& run)
{
    CRoutineView view = ReportView<&ReportBalanceOD>(inputs, settings, run);
    // Set explicitly, since the statistic returns a run in either case and done is what tells them
    // apart.
    view.failed = !run.done;
    ShowRowsIn(view, inputs, settings, run, BalancedRows(run), &BalancedWindow);
    return view;
}
} // namespace

const CRoutineDefinition<CBalanceODSettings, CBalanceODRun> kBalanceODRoutine {.shortName = "BalanceOD",
    .longName = "Balance origins with destinations",
    .statistic = &BalanceOD,
    .view = &BalanceView,
    .matrixPage = true};
