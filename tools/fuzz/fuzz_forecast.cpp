// Fuzzes the time-series forecasting's count table: the input is a dBase
// table of area, year, season and count columns (the first four fields),
// read and run through the forecasting statistic; a byte before it chooses the
// temporal unit, the seasonality and the method.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/formats/PointListSource.h"
#include "routines/hotspots/CalcIncidentDetection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    static const std::string path = ScratchFile("-counts.dbf");
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    std::vector<std::string> names;
    {
        CDbfFile table;
        if (!table.Open(path, true))
            return 0;
        // Tables of many records are a test of time, not of the reader.
        if (table.GetRecordCount() > 5000)
            return 0;
        for (int f = 0; f < table.GetFieldCount() && f < 4; ++f) {
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(f, name, width, decimals);
            names.push_back(name);
        }
        table.Close();
    }
    if (names.size() < 4)
        return 0;
    CTimeSeriesSettings settings;
    settings.on = true;
    settings.inputPath = path;
    settings.areaColumn = names[0];
    settings.yearColumn = names[1];
    settings.seasonColumn = names[2];
    settings.countColumn = names[3];
    settings.areaChoice = 0;
    settings.yearChoice = 1;
    settings.seasonChoice = 2;
    settings.countChoice = 3;
    settings.temporalUnit = data[0] & 1 ? ForecastPeriod::Week : ForecastPeriod::Month;
    settings.seasonality = static_cast<Seasonality>((data[0] >> 1) & 1);
    settings.method = static_cast<ForecastMethod>((data[0] >> 2) % 3);
    settings.trigg = data[0] & 32;
    // The statistic reads its own table; the primary set is not used.
    static CPointListSource point(1, 0, 0, 0, 0);
    static const int added = point.Add(0.0, 0.0, 1.0, 1.0);
    static CPointSet none(point);
    (void)added;
    const CRunContext context;
    CExecutor executor(1);
    CProgress progress;
    try {
        Forecast(CRoutineInputs {none, nullptr, context}, settings, executor, progress);
    } catch (const std::exception&) {
        // Failures end in the report; an exception that escapes is a finding
        // only of the sanitizers here.
    }
    return 0;
}
