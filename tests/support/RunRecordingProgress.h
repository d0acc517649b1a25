#pragma once
// A progress that records the simulation runs a statistic says it has begun,
// run k of N in the order they were said.
#include <utility>
#include <vector>

#include "app/calc/Routine.h"

class CRunRecordingProgress : public CProgress {
public:
    void SimulationRun(int run, int runs) override { seen.emplace_back(run, runs); }
    std::vector<std::pair<int, int>> seen;
};
