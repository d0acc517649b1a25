#include "routines/description/CalcRipleyK.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "data/statistics/Sorting.h"
#include "platform/HostServices.h"
#include "platform/Executor.h"
#include "routines/common/ColumnRule.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/TableOutput.h"
#include "routines/description/RipleyK.h"

namespace {
const CReportStyle kStyle{28, true, "  "};
const char* const kComputingMaximum = "    Computing the maximum distance...";
} // namespace

CCalcRipleyK::CCalcRipleyK(const CRipleyKSettings& settings) : m_settings(settings)
{
}
CCalcRipleyK::~CCalcRipleyK() = default;

void CCalcRipleyK::GetName(std::string& shortName, std::string& longName)
{
    shortName = "RipleyK";
    longName = "Ripley's K statistic";
}

CResultPagePtr CCalcRipleyK::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph", "", "", ""});
}

void CCalcRipleyK::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    // Weighted statistics have no simulated counterpart.
    if (m_settings.useWeight || m_settings.useIntensity)
        m_settings.runs = 0;
    m_settings.runs = std::max(0, m_settings.runs);
    m_dMaxDistance = 0.0;
    m_dArea = 1.0;
    m_observed.clear();
    m_runs.clear();
    m_bTableMade = false;
    m_pWeights = data ? MakeWeights(*data) : nullptr;
    // Intermediate results are not offered.
    m_settings.intermediate = false;
}

void CCalcRipleyK::Cleanup()
{
    m_observed.clear();
    m_runs.clear();
    m_pWeights.reset();
    CCalcThread::Cleanup();
}

std::unique_ptr<CRipleyWeights> CCalcRipleyK::MakeWeights(const CPointSet& set) const
{
    if (m_settings.border == BorderCorrection::Rectangular)
        return std::make_unique<CRipleyRectangleWeights>(set);
    if (m_settings.border == BorderCorrection::Circular)
        return std::make_unique<CRipleyCircleWeights>(set);
    return nullptr;
}

void CCalcRipleyK::SimulationBox(const CPointSet& set, double area, double& minX, double& minY, double& maxX,
                                 double& maxY, bool& opened)
{
    set.GetBounds(minX, minY, maxX, maxY);
    opened = false;
    const double a = set.Distance(minX, minY, maxX, minY);
    const double b = set.Distance(minX, maxY, maxX, maxY);
    const double c = (b - a) / 2.0;
    const double d = set.Distance(minX, minY, minX, maxY);
    const double h = std::sqrt(d * d - c * c);
    const double boxArea = (a + b) * h / 2.0;
    if (!(boxArea > 0.0) || !std::isfinite(boxArea)) {
        // A box on one line or spot: its flat side is opened about the
        // centre to the study area.
        ScaleBoxToArea(set, area, minX, minY, maxX, maxY);
        opened = true;
        return;
    }
    const double s = std::sqrt(area / boxArea);
    maxX = minX + (maxX - minX) * s;
    maxY = minY + (maxY - minY) * s;
}

void CCalcRipleyK::Calculate()
{
    CPointSet* set = GetData();
    if (!set)
        return;
    const int n = set->GetCount();
    const int unit = set->GetDataUnit();
    CReportWriter report(*this, kStyle);
    const std::string title = "Ripley's \"K\":";
    AddLine(title);
    report.Underline(title);
    report.SampleSize(n, set);
    report.MeasurementType(*set);
    report.StartTime();
    AddLine(kComputingMaximum);
    Flush();

    const double userArea = GetRunContext().studyArea > 0.0 ? GetRunContext().studyArea
                            : HasStudyAreaSetting()          ? GetStudyArea(set)
                                                             : 0.0;
    m_dArea = userArea > 0.0 ? userArea : set->GetBoundsArea();
    double total = 0.0;
    for (const CDataPoint& p : set->Points()) {
        if (m_settings.useWeight && m_settings.useIntensity)
            total += p.weight * p.intensity;
        else if (m_settings.useWeight)
            total += p.weight;
        else if (m_settings.useIntensity)
            total += p.intensity;
    }
    m_dTotalWeight = (m_settings.useWeight || m_settings.useIntensity) ? total : n;

    // The bins depend on the area alone, so the largest distance and the
    // counts come from one pass.
    m_dBinWidth = std::sqrt(m_dArea) * 0.0033333333333333335;
    SetProgress(5);
    CRipleyCounts counts;
    if (n > 0 && m_dArea > 0.0)
        counts = CountRipleyPairs(
            *set, m_dBinWidth, kBins, m_pWeights.get(), m_settings.useWeight, m_settings.useIntensity, m_nWorkers);
    m_dMaxDistance = counts.maxDistance;
    if (IsStopRequested())
        return;
    RemoveLastOutputLine();
    AddDistanceLine(report.DottedLabel("Maximum distance"), m_dMaxDistance, unit);
    AddTimeLine(report.Label("First phase ends at"));
    AddLine("    Computing Ripley's \"K\" statistic...");
    Flush();
    const bool small = n < 100;
    if (small) {
        AddLine("    Estimates may be unreliable as sample size is small.");
        Flush();
    }
    if (!(m_dArea > 0.0) || !(m_dMaxDistance > 0.0)) {
        MessagePrintf("Input does not represent a two dimensional set of points.");
        MessagePrintf("The bounding area or the maximum point-to-point distance is zero.");
        RecordEndTime();
        Flush();
        return;
    }
    m_observed.assign(kBins, 0.0);
    for (int b = 0; b < kBins; ++b)
        m_observed[static_cast<std::size_t>(b)] =
            RipleyL(m_dArea, counts.totals[static_cast<std::size_t>(b)], n, m_dTotalWeight);
    // The status line goes; the warning stays.
    if (small)
        RemoveLastOutputLine();
    RemoveLastOutputLine();
    if (small)
        AddLine("    Estimates may be unreliable as sample size is small.");
    AddTimeLine(report.Label("Second phase ends at"));
    Flush();

    if (m_settings.runs > 0 && !SimulationRuns(*set, report))
        return;
    OutputStep();
    RecordEndTime();
    SetProgress(100);
    Flush();
}

bool CCalcRipleyK::SimulationRuns(const CPointSet& set, CReportWriter& report)
{
    const int n = set.GetCount();
    const int runs = m_settings.runs;
    // Every run draws in the same box.
    double minX, minY, maxX, maxY;
    bool opened = false;
    SimulationBox(set, m_dArea, minX, minY, maxX, maxY, opened);
    double minTime = 0.0, maxTime = 0.0;
    set.GetTimeRange(minTime, maxTime);

    // The runs' points are drawn here, in run order (the draws of one
    // generator), and counted by helper threads, one run each; the results
    // are taken, and their lines written, in run order. No more than two
    // runs a thread wait for their counts.
    struct Run {
        std::unique_ptr<CRandomPointSet> points;
        std::unique_ptr<CRipleyWeights> weights;
        std::vector<double> values;
        bool counted = false;
    };
    const int cores = WorkerCount(m_nWorkers);
    const int threads = std::max(1, std::min(cores, runs));
    const int perRun = std::max(1, cores / threads);
    std::vector<Run> pending(static_cast<std::size_t>(runs));
    std::mutex mutex;
    std::condition_variable changed;
    int drawn = 0, taken = 0, counted = 0;
    bool closing = false;
    std::exception_ptr failure;
    std::string dumpError;
    auto count = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return taken < drawn || closing; });
            if (taken >= drawn)
                return;
            Run& run = pending[static_cast<std::size_t>(taken++)];
            lock.unlock();
            try {
                const CRipleyCounts counts =
                    CountRipleyPairs(*run.points, m_dBinWidth, kBins, run.weights.get(), false, false, perRun);
                run.values.resize(kBins);
                for (int b = 0; b < kBins; ++b)
                    run.values[static_cast<std::size_t>(b)] =
                        RipleyL(m_dArea, counts.totals[static_cast<std::size_t>(b)], n, m_dTotalWeight);
            } catch (...) {
                lock.lock();
                if (!failure)
                    failure = std::current_exception();
                lock.unlock();
            }
            run.weights.reset();
            run.points.reset();
            lock.lock();
            run.counted = true;
            ++counted;
            changed.notify_all();
        }
    };
    // A helper that fails outside its runs stops the runs as a failed count does.
    CWorkerCrew helpers = CExecutor::Start(
        threads, [&](int) { count(); },
        [&] {
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            changed.notify_all();
        });
    auto letGo = [&] {
        {
            std::lock_guard<std::mutex> guard(mutex);
            closing = true;
        }
        changed.notify_all();
    };
    // However the runs end, the helpers are let go before they are waited for.
    struct Release {
        const decltype(letGo)& run;
        ~Release() { run(); }
    } release {letGo};
    auto finish = [&] {
        letGo();
        helpers.Join();
    };
    // Whether a helper has failed: the helpers set it under the lock.
    auto failed = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<bool>(failure);
    };

    // The lines of the runs counted, in order.
    int reported = 0;
    auto report_counted = [&](bool wait) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (wait)
                    changed.wait(lock, [&] { return failure || pending[static_cast<std::size_t>(reported)].counted; });
                if (reported >= drawn || !pending[static_cast<std::size_t>(reported)].counted || failure)
                    return;
            }
            wait = false;
            const int run = reported++;
            Printf("    Running simulation #%d...", run + 1);
            if (run == 0 && opened) {
                // Said once, above the run lines.
                RemoveLastOutputLine();
                AddLine("    The points lie on a line: simulated points are drawn in the box opened to the study area "
                        "about its centre.");
                Printf("    Running simulation #%d...", run + 1);
            }
            m_runs.push_back(std::move(pending[static_cast<std::size_t>(run)].values));
            RemoveLastOutputLine(); // the running line
            if (run > 0)
                RemoveLastOutputLine(); // the previous run's end line
            AddTimeLine(report.Label(Format("Simulation #%04d ends at", run + 1)));
            SetProgress(5 + 90 * (run + 1) / runs);
            Flush();
            if (reported >= drawn)
                return;
        }
    };

    for (int run = 0; run < runs && !IsStopRequested(); ++run) {
        while (run - reported >= 2 * threads) {
            report_counted(true);
            if (failed())
                break;
        }
        if (failed())
            break;
        auto points = std::make_unique<CRandomPointSet>(RunStream(), n, minX, minY, maxX, maxY, minTime, maxTime,
                                                        set.GetCoordinateCode(), set.GetDistanceType(),
                                                        set.GetDataUnit(), set.GetTimeUnit(), set.GetNetwork());
        points->SetStudyArea(set.GetStudyArea());
        if (IsDumpingSimulations() && dumpError.empty()) {
            // The run's points as the Options page asks; a folder that is
            // not there (or a table that cannot be written) is said once.
            std::error_code folderError;
            const std::string path = SimulatedDataPath(GetDumpFolder(), GetShortName(), run + 1);
            if (!std::filesystem::is_directory(GetDumpFolder(), folderError))
                dumpError = path + ": the folder does not exist";
            else if (!DumpSimulatedData(*points, path, &dumpError) && dumpError.empty())
                dumpError = path + ": the table could not be written";
            if (!dumpError.empty())
                NoteWriteFailure();
        }
        std::unique_ptr<CRipleyWeights> weights = MakeWeights(*points);
        {
            std::lock_guard<std::mutex> guard(mutex);
            pending[static_cast<std::size_t>(run)].points = std::move(points);
            pending[static_cast<std::size_t>(run)].weights = std::move(weights);
            ++drawn;
        }
        changed.notify_all();
        report_counted(false);
    }
    while (!failed() && !IsStopRequested() && reported < drawn)
        report_counted(true);
    finish();
    if (!dumpError.empty())
        AddLine("    Simulated data could not be written to " + dumpError);
    // The helpers have ended: the failure is read without the lock.
    if (failure)
        std::rethrow_exception(failure);
    return reported == runs;
}

void CCalcRipleyK::OutputStep()
{
    const COutputSelection& output = m_settings.output;
    if (output.code == OUTPUT_DBF || output.code == OUTPUT_DBF_DAT) {
        const std::string path = ResultTablePath(output.fileName, "Ripley", output.code);
        std::string error;
        if (!WriteTableAside(path, output.code, [this](CDbfFile& table) { return WriteDbf(table) != 0; }, error)) {
            if (!m_bTableMade)
                WriteTableLines(nullptr);
            CReportWriter(*this).Error("the table " + path + " was not written: " + error);
        }
    } else {
        WriteTableLines(nullptr);
    }
}

int CCalcRipleyK::WriteDbf(CDbfFile& table)
{
    return WriteTableLines(&table) ? 1 : 0;
}

std::vector<CCalcRipleyK::Row> CCalcRipleyK::TableRows() const
{
    std::vector<Row> rows;
    if (m_observed.empty())
        return rows;
    const CPointSet* set = GetData();
    const double f = 1.0 / DistanceUnitFactor(set ? set->GetDataUnit() : 0, static_cast<int>(m_settings.unit));
    const std::size_t R = m_runs.size();
    std::vector<double> v(R);
    for (int b = 0; b < kBins; ++b) {
        const double t = (b + 1) * m_dBinWidth;
        Row row{};
        row.distance = t * f;
        row.l = (m_observed[static_cast<std::size_t>(b)] - t) * f;
        if (R > 0) {
            for (std::size_t r = 0; r < R; ++r)
                v[r] = m_runs[r][static_cast<std::size_t>(b)];
            std::sort(v.begin(), v.end());
            auto at = [&](std::size_t k) { return (v[k] - t) * f; };
            row.min = at(0);
            row.p005 = at(R / 200);
            row.p025 = at(R / 40);
            row.p975 = at(R - R / 40 - 1);
            row.p995 = at(R - R / 200 - 1);
            row.max = at(R - 1);
        } else {
            row.min = row.max = row.p005 = row.p025 = row.p975 = row.p995 = row.l;
        }
        rows.push_back(row);
    }
    return rows;
}

bool CCalcRipleyK::WriteTableLines(CDbfFile* table)
{
    const bool runs = !m_runs.empty();
    const std::vector<Row> rows = TableRows();
    if (!m_bTableMade) {
        Printf("%s", "");
        if (!runs) {
            Printf("    Bin     Distance         L(t)       L(csr)");
            AddLine(ColumnRule("    ", {3, 12, 12, 12}, 1, 1));
        } else {
            Printf("    Bin     Distance         L(t)       L(csr)      L(t)min      L(t)max      L(t)0.5      L(t)2.5  "
                   "   L(t)97.5     L(t)99.5");
            AddLine(ColumnRule("    ", {3, 12, 12, 12, 12, 12, 12, 12, 12, 12}));
        }
        for (std::size_t b = 0; b < rows.size(); ++b) {
            const Row& r = rows[b];
            if (!runs)
                Printf("    %3d %12.6f %12.6f %12.6f", static_cast<int>(b + 1), r.distance, r.l, 0.0);
            else
                Printf("    %3d %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", static_cast<int>(b + 1),
                       r.distance, r.l, 0.0, r.min, r.max, r.p005, r.p025, r.p975, r.p995);
        }
        m_bTableMade = true;
    }
    if (!table)
        return true;
    std::vector<const char*> names = {"Distance", "L(t)", "L(csr)"};
    if (runs)
        names.insert(names.end(), {"L(t)min", "L(t)max", "L(t)0.5", "L(t)2.5", "L(t)97.5", "L(t)99.5"});
    if (!table->AddField("Bin", CDbfFile::FIELD_INTEGER, 5, 0))
        return false;
    for (const char* name : names)
        if (!table->AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
            return false;
    for (std::size_t b = 0; b < rows.size(); ++b) {
        const Row& r = rows[b];
        const int record = table->AppendRecord();
        if (record < 0 || !table->WriteInt(record, 0, static_cast<long long>(b + 1)))
            return false;
        std::vector<double> values = {r.distance, r.l, 0.0};
        if (runs)
            values.insert(values.end(), {r.min, r.max, r.p005, r.p025, r.p975, r.p995});
        for (std::size_t k = 0; k < values.size(); ++k)
            if (!table->WriteDouble(record, static_cast<int>(k + 1), values[k]))
                return false;
    }
    return true;
}

std::unique_ptr<CGraphData> CCalcRipleyK::MakeGraph() const
{
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Ripley's K");
    graph->SetXLabel("Distance Bin");
    graph->SetYLabel("L value");
    graph->SetScatter(0);
    const std::vector<Row> rows = TableRows();
    std::vector<double> x, l, low, high;
    for (const Row& r : rows) {
        x.push_back(r.distance);
        l.push_back(r.l);
        low.push_back(r.min);
        high.push_back(r.max);
    }
    if (m_runs.empty()) {
        graph->SetLegend("L(t): blue\n");
        graph->SetData(static_cast<int>(x.size()), l.data(), l.data(), x.data(), nullptr);
    } else {
        graph->SetThirdCurve(1);
        graph->SetLegend("L(t): blue\nL(t)min: red\nL(t)max: green\n");
        graph->SetData(static_cast<int>(x.size()), low.data(), l.data(), x.data(), high.data());
    }
    return graph;
}

void CCalcRipleyK::ShowGraph(int)
{
    ShowGraphWindow(*MakeGraph());
}
