#pragma once
// Assignment of incidents to zones: every primary point goes to its nearest
// secondary point ("CCalcAssignPrim"), or to every zone polygon that holds it
// ("CCalcPointinPolygon"). Both count the points per zone, optionally weight
// the count by a value of the zone, write the secondary file's table again
// with the new fields, and show the counts on a page of rows in windows of
// 45 rows.
//
// Routines of the framework (app/calc/Routine.h): NearestAssignment and
// PointInPolygonAssignment are the statistics, run by kNearestAssignmentRoutine
// and kPointInPolygonRoutine with their reports, windows of rows, saved rows
// and tables.
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/description/ZoneAssignment.h"

struct CAssignmentResult {
    // Why the routine could not count: the message lines shown instead of
    // the report (the first is the routine's own error text); empty when it
    // counted.
    std::vector<std::string> refusal;
    int secondaryCount = 0;
    // The table, the field names, the weights and the notes decided before
    // the counting.
    CAssignmentPlan plan;
    // By secondary point (zone): the primary points assigned, and the count
    // times the zone's weight (weighted only).
    std::vector<int> counts;
    std::vector<double> weighted;
    // Point in polygon: said when the zone file holds no polygons (empty:
    // nothing to say).
    std::string polygonNote;
};

CAssignmentResult NearestAssignment(
    const CRoutineInputs& inputs, const CAssignmentSettings& settings, CExecutor& executor, CProgress& progress);
CAssignmentResult PointInPolygonAssignment(
    const CRoutineInputs& inputs, const CAssignmentSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CAssignmentSettings, CAssignmentResult> kNearestAssignmentRoutine;
extern const CRoutineDefinition<CAssignmentSettings, CAssignmentResult> kPointInPolygonRoutine;
using CAssignmentRoutine = CRoutineAdapter<CAssignmentSettings, CAssignmentResult>;
