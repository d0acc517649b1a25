#pragma once
// What the local statistics of zones (the local Moran and the local Getis-Ord
// of the hot-spot zones page, row routines of RowRoutine.h) share around
// their own sums: the zones read from the data set, the identifiers shown
// beside them, the dumps of the runs' permuted zones, the dBase table of
// zones and the report's header. Their runs and envelopes are those of a
// local statistic through the simulation engine (app/calc/Envelope.h); each
// statistic adds its rows' sums and its columns.
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RowRoutine.h"

class CPointSet;
class CReportLines;

// The zone identifiers of one local statistic as the page read them: one
// text per record of the first primary file, the column's name, and the file
// they were read from.
struct CZoneIdTable {
    std::vector<std::string> ids;
    std::string field;
    std::string file;
    // Whether the page read a table at all (a primary file of another kind
    // gives none).
    bool built = false;
};

// The identifiers a routine shows for n zones: the table's when the zones
// come from the one file the table was read from and the set has as many
// zones as the table has records; otherwise empty texts, and `why` says why
// (empty when there simply is no table).
// primaryFile (when given): the file the zones come from.
std::vector<std::string> ResolveZoneIds(const CZoneIdTable& table, int zoneCount, int primaryFileCount,
    std::string& why, const std::string& primaryFile = std::string());

// Rounds to 6 decimals, halves away from zero.
double Round6(double value);

// The name of the identifier field of the tables: the column's name cut to
// what a dBase field holds, "ID" when there is none.
std::string ZoneIdFieldName(const std::string& column);

// The dBase table of permuted zones of one run: "Observation" (integer 11),
// the identifier column (text 32), "X", "Y" and "Intensity" (15.6), written
// aside and put in place once complete. False with the file and the reason
// in `error`.
bool WriteZoneDump(const std::string& path, const std::string& idField, const std::vector<std::string>& ids,
    std::span<const double> xs, std::span<const double> ys, std::span<const double> intensities, std::string& error);

// The zones of the data set a local statistic works on: their locations and
// intensities, the runs asked for (R) and the identifiers shown beside them.
struct CLocalZones {
    int n = 0;
    int runs = 0; // R
    std::vector<double> xs, ys, real;
    bool noIntensity = false;
    std::string idField;
    std::vector<std::string> ids;
    // Why the identifiers are not shown (empty when they are, or when there
    // is no table).
    std::string idNote;
};

// The zones of the set (none: no zone, no intensity) for R runs, with the
// identifiers of the table (ResolveZoneIds).
CLocalZones ReadLocalZones(
    const CPointSet* set, int runs, const CZoneIdTable& ids, int primaryFileCount, const std::string& primaryFile);

// The zone's identifier without trailing blanks.
std::string TrimmedZoneId(const CLocalZones& zones, int i);

// What tells the local statistics of zones apart in what they share.
struct CLocalZoneKind {
    // The report's title and the name in the "Skipping" message.
    const char* title;
    const char* skipName;
    // The message when the runs could not be drawn.
    const char* drawFailure;
    // The table's stem ("LMoran").
    const char* tableStem;
    // The header's layout: blank lines after the title's rule and after
    // the run line, and the first run counter the run line shows.
    bool spaced;
    int firstRunShown;
};

// The message lines of a data set without intensities.
std::vector<std::string> LocalZoneNeedsIntensity(const CLocalZoneKind& kind);

// The report's header: the title, the sample size of the set, the runs, the
// measurement type, the run line while runs go on (the run counter is 0
// until they are done, then R) and the notes on the identifiers and dumps.
void LocalZoneHeader(CReportLines& report, const CLocalZoneKind& kind, int n, int runs, const CPointSet* set,
    int runCounter, const std::string& idNote, const std::string& dumpNote);

// The permuted zones of runs 1..R dumped into the folder (WriteZoneDump,
// SimulatedDataPath of the routine's short name) until stopped() says so;
// the note the header shows when one could not be written, else empty.
std::string DumpLocalZoneRuns(const std::string& folder, const std::string& shortName, const CLocalZones& zones,
    const std::function<std::vector<double>(int run)>& intensities, const std::function<bool()>& stopped);

// The table of zones (when the selection asks for a dBase table):
// "Observation", the identifier, "X", "Y", "Intensity" and the statistic's
// fields with the zone's values; a failure is reported (ReportLayerFailure).
// Returns the table's path, empty when none was asked for.
std::string WriteLocalZoneTable(const COutputSelection& out, const char* stem, const CLocalZones& zones,
    const std::vector<const char*>& fields, const std::function<std::vector<double>(int zone)>& values);

// What the result says went wrong: the data set has no intensities, or the
// runs could not be drawn (none when neither).
std::vector<std::string> LocalZoneMessages(const CLocalZoneKind& kind, bool noIntensity, const std::string& drawError);

// The header of a statistic's row page (LocalZoneHeader): the zones of the
// result once there is one (the run counter then at R when it is complete),
// before it the count and the identifiers' note of the data set.
void LocalZoneRowHeader(std::vector<std::string>& lines, const CLocalZoneKind& kind, const CPointSet* set, int runs,
    const CZoneIdTable& ids, int primaryFileCount, const std::string& primaryFile, const CLocalZones* zones,
    bool complete);

// The outputs of a complete statistic: with runs and the Options page's dump
// the permuted zones of each run (DumpLocalZoneRuns), then the table
// (WriteLocalZoneTable). Returns the lines the page shows under the header:
// the note of a dump that failed.
std::vector<std::string> WriteLocalZoneOutputs(CRunOutputs& outputs, const CLocalZoneKind& kind,
    const CLocalZones& zones, const COutputSelection& out, const std::vector<const char*>& fields,
    const std::function<std::vector<double>(int zone)>& values,
    const std::function<std::vector<double>(int run)>& intensities);

// The first lines of a window of rows first..last-1 (from 0): which rows it
// shows, then a blank line.
void LocalZoneWindowStart(std::vector<std::string>& lines, int first, int last);

// What a local statistic of zones shows (its Result has the zones, whether
// it is complete, and noIntensity and drawError for its messages; none while
// it runs): the messages (LocalZoneMessages), the header of its row page
// (LocalZoneRowHeader of the set, the runs and the identifiers its settings
// ask for), a row per zone (row) and the window's first lines
// (LocalZoneWindowStart) followed by the statistic's own heading (columns).
template <class Result>
CRowView LocalZoneView(const CLocalZoneKind& kind, const CPointSet* set, int runs, const CZoneIdTable& ids,
    int primaryFileCount, const std::string& primaryFile, const Result* result,
    const std::function<std::vector<std::string>()>& columns, std::function<std::string(int row)> row)
{
    CRowView view;
    LocalZoneRowHeader(view.header, kind, set, runs, ids, primaryFileCount, primaryFile,
        result ? &result->zones : nullptr, result && result->complete);
    if (!result)
        return view;
    view.messages = LocalZoneMessages(kind, result->noIntensity, result->drawError);
    view.rows = result->zones.n;
    view.windowHeader = [heading = columns()](int first, int last) {
        std::vector<std::string> lines;
        LocalZoneWindowStart(lines, first, last);
        lines.insert(lines.end(), heading.begin(), heading.end());
        return lines;
    };
    view.row = std::move(row);
    return view;
}
