/*
 * Builds a table of counts by area, year and period from a flat list of records. The steps depend
 * on each other: SetRecords supplies the list, Prepare derives the years and areas with their
 * indexes, AllocateCells sizes the cells from those numbers, and AggregateCounts adds the records
 * into them. The number of periods must be set before Prepare, which already uses it. Years are
 * kept sorted for binary search, areas in the order they were added.
 */
#include "routines/hotspots/ForecastData.h"

#include <algorithm>
#include <limits>
#include <new>

void CForecastData::SetRecords(std::vector<ForecastRecord> records)
{
    m_records = std::move(records);
    m_recordCount = static_cast<int>(m_records.size());
}

// A year already listed keeps its first index. Inserting at the lower bound keeps the list sorted,
// which the search in GetYearIndex needs.
void CForecastData::AddYear(int year, int index)
{
    const auto at = std::lower_bound(m_years.begin(), m_years.end(), year,
                                     [](const YearEntry& entry, int y) { return entry.year < y; });
    if (at != m_years.end() && at->year == year)
        return;
    m_years.insert(at, YearEntry{year, index});
}

bool CForecastData::HasYear(int year) const
{
    return GetYearIndex(year) >= 0;
}

int CForecastData::GetYearIndex(int year) const
{
    const auto at = std::lower_bound(m_years.begin(), m_years.end(), year,
                                     [](const YearEntry& entry, int y) { return entry.year < y; });
    return at != m_years.end() && at->year == year ? at->index : -1;
}

int CForecastData::GetYear(int index) const
{
    // The list is ordered by year while the indexes come from the caller of AddYear, so the search
    // by index is linear.
    for (const YearEntry& entry : m_years)
        if (entry.index == index)
            return entry.year;
    return -1;
}

void CForecastData::AddArea(const std::string& name, double x, double y, int index)
{
    if (HasArea(name))
        return;
    m_areas.push_back(AreaEntry{name, x, y, index});
}

bool CForecastData::HasArea(const std::string& name) const
{
    return GetAreaIndex(name) >= 0;
}

int CForecastData::GetAreaIndex(const std::string& name) const
{
    for (const AreaEntry& entry : m_areas)
        if (entry.name == name)
            return entry.index;
    return -1;
}

const AreaEntry* CForecastData::FindArea(int index) const
{
    for (const AreaEntry& entry : m_areas)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

bool CForecastData::Prepare()
{
    m_years.clear();
    m_areas.clear();
    m_areaCount = 0;
    // Names are looked up through a sorted copy: tables of many records and
    // areas would otherwise cost records x areas comparisons.
    std::vector<std::pair<std::string, int>> names;
    for (const ForecastRecord& record : m_records) {
        // The index 0 is a placeholder: a year inserted later can shift the positions, so the
        // numbering waits until all records are in.
        AddYear(record.year, 0);
        const auto at = std::lower_bound(names.begin(), names.end(), record.area,
                                         [](const std::pair<std::string, int>& e, const std::string& n) { return e.first < n; });
        if (at == names.end() || at->first != record.area) {
            names.insert(at, {record.area, m_areaCount});
            // The coordinates of an area are those of the first record that names it.
            m_areas.push_back(AreaEntry{record.area, record.X, record.Y, m_areaCount});
            ++m_areaCount;
        }
    }
    for (std::size_t i = 0; i < m_years.size(); ++i)
        m_years[i].index = static_cast<int>(i);
    m_yearCount = static_cast<int>(m_years.size());
    if (m_yearCount < 2)
        return false;
    // Neighbouring year indexes must stand for neighbouring years, so a list such as 2001, 2003 is
    // refused.
    for (std::size_t i = 1; i < m_years.size(); ++i)
        if (m_years[i].year != m_years[i - 1].year + 1)
            return false;
    m_lastYear = m_years.back().year;
    const int firstYear = m_years.front().year;
    m_lastPeriod = 0;
    m_firstPeriod = m_periods;
    for (const ForecastRecord& record : m_records) {
        if (record.year == m_lastYear)
            m_lastPeriod = std::max(m_lastPeriod, record.period);
        if (record.year == firstYear)
            m_firstPeriod = std::min(m_firstPeriod, record.period);
    }
    // With 12 periods and two years, a series from period 1 to period 12 gives 0 + 12 - 1 + 13 =
    // 24 and passes; one that ends at period 11 gives 23 and fails.
    return static_cast<long long>(m_yearCount - 2) * m_periods + m_lastPeriod - m_firstPeriod + 13 >= 2LL * m_periods;
}

bool CForecastData::AllocateCells()
{
    // The product is formed in long long because that of the three ints could overflow an int.
    const long long total = static_cast<long long>(m_areaCount) * m_yearCount * m_periods;
    if (m_areaCount <= 0 || m_yearCount <= 0 || m_periods <= 0 ||
        total > static_cast<long long>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(ForecastCell)))
        return false;
    try {
        m_cells.assign(static_cast<std::size_t>(total), ForecastCell());
    } catch (const std::bad_alloc&) {
        // Any earlier cells are given up too, so after this failure AggregateCounts finds the
        // wrong size and refuses.
        m_cells.clear();
        m_cells.shrink_to_fit();
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

std::optional<std::size_t> CForecastData::FindPeriodOutsideYear() const
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].period < 1 || m_records[i].period > m_periods)
            return i;
    return std::nullopt;
}

bool CForecastData::AggregateCounts()
{
    // The cells must already have the size that the current numbers of areas, years and periods
    // call for.
    if (m_cells.size() != static_cast<std::size_t>(m_areaCount) * m_yearCount * m_periods)
        return false;
    std::vector<std::pair<std::string, int>> names;
    names.reserve(m_areas.size());
    for (const AreaEntry& entry : m_areas)
        names.emplace_back(entry.name, entry.index);
    std::sort(names.begin(), names.end());
    // Every record is placed first: a record outside the lists leaves the
    // cells as they were.
    std::vector<std::size_t> places;
    places.reserve(m_records.size());
    for (const ForecastRecord& record : m_records) {
        const auto at = std::lower_bound(names.begin(), names.end(), record.area,
                                         [](const std::pair<std::string, int>& e, const std::string& n) { return e.first < n; });
        const int area = at != names.end() && at->first == record.area ? at->second : -1;
        const int year = GetYearIndex(record.year);
        // AddArea does not change m_areaCount, so a listed area can still carry an index beyond
        // the cells.
        if (area < 0 || year < 0 || area >= m_areaCount || record.period < 1 || record.period > m_periods)
            return false;
        places.push_back(static_cast<std::size_t>(&Cell(area, year, record.period) - m_cells.data()));
    }
    // Records of the same area, year and period add up. The counts go on top of what the cells
    // hold, so a second call without a new AllocateCells would count every record twice.
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_cells[places[i]].count += m_records[i].count;
    return true;
}
