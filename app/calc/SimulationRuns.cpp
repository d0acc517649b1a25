/*
 * Serves a routine's simulation runs: it makes each run's uniform data set, reduces the runs'
 * values to the rows of a table and paces the progress display. UniformRunSet collects notes and
 * dump failures in the record, which SimulationNotes afterwards turns into report lines.
 * CSimulationRunMeter remembers the last run shown and uses SimulationRunPercent to decide on the
 * next.
 */
#include "app/calc/SimulationRuns.h"

#include <algorithm>

#include "app/calc/RunSettings.h"

#include "app/calc/Simulation.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"

std::optional<std::array<double, 12>> SimulationTableValues(std::span<const double> values)
{
    if (values.empty())
        return std::nullopt;
    std::vector<double> sorted(values.begin(), values.end());
    const std::vector<double> at = ValuesAtRanks(sorted, kSimulationPercentiles, CRankRule::FromEachEnd);
    std::array<double, 12> table {};
    // The copy has no bounds check, so the ranks asked for must not yield more than the twelve
    // values the table holds.
    std::copy(at.begin(), at.end(), table.begin());
    return table;
}

std::unique_ptr<CPointSet> UniformRunSet(const CPointSet& real, int run, double studyArea, const CSimulationDump& dump,
    CRandomStream& random, CSimulationRecord& record)
{
    if (MakeSimulationBox(real, studyArea).flat) {
        const std::string note = FlatSimulationBoxNote(studyArea);
        // The text itself is compared, so many runs over the same flat box leave one note.
        if (std::find(record.notes.begin(), record.notes.end(), note) == record.notes.end())
            record.notes.push_back(note);
    }
    // The one draw and dump of the uniform null model (SimulationData.h).
    CRunContext context;
    // An empty folder name is what switches the dump off.
    context.dumpSimulatedData = !dump.folder.empty();
    context.dumpFolder = dump.folder;
    return DrawUniformRunSet(real, studyArea, context, dump.shortName, run, random, record);
}

std::vector<std::string> SimulationNotes(const CSimulationRecord& record)
{
    std::vector<std::string> notes = record.notes;
    if (!record.dumpError.empty())
        notes.push_back("    Simulated data could not be written to " + record.dumpError);
    return notes;
}

std::string SimulationRunText(int run, int runs)
{
    return Format("Running simulation #%d of %d...", run, runs);
}

int SimulationRunPercent(int run, int runs)
{
    if (runs <= 0)
        return 0;
    // The run being started is not counted as done: run 1 of 200 gives 0 and run 51 gives 100 * 50
    // / 200 = 25. The clamp holds a run number outside the range to 0 or 100 percent.
    const long long done = std::clamp(run - 1, 0, runs);
    return static_cast<int>(100LL * done / runs);
}

bool CSimulationRunMeter::Due(int run, int runs)
{
    const auto now = std::chrono::steady_clock::now();
    const int percent = SimulationRunPercent(run, runs);
    const bool due
        = run <= 1 || run >= runs || percent != m_lastPercent || now - m_lastShown >= std::chrono::milliseconds(100);
    if (due) {
        // Updated for shown runs alone, so the tenth of a second is measured from the last display
        // and not from the last call.
        m_lastPercent = percent;
        m_lastShown = now;
    }
    return due;
}
