/*
 * Turns the counts in the forecast cells into seasonal indexes. ComputeSeasonalRatios copies each
 * area's cells into a work series, lets ComputeSeries fill it and writes the results back; the two
 * index methods run it first, pool the ratios by period and store what Scale returns in the data
 * object. They read the ratios back from the cells, so the cells must be allocated and their
 * counts filled beforehand. When the ratios fail for lack of memory, both return false and set no
 * indexes.
 */
#include "routines/hotspots/Deseasonalizer.h"

#include <memory>
#include <new>
#include <vector>

#include "platform/Executor.h"
#include "routines/hotspots/ForecastData.h"

// Both first and last are inclusive. With 12 periods h is 4: for slots 0 to 23 the windows start
// at 0 to 12, their averages land in slots 4 to 16, and centred averages exist for 5 to 16. With
// fewer observed slots than periods neither loop runs and the series stays as it came.
void CDeseasonalizer::ComputeSeries(std::vector<SeasonalSlot>& series, int periods, int first, int last)
{
    const int h = periods / 2 - 2;
    // A moving average of every window of P slots inside the observed range.
    for (int s = first; s <= last - periods + 1; ++s) {
        double sum = 0.0;
        for (int j = 0; j < periods; ++j)
            sum += series[s + j].count;
        series[s + h].movingAverage = sum / periods;
    }
    // Centred where a slot and its predecessor both have an average.
    for (int t = first + h + 1; t <= last - periods + 1 + h; ++t) {
        SeasonalSlot& slot = series[t];
        slot.centredAverage = (series[t - 1].movingAverage + slot.movingAverage) * 0.5;
        // A centred average of 0 gives the ratio 0, not -1, so the slot still counts towards its
        // period's mean.
        slot.seasonalRatio = slot.centredAverage > 0.0 ? slot.count / slot.centredAverage : 0.0;
    }
}

bool CDeseasonalizer::ComputeSeasonalRatios()
{
    const int periods = m_data.GetPeriods();
    const int slots = m_data.SlotCount();
    const int first = m_data.FirstSlot();
    const int last = m_data.LastSlot();
    bool allocated = true;
    try {
        // One work series per worker.
        std::vector<std::vector<SeasonalSlot>> workSeries(static_cast<std::size_t>(m_executor.Workers()));
        m_executor.For(m_data.GetAreaCount(), [&](int area, int worker) {
            std::vector<SeasonalSlot>& series = workSeries[static_cast<std::size_t>(worker)];
            // The worker's series is reused from area to area; resetting every slot keeps a ratio
            // of the previous area from staying where this one has none.
            series.assign(static_cast<std::size_t>(slots), SeasonalSlot());
            for (int t = 0; t < slots; ++t) {
                series[t].yearIndex = t / periods;
                series[t].periodIndex = t % periods;
                series[t].count = m_data.SlotCell(area, t).count;
            }
            ComputeSeries(series, periods, first, last);
            for (int t = 0; t < slots; ++t) {
                ForecastCell& cell = m_data.SlotCell(area, t);
                cell.movingAverage = series[t].movingAverage;
                cell.centredAverage = series[t].centredAverage;
                cell.altCentredAverage = series[t].altCentredAverage;
                cell.seasonalRatio = series[t].seasonalRatio;
            }
        });
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    return allocated;
}

std::vector<double> CDeseasonalizer::Scale(const std::vector<double>& sums, const std::vector<int>& counts)
{
    const int periods = static_cast<int>(sums.size());
    std::vector<double> means(sums.size(), 0.0);
    double total = 0.0;
    for (int p = 0; p < periods; ++p) {
        means[p] = counts[p] > 0 ? sums[p] / counts[p] : 0.0;
        total += means[p];
    }
    std::vector<double> indexes(sums.size(), 1.0);
    // No positive ratio at all (counts all 0): every index stays 1.
    if (!(total > 0.0))
        return indexes;
    // With four period means of 1, 2, 1 and 1 the total is 5 and the indexes become 0.8, 1.6, 0.8
    // and 0.8, which add up to 4.
    for (int p = 0; p < periods; ++p)
        indexes[p] = means[p] * periods / total;
    return indexes;
}

bool CDeseasonalizer::ComputeJurisdictionIndexes()
{
    if (!ComputeSeasonalRatios())
        return false;
    const int periods = m_data.GetPeriods();
    std::vector<double> sums(static_cast<std::size_t>(periods), 0.0);
    std::vector<int> counts(static_cast<std::size_t>(periods), 0);
    for (int a = 0; a < m_data.GetAreaCount(); ++a)
        for (int t = 0; t < m_data.SlotCount(); ++t) {
            const double ratio = m_data.SlotCell(a, t).seasonalRatio;
            // Slots without a centred average hold -1 and are left out of both the sum and the
            // count.
            if (ratio >= 0.0) {
                sums[t % periods] += ratio;
                ++counts[t % periods];
            }
        }
    m_data.SetJurisdictionIndexes(std::make_unique<std::vector<double>>(Scale(sums, counts)));
    return true;
}

bool CDeseasonalizer::ComputeDistrictIndexes()
{
    if (!ComputeSeasonalRatios())
        return false;
    const int periods = m_data.GetPeriods();
    auto indexes = std::make_unique<std::vector<std::vector<double>>>();
    indexes->reserve(static_cast<std::size_t>(m_data.GetAreaCount()));
    for (int a = 0; a < m_data.GetAreaCount(); ++a) {
        std::vector<double> sums(static_cast<std::size_t>(periods), 0.0);
        std::vector<int> counts(static_cast<std::size_t>(periods), 0);
        for (int t = 0; t < m_data.SlotCount(); ++t) {
            const double ratio = m_data.SlotCell(a, t).seasonalRatio;
            if (ratio >= 0.0) {
                sums[t % periods] += ratio;
                ++counts[t % periods];
            }
        }
        // Pushed in area order, so the position in the list is the area's index.
        indexes->push_back(Scale(sums, counts));
    }
    m_data.SetDistrictIndexes(std::move(indexes));
    return true;
}
