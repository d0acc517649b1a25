#include "routines/hotspots/CalcGetisOrdLocalZone.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/common/ReportLines.h"

namespace {
const CCalcLocalZoneStatistic::CKind kLocalGetisOrd{"Local Getis-Ord G:", "Local Getis-Ord", "Unable to Start Simulation",
                                                     "LGetis-Ord", true, 0};
} // namespace

CCalcGetisOrdLocalZone::CCalcGetisOrdLocalZone(const CHotSpotZonesSettings& settings, const CRunContext& context)
    : CCalcLocalZoneStatistic(kLocalGetisOrd, context), m_settings(settings)
{
}

CCalcGetisOrdLocalZone::~CCalcGetisOrdLocalZone() = default;

void CCalcGetisOrdLocalZone::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Local Getis-Ord";
    longName = "Local Getis-Ord General G statistic for zones";
}

void CCalcGetisOrdLocalZone::OnInit()
{
    InitZones(m_settings.getisOrdRuns, m_settings.getisOrdIds, m_settings.primaryFileCount, m_settings.primaryFile);
    const CPointSet* set = GetData();
    m_unitFactor = set ? set->GetUnitFactor(std::clamp(static_cast<int>(m_settings.getisOrdUnit), 0, 4)) : 1.0;
    m_t1 = m_t2 = 0.0;
    for (double v : m_real) {
        m_t1 += v;
        m_t2 += v * v;
    }
    const auto n = static_cast<std::size_t>(m_n);
    m_result.assign(n, CLocalGResult());
    m_neighbours.assign(n, 0);
    // The values of the runs are made by the first zone summed.
    m_g = CRunBuffer();
    m_gMade.Reset();
    m_summed = std::make_unique<std::atomic<bool>[]>(n);
    m_envelope.assign(n, CEnvelope());
    CCalcThreadRow::OnInit();
}

void CCalcGetisOrdLocalZone::Cleanup()
{
    // Nothing here throws: the buffers are moved from empty ones and the
    // lists cleared.
    static_assert(std::is_nothrow_move_assignable_v<CZoneRuns> && std::is_nothrow_move_assignable_v<CRunBuffer>);
    m_zoneRuns = CZoneRuns();
    m_g = CRunBuffer();
    m_gMade.Reset();
    m_result.clear();
    m_envelope.clear();
    CCalcThreadRow::Cleanup();
}

std::shared_ptr<CRowIterator> CCalcGetisOrdLocalZone::GetRowSource()
{
    CPointSet* set = GetData();
    if (!set || !set->HasIntensity())
        return nullptr;
    return GetDistanceMatrix(*set, *set);
}

void CCalcGetisOrdLocalZone::DrawRuns(CPermutationRandom& random)
{
    m_zoneRuns = CZoneRuns(m_real, m_runs, random);
}

void CCalcGetisOrdLocalZone::EnsureValues()
{
    m_gMade.Ensure([this] { m_g = CRunBuffer(static_cast<std::size_t>(m_n) * (static_cast<std::size_t>(m_runs) + 1)); });
}

void CCalcGetisOrdLocalZone::DiscardRuns()
{
    m_zoneRuns = CZoneRuns();
}

std::vector<double> CCalcGetisOrdLocalZone::RunIntensities(int run) const
{
    return m_zoneRuns.Run(run);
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
    // The runs' values: the runs are drawn by now, or being drawn (on the
    // routine's thread while the workers start) and the worker waits for
    // them. Zones kept waiting with their neighbours would take fresh
    // memory, dearer than the wait.
    EnsureRunsDrawn();
    SumRuns(i, neighbours);
    RowSeen(i);
}

void CCalcGetisOrdLocalZone::SumRuns(int i, const std::vector<int>& neighbours)
{
    const auto at = static_cast<std::size_t>(i);
    const auto k = static_cast<std::size_t>(m_runs) + 1;
    EnsureValues();
    double* g = m_g.data() + at * k;
    g[0] = m_result[at].g;
    if (m_runs < 1 || m_zoneRuns.GetZoneCount() != m_n) {
        std::fill(g + 1, g + k, 0.0);
        m_summed[at].store(true, std::memory_order_release);
        return;
    }
    // Each worker keeps its sums.
    thread_local std::vector<double> sums, simulated;
    sums.assign(k, 0.0);
    double* a = sums.data();
    for (int j : neighbours) {
        const double* z = m_zoneRuns.Zone(j);
        for (std::size_t r = 1; r < k; ++r)
            a[r] += z[r];
    }
    // The totals of the runs are those of the real data.
    const int w = static_cast<int>(neighbours.size());
    const double* zi = m_zoneRuns.Zone(i);
    for (std::size_t r = 1; r < k; ++r)
        g[r] = w == 0 ? 0.0 : a[r] / (m_t1 - zi[r]);
    // The zone's envelope from its own runs.
    simulated.assign(g + 1, g + k);
    m_envelope[at] = EnvelopeOf(simulated, GetisOrdEnvelopeIndexes(m_runs));
    m_summed[at].store(true, std::memory_order_release);
}

void CCalcGetisOrdLocalZone::StartPass()
{
}

void CCalcGetisOrdLocalZone::ComputeStatistic()
{
    if (m_bNoIntensity || IsStopRequested())
        return;
    if (!RowsComplete()) {
        // Rows summed before the pass was cut short give no envelope.
        m_envelope.assign(m_envelope.size(), CEnvelope());
        return;
    }
    // Every zone's envelope was made with its row.
    FinishRuns();
}

void CCalcGetisOrdLocalZone::WriteTable()
{
    const bool envelope = m_runs >= 1;
    std::vector<const char*> fields = {"G", "Expected G", "Dif_G_ExpG", "StdG", "ZTest_G"};
    if (envelope)
        fields.insert(fields.end(), {"G_0_5", "G_2_5", "G_97_5", "G_99_5"});
    WriteZoneTable(m_settings.getisOrdOut, fields, [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        const CLocalGResult& g = m_result[at];
        std::vector<double> values = {g.g, g.expected, g.g - g.expected, g.sd, g.z};
        if (envelope) {
            const CEnvelope& e = m_envelope[at];
            values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
        }
        return values;
    });
}

double CCalcGetisOrdLocalZone::GetRunG(int run, int i) const
{
    const std::size_t at =
        static_cast<std::size_t>(i) * (static_cast<std::size_t>(m_runs) + 1) + static_cast<std::size_t>(run);
    // A zone not summed (no runs, a pass cut short) has 0.
    const bool summed =
        m_summed && i >= 0 && i < m_n && m_summed[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    return summed && at < m_g.size() ? m_g.data()[at] : 0.0;
}

// --- the report -------------------------------------------------------------------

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
        lines.push_back(ColumnRuleText("      ", {11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 15}));
    } else {
        lines.push_back(Format("      Observation%12s          G          Exp(G)     G-Exp(G)      Var(G)       Stdev(G)      "
                               " Z(G) ",
                               field));
        lines.push_back(ColumnRuleText("      ", {11, 12}) + ColumnRuleText("  ", {12, 12, 12, 12, 11, 17}) + " ");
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
    const std::string id = TrimmedId(row);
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
