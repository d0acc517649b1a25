/*
 * Counts primary points per zone, by nearest secondary point or by polygon, and writes the counts
 * into a copy of the secondary file's dBase table. PrepareAssignment belongs before the counting:
 * it checks the paths, reads the table and the weights and settles the field names in a
 * CAssignmentPlan. The counting functions need only points and rings, WeightedCounts multiplies in
 * the plan's weights, and WriteAssignmentTable sets the results beside the copied records.
 * Position links it all: table record j, weight j and count j must belong to the same zone, so
 * deleted records are dropped on reading and totals are compared with the point count.
 */
#include "routines/description/ZoneAssignment.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "routines/common/TableOutput.h"

namespace {
std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for letters outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Extension(const std::string& path)
{
    // Keeps the leading dot, so "Zones.SHP" gives ".shp" and a name without an extension gives an
    // empty string.
    return Lower(std::filesystem::path(path).extension().string());
}
} // namespace

int CZoneTable::FindField(const std::string& name) const
{
    // Only the wanted name is trimmed; both sides are upper-cased, so " pop " finds a field "Pop".
    // With equal names the first field wins.
    const std::string wanted = Upper(TrimWhitespace(name));
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (Upper(fields[i].name) == wanted)
            return static_cast<int>(i);
    return -1;
}

std::string SecondaryTablePath(const std::string& secondaryFile, std::string* reason)
{
    const std::string extension = Extension(secondaryFile);
    if (extension == ".dbf" || extension == ".dat")
        return secondaryFile;
    if (extension == ".shp") {
        std::filesystem::path table(secondaryFile);
        table.replace_extension(".dbf");
        // On a case-sensitive file system the table may be named with ".DBF", so that is tried
        // second. When neither exists the ".dbf" path is still returned without a reason, and the
        // failure appears when the table is opened.
        if (!std::filesystem::exists(table)) {
            std::filesystem::path upper = table;
            upper.replace_extension(".DBF");
            if (std::filesystem::exists(upper))
                table = upper;
        }
        return table.string();
    }
    if (reason)
        *reason = secondaryFile.empty() ? "no secondary file is set"
                                        : "the secondary file " + secondaryFile + " is not a dBase table (nor a point shapefile)";
    return std::string();
}

std::string AssignmentOutputPath(const COutputSelection& output)
{
    const std::string name = TrimWhitespace(output.fileName);
    if (output.code == OUTPUT_NONE || name.empty())
        return std::string();
    std::filesystem::path path(name);
    // Replaces whatever follows the last dot: "counts.txt" becomes "counts.dbf", and "counts"
    // gains the extension.
    path.replace_extension(output.code == OUTPUT_DBF_DAT ? ".dat" : ".dbf");
    return path.string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    // An empty path equals nothing, not even another empty one, so PrepareAssignment can compare
    // the output with a table path that could not be found.
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, as with an output still to
    // be written. If a path cannot be resolved, the plain names are compared instead.
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec)
        return a == b;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    if (ec)
        return a == b;
    if (ca == cb)
        return true;
    // Two different resolved names can still be one file, for example through a hard link, so the
    // files themselves are compared. That needs an existing file; any error counts as different.
    return std::filesystem::exists(ca) && std::filesystem::equivalent(ca, cb, ec) && !ec;
}

bool ReadZoneTable(const std::string& path, CZoneTable& table, std::string& error)
{
    // Starts from an empty table, so a reused object keeps no fields or records of an earlier
    // read.
    table = CZoneTable();
    table.path = path;
    CDbfFile dbf;
    if (!dbf.Open(path, true)) {
        error = "Cannot read the dBase table " + path + ": " +
                (dbf.GetErrorText().empty() ? std::string("not a dBase table") : dbf.GetErrorText());
        return false;
    }
    const int fieldCount = dbf.GetFieldCount();
    for (int f = 0; f < fieldCount; ++f) {
        CZoneTable::Field field;
        const int kind = dbf.GetFieldInfo(f, field.name, field.width, field.decimals);
        // Every kind other than integer and decimal is handled as text, so the reading and writing
        // below need to tell only text from number.
        field.kind = kind == CDbfFile::FIELD_INTEGER || kind == CDbfFile::FIELD_DECIMAL ? kind : CDbfFile::FIELD_TEXT;
        table.fields.push_back(field);
    }
    const int records = dbf.GetRecordCount();
    for (int r = 0; r < records; ++r) {
        // Skipping deleted records shifts the later ones down: with record 1 of 0 to 3 deleted,
        // file records 0, 2 and 3 become entries 0, 1 and 2. Index by entry from here on, not by
        // file record.
        if (dbf.IsDeleted(r))
            continue;
        std::vector<CZoneTable::Value> values(static_cast<std::size_t>(fieldCount));
        for (int f = 0; f < fieldCount; ++f) {
            CZoneTable::Value& value = values[static_cast<std::size_t>(f)];
            if (table.fields[static_cast<std::size_t>(f)].kind == CDbfFile::FIELD_TEXT) {
                value.text = TrimWhitespace(dbf.ReadText(r, f));
                // A Value starts as null, so the flag must be cleared here; a blank text stays an
                // empty string and is not a null.
                value.null = false;
            } else {
                value.null = dbf.IsNull(r, f);
                // The 0.0 is only a filler, and the null flag tells it from a real zero when the
                // table is written. Used as a weight, a null therefore counts as 0.
                value.number = value.null ? 0.0 : dbf.ReadDouble(r, f);
            }
        }
        table.records.push_back(std::move(values));
    }
    return true;
}

bool ReadTableColumn(const std::string& path, const std::string& column, std::vector<double>& values,
                     std::string& error)
{
    values.clear();
    CDbfFile dbf;
    if (!dbf.Open(path, true)) {
        error = "Cannot read the weighting file " + path + ": " +
                (dbf.GetErrorText().empty() ? std::string("not a dBase table") : dbf.GetErrorText());
        return false;
    }
    const int field = dbf.FindField(TrimWhitespace(column));
    if (field < 0) {
        error = "The weighting column " + column + " is not in " + path + ".";
        return false;
    }
    // Skips deleted records just as ReadZoneTable does, so that value j can be matched to
    // secondary point j.
    for (int r = 0; r < dbf.GetRecordCount(); ++r)
        if (!dbf.IsDeleted(r))
            values.push_back(dbf.ReadDouble(r, field));
    return true;
}

std::string StoredFieldName(const std::string& name)
{
    return CDbfFile::MakeFieldName(TrimWhitespace(name));
}

std::optional<std::vector<int>> CountNearest(const CPointSet& primary, const CPointSet& secondary,
                                             const std::function<bool(long long)>& step, long long stepPairs)
{
    const int n = primary.GetCount(), m = secondary.GetCount();
    std::vector<int> counts(static_cast<std::size_t>(m), 0);
    // Without secondary points there is no nearest one: the result is an empty vector, distinct
    // from the nullopt that means stopped, and step is not called.
    if (m == 0)
        return counts;
    // Keeps the division by stepPairs below from dividing by zero.
    stepPairs = std::max(stepPairs, 1LL);
    long long pairs = 0, nextStep = stepPairs;
    const std::span<const CDataPoint> zones = secondary.Points();
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *primary.GetPoint(i);
        double best = std::numeric_limits<double>::infinity();
        int nearest = 0;
        for (int j = 0; j < m; ++j) {
            const double d = p.Distance(zones[static_cast<std::size_t>(j)]);
            if (d < best) { // strictly smaller: ties stay with the lower index
                best = d;
                nearest = j;
            }
        }
        ++counts[static_cast<std::size_t>(nearest)];
        pairs += m;
        // Checked only after a whole primary point, so a call can come up to one row of m pairs
        // late. With m = 300 and stepPairs = 1000, the first call comes at 1200 pairs; the next
        // mark is (1200 / 1000 + 1) * 1000 = 2000, reached at 2100.
        if (pairs >= nextStep) {
            if (step && !step(pairs))
                return std::nullopt;
            nextStep = (pairs / stepPairs + 1) * stepPairs;
        }
    }
    return counts;
}

int WindingNumber(const double* xy, int count, double px, double py)
{
    int winding = 0;
    // Runs over edges, not vertices: count includes the repeated first vertex, so a closed square
    // has count 5 and four edges.
    for (int k = 0; k + 1 < count; ++k) {
        const double ax = xy[2 * k], ay = xy[2 * k + 1];
        const double bx = xy[2 * k + 2], by = xy[2 * k + 3];
        // Twice the signed area of the triangle a, b, p: positive when p is left of a->b, negative
        // when right, 0 on the line. For the edge (2,0)->(2,2) and p = (1,1) it is 0 * 1 - 2 * (1
        // - 2) = 2, so this upward edge adds one.
        const double s = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        // The lower end belongs to an edge and the upper end does not, so a ray through a shared
        // vertex is not counted twice, and horizontal edges match neither case. In the square from
        // (0,0) to (2,2), the point (0,1) on the left side is held and (2,1) on the right side is
        // not, whichever way the ring turns.
        if (ay <= py && py < by) {
            if (s > 0)
                ++winding;
        } else if (by <= py && py < ay) {
            if (s < 0)
                --winding;
        }
    }
    return winding;
}

std::vector<std::vector<double>> ZoneRings(const double* xy, int pointCount, const int* partStarts, int partCount)
{
    std::vector<std::vector<double>> rings;
    if (!xy || pointCount < 1)
        return rings;
    partCount = std::max(partCount, 1);
    for (int k = 0; k < partCount; ++k) {
        // Part starts are vertex numbers, not offsets into xy. Clamping keeps them within the
        // record, and the end is never below the start, so starts out of order give an empty part,
        // which is skipped.
        const int first = partStarts ? std::clamp(partStarts[k], 0, pointCount) : 0;
        const int last = partStarts && k + 1 < partCount ? std::clamp(partStarts[k + 1], first, pointCount) : pointCount;
        if (last - first < 1)
            continue;
        // With starts {0, 5} and 9 points, the rings take vertices 0 to 4 and 5 to 8, and each
        // then gets its first vertex again. If a part was already closed, this adds an edge of
        // zero length, which WindingNumber ignores.
        std::vector<double> ring(xy + 2 * static_cast<std::size_t>(first), xy + 2 * static_cast<std::size_t>(last));
        ring.push_back(xy[2 * first]);
        ring.push_back(xy[2 * first + 1]);
        rings.push_back(std::move(ring));
    }
    return rings;
}

void CountInZone(const std::vector<std::vector<double>>& rings, const CPointSet& points, int& count)
{
    // The box must start from a real vertex: starting from the zeros would stretch it to the
    // origin. If no ring has a vertex, count is left as it was.
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const std::vector<double>& ring : rings)
        for (std::size_t k = 0; k + 1 < ring.size(); k += 2) {
            if (!any) {
                minX = maxX = ring[k];
                minY = maxY = ring[k + 1];
                any = true;
            }
            minX = std::min(minX, ring[k]);
            maxX = std::max(maxX, ring[k]);
            minY = std::min(minY, ring[k + 1]);
            maxY = std::max(maxY, ring[k + 1]);
        }
    if (!any)
        return;
    for (const CDataPoint& p : points.Points()) {
        // Outside the zone's box no edge can wind around the point.
        if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY)
            continue;
        // The sum must run over all rings before the test: a point in a hole gets +1 from the
        // outer ring and -1 from the hole, together 0, and is outside. Testing for nonzero accepts
        // outer rings of either direction.
        int winding = 0;
        for (const std::vector<double>& ring : rings)
            winding += WindingNumber(ring.data(), static_cast<int>(ring.size() / 2), p.x, p.y);
        if (winding != 0)
            ++count;
    }
}

bool WriteAssignmentTable(const std::string& path, int mode, const CZoneTable& table, const CAssignmentLayout& layout,
                          const std::string& countName, const std::vector<int>& counts,
                          const std::string& weightedName, const std::vector<double>* weighted, std::string& error)
{
    CDbfFile dbf;
    dbf.SetMode(mode == OUTPUT_DBF_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF);
    if (std::string reason; !CreateTableAside(dbf, path, reason)) {
        error = "cannot create " + path + ": " + reason;
        return false;
    }
    // Once a step fails, ok stays false and the remaining fields and records are skipped, but
    // control still reaches FinishTableAside, which is told the outcome.
    bool ok = true;
    for (const CZoneTable::Field& field : table.fields) {
        switch (field.kind) {
        case CDbfFile::FIELD_INTEGER:
            ok = ok && dbf.AddField(field.name, CDbfFile::FIELD_INTEGER, layout.integerWidth, 0);
            break;
        case CDbfFile::FIELD_DECIMAL:
            ok = ok && dbf.AddField(field.name, CDbfFile::FIELD_DECIMAL, layout.decimalWidth, layout.decimalPlaces);
            break;
        default:
            ok = ok && dbf.AddField(field.name, CDbfFile::FIELD_TEXT, std::max(layout.textWidth, field.width), 0);
            break;
        }
    }
    // The new fields must come after all the copied ones: the record loop addresses the count as
    // field fieldCount and the weighted count as fieldCount + 1. With three copied fields these
    // are 3 and 4.
    ok = ok && dbf.AddField(countName, CDbfFile::FIELD_INTEGER, 12, 0);
    if (weighted)
        ok = ok && dbf.AddField(weightedName, CDbfFile::FIELD_DECIMAL, 12, 6);
    const int fieldCount = static_cast<int>(table.fields.size());
    // The counts decide how many records are written. A record beyond the end of the table gets
    // only the new fields, while weighted, when given, must be at least as long as counts.
    for (std::size_t r = 0; ok && r < counts.size(); ++r) {
        const int record = dbf.AppendRecord();
        ok = record >= 0;
        for (int f = 0; ok && f < fieldCount && r < table.records.size(); ++f) {
            const CZoneTable::Value& value = table.records[r][static_cast<std::size_t>(f)];
            if (table.fields[static_cast<std::size_t>(f)].kind == CDbfFile::FIELD_TEXT)
                ok = dbf.WriteText(record, f, value.text);
            else if (value.null)
                ok = dbf.WriteText(record, f, std::string());
            else
                ok = dbf.WriteDouble(record, f, value.number);
        }
        ok = ok && dbf.WriteInt(record, fieldCount, counts[r]);
        if (ok && weighted)
            ok = dbf.WriteDouble(record, fieldCount + 1, (*weighted)[r]);
    }
    // A failed write gets the general message here; if only the finishing fails, the error text is
    // left as FinishTableAside set it.
    if (!FinishTableAside(dbf, ok, error)) {
        if (!ok)
            error = "cannot write the table " + path;
        return false;
    }
    return true;
}

namespace {
std::string SkippedText(const CPointSet* set)
{
    // Feeds the message on differing record totals, where records skipped on reading the points
    // can explain the difference.
    if (!set || set->GetSkippedRecordCount() <= 0)
        return "no records skipped";
    std::string text = std::to_string(set->GetSkippedRecordCount()) + " records skipped when read";
    const std::string lines = set->GetSkippedRecordLineText();
    if (!lines.empty())
        text += " (lines " + lines + ")";
    return text;
}
} // namespace

bool PrepareAssignment(const CAssignmentSettings& settings, const CPointSet* secondary, const char* sameFileMessage,
    CAssignmentPlan& plan, std::vector<std::string>& errors)
{
    // Clears both results first, so nothing of an earlier call remains. After a refusal the plan
    // may be partly filled and should not be used.
    plan = CAssignmentPlan();
    errors.clear();
    const int points = secondary ? secondary->GetCount() : 0;
    plan.outputPath = AssignmentOutputPath(settings.output);
    // Any code but the ".dat" one becomes OUTPUT_DBF here, even when no output is chosen; test
    // outputPath for emptiness to learn whether a table is written.
    plan.outputCode = settings.output.code == OUTPUT_DBF_DAT ? OUTPUT_DBF_DAT : OUTPUT_DBF;
    std::string reason;
    const std::string tablePath = SecondaryTablePath(settings.secondaryFileName, &reason);

    if (!plan.outputPath.empty()) {
        // Compared before any table is read, and apart from the other inputs because the routine
        // has its own message for this case.
        if (SameFile(plan.outputPath, tablePath)) {
            errors.push_back(sameFileMessage);
            errors.push_back("    " + plan.outputPath + " is the secondary file's table; choose another output.");
            return false;
        }
        std::vector<std::string> inputs;
        if (settings.weighting == AssignmentWeighting::OtherFile)
            inputs.push_back(TrimWhitespace(settings.weightFileName));
        if (!TrimWhitespace(settings.zoneFileName).empty()) {
            // The zone file is compared by the table beside it: for "areas.shp" the output may not
            // be "areas.dbf".
            std::filesystem::path zoneTable(TrimWhitespace(settings.zoneFileName));
            zoneTable.replace_extension(".dbf");
            inputs.push_back(zoneTable.string());
        }
        for (const std::string& input : inputs)
            if (SameFile(plan.outputPath, input)) {
                errors.push_back("Error: The saved file can not be an input file: " + input + ".");
                return false;
            }
    }

    const std::string secondaryColumn = TrimWhitespace(settings.secondaryColumn);
    // The table is needed either as the source of the copied fields or as the source of the
    // weights. With neither, an unsuitable secondary file is no error and the table is not read.
    const bool needTable = !plan.outputPath.empty()
        || (settings.weighting == AssignmentWeighting::SecondaryColumn && !secondaryColumn.empty());
    if (needTable) {
        if (tablePath.empty()) {
            errors.push_back("Error: " + reason + ".");
            return false;
        }
        std::string error;
        if (!ReadZoneTable(tablePath, plan.table, error)) {
            errors.push_back("Error: " + error);
            return false;
        }
        plan.hasTable = true;
        // Records and points are matched by position alone, so one point skipped on reading would
        // shift every later count to the wrong record. Different totals are therefore refused.
        if (static_cast<int>(plan.table.records.size()) != points) {
            errors.push_back("Error: The secondary file's table " + tablePath + " holds " +
                             std::to_string(plan.table.records.size()) + " records, but " + std::to_string(points) +
                             " secondary points were read (" + SkippedText(secondary) +
                             "); the counts cannot be matched to its records.");
            return false;
        }
    }

    if (settings.weighting == AssignmentWeighting::SecondaryColumn) {
        if (secondaryColumn.empty()) {
            // An incomplete weighting choice is not an error: the plan stays unweighted and a note
            // for the report says so.
            plan.notes.push_back("    Weighting..........: no secondary-file column chosen; the counts are written alone");
        } else {
            const int field = plan.table.FindField(secondaryColumn);
            if (field < 0) {
                errors.push_back("Error: The weighting column " + secondaryColumn + " is not in " + tablePath + ".");
                return false;
            }
            for (const auto& record : plan.table.records)
                plan.weightValues.push_back(record[static_cast<std::size_t>(field)].number);
            plan.weighted = true;
        }
    } else if (settings.weighting == AssignmentWeighting::OtherFile) {
        const std::string file = TrimWhitespace(settings.weightFileName), column = TrimWhitespace(settings.weightColumn);
        if (file.empty() || column.empty()) {
            plan.notes.push_back("    Weighting..........: no weighting file or column chosen; the counts are written alone");
        } else {
            std::string error;
            if (!ReadTableColumn(file, column, plan.weightValues, error)) {
                errors.push_back("Error: " + error);
                return false;
            }
            // This check stands on its own because the weights here come from another file, whose
            // length the comparison with the secondary table does not cover.
            if (static_cast<int>(plan.weightValues.size()) != points) {
                errors.push_back("Mismatch between number of secondary file records and number of weighting file records.");
                errors.push_back("    " + file + " holds " + std::to_string(plan.weightValues.size()) + " records, " +
                                 std::to_string(points) + " secondary points were read.");
                return false;
            }
            plan.weighted = true;
        }
    }

    // A blank name takes a default, which is then checked for collisions like a typed one.
    plan.countName = TrimWhitespace(settings.assignedName).empty() ? "FREQ" : TrimWhitespace(settings.assignedName);
    plan.weightedName = TrimWhitespace(settings.weightedName).empty() ? "WEIGHT" : TrimWhitespace(settings.weightedName);
    if (plan.hasTable) {
        // Names are compared as stored, since different names can become equal: "Incidents_1" and
        // "Incidents_2" both shorten to "INCIDENTS_". The weighted name takes part only when that
        // field will be written.
        const std::string count = StoredFieldName(plan.countName), weight = StoredFieldName(plan.weightedName);
        bool duplicated = plan.weighted && count == weight;
        for (const CZoneTable::Field& field : plan.table.fields) {
            const std::string existing = StoredFieldName(field.name);
            duplicated = duplicated || existing == count || (plan.weighted && existing == weight);
        }
        if (duplicated) {
            errors.push_back("Error: Duplicated field name.");
            errors.push_back("    " + count + (plan.weighted ? " / " + weight : std::string()) +
                             " collides with a field of " + tablePath + " or with each other.");
            return false;
        }
    }
    return true;
}

std::vector<double> WeightedCounts(const CAssignmentPlan& plan, const std::vector<int>& counts)
{
    // Sized by counts; a zone without a weight value keeps 0. Counts {3, 0, 2} with weights {1.5,
    // 4, 0.5} give {4.5, 0, 1}.
    std::vector<double> weighted(counts.size(), 0.0);
    for (std::size_t j = 0; j < counts.size() && j < plan.weightValues.size(); ++j)
        weighted[j] = counts[j] * plan.weightValues[j];
    return weighted;
}
