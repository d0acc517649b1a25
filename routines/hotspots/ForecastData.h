#pragma once
// The data store of the time-series forecasting engine: the input records
// (area, year, season, count), the lists of distinct years and areas, and the
// table of cells indexed by area, year and period into which the counts are
// pooled and every later step (seasonal indexes, smoothing, the tracking
// signal) writes its values.
//
// Slots: the cells of one area form a series of P x Y slots in year-major
// order; slot t is year index t / P and period t mod P + 1. The observed range
// runs from FirstSlot() (the first year's lowest period) to LastSlot() (the
// last year's highest period). Nothing is written outside it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ForecastRecord {
    std::string area;
    double X = 0.0;
    double Y = 0.0;
    int year = 0;
    int period = 0;
    int count = 0;
};

struct YearEntry {
    int year = 0;
    int index = 0;
};

struct AreaEntry {
    std::string name;
    double X = 0.0;
    double Y = 0.0;
    int index = 0;
};

struct ForecastCell {
    double count = 0.0;
    double movingAverage = 0.0;
    double centredAverage = 0.0;
    // Kept for the tables; no step computes it.
    double altCentredAverage = 0.0;
    double seasonalRatio = 0.0;
    double deseasonalised = 0.0;
    double smoothed = 0.0;
    double reseasonalised = 0.0;
    double holtLevel = 0.0;
    double holtTrend = 0.0;
    double squaredError = 0.0;
    double trigg = 0.0;
    double forecast = 0.0;
    // +1, -1 or 0 from the tracking signal; 32 where none was computed.
    int signalTrip = 32;
};

class CForecastData {
public:
    CForecastData() = default;
    CForecastData(const CForecastData&) = delete;
    CForecastData& operator=(const CForecastData&) = delete;

    // Takes the records; the record count follows their number.
    void SetRecords(std::vector<ForecastRecord> records);
    const std::vector<ForecastRecord>& GetRecords() const { return m_records; }

    // Builds the year and area lists and checks the series: at least two
    // years, none skipped, and at least 3 x P - 12 observed slots.
    bool Prepare();
    // Allocates the A x Y x P cells (every value 0, signal trip 32); false
    // when the table cannot be allocated.
    bool AllocateCells();
    // Adds every record's count into its cell; false when a record's area or
    // year is not listed or its period lies outside 1..P (nothing is written
    // then).
    bool AggregateCounts();
    // The first record (in table order) whose period lies outside 1..P, or
    // none.
    std::optional<std::size_t> FindPeriodOutsideYear() const;

    std::vector<ForecastCell>& GetCells() { return m_cells; }
    const std::vector<ForecastCell>& GetCells() const { return m_cells; }
    ForecastCell& Cell(int area, int yearIndex, int period)
    {
        return m_cells[(static_cast<std::size_t>(area) * m_yearCount + yearIndex) * m_periods + (period - 1)];
    }
    const ForecastCell& Cell(int area, int yearIndex, int period) const
    {
        return m_cells[(static_cast<std::size_t>(area) * m_yearCount + yearIndex) * m_periods + (period - 1)];
    }
    // Slot t of an area (0 <= t < P x Y).
    ForecastCell& SlotCell(int area, int slot) { return m_cells[static_cast<std::size_t>(area) * SlotCount() + slot]; }
    const ForecastCell& SlotCell(int area, int slot) const
    {
        return m_cells[static_cast<std::size_t>(area) * SlotCount() + slot];
    }

    void AddYear(int year, int index);
    bool HasYear(int year) const;
    int GetYearIndex(int year) const;
    int GetYear(int index) const;
    void AddArea(const std::string& name, double x, double y, int index);
    bool HasArea(const std::string& name) const;
    // Exact, case-sensitive comparison; -1 when absent.
    int GetAreaIndex(const std::string& name) const;
    const AreaEntry* FindArea(int index) const;
    const std::vector<YearEntry>& GetYearList() const { return m_years; }
    const std::vector<AreaEntry>& GetAreaList() const { return m_areas; }

    const std::vector<double>* GetJurisdictionIndexes() const { return m_jurisdiction.get(); }
    void SetJurisdictionIndexes(std::unique_ptr<std::vector<double>> indexes) { m_jurisdiction = std::move(indexes); }
    const std::vector<std::vector<double>>* GetDistrictIndexes() const { return m_district.get(); }
    void SetDistrictIndexes(std::unique_ptr<std::vector<std::vector<double>>> indexes)
    {
        m_district = std::move(indexes);
    }

    // --- counts and the observed range ---
    int GetYearCount() const { return m_yearCount; }
    int GetPeriods() const { return m_periods; }
    void SetPeriods(int periods) { m_periods = periods; }
    int GetAreaCount() const { return m_areaCount; }
    int GetRecordCount() const { return m_recordCount; }
    void SetRecordCount(int count) { m_recordCount = count; }
    int GetLastPeriod() const { return m_lastPeriod; }
    int GetFirstPeriod() const { return m_firstPeriod; }
    int GetLastYear() const { return m_lastYear; }
    int SlotCount() const { return m_periods * m_yearCount; }
    int FirstSlot() const { return m_firstPeriod - 1; }
    int LastSlot() const { return (m_yearCount - 1) * m_periods + m_lastPeriod - 1; }
    int ObservedLength() const { return LastSlot() - FirstSlot() + 1; }
    // The last slot the tables list: the last observed slot, or for Holt
    // tables the one before it when the last year ends before period P.
    int LastRowSlot(bool holt) const
    {
        return holt && m_lastPeriod < m_periods ? LastSlot() - 1 : LastSlot();
    }
    // The period (1..P) and year index of a slot.
    int SlotPeriod(int slot) const { return slot % m_periods + 1; }
    int SlotYearIndex(int slot) const { return slot / m_periods; }

private:
    int m_yearCount = 0;
    int m_periods = 12;
    int m_areaCount = 0;
    int m_recordCount = 0;
    int m_lastPeriod = 0;
    int m_firstPeriod = 0;
    int m_lastYear = 0;
    std::vector<ForecastRecord> m_records;
    std::vector<YearEntry> m_years;
    std::vector<AreaEntry> m_areas;
    std::vector<ForecastCell> m_cells;
    std::unique_ptr<std::vector<double>> m_jurisdiction;
    std::unique_ptr<std::vector<std::vector<double>>> m_district;
};
