#pragma once
// The routine class of a definition of the framework (app/calc/Routine.h)
// made from its page's record alone, for the registration's class names that
// tools and tests construct by name:
//     using CCalcDiscreteChoice = CDefinedRoutine<kChoiceDataSetRoutine>;
#include <type_traits>

#include "app/calc/Routine.h"

template <const auto& Definition>
class CDefinedRoutine : public CRoutineAdapter<typename std::remove_cvref_t<decltype(Definition)>::SettingsType,
                            typename std::remove_cvref_t<decltype(Definition)>::ResultType> {
public:
    using Settings = typename std::remove_cvref_t<decltype(Definition)>::SettingsType;

    explicit CDefinedRoutine(const Settings& settings, const CRunContext& context = CRunContext())
        : CRoutineAdapter<Settings, typename std::remove_cvref_t<decltype(Definition)>::ResultType>(
            Definition, settings, context)
    {
    }
};
