#pragma once
// The settings record of the "Time Series Forecasting" page, which the page
// holds and hands its routine at Compute: the start switch, the input table
// and its four columns, the temporal unit, the seasonality adjustment, the
// smoothing method, the Trigg tracking signal and which table to write, each
// option once in a field table with its key and control; and the page's
// routine row.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"

// The page's template and controls.
enum : unsigned {
    IDD_TIME_SERIES = 11135,
    IDC_TS_START = 11136,
    IDC_TS_INPUT_FILE = 11137,
    IDC_TS_FILE_NAME = 11138,
    IDC_TS_BROWSE = 11139,
    IDC_TS_AREA = 11140,
    IDC_TS_COUNT = 11141,
    IDC_TS_SEASON = 11142,
    IDC_TS_YEAR = 11143,
    IDC_TS_WEEK = 11144,
    IDC_TS_MONTH = 11145,
    IDC_TS_JURISDICTION = 11146,
    IDC_TS_DISTRICT = 11147,
    IDC_TS_SIMPLE = 11148,
    IDC_TS_HOLT = 11149,
    IDC_TS_TRIGG = 11150,
    IDC_TS_ALPHA = 11151,
    IDC_TS_ALPHA_SLIDER = 11152,
    IDC_TS_BETA = 11153,
    IDC_TS_BETA_SLIDER = 11154,
    IDC_TS_THRESHOLD = 11155,
    IDC_TS_OUTPUT_CURRENT = 11156,
    IDC_TS_OUTPUT_FULL = 11157,
    IDC_TS_SAVE_FULL = 11158,
    IDC_TS_SAVE_NEXT = 11159,
    IDC_TS_SAVE_STATISTICS = 11160,
    // Why the field lists are empty, when they are.
    IDC_TS_FIELDS_NOTE = 19901,
};

// The page's choices (None: no button of the group chosen).
enum class ForecastPeriod : int { None = -1, Week = 0, Month = 1 };
// Its values, first to last.
constexpr std::pair<ForecastPeriod, ForecastPeriod> ChoicesOf(ForecastPeriod)
{
    return {ForecastPeriod::None, ForecastPeriod::Month};
}
enum class Seasonality : int { None = -1, JurisdictionWide = 0, DistrictSpecific = 1 };
// Its values, first to last.
constexpr std::pair<Seasonality, Seasonality> ChoicesOf(Seasonality)
{
    return {Seasonality::None, Seasonality::DistrictSpecific};
}
enum class ForecastMethod : int { None = -1, Simple = 0, Holt = 1 };
// Its values, first to last.
constexpr std::pair<ForecastMethod, ForecastMethod> ChoicesOf(ForecastMethod)
{
    return {ForecastMethod::None, ForecastMethod::Holt};
}
// The latest period of every area (TS_C) or every observed period (TS_F).
enum class ForecastOutput : int { LatestPeriod = 0, EveryPeriod = 1 };
// Its values, first to last.
constexpr std::pair<ForecastOutput, ForecastOutput> ChoicesOf(ForecastOutput)
{
    return {ForecastOutput::LatestPeriod, ForecastOutput::EveryPeriod};
}

struct CTimeSeriesSettings : CRoutineSettings {
    bool on = false;
    // The input choice (primary, secondary when there is one, other; -1
    // none), the number of data files the choice offered (1 or 2) and the
    // other table's name.
    int inputFile = -1;
    int fileCount = 1;
    std::string fileName;
    // The four columns' combo choices (-1: none chosen) and, taken from the
    // table at Compute, the input table and the names of the columns.
    int areaChoice = -1, countChoice = -1, seasonChoice = -1, yearChoice = -1;
    std::string inputPath;
    std::string areaColumn, countColumn, seasonColumn, yearColumn;
    ForecastPeriod temporalUnit = ForecastPeriod::None;
    Seasonality seasonality = Seasonality::None;
    ForecastMethod method = ForecastMethod::None;
    bool trigg = false;
    double triggAlpha = 0.9;
    double triggBeta = 0.15;
    double triggThreshold = 1.5;
    ForecastOutput outputOption = ForecastOutput::LatestPeriod;
    COutputSelection fullOutput;
    COutputSelection currentOutput;
    COutputSelection statisticsOutput;

    // The key prefixes of the page's output selectors: the whole series, the
    // next period and the statistics.
    static constexpr const char* kFullOutputPrefix = "IDsaveoutput_";
    static constexpr const char* kNextOutputPrefix = "IDsaveoutputnext_";
    static constexpr const char* kStatisticsOutputPrefix = "IDsavestatistics_";

    // Every option, in the order of the parameter files.
    static const CFieldTable<CTimeSeriesSettings>& Fields();
};

// The page's routine row (26) with its class.
std::vector<CRoutineRow> TimeSeriesRows();
