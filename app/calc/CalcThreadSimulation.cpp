// The plain driver of a routine's computation, its end time, and the bars
// while the simulation engine's runs go on.
#include "app/calc/CalcThread.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SharedProgress.h"

#include "data/StringUtil.h"

void CCalcThread::Calculate()
{
    if (!Validate())
        return;
    PrintHeader();
    Flush();
    bool error = false;
    std::unique_ptr<CCalcResult> result = Compute(error);
    if (!error) {
        PrintResult(result.get());
        Flush();
        result.reset();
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
