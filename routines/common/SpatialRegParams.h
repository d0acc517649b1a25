#pragma once
// The starting values of the spatial regressions' Markov chain Monte Carlo
// parameters and the distance-decay settings of their spatial weights, as the
// spatial regression parameter dialog holds them and the Regression I page
// copies them for its routines. Never stored in parameter files.
#include <cstdint>
#include <string>

// The distance units of the dialog's unit lists.
enum : int { SR_UNIT_MILES = 0, SR_UNIT_NAUTICAL_MILES, SR_UNIT_FEET, SR_UNIT_KILOMETERS, SR_UNIT_METERS, SR_UNIT_COUNT };
// The distance decays of the spatial weights.
enum : int { SR_DECAY_NEGATIVE_EXPONENTIAL = 0, SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL, SR_DECAY_CONTIGUITY };

struct SpatialRegParams {
    double alpha = -1.0;
    double rho = 0.5;
    double taupsi = 1.0;
    double tauphi = 1.0;
    double searchDistance = 1.0;
    std::int32_t searchDistanceUnit = SR_UNIT_MILES;
    // The distance taken between two different records at the same place.
    double zeroDistanceValue = 0.005;
    std::int32_t zeroDistanceUnit = SR_UNIT_MILES;
    std::int32_t alphaUnit = SR_UNIT_MILES;
    std::int32_t decay = SR_DECAY_NEGATIVE_EXPONENTIAL;
    // The initial coefficients as the user typed them (comma-separated;
    // the routines parse them).
    std::string betaText;
    // The main dialog's coordinate-system index when the page last copied the
    // record (0 spherical, 1 projected, 2 directions).
    std::int32_t coordinateType = 0;
    // The main dialog's data-unit index at that moment (0 degrees, 1 feet,
    // 2 metres, 3 miles, 4 kilometres, 5 nautical miles).
    std::int32_t dataUnit = 0;

    bool operator==(const SpatialRegParams&) const = default;
};

// The default Alpha of a unit: one decay rate of -1 per mile in that unit.
// False, and nothing written, for an index outside the units.
bool DefaultAlphaForUnit(int unit, double& alpha);
// The default distance between different records at one place: 0.005 mile in
// the unit. False, and nothing written, for an index outside the units.
bool DefaultZeroDistanceForUnit(int unit, double& value);
