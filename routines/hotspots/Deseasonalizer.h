#pragma once
// Seasonal indexes by the ratio-to-moving-average method. For every area a
// moving average of one seasonal cycle is stored h = P/2 - 2 slots after the
// first slot of its window, consecutive averages are centred, and each count
// is divided by its centred average (the seasonal ratio; -1 where there is
// none). The ratios of each period are averaged over every area (the
// jurisdiction-wide indexes) or per area (district-specific indexes) and
// scaled so that one cycle's indexes add up to P. A set of indexes without
// any positive ratio (an area whose counts are all 0) is 1 for every period.
//
// Areas are computed in parallel on the executor's workers, each worker with
// a work series of its own.
#include <vector>

class CExecutor;
class CForecastData;

struct SeasonalSlot {
    int yearIndex = 0;
    int periodIndex = 0;
    double count = 0.0;
    double movingAverage = 0.0;
    double centredAverage = 0.0;
    double altCentredAverage = 0.0;
    double seasonalRatio = -1.0;
};

class CDeseasonalizer {
public:
    CDeseasonalizer(CForecastData& data, CExecutor& executor) : m_data(data), m_executor(executor) { }

    // Moving averages, centred averages and ratios of every area into the
    // cells. False only when a work series cannot be allocated.
    bool ComputeSeasonalRatios();
    // ComputeSeasonalRatios, then the P indexes of all areas together.
    bool ComputeJurisdictionIndexes();
    // ComputeSeasonalRatios, then P indexes per area.
    bool ComputeDistrictIndexes();

    // The ratios of one area's work series (exposed for tests).
    static void ComputeSeries(std::vector<SeasonalSlot>& series, int periods, int first, int last);

private:
    // P indexes from the means of the ratios of each period.
    static std::vector<double> Scale(const std::vector<double>& sums, const std::vector<int>& counts);

    CForecastData& m_data;
    CExecutor& m_executor;
};
