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
#include "routines/common/RoutineOf.h"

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
} // namespace

CCalcDrawCrimeTrip::CCalcDrawCrimeTrip(const CCrimeTripSettings& settings, const CRunContext& context) : m_settings(settings)
{
    SetRunContext(context);
}

CCalcDrawCrimeTrip::~CCalcDrawCrimeTrip() = default;

void CCalcDrawCrimeTrip::GetName(std::string& shortName, std::string& longName)
{
    shortName = "DCT";
    longName = "Draw crime trips";
}

void CCalcDrawCrimeTrip::ReadTripIds(const std::string& originFile, const std::string& destFile,
                                     const std::string& originColumn, const std::string& destColumn,
                                     std::vector<std::string>& originIds, std::vector<std::string>& destIds, int& count)
{
    originIds.clear();
    destIds.clear();
    count = 0;
    if (strcasecmp(originFile.c_str(), destFile.c_str()) == 0) {
        CDbfFile table;
        if (IsNone(originFile) || !table.Open(originFile, true))
            return;
        if ((!IsNone(originColumn) && !ReadColumn(table, originColumn, originIds)) ||
            (!IsNone(destColumn) && !ReadColumn(table, destColumn, destIds)))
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
        if (!table.Open(destFile, true) || table.GetRecordCount() != originCount || !ReadColumn(table, destColumn, destIds)) {
            originIds.clear();
            destIds.clear();
            return;
        }
    }
    count = originCount;
}

void CCalcDrawCrimeTrip::Fail(const std::string& message)
{
    m_result.error = message;
    AddLine(ErrorBannerText());
    AddLine(message);
    Flush();
}

void CCalcDrawCrimeTrip::Calculate()
{
    const CCrimeTripSettings& s = m_settings;
    m_result = CDrawCrimeTripResult();
    ClearOutput();
    SetProgress(0);
    AddLine("");
    AddLine("    Draw crime trips :");
    CReportWriter(*this).Rule(53, '-', "    ");
    AddTimeLine(CReportWriter(*this, TimeLineStyle(28, "   ", "    ")).Label("Start time"));
    AddLine("");

    // The pairs in the dialog's coordinate system and unit.
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    const int code = s.coordinateIndex >= 0 && s.coordinateIndex < 3 ? kCodes[s.coordinateIndex] : 3;
    std::unique_ptr<CPointSet> set;
    std::string readError;
    if (s.pairs.GetFileCount() > 0) {
        try {
            CMultiFileSource source(s.pairs, code, DISTANCE_DIRECT, s.unitIndex, GetRunContext().timeUnit);
            set = std::make_unique<CPointSet>(source);
        } catch (const std::exception& e) {
            readError = e.what();
            set.reset();
        }
    }
    if (!set) {
        Fail("No data file selected. Please select one.");
        if (!readError.empty()) {
            AddLine(readError);
            Flush();
        }
        return;
    }
    const int n = set->GetCount();
    m_result.pairs = n;
    AddCountLine(*this, Format("    Number of trips.............:   %d", n), set.get());

    std::vector<std::string> originIds, destIds;
    if (!NotChosen(s.originIdFile) && !NotChosen(s.originIdColumn) && !NotChosen(s.destIdFile) &&
        !NotChosen(s.destIdColumn)) {
        int count = 0;
        ReadTripIds(TrimWhitespace(s.originIdFile), TrimWhitespace(s.destIdFile), TrimWhitespace(s.originIdColumn),
                    TrimWhitespace(s.destIdColumn), originIds, destIds, count);
        m_result.idCount = count;
        if (count < n || static_cast<int>(originIds.size()) < n || static_cast<int>(destIds.size()) < n) {
            Fail("Number mismatch.");
            return;
        }
    }
    // Without chosen IDs both ends stay unnamed.
    originIds.resize(static_cast<std::size_t>(n));
    destIds.resize(static_cast<std::size_t>(n));

    std::string layerError;
    try {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(GetRunContext(), s.output, "DRAW")) {
            const int step = n / 100;
            for (int i = 0; i < n; ++i) {
                const CDataPoint* p = set->GetPoint(i);
                // The destination rides in the point's further values.
                const double xs[2] = {p->x, p->weight};
                const double ys[2] = {p->y, p->intensity};
                CAttributedShape line("", xs, ys, 2);
                if (line.Write(*layer, originIds[static_cast<std::size_t>(i)], destIds[static_cast<std::size_t>(i)], 0.0,
                               0.0, false))
                    ++m_result.linesWritten;
                if (step == 0 || (i + 1) % step == 0)
                    SetProgress(static_cast<int>((i + 1) * (100.0 / n)));
            }
            layer->Close();
            m_result.layerWritten = true;
        }
    } catch (const std::exception& e) {
        layerError = s.output.fileName + ": " + e.what();
    }
    if (!layerError.empty()) {
        m_result.error = layerError;
        AddLine(layerError);
        ReportLayerFailure(layerError);
    }
    SetProgress(0);
    RecordEndTime();
    if (const std::optional<std::time_t> end = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26, " ", "    ")).Label("End time"), *end);
    Flush();
}

std::vector<CRoutineClass> DrawCrimeTripClasses()
{
    return {RoutineOf<CCalcDrawCrimeTrip>("CCalcDrawCrimeTrip", &CCrimeTripSource::crimeTrips)};
}
