#include "routines/interpolation/CalcBayJtc.h"

#include <algorithm>

#include "app/calc/ResultPageLink.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "platform/StringTrim.h"
#include "platform/TextFile.h"
#include "data/UnitNames.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "routines/common/DecayFunction.h"

CCalcBayJtc::CCalcBayJtc(const CBayesianJtcSettings& settings) : m_settings(settings) {}

CCalcBayJtc::~CCalcBayJtc() = default;

void CCalcBayJtc::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Bayesian Jtc";
    longName = "Bayesian Journey To Crime";
}

void CCalcBayJtc::Cleanup()
{
    m_function.reset();
    m_calibration.reset();
    m_trips = CBayesTripTable();
    CCalcThreadRow::Cleanup();
}

void CCalcBayJtc::OnInit()
{
    m_ready = SetUp();
    CCalcThreadRow::OnInit();
}

bool CCalcBayJtc::SetUp()
{
    const CBayesianJtcSettings& s = m_settings;
    CBayesReportHeader& h = m_header;
    h.functionName = "Unknown";
    const std::string idFile = TrimWhitespace(s.offenderIdFile), idColumn = TrimWhitespace(s.offenderIdColumn);
    if (idFile.empty()) {
        h.error = "Calibration file is not selected!";
        return false;
    }
    auto isNone = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text == "<none>";
    };
    if (isNone(idFile) || isNone(idColumn) || idColumn.empty()) {
        h.error = "FromNode ID and ToNode ID must be defined!";
        return false;
    }
    const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
    if (!grid || grid->GetCount() == 0) {
        h.error = "This routine requires a reference file to be defined.";
        return false;
    }
    // The offender IDs, one per record.
    std::vector<std::string> ids;
    {
        CDbfFile table;
        if (!table.Open(idFile, true)) {
            h.error = "The offender ID file '" + idFile + "' cannot be read: " + table.GetErrorText();
            return false;
        }
        const int field = table.FindField(idColumn);
        if (field < 0) {
            h.error = "The offender ID file '" + idFile + "' has no column '" + idColumn + "'.";
            return false;
        }
        for (int r = 0; r < table.GetRecordCount(); ++r)
            ids.push_back(TrimWhitespace(table.ReadText(r, field)));
    }
    // The calibration set in the coordinate system and unit of its dialog.
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    const int code = s.offenderCoordinateIndex >= 0 && s.offenderCoordinateIndex < 3 ? kCodes[s.offenderCoordinateIndex] : 3;
    try {
        CMultiFileSource source(s.offenders, code, grid->GetDistanceType(), s.offenderUnitIndex, grid->GetTimeUnit());
        m_calibration = std::make_unique<CPointSet>(source);
    } catch (const std::exception& e) {
        h.error = std::string("The calibration file cannot be read: ") + e.what();
        return false;
    }
    const CPointSet& set = *m_calibration;
    if (set.GetCount() == 0) {
        h.error = "The calibration file holds no incidents.";
        return false;
    }
    if (static_cast<int>(ids.size()) != set.GetCount()) {
        h.error = Format("The offender ID file '%s' holds %d records, the calibration file %d incidents; an ID "
                         "belongs to each incident.",
                         idFile.c_str(), static_cast<int>(ids.size()), set.GetCount());
        return false;
    }
    // The grid, trip and filter points are in the coordinates and unit of
    // the main dialog: the calibration set has to be as well.
    if (set.GetCoordinateCode() != grid->GetCoordinateCode() || set.GetDataUnit() != grid->GetDataUnit()) {
        h.error = "The calibration file's coordinate system or data unit differs from that of the data setup pages.";
        return false;
    }
    m_function = MakeBayesDecayFunction(s, &set, h.functionName, h.error);
    if (!m_function)
        return false;
    if (!m_function->Initialize()) {
        h.error = m_function->GetError();
        MessagePrintf("Irrecoverable error: %s", h.error.c_str());
        m_function.reset();
        return false;
    }
    std::vector<double> x, y, ox, oy;
    for (const CDataPoint& p : set.Points()) {
        x.push_back(p.x);
        y.push_back(p.y);
        ox.push_back(p.weight);
        oy.push_back(p.intensity);
    }
    m_offenders = GroupBayesOffenders(x, y, ox, oy, ids);
    const int unit = std::clamp(s.offenderOutputUnit, 0, 4);
    try {
        m_outputFactor = set.GetUnitFactor(unit);
    } catch (const std::exception& e) {
        h.error = e.what();
        return false;
    }
    m_grid = grid;
    h.cells = grid->GetCount();
    h.measurementType = GetData() ? GetData()->GetDistanceTypeName() : set.GetDistanceTypeName();
    h.outputUnit = MeasureUnitName(unit, true);
    h.offenders = m_offenders.Count();
    return true;
}

void CCalcBayJtc::StartPass()
{
    // The phases run on this thread once the pass has ended; no rows wait.
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

void CCalcBayJtc::ComputeStatistic()
{
    if (!m_ready)
        return;
    const CBayesianJtcSettings& s = m_settings;
    std::string message;
    const CBayesTripColumns columns{s.originIdName, s.originXName, s.originYName, s.destXName, s.destYName, s.tripsName};
    if (!ReadBayesTrips(s.tripFile, columns, m_trips, message)) {
        m_stopLines = {message};
        return;
    }
    // Filter 2 counts only with filter 1.
    const int filters = s.filter[0].on ? (s.filter[1].on ? 2 : 1) : 0;
    for (int which = 0; which < filters; ++which) {
        const CBayJtcFilter& f = s.filter[which];
        if (!ReadBayesFilter(which, f.fileName, f.xName, f.yName, f.intensityName, m_filter[which], message)) {
            m_stopLines = {message};
            return;
        }
    }
    const CBayesGrid grid = CBayesGrid::From(*m_grid);
    CDiagnosticsInput in;
    in.grid = &grid;
    in.function = m_function.get();
    in.offenders = &m_offenders;
    in.trips = &m_trips;
    in.distance = m_calibration->GetDistanceFunc();
    in.outputFactor = m_outputFactor;
    in.workers = m_settings.threads;
    for (int which = 0; which < filters; ++which)
        in.filter[which] = &m_filter[which];
    m_result = ComputeBayesDiagnostics(in, [&](int phase) { AddTimeLine(BayesPhaseLabel(*this, phase)); });
    m_done = true;
}

int CCalcBayJtc::RowCount()
{
    return m_offenders.Count();
}

int CCalcBayJtc::HeaderLines(std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    BayesDisplayHeader(m_header, lines);
    return static_cast<int>(lines.size() - before);
}

int CCalcBayJtc::WindowHeaderLines(std::vector<std::string>&, int, int)
{
    return 0;
}

void CCalcBayJtc::FormatRow(std::string& text, int)
{
    text.clear();
}

void CCalcBayJtc::FormatFileRow(std::string& text, int)
{
    text.clear();
}

void CCalcBayJtc::OnShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage())
        return;
    ClearOutput();
    std::vector<std::string> lines;
    BayesDisplayHeader(m_header, lines);
    for (const std::string& line : lines)
        AddLine(line);
    if (!m_header.error.empty()) {
        Flush();
        return;
    }
    if (!ShowBayesRunState(*this, m_stopLines, m_done))
        return;
    AddLine("");
    AddLine("");
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    const int count = m_offenders.Count();
    const int first = std::clamp(firstRow - 1, 0, std::max(count - 1, 0));
    const int last = std::min(first + kWindowOffenders, count);
    lines.clear();
    BayesDisplayBody(m_result, m_offenders.ids, first, last, lines);
    for (const std::string& line : lines)
        AddLine(line);
    Flush();
}

void CCalcBayJtc::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return;
    if (!GetEndTime() || !m_done || !request->file) {
        DiscardSaveRowsRequest(std::move(request));
        return;
    }
    const int count = m_offenders.Count();
    const int last = std::min(request->lastRow >= 1 ? request->lastRow : count, count);
    const int first = std::min(request->firstRow >= 1 ? request->firstRow - 1 : 0, last);
    request->file->WriteString(BayesFileReport(m_header, m_result, m_offenders.ids, first, last));
    request->file->Finish();
    request->replacement.Commit();
}
