#include "routines/traveldemand/CalcOriginDestinTripNum.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RoutineReport.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/InputFileSet.h"
#include "data/geometry/ResultShape.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "platform/TextFile.h"
#include "routines/common/CalcDisMatrix.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/PercentProgress.h"

namespace {
// "    Origin file........: trips.dbf"
const CReportStyle kStyle {19, false, " "};

const char* const kTitle = "The number of origin-destination trips:";
const char* const kNoTripData = "No data file selected for calibration. Please select one.";
const char* const kFileInUse = "File open in another application. Close it or rename output.";
const char* const kFieldMissing = "Error: Field does not exist";

// The distance units of the measurement of a data set: as the coordinate
// code of the select dialog's index (0 spherical, 1 projected, 2 directions).
int CoordinateCodeOf(int index)
{
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    return index >= 0 && index < 3 ? kCodes[index] : 3;
}

bool AllTripVariables(const CInputFileSet& files)
{
    if (files.GetFileCount() == 0)
        return false;
    for (int slot = 0; slot < 4; ++slot) {
        int file = -1, column = -1;
        if (!files.GetVariable(slot, file, column) || file < 0 || column < 0)
            return false;
    }
    return true;
}

// The trip data set (direct distance, whatever the run measures with); none
// without all four trip variables or when it cannot be read.
std::unique_ptr<CPointSet> BuildTripSet(const CODTripsSettings& s)
{
    if (!AllTripVariables(s.tripFiles))
        return nullptr;
    try {
        CMultiFileSource source(
            s.tripFiles, CoordinateCodeOf(s.tripCoordinateIndex), DISTANCE_DIRECT, s.tripUnitIndex, TIME_DAYS);
        return std::make_unique<CPointSet>(source);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool WantsTable(const CODTripsSettings& s)
{
    return s.tableOutput.code != 0 && !s.tableOutput.fileName.empty();
}

// The request ends with the message: the banner and the message in place of
// the report (afterHeader false), or after the report's header, a blank line
// before the banner when `blank`.
void Fail(CODTripsResult& result, const std::string& message, bool afterHeader, bool blank,
    std::vector<std::string> more = {})
{
    result.computed = false;
    result.error = message;
    result.errorAfterHeader = afterHeader;
    result.errorLines.clear();
    if (blank)
        result.errorLines.push_back("");
    result.errorLines.push_back(ErrorBannerText());
    result.errorLines.push_back(message);
    result.errorLines.insert(result.errorLines.end(), more.begin(), more.end());
}

// A zone file's field failure: the message on its own line after the
// header, without the banner.
void FailField(CODTripsResult& result, const std::string& message)
{
    result.computed = false;
    result.error = message;
    result.errorAfterHeader = true;
    result.errorLines = {"", message};
}

void CloseLayer(std::unique_ptr<CFileOutput>& output, CODTripsResult& result)
{
    if (!output)
        return;
    try {
        output->Close();
    } catch (const std::exception& e) {
        result.closeFailures.push_back(output->GetPath() + ": " + e.what());
    }
    output.reset();
}

bool WriteTable(CDbfFile& table, const CODTripsResult& result)
{
    const CODZones& origins = result.originZones;
    const CODZones& dests = result.destZones;
    long long w = 0;
    for (int i = 0; i < result.table.nO; ++i) {
        for (int j = 0; j < result.table.nD; ++j, ++w) {
            const int record = static_cast<int>(w);
            const auto oi = static_cast<std::size_t>(i), dj = static_cast<std::size_t>(j);
            if (!table.WriteText(record, 0, origins.ids[oi]) || !table.WriteText(record, 1, dests.ids[dj])
                || !table.WriteDouble(record, 2, origins.x[oi]) || !table.WriteDouble(record, 3, origins.y[oi])
                || !table.WriteDouble(record, 4, dests.x[dj]) || !table.WriteDouble(record, 5, dests.y[dj])
                || !table.WriteInt(record, 6, result.table.At(i, j)))
                return false;
        }
    }
    return true;
}

// The heading of the report and of a window: the title, the labelled rows,
// the start time and the column heads after `indent` blanks.
void Heading(CReportWriter& report, const CRoutineInputs& inputs,
    const std::vector<std::pair<const char*, std::string>>& rows, std::size_t indent)
{
    CReportWriter styled = report.WithStyle(kStyle);
    report.Line("%s", kTitle);
    report.Rule(74);
    report.Blank();
    for (const auto& [label, value] : rows)
        report.Line("%s%s", styled.Label(label).c_str(), value.c_str());
    styled.StartTimeAt(inputs.startTime);
    report.Blank();
    report.Blank();
    report.Line("%s", (std::string(indent, ' ') + " Origin           " + " Destination      " + " Frequency").c_str());
    report.Line("%s", (std::string(indent, ' ') + " ID             " + "   ID    ").c_str());
}

// A ranked pair's line: `lead` blanks, the origin and destination IDs and
// the trips, `gap` blanks before the trips and `trail` after them.
void PairLine(CReportWriter& report, const CODTripsResult& result, const ODRankedPair& pair, std::size_t lead,
    std::size_t gap, std::size_t trail)
{
    report.Line("%s",
        (std::string(lead, ' ') + Format(" %12s", result.OriginId(pair.origin).c_str()) + std::string(5, ' ')
            + Format(" %12s", result.DestinationId(pair.destination).c_str()) + std::string(gap, ' ')
            + Format(" %12d", pair.trips) + std::string(trail, ' '))
            .c_str());
}

void ReportODTrips(
    CReportWriter& report, const CRoutineInputs& inputs, const CODTripsSettings& s, const CODTripsResult& result)
{
    const bool failed = !result.error.empty();
    if (failed && !result.errorAfterHeader) {
        for (const std::string& line : result.errorLines)
            report.Line("%s", line.c_str());
        return;
    }
    Heading(report, inputs, {{"Origin file", s.originZoneFile}, {"Destination file", s.destZoneFile}}, 14);
    if (failed) {
        for (const std::string& line : result.errorLines)
            report.Line("%s", line.c_str());
        return;
    }
    if (result.computed) {
        report.Line("%s", std::string(12, ' ').c_str());
        const std::size_t shown = std::min(result.ranked.size(), static_cast<std::size_t>(kODTripsShownRows));
        for (std::size_t c = 0; c < shown; ++c) {
            const ODRankedPair& pair = result.ranked[c];
            if (pair.trips < 1)
                continue;
            PairLine(report, result, pair, 7, 1, 0);
        }
        if (!result.layerError.empty()) {
            report.Blank();
            report.Line("    Unable to save to file! %s", result.layerError.c_str());
            ReportLayerFailure(result.layerError);
        }
    }
    report.Blank();
    report.WithStyle(kStyle).EndTime();
    for (const std::string& failure : result.closeFailures)
        ReportLayerFailure(failure);
}

// The ranked pairs from the row (from 1) under the trip data's measurement.
void ODTripsWindow(CReportWriter& report, const CRoutineInputs& inputs, const CODTripsSettings&,
    const CODTripsResult& result, int firstRow, std::time_t, const std::vector<std::string>&)
{
    Heading(report, inputs, {{"Measurement type", result.measurementType}}, 11);
    const long long n = result.trips;
    for (long long p = std::max(firstRow, 1) - 1;
         p < firstRow - 1 + kODTripsShownRows && p < n && p < static_cast<long long>(result.ranked.size()); ++p) {
        const ODRankedPair& pair = result.ranked[static_cast<std::size_t>(p)];
        if (pair.trips < 1)
            continue;
        PairLine(report, result, pair, 12, 5, 5);
    }
}

// Rows saved from the page: the within-file distance matrix of the primary
// data set, in miles.
void SavedMatrixRows(CTextFile& file, const CRoutineInputs& inputs, const CODTripsSettings&, const CODTripsResult&,
    int firstRow, int lastRow, const std::vector<std::string>&)
{
    const CDistanceMatrixResult matrix
        = DistanceMatrixOf(DistanceMatrixKind::Within, &inputs.data, &inputs.data, CDistanceMatrixSettings {});
    file.WriteString(DistanceMatrixSavedText(matrix, firstRow, lastRow));
}

// The slider runs over the ranked list once it is made; otherwise the
// report stays.
int ODTripsRows(const CODTripsResult& result)
{
    return result.computed ? kODTripsSliderRows : -1;
}
} // namespace

CODTripsResult ObservedODTrips(
    const CRoutineInputs& inputs, const CODTripsSettings& s, CExecutor& executor, CProgress& progress)
{
    CODTripsResult result;
    const std::unique_ptr<CPointSet> tripSet = BuildTripSet(s);
    if (!tripSet) {
        Fail(result, kNoTripData, false, false);
        return result;
    }
    result.measurementType = tripSet->GetDistanceTypeName();
    // The zone files and ID columns.
    if (s.originZoneFile.empty() || s.destZoneFile.empty() || s.originIdColumn.empty() || s.destIdColumn.empty()) {
        Fail(result, "An ID variable must be selected.", false, false);
        return result;
    }
    result.makesOutputs = true;

    // The case and the zones of both sides.
    const int zoneCase = ZoneCase(s.originFileText, s.destFileText);
    result.zoneCase = zoneCase;
    const CPointSet* originSet = (zoneCase == 1 || zoneCase == 2) ? &inputs.data : inputs.secondData;
    const CPointSet* destSet = (zoneCase == 1 || zoneCase == 3) ? &inputs.data : inputs.secondData;
    result.sameSet = zoneCase == 1 || zoneCase == 4;
    CODZones origins = ZonesOfSet(originSet);
    CODZones dests = ZonesOfSet(destSet);
    const CODTripData trips = TripsOfSet(*tripSet);
    const int n = trips.Count(), nO = origins.Count(), nD = dests.Count();
    result.trips = n;
    result.origins = nO;
    result.destinations = nD;
    // Nothing to count: the header and an empty table.
    if (n == 0 || nO == 0 || nD == 0)
        return result;
    // Zones skipped on reading would take their neighbours' IDs.
    for (const std::string& problem : {SkippedZonesProblem(*originSet, s.originZoneFile, "origin"),
             SkippedZonesProblem(*destSet, s.destZoneFile, "destination")})
        if (!problem.empty()) {
            Fail(result, problem, true, true);
            return result;
        }

    // The IDs of both sides.
    for (int side = 0; side < 2; ++side) {
        const bool origin = side == 0;
        const CZoneIdRead read = ReadZoneIds(
            origin ? s.originZoneFile : s.destZoneFile, origin ? s.originIdColumn : s.destIdColumn, origin ? nO : nD);
        switch (read.outcome) {
        case CZoneIdRead::Read:
            (origin ? origins : dests).ids = read.ids;
            break;
        case CZoneIdRead::TooFewRecords:
            Fail(result, origin ? OriginMismatchText(zoneCase) : DestinationMismatchText(zoneCase), true, true);
            return result;
        case CZoneIdRead::NoField:
            FailField(result, kFieldMissing);
            return result;
        case CZoneIdRead::CannotOpen:
            FailField(result,
                std::string("Error: The zone file cannot be opened as a dBase table: ")
                    + (origin ? s.originZoneFile : s.destZoneFile)
                    + (read.reason.empty() ? std::string() : " (" + read.reason + ")"));
            return result;
        }
        // The duplicate origins are found before the destinations are read.
        if (origin) {
            const std::string check = CheckZoneIds(origins.ids, {});
            if (!check.empty()) {
                Fail(result, check, true, true);
                return result;
            }
        }
    }
    // The destinations against themselves and the origins.
    if (const std::string check = CheckZoneIds(origins.ids, dests.ids); !check.empty()) {
        Fail(result, check, true, true);
        return result;
    }

    // The nearest zones of every trip: the bar goes to 10 with a table to
    // write after them, else to 100.
    const int P = WantsTable(s) ? 10 : 100;
    CPercentProgress percent(progress);
    auto stepped = [&](int done) {
        percent.To(static_cast<int>(static_cast<long long>(done) * P / n));
        return !percent.IsStopped();
    };
    const std::vector<int> originZone
        = NearestZones(trips.originX, trips.originY, origins, trips.distance, trips.euclidean, executor, stepped);
    if (progress.IsStopped())
        return result;
    const std::vector<int> destZone
        = NearestZones(trips.destX, trips.destY, dests, trips.distance, trips.euclidean, executor, stepped);
    if (progress.IsStopped())
        return result;
    result.table = CountTrips(originZone, destZone, nO, nD);
    result.table.trips.shrink_to_fit();
    result.ranked = RankPairs(result.table, n);
    result.originZones = std::move(origins);
    result.destZones = std::move(dests);
    result.computed = true;
    return result;
}

void WriteObservedODTrips(const CRoutineInputs& inputs, const CODTripsSettings& s, CODTripsResult& result)
{
    if (!result.makesOutputs)
        return;
    // The observed trip table, made before anything is counted into it.
    std::unique_ptr<CDbfFile> table;
    if (WantsTable(s)) {
        table = std::make_unique<CDbfFile>();
        const std::string path = PrefixFileName(s.tableOutput.fileName, "OBSERVED");
        std::string reason;
        bool made = CreateTableAside(*table, path, reason);
        if (made
            && !(table->AddField("ORIGIN", CDbfFile::FIELD_TEXT, 30, 0)
                && table->AddField("DEST", CDbfFile::FIELD_TEXT, 30, 0)
                && table->AddField("ORIGINX", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table->AddField("ORIGINY", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table->AddField("DESTX", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table->AddField("DESTY", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table->AddField("FREQ", CDbfFile::FIELD_INTEGER, 12, 0)))
            made = FinishTableAside(*table, false, reason);
        if (!made) {
            Fail(result, kFileInUse, false, false, {path + (reason.empty() ? std::string() : ": " + reason)});
            return;
        }
        result.tablePath = table->GetFilePath();
    }
    // The layers. A failure from here on closes the table; the run has
    // failed, so the table held aside is dropped and an earlier one stays.
    std::unique_ptr<CFileOutput> links, points;
    try {
        links = CreateLayerOutput(inputs.context, s.linksOutput, "ODT");
        if (s.pointsOutput.code != 0)
            points = CreateLayerOutput(inputs.context, s.pointsOutput, "ODTPoints");
    } catch (const std::exception& e) {
        // The layer is not there: the session learns it; the run fails.
        NoteWriteFailure();
        if (table)
            table->Close();
        Fail(result, std::string("Unable to save to file! ") + e.what(), false, false);
        return;
    }
    if (!result.error.empty()) {
        // The run has failed: the table held aside is dropped.
        if (table)
            table->Close();
        return;
    }
    auto finish = [&] {
        CloseLayer(links, result);
        std::string reason;
        if (table && !FinishTableAside(*table, true, reason)) {
            result.tablePath.clear();
            Fail(result, kFileInUse + (reason.empty() ? std::string() : std::string(" ") + reason), true, false);
        }
        CloseLayer(points, result);
    };
    if (!result.computed) {
        finish();
        return;
    }
    if (table && !WriteTable(*table, result)) {
        std::string reason;
        FinishTableAside(*table, false, reason);
        result.tablePath.clear();
        Fail(result, kFileInUse + (reason.empty() ? std::string() : std::string(" ") + reason), true, false);
        return;
    }
    const CODZones& origins = result.originZones;
    const CODZones& dests = result.destZones;
    // The intra-zonal points.
    if (points) {
        try {
            for (const auto& [i, j] : IntraZonalPairs(origins, dests, result.sameSet)) {
                const auto oi = static_cast<std::size_t>(i);
                CPointShape point("", origins.x[oi], origins.y[oi]);
                if (point.WriteWithRecord(*points, origins.ids[oi], origins.ids[oi], result.table.At(i, j), 0.0))
                    ++result.pointsWritten;
            }
        } catch (const std::exception& e) {
            result.layerError = points->GetPath() + ": " + e.what();
            points.reset();
        }
    }
    // The busiest pairs with trips, at most "Save top links:" of them.
    const long long L = s.linkNum;
    for (std::size_t c = 0; links && static_cast<long long>(c) < L && c < result.ranked.size(); ++c) {
        const ODRankedPair& pair = result.ranked[c];
        if (pair.trips < 1)
            continue;
        try {
            const auto oi = static_cast<std::size_t>(pair.origin), dj = static_cast<std::size_t>(pair.destination);
            const double xs[2] = {origins.x[oi], dests.x[dj]};
            const double ys[2] = {origins.y[oi], dests.y[dj]};
            CAttributedShape line("", xs, ys, 2);
            if (line.Write(*links, origins.ids[oi], dests.ids[dj], pair.trips, 0.0, false))
                ++result.linesWritten;
        } catch (const std::exception& e) {
            result.layerError = links->GetPath() + ": " + e.what();
            links.reset();
        }
    }
    finish();
}

namespace {
CRoutineView ODTripsView(const CRoutineInputs& inputs, const CODTripsSettings& settings, const CODTripsResult& result)
{
    CRoutineView view = ReportView<&ReportODTrips>(inputs, settings, result);
    view.failed = !result.error.empty();
    ShowRowsIn(view, inputs, settings, result, ODTripsRows(result), &ODTripsWindow, &SavedMatrixRows);
    return view;
}
} // namespace

const CRoutineDefinition<CODTripsSettings, CODTripsResult> kODTripsRoutine {.shortName = "ODT",
    .longName = "Calculate origin-destination trips",
    .statistic = &ObservedODTrips,
    .view = &ODTripsView,
    .outputs = OutputsOf<&WriteObservedODTrips>,
    .outputsNoted = true,
    .matrixPage = true,
    .reportIsFirstWindow = true};

std::vector<CRoutineRow> ODTripsRows()
{
    return {SwitchRow(21, RoutineOf("CCalcOriginDestinTripNum", kODTripsRoutine), &CODTripsSettings::calcTripNum)};
}
