#pragma once
// The hierarchical clusterings' statistics called directly, on an executor
// of their own: the run's inputs for a set, its bounds the study area unless
// one is given (square data units); and a clustering's page through the run
// harness, for its text and outputs.
#include "data/PointSet.h"
#include "platform/Executor.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "tests/app/calc/FakeRun.h"

using CNnhStatistic = CNnhClusters (*)(const CRowRoutineInputs&, const CNnhRoutineSettings&, CExecutor&, CProgress&);

// The inputs of the real data's run (run -1) or of simulation run `run` on
// the set.
inline CRowRoutineInputs NnhInputs(const CRunContext& context, const CPointSet& set, const CPointSet* second = nullptr,
    double studyArea = 0.0, int run = -1)
{
    CRowRoutineInputs inputs {context};
    inputs.data = &set;
    inputs.secondData = second;
    inputs.studyArea = studyArea > 0.0 ? studyArea : set.GetBoundsArea();
    inputs.simulationRun = run;
    return inputs;
}

inline CNnhClusters RunNnh(CNnhStatistic statistic, const CPointSet& set, const CNnhRoutineSettings& settings,
    const CPointSet* second = nullptr, int workers = 4, double studyArea = 0.0,
    const CRunContext& context = CRunContext())
{
    const CRowRoutineInputs inputs = NnhInputs(context, set, second, studyArea);
    CExecutor executor(workers);
    CProgress progress;
    return statistic(inputs, settings, executor, progress);
}

// The statistic on the set as simulation run 0 of the routine whose real
// run the settings saw last.
inline CNnhClusters RunNnhSimulation(CNnhStatistic statistic, const CPointSet& set, const CNnhRoutineSettings& settings,
    const CPointSet* second = nullptr)
{
    const CRunContext context;
    CExecutor executor(2);
    CProgress progress;
    return statistic(NnhInputs(context, set, second, 0.0, 0), settings, executor, progress);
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
    FakeRun run(workers);
    auto routine = MakeRoutine(definition, s);
    WorkersEnd workersEnd {run};
    run.Start(*routine, &set);
    run.rowJobs.StartQueuedJobs();
    auto page = [&] { return dynamic_cast<FakePage*>(routine->GetResultPage()); };
    auto ended = [&] {
        if (!page() || !page()->HasLine("    End time"))
            return false;
        return s.nnh.simulations == 0 || page()->HasLine("    Distribution of the number of clusters")
            || page()->HasLine("    No clusters found in simulation.");
    };
    EXPECT_TRUE(WaitFor(ended, 30000));
    std::vector<std::string> lines = page() ? page()->Lines() : std::vector<std::string>();
    if (FakePage* p = page())
        p->CloseWindow();
    run.WaitEnded(routine.get(), 10000);
    return lines;
}
