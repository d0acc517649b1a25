#pragma once
// The time-series forecasting routine. It reads a dBase table with one record
// per area, year and season holding an event count, pools the counts into
// areas x years x seasons, removes seasonality with seasonal indexes computed
// jurisdiction-wide or per district, smooths every area's series by simple or
// Holt exponential smoothing with searched constants, optionally computes
// the Trigg tracking signal, and writes one dBase table (every observed
// period, "TS_F", or the latest period, "TS_C") and optionally a statistics
// report ("SPTS" before the chosen name, ".txt"). Its result page shows one
// row per area: the area's latest period.
//
// A routine of the framework (app/calc/Routine.h) over the page's whole
// record: Forecast is the statistic (the engine's parallel steps run on the
// executor it is given, with the same results on any number of workers);
// kForecastRoutine runs it, writes the files and shows the rows as the
// routine class "CCalcIncidentDetection".
#include <memory>
#include <string>

#include "app/calc/Routine.h"
#include "routines/hotspots/ForecastData.h"
#include "routines/hotspots/ForecastParams.h"
#include "routines/hotspots/TimeSeriesSettings.h"

// "SPTS" put before the statistics file's own name; ".txt" appended unless
// the name ends in ".txt" (any case).
std::string StatisticsReportPath(const std::string& fileName);

struct CForecastResult {
    // The table read (trimmed), its records and the deleted records left out.
    std::string inputPath;
    int records = 0;
    int deleted = 0;
    // Why the table or the settings were refused before any computation,
    // and the detail (the file and the reason; may be empty).
    std::string refusal;
    std::string refusalDetail;
    // Why the computation stopped ("Either not enough years of data or you
    // skipped a year. ", ...).
    std::string failure;
    // The forecasts of every area and the engine's settings and constants
    // (none when refused or stopped).
    std::shared_ptr<const CForecastData> data;
    std::shared_ptr<const CForecastParams> params;

    bool Computed() const { return data && params; }
};

CForecastResult Forecast(
    const CRoutineInputs& inputs, const CTimeSeriesSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CTimeSeriesSettings, CForecastResult> kForecastRoutine;
