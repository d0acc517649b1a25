#include "routines/description/CalcGetisOrdGG.h"

#include <algorithm>
#include <cmath>

#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Distributions.h"
#include "platform/Random.h"
#include "routines/common/PermutationDataSet.h"
#include "routines/common/ColumnRule.h"

namespace {
// "    Getis-Ord General "G" ...............:  ..."; the difference's row is
// indented under its first line, the p-values run without a blank before
// their dots, and the end after the runs' table stands one column left.
const CReportStyle kStyle {37, true, "  "};
const CReportStyle kDifferenceStyle {34, false, "  "};
const CReportStyle kPValueStyle {35, false, "  "};
const CReportStyle kNotSignificantStyle {37, false, "  "};
const CReportStyle kRunsEndStyle {37, true, "  ", "   "};
const char* const kTitle = "Getis-Ord General G Statistics";

bool ValidUnit(int unit)
{
    return unit >= 0 && unit <= 4;
}

// The title and the rule under it, which runs past it.
void Title(CReportWriter& report, CCalcThread& routine)
{
    routine.AddLine(kTitle);
    report.Rule(37);
    report.Blank();
}
} // namespace

CCalcGetisOrdGG::CCalcGetisOrdGG(const CSpatialAutocorrelationSettings& settings)
    : m_searchDistance(settings.getisOrdDistance), m_unit(static_cast<int>(settings.getisOrdUnit)),
      m_runs(settings.getisOrdRuns)
{
}

CCalcGetisOrdGG::~CCalcGetisOrdGG()
{
    if (m_runMatrix)
        m_runMatrix->RemoveConsumer(this);
}

void CCalcGetisOrdGG::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Getis-Ord";
    longName = "Getis-Ord General statistic";
}

CResultPagePtr CCalcGetisOrdGG::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateTextPage();
}

void CCalcGetisOrdGG::OnInit()
{
    m_state = 0;
    m_runIndex = 0;
    m_runValues.clear();
    m_result = CGetisOrdResult();
    const CPointSet* set = GetData();
    m_n = set ? set->GetCount() : 0;
    m_unitFactor = set && ValidUnit(m_unit) ? 1.0 / DistanceUnitFactor(set->GetDataUnit(), m_unit) : 1.0;
    m_z = set ? PointIntensities(*set) : std::vector<double>();
    const auto n = static_cast<std::size_t>(m_n);
    m_rowSwz.assign(n, 0.0);
    m_rowSz.assign(n, 0.0);
    m_rowCount.assign(n, 0);
    m_columnCount = std::make_unique<std::atomic<std::int64_t>[]>(n);
    for (std::size_t j = 0; j < n; ++j)
        m_columnCount[j].store(0, std::memory_order_relaxed);
    CCalcThreadRow::OnInit();
}

std::shared_ptr<CRowIterator> CCalcGetisOrdGG::GetRowSource()
{
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity() || !ValidUnit(m_unit) || m_state != 0)
        return nullptr;
    return GetDistanceMatrix(*set, *set);
}

void CCalcGetisOrdGG::Cleanup()
{
    if (m_runMatrix) {
        m_runMatrix->RemoveConsumer(this);
        m_runMatrix.reset();
    }
    m_permuted.reset();
    m_columnCount.reset();
    CCalcThreadRow::Cleanup();
}

void CCalcGetisOrdGG::Calculate()
{
    m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + GetSeed());
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity() || !ValidUnit(m_unit)) {
        CReportWriter report(*this, kStyle);
        Title(report, *this);
        if (!ValidUnit(m_unit))
            report.Error(Format("the distance unit %d is not a unit of the page.", m_unit));
        else
            Printf("    This statistic requires an intensities file.");
        RecordEndTime();
        Flush();
        return;
    }
    CCalcThreadRow::Calculate();
}

void CCalcGetisOrdGG::StartPass()
{
    if (m_state != 0)
        return;
    const CPointSet* set = GetData();
    CReportWriter report(*this, kStyle);
    Title(report, *this);
    report.SampleSize(m_n, set);
    report.MeasurementType(*set);
    report.StartTime();
    report.Blank();
    Flush();
}

void CCalcGetisOrdGG::ResetRowsDone(CRowIterator* source)
{
    m_rowsReceived.store(0);
    m_passes.fetch_add(1);
    CCalcThreadRow::ResetRowsDone(source);
}

void CCalcGetisOrdGG::AddRow(CDistanceRow& row)
{
    const int i = row.GetIndex();
    const int count = std::min(row.GetCount(), m_n);
    if (i < 0 || i >= m_n)
        throw CSpatialException("The row is not a point of the data set");
    const double* d = row.GetValues();
    const double* z = m_z.data();
    const double factor = m_unitFactor;
    const double limit = m_searchDistance;
    double swz = 0.0, sz = 0.0;
    std::int64_t neighbours = 0;
    // The points before the row's point, then those after it; a pair exactly
    // at the search distance counts.
    auto scan = [&](int from, int to) {
        if (m_state == 0) {
            for (int j = from; j < to; ++j) {
                sz += z[j];
                if (!(d[j] * factor > limit)) {
                    swz += z[j];
                    ++neighbours;
                    m_columnCount[static_cast<std::size_t>(j)].fetch_add(1, std::memory_order_relaxed);
                }
            }
            return;
        }
        // Runs need only the sums: no branch per pair.
        for (int j = from; j < to; ++j) {
            const double within = d[j] * factor > limit ? 0.0 : 1.0;
            sz += z[j];
            swz += z[j] * within;
        }
    };
    scan(0, std::min(i, count));
    scan(i + 1, count);
    const auto at = static_cast<std::size_t>(i);
    // Each row arrives once per pass: its slot has one writer.
    m_rowSwz[at] = z[at] * swz;
    m_rowSz[at] = z[at] * sz;
    m_rowCount[at] = neighbours;
    m_rowsReceived.fetch_add(1);
}

void CCalcGetisOrdGG::ComputeStatistic()
{
    // A pass cut short by an error (reported already) gives no statistic.
    if (m_rowsReceived.load() != m_n)
        return;
    double swz = 0.0, sz = 0.0;
    for (int i = 0; i < m_n; ++i) {
        swz += m_rowSwz[static_cast<std::size_t>(i)];
        sz += m_rowSz[static_cast<std::size_t>(i)];
    }
    if (m_state == 0) {
        CGetisOrdSums sums;
        sums.swz = swz;
        sums.sz = sz;
        sums.rowCounts = m_rowCount;
        sums.columnCounts.resize(static_cast<std::size_t>(m_n));
        for (int j = 0; j < m_n; ++j)
            sums.columnCounts[static_cast<std::size_t>(j)] = m_columnCount[static_cast<std::size_t>(j)].load();
        for (double v : m_z) {
            sums.m1 += v;
            sums.m2 += v * v;
            sums.m3 += v * v * v;
            sums.m4 += v * v * v * v;
        }
        m_result = ComputeGetisOrd(sums, m_n);
        const CGetisOrdResult& r = m_result;
        CReportWriter report(*this, kStyle);
        StatisticRow(report, "Getis-Ord General \"G\"", "%12.6f", r.g);
        StatisticRow(report, "Spatially random (expected) \"G\"", "%12.6f", r.expected);
        Printf("    Difference between \"G\" ");
        CReportWriter difference(*this, kDifferenceStyle);
        StatisticRow(difference, "  and expected \"G\"", "%12.6f", r.g - r.expected);
        StatisticRow(report, "Standard error of \"G\"", "%12.6f", r.se);
        StatisticRow(report, "Normality significance of \"G\"", "%12.6f", r.z);
        CReportWriter significant(*this, kPValueStyle);
        CReportWriter notSignificant(*this, kNotSignificantStyle);
        for (bool oneTail : {true, false}) {
            const char* label = oneTail ? "p-value (one tail)" : "p-value (two tail)";
            const double p = PValueClass(r.z, oneTail);
            if (p > 0.0)
                significant.Row(label, "%12.6f", p);
            else
                notSignificant.Row(label, "%8s", "n.s.");
        }
        Flush();
        report.Blank();
        if (m_runs < 1 || IsStopRequested()) {
            report.EndTime();
            Flush();
            return;
        }
        m_state = 1;
        m_runValues.clear();
        m_runValues.reserve(static_cast<std::size_t>(m_runs));
        Printf("    Running Simulation #%d", 1);
        Flush();
        StartRun();
        return;
    }

    m_runValues.push_back(sz == 0.0 ? 0.0 : swz / sz);
    ++m_runIndex;
    if (m_runIndex < m_runs && !IsStopRequested()) {
        RemoveLastOutputLine();
        Printf("    Running Simulation #%d", m_runIndex + 1);
        Flush();
        StartRun();
        return;
    }
    RemoveLastOutputLine();
    PrintPercentiles();
    m_state = 0;
    m_runIndex = 0;
}

void CCalcGetisOrdGG::PrintPercentiles()
{
    Printf("%s", "");
    Printf("    Percentile            G               ");
    AddLine(ColumnRule("    ", {10, 4}, 12, 12));
    std::vector<double> sorted = m_runValues;
    std::sort(sorted.begin(), sorted.end());
    const int runs = static_cast<int>(sorted.size());
    if (runs > 0) {
        AddLine(FormatStatistic(Format("    %10s        %%12.6f     ", "Min").c_str(), sorted.front()));
        static const double kPercent[] = {0.5, 1, 2.5, 5, 10, 90, 95, 97.5, 99, 99.5};
        static const char* const kLabels[] = {"0.5", "1.0", "2.5", "5", "10", "90", "95", "97.5", "99", "99.5"};
        for (std::size_t p = 0; p < std::size(kPercent); ++p) {
            const int k = GetisOrdPercentileIndex(runs, kPercent[p]);
            AddLine(FormatStatistic(Format("    %10s        %%12.6f     ", kLabels[p]).c_str(),
                                    sorted[static_cast<std::size_t>(k)]));
        }
        AddLine(FormatStatistic(Format("    %10s        %%12.6f    ", "Max").c_str(), sorted.back()));
    }
    if (!m_dumpNote.empty()) {
        Printf("%s", "");
        AddLine(m_dumpNote);
    }
    Flush();
    CReportWriter(*this, kRunsEndStyle).EndTime();
    Flush();
}

void CCalcGetisOrdGG::StartRun()
{
    const CPointSet* real = GetRealData();
    if (!real)
        throw CSpatialException("No data set to permute");
    if (!m_permuted)
        m_permuted = std::make_unique<CPermutationDataSet>(*real);
    // Each run shuffles the intensities of the one before.
    const std::vector<double> values = m_permuted->Permute(PointIntensities(m_permuted->Points()), m_random);
    if (IsDumpingSimulations()) {
        std::string error;
        if (!DumpRun(m_runIndex + 1, error) && m_dumpNote.empty())
            m_dumpNote = Format("    Note: a permuted data set could not be dumped (%s); the runs went on without it.",
                                error.c_str());
    }
    m_z = values;
    if (m_runMatrix)
        m_runMatrix->RemoveConsumer(this);
    m_runMatrix = NewDistanceMatrix(m_permuted->Points(), m_permuted->Points());
    m_runMatrix->Restart(GetRowJobHost(), this);
}

bool CCalcGetisOrdGG::DumpRun(int runNumber, std::string& error)
{
    const std::string path = SimulatedDataPath(GetDumpFolder(), GetShortName(), runNumber);
    if (!m_permuted->Dump(path, error))
        return false;
    try {
        // The run goes on with the coordinates the table holds.
        CDbfFile table;
        if (!table.Open(path, true)) {
            error = path + ": " + table.GetErrorText();
            return false;
        }
        const int fx = table.FindField("X"), fy = table.FindField("Y"), ft = table.FindField("T");
        if (table.GetRecordCount() != m_n || fx < 0 || fy < 0 || ft < 0) {
            error = path + ": the table does not hold what was written";
            return false;
        }
        CPointSet& points = m_permuted->Points();
        for (int i = 0; i < m_n; ++i) {
            CDataPoint* p = points.GetWritablePoint(i);
            p->x = table.ReadDouble(i, fx);
            p->y = table.ReadDouble(i, fy);
            p->time = table.ReadDouble(i, ft);
        }
        table.Close();
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}
