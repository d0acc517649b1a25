#pragma once
// The hierarchical clusterings' statistics called directly, on an executor
// of their own (CallRowStatistic), the set's bounds the study area unless
// one is given (square data units); and a clustering's page through the run
// harness, for its text and outputs.
#include "data/PointSet.h"
#include "platform/Executor.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "tests/support/RoutineRun.h"

using CNnhStatistic = CNnhClusters (*)(const CRowRoutineInputs&, const CNnhRoutineSettings&, CExecutor&, CProgress&);

// The statistic on the set as the real data's run, on `workers` workers.
inline CNnhClusters RunNnh(CNnhStatistic statistic, const CPointSet& set, const CNnhRoutineSettings& settings,
    const CPointSet* second = nullptr, int workers = 4, double studyArea = 0.0,
    const CRunContext& context = CRunContext())
{
    return CallRowStatistic(statistic, &set, settings,
        {.second = second,
            .context = &context,
            .studyArea = studyArea > 0.0 ? studyArea : kBoundsArea,
            .workers = workers});
}

// The statistic on the set as simulation run 0 of the routine whose real
// run the settings saw last.
inline CNnhClusters RunNnhSimulation(CNnhStatistic statistic, const CPointSet& set, const CNnhRoutineSettings& settings,
    const CPointSet* second = nullptr)
{
    return CallRowStatistic(
        statistic, &set, settings, {.second = second, .studyArea = kBoundsArea, .simulationRun = 0, .workers = 2});
}

// The text of the refusal the statistic throws (empty when it throws none).
inline std::string NnhRefusal(CNnhStatistic statistic, const CPointSet& set, const CNnhRoutineSettings& settings,
    const CPointSet* second = nullptr, const CRunContext& context = CRunContext())
{
    try {
        RunNnh(statistic, set, settings, second, 2, 0.0, context);
    } catch (const CRoutineRefusal& refusal) {
        return refusal.what();
    }
    return std::string();
}

// The page of a clustering run with the run's row workers once it shows its
// end time and, with simulation runs, their table (its outputs written).
inline std::vector<std::string> NnhPage(
    const CNnhDefinition& definition, const CNnhRoutineSettings& s, CPointSet& set, int workers = 4)
{
    HeadlessRun run(workers);
    auto routine = MakeRoutine(definition, s);
    WorkersEnd workersEnd {run};
    run.StartRows(*routine, &set);
    auto page = [&] { return HeadlessRun::Page(*routine); };
    auto ended = [&] {
        if (!page() || !page()->HasLine("    End time"))
            return false;
        return s.nnh.simulations == 0 || page()->HasLine("    Distribution of the number of clusters")
            || page()->HasLine("    No clusters found in simulation.");
    };
    EXPECT_TRUE(WaitFor(ended, 30000));
    std::vector<std::string> lines = page() ? page()->Lines() : std::vector<std::string>();
    run.Close(*routine);
    return lines;
}
