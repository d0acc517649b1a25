// The routine thread base on its own thread, with pages and a run controller
// that need no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app/calc/CalcThread.h"
#include "app/calc/LayerOutput.h"
#include "app/calc/SharedProgress.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "platform/HostServices.h"
#include "tests/app/calc/TestRoutine.h"
#include "tests/support/FakeRun.h"
#include "tests/support/KmlRefusals.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// A projected set of points in feet spanning 10 x 20.
std::unique_ptr<CPointSet> SmallSet(int dataUnit = DATA_FEET)
{
    TestSource source({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, dataUnit,
                      TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}
} // namespace

TEST(CCalcThread, RoutineFillsItsPageStaysAliveAndEndsWhenThePageCloses)
{
    FakeRun run;
    TestRoutine routine;
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetShortName(), "Test");
    EXPECT_EQ(page->GetTitleLine(), "Test routine");

    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time...............:  "); }));
    const std::vector<std::string> lines = page->Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "    Test routine: 3 points");
    EXPECT_EQ(lines[1], "    Statistic .............:  42.00");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(    End time\.+:  \d\d:\d\d:\d\d (AM|PM), \d\d/\d\d/\d{4})")))
        << lines[3];
    EXPECT_EQ(page->Progress(), 100);
    // The page joined the results window through the run controller, and
    // knows which thread serves it.
    ASSERT_EQ(run.Added().size(), 1u);
    EXPECT_EQ(run.Added()[0], page);
    EXPECT_EQ(page->ServingThread(), &routine);

    // The computation is over, but the thread keeps serving its page.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(routine.HasEnded());
    EXPECT_TRUE(routine.IsRunning());
    EXPECT_TRUE(page->Press(2));
    ASSERT_TRUE(WaitFor([&] { return routine.graphCalls.load() == 1; }));
    EXPECT_EQ(routine.lastButton.load(), 2);
    EXPECT_EQ(run.EndedCount(&routine), 0);

    page->CloseWindow();
    ASSERT_TRUE(run.WaitEnded(&routine));
    ASSERT_TRUE(routine.Join(5000));
    EXPECT_TRUE(routine.IsDeleted());
    EXPECT_FALSE(routine.IsRunning());
    EXPECT_TRUE(routine.IsStopRequested());
    EXPECT_EQ(run.EndedCount(&routine), 1);
    EXPECT_EQ(routine.computeCalls.load(), 1);
}

TEST(CCalcThread, FailedValidationShowsOnlyItsMessages)
{
    FakeRun run;
    TestRoutine routine;
    routine.validate = [](TestRoutine& r) {
        r.Printf("a report line that is not shown");
        r.MessagePrintf("No primary file was given.");
        r.MessagePrintf("Columns: %d", 0);
        return false;
    };
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->Lines().size() == 2; }));
    EXPECT_EQ(page->Lines(), (std::vector<std::string>{"No primary file was given.", "Columns: 0"}));
    EXPECT_EQ(routine.computeCalls.load(), 0);
    EXPECT_EQ(routine.GetProgress(), 0);
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, ExceptionsInTheComputationAreReportedOnThePage)
{
    struct Case {
        std::function<void()> raise;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { throw CSpatialException("Distance matrix is too large"); }, "Irrecoverable error: Distance matrix is too large"},
        {[] { throw std::runtime_error("disk full"); }, "Irrecoverable error: disk full"},
        {[] { throw 17; }, "Irrecoverable error!"},
        // A text longer than the 1024-character buffer is cut.
        {[] { throw CSpatialException(std::string(2000, 'x')); }, "Irrecoverable error: " + std::string(1023, 'x')},
    };
    for (const Case& c : cases) {
        FakeRun run;
        TestRoutine routine;
        routine.compute = [&](TestRoutine& r) {
            r.SetProgress(40);
            c.raise();
        };
        run.Start(routine);
        FakePage* page = run.LastPage();
        ASSERT_TRUE(WaitFor([&] { return page->HasLine("Irrecoverable error"); })) << c.message;
        // The message is shown instead of the report.
        EXPECT_EQ(page->Lines(), std::vector<std::string>{c.message});
        EXPECT_EQ(routine.GetProgress(), 0) << "the progress is reset";
        // The thread still serves its page.
        EXPECT_TRUE(page->Press(0));
        ASSERT_TRUE(WaitFor([&] { return routine.graphCalls.load() == 1; }));
        EXPECT_FALSE(routine.HasEnded());
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(&routine));
    }
}

TEST(CCalcThread, ExceptionsInMessageHandlersAreReportedAndTheThreadGoesOn)
{
    FakeRun run;
    TestRoutine routine;
    routine.graph = [](TestRoutine&, int button) {
        if (button == 1)
            throw CSpatialException("no curve");
    };
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    page->Press(1);
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("Irrecoverable error: no curve"); }));
    page->Press(0);
    ASSERT_TRUE(WaitFor([&] { return routine.graphCalls.load() == 2; }));
    routine.PostThreadMsg(TestRoutine::kCustomMessage);
    ASSERT_TRUE(WaitFor([&] { return routine.customMessages.load() == 1; }));
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

namespace {
// A routine whose error report itself fails.
class BrokenReporter : public TestRoutine {
public:
    void ReportError(const std::string&) override { throw std::runtime_error("cannot report"); }
};
} // namespace

TEST(CCalcThread, AFailedReportEndsTheThreadAtOnce)
{
    FakeRun run;
    BrokenReporter routine;
    routine.compute = [](TestRoutine&) { throw CSpatialException("boom"); };
    run.Start(routine);
    ASSERT_TRUE(run.WaitEnded(&routine));
    ASSERT_TRUE(routine.Join(5000));
    EXPECT_FALSE(routine.HandleException(nullptr, true));
    EXPECT_TRUE(routine.HandleException(nullptr, false)) << "nothing to report is no failure";
}

TEST(CCalcThread, StoppingTwiceClosesThePageOnce)
{
    FakeRun run;
    TestRoutine routine;
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    routine.Stop();
    routine.Stop();
    ASSERT_TRUE(run.WaitEnded(&routine));
    EXPECT_EQ(page->CloseCount(), 1);
    EXPECT_FALSE(routine.RequestStop());
    EXPECT_EQ(run.EndedCount(&routine), 1);
}

TEST(CCalcThread, StoppingWithoutAPageWindowEndsTheThreadDirectly)
{
    FakeRun run;
    TestRoutine routine;
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    page->NoWindow();
    routine.Stop();
    EXPECT_TRUE(run.WaitEnded(&routine));
    EXPECT_EQ(page->CloseCount(), 1) << "asked, but there was no window to close";
}

TEST(CCalcThread, RoutinesWithoutPagesRunAndStop)
{
    FakeRun run;
    run.withPages = false;
    TestRoutine routine;
    run.Start(routine);
    ASSERT_TRUE(WaitFor([&] { return Contains(routine.GetOutputLines(), "    Statistic .............:  42.00"); }));
    EXPECT_EQ(routine.GetResultPage(), nullptr);
    EXPECT_TRUE(run.Added().empty());
    routine.Stop();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, AfterTheStopRequestThePageIsNoLongerTouched)
{
    FakeRun run;
    TestRoutine routine;
    std::atomic<bool> go{false};
    routine.compute = [&](TestRoutine& r) {
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r.Printf("after the stop");
        r.Flush();
    };
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Test routine"); }));
    EXPECT_TRUE(routine.RequestStop());
    go = true;
    ASSERT_TRUE(WaitFor([&] { return Contains(routine.GetOutputLines(), "after the stop"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(page->HasLine("after the stop"));
    routine.PostThreadMsg(WM_QUIT);
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, ThePageKeepsACopyOfTheLines)
{
    FakeRun run;
    TestRoutine routine;
    routine.Init(nullptr, nullptr, &run);
    routine.Printf("first");
    routine.CreateThread(true);
    routine.Flush();
    FakePage* page = run.LastPage();
    routine.ClearOutput();
    routine.Printf("second");
    EXPECT_EQ(page->Lines(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(routine.GetOutputLines(), (std::vector<std::string>{"second"}));
    routine.ResumeThread();
    routine.Stop();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, ProgressIsClampedTo100)
{
    struct Case {
        int given;
        int stored;
    };
    const Case cases[] = {{150, 100}, {-1, 100}, {100, 100}, {55, 55}, {0, 0}};
    FakeRun run;
    TestRoutine routine;
    routine.Init(nullptr, nullptr, &run);
    FakePage* page = run.LastPage();
    for (const Case& c : cases) {
        routine.SetProgress(c.given);
        EXPECT_EQ(routine.GetProgress(), c.stored) << c.given;
        EXPECT_EQ(page->Progress(), c.stored) << c.given;
    }
    routine.SetProgress(98);
    routine.StepProgress();
    routine.StepProgress();
    EXPECT_EQ(routine.GetProgress(), 100);
}

namespace {
// A routine whose last step leaves its bar where the test says.
class LastStepRoutine : public TestRoutine {
public:
    void PrintResult(const CCalcResult* result) override
    {
        TestRoutine::PrintResult(result);
        SetProgress(lastShown);
    }
    int lastShown = 0;
};
} // namespace

// However its last step left the bar (a simulation run shown in part, a step
// short of the end, the bar released), a finished routine's page shows it
// full, refused runs too; work done afterwards (rows, a graph) moves it and
// leaves it full again. A stopped routine's bar is not filled.
TEST(CCalcThread, AFinishedRoutineShowsAFullBar)
{
    struct Case {
        const char* name;
        int lastShown;
        bool valid;
        bool stopped;
        int expected;
    } cases[] = {
        {"a step short of the end", 95, true, false, 100},
        {"the bar released at the end", 0, true, false, 100},
        {"refused by its validation", 0, false, false, 100},
        {"stopped", 40, true, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun run;
        LastStepRoutine routine;
        routine.lastShown = c.lastShown;
        routine.validate = [&c](TestRoutine& r) {
            if (!c.valid)
                r.MessagePrintf("No primary file was given.");
            return c.valid;
        };
        routine.compute = [&c](TestRoutine& r) {
            if (c.stopped)
                r.RequestStop();
        };
        run.Start(routine);
        FakePage* page = run.LastPage();
        ASSERT_NE(page, nullptr);
        // The thread handles its messages once its computation has ended.
        ASSERT_TRUE(routine.PostThreadMsg(TestRoutine::kCustomMessage));
        ASSERT_TRUE(WaitFor([&] { return routine.customMessages.load() == 1; }));
        EXPECT_EQ(page->Progress(), c.expected);
        if (!c.stopped) {
            routine.SetProgress(30);
            EXPECT_EQ(page->Progress(), 30);
            routine.SetProgress(0);
            EXPECT_EQ(page->Progress(), 100);
        }
        page->CloseWindow();
        EXPECT_TRUE(run.WaitEnded(&routine));
    }
}

TEST(CCalcThread, ProgressMovesTheSharedBarWhileTheRoutineHoldsIt)
{
    auto shared = std::make_shared<CSharedProgress>();
    SetResultsProgress(shared);
    FakeRun run;
    TestRoutine first;
    TestRoutine second;
    first.Init(nullptr, nullptr, &run);
    second.Init(nullptr, nullptr, &run);
    first.SetStatusText("Running simulation #1...", true);

    first.SetProgress(30);
    EXPECT_EQ(shared->GetProgressOwner(), &first);
    EXPECT_EQ(shared->GetStatusText(), "Test routine -- Running simulation #1...");
    EXPECT_EQ(shared->GetPosition(), 30);
    second.SetProgress(60);
    EXPECT_EQ(shared->GetPosition(), 30) << "held by the first routine";
    EXPECT_EQ(run.LastPage()->Progress(), 60) << "the second routine's own page still moves";

    // A message line releases the bar.
    first.MessagePrintf("Too few points");
    EXPECT_EQ(shared->GetProgressOwner(), nullptr);
    EXPECT_EQ(shared->GetStatusText(), "Finished");
    EXPECT_EQ(shared->GetPosition(), 0);
    first.SetProgress(50);
    EXPECT_EQ(shared->GetProgressOwner(), nullptr) << "a routine with messages never takes the bar";
    second.SetProgress(70);
    EXPECT_EQ(shared->GetProgressOwner(), &second);
    second.SetProgress(0);
    EXPECT_EQ(shared->GetProgressOwner(), nullptr);
    ClearResultsProgress(shared.get());
    EXPECT_EQ(GetResultsProgress(), nullptr);
}

TEST(CCalcThread, DistanceAndAreaLines)
{
    struct Case {
        int dataUnit;
        double value;
        bool area;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {DATA_DEGREES, 1000.0, false, {"    Distance:  1000.00 m, 3280.84 ft, 0.62137 mi"}},
        {DATA_METRES, 1000.0, false, {"    Distance:  1000.00 m"}},
        {DATA_FEET, 12.5, false, {"    Distance:  12.50 ft"}},
        {DATA_MILES, 2.0, false, {"    Distance:  2.00 mi"}},
        {DATA_KILOMETRES, 3.0, false, {"    Distance:  3.00 km"}},
        {DATA_NAUTICAL_MILES, 4.0, false, {"    Distance:  4.00 nmi"}},
        {DATA_METRES, 2000.0, true, {"    Distance:  2000.00 sq m"}},
        // 1 sq km in square feet and square miles, each indented by the label's length + 3.
        {DATA_DEGREES,
         1000000.0,
         true,
         {"    Distance:  1000000.00 sq m", "               10763910.42 sq ft", "               0.38610 sq mi"}},
    };
    for (const Case& c : cases) {
        TestRoutine routine;
        if (c.area)
            routine.AddAreaLine("    Distance", c.value, c.dataUnit);
        else
            routine.AddDistanceLine("    Distance", c.value, c.dataUnit);
        EXPECT_EQ(routine.GetOutputLines(), c.lines);
    }
    double feet = 0, miles = 0;
    CCalcThread::ConvertToFeetMiles(1609.344, feet, miles, false);
    EXPECT_NEAR(feet, 5280.0, 1e-9);
    EXPECT_NEAR(miles, 1.0, 1e-12);
    CCalcThread::ConvertToFeetMiles(1609.344 * 1609.344, feet, miles, true);
    EXPECT_NEAR(miles, 1.0, 1e-9);
}

TEST(CCalcThread, ListOperations)
{
    TestRoutine routine;
    EXPECT_FALSE(routine.RemoveLastOutputLine());
    routine.AddLine("a");
    routine.Printf("%s-%d", "b", 2);
    EXPECT_TRUE(routine.RemoveLastOutputLine());
    EXPECT_EQ(routine.GetOutputLines(), (std::vector<std::string>{"a"}));
    routine.AddTimeLineAt("    Start time.............: ", 0);
    EXPECT_TRUE(std::regex_match(routine.GetOutputLines()[1],
                                 std::regex(R"(    Start time\.+: (0[1-9]|1[0-2]):\d\d:00 (AM|PM), (12/31/1969|01/01/1970))")))
        << routine.GetOutputLines()[1];
    routine.ClearOutput();
    EXPECT_TRUE(routine.GetOutputLines().empty());
    // A report text is never taken as a format.
    routine.ReportError("100% sure %s %n");
    EXPECT_EQ(routine.GetMessageLines(), (std::vector<std::string>{"100% sure %s %n"}));
    routine.ClearMessages();
    EXPECT_FALSE(routine.HasMessages());
    EXPECT_FALSE(routine.GetEndTime().has_value());
    routine.RecordEndTime();
    EXPECT_TRUE(routine.GetEndTime().has_value());
    routine.Cleanup();
    EXPECT_FALSE(routine.GetEndTime().has_value());
}

// The end time reaches the run under the run's own lock, so that whoever
// waits for a routine's end (the tests' harness among them) reads it there,
// not from the member the routine's thread writes.
TEST(CCalcThread, TheEndTimeIsToldToTheRunFromTheRoutinesThread)
{
    FakeRun run;
    TestRoutine routine;
    routine.compute = [](CCalcThread& r) { r.RecordEndTime(); };
    run.Start(routine);
    ASSERT_TRUE(run.WaitFinished(&routine));
    const std::optional<std::time_t> told = run.FinishedAt(&routine);
    ASSERT_TRUE(told.has_value());
    EXPECT_GE(*told, *routine.GetStartTime());
    EXPECT_EQ(told, routine.GetEndTime());
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
    // Without an owner nothing is told, and the time is still kept.
    TestRoutine alone;
    alone.RecordEndTime();
    EXPECT_TRUE(alone.GetEndTime().has_value());
}

TEST(CCalcThread, InitKeepsTheSetsAndCopiesTheStudyArea)
{
    std::unique_ptr<CPointSet> set = SmallSet(DATA_FEET);
    FakeRun run;
    run.studyArea = 2.0;
    run.studyAreaUnit = OUT_MILES;
    TestRoutine routine;
    routine.Init(set.get(), nullptr, &run);
    EXPECT_EQ(routine.GetData(), set.get());
    EXPECT_EQ(routine.GetSecondData(), nullptr);
    ASSERT_TRUE(routine.GetStartTime().has_value());
    // Two square miles in square feet.
    EXPECT_DOUBLE_EQ(routine.GetStudyArea(), 2.0 * 5280.0 * 5280.0);
    // The user edits the page during the run: the routine keeps its copy.
    run.studyArea = 0.0;
    EXPECT_DOUBLE_EQ(routine.GetStudyArea(), 2.0 * 5280.0 * 5280.0);

    TestRoutine without;
    without.Init(set.get(), nullptr, &run);
    EXPECT_DOUBLE_EQ(without.GetStudyArea(), 200.0) << "the bounding box";
    std::unique_ptr<CPointSet> other = SmallSet(DATA_METRES);
    EXPECT_DOUBLE_EQ(without.GetStudyArea(other.get()), 200.0);
}

namespace {
// A routine with a table and a grid to write.
class OutputRoutine : public TestRoutine {
public:
    int WriteDbf(CDbfFile& table) override
    {
        table.AddField("VALUE", CDbfFile::FIELD_DECIMAL, 15, 6);
        table.WriteDouble(0, 0, 1.5);
        ++tables;
        return 1;
    }
    bool GetGridOutput(const CPointSet*& g, std::span<const double>& v) override
    {
        if (!grid)
            return false;
        g = grid;
        v = values;
        return true;
    }
    int tables = 0;
    const CPointSet* grid = nullptr;
    std::vector<double> values;
};
} // namespace

TEST(CCalcThread, SaveOutputDispatchesByFormatCode)
{
    TestFolder dir;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    OutputRoutine routine;

    EXPECT_EQ(routine.SaveOutput({OUTPUT_NONE, dir / "none.dbf"}, true), 1);
    EXPECT_EQ(routine.tables, 0);

    // A stem goes in front of the user's base name, in the user's folder.
    EXPECT_EQ(routine.SaveOutput({OUTPUT_DBF, dir / "result.dbf"}, true, "MC"), 1);
    EXPECT_TRUE(FileExists(dir / "MCresult.dbf"));
    EXPECT_FALSE(FileExists(dir / "result.dbf"));
    CDbfFile check;
    ASSERT_TRUE(check.Open(dir / "MCresult.dbf", true));
    EXPECT_EQ(check.GetRecordCount(), 1);
    EXPECT_DOUBLE_EQ(check.ReadDouble(0, 0), 1.5);
    check.Close();

    // Mode 512: the same table under ".dat"; kept open when not closed.
    EXPECT_EQ(routine.SaveOutput({OUTPUT_DBF_DAT, dir / "kept.txt"}, false), 1);
    ASSERT_NE(routine.GetKeptTable(), nullptr);
    EXPECT_EQ(routine.GetKeptTable()->GetFilePath(), dir / "kept.dat");
    std::unique_ptr<CDbfFile> kept = routine.TakeKeptTable();
    EXPECT_EQ(routine.GetKeptTable(), nullptr);
    kept->Close();
    EXPECT_TRUE(FileExists(dir / "kept.dat"));

    // A table that cannot be made gives 0.
    EXPECT_EQ(routine.SaveOutput({OUTPUT_DBF, dir / "missing/folder/t.dbf"}, true), 0);
    EXPECT_EQ(routine.tables, 2);

    // Layers, plain text and distance files are the routines' own.
    for (int code : {int(OUTPUT_TEXT), 2, 4, 8, 16, int(OUTPUT_DISTANCE_FILE)})
        EXPECT_EQ(routine.SaveOutput({code, dir / "layer"}, true), 0) << code;
    // Grid codes without a grid write nothing.
    for (int code : {int(OUTPUT_XYZ_GRID), int(OUTPUT_ASCII_GRID), int(OUTPUT_GRD_GRID)})
        EXPECT_EQ(routine.SaveOutput({code, dir / "grid"}, true), 0) << code;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()) == false);
    EXPECT_FALSE(FileExists(dir / "grid.asc"));
}

TEST(CCalcThread, GridCellsAsLayersAndTheirFailures)
{
    TestFolder dir;
    FakeRun run;
    OutputRoutine routine;
    routine.Init(nullptr, nullptr, &run);
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    const std::vector<double> values = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(routine.SaveGridOutput(OUTPUT_NONE, dir / "none", grid, values, ""), 1);
    EXPECT_EQ(routine.SaveGridOutput(2, dir / "cells.shp", grid, values, ""), 1);
    EXPECT_TRUE(FileExists(dir / "cells.shp"));
    EXPECT_TRUE(FileExists(dir / "cells.dbf"));
    EXPECT_FALSE(routine.HasMessages());

    // A layer that cannot be written is reported on the page and gives 0.
    EXPECT_EQ(routine.SaveGridOutput(2, dir / "no/such/folder/cells.shp", grid, values, ""), 0);
    ASSERT_TRUE(routine.HasMessages());
    EXPECT_EQ(routine.GetMessageLines()[0].rfind("Irrecoverable error: ", 0), 0u) << routine.GetMessageLines()[0];
    EXPECT_EQ(run.LastPage()->Lines(), routine.GetMessageLines());
}

TEST(CCalcThread, GridFilesByOutputCode)
{
    TestFolder dir;
    FakeRun run;
    OutputRoutine routine;
    routine.Init(nullptr, nullptr, &run);
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    const std::vector<double> values = {1, 2, 3, 4, 5, 6};
    struct Case {
        int code;
        const char* file;
    };
    const Case cases[] = {{OUTPUT_XYZ_GRID, "surface.dat"}, {OUTPUT_ASCII_GRID, "surface.asc"}, {OUTPUT_GRD_GRID, "surface.grd"}};
    for (const Case& c : cases) {
        EXPECT_EQ(routine.SaveGridOutput(c.code, dir / "surface.txt", grid, values, ""), 1) << c.code;
        EXPECT_TRUE(FileExists(dir / c.file)) << c.file;
    }
    EXPECT_FALSE(routine.HasMessages());
    // A grid file that cannot be made is reported on the page and gives 0:
    // a folder that is not there is the user's to mend, no fault of the
    // program, and is said without "Irrecoverable error".
    EXPECT_EQ(routine.SaveGridOutput(OUTPUT_ASCII_GRID, dir / "no/such/folder/surface", grid, values, ""), 0);
    ASSERT_TRUE(routine.HasMessages());
    EXPECT_EQ(routine.GetMessageLines()[0].rfind("Unable to create the file, the folder does not exist: ", 0), 0u)
        << routine.GetMessageLines()[0];
}

TEST(CCalcThread, SavingRowsOnARoutineThatEndedLeaksNoFile)
{
    TestFolder dir;
    auto open = [&](const std::string& name) {
        auto request = std::make_unique<CSaveRowsRequest>();
        request->file = std::make_unique<CTextFile>();
        EXPECT_TRUE(request->file->Open(request->replacement.Add(dir / name),
                                        CTextFile::modeWrite | CTextFile::modeCreate | CTextFile::typeText));
        return request;
    };

    // No thread at all.
    EXPECT_FALSE(PostSaveRowsRequest(nullptr, open("none.txt")));
    EXPECT_FALSE(FileExists(dir / "none.txt"));

    FakeRun run;
    TestRoutine routine;
    run.Start(routine);
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time"); }));
    // A routine without rows writes nothing: the file goes.
    EXPECT_TRUE(PostSaveRowsRequest(&routine, open("served.txt")));
    ASSERT_TRUE(WaitFor([&] { return !FileExists(dir / "served.txt"); }));

    // Requests still queued when the thread ends are freed with it.
    routine.RequestStop();
    ASSERT_TRUE(routine.PostThreadMsg(WM_QUIT));
    PostSaveRowsRequest(&routine, open("queued.txt"));
    ASSERT_TRUE(run.WaitEnded(&routine));
    ASSERT_TRUE(routine.Join(5000));
    EXPECT_FALSE(FileExists(dir / "queued.txt"));

    // After the end the request is refused and the file deleted at once.
    EXPECT_FALSE(PostSaveRowsRequest(&routine, open("late.txt")));
    EXPECT_FALSE(FileExists(dir / "late.txt"));
    EXPECT_FALSE(routine.PostThreadMsg(WM_CALC_FLUSH));
    // No temporary file is left behind, and an old file is never deleted.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    WriteFileBytes(dir / "late.txt", "kept");
    EXPECT_FALSE(PostSaveRowsRequest(&routine, open("late.txt")));
    EXPECT_EQ(ReadFileBytes(dir / "late.txt"), "kept");
}

TEST(CCalcThread, PostingNeedsACreatedThread)
{
    TestRoutine routine;
    EXPECT_FALSE(routine.PostThreadMsg(WM_CALC_FLUSH));
    routine.CreateThread(true);
    EXPECT_TRUE(routine.PostThreadMsg(WM_CALC_FLUSH));
    routine.ResumeThread();
    routine.PostThreadMsg(WM_QUIT);
    EXPECT_TRUE(routine.Join(5000));
}

TEST(CCalcThread, GraphsReachThePageAsCopies)
{
    FakeRun run;
    TestRoutine routine;
    routine.graph = [](TestRoutine& r, int) {
        std::vector<double> x = {1, 2, 3};
        std::vector<double> y = {0.5, 0.25, 0.75};
        CGraphData graph;
        graph.SetTitle("Moran Correlogram ");
        graph.SetScatter(0);
        graph.SetData(3, y.data(), y.data(), x.data(), nullptr);
        r.ShowGraphWindow(graph);
        // The caller's arrays go away at once: the page has its own copy.
        y.assign(3, -1.0);
    };
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    page->Press(0);
    ASSERT_TRUE(WaitFor([&] { return page->Graphs().size() == 1; }));
    const CGraphData graph = page->Graphs()[0];
    EXPECT_EQ(graph.GetTitle(), "Moran Correlogram ");
    EXPECT_EQ(graph.GetY(1), (std::vector<double>{0.5, 0.25, 0.75}));
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, CoordinatesTooLargeAreRefusedBeforeTheRoutineComputes)
{
    for (const double size : {1e308, 1e300, 2e70}) {
        TestSource source(std::vector<TestRecord>{{1.0, 2.0, 1, 1, 0}, {size, -size, 1, 1, 0}, {3.0, 4.0, 1, 1, 0}});
        CPointSet set(source);
        ASSERT_TRUE(set.HasCoordinatesTooLarge()) << size;
        FakeRun run;
        run.withPages = false;
        TestRoutine routine;
        run.Start(routine, &set);
        ASSERT_TRUE(WaitFor([&] {
            return Contains(routine.GetOutputLines(), "    Error: The coordinates are too large for this computation (overflow).");
        })) << size;
        routine.Stop();
        EXPECT_TRUE(run.WaitEnded(&routine));
        EXPECT_EQ(routine.computeCalls, 0) << "no number is made";
        for (const std::string& line : routine.GetOutputLines())
            EXPECT_TRUE(line.find("inf") == std::string::npos && line.find("nan") == std::string::npos) << line;
    }
    // Ordinary coordinates are computed with as before.
    TestSource source(std::vector<TestRecord>{{2140000.0, 613017.0, 1, 1, 0}, {2141882.6, 626537.0, 1, 1, 0}});
    CPointSet set(source);
    EXPECT_FALSE(set.HasCoordinatesTooLarge());
    FakeRun run;
    run.withPages = false;
    TestRoutine routine;
    run.Start(routine, &set);
    ASSERT_TRUE(WaitFor([&] { return Contains(routine.GetOutputLines(), "    Statistic .............:  42.00"); }));
    routine.Stop();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(CCalcThread, AnOutputThatCannotBeWrittenIsALineOfTheReportOnTheRoutinesThread)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    FakeRun run;
    TestRoutine routine;
    bool nestedRestored = false;
    routine.compute = [&](TestRoutine& r) {
        r.AddLine("Report");
        ReportLayerFailure("/no/such/folder/MCdemo.shp: the folder is gone");
        {
            // A scope of its own (the routine adapter's outputs) hands the
            // thread's handler back when it ends.
            const CWriteFailuresInReport inner(r);
            SayWriteFailure("inner");
        }
        nestedRestored = SayWriteFailure("after the inner scope");
    };
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Statistic .............:  42.00"); }));
    const std::vector<std::string> lines = page->Lines();
    const auto report = std::find(lines.begin(), lines.end(), "Report");
    ASSERT_GE(std::distance(report, lines.end()), 4);
    EXPECT_EQ(std::vector<std::string>(report, report + 4),
        (std::vector<std::string> {"Report", "Unable to save to file! /no/such/folder/MCdemo.shp: the folder is gone",
            "inner", "after the inner scope"}));
    EXPECT_TRUE(nestedRestored);
    EXPECT_EQ(host.Count("message"), 0);
    // The run has not failed for it: its other outputs stand.
    EXPECT_FALSE(routine.HasFailed());
    page->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
    // Off a routine's thread nobody prints it: the user is told.
    EXPECT_FALSE(SayWriteFailure("nobody"));
    ReportLayerFailure("/x/y.shp: no room");
    ASSERT_EQ(host.Count("message"), 1);
    EXPECT_EQ(host.Events().back().text, "Unable to save to file!\n/x/y.shp: no room");
}

namespace {
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WrittenLine(const std::string& file)
{
    return "    File written" + std::string(23 - 12, '.') + ": '" + file + "'";
}

std::string NotWrittenLine(const std::string& file, const std::string& reason = std::string())
{
    return "    File not written" + std::string(23 - 16, '.') + ": '" + file + "'"
        + (reason.empty() ? std::string() : " (" + reason + ")");
}
} // namespace

// A run writes two layers (a point each, as a mean centre's MC and GM
// layers); where the second cannot be written (a folder in the way of its
// .shx), neither replaces the earlier layers: a run's files go in place all
// or none. The report ends with each file the run put in place, or, when it
// kept them back, names none as written and each as not written.
TEST(CCalcThread, ARunThatCannotWriteOneLayerReplacesNone)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the second layer blocked" : "both layers written");
        TestFolder dir;
        const COutputSelection selection {OUTPUT_SHAPEFILE, dir / "demo.shp"};
        CRunContext context;
        const auto writeBoth = [&](double x, std::string& firstError, std::string& secondError) {
            const bool first = WritePointLayer(context, selection, "MC", x, 1.0, firstError);
            const bool second = WritePointLayer(context, selection, "GM", x, 2.0, secondError);
            if (!first)
                ReportLayerFailure(firstError);
            if (!second)
                ReportLayerFailure(secondError);
        };
        // The earlier run's layers, written outside of a run.
        std::string e1, e2;
        writeBoth(10.0, e1, e2);
        const std::vector<std::string> files = {dir / "MCdemo.shp", dir / "MCdemo.shx", dir / "MCdemo.dbf",
            dir / "GMdemo.shp", dir / "GMdemo.shx", dir / "GMdemo.dbf"};
        std::map<std::string, std::string> before;
        for (const std::string& file : files)
            before[file] = FileBytes(file);
        if (blocked) {
            std::filesystem::remove(dir / "GMdemo.shx");
            std::filesystem::create_directory(dir / "GMdemo.shx");
            before.erase(dir / "GMdemo.shx");
        }

        FakeRun run;
        TestRoutine routine;
        routine.compute = [&](TestRoutine&) { writeBoth(20.0, e1, e2); };
        run.Start(routine);
        FakePage* page = run.LastPage();
        // The page has the report whole once it names the last file.
        ASSERT_TRUE(WaitFor([&] {
            return page->HasLine(blocked ? NotWrittenLine(dir / "GMdemo.shx") : WrittenLine(files.back()));
        })) << JoinedLines(page->Lines());
        page->CloseWindow();
        ASSERT_TRUE(run.WaitEnded(&routine));
        const std::vector<std::string> lines = page->Lines();
        for (const auto& [file, bytes] : before) {
            if (blocked) {
                EXPECT_EQ(FileBytes(file), bytes) << file << ": an earlier file was replaced";
            } else if (file.ends_with(".shp")) {
                EXPECT_NE(FileBytes(file), bytes) << file << ": not replaced";
            }
        }
        const std::vector<std::string> heldFiles = {dir / "MCdemo.shp", dir / "MCdemo.shx", dir / "MCdemo.dbf"};
        if (blocked) {
            EXPECT_TRUE(Contains(lines, kNoFileReplaced)) << JoinedLines(lines);
            for (const std::string& file : heldFiles)
                EXPECT_TRUE(Contains(lines, NotWrittenLine(file))) << file << "\n" << JoinedLines(lines);
            EXPECT_TRUE(Contains(lines, NotWrittenLine(dir / "GMdemo.shx"))) << JoinedLines(lines);
            EXPECT_FALSE(HasPrefix(lines, "    File written")) << JoinedLines(lines);
        } else {
            EXPECT_FALSE(Contains(lines, kNoFileReplaced));
            EXPECT_FALSE(HasPrefix(lines, "    File not written")) << JoinedLines(lines);
            // Both layers, each file once, in the order written, after an
            // empty line at the report's end.
            std::vector<std::string> closing {""};
            for (const std::string& file : files)
                closing.push_back(WrittenLine(file));
            ASSERT_GE(lines.size(), closing.size()) << JoinedLines(lines);
            EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(closing.size()), lines.end()),
                closing)
                << JoinedLines(lines);
            // A page rebuilt (a window of rows moved) still ends with them.
            routine.ClearOutput();
            routine.AddLine("rebuilt");
            closing.insert(closing.begin(), "rebuilt");
            EXPECT_EQ(routine.GetOutputLines(), closing);
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
    }
}

// KML chosen for a layer of projected data or directions is refused (the
// user is told), and the run's report names the file among those not
// written with the reason, so that an earlier file of that name does not
// pass for this run's: such a file is left as it was, and the line says it
// is not this run's. The run's other layers are written and named as
// written; the refused one is not.
TEST(CCalcThread, ALayerRefusedIsNamedAmongTheFilesNotWritten)
{
    for (const KmlRefusalCase& c : kKmlRefusals) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.reason) + (earlier ? ", an earlier file" : ""));
            RecordingHostServices host;
            ScopedHostServices scoped(&host);
            TestFolder dir;
            if (earlier) {
                std::ofstream out(dir / "CHcity.kml", std::ios::binary);
                out << "an earlier layer";
            }
            FakeRun run;
            TestRoutine routine;
            routine.compute = [&](TestRoutine&) {
                CRunContext context;
                context.ofRun = true;
                context.coordinateType = c.coordinateType;
                std::string error;
                EXPECT_TRUE(WritePointLayer(context, {OUTPUT_KML, dir / "city.kml"}, "CH", 1.0, 2.0, error)) << error;
                EXPECT_TRUE(WritePointLayer(context, {OUTPUT_SHAPEFILE, dir / "city.shp"}, "MC", 1.0, 2.0, error))
                    << error;
            };
            run.Start(routine);
            FakePage* page = run.LastPage();
            ASSERT_TRUE(WaitFor([&] { return page->HasLine("    File not written"); })) << JoinedLines(page->Lines());
            page->CloseWindow();
            ASSERT_TRUE(run.WaitEnded(&routine));
            const std::vector<std::string> lines = page->Lines();
            const std::string reason = std::string(c.reason) + (earlier ? std::string("; ") + kEarlierFileLeft : "");
            EXPECT_TRUE(Contains(lines, NotWrittenLine(dir / "CHcity.kml", reason))) << JoinedLines(lines);
            EXPECT_FALSE(HasPrefix(lines, "    File not written.......: '" + (dir / "MCcity"))) << JoinedLines(lines);
            EXPECT_FALSE(HasPrefix(lines, WrittenLine(dir / "CHcity"))) << JoinedLines(lines);
            for (const char* extension : {".shp", ".shx", ".dbf"})
                EXPECT_TRUE(Contains(lines, WrittenLine(dir / ("MCcity" + std::string(extension)))))
                    << JoinedLines(lines);
            EXPECT_TRUE(FileExists(dir / "MCcity.shp"));
            if (earlier) {
                std::ifstream in(dir / "CHcity.kml", std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier layer");
            } else {
                EXPECT_FALSE(FileExists(dir / "CHcity.kml"));
            }
        }
    }
}
