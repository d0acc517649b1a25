#pragma once
// What a routine's view makes of a result, for tests that read one part of
// it (a graph, a window, the outputs) without running the routine.
#include <memory>

#include "app/calc/GraphData.h"
#include "app/calc/Routine.h"
#include "data/PointSet.h"
#include "tests/support/PointSources.h"

// The graph of a button of the view of the result (inputs of no points: a
// graph is a function of the settings and the result).
template <class Settings, class Result>
std::unique_ptr<CGraphData> ViewGraph(
    const CRoutineDefinition<Settings, Result>& definition, const Settings& settings, const Result& result, int button)
{
    const CRunContext context;
    const CRoutineInputs inputs {NoPoints(), nullptr, context};
    const CRoutineView view = definition.view(inputs, settings, result);
    return view.graph ? view.graph(button) : nullptr;
}

// The outputs of the definition on the result, as the run writes them on
// the executor (the report they write is dropped).
template <class Settings, class Result>
void WriteOutputs(const CRoutineDefinition<Settings, Result>& definition, const CRoutineInputs& inputs,
    const Settings& settings, Result& result, CExecutor& executor)
{
    CReportLineList lines;
    CReportWriter report(lines);
    definition.outputs(report, inputs, settings, result, executor);
}
