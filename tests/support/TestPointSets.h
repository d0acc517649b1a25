#pragma once
// Small point sets from coordinates (and times), for the distance-matrix and
// network tests.
#include <memory>
#include <vector>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "tests/support/PointSources.h"

namespace testpoints {
struct Record {
    double x, y;
    double time = 0.0;
};

// network: what the network distance type measures through.
inline std::unique_ptr<CPointSet> MakeSet(const std::vector<Record>& records, int coordinateCode = COORD_PROJECTED,
                                          int distanceType = DISTANCE_DIRECT, CNetworkDistanceSource* network = nullptr)
{
    std::vector<TestRecord> table;
    for (const Record& r : records)
        table.push_back({r.x, r.y, 1.0, 1.0, r.time});
    TestSource source(table, coordinateCode, distanceType, DATA_METRES, TIME_HOURS);
    source.m_network = network;
    return std::make_unique<CPointSet>(source);
}
} // namespace testpoints
