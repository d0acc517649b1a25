#pragma once
// Mean direction and circular variance of a set of directions, unweighted and
// weighted by distance, and the mean distance. Directions data are used as
// they are; coordinate data are turned into bearings and distances from an
// origin (the run's: "originopt", "originX", "originY" of the Reference File
// page; 0 the lower-left corner of the data, 1 the upper-right corner, 2 a
// given point), and then the mean direction is placed on the map ("DM") and a
// mean location is triangulated from the bearings seen from the lower-left
// and the upper-right corners ("TM", weighted "TMWT").
//
// A routine of the framework (app/calc/Routine.h): DMean is the statistic;
// kDMeanRoutine runs it with its report and its layers (CalcDMean.cpp) as
// the routine class "CCalcDMean".
#include <memory>
#include <optional>

#include "app/calc/Routine.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CPointSet;

// Why directions data write no layer (the report names the chosen layer's
// "DM" file among those not written).
inline constexpr const char* kNoPlaceOfDirections = "directions data give the mean an angle, not a place on the map";
// Why coordinate data write no triangulated mean ("TM") or no weighted one
// ("TMWT"): the report says the mean could not be triangulated, and names
// the layer among those not written.
inline constexpr const char* kNotTriangulated = "the directional mean could not be triangulated";
inline constexpr const char* kWeightedNotTriangulated = "the weighted directional mean could not be triangulated";

struct CDMeanResult {
    // Coordinate data: their bearings and distances from the run's origin
    // (a point on the origin has no bearing and is left out), the set the
    // means are of. None for directions data.
    std::shared_ptr<const CPointSet> bearings;
    // The points of the set the means are of, and whether it holds
    // directions (the report says it does not, or that there are no points).
    int sampleSize = 0;
    bool directions = false;
    // Unweighted and weighted by distance; none without directions or points.
    std::optional<CDirectionalResult> mean;
    std::optional<CDirectionalResult> weighted;

    // Coordinate data: the means seen from the lower-left and the
    // upper-right corners of the data's bounds and their triangulation.
    struct CTriangulation {
        double lowerX = 0.0, lowerY = 0.0, upperX = 0.0, upperY = 0.0; // the two origins
        CDirectionalResult lower, upper; // unweighted means
        // Triangulate's code (0 an intersection, 1 none, 2 the means
        // coincide, 3 one line, 4 parallel lines) and its point.
        int code = 1;
        double x = 0.0, y = 0.0;
        // The weighted means' point; none when code is 1 or they have none.
        std::optional<std::pair<double, double>> weighted;
    };
    std::optional<CTriangulation> triangulation;
};

CDMeanResult DMean(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CCentrographySettings, CDMeanResult> kDMeanRoutine;
using CDMeanRoutine = CRoutineAdapter<CCentrographySettings, CDMeanResult>;
