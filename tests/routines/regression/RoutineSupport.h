#pragma once
// Running the regression tab's routines of the framework (app/calc/Routine.h)
// in tests: they read their own tables, so the run's data set holds no
// points; the statistic alone for numbers, the adapter for the report.
#include <vector>

#include "app/calc/Routine.h"
#include "data/PointSet.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

// The statistic of a definition on the settings, on one worker.
template <class Settings, class Result>
Result RunStatistic(const CRoutineDefinition<Settings, Result>& definition, const Settings& settings)
{
    return CallStatistic(definition, NoPoints(), settings, {.workers = 1});
}

// The routine set up on no points (its report through Calculate).
inline void InitOnNoPoints(CCalcThread& routine, CRunOwner* owner = nullptr)
{
    routine.Init(&NoPoints(), nullptr, owner);
}
