#pragma once
// A record source: hands out one record (x, y, intensity, weight, time) at a
// time and raises CArchiveException at the end of its data. Table readers,
// the in-memory list source, the multi-file source and point sets implement it.
#include <string>
#include <vector>

#include "data/DataPoint.h"
#include "platform/Exceptions.h"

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
    // appended. False (nothing read) when the source reads only record by
    // record.
    virtual bool ReadRemainingPoints(DistanceFunc, std::vector<CDataPoint>&) { return false; }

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
