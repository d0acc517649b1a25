#include "routines/traveldemand/CalcCompareODTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/calc/GraphData.h"
#include "app/calc/ResultPageLink.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/common/ReportLines.h"
#include "routines/common/RoutineOf.h"
#include "routines/traveldemand/GravityZones.h"

namespace {
// The records of an opened dBase table read straight from its file, a block
// at a time, into one buffer: a pass allocates nothing per record.
class CTableRecords {
public:
    ~CTableRecords()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // The table's layout from its header; false when the file cannot be read.
    bool Open(const std::string& path, int records)
    {
        m_file = std::fopen(path.c_str(), "rb");
        unsigned char header[12];
        if (!m_file || std::fread(header, 1, sizeof header, m_file) != sizeof header)
            return false;
        m_headerLength = header[8] | (header[9] << 8);
        m_recordLength = header[10] | (header[11] << 8);
        m_records = records;
        return m_recordLength > 0;
    }
    // From the first record again.
    bool Rewind()
    {
        m_next = m_inBuffer = m_at = 0;
        return m_file && std::fseek(m_file, m_headerLength, SEEK_SET) == 0;
    }
    // The next record, or none at the end (or when the file ends early).
    const char* Next()
    {
        if (m_next >= m_records)
            return nullptr;
        if (m_at >= m_inBuffer) {
            const int wanted = std::min(kBlock, m_records - m_next);
            m_buffer.resize(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(m_recordLength));
            const std::size_t got = std::fread(m_buffer.data(), static_cast<std::size_t>(m_recordLength),
                                               static_cast<std::size_t>(wanted), m_file);
            if (got == 0)
                return nullptr;
            m_inBuffer = static_cast<int>(got);
            m_at = 0;
        }
        ++m_next;
        return m_buffer.data() + static_cast<std::size_t>(m_at++) * static_cast<std::size_t>(m_recordLength);
    }

private:
    static constexpr int kBlock = 4096;
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    int m_headerLength = 0, m_recordLength = 0, m_records = 0;
    int m_next = 0, m_inBuffer = 0, m_at = 0;
};

// A field of the record layout.
struct CRawField {
    int offset = 0;
    int width = 0;
    bool numeric = false;
    bool whole = false; // numeric without decimals: truncated toward zero
};

// The number of a field; false for a blank or unreadable one (missing).
bool ReadNumber(const char* record, const CRawField& f, double& value)
{
    if (!CDbfFile::ParseNumber(record + f.offset, static_cast<std::size_t>(f.width), value))
        return false;
    if (f.numeric && f.whole)
        value = std::trunc(value);
    return true;
}

// The text of a field with white space removed at both ends, into a kept
// string.
void ReadId(const char* record, const CRawField& f, std::string& out)
{
    const char* p = record + f.offset;
    const char* end = p + f.width;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\r' || c == '\n'; };
    while (p < end && blank(*p))
        ++p;
    while (end > p && blank(end[-1]))
        --end;
    out.assign(p, end);
}

const char* const kUnitNames[5] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"};
// The report lists at most this many bins of constant width.
constexpr int kListedBins = 100;
} // namespace

// One trip table as a pass reads it.
struct CCalcCompareODTrip::TableSide {
    const char* label = "";    // "Observed" or "Predicted"
    std::string file;
    const std::string* names = nullptr; // the seven field names
    CDbfFile table;
    int fields[TRIPFIELD_COUNT] = {};
    CRawField raw[TRIPFIELD_COUNT];
    CTableRecords reader;
    int records = 0;
    CTripLengths* lengths = nullptr;
    std::vector<CTripLink>* links = nullptr;
    double total = 0.0, intra = 0.0;
    int skipped = 0;
};

CCalcCompareODTrip::CCalcCompareODTrip(const CCompareTripsSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

CCalcCompareODTrip::~CCalcCompareODTrip() = default;

void CCalcCompareODTrip::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CompareTrips";
    longName = "Compare observed and predicted origin-destination Trips";
}

void CCalcCompareODTrip::Cleanup()
{
    m_observed = CTripLengths();
    m_predicted = CTripLengths();
    m_observedLinks.clear();
    m_observedLinks.shrink_to_fit();
    m_predictedLinks.clear();
    m_predictedLinks.shrink_to_fit();
    CCalcThread::Cleanup();
}

CResultPagePtr CCalcCompareODTrip::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph", "", "", ""});
}

void CCalcCompareODTrip::OnInit()
{
    CCalcThread::OnInit();
    const CCompareTripsSettings& s = m_settings;
    m_observedName = TrimWhitespace(s.observedFile);
    m_predictedName = TrimWhitespace(s.predictedFile);
    const CPointSet* primary = GetData();
    const int dataUnit = primary ? primary->GetDataUnit() : GetRunContext().dataUnit;
    const int coordinates = primary ? primary->GetCoordinateCode() : GetRunContext().coordinateType;
    m_spherical = coordinates == COORD_SPHERICAL;
    const int u = s.distanceUnit;
    m_unitName = u >= 0 && u < 5 ? kUnitNames[u] : "Unknown";
    auto factor = [dataUnit](int unit) {
        // A unit outside the list counts as miles (the lists offer no other).
        return DistanceUnitFactor(dataUnit, unit >= 0 && unit < 5 ? unit : 0);
    };
    m_unitFactor = factor(u);
    m_metreFactor = DistanceUnitFactor(DATA_METRES, u >= 0 && u < 5 ? u : 0);
    m_widthFactor = factor(s.binWidthUnit) / m_unitFactor;
    m_externalLength = s.externalImpedance * factor(s.externalImpedanceUnit) / m_unitFactor;
}

double CCalcCompareODTrip::Length(const std::string& origin, double ox, double oy, double dx, double dy) const
{
    if (IsExternalZone(origin))
        return m_externalLength;
    if (m_spherical)
        return GreatCircleLength(ox, oy, dx, dy) / m_metreFactor;
    return std::sqrt((dx - ox) * (dx - ox) + (dy - oy) * (dy - oy)) / m_unitFactor;
}

void CCalcCompareODTrip::End(const std::string& line)
{
    m_result.error = line;
    AddLine(line);
    Flush();
}

bool CCalcCompareODTrip::OpenSide(TableSide& side)
{
    if (!side.table.Open(side.file, true)) {
        const std::string reason = side.table.GetErrorText();
        End(Format("ERROR: %s orgin-destination trips file cannot be opened: %s%s", side.label, side.file.c_str(),
                   reason.empty() ? "." : (" (" + reason + ").").c_str()));
        return false;
    }
    side.records = side.table.GetRecordCount();
    if (side.records <= 0) {
        End(Format("ERROR: %s orgin-destination trips file is empty.", side.label));
        return false;
    }
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        side.fields[k] = side.table.FindField(side.names[k]);
        if (side.fields[k] < 0) {
            End(Format("ERROR: Field %s is not in %s.", side.names[k].c_str(), side.file.c_str()));
            return false;
        }
    }
    // The fields' places in a record (after its deletion flag).
    std::vector<int> offsets;
    int offset = 1;
    for (int f = 0; f < side.table.GetFieldCount(); ++f) {
        std::string name;
        int width = 0, decimals = 0;
        side.table.GetFieldInfo(f, name, width, decimals);
        offsets.push_back(offset);
        offset += width;
    }
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        const int f = side.fields[k];
        std::string name;
        int width = 0, decimals = 0;
        side.table.GetFieldInfo(f, name, width, decimals);
        const char type = side.table.GetFieldType(f);
        side.raw[k] = CRawField {offsets[static_cast<std::size_t>(f)], width, type == 'N' || type == 'F' || type == 'D',
                                 decimals == 0};
    }
    if (!side.reader.Open(side.file, side.records)) {
        End(Format("ERROR: %s orgin-destination trips file cannot be read: %s.", side.label, side.file.c_str()));
        return false;
    }
    return true;
}

bool CCalcCompareODTrip::ReadSide(TableSide& side, long long& read, long long total, bool keepLinks)
{
    const CRawField* f = side.raw;
    const long long step = total / 90;
    CTripLengths& out = *side.lengths;
    out.lengths.reserve(static_cast<std::size_t>(side.records));
    out.trips.reserve(static_cast<std::size_t>(side.records));
    if (keepLinks)
        side.links->reserve(static_cast<std::size_t>(side.records));
    std::string origin, destination;
    origin.reserve(64);
    destination.reserve(64);
    if (!side.reader.Rewind()) {
        End(Format("ERROR: %s orgin-destination trips file cannot be read: %s.", side.label, side.file.c_str()));
        return false;
    }
    for (int r = 0; r < side.records; ++r) {
        const char* record = side.reader.Next();
        if (!record)
            break;
        ReadId(record, f[TRIPFIELD_ORIGIN_ID], origin);
        ReadId(record, f[TRIPFIELD_DEST_ID], destination);
        const bool external = IsExternalZone(origin);
        double trips = 0.0, ox = 0.0, oy = 0.0, dx = 0.0, dy = 0.0;
        bool missing = !ReadNumber(record, f[TRIPFIELD_TRIPS], trips);
        if (!external)
            missing = missing || !ReadNumber(record, f[TRIPFIELD_ORIGIN_X], ox) ||
                      !ReadNumber(record, f[TRIPFIELD_ORIGIN_Y], oy) || !ReadNumber(record, f[TRIPFIELD_DEST_X], dx) ||
                      !ReadNumber(record, f[TRIPFIELD_DEST_Y], dy);
        const double length = missing ? 0.0 : Length(origin, ox, oy, dx, dy);
        if (missing || !std::isfinite(trips) || !std::isfinite(length)) {
            ++side.skipped;
        } else {
            out.lengths.push_back(length);
            out.trips.push_back(trips);
            side.total += trips;
            if (origin == destination)
                side.intra += trips;
            m_result.longest = std::max(m_result.longest, length);
            if (keepLinks)
                side.links->push_back(CTripLink {origin, destination, trips});
        }
        ++read;
        if (step == 0 || read % step == 0) {
            SetProgress(static_cast<int>(read * 90 / total));
            if (IsStopRequested())
                return false;
        }
    }
    out.total = side.total;
    return true;
}

bool CCalcCompareODTrip::ReadLinks(TableSide& side, std::vector<CTripLink>& links)
{
    const CRawField* f = side.raw;
    links.reserve(static_cast<std::size_t>(side.records));
    if (!side.reader.Rewind()) {
        End(Format("ERROR: %s orgin-destination trips file cannot be read: %s.", side.label, side.file.c_str()));
        return false;
    }
    std::string origin, destination;
    while (const char* record = side.reader.Next()) {
        if (IsStopRequested())
            return false;
        double trips = 0.0;
        if (!ReadNumber(record, f[TRIPFIELD_TRIPS], trips) || !std::isfinite(trips))
            continue;
        ReadId(record, f[TRIPFIELD_ORIGIN_ID], origin);
        ReadId(record, f[TRIPFIELD_DEST_ID], destination);
        links.push_back(CTripLink {origin, destination, trips});
    }
    return true;
}

void CCalcCompareODTrip::Calculate()
{
    const CCompareTripsSettings& s = m_settings;
    m_result = CCompareTripsResult();
    const std::string title = "Compare observed and predicted origin-destination Trips:";
    CReportWriter report(*this, CReportStyle {26, false, " ", "  "});
    AddLine("  " + title);
    report.Rule(57, '-', "  ");
    AddLine("");
    if (m_observedName.empty()) {
        End("ERROR: Observed orgin-destination trips file is not specified.");
        return;
    }
    if (m_predictedName.empty()) {
        End("ERROR: Predicted orgin-destination trips file is not specified.");
        return;
    }
    TableSide observed, predicted;
    observed.label = "Observed";
    observed.file = m_observedName;
    observed.names = s.observedNames;
    observed.lengths = &m_observed;
    observed.links = &m_observedLinks;
    predicted.label = "Predicted";
    predicted.file = m_predictedName;
    predicted.names = s.predictedNames;
    predicted.lengths = &m_predicted;
    predicted.links = &m_predictedLinks;
    if (!OpenSide(predicted) || !OpenSide(observed))
        return;
    m_result.observedRecords = observed.records;
    m_result.predictedRecords = predicted.records;
    AddTimeLine(CReportWriter(*this, TimeLineStyle(26, " ", "  ")).Label("Start time"));
    Flush();

    // Link records during the passes only while the predicted table is not
    // too large to hold them beside the lengths.
    const bool keepLinks = s.compareTopLinks && predicted.records < m_linkMemoryLimit;
    const long long total = static_cast<long long>(observed.records) + predicted.records;
    long long read = 0;
    if (!ReadSide(observed, read, total, keepLinks) || !ReadSide(predicted, read, total, keepLinks))
        return;
    m_result.observedTotal = observed.total;
    m_result.predictedTotal = predicted.total;
    m_result.observedIntra = observed.intra;
    m_result.predictedIntra = predicted.intra;
    m_result.observedSkipped = observed.skipped;
    m_result.predictedSkipped = predicted.skipped;

    SetProgress(96);
    const bool fixed = s.binChoice != BinChoice::ConstantInterval;
    if (!fixed && !(s.binWidth > 0.0)) {
        // Named as the page gives it, before its unit is converted.
        SetProgress(0);
        End(Format("ERROR: The bin width (%g) is not greater than 0.", s.binWidth));
        return;
    }
    const CTripBins bins = MakeTripBins(fixed, s.fixedBinNumber, s.binWidth * m_widthFactor, m_result.longest);
    if (!bins.error.empty()) {
        SetProgress(0);
        End(bins.error);
        return;
    }
    m_result.lengths = CompareTripLengths(m_observed, m_predicted, bins);
    SetProgress(100);

    if (s.compareTopLinks) {
        CWaitWindow wait("Compare links... Please wait...");
        if (!keepLinks) {
            m_result.linksReread = true;
            if (!ReadLinks(observed, m_observedLinks) || !ReadLinks(predicted, m_predictedLinks))
                return;
        }
        m_result.links = CompareTopLinks(m_observedLinks, m_predictedLinks, s.linkNumber, m_result.pseudoChiSquare);
        m_result.linksCompared = true;
        m_observedLinks = std::vector<CTripLink>();
        m_predictedLinks = std::vector<CTripLink>();
    }
    const std::time_t end = std::time(nullptr);
    PrintBody();
    m_result.compared = true;
    SetProgress(0);
    AddLine("");
    AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26)).Label("End time"), end);
    AddLine("");
    Flush();
    WriteBinTable();
}

void CCalcCompareODTrip::PrintBody()
{
    const CCompareTripsSettings& s = m_settings;
    const CCompareTripsResult& r = m_result;
    const CTripLengthComparison& c = r.lengths;
    Printf("  Units..................%s", m_unitName.c_str());
    Printf("  Observed O-D file......%s", m_observedName.c_str());
    Printf("  Predicted O-D file.....%s", m_predictedName.c_str());
    Printf("  Number of trips in observed O-D file.....: %.6f", r.observedTotal);
    Printf("  Number of trips in predicted O-D file.....: %.6f", r.predictedTotal);
    if (r.observedSkipped > 0)
        Printf("  Records skipped in observed O-D file (a missing number).....: %d", r.observedSkipped);
    if (r.predictedSkipped > 0)
        Printf("  Records skipped in predicted O-D file (a missing number).....: %d", r.predictedSkipped);
    Printf("  Number of intra-zonal trips in observed O-D file.....: %.6f", r.observedIntra);
    Printf("  Number of intra-zonal trips in predicted O-D file.....: %.6f", r.predictedIntra);
    Printf("  Number of inter-zonal trips in observed O-D file.....: %.6f", r.observedTotal - r.observedIntra);
    Printf("  Number of inter-zonal trips in predicted O-D file.....: %.6f", r.predictedTotal - r.predictedIntra);
    int listed = c.binCount;
    if (s.binChoice == BinChoice::ConstantInterval && c.binCount > kListedBins) {
        AddLine("  Display first 100 bins:");
        listed = kListedBins;
    }
    AddLine("");
    AddLine("");
    AddLine("  Bin           Bin              Observed          Predicted ");
    AddLine("                Distance         Proportion        Proportion");
    AddLine("  " + RuleText(3) + std::string(11, ' ') + RuleText(8) + std::string(9, ' ') + RuleText(10) +
            std::string(8, ' ') + RuleText(10));
    for (int b = 0; b < listed; ++b)
        Printf("  %05d     %12.6f     %12.6f      %12.6f", b + 1, b * c.binWidth, c.observed[static_cast<std::size_t>(b)],
               c.predicted[static_cast<std::size_t>(b)]);
    AddLine("");
    Printf(" Average observed trip length......: %.6f", c.observedAverage);
    Printf(" Average Predicted trip length.....: %.6f", c.predictedAverage);
    auto median = [](double v) { return std::isnan(v) ? std::string("n.a.") : Format("%.6f", v); };
    Printf(" Median observed trip length.......: %s", median(c.observedMedian).c_str());
    Printf(" Median predicted trip length......: %s", median(c.predictedMedian).c_str());
    Printf(" Coincidence ratio.................: %.6f", c.coincidence);
    Printf(" Komologorov-Smirnov test:               D = %.6f", c.ksD);
    Printf("                                Critical D = %.6f", c.criticalD);
    if (c.pValue > 0.0)
        Printf("                                   p-value:  %.2f", c.pValue);
    else
        Printf("                                   p-value:  %s", "n.s.");
    if (r.linksCompared) {
        AddLine("");
        AddLine(" " + RuleText(22) + Format("Compare top %d links", static_cast<int>(r.links.size())) + RuleText(24));
        AddLine("");
        AddLine("    FromZone        ToZone       Observed Trips    Predicted Trips");
        AddLine("    " + RuleText(9) + std::string(7, ' ') + RuleText(7) + std::string(6, ' ') + RuleText(14) +
                std::string(4, ' ') + RuleText(15));
        for (const CLinkComparison& link : r.links)
            Printf("  %8s       %8s      %12.6f       %12.6f", link.origin.c_str(), link.destination.c_str(), link.observed,
                   link.predicted);
        AddLine("");
        // Not defined when a compared link's observed count is too small
        // for the division (the sum overflows) or a count is not finite.
        Printf(" Pseudo-Chi Square = %s",
            std::isfinite(r.pseudoChiSquare) ? Format("%.6f", r.pseudoChiSquare).c_str() : "n.a.");
    }
}

void CCalcCompareODTrip::WriteBinTable()
{
    const COutputSelection& out = m_settings.output;
    const std::string name = TrimWhitespace(out.fileName);
    if (out.code == 0 || name.empty())
        return;
    const CTripLengthComparison& c = m_result.lengths;
    CDbfFile table;
    CFileException error;
    bool ok = table.Create(name, &error) && table.AddField("Bin", CDbfFile::FIELD_INTEGER, 8, 0) &&
              table.AddField("Bindist", CDbfFile::FIELD_DECIMAL, 15, 6) &&
              table.AddField("Observprop", CDbfFile::FIELD_DECIMAL, 15, 6) &&
              table.AddField("Predprop", CDbfFile::FIELD_DECIMAL, 15, 6);
    for (int b = 0; ok && b < c.binCount; ++b)
        ok = table.WriteInt(b, 0, b + 1) && table.WriteDouble(b, 1, (b + 1) * c.binWidth) &&
             table.WriteDouble(b, 2, c.observed[static_cast<std::size_t>(b)]) &&
             table.WriteDouble(b, 3, c.predicted[static_cast<std::size_t>(b)]);
    if (!ok) {
        std::string reason = table.GetErrorText();
        if (reason.empty())
            reason = error.what();
        table.Abandon();
        AddLine(ErrorBannerText());
        AddLine("File open in another application. Close it or rename output.");
        if (!reason.empty())
            AddLine(name + ": " + reason);
        Flush();
        return;
    }
    table.Close();
    m_result.tableWritten = true;
}

std::unique_ptr<CGraphData> CCalcCompareODTrip::MakeGraph() const
{
    if (!m_result.compared)
        return nullptr;
    const CTripLengthComparison& c = m_result.lengths;
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Observed and Predicted Trip Length Proportions");
    graph->SetXLabel("Bin Distance");
    graph->SetYLabel("Trip Length Proportions");
    graph->SetLegend("Observed trips: Blue\nPredicted trips: Red\n");
    graph->SetScatter(0);
    std::vector<double> x(static_cast<std::size_t>(c.binCount));
    for (int b = 0; b < c.binCount; ++b)
        x[static_cast<std::size_t>(b)] = b * c.binWidth;
    graph->SetData(c.binCount, c.predicted.data(), c.observed.data(), x.data(), nullptr);
    return graph;
}

void CCalcCompareODTrip::ShowGraph(int)
{
    if (std::unique_ptr<CGraphData> graph = MakeGraph())
        ShowGraphWindow(*graph);
}

std::vector<CRoutineClass> CompareTripsClasses()
{
    return {RoutineOf<CCalcCompareODTrip, CCompareTripsSettings>("CCalcCompareODTrip")};
}

std::vector<CRoutineRow> CompareTripsRows()
{
    return {SwitchRow(36, "CCalcCompareODTrip", &CCompareTripsSettings::compare)};
}
