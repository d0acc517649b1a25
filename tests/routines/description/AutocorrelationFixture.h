#pragma once
// The fixture of the autocorrelation and correlogram tests and of their
// reference scripts (tools/verify/autocorrelation_reference.R,
// tools/verify/correlogram_reference.R): 30 points in feet (points 3 and 7
// coincide) with their intensities.
#include <iterator>
#include <memory>
#include <vector>

#include "data/PointSet.h"
#include "tests/support/PointSources.h"

inline constexpr double kX[] = {15622.4, 12116.9, 14196.0, 1782.0,  12614.3, 19616.2, 8468.1,  1782.0,
                                19165.3, 13519.6, 3943.9,  13441.2, 19854.8, 4189.7,  17077.2, 13978.2,
                                4433.5,  3695.4,  19083.1, 6808.8,  8827.9,  13121.7, 8806.0,  5.3,
                                5205.1,  9444.7,  15225.4, 12127.7, 8603.9,  3820.6};
inline constexpr double kY[] = {11769.8, 2806.9,  10856.7, 7461.1,  8283.1, 5759.8, 3044.9, 7461.1,
                                9622.3,  4142.0,  213.3,   2889.5,  13818.0, 10675.6, 8703.9, 6024.4,
                                12268.9, 3947.8,  9496.1,  180.1,   9685.3, 14588.4, 10625.7, 1151.1,
                                8872.7,  4751.9,  13795.4, 271.7,   178.2,  1443.0};
inline constexpr double kZ[] = {5.06, 6.65, 5.11, 3.72, 7.83, 8.36, 4.88, 5.04, 6.46, 5.59,
                                3.98, 4.42, 7.8,  4.83, 6.23, 6.9,  6.06, 7.84, 5.95, 4.2,
                                5.4,  4.81, 7.54, 6.85, 6.39, 4.76, 7.98, 8.6,  6.0,  4.44};

// The fixture's records, the coordinates scaled.
inline std::vector<TestRecord> FixtureRecords(double scale = 1.0)
{
    std::vector<TestRecord> records;
    for (std::size_t i = 0; i < std::size(kX); ++i)
        records.push_back({kX[i] * scale, kY[i] * scale, 1, kZ[i], 0});
    return records;
}

// The fixture as a point set in the unit (feet unless named), with its
// intensities unless told otherwise.
inline std::unique_ptr<CPointSet> FixtureSet(int unit = DATA_FEET, double scale = 1.0, bool intensity = true)
{
    TestSource source(FixtureRecords(scale), COORD_PROJECTED, DISTANCE_DIRECT, unit, TIME_DAYS);
    source.m_hasIntensity = intensity ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}
