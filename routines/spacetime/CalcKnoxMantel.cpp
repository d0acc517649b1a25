#include "routines/spacetime/CalcKnoxMantel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <numeric>
#include <utility>

#include "app/calc/ReportWriter.h"
#include "app/calc/RowJobs.h"

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/Executor.h"
#include "routines/common/ReportLines.h"

// --- shared ------------------------------------------------------------------------

CCalcSpaceTimeRow::CCalcSpaceTimeRow(const CSpaceTimeSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

CCalcSpaceTimeRow::~CCalcSpaceTimeRow()
{
    if (m_source)
        m_source->RemoveConsumer(this);
}

void CCalcSpaceTimeRow::Cleanup()
{
    if (m_source) {
        m_source->RemoveConsumer(this);
        m_source.reset();
    }
    CCalcThreadRow::Cleanup();
}

CResultPagePtr CCalcSpaceTimeRow::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateTextPage();
}

namespace {
// "    Sample size ...........:  12"
const CReportStyle kReportStyle {23, true, "  "};
} // namespace

namespace {
// The header of the report (title and rule given), with the simulation runs
// when they are given.
void SpaceTimeHeader(
    CCalcThread& routine, const CPointSet* data, const char* title, int ruleLength, std::optional<int> simulationRuns)
{
    CReportWriter report(routine, kReportStyle);
    routine.AddLine(title);
    report.Rule(ruleLength);
    report.Blank();
    report.SampleSize(data ? data->GetCount() : 0, data);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    // The label has always carried dots of its own.
    report.Row("Input units ....", "%s", data ? data->GetUnitName(false, false) : "");
    report.Row("Time units", "%s", data ? data->GetTimeUnitName(false) : "");
    if (simulationRuns)
        report.Row("Simulation runs", "%d", *simulationRuns);
    report.StartTime();
}

// The percentile table of the runs' statistic under its column caption.
void SpaceTimeSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
    std::span<const char* const> labels, const char* caption)
{
    if (results.empty()) {
        lines.push_back("    No results found in simulation.");
        return;
    }
    const CPercentileRecord table = SimulationPercentiles(results, 0);
    lines.push_back("    Distribution of simulated index (percentile):");
    lines.push_back(caption);
    lines.push_back(ColumnRuleText("    ", {10, 15}));
    const std::size_t count = std::min<std::size_t>(labels.size(), 12);
    for (std::size_t k = 0; k < count; ++k)
        lines.push_back(Format("          %s %15.5f", labels[k], table[k]->GetValue(0)));
}
} // namespace

void CCalcSpaceTimeRow::PrintCommonHeader(const char* title, int ruleLength, bool simulationLine)
{
    SpaceTimeHeader(
        *this, GetData(), title, ruleLength, simulationLine ? std::optional<int>(GetSimulationRuns()) : std::nullopt);
    Flush();
}

std::shared_ptr<CRowIterator> CCalcSpaceTimeRow::MakeSource(bool fresh)
{
    CPointSet* data = GetData();
    if (!data)
        return nullptr;
    if (m_source)
        m_source->RemoveConsumer(this);
    m_source = fresh ? NewDistanceMatrix(*data, *data) : GetDistanceMatrix(*data, *data);
    m_source->EnableTimeDifferences();
    return m_source;
}

void CCalcSpaceTimeRow::PrintSimulationTable(std::span<CCalcResult*> results, std::span<const char* const> labels)
{
    std::vector<std::string> lines;
    FormatSimulationTable(lines, results, labels);
    AddSimulationTableLines(*this, lines);
}

int CCalcSpaceTimeRow::FormatSimulationTable(
    std::vector<std::string>& lines, std::span<CCalcResult*> results, std::span<const char* const> labels)
{
    SpaceTimeSimulationTable(lines, results, labels, TableCaption());
    return static_cast<int>(lines.size());
}

// --- Knox --------------------------------------------------------------------------

namespace {
// The row source of a simulation run whose table is counted at its start:
// no rows, so the pass ends at once.
class CNoRows : public CRowIterator {
public:
    CNoRows() : CRowIterator(kDistanceMatrixCaption) { }
    int RowCount() const override { return 0; }
    std::unique_ptr<CDistanceRow> MakeRow(int) override { return nullptr; }
};
} // namespace

// The helper threads of grid-counted simulation runs: runs are handed over
// with their random set and counted in any order; Collect waits for all of
// them and gives their chi-squares by run number. The threads live until the
// object goes (at the routine's cleanup), so a run costs no thread start. A
// helper that fails (its thread, not a run) leaves runs uncounted: Collect
// then throws its failure instead of waiting for them.
class CKnoxGridRuns {
public:
    CKnoxGridRuns(int threads, double D, double T) : m_D(D), m_T(T)
    {
        m_threads = CExecutor::Start(
            std::max(threads, 1), [this](int) { Work(); },
            [this] {
                {
                    std::lock_guard<std::mutex> guard(m_mutex);
                    if (!m_failure)
                        m_failure = std::current_exception();
                    m_broken = true;
                }
                m_done.notify_all();
            });
    }
    ~CKnoxGridRuns()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_quit = true;
            m_jobs.clear();
        }
        m_changed.notify_all();
        m_threads.Wait();
    }
    CKnoxGridRuns(const CKnoxGridRuns&) = delete;
    CKnoxGridRuns& operator=(const CKnoxGridRuns&) = delete;

    void Add(int run, CSpaceTimeSample sample)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (static_cast<std::size_t>(run) >= m_chi.size())
                m_chi.resize(static_cast<std::size_t>(run) + 1);
            m_jobs.push_back(Job {run, std::move(sample)});
            ++m_open;
        }
        m_changed.notify_one();
    }
    // Every run handed over so far, counted: its chi-square (none when
    // undefined), by run number. A run that failed throws its failure here.
    std::vector<std::optional<double>> Collect()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_open == 0 || m_broken; });
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        std::vector<std::optional<double>> chi;
        chi.swap(m_chi);
        return chi;
    }

private:
    struct Job {
        int run;
        CSpaceTimeSample sample;
    };
    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                if (m_quit)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            std::optional<double> chi;
            std::exception_ptr failure;
            try {
                if (const std::optional<CKnoxTest> test = KnoxChiSquare(KnoxCountGrid(job.sample, m_D, m_T)))
                    chi = test->chiSquare;
            } catch (...) {
                failure = std::current_exception();
            }
            bool last = false;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_chi[static_cast<std::size_t>(job.run)] = chi;
                if (failure && !m_failure)
                    m_failure = failure;
                last = --m_open == 0;
            }
            if (last)
                m_done.notify_all();
        }
    }

    const double m_D, m_T;
    std::mutex m_mutex;
    std::condition_variable m_changed, m_done;
    std::deque<Job> m_jobs;
    std::vector<std::optional<double>> m_chi;
    int m_open = 0;
    bool m_quit = false;
    // A helper has failed: the runs it would have counted stay open.
    bool m_broken = false;
    std::exception_ptr m_failure;
    CWorkerCrew m_threads;
};

CCalcKnoxIndex::CCalcKnoxIndex(const CSpaceTimeSettings& settings, const CRunContext& context)
    : CCalcSpaceTimeRow(settings, context)
{
}

CCalcKnoxIndex::~CCalcKnoxIndex() = default;

void CCalcKnoxIndex::Cleanup()
{
    m_gridRuns.reset();
    CCalcSpaceTimeRow::Cleanup();
}

void CCalcKnoxIndex::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Knox";
    longName = "Knox Index";
}

void CCalcKnoxIndex::OnInit()
{
    m_nMethod = std::clamp(static_cast<int>(m_settings.knoxCloseMethod), 0, 2);
    m_gridRuns.reset();
    SetSimulationRuns(std::max(0, m_settings.knoxSimulations));
    PreparePass();
    CCalcThreadRow::OnInit();
}

std::shared_ptr<CRowIterator> CCalcKnoxIndex::GetRowSource()
{
    if (IsSimulating() && CountsOnGrid()) {
        if (m_source) {
            m_source->RemoveConsumer(this);
            m_source.reset();
        }
        return std::make_shared<CNoRows>();
    }
    return MakeSource(m_nMethod == 2 || IsSimulating());
}

bool CCalcKnoxIndex::CountsOnGrid() const
{
    // Custom thresholds on projected data with direct distances: a random
    // run's table is counted on a grid of D-wide cells (the same pairs as
    // the matrix rows, compared exactly as sqrt(dx^2 + dy^2) <= D).
    const CPointSet* data = GetRealData() ? GetRealData() : GetData();
    return m_nMethod == 2 && data && data->GetCoordinateCode() == 0 && data->GetDistanceType() == 0;
}

void CCalcKnoxIndex::StartPass()
{
    // The real run's first rows may come before this step: its state was
    // made at Init. Simulation runs start their rows after it.
    if (!IsSimulating()) {
        PrintCommonHeader("Knox Index: Interaction of Space and Time", 11, true);
        return;
    }
    PreparePass();
    if (CountsOnGrid() && !m_bTooFew) {
        const CPointSet& data = *GetData();
        CSpaceTimeSample sample;
        for (int i = 0; i < data.GetCount(); ++i) {
            const CDataPoint& p = *data.GetPoint(i);
            sample.x.push_back(p.x);
            sample.y.push_back(p.y);
            sample.t.push_back(p.time);
        }
        if (!m_gridRuns) {
            const auto* jobs = dynamic_cast<const CRowJobs*>(GetRowJobHost());
            m_gridRuns = std::make_unique<CKnoxGridRuns>(
                jobs ? jobs->GetProcessorCount() : DefaultProcessorCount(), m_dD, m_dT);
        }
        m_gridRuns->Add(GetSimulationIndex() - 1, std::move(sample));
        m_bCountedAside = true;
    }
}

void CCalcKnoxIndex::PreparePass()
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    {
        std::lock_guard<std::mutex> guard(m_tableMutex);
        m_table = CKnoxTable();
    }
    m_bRunDone.store(false);
    m_chiSquare.reset();
    m_bCountedAside = false;
    m_bNextPending = false;
    m_nPasses = 1;
    m_bTooFew = n < 2;
    m_nPass = 0;
    if (m_nMethod == 2) {
        m_dD = m_settings.knoxCloseDist
            * (data ? data->GetUnitFactor(static_cast<int>(m_settings.knoxCloseDistUnit)) : 1.0);
        m_dT = m_settings.knoxCloseTime
            * (data ? data->GetTimeFactor(static_cast<int>(m_settings.knoxCloseTimeUnit)) : 1.0);
        m_nPass = 1;
    } else if (m_bTooFew) {
        m_dD = m_dT = 0.0;
    } else if (m_nMethod == 0) {
        m_rowSumD.assign(static_cast<std::size_t>(n), 0.0);
        m_rowSumT.assign(static_cast<std::size_t>(n), 0.0);
    } else {
        m_medianD.Reset(PairCount(static_cast<std::uint64_t>(n)));
        m_medianT.Reset(PairCount(static_cast<std::uint64_t>(n)));
    }
}

void CCalcKnoxIndex::AddRow(CDistanceRow& row)
{
    if (m_bTooFew)
        return;
    const int k = row.GetIndex();
    const int count = std::min(k, row.GetCount());
    const double* d = row.GetValues();
    const double* t = row.GetTimeDifferences();
    if (count <= 0 || !t)
        return;
    if (m_nPass == 1) {
        CKnoxTable local;
        CountKnoxRow(d, t, count, m_dD, m_dT, local);
        std::lock_guard<std::mutex> guard(m_tableMutex);
        m_table.Add(local);
    } else if (m_nMethod == 0) {
        // Each row writes its own sums; they are added in row order afterwards.
        m_rowSumD[static_cast<std::size_t>(k)] = std::accumulate(d, d + count, 0.0);
        m_rowSumT[static_cast<std::size_t>(k)] = std::accumulate(t, t + count, 0.0);
    } else {
        m_medianD.Add(d, count);
        m_medianT.Add(t, count);
    }
}

void CCalcKnoxIndex::ComputeStatistic()
{
    if (IsStopRequested())
        return;
    if (m_bTooFew) {
        if (!IsSimulating()) {
            AddLine("");
            AddLine("    Knox index is undefined: fewer than two points.");
            AddLine("");
            CReportWriter(*this, kReportStyle).EndTime();
            Flush();
        }
        EndRun(std::nullopt);
        return;
    }
    if (m_nPass == 0) {
        const CPointSet* data = GetData();
        const double pairs = static_cast<double>(PairCount(static_cast<std::uint64_t>(data->GetCount())));
        if (m_nMethod == 0) {
            m_dD = std::accumulate(m_rowSumD.begin(), m_rowSumD.end(), 0.0) / pairs;
            m_dT = std::accumulate(m_rowSumT.begin(), m_rowSumT.end(), 0.0) / pairs;
            std::fill(m_rowSumD.begin(), m_rowSumD.end(), 0.0);
            std::fill(m_rowSumT.begin(), m_rowSumT.end(), 0.0);
            m_nPass = 1;
        } else {
            m_medianD.EndPass();
            m_medianT.EndPass();
            if (m_medianD.IsDone() && m_medianT.IsDone()) {
                m_dD = m_medianD.Value();
                m_dT = m_medianT.Value();
                m_nPass = 1;
            }
        }
        // The next pass (the counting pass, or a further narrowing of the
        // medians) starts from the routine's thread.
        m_bNextPending = true;
        StopSimulationChain();
        PostThreadMsg(WM_CALC_NEXT_ORDER);
        return;
    }
    if (m_bCountedAside) {
        // Its chi-square joins the results when the simulation ends.
        EndRun(std::nullopt);
        return;
    }
    CKnoxTable table;
    {
        std::lock_guard<std::mutex> guard(m_tableMutex);
        table = m_table;
    }
    const std::optional<CKnoxTest> test = KnoxChiSquare(table);
    if (test)
        m_chiSquare = test->chiSquare;
    if (!IsSimulating())
        PrintReport(test);
    EndRun(m_chiSquare);
}

void CCalcKnoxIndex::EndRun(std::optional<double> value)
{
    if (IsSimulating() && value)
        AddResult(std::make_unique<CSpaceTimeResult>(*value));
    m_nPass = m_nMethod == 2 ? 1 : 0;
    {
        std::lock_guard<std::mutex> guard(m_tableMutex);
        m_table = CKnoxTable();
    }
    m_bRunDone.store(true);
    ContinueSimulations(false);
}

bool CCalcKnoxIndex::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_NEXT_ORDER) {
        try {
            NextPass();
        } catch (const std::exception& e) {
            HandleException(&e, false);
        }
        return true;
    }
    return CCalcSpaceTimeRow::OnCalcMessage(message);
}

void CCalcKnoxIndex::NextPass()
{
    if (!m_bNextPending || IsStopRequested())
        return;
    m_bNextPending = false;
    ++m_nPasses;
    std::shared_ptr<CRowIterator> source = MakeSource(true);
    if (!source)
        return;
    source->Restart(GetRowJobHost(), this);
}

void CCalcKnoxIndex::PrintReport(const std::optional<CKnoxTest>& test)
{
    const CPointSet* data = GetData();
    const auto& c = m_table.count;
    const unsigned long long c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    // The table's rows and rules are as wide as its labels.
    CReportWriter table(*this, CReportStyle {21, true, " "});
    AddLine("");
    table.Row("\"Close\" time", "%18.5f %s", m_dT, data ? data->GetTimeUnitName(true) : "");
    table.Row("\"Close\" distance", "%18.5f %s", m_dD, data ? data->GetUnitName(true, true) : "");
    AddLine("");
    const char* heading = "                         | Close in space(1)  | Not close in space(0) |";
    const std::string rule = ColumnRuleText("    ", {21, 20, 23, 17}, "+");
    AddLine(heading);
    AddLine(rule);
    Printf("    Close in time(1)     | %18llu | %21llu | %12llu", c0, c1, c0 + c1);
    Printf("    Not close in time(0) | %18llu | %21llu | %12llu", c2, c3, c2 + c3);
    AddLine(rule);
    Printf("                         | %18llu | %21llu | %12llu", c0 + c2, c1 + c3, c0 + c1 + c2 + c3);
    AddLine("");
    if (!test) {
        AddLine("    Chi-square is undefined: a margin of the table is zero.");
    } else {
        const auto& e = test->expected;
        AddLine("    Expected:");
        AddLine(heading);
        AddLine(rule);
        Printf("    Close in time(1)     | %18.5f | %21.5f | %12.5f", e[0], e[1], e[0] + e[1]);
        Printf("    Not close in time(0) | %18.5f | %21.5f | %12.5f", e[2], e[3], e[2] + e[3]);
        AddLine(rule);
        Printf(
            "                         | %18.5f | %21.5f | %12.5f", e[0] + e[2], e[1] + e[3], e[0] + e[1] + e[2] + e[3]);
        AddLine("");
        table.Row("Chi-square", "%18.5f", test->chiSquare);
        const double p = KnoxSignificance(test->chiSquare);
        if (p > 0.0)
            table.Row("P value of Chi-square", "%18.5f", p);
        else
            table.Row("P value of Chi-square", "%s", "n.s.");
    }
    AddLine("");
    CReportWriter(*this, kReportStyle).EndTime();
    Flush();
}

void CCalcKnoxIndex::FinishSimulation(std::vector<std::unique_ptr<CCalcResult>>& results)
{
    if (m_gridRuns) {
        // The runs counted aside, in run order; the last one's chi-square is
        // the last run's.
        for (const std::optional<double>& chi : m_gridRuns->Collect()) {
            if (chi)
                results.push_back(std::make_unique<CSpaceTimeResult>(*chi));
            m_chiSquare = chi;
        }
        m_gridRuns.reset();
    }
    CCalcThreadRow::FinishSimulation(results);
    AddLine("");
    AddTimeLine(CReportWriter(*this, kReportStyle).Label("Simulation ended"));
    Flush();
}

// --- Mantel ------------------------------------------------------------------------

namespace {
CMantelState PrepareMantel(const CRowRoutineInputs& inputs, const CSpaceTimeSettings& settings)
{
    CMantelState state;
    state.adjust = settings.mantelAdj;
    if (!inputs.data)
        return state;
    // The real data's rows are the primary set's shared matrix; a simulation
    // run reads a matrix of its own random set.
    state.source = inputs.simulationRun >= 0 ? NewDistanceMatrix(*inputs.data, *inputs.data)
                                             : GetDistanceMatrix(*inputs.data, *inputs.data);
    state.source->EnableTimeDifferences();
    state.rows.assign(static_cast<std::size_t>(inputs.data->GetCount()), CPairMoments());
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> MantelSources(const CMantelState& state)
{
    if (!state.source)
        return {};
    return {state.source};
}

void AddMantelRow(CMantelState& state, CDistanceRow& row, int)
{
    const int k = row.GetIndex();
    const int count = std::min(k, row.GetCount());
    const double* t = row.GetTimeDifferences();
    if (count <= 0 || !t || k >= static_cast<int>(state.rows.size()))
        return;
    // Each row writes its own moments; they are merged in row order.
    state.rows[static_cast<std::size_t>(k)] = CPairMoments::OfRow(row.GetValues(), t, count, state.adjust);
}

// Every pair j < k once, from row k: only the values before the row's index.
bool MantelEarlierColumnsOnly(const CMantelState&, const CRowIterator&)
{
    return true;
}

CMantelResult FinishMantel(CMantelState& state, const CRowRoutineInputs&, const CSpaceTimeSettings&, CProgress&)
{
    CPairMoments total;
    for (const CPairMoments& m : state.rows)
        total.Merge(m);
    CMantelResult result;
    result.n = static_cast<int>(state.rows.size());
    if (result.n >= 3)
        result.index = total.Correlation();
    return result;
}

void MantelHeader(CCalcThread& routine, const CRowRoutineInputs& inputs, const CSpaceTimeSettings&)
{
    SpaceTimeHeader(routine, inputs.data, "Mantel Index:", 13, std::nullopt);
}

void MantelReport(
    CCalcThread& routine, const CRowRoutineInputs&, const CSpaceTimeSettings&, const CMantelResult& result)
{
    CReportWriter report(routine, kReportStyle);
    report.Blank();
    if (result.n < 3)
        report.Line("    Mantel index is undefined: fewer than three points.");
    else if (!result.index)
        report.Line("    Mantel index is undefined: the distances or the time differences do not vary.");
    else
        report.Row("Mantel index", "%12.5f", *result.index);
    report.Blank();
    report.EndTime();
}

int MantelRuns(const CSpaceTimeSettings& settings)
{
    return std::max(0, settings.mantelSimulations);
}

double MantelValue(const CMantelResult& result, int)
{
    return result.index.value_or(0.0);
}

bool MantelHasValue(const CMantelResult& result)
{
    return result.index.has_value();
}

void MantelTable(CRowText& text, const CSpaceTimeSettings&, const CMantelResult&, std::span<CCalcResult*> runs,
    std::span<const char* const> labels)
{
    SpaceTimeSimulationTable(text.lines, runs, labels, "    Percentile    Mantel Index");
}

void MantelSimulationEnd(CCalcThread& routine, const CSpaceTimeSettings&)
{
    CReportWriter(routine, kReportStyle).Line(" Simulation finished!");
}
} // namespace

const CRowRoutineDefinition<CSpaceTimeSettings, CMantelState, CMantelResult> kMantelRoutine {
    .shortName = "Mantel",
    .longName = "Mantel Index",
    .prepare = PrepareMantel,
    .rowSources = MantelSources,
    .addRow = AddMantelRow,
    .earlierColumnsOnly = MantelEarlierColumnsOnly,
    .finish = FinishMantel,
    .simulationRuns = MantelRuns,
    .simulationValue = MantelValue,
    .simulationTable = MantelTable,
    .textHeader = MantelHeader,
    .textReport = MantelReport,
    .textSimulationEnd = MantelSimulationEnd,
    .simulationHasValue = MantelHasValue,
};
