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

void CSimulationSets::Start(bool dump, std::string dumpFolder, std::string shortName)
{
    m_dump = dump;
    m_dumpFolder = std::move(dumpFolder);
    m_shortName = std::move(shortName);
    m_boxNoted = false;
    m_dumpFailureNoted = false;
    m_notes.clear();
}

std::unique_ptr<CPointSet> CSimulationSets::MakeRunSet(const CPointSet& real, int runIndex, double studyArea,
    CRandomStream& random, std::vector<std::string>& notes)
{
    const CSimulationBox box = MakeSimulationBox(real, studyArea);
    if (box.flat && !m_boxNoted) {
        m_boxNoted = true;
        m_notes.push_back(studyArea > 0.0
                ? "    Note: the points have no area (one point, or points on one line); the "
                  "simulated points are drawn in a box opened about their centre to the study area."
                : "    Note: the points have no area (one point, or points on one line) and no "
                  "study area was given; the simulated points lie on the points' own spot or line.");
        notes.push_back(m_notes.back());
    }
    // The simulated points measure as the real ones do, through the same
    // network for network distances.
    std::unique_ptr<CPointSet> simulated = std::make_unique<CRandomPointSet>(random, real.GetCount(), box.minX, box.minY,
        box.maxX, box.maxY, box.minTime, box.maxTime, real.GetCoordinateCode(), real.GetDistanceType(),
        real.GetDataUnit(), real.GetTimeUnit(), real.GetNetwork());
    simulated->SetStudyArea(real.GetStudyArea());
    if (m_dump) {
        const std::string path = SimulatedDataPath(m_dumpFolder, m_shortName, runIndex + 1);
        std::string error;
        // A folder that is not there fails every run alike: it is said once,
        // and no further run tries (nor asks the user) again.
        std::error_code folderError;
        const bool folderThere = std::filesystem::is_directory(m_dumpFolder, folderError);
        std::unique_ptr<CPointSet> dumped;
        if (!folderThere)
            error = "the folder does not exist";
        else
            dumped = DumpSimulatedData(*simulated, path, &error);
        if (dumped) {
            dumped->SetStudyArea(real.GetStudyArea());
            simulated = std::move(dumped);
        } else if (!m_dumpFailureNoted) {
            // The run is not dumped and the simulation goes on.
            m_dumpFailureNoted = true;
            NoteWriteFailure();
            if (!folderThere)
                m_dump = false;
            m_notes.push_back(Format("    Simulated data could not be written to %s: %s", path.c_str(), error.c_str()));
            notes.push_back(m_notes.back());
        }
    }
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
