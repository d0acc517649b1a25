#include "routines/traveldemand/CalcOriginDestinTripNum.h"

#include <algorithm>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/InputFileSet.h"
#include "data/geometry/ResultShape.h"
#include "platform/Executor.h"
#include "routines/common/ReportLines.h"
#include "routines/common/RoutineOf.h"
#include "routines/traveldemand/GravityZones.h"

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
} // namespace

CCalcOriginDestinTripNum::CCalcOriginDestinTripNum(const CODTripsSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

CCalcOriginDestinTripNum::~CCalcOriginDestinTripNum() = default;

void CCalcOriginDestinTripNum::GetName(std::string& shortName, std::string& longName)
{
    shortName = "ODT";
    longName = "Calculate origin-destination trips";
}

void CCalcOriginDestinTripNum::Calculate()
{
    CResultPageLink* page = GetResultPage();
    if (page) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, kSliderRows, 1, 2);
    }
    ShowRows(0, page);
    RecordEndTime();
}

bool CCalcOriginDestinTripNum::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        ShowRows(0, GetResultPage());
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

std::unique_ptr<CPointSet> CCalcOriginDestinTripNum::BuildTripSet()
{
    // Direct distance, whatever the run measures with.
    if (!AllTripVariables(m_settings.tripFiles))
        return nullptr;
    try {
        CMultiFileSource source(m_settings.tripFiles, CoordinateCodeOf(m_settings.tripCoordinateIndex), DISTANCE_DIRECT,
                                m_settings.tripUnitIndex, TIME_DAYS);
        return std::make_unique<CPointSet>(source);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void CCalcOriginDestinTripNum::ShowRows(int, CResultPageLink* page)
{
    if (page != GetResultPage())
        return;
    std::unique_ptr<CPointSet> tripSet = BuildTripSet();
    if (!tripSet) {
        m_result.error = kNoTripData;
        ReportFailure(kNoTripData);
        return;
    }
    int firstRow = 1, firstColumn = 1;
    if (page)
        page->GetRowWindow(firstRow, firstColumn);
    ClearOutput();
    if (!m_ranked.empty())
        Redisplay(*tripSet, firstRow);
    else
        Compute(*tripSet);
}

void CCalcOriginDestinTripNum::ReportFailure(const std::string& message, bool blank)
{
    if (blank)
        AddLine("");
    AddLine(ErrorBannerText());
    AddLine(message);
    Flush();
}

void CCalcOriginDestinTripNum::ReportFieldFailure(const std::string& message)
{
    m_result.error = message;
    AddLine("");
    AddLine(message);
    Flush();
}

bool CCalcOriginDestinTripNum::Stopping(int percent)
{
    SetProgress(percent);
    return IsStopRequested();
}

void CCalcOriginDestinTripNum::Compute(CPointSet& tripSet)
{
    m_result = CODTripsResult();
    const CODTripsSettings& s = m_settings;
    // C1: the zone files and ID columns.
    if (s.originZoneFile.empty() || s.destZoneFile.empty() || s.originIdColumn.empty() || s.destIdColumn.empty()) {
        m_result.error = "An ID variable must be selected.";
        ReportFailure(m_result.error);
        return;
    }
    // C2: the observed trip table.
    std::unique_ptr<CDbfFile> table;
    if (s.tableOutput.code != 0 && !s.tableOutput.fileName.empty()) {
        table = std::make_unique<CDbfFile>();
        const std::string path = PrefixFileName(s.tableOutput.fileName, "OBSERVED");
        CFileException error;
        if (!table->Create(path, &error) || !table->AddField("ORIGIN", CDbfFile::FIELD_TEXT, 30, 0) ||
            !table->AddField("DEST", CDbfFile::FIELD_TEXT, 30, 0) ||
            !table->AddField("ORIGINX", CDbfFile::FIELD_DECIMAL, 15, 6) ||
            !table->AddField("ORIGINY", CDbfFile::FIELD_DECIMAL, 15, 6) ||
            !table->AddField("DESTX", CDbfFile::FIELD_DECIMAL, 15, 6) ||
            !table->AddField("DESTY", CDbfFile::FIELD_DECIMAL, 15, 6) ||
            !table->AddField("FREQ", CDbfFile::FIELD_INTEGER, 12, 0)) {
            m_result.error = kFileInUse;
            const std::string reason = table->GetErrorText();
            table->Abandon();
            AddLine(ErrorBannerText());
            AddLine(kFileInUse);
            AddLine(path + (reason.empty() ? std::string() : ": " + reason));
            Flush();
            return;
        }
        m_result.tablePath = table->GetFilePath();
    }
    // An error from here on closes the table; the run has failed, so the
    // table held aside is dropped and an earlier one stays.
    auto fail = [&](const std::string& message, bool blank) {
        m_result.error = message;
        if (table)
            table->Close();
        ReportFailure(message, blank);
    };

    // C3: the case and the layers.
    const int zoneCase = ZoneCase(s.originFileText, s.destFileText);
    m_result.zoneCase = zoneCase;
    const CPointSet* originSet = (zoneCase == 1 || zoneCase == 2) ? GetData() : GetSecondData();
    const CPointSet* destSet = (zoneCase == 1 || zoneCase == 3) ? GetData() : GetSecondData();
    const bool sameSet = zoneCase == 1 || zoneCase == 4;
    std::unique_ptr<CFileOutput> links, points;
    try {
        links = CreateLayerOutput(GetRunContext(), s.linksOutput, "ODT");
        if (s.pointsOutput.code != 0)
            points = CreateLayerOutput(GetRunContext(), s.pointsOutput, "ODTPoints");
    } catch (const std::exception& e) {
        fail(std::string("Unable to save to file! ") + e.what(), false);
        return;
    }

    // C4: the header.
    CReportWriter report(*this, kStyle);
    AddLine(kTitle);
    report.Rule(74);
    report.Blank();
    AddLine(report.Label("Origin file") + s.originZoneFile);
    AddLine(report.Label("Destination file") + s.destZoneFile);
    report.StartTime();
    report.Blank();
    report.Blank();
    AddLine(std::string(14, ' ') + " Origin           " + " Destination      " + " Frequency");
    AddLine(std::string(14, ' ') + " ID             " + "   ID    ");

    CODZones origins = ZonesOfSet(originSet);
    CODZones dests = ZonesOfSet(destSet);
    const CODTripData trips = TripsOfSet(tripSet);
    const int n = trips.Count(), nO = origins.Count(), nD = dests.Count();
    m_result.trips = n;
    m_result.origins = nO;
    m_result.destinations = nD;

    auto closeLayer = [](std::unique_ptr<CFileOutput>& output) {
        if (!output)
            return;
        try {
            output->Close();
        } catch (const std::exception& e) {
            ReportLayerFailure(output->GetPath() + ": " + e.what());
        }
        output.reset();
    };
    auto finish = [&] {
        report.Blank();
        report.EndTime();
        Flush();
        SetProgress(0);
        closeLayer(links);
        if (table)
            table->Close();
        closeLayer(points);
    };

    // C5: nothing to count.
    if (n == 0 || nO == 0 || nD == 0) {
        finish();
        return;
    }
    // Zones skipped on reading would take their neighbours' IDs.
    for (const std::string& problem : {SkippedZonesProblem(*originSet, s.originZoneFile, "origin"),
             SkippedZonesProblem(*destSet, s.destZoneFile, "destination")})
        if (!problem.empty()) {
            fail(problem, true);
            return;
        }

    // C5, C6: the IDs of both sides.
    for (int side = 0; side < 2; ++side) {
        const bool origin = side == 0;
        const CZoneIdRead read = ReadZoneIds(origin ? s.originZoneFile : s.destZoneFile,
                                             origin ? s.originIdColumn : s.destIdColumn, origin ? nO : nD);
        switch (read.outcome) {
        case CZoneIdRead::Read:
            (origin ? origins : dests).ids = read.ids;
            break;
        case CZoneIdRead::TooFewRecords:
            fail(origin ? OriginMismatchText(zoneCase) : DestinationMismatchText(zoneCase), true);
            return;
        case CZoneIdRead::NoField:
            if (table)
                table->Close();
            ReportFieldFailure(kFieldMissing);
            return;
        case CZoneIdRead::CannotOpen:
            if (table)
                table->Close();
            ReportFieldFailure(std::string("Error: The zone file cannot be opened as a dBase table: ") +
                               (origin ? s.originZoneFile : s.destZoneFile) +
                               (read.reason.empty() ? std::string() : " (" + read.reason + ")"));
            return;
        }
        // The duplicate origins are found before the destinations are read.
        if (origin) {
            const std::string check = CheckZoneIds(origins.ids, {});
            if (!check.empty()) {
                fail(check, true);
                return;
            }
        }
    }
    // C6, C7: the destinations against themselves and the origins.
    if (const std::string check = CheckZoneIds(origins.ids, dests.ids); !check.empty()) {
        fail(check, true);
        return;
    }
    m_originIds = origins.ids;
    m_destIds = dests.ids;

    // C9: the nearest zones of every trip.
    const int P = table ? 10 : 100;
    auto progress = [&](int done) { return !Stopping(static_cast<int>(static_cast<long long>(done) * P / n)); };
    CExecutor executor;
    const std::vector<int> originZone
        = NearestZones(trips.originX, trips.originY, origins, trips.distance, trips.euclidean, executor, progress);
    if (IsStopRequested()) {
        if (table)
            table->Abandon();
        return;
    }
    const std::vector<int> destZone = NearestZones(trips.destX, trips.destY, dests, trips.distance, trips.euclidean, executor, progress);
    if (IsStopRequested()) {
        if (table)
            table->Abandon();
        return;
    }
    m_table = CountTrips(originZone, destZone, nO, nD);

    // C11: the observed trip table.
    if (table && !WriteTable(*table, origins, dests, P)) {
        if (IsStopRequested()) {
            table->Abandon();
            return;
        }
        const std::string reason = table->GetErrorText();
        table->Abandon();
        m_result.tablePath.clear();
        fail(kFileInUse + (reason.empty() ? std::string() : std::string(" ") + reason), false);
        return;
    }

    // C12: the intra-zonal points, before the ranking.
    std::string layerError;
    if (points) {
        try {
            for (const auto& [i, j] : IntraZonalPairs(origins, dests, sameSet)) {
                CPointShape point("", origins.x[static_cast<std::size_t>(i)], origins.y[static_cast<std::size_t>(i)]);
                if (point.WriteWithRecord(*points, origins.ids[static_cast<std::size_t>(i)],
                                          origins.ids[static_cast<std::size_t>(i)], m_table.At(i, j), 0.0))
                    ++m_result.pointsWritten;
            }
        } catch (const std::exception& e) {
            layerError = points->GetPath() + ": " + e.what();
            points.reset();
        }
    }

    // C13, C14: the ranking, the report rows, the ranked list and the lines.
    m_ranked = RankPairs(m_table, n);
    AddLine(std::string(12, ' '));
    const long long L = s.linkNum;
    for (std::size_t c = 0; c < m_ranked.size(); ++c) {
        const ODRankedPair& pair = m_ranked[c];
        if (pair.trips < 1)
            continue;
        const std::string& originId = origins.ids[static_cast<std::size_t>(pair.origin)];
        const std::string& destId = dests.ids[static_cast<std::size_t>(pair.destination)];
        if (c < static_cast<std::size_t>(kShownRows))
            AddLine(std::string(7, ' ') + Format(" %12s", originId.c_str()) + std::string(5, ' ') +
                    Format(" %12s", destId.c_str()) + " " + Format(" %12d", pair.trips));
        if (links && static_cast<long long>(c) < L) {
            try {
                const double xs[2] = {origins.x[static_cast<std::size_t>(pair.origin)], dests.x[static_cast<std::size_t>(pair.destination)]};
                const double ys[2] = {origins.y[static_cast<std::size_t>(pair.origin)], dests.y[static_cast<std::size_t>(pair.destination)]};
                CAttributedShape line("", xs, ys, 2);
                if (line.Write(*links, originId, destId, pair.trips, 0.0, false))
                    ++m_result.linesWritten;
            } catch (const std::exception& e) {
                layerError = links->GetPath() + ": " + e.what();
                links.reset();
            }
        }
    }
    m_result.computed = true;
    if (!layerError.empty()) {
        AddLine("");
        Printf("    Unable to save to file! %s", layerError.c_str());
        ReportLayerFailure(layerError);
    }
    // C15, C16.
    m_table.trips.shrink_to_fit();
    finish();
}

bool CCalcOriginDestinTripNum::WriteTable(CDbfFile& table, const CODZones& origins, const CODZones& dests, int progressBase)
{
    const long long total = static_cast<long long>(m_table.nO) * m_table.nD;
    const long long step = total / 90;
    long long w = 0;
    for (int i = 0; i < m_table.nO; ++i) {
        for (int j = 0; j < m_table.nD; ++j, ++w) {
            const int record = static_cast<int>(w);
            if (!table.WriteText(record, 0, origins.ids[static_cast<std::size_t>(i)]) ||
                !table.WriteText(record, 1, dests.ids[static_cast<std::size_t>(j)]) ||
                !table.WriteDouble(record, 2, origins.x[static_cast<std::size_t>(i)]) ||
                !table.WriteDouble(record, 3, origins.y[static_cast<std::size_t>(i)]) ||
                !table.WriteDouble(record, 4, dests.x[static_cast<std::size_t>(j)]) ||
                !table.WriteDouble(record, 5, dests.y[static_cast<std::size_t>(j)]) ||
                !table.WriteInt(record, 6, m_table.At(i, j)))
                return false;
            if (step == 0 || (w + 1) % step == 0)
                if (Stopping(progressBase + static_cast<int>((w + 1) * 90 / total)))
                    return false;
        }
    }
    return true;
}

std::vector<CRoutineClass> ODTripsClasses()
{
    return {RoutineOf<CCalcOriginDestinTripNum, CODTripsSettings>("CCalcOriginDestinTripNum")};
}

std::vector<CRoutineRow> ODTripsRows()
{
    return {SwitchRow(21, "CCalcOriginDestinTripNum", &CODTripsSettings::calcTripNum)};
}

void CCalcOriginDestinTripNum::Redisplay(const CPointSet& tripSet, int firstRow)
{
    CReportWriter report(*this, kStyle);
    AddLine(kTitle);
    report.Rule(74);
    report.Blank();
    AddLine(report.Label("Measurement type") + tripSet.GetDistanceTypeName());
    report.StartTime();
    report.Blank();
    report.Blank();
    AddLine(std::string(11, ' ') + " Origin           " + " Destination      " + " Frequency");
    AddLine(std::string(11, ' ') + " ID             " + "   ID    ");
    const long long n = tripSet.GetCount();
    for (long long p = std::max(firstRow, 1) - 1;
         p < firstRow - 1 + kShownRows && p < n && p < static_cast<long long>(m_ranked.size()); ++p) {
        const ODRankedPair& pair = m_ranked[static_cast<std::size_t>(p)];
        if (pair.trips < 1)
            continue;
        AddLine(std::string(12, ' ') + Format(" %12s", OriginId(pair.origin).c_str()) + std::string(5, ' ') +
                Format(" %12s", DestinationId(pair.destination).c_str()) + std::string(5, ' ') +
                Format(" %12d", pair.trips) + std::string(5, ' '));
    }
    Flush();
}
