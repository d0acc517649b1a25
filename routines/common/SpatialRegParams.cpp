/*
 * Looks defaults up in two tables indexed by the SR_UNIT values, so their entries must keep that
 * enum's order.
 */
#include "routines/common/SpatialRegParams.h"

namespace {
// By unit: miles, nautical miles, feet, kilometres, metres.
const double kAlpha[SR_UNIT_COUNT] = {-1.0, -1.15, -0.0001895, -0.621, -0.000621};
// In feet 0.005 * 5280 = 26.4.
const double kZeroDistance[SR_UNIT_COUNT] = {0.005, 0.0043, 26.4, 0.008, 8.0};
} // namespace

bool DefaultAlphaForUnit(int unit, double& alpha)
{
    if (unit < 0 || unit >= SR_UNIT_COUNT)
        return false;
    alpha = kAlpha[unit];
    return true;
}

bool DefaultZeroDistanceForUnit(int unit, double& value)
{
    if (unit < 0 || unit >= SR_UNIT_COUNT)
        return false;
    value = kZeroDistance[unit];
    return true;
}
