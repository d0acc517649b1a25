#include "routines/common/LocalZoneStatistic.h"

#include <algorithm>
#include <cmath>

#include "app/calc/LayerOutput.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/Random.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"

namespace {
constexpr const char* kNeedsIntensity = "This statistic requires an intensities file.";
} // namespace

std::vector<std::string> ResolveZoneIds(const CZoneIdTable& table, int zoneCount, int primaryFileCount, std::string& why,
                                        const std::string& primaryFile)
{
    why.clear();
    const auto n = static_cast<std::size_t>(zoneCount > 0 ? zoneCount : 0);
    std::vector<std::string> none(n);
    if (!table.built)
        return none;
    if (primaryFileCount != 1) {
        why = Format("    Zone identifiers are not shown: the zones come from %d primary files, the identifiers from one.",
                     primaryFileCount);
        return none;
    }
    if (!primaryFile.empty() && primaryFile != table.file) {
        why = Format("    Zone identifiers are not shown: they were read from %s, the zones come from %s.",
                     table.file.c_str(), primaryFile.c_str());
        return none;
    }
    if (table.ids.size() != n) {
        why = Format("    Zone identifiers are not shown: the data set has %d zones and %s has %d records (records "
                     "were left out on reading).",
                     zoneCount, table.file.c_str(), static_cast<int>(table.ids.size()));
        return none;
    }
    return table.ids;
}

double Round6(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::round(value * 1e6) / 1e6;
}

std::string ZoneIdFieldName(const std::string& column)
{
    std::string name = column;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return "ID";
    return name.substr(0, 11);
}

bool WriteZoneDump(const std::string& path, const std::string& idField, const std::vector<std::string>& ids,
                   std::span<const double> xs, std::span<const double> ys, std::span<const double> intensities,
                   std::string& error)
{
    const std::size_t n = intensities.size();
    std::string reason;
    const bool ok = WriteTableAside(path, CDbfFile::MODE_DBF, [&](CDbfFile& table) {
        if (!table.AddField("Observation", CDbfFile::FIELD_INTEGER, 11, 0) ||
            !table.AddField(ZoneIdFieldName(idField), CDbfFile::FIELD_TEXT, 32, 0))
            return false;
        for (const char* name : {"X", "Y", "Intensity"})
            if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                return false;
        for (std::size_t i = 0; i < n; ++i) {
            const int r = table.AppendRecord();
            if (r < 0 || !table.WriteInt(r, 0, static_cast<long long>(i) + 1) ||
                !table.WriteText(r, 1, i < ids.size() ? ids[i] : std::string()) || !table.WriteDouble(r, 2, Round6(xs[i])) ||
                !table.WriteDouble(r, 3, Round6(ys[i])) || !table.WriteDouble(r, 4, Round6(intensities[i])))
                return false;
        }
        return true;
    }, reason);
    if (!ok)
        error = path + ": " + reason;
    return ok;
}

// --- the routine ----------------------------------------------------------------

CCalcLocalZoneStatistic::CCalcLocalZoneStatistic(const CKind& kind, const CRunContext& context) : m_kind(kind)
{
    SetRunContext(context);
}

void CCalcLocalZoneStatistic::InitZones(int runs, const CZoneIdTable& ids, int primaryFileCount,
                                        const std::string& primaryFile)
{
    const CPointSet* set = GetData();
    m_n = set ? set->GetCount() : 0;
    m_runs = std::max(0, runs);
    m_bNoIntensity = !set || !set->HasIntensity();
    const auto n = static_cast<std::size_t>(m_n);
    m_xs.assign(n, 0.0);
    m_ys.assign(n, 0.0);
    m_real.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(static_cast<int>(i));
        m_xs[i] = p->x;
        m_ys[i] = p->y;
        m_real[i] = p->intensity;
    }
    m_rowSeen.assign(n, 0);
    m_idField = ids.field;
    m_ids = ResolveZoneIds(ids, m_n, primaryFileCount, m_idNote, primaryFile);
    m_bComplete = false;
    m_drawError.clear();
    m_runsDrawn.Reset();
    std::lock_guard<std::mutex> guard(m_runLock);
    m_nRun = 0;
}

void CCalcLocalZoneStatistic::Calculate()
{
    if (m_bNoIntensity) {
        // No row will come: the routine ends here.
        MessagePrintf("Skipping %s.", m_kind.skipName);
        MessagePrintf("    %s", kNeedsIntensity);
        Flush();
        ReportError(kNeedsIntensity);
        RecordEndTime();
        return;
    }
    // The runs are drawn here while the row workers start and make their
    // first rows (unless a worker needed them first).
    EnsureRunsDrawn();
    CCalcThreadRow::Calculate();
}

void CCalcLocalZoneStatistic::EnsureRunsDrawn()
{
    m_runsDrawn.Ensure([this] {
        // The seed is known by now (it is set before the routine's thread
        // and its rows start).
        try {
            m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + GetSeed());
            DrawRuns(m_random);
        } catch (const std::exception& e) {
            m_drawError = e.what();
            DiscardRuns();
        }
    });
}

bool CCalcLocalZoneStatistic::RowsComplete()
{
    // A pass cut short (its error is reported) gives no statistic.
    for (unsigned char seen : m_rowSeen)
        if (!seen)
            return false;
    EnsureRunsDrawn();
    if (!m_drawError.empty()) {
        MessagePrintf("%s", m_kind.drawFailure);
        ReportError(m_drawError);
        return false;
    }
    return true;
}

void CCalcLocalZoneStatistic::FinishRuns()
{
    if (m_runs >= 1 && IsDumpingSimulations())
        DumpRuns();
    {
        std::lock_guard<std::mutex> guard(m_runLock);
        m_nRun = m_runs;
    }
    WriteTable();
    // The run has ended: its files are in place before it says it is complete.
    SettleOutputs();
    m_bComplete = true;
}

void CCalcLocalZoneStatistic::DumpRuns()
{
    for (int r = 1; r <= m_runs && !IsStopRequested(); ++r) {
        std::string error;
        if (!WriteZoneDump(SimulatedDataPath(GetDumpFolder(), GetShortName(), r), m_idField, m_ids, m_xs, m_ys,
                           RunIntensities(r), error)) {
            m_dumpNote = "    Note: the permuted zones could not be dumped (" + error + ").";
            return;
        }
    }
}

void CCalcLocalZoneStatistic::WriteZoneTable(const COutputSelection& out, const std::vector<const char*>& fields,
                                             const std::function<std::vector<double>(int zone)>& values)
{
    if (out.code != OUTPUT_DBF && out.code != OUTPUT_DBF_DAT)
        return;
    const int mode = out.code == OUTPUT_DBF_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF;
    m_tablePath = ResultTablePath(out.fileName, m_kind.tableStem, mode);
    std::string error;
    const bool ok = WriteTableAside(m_tablePath, mode, [&](CDbfFile& table) {
        if (!table.AddField("Observation", CDbfFile::FIELD_INTEGER, 11, 0) ||
            !table.AddField(ZoneIdFieldName(m_idField), CDbfFile::FIELD_TEXT, 32, 0))
            return false;
        for (const char* name : {"X", "Y", "Intensity"})
            if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                return false;
        for (const char* name : fields)
            if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                return false;
        for (int i = 0; i < m_n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int r = table.AppendRecord();
            if (r < 0)
                return false;
            std::vector<double> row = {Round6(m_xs[at]), Round6(m_ys[at]), Round6(m_real[at])};
            const std::vector<double> own = values(i);
            row.insert(row.end(), own.begin(), own.end());
            if (!table.WriteInt(r, 0, i + 1) || !table.WriteText(r, 1, m_ids[at]))
                return false;
            for (std::size_t f = 0; f < row.size(); ++f)
                if (!table.WriteDouble(r, static_cast<int>(f) + 2, row[f]))
                    return false;
        }
        return true;
    }, error);
    if (!ok)
        ReportLayerFailure(m_tablePath + ": " + error);
}

std::string CCalcLocalZoneStatistic::TrimmedId(int i) const
{
    std::string id = m_ids[static_cast<std::size_t>(i)];
    while (!id.empty() && id.back() == ' ')
        id.pop_back();
    return id;
}

int CCalcLocalZoneStatistic::GetRunCounter() const
{
    std::lock_guard<std::mutex> guard(m_runLock);
    return m_nRun;
}

int CCalcLocalZoneStatistic::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* set = GetRealData() ? GetRealData() : GetData();
    const int c = GetRunCounter();
    // The run count's label has no blank before its dots.
    CReportLines report(*this, lines, CReportStyle{23, true, " "});
    const CReportWriter runs(*this, CReportStyle{23, false, " "});
    report.Line(m_kind.title);
    report.Rule(12);
    if (m_kind.spaced)
        report.Blank();
    report.SampleSize(m_n, set);
    report.Line(runs.Label("Simulation runs") + std::to_string(m_runs));
    report.Row("Measurement type", "%s", set ? set->GetDistanceTypeName() : "");
    report.Rule(12);
    report.Line(c >= m_kind.firstRunShown && c < m_runs ? Format("Running simulation #%04d... ", c) : std::string());
    if (m_kind.spaced)
        report.Blank();
    if (!m_idNote.empty())
        report.Line(m_idNote);
    if (!m_dumpNote.empty())
        report.Line(m_dumpNote);
    return report.Count();
}
