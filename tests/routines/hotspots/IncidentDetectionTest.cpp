// The time-series forecasting routine on dBase tables written by the test:
// reading, its failure messages, the TS_F / TS_C tables, the statistics report
// names and the rows shown on its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "data/formats/DbfFile.h"
#include "routines/hotspots/CalcIncidentDetection.h"
#include "routines/hotspots/ForecastData.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/PointSources.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// One record of the input table. Season and count are doubles so that a test can store fractions
// such as 2.6 or 7.9 and watch how they are read.
struct Row {
    std::string area;
    int year;
    double season;
    double count;
};

// Monthly rows of the given areas from (y0, m0) to (y1, m1).
std::vector<Row> Months(int areas, int y0, int m0, int y1, int m1)
{
    // Rows are grouped by area, and t runs on across years, so counts vary without chance. For
    // Area0 from January the first two are 10 + 0 + 1 = 11 and 10 + 7 + 2 = 19; Area1 starts at 10
    // + 3 + 1 = 14. Both end months are included, and an end before the start gives no rows.
    std::vector<Row> rows;
    for (int a = 0; a < areas; ++a)
        for (int y = y0, m = m0, t = 0; y < y1 || (y == y1 && m <= m1); ++t) {
            rows.push_back(Row{"Area" + std::to_string(a), y, static_cast<double>(m), 10.0 + (t * 7 + a * 3) % 11 + m});
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    return rows;
}

// Stores the rows as records in the given order, so rows[i] is record i counted from 0. The path
// depends only on the folder and name: a test that needs two tables at once must give the second
// another name.
std::string WriteTable(const TestFolder& folder, const std::vector<Row>& rows, const std::string& name = "input.dbf")
{
    CDbfFile table;
    const std::string path = folder / name;
    EXPECT_TRUE(table.Create(path));
    // The order of the fields matters: Settings refers to them by the positions 0 to 3 as well as
    // by name.
    table.AddField("DISTRICT", CDbfFile::FIELD_TEXT, 20, 0);
    table.AddField("YEAR", CDbfFile::FIELD_INTEGER, 6, 0);
    table.AddField("MONTH", CDbfFile::FIELD_DECIMAL, 6, 1);
    table.AddField("CRIMES", CDbfFile::FIELD_DECIMAL, 8, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        // The spaces around the name are deliberate: the tests look areas up without them, so
        // reading has to trim.
        table.WriteText(r, 0, " " + rows[i].area + " ");
        table.WriteInt(r, 1, rows[i].year);
        table.WriteDouble(r, 2, rows[i].season);
        table.WriteDouble(r, 3, rows[i].count);
    }
    // The table must be closed before the routine opens the same path for reading.
    table.Close();
    return path;
}

// Settings that match the fields of WriteTable. Method 0 is simple smoothing and 1 is Holt;
// seasonality 0 adjusts jurisdiction-wide and 1 by district. The numbers are cast unchecked, which
// lets a test pass -1 for a method not chosen.
CTimeSeriesSettings Settings(const std::string& path, int method, int seasonality = 0)
{
    CTimeSeriesSettings s;
    s.on = true;
    s.inputPath = path;
    // Here and in "Month" the case differs from the table's DISTRICT and MONTH, so every test that
    // computes also needs the column lookup to ignore case.
    s.areaColumn = "district";
    s.yearColumn = "YEAR";
    s.seasonColumn = "Month";
    s.countColumn = "CRIMES";
    s.areaChoice = 0;
    s.yearChoice = 1;
    s.seasonChoice = 2;
    s.countChoice = 3;
    s.temporalUnit = ForecastPeriod::Month;
    s.seasonality = static_cast<Seasonality>(seasonality);
    s.method = static_cast<ForecastMethod>(method);
    return s;
}

// A primary set for the run (the routine reads its own table).
CPointSet& AnySet()
{
    // Both objects are static and the source comes first: the set is built from it, and statics
    // are destroyed in reverse order. All tests of the program share this one set.
    static TestSource source({{0, 0, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    static CPointSet set(source);
    return set;
}

// The statistic of the settings on the executor's workers (0: the program's).
CForecastResult Statistic(const CTimeSeriesSettings& settings, int workers = 0)
{
    // Calls the calculation directly, with no page or run controller, so that a test can check the
    // refusal, failure and data of the result itself.
    return CallStatistic(Forecast, AnySet(), settings, {.workers = workers});
}

// The routine run by a run controller with a row page, until its run has
// ended and its page shows what it will show; closed at the end.
struct RoutineRun {
    // Returns with the run over, so a test can read the page straight away. Both waits only record
    // a failure when they time out; the test body still runs.
    explicit RoutineRun(const CTimeSeriesSettings& settings) : routine(MakeRoutine(kForecastRoutine, settings))
    {
        run.Start(*routine, &AnySet());
        EXPECT_TRUE(WaitFor([&] { return routine->HasRunEnded(); }, 20000));
        // A run with rows records its end time, then shows their window.
        if (routine->GetEndTime()) {
            EXPECT_TRUE(WaitFor([&] { return Page().HasLine("    Displaying"); }));
        }
    }
    ~RoutineRun()
    {
        // Closing belongs here, while the controller and the routine both still exist. Tests that
        // read an output file put the object in an inner block so that this happens first.
        run.Close(*routine, 10000);
    }
    FakePage& Page() const { return *HeadlessRun::Page(*routine); }
    std::vector<std::string> Lines() const
    {
        // A run that ended with messages shows those in place of the page, so they are taken
        // first.
        return routine->HasMessages() ? routine->GetMessageLines() : Page().Lines();
    }

    // Declared before the routine so that it is destroyed after it.
    HeadlessRun run {2};
    std::unique_ptr<CRoutineAdapter<CTimeSeriesSettings, CForecastResult>> routine;
};

// The rows first..last saved by the routine's thread into the file.
std::string SaveRows(CCalcThread& routine, const std::string& path, int first, int last)
{
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    EXPECT_TRUE(request->file->Open(path, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    request->firstRow = first;
    request->lastRow = last;
    // The request, and with it the open file, passes to the routine here; neither may be touched
    // afterwards.
    EXPECT_TRUE(PostSaveRowsRequest(&routine, std::move(request)));
    std::string text;
    WaitFor([&] {
        // Binary mode keeps each "\r\n" as written, which both the end mark and the callers'
        // checks rely on.
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        // The size is checked first because size() - 4 on a shorter text would wrap round to a
        // huge position and make substr throw.
        return text.size() >= 4 && text.substr(text.size() - 4) == "\r\n\r\n";
    });
    return text;
}

// What the tests check of an output table: its field names in order and the year and season of
// each record.
struct TableRows {
    int count = 0;
    std::vector<std::string> fields;
    std::vector<std::pair<int, int>> yearSeason;
};

// A table that cannot be opened gives a count of 0 and no fields, so a caller must check the count
// before it uses front() or an index.
TableRows ReadTable(const std::string& path)
{
    TableRows result;
    CDbfFile table;
    if (!table.Open(path, true))
        return result;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::string name;
        int w = 0, d = 0;
        table.GetFieldInfo(f, name, w, d);
        result.fields.push_back(name);
    }
    result.count = table.GetRecordCount();
    const int year = table.FindField("YEAR"), season = table.FindField("SEASON");
    for (int r = 0; r < result.count; ++r)
        result.yearSeason.emplace_back(static_cast<int>(table.ReadValue(r, year)), static_cast<int>(table.ReadValue(r, season)));
    table.Close();
    return result;
}
} // namespace

// Input that cannot be used at all is reported in refusal, with any particulars in refusalDetail,
// and nothing is computed. The cases cover a blank path, a file that does not exist, an unknown
// column and a method not chosen.
TEST(IncidentDetection, FailuresOfInitialisation)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(1, 2001, 1, 2002, 12));
    struct Case {
        std::string path;
        std::string column;
        int method;
        std::string message;
        std::string detail;
    } cases[] = {
        {"   ", "CRIMES", 0, "Choice file is empty.", ""},
        {folder / "missing.dbf", "CRIMES", 0, "Can't open data file. ", "missing.dbf"},
        {path, "VICTIMS", 0, "No selected field.", path + " has no column \"VICTIMS\"."},
        {path, "CRIMES", -1,
            "Choose the input columns, the temporal unit, the seasonality adjustment and the smoothing method.", ""},
    };
    for (const Case& c : cases) {
        CTimeSeriesSettings s = Settings(c.path, c.method);
        s.countColumn = c.column;
        const CForecastResult result = Statistic(s);
        EXPECT_EQ(result.refusal, c.message);
        EXPECT_FALSE(result.Computed());
        // An empty detail in a case means that the result must have none. Otherwise it is searched
        // for as a part, because the full text may hold more, such as the folder.
        if (c.detail.empty()) {
            EXPECT_EQ(result.refusalDetail, "");
        } else {
            EXPECT_NE(result.refusalDetail.find(c.detail), std::string::npos) << result.refusalDetail;
        }
    }
    // The page: the reason under "Error!".
    RoutineRun run(Settings(folder / "missing.dbf", 0));
    const auto lines = run.Lines();
    // Fatal on a mismatch, since the checks below index three lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "    Error! Can't open data file. ");
    // rfind with position 0 tests for a prefix. The text that follows the path and colon is left
    // unchecked.
    EXPECT_EQ(lines[2].rfind("    " + (folder / "missing.dbf") + ": ", 0), 0u) << lines[2];
}

// Here the table can be read but its contents do not allow a forecast. That goes to failure and
// leaves refusal empty, and the page then shows a banner with the message.
TEST(IncidentDetection, FailuresOfTheRun)
{
    TestFolder folder;
    auto bad = Months(2, 2001, 1, 2002, 12);
    // Two areas of 24 months each: index 30 is 30 - 24 = 6 rows into Area1, which is July 2001,
    // the area and year named in the expected message.
    bad[30].season = 14;
    struct Case {
        std::vector<Row> rows;
        std::string message;
    } cases[] = {
        {Months(1, 2001, 1, 2001, 12), "Either not enough years of data or you skipped a year. "},
        {Months(1, 2001, 1, 2002, 11), "Either not enough years of data or you skipped a year. "},
        {bad, "Season number 14 of area Area1, year 2001 is outside 1 to 12."},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTable(folder, c.rows);
        CTimeSeriesSettings s = Settings(path, 1);
        s.outputOption = ForecastOutput::EveryPeriod;
        // An output table is asked for on purpose, so that the check for TS_Fout.dbf shows that a
        // failed run leaves none behind.
        s.fullOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
        const CForecastResult result = Statistic(s);
        EXPECT_EQ(result.failure, c.message);
        EXPECT_EQ(result.refusal, "");
        EXPECT_FALSE(result.Computed());
        RoutineRun run(s);
        EXPECT_EQ(run.Lines(),
            (std::vector<std::string> {"------------------- ERROR MESSAGE -------------------", c.message}));
        EXPECT_TRUE(run.routine->HasFailed());
        EXPECT_FALSE(std::filesystem::exists(folder / "TS_Fout.dbf"));
    }
}

// March 2001 to June 2003 is 10 + 12 + 6 = 28 months for each area. The every-period table lists
// all 28 for simple smoothing but 27 for Holt, which ends one month earlier, in May 2003. The
// current table has one row per area, for the last month, with either method.
TEST(IncidentDetection, MarchToJuneTablesListTheirRows)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(2, 2001, 3, 2003, 6));
    struct Case {
        int method;
        int option;
        const char* table;
        int rowsPerArea;
        std::pair<int, int> first, last;
    } cases[] = {
        {0, 1, "TS_Fout.dbf", 28, {2001, 3}, {2003, 6}},
        {1, 1, "TS_Fout.dbf", 27, {2001, 3}, {2003, 5}},
        {0, 0, "TS_Cout.dbf", 1, {2003, 6}, {2003, 6}},
        {1, 0, "TS_Cout.dbf", 1, {2003, 6}, {2003, 6}},
    };
    for (const Case& c : cases) {
        // Two cases share each table name, so the earlier table is removed; otherwise it could
        // stand in for one that this run did not write.
        std::filesystem::remove(folder / c.table);
        CTimeSeriesSettings s = Settings(path, c.method);
        s.outputOption = static_cast<ForecastOutput>(c.option);
        s.trigg = c.method == 1;
        // A name with another extension: the table takes the dBase one.
        s.fullOutput = COutputSelection(OUTPUT_DBF, folder / "out.txt");
        s.currentOutput = COutputSelection(OUTPUT_DBF, folder / "out.txt");
        {
            // The inner block closes the run before its table is read.
            RoutineRun run(s);
        }
        const TableRows rows = ReadTable(folder / c.table);
        // Fatal, because front() and the index below need the rows to be there.
        ASSERT_EQ(rows.count, 2 * c.rowsPerArea) << c.table << c.method;
        EXPECT_EQ(rows.yearSeason.front(), c.first);
        // The last row of the first area. This also fixes the order of the table: all periods of
        // one area come before the next area.
        EXPECT_EQ(rows.yearSeason[c.rowsPerArea - 1], c.last);
        const bool trigg = std::count(rows.fields.begin(), rows.fields.end(), "TRIGG") == 1;
        EXPECT_EQ(trigg, c.method == 1);
        // The slope column belongs to Holt only, just as TRIGG appears only when that option is
        // on.
        EXPECT_EQ(std::count(rows.fields.begin(), rows.fields.end(), "SMTH_SLOPE"), c.method == 1 ? 1 : 0);
        EXPECT_EQ(rows.fields[4], "DE_SEASON");
        // No table under the "~part" name may remain once the run is over.
        EXPECT_FALSE(std::filesystem::exists(folder / "TS_Fout~part.dbf"));
    }
}

TEST(IncidentDetection, CountsAndSeasonsAreCutToIntegersAndNamesTrimmed)
{
    TestFolder folder;
    auto rows = Months(1, 2001, 1, 2002, 12);
    rows[0].count = 7.9;
    rows[1].season = 2.6;
    const std::string path = WriteTable(folder, rows);
    const CForecastResult result = Statistic(Settings(path, 0));
    ASSERT_TRUE(result.Computed());
    // Area and year are indexed from 0 but the season from 1: this is January 2001, written from
    // rows[0].
    EXPECT_DOUBLE_EQ(result.data->Cell(0, 0, 1).count, 7.0);
    EXPECT_EQ(result.data->GetAreaIndex("Area0"), 0);
    EXPECT_EQ(result.records, 24);
}

// The number of workers must not change a result by even one bit. The 23 areas do not divide
// evenly among seven workers (3 * 7 + 2), so some shares have to differ.
TEST(IncidentDetection, TheSameForecastsOnOneAndSevenWorkers)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(23, 2001, 1, 2004, 12));
    for (int method : {0, 1})
        for (int seasonality : {0, 1}) {
            CTimeSeriesSettings s = Settings(path, method, seasonality);
            s.trigg = true;
            const CForecastResult one = Statistic(s, 1), seven = Statistic(s, 7);
            ASSERT_TRUE(one.Computed() && seven.Computed());
            const auto& a = one.data->GetCells();
            const auto& b = seven.data->GetCells();
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(ForecastCell)), 0) << i;
            const double x = one.params->GetResults().sse, y = seven.params->GetResults().sse;
            EXPECT_EQ(std::memcmp(&x, &y, sizeof(double)), 0);
        }
}

// An exception in a worker has to end the run with one banner line and no output table, rather
// than leave the page waiting.
TEST(IncidentDetection, AWorkerThatFailsEndsTheRunWithTheErrorBanner)
{
    TestFolder folder;
    CTimeSeriesSettings s = Settings(WriteTable(folder, Months(23, 2001, 1, 2004, 12)), 1);
    s.currentOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    // Declared before the run so that it is in force when the routine starts and still is when the
    // run is closed.
    const FailingWorkers failing;
    RoutineRun run(s);
    EXPECT_EQ(run.Lines(), std::vector<std::string> {kWorkerFailureLine});
    EXPECT_TRUE(run.routine->HasFailed());
    EXPECT_FALSE(std::filesystem::exists(folder / "TS_Cout.dbf"));
}

// A value that does not fit an int refuses the whole table, and the reason names the role, the
// column, the record counted from 1 and the value. The bad row lies between two good ones, so
// record 2 must be picked out correctly.
TEST(IncidentDetection, WholeNumbersOutsideTheIntegersRefuseTheTableByFieldAndRecord)
{
    TestFolder folder;
    struct Case {
        const char* year;
        const char* count;
        const char* reason;
    } cases[] = {
        {"2001", "5000000000", "the count (CRIMES) of record 2 5000000000 is out of range (-2147483648 to 2147483647)."},
        {"1e999", "3", "the year (YEAR) of record 2 inf is not a finite number."},
        {"-3e12", "3", "the year (YEAR) of record 2 -3000000000000 is out of range (-2147483648 to 2147483647)."},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "wide.dbf";
        {
            CDbfFile table;
            ASSERT_TRUE(table.Create(path));
            table.AddField("DISTRICT", CDbfFile::FIELD_TEXT, 20, 0);
            // YEAR and CRIMES are text fields here so that a value like "1e999" can be stored
            // exactly as written.
            table.AddField("YEAR", CDbfFile::FIELD_TEXT, 20, 0);
            table.AddField("MONTH", CDbfFile::FIELD_DECIMAL, 6, 1);
            table.AddField("CRIMES", CDbfFile::FIELD_TEXT, 20, 0);
            const std::pair<const char*, const char*> rows[] = {{"2001", "4"}, {c.year, c.count}, {"2001", "5"}};
            for (int r = 0; r < 3; ++r) {
                table.WriteText(r, 0, "Area0");
                table.WriteText(r, 1, rows[r].first);
                table.WriteDouble(r, 2, r + 1);
                table.WriteText(r, 3, rows[r].second);
            }
            // Closed within the block, before the calculation opens the file.
            table.Close();
        }
        const CForecastResult result = Statistic(Settings(path, 0));
        EXPECT_EQ(result.refusal, "Invalid value in the data file.");
        EXPECT_EQ(result.refusalDetail, "'" + path + "': " + c.reason);
    }
}

TEST(IncidentDetection, StatisticsReportNames)
{
    EXPECT_EQ(StatisticsReportPath("C:\\out\\stats.TXT"), "C:\\out\\SPTSstats.TXT");
    EXPECT_EQ(StatisticsReportPath("C:\\out\\stats.csv"), "C:\\out\\SPTSstats.csv.txt");
    EXPECT_EQ(StatisticsReportPath("C:\\out\\stats"), "C:\\out\\SPTSstats.txt");
    EXPECT_EQ(StatisticsReportPath("/tmp/out/stats.TXT"), "/tmp/out/SPTSstats.TXT");
    EXPECT_EQ(StatisticsReportPath("/tmp/out/stats.csv"), "/tmp/out/SPTSstats.csv.txt");
    EXPECT_EQ(StatisticsReportPath("/tmp/out/stats"), "/tmp/out/SPTSstats.txt");

    TestFolder folder;
    const std::string path = WriteTable(folder, Months(2, 2001, 1, 2003, 12));
    CTimeSeriesSettings s = Settings(path, 1, 1);
    s.statisticsOutput = COutputSelection(OUTPUT_TEXT, folder / "stats.csv");
    // The direct call shows that the result already carries the changed path; the run below then
    // writes the file there.
    EXPECT_EQ(Statistic(s).params->GetSettings().reportPath, folder / "SPTSstats.csv.txt");
    {
        // The report is read only after this block has closed the run.
        RoutineRun run(s);
    }
    std::ifstream in(folder / "SPTSstats.csv.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.rfind("Holt Exponential Smoothing Results\r\n\r\n", 0), 0u);
    EXPECT_NE(text.find("Deseasonalization Level: District\r\n"), std::string::npos);
    EXPECT_NE(text.find("District: Area1 Optimum Alpha: "), std::string::npos);
}

// Failing to create an output file does not stop the forecast: the rows and the end time are still
// shown, with the message between them, yet the routine counts as failed.
TEST(IncidentDetection, ATableThatCannotBeMadeIsReportedAndTheRunGoesOn)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(1, 2001, 1, 2002, 12));
    CTimeSeriesSettings s = Settings(path, 0);
    // The folders in this path do not exist, so the table cannot be created.
    s.currentOutput = COutputSelection(OUTPUT_DBF, folder / "no/such/folder/out.dbf");
    RoutineRun run(s);
    const auto lines = run.Lines();
    EXPECT_TRUE(Has(lines, "File open in another application. Close it or rename output."));
    // The rows, then what could not be written, then the end time.
    EXPECT_TRUE(Has(lines, "    Displaying 1 points(s) starting from 1"));
    EXPECT_EQ(lines.back().rfind(" End time..................: ", 0), 0u);
    EXPECT_TRUE(run.routine->HasFailed());
}

// One row for each of 100 areas. A window that starts at row 60 holds 100 - 60 + 1 = 41 rows.
TEST(IncidentDetection, RowsFromRowSixtyOfAHundredAreas)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(100, 2001, 1, 2002, 12));
    RoutineRun run(Settings(path, 0));
    FakePage& page = run.Page();
    EXPECT_TRUE(page.IsMatrixPage());
    EXPECT_EQ(page.Ranges(), (std::array<int, 4> {1, 100, 1, 2}));
    page.Go(60);
    // The page changes only after the routine has answered the move, so the new heading is waited
    // for before the lines are read.
    ASSERT_TRUE(WaitFor([&] { return page.HasLine("    Displaying 41 points(s) starting from 60"); }));
    const auto lines = page.Lines();
    EXPECT_EQ(lines[0], "    Time Series Forecasting:");
    EXPECT_TRUE(Has(lines, "    Temporal unit of measure::            Month"));
    EXPECT_TRUE(Has(lines, "    Seasonality-adjustment:               Jurisdiction-wide"));
    EXPECT_TRUE(Has(lines, "    Smoothing method:                     Simple"));
    // Windows count rows from 1 but the record column counts from 0, so row 60 is printed as
    // record 59 and holds Area59.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("        59 ", 0) == 0; });
    ASSERT_NE(first, lines.end());
    EXPECT_NE(first->find("Area59"), std::string::npos);
    EXPECT_NE(first->find("2002"), std::string::npos);
    // Exactly one line per row of the window; no heading or setting line may contain "Area" with a
    // capital.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Area") != std::string::npos; }), 41);

    // Saving rows 10 to 12 to a text file.
    const std::string text = SaveRows(*run.routine, folder / "rows.txt", 10, 12);
    // Both ends are included, so 10 to 12 gives three rows, whatever window the page shows. The
    // column heading must follow directly, and the start time of the run is not saved.
    EXPECT_NE(text.find("    Displaying 3 points(s) starting from 10\r\n     Record"), std::string::npos);
    EXPECT_EQ(text.find("Start time"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(IncidentDetection, SavedPagesKeepTheReasonsOfFailures)
{
    TestFolder folder;
    const std::string path = WriteTable(folder, Months(1, 2001, 1, 2002, 12));
    // A run refused at reading: the saved page gives the reason, as shown.
    {
        RoutineRun run(Settings(folder / "gone.dbf", 0));
        // The range 0 to -1 holds no rows. The reason for the refusal must be in the file all the
        // same.
        const std::string text = SaveRows(*run.routine, folder / "refused.txt", 0, -1);
        EXPECT_NE(text.find("    Error! Can't open data file. \r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("gone.dbf"), std::string::npos) << text;
    }
    // A table that could not be made: the rows, then the reason.
    {
        CTimeSeriesSettings s = Settings(path, 0);
        s.currentOutput = COutputSelection(OUTPUT_DBF, folder / "no/such/folder/out.dbf");
        RoutineRun run(s);
        const std::string text = SaveRows(*run.routine, folder / "rows.txt", 0, -1);
        const auto rows = text.find("     Record");
        const auto reason = text.find("File open in another application. Close it or rename output.\r\n");
        ASSERT_NE(rows, std::string::npos) << text;
        ASSERT_NE(reason, std::string::npos) << text;
        // The order matters: the column heading of the rows first, then the message. The search
        // for the table's name starts at the message, so it has to follow it.
        EXPECT_LT(rows, reason);
        EXPECT_NE(text.find("TS_Cout.dbf", reason), std::string::npos) << text;
    }
}

// Season 14 fails a run, as FailuresOfTheRun shows, so this run can only succeed if the deleted
// record is skipped before its values are checked.
TEST(IncidentDetection, DeletedRecordsAreLeftOutAndCounted)
{
    TestFolder folder;
    // Two years of one area and, last, a record that would refuse the run
    // (season 14) but is marked deleted.
    auto rows = Months(1, 2001, 1, 2002, 12);
    rows.push_back(Row{"Area0", 2002, 14, 99});
    const std::string path = WriteTable(folder, rows);
    {
        // The mark is set directly in the file. A dBase header holds its own length in bytes 8 and
        // 9 and the record length in bytes 10 and 11, low byte first.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[12] = {};
        file.read(reinterpret_cast<char*>(header), sizeof header);
        const int headerLength = header[8] | header[9] << 8;
        const int recordLength = header[10] | header[11] << 8;
        // Record 24 counted from 0 is the one added last. Each record starts with a flag byte,
        // where '*' means deleted. The fields take 20 + 6 + 6 + 8 = 40 bytes, 41 with the flag, so
        // the mark goes 24 * 41 = 984 bytes past the header.
        file.seekp(headerLength + 24 * recordLength);
        file.put('*');
    }
    const CForecastResult result = Statistic(Settings(path, 0));
    EXPECT_EQ(result.failure, "");
    EXPECT_TRUE(result.Computed());
    // 24 and not 25: the deleted record is counted apart and is not part of N.
    EXPECT_EQ(result.records, 24);
    EXPECT_EQ(result.deleted, 1);
    {
        RoutineRun run(Settings(path, 0));
        const auto shown = run.Lines();
        EXPECT_TRUE(Has(shown, "    N:                                    24"));
        EXPECT_TRUE(Has(shown, "    Deleted records left out:             1"));
    }
    // Without deleted records the line is not there.
    RoutineRun plain(Settings(WriteTable(folder, Months(1, 2001, 1, 2002, 12), "plain.dbf"), 0));
    for (const std::string& line : plain.Lines())
        EXPECT_EQ(line.find("Deleted records"), std::string::npos);
}

// --- the golden reports -------------------------------------------------------------

namespace {
// The page of the routine once it has ended, run by a run controller with a
// row page; firstRow > 1 moves the window there. The folder's path is
// "<folder>" and clock times "<time>".
struct GoldenRun {
    // Keeps only a reference, so the folder must outlive this object.
    explicit GoldenRun(const TestFolder& folder) : folder(folder) { }

    std::string Masked(std::string text) const
    {
        // The folder and the clock times change from run to run; without the masks no stored text
        // could match.
        text = ReplaceAll(text, folder.Path(), "<folder>");
        static const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2} [AP]M, [0-9]{2}/[0-9]{2}/[0-9]{4}");
        return std::regex_replace(text, clock, "<time>");
    }
    std::string PageText(CCalcThread& routine) const
    {
        auto* page = HeadlessRun::Page(routine);
        std::string text;
        for (const std::string& line : routine.HasMessages() ? routine.GetMessageLines() : page->Lines())
            text += line + "\n";
        return Masked(text);
    }
    // Waits until the page shows a line starting with `shown`.
    bool Shows(CCalcThread& routine, const std::string& shown) const
    {
        auto* page = HeadlessRun::Page(routine);
        // Messages end the wait too, so a run that fails unexpectedly does not use up the time
        // limit, and the comparison that follows shows what it said. True therefore does not prove
        // that the line is there.
        return WaitFor([&] { return page->HasLine(shown) || routine.HasMessages(); }, 20000);
    }
    // The rows first..last saved by the routine's thread.
    std::string Saved(CCalcThread& routine, const std::string& name, int first, int last) const
    {
        auto request = std::make_unique<CSaveRowsRequest>();
        request->file = std::make_unique<CTextFile>();
        EXPECT_TRUE(
            request->file->Open(folder / name, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        request->firstRow = first;
        request->lastRow = last;
        EXPECT_TRUE(PostSaveRowsRequest(&routine, std::move(request)));
        std::string text;
        WaitFor([&] {
            std::ifstream in(folder / name, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
            return text.size() >= 4 && text.substr(text.size() - 4) == "\r\n\r\n";
        });
        return Masked(text);
    }
    // The stored text is read in binary mode, so line ends must match as well. A file that cannot
    // be opened reads as empty and fails the comparison under its name.
    void ExpectGolden(const std::string& text, const std::string& name) const
    {
        std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + name, std::ios::binary);
        const std::string golden((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, golden) << name;
    }

    const TestFolder& folder;
};
} // namespace

// Three areas give three rows, so moving to row 2 leaves two. The saved rows 1 and 2 are asked for
// while the page still starts at row 2, which shows that saving follows its own range.
TEST(IncidentDetectionGolden, HoltWithTriggRowsWindowAndSavedRows)
{
    TestFolder folder;
    GoldenRun golden(folder);
    CTimeSeriesSettings s = Settings(WriteTable(folder, Months(3, 2001, 1, 2003, 12)), 1, 1);
    s.trigg = true;
    s.outputOption = ForecastOutput::EveryPeriod;
    s.fullOutput = COutputSelection(OUTPUT_DBF, folder / "out.dbf");
    s.statisticsOutput = COutputSelection(OUTPUT_TEXT, folder / "stats.txt");
    HeadlessRun run(2);
    auto made = MakeRoutine(kForecastRoutine, s);
    CCalcThread& routine = *made;
    run.Start(routine, &AnySet());
    ASSERT_TRUE(golden.Shows(routine, "    Displaying"));
    golden.ExpectGolden(golden.PageText(routine), "forecast_holt_trigg.txt");
    HeadlessRun::Page(routine)->Go(2);
    ASSERT_TRUE(golden.Shows(routine, "    Displaying 2 points(s) starting from 2"));
    golden.ExpectGolden(golden.PageText(routine), "forecast_holt_from_2.txt");
    golden.ExpectGolden(golden.Saved(routine, "rows.txt", 1, 2), "forecast_saved_rows.txt");
    run.Close(routine, 10000);
}

// Covers three outcomes: a forecast whose output files cannot be made, an input refused at
// reading, and a run that fails on too little data. Each is compared both as shown on the page and
// as saved.
TEST(IncidentDetectionGolden, FailuresAsThePageShowsThem)
{
    TestFolder folder;
    GoldenRun golden(folder);
    const std::string good = WriteTable(folder, Months(2, 2001, 1, 2002, 12));
    struct Case {
        CTimeSeriesSettings settings;
        const char* name;
    };
    CTimeSeriesSettings table = Settings(good, 0);
    table.currentOutput = COutputSelection(OUTPUT_DBF, folder / "no/such/folder/out.dbf");
    table.statisticsOutput = COutputSelection(OUTPUT_TEXT, folder / "no/such/folder/stats.txt");
    CTimeSeriesSettings refused = Settings(folder / "gone.dbf", 0);
    // A single year is too short for a forecast. The table needs its own name because the first
    // case still reads the good one.
    CTimeSeriesSettings failed = Settings(WriteTable(folder, Months(1, 2001, 1, 2001, 12), "short.dbf"), 0);
    for (const Case& c : {Case {table, "forecast_table_failure"}, Case {refused, "forecast_refused"},
             Case {failed, "forecast_failed"}}) {
        HeadlessRun run(2);
        auto made = MakeRoutine(kForecastRoutine, c.settings);
        CCalcThread& routine = *made;
        run.Start(routine, &AnySet());
        // Each outcome is known by a different line, so the text to wait for is chosen by the
        // input path: the rows, the refusal or the rule of the error banner.
        ASSERT_TRUE(golden.Shows(routine,
            c.settings.inputPath == good                    ? "    Displaying"
                : c.settings.inputPath == refused.inputPath ? "    Error!"
                                                            : "-------------------"));
        golden.ExpectGolden(golden.PageText(routine), std::string(c.name) + ".txt");
        // Rows 1 to 3 reach one past the two rows that the first case has, so its stored text also
        // fixes how such a range is treated.
        golden.ExpectGolden(golden.Saved(routine, "saved.txt", 1, 3), std::string(c.name) + "_saved.txt");
        run.Close(routine, 10000);
    }
}
