#pragma once
// A record source: hands out one record (x, y, intensity, weight, time) at a
// time and raises CArchiveException at the end of its data. Table readers,
// the in-memory list source, the multi-file source and point sets implement it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/DataPoint.h"
#include "platform/Exceptions.h"
#include "platform/LargePages.h"

// The largest size of a coordinate the routines compute with: fourth powers
// of differences of such coordinates, summed over any number of records,
// stay finite. No surveyed or projected place comes near it.
constexpr double kLargestCoordinate = 1e70;

// The bounds, the time range and the signature (the sum of x * y in record
// order) of records, and whether a coordinate is larger than
// kLargestCoordinate (or no number): what a point set computes over its
// records when it takes them, gathered record by record in their order (the
// same operations, so the same values) by a source that appends records at once.
struct CPointSummary {
    std::size_t count = 0; // records added
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, minTime = 0.0, maxTime = 0.0;
    double signature = 0.0;
    bool tooLarge = false;

    void Add(double x, double y, double time)
    {
        if (count++ == 0) {
            minX = maxX = x;
            minY = maxY = y;
            minTime = maxTime = time;
        }
        // Written so that a value that is no number counts as too large.
        tooLarge = tooLarge || !(std::fabs(x) <= kLargestCoordinate) || !(std::fabs(y) <= kLargestCoordinate);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        minTime = std::min(minTime, time);
        maxTime = std::max(maxTime, time);
        signature += x * y;
    }
};

// Memory of a list of records: that of LargeArray, save that the memory of
// the latest large list marked by ReusePointListMemory (above the 16 MiB
// LargeArray keeps, up to 1 GiB) is kept, once freed, for the next list it
// holds, whatever that one's size. Readers mark the lists they read at once:
// reading the same file again (a run computed once more, a set read anew)
// then writes no fresh memory, where the first write of a fresh page is
// dear three quarters of a text file's reading. The kept memory is given
// back before a list it cannot hold takes fresh memory, and the system may
// take its pages back while it is kept (MADV_FREE); other lists (a routine's
// copies) are freed as before, so that no run holds more memory than it
// did. Not kept under AddressSanitizer.
void* AllocatePointList(std::size_t bytes);
void FreePointList(void* data, std::size_t bytes) noexcept;
// Frees the list memory kept; the bytes kept now.
void ReleaseKeptPointList() noexcept;
std::size_t KeptPointListBytes() noexcept;
// The pages a fresh large list takes past its first 2 MiB: as the first
// writes of those 2 MiB tell (the default: large ones where they were dear),
// or always ordinary or always large ones; for testing.
enum class EPointListPages { Timed, Ordinary, Large };
void SetPointListPages(EPointListPages pages) noexcept;

// The memory of a list of records, and one way more to take records into
// it: records made in place, beyond the list's end but within its capacity,
// by a reader's threads each at its own place, are taken in by resize,
// which makes none (a record has no default to be made with, so resize
// makes none anywhere else).
struct CPointListAllocator : LargeArrayAllocator<CDataPoint> {
    template <class U> struct rebind {
        using other = std::conditional_t<std::is_same_v<U, CDataPoint>, CPointListAllocator, LargeArrayAllocator<U>>;
    };
    CPointListAllocator() noexcept = default;
    template <class U> CPointListAllocator(const LargeArrayAllocator<U>&) noexcept { }
    CDataPoint* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(CDataPoint))
            throw std::bad_array_new_length();
        return static_cast<CDataPoint*>(AllocatePointList(count * sizeof(CDataPoint)));
    }
    void deallocate(CDataPoint* data, std::size_t count) noexcept { FreePointList(data, count * sizeof(CDataPoint)); }
    void construct(CDataPoint*) noexcept { }
    template <class... Args> void construct(CDataPoint* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) CDataPoint(std::forward<Args>(args)...);
    }
};

// Records read or collected but not yet taken into a set. A large list takes
// whole pages of its own, ordinary ones (platform/LargePages.h): it is
// written once as it is read, and the first write of large pages is dear.
using CPointList = std::vector<CDataPoint, CPointListAllocator>;

// Marks the list's memory to be kept when it is freed (see AllocatePointList).
void ReusePointListMemory(const CPointList& list) noexcept;

class CPointSource {
public:
    CPointSource(int coordinateCode = 0, int distanceType = 0, int dataUnit = 0, int timeUnit = 0)
        : m_coordinateCode(coordinateCode), m_distanceType(distanceType), m_dataUnit(dataUnit), m_timeUnit(timeUnit)
    {
    }
    virtual ~CPointSource() = default;

    // Fills the next record in the order x, y, intensity, weight, time, or
    // throws CArchiveException (end of file) when there is none. A plain source is empty.
    virtual void Next(double& x, double& y, double& intensity, double& weight, double& time);
    // The number of records, or -1 when the source cannot tell.
    virtual long GetRecordCount();
    // Records of the data that were skipped (a missing or non-numeric value)
    // so far, and the first few of their line (record) numbers, from 1.
    virtual long GetSkippedRecordCount() const { return 0; }
    virtual std::vector<long> GetSkippedRecordLines() const { return {}; }
    // Why records were skipped besides a column's missing-value rule (such
    // as "coordinate is not a finite number"), each reason once, in the order met.
    virtual std::vector<std::string> GetSkipReasons() const { return {}; }
    // Reads every remaining record at once into points (appended in order,
    // made with the distance function), as many calls of Next would; a
    // record that cannot be read is thrown after the records before it are
    // appended. Each record appended is added to summary (where given) as it
    // is appended. False (nothing read) when the source reads only record by
    // record.
    virtual bool ReadRemainingPoints(DistanceFunc, CPointList&, CPointSummary*) { return false; }

    int m_coordinateCode;
    int m_distanceType;
    int m_dataUnit;
    int m_timeUnit;
    // The street network the records measure through with the network
    // distance type (not owned; none otherwise).
    CNetworkDistanceSource* m_network = nullptr;
    // Which variables the source delivers.
    int m_hasXY = 0;
    int m_hasWeight = 0;
    int m_hasIntensity = 0;
    int m_hasDirection = 0;
    int m_hasDistance = 0;
    int m_hasTime = 0;
};
