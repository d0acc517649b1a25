// The driver of a routine's computation and its Monte Carlo runs: the
// statistic of the real data, then of each simulated data set, and the table
// of their order statistics.
#include "app/calc/CalcThread.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SharedProgress.h"

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"

void CCalcThread::Calculate()
{
    if (!Validate())
        return;
    PrintHeader();
    Flush();
    bool error = false;
    std::unique_ptr<CCalcResult> result = Compute(error);
    if (error)
        result.reset();
    else {
        PrintResult(result.get());
        Flush();
        result.reset();
        const int runs = m_nSimulationRuns;
        if (runs > 0) {
            std::vector<std::unique_ptr<CCalcResult>> results;
            AddLine("");
            // A stopped routine starts no further run: nothing it computes
            // is shown any more.
            for (int i = 0; i < runs && !IsStopRequested(); ++i) {
                PrepareSimulation(i);
                bool runError = false;
                std::unique_ptr<CCalcResult> runResult;
                try {
                    runResult = Compute(runError);
                } catch (...) {
                    // The real data set is back before the error is reported.
                    RestoreData();
                    EndSimulationProgress();
                    throw;
                }
                RestoreData();
                if (!runError && runResult)
                    results.push_back(std::move(runResult));
            }
            EndSimulationProgress();
            FinishSimulation(results);
        }
        WriteEndTime();
    }
    Flush();
}

void CCalcThread::WriteEndTime()
{
    // Every run has ended: the routine's end time.
    RecordEndTime();
    AddLine("");
    AddTimeLineAt(CReportWriter(*this, CReportStyle {23, false, "  "}).Label("End time"),
        GetEndTime().value_or(std::time(nullptr)));
}

CPercentileRecord CCalcThread::PercentileTable(std::span<CCalcResult*> results, int valueType)
{
    return SimulationPercentiles(results, valueType);
}

void CCalcThread::PrepareSimulation(int runIndex)
{
    // Everything is taken from the real set, never from a simulated one.
    const CPointSet* real = m_pRealData;
    if (!real)
        throw CSpatialException("No data set to simulate");
    // Without a study area of the user's the box keeps the bounds: the
    // study area is then the bounds' own area.
    const double area = HasStudyAreaSetting() ? GetStudyArea(real) : 0.0;
    std::vector<std::string> notes;
    std::unique_ptr<CPointSet> simulated = m_simulation.MakeRunSet(*real, runIndex, area, RunStream(), notes);
    ShowSimulationProgress(runIndex);
    for (const std::string& note : notes)
        AddLine(note);

    std::unique_ptr<CPointSet> previous;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        previous = std::move(m_pSimulatedData);
        m_pSimulatedData = std::move(simulated);
        m_pData = m_pSimulatedData.get();
        m_bSimulating = true;
    }
    previous.reset();
    OnSimulationData();
}

void CCalcThread::ShowSimulationProgress(int runIndex)
{
    ShowSimulationRun(runIndex + 1, m_nSimulationRuns > 0 ? m_nSimulationRuns : 1);
}

void CCalcThread::ShowSimulationRun(int run, int runs)
{
    // The bars count the runs; the routine's own steps inside a run move
    // neither (SetProgress).
    if (!m_simulationProgress.exchange(true)) {
        m_simulationMeter = CSimulationRunMeter();
        // A statistic that makes its runs before it reports leaves its page
        // empty until then: the page says that it is computing.
        if (m_pResultPage && GetOutputLines().empty() && !HasMessages())
            m_pResultPage->SetLines({"", "    Calculating, please wait..."});
    }
    if (!m_simulationMeter.Due(run, runs))
        return;
    const std::string text = SimulationRunText(run, runs);
    const int percent = SimulationRunPercent(run, runs);
    SetStatusText(text, true);
    if (m_pResultPage)
        m_pResultPage->SetProgress(percent);
    if (std::shared_ptr<CSharedProgress> shared = GetResultsProgress()) {
        // The page's title line names the run; without a page the run alone.
        const std::string title = m_pResultPage ? m_pResultPage->GetTitleLine() : std::string();
        shared->UpdateProgress(this, title.empty() ? text : title, percent);
    }
}

void CCalcThread::EndSimulationProgress()
{
    if (!m_simulationProgress.exchange(false))
        return;
    SetStatusText("", true);
    if (std::shared_ptr<CSharedProgress> shared = GetResultsProgress())
        shared->ReleaseProgress(this);
}

void CCalcThread::RestoreData()
{
    // Between simulation runs the title line keeps the run shown last.
    if (!m_simulationProgress)
        SetStatusText("", true);
    std::unique_ptr<CPointSet> simulated;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (!m_bSimulating)
            return;
        m_pData = m_pRealData;
        m_bSimulating = false;
        simulated = std::move(m_pSimulatedData);
    }
    // Freed outside the lock; the real set is never freed here.
    simulated.reset();
}

void CCalcThread::FinishSimulation(std::vector<std::unique_ptr<CCalcResult>>& results)
{
    std::vector<std::unique_ptr<CCalcResult>> owned;
    owned.swap(results);
    std::vector<CCalcResult*> plain;
    plain.reserve(owned.size());
    for (const auto& result : owned)
        plain.push_back(result.get());
    PrintSimulationTable(std::span<CCalcResult*>(plain), std::span<const char* const>(kSimulationLabels));
}

bool CCalcThread::IsSimulating() const
{
    CSingleLock lock(m_pPageLock.get(), true);
    return m_bSimulating;
}
