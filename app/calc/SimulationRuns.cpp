#include "app/calc/SimulationRuns.h"

#include <algorithm>
#include <filesystem>

#include "platform/HostServices.h"

#include "app/calc/Simulation.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"

CPercentileRecord SimulationPercentiles(std::span<CCalcResult*> results, int valueType)
{
    CPercentileRecord record {};
    const std::size_t m = results.size();
    if (m == 0)
        return record;
    std::stable_sort(results.begin(), results.end(),
        [valueType](CCalcResult* a, CCalcResult* b) { return a->GetValue(valueType) < b->GetValue(valueType); });
    for (std::size_t k = 0; k < kSimulationPercentiles.size(); ++k)
        record[k] = results[RankOf(m, kSimulationPercentiles[k], CRankRule::FromEachEnd)];
    record[12] = nullptr;
    return record;
}

std::optional<std::array<double, 12>> SimulationTableValues(std::span<const double> values)
{
    if (values.empty())
        return std::nullopt;
    std::vector<double> sorted(values.begin(), values.end());
    const std::vector<double> at = ValuesAtRanks(sorted, kSimulationPercentiles, CRankRule::FromEachEnd);
    std::array<double, 12> table {};
    std::copy(at.begin(), at.end(), table.begin());
    return table;
}

std::unique_ptr<CPointSet> UniformRunSet(const CPointSet& real, int run, double studyArea, const CSimulationDump& dump,
    CRandomStream& random, CSimulationRecord& record)
{
    const CSimulationBox box = MakeSimulationBox(real, studyArea);
    if (box.flat) {
        const std::string note = studyArea > 0.0
            ? "    Note: the points have no area (one point, or points on one line); the "
              "simulated points are drawn in a box opened about their centre to the study area."
            : "    Note: the points have no area (one point, or points on one line) and no "
              "study area was given; the simulated points lie on the points' own spot or line.";
        if (std::find(record.notes.begin(), record.notes.end(), note) == record.notes.end())
            record.notes.push_back(note);
    }
    // The simulated points measure as the real ones do, through the same
    // network for network distances.
    std::unique_ptr<CPointSet> simulated = std::make_unique<CRandomPointSet>(random, real.GetCount(), box.minX, box.minY,
        box.maxX, box.maxY, box.minTime, box.maxTime, real.GetCoordinateCode(), real.GetDistanceType(),
        real.GetDataUnit(), real.GetTimeUnit(), real.GetNetwork());
    simulated->SetStudyArea(real.GetStudyArea());
    if (dump.folder.empty())
        return simulated;
    const std::string path = SimulatedDataPath(dump.folder, dump.shortName, run);
    std::string error;
    // A folder that is not there fails every run alike: it is said once,
    // and no run writes (nor asks the user) there.
    std::error_code folderError;
    std::unique_ptr<CPointSet> dumped;
    if (!std::filesystem::is_directory(dump.folder, folderError))
        error = "the folder does not exist";
    else
        dumped = DumpSimulatedData(*simulated, path, &error);
    if (dumped) {
        dumped->SetStudyArea(real.GetStudyArea());
        return dumped;
    }
    // The run is not dumped and the simulation goes on.
    if (record.dumpError.empty()) {
        NoteWriteFailure();
        record.dumpError = path + ": " + error;
    }
    return simulated;
}

std::vector<std::string> SimulationNotes(const CSimulationRecord& record)
{
    std::vector<std::string> notes = record.notes;
    if (!record.dumpError.empty())
        notes.push_back("    Simulated data could not be written to " + record.dumpError);
    return notes;
}

void CSimulationSets::Start(bool dump, std::string dumpFolder, std::string shortName)
{
    m_dump = dump;
    m_dumpFolder = std::move(dumpFolder);
    m_shortName = std::move(shortName);
    m_record = CSimulationRecord();
    m_notes.clear();
}

std::unique_ptr<CPointSet> CSimulationSets::MakeRunSet(
    const CPointSet& real, int runIndex, double studyArea, CRandomStream& random, std::vector<std::string>& notes)
{
    const CSimulationDump dump {m_dump ? m_dumpFolder : std::string(), m_shortName};
    std::unique_ptr<CPointSet> simulated = UniformRunSet(real, runIndex + 1, studyArea, dump, random, m_record);
    std::vector<std::string> said = SimulationNotes(m_record);
    for (std::size_t k = m_notes.size(); k < said.size(); ++k)
        notes.push_back(said[k]);
    m_notes = std::move(said);
    return simulated;
}

std::string SimulationRunText(int run, int runs)
{
    return Format("Running simulation #%d of %d...", run, runs);
}

int SimulationRunPercent(int run, int runs)
{
    if (runs <= 0)
        return 0;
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
        m_lastPercent = percent;
        m_lastShown = now;
    }
    return due;
}
