/*
 * Compares two origin-destination trip tables, observed and predicted, by the lengths of their
 * trips and, when asked, by their top links. CompareODTrips opens both tables, passes over each to
 * turn records into lengths and trip counts, makes one set of bins from the longest length found
 * in either, and hands both sides to CompareTripLengths. Everything lands in a CCompareTripsResult
 * whose flags steer the rest: the report, the bin table and the graph show figures only when
 * compared is set. A stop leaves compared false with no error text.
 */
#include "routines/traveldemand/CalcCompareODTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/calc/GraphData.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/PercentProgress.h"

namespace {
// The records of an opened dBase table read straight from its file, a block
// at a time, into one buffer: a pass allocates nothing per record.
class CTableRecords {
public:
    // The object owns the open file. It must not be copied, since both copies would close the same
    // handle, so the sides are passed by reference.
    ~CTableRecords()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // The table's layout from its header; false when the file cannot be read.
    bool Open(const std::string& path, int records)
    {
        // The record count comes from the caller and bounds Next. The file is left standing after
        // the 12 bytes read here, so Rewind must run before the first Next.
        m_file = std::fopen(path.c_str(), "rb");
        unsigned char header[12];
        if (!m_file || std::fread(header, 1, sizeof header, m_file) != sizeof header)
            return false;
        // Both lengths are 16-bit numbers stored low byte first. A dBase header with seven fields
        // takes 32 + 7 * 32 + 1 = 257 bytes, stored as 1 and 1: 1 | (1 << 8) = 257.
        m_headerLength = header[8] | (header[9] << 8);
        m_recordLength = header[10] | (header[11] << 8);
        m_records = records;
        // A record length of 0 is refused, because Next reads and steps in units of it.
        return m_recordLength > 0;
    }
    // From the first record again.
    bool Rewind()
    {
        // With both buffer counters at 0, Next finds its block used up and reads a fresh one, so
        // nothing left in the buffer from an earlier pass is handed out.
        m_next = m_inBuffer = m_at = 0;
        return m_file && std::fseek(m_file, m_headerLength, SEEK_SET) == 0;
    }
    // The next record, or none at the end (or when the file ends early).
    const char* Next()
    {
        if (m_next >= m_records)
            return nullptr;
        if (m_at >= m_inBuffer) {
            // The last block is cut to what is left: 10000 records are read as 4096, 4096 and
            // 1808. The resize changes nothing after the first block.
            const int wanted = std::min(kBlock, m_records - m_next);
            m_buffer.resize(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(m_recordLength));
            // The count returned is of whole records, so one cut off by the end of the file is not
            // handed out.
            const std::size_t got = std::fread(
                m_buffer.data(), static_cast<std::size_t>(m_recordLength), static_cast<std::size_t>(wanted), m_file);
            if (got == 0)
                return nullptr;
            m_inBuffer = static_cast<int>(got);
            m_at = 0;
        }
        ++m_next;
        // The pointer aims into m_buffer and holds only until a later call reads the next block.
        // Callers must take what they need from a record before asking for another.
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
    // A field without decimals gives 12 for 12.7 and -12 for -12.7.
    if (f.numeric && f.whole)
        value = std::trunc(value);
    return true;
}

// The text of a field with white space removed at both ends, into a kept
// string.
void ReadId(const char* record, const CRawField& f, std::string& out)
{
    // A field of blanks only gives an empty string: p reaches end and the second loop does not
    // start. The assignment reuses the storage of out, so short ids cost no allocation per record.
    const char* p = record + f.offset;
    const char* end = p + f.width;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\r' || c == '\n'; };
    while (p < end && blank(*p))
        ++p;
    while (end > p && blank(end[-1]))
        --end;
    out.assign(p, end);
}

// Indexed by the number of the settings' distance unit, so the order must match that enumeration.
const char* const kUnitNames[5] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"};
// The report lists at most this many bins of constant width.
constexpr int kListedBins = 100;

// How a trip record is measured, in the comparison's distance unit.
struct CTripMeasure {
    bool spherical = false;
    double unitFactor = 1.0; // U(u_d)
    double metreFactor = 1.0; // M(u_d)
    double externalLength = 0.0;

    // An external origin has one fixed length, so its coordinates may be unread zeros. Planar
    // distances are in data units and great circle ones in metres, hence the two divisors. With
    // data in metres and kilometers as the unit, (0, 0) to (3000, 4000) gives 5000 / 1000 = 5.
    double Length(const std::string& origin, double ox, double oy, double dx, double dy) const
    {
        if (IsExternalZone(origin))
            return externalLength;
        if (spherical)
            return GreatCircleLength(ox, oy, dx, dy) / metreFactor;
        return std::sqrt((dx - ox) * (dx - ox) + (dy - oy) * (dy - oy)) / unitFactor;
    }
};

// One trip table as a pass reads it.
struct TableSide {
    const char* label = ""; // "Observed" or "Predicted"
    std::string file;
    const std::string* names = nullptr; // the seven field names
    CDbfFile table;
    // This array and raw are indexed by the TRIPFIELD numbers: first the field's column in the
    // table, then its place in a record.
    int fields[TRIPFIELD_COUNT] = {};
    CRawField raw[TRIPFIELD_COUNT];
    CTableRecords reader;
    int records = 0;
    CTripLengths lengths;
    std::vector<CTripLink> links;
    // ReadSide adds to the sums, the lengths and the links without clearing them, so each side
    // goes through it once.
    double total = 0.0, intra = 0.0;
    int skipped = 0;
};

// Opens a table and finds its fields; the line that ends the routine when it
// cannot (empty: opened).
std::string OpenSide(TableSide& side)
{
    // CDbfFile supplies the layout and the record count; the reader opens the same file a second
    // time for the records themselves.
    if (!side.table.Open(side.file, true)) {
        const std::string reason = side.table.GetErrorText();
        return Format("ERROR: %s orgin-destination trips file cannot be opened: %s%s", side.label, side.file.c_str(),
            reason.empty() ? "." : (" (" + reason + ").").c_str());
    }
    side.records = side.table.GetRecordCount();
    if (side.records <= 0)
        return Format("ERROR: %s orgin-destination trips file is empty.", side.label);
    // All the fields are required, the coordinates too, even if every origin turns out to be
    // external.
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        side.fields[k] = side.table.FindField(side.names[k]);
        if (side.fields[k] < 0)
            return Format("ERROR: Field %s is not in %s.", side.names[k].c_str(), side.file.c_str());
    }
    // The fields' places in a record (after its deletion flag).
    std::vector<int> offsets;
    // The offsets add up over all columns, not just the needed ones: widths 10, 12 and 8 give
    // offsets 1, 11 and 23.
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
        side.raw[k] = CRawField {
            offsets[static_cast<std::size_t>(f)], width, type == 'N' || type == 'F' || type == 'D', decimals == 0};
    }
    if (!side.reader.Open(side.file, side.records))
        return Format("ERROR: %s orgin-destination trips file cannot be read: %s.", side.label, side.file.c_str());
    return std::string();
}

std::string CannotRead(const TableSide& side)
{
    return Format("ERROR: %s orgin-destination trips file cannot be read: %s.", side.label, side.file.c_str());
}

// The lengths and counts of a table's records (and its links when kept);
// false when it cannot be read (error set) or a stop was asked for.
bool ReadSide(TableSide& side, const CTripMeasure& measure, long long& read, long long total, bool keepLinks,
    double& longest, CPercentProgress& percent, CProgress& progress, std::string& error)
{
    const CRawField* f = side.raw;
    // Progress moves about 90 times over both tables together: with 9000 records in all the step
    // is 100, and record 4500 gives 45 percent. Below 90 records the step is 0 and each record
    // reports. The total is above 0, because OpenSide refuses an empty table.
    const long long step = total / 90;
    CTripLengths& out = side.lengths;
    out.lengths.reserve(static_cast<std::size_t>(side.records));
    out.trips.reserve(static_cast<std::size_t>(side.records));
    if (keepLinks)
        side.links.reserve(static_cast<std::size_t>(side.records));
    std::string origin, destination;
    origin.reserve(64);
    destination.reserve(64);
    if (!side.reader.Rewind()) {
        error = CannotRead(side);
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
        // An external origin needs only its trip count, since Length ignores its coordinates. For
        // the others a single unreadable coordinate drops the record.
        bool missing = !ReadNumber(record, f[TRIPFIELD_TRIPS], trips);
        if (!external)
            missing = missing || !ReadNumber(record, f[TRIPFIELD_ORIGIN_X], ox)
                || !ReadNumber(record, f[TRIPFIELD_ORIGIN_Y], oy) || !ReadNumber(record, f[TRIPFIELD_DEST_X], dx)
                || !ReadNumber(record, f[TRIPFIELD_DEST_Y], dy);
        const double length = missing ? 0.0 : measure.Length(origin, ox, oy, dx, dy);
        // Infinite and NaN values are skipped like missing ones, since a single one would spoil
        // the totals or the longest length, and with it the bins.
        if (missing || !std::isfinite(trips) || !std::isfinite(length)) {
            ++side.skipped;
        } else {
            out.lengths.push_back(length);
            out.trips.push_back(trips);
            side.total += trips;
            // Trips are intra-zonal when the two trimmed ids are the same text; their length plays
            // no part.
            if (origin == destination)
                side.intra += trips;
            // Both calls of ReadSide share this variable, so it ends as the maximum over the two
            // tables.
            longest = std::max(longest, length);
            if (keepLinks)
                side.links.push_back(CTripLink {origin, destination, trips});
        }
        // Skipped records count too, and the count runs on from the first table into the second,
        // so the percentage keeps rising.
        ++read;
        if (step == 0 || read % step == 0) {
            percent.To(static_cast<int>(read * 90 / total));
            // False with the error left empty means a stop; a read failure sets the text as well.
            if (progress.IsStopped())
                return false;
        }
    }
    // CompareTripLengths is given only this part of the side, so the total has to be copied into
    // it.
    out.total = side.total;
    return true;
}

// The links of a table read again; false when it cannot be read (error set)
// or a stop was asked for.
bool ReadLinks(TableSide& side, CProgress& progress, std::string& error)
{
    // Runs only when ReadSide kept no links, or they would be in the vector twice. The reader must
    // still be open from OpenSide.
    const CRawField* f = side.raw;
    side.links.reserve(static_cast<std::size_t>(side.records));
    if (!side.reader.Rewind()) {
        error = CannotRead(side);
        return false;
    }
    std::string origin, destination;
    while (const char* record = side.reader.Next()) {
        if (progress.IsStopped())
            return false;
        double trips = 0.0;
        if (!ReadNumber(record, f[TRIPFIELD_TRIPS], trips) || !std::isfinite(trips))
            continue;
        ReadId(record, f[TRIPFIELD_ORIGIN_ID], origin);
        ReadId(record, f[TRIPFIELD_DEST_ID], destination);
        side.links.push_back(CTripLink {origin, destination, trips});
    }
    return true;
}
} // namespace

CCompareTripsResult CompareODTrips(
    const CRoutineInputs& inputs, const CCompareTripsSettings& settings, CExecutor& executor, CProgress& progress)
{
    // The limit is a parameter of the other overload, so a caller can reach the path that rereads
    // the links with small tables too.
    return CompareODTrips(inputs, settings, executor, progress, kLinkMemoryLimit);
}

CCompareTripsResult CompareODTrips(
    const CRoutineInputs& inputs, const CCompareTripsSettings& s, CExecutor&, CProgress& progress, int linkMemoryLimit)
{
    CCompareTripsResult result;
    result.observedName = TrimWhitespace(s.observedFile);
    result.predictedName = TrimWhitespace(s.predictedFile);
    const int dataUnit = inputs.data.GetDataUnit();
    const int u = static_cast<int>(s.distanceUnit);
    result.unitName = u >= 0 && u < 5 ? kUnitNames[u] : "Unknown";
    auto factor = [dataUnit](int unit) {
        // A unit outside the list counts as miles (the lists offer no other).
        return DistanceUnitFactor(dataUnit, unit >= 0 && unit < 5 ? unit : 0);
    };
    CTripMeasure measure;
    measure.spherical = inputs.data.GetCoordinateCode() == COORD_SPHERICAL;
    measure.unitFactor = factor(u);
    measure.metreFactor = DistanceUnitFactor(DATA_METRES, u >= 0 && u < 5 ? u : 0);
    // The first factor takes the amount to data units and the division takes it to the
    // comparison's unit. For data in metres, 10 kilometers compared in miles become 10 * 1000 /
    // 1609.344, about 6.21. The bin width is converted the same way.
    measure.externalLength
        = s.externalImpedance * factor(static_cast<int>(s.externalImpedanceUnit)) / measure.unitFactor;
    const double widthFactor = factor(static_cast<int>(s.binWidthUnit)) / measure.unitFactor;

    if (result.observedName.empty()) {
        result.error = "ERROR: Observed orgin-destination trips file is not specified.";
        return result;
    }
    if (result.predictedName.empty()) {
        result.error = "ERROR: Predicted orgin-destination trips file is not specified.";
        return result;
    }
    TableSide observed, predicted;
    observed.label = "Observed";
    observed.file = result.observedName;
    observed.names = s.observedNames;
    predicted.label = "Predicted";
    predicted.file = result.predictedName;
    predicted.names = s.predictedNames;
    // The predicted table is opened first, so when neither can be opened the report names that
    // one.
    result.error = OpenSide(predicted);
    if (result.error.empty())
        result.error = OpenSide(observed);
    if (!result.error.empty())
        return result;
    // From here on the report shows the start time, even when a later step fails.
    result.opened = true;
    result.observedRecords = observed.records;
    result.predictedRecords = predicted.records;

    // Link records during the passes only while the predicted table is not
    // too large to hold them beside the lengths.
    const bool keepLinks = s.compareTopLinks && predicted.records < linkMemoryLimit;
    // Summed as long long, since two int counts together can exceed an int.
    const long long total = static_cast<long long>(observed.records) + predicted.records;
    long long read = 0;
    CPercentProgress percent(progress);
    // The observed table comes first. A failure or a stop in either returns with compared still
    // false, so no figures are reported.
    if (!ReadSide(observed, measure, read, total, keepLinks, result.longest, percent, progress, result.error)
        || !ReadSide(predicted, measure, read, total, keepLinks, result.longest, percent, progress, result.error))
        return result;
    result.observedTotal = observed.total;
    result.predictedTotal = predicted.total;
    result.observedIntra = observed.intra;
    result.predictedIntra = predicted.intra;
    result.observedSkipped = observed.skipped;
    result.predictedSkipped = predicted.skipped;

    percent.To(96);
    const bool fixed = s.binChoice != BinChoice::ConstantInterval;
    // The negated test refuses a NaN width as well as zero and negative ones.
    if (!fixed && !(s.binWidth > 0.0)) {
        // Named as the page gives it, before its unit is converted.
        result.error = Format("ERROR: The bin width (%g) is not greater than 0.", s.binWidth);
        return result;
    }
    // The bins can be made only now, because the longest length is known once both tables are
    // read. Both sides must share them for their proportions to be compared bin by bin.
    const CTripBins bins = MakeTripBins(fixed, s.fixedBinNumber, s.binWidth * widthFactor, result.longest);
    if (!bins.error.empty()) {
        result.error = bins.error;
        return result;
    }
    result.lengths = CompareTripLengths(observed.lengths, predicted.lengths, bins);
    percent.To(100);

    if (s.compareTopLinks) {
        CWaitWindow wait("Compare links... Please wait...");
        // keepLinks was decided once for both tables from the predicted count, so either both are
        // read again or neither is.
        if (!keepLinks) {
            result.linksReread = true;
            if (!ReadLinks(observed, progress, result.error) || !ReadLinks(predicted, progress, result.error))
                return result;
        }
        result.links = CompareTopLinks(observed.links, predicted.links, s.linkNumber, result.pseudoChiSquare);
        result.linksCompared = true;
    }
    // Set last, so every return above leaves it false; the report, the bin table and the graph all
    // rely on that.
    result.compared = true;
    result.endTime = std::time(nullptr);
    return result;
}

namespace {
void ReportBody(CReportWriter& report, const CCompareTripsSettings& s, const CCompareTripsResult& r)
{
    const CTripLengthComparison& c = r.lengths;
    report.Line("  Units..................%s", r.unitName.c_str());
    report.Line("  Observed O-D file......%s", r.observedName.c_str());
    report.Line("  Predicted O-D file.....%s", r.predictedName.c_str());
    report.Line("  Number of trips in observed O-D file.....: %.6f", r.observedTotal);
    report.Line("  Number of trips in predicted O-D file.....: %.6f", r.predictedTotal);
    if (r.observedSkipped > 0)
        report.Line("  Records skipped in observed O-D file (a missing number).....: %d", r.observedSkipped);
    if (r.predictedSkipped > 0)
        report.Line("  Records skipped in predicted O-D file (a missing number).....: %d", r.predictedSkipped);
    report.Line("  Number of intra-zonal trips in observed O-D file.....: %.6f", r.observedIntra);
    report.Line("  Number of intra-zonal trips in predicted O-D file.....: %.6f", r.predictedIntra);
    report.Line("  Number of inter-zonal trips in observed O-D file.....: %.6f", r.observedTotal - r.observedIntra);
    report.Line("  Number of inter-zonal trips in predicted O-D file.....: %.6f", r.predictedTotal - r.predictedIntra);
    // The limit applies to constant-width bins and to this list alone: of 250 such bins 100 are
    // listed, while the bin table and the graph take all 250.
    int listed = c.binCount;
    if (s.binChoice == BinChoice::ConstantInterval && c.binCount > kListedBins) {
        report.Line("  Display first 100 bins:");
        listed = kListedBins;
    }
    report.Blank();
    report.Blank();
    report.Line("  Bin           Bin              Observed          Predicted ");
    report.Line("                Distance         Proportion        Proportion");
    // The widths line the rule up with the headings: 2 + 3 + 11 = 16 is where Distance starts, and
    // 16 + 8 + 9 = 33 is where the first Proportion starts. Change a heading and its numbers
    // together.
    report.Line("%s",
        ("  " + RuleText(3) + std::string(11, ' ') + RuleText(8) + std::string(9, ' ') + RuleText(10)
            + std::string(8, ' ') + RuleText(10))
            .c_str());
    for (int b = 0; b < listed; ++b)
        report.Line("  %05d     %12.6f     %12.6f      %12.6f", b + 1, b * c.binWidth,
            c.observed[static_cast<std::size_t>(b)], c.predicted[static_cast<std::size_t>(b)]);
    report.Blank();
    report.Line(" Average observed trip length......: %.6f", c.observedAverage);
    report.Line(" Average Predicted trip length.....: %.6f", c.predictedAverage);
    // A NaN median prints as n.a., so the value is passed on as text and the two lines below take
    // %s.
    auto median = [](double v) { return std::isnan(v) ? std::string("n.a.") : Format("%.6f", v); };
    report.Line(" Median observed trip length.......: %s", median(c.observedMedian).c_str());
    report.Line(" Median predicted trip length......: %s", median(c.predictedMedian).c_str());
    report.Line(" Coincidence ratio.................: %.6f", c.coincidence);
    report.Line(" Komologorov-Smirnov test:               D = %.6f", c.ksD);
    report.Line("                                Critical D = %.6f", c.criticalD);
    // A value of 0, a negative one or NaN fails this test and prints as n.s.
    if (c.pValue > 0.0)
        report.Line("                                   p-value:  %.2f", c.pValue);
    else
        report.Line("                                   p-value:  %s", "n.s.");
    if (r.linksCompared) {
        report.Blank();
        // The heading counts the links in the result, not the number asked for in the settings.
        report.Line(" %s",
            (RuleText(22) + Format("Compare top %d links", static_cast<int>(r.links.size())) + RuleText(24)).c_str());
        report.Blank();
        report.Line("    FromZone        ToZone       Observed Trips    Predicted Trips");
        report.Line("%s",
            ("    " + RuleText(9) + std::string(7, ' ') + RuleText(7) + std::string(6, ' ') + RuleText(14)
                + std::string(4, ' ') + RuleText(15))
                .c_str());
        for (const CLinkComparison& link : r.links)
            report.Line("  %8s       %8s      %12.6f       %12.6f", link.origin.c_str(), link.destination.c_str(),
                link.observed, link.predicted);
        report.Blank();
        // Not defined when a compared link's observed count is too small
        // for the division (the sum overflows) or a count is not finite.
        report.Line(" Pseudo-Chi Square = %s",
            std::isfinite(r.pseudoChiSquare) ? Format("%.6f", r.pseudoChiSquare).c_str() : "n.a.");
    }
}

void ReportCompareTrips(
    CReportWriter& report, const CRoutineInputs& inputs, const CCompareTripsSettings& s, const CCompareTripsResult& r)
{
    const std::string title = "Compare observed and predicted origin-destination Trips:";
    report.Line("  %s", title.c_str());
    report.Rule(57, '-', "  ");
    report.Blank();
    // When a file name is missing or a table cannot be opened, the error follows the title with no
    // start time.
    if (r.opened)
        report.WithStyle(TimeLineStyle(26, " ", "  ")).StartTimeAt(inputs.startTime);
    if (!r.compared) {
        // An empty text here means the run was stopped. The error goes through %s, so a percent
        // sign in a file name is printed and not read as a format.
        if (!r.error.empty())
            report.Line("%s", r.error.c_str());
        return;
    }
    ReportBody(report, s, r);
    report.Blank();
    const CReportWriter times = report.WithStyle(TimeLineStyle(26));
    report.Line("%s", (times.Label("End time") + FormatReportClock(r.endTime)).c_str());
    report.Blank();
    // WriteBinTable fills these lines, so it must have run before the report is made for them to
    // appear.
    for (const std::string& line : r.tableError)
        report.Line("%s", line.c_str());
}

void WriteBinTable(const CRoutineInputs&, const CCompareTripsSettings& s, CCompareTripsResult& result)
{
    const COutputSelection& out = s.output;
    const std::string name = TrimWhitespace(out.fileName);
    if (!result.compared || out.code == 0 || name.empty())
        return;
    const CTripLengthComparison& c = result.lengths;
    std::string reason;
    const bool written = WriteTableAside(
        ResultTablePath(name, "", CDbfFile::MODE_DBF), CDbfFile::MODE_DBF,
        [&](CDbfFile& table) {
            // The column numbers 0 to 3 in the writes below follow the order of these calls. A
            // dBase field name holds at most 10 characters, which Observprop fills exactly.
            bool ok = table.AddField("Bin", CDbfFile::FIELD_INTEGER, 8, 0)
                && table.AddField("Bindist", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Observprop", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Predprop", CDbfFile::FIELD_DECIMAL, 15, 6);
            // The first failed write ends the loop, and the false result makes the whole table
            // count as not written.
            for (int b = 0; ok && b < c.binCount; ++b)
                ok = table.WriteInt(b, 0, b + 1) && table.WriteDouble(b, 1, (b + 1) * c.binWidth)
                    && table.WriteDouble(b, 2, c.observed[static_cast<std::size_t>(b)])
                    && table.WriteDouble(b, 3, c.predicted[static_cast<std::size_t>(b)]);
            return ok;
        },
        reason);
    if (!written) {
        // Kept apart from result.error, because the comparison still stands: the figures stay in
        // the report, these lines follow them, and CompareView marks the view as failed.
        result.tableError
            = {ErrorBannerText(), "File open in another application. Close it or rename output.", name + ": " + reason};
        return;
    }
    result.tableWritten = true;
}

// Adapts CompareTripsGraph to the signature ShowGraphsIn is given; the settings and the number are
// unused, as there is one graph.
std::unique_ptr<CGraphData> CompareGraph(const CCompareTripsSettings&, const CCompareTripsResult& result, int)
{
    return CompareTripsGraph(result);
}
} // namespace

std::unique_ptr<CGraphData> CompareTripsGraph(const CCompareTripsResult& result)
{
    // Without a finished comparison there are no bins to draw, so callers must be ready for null.
    if (!result.compared)
        return nullptr;
    const CTripLengthComparison& c = result.lengths;
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Observed and Predicted Trip Length Proportions");
    graph->SetXLabel(CGraphData::LabelWithUnit("Bin Distance", result.unitName));
    graph->SetYLabel("Trip Length Proportions");
    graph->SetLegend("Observed trips: Blue\nPredicted trips: Red\n");
    graph->SetScatter(0);
    std::vector<double> x(static_cast<std::size_t>(c.binCount));
    // With a bin width of 0.5, bins 0, 1 and 2 are drawn at 0, 0.5 and 1, the same distances the
    // report lists.
    for (int b = 0; b < c.binCount; ++b)
        x[static_cast<std::size_t>(b)] = b * c.binWidth;
    // The three arrays must each hold binCount values, and their order matters: predicted,
    // observed, then the distances.
    graph->SetData(c.binCount, c.predicted.data(), c.observed.data(), x.data(), nullptr);
    return graph;
}

namespace {
CRoutineView CompareView(
    const CRoutineInputs& inputs, const CCompareTripsSettings& settings, const CCompareTripsResult& result)
{
    CRoutineView view = ReportView<&ReportCompareTrips>(inputs, settings, result);
    // A stopped run sets neither text, so its view does not count as failed.
    view.failed = !result.error.empty() || !result.tableError.empty();
    ShowGraphsIn(view, settings, result, &CompareGraph);
    return view;
}
} // namespace

// CompareODTrips has two overloads, and the type of the statistic member picks the one with four
// parameters. The view and the outputs work on the result it returns.
const CRoutineDefinition<CCompareTripsSettings, CCompareTripsResult> kCompareODTripRoutine {.shortName = "CompareTrips",
    .longName = "Compare observed and predicted origin-destination Trips",
    .statistic = &CompareODTrips,
    .view = &CompareView,
    .outputs = OutputsOf<&WriteBinTable>,
    .outputsNoted = true,
    .graphButtons = {"Graph", "", "", ""}};

std::vector<CRoutineRow> CompareTripsRows()
{
    // The settings' compare switch is tied to the routine here, under the class name given as
    // text.
    return {SwitchRow(36, RoutineOf("CCalcCompareODTrip", kCompareODTripRoutine), &CCompareTripsSettings::compare)};
}
