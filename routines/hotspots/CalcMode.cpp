#include "routines/hotspots/CalcMode.h"

#include <algorithm>
#include <cstdint>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/RowScan.h"
#include "routines/common/ReportLines.h"
#include "data/formats/DbfFile.h"

CCalcMode::CCalcMode(const CHotSpot1Settings& settings, const CRunContext& context) : m_settings(settings)
{
    SetRunContext(context);
}

void CCalcMode::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Mode";
    longName = "Mode";
}

void CCalcMode::OnInit()
{
    {
        std::lock_guard<std::mutex> guard(m_resultMutex);
        m_results.clear();
        if (const CPointSet* data = GetData())
            m_results.reserve(static_cast<std::size_t>(data->GetCount()));
    }
    CCalcThreadRow::OnInit();
}

void CCalcMode::Cleanup()
{
    {
        std::lock_guard<std::mutex> guard(m_resultMutex);
        m_results.clear();
    }
    CCalcThreadRow::Cleanup();
}

std::shared_ptr<CRowIterator> CCalcMode::GetRowSource()
{
    CPointSet* data = GetData();
    return data ? GetDistanceMatrix(*data, *data) : nullptr;
}

void CCalcMode::StartPass()
{
}

int CCalcMode::LocationFrequency(const CDistanceRow& row)
{
    const int i = row.GetIndex();
    const int n = row.GetCount();
    const double* d = row.GetValues();
    // A location is counted at its first point: a point coinciding with an
    // earlier one adds none.
    const auto before = static_cast<std::size_t>(std::max(0, std::min(i, n)));
    if (FindEqual(d, before, 0.0) < before)
        return 0;
    const int after = n - i - 1;
    return 1 + (after > 0 ? static_cast<int>(CountEqual(d + i + 1, static_cast<std::size_t>(after), 0.0)) : 0);
}

bool CCalcMode::ReadsEarlierColumnsOnly(const CRowIterator& source) const
{
    return source.IsSymmetric();
}

void CCalcMode::ResetRowsDone(CRowIterator* source)
{
    CCalcThreadRow::ResetRowsDone(source);
    const CPointSet* data = GetData();
    m_bEarlierOnly = source && data && source->IsSymmetric() && source->RowCount() == data->GetCount();
    m_nPoints = m_bEarlierOnly ? data->GetCount() : 0;
    const auto n = static_cast<std::size_t>(m_nPoints);
    m_later = std::make_unique<std::atomic<int>[]>(n);
    m_earlier.assign(n, 0);
    m_repeat.assign(n, 0);
}

void CCalcMode::AddEarlierColumns(const CDistanceRow& row)
{
    const int i = row.GetIndex();
    if (i < 0 || i >= m_nPoints)
        return;
    const double* d = row.GetValues();
    const auto before = static_cast<std::size_t>(std::max(0, std::min(i, row.GetCount())));
    if (FindEqual(d, before, 0.0) < before)
        m_repeat[static_cast<std::size_t>(i)] = 1;
    // The worker's buffer is kept from row to row.
    thread_local std::vector<std::uint32_t> positions;
    if (positions.size() < before)
        positions.resize(before);
    const std::size_t found = PositionsAtMost(d, before, Reach(), positions.data());
    m_earlier[static_cast<std::size_t>(i)] = static_cast<int>(found);
    for (std::size_t k = 0; k < found; ++k)
        m_later[positions[k]].fetch_add(1, std::memory_order_relaxed);
}

void CCalcMode::AddRow(CDistanceRow& row)
{
    if (m_bEarlierOnly) {
        AddEarlierColumns(row);
        return;
    }
    const int frequency = LocationFrequency(row);
    if (frequency < 1)
        return;
    auto result = std::make_unique<CModeResult>(row.GetIndex(), frequency);
    std::lock_guard<std::mutex> guard(m_resultMutex);
    m_results.push_back(std::move(result));
}

void CCalcMode::ComputeStatistic()
{
    {
        std::lock_guard<std::mutex> guard(m_resultMutex);
        if (m_bEarlierOnly) {
            // Each location at its first point: 1 + the later and earlier
            // points within reach (a first point has no earlier one at
            // distance 0, so Mode's earlier count is 0).
            for (int i = 0; i < m_nPoints; ++i) {
                const auto k = static_cast<std::size_t>(i);
                if (m_repeat[k])
                    continue;
                const int frequency = 1 + m_later[k].load(std::memory_order_relaxed) + m_earlier[k];
                m_results.push_back(std::make_unique<CModeResult>(i, frequency));
            }
        }
        // Highest frequency first; equal frequencies by point index, lowest
        // first, whatever order the row workers delivered them in.
        std::sort(m_results.begin(), m_results.end(), [](const auto& a, const auto& b) {
            if (a->GetFrequency() != b->GetFrequency())
                return a->GetFrequency() > b->GetFrequency();
            return a->GetPointIndex() < b->GetPointIndex();
        });
    }
    if (!IsStopRequested())
        WriteResultTable();
}

void CCalcMode::WriteResultTable()
{
    SaveOutput(m_settings.modeOut, true, "Mode");
}

int CCalcMode::WriteDbf(CDbfFile& table)
{
    table.AddField("Rank", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("Freq", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6);
    const CPointSet* data = GetData();
    std::lock_guard<std::mutex> guard(m_resultMutex);
    for (std::size_t k = 0; k < m_results.size() && data; ++k) {
        const int r = static_cast<int>(k);
        const CDataPoint& p = *data->GetPoint(m_results[k]->GetPointIndex());
        table.WriteInt(r, 0, r + 1);
        table.WriteInt(r, 1, m_results[k]->GetFrequency());
        table.WriteDouble(r, 2, p.x);
        table.WriteDouble(r, 3, p.y);
    }
    return 1;
}

int CCalcMode::RowCount()
{
    std::lock_guard<std::mutex> guard(m_resultMutex);
    return static_cast<int>(m_results.size());
}

std::string CCalcMode::ReportTitle() const
{
    return "Mode:";
}

int CCalcMode::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* data = GetData();
    CReportLines report(*this, lines, CReportStyle{23, false, " "});
    report.Title(ReportTitle());
    report.SampleSize(data ? data->GetCount() : 0, data);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    return 5;
}

int CCalcMode::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d results(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("    Rank   Freq            X            Y");
    lines.push_back(ColumnRuleText("    ", {4, 4, 10, 10}, "   "));
    return 4;
}

void CCalcMode::FormatRow(std::string& text, int row)
{
    const CPointSet* data = GetData();
    std::lock_guard<std::mutex> guard(m_resultMutex);
    if (!data || row < 0 || row >= static_cast<int>(m_results.size())) {
        text.clear();
        return;
    }
    const CModeResult& result = *m_results[static_cast<std::size_t>(row)];
    const CDataPoint& p = *data->GetPoint(result.GetPointIndex());
    text = Format("    %4d   %4d   %10.5f   %10.5f", row + 1, result.GetFrequency(), p.x, p.y);
}

void CCalcMode::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

int CCalcMode::FormatSimulationTable(std::vector<std::string>&, std::span<CCalcResult*>, std::span<const char* const>)
{
    // No simulation runs.
    return 0;
}

// --- Fuzzy Mode ---------------------------------------------------------------

CCalcFuzzyMode::CCalcFuzzyMode(const CHotSpot1Settings& settings, const CRunContext& context)
    : CCalcMode(settings, context)
{
}

void CCalcFuzzyMode::GetName(std::string& shortName, std::string& longName)
{
    shortName = "F-Mode";
    longName = "FuzzyMode";
}

void CCalcFuzzyMode::OnInit()
{
    CCalcMode::OnInit();
    const CPointSet* data = GetData();
    m_dRadius = m_settings.fuzzyRadius * (data ? data->GetUnitFactor(static_cast<int>(m_settings.fuzzyRadiusUnit)) : 1.0);
    // A negative radius holds no point: it counts as 0 (Mode's frequencies),
    // so that coincident points still make one location.
    if (!(m_dRadius > 0.0))
        m_dRadius = 0.0;
}

std::string CCalcFuzzyMode::ReportTitle() const
{
    return "Fuzzy Mode:";
}

int CCalcFuzzyMode::LocationFrequency(const CDistanceRow& row)
{
    const int i = row.GetIndex();
    const int n = row.GetCount();
    const double* d = row.GetValues();
    const double r = m_dRadius;
    // As for Mode, a point coinciding with an earlier one adds none (the
    // radius is never negative, so a coincident point is within it).
    const auto before = static_cast<std::size_t>(std::max(0, std::min(i, n)));
    if (FindEqual(d, before, 0.0) < before)
        return 0;
    const int after = n - i - 1;
    const std::size_t count =
        CountAtMost(d, before, r) + (after > 0 ? CountAtMost(d + i + 1, static_cast<std::size_t>(after), r) : 0);
    return 1 + static_cast<int>(count);
}

void CCalcFuzzyMode::WriteResultTable()
{
    SaveOutput(m_settings.fuzzyModeOut, true, "FMode");
}
