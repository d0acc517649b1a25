#pragma once
// Point sets: the records of one data set (primary or secondary file,
// reference grid, simulated data, network nodes, result vertices) with the
// codes that say how to measure them, their bounds and statistics that are
// computed once, on first request, under the set's own lock.
//
// Records live in one contiguous array that is filled once and never resized
// afterwards, so the record pointers handed out by GetPoint stay valid for the
// life of the set. Once a set is shared between threads only the lazy
// statistics and the grid description change, both under the set's lock.
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/BearingOrigin.h"
#include "data/DataPoint.h"
#include "data/PointSource.h"
#include "platform/Random.h"
#include "platform/SyncObjects.h"


class CPointCollector;

// Weighting modes of the means.
enum : int { MEAN_UNWEIGHTED = 0, MEAN_BY_WEIGHT = 1, MEAN_BY_INTENSITY = 2, MEAN_BY_BOTH = 3 };

// Sources announcing more records than this open the wait window while read.
constexpr long WAIT_WINDOW_RECORDS = 20000;

// The largest size of a coordinate: kLargestCoordinate (data/PointSource.h).
// The refusal of a set with larger coordinates.
extern const char* const kCoordinateOverflowMessage;

class CPointSet {
public:
    // Reads every record of the source with the source's codes and column flags.
    explicit CPointSet(CPointSource& source);
    virtual ~CPointSet();
    CPointSet(const CPointSet&) = delete;
    CPointSet& operator=(const CPointSet&) = delete;

    // Record i; no bound check. The pointer stays valid for the life of the set.
    virtual const CDataPoint* GetPoint(int i) const { return &m_points[static_cast<std::size_t>(i)]; }
    // Grid view: rows and columns of the records taken as a grid (computed
    // from the count when not set: rows trunc(sqrt(n)), columns ceil(n / rows)).
    virtual int GetRowCount() const;
    virtual int GetColumnCount() const;
    // Sets the column count from the number of records sharing the first
    // record's y when none is set yet; returns the column count.
    virtual int DetectGridColumns();
    virtual bool IsGrid() const;
    // columns = c, rows = ceil(n / c) (0 when c is 0), grid flag = (c != 0);
    // returns the grid flag. A negative count is refused with CSpatialException.
    virtual bool SetColumnCount(int columns);
    // Reads records until CreatePoint gives none. Large sources (more than
    // WAIT_WINDOW_RECORDS) are read under the wait window. When a record cannot
    // be read, reading stops there, the records before it are kept and the
    // user is warned (a plain end of data is no warning).
    virtual CPointList ReadAll(CPointSource* source);

    int GetCount() const { return static_cast<int>(m_points.size()); }
    // Records of the source that were skipped while reading (a missing or
    // non-numeric value), the first few of their line (record) numbers, and
    // those numbers as text ("3, 7, 12", with ", ..." when more were skipped,
    // then the reasons besides the rules: "3, 7; coordinate is not a finite number").
    long GetSkippedRecordCount() const { return m_skippedRecordCount; }
    const std::vector<long>& GetSkippedRecordLines() const { return m_skippedRecordLines; }
    // Why records were skipped besides the columns' rules (see CPointSource).
    const std::vector<std::string>& GetSkipReasons() const { return m_skipReasons; }
    std::string GetSkippedRecordLineText() const;
    // Every record, in order (the same records GetPoint gives).
    std::span<const CDataPoint> Points() const { return m_points; }
    // Write access to a record, for the short time after building and before
    // the set is shared (the bounds are not recomputed).
    CDataPoint* GetWritablePoint(int i) { return &m_points[static_cast<std::size_t>(i)]; }

    void GetBounds(double& minX, double& minY, double& maxX, double& maxY) const;
    // Whether a record's coordinate is larger in size than kLargestCoordinate
    // (or no finite number): the routines' sums of squares and powers of
    // coordinate differences would overflow, so they refuse the set.
    bool HasCoordinatesTooLarge() const { return m_coordinatesTooLarge; }
    void GetTimeRange(double& minTime, double& maxTime) const;
    // The sum of x times y over all records: identifies the set in distance-matrix files.
    double GetSignature() const { return m_signature; }

    double Distance(double x1, double y1, double x2, double y2) const { return m_distanceFunc(x1, y1, x2, y2); }
    DistanceFunc GetDistanceFunc() const { return m_distanceFunc; }
    // The street network the set measures through (network distance type
    // only; none otherwise). Sets made from this one measure through it too.
    CNetworkDistanceSource* GetNetwork() const { return m_distanceFunc.Network(); }
    // Data units in one output unit; time units of the set in one given unit.
    double GetUnitFactor(int outputUnit) const;
    double GetTimeFactor(int timeUnit) const;

    const char* GetDistanceTypeName() const;
    // The data unit's name; asked for as a distance unit (distanceFlag) a set
    // measured with the spherical functions answers with the metres name.
    // shortForm picks the short name ("ft" instead of "Feet").
    const char* GetUnitName(bool distanceFlag, bool shortForm) const;
    const char* GetTimeUnitName(bool shortForm) const;

    // The area of a box in the square of the data unit; for sets that are not
    // projected in square metres, at the set's unweighted mean latitude.
    double BoxArea(double x1, double y1, double x2, double y2) const;
    double GetBoundsArea() const;

    // Whether the lazy statistics show their progress.
    void SetShowProgress(bool show) { m_showProgress.store(show); }
    // Index of the first record whose location the distance function refuses, else -1.
    int FindInvalidPoint() const;

    // Mean x and y and the sum of the multipliers: unweighted, by weight, by
    // intensity or by both (multiplier weight x intensity).
    void GetMean(double& meanX, double& meanY, double& sumWeights, bool byWeight, bool byIntensity) const;
    double GetWeightedMeanX() const;
    double GetWeightedMeanY() const;
    double GetMeanWeight() const;
    double GetMeanIntensity() const;
    // Population variance of the intensities.
    double GetIntensityVariance() const;

    // A new collector (owned by the caller) whose records are the cell
    // rectangles around the records: x = left, y = bottom, weight = right,
    // intensity = top.
    std::unique_ptr<CPointCollector> MakeCellGrid() const;

    int GetCoordinateCode() const { return m_coordinateCode; }
    int GetDistanceType() const { return m_distanceType; }
    int GetDataUnit() const { return m_dataUnit; }
    int GetTimeUnit() const { return m_timeUnit; }
    bool HasXY() const { return m_hasXY != 0; }
    bool HasWeight() const { return m_hasWeight != 0; }
    bool HasIntensity() const { return m_hasIntensity != 0; }
    bool HasDirection() const { return m_hasDirection != 0; }
    bool HasDistance() const { return m_hasDistance != 0; }

    // The study area in the square of the data unit (0 or less: none given);
    // the main dialog sets it before the set is shared.
    void SetStudyArea(double area) { m_studyArea = area; }
    double GetStudyArea() const { return m_studyArea; }

    // The set's lock ("CPointSetMutex"); recursive.
    CMutex& GetMutex() const { return *m_mutex; }

protected:
    // Empty initialisation; a kind calls Init and then Load or TakeList.
    CPointSet();
    // network: what the network distance type measures through.
    void Init(int coordinateCode, int distanceType, int dataUnit, int timeUnit, int hasXY, int hasWeight,
              int hasIntensity, int hasDirection, int hasDistance, CNetworkDistanceSource* network = nullptr);
    // TakeList(ReadAll(source)); source may be none for kinds that make their records.
    void Load(CPointSource* source);
    // Moves the records into the set (which must hold none yet) and computes
    // the bounds and the signature; or takes them from summary, where it
    // summarises all the records of the list.
    void TakeList(CPointList&& list, const CPointSummary* summary = nullptr);
    // The next record of the source, or none at its end or when it cannot be
    // read (the reason is kept for ReadAll's warning). Kinds that make their
    // own records override it.
    virtual std::optional<CDataPoint> CreatePoint(CPointSource* source);
    // How many records CreatePoint will make without a source, when known
    // (reserves the list), else -1.
    virtual long ExpectedRecordCount() const { return -1; }
    // The exact cell size of a set that knows its geometry (a generated grid);
    // MakeCellGrid then centres each cell on its record. False otherwise.
    virtual bool GetCellSize(double& /*width*/, double& /*height*/) const { return false; }
    // Note why reading stopped early (a record that could not be read).
    void NoteReadFailure(const std::string& reason);

    int m_coordinateCode = 0;
    int m_distanceType = 0;
    int m_dataUnit = 0;
    int m_timeUnit = 0;
    int m_hasXY = 0;
    int m_hasWeight = 0;
    int m_hasIntensity = 0;
    int m_hasDirection = 0;
    int m_hasDistance = 0;
    DistanceFunc m_distanceFunc = EuclideanDistance;

    // Grid description (0 = not known yet); changed under the lock.
    mutable int m_rows = 0;
    mutable int m_columns = 0;
    mutable bool m_grid = false;

private:
    void ComputeMeans() const;
    void ComputeVariance() const;
    void ReportProgress(const char* caption, int step) const;

    CPointList m_points;

    double m_minX = 0.0, m_minY = 0.0, m_maxX = 0.0, m_maxY = 0.0;
    bool m_coordinatesTooLarge = false;
    double m_minTime = 0.0, m_maxTime = 0.0;
    double m_signature = 0.0;
    double m_studyArea = 0.0;

    // Lazy statistics, by weighting mode; written once under the lock, then
    // published through the computed flags.
    mutable double m_meanX[4] = {};
    mutable double m_meanY[4] = {};
    mutable double m_sumWeights[4] = {};
    mutable double m_meanWeight = 0.0;
    mutable double m_meanIntensity = 0.0;
    mutable double m_intensityVariance = 0.0;
    mutable std::atomic<bool> m_meansComputed{false};
    mutable std::atomic<bool> m_varianceComputed{false};

    std::atomic<bool> m_showProgress{true};
    std::unique_ptr<CMutex> m_mutex;

    // Why the last ReadAll stopped before the end of the data (empty: it did not).
    std::string m_readFailure;
    // The records the last ReadAll had appended at once, summarised as they
    // were appended (count 0: none).
    CPointSummary m_readSummary;
    // What the source skipped while ReadAll read it.
    long m_skippedRecordCount = 0;
    std::vector<long> m_skippedRecordLines;
    std::vector<std::string> m_skipReasons;
};

// Ascending by y and, for equal y, by x; for std::sort of record pointers.
bool CompareByYThenX(const CDataPoint* a, const CDataPoint* b);

// A set filled record by record; closed by Finish.
class CPointCollector : public CPointSet {
public:
    // An empty collector with the model's codes and column flags.
    explicit CPointCollector(const CPointSet& model);
    ~CPointCollector() override;

    // Appends a copy of the record; throws CSpatialException once finished.
    void Add(const CDataPoint& record);
    // Appends a record with the set's distance function and time 0.
    void Add(double x, double y, double weight, double intensity);
    // Takes the collected records into the set; later calls do nothing.
    void Finish();
    bool IsFinished() const { return m_finished; }
    // Records collected and not yet taken into the set.
    int GetPendingCount() const { return static_cast<int>(m_list.size()); }
    void Reserve(std::size_t count) { m_list.reserve(count); }

private:
    CPointList m_list;
    bool m_finished = false;
};

// A projected copy of a longitude/latitude set: east and north in metres of
// the azimuthal equidistant projection about the set's centre
// (ProjectionFor), data unit metres, measured with EuclideanDistance; so
// distances between records of a set that spans a city, a region or the
// antimeridian are their great-circle distances (Project's bound). A set
// already projected is copied unchanged.
class CProjectedPointSet : public CPointCollector {
public:
    explicit CProjectedPointSet(const CPointSet& spherical);
    // The projection of a copy of the set given: about the centre of its
    // records on the sphere (the mean of their directions from the Earth's
    // centre); GreatCircleDistance's exception for a location it refuses.
    static CAzimuthalEquidistant ProjectionFor(const CPointSet& spherical);
    // The copy's projection (none for a copy of a projected set).
    const std::optional<CAzimuthalEquidistant>& GetProjection() const { return m_projection; }

private:
    std::optional<CAzimuthalEquidistant> m_projection;
};

// Simulated data: count records uniform in a box (both ends included) and
// over a time span, drawn from the stream given (the run's, when a routine
// simulates), all of them while the set is made; with the network distance
// type they measure through the network given.
class CRandomPointSet : public CPointSet {
public:
    CRandomPointSet(CRandomStream& random, int count, double xFrom, double yFrom, double xTo, double yTo,
                    double timeFrom, double timeTo, int coordinateCode, int distanceType, int dataUnit, int timeUnit,
                    CNetworkDistanceSource* network = nullptr);
    // As above; record k takes the intensity of the source set's record k
    // (starting over at the first record when the source set is shorter).
    CRandomPointSet(CRandomStream& random, int count, double xFrom, double yFrom, double xTo, double yTo,
                    double timeFrom, double timeTo, int coordinateCode, int distanceType, int dataUnit, int timeUnit,
                    const CPointSet& intensitySource, CNetworkDistanceSource* network = nullptr);

    // from + draw x (to - from) / 32767 for a draw of the 15-bit generator,
    // kept inside from..to; the draw 32767 gives to exactly.
    static double Deviate(int draw, double from, double to);

protected:
    std::optional<CDataPoint> CreatePoint(CPointSource* source) override;
    long ExpectedRecordCount() const override { return m_count; }

private:
    CRandomStream& m_random;
    int m_count;
    int m_made = 0;
    double m_xFrom, m_yFrom, m_xTo, m_yTo;
    double m_timeFrom, m_timeTo;
    const CPointSet* m_intensitySource = nullptr;
    int m_intensityPosition = 0;
};

// A handle through which result objects build a point set: either it owns a
// new collector with the model's codes and adds to it, or it is a read-only
// handle on the model itself.
class CPointSetBuilder {
public:
    CPointSetBuilder(const CPointSet& model, bool owned);
    virtual ~CPointSetBuilder();
    CPointSetBuilder(const CPointSetBuilder&) = delete;
    CPointSetBuilder& operator=(const CPointSetBuilder&) = delete;

    // AddPoint with the record's x, y, weight and intensity (not its time).
    virtual void AddRecord(const CDataPoint& record);
    // Under the set's lock; CSpatialException when the handle cannot add.
    virtual void AddPoint(double x, double y, double weight, double intensity);
    // Finishes the set and hands it to the caller; the handle is left without
    // a set. A handle that does not own its set refuses (CSpatialException).
    virtual std::unique_ptr<CPointSet> Release();
    // Finishes the set and returns it (none after Release).
    virtual const CPointSet* GetSet();
    // Under the set's lock: finishes an owned collector once.
    virtual void Finish();

    bool IsOwned() const { return m_owned; }
    bool IsWritable() const { return m_writable; }

private:
    const CPointSet* m_set;
    std::unique_ptr<CPointCollector> m_collector; // the set, when owned
    bool m_owned;
    bool m_writable;
};

// A record source that turns a set into directions records: for each record
// its bearing from a centre (degrees clockwise from north, -90 up to 270) and
// its distance from the centre in metres.
class CBearingIterator : public CPointSource {
public:
    // The centre: a corner of the set's bounds, or (centreX, centreY).
    CBearingIterator(const CPointSet& set, BearingOrigin origin, double centreX, double centreY);

    void Next(double& x, double& y, double& intensity, double& weight, double& time) override;
    long GetRecordCount() override { return m_set.GetCount(); }
    void GetCentre(double& centreX, double& centreY) const;

private:
    const CPointSet& m_set;
    int m_position = 0;
    double m_centreX;
    double m_centreY;
    int m_setCoordinateCode;
    double m_metreFactor; // the set's data units in one metre
};
