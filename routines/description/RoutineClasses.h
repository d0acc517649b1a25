#pragma once
// The tab's routine classes and rows made from its pages' records: a routine
// made from one sub-record of it (with the run context when its constructor
// takes one), and a row switched on by a sub-record's "on".
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/calc/RunSettings.h"

template <class Routine, class Settings, class Sub> CRoutineClass SubRecordClass(const char* name, Sub Settings::*sub)
{
    return RoutineClass<Settings>(
        name, [sub](const Settings& s, const CRunContext& context) {
            if constexpr (std::is_constructible_v<Routine, const Sub&, const CRunContext&>)
                return std::make_unique<Routine>(s.*sub, context);
            else
                return std::make_unique<Routine>(s.*sub);
        });
}

template <class Settings, class Sub>
CRoutineRow SubRecordSwitchRow(int number, CRoutineClass routineClass, Sub Settings::*sub)
{
    return ConditionRow<Settings>(
        number, std::move(routineClass), [sub](const Settings& record) { return (record.*sub).on; });
}
