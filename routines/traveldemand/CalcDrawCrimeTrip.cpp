#include "routines/traveldemand/CalcDrawCrimeTrip.h"

#include <memory>
#include <strings.h>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/ReportLines.h"

namespace {
bool IsNone(const std::string& name)
{
    return strcasecmp(name.c_str(), "<None>") == 0;
}

// An ID variable the dialog left without a file or a column: the selector
// gives empty names for it, which mean the same as "<None>".
bool NotChosen(const std::string& name)
{
    return IsNone(name) || TrimWhitespace(name).empty();
}

// The records of one column as trimmed texts; false when the table cannot be
// opened or lacks the column.
bool ReadColumn(CDbfFile& table, const std::string& column, std::vector<std::string>& out)
{
    const int field = table.FindField(column);
    if (field < 0)
        return false;
    const int n = table.GetRecordCount();
    out.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        out[static_cast<std::size_t>(r)] = TrimWhitespace(table.ReadText(r, field));
    return true;
}

// The IDs of the pairs: from one dBase table when both ID files are the
// same file (names compared ignoring case), otherwise the origin IDs from
// their file and the destination IDs from theirs when it has as many
// records; a column or file named "<None>" is not read. count: the origin
// file's records, 0 when a table cannot be opened or the destination file
// holds another number of records.
void ReadTripIds(const std::string& originFile, const std::string& destFile, const std::string& originColumn,
    const std::string& destColumn, std::vector<std::string>& originIds, std::vector<std::string>& destIds, int& count)
{
    originIds.clear();
    destIds.clear();
    count = 0;
    if (strcasecmp(originFile.c_str(), destFile.c_str()) == 0) {
        CDbfFile table;
        if (IsNone(originFile) || !table.Open(originFile, true))
            return;
        if ((!IsNone(originColumn) && !ReadColumn(table, originColumn, originIds))
            || (!IsNone(destColumn) && !ReadColumn(table, destColumn, destIds)))
            return;
        count = table.GetRecordCount();
        return;
    }
    int originCount = 0;
    if (!IsNone(originFile) && !IsNone(originColumn)) {
        CDbfFile table;
        if (!table.Open(originFile, true) || !ReadColumn(table, originColumn, originIds))
            return;
        originCount = table.GetRecordCount();
    }
    if (!IsNone(destFile) && !IsNone(destColumn)) {
        CDbfFile table;
        // Destination IDs of another number of records cannot be matched
        // to the origins by position.
        if (!table.Open(destFile, true) || table.GetRecordCount() != originCount
            || !ReadColumn(table, destColumn, destIds)) {
            originIds.clear();
            destIds.clear();
            return;
        }
    }
    count = originCount;
}

const char* const kNoPairs = "No data file selected. Please select one.";
const char* const kMismatch = "Number mismatch.";

std::string CountLine(int pairs)
{
    return Format("    Number of trips.............:   %d", pairs);
}
} // namespace

CDrawCrimeTripResult DrawCrimeTrip(const CRoutineInputs& inputs, const CCrimeTripSettings& s, CExecutor&, CProgress&)
{
    CDrawCrimeTripResult result;
    // The pairs in the dialog's coordinate system and unit.
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    const int code = s.coordinateIndex >= 0 && s.coordinateIndex < 3 ? kCodes[s.coordinateIndex] : 3;
    std::unique_ptr<CPointSet> set;
    if (s.pairs.GetFileCount() > 0) {
        try {
            CMultiFileSource source(s.pairs, code, DISTANCE_DIRECT, s.unitIndex, inputs.context.timeUnit);
            set = std::make_unique<CPointSet>(source);
        } catch (const std::exception& e) {
            result.readError = e.what();
            set.reset();
        }
    }
    if (!set) {
        result.error = kNoPairs;
        return result;
    }
    result.pairsRead = true;
    const int n = set->GetCount();
    result.pairs = n;
    result.skippedLine = SkippedRecordsLineLike(CountLine(n), set.get());

    if (!NotChosen(s.originIdFile) && !NotChosen(s.originIdColumn) && !NotChosen(s.destIdFile)
        && !NotChosen(s.destIdColumn)) {
        int count = 0;
        ReadTripIds(TrimWhitespace(s.originIdFile), TrimWhitespace(s.destIdFile), TrimWhitespace(s.originIdColumn),
            TrimWhitespace(s.destIdColumn), result.originIds, result.destIds, count);
        result.idCount = count;
        if (count < n || static_cast<int>(result.originIds.size()) < n || static_cast<int>(result.destIds.size()) < n) {
            result.error = kMismatch;
            return result;
        }
    }
    // Without chosen IDs both ends stay unnamed.
    result.originIds.resize(static_cast<std::size_t>(n));
    result.destIds.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(i);
        // The destination rides in the point's further values.
        result.originX.push_back(p->x);
        result.originY.push_back(p->y);
        result.destX.push_back(p->weight);
        result.destY.push_back(p->intensity);
    }
    return result;
}

namespace {
void WriteDrawLayer(const CRoutineInputs& inputs, const CCrimeTripSettings& s, CDrawCrimeTripResult& result)
{
    if (!result.error.empty())
        return;
    try {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(inputs.context, s.output, "DRAW")) {
            for (std::size_t i = 0; i < result.originX.size(); ++i) {
                const double xs[2] = {result.originX[i], result.destX[i]};
                const double ys[2] = {result.originY[i], result.destY[i]};
                CAttributedShape line("", xs, ys, 2);
                if (line.Write(*layer, result.originIds[i], result.destIds[i], 0.0, 0.0, false))
                    ++result.linesWritten;
            }
            layer->Close();
            result.layerWritten = true;
        }
    } catch (const std::exception& e) {
        result.layerError = s.output.fileName + ": " + e.what();
    }
    if (!result.layerError.empty()) {
        result.error = result.layerError;
        ReportLayerFailure(result.layerError);
    }
}

void ReportDrawCrimeTrip(
    CReportWriter& report, const CRoutineInputs& inputs, const CCrimeTripSettings&, const CDrawCrimeTripResult& result)
{
    report.Blank();
    report.Line("    Draw crime trips :");
    report.Rule(53, '-', "    ");
    report.WithStyle(TimeLineStyle(28, "   ", "    ")).StartTimeAt(inputs.startTime);
    report.Blank();
    if (!result.pairsRead || result.error == kMismatch) {
        if (result.pairsRead) {
            report.Line("%s", CountLine(result.pairs).c_str());
            if (!result.skippedLine.empty())
                report.Line("%s", result.skippedLine.c_str());
        }
        report.ErrorBanner();
        report.Line("%s", result.error.c_str());
        if (!result.readError.empty())
            report.Line("%s", result.readError.c_str());
        return;
    }
    report.Line("%s", CountLine(result.pairs).c_str());
    if (!result.skippedLine.empty())
        report.Line("%s", result.skippedLine.c_str());
    if (!result.layerError.empty())
        report.Line("%s", result.layerError.c_str());
    report.WithStyle(TimeLineStyle(26, " ", "    ")).EndTime();
}

CRoutineView DrawView(
    const CRoutineInputs& inputs, const CCrimeTripSettings& settings, const CDrawCrimeTripResult& result)
{
    CRoutineView view = ReportView<&ReportDrawCrimeTrip>(inputs, settings, result);
    view.failed = !result.error.empty();
    return view;
}
} // namespace

const CRoutineDefinition<CCrimeTripSettings, CDrawCrimeTripResult> kDrawCrimeTripRoutine {.shortName = "DCT",
    .longName = "Draw crime trips",
    .statistic = &DrawCrimeTrip,
    .view = &DrawView,
    .outputs = OutputsOf<&WriteDrawLayer>,
    .outputsNoted = true};

CRoutineClass DrawCrimeTripClass()
{
    return RoutineOf("CCalcDrawCrimeTrip", kDrawCrimeTripRoutine, &CCrimeTripSource::crimeTrips);
}
