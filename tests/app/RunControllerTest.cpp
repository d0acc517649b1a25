// The run controller: Compute, routine and worker threads, the results
// window, and a whole session from a parameter file to saved results.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "app/MainDlg.h"
#include "app/MainResultDlg.h"
#include "app/MainThread.h"
#include "app/PageLinks.h"
#include "app/PlaceholderPage.h"
#include "app/RoutineTable.h"
#include "app/calc/CalcThread.h"
#include "data/PointSet.h"
#include "data/RowSource.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ScriptSession.h"
#include "tests/data/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// A worker that records the rows it was given.
std::mutex g_rangesMutex;
// Written by the worker threads and read by the test, so each access holds g_rangesMutex.
std::vector<std::pair<int, int>> g_ranges;

class TestRowWorker : public CCalcThread, public CRowJobWorker {
public:
    void SetRange(const std::shared_ptr<CRowIterator>& source, int from, int to) override
    {
        m_source = source;
        m_from = from;
        m_to = to;
    }
    CResultPagePtr CreateResultPage(CResultPageFactory&) override { return nullptr; }

protected:
    // Records the block and ends at once without taking a row from the source. An empty block is
    // recorded too, so the tests also see the workers that had nothing to do.
    int Run() override
    {
        std::lock_guard<std::mutex> guard(g_rangesMutex);
        g_ranges.emplace_back(m_from, m_to);
        return 0;
    }

private:
    std::shared_ptr<CRowIterator> m_source;
    // A worker started without SetRange would record {-1, -1}, which no expected list contains.
    int m_from = -1, m_to = -1;
};

// A source that has just a row count, taken from the argument and not fixed at five.
class FiveRows : public CRowIterator {
public:
    explicit FiveRows(int rows) : CRowIterator("Rows"), m_rows(rows) {}
    int RowCount() const override { return m_rows; }

private:
    int m_rows;
};

// Runs one row job through a real controller and returns the blocks its workers were given,
// sorted.
std::vector<std::pair<int, int>> RunRowJob(int rows, int processors)
{
    {
        // The inner braces release the lock before the run; held any longer, it would block the
        // workers, which take the same mutex in Run.
        std::lock_guard<std::mutex> guard(g_rangesMutex);
        g_ranges.clear();
    }
    // The workers are made from this registration, so it has to precede CreateThread and last
    // until Join has returned.
    RegisterRoutineClass(kRowWorkerClass, [] { return std::make_unique<TestRowWorker>(); });
    CMainThread controller;
    controller.Init(nullptr, nullptr, nullptr);
    controller.SetProcessors(processors);
    controller.QueueRowJob(std::make_shared<FiveRows>(rows));
    EXPECT_TRUE(controller.CreateThread(false));
    // Every worker ends at once; the results window closes with the run.
    EXPECT_TRUE(PumpUntil([&] { return controller.HasEnded(); }, 10000));
    controller.Join();
    UnregisterRoutineClass(kRowWorkerClass);
    std::lock_guard<std::mutex> guard(g_rangesMutex);
    std::vector<std::pair<int, int>> ranges = g_ranges;
    // The workers record in whatever order they get to run, so the list is sorted to make it
    // comparable.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}
} // namespace

// Blocks are half open, and earlier ones take the surplus: 5 rows on 2 processors give 3 and 2.
// With more processors than rows the remaining blocks are empty and start at the row count, as {3,
// 3} for 3 rows.
TEST(RunController, RowsAreCutIntoOneBlockPerProcessor)
{
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(CMainThread::SplitRows(5, 2), (Ranges{{0, 3}, {3, 5}}));
    EXPECT_EQ(CMainThread::SplitRows(3, 8), (Ranges{{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}));
    EXPECT_EQ(CMainThread::SplitRows(0, 2), (Ranges{{0, 0}, {0, 0}}));
    EXPECT_EQ(CMainThread::SplitRows(8, 4), (Ranges{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
    // Processor counts are held within 1 to 64: 0 and -3 become 1, and 65 becomes 64.
    EXPECT_EQ(CMainThread::ClampProcessors(0), 1);
    EXPECT_EQ(CMainThread::ClampProcessors(-3), 1);
    EXPECT_EQ(CMainThread::ClampProcessors(8), 8);
    EXPECT_EQ(CMainThread::ClampProcessors(65), 64);
    EXPECT_EQ(CMainThread::ClampProcessors(1000), 64);
}

// The same cuts as SplitRows gives, but seen from the workers, so that the blocks are also checked
// on their way through SetRange.
TEST(RunController, WorkersReceiveTheirRows)
{
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RunRowJob(5, 2), (Ranges{{0, 3}, {3, 5}}));
    EXPECT_EQ(RunRowJob(3, 8), (Ranges{{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}));
}

