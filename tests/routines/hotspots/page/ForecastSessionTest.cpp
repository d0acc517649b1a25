// The example forecasting session: the program run offscreen on
// examples/forecast.script (Holt with a pair of constants per district, the
// Trigg tracking signal, the full table and the statistics report), its row
// page, TS_F table and SPTS report checked against
// tools/verify/forecast_reference.py; then the same session meeting every
// failure the routine reports, each shown on its result page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
const char* const kResultsPage = "Time Series Forecasting.txt";

// The last month (December 2005) of each district, from
// tools/verify/forecast_reference.py (the "example" lines).
struct LastRow {
    const char* area;
    double count, deseasonalised, level, slope, squaredError, trigg;
    int trip;
    double forecast;
    double alpha, gamma, sse;
};
const LastRow kLastRows[] = {
    {"Northgate", 6, 5.829824, 16.091181, -0.522854, 158.067508, 1.965711, -1, 13.470088, 0.16, 0.55, 1208.29},
    {"Riverside", 15, 15.190169, 16.490466, -1.590709, 3.180365, 0.541607, 0, 12.651078, 0.28, 0.42, 1384.48},
    {"Old Town", 40, 41.945231, 41.389377, -0.474897, 0.398216, 0.325023, 0, 26.377333, 0.16, 0.44, 1947.06},
    {"Eastfield", 29, 29.640061, 38.158605, -0.403729, 141.766118, 1.532769, -1, 31.072627, 0.30, 0.11, 2868.07},
    {"Millbrook", 67, 77.068134, 60.861453, 0.984918, 429.309262, 2.481701, 1, 45.952414, 0.32, 0.18, 4352.39},
};

std::string Format(const char* format, auto... values)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The text of a saved file without carriage returns.
std::string ReadLines(const std::string& path)
{
    return ReplaceAll(ReadText(path), "\r\n", "\n");
}

bool HasLine(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

struct Row {
    std::string area;
    int year, month, count;
};

std::string WriteTable(const TestFolder& folder, const std::string& name, const std::vector<Row>& rows)
{
    const std::string path = folder / name;
    CDbfFile table;
    EXPECT_TRUE(table.Create(path));
    table.AddField("AREA", CDbfFile::FIELD_TEXT, 16, 0);
    table.AddField("YEAR", CDbfFile::FIELD_INTEGER, 4, 0);
    table.AddField("MONTH", CDbfFile::FIELD_INTEGER, 2, 0);
    table.AddField("CRIMES", CDbfFile::FIELD_INTEGER, 5, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        table.WriteText(r, 0, rows[i].area);
        table.WriteInt(r, 1, rows[i].year);
        table.WriteInt(r, 2, rows[i].month);
        table.WriteInt(r, 3, rows[i].count);
    }
    table.Close();
    return path;
}

std::vector<Row> Years(const std::vector<int>& years)
{
    std::vector<Row> rows;
    for (const char* area : {"North", "South"})
        for (int year : years)
            for (int month = 1; month <= 12; ++month)
                rows.push_back(Row{area, year, month, 5 + (month * 7 + year) % 9});
    return rows;
}
} // namespace

TEST(ForecastSession, TheExampleSessionShowsTheCheckedForecastsAndEveryFailure)
{
    TestFolder folder;
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", kRoot + "/examples/"), "output/forecast", folder.Path());
    };
    const std::string param = folder / "forecast.param";
    {
        std::ofstream out(param, std::ios::binary);
        out << moved(ReadText(kRoot + "/examples/forecast.param"));
    }
    std::string script = ReplaceAll(ReadText(kRoot + "/examples/forecast.script"), "examples/forecast.param", param);
    script = ReplaceAll(script, "output/forecast", folder.Path());
    ASSERT_NE(script.find("quit\n"), std::string::npos);
    script = script.substr(0, script.rfind("quit\n"));

    // The failures, one compute each; "Other" (choice 1) stays chosen and a
    // table is taken with "Browse" (11139).
    auto one = Years({2004});
    auto skipped = Years({2001, 2002, 2004});
    auto outside = Years({2001, 2002});
    outside[30].month = 13;
    const std::string noOutput = folder / "no-output.param";
    const std::string noMethod = folder / "no-method.param";
    // Settings files of their own: the example's with one thing changed.
    {
        const std::string text = ReadText(param);
        std::ofstream out(noOutput, std::ios::binary);
        out << ReplaceAll(ReplaceAll(text, "IDsaveoutput_filename=" + (folder / "forecast.dbf"),
                                     "IDsaveoutput_filename=" + (folder / "missing-folder/ts.dbf")),
                          "IDsavestatistics_filetype=1", "IDsavestatistics_filetype=0");
        std::ofstream none(noMethod, std::ios::binary);
        none << ReplaceAll(text, "IDchecksimple=1", "IDchecksimple=-1");
    }
    // A browsed table fills the column combos anew: the columns are chosen
    // again (area 0, count 3, season 2, year 1).
    const std::string browse = "click Time Series Forecasting 11139\n"
                               "set Time Series Forecasting 11140 0\nset Time Series Forecasting 11141 3\n"
                               "set Time Series Forecasting 11142 2\nset Time Series Forecasting 11143 1\n";
    struct Failure {
        const char* name;
        std::string commands;
        std::vector<std::string> lines; // the page's lines, in order
    } failures[] = {
        {"one-year", "file " + WriteTable(folder, "one.dbf", one) + "\n" + browse,
         {"------------------- ERROR MESSAGE -------------------",
          "Either not enough years of data or you skipped a year. "}},
        {"skipped", "file " + WriteTable(folder, "skipped.dbf", skipped) + "\n" + browse,
         {"------------------- ERROR MESSAGE -------------------",
          "Either not enough years of data or you skipped a year. "}},
        {"outside", "file " + WriteTable(folder, "outside.dbf", outside) + "\n" + browse,
         {"------------------- ERROR MESSAGE -------------------",
          "Season number 13 of area South, year 2001 is outside 1 to 12."}},
        // A table that cannot be read leaves the combos empty: the run is
        // refused before the table is opened.
        {"no-table", "file " + (folder / "gone.dbf") + "\nclick Time Series Forecasting 11139\n",
         {"    Error! Choose the input columns, the temporal unit, the seasonality adjustment and the smoothing "
          "method."}},
        // Choosing "Primary" and then "Other" again empties the path.
        {"empty", "set Time Series Forecasting 11137 0\nset Time Series Forecasting 11137 1\n",
         {"", "    Error! Choice file is empty."}},
        {"no-method", "load " + noMethod + "\n",
         {"", "    Error! Choose the input columns, the temporal unit, the seasonality adjustment and the smoothing "
              "method."}},
        {"no-output", "load " + noOutput + "\n",
         {"    Smoothing method:                     Holt", "File open in another application. Close it or rename output.",
          "    " + (folder / "missing-folder/TS_Fts.dbf") + ":"}},
    };
    for (const Failure& f : failures) {
        std::filesystem::create_directories(folder / f.name);
        script += "close-results\nwait 60\n" + f.commands + "compute\nwait 120\nsave-results " + (folder / f.name) + "\n";
    }
    script += "quit\n";
    std::filesystem::create_directories(folder / "results");
    const RunResult run = RunProgram(folder, script, 600);
    // The table of the "no-output" case was not written (its folder does
    // not exist): the session ends with status 3.
    ASSERT_EQ(run.status, 3) << run.errors;

    // The row page as saved: the settings, then the last month of each
    // district (Record counts from 0 in the order the areas come).
    const std::string page = ReadLines(folder / "results" + "/" + kResultsPage);
    EXPECT_TRUE(HasLine(page, "    Time Series Forecasting:")) << page;
    EXPECT_TRUE(HasLine(page, "    Data file:                            " + kRoot + "/examples/forecast.dbf")) << page;
    EXPECT_TRUE(HasLine(page, "    N:                                    300")) << page;
    EXPECT_TRUE(HasLine(page, "    Temporal unit of measure::            Month")) << page;
    EXPECT_TRUE(HasLine(page, "    Seasonality-adjustment:               District-specific")) << page;
    EXPECT_TRUE(HasLine(page, "    Smoothing method:                     Holt")) << page;
    EXPECT_TRUE(HasLine(page, "    Displaying 5 points(s) starting from 1")) << page;
    EXPECT_TRUE(HasLine(page, "     Record               AREA        YEAR          SEASON      EVENT COUNT   DE-SEASON    "
                              "SMTH_LEVEL    SMTH_SLOPE     SQ_ERROR      TRIGG       SIGNAL TRIP   FORECAST"))
        << page;
    for (const LastRow& r : kLastRows) {
        const std::string row = Format("%10d %20s %10d  %10d    %12.0f    %12.6f  %12.6f  %12.6f  %12.6f  %12.6f  %8d    %12.6f",
                                       static_cast<int>(&r - kLastRows), r.area, 2005, 12, r.count, r.deseasonalised, r.level, r.slope, r.squaredError,
                                       r.trigg, r.trip, r.forecast);
        EXPECT_NE(page.find(row + "\n"), std::string::npos) << row << "\n" << page;
    }

    // The statistics report beside the chosen file, "SPTS" before its name.
    const std::string report = ReadLines(folder / "SPTSforecast.txt");
    for (const std::string& line :
         {std::string("Holt Exponential Smoothing Results"), std::string("Deseasonalization Level: District"),
          std::string("Optimum Sum of Squared Errors: 11760.30"), std::string("Optimum Mean Square Error: 39.20"),
          std::string("Trigg Alpha : 0.90"), std::string("Trigg Beta: 0.15"), std::string("Trigg Threshold: 1.50"),
          std::string("Results by District:")})
        EXPECT_TRUE(HasLine(report, line)) << line << "\n" << report;
    for (const LastRow& r : kLastRows) {
        const std::string line = Format("District: %s Optimum Alpha: %.2f Optimum Gamma: %.2f SSE: %.2f", r.area, r.alpha,
                                        r.gamma, r.sse);
        EXPECT_TRUE(HasLine(report, line)) << line << "\n" << report;
    }

    // The full table: every month of every district; the last months as above.
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "TS_Fforecast.dbf", true));
    EXPECT_EQ(table.GetRecordCount(), 300);
    const int area = table.FindField("AREA"), year = table.FindField("YEAR"), season = table.FindField("SEASON");
    const int level = table.FindField("SMTH_LEVEL"), slope = table.FindField("SMTH_SLOPE"),
              trigg = table.FindField("TRIGG"), trip = table.FindField("SIGNALTRIP"),
              forecast = table.FindField("FORECAST");
    ASSERT_TRUE(area >= 0 && year >= 0 && season >= 0 && level >= 0 && slope >= 0 && trigg >= 0 && trip >= 0 &&
                forecast >= 0);
    int found = 0;
    for (int record = 0; record < table.GetRecordCount(); ++record) {
        if (table.ReadValue(record, year) != 2005 || table.ReadValue(record, season) != 12)
            continue;
        std::string name = table.ReadText(record, area);
        name.erase(name.find_last_not_of(' ') + 1);
        for (const LastRow& r : kLastRows)
            if (name == r.area) {
                ++found;
                EXPECT_NEAR(table.ReadDouble(record, level), r.level, 1e-6) << name;
                EXPECT_NEAR(table.ReadDouble(record, slope), r.slope, 1e-6) << name;
                EXPECT_NEAR(table.ReadDouble(record, trigg), r.trigg, 1e-6) << name;
                EXPECT_EQ(table.ReadValue(record, trip), r.trip) << name;
                EXPECT_NEAR(table.ReadDouble(record, forecast), r.forecast, 1e-6) << name;
            }
    }
    table.Close();
    EXPECT_EQ(found, 5);
    EXPECT_TRUE(std::filesystem::exists(folder / "page.png"));

    for (const Failure& f : failures) {
        const std::string text = ReadLines(folder / f.name + "/" + kResultsPage);
        std::size_t at = 0;
        for (const std::string& line : f.lines) {
            const std::size_t where = text.find(line, at);
            EXPECT_NE(where, std::string::npos) << f.name << ": " << line << "\n" << text;
            if (where != std::string::npos)
                at = where + line.size();
        }
    }
    // The table that could not be made is not there; nothing else was left.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
}
