/*
 * Feeds a row calculation with rows whose values are known in advance and records what arrives at
 * the other end. CountingSource makes the rows, and either RecordingReceiver or TestRowRoutine
 * takes them through AddRow and counts them by index. Counters touched by several threads are
 * atomic, while the maps and lists are guarded by a mutex. The hooks are plain function objects
 * without a lock, so set them before rows start to flow.
 */
#pragma once
// A row source and a row routine for the framework's tests: the source counts
// the rows it makes, the routine counts the rows, passes and finish steps it
// sees; both let the test hold them up or make them fail.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "data/PointSet.h"
#include "data/distance/RowSource.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "tests/app/calc/TestRoutine.h"

// n rows of n values: value j of row i is |i - j|.
class CountingSource : public CRowIterator {
public:
    explicit CountingSource(int rows) : CRowIterator("Counting rows..."), m_rows(rows) {}

    int RowCount() const override { return m_rows; }
    std::unique_ptr<CDistanceRow> MakeRow(int index) override
    {
        if (index < 0 || index >= m_rows)
            return nullptr;
        // Counted before the failure and the hook, so a row that throws is still included in made.
        made.fetch_add(1);
        // The default of -1 matches no row, because negative indices have already been turned
        // away.
        if (failAt.load() == index)
            throw CSpatialException("row failed");
        if (makeRow)
            makeRow(index);
        auto row = std::make_unique<CDistanceRow>(this, index, m_rows);
        double* v = row->GetWritableValues();
        // With four rows, row 2 gets the values 2, 1, 0, 1.
        for (int j = 0; j < m_rows; ++j)
            v[j] = index > j ? index - j : j - index;
        return row;
    }

    std::atomic<int> made{0};
    std::atomic<int> failAt{-1};
    std::function<void(int)> makeRow; // set before the pass

private:
    int m_rows;
};

// Records what a source hands it; optionally fails or holds up.
class RecordingReceiver : public CRowReceiver {
public:
    // Begins a new pass: the counts by index are cleared, but totalRows runs on over all passes.
    void ResetRowsDone(CRowIterator*) override
    {
        std::lock_guard<std::mutex> g(mutex);
        ++resets;
        rows.clear();
    }
    void AddRow(CDistanceRow& row) override
    {
        // The hook runs before the lock is taken, so it can wait without blocking the other
        // threads' counts. If it throws, the row is not counted.
        if (addRow)
            addRow(row);
        std::lock_guard<std::mutex> g(mutex);
        ++rows[row.GetIndex()];
        ++totalRows;
    }
    void NotifyRowsDone(CRowIterator*) override
    {
        std::lock_guard<std::mutex> g(mutex);
        ++notified;
        // Counts distinct indices, so a row delivered twice adds one here but two to totalRows.
        rowsAtNotify = static_cast<int>(rows.size());
    }
    void ReportRowError(const std::string& text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        errors.push_back(text);
    }

    int Notified() const
    {
        std::lock_guard<std::mutex> g(mutex);
        return notified;
    }
    std::vector<std::string> Errors() const
    {
        std::lock_guard<std::mutex> g(mutex);
        return errors;
    }
    // Every row 0..n-1 received exactly once in the current pass.
    bool EachRowOnce(int n) const
    {
        // n distinct indices, all within 0 to n-1, must be the whole range, and the count then
        // rules out repeats. For n = 3, rows 0, 1, 1 fail on size, and rows 0, 1, 2, 2 fail on the
        // count of 2.
        std::lock_guard<std::mutex> g(mutex);
        if (static_cast<int>(rows.size()) != n)
            return false;
        for (const auto& [index, count] : rows)
            if (index < 0 || index >= n || count != 1)
                return false;
        return true;
    }

    mutable std::mutex mutex;
    std::function<void(CDistanceRow&)> addRow;
    std::map<int, int> rows;
    int totalRows = 0;
    int resets = 0;
    int notified = 0;
    // -1 until the first notice, which tells a pass that ended with 0 rows from one that never
    // ended.
    int rowsAtNotify = -1;
    std::vector<std::string> errors;
};

// A row routine over a source the test gives it. Its result of each pass is
// the number of rows it received in that pass.
class TestRowRoutine : public CCalcThreadRow {
public:
    ~TestRowRoutine() override
    {
        if (IsStarted() && !HasEnded()) {
            RequestStop();
            PostThreadMsg(WM_QUIT);
            ResumeThread();
        }
        // The thread must be gone before the hooks, the map and its mutex are destroyed.
        Join();
    }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "RowTest";
        longName = "Row test routine";
    }
    std::shared_ptr<CRowIterator> GetRowSource() override { return source; }
    void AddRow(CDistanceRow& row) override
    {
        if (addRow)
            addRow(row);
        rowsThisPass.fetch_add(1);
        totalRows.fetch_add(1);
        // The atomics need no lock, but the map does, since AddRow may be called from several
        // threads.
        std::lock_guard<std::mutex> g(rowMutex);
        ++rowCounts[row.GetIndex()];
    }
    void StartPass() override
    {
        startPasses.fetch_add(1);
        if (startPass)
            startPass(*this);
    }
    void ComputeStatistic() override
    {
        finishes.fetch_add(1);
        // The exchange reads and clears the count in one step, so the next pass starts from 0. It
        // comes before the hook, which can then read lastPassRows.
        lastPassRows.store(rowsThisPass.exchange(0));
        if (computeStatistic)
            computeStatistic(*this);
    }
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        // Runs the finish step itself, so the value returned counts this one too: 1 after the
        // first pass, 2 after the second. The rows of the pass are in lastPassRows.
        ComputeStatistic();
        error = false;
        return std::make_unique<TestResult>(static_cast<double>(finishes.load()));
    }
    int RowCount() override { return resultRows; }
    int HeaderLines(std::vector<std::string>& lines) override
    {
        lines.push_back("Row test");
        lines.push_back("--------");
        return 2;
    }
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override
    {
        // first counts from 0 and is printed from 1, while last is printed as given: 0 and 20 make
        // "Rows 1 to 20".
        lines.push_back(Format("    Rows %d to %d", first + 1, last));
        return 1;
    }
    void FormatRow(std::string& text, int row) override { text = Format("    Row %d", row + 1); }
    // Row 4 is written as "5,50", which makes lines of the file easy to tell from lines of the
    // page.
    void FormatFileRow(std::string& text, int row) override { text = Format("%d,%d", row + 1, (row + 1) * 10); }

    int RowCountReceived(int index)
    {
        std::lock_guard<std::mutex> g(rowMutex);
        // Looked up with find, because the index operator would add an entry for a row that never
        // came.
        auto it = rowCounts.find(index);
        return it == rowCounts.end() ? 0 : it->second;
    }
    void ClearRowCounts()
    {
        std::lock_guard<std::mutex> g(rowMutex);
        rowCounts.clear();
    }

    using CCalcThreadRow::OnCalcMessage;

    int resultRows = 1000;
    std::shared_ptr<CRowIterator> source;
    std::function<void(TestRowRoutine&)> startPass;
    std::function<void(TestRowRoutine&)> computeStatistic;
    std::function<void(CDistanceRow&)> addRow;
    std::atomic<int> startPasses{0};
    std::atomic<int> finishes{0};
    std::atomic<int> rowsThisPass{0};
    std::atomic<int> lastPassRows{0};
    std::atomic<int> totalRows{0};
    std::mutex rowMutex;
    std::map<int, int> rowCounts;
};
