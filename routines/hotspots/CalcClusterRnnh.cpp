/*
 * Gives the shared clustering a distance threshold that varies from place to place with a kernel
 * density of the risk set. NnhRiskGrid lays out an empty grid, NnhRiskRow fills in one cell's
 * density per row of the pass, and NnhRiskSurface, once every row is in, turns the densities into
 * thresholds. Until that last step the thresholds are all zero, so NnhPairThreshold is meaningful
 * only after it. The remaining steps come from the common definition, bound here to this variant.
 */
#include "routines/hotspots/CalcClusterRnnh.h"

#include <algorithm>
#include <cmath>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/common/KernelFunctions.h"

namespace {
constexpr unsigned kMaxColumns = 200;
constexpr double kDegreesToRadians = 0.01745328251994;
constexpr double kSquareMetresPerSquareDegree = 12347654400.0;

// Cells are half open and values outside the grid go to the nearest edge: with origin 0, size 10
// and 5 cells, 27 gives 2, 50 gives 4 and -3 gives 0. The negated tests also send NaN to 0, and
// the upper limit is compared as a double so that a huge value is never cast to int.
int CellIndex(double value, double origin, double size, int cells)
{
    if (!(size > 0.0) || cells <= 0)
        return 0;
    const double cell = std::floor((value - origin) / size);
    if (!(cell >= 0.0))
        return 0;
    return cell > cells - 1 ? cells - 1 : static_cast<int>(cell);
}

// Kept at namespace scope because a reference template argument needs an object with static
// storage.
constexpr CNnhVariant kRiskVariant {NnhKind::RiskAdjusted, "RNNH",
    "Risk-Adjusted Nearest Neighbor Hierarchical Clustering",
    "Risk-Adjusted Nearest Neighbor Hierarchical Clustering:"};
} // namespace

int CNnhRiskSurface::CellOf(double x, double y) const
{
    const int column = CellIndex(x, minX, cellWidth, columns);
    const int row = CellIndex(y, minY, cellHeight, rows);
    const int cell = row * columns + column;
    // With no thresholds this still returns 0, which is not a valid index then, so callers test
    // for empty first.
    return std::clamp(cell, 0, std::max(0, static_cast<int>(thresholds.size()) - 1));
}

// Taking the smaller value makes the result independent of the order of the two points: thresholds
// 300 and 120 give 120.
double NnhPairThreshold(const CNnhRiskSurface& surface, const CDataPoint& a, const CDataPoint& b)
{
    if (surface.thresholds.empty())
        return 0.0;
    const double first = surface.thresholds[static_cast<std::size_t>(surface.CellOf(a.x, a.y))];
    const double second = surface.thresholds[static_cast<std::size_t>(surface.CellOf(b.x, b.y))];
    return std::min(first, second);
}

std::shared_ptr<CNnhRiskSurface> NnhRiskGrid(const CPointSet* risk, const CNnhRoutineSettings& settings)
{
    if (!risk || risk->GetCount() <= 0)
        throw CRoutineRefusal("The risk file holds no points.");
    auto surface = std::make_shared<CNnhRiskSurface>();
    surface->useWeight = settings.useWeight && risk->HasWeight();
    surface->useIntensity = settings.useIntensity && risk->HasIntensity();
    surface->divisor = risk->GetUnitFactor(static_cast<int>(settings.risk.kernel.outUnit));
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    risk->GetBounds(minX, minY, maxX, maxY);
    const int columns = static_cast<int>(std::clamp<unsigned>(settings.risk.sensitivity, 1, kMaxColumns));
    std::shared_ptr<CGridPointSet> grid;
    // A throw and a null grid both end as a CRoutineRefusal, so callers meet one kind of failure.
    try {
        grid = CGridPointSet::CGridPointSetByColumns(minX, minY, maxX - minX, maxY - minY, columns,
            risk->GetCoordinateCode(), risk->GetDistanceType(), risk->GetDataUnit(), risk->GetTimeUnit(),
            risk->GetNetwork());
    } catch (const std::exception& e) {
        throw CRoutineRefusal(Format("The risk grid cannot be made over the risk file's extent: %s", e.what()));
    }
    if (!grid)
        throw CRoutineRefusal("The risk grid cannot be made over the risk file's extent");
    surface->columns = grid->GetColumnCount();
    surface->rows = grid->GetRowCount();
    // The bounds are read back from the grid, replacing the risk set's, so that the cell sizes
    // used by CellOf agree with the grid actually made.
    grid->GetBounds(minX, minY, maxX, maxY);
    surface->minX = minX;
    surface->minY = minY;
    surface->cellWidth = surface->columns > 0 ? (maxX - minX) / surface->columns : 0.0;
    surface->cellHeight = surface->rows > 0 ? (maxY - minY) / surface->rows : 0.0;
    surface->densities.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    surface->thresholds.assign(surface->densities.size(), 0.0);
    surface->grid = std::move(grid);
    return surface;
}

// The row's index is the cell's index. Each row writes only its own element of state.densities, so
// the workers need no lock here.
void NnhRiskRow(CNnhState& state, CDistanceRow& row)
{
    const CPointSet* risk = state.risk;
    const int i = row.GetIndex();
    if (!risk || !state.surface || i < 0 || i >= static_cast<int>(state.densities.size()))
        return;
    const CKernelSettings& kernel = state.settings.risk.kernel;
    const double h = kernel.IsFixed() ? kernel.interval * risk->GetUnitFactor(static_cast<int>(kernel.intervalUnit))
                                      : AdaptiveBandwidth(row, kernel.minSample);
    state.densities[static_cast<std::size_t>(i)] = KernelEstimate(static_cast<int>(kernel.kernel), *risk,
        row.GetValues(), h, state.surface->divisor, state.surface->useWeight, state.surface->useIntensity);
}

void NnhRiskSurface(CNnhState& state)
{
    const CPointSet* risk = state.risk;
    // The state holds the surface as const, so a copy is filled and swapped in at the end.
    auto surface = std::make_shared<CNnhRiskSurface>(*state.surface);
    surface->densities = state.densities;
    // The sum in cell order, so that it does not depend on the order in
    // which the rows came.
    double sum = 0.0;
    for (double density : surface->densities)
        sum += density;
    surface->densitySum = sum;
    const int n = state.data ? state.data->GetCount() : 0;
    // Scales the densities so that they add up to the number of incidents: 50 incidents over a sum
    // of 200 give 0.25, and a density of 16 becomes 4 expected incidents.
    const double ratio = sum > 0.0 ? n / sum : 0.0;
    double area = surface->cellWidth * surface->cellHeight;
    if (risk && risk->GetCoordinateCode() == COORD_SPHERICAL) {
        double meanX = 0.0, meanY = 0.0, weights = 0.0;
        risk->GetMean(meanX, meanY, weights, true, false);
        // Spherical cell sizes are in degrees. One mean latitude serves the whole grid; at 60
        // degrees the cosine halves the area.
        area *= std::cos(meanY * kDegreesToRadians) * kSquareMetresPerSquareDegree;
    }
    surface->cellArea = area;
    const double z = state.z;
    for (std::size_t c = 0; c < surface->densities.size(); ++c) {
        const double expected = ratio * surface->densities[c];
        // With 4 expected incidents in an area of 100, z = 0 gives 2.5 and z = 1 gives 2.5 -
        // 0.6534 = 1.8466. A cell expecting none gets 0, which also avoids dividing by zero.
        surface->thresholds[c] = expected > 0.0
            ? 0.5 * std::sqrt(area / expected) - z * 0.26136 / std::sqrt(expected * expected / area)
            : 0.0;
    }
    state.surface = std::move(surface);
}

CNnhRoutineSettings RnnhSettingsOf(const CHotSpot1Settings& settings)
{
    CNnhRoutineSettings options = NnhSettingsOf(settings.nnh);
    options.useWeight = settings.useWeight;
    options.useIntensity = settings.useIntensity;
    options.risk = settings.risk;
    options.gridPairs = false;
    return options;
}

const CNnhDefinition kRnnhRoutine = NnhRoutine<kRiskVariant>();

CNnhClusters ClusterRnnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kRnnhRoutine, inputs, settings, executor, progress);
}
