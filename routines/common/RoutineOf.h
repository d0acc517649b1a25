#pragma once
// A routine class whose routines are made from their page's record (and the
// run context, for the routines that take it) or from the sub-record of it
// they need, so that a row holds each class it starts in one expression:
//     SwitchRow(26, RoutineOf("CCalcIncidentDetection", kForecastRoutine), &CTimeSeriesSettings::on)
//     RoutineOf<CCalcClusterNNH>("CCalcClusterNNH", &CHotSpot1Settings::nnh)
// The name labels the routine; nothing finds the routine by it.
#include <memory>
#include <type_traits>

#include "app/calc/CalcThread.h"
#include "app/calc/Routine.h"
#include "app/calc/RunSettings.h"

template <class Routine, class Settings>
CRoutineClass RoutineOf(const char* name)
{
    return RoutineClass<Settings>(name, [](const Settings& settings, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
        if constexpr (std::is_constructible_v<Routine, const Settings&, const CRunContext&>)
            return std::make_unique<Routine>(settings, context);
        else
            return std::make_unique<Routine>(settings);
    });
}

template <class Routine, class Settings, class Sub>
CRoutineClass RoutineOf(const char* name, Sub Settings::*sub)
{
    return RoutineClass<Settings>(name, [sub](const Settings& settings, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
        if constexpr (std::is_constructible_v<Routine, const Sub&, const CRunContext&>)
            return std::make_unique<Routine>(settings.*sub, context);
        else
            return std::make_unique<Routine>(settings.*sub);
    });
}

// A routine of the framework (app/calc/Routine.h) made from the sub-record of
// its page's record that it reads: the definition's statistic, report and
// outputs run on a CRoutineAdapter with a copy of the sub-record and the run
// context.
template <class Settings, class Result, class PageSettings>
CRoutineClass RoutineOf(const char* name, const CRoutineDefinition<Settings, Result>& definition,
                        Settings PageSettings::*sub)
{
    return RoutineClass<PageSettings>(
        name, [&definition, sub](const PageSettings& settings, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings.*sub, context);
        });
}

// A routine of the framework made from the whole record of its page: the
// definition runs on a CRoutineAdapter with a copy of the record and the run
// context.
template <class Settings, class Result>
CRoutineClass RoutineOf(const char* name, const CRoutineDefinition<Settings, Result>& definition)
{
    return RoutineClass<Settings>(
        name, [&definition](const Settings& settings, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings, context);
        });
}
