#pragma once
// A routine class whose routines are made from a definition and their page's
// record (or the sub-record of it they read) with the run context, so that a
// row holds each class it starts in one expression:
//     SwitchRow(26, RoutineOf("CCalcIncidentDetection", kForecastRoutine), &CTimeSeriesSettings::on)
// Row routines (app/calc/RowRoutine.h) are made the same way, by the
// overloads there. The name labels the routine; nothing finds the routine by
// it.
#include <memory>

#include "app/calc/CalcThread.h"
#include "app/calc/Routine.h"
#include "app/calc/RunSettings.h"

// A routine of the framework (app/calc/Routine.h) made from the sub-record of
// its page's record that it reads: the definition's statistic, report and
// outputs run on a CRoutineAdapter with a copy of the sub-record and the run
// context.
template <class Settings, class Result, class PageSettings>
CRoutineClass RoutineOf(
    const char* name, const CRoutineDefinition<Settings, Result>& definition, Settings PageSettings::*sub)
{
    return RoutineClass<PageSettings>(
        name, [&definition, sub](const PageSettings& settings, const CRunContext& context) {
            return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings.*sub, context);
        });
}

// A routine of the framework made from the whole record of its page: the
// definition runs on a CRoutineAdapter with a copy of the record and the run
// context.
template <class Settings, class Result>
CRoutineClass RoutineOf(const char* name, const CRoutineDefinition<Settings, Result>& definition)
{
    return RoutineClass<Settings>(name, [&definition](const Settings& settings, const CRunContext& context) {
        return std::make_unique<CRoutineAdapter<Settings, Result>>(definition, settings, context);
    });
}
