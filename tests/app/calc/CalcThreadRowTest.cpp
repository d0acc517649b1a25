// Row routines: the rendezvous of the main step and the rows, a source shared
// by routines, the row window and rows saved to text.
#include <gtest/gtest.h>

#include <filesystem>

#include <regex>

#include "app/calc/CalcThreadRow.h"
#include "platform/TextFile.h"
#include "tests/app/calc/TestRowRoutine.h"
#include "tests/support/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// Lays the points on a grid seven wide by remainder and integer division: point 9 lies at 2, 1 and
// has 1.0 + 9 % 4 = 2 as its fourth value. The flag for the intensity is set apart from the
// values, which are the same either way.
std::unique_ptr<CPointSet> Points(int n, bool intensity = false)
{
    TestSource source(
        n, [](long i) { return TestRecord{static_cast<double>(i % 7), static_cast<double>(i / 7), 1, 1.0 + i % 4, 0}; },
        COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = intensity ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

// Starts the routine as the run controller does, then the first passes of
// the queued sources.
void StartWithRows(FakeRun& run, TestRowRoutine& routine, CPointSet* data = nullptr)
{
    // Start has to come first, because it queues the routine's source; StartQueuedJobs then runs
    // what is queued. Tests that need the main step to end before the rows call the two apart.
    run.Start(routine, data);
    run.rowJobs.StartQueuedJobs();
}

// The finish step has run and the page shows the rows with the end time
// (the routine's own times are its thread's: the test reads the page).
bool Finished(FakeRun& run, TestRowRoutine& routine, int finishes)
{
    // The finish count can rise before the page has its last lines, so both are waited for. The
    // count is compared with >= so that a surplus finish does not stall the wait; the tests check
    // the exact number afterwards.
    return WaitFor([&] {
        return routine.finishes.load() >= finishes && run.LastPage() && run.LastPage()->HasLine("    End time");
    });
}

} // namespace

// --- the rendezvous -----------------------------------------------------------------

TEST(CCalcThreadRow, RowsEndingFirstStillFinishOnceAfterTheMainStep)
{
    // Covers the order in which the rows are through while the main step still runs: the finish
    // step must wait for the main step and then run once.
    FakeRun run(4);
    TestRowRoutine routine;
    // Declared after the run and the routine, so it is destroyed before them, also when an ASSERT
    // leaves the test early.
    WorkersEnd workersEnd{run};
    routine.source = std::make_shared<CountingSource>(200);
    // The main step waits until the rows have ended.
    routine.startPass = [](TestRowRoutine& r) { WaitFor([&] { return r.AreRowsFinished() && r.IsStepDone(); }); };
    StartWithRows(run, routine);
    ASSERT_TRUE(Finished(run, routine, 1));
    // Leaves time for a second, unwanted finish to show before the exact counts are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(routine.startPasses.load(), 1);
    EXPECT_EQ(routine.finishes.load(), 1);
    EXPECT_EQ(routine.lastPassRows.load(), 200);
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

// The reverse order: the main step is done while the source is still queued, so the finish step
// has to wait for the rows.
TEST(CCalcThreadRow, AMainStepEndingFirstFinishesOnceAfterTheRows)
{
    FakeRun run(4);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    auto source = std::make_shared<CountingSource>(200);
    routine.source = source;
    // Start without StartQueuedJobs keeps the rows from being made until the test releases them
    // below.
    run.Start(routine);
    ASSERT_TRUE(WaitFor([&] { return routine.startPasses.load() == 1 && routine.IsStepDone(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(routine.finishes.load(), 0); // no rows yet
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(Finished(run, routine, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(routine.finishes.load(), 1);
    EXPECT_EQ(routine.lastPassRows.load(), 200);
    run.LastPage()->CloseWindow();
}

// Repeats the race between main step and rows forty times on eight workers. Odd rounds have 3
// rows, fewer than the workers, and even rounds have 100, so the last rows end at different
// moments against the main step.
TEST(CCalcThreadRow, OneFinishPerPassUnderStress)
{
    for (int repeat = 0; repeat < 40; ++repeat) {
        FakeRun run(8);
        TestRowRoutine routine;
        WorkersEnd workersEnd{run};
        routine.source = std::make_shared<CountingSource>(repeat % 2 ? 3 : 100);
        StartWithRows(run, routine);
        ASSERT_TRUE(Finished(run, routine, 1));
        // The run and the routine are destroyed at the end of each round, so the workers, and
        // further down the routine's thread, have to be through with them first.
        ASSERT_TRUE(run.WaitWorkersEnded());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(routine.finishes.load(), 1);
        EXPECT_EQ(routine.lastPassRows.load(), repeat % 2 ? 3 : 100);
        run.LastPage()->CloseWindow();
        ASSERT_TRUE(run.WaitEnded(&routine));
    }
}

// --- shared sources ------------------------------------------------------------

TEST(CCalcThreadRow, TwoRoutinesOnOneSharedSourceGetEachRowOncePerPass)
{
    FakeRun run(4);
    auto data = Points(60, true);
    auto shared = std::make_shared<CountingSource>(60);
    TestRowRoutine a, b;
    WorkersEnd workersEnd{run};
    a.source = shared;
    b.source = shared;
    run.Start(a, data.get());
    run.Start(b, data.get());
    // The second Start joins the job that is already queued: two consumers, but one entry in the
    // queue.
    EXPECT_EQ(shared->GetConsumerCount(), 2);
    EXPECT_EQ(run.rowJobs.GetQueued().size(), 1u);
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(WaitFor([&] { return a.finishes.load() == 1 && b.finishes.load() == 1; }));
    // The counters below are read once the workers have ended, so no late row can still change
    // them.
    ASSERT_TRUE(run.WaitWorkersEnded());
    // 60 and not 120: a row is made a single time and handed to both routines.
    EXPECT_EQ(shared->made.load(), 60); // computed once for both
    EXPECT_EQ(run.WorkerCount(), 4);
    // Checked row by row, because a total of 60 could hide one row delivered twice and another
    // left out.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(a.RowCountReceived(i), 1) << i;
        EXPECT_EQ(b.RowCountReceived(i), 1) << i;
    }
}

// --- the row window -----------------------------------------------------------------

TEST(CCalcThreadRow, TheWindowShowsFortyFiveRowsFromTheSlider)
{
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    // The rows shown are the routine's results and need not match the source: 1000 result rows
    // here from 20 source rows.
    routine.resultRows = 1000;
    routine.source = std::make_shared<CountingSource>(20);
    StartWithRows(run, routine);
    ASSERT_TRUE(Finished(run, routine, 1));
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Row 45"); }));
    EXPECT_TRUE(page->RowSliderEnabled());
    EXPECT_EQ(page->Ranges(), (std::array<int, 4>{1, 1000, 1, 2}));

    // The window starts at the row asked for and holds 45 rows, so 101 leads to 101 + 45 - 1 =
    // 145.
    page->Go(101);
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Row 101"); }));
    const std::vector<std::string> lines = page->Lines();
    // Two title lines, two times, an empty line, the range line and 45 rows make 51.
    ASSERT_EQ(lines.size(), 2u + 2u + 1u + 1u + 45u);
    EXPECT_EQ(lines[0], "Row test");
    EXPECT_EQ(lines[1], "--------");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(    Start time\.+: \d\d:\d\d:\d\d (AM|PM), \d\d/\d\d/\d{4})")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(    End time\.+: \d\d:\d\d:\d\d (AM|PM), \d\d/\d\d/\d{4})")))
        << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "    Rows 101 to 145");
    EXPECT_EQ(lines[6], "    Row 101");
    EXPECT_EQ(lines.back(), "    Row 145");

    // Near the end the window stops at the last row.
    page->Go(990);
    // A full window from 990 would reach 1034; it is cut at 1000, which leaves 11 rows.
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Rows 990 to 1000"); }));
    EXPECT_EQ(page->Lines().back(), "    Row 1000");
    // A page that is not this routine's is ignored.
    FakePage other(FakePage::MATRIX);
    // The cast to the base pointer comes before the cast to LPARAM, because the address of a base
    // part can differ from that of the whole object, and the receiver has only the number to go
    // by.
    routine.PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(static_cast<CResultPageLink*>(&other)));
    // Nothing signals that a message was ignored, so the test waits a moment and then checks that
    // the routine's own page still shows its last window.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(page->HasLine("    Rows 990 to 1000"));
    page->CloseWindow();
}

// With fewer results than the window holds, the range ends at the last row: 1 to 30 instead of 1
// to 45.
TEST(CCalcThreadRow, FewRowsAreAllShown)
{
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    routine.resultRows = 30;
    routine.source = std::make_shared<CountingSource>(5);
    StartWithRows(run, routine);
    ASSERT_TRUE(Finished(run, routine, 1));
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Rows 1 to 30"); }));
    EXPECT_EQ(page->Lines().back(), "    Row 30");
    page->CloseWindow();
}

TEST(CCalcThreadRow, RowsAskedForWhileComputingSayPleaseWait)
{
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    routine.source = std::make_shared<CountingSource>(5);
    // Calls the message handler directly on the routine's thread, in the middle of the main step,
    // so the request is certain to come before the end time exists.
    routine.startPass = [](TestRowRoutine& r) {
        // Shown from inside the main step: no end time yet.
        r.OnCalcMessage(ThreadMessage{WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(r.GetResultPage())});
    };
    // The rows stay queued here, so the waiting text cannot be overtaken by the results before it
    // is checked.
    run.Start(routine);
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Calculating, please wait..."); }));
    const std::vector<std::string> lines = page->Lines();
    // Five lines mean that the end time is left out altogether, not shown empty.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Row test");
    EXPECT_EQ(lines[1], "--------");
    // With start position 0, rfind can match at the beginning only, which makes it a prefix test
    // that leaves the changing time out.
    EXPECT_EQ(lines[2].rfind("    Start time.............: ", 0), 0u);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "    Calculating, please wait...");
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(Finished(run, routine, 1));
    // The same page goes from the waiting text to the rows without another request from the test.
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    Row 5"); }));
    page->CloseWindow();
}

// --- rows to a text file ----------------------------------------------------------

namespace {
// Asks the routine to write its rows first to last. True means that the file opened and the
// request was posted, not that anything is written yet, so callers wait for the contents. The
// request owns the open file and moves to the routine with it.
bool SaveRows(TestRowRoutine& routine, const std::string& path, int first, int last)
{
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    // The file is opened under the name that Add returns and not under path itself, so an old file
    // at path survives a request that comes to nothing.
    if (!request->file->Open(request->replacement.Add(path), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText))
        return false;
    request->firstRow = first;
    request->lastRow = last;
    return PostSaveRowsRequest(&routine, std::move(request));
}

// The text of a saved range: title, underline and range line, then one line per row with its
// number and ten times that, and an empty line at the end. Row 5 gives "5,50".
std::string Expected(int first, int last)
{
    std::string text = "Row test\r\n--------\r\n    Rows " + std::to_string(first) + " to " + std::to_string(last) + "\r\n";
    for (int i = first; i <= last; ++i)
        text += std::to_string(i) + "," + std::to_string(i * 10) + "\r\n";
    return text + "\r\n";
}
} // namespace

TEST(CCalcThreadRow, RowsAreSavedByRangeOrAllWithinTheRowsThatExist)
{
    TestFolder folder;
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    routine.resultRows = 30;
    routine.source = std::make_shared<CountingSource>(5);
    StartWithRows(run, routine);
    ASSERT_TRUE(Finished(run, routine, 1));
    // first and last are what is asked for, shownFirst and shownLast what the file must hold after
    // clamping to the 30 rows.
    struct Case {
        int first, last;
        int shownFirst, shownLast;
    };
    const Case cases[] = {
        {5, 10, 5, 10},  // rows 5 to 10 inclusive
        {0, -1, 1, 30},  // every row
        {25, 99, 25, 30}, // clamped to the rows that exist
        {-4, 3, 1, 3},
        {1, 1, 1, 1},
    };
    // Numbers the files, so that the output of an earlier case cannot satisfy the wait of a later
    // one.
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = folder / ("rows" + std::to_string(k++) + ".txt");
        ASSERT_TRUE(SaveRows(routine, path, c.first, c.last));
        // Waiting for at least the expected size lets a file that is too long end the wait and
        // fail in the comparison, where the difference is printed.
        ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(path).size() >= Expected(c.shownFirst, c.shownLast).size(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(ReadFileBytes(path), Expected(c.shownFirst, c.shownLast)) << c.first << ".." << c.last;
    }
    // Beyond the last row: only the headers.
    const std::string beyond = folder / "beyond.txt";
    // Both ends are clamped: 40 becomes 31, one past the last row, and 50 becomes 30. The range is
    // then empty, which gives the odd line "Rows 31 to 30" and no rows.
    ASSERT_TRUE(SaveRows(routine, beyond, 40, 50));
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(beyond).size() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ReadFileBytes(beyond), "Row test\r\n--------\r\n    Rows 31 to 30\r\n\r\n");
    run.LastPage()->CloseWindow();
}

// A request that comes before the results are complete is dropped, and it must neither create the
// file nor touch an existing one.
TEST(CCalcThreadRow, RowsSavedBeforeTheEndLeaveNoFile)
{
    TestFolder folder;
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    routine.source = std::make_shared<CountingSource>(5);
    // The source is left queued until the end of the test, which keeps the routine unfinished
    // through both requests.
    run.Start(routine);
    // No rows yet: the routine has no end time.
    ASSERT_TRUE(WaitFor([&] { return routine.startPasses.load() == 1; }));
    const std::string path = folder / "early.txt";
    ASSERT_TRUE(SaveRows(routine, path, 0, -1));
    // Neither the file nor its temporary is left.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_empty(folder.Path()); }));
    EXPECT_FALSE(FileExists(path));
    // An old file of that name stays as it was.
    WriteFileBytes(path, "old rows\r\n");
    ASSERT_TRUE(SaveRows(routine, path, 0, -1));
    // The distance to a default iterator counts the folder's entries; a single one means that just
    // the old file is there and the temporary is gone.
    ASSERT_TRUE(WaitFor([&] { return std::distance(std::filesystem::directory_iterator(folder.Path()), {}) == 1; }));
    EXPECT_EQ(ReadFileBytes(path), "old rows\r\n");
    // The rows are released at last so that the routine can finish normally before its page is
    // closed.
    run.rowJobs.StartQueuedJobs();
    ASSERT_TRUE(Finished(run, routine, 1));
    run.LastPage()->CloseWindow();
}

// --- errors and required operations ----------------------------------------------------

TEST(CCalcThreadRow, RowErrorsAreReportedOnThePage)
{
    // An exception thrown while one row is taken becomes a line on the page, and the pass still
    // reaches its finish step instead of waiting for the failed row.
    FakeRun run(2);
    TestRowRoutine routine;
    WorkersEnd workersEnd{run};
    routine.source = std::make_shared<CountingSource>(50);
    routine.addRow = [](CDistanceRow& row) {
        if (row.GetIndex() == 7)
            throw CSpatialException("cannot take row 7");
    };
    StartWithRows(run, routine);
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("Irrecoverable error: cannot take row 7"); }));
    EXPECT_TRUE(WaitFor([&] { return routine.finishes.load() == 1; }));
    // Comparing the whole list shows that the error is reported once and that nothing else is
    // added.
    EXPECT_EQ(routine.GetMessageLines(), (std::vector<std::string>{"Irrecoverable error: cannot take row 7"}));
    run.LastPage()->CloseWindow();
}

// The base class can be constructed, so a routine that forgets an operation still compiles; the
// error comes at run time, when the operation is called.
TEST(CCalcThreadRow, RequiredOperationsOfTheBaseRaise)
{
    CCalcThreadRow base;
    std::vector<std::string> lines;
    std::string text;
    // The row has no data behind it; it is there to give AddRow an argument.
    CDistanceRow row(nullptr, 0, 1);
    const std::vector<std::function<void()>> calls = {
        [&] { base.StartPass(); },
        [&] { base.ComputeStatistic(); },
        [&] { base.RowCount(); },
        [&] { base.HeaderLines(lines); },
        [&] { base.WindowHeaderLines(lines, 0, 1); },
        [&] { base.FormatRow(text, 0); },
        [&] { base.FormatFileRow(text, 0); },
        [&] { base.AddRow(row); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Reached only when the call returned without raising. It records a failure and lets
            // the loop go on, so the remaining operations are tested too.
            ADD_FAILURE() << "no exception";
        } catch (const CSpatialException& e) {
            EXPECT_STREQ(e.what(), "Pure virtual function call");
        }
    }
    // With no source there are no rows to wait for, so they count as finished from the start.
    EXPECT_EQ(base.GetRowSource(), nullptr);
    EXPECT_TRUE(base.AreRowsFinished());
}
