/*
 * Reads zones and their identifiers from a point set, then prints the report header and writes the
 * dBase tables that local zone statistics share. ReadLocalZones comes first: it fills parallel
 * arrays of one length, and the later steps index them by zone number without checking. The
 * statistic's own numbers arrive through callbacks, one per zone for the result table and one per
 * run for the dumps. Problems with identifiers or dumps travel as note texts and stop nothing
 * else, while a failed result table is reported separately.
 */
#include "routines/common/LocalZoneStatistic.h"

#include <algorithm>
#include <cmath>

#include "app/calc/LayerOutput.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"

namespace {
constexpr const char* kNeedsIntensity = "This statistic requires an intensities file.";
} // namespace

std::vector<std::string> ResolveZoneIds(
    const CZoneIdTable& table, int zoneCount, int primaryFileCount, std::string& why, const std::string& primaryFile)
{
    why.clear();
    // A negative count is taken as zero, and each refusal below returns this list of blanks, so
    // the result has one entry per zone whether or not identifiers are shown.
    const auto n = static_cast<std::size_t>(zoneCount > 0 ? zoneCount : 0);
    std::vector<std::string> none(n);
    if (!table.built)
        return none;
    if (primaryFileCount != 1) {
        why = Format(
            "    Zone identifiers are not shown: the zones come from %d primary files, the identifiers from one.",
            primaryFileCount);
        return none;
    }
    // An empty primaryFile skips this test, so a caller that does not know the file name relies on
    // the count comparison below alone.
    if (!primaryFile.empty() && primaryFile != table.file) {
        why = Format("    Zone identifiers are not shown: they were read from %s, the zones come from %s.",
            table.file.c_str(), primaryFile.c_str());
        return none;
    }
    // Identifiers are matched to zones by position only. If 100 records were read but only 98
    // became zones, those after a dropped record would carry a neighbour's identifier, so a
    // differing count refuses them all.
    if (table.ids.size() != n) {
        why = Format("    Zone identifiers are not shown: the data set has %d zones and %s has %d records (records "
                     "were left out on reading).",
            zoneCount, table.file.c_str(), static_cast<int>(table.ids.size()));
        return none;
    }
    return table.ids;
}

double Round6(double value)
{
    if (!std::isfinite(value))
        return value;
    // For example 1.23456789 is scaled to 1234567.89, rounded to 1234568 and returned as 1.234568.
    return std::round(value * 1e6) / 1e6;
}

std::string ZoneIdFieldName(const std::string& column)
{
    std::string name = column;
    // Blanks are stripped before the empty test, so a column name made only of blanks also becomes
    // "ID".
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return "ID";
    // Keeps the first 11 characters: "NEIGHBORHOOD" becomes "NEIGHBORHOO".
    return name.substr(0, 11);
}

bool WriteZoneDump(const std::string& path, const std::string& idField, const std::vector<std::string>& ids,
    std::span<const double> xs, std::span<const double> ys, std::span<const double> intensities, std::string& error)
{
    // The intensities set the number of records. xs and ys must be at least as long, since they
    // are indexed unchecked; a short ids list merely leaves blank texts.
    const std::size_t n = intensities.size();
    std::string reason;
    const bool ok = WriteTableAside(
        path, CDbfFile::MODE_DBF,
        [&](CDbfFile& table) {
            // The order in which fields are added fixes the column numbers 0 to 4 used by the
            // writes below, so both must change together.
            if (!table.AddField("Observation", CDbfFile::FIELD_INTEGER, 11, 0)
                || !table.AddField(ZoneIdFieldName(idField), CDbfFile::FIELD_TEXT, 32, 0))
                return false;
            for (const char* name : {"X", "Y", "Intensity"})
                if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                    return false;
            for (std::size_t i = 0; i < n; ++i) {
                const int r = table.AppendRecord();
                if (r < 0 || !table.WriteInt(r, 0, static_cast<long long>(i) + 1)
                    || !table.WriteText(r, 1, i < ids.size() ? ids[i] : std::string())
                    || !table.WriteDouble(r, 2, Round6(xs[i])) || !table.WriteDouble(r, 3, Round6(ys[i]))
                    || !table.WriteDouble(r, 4, Round6(intensities[i])))
                    return false;
            }
            return true;
        },
        reason);
    // The caller's error text is touched only on failure and keeps its earlier content otherwise.
    if (!ok)
        error = path + ": " + reason;
    return ok;
}

CLocalZones ReadLocalZones(
    const CPointSet* set, int runs, const CZoneIdTable& ids, int primaryFileCount, const std::string& primaryFile)
{
    CLocalZones zones;
    // Without a set the count is zero, so the loop below never dereferences the null pointer.
    zones.n = set ? set->GetCount() : 0;
    zones.runs = std::max(0, runs);
    zones.noIntensity = !set || !set->HasIntensity();
    const auto n = static_cast<std::size_t>(zones.n);
    zones.xs.assign(n, 0.0);
    zones.ys.assign(n, 0.0);
    zones.real.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(static_cast<int>(i));
        zones.xs[i] = p->x;
        zones.ys[i] = p->y;
        zones.real[i] = p->intensity;
    }
    zones.idField = ids.field;
    // Gives exactly zones.n identifiers, blank or real, which is what lets TrimmedZoneId and
    // WriteLocalZoneTable index them directly.
    zones.ids = ResolveZoneIds(ids, zones.n, primaryFileCount, zones.idNote, primaryFile);
    return zones;
}

std::string TrimmedZoneId(const CLocalZones& zones, int i)
{
    // Works on a copy, so the stored identifier keeps its blanks for the tables.
    std::string id = zones.ids[static_cast<std::size_t>(i)];
    while (!id.empty() && id.back() == ' ')
        id.pop_back();
    return id;
}

std::vector<std::string> LocalZoneNeedsIntensity(const CLocalZoneKind& kind)
{
    return {Format("Skipping %s.", kind.skipName), Format("    %s", kNeedsIntensity), kNeedsIntensity};
}

void LocalZoneHeader(CReportLines& report, const CLocalZoneKind& kind, int n, int runs, const CPointSet* set,
    int runCounter, const std::string& idNote, const std::string& dumpNote)
{
    // The run count's label has no blank before its dots.
    const CReportLines runLine = report.Styled(CReportStyle {23, false, " "});
    report.Line(kind.title);
    report.Rule(12);
    if (kind.spaced)
        report.Blank();
    report.SampleSize(n, set);
    report.Line(runLine.Label("Simulation runs") + std::to_string(runs));
    report.Row("Measurement type", "%s", set ? set->GetDistanceTypeName() : "");
    report.Rule(12);
    // With firstRunShown 1 and 99 runs, counter 5 prints "#0005", while 0 and 99 pass an empty
    // text. Line is called either way, so the header keeps this line in its layout.
    report.Line(runCounter >= kind.firstRunShown && runCounter < runs
            ? Format("Running simulation #%04d... ", runCounter)
            : std::string());
    if (kind.spaced)
        report.Blank();
    if (!idNote.empty())
        report.Line(idNote);
    if (!dumpNote.empty())
        report.Line(dumpNote);
}

std::string DumpLocalZoneRuns(const std::string& folder, const std::string& shortName, const CLocalZones& zones,
    const std::function<std::vector<double>(int run)>& intensities, const std::function<bool()>& stopped)
{
    // The stop test comes before each run's intensities are asked for, so no further run is
    // computed after a stop. A stop returns the same empty note as success, and the first failed
    // write ends the dumps.
    for (int r = 1; r <= zones.runs && !stopped(); ++r) {
        std::string error;
        if (!WriteZoneDump(SimulatedDataPath(folder, shortName, r), zones.idField, zones.ids, zones.xs, zones.ys,
                intensities(r), error))
            return "    Note: the permuted zones could not be dumped (" + error + ").";
    }
    return std::string();
}

std::string WriteLocalZoneTable(const COutputSelection& out, const char* stem, const CLocalZones& zones,
    const std::vector<const char*>& fields, const std::function<std::vector<double>(int zone)>& values)
{
    // Any other output choice leaves before a path is built or the values callback is called.
    if (out.code != OUTPUT_DBF && out.code != OUTPUT_DBF_DAT)
        return std::string();
    const int mode = out.code == OUTPUT_DBF_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF;
    const std::string path = ResultTablePath(out.fileName, stem, mode);
    std::string error;
    const bool ok = WriteTableAside(
        path, mode,
        [&](CDbfFile& table) {
            if (!table.AddField("Observation", CDbfFile::FIELD_INTEGER, 11, 0)
                || !table.AddField(ZoneIdFieldName(zones.idField), CDbfFile::FIELD_TEXT, 32, 0))
                return false;
            for (const char* name : {"X", "Y", "Intensity"})
                if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                    return false;
            // The statistic's fields follow the five shared ones, so the first of them is column
            // 5.
            for (const char* name : fields)
                if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                    return false;
            for (int i = 0; i < zones.n; ++i) {
                const auto at = static_cast<std::size_t>(i);
                const int r = table.AppendRecord();
                if (r < 0)
                    return false;
                // The row starts with X, Y and Intensity and continues with the statistic's
                // values, which must come in the order of `fields` and in the same number. Only
                // the first three are rounded here; the callback's values are written as given.
                std::vector<double> row = {Round6(zones.xs[at]), Round6(zones.ys[at]), Round6(zones.real[at])};
                const std::vector<double> own = values(i);
                row.insert(row.end(), own.begin(), own.end());
                if (!table.WriteInt(r, 0, i + 1) || !table.WriteText(r, 1, zones.ids[at]))
                    return false;
                // Columns 0 and 1 are already written, hence the offset of 2: the first statistic
                // value sits at index 3 of the row and goes to column 5.
                for (std::size_t f = 0; f < row.size(); ++f)
                    if (!table.WriteDouble(r, static_cast<int>(f) + 2, row[f]))
                        return false;
            }
            return true;
        },
        error);
    if (!ok)
        ReportLayerFailure(path + ": " + error);
    // The path is returned even when writing failed, so a non-empty result means a table was asked
    // for, not that it exists.
    return path;
}

std::vector<std::string> LocalZoneMessages(const CLocalZoneKind& kind, bool noIntensity, const std::string& drawError)
{
    // Missing intensities take precedence: a draw error is not mentioned beside them.
    if (noIntensity)
        return LocalZoneNeedsIntensity(kind);
    if (!drawError.empty())
        return {kind.drawFailure, drawError};
    return {};
}

void LocalZoneRowHeader(std::vector<std::string>& lines, const CLocalZoneKind& kind, const CPointSet* set, int runs,
    const CZoneIdTable& ids, int primaryFileCount, const std::string& primaryFile, const CLocalZones* zones,
    bool complete)
{
    CReportLines report(lines, CReportStyle {23, true, " "});
    int n = 0;
    std::string idNote;
    if (zones) {
        n = zones->n;
        idNote = zones->idNote;
    } else {
        n = set ? set->GetCount() : 0;
        // Called only for the note; the identifiers it returns are dropped because the header does
        // not show them.
        ResolveZoneIds(ids, n, primaryFileCount, idNote, primaryFile);
    }
    // Clamped as in ReadLocalZones, so a negative number of runs reads as 0 both before and after
    // there is a result.
    runs = std::max(0, runs);
    // The run counter: 0 until the runs are done, then R.
    LocalZoneHeader(report, kind, n, runs, set, zones && complete ? runs : 0, idNote, std::string());
}

std::vector<std::string> WriteLocalZoneOutputs(CRunOutputs& outputs, const CLocalZoneKind& kind,
    const CLocalZones& zones, const COutputSelection& out, const std::vector<const char*>& fields,
    const std::function<std::vector<double>(int zone)>& values,
    const std::function<std::vector<double>(int run)>& intensities)
{
    std::string dumpNote;
    const std::string dumpFolder = outputs.SimulationDumpFolder();
    if (zones.runs >= 1 && !dumpFolder.empty())
        dumpNote = DumpLocalZoneRuns(
            dumpFolder, outputs.RoutineShortName(), zones, intensities, [&] { return outputs.IsStopRequested(); });
    // The table is written even when a dump failed or was stopped. Its returned path is not
    // needed, since a failure has already been reported inside.
    WriteLocalZoneTable(out, kind.tableStem, zones, fields, values);
    if (dumpNote.empty())
        return {};
    return {dumpNote};
}

void LocalZoneWindowStart(std::vector<std::string>& lines, int first, int last)
{
    // Rows count from 0 with `last` excluded, but the reader sees numbers from 1: first 20 and
    // last 40 give 20 observations starting from 21.
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
}
