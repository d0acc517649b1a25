/*
 * Holds the records of a data set and derives bounds, means, variance, grid shape and cell
 * rectangles from them. Init sets the codes and clears the results, ReadAll gathers records from a
 * source or from CreatePoint, and TakeList stores them with their bounds. Means and variance are
 * computed on first request under the set's mutex, which also guards the row and column counts.
 * Collectors gather records by Add and store them through TakeList at Finish; projected sets and
 * the builder rest on them. CBearingIterator works the other way, reading a set as a source of
 * bearings.
 */
#include "data/PointSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/UnitNames.h"
#include "platform/HostServices.h"
#include "platform/Random.h"

namespace {
// Square metres in one square degree at the equator (111120 metres per degree).
constexpr double SQUARE_METRES_PER_SQUARE_DEGREE = 1.23476544e10;

// ceil(a / b) for a >= 0, b > 0 without overflow.
int CeilDiv(int a, int b)
{
    // The usual (a + b - 1) / b could overflow near INT_MAX. Here 250 / 100 gives 2 and the
    // remainder 50 adds 1, so 3.
    return a / b + (a % b != 0 ? 1 : 0);
}

// The wait window of a long read with its progress bar; both close when the
// read ends, however it ends.
class ReadWaitWindow {
public:
    // recordCount must be above 0, since Update divides by it.
    ReadWaitWindow(const std::string& text, long recordCount) : m_text(text), m_recordCount(recordCount)
    {
        GetHostServices().BeginWait(m_text);
    }
    ~ReadWaitWindow()
    {
        // The progress bar was opened only if Update has shown a per cent, and it is closed before
        // the wait window around it.
        if (m_lastPercent >= 0)
            GetHostServices().EndProgress();
        GetHostServices().EndWait();
    }
    // A copy would close the same window a second time.
    ReadWaitWindow(const ReadWaitWindow&) = delete;
    ReadWaitWindow& operator=(const ReadWaitWindow&) = delete;

    // count is the number of records read so far and is expected to grow from call to call.
    void Update(long long count)
    {
        if (count < m_nextCount)
            return; // the per cent is the same: no division per record
        long long percent = count * 100 / m_recordCount;
        if (percent > 100)
            percent = 100; // a source may deliver more than it announced
        if (percent > m_lastPercent) {
            m_lastPercent = static_cast<int>(percent);
            GetHostServices().Progress(m_text, m_lastPercent);
        }
        // The least count that gives the next per cent.
        m_nextCount = percent >= 100 ? LLONG_MAX : ((percent + 1) * m_recordCount + 99) / 100;
    }

private:
    std::string m_text;
    long m_recordCount;
    // Starts below 0 so that the first call shows 0 per cent.
    int m_lastPercent = -1;
    // Update does nothing below this count. With 250 records and 1 per cent shown it is (2 * 250 +
    // 99) / 100 = 5, and 5 records are indeed 2 per cent. At 100 per cent it becomes LLONG_MAX,
    // which ends the updates.
    long long m_nextCount = 0;
};
} // namespace

// ---------------------------------------------------------------------------
// Construction

CPointSet::CPointSet() = default;

CPointSet::CPointSet(CPointSource& source)
{
    // Init has to come before Load: the records are built with the distance function that Init
    // chooses.
    Init(source.m_coordinateCode, source.m_distanceType, source.m_dataUnit, source.m_timeUnit, source.m_hasXY,
         source.m_hasWeight, source.m_hasIntensity, source.m_hasDirection, source.m_hasDistance, source.m_network);
    Load(&source);
    m_grid = false;
}

CPointSet::~CPointSet() = default;

void CPointSet::Init(int coordinateCode, int distanceType, int dataUnit, int timeUnit, int hasXY, int hasWeight,
                     int hasIntensity, int hasDirection, int hasDistance, CNetworkDistanceSource* network)
{
    // A mutex made by an earlier Init is kept, so references handed out by GetMutex stay good.
    if (!m_mutex)
        m_mutex = CreateNamedMutex("CPointSetMutex", this);
    m_coordinateCode = coordinateCode;
    m_distanceType = distanceType;
    m_dataUnit = dataUnit;
    m_timeUnit = timeUnit;
    m_hasXY = hasXY;
    m_hasWeight = hasWeight;
    m_hasIntensity = hasIntensity;
    m_hasDirection = hasDirection;
    m_hasDistance = hasDistance;
    m_points.clear();
    std::fill(std::begin(m_meanX), std::end(m_meanX), 0.0);
    std::fill(std::begin(m_meanY), std::end(m_meanY), 0.0);
    std::fill(std::begin(m_sumWeights), std::end(m_sumWeights), 0.0);
    m_meanWeight = m_meanIntensity = m_intensityVariance = 0.0;
    m_minX = m_minY = m_maxX = m_maxY = m_minTime = m_maxTime = 0.0;
    m_signature = 0.0;
    // With a flag left set, the getters would return the zeros stored above instead of computing
    // from the new records.
    m_meansComputed.store(false);
    m_varianceComputed.store(false);
    m_showProgress.store(true);
    m_distanceFunc = ChooseDistanceFunc(coordinateCode, distanceType, network);
}

// The summary is passed on only when the source filled it, and cleared afterwards because it
// describes just this one read.
void CPointSet::Load(CPointSource* source)
{
    CPointList list = ReadAll(source);
    TakeList(std::move(list), m_readSummary.count > 0 ? &m_readSummary : nullptr);
    m_readSummary = CPointSummary();
}

// Reads in one of two ways: the source appends all its records at once, or CreatePoint delivers
// them one by one. A read error does not leave this function; it is noted, the records before it
// are kept and the user is warned at the end. Only running out of memory is passed on from the
// reading calls.
CPointList CPointSet::ReadAll(CPointSource* source)
{
    m_readFailure.clear();
    m_skippedRecordCount = 0;
    m_skippedRecordLines.clear();
    m_skipReasons.clear();
    m_readSummary = CPointSummary();
    CPointList list;
    // A source that reads all its records at once (a text file on several
    // threads) gives the same records, and fails where reading one by one
    // would.
    bool readAtOnce = false;
    if (source) {
        try {
            readAtOnce = source->ReadRemainingPoints(m_distanceFunc, list, &m_readSummary);
        } catch (const CArchiveException& e) {
            // Marking the read as done keeps the records already in the list and stops the code
            // below from reading on one by one after a failure.
            readAtOnce = true;
            if (e.m_cause != CArchiveException::endOfFile)
                NoteReadFailure(e.what());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            readAtOnce = true;
            NoteReadFailure(e.what());
        }
    }
    // Without a source the records come from a derived class's CreatePoint, as in CRandomPointSet.
    // After a read at once there is no first record and the loop is skipped.
    std::optional<CDataPoint> record = readAtOnce ? std::nullopt : CreatePoint(source);
    if (record) {
        long recordCount = -1;
        if (source) {
            try {
                recordCount = source->GetRecordCount();
            } catch (const std::exception&) {
                recordCount = -1; // a source that cannot tell
            }
        }
        // A count of 0 or less means unknown and just skips the reserve; the list then grows as
        // needed.
        const long expected = source ? recordCount : ExpectedRecordCount();
        if (expected > 0) {
            try {
                list.reserve(static_cast<std::size_t>(std::min<long>(expected, INT_MAX)));
            } catch (const std::exception&) {
                // An announced count that does not fit: grow as the records come.
            }
        }

        std::optional<ReadWaitWindow> wait;
        // recordCount stays -1 without a source, so generated sets show no window. The cap at
        // INT_MAX fits the count to the %d of the message.
        if (source && recordCount > WAIT_WINDOW_RECORDS)
            wait.emplace(Format("Reading %d records... please wait...", static_cast<int>(std::min<long>(recordCount, INT_MAX))),
                         recordCount);
        // The record in hand is stored before the next one is made, so the first record, read
        // above, is not lost.
        do {
            list.push_back(*record);
            if (wait)
                wait->Update(static_cast<long long>(list.size()));
        } while ((record = CreatePoint(source)));
    }

    // Asked after the reading, when the source has met all the records it is going to skip.
    if (source) {
        m_skippedRecordCount = source->GetSkippedRecordCount();
        m_skippedRecordLines = source->GetSkippedRecordLines();
        m_skipReasons = source->GetSkipReasons();
    }

    if (!m_readFailure.empty()) {
        // With 41 records in the list the message names record 42 as the one that stopped the
        // reading.
        const int read = static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
        GetHostServices().Warning(Format("Reading stopped at record %d, which could not be read (%s). "
                                         "The data set holds the %d records read before it.",
                                         read + 1, m_readFailure.c_str(), read));
    }
    return list;
}

std::string CPointSet::GetSkippedRecordLineText() const
{
    std::string text;
    for (long line : m_skippedRecordLines) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(line);
    }
    if (m_skippedRecordCount > static_cast<long>(m_skippedRecordLines.size()))
        text += text.empty() ? "..." : ", ...";
    // The reasons beside the columns' rules follow the lines.
    for (std::size_t i = 0; i < m_skipReasons.size(); ++i)
        text += (i == 0 ? "; " : ", ") + m_skipReasons[i];
    return text;
}

// An empty result means the end of the data or a failure; ReadAll tells them apart by
// m_readFailure.
std::optional<CDataPoint> CPointSet::CreatePoint(CPointSource* source)
{
    if (!source)
        return std::nullopt;
    try {
        return CDataPoint(m_distanceFunc, *source);
    } catch (const CArchiveException& e) {
        // The end of the file is the normal way for a source to finish and is not noted as a
        // failure.
        if (e.m_cause != CArchiveException::endOfFile)
            NoteReadFailure(e.what());
    } catch (const std::bad_alloc&) {
        throw; // running out of memory is no end of data
    } catch (const std::exception& e) {
        NoteReadFailure(e.what());
    }
    return std::nullopt;
}

void CPointSet::NoteReadFailure(const std::string& reason)
{
    // ReadAll takes an empty m_readFailure as no failure, so a reason without text has to be
    // replaced.
    m_readFailure = reason.empty() ? std::string("unknown error") : reason;
}

// The one place where records enter the set. Bounds and signature are set together with them, so
// the two always describe the same list.
void CPointSet::TakeList(CPointList&& list, const CPointSummary* summary)
{
    // The test is for stored records: a set that took an empty list may still take another.
    if (!m_points.empty())
        throw CSpatialException("The records of a point set can be taken only once.");
    // Counts and record indexes are int throughout the class.
    if (list.size() > static_cast<std::size_t>(INT_MAX))
        throw CSpatialException("A point set holds at most 2147483647 records.");
    // The move takes over the reserve of the list too. For 800 records, more than 800 / 8 + 16 =
    // 116 unused places are given back.
    m_points = std::move(list);
    // Give back a large unused reserve (a source that announced too many records).
    if (m_points.capacity() - m_points.size() > m_points.size() / 8 + 16)
        m_points.shrink_to_fit();

    // An empty set keeps these zeros as its bounds and time range.
    m_minX = m_minY = m_maxX = m_maxY = m_minTime = m_maxTime = 0.0;
    m_signature = 0.0;
    m_coordinatesTooLarge = false;
    if (m_points.empty())
        return;
    // A source that appended the records at once summed them as it went;
    // otherwise the same sums over the records here.
    CPointSummary scanned;
    // A summary whose count differs from the list does not describe it and is replaced by a fresh
    // scan.
    if (!summary || summary->count != m_points.size()) {
        for (const CDataPoint& p : m_points)
            scanned.Add(p.x, p.y, p.time);
        // scanned lives until the function returns, so pointing at it is good for the copies
        // below.
        summary = &scanned;
    }
    m_minX = summary->minX;
    m_maxX = summary->maxX;
    m_minY = summary->minY;
    m_maxY = summary->maxY;
    m_minTime = summary->minTime;
    m_maxTime = summary->maxTime;
    m_signature = summary->signature;
    m_coordinatesTooLarge = summary->tooLarge;
}

// ---------------------------------------------------------------------------
// Access

const char* const kCoordinateOverflowMessage = "The coordinates are too large for this computation (overflow).";

void CPointSet::GetBounds(double& minX, double& minY, double& maxX, double& maxY) const
{
    minX = m_minX;
    minY = m_minY;
    maxX = m_maxX;
    maxY = m_maxY;
}

void CPointSet::GetTimeRange(double& minTime, double& maxTime) const
{
    minTime = m_minTime;
    maxTime = m_maxTime;
}

double CPointSet::GetUnitFactor(int outputUnit) const
{
    return DistanceUnitFactor(m_dataUnit, outputUnit);
}

double CPointSet::GetTimeFactor(int timeUnit) const
{
    return TimeUnitFactor(m_timeUnit, timeUnit);
}

const char* CPointSet::GetDistanceTypeName() const
{
    return DistanceTypeName(m_distanceType);
}

const char* CPointSet::GetUnitName(bool distanceFlag, bool shortForm) const
{
    // Every coordinate system but the projected one is measured with the
    // spherical distance functions, whose distances are in metres.
    const int unit = (distanceFlag && m_coordinateCode != COORD_PROJECTED) ? DATA_METRES : m_dataUnit;
    return DataUnitName(unit, shortForm);
}

const char* CPointSet::GetTimeUnitName(bool shortForm) const
{
    return TimeUnitName(m_timeUnit, shortForm);
}

// In degrees, the box is scaled by the cosine of the mean latitude of the set's records, not of
// the box. A box of 2 by 1 degrees in a set with mean latitude 60 gives 2 * 0.5 = 1 square degree
// at the equator, or 1.23476544e10 square metres. The first call may compute the means.
double CPointSet::BoxArea(double x1, double y1, double x2, double y2) const
{
    const double area = (x2 - x1) * (y2 - y1);
    if (m_coordinateCode == COORD_PROJECTED)
        return area;
    double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
    GetMean(meanX, meanY, sumWeights, false, false);
    return area * std::cos(meanY * DEGREES_TO_RADIANS) * SQUARE_METRES_PER_SQUARE_DEGREE;
}

double CPointSet::GetBoundsArea() const
{
    return BoxArea(m_minX, m_minY, m_maxX, m_maxY);
}

// Returns the index, counted from 0, of the first record without a valid location, or -1 when
// there is none.
int CPointSet::FindInvalidPoint() const
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        if (!m_points[static_cast<std::size_t>(i)].IsValidLocation())
            return i;
    }
    return -1;
}

// Points equal in both coordinates give false in either order, as the strict ordering of a sort
// needs.
bool CompareByYThenX(const CDataPoint* a, const CDataPoint* b)
{
    if (a->y != b->y)
        return a->y < b->y;
    return a->x < b->x;
}

// ---------------------------------------------------------------------------
// Lazy statistics

void CPointSet::ReportProgress(const char* caption, int step) const
{
    GetHostServices().Progress(caption, step);
}

// Sums all four weightings in one pass, so that later calls of GetMean just look up a result. The
// caller must hold the mutex.
void CPointSet::ComputeMeans() const
{
    const int n = GetCount();
    if (n == 0)
        return; // nothing to compute; stays uncomputed
    const bool show = m_showProgress.load();
    // At most 100 steps: 250 records make steps of 3 records, 84 in all, the last with a single
    // record.
    const int stepSize = CeilDiv(n, 100);
    double sumX[4] = {}, sumY[4] = {}, sumM[4] = {};
    const CDataPoint* points = m_points.data();
    int step = 0;
    // begin is long long because begin + stepSize may pass INT_MAX for a very large set.
    for (long long begin = 0; begin < n; begin += stepSize, ++step) {
        if (show)
            ReportProgress("Computing mean...", step);
        const long long end = std::min<long long>(n, begin + stepSize);
        for (long long i = begin; i < end; ++i) {
            const CDataPoint& p = points[i];
            // The order has to match the index that GetMean builds from its two flags: plain, by
            // weight, by intensity, by both.
            const double m[4] = {1.0, p.weight, p.intensity, p.weight * p.intensity};
            for (int k = 0; k < 4; ++k) {
                sumX[k] += p.x * m[k];
                sumY[k] += p.y * m[k];
                sumM[k] += m[k];
            }
        }
    }
    if (show)
        GetHostServices().EndProgress();
    for (int k = 0; k < 4; ++k) {
        m_meanX[k] = sumX[k] / sumM[k];
        m_meanY[k] = sumY[k] / sumM[k];
        m_sumWeights[k] = sumM[k];
    }
    m_meanWeight = sumM[MEAN_BY_WEIGHT] / n;
    m_meanIntensity = sumM[MEAN_BY_INTENSITY] / n;
    // Stored last and with release, so a thread that sees the flag set without taking the lock
    // also sees the finished results.
    m_meansComputed.store(true, std::memory_order_release);
}

// Needs m_meanIntensity, so the means must have been computed before; GetIntensityVariance sees to
// that. The caller holds the mutex.
void CPointSet::ComputeVariance() const
{
    const int n = GetCount();
    if (n == 0)
        return;
    const bool show = m_showProgress.load();
    const int stepSize = CeilDiv(n, 100);
    const double mean = m_meanIntensity;
    double sum = 0.0;
    const CDataPoint* points = m_points.data();
    int step = 0;
    for (long long begin = 0; begin < n; begin += stepSize, ++step) {
        if (show)
            ReportProgress("Computing variance...", step);
        const long long end = std::min<long long>(n, begin + stepSize);
        for (long long i = begin; i < end; ++i) {
            const double d = points[i].intensity - mean;
            sum += d * d;
        }
    }
    if (show)
        GetHostServices().EndProgress();
    // Divides by n, not n - 1: the intensities 1 and 3 have the mean 2, the sum of squares 2 and
    // the variance 1.
    m_intensityVariance = sum / n;
    m_varianceComputed.store(true, std::memory_order_release);
}

void CPointSet::GetMean(double& meanX, double& meanY, double& sumWeights, bool byWeight, bool byIntensity) const
{
    // Once the means are there, calls pass by on the flag alone without taking the lock.
    if (!m_meansComputed.load(std::memory_order_acquire)) {
        CSingleLock lock(m_mutex.get(), true);
        // Another thread may have computed the means while this one waited for the lock. Under the
        // mutex a relaxed read is enough.
        if (!m_meansComputed.load(std::memory_order_relaxed))
            ComputeMeans();
    }
    // Both flags together select the weighting by weight times intensity.
    const int mode = (byWeight ? MEAN_BY_WEIGHT : 0) | (byIntensity ? MEAN_BY_INTENSITY : 0);
    meanX = m_meanX[mode];
    meanY = m_meanY[mode];
    sumWeights = m_sumWeights[mode];
}

double CPointSet::GetWeightedMeanX() const
{
    double x, y, w;
    GetMean(x, y, w, true, false);
    return x;
}

double CPointSet::GetWeightedMeanY() const
{
    double x, y, w;
    GetMean(x, y, w, true, false);
    return y;
}

double CPointSet::GetMeanWeight() const
{
    // Called for its effect: it makes sure that m_meanWeight is filled. The three outputs are not
    // used.
    double x, y, w;
    GetMean(x, y, w, false, false);
    return m_meanWeight;
}

double CPointSet::GetMeanIntensity() const
{
    double x, y, w;
    GetMean(x, y, w, false, false);
    return m_meanIntensity;
}

double CPointSet::GetIntensityVariance() const
{
    // Comes first because ComputeVariance reads the mean intensity directly and does not compute
    // it.
    GetMeanIntensity();
    if (!m_varianceComputed.load(std::memory_order_acquire)) {
        CSingleLock lock(m_mutex.get(), true);
        if (!m_varianceComputed.load(std::memory_order_relaxed))
            ComputeVariance();
    }
    return m_intensityVariance;
}

// ---------------------------------------------------------------------------
// Grid view

int CPointSet::GetRowCount() const
{
    // A count of 0 stands for not yet known. The estimate is the square root cut to a whole
    // number, so 10 records give 3 rows.
    CSingleLock lock(m_mutex.get(), true);
    if (m_rows == 0)
        m_rows = static_cast<int>(std::sqrt(static_cast<double>(GetCount())));
    return m_rows;
}

// Rounds up so that all records fit: 10 records in 3 rows give 4 columns. GetRowCount takes the
// mutex again while it is held here, so the mutex must allow that. The result is stored, and
// DetectGridColumns counts only while none is stored, so detection has to come before this call.
int CPointSet::GetColumnCount() const
{
    CSingleLock lock(m_mutex.get(), true);
    if (m_columns == 0) {
        const int rows = GetRowCount();
        m_columns = rows > 0 ? CeilDiv(GetCount(), rows) : 0;
    }
    return m_columns;
}

// Makes the set a grid of this many columns, with rows rounded up: 10 records in 4 columns give 3
// rows, the last not full. With 0 columns the set is no grid and both counts are estimated again
// on demand.
bool CPointSet::SetColumnCount(int columns)
{
    if (columns < 0)
        throw CSpatialException(Format("The number of columns of a grid cannot be negative (%d).", columns));
    CSingleLock lock(m_mutex.get(), true);
    m_columns = columns;
    m_rows = columns != 0 ? CeilDiv(GetCount(), columns) : 0;
    m_grid = columns != 0;
    return m_grid;
}

// Takes as column count the number of records, anywhere in the set, whose y equals that of the
// first record exactly. Three rows of four records give 4. Scattered records often give 1, which
// still marks the set as a grid, of one column. A count already stored is returned as it is.
int CPointSet::DetectGridColumns()
{
    CSingleLock lock(m_mutex.get(), true);
    if (m_columns == 0) {
        int count = 0;
        if (!m_points.empty()) {
            const double firstY = m_points.front().y;
            for (const CDataPoint& p : m_points) {
                if (p.y == firstY)
                    ++count;
            }
        }
        SetColumnCount(count);
    }
    return m_columns;
}

bool CPointSet::IsGrid() const
{
    CSingleLock lock(m_mutex.get(), true);
    return m_grid;
}

// Makes one rectangle per record, in record order, so cell i belongs to record i. A rectangle is
// kept in an ordinary record: x and y hold its lower left corner, the weight its right edge and
// the intensity its top edge. The size comes from GetCellSize if that gives one, else from the
// bounds and the row and column counts.
std::unique_ptr<CPointCollector> CPointSet::MakeCellGrid() const
{
    auto cells = std::make_unique<CPointCollector>(*this);
    const int n = GetCount();
    if (n == 0) {
        cells->Finish();
        return cells;
    }
    // With records there is at least one row and one column.
    const int rows = GetRowCount();
    const int columns = GetColumnCount();
    const CDataPoint* p = m_points.data();
    cells->Reserve(static_cast<std::size_t>(n));

    double cellWidth = 0.0, cellHeight = 0.0;
    if (GetCellSize(cellWidth, cellHeight)) {
        // Half sizes lose their sign, so that the first corner is the lower left one also for a
        // negative spacing.
        const double hw = std::fabs(cellWidth) * 0.5;
        const double hh = std::fabs(cellHeight) * 0.5;
        for (int i = 0; i < n; ++i)
            cells->Add(p[i].x - hw, p[i].y - hh, p[i].x + hw, p[i].y + hh);
        cells->Finish();
        // Must follow Finish: the rows are worked out from GetCount, which is 0 until the
        // collected cells are stored.
        cells->SetColumnCount(columns);
        return cells;
    }

    // A grid with an incomplete last row is treated like scattered records, since the edges below
    // are looked up by row and column. The product is formed in long long to avoid overflow.
    const bool grid = IsGrid() && static_cast<long long>(rows) * columns == n;
    // The records of a grid span columns - 1 spacings (rows - 1 vertically),
    // so the cells are centred on their records; scattered records get cells
    // of the bounds divided by the estimated columns and rows.
    const int xSpans = (grid && columns > 1) ? columns - 1 : columns;
    const int ySpans = (grid && rows > 1) ? rows - 1 : rows;
    // Five grid columns from x = 0 to 40 have 4 spacings of 10, so the half width is 5. Spans are
    // at least 1, so there is no division by zero.
    double halfWidth = std::fabs((m_maxX - m_minX) / xSpans) * 0.5;
    double halfHeight = std::fabs((m_maxY - m_minY) / ySpans) * 0.5;
    // Records on one line (one row or one column) give no extent across it:
    // such cells are made square rather than of zero area.
    if (halfHeight == 0.0)
        halfHeight = halfWidth;
    else if (halfWidth == 0.0)
        halfWidth = halfHeight;

    if (grid) {
        // Records in row-major order, first row first: cells share their edges.
        std::vector<double> columnEdges(static_cast<std::size_t>(columns) + 1);
        std::vector<double> rowEdges(static_cast<std::size_t>(rows) + 1);
        const double x0 = p[0].x;
        const double y0 = p[0].y;
        // These edges hold for a single column or row. With a neighbour the edge mirrors the gap
        // to it: records at 0 and 12 with a half width of 5 give 0 - (12 - 5) = -7.
        columnEdges[0] = x0 - halfWidth;
        rowEdges[0] = y0 - halfHeight;
        // The outer edges follow the real spacing where a neighbour exists in
        // the same row (for the left edge) or the next row (for the bottom edge).
        if (columns > 1)
            columnEdges[0] = x0 - (p[1].x - (x0 + halfWidth));
        if (rows > 1)
            rowEdges[0] = y0 - (p[columns].y - (y0 + halfHeight));
        // The right edges come from the first row and the top edges from the first record of each
        // row, and they are used for the whole grid. Each edge also opens the next cell, so
        // neighbours leave no gap.
        for (int i = 0; i < columns; ++i)
            columnEdges[static_cast<std::size_t>(i) + 1] = p[i].x + halfWidth;
        for (int j = 0; j < rows; ++j)
            rowEdges[static_cast<std::size_t>(j) + 1] = p[static_cast<std::size_t>(j) * columns].y + halfHeight;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i)
                cells->Add(columnEdges[static_cast<std::size_t>(i)], rowEdges[static_cast<std::size_t>(j)],
                           columnEdges[static_cast<std::size_t>(i) + 1], rowEdges[static_cast<std::size_t>(j) + 1]);
        }
        cells->Finish();
        cells->SetColumnCount(columns);
        return cells;
    }

    // Cells of scattered records may overlap, and no column count is set for them.
    for (int i = 0; i < n; ++i)
        cells->Add(p[i].x - halfWidth, p[i].y - halfHeight, p[i].x + halfWidth, p[i].y + halfHeight);
    cells->Finish();
    return cells;
}

// ---------------------------------------------------------------------------
// CPointCollector

CPointCollector::CPointCollector(const CPointSet& model)
{
    // Takes over the codes, flags and network of the model but none of its records.
    Init(model.GetCoordinateCode(), model.GetDistanceType(), model.GetDataUnit(), model.GetTimeUnit(),
         model.HasXY(), model.HasWeight(), model.HasIntensity(), model.HasDirection(), model.HasDistance(),
         model.GetNetwork());
}

CPointCollector::~CPointCollector() = default;

// Records wait in m_list and are not part of the set, nor of its count and bounds, until Finish.
void CPointCollector::Add(const CDataPoint& record)
{
    if (m_finished)
        throw CSpatialException("Unable to add because all points have been collected.");
    m_list.push_back(record);
}

void CPointCollector::Add(double x, double y, double weight, double intensity)
{
    Add(CDataPoint(m_distanceFunc, x, y, weight, intensity, 0.0));
}

// Closes the collection; a second call does nothing. The flag is set before TakeList, so nothing
// can be added even if that throws.
void CPointCollector::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    TakeList(std::move(m_list));
    // A moved-from list has no guaranteed content, so it is replaced by an empty one.
    m_list = CPointList();
}

// ---------------------------------------------------------------------------
// CProjectedPointSet

CAzimuthalEquidistant CProjectedPointSet::ProjectionFor(const CPointSet& spherical)
{
    // The centre: the direction of the sum of the records' unit vectors,
    // which neither the antimeridian nor a pole disturbs.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    // For records at the longitudes 179 and -179 on the equator the sines cancel and the cosines
    // add up to about -2, which points to 180, while the mean of the two numbers would be 0.
    for (const CDataPoint& r : spherical.Points()) {
        CheckLonLat(r.x, r.y);
        const double lon = NormaliseLongitude(r.x) * DEGREES_TO_RADIANS, lat = r.y * DEGREES_TO_RADIANS;
        sx += std::cos(lat) * std::cos(lon);
        sy += std::cos(lat) * std::sin(lon);
        sz += std::sin(lat);
    }
    // The clamp keeps rounding in the conversion to degrees from giving a latitude just beyond a
    // pole.
    const double lat = std::clamp(std::atan2(sz, std::hypot(sx, sy)) / DEGREES_TO_RADIANS, -90.0, 90.0);
    // No records, or records all round the globe: any centre serves as well.
    const double lon = sx == 0.0 && sy == 0.0 ? 0.0 : NormaliseLongitude(std::atan2(sy, sx) / DEGREES_TO_RADIANS);
    return CAzimuthalEquidistant(lon, lat);
}

// The result is already finished and takes no further records. Its records keep the order of the
// input, so an index means the same record in both sets.
CProjectedPointSet::CProjectedPointSet(const CPointSet& spherical) : CPointCollector(spherical)
{
    const std::span<const CDataPoint> records = spherical.Points();
    Reserve(records.size());
    if (spherical.GetCoordinateCode() == COORD_PROJECTED) {
        // Already projected: an unchanged copy.
        for (const CDataPoint& r : records)
            Add(r);
        Finish();
        return;
    }
    const CAzimuthalEquidistant projection = ProjectionFor(spherical);
    m_projection = projection;
    // The base constructor took over the codes of the spherical set; they are replaced before the
    // first record is added.
    m_coordinateCode = COORD_PROJECTED;
    m_dataUnit = DATA_METRES;
    // The set measures as its records do.
    m_distanceFunc = EuclideanDistance;
    for (const CDataPoint& r : records) {
        double east = 0.0, north = 0.0;
        projection.Project(r.x, r.y, east, north);
        CProjectedPoint projected(east, north, r.weight, r.intensity);
        projected.time = r.time; // the copy keeps the times
        Add(projected);
    }
    Finish();
}

// ---------------------------------------------------------------------------
// CRandomPointSet

CRandomPointSet::CRandomPointSet(CRandomStream& random, int count, double xFrom, double yFrom, double xTo, double yTo,
                                 double timeFrom, double timeTo, int coordinateCode, int distanceType, int dataUnit,
                                 int timeUnit, CNetworkDistanceSource* network)
    : m_random(random), m_count(std::max(count, 0)), m_xFrom(xFrom), m_yFrom(yFrom), m_xTo(xTo), m_yTo(yTo), m_timeFrom(timeFrom),
      m_timeTo(timeTo)
{
    Init(coordinateCode, distanceType, dataUnit, timeUnit, 1, 0, 0, 0, 0, network);
    // Load is called here and not in the base constructor, where a call of CreatePoint would not
    // yet reach this class. With no source, ReadAll draws each record from CreatePoint.
    Load(nullptr);
}

CRandomPointSet::CRandomPointSet(CRandomStream& random, int count, double xFrom, double yFrom, double xTo, double yTo,
                                 double timeFrom, double timeTo, int coordinateCode, int distanceType, int dataUnit,
                                 int timeUnit, const CPointSet& intensitySource, CNetworkDistanceSource* network)
    : m_random(random), m_count(std::max(count, 0)), m_xFrom(xFrom), m_yFrom(yFrom), m_xTo(xTo), m_yTo(yTo), m_timeFrom(timeFrom),
      m_timeTo(timeTo), m_intensitySource(&intensitySource)
{
    Init(coordinateCode, distanceType, dataUnit, timeUnit, 1, 0, 0, 0, 0, network);
    Load(nullptr);
}

// Maps a draw to the range in a straight line: 0 gives from, and the highest draw returns to
// itself, free of rounding.
double CRandomPointSet::Deviate(int draw, double from, double to)
{
    if (draw >= THREAD_RAND_MAX)
        return to;
    const double value = draw * (to - from) * 0.00003051850947599719 + from;
    // from may be the larger of the two, and clamp needs its limits in order.
    const double low = std::min(from, to);
    const double high = std::max(from, to);
    return std::clamp(value, low, high);
}

std::optional<CDataPoint> CRandomPointSet::CreatePoint(CPointSource*)
{
    if (m_made >= m_count)
        return std::nullopt;
    // Draws in this order: x, y, time.
    const double x = Deviate(m_random.Next(), m_xFrom, m_xTo);
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in any order, and the same stream would give other points.
    const double y = Deviate(m_random.Next(), m_yFrom, m_yTo);
    const double time = Deviate(m_random.Next(), m_timeFrom, m_timeTo);
    double intensity = 1.0;
    // Intensities are taken from the source in record order and start over at its end: 5 points
    // over 3 records use the records 0, 1, 2, 0, 1. Without records to take from, the intensity
    // stays 1.
    if (m_intensitySource && m_intensitySource->GetCount() > 0) {
        if (m_intensityPosition >= m_intensitySource->GetCount())
            m_intensityPosition = 0;
        intensity = m_intensitySource->GetPoint(m_intensityPosition++)->intensity;
    }
    ++m_made;
    return CDataPoint(m_distanceFunc, x, y, 1.0, intensity, time);
}

// ---------------------------------------------------------------------------
// CPointSetBuilder

CPointSetBuilder::CPointSetBuilder(const CPointSet& model, bool owned) : m_owned(owned), m_writable(owned)
{
    // An owned builder starts an empty set with the codes of the model. Otherwise it just refers
    // to the model, which must then outlive it and cannot be changed through it.
    if (owned) {
        m_collector = std::make_unique<CPointCollector>(model);
        m_set = m_collector.get();
    } else {
        m_set = &model;
    }
}

CPointSetBuilder::~CPointSetBuilder() = default;

// Just the position, weight and intensity are carried over; the new record gets the time 0 and the
// distance function of the set being built.
void CPointSetBuilder::AddRecord(const CDataPoint& record)
{
    AddPoint(record.x, record.y, record.weight, record.intensity);
}

void CPointSetBuilder::AddPoint(double x, double y, double weight, double intensity)
{
    // Tested before the lock, because the mutex belongs to the set and there is none after
    // Release.
    if (!m_set || !m_owned)
        throw CSpatialException("Attempted to modify an unowned point set.");
    CSingleLock lock(&m_set->GetMutex(), true);
    // Tested under the lock, since Finish changes m_writable under the same mutex.
    if (!m_writable)
        throw CSpatialException("Attempted to modify a read-only point set.");
    m_collector->Add(x, y, weight, intensity);
}

// Can be called repeatedly: only the first call on an owned set stores the records, and on a
// borrowed or released set nothing happens.
void CPointSetBuilder::Finish()
{
    if (!m_set)
        return;
    CSingleLock lock(&m_set->GetMutex(), true);
    if (m_writable) {
        m_collector->Finish();
        m_writable = false;
    }
}

// Asking for the set closes it, so a later AddPoint throws. The result is null after Release.
const CPointSet* CPointSetBuilder::GetSet()
{
    Finish();
    return m_set;
}

std::unique_ptr<CPointSet> CPointSetBuilder::Release()
{
    if (!m_owned || !m_collector)
        throw CSpatialException("Attempted to release an unowned point set.");
    // Has to run while m_set is still there, as it does nothing without one. Clearing m_owned then
    // makes a second Release throw.
    Finish();
    m_set = nullptr;
    m_owned = false;
    return std::unique_ptr<CPointSet>(std::move(m_collector));
}

// ---------------------------------------------------------------------------
// CBearingIterator

CBearingIterator::CBearingIterator(const CPointSet& set, BearingOrigin origin, double centreX, double centreY)
    : CPointSource(COORD_DIRECTIONS, set.GetDistanceType(), DATA_DEGREES, set.GetTimeUnit()), m_set(set),
      m_centreX(centreX), m_centreY(centreY), m_setCoordinateCode(set.GetCoordinateCode()),
      m_metreFactor(DistanceUnitFactor(set.GetDataUnit(), OUT_METRES))
{
    // Both flags are set so that a point set built from this source knows that its records hold
    // directions and distances.
    m_hasDirection = 1;
    m_hasDistance = 1;
    double minX, minY, maxX, maxY;
    set.GetBounds(minX, minY, maxX, maxY);
    if (origin == BearingOrigin::LowerLeft) {
        m_centreX = minX;
        m_centreY = minY;
    } else if (origin == BearingOrigin::UpperRight) {
        m_centreX = maxX;
        m_centreY = maxY;
    }
    // The centre gets the same offset as each record in Next; otherwise the comparisons there
    // would mix shifted and unshifted coordinates.
    if (m_setCoordinateCode == COORD_SPHERICAL)
        AddLonLatOffset(m_centreX, m_centreY);
}

// For a spherical set this is the centre with the offset already added.
void CBearingIterator::GetCentre(double& centreX, double& centreY) const
{
    centreX = m_centreX;
    centreY = m_centreY;
}

void CBearingIterator::Next(double& x, double& y, double& intensity, double& weight, double& time)
{
    for (;;) {
        // CPointSet takes this exception as the normal end of the data, not as a failure.
        if (m_position >= m_set.GetCount())
            throw CArchiveException(CArchiveException::endOfFile);
        // The position moves on before the record is tested, so a record at the centre is passed
        // over once and not met again.
        const CDataPoint& record = *m_set.GetPoint(m_position++);
        double px = record.x;
        double py = record.y;
        if (m_setCoordinateCode == COORD_SPHERICAL)
            AddLonLatOffset(px, py);
        // The east leg is measured at the record's own y and the north leg at its own x. Distances
        // carry no sign, so the comparisons below add it.
        double east = m_set.Distance(px, py, m_centreX, py);
        double north = m_set.Distance(px, py, px, m_centreY);
        if (east == 0.0 && north == 0.0)
            continue; // the centre itself has no bearing
        if (px < m_centreX)
            east = -east;
        if (py < m_centreY)
            north = -north;
        // Turns the angle into a bearing clockwise from north: due east gives 90 - 0 = 90, due
        // north 0, due south 180 and due west 90 - 180 = -90. Values thus run from about -90 to
        // 270 and are not brought into 0 to 360 here.
        x = 90.0 - std::atan2(north, east) * 57.29581234117545;
        y = record.DistanceBetween(px, py, m_centreX, m_centreY) / m_metreFactor;
        // Each bearing counts once: the weight, intensity and time of the record are not carried
        // over.
        intensity = 1.0;
        weight = 1.0;
        time = 0.0;
        return;
    }
}
