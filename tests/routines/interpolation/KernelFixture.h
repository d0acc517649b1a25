/*
 * Builds the point sets and the reference grid that the kernel tests work on. A list of records is
 * wrapped in a test source, whose weight and intensity flags are set before the point set is built
 * from it. The default fixture passes its record list to that same builder, while the grid is made
 * separately, so a test joins the two through the distances from cells to points.
 */
#pragma once
// The points and grid of tools/verify/kernel_reference.py: twelve points in
// feet with weights and intensities, and a grid of 10 x 8 cells of 100 feet
// from the origin.
#include <memory>
#include <vector>

#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "tests/support/PointSources.h"

inline std::unique_ptr<CPointSet> MakeKernelSet(const std::vector<TestRecord>& records, int unit = DATA_FEET,
                                                bool weight = true, bool intensity = true)
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, unit, TIME_DAYS);
    source.m_hasWeight = weight ? 1 : 0;
    source.m_hasIntensity = intensity ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

inline std::vector<TestRecord> KernelRecords(double scale = 1.0)
{
    // Columns are x, y, weight and intensity; the scale multiplies only x and y.
    const double p[12][4] = {{120.5, 95.0, 1.0, 2.0},  {310.0, 220.5, 2.0, 1.0}, {450.25, 610.0, 1.0, 1.5},
                             {505.0, 390.0, 3.0, 1.0}, {700.5, 150.0, 1.0, 2.5}, {815.0, 705.0, 2.0, 1.0},
                             {222.0, 505.5, 1.0, 1.0}, {610.0, 480.0, 1.5, 3.0}, {930.0, 330.0, 1.0, 1.0},
                             {380.0, 300.0, 2.5, 2.0}, {405.0, 330.0, 1.0, 1.0}, {660.0, 260.0, 1.0, 1.0}};
    std::vector<TestRecord> records;
    for (const auto& r : p)
        records.push_back(TestRecord{r[0] * scale, r[1] * scale, r[2], r[3], 0.0});
    return records;
}

inline std::unique_ptr<CPointSet> MakeKernelFixture()
{
    return MakeKernelSet(KernelRecords());
}

inline std::unique_ptr<CGridPointSet> MakeKernelGrid(int unit = DATA_FEET)
{
    return std::make_unique<CGridPointSet>(0.0, 0.0, 1000.0, 800.0, 100.0, COORD_PROJECTED, DISTANCE_DIRECT, unit,
                                           TIME_DAYS);
}
