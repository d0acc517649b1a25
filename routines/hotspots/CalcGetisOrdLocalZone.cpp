#include "routines/hotspots/CalcGetisOrdLocalZone.h"

#include <algorithm>
#include <cmath>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "routines/common/TableOutput.h"

namespace {
constexpr const char* kNeedsIntensity = "This statistic requires an intensities file.";

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
} // namespace

CCalcGetisOrdLocalZone::CCalcGetisOrdLocalZone(const CHotSpotZonesSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

CCalcGetisOrdLocalZone::~CCalcGetisOrdLocalZone() = default;

void CCalcGetisOrdLocalZone::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Local Getis-Ord";
    longName = "Local Getis-Ord General G statistic for zones";
}

void CCalcGetisOrdLocalZone::OnInit()
{
    const CPointSet* set = GetData();
    m_n = set ? set->GetCount() : 0;
    m_runs = std::max(0, m_settings.getisOrdRuns);
    m_bNoIntensity = !set || !set->HasIntensity();
    m_unitFactor = set ? set->GetUnitFactor(std::clamp(m_settings.getisOrdUnit, 0, 4)) : 1.0;
    const auto n = static_cast<std::size_t>(m_n);
    m_xs.assign(n, 0.0);
    m_ys.assign(n, 0.0);
    m_real.assign(n, 0.0);
    m_t1 = m_t2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(static_cast<int>(i));
        m_xs[i] = p->x;
        m_ys[i] = p->y;
        m_real[i] = p->intensity;
        m_t1 += p->intensity;
        m_t2 += p->intensity * p->intensity;
    }
    m_result.assign(n, CLocalGResult());
    m_neighbours.assign(n, 0);
    m_g.assign(n * (static_cast<std::size_t>(m_runs) + 1), 0.0);
    m_envelope.assign(n, CEnvelope());
    m_rowSeen.assign(n, 0);
    m_ids = ResolveZoneIds(m_settings.getisOrdIds, m_n, m_settings.primaryFileCount, m_idNote,
                           m_settings.primaryFile);
    m_bComplete = false;
    {
        std::lock_guard<std::mutex> guard(m_runLock);
        m_nRun = 0;
        m_bRunsDrawn = false;
    }
    CCalcThreadRow::OnInit();
}

void CCalcGetisOrdLocalZone::Cleanup()
{
    try {
        m_zoneRuns = CZoneRuns();
        m_g.clear();
        m_g.shrink_to_fit();
        m_result.clear();
        m_envelope.clear();
    } catch (const std::exception&) {
        GetHostServices().MessageBox("Unable to clean up variables", "Zentrafel", MB_OK | MB_ICONERROR);
    }
    CCalcThreadRow::Cleanup();
}

std::shared_ptr<CRowIterator> CCalcGetisOrdLocalZone::GetRowSource()
{
    CPointSet* set = GetData();
    if (!set || !set->HasIntensity())
        return nullptr;
    return GetDistanceMatrix(*set, *set);
}

void CCalcGetisOrdLocalZone::Calculate()
{
    if (m_bNoIntensity) {
        MessagePrintf("Skipping Local Getis-Ord.");
        MessagePrintf("    %s", kNeedsIntensity);
        Flush();
        ReportError(kNeedsIntensity);
        RecordEndTime();
        return;
    }
    CCalcThreadRow::Calculate();
}

void CCalcGetisOrdLocalZone::ResetRowsDone(CRowIterator* source)
{
    CCalcThreadRow::ResetRowsDone(source);
    std::lock_guard<std::mutex> guard(m_runLock);
    if (m_bRunsDrawn)
        return;
    try {
        m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + GetSeed());
        m_zoneRuns = CZoneRuns(m_real, m_runs, m_random);
    } catch (const std::exception& e) {
        m_drawError = e.what();
        m_zoneRuns = CZoneRuns();
    }
    m_bRunsDrawn = true;
}

void CCalcGetisOrdLocalZone::AddRow(CDistanceRow& row)
{
    const int i = row.GetIndex();
    if (i < 0 || i >= m_n)
        throw CSpatialException("The row is not a zone of the data set");
    const double* d = row.GetValues();
    const int count = std::min(row.GetCount(), m_n);
    const double f = m_unitFactor, limit = m_settings.getisOrdDistance;
    // The neighbours within the search distance (a neighbour exactly at D
    // counts), from the row's distances.
    std::vector<int> neighbours;
    double s = 0.0;
    for (int j = 0; j < count; ++j) {
        if (j == i || !(d[j] / f <= limit))
            continue;
        neighbours.push_back(j);
        s += m_real[static_cast<std::size_t>(j)];
    }
    const auto at = static_cast<std::size_t>(i);
    const int w = static_cast<int>(neighbours.size());
    m_neighbours[at] = w;
    m_result[at] = LocalG(m_n, w, s, m_real[at], m_t1, m_t2);
    const auto k = static_cast<std::size_t>(m_runs) + 1;
    double* g = m_g.data() + at * k;
    g[0] = m_result[at].g;
    if (m_runs > 0 && m_zoneRuns.GetZoneCount() == m_n) {
        std::vector<double> sums(k, 0.0);
        double* a = sums.data();
        for (int j : neighbours) {
            const double* z = m_zoneRuns.Zone(j);
            for (std::size_t r = 1; r < k; ++r)
                a[r] += z[r];
        }
        // The totals of the runs are those of the real data.
        const double* zi = m_zoneRuns.Zone(i);
        for (std::size_t r = 1; r < k; ++r)
            g[r] = w == 0 ? 0.0 : a[r] / (m_t1 - zi[r]);
    }
    m_rowSeen[at] = 1;
}

void CCalcGetisOrdLocalZone::StartPass()
{
}

void CCalcGetisOrdLocalZone::ComputeStatistic()
{
    if (m_bNoIntensity || IsStopRequested())
        return;
    for (unsigned char seen : m_rowSeen)
        if (!seen)
            return;
    if (!m_drawError.empty()) {
        GetHostServices().MessageBox("Unable to Start Simulation", "Zentrafel", MB_OK | MB_ICONERROR);
        ReportError(m_drawError);
        return;
    }
    if (m_runs >= 1) {
        const auto k = static_cast<std::size_t>(m_runs) + 1;
        const CEnvelopeIndexes positions = GetisOrdEnvelopeIndexes(m_runs);
        std::vector<double> simulated(static_cast<std::size_t>(m_runs));
        for (int i = 0; i < m_n; ++i) {
            const double* g = m_g.data() + static_cast<std::size_t>(i) * k;
            std::copy(g + 1, g + k, simulated.begin());
            m_envelope[static_cast<std::size_t>(i)] = EnvelopeOf(simulated, positions);
        }
        if (IsDumpingSimulations())
            DumpRuns();
    }
    {
        std::lock_guard<std::mutex> guard(m_runLock);
        m_nRun = m_runs;
    }
    WriteTable();
    m_bComplete = true;
}

void CCalcGetisOrdLocalZone::DumpRuns()
{
    for (int r = 1; r <= m_runs && !IsStopRequested(); ++r) {
        std::string error;
        if (!WriteZoneDump(SimulatedDataPath(GetDumpFolder(), GetShortName(), r), m_settings.getisOrdIds.field, m_ids, m_xs,
                           m_ys, m_zoneRuns.Run(r), error)) {
            m_dumpNote = "    Note: the permuted zones could not be dumped (" + error + ").";
            return;
        }
    }
}

void CCalcGetisOrdLocalZone::WriteTable()
{
    const COutputSelection& out = m_settings.getisOrdOut;
    if (out.code != OUTPUT_DBF && out.code != OUTPUT_DBF_DAT)
        return;
    const int mode = out.code == OUTPUT_DBF_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF;
    m_tablePath = ResultTablePath(out.fileName, "LGetis-Ord", mode);
    const bool envelope = m_runs >= 1;
    std::string error;
    const bool ok = WriteTableAside(m_tablePath, mode, [&](CDbfFile& table) {
        if (!table.AddField("Observation", CDbfFile::FIELD_INTEGER, 11, 0) ||
            !table.AddField(ZoneIdFieldName(m_settings.getisOrdIds.field), CDbfFile::FIELD_TEXT, 32, 0))
            return false;
        std::vector<const char*> fields = {"X", "Y", "Intensity", "G", "Expected G", "Dif_G_ExpG", "StdG", "ZTest_G"};
        if (envelope)
            fields.insert(fields.end(), {"G_0_5", "G_2_5", "G_97_5", "G_99_5"});
        for (const char* name : fields)
            if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
                return false;
        for (int i = 0; i < m_n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const CLocalGResult& g = m_result[at];
            const int r = table.AppendRecord();
            if (r < 0)
                return false;
            std::vector<double> values = {Round6(m_xs[at]), Round6(m_ys[at]), Round6(m_real[at]), g.g, g.expected,
                                          g.g - g.expected, g.sd, g.z};
            if (envelope) {
                const CEnvelope& e = m_envelope[at];
                values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
            }
            if (!table.WriteInt(r, 0, i + 1) || !table.WriteText(r, 1, m_ids[at]))
                return false;
            for (std::size_t f = 0; f < values.size(); ++f)
                if (!table.WriteDouble(r, static_cast<int>(f) + 2, values[f]))
                    return false;
        }
        return true;
    }, error);
    if (!ok)
        ReportLayerFailure(m_tablePath + ": " + error);
}

double CCalcGetisOrdLocalZone::GetRunG(int run, int i) const
{
    return m_g[static_cast<std::size_t>(i) * (static_cast<std::size_t>(m_runs) + 1) + static_cast<std::size_t>(run)];
}

int CCalcGetisOrdLocalZone::GetRunCounter() const
{
    std::lock_guard<std::mutex> guard(m_runLock);
    return m_nRun;
}

// --- the report -------------------------------------------------------------------

int CCalcGetisOrdLocalZone::RowCount()
{
    return m_n;
}

int CCalcGetisOrdLocalZone::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* set = GetRealData() ? GetRealData() : GetData();
    const int c = GetRunCounter();
    const std::size_t before = lines.size();
    lines.push_back("Local Getis-Ord G:");
    lines.push_back("------------");
    lines.push_back("");
    AddCountLine(lines, Format("    Sample size ...........: %d", m_n), set);
    lines.push_back(Format("    Simulation runs........: %d", m_runs));
    lines.push_back(Format("    Measurement type ......: %s", set ? set->GetDistanceTypeName() : ""));
    lines.push_back("------------");
    lines.push_back(c < m_runs ? Format("Running simulation #%04d... ", c) : std::string());
    lines.push_back("");
    if (!m_idNote.empty())
        lines.push_back(m_idNote);
    if (!m_dumpNote.empty())
        lines.push_back(m_dumpNote);
    return static_cast<int>(lines.size() - before);
}

int CCalcGetisOrdLocalZone::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    const int c = GetRunCounter();
    const char* field = m_settings.getisOrdIds.field.c_str();
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    if (m_runs >= 1 && c == m_runs) {
        lines.push_back(Format("      Observation%12s          X            Y           G      Expected G    G-Exp(G)      "
                               "Stdev G      Z(G)        G(B)0.5      G(B)2.5      G(B)97.5     G(B)99.5",
                               field));
        lines.push_back("      ----------- ------------ ------------ ------------ ------------ ------------ ------------ "
                        "------------ ------------ ------------ ------------ ------------ ---------------");
    } else {
        lines.push_back(Format("      Observation%12s          G          Exp(G)     G-Exp(G)      Var(G)       Stdev(G)      "
                               " Z(G) ",
                               field));
        lines.push_back("      ----------- ------------  ------------ ------------ ------------ ------------ ----------- "
                        "----------------- ");
    }
    return 4;
}

void CCalcGetisOrdLocalZone::FormatRow(std::string& text, int row)
{
    SetProgress(0);
    text.clear();
    if (row < 0 || row >= m_n || !m_bComplete)
        return;
    const auto at = static_cast<std::size_t>(row);
    const std::string id = Trimmed(m_ids[at]);
    const CLocalGResult& g = m_result[at];
    if (m_runs >= 1) {
        const CEnvelope& e = m_envelope[at];
        text = Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", row + 1,
                      id.c_str(), m_xs[at], m_ys[at], g.g, g.expected, g.g - g.expected, g.sd, g.z, e.p005, e.p025, e.p975,
                      e.p995);
    } else {
        text = Format("          %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", row + 1, id.c_str(), g.g, g.expected,
                      g.g - g.expected, g.variance, g.sd, g.z);
    }
}

void CCalcGetisOrdLocalZone::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}
